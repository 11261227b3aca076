#pragma once
// What the search-path sub-page decides without a display: the texts of a row, the path a new
// entry takes and whether the server can take it, and the AUTOEXEC.NCF line that mirrors it.
// Any thread.

#include <QtCore/QString>

namespace console {

// "Server Path" for a volume path (kind 0), "DOS Path" for any other kind.
QString SearchPathTypeText(int Kind);
// The path, or "(default directory)" for the empty one.
QString SearchPathShownText(const QString &Path);

// A non-empty path ends with '\'.
QString WithTrailingBackslash(const QString &Path);

enum class TSearchPathCheck {
    Ok,
    NoVolume, // neither a volume path ("SYS:APPS\") nor one of the DOS partition ("C:\NWSERVER\")
    TooLong,  // more than the server keeps of a search path
};
// The longest path the server keeps; a longer one is refused whole, since a path cut short is
// another directory than the one AUTOEXEC.NCF would name.
int MaxSearchPathLength();
TSearchPathCheck CheckSearchPath(const QString &Path);

// The line of AUTOEXEC.NCF that adds the path at the server's start.
QString SearchAddLine(const QString &Path);
// Where that file is on every server.
inline constexpr const char *AutoexecNcfPath = "SYS:SYSTEM\\AUTOEXEC.NCF";

} // namespace console
