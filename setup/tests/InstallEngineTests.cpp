// The install engine's run on a small script in a temporary root: the command line, the run
// record, the endings of a run (good, aborted, failed, restart accepted or declined), the run
// resumed after a restart, and the clean-up after the loading program.
#include "nw/ExThreads.h"
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/SetupArchive.h"
#include "setup/SetupArchiveFormat.h"
#include "setup/tests/SetupTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace setup {
namespace {

using setup::support::TScopedEnv;

using platform::Hive;
using platform::RegKey;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Everything the engine asks of its program, written down in one log.
class TRecordingHost : public IInstallHost
{
public:
    QString Program;
    QStringList Args;
    bool Form = true;
    bool RestartAllowed = true;
    // A depth and not a flag: each SetBusy(true) adds one and each SetBusy(false) takes one away.
    // It is back at 0 only when the calls were paired.
    int Busy = 0;
    QStringList Log;
    QStringList Exceptions;
    // Started programs are kept apart from Log, so tests can compare the order of the log without
    // the paths of the files that were run.
    QList<QString> Started;
    std::function<void()> Activate;

    QString ProgramFile() const override { return Program; }
    QStringList Arguments() const override { return Args; }
    void SetBusy(bool busy) override { Busy += busy ? 1 : -1; }
    void ProcessMessages() override {}
    void Terminate() override { Log << QStringLiteral("terminate"); }
    // The text goes to Exceptions and only a marker goes to Log, so a test can check the wording
    // and the place in the sequence separately.
    void ShowException(const QString &message) override
    {
        Exceptions << message;
        Log << QStringLiteral("exception box");
    }
    void ShowMessage(const QString &text) override { Log << QStringLiteral("message ") + text; }
    bool StartProgram(const QString &program, const QStringList &, bool) override
    {
        Started << program;
        return true;
    }
    // The request is logged whether or not it is granted. RestartAllowed chooses the answer, which
    // lets a test play a system that refuses.
    bool RestartSystem() override
    {
        Log << QStringLiteral("restart");
        return RestartAllowed;
    }
    bool HasHostForm() const override { return Form; }
    void MaximizeHostForm() override { Log << QStringLiteral("maximize"); }
    void MoveHostFormOffScreen() override { Log << QStringLiteral("off screen"); }
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override
    {
        // The old handler goes back to the caller, which can then restore it. A test starts the
        // run by calling Activate, and finds it empty again once the engine has put the old one
        // back.
        return std::exchange(Activate, std::move(handler));
    }
};

// A dialog manager standing in for the wizard: it notes the codes it hears and can answer
// one of them.
class TPage : public TInstallObject
{
public:
    // The log is held by reference, so the list passed in must outlive the page. The fixture
    // passes its own Pages, which also collects codes across several scripts.
    TPage(QObject *owner, QStringList &log) : TInstallObject(owner), FLog(log) {}
    int ClassID() const override { return ClassIdDialog; }
    void HandleNotification(TInstallContainer *, int code, QObject *) override
    {
        // These codes are left out of the log, so the expected lists in the tests hold only the
        // remaining ones. React does not hear them either.
        if (code == ncode::ShowStatus || code == ncode::ClearStatus ||
            code == ncode::ProcessStart || code == ncode::ProcessEnd ||
            code == ncode::BeforeInstallHook || code == ncode::ContainerInstalling ||
            code == ncode::OperationEnd || code == ncode::Status)
            return;
        FLog << QString::number(code);
        // The code is logged before the reaction runs, because a reaction may throw. A run
        // cancelled from here still shows the code that was being answered.
        if (React)
            React(code);
    }
    std::function<void(int)> React;

private:
    QStringList &FLog;
};

// A file that installs by writing its contents to its destination.
class TTestFile : public TCustomInstallFile
{
public:
    TTestFile(QObject *owner, const QString &name, QByteArray contents)
        : TCustomInstallFile(owner), Contents(std::move(contents))
    {
        setObjectName(name);
        // The source and destination names are the same, so "FileA" installs as "FileA.txt" and
        // the object name stays free of the extension.
        FileName = DestName = name + QStringLiteral(".txt");
    }
    QByteArray Contents;
    // Runs after the file has announced itself and before anything is written. Tests use it to
    // throw in the middle of an install or to ask for a restart, and a throw leaves no file
    // behind.
    std::function<void()> During;
    // Counts the calls of Finish, which lets a test tell a file finished by a resumed run from one
    // installed by it.
    int Finished = 0;

    void InstallContents() override
    {
        SendFileEvent(fevent::FileInstalling);
        if (During)
            During();
        // The folder may not exist yet, and QFile does not make missing parents when it opens a
        // file for writing.
        QDir().mkpath(GetDestinationDir());
        QFile out(DestinationPath());
        // A file that does not open is never written to, and a short write counts as a failure
        // just as a refused open does.
        if (!out.open(QIODevice::WriteOnly) || out.write(Contents) != Contents.size())
            throw IECustomInstallFile(QStringLiteral("cannot write %s"), {DestinationPath()});
        // The whole file is reported as one step. For "bee" that is 3 bytes done, 100 percent, and
        // 3 of 3 in the totals.
        TFileStatusParameter status;
        status.FileBytesDone = Contents.size();
        status.FilePercentDone = 100;
        status.Stats = {Contents.size(), Contents.size(), true};
        // The list points at this object and at a local, so listeners may use it only while the
        // event is being sent.
        TParameterList pair{this, &status};
        SendFileEvent(fevent::InstallProgress, &pair);
        SendFileEvent(fevent::FileInstalled);
    }
    // The size comes from the contents in memory, so the script needs no real archive or source
    // file to be measured.
    void ReadArchiveInfo() override { UncompressedSize = Contents.size(); }
    void ReadSourceInfo() override { UncompressedSize = Contents.size(); }
    void CopyFile() override {}
    void Finish() override { ++Finished; }
};

class TLanguage : public ILanguageSetting
{
public:
    int Language = 0;
    int TranslateIntoLanguage() const override { return Language; }
    void SetTranslateIntoLanguage(int language) override { Language = language; }
};

// The script: the engine installs into <target>/App; a group holds file A and a directory Bin
// that holds file B; the page hears the engine.
struct TScript
{
    explicit TScript(const QString &target, QStringList &log)
    {
        Root = new TPathSpecifier(&Owner);
        // The path is captured by value because the handler is called long after the constructor's
        // reference has gone.
        Root->OnGetPath = [target](TInstallContainer *, QString &path) { path = target; };
        Engine = new TInstall(&Owner);
        Engine->SetDestDirType(Root);
        Engine->SetDestDir(QStringLiteral("\\App"));
        Page = new TPage(&Owner, log);
        Page->SetContainer(Engine);
        Group = new TInstallGroup(&Owner);
        Group->setObjectName(QStringLiteral("Group"));
        Group->SetContainer(nullptr);
        Bin = new TInstallDirectory(&Owner);
        Bin->SetContainer(Group);
        Bin->SetDestDir(QStringLiteral("\\Bin"));
        // B is made before A on purpose of the order: files to run after the install start in
        // order of creation, and GoodInstallWalksEveryStageAndCleansUp expects FileB first.
        B = new TTestFile(&Owner, QStringLiteral("FileB"), "bee");
        B->SetContainer(Bin);
        A = new TTestFile(&Owner, QStringLiteral("FileA"), "ay");
        A->SetContainer(Group);
    }

    // Every object of the script is created with this owner, and the pointers below are plain
    // views that the struct does not delete. It has to be declared first so that it exists before
    // them.
    QObject Owner;
    TPathSpecifier *Root;
    TInstall *Engine;
    TPage *Page;
    TInstallGroup *Group;
    TInstallDirectory *Bin;
    TTestFile *A;
    TTestFile *B;
};

class InstallEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        ASSERT_TRUE(QDir().mkpath(Loader()));
        ASSERT_TRUE(QDir().mkpath(Dist()));
        // The program is a real file with contents, because a run record is tied to the file
        // itself. RunRecordBelongsToTheSameBuildOfTheProgram appends to it to get another build.
        QFile program(Loader() + QStringLiteral("/install"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("the setup program");
        program.close();
        Host.Program = program.fileName();
        Host.Args = {QStringLiteral("-s") + Dist(), QStringLiteral("-c")};
        // The host, the sandbox root and the autostart folder are settings of the whole process.
        // Each setter returns the previous value, which TearDown puts back.
        FOldHost = SetInstallHost(&Host);
        FOldRoot = SetSandboxRoot(Temp.filePath(QStringLiteral("sandbox")));
        FOldAutostart = SetAutostartFolder(Autostart());
        // The archive is shared by the whole process too. An abort or an offset left by an earlier
        // test, such as the 1234 of the self-extracting run, would otherwise carry over.
        SharedArchive().Abort = false;
        SharedArchive().Offset = 0;
    }
    void TearDown() override
    {
        // The script goes first, while the test's host and folders are still in place, because
        // destroying the engine carries out its pending removals.
        Script.reset();
        SetAutostartFolder(FOldAutostart);
        SetSandboxRoot(FOldRoot);
        SetInstallHost(FOldHost);
    }

    QString Loader() const { return Temp.filePath(QStringLiteral("tmp/loader")); }
    QString Dist() const { return Temp.filePath(QStringLiteral("dist")); }
    QString Target() const { return Temp.filePath(QStringLiteral("target")); }
    QString Autostart() const { return Temp.filePath(QStringLiteral("autostart")); }

    TScript &Make()
    {
        // The old script must be gone before the new one is built: a second TInstall throws while
        // the first is alive. Assigning alone would build the new one first.
        Script.reset();
        Script = std::make_unique<TScript>(Target(), Pages);
        return *Script;
    }
    // Builds the script, lets it read its command line and activates the host window.
    TScript &Run()
    {
        TScript &s = Make();
        s.Engine->Loaded();
        // Loaded can end the run without leaving a handler, and calling an empty std::function
        // throws.
        if (Host.Activate)
            Host.Activate();
        return s;
    }
    // The names of the run records still present, such as "Install0". A missing key and a key
    // without records both have to read as an empty list for the tests that expect none.
    static QStringList RecordKeys()
    {
        return RegKey(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Tarvinel\\Install"))
            .subKeyNames();
    }
    static RegKey RunOnce()
    {
        return RegKey(Hive::LocalMachine,
                      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
    }
    // A file that cannot be opened reads as empty text, so an empty result stands for "not
    // installed". This works because neither test file has empty contents.
    QString Installed(const QString &relative) const
    {
        QFile file(Target() + QStringLiteral("/App/") + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Declared before the two environment settings, whose values are built from its path.
    QTemporaryDir Temp;
    // The temporary folder is ours, so that the loader's folder lies inside it.
    TScopedEnv TmpDir{"TMPDIR", Temp.filePath(QStringLiteral("tmp"))};
    TScopedEnv Config{"NODEWARDEN_CONFIG", Temp.filePath(QStringLiteral("config"))};
    TRecordingHost Host;
    QStringList Pages;
    // Declared after Host and Pages, which the script uses, so that it is also destroyed before
    // them.
    std::unique_ptr<TScript> Script;

private:
    IInstallHost *FOldHost = nullptr;
    QString FOldRoot, FOldAutostart;
};

TEST(SetupCommandLine, ReadsSwitchesAndRefusesWhatItDoesNotKnow)
{
    // The list gives -s twice to show that the later value wins, and -E in upper case to show that
    // letters are matched without regard to case. The entry that begins with an asterisk is
    // skipped without an error.
    const TSetupCommandLine line = TSetupCommandLine::Parse(
        {QStringLiteral("-sC:\\first"), QStringLiteral("*zignored"), QStringLiteral("-E"),
         QStringLiteral("-S/dist"), QStringLiteral("-c")});
    EXPECT_TRUE(line.Has('s'));
    EXPECT_EQ(line.Value('s'), QStringLiteral("/dist")); // the last one given
    EXPECT_TRUE(line.Has('e'));
    EXPECT_TRUE(line.Value('e').isEmpty());
    EXPECT_FALSE(line.Has('z'));
    EXPECT_FALSE(line.Has('r'));

    // Refused are an unknown letter, text without a dash, a dash alone, an empty argument and a
    // slash in place of the dash. The message quotes the argument exactly as it was given.
    for (const char *bad : {"-z", "x", "-", "", "/s", "sx"}) {
        try {
            TSetupCommandLine::Parse({QString::fromLatin1(bad)});
            ADD_FAILURE() << bad;
        } catch (const IException &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Invalid parameter <%1>. Valid command line parameters are: "
                                     "-b (Build), -d (Debug), -f (Transfer to floppies), -e "
                                     "(Called by self-extractor), -r (After reboot)")
                          .arg(QString::fromLatin1(bad)));
        }
    }
}

TEST_F(InstallEngine, StartUpRefusesWhatCannotRun)
{
    {
        // The first engine has to be alive when the second is built, since that is what makes the
        // constructor throw.
        TScript &s = Make();
        EXPECT_THROW(TInstall second(&s.Owner), IEInstall);
    }
    // These early refusals are thrown out of Loaded to the caller. The missing loader path further
    // down is instead shown through the host, and so is checked in Host.Exceptions.
    Host.Args = {QStringLiteral("-d")};
    EXPECT_THROW(Make().Engine->Loaded(), IEInstall);
    Host.Args = {QStringLiteral("-s") + Dist()};
    Host.Form = false;
    try {
        Make().Engine->Loaded();
        ADD_FAILURE();
    } catch (const IEInstall &e) {
        EXPECT_THAT(e.Message().toStdString(), HasSubstr("Application.MainForm is undefined"));
    }
    // A loader's run started without the distribution's folder ends as a failed install.
    Host.Form = true;
    Host.Args = {};
    Run();
    ASSERT_EQ(Host.Exceptions.size(), 1);
    EXPECT_THAT(Host.Exceptions.at(0).toStdString(),
                HasSubstr("The path of the loading program was not passed correctly"));
    EXPECT_TRUE(Script->Engine->Aborted());
}

TEST_F(InstallEngine, GoodInstallWalksEveryStageAndCleansUp)
{
    TScript &s = Make();
    s.B->RunAfterInstall = true;
    s.A->RunAfterInstall = true;
    // Left empty until the handler runs, so that "never called" can be told from "called with
    // false".
    std::optional<bool> afterObjects;
    s.Engine->OnAfterInstallObjects = [&](TInstallContainer *, bool aborted) {
        afterObjects = aborted;
    };
    // Loaded reads the command line and puts the engine's handler in the host. The install itself
    // runs only when that handler is called.
    s.Engine->Loaded();
    ASSERT_TRUE(Host.Activate);
    Host.Activate();
    EXPECT_FALSE(Host.Activate); // the window's own handler is back

    EXPECT_EQ(Installed(QStringLiteral("FileA.txt")), QStringLiteral("ay"));
    EXPECT_EQ(Installed(QStringLiteral("Bin/FileB.txt")), QStringLiteral("bee"));
    // The complete list in order. The cancelled run shares its first nine codes and differs only
    // in the last two.
    EXPECT_THAT(Pages, ElementsAre("-984", "-983", "-986", "-976", "-975", "-982", "-981", "-977",
                                   "-980", "-995", "-979"));
    // An empty optional does not equal false, so this also proves that the handler was called.
    EXPECT_EQ(afterObjects, false);
    EXPECT_THAT(Host.Log, ElementsAre("maximize", "terminate"));
    EXPECT_EQ(Host.Busy, 0);
    // The run record and its parents are gone; the files to run start in creation order.
    EXPECT_FALSE(RegKey(Hive::LocalMachine, QStringLiteral("Software\\Tarvinel")).exists());
    // FileB comes first because TScript creates it before FileA.
    EXPECT_THAT(Host.Started, ElementsAre(Target() + QStringLiteral("/App/Bin/FileB.txt"),
                                          Target() + QStringLiteral("/App/FileA.txt")));
    EXPECT_FALSE(s.Engine->Running());
    // The loader's folder goes with the program.
    EXPECT_THAT(s.Engine->PendingRemovals(), ElementsAre(Host.Program, Loader()));
    // The removals are only listed while the engine lives and are carried out when it is
    // destroyed. The program precedes its folder in that list.
    Script.reset();
    EXPECT_FALSE(QFileInfo::exists(Loader()));
    EXPECT_TRUE(QFileInfo::exists(Dist()));
}

TEST_F(InstallEngine, CancelOnTheWizardEndsWithTheBadInstallPage)
{
    TScript &s = Make();
    // The exception passes out of the page's notification into the engine, as if the user had
    // cancelled while the wizard was shown.
    s.Page->React = [](int code) {
        if (code == ncode::ShowWizard)
            throw EAIUserAbort();
    };
    s.Engine->Loaded();
    Host.Activate();

    // Up to -980 this matches a good install. The ending then is -994 and -978 in place of -995
    // and -979.
    EXPECT_THAT(Pages, ElementsAre("-984", "-983", "-986", "-976", "-975", "-982", "-981", "-977",
                                   "-980", "-994", "-978"));
    EXPECT_TRUE(Installed(QStringLiteral("FileA.txt")).isEmpty());
    // A cancel by the user is not an error: no exception box appears, the run record is deleted
    // and the loader's files are still listed for removal.
    EXPECT_TRUE(Host.Exceptions.isEmpty());
    EXPECT_TRUE(RecordKeys().isEmpty());
    EXPECT_EQ(s.Engine->PendingRemovals().size(), 2);
    EXPECT_THAT(Host.Log, ElementsAre("maximize", "terminate"));
    EXPECT_TRUE(s.Engine->Aborted());
}

TEST_F(InstallEngine, FailureShowsTheErrorAndKeepsTheRunRecord)
{
    TScript &s = Make();
    // Thrown before FileB is opened, so the failure strikes in the middle of the objects' install.
    s.B->During = [] { throw IECustomInstallFile(QStringLiteral("the disk is full")); };
    std::optional<bool> afterObjects;
    s.Engine->OnAfterInstallObjects = [&](TInstallContainer *, bool aborted) {
        afterObjects = aborted;
    };
    s.Engine->Loaded();
    Host.Activate();

    // The handler is called even though an object failed.
    EXPECT_TRUE(afterObjects.has_value());
    EXPECT_THAT(Host.Exceptions, ElementsAre("the disk is full"));
    EXPECT_EQ(Pages.mid(Pages.size() - 2), (QStringList{"-994", "-978"}));
    // Unlike a cancel, a failure keeps its record and leaves the loader's program and folder in
    // place.
    EXPECT_THAT(RecordKeys(), ElementsAre("Install0"));
    EXPECT_TRUE(s.Engine->PendingRemovals().isEmpty());
    EXPECT_EQ(Host.Log.last(), QStringLiteral("terminate"));
}

TEST_F(InstallEngine, RestartAcceptedSavesTheLanguageAndLeavesTheResumeEntry)
{
    TLanguage language;
    language.Language = 7;
    TScript &s = Make();
    s.Engine->Translator = &language;
    // The flag is raised while FileA installs. The run goes on, and the flag is acted on only at
    // the end.
    s.A->During = [&] { s.Engine->Reboot = true; };
    s.Engine->Loaded();
    Host.Activate();

    EXPECT_THAT(Host.Log, ElementsAre("maximize", "restart", "terminate", "terminate"));
    EXPECT_TRUE(Pages.contains(QStringLiteral("-987")));
    EXPECT_FALSE(Pages.contains(QStringLiteral("-979")));
    const RegKey record(Hive::LocalMachine,
                        QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Install0"));
    EXPECT_EQ(record.readInteger(QStringLiteral("Language")), 7);
    // The resume command puts -r directly after the program and repeats the switches of this run.
    // A switch with a value is quoted together with it, so a path with spaces stays one argument.
    const QString command = QStringLiteral("\"%1\" -r \"-s%2\" -c").arg(Host.Program, Dist());
    EXPECT_EQ(RunOnce().readString(QStringLiteral("TarvinelUnfinished")), command);
    QFile entry(Autostart() + QStringLiteral("/TarvinelUnfinished.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The desktop entry carries the same command, but here every argument is quoted, including -r
    // and -c.
    EXPECT_THAT(entry.readAll().toStdString(),
                HasSubstr(QStringLiteral("Exec=\"%1\" \"-r\" \"-s%2\" \"-c\"\n")
                              .arg(Host.Program, Dist())
                              .toStdString()));
    // Nothing may be removed yet, because the resume command starts this same program from the
    // loader's folder.
    EXPECT_TRUE(s.Engine->PendingRemovals().isEmpty());
}

TEST_F(InstallEngine, RestartDeclinedEndsAtOnceAndStillResumesLater)
{
    TScript &s = Make();
    s.A->During = [&] { s.Engine->Reboot = true; };
    // Clearing the flag when the page hears RestartNeeded is how a script declines. No "restart"
    // is logged then, but the resume entry and the run record remain.
    s.Page->React = [&](int code) {
        if (code == ncode::RestartNeeded)
            s.Engine->Reboot = false;
    };
    s.Engine->Loaded();
    Host.Activate();

    EXPECT_THAT(Host.Log, ElementsAre("maximize", "terminate"));
    EXPECT_FALSE(Pages.contains(QStringLiteral("-979")));
    EXPECT_THAT(RecordKeys(), ElementsAre("Install0"));
    EXPECT_TRUE(RunOnce().valueExists(QStringLiteral("TarvinelUnfinished")));
    EXPECT_TRUE(s.Engine->PendingRemovals().isEmpty());
}

TEST_F(InstallEngine, RestartEntriesTakeTheFirstFreeSuffix)
{
    // The entries of earlier passes are left in place, so each new engine meets one more taken
    // name and moves on to the next number. The registry value and the desktop file share the
    // suffix.
    for (const char *expected :
         {"TarvinelUnfinished", "TarvinelUnfinished1", "TarvinelUnfinished2"}) {
        Make().Engine->Loaded();
        Script->Engine->RegisterRestart();
        EXPECT_TRUE(RunOnce().valueExists(QString::fromLatin1(expected))) << expected;
        EXPECT_TRUE(QFileInfo::exists(Autostart() + u'/' + QString::fromLatin1(expected) +
                                      QStringLiteral(".desktop")));
    }
    // A restart the system refuses is said to the user, or to the script when it listens.
    Host.RestartAllowed = false;
    TScript &s = Make();
    s.Engine->RestartWindows();
    EXPECT_EQ(Host.Log.last(),
              QStringLiteral("message Could not reboot windows. Please manually reboot windows."));
    int failed = 0;
    // With a handler set, the refusal is reported to it, once for the one attempt.
    s.Engine->OnFailedReboot = [&](TCustomInstall *) { ++failed; };
    s.Engine->RestartWindows();
    EXPECT_EQ(failed, 1);
}

TEST_F(InstallEngine, ResumedRunFinishesWhatTheFirstLeft)
{
    TLanguage language;
    {
        TScript &s = Make();
        s.A->During = [&] { s.Engine->Reboot = true; };
        s.Engine->Translator = &language;
        // The first run stores this language in its record. It is set to 0 before the second run,
        // so the 3 found later can only have come from the record.
        language.Language = 3;
        s.Engine->Loaded();
        Host.Activate();
    }
    // The semicolon in the name matters: it is also the character that joins name and kind in the
    // message about an invalid entry.
    const QString leftOver = Temp.filePath(QStringLiteral("old;copy.bat"));
    QFile(leftOver).open(QIODevice::WriteOnly);
    RegKey unfinished(Hive::LocalMachine,
                      QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Install0\\Unfinished"),
                      RegKey::Create);
    // Written in lower case, yet it has to find the object FileA. The values tell the kinds apart:
    // 0 finishes a named object, 1 deletes a left-over file, and the 7 for FileB leads to no
    // Finish.
    ASSERT_TRUE(unfinished.writeString(QStringLiteral("filea"), QStringLiteral("0")));
    ASSERT_TRUE(unfinished.writeString(leftOver, QStringLiteral("1")));
    ASSERT_TRUE(unfinished.writeString(QStringLiteral("FileB"), QStringLiteral("7")));
    // With the file gone, the check below can show that resuming does not install it again.
    QFile::remove(Target() + QStringLiteral("/App/FileA.txt"));

    Pages.clear();
    Host.Log.clear();
    language.Language = 0;
    Host.Args = {QStringLiteral("-r"), QStringLiteral("-s") + Dist(), QStringLiteral("-c")};
    TScript &s = Make();
    s.Engine->Translator = &language;
    // A resumed run completes inside Loaded, so the window is never activated here.
    s.Engine->Loaded();

    EXPECT_EQ(language.Language, 3);
    EXPECT_EQ(s.A->Finished, 1);
    EXPECT_EQ(s.B->Finished, 0);
    EXPECT_FALSE(QFileInfo::exists(leftOver));
    EXPECT_THAT(Pages, ElementsAre("-995", "-979")); // no wizard, nothing read or extracted
    EXPECT_TRUE(Installed(QStringLiteral("FileA.txt")).isEmpty());
    EXPECT_TRUE(RecordKeys().isEmpty());
    EXPECT_FALSE(RunOnce().valueExists(QStringLiteral("TarvinelUnfinished")));
    EXPECT_FALSE(QFileInfo::exists(Autostart() + QStringLiteral("/TarvinelUnfinished.desktop")));
    EXPECT_EQ(s.Engine->PendingRemovals().size(), 2);
}

TEST_F(InstallEngine, ResumedRunRefusesAnEntryWithoutAKind)
{
    {
        TScript &s = Make();
        // The window is not activated, so no install runs. Opening the record by hand is enough to
        // give the resumed run something to find.
        s.Engine->Loaded();
        ASSERT_FALSE(s.Engine->OpenRunRecord(true).isEmpty());
    }
    RegKey(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Install0\\Unfinished"),
           RegKey::Create)
        .writeString(QStringLiteral("foo"), QStringLiteral("x"));
    Host.Args = {QStringLiteral("-r"), QStringLiteral("-s") + Dist()};
    Make().Engine->Loaded();
    EXPECT_THAT(Host.Exceptions,
                ElementsAre("There is an invalid entry for the unfinished install list foo;x"));
    // The failure comes before any of the wizard's stages, so only the two closing codes of a bad
    // install are heard. The record stays for another attempt.
    EXPECT_EQ(Pages, (QStringList{"-994", "-978"}));
    EXPECT_THAT(RecordKeys(), ElementsAre("Install0"));
}

TEST_F(InstallEngine, RunRecordBelongsToTheSameBuildOfTheProgram)
{
    TScript &s = Make();
    s.Engine->Loaded();
    // With false the call only looks for a record and returns an empty text when there is none.
    // With true it makes one.
    EXPECT_TRUE(s.Engine->OpenRunRecord(false).isEmpty());
    EXPECT_EQ(s.Engine->OpenRunRecord(true),
              QStringLiteral("\\SOFTWARE\\Tarvinel\\Install\\Install0"));
    // The key is opened in lower case to show that key names are matched without regard to case.
    RegKey first(Hive::LocalMachine, QStringLiteral("software\\tarvinel\\install\\install0"));
    // A path that no longer fits must not hide the record. Finding it again also writes the
    // present path back.
    ASSERT_TRUE(first.writeString(QStringLiteral("Path"), QStringLiteral("/elsewhere")));
    // The same file finds its record whatever path it was run from, and writes its own.
    EXPECT_EQ(s.Engine->OpenRunRecord(false),
              QStringLiteral("\\SOFTWARE\\Tarvinel\\Install\\Install0"));
    EXPECT_EQ(first.readString(QStringLiteral("Path")), Host.Program);

    // Another build of the program takes the smallest free number.
    RegKey(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Install1"),
           RegKey::Create)
        .writeString(QStringLiteral("Path"), QStringLiteral("/broken record"));
    QFile program(Host.Program);
    ASSERT_TRUE(program.open(QIODevice::Append));
    program.write(" grown");
    program.close();
    EXPECT_EQ(s.Engine->OpenRunRecord(true),
              QStringLiteral("\\SOFTWARE\\Tarvinel\\Install\\Install2"));
    EXPECT_THAT(RecordKeys(), ElementsAre("Install0", "Install1", "Install2"));
}

TEST_F(InstallEngine, DeletingTheRunRecordTakesItsDownloadsAndEmptyParents)
{
    // A record with a download, beside the record of another program.
    RegKey(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Other"), RegKey::Create)
        .writeString(QStringLiteral("Path"), QStringLiteral("/other"));
    Make().Engine->Loaded();
    ASSERT_FALSE(Script->Engine->OpenRunRecord(true).isEmpty());
    Make().Engine->Loaded(); // a new start of the same program finds its record
    const QString download = Temp.filePath(QStringLiteral("group.1"));
    QFile(download).open(QIODevice::WriteOnly);
    // The group's download is noted while the record exists, and DeleteRunRecord then deletes the
    // file along with the record.
    Script->Group->SetLocalFile(download);
    EXPECT_EQ(Script->Group->LocalFileOf(), download);
    Script->Engine->DeleteRunRecord();
    EXPECT_FALSE(QFileInfo::exists(download));
    // The other program's record keeps the parent keys alive. Only when it has been deleted does
    // the next DeleteRunRecord remove them as well.
    EXPECT_THAT(RecordKeys(), ElementsAre("Other"));

    // The last record takes its parents with it, whatever case they were written in.
    platform::deleteKey(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Other"));
    Make().Engine->Loaded();
    ASSERT_FALSE(Script->Engine->OpenRunRecord(true).isEmpty());
    Make().Engine->Loaded();
    Script->Engine->DeleteRunRecord();
    EXPECT_FALSE(RegKey(Hive::LocalMachine, QStringLiteral("Software\\Tarvinel")).exists());
    EXPECT_TRUE(RunRecordKey().isEmpty());
}

TEST_F(InstallEngine, WithoutRunAutomaticTheScriptStartsTheRun)
{
    TScript &s = Make();
    s.Engine->RunAutomatic = false;
    s.Engine->SetInstallTypes({itFull, itCompact});
    s.Engine->Loaded();
    // The chosen type has already reached the files when Loaded returns, before any run has
    // started.
    EXPECT_EQ(s.A->CurrentInstallType, itCompact);
    // Without RunAutomatic, activating the window only maximises it: no page hears a code and
    // nothing is installed.
    Host.Activate();
    EXPECT_THAT(Host.Log, ElementsAre("maximize"));
    EXPECT_TRUE(Pages.isEmpty());
    EXPECT_TRUE(Installed(QStringLiteral("FileA.txt")).isEmpty());

    // Compact leaves out what is only for a full install.
    s.B->SetInstallTypes({itFull});
    // Started by the script, the run installs in place and leaves the program open, so no
    // "terminate" may appear.
    s.Engine->Process();
    EXPECT_EQ(Installed(QStringLiteral("FileA.txt")), QStringLiteral("ay"));
    EXPECT_TRUE(Installed(QStringLiteral("Bin/FileB.txt")).isEmpty());
    EXPECT_FALSE(Host.Log.contains(QStringLiteral("terminate")));
}

TEST_F(InstallEngine, CleanUpRemovesOnlyTheLoadersTemporaryFolder)
{
    // A setup program outside the temporary folder keeps its folder whatever -c says.
    const QDir elsewhere(Temp.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(elsewhere.mkpath(QStringLiteral(".")));
    const QString program = elsewhere.filePath(QStringLiteral("install"));
    QFile::copy(Host.Program, program);
    Host.Program = program;
    TScript &s = Make();
    // Blank names are dropped, which leaves one. Of a Windows path only the file name counts, so
    // "C:\build\README.TXT" is looked for as README.TXT beside the program.
    s.Engine->SetPresetupFiles({QStringLiteral("C:\\build\\README.TXT"), QStringLiteral("  ")});
    EXPECT_EQ(s.Engine->PresetupFiles().size(), 1);
    QFile(elsewhere.filePath(QStringLiteral("README.TXT"))).open(QIODevice::WriteOnly);
    s.Engine->Loaded();
    s.Engine->Cleanup();
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("README.TXT"))));
    // The listed file was deleted at once, but the program and its folder are not marked for
    // removal, because they lie outside the temporary folder.
    EXPECT_TRUE(s.Engine->PendingRemovals().isEmpty());

    // A debug run cleans nothing.
    Host.Args = {QStringLiteral("-d"), QStringLiteral("-s") + Dist(), QStringLiteral("-c")};
    Make().Engine->Loaded();
    bool asked = false;
    // The handler would be asked before any cleaning, so its silence shows that a debug run stops
    // ahead of that point.
    Script->Engine->OnBeforeCleanup = [&](TCustomInstall *, bool &) { asked = true; };
    Script->Engine->Cleanup();
    EXPECT_FALSE(asked);
}

TEST_F(InstallEngine, SelfExtractingRunFindsItsArchiveInTheProgram)
{
    const QString setupExe = Dist() + QStringLiteral("/setup program");
    {
        TSelfExtractTrailer trailer;
        // The setup part starts at 4, right after the four bytes "MZ..". The files' offset of 1234
        // lies beyond this tiny file, which does not matter here because the test only checks that
        // it is handed on.
        trailer.SetupFirst = 4;
        trailer.FilesFirst = 1234;
        QFile exe(setupExe);
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write("MZ..");
        // The trailer is written last, since it is read from the end of the program.
        const auto bytes = trailer.Encode();
        exe.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    }
    Host.Args = {QStringLiteral("-s") + Dist(), QStringLiteral("-esetup program")};
    TScript &s = Make();
    // A restart keeps the run record and the resume entry, which a good ending would delete before
    // they could be checked.
    s.A->During = [&] { s.Engine->Reboot = true; };
    s.Engine->Loaded();
    Host.Activate();
    EXPECT_TRUE(Host.Exceptions.isEmpty());
    EXPECT_EQ(SharedArchive().Offset, 1234);
    const RegKey record(Hive::LocalMachine,
                        QStringLiteral("SOFTWARE\\Tarvinel\\Install\\Install0"));
    // The switch gives only a name, while the record holds the full path inside the distribution's
    // folder.
    EXPECT_EQ(record.readString(QStringLiteral("SelfExtract")), setupExe);
    // The -e switch is repeated with its value, quoted for the space in it. No -c follows because
    // this run was not given one.
    EXPECT_EQ(RunOnce().readString(QStringLiteral("TarvinelUnfinished")),
              QStringLiteral("\"%1\" -r \"-esetup program\" \"-s%2\"").arg(Host.Program, Dist()));

    Host.Args = {QStringLiteral("-s") + Dist(), QStringLiteral("-emissing.exe")};
    Host.Exceptions.clear();
    Run();
    EXPECT_THAT(Host.Exceptions,
                ElementsAre(QStringLiteral("Could not read the extraction info from the archive "
                                           "file %1/missing.exe when trying to find the correct "
                                           "offset into the self extracting file")
                                .arg(Dist())));
}

} // namespace
} // namespace setup
