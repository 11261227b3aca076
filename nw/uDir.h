#pragma once
// Directory entries: information and attributes, single and tree-wide changes, trustees and
// effective rights, name lists, new folders, space limits, DOS date-time and code-page
// conversions. Any thread may call these, except the tree walks, whose error boxes belong to
// the main thread.

#include "nwclient/Entries.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

namespace nw {

// Rights of the user on the path, 0 to 0xFFFF; -65536 when they cannot be read.
std::int32_t GetEffectiveRightsH(nwc::ConnHandle Handle, const QByteArray &Path);

// Between the server's OEM code page and the workstation's text; empty stays empty.
QString OemToAnsiStr(const QByteArray &S);
QByteArray AnsiToOemStr(const QString &S);

} // namespace nw
