/*
 * Shows a program's messages as Qt message boxes. installMessageBoxUi registers a handler that
 * opens the box directly on the application's thread, while a call from another thread is queued
 * there and blocks until the box closes. On the way in the button set becomes Qt button flags, and
 * on the way out the result of exec() becomes a MessageAnswer. cautiousAnswer gives the reply when
 * no listed button comes back or no application object exists.
 */
#include "platform/widgets/MessageBoxUi.h"

#include "platform/MessageBox.h"

#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace platform {

namespace {

QMessageBox::StandardButtons standardButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::Cancel:
        return QMessageBox::Cancel;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::OkAbort:
        return QMessageBox::Ok | QMessageBox::Abort;
    case MessageButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::YesAbortRetry:
        return QMessageBox::Yes | QMessageBox::Abort | QMessageBox::Retry;
    case MessageButtons::YesAbortYesToAll:
        return QMessageBox::Yes | QMessageBox::Abort | QMessageBox::YesToAll;
    case MessageButtons::AbortIgnore:
        return QMessageBox::Abort | QMessageBox::Ignore;
    }
    // A value without a case above still gets a box with a button to close it.
    return QMessageBox::Ok;
}

// The button set matters only to the default case, where the answer has to suit the choices that
// were offered.
MessageAnswer answerOf(int button, MessageButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Abort:
        return MessageAnswer::Abort;
    case QMessageBox::Retry:
        return MessageAnswer::Retry;
    case QMessageBox::Ignore:
        return MessageAnswer::Ignore;
    case QMessageBox::YesToAll:
        return MessageAnswer::YesToAll;
    default:
        return cautiousAnswer(buttons); // closed by its title bar
    }
}

MessageAnswer showBox(MessageKind kind, const QString &text, MessageButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Confirmation:
        icon = QMessageBox::Question;
        break;
    case MessageKind::Information:
        break;
    }
    // A copy, because text is const; "a\rb" comes out as two lines.
    QString shown = text;
    // The suite's texts break lines with a carriage return.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // With no active window the parent is null and the box stands on its own.
    QMessageBox box(icon, messageCaption(), shown, standardButtons(buttons),
                    QApplication::activeWindow());
    return answerOf(box.exec(), buttons);
}

} // namespace

void installMessageBoxUi()
{
    setMessageHandler([](MessageKind kind, const QString &text, MessageButtons buttons) {
        QCoreApplication *app = QCoreApplication::instance();
        // Widgets need an application object, so without one the answer is given unasked.
        if (!app)
            return cautiousAnswer(buttons);
        if (QThread::currentThread() == app->thread())
            return showBox(kind, text, buttons);
        // The cautious answer stands if the call cannot be delivered. Capturing by reference
        // relies on the blocking connection, which keeps this frame alive until the lambda has
        // run. The same connection would deadlock on the application's own thread, hence the check
        // above.
        MessageAnswer answer = cautiousAnswer(buttons);
        QMetaObject::invokeMethod(
            app, [&] { answer = showBox(kind, text, buttons); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}

} // namespace platform
