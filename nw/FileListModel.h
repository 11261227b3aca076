#pragma once
// The rows of a file list: the entries of a file list cache as a table of five columns for Qt's
// item views, the cache's sort key of each column, and the colours the file manager gives files
// by their attributes. Main thread only; rows are read from the cache under its lock, since the
// listing thread appends while they are shown.

#include "nw/LibraryOptions.h"
#include "nw/uFileList.h"

#include <QtCore/QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace nw {

// The columns, in the order the list shows them.
enum TFileListColumn : int {
    FLC_Name,
    FLC_Size,
    FLC_Modified,
    FLC_Created,
    FLC_Type,
    FileListColumnCount
};

// The cache's sort key of a column: name 2, size 3, last modified 4, created 5, type 8; 0, which
// leaves the order as it is, for any other column.
std::uint8_t ColumnSortKey(int Column);
// The column of a sort key; -1 for a key no column sorts by.
int SortKeyColumn(std::uint8_t Key);

// A file's size as the list shows it: digits grouped by thousands, "0" for an empty file.
QString FileSizeText(std::uint32_t Size);

// What the file manager colours, and in which colour; the options' defaults.
struct TFileHighlight
{
    bool HighlightCompressed = true;
    TColor clrCompressed = 0xFF0000; // blue
    bool HighlightReadOnly = false;
    TColor clrReadOnly = 0x008000; // green
    bool HighlightMigrated = true;
    TColor clrMigrated = 0x0000FF; // red
    bool MarkHidden = true;
    TColor clrHidden = 0x808080; // gray
};
// The colour of an entry with Attributes; the later rule decides where several apply (compressed,
// read-only, migrated, hidden), so that a hidden read-only file is drawn as hidden. None when no
// rule applies.
std::optional<TColor> HighlightColor(const TFileHighlight &Highlight, std::uint32_t Attributes);

class TFileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Beyond Qt's roles, for the view that draws the rows.
    enum Roles {
        ImageIndexRole = Qt::UserRole + 1, // the entry's index of the icon store; -1 none yet
        AttributesRole,                    // the attribute word
        IsDirectoryRole,
    };

    explicit TFileListModel(TFileCache &Cache, QObject *Parent = nullptr);

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;

    // The rows shown. It may lag behind the cache while a listing runs; rows beyond the cache's
    // entries show nothing.
    int ItemCount() const { return FCount; }
    // Rows added or taken at the end in one step each, never one by one.
    void SetItemCount(int Count);
    // Every row gone at once, as when the directory changes.
    void ResetItems(int Count);
    // Reorder runs between the two: rows keep their number, their entries move.
    void BeginReorder();
    void EndReorder();
    // Remove takes the row's entry out of the cache between the model's two steps.
    void RemoveItem(int Row, const std::function<void()> &Remove);
    // The rows flagged in Gone go at once, as one layout change (the rows that stay move up,
    // the indexes kept on them following) and one removal of the rows left over at the end;
    // Purge takes their entries out of the cache in between.
    void RemoveItems(const std::vector<bool> &Gone, const std::function<void()> &Purge);
    void ItemsChanged(int First, int Last);
    void AllItemsChanged();

private:
    TFileCache &FCache;
    int FCount = 0;
};

} // namespace nw
