/*
 * Runs a file search on a worker thread and shows the growing result cache as rows that can be
 * sorted and selected. The thread appends to FCache, progress calls raise the model's row count,
 * and the end of a pass triggers the full fill with total, sort and focus. The row count can lag
 * behind the cache, so the accessors check against one or both and read entries under the cache's
 * lock. FRunning, FRestartPending and FClearing decide whether a thread call is shown, replaced by
 * a newer search or ignored. Reported file changes are applied to single rows.
 */
#include "filemgr/NWFoundFileListView.h"

#include "nw/CountedRowsModel.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <algorithm>
#include <utility>

namespace filemgr {
namespace {

using nw::found::TFileObject;

// "###,###,##0".
QString FoundSizeText(std::uint32_t Size)
{
    QString digits = QString::number(Size);
    const QString separator = QLocale().groupSeparator();
    // Works from the right, so an insertion never shifts the places still to come: "1234567" gets
    // separators at 4 and then at 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

bool RightAligned(int Column)
{
    // The range test holds only while the size and date columns are numbered without a gap; a
    // column put between them becomes right-aligned too.
    return Column >= TNWFoundFileListView::ColSize && Column <= TNWFoundFileListView::ColAccessed;
}

// The directory of a reported file: the path up to its last '\' (a volume root keeps its ':'),
// without a trailing '\'; and its last part.
std::pair<QByteArray, QByteArray> SplitReported(QByteArray Path)
{
    // "SYS:PUBLIC\A.TXT" gives "SYS:PUBLIC" and "A.TXT"; "SYS:A.TXT" gives "SYS:" and "A.TXT". The
    // parts have to match the cache's directory and name for FileChanged to find the row.
    while (Path.endsWith('\\'))
        Path.chop(1);
    const qsizetype slash = Path.lastIndexOf('\\');
    if (slash >= 0)
        return {Path.left(slash), Path.mid(slash + 1)};
    const qsizetype colon = Path.indexOf(':');
    if (colon >= 0)
        return {Path.left(colon + 1), Path.mid(colon + 1)};
    return {QByteArray(), Path};
}

} // namespace

// The rows: as many as the view has taken from the cache, read under the cache's lock since
// the search appends while they are shown, and never more than the cache holds.
class TNWFoundFileListView::TModel : public nw::TCountedRowsModel
{
public:
    explicit TModel(TNWFoundFileListView &View)
        : nw::TCountedRowsModel(ColumnCount, RightAligned), FView(View)
    {
    }

    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (!Index.isValid() || Index.row() >= ItemCount())
            return {};
        if (Role == Qt::TextAlignmentRole)
            return Alignment(Index.column());
        if (Role != Qt::DisplayRole && Role != Qt::ToolTipRole)
            return {};
        const auto lock = FView.FCache.Lock();
        // The row count was checked without the lock, so the cache's own count is checked again
        // under it before the entry is read.
        if (Index.row() >= FView.FCache.Count())
            return {};
        const TFileObject obj = FView.FCache.At(Index.row());
        switch (Index.column()) {
        case ColPath:
            return nw::OemToAnsiStr(FView.FCache.Dir(obj.DirIndex));
        case ColName:
            return nw::OemToAnsiStr(obj.Name);
        case ColSize:
            return FoundSizeText(obj.Size);
        case ColModified:
            return nw::DosDateTimeToStr(obj.Modified, QString());
        case ColCreated:
            return nw::DosDateTimeToStr(obj.Created, QString());
        case ColArchived:
            return nw::DosDateTimeToStr(obj.Archived, QString());
        case ColAccessed:
            return nw::DosDateTimeToStr(obj.LastAccess, QString());
        case ColType:
            return nw::OemToAnsiStr(obj.Extension);
        default:
            return {};
        }
    }

    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal)
            return {};
        if (Role == Qt::TextAlignmentRole)
            return Alignment(Section);
        if (Role != Qt::DisplayRole)
            return {};
        // Indexed by column number, so the order must follow the column enum. The macro only marks
        // the texts for translation; the lookup happens at each call below.
        static const char *const Captions[ColumnCount] = {
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Path"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Name"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Size"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Last modified"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Created"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Archived"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Accessed"),
            QT_TRANSLATE_NOOP("TNWFoundFileListView", "Type")};
        if (Section < 0 || Section >= ColumnCount)
            return {};
        return QCoreApplication::translate("TNWFoundFileListView", Captions[Section]);
    }

    // The entry goes and its row with it in one step, so that no row outlives its entry.
    void RemoveItem(int Row)
    {
        nw::TCountedRowsModel::RemoveItem(Row, [this, Row] { FView.FCache.RemoveAt(Row); });
    }

    void RowChanged(int Row) { CellsChanged(Row, Row, 0, ColumnCount - 1); }

private:
    TNWFoundFileListView &FView;
};

TNWFoundFileListView::TNWFoundFileListView(QObject *Parent)
    : TFileListView(Parent), FModel(std::make_unique<TModel>(*this))
{
    SetModel(FModel.get());
    FSortKey = 2;
    FSortAscending = true;
    nw::InitSearchCtrl(FCtrl);
    FThread = std::make_unique<nw::TFileSearchThread>(FCache);
    FListThread = FThread.get();
    FThread->OnTerminate = [this](nw::TExThread &) { ScanEnded(); };
    // A pass that is to be replaced, or a list being cleared, shows nothing of what it finds.
    FThread->OnProgress = [this](nw::TCustomSearchThread &) {
        if (FDestroying || FClearing || FRestartPending)
            return;
        FillItems(false);
        if (OnUpdateList)
            OnUpdateList();
    };
    nw::FileNotificator().AddListener(QByteArray(), this);
}

TNWFoundFileListView::~TNWFoundFileListView()
{
    // Deregistered first, so that the notificator holds no pointer to a view that is being taken
    // apart.
    nw::FileNotificator().RemoveListener(this);
    FreeThread();
    // FModel is destroyed before the base class part, so the base has to let go of it here, while
    // it still exists.
    SetModel(nullptr);
}

void TNWFoundFileListView::FreeThread()
{
    if (!FThread)
        return;
    // Set before the thread is destroyed, so that progress or end calls made while it finishes
    // return at once.
    FDestroying = true;
    FListThread = nullptr;
    FThread.reset();
}

bool TNWFoundFileListView::IsSearching() const
{
    // The pass is over only once its end has been shown, which comes after the thread idles.
    return FThread && (FRunning || FThread->Busy());
}

void TNWFoundFileListView::ClearEntries()
{
    // The rows go first: a row must never outlive the entry it shows.
    FModel->ResetItems();
    FCache.Clear();
    FTotalSize = 0;
}

// Starts at once when idle; otherwise the criteria are only stored and ScanEnded starts them when
// the current pass is over. Repeated calls overwrite FCtrl, so just the newest search follows. An
// empty path cancels a pending restart, or when idle empties the list.
void TNWFoundFileListView::StartSearch(const nw::TSearchCtrl &Ctrl)
{
    FCtrl = Ctrl;
    if (!FThread)
        return;
    if (IsSearching()) {
        if (!FThread->Busy()) {
            // The pass is over and its end on its way: the new search starts from there.
            FRestartPending = !FCtrl.Path.isEmpty();
            return;
        }
        FThread->Stop();
        FRestartPending = !FCtrl.Path.isEmpty();
        return;
    }
    ClearEntries();
    FLastEnd = nw::TSearchEnd::Complete;
    if (FCtrl.Path.isEmpty())
        return;
    // Set before the thread starts, because ScanEnded ignores an end that arrives while FRunning
    // is false.
    FRunning = true;
    FThread->StartSearch(FConnRef, FCtrl);
}

void TNWFoundFileListView::StopSearch()
{
    if (IsSearching()) {
        FThread->Stop();
        // Without a pending restart ScanEnded shows what was found up to the stop.
        FRestartPending = false;
    }
}

void TNWFoundFileListView::StopScan(bool Wait)
{
    FRestartPending = false;
    TFileListView::StopScan(Wait);
}

void TNWFoundFileListView::LoadResults(const QString &FileName)
{
    // Unlike StartSearch, a call during a running pass is dropped, not queued. A load uses the
    // same thread and flags as a search, so its end also goes through ScanEnded.
    if (!FThread || IsSearching())
        return;
    ClearEntries();
    FLastEnd = nw::TSearchEnd::Complete;
    FRunning = true;
    FThread->LoadResults(FConnRef, FileName);
}

void TNWFoundFileListView::Clear()
{
    // An end still on its way is ignored from here on, so it cannot report a finished pass for the
    // emptied list.
    FRunning = false;
    if (FThread && FThread->Busy()) {
        // The thread keeps the index of the directory it lists and appends to it: the cache
        // may only go once the thread has stopped.
        FClearing = true;
        // While the flag is set, progress, end and file change calls do nothing, so none of them
        // touches the rows during the wait. The guard resets it on leaving the block, also by an
        // exception.
        const auto cleared = qScopeGuard([this] { FClearing = false; });
        FRestartPending = false;
        FThread->Stop();
        FThread->WaitForIdle();
    }
    ClearEntries();
    FLastEnd = nw::TSearchEnd::Complete;
    FillItems(true);
}

void TNWFoundFileListView::ScanEnded()
{
    // A newer pass is already asked for, or the list is being cleared: this end is not shown.
    if (FDestroying || FClearing || !FThread || FThread->Busy() || !FRunning)
        return;
    // Has to be cleared before the restart below: with it still set, IsSearching would be true and
    // StartSearch would only mark the search as pending again.
    FRunning = false;
    FLastEnd = FThread->LastEnd();
    // A pass about to be replaced is not sorted or shown, as StartSearch clears its entries
    // anyway.
    if (!FRestartPending)
        FillItems(true);
    if (FRestartPending) {
        FRestartPending = false;
        StartSearch(FCtrl);
    } else if (OnTerminateScanning) {
        OnTerminateScanning();
    }
}

void TNWFoundFileListView::FillItems(bool Full)
{
    // Stays 0 during a pass; only the full fill adds up the sizes.
    FTotalSize = 0;
    const int count = FCache.Count();
    if (!Full) {
        if (FModel->ItemCount() != count)
            FModel->SetItemCount(count);
        return;
    }
    {
        const auto lock = FCache.Lock();
        for (int i = 0; i < FCache.Count(); ++i)
            FTotalSize += FCache.At(i).Size;
    }
    FModel->SetItemCount(count);
    // An empty result gets no focus and no sort.
    if (count > 0) {
        if (GetFocusedIndex() < 0)
            SetFocusedIndex(0);
        SortAndReselect();
    }
}

void TNWFoundFileListView::SortByColumn(int Column)
{
    if (Column < 0 || Column >= ColumnCount)
        return;
    const std::uint8_t key = std::uint8_t(ColumnToSortKey(Column));
    // The same key again turns the direction round, a different key starts ascending. From the
    // initial key 2 ascending, the first click on that key's column therefore sorts descending.
    FSortAscending = key == FSortKey ? !FSortAscending : true;
    FSortKey = key;
    // With no rows the key and direction are still kept, and the next full fill sorts by them.
    if (FModel->ItemCount() > 0)
        SortAndReselect();
}

// Copies the selection, which is tied to row numbers, into the entries' Selected flags so that it
// travels with them when they move. Entries the model has no row for yet are marked unselected.
void TNWFoundFileListView::StoreSelection()
{
    const std::vector<bool> rows = SelectedRows();
    const auto lock = FCache.Lock();
    for (int i = 0; i < FCache.Count(); ++i) {
        // A local copy: a change takes effect only through Set, which is called just for entries
        // whose flag differs.
        TFileObject obj = FCache.At(i);
        const bool selected = i < int(rows.size()) && rows[std::size_t(i)];
        if (obj.Selected != selected) {
            obj.Selected = selected;
            FCache.Set(i, obj);
        }
    }
}

// The reverse of StoreSelection: an entry selected on row 0 and sorted to row 2 has row 2 selected
// afterwards. The flags must have been stored before the entries moved, or an outdated selection
// comes back.
void TNWFoundFileListView::RestoreSelection()
{
    std::vector<bool> rows;
    {
        const auto lock = FCache.Lock();
        rows.assign(std::size_t(std::min(FCache.Count(), FModel->ItemCount())), false);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = FCache.At(int(i)).Selected;
    }
    // Called after the lock's block has ended, so what the selection change sets off does not run
    // under the lock taken here.
    SetSelectedRows(rows);
}

void TNWFoundFileListView::SortAndReselect()
{
    // Keys outside 1..ColumnCount leave order, selection and focus as they are.
    if (FSortKey < 1 || FSortKey > ColumnCount)
        return;
    // The selection moves with the entries; nobody is told of the selection model's own steps.
    const auto restore = qScopeGuard(
        [this, told = std::exchange(OnChange, nullptr)]() mutable { OnChange = std::move(told); });
    // The flags have to be stored while rows and entries still match, so this comes before the
    // sort and the restore after it.
    StoreSelection();
    FModel->BeginReorder();
    FCache.SortBy(FSortKey, FSortAscending);
    FModel->EndReorder();
    RestoreSelection();
    const std::vector<bool> rows = SelectedRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]) {
            SetFocusedIndex(int(i));
            if (OnScrollTo)
                OnScrollTo(int(i));
            break;
        }
    }
}

void TNWFoundFileListView::BeginUpdate()
{
    // Only the outermost call stores the selection. A nested one could find entries already moved
    // or removed and would write flags from rows that no longer match them.
    if (FUpdateLevel++ == 0)
        StoreSelection();
    TFileListView::BeginUpdate();
}

void TNWFoundFileListView::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the level cannot fall below zero.
    if (FUpdateLevel == 0)
        return;
    if (--FUpdateLevel == 0) {
        // The row count is set first, because RestoreSelection handles no more rows than the model
        // has.
        FModel->SetItemCount(FCache.Count());
        RestoreSelection();
    }
    TFileListView::EndUpdate();
}

// Applies one reported change to the row of that file, if the list has it. The type behind Info
// depends on Action: an nwc::EntryInfo for FN_InfoChanged, a zero-terminated new name for
// FN_Renamed. Nothing here can check this, so the notifier must keep to it.
void TNWFoundFileListView::FileChanged(std::uint8_t Action, const QByteArray &FileName,
                                       const void *Info)
{
    if (FCache.Count() == 0 || FClearing)
        return;
    if (Action != nw::FN_Deleted && Action != nw::FN_InfoChanged && Action != nw::FN_Renamed)
        return;
    const auto [dir, name] = SplitReported(FileName);
    const int row = FCache.IndexOf(dir, name);
    if (row < 0)
        return;
    switch (Action) {
    case nw::FN_Deleted:
        FModel->RemoveItem(row);
        break;
    case nw::FN_InfoChanged: {
        if (!Info)
            return;
        const auto &info = *static_cast<const nwc::EntryInfo *>(Info);
        TFileObject obj = FCache.At(row);
        nw::found::FillFromEntryInfo(obj, obj.Name, info);
        FCache.Set(row, obj);
        // The row is redrawn where it stands; no sort follows, even if the changed value belongs
        // to the sorted column.
        FModel->RowChanged(row);
        break;
    }
    case nw::FN_Renamed: {
        if (!Info)
            return;
        TFileObject obj = FCache.At(row);
        const QByteArray newName(static_cast<const char *>(Info));
        obj.Name = newName;
        // The extension is what follows the last dot: "A.B.TXT" gives "TXT", and "README" gives an
        // empty one. DirIndex is untouched, so a rename is taken to stay in its directory.
        const qsizetype dot = newName.lastIndexOf('.');
        obj.Extension = dot >= 0 ? newName.mid(dot + 1) : QByteArray();
        FCache.Set(row, obj);
        FModel->RowChanged(row);
        break;
    }
    default:
        break;
    }
}

nw::found::TFileObject TNWFoundFileListView::GetEntry(int Index) const
{
    const auto lock = FCache.Lock();
    // Entries the search has added but the model does not show yet are out of bounds too: with 120
    // in the cache and 100 rows, index 110 raises the error.
    if (Index < 0 || Index >= std::min(FCache.Count(), FModel->ItemCount()))
        throw nw::ERangeError(
            QCoreApplication::translate("TNWFoundFileListView", "Index out of bounds (%1)")
                .arg(Index));
    return FCache.At(Index);
}

QByteArray TNWFoundFileListView::GetEntryDir(int Index) const
{
    // Held over both steps, so that the cache cannot change between reading DirIndex and looking
    // it up. GetEntry locks again inside, so the lock must allow nesting on one thread.
    const auto lock = FCache.Lock();
    return FCache.Dir(GetEntry(Index).DirIndex);
}

QByteArray TNWFoundFileListView::GetEntryPath(int Index) const
{
    const auto lock = FCache.Lock();
    // Called for its range check alone: a bad index raises the error before PathOf is reached.
    GetEntry(Index);
    return FCache.PathOf(Index);
}

QList<int> TNWFoundFileListView::SelectedIndexes() const
{
    QList<int> rows;
    const std::vector<bool> selected = SelectedRows();
    // Rows come out in ascending order, which SelectedFile relies on to take the topmost one.
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (selected[i])
            rows.append(int(i));
    }
    return rows;
}

std::optional<nw::found::TFileObject> TNWFoundFileListView::SelectedFile() const
{
    const QList<int> rows = SelectedIndexes();
    if (rows.isEmpty())
        return std::nullopt;
    return GetEntry(rows.first());
}

int TNWFoundFileListView::IndexOfFile(const QByteArray &Dir, const QByteArray &Name) const
{
    const int row = FCache.IndexOf(Dir, Name);
    // An entry found but not shown yet counts as not found; the -1 of a failed lookup passes
    // through unchanged.
    return row < FModel->ItemCount() ? row : -1;
}

int TNWFoundFileListView::GetItemCount() const
{
    return std::min(FCache.Count(), FModel->ItemCount());
}

double TNWFoundFileListView::SelSize() const
{
    const std::vector<bool> rows = SelectedRows();
    const auto lock = FCache.Lock();
    // A double, so the sum can go beyond the 32-bit range of a single size.
    double sum = 0;
    for (int i = 0; i < int(rows.size()) && i < FCache.Count(); ++i) {
        if (rows[std::size_t(i)])
            sum += FCache.At(i).Size;
    }
    return sum;
}

QString TNWFoundFileListView::GetItemCaption(int Index) const
{
    const auto lock = FCache.Lock();
    // A bad index gives an empty caption here, not the error GetEntry raises.
    if (Index < 0 || Index >= FCache.Count())
        return {};
    return nw::OemToAnsiStr(FCache.At(Index).Name);
}

} // namespace filemgr
