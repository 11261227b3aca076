#pragma once
// Where the suite keeps the files that travel with the program (STATIONS.INI, TASKS, WORK,
// COMPARE, params). Any thread may call these.

#include <QtCore/QString>

namespace platform {

// The folder of the running executable, or $NODEWARDEN_PROGRAM_DIR when that is set.
QString programFolder();

// A file or folder beside the program. Backslashes in name separate folders, since callers
// carry the relative paths the suite has always used ("TASKS\\NIGHTLY.TSK").
QString programFile(const QString &name);

} // namespace platform
