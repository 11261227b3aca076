/*
 * Arranges controls as bands in rows, lets the user drag their widths, and turns order, widths and
 * row breaks into text and back. The order of FBands is the order on screen; rows are worked out
 * from it afresh whenever they are needed. LayoutBands turns rows into band rectangles, which
 * painting and grip hit-testing then read, so each change to a band has to end in LayoutBands.
 * Changes that can alter the bar's height also call updateGeometry, so that the parent layout asks
 * for the new size.
 */
#include "nw/widgets/ExCoolBar.h"

#include "nw/uMasks.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolBar>
#include <algorithm>

namespace nw {

namespace {

const QString PieceDelims = QStringLiteral(",");
const QString FieldDelims = QStringLiteral("|");

constexpr int GripWidth = 10;
constexpr int BandMargin = 2;
constexpr int RowGap = 2;

} // namespace

// One piece per band in list order. A band "tbMain" without caption, 120 wide and starting a row,
// gives "tbMain| |120|F"; the last field is F for a break and T for none.
QString CoolBarStateText(const QList<TCoolBandLayout> &Bands)
{
    QStringList pieces;
    pieces.reserve(Bands.size());
    for (const TCoolBandLayout &band : Bands)
        // The blank keeps the text field from vanishing: the fields are read as words, and an
        // empty one would shift the width into its place.
        pieces.append(QStringLiteral("%1|%2|%3|%4")
                          .arg(band.Control, band.Text.isEmpty() ? QStringLiteral(" ") : band.Text)
                          .arg(band.Width)
                          .arg(band.Break ? QLatin1Char('F') : QLatin1Char('T')));
    return pieces.join(QLatin1Char(','));
}

// Piece i pulls the band it names to position i, and the others shift. Bands A, B, C with pieces
// for C and then A end as C, A, B. Bands are only moved, never added or dropped, so a state saved
// with other bands still leaves each present band in the list.
void ApplyCoolBarState(QList<TCoolBandLayout> &Bands, const QString &State)
{
    const int count = WordCount(State, PieceDelims);
    for (int i = 0; i < count && i < Bands.size(); ++i) {
        const QString piece = ExtractWord(i + 1, State, PieceDelims);
        // Read as words, an empty name would make the text the name; such a piece names no band.
        if (piece.startsWith(QLatin1Char('|')))
            continue;
        const QString name = ExtractWord(1, piece, FieldDelims);
        // What is missing comes from the band standing at this position before the move.
        int width = Bands[i].Width;
        bool ok = false;
        const int given = ExtractWord(3, piece, FieldDelims).trimmed().toInt(&ok);
        // A width no widget can have would overflow the bar's sums of widths.
        if (ok && given >= 0 && given <= QWIDGETSIZE_MAX)
            width = given;
        const QString rowField = ExtractWord(4, piece, FieldDelims);
        // Only "F" sets a break; other text clears it, and an empty field keeps the break of the
        // band now at this position.
        const bool rowBreak = rowField.isEmpty() ? Bands[i].Break : rowField == QLatin1String("F");

        // Bands without a control name never match. When no band has the name, position i stays as
        // it is.
        const auto found = std::find_if(Bands.begin(), Bands.end(), [&](const TCoolBandLayout &b) {
            return !b.Control.isEmpty() && b.Control == name;
        });
        if (found == Bands.end())
            continue;
        Bands.move(found - Bands.begin(), i);
        // After the move the band stands at i, while found may refer to another one, so the values
        // are written by index.
        Bands[i].Width = width;
        Bands[i].Break = rowBreak;
    }
}

// ---- TExCoolBar ----

TExCoolBar::TExCoolBar(QWidget *parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over a grip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TExCoolBar::AddBand(QWidget *Control, const QString &Text, bool Break, int Width)
{
    Band band;
    band.Control = Control;
    band.Text = Text;
    band.Break = Break;
    if (Control) {
        Control->setParent(this);
        // The band's grip moves it; a tool bar's own handle would be a second one.
        if (auto *toolBar = qobject_cast<QToolBar *>(Control))
            toolBar->setMovable(false);
        // Setting a parent hides a widget, so it has to be shown again.
        Control->show();
    }
    // The wished width depends on the caption and the control, so both are set in band before
    // this. Zero or a negative Width asks for it.
    band.Width = Width > 0 ? Width : WishedWidth(band);
    FBands.append(band);
    updateGeometry();
    LayoutBands();
    return int(FBands.size()) - 1;
}

QWidget *TExCoolBar::BandControl(int Index) const
{
    // An index out of range yields a default Band instead of a failed access; the other getters
    // rely on the same.
    return FBands.value(Index).Control;
}

QString TExCoolBar::BandText(int Index) const
{
    return FBands.value(Index).Text;
}

int TExCoolBar::BandWidth(int Index) const
{
    return FBands.value(Index).Width;
}

void TExCoolBar::SetBandWidth(int Index, int Width)
{
    if (Index < 0 || Index >= FBands.size())
        return;
    // Stored as given, even below the minimum, which is applied only during layout. Rows do not
    // depend on widths, so the height stays.
    FBands[Index].Width = Width;
    LayoutBands();
}

bool TExCoolBar::BandBreak(int Index) const
{
    return FBands.value(Index).Break;
}

void TExCoolBar::SetBandBreak(int Index, bool Break)
{
    if (Index < 0 || Index >= FBands.size())
        return;
    FBands[Index].Break = Break;
    updateGeometry();
    LayoutBands();
}

bool TExCoolBar::BandVisible(int Index) const
{
    return FBands.value(Index).Visible;
}

int TExCoolBar::IndexOfControl(const QWidget *Control) const
{
    // Bands may have no control, so a null pointer would otherwise match the first of those.
    if (!Control)
        return -1;
    for (int i = 0; i < FBands.size(); ++i)
        if (FBands[i].Control == Control)
            return i;
    return -1;
}

void TExCoolBar::SetBandVisible(QWidget *Control, bool Visible)
{
    const int index = IndexOfControl(Control);
    if (index < 0)
        return;
    // Set before the layout, which shows or hides each control by this flag. The band keeps its
    // place in FBands and in the state text while hidden.
    FBands[index].Visible = Visible;
    Control->setVisible(Visible);
    updateGeometry();
    LayoutBands();
}

QString TExCoolBar::State() const
{
    QList<TCoolBandLayout> layout;
    for (const Band &band : FBands)
        layout.append({band.Control ? band.Control->objectName() : QString(), band.Text, band.Width,
                       band.Break});
    return CoolBarStateText(layout);
}

void TExCoolBar::SetState(const QString &State)
{
    QList<TCoolBandLayout> layout;
    // The last value is the band's present index, the Id by which it is found again once the list
    // is reordered.
    for (int i = 0; i < FBands.size(); ++i)
        layout.append({FBands[i].Control ? FBands[i].Control->objectName() : QString(),
                       FBands[i].Text, FBands[i].Width, FBands[i].Break, i});
    ApplyCoolBarState(layout, State);
    QList<Band> bands;
    for (const TCoolBandLayout &entry : layout) {
        // Copied from the old list, so that control and visibility travel with the band. FBands
        // must stay untouched until the loop ends, because the Ids index its old order.
        Band band = FBands[entry.Id];
        band.Width = entry.Width;
        band.Break = entry.Break;
        bands.append(band);
    }
    FBands = bands;
    updateGeometry();
    LayoutBands();
    update();
}

// Space left of the control: 12 pixels without a caption; a caption 40 pixels wide makes it 12 +
// 40 + 6 = 58.
int TExCoolBar::HeaderWidth(const Band &band) const
{
    int width = GripWidth + BandMargin;
    if (!band.Text.isEmpty())
        width += fontMetrics().horizontalAdvance(band.Text) + 6;
    return width;
}

// The width that shows the control at its size hint: without a caption and with a hint of 100, 12
// + 100 + 4 = 116.
int TExCoolBar::WishedWidth(const Band &band) const
{
    return HeaderWidth(band) + (band.Control ? band.Control->sizeHint().width() : 0) +
           2 * BandMargin;
}

int TExCoolBar::MinimumWidth(const Band &band) const
{
    return HeaderWidth(band) + 16;
}

QList<TExCoolBar::Row> TExCoolBar::Rows() const
{
    QList<Row> rows;
    for (int i = 0; i < FBands.size(); ++i) {
        const Band &band = FBands[i];
        // A hidden band takes its break with it: in A, B, C with B hidden and only B having a
        // break, C joins A's row.
        if (!band.Visible)
            continue;
        if (rows.isEmpty() || band.Break)
            rows.append(Row());
        Row &row = rows.last();
        row.Bands.append(i);
        const int controlHeight = band.Control ? band.Control->sizeHint().height() : 0;
        row.Height = std::max({row.Height, controlHeight + 2 * BandMargin,
                               fontMetrics().height() + 2 * BandMargin + 4});
    }
    int top = 0;
    for (Row &row : rows) {
        // Rows 26 and 30 high get the tops 0 and 28, with RowGap between them.
        row.Top = top;
        top += row.Height + RowGap;
    }
    return rows;
}

void TExCoolBar::LayoutBands()
{
    const QList<Row> rows = Rows();
    // Hidden bands appear in no row, so their rectangle stays null and the last loop hides their
    // controls.
    for (Band &band : FBands)
        band.Rect = QRect();
    for (const Row &row : rows) {
        // Room the bands' own widths leave in the row goes first to bands whose controls ask
        // for more (a menu bar that gained a page's menus), so that nothing hides behind a
        // "»" while the row has room; the widths themselves, which the layout text keeps,
        // stay as given.
        QList<int> widths;
        int spare = this->width();
        for (int index : row.Bands) {
            widths.append(std::max(FBands[index].Width, MinimumWidth(FBands[index])));
            spare -= widths.last();
        }
        // The last band is left out because it takes the remainder anyway. In a bar of 400 with
        // widths 100 and 150, 150 is spare; if the first wishes 180 it gets 80 more, and the last
        // ends up with 220.
        for (int j = 0; j < row.Bands.size() - 1 && spare > 0; ++j) {
            const int more = std::min(spare, WishedWidth(FBands[row.Bands[j]]) - widths[j]);
            if (more > 0) {
                widths[j] += more;
                spare -= more;
            }
        }
        int x = 0;
        for (int j = 0; j < row.Bands.size(); ++j) {
            Band &band = FBands[row.Bands[j]];
            // Keeps the minimum free for each band to the right. In a bar of 300 with widths 280
            // and 100 and no captions, the first is cut to 272 and the last keeps 28.
            int rest = 0;
            for (int k = j + 1; k < row.Bands.size(); ++k)
                rest += MinimumWidth(FBands[row.Bands[k]]);
            const bool last = j == row.Bands.size() - 1;
            // The last band of a row takes what is left, as far as the bar reaches.
            int width = last ? this->width() - x : std::min(widths[j], this->width() - x - rest);
            // In a bar too narrow for the minimums, bands run past the right edge rather than
            // shrink further.
            width = std::max(width, MinimumWidth(band));
            band.Rect = QRect(x, row.Top, width, row.Height);
            x += width;
        }
    }
    for (const Band &band : FBands) {
        if (!band.Control)
            continue;
        if (!band.Visible || band.Rect.isNull()) {
            band.Control->hide();
            continue;
        }
        // At minimum width a control still gets 12 pixels: the 16 beyond the header less 4 at the
        // right.
        const QRect area =
            band.Rect.adjusted(HeaderWidth(band), BandMargin, -BandMargin - 2, -BandMargin);
        const int height = std::min(area.height(), band.Control->sizeHint().height());
        // Centred in the row: a control 20 high in an area of 26 starts 3 pixels down.
        band.Control->setGeometry(area.left(), area.top() + (area.height() - height) / 2,
                                  std::max(area.width(), 0), height);
        band.Control->show();
    }
    update();
}

// A grip resizes the band to its left, so the index returned is that of the left neighbour. The
// first band of a row has none, and its grip answers nothing.
int TExCoolBar::GripAt(const QPoint &Pos) const
{
    for (const Row &row : Rows())
        for (int j = 1; j < row.Bands.size(); ++j) {
            const QRect rect = FBands[row.Bands[j]].Rect;
            if (QRect(rect.left(), rect.top(), GripWidth, rect.height()).contains(Pos))
                return row.Bands[j - 1];
        }
    return -1;
}

QSize TExCoolBar::sizeHint() const
{
    const QList<Row> rows = Rows();
    int width = 0;
    for (const Row &row : rows) {
        int rowWidth = 0;
        for (int index : row.Bands)
            rowWidth += std::max(FBands[index].Width, MinimumWidth(FBands[index]));
        width = std::max(width, rowWidth);
    }
    // Rows 26 and 30 high give 28 + 30 + 1 = 59.
    const int height = rows.isEmpty() ? 0 : rows.last().Top + rows.last().Height + 1;
    return {width, height};
}

QSize TExCoolBar::minimumSizeHint() const
{
    // Width 0 lets the window become narrower than the bands, while the full height of the rows is
    // still demanded.
    return {0, sizeHint().height()};
}

void TExCoolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.window());
    for (const Row &row : Rows()) {
        for (int index : row.Bands) {
            const Band &band = FBands[index];
            const QRect r = band.Rect;
            // A raised edge around each band, as bands that can be moved look.
            painter.setPen(pal.color(QPalette::Light));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());

            QStyleOption grip;
            grip.initFrom(this);
            // The handle is inset inside the GripWidth strip that GripAt tests, so the area that
            // reacts is a little larger than the one drawn.
            grip.rect = QRect(r.left() + 2, r.top() + 3, GripWidth - 4, r.height() - 6);
            grip.state |= QStyle::State_Horizontal;
            style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &grip, &painter, this);
            if (!band.Text.isEmpty()) {
                painter.setPen(pal.color(QPalette::WindowText));
                painter.drawText(QRect(r.left() + GripWidth + BandMargin, r.top(),
                                       HeaderWidth(band) - GripWidth - BandMargin, r.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, band.Text);
            }
        }
    }
}

void TExCoolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The last band of a row fills up to the bar's edge, so each resize needs a new layout.
    LayoutBands();
}

void TExCoolBar::mousePressEvent(QMouseEvent *event)
{
    FDragBand = event->button() == Qt::LeftButton ? GripAt(event->position().toPoint()) : -1;
    if (FDragBand < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    FDragStartX = event->position().toPoint().x();
    // Starts from the width on screen, since layout may have widened or cut the stored one; using
    // that would make the band jump at the first move.
    FDragStartWidth = FBands[FDragBand].Rect.width();
}

void TExCoolBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (FDragBand >= 0 && FDragBand < FBands.size()) {
        // Measured from the press, not from the last move: width 100 pressed at x 110 and moved to
        // 140 gives 130. Dragging left stops at the minimum; to the right, the layout limits what
        // is shown.
        FBands[FDragBand].Width =
            std::max(FDragStartWidth + pos.x() - FDragStartX, MinimumWidth(FBands[FDragBand]));
        LayoutBands();
        return;
    }
    if (GripAt(pos) >= 0)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void TExCoolBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The last move has already stored the width, so ending the drag only clears the index.
    FDragBand = -1;
    QWidget::mouseReleaseEvent(event);
}

bool TExCoolBar::event(QEvent *event)
{
    // A control that asks for another size (a tool bar that shows its captions, a menu bar
    // with a page's menus) changes its row's height and may widen its band.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        LayoutBands();
    }
    // The base class must still receive the event, as it dispatches painting, resizing and mouse
    // input to the handlers above.
    return QWidget::event(event);
}

} // namespace nw
