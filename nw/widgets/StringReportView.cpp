/*
 * Keeps report rows as string lists and shows them through two chained models: a table model that
 * reads the view's own rows and titles, and a sorting proxy on top of it. Both painting and
 * sorting fetch their text through FieldText, so a handler set there also decides the order.
 */
#include "nw/widgets/StringReportView.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QCollator>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QHeaderView>

namespace nw {

int CompareReportFields(const QString &A, const QString &B)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(A, B);
}

class TStringReportView::TModel : public QAbstractTableModel
{
public:
    explicit TModel(TStringReportView &View) : QAbstractTableModel(&View), FView(View) {}

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : FView.RowCount();
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(FView.FTitles.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return FView.FieldText(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return FView.FTitles.value(section);
        return {};
    }
    void Reset(const std::function<void()> &Change = {})
    {
        beginResetModel();
        // The rows change between the two reset calls, so the proxy drops its row mapping and
        // never maps to rows already gone.
        if (Change)
            Change();
        endResetModel();
    }
    void BeginInsert(int Row) { beginInsertRows({}, Row, Row); }
    void EndInsert() { endInsertRows(); }

private:
    TStringReportView &FView;
};

namespace {

class TFieldSorter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        // Fields compare as text even when they hold numbers: ascending, "10" comes before "9".
        return CompareReportFields(left.data().toString(), right.data().toString()) < 0;
    }
};

} // namespace

TStringReportView::TStringReportView(QWidget *parent)
    : QTreeView(parent), FModel(new TModel(*this)), FSorter(new TFieldSorter(this))
{
    FSorter->setSourceModel(FModel);
    setModel(FSorter);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current column; -1 returns to the order of
    // insertion until the user picks a column.
    sortByColumn(-1, Qt::AscendingOrder);
}

TStringReportView::~TStringReportView()
{
    // The row and title members die before the child models do, so the view lets go of the models
    // while those can still be read.
    setModel(nullptr);
}

void TStringReportView::SetColumns(const QStringList &Titles)
{
    FTitles = Titles;
    FModel->Reset();
}

QStringList &TStringReportView::AddRow()
{
    FModel->BeginInsert(RowCount());
    FRows.push_back(std::make_unique<QStringList>());
    FModel->EndInsert();
    // Each list has its own allocation, so this reference survives later AddRow calls and ends
    // with ClearRows. Filling it signals nothing to the models.
    return *FRows.back();
}

void TStringReportView::ClearRows()
{
    FModel->Reset([this] { FRows.clear(); });
}

void TStringReportView::Refresh()
{
    FModel->Reset();
}

QString TStringReportView::FieldText(int Row, int Column) const
{
    // Row is the insertion position, not the sorted one on screen. The handler is asked before the
    // range check.
    if (OnGetFieldAsString)
        return OnGetFieldAsString(Row, Column);
    if (Row < 0 || Row >= RowCount())
        return {};
    return FRows.at(std::size_t(Row))->value(Column);
}

} // namespace nw
