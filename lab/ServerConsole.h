#pragma once
// The console side of the lab's servers: NCF files run line by line (LOAD, UNLOAD, SET,
// SEARCH ADD; every other line is kept as a console line), the server's search paths and SET
// values, and its DOS partition: a real folder of the lab, <lab>/servers/<SERVER>/C, that no
// client call reaches, only the agent. Every function runs inside a transaction that its
// caller holds; the building ones throw LabError on misuse.

#include "lab/Servers.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

namespace lab::console {

// A search path: a volume path ("SYS:PUBLIC") of kind 0, or a DOS path ("C:\NWSERVER") of any
// other kind.
struct SearchPath
{
    int kind = 0;
    QString path;
};

// In the order the server searches them; the agent numbers them from 1.
QList<SearchPath> searchPaths(sql::Database &db, const servers::Server &server);
void addSearchPath(sql::Database &db, const servers::Server &server, const SearchPath &path);
// False when there is no search path of that number.
bool deleteSearchPath(sql::Database &db, const servers::Server &server, int index);

// SET values by name (without regard to case); empty when never set.
QString setParameter(sql::Database &db, const servers::Server &server, const QString &name);
void setSetParameter(sql::Database &db, const servers::Server &server, const QString &name,
                     const QString &value);

// The lines the console showed, oldest first.
void addConsoleLine(sql::Database &db, const servers::Server &server, const QDateTime &time,
                    const QString &line);
QStringList consoleLines(sql::Database &db, const servers::Server &server);

// The server's DOS partition on disk ("C:" is this folder); made when missing.
QString dosPartitionFolder(const QString &labFolder, const QString &serverName);
// The file a DOS path ("C:\NWSERVER\STARTUP.NCF", any case) stands for; empty for a path that
// is not on C: or leaves it.
QString dosPartitionFile(const QString &labFolder, const QString &serverName,
                         const QString &dosPath);

} // namespace lab::console
