#pragma once
// The list of a directory's deleted files without a widget: rows over the erased list (five
// columns "Name", "Size", "Deleted", "Deletor", "Type"), the directory state machine of its
// scan thread, sorting with the selection kept, lazily resolved deletor names and type-ahead.
// Main thread only.

#include "filemgr/uErasedFileList.h"
#include "nw/FileListView.h"

#include <QtCore/QAbstractTableModel>
#include <functional>
#include <memory>

namespace filemgr {

class TNWErasedListView : public nw::TFileListView
{
public:
    enum TColumn { ColName, ColSize, ColDeleted, ColDeletor, ColType, ColumnCount };

    explicit TNWErasedListView(QObject *Parent = nullptr);
    ~TNWErasedListView() override;

    // Set by the sheet before each listing.
    void SetConnRef(nwc::ConnRef ConnRef) { FConnRef = ConnRef; }
    nwc::ConnRef ConnRef() const { return FConnRef; }

    // Lists Path's deleted files. While a scan runs the scan is asked to stop and the newest
    // directory is listed once it has; an empty directory stops the scan and lists nothing.
    QByteArray Directory() const { return FDirectory; }
    void SetDirectory(const QByteArray &Path);

    // The entry of the first selected row; nullptr when none is selected.
    erased::TErasedFileObject *SelectedFile() const;
    // Raises nw::ERangeError "Index out of bounds (%d)" outside 0..count-1.
    erased::TErasedFileObject &GetEntry(int Index) const;
    // Frees and removes the entry; with DeleteItem its row goes at once, else only its
    // selection is cleared (the rows are rebuilt later by FillItems(true)).
    void RemoveEntry(int Index, bool DeleteItem);

    bool IsScanning() const;
    void FreeThread();
    // How the last listing ended (0: whole or stopped; else the code that cut it short).
    nwc::Completion LastScanError() const;

    // The update during a scan (rows grow to the list's count) or the full fill at its end
    // (total size, sort with the selection kept, focus on row 0 when none has it).
    void FillItems(bool Full);
    // A header click: the column's key, the direction toggled when it is the sorted column
    // (ascending for another column). The first selected entry stays selected and focused on
    // its new row (row 0 when none was); OnChange when that row's entry changed.
    void SortByColumn(int Column);
    // Sorts by the sort key (0: the header column's) keeping the selected entries selected;
    // the first of them gets the focus and is scrolled to.
    void SortAndReselect();
    // Name 2, Size 3, Deleted 4, Deletor 9, Type 8; 0 for any other column.
    static int ColumnToSortKey(int Column);
    // The column of a key; -1 for a key no column sorts by.
    static int SortKeyToColumn(int Key);
    // The header's sort column and direction as the widget shows them; -1: none. Setting it
    // does not sort.
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int Column, bool Ascending);
    // Sort key and direction as the sheet keeps them; a key of a column moves the header's
    // column with it. Setting it does not sort.
    void SetSortState(std::uint16_t State) override;

    // Names the deletors of rows From..To that have none yet, on one client handle.
    void CacheHint(int From, int To);
    // Type-ahead: the first row at or after Start, going round, whose upper-cased name begins
    // with the upper-cased Text; failing that, with Text's last character alone. -1: none.
    int FindItem(const QString &Text, int Start) const override;

    double TotalSize() const { return FTotalSize; }
    int GetItemCount() const override;
    double SelSize() const override;
    QString GetItemCaption(int Index) const override;
    void StopScan(bool Wait) override;

    // Raised when a listing has ended and its rows are shown in full.
    std::function<void()> OnTerminateScanning;
    // Raised during a scan, at most every 500 ms, after the rows grew to what came.
    std::function<void()> OnUpdateList;
    // The widget scrolls the row into view.
    std::function<void(int Row)> OnScrollTo;

    erased::TFileCache &List() { return FList; }

private:
    class TModel;
    void ScanEnded();
    void ClearEntries();

    erased::TFileCache FList;
    std::unique_ptr<erased::TErasedListThread> FThread;
    std::unique_ptr<TModel> FModel;
    QByteArray FDirectory;
    QByteArray FListedDirectory; // what the running or last pass lists
    nwc::ConnRef FConnRef = 0;
    nwc::Completion FLastScanError = 0;
    bool FRestartPending = false;
    bool FEndPending = false; // a pass was started and its end is not handed over yet
    bool FDestroying = false; // the thread is gone or going: its last calls do nothing
    int FSortColumn = -1;
    double FTotalSize = 0;
};

} // namespace filemgr
