// The main window's commands on the server's own state and on the workstation, on the default
// lab network: each command of the menus enabled where it can run (and saying why where it
// cannot), and doing what it says; the refusals a user without console rights meets; the texts
// and choices the commands decide without a window.

#include "console/MainFormServerRules.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uDateTimeDlg.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/Execfile.h"
#include "nw/ncpe.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/ProgramFolder.h"

#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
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
    world.login("LEGACY", "SUPERVISOR", lab::network::DefaultAdminPassword);
    Select("FS1");
    Select("LEGACY");
    ASSERT_EQ(form->GetCurrentServerName(), "LEGACY");
    for (const char *name : {"mm_LoginStatus", "mnu_TTSStatus", "mm_ServerDown", "mm_StdNlm",
                             "mm_RemoteConsole", "mm_Login"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Action("mm_ServerRestart")->isEnabled());
    EXPECT_TRUE(Action("mm_ServerRestart")->toolTip().contains(QLatin1String("4.02")));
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
                             "mm_StdNlm", "mm_CsNlm", "mm_LoadNLMorNCF"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Action(name)->isEnabled());
        if (std::string(name) != "mm_LoadNLMorNCF") {
            EXPECT_TRUE(Action(name)->toolTip().contains("console operator rights on FS1"))
                << Action(name)->toolTip().toStdString();
        }
    }
    EXPECT_TRUE(Action("mm_RemoteConsole")->isEnabled());
    EXPECT_TRUE(Action("mm_Broadcast")->isEnabled());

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
        const TTtsState state = TtsCommandState(c.server, c.rights, c.v402, c.code);
        EXPECT_EQ(state.Enabled, c.enabled);
        EXPECT_TRUE(state.Why.contains(QLatin1String(c.why))) << state.Why.toStdString();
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

// The whole of the window's menus and bars on FS1: each action there is one the table knows,
// enabled as the table says.
TEST_F(MainFormServerCommands, EveryActionOfTheMenusAndBarsIsKnownAndEnabledAsItShouldBe)
{
    Show();
    Select("FS1");
    ASSERT_EQ(form->GetCurrentServerName(), "FS1");
    // As the window stands on FS1's server page (the update speed serves the connections, open
    // files and disk pages only).
    const std::map<QString, bool> expected = {
        {QStringLiteral("&Advanced"), true},
        {QStringLiteral("&File"), true},
        {QStringLiteral("&Help"), true},
        {QStringLiteral("&Parameters"), true},
        {QStringLiteral("&Quick Tasks"), true},
        {QStringLiteral("&Server"), true},
        {QStringLiteral("&Update speed"), false},
        {QStringLiteral("&View"), true},
        {QStringLiteral("AClrConn"), false},
        {QStringLiteral("APrint"), false},
        {QStringLiteral("ARefresh"), true},
        {QStringLiteral("ASendMsg"), true},
        {QStringLiteral("PageSetup1"), true},
        {QStringLiteral("Reconnect1"), false},
        {QStringLiteral("Storedconfigurations1"), true},
        {QStringLiteral("Support Modules"), true},
        {QStringLiteral("mm_About"), true},
        {QStringLiteral("mm_ActiveConns"), true},
        {QStringLiteral("mm_Analyse"), true},
        {QStringLiteral("mm_Authenticate"), true},
        {QStringLiteral("mm_Broadcast"), true},
        {QStringLiteral("mm_CTX"), true},
        {QStringLiteral("mm_ConnBar"), true},
        {QStringLiteral("mm_CsNlm"), true},
        {QStringLiteral("mm_DiskMan"), true},
        {QStringLiteral("mm_Distribute"), true},
        {QStringLiteral("mm_EditQuickTasks"), true},
        {QStringLiteral("mm_Exit"), true},
        {QStringLiteral("mm_HelpContents"), true},
        {QStringLiteral("mm_HomePage"), true},
        {QStringLiteral("mm_LoadNLMorNCF"), true},
        {QStringLiteral("mm_LoadedNLM"), true},
        {QStringLiteral("mm_Login"), true},
        {QStringLiteral("mm_LoginStatus"), true},
        {QStringLiteral("mm_MainBar"), true},
        {QStringLiteral("mm_MainBarCaptions"), true},
        {QStringLiteral("mm_MinimumPatches"), true},
        {QStringLiteral("mm_NavBarVisible"), true},
        {QStringLiteral("mm_NovellUpdates"), true},
        {QStringLiteral("mm_OpenedFiles"), true},
        {QStringLiteral("mm_ParametersLoad"), true},
        {QStringLiteral("mm_ParametersPrint"), true},
        {QStringLiteral("mm_ParametersSave"), true},
        {QStringLiteral("mm_RemoteConsole"), true},
        {QStringLiteral("mm_SendMessageTo"), true},
        {QStringLiteral("mm_ServerCommands"), true},
        {QStringLiteral("mm_ServerDateAndTime"), true},
        {QStringLiteral("mm_ServerDown"), true},
        {QStringLiteral("mm_ServerInfo"), true},
        {QStringLiteral("mm_ServerRestart"), true},
        {QStringLiteral("mm_ServerUtilization"), true},
        {QStringLiteral("mm_SetBinderyContext"), true},
        {QStringLiteral("mm_StatusBar"), true},
        {QStringLiteral("mm_StdNlm"), true},
        {QStringLiteral("mm_Tips"), true},
        {QStringLiteral("mm_UnloadNLM"), true},
        {QStringLiteral("mm_UpdateCustom"), true},
        {QStringLiteral("mm_UpdateFast"), true},
        {QStringLiteral("mm_UpdateLow"), true},
        {QStringLiteral("mm_UpdateNormal"), true},
        {QStringLiteral("mm_UpdatePaused"), true},
        {QStringLiteral("mm_Vakstrel"), false},
        {QStringLiteral("mm_Whatthis"), true},
        {QStringLiteral("mnu_TTSStatus"), false},
        {QStringLiteral("pm_ToSelUsers"), true},
        {QStringLiteral("pm_Toeveryone"), true},
    };
    QStringList unknown;
    for (const auto &[name, action] : WindowActions(Controls(*form))) {
        const auto it = expected.find(name);
        if (it == expected.end()) {
            unknown << QStringLiteral("{\"%1\", %2},")
                           .arg(name, action->isEnabled() ? "true" : "false");
            continue;
        }
        EXPECT_EQ(action->isEnabled(), it->second)
            << name.toStdString() << " " << action->toolTip().toStdString();
    }
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join('\n').toStdString();
}
