/*
 * A tree view in front of FTree, which holds the nodes and does the scanning. Expanding,
 * collapsing and clicking are passed on to FTree, and its signals come back as collapses or as
 * this widget's own signals. Change carries the current node, or 0 once the tree has been cleared.
 * Work that may take time runs under a wait cursor.
 */
#include "nw/widgets/NWConnList.h"

#include "nw/uNWError.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/MessageBox.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace nw {
namespace {

QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(Name));
    // A theme icon can be non-null and still yield no picture, so one is rendered before it is
    // accepted.
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return QApplication::style()->standardIcon(Fallback);
}

// A head and shoulders, where the theme has no picture of a user.
QIcon PersonIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("user-identity"));
    if (!themed.isNull() && !themed.pixmap(16, 16).isNull())
        return themed;
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The figure is laid out on a 16-unit grid: at size 32 a unit is 2 pixels, so the head is
        // 12 pixels wide and starts at x 10, y 3.
        const qreal unit = size / 16.0;
        painter.setPen(QPen(QColor(40, 70, 120), unit));
        painter.setBrush(QColor(90, 140, 210));
        painter.drawEllipse(QRectF(5 * unit, 1.5 * unit, 6 * unit, 6 * unit));
        painter.drawRoundedRect(QRectF(2.5 * unit, 8.5 * unit, 11 * unit, 6.5 * unit), 3 * unit,
                                3 * unit);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Ties the wait cursor to a scope, so it is given back on early returns and exceptions too;
// copying is barred because a copy would end it twice.
class TBusy
{
public:
    TBusy() { BeginWaitCursor(); }
    ~TBusy() { EndWaitCursor(); }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

} // namespace

TNWConnList::TNWConnList(QWidget *Parent) : TUpdateableTreeNT(Parent)
{
    SetTree(FTree);
    // FConnections is read when the provider is called, not now, so it may be set or replaced
    // later; without one the reference is -1.
    FTree.SetConnRefProvider(
        [this] { return FConnections ? FConnections->GetConnRef() : nwc::ConnRef(-1); });
    connect(&FTree, &TNWConnTree::TerminateScanning, this,
            [this] { Q_EMIT TerminateScanning(this); });
    connect(&FTree, &TNWConnTree::CollapseRequested, this,
            [this](TTreeNodeId Node) { collapse(IndexOfNode(Node)); });
    // Stands in for the changes that currentChanged keeps quiet about during clearing.
    connect(&FTree, &TNWConnTree::Cleared, this, [this] { Q_EMIT Change(0); });
}

TNWConnList::~TNWConnList()
{
    // The thread first: its pass hands work to these very nodes.
    FTree.FreeUpdateThread();
}

void TNWConnList::SetSingleExpandOnly(bool On)
{
    // Refreshes only on the switch from off to on, and before the new mode is set. On a hidden
    // widget the refresh is skipped, but the mode still changes.
    if (On && !FTree.SingleExpandOnly())
        RefreshAll();
    FTree.SetSingleExpandOnly(On);
}

void TNWConnList::RefreshAll()
{
    if (!isVisible())
        return;
    const TBusy busy;
    FTree.RefreshAll();
}

QIcon TNWConnList::NodeImage(int Image, int) const
{
    // All four icons are made together at the first request, so the user icon alone tells whether
    // they exist; PersonIcon draws one if the theme has none.
    if (FUserIcon.isNull()) {
        FUserIcon = PersonIcon();
        FConnectionIcon = ThemeIcon("network-wired", QStyle::SP_DriveNetIcon);
        FDirectoryIcon = ThemeIcon("folder", QStyle::SP_DirClosedIcon);
        FFileIcon = ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
    }
    switch (Image) {
    case ConnUserImage:
        return FUserIcon;
    case ConnConnectionImage:
        return FConnectionIcon;
    case ConnDirectoryImage:
        return FDirectoryIcon;
    case ConnFileImage:
        return FFileIcon;
    default:
        return {};
    }
}

// Expands through FTree and answers false when that fails: EAbort ends the attempt silently, while
// any other Exception is shown to the user first.
bool TNWConnList::NodeExpanding(TTreeNodeId Node)
{
    const TBusy busy;
    try {
        return FTree.Expand(Node);
    } catch (const EAbort &) {
        return false;
    } catch (const Exception &e) {
        platform::showMessage(platform::MessageKind::Error, e.Message());
        return false;
    }
}

void TNWConnList::NodeCollapsed(TTreeNodeId Node)
{
    FTree.Collapse(Node);
}

void TNWConnList::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    TUpdateableTreeNT::currentChanged(Current, Previous);
    // While FTree clears itself the current row may pass over nodes that are going away, so
    // nothing is reported then.
    if (!FTree.Clearing())
        Q_EMIT Change(NodeAt(Current));
}

void TNWConnList::mousePressEvent(QMouseEvent *Event)
{
    // A connection whose files were found empty may be tried again.
    FTree.Clicked(CurrentNode());
    // Comes last because the base class may move the current row: Clicked has been given the node
    // that was current before this press.
    TUpdateableTreeNT::mousePressEvent(Event);
}

} // namespace nw
