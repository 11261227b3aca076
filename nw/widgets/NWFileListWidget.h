#pragma once
// The file list of a server directory as the disk manager shows it: a list of rows of one height
// over the list's row model (a table without grid or row header, which keeps no state per row:
// a million rows cost a relayout nothing more than a hundred), each file with its icon from the
// icon store and in the file manager's colour for its attributes, a header that sorts by the
// clicked column and shows the order, the header's layout and the sort word kept in the window's
// section, and typing a name's beginning to go to it (the type-ahead, which other lists of files
// share). Main thread only.

#include "nw/NWFileListView.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace platform {
class FormState;
}

namespace nw {

// An option's colour (0x00BBGGRR) as the widgets take it.
QColor ToQColor(TColor Color);

// Typing a name's beginning in the view of a file list: the keys that come within the keyboard
// interval of each other make one text (`TypeAheadRow`), and the row found is focused, selected
// alone and scrolled to.
class TTypeAhead
{
public:
    // False when no row matches; the view stays as it was.
    bool Search(QAbstractItemView &View, const TFileListView &List, const QString &Key);
    QString Typed() const { return FTyped; }

private:
    QString FTyped;
    QElapsedTimer FTime;
};

class TNWFileListWidget : public QTableView
{
    Q_OBJECT

public:
    explicit TNWFileListWidget(QWidget *Parent = nullptr,
                               TNWFileListView::TListThreadFactory Factory = {});
    ~TNWFileListWidget() override;

    TNWFileListView &List() { return FList; }
    // The column headers.
    QHeaderView *header() const { return horizontalHeader(); }

    const TFileHighlight &Highlight() const { return FHighlight; }
    void SetHighlight(const TFileHighlight &Highlight);

    // The sort word as the hosting form keeps it; the header shows it, nothing is re-sorted.
    void SetSortState(std::uint16_t State);
    // With the hourglass, which a list of many entries may need.
    void SortItems(int Column, bool Ascending);
    void InvertSelection();

    // The header's layout and the sort word as values Name + "Columns" and Name + "Sort".
    void SaveState(platform::FormState &State, const QString &Name) const;
    void RestoreState(const platform::FormState &State, const QString &Name);

    // Typed text: the next row whose name begins with what was typed within the keyboard
    // interval, going round to the first rows.
    void keyboardSearch(const QString &Search) override;

    // Every row is as high as one with an icon, whether its icon is known yet or not.
    int sizeHintForRow(int Row) const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    // As a list moves: Home and End to the first and the last row, Left and Right scroll.
    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;

private:
    void HeaderClicked(int Section);
    void ShowSortIndicator();
    int RowHeight() const;
    void FitRowHeight();

    TNWFileListView FList;
    TFileHighlight FHighlight;
    TTypeAhead FTypeAhead;
};

} // namespace nw
