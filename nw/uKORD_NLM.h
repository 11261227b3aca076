#pragma once
// The one-shot agent (ZP5LIB.NLM, extension ORVEK:STD3): short questions that the client
// cannot answer (the server's search paths, files on its DOS partition, counts and clearing of
// connections), and installing, loading and unloading the agent modules on a server.
//
// Readers answer, they never raise: counts give -1, Boolean routines False, lists none. Each
// routine opens its own handle from the connection reference and closes it before it returns.
// Main thread, except IsNCPExtensionRegistered, which workers also call.

#include "nwclient/Std3.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace nw {

// Extensions and the module files that register them.
inline constexpr const char *StdAgentExtension = nwc::Std3Extension;
inline constexpr const char *RemoteProcessExtension = "ORVEK:CS3";
inline constexpr const char *RemoteConsoleExtension = "ORVEK:RC3";
inline constexpr const char *StdAgentNLM = "ZP5LIB.NLM";
inline constexpr const char *StdAgentOldNLM = "ZP5LIB0.NLM"; // servers before 4.11
inline constexpr const char *RemoteProcessNLM = "ZP5CS.NLM";
inline constexpr const char *RemoteConsoleNLM = "ZP5RC.NLM";

// What a copy of a DOS file is called while the server's DOS partition is mounted as a volume.
inline constexpr const char *DosFatPrefix = "DOSFAT_";

// "Enable access to server local files" of the options; True until the options are applied.
// The setter answers the value it replaces.
bool RP_LocalDisk();
bool SetRP_LocalDisk(bool on);

// One request to the one-shot agent on a handle the caller holds (the connection scan keeps
// one for many requests). False, with nothing sent, when the extension is not registered or
// the request's opcode is none of the agent's. Reply holds what the agent sent, at most its
// opcode's reply length; a reader of it answers as if refused when the fields it reads are not
// all there, since a reply cut short is no answer.
bool StdAgentRequest(nwc::ConnHandle Handle, const QByteArray &Request, QByteArray &Reply);
// Opcode 202 on a held handle: the minutes the connection has been inactive, -1 on failure.
std::int32_t GetConnInactiveMinutesH(nwc::ConnHandle Handle, std::uint32_t ConnNumber);

bool IsNCPExtensionRegistered(nwc::ConnRef ConnRef, const QByteArray &ExtName);

// The server's DOS partition.
bool IsServerLocalAccessAllowed(nwc::ConnRef ConnRef);
// The volume path of an editable copy of DosPath ("C:\NWSERVER\STARTUP.NCF"): the file itself
// while the partition is mounted as a volume, else a copy the agent makes; none when neither is
// possible.
std::optional<QByteArray> DosFileOnVolume(nwc::ConnRef ConnRef, const QByteArray &DosPath);
// The same, with DOSFAT_ + DosPath when neither is possible.
QByteArray CopyDosFileToVolume(nwc::ConnRef ConnRef, const QByteArray &DosPath);
// Writes an edited copy back to DosPath; a copy edited in place needs nothing. On failure shows
// "Can not save file: %s" and answers False, so the caller knows the edit did not reach the
// server.
bool CopyVolumeFileToDos(nwc::ConnRef ConnRef, const QByteArray &DosPath,
                         const QByteArray &VolPath);

// Search paths, numbered from 1 in the server's order.
struct TSearchPath
{
    QByteArray Path;       // OEM, as the server keeps it
    std::int32_t Kind = 0; // 0 a volume path, anything else a DOS path
};
std::optional<QList<TSearchPath>> GetServerSearchPaths(nwc::ConnRef ConnRef);
// "\\FS1\SYS\SYSTEM;C:\NWSERVER;" ... ; the UNC form of SYS:SYSTEM alone when the agent does
// not answer.
QString GetSearchPathString(nwc::ConnRef ConnRef, bool IncludeDos);
bool DeleteSearchPath(nwc::ConnRef ConnRef, std::int32_t Index);
// False, with nothing sent, for a path longer than the agent takes: a path cut short would
// add a different search path than the one asked for.
bool AddSearchPath(nwc::ConnRef ConnRef, const QByteArray &Path);

// Counts and clearing of connections; -1 when the agent cannot be asked.
std::int32_t GetOpenFileCount(nwc::ConnRef ConnRef);
std::int32_t GetLicensedConnCount(nwc::ConnRef ConnRef);
std::int32_t GetInactiveConnCount(nwc::ConnRef ConnRef, std::int32_t Minutes);
// The server's completion code of clearing the connection (0: cleared).
std::int32_t ClearOneConnection(nwc::ConnRef ConnRef, std::uint32_t ConnNumber);
std::int32_t ClearInactiveConnections(nwc::ConnRef ConnRef, std::int32_t Minutes,
                                      bool EvenWithOpenFiles);

// Agent modules.
void UnloadAgentNLM(nwc::ConnRef ConnRef, const QByteArray &Name);
// The copy of FileName beside the program is newer than the one in the server's SYS:SYSTEM; a
// missing file counts as the oldest possible.
bool IsLocalAgentNewer(nwc::ConnRef ConnRef, const QString &FileName);
// Brings the module up to date on the server and loads it when its extension is absent, with
// console-operator rights on a server of 4.10 or later (nothing otherwise). True when the
// extension is registered afterwards.
bool EnsureAgentModule(nwc::ConnRef ConnRef, const QString &NLMName, const QByteArray &ExtName);

} // namespace nw
