#pragma once
// The test for the network client that the setup program makes before it installs: the client's
// library of calls is loaded for the test only, its initialisation entry is called with (0, 0),
// and the library is released again. The client counts as present exactly when the library
// loads, has the entry, and the entry answers 0.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace setup {

// Which library is loaded and which entry is called. A path without a '/' is looked for beside
// the program first (a distribution carries the library beside its setup program), then as the
// loader looks for libraries (LD_LIBRARY_PATH, the program's run path, the system's folders).
struct TClientLibrary
{
    QString Path;
    QByteArray Entry;
};

// The client's library of calls: libnwcalls.so, entry NWCallsInit(uint32, uint32).
TClientLibrary DefaultClientLibrary();
// The library the check loads (the default unless replaced).
TClientLibrary ClientLibrary();
// Replaces the library the check loads (tests); answers the one it replaces.
TClientLibrary SetClientLibrary(TClientLibrary library);

// Loads ClientLibrary(), calls its entry with (0, 0) and releases it, also when the entry
// raises. False when the library does not load, has no such entry, answers anything but 0, or
// raises.
bool IsClientPresent();
bool IsClientPresent(const TClientLibrary &library);
// The same, with programFolder standing for the program's own folder.
bool IsClientPresent(const TClientLibrary &library, const QString &programFolder);

// What the check hands the loader for library.Path: the file of that name in programFolder
// when the path has no '/' and the file is there, else the path itself.
QString ClientLibraryFile(const QString &path, const QString &programFolder);

} // namespace setup
