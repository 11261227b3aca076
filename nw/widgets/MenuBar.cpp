#include "nw/widgets/MenuBar.h"

#include <QtCore/QEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QLayout>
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

// The width the bar's layout gives a button, hidden or not.
int ButtonWidth(const QToolButton *Button)
{
    return Button->minimumSizeHint().expandedTo(Button->minimumSize()).width();
}

// A pressed button may be beneath the running code, in the loop of the menu it dropped down.
bool InUse(const QToolButton *Button)
{
    return Button->isDown() || (Button->menu() && Button->menu()->isVisible());
}

} // namespace

TMenuBar::TMenuBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    FOverflow = new QMenu(this);
    FOverflow->setObjectName(QStringLiteral("MenuOverflow"));
    connect(FOverflow, &QMenu::aboutToShow, this, &TMenuBar::FillOverflow);
    FChevron = new TMenuButton(this);
    FChevron->setObjectName(QStringLiteral("MenuChevron"));
    FChevron->setAutoRaise(true);
    FChevron->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FChevron->setText(QStringLiteral("\u00bb"));
    FChevron->setToolTip(tr("More menus"));
    FChevron->setMenu(FOverflow);
    FChevron->setPopupMode(QToolButton::InstantPopup);
    FChevronPlace = addWidget(FChevron);
    FChevronPlace->setVisible(false);
}

TMenuBar::~TMenuBar()
{
    if (FMenu)
        FMenu->removeEventFilter(this);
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
    for (const TEntry &entry : FEntries)
        if (entry.Button)
            buttons.append(entry.Button);
    return buttons;
}

void TMenuBar::DropDown(QAction *Item)
{
    for (const TEntry &entry : std::as_const(FEntries)) {
        if (entry.Item != Item || !entry.Button)
            continue;
        QMenu *menu = Item->menu();
        if (!menu) {
            Item->trigger();
            return;
        }
        if (entry.Fits) {
            entry.Button->showMenu();
            return;
        }
        // Dropped down where the "»" stands, as its own submenu would be.
        const QPointer<QToolButton> chevron = FChevron;
        chevron->setDown(true);
        menu->exec(chevron->mapToGlobal(QPoint(0, chevron->height())));
        if (chevron)
            chevron->setDown(false);
        return;
    }
}

QSize TMenuBar::sizeHint() const
{
    QSize hint = QToolBar::sizeHint();
    const QLayout *bar = layout();
    if (!bar)
        return hint;
    const QMargins margins = bar->contentsMargins();
    int width = margins.left() + margins.right();
    int shown = 0;
    for (const TEntry &entry : FEntries) {
        if (!entry.Button || !entry.Item || !entry.Item->isVisible())
            continue;
        width += (shown++ > 0 ? bar->spacing() : 0) + ButtonWidth(entry.Button);
    }
    hint.setWidth(std::max(width, ButtonWidth(FChevron) + margins.left() + margins.right()));
    return hint;
}

QSize TMenuBar::minimumSizeHint() const
{
    const QLayout *bar = layout();
    const QMargins margins = bar ? bar->contentsMargins() : QMargins();
    return {ButtonWidth(FChevron) + margins.left() + margins.right(), sizeHint().height()};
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

void TMenuBar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    Fit();
}

void TMenuBar::ScheduleRebuild()
{
    // The change may come from an item of a menu that one of the buttons has dropped down;
    // the bar catches up once that item's work is done.
    if (FRebuildPending)
        return;
    FRebuildPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Rebuild(); }, Qt::QueuedConnection);
}

void TMenuBar::Retire(TEntry &Entry)
{
    delete Entry.Key;
    Entry.Key = nullptr;
    if (!Entry.Button)
        return;
    // Out of the bar the button is hidden; it goes with its action once it is let go.
    removeAction(Entry.Place);
    FRetired.append({Entry.Button, Entry.Place});
}

void TMenuBar::UpdateEntry(TEntry &Entry)
{
    QAction *item = Entry.Item;
    QToolButton *button = Entry.Button;
    button->setText(item->text());
    // The underlined letter is the bar's shortcut, not the button's (below).
    button->setShortcut(QKeySequence());
    button->setEnabled(item->isEnabled());
    if (button->menu() != item->menu())
        button->setMenu(item->menu());
    const QKeySequence mnemonic = QKeySequence::mnemonic(item->text());
    if (Entry.Key && Entry.Key->key() != mnemonic) {
        delete Entry.Key;
        Entry.Key = nullptr;
    }
    if (!Entry.Key && !mnemonic.isEmpty()) {
        // Alt and the underlined letter drop the menu down, as on a menu bar; the shortcut is
        // the bar's, so that it reaches a menu whose button has no room.
        Entry.Key = new QShortcut(mnemonic, this);
        connect(Entry.Key, &QShortcut::activated, this, [this, item = Entry.Item] {
            if (item)
                DropDown(item);
        });
    }
    if (Entry.Key)
        Entry.Key->setEnabled(item->isEnabled() && item->isVisible());
}

void TMenuBar::Rebuild()
{
    FRebuildPending = false;
    // Buttons retired earlier go once they are let go.
    for (qsizetype i = FRetired.size() - 1; i >= 0; --i)
        if (!FRetired[i].Button || !InUse(FRetired[i].Button))
            delete FRetired.takeAt(i).Place;

    QList<QAction *> items;
    if (FMenu)
        items = FMenu->actions();
    else
        for (const QPointer<QMenu> &menu : std::as_const(FMenus))
            if (menu)
                items.append(menu->menuAction());
    items.removeIf([](const QAction *item) { return item->isSeparator(); });

    // The buttons of items that stay are kept: one of them may be the one whose menu is open
    // now, with its code beneath this call.
    QList<TEntry> entries;
    for (QAction *item : std::as_const(items)) {
        const auto kept = std::find_if(FEntries.begin(), FEntries.end(),
                                       [item](const TEntry &e) { return e.Item == item; });
        if (kept != FEntries.end() && kept->Button) {
            entries.append(*kept);
            FEntries.erase(kept);
        } else {
            entries.append({item, nullptr, nullptr, nullptr, true});
        }
    }
    for (TEntry &gone : FEntries)
        Retire(gone);
    FEntries.clear();

    // New buttons go in before the next button that stays, or before the "»".
    for (qsizetype i = 0; i < entries.size(); ++i) {
        TEntry &entry = entries[i];
        if (!entry.Button) {
            auto *button = new TMenuButton(this);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            if (QAction *item = entry.Item; !item->menu())
                connect(button, &QToolButton::clicked, item, &QAction::trigger);
            button->setPopupMode(QToolButton::InstantPopup);
            QAction *before = FChevronPlace;
            for (qsizetype j = i + 1; j < entries.size(); ++j)
                if (entries[j].Place) {
                    before = entries[j].Place;
                    break;
                }
            entry.Button = button;
            entry.Place = insertWidget(before, button);
        }
        UpdateEntry(entry);
    }
    FEntries = entries;
    updateGeometry();
    Fit();
}

void TMenuBar::Fit()
{
    if (FFitting)
        return;
    FFitting = true;
    const QLayout *bar = layout();
    const QMargins margins = bar ? bar->contentsMargins() : QMargins();
    const int spacing = bar ? bar->spacing() : 0;
    // What the bar's layout places: the buttons side by side as long as there is room, the
    // first always; so the buttons that fit leave room for the "»" after them.
    const int room = width() - margins.left() - margins.right();
    int all = 0;
    int count = 0;
    for (const TEntry &entry : std::as_const(FEntries))
        if (entry.Item && entry.Item->isVisible())
            all += (count++ > 0 ? spacing : 0) + ButtonWidth(entry.Button);
    const bool overflow = count > 0 && all > room;
    int used = overflow ? ButtonWidth(FChevron) : 0;
    bool full = false;
    for (TEntry &entry : FEntries) {
        const bool visible = entry.Item && entry.Item->isVisible();
        if (visible && overflow && !full) {
            const int needed = used + spacing + ButtonWidth(entry.Button);
            if (needed > room)
                full = true;
            else
                used = needed;
        }
        entry.Fits = visible && !(overflow && full);
        entry.Place->setVisible(entry.Fits);
    }
    FChevronPlace->setVisible(overflow);
    FFitting = false;
}

void TMenuBar::FillOverflow()
{
    FOverflow->clear();
    for (const TEntry &entry : std::as_const(FEntries))
        if (entry.Item && entry.Item->isVisible() && !entry.Fits)
            FOverflow->addAction(entry.Item);
}

} // namespace nw
