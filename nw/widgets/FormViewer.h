#pragma once
// A panel that shows one form (a page of the main window) at a time, filling the panel, and
// puts the form's menus into the main window's menu bar while it is shown. Main thread.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <functional>

class QVBoxLayout;

namespace nw {

// What a form offers the viewer that docks it; a form without these needs none. Lives as a
// child of the form, so it goes with it.
class TFormExtras : public QObject
{
    Q_OBJECT
public:
    // The form's extras, made when it has none yet.
    static TFormExtras &Of(QWidget *Form);
    // nullptr when the form has none.
    static TFormExtras *Find(const QWidget *Form);

    // Menus put into the main menu bar while the form is docked, in this order.
    QList<QPointer<QMenu>> Menu;
    // Asked before the form is replaced by another or by none; false keeps it docked (edits
    // not saved yet). The main window is disabled meanwhile.
    std::function<bool()> OnCloseQuery;

private:
    explicit TFormExtras(QWidget *Form);
};

// Menus merge by group index, kept on a menu's action: a merged menu goes after the main
// menu's items of lower or equal index and hides the main menu's items of its own index while
// it is there. Without one a menu's index is 0.
void SetMenuGroupIndex(QMenu *Menu, int GroupIndex);
int MenuGroupIndex(const QAction *MenuAction);

class TFormViewer : public QWidget
{
    Q_OBJECT
public:
    explicit TFormViewer(QWidget *parent = nullptr);
    // The docked form goes back to the widget it came from; it belongs to its owner.
    ~TFormViewer() override;

    QWidget *Active() const { return FActive; }
    // Replaces the docked form by Form (nullptr: none). The current form is asked first and may
    // refuse, in which case it stays. Form refuses when it is the viewer or contains it, and
    // then no form is docked. Answers whether Form is now the docked one. Setting the form
    // already docked asks nothing and docks it again.
    bool SetActive(QWidget *Form);

    QMenuBar *MainMenu() const { return FMainMenu; }
    // Merged from the next change of the docked form on.
    void SetMainMenu(QMenuBar *Menu) { FMainMenu = Menu; }

    // Release what a form holds for showing itself while it is not docked.
    bool ProtectResources() const { return FProtectResources; }
    void SetProtectResources(bool on) { FProtectResources = on; }

private:
    void Dock(QWidget *Form);
    void Undock(QWidget *Form);
    void MergeMenu(QWidget *Form);
    void UnmergeMenu();

    QVBoxLayout *FLayout;
    QPointer<QWidget> FActive;
    QPointer<QWidget> FActiveHome; // the parent the docked form came from
    QPointer<QMenuBar> FMainMenu;
    bool FProtectResources = false;
    QList<QPointer<QAction>> FMerged;   // in the main menu for the docked form
    QList<QPointer<QAction>> FReplaced; // main menu items hidden meanwhile
    QMetaObject::Connection FActiveGone;
};

} // namespace nw
