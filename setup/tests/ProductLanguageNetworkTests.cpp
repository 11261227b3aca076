// The suite's distribution as a user meets it on a desktop: the self-extracting file run on the
// display and driven by the X server's keyboard (xdotool), in German (the language page's
// selection moved by the arrow keys, then Enter through every page), and as a network
// distribution made by scripts/make-distribution --web, fetched from a loopback HTTP or FTP
// server after the login window asked for the password. A cut download, a wrong password and a
// file of another size than the list of files gives are each reported, and nothing is
// installed. The setup program tells which page is on view (the "setup.wizard" log), which is
// how the test knows when to press the next key.
#include "setup/Kit.h"
#include "setup/Translator.h"
#include "setup/product/NetworkSettings.h"
#include "setup/product/ProductScript.h"
#include "setup/tests/LoopbackServer.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace setup;
using namespace setup::product;
using ::testing::HasSubstr;
using ::testing::Not;

// How long a program may take to start, to show a window or to end on a machine the other
// suites keep busy: a bound, not a measure.
constexpr int Patience = 120'000;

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

QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

std::optional<QString> RunXdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), arguments);
    if (!tool.waitForFinished(30'000)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    if (tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// One run of the setup program on the display, followed through its log.
class TSetupRun
{
public:
    TSetupRun(const QString &program, QProcessEnvironment env)
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("setup.wizard.debug=true"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(program, {});
        EXPECT_TRUE(FProcess.waitForStarted()) << FProcess.errorString().toStdString();
    }
    ~TSetupRun()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    QString Output()
    {
        FOutput += QString::fromLocal8Bit(FProcess.readAll());
        return FOutput;
    }
    // Waits for the next page on view ("page on view: <title> | <texts>") or box (the program's
    // "install: <text>" before it shows one) after the ones already taken: the page's title
    // and texts, or "Setup" and the box's text; nothing when the program ended or the bound
    // passed.
    std::optional<std::pair<QString, QString>> NextPage()
    {
        static const QRegularExpression line(
            QStringLiteral("(?:page on view: ([^\n|]*) \\| ([^\n]*)|install: ([^\n]*))\n"));
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QRegularExpressionMatch match = line.match(Output(), FTaken);
            if (match.hasMatch()) {
                FTaken = match.capturedEnd();
                if (match.capturedLength(3) > 0)
                    return std::pair{QStringLiteral("Setup"), match.captured(3)};
                return std::pair{match.captured(1), match.captured(2)};
            }
            if (FProcess.state() == QProcess::NotRunning || waited.elapsed() > Patience)
                return std::nullopt;
            FProcess.waitForReadyRead(100);
        }
    }
    // The visible window named name; 0 when none comes.
    quint32 Window(const QString &name)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < Patience && FProcess.state() == QProcess::Running) {
            const QStringList windows =
                RunXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral(".*")})
                    .value_or(QString())
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString &window : windows)
                if (RunXdotool({QStringLiteral("getwindowname"), window}) == name)
                    return window.toUInt();
            FProcess.waitForFinished(100);
        }
        ADD_FAILURE() << "no window " << name.toStdString() << ": " << Output().toStdString();
        return 0;
    }
    // Keys (xdotool's names) or text typed into the window named name, which gets the focus
    // first as a window manager would give it.
    void Keys(const QString &name, const QStringList &keys, const QString &typed = {})
    {
        const quint32 window = Window(name);
        ASSERT_NE(window, 0u);
        RunXdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        RunXdotool(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
        if (!typed.isEmpty()) {
            EXPECT_TRUE(RunXdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed}));
        }
        for (const QString &key : keys)
            EXPECT_TRUE(RunXdotool({QStringLiteral("key"), key})) << key.toStdString();
    }
    // A picture of the window named name, as the screen shows it, into the tests' pictures.
    void Shot(const QString &name, const QString &file)
    {
        const quint32 window = Window(name);
        const QString folder =
            qEnvironmentVariableIsSet("NW_TEST_OUTPUT")
                ? qEnvironmentVariable("NW_TEST_OUTPUT")
                : QDir::temp().filePath(QStringLiteral("nodewarden-test-output"));
        const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
        if (window == 0 || import.isEmpty() || !QDir().mkpath(folder))
            return;
        // The page is drawn after its title is set: a moment for the drawing, as the picture is
        // for looking at only.
        QThread::msleep(500);
        QProcess shot;
        shot.start(import, {QStringLiteral("-window"), QString::number(window),
                            QDir(folder).filePath(file + QStringLiteral(".png"))});
        EXPECT_TRUE(shot.waitForFinished(30'000));
    }
    // The exit code once the program ended; -1 when it did not within the bound.
    int Finish()
    {
        if (FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(Patience))
            return -1;
        Output();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }

private:
    QProcess FProcess;
    QString FOutput;
    qsizetype FTaken = 0;
};

struct TRun
{
    int Code = -1;
    QString Output;
};

TRun RunProgram(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300'000)) {
        process.kill();
        process.waitForFinished(10'000);
        return {-1, QStringLiteral("did not end: ") + QString::fromLocal8Bit(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// A build tree of stand-ins for the product's files (the setup program, its loader, the
// uninstaller and the client library are the real ones), a home and program-files folder of
// the test's own, and the distributions made from them.
class ProductLanguageNetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        ASSERT_TRUE(FShort.isValid());
        Build = FShort.filePath(QStringLiteral("build"));
        Home = FTemp.filePath(QStringLiteral("home"));
        Config = FTemp.filePath(QStringLiteral("config"));
        Opt = FTemp.filePath(QStringLiteral("opt"));
        {
            TProductScript script(TProductSources{Build, {}});
            script.MainInstall->SetDestDirType(nullptr);
            script.MainInstall->SetDestDir(Opt + ProductFolder);
            for (const QString &file : script.MainInstall->PresetupFiles()) {
                const bool library = file.endsWith(QStringLiteral(".so"));
                ASSERT_TRUE(library
                                ? QDir().mkpath(QFileInfo(file).path()) &&
                                      QFile::copy(QStringLiteral(NW_CLIENT_LIBRARY), file)
                                : Write(file, "text of " + QFileInfo(file).fileName().toUtf8()));
            }
            for (TCustomInstallFile *file : InstallFiles()) {
                const QString source = static_cast<TInstallFile *>(file)->SourcePath();
                const bool uninstaller = file == script.ifUninstallEXE;
                ASSERT_TRUE(uninstaller
                                ? QDir().mkpath(QFileInfo(source).path()) &&
                                      QFile::copy(QStringLiteral(NW_UNINSTALL), source)
                                : Write(source, "stand-in for " + file->FileName.toUtf8() + '\n'));
                const bool german = file->Container() == script.DE_ResourcesGroup;
                const bool polish = file->Container() == script.PL_ResourcesGroup;
                if (!polish)
                    Expected.push_back({file->DestinationPath(), Read(source), german});
            }
        }
        ASSERT_TRUE(QDir().mkpath(Build + QStringLiteral("/setup/loader")));
        ASSERT_TRUE(QFile::link(QStringLiteral(NW_INSTALL),
                                Build + QStringLiteral("/setup/product/install")));
        ASSERT_TRUE(QFile::link(QStringLiteral(NW_SETUP_LOADER),
                                Build + QStringLiteral("/setup/loader/setup_loader")));
        Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("NW_BUILD"), Build);
        Env.insert(QStringLiteral("NW_NO_BUILD"), QStringLiteral("1"));
        Env.insert(QStringLiteral("NW_BUILD_DIR"), Build);
        Env.insert(QStringLiteral("HOME"), Home);
        Env.insert(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/.local/share"));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/.config"));
        Env.insert(QStringLiteral("NODEWARDEN_CONFIG"), Config);
        // The user's language is English: the language page starts on its first row.
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            Env.remove(QLatin1String(name));
        Env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        // Program files in the scratch root, whoever runs the test.
        ASSERT_TRUE(Write(Config + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"),
                          "; HKEY_LOCAL_MACHINE\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]"
                          "\n\"ProgramFilesDir\"=\"" +
                              Opt.toUtf8() + "\"\n"));
    }

    // scripts/make-distribution with arguments; whether it succeeded.
    bool MakeDistribution(const QStringList &arguments)
    {
        const TRun made = RunProgram(QStringLiteral(NW_SOURCE_ROOT "/scripts/make-distribution"),
                                     arguments, WithPlatform(QStringLiteral("offscreen")));
        EXPECT_EQ(made.Code, 0) << made.Output.toStdString();
        return made.Code == 0;
    }
    QProcessEnvironment WithPlatform(const QString &platform) const
    {
        QProcessEnvironment env = Env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        return env;
    }
    QString Dist(const QString &name) const { return FTemp.filePath(name); }

    // Enter on every page, the titles of the pages in order.
    QStringList EnterThroughPages(TSetupRun &run)
    {
        QStringList titles;
        while (const auto page = run.NextPage()) {
            titles << page->first;
            run.Keys(page->first, {QStringLiteral("Return")});
        }
        return titles;
    }

    struct TExpected
    {
        QString Destination;
        QByteArray Bytes;
        bool German; // the German readme, installed in German only
    };
    std::vector<TExpected> Expected;
    QString Build, Home, Config, Opt;
    QProcessEnvironment Env;

private:
    QTemporaryDir FTemp;
    // An archive keeps 100 characters of each source path: the stand-in build tree lies in a
    // short folder of its own, as a build folder would.
    QTemporaryDir FShort{QStringLiteral("/tmp/nwpl-XXXXXX")};
};

// The addresses make-distribution --web takes, and those it refuses (a password never echoed).
TEST(NetworkSettings, AddressesAndRefusals)
{
    struct Case
    {
        const char *address;
        const char *error; // null: accepted
        TInternetProtocol protocol;
        const char *host, *folder, *user;
    };
    const Case cases[] = {
        {"http://files.example/pub/nw/", nullptr, ipHTTP, "files.example", "pub/nw", ""},
        {"ftp://setup@127.0.0.1:2121/pub", nullptr, ipFTP, "127.0.0.1:2121", "pub", "setup"},
        {" HTTP://files.example ", nullptr, ipHTTP, "files.example", "", ""},
        {"ftp://setup:Sesame-42@files.example/pub", "must not hold a password", ipHTTP, "", "", ""},
        {"https://files.example/pub", "is not a network address", ipHTTP, "", "", ""},
        {"http:///pub", "is not a network address", ipHTTP, "", "", ""},
        {"files.example/pub", "is not a network address", ipHTTP, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        try {
            const TLoginInformation login = ParseNetworkAddress(QString::fromLatin1(c.address));
            ASSERT_EQ(c.error, nullptr);
            EXPECT_EQ(login.Protocol, c.protocol);
            EXPECT_EQ(login.Hostname, QLatin1String(c.host));
            EXPECT_EQ(login.Directory, QLatin1String(c.folder));
            EXPECT_EQ(login.Username, QLatin1String(c.user));
            EXPECT_EQ(login.Anonymous, login.Username.isEmpty());
        } catch (const std::exception &e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_THAT(e.what(), HasSubstr(c.error));
            EXPECT_THAT(e.what(), Not(HasSubstr("Sesame")));
        }
    }
}

// The text of glid in language.
QString TextIn(TTrvlLanguage language, int glid)
{
    TTranslator translator;
    translator.LoadCompiledTables();
    translator.SetTranslateInto(language);
    return translator.TranslateGLID(glid, {});
}

TEST_F(ProductLanguageNetwork, InstallsInTheChosenLanguageByKeyboard)
{
    struct Case
    {
        const char *name;
        TTrvlLanguage language;
        int downs; // rows below English on the language page
        const char *choice, *readme, *uninstallLink;
        const char *scale;
    };
    const Case cases[] = {
        {"de", tlGerman, 1, "DE", "LIESMICH.txt", "Uninstall.desktop", "1"},
        {"pl", tlPolish, 2, "PL", "CZYTAJTO.txt", "Usuń.desktop", "1"},
        {"pl@200", tlPolish, 2, "PL", "CZYTAJTO.txt", "Usuń.desktop", "2"},
    };
    ASSERT_TRUE(MakeDistribution({Dist(QStringLiteral("dist"))}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Opt).removeRecursively();
        QDir(Home).removeRecursively();
        QProcessEnvironment env = Env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(c.scale));
        TSetupRun run(Dist(QStringLiteral("dist/setup.exe")), env);
        // The language page, in the user's language, with Next focused: Shift+Tab goes back to
        // the list of languages, Down moves the selection, and the page takes each language at
        // once (its caption changes).
        const auto first = run.NextPage();
        ASSERT_TRUE(first) << run.Output().toStdString();
        EXPECT_EQ(first->first, QStringLiteral("Select a language"));
        QStringList keys{QStringLiteral("shift+Tab")};
        for (int i = 0; i < c.downs; ++i)
            keys << QStringLiteral("Down");
        run.Keys(first->first, keys);
        const QString shots = QStringLiteral("setup-%1-").arg(QLatin1String(c.name));
        run.Shot(TextIn(c.language, 62), shots + QStringLiteral("0"));
        run.Keys(TextIn(c.language, 62), {QStringLiteral("Return")});
        QStringList titles;
        while (const auto page = run.NextPage()) {
            titles << page->first;
            run.Shot(page->first, shots + QString::number(titles.size()));
            run.Keys(page->first, {QStringLiteral("Return")});
        }
        ASSERT_EQ(run.Finish(), 0) << run.Output().toStdString();
        QStringList expected;
        for (const int glid : {9, 1, 7, 88, 40, 37})
            expected << TextIn(c.language, glid);
        EXPECT_EQ(titles, expected) << run.Output().toStdString();
        // The pages' texts and buttons are the language's.
        const QString output = run.Output();
        for (const int glid : {10, 12, 2, 8, 85, 41, 5, 72}) {
            EXPECT_TRUE(output.contains(TextIn(c.language, glid)))
                << glid << ' ' << TextIn(c.language, glid).toStdString();
        }

        for (const TExpected &file : Expected) {
            if (!file.German) {
                EXPECT_EQ(Read(file.Destination), file.Bytes) << file.Destination.toStdString();
            }
        }
        const QString product = Opt + ProductFolder;
        EXPECT_EQ(QFile::exists(product + QStringLiteral("/LIESMICH.txt")), c.language == tlGerman);
        EXPECT_EQ(QFile::exists(product + QStringLiteral("/CZYTAJTO.txt")), c.language == tlPolish);
        // Each program finds the language chosen.
        const QByteArray user = Read(Config + QStringLiteral("/HKEY_CURRENT_USER.ini"));
        for (const char *program : {"kord", "kordtask", "pelto"})
            EXPECT_TRUE(user.contains(
                QByteArray("\"" + product.toUtf8() + '/' + program + "\"=\"" + c.choice + "\"")))
                << program << '\n'
                << user.toStdString();
        const QString menu = Home + QStringLiteral("/.local/share/applications") + MenuFolder;
        EXPECT_TRUE(Read(menu + QStringLiteral("/Readme.desktop"))
                        .contains(QByteArray(QByteArray("/nodewarden/") + c.readme + '\n')));
        EXPECT_TRUE(QFile::exists(menu + u'/' + QString::fromUtf8(c.uninstallLink)));
    }
}

TEST_F(ProductLanguageNetwork, InstallsFromTheNetworkOrReportsAndInstallsNothing)
{
    enum TFault { fNone, fCut, fWrongPassword, fWrongSize };
    struct Case
    {
        const char *name;
        bool ftp;
        TFault fault;
        const char *report; // null: installed
    };
    const Case cases[] = {
        {"http", false, fNone, nullptr},
        {"ftp", true, fNone, nullptr},
        {"cut", false, fCut, "Could not read from file FileGroup.1 on the server"},
        {"wrong password", true, fWrongPassword, "refused the login"},
        {"wrong size", false, fWrongSize, "do not belong together"},
    };
    const QString password = QStringLiteral("Sesame-42");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Opt).removeRecursively();
        QDir(Home).removeRecursively();
        const QString served = Dist(QStringLiteral("served-%1").arg(int(&c - cases)));
        ASSERT_TRUE(QDir().mkpath(served));
        QStringList options{QStringLiteral("--user"), QStringLiteral("setup"),
                            QStringLiteral("--password"), password};
        if (c.ftp)
            options << QStringLiteral("--ftp");
        // The archive of the program files cut half-way every time it is sent.
        if (c.fault == fCut)
            options << QStringLiteral("--cut") << QStringLiteral("pub/FileGroup.1:9");
        LoopbackServer server(served, options);
        ASSERT_NE(server.Port(), 0);
        const QString address =
            QStringLiteral("%1://setup@%2/pub")
                .arg(c.ftp ? QStringLiteral("ftp") : QStringLiteral("http"), server.Host());
        const QString dist = Dist(QStringLiteral("web-%1").arg(int(&c - cases)));
        ASSERT_TRUE(MakeDistribution({QStringLiteral("--web"), address, dist}));
        EXPECT_FALSE(QFile::exists(dist + QStringLiteral("/files.1")));
        const QString remote = dist + u'/' + CleanName(server.Host()) + QStringLiteral("/pub");
        ASSERT_TRUE(QFile::exists(remote + QStringLiteral("/filelist.lst")))
            << FilesBelow(dist).join(u' ').toStdString();
        if (c.fault == fWrongSize) {
            // The program files' archive of a build whose readme is longer than the list says.
            const QString other = Dist(QStringLiteral("web-other"));
            const QString readme = Build + QStringLiteral("/setup/product/README.ENG");
            const QByteArray before = Read(readme);
            ASSERT_TRUE(Write(readme, before + "and more"));
            ASSERT_TRUE(MakeDistribution({QStringLiteral("--web"), address, other}));
            ASSERT_TRUE(Write(readme, before));
            const QString group = remote + QStringLiteral("/FileGroup.1");
            ASSERT_TRUE(QFile::remove(group));
            ASSERT_TRUE(QFile::copy(other + u'/' + CleanName(server.Host()) +
                                        QStringLiteral("/pub/FileGroup.1"),
                                    group));
        }
        ASSERT_TRUE(QDir().rename(remote, served + QStringLiteral("/pub")));

        TSetupRun run(dist + QStringLiteral("/setup.exe"), Env);
        // The login window comes first, the password field focused.
        if (&c == cases)
            run.Shot(QStringLiteral("Network login"), QStringLiteral("setup-net-login"));
        run.Keys(QStringLiteral("Network login"), {QStringLiteral("Return")},
                 c.fault == fWrongPassword ? QStringLiteral("wrong-pass") : password);
        const QStringList titles = EnterThroughPages(run);
        const int code = run.Finish();
        const QString output = run.Output();
        EXPECT_THAT(output.toStdString(), Not(HasSubstr(password.toStdString())));
        if (!c.report) {
            EXPECT_EQ(code, 0) << output.toStdString();
            EXPECT_EQ(titles.value(0), QStringLiteral("Select a language"));
            EXPECT_EQ(titles.value(titles.size() - 1), QStringLiteral("Setup complete"))
                << titles.join(u',').toStdString();
            for (const TExpected &file : Expected) {
                if (!file.German) {
                    EXPECT_EQ(Read(file.Destination), file.Bytes) << file.Destination.toStdString();
                }
            }
        } else {
            EXPECT_EQ(code, 1) << output.toStdString();
            EXPECT_THAT(output.toStdString(), HasSubstr(c.report));
            EXPECT_EQ(FilesBelow(Opt).join(u' ').toStdString(), "");
            EXPECT_EQ(FilesBelow(Home + QStringLiteral("/.local/share/applications"))
                          .join(u' ')
                          .toStdString(),
                      "");
        }
    }
}

} // namespace
