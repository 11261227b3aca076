/*
 * Keeps a file list's selection, focus and sort state over an item model, and turns the selection
 * model's signals into calls of one OnChange handler. SelectByMask and InvertSelection work on a
 * copy: SelectedRows turns the selection into one flag per row, the flags are changed, and
 * SetSelectedRows writes them back as ranges. Both run between DisableOnChange and EnableOnChange,
 * so the signals of the steps in between reach no handler and a single call with -1 follows.
 * Without a model the base counts no rows. The listing thread is reached through FListThread,
 * which may be null.
 */
#include "nw/FileListView.h"

#include "nw/ExThreads.h"
#include "nw/uMasks.h"

#include <QtCore/QScopeGuard>
#include <algorithm>

namespace nw {

TFileListView::TFileListView(QObject *Parent) : QObject(Parent)
{
    // A change of the rows' selection raises OnChange, as an item's change does in a list view:
    // with the row when one row changed, else with -1.
    connect(&FSelection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &Selected, const QItemSelection &Deselected) {
                const QItemSelection &changed = Selected.isEmpty() ? Deselected : Selected;
                // One range in all, one row high, counts as a single row. Moving the selection
                // from row 3 to row 5 gives one selected and one deselected range, two together,
                // and so raises -1.
                const bool oneRow = Selected.size() + Deselected.size() == 1 &&
                                    changed.first().top() == changed.first().bottom();
                RaiseChange(oneRow ? changed.first().top() : -1);
            });
}

TFileListView::~TFileListView() = default;

void TFileListView::SetModel(QAbstractItemModel *Model)
{
    FModelPtr = Model;
    FSelection.setModel(Model);
}

int TFileListView::GetItemCount() const
{
    return Model() ? Model()->rowCount() : 0;
}

int TFileListView::ShownCount() const
{
    // The derived list may count its entries otherwise than the model its rows; the smaller number
    // keeps row loops inside both.
    return Model() ? std::min(Model()->rowCount(), GetItemCount()) : 0;
}

QString TFileListView::GetItemCaption(int Index) const
{
    return Model() ? Model()->index(Index, 0).data().toString() : QString();
}

int TFileListView::FindItem(const QString &Text, int Start) const
{
    const int count = ShownCount();
    if (Text.isEmpty() || count == 0)
        return -1;
    // Start may equal count, as when the focus is on the last row and the search begins after it;
    // the remainder below then wraps to row 0. With 5 rows and Start 3 the order is 3, 4, 0, 1, 2.
    Start = std::clamp(Start, 0, count);
    for (int step = 0; step < count; ++step) {
        const int row = (Start + step) % count;
        if (GetItemCaption(row).startsWith(Text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

int TypeAheadRow(const TFileListView &List, QString &Typed, const QString &Key, int Current,
                 bool GoesOn)
{
    if (Key.isEmpty())
        return -1;
    Typed = GoesOn ? Typed + Key : Key;
    // With row 2 focused, a fresh "a" is searched from row 3, while "b" following it soon searches
    // "ab" from row 2 itself. A Current of -1 gives row 0 in both cases.
    int row = List.FindItem(Typed, GoesOn ? std::max(Current, 0) : Current + 1);
    if (row < 0 && GoesOn) {
        // Typing "a" twice quickly where nothing begins with "aa" ends here: Typed goes back to
        // "a" and the search moves on past the focused row.
        Typed = Key;
        row = List.FindItem(Typed, Current + 1);
    }
    return row;
}

void TFileListView::StopScan(bool Wait)
{
    if (IsScanning()) {
        FListThread->Stop();
        if (Wait)
            WaitForScan();
    }
}

bool TFileListView::IsSelected(int Index) const
{
    // Both counts are checked because the model may lag behind the list's entries; an index
    // outside either is simply not selected.
    return Index >= 0 && Index < GetItemCount() && Model() && Index < Model()->rowCount() &&
           FSelection.isSelected(Model()->index(Index, 0));
}

void TFileListView::SetSelected(int Index, bool Selected)
{
    if (!Model() || Index < 0 || Index >= Model()->rowCount())
        return;
    FSelection.select(Model()->index(Index, 0),
                      (Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                          QItemSelectionModel::Rows);
}

int TFileListView::GetFocusedIndex() const
{
    const QModelIndex current = FSelection.currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFileListView::SetFocusedIndex(int Row)
{
    if (Row < 0 || !Model() || Row >= Model()->rowCount())
        FSelection.clearCurrentIndex();
    else
        FSelection.setCurrentIndex(Model()->index(Row, 0), QItemSelectionModel::NoUpdate);
}

std::vector<bool> TFileListView::SelectedRows() const
{
    std::vector<bool> rows(std::size_t(ShownCount()), false);
    for (const QItemSelectionRange &range : FSelection.selection()) {
        // The selection may reach past the rows counted by ShownCount, so the walk stops at the
        // end of the vector.
        for (int row = range.top(); row <= range.bottom() && row < int(rows.size()); ++row)
            rows[std::size_t(row)] = true;
    }
    return rows;
}

void TFileListView::SetSelectedRows(const std::vector<bool> &Rows)
{
    if (!Model())
        return;
    // Runs of rows, so that a list of many entries is selected in a few ranges.
    QItemSelection selection;
    const int count = std::min(int(Rows.size()), Model()->rowCount());
    const int lastColumn = Model()->columnCount() - 1;
    for (int row = 0; row < count;) {
        if (!Rows[std::size_t(row)]) {
            ++row;
            continue;
        }
        const int first = row;
        // Stops at the first unselected row, so the run is first to row - 1: flags 0 1 1 0 1 give
        // the ranges 1-2 and 4-4.
        while (row < count && Rows[std::size_t(row)])
            ++row;
        selection.append(
            QItemSelectionRange(Model()->index(first, 0), Model()->index(row - 1, lastColumn)));
    }
    // Cleared first: replacing one large selection by another in one step makes the selection
    // model compare every old range with every new one.
    FSelection.clearSelection();
    // This signals a second time after the clearing; callers that want one OnChange hold it back
    // around the call.
    FSelection.select(selection, QItemSelectionModel::Select);
}

void TFileListView::SelectByMask(const QString &Masks, bool Select)
{
    DisableOnChange();
    int first = -1;
    // Also when an exception passes: the focus goes to the first match, and OnChange comes once.
    const auto end = qScopeGuard([&] {
        // The focus moves before the lock is released, so a handler called by EnableOnChange
        // already finds it in place. With no match, first is still -1 and the focus is cleared.
        SetFocusedIndex(first);
        EnableOnChange();
    });
    const QStringList masks = MakeMaskList(Masks, false);
    std::vector<bool> rows = SelectedRows();
    for (int i = 0; i < int(rows.size()); ++i) {
        if (MatchesMaskList(masks, GetItemCaption(i))) {
            rows[std::size_t(i)] = Select;
            if (first < 0)
                first = i;
        } else if (Select) {
            // Only selecting drops the rows that do not match. With Select false they keep their
            // state, so unselecting "*.txt" leaves a selected "a.doc" as it was.
            rows[std::size_t(i)] = false;
        }
    }
    SetSelectedRows(rows);
}

void TFileListView::InvertSelection()
{
    DisableOnChange();
    int first = -1;
    // Also when an exception passes: the focus goes to the first row that was not selected
    // (row 0 when all were), and OnChange comes once.
    const auto end = qScopeGuard([&] {
        SetFocusedIndex(first < 0 ? 0 : first);
        EnableOnChange();
    });
    std::vector<bool> rows = SelectedRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i] && first < 0)
            first = int(i);
        rows[i] = !rows[i];
    }
    SetSelectedRows(rows);
}

bool TFileListView::IsScanning() const
{
    return FListThread && FListThread->Busy();
}

void TFileListView::WaitForScan()
{
    // The program's hook, put straight back: it disables the main window for the wait.
    const MainWindowDisabler disabler = SetMainWindowDisabler(nullptr);
    SetMainWindowDisabler(disabler);
    const std::function<void()> enable = disabler ? disabler() : std::function<void()>();
    // Enabling from a destructor gives the window back also when the wait ends by an exception.
    struct TEnable
    {
        const std::function<void()> &Enable;
        ~TEnable()
        {
            if (Enable)
                Enable();
        }
    } restore{enable};
    ServeHandOversUntil([this] { return !IsScanning(); });
}

void TFileListView::DisableOnChange()
{
    if (FChangeLock == 0) {
        // The handler itself is set aside, so OnChange must be assigned only while the count is 0:
        // the outermost EnableOnChange overwrites it with the saved one.
        FSavedOnChange = std::move(OnChange);
        OnChange = nullptr;
    }
    ++FChangeLock;
}

void TFileListView::EnableOnChange()
{
    // A surplus call is ignored, which keeps the count from going below 0.
    if (FChangeLock == 0)
        return;
    if (--FChangeLock == 0) {
        OnChange = std::move(FSavedOnChange);
        FSavedOnChange = nullptr;
        RaiseChange(-1);
    }
}

void TFileListView::RaiseChange(int Row)
{
    if (OnChange)
        OnChange(Row);
}

std::uint16_t TFileListView::GetSortState() const
{
    return std::uint16_t(FSortKey + (FSortAscending ? 256 : 0));
}

void TFileListView::SetSortState(std::uint16_t State)
{
    // The low four bits hold the key and 256 the direction: 259 is key 3 ascending, 3 the same key
    // descending. The column keys, 2 to 8, fit.
    FSortKey = std::uint8_t(State & 0x0F);
    FSortAscending = State >= 256;
}

} // namespace nw
