/*
 * Routes message boxes to one process-wide handler and answers for the user when there is none.
 * The handler and the caption share a lock, which is held only to copy or swap them.
 */
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <mutex>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcMessages, "platform.messages")

std::mutex gLock; // guards gHandler and gCaption
MessageHandler gHandler;
QString gCaption;

} // namespace

MessageHandler setMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(gLock);
    std::swap(gHandler, handler);
    return handler;
}

QString setMessageCaption(QString caption)
{
    std::lock_guard lock(gLock);
    std::swap(gCaption, caption);
    return caption;
}

// An empty caption counts as unset, so setting an empty string brings the application's name back.
QString messageCaption()
{
    {
        std::lock_guard lock(gLock);
        if (!gCaption.isEmpty())
            return gCaption;
    }
    return QCoreApplication::applicationName();
}

MessageAnswer cautiousAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkAbort:
    case MessageButtons::AbortRetryIgnore:
    case MessageButtons::YesAbortRetry:
    case MessageButtons::YesAbortYesToAll:
    case MessageButtons::AbortIgnore:
        return MessageAnswer::Abort;
    case MessageButtons::Cancel:
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel:
        break;
    }
    // The button sets that contain Cancel end here, and so would a value outside the enum.
    return MessageAnswer::Cancel;
}

MessageAnswer showMessage(MessageKind kind, const QString &text, MessageButtons buttons)
{
    // The copy lets the lock go before the call. A box may stay open for long, and its handler may
    // show another message or replace itself.
    MessageHandler handler;
    {
        std::lock_guard lock(gLock);
        handler = gHandler;
    }
    if (handler)
        return handler(kind, text, buttons);
    qCWarning(lcMessages).noquote() << "message box without a display:" << text;
    return cautiousAnswer(buttons);
}

} // namespace platform
