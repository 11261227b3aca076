// The connection bar of the main window: the server box ConnectTo, where a server is typed or
// picked and then attached and selected, and the button sbt_Servers with its menu of NDS trees
// and its drop-down browser of a tree's containers and servers; the commands that attach
// through the attach dialog and change the NDS name context.

#include "console/ConsoleImages.h"
#include "console/main.h"
#include "console/uAttachDlg.h"
#include "console/uSetCx.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNameCache.h"
#include "nw/uServ.h"
#include "nw/widgets/ExCoolBar.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/uMultiConnect.h"
#include "platform/MessageBox.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace console {

namespace {

// Longest tree name a menu item shows whole.
constexpr int MaxTreeCaption = 60;
// What a cool-bar band takes around its control: the grip at its left and its edges.
constexpr int BandFrame = 16;
// The fewest rows the drop-down browser stands tall.
constexpr int DropDownMinItems = 10;

// The server box, which rebuilds its list each time it drops down.
class TServerBox final : public nw::TOrvekComboBox
{
public:
    using nw::TOrvekComboBox::TOrvekComboBox;
    std::function<void()> OnDropDown;

    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        nw::TOrvekComboBox::showPopup();
    }
};

// Upper-case names of the servers the workstation is attached to, with their trees (empty for
// bindery connections).
QList<std::pair<QString, QString>> AttachedServers()
{
    nw::TConnInfoList records;
    nw::ScanConnInfos(records);
    QList<std::pair<QString, QString>> servers;
    for (const nwc::ClientConnInfo &record : records) {
        const QString tree =
            record.ndsState != 0
                ? nw::OemToAnsiStr(nw::TrimTrailingChar(record.treeName, '_')).toUpper()
                : QString();
        servers.append({nw::OemToAnsiStr(record.serverName), tree});
    }
    return servers;
}

} // namespace

void TMainForm::BuildServerPanel()
{
    ServerPanel = new QWidget;
    ServerPanel->setObjectName(QStringLiteral("ServerPanel"));
    auto *layout = new QHBoxLayout(ServerPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    sbt_Servers = new QToolButton(ServerPanel);
    sbt_Servers->setObjectName(QStringLiteral("sbt_Servers"));
    sbt_Servers->setToolTip(tr("Choose server from NDS"));
    sbt_Servers->setIcon(ObjectImage(TreeKind));
    sbt_Servers->setIconSize({16, 16});
    sbt_Servers->setCheckable(true);
    sbt_Servers->setAutoRaise(true);
    sbt_Servers->setPopupMode(QToolButton::MenuButtonPopup);
    NDSTreePopUp = new QMenu(sbt_Servers);
    NDSTreePopUp->setObjectName(QStringLiteral("NDSTreePopUp"));
    connect(NDSTreePopUp, &QMenu::aboutToShow, this, &TMainForm::RebuildTreeMenu);
    sbt_Servers->setMenu(NDSTreePopUp);
    connect(sbt_Servers, &QToolButton::clicked, this, &TMainForm::ServersButtonClick);
    layout->addWidget(sbt_Servers);

    auto *box = new TServerBox(ServerPanel);
    ConnectTo = box;
    ConnectTo->setObjectName(QStringLiteral("ConnectTo"));
    ConnectTo->setToolTip(tr("Select server by name or IP address"));
    ConnectTo->setMaxVisibleItems(15);
    ConnectTo->lineEdit()->setMaxLength(48);
    ConnectTo->SetMinLengthComplete(2);
    ConnectTo->SetHistoryLen(TServerHistory::DefaultLength);
    ConnectTo->SetItemHeight(20);
    ConnectTo->SetOwnerDraw(true);
    ConnectTo->OnDrawItem = [this](QPainter &Painter, const QRect &Rect, int Index, bool Selected) {
        DrawConnectToItem(Painter, Rect, Index, Selected);
    };
    // Wide enough for the longest server name; the band's room beyond stays free.
    ConnectTo->setMinimumWidth(240);
    ConnectTo->setMaximumWidth(ConnectTo->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 24);
    ConnectTo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->OnDropDown = [this] { ConnectToDropDown(); };
    // Enter connects at once; a pick from the list connects after the list has closed. The
    // pick alone: Enter on a text that names an item activates it as well.
    connect(ConnectTo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        ConnectTo->hidePopup();
        ConnectServer();
    });
    connect(ConnectTo, &nw::TOrvekComboBox::CloseUp, this, [this] {
        FPickPending = true;
        QMetaObject::invokeMethod(
            this, [this] { FPickPending = false; }, Qt::QueuedConnection);
    });
    connect(ConnectTo, &QComboBox::activated, this, &TMainForm::ConnectToActivated);
    layout->addWidget(ConnectTo, 1);
    layout->addStretch(0);

    // The bar is never so narrow that the server box and its button would be cut off; below
    // the room for the bands beside it the band wraps instead (WrapConnectionBar).
    CoolBar->setMinimumWidth(ServerPanel->minimumSizeHint().width() + BandFrame);
}

void TMainForm::WrapConnectionBar()
{
    const int band = CoolBar->IndexOfControl(ServerPanel);
    if (band < 0 || !CoolBar->BandVisible(band))
        return;
    // A row the user's layout gives the bar is left alone.
    if (CoolBar->BandBreak(band) && !FConnBarWrapped)
        return;
    int ahead = 0;
    for (int i = band - 1; i >= 0; --i) {
        if (!CoolBar->BandVisible(i))
            continue;
        ahead += CoolBar->BandWidth(i);
        if (CoolBar->BandBreak(i))
            break;
    }
    const int needed = ahead + ServerPanel->minimumSizeHint().width() + BandFrame;
    const bool wrap = ahead > 0 && CoolBar->width() < needed;
    if (wrap == FConnBarWrapped)
        return;
    FConnBarWrapped = wrap;
    CoolBar->SetBandBreak(band, wrap);
}

void TMainForm::ConnectToActivated()
{
    if (!FPickPending)
        return;
    FPickPending = false;
    QMetaObject::invokeMethod(
        this, [this] { ConnectServer(); }, Qt::QueuedConnection);
}

void TMainForm::ConnectServer()
{
    const QString text = ConnectTo->currentText().trimmed();
    if (text.isEmpty() || FController->Destroying())
        return;
    nw::BeginBusy();
    try {
        QByteArray attached;
        nw::AttachServer(GetCurrentConnRef(), nw::AnsiToOemStr(text), false, attached);
        const QString name = nw::OemToAnsiStr(attached);
        if (name.isEmpty()) {
            ConnectTo->clearEditText();
        } else {
            SelectServerByName(this, name);
            FHistory.Add(text);
            SetConnectToItems(KnownServers());
            ConnectTo->setEditText(text);
            ConnectTo->lineEdit()->setCursorPosition(int(text.size()));
            ConnectTo->lineEdit()->deselect();
        }
    } catch (...) {
        nw::EndBusy();
        ConnectTo->clearEditText();
        AppException(std::current_exception());
        return;
    }
    nw::EndBusy();
}

void TMainForm::SelectServerByName(QObject *Caller, const QString &Name)
{
    if (FController->Destroying())
        return;
    // The box already showing the server is left as it is: a user may be editing it.
    if (Caller != this && ConnectTo->currentText() != Name)
        ConnectTo->setEditText(Name);
    Connections->FillConnections();
    const QString wanted = Name.toUpper();
    for (int i = 0; i < Connections->count(); ++i)
        if (Connections->itemText(i).toUpper() == wanted) {
            Connections->SelectIndex(i);
            return;
        }
}

QStringList TMainForm::KnownServers()
{
    QStringList known;
    for (const auto &[server, tree] : AttachedServers())
        known.append(server);
    if (const nwc::ConnRef ref = GetCurrentConnRef()) {
        QStringList bindery;
        nw::GetServerList(ref, bindery);
        nw::AddNewStrings(known, bindery);
    }
    return known;
}

void TMainForm::SetConnectToItems(const QStringList &Known)
{
    const QString shown = ConnectTo->currentText();
    const QSignalBlocker blocker(ConnectTo);
    ConnectTo->clear();
    ConnectTo->addItems(FHistory.Items(Known));
    ConnectTo->setCurrentIndex(-1);
    ConnectTo->setEditText(shown);
}

void TMainForm::ConnectToDropDown()
{
    // The list offers what the workstation can reach now: the history, the servers attached
    // and those the current server hears of. The hidden chooser is not rescanned here: a
    // rescan would select its server anew and run a whole change of server.
    nw::BeginBusy();
    try {
        SetConnectToItems(KnownServers());
    } catch (...) {
        nw::EndBusy();
        AppException(std::current_exception());
        return;
    }
    nw::EndBusy();
}

void TMainForm::DrawConnectToItem(QPainter &Painter, const QRect &Rect, int Index, bool Selected)
{
    const QString name = ConnectTo->itemText(Index);
    const bool attached = Connections->HasServer(name);
    if (!Selected && !attached)
        Painter.setPen(palette().color(QPalette::PlaceholderText));
    if (ConnectTo->DrawingEdit()) {
        Painter.drawText(Rect.adjusted(0, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, name);
        return;
    }
    const QIcon image = ConnImage(attached);
    image.paint(&Painter, QRect(Rect.left() + 2, Rect.top() + (Rect.height() - 16) / 2, 16, 16));
    Painter.drawText(Rect.adjusted(21, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
}

void TMainForm::RebuildTreeMenu()
{
    NDSTreePopUp->clear();
    QStringList trees;
    if (const nwc::ConnRef ref = GetCurrentConnRef())
        nw::GetTreeList(ref, trees);
    QStringList attachedTrees;
    Connections->GetTreeNames(attachedTrees);
    nw::AddNewStrings(trees, attachedTrees);
    for (QString &tree : trees)
        tree = tree.toUpper();
    trees.removeDuplicates();
    trees.sort();
    const QString preferred =
        nw::OemToAnsiStr(nw::TrimTrailingChar(nw::PreferredTree(), '_')).toUpper();
    for (const QString &tree : trees) {
        const QString caption =
            tree.size() > MaxTreeCaption ? tree.left(MaxTreeCaption) + QStringLiteral("...") : tree;
        QAction *item = NDSTreePopUp->addAction(ObjectImage(TreeKind), caption);
        item->setToolTip(tree);
        item->setData(tree);
        if (tree == preferred) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        connect(item, &QAction::triggered, this, [this, tree] { ShowNDSDropDown(tree); });
    }
    if (trees.isEmpty())
        NDSTreePopUp->addAction(tr("No NDS tree known"))->setEnabled(false);
}

void TMainForm::ServersButtonClick()
{
    if (NDSDropDown && NDSDropDown->isVisible()) {
        NDSDropDown->Leave();
        sbt_Servers->setChecked(false);
        return;
    }
    const nwc::ConnRef ref = GetCurrentConnRef();
    ShowNDSDropDown(
        ref ? nw::OemToAnsiStr(nw::TrimTrailingChar(nw::GetTreeName(ref), '_')).toUpper()
            : QString());
}

void TMainForm::ShowNDSDropDown(const QString &Tree)
{
    // Made when first wanted: its tree's scanner is a library thread, which the window's close
    // waits for, so the drop-down goes again when the window closes (HideBars).
    if (!NDSDropDown) {
        NDSDropDown = new nw::TMultiConnectDlg(this);
        NDSDropDown->SetPopUpButton(sbt_Servers);
    }
    NDSDropDown->SetConnRef(GetCurrentConnRef());
    NDSDropDown->SetOnConnect(
        [this](QObject *, const QString &Name) { SelectServerByName(NDSDropDown, Name); });
    NDSDropDown->SetOnNoConnect([this](QObject *) { ConnectTo->clearEditText(); });
    sbt_Servers->setChecked(true);
    if (Tree.isEmpty())
        NDSDropDown->DropDownNote(
            ConnectTo,
            tr("%1 is a bindery server: it belongs to no NDS tree.").arg(GetCurrentServerName()));
    else
        NDSDropDown->DropDown(ConnectTo, nw::AnsiToOemStr(Tree), DropDownMinItems);
}

void TMainForm::AuthenticateClick()
{
    if (FController->Destroying())
        return;
    if (mm_ConnBar->isChecked() && ServerPanel->isVisible()) {
        sbt_Servers->showMenu();
        return;
    }
    const nwc::ConnRef ref = GetCurrentConnRef();
    const QString tree =
        ref ? nw::OemToAnsiStr(nw::TrimTrailingChar(nw::GetTreeName(ref), '_')).toUpper()
            : QString();
    TAttachDlg dialog(
        [this] { return GetCurrentConnRef(); },
        [this](QObject *Caller, const QString &Name) { SelectServerByName(Caller, Name); }, this);
    dialog.ShowTree(tree);
    dialog.exec();
}

void TMainForm::ChangeContextClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0 || !nw::IsNDSConnection(ref) || FController->Destroying())
        return;
    try {
        TSetCxDlg dialog(this);
        dialog.NWObjectsTree1->SetConnRef(ref);
        QByteArray current = nw::NameContext();
        if (current.isEmpty())
            current = nw::GetDefaultNameContext();
        const QString shown = nw::OemToAnsiStr(current);
        dialog.ContextCombo->setEditText(shown);
        dialog.SelectContext(shown);
        if (dialog.exec() != QDialog::Accepted)
            return;
        QString context = dialog.Context();
        if (context.isEmpty() || !dialog.SelectContext(context)) {
            platform::showMessage(platform::MessageKind::Error,
                                  tr("Invalid Directory Services Context"),
                                  platform::MessageButtons::Ok);
            return;
        }
        if (context.startsWith(QLatin1Char('.')))
            context.remove(0, 1);
        nw::SetNameContext(nw::AnsiToOemStr(context));
        const int page = FController->CurrentPage();
        if (page != NoPage)
            PageRefresh(page, false);
        nw::ClearNameCache();
        ShowContext(context);
    } catch (...) {
        AppException(std::current_exception());
    }
}

void TMainForm::ConnectionsChange()
{
    if (FController->Destroying() || !isVisible() || FInServerChange)
        return;
    // Reading the current server selects one when none is; that selection is part of this
    // change, not a second one.
    FInServerChange = true;
    try {
        FController->ServerChanged();
    } catch (...) {
        FInServerChange = false;
        AppException(std::current_exception());
        return;
    }
    FInServerChange = false;
}

void TMainForm::ConnectionsBroken()
{
    ConnectTo->clearEditText();
}

} // namespace console
