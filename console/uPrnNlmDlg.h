#pragma once
// "Loaded NLM's": the NLM page's printing dialog. It prints or previews the selected module's
// information, or the list of the loaded modules, as the page shows them when the command is
// given. With no module selected only the list is offered; with no module at all nothing. A
// cancelled printer setup leaves the dialog open. The choice is kept in "Print\NLM". Main
// thread.

#include "nw/Report.h"

#include <QtWidgets/QDialog>

class QPushButton;
class QRadioButton;

namespace console {

class TNlmListForm;

class TPrnNlmDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62355;
    TPrnNlmDlg(TNlmListForm &Page, const QString &Server, QWidget *Parent = nullptr);
    ~TPrnNlmDlg() override;

    // The report of the choice, read from the page now.
    nw::TReport ChosenReport() const;

    QRadioButton *rbNLM;
    QRadioButton *rbAllNlms;
    QPushButton *btnPreview;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    void PreviewClick();
    void PrintClick();

    TNlmListForm &FPage;
    QString FServer;
};

} // namespace console
