#include "nw/widgets/MenuBar.h"

#include <QtCore/QEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>

namespace nw {

namespace {

// A button that drops its menu down without the arrow of a tool button: it reads as an item
// of a menu bar.
class TMenuButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override
    {
        QToolButton::initStyleOption(option);
        option->features &= ~QStyleOptionToolButton::HasMenu;
    }
};

} // namespace

TMenuBar::TMenuBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void TMenuBar::SetMenu(QMenuBar *Menu)
{
    if (Menu == FMenu && FMenus.isEmpty())
        return;
    if (FMenu)
        FMenu->removeEventFilter(this);
    FMenus.clear();
    FMenu = Menu;
    FMenuObject = Menu;
    if (Menu)
        Menu->installEventFilter(this);
    Rebuild();
}

void TMenuBar::SetMenus(const QList<QMenu *> &Menus)
{
    if (FMenu)
        FMenu->removeEventFilter(this);
    FMenu = nullptr;
    FMenuObject = nullptr;
    FMenus.clear();
    for (QMenu *menu : Menus)
        FMenus.append(menu);
    Rebuild();
}

QList<QToolButton *> TMenuBar::Buttons() const
{
    QList<QToolButton *> buttons;
    for (const QPointer<QToolButton> &button : FButtons)
        if (button)
            buttons.append(button);
    return buttons;
}

bool TMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects: the menu bar may be half destroyed when its last events arrive.
    if (!FMenu.isNull() && watched == FMenuObject) {
        const QEvent::Type type = event->type();
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved ||
            type == QEvent::ActionChanged)
            ScheduleRebuild();
    }
    return QToolBar::eventFilter(watched, event);
}

void TMenuBar::ScheduleRebuild()
{
    // The change may come from an item of a menu that one of the buttons has dropped down;
    // that button must live until its menu has closed.
    if (FRebuildPending)
        return;
    FRebuildPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Rebuild(); }, Qt::QueuedConnection);
}

void TMenuBar::Rebuild()
{
    FRebuildPending = false;
    // Removing a button's action hides the button; deleting the action deletes the button.
    for (QAction *action : std::as_const(FButtonActions)) {
        removeAction(action);
        action->deleteLater();
    }
    FButtonActions.clear();
    FButtons.clear();

    QList<QAction *> items;
    if (FMenu)
        items = FMenu->actions();
    else
        for (const QPointer<QMenu> &menu : std::as_const(FMenus))
            if (menu)
                items.append(menu->menuAction());
    for (QAction *item : std::as_const(items)) {
        if (item->isSeparator())
            continue;
        auto *button = new TMenuButton(this);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(item->text());
        button->setEnabled(item->isEnabled());
        if (QMenu *menu = item->menu()) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::InstantPopup);
            // Alt and the underlined letter drop the menu down, as on a menu bar.
            button->setShortcut(QKeySequence::mnemonic(item->text()));
        } else {
            connect(button, &QToolButton::clicked, item, &QAction::trigger);
        }
        QAction *action = addWidget(button);
        action->setVisible(item->isVisible());
        FButtonActions.append(action);
        FButtons.append(button);
    }
}

} // namespace nw
