#include "lab/agents/Std3Agent.h"

#include "lab/agents/Bytes.h"
#include "lab/db/LabLog.h"
#include "lab/server/ConnTable.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <algorithm>
#include <limits>

namespace lab::agents {

using namespace nwc::cc;

namespace {

// Files of the DOS partition the agent copies are configuration files; a larger one is refused
// rather than read into memory whole.
constexpr qint64 MaxCopySize = 4 * 1024 * 1024;

// The text of bytes from..end, which must be one zero-terminated text ending the request.
std::optional<QByteArray> lastText(const QByteArray &bytes, qsizetype from)
{
    if (from >= bytes.size() || bytes.back() != '\0')
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\0', from);
    if (end != bytes.size() - 1)
        return std::nullopt;
    return bytes.mid(from, end - from);
}

QByteArray u32(std::uint32_t value)
{
    QByteArray bytes;
    appendLe<std::uint32_t>(bytes, value);
    return bytes;
}

// The file name part of a DOS path: what its copy on the volume is called, in capitals as DOS
// names are.
QByteArray fileNamePart(const QByteArray &path)
{
    const qsizetype cut =
        std::max(path.lastIndexOf('\\'), std::max(path.lastIndexOf('/'), path.lastIndexOf(':')));
    return path.mid(cut + 1).toUpper();
}

class Std3Module final : public ModuleInstance
{
public:
    nwc::Completion request(const RequestContext &context, const QByteArray &bytes,
                            QByteArray &reply) override
    {
        Std3Request r;
        if (const nwc::Completion rc = parseStd3Request(bytes, r))
            return rc;
        if (!context.lab)
            return RequesterFailure;
        Lab &lab = *context.lab;
        const QDateTime now = lab.clock().now();
        nwc::Completion rc = Success;
        if (r.opcode == Std3CopyDosToVolume || r.opcode == Std3CopyVolumeToDos ||
            r.opcode == Std3DeleteSearchPath || r.opcode == Std3AddSearchPath ||
            r.opcode == Std3ClearConnection || r.opcode == Std3ClearInactive)
            rc = lab.store().write(
                [&](sql::Database &db) { return serve(db, context, r, now, reply); });
        else
            rc = lab.store().read(
                [&](sql::Database &db) { return serve(db, context, r, now, reply); });
        if (rc == Success && reply.size() < std3ReplyLength(r.opcode))
            reply.append(QByteArray(std3ReplyLength(r.opcode) - reply.size(), '\0'));
        return rc;
    }

private:
    static nwc::Completion serve(sql::Database &db, const RequestContext &context,
                                 const Std3Request &r, const QDateTime &now, QByteArray &reply)
    {
        const std::optional<servers::Server> server = servers::byKey(db, context.serverKey);
        if (!server)
            return InvalidConnection;
        const bool operatorRights = console::isConsoleOperator(db, *server, context.userId);
        switch (r.opcode) {
        case Std3LocalAccess:
        case Std3CopyDosToVolume:
        case Std3CopyVolumeToDos:
        case Std3DeleteSearchPath:
        case Std3AddSearchPath:
        case Std3ClearInactive:
            // The server's own files and settings are the console operator's alone.
            if (!operatorRights)
                return NoConsoleRights;
            break;
        default:
            break;
        }

        switch (r.opcode) {
        case Std3LocalAccess:
            reply = QByteArray(1, '\x01');
            return Success;
        case Std3CopyDosToVolume:
            return copyDosToVolume(db, *server, r.dosPath, now, reply);
        case Std3CopyVolumeToDos:
            return copyVolumeToDos(db, *server, r.dosPath, r.volumePath, reply);
        case Std3GetSearchPath: {
            const QList<console::SearchPath> paths = console::searchPaths(db, *server);
            if (r.value > std::uint32_t(paths.size()))
                return NoSuchObject;
            const console::SearchPath &path = paths.at(r.value - 1);
            reply = u32(std::uint32_t(path.kind)) + toOem(path.path).left(500);
            return Success;
        }
        case Std3DeleteSearchPath:
            if (r.value > std::uint32_t(std::numeric_limits<int>::max()) ||
                !console::deleteSearchPath(db, *server, int(r.value)))
                return NoSuchObject;
            reply = u32(0);
            return Success;
        case Std3AddSearchPath:
            if (const nwc::Completion rc = console::searchAdd(db, *server, fromOem(r.path)))
                return rc;
            reply = u32(0);
            return Success;
        case Std3OpenFileCount: {
            std::uint32_t files = 0;
            for (const ServerConnection &c : conntable::serverConnections(db, server->key))
                files += c.openFiles;
            reply = u32(files);
            return Success;
        }
        case Std3ClearConnection:
            reply = u32(std::uint32_t(clearOne(db, context, *server, r.value, operatorRights)));
            return Success;
        case Std3InactiveMinutes: {
            const std::optional<std::int64_t> minutes =
                inactiveMinutes(db, context, server->key, r.value, now);
            if (!minutes)
                return BadStationNumber;
            reply = u32(std::uint32_t(std::min<std::int64_t>(*minutes, 0xFFFF)));
            return Success;
        }
        case Std3ClearInactive:
            reply = u32(clearInactive(db, context, server->key, r.value, r.evenWithOpenFiles, now));
            return Success;
        case Std3LicensedConnections:
            reply = u32(std::uint32_t(std::max(server->licensedConnections, 0)));
            return Success;
        case Std3InactiveCount: {
            std::uint32_t count = 0;
            for (const ServerConnection &c : conntable::serverConnections(db, server->key))
                if (minutesOf(context, c, now) >= std::int64_t(r.value))
                    ++count;
            reply = u32(count);
            return Success;
        }
        }
        return InvalidParameter;
    }

    // The connection the request came through is in use this very moment, whatever the
    // table says of its last request.
    static std::int64_t minutesOf(const RequestContext &context, const ServerConnection &c,
                                  const QDateTime &now)
    {
        if (c.number == context.connectionNumber)
            return 0;
        return std::max<std::int64_t>(conntable::lastActivity(c).secsTo(now) / 60, 0);
    }

    static std::optional<std::int64_t> inactiveMinutes(sql::Database &db,
                                                       const RequestContext &context,
                                                       std::int64_t server, std::uint32_t number,
                                                       const QDateTime &now)
    {
        for (const ServerConnection &c : conntable::serverConnections(db, server))
            if (c.number == number)
                return minutesOf(context, c, now);
        return std::nullopt;
    }

    static nwc::Completion clearOne(sql::Database &db, const RequestContext &context,
                                    const servers::Server &server, std::uint32_t number,
                                    bool operatorRights)
    {
        // Clearing answers its own code in the reply, as the server's clear call would.
        if (!operatorRights)
            return NoConsoleRights;
        // The agent answers through that connection: clearing it would cut the caller off in
        // the middle of its own request.
        if (number == context.connectionNumber)
            return AccessDenied;
        return conntable::clearConnection(db, server.key, number) ? Success : BadStationNumber;
    }

    static std::uint32_t clearInactive(sql::Database &db, const RequestContext &context,
                                       std::int64_t server, std::uint32_t minutes,
                                       bool evenWithOpenFiles, const QDateTime &now)
    {
        std::uint32_t cleared = 0;
        for (const ServerConnection &c : conntable::serverConnections(db, server)) {
            if (c.number == context.connectionNumber || minutesOf(context, c, now) < minutes ||
                (c.openFiles > 0 && !evenWithOpenFiles))
                continue;
            if (conntable::clearConnection(db, server, c.number))
                ++cleared;
        }
        return cleared;
    }

    static nwc::Completion copyDosToVolume(sql::Database &db, const servers::Server &server,
                                           const QByteArray &dosPath, const QDateTime &now,
                                           QByteArray &reply)
    {
        const QString file =
            console::dosPartitionFile(labFolder(db), server.name, fromOem(dosPath));
        const QFileInfo info(file);
        const QByteArray name = fileNamePart(dosPath);
        if (file.isEmpty() || name.isEmpty() || !info.isFile())
            return InvalidPath;
        if (info.size() > MaxCopySize)
            return IoError;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return IoError;
        const QByteArray contents = in.read(MaxCopySize + 1);
        // A file that grew past the limit since its size was read is not cut short.
        if (contents.size() > MaxCopySize || !in.atEnd())
            return IoError;
        if (contents.size() != info.size())
            return IoError;

        fs::Location folder;
        const QByteArray folderPath(Std3CopyFolder);
        if (fs::resolve(db, server, std::nullopt, folderPath, fs::Match::Any, folder) != Success) {
            fs::Location system;
            const QByteArray parent = folderPath.left(folderPath.lastIndexOf('\\'));
            if (const nwc::Completion rc =
                    fs::resolve(db, server, std::nullopt, parent, fs::Match::Any, system))
                return rc;
            if (const nwc::Completion rc = fs::createDirectory(
                    db, system, folderPath.mid(folderPath.lastIndexOf('\\') + 1), 0, now, &folder))
                return rc;
        }
        fs::Location written;
        if (const nwc::Completion rc = fs::writeFile(db, folder, name, contents, 0, now, &written))
            return rc;
        const QByteArray volumePath =
            toOem(written.volume.name) + ':' + toOem(written.path).replace('/', '\\');
        if (volumePath.size() > 200)
            return InvalidPath;
        reply = volumePath;
        return Success;
    }

    static nwc::Completion copyVolumeToDos(sql::Database &db, const servers::Server &server,
                                           const QByteArray &dosPath, const QByteArray &volumePath,
                                           QByteArray &reply)
    {
        fs::Location from;
        if (const nwc::Completion rc =
                fs::resolve(db, server, std::nullopt, volumePath, fs::Match::Any, from))
            return rc;
        const std::optional<fs::Entry> e = fs::entry(db, from);
        if (!e || e->directory)
            return InvalidPath;
        if (e->size > std::uint64_t(MaxCopySize))
            return IoError;
        const QString target =
            console::dosPartitionFile(labFolder(db), server.name, fromOem(dosPath));
        if (target.isEmpty() || QFileInfo(target).isDir() ||
            !QFileInfo(QFileInfo(target).absolutePath()).isDir())
            return InvalidPath;
        QFile in(from.diskPath());
        if (!in.open(QIODevice::ReadOnly))
            return IoError;
        const QByteArray contents = in.read(MaxCopySize + 1);
        // A file that grew past the limit since its size was read is not cut short.
        if (contents.size() > MaxCopySize || !in.atEnd())
            return IoError;
        // The old file stays whole until the new one is: written beside it and renamed over.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size() ||
            !out.commit()) {
            qCWarning(logAgents) << "cannot write" << target << out.errorString();
            return IoError;
        }
        reply = QByteArray(1, '\0');
        return Success;
    }
};

// Every request is refused until the remote console's screens are served by the lab: the
// workstation then shows the agent as present but not answering.
class Rc3Module final : public ModuleInstance
{
public:
    nwc::Completion request(const RequestContext &, const QByteArray &, QByteArray &reply) override
    {
        reply.clear();
        return NoMoreOrHardware;
    }
};

ModuleClass std3Class(const char *fileName, const QString &description)
{
    ModuleClass c;
    c.fileName = QString::fromLatin1(fileName);
    c.description = description;
    c.majorVersion = 3;
    c.minorVersion = 0;
    c.revision = 2;
    c.copyright = QStringLiteral("(C) Copyright 1997-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 2, 9);
    c.extensions = {ExtensionDef{QByteArray(Std3Extension), 3, 0, 2}};
    c.create = [](const ModuleEnvironment &) -> std::unique_ptr<ModuleInstance> {
        return std::make_unique<Std3Module>();
    };
    return c;
}

} // namespace

nwc::Completion parseStd3Request(const QByteArray &bytes, Std3Request &request)
{
    request = Std3Request{};
    if (bytes.isEmpty())
        return InvalidParameter;
    const std::uint8_t opcode = std::uint8_t(bytes.at(0));
    request.opcode = Std3Opcode(opcode);
    const auto fixed = [&](qsizetype length) { return bytes.size() == length; };
    switch (opcode) {
    case Std3LocalAccess:
    case Std3OpenFileCount:
    case Std3LicensedConnections:
        return fixed(1) ? Success : InvalidParameter;
    case Std3CopyDosToVolume: {
        const std::optional<QByteArray> path = lastText(bytes, 1);
        if (!path || path->isEmpty() || path->size() > Std3MaxDosPath)
            return InvalidParameter;
        request.dosPath = *path;
        return Success;
    }
    case Std3CopyVolumeToDos: {
        const qsizetype first = bytes.indexOf('\0', 1);
        if (first < 0)
            return InvalidParameter;
        const std::optional<QByteArray> volumePath = lastText(bytes, first + 1);
        if (!volumePath || first == 1 || volumePath->isEmpty() ||
            first - 1 + volumePath->size() > Std3MaxCopyBackPaths)
            return InvalidParameter;
        request.dosPath = bytes.mid(1, first - 1);
        request.volumePath = *volumePath;
        return Success;
    }
    case Std3GetSearchPath:
    case Std3DeleteSearchPath:
        // Search paths are numbered from 1.
        if (!fixed(5) || *readLe<std::uint32_t>(bytes, 1) == 0)
            return InvalidParameter;
        request.value = *readLe<std::uint32_t>(bytes, 1);
        return Success;
    case Std3ClearConnection:
    case Std3InactiveMinutes:
    case Std3InactiveCount:
        if (!fixed(5))
            return InvalidParameter;
        request.value = *readLe<std::uint32_t>(bytes, 1);
        return Success;
    case Std3ClearInactive: {
        if (!fixed(6))
            return InvalidParameter;
        const std::uint8_t even = std::uint8_t(bytes.at(5));
        if (even > 1)
            return InvalidParameter;
        request.value = *readLe<std::uint32_t>(bytes, 1);
        request.evenWithOpenFiles = even == 1;
        return Success;
    }
    case Std3AddSearchPath: {
        // A fixed field: the path, its terminator within the field, zeros to the end.
        if (!fixed(Std3AddSearchPathLength))
            return InvalidParameter;
        const qsizetype end = bytes.indexOf('\0', 1);
        if (end < 0 || end == 1 || bytes.mid(end).count('\0') != bytes.size() - end)
            return InvalidParameter;
        request.path = bytes.mid(1, end - 1);
        return Success;
    }
    default:
        return InvalidParameter;
    }
}

qsizetype std3ReplyLength(Std3Opcode opcode)
{
    switch (opcode) {
    case Std3LocalAccess:
    case Std3CopyVolumeToDos:
        return 1;
    case Std3CopyDosToVolume:
        return 201;
    case Std3GetSearchPath:
        return 505;
    default:
        return 4;
    }
}

ModuleClass std3ModuleClass()
{
    ModuleClass c = std3Class(Std3FileName, QStringLiteral("Nodewarden Standard Agent"));
    c.needs = {QString::fromLatin1(CalNlm32FileName)};
    return c;
}

ModuleClass std3OldModuleClass()
{
    return std3Class(Std3OldFileName,
                     QStringLiteral("Nodewarden Standard Agent for NetWare 4.10 and earlier"));
}

ModuleClass rc3ModuleClass()
{
    ModuleClass c;
    c.fileName = QString::fromLatin1(Rc3FileName);
    c.description = QStringLiteral("Nodewarden Remote Console Agent");
    c.majorVersion = 3;
    c.minorVersion = 0;
    c.revision = 1;
    c.copyright = QStringLiteral("(C) Copyright 1997-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 1, 22);
    c.extensions = {ExtensionDef{QByteArray(Rc3Extension), 3, 0, 1}};
    c.create = [](const ModuleEnvironment &) -> std::unique_ptr<ModuleInstance> {
        return std::make_unique<Rc3Module>();
    };
    return c;
}

} // namespace lab::agents
