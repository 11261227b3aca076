/*
 * Turns the one-line address of a network distribution into a login record and back, and asks the
 * user for the password that the address leaves out. ReadNetworkSettings hands the first line of
 * the settings file to ParseNetworkAddress, which yields a complete login or raises. TNetLoginForm
 * starts from such a login, shows its server through NetworkAddressOf and gives back a copy with
 * the typed name and password.
 */
#include "setup/product/NetworkSettings.h"

#include "setup/KitExceptions.h"
#include "setup/Translator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace setup::product {

TLoginInformation ParseNetworkAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Tested before the general check, because that one quotes the address in its message.
    if (!url.password().isEmpty()) {
        throw IEInstall(QStringLiteral("The network address must not hold a password: the "
                                       "setup program asks for it"));
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"ftp") || url.host().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        throw IEInstall(QStringLiteral("%s is not a network address of the form "
                                       "http://[user@]host[:port]/folder or "
                                       "ftp://[user@]host[:port]/folder"),
                        {address.trimmed()});
    }
    TLoginInformation login;
    login.Protocol = scheme == u"ftp" ? ipFTP : ipHTTP;
    login.Hostname = url.host();
    // QUrl reports -1 when the address names no port; the host then stands alone and the
    // protocol's default applies.
    if (url.port() > 0)
        login.Hostname += u':' + QString::number(url.port());
    QString folder = url.path();
    // The directory is stored without outer slashes; NetworkAddressOf puts the single leading one
    // back.
    while (folder.startsWith(u'/'))
        folder.remove(0, 1);
    while (folder.endsWith(u'/'))
        folder.chop(1);
    login.Directory = folder;
    login.Username = url.userName();
    login.Anonymous = login.Username.isEmpty();
    return login;
}

std::optional<TLoginInformation> ReadNetworkSettings(const QString &folder)
{
    QFile file(QDir(folder).filePath(NetworkSettingsName));
    // A missing file is a normal case, not an error; an existing file that cannot be opened
    // raises.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw IEInstall(QStringLiteral("Cannot read the network settings %s"), {file.fileName()});
    // Later lines are ignored. The line end that readLine keeps is trimmed by the parser, and an
    // empty file raises there for want of a scheme.
    return ParseNetworkAddress(QString::fromUtf8(file.readLine()));
}

QString NetworkAddressOf(const TLoginInformation &login)
{
    QUrl url;
    url.setScheme(login.Protocol == ipFTP ? QStringLiteral("ftp") : QStringLiteral("http"));
    // The authority may hold "host:port". It replaces any user information, so the user name has
    // to be set after it.
    url.setAuthority(login.Hostname);
    if (!login.Anonymous)
        url.setUserName(login.Username);
    url.setPath(u'/' + login.Directory);
    return url.toString();
}

TNetLoginForm::TNetLoginForm(const TLoginInformation &login, QWidget *parent)
    : QDialog(parent), FLogin(login)
{
    setObjectName(QStringLiteral("NetLoginForm"));
    setWindowTitle(QStringLiteral("Network login"));
    auto *layout = new QVBoxLayout(this);
    Intro = new TTranslateLabel(QStringLiteral("Setup fetches the files of this installation "
                                               "from the server below. Please type your "
                                               "password."),
                                111, this);
    Intro->setWordWrap(true);
    layout->addWidget(Intro);
    auto *form = new QFormLayout;
    ServerEdit = new QLineEdit(NetworkAddressOf(login), this);
    ServerEdit->setReadOnly(true);
    // Tab passes over the server field, yet its text can still be selected with the mouse.
    ServerEdit->setFocusPolicy(Qt::ClickFocus);
    UserEdit = new QLineEdit(login.Username, this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    const auto row = [&](const QString &caption, int glid, QWidget *field) {
        auto *label = new TTranslateLabel(caption, glid, this);
        // The buddy makes the caption's & shortcut move the focus to the field.
        label->setBuddy(field);
        form->addRow(label, field);
    };
    row(QStringLiteral("Server:"), 112, ServerEdit);
    row(QStringLiteral("&User name:"), 113, UserEdit);
    row(QStringLiteral("&Password:"), 114, PasswordEdit);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new TTranslateBitBtn(QStringLiteral("OK"), 71, this);
    OkButton->setDefault(true);
    CancelButton = new TTranslateBitBtn(QStringLiteral("Cancel"), 6, this);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once all captions exist, so that the walk over the tree reaches them; the title is
    // translated separately by its own GLID.
    if (TTranslator *translator = DefaultTranslator()) {
        translator->TranslateTree(tlEnglish, this);
        setWindowTitle(translator->TranslateGLID(110, windowTitle()));
    }
    setMinimumWidth(420);
    PasswordEdit->setFocus();
}

TLoginInformation TNetLoginForm::Login() const
{
    // Protocol, host and directory come unchanged from the login given to the constructor.
    TLoginInformation login = FLogin;
    login.Username = UserEdit->text();
    login.Password = PasswordEdit->text();
    login.Anonymous = false;
    return login;
}

} // namespace setup::product
