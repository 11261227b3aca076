/*
 * Shows a colour as a swatch on a tool button and lets the user replace it through the colour
 * dialog. A click runs PickColor, whose choice passes through SetColorValue just like a colour set
 * by code, so redrawing and signalling follow one path. The swatch is a stored icon, rebuilt when
 * colour, enabled state or palette changes.
 */
#include "console/ColorButton.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QColorDialog>

namespace console {

QColor ToQColor(nw::TColor Color)
{
    // Red is the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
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
    // Needed here because setting the initial colour 0 again returns early and would leave no
    // icon; it follows setIconSize, which fixes the swatch's size.
    UpdateSwatch();
}

void TColorButton::SetColorValue(nw::TColor Color)
{
    Color &= 0xFFFFFF;
    if (Color == FColorValue)
        return;
    // Stored before the signal, so a handler already reads the new colour, and one that sets it
    // again ends at the test above.
    FColorValue = Color;
    UpdateSwatch();
    Q_EMIT ColorChanged(Color);
}

void TColorButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        UpdateSwatch();
    QToolButton::changeEvent(event);
}

void TColorButton::PickColor()
{
    const QColor chosen = QColorDialog::getColor(ToQColor(FColorValue), this, toolTip());
    // A cancelled dialog returns an invalid colour, which leaves the old one.
    if (chosen.isValid())
        SetColorValue(FromQColor(chosen));
}

void TColorButton::UpdateSwatch()
{
    // A disabled box shows one plain grey whatever its colour, so that it reads as "not in
    // use"; the same picture serves every icon mode, or the style would tint the colour grey
    // in shades that still tell the colours apart.
    const bool enabled = isEnabled();
    QColor fill = ToQColor(FColorValue);
    if (!enabled) {
        const int level = qGray(palette().color(QPalette::Disabled, QPalette::Mid).rgb());
        fill = QColor(level, level, level);
    }
    const qreal scale = devicePixelRatioF();
    // The pixmap is sized in device pixels, while drawing stays in icon units: at scale 2 it is 64
    // by 28.
    QPixmap swatch(iconSize() * scale);
    swatch.setDevicePixelRatio(scale);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled,
                                   enabled ? QPalette::WindowText : QPalette::Dark));
    painter.setBrush(fill);
    // The half-unit offset centres the one-unit outline on whole units.
    painter.drawRect(QRectF(0.5, 0.5, iconSize().width() - 1, iconSize().height() - 1));
    painter.end();
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        icon.addPixmap(swatch, mode);
    setIcon(icon);
}

} // namespace console
