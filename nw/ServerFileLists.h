#pragma once
// The server's configuration and log files as the server page lists them: two tables of the
// files every server may have, and the lists of those that exist on a server (the tables' files,
// the files of the usual directories matching the usual masks, and those of the module search
// path's directories). Files of the DOS partition ("C:\...") are always listed from the tables;
// whether the page offers them is the page's question. Each path is listed once: a file that a
// table names is not listed again as a mask's match. Main thread (the search path is read
// through the one-shot agent).

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>

namespace nw {

// "Label=PATH": the label the page shows, the path the lists use.
const QStringList &ConfigFileTable();
const QStringList &LogFileTable();

// One file of a list: its name and path in upper case, and whether a table named it.
struct TServerFile
{
    QByteArray Name;
    QByteArray Path;
    bool FromTable = false;

    // "NAME=PATH"
    QByteArray Entry() const { return Name + '=' + Path; }
    // A file of the server's DOS partition, reached only through the agent.
    bool IsDosFile() const;
    bool operator==(const TServerFile &) const = default;
};

// Appends the files of the server: the table's entries first (those of the volumes only when
// they exist), then the masks' matches in SYS:SYSTEM, SYS:ETC (and SYS: for logs), then those of
// every other directory of the search path. A directory that cannot be read lists nothing.
void ListConfigFiles(nwc::ConnRef ConnRef, QList<TServerFile> &List);
void ListLogFiles(nwc::ConnRef ConnRef, QList<TServerFile> &List);

} // namespace nw
