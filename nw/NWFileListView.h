#pragma once
// The file list of one server directory: its entries in a file list cache that the listing
// thread fills in the background, shown as rows of an item model, their icons fetched by the
// icon retriever, and kept current by the directory-change notifier without a new listing.
// Main thread only; the threads reach it through their hand-overs and queued calls.

#include "nw/FileListModel.h"
#include "nw/FileListView.h"
#include "nw/uFileList.h"

#include <chrono>
#include <memory>
#include <vector>

namespace nw {

class TNWFileListView : public TFileListView, public IFileChangeNotify
{
public:
    // Makes the listing thread over the view's cache; tests hand in one they drive.
    using TListThreadFactory = std::function<std::unique_ptr<TFileListThread>(TFileCache &)>;

    explicit TNWFileListView(QObject *Parent = nullptr, TListThreadFactory Factory = {});
    ~TNWFileListView() override;

    TFileCache &Files() { return FFiles; }
    TFileListModel &Rows() { return FModel; }
    TFileListThread *ListThread() const { return FListThreadObj.get(); }

    nwc::ConnRef ConnRef() const { return FConnRef; }
    // Both apply the directory again, which lists it anew on that connection or with that flag.
    void SetConnRef(nwc::ConnRef Ref);
    bool ScanDirs() const { return FScanDirs; }
    void SetScanDirs(bool On);
    const QByteArray &Mask() const { return FMask; }

    // The shown directory as a volume path (OEM), SYS:PUBLIC; empty shows none. A new one while
    // a listing runs stops it, and the listing of the newest starts when that pass has ended.
    const QByteArray &Directory() const { return FDirectory; }
    void SetDirectory(const QByteArray &Value);
    // Its UNC form with a trailing '\'; empty with it.
    const QString &UNCDirectory() const { return FUNCDirectory; }
    bool ChangePending() const { return FChangePending; }
    // A listing has started whose end the list has not taken yet: its pass may be over, and
    // IsScanning false, while the end is still on its way to the main thread.
    bool ListingOpen() const { return FListingOpen; }
    // How the last listing ended: a short one is kept and shown, but never taken for whole.
    TListingEnd ListingEnd() const { return FListingEnd; }
    std::int32_t ListingError() const { return FListingError; }

    // When off, no file icon is ever asked for; the hosting page turns it on.
    bool ShowIcons = false;
    // Bytes of the files (directories left out); 0 while a listing runs.
    double TotalSize() const { return FTotalSize; }

    // Raised when a listing or a bulk update has ended.
    std::function<void()> OnTerminateScanning;
    // Raised by the listing thread on the main thread while the listing runs, at most every
    // 250 ms; the hosting page fills the rows that came.
    std::function<void(TFileListThread &)> OnUpdateList;
    // The widget scrolls the row into view.
    std::function<void(int Row)> OnScrollTo;

    // Raises ERangeError "Index out of bounds (%d)" outside the entries.
    TFileObject *GetFile(int Index);
    // The first selected row's entry; none when no row is selected.
    TFileObject *SelectedFile();
    // The first entry of that name, compared without regard to case; -1 when none.
    int IndexOfName(const QByteArray &Name);

    // Update: while a listing runs, only the rows that came are added. Otherwise the sum, the
    // sort, the rows and the icons.
    void FillItems(bool Update);
    // Stops a listing and waits for it, then empties the list.
    void Clear();
    // The list can no longer list; the threads are gone.
    void FreeThreads();

    int GetItemCount() const override;
    double SelSize() const override;
    // The name as shown.
    QString GetItemCaption(int Index) const override;
    void StopScan(bool Wait) override;

    // A click on a column's header; nothing while a listing runs or the list is empty. The
    // selected entries stay selected on their new rows, the first of them focused. A list of
    // SortInBackgroundFrom entries or more is sorted off the main thread: its rows take the new
    // order when it is ready (IsSorting until then), as they stand then; an order worked out
    // before the entries changed is worked out again, one worked out before the list was
    // listed anew or sorted otherwise is dropped.
    void SortItems(int Column, bool Ascending);
    int SortInBackgroundFrom = 20000;
    bool IsSorting() const;
    // Serves the threads' hand-overs until no sort is on its way, at most Timeout.
    bool WaitForSort(std::chrono::milliseconds Timeout);
    // The column the list is sorted by; -1 when none.
    int SortColumn() const { return FSortColumn; }
    void SetSortState(std::uint16_t State) override;

    // The first row from Start on, going round to the rows before it, whose name begins with
    // Text (without regard to case); -1 when none.
    int FindItem(const QString &Text, int Start) const override;
    // Rows First..Last are about to be drawn: their icons from the table, and the icon thread
    // for those that wait for a real one.
    void HintRows(int First, int Last);

    // A bulk bracket, nestable; while it is open the selection is kept in the entries and the
    // selection model holds none, and the outermost end puts it back on the entries' rows.
    void BeginUpdate() override;
    void EndUpdate() override;
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info) override;
    // A worker's changes that came together: as one bulk bracket, so that the rows, the
    // selection and the order are put right once for all of them.
    void FilesChanged(const std::vector<TFileChange> &Changes) override;

private:
    void ClearFiles();
    void FreeSomeGone();
    void ScanEnd();
    void IconReady(int Image, int Row);
    void SortFiles(std::uint8_t Key, bool Ascending);
    void Sorted(const TSortedOrder &Order, std::uint64_t Ticket);
    void ApplyOrder(const TSortedOrder &Order);
    void ReSort();
    double SumSizes();
    // What an entry adds to TotalSize; kept current change by change while no listing runs.
    static double SizeOf(const TFileObject &Obj) { return Obj.IsDirectory ? 0 : Obj.Size; }
    void AdjustTotal(double Delta);

    mutable TFileCache FFiles; // shared with the threads; its own lock guards it
    TFileListModel FModel{FFiles};
    std::unique_ptr<TFileListThread> FListThreadObj;
    std::unique_ptr<TIconRetriever> FIconThread;
    std::unique_ptr<TFileSortThread> FSortThread;
    std::uint64_t FSortTicket = 0; // moves with every sort asked for and every new listing
    // The entries of a large list that went, freed a slice at a time between events.
    std::vector<TFileObject *> FGone;
    nwc::ConnRef FConnRef = 0;
    bool FScanDirs = false;
    QByteArray FMask = "*";
    QByteArray FDirectory;
    QByteArray FListedDirectory; // what the running or last pass lists
    QString FUNCDirectory;
    bool FChangePending = false;
    bool FListingOpen = false;
    bool FSkipEndNotify = false;
    bool FThreadsGone = false; // FreeThreads has begun: the threads' last calls find nothing to do
    double FTotalSize = 0;
    int FSortColumn = -1;
    TListingEnd FListingEnd = TListingEnd::Complete;
    std::int32_t FListingError = 0;
};

} // namespace nw
