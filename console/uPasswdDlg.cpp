/*
 * Prompts for a password with hidden characters and returns it from Ask; the text is neither
 * checked nor stored here.
 */
#include "console/uPasswdDlg.h"

#include "console/DialogButtons.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

TPasswordDlg::TPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(tr("Enter Password"));
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setMinimumWidth(260);
    // The remote-console modules share one prompt, whichever of them is loaded.
    lbPassword = new QLabel(tr("Enter &password for REMOTE.NLM:"), this);
    lbPassword->setBuddy(Password);

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbPassword);
    layout->addWidget(Password);
    layout->addSpacing(8);
    layout->addWidget(buttons.Box);
    // The size follows the translated label and the buttons, so it is fixed once the layout is
    // complete.
    setFixedSize(sizeHint());
}

// An empty password confirmed with OK comes back as an optional holding an empty string, which
// differs from the nullopt after Cancel. Callers tell the two apart by the optional itself, not by
// the text.
std::optional<QString> TPasswordDlg::Ask(QWidget *parent)
{
    TPasswordDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Password->text();
}

} // namespace console

#include "console/DialogButtons.h"
