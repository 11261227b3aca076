#include "nw/NWFileListView.h"

#include "nw/ExThreads.h"
#include "nw/uDir.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <cstring>
#include <utility>

namespace nw {
namespace {

bool StartsWithAscii(const QByteArray &Name, const QByteArray &UpperPrefix)
{
    if (Name.size() < UpperPrefix.size())
        return false;
    for (qsizetype i = 0; i < UpperPrefix.size(); ++i) {
        if (AsciiUpper(Name[i]) != uchar(UpperPrefix[i]))
            return false;
    }
    return true;
}

QByteArray FilePart(const QByteArray &FileName)
{
    return FileName.mid(std::max(FileName.lastIndexOf('\\'), FileName.lastIndexOf(':')) + 1);
}

} // namespace

TNWFileListView::TNWFileListView(QObject *Parent, TListThreadFactory Factory)
    : TFileListView(Parent)
{
    SetModel(&FModel);
    FListThreadObj = Factory ? Factory(FFiles) : std::make_unique<TFileListThread>(FFiles);
    FListThread = FListThreadObj.get();
    FIconThread = std::make_unique<TIconRetriever>(
        this, FFiles, [this](int Image, int Row) { IconReady(Image, Row); });
    FSortThread = std::make_unique<TFileSortThread>(FFiles);
    FSortThread->OnSorted = [this](const TSortedOrder &Order, std::uint64_t Ticket) {
        Sorted(Order, Ticket);
    };
    FListThreadObj->OnTerminate = [this](TExThread &) { ScanEnd(); };
    // A pass whose directory is no longer the shown one hands nothing on: its rows are never
    // shown.
    FListThreadObj->OnUpdate = [this](TFileListThread &Sender) {
        if (!FThreadsGone && !FChangePending && FDirectory == FListedDirectory && OnUpdateList)
            OnUpdateList(Sender);
    };
}

TNWFileListView::~TNWFileListView()
{
    FreeThreads();
    qDeleteAll(FGone);
}

void TNWFileListView::FreeThreads()
{
    if (FThreadsGone)
        return;
    FThreadsGone = true;
    FListingOpen = false;
    FileNotificator().RemoveListener(this);
    FListThread = nullptr;
    FListThreadObj.reset();
    FIconThread.reset();
    FSortThread.reset();
}

void TNWFileListView::SetConnRef(nwc::ConnRef Ref)
{
    FConnRef = Ref;
    SetDirectory(FDirectory);
}

void TNWFileListView::SetScanDirs(bool On)
{
    FScanDirs = On;
    SetDirectory(FDirectory);
}

void TNWFileListView::SetDirectory(const QByteArray &Value)
{
    if (!FListThread)
        return;
    if (Value != FDirectory) {
        FileNotificator().RemoveListener(this);
        if (!Value.isEmpty())
            FileNotificator().AddListener(Value, this);
    }
    FDirectory = Value;
    FUNCDirectory =
        FDirectory.isEmpty() ? QString() : PathToUNC(FConnRef, OemToAnsiStr(FDirectory));
    if (!FUNCDirectory.isEmpty() && !FUNCDirectory.endsWith('\\'))
        FUNCDirectory += '\\';

    if (FListThread->Busy()) {
        FListThread->Stop();
        FChangePending = !FDirectory.isEmpty();
        return;
    }
    ClearFiles();
    if (FDirectory.isEmpty())
        return;
    FListedDirectory = FDirectory;
    FListingOpen = FListThreadObj->Start(FConnRef, FDirectory, FScanDirs, FMask);
}

void TNWFileListView::ClearFiles()
{
    if (FIconThread && FIconThread->Busy())
        FIconThread->Stop();
    // An order on its way is of entries about to go.
    ++FSortTicket;
    // The rows go with their entries: a row must never outlive the entry it shows.
    FModel.ResetItems(0);
    QList<TFileObject *> gone = FFiles.TakeAll();
    // Freeing a million entries takes the main thread longer than a user waits for a click,
    // so a large list's go a slice at a time between events. Not on a thread of their own:
    // its frees would contend with the main thread's painting for the allocator's locks.
    constexpr qsizetype FreeAsideFrom = 20000;
    if (gone.size() < FreeAsideFrom) {
        qDeleteAll(gone);
    } else {
        const bool running = !FGone.empty();
        FGone.insert(FGone.end(), gone.cbegin(), gone.cend());
        if (!running)
            QTimer::singleShot(0, this, &TNWFileListView::FreeSomeGone);
    }
    FTotalSize = 0;
}

void TNWFileListView::FreeSomeGone()
{
    constexpr qint64 SliceMs = 8;
    constexpr int Batch = 512;
    QElapsedTimer clock;
    clock.start();
    do {
        for (int i = 0; i < Batch && !FGone.empty(); ++i) {
            delete FGone.back();
            FGone.pop_back();
        }
    } while (!FGone.empty() && clock.elapsed() < SliceMs);
    if (FGone.empty())
        std::vector<TFileObject *>().swap(FGone);
    else
        QTimer::singleShot(0, this, &TNWFileListView::FreeSomeGone);
}

void TNWFileListView::ScanEnd()
{
    if (FThreadsGone)
        return;
    FListingEnd = FListThreadObj->LastEnd();
    FListingError = FListThreadObj->LastError();
    if (!FChangePending) {
        // The pass listed a directory that is no longer shown (an empty one was set, or a stop
        // cancelled the change to another): its entries are not this directory's.
        if (FDirectory.isEmpty() || FDirectory != FListedDirectory)
            ClearFiles();
        FillItems(false);
    }
    FListingOpen = false;
    if (FChangePending) {
        FChangePending = false;
        SetDirectory(FDirectory);
    } else if (OnTerminateScanning) {
        OnTerminateScanning();
    }
}

double TNWFileListView::SumSizes()
{
    // Kept by the cache as the entries came: a million of them are not walked again here.
    TFileCacheLock lock(FFiles);
    return FFiles.SizeTotal();
}

void TNWFileListView::FillItems(bool Update)
{
    int count = 0;
    {
        TFileCacheLock lock(FFiles);
        count = FFiles.Count();
    }
    if (Update) {
        // The sum waits for the listing's end; outside a listing each change kept it current.
        if (IsScanning())
            FTotalSize = 0;
        if (FModel.ItemCount() != count)
            FModel.SetItemCount(count);
        return;
    }
    FTotalSize = SumSizes();
    ReSort();
    FModel.SetItemCount(count);
    if (count > 0 && FIconThread)
        FIconThread->Start(FUNCDirectory);
}

void TNWFileListView::Clear()
{
    if (FListThreadObj && FListThreadObj->Busy()) {
        FListThreadObj->Stop();
        FListThreadObj->WaitForIdle();
    }
    ClearFiles();
    FillItems(false);
}

TFileObject *TNWFileListView::GetFile(int Index)
{
    TFileCacheLock lock(FFiles);
    if (Index < 0 || Index >= FFiles.Count())
        throw ERangeError(
            QCoreApplication::translate("TNWFileListView", "Index out of bounds (%1)").arg(Index));
    return FFiles.Items(Index);
}

TFileObject *TNWFileListView::SelectedFile()
{
    const QModelIndexList rows = Selection().selectedRows();
    int first = -1;
    for (const QModelIndex &row : rows) {
        if (first < 0 || row.row() < first)
            first = row.row();
    }
    TFileCacheLock lock(FFiles);
    return first >= 0 && first < FFiles.Count() ? FFiles.Items(first) : nullptr;
}

int TNWFileListView::IndexOfName(const QByteArray &Name)
{
    TFileCacheLock lock(FFiles);
    return FFiles.IndexOfName(Name);
}

int TNWFileListView::GetItemCount() const
{
    TFileCacheLock lock(FFiles);
    return FFiles.Count();
}

double TNWFileListView::SelSize() const
{
    const std::vector<bool> rows = SelectedRows();
    TFileCacheLock lock(FFiles);
    double sum = 0;
    for (int i = 0; i < int(rows.size()) && i < FFiles.Count(); ++i) {
        if (rows[std::size_t(i)])
            sum += FFiles.Items(i)->Size;
    }
    return sum;
}

QString TNWFileListView::GetItemCaption(int Index) const
{
    TFileCacheLock lock(FFiles);
    return Index >= 0 && Index < FFiles.Count() ? OemToAnsiStr(FFiles.Items(Index)->Name)
                                                : QString();
}

void TNWFileListView::StopScan(bool Wait)
{
    FChangePending = false;
    TFileListView::StopScan(Wait);
}

void TNWFileListView::SetSortState(std::uint16_t State)
{
    TFileListView::SetSortState(State);
    FSortColumn = SortKeyColumn(FSortKey);
}

void TNWFileListView::ReSort()
{
    if (FSortColumn >= 0 && ChangeLock() == 0)
        SortItems(FSortColumn, FSortAscending);
}

void TNWFileListView::SortItems(int Column, bool Ascending)
{
    if (IsScanning() || FModel.ItemCount() == 0)
        return;
    FSortAscending = Ascending;
    FSortKey = ColumnSortKey(Column);
    FSortColumn = Column;
    ++FSortTicket;
    try {
        if (FSortThread && GetItemCount() >= SortInBackgroundFrom) {
            FSortThread->Start(FSortKey, Ascending, FSortTicket);
            return;
        }
        if (GetItemCount() > 0)
            SortFiles(FSortKey, Ascending);
        FModel.SetItemCount(GetItemCount());
    } catch (...) {
        // A sort that fails leaves the list as it was; nobody asked for more than a click.
    }
}

bool TNWFileListView::IsSorting() const
{
    return FSortThread && FSortThread->Busy();
}

bool TNWFileListView::WaitForSort(std::chrono::milliseconds Timeout)
{
    return ServeHandOversUntil([this] { return !IsSorting(); }, Timeout);
}

void TNWFileListView::SortFiles(std::uint8_t Key, bool Ascending)
{
    TFileCacheLock lock(FFiles);
    ApplyOrder(SortedOrder(FFiles, Key, Ascending));
}

void TNWFileListView::Sorted(const TSortedOrder &Order, std::uint64_t Ticket)
{
    // Asked for before the list was listed anew or sorted again: not this list's order.
    if (FThreadsGone || Ticket != FSortTicket)
        return;
    // Inside a bulk bracket the selection is the entries' and the rows may be short: the
    // bracket's end sorts again.
    if (ChangeLock() > 0)
        return;
    bool current = false;
    {
        TFileCacheLock lock(FFiles);
        current = Order.Whole && Order.Changes == FFiles.Changes();
    }
    if (!current) {
        // The entries changed while the order was worked out: again, from what they are now.
        if (!IsScanning() && FSortThread)
            FSortThread->Start(FSortKey, FSortAscending, FSortTicket);
        return;
    }
    try {
        ApplyOrder(Order);
    } catch (...) {
        // As a sort on the main thread: the list stays as it was.
    }
}

void TNWFileListView::ApplyOrder(const TSortedOrder &Order)
{
    if (!Order.Whole)
        return;
    // The selection goes by entry: each selected row's entry is selected on its new row.
    const std::vector<bool> before = SelectedRows();
    DisableOnChange();
    const auto end = qScopeGuard([this] { EnableOnChange(); });
    // Cleared first: the selection model would otherwise keep the ranges on their old rows.
    Selection().clearSelection();
    bool reordered = false;
    {
        TFileCacheLock lock(FFiles);
        FModel.BeginReorder();
        reordered = FFiles.Reorder(Order);
        FModel.EndReorder();
    }
    std::vector<bool> after(before.size(), false);
    int first = -1;
    for (std::size_t row = 0; row < Order.OldRows.size(); ++row) {
        const std::size_t old = reordered ? std::size_t(Order.OldRows[row]) : row;
        if (row < after.size() && old < before.size() && before[old]) {
            after[row] = true;
            if (first < 0)
                first = int(row);
        }
    }
    SetSelectedRows(after);
    if (first >= 0) {
        if (OnScrollTo)
            OnScrollTo(first);
        SetFocusedIndex(first);
    }
}

void TNWFileListView::BeginUpdate()
{
    // Held back first: the selection that goes into the entries is no change to tell of.
    DisableOnChange();
    if (ChangeLock() == 1) {
        const std::vector<bool> rows = SelectedRows();
        TFileCacheLock lock(FFiles);
        for (int i = 0; i < FFiles.Count(); ++i)
            FFiles.Items(i)->Selected = i < int(rows.size()) && rows[std::size_t(i)];
        // Until the bracket ends the selection is the entries': the selection model would
        // otherwise move every selected range on each row that goes.
        Selection().clearSelection();
    }
}

void TNWFileListView::EndUpdate()
{
    if (ChangeLock() == 1) {
        std::vector<bool> gone;
        {
            TFileCacheLock lock(FFiles);
            if (FFiles.WithdrawnCount() > 0) {
                gone.resize(std::size_t(FFiles.Count()));
                for (int i = 0; i < FFiles.Count(); ++i)
                    gone[std::size_t(i)] = FFiles.Items(i)->Withdrawn;
            }
        }
        if (!gone.empty())
            FModel.RemoveItems(gone, [this] { FFiles.Purge(); });
        std::vector<bool> rows;
        {
            TFileCacheLock lock(FFiles);
            FModel.SetItemCount(FFiles.Count());
            rows.resize(std::size_t(FFiles.Count()));
            for (int i = 0; i < FFiles.Count(); ++i)
                rows[std::size_t(i)] = FFiles.Items(i)->Selected;
        }
        SetSelectedRows(rows);
    }
    EnableOnChange();
    if (ChangeLock() == 0 && !FSkipEndNotify) {
        ReSort();
        FModel.AllItemsChanged();
        // The totals line follows the bracket's changes: each of them kept the sum current.
        if (OnTerminateScanning)
            OnTerminateScanning();
    }
    FSkipEndNotify = false;
}

void TNWFileListView::AdjustTotal(double Delta)
{
    // While a listing runs the sum is not shown; its end adds the entries up.
    if (!IsScanning())
        FTotalSize += Delta;
}

void TNWFileListView::FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info)
{
    const QByteArray name = FilePart(FileName);
    const bool level0 = ChangeLock() == 0;
    // The entry takes the record's information, and its name, filed anew where the record
    // spells it otherwise.
    const auto take = [this](TFileObject &Obj, const nwc::EntryInfo &Record) {
        const QByteArray oldName = Obj.Name;
        const double oldSize = SizeOf(Obj);
        EntryInfoToFileObject(Obj, Record);
        if (Obj.Name != oldName) {
            const QByteArray newName = Obj.Name;
            Obj.Name = oldName;
            FFiles.Rename(&Obj, newName);
        }
        FFiles.Touch();
        FFiles.AdjustSizes(SizeOf(Obj) - oldSize);
        AdjustTotal(SizeOf(Obj) - oldSize);
    };
    switch (Action) {
    case FN_Deleted: {
        const int index = IndexOfName(name);
        if (index >= 0) {
            double size = 0;
            {
                TFileCacheLock lock(FFiles);
                size = SizeOf(*FFiles.Items(index));
            }
            if (level0) {
                // A selected row's selection goes with it: that is no change of its own to tell.
                const auto restore = qScopeGuard(
                    [this, told = std::exchange(OnChange, nullptr)]() mutable { OnChange = told; });
                FModel.RemoveItem(index, [&] { FFiles.DeleteEntry(index); });
            } else {
                // Inside a bracket the entry is gone for every lookup at once; its row goes with
                // the others' at the bracket's end, in one step.
                FFiles.Withdraw(index);
            }
            AdjustTotal(-size);
        }
        break;
    }
    case FN_InfoChanged: {
        const int index = Info ? IndexOfName(name) : -1;
        if (index >= 0) {
            {
                TFileCacheLock lock(FFiles);
                take(*FFiles.Items(index), *static_cast<const nwc::EntryInfo *>(Info));
            }
            if (level0)
                FModel.ItemsChanged(index, index);
        }
        break;
    }
    case FN_Renamed: {
        const int index = Info ? IndexOfName(name) : -1;
        if (index < 0)
            break;
        const QByteArray newName(static_cast<const char *>(Info));
        TFileObject *obj = nullptr;
        {
            TFileCacheLock lock(FFiles);
            obj = FFiles.Items(index);
            FFiles.Rename(obj, newName);
            // A directory stays a folder by its type; a file is of its new extension, and its
            // icon is looked up again for it.
            if (!obj->IsDirectory) {
                obj->TypeName = OemToAnsiStr(ExtractExtNoDot(newName));
                obj->ImageIndex = -1;
                obj->IconPending = false;
            }
        }
        // The new name may belong elsewhere in the order.
        ReSort();
        FModel.SetItemCount(GetItemCount());
        if (FIconThread && GetItemCount() > 0)
            FIconThread->Start(FUNCDirectory);
        int row = -1;
        {
            TFileCacheLock lock(FFiles);
            row = FFiles.IndexOf(obj);
        }
        if (OnChange)
            OnChange(row);
        return;
    }
    case FN_Created: {
        // What the reporter read (a worker does, off the main thread), else the server's word.
        nwc::EntryInfo info;
        if (Info)
            info = *static_cast<const nwc::EntryInfo *>(Info);
        else if (!ReadEntryInfoByRef(FConnRef, FileName, info, nwc::SA_FILES_ALL))
            break;
        const int index = IndexOfName(name);
        TFileCacheLock lock(FFiles);
        if (index >= 0) {
            take(*FFiles.Items(index), info);
            if (level0)
                FModel.ItemsChanged(index, index);
        } else {
            auto *obj = new TFileObject;
            EntryInfoToFileObject(*obj, info);
            // A listing that runs and finds it too leaves this one.
            FFiles.AddNoticed(obj);
            AdjustTotal(SizeOf(*obj));
        }
        break;
    }
    default:
        break;
    }
    if (level0) {
        FillItems(true);
        if (OnChange)
            OnChange(-1);
    }
}

void TNWFileListView::FilesChanged(const std::vector<TFileChange> &Changes)
{
    BeginUpdate();
    const auto end = qScopeGuard([this] { EndUpdate(); });
    IFileChangeNotify::FilesChanged(Changes);
}

void TNWFileListView::IconReady(int Image, int Row)
{
    Q_UNUSED(Image); // the retriever has stored it in the entry already
    int count = 0;
    {
        TFileCacheLock lock(FFiles);
        count = FFiles.Count();
    }
    if (Row < FModel.ItemCount() && Row < count)
        FModel.ItemsChanged(Row, Row);
}

int TNWFileListView::FindItem(const QString &Text, int Start) const
{
    QByteArray prefix = AnsiToOemStr(Text);
    for (char &c : prefix)
        c = char(AsciiUpper(c));
    TFileCacheLock lock(FFiles);
    const int count = std::min(FFiles.Count(), FModel.ItemCount());
    if (count == 0)
        return -1;
    Start = std::clamp(Start, 0, count);
    // Letters above 127 have their case in the code page alone: such a text is compared as
    // the user sees the names.
    const bool ascii = IsAsciiName(prefix);
    for (int step = 0; step < count; ++step) {
        const int row = (Start + step) % count;
        const QByteArray &name = FFiles.Items(row)->Name;
        if (ascii ? StartsWithAscii(name, prefix)
                  : name.size() >= prefix.size() &&
                        OemToAnsiStr(name.left(prefix.size())).compare(Text, Qt::CaseInsensitive) ==
                            0)
            return row;
    }
    return -1;
}

void TNWFileListView::HintRows(int First, int Last)
{
    if (!ShowIcons)
        return;
    bool pending = false;
    {
        TFileCacheLock lock(FFiles);
        const int defaultIcon = DefaultIcon();
        const int exeIcon = ExeIcon();
        for (int row = std::max(First, 0); row <= Last && row < FFiles.Count(); ++row) {
            TFileObject &obj = *FFiles.Items(row);
            if (obj.IsDirectory || obj.ImageIndex != -1)
                continue;
            obj.ImageIndex =
                GetIconIndex(FUNCDirectory + OemToAnsiStr(obj.Name), obj.TypeName, true);
            obj.IconPending = obj.ImageIndex == defaultIcon || obj.ImageIndex == exeIcon;
            pending = pending || obj.IconPending;
        }
    }
    if (pending && !IsScanning() && FIconThread)
        FIconThread->Start(FUNCDirectory);
}

} // namespace nw
