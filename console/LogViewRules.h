#pragma once
// What the log file viewer decides without a window: the size text of its status bar, which
// failures to open a log leave the viewer closed without a box, the printed lines of a log
// (each cut to the printer's line buffer) and clearing a log in place. Clearing goes through
// the workstation's files: any thread that may call the library.

#include "nwclient/CompletionCodes.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace console {

// The characters of one printed line: a line buffer of 1024 bytes, zero-terminated.
inline constexpr int LogPrintedLineChars = 1023;

// "Size: 2,048 KB": the bytes in kilobytes rounded to the nearest whole one, with Locale's
// thousands separators.
QString LogSizeText(qint64 Bytes, const QLocale &Locale = QLocale());

// An open that fails because the log is not there or not readable (missing, no rights, a path
// that leads nowhere, the disk failing) leaves the viewer closed without a box; any other
// failure is shown.
bool IsQuietLogOpenFailure(nwc::Completion Code);

// The printed lines: every line of Lines, or the selection from line FirstLine, column
// FirstColumn to line LastLine before column EndColumn (0-based, columns as shown), the
// columns before the selection blanked in its first line. Each line cut at
// LogPrintedLineChars.
QStringList LogPrintedLines(const QStringList &Lines);
QStringList LogPrintedLines(const QStringList &Lines, int FirstLine, int FirstColumn, int LastLine,
                            int EndColumn);

// Empties the log at Path (a UNC path) where it stands, so that its trustees, owner and
// attributes stay; answers why it could not (the server holding it open: FileInUse; a
// read-only log: ReadOnly; no rights: NoOpenRights; ...).
nwc::Completion ClearLogFile(const QString &Path);

} // namespace console
