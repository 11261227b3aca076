/*
 * Paints a horizontal band of colour steps with a line of caption text over it. The setters store
 * a value and call update(), so painting happens later in paintEvent, which reads the colours,
 * direction, font and caption as they stand then. It takes band edges from GradientBandLeft and
 * band colours from GradientBandColor.
 */
#include "nw/widgets/NetGradient.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <algorithm>

namespace nw {

QColor GradientBandColor(const QColor &Start, const QColor &End, int K, int Count)
{
    // One band has no last step to reach, and Count - 1 would divide by zero below, so it gets
    // Start.
    if (Count < 2)
        return Start.toRgb();
    // Integer steps, as the band always looked; the band past the last one overshoots, and
    // QColor refuses channels outside 0..255.
    const auto channel = [&](int from, int to) {
        // Multiplying before dividing keeps the steps even: from 128 to 255 with Count 5, K = 1
        // gives 128 + 127 / 4 = 159, K = 4 gives 255, and K = 5 gives 286, cut to 255.
        return std::clamp(from + K * (to - from) / (Count - 1), 0, 255);
    };
    const QColor s = Start.toRgb();
    const QColor e = End.toRgb();
    return QColor(channel(s.red(), e.red()), channel(s.green(), e.green()),
                  channel(s.blue(), e.blue()));
}

int GradientBandLeft(int K, int Width, int Count)
{
    // The product is 64 bits wide so that it cannot overflow. Width 400 and Count 255 give edges
    // 0, 1, 3 for K = 0, 1, 2: bands differ by a pixel but meet without gaps.
    return int(qint64(K) * Width / std::max(Count, 1));
}

// The end colour and the font are copied here, so a later palette or font change of the widget
// does not reach them.
TNetGradient::TNetGradient(QWidget *parent)
    : QWidget(parent), FBeginColor(128, 128, 128), FEndColor(palette().color(QPalette::Button)),
      FCaption(QStringLiteral("TNetGradient"))
{
    FFont = font();
    FFont.setBold(true);
    resize(400, 25);
}

void TNetGradient::SetBeginColor(const QColor &color)
{
    FBeginColor = color;
    update();
}

void TNetGradient::SetEndColor(const QColor &color)
{
    FEndColor = color;
    update();
}

void TNetGradient::SetFillDirection(TFillDirection direction)
{
    if (direction == FFillDirection)
        return;
    FFillDirection = direction;
    update();
}

void TNetGradient::SetNumberOfColors(int count)
{
    FNumberOfColors = std::clamp(count, 1, 255);
    update();
}

void TNetGradient::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
}

void TNetGradient::SetTextTop(int top)
{
    FTextTop = top;
    update();
}

void TNetGradient::SetTextLeft(int left)
{
    FTextLeft = left;
    update();
}

void TNetGradient::SetCaptionFont(const QFont &font)
{
    FFont = font;
    update();
}

void TNetGradient::SetAutoSize(bool on)
{
    FAutoSize = on;
    update();
}

void TNetGradient::SetEndEllipsis(bool on)
{
    FEndEllipsis = on;
    update();
}

void TNetGradient::SetPathEllipsis(bool on)
{
    FPathEllipsis = on;
    update();
}

QSize TNetGradient::sizeHint() const
{
    return {400, 25};
}

void TNetGradient::paintEvent(QPaintEvent *)
{
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    // Painted whole off-screen first, so that the caption never flickers over half a band.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels; the ratio set on it lets the painter below keep to
    // widget coordinates.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    {
        // The inner block ends this painter before the pixmap is drawn on the widget.
        QPainter painter(&pixmap);
        const bool leftToRight = FFillDirection == TFillDirection::LeftToRight;
        const QColor start = leftToRight ? FBeginColor : FEndColor;
        const QColor end = leftToRight ? FEndColor : FBeginColor;
        const int width = size.width();
        for (int k = 0; k <= FNumberOfColors; ++k) {
            const int left = GradientBandLeft(k, width, FNumberOfColors);
            // Each band ends where the next begins. When there are more bands than pixels, some
            // come out empty and are skipped.
            const int right = GradientBandLeft(k + 1, width, FNumberOfColors);
            if (right > left)
                painter.fillRect(QRect(left, 0, right - left, size.height()),
                                 GradientBandColor(start, end, k, FNumberOfColors));
        }
        painter.setFont(FFont);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(FTextLeft, FTextTop, std::max(width - FTextLeft, 0),
                               std::max(size.height() - FTextTop, 0)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FCaption);
    }
    QPainter(this).drawPixmap(0, 0, pixmap);
}

} // namespace nw
