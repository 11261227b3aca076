/*
 * Gives dialogs a common OK and Cancel row and binds F1 to a help topic. Cancel is connected to
 * reject here, but OK is not connected to anything, so the caller has to do that and also place
 * the box in its layout.
 */
#include "console/DialogButtons.h"

#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

namespace console {

TDialogButtons MakeDialogButtons(QDialog *Dialog, const QString &OKCaption)
{
    TDialogButtons buttons;
    buttons.Box = new QDialogButtonBox(Dialog);
    buttons.OK = OKCaption.isEmpty()
                     ? buttons.Box->addButton(QDialogButtonBox::Ok)
                     : buttons.Box->addButton(OKCaption, QDialogButtonBox::AcceptRole);
    buttons.OK->setObjectName(QStringLiteral("OKBtn"));
    buttons.OK->setDefault(true);
    buttons.Cancel = buttons.Box->addButton(QDialogButtonBox::Cancel);
    buttons.Cancel->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons.Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    return buttons;
}

void AddHelpKey(QWidget *Window, int Context)
{
    // Window owns the shortcut and is the connection's context, so both end with it; Context is
    // copied into the lambda.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), Window);
    QObject::connect(f1, &QShortcut::activated, Window, [Context] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), Context);
    });
}

} // namespace console
