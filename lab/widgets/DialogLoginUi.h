#pragma once
// The client's login dialog on a display: LoginDialog shown modally. Main thread only.

#include <QtCore/QPointer>
#include <nwclient/LoginUi.h>

class QWidget;

namespace lab::server {
class Lab;
}

namespace lab::widgets {

class LoginDialog;

class DialogLoginUi final : public nwc::LoginUi
{
public:
    explicit DialogLoginUi(server::Lab &lab, QWidget *parent = nullptr);

    // 0 when the user logged in, nwc::LoginCancelled on Cancel (also when the parent is
    // closed under the dialog, or the dialog fails), nwc::LoginAlreadyOpen while another login
    // dialog of this object is up. Never throws.
    int showLogin(const nwc::LoginFields *fields) override;
    void bringLoginToFront() override;

    // The dialog while it is up, else nullptr.
    LoginDialog *openDialog() const;

private:
    server::Lab &lab_;
    QPointer<QWidget> parent_;
    QPointer<LoginDialog> dialog_;
};

} // namespace lab::widgets
