// The main window's commands on stored configurations: the Advanced menu's "Stored
// Configurations", which lists, stores, renames and deletes them, and "Analyse", which compares
// attached servers with a stored configuration or with another server.

#include "console/main.h"
#include "console/uCompareDlg.h"
#include "console/uStoredConfigDlg.h"
#include "nw/widgets/FormViewer.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace console {

QMenu *TMainForm::AdvancedMenu()
{
    if (auto *menu = MainMenu1->findChild<QMenu *>(QStringLiteral("mm_Advanced")))
        return menu;
    auto *menu = new QMenu(tr("&Advanced"), MainMenu1);
    menu->setObjectName(QStringLiteral("mm_Advanced"));
    MainMenu1->addMenu(menu);
    nw::SetMenuGroupIndex(menu, 2);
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
