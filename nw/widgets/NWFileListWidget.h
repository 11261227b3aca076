#pragma once
// The file list of a server directory as the disk manager shows it: a list of uniform rows over
// the list's row model, each file with its icon from the icon store and in the file manager's
// colour for its attributes, a header that sorts by the clicked column and shows the order, the
// header's layout and the sort word kept in the window's section, and typing a name's beginning
// to go to it. Main thread only.

#include "nw/NWFileListView.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QTreeView>

namespace platform {
class FormState;
}

namespace nw {

class TNWFileListWidget : public QTreeView
{
    Q_OBJECT

public:
    explicit TNWFileListWidget(QWidget *Parent = nullptr,
                               TNWFileListView::TListThreadFactory Factory = {});
    ~TNWFileListWidget() override;

    TNWFileListView &List() { return FList; }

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

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    void HeaderClicked(int Section);
    void ShowSortIndicator();

    TNWFileListView FList;
    TFileHighlight FHighlight;
    QString FSearch;
    QElapsedTimer FSearchTime;
};

} // namespace nw
