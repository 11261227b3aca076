#include "lab/client/ClientWorkstationFiles.h"

#include "lab/db/Schema.h"
#include "lab/server/Blocker.h"
#include "lab/server/ConnTable.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DiskNames.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"
#include "lab/server/Stations.h"

#include <QtCore/QFile>
#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::client {

using namespace nwc::cc;

namespace {

// Where a workstation path leads: the server, through which connection, and its volume path.
struct Target
{
    server::conntable::Connection connection;
    server::servers::Server server;
    QByteArray volumePath; // "SYS:PUBLIC\X", a root "SYS:"
    // The volume of a share, as read in the transaction that made the target.
    std::optional<server::fs::Volume> volume = {};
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

// The server a share names and this program's first logged-in connection to it.
struct ShareServer
{
    std::optional<server::servers::Server> server;
    std::optional<server::conntable::Connection> through;
};

// Read again only when a server or a connection changes (every path of a call names its
// server, and most calls name it twice).
ShareServer shareServer(db::Database &db, const QString &name)
{
    using Kept = std::map<QString, ShareServer>;
    static const std::string keptName = "client::shareServer";
    Kept *kept = db.keptFrom<Kept>(keptName, {"servers", "ws_connections", "server_connections"});
    const QString key = db::nameKey(name);
    if (kept)
        if (const auto it = kept->find(key); it != kept->end())
            return it->second;
    ShareServer share;
    share.server = server::servers::find(db, name);
    if (share.server)
        for (const server::conntable::Connection &c : server::conntable::all(db))
            if (c.server == share.server->key && loggedIn(c)) {
                share.through = c;
                break;
            }
    if (kept)
        (*kept)[key] = share;
    return share;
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
        const ShareServer share = shareServer(db, parts[0]);
        const std::optional<server::servers::Server> &server = share.server;
        const std::optional<server::conntable::Connection> &through = share.through;
        if (!server || !through)
            return NoSuchServer;
        // A share is a mounted volume; any other name is no place on the server.
        QList<QByteArray> below;
        for (const QString &part : parts.mid(2))
            below.append(server::toOem(part));
        const auto volume =
            server::fs::volumeByName(db, *server, parts[1], server::fs::foldersOnTheWay(below));
        if (!volume || !volume->mounted)
            return InvalidPath;
        target = Target{*through, *server, server::toOem(parts[1].toUpper()) + ':', volume};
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

// The entry the target's path names. A share's volume, read moments ago in this transaction,
// is not read again.
nwc::Completion resolveTarget(db::Database &db, const Target &target,
                              server::fs::Location &location, server::fs::Found *seen)
{
    const QByteArray &full = target.volumePath;
    const QByteArray rest = full.mid(full.indexOf(':') + 1);
    if (target.volume && !rest.contains(':'))
        return resolvePath(db, target.server, server::fs::Location{*target.volume, {}}, rest,
                           server::fs::Match::Any, location, server::fs::BaseVolume::Current, seen);
    return resolvePath(db, target.server, std::nullopt, full, server::fs::Match::Any, location,
                       server::fs::BaseVolume::Reread, seen);
}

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
    // The entry as the path's last look found it: the disk is not asked again.
    server::fs::Found seen;
    if (const nwc::Completion rc = resolveTarget(db, found.target, found.location, &seen))
        return rc == NoSuchVolume ? InvalidPath : rc;
    const auto entry = server::fs::entry(db, found.location, server::fs::DosName::Named, seen);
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
    server::fs::Found seen;
    if (const nwc::Completion rc =
            resolvePath(db, target.server, std::nullopt, parentPath, server::fs::Match::Any, parent,
                        server::fs::BaseVolume::Reread, &seen))
        return rc == NoSuchVolume ? InvalidPath : rc;
    const auto entry = server::fs::entry(db, parent, server::fs::DosName::Named, seen);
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
    QFile file;
    if (!server::disk::open(file, found.location.volume.labFolder, found.location.nativePath(),
                            QIODevice::ReadOnly))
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
    // The server's antivirus blocker sees the file before it is written, and may refuse it.
    if (const nwc::Completion rc = server::blocker::checkWrite(db, target.server, target.volumePath,
                                                               contents, state_.lab.clock().now()))
        return rc;
    // The space this program counted on the volume is counted afresh after a write beside
    // its handles.
    state_.files.forgetUse();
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
            // The desktop's delete is the server's: the same refusals, and the file kept for
            // salvage.
            if (found.entry.attributes & (nwc::FA_READ_ONLY | nwc::FA_DELETE_INHIBIT))
                return ReadOnly;
            if (server::fs::isOpen(db, found.location))
                return FileInUse;
            return server::fs::deleteFile(db, found.location, userOf(found.target.connection),
                                          state_.lab.clock().now(), &found.entry);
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
            if ((rightsOf(db, source.target, source.location) & nwc::TR_MODIFY) == 0 ||
                (source.entry.attributes & nwc::FA_RENAME_INHIBIT))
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

nwc::Completion WorkstationFilesFacet::setFileAttributes(const QString &path,
                                                         std::uint32_t attributes)
{
    return state_.run("setFileAttributes", [&] {
        return state_.lab.store().write([&](db::Database &db) {
            Found found;
            if (const nwc::Completion rc =
                    locate(db, path, Kind::Any, nwc::TR_MODIFY, NoModifyRights, found))
                return rc;
            // Only the bits the desktop knows are set; what NetWare keeps besides stays.
            constexpr std::uint32_t DosBits =
                nwc::FA_READ_ONLY | nwc::FA_HIDDEN | nwc::FA_SYSTEM | nwc::FA_ARCHIVE;
            nwc::ModifyDosInfo info;
            info.attributes = (found.entry.attributes & ~DosBits) | (attributes & DosBits);
            server::fs::modify(db, found.location, nwc::DM_ATTRIBUTES, info);
            return Success;
        });
    });
}

nwc::Completion WorkstationFilesFacet::createDirectory(const QString &path)
{
    return state_.run("createDirectory", [&] {
        return state_.lab.store().write([&](db::Database &db) {
            Target target;
            server::fs::Location parent;
            QByteArray name;
            if (const nwc::Completion rc = locateParent(db, path, target, parent, name))
                return rc;
            server::fs::Location existing;
            const nwc::Completion found =
                resolvePath(db, target.server, parent, name, server::fs::Match::Any, existing);
            if (found == Success)
                return FileExists;
            if (found == NoSearchRights)
                return found;
            if ((rightsOf(db, target, parent) & nwc::TR_CREATE) == 0)
                return NoCreateRights;
            return server::fs::createDirectory(db, parent, name, userOf(target.connection),
                                               state_.lab.clock().now());
        });
    });
}

namespace {

bool openedBy(const std::optional<server::conntable::Connection> &c, const OpenWsFile &file)
{
    return loggedIn(c) && c->userId == file.user;
}

// Whether an open of the server's connections (a station's, the server's own) stands against
// an open with access bits access.
bool heldByServer(db::Database &db, const server::servers::Server &server,
                  const server::fs::Location &location, std::uint8_t access)
{
    for (const server::stations::OpenFile &open : server::stations::fileUsers(db, server, location))
        if (sharingConflicts(open.mode.accessControl, access))
            return true;
    return false;
}

// Hidden and system files are found only by an open that names their bits.
bool shownTo(std::uint32_t attributes, std::uint16_t searchAttributes)
{
    return ((attributes & nwc::FA_HIDDEN) == 0 || (searchAttributes & nwc::SA_HIDDEN)) &&
           ((attributes & nwc::FA_SYSTEM) == 0 || (searchAttributes & nwc::SA_SYSTEM));
}

// A file written through a handle takes the moment it is closed as its modify time, and its
// writer as modifier.
void finish(db::Database &db, const OpenWsFile &file, const QDateTime &now)
{
    if (!file.written || !server::fs::entry(db, file.location))
        return;
    nwc::ModifyDosInfo info;
    info.modifyDate = server::fs::dosDate(now);
    info.modifyTime = server::fs::dosTime(now);
    info.modifierId = file.user;
    server::fs::modify(db, file.location,
                       nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME | nwc::DM_MODIFIER_ID, info);
}

} // namespace

// The open file of a handle, while the connection that opened it is still logged in as the
// user who opened it. The handles of a connection that logged out since (or went) are closed
// here, as a server closes a station's files when it logs out.
std::shared_ptr<OpenWsFile> WorkstationFilesFacet::liveFile(nwc::WsFileHandle handle)
{
    std::shared_ptr<OpenWsFile> file = state_.files.find(handle);
    if (!file)
        return nullptr;
    if (openedBy(state_.connection(file->ref), *file))
        return file;
    closeFilesOfGoneConnections();
    return nullptr;
}

void WorkstationFilesFacet::closeFilesOfGoneConnections()
{
    std::vector<std::shared_ptr<OpenWsFile>> gone;
    for (const nwc::ConnRef ref : state_.files.connections()) {
        const auto c = state_.connection(ref);
        for (auto &file :
             state_.files.releaseGone(ref, loggedIn(c) ? std::optional(c->userId) : std::nullopt))
            gone.push_back(std::move(file));
    }
    if (gone.empty())
        return;
    const QDateTime now = state_.lab.clock().now();
    state_.lab.store().write([&](db::Database &db) {
        for (const auto &file : gone) {
            std::lock_guard lock(file->mutex);
            file->close();
            finish(db, *file, now);
        }
    });
}

nwc::Completion
WorkstationFilesFacet::reserved(nwc::WsFileHandle &handle,
                                const std::function<nwc::Completion(nwc::WsFileHandle &)> &open)
{
    nwc::WsFileHandle opened = 0;
    try {
        if (const nwc::Completion rc = open(opened)) {
            if (opened)
                state_.files.release(opened);
            return rc;
        }
    } catch (...) {
        if (opened)
            state_.files.release(opened);
        throw;
    }
    handle = opened;
    return Success;
}

nwc::Completion WorkstationFilesFacet::openFile(const QString &path, nwc::WsOpenMode mode,
                                                nwc::WsShare share, nwc::WsFileHandle &handle)
{
    return state_.run("openFile", [&] {
        closeFilesOfGoneConnections();
        auto file = std::make_shared<OpenWsFile>();
        file->mode = mode;
        file->access = accessControl(mode, share);
        return reserved(handle, [&](nwc::WsFileHandle &opened) {
            return mode == nwc::WsOpenMode::Read
                       ? state_.lab.store().read([&](db::Database &db) {
                             return openForReading(db, path, file, opened);
                         })
                       : state_.lab.store().write([&](db::Database &db) {
                             return openForWriting(db, path, file, opened);
                         });
        });
    });
}

nwc::Completion WorkstationFilesFacet::openFileAt(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                                  const nwc::OemString &path,
                                                  std::uint8_t nameSpace,
                                                  std::uint16_t searchAttributes,
                                                  nwc::WsOpenMode mode, nwc::WsShare share,
                                                  nwc::WsFileHandle &fileHandle)
{
    return state_.run("openFileAt", [&] {
        closeFilesOfGoneConnections();
        const auto match = matchOf(nameSpace);
        if (!match)
            return NameSpaceNotLoaded;
        auto file = std::make_shared<OpenWsFile>();
        file->mode = mode;
        file->access = accessControl(mode, share);
        const bool reading = mode == nwc::WsOpenMode::Read;
        // A new file goes into the directory its path leads to before its last name.
        const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
        const QByteArray name = path.mid(cut + 1);
        QByteArray folder;
        if (cut >= 0)
            folder = path.left(path[cut] == ':' ? cut + 1 : cut);
        return reserved(fileHandle, [&](nwc::WsFileHandle &opened) {
            return state_.withServer(
                handle, reading ? db::Transaction::Kind::Read : db::Transaction::Kind::Write,
                [&](db::Database &db, const server::conntable::Connection &c,
                    const server::servers::Server &server) {
                    // Before a login the connection has no user, and no rights.
                    if (!loggedIn(c))
                        return reading ? NoOpenRights : NoCreateRights;
                    server::fs::Location location;
                    server::fs::Found found;
                    found.openToRead = reading;
                    if (const nwc::Completion rc =
                            state_.locate(db, server, c.ref, dirHandle, reading ? path : folder,
                                          *match, location, &found))
                        return rc == NoSuchDirectory ? InvalidPath : rc;
                    if (nameSpace == nwc::NsLong && !location.volume.longNameSpace)
                        return NameSpaceNotLoaded;
                    if (!reading) {
                        const auto parent = server::fs::entry(db, location);
                        if (name.isEmpty() || !parent || !parent->directory)
                            return InvalidPath;
                        return createIn(db, c, server, location, name, file, opened);
                    }
                    return openLocated(db, c, server, location, found, path, searchAttributes, file,
                                       opened);
                });
        });
    });
}

nwc::Completion WorkstationFilesFacet::openLocated(
    db::Database &db, const server::conntable::Connection &connection,
    const server::servers::Server &server, const server::fs::Location &location,
    server::fs::Found &found, const nwc::OemString &path, std::uint16_t searchAttributes,
    const std::shared_ptr<OpenWsFile> &file, nwc::WsFileHandle &opened)
{
    // An open has no use for the DOS name of an item without a row.
    const auto entry = server::fs::entry(db, location, server::fs::DosName::None, found);
    if (path.isEmpty() || !entry || entry->directory ||
        !shownTo(entry->attributes, searchAttributes))
        return InvalidPath;
    if ((server::fs::effectiveRights(db, server, location, userOf(connection)) & nwc::TR_READ) == 0)
        return NoOpenRights;
    return openFound(db, connection, server, location, file, opened, &found);
}

nwc::Completion WorkstationFilesFacet::openFilesAt(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                                   const QList<nwc::OemString> &names,
                                                   std::uint8_t nameSpace,
                                                   std::uint16_t searchAttributes,
                                                   nwc::WsShare share, QList<nwc::WsOpened> &opened)
{
    opened.clear();
    return state_.run("openFilesAt", [&] {
        closeFilesOfGoneConnections();
        QList<nwc::WsOpened> files(names.size());
        // Every handle reserved goes again unless the whole request answers.
        const auto releaseAll = [&] {
            for (nwc::WsOpened &f : files)
                if (f.handle != 0)
                    state_.files.release(std::exchange(f.handle, 0));
        };
        nwc::Completion shared = Success; // what the connection or the name space answers all
        try {
            const auto match = matchOf(nameSpace);
            shared =
                !match ? NameSpaceNotLoaded
                       : state_.withServer(
                             handle, db::Transaction::Kind::Read,
                             [&](db::Database &db, const server::conntable::Connection &c,
                                 const server::servers::Server &server) {
                                 // Before a login the connection has no user, and no rights.
                                 if (!loggedIn(c))
                                     return NoOpenRights;
                                 // The handle is looked up, its volume read and its folder
                                 // looked at once for every file of the request.
                                 std::optional<server::fs::Location> base;
                                 const nwc::Completion held =
                                     state_.locateBase(db, server, c.ref, dirHandle, base);
                                 const bool baseIsFolder =
                                     held == Success && base && server::fs::isFolder(*base);
                                 for (qsizetype i = 0; i < names.size(); ++i)
                                     files[i].result =
                                         held != Success
                                             ? held
                                             : openOneAt(db, c, server, base, baseIsFolder,
                                                         names[i], *match, nameSpace,
                                                         searchAttributes, share, files[i].handle);
                                 return Success;
                             });
        } catch (...) {
            releaseAll();
            throw;
        }
        if (shared != Success) {
            releaseAll();
            for (nwc::WsOpened &f : files)
                f.result = shared;
        }
        opened = std::move(files);
        return Success;
    });
}

nwc::Completion WorkstationFilesFacet::openOneAt(
    db::Database &db, const server::conntable::Connection &connection,
    const server::servers::Server &server, const std::optional<server::fs::Location> &base,
    bool baseIsFolder, const nwc::OemString &name, server::fs::Match match, std::uint8_t nameSpace,
    std::uint16_t searchAttributes, nwc::WsShare share, nwc::WsFileHandle &opened)
{
    auto file = std::make_shared<OpenWsFile>();
    file->mode = nwc::WsOpenMode::Read;
    file->access = accessControl(nwc::WsOpenMode::Read, share);
    server::fs::Location location;
    server::fs::Found found;
    found.openToRead = true;
    if (const nwc::Completion rc =
            state_.locateFrom(db, server, base, name, match, location, &found, baseIsFolder))
        return rc == NoSuchDirectory ? InvalidPath : rc;
    if (nameSpace == nwc::NsLong && !location.volume.longNameSpace)
        return NameSpaceNotLoaded;
    nwc::WsFileHandle reserved = 0;
    const nwc::Completion rc = openLocated(db, connection, server, location, found, name,
                                           searchAttributes, file, reserved);
    if (rc != Success) {
        if (reserved != 0)
            state_.files.release(reserved);
        return rc;
    }
    opened = reserved;
    return Success;
}

nwc::Completion WorkstationFilesFacet::openForReading(db::Database &db, const QString &path,
                                                      const std::shared_ptr<OpenWsFile> &file,
                                                      nwc::WsFileHandle &opened)
{
    Found found;
    if (const nwc::Completion rc = locate(db, path, Kind::File, nwc::TR_READ, NoOpenRights, found))
        return rc;
    return openFound(db, found.target.connection, found.target.server, found.location, file,
                     opened);
}

nwc::Completion WorkstationFilesFacet::openFound(
    db::Database &db, const server::conntable::Connection &connection,
    const server::servers::Server &server, const server::fs::Location &location,
    const std::shared_ptr<OpenWsFile> &file, nwc::WsFileHandle &opened, server::fs::Found *found)
{
    file->ref = connection.ref;
    file->user = userOf(connection);
    file->serverKey = server.key;
    file->location = location;
    if (heldByServer(db, server, location, file->access))
        return FileInUse;
    opened = state_.files.reserve(file);
    if (!opened)
        return FileInUse;
    if (found && found->known && found->opened) {
        file->reading = std::move(found->opened);
        file->readSize = qint64(found->item.size);
    } else {
        file->reading = server::disk::openFile(location.volume.labFolder, location.nativePath(),
                                               QIODevice::ReadOnly, &file->readSize);
    }
    return file->reading ? Success : IoError;
}

nwc::Completion WorkstationFilesFacet::openForWriting(db::Database &db, const QString &path,
                                                      const std::shared_ptr<OpenWsFile> &file,
                                                      nwc::WsFileHandle &opened)
{
    Target target;
    server::fs::Location parent;
    QByteArray name;
    if (const nwc::Completion rc = locateParent(db, path, target, parent, name))
        return rc;
    return createIn(db, target.connection, target.server, parent, name, file, opened);
}

nwc::Completion WorkstationFilesFacet::createIn(db::Database &db,
                                                const server::conntable::Connection &connection,
                                                const server::servers::Server &server,
                                                const server::fs::Location &parent, QByteArray name,
                                                const std::shared_ptr<OpenWsFile> &file,
                                                nwc::WsFileHandle &opened)
{
    file->ref = connection.ref;
    file->user = userOf(connection);
    file->serverKey = server.key;
    const nwc::ObjectId user = userOf(connection);
    server::fs::Location existing;
    const nwc::Completion found =
        resolvePath(db, server, parent, name, server::fs::Match::Any, existing);
    if (found == NoSearchRights)
        return found;
    qint64 oldSize = 0;
    if (found == Success) {
        const auto entry = server::fs::entry(db, existing);
        if (!entry || entry->directory)
            return InvalidPath;
        if (file->mode == nwc::WsOpenMode::CreateNew)
            return FileExists;
        if ((server::fs::effectiveRights(db, server, existing, user) & nwc::TR_WRITE) == 0)
            return NoOpenRights;
        if (entry->attributes & (nwc::FA_READ_ONLY | nwc::FA_TRANSACTIONAL))
            return ReadOnly;
        // The file keeps its long name when the caller named it by its DOS name.
        name = entry->longName;
        oldSize = qint64(entry->size);
        file->location = existing;
        file->owner = entry->creator;
    } else {
        if ((server::fs::effectiveRights(db, server, parent, user) & nwc::TR_CREATE) == 0)
            return NoCreateRights;
        file->owner = file->user;
        file->location = server::fs::Location{
            parent.volume, server::fs::detail::childPath(parent.path, server::fromOem(name))};
    }
    // Whoever holds the file open keeps it as it is: the check comes before it is emptied.
    if (found == Success && heldByServer(db, server, file->location, file->access))
        return FileInUse;
    opened = state_.files.reserve(file);
    if (!opened)
        return FileInUse;
    // A new file gets its entry (its creator, the lab's time) now; an existing one is emptied
    // and keeps what NetWare keeps about it.
    server::fs::Location written;
    if (const nwc::Completion rc = server::fs::writeFile(db, parent, name, {}, file->user,
                                                         state_.lab.clock().now(), &written))
        return rc;
    state_.files.settle(*file, written);
    state_.files.adjust(written, file->owner, oldSize, 0);
    return server::disk::open(file->file, written.volume.labFolder, written.nativePath(),
                              QIODevice::ReadWrite | QIODevice::ExistingOnly)
               ? Success
               : IoError;
}

nwc::Completion WorkstationFilesFacet::readAt(nwc::WsFileHandle handle, qint64 offset, qint32 count,
                                              QByteArray &data)
{
    return state_.run("readAt", [&] {
        const auto file = liveFile(handle);
        if (!file || file->mode != nwc::WsOpenMode::Read || offset < 0 || count < 0)
            return InvalidParameter;
        std::lock_guard lock(file->mutex);
        // A file opened for reading is never written through its handle: the bytes are read
        // from the disk at offset.
        const int fd = file->reading.get();
        if (fd < 0)
            return IoError;
        // The buffer is never larger than the file, whatever the caller's count: it holds what
        // the file was last seen to hold past offset, and a byte more, so that a read coming
        // short says in the same call that the file ends there. A file grown meanwhile fills
        // it, and the buffer grows on.
        if (count == 0) {
            data.clear();
            return Success;
        }
        constexpr qint64 Room = 64 * 1024; // where the size is not known
        const qint64 known = file->readSize >= offset ? file->readSize - offset + 1 : Room;
        QByteArray bytes(qsizetype(std::min<qint64>(known, count)), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(bytes.size() - done),
                                      off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return IoError;
            done += n;
            if (done < bytes.size())
                break; // a regular file reads short only where it ends
            if (done < count)
                bytes.resize(qsizetype(std::min<qint64>(count, std::max<qint64>(2 * done, Room))));
        }
        bytes.truncate(done);
        // A short read says where the file ends; one that read nothing, only that it ends
        // before offset.
        if ((done < count && (done > 0 || offset == 0)) || file->readSize < offset + done)
            file->readSize = offset + done;
        data = bytes;
        return Success;
    });
}

nwc::Completion WorkstationFilesFacet::room(db::Database *dbOrNone, const OpenWsFile &file,
                                            qint64 oldSize, qint64 newSize)
{
    if (newSize <= oldSize)
        return Success;
    if (!dbOrNone)
        return NeedsTransaction;
    db::Database &db = *dbOrNone;
    // A figure this program keeps may count files others removed since: before refusing, it is
    // walked afresh.
    auto fits = [](auto use, std::uint64_t growth, std::uint64_t limit) {
        return !(use(false) + growth > limit && use(true) + growth > limit);
    };
    const server::fs::Volume &volume = file.location.volume;
    const std::uint64_t growth =
        blocksOf(newSize, volume.blockSizeKB) - blocksOf(oldSize, volume.blockSizeKB);
    if (growth > 0 && !fits([&](bool fresh) { return state_.files.volumeUse(volume, fresh); },
                            growth, server::fs::fileCapacityBlocks(volume)))
        return InsufficientSpace;
    const std::uint64_t growth4 = blocksOf(newSize, 4) - blocksOf(oldSize, 4);
    if (growth4 == 0)
        return Success;
    for (const server::fs::SpaceLimit &limit : server::fs::spaceLimitsOverFile(db, file.location))
        if (!fits([&](bool fresh) { return state_.files.directoryUse(db, limit.directory, fresh); },
                  growth4, limit.blocks))
            return InsufficientSpace;
    // The space counts against the volume restriction of the file's owner.
    if (const auto restriction = server::fs::spaceRestriction(db, volume, file.owner))
        if (!fits([&](bool fresh) { return state_.files.ownerUse(db, volume, file.owner, fresh); },
                  growth4, *restriction))
            return InsufficientSpace;
    return Success;
}

nwc::Completion WorkstationFilesFacet::writeBytes(db::Database *db, OpenWsFile &file, qint64 offset,
                                                  qint64 length,
                                                  const std::function<QByteArray(qint64)> &chunk,
                                                  const DirectWrite &direct)
{
    // The room is checked and taken under one lock, so that two writes of this program never
    // both take the last of it.
    std::lock_guard writing(state_.files.writeLock());
    const qint64 oldSize = file.file.size();
    const qint64 newSize = std::max(oldSize, offset + length);
    if (const nwc::Completion rc = room(db, file, oldSize, newSize))
        return rc;
    file.written = true;
    qint64 done = 0;
    bool ok = file.file.seek(offset);
    // What went straight to the descriptor is past the QFile, which holds nothing unwritten.
    if (ok && direct && file.file.handle() >= 0) {
        done = direct(file.file.handle(), offset, length);
        ok = file.file.seek(offset + done);
    }
    while (ok && done < length) {
        const QByteArray bytes = chunk(done);
        ok = !bytes.isEmpty() && file.file.write(bytes) == bytes.size();
        done += bytes.size();
    }
    if (!ok || !file.file.flush()) {
        // Nothing of a write that failed is kept; what was there stays (a write over existing
        // bytes that failed half way is as unsure as on a real disk).
        file.file.resize(oldSize);
        return IoError;
    }
    // Written whole: the file is as long as the bytes reach, or as it was.
    state_.files.adjust(file.location, file.owner, oldSize, newSize);
    return Success;
}

nwc::Completion WorkstationFilesFacet::writeAt(nwc::WsFileHandle handle, qint64 offset,
                                               const QByteArray &data)
{
    return state_.run("writeAt", [&] {
        const auto file = liveFile(handle);
        if (!file || file->mode == nwc::WsOpenMode::Read || offset < 0)
            return InvalidParameter;
        std::lock_guard lock(file->mutex);
        if (data.isEmpty())
            return Success;
        const auto chunk = [&](qint64) { return data; };
        // A write within the file's bytes takes no room: nothing of the database is read.
        const nwc::Completion within = writeBytes(nullptr, *file, offset, data.size(), chunk);
        if (within != NeedsTransaction)
            return within;
        return state_.lab.store().read(
            [&](db::Database &db) { return writeBytes(&db, *file, offset, data.size(), chunk); });
    });
}

nwc::Completion WorkstationFilesFacet::getOpenFileSize(nwc::WsFileHandle handle, qint64 &size)
{
    return state_.run("getOpenFileSize", [&] {
        const auto file = liveFile(handle);
        if (!file)
            return InvalidParameter;
        std::lock_guard lock(file->mutex);
        size = file->size();
        return size < 0 ? IoError : Success;
    });
}

nwc::Completion WorkstationFilesFacet::closeFile(nwc::WsFileHandle handle)
{
    return state_.run("closeFile", [&] {
        const auto file = state_.files.release(handle);
        if (!file)
            return InvalidParameter;
        std::lock_guard lock(file->mutex);
        file->close();
        if (file->written) {
            const QDateTime now = state_.lab.clock().now();
            state_.lab.store().write([&](db::Database &db) { finish(db, *file, now); });
        }
        return Success;
    });
}

nwc::Completion WorkstationFilesFacet::serverFileCopy(nwc::WsFileHandle from, nwc::WsFileHandle to,
                                                      qint64 fromOffset, qint64 toOffset,
                                                      std::uint32_t count, std::uint32_t &copied)
{
    return state_.run("serverFileCopy", [&] {
        // Taken first, so that a cut never outlives the call it was due for.
        const auto cut = state_.calls.takeCut();
        copied = 0;
        const auto source = liveFile(from);
        const auto target = liveFile(to);
        if (!source || !target || source == target || source->mode != nwc::WsOpenMode::Read ||
            target->mode == nwc::WsOpenMode::Read || source->serverKey != target->serverKey ||
            fromOffset < 0 || toOffset < 0)
            return InvalidParameter;
        std::scoped_lock lock(source->mutex, target->mutex);
        const qint64 size = source->size();
        if (size < 0)
            return IoError;
        qint64 length = std::clamp<qint64>(size - fromOffset, 0, qint64(count));
        // A test may have the server copy less than it could, as one that ran short.
        if (cut)
            length = std::min(length, qint64(*cut));
        if (length > 0) {
            // The bytes go from file to file within the system where it can (as a server copies
            // on its own disk), else a piece at a time, never all in memory.
            constexpr qint64 Chunk = 64 * 1024;
            const int sourceFd = source->reading.get();
            const auto direct = [&](int targetFd, qint64 at, qint64 want) {
                qint64 moved = 0;
                loff_t in = fromOffset;
                loff_t out = at;
                while (sourceFd >= 0 && moved < want) {
                    const ssize_t n = ::copy_file_range(sourceFd, &in, targetFd, &out,
                                                        std::size_t(want - moved), 0);
                    if (n < 0 && errno == EINTR)
                        continue;
                    // Refused (another file system, a file opened to append) or the source
                    // ends early: the pieces go on from here, and say what went wrong.
                    if (n <= 0)
                        break;
                    moved += n;
                }
                return moved;
            };
            const nwc::Completion rc = state_.lab.store().read([&](db::Database &db) {
                return writeBytes(
                    &db, *target, toOffset, length,
                    [&](qint64 done) {
                        QByteArray bytes(std::min(Chunk, length - done), Qt::Uninitialized);
                        ssize_t n = 0;
                        do
                            n = ::pread(sourceFd, bytes.data(), std::size_t(bytes.size()),
                                        off_t(fromOffset + done));
                        while (n < 0 && errno == EINTR);
                        // Nothing read (an error, or a source cut meanwhile) fails the write.
                        bytes.truncate(std::max<ssize_t>(n, 0));
                        return bytes;
                    },
                    direct);
            });
            if (rc != Success)
                return rc;
        }
        copied = std::uint32_t(length);
        return Success;
    });
}

} // namespace lab::client
