#pragma once
// The found-file list without a widget: rows over the search cache (eight columns "Path",
// "Name", "Size", "Last modified", "Created", "Archived", "Accessed", "Type"), the search thread
// started, stopped and restarted for the latest record, saved results loaded, sorting with the
// selection kept, and the change notifications of other pages followed (removed, changed and
// renamed files). Main thread only; the search thread appends to the cache under its lock and
// the rows grow only here.

#include "nw/FileListView.h"
#include "nw/uSearchResultsFileList.h"

#include <QtCore/QAbstractTableModel>
#include <functional>
#include <memory>
#include <optional>

namespace filemgr {

class TNWFoundFileListView : public nw::TFileListView, public nw::IFileChangeNotify
{
public:
    enum TColumn {
        ColPath,
        ColName,
        ColSize,
        ColModified,
        ColCreated,
        ColArchived,
        ColAccessed,
        ColType,
        ColumnCount
    };

    // Registers for changes in every directory; the destructor unregisters.
    explicit TNWFoundFileListView(QObject *Parent = nullptr);
    ~TNWFoundFileListView() override;

    // Set by the search form before each start.
    void SetConnRef(nwc::ConnRef ConnRef) { FConnRef = ConnRef; }
    nwc::ConnRef ConnRef() const { return FConnRef; }

    // Searches for Ctrl (kept as the latest record). While a search runs it is asked to stop
    // and the latest record is searched once it has (an empty root only stops it).
    void StartSearch(const nw::TSearchCtrl &Ctrl);
    // Stops a running search; a restart asked for is forgotten.
    void StopSearch();
    // Rebuilds the list from a results file; nothing while the thread is busy.
    void LoadResults(const QString &FileName);
    // Stops a running search and waits for it before the entries go (the thread must never
    // append to a list that was cleared under it), then shows the empty list.
    void Clear();
    bool IsSearching() const;
    void FreeThread();
    const nw::TSearchCtrl &SearchCtrl() const { return FCtrl; }

    // The thread's progress (current directory, entries searched, the file whose contents are
    // read); nullptr after FreeThread.
    const nw::TFileSearchThread *Thread() const { return FThread.get(); }
    // How the last search or load ended; a list cleared since counts as whole.
    nw::TSearchEnd LastEnd() const { return FLastEnd; }

    // Raises nw::ERangeError "Index out of bounds (%d)" outside the shown rows.
    nw::found::TFileObject GetEntry(int Index) const;
    // The entry's directory (volume path, OEM) and its full path.
    QByteArray GetEntryDir(int Index) const;
    QByteArray GetEntryPath(int Index) const;
    // The first selected entry; nullopt when none is selected.
    std::optional<nw::found::TFileObject> SelectedFile() const;
    // Rows of the selection in order.
    QList<int> SelectedIndexes() const;
    // The row of the file in directory Dir named Name (no regard to case); -1 when none.
    int IndexOfFile(const QByteArray &Dir, const QByteArray &Name) const;

    // The update during a search (rows grow to the cache's count) or the full fill at its end
    // (total size, sort with the selection kept, focus on row 0 when none has it).
    void FillItems(bool Full);
    // A header click: the column's key, the direction toggled for the sorted column.
    void SortByColumn(int Column);
    void SortAndReselect();
    // Column i sorts by the cache's key i + 1.
    static int ColumnToSortKey(int Column) { return Column + 1; }
    int SortColumn() const { return FSortKey >= 1 ? FSortKey - 1 : -1; }

    double TotalSize() const { return FTotalSize; }
    int GetItemCount() const override;
    double SelSize() const override;
    QString GetItemCaption(int Index) const override;
    void StopScan(bool Wait) override;

    // The notifier's brackets: the selection goes into the entries on the outermost
    // BeginUpdate and comes back from them on the outermost EndUpdate, with one change event.
    void BeginUpdate() override;
    void EndUpdate() override;
    // 1 removes the entry, 2 refreshes it from the entry information, 4 renames it; other
    // actions change nothing. A removal takes its row at once, inside a bracket or not.
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info) override;

    // Raised when a search or load has ended and its rows are shown in full.
    std::function<void()> OnTerminateScanning;
    // Raised during a search after the rows grew to what came.
    std::function<void()> OnUpdateList;
    std::function<void(int Row)> OnScrollTo;

    nw::found::TFileCache &Cache() { return FCache; }

private:
    class TModel;
    void ScanEnded();
    void ClearEntries();
    void StoreSelection();
    void RestoreSelection();

    nw::found::TFileCache FCache;
    std::unique_ptr<nw::TFileSearchThread> FThread;
    std::unique_ptr<TModel> FModel;
    nw::TSearchCtrl FCtrl;
    nwc::ConnRef FConnRef = 0;
    nw::TSearchEnd FLastEnd = nw::TSearchEnd::Complete;
    bool FRestartPending = false;
    bool FDestroying = false;
    bool FClearing = false;
    bool FRunning = false; // a search or load whose end has not been shown yet
    int FUpdateLevel = 0;
    double FTotalSize = 0;
};

} // namespace filemgr
