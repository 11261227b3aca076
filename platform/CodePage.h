#pragma once
// OEM code pages of NetWare servers. Any thread may call these: the tables are constant and the
// current page is an atomic.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace platform {

// The pages with a table. Any other number falls back to 437, the page of most servers.
bool isKnownOemCodePage(int page);

// The page that names without an explicit page are read in: 437, unless setOemCodePage chose
// another or $NODEWARDEN_OEM_CODEPAGE named one when the page was first asked for.
int oemCodePage();
// A page without a table sets 437. Answers the page it replaces.
int setOemCodePage(int page);

// Every byte is converted; a NUL inside a name is a character like any other.
QString oemToUnicode(const QByteArray &oem);
QString oemToUnicode(const QByteArray &oem, int page);
// A character the page cannot hold becomes '?', one per character (not per UTF-16 unit).
QByteArray unicodeToOem(const QString &text);
QByteArray unicodeToOem(const QString &text, int page);

// Upper-cases as the server does for names: ASCII letters, and the page's other letters where
// the page also holds their capital.
QByteArray oemUpper(const QByteArray &oem);
QByteArray oemUpper(const QByteArray &oem, int page);

} // namespace platform
