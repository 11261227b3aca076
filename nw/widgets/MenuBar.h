#pragma once
// A tool bar that shows a menu as flat buttons, one per top-level menu, each dropping down its
// menu when pressed, so that the menu can sit in a band of the cool bar beside other tools.
// Main thread.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace nw {

class TMenuBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TMenuBar(QWidget *parent = nullptr);

    QMenuBar *Menu() const { return FMenu; }
    // One button per top-level item of Menu, following the items the menu gains and loses
    // later (a docked page's merged menus); nullptr leaves the bar empty.
    void SetMenu(QMenuBar *Menu);
    // One button per menu of a list kept elsewhere.
    void SetMenus(const QList<QMenu *> &Menus);

    QList<QToolButton *> Buttons() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Rebuild();
    void ScheduleRebuild();

    QPointer<QMenuBar> FMenu;
    QObject *FMenuObject = nullptr; // FMenu, for telling its events apart
    QList<QPointer<QMenu>> FMenus;
    QList<QPointer<QToolButton>> FButtons;
    QList<QAction *> FButtonActions;
    bool FRebuildPending = false;
};

} // namespace nw
