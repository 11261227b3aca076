/*
 * Turns completion codes into readable text and into exceptions. Both check functions return
 * quietly for zero and throw for any other value, so a caller can wrap every call's result in one.
 * CheckNWError builds its message from the text table and stores the code per thread before it
 * throws, which is what LastNWError reads back. CheckNDSError uses neither the table nor that
 * stored code.
 */
#include "nw/uNWError.h"

#include <QtCore/QCoreApplication>

namespace nw {
namespace {

// A zero code returns before the store, so a later success does not reset this.
thread_local std::int32_t tLastNWError = 0;

// The text is the untranslated source string; the lookup translates it at each call, so the table
// can stay constexpr.
struct ErrorText
{
    std::int32_t code;
    const char *text;
};

// Two codes share "Access denied"; each keeps its own entry so translators see both.
constexpr ErrorText kErrorTexts[] = {
    {0x0203, QT_TRANSLATE_NOOP("NWError", "Unable to mount specified volume")},
    {0x8801, QT_TRANSLATE_NOOP("NWError", "Invalid connection")},
    {0x8905, QT_TRANSLATE_NOOP("NWError", "Access denied")},
    {0x8980, QT_TRANSLATE_NOOP("NWError", "File locked by another station")},
    {0x8982, QT_TRANSLATE_NOOP("NWError", "You don't have sufficient rights to open the file")},
    {0x8989, QT_TRANSLATE_NOOP("NWError", "You don't have sufficient rights for searching")},
    {0x898A, QT_TRANSLATE_NOOP("NWError", "You don't have sufficient rights to delete entry")},
    {0x898B, QT_TRANSLATE_NOOP("NWError", "You don't have sufficient rights to rename entry")},
    {0x898C, QT_TRANSLATE_NOOP("NWError", "You don't have sufficient rights to modify entry")},
    {0x898E, QT_TRANSLATE_NOOP("NWError", "File is in use")},
    {0x8990, QT_TRANSLATE_NOOP("NWError", "File is \"read-only\"")},
    {0x8992, QT_TRANSLATE_NOOP("NWError", "File already exists")},
    {0x8996, QT_TRANSLATE_NOOP("NWError", "Directory does not exist")},
    {0x8998, QT_TRANSLATE_NOOP("NWError", "Volume does not exist")},
    {0x8999, QT_TRANSLATE_NOOP("NWError", "Directory full")},
    {0x899B, QT_TRANSLATE_NOOP("NWError", "Invalid directory handle")},
    {0x899C, QT_TRANSLATE_NOOP("NWError", "Invalid path")},
    {0x89A0, QT_TRANSLATE_NOOP("NWError", "Directory is not empty")},
    {0x89A1, QT_TRANSLATE_NOOP("NWError", "I/O Error")},
    {0x89A8, QT_TRANSLATE_NOOP("NWError", "Access denied")},
    {0x89BF, QT_TRANSLATE_NOOP("NWError", "Invalid name space")},
    {0x89C6, QT_TRANSLATE_NOOP("NWError", "Attempt to use console without operator privileges")},
    {0x89FC, QT_TRANSLATE_NOOP("NWError", "Selected object does not exist")},
    {0x89FD, QT_TRANSLATE_NOOP("NWError", "Invalid station number")},
    {0x89FE, QT_TRANSLATE_NOOP("NWError", "Rights not found")},
    {0x89FF, QT_TRANSLATE_NOOP("NWError", "Invalid access or hardware error")},
};

// Pads with zeros up to minDigits but never cuts: 0x203 with 4 gives "0203", while -601 cast to
// unsigned gives "FFFFFDA7".
QString hex(std::uint32_t value, int minDigits)
{
    return QStringLiteral("%1").arg(value, minDigits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// The UTF-8 copy is kept as a member because what() hands out a pointer into it, which must live
// as long as the exception.
Exception::Exception(const QString &message, int helpContext)
    : FMessage(message), FWhat(message.toUtf8()), FHelpContext(helpContext)
{
}

TNWException::TNWException(const QString &message, std::int32_t errorCode)
    : Exception(message), FErrorCode(errorCode)
{
}

TNDSException::TNDSException(const QString &message, std::int32_t errorCode)
    : Exception(message), FErrorCode(errorCode)
{
}

QString GetNWErrorText(std::int32_t code)
{
    if (code == 0)
        return {};
    // This label stays when the table has no entry, so 0x8888 gives "Error code: (8888)", while
    // 0x8801 gives "Invalid connection (8801)".
    QString text = QCoreApplication::translate("NWError", "Error code:");
    for (const ErrorText &entry : kErrorTexts) {
        if (entry.code == code) {
            text = QCoreApplication::translate("NWError", entry.text);
            break;
        }
    }
    return text + QStringLiteral(" (") + hex(static_cast<std::uint32_t>(code), 4) +
           QLatin1Char(')');
}

void CheckNWError(const QString &msg, std::int32_t code)
{
    if (code == 0)
        return;
    // Stored before the throw, so that a handler can already read it through LastNWError.
    tLastNWError = code;
    throw TNWException(msg + QChar(13) + GetNWErrorText(code), code);
}

void CheckNDSError(const QString &callName, std::int32_t code)
{
    if (code == 0)
        return;
    throw TNDSException(
        QStringLiteral("NDS: %1 code %2").arg(callName, hex(static_cast<std::uint32_t>(code), 8)),
        code);
}

std::int32_t LastNWError()
{
    return tLastNWError;
}

} // namespace nw
