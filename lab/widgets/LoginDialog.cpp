/*
 * Shows a login form whose tree and server lists are read from the lab once, when the dialog is
 * built; a caller may then prefill it with setFields. OK leads to accept, which asks the lab to
 * log in and closes the dialog only on success. A refusal goes through errorText and an exception
 * through reasonOf; both end as text in the error label while the dialog stays open. The lab is
 * held by reference and must outlive the dialog.
 */
#include "lab/widgets/LoginDialog.h"

#include "lab/db/Sqlite.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <nwclient/CompletionCodes.h>

namespace lab::widgets {

namespace {

QComboBox *editableCombo(const QStringList &items, const QString &objectName)
{
    auto *combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Qt makes the first entry added to an empty combo the current one. The blank one takes that
    // place, so an untouched field counts as no choice instead of naming a tree or server nobody
    // picked.
    combo->addItem(QString());
    combo->addItems(items);
    combo->setObjectName(objectName);
    combo->setMinimumContentsLength(20);
    return combo;
}

// What went wrong, without the statement that the log names.
QString reasonOf(const std::exception &e)
{
    const auto *error = dynamic_cast<const db::Error *>(&e);
    return QString::fromStdString(error ? error->reason() : std::string(e.what()));
}

} // namespace

LoginDialog::LoginDialog(server::Lab &lab, QWidget *parent) : QDialog(parent), lab_(lab)
{
    setWindowTitle(tr("Log In to the Network"));

    user_ = new QLineEdit;
    user_->setObjectName(QStringLiteral("user"));
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);

    // A lab that cannot be read leaves the lists empty and says why; names can still be
    // typed, and OK tries again.
    QStringList trees;
    QStringList servers;
    QString problem;
    try {
        trees = lab_.trees();
        for (const server::ServerInfo &s : lab_.servers())
            servers.append(s.name);
    } catch (const std::exception &e) {
        // servers() can throw after trees() has already delivered, so both lists are emptied to
        // agree with the message.
        trees.clear();
        servers.clear();
        problem = tr("The trees and servers could not be read (%1).").arg(reasonOf(e));
    }
    tree_ = editableCombo(trees, QStringLiteral("tree"));
    server_ = editableCombo(servers, QStringLiteral("server"));

    auto *form = new QFormLayout;
    form->addRow(tr("&Username:"), user_);
    form->addRow(tr("&Password:"), password_);
    form->addRow(tr("&Tree:"), tree_);
    form->addRow(tr("&Server:"), server_);

    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00020;"));
    error_->setText(problem);
    error_->setVisible(!problem.isEmpty());

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons_, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &LoginDialog::reject);

    // The widgets were created without a parent; placing them in this dialog's layout gives them
    // one, so Qt deletes them with the dialog.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons_);
}

void LoginDialog::setFields(const nwc::LoginFields &fields)
{
    if (fields.user)
        user_->setText(server::fromOem(*fields.user));
    if (fields.tree)
        tree_->setCurrentText(server::fromOem(*fields.tree));
    if (fields.server)
        server_->setCurrentText(server::fromOem(*fields.server));
    if (!user_->text().isEmpty())
        password_->setFocus();
}

QString LoginDialog::errorText(nwc::Completion code) const
{
    const QString tree = tree_->currentText().trimmed();
    const QString server = server_->currentText().trimmed();
    switch (code) {
    case nwc::cc::NoSuchServer:
        return server.isEmpty() ? tr("No server of the tree %1 could be found.").arg(tree)
                                : tr("The server %1 could not be found.").arg(server);
    case nwc::cc::NdsNoTree:
        // One code covers two cases; the lab's list of trees, compared without regard to case,
        // tells an unknown tree from a server outside a known one.
        return lab_.trees().contains(tree, Qt::CaseInsensitive)
                   ? tr("The server %1 is not in the tree %2.").arg(server, tree)
                   : tr("The tree %1 could not be found.").arg(tree);
    case nwc::cc::NoSuchObject:
        return tr("The user %1 is not known.").arg(user_->text().trimmed());
    case nwc::cc::NdsFailedAuthentication:
        return tr("The password is not valid.");
    default:
        // Requester and server codes read as hex, NDS codes as negative numbers.
        return tr("The login failed (error %1).")
            .arg(code < 0 ? QString::number(code)
                          : QStringLiteral("0x") + QString::number(code, 16).toUpper());
    }
}

void LoginDialog::accept()
{
    server::LoginRequest request;
    request.user = user_->text().trimmed();
    // The password is not trimmed, since spaces at its ends may belong to it.
    request.password = password_->text();
    request.tree = tree_->currentText().trimmed();
    request.server = server_->currentText().trimmed();
    QString problem;
    if (request.user.isEmpty()) {
        problem = tr("Type a user name.");
    } else if (request.tree.isEmpty() && request.server.isEmpty()) {
        problem = tr("Choose a tree or a server.");
    } else {
        // A slot must not throw: a lab that fails is a failed login like any other.
        bool loggedIn = false;
        // errorText is called inside the try because it may read the lab's trees again and throw.
        try {
            const nwc::Completion rc = lab_.login(request, &connRef_);
            loggedIn = rc == nwc::cc::Success;
            if (!loggedIn)
                problem = errorText(rc);
        } catch (const std::exception &e) {
            problem = tr("The login failed (%1).").arg(reasonOf(e));
        }
        if (loggedIn) {
            // The base version closes the dialog with Accepted; an unqualified call would run this
            // method again.
            QDialog::accept();
            return;
        }
    }
    // An empty name, a refusal and an exception all arrive here. The password is selected so that
    // the next typing replaces it.
    error_->setText(problem);
    error_->show();
    password_->selectAll();
    password_->setFocus();
}

} // namespace lab::widgets
