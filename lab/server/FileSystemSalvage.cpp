/*
 * Moves deleted files into a numbered store outside their folders, describes them in database
 * rows, and brings them back or purges them on request. A file's row in deleted_files, its
 * contents in the store and its journal record share one number, which the listing functions hand
 * out and recovery and purging take back. Delete and recovery write the database rows for the new
 * place first, then open a journal record, move the contents and drop the old rows, undoing the
 * new rows when the move fails. Removing a folder passes its deleted files on to DELETED.SAV. A
 * separate table counts which connections hold a file open.
 */
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DiskNames.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Journal.h"
#include "lab/server/Oem.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstdio>
#include <dirent.h>
#include <nwclient/CompletionCodes.h>

// Deleted files and the salvage store; the files connections hold open.

namespace lab::server::fs {

namespace {

using detail::pathKey;

// Whether a folder holds anything at all, a link too, which no listing shows.
bool holdsItems(const QString &labFolder, const QByteArray &folder)
{
    // A folder that cannot be opened counts as empty here, so removeDirectory goes on and leaves
    // the outcome to removeEntry.
    DIR *dir = disk::folderStream(disk::openFolder(labFolder, folder));
    if (!dir)
        return false;
    bool any = false;
    while (const dirent *d = readdir(dir)) {
        const char *n = d->d_name;
        // Only the exact names "." and ".." are passed over. Names such as ".x" or "..a" fail one
        // of the tests for the ending null and count as items.
        if (!(n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))) {
            any = true;
            break;
        }
    }
    closedir(dir);
    return any;
}

const QString DeletedSave = QStringLiteral("DELETED.SAV");

// One folder per server and volume, for example salvage/FS1/SYS below the lab folder.
QString storeFolder(db::Database &db, const Volume &volume)
{
    return labFolder(db) + QStringLiteral("/salvage/") + volume.server + u'/' + volume.name;
}

// The number alone names the stored contents, so files deleted under the same name do not collide.
// The original name lives only in the deleted_files row.
QString storedFile(db::Database &db, const Volume &volume, std::int64_t key)
{
    return storeFolder(db, volume) + u'/' + QString::number(key);
}

// Compares the whole path, so only the folder at the root matches; a DELETED.SAV inside another
// folder is an ordinary one.
bool isDeletedSave(const Location &location)
{
    return pathKey(location.path) == pathKey(DeletedSave);
}

// DELETED.SAV at the volume's root, made hidden and system by the server when missing.
std::optional<Location> deletedSave(db::Database &db, const Volume &volume, nwc::ObjectId owner,
                                    const QDateTime &now)
{
    const Location root{volume, QString()};
    // A plain file of that name is not taken for the folder. The search then falls through to
    // createDirectory, and a refusal there gives the caller nothing.
    for (const Entry &child : children(db, root))
        if (child.directory && pathKey(child.path) == pathKey(DeletedSave))
            return Location{volume, child.path};
    Location made;
    if (createDirectory(db, root, DeletedSave.toLatin1(), owner, now, &made) != nwc::cc::Success)
        return std::nullopt;
    nwc::ModifyDosInfo info;
    info.attributes = nwc::FA_DIRECTORY | nwc::FA_HIDDEN | nwc::FA_SYSTEM;
    modify(db, made, nwc::DM_ATTRIBUTES, info);
    return made;
}

} // namespace

// Takes a file out of its folder but keeps it recoverable. A caller that has already read the
// entry passes it as read and spares a second lookup; the root and directories are refused.
nwc::Completion deleteFile(db::Database &db, const Location &file, nwc::ObjectId deletor,
                           const QDateTime &now, const Entry *read)
{
    const std::optional<Entry> e = file.isRoot() ? std::nullopt
                                   : read        ? std::optional<Entry>(*read)
                                                 : entry(db, file);
    if (!e || e->directory)
        return nwc::cc::InvalidPath;
    const QString parent = detail::parentPath(file.path);
    // A file marked for immediate purge never enters the store: it gets no number and no deleted
    // row, and cannot be recovered.
    if (e->attributes & nwc::FA_PURGE_IMMEDIATE)
        return removeEntry(db, file);

    // A salvage number is never handed out again, not even for a delete that failed.
    if (!disk::makeFolders(file.volume.labFolder, storeFolder(db, file.volume)))
        return nwc::cc::IoError;
    // This number becomes the row's id, the store file's name and the journal's key, which is how
    // the three are matched later.
    const std::int64_t key = journal::nextSalvageNumber(db, storeFolder(db, file.volume));
    db.query("INSERT INTO deleted_files (id, volume_id, folder_key, folder_path, long_name, "
             "dos_name, attributes, size, creation_date, creation_time, modify_date, "
             "modify_time, access_date, archive_date, archive_time, creator, modifier, archiver, "
             "deleted_date, deleted_time, deletor, inherited_rights_mask) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             key, file.volume.key, pathKey(parent), parent, e->longName, e->dosName, e->attributes,
             std::int64_t(e->size), e->creationDate, e->creationTime, e->modifyDate, e->modifyTime,
             e->lastAccessDate, e->archiveDate, e->archiveTime, e->creator, e->modifier,
             e->archiver, dosDate(now), dosTime(now), deletor, e->inheritedRightsMask)
        .run();
    // The trustees go with the file, so that a salvage gives them back.
    for (const Trustee &t : trustees(db, file))
        db.query("INSERT INTO deleted_trustees (deleted_id, object_id, rights) VALUES (?, ?, ?)",
                 key, std::int64_t(t.object), t.rights)
            .run();
    // The deleted row is recorded before the contents go to the store, and the entry's rows go
    // after: a file that cannot be moved stays where it is, as it was, and nothing is kept for
    // it.
    const QString stored = storedFile(db, file.volume, key);
    // The record names both ends of the move, the file's own path and its place in the store, and
    // has to be open before the rename starts.
    journal::Record record(db, {journal::Kind::Delete,
                                file.volume.key,
                                file.nativePath(),
                                QFile::encodeName(stored),
                                file.path,
                                QString(),
                                key,
                                {}});
    if (!disk::rename(file.volume.labFolder, file.nativePath(), QFile::encodeName(stored))) {
        // The file is still in its folder with its entry rows untouched, so only what was written
        // for the deleted copy is taken back.
        db.query("DELETE FROM deleted_files WHERE id = ?", key).run();
        record.close(db);
        return nwc::cc::IoError;
    }
    journal::reached(journal::Kind::Delete, 2);
    // The file is gone from its folder, and its row with it.
    detail::forgetRows(db, file);
    record.close(db);
    journal::reached(journal::Kind::Delete, 3);
    return nwc::cc::Success;
}

// Removes an empty folder, first moving any deleted files that wait in it to DELETED.SAV, since
// their rows are found by folder and would otherwise belong to a folder that is gone.
nwc::Completion removeDirectory(db::Database &db, const Location &directory, nwc::ObjectId remover,
                                const QDateTime &now)
{
    const std::optional<Entry> e = directory.isRoot() ? std::nullopt : entry(db, directory);
    if (!e || !e->directory)
        return nwc::cc::InvalidPath;
    // Checked before anything is changed, so a refused removal neither creates DELETED.SAV nor
    // moves a row. The disk is asked rather than the entry list because items the listing leaves
    // out also block the removal.
    if (holdsItems(directory.volume.labFolder, directory.nativePath())) {
        detail::reportUnseen(directory);
        return nwc::cc::DirectoryNotEmpty;
    }
    // Only files deleted directly from this folder match. A subfolder removed through this
    // function has already passed its own on.
    const QString key = pathKey(directory.path);
    auto waiting = db.query("SELECT COUNT(*) FROM deleted_files WHERE volume_id = ? AND "
                            "folder_key = ?",
                            directory.volume.key, key);
    const bool keeps = waiting.step() && waiting.int64(0) > 0;
    if (keeps) {
        // DELETED.SAV has nowhere to pass its files on to: the update below would give the rows
        // the key they already have, and the removal would strand them. It can go once no deleted
        // file waits in it.
        if (isDeletedSave(directory))
            return nwc::cc::NoDeleteRights;
        const std::optional<Location> save = deletedSave(db, directory.volume, remover, now);
        if (!save)
            return nwc::cc::IoError;
        // Only the rows change folder. The contents stay put, because a store file's place depends
        // on the volume and number, not on the folder.
        db.query("UPDATE deleted_files SET folder_key = ?, folder_path = ? WHERE volume_id = ? "
                 "AND folder_key = ?",
                 pathKey(save->path), save->path, directory.volume.key, key)
            .run();
    }
    return removeEntry(db, directory);
}

namespace {

// deletedOf reads these columns by position, so a column added or moved here must be matched
// there. The trailing space lets callers append their WHERE clause.
constexpr const char *DeletedColumns =
    "SELECT id, folder_path, long_name, dos_name, attributes, size, creation_date, "
    "creation_time, modify_date, modify_time, access_date, archive_date, archive_time, "
    "creator, modifier, archiver, deleted_date, deleted_time, deletor, inherited_rights_mask "
    "FROM deleted_files ";

DeletedFile deletedOf(db::Statement &s, const Volume &volume)
{
    DeletedFile f;
    f.key = s.int64(0);
    f.folder = s.text(1);
    Entry &e = f.entry;
    e.longName = s.blob(2);
    e.dosName = s.blob(3);
    e.attributes = std::uint32_t(s.int64(4));
    e.size = std::uint64_t(s.int64(5));
    // Not stored with the row: worked out from the size and the volume as it is now.
    e.allocated = detail::allocatedBytes(volume, e.size);
    e.creationDate = std::uint16_t(s.int64(6));
    e.creationTime = std::uint16_t(s.int64(7));
    e.modifyDate = std::uint16_t(s.int64(8));
    e.modifyTime = std::uint16_t(s.int64(9));
    e.lastAccessDate = std::uint16_t(s.int64(10));
    e.archiveDate = std::uint16_t(s.int64(11));
    e.archiveTime = std::uint16_t(s.int64(12));
    e.creator = nwc::ObjectId(s.int64(13));
    e.modifier = nwc::ObjectId(s.int64(14));
    e.archiver = nwc::ObjectId(s.int64(15));
    // Position 19 is the last column; the deletion's own date, time and deletor sit before it at
    // 16 to 18.
    e.inheritedRightsMask = std::uint16_t(s.int64(19));
    f.deletedDate = std::uint16_t(s.int64(16));
    f.deletedTime = std::uint16_t(s.int64(17));
    f.deletor = nwc::ObjectId(s.int64(18));
    // Built from the folder the row names now, so after its folder was removed a file shows a path
    // below DELETED.SAV.
    e.path = detail::childPath(f.folder, fromOem(e.longName));
    return f;
}

// Whether the space limits over folder and the owner's volume restriction leave room for
// blocks more 4 KB blocks.
bool roomFor(db::Database &db, const Location &folder, nwc::ObjectId owner, std::uint64_t blocks)
{
    // An empty file passes even where a limit is already exceeded.
    if (blocks == 0)
        return true;
    // Each limit over the folder must hold by itself, and reaching it exactly is allowed: with a
    // limit of 100 blocks and 98 in use, 2 more pass and 3 are refused.
    for (const SpaceLimit &limit : spaceLimitsOver(db, folder))
        if (blocksInUse(db, limit.directory) + blocks > limit.blocks)
            return false;
    // Without a restriction for the owner, only the folder limits count.
    if (const auto restriction = spaceRestriction(db, folder.volume, owner))
        if (blocksOwnedBy(db, folder.volume, owner) + blocks > *restriction)
            return false;
    return true;
}

} // namespace

QList<DeletedFile> deletedFiles(db::Database &db, const Location &folder)
{
    QList<DeletedFile> files;
    auto s = db.query(
        (std::string(DeletedColumns) + "WHERE volume_id = ? AND folder_key = ? ORDER BY id")
            .c_str(),
        folder.volume.key, pathKey(folder.path));
    while (s.step())
        files.append(deletedOf(s, folder.volume));
    return files;
}

// Steps through a folder's deleted files one at a time, in the order deletedFiles lists them.
// Since it asks for the next greater number, the file named by after may have been recovered or
// purged in the meantime without upsetting the scan.
std::optional<DeletedFile> nextDeletedFile(db::Database &db, const Location &folder,
                                           std::optional<std::int64_t> after)
{
    // Without a starting point the comparison is with 0, which finds the lowest positive number.
    auto s = db.query((std::string(DeletedColumns) +
                       "WHERE volume_id = ? AND folder_key = ? AND id > ? ORDER BY id LIMIT 1")
                          .c_str(),
                      folder.volume.key, pathKey(folder.path), after.value_or(0));
    if (!s.step())
        return std::nullopt;
    return deletedOf(s, folder.volume);
}

// The number alone is not enough: one that belongs to another folder or volume is answered as if
// it did not exist.
std::optional<DeletedFile> deletedFile(db::Database &db, const Location &folder, std::int64_t key)
{
    auto s = db.query(
        (std::string(DeletedColumns) + "WHERE id = ? AND volume_id = ? AND folder_key = ?").c_str(),
        key, folder.volume.key, pathKey(folder.path));
    if (!s.step())
        return std::nullopt;
    return deletedOf(s, folder.volume);
}

QList<Trustee> deletedTrustees(db::Database &db, std::int64_t key)
{
    QList<Trustee> found;
    auto s = db.query(
        "SELECT object_id, rights FROM deleted_trustees WHERE deleted_id = ? ORDER BY object_id",
        key);
    while (s.step())
        found.append(Trustee{nwc::ObjectId(s.int64(0)), std::uint16_t(s.int64(1))});
    return found;
}

// Brings a deleted file back into the folder under the name given, which may differ from its old
// one. Name, clashes and space are all checked before anything is written.
nwc::Completion recoverDeletedFile(db::Database &db, const Location &folder, std::int64_t key,
                                   const QByteArray &newLongName, Location *recovered)
{
    const std::optional<DeletedFile> f = deletedFile(db, folder, key);
    if (!f)
        return nwc::cc::NoMoreOrHardware;
    const Volume &volume = folder.volume;
    if (!detail::isAcceptableName(volume, newLongName))
        return nwc::cc::InvalidFilename;
    // On a volume without long names the name is its DOS name, in capitals.
    const QString name = detail::showableName(
        fromOem(volume.longNameSpace ? newLongName : platform::oemUpper(newLongName)));
    // The name must be free both as a long name and as a DOS name: README.TXT is refused as well
    // when an entry with another long name has it as its DOS name.
    const FolderNames names = folderNames(db, folder);
    if (names.byKey.contains(pathKey(name)) ||
        names.keyOfDos.contains(platform::oemUpper(toOem(name))))
        return nwc::cc::FileExists;
    // Space is charged to the file's creator, not to whoever recovers it. Sizes round up to 4 KB
    // blocks: 4096 bytes take 1, 4097 take 2 and an empty file takes 0.
    if (!roomFor(db, folder, f->entry.creator, (f->entry.size + 4095) / 4096))
        return nwc::cc::InsufficientSpace;

    const Location at{volume, detail::childPath(folder.path, name)};
    // The rename below needs its target folder, and failing here leaves the database as it was.
    if (!disk::makeFolders(volume.labFolder, folder.nativePath()))
        return nwc::cc::IoError;
    Entry e = f->entry;
    e.path = at.path;
    e.longName = toOem(name);
    // The DOS name is made anew instead of taken from the deleted row, because another entry may
    // have been given the old one since.
    e.dosName = volume.longNameSpace
                    ? makeDosName(toOem(name),
                                  [&](const QByteArray &n) { return names.keyOfDos.contains(n); })
                    : toOem(name);
    e.directory = false;
    e.attributes &= ~nwc::FA_DIRECTORY;
    // The number follows from the path key, so it has to be set after the path, and a new name
    // brings a new number.
    e.entryNumber = detail::numberOf(pathKey(at.path));
    // The file's rows are recorded before its contents come back, and its deleted row goes
    // after (lab/server/Journal.h).
    detail::forgetRows(db, at);
    // The rows at this path were cleared just before, so nothing left over from an earlier entry
    // there mixes with the recovered one.
    detail::insertRow(db, volume, e);
    // Straight to the row: the file is not in its folder yet, and a prune would take the row.
    for (const Trustee &t : deletedTrustees(db, key))
        db.query("INSERT INTO trustees (entry_id, object_id, rights) SELECT id, ?, ? FROM entries "
                 "WHERE volume_id = ? AND path_key = ?",
                 std::int64_t(t.object), std::uint16_t(t.rights & nwc::TR_ALL), volume.key,
                 pathKey(at.path))
            .run();
    const QString stored = storedFile(db, volume, key);
    journal::Record record(db, {journal::Kind::Salvage,
                                volume.key,
                                QFile::encodeName(stored),
                                at.nativePath(),
                                QString(),
                                at.path,
                                key,
                                {}});
    if (!disk::rename(volume.labFolder, QFile::encodeName(stored), at.nativePath())) {
        // Takes back the entry and trustees just written. The deleted row and the store file
        // remain, so the recovery can be tried again.
        detail::forgetRows(db, at);
        record.close(db);
        return nwc::cc::IoError;
    }
    journal::reached(journal::Kind::Salvage, 2);
    // The disk shows the modify time NetWare keeps.
    disk::setModified(volume.labFolder, at.nativePath(), fromDos(e.modifyDate, e.modifyTime));
    // Its kept trustees go with the row.
    db.query("DELETE FROM deleted_files WHERE id = ?", key).run();
    record.close(db);
    journal::reached(journal::Kind::Salvage, 3);
    // Written on success only; a caller that does not need the new place passes null.
    if (recovered)
        *recovered = at;
    return nwc::cc::Success;
}

// Gives up a deleted file for good. The answer is true once its row is gone, whatever removing the
// store file brings.
bool purgeDeletedFile(db::Database &db, const Volume &volume, std::int64_t key)
{
    db.query("DELETE FROM deleted_files WHERE id = ? AND volume_id = ?", key, volume.key).run();
    // SQLite's changes() tells of the latest insert, update or delete on this connection, so it
    // must be asked before another one runs. With no row removed, no store file is touched.
    auto changes = db.query("SELECT changes()");
    if (!changes.step() || changes.int64(0) == 0)
        return false;
    // The row goes first, recorded with the journal row; a store file a kill leaves is removed
    // by the next open.
    const QString stored = storedFile(db, volume, key);
    journal::Record record(db, {journal::Kind::Purge,
                                volume.key,
                                QFile::encodeName(stored),
                                QByteArray(),
                                QString(),
                                QString(),
                                key,
                                {}});
    disk::removeFile(volume.labFolder, stored);
    journal::reached(journal::Kind::Purge, 2);
    record.close(db);
    journal::reached(journal::Kind::Purge, 3);
    return true;
}

// Space the deleted files take, rounded up to whole blocks for each file before adding. With 4 KB
// blocks, files of 1 and 4097 bytes take 1 and 2 blocks, 12 KB together. SUM over no rows is NULL,
// which COALESCE turns into 0.
std::uint64_t deletedKB(db::Database &db, const Volume &volume)
{
    const std::int64_t block = std::int64_t(volume.blockSizeKB) * 1024;
    auto s = db.query("SELECT COALESCE(SUM((size + ? - 1) / ?), 0) FROM deleted_files "
                      "WHERE volume_id = ?",
                      block, block, volume.key);
    return s.step() ? std::uint64_t(s.int64(0)) * volume.blockSizeKB : 0;
}

// Adds a row for each open, so a connection that opens a file twice is counted twice and has to
// close it twice.
void openFile(db::Database &db, const Location &file, std::int64_t server, std::uint32_t connection)
{
    db.query("INSERT INTO open_files (volume_id, path_key, server_id, number) VALUES (?, ?, ?, ?)",
             file.volume.key, pathKey(file.path), server, connection)
        .run();
}

bool closeFile(db::Database &db, const Location &file, std::int64_t server,
               std::uint32_t connection)
{
    // Takes away one matching row even where there are several, so the file stays open until each
    // open has had its close.
    db.query("DELETE FROM open_files WHERE id = (SELECT id FROM open_files WHERE volume_id = ? "
             "AND path_key = ? AND server_id = ? AND number = ? LIMIT 1)",
             file.volume.key, pathKey(file.path), server, connection)
        .run();
    auto changes = db.query("SELECT changes()");
    // False when this connection did not have the file open.
    return changes.step() && changes.int64(0) > 0;
}

// True while a row remains for the file, whichever server and connection it belongs to.
bool isOpen(db::Database &db, const Location &file)
{
    auto s = db.query("SELECT 1 FROM open_files WHERE volume_id = ? AND path_key = ? LIMIT 1",
                      file.volume.key, pathKey(file.path));
    return s.step();
}

} // namespace lab::server::fs
