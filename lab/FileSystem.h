#pragma once
// Volumes and their entries as the lab's servers keep them. The contents are real files and
// folders under <lab>/volumes/<SERVER>/<VOLUME>/, named by their long names, so that a user can
// look at them and drop files in; what NetWare keeps besides (DOS names, attribute words,
// owners, dates, inherited rights masks, trustees, space limits) is in the database, keyed by
// the entry's path. A file or folder found on disk without a row has the metadata a server
// would give a new entry (its DOS name made from its long name, dates from the disk), until
// something changes it.
//
// Every function runs inside a transaction that its caller holds (Store::read or
// Store::write) and throws sql::Error when the database fails; the building functions throw
// LabError on misuse. Functions that change entries need a write transaction.

#include "lab/Servers.h"
#include "nwclient/Entries.h"
#include "nwclient/WorkstationFiles.h"
#include "nwclient/Volumes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace lab::fs {

// Figures a volume is built with; what the disk holds is added on top (see figures()).
struct VolumeSettings
{
    QString server;
    QString name;                  // upper case, at most 15 characters
    int number = -1;               // -1: the lowest free number
    bool longNameSpace = true;     // false: a DOS-only volume
    bool mounted = true;
    bool extendedFigures = true;   // false: the volume refuses the extended query
    std::uint32_t blockSizeKB = 4; // 4 to 64
    std::uint64_t totalKB = 4 * 1024 * 1024;
    std::uint64_t purgeableKB = 0;
    std::uint64_t notYetPurgeableKB = 0;
    std::uint64_t compressedKB = 0;
    std::uint64_t precompressedKB = 0;
    std::uint32_t totalDirEntries = 65536;
    std::uint32_t statusFlags = 0x3;  // suballocation and compression
    QString ownerObject;           // full NDS name of the volume's object, empty: none
};

struct Volume
{
    std::int64_t key = 0;
    std::int64_t serverKey = 0;
    QString serverName;
    std::uint32_t number = 0;
    QString name;
    bool mounted = true;
    bool longNameSpace = true;
    bool extendedFigures = true;
    VolumeSettings settings;
    QString folder;                // the volume's root on disk

    // Name spaces loaded, in number order: DOS, and LONG when it is.
    QList<std::uint8_t> nameSpaces() const;
};

QList<Volume> volumes(sql::Database &db, const servers::Server &server); // by number
std::optional<Volume> volumeByName(sql::Database &db, const servers::Server &server,
                                   const QString &name);
std::optional<Volume> volumeByNumber(sql::Database &db, const servers::Server &server,
                                     std::uint32_t number);
void createVolume(sql::Database &db, const QString &labFolder, const VolumeSettings &settings);
// MountFailure when there is nothing to change (mounting a mounted volume, a dismount of SYS).
nwc::Completion setMounted(sql::Database &db, const Volume &volume, bool mounted);

// The figures a server reports now: the settings with what the disk holds.
nwc::ExtendedVolumeInfo extendedFigures(sql::Database &db, const Volume &volume);
nwc::VolumeSpace basicFigures(sql::Database &db, const Volume &volume);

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
    Volume volume;
    QString path;

    bool isRoot() const { return path.isEmpty(); }
    QString diskPath() const;
};

struct Entry
{
    QString path;                  // as in Location
    QByteArray longName;           // OEM; for the root, the volume name
    QByteArray dosName;            // OEM, 8.3 in capitals
    bool directory = false;
    std::uint32_t attributes = 0;  // FA_DIRECTORY set for directories
    std::uint64_t size = 0;
    std::uint64_t allocated = 0;   // size rounded up to the volume's blocks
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
    std::uint32_t attributes = 0;  // besides FA_DIRECTORY, which the kind decides
    QByteArray dosName;            // empty: made from the long name
    QString owner, modifier, archiver; // NDS full names or bindery names
    QDateTime created, modified, accessed, archived;
};

// Resolves a volume path ("SYS:PUBLIC\X", a root "SYS:") or, with base, a path relative to the
// directory base. Answers InvalidPath when a component names nothing (or a file stands where a
// directory must), NoSuchVolume for an unknown or dismounted volume, NameSpaceNotLoaded for
// Match::Long on a DOS-only volume.
nwc::Completion resolve(sql::Database &db, const servers::Server &server,
                        const std::optional<Location> &base, const QByteArray &path, Match match,
                        Location &location);
std::optional<Entry> entry(sql::Database &db, const Location &location);
// The entries of a directory, by long name without regard to case.
QList<Entry> children(sql::Database &db, const Location &directory);
// The server's wildcard match of a name: * and ? ("*.*" and "*" match every name, "*." the
// names without a dot); letters without regard to case.
bool wildcardMatch(const QByteArray &pattern, const QByteArray &name);

// Rights of a user (0: nobody logged in) on the entry: trustee assignments of the user, its
// groups, its containers and [Public], inherited from the root down through each entry's
// inherited rights mask; Supervisor gives every right below and cannot be masked. The server's
// supervisor (bindery SUPERVISOR, NDS ADMIN of the tree's organisation) has TR_ALL everywhere.
std::uint16_t effectiveRights(sql::Database &db, const servers::Server &server,
                              const Location &location, nwc::ObjectId user);

struct Trustee
{
    nwc::ObjectId object = 0;
    std::uint16_t rights = 0;
};
QList<Trustee> trustees(sql::Database &db, const Location &location);
// rights 0 keeps an assignment with no rights; removeTrustee answers whether there was one.
void setTrustee(sql::Database &db, const Location &location, nwc::ObjectId object,
                std::uint16_t rights);
bool removeTrustee(sql::Database &db, const Location &location, nwc::ObjectId object);

// Changes the fields of modifyMask (nwc::DM_*) from info; the caller checks rights.
void modify(sql::Database &db, const Location &location, std::uint32_t modifyMask,
            const nwc::ModifyDosInfo &info);
// 4 KB blocks of the directory's files and everything below.
std::uint32_t blocksInUse(sql::Database &db, const Location &directory);

// New entries, with the creating user as owner and now as their dates. FileExists when the
// name is taken in either name space; InvalidPath for a name that no name space can hold.
nwc::Completion createDirectory(sql::Database &db, const Location &parent,
                                const QByteArray &longName, nwc::ObjectId creator,
                                const QDateTime &now, Location *created = nullptr);
nwc::Completion writeFile(sql::Database &db, const Location &parent, const QByteArray &longName,
                          const QByteArray &contents, nwc::ObjectId creator,
                          const QDateTime &now, Location *written = nullptr);
nwc::Completion removeEntry(sql::Database &db, const Location &location);
nwc::Completion renameEntry(sql::Database &db, const Location &location,
                            const Location &newParent, const QByteArray &newLongName);

// The workstation's drive table (shared by every program using the lab).
QList<nwc::DriveMapping> drives(sql::Database &db);
void mapDrive(sql::Database &db, QChar drive, nwc::ConnRef ref, const QByteArray &volumePath);
bool unmapDrive(sql::Database &db, QChar drive);

// Packs a time into DOS date and time words (two-second steps; before 1980 gives 0).
std::uint16_t dosDate(const QDateTime &t);
std::uint16_t dosTime(const QDateTime &t);

} // namespace lab::fs
