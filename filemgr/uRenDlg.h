#pragma once
// The name-clash dialog of a salvage: "File already exists." with the name to edit, and OK,
// Skip and Cancel.

#include "filemgr/uPurRest.h"

#include <QtWidgets/QDialog>

class QLineEdit;

namespace filemgr {

class TRenDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TRenDlg(QWidget *Parent = nullptr);
    ~TRenDlg() override;

    // Shows the dialog with Name in the edit box; OK leaves the edited text in Name.
    IPurRestUi::TRenAnswer Ask(QString &Name);
    QLineEdit *FileNameEdit() const { return FFileNameEdit; }

private:
    QLineEdit *FFileNameEdit = nullptr;
};

} // namespace filemgr
