/*
 * Small helpers that set up widgets for the file dialogs; they keep no state, and what they create
 * belongs to the dialog or parent passed in.
 */
#include "filemgr/DialogSupport.h"

#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>

namespace filemgr {

void HelpOnF1(QDialog *Dialog, int Context)
{
    // The dialog owns the shortcut, and the topic number is captured by value, so nothing has to
    // outlive the call.
    auto *help = new QShortcut(QKeySequence::HelpContents, Dialog);
    QObject::connect(help, &QShortcut::activated, Dialog, [Context] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), Context);
    });
}

QFont BoldFont(QFont Font)
{
    Font.setBold(true);
    return Font;
}

QLabel *MessagePicture(int StandardPixmap, QWidget *Parent)
{
    auto *label = new QLabel(Parent);
    const int size = Parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    label->setPixmap(
        Parent->style()->standardIcon(QStyle::StandardPixmap(StandardPixmap)).pixmap(size, size));
    // Keeps the picture level with the first line when the text beside it is taller.
    label->setAlignment(Qt::AlignTop);
    return label;
}

void MakeShowOnly(QLineEdit *Edit)
{
    Edit->setReadOnly(true);
    // Tabbing passes it by; a click still selects the text to copy.
    Edit->setFocusPolicy(Qt::ClickFocus);
    // This is a copy, so the change shows only once it is set back.
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    Edit->setPalette(palette);
}

} // namespace filemgr
