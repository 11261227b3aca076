#pragma once
// The colour box of the options: a small button showing its colour as a swatch; a click lets
// the user pick another one. Main thread.

#include "nw/LibraryOptions.h"

#include <QtGui/QColor>
#include <QtWidgets/QToolButton>

namespace console {

QColor ToQColor(nw::TColor Color);
nw::TColor FromQColor(const QColor &Color);

class TColorButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TColorButton(QWidget *parent = nullptr);

    nw::TColor ColorValue() const { return FColorValue; }
    // Emits ColorChanged only when the colour differs.
    void SetColorValue(nw::TColor Color);

Q_SIGNALS:
    void ColorChanged(nw::TColor Color);

protected:
    void changeEvent(QEvent *event) override;

private:
    void PickColor();
    void UpdateSwatch();

    nw::TColor FColorValue = 0;
};

} // namespace console
