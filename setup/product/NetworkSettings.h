#pragma once
// Where a network distribution of the suite fetches its files: one address in the file
// NETSETUP.INF beside the setup program, "http://[user@]host[:port]/folder" or
// "ftp://[user@]host[:port]/folder". scripts/make-distribution --web writes it beside the setup
// program it builds with, and the distribution carries it in setup.1, so the same address holds
// when the files are built and when they are fetched. The address never holds a password: with
// a user name the setup program asks for the password in its login window before it reads the
// server's list of files; without one the login is anonymous. Main thread.

#include "setup/NetLocation.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <optional>

class QLineEdit;

namespace setup {
class TTranslateLabel;
class TTranslateBitBtn;
} // namespace setup

namespace setup::product {

inline const QString NetworkSettingsName = QStringLiteral("NETSETUP.INF");

// The login of an address; raises IEInstall naming the fault (an address with a password is
// refused without repeating it).
TLoginInformation ParseNetworkAddress(const QString &address);
// The address of the settings file in folder: nothing when the folder has none (a traditional
// distribution); raises as ParseNetworkAddress, or IEInstall when the file cannot be read.
std::optional<TLoginInformation> ReadNetworkSettings(const QString &folder);
// The address a login gives, without the password.
QString NetworkAddressOf(const TLoginInformation &login);

// The login window: the server's address, the user name (as the settings give it, editable)
// and the password, which has the focus; Enter logs in, Escape cancels.
class TNetLoginForm : public QDialog
{
public:
    explicit TNetLoginForm(const TLoginInformation &login, QWidget *parent = nullptr);
    // The login with the name and password typed.
    TLoginInformation Login() const;

    TTranslateLabel *Intro;
    QLineEdit *ServerEdit;
    QLineEdit *UserEdit;
    QLineEdit *PasswordEdit;
    TTranslateBitBtn *OkButton;
    TTranslateBitBtn *CancelButton;

private:
    TLoginInformation FLogin;
};

} // namespace setup::product
