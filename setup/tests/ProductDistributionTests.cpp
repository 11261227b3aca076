// The suite's distribution end to end: scripts/make-distribution over a build tree whose product
// files are small stand-ins (the setup program, its loader, the uninstaller, the client library
// and kord are the real ones, stripped of their debug information), then the self-extracting
// file run on an X display of the test's own and driven by the X server's input (xdotool) as a
// user's keyboard drives it: Enter through the pages installs the suite, the installed kord
// starts on a fresh lab, and the uninstaller its menu entry names removes it all; Escape on any
// page of the wizard leaves the computer as it was.
#include "console/Options.h"
#include "setup/ShellFolders.h"
#include "setup/product/ProductScript.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using namespace setup;
using namespace setup::product;

// How long a program may take to start, show a window or end: a bound, not a measure.
constexpr int Patience = 120'000;

QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

struct TRun
{
    int Code = -1;
    QString Output;
};

TRun RunProgram(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &env, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(300'000)) {
        process.kill();
        process.waitForFinished(10'000);
        return {-1, QStringLiteral("did not end: ") + QString::fromLocal8Bit(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// What xdotool printed; nothing when it failed.
std::optional<QString> Xdotool(const QStringList &arguments, const QString &display)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(Tool("xdotool"), arguments);
    if (!tool.waitForFinished(30'000)) {
        tool.kill();
        tool.waitForFinished();
        ADD_FAILURE() << "xdotool " << arguments.join(u' ').toStdString() << " does not end";
        return std::nullopt;
    }
    if (tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// A registry hive's keys and values, without the blank lines its writer lays them out with.
QByteArray HiveValues(const QByteArray &text)
{
    QByteArrayList lines = text.split('\n');
    lines.removeAll(QByteArray());
    return lines.join('\n');
}

// Every file and folder below root with the bytes of each file (the values of each registry
// hive): what a run left behind.
QMap<QString, QByteArray> Contents(const QString &root)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray bytes = it.fileInfo().isDir()            ? QByteArray("<folder>")
                           : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                            : QByteArray("<unreadable>");
        if (path.endsWith(QStringLiteral(".ini")))
            bytes = HiveValues(bytes);
        contents.insert(QDir(root).relativeFilePath(path), bytes);
    }
    return contents;
}

std::string Differences(const QMap<QString, QByteArray> &before,
                        const QMap<QString, QByteArray> &after)
{
    std::string text;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            text += "  new: " + it.key().toStdString() + '\n';
        else if (before.value(it.key()) != it.value())
            text += "  changed: " + it.key().toStdString() + "\nwas:\n" +
                    before.value(it.key()).toStdString() + "\nis:\n" + it.value().toStdString() +
                    '\n';
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            text += "  gone: " + it.key().toStdString() + '\n';
    return text;
}

// What a run left behind less the programs' own data folder: the setup program's trace of its
// install order and the console's list of stations are theirs, not the install's.
QMap<QString, QByteArray> WithoutProgramData(QMap<QString, QByteArray> contents)
{
    const QString data = QStringLiteral("home/.local/share/nodewarden");
    contents.removeIf([&data](const auto &entry) {
        return entry.key() == data || entry.key().startsWith(data + u'/');
    });
    return contents;
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// A copy of a built program without its debug information (a debug build's are huge).
bool CopyStripped(const QString &from, const QString &to)
{
    if (!QDir().mkpath(QFileInfo(to).path()))
        return false;
    const TRun run = RunProgram(Tool("objcopy"), {QStringLiteral("--strip-debug"), from, to},
                                QProcessEnvironment::systemEnvironment());
    return run.Code == 0 && QFileInfo(to).isExecutable();
}

// An X server of the test's own, on the first free display. It does not reset when its last
// client leaves: a program started while it resets could not connect.
class TDisplay
{
public:
    TDisplay()
    {
        FServer.start(Tool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                     QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                     QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QElapsedTimer waited;
        waited.start();
        while (!FServer.canReadLine() && waited.elapsed() < Patience &&
               FServer.state() != QProcess::NotRunning)
            FServer.waitForReadyRead(100);
        if (FServer.canReadLine())
            Name = u':' + QString::fromLatin1(FServer.readLine()).trimmed();
    }
    ~TDisplay()
    {
        FServer.terminate();
        if (!FServer.waitForFinished(10'000)) {
            FServer.kill();
            FServer.waitForFinished();
        }
    }
    TDisplay(const TDisplay &) = delete;
    TDisplay &operator=(const TDisplay &) = delete;

    QString Name;

private:
    QProcess FServer;
};

// The distribution, made once for the suite, and the computer it installs on: the scratch
// root holds the program files, the home (menu entries), the configuration (registry hives)
// and the temporary folder of every run.
struct TDistribution
{
    QTemporaryDir Temp;
    QTemporaryDir ShortTemp{QStringLiteral("/tmp/nwpd-XXXXXX")};
    QString Build, Dist, Root, Home, Config, Opt, Tmp, Lab, Runtime;
    std::string Error;
    // What each installed file holds, in English.
    struct TExpected
    {
        QString Destination;
        QByteArray Bytes;
    };
    std::vector<TExpected> Expected;
    std::unique_ptr<TDisplay> Display;

    TDistribution()
    {
        if (Tool("Xvfb").isEmpty() || Tool("xdotool").isEmpty()) {
            Error = "Xvfb and xdotool are needed (scripts/bootstrap installs them)";
            return;
        }
        // An archive keeps 100 characters of each source path: the stand-in build tree lies
        // in a short folder of its own, as a build folder would.
        Build = ShortTemp.filePath(QStringLiteral("build"));
        Dist = Temp.filePath(QStringLiteral("dist"));
        Root = ShortTemp.filePath(QStringLiteral("root"));
        Runtime = Temp.filePath(QStringLiteral("runtime"));
        Home = Root + QStringLiteral("/home");
        Config = Root + QStringLiteral("/config");
        Opt = Root + QStringLiteral("/opt");
        Tmp = Root + QStringLiteral("/tmp");
        Lab = Temp.filePath(QStringLiteral("lab"));
        if (!MakeBuildTree() || !Make())
            return;
        Display = std::make_unique<TDisplay>();
        if (Display->Name.isEmpty())
            Error = "the X server did not start";
    }

    bool Fail(const std::string &why)
    {
        Error = why;
        return false;
    }

    // A stand-in for each file the script installs; the real programs where they run.
    bool MakeBuildTree()
    {
        TProductScript script(TProductSources{Build});
        script.MainInstall->SetDestDirType(nullptr);
        script.MainInstall->SetDestDir(Opt + ProductFolder);
        for (const QString &file : script.MainInstall->PresetupFiles()) {
            const bool made = QFileInfo(file).fileName() == u"libnwcalls.so"
                                  ? CopyStripped(QStringLiteral(NW_CLIENT_LIBRARY), file)
                                  : Write(file, "text of " + QFileInfo(file).fileName().toUtf8());
            if (!made)
                return Fail("cannot make " + file.toStdString());
        }
        for (TCustomInstallFile *file : InstallFiles()) {
            const QString source = static_cast<TInstallFile *>(file)->SourcePath();
            bool made = true;
            if (file == script.ifUninstallEXE)
                made = CopyStripped(QStringLiteral(NW_UNINSTALL), source);
            else if (file == script.Kord)
                made = CopyStripped(QStringLiteral(NW_KORD), source);
            else if (!QFile::exists(source))
                made = Write(source, "stand-in for " + file->FileName.toUtf8() + '\n');
            if (!made)
                return Fail("cannot make " + source.toStdString());
            // English: neither language's own files.
            if (file->Container() != script.DE_ResourcesGroup &&
                file->Container() != script.PL_ResourcesGroup)
                Expected.push_back({file->DestinationPath(), Read(source)});
        }
        if (!CopyStripped(QStringLiteral(NW_INSTALL),
                          Build + QStringLiteral("/setup/product/install")) ||
            !CopyStripped(QStringLiteral(NW_SETUP_LOADER),
                          Build + QStringLiteral("/setup/loader/setup_loader")))
            return Fail("cannot copy the setup program");
        // The machine's own values, there before any setup runs: the program-files folder in
        // the scratch root (whoever runs the test), the common-files folder and the user's
        // shell folders that the first run of a setup program would otherwise write, the key of
        // the uninstall records, and a home with its data and configuration folders.
        const QStringList names{QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"),
                                QStringLiteral("XDG_CONFIG_HOME"),
                                QStringLiteral("NODEWARDEN_CONFIG")};
        const QProcessEnvironment scratch = Environment();
        QList<QByteArray> previous;
        for (const QString &name : names) {
            previous << qgetenv(name.toLatin1().constData());
            qputenv(name.toLatin1().constData(), scratch.value(name).toLocal8Bit());
        }
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < names.size(); ++i)
                qputenv(names.at(i).toLatin1().constData(), previous.at(i));
        });
        const QString commonFiles = XdgShellFolders(::geteuid() == 0).CommonFiles;
        if (!Write(Config + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"),
                   "; HKEY_LOCAL_MACHINE\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
                   "\"ProgramFilesDir\"=\"" +
                       Opt.toUtf8() + "\"\n\"CommonFilesDir\"=\"" + commonFiles.toUtf8() +
                       "\"\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\n\n") ||
            !QDir().mkpath(Opt) || !QDir().mkpath(Home + QStringLiteral("/.local/share")) ||
            !QDir().mkpath(Home + QStringLiteral("/.config")) || !QDir().mkpath(Tmp) ||
            !QDir().mkpath(Runtime) ||
            !QFile::setPermissions(Runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner) ||
            !SeedShellFolders(::geteuid() == 0))
            return Fail("cannot make the scratch root");
        return true;
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NW_BUILD"), Build);
        env.insert(QStringLiteral("NW_NO_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("NW_BUILD_DIR"), Build);
        env.insert(QStringLiteral("HOME"), Home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("NODEWARDEN_CONFIG"), Config);
        env.insert(QStringLiteral("NODEWARDEN_LAB"), Lab);
        env.insert(QStringLiteral("TMPDIR"), Tmp);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Each page the wizard shows is logged, so a run that stalls says where.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("setup.wizard.debug=true"));
        env.remove(QStringLiteral("NODEWARDEN_PROGRAM_DIR"));
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        if (Display) {
            env.insert(QStringLiteral("DISPLAY"), Display->Name);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // The X keyboard library hands strndup names that are not terminated within the
            // length; the strict check of string arguments reports that as an overflow inside
            // the library.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS"))
                           .remove(QStringLiteral(":strict_string_checks=1")));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        return env;
    }

    bool Make()
    {
        // The build machine is not the one the suite installs on: a registry of its own.
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("NODEWARDEN_CONFIG"),
                   Temp.filePath(QStringLiteral("build-config")));
        const TRun made =
            RunProgram(QStringLiteral(NW_SOURCE_ROOT "/scripts/make-distribution"), {Dist}, env);
        if (made.Code != 0)
            return Fail("make-distribution: " + made.Output.toStdString());
        for (const char *name : {"setup.exe", "setup.1", "files.1"})
            if (QFileInfo(Dist + u'/' + QLatin1String(name)).size() <= 0)
                return Fail(std::string("make-distribution made no ") + name);
        return true;
    }
};

TDistribution &Distribution()
{
    static TDistribution distribution;
    return distribution;
}

// The setup program started from the self-extracting file, on the test's display.
class TSetupRun
{
public:
    explicit TSetupRun(const TDistribution &distribution) : FDisplay(distribution.Display->Name)
    {
        const QProcessEnvironment env = distribution.Environment();
        FSetup.setProcessEnvironment(env);
        FSetup.setProcessChannelMode(QProcess::MergedChannels);
        // The loader hands its process over to the setup program.
        FSetup.start(distribution.Dist + QStringLiteral("/setup.exe"), {});
        EXPECT_TRUE(FSetup.waitForStarted()) << FSetup.errorString().toStdString();
    }
    ~TSetupRun()
    {
        if (FSetup.state() != QProcess::NotRunning) {
            FSetup.kill();
            FSetup.waitForFinished();
        }
    }
    TSetupRun(const TSetupRun &) = delete;
    TSetupRun &operator=(const TSetupRun &) = delete;

    QString Output()
    {
        FOutput += QString::fromLocal8Bit(FSetup.readAll());
        return FOutput;
    }

    // The window on view whose name is title; 0 when none comes while the program runs.
    quint32 WaitForWindow(const QString &title)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < Patience && FSetup.state() == QProcess::Running) {
            const QStringList windows =
                Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(FSetup.processId()),
                         QStringLiteral("--name"), QStringLiteral(".*")},
                        FDisplay)
                    .value_or(QString())
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString &window : windows)
                if (Xdotool({QStringLiteral("getwindowname"), window}, FDisplay) == title)
                    return window.toUInt();
            FSetup.waitForFinished(100);
        }
        QStringList seen;
        for (const QString &window : Xdotool({QStringLiteral("search"), QStringLiteral("--pid"),
                                              QString::number(FSetup.processId()),
                                              QStringLiteral("--name"), QStringLiteral(".*")},
                                             FDisplay)
                                         .value_or(QString())
                                         .split(u'\n', Qt::SkipEmptyParts))
            seen << window + u' ' +
                        Xdotool({QStringLiteral("getwindowname"), window}, FDisplay)
                            .value_or(QStringLiteral("?"));
        ADD_FAILURE() << "no window \"" << title.toStdString()
                      << "\" of the setup program (its windows: " << seen.join(u", ").toStdString()
                      << "): " << Output().toStdString();
        return 0;
    }

    // Presses key in window until the page titled title has gone. A key that came before the
    // page could take it is lost, as for a user, and pressed again; but only after long enough
    // that a program slow to answer (a loaded machine) has taken the first: a key pressed twice
    // would pass over the next page.
    void Leave(quint32 window, const QString &title, const QString &key)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < Patience && FSetup.state() == QProcess::Running &&
               Xdotool({QStringLiteral("getwindowname"), QString::number(window)}, FDisplay) ==
                   title) {
            Xdotool(
                {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)},
                FDisplay);
            EXPECT_TRUE(Xdotool({QStringLiteral("key"), key}, FDisplay)) << key.toStdString();
            QElapsedTimer pressed;
            pressed.start();
            while (pressed.elapsed() < 30'000 && FSetup.state() == QProcess::Running &&
                   Xdotool({QStringLiteral("getwindowname"), QString::number(window)}, FDisplay) ==
                       title)
                FSetup.waitForFinished(100);
        }
    }

    // A picture of the window into NW_SETUP_PICTURES, when that names a folder (for a person
    // to look at; ImageMagick's import takes it), named with the scale the test runs at
    // (QT_SCALE_FACTOR, which the setup program inherits).
    void Picture(quint32 window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("NW_SETUP_PICTURES");
        if (folder.isEmpty() || Tool("import").isEmpty())
            return;
        QThread::msleep(300); // the page's paint, for the picture only
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        RunProgram(Tool("import"),
                   {QStringLiteral("-window"), QString::number(window),
                    QDir(folder).filePath(name + u'-' + Scale + QStringLiteral(".png"))},
                   env);
    }

    // The program's exit code once it ends; -1 when it does not end or crashes.
    int Finish()
    {
        const bool ended = FSetup.waitForFinished(Patience);
        EXPECT_TRUE(ended) << "the setup program still runs: " << Output().toStdString();
        if (!ended || FSetup.exitStatus() != QProcess::NormalExit)
            return -1;
        return FSetup.exitCode();
    }

private:
    const QString Scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    QString FDisplay;
    QProcess FSetup;
    QString FOutput;
};

// The pages of the wizard before the install, in the order Enter goes through them.
const QStringList WizardPages{
    QStringLiteral("Select a language"),           QStringLiteral("Welcome"),
    QStringLiteral("Software license agreement"),  QStringLiteral("Readme information"),
    QStringLiteral("Choose Destination Location"), QStringLiteral("Select folder in start menu")};

class ProductDistribution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TDistribution &distribution = Distribution();
        ASSERT_TRUE(distribution.Error.empty()) << distribution.Error;
    }
};

// Escape on a page of the wizard ends the setup before anything is installed: no file, no menu
// entry, no registry value, not even the setup program's own temporary folder stays.
TEST_F(ProductDistribution, CancelOnEachPageLeavesNothingBehind)
{
    const TDistribution &distribution = Distribution();
    for (qsizetype cancelAt = 0; cancelAt < WizardPages.size(); ++cancelAt) {
        SCOPED_TRACE(WizardPages.at(cancelAt).toStdString());
        const QMap<QString, QByteArray> before = Contents(distribution.Root);
        {
            TSetupRun setup(distribution);
            for (qsizetype page = 0; page <= cancelAt; ++page) {
                const quint32 window = setup.WaitForWindow(WizardPages.at(page));
                ASSERT_NE(window, 0u);
                setup.Leave(window, WizardPages.at(page),
                            page == cancelAt ? QStringLiteral("Escape") : QStringLiteral("Return"));
            }
            // The closing page says the setup is incomplete; Finish ends it.
            const QString incomplete = QStringLiteral("Setup incomplete");
            const quint32 window = setup.WaitForWindow(incomplete);
            ASSERT_NE(window, 0u);
            setup.Leave(window, incomplete, QStringLiteral("Return"));
            EXPECT_NE(setup.Finish(), 0) << "a cancelled setup is no success\n"
                                         << setup.Output().toStdString();
        }
        const QMap<QString, QByteArray> after = Contents(distribution.Root);
        EXPECT_EQ(after, before) << Differences(before, after);
    }
}

// Enter through every page installs the suite; the installed kord starts on a fresh lab and
// ends; the uninstall program, started as its menu entry starts it, removes all of it.
TEST_F(ProductDistribution, EnterThroughThePagesInstallsAndTheUninstallerRemovesIt)
{
    const TDistribution &distribution = Distribution();
    const QMap<QString, QByteArray> before = WithoutProgramData(Contents(distribution.Root));
    {
        TSetupRun setup(distribution);
        for (const QString &title : WizardPages) {
            const quint32 window = setup.WaitForWindow(title);
            ASSERT_NE(window, 0u);
            setup.Picture(window, QStringLiteral("iw1-") + title.toLower().replace(u' ', u'-'));
            setup.Leave(window, title, QStringLiteral("Return"));
        }
        const quint32 done = setup.WaitForWindow(QStringLiteral("Setup complete"));
        ASSERT_NE(done, 0u);
        setup.Picture(done, QStringLiteral("iw1-complete"));
        setup.Leave(done, QStringLiteral("Setup complete"), QStringLiteral("Return"));
        ASSERT_EQ(setup.Finish(), 0) << setup.Output().toStdString();
    }
    const QString opt = distribution.Opt;
    for (const TDistribution::TExpected &file : distribution.Expected)
        EXPECT_EQ(Read(file.Destination), file.Bytes) << file.Destination.toStdString();
    EXPECT_FALSE(QFile::exists(opt + ProductFolder + QStringLiteral("/LIESMICH.txt")));
    EXPECT_FALSE(QFile::exists(opt + ProductFolder + QStringLiteral("/CZYTAJTO.txt")));
    EXPECT_EQ(QDir(distribution.Tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    const QString menu =
        distribution.Home + QStringLiteral("/.local/share/applications") + MenuFolder;
    QStringList entries = QDir(menu).entryList(QDir::Files);
    entries.sort();
    EXPECT_EQ(
        entries,
        (QStringList{QStringLiteral("Help.desktop"), QStringLiteral("Orvek Nodewarden.desktop"),
                     QStringLiteral("PELTO32.desktop"), QStringLiteral("Readme.desktop"),
                     QStringLiteral("Uninstall.desktop")}));
    EXPECT_TRUE(
        Read(menu + QStringLiteral("/Readme.desktop"))
            .contains(QByteArray("Exec=xdg-open " + opt.toUtf8() + "/nodewarden/README.txt\n")));
    const QByteArray machine =
        Read(distribution.Config + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"));
    for (const TToolRegistration &tool : ToolRegistrations()) {
        EXPECT_TRUE(machine.contains(QByteArray(
            "[SOFTWARE\\Orvek\\Nodewarden\\Tools\\" + tool.Name.toUtf8() + "]\n\"Descr\"=\"" +
            tool.Caption.toUtf8() + "\"\n\"Key\"=\"" + tool.ClassId.toUtf8() + "\"\n\"Path\"=\"" +
            opt.toUtf8() + "/nodewarden/tools\"\n")))
            << machine.toStdString();
    }
    const QMap<QString, QByteArray> installed = WithoutProgramData(Contents(distribution.Root));

    // The installed console on a lab of its own that does not exist yet: it comes up with the
    // lab's first server and ends cleanly when told to (SIGTERM). The tips of the day are off in
    // its settings.
    {
        QTemporaryDir kordConfig;
        ASSERT_TRUE(kordConfig.isValid());
        const QByteArray previous = qgetenv("NODEWARDEN_CONFIG");
        qputenv("NODEWARDEN_CONFIG", kordConfig.path().toLocal8Bit());
        console::TOptions options = console::TOptions::Load();
        options.ShowTips = false;
        EXPECT_TRUE(options.Save());
        qputenv("NODEWARDEN_CONFIG", previous);

        QProcessEnvironment env = distribution.Environment();
        env.insert(QStringLiteral("NODEWARDEN_CONFIG"), kordConfig.path());
        QProcess kord;
        kord.setProcessEnvironment(env);
        kord.setProcessChannelMode(QProcess::MergedChannels);
        kord.start(opt + ProductFolder + QStringLiteral("/kord"), {});
        ASSERT_TRUE(kord.waitForStarted()) << kord.errorString().toStdString();
        std::optional<QString> window;
        QElapsedTimer waited;
        waited.start();
        while (!window && waited.elapsed() < Patience && kord.state() == QProcess::Running) {
            window = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(kord.processId()),
                              QStringLiteral("--name"), QStringLiteral("^Orvek Nodewarden - FS1$")},
                             distribution.Display->Name);
            kord.waitForFinished(200);
        }
        ASSERT_TRUE(window) << "kord showed no main window: " << kord.readAll().toStdString();
        const QString id = window->section(u'\n', -1);
        // A picture for a person to look at, then the end a desktop's log-out gives.
        if (const QString folder = qEnvironmentVariable("NW_SETUP_PICTURES");
            !folder.isEmpty() && !Tool("import").isEmpty()) {
            QProcessEnvironment display = QProcessEnvironment::systemEnvironment();
            display.insert(QStringLiteral("DISPLAY"), distribution.Display->Name);
            RunProgram(Tool("import"),
                       {QStringLiteral("-window"), QStringLiteral("root"),
                        QDir(folder).filePath(QStringLiteral("iw1-installed-kord.png"))},
                       display);
        }
        kord.terminate();
        const bool ended = kord.waitForFinished(Patience);
        if (!ended) {
            kord.kill();
            kord.waitForFinished();
        }
        ASSERT_TRUE(ended) << "kord still runs after SIGTERM";
        EXPECT_EQ(kord.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kord.exitCode(), 0) << kord.readAll().toStdString();
    }

    // The uninstall entry's command line, as the menu runs it, answered yes.
    QString exec;
    for (const QByteArray &line : Read(menu + QStringLiteral("/Uninstall.desktop")).split('\n'))
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    const QStringList command = QProcess::splitCommand(exec);
    ASSERT_FALSE(command.isEmpty()) << "no Exec line in the uninstall entry";
    const TRun removed =
        RunProgram(command.first(), command.mid(1), distribution.Environment(), "y\n");
    EXPECT_EQ(removed.Code, 0) << removed.Output.toStdString();
    const QMap<QString, QByteArray> after = WithoutProgramData(Contents(distribution.Root));
    EXPECT_EQ(after, before) << "installed, then:\n"
                             << Differences(installed, after) << "against before:\n"
                             << Differences(before, after);
}

} // namespace
