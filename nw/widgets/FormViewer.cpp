#include "nw/widgets/FormViewer.h"

#include "nw/widgets/FreeRes.h"
#include "nw/widgets/ThreadPromptUi.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace nw {

namespace {

const char GroupIndexProperty[] = "nwGroupIndex";

} // namespace

TFormExtras::TFormExtras(QWidget *Form) : QObject(Form) {}

TFormExtras &TFormExtras::Of(QWidget *Form)
{
    if (TFormExtras *extras = Find(Form))
        return *extras;
    return *new TFormExtras(Form);
}

TFormExtras *TFormExtras::Find(const QWidget *Form)
{
    return Form ? Form->findChild<TFormExtras *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void SetMenuGroupIndex(QMenu *Menu, int GroupIndex)
{
    if (Menu)
        Menu->menuAction()->setProperty(GroupIndexProperty, GroupIndex);
}

int MenuGroupIndex(const QAction *MenuAction)
{
    return MenuAction ? MenuAction->property(GroupIndexProperty).toInt() : 0;
}

TFormViewer::TFormViewer(QWidget *parent) : QWidget(parent), FLayout(new QVBoxLayout(this))
{
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
}

TFormViewer::~TFormViewer()
{
    UnmergeMenu();
    if (FActive)
        Undock(FActive);
}

bool TFormViewer::SetActive(QWidget *Form)
{
    if (Form != FActive && FActive) {
        const TFormExtras *extras = TFormExtras::Find(FActive);
        if (extras && extras->OnCloseQuery) {
            // Nothing else may happen in the program while the form decides (it may ask the
            // user); the main window comes back also when the question throws.
            struct Enabler
            {
                std::function<void()> Enable;
                ~Enabler()
                {
                    if (Enable)
                        Enable();
                }
            } enabler{DisableMainWindow()};
            // A form with unsaved edits that refuses to go would otherwise be hidden with them.
            if (!extras->OnCloseQuery())
                return false;
        }
        UnmergeMenu();
        QWidget *old = FActive;
        FActive = nullptr;
        Undock(old);
    }
    if (Form && (Form == this || Form->isAncestorOf(this))) {
        FActive = nullptr;
        return false;
    }
    FActive = Form;
    if (Form) {
        Dock(Form);
        MergeMenu(Form);
    }
    return true;
}

void TFormViewer::Dock(QWidget *Form)
{
    if (Form->parentWidget() != this) {
        FActiveHome = Form->parentWidget();
        Form->setParent(this);
    } else if (!FActiveHome) {
        // Made inside the viewer: undocked, it stays here rather than lose its owner.
        FActiveHome = this;
    }
    if (FLayout->indexOf(Form) < 0)
        FLayout->addWidget(Form);
    // A form deleted while docked takes its menus along; the items they replaced come back.
    if (!FActiveGone)
        FActiveGone = connect(Form, &QObject::destroyed, this, [this] {
            UnmergeMenu();
            FActiveHome = nullptr;
            disconnect(FActiveGone);
            FActiveGone = {};
        });
    // Shown with the viewer: at once when the viewer shows, else when it is shown.
    Form->show();
}

void TFormViewer::Undock(QWidget *Form)
{
    disconnect(FActiveGone);
    FActiveGone = {};
    Form->hide();
    FLayout->removeWidget(Form);
    if (FProtectResources)
        DestroyControlHandle(Form);
    Form->setParent(FActiveHome);
    FActiveHome = nullptr;
}

void TFormViewer::MergeMenu(QWidget *Form)
{
    const TFormExtras *extras = TFormExtras::Find(Form);
    if (!FMainMenu || !extras)
        return;
    for (const QPointer<QMenu> &menu : extras->Menu) {
        if (!menu)
            continue;
        QAction *action = menu->menuAction();
        const QList<QAction *> present = FMainMenu->actions();
        if (present.contains(action))
            continue;
        const int group = MenuGroupIndex(action);
        QAction *before = nullptr;
        for (QAction *item : present) {
            const bool merged = FMerged.contains(item);
            if (!merged && MenuGroupIndex(item) == group && item->isVisible()) {
                item->setVisible(false);
                FReplaced.append(item);
            }
            if (!before && MenuGroupIndex(item) > group)
                before = item;
        }
        FMainMenu->insertAction(before, action);
        FMerged.append(action);
    }
}

void TFormViewer::UnmergeMenu()
{
    if (FMainMenu)
        for (const QPointer<QAction> &action : std::as_const(FMerged))
            if (action)
                FMainMenu->removeAction(action);
    for (const QPointer<QAction> &action : std::as_const(FReplaced))
        if (action)
            action->setVisible(true);
    FMerged.clear();
    FReplaced.clear();
}

} // namespace nw
