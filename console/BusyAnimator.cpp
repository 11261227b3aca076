/*
 * Paints either the resting logo or a turning ring of dots, with the timer itself as the on/off
 * state. While it runs, each timeout moves the frame on and asks for a repaint; painting reads the
 * frame and changes nothing.
 */
#include "console/BusyAnimator.h"

#include "console/ConsoleImages.h"

#include <QtGui/QPainter>
#include <QtMath>

namespace console {

namespace {

constexpr int Dots = 8;
constexpr int FrameInterval = 90; // ms

} // namespace

TBusyAnimator::TBusyAnimator(QWidget *parent) : QWidget(parent)
{
    setToolTip(tr("Nodewarden"));
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FFrame = (FFrame + 1) % Dots;
        update();
    });
}

void TBusyAnimator::SetActive(bool On)
{
    // Turning on what is already on must not reset the frame, or repeated calls would hold the
    // ring at its start.
    if (On == Active())
        return;
    if (On)
        FTimer.start(FrameInterval);
    else
        FTimer.stop();
    FFrame = 0;
    update();
}

QSize TBusyAnimator::sizeHint() const
{
    return {32, 32};
}

void TBusyAnimator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height()) - 6;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (!Active()) {
        painter.drawPixmap(box.toRect(), LogoPixmap(side * devicePixelRatio()));
        return;
    }
    // A ring of dots, the newest darkest, fading behind it.
    const QColor accent = palette().color(QPalette::Highlight);
    const QPointF centre = box.center();
    const qreal radius = side / 2.0 - side / 8.0;
    const qreal dot = side / 9.0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < Dots; ++i) {
        // Steps since the newest dot was this one: at frame 2, dot 2 has age 0 (opaque), dot 1 age
        // 1 (alpha 0.89) and dot 3 age 7 (0.23).
        const int age = (FFrame - i + Dots) % Dots;
        QColor colour = accent;
        colour.setAlphaF(1.0 - age * 0.11);
        painter.setBrush(colour);
        const qreal angle = 2 * M_PI * i / Dots - M_PI / 2;
        painter.drawEllipse(centre + QPointF(radius * qCos(angle), radius * qSin(angle)), dot, dot);
    }
}

} // namespace console
