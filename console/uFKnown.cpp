/*
 * Lists what a server knows or runs and, for a selected stack or board, reads its statistics into
 * the viewer below. ShowNode turns a leaf into a kind, and ShowKind chooses between a new listing
 * by Fill and a mere refresh of the statistics. A change of the current row goes through
 * SelectionChanged to ShowSelectedStats. FRef and FKind are shared by all these steps and must be
 * set before Fill, which opens the connection for them anew.
 */
#include "console/uFKnown.h"

#include "console/ConsoleImages.h"
#include "console/StatViewer.h"
#include "nw/NwClient.h"
#include "nw/uNWError.h"
#include "nw/widgets/WaitCursor.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

namespace console {

namespace {

QIcon KnownImage(int Image)
{
    return Image == siKnownServer ? QIcon(QStringLiteral(":/console/server.svg"))
                                  : MiscImage(Image);
}

} // namespace

TServerSubPage *MakeKnownToServer(QWidget *Parent)
{
    return new TKnownToServer(Parent);
}

TKnownToServer::TKnownToServer(QWidget *Parent) : TServerSubPage(Parent)
{
    setObjectName(QStringLiteral("KnownToServer"));
    FView = new QTreeWidget(this);
    FView->setObjectName(QStringLiteral("kView"));
    FView->setColumnCount(2);
    FView->setHeaderLabels({tr("ID"), tr("Description")});
    FView->setRootIsDecorated(false);
    FView->setUniformRowHeights(true);
    FView->setAllColumnsShowFocus(true);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    // 200 pixels each at the standard font, growing with it.
    const int column = FView->fontMetrics().averageCharWidth() * 28;
    FView->header()->resizeSection(0, column);
    FView->header()->resizeSection(1, column);
    FView->header()->setStretchLastSection(true);

    FViewer = new TStatViewer(this);
    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("RxSplitter1"));
    FSplitter->addWidget(FView);
    FSplitter->addWidget(FViewer);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSplitter);
    setFocusProxy(FView);

    connect(FView, &QTreeWidget::currentItemChanged, this, &TKnownToServer::SelectionChanged);
}

void TKnownToServer::ShowNode(const TServerSubPageNode &Node, bool Timed)
{
    ShowKind(Node.Ref, KnownKindOfLeaf(Node.Leaf), Timed);
}

void TKnownToServer::ShowKind(nwc::ConnRef Ref, int Kind, bool Timed)
{
    if (Kind == FKind && Ref == FRef) {
        // The rows stay as they are, so the selection survives the timer and just the figures
        // below it are read again.
        if (Timed && (Kind == kkStacks || Kind == kkBoards))
            ShowSelectedStats();
        return;
    }
    // Another server is another list even for the kind shown.
    FKind = Kind;
    // The viewer is emptied by hand because Fill clears the list with signals blocked: with no row
    // to select afterwards, the old statistics would otherwise stay.
    FRef = Ref;
    FViewer->SetStatType(QString());
    // Servers and networks have no statistics: their list takes the whole page.
    FViewer->setVisible(!KnownKindCategory(Kind).isEmpty());
    Fill();
}

void TKnownToServer::Fill()
{
    // Clearing and filling must not reach SelectionChanged, which would read statistics for a
    // half-built list.
    QSignalBlocker blocker(FView);
    FView->clear();
    FListing = {};
    nw::ConnHandleScope handle(FRef);
    if (!handle.IsOpen()) {
        // A connection that does not open counts as a listing stopped before its first row, so the
        // reason appears in the list itself.
        FListing.Complete = false;
        FListing.Failure = nw::GetNWErrorText(handle.OpenResult());
    } else {
        nw::BeginWaitCursor();
        // The guard ends the wait cursor even when ListKnown leaves by an exception.
        const auto wait = qScopeGuard([] { nw::EndWaitCursor(); });
        FListing = ListKnown(nw::NWClient().serverStatistics(), handle.Handle(), FKind);
    }
    for (const TKnownItem &item : FListing.Items) {
        auto *row = new QTreeWidgetItem(FView, {item.Caption, item.Description});
        row->setIcon(0, KnownImage(item.Image));
        row->setData(0, NumberRole, item.Number);
    }
    if (!FListing.Complete) {
        auto *row = new QTreeWidgetItem(FView, {FListing.StatusText()});
        row->setFirstColumnSpanned(true);
        row->setIcon(0, ThemeIcon("dialog-warning", QStyle::SP_MessageBoxWarning));
        // The status row is no stack or board: -1 makes SelectionChanged empty the viewer when it
        // is selected.
        row->setData(0, NumberRole, qint64(-1));
        row->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Signals must flow again before the first row is made current, as that change is what loads
    // its statistics.
    blocker.unblock();
    // The first stack's or board's statistics at once.
    if (!KnownKindCategory(FKind).isEmpty() && !FListing.Items.isEmpty())
        FView->setCurrentItem(FView->topLevelItem(0));
}

void TKnownToServer::SelectionChanged()
{
    const QString category = KnownKindCategory(FKind);
    const QTreeWidgetItem *item = FView->currentItem();
    // No current row gives -1 as well, so it takes the same way out as the status row.
    const qint64 number = item ? item->data(0, NumberRole).toLongLong() : -1;
    if (category.isEmpty() || number < 0) {
        FViewer->SetStatType(QString());
        return;
    }
    FViewer->SetStatType(category, int(number));
    ShowSelectedStats();
}

void TKnownToServer::ShowSelectedStats()
{
    // An empty type means that no stack or board is selected.
    if (FViewer->StatType().isEmpty())
        return;
    nw::ConnHandleScope handle(FRef);
    if (handle.IsOpen())
        FViewer->Refresh(handle.Handle());
}

} // namespace console
