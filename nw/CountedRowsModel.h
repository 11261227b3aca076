#pragma once
// The rows of a list that a worker fills while they are shown: the model shows as many rows as
// the view has taken from the list (in steps at the end), not what the list holds at the moment;
// an entry taken out goes with its row in one step, so that no row outlives its entry. The
// subclass reads its cells from the list under the list's lock. Main thread.

#include <QtCore/QAbstractTableModel>
#include <algorithm>
#include <functional>

namespace nw {

class TCountedRowsModel : public QAbstractTableModel
{
public:
    // RightAligned: the columns whose cells and captions stand at the right.
    TCountedRowsModel(int Columns, std::function<bool(int Column)> RightAligned)
        : FColumns(Columns), FRightAligned(std::move(RightAligned))
    {
    }

    int rowCount(const QModelIndex &Parent = {}) const override
    {
        return Parent.isValid() ? 0 : FCount;
    }
    int columnCount(const QModelIndex &Parent = {}) const override
    {
        return Parent.isValid() ? 0 : FColumns;
    }
    Qt::ItemFlags flags(const QModelIndex &Index) const override
    {
        return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    int ItemCount() const { return FCount; }

    // Rows added or taken at the end in one step.
    void SetItemCount(int Count)
    {
        Count = std::max(Count, 0);
        if (Count > FCount) {
            beginInsertRows({}, FCount, Count - 1);
            FCount = Count;
            endInsertRows();
        } else if (Count < FCount) {
            beginRemoveRows({}, Count, FCount - 1);
            FCount = Count;
            endRemoveRows();
        }
    }

    void ResetItems()
    {
        beginResetModel();
        FCount = 0;
        endResetModel();
    }

    // Remove takes the entry of Row out of the list; a row shown goes with it.
    void RemoveItem(int Row, const std::function<void()> &Remove)
    {
        if (Row < 0 || Row >= FCount) {
            Remove();
            return;
        }
        beginRemoveRows({}, Row, Row);
        Remove();
        --FCount;
        endRemoveRows();
    }

    // Cells of rows First..Last in the columns FirstColumn..LastColumn changed.
    void CellsChanged(int First, int Last, int FirstColumn, int LastColumn)
    {
        First = std::max(First, 0);
        Last = std::min(Last, FCount - 1);
        if (First <= Last)
            Q_EMIT dataChanged(index(First, FirstColumn), index(Last, LastColumn));
    }

    void BeginReorder() { Q_EMIT layoutAboutToBeChanged({}, VerticalSortHint); }
    void EndReorder() { Q_EMIT layoutChanged({}, VerticalSortHint); }

protected:
    // The alignment role of a cell or caption in Column.
    QVariant Alignment(int Column) const
    {
        const bool right = FRightAligned && FRightAligned(Column);
        return QVariant((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }

private:
    int FColumns;
    std::function<bool(int)> FRightAligned;
    int FCount = 0;
};

} // namespace nw
