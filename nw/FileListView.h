#pragma once
// The base of every file list: selection by mask and its inversion, the nestable hold-back of
// change events, the sort-state word, and the listing thread's scan state. It holds no widget:
// the rows are an item model and the selection and focus a selection model over it, which the
// list's widget shows. Main thread only.

#include "nw/RThreads.h"
#include "nw/uFileNotificator.h"
#include "nw/uNWError.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <vector>

namespace nw {

// An index outside a list's entries.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

class TFileListView : public QObject, public virtual IFileListNotify
{
public:
    explicit TFileListView(QObject *Parent = nullptr);
    ~TFileListView() override;

    QAbstractItemModel *Model() const { return FModelPtr; }
    // The rows' selection, and the focused row as its current index.
    QItemSelectionModel &Selection() { return FSelection; }
    const QItemSelectionModel &Selection() const { return FSelection; }

    // Raised with the changed row, or -1 for the list as a whole.
    std::function<void(int Row)> OnChange;

    virtual int GetItemCount() const;
    // Bytes of the selected rows.
    virtual double SelSize() const = 0;
    // What selection by mask matches; the base gives the first column's text.
    virtual QString GetItemCaption(int Index) const;
    // Type-ahead: the first row from Start on, going round to the rows before it, whose caption
    // begins with Text (without regard to case); -1 when none.
    virtual int FindItem(const QString &Text, int Start) const;
    // Asks a busy listing to stop, without waiting for it unless Wait.
    virtual void StopScan(bool Wait);

    bool IsSelected(int Index) const;
    void SetSelected(int Index, bool Selected);
    // -1 when no row has the focus.
    int GetFocusedIndex() const;
    // Selects (or unselects) the rows whose caption matches one of Masks (split at ',' and ';');
    // selecting also unselects the rows that do not match. The first match gets the focus.
    // One OnChange.
    void SelectByMask(const QString &Masks, bool Select);
    // Toggles every row; the first row that was not selected gets the focus (row 0 when all
    // were). One OnChange.
    void InvertSelection();

    bool IsScanning() const;
    // Waits while the listing runs, the main window disabled, serving the thread's hand-overs.
    void WaitForScan();

    // Nestable: OnChange is held back until the outermost EnableOnChange, which raises it once.
    void DisableOnChange();
    void EnableOnChange();
    int ChangeLock() const { return FChangeLock; }

    // The cache's sort key of the last sort plus 256 when it was ascending; the hosting forms
    // keep it with their layout. Setting it does not sort.
    std::uint16_t GetSortState() const;
    virtual void SetSortState(std::uint16_t State);
    std::uint8_t SortKey() const { return FSortKey; }
    bool SortAscending() const { return FSortAscending; }

    // Bulk operations of the notifier hold the change events back until they end.
    void BeginUpdate() override { DisableOnChange(); }
    void EndUpdate() override { EnableOnChange(); }

protected:
    // The rows, owned by the derived list; set once from its constructor.
    void SetModel(QAbstractItemModel *Model);
    // Rows that are shown: the model's, no more than the list's entries.
    int ShownCount() const;
    // Every shown row's selected state, and all of them set in one step.
    std::vector<bool> SelectedRows() const;
    void SetSelectedRows(const std::vector<bool> &Rows);
    // The focus moves to Row (none for -1) and leaves the selection as it is.
    void SetFocusedIndex(int Row);

    TRestartableThread *FListThread = nullptr;
    std::uint8_t FSortKey = 0;
    bool FSortAscending = false;

private:
    void RaiseChange(int Row);

    QAbstractItemModel *FModelPtr = nullptr;
    QItemSelectionModel FSelection;
    std::function<void(int)> FSavedOnChange;
    int FChangeLock = 0;
};

// One step of typing a name's beginning in a list: Key is what was just typed, GoesOn whether it
// came within the keyboard interval of the keys before it (Typed holds them, and becomes the
// text searched for), Current the focused row (-1: none). A new text is searched from the row
// after the focused one, so that the same letter again goes on to the next name; a longer text
// may still match the focused row itself. When nothing begins with all that was typed, the
// last key alone starts a new text. The row to focus, -1 when nothing matches.
int TypeAheadRow(const TFileListView &List, QString &Typed, const QString &Key, int Current,
                 bool GoesOn);

} // namespace nw
