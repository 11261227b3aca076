#include "nw/widgets/NWDisksView.h"

#include "nw/uNWError.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/MessageBox.h"

#include <QtGui/QFocusEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace nw {
namespace {

QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(Name));
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return QApplication::style()->standardIcon(Fallback);
}

// A closed folder, open where it is selected.
QIcon FolderIcon()
{
    const QIcon closed = ThemeIcon("folder", QStyle::SP_DirClosedIcon);
    const QIcon open = ThemeIcon("folder-open", QStyle::SP_DirOpenIcon);
    QIcon icon;
    for (const QSize &size : closed.availableSizes()) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    return icon.isNull() ? closed : icon;
}

class TBusy
{
public:
    TBusy() { BeginWaitCursor(); }
    ~TBusy() { EndWaitCursor(); }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

} // namespace

TNWDisksView::TNWDisksView(QWidget *Parent) : TUpdateableTreeNT(Parent)
{
    SetTree(FTree);
    connect(&FTree, &TNWDisksTree::Change, this, &TNWDisksView::Change);
    connect(&FTree, &TNWDisksTree::SelectionRequested, this, [this](TTreeNodeId Node) {
        FFollowingTree = true;
        setCurrentIndex(IndexOfNode(Node));
        FFollowingTree = false;
    });
}

TNWDisksView::~TNWDisksView()
{
    // The thread first: its pass hands work to these very nodes.
    FTree.FreeUpdateThread();
}

void TNWDisksView::SetBeforeItemPaint(TBeforeItemPaint Handler)
{
    FBeforeItemPaint = std::move(Handler);
    viewport()->update();
}

TNodePaint TNWDisksView::NodePaint(TTreeNodeId Node, bool Selected) const
{
    TNodePaint paint;
    paint.Selected = Selected;
    if (FBeforeItemPaint && Node != 0)
        FBeforeItemPaint(Node, paint);
    return paint;
}

std::uint32_t TNWDisksView::NodeAttributes(TTreeNodeId Node) const
{
    if (Node == 0 || !FTree.Nodes().Exists(Node))
        return 0;
    const QVariant data = FTree.Nodes().Info(Node).Data;
    return data.canConvert<std::uint32_t>() ? data.value<std::uint32_t>() : 0;
}

void TNWDisksView::drawRow(QPainter *Painter, const QStyleOptionViewItem &Option,
                           const QModelIndex &Index) const
{
    // The whole row takes the node's colours, the branch area of a selected node too.
    QStyleOptionViewItem option = Option;
    const TNodePaint paint = NodePaint(NodeAt(Index), Option.state & QStyle::State_Selected);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (paint.Text.isValid()) {
            option.palette.setColor(group, QPalette::Text, paint.Text);
            option.palette.setColor(group, QPalette::HighlightedText, paint.Text);
        }
        if (paint.Background.isValid())
            option.palette.setColor(group, QPalette::Highlight, paint.Background);
    }
    TUpdateableTreeNT::drawRow(Painter, option, Index);
}

QIcon TNWDisksView::NodeImage(int Image, int Level) const
{
    if (Image != DiskNodeImage && Image != DiskSelectedImage)
        return {};
    // Volumes look like the drives they are; everything below is a folder.
    if (FVolumeIcon.isNull()) {
        FVolumeIcon = ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
        FFolderIcon = FolderIcon();
    }
    return Level == 0 ? FVolumeIcon : FFolderIcon;
}

bool TNWDisksView::NodeExpanding(TTreeNodeId Node)
{
    const TBusy busy;
    try {
        return FTree.Expand(Node);
    } catch (const Exception &e) {
        platform::showMessage(platform::MessageKind::Error, e.Message());
        return false;
    }
}

void TNWDisksView::NodeCollapsed(TTreeNodeId Node)
{
    FTree.Collapse(Node);
}

void TNWDisksView::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    TUpdateableTreeNT::currentChanged(Current, Previous);
    if (!FFollowingTree)
        FTree.SelectionChanged(NodeAt(Current));
}

QItemSelectionModel::SelectionFlags TNWDisksView::selectionCommand(const QModelIndex &Index,
                                                                   const QEvent *Event) const
{
    // The node clicked, with any button and whatever keys are held (Ctrl with the right button
    // asks for the desktop's menu), is the selected one before its menu opens: the view would
    // take a click with Ctrl on the selected node away from it, and leave the tree with none.
    const QItemSelectionModel::SelectionFlags flags =
        TUpdateableTreeNT::selectionCommand(Index, Event);
    if (Index.isValid() && (flags & QItemSelectionModel::Deselect))
        return QItemSelectionModel::ClearAndSelect;
    return flags;
}

void TNWDisksView::focusOutEvent(QFocusEvent *Event)
{
    TUpdateableTreeNT::focusOutEvent(Event);
    QWidget *to = QApplication::focusWidget();
    if (FPopupButton && to == FPopupButton.data())
        return;
    Q_EMIT KillFocus();
}

} // namespace nw
