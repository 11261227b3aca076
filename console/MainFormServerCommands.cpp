// The main window's commands on the server itself and on the workstation: the remote console,
// logins and transaction tracking, down and restart, the agent modules of the File menu, the
// client's login and a forced reconnection, print set-up, and the help menu's context help and
// web pages. Each server command opens a handle of the current server for its call and reports
// every refusal with the server's code.

#include "console/ConsoleImages.h"
#include "console/MainFormServerRules.h"
#include "console/main.h"
#include "console/uSetings.h"
#include "nw/Execfile.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uServ.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeySequence>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWhatsThis>
#include <functional>

namespace console {

namespace {

// The action belongs to Owner and goes with it, but the caller still has to put it into a menu.
// The object name stays the same in every language, so findChild can rely on it.
QAction *ServerAction(QObject *Owner, const char *Name, const QString &Text)
{
    auto *action = new QAction(Text, Owner);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

// Callers pass either the code the server answered with or the one from a handle that did not
// open. OperationErrorText shows its low 16 bits.
void ShowCodeError(std::uint32_t Code)
{
    platform::showMessage(platform::MessageKind::Error, OperationErrorText(Code),
                          platform::MessageButtons::Cancel);
}

// What the user reads on a command that cannot run here; the tool tip says why.
void Explain(QAction *Action, bool Enabled, const QString &Why)
{
    Action->setEnabled(Enabled);
    const QString tip = Enabled ? QString() : Why;
    // Without a reason the tool tip becomes the caption stripped of its ampersands, "&Console"
    // giving "Console", and the status tip is cleared. An earlier reason therefore does not linger
    // once the command can run again.
    Action->setToolTip(tip.isEmpty() ? QString(Action->text()).remove(QLatin1Char('&')) : tip);
    Action->setStatusTip(tip);
}

} // namespace

// Fits its commands around entries that are already in the menu, so mm_CTX and mm_Exit must exist
// before this runs. Login goes to the top, the agent modules and the reconnection follow mm_CTX,
// and print set-up comes just above mm_Exit.
void TMainForm::BuildFileCommands(QMenu *File)
{
    // Read before anything is inserted. In an empty menu value(0) is null, and insertAction then
    // appends.
    QAction *first = File->actions().value(0);
    mm_Login = ServerAction(this, "mm_Login", tr("&Login to..."));
    mm_Login->setShortcut(QKeySequence(Qt::Key_F10));
    mm_Login->setStatusTip(tr("Login to file server"));
    mm_Login->setProperty("HelpContext", 11100);
    connect(mm_Login, &QAction::triggered, this, &TMainForm::LoginClick);
    File->insertAction(first, mm_Login);

    // If mm_CTX is the last entry, value() gives null and the inserts below append. Both go before
    // this same action, so they keep the order of their insertion: mm_CTX, Support Modules,
    // Reconnect.
    QAction *afterContext = File->actions().value(File->actions().indexOf(mm_CTX) + 1);
    mm_ServerSupportModules = new QMenu(tr("Support Modules"), File);
    mm_ServerSupportModules->setObjectName(QStringLiteral("mm_ServerSupportModules"));
    mm_StdNlm = ServerAction(this, "mm_StdNlm", QStringLiteral("ZP5LIB.NLM"));
    mm_CsNlm = ServerAction(this, "mm_CsNlm", QStringLiteral("ZP5CS.NLM"));
    for (QAction *agent : {mm_StdNlm, mm_CsNlm}) {
        // Qt flips a checkable action before it emits triggered. ToggleAgent depends on that and
        // reads the check as the state the user asks for.
        agent->setCheckable(true);
        mm_ServerSupportModules->addAction(agent);
    }
    connect(mm_StdNlm, &QAction::triggered, this, &TMainForm::StdNlmClick);
    connect(mm_CsNlm, &QAction::triggered, this, &TMainForm::CsNlmClick);
    File->insertMenu(afterContext, mm_ServerSupportModules);
    // The checks are worked out again at each opening, since an agent can be loaded or unloaded
    // without this window hearing of it.
    connect(File, &QMenu::aboutToShow, this, &TMainForm::UpdateAgentChecks);

    // Shown, and enabled whenever a server is current (an action Qt keeps hidden stays
    // disabled whatever is set).
    Reconnect1 = ServerAction(this, "Reconnect1", tr("Reconnect..."));
    Reconnect1->setStatusTip(tr("Force reconnection to current server"));
    connect(Reconnect1, &QAction::triggered, this, &TMainForm::ReconnectClick);
    File->insertAction(afterContext, Reconnect1);

    PageSetup1 = ServerAction(this, "PageSetup1", tr("Print Set&up..."));
    connect(PageSetup1, &QAction::triggered, this, &TMainForm::PageSetupClick);
    // The action and then the separator are put before mm_Exit, so the separator ends up between
    // print set-up and Exit.
    File->insertAction(mm_Exit, PageSetup1);
    File->insertSeparator(mm_Exit);
}

// Needs mm_Broadcast to be in this menu already, because it marks the place of the Commands
// submenu. UpdateServerCommands and UpdateServerCaptions later decide what is enabled and how the
// captions read.
void TMainForm::BuildServerStateCommands(QMenu *Server)
{
    QAction *first = Server->actions().value(0);
    mm_RemoteConsole = ServerAction(this, "mm_RemoteConsole", tr("&Console"));
    mm_RemoteConsole->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mm_RemoteConsole->setProperty("HelpContext", 13210);
    mm_RemoteConsole->setIcon(ThemeIcon("utilities-terminal", QStyle::SP_ComputerIcon));
    connect(mm_RemoteConsole, &QAction::triggered, this, &TMainForm::RemoteConsoleClick);
    // Inserted in this order before the old first entry, these give the console, a separator and
    // then the entries that were there.
    Server->insertAction(first, mm_RemoteConsole);
    Server->insertSeparator(first);

    // After the module commands, before the messages.
    QAction *beforeMessages = mm_Broadcast;
    mm_ServerCommands = new QMenu(tr("&Commands"), Server);
    mm_ServerCommands->setObjectName(QStringLiteral("mm_ServerCommands"));
    mm_ServerCommands->menuAction()->setObjectName(QStringLiteral("mm_ServerCommands"));
    mm_LoginStatus = ServerAction(this, "mm_LoginStatus", tr("Disable &login"));
    mm_LoginStatus->setProperty("HelpContext", 13220);
    connect(mm_LoginStatus, &QAction::triggered, this, &TMainForm::LoginStatusClick);
    mnu_TTSStatus = ServerAction(this, "mnu_TTSStatus", tr("Disable &TTS"));
    mnu_TTSStatus->setProperty("HelpContext", 13221);
    connect(mnu_TTSStatus, &QAction::triggered, this, &TMainForm::TTSStatusClick);
    mm_ServerRestart = ServerAction(this, "mm_ServerRestart", tr("&Restart"));
    mm_ServerRestart->setProperty("HelpContext", 13222);
    connect(mm_ServerRestart, &QAction::triggered, this, &TMainForm::ServerRestartClick);
    mm_ServerDown = ServerAction(this, "mm_ServerDown", tr("&Down"));
    mm_ServerDown->setProperty("HelpContext", 13240);
    connect(mm_ServerDown, &QAction::triggered, this, &TMainForm::ServerDownClick);
    for (QAction *command : {mm_LoginStatus, mnu_TTSStatus, mm_ServerRestart, mm_ServerDown})
        mm_ServerCommands->addAction(command);
    // Qt menus do not show the tool tips of their actions unless told to. Without these two calls
    // the reasons that Explain gives for a disabled command would not appear in the menus.
    mm_ServerCommands->setToolTipsVisible(true);
    Server->setToolTipsVisible(true);
    Server->insertMenu(beforeMessages, mm_ServerCommands);
    Server->insertSeparator(beforeMessages);
    // Logins and transaction tracking can also be switched at the server itself, so the captions
    // are read afresh whenever the submenu opens.
    connect(mm_ServerCommands, &QMenu::aboutToShow, this, [this] { UpdateServerCaptions(); });
}

void TMainForm::BuildHelpCommands(QMenu *Help)
{
    mm_Whatthis = ServerAction(this, "mm_Whatthis", tr("&What's this?"));
    mm_Whatthis->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    mm_Whatthis->setIcon(ThemeIcon("help-contextual", QStyle::SP_TitleBarContextHelpButton));
    connect(mm_Whatthis, &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
    Help->addAction(mm_Whatthis);
    Help->addSeparator();
    for (const TWebItem &item : WebItems()) {
        // WebItems only marks its captions for translation; tr() looks them up here, in the
        // context they were marked with.
        QAction *web = ServerAction(this, item.Name, tr(item.Caption));
        web->setStatusTip(QString::fromLatin1(item.Address));
        web->setIcon(ThemeIcon("internet-web-browser", QStyle::SP_DriveNetIcon));
        // The lambda takes a copy, because this local ends with its pass of the loop, long before
        // a click can arrive.
        const QUrl address(QString::fromLatin1(item.Address));
        connect(web, &QAction::triggered, this, [address] {
            if (!QDesktopServices::openUrl(address))
                platform::showMessage(platform::MessageKind::Error,
                                      tr("No web browser could open %1").arg(address.toString()),
                                      platform::MessageButtons::Ok);
        });
        Help->addAction(web);
        WebActions.push_back(web);
    }
}

// The pop-up holds the same QAction objects as the View menu, not copies, so a tick changed in one
// shows in the other. Those actions and the three bars must exist before this runs.
void TMainForm::BuildBarMenu()
{
    // The bars' own pop-up: the View menu's bar items, and the button captions while the
    // button bar shows.
    ToolBarMenu = new QMenu(this);
    ToolBarMenu->setObjectName(QStringLiteral("ToolBarMenu"));
    ToolBarMenu->addAction(mm_MainBar);
    ToolBarMenu->addAction(mm_ConnBar);
    ToolBarMenu->addAction(mm_NavBarVisible);
    ToolBarMenu->addSeparator();
    ToolBarMenu->addAction(mm_MainBarCaptions);
    // This covers the state the button bar already has when the pop-up opens, while the toggled
    // connection follows changes made later.
    connect(ToolBarMenu, &QMenu::aboutToShow, this,
            [this] { mm_MainBarCaptions->setEnabled(mm_MainBar->isChecked()); });
    connect(mm_MainBar, &QAction::toggled, mm_MainBarCaptions, &QAction::setEnabled);
    for (QWidget *bar : {static_cast<QWidget *>(MainBar), static_cast<QWidget *>(NavigationBar),
                         static_cast<QWidget *>(ServerPanel)}) {
        // With this policy Qt emits customContextMenuRequested and leaves the menu to the slot.
        // The position arrives in the bar's own coordinates, so it is mapped to the screen before
        // the pop-up opens there.
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, bar](const QPoint &At) { ToolBarMenu->popup(bar->mapToGlobal(At)); });
    }
}

// Replaces the way RemoteConsoleClick starts its program. A null pointer brings back
// nw::TProcessLauncher.
void TMainForm::SetLauncher(std::shared_ptr<nw::TExecLauncher> Launcher)
{
    FLauncher = std::move(Launcher);
}

// Works through the conditions from the connection to the console rights to version 4.02, and the
// first one missing gives the reason shown. On an older server without rights, for example,
// Restart names the rights and not the version.
void TMainForm::UpdateServerCommands()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    const bool server = ref != 0;
    // The rights are asked for only while a server is current; without one they count as missing.
    const bool rights = server && FController->ConsoleRights();
    const QString name = GetCurrentServerName();
    const QString noServer = tr("No server is selected");
    const QString noRights = tr("Needs console operator rights on %1").arg(name);
    Explain(mm_RemoteConsole, server, noServer);
    Explain(mm_LoginStatus, rights, server ? noRights : noServer);
    Explain(mm_ServerDown, rights, server ? noRights : noServer);
    Explain(mm_ServerRestart, rights && FController->Version402(),
            !server   ? noServer
            : !rights ? noRights
                      : tr("%1 runs console commands for the workstation from 4.02 on only; "
                           "restart it at its console")
                            .arg(name));
    Explain(mm_Login, true, {});
    Explain(PageSetup1, true, {});
    Explain(mm_ServerSupportModules->menuAction(), rights, server ? noRights : noServer);
    // A broadcast to every station goes through the console.
    Explain(mm_Broadcast, rights, server ? noRights : noServer);
    Explain(pm_Toeveryone, rights, server ? noRights : noServer);
    // Modules and SET parameters are the console operator's, and the console reaches them on
    // servers of 4.02 or later only: an older one would answer each with an error box.
    const bool console = rights && FController->Version402();
    const QString noConsole =
        !server   ? noServer
        : !rights ? noRights
                  : tr("%1 takes modules and SET parameters from the workstation from 4.02 on "
                       "only; use its console")
                        .arg(name);
    for (QAction *command :
         {mm_LoadNLMorNCF, mm_UnloadNLM, mm_Parameters->menuAction(), mm_SetBinderyContext})
        Explain(command, console, noConsole);
    // The modules page is enabled with the pages (UpdateCommandState); where it is not for
    // these reasons, its item and button say why.
    QAction *modules = PageItems[std::size_t(pgLoadedNLM)];
    const QString modulesTip =
        console ? QString(modules->text()).remove(QLatin1Char('&')) : noConsole;
    modules->setToolTip(modulesTip);
    PageButtons[std::size_t(pgLoadedNLM)]->setToolTip(modulesTip);
    Explain(mm_StdNlm, rights, noRights);
    Explain(mm_CsNlm, rights, noRights);
    // Set directly, because Explain would clear the status tip that BuildFileCommands gave this
    // action.
    Reconnect1->setEnabled(server);
    // The captions cost queries to the server, so they are read here only if the connection or the
    // rights differ from those of the last reading. Opening the Commands submenu and the two
    // toggle commands read them as well.
    if (ref != FCaptionsRef || rights != FCaptionsRights)
        UpdateServerCaptions();
}

// Puts the server's present state into the captions of the two toggle commands and settles whether
// the TTS one can run. It also records the connection and rights it worked with, which
// UpdateServerCommands compares to avoid a needless reading.
void TMainForm::UpdateServerCaptions()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    FCaptionsRef = ref;
    FCaptionsRights = ref != 0 && FController->ConsoleRights();
    bool loginEnabled = true;
    bool ttsEnabled = true;
    // Starts as an error, so that with no server, or with a handle that does not open, TTS counts
    // as unanswered and its command stays disabled.
    std::uint32_t ttsCode = nwc::cc::InvalidConnection;
    if (ref != 0) {
        nw::ConnHandleScope handle(ref);
        if (handle.IsOpen()) {
            nw::GetServerLoginStatus(handle.Handle(), loginEnabled);
            ttsCode = nw::GetServerTtsStatus(handle.Handle(), ttsEnabled);
        }
    }
    mm_LoginStatus->setText(LoginStatusCaption(loginEnabled));
    // A query that failed says nothing about the state, so the caption then falls back to
    // "Disable"; the same code makes TtsCommandState refuse the command.
    mnu_TTSStatus->setText(TtsStatusCaption(ttsCode != 0 || ttsEnabled));
    const QString name = GetCurrentServerName();
    const TTtsState tts =
        TtsCommandState(ref != 0, FCaptionsRights, FController->Version402(), ttsCode, name);
    Explain(mnu_TTSStatus, tts.Enabled, tts.Why);
}

// Leaves the choice of program to RemoteConsoleStart and only carries it out: either a message is
// shown or a process is started with the server's name as its parameter.
void TMainForm::RemoteConsoleClick()
{
    const QString server = GetCurrentServerName();
    if (GetCurrentConnRef() == 0 || server.isEmpty())
        return;
    // Settings held by the window come first; without them the options are loaded for this call.
    const TOptions options = FSettings ? FSettings->Options() : TOptions::Load();
    const TRemoteConsoleStart start = RemoteConsoleStart(
        options.RemoteConsole, server, platform::programFile(QStringLiteral("pelto")));
    // An empty program is not a failure to start: the chosen console cannot run here, and Message
    // explains why.
    if (start.Program.isEmpty()) {
        platform::showMessage(platform::MessageKind::Information, start.Message,
                              platform::MessageButtons::Ok);
        return;
    }
    // The launcher given to SetLauncher is used if there is one, else one that starts a real
    // process.
    nw::TExecFile exec(FLauncher ? FLauncher : std::make_shared<nw::TProcessLauncher>());
    exec.CommandLine = start.Program;
    exec.Parameters = start.Parameters;
    if (!exec.Execute())
        platform::showMessage(platform::MessageKind::Error,
                              tr("Unable to start the remote console %1\r%2")
                                  .arg(start.Program, exec.LastErrorText()),
                              platform::MessageButtons::Ok);
}

namespace {

// Turns a state of the server the other way (logins, transaction tracking) and tells the
// result; a handle that cannot be opened is told as its code, like a refusal.
void ToggleServerState(nwc::ConnRef Ref,
                       const std::function<std::uint32_t(nwc::ConnHandle, bool &)> &Get,
                       const std::function<std::uint32_t(nwc::ConnHandle, bool)> &Set,
                       const QString &NowDisabled, const QString &NowEnabled)
{
    // Get and Set share this one handle, so the state that is read and the state that is written
    // belong to the same connection.
    nw::ConnHandleScope handle(Ref);
    if (!handle.IsOpen()) {
        ShowCodeError(handle.OpenResult());
        return;
    }
    bool enabled = true;
    // The new state is the opposite of what the server reports now, not of what the caption says,
    // which may be out of date. If Get fails, Set is not called and the code from Get is the one
    // shown.
    std::uint32_t code = Get(handle.Handle(), enabled);
    if (code == 0)
        code = Set(handle.Handle(), !enabled);
    // Here enabled still holds the state before the change: logins that were enabled are now
    // disabled, so true selects NowDisabled.
    if (code != 0)
        ShowCodeError(code);
    else
        platform::showMessage(platform::MessageKind::Information,
                              enabled ? NowDisabled : NowEnabled, platform::MessageButtons::Ok);
}

} // namespace

void TMainForm::LoginStatusClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    const QString server = GetCurrentServerName();
    ToggleServerState(ref, nw::GetServerLoginStatus, nw::SetServerLogin,
                      tr("Login to server %1 is now disabled").arg(server),
                      tr("Login to server %1 is now enabled").arg(server));
    // Read again after a refusal too, so the caption follows what the server reports and not what
    // was asked for.
    UpdateServerCaptions();
}

void TMainForm::TTSStatusClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    const QString server = GetCurrentServerName();
    // Same course as the login command, with the TTS calls. TtsCommandState keeps this command
    // disabled from 4.02 on, where the console has to be used.
    ToggleServerState(ref, nw::GetServerTtsStatus, nw::SetServerTts,
                      tr("TTS system on %1 is now disabled").arg(server),
                      tr("TTS system on %1 is now enabled").arg(server));
    UpdateServerCaptions();
}

// Asks first, then downs the server through a handle of its own and leaves the clean-up of the
// window to ServerWentAway. A refusal shows its code and changes nothing in the window.
void TMainForm::ServerDownClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    // Taken before the call, because ServerWentAway makes another server current and still has to
    // name this one.
    const QString server = GetCurrentServerName();
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              tr("The operation will clear all connections and close all opened "
                                 "files!\rAre you sure you want to down the server?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    // Declared outside the block so that it outlives the handle, whose scope ends before the
    // server list is read again.
    std::uint32_t code = 0;
    {
        nw::ConnHandleScope handle(ref);
        if (!handle.IsOpen())
            return;
        nw::BeginBusy();
        code = nw::DownServer(handle.Handle(), false);
        nw::EndBusy();
    }
    if (code != 0) {
        ShowCodeError(code);
        return;
    }
    ServerWentAway(server);
}

// Unlike the down command, this sends a console command line, which is why UpdateServerCommands
// enables it from 4.02 on only. The result is just tested for zero, and a failure is told without
// a number.
void TMainForm::ServerRestartClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    const QString server = GetCurrentServerName();
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              tr("The operation will clear all connections and close all opened "
                                 "files!\rAre you sure you want to restart server?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    nw::BeginBusy();
    const std::int32_t result = nw::ExecuteConsoleCommands(ref, {QStringLiteral("Restart server")});
    nw::EndBusy();
    if (result != 0) {
        platform::showMessage(platform::MessageKind::Error, tr("Can't execute server command"),
                              platform::MessageButtons::Ok);
        return;
    }
    ServerWentAway(server);
}

// Shared ending of down and restart, to be called only after the server has accepted the command.
// The order matters: the list is refilled, then a server is chosen from it, then the commands are
// updated for that choice.
void TMainForm::ServerWentAway(const QString &Server)
{
    // The workstation's connection went with the server: the list of attached servers is read
    // again and another one becomes current.
    FWentAway = Server;
    FWentAwayText = tr("Server %1 went down; its connections are cleared").arg(Server);
    // The message stays for ten seconds; the text is also kept in FWentAwayText.
    statusBar()->showMessage(FWentAwayText, 10000);
    Connections->FillConnections();
    if (Connections->count() > 0) {
        // A primary index of 0 or below falls back to the first entry: -1 selects item 0, while 2
        // selects item 2. The count was checked above, so item 0 exists.
        const int primary = Connections->GetPrimaryIndex();
        SelectServerByName(nullptr, Connections->itemText(primary > 0 ? primary : 0));
    } else {
        // With no server left, the name of the one that went down must not stay in the box.
        ConnectTo->clearEditText();
    }
    UpdateCommandState();
}

// An agent counts as loaded when its NCP extension is registered on the server; the module's file
// name plays no part. Without a server both items are unchecked.
void TMainForm::UpdateAgentChecks()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    mm_StdNlm->setChecked(ref != 0 && nw::IsNCPExtensionRegistered(ref, "ORVEK:STD3"));
    mm_CsNlm->setChecked(ref != 0 && nw::IsNCPExtensionRegistered(ref, "ORVEK:CS3"));
}

void TMainForm::ToggleAgent(QAction *Item, const QString &Module, const QByteArray &Extension)
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    // The item's check was flipped by the click: checked now means it was not loaded.
    const bool load = Item->isChecked();
    // The results of loading and unloading are not looked at here. Whether it worked is judged
    // below, by the extension being registered or not.
    nw::BeginWaitCursor();
    if (load)
        nw::EnsureAgentModule(ref, Module, Extension);
    else
        nw::UnloadAgentNLM(ref, Module.toLatin1());
    nw::EndWaitCursor();
    // Cleared before asking again, or the answer could be the one remembered from before the
    // change.
    nw::ClearNCPExtensionCache();
    const bool registered = nw::IsNCPExtensionRegistered(ref, Extension);
    // The check ends up showing the real state, so a failed load unticks the item again.
    // setChecked does not emit triggered, so this does not start another toggle.
    Item->setChecked(registered);
    // Load wanted but extension absent, or unload wanted but extension still there: either
    // mismatch is reported as a failure.
    if (registered != load)
        platform::showMessage(platform::MessageKind::Error,
                              load ? tr("Unable to load module\r%1").arg(Module)
                                   : tr("Unable to unload module\r%1").arg(Module),
                              platform::MessageButtons::Ok);
    CheckAgentModules();
}

void TMainForm::StdNlmClick()
{
    ToggleAgent(mm_StdNlm, QStringLiteral("ZP5LIB.NLM"), "ORVEK:STD3");
}

void TMainForm::CsNlmClick()
{
    // The remote-process agent goes with the one-shot agent: loading it loads that one too,
    // unloading it unloads that one too. Both items show the state before the click here.
    const bool wasLoaded = !mm_CsNlm->isChecked();
    // Example: both agents are unloaded and this item is clicked, so wasLoaded is false and equals
    // the other item's check. That item is ticked and loaded first, then this one. If the other
    // agent is already in the wanted state, it is left alone.
    if (mm_StdNlm->isChecked() == wasLoaded) {
        mm_StdNlm->setChecked(!wasLoaded);
        // Called directly, since setChecked alone does not emit triggered. ToggleAgent then finds
        // the check already flipped, as after a real click.
        StdNlmClick();
    }
    ToggleAgent(mm_CsNlm, QStringLiteral("ZP5CS.NLM"), "ORVEK:CS3");
}

// The dialog's outcome is not examined: the server list, the view and the commands are brought up
// to date however it was closed.
void TMainForm::LoginClick()
{
    nw::ShowLoginDialog();
    Connections->FillConnections();
    if (ARefresh->isEnabled())
        ARefresh->trigger();
    UpdateCommandState();
}

// Attaches to the current server again and selects it by name. Errors are passed to AppException,
// because an exception must not leave a slot and travel through Qt's event loop.
void TMainForm::ReconnectClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    const QString server = GetCurrentServerName();
    if (ref == 0 || server.isEmpty())
        return;
    try {
        QByteArray attached;
        // The call takes the name in the OEM character set, while the window holds it as Unicode
        // text.
        nw::AttachServer(ref, nw::AnsiToOemStr(server), true, attached);
        SelectServerByName(this, server);
    } catch (...) {
        AppException(std::current_exception());
    }
}

void TMainForm::PageSetupClick()
{
    // Checked before a QPrinter is made: with no printer on the workstation the user gets a
    // message instead of the dialog.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        platform::showMessage(platform::MessageKind::Error,
                              tr("There is no default printer currently selected"),
                              platform::MessageButtons::Ok);
        return;
    }
    try {
        QPrinter printer;
        QPageSetupDialog dialog(&printer, this);
        dialog.exec();
    } catch (const std::exception &error) {
        platform::showMessage(platform::MessageKind::Error, QString::fromLocal8Bit(error.what()),
                              platform::MessageButtons::Ok);
    }
}

} // namespace console
