/*
 * Shows connections as a table that is filled by background scans. A pass fills FScan on the
 * worker thread; its end arrives in ScanEnded, and a complete pass goes on to TakeOverScan, which
 * moves the objects into FShown, works out the totals and sorts. The model, the header and the
 * delegate hold no copy of the data: they read FShown, the totals and the rates-or-totals mode
 * from the list whenever the view asks. A change to the contents or order of a list that has rows
 * runs inside KeepingCurrent, so that the model's row count, the current row and the scroll
 * position follow it.
 */
#include "console/ConnStatList.h"

#include "console/ConnStatRules.h"
#include "nw/ConnListThread.h"
#include "nw/ExThreads.h"

#include <QtCore/QAbstractTableModel>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace console {

namespace {

constexpr int BaseRowHeight = 19;
const QColor GridLineColor(190, 230, 250);

// The bars of the traffic columns: green, blue and yellow with rates, a shade of the button face
// with totals; tints light enough for the figure drawn over them to stay readable.
QColor BarColor(int Column, bool PerSec, const QPalette &Palette)
{
    // Totals use one shade taken from the palette for all traffic columns, so only rates tell the
    // columns apart by colour.
    if (!PerSec)
        return Palette.color(QPalette::Button).darker(112);
    switch (Column) {
    case ConnStatReceivedColumn:
        return QColor(128, 214, 128); // green
    case ConnStatSentColumn:
        return QColor(140, 176, 248); // blue
    default:
        return QColor(246, 226, 96); // yellow
    }
}

// The grid reports a row made current by the keyboard as a click, as the mouse does.
class TConnStatGrid final : public QTableView
{
public:
    explicit TConnStatGrid(TConnStatList &List) : QTableView(&List), FList(List) {}

protected:
    void keyPressEvent(QKeyEvent *Event) override
    {
        // The row is compared before and after the base class has handled the key, so a key that
        // only changes the column, or Down on the last row, emits nothing.
        const int before = currentIndex().row();
        QTableView::keyPressEvent(Event);
        if (currentIndex().row() != before)
            Q_EMIT FList.Clicked();
    }

private:
    TConnStatList &FList;
};

} // namespace

// One row per object of the shown list, each cell computed when it is asked for.
class TConnStatModel final : public QAbstractTableModel
{
public:
    explicit TConnStatModel(TConnStatList &List) : QAbstractTableModel(&List), FList(List) {}

    int rowCount(const QModelIndex &Parent = {}) const override
    {
        // A table's cells have no children, so a valid parent has no rows.
        return Parent.isValid() ? 0 : FRows;
    }
    int columnCount(const QModelIndex &Parent = {}) const override
    {
        return Parent.isValid() ? 0 : ConnStatColumnCount;
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        // An invalid index has row -1, for which Object returns null, so the lookup is harmless
        // before the index itself is checked.
        const nw::TConnObject *obj = Object(Index.row());
        if (!obj || !Index.isValid())
            return {};
        if (Role == Qt::DisplayRole)
            return ConnStatCellText(*obj, Index.column(), FList.PerSec());
        if (Role == Qt::TextAlignmentRole)
            return int(ConnStatColumn(Index.column()).Align | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal || Section < 0 || Section >= ConnStatColumnCount)
            return {};
        if (Role == Qt::DisplayRole)
            return ConnStatHeaderText(Section, FList.PerSec());
        if (Role == Qt::TextAlignmentRole)
            return int(ConnStatColumn(Section).Align | Qt::AlignVCenter);
        return {};
    }

    // The object of a row, null beyond the list.
    const nw::TConnObject *Object(int Row) const
    {
        // The row must lie below both counts, because FShown changes before Update tells the view.
        // With FRows at 10 and 7 objects left, rows 7 to 9 give null instead of reaching past the
        // list.
        return Row >= 0 && Row < std::min(FRows, FList.Shown().Count()) ? FList.Shown().Items(Row)
                                                                        : nullptr;
    }

    // The rows follow the shown list: added or removed at its end, every cell drawn again.
    void Update()
    {
        // Only the difference in count is announced, as rows at the end: going from 5 to 8 inserts
        // rows 5 to 7, going from 8 to 5 removes the same ones. FRows must change between the
        // begin and end calls, since Qt expects the old count before and the new one after.
        const int rows = FList.Shown().Count();
        if (rows > FRows) {
            beginInsertRows({}, FRows, rows - 1);
            FRows = rows;
            endInsertRows();
        } else if (rows < FRows) {
            beginRemoveRows({}, rows, FRows - 1);
            FRows = rows;
            endRemoveRows();
        }
        // The rows that stay may now stand for other objects or hold other figures, so the whole
        // table is reported as changed.
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 0), index(rows - 1, ConnStatColumnCount - 1));
    }
    void HeaderChanged() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, ConnStatColumnCount - 1); }

private:
    TConnStatList &FList;
    // The count last announced to the view; it lags behind FShown until Update runs.
    int FRows = 0;
};

// The header draws its sections itself: the sorted one with an arrow beside its text.
class TConnStatHeader final : public QHeaderView
{
public:
    explicit TConnStatHeader(TConnStatList &List) : QHeaderView(Qt::Horizontal), FList(List)
    {
        // A header made by hand is not clickable by default, and without this sectionClicked would
        // never be emitted and clicks would not sort.
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setSortIndicatorShown(false);
        setTextElideMode(Qt::ElideRight);
    }

protected:
    void paintSection(QPainter *Painter, const QRect &Rect, int Logical) const override
    {
        if (!Rect.isValid())
            return;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = Rect;
        option.section = Logical;
        // With the text and the sort indicator taken out, the style draws only the empty section;
        // text and arrow are then placed by the code below.
        option.text.clear();
        option.sortIndicator = QStyleOptionHeader::None;
        Painter->save();
        style()->drawControl(QStyle::CE_HeaderSection, &option, Painter, this);

        const QFontMetrics metrics = fontMetrics();
        const Qt::Alignment align = ConnStatColumn(Logical).Align;
        const QString text = ConnStatHeaderText(Logical, FList.PerSec());
        // The arrow is a square as high as a line of text, made even, less 6.
        int arrow = metrics.height();
        // A line height of 15 is made 16 and gives an arrow of 10, and so does a height of 16. An
        // even size lets the arrow be halved exactly when it is centred.
        arrow += arrow % 2;
        arrow -= 6;
        const bool sorted = Logical == FList.SortColumn() && arrow > 0;
        // The arrow and the gap of 8 between it and the text, so 18 for an arrow of 10.
        const int arrowRoom = arrow + 8;
        // The text lines up with the cells' below when it fits so, else it takes the room.
        int margin = metrics.horizontalAdvance(QLatin1Char('X'));
        if (metrics.horizontalAdvance(text) + (sorted ? arrowRoom : 0) + 2 * margin > Rect.width())
            margin = 4;
        const QRect room = Rect.adjusted(margin, 0, -margin, 0);
        // The arrow is left out when fewer than about one letter and an ellipsis would remain
        // beside it; the text then gets the whole room.
        const bool arrowFits =
            sorted && room.width() >= arrowRoom + metrics.horizontalAdvance(QStringLiteral("X..."));
        QRect textRoom = room;
        if (arrowFits) {
            // Right-aligned text has its arrow on the left, other text on the right, so the room
            // is taken from that side and the text keeps its alignment edge.
            if (align & Qt::AlignRight)
                textRoom.setLeft(room.left() + arrowRoom);
            else
                textRoom.setRight(room.right() - arrowRoom);
        }
        const QString shown = metrics.elidedText(text, Qt::ElideRight, textRoom.width());
        Painter->setPen(palette().color(QPalette::ButtonText));
        Painter->drawText(textRoom, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        if (arrowFits) {
            // The arrow follows the text as drawn, after any shortening, so it stands 8 pixels
            // from the visible end and not at the edge of the section.
            const int textWidth = metrics.horizontalAdvance(shown);
            int x = 0;
            // QRect::right() is the last pixel inside the rectangle, hence the + 1. With an arrow
            // of 10 and text that fills its room, x falls exactly on the left edge of the full
            // room, because 18 pixels were set aside there.
            if (align & Qt::AlignRight)
                x = textRoom.right() + 1 - textWidth - 8 - arrow;
            else if (align & Qt::AlignHCenter)
                x = textRoom.center().x() + textWidth / 2 + 8;
            else
                x = textRoom.left() + textWidth + 8;
            DrawArrow(*Painter, QRect(x, Rect.center().y() - arrow / 2, arrow, arrow),
                      FList.SortAscending());
        }
        Painter->restore();
    }

private:
    // A triangle in the square, pointing up for ascending: the shadow colour with its lit edge
    // in the highlight colour, as an etched mark on the button face.
    void DrawArrow(QPainter &Painter, const QRect &Square, bool Up) const
    {
        const qreal w = Square.width();
        // The triangle is flatter than its square and centred in it: a square of 10 gives a height
        // of 6, starting 2 below the top.
        const qreal h = std::max<qreal>(3, qreal(Square.height()) * 0.6);
        const qreal top = Square.top() + (Square.height() - h) / 2;
        const qreal left = Square.left();
        QPolygonF triangle;
        if (Up)
            triangle << QPointF(left + w / 2, top) << QPointF(left + w, top + h)
                     << QPointF(left, top + h);
        else
            triangle << QPointF(left, top) << QPointF(left + w, top)
                     << QPointF(left + w / 2, top + h);
        Painter.setRenderHint(QPainter::Antialiasing, true);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(palette().color(QPalette::Dark).darker(125));
        Painter.drawPolygon(triangle);
        Painter.setPen(QPen(palette().color(QPalette::Light), 1));
        Painter.setBrush(Qt::NoBrush);
        // The lit edges are the right side and the base when pointing up, and the right side alone
        // when pointing down. The point order set above decides which lines these are.
        if (Up)
            Painter.drawPolyline(QPolygonF() << triangle[0] << triangle[1] << triangle[2]);
        else
            Painter.drawLine(triangle[1], triangle[2]);
    }

    TConnStatList &FList;
};

namespace {

// Every cell drawn from the object of its row: the traffic bars, the figures, the grid lines.
class TConnStatDelegate final : public QStyledItemDelegate
{
public:
    TConnStatDelegate(TConnStatList &List, TConnStatModel &Model)
        : QStyledItemDelegate(&List), FList(List), FModel(Model)
    {
    }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        // A row the view still knows but the list no longer has is left unpainted.
        const nw::TConnObject *obj = FModel.Object(Index.row());
        if (!obj)
            return;
        const int column = Index.column();
        const QRect cell = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            Option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QFontMetrics &metrics = Option.fontMetrics;
        Painter->save();
        if (selected)
            Painter->fillRect(cell, Option.palette.color(group, QPalette::Highlight));
        // The range test relies on the received, sent and requests columns being next to each
        // other in that order.
        if (column >= ConnStatReceivedColumn && column <= ConnStatRequestsColumn) {
            const int percent = ConnStatBarPercent(*obj, column, FList.PerSec(), FList.Totals());
            const int width = ConnStatBarWidth(
                cell.width(), metrics.horizontalAdvance(QStringLiteral("-9999")), percent);
            // The bar leaves 3 pixels above and 2 below, the lowest of which is the grid line: a
            // cell 19 high gets a bar of 14. It is drawn over the selection colour and under the
            // text.
            if (percent > 0 && width > 0)
                Painter->fillRect(QRect(cell.left() + 2, cell.top() + 3, width, cell.height() - 5),
                                  BarColor(column, FList.PerSec(), Option.palette));
        }
        QColor text =
            Option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // Selection wins over the highlight, whose colour might not be readable on the selected
        // background. A number of 0 means that no connection is highlighted.
        if (!selected && FList.HighlightConnNo() != 0 && obj->ConnNumber == FList.HighlightConnNo())
            text = FList.HighlightColor();
        // Texts keep the width of an "X" from the cell's sides; one that would be cut there
        // comes closer to them first.
        QString shown = ConnStatCellText(*obj, column, FList.PerSec());
        const int needed = metrics.horizontalAdvance(shown);
        int margin = metrics.horizontalAdvance(QLatin1Char('X'));
        // In a cell 60 wide with an "X" of 8, a text of 50 does not fit the usual 44, but it does
        // fit 56, so the margin becomes 5 and the text is shown whole. Beyond 56 the usual margin
        // stays and the text is shortened.
        if (needed > cell.width() - 2 * margin && needed <= cell.width() - 4)
            margin = std::max(2, (cell.width() - needed) / 2);
        const QRect room = cell.adjusted(margin, 1, -margin, -1);
        if (needed > room.width())
            shown = metrics.elidedText(shown, Qt::ElideRight, room.width());
        Painter->setPen(text);
        Painter->drawText(
            room, int(ConnStatColumn(column).Align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        // The grid lines come last so that neither the bar nor the selection covers them; the
        // view's own grid is switched off in the constructor.
        Painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), GridLineColor);
        Painter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), GridLineColor);
        Painter->restore();
    }

private:
    TConnStatList &FList;
    TConnStatModel &FModel;
};

} // namespace

// Every re-sort and takeover passes through here. The view's state is recorded first, Change
// alters FShown, the model then announces the new rows, and only after that are the current row
// and the scroll position restored. Change itself need not touch the model.
template <typename F> void TConnStatList::KeepingCurrent(F Change)
{
    const QModelIndex current = FGrid->currentIndex();
    const nw::TConnObject *before = SelectedConn();
    const bool hadCurrent = before != nullptr;
    // The number is copied because the object may be gone once Change has run; the pointer must
    // not be used after that.
    const std::uint32_t number = hadCurrent ? before->ConnNumber : 0;
    const bool inView =
        hadCurrent && FGrid->viewport()->rect().intersects(FGrid->visualRect(current));
    const int scrolled = FGrid->verticalScrollBar()->value();
    Change();
    // Setting the current index would otherwise scroll the view by itself and spoil the position
    // that is restored below.
    const bool autoScroll = FGrid->hasAutoScroll();
    FGrid->setAutoScroll(false);
    FModel->Update();
    {
        // A list with rows always has a current row, the first one to begin with.
        int row = hadCurrent ? RowOfConnection(FShown, number) : -1;
        // When the connection is gone, the same row position is used, limited to the last row: row
        // 9 in a list now 6 long becomes row 5. An empty list gives -1, and nothing is selected.
        if (row < 0)
            row = std::min(std::max(current.row(), 0), FShown.Count() - 1);
        // The selection is left alone when the right row is already both current and selected,
        // which avoids needless change signals.
        if (row >= 0 && (row != FGrid->currentIndex().row() ||
                         !FGrid->selectionModel()->isRowSelected(row, {}))) {
            const QModelIndex index = FModel->index(row, std::max(current.column(), 0));
            FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        }
    }
    FGrid->setAutoScroll(autoScroll);
    // A row the user was watching stays in view; otherwise the list keeps its place.
    FGrid->verticalScrollBar()->setValue(scrolled);
    if (inView && FGrid->currentIndex().isValid())
        FGrid->scrollTo(FGrid->currentIndex());
}

// FThread is given FScan, which is declared before it and therefore exists first and is destroyed
// later. The model is set before any section is sized, since the header has sections only through
// its model, and the resize signal is connected only after the default widths are in place.
TConnStatList::TConnStatList(QWidget *Parent)
    : QWidget(Parent), FThread(std::make_unique<nw::TConnListThread>(FScan)),
      FHighlightColor(Qt::blue)
{
    FModel = new TConnStatModel(*this);
    FGrid = new TConnStatGrid(*this);
    FHeader = new TConnStatHeader(*this);
    FGrid->setHorizontalHeader(FHeader);
    FGrid->setModel(FModel);
    FGrid->setItemDelegate(new TConnStatDelegate(*this, *FModel));
    FGrid->setShowGrid(false);
    FGrid->setWordWrap(false);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    FGrid->setTabKeyNavigation(false);
    FGrid->setCornerButtonEnabled(false);
    QHeaderView *rows = FGrid->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // 19 pixels fit the usual font; a larger one gets its line and the bar's margins.
    const int rowHeight = std::max(BaseRowHeight, FGrid->fontMetrics().height() + 5);
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);

    FWidthScale = ConnStatWidthScale(FGrid->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    // The style's minimum is only ever lowered, to 40 scaled units at most, so that narrow columns
    // remain possible.
    FHeader->setMinimumSectionSize(
        std::min(FHeader->minimumSectionSize(), ConnStatPixels(40, FWidthScale)));
    for (int column = 0; column < ConnStatColumnCount; ++column)
        FHeader->resizeSection(column, ConnStatPixels(ConnStatColumn(column).Width, FWidthScale));
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    // The call without a column applies to all sections, so the exception for the first column
    // must come after it. The user cannot drag that column, but code can still resize it.
    FHeader->setSectionResizeMode(0, QHeaderView::Fixed);
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int c) { HeaderClicked(c); });
    connect(FHeader, &QHeaderView::sectionResized, this,
            [this](int c, int, int size) { SectionResized(c, size); });
    // Mouse clicks come this way, changes of row by keyboard through TConnStatGrid; both end in
    // the same signal.
    connect(FGrid, &QAbstractItemView::clicked, this, [this] { Q_EMIT Clicked(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    setFocusProxy(FGrid);
    // FPerSec already starts as true, so this only refreshes the header texts and does not
    // re-sort.
    SetPerSec(true);
}

// FDestroying is set first so that an end of pass arriving during destruction is ignored. The
// thread goes next, as it works on FScan. The grid is deleted by hand because the QWidget base
// would delete it only after the members, FShown among them, were gone.
TConnStatList::~TConnStatList()
{
    FDestroying = true;
    FreeThread();
    // The view goes before the lists it draws from.
    delete FGrid;
    FGrid = nullptr;
}

void TConnStatList::SetPerSec(bool On)
{
    const bool changed = FPerSec != On;
    FPerSec = On;
    if (changed) {
        // The bars and shares of the other mode are counted again from the objects shown.
        FTotals = RecountConnStats(FShown, FPerSec);
        // The sort key depends on the mode as well as the column, so the order can change although
        // the sort column does not.
        KeepingCurrent([this] { Sort(); });
    }
    FModel->HeaderChanged();
    FHeader->viewport()->update();
}

void TConnStatList::SetSortColumn(int Column)
{
    if (Column < 0 || Column >= ColumnCount)
        return;
    FSortColumn = Column;
    KeepingCurrent([this] { Sort(); });
    FHeader->viewport()->update();
}

void TConnStatList::SetSortAscending(bool On)
{
    FSortAscending = On;
    KeepingCurrent([this] { Sort(); });
    FHeader->viewport()->update();
}

QList<int> TConnStatList::Widths() const
{
    QList<int> widths;
    // Sizes are turned from pixels into font-independent units, the reverse of ConnStatPixels in
    // the constructor.
    for (int column = 0; column < FHeader->count(); ++column)
        widths << ConnStatUnits(FHeader->sectionSize(column), FWidthScale);
    return widths;
}

QString TConnStatList::ColumnWidths() const
{
    return JoinColumnWidths(Widths());
}

void TConnStatList::SetColumnWidths(const QString &Widths)
{
    const QList<int> widths = this->Widths();
    const QList<int> applied = ApplyColumnWidths(widths, Widths);
    // Only sections whose width in units differs are resized, so that rounding between units and
    // pixels does not shift the others. Each resize also passes through SectionResized, which
    // applies the limits.
    for (int column = 0; column < int(applied.size()); ++column)
        if (applied[column] != widths[column])
            FHeader->resizeSection(column, ConnStatPixels(applied[column], FWidthScale));
}

void TConnStatList::StartScan(nwc::ConnRef ConnRef)
{
    // A request made while a pass runs is dropped, not queued, and after FreeThread this does
    // nothing.
    if (!FThread || FThread->Busy())
        return;
    // The handler is set before the start so that even a very short pass finds it.
    FThread->OnTerminate = [this](nw::TExThread &) { ScanEnded(); };
    FThread->Start(ConnRef);
}

void TConnStatList::StopScan()
{
    if (!IsScanning())
        return;
    FThread->Stop();
    WaitPassEnd();
}

// Waits in two steps: first for the thread to finish its work, then for the main thread to be
// told. Returning after the first step alone could leave FShown without the result of the pass.
void TConnStatList::WaitPassEnd()
{
    FThread->WaitForIdle();
    // The thread is idle before its end of pass has been handed over: serve that too, so that
    // the list is the one the pass left when the wait returns.
    nw::ServeHandOversUntil(
        [this] {
            // The thread is looked at afresh each time, because serving hand-overs can run
            // ScanCompleted handlers, and these may free the thread or start another pass. Either
            // one ends the wait, as do a finished thread, the application's end and the limit of 5
            // seconds.
            return !FThread || FThread->Parked() || FThread->Busy() || FThread->Finished() ||
                   nw::ApplicationTerminating();
        },
        std::chrono::seconds(5));
}

bool TConnStatList::IsScanning() const
{
    return FThread && FThread->Busy();
}

void TConnStatList::WaitScan()
{
    if (IsScanning())
        WaitPassEnd();
}

void TConnStatList::ClearList()
{
    // The pass must be over before FScan is cleared, since the thread fills that list while it
    // runs. Stopping can mark the last scan as incomplete, so the flag is set back to true below.
    StopScan();
    FScan.Clear();
    FShown.Clear();
    FTotals = {};
    FLastScanComplete = true;
    // Updated directly, not through KeepingCurrent, as there is no row left to return to.
    FModel->Update();
}

void TConnStatList::FreeThread()
{
    if (!FThread)
        return;
    // The handler is removed first so that the thread's end does not call back into this object. A
    // second call finds no thread and does nothing, and no later step creates a new one, so
    // scanning is over for this list.
    FThread->OnTerminate = nullptr;
    FThread.reset();
}

// The pointer refers to an object of the shown list, so it should not be kept across a scan, a
// clearing or a return to the event loop.
nw::TConnObject *TConnStatList::SelectedConn() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? const_cast<nw::TConnObject *>(FModel->Object(current.row()))
                             : nullptr;
}

void TConnStatList::FindUser(const QString &Text, bool Next)
{
    // Without a current row the search is given -1 as its position; a negative result means no
    // match.
    const int row = FindUserRow(FShown, Text, FGrid->currentIndex().row(), Next);
    if (row >= 0)
        SelectRow(row);
}

void TConnStatList::SelectRow(int Index)
{
    // An index out of range is ignored. The current column is kept, or the first one taken when
    // there is none, and unlike KeepingCurrent this always scrolls to the row. Clicked is not
    // emitted, since only the mouse and the keyboard cause it.
    if (Index < 0 || Index >= RowCount())
        return;
    const int column = std::max(FGrid->currentIndex().column(), 0);
    const QModelIndex index = FModel->index(Index, column);
    FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    FGrid->scrollTo(index);
}

void TConnStatList::FocusGrid()
{
    FGrid->setFocus();
}

void TConnStatList::SetHighlightConnNo(std::uint32_t Number)
{
    if (FHighlightConnNo == Number)
        return;
    FHighlightConnNo = Number;
    // The delegate reads the highlight while painting, so a repaint is enough and the model has
    // nothing to announce.
    FGrid->viewport()->update();
}

void TConnStatList::SetHighlightColor(const QColor &Color)
{
    if (FHighlightColor == Color)
        return;
    FHighlightColor = Color;
    FGrid->viewport()->update();
}

void TConnStatList::TakeOverScan(nw::TConnCache &Scan)
{
    if (FDestroying)
        return;
    KeepingCurrent([&] {
        // The order matters: the new objects are compared with those still in FShown to get their
        // rates, and only then can the list be sorted, as the sort key may be one of those rates.
        FTotals = nw::TakeOverScan(FShown, Scan, FPerSec);
        FLastScanComplete = true;
        Sort();
    });
    // Emitted after KeepingCurrent has finished, so that listeners find the grid, the totals and
    // the current row already up to date.
    Q_EMIT ScanCompleted();
}

int TConnStatList::RowCount() const
{
    return FModel->rowCount();
}

void TConnStatList::ScanEnded()
{
    if (FDestroying || !FThread)
        return;
    if (FThread->LastEnd() == nw::TConnPassEnd::Complete) {
        // TakeOverScan emits ScanCompleted itself, so the return below keeps it from being emitted
        // twice.
        TakeOverScan(FScan);
        return;
    }
    // A pass that did not read every connection is no list of the server's connections: the
    // one shown stays, rates and all.
    FScan.Clear();
    FLastScanComplete = false;
    Q_EMIT ScanCompleted();
}

// Reorders FShown only and does not tell the view, so it must be called inside KeepingCurrent.
void TConnStatList::Sort()
{
    FShown.Sort(ConnStatSortKey(FSortColumn, FPerSec), FSortAscending);
}

void TConnStatList::HeaderClicked(int Column)
{
    // The clicked column and the present order together decide the new sort; both fields are
    // replaced before the list is sorted once.
    const TConnStatSort sort = ConnStatHeaderClick({FSortColumn, FSortAscending}, Column);
    FSortColumn = sort.Column;
    FSortAscending = sort.Ascending;
    KeepingCurrent([this] { Sort(); });
    FHeader->viewport()->update();
}

void TConnStatList::SectionResized(int Column, int NewSize)
{
    if (Column < 0 || Column >= ColumnCount)
        return;
    // The limits are checked in units, not pixels, so they hold alike under any font. Correcting
    // the width emits sectionResized again and re-enters this method, which ends once clamping
    // leaves the value unchanged.
    const int units = ConnStatUnits(NewSize, FWidthScale);
    const int limited = ClampConnStatWidth(Column, units);
    if (limited != units)
        FHeader->resizeSection(Column, ConnStatPixels(limited, FWidthScale));
}

} // namespace console
