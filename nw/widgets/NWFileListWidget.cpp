/*
 * Puts a table view over the row and selection models of its file list and adds what the view
 * itself must handle: row height, icons, colours, the header and key search. Sorting is done by
 * the list, and the header's indicator is then set from the list's column and direction, also
 * after a restore. Each paint first tells the list which rows are in sight, then the delegate
 * draws the names with the icons the store returns. One row height, measured from font, style and
 * icon size, serves the whole table and is measured again when font or style changes.
 */
#include "nw/widgets/NWFileListWidget.h"

#include "nw/widgets/FileIcons.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/FormState.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <algorithm>

namespace nw {
namespace {

// Ends the wait cursor with the scope, also when an exception leaves it. Copying is barred because
// a copy would end the same wait twice.
class TWaitCursor
{
public:
    TWaitCursor() { BeginWaitCursor(); }
    ~TWaitCursor() { EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Icons by the entries' index of the icon store, text in the colour of the attributes.
class TFileListDelegate : public QStyledItemDelegate
{
public:
    explicit TFileListDelegate(TNWFileListWidget &View) : QStyledItemDelegate(&View), FView(View) {}

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        // The base fills the option from the model first; the icon and the text colour set below
        // would otherwise be overwritten.
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.column() == FLC_Name) {
            // The icon's room is kept whether or not the entry's icon is known yet: the rows
            // are as high, and the names as far in, before the icons come as after. The view
            // takes one row's height for all of them.
            Option->icon =
                TFileIconStore::Instance().Icon(Index.data(TFileListModel::ImageIndexRole).toInt());
            Option->features |= QStyleOptionViewItem::HasDecoration;
            Option->decorationSize = FView.iconSize();
        }
        // Without a highlight colour the palette stays as the base class set it.
        if (const std::optional<TColor> color = HighlightColor(
                FView.Highlight(), Index.data(TFileListModel::AttributesRole).toUInt()))
            Option->palette.setColor(QPalette::Text, ToQColor(*color));
    }

private:
    TNWFileListWidget &FView;
};

} // namespace

QColor ToQColor(TColor Color)
{
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is
    // ignored.
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

bool TTypeAhead::Search(QAbstractItemView &View, const TFileListView &List, const QString &Key)
{
    if (Key.isEmpty())
        return false;
    // Must be read before the restart below, which sets the elapsed time back to zero. The first
    // key ever finds the timer invalid and so begins a new text.
    const bool goesOn = FTime.isValid() && FTime.elapsed() < QApplication::keyboardInputInterval();
    // The interval runs from the latest key, whether or not that key found a row.
    FTime.restart();
    const QModelIndex current = View.currentIndex();
    // With no current row the search is given -1 as its start.
    const int row = TypeAheadRow(List, FTyped, Key, current.isValid() ? current.row() : -1, goesOn);
    if (row < 0)
        return false;
    const QModelIndex index = View.model()->index(row, 0);
    View.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    View.scrollTo(index);
    return true;
}

TNWFileListWidget::TNWFileListWidget(QWidget *Parent, TNWFileListView::TListThreadFactory Factory)
    : QTableView(Parent), FList(nullptr, std::move(Factory))
{
    setModel(&FList.Rows());
    // Comes after setModel, which gives the view a selection model of its own; the list's must
    // replace that one.
    setSelectionModel(&FList.Selection());
    setItemDelegate(new TFileListDelegate(*this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves any list.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideMiddle);
    // Rows of one height, fixed: the view works out where a row stands without asking the rows.
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Needs the icon size set above, as the measured height includes the icon.
    FitRowHeight();

    QHeaderView *columns = header();
    columns->setHighlightSections(false);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    // Section -1 shows no arrow until a sort state is set.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    columns->setStretchLastSection(true);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Widths follow the font: with an M 10 pixels wide the name column gets 220 and the size
    // column 80. The date columns are measured on a sample text plus two such widths.
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    const int dateWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("88/88/8888 88:88:88")) + 2 * em;
    columns->resizeSection(FLC_Name, 22 * em);
    columns->resizeSection(FLC_Size, 8 * em);
    columns->resizeSection(FLC_Modified, dateWidth);
    columns->resizeSection(FLC_Created, dateWidth);
    columns->resizeSection(FLC_Type, 7 * em);
    connect(columns, &QHeaderView::sectionClicked, this, &TNWFileListWidget::HeaderClicked);

    FList.OnScrollTo = [this](int Row) { scrollTo(model()->index(Row, 0)); };
}

TNWFileListWidget::~TNWFileListWidget()
{
    // The list's threads hand over to the list, never to a widget half gone.
    FList.FreeThreads();
}

void TNWFileListWidget::SetHighlight(const TFileHighlight &Highlight)
{
    FHighlight = Highlight;
    // The colours are looked up at each paint, so a repaint is enough and the rows stay untouched.
    viewport()->update();
}

void TNWFileListWidget::SetSortState(std::uint16_t State)
{
    FList.SetSortState(State);
    ShowSortIndicator();
}

void TNWFileListWidget::SortItems(int Column, bool Ascending)
{
    {
        TWaitCursor wait;
        FList.SortItems(Column, Ascending);
    }
    ShowSortIndicator();
}

void TNWFileListWidget::InvertSelection()
{
    TWaitCursor wait;
    FList.InvertSelection();
}

void TNWFileListWidget::HeaderClicked(int Section)
{
    // A click on the sorted column reverses it, a click on another starts ascending: from size
    // descending, size again gives size ascending, and name gives name ascending.
    const bool ascending = Section == FList.SortColumn() ? !FList.SortAscending() : true;
    SortItems(Section, ascending);
}

void TNWFileListWidget::ShowSortIndicator()
{
    // The header turns its indicator on a click by itself; it shows the list's order instead,
    // which a click during a listing leaves as it was.
    const int column = FList.SortColumn();
    // A column outside the header's range takes the arrow away.
    if (column >= 0 && column < FileListColumnCount)
        header()->setSortIndicator(column, FList.SortAscending() ? Qt::AscendingOrder
                                                                 : Qt::DescendingOrder);
    else
        header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TNWFileListWidget::SaveState(platform::FormState &State, const QString &Name) const
{
    State.key(platform::RegKey::Create)
        .writeBinary(Name + QStringLiteral("Columns"), header()->saveState());
    State.writeInteger(Name + QStringLiteral("Sort"), FList.GetSortState());
}

void TNWFileListWidget::RestoreState(const platform::FormState &State, const QString &Name)
{
    const QByteArray columns = State.key().readBinary(Name + QStringLiteral("Columns"));
    // An empty value leaves the present column layout alone.
    if (!columns.isEmpty())
        header()->restoreState(columns);
    // Runs after restoreState, because the saved layout carries a sort arrow of its own; this sets
    // the arrow from the list again. A missing sort word falls back to the list's present one.
    SetSortState(
        std::uint16_t(State.readInteger(Name + QStringLiteral("Sort"), FList.GetSortState())));
}

void TNWFileListWidget::keyboardSearch(const QString &Search)
{
    FTypeAhead.Search(*this, FList, Search);
}

void TNWFileListWidget::paintEvent(QPaintEvent *Event)
{
    // The rows about to be drawn get their icons from the table first.
    if (FList.ShowIcons && model()->rowCount() > 0) {
        const QModelIndex first = indexAt(QPoint(0, 0));
        // The bottom point hits no row when the rows end above it; the last row is then taken.
        // Five rows in a viewport with room for twenty give the range 0 to 4.
        const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
        if (first.isValid())
            FList.HintRows(first.row(), last.isValid() ? last.row() : model()->rowCount() - 1);
    }
    QTableView::paintEvent(Event);
}

int TNWFileListWidget::RowHeight() const
{
    // What the delegate asks of the style for a row with an icon and a line of text.
    QStyleOptionViewItem option;
    // Takes font and palette from the view, so the measure follows both. The sample text has a
    // tall letter and one that reaches below the line.
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = QStringLiteral("Mg");
    option.decorationSize = iconSize();
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
}

void TNWFileListWidget::FitRowHeight()
{
    const int height = RowHeight();
    // The header won't make rows lower than its minimum, so the minimum is lowered first where
    // needed: for a height of 18 a minimum of 24 becomes 18, for a height of 30 it stays 24.
    verticalHeader()->setMinimumSectionSize(
        std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

int TNWFileListWidget::sizeHintForRow(int Row) const
{
    // -1 means no hint, for a row outside the model.
    return Row >= 0 && Row < model()->rowCount() ? RowHeight() : -1;
}

void TNWFileListWidget::changeEvent(QEvent *Event)
{
    QTableView::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
        FitRowHeight();
}

QModelIndex TNWFileListWidget::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers)
{
    const int rows = model()->rowCount();
    const QModelIndex current = currentIndex();
    // Home and End keep the current column; an empty list gives an invalid index, so nothing
    // becomes current.
    const int column = current.isValid() ? current.column() : 0;
    switch (Action) {
    case MoveHome:
        return rows > 0 ? model()->index(0, column) : QModelIndex();
    case MoveEnd:
        return rows > 0 ? model()->index(rows - 1, column) : QModelIndex();
    case MoveLeft:
    case MoveRight:
        // Scrolls by one step and returns the index unchanged, so the current row stays where it
        // is.
        horizontalScrollBar()->triggerAction(Action == MoveLeft
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        return current;
    default:
        return QTableView::moveCursor(Action, Modifiers);
    }
}

} // namespace nw
