// The main window's commands on the current server's connections and clock: the Clear and
// Message buttons with the message menu, the Server menu's messages and its date and time; and
// what the connection pages ask of the window (their host).

#include "console/ConsoleImages.h"
#include "console/FNLMPage.h"
#include "console/MainFormServerRules.h"
#include "console/MessageRules.h"
#include "console/NlmPageRules.h"
#include "console/ServerPage.h"
#include "console/main.h"
#include "console/uDateTimeDlg.h"
#include "console/uNLMLoadDlg.h"
#include "console/uSendMsgBox.h"
#include "console/uSendMsgDlg.h"
#include "console/uSetings.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uServ.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/MessageBox.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QKeySequence>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace console {

namespace {

// Builds the Server menu and the Clear and Message buttons, and runs what they trigger against the
// current server. Menu items, buttons and the callbacks given to the pages end in the same
// handlers, and those that talk to the server first read GetCurrentConnRef() and do nothing when
// it is 0. UpdateConnectionCommands enables or disables the actions from the current page and
// server; it dereferences them unchecked, so BuildServerMenu and BuildConnectionButtons must both
// have run before it. Messages share one TSendMsgBox, made on first use. Failures are shown to the
// user from within the handler.
QAction *CommandAction(QObject *Owner, const char *Name, const QString &Text)
{
    auto *action = new QAction(Text, Owner);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

// The hourglass for the length of a call to the server.
struct TWaitScope
{
    // The pair is tied to a scope so that an exception or early return still takes the hourglass
    // down; copying is deleted because a copy would end the wait a second time.
    TWaitScope() { nw::BeginWaitCursor(); }
    ~TWaitScope() { nw::EndWaitCursor(); }
    TWaitScope(const TWaitScope &) = delete;
    TWaitScope &operator=(const TWaitScope &) = delete;
};

} // namespace

QMenu *TMainForm::BuildServerMenu()
{
    QMenu *server = new QMenu(tr("&Server"), MainMenu1);
    server->setObjectName(QStringLiteral("mm_Server"));
    mm_LoadNLMorNCF = CommandAction(this, "mm_LoadNLMorNCF", tr("&Load/Execute..."));
    mm_LoadNLMorNCF->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    mm_LoadNLMorNCF->setStatusTip(tr("Execute command or load nlm"));
    mm_LoadNLMorNCF->setProperty("HelpContext", 13320);
    // The action passes itself as sender, which opens the dialog on its command sheet; the pages'
    // LoadModule callback passes null and gets the module sheet.
    connect(mm_LoadNLMorNCF, &QAction::triggered, this, [this] { LoadOrExecute(mm_LoadNLMorNCF); });
    server->addAction(mm_LoadNLMorNCF);
    mm_UnloadNLM = CommandAction(this, "mm_UnloadNLM", tr("&Unload NLM"));
    mm_UnloadNLM->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    mm_UnloadNLM->setProperty("HelpContext", 13310);
    connect(mm_UnloadNLM, &QAction::triggered, this, &TMainForm::UnloadNLMClick);
    server->addAction(mm_UnloadNLM);
    server->addSeparator();
    mm_Broadcast = CommandAction(this, "mm_Broadcast", tr("&Broadcast..."));
    mm_Broadcast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    mm_Broadcast->setStatusTip(tr("Send a message to every station of the server"));
    connect(mm_Broadcast, &QAction::triggered, this, &TMainForm::BroadcastClick);
    server->addAction(mm_Broadcast);
    mm_SendMessageTo = CommandAction(this, "mm_SendMessageTo", tr("&Send message to..."));
    mm_SendMessageTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(mm_SendMessageTo, &QAction::triggered, this, &TMainForm::SendMessageToClick);
    server->addAction(mm_SendMessageTo);
    server->addSeparator();
    mm_ServerDateAndTime =
        CommandAction(this, "mm_ServerDateAndTime", tr("Change &date and time..."));
    connect(mm_ServerDateAndTime, &QAction::triggered, this, &TMainForm::ServerDateAndTimeClick);
    server->addAction(mm_ServerDateAndTime);
    BuildSetCommands(server);
    BuildServerStateCommands(server);
    return server;
}

void TMainForm::BuildConnectionButtons()
{
    AClrConn = CommandAction(this, "AClrConn", tr("Clear"));
    AClrConn->setToolTip(tr("Clear connection"));
    AClrConn->setIcon(ThemeIcon("edit-clear", QStyle::SP_DialogDiscardButton));
    // Starts disabled and stays so until UpdateConnectionCommands finds a server and a page whose
    // selection can be cleared.
    AClrConn->setEnabled(false);
    connect(AClrConn, &QAction::triggered, this, &TMainForm::BtnClrConnClick);
    MainBar->addAction(AClrConn);
    // The tool bar makes the button when the action is added, so it can be looked up only after
    // addAction. The cast gives null if the bar used another kind of widget, hence the check.
    BtnClrConn = qobject_cast<QToolButton *>(MainBar->widgetForAction(AClrConn));
    if (BtnClrConn)
        BtnClrConn->setObjectName(QStringLiteral("BtnClrConn"));

    MessageMenu = new QMenu(this);
    MessageMenu->setObjectName(QStringLiteral("MessageMenu"));
    // Both entries of this menu reuse the slots of the Server menu's Broadcast and Send message
    // items, so a change to either slot shows in both places.
    pm_Toeveryone = CommandAction(this, "pm_Toeveryone", tr("To everyone"));
    connect(pm_Toeveryone, &QAction::triggered, this, &TMainForm::BroadcastClick);
    MessageMenu->addAction(pm_Toeveryone);
    pm_ToSelUsers = CommandAction(this, "pm_ToSelUsers", tr("To selected..."));
    connect(pm_ToSelUsers, &QAction::triggered, this, &TMainForm::SendMessageToClick);
    MessageMenu->addAction(pm_ToSelUsers);

    ASendMsg = CommandAction(this, "ASendMsg", tr("Message"));
    ASendMsg->setToolTip(tr("Send message"));
    ASendMsg->setIcon(ThemeIcon("mail-send", QStyle::SP_ArrowRight));
    ASendMsg->setEnabled(false);
    ASendMsg->setMenu(MessageMenu);
    connect(ASendMsg, &QAction::triggered, this, &TMainForm::BtnSendMsgClick);
    MainBar->addAction(ASendMsg);
    BtnSendMsg = qobject_cast<QToolButton *>(MainBar->widgetForAction(ASendMsg));
    if (BtnSendMsg) {
        BtnSendMsg->setObjectName(QStringLiteral("BtnSendMsg"));
        // A click sends to the page's selection; the arrow offers everyone or a choice.
        BtnSendMsg->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Makes the box on the first call, loading its saved state once, and returns the same one
// afterwards; the broadcast, the message to a selection and the send dialog all work on it.
TSendMsgBox &TMainForm::SendMsgBox()
{
    if (!FSendMsgBox) {
        FSendMsgBox = new TSendMsgBox(this);
        FSendMsgBox->LoadState();
    }
    return *FSendMsgBox;
}

// Gives null both for an index without a page and for a page that is not a TServerPage, so callers
// have to test the result.
TServerPage *TMainForm::ServerPage(int Index) const
{
    return PageExists(Index) ? dynamic_cast<TServerPage *>(FPages[std::size_t(Index)].data())
                             : nullptr;
}

// Packs what a page may ask of the window into callbacks. They capture this window, so the host
// must not be called after the window is gone. Connections is read once, here, and must already be
// set; the other answers are worked out anew at each call.
TServerPageHost TMainForm::PageHost()
{
    TServerPageHost host;
    host.CurrentConnRef = [this] { return GetCurrentConnRef(); };
    host.Connections = Connections;
    host.HasConsoleRights = [this] { return FController->TestConsoleRights(); };
    host.Version402 = [this] { return FController->Version402(); };
    // The page's commands and whether it prints follow what it shows.
    host.UpdateCommands = [this] {
        UpdateCommandState();
        UpdatePrintState();
    };
    // Clear counts as available only if its action is enabled and the bar holding it is switched
    // on and not hidden.
    host.ClearButtonEnabled = [this] {
        return AClrConn->isEnabled() && mm_MainBar->isChecked() && !MainBar->isHidden();
    };
    host.MessageClick = [this] { BtnSendMsgClick(); };
    host.SendMsgBox = [this] { return &SendMsgBox(); };
    // Without a settings object the options are loaded afresh at each call.
    host.Options = [this] { return FSettings ? FSettings->Options() : TOptions::Load(); };
    host.ShowException = [this](std::exception_ptr Error) { AppException(Error); };
    host.SetWindowEnabled = [this](bool On) { SetWindowEnabled(On); };
    host.LoadModule = [this] { LoadOrExecute(nullptr); };
    return host;
}

// Recomputes the enabled state from scratch, so it can be called after any change of page,
// selection or server.
void TMainForm::UpdateConnectionCommands()
{
    const int page = FController->CurrentPage();
    const bool pages = !FController->InstallViewShown() && !ClientPanel->isHidden();
    const bool server = GetCurrentConnRef() != 0;
    TServerPage *serverPage =
        (page == pgActiveConns || page == pgOpenFiles) ? ServerPage(page) : nullptr;
    // Clear needs a selection on the connections or open files page, while Message needs only a
    // server and visible pages. With pgLoadedNLM current, serverPage is null: Clear goes grey but
    // Message stays usable.
    AClrConn->setEnabled(pages && server && serverPage && serverPage->CanClearSelection());
    ASendMsg->setEnabled(pages && server);
    for (QAction *command : {mm_SendMessageTo, mm_ServerDateAndTime})
        command->setEnabled(server);
    // The broadcast, the modules and the SET parameters are the console operator's
    // (UpdateServerCommands, with the reasons).
    UpdateServerCommands();
}

void TMainForm::BtnClrConnClick()
{
    // The page is looked up again at the click, and on any page but these two the click does
    // nothing.
    const int page = FController->CurrentPage();
    if (TServerPage *serverPage =
            (page == pgActiveConns || page == pgOpenFiles) ? ServerPage(page) : nullptr)
        serverPage->ClearSelection();
}

// Sends to whatever the current page has selected; the page supplies both the target and its kind,
// and the kind decides the caption here and the meaning of the target in SendBroadcastMessage.
void TMainForm::BtnSendMsgClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    QString target;
    int kind = 0;
    const int page = FController->CurrentPage();
    if (TServerPage *serverPage =
            (page == pgActiveConns || page == pgOpenFiles) ? ServerPage(page) : nullptr)
        serverPage->GetSelectedTarget(target, kind);
    // No target means another page is current or nothing is selected there; the user then picks
    // the recipients in the dialog.
    if (target.isEmpty()) {
        SendMessageToClick();
        return;
    }
    QString comment;
    switch (kind) {
    case nw::tkUser:
        comment = tr("All connections of:\r%1").arg(target);
        break;
    case nw::tkFile:
        comment = tr("All connections locking file:\r%1").arg(target);
        break;
    // Any kind other than a user or a file is described as a single connection.
    default:
        comment = tr("Connection:\r%1").arg(target);
        break;
    }
    QString text;
    // A cancelled box and an accepted but empty text end alike: nothing is sent.
    if (!SendMsgBox().Execute(comment, text) || text.isEmpty())
        return;
    // Exceptions must not leave a slot into Qt's event loop, so they stop here. The wait scope
    // sits inside the try, so the hourglass is already gone when AppException runs.
    try {
        TWaitScope wait;
        nw::SendBroadcastMessage(ref, target, text, kind);
    } catch (...) {
        AppException(std::current_exception());
    }
}

void TMainForm::BroadcastClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    QString text;
    if (!SendMsgBox().Execute(tr("All users connected to server: %1").arg(GetCurrentServerName()),
                              text) ||
        text.isEmpty())
        return;
    try {
        TWaitScope wait;
        // The target is left empty because tkAllStations addresses the whole server.
        nw::SendBroadcastMessage(ref, QString(), text, nw::tkAllStations);
    } catch (...) {
        AppException(std::current_exception());
    }
}

void TMainForm::SendMessageToClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    try {
        // The dialog borrows the window's shared message box instead of making its own.
        TSendMsgDlg dialog(SendMsgBox(), this);
        dialog.Execute(ref);
    } catch (...) {
        AppException(std::current_exception());
    }
}

void TMainForm::ServerDateAndTimeClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    // One handle serves the first reading, the second reading and the setting, and stays open
    // while the dialog is up; the scope closes it on every return.
    nw::ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    nwc::ServerDateTime now;
    if (const std::uint32_t code = nw::GetServerDateTime(handle.Handle(), now)) {
        platform::showMessage(
            platform::MessageKind::Error,
            tr("Unable to read the server's date and time\rError number %1")
                .arg(QStringLiteral("%1").arg(code & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper()),
            platform::MessageButtons::Ok);
        return;
    }
    // The dialog edits these copies, so the reading in now stays as the server gave it.
    std::uint8_t year = now.year, month = now.month, day = now.day;
    std::uint8_t hour = now.hour, minute = now.minute, second = now.second;
    bool timeChanged = false;
    TDateTimeDlg dialog(this);
    if (!dialog.Execute(year, month, day, hour, minute, second, timeChanged))
        return;
    // Starting from the reading keeps every field that is not overwritten below.
    nwc::ServerDateTime value = now;
    value.year = year;
    value.month = month;
    value.day = day;
    if (timeChanged) {
        value.hour = hour;
        value.minute = minute;
        value.second = second;
    } else {
        // Only the date was edited: the time of day is read again just before setting, so that
        // the server's clock does not jump back by the time the dialog was open.
        nwc::ServerDateTime later;
        // If the dialog opened at 10:00:00 and was accepted at 10:02:30, the time set is 10:02:30.
        // Should this second reading fail, the time from the first one is used.
        if (nw::GetServerDateTime(handle.Handle(), later) == 0) {
            value.hour = later.hour;
            value.minute = later.minute;
            value.second = later.second;
        }
    }
    if (const std::uint32_t code = nw::SetServerDateTime(handle.Handle(), value))
        platform::showMessage(platform::MessageKind::Error, OperationErrorText(code),
                              platform::MessageButtons::Ok);
}

// Runs the dialog, then carries out the sheet it was accepted on: console commands, a module load
// or an NCF file. A non-null Sender opens the command sheet, null the module sheet; a ModuleName
// is filled in beforehand in upper case, with the focus moved on to its parameters.
void TMainForm::LoadOrExecute(QObject *Sender, const QString &ModuleName)
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    const QString serverFolder = ModuleBrowseFolder(GetCurrentServerName());
    TNLMLoadDlg dialog(ref, ModuleFolder, serverFolder, this);
    dialog.ShowSheet(Sender ? TNLMLoadDlg::shCMD : TNLMLoadDlg::shNLM);
    if (!ModuleName.isEmpty()) {
        dialog.EdNLMName->setEditText(ModuleName.toUpper());
        dialog.EdNLmParams->setFocus();
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Stays empty unless a module load succeeds; it names the module to select in the list at the
    // end.
    QString loaded;
    {
        // The inner block closes the connection handles before the module page is brought up to
        // date.
        nw::ConnHandleScope handle(ref);
        if (!handle.IsOpen())
            return;
        // The folder chosen in the dialog as the start of a load line or an NCF path, with the
        // connection of its server: the dialog's own folder is the server's search paths'.
        const QString folder = dialog.BrowseFolder();
        QString path;
        // With the dialog's own folder unchanged, the target is the current server and path stays
        // empty, so the bare name is used.
        nwc::ConnHandle target = handle.Handle();
        nwc::ConnHandle parsed = 0;
        if (folder.compare(serverFolder, Qt::CaseInsensitive) != 0) {
            nwc::OemString volumePath;
            // For another folder the current server must not be used by mistake, so the target is
            // cleared and set again only if the path parses.
            target = 0;
            if (nw::NWClient().workstationFiles().parseNetWarePath(folder, parsed, volumePath) ==
                0) {
                target = parsed;
                path = VolumeLoadPath(nw::OemToAnsiStr(volumePath));
            }
        }
        // The lambda copies parsed, so the guard has to be made after parsing. It closes only the
        // handle that parsing opened; the current server's belongs to the scope above.
        const auto closeParsed = qScopeGuard([parsed] {
            if (parsed)
                nw::NWClient().connections().closeConnHandle(parsed);
        });
        const QString server = UncServerName(folder);
        nwc::ServerManagement &management = nw::NWClient().serverManagement();
        switch (dialog.Sheet()) {
        case TNLMLoadDlg::shCMD: {
            nw::BeginBusy();
            // Console commands go to the current server through ref, whatever folder was browsed
            // to.
            const std::int32_t result = nw::ExecuteConsoleCommands(ref, dialog.CommandLines());
            nw::EndBusy();
            if (result != 0)
                platform::showMessage(
                    platform::MessageKind::Error,
                    ServerUnableToExecuteText(GetCurrentServerName(),
                                              QString::fromLatin1(nw::TempNcfFileName)),
                    platform::MessageButtons::Cancel);
            break;
        }
        case TNLMLoadDlg::shNLM: {
            const QString line =
                ModuleLoadLine(path, dialog.ModuleName(), dialog.ModuleParameters());
            // Begins as a failure, so that a folder without a usable connection is reported like a
            // load the server refused.
            std::int32_t result = -1;
            if (target) {
                nw::BeginBusy();
                result = management.loadModule(target, nw::AnsiToOemStr(line));
                // The busy state ends before the message box, which waits for the user.
                nw::EndBusy();
            }
            if (result != 0)
                platform::showMessage(platform::MessageKind::Error,
                                      ServerUnableToLoadText(server, line),
                                      platform::MessageButtons::Cancel);
            else
                loaded = dialog.ModuleName();
            break;
        }
        case TNLMLoadDlg::shNCF: {
            const QString file = path + dialog.NcfName();
            if (target && management.runNcfFile(target, nw::AnsiToOemStr(file)) != 0)
                platform::showMessage(platform::MessageKind::Error,
                                      ServerUnableToExecuteText(server, file),
                                      platform::MessageButtons::Cancel);
            break;
        }
        }
    }
    // Only a module page that is in view is brought up to date, and this happens after a failed
    // load or another sheet's command too, then with an empty name to select.
    if (FController->CurrentPage() == pgLoadedNLM)
        if (auto *page = qobject_cast<TNlmListForm *>(ServerPage(pgLoadedNLM))) {
            page->Activate();
            page->SelectModule(loaded);
        }
}

void TMainForm::UnloadNLMClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    auto *page = qobject_cast<TNlmListForm *>(ServerPage(pgLoadedNLM));
    // On the page its selection is what goes; with none there the dialog asks, as elsewhere.
    if (FController->CurrentPage() == pgLoadedNLM && page && !page->SelectedModule().isEmpty()) {
        page->UnloadSelected();
        return;
    }
    // The page may be null here, when it does not exist; the dialog works from the connection
    // given beside it.
    TNlmListForm::UnloadModuleDialog(page, ref, this);
}

} // namespace console
