#pragma once
// Server modules and console commands through the client's server-management calls: the
// loaded modules with their versions, loading and unloading, NCF files, console lines run
// through a temporary NCF file, the server's clock, the server's version, and the file servers
// and NDS trees a server's bindery knows. No routine raises: lists hold what was read before a
// failure, the others answer completion codes. A server whose answers cannot be progress fails
// there: a module page that lists no module not listed before, a bindery object handed out
// again, or more than the maxima below. Each routine opens its own handle from the connection
// reference and closes it before it returns, but for the clock's, which take the caller's
// handle. Any thread, except ExecuteConsoleCommands, which shows the wait cursor: main thread.

#include "nwclient/ServerManagement.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace nw {

// Names of module types 0 to 11; later types are shown by their file's extension.
extern const char *const ModuleTypeNames[12];
// Modules are asked for in pages of this many.
constexpr std::uint32_t ModulePageSize = 128;
// No page is asked for from this start number on: a server runs a few hundred modules, and
// one still answering full pages here would answer them for ever.
constexpr std::uint32_t MaxLoadedModules = 16384;
// Objects of one type a bindery scan takes at most: far more file servers or trees than any
// network advertises.
constexpr int MaxBinderyObjects = 65536;
// The console lines of ExecuteConsoleCommands go through this file in SYS:SYSTEM.
inline constexpr const char *TempNcfFileName = "KORD_TMP.NCF";

// One row of the NLM page.
struct TModuleItem
{
    QString Caption;          // upper-case file name
    std::uint32_t Number = 0; // the server's module number
    QStringList SubItems;     // version, date, name, copyright, type
    int ImageIndex = 0;       // 0 module, 1 LAN driver, 2 patch, 3 disk driver, 4 name space
    int StateIndex = -1;      // 1: the operating system's own module
};

// A fix of the operating system rather than a module of its own.
bool IsPatchModule(const QByteArray &FileName, const QByteArray &Name);
// "4.11A": minor in two digits, the revision as a letter (a blank for none).
QString ModuleVersionText(std::uint32_t Major, std::uint32_t Minor, std::uint32_t Revision);

void GetLoadedModuleItems(nwc::ConnRef ConnRef, QList<TModuleItem> &Items, bool ShowPatches);
// Each module's upper-case file name once, with its module number.
void GetLoadedModuleNames(nwc::ConnRef ConnRef, QList<QPair<QByteArray, std::uint32_t>> &List);
// "CLIB.NLM=4.1102,06/21/1999,NetWare C Library" per loaded module, for stored
// configurations; the version always with a point.
void GetModuleVersionList(nwc::ConnRef ConnRef, QStringList &List);
// Name may be a path and may lack its extension: "sys:system\zp5lib" asks for ZP5LIB.NLM.
bool IsNLMLoaded(nwc::ConnRef ConnRef, const QByteArray &Name);

// The server's completion code (0: done), or -1 when no handle opens.
std::int32_t LoadNLM(nwc::ConnRef ConnRef, const QByteArray &CommandLine);
std::int32_t UnloadNLM(nwc::ConnRef ConnRef, const QByteArray &Name);
std::int32_t ExecuteNCF(nwc::ConnRef ConnRef, const QByteArray &FileName);
// Runs Lines as console commands: writes them to the temporary NCF file, has the server run
// it and deletes it again, whatever happened. The handle's open code when no handle opens, -1
// when the file cannot be written, else the code of running it.
std::int32_t ExecuteConsoleCommands(nwc::ConnRef ConnRef, const QStringList &Lines);

// The server's clock (local wall time, as the server shows it), read by any connection and set
// by a console operator, through the caller's open handle; the client's completion code (0:
// done). Setting refuses a date or time that does not exist and leaves the clock as it was.
std::uint32_t GetServerDateTime(nwc::ConnHandle Handle, nwc::ServerDateTime &Value);
std::uint32_t SetServerDateTime(nwc::ConnHandle Handle, const nwc::ServerDateTime &Value);

// Whether the server takes new logins (its console's DISABLE LOGIN turns them away), asked of
// a console operator's open handle; the client's completion code (0: Enabled was set;
// NoConsoleRights without the rights). Enabled is left as it was on a failure.
std::uint32_t GetServerLoginStatus(nwc::ConnHandle Handle, bool &Enabled);
// Turns the server's logins on or off (its console's ENABLE LOGIN and DISABLE LOGIN); the
// client's completion code.
std::uint32_t SetServerLogin(nwc::ConnHandle Handle, bool Enable);
// Transaction tracking, as GetServerLoginStatus and SetServerLogin; servers of 4.02 or later
// answer UnknownRequest (their console alone turns it).
std::uint32_t GetServerTtsStatus(nwc::ConnHandle Handle, bool &Enabled);
std::uint32_t SetServerTts(nwc::ConnHandle Handle, bool Enable);
// Downs the server: every connection to it goes, this one's too. Without Force a server with
// files open elsewhere refuses; the client's completion code.
std::uint32_t DownServer(nwc::ConnHandle Handle, bool Force);

// Major + minor / 100; 0 when the server cannot be asked.
double GetServerVersion(nwc::ConnRef ConnRef);

// File servers (bindery type 0x0400) and advertised NDS trees (0x7802) the server knows, added
// to List; each name once, compared without regard to case.
void GetServerList(nwc::ConnRef ConnRef, QStringList &List);
void GetTreeList(nwc::ConnRef ConnRef, QStringList &List);
// Appends the strings of Source that Dest lacks, compared without regard to case.
void AddNewStrings(QStringList &Dest, const QStringList &Source);

} // namespace nw
