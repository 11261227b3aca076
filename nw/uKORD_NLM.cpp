#include "nw/uKORD_NLM.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uVol.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QtEndian>
#include <atomic>

namespace nw {
namespace {

Q_LOGGING_CATEGORY(lcAgent, "nw.agent")

std::atomic<bool> gLocalDisk{true};

void AppendU32(QByteArray &request, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    request.append(bytes, 4);
}

QByteArray Opcode(TStdAgentOp op)
{
    return QByteArray(1, char(op));
}

QByteArray OpcodeWith(TStdAgentOp op, std::uint32_t value)
{
    QByteArray request = Opcode(op);
    AppendU32(request, value);
    return request;
}

// A request whose reply is one 32-bit value, on a handle of its own; -1 on every failure.
std::int32_t AskValue(nwc::ConnRef ConnRef, const QByteArray &Request)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return -1;
    QByteArray reply;
    if (!StdAgentRequest(handle.Handle(), Request, 4, reply, 4))
        return -1;
    return qFromLittleEndian<std::int32_t>(reply.constData());
}

// A request whose reply is not read: whether it succeeded.
bool AskDone(nwc::ConnRef ConnRef, const QByteArray &Request, std::uint16_t ReplyCapacity)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    QByteArray reply;
    return StdAgentRequest(handle.Handle(), Request, ReplyCapacity, reply);
}

// Text from from up to its terminator; none when the agent left no terminator in its reply.
std::optional<QByteArray> ZeroTerminated(const QByteArray &bytes, qsizetype from)
{
    const qsizetype end = from < bytes.size() ? bytes.indexOf('\0', from) : -1;
    if (end < 0)
        return std::nullopt;
    return bytes.mid(from, end - from);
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
    return seconds - (seconds & 1);
}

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

bool StdAgentRequest(nwc::ConnHandle Handle, const QByteArray &Request,
                     std::uint16_t ReplyCapacity, QByteArray &Reply, int MinReply)
{
    Reply.clear();
    const std::int32_t id = GetNCPExtensionID(Handle, StdAgentExtension);
    if (id < 0)
        return false;
    if (NWClient().ncpExtensions().request(Handle, std::uint32_t(id), Request, ReplyCapacity,
                                           Reply) != 0)
        return false;
    Reply.truncate(ReplyCapacity);
    return Reply.size() >= MinReply;
}

std::int32_t GetConnInactiveMinutesH(nwc::ConnHandle Handle, std::uint32_t ConnNumber)
{
    QByteArray reply;
    if (!StdAgentRequest(Handle, OpcodeWith(SA_ConnInactiveMinutes, ConnNumber), 4, reply, 4))
        return -1;
    return qFromLittleEndian<std::uint16_t>(reply.constData());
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
    return handle.IsOpen() &&
           StdAgentRequest(handle.Handle(), Opcode(SA_LocalAccess), 1, reply, 1) &&
           reply.at(0) != 0;
}

std::optional<QByteArray> DosFileOnVolume(nwc::ConnRef ConnRef, const QByteArray &DosPath)
{
    const QByteArray mounted = DosFatPrefix + DosPath;
    if (NWFileExists(ConnRef, ExtractParentDir(mounted), FileNamePart(mounted)))
        return mounted;
    if (DosPath.size() > SA_MaxDosPath || DosPath.contains('\0'))
        return std::nullopt;
    THourglass hourglass;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return std::nullopt;
    QByteArray request = Opcode(SA_CopyDosToVolume);
    request.append(DosPath).append('\0');
    QByteArray reply;
    if (!StdAgentRequest(handle.Handle(), request, 201, reply))
        return std::nullopt;
    const std::optional<QByteArray> copy = ZeroTerminated(reply, 0);
    if (!copy || copy->isEmpty())
        return std::nullopt;
    return copy;
}

QByteArray CopyDosFileToVolume(nwc::ConnRef ConnRef, const QByteArray &DosPath)
{
    return DosFileOnVolume(ConnRef, DosPath).value_or(DosFatPrefix + DosPath);
}

bool CopyVolumeFileToDos(nwc::ConnRef ConnRef, const QByteArray &DosPath,
                         const QByteArray &VolPath)
{
    if (VolPath.startsWith(DosFatPrefix))
        return true;
    bool saved = false;
    if (DosPath.size() + VolPath.size() <= SA_MaxCopyBackPaths && !DosPath.contains('\0') &&
        !VolPath.contains('\0')) {
        THourglass hourglass;
        QByteArray request = Opcode(SA_CopyVolumeToDos);
        request.append(DosPath).append('\0').append(VolPath).append('\0');
        saved = AskDone(ConnRef, request, 1);
    }
    // The edit lives only in the volume copy now: the user must hear that it did not arrive.
    if (!saved)
        platform::showMessage(platform::MessageKind::Error,
                              QCoreApplication::translate("uKORD_NLM", "Can not save file: %1")
                                  .arg(OemToAnsiStr(FileNamePart(DosPath))));
    return saved;
}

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
         StdAgentRequest(handle.Handle(), OpcodeWith(SA_GetSearchPath, index), 505, reply, 5);
         ++index) {
        const std::optional<QByteArray> path = ZeroTerminated(reply, 4);
        if (!path)
            break;
        paths.append({*path, qFromLittleEndian<std::int32_t>(reply.constData())});
    }
    return paths;
}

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
    return AskDone(ConnRef, OpcodeWith(SA_DeleteSearchPath, std::uint32_t(Index)), 4);
}

bool AddSearchPath(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    if (Path.size() > SA_MaxSearchPath || Path.contains('\0'))
        return false;
    THourglass hourglass;
    QByteArray request = Opcode(SA_AddSearchPath) + Path;
    request.append(QByteArray(2 + SA_MaxSearchPath - request.size(), '\0'));
    return AskDone(ConnRef, request, 4);
}

std::int32_t GetOpenFileCount(nwc::ConnRef ConnRef)
{
    return AskValue(ConnRef, Opcode(SA_OpenFileCount));
}

std::int32_t GetLicensedConnCount(nwc::ConnRef ConnRef)
{
    return AskValue(ConnRef, Opcode(SA_LicensedConnCount));
}

std::int32_t GetInactiveConnCount(nwc::ConnRef ConnRef, std::int32_t Minutes)
{
    return AskValue(ConnRef, OpcodeWith(SA_InactiveConnCount, std::uint32_t(Minutes)));
}

std::int32_t ClearOneConnection(nwc::ConnRef ConnRef, std::uint32_t ConnNumber)
{
    return AskValue(ConnRef, OpcodeWith(SA_ClearConnection, ConnNumber));
}

std::int32_t ClearInactiveConnections(nwc::ConnRef ConnRef, std::int32_t Minutes,
                                      bool EvenWithOpenFiles)
{
    QByteArray request = OpcodeWith(SA_ClearInactiveConns, std::uint32_t(Minutes));
    request.append(char(EvenWithOpenFiles ? 1 : 0));
    return AskValue(ConnRef, request);
}

void UnloadAgentNLM(nwc::ConnRef ConnRef, const QByteArray &Name)
{
    ConnHandleScope handle(ConnRef);
    if (handle.IsOpen())
        NWClient().serverManagement().unloadModule(handle.Handle(), Name);
}

bool IsLocalAgentNewer(nwc::ConnRef ConnRef, const QString &FileName)
{
    return LocalAgentNewerThan(FileName, ServerFileTime(ConnRef, FileName));
}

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
        SleepProcessingMessages(std::chrono::milliseconds(1000));
    }
    ClearNCPExtensionCache();
    return IsNCPExtensionRegistered(ConnRef, ExtName);
}

} // namespace nw
