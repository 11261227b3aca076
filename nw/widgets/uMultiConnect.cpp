/*
 * Runs the drop-down server browser as a popup window with two faces, a tree or a note, of which
 * one is shown at a time. DropDown fills and opens the tree before it measures it, then places the
 * popup under its anchor. An event filter on the tree turns Enter or a click on a server's name
 * into PickSelected, which hides the popup, attaches the server and reports through one of the two
 * handlers. Whichever way the popup closes, hideEvent stops the tree's scan and releases the
 * button.
 */
#include "nw/widgets/uMultiConnect.h"

#include "nw/NdsBrowse.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/WaitCursor.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <exception>

namespace nw {

namespace {

// A null node counts as kind 0, so callers may pass the current item without checking it.
int KindOf(const QTreeWidgetItem *Node)
{
    return Node ? Node->data(0, TNWObjectsTree::KindRole).toInt() : 0;
}

} // namespace

TMultiConnectDlg::TMultiConnectDlg(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("MultiConnectDlg"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    FTree = new TNWObjectsTree(this);
    FTree->setObjectName(QStringLiteral("ServersTree"));
    FTree->setFrameStyle(QFrame::NoFrame);
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setIconSize({16, 16});
    FTree->setUniformRowHeights(true);
    FTree->SetShowTree(true);
    FTree->SetShowAll(false);
    FTree->SetShowOnlyCx(false);
    FTree->SetShowRootCx(false);
    FTree->DSClasses = {"NCP Server", "Organizational Unit", "Organization", "Country"};
    FTree->SetObjectKinds(ObjectKinds({2, 3, NcpServerKind}));
    FTree->OnCompare = [](QTreeWidgetItem *A, QTreeWidgetItem *B) {
        return CompareBrowseNodes(KindOf(A), A->text(0), KindOf(B), B->text(0));
    };
    // The tree's root node stays open; nodes of other kinds may be collapsed.
    FTree->CanCollapse = [](QTreeWidgetItem *Node) { return KindOf(Node) != okTree; };
    // A cancel that this dialog raised itself, or that comes when it is already hidden, is
    // ignored.
    FTree->OnCancel = [this](QObject *Sender) {
        if (Sender != this && isVisible())
            Leave();
    };
    // Keys arrive at the tree but mouse events at its viewport, so both need the filter.
    FTree->installEventFilter(this);
    FTree->viewport()->installEventFilter(this);
    layout->addWidget(FTree);

    FNote = new QLabel(this);
    FNote->setObjectName(QStringLiteral("Note"));
    FNote->setWordWrap(true);
    FNote->setTextFormat(Qt::PlainText);
    FNote->setContentsMargins(6, 6, 6, 8);
    FNote->hide();
    layout->addWidget(FNote);
}

TMultiConnectDlg::~TMultiConnectDlg() = default;

void TMultiConnectDlg::SetPopUpButton(QAbstractButton *Button)
{
    FButton = Button;
    FTree->SetPopUpButt(Button);
}

void TMultiConnectDlg::SetOnConnect(
    std::function<void(QObject *Sender, const QString &ServerName)> Method)
{
    FOnConnect = std::move(Method);
}

void TMultiConnectDlg::SetOnNoConnect(std::function<void(QObject *Sender)> Method)
{
    FOnNoConnect = std::move(Method);
}

void TMultiConnectDlg::DropDown(QWidget *Anchor, const QByteArray &Tree, int MinItems)
{
    FNote->clear();
    FNote->hide();
    FTree->show();
    FTree->SetObjectKinds(ObjectKinds({2, 3, NcpServerKind}));
    FTree->SetConnRef(-1);
    FTree->SetTreeName(Tree);
    // The tree opens where a browser of it starts, that level's containers and servers shown.
    try {
        const QByteArray start = BrowseStartContext(Tree);
        if (!start.isEmpty())
            FTree->SelectPath(start);
    } catch (const std::exception &) {
        // Without a context to start at the tree shows its top.
    }
    // Expanding comes before measuring, because the height below depends on the number of visible
    // nodes.
    if (QTreeWidgetItem *selected = FTree->currentItem())
        FTree->ExpandNode(selected);
    else if (QTreeWidgetItem *top = FTree->topLevelItem(0))
        FTree->ExpandNode(top);

    // For an empty tree sizeHintForRow gives -1, and the icon height of 16 + 2 = 18 or the font
    // height + 4 decides instead.
    const int itemHeight = std::max(
        {FTree->sizeHintForRow(0), FTree->iconSize().height() + 2, fontMetrics().height() + 4});
    const QScreen *screen = Anchor->screen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 1200;
    Place(Anchor, DropDownWidth(Anchor->width()),
          DropDownHeight(FTree->GetVisibleCount(), itemHeight, screenHeight, MinItems));
    FTree->setFocus(Qt::PopupFocusReason);
}

// The hidden tree takes no room in the layout, so the height is that of the note wrapped at the
// chosen width. The focus goes to the frame itself, where keyPressEvent handles Escape.
void TMultiConnectDlg::DropDownNote(QWidget *Anchor, const QString &Text)
{
    FTree->Clear();
    FTree->hide();
    FNote->setText(Text);
    FNote->show();
    const int width = DropDownWidth(Anchor->width());
    Place(Anchor, width, layout()->totalHeightForWidth(width));
    setFocus(Qt::PopupFocusReason);
}

QString TMultiConnectDlg::Note() const
{
    // isHidden looks at the label's own flag, so the note is still reported after the popup around
    // it has closed.
    return FNote->isHidden() ? QString() : FNote->text();
}

void TMultiConnectDlg::Place(QWidget *Anchor, int Width, int Height)
{
    resize(Width, Height);
    move(Anchor->mapToGlobal(QPoint(0, Anchor->height())));
    show();
}

void TMultiConnectDlg::PickSelected()
{
    // The name is copied now because clearing the tree later destroys the node.
    QTreeWidgetItem *node = FTree->currentItem();
    const QString name = KindOf(node) == NcpServerKind ? node->text(0) : QString();
    hide();
    QByteArray attached;
    try {
        if (!name.isEmpty()) {
            // The wait cursor is ended on both ways out, so a failure is displayed without it and
            // the begin stays paired.
            BeginWaitCursor();
            try {
                AttachServer(FConnRef, AnsiToOemStr(name), false, attached);
            } catch (...) {
                EndWaitCursor();
                throw;
            }
            EndWaitCursor();
        }
    } catch (const std::exception &e) {
        // The owner hears of the failure before the message is displayed.
        FTree->Clear();
        if (FOnNoConnect)
            FOnNoConnect(this);
        DisplayException(e);
        return;
    }
    FTree->Clear();
    // An empty name means that nothing was attached, as for a container, where no attach is tried.
    if (!attached.isEmpty()) {
        if (FOnConnect)
            FOnConnect(this, OemToAnsiStr(attached));
    } else if (FOnNoConnect) {
        FOnNoConnect(this);
    }
}

// Neither handler is called; hideEvent does the remaining work.
void TMultiConnectDlg::Leave()
{
    hide();
}

bool TMultiConnectDlg::OnSelectedServerName(const QPoint &Position) const
{
    QTreeWidgetItem *node = FTree->itemAt(Position);
    if (!node || node != FTree->currentItem() || KindOf(node) != NcpServerKind)
        return false;
    // The name, not the picture before it nor the room after it.
    QRect text = FTree->visualItemRect(node);
    // Skips the 16 pixel icon and a gap of 4. If the row's rectangle starts at 40 and the name is
    // 60 wide, x from 60 to 127 counts as the name.
    text.setLeft(text.left() + FTree->iconSize().width() + 4);
    text.setWidth(FTree->fontMetrics().horizontalAdvance(node->text(0)) + 8);
    return text.contains(Position);
}

bool TMultiConnectDlg::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FTree && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The pick clears the tree, so the key is consumed here and does not go on to it.
            PickSelected();
            return true;
        }
        if (key == Qt::Key_Escape) {
            Leave();
            return true;
        }
    }
    // The viewport's event gives the position in the coordinates that itemAt and visualItemRect
    // use.
    if (Watched == FTree->viewport() && Event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::LeftButton &&
            OnSelectedServerName(mouse->position().toPoint())) {
            PickSelected();
            return true;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

void TMultiConnectDlg::mousePressEvent(QMouseEvent *Event)
{
    // The press that closes the browser must not reach its button again, which would drop it
    // down anew.
    if (FButton && !rect().contains(Event->position().toPoint())) {
        // The button lies outside this popup window, so the two are compared through global
        // coordinates.
        const QPoint onButton = FButton->mapFromGlobal(Event->globalPosition().toPoint());
        if (FButton->rect().contains(onButton))
            setAttribute(Qt::WA_NoMouseReplay);
    }
    QFrame::mousePressEvent(Event);
}

void TMultiConnectDlg::keyPressEvent(QKeyEvent *Event)
{
    // Needed while the note is shown: the frame then has the focus and the tree's filter sees no
    // keys.
    if (Event->key() == Qt::Key_Escape) {
        Leave();
        return;
    }
    QFrame::keyPressEvent(Event);
}

// Runs for a pick, for Leave and when Qt closes the popup on a click elsewhere, so clean-up that
// each of them needs belongs here. The button may be gone by then, hence the check.
void TMultiConnectDlg::hideEvent(QHideEvent *Event)
{
    QFrame::hideEvent(Event);
    FTree->StopScan();
    if (FButton)
        FButton->setChecked(false);
}

} // namespace nw
