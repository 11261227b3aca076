#pragma once
// Volumes and their entries as the lab's servers keep them. The contents are real files and
// folders under <lab>/volumes/<SERVER>/<VOLUME>/, named by their long names, so that a user can
// look at them and drop files in; what NetWare keeps besides (DOS names, attribute words,
// owners, dates, inherited rights masks, trustees, space limits) is in the database, keyed by
// the entry's path. A file or folder found on disk without a row has the metadata a server
// would give a new entry (its DOS name made from its long name, dates from the disk), until
// something changes it.
//
// Every function runs inside a transaction that its caller holds (db::Store::read or
// db::Store::write) and throws db::Error when the database fails; the building functions throw
// LabError on misuse. Functions that change entries need a write transaction.

#include "lab/server/DiskAccess.h"
#include "lab/server/Servers.h"
#include "nwclient/Entries.h"
#include "nwclient/Volumes.h"
#include "nwclient/WorkstationFiles.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lab::server::fs {

// Figures a volume is built with; what the disk holds is added on top (see figures()).
struct VolumeSettings
{
    QString server = {};
    QString name = {};         // upper case, at most 15 characters
    int number = -1;           // -1: the lowest free number
    bool longNameSpace = true; // false: a DOS-only volume
    bool mounted = true;
    bool extendedFigures = true;   // false: the volume refuses the extended query
    std::uint32_t blockSizeKB = 4; // 4 to 64
    std::uint64_t totalKB = 4 * 1024 * 1024;
    std::uint64_t purgeableKB = 0;
    std::uint64_t notYetPurgeableKB = 0;
    std::uint64_t compressedKB = 0;
    std::uint64_t precompressedKB = 0;
    std::uint32_t totalDirEntries = 65536;
    std::uint32_t statusFlags = 0x3; // suballocation and compression
    QString ownerObject = {};        // full NDS name of the volume's object, empty: none
    // The volume is the server's DOS partition (drive C:, see ServerConsole.h), served by a
    // module: its folder is the partition's, and it mounts only while that module runs.
    bool dosPartition = false;
};

// A volume as the server has it: its settings (number never -1 here), and where it lives.
struct Volume : VolumeSettings
{
    std::int64_t key = 0;
    std::int64_t serverKey = 0;
    QString folder = {};    // the volume's root on disk
    QString labFolder = {}; // the lab's folder, below which folder lies (see disk::)

    // Name spaces loaded, in number order: DOS, and LONG when it is.
    QList<std::uint8_t> nameSpaces() const;
};

QList<Volume> volumes(db::Database &db, const servers::Server &server); // by number
// below: the folders below the volume's root that the caller goes on through ("A/B"), where it
// knows them, walked to with the volume's folder in one call while the thread keeps its walks.
std::optional<Volume> volumeByName(db::Database &db, const servers::Server &server,
                                   const QString &name, const QString &below = {});
// The folders below a volume's root that a path's components (below the root, in OEM bytes) go
// on through, all but the last, joined by '/', as a lookup first looks for them on the disk,
// where each is a plain name in ASCII; empty otherwise: the below of volumeByName.
QString foldersOnTheWay(const QList<QByteArray> &components);
std::optional<Volume> volumeByNumber(db::Database &db, const servers::Server &server,
                                     std::uint32_t number);
// Throws LabError for an unknown server, a taken name or number, or impossible figures. The
// volume's folder is made with its first entry (a user may have made it already, in any case).
void createVolume(db::Database &db, const QString &labFolder, const VolumeSettings &settings);
// MountFailure when there is nothing to change (mounting a mounted volume, a dismount of SYS);
// NoSuchVolume for mounting the DOS partition while no module serves it (the server knows no
// such volume then). Mounting ends a mount on its way (mountLater), so does a dismount.
nwc::Completion setMounted(db::Database &db, const Volume &volume, bool mounted);
// Mounts the volume at the lab clock's moment at (milliseconds since the epoch): it reads as
// mounted from then on, without anything written then.
void mountLater(db::Database &db, const Volume &volume, std::int64_t at);

// The figures a server reports now: the settings with what the disk holds.
nwc::ExtendedVolumeInfo extendedFigures(db::Database &db, const Volume &volume);
nwc::VolumeSpace basicFigures(db::Database &db, const Volume &volume);
// The same in two steps, for a request that must not hold the store while the volume's files
// are counted (a large volume takes long): what the figures need of the store, read in its
// transaction, then counted against the disk outside it.
struct VolumeFigureRows
{
    Volume volume;
    QHash<QString, std::uint32_t> flagged; // attribute words counted apart, by path key
    std::uint64_t deletedKB = 0;
    std::uint32_t erasedFiles = 0;
    std::uint32_t erasedCompressedFiles = 0;
    nwc::ObjectId ownerObjectId = 0;
};
VolumeFigureRows volumeFigureRows(db::Database &db, const Volume &volume);
nwc::ExtendedVolumeInfo extendedFigures(const VolumeFigureRows &rows);
nwc::VolumeSpace basicFigures(const Volume &volume, const nwc::ExtendedVolumeInfo &figures);

// Space for files on a volume, in its blocks. What the files may take: the total less the
// volume's own structures, deleted files not yet purgeable and compressed files (purgeable
// space counts as room, as the server reuses it when it runs short).
std::uint64_t fileCapacityBlocks(const Volume &volume);
// What the files take now; walks the volume's folder, so a caller that writes often keeps the
// figure and adjusts it by its own writes.
std::uint64_t fileBlocksInUse(const Volume &volume);
// The settings of a volume whose files have room for roomKB (rounded up to whole 4 KB blocks),
// and a few directory entries: a volume a test fills.
VolumeSettings volumeWithRoom(const QString &server, const QString &name, std::uint64_t roomKB);

// How the components of a path are matched.
enum class Match {
    Dos,  // DOS names, exactly (the server keeps them in capitals)
    Long, // long names without regard to case; NameSpaceNotLoaded on a DOS-only volume
    Any,  // either name of each component
};

// A place on a volume: the entry's path from the volume root in long names, components joined
// by '\' ("PUBLIC\X.TXT"; empty for the root).
struct Location
{
    Volume volume = {};
    QString path = {};

    bool isRoot() const { return path.isEmpty(); }
    // Where the entry is on the disk. A made name (see DiskNames.h) stands for the disk's bytes,
    // which the text of diskPath() holds only where they are UTF-8: the disk is reached by
    // nativePath().
    QString diskPath() const;
    QByteArray nativePath() const;
};

struct Entry
{
    QString path = {};        // as in Location
    QByteArray longName = {}; // OEM; for the root, the volume name
    QByteArray dosName = {};  // OEM, 8.3 in capitals
    bool directory = false;
    std::uint32_t attributes = 0; // FA_DIRECTORY set for directories
    std::uint64_t size = 0;
    std::uint64_t allocated = 0; // size rounded up to the volume's blocks
    std::uint16_t creationDate = 0, creationTime = 0;
    std::uint16_t modifyDate = 0, modifyTime = 0;
    std::uint16_t lastAccessDate = 0;
    std::uint16_t archiveDate = 0, archiveTime = 0;
    nwc::ObjectId creator = 0, modifier = 0, archiver = 0;
    std::uint16_t inheritedRightsMask = nwc::TR_ALL;
    std::uint32_t spaceLimit = 0;  // 4 KB blocks, 0: none (directories)
    std::uint32_t entryNumber = 0; // stable while the entry lives
};

// What a building step gives a new entry besides its name; unset fields take what a server
// gives a new entry (owner: nobody; dates: now).
struct EntrySettings
{
    std::uint32_t attributes = 0; // besides FA_DIRECTORY, which the kind decides
    QByteArray dosName = {};      // empty: made from the long name
    QString owner = {}, modifier = {}, archiver = {}; // NDS full names or bindery names
    QDateTime created = {}, modified = {}, accessed = {}, archived = {};
};

// Resolves a volume path ("SYS:PUBLIC\X", a root "SYS:") or, with base, a path relative to the
// directory base. Answers InvalidPath when a component names nothing (or a file stands where a
// directory must), NoSuchVolume for an unknown or dismounted volume, NameSpaceNotLoaded for
// Match::Long on a DOS-only volume.
// A caller that read base's volume in its own transaction, and found it mounted, says so with
// BaseVolume::Current: a path relative to base does not read it again. One that also found base
// a folder in the same request (isFolder), for several paths below it, says CurrentFolder:
// base is not looked at again for each.
enum class BaseVolume { Reread, Current, CurrentFolder };
// Whether the location is a folder on the disk, reached without a link (a volume's root is one
// while its folder is not a link).
bool isFolder(const Location &location);
nwc::Completion resolve(db::Database &db, const servers::Server &server,
                        const std::optional<Location> &base, const QByteArray &path, Match match,
                        Location &location, BaseVolume baseVolume = BaseVolume::Reread);
// What a lookup of one entry does for the DOS name of an item without a row. Such an item is
// named among all the items of its folder, which costs the lookup a reading of the whole
// folder; a caller with no use for the name takes it only where it comes without that (a
// row's, or the long name's own capitals) and finds it empty otherwise; one that never reads
// it (an open) takes only a row's.
enum class DosName { Named, WhenCheap, None };
std::optional<Entry> entry(db::Database &db, const Location &location,
                           DosName dosName = DosName::Named);
// Which items a folder read takes.
enum class ItemKind { Any, Files, Directories };
// The entries of a directory, by long name without regard to case.
QList<Entry> children(db::Database &db, const Location &directory);
// A directory's entries as a scan hands them out: a page at a time, the first without reading
// the rest of the folder, as a server answers from its directory table. The pages follow the
// order the disk keeps the names in, each page in long-name order; an entry reads as children()
// gives it. An entry made or removed while the reading runs may or may not be met. One thread
// at a time.
class FolderReader
{
public:
    using Kind = ItemKind;
    static constexpr std::size_t PageSize = 256;
    // Rows the sweep of a long folder's rows reads between two looks at whether the reader
    // still wants them.
    static constexpr std::size_t SweepSize = 4096;
    // Which files a reader hands out, by their long names in the server's code page: a file it
    // turns down is passed over without a look at it on the disk or at its row. Directories,
    // and every file of a volume without long names, are all handed out. It may be called from
    // several threads at once.
    using NameFilter = std::function<bool(const QByteArray &name)>;
    // Reads nothing for a folder that is not there; throws LabError when it cannot be opened.
    explicit FolderReader(const Location &directory, Kind kind = Kind::Any, NameFilter files = {});
    ~FolderReader();
    // The next entries of the kind, up to PageSize; none once the folder is read to its end.
    // Throws LabError when the folder cannot be read on: what came before is no whole listing.
    QList<Entry> next(db::Database &db);
    bool atEnd() const;

    // Two things a page can wait for take long on a long folder: the sweep of its rows, and
    // the DOS names of items no row names, made from the whole folder the first time one is
    // met. A caller holding the store's turn would hold every other request up meanwhile. A
    // reader told to wait apart hands out nothing instead (next() returns no entries and
    // atEnd() stays false) until the caller has called prepare() outside its transaction.
    void waitApart();
    bool wantsPrepare() const;
    // Whether the prepare() wanted makes the names (rather than only waiting for the sweep).
    bool wantsNames() const;
    // Waits for the sweep, or for the names made by a job through a connection of its own to
    // the store's file (the one the last next() read), PrepareSlice at most: wantsPrepare()
    // stays true while they are not through, and the caller prepares again. Where the names
    // cannot be made so, the next next() makes them in its own transaction, as a reader that
    // does not wait apart does.
    void prepare();
    static constexpr std::chrono::milliseconds PrepareSlice{2};

private:
    struct Private;
    std::unique_ptr<Private> d_;
};
// The server's wildcard match of a name: * and ? ("*.*" and "*" match every name, "*." the
// names without a dot); letters without regard to case.
bool wildcardMatch(const QByteArray &pattern, const QByteArray &name);

// The stars and question marks of a pattern in capitals against a name of `size` characters,
// `at(i)` giving the name's i-th character in capitals: wildcardMatch's walk, shared with the
// agent's masks, which put each character in capitals as it is compared.
template <class CharAt> bool starMatch(const QByteArray &p, qsizetype size, CharAt at)
{
    qsizetype pi = 0, ni = 0, star = -1, resume = 0;
    while (ni < size) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == at(ni))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// Rights of a user (0: nobody logged in) on the entry: trustee assignments of the user, its
// groups, its containers and [Public], inherited from the root down through each entry's
// inherited rights mask; Supervisor gives every right below and cannot be masked. The server's
// supervisor (bindery SUPERVISOR, NDS ADMIN of the tree's organisation) has TR_ALL everywhere.
std::uint16_t effectiveRights(db::Database &db, const servers::Server &server,
                              const Location &location, nwc::ObjectId user);
// Whether rights let a caller change the fields of modifyMask (nwc::DM_*) of an entry whose
// inherited rights mask is irmBefore: the owner and a space limit need Supervisor, the inherited
// rights mask Access control (and Supervisor where its Supervisor bit changes), the rest Modify.
bool mayModify(std::uint32_t modifyMask, const nwc::ModifyDosInfo &info, std::uint16_t irmBefore,
               std::uint16_t rights);
// Whether rights let a caller turn an assignment of before into after (0 for none): Access
// control, and Supervisor as well where the Supervisor bit changes, since only a Supervisor
// gives or takes Supervisor.
bool mayAssign(std::uint16_t before, std::uint16_t after, std::uint16_t rights);
// The inherited rights mask info makes of mask, revoked first and then granted, as the server
// applies the two masks.
std::uint16_t maskAfter(std::uint16_t mask, const nwc::ModifyDosInfo &info);

struct Trustee
{
    nwc::ObjectId object = 0;
    std::uint16_t rights = 0;
};
QList<Trustee> trustees(db::Database &db, const Location &location);
// rights 0 keeps an assignment with no rights; removeTrustee answers whether there was one.
void setTrustee(db::Database &db, const Location &location, nwc::ObjectId object,
                std::uint16_t rights);
bool removeTrustee(db::Database &db, const Location &location, nwc::ObjectId object);

// Changes the fields of modifyMask (nwc::DM_*) from info; the caller checks rights. names, when
// given, stands for the listing of the entry's directory that folderNames made in this
// transaction and that the caller kept current: the directory is not listed again.
struct FolderNames;
void modify(db::Database &db, const Location &location, std::uint32_t modifyMask,
            const nwc::ModifyDosInfo &info, const FolderNames *names = nullptr);
// 4 KB blocks of the directory's files and everything below.
std::uint32_t blocksInUse(db::Database &db, const Location &directory);

// The directories holding an entry (its own, its parent's, ... up to the root) that have a
// space limit, nearest first; the limits in 4 KB blocks.
struct SpaceLimit
{
    Location directory = {};
    std::uint32_t blocks = 0;
};
QList<SpaceLimit> spaceLimitsOver(db::Database &db, const Location &entry);
// The same for an entry the caller knows to be a file (one it holds open), without a look at it.
QList<SpaceLimit> spaceLimitsOverFile(db::Database &db, const Location &file);

// The space a user's files may take on a volume (a volume restriction), in 4 KB blocks; none
// when the user has no restriction there. Setting none removes it.
std::optional<std::uint32_t> spaceRestriction(db::Database &db, const Volume &volume,
                                              nwc::ObjectId user);
void setSpaceRestriction(db::Database &db, const Volume &volume, nwc::ObjectId user,
                         std::optional<std::uint32_t> blocks);
// Every restriction of the volume, by object id.
struct Restriction
{
    nwc::ObjectId object = 0;
    std::uint32_t blocks = 0;
};
QList<Restriction> spaceRestrictions(db::Database &db, const Volume &volume);
// 4 KB blocks of the files the user owns (created) on the volume; walks the volume's folder.
std::uint64_t blocksOwnedBy(db::Database &db, const Volume &volume, nwc::ObjectId user);

// New entries, with the creating user as owner and now as their dates. FileExists when the
// name is taken in either name space; InvalidPath for a name that no name space can hold.
nwc::Completion createDirectory(db::Database &db, const Location &parent,
                                const QByteArray &longName, nwc::ObjectId creator,
                                const QDateTime &now, Location *created = nullptr);
// A file that has the name already (its long name in any case, or else its DOS name) gets the
// new contents and keeps what NetWare keeps about it (now as its modify date, creator as its
// modifier, Archive set); FileExists only when a directory has the name.
//
// names, when given, stands for the listing of parent that writeFile would make, and is kept
// current with the file written: a caller that adds many files to one directory in one
// transaction lists it once (see folderNames).
nwc::Completion writeFile(db::Database &db, const Location &parent, const QByteArray &longName,
                          const QByteArray &contents, nwc::ObjectId creator, const QDateTime &now,
                          Location *written = nullptr, FolderNames *names = nullptr);

// The names the entries of a directory take: their long names by key and their DOS names.
struct FolderNames
{
    struct Taker
    {
        QString name = {}; // on the disk
        QByteArray dosName = {};
        bool directory = false;
    };
    QHash<QString, Taker> byKey;         // the last entry in listing order of each key
    QHash<QByteArray, QString> keyOfDos; // the first entry in listing order of each DOS name
};
// Forgets the rows of the directory's items gone from the disk first, as a change beside them
// would (so it needs a write transaction).
FolderNames folderNames(db::Database &db, const Location &directory);
nwc::Completion removeEntry(db::Database &db, const Location &location);
nwc::Completion renameEntry(db::Database &db, const Location &location, const Location &newParent,
                            const QByteArray &newLongName);

// Deleted files, kept for salvage as a server keeps them. A deleted file stays in the folder it
// was deleted from until that folder goes too; then it waits in DELETED.SAV at the volume's
// root. Its contents wait in the lab's salvage store (<lab>/salvage/<SERVER>/<VOLUME>/<id>),
// out of the volume's own folders, and count as purgeable space.
struct DeletedFile
{
    std::int64_t key = 0;
    QString folder = {}; // where it waits, as Location::path
    Entry entry = {};    // what the file was; entry.path is where it was deleted from
    std::uint16_t deletedDate = 0, deletedTime = 0;
    nwc::ObjectId deletor = 0;
};
// Deletes a file as the server does once the caller has checked rights, attributes and use:
// kept for salvage, unless it has the Purge attribute. InvalidPath for anything but a file.
// read: the file's entry as the caller read it in this transaction, with nothing changed since.
nwc::Completion deleteFile(db::Database &db, const Location &file, nwc::ObjectId deletor,
                           const QDateTime &now, const Entry *read = nullptr);
// Removes an empty directory (the caller checks rights and attributes); the deleted files
// waiting in it move to DELETED.SAV, which is made (hidden and system) when missing.
// DirectoryNotEmpty while it has an entry; NoDeleteRights for DELETED.SAV itself while files
// wait in it; InvalidPath for the root or a file.
nwc::Completion removeDirectory(db::Database &db, const Location &directory, nwc::ObjectId remover,
                                const QDateTime &now);
// The deleted files waiting in a folder, oldest first.
QList<DeletedFile> deletedFiles(db::Database &db, const Location &folder);
// The first deleted file waiting in the folder whose key comes after after (none: the first of
// all); keys only grow, so a walk by them is stable while other files go.
std::optional<DeletedFile> nextDeletedFile(db::Database &db, const Location &folder,
                                           std::optional<std::int64_t> after);
// The deleted file of that key when it waits in that folder.
std::optional<DeletedFile> deletedFile(db::Database &db, const Location &folder, std::int64_t key);
// The trustees a deleted file had when it was deleted.
QList<Trustee> deletedTrustees(db::Database &db, std::int64_t key);
// Brings the deleted file of that key, waiting in folder, back into folder under newLongName
// as it was deleted: contents, attributes, owner, dates and ids, trustees; the DOS name is
// made as for a new file. The caller checks rights. NoMoreOrHardware when no such file waits
// there, InvalidFilename for a name the volume cannot hold, FileExists when the name is taken
// (nothing changes), InsufficientSpace when a directory's space limit or the owner's volume
// restriction has no room for it (its blocks were purgeable, so the volume has).
nwc::Completion recoverDeletedFile(db::Database &db, const Location &folder, std::int64_t key,
                                   const QByteArray &newLongName, Location *recovered = nullptr);
// Frees a deleted file for good (its kept trustees too); false when there is none of that key
// on the volume.
bool purgeDeletedFile(db::Database &db, const Volume &volume, std::int64_t key);
// Kilobytes the deleted files of a volume take, in whole blocks.
std::uint64_t deletedKB(db::Database &db, const Volume &volume);

// Files connections hold open. A file open is in use: it is not deleted.
void openFile(db::Database &db, const Location &file, std::int64_t server,
              std::uint32_t connection);
// False when the connection did not hold it open.
bool closeFile(db::Database &db, const Location &file, std::int64_t server,
               std::uint32_t connection);
bool isOpen(db::Database &db, const Location &file);

// The workstation's drive table (shared by every program using the lab).
QList<nwc::DriveMapping> drives(db::Database &db);
void mapDrive(db::Database &db, QChar drive, nwc::ConnRef ref, const QByteArray &volumePath);
bool unmapDrive(db::Database &db, QChar drive);

// Packs a time into DOS date and time words of its UTC moment, whatever zone it is given in
// (two-second steps; before 1980 gives 0).
std::uint16_t dosDate(const QDateTime &t);
std::uint16_t dosTime(const QDateTime &t);
// The time of DOS date and time words, read as UTC like the lab's clock; invalid for a date
// of 0.
QDateTime fromDos(std::uint16_t date, std::uint16_t time);

// Names as the server makes and checks them (OEM bytes).
// An 8.3 name in capitals: a base of 1 to 8 and an extension of up to 3 characters DOS allows.
bool isValidDosName(const QByteArray &name);
// The DOS name a server gives a long name: the name itself in capitals when that is a valid
// 8.3 name nobody has, else up to six of its characters DOS allows, "~N" with the lowest N
// nobody has, and up to three characters of its extension.
QByteArray makeDosName(const QByteArray &longName,
                       const std::function<bool(const QByteArray &)> &taken);

// Building (see Builder).
// Replaces a volume's settings (not its number, name or server); contents stay.
void updateVolume(db::Database &db, const Volume &volume, const VolumeSettings &settings);
// InvalidPath for a name that is no valid 8.3 name, FileExists when another entry of the
// directory has it.
nwc::Completion setDosName(db::Database &db, const Location &location, const QByteArray &dosName);

// Shared by the parts of the file system; not for callers.
namespace detail {

// A table keyed by short names, for the many names of one folder: a name of up to 15 bytes
// (a DOS name has 12) is packed into two words and found in a flat table in a probe or few,
// with no allocation of its own. Longer names, which no DOS name is, are kept apart.
template <typename Value> class ShortNameTable
{
public:
    explicit ShortNameTable(std::size_t expected = 0)
    {
        rehash(std::max<std::size_t>(16, 2 * expected));
    }

    const Value *find(QByteArrayView name) const
    {
        Packed key;
        if (!pack(name, key)) {
            const auto it = long_.constFind(name.toByteArray());
            return it == long_.cend() ? nullptr : &*it;
        }
        for (std::size_t i = slotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot &slot = slots_[i];
            if (slot.key == key)
                return &slot.value;
            if (slot.key.empty())
                return nullptr;
        }
    }
    bool contains(QByteArrayView name) const { return find(name) != nullptr; }
    // The name's value, a Value{} put in for a name not in the table yet.
    Value &operator[](QByteArrayView name)
    {
        Packed key;
        if (!pack(name, key))
            return long_[name.toByteArray()];
        if (2 * (used_ + 1) > slots_.size())
            rehash(2 * slots_.size());
        std::size_t i = slotOf(key);
        for (; !slots_[i].key.empty(); i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].key == key)
                return slots_[i].value;
        ++used_;
        slots_[i].key = key;
        return slots_[i].value;
    }

private:
    struct Packed
    {
        std::uint64_t lo = 0, hi = 0; // the name's bytes, its size + 1 in the last
        bool empty() const { return lo == 0 && hi == 0; }
        bool operator==(const Packed &o) const { return lo == o.lo && hi == o.hi; }
    };
    struct Slot
    {
        Packed key;
        Value value{};
    };
    static bool pack(QByteArrayView name, Packed &key)
    {
        if (name.size() > 15)
            return false;
        unsigned char bytes[16] = {};
        std::memcpy(bytes, name.data(), std::size_t(name.size()));
        bytes[15] = static_cast<unsigned char>(name.size() + 1);
        std::memcpy(&key.lo, bytes, 8);
        std::memcpy(&key.hi, bytes + 8, 8);
        return true;
    }
    std::size_t slotOf(const Packed &key) const
    {
        std::uint64_t h = (key.lo ^ (key.hi * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        return std::size_t(h) & (slots_.size() - 1);
    }
    void rehash(std::size_t wanted)
    {
        std::size_t size = 16;
        while (size < wanted)
            size *= 2;
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
        for (Slot &slot : old)
            if (!slot.key.empty()) {
                std::size_t i = slotOf(slot.key);
                while (!slots_[i].key.empty())
                    i = (i + 1) & (slots_.size() - 1);
                slots_[i] = std::move(slot);
            }
    }

    std::vector<Slot> slots_; // a power of two, never over half full
    std::size_t used_ = 0;
    QHash<QByteArray, Value> long_;
};

// makeDosName for the names of one folder in turn, each around the names made before it: the
// search for a free "~N" of a base and extension goes on where the last name of the same base
// and extension found one, so that a folder of many names alike is named in one pass, not in
// one pass per name. Right as long as nothing taken becomes free between two names.
class DosNamer
{
public:
    QByteArray make(const QByteArray &longName,
                    const std::function<bool(const QByteArray &)> &taken);
    // The same of a name already in capitals (platform::oemUpper), around the names of taken.
    QByteArray makeFromCapitals(const QByteArray &upper, const ShortNameTable<bool> &taken);

private:
    template <typename Taken> QByteArray makeFrom(const QByteArray &upper, const Taken &taken);

    ShortNameTable<int> next_; // by base and extension: the "~N" the last name took
};

// Whether some name space of the volume can hold the name.
bool isAcceptableName(const Volume &volume, const QByteArray &name);
// Where an entry's row is found: its path from the root, keyed as names are. Keys are made
// letter by letter, so a child's key is its parent's key, '\\' and the key of its name.
QString pathKey(const QString &path);
QString childPath(const QString &directory, const QString &name);
QString parentPath(const QString &path);
QString leafName(const QString &path);

// What a row keeps, as an Entry without the fields the disk gives; id is the row's.
struct Row
{
    std::int64_t id = 0;
    Entry meta;
};
std::optional<Row> row(db::Database &db, const Volume &volume, const QString &path);
std::optional<Row> rowByKey(db::Database &db, const Volume &volume, const QString &pathKey);
// The rows of a directory's children, read in sweeps of a few thousand and packed, a few dozen
// bytes each, for a reader that would otherwise look each up on its own.
class PackedRows
{
public:
    // The rows of the directory's children whose ids lie in (after, upTo].
    PackedRows(const Volume &volume, const QString &directory, std::int64_t after = 0,
               std::int64_t upTo = std::numeric_limits<std::int64_t>::max());
    // Reads up to count rows more; true once every row of the range is read.
    bool sweep(db::Database &db, std::size_t count);
    // Takes in the rows another range read, of the same directory.
    void absorb(PackedRows &&other);
    // Makes the rows read so far findable: complete from then on, and read no more.
    void seal();
    bool complete() const { return complete_; }
    enum class Found { Yes, No, Unsure };
    // The row of the child of that name key, once complete. Unsure where two rows share the
    // key's hash: the caller looks the row up by its key.
    Found find(const QString &nameKey, Row &row) const;
    // The lowest and highest id of the directory's children's rows; nullopt without any.
    static std::optional<std::pair<std::int64_t, std::int64_t>>
    idRange(db::Database &db, const Volume &volume, const QString &directory);

private:
    struct Packed
    {
        std::int64_t id = 0;
        std::uint32_t entryNumber = 0, attributes = 0, creator = 0, modifier = 0, archiver = 0,
                      spaceLimit = 0;
        std::uint16_t creationDate = 0, creationTime = 0, modifyDate = 0, modifyTime = 0,
                      accessDate = 0, archiveDate = 0, archiveTime = 0, inheritedRightsMask = 0;
        std::uint8_t dosSize = 0;
        char dos[12] = {};   // a DOS name has 12 bytes at most
        bool unsure = false; // the name did not fit: the row is looked up
    };
    // Where the row of a name key's hash lies among the rows read: a table of open addressing,
    // made once every row is read, which a lookup finds in a probe or two where a search of a
    // sorted array of a long folder's hashes would miss the cache at every step.
    static constexpr std::uint32_t NoRow = 0xFFFFFFFF;
    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t row = NoRow;
        bool shared = false; // another row has the same hash
    };
    // The rows stay where they were read, in blocks that never move as more come; a row's
    // number is its block's index times BlockSize and its place in the block (the last block
    // of a range taken in from another may be short).
    static constexpr std::size_t BlockSize = 4096;
    const Packed &rowAt(std::uint32_t row) const
    {
        return blocks_[row / BlockSize][row % BlockSize];
    }
    std::int64_t volume_ = 0;
    QString parentKey_;
    std::int64_t lastId_ = 0; // of the rows read so far, which are read by id
    std::int64_t upTo_ = 0;
    bool complete_ = false;
    std::vector<std::vector<Packed>> blocks_;
    std::vector<std::uint64_t> hashes_; // of the rows read, until sealed
    std::vector<std::uint32_t> rows_;   // their numbers, at the same places
    std::vector<Slot> slots_;           // once complete: a power of two, at most half full
};
// The rows of the entries of those keys that have one, by their keys.
QHash<QString, Row> rowsByKeys(db::Database &db, const Volume &volume, const QStringList &keys);
// The rows of an entry and of everything below it: "WHERE " SubtreeWhere, bound to the volume,
// the entry's key, the volume again and the range below it (subtreeKeys). Ranges of the
// index, not a test of every row of the volume, so that a volume of many entries is quick.
constexpr const char *SubtreeWhere = "(volume_id = ? AND path_key = ?) OR "
                                     "(volume_id = ? AND path_key >= ? AND path_key < ?)";
struct SubtreeKeys
{
    QString key, below, end; // the entry's; the first below it; past the last below it
};
SubtreeKeys subtreeKeys(const QString &pathKey);
// The rows of a directory's children, by the key of their names (not of their paths).
QHash<QString, Row> childRows(db::Database &db, const Volume &volume, const QString &directory);
// Whether any child of the directory has a row, from the index alone.
bool hasChildRows(db::Database &db, const Volume &volume, const QString &directoryKey);
// The row of an entry, made with the metadata it shows until now when it has none.
std::int64_t ensureRow(db::Database &db, const Location &location);
void insertRow(db::Database &db, const Volume &volume, const Entry &entry);
// Forgets the rows below a directory whose items are gone from the disk.
void prune(db::Database &db, const Location &directory);
// Names in the lab log what a folder holds that no client sees (links, files being written
// beside their targets, devices): the reason a removal of a folder that looks empty fails.
void reportUnseen(const Location &folder);
// The rows of an entry gone from the disk alone: a file deleted one of many in its folder must
// not cost a reading of the folder each.
void forgetRows(db::Database &db, const Location &location);
// Moves the rows of an entry and of everything below it (and what connections hold open or
// locked there) to another path of its volume, the entry taking that DOS name.
void moveRows(db::Database &db, const Location &from, const Location &to,
              const QByteArray &dosName);

// An item of a volume's folder as the disk shows it.
struct DiskItem
{
    QString name = {};    // as on the disk
    QString key = {};     // of the name (db::nameKey)
    QByteArray oem = {};  // the name in the server's code page
    bool exists = false;  // false for nothing, and for a link
    bool pending = false; // read with FolderStream::Look::Later, not looked up yet
    bool directory = false;
    std::uint64_t size = 0;
    // Milliseconds since the epoch; 0 where the disk keeps no such time.
    qint64 modified = 0, born = 0, accessed = 0;
};
// The items of a folder as the volume shows them, in long-name order (without regard to case),
// from one pass over the folder; none for a folder that is not there. Throws LabError when the
// folder cannot be read to its end: a short list would read as files gone, and their rows would
// be pruned with their trustees. namesOnly: the items' names and kinds alone, as the folder
// records them, without a look at each item (size and times stay 0): what a caller that only
// asks which names are taken needs. root: the lab folder the folder lies below, reached from it
// without following a link (see disk::openFolder); a folder reached through a link is not there.
std::vector<DiskItem> diskItems(const QString &folder, bool namesOnly = false);
std::vector<DiskItem> diskItems(const QByteArray &folder, bool namesOnly = false,
                                const QString &root = {});
// Tests: makes the folder read fail with EIO after that many records (-1: never); answers the
// setting it replaces.
int SetFolderReadFault(int afterItems);
bool FolderReadFaultSet();
// Tests: called at the start of each job a folder reader runs apart (the sweep of its rows,
// the making of its names), on the job's thread; it may hold the job. Answers the hook it
// replaces.
enum class ReaderJob { Sweep, Naming };
using ReaderJobHook = std::function<void(ReaderJob)>;
ReaderJobHook SetReaderJobHook(ReaderJobHook hook);
// The names of an item from the disk's bytes, as a listing gives them (name, key, oem).
void nameDiskItem(const char *raw, DiskItem &item);
// Orders items by key, and items whose keys are one by name, as a listing shows them.
void sortByKey(std::vector<DiskItem> &items);
// A folder's items in the order the disk keeps them, read a few at a time. Throws LabError
// where diskItems does.
class FolderStream
{
public:
    using Kind = ItemKind;
    // Reads nothing for a folder that is not there, or that is a link; with root (the lab
    // folder), nor for one reached through a link on the way from root.
    explicit FolderStream(const QString &folder);
    explicit FolderStream(const QByteArray &folder, const QString &root = {}); // the disk's bytes
    ~FolderStream();
    FolderStream(const FolderStream &) = delete;
    FolderStream &operator=(const FolderStream &) = delete;
    // How much of an item a read takes from the disk: all of it; its names and the kind the
    // folder records for it alone; or its names and kind now and the rest later, by lookUp.
    enum class Look { Now, NamesOnly, Later };
    // Appends up to max items of the kind; the other kind is passed over by the type the folder
    // records for a name, without looking the item up. files, when given, turns down files by
    // their names in the server's code page (FolderReader::NameFilter): a file turned down is
    // neither named nor looked up, nor counted. False once the folder is read to its end.
    bool read(std::vector<DiskItem> &items, std::size_t max, Kind kind = Kind::Any,
              Look look = Look::Now,
              const std::function<bool(const QByteArray &name)> *files = nullptr);
    // Looks up on the disk an item read with Look::Later whose look is pending: false where it
    // is gone or has become a link. Safe from several threads at once, and beside a read.
    bool lookUp(DiskItem &item) const;
    bool atEnd() const { return dir_ == nullptr || ended_; }
    // Room for the items a whole read may find, from the folder's size on disk.
    std::size_t sizeHint() const;

private:
    void close();

    QString folder_;
    void *dir_ = nullptr; // the DIR of the open folder, open until the stream goes: lookUp
                          // needs it after the end
    bool ended_ = false;
    int fault_ = -1; // records read when the test fault strikes
    int records_ = 0;
};
// The item at a file path (its name and oem left empty).
DiskItem diskItem(const QString &path);
// The disk's bytes; with root (the lab folder), an item reached through a link on the way
// from root is none.
DiskItem diskItem(const QByteArray &path, const QString &root = {});
// As diskItem with root, for an item about to be read: the item is opened to read (never
// through a link, never waiting on a pipe) and described from its descriptor, one look at the
// disk instead of a look and then an open. The descriptor goes to opened for a regular file.
DiskItem openedItem(const QByteArray &path, const QString &root, disk::Fd &opened);
// An entry from its item on disk and its row (or what a server gives a new entry, numbered
// number).
Entry compose(const Volume &volume, const QString &path, const DiskItem &item, const Row *row,
              const QByteArray &dosName, std::uint32_t number);
// The number of an entry without a row: the same for the same path, never 0 (the root's).
std::uint32_t numberOf(const QString &pathKey);
// numberOf for the children of one directory, from their names' keys: a listing works out the
// directory's part once.
class ChildNumbers
{
public:
    explicit ChildNumbers(const QString &directoryKey);
    std::uint32_t of(const QString &nameKey) const;

private:
    std::uint32_t start_ = 0;
};
// dosDate and dosTime of a moment in milliseconds since the epoch, without a QDateTime; 0
// stands for no time, as for the disk's times, and gives 0 words.
struct DosStamp
{
    std::uint16_t date = 0, time = 0;
};
DosStamp dosStamp(qint64 msecs);
// Bytes of the volume's blocks that size takes.
std::uint64_t allocatedBytes(const Volume &volume, std::uint64_t size);

} // namespace detail

// What resolve saw of the entry it ended at, for a lookup of that entry in the same transaction
// (entry with found): the disk's look at the item and its row, where the walk read both, so
// that the lookup reads neither again. known is false where resolve did not read them.
// A caller about to read the file it resolves sets openToRead: the item is opened as it is
// looked at (detail::openedItem), and opened holds it where it was found a regular file.
struct Found
{
    bool known = false;
    detail::DiskItem item;
    std::optional<detail::Row> row;
    bool openToRead = false;
    disk::Fd opened;
};
nwc::Completion resolve(db::Database &db, const servers::Server &server,
                        const std::optional<Location> &base, const QByteArray &path, Match match,
                        Location &location, BaseVolume baseVolume, Found *found);
std::optional<Entry> entry(db::Database &db, const Location &location, DosName dosName,
                           const Found &found);

} // namespace lab::server::fs
