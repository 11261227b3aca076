/*
 * Draws a label's text by hand so that one part of it can take its own colour and font, and
 * follows the mouse to decide which part. Mouse moves turn the pointer's x into FTrackPos, an
 * index that splits the text; paintEvent draws the two pieces around it, and 0 means no split.
 * Hover changes pass through SetHovering, which clears the split on leaving and emits the signals.
 * Reevaluate corrects the hover flag after events that can change it without an enter or leave
 * being acted on.
 */
#include "nw/widgets/ExLabel.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace nw {

TExLabel::TExLabel(QWidget *parent) : TExLabel(QString(), parent) {}

TExLabel::TExLabel(const QString &Text, QWidget *parent) : QLabel(Text, parent)
{
    // Without this Qt sends move events only while a button is held, and the split would not
    // follow a hovering mouse.
    setMouseTracking(true);
    // Both colours are copied once, so a later palette change does not reach them.
    TrackColor = palette().color(QPalette::WindowText);
    TrackInactive = palette().color(QPalette::Dark);
}

void TExLabel::SetForceWindowColor(bool On)
{
    FForceWindowColor = On;
    update();
}

void TExLabel::SetEndEllipsis(bool On)
{
    FEndEllipsis = On;
    update();
}

void TExLabel::SetPathEllipsis(bool On)
{
    FPathEllipsis = On;
    update();
}

void TExLabel::SetBorderStyle(int Edges)
{
    FBorderStyle = Edges;
    // The edges and margins are part of the size hints, so the layout has to ask for them again.
    updateGeometry();
    update();
}

// Every kind takes the same room, so a repaint is enough.
void TExLabel::SetBorderKind(TExLabelBorderKind Kind)
{
    FBorderKind = Kind;
    update();
}

// The margin is kept but has no effect while the border style is 0.
void TExLabel::SetLeftMargin(int Margin)
{
    FLeftMargin = Margin;
    updateGeometry();
    update();
}

void TExLabel::SetRightMargin(int Margin)
{
    FRightMargin = Margin;
    updateGeometry();
    update();
}

void TExLabel::SetTransparent(bool On)
{
    FTransparent = On;
    update();
}

// Painting and mouse tracking both start from this rectangle, so they must keep sharing it. With
// edges on, margins of 4 and 6 leave 90 of 100 pixels, starting at offset 4.
QRect TExLabel::TextRect() const
{
    QRect rect = contentsRect();
    if (FBorderStyle != 0)
        rect.adjust(FLeftMargin, 0, -FRightMargin, 0);
    return rect;
}

QSize TExLabel::Extra() const
{
    if (FBorderStyle == 0)
        return {};
    // A bold tracked part is wider than the plain text the label measures.
    const int bold = TrackBold ? QFontMetrics(TrackFont(false)).horizontalAdvance(text()) -
                                     fontMetrics().horizontalAdvance(text())
                               : 0;
    // With margins 4 and 6 and bold text 7 pixels wider, this adds 4 + 6 + 2 + 7 = 19 to the width
    // and 2 to the height. A bold text that measures narrower must not shrink the label, hence the
    // max.
    return {FLeftMargin + FRightMargin + 2 + std::max(bold, 0), 2};
}

QSize TExLabel::sizeHint() const
{
    return QLabel::sizeHint() + Extra();
}

QSize TExLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + Extra();
}

// Underline only permits the underline; TrackUnderline must be on as well. Bold goes to both parts
// of a split text, the underline to the tracked one alone.
QFont TExLabel::TrackFont(bool Underline) const
{
    QFont font = this->font();
    font.setBold(TrackBold);
    font.setUnderline(Underline && TrackUnderline);
    return font;
}

bool TExLabel::AppActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// QLabel's own painting is not called, so whatever should appear has to be drawn here. The edges
// come last and lie over the text.
void TExLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background =
        palette().color(FForceWindowColor ? QPalette::Base : QPalette::Window);
    if (!FTransparent)
        painter.fillRect(rect(), background);
    const QRect area = TextRect();
    const int vertical = int(alignment() & Qt::AlignVertical_Mask);
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextExpandTabs;
    // Word wrap rules out any shortening; otherwise the path ellipsis wins over the end ellipsis.
    const auto elided = [&](const QFont &font, bool pathEllipsis) {
        if (wordWrap())
            return text();
        const QFontMetrics metrics(font);
        if (pathEllipsis)
            return metrics.elidedText(text(), Qt::ElideMiddle, area.width());
        if (FEndEllipsis)
            return metrics.elidedText(text(), Qt::ElideRight, area.width());
        return text();
    };

    if (!isEnabled()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Light));
        // The light copy, one pixel down and right, goes first so that the dark text on top of it
        // looks engraved.
        painter.drawText(area.translated(1, 1), flags, elided(font(), FPathEllipsis));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(area, flags, elided(font(), FPathEllipsis));
    } else if (FTrackPos == 0) {
        const QFont font = FHovering ? TrackFont(true) : this->font();
        painter.setFont(font);
        painter.setPen(FHovering ? TrackColor : palette().color(QPalette::WindowText));
        painter.drawText(area, flags, elided(font, FPathEllipsis));
    } else {
        // The tracked part and the rest are drawn apart, each in its own colour, so the split
        // stays where the mouse put it.
        const bool path = TrackStyle == exl_TrackPath;
        const QString head = text().left(FTrackPos);
        const QString tail = text().mid(FTrackPos);
        const int width = QFontMetrics(TrackFont(path)).horizontalAdvance(head);
        const QFont tailFont = TrackFont(!path);
        painter.setFont(tailFont);
        painter.setPen(path ? TrackInactive : TrackColor);
        // The tail overlaps the head's last pixel column: a head 60 wide puts it at offset 59. The
        // head is drawn second and so stays on top there.
        const QRect tailArea = area.adjusted(width - 1, 0, 0, 0);
        const QString tailText =
            path && FPathEllipsis
                ? QFontMetrics(tailFont).elidedText(tail, Qt::ElideMiddle, tailArea.width())
                : tail;
        painter.drawText(tailArea, vertical | Qt::AlignLeft, tailText);
        painter.setFont(TrackFont(path));
        painter.setPen(path ? TrackColor : TrackInactive);
        painter.drawText(QRect(area.left(), area.top(), width, area.height()),
                         vertical | Qt::AlignLeft, head);
    }
    DrawEdges(painter, background);
}

void TExLabel::DrawEdges(QPainter &Painter, const QColor &Background)
{
    if (FBorderStyle == 0)
        return;
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const bool topLeft = FBorderStyle & exl_topLeft;
    const bool bottomRight = FBorderStyle & exl_bottomRight;
    const auto line = [&](QPoint from, QPoint to, const QColor &colour) {
        Painter.setPen(colour);
        Painter.drawLine(from, to);
    };
    // Every second pixel in the shadow colour, the ones between in the background.
    const auto dotted = [&](QPoint from, QPoint to) {
        // The walk stops only when it lands on the end point, so callers must go down or to the
        // right along one column or row. From x 0 to 4 it puts shadow at 0, 2 and 4; a transparent
        // label leaves 1 and 3 untouched.
        const QPoint step(from.x() == to.x() ? 0 : 1, from.x() == to.x() ? 1 : 0);
        int n = 0;
        for (QPoint p = from;; p += step, ++n) {
            if (n % 2 == 0 || !FTransparent) {
                Painter.setPen(n % 2 == 0 ? shadow : Background);
                Painter.drawPoint(p);
            }
            if (p == to)
                break;
        }
    };
    switch (FBorderKind) {
    case exl_Sunken:
    case exl_Raised: {
        // Sunken and raised differ only in swapping the two colours. The bottom and right lines
        // come second, so they decide the colour of the corners they share with the other pair.
        const bool sunken = FBorderKind == exl_Sunken;
        if (topLeft) {
            line(r.bottomLeft(), r.topLeft(), sunken ? shadow : light);
            line(r.topLeft(), r.topRight(), sunken ? shadow : light);
        }
        if (bottomRight) {
            line(r.bottomLeft(), r.bottomRight(), sunken ? light : shadow);
            line(r.bottomRight(), r.topRight(), sunken ? light : shadow);
        }
        break;
    }
    case exl_Flat:
        if (topLeft) {
            line(r.bottomLeft(), r.topLeft(), shadow);
            line(r.topLeft(), r.topRight(), shadow);
        }
        if (bottomRight) {
            line(r.bottomLeft(), r.bottomRight(), shadow);
            line(r.bottomRight(), r.topRight(), shadow);
        }
        break;
    case exl_Grid:
        if (topLeft) {
            dotted(r.topLeft(), r.bottomLeft());
            dotted(r.topLeft(), r.topRight());
        }
        if (bottomRight) {
            dotted(r.bottomLeft(), r.bottomRight());
            dotted(r.topRight(), r.bottomRight());
        }
        break;
    }
}

void TExLabel::mouseMoveEvent(QMouseEvent *e)
{
    if ((TrackStyle == exl_TrackPath || TrackStyle == exl_TrackName) &&
        window()->isActiveWindow()) {
        // This is the font paintEvent gives the head, so the measured split matches the drawn one.
        const QFontMetrics metrics(TrackFont(TrackStyle == exl_TrackPath));
        const QString caption = text();
        // The callback gives the x at which a split before character p would fall, counted like
        // the mouse position from the text's left edge.
        const int position = ExLabelTrackPos(
            caption, TrackStyle, [&](int p) { return metrics.horizontalAdvance(caption.left(p)); },
            int(e->position().x()) - TextRect().left());
        if (position != FTrackPos) {
            FTrackPos = position;
            update();
        }
    }
    QLabel::mouseMoveEvent(e);
}

void TExLabel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && isEnabled())
        FPressed = true;
    QLabel::mousePressEvent(e);
    if (e->button() == Qt::RightButton)
        Reevaluate();
}

void TExLabel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        FPressed = false;
    QLabel::mouseReleaseEvent(e);
    // leaveEvent does nothing while the left button is held, so after a drag off the label the
    // hover is ended here.
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        Reevaluate();
}

void TExLabel::enterEvent(QEnterEvent *e)
{
    if (!FHovering && isEnabled() && AppActive())
        SetHovering(true);
    QLabel::enterEvent(e);
}

void TExLabel::leaveEvent(QEvent *e)
{
    // While the left button is held on the label it keeps the mouse's part.
    if (FHovering && isEnabled() && !FPressed)
        SetHovering(false);
    QLabel::leaveEvent(e);
}

void TExLabel::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    // leaveEvent ignores a disabled label, so a hover has to be ended when the label is disabled,
    // and begun when it is enabled under the mouse.
    if (e->type() == QEvent::EnabledChange)
        Reevaluate();
}

void TExLabel::showEvent(QShowEvent *e)
{
    QLabel::showEvent(e);
    // The label can appear under a mouse that is not moving.
    Reevaluate();
}

// Callers call this only when the state changes, so MouseEnter and MouseLeave alternate. The flag
// and the split are updated before the signals, so a slot reading Hovering or TrackPos sees the
// new state.
void TExLabel::SetHovering(bool On)
{
    FHovering = On;
    if (On) {
        if (TrackStyle != exl_TrackNone && window()->isActiveWindow())
            update();
        Q_EMIT MouseEnter();
    } else {
        if (TrackStyle != exl_TrackNone) {
            FTrackPos = 0;
            update();
        }
        Q_EMIT MouseLeave();
    }
}

// Works from the actual mouse position and the application's state rather than from an event, and
// does nothing when the flag already agrees.
void TExLabel::Reevaluate()
{
    const bool hovering = isEnabled() && underMouse() && AppActive();
    if (hovering != FHovering)
        SetHovering(hovering);
}

} // namespace nw
