#pragma once
// What the console's small dialogs share: the OK and Cancel row (objects OKBtn and CancelBtn, OK
// the default) and F1 opening the console's help at the dialog's context. Main thread.

#include <QtCore/QString>

class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace console {

struct TDialogButtons
{
    QDialogButtonBox *Box = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;
};

// The row for Dialog; OKCaption replaces the OK button's caption when given. Cancel rejects
// the dialog; what OK does is the dialog's to connect.
TDialogButtons MakeDialogButtons(QDialog *Dialog, const QString &OKCaption = {});

// F1 in Window opens the console's help at Context.
void AddHelpKey(QWidget *Window, int Context);

} // namespace console
