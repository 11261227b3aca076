#pragma once
// A tool bar that shows a menu as flat buttons, one per top-level menu, each dropping down its
// menu when pressed, so that the menu can sit in a band of the cool bar beside other tools.
// Menus the band has no room for go behind a "»" button that drops them down as submenus; Alt
// and a menu's underlined letter drop it down wherever it stands. Main thread.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

class QShortcut;

namespace nw {

class TMenuBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TMenuBar(QWidget *parent = nullptr);
    ~TMenuBar() override;

    QMenuBar *Menu() const { return FMenu; }
    // One button per top-level item of Menu, following the items the menu gains and loses
    // later (a docked page's merged menus); nullptr leaves the bar empty.
    void SetMenu(QMenuBar *Menu);
    // One button per menu of a list kept elsewhere.
    void SetMenus(const QList<QMenu *> &Menus);

    // The buttons of the items, in order, those behind the "»" too.
    QList<QToolButton *> Buttons() const;
    // The "»" button; shown only while some items have no room.
    QToolButton *Chevron() const { return FChevron; }
    // Drops the item's menu down from its button, or from the "»" when it has no room; an
    // item without a menu is triggered. Returns once the menu has closed.
    void DropDown(QAction *Item);

    // As wide as every button side by side, whatever the band gives.
    QSize sizeHint() const override;
    // Room for the "»" at least.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TEntry
    {
        QPointer<QAction> Item;
        QPointer<QToolButton> Button;
        QAction *Place = nullptr; // the button's action in the bar
        QShortcut *Key = nullptr;
        bool Fits = true;
    };

    void Rebuild();
    void ScheduleRebuild();
    void Retire(TEntry &Entry);
    void UpdateEntry(TEntry &Entry);
    // Hides the buttons the bar has no room for, and shows the "»" while it hides any.
    void Fit();
    void FillOverflow();

    QPointer<QMenuBar> FMenu;
    QObject *FMenuObject = nullptr; // FMenu, for telling its events apart
    QList<QPointer<QMenu>> FMenus;
    QList<TEntry> FEntries;
    // Buttons of items that went, with their actions (which own them): deleted once they are
    // let go.
    struct TRetired
    {
        QPointer<QToolButton> Button;
        QAction *Place;
    };
    QList<TRetired> FRetired;
    QToolButton *FChevron = nullptr;
    QAction *FChevronPlace = nullptr;
    QMenu *FOverflow = nullptr;
    bool FRebuildPending = false;
    bool FFitting = false;
};

} // namespace nw
