// The program kord itself, started as a child process on the display, driven through the X
// server's own input (xdotool) as a user's keyboard drives it: it visits its pages and ends by
// every road a user or the system has (File > Exit, Alt+X, the window manager's close that
// Alt+F4 asks for, SIGTERM), each time with exit code 0 and its layout saved, and the next start
// comes up with the layout the last run saved.

#include "console/Options.h"
#include "platform/FormState.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace journeys {
namespace {

// How long kord may take to end once asked, sanitizers and a busy machine included.
constexpr int ExitPatience = 20'000;
// How long a start, or a window's coming and going, may take.
constexpr int Patience = 90'000;

QString Xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// Runs xdotool with Arguments and answers what it printed; nothing when it failed.
std::optional<QString> RunXdotool(const QStringList &Arguments)
{
    QProcess tool;
    tool.start(Xdotool(), Arguments);
    if (!tool.waitForFinished(30'000)) {
        tool.kill();
        tool.waitForFinished();
        ADD_FAILURE() << "xdotool " << Arguments.join(u' ').toStdString() << " does not end";
        return std::nullopt;
    }
    if (tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// A connection of the test's own to the X server kord shows its windows on.
class TXConnection
{
public:
    TXConnection() : FConnection(xcb_connect(nullptr, nullptr)) {}
    ~TXConnection() { xcb_disconnect(FConnection); }
    TXConnection(const TXConnection &) = delete;
    TXConnection &operator=(const TXConnection &) = delete;

    bool Ok() const { return xcb_connection_has_error(FConnection) == 0; }
    xcb_connection_t *operator*() const { return FConnection; }
    xcb_atom_t Atom(const char *Name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, std::uint16_t(std::strlen(Name)), Name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

private:
    xcb_connection_t *FConnection;
};

// Whether Window is a splash screen: the splash carries the program's caption while it stands
// over the main window, and a journey that took it for the main window would act on it.
bool IsSplash(quint32 Window)
{
    const TXConnection c;
    if (!c.Ok())
        return false;
    const xcb_atom_t splash = c.Atom("_NET_WM_WINDOW_TYPE_SPLASH");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        *c, xcb_get_property(*c, 0, Window, c.Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 32),
        nullptr);
    bool found = false;
    if (reply) {
        const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            found = found || types[i] == splash;
        std::free(reply);
    }
    return found;
}

// What the window manager sends when the user closes a window (Alt+F4, the title bar's
// button): the window's own close protocol. Checked, so that the server has handled it before
// this connection goes: sent without waiting and the connection closed at once, the message
// now and then never reached kord.
void SendDeleteWindow(quint32 Window)
{
    const TXConnection c;
    ASSERT_TRUE(c.Ok());
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = Window;
    event.type = c.Atom("WM_PROTOCOLS");
    event.data.data32[0] = c.Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t *error =
        xcb_request_check(*c, xcb_send_event_checked(*c, 0, Window, XCB_EVENT_MASK_NO_EVENT,
                                                     reinterpret_cast<const char *>(&event)));
    EXPECT_EQ(error, nullptr) << "the close to window " << Window << " was refused: error "
                              << (error ? int(error->error_code) : 0);
    std::free(error);
}

// One run of kord on the test's lab and settings.
class TKordRun
{
public:
    TKordRun(const QString &Lab, const QString &Config, const QString &Data)
    {
        // The program greets a new user with the tips of the day; these runs begin on the
        // bare window, so the option is off in their settings.
        {
            const QByteArray before = qgetenv("NODEWARDEN_CONFIG");
            qputenv("NODEWARDEN_CONFIG", Config.toLocal8Bit());
            console::TOptions options = console::TOptions::Load();
            options.ShowTips = false;
            EXPECT_TRUE(options.Save());
            qputenv("NODEWARDEN_CONFIG", before);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("NODEWARDEN_LAB"), Lab);
        env.insert(QStringLiteral("NODEWARDEN_CONFIG"), Config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), Data);
        // The console says which page it shows once the switch is over, and how its close goes.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("console.main.debug=true;console.program.debug=true"));
        env.remove(QStringLiteral("NODEWARDEN_PROGRAM_DIR"));
        FKord.setProcessEnvironment(env);
        FKord.setProcessChannelMode(QProcess::MergedChannels);
        FKord.start(QStringLiteral(NW_KORD_PROGRAM), {});
        EXPECT_TRUE(FKord.waitForStarted()) << FKord.errorString().toStdString();
    }
    ~TKordRun()
    {
        if (FKord.state() != QProcess::NotRunning) {
            FKord.kill();
            FKord.waitForFinished();
        }
    }
    TKordRun(const TKordRun &) = delete;
    TKordRun &operator=(const TKordRun &) = delete;

    qint64 Pid() const { return FKord.processId(); }
    QString Output()
    {
        FOutput += QString::fromLocal8Bit(FKord.readAll());
        return FOutput;
    }

    // Switches to each page by its Ctrl+digit, each once the one before is on view. A key
    // that came while the window was busy (the splash still up, a page on its way) is lost, as
    // for a user, and pressed again; pressed twice, it changes nothing.
    void VisitPages(quint32 Window, const QList<int> &Pages)
    {
        for (const int page : Pages) {
            const qsizetype seen = Output().size();
            const QString shown = QStringLiteral("page %1 on view").arg(page);
            QElapsedTimer waited;
            waited.start();
            while (!Output().mid(seen).contains(shown) && waited.elapsed() < Patience &&
                   FKord.state() == QProcess::Running) {
                Keys(Window, {QStringLiteral("ctrl+%1").arg(page + 1)});
                QElapsedTimer pressed;
                pressed.start();
                while (!Output().mid(seen).contains(shown) && pressed.elapsed() < 3'000)
                    FKord.waitForReadyRead(100);
            }
            ASSERT_TRUE(Output().mid(seen).contains(shown)) << shown.toStdString();
        }
    }
    // Presses Key until a new window of kord is on view (a key lost while the window was
    // busy is pressed again, as a user does); whether one came.
    bool Open(quint32 Window, const QString &Key)
    {
        const QStringList before = VisibleWindows();
        for (int tries = 0; tries < 20; ++tries) {
            Keys(Window, {Key});
            if (NewWindowBeside(before, 3'000))
                return true;
        }
        return false;
    }

    // The main window, once it is on the screen with its server in the caption; 0 when it
    // does not come.
    quint32 MainWindow() { return WaitForWindow(QStringLiteral("Orvek Nodewarden - FS1")); }
    // A visible window of kord named Name (or ending in it); 0 when none comes.
    quint32 WaitForWindow(const QString &Name, bool Ending = false)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < Patience && FKord.state() == QProcess::Running) {
            // The search also finds a window whose name is on its way to another (the
            // splash's): the name is read again.
            for (const QString &window : VisibleWindows())
                if (const std::optional<QString> name =
                        RunXdotool({QStringLiteral("getwindowname"), window});
                    name && (Ending ? name->endsWith(Name) : *name == Name) &&
                    !IsSplash(window.toUInt()))
                    return window.toUInt();
            FKord.waitForFinished(100);
        }
        ADD_FAILURE() << "no window " << Name.toStdString()
                      << " of kord: " << Output().toStdString();
        return 0;
    }
    // Kord's windows on view.
    QStringList VisibleWindows()
    {
        return RunXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(Pid()),
                           QStringLiteral("--name"), QStringLiteral(".*")})
            .value_or(QString())
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // The names of kord's windows on view, for a journey that failed.
    QString WindowNames()
    {
        QStringList names;
        for (const QString &window : VisibleWindows())
            names << window + QStringLiteral(" ") +
                         RunXdotool({QStringLiteral("getwindowname"), window})
                             .value_or(QStringLiteral("?"))
                             .trimmed();
        return QStringLiteral("windows on view: ") + names.join(QStringLiteral(", "));
    }
    // Waits until a window of kord that is not one of Before is on view (a menu dropped down,
    // a dialog); whether one came.
    bool NewWindowBeside(const QStringList &Before, int Limit = Patience)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < Limit && FKord.state() == QProcess::Running) {
            for (const QString &window : VisibleWindows())
                if (!Before.contains(window))
                    return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Keys to the window, which gets the focus first as a window manager would give it.
    void Keys(quint32 Window, const QStringList &Keys)
    {
        RunXdotool(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(Window)});
        for (const QString &key : Keys)
            EXPECT_TRUE(RunXdotool({QStringLiteral("key"), key})) << key.toStdString();
    }
    QSize Size(quint32 Window)
    {
        const QString text =
            RunXdotool({QStringLiteral("getwindowgeometry"), QString::number(Window)})
                .value_or(QString());
        const QString geometry = text.section(QStringLiteral("Geometry: "), 1).section(u'\n', 0, 0);
        return {geometry.section(u'x', 0, 0).toInt(), geometry.section(u'x', 1, 1).toInt()};
    }
    void Resize(quint32 Window, const QSize &Size)
    {
        RunXdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(Window),
                    QString::number(Size.width()), QString::number(Size.height())});
    }
    void Signal(int Number) { ::kill(pid_t(Pid()), Number); }

    // Whether kord ended within the exit's patience with exit code 0.
    void ExpectCleanEnd(const std::string &Road)
    {
        const bool ended = FKord.waitForFinished(ExitPatience);
        const std::string output = Output().toStdString();
        ASSERT_TRUE(ended) << Road << ": kord still runs after " << ExitPatience << " ms, "
                           << WindowNames().toStdString() << "\n"
                           << output;
        EXPECT_EQ(FKord.exitStatus(), QProcess::NormalExit) << Road << "\n" << output;
        EXPECT_EQ(FKord.exitCode(), 0) << Road << "\n" << output;
    }

private:
    QProcess FKord;
    QString FOutput;
};

class KordExitJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Xdotool().isEmpty())
            FAIL() << "xdotool is not installed (scripts/bootstrap installs it)";
        ASSERT_TRUE(folders.isValid());
    }

    TKordRun *Start()
    {
        run = std::make_unique<TKordRun>(folders.filePath(QStringLiteral("lab")),
                                         folders.filePath(QStringLiteral("config")),
                                         folders.filePath(QStringLiteral("data")));
        return run.get();
    }

    // A value of the main window's saved state, as the last run left it.
    qint32 Saved(const QString &Name)
    {
        const QByteArray before = qgetenv("NODEWARDEN_CONFIG");
        qputenv("NODEWARDEN_CONFIG", folders.filePath(QStringLiteral("config")).toLocal8Bit());
        const qint32 value = platform::FormState(QStringLiteral("Main")).readInteger(Name, -1);
        qputenv("NODEWARDEN_CONFIG", before);
        return value;
    }

    QTemporaryDir folders;
    std::unique_ptr<TKordRun> run;
};

TEST_F(KordExitJourney, EveryRoadOutEndsTheProgramAndTheNextStartHasItsLayout)
{
    // Every page by its key, to the disk manager last; File > Exit.
    TKordRun *kord = Start();
    quint32 window = kord->MainWindow();
    ASSERT_NE(window, 0u);
    kord->Resize(window, {1000, 700});
    ASSERT_NO_FATAL_FAILURE(kord->VisitPages(window, {2, 3, 5, 1, 4}));
    // The menu is up once it is a window of its own; its letter goes to it then.
    ASSERT_TRUE(kord->Open(window, QStringLiteral("alt+f"))) << "the File menu does not drop down";
    EXPECT_TRUE(RunXdotool({QStringLiteral("key"), QStringLiteral("x")}));
    kord->ExpectCleanEnd("File > Exit");
    EXPECT_EQ(Saved(QStringLiteral("Width")), 1000);
    EXPECT_EQ(Saved(QStringLiteral("Height")), 700);
    EXPECT_EQ(Saved(QStringLiteral("ClientPanel.Tag")), 4);

    // The next start has the size the last run kept; with the help window open beside it, Alt+X
    // ends the program.
    kord = Start();
    window = kord->MainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(kord->Size(window), QSize(1000, 700));
    kord->Resize(window, {900, 640});
    ASSERT_NO_FATAL_FAILURE(kord->VisitPages(window, {2}));
    ASSERT_TRUE(kord->Open(window, QStringLiteral("F1"))) << "no help";
    ASSERT_NE(kord->WaitForWindow(QStringLiteral("Help"), true), 0u);
    kord->Keys(window, {QStringLiteral("alt+x")});
    kord->ExpectCleanEnd("Alt+X");
    EXPECT_EQ(Saved(QStringLiteral("Width")), 900);
    EXPECT_EQ(Saved(QStringLiteral("ClientPanel.Tag")), 2);

    // The window manager's close.
    kord = Start();
    window = kord->MainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(kord->Size(window), QSize(900, 640));
    kord->Resize(window, {960, 660});
    ASSERT_NO_FATAL_FAILURE(kord->VisitPages(window, {3}));
    SendDeleteWindow(window);
    kord->ExpectCleanEnd("the window manager's close (Alt+F4)");
    EXPECT_EQ(Saved(QStringLiteral("Width")), 960);

    // SIGTERM, with a menu open over the window (F11's tree menu).
    kord = Start();
    window = kord->MainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(kord->Size(window), QSize(960, 660));
    EXPECT_EQ(Saved(QStringLiteral("ClientPanel.Tag")), 3);
    kord->Resize(window, {1020, 690});
    ASSERT_NO_FATAL_FAILURE(kord->VisitPages(window, {4}));
    ASSERT_TRUE(kord->Open(window, QStringLiteral("F11"))) << "F11 opens nothing";
    kord->Signal(SIGTERM);
    kord->ExpectCleanEnd("SIGTERM");
    EXPECT_EQ(Saved(QStringLiteral("Width")), 1020);
    EXPECT_EQ(Saved(QStringLiteral("ClientPanel.Tag")), 4);
}

} // namespace
} // namespace journeys
