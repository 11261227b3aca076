#pragma once
// NetWare failures as exceptions, and the texts of completion codes. Any thread may call these.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <exception>

namespace nw {

// Base of the suite's exceptions: a message to show and a help context.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message, int helpContext = 0);
    const QString &Message() const noexcept { return FMessage; }
    int HelpContext() const noexcept { return FHelpContext; }
    const char *what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
    int FHelpContext;
};

// A failed NetWare client call: the operation's text, CR, the code's text.
class TNWException : public Exception
{
public:
    TNWException(const QString &message, std::int32_t errorCode);
    std::int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
    std::int32_t FErrorCode;
};

// A failed NDS call: "NDS: <call> code <8 hex digits>".
class TNDSException : public Exception
{
public:
    TNDSException(const QString &message, std::int32_t errorCode);
    std::int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
    std::int32_t FErrorCode;
};

// "" for 0; else the code's text, " (", the code in upper-case hex with at least four digits
// (all eight for a negative code), ")".
QString GetNWErrorText(std::int32_t code);

// Raises TNWException(msg + CR + GetNWErrorText(code)) for a nonzero code and remembers the
// code as this thread's last NetWare error.
void CheckNWError(const QString &msg, std::int32_t code);

// Raises TNDSException("NDS: <callName> code <8 hex digits>") for a nonzero code.
void CheckNDSError(const QString &callName, std::int32_t code);

// The code of the last TNWException that CheckNWError raised on the calling thread (0 before
// any). Kept per thread: a worker's failure must not change what the main thread reads right
// after catching its own exception.
std::int32_t LastNWError();

} // namespace nw
