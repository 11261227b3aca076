#include "filemgr/NWErasedListView.h"

#include "nw/CountedRowsModel.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace filemgr {
namespace {

using erased::TErasedFileObject;

// "###,###,##0": digits grouped by thousands, "0" for an empty file, the sign kept.
QString ErasedSizeText(std::int32_t Size)
{
    QString digits = QString::number(std::abs(std::int64_t(Size)));
    const QString separator = QLocale().groupSeparator();
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return Size < 0 ? QLatin1Char('-') + digits : digits;
}

// The deletor as the list shows a row it could not name: the id in hexadecimal, at least four
// digits.
QString DeletorFallback(nwc::ObjectId Id)
{
    return QString::number(Id, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool RightAligned(int Column)
{
    return Column == TNWErasedListView::ColSize || Column == TNWErasedListView::ColDeleted ||
           Column == TNWErasedListView::ColDeletor;
}

} // namespace

// The rows: as many as the view has taken from the list, read from the list under its lock,
// since the scan appends while they are shown.
class TNWErasedListView::TModel : public nw::TCountedRowsModel
{
public:
    explicit TModel(TNWErasedListView &View)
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
        const auto lock = FView.FList.Lock();
        TErasedFileObject *obj = FView.FList.At(Index.row());
        if (!obj)
            return {};
        switch (Index.column()) {
        case ColName:
            return nw::OemToAnsiStr(obj->Name);
        case ColSize:
            return ErasedSizeText(obj->Size);
        case ColDeleted:
            return nw::DosDateTimeToStr(obj->DeletedDateTime, QString());
        case ColDeletor:
            // A row shown before its deletor was named keeps the id: a later sort by deletor
            // then sorts what the user saw.
            if (obj->DeletorName.isEmpty())
                obj->DeletorName = DeletorFallback(obj->DeletorId);
            return obj->DeletorName;
        case ColType:
            return nw::OemToAnsiStr(obj->Type);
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
        switch (Section) {
        case ColName:
            return QCoreApplication::translate("TNWErasedListView", "Name");
        case ColSize:
            return QCoreApplication::translate("TNWErasedListView", "Size");
        case ColDeleted:
            return QCoreApplication::translate("TNWErasedListView", "Deleted");
        case ColDeletor:
            return QCoreApplication::translate("TNWErasedListView", "Deletor");
        case ColType:
            return QCoreApplication::translate("TNWErasedListView", "Type");
        default:
            return {};
        }
    }

    void ColumnChanged(int First, int Last, int Column)
    {
        CellsChanged(First, Last, Column, Column);
    }

private:
    TNWErasedListView &FView;
};

TNWErasedListView::TNWErasedListView(QObject *Parent)
    : TFileListView(Parent), FModel(std::make_unique<TModel>(*this))
{
    SetModel(FModel.get());
    FSortAscending = true;
    FThread = std::make_unique<erased::TErasedListThread>(FList);
    FListThread = FThread.get();
    FThread->OnTerminate = [this](nw::TExThread &) { ScanEnded(); };
    // A pass whose directory is no longer wanted shows nothing of what it reads.
    FThread->OnUpdateList = [this](erased::TErasedListThread &) {
        if (FDestroying || FRestartPending || FDirectory != FListedDirectory)
            return;
        FillItems(false);
        if (OnUpdateList)
            OnUpdateList();
    };
}

TNWErasedListView::~TNWErasedListView()
{
    FDestroying = true;
    FreeThread();
    // The selection model outlives the rows in the base: it must let go of them first.
    SetModel(nullptr);
}

void TNWErasedListView::FreeThread()
{
    if (!FThread)
        return;
    // Set first: the pass's last hand-overs, served while the thread ends, find nothing to do.
    FDestroying = true;
    FListThread = nullptr;
    FThread.reset();
}

bool TNWErasedListView::IsScanning() const
{
    // The pass is over only once its end has been handed over: until then the rows are not
    // yet sorted and the focus not yet placed.
    return FThread && (FThread->Busy() || FEndPending);
}

nwc::Completion TNWErasedListView::LastScanError() const
{
    return FLastScanError;
}

void TNWErasedListView::ClearEntries()
{
    // The rows go first: a row must never outlive the entry it shows.
    FModel->ResetItems();
    FList.Clear();
    FTotalSize = 0;
}

void TNWErasedListView::SetDirectory(const QByteArray &Path)
{
    FDirectory = Path;
    if (!FThread)
        return;
    if (FThread->Busy()) {
        FThread->Stop();
        FRestartPending = !Path.isEmpty();
        return;
    }
    ClearEntries();
    FLastScanError = 0;
    if (Path.isEmpty())
        return;
    FListedDirectory = Path;
    FEndPending = true;
    FThread->Start(FConnRef, Path);
}

void TNWErasedListView::ScanEnded()
{
    // A newer pass is already asked for: this end is not the listing's.
    if (FDestroying || !FThread || FThread->Busy())
        return;
    FEndPending = false;
    FLastScanError = FThread->LastError();
    if (!FRestartPending) {
        // The pass listed a directory that is no longer shown (an empty one was written while
        // it ran): its entries are none of this directory's.
        if (FDirectory.isEmpty() || FDirectory != FListedDirectory) {
            ClearEntries();
            FLastScanError = 0;
        }
        FillItems(true);
    }
    if (FRestartPending) {
        FRestartPending = false;
        SetDirectory(FDirectory);
    } else if (OnTerminateScanning) {
        OnTerminateScanning();
    }
}

void TNWErasedListView::FillItems(bool Full)
{
    FTotalSize = 0;
    const int count = FList.Count();
    if (!Full) {
        if (FModel->ItemCount() != count)
            FModel->SetItemCount(count);
        return;
    }
    {
        const auto lock = FList.Lock();
        for (int i = 0; i < FList.Count(); ++i)
            FTotalSize += FList.At(i)->Size;
    }
    FModel->SetItemCount(count);
    if (count > 0) {
        if (GetFocusedIndex() < 0)
            SetFocusedIndex(0);
        SortAndReselect();
    }
}

int TNWErasedListView::ColumnToSortKey(int Column)
{
    switch (Column) {
    case ColName:
        return 2;
    case ColSize:
        return 3;
    case ColDeleted:
        return 4;
    case ColDeletor:
        return 9;
    case ColType:
        return 8;
    default:
        return 0;
    }
}

int TNWErasedListView::SortKeyToColumn(int Key)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (ColumnToSortKey(column) == Key)
            return column;
    }
    return -1;
}

void TNWErasedListView::SetSortState(std::uint16_t State)
{
    TFileListView::SetSortState(State);
    const int column = SortKeyToColumn(FSortKey);
    if (column >= 0)
        FSortColumn = column;
}

void TNWErasedListView::SetSortColumn(int Column, bool Ascending)
{
    FSortColumn = Column;
    FSortAscending = Ascending;
}

void TNWErasedListView::SortByColumn(int Column)
{
    if (FList.Count() == 0 || FModel->ItemCount() == 0)
        return;
    // A click on the sorted column turns the order round; another column sorts ascending.
    FSortAscending = Column == FSortColumn ? !FSortAscending : true;
    FSortColumn = Column;
    FSortKey = std::uint8_t(ColumnToSortKey(Column));

    TErasedFileObject *remembered = SelectedFile();
    int row = 0;
    {
        // The selection that follows its entries is no change of the user's: only a row whose
        // entry is not the one selected before is told of, once.
        const auto restore = qScopeGuard([this, told = std::exchange(OnChange, nullptr)]() mutable {
            OnChange = std::move(told);
        });
        SortAndReselect();
        FModel->SetItemCount(FList.Count());
        row = remembered ? FList.IndexOf(remembered) : 0;
        if (row < 0 || row >= FModel->ItemCount())
            row = 0;
        SetSelected(row, true);
        SetFocusedIndex(row);
    }
    if (FList.At(row) != remembered && OnChange)
        OnChange(row);
}

void TNWErasedListView::SortAndReselect()
{
    if (FSortKey == 0) {
        const int key = ColumnToSortKey(FSortColumn);
        if (key == 0)
            return;
        FSortKey = std::uint8_t(key);
    }
    // The selection moves with the entries: the selection model's own changes on the way are
    // not the user's, and nobody is told of them.
    const auto restore = qScopeGuard(
        [this, told = std::exchange(OnChange, nullptr)]() mutable { OnChange = std::move(told); });
    std::vector<bool> rows = SelectedRows();
    {
        const auto lock = FList.Lock();
        const int count = FList.Count();
        for (int i = 0; i < count; ++i)
            FList.At(i)->Selected = i < int(rows.size()) && rows[std::size_t(i)];
        FModel->BeginReorder();
        FList.SortBy(FSortKey, FSortAscending);
        FModel->EndReorder();
        rows.assign(std::size_t(std::min(count, FModel->ItemCount())), false);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = FList.At(int(i))->Selected;
    }
    SetSelectedRows(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]) {
            SetFocusedIndex(int(i));
            if (OnScrollTo)
                OnScrollTo(int(i));
            break;
        }
    }
}

erased::TErasedFileObject *TNWErasedListView::SelectedFile() const
{
    int first = -1;
    for (const QModelIndex &row : Selection().selectedRows()) {
        if (first < 0 || row.row() < first)
            first = row.row();
    }
    return first >= 0 ? FList.At(first) : nullptr;
}

erased::TErasedFileObject &TNWErasedListView::GetEntry(int Index) const
{
    TErasedFileObject *obj = FList.At(Index);
    if (!obj)
        throw nw::ERangeError(
            QCoreApplication::translate("TNWErasedListView", "Index out of bounds (%1)")
                .arg(Index));
    return *obj;
}

void TNWErasedListView::RemoveEntry(int Index, bool DeleteItem)
{
    GetEntry(Index);
    if (DeleteItem) {
        FModel->RemoveItem(Index, [&] { FList.Remove(Index); });
        return;
    }
    FList.Remove(Index);
    SetSelected(Index, false);
}

void TNWErasedListView::CacheHint(int From, int To)
{
    // The ids to name, each once however many rows it deleted.
    QHash<nwc::ObjectId, QString> names;
    {
        const auto lock = FList.Lock();
        To = std::min(To, std::min(FList.Count(), FModel->ItemCount()) - 1);
        for (int row = std::max(From, 0); row <= To; ++row) {
            const TErasedFileObject *obj = FList.At(row);
            if (obj->DeletorName.isEmpty())
                names.insert(obj->DeletorId, QString());
        }
    }
    if (names.isEmpty())
        return;
    {
        nw::ConnHandleScope conn(FConnRef);
        if (!conn.IsOpen())
            return;
        for (auto it = names.begin(); it != names.end(); ++it)
            it.value() = nw::OemToAnsiStr(nw::GetObjectName(conn.Handle(), it.key()));
    }
    bool named = false;
    {
        const auto lock = FList.Lock();
        To = std::min(To, FList.Count() - 1);
        for (int row = std::max(From, 0); row <= To; ++row) {
            TErasedFileObject *obj = FList.At(row);
            const QString name = names.value(obj->DeletorId);
            if (obj->DeletorName.isEmpty() && !name.isEmpty()) {
                obj->DeletorName = name;
                named = true;
            }
        }
    }
    if (named)
        FModel->ColumnChanged(std::max(From, 0), To, ColDeletor);
}

int TNWErasedListView::FindItem(const QString &Text, int Start) const
{
    if (Text.isEmpty())
        return -1;
    const auto lock = FList.Lock();
    const int count = std::min(FList.Count(), FModel->ItemCount());
    if (count == 0)
        return -1;
    // Past the last row the search begins at the top.
    Start = std::clamp(Start, 0, count);
    const auto find = [&](const QString &Prefix) {
        const QString upper = Prefix.toUpper();
        for (int step = 0; step < count; ++step) {
            const int row = (Start + step) % count;
            if (nw::OemToAnsiStr(FList.At(row)->Name).toUpper().startsWith(upper))
                return row;
        }
        return -1;
    };
    const int row = find(Text);
    return row >= 0 || Text.size() == 1 ? row : find(Text.right(1));
}

int TNWErasedListView::GetItemCount() const
{
    return FList.Count();
}

double TNWErasedListView::SelSize() const
{
    const std::vector<bool> rows = SelectedRows();
    const auto lock = FList.Lock();
    double sum = 0;
    for (int i = 0; i < int(rows.size()) && i < FList.Count(); ++i) {
        if (rows[std::size_t(i)])
            sum += FList.At(i)->Size;
    }
    return sum;
}

QString TNWErasedListView::GetItemCaption(int Index) const
{
    const auto lock = FList.Lock();
    const TErasedFileObject *obj = FList.At(Index);
    return obj ? nw::OemToAnsiStr(obj->Name) : QString();
}

void TNWErasedListView::StopScan(bool Wait)
{
    FRestartPending = false;
    TFileListView::StopScan(Wait);
}

} // namespace filemgr
