/*
 * Shows a list of server counters in a table, with help for the current counter below it. The
 * viewer holds the list and lends it to the model by pointer, so the model must be detached before
 * the list is replaced or destroyed. Refresh reads new values into the list and then has the model
 * compare it with the rows the view knows, repainting as little as it can. Integer counters can be
 * dragged out, described by the mime data the model builds.
 */
#include "console/StatViewer.h"

#include "console/ChartModel.h"
#include "nw/uSetCmd.h"

#include <QtCore/QMimeData>
#include <QtGui/QBrush>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>

namespace console {

void TStatModel::SetList(nw::TCustomCountersList *List)
{
    beginResetModel();
    FList = List;
    // The view starts without rows even if List already holds counters; the next ListRead inserts
    // them.
    FRows = 0;
    endResetModel();
}

// Returns how many rows were repainted, or -1 when the number of rows changed and all of them were
// announced as changed.
int TStatModel::ListRead()
{
    const int count = FList ? FList->Count() : 0;
    if (count == FRows) {
        int repainted = 0;
        for (int row = 0; row < count; ++row)
            if (FList->IsChanged(row)) {
                Q_EMIT dataChanged(index(row, 0), index(row, 1));
                ++repainted;
            }
        return repainted;
    }
    // Rows are added or taken at the end, so that the view keeps its scroll position.
    if (count > FRows) {
        // With 10 rows known and 12 now in the list, rows 10 and 11 are inserted; going from 12 to
        // 9 removes rows 9 to 11.
        beginInsertRows({}, FRows, count - 1);
        FRows = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, FRows - 1);
        FRows = count;
        endRemoveRows();
    }
    // A counter may now stand in a different row, so every remaining row is announced without
    // asking IsChanged. An empty list has no last index to name.
    if (count > 0)
        Q_EMIT dataChanged(index(0, 0), index(count - 1, 1));
    return -1;
}

int TStatModel::rowCount(const QModelIndex &Parent) const
{
    // Answers from FRows, not from the list: the list has already changed when ListRead runs, and
    // the view must see the old count until the insertion or removal is announced.
    return Parent.isValid() ? 0 : FRows;
}

int TStatModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : 2;
}

QVariant TStatModel::data(const QModelIndex &Index, int Role) const
{
    // Between Retrieve and ListRead the list can be shorter than the rows the view still knows, so
    // the row is checked against the list itself.
    if (!FList || !Index.isValid() || Index.row() >= FList->Count())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return Index.column() == 0 ? FList->GetCounterName(Index.row())
                                   : FList->GetValueText(Index.row());
    case Qt::ForegroundRole:
        if (FList->IsChanging(Index.row()))
            return QBrush(Qt::blue);
        return {};
    case Qt::TextAlignmentRole:
        return Index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant TStatModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    return Section == 0 ? tr("Parameter description") : tr("Value");
}

Qt::ItemFlags TStatModel::flags(const QModelIndex &Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const nw::TStatData *data =
        FList && Index.row() < FList->Count() ? FList->GetStatData(Index.row()) : nullptr;
    // Without this flag the view starts no drag from the row, so only integer counters can be
    // dragged.
    if (data && data->ValueType == nw::StatInteger)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList TStatModel::mimeTypes() const
{
    return {QString::fromLatin1(CounterMimeType)};
}

QMimeData *TStatModel::mimeData(const QModelIndexList &Indexes) const
{
    if (!FList || Indexes.isEmpty() || Indexes.first().row() >= FList->Count())
        return nullptr;
    // Selecting a row yields an index for each of its columns, all with the same row, so the first
    // one identifies the counter. The caller takes ownership of the returned data.
    const int row = Indexes.first().row();
    const nw::TStatData *data = FList->GetStatData(row);
    TDraggedCounter counter;
    counter.Category = FList->Category();
    counter.Param = FParam;
    counter.Name = FList->GetCounterName(row);
    counter.Changing = FList->IsChanging(row);
    counter.ValueType = data ? data->ValueType : nw::StatNoValue;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(CounterMimeType), EncodeDraggedCounter(counter));
    mime->setText(DraggedCounterPath(counter));
    return mime;
}

TStatViewer::TStatViewer(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("StatViewer"));
    FModel = new TStatModel(this);
    FView = new QTableView(this);
    FView->setObjectName(QStringLiteral("StatView"));
    FView->setModel(FModel);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setShowGrid(false);
    FView->setWordWrap(false);
    FView->verticalHeader()->hide();
    FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 4);
    FView->horizontalHeader()->setHighlightSections(false);
    FView->horizontalHeader()->resizeSection(0, 300);
    FView->horizontalHeader()->resizeSection(1, 150);
    FView->setDragEnabled(true);
    FView->setDragDropMode(QAbstractItemView::DragOnly);

    FInfo = new QPlainTextEdit(this);
    FInfo->setObjectName(QStringLiteral("StatInfo"));
    FInfo->setReadOnly(true);
    FInfo->setBackgroundRole(QPalette::Button);
    FInfo->setMinimumHeight(15);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("DFSSplitter1"));
    FSplitter->addWidget(FView);
    FSplitter->addWidget(FInfo);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setSizes({300, 73});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSplitter);

    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TStatViewer::CurrentChanged);
}

TStatViewer::~TStatViewer()
{
    // The child model is deleted only in the base class destructor, after this class's members are
    // gone; detaching it keeps it from pointing at a destroyed list.
    FModel->SetList(nullptr);
}

void TStatViewer::SetStatType(const QString &Category, int Param)
{
    if (Category == StatType() && Param == FParam)
        return;
    // Detached first, because the assignment below destroys the old list. A new Param in the same
    // category reuses the list object, and either way no rows show until the next Refresh.
    FModel->SetList(nullptr);
    FInfo->clear();
    if (Category != StatType())
        FList = Category.isEmpty() ? nullptr : nw::CreateCountersList(Category);
    else if (FList)
        FList->Clear();
    FParam = Param;
    FModel->SetParam(Param);
    FModel->SetList(FList.get());
}

QString TStatViewer::StatType() const
{
    return FList ? FList->Category() : QString();
}

void TStatViewer::Refresh(nwc::ConnHandle Handle)
{
    // Without a connection or a list the rows last read stay on display.
    if (Handle == 0 || !FList)
        return;
    FList->Retrieve(Handle, FParam);
    FLastRepainted = FModel->ListRead();
}

QStringList TStatViewer::GetLines() const
{
    QStringList lines;
    if (FList)
        for (int row = 0; row < FList->Count(); ++row)
            lines.append(FList->GetLine(row));
    return lines;
}

void TStatViewer::CurrentChanged()
{
    const QModelIndex current = FView->currentIndex();
    // Stays empty when there is no current row, which clears the help pane.
    QStringList help;
    if (FList && current.isValid() && current.row() < FList->Count())
        nw::GetHelpText(StatHelpName(FList->GetCounterName(current.row())), help);
    FInfo->setPlainText(help.join(QLatin1Char('\n')));
}

QString StatHelpName(const QString &CounterName)
{
    // Takes off a single colon: "Packets:" is looked up as "Packets".
    return CounterName.endsWith(QLatin1Char(':')) ? CounterName.chopped(1) : CounterName;
}

} // namespace console
