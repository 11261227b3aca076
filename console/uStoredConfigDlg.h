#pragma once
// The "Stored configurations" dialog: the stored configurations with their comments and
// versions; Save Configuration (Insert) stores the current server's under a name the user
// gives, Delete (Delete) removes one after a question, and editing a name (F2) renames its
// file, a refused or failed rename told and the old name shown again. Main thread only.

#include "nw/uCompareSets.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace console {

class TStoredConfigDlg : public QDialog
{
    Q_OBJECT
public:
    // CurrentConnRef answers the server whose configuration Save Configuration stores.
    TStoredConfigDlg(std::function<nwc::ConnRef()> CurrentConnRef, QWidget *Parent = nullptr);

    // Fills the list again, selecting Name when it is listed.
    void Reload(const QString &Select = QString());
    // The name prompt; the input box unless a test sets another.
    void SetNamePrompt(nw::TConfigNamePrompt Prompt) { FPrompt = std::move(Prompt); }

    QTreeWidget *CfgList = nullptr;
    QAction *AAdd = nullptr;
    QAction *ADel = nullptr;
    QPushButton *CancelBtn = nullptr;
    QLabel *EmptyNote = nullptr;
    QLabel *FolderNote = nullptr;

private:
    void AddClick();
    void DelClick();
    void ItemChanged(QTreeWidgetItem *Item, int Column);
    void UpdateActions();
    bool AskName(QString &Name);

    std::function<nwc::ConnRef()> FCurrentConnRef;
    nw::TCompareSets FSets;
    nw::TConfigNamePrompt FPrompt;
    QToolBar *FBar = nullptr;
    bool FFilling = false;
};

} // namespace console
