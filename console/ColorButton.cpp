#include "console/ColorButton.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QColorDialog>

namespace console {

QColor ToQColor(nw::TColor Color)
{
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

nw::TColor FromQColor(const QColor &Color)
{
    return nw::TColor(Color.red()) | nw::TColor(Color.green()) << 8 |
           nw::TColor(Color.blue()) << 16;
}

TColorButton::TColorButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(32, 14));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &TColorButton::PickColor);
    UpdateSwatch();
}

void TColorButton::SetColorValue(nw::TColor Color)
{
    Color &= 0xFFFFFF;
    if (Color == FColorValue)
        return;
    FColorValue = Color;
    UpdateSwatch();
    Q_EMIT ColorChanged(Color);
}

void TColorButton::changeEvent(QEvent *event)
{
    // A disabled box shows a faded swatch, so that it reads as "not in use".
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        UpdateSwatch();
    QToolButton::changeEvent(event);
}

void TColorButton::PickColor()
{
    const QColor chosen = QColorDialog::getColor(ToQColor(FColorValue), this, toolTip());
    if (chosen.isValid())
        SetColorValue(FromQColor(chosen));
}

void TColorButton::UpdateSwatch()
{
    const qreal scale = devicePixelRatioF();
    QPixmap swatch(iconSize() * scale);
    swatch.setDevicePixelRatio(scale);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    QColor fill = ToQColor(FColorValue);
    if (!isEnabled())
        fill.setAlpha(90);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setBrush(fill);
    painter.drawRect(QRectF(0.5, 0.5, iconSize().width() - 1, iconSize().height() - 1));
    painter.end();
    setIcon(QIcon(swatch));
}

} // namespace console
