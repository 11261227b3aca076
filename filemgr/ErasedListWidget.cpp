#include "filemgr/ErasedListWidget.h"

#include "nw/widgets/WaitCursor.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QStyledItemDelegate>

namespace filemgr {
namespace {

// Cells of a report row: no cell of its own shows the focus (the row does, as a whole), and a
// right-aligned text keeps a gap to the left-aligned text of the column after it.
class TErasedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->state &= ~QStyle::State_HasFocus;
    }
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        QStyleOptionViewItem full = Option;
        initStyleOption(&full, Index);
        if (!(full.displayAlignment & Qt::AlignRight)) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        // The gap is the cell's too: a selected row is filled to the cell's edge.
        const QStyle *style = full.widget ? full.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, Painter, full.widget);
        QStyleOptionViewItem inset = Option;
        inset.rect.setRight(inset.rect.right() - full.fontMetrics.averageCharWidth());
        QStyledItemDelegate::paint(Painter, inset, Index);
    }
};

} // namespace

TErasedListWidget::TErasedListWidget(TNWErasedListView &List, QWidget *Parent)
    : QTableView(Parent), FList(List)
{
    setModel(FList.Model());
    setSelectionModel(&FList.Selection());
    setItemDelegate(new TErasedRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // The selection stays as visible when the focus is elsewhere (the sheet's buttons act on
    // it): the inactive palette draws it as the active one does.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    // Uniform rows of one text line, as a report list has.
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);

    QHeaderView *columns = horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setSortIndicatorShown(true);
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    columns->setStretchLastSection(true);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    columns->resizeSection(TNWErasedListView::ColName, 20 * em);
    columns->resizeSection(TNWErasedListView::ColSize,
                           fontMetrics().horizontalAdvance(QStringLiteral("888,888,888")) + 2 * em);
    columns->resizeSection(TNWErasedListView::ColDeleted,
                           fontMetrics().horizontalAdvance(QStringLiteral("88/88/8888 88:88:88")) +
                               2 * em);
    columns->resizeSection(TNWErasedListView::ColDeletor, 10 * em);
    columns->resizeSection(TNWErasedListView::ColType, 5 * em);
    connect(columns, &QHeaderView::sectionClicked, this, [this](int Section) {
        {
            nw::BeginWaitCursor();
            const auto end = qScopeGuard([] { nw::EndWaitCursor(); });
            FList.SortByColumn(Section);
        }
        ShowSortIndicator();
    });
    ShowSortIndicator();

    FList.OnScrollTo = [this](int Row) { scrollTo(model()->index(Row, 0)); };
}

TErasedListWidget::~TErasedListWidget()
{
    FList.OnScrollTo = nullptr;
}

void TErasedListWidget::ShowSortIndicator()
{
    // The header turns its indicator on a click by itself; it shows the list's order instead,
    // which a click on an empty list leaves as it was.
    const int column = FList.SortColumn();
    if (column >= 0 && column < TNWErasedListView::ColumnCount)
        horizontalHeader()->setSortIndicator(column, FList.SortAscending() ? Qt::AscendingOrder
                                                                           : Qt::DescendingOrder);
    else
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TErasedListWidget::keyboardSearch(const QString &Search)
{
    // The file lists' own type-ahead, over the deleted files' names.
    FTypeAhead.Search(*this, FList, Search);
}

void TErasedListWidget::paintEvent(QPaintEvent *Event)
{
    // The rows about to be drawn get their deletors' names first, on one handle for them all.
    if (model()->rowCount() > 0) {
        const int first = rowAt(0);
        const int last = rowAt(viewport()->height() - 1);
        if (first >= 0)
            FList.CacheHint(first, last >= 0 ? last : model()->rowCount() - 1);
    }
    QTableView::paintEvent(Event);
    // The focused row is framed as a whole, as a report list frames it.
    const QModelIndex current = currentIndex();
    if (hasFocus() && current.isValid()) {
        QRect row = visualRect(model()->index(current.row(), 0));
        row.setLeft(0);
        row.setRight(viewport()->width() - 1);
        QStylePainter painter(viewport());
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = row;
        option.backgroundColor =
            palette().color(selectionModel()->isRowSelected(current.row(), {}) ? QPalette::Highlight
                                                                               : QPalette::Base);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

} // namespace filemgr
