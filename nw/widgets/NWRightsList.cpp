/*
 * Shows rights masks as lettered cells, in a list with one row per entry and in a separate strip
 * of buttons for a single mask. Both draw through DrawRightsCell and keep one hot cell whose state
 * is normal, hot or pressed; mouse handlers change it through SetHot, and painting reads it back.
 * In the list, a release over a cell or Alt with a letter is turned into writes computed from the
 * rows' rights, which the model applies. The strip flips the bit in its own mask and emits Click.
 * Cell sizes come from the font, so a font change has to go through Measure again.
 */
#include "nw/widgets/NWRightsList.h"

#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/WaitCursor.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <qdrawutil.h>

namespace nw {
namespace {

// The line under every row that is neither selected nor current.
const QColor RowSeparator(190, 230, 250);
// The alternate look's colours: a granted letter, and the circle and stroke of a right that is
// not granted.
const QColor AlternateGranted(0, 128, 0);
const QColor AlternateRefused(Qt::red);

constexpr int IconSize = 16;

} // namespace

// Measured with the bold font because granted letters are drawn bold; a cell therefore keeps its
// size when its right is toggled. A bold W 12 wide in a font 16 high gives 17 by 21 with a Pad of
// 5.
QSize RightsCellSize(const QFont &Font, int Pad)
{
    QFont bold = Font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return {metrics.horizontalAdvance(u'W') + Pad, metrics.height() + Pad};
}

// A pressed or hot cell gets the same panel in every style, sunken or raised; Style decides the
// look of a normal cell. Cell counts from 1. The painter is saved and restored, so fonts, pens and
// antialiasing set for one cell do not reach the next.
void DrawRightsCell(QPainter &Painter, const QRect &Rect, TRightsCellStyle Style, int State,
                    bool Granted, int Cell, const QPalette &Palette, const QFont &Font)
{
    Painter.save();
    const QBrush &face = Palette.brush(QPalette::Button);
    const QColor shadow = Palette.color(QPalette::Dark);
    QColor letter = Granted ? Palette.color(QPalette::WindowText) : shadow;
    if (State == csPressed || State == csHot) {
        qDrawShadePanel(&Painter, Rect, Palette, State == csPressed, 1, &face);
        // The accent rather than the selection's text colour: a light letter would vanish
        // on the button face.
        if (Granted && State == csHot)
            letter = Palette.color(QPalette::Highlight);
        else if (Granted && Style == TRightsCellStyle::Alternate)
            letter = AlternateGranted;
    } else {
        // drawRect with a one pixel pen covers one pixel more than the rectangle's width and
        // height, so the frame is shrunk to stay inside the cell.
        const QRect frame = Rect.adjusted(0, 0, -1, -1);
        switch (Style) {
        case TRightsCellStyle::List:
            if (Granted) {
                qDrawShadePanel(&Painter, Rect, Palette, false, 1, &face);
            } else {
                Painter.fillRect(Rect, Palette.brush(QPalette::Base));
                Painter.setPen(Palette.color(QPalette::Button).darker(105));
                Painter.drawRect(frame);
            }
            break;
        case TRightsCellStyle::Buttons:
            if (Granted) {
                qDrawShadePanel(&Painter, Rect, Palette, false, 1, &face);
            } else {
                Painter.fillRect(Rect, face);
                Painter.setPen(shadow);
                Painter.drawRect(frame);
            }
            break;
        case TRightsCellStyle::Alternate:
            Painter.fillRect(Rect, face);
            if (Granted) {
                Painter.setPen(shadow);
                Painter.drawRect(frame);
                letter = AlternateGranted;
            } else {
                Painter.setRenderHint(QPainter::Antialiasing);
                Painter.setPen(QPen(AlternateRefused, 1.5));
                // The inset keeps the 1.5 wide stroke, which extends 0.75 to either side of its
                // path, within the cell.
                Painter.drawEllipse(QRectF(Rect).adjusted(1.5, 1.5, -1.5, -1.5));
                Painter.drawLine(QPointF(Rect.left() + 3, Rect.bottom() - 3),
                                 QPointF(Rect.right() - 2, Rect.top() + 2));
            }
            break;
        }
    }
    QFont font = Font;
    font.setBold(Granted);
    Painter.setFont(font);
    Painter.setPen(letter);
    // The letter moves one pixel right and down along with the sunken panel.
    const int shift = State == csPressed ? 1 : 0;
    Painter.drawText(Rect.translated(shift, shift), Qt::AlignCenter,
                     QString(QChar::fromLatin1(RightsLetters[Cell - 1])));
    Painter.restore();
}

// Paints a whole row, cells included, from the list's own geometry, images and hot cell. The list
// is its parent and outlives it, so the plain reference stays valid.
class TNWRightsList::TDelegate : public QStyledItemDelegate
{
public:
    explicit TDelegate(TNWRightsList &List) : QStyledItemDelegate(&List), FList(List) {}

    int LineHeight() const { return FList.fontMetrics().height(); }
    // Room for the taller of the text and a cell, plus a second text line when paths are shown.
    // With text 16 high and cells 21 high the line is max(22, 24) = 24, and with paths the row is
    // 24 + 16 + 5 = 45.
    int RowHeight() const
    {
        const int line = std::max(LineHeight() + 6, FList.FGeometry.CellHeight + 3);
        return FList.FModel.ShowPaths() ? line + LineHeight() + 5 : line;
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {RightsListExtent(FList.FGeometry), RowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        const QRect row = option.rect;
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(row, palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setFont(FList.font());
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));

        const int line = LineHeight();
        const int nameWidth = FList.FGeometry.ColumnWidth;
        int x = FList.fontMetrics().horizontalAdvance(u'X');
        const int image = index.data(TNWRightsModel::ImageRole).toInt();
        if (!FList.FImages.isEmpty()) {
            // An index outside the list paints no picture, but the room for it is still reserved
            // so that the names stay aligned.
            if (image >= 0 && image < FList.FImages.size())
                FList.FImages.at(image).paint(painter, row.left() + x,
                                              row.top() + 2 + (line + 4 - IconSize) / 2, IconSize,
                                              IconSize);
            // One margin before the picture and one after it: with an X 8 wide the name starts at
            // 2 * 8 + 16 = 32.
            x = 2 * x + IconSize;
        }
        const QRect name(row.left() + x, row.top() + 3, nameWidth - x - 2, line);
        painter->drawText(
            name, Qt::AlignLeft | Qt::AlignVCenter,
            FList.fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, name.width()));
        if (FList.FModel.ShowPaths()) {
            const int top = row.top() + 3 + line + 4;
            int px = FList.fontMetrics().horizontalAdvance(u'X');
            if (!FList.FImages.isEmpty()) {
                const int picture = index.data(TNWRightsModel::EditableRole).toBool()
                                        ? PathImageEdited
                                        : PathImageParent;
                if (picture < FList.FImages.size())
                    FList.FImages.at(picture).paint(painter, row.left() + px, top, IconSize,
                                                    IconSize);
                px += IconSize + 5;
            } else {
                px += 16;
            }
            const QRect path(row.left() + px, top + 1, nameWidth - px - 2, line);
            if (!selected)
                painter->setPen(palette.color(QPalette::PlaceholderText));
            // Cutting in the middle keeps both the start and the end of a long path readable.
            painter->drawText(
                path, Qt::AlignLeft | Qt::AlignVCenter,
                FList.fontMetrics().elidedText(index.data(TNWRightsModel::PathRole).toString(),
                                               Qt::ElideMiddle, path.width()));
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(&FList);
            // The focus frame stops at the name column; the area to its right is filled afterwards
            // and would cut off a wider frame.
            focus.rect = QRect(row.left(), row.top(), nameWidth, row.height());
            focus.backgroundColor = palette.color(selected ? QPalette::Highlight : QPalette::Base);
            FList.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &FList);
        }

        // The cells stand on the window colour whatever the row's state.
        painter->fillRect(QRect(row.left() + nameWidth, row.top(), row.width() - nameWidth,
                                std::max(line + 6, FList.FGeometry.CellHeight + 2)),
                          palette.brush(QPalette::Base));
        if (!selected && !(option.state & QStyle::State_HasFocus)) {
            painter->setPen(RowSeparator);
            painter->drawLine(row.bottomLeft(), row.bottomRight());
        }
        const int rights = index.data(TNWRightsModel::RightsRole).toInt();
        for (int cell = 1; cell <= RightsCellCount; ++cell) {
            // At most one cell in the list differs from csNormal, the one SetHot recorded.
            const int state =
                index.row() == FList.FHotRow && cell == FList.FHotCell ? FList.FHotState : csNormal;
            // The geometry gives cells relative to the row's corner. CellRect and HitTest use the
            // same origin, so what is drawn is what the mouse hits.
            DrawRightsCell(
                *painter, RightsCellRect(FList.FGeometry, cell).translated(row.topLeft()),
                TRightsCellStyle::List, state, RightsCellGranted(std::uint16_t(rights), cell), cell,
                palette, FList.font());
        }
        painter->restore();
    }

private:
    TNWRightsList &FList;
};

// The delegate just stores the reference here, so it may be created before the rest of the list is
// set up.
TNWRightsList::TNWRightsList(QWidget *parent) : QListView(parent), FDelegate(new TDelegate(*this))
{
    setModel(&FModel);
    setItemDelegate(FDelegate);
    setSelectionMode(ExtendedSelection);
    // Holds because sizeHint ignores the index: row height and width depend on the list's font,
    // geometry and path setting alone. A height that varies by row would break this.
    setUniformItemSizes(true);
    setHorizontalScrollMode(ScrollPerPixel);
    // Without tracking, moves arrive only while a button is held, and no cell would turn hot under
    // a hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The box is looked up when the model asks, so SetConnections may come later or change it;
    // without a box the answer is -1.
    FModel.SetConnRefSource(
        [this] { return FConnections ? FConnections->GetConnRef() : nwc::ConnRef(-1); });
    Measure();
}

TNWRightsList::~TNWRightsList()
{
    // The model is a member and is destroyed before the view's base class, so the view is detached
    // from it first.
    setModel(nullptr);
}

void TNWRightsList::SetImages(const QList<QIcon> &Images)
{
    FImages = Images;
    viewport()->update();
}

void TNWRightsList::SetConnections(TNWConnRefBox *Box)
{
    FConnections = Box;
}

void TNWRightsList::SetColumnWidth(int Width)
{
    FGeometry.ColumnWidth = Width;
    // The column width is part of sizeHint, so a repaint alone would leave the old row extents and
    // scroll range.
    doItemsLayout();
    viewport()->update();
}

void TNWRightsList::LoadPath(const QByteArray &Path, bool Editable, bool WithParents)
{
    Clear();
    BeginWaitCursor();
    setUpdatesEnabled(false);
    // The guard undoes both settings on an exception from the model as well; otherwise the list
    // would stay frozen under a wait cursor.
    const auto restore = qScopeGuard([this] {
        setUpdatesEnabled(true);
        EndWaitCursor();
    });
    FModel.LoadPath(Path, Editable, WithParents);
}

// The model removes the rows and returns the one to make current. If it throws, some rows may
// already be gone, so the current row is worked out again from the remaining count before the
// exception goes on to the caller.
void TNWRightsList::DeleteSelected()
{
    const int current = currentIndex().row();
    // A negative row means there is none to select and leaves the current index alone.
    const auto makeCurrent = [this](int Row) {
        if (Row >= 0)
            setCurrentIndex(FModel.index(Row));
    };
    int next = -1;
    try {
        next = FModel.DeleteSelected(SelectedRows(), current);
    } catch (...) {
        makeCurrent(CurrentAfterDelete(current, FModel.Count()));
        throw;
    }
    makeCurrent(next);
}

void TNWRightsList::Clear()
{
    // Done while the rows still exist, since repainting the old hot cell needs its row's
    // rectangle.
    SetHot(-1, 0, csNormal);
    FModel.Clear();
}

QList<int> TNWRightsList::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model reports rows in no guaranteed order; callers get them ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QRect TNWRightsList::CellRect(int Row, int Cell) const
{
    const QRect row = visualRect(FModel.index(Row));
    return RightsCellRect(FGeometry, Cell).translated(row.topLeft());
}

// Gives {-1, 0} off the rows and {row, 0} on a row but beside its cells, so callers test the cell
// number and not the row.
std::pair<int, int> TNWRightsList::HitTest(const QPoint &Point) const
{
    const QModelIndex index = indexAt(Point);
    // During a drag the mouse may be outside the viewport, where indexAt can still find a row that
    // is scrolled out of sight.
    if (!index.isValid() || !viewport()->rect().contains(Point))
        return {-1, 0};
    // The row's rectangle already moved with the scroll, so the point relative to it is in
    // content coordinates.
    const QRect row = visualRect(index);
    return {index.row(), RightsCellAt(FGeometry, Point - row.topLeft())};
}

// Looks at the horizontal position alone, so a point in the cell columns can count here although
// HitTest finds no cell there.
bool TNWRightsList::InCellsArea(const QPoint &Point) const
{
    const QModelIndex index = indexAt(Point);
    return index.isValid() && InRightsCellsArea(FGeometry, Point.x() - visualRect(index).left());
}

// Changes the hot cell and repaints just the old and the new one. Going from row 2, cell 3 to row
// 2, cell 4 updates two small rectangles and not the row.
void TNWRightsList::SetHot(int Row, int Cell, int State)
{
    // Cell 0 clears the row too, so a hot row of 0 or more implies a real cell below.
    if (Cell == 0)
        Row = -1;
    if (Row == FHotRow && Cell == FHotCell && State == FHotState)
        return;
    // The old cell must be invalidated before the fields are overwritten, or it would keep its hot
    // look.
    if (FHotRow >= 0 && FHotCell > 0)
        viewport()->update(CellRect(FHotRow, FHotCell));
    FHotRow = Row;
    FHotCell = Cell;
    FHotState = Row >= 0 ? State : csNormal;
    if (FHotRow >= 0)
        viewport()->update(CellRect(FHotRow, FHotCell));
}

void TNWRightsList::Measure()
{
    const QSize cell = RightsCellSize(font(), 5);
    FGeometry.CellWidth = cell.width();
    FGeometry.CellHeight = cell.height();
    // Row height and extent both follow from the cell size, so the rows are laid out again.
    doItemsLayout();
}

// Collects the rights of all rows in row order, so that the row numbers of the selection and of
// the clicked cell index this list directly. ToggleCellWrites decides which rows change, and the
// model carries the writes out.
void TNWRightsList::Toggle(int Row, int Cell)
{
    QList<std::uint16_t> rights;
    for (int row = 0; row < FModel.Count(); ++row)
        rights.append(FModel.Item(row).Rights);
    FModel.Apply(ToggleCellWrites(rights, SelectedRows(), Row, Cell));
}

bool TNWRightsList::event(QEvent *e)
{
    // Alt and a cell's letter belongs to the list while it has the focus, before any menu's
    // mnemonic.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press, and keyPressEvent
        // then does the toggling. Both places must test the same keys and modifiers: a key claimed
        // here but not handled there would do nothing.
        const auto *key = static_cast<QKeyEvent *>(e);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier &&
            key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z &&
            RightsCellOfLetter(QChar(key->key())) != 0) {
            e->accept();
            return true;
        }
    }
    return QListView::event(e);
}

bool TNWRightsList::viewportEvent(QEvent *e)
{
    // The mouse leaves the viewport, not the list's frame, so the event is caught here.
    if (e->type() == QEvent::Leave)
        SetHot(-1, 0, csNormal);
    return QListView::viewportEvent(e);
}

void TNWRightsList::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && InCellsArea(e->position().toPoint())) {
        // A press on the cells is the cells' own: the selection stays as it is.
        setFocus(Qt::MouseFocusReason);
        // Set even when the press falls between cells: the cell under the mouse at release is the
        // one toggled, wherever the press began.
        FPressed = true;
        const auto [row, cell] = HitTest(e->position().toPoint());
        SetHot(row, cell, csPressed);
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void TNWRightsList::mouseMoveEvent(QMouseEvent *e)
{
    const auto [row, cell] = HitTest(e->position().toPoint());
    SetHot(row, cell, FPressed ? csPressed : csHot);
    // While the cells hold the press, the base class gets no moves and so cannot drag out a
    // selection.
    if (!FPressed)
        QListView::mouseMoveEvent(e);
}

void TNWRightsList::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !FPressed) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    // Cleared before Toggle, so an exception from the writes does not leave the press active.
    FPressed = false;
    const auto [row, cell] = HitTest(e->position().toPoint());
    if (cell != 0)
        Toggle(row, cell);
    // Drops the pressed look; with cell 0 it clears the hot cell altogether.
    SetHot(row, cell, csHot);
    e->accept();
}

void TNWRightsList::keyPressEvent(QKeyEvent *e)
{
    if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && e->key() >= Qt::Key_A &&
        e->key() <= Qt::Key_Z) {
        // Qt::Key_A to Qt::Key_Z have the codes of the capital letters, so the key converts
        // straight to a character. A letter without a cell gives 0 and goes on to the base class.
        if (const int cell = RightsCellOfLetter(QChar(e->key())); cell != 0) {
            QList<std::uint16_t> rights;
            for (int row = 0; row < FModel.Count(); ++row)
                rights.append(FModel.Item(row).Rights);
            FModel.Apply(ToggleLetterWrites(rights, SelectedRows(), cell));
            e->accept();
            return;
        }
    }
    QListView::keyPressEvent(e);
}

void TNWRightsList::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    // Set after the base class has adjusted the scroll range; each resize brings the name column
    // back into view.
    horizontalScrollBar()->setValue(0);
}

void TNWRightsList::changeEvent(QEvent *e)
{
    QListView::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Measure();
}

// --- TNWRightsButtons -------------------------------------------------------------------------

TNWRightsButtons::TNWRightsButtons(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Layouts keep the strip at its sizeHint, which Measure derives from the font.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Measure();
}

// Repaints without emitting Click, so setting the mask from code does not look like a user's
// click.
void TNWRightsButtons::SetRights(std::uint16_t Rights)
{
    FRights = Rights;
    update();
}

void TNWRightsButtons::SetAlternateDisplay(bool Alternate)
{
    FAlternateDisplay = Alternate;
    update();
}

QSize TNWRightsButtons::sizeHint() const
{
    return RightsButtonsSize(FCellSize.width(), FCellSize.height());
}

void TNWRightsButtons::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(backgroundRole()));
    for (int cell = 1; cell <= RightsCellCount; ++cell)
        DrawRightsCell(painter, RightsButtonRect(FCellSize.width(), FCellSize.height(), cell),
                       FAlternateDisplay ? TRightsCellStyle::Alternate : TRightsCellStyle::Buttons,
                       cell == FHotCell ? FHotState : csNormal, RightsCellGranted(FRights, cell),
                       cell, palette(), font());
}

// Searches the same rectangles that paintEvent draws, so the two cannot disagree; 0 means a point
// outside all cells.
int TNWRightsButtons::CellAt(const QPoint &Point) const
{
    for (int cell = 1; cell <= RightsCellCount; ++cell)
        if (RightsButtonRect(FCellSize.width(), FCellSize.height(), cell).contains(Point))
            return cell;
    return 0;
}

void TNWRightsButtons::SetHot(int Cell, int State)
{
    if (Cell == FHotCell && State == FHotState)
        return;
    FHotCell = Cell;
    FHotState = Cell != 0 ? State : csNormal;
    // Repaints the whole strip, unlike the list, which updates single cells.
    update();
}

void TNWRightsButtons::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // As in the list, a press anywhere arms the strip and the release picks the cell, so
        // dragging off the cells before releasing changes nothing.
        FPressed = true;
        SetHot(CellAt(e->position().toPoint()), csPressed);
    }
    QWidget::mousePressEvent(e);
}

void TNWRightsButtons::mouseMoveEvent(QMouseEvent *e)
{
    SetHot(CellAt(e->position().toPoint()), FPressed ? csPressed : csHot);
    QWidget::mouseMoveEvent(e);
}

void TNWRightsButtons::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && FPressed) {
        FPressed = false;
        const int cell = CellAt(e->position().toPoint());
        SetHot(cell, csHot);
        if (cell != 0) {
            // XOR flips the cell's bit and leaves the rest: rights 0x0A with a mask of 0x02 become
            // 0x08, and a second click restores 0x0A. The mask is stored before Click is emitted,
            // so a receiver already sees the new rights.
            SetRights(std::uint16_t(FRights ^ RightsCellMask(cell)));
            Q_EMIT Click();
        }
    }
    QWidget::mouseReleaseEvent(e);
}

void TNWRightsButtons::leaveEvent(QEvent *e)
{
    SetHot(0, csNormal);
    QWidget::leaveEvent(e);
}

void TNWRightsButtons::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Measure();
}

void TNWRightsButtons::Measure()
{
    FCellSize = RightsCellSize(font(), 4);
    // updateGeometry tells a surrounding layout about the new size hint; the resize serves a strip
    // that is in no layout.
    updateGeometry();
    resize(sizeHint());
}

} // namespace nw
