#include "lab/widgets/DialogLoginUi.h"

#include "lab/db/LabLog.h"
#include "lab/widgets/LoginDialog.h"

#include <exception>

namespace lab::widgets {

DialogLoginUi::DialogLoginUi(server::Lab &lab, QWidget *parent) : lab_(lab), parent_(parent) {}

int DialogLoginUi::showLogin(const nwc::LoginFields *fields)
{
    if (dialog_)
        return nwc::LoginAlreadyOpen;
    int result = QDialog::Rejected;
    try {
        // On the heap: the parent deletes its children, and it may be closed while exec()
        // runs; the dialog then goes with it, and exec() answers Rejected.
        QPointer<LoginDialog> dialog = new LoginDialog(lab_, parent_);
        if (fields)
            dialog->setFields(*fields);
        dialog_ = dialog;
        result = dialog->exec();
        delete dialog.data();
    } catch (const std::exception &e) {
        // The library asks for a login from code that cannot take an exception.
        qCWarning(db::logLogin) << "the login dialog failed:" << e.what();
        result = QDialog::Rejected;
    }
    dialog_ = nullptr;
    qCDebug(db::logLogin) << "login dialog closed"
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

} // namespace lab::widgets
