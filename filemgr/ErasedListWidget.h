#pragma once
// The deleted-file list's widget: a table view of uniform rows over the list's model and
// selection, the header's sort arrows following the list's sort, deletor names resolved for the
// rows about to be painted, and typed text searched by the list's type-ahead rule.

#include "filemgr/NWErasedListView.h"
#include "nw/widgets/NWFileListWidget.h"

#include <QtWidgets/QTableView>

namespace filemgr {

class TErasedListWidget : public QTableView
{
    Q_OBJECT

public:
    explicit TErasedListWidget(TNWErasedListView &List, QWidget *Parent = nullptr);
    ~TErasedListWidget() override;

    TNWErasedListView &List() { return FList; }
    // The header's arrow on the list's sort column, in its direction (after the sheet has set
    // the sort state, say).
    void ShowSortIndicator();
    // Typed text: the next row whose name begins with what was typed within the keyboard
    // interval, going round; the last key alone when nothing begins with all of it.
    void keyboardSearch(const QString &Search) override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    TNWErasedListView &FList;
    nw::TTypeAhead FTypeAhead;
};

} // namespace filemgr
