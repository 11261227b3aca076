// The main window's commands on stored configurations: the Advanced menu's (under the Server
// menu) "Stored Configurations", which lists, stores, renames and deletes them, and "Analyse",
// which compares attached servers with a stored configuration or with another server.

#include "console/main.h"
#include "console/uCompareDlg.h"
#include "console/uStoredConfigDlg.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace console {

QMenu *TMainForm::AdvancedMenu()
{
    if (auto *menu = MainMenu1->findChild<QMenu *>(QStringLiteral("mm_Advanced")))
        return menu;
    // A submenu of the Server menu: a sixth menu of the window would leave the menu band no
    // need of its "»" at the window's smallest size, the menus then taking a row of their own.
    auto *server = MainMenu1->findChild<QMenu *>(QStringLiteral("mm_Server"));
    QMenu *parent = server ? server : nullptr;
    auto *menu = parent ? new QMenu(tr("&Advanced"), parent) : new QMenu(tr("&Advanced"), this);
    menu->setObjectName(QStringLiteral("mm_Advanced"));
    if (parent) {
        parent->addSeparator();
        parent->addMenu(menu);
    } else {
        MainMenu1->addMenu(menu);
    }
    return menu;
}

void TMainForm::BuildCompareCommands()
{
    QMenu *advanced = AdvancedMenu();
    if (!advanced->isEmpty())
        advanced->addSeparator();
    auto *stored = new QAction(tr("&Stored Configurations..."), this);
    stored->setObjectName(QStringLiteral("Storedconfigurations1"));
    stored->setStatusTip(tr("Store, rename and delete server configurations"));
    connect(stored, &QAction::triggered, this, [this] {
        TStoredConfigDlg dialog([this] { return GetCurrentConnRef(); }, this);
        dialog.exec();
    });
    advanced->addAction(stored);
    auto *analyse = new QAction(tr("A&nalyse..."), this);
    analyse->setObjectName(QStringLiteral("mm_Analyse"));
    analyse->setStatusTip(tr("Compare servers with a stored configuration or another server"));
    connect(analyse, &QAction::triggered, this, [this] {
        TCompareDlg dialog(this);
        dialog.exec();
    });
    advanced->addAction(analyse);
}

} // namespace console
