#include "lab/agents/Std3Agent.h"

#include "lab/db/LabLog.h"
#include "lab/server/ConnTable.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DiskNames.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/Simulation.h"
#include "lab/server/SystemFolder.h"
#include "nwclient/Bytes.h"

#include <QtCore/QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>

namespace lab::agents {

using namespace nwc::cc;

namespace {

// Files of the DOS partition the agent copies are configuration files; a larger one is refused
// rather than read into memory whole.
constexpr qint64 MaxCopySize = 4 * 1024 * 1024;

// The file name part of a DOS path: what its copy on the volume is called, in capitals as DOS
// names are.
QByteArray fileNamePart(const QByteArray &path)
{
    const qsizetype cut =
        std::max(path.lastIndexOf('\\'), std::max(path.lastIndexOf('/'), path.lastIndexOf(':')));
    return path.mid(cut + 1).toUpper();
}

// What a handler has to go on; it answers through reply, which the module fills with zeros to
// the opcode's reply length.
struct Serving
{
    db::Database &db;
    const server::RequestContext &context;
    const server::servers::Server &server;
    const Std3Request &r;
    const QDateTime &now;
    bool operatorRights;
    QByteArray &reply;
};

QByteArray u32(std::uint32_t value)
{
    return nwc::ByteWriter().u32(value).data();
}

// The connection the request came through is in use this very moment, whatever the table says
// of its last request.
std::int64_t minutesOf(const server::RequestContext &context, const server::ServerConnection &c,
                       const QDateTime &now)
{
    if (c.number == context.connectionNumber)
        return 0;
    return std::max<std::int64_t>(server::conntable::lastActivity(c).secsTo(now) / 60, 0);
}

nwc::Completion localAccess(Serving &s)
{
    s.reply = nwc::ByteWriter().u8(1).data();
    return Success;
}

nwc::Completion copyDosToVolume(Serving &s)
{
    const QString lab = server::labFolder(s.db);
    const QString file =
        server::console::dosPartitionFile(lab, s.server.name, server::fromOem(s.r.dosPath));
    const QByteArray name = fileNamePart(s.r.dosPath);
    // A link on the partition is no file of it: the copy is refused, not led elsewhere.
    if (file.isEmpty() || name.isEmpty() ||
        server::disk::kind(lab, file) != server::disk::Kind::File)
        return InvalidPath;
    QFile in;
    if (!server::disk::open(in, lab, file, QIODevice::ReadOnly))
        return errno == ELOOP ? InvalidPath : IoError;
    const qint64 size = in.size();
    if (size > MaxCopySize)
        return IoError;
    const QByteArray contents = in.read(MaxCopySize + 1);
    // A file that grew past the limit since its size was read is not cut short.
    if (contents.size() > MaxCopySize || !in.atEnd())
        return IoError;
    if (contents.size() != size)
        return IoError;

    server::fs::Location folder;
    const QByteArray folderPath(Std3CopyFolder);
    if (server::fs::resolve(s.db, s.server, std::nullopt, folderPath, server::fs::Match::Any,
                            folder) != Success) {
        server::fs::Location system;
        const QByteArray parent = folderPath.left(folderPath.lastIndexOf('\\'));
        if (const nwc::Completion rc = server::fs::resolve(s.db, s.server, std::nullopt, parent,
                                                           server::fs::Match::Any, system))
            return rc;
        if (const nwc::Completion rc = server::fs::createDirectory(
                s.db, system, folderPath.mid(folderPath.lastIndexOf('\\') + 1), 0, s.now, &folder))
            return rc;
    }
    server::fs::Location written;
    if (const nwc::Completion rc =
            server::fs::writeFile(s.db, folder, name, contents, 0, s.now, &written))
        return rc;
    const QByteArray volumePath =
        server::toOem(written.volume.name) + ':' + server::toOem(written.path).replace('/', '\\');
    // The path and its terminator fill the reply at most.
    nwc::ByteWriter reply;
    reply.zeroTerminated(volumePath);
    if (!reply.ok() || reply.size() > nwc::std3Op(s.r.opcode)->replyLength)
        return InvalidPath;
    s.reply = volumePath;
    return Success;
}

nwc::Completion copyVolumeToDos(Serving &s)
{
    server::fs::Location from;
    if (const nwc::Completion rc = server::fs::resolve(s.db, s.server, std::nullopt, s.r.volumePath,
                                                       server::fs::Match::Any, from))
        return rc;
    const std::optional<server::fs::Entry> e = server::fs::entry(s.db, from);
    if (!e || e->directory)
        return InvalidPath;
    // A console operator reads what the operator's own rights let read: Supervisor of SYS is no
    // right on another volume.
    if ((server::fs::effectiveRights(s.db, s.server, from, s.context.userId) & nwc::TR_READ) == 0)
        return NoOpenRights;
    if (e->size > std::uint64_t(MaxCopySize))
        return IoError;
    const QString lab = server::labFolder(s.db);
    const QString target =
        server::console::dosPartitionFile(lab, s.server.name, server::fromOem(s.r.dosPath));
    // The target is a file or nothing yet, in a folder of the partition. A link on the way is
    // no folder of it; one in the target's place is not written through, as on a volume.
    const server::disk::Kind targetKind =
        target.isEmpty() ? server::disk::Kind::Other : server::disk::kind(lab, target);
    if ((targetKind != server::disk::Kind::File && targetKind != server::disk::Kind::None &&
         targetKind != server::disk::Kind::Link) ||
        server::disk::kind(lab, target.left(target.lastIndexOf(u'/'))) !=
            server::disk::Kind::Folder)
        return InvalidPath;
    QFile in;
    if (!server::disk::open(in, from.volume.labFolder, from.nativePath(), QIODevice::ReadOnly))
        return IoError;
    const QByteArray contents = in.read(MaxCopySize + 1);
    // A file that grew past the limit since its size was read is not cut short.
    if (contents.size() > MaxCopySize || !in.atEnd())
        return IoError;
    // The old file stays whole until the new one is: written beside it and renamed over.
    if (!server::disk::save(lab, target, contents)) {
        qCWarning(db::logAgents) << "cannot write" << target << std::strerror(errno);
        return IoError;
    }
    s.reply = nwc::ByteWriter().u8(0).data();
    return Success;
}

nwc::Completion getSearchPath(Serving &s)
{
    const QList<server::console::SearchPath> paths = server::console::searchPaths(s.db, s.server);
    if (s.r.value > std::uint32_t(paths.size()))
        return NoSuchObject;
    const server::console::SearchPath &path = paths.at(s.r.value - 1);
    // The kind, then as much of the path as leaves room for its terminator.
    const qsizetype room = nwc::std3Op(s.r.opcode)->replyLength - 4 - 1;
    s.reply = nwc::ByteWriter()
                  .u32(std::uint32_t(path.kind))
                  .bytes(server::toOem(path.path).left(room))
                  .data();
    return Success;
}

nwc::Completion deleteSearchPath(Serving &s)
{
    if (s.r.value > std::uint32_t(std::numeric_limits<int>::max()) ||
        !server::console::deleteSearchPath(s.db, s.server, int(s.r.value)))
        return NoSuchObject;
    s.reply = u32(0);
    return Success;
}

nwc::Completion addSearchPath(Serving &s)
{
    if (const nwc::Completion rc =
            server::console::searchAdd(s.db, s.server, server::fromOem(s.r.path)))
        return rc;
    s.reply = u32(0);
    return Success;
}

nwc::Completion openFileCount(Serving &s)
{
    // As the server counts them: the files known by name or the count of each connection.
    s.reply = u32(server::screens::openFileCount(s.db, s.server));
    return Success;
}

nwc::Completion clearConnection(Serving &s)
{
    // Clearing answers its own code in the reply, as the server's clear call would; the agent
    // answers through the caller's connection, and clearing that would cut the caller off in
    // the middle of its own request.
    nwc::Completion cleared = Success;
    if (!s.operatorRights)
        cleared = NoConsoleRights;
    else if (s.r.value == s.context.connectionNumber)
        cleared = AccessDenied;
    else if (!server::conntable::clearConnection(s.db, s.server.key, s.r.value))
        cleared = BadStationNumber;
    s.reply = u32(std::uint32_t(cleared));
    return Success;
}

nwc::Completion inactiveMinutes(Serving &s)
{
    for (const server::ServerConnection &c :
         server::conntable::serverConnections(s.db, s.server.key)) {
        if (c.number == s.r.value) {
            s.reply =
                u32(std::uint32_t(std::min<std::int64_t>(minutesOf(s.context, c, s.now), 0xFFFF)));
            return Success;
        }
    }
    return BadStationNumber;
}

nwc::Completion clearInactive(Serving &s)
{
    std::uint32_t cleared = 0;
    for (const server::ServerConnection &c :
         server::conntable::serverConnections(s.db, s.server.key)) {
        if (c.number == s.context.connectionNumber || minutesOf(s.context, c, s.now) < s.r.value ||
            (c.openFiles > 0 && !s.r.evenWithOpenFiles))
            continue;
        if (server::conntable::clearConnection(s.db, s.server.key, c.number))
            ++cleared;
    }
    s.reply = u32(cleared);
    return Success;
}

nwc::Completion licensedConnections(Serving &s)
{
    s.reply = u32(std::uint32_t(std::max(s.server.licensedConnections, 0)));
    return Success;
}

nwc::Completion inactiveCount(Serving &s)
{
    std::uint32_t count = 0;
    for (const server::ServerConnection &c :
         server::conntable::serverConnections(s.db, s.server.key))
        if (minutesOf(s.context, c, s.now) >= std::int64_t(s.r.value))
            ++count;
    s.reply = u32(count);
    return Success;
}

// Each opcode's handler, in the order of the protocol's table.
struct Std3Handler
{
    nwc::Std3Opcode opcode;
    nwc::Completion (*serve)(Serving &);
};

constexpr Std3Handler Handlers[] = {
    {nwc::Std3LocalAccess, &localAccess},
    {nwc::Std3CopyDosToVolume, &copyDosToVolume},
    {nwc::Std3CopyVolumeToDos, &copyVolumeToDos},
    {nwc::Std3GetSearchPath, &getSearchPath},
    {nwc::Std3DeleteSearchPath, &deleteSearchPath},
    {nwc::Std3AddSearchPath, &addSearchPath},
    {nwc::Std3OpenFileCount, &openFileCount},
    {nwc::Std3ClearConnection, &clearConnection},
    {nwc::Std3InactiveMinutes, &inactiveMinutes},
    {nwc::Std3ClearInactive, &clearInactive},
    {nwc::Std3LicensedConnections, &licensedConnections},
    {nwc::Std3InactiveCount, &inactiveCount},
};

constexpr bool handlersFollowTheProtocol()
{
    if (std::size(Handlers) != std::size(nwc::Std3Ops))
        return false;
    for (std::size_t i = 0; i < std::size(Handlers); ++i) {
        if (Handlers[i].opcode != nwc::Std3Ops[i].opcode)
            return false;
    }
    return true;
}
static_assert(handlersFollowTheProtocol(), "one handler per opcode, in the protocol's order");

class Std3Module final : public server::ModuleInstance
{
public:
    nwc::Completion request(const server::RequestContext &context, const QByteArray &bytes,
                            QByteArray &reply) override
    {
        Std3Request r;
        if (const nwc::Completion rc = parseStd3Request(bytes, r))
            return rc;
        if (!context.lab)
            return RequesterFailure;
        server::Lab &lab = *context.lab;
        const QDateTime now = lab.clock().now();
        const nwc::Std3Op &op = *nwc::std3Op(r.opcode);
        const bool counts = r.opcode == nwc::Std3OpenFileCount ||
                            r.opcode == nwc::Std3LicensedConnections ||
                            r.opcode == nwc::Std3InactiveCount;
        const auto serve = [&](db::Database &db) -> nwc::Completion {
            const std::optional<server::servers::Server> server =
                server::servers::byKey(db, context.serverKey);
            if (!server)
                return InvalidConnection;
            // The counts of connections and files are the server's as it stands now: its
            // stations move on to the present moment first.
            if (counts)
                server::simulation::catchUp(db, *server, now);
            const bool operatorRights =
                server::console::isConsoleOperator(db, *server, context.userId);
            // The server's own files and settings are the console operator's alone.
            if (op.consoleRights && !operatorRights)
                return NoConsoleRights;
            Serving s{db, context, *server, r, now, operatorRights, reply};
            return Handlers[&op - nwc::Std3Ops].serve(s);
        };
        const nwc::Completion rc =
            op.writes || counts ? lab.store().write(serve) : lab.store().read(serve);
        if (rc == Success && reply.size() < op.replyLength)
            reply.append(QByteArray(op.replyLength - reply.size(), '\0'));
        return rc;
    }
};

server::ModuleClass std3Class(const char *fileName, const QString &description)
{
    server::ModuleClass c;
    c.fileName = QString::fromLatin1(fileName);
    c.description = description;
    c.majorVersion = 3;
    c.minorVersion = 0;
    c.revision = 2;
    c.copyright = QStringLiteral("(C) Copyright 1997-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 2, 9);
    c.extensions = {server::ExtensionDef{QByteArray(nwc::Std3Extension), 3, 0, 2}};
    c.create = [](const server::ModuleEnvironment &) -> std::unique_ptr<server::ModuleInstance> {
        return std::make_unique<Std3Module>();
    };
    return c;
}

} // namespace

nwc::Completion parseStd3Request(const QByteArray &bytes, Std3Request &request)
{
    request = Std3Request{};
    nwc::ByteReader in(bytes);
    const nwc::Std3Op *op = nwc::std3Op(in.u8());
    if (!op)
        return InvalidParameter;
    request.opcode = op->opcode;
    switch (op->fields) {
    case nwc::Std3Fields::None:
        break;
    case nwc::Std3Fields::Index:
        // Search paths are numbered from 1.
        request.value = in.u32();
        if (request.value == 0)
            in.fail();
        break;
    case nwc::Std3Fields::Value:
        request.value = in.u32();
        break;
    case nwc::Std3Fields::ValueAndFlag: {
        request.value = in.u32();
        const std::uint8_t even = in.u8();
        if (even > 1)
            in.fail();
        request.evenWithOpenFiles = even == 1;
        break;
    }
    case nwc::Std3Fields::DosPath:
        request.dosPath = in.zeroTerminated();
        if (request.dosPath.isEmpty() || request.dosPath.size() > nwc::Std3MaxDosPath)
            in.fail();
        break;
    case nwc::Std3Fields::DosAndVolumePath:
        request.dosPath = in.zeroTerminated();
        request.volumePath = in.zeroTerminated();
        if (request.dosPath.isEmpty() || request.volumePath.isEmpty() ||
            request.dosPath.size() + request.volumePath.size() > nwc::Std3MaxCopyBackPaths)
            in.fail();
        break;
    case nwc::Std3Fields::SearchPathField: {
        // The path, its terminator within the field, zeros to the end.
        const QByteArray field = in.bytes(nwc::Std3SearchPathField);
        const qsizetype end = field.indexOf('\0');
        if (end <= 0 || field.mid(end).count('\0') != field.size() - end)
            in.fail();
        request.path = field.left(end);
        break;
    }
    }
    // Nothing may follow the fields: the texts end the request, the rest have fixed lengths.
    return in.atEnd() ? Success : InvalidParameter;
}

server::ModuleClass std3ModuleClass()
{
    server::ModuleClass c = std3Class(Std3FileName, QStringLiteral("Nodewarden Standard Agent"));
    c.needs = {QString::fromLatin1(CalNlm32FileName)};
    return c;
}

server::ModuleClass std3OldModuleClass()
{
    return std3Class(Std3OldFileName,
                     QStringLiteral("Nodewarden Standard Agent for NetWare 4.10 and earlier"));
}

} // namespace lab::agents
