/*
 * Presents the items of a shared file cache as a flat Qt table, with helpers for sort keys,
 * grouped sizes and highlight colours. The model stores no file data, only a row count of its own;
 * cell contents are read from the cache under its lock at the moment a view asks. The two counts
 * can differ for a while, so whoever changes the cache also reports it here through the count,
 * reorder, removal or change methods, which emit the signals that views depend on.
 */
#include "nw/FileListModel.h"

#include "nw/uDir.h"

#include <QtCore/QLocale>

namespace nw {

std::uint8_t ColumnSortKey(int Column)
{
    switch (Column) {
    case FLC_Name:
        return 2;
    case FLC_Size:
        return 3;
    case FLC_Modified:
        return 4;
    case FLC_Created:
        return 5;
    case FLC_Type:
        return 8;
    default:
        return 0;
    }
}

// Inverts ColumnSortKey by trying the columns in order, so a new key needs adding only there; -1
// when no column has the key.
int SortKeyColumn(std::uint8_t Key)
{
    for (int column = 0; column < FileListColumnCount; ++column) {
        if (ColumnSortKey(column) == Key)
            return column;
    }
    return -1;
}

QString FileSizeText(std::uint32_t Size)
{
    QString digits = QString::number(Size);
    const QString separator = QLocale().groupSeparator();
    // Works from the right, so an insertion never shifts the positions still to come: 1234567 gets
    // separators at 4 and then 1. Stopping at 0 keeps 123 from starting with one.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

// Later tests overwrite earlier ones, so their order is the precedence: hidden, migrated,
// read-only, compressed. A compressed read-only file with both highlights on gets clrReadOnly;
// without a match the result is empty and not a colour.
std::optional<TColor> HighlightColor(const TFileHighlight &Highlight, std::uint32_t Attributes)
{
    std::optional<TColor> color;
    if (Highlight.HighlightCompressed && (Attributes & nwc::FA_COMPRESSED))
        color = Highlight.clrCompressed;
    if (Highlight.HighlightReadOnly && (Attributes & nwc::FA_READ_ONLY))
        color = Highlight.clrReadOnly;
    if (Highlight.HighlightMigrated && (Attributes & nwc::FA_MIGRATED))
        color = Highlight.clrMigrated;
    if (Highlight.MarkHidden && (Attributes & nwc::FA_HIDDEN))
        color = Highlight.clrHidden;
    return color;
}

TFileListModel::TFileListModel(TFileCache &Cache, QObject *Parent)
    : QAbstractTableModel(Parent), FCache(Cache)
{
}

int TFileListModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FCount;
}

int TFileListModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FileListColumnCount;
}

QVariant TFileListModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FCount)
        return {};
    if (Role == Qt::TextAlignmentRole)
        return Index.column() == FLC_Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    TFileCacheLock lock(FCache);
    // FCount may still promise rows the cache has already dropped, as during a removal; such rows
    // read as empty. The lock stays held to the end because obj refers into the cache.
    if (Index.row() >= FCache.Count())
        return {};
    const TFileObject &obj = *FCache.Items(Index.row());
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (Index.column()) {
        case FLC_Name:
            return OemToAnsiStr(obj.Name);
        case FLC_Size:
            return obj.IsDirectory ? QString() : FileSizeText(obj.Size);
        case FLC_Modified:
            return DosDateTimeToStr(obj.Modified, QString());
        case FLC_Created:
            return DosDateTimeToStr(obj.Created, QString());
        case FLC_Type:
            return obj.TypeName;
        default:
            return {};
        }
    case ImageIndexRole:
        return Index.column() == FLC_Name ? QVariant(obj.ImageIndex) : QVariant();
    case AttributesRole:
        return QVariant::fromValue(obj.Attributes);
    case IsDirectoryRole:
        return obj.IsDirectory;
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal)
        return {};
    if (Role == Qt::TextAlignmentRole)
        return Section == FLC_Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (Role != Qt::DisplayRole)
        return {};
    switch (Section) {
    case FLC_Name:
        return tr("Name");
    case FLC_Size:
        return tr("Size");
    case FLC_Modified:
        return tr("Last modified");
    case FLC_Created:
        return tr("Created");
    case FLC_Type:
        return tr("Type");
    default:
        return {};
    }
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex &Index) const
{
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

// Grows or shrinks at the tail only: from 3 to 5 announces rows 3 to 4 as inserted. An equal count
// emits nothing, so changed contents need ItemsChanged as well.
void TFileListModel::SetItemCount(int Count)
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

void TFileListModel::ResetItems(int Count)
{
    beginResetModel();
    FCount = std::max(Count, 0);
    endResetModel();
}

// Must be paired with EndReorder around the sorting of the cache. Persistent indexes are not
// remapped here, so they keep their row numbers while the items move.
void TFileListModel::BeginReorder()
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFileListModel::EndReorder()
{
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFileListModel::RemoveItem(int Row, const std::function<void()> &Remove)
{
    if (Row < 0 || Row >= FCount) {
        // The model has no such row to announce, but the cache removal still has to run.
        Remove();
        return;
    }
    beginRemoveRows({}, Row, Row);
    // The row goes whatever the removal does, so that the count never promises a row too many.
    struct TEnd
    {
        TFileListModel &Model;
        ~TEnd()
        {
            --Model.FCount;
            Model.endRemoveRows();
        }
    } end{*this};
    Remove();
}

// Closes all gaps as one layout change, then drops the surplus rows as a single range at the tail.
// With 5 rows and Gone marking 1 and 3, rows 0, 2 and 4 become 0, 1 and 2, and rows 3 to 4 are
// removed. Rows beyond the end of Gone are kept.
void TFileListModel::RemoveItems(const std::vector<bool> &Gone, const std::function<void()> &Purge)
{
    std::vector<int> newRows(std::size_t(FCount), -1);
    int kept = 0;
    for (int row = 0; row < FCount; ++row) {
        if (std::size_t(row) >= Gone.size() || !Gone[std::size_t(row)])
            newRows[std::size_t(row)] = kept++;
    }
    if (kept == FCount) {
        Purge();
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        const int row = index.row() < FCount ? newRows[std::size_t(index.row())] : -1;
        // Indexes of removed rows become invalid. The qualifier is needed because the loop
        // variable hides the index method.
        to.append(row >= 0 ? this->index(row, index.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    // The rows go whatever the purge does, so that the count never promises rows too many.
    struct TEnd
    {
        TFileListModel &Model;
        int Kept;
        ~TEnd()
        {
            // Survivors already sit below Kept, so removing the tail leaves their indexes alone.
            // FCount must keep its old value until beginRemoveRows has been called.
            Q_EMIT Model.layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
            Model.beginRemoveRows({}, Kept, Model.FCount - 1);
            Model.FCount = Kept;
            Model.endRemoveRows();
        }
    } end{*this, kept};
    Purge();
}

void TFileListModel::ItemsChanged(int First, int Last)
{
    First = std::max(First, 0);
    Last = std::min(Last, FCount - 1);
    // An empty list gives Last = -1, so nothing is emitted.
    if (First <= Last)
        Q_EMIT dataChanged(index(First, 0), index(Last, FileListColumnCount - 1));
}

void TFileListModel::AllItemsChanged()
{
    ItemsChanged(0, FCount - 1);
}

} // namespace nw
