// Installing a file of the product from a real setup archive into a temporary folder: the
// overwrite rule as the file applies it, a target in use (a stand-in replacer that refuses to
// let it go, and a real program running from the target), the registrations, the unique ids,
// and the uninstall log the file and the other install objects write.
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallFile.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/SetupArchive.h"
#include "setup/SetupArchiveFormat.h"
#include "setup/UninstallLog.h"
#include "setup/tests/SetupTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/time.h>
#include <utility>
#include <zlib.h>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace setup {
namespace {

using setup::support::MessageOf;
using setup::support::TScopedEnv;

using platform::Hive;
using platform::RegKey;

// Stands in for the setup program's surroundings: it answers queries with fixed values, ignores
// window calls and keeps the programs it is asked to start, so that nothing is really launched and
// the system is not restarted.
class THost : public IInstallHost
{
public:
    // Each request as the program and its arguments apart from each other, so that a path with
    // blanks can be seen to stay in one piece.
    QList<QPair<QString, QStringList>> Started;
    // What StartProgram returns. The request is appended before the answer is given, so a refused
    // start is found in Started as well.
    bool StartAnswer = true;

    QString Program;
    QString ProgramFile() const override { return Program; }
    QStringList Arguments() const override { return {}; }
    void SetBusy(bool) override {}
    void ProcessMessages() override {}
    void Terminate() override {}
    void ShowException(const QString &) override {}
    void ShowMessage(const QString &) override {}
    bool StartProgram(const QString &program, const QStringList &arguments, bool) override
    {
        Started.append({program, arguments});
        return StartAnswer;
    }
    bool RestartSystem() override { return false; }
    bool HasHostForm() const override { return false; }
    void MaximizeHostForm() override {}
    void MoveHostFormOffScreen() override {}
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override
    {
        // Stores the new handler and hands back the previous one in one step, which lets the
        // caller put the old one back later.
        return std::exchange(FActivate, std::move(handler));
    }

private:
    std::function<void()> FActivate;
};

// A replacer whose targets are always in use.
class TLockedTargets : public TFileReplacer
{
public:
    // NT by default. With PlatformWin9x the file is expected to write a Rename entry and not to
    // call ReplaceAtRestart at all.
    int Platform = PlatformNT;
    // False makes the scheduling fail, which drives the file to its last resort, a batch.
    bool RestartAnswer = true;
    // Pairs of new copy and target, in that order. A request that is answered with false is kept
    // here too.
    QList<QPair<QString, QString>> Scheduled;

    // False means that the target's name could not be freed, so the new contents have to wait
    // under another name.
    bool ClearTarget(const QString &) override { return false; }
    bool ReplaceAtRestart(const QString &newCopy, const QString &target) override
    {
        Scheduled.append({newCopy, target});
        return RestartAnswer;
    }
    int PlatformClass() const override { return Platform; }
};

// A file whose library registration is counted, or refused.
class TCountedFile : public TInstallFile
{
public:
    using TInstallFile::TInstallFile;
    // Only registrations that went through are counted. With one refusal a final count of 1
    // therefore stands for two calls.
    int Registered = 0;
    // How many of the coming calls throw. Each refused call takes one off, so 1 fails the first
    // call and lets the second pass.
    int Refusals = 0;
    void RegisterServerDll() override
    {
        if (Refusals > 0) {
            --Refusals;
            throw IECustomInstallFile(QStringLiteral("refused"));
        }
        ++Registered;
    }
};

// The folder the file goes into, hearing the file events.
class THearingFolder : public TInstallDirectory
{
public:
    using TInstallDirectory::TInstallDirectory;
    QList<int> Heard;
    // The code is noted before the base class handles it, so an event that the base drops or
    // rejects still shows up in Heard.
    void HandleFileEvent(TInstallContainer *sender, int code, QObject *parameter) override
    {
        Heard << code;
        TInstallDirectory::HandleFileEvent(sender, code, parameter);
    }
};

// Unix seconds of a date, at the two-second steps the archive keeps.
constexpr qint64 Then = 1700000000;

// Points the process-wide settings (configuration variable, sandbox root, host, autostart folder)
// at a fresh temporary folder for each test and puts them back afterwards. The install objects
// belong to FForm, so a test only deletes those it wants gone early.
class InstallFileTest : public ::testing::Test
{
protected:
    // The setters return the value they replace, and that is what TearDown hands back. The
    // validity of the temporary folder is checked first because the paths below are built on it.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("config"))));
        FConfig.emplace("NODEWARDEN_CONFIG", Path(QStringLiteral("config")));
        FOldRoot = SetSandboxRoot(Path(QStringLiteral("sandbox")));
        FOldHost = SetInstallHost(&FHost);
        FOldAutostart = SetAutostartFolder(Path(QStringLiteral("autostart")));
        FHost.Program = Path(QStringLiteral("setup"));
        Write(FHost.Program, "the setup program");
        // The fixture does not rebuild the shared archive, so a stop flag that an earlier test
        // left set has to be cleared here.
        SharedArchive().Abort = false;
        FForm = std::make_unique<QObject>();
        Dest = Path(QStringLiteral("Program Files/Product"));
        ASSERT_TRUE(QDir().mkpath(Dest));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src"))));
        // Only the name is chosen here. The archive comes into being with the first call of File,
        // which tells by its existence whether to create it or add to it.
        Archive = Path(QStringLiteral("files.1"));
    }

    void TearDown() override
    {
        // The form goes first: it takes the install objects with it while the host and the sandbox
        // root of the test are still in place.
        FForm.reset();
        SetFileReplacer(FOldReplacer);
        SetAutostartFolder(FOldAutostart);
        SetInstallHost(FOldHost);
        SetSandboxRoot(FOldRoot);
        FConfig.reset();
    }

    QString Path(const QString &relative) const { return FTemp.filePath(relative); }

    // Sets both the access and the modification time to stamp, so that date comparisons do not
    // depend on when the test runs. A failed ASSERT here leaves only this function; the calling
    // test goes on.
    static void Write(const QString &path, const QByteArray &bytes, qint64 stamp = Then)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes the buffered bytes. Done after utimes, that write would move the
        // modification time away from stamp.
        file.close();
        const timeval times[2] = {{time_t(stamp), 0}, {time_t(stamp), 0}};
        ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
    }

    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty one.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Puts a source file named name into the archive under the file's unique id.
    template <typename T = TInstallFile> T *File(const QString &name, const QByteArray &bytes)
    {
        auto *file = new T(FForm.get());
        // The object's name is the file's name without its dots: "a.txt" becomes "atxt" and
        // "A.EXE" becomes "AEXE". These are the names that appear later in the trace and in the
        // list of unfinished work.
        file->setObjectName(QString(name).remove(u'.'));
        file->FileName = name;
        file->IncludeFromDir = Path(QStringLiteral("src"));
        file->DestName = name;
        file->SetDestDir(Dest);
        file->SetArchiveFile(Archive);
        Write(file->SourcePath(), bytes);
        TTrvlCompress archive;
        archive.SetCompressedFile(Archive.toStdString());
        archive.SetFilesToProcess({file->SourcePath().toStdString()});
        // The first file creates the archive and later ones are added to it, each under its own
        // UniqueID. Tests that loop over cases remove the archive first, or it would keep the
        // files of the case before.
        archive.CompressFiles(QFile::exists(Archive) ? lzcOnlyAdd : lzcOverwrite, file->UniqueID);
        // Has to follow the compression, since it reads what the archive now holds for this file.
        file->ReadArchiveInfo();
        return file;
    }

    // The form owns the engine. Some tests drop the returned pointer: files look the engine up
    // themselves, so it is enough that one exists.
    TInstall *MakeEngine(const QString &product = QStringLiteral("Product"))
    {
        auto *engine = new TInstall(FForm.get());
        engine->setObjectName(QStringLiteral("Install"));
        engine->Information.ProductName = product;
        engine->SetDestDir(Dest);
        // An engine names the main archive by default; these runs name their archive outright.
        engine->SetArchiveFileType(nullptr);
        engine->SetArchiveFile(Archive);
        return engine;
    }

    // The engine's install run over file alone.
    static void Run(TInstall *engine, TInstallFile *file)
    {
        // The order matters. Setting the container gives the file the container's folder and
        // archive specifiers and clears its own texts, and an archive name is not kept while the
        // container's specifier is set. So the container comes first, then each specifier is
        // cleared, then its text is set.
        file->SetContainer(engine);
        file->SetDestDirType(nullptr);
        file->SetDestDir(engine->DestDir());
        file->SetArchiveFileType(nullptr);
        file->SetArchiveFile(engine->ArchiveFile());
        engine->UseLoadingProgram = false;
        engine->RunAutomatic = false;
        engine->Process();
    }

    // The replacer stays with the caller. Tests pass the address of a local variable, which must
    // live through each Process that uses it.
    void UseReplacer(TFileReplacer *replacer) { SetFileReplacer(replacer); }

    // The values of a log key, "name=value" in the order of their names.
    static QStringList Values(const QString &key)
    {
        const RegKey k(Hive::LocalMachine, key);
        QStringList values;
        // An integer value is shown by its digits, through the default given to readString, so the
        // lists compare alike for both kinds of value.
        for (const QString &name : k.valueNames())
            values << name + u'=' + k.readString(name, QString::number(k.readInteger(name)));
        // The whole "name=value" text is sorted by character code. With ten entries or more,
        // "File10=" would come before "File1=", since '0' is below '='.
        values.sort();
        return values;
    }

    // Declared first and so destroyed last: the folder is removed after the members that may still
    // refer to paths in it.
    QTemporaryDir FTemp;
    THost FHost;
    // Parent of what File and MakeEngine create. Qt takes a child that is deleted by hand off its
    // parent's list, so an early delete does no harm.
    std::unique_ptr<QObject> FForm;
    QString Dest;
    QString Archive;

private:
    // Optional because the variable can only be set once the temporary path is known, in SetUp and
    // not in the constructor.
    std::optional<TScopedEnv> FConfig;
    QString FOldRoot;
    QString FOldAutostart;
    IInstallHost *FOldHost = nullptr;
    TFileReplacer *FOldReplacer = nullptr;
};

// ---- the overwrite rule ----

TEST_F(InstallFileTest, TheOverwriteRuleDecidesWhetherTheTargetIsReplaced)
{
    enum Target { None, Older, Same, Newer };
    // Two pairs of rows show the rules best. With owVersion, "2.0" beats a target without a
    // version although the dates are equal, while two missing versions keep even an older target.
    // With owVersionDate the same two missing versions count as equal and the date decides: 100
    // seconds older is replaced, the same second is kept.
    struct Case
    {
        const char *name;
        TOverwriteType mode;
        Target target;
        const char *version; // the archive's; targets here carry none
        bool installed;
    } cases[] = {
        {"always over a newer target", owAlways, Newer, "", true},
        {"never over a target", owNever, Older, "", false},
        {"never without a target", owNever, None, "", true},
        {"date without a target", owDate, None, "", true},
        {"date over an older target", owDate, Older, "", true},
        {"date over the same date", owDate, Same, "", false},
        {"date over a newer target", owDate, Newer, "", false},
        {"version over a target without one", owVersion, Same, "2.0", true},
        {"no version on either side", owVersion, Older, "", false},
        {"equal versions fall back to the date", owVersionDate, Older, "", true},
        {"equal versions and dates", owVersionDate, Same, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Archive);
        auto *folder = new THearingFolder(FForm.get());
        folder->setObjectName(QStringLiteral("Folder"));
        folder->SetDestDir(Dest);
        // The file is processed alone and not through the folder's own walk, so the installing
        // state is set by hand. A container that is idle drops the file events it gets.
        folder->Operation = TContainerOperation::Installing;
        TInstallFile *file = File(QStringLiteral("a.txt"), "new");
        file->SetContainer(folder);
        // Undoes what SetContainer has just put in place, specifier before text, for the reason
        // given in Run.
        file->SetArchiveFileType(nullptr);
        file->SetArchiveFile(Archive);
        file->SetDestDirType(nullptr);
        file->SetDestDir(Dest);
        file->OverwriteMode = c.mode;
        // Set after File has read the archive, so that the version of the case is the one the rule
        // sees.
        file->Version = QString::fromLatin1(c.version);
        const QString target = Dest + QStringLiteral("/a.txt");
        QFile::remove(target);
        // The offset of 100 seconds is far wider than the archive's two-second steps, so rounding
        // cannot turn an older or newer target into one of the same date.
        if (c.target != None)
            Write(target, "old",
                  c.target == Older  ? Then - 100
                  : c.target == Same ? Then
                                     : Then + 100);

        file->Process();
        EXPECT_EQ(Read(target), c.installed ? "new" : "old");
        // Asked after Process, when a target exists in each case. For "never without a target" a
        // fresh look at the disk would now answer no, so the expected answer is the decision taken
        // during the run.
        EXPECT_EQ(file->WillInstall(), c.installed);
        // A kept file is counted done all the same: the pages' totals do not stop short.
        // An installed file's progress climbs to its folder before it is counted done.
        if (c.installed) {
            // Only the presence of progress and the last event are checked, not the number of
            // progress events in between. For a kept file, which extracts nothing, the full
            // sequence is known.
            EXPECT_TRUE(folder->Heard.contains(fevent::InstallProgress));
            EXPECT_EQ(folder->Heard.last(), fevent::FileInstalled);
        }
        if (!c.installed) {
            EXPECT_EQ(folder->Heard, QList<int>({fevent::FileInstalling, fevent::FileKept,
                                                 fevent::FileInstalled}));
        }
        // The file has to go before its folder: a container destroys its files along with itself,
        // and the pointer would be dead by then.
        delete file;
        delete folder;
    }
}

// ---- a target in use ----

TEST_F(InstallFileTest, ATargetInUseIsWorkedAroundAndTheRealNameIsRecorded)
{
    struct Case
    {
        const char *name;
        int platform;
        bool restartAnswer;
    } cases[] = {
        {"a delayed replacement", PlatformNT, true},
        {"a Rename entry of the older systems", PlatformWin9x, true},
        {"a batch when nothing can be scheduled", PlatformNT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the uninstall log, the help key and the RunOnce entry of the case before, all of
        // which lie below this key and are compared exactly.
        platform::deleteKey(Hive::LocalMachine, QStringLiteral("\\Software"));
        QFile::remove(Archive);
        QFile::remove(WindowsFolder() + QStringLiteral("/WININIT.INI"));
        TLockedTargets locked;
        locked.Platform = c.platform;
        locked.RestartAnswer = c.restartAnswer;
        UseReplacer(&locked);
        TInstall *engine = MakeEngine();
        TInstallFile *file = File(QStringLiteral("A.EXE"), "new");
        file->RegisterAsHelp = true;
        Write(Dest + QStringLiteral("/A.EXE"), "running");
        // Takes the first free number. The new copy must leave this file alone and use the next
        // one, A.2.
        Write(Dest + QStringLiteral("/A.1"), "an earlier copy");

        Run(engine, file);
        EXPECT_TRUE(file->InUse());
        EXPECT_TRUE(engine->Reboot);
        // The new contents wait beside the target while the target still holds the bytes in use.
        EXPECT_EQ(Read(Dest + QStringLiteral("/A.2")), "new");
        EXPECT_EQ(Read(Dest + QStringLiteral("/A.EXE")), "running");
        // The uninstaller and the help key need the name the file has after the restart.
        EXPECT_EQ(Values(UninstallKey(QStringLiteral("Product")) + QStringLiteral("\\Files")),
                  QStringList({"Entries=1", "File1=" + Dest + "/A.EXE"}));
        EXPECT_EQ(Values(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\Help")),
                  QStringList({"A.EXE=" + Dest}));

        const QString target = Dest + QStringLiteral("/A.EXE");
        const QString copy = Dest + QStringLiteral("/A.2");
        // Here the replacement is a line "target=copy" in WININIT.INI, and the replacer is not
        // asked to schedule anything.
        if (c.platform == PlatformWin9x) {
            EXPECT_TRUE(locked.Scheduled.isEmpty());
            EXPECT_EQ(Read(WindowsFolder() + QStringLiteral("/WININIT.INI")),
                      QString("[Rename]\n" + target + "=" + copy + "\n").toLocal8Bit());
        } else {
            // Holds for the third case too: the request is made and refused, and only then is the
            // batch written.
            EXPECT_EQ(locked.Scheduled, (QList<QPair<QString, QString>>{{copy, target}}));
        }
        const QString runOnce =
            RegKey(Hive::LocalMachine, QStringLiteral("\\Software\\Microsoft\\Windows\\"
                                                      "CurrentVersion\\RunOnce"))
                .readString(QStringLiteral("TarvinelBatFile"));
        // With the replacement scheduled, only the object's own entry is left over. When a batch
        // is needed, the batch comes first in the list with ";1", followed by the object with
        // ";0".
        if (c.restartAnswer) {
            EXPECT_TRUE(runOnce.isEmpty());
            EXPECT_EQ(engine->ReadUnfinished(), QStringList{QStringLiteral("AEXE;0")});
        } else {
            EXPECT_TRUE(runOnce.endsWith(QStringLiteral(".bat")));
            // The old file is erased before the move, which frees the name the new copy is to
            // take. Both lines end in carriage return and line feed.
            EXPECT_EQ(Read(runOnce),
                      QString("erase " + target + "\r\nmove " + copy + " " + target + "\r\n")
                          .toLocal8Bit());
            EXPECT_EQ(engine->ReadUnfinished(),
                      QStringList({runOnce + QStringLiteral(";1"), QStringLiteral("AEXE;0")}));
            QFile::remove(runOnce);
        }
        delete file;
        delete engine;
        // Removes A.EXE, A.1 and A.2. With A.2 left behind, the next case would have to number its
        // copy A.3.
        for (const QString &name : QDir(Dest).entryList(QDir::Files))
            QFile::remove(Dest + u'/' + name);
    }
}

// While the old library is in use, registering would reach the old file. The run therefore only
// notes the object as unfinished and leaves the registration to Finish.
TEST_F(InstallFileTest, APlugInServerInUseIsRegisteredByTheResumedRun)
{
    TLockedTargets locked;
    UseReplacer(&locked);
    TInstall *engine = MakeEngine();
    auto *file = File<TCountedFile>(QStringLiteral("tool.ocx"), "new");
    file->ActiveX = true;
    Write(Dest + QStringLiteral("/tool.ocx"), "running");

    Run(engine, file);
    EXPECT_EQ(file->Registered, 0);
    EXPECT_EQ(engine->ReadUnfinished(), QStringList{QStringLiteral("toolocx;0")});
    // Plug-in servers are logged under a key of their own with a flag after the path, ";0" for a
    // library and ";1" for a server program.
    EXPECT_EQ(Values(UninstallKey(QStringLiteral("Product")) + QStringLiteral("\\ActiveX")),
              QStringList({"Entries=1", "File1=" + Dest + "/tool.ocx;0"}));
    // Called directly in place of the resumed run, which is what would normally get here after the
    // restart.
    file->Finish();
    EXPECT_EQ(file->Registered, 1);
}

// The system's own replacer: a program running from the target keeps running from the old
// file, and the target's name holds the new one at once.
TEST_F(InstallFileTest, AFileARunningProgramHoldsIsReplacedAtOnce)
{
    // The file is not put into the engine; the engine is there so that its Reboot flag can be
    // looked at afterwards.
    TInstall *engine = MakeEngine();
    const QString target = Dest + QStringLiteral("/sleeper");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), target));
    QProcess running;
    // 600 seconds is far longer than the test needs, so the program still holds its file when the
    // replacement happens. It is killed at the end.
    running.start(target, {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted(30000));
    // Writing into the program's file is refused while it runs.
    QFile direct(target);
    // Linux refuses to open a running program's file for writing. This proves that the target is
    // in use and that the success below cannot come from writing into it.
    EXPECT_FALSE(direct.open(QIODevice::WriteOnly));

    TInstallFile *file = File(QStringLiteral("sleeper"), "new");
    file->Process();
    EXPECT_FALSE(file->InUse());
    EXPECT_FALSE(engine->Reboot);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(running.state(), QProcess::Running);
    // Linux appends " (deleted)" to this link once the running file has lost its name. So the
    // process still runs the old file, and the target's name belongs to a different one.
    EXPECT_TRUE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(running.processId()))
                    .endsWith(QStringLiteral(" (deleted)")));
    running.kill();
    EXPECT_TRUE(running.waitForFinished(30000));
}

// ---- registrations ----

TEST_F(InstallFileTest, SharedLibraryCountsGrowByOne)
{
    struct Case
    {
        const char *name;
        // No value means that the registry has no entry at all, which is not the same as a count
        // of 0.
        std::optional<qint32> before;
        qint32 after;
    } cases[] = {{"a first install", std::nullopt, 1}, {"a library counted already", 4, 5}};
    const QString key =
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::deleteKey(Hive::LocalMachine, key);
        QFile::remove(Archive);
        TInstallFile *file = File(QStringLiteral("lib.so"), "new");
        file->UpdateDLLCounter = true;
        const QString path = Dest + QStringLiteral("/lib.so");
        // The value's name is the full path of the target. From 4 the count goes to 5, and from no
        // value to 1.
        if (c.before)
            RegKey(Hive::LocalMachine, key, RegKey::Create).writeInteger(path, *c.before);
        file->Process();
        EXPECT_EQ(RegKey(Hive::LocalMachine, key).readInteger(path), c.after);
        delete file;
    }
}

TEST_F(InstallFileTest, PlugInServersRegisterByArgumentVectorOrTheirExportedFunction)
{
    // Compared again at the end: registering must leave the current directory as it found it, also
    // when loading or finding the function fails.
    const QString folder = QDir::currentPath();
    // A program server: its path is one argument, blanks and all.
    TInstallFile *server = File(QStringLiteral("server.exe"), "program");
    server->ActiveX = true;
    server->Process();
    // Dest contains "Program Files", so a single command line would break apart at the blank. The
    // path is expected whole, with "--regserver" as the only argument.
    EXPECT_EQ(FHost.Started, (QList<QPair<QString, QStringList>>{
                                 {Dest + QStringLiteral("/server.exe"), {"--regserver"}}}));
    FHost.StartAnswer = false;
    EXPECT_TRUE(
        MessageOf([&] { server->Process(); }).contains(QStringLiteral("returned a value < 32")));

    // Libraries: what cannot be loaded, and a library without the registration function.
    TInstallFile *notALibrary = File(QStringLiteral("broken.so"), "no library");
    // The target holds plain text, so loading it fails before any function is looked for.
    notALibrary->ActiveX = true;
    EXPECT_TRUE(MessageOf([&] { notALibrary->Process(); }).contains(QStringLiteral("LoadLibrary")));

    Dl_info info{};
    // Gives the path of the library that zlibVersion was loaded from: a real shared library that
    // is at hand and has no DllRegisterServer.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&zlibVersion), &info), 0);
    QFile library(QString::fromLocal8Bit(info.dli_fname));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    // The library's full bytes go through the archive, so the extracted copy loads. Otherwise the
    // message would be the one about loading and not the one about the missing function.
    TInstallFile *plain = File(QStringLiteral("plain.so"), library.readAll());
    plain->ActiveX = true;
    EXPECT_TRUE(MessageOf([&] {
                    plain->Process();
                }).contains(QStringLiteral("DllRegisterServer function could not be found")));
    EXPECT_EQ(QDir::currentPath(), folder);
}

TEST_F(InstallFileTest, ARegistrationThatFailsInTheRunIsTriedOnceMoreAfterTheWalk)
{
    // With one refusal in the run, the first call throws, the walk goes on, and the call after it
    // succeeds: nothing is raised and the count is 1. With two refusals the second call fails as
    // well, and its error leaves the run. Outside a run the first refusal is raised at once.
    struct Case
    {
        const char *name;
        bool inRun;
        int refusals;
        bool raises;
        int registered;
    } cases[] = {
        {"outside the run at once", false, 1, true, 0},
        {"in the run once more", true, 1, false, 1},
        {"in the run not twice", true, 2, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Archive);
        // For the first case no engine is made, so there is no run that could put the registration
        // off.
        std::unique_ptr<TInstall> engine(c.inRun ? MakeEngine() : nullptr);
        auto *file = File<TCountedFile>(QStringLiteral("tool.ocx"), "new");
        file->ActiveX = true;
        file->Refusals = c.refusals;
        const QString message =
            MessageOf([&] { c.inRun ? Run(engine.get(), file) : file->Process(); });
        EXPECT_EQ(message,
                  c.raises ? QStringLiteral("refused") : QStringLiteral("<nothing raised>"));
        EXPECT_EQ(file->Registered, c.registered);
        // The file is deleted here, before the engine goes at the end of the loop body, because
        // the engine would take its files with it.
        delete file;
    }
}

TEST_F(InstallFileTest, EveryFileHasAUniqueIdOfItsOwnOrIsRefused)
{
    std::vector<std::unique_ptr<TInstallFile>> files;
    QString refused;
    try {
        // Goes one past the number of ids, so a refusal must come on the last attempt at the
        // latest, or earlier if other living files hold ids. That is also why the size below is
        // compared with LE.
        for (int i = 0; i <= UniqueIDCount; ++i)
            files.push_back(std::make_unique<TInstallFile>(nullptr));
    } catch (const IECustomInstallFile &e) {
        refused = e.Message();
    }
    // Without the refusal the last file would share the archive's header of file 0.
    EXPECT_TRUE(refused.startsWith(QStringLiteral("No unique id is free")));
    ASSERT_LE(files.size(), std::size_t(UniqueIDCount));
    // With the ids used up, giving back one leaves exactly one free, so the next file can only get
    // that one.
    const int freed = files.at(7)->UniqueID;
    files.at(7).reset();
    EXPECT_EQ(TInstallFile(nullptr).UniqueID, freed);
}

// ---- the uninstall log ----

TEST_F(InstallFileTest, FileEntriesAreNumberedPerFilesKey)
{
    const QString log = UninstallKey(QStringLiteral("Product"));
    // "Entries" holds the number of the last entry, so 12 leads to File13. A count that is not a
    // number makes its key unusable and the next one is tried: "x" in Files and "y" in Files1 lead
    // on to Files2, where 3 gives File4.
    struct Case
    {
        const char *name;
        QList<QPair<QString, QString>> before; // key below the log, its "Entries"
        QString key;
        QString value;
    } cases[] = {
        {"an empty log", {}, "Files", "File1"},
        {"a log of an earlier run", {{"Files", "12"}}, "Files", "File13"},
        {"a count that is no number", {{"Files", "twelve"}}, "Files1", "File1"},
        {"two keys refused", {{"Files", "x"}, {"Files1", "y"}, {"Files2", "3"}}, "Files2", "File4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::deleteKey(Hive::LocalMachine, log);
        for (const auto &[key, entries] : c.before)
            WriteMachineText(log + u'\\' + key, QStringLiteral("Entries"), entries);
        EXPECT_EQ(RecordUninstallFile(log, QStringLiteral("/opt/p/a")), log + u'\\' + c.key);
        const RegKey key(Hive::LocalMachine, log + u'\\' + c.key);
        EXPECT_EQ(key.readString(c.value), QStringLiteral("/opt/p/a"));
        // Cutting off the four letters of "File" leaves the entry's number, which the new count
        // must equal: "File13" goes with "13".
        EXPECT_EQ(key.readString(QStringLiteral("Entries")), c.value.mid(4));
    }
}

TEST_F(InstallFileTest, ALogThatTakesNoEntryEndsTheInstall)
{
    // Every Files key refuses the entry: the record gives up rather than trying keys for ever.
    const QString product = UninstallKey(QStringLiteral("Product"));
    // The first key is plain "Files" and the later ones carry a number, so n = 0 adds no digit.
    // The loop fills exactly MaxFilesKeys keys with a count that is not a number.
    for (int n = 0; n < MaxFilesKeys; ++n) {
        WriteMachineText(product + QStringLiteral("\\Files") + (n ? QString::number(n) : QString()),
                         QStringLiteral("Entries"), QStringLiteral("x"));
    }
    EXPECT_THROW(RecordUninstallFile(product, QStringLiteral("/opt/p/a")), EIRCannotWriteValue);
    // This would be the next key in line. Its absence shows that the search ended at the limit and
    // did not create one more.
    EXPECT_FALSE(platform::keyExists(Hive::LocalMachine, product + QStringLiteral("\\Files") +
                                                             QString::number(MaxFilesKeys)));

    // A key the registry cannot make ends it at once.
    const QString log = UninstallKey(QStringLiteral("Bad\x01Name"));
    EXPECT_THROW(RecordUninstallFile(log, QStringLiteral("/opt/p/a")), EIRCannotWriteValue);
    EXPECT_THROW(RecordUninstallActiveX(log, QStringLiteral("/opt/p/a"), false),
                 EIRCannotWriteValue);
}

TEST_F(InstallFileTest, PlugInServersAndRegistryItemsHaveRecordsOfTheirOwn)
{
    const QString log = UninstallKey(QStringLiteral("Product"));
    RecordUninstallActiveX(log, QStringLiteral("/opt/p/tool.ocx"), false);
    RecordUninstallActiveX(log, QStringLiteral("/opt/p/server.exe"), true);
    EXPECT_EQ(Values(log + QStringLiteral("\\ActiveX")),
              QStringList({"Entries=2", "File1=/opt/p/tool.ocx;0", "File2=/opt/p/server.exe;1"}));
    // A plug-in server is not listed a second time as a plain file.
    EXPECT_FALSE(platform::keyExists(Hive::LocalMachine, log + QStringLiteral("\\Files")));

    // The return value is the item's number in the log: 1 for the first key and 2 for the next,
    // even when that has no entries.
    EXPECT_EQ(RecordUninstallRegistryKey(log, QStringLiteral("Software\\Orvek\\Tools\\ribo"), 4,
                                         {{"Path", "/opt/p"}, {"Descr", "Scheduler"}}),
              1);
    EXPECT_EQ(RecordUninstallRegistryKey(log, QStringLiteral("Software\\Orvek"), 2, {}), 2);
    // The key itself holds only the count; the details of each item are in a subkey named after
    // its number.
    EXPECT_EQ(Values(log + QStringLiteral("\\RegistryKeys")), QStringList{"Entries=2"});
    const RegKey first(Hive::LocalMachine, log + QStringLiteral("\\RegistryKeys\\RegistryKey1"));
    EXPECT_EQ(first.readString(QStringLiteral("Key")),
              QStringLiteral("Software\\Orvek\\Tools\\ribo"));
    // The type is checked apart from the number because reading alone would not show whether Root
    // was stored as an integer.
    EXPECT_EQ(first.valueType(QStringLiteral("Root")), platform::RegValueType::Integer);
    EXPECT_EQ(first.readInteger(QStringLiteral("Root")), 4);
    // The names come back in the order given, "Path" before "Descr", and not sorted.
    EXPECT_EQ(first.subKey(QStringLiteral("Entries")).valueNames(), QStringList({"Path", "Descr"}));
}

TEST_F(InstallFileTest, AFileIsInTheLogBeforeItIsOnTheDisk)
{
    MakeEngine();
    const QString files = UninstallKey(QStringLiteral("Product")) + QStringLiteral("\\Files");
    TInstallFile *file = File(QStringLiteral("a.txt"), "new");
    // Breaks off the extraction at its first status report, when the log entry is written but the
    // target does not yet have its name.
    file->OnStatus = [](TInstallFile *, int, int) { throw std::runtime_error("killed"); };
    EXPECT_THROW(file->Process(), std::runtime_error);
    EXPECT_FALSE(QFile::exists(Dest + QStringLiteral("/a.txt")));
    // Recording first means that whatever an interrupted install leaves behind is already known to
    // the uninstaller. The price is an entry for a file that may not exist.
    EXPECT_EQ(Values(files), QStringList({"Entries=1", "File1=" + Dest + "/a.txt"}));

    // The second run completes and is recorded once more, once.
    file->OnStatus = nullptr;
    file->Process();
    EXPECT_EQ(Read(Dest + QStringLiteral("/a.txt")), "new");
    EXPECT_EQ(Values(files),
              QStringList({"Entries=2", "File1=" + Dest + "/a.txt", "File2=" + Dest + "/a.txt"}));
}

// A folder's files go into the log together before the first is extracted; a file that a
// handler of the script may still turn away records itself when the walk reaches it.
TEST_F(InstallFileTest, AFoldersFilesAreInTheLogBeforeTheFirstIsOnTheDisk)
{
    const QString files = UninstallKey(QStringLiteral("Product")) + QStringLiteral("\\Files");
    struct Case
    {
        const char *name;
        bool handled;       // b.txt has an OnBeforeInstall handler
        QStringList logged; // the count, then the files named, in the order of their names
    } cases[] = {
        {"plain files", false, {"3", "a.txt", "b.txt", "c.txt"}},
        {"one file with a handler", true, {"2", "a.txt", "c.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::deleteKey(Hive::LocalMachine, UninstallKey(QStringLiteral("Product")));
        // The new form destroys the engine and files of the case before, so each case has only one
        // engine.
        FForm = std::make_unique<QObject>();
        QFile::remove(Archive);
        TInstall *engine = MakeEngine();
        QList<TInstallFile *> made;
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            TInstallFile *file = File(QString::fromLatin1(name), name);
            file->SetContainer(engine);
            file->SetDestDirType(nullptr);
            file->SetDestDir(engine->DestDir());
            file->SetArchiveFileType(nullptr);
            file->SetArchiveFile(engine->ArchiveFile());
            made << file;
        }
        // The handler does nothing; its being there is enough to leave b.txt out of the common
        // record.
        if (c.handled)
            made[1]->OnBeforeInstall = [](TInstallFile *) {};
        // The first file extracted stops the install; the archive is read anew.
        SharedArchive().SetCompressedFile(std::string());
        // All three get the handler, so whichever file comes first stops the install before any
        // target exists.
        for (TInstallFile *file : std::as_const(made))
            file->OnStatus = [](TInstallFile *, int, int) { throw std::runtime_error("killed"); };
        engine->UseLoadingProgram = false;
        engine->RunAutomatic = false;
        EXPECT_THROW(engine->Process(), std::runtime_error);
        EXPECT_EQ(QDir(Dest).entryList(QDir::Files), QStringList());
        const RegKey key(Hive::LocalMachine, files);
        // Collects the values without the folder: "Entries" gives the count and each File value
        // its bare name. Digits sort before letters, so the count comes first.
        QStringList logged;
        for (const QString &name : key.valueNames())
            logged << key.readString(name).remove(Dest + u'/');
        logged.sort();
        EXPECT_EQ(logged, c.logged);
    }
}

// Each file's data is on the disk before it takes its name, and the folder that holds the names
// is written once, when its files are done and before the folder reports its end: not once a file.
TEST_F(InstallFileTest, AFolderIsWrittenToDiskOnceWhenItsFilesAreDone)
{
    TInstall *engine = MakeEngine();
    auto *sub = new TInstallDirectory(FForm.get());
    sub->setObjectName(QStringLiteral("Sub"));
    sub->SetContainer(engine);
    // Set after the container, since SetContainer clears the text. It is added to the engine's
    // folder.
    sub->SetDestDir(QStringLiteral("/sub"));
    QStringList happened;
    sub->OnAfterInstallObjects = [&](TInstallContainer *, bool) { happened << "sub done"; };
    TInstallFile *last = nullptr;
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        last = File(QString::fromLatin1(name), name);
        last->SetContainer(sub);
        // Only the archive is named outright. The folder specifier stays, so the files go where
        // the sub folder goes.
        last->SetArchiveFileType(nullptr);
        last->SetArchiveFile(engine->ArchiveFile());
        last->OnAfterInstall = [&](TInstallFile *f) { happened << f->DestName; };
    }
    SharedArchive().SetCompressedFile(std::string());
    SharedArchive().OnFolderWritten = [&](const std::string &folder) {
        happened << "written " + QString::fromStdString(folder);
    };
    // The callback holds a reference to the local list, while the shared archive lives on after
    // the test. This object takes the callback out on each way out, also when an ASSERT returns
    // early.
    struct TForget
    {
        ~TForget() { SharedArchive().OnFolderWritten = nullptr; }
    } forget;
    engine->UseLoadingProgram = false;
    engine->RunAutomatic = false;
    engine->Process();
    const QString folder = last->GetDestinationDir();
    // Three files, one folder written and one end of the folder. It is an ASSERT because the lines
    // below take the list apart by position.
    ASSERT_EQ(happened.size(), 5) << happened.join(u'|').toStdString();
    QStringList files = happened.mid(0, 3);
    // The order of the files among themselves is left open; what counts is that all three come
    // before the folder is written.
    files.sort();
    EXPECT_EQ(files, QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(happened.mid(3), QStringList({"written " + folder, "sub done"}));
    EXPECT_EQ(Read(folder + QStringLiteral("/c.txt")), "c.txt");
}

TEST_F(InstallFileTest, EachFileExtractedIsTracedAndAnUnwritableTraceStopsNone)
{
    MakeEngine();
    const QString trace = InstallOrderTracePath();
    TInstallFile *a = File(QStringLiteral("a.txt"), "a");
    TInstallFile *b = File(QStringLiteral("b.txt"), "b");
    // Both files were added through another archive object, so the shared one must let go of its
    // archive and read it anew.
    SharedArchive().SetCompressedFile(std::string());
    a->Process();
    b->Process();
    EXPECT_EQ(QString::fromUtf8(Read(trace)).split(u'\n', Qt::SkipEmptyParts),
              QStringList({"CompName: atxt, File: a.txt", "CompName: btxt, File: b.txt"}));

    const QString blocked = Path(QStringLiteral("blocked"));
    // A plain file as the sandbox root keeps any folder from being made below it, and with that
    // the trace. Dest and the archive lie beside the sandbox, so extracting still works.
    Write(blocked, "a file where the sandbox would be");
    const QString old = SetSandboxRoot(blocked);
    struct TRestore
    {
        QString Root;
        ~TRestore() { SetSandboxRoot(Root); }
    } restore{old};
    TInstallFile *c = File(QStringLiteral("c.txt"), "c");
    SharedArchive().SetCompressedFile(std::string());
    EXPECT_NO_THROW(c->Process());
    EXPECT_EQ(Read(Dest + QStringLiteral("/c.txt")), "c");
}

TEST_F(InstallFileTest, TheUninstallProgramNamesTheProductQuoted)
{
    auto *program = File<TUninstallEXE>(QStringLiteral("uninstall"), "program");
    // Called while no engine exists: without one there is no product to describe, and the error
    // begins with the object's name.
    EXPECT_EQ(MessageOf([&] { program->WriteUninstallLog(UninstallKey(QStringLiteral("P"))); }),
              QStringLiteral("uninstall could not write information about the uninstall to the "
                             "registry because there was no TInstall component"));

    MakeEngine(QStringLiteral("My Product "));
    program->Process();
    // The key keeps the product's name as stored; what is shown and passed is trimmed, and the
    // program's path is quoted for the blank in its folder.
    const QString log = UninstallKey(QStringLiteral("My Product "));
    EXPECT_EQ(Values(log), QStringList({"DisplayName=My Product",
                                        "UninstallString=\"" + Dest + "/uninstall\" My Product"}));
    // The uninstall program does not list itself among the files to remove.
    EXPECT_FALSE(platform::keyExists(Hive::LocalMachine, log + QStringLiteral("\\Files")));
}

} // namespace
} // namespace setup
