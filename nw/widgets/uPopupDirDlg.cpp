#include "nw/widgets/uPopupDirDlg.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

namespace nw {
namespace {

constexpr int Margin = 3;

} // namespace

TPopUpDir::TPopUpDir(QWidget *Parent)
    : QFrame(Parent, Qt::Popup | Qt::FramelessWindowHint), FBackPanel(new QFrame(this))
{
    setWindowTitle(QStringLiteral("PopUpDir"));
    // The window draws the border, so that the panel's margin is the control's alone.
    setFrameShape(QFrame::StyledPanel);
    FBackPanel->setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(FBackPanel);
    auto *inner = new QVBoxLayout(FBackPanel);
    inner->setContentsMargins(Margin, Margin, Margin, Margin);
    inner->setSpacing(0);
}

void TPopUpDir::Host(QWidget *Control)
{
    if (FHosted == Control)
        return;
    FPreviousParent = Control ? Control->parentWidget() : nullptr;
    FHosted = Control;
    if (Control) {
        FBackPanel->layout()->addWidget(Control);
        Control->show();
    }
}

void TPopUpDir::Popup()
{
    show();
}

void TPopUpDir::showEvent(QShowEvent *Event)
{
    QFrame::showEvent(Event);
    if (FHosted)
        FHosted->setFocus(Qt::PopupFocusReason);
}

void TPopUpDir::hideEvent(QHideEvent *Event)
{
    QFrame::hideEvent(Event);
    if (FPopupButton)
        FPopupButton->setChecked(false);
}

} // namespace nw
