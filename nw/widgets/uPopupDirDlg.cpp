#include "nw/widgets/uPopupDirDlg.h"

#include <QtGui/QMouseEvent>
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
    if (!Control)
        hide();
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

void TPopUpDir::mousePressEvent(QMouseEvent *Event)
{
    // A click on the button that popped the window up closes it and goes no further: passed
    // on, it would pop the window up again.
    const QPoint at = Event->globalPosition().toPoint();
    const bool onButton =
        FPopupButton && !rect().contains(Event->position().toPoint()) &&
        QRect(FPopupButton->mapToGlobal(QPoint(0, 0)), FPopupButton->size()).contains(at);
    setAttribute(Qt::WA_NoMouseReplay, onButton);
    QFrame::mousePressEvent(Event);
}

} // namespace nw
