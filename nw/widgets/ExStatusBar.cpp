#include "nw/widgets/ExStatusBar.h"

#include <QtWidgets/QLabel>

namespace nw {

TExStatusBar::TExStatusBar(QWidget *parent) : QStatusBar(parent) {}

int TExStatusBar::AddPanel(int Width, bool Bevel)
{
    auto *panel = new QLabel(this);
    panel->setFrameStyle(Bevel ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    panel->setTextFormat(Qt::PlainText);
    panel->setContentsMargins(4, 0, 4, 0);
    if (Width > 0)
        panel->setFixedWidth(Width);
    // From the left; a status message covers the panels while it shows, as a simple-text
    // status bar does, and leaves the controls at the right in place.
    insertWidget(int(FPanels.size()), panel, Width > 0 ? 0 : 1);
    FPanels.append(panel);
    return int(FPanels.size()) - 1;
}

QString TExStatusBar::PanelText(int Index) const
{
    const QLabel *panel = FPanels.value(Index);
    return panel ? panel->text() : QString();
}

void TExStatusBar::SetPanelText(int Index, const QString &Text)
{
    if (QLabel *panel = FPanels.value(Index))
        panel->setText(Text);
}

void TExStatusBar::AddControl(QWidget *Control)
{
    if (Control)
        addPermanentWidget(Control);
}

} // namespace nw
