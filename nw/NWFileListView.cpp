#include "nw/NWFileListView.h"

#include "nw/uDir.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <cstring>
#include <utility>

namespace nw {
namespace {

bool IsAscii(const QByteArray &Text)
{
    for (const char c : Text) {
        if (uchar(c) > 127)
            return false;
    }
    return true;
}

uchar AsciiUpper(char c)
{
    const uchar u = uchar(c);
    return u >= 'a' && u <= 'z' ? uchar(u - ('a' - 'A')) : u;
}

bool SameAsciiText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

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
}

void TNWFileListView::FreeThreads()
{
    if (FThreadsGone)
        return;
    FThreadsGone = true;
    FileNotificator().RemoveListener(this);
    FListThread = nullptr;
    FListThreadObj.reset();
    FIconThread.reset();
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
    FListThreadObj->Start(FConnRef, FDirectory, FScanDirs, FMask);
}

void TNWFileListView::ClearFiles()
{
    if (FIconThread && FIconThread->Busy())
        FIconThread->Stop();
    // The rows go with their entries: a row must never outlive the entry it shows.
    FModel.ResetItems(0);
    FFiles.Clear();
    FTotalSize = 0;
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
    if (FChangePending) {
        FChangePending = false;
        SetDirectory(FDirectory);
    } else if (OnTerminateScanning) {
        OnTerminateScanning();
    }
}

double TNWFileListView::SumSizes()
{
    TFileCacheLock lock(FFiles);
    double sum = 0;
    for (int i = 0; i < FFiles.Count(); ++i) {
        if (!FFiles.Items(i)->IsDirectory)
            sum += FFiles.Items(i)->Size;
    }
    return sum;
}

void TNWFileListView::FillItems(bool Update)
{
    FTotalSize = 0;
    int count = 0;
    {
        TFileCacheLock lock(FFiles);
        count = FFiles.Count();
    }
    if (Update) {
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
    // A directory holds no two names that differ in case alone, and changes mostly name a file
    // as the list has it: the exact name first, in one quick walk.
    for (int i = 0; i < FFiles.Count(); ++i) {
        const QByteArray &name = FFiles.Items(i)->Name;
        if (name.size() == Name.size() &&
            std::memcmp(name.constData(), Name.constData(), std::size_t(name.size())) == 0)
            return i;
    }
    const bool asciiName = IsAscii(Name);
    QString wideName;
    for (int i = 0; i < FFiles.Count(); ++i) {
        const QByteArray &name = FFiles.Items(i)->Name;
        // One byte per character either way: names of other lengths never match.
        if (name.size() != Name.size())
            continue;
        if (SameAsciiText(name, Name))
            return i;
        // Letters above 127 have their case in the code page alone.
        if (!asciiName || !IsAscii(name)) {
            if (wideName.isNull())
                wideName = OemToAnsiStr(Name);
            if (OemToAnsiStr(name).compare(wideName, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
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
    try {
        if (GetItemCount() > 0)
            SortFiles(FSortKey, Ascending);
        FModel.SetItemCount(GetItemCount());
        const std::vector<bool> rows = SelectedRows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row]) {
                SetSelected(int(row), true);
                SetFocusedIndex(int(row));
                break;
            }
        }
    } catch (...) {
        // A sort that fails leaves the list as it was; nobody asked for more than a click.
    }
}

void TNWFileListView::SortFiles(std::uint8_t Key, bool Ascending)
{
    TFileCacheLock lock(FFiles);
    BeginUpdate();
    struct TEnd
    {
        TNWFileListView &View;
        ~TEnd()
        {
            View.FSkipEndNotify = true;
            View.EndUpdate();
        }
    } end{*this};
    FModel.BeginReorder();
    FFiles.SortBy(Key, Ascending);
    FModel.EndReorder();
    for (int i = 0; i < FFiles.Count(); ++i) {
        if (FFiles.Items(i)->Selected) {
            if (OnScrollTo)
                OnScrollTo(i);
            SetFocusedIndex(i);
            break;
        }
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
        // The bracket changed entries: the totals line must not go on showing the old sum.
        if (!IsScanning())
            FTotalSize = SumSizes();
        if (OnTerminateScanning)
            OnTerminateScanning();
    }
    FSkipEndNotify = false;
}

void TNWFileListView::FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info)
{
    const QByteArray name = FilePart(FileName);
    const bool level0 = ChangeLock() == 0;
    switch (Action) {
    case FN_Deleted: {
        const int index = IndexOfName(name);
        if (index >= 0) {
            // A selected row's selection goes with it: that is no change of its own to tell.
            const auto restore = qScopeGuard(
                [this, told = std::exchange(OnChange, nullptr)]() mutable { OnChange = told; });
            FModel.RemoveItem(index, [&] { FFiles.DeleteEntry(index); });
        }
        break;
    }
    case FN_InfoChanged: {
        const int index = Info ? IndexOfName(name) : -1;
        if (index >= 0) {
            {
                TFileCacheLock lock(FFiles);
                EntryInfoToFileObject(*FFiles.Items(index),
                                      *static_cast<const nwc::EntryInfo *>(Info));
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
            obj->Name = newName;
            // A directory stays a folder by its type; a file is of its new extension, and its
            // icon is looked up again for it.
            if (!obj->IsDirectory) {
                obj->TypeName = OemToAnsiStr(ExtractExtNoDot(newName));
                obj->ImageIndex = -1;
                obj->IconPending = false;
            }
        }
        FillItems(false);
        int row = -1;
        {
            TFileCacheLock lock(FFiles);
            for (int i = 0; i < FFiles.Count() && row < 0; ++i) {
                if (FFiles.Items(i) == obj)
                    row = i;
            }
        }
        if (OnChange)
            OnChange(row);
        return;
    }
    case FN_Created: {
        nwc::EntryInfo info;
        if (!ReadEntryInfoByRef(FConnRef, FileName, info, nwc::SA_FILES_ALL))
            break;
        const int index = IndexOfName(name);
        TFileCacheLock lock(FFiles);
        if (index >= 0) {
            EntryInfoToFileObject(*FFiles.Items(index), info);
            if (level0)
                FModel.ItemsChanged(index, index);
        } else {
            auto *obj = new TFileObject;
            EntryInfoToFileObject(*obj, info);
            FFiles.Add(obj);
        }
        break;
    }
    default:
        break;
    }
    if (level0) {
        FillItems(true);
        // One change outside a bracket: the totals line reads the sum as it now is.
        if (!IsScanning())
            FTotalSize = SumSizes();
        if (OnChange)
            OnChange(-1);
    }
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
    const bool ascii = IsAscii(prefix);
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
