#pragma once
// The pop-up window in which a page shows its disk tree while the tree's own panel is hidden:
// borderless, closed by a click elsewhere, the hosted control 3 pixels inside its panel.
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class QAbstractButton;

namespace nw {

class TPopUpDir : public QFrame
{
    Q_OBJECT

public:
    explicit TPopUpDir(QWidget *Parent = nullptr);

    // Moves Control into the panel; its previous parent is kept for the page to take it back.
    // Null forgets the hosted control, which its page has taken back.
    void Host(QWidget *Control);
    QWidget *HostedControl() const { return FHosted; }
    QWidget *PreviousParent() const { return FPreviousParent; }
    // The speed button that popped the window up; it is released when the window hides.
    void SetPopupButton(QAbstractButton *Button) { FPopupButton = Button; }
    QAbstractButton *PopupButton() const { return FPopupButton; }
    QFrame *BackPanel() const { return FBackPanel; }

    // Shows the window without making it modal; the page places it first.
    void Popup();

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;

private:
    QFrame *FBackPanel;
    QPointer<QWidget> FHosted;
    QPointer<QWidget> FPreviousParent;
    QPointer<QAbstractButton> FPopupButton;
};

} // namespace nw
