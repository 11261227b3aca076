#pragma once
// Names cross the client interface as OEM bytes; the lab keeps them as text. Every conversion
// between the two goes through these two functions, so that switching the lab to the
// workstation's code page is a change in one place. Latin-1 keeps every byte as it is.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace lab {

inline QString fromOem(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

inline QByteArray toOem(const QString &text)
{
    return text.toLatin1();
}

} // namespace lab
