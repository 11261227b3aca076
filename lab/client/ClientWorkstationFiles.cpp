#include "lab/client/ClientWorkstationFiles.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"

#include <QtCore/QFile>

namespace lab::client {

using namespace nwc::cc;

namespace {

// Where a workstation path leads: the server, through which connection, and its volume path.
struct Target
{
    server::conntable::Connection connection;
    server::servers::Server server;
    QByteArray volumePath; // "SYS:PUBLIC\X", a root "SYS:"
};

std::optional<QChar> driveLetter(QChar drive)
{
    const QChar letter = drive.toUpper();
    if (letter < u'A' || letter > u'Z')
        return std::nullopt;
    return letter;
}

bool loggedIn(const std::optional<server::conntable::Connection> &c)
{
    return c && c->authState != server::AuthNone;
}

// Appends the components below a drive or share to a volume path; ".." would leave the place
// the desktop was given, so it is refused rather than followed.
nwc::Completion appendComponents(QByteArray &volumePath, const QStringList &components)
{
    for (const QString &component : components) {
        if (component.isEmpty() || component == u".")
            continue;
        if (component == u"..")
            return InvalidPath;
        if (!volumePath.endsWith(':') && !volumePath.endsWith('\\'))
            volumePath += '\\';
        volumePath += server::toOem(component);
    }
    return Success;
}

nwc::Completion targetOf(db::Database &db, const QString &path, Target &target)
{
    QString p = path;
    p.replace(u'/', u'\\');
    QStringList rest;
    if (p.startsWith(u"\\\\")) {
        const QStringList parts = p.mid(2).split(u'\\');
        if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
            return InvalidPath;
        const auto server = server::servers::find(db, parts[0]);
        if (!server)
            return NoSuchServer;
        std::optional<server::conntable::Connection> through;
        for (const server::conntable::Connection &c : server::conntable::all(db))
            if (c.server == server->key && loggedIn(c)) {
                through = c;
                break;
            }
        if (!through)
            return NoSuchServer;
        // A share is a mounted volume; any other name is no place on the server.
        const auto volume = server::fs::volumeByName(db, *server, parts[1]);
        if (!volume || !volume->mounted)
            return InvalidPath;
        target = Target{*through, *server, server::toOem(parts[1].toUpper()) + ':'};
        rest = parts.mid(2);
    } else if (p.size() >= 2 && p[1] == u':' && driveLetter(p[0])) {
        const QChar letter = *driveLetter(p[0]);
        std::optional<nwc::DriveMapping> mapping;
        for (const nwc::DriveMapping &m : server::fs::drives(db))
            if (m.drive == letter)
                mapping = m;
        if (!mapping)
            return InvalidPath;
        const auto c = server::conntable::find(db, mapping->ref);
        const auto server = c ? server::servers::byKey(db, c->server) : std::nullopt;
        if (!loggedIn(c) || !server)
            return NoSuchServer;
        target = Target{*c, *server, mapping->volumePath};
        rest = p.mid(2).split(u'\\');
    } else {
        return InvalidPath;
    }
    return appendComponents(target.volumePath, rest);
}

// An entry a call works on: the target of its path and the entry the path names.
struct Found
{
    Target target;
    server::fs::Location location;
    server::fs::Entry entry;
};

enum class Kind { Any, File, Folder };

std::uint16_t rightsOf(db::Database &db, const Target &target, const server::fs::Location &location)
{
    return server::fs::effectiveRights(db, target.server, location, userOf(target.connection));
}

// Finds the entry of path; an entry of another kind than asked for is no path the call can
// take, and a caller who lacks any of rights there is refused with refusal.
nwc::Completion locate(db::Database &db, const QString &path, Kind kind, std::uint16_t rights,
                       nwc::Completion refusal, Found &found)
{
    if (const nwc::Completion rc = targetOf(db, path, found.target))
        return rc;
    if (const nwc::Completion rc =
            resolvePath(db, found.target.server, std::nullopt, found.target.volumePath,
                        server::fs::Match::Any, found.location))
        return rc == NoSuchVolume ? InvalidPath : rc;
    const auto entry = server::fs::entry(db, found.location);
    if (!entry || (kind == Kind::File && entry->directory) ||
        (kind == Kind::Folder && !entry->directory))
        return InvalidPath;
    found.entry = *entry;
    if ((rightsOf(db, found.target, found.location) & rights) != rights)
        return refusal;
    return Success;
}

// The directory a new entry of path goes into, with the entry's name.
nwc::Completion locateParent(db::Database &db, const QString &path, Target &target,
                             server::fs::Location &parent, QByteArray &name)
{
    if (const nwc::Completion rc = targetOf(db, path, target))
        return rc;
    const QByteArray &full = target.volumePath;
    const qsizetype cut = std::max(full.lastIndexOf('\\'), full.lastIndexOf(':'));
    name = full.mid(cut + 1);
    if (name.isEmpty())
        return InvalidPath;
    const QByteArray parentPath = full.left(full[cut] == ':' ? cut + 1 : cut);
    if (const nwc::Completion rc = resolvePath(db, target.server, std::nullopt, parentPath,
                                               server::fs::Match::Any, parent))
        return rc == NoSuchVolume ? InvalidPath : rc;
    const auto entry = server::fs::entry(db, parent);
    return entry && entry->directory ? Success : InvalidPath;
}

nwc::WsFileInfo wsInfo(const server::fs::Entry &entry)
{
    nwc::WsFileInfo info;
    info.name = server::fromOem(entry.longName);
    info.directory = entry.directory;
    info.size = qint64(entry.size);
    info.attributes = entry.attributes;
    info.created = server::fs::fromDos(entry.creationDate, entry.creationTime);
    info.modified = server::fs::fromDos(entry.modifyDate, entry.modifyTime);
    return info;
}

nwc::Completion readContents(db::Database &db, const QString &path, QByteArray &contents)
{
    Found found;
    if (const nwc::Completion rc = locate(db, path, Kind::File, nwc::TR_READ, NoOpenRights, found))
        return rc;
    QFile file(found.location.diskPath());
    if (!file.open(QIODevice::ReadOnly))
        return IoError;
    contents = file.readAll();
    return file.error() == QFile::NoError ? Success : IoError;
}

} // namespace

nwc::Completion WorkstationFilesFacet::getDriveMappings(QList<nwc::DriveMapping> &mappings)
{
    return state_.run("getDriveMappings", [&] {
        mappings = state_.lab.store().read([](db::Database &db) { return server::fs::drives(db); });
        return Success;
    });
}

nwc::Completion WorkstationFilesFacet::mapDrive(QChar drive, nwc::ConnHandle handle,
                                                const nwc::OemString &volumePath)
{
    return state_.run("mapDrive", [&] {
        const auto letter = driveLetter(drive);
        if (!letter)
            return InvalidParameter;
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                server::fs::Location location;
                if (const nwc::Completion rc = resolvePath(db, server, std::nullopt, volumePath,
                                                           server::fs::Match::Any, location))
                    return rc == NoSuchVolume ? InvalidPath : rc;
                const auto entry = server::fs::entry(db, location);
                if (!entry || !entry->directory)
                    return InvalidPath;
                // Kept in long names whichever names the caller used, so that the table reads
                // the same whoever mapped the drive.
                QByteArray canonical = server::toOem(location.volume.name) + ':';
                if (!location.isRoot())
                    canonical += server::toOem(location.path);
                server::fs::mapDrive(db, *letter, c.ref, canonical);
                return Success;
            });
    });
}

nwc::Completion WorkstationFilesFacet::deleteDriveMapping(QChar drive)
{
    return state_.run("deleteDriveMapping", [&] {
        const auto letter = driveLetter(drive);
        if (!letter)
            return InvalidParameter;
        const bool unmapped = state_.lab.store().write(
            [&](db::Database &db) { return server::fs::unmapDrive(db, *letter); });
        return unmapped ? Success : InvalidParameter;
    });
}

nwc::Completion WorkstationFilesFacet::parseNetWarePath(const QString &path,
                                                        nwc::ConnHandle &handle,
                                                        nwc::OemString &volumePath)
{
    return state_.run("parseNetWarePath", [&] {
        QByteArray found;
        const nwc::Completion rc = state_.openHandleWhere(
            [&](db::Database &db, nwc::ConnRef &ref) {
                Target target;
                if (const nwc::Completion parsed = targetOf(db, path, target))
                    return parsed;
                found = target.volumePath;
                ref = target.connection.ref;
                return Success;
            },
            handle);
        if (rc == Success)
            volumePath = found;
        return rc;
    });
}

nwc::Completion WorkstationFilesFacet::listDirectory(const QString &path,
                                                     QList<nwc::WsFileInfo> &entries)
{
    return state_.run("listDirectory", [&] {
        return state_.lab.store().read([&](db::Database &db) {
            Found folder;
            if (const nwc::Completion rc = locate(db, path, Kind::Folder, 0, Success, folder))
                return rc;
            // Without the right to see its files, a folder looks empty.
            QList<nwc::WsFileInfo> found;
            if (rightsOf(db, folder.target, folder.location) & nwc::TR_FILE_SCAN)
                for (const server::fs::Entry &child : server::fs::children(db, folder.location))
                    found.append(wsInfo(child));
            entries = found;
            return Success;
        });
    });
}

nwc::Completion WorkstationFilesFacet::getFileInfo(const QString &path, nwc::WsFileInfo &info)
{
    return state_.run("getFileInfo", [&] {
        return state_.lab.store().read([&](db::Database &db) {
            Found found;
            if (const nwc::Completion rc = locate(db, path, Kind::Any, 0, Success, found))
                return rc;
            info = wsInfo(found.entry);
            return Success;
        });
    });
}

nwc::Completion WorkstationFilesFacet::readFile(const QString &path, QByteArray &contents)
{
    return state_.run("readFile", [&] {
        return state_.lab.store().read(
            [&](db::Database &db) { return readContents(db, path, contents); });
    });
}

nwc::Completion WorkstationFilesFacet::write(db::Database &db, const QString &path,
                                             const QByteArray &contents, bool failIfExists)
{
    Target target;
    server::fs::Location parent;
    QByteArray name;
    if (const nwc::Completion rc = locateParent(db, path, target, parent, name))
        return rc;
    server::fs::Location existing;
    const nwc::Completion found =
        resolvePath(db, target.server, parent, name, server::fs::Match::Any, existing);
    if (found == NoSearchRights)
        return found;
    if (found == Success) {
        const auto entry = server::fs::entry(db, existing);
        if (failIfExists || !entry || entry->directory)
            return FileExists;
        if ((rightsOf(db, target, existing) & nwc::TR_WRITE) == 0)
            return NoOpenRights;
        // The file keeps its long name when the caller named it by its DOS name.
        name = entry->longName;
    } else if ((rightsOf(db, target, parent) & nwc::TR_CREATE) == 0) {
        return NoCreateRights;
    }
    return server::fs::writeFile(db, parent, name, contents, userOf(target.connection),
                                 state_.lab.clock().now());
}

nwc::Completion WorkstationFilesFacet::writeFile(const QString &path, const QByteArray &contents,
                                                 bool failIfExists)
{
    return state_.run("writeFile", [&] {
        return state_.lab.store().write(
            [&](db::Database &db) { return write(db, path, contents, failIfExists); });
    });
}

nwc::Completion WorkstationFilesFacet::copyFile(const QString &from, const QString &to,
                                                bool failIfExists)
{
    return state_.run("copyFile", [&] {
        return state_.lab.store().write([&](db::Database &db) {
            QByteArray contents;
            if (const nwc::Completion rc = readContents(db, from, contents))
                return rc;
            return write(db, to, contents, failIfExists);
        });
    });
}

nwc::Completion WorkstationFilesFacet::deleteFile(const QString &path)
{
    return state_.run("deleteFile", [&] {
        return state_.lab.store().write([&](db::Database &db) {
            Found found;
            if (const nwc::Completion rc =
                    locate(db, path, Kind::File, nwc::TR_ERASE, NoDeleteRights, found))
                return rc;
            return server::fs::removeEntry(db, found.location);
        });
    });
}

nwc::Completion WorkstationFilesFacet::renameFile(const QString &from, const QString &to)
{
    return state_.run("renameFile", [&] {
        return state_.lab.store().write([&](db::Database &db) {
            Found source;
            if (const nwc::Completion rc = locate(db, from, Kind::Any, 0, Success, source))
                return rc;
            Target target;
            server::fs::Location parent;
            QByteArray name;
            if (const nwc::Completion rc = locateParent(db, to, target, parent, name))
                return rc;
            if (target.server.key != source.target.server.key ||
                parent.volume.key != source.location.volume.key)
                return InvalidPath;
            if ((rightsOf(db, source.target, source.location) & nwc::TR_MODIFY) == 0)
                return NoRenameRights;
            return server::fs::renameEntry(db, source.location, parent, name);
        });
    });
}

nwc::Completion WorkstationFilesFacet::setFileTimes(const QString &path, const QDateTime &created,
                                                    const QDateTime &modified)
{
    return state_.run("setFileTimes", [&] {
        return state_.lab.store().write([&](db::Database &db) {
            Found found;
            if (const nwc::Completion rc =
                    locate(db, path, Kind::Any, nwc::TR_MODIFY, NoModifyRights, found))
                return rc;
            std::uint32_t mask = 0;
            nwc::ModifyDosInfo info;
            if (created.isValid()) {
                mask |= nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME;
                info.creationDate = server::fs::dosDate(created);
                info.creationTime = server::fs::dosTime(created);
            }
            if (modified.isValid()) {
                mask |= nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME;
                info.modifyDate = server::fs::dosDate(modified);
                info.modifyTime = server::fs::dosTime(modified);
            }
            if (mask != 0)
                server::fs::modify(db, found.location, mask, info);
            return Success;
        });
    });
}

// Placeholders of the file handle calls until the lab serves them.
nwc::Completion WorkstationFilesFacet::setFileAttributes(const QString &, std::uint32_t)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::createDirectory(const QString &)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::openFile(const QString &, nwc::WsOpenMode, nwc::WsShare,
                                                nwc::WsFileHandle &)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::readAt(nwc::WsFileHandle, qint64, qint32, QByteArray &)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::writeAt(nwc::WsFileHandle, qint64, const QByteArray &)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::getOpenFileSize(nwc::WsFileHandle, qint64 &)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::closeFile(nwc::WsFileHandle)
{
    return RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::serverFileCopy(nwc::WsFileHandle, nwc::WsFileHandle, qint64,
                                                      qint64, std::uint32_t, std::uint32_t &)
{
    return RequesterFailure;
}

} // namespace lab::client
