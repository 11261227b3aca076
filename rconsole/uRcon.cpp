/*
 * Builds and runs the remote console window: a server box, a tree browser, a list of screens, the
 * terminal and its menus. The hidden box Connections decides which server is current; typed names,
 * list picks and the tree browser all end in selecting an entry there, and ConnectionsChange then
 * passes the connection to the terminal. Screens come the other way: the terminal reports its list
 * and its active screen, the handlers put them into ScrList, and ScrListChange tells the terminal
 * which one to show. Flags such as FInChange, FPickPending and FScreenPicked keep one user action
 * from being handled twice while boxes refill or close. Stored options are read at the first show,
 * and the destructor saves them before it takes the controls down in a fixed order.
 */
#include "rconsole/uRcon.h"

#include "nw/Execfile.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uServ.h"
#include "nw/widgets/DesktopLauncher.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/uMultiConnect.h"
#include "platform/CodePage.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"
#include "rconsole/RCon.h"
#include "rconsole/RconAbout.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontInfo>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <vector>

namespace rconsole {

namespace {

// The fewest rows the drop-down tree browser stands tall.
constexpr int DropDownMinItems = 5;

// The server box, which fills its list each time it drops down.
class TServerBox final : public nw::TOrvekComboBox
{
public:
    using nw::TOrvekComboBox::TOrvekComboBox;
    // Called before the list opens; may be left empty, in which case the box drops down with the
    // items it has.
    std::function<void()> OnDropDown;

    // The callback runs before the base class opens the list, so the popup is laid out for the new
    // items and not for the old ones.
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        nw::TOrvekComboBox::showPopup();
    }
};

QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    // A theme can return an icon object that has no picture in it, so the 16 pixel image is tried
    // too before the style's own icon is given up.
    const QIcon Icon = QIcon::fromTheme(QString::fromLatin1(Name));
    if (!Icon.isNull() && !Icon.pixmap(16, 16).isNull())
        return Icon;
    return QApplication::style()->standardIcon(Fallback);
}

QIcon ConnImage(bool Attached)
{
    return QIcon(Attached ? QStringLiteral(":/rconsole/server-attached.svg")
                          : QStringLiteral(":/rconsole/server-detached.svg"));
}

QToolButton *FlatButton(QWidget *Parent, const char *Name, const QIcon &Icon, const QString &Hint)
{
    auto *Button = new QToolButton(Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setAutoRaise(true);
    Button->setIcon(Icon);
    Button->setIconSize({16, 16});
    Button->setToolTip(Hint);
    return Button;
}

// The server names the bindery of Ref hears of and those attached, each once, in order.
QStringList KnownServers(nwc::ConnRef Ref, const QStringList &Attached, QStringList Items)
{
    // Items comes in by value with the names the box already holds, so earlier entries survive the
    // merge. Without a connection (Ref 0) there is no bindery to ask and just the attached servers
    // are added.
    QStringList Bindery;
    if (Ref != 0)
        nw::GetServerList(Ref, Bindery);
    nw::AddNewStrings(Items, Bindery);
    nw::AddNewStrings(Items, Attached);
    Items.sort(Qt::CaseInsensitive);
    return Items;
}

// Ends a busy period on every way out of a scope.
struct TBusy
{
    TBusy() { nw::BeginBusy(); }
    ~TBusy() { nw::EndBusy(); }
    // A copy would end the same busy period a second time from its own destructor.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

} // namespace

// The order of building matters: the strip creates the Options button and the terminal its own
// widget, and BuildMenus hangs menus on both. ExecFile1 is given FLauncher and not the parameter,
// which has been moved from by then.
TRConForm::TRConForm(const QString &ServerArgument, std::shared_ptr<nw::TExecLauncher> Launcher,
                     std::unique_ptr<IRConTransport> Transport, QWidget *Parent)
    : QWidget(Parent), FServerArgument(ServerArgument),
      FLauncher(Launcher ? std::move(Launcher) : nw::DesktopLauncher()),
      ExecFile1(std::make_unique<nw::TExecFile>(FLauncher))
{
    setObjectName(QStringLiteral("RConForm"));
    setWindowTitle(tr("Pelto"));
    // A console screen has one size: the window fits it and cannot be resized or maximised.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    // Ties the window's size to the layout's size hint, so a new font that resizes the terminal
    // resizes the window with it.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    BuildStrip();
    BuildTerminal(std::move(Transport));
    BuildMenus();
    // Runs after the three Build methods because it can only reach controls that exist; one
    // created later would need its own KeepFormKeys call.
    for (QWidget *Control : findChildren<QWidget *>())
        KeepFormKeys(Control);
    ConnectTo->setFocus();

    // Asking for the connection may select one and report a change. With the flag down
    // ConnectionsChange returns at once, so no server is contacted before the window is shown.
    FInitialised = false;
    Connections->GetConnRef();
    FInitialised = true;
}

TRConForm::~TRConForm()
{
    // The options are kept however the window goes; then nothing reaches this window's handlers
    // any more while the controls go: the terminal's polling thread first, then the rest.
    if (FState) {
        // Saving calls SaveState, which reads the terminal's font, so it must happen while TermWin
        // is alive. A window that was never shown has no FState and stores nothing.
        FState->save();
        delete FState;
        FState = nullptr;
    }
    // Covers descendants at every depth. Controls can still emit signals or get events while they
    // are being destroyed, and those would reach a form that is partly gone.
    for (QObject *Child : findChildren<QObject *>()) {
        Child->removeEventFilter(this);
        disconnect(Child, nullptr, this, nullptr);
    }
    delete TermWin;
    // SelectServer tests this pointer, so a late callback from the tree browser ends there instead
    // of using the deleted terminal.
    TermWin = nullptr;
    // Deleting direct children is enough, as each takes its own descendants along; a recursive
    // list would delete those twice. Left to the QWidget destructor, this would happen after the
    // form's members are gone.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

// Creates the controls from left to right and wires them up. Some of the handlers use TermWin,
// which does not exist yet; they may do so because they run later, on user action.
void TRConForm::BuildStrip()
{
    auto *Strip = new QWidget(this);
    Strip->setObjectName(QStringLiteral("ToolStrip"));
    auto *Row = new QHBoxLayout(Strip);
    Row->setContentsMargins(4, 3, 4, 3);
    Row->setSpacing(2);

    // The typed pointer is kept for OnDropDown below, which ConnectTo does not offer.
    auto *Box = new TServerBox(Strip);
    ConnectTo = Box;
    ConnectTo->setObjectName(QStringLiteral("ConnectTo"));
    ConnectTo->setToolTip(tr("Server name or address"));
    ConnectTo->lineEdit()->setMaxLength(48);
    ConnectTo->SetHistoryLen(25);
    ConnectTo->SetMinLengthComplete(2);
    ConnectTo->setMaxVisibleItems(15);
    ConnectTo->SetItemHeight(18);
    ConnectTo->SetOwnerDraw(true);
    ConnectTo->OnDrawItem = [this](QPainter &Painter, const QRect &Rect, int Index, bool Selected) {
        DrawConnectToItem(Painter, Rect, Index, Selected);
    };
    ConnectTo->setMinimumWidth(ConnectTo->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 12);
    Box->OnDropDown = [this] { ConnectToDropDown(); };
    // Enter connects at once; a pick from the list connects once the list has closed. Enter on
    // a text that names an item also activates that item: only a pick counts there.
    connect(ConnectTo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        ConnectTo->hidePopup();
        // Disarms the pick that closing the list has just armed. Otherwise the activation that
        // Enter can cause would resolve the same server a second time.
        FPickPending = false;
        ResolveServer();
    });
    // Closing the list arms the flag for a moment: an activation that follows directly counts as a
    // pick. The queued call disarms it on the next pass of the event loop, so a list closed
    // without a choice leaves nothing pending.
    connect(ConnectTo, &nw::TOrvekComboBox::CloseUp, this, [this] {
        FPickPending = true;
        QMetaObject::invokeMethod(
            this, [this] { FPickPending = false; }, Qt::QueuedConnection);
    });
    connect(ConnectTo, &QComboBox::activated, this, &TRConForm::ConnectToPicked);
    Row->addWidget(ConnectTo, 1);

    sbt_Servers =
        FlatButton(Strip, "sbt_Servers", ThemeIcon("network-workgroup", QStyle::SP_DriveNetIcon),
                   tr("NDS trees"));
    // A click drops the tree browser down or takes it back; the arrow opens the menu of trees.
    sbt_Servers->setPopupMode(QToolButton::MenuButtonPopup);
    // The pressed look stands for the open tree browser; ServersButtonClick and ShowServerTree set
    // it.
    sbt_Servers->setCheckable(true);
    connect(sbt_Servers, &QToolButton::clicked, this, &TRConForm::ServersButtonClick);
    NDSTreePopUp = new QMenu(sbt_Servers);
    NDSTreePopUp->setObjectName(QStringLiteral("NDSTreePopUp"));
    NDSTreePopUp->setToolTipsVisible(true);
    connect(NDSTreePopUp, &QMenu::aboutToShow, this, &TRConForm::RebuildTreeMenu);
    sbt_Servers->setMenu(NDSTreePopUp);
    Row->addWidget(sbt_Servers);
    NDSDropDown = new nw::TMultiConnectDlg(this);
    NDSDropDown->SetPopUpButton(sbt_Servers);
    Row->addSpacing(6);

    ScrList = new nw::TOrvekComboBox(Strip);
    ScrList->setObjectName(QStringLiteral("ScrList"));
    ScrList->setEditable(false);
    ScrList->setToolTip(tr("Screen name"));
    ScrList->SetItemHeight(15);
    ScrList->SetOwnerDraw(true);
    ScrList->setMaxVisibleItems(20);
    ScrList->OnDrawItem = [this](QPainter &Painter, const QRect &Rect, int Index, bool Selected) {
        DrawScrListItem(Painter, Rect, Index, Selected);
    };
    ScrList->setMinimumWidth(ScrList->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 16);
    // With the list closed, as when stepping with the arrow keys, nothing else would follow, so
    // the change is handled right here.
    connect(ScrList, &QComboBox::activated, this, [this] {
        // A pick from the open list is handled once the list has closed.
        if (!FScreenPicked)
            ScrListChange();
    });
    connect(ScrList, &nw::TOrvekComboBox::CloseUp, this, &TRConForm::ScrListCloseUp);
    Row->addWidget(ScrList, 2);

    spbLeft = FlatButton(Strip, "spbLeft", ThemeIcon("go-previous", QStyle::SP_ArrowLeft),
                         tr("Previous screen"));
    connect(spbLeft, &QToolButton::clicked, this, &TRConForm::PreviousScreen);
    Row->addWidget(spbLeft);
    spbRight = FlatButton(Strip, "spbRight", ThemeIcon("go-next", QStyle::SP_ArrowRight),
                          tr("Next screen"));
    connect(spbRight, &QToolButton::clicked, this, &TRConForm::NextScreen);
    Row->addWidget(spbRight);
    // Nothing to pick yet; ShowScreenState enables the three once the list has entries.
    ScrList->setEnabled(false);
    spbLeft->setEnabled(false);
    spbRight->setEnabled(false);
    Row->addSpacing(6);

    sbp_Options = FlatButton(Strip, "sbp_Options",
                             ThemeIcon("configure", QStyle::SP_FileDialogDetailedView), QString());
    sbp_Options->setText(tr("Options"));
    sbp_Options->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbp_Options->setPopupMode(QToolButton::InstantPopup);
    Row->addWidget(sbp_Options);
    sbp_Help = FlatButton(Strip, "sbp_Help",
                          ThemeIcon("help-contents", QStyle::SP_DialogHelpButton), tr("Help"));
    connect(sbp_Help, &QToolButton::clicked, this, &TRConForm::HelpClick);
    Row->addWidget(sbp_Help);

    // The attached servers: never shown, the server box stands for them.
    Connections = new nw::TNWConnRefBox(Strip);
    Connections->setObjectName(QStringLiteral("Connections"));
    Connections->hide();
    connect(Connections, &nw::TNWConnRefBox::Change, this, &TRConForm::ConnectionsChange);
    // ConnectionsChange ignores changes while this box's list is open, so closing it has to run
    // the change that was held back.
    connect(Connections, &nw::TOrvekComboBox::CloseUp, this, [this] {
        TermWin->setFocus();
        ConnectionsChange();
    });

    layout()->addWidget(Strip);
}

// Takes over the transport and hands it on to the terminal; the form keeps no reference to it.
void TRConForm::BuildTerminal(std::unique_ptr<IRConTransport> Transport)
{
    TermWin = new TRCon(this, std::move(Transport));
    TermWin->setObjectName(QStringLiteral("TermWin"));
    TermWin->SetBackColor(Qt::black);
    TermWin->SetTextColor(Qt::white);
    TermWin->SetColumns(80);
    TermWin->SetRows(25);
    TermWin->SetCursor(false);
    TermWin->SetAutoActivate(FOptions.AutoActivate());
    TermWin->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys go from the terminal's signal straight to its own SendKey without passing through the
    // form. The form's own keys never get that far, because eventFilter takes them first.
    connect(TermWin, &TWCrt::PCKeyPressed, TermWin, &TRCon::SendKey);
    connect(TermWin, &TRCon::ScreenListChanged, this, &TRConForm::ScreenListChanged);
    connect(TermWin, &TRCon::ActiveScreenChanged, this, &TRConForm::ActiveScreenChanged);
    connect(TermWin, &TRCon::ScreenFailed, this, [](const QString &Text) {
        platform::showMessage(platform::MessageKind::Error, Text, platform::MessageButtons::Ok);
    });
    layout()->addWidget(TermWin);
}

void TRConForm::BuildMenus()
{
    OptPopUp = new QMenu(sbp_Options);
    OptPopUp->setObjectName(QStringLiteral("OptPopUp"));
    pm_AutoActivate = OptPopUp->addAction(tr("Auto activate"));
    pm_AutoActivate->setObjectName(QStringLiteral("pm_AutoActivate"));
    pm_AutoActivate->setCheckable(true);
    // Uses triggered and not toggled: triggered fires on the user's action, while the setChecked
    // calls in ShowOptions would set off toggled and flip the option again.
    connect(pm_AutoActivate, &QAction::triggered, this, &TRConForm::AutoActivateClick);
    pm_Synchronize = OptPopUp->addAction(tr("Synchronize"));
    pm_Synchronize->setObjectName(QStringLiteral("pm_Synchronize"));
    pm_Synchronize->setCheckable(true);
    connect(pm_Synchronize, &QAction::triggered, this, &TRConForm::SynchronizeClick);
    OptPopUp->addSeparator();
    pm_Font = OptPopUp->addAction(tr("Font"));
    pm_Font->setObjectName(QStringLiteral("pm_Font"));
    connect(pm_Font, &QAction::triggered, this, &TRConForm::FontClick);
    sbp_Options->setMenu(OptPopUp);
    // Needs both check items and the terminal, so it comes after they are made. The checkmarks
    // then show FOptions from the start.
    ShowOptions();

    PopupMenu1 = new QMenu(TermWin);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    pm_Activate = PopupMenu1->addAction(tr("Activate"));
    connect(pm_Activate, &QAction::triggered, TermWin, &TRCon::ActivateScreen);
    pm_OpenAnother = PopupMenu1->addAction(tr("Open another window"));
    connect(pm_OpenAnother, &QAction::triggered, this, &TRConForm::OpenAnotherWindow);
    PopupMenu1->addSeparator();
    pm_About = PopupMenu1->addAction(tr("About"));
    connect(pm_About, &QAction::triggered, this, &TRConForm::AboutClick);
    // The position arrives in the terminal's coordinates and is mapped to the screen for the
    // popup. Focus goes to the terminal first, so it is there again when the menu closes.
    connect(TermWin, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        TermWin->setFocus();
        PopupMenu1->popup(TermWin->mapToGlobal(Pos));
    });
}

void TRConForm::KeepFormKeys(QWidget *Control)
{
    // Keys are delivered to the focused widget, so just controls that can have the focus need the
    // filter. The terminal gets it whatever its policy is.
    if (Control->focusPolicy() != Qt::NoFocus || Control == TermWin)
        Control->installEventFilter(this);
}

// A key press can arrive twice, first as ShortcutOverride and then as KeyPress. Accepting the
// first keeps shortcuts from taking the key, and the action runs on the second, so it runs once.
// Returning true keeps both from the control.
bool TRConForm::eventFilter(QObject *Watched, QEvent *Event)
{
    const QEvent::Type Type = Event->type();
    if (Type == QEvent::ShortcutOverride || Type == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        const TFormKey Action = FormKeyAction(Key->key(), Key->modifiers());
        if (Action != TFormKey::None) {
            // The window's own keys: taken here, before the terminal could send them.
            Event->accept();
            if (Type == QEvent::KeyPress)
                DoFormKey(Action);
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TRConForm::DoFormKey(TFormKey Key)
{
    switch (Key) {
    case TFormKey::DropConnectTo:
        ConnectTo->setFocus();
        // Opening the list from the keyboard takes the same path as a click: showPopup of the
        // server box calls ConnectToDropDown first.
        ConnectTo->showPopup();
        break;
    case TFormKey::DropScreenList:
        ScrList->setFocus();
        ScrList->showPopup();
        break;
    case TFormKey::CloseWindow:
        close();
        break;
    case TFormKey::None:
        break;
    }
}

// Restoring the options and choosing the first server happen once, at the first show. Later shows,
// for instance after minimising, stop at FShown and leave the connection alone.
void TRConForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    // The stored options come back now and are kept whenever the window goes.
    FState = new platform::FormStateKeeper(this, QStringLiteral("Remote Console"));
    FState->setKeepsGeometry(false);
    FState->onRestore([this](platform::FormState &State) { RestoreState(State); });
    FState->onSave([this](platform::FormState &State) { SaveState(State); });
    // Comes after both callbacks are set, since it calls RestoreState through the first. It also
    // precedes the connection below, so the terminal has its font and options before it shows a
    // screen.
    FState->restore();

    try {
        const QString Wanted = rconsole::ServerArgument({FServerArgument});
        QStringList Servers;
        for (int i = 0; i < Connections->count(); ++i)
            Servers.append(Connections->itemText(i));
        // A negative index means that the server asked for is not among the attached ones; the box
        // then keeps the connection it has.
        if (const int Index = FindServer(Servers, Wanted); Index >= 0) {
            // The choice is made here; the change runs once, below.
            FInChange = true;
            Connections->SelectIndex(Index);
            FInChange = false;
        }
    } catch (...) {
        FInChange = false;
        AppException(std::current_exception());
    }
    // Called outside the try block and whatever the search gave, so the window also connects when
    // no server was named.
    ConnectionsChange();
    ConnectTo->setEditText(Connections->currentText());
}

void TRConForm::closeEvent(QCloseEvent *Event)
{
    // Connection 0 stands for no server; the terminal lets go of its server while the window still
    // exists.
    TermWin->SetConnection(0);
    Event->accept();
}

// Turns whatever was caught into a message box. It has to get a non-null pointer, which
// std::current_exception gives inside a catch block. The library's own exceptions are caught first
// because their text is already a QString; other texts are read as local 8-bit.
void TRConForm::AppException(std::exception_ptr Error)
{
    QString Text;
    try {
        std::rethrow_exception(Error);
    } catch (const nw::Exception &E) {
        Text = E.Message();
    } catch (const std::exception &E) {
        Text = QString::fromLocal8Bit(E.what());
    } catch (...) {
        Text = QCoreApplication::translate("rconsole::TRConForm", "Unknown error");
    }
    platform::showMessage(platform::MessageKind::Error, Text, platform::MessageButtons::Ok);
}

// Choosing the server.

void TRConForm::ConnectionsChange()
{
    // Three reasons to do nothing: the form is still being built, a change is already running, or
    // the list is open and the choice not final. In the last case the CloseUp handler calls again.
    if (!FInitialised || FInChange || Connections->view()->isVisible())
        return;
    // Reading the current connection may select one; that selection is this change.
    FInChange = true;
    try {
        // Clears what was remembered about extensions before the agent is looked for, so the
        // answer is about the server chosen now.
        nw::ClearNCPExtensionCache();
        const nwc::ConnRef Ref = Connections->GetConnRef();
        bool HasAgent = false;
        {
            // The inner scope ends the busy state as soon as the agent check is over, also when it
            // throws.
            TBusy Busy;
            HasAgent = nw::EnsureAgentModule(Ref, QString::fromLatin1(nw::RemoteConsoleNLM),
                                             nw::RemoteConsoleExtension);
        }
        // The same server again only checks its agent: its screen stays as it is.
        if (Ref != TermWin->ConnRef()) {
            // The order counts: the screen is cleared first, so the notice of a missing agent is
            // not wiped, and the list is emptied before ShowScreenState, which then disables it.
            // The new connection is set last, when nothing of the old server is left on show.
            TermWin->ClrScr();
            TermWin->SetCursorShown(false);
            if (!HasAgent)
                ShowNoAgent();
            ScrList->clear();
            ShowScreenState();
            TermWin->SetConnection(Ref);
        }
        TermWin->setFocus();
    } catch (...) {
        // Lowered before the message, not after it: a change that comes in while the message is
        // open would otherwise be dropped.
        FInChange = false;
        AppException(std::current_exception());
        return;
    }
    FInChange = false;
}

void TRConForm::ConnectToDropDown()
{
    try {
        TBusy Busy;
        // The list is scanned afresh; the server shown stays chosen unless it went.
        const QString Chosen = Connections->currentText();
        // Refilling the hidden box and selecting the same server again are not a change of server.
        // Without the flag, merely opening the list could make the terminal reconnect.
        FInChange = true;
        Connections->FillConnections();
        QStringList Attached;
        for (int i = 0; i < Connections->count(); ++i)
            Attached.append(Connections->itemText(i));
        const int Kept = FindServer(Attached, Chosen);
        if (Kept >= 0)
            Connections->SelectIndex(Kept);
        // When the chosen server is gone, the flag is lowered before the first entry is selected,
        // because this time the change is real and the terminal has to follow it.
        FInChange = false;
        if (Kept < 0 && !Attached.isEmpty())
            Connections->SelectIndex(0);

        QStringList Items;
        for (int i = 0; i < ConnectTo->count(); ++i)
            Items.append(ConnectTo->itemText(i));
        // The names already in the box are merged with the bindery's and the attached ones, so
        // servers reached earlier stay in the list.
        Items = KnownServers(Connections->GetConnRef(), Attached, Items);
        const QString Shown = ConnectTo->currentText();
        const QSignalBlocker Blocker(ConnectTo);
        ConnectTo->clear();
        ConnectTo->addItems(Items);
        // Setting the index replaces the text in the edit field, so the text goes back in
        // afterwards. That keeps a half-typed name that matches no item, for which the index is
        // negative.
        ConnectTo->setCurrentIndex(FindServer(Items, Shown));
        ConnectTo->setEditText(Shown);
    } catch (...) {
        FInChange = false;
        AppException(std::current_exception());
    }
}

// Queued, so that the list has closed and the activation is finished before the attach starts,
// which can take a while. An activation without the flag came from Enter and has been dealt with
// already.
void TRConForm::ConnectToPicked()
{
    if (!FPickPending)
        return;
    FPickPending = false;
    QMetaObject::invokeMethod(
        this, [this] { ResolveServer(); }, Qt::QueuedConnection);
}

// Attaches to the typed name or address. The call gets OEM text and returns the name of the server
// reached, or nothing if none was, and then the field is emptied. SelectServer makes the result
// current.
void TRConForm::ResolveServer()
{
    const QString Text = ConnectTo->currentText().trimmed();
    if (Text.isEmpty())
        return;
    try {
        TBusy Busy;
        QByteArray Attached;
        nw::AttachServer(Connections->GetConnRef(), nw::AnsiToOemStr(Text), false, Attached);
        if (Attached.isEmpty())
            ConnectTo->clearEditText();
        else
            SelectServer(nw::OemToAnsiStr(Attached));
        // Read again after SelectServer, which writes the server's own name into the field. So an
        // address typed in is remembered under the name it led to.
        const QString Shown = ConnectTo->currentText();
        ConnectTo->AddToHistory(Shown);
        ConnectTo->setEditText(Shown);
        ConnectTo->lineEdit()->setCursorPosition(int(Shown.size()));
        ConnectTo->lineEdit()->deselect();
    } catch (...) {
        ConnectTo->clearEditText();
        AppException(std::current_exception());
    }
}

void TRConForm::SelectServer(const QString &Name)
{
    if (!TermWin)
        return;
    ConnectTo->setEditText(Name);
    // The server may have been attached a moment ago, so the box is refilled before the search.
    // Names are compared in upper case. If none matches, the field shows the name but the
    // connection stays.
    Connections->FillConnections();
    const QString Wanted = Name.toUpper();
    for (int i = 0; i < Connections->count(); ++i) {
        if (Connections->itemText(i).toUpper() == Wanted) {
            Connections->SelectIndex(i);
            return;
        }
    }
}

// Paints both the field and the rows of the list. Attached servers get the normal text colour and
// others a darker one, except in a selected row, whose pen is left as it was set. The field shows
// text alone; rows get a 16 pixel icon at 2, and the text starts at 21, three pixels after it.
void TRConForm::DrawConnectToItem(QPainter &Painter, const QRect &Rect, int Index, bool Selected)
{
    const QString Name = Index >= 0 ? ConnectTo->itemText(Index) : QString();
    const bool Attached = Connections->HasServer(Name);
    if (!Selected)
        Painter.setPen(palette().color(Attached ? QPalette::WindowText : QPalette::Dark));
    if (ConnectTo->DrawingEdit()) {
        Painter.drawText(Rect.adjusted(0, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, Name);
        return;
    }
    ConnImage(Attached).paint(&Painter, QRect(Rect.left() + 2, Rect.top() + 1, 16, 16));
    Painter.drawText(Rect.adjusted(21, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, Name);
}

// Runs each time the menu is about to open, so it shows the trees known at that moment. After an
// error the names gathered up to then are still listed.
void TRConForm::RebuildTreeMenu()
{
    NDSTreePopUp->clear();
    QStringList Advertised;
    QStringList Attached;
    try {
        if (const nwc::ConnRef Ref = Connections->GetConnRef())
            nw::GetTreeList(Ref, Advertised);
        Connections->GetTreeNames(Attached);
    } catch (...) {
        AppException(std::current_exception());
    }
    const QIcon TreeIcon = ThemeIcon("network-workgroup", QStyle::SP_DriveNetIcon);
    for (const QString &Tree : TreeMenuTrees(Advertised, Attached)) {
        QAction *Item = NDSTreePopUp->addAction(TreeIcon, TreeMenuCaption(Tree));
        Item->setToolTip(Tree);
        Item->setData(Tree);
        // Tree is captured by value; the loop variable refers to a list that is gone by the time
        // the user picks an entry.
        connect(Item, &QAction::triggered, this, [this, Tree] { ShowServerTree(Tree); });
    }
    // An empty menu would not open at all, so a disabled line says why there is nothing to choose.
    if (NDSTreePopUp->isEmpty())
        NDSTreePopUp->addAction(tr("No NDS tree known"))->setEnabled(false);
}

void TRConForm::ServersButtonClick()
{
    // A click has already flipped the checkable button by itself, so its state is set explicitly
    // here and in ShowServerTree instead of being trusted to match the browser.
    if (NDSDropDown->isVisible()) {
        NDSDropDown->Leave();
        sbt_Servers->setChecked(false);
        return;
    }
    QString Tree;
    try {
        // The server gives the tree name filled up with underscores: "CORP____" becomes "CORP".
        // Upper case makes it independent of how it was entered.
        if (const nwc::ConnRef Ref = Connections->GetConnRef())
            Tree = nw::OemToAnsiStr(nw::TrimTrailingChar(nw::GetTreeName(Ref), '_')).toUpper();
    } catch (...) {
        AppException(std::current_exception());
    }
    ShowServerTree(Tree);
}

void TRConForm::ShowServerTree(const QString &Tree)
{
    FShownTree = Tree;
    NDSDropDown->SetConnRef(Connections->GetConnRef());
    // Both callbacks are set again at each opening. A server picked in the browser goes through
    // SelectServer just like a typed one, and a failed attempt empties the field.
    NDSDropDown->SetOnConnect([this](QObject *, const QString &Name) { SelectServer(Name); });
    NDSDropDown->SetOnNoConnect([this](QObject *) { ConnectTo->clearEditText(); });
    sbt_Servers->setChecked(true);
    // An empty name stands for a server outside any tree; a note drops down where the browser
    // would be.
    if (Tree.isEmpty())
        NDSDropDown->DropDownNote(ConnectTo,
                                  tr("%1 is a bindery server: it belongs to no NDS tree.")
                                      .arg(Connections->currentText()));
    else
        NDSDropDown->DropDown(ConnectTo, nw::AnsiToOemStr(Tree), DropDownMinItems);
}

// Screens.

void TRConForm::ScrListChange()
{
    // Forgets the last reported screen, so that the next report of the active screen is examined
    // even if it names the same index as before.
    FLastActiveScreen = -1;
    if (ScrList->view()->isVisible())
        return;
    // Selecting a screen that is already selected is skipped; the controls and the title are
    // brought up to date either way.
    if (ScrList->currentIndex() != TermWin->SelectedScreen())
        TermWin->SelectScreen(ScrList->currentIndex());
    ShowScreenState();
}

void TRConForm::ShowNoAgent()
{
    // Said on the screen itself, where the server's console would be; the first screen the
    // server sends replaces it.
    const QString Text = tr("%1 runs no remote console agent: there is no screen to show.")
                             .arg(Connections->currentText());
    // Cut to the width of the screen after conversion, when one byte is one cell. That keeps the
    // start column below from falling under 1.
    const QByteArray Oem =
        platform::unicodeToOem(Text, TermWin->CodePage()).left(TermWin->Columns());
    std::vector<std::uint16_t> Cells;
    for (const char Ch : Oem)
        Cells.push_back(MakeCell(std::uint8_t(Ch), TermWin->DefaultAttr()));
    if (Cells.empty())
        return;
    // Centres the line: 60 characters on 80 columns start at (80 - 60) / 2 + 1 = 11 and end at 70.
    // With 25 rows it stands on row 12, as the division drops the remainder.
    TermWin->WriteBlock((TermWin->Columns() - int(Cells.size())) / 2 + 1, TermWin->Rows() / 2,
                        int(Cells.size()), 1, Cells);
    TermWin->update();
}

// Derives the buttons and the title from what the two boxes hold, so it has to run after they were
// changed, not before.
void TRConForm::ShowScreenState()
{
    // A server without screens to show (no agent, say) leaves nothing to pick or step through.
    const bool Screens = ScrList->count() > 0;
    ScrList->setEnabled(Screens);
    spbRight->setEnabled(Screens);
    spbLeft->setEnabled(Screens);
    const QString Caption = ScreenCaption(Connections->currentText(), ScrList->currentText());
    // The window's title is what the task bar shows. The application's display name stays
    // as it is: the window system would append it to the caption of every other window.
    setWindowTitle(Caption);
}

void TRConForm::ScrListCloseUp()
{
    // The pick (if any) lands after the list has closed; the change waits for it.
    FScreenPicked = true;
    // The order is close, activated, then this call. While FScreenPicked is up the activated
    // handler does nothing, so a pick is handled once, here. Without a pick the focus still
    // returns to the terminal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FScreenPicked = false;
            TermWin->setFocus();
            ScrListChange();
        },
        Qt::QueuedConnection);
}

void TRConForm::DrawScrListItem(QPainter &Painter, const QRect &Rect, int Index, bool)
{
    if (Index < 0)
        return;
    // The mark is at most 16 pixels and centred: a row 20 high gives a mark of 16, two pixels from
    // the top, with the text starting at 20. The text is indented with or without a mark, so names
    // line up.
    const int Mark = std::min(Rect.height(), 16);
    if (ScrList->itemData(Index, ActiveScreenRole).toBool())
        QIcon(QStringLiteral(":/rconsole/active-screen.svg"))
            .paint(&Painter,
                   QRect(Rect.left() + 1, Rect.top() + (Rect.height() - Mark) / 2, Mark, Mark));
    Painter.drawText(Rect.adjusted(Mark + 4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     ScrList->itemText(Index));
}

void TRConForm::ScreenListChanged()
{

    const TScreenNames &Names = TermWin->ScreenNames();
    {
        // Clearing and refilling move the current index several times. With signals blocked none
        // of these steps gets out; the one change that counts is made by ScrListChange after the
        // block.
        const QSignalBlocker Blocker(ScrList);
        ScrList->clear();
        for (const TScreenName &Screen : Names) {
            ScrList->addItem(platform::oemToUnicode(Screen.Name, TermWin->CodePage()));
            ScrList->setItemData(ScrList->count() - 1, Screen.Active, ActiveScreenRole);
        }
        // Looks for a valid row in turn: the screen selected so far, the server's active one, the
        // first, or none. With 3 screens, 5 selected and 1 active, the first test fails and row 1
        // is chosen.
        int Index = TermWin->SelectedScreen();
        if (Index < 0 || Index >= ScrList->count())
            Index = TermWin->ActiveScreen();
        if (Index < 0 || Index >= ScrList->count())
            Index = ScrList->count() > 0 ? 0 : -1;
        ScrList->setCurrentIndex(Index);
    }
    ScrListChange();
}

void TRConForm::ActiveScreenChanged(int Index)
{

    // Repeated reports of the same screen stop here, so they neither repaint the list nor move the
    // selection.
    if (Index == FLastActiveScreen)
        return;
    FLastActiveScreen = Index;
    // A change the server made before the thread took up the screen picked last is older than
    // that pick: following it would undo the pick.
    const bool PickTakenUp = TermWin->Thread().CurrentScreen() == TermWin->SelectedScreen();
    // The selection follows the server only if the options ask for it, the terminal activates by
    // itself, the last pick has been taken up and the index has a row in the list.
    if (FOptions.FollowsActiveScreen() && TermWin->AutoActivate() && PickTakenUp && Index >= 0 &&
        Index < ScrList->count()) {
        {
            const QSignalBlocker Blocker(ScrList);
            ScrList->setCurrentIndex(Index);
        }
        ScrListChange();
    }
    // The mark is moved even when the selection does not follow, so the list still shows which
    // screen the server has in front.
    MarkActiveScreen();
}

// Rewrites the flag on all rows, which removes the old mark along with setting the new one. An
// index of -1 matches no row and clears them all. The box and its list are separate widgets, so
// both are repainted.
void TRConForm::MarkActiveScreen()
{
    const int Active = TermWin->ActiveScreen();
    for (int i = 0; i < ScrList->count(); ++i)
        ScrList->setItemData(i, i == Active, ActiveScreenRole);
    ScrList->update();
    ScrList->view()->viewport()->update();
}

void TRConForm::PreviousScreen()
{
    // The namespace is spelled out because the method of the same name hides the function.
    // setCurrentIndex does not emit activated, hence the direct call of ScrListChange.
    ScrList->setCurrentIndex(rconsole::PreviousScreen(ScrList->currentIndex(), ScrList->count()));
    ScrListChange();
}

void TRConForm::NextScreen()
{
    ScrList->setCurrentIndex(rconsole::NextScreen(ScrList->currentIndex(), ScrList->count()));
    ScrListChange();
}

// Options.

void TRConForm::ShowOptions()
{
    pm_AutoActivate->setChecked(FOptions.AutoActivateChecked());
    pm_AutoActivate->setEnabled(FOptions.AutoActivateEnabled());
    pm_Synchronize->setChecked(FOptions.SynchronizeChecked());
    TermWin->SetAutoActivate(FOptions.AutoActivate());
}

void TRConForm::AutoActivateClick()
{
    // The toggle decides what the new state is and returns whether the shown screen should be
    // activated at once. ShowOptions comes in between, so the terminal already has the new setting
    // when ActivateScreen runs.
    const bool Activate = FOptions.ToggleAutoActivate();
    ShowOptions();
    if (Activate)
        TermWin->ActivateScreen();
}

void TRConForm::SynchronizeClick()
{
    // Goes through ShowOptions as well, because the synchronize option can change whether auto
    // activation is available and how it is shown.
    const bool Activate = FOptions.ToggleSynchronize();
    ShowOptions();
    if (Activate)
        TermWin->ActivateScreen();
}

void TRConForm::FontClick()
{
    QFontDialog Dialog(this);
    Dialog.setWindowTitle(tr("Font"));
    Dialog.setOptions(QFontDialog::MonospacedFonts);
    // The dialog finds a font's face by its style name, which a font asked for by weight and
    // slant has not: without it the dialog shows the family's first face listed (an oblique
    // one, often) and OK would take that.
    QFont Offered = TermWin->font();
    Offered.setStyleName(QFontInfo(Offered).styleName());
    Dialog.setCurrentFont(Offered);
    // A font given in pixels shows in the dialog as the nearest point size: what it shows
    // before the user picks anything stands for the terminal's font as it is.
    const QFont Shown = Dialog.currentFont();
    if (Dialog.exec() != QDialog::Accepted)
        return;
    QFont Chosen = Dialog.selectedFont();
    // An unchanged choice ends here; setting it would swap the exact pixel size for the rounded
    // point size at each OK.
    if (Chosen == Shown)
        return;
    Chosen.setFixedPitch(true);
    TermWin->setFont(Chosen);
}

void TRConForm::RestoreState(platform::FormState &State)
{
    // The present values serve as defaults, so a first start without stored options changes
    // nothing.
    FOptions.Restore(
        State.readBool(QStringLiteral("pm_Synchronize.Checked"), FOptions.SynchronizeChecked()),
        State.readBool(QStringLiteral("pm_AutoActivate.Checked"), FOptions.AutoActivateChecked()));
    ShowOptions();
    QFont Font;
    // A missing or unreadable font text leaves the terminal's font as it is; setFont is reached
    // only with a font that was parsed.
    if (const QString Stored = State.readString(QStringLiteral("TermWin.Font"));
        !Stored.isEmpty() && Font.fromString(Stored)) {
        Font.setFixedPitch(true);
        TermWin->setFont(Font);
    }
}

void TRConForm::SaveState(platform::FormState &State)
{
    // The keys and the text form of the font have to match what RestoreState reads, or stored
    // options are silently replaced by defaults.
    State.writeBool(QStringLiteral("pm_Synchronize.Checked"), FOptions.SynchronizeChecked());
    State.writeBool(QStringLiteral("pm_AutoActivate.Checked"), FOptions.AutoActivateChecked());
    State.writeString(QStringLiteral("TermWin.Font"), TermWin->font().toString());
}

void TRConForm::OpenAnotherWindow()
{
    // The new window starts from the options this one has now.
    if (FState)
        FState->save();
    ExecFile1->Associate = false;
    ExecFile1->Wait = false;
    // Starts this same program with the current server's name as its argument. The new window
    // looks that name up in its first showEvent and opens on the same server; this one does not
    // wait for it.
    ExecFile1->CommandLine = QCoreApplication::applicationFilePath();
    ExecFile1->Parameters = Connections->currentText();
    ExecFile1->Execute();
}

void TRConForm::AboutClick()
{
    TAboutBox About(FLauncher, this);
    About.exec();
}

void TRConForm::HelpClick()
{
    platform::showHelp(QString::fromLatin1(HelpFile), HelpContext);
}

} // namespace rconsole
