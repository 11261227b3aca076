#pragma once
// The login dialog of the lab's client: user, password, tree and server, logging in on OK.
// A lab that fails (locked past the busy timeout, disk full) shows in the dialog as a failed
// login; nothing it does throws. Main thread only.

#include <QtWidgets/QDialog>
#include <nwclient/LoginUi.h>
#include <nwclient/Types.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QDialogButtonBox;

namespace lab::server {
class Lab;
}

namespace lab::widgets {

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(server::Lab &lab, QWidget *parent = nullptr);

    void setFields(const nwc::LoginFields &fields);
    // The connection the login went through; 0 until a login succeeded.
    nwc::ConnRef connRef() const { return connRef_; }
    // What the dialog shows for a failed login. Reads the lab's trees, so it may throw
    // db::Error as the lab does.
    QString errorText(nwc::Completion code) const;

    // OK: logs in and closes, or shows why not and stays open.
    void accept() override;

private:
    server::Lab &lab_;
    QLineEdit *user_;
    QLineEdit *password_;
    QComboBox *tree_;
    QComboBox *server_;
    QLabel *error_;
    QDialogButtonBox *buttons_;
    nwc::ConnRef connRef_ = 0;
};

} // namespace lab::widgets
