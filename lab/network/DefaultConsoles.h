#pragma once
// The default network's servers as their consoles know them (see DefaultNetwork.h): what each
// module file says of itself, the DOS partitions, and the start of each server, which loads
// its modules the way a real one does (the operating system, STARTUP.NCF from the DOS
// partition, what the system loads by itself, AUTOEXEC.NCF), so that the NCF files and the
// module tables agree.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace lab {

class Builder;

// The file of a module the default network's servers carry, with the header that module has
// on a server of that major version. A name the network does not know gets a plain header.
QByteArray defaultModuleImage(const QString &fileName, int serverMajor);

// Writes the servers' DOS partitions and starts FS1, FS2 and LEGACY: their module files and
// SYS:SYSTEM\AUTOEXEC.NCF must be in place.
void startDefaultServers(Builder &b);

} // namespace lab
