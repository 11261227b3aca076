#pragma once
// Names cross the client interface as bytes in the workstation's OEM code page; the lab keeps
// them as text. Every conversion between the two goes through these two functions.

#include "platform/CodePage.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace lab::server {

inline QString fromOem(const QByteArray &bytes)
{
    return platform::oemToUnicode(bytes);
}

inline QByteArray toOem(const QString &text)
{
    return platform::unicodeToOem(text);
}

} // namespace lab::server
