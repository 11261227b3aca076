#pragma once
// The console side of the lab's servers: NCF files run line by line (LOAD, UNLOAD, SET,
// SEARCH ADD, SEARCH DEL; every other line is kept as a console line), the server's search
// paths and SET values, and its DOS partition: a real folder of the lab,
// <lab>/servers/<SERVER>/C, that no client call reaches, only the agent. Every function runs
// inside a transaction that its caller holds; the building ones throw LabError on misuse.

#include "lab/server/Servers.h"
#include "lab/server/SetParameters.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <utility>

namespace lab::server::console {

// Kinds of search paths, as the agent reports them: a volume path, or a path on the server's
// DOS partition (any kind but 0).
constexpr int VolumePathKind = 0;
constexpr int DosPathKind = 1;
// Longest search path the server keeps.
constexpr int MaxSearchPathLength = 255;
// Most lines one run of a console line or an NCF file carries out, those of the NCF files it
// names included; empty lines and comments do not count.
constexpr int MaxNcfLines = 4096;

// A search path: a volume path ("SYS:PUBLIC") of kind 0, or a DOS path ("C:\NWSERVER") of any
// other kind.
struct SearchPath
{
    int kind = VolumePathKind;
    QString path;
};

// In the order the server searches them; the agent numbers them from 1.
QList<SearchPath> searchPaths(db::Database &db, const servers::Server &server);
// Appends the path as it stands (building: every server starts with SYS:SYSTEM). Throws
// LabError for an empty or over-long path.
void addSearchPath(db::Database &db, const servers::Server &server, const SearchPath &path);
// False when there is no search path of that number.
bool deleteSearchPath(db::Database &db, const servers::Server &server, int index);
// SEARCH ADD as the console checks it: a volume path ("SYS:PUBLIC") of a folder that exists
// on a mounted volume, or a folder of the DOS partition ("C:\NWSERVER"), of kind DosPathKind.
// NoSuchVolume for a volume that is not mounted, InvalidPath for anything else (another drive,
// a path that leaves the partition, a folder that is not there, a path too long), FileExists
// when the server searches it already.
// position (from 1) inserts before that search path; 0 or past the end appends.
nwc::Completion searchAdd(db::Database &db, const servers::Server &server, const QString &path,
                          int position = 0);

// SET values (see SetParameters.h) by name, in any case and with any blanks, as the console
// shows them; empty for a name the server has no parameter of.
QString setParameter(db::Database &db, const servers::Server &server, const QString &name);
// Building: sets a value as the console takes it, startup-only ones included. Throws LabError
// with the console's complaint when the value is refused.
void setSetParameter(db::Database &db, const servers::Server &server, const QString &name,
                     const QString &value, const QDateTime &now);
// The values that differ from their defaults, by the server's names, in its order.
QList<std::pair<QString, QString>> setParameters(db::Database &db, const servers::Server &server);

// The lines the console showed, oldest first.
void addConsoleLine(db::Database &db, const servers::Server &server, const QDateTime &time,
                    const QString &line);
QStringList consoleLines(db::Database &db, const servers::Server &server);

// A console line with the number it was kept under (numbers only grow).
struct ConsoleLine
{
    std::int64_t id = 0;
    QDateTime time;
    QString text;
};
// The last count lines kept after the line numbered after, oldest first.
QList<ConsoleLine> lastConsoleLines(db::Database &db, const servers::Server &server, int count,
                                    std::int64_t after = 0);
// The number of the newest console line; 0 while there is none.
std::int64_t lastConsoleLineId(db::Database &db, const servers::Server &server);

// Runs one console line as an NCF file runs it: LOAD, UNLOAD, SET name = value (a value the
// server refuses is kept with the complaint), SEARCH ADD [position] path and SEARCH DEL number
// are carried out; a line that names an NCF file of
// SYS:SYSTEM runs it; empty lines and comments (# or ;) are skipped; every other line is kept
// as a console line. A line that fails is kept as well, followed by the server's complaint.
// A run that reaches MaxNcfLines runs nothing more and says so on the console.
void runConsoleLine(db::Database &db, const servers::Server &server, const QString &line,
                    const QDateTime &now);
// Runs a line typed at the console's prompt, which shows the line already: LOAD, UNLOAD, SET,
// SEARCH and an NCF file's name are carried out as runConsoleLine does, but what the console
// adds is what the server answers (a loaded module's banner, a value set or asked for, the
// search paths, a complaint). False, with nothing run or kept, for any other line.
bool runTypedLine(db::Database &db, const servers::Server &server, const QString &line,
                  const QDateTime &now);
// Runs an NCF file line by line, on past failing lines. A bare name (".NCF" added when it has
// no extension) is a file of SYS:SYSTEM; a volume path names a file of a mounted volume, a
// C: path a file of the DOS partition. ModuleNotFound when there is no such file;
// InvalidParameter, after the lines that fit, when the run would go past MaxNcfLines. Run with
// When::Starting, as the server runs STARTUP.NCF, its SET lines may set startup-only values.
nwc::Completion runNcfFile(db::Database &db, const servers::Server &server, const QString &fileName,
                           const QDateTime &now, setparams::When when = setparams::When::Running);

// The server's DOS partition on disk ("C:" is this folder); made when missing with create,
// else where it would be made.
QString dosPartitionFolder(const QString &labFolder, const QString &serverName, bool create = true);
// The file a DOS path ("C:\NWSERVER\STARTUP.NCF", any case) stands for, whether or not it
// exists: existing folders and files are found in any case, the rest is named in capitals.
// Empty for a path that is not on C: or leaves it.
QString dosPartitionFile(const QString &labFolder, const QString &serverName,
                         const QString &dosPath);

// Whether the user (0: nobody logged in) is a console operator of the server: whoever holds
// the Supervisor right on the root of its SYS volume.
bool isConsoleOperator(db::Database &db, const servers::Server &server, nwc::ObjectId user);

} // namespace lab::server::console
