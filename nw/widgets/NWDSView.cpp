/*
 * Fills a table with directory or bindery objects while they are still being scanned, and keeps
 * the selection tied to the objects when the rows move. Scanned objects pass the filters into the
 * record store, possibly on the scanning thread; paced, queued posts then raise the model's row
 * count on the main thread. The end of a scan posts the full count, repeats a requested sort and
 * calls the owner. A new listing first stops the old scan and raises the generation number, so
 * that late posts find themselves outdated. Selection lives twice, as view rows and as marks on
 * records, and the methods at the end copy between the two.
 */
#include "nw/widgets/NWDSView.h"

#include "nw/ExThreads.h"
#include "nw/NWObjectsTreeRules.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/udsScanner.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/ObjectImages.h"
#include "platform/MessageBox.h"

#include <QtCore/QItemSelection>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QHeaderView>

Q_LOGGING_CATEGORY(lcDSView, "nw.dsview")

namespace nw {

TDSObjModel::TDSObjModel(const TDSObjList &Objects, QObject *parent)
    : QAbstractListModel(parent), FObjects(Objects)
{
}

int TDSObjModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : FCount;
}

QVariant TDSObjModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FCount)
        return {};
    if (role != Qt::DisplayRole && role != Qt::DecorationRole)
        return {};
    // The store may already hold more records than FCount; rows past the posted count are refused
    // above.
    const TDSObjInfo info = FObjects.At(index.row());
    if (role == Qt::DisplayRole)
        return OemToAnsiStr(info.Name);
    return ObjectImage(info.Kind);
}

QVariant TDSObjModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return tr("Name");
    return QAbstractListModel::headerData(section, orientation, role);
}

void TDSObjModel::SetCount(int Count)
{
    // Growing from 100 to 150 announces rows 100 to 149, the last one inclusive, and keeps the
    // selection. FCount must change between the begin and end calls.
    if (Count > FCount) {
        beginInsertRows({}, FCount, Count - 1);
        FCount = Count;
        endInsertRows();
    } else if (Count < FCount) {
        // A reset also makes the view's selection model drop its selection.
        beginResetModel();
        FCount = Count;
        endResetModel();
    } else if (FCount > 0) {
        Q_EMIT dataChanged(index(0), index(FCount - 1));
    }
}

TNWDSView::TNWDSView(QWidget *parent) : QTableView(parent)
{
    FModel = new TDSObjModel(FObjects, this);
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    // One height for every row: the view never measures the rows it does not paint.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Room for the 16-pixel icon or the text, whichever is taller, plus 4: a font height of 13
    // gives 20, one of 22 gives 26.
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height(), 16) + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The first click sorts ascending; later clicks reverse the order the store is in.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int) { SortByName(!FSorted || !FObjects.Ascending()); });

    FScanner = std::make_unique<TDSScanner>();
    FScanner->SetOnObject([this](TDSScanner &, std::uint32_t Flags, std::uint32_t,
                                 const QByteArray &Name,
                                 const QByteArray &Class) { AddObject(true, Flags, Name, Class); });
    FScanner->SetOnScanEnd([this](TDSScanner &) { ScanEnded(); });
    FScanner->SetOnError([this](TDSScanner &, std::int32_t, const QString &Text) {
        platform::showMessage(platform::MessageKind::Error, Text, platform::MessageButtons::Ok);
        Q_EMIT ScanError(Text);
    });
}

TNWDSView::~TNWDSView()
{
    // Scan callbacks use the records, the pacer and the generation, so the scan must end while all
    // members still exist.
    FScanner->StopScan();
    FScanner.reset();
}

TNWObjectsTree *TNWDSView::ObjectsTree() const
{
    return FObjectsTree;
}
void TNWDSView::SetObjectsTree(TNWObjectsTree *Tree)
{
    FObjectsTree = Tree;
}
QByteArray TNWDSView::DSContext() const
{
    return FContext;
}
nwc::ConnRef TNWDSView::ConnRef() const
{
    return FConnRef;
}
bool TNWDSView::IncludeContainers() const
{
    return FIncludeContainers;
}
bool TNWDSView::IsScanning() const
{
    return FScanner->Busy();
}

void TNWDSView::SetIncludeContainers(bool Value)
{
    if (FIncludeContainers == Value)
        return;
    // The scanning thread reads the setting for every object.
    FScanner->StopScan();
    FIncludeContainers = Value;
    ListContext();
}

void TNWDSView::Clear()
{
    // The order matters: a running scan could add records after the clearing, and posts already
    // queued are recognised only by their older generation.
    FScanner->StopScan();
    ++FGeneration;
    FObjects.Clear();
    FModel->SetCount(0);
}

void TNWDSView::StopScan()
{
    FScanner->StopScan();
}

void TNWDSView::SetConnRef(nwc::ConnRef Ref)
{
    FConnRef = Ref;
    Clear();
    if (Ref == 0)
        return;
    // With a linked tree, ListContext takes the name from there instead.
    if (!FObjectsTree)
        FTreeName = GetTreeName(Ref);
    // An NDS connection stays empty here until a context is listed.
    if (!IsNDSConnection(Ref)) {
        FPacer.Start();
        FScanner->ScanBindery(Ref, true, &DSClasses);
    }
}

void TNWDSView::SetDSContext(const QByteArray &Context)
{
    FContext = Context == "*" ? QByteArrayLiteral("[Root]") : Context;
    ListContext();
}

void TNWDSView::ListContext()
{
    // Read anew for each listing. The pointer is a QPointer, so once the tree is destroyed the
    // last name read stays in use.
    if (FObjectsTree)
        FTreeName = FObjectsTree->TreeName();
    Clear();
    QByteArray context = FContext;
    if (context.isEmpty())
        return;
    // Only the local copy loses its one leading dot: ".sales.org" is scanned as "sales.org", while
    // DSContext still returns the dotted form.
    if (context.startsWith('.'))
        context.remove(0, 1);
    FPacer.Start();
    if (context.compare("[Root]", Qt::CaseInsensitive) == 0) {
        // These three are added by hand ahead of the scanned objects, yet pass the same filters.
        AddObject(false, 0, "[Root]", {});
        AddObject(false, 0, "[Public]", {});
        AddObject(false, 0, "[Supervisor]", "User");
        try {
            FScanner->ScanObjects(FTreeName, "[Root]", nullptr, false);
        } catch (const EAbort &) {
            // The error has been shown; the rows found stay.
        } catch (const std::exception &error) {
            qCWarning(lcDSView) << "listing of the root failed:" << error.what();
        }
        return;
    }
    FScanner->ScanObjects(FTreeName, context, &DSClasses, true);
}

void TNWDSView::AddObject(bool FromScanner, std::uint32_t Flags, const QByteArray &Name,
                          const QByteArray &Class)
{
    // Tested before OnFilter, which is therefore never asked about an object left out here.
    if (ListLeavesOut(FIncludeContainers, Flags, Class))
        return;
    TDSObjInfo info{Name, ObjectKindOfScanned(Class), false};
    if (OnFilter && !OnFilter(FilterName(Name, FromScanner, FScanner->Context()), Class, info.Kind))
        return;
    FObjects.Add(std::move(info));
    // Not every object causes a post. Those added after the last one get their rows from the next
    // post or from ScanEnded.
    if (FPacer.Due()) {
        // Both values are captured now, because the queued call runs later, when the list may have
        // been cleared and refilled.
        const unsigned generation = FGeneration.load();
        const int count = FObjects.Count();
        QMetaObject::invokeMethod(
            this, [this, generation, count] { PostCount(generation, count, false); },
            Qt::QueuedConnection);
    }
}

void TNWDSView::PostCount(unsigned Generation, int Count, bool Final)
{
    // For example, a post made under generation 4 does nothing once Clear has moved on to 5.
    if (Generation != FGeneration.load())
        return;
    // A post overtaken by a later one (the scan's end) never shrinks the rows.
    if (Count > FModel->Count())
        FModel->SetCount(Count);
    // The final count is reported through OnScanEnd instead.
    if (!Final && OnUpdate)
        OnUpdate();
}

void TNWDSView::ScanEnded()
{
    // The remaining rows must exist before the sort, since RowMarks and ApplyMarks reach only rows
    // the model has.
    PostCount(FGeneration.load(), FObjects.Count(), true);
    if (FSorted)
        SortByName(FObjects.Ascending());
    if (OnScanEnd)
        OnScanEnd();
}

QVector<bool> TNWDSView::RowMarks() const
{
    QVector<bool> marks(FModel->Count(), false);
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < marks.size(); ++row)
            marks[row] = true;
    return marks;
}

void TNWDSView::ApplyMarks(const QVector<bool> &Marks)
{
    QItemSelection selection;
    const int count = std::min(int(Marks.size()), FModel->Count());
    // Joins neighbouring marked rows into one range: marks 0, 1, 1, 0, 1 give the ranges 1 to 2
    // and 4 to 4. A large selection thus stays a few ranges and is applied in one call.
    for (int row = 0; row < count;) {
        if (!Marks[row]) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < count && Marks[last + 1])
            ++last;
        selection.select(FModel->index(row), FModel->index(last));
        row = last + 1;
    }
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TNWDSView::SaveSelection()
{
    FObjects.SetMarks(RowMarks());
}

void TNWDSView::RestoreSelection()
{
    if (selectionModel()->hasSelection())
        ApplyMarks(FObjects.Marks());
}

void TNWDSView::SortByName(bool Ascending)
{
    THourglass hourglass;
    // Marks must be taken before sorting, because they travel with the records while the view's
    // selection stays at row positions.
    SaveSelection();
    FObjects.Sort(Ascending);
    FSorted = true;
    // The same count makes the model announce changed data, so the reordered rows are repainted.
    FModel->SetCount(FModel->Count());
    ApplyMarks(FObjects.Marks());
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(0, Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TNWDSView::SelectAll()
{
    // Marks and rows are set separately, as neither follows the other by itself.
    FObjects.SelectAll();
    selectAll();
}

void TNWDSView::ClearSelection()
{
    if (!selectionModel()->hasSelection())
        return;
    FObjects.ClearSelection();
    clearSelection();
}

void TNWDSView::InvertSelection()
{
    // Brings in what the user has clicked since the marks were last saved. With rows 0 and 1 of 4
    // selected, rows 2 and 3 end up selected.
    SaveSelection();
    FObjects.InvertSelection();
    ApplyMarks(FObjects.Marks());
}

void TNWDSView::SelectByName(const QByteArray &Name)
{
    const int row = FObjects.SelectByName(Name);
    // Negative means no such name; a record beyond the posted count has no row to select yet.
    if (row < 0 || row >= FModel->Count())
        return;
    const QModelIndex index = FModel->index(row);
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows that came with the scan's end are not laid out yet: the scroll range would stop
    // short of them.
    executeDelayedItemsLayout();
    scrollTo(index);
}

} // namespace nw
