#pragma once
// The one routine through which the suite shows message boxes: a kind and a button set, the
// answer the user gave. Code that decides things (the library, engines) calls it without
// knowing about widgets; a program with a display installs the box that shows it, tests
// install one that answers. Any thread may call showMessage; the handler decides how to reach
// the main thread.

#include <QtCore/QString>
#include <functional>

namespace platform {

enum class MessageKind { Error, Warning, Information, Confirmation };
enum class MessageButtons {
    Ok,
    Cancel,
    OkCancel,
    YesNo,
    YesNoCancel,
    OkAbort,
    AbortRetryIgnore,
    RetryCancel,
    YesAbortRetry,
    YesAbortYesToAll,
    AbortIgnore
};
enum class MessageAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore, YesToAll };

using MessageHandler =
    std::function<MessageAnswer(MessageKind kind, const QString &text, MessageButtons buttons)>;

// Installs handler and answers the one it replaces.
MessageHandler setMessageHandler(MessageHandler handler);

// Without a handler (a program without a display) the text goes to the log and the answer is
// the one that changes nothing: Ok for a lone OK button, else Cancel, No or Abort.
MessageAnswer showMessage(MessageKind kind, const QString &text,
                          MessageButtons buttons = MessageButtons::Ok);

// The answer a box without a user gives.
MessageAnswer cautiousAnswer(MessageButtons buttons);

// The caption of the program's boxes: its title, set once at start. Kept apart from the
// application's display name, which the window system would append to every window's caption.
// Until it is set, boxes take the application's name. Answers the caption it replaces (empty
// when there was none).
QString setMessageCaption(QString caption);
QString messageCaption();

} // namespace platform
