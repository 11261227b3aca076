// The main window's commands on the server's own state and on the workstation, on the default
// lab network: each command of the menus enabled where it can run (and saying why where it
// cannot), and doing what it says; the refusals a user without console rights meets; the texts
// and choices the commands decide without a window.

#include "console/FToolsForm.h"
#include "console/MainFormServerRules.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uDateTimeDlg.h"
#include "console/uSendMsgBox.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/Execfile.h"
#include "nw/ncpe.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/ExStatusBar.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWhatsThis>
#include <functional>
#include <map>

namespace {

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;
using console::testing::WhenShown;

// Records the programs the window starts instead of starting them.
class TRecordingLauncher : public nw::TExecLauncher
{
public:
    bool Start(const nw::TExecStart &Start, std::uint32_t &) override
    {
        Starts.push_back(Start);
        return true;
    }
    bool Open(const QString &, const QStringList &, const QString &, std::uint32_t &) override
    {
        return false;
    }
    void WaitForEnd(nw::TWaitStyle) override {}
    std::vector<nw::TExecStart> Starts;
};

// The Qt warnings (QString::arg and the like) given while it lives.
class TWarnings
{
public:
    TWarnings() { Previous = qInstallMessageHandler(&TWarnings::Handle); }
    ~TWarnings() { qInstallMessageHandler(Previous); }
    static QStringList &Given()
    {
        static QStringList given;
        return given;
    }

private:
    static void Handle(QtMsgType Type, const QMessageLogContext &, const QString &Text)
    {
        if (Type == QtWarningMsg)
            Given().append(Text);
    }
    QtMessageHandler Previous = nullptr;
};

class MainFormServerCommands : public MainWorldTest
{
protected:
    QAction *Action(const char *Name)
    {
        QAction *action = form->findChild<QAction *>(QString::fromLatin1(Name));
        EXPECT_TRUE(action) << Name;
        return action;
    }

    lab::server::ServerInfo Info(const char *Server)
    {
        for (const lab::server::ServerInfo &s : world.lab().servers())
            if (s.name == QLatin1String(Server))
                return s;
        ADD_FAILURE() << "no server " << Server;
        return {};
    }

    // The texts of the boxes shown since the last call.
    QStringList Boxes()
    {
        QStringList texts;
        for (const console::testing::TShownBox &box : boxes.values())
            texts.append(box.Text);
        boxes.clear();
        return texts;
    }

    bool Listed(const QString &Server) { return Controls(*form).Connections->HasServer(Server); }
};

// Every command of the window's menus, enabled as the server and the user allow; a command
// that cannot run says why in its tool tip.
TEST_F(MainFormServerCommands, EveryCommandIsEnabledWhereItCanRunAndSaysWhyWhereNot)
{
    Show();
    const struct
    {
        const char *server;
        const char *action;
        bool enabled;
        const char *why; // part of the tool tip of a disabled command
    } cases[] = {
        {"FS1", "mm_Login", true, ""},
        {"FS1", "mm_Authenticate", true, ""},
        {"FS1", "mm_StdNlm", true, ""},
        {"FS1", "mm_CsNlm", true, ""},
        {"FS1", "PageSetup1", true, ""},
        {"FS1", "mm_Exit", true, ""},
        {"FS1", "mm_RemoteConsole", true, ""},
        {"FS1", "mm_LoadNLMorNCF", true, ""},
        {"FS1", "mm_UnloadNLM", true, ""},
        {"FS1", "mm_LoginStatus", true, ""},
        {"FS1", "mnu_TTSStatus", false, "at its console only"},
        {"FS1", "mm_ServerRestart", true, ""},
        {"FS1", "mm_ServerDown", true, ""},
        {"FS1", "mm_Broadcast", true, ""},
        {"FS1", "mm_SendMessageTo", true, ""},
        {"FS1", "mm_ServerDateAndTime", true, ""},
        {"FS1", "mm_SetBinderyContext", true, ""},
        {"FS1", "mm_ServerUtilization", true, ""},
        {"FS1", "mm_UpdateCustom", true, ""},
        {"FS1", "mm_HelpContents", true, ""},
        {"FS1", "mm_Whatthis", true, ""},
        {"FS1", "mm_NovellUpdates", true, ""},
        {"FS1", "mm_MinimumPatches", true, ""},
        {"FS1", "mm_HomePage", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.action);
        Select(QLatin1String(c.server));
        QAction *action = Action(c.action);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->isEnabled(), c.enabled)
            << form->GetCurrentServerName().toStdString() << " " << action->toolTip().toStdString();
        if (!c.enabled) {
            EXPECT_TRUE(action->toolTip().contains(QLatin1String(c.why)))
                << action->toolTip().toStdString();
        }
    }

    // As SUPERVISOR on LEGACY (3.12) the console's commands run, transaction tracking too, but
    // a restart goes through console lines, which that server does not take from a workstation.
    // The reasons name the server they are about, with no text left short of its argument.
    TWarnings::Given().clear();
    TWarnings warnings;
    world.login("LEGACY", "SUPERVISOR", lab::network::DefaultAdminPassword);
    Select("FS1");
    Select("LEGACY");
    ASSERT_EQ(form->GetCurrentServerName(), "LEGACY");
    for (const char *name : {"mm_LoginStatus", "mnu_TTSStatus", "mm_ServerDown", "mm_StdNlm",
                             "mm_RemoteConsole", "mm_Login"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Action("mm_ServerRestart")->isEnabled());
    EXPECT_TRUE(Action("mm_ServerRestart")->toolTip().contains(QLatin1String("4.02")));
    EXPECT_EQ(TWarnings::Given().filter(QStringLiteral("QString::arg")).join('\n').toStdString(),
              "");
}

TEST_F(MainFormServerCommands, LoginAndTrackingItemsTurnTheServersStateAndTellIt)
{
    Show();
    world.login("LEGACY", "SUPERVISOR", lab::network::DefaultAdminPassword);
    const struct
    {
        const char *server;
        const char *action;
        const char *disabledText;
        const char *enabledText;
        const char *captionWhenOff;
        const char *captionWhenOn;
        bool lab::server::ServerInfo::*state;
    } cases[] = {
        {"FS1", "mm_LoginStatus", "Login to server FS1 is now disabled",
         "Login to server FS1 is now enabled", "Enable &login", "Disable &login",
         &lab::server::ServerInfo::loginEnabled},
        {"LEGACY", "mm_LoginStatus", "Login to server LEGACY is now disabled",
         "Login to server LEGACY is now enabled", "Enable &login", "Disable &login",
         &lab::server::ServerInfo::loginEnabled},
        {"LEGACY", "mnu_TTSStatus", "TTS system on LEGACY is now disabled",
         "TTS system on LEGACY is now enabled", "Enable &TTS", "Disable &TTS",
         &lab::server::ServerInfo::ttsEnabled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.action);
        Select(QLatin1String(c.server));
        QAction *action = Action(c.action);
        EXPECT_EQ(action->text(), QLatin1String(c.captionWhenOn));
        action->trigger();
        EXPECT_EQ(Boxes(), QStringList{QLatin1String(c.disabledText)});
        EXPECT_FALSE(Info(c.server).*c.state);
        EXPECT_EQ(action->text(), QLatin1String(c.captionWhenOff));
        action->trigger();
        EXPECT_EQ(Boxes(), QStringList{QLatin1String(c.enabledText)});
        EXPECT_TRUE(Info(c.server).*c.state);
        EXPECT_EQ(action->text(), QLatin1String(c.captionWhenOn));
    }
}

TEST_F(MainFormServerCommands, TheRemoteConsoleStartsPeltoBesideTheProgramOnTheCurrentServer)
{
    Show();
    auto launcher = std::make_shared<TRecordingLauncher>();
    form->SetLauncher(launcher);
    Select("FS2");
    Action("mm_RemoteConsole")->trigger();
    ASSERT_EQ(launcher->Starts.size(), 1u);
    EXPECT_EQ(launcher->Starts.front().Program, platform::programFile(QStringLiteral("pelto")));
    EXPECT_EQ(launcher->Starts.front().Arguments, QStringList{"FS2"});
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(MainFormServerCommands, DownAsksClearsTheServersConnectionsAndAnotherServerBecomesCurrent)
{
    Show();
    Select("FS2");
    ASSERT_TRUE(Listed("FS2"));
    QAction *down = Action("mm_ServerDown");

    answers = {platform::MessageAnswer::No};
    down->trigger();
    EXPECT_EQ(Boxes(), QStringList{"The operation will clear all connections and close all "
                                   "opened files!\rAre you sure you want to down the server?"});
    EXPECT_TRUE(Info("FS2").up) << "No leaves it up";

    // A file open on another connection keeps it up: the server's refusal is shown.
    const std::uint32_t station = world.station("FS2", "CN=JKOSKI.OU=SALES.O=ORVEK");
    world.file("FS2", "SYS:SYSTEM\\HELD.DAT", "x").openFile("FS2", "SYS:SYSTEM\\HELD.DAT", station);
    answers = {platform::MessageAnswer::Yes};
    down->trigger();
    EXPECT_EQ(Boxes().value(1), "Operation not performed due to the error\rError number 898E");
    EXPECT_TRUE(Info("FS2").up);

    world.closeFile("FS2", "SYS:SYSTEM\\HELD.DAT", station);
    answers = {platform::MessageAnswer::Yes};
    down->trigger();
    EXPECT_EQ(Boxes().size(), 1) << "only the question";
    EXPECT_FALSE(Info("FS2").up);
    EXPECT_TRUE(world.stations("FS2").isEmpty());
    EXPECT_FALSE(Listed("FS2"));
    EXPECT_NE(form->GetCurrentServerName(), "FS2");
    EXPECT_NE(form->GetCurrentConnRef(), 0u);
    EXPECT_EQ(Controls(*form).ConnectTo->currentText(), form->GetCurrentServerName())
        << "the server box names the server now current";
}

TEST_F(MainFormServerCommands, RestartClearsTheConnectionsAndTheServerComesBack)
{
    Show();
    Select("FS1");
    ASSERT_FALSE(world.stations("FS1").isEmpty());
    const int before = int(world.stations("FS1").size());
    answers = {platform::MessageAnswer::Yes};
    Action("mm_ServerRestart")->trigger();
    EXPECT_EQ(Boxes(), QStringList{"The operation will clear all connections and close all "
                                   "opened files!\rAre you sure you want to restart server?"});
    EXPECT_TRUE(Info("FS1").up);
    EXPECT_LT(int(world.stations("FS1").size()), before) << "the other stations' connections went";
    EXPECT_TRUE(world.consoleLines("FS1").contains("Server FS1 restarted."));
}

TEST_F(MainFormServerCommands, TheRemoteProcessAgentTakesTheOneShotAgentWithIt)
{
    Show();
    Select("FS1");
    const auto loaded = [&](const char *extension) {
        for (const lab::server::modules::Extension &e : world.lab().extensions("FS1"))
            if (e.name == QLatin1String(extension))
                return true;
        return false;
    };
    const auto set = [&](const char *module, bool on) {
        const bool is = loaded(QLatin1String(module) == u"ZP5LIB.NLM" ? "ORVEK:STD3" : "ORVEK:CS3");
        if (is && !on)
            world.unloadModule("FS1", QLatin1String(module));
        if (!is && on)
            world.loadModule("FS1", QLatin1String(module));
    };
    const struct
    {
        bool std, cs; // before the click on ZP5CS.NLM
        bool stdAfter, csAfter;
    } cases[] = {
        {false, false, true, true},
        {true, true, false, false},
        {true, false, true, true},
        {false, true, false, false},
    };
    QMenu *file = form->findChild<QMenu *>(QStringLiteral("mm_File"));
    ASSERT_TRUE(file);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.std << c.cs);
        set("ZP5CS.NLM", false);
        set("ZP5LIB.NLM", c.std);
        set("ZP5CS.NLM", c.cs);
        nw::ClearNCPExtensionCache();
        Q_EMIT file->aboutToShow();
        EXPECT_EQ(Action("mm_StdNlm")->isChecked(), c.std);
        EXPECT_EQ(Action("mm_CsNlm")->isChecked(), c.cs);
        Action("mm_CsNlm")->trigger();
        EXPECT_EQ(loaded("ORVEK:STD3"), c.stdAfter);
        EXPECT_EQ(loaded("ORVEK:CS3"), c.csAfter);
        EXPECT_EQ(Action("mm_StdNlm")->isChecked(), c.stdAfter);
        EXPECT_EQ(Action("mm_CsNlm")->isChecked(), c.csAfter);
        EXPECT_TRUE(Boxes().filter("Unable").isEmpty());
    }
    set("ZP5LIB.NLM", true);
}

// A user without console rights meets every server command's refusal: disabled where the
// window knows, and the server's own code where the call is made all the same.
TEST_F(MainFormServerCommands, WithoutConsoleRightsTheServerCommandsAreRefused)
{
    world.login("FS1", "CN=AHOLM.OU=HQ.O=ORVEK", lab::network::DefaultStaffPassword);
    Show();
    Select("FS2");
    Select("FS1");
    for (const char *name : {"mm_LoginStatus", "mnu_TTSStatus", "mm_ServerDown", "mm_ServerRestart",
                             "mm_StdNlm", "mm_CsNlm", "mm_LoadNLMorNCF", "mm_Broadcast"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Action(name)->isEnabled());
        EXPECT_TRUE(Action(name)->toolTip().contains("console operator rights on FS1"))
            << Action(name)->toolTip().toStdString();
    }
    EXPECT_TRUE(Action("mm_RemoteConsole")->isEnabled());

    const QString refused = "Operation not performed due to the error\rError number 89C6";
    const struct
    {
        const char *name;
        void (TMainForm::*command)();
        QStringList boxes;
    } cases[] = {
        {"login", &TMainForm::LoginStatusClick, {refused}},
        {"TTS", &TMainForm::TTSStatusClick, {refused}},
        {"down", &TMainForm::ServerDownClick, {"", refused}},
        {"restart", &TMainForm::ServerRestartClick, {"", "Can't execute server command"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answers = {platform::MessageAnswer::Yes};
        (form.get()->*c.command)();
        QStringList shown = Boxes();
        if (c.boxes.size() == 2 && !shown.isEmpty())
            shown.first().clear(); // the question
        EXPECT_EQ(shown, c.boxes);
        EXPECT_TRUE(Info("FS1").up);
        EXPECT_TRUE(Info("FS1").loginEnabled);
    }
}

// A clock change the server refuses is told, not passed off as done.
TEST_F(MainFormServerCommands, ARefusedClockChangeIsReported)
{
    world.login("FS1", "CN=AHOLM.OU=HQ.O=ORVEK", lab::network::DefaultStaffPassword);
    Show();
    Select("FS1");
    QAction *clock = Action("mm_ServerDateAndTime");
    ASSERT_TRUE(clock->isEnabled()) << "anyone may read the clock";
    WhenShown<TDateTimeDlg>([](TDateTimeDlg &dialog) { dialog.accept(); });
    clock->trigger();
    EXPECT_EQ(Boxes(), QStringList{"Operation not performed due to the error\rError number 89C6"});
}

TEST_F(MainFormServerCommands, TheBarsPopUpOffersTheCaptionsOnlyWhileTheButtonBarShows)
{
    Show();
    QMenu *menu = form->findChild<QMenu *>(QStringLiteral("ToolBarMenu"));
    ASSERT_TRUE(menu);
    QAction *captions = Action("mm_MainBarCaptions");
    ASSERT_TRUE(menu->actions().contains(captions));
    for (const char *bar : {"mm_MainBar", "mm_ConnBar", "mm_NavBarVisible"})
        EXPECT_TRUE(menu->actions().contains(Action(bar))) << bar;
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(captions->isEnabled());
    Action("mm_MainBar")->trigger();
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(captions->isEnabled());
    EXPECT_TRUE(Controls(*form).MainBar->isHidden());
    Action("mm_MainBar")->trigger();
    EXPECT_TRUE(captions->isEnabled());
}

TEST_F(MainFormServerCommands, PrintSetupWithoutAPrinterSaysSo)
{
    Show();
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    Action("PageSetup1")->trigger();
    EXPECT_EQ(Boxes(), QStringList{"There is no default printer currently selected"});
}

TEST(MainFormServerRules, ResultTextsAndTheTrackingCommandsState)
{
    EXPECT_EQ(OperationErrorText(0x89C6),
              "Operation not performed due to the error\rError number 89C6");
    EXPECT_EQ(OperationErrorText(0x898E).right(4), "898E");
    EXPECT_EQ(OperationErrorText(0x1).right(4), "0001");

    const struct
    {
        bool server, rights, v402;
        std::uint32_t code;
        bool enabled;
        const char *why;
    } cases[] = {
        {true, true, false, 0, true, ""},
        {false, true, false, 0, false, "No server"},
        {true, false, false, 0, false, "console operator rights"},
        {true, true, true, 0, false, "at its console only"},
        {true, true, false, 0x89FB, false, "does not tell"},
    };
    for (const auto &c : cases) {
        const TTtsState state = TtsCommandState(c.server, c.rights, c.v402, c.code, "LEGACY");
        EXPECT_EQ(state.Enabled, c.enabled);
        EXPECT_TRUE(state.Why.contains(QLatin1String(c.why))) << state.Why.toStdString();
        EXPECT_EQ(state.Why.contains(QLatin1String("LEGACY")), c.server && !c.enabled)
            << state.Why.toStdString();
        EXPECT_FALSE(state.Why.contains(QLatin1Char('%'))) << state.Why.toStdString();
    }
}

TEST(MainFormServerRules, OnlyPeltoStartsTheOthersSayTheyDoNotRunHere)
{
    const struct
    {
        TRemoteConsole choice;
        const char *program;
        const char *message;
    } cases[] = {
        {TRemoteConsole::Pelto, "/opt/nw/pelto", ""},
        {TRemoteConsole::Rconsole, "", "RCONSOLE is a DOS and Windows program"},
        {TRemoteConsole::Rconj, "", "RCONJ is a DOS and Windows program"},
    };
    for (const auto &c : cases) {
        const TRemoteConsoleStart start = RemoteConsoleStart(c.choice, "FS1", "/opt/nw/pelto");
        EXPECT_EQ(start.Program, QLatin1String(c.program));
        if (*c.message) {
            EXPECT_TRUE(start.Message.startsWith(QLatin1String(c.message)));
        } else {
            EXPECT_TRUE(start.Message.isEmpty());
        }
        if (start.Program.isEmpty()) {
            EXPECT_TRUE(start.Message.contains("Pelto")) << "it names the way that works";
        } else {
            EXPECT_EQ(start.Parameters, "FS1");
        }
    }
}

} // namespace

namespace {

// Every action the window offers in its menus (submenus included) and on its tool bars, by
// object name; an action without a name is named by its text.
std::map<QString, QAction *> WindowActions(const TMainFormControls &Controls)
{
    std::map<QString, QAction *> found;
    std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &Actions) {
        for (QAction *action : Actions) {
            if (action->isSeparator() ||
                (action->objectName().isEmpty() && action->text().isEmpty()))
                continue;
            const QString name =
                action->objectName().isEmpty() ? action->text() : action->objectName();
            if (!found.emplace(name, action).second)
                continue;
            if (action->menu())
                walk(action->menu()->actions());
        }
    };
    walk(Controls.MainMenu1->actions());
    walk(Controls.MainBar->actions());
    walk(Controls.NavigationBar->actions());
    return found;
}

} // namespace

namespace {

using console::testing::TInstalledHelp;

// What choosing an action is seen to do.
enum class TEffect {
    Menu,        // opens its submenu
    Nothing,     // disabled here: choosing it does nothing
    Dialog,      // the modal dialog of the class named
    Page,        // the page of the index named becomes current
    Toggle,      // its check flips (and flips back when chosen again)
    Box,         // a message box whose text starts with the text named
    Web,         // the browser is asked for an address
    Pelto,       // the remote console program is started on the current server
    Login,       // the server's login flag flips
    LoginDialog, // the client's login dialog is asked for
    Broadcast,   // asks for a text and sends it to every station of the server
    Agent,       // the agent module's extension is registered or dropped on the server
    Speed,       // the update speed named becomes checked
    Help,        // the help window shows
    WhatsThis,   // context-help mode
    Reconnect,   // the workstation attaches anew and the server stays current
    Refresh,     // the current page reads the server again, quietly
    Exit,        // the window closes
};

struct TActionRow
{
    const char *name;
    bool enabled; // on FS1's server page as SUPERVISOR
    TEffect effect;
    const char *what = "";
};

// The window's actions as the menu table and the enabling rules have them, on FS1 (a 4.02 or
// later NDS server) as SUPERVISOR with the server page current. mm_Exit comes last.
const TActionRow MainWindowActions[] = {
    {"&File", true, TEffect::Menu},
    {"&View", true, TEffect::Menu},
    {"&Server", true, TEffect::Menu},
    {"&Advanced", true, TEffect::Menu},
    {"&Help", true, TEffect::Menu},
    {"&Parameters", true, TEffect::Menu},
    {"&Quick Tasks", true, TEffect::Menu},
    {"Support Modules", true, TEffect::Menu},
    {"mm_ServerCommands", true, TEffect::Menu},
    // The update speed serves the connections, open files and disk pages only.
    {"&Update speed", false, TEffect::Menu},
    {"mm_UpdateLow", true, TEffect::Speed, "mm_UpdateLow"},
    {"mm_UpdateFast", true, TEffect::Speed, "mm_UpdateFast"},
    {"mm_UpdatePaused", true, TEffect::Speed, "mm_UpdatePaused"},
    {"mm_UpdateNormal", true, TEffect::Speed, "mm_UpdateNormal"},
    {"mm_UpdateCustom", true, TEffect::Dialog, "TCustomUpdateDlg"},
    // File
    {"mm_Login", true, TEffect::LoginDialog},
    // With the connection bar shown: the NDS tree menu of its server button drops down.
    {"mm_Authenticate", true, TEffect::Dialog, "QMenu"},
    {"mm_CTX", true, TEffect::Dialog, "TSetCxDlg"},
    {"mm_StdNlm", true, TEffect::Agent, "ORVEK:STD3"},
    {"mm_CsNlm", true, TEffect::Agent, "ORVEK:CS3"},
    {"Reconnect1", true, TEffect::Reconnect},
    {"PageSetup1", true, TEffect::Box, "There is no default printer currently selected"},
    // View
    {"mm_ServerInfo", true, TEffect::Page, "0"},
    {"mm_ActiveConns", true, TEffect::Page, "1"},
    {"mm_OpenedFiles", true, TEffect::Page, "2"},
    {"mm_LoadedNLM", true, TEffect::Page, "3"},
    {"mm_DiskMan", true, TEffect::Page, "4"},
    {"mm_ServerUtilization", true, TEffect::Toggle},
    {"mm_MainBar", true, TEffect::Toggle},
    {"mm_ConnBar", true, TEffect::Toggle},
    {"mm_NavBarVisible", true, TEffect::Toggle},
    {"mm_StatusBar", true, TEffect::Toggle},
    {"mm_MainBarCaptions", true, TEffect::Toggle},
    {"ARefresh", true, TEffect::Refresh},
    // Server
    {"mm_RemoteConsole", true, TEffect::Pelto},
    {"mm_LoadNLMorNCF", true, TEffect::Dialog, "TNLMLoadDlg"},
    {"mm_UnloadNLM", true, TEffect::Dialog, "TNLMUnloadDlg"},
    {"mm_LoginStatus", true, TEffect::Login},
    // 4.02 and later turn transaction tracking at the console only.
    {"mnu_TTSStatus", false, TEffect::Nothing},
    {"mm_ServerRestart", true, TEffect::Box,
     "The operation will clear all connections and close all opened files!\rAre you sure you "
     "want to restart server?"},
    {"mm_ServerDown", true, TEffect::Box,
     "The operation will clear all connections and close all opened files!\rAre you sure you "
     "want to down the server?"},
    {"mm_Broadcast", true, TEffect::Broadcast},
    {"mm_SendMessageTo", true, TEffect::Dialog, "TSendMsgDlg"},
    {"mm_ParametersLoad", true, TEffect::Dialog, "QFileDialog"},
    {"mm_ParametersSave", true, TEffect::Dialog, "QFileDialog"},
    {"mm_ParametersPrint", true, TEffect::Dialog, "TPrnSetDlg"},
    {"mm_ServerDateAndTime", true, TEffect::Dialog, "TDateTimeDlg"},
    {"mm_SetBinderyContext", true, TEffect::Dialog, "TSetBindCtxDlg"},
    // Advanced
    {"mm_Distribute", true, TEffect::Dialog, "TDistributeCommandForm"},
    {"mm_EditQuickTasks", true, TEffect::Dialog, "TTaskListForm"},
    {"Storedconfigurations1", true, TEffect::Dialog, "TStoredConfigDlg"},
    {"mm_Analyse", true, TEffect::Dialog, "TCompareDlg"},
    // Help
    {"mm_HelpContents", true, TEffect::Help},
    {"mm_Whatthis", true, TEffect::WhatsThis},
    {"mm_Tips", true, TEffect::Dialog, "TfTipOfTheDay"},
    {"mm_NovellUpdates", true, TEffect::Web},
    {"mm_MinimumPatches", true, TEffect::Web},
    {"mm_HomePage", true, TEffect::Web},
    {"mm_About", true, TEffect::Dialog, "TAboutBox"},
    // The button bar: the Clear button serves a selection of the connections or open files
    // pages; the message button without a target opens the message dialog.
    {"AClrConn", false, TEffect::Nothing},
    {"ASendMsg", true, TEffect::Dialog, "TSendMsgDlg"},
    {"pm_Toeveryone", true, TEffect::Broadcast},
    {"pm_ToSelUsers", true, TEffect::Dialog, "TSendMsgDlg"},
    {"mm_Exit", true, TEffect::Exit},
};

// Records the addresses handed to the browser.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    TUrlRecorder()
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    ~TUrlRecorder() override
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> Opened;
public Q_SLOTS:
    void Open(const QUrl &Url) { Opened.append(Url); }
};

// The class of a widget without its namespace.
QString ShortClassName(const QObject &Object)
{
    return QString::fromLatin1(Object.metaObject()->className()).section(QStringLiteral("::"), -1);
}

class MainFormActionWalk : public MainFormServerCommands
{
protected:
    // Chooses the action; each modal dialog or pop-up menu it opens is noted by class and
    // closed. The classes opened, in order.
    QStringList Choose(QAction *Action)
    {
        QStringList opened;
        QTimer closer;
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                opened.append(ShortClassName(*popup));
                popup->close();
            } else if (QWidget *modal = QApplication::activeModalWidget()) {
                opened.append(ShortClassName(*modal));
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        closer.start();
        Action->trigger();
        closer.stop();
        QApplication::processEvents();
        return opened;
    }

    bool Registered(const char *Extension)
    {
        for (const lab::server::modules::Extension &e : world.lab().extensions("FS1"))
            if (e.name == QLatin1String(Extension))
                return true;
        return false;
    }

    // Checks what choosing the action of the row does on FS1, and puts the window back.
    void CheckEffect(const TActionRow &Row, QAction *Item, TRecordingLauncher &Launcher,
                     TUrlRecorder &Urls)
    {
        const QString what = QLatin1String(Row.what);
        switch (Row.effect) {
        case TEffect::Menu:
            EXPECT_NE(Item->menu(), nullptr);
            return;
        case TEffect::Nothing:
            EXPECT_EQ(Choose(Item), QStringList());
            EXPECT_EQ(Boxes(), QStringList());
            return;
        case TEffect::Dialog:
            EXPECT_EQ(Choose(Item).join(' ').toStdString(), what.toStdString());
            EXPECT_EQ(Boxes().join(' ').toStdString(), "");
            return;
        case TEffect::Page: {
            Choose(Item);
            EXPECT_EQ(form->Controller().CurrentPage(), what.toInt());
            EXPECT_TRUE(Item->isChecked());
            Choose(Action("mm_ServerInfo"));
            ASSERT_EQ(form->Controller().CurrentPage(), 0);
            return;
        }
        case TEffect::Toggle: {
            const bool was = Item->isChecked();
            Choose(Item);
            EXPECT_NE(Item->isChecked(), was);
            Choose(Item);
            EXPECT_EQ(Item->isChecked(), was);
            return;
        }
        case TEffect::Box:
            answers = {platform::MessageAnswer::No};
            EXPECT_EQ(Choose(Item), QStringList());
            EXPECT_EQ(Boxes(), QStringList{what});
            EXPECT_TRUE(Info("FS1").up);
            return;
        case TEffect::Web:
            Urls.Opened.clear();
            Choose(Item);
            ASSERT_EQ(Urls.Opened.size(), 1);
            EXPECT_EQ(Urls.Opened.front().toString(), Item->statusTip());
            return;
        case TEffect::Pelto:
            Launcher.Starts.clear();
            Choose(Item);
            ASSERT_EQ(Launcher.Starts.size(), 1u);
            EXPECT_EQ(Launcher.Starts.front().Arguments, QStringList{"FS1"});
            return;
        case TEffect::Broadcast: {
            const auto before = world.messages("FS1").size();
            WhenShown<TSendMsgBox>([](TSendMsgBox &Box) {
                EXPECT_EQ(Box.CommentText->text(), "All users connected to server: FS1");
                Box.MsgText->setEditText(QStringLiteral("Lunch at noon"));
                Box.SendBtn->click();
            });
            Choose(Item);
            EXPECT_EQ(Boxes().join(' ').toStdString(), "");
            EXPECT_GT(world.messages("FS1").size(), before);
            EXPECT_TRUE(world.messages("FS1").value(before).text.endsWith("Lunch at noon"));
            return;
        }
        case TEffect::LoginDialog: {
            const auto before = world.loginUi().calls().size();
            EXPECT_EQ(Choose(Item), QStringList());
            EXPECT_EQ(world.loginUi().calls().size(), before + 1);
            return;
        }
        case TEffect::Login:
            Choose(Item);
            EXPECT_EQ(Boxes(), QStringList{"Login to server FS1 is now disabled"});
            EXPECT_FALSE(Info("FS1").loginEnabled);
            Choose(Item);
            EXPECT_EQ(Boxes(), QStringList{"Login to server FS1 is now enabled"});
            EXPECT_TRUE(Info("FS1").loginEnabled);
            return;
        case TEffect::Agent: {
            const bool was = Registered(Row.what);
            const bool std = Registered("ORVEK:STD3"), cs = Registered("ORVEK:CS3");
            // Opening the File menu sets the agents' check marks.
            Q_EMIT form->findChild<QMenu *>(QStringLiteral("mm_File"))->aboutToShow();
            EXPECT_EQ(Item->isChecked(), was);
            Choose(Item);
            EXPECT_NE(Registered(Row.what), was);
            EXPECT_EQ(Item->isChecked(), !was);
            // Back as it was, by the server's own console.
            const struct
            {
                const char *module, *extension;
                bool loaded;
            } agents[] = {{"ZP5CS.NLM", "ORVEK:CS3", cs}, {"ZP5LIB.NLM", "ORVEK:STD3", std}};
            for (const auto &a : agents) {
                if (Registered(a.extension) && !a.loaded)
                    world.unloadModule("FS1", QLatin1String(a.module));
                if (!Registered(a.extension) && a.loaded)
                    world.loadModule("FS1", QLatin1String(a.module));
            }
            nw::ClearNCPExtensionCache();
            Select("FS2");
            Select("FS1");
            Boxes();
            return;
        }
        case TEffect::Speed:
            Choose(Item);
            EXPECT_TRUE(Item->isChecked());
            return;
        case TEffect::Help: {
            Choose(Item);
            ASSERT_NE(platform::helpWindow(), nullptr);
            EXPECT_TRUE(platform::helpWindow()->isVisible());
            platform::helpWindow()->close();
            return;
        }
        case TEffect::WhatsThis:
            Choose(Item);
            EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
            QWhatsThis::leaveWhatsThisMode();
            return;
        case TEffect::Reconnect: {
            Choose(Item);
            EXPECT_EQ(Boxes(), QStringList());
            EXPECT_EQ(form->GetCurrentServerName(), "FS1");
            EXPECT_NE(form->GetCurrentConnRef(), 0u);
            return;
        }
        case TEffect::Refresh: {
            EXPECT_EQ(Choose(Item), QStringList());
            EXPECT_EQ(Boxes(), QStringList());
            EXPECT_EQ(form->Controller().CurrentPage(), 0);
            return;
        }
        case TEffect::Exit:
            Choose(Item);
            EXPECT_FALSE(form->isVisible());
            return;
        }
    }
};

} // namespace

// The whole of the window's menus and bars on FS1: each action there is one the table knows,
// enabled as the table says, and choosing it does what the table says.
TEST_F(MainFormActionWalk, EveryActionOfTheMenusAndBarsIsKnownAndEnabledAsItShouldBe)
{
    TWarnings::Given().clear();
    TInstalledHelp help;
    TUrlRecorder urls;
    TWarnings warnings;
    Show();
    auto launcher = std::make_shared<TRecordingLauncher>();
    form->SetLauncher(launcher);
    Select("FS2");
    Select("FS1");
    ASSERT_EQ(form->GetCurrentServerName(), "FS1");
    ASSERT_EQ(form->Controller().CurrentPage(), 0);
    Boxes();

    std::map<QString, QAction *> actions = WindowActions(Controls(*form));
    const bool printers = !QPrinterInfo::availablePrinterNames().isEmpty();
    for (const TActionRow &row : MainWindowActions) {
        const QString name = QLatin1String(row.name);
        SCOPED_TRACE(row.name);
        const auto found = actions.find(name);
        ASSERT_NE(found, actions.end());
        QAction *action = found->second;
        actions.erase(found);
        bool enabled = row.enabled;
        if (name == u"PageSetup1" && printers) {
            EXPECT_TRUE(action->isEnabled());
            continue; // the printer set-up dialog is the platform's own
        }
        EXPECT_EQ(action->isEnabled(), enabled) << action->toolTip().toStdString();
        if (action->isEnabled() == enabled)
            CheckEffect(row, action, *launcher, urls);
    }
    // Print follows the page's printing and the printers installed; the tools page its tools.
    for (const auto &[name, enabled] : std::map<QString, bool>{
             {QStringLiteral("APrint"), printers},
             {QStringLiteral("mm_Vakstrel"), TToolsForm::ToolPagesAvailable()}}) {
        const auto found = actions.find(name);
        if (found == actions.end()) {
            ADD_FAILURE() << "no " << name.toStdString();
            continue;
        }
        EXPECT_EQ(found->second->isEnabled(), enabled) << name.toStdString();
        actions.erase(found);
    }
    QStringList unknown;
    for (const auto &[name, action] : actions)
        unknown << name;
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(' ').toStdString();
    EXPECT_EQ(TWarnings::Given().filter(QStringLiteral("QString::arg")), QStringList());
}

// The same walk as AHOLM, a user without console operator rights on FS1: what needs the rights
// is disabled and says so, or runs and shows the server's refusal; what any user may do runs.
TEST_F(MainFormActionWalk, WithoutConsoleRightsEachActionIsRefusedOrRunsAsTheServerAllows)
{
    world.login("FS1", "CN=AHOLM.OU=HQ.O=ORVEK", lab::network::DefaultStaffPassword);
    Show();
    auto launcher = std::make_shared<TRecordingLauncher>();
    form->SetLauncher(launcher);
    Select("FS2");
    Select("FS1");
    ASSERT_EQ(form->GetCurrentServerName(), "FS1");
    Boxes();
    enum class TAnswer {
        Disabled, // disabled, the reason in its tool tip
        Refused,  // runs; the dialog is accepted and the server's refusal shown
        Pelto,    // runs; the remote console starts (it asks for the console's password)
    };
    const QString noRights = QStringLiteral("Needs console operator rights on FS1");
    const struct
    {
        const char *name;
        TAnswer answer;
    } cases[] = {
        {"mm_LoginStatus", TAnswer::Disabled},
        {"mnu_TTSStatus", TAnswer::Disabled},
        {"mm_ServerDown", TAnswer::Disabled},
        {"mm_ServerRestart", TAnswer::Disabled},
        {"Support Modules", TAnswer::Disabled},
        {"mm_StdNlm", TAnswer::Disabled},
        {"mm_CsNlm", TAnswer::Disabled},
        {"mm_LoadNLMorNCF", TAnswer::Disabled},
        {"mm_UnloadNLM", TAnswer::Disabled},
        {"&Parameters", TAnswer::Disabled},
        {"mm_SetBinderyContext", TAnswer::Disabled},
        {"mm_LoadedNLM", TAnswer::Disabled},
        {"mm_ServerDateAndTime", TAnswer::Refused},
        // A broadcast to every station is the console's.
        {"mm_Broadcast", TAnswer::Disabled},
        {"pm_Toeveryone", TAnswer::Disabled},
        {"mm_RemoteConsole", TAnswer::Pelto},
    };
    const std::map<QString, QAction *> actions = WindowActions(Controls(*form));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = actions.find(QLatin1String(c.name));
        ASSERT_NE(found, actions.end());
        QAction *action = found->second;
        EXPECT_EQ(action->isEnabled(), c.answer != TAnswer::Disabled);
        switch (c.answer) {
        case TAnswer::Disabled:
            EXPECT_EQ(action->toolTip().toStdString(), noRights.toStdString());
            break;
        case TAnswer::Refused:
            WhenShown<QDialog>([](QDialog &Dialog) { Dialog.accept(); });
            action->trigger();
            EXPECT_EQ(Boxes().join(' ').toStdString(),
                      "Operation not performed due to the error\rError number 89C6");
            break;
        case TAnswer::Pelto:
            launcher->Starts.clear();
            action->trigger();
            ASSERT_EQ(launcher->Starts.size(), 1u);
            EXPECT_EQ(launcher->Starts.front().Arguments, QStringList{"FS1"});
            break;
        }
    }
    EXPECT_TRUE(Info("FS1").up);
    EXPECT_TRUE(Info("FS1").loginEnabled);
}

// The status line tells of a server that went down until that server is back and chosen again.
TEST_F(MainFormServerCommands, TheStatusLineForgetsTheDownOnceTheServerIsBack)
{
    Show();
    world.login("LEGACY", "SUPERVISOR", lab::network::DefaultAdminPassword);
    Select("FS1");
    Select("LEGACY");
    ASSERT_EQ(form->GetCurrentServerName(), "LEGACY");
    const QString wentDown = "Server LEGACY went down; its connections are cleared";
    answers = {platform::MessageAnswer::Yes};
    Action("mm_ServerDown")->trigger();
    ASSERT_FALSE(Info("LEGACY").up);
    EXPECT_EQ(Controls(*form).StatusBar1->currentMessage().toStdString(), wentDown.toStdString());

    // Another server chosen meanwhile leaves the news standing.
    Select("FS2");
    EXPECT_EQ(Controls(*form).StatusBar1->currentMessage().toStdString(), wentDown.toStdString());

    ASSERT_EQ(world.lab().startServer("LEGACY"), nwc::cc::Success);
    world.login("LEGACY", "SUPERVISOR", lab::network::DefaultAdminPassword);
    Select("LEGACY");
    ASSERT_EQ(form->GetCurrentServerName(), "LEGACY");
    EXPECT_EQ(Controls(*form).StatusBar1->currentMessage().toStdString(), "");
}

#include "MainFormServerCommandsTests.moc"
