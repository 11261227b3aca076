/*
 * Talks to the agent module on a NetWare server and keeps that module up to date. A request is an
 * opcode byte with its arguments, sent by StdAgentRequest through the agent's NCP extension;
 * AskValue and AskDone wrap it for callers that have a connection reference rather than an open
 * handle. On top of these stand queries and commands for connections, open files, search paths and
 * the copying of files between the server's DOS partition and its volumes. EnsureAgentModule does
 * not need a running agent: it compares file times, copies a newer module to the server, loads it
 * and checks that its extension appeared.
 */
#include "nw/uKORD_NLM.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uVol.h"
#include "nwclient/Bytes.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <atomic>

namespace nw {
namespace {

Q_LOGGING_CATEGORY(lcAgent, "nw.agent")

std::atomic<bool> gLocalDisk{true};

QByteArray Opcode(nwc::Std3Opcode op)
{
    return QByteArray(1, char(op));
}

QByteArray OpcodeWith(nwc::Std3Opcode op, std::uint32_t value)
{
    return nwc::ByteWriter().u8(op).u32(value).data();
}

// A request whose reply is one 32-bit value, on a handle of its own; -1 on every failure.
std::int32_t AskValue(nwc::ConnRef ConnRef, const QByteArray &Request)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return -1;
    QByteArray reply;
    if (!StdAgentRequest(handle.Handle(), Request, reply))
        return -1;
    nwc::ByteReader answer(reply);
    const std::int32_t value = answer.i32();
    return answer.ok() ? value : -1;
}

// A request whose reply is not read: whether it succeeded.
bool AskDone(nwc::ConnRef ConnRef, const QByteArray &Request)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    QByteArray reply;
    return StdAgentRequest(handle.Handle(), Request, reply);
}

QByteArray FileNamePart(const QByteArray &Path)
{
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf(':'));
    return Path.mid(cut + 1);
}

QString SystemFileUNC(nwc::ConnRef ConnRef, const QString &FileName)
{
    return VolPathToUNC(ConnRef, "SYS:SYSTEM\\" + AnsiToOemStr(FileName));
}

// Invalid when the server has no such file.
QDateTime ServerFileTime(nwc::ConnRef ConnRef, const QString &FileName)
{
    const QString unc = SystemFileUNC(ConnRef, FileName);
    nwc::WsFileInfo info;
    if (unc.isEmpty() || NWClient().workstationFiles().getFileInfo(unc, info) != 0)
        return {};
    return info.modified;
}

// Servers keep a file's time in steps of two seconds; the workstation's finer time of the same
// file would always look later than the server's copy of it.
qint64 ServerTimeStep(const QDateTime &Time)
{
    const qint64 seconds = Time.toSecsSinceEpoch();
    // Rounds down to an even second: 1001 and 1000 both become 1000, so they count as the same
    // time.
    return seconds - (seconds & 1);
}

// Without a local file there is nothing to offer, so the answer is false; a local file with no
// valid time on the server gives true. Equal times give false, which keeps an up-to-date module
// from being unloaded and copied again.
bool LocalAgentNewerThan(const QString &FileName, const QDateTime &OnServer)
{
    const QFileInfo local(platform::programFile(FileName));
    if (!local.exists())
        return false;
    return !OnServer.isValid() || ServerTimeStep(local.lastModified()) > ServerTimeStep(OnServer);
}

// A plain copy of the program's file over the server's, keeping its modification time as a
// file copy does.
bool CopyAgentToServer(nwc::ConnRef ConnRef, const QString &FileName)
{
    THourglass hourglass;
    const QString local = platform::programFile(FileName);
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAgent) << "cannot read" << local << file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QDateTime modified = QFileInfo(local).lastModified();
    const QString unc = SystemFileUNC(ConnRef, FileName);
    nwc::WorkstationFiles &files = NWClient().workstationFiles();
    if (unc.isEmpty() || files.writeFile(unc, bytes, false) != 0) {
        qCWarning(lcAgent) << "cannot copy" << FileName << "to" << unc;
        return false;
    }
    // LocalAgentNewerThan compares these times later. Stamped with the moment of copying, the
    // server's file would look newer than a local version built before that moment, and that
    // update would be passed over.
    files.setFileTimes(unc, {}, modified);
    return true;
}

} // namespace

bool RP_LocalDisk()
{
    return gLocalDisk.load();
}

bool SetRP_LocalDisk(bool on)
{
    return gLocalDisk.exchange(on);
}

// The first byte of Request is the opcode, which must be known to std3Op; its entry also tells how
// long a reply to ask for. An empty request, an unknown opcode and a server without the extension
// are refused before the request is sent.
bool StdAgentRequest(nwc::ConnHandle Handle, const QByteArray &Request, QByteArray &Reply)
{
    Reply.clear();
    const nwc::Std3Op *op = Request.isEmpty() ? nullptr : nwc::std3Op(std::uint8_t(Request.at(0)));
    if (!op)
        return false;
    const std::int32_t id = GetNCPExtensionID(Handle, StdAgentExtension);
    if (id < 0)
        return false;
    if (NWClient().ncpExtensions().request(Handle, std::uint32_t(id), Request, op->replyLength,
                                           Reply) != 0)
        return false;
    // Cuts off excess bytes but does not lengthen a short reply, which is why readers still check
    // answer.ok().
    Reply.truncate(op->replyLength);
    return true;
}

std::int32_t GetConnInactiveMinutesH(nwc::ConnHandle Handle, std::uint32_t ConnNumber)
{
    QByteArray reply;
    if (!StdAgentRequest(Handle, OpcodeWith(nwc::Std3InactiveMinutes, ConnNumber), reply))
        return -1;
    nwc::ByteReader answer(reply);
    // Only the low 16 bits count: 0x00010005 gives 5. The result is therefore 0 to 65535 and
    // cannot be mistaken for the -1 of a failure.
    const std::uint32_t minutes = answer.u32() & 0xFFFF;
    return answer.ok() ? std::int32_t(minutes) : -1;
}

bool IsNCPExtensionRegistered(nwc::ConnRef ConnRef, const QByteArray &ExtName)
{
    ConnHandleScope handle(ConnRef);
    return handle.IsOpen() && GetNCPExtensionID(handle.Handle(), ExtName) != -1;
}

bool IsServerLocalAccessAllowed(nwc::ConnRef ConnRef)
{
    if (!RP_LocalDisk() || !ConsolePrivileges())
        return false;
    // StdAgentRequest sends nothing to a server without the agent: its handle is the only one.
    ConnHandleScope handle(ConnRef);
    QByteArray reply;
    if (!handle.IsOpen() || !StdAgentRequest(handle.Handle(), Opcode(nwc::Std3LocalAccess), reply))
        return false;
    nwc::ByteReader answer(reply);
    const std::uint8_t allowed = answer.u8();
    return answer.ok() && allowed != 0;
}

// Gives a volume path for a file on the server's DOS partition. If the file is visible under
// DosFatPrefix, that path is enough; otherwise the agent is asked to copy it to a volume and
// answers with the copy's path. No value means that neither way worked.
std::optional<QByteArray> DosFileOnVolume(nwc::ConnRef ConnRef, const QByteArray &DosPath)
{
    const QByteArray mounted = DosFatPrefix + DosPath;
    if (NWFileExists(ConnRef, ExtractParentDir(mounted), FileNamePart(mounted)))
        return mounted;
    // The path travels zero-terminated, so a zero byte inside it would end it early and name
    // another file.
    if (DosPath.size() > nwc::Std3MaxDosPath || DosPath.contains('\0'))
        return std::nullopt;
    THourglass hourglass;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return std::nullopt;
    const QByteArray request =
        nwc::ByteWriter().u8(nwc::Std3CopyDosToVolume).zeroTerminated(DosPath).data();
    QByteArray reply;
    if (!StdAgentRequest(handle.Handle(), request, reply))
        return std::nullopt;
    nwc::ByteReader answer(reply);
    const QByteArray copy = answer.zeroTerminated();
    if (!answer.ok() || copy.isEmpty())
        return std::nullopt;
    return copy;
}

QByteArray CopyDosFileToVolume(nwc::ConnRef ConnRef, const QByteArray &DosPath)
{
    // There is a path in every case: when neither way worked it is the one under DosFatPrefix, so
    // opening it may still fail.
    return DosFileOnVolume(ConnRef, DosPath).value_or(DosFatPrefix + DosPath);
}

// The counterpart of DosFileOnVolume, for carrying an edited copy back. A path that starts with
// DosFatPrefix is the file itself, so there is nothing to copy. The length limit applies to both
// paths together, and a request over it is not sent but reported as a failed save.
bool CopyVolumeFileToDos(nwc::ConnRef ConnRef, const QByteArray &DosPath, const QByteArray &VolPath)
{
    if (VolPath.startsWith(DosFatPrefix))
        return true;
    bool saved = false;
    nwc::ByteWriter request;
    request.u8(nwc::Std3CopyVolumeToDos).zeroTerminated(DosPath).zeroTerminated(VolPath);
    if (DosPath.size() + VolPath.size() <= nwc::Std3MaxCopyBackPaths && request.ok()) {
        THourglass hourglass;
        saved = AskDone(ConnRef, request.data());
    }
    // The edit lives only in the volume copy now: the user must hear that it did not arrive.
    if (!saved)
        platform::showMessage(platform::MessageKind::Error,
                              QCoreApplication::translate("uKORD_NLM", "Can not save file: %1")
                                  .arg(OemToAnsiStr(FileNamePart(DosPath))));
    return saved;
}

// No value means that the list could not be asked for; an empty list means that the agent gave no
// paths. GetSearchPathString depends on the difference.
std::optional<QList<TSearchPath>> GetServerSearchPaths(nwc::ConnRef ConnRef)
{
    if (!ConsolePrivileges())
        return std::nullopt;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen() || GetNCPExtensionID(handle.Handle(), StdAgentExtension) < 0)
        return std::nullopt;
    THourglass hourglass;
    QList<TSearchPath> paths;
    QByteArray reply;
    // Indexes count from 1; the first refused index is past the last path. An answer that
    // cannot be read ends the list as a refusal does.
    // A server keeps a handful of search paths; an agent that answers every index is not
    // asked for ever.
    constexpr std::uint32_t MostSearchPaths = 1024;
    for (std::uint32_t index = 1;
         index <= MostSearchPaths &&
         StdAgentRequest(handle.Handle(), OpcodeWith(nwc::Std3GetSearchPath, index), reply);
         ++index) {
        nwc::ByteReader answer(reply);
        const std::int32_t kind = answer.i32();
        const QByteArray path = answer.zeroTerminated();
        if (!answer.ok())
            break;
        paths.append({path, kind});
    }
    return paths;
}

// Each listed path is followed by a semicolon, the last one too. Kind 0 is turned into UNC form;
// other kinds are taken as DOS paths and written as they are, with C: for an empty one. When the
// list could not be asked for, the answer is SYS:SYSTEM alone, without a semicolon.
QString GetSearchPathString(nwc::ConnRef ConnRef, bool IncludeDos)
{
    const std::optional<QList<TSearchPath>> paths = GetServerSearchPaths(ConnRef);
    if (!paths)
        return VolPathToUNC(ConnRef, "SYS:SYSTEM");
    QString text;
    for (const TSearchPath &path : *paths) {
        if (path.Kind == 0)
            text += PathToUNC(ConnRef, OemToAnsiStr(path.Path)) + QLatin1Char(';');
        else if (IncludeDos)
            text += (path.Path.isEmpty() ? QStringLiteral("C:") : OemToAnsiStr(path.Path)) +
                    QLatin1Char(';');
    }
    return text;
}

bool DeleteSearchPath(nwc::ConnRef ConnRef, std::int32_t Index)
{
    THourglass hourglass;
    return AskDone(ConnRef, OpcodeWith(nwc::Std3DeleteSearchPath, std::uint32_t(Index)));
}

bool AddSearchPath(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    if (Path.size() > nwc::Std3MaxSearchPath || Path.contains('\0'))
        return false;
    THourglass hourglass;
    return AskDone(ConnRef, nwc::ByteWriter()
                                .u8(nwc::Std3AddSearchPath)
                                .fixedText(Path, nwc::Std3SearchPathField)
                                .data());
}

std::int32_t GetOpenFileCount(nwc::ConnRef ConnRef)
{
    return AskValue(ConnRef, Opcode(nwc::Std3OpenFileCount));
}

std::int32_t GetLicensedConnCount(nwc::ConnRef ConnRef)
{
    return AskValue(ConnRef, Opcode(nwc::Std3LicensedConnections));
}

std::int32_t GetInactiveConnCount(nwc::ConnRef ConnRef, std::int32_t Minutes)
{
    return AskValue(ConnRef, OpcodeWith(nwc::Std3InactiveCount, std::uint32_t(Minutes)));
}

std::int32_t ClearOneConnection(nwc::ConnRef ConnRef, std::uint32_t ConnNumber)
{
    return AskValue(ConnRef, OpcodeWith(nwc::Std3ClearConnection, ConnNumber));
}

std::int32_t ClearInactiveConnections(nwc::ConnRef ConnRef, std::int32_t Minutes,
                                      bool EvenWithOpenFiles)
{
    // The request is six bytes long: the opcode, four bytes of minutes and one flag byte, in the
    // order the agent reads them.
    return AskValue(ConnRef, nwc::ByteWriter()
                                 .u8(nwc::Std3ClearInactive)
                                 .u32(std::uint32_t(Minutes))
                                 .u8(EvenWithOpenFiles ? 1 : 0)
                                 .data());
}

void UnloadAgentNLM(nwc::ConnRef ConnRef, const QByteArray &Name)
{
    // Neither a missing connection nor the outcome of the unload is reported to the caller.
    ConnHandleScope handle(ConnRef);
    if (handle.IsOpen())
        NWClient().serverManagement().unloadModule(handle.Handle(), Name);
}

bool IsLocalAgentNewer(nwc::ConnRef ConnRef, const QString &FileName)
{
    return LocalAgentNewerThan(FileName, ServerFileTime(ConnRef, FileName));
}

// Returns whether the extension is registered at the end. An outdated or absent module is dealt
// with before the extension is looked for, so that an old module still running is not taken for
// the current one. If the extension is not there, the module is loaded, whether or not a copy was
// made.
bool EnsureAgentModule(nwc::ConnRef ConnRef, const QString &NLMName, const QByteArray &ExtName)
{
    if (!ConsolePrivileges() || !IsServerVersionAtLeast(ConnRef, 4, 10))
        return false;
    // One question about the server's copy: whether it is there, and how old it is.
    const QDateTime onServer = ServerFileTime(ConnRef, NLMName);
    if (!onServer.isValid() || LocalAgentNewerThan(NLMName, onServer)) {
        UnloadAgentNLM(ConnRef, AnsiToOemStr(NLMName));
        // The extension may have been seen a moment ago; after the unload that answer is
        // wrong, and trusting it would leave the updated agent unloaded.
        ClearNCPExtensionCache();
        CopyAgentToServer(ConnRef, NLMName);
    }
    if (IsNCPExtensionRegistered(ConnRef, ExtName))
        return true;
    {
        ConnHandleScope handle(ConnRef);
        if (!handle.IsOpen())
            return false;
        NWClient().serverManagement().loadModule(handle.Handle(), AnsiToOemStr(NLMName));
        // The module needs time to start and register its extension; asking at once could find
        // nothing.
        SleepProcessingMessages(std::chrono::milliseconds(1000));
    }
    // The question above may have left a negative answer in the cache; without clearing it, the
    // newly loaded module would go unnoticed.
    ClearNCPExtensionCache();
    return IsNCPExtensionRegistered(ConnRef, ExtName);
}

} // namespace nw
