#include "lab/widgets/DialogLoginUi.h"

#include "lab/LabLog.h"
#include "lab/widgets/LoginDialog.h"

namespace lab {

DialogLoginUi::DialogLoginUi(Lab &lab, QWidget *parent) : lab_(lab), parent_(parent) {}

int DialogLoginUi::showLogin(const nwc::LoginFields *fields)
{
    if (dialog_)
        return nwc::LoginAlreadyOpen;
    LoginDialog dialog(lab_, parent_);
    if (fields)
        dialog.setFields(*fields);
    dialog_ = &dialog;
    const int result = dialog.exec();
    dialog_ = nullptr;
    qCDebug(logLogin) << "login dialog closed"
                      << (result == QDialog::Accepted ? "logged in" : "cancelled");
    return result == QDialog::Accepted ? 0 : nwc::LoginCancelled;
}

void DialogLoginUi::bringLoginToFront()
{
    if (!dialog_)
        return;
    dialog_->raise();
    dialog_->activateWindow();
}

LoginDialog *DialogLoginUi::openDialog() const
{
    return dialog_;
}

} // namespace lab
