#pragma once
// "Print server parameters": the SET report of one category or of all, previewed or printed.
// The lines are read once and kept for repeated previews and prints until the category or
// "All sections" changes. Printing goes through the printing protocol: a cancelled printer
// setup leaves the dialog open. Main thread.

#include "nw/uSetCmd.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace console {

class TPrnSetDlg : public QDialog
{
    Q_OBJECT
public:
    TPrnSetDlg(nwc::ConnRef ConnRef, QWidget *Parent = nullptr);

    // Selects Category in the box, or ticks "All sections" when the server has no such
    // category.
    void SelectCategory(const QString &Category);
    // The lines the report prints (read when first needed).
    const nw::TCmdList &PreparedLines();

    QComboBox *C_Sections;
    QCheckBox *CBAll;
    QPushButton *btnPreview;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    void AllClick();
    void PreviewClick();
    void PrintClick();

    nwc::ConnRef FConnRef;
    nw::TCmdList FLines;
};

// Opens the dialog for ConnRef's server, modal, with Category chosen when one is given (the
// SET page's print command); without one the first category (the Server menu's command).
void PrintSetParameters(QWidget *Parent, nwc::ConnRef ConnRef, const QString &Category);

} // namespace console
