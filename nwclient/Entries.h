#pragma once
// Directory entries facet: entry information in a name space, entry scans, changes of the DOS
// information (attributes, dates, owners, inherited rights mask, space limit), trustees,
// effective rights, new directories and directory space limits. Any thread may call any member.
//
// Paths are as in Volumes.h: relative to a directory handle, or full volume paths with handle 0.
// In the DOS name space names are matched as the server keeps them, in capitals; in the LONG
// name space without regard to case. Calls that take no name space accept either name of each
// component. A volume without the name space asked for answers NameSpaceNotLoaded, a path that
// names nothing InvalidPath.

#include "nwclient/Volumes.h"

namespace nwc {

// Entry attribute bits the suite names (the attribute word passes through unchanged).
constexpr std::uint32_t FA_READ_ONLY = 0x1;
constexpr std::uint32_t FA_HIDDEN = 0x2;
constexpr std::uint32_t FA_SYSTEM = 0x4;
constexpr std::uint32_t FA_EXECUTE_ONLY = 0x8;
constexpr std::uint32_t FA_DIRECTORY = 0x10;
constexpr std::uint32_t FA_ARCHIVE = 0x20;
constexpr std::uint32_t FA_SHAREABLE = 0x80;
constexpr std::uint32_t FA_DONT_SUBALLOCATE = 0x800;
constexpr std::uint32_t FA_TRANSACTIONAL = 0x1000;
constexpr std::uint32_t FA_PURGE_IMMEDIATE = 0x10000;
constexpr std::uint32_t FA_RENAME_INHIBIT = 0x20000;
constexpr std::uint32_t FA_DELETE_INHIBIT = 0x40000;
constexpr std::uint32_t FA_COPY_INHIBIT = 0x80000;
constexpr std::uint32_t FA_MIGRATED = 0x400000;
constexpr std::uint32_t FA_DONT_MIGRATE = 0x800000;
constexpr std::uint32_t FA_IMMEDIATE_COMPRESS = 0x2000000;
constexpr std::uint32_t FA_COMPRESSED = 0x4000000;
constexpr std::uint32_t FA_DONT_COMPRESS = 0x8000000;

// Rights of trustees, effective rights and inherited rights masks.
constexpr std::uint16_t TR_READ = 0x0001;
constexpr std::uint16_t TR_WRITE = 0x0002;
constexpr std::uint16_t TR_CREATE = 0x0008;
constexpr std::uint16_t TR_ERASE = 0x0010;
constexpr std::uint16_t TR_ACCESS_CONTROL = 0x0020;
constexpr std::uint16_t TR_FILE_SCAN = 0x0040;
constexpr std::uint16_t TR_MODIFY = 0x0080;
constexpr std::uint16_t TR_SUPERVISOR = 0x0100;
constexpr std::uint16_t TR_NORMAL = 0x00FB; // every right but Supervisor
constexpr std::uint16_t TR_ALL = 0x01FB;

// Search attributes. Lookups: without SA_DIRECTORIES files only, with it files and
// directories. Scans: without SA_DIRECTORIES files only, with it directories only. Hidden and
// system entries are found only with their bit.
constexpr std::uint16_t SA_HIDDEN = 0x2;
constexpr std::uint16_t SA_SYSTEM = 0x4;
constexpr std::uint16_t SA_DIRECTORIES = 0x10;
constexpr std::uint16_t SA_FILES_ALL = 0x6; // files, hidden and system ones included
constexpr std::uint16_t SA_ALL = 0x16;      // with directories, hidden and system included

// Information mask bits: which fields of EntryInfo a query fills (the rest stay zero).
constexpr std::uint32_t IM_NAME = 0x1;
constexpr std::uint32_t IM_SPACE_ALLOCATED = 0x2;
constexpr std::uint32_t IM_ATTRIBUTES = 0x4;
constexpr std::uint32_t IM_SIZE = 0x8;
constexpr std::uint32_t IM_TOTAL_SIZE = 0x10;
constexpr std::uint32_t IM_EA = 0x20;
constexpr std::uint32_t IM_ARCHIVE = 0x40;   // archive date, time, archiver
constexpr std::uint32_t IM_MODIFY = 0x80;    // modify date, time, modifier, last access date
constexpr std::uint32_t IM_CREATION = 0x100; // creation date, time, creator
constexpr std::uint32_t IM_OWNING_NAMESPACE = 0x200;
constexpr std::uint32_t IM_DIRECTORY = 0x400; // entry numbers and volume number
constexpr std::uint32_t IM_RIGHTS = 0x800;    // inherited rights mask
constexpr std::uint32_t IM_ALL = 0xFFF;

// Modify mask bits of modifyDosInfo: which fields of ModifyDosInfo count.
constexpr std::uint32_t DM_ATTRIBUTES = 0x0002;
constexpr std::uint32_t DM_CREATE_DATE = 0x0004;
constexpr std::uint32_t DM_CREATE_TIME = 0x0008;
constexpr std::uint32_t DM_CREATOR_ID = 0x0010;
constexpr std::uint32_t DM_ARCHIVE_DATE = 0x0020;
constexpr std::uint32_t DM_ARCHIVE_TIME = 0x0040;
constexpr std::uint32_t DM_ARCHIVER_ID = 0x0080;
constexpr std::uint32_t DM_MODIFY_DATE = 0x0100;
constexpr std::uint32_t DM_MODIFY_TIME = 0x0200;
constexpr std::uint32_t DM_MODIFIER_ID = 0x0400;
constexpr std::uint32_t DM_LAST_ACCESS_DATE = 0x0800;
constexpr std::uint32_t DM_INHERITED_RIGHTS_MASK = 0x1000;
constexpr std::uint32_t DM_MAXIMUM_SPACE = 0x2000;

// The client's entry-information record. Dates and times are DOS words.
struct EntryInfo
{
    std::uint32_t spaceAllocated = 0; // bytes
    std::uint32_t attributes = 0;
    std::uint16_t flags = 0;
    std::uint32_t dataStreamSize = 0;
    std::uint32_t totalStreamSize = 0;
    std::uint16_t numberOfStreams = 0;
    std::uint16_t creationTime = 0;
    std::uint16_t creationDate = 0;
    ObjectId creatorId = 0;
    std::uint16_t modifyTime = 0;
    std::uint16_t modifyDate = 0;
    ObjectId modifierId = 0;
    std::uint16_t lastAccessDate = 0;
    std::uint16_t archiveTime = 0;
    std::uint16_t archiveDate = 0;
    ObjectId archiverId = 0;
    std::uint16_t inheritedRightsMask = 0;
    std::uint32_t dirEntNum = 0;
    std::uint32_t DosDirNum = 0;
    std::uint32_t volNumber = 0;
    std::uint32_t EADataSize = 0;
    std::uint32_t EAKeyCount = 0;
    std::uint32_t EAKeySize = 0;
    std::uint32_t NSCreator = 0;
    OemString name; // at most 255 bytes; in the name space asked for
};

// Where an entry scan stands; start with sequence 0xFFFFFFFF (-1).
struct SearchSequence
{
    std::uint32_t volume = 0;
    std::uint32_t dirBase = 0;
    std::uint32_t sequence = 0xFFFFFFFF;
};

// The client's DOS-information record of modifyDosInfo.
struct ModifyDosInfo
{
    std::uint32_t attributes = 0;
    std::uint16_t creationDate = 0;
    std::uint16_t creationTime = 0;
    ObjectId creatorId = 0;
    std::uint16_t modifyDate = 0;
    std::uint16_t modifyTime = 0;
    ObjectId modifierId = 0;
    std::uint16_t archiveDate = 0;
    std::uint16_t archiveTime = 0;
    ObjectId archiverId = 0;
    std::uint16_t lastAccessDate = 0;
    std::uint16_t inheritanceGrantMask = 0;
    std::uint16_t inheritanceRevokeMask = 0;
    std::uint32_t maximumSpace = 0; // 4 KB blocks; 0 removes the limit
};

struct TrusteeSlot
{
    ObjectId objectId = 0;
    std::uint16_t rights = 0;
};

// One reply of the trustee scan: at most TrusteesPerBatch slots.
constexpr int TrusteesPerBatch = 20;
struct TrusteeBatch
{
    OemString entryName;
    std::uint32_t creationDateTime = 0;
    ObjectId ownerId = 0;
    std::uint32_t sequence = 0;
    QList<TrusteeSlot> trustees;
};

// One level of a directory's space limits: level 0 is the directory itself, then its parents.
constexpr std::uint32_t NoSpaceLimit = 0x7FFFFFFF;
struct SpaceLimit
{
    std::uint8_t level = 0;
    std::uint32_t max = NoSpaceLimit; // 4 KB blocks
    std::uint32_t current = 0;        // 4 KB blocks in use below the directory
};

// The record of a deleted file that scanDeletedFiles hands out: DeletedRecordSize bytes,
// little-endian, zero where nothing is said below. Date-times are packed DOS values, the date
// in the high word and the time in the low word.
constexpr qsizetype DeletedRecordSize = 376;
constexpr qsizetype DR_NameLength = 15;        // u8
constexpr qsizetype DR_Name = 16;              // the name's bytes (at most 255), OEM
constexpr qsizetype DR_CreationDateTime = 272; // u32
constexpr qsizetype DR_OwnerId = 276;          // u32, the creator
constexpr qsizetype DR_Size = 296;             // i32, data bytes
constexpr qsizetype DR_DeletedDateTime = 352;  // u32
constexpr qsizetype DR_DeletorId = 356;        // u32

enum class PathKind : std::uint8_t { Directory, File };

class Entries
{
public:
    virtual ~Entries();

    // One entry, found by searchAttributes; its name comes back in dstNameSpace. An empty path
    // with a handle (or a volume root "SYS:" without one) names that directory itself.
    virtual Completion getNSEntryInfo(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                      std::uint8_t srcNameSpace, std::uint8_t dstNameSpace,
                                      std::uint16_t searchAttributes, std::uint32_t infoMask,
                                      EntryInfo &info) = 0;
    // The full volume path of a directory (or, with PathKind::File, of a file's directory) in
    // another name space. BufferTooSmall when the result has more than capacity characters.
    virtual Completion getNSPath(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                 PathKind kind, std::uint8_t srcNameSpace,
                                 std::uint8_t dstNameSpace, std::uint32_t capacity,
                                 OemString &result) = 0;
    // The name of the path's last component in another name space.
    virtual Completion getNameInNameSpace(ConnHandle handle, DirHandle dirHandle,
                                          const OemString &path, std::uint8_t srcNameSpace,
                                          std::uint8_t dstNameSpace, std::uint32_t capacity,
                                          OemString &name) = 0;
    // The next entry of the handle's directory whose name matches pattern (the server's
    // wildcards: * ? and "*.*" for every name); NoMoreOrHardware after the last.
    virtual Completion scanNSEntryInfo(ConnHandle handle, DirHandle dirHandle,
                                       std::uint8_t nameSpace, std::uint16_t searchAttributes,
                                       SearchSequence &sequence, const OemString &pattern,
                                       std::uint32_t infoMask, EntryInfo &info) = 0;
    // NoModifyRights without the rights the change needs (Modify; Supervisor for owners and
    // space limits; Access control for the inherited rights mask, and Supervisor to change its
    // Supervisor bit); AccessDenied2 for a file a connection holds open.
    virtual Completion modifyDosInfo(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                     std::uint8_t nameSpace, std::uint16_t searchAttributes,
                                     std::uint32_t modifyMask, const ModifyDosInfo &info) = 0;

    virtual Completion getEffectiveRights(ConnHandle handle, DirHandle dirHandle,
                                          const OemString &path, std::uint16_t &rights) = 0;
    // Start with iteration 0; it comes back where to go on. InvalidPath (0x899C) when no
    // trustee is left (also for an entry without any).
    virtual Completion scanTrustees(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                    std::uint32_t &iteration, TrusteeBatch &batch) = 0;
    // NoModifyRights without Access control on the entry, or without Supervisor for an
    // assignment whose Supervisor right would be given or taken (only a Supervisor grants it).
    virtual Completion addTrustee(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                  ObjectId object, std::uint16_t rights) = 0;
    // RightsNotFound when the object is no trustee of the entry; NoModifyRights as for
    // addTrustee (an assignment holding Supervisor is removed by a Supervisor only).
    virtual Completion deleteTrustee(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                     ObjectId object) = 0;

    // A new directory; FileExists when the name is taken, NoCreateRights without Create.
    virtual Completion createDirectory(ConnHandle handle, DirHandle dirHandle,
                                       const OemString &path, std::uint8_t rightsMask) = 0;
    virtual Completion getDirSpaceLimits(ConnHandle handle, DirHandle dirHandle,
                                         QList<SpaceLimit> &limits) = 0;

    // Deletes a file, found in the name space by searchAttributes (hidden and system files only
    // with their bit); the server keeps it for salvage unless it has the Purge attribute.
    // NoMoreOrHardware when its directory holds no such file; NoDeleteRights without Erase;
    // ReadOnly for a read-only or delete-inhibited file; FileInUse while a connection holds it
    // open; NameSpaceNotLoaded for a name space the volume lacks.
    virtual Completion deleteNSEntry(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                     std::uint8_t nameSpace, std::uint16_t searchAttributes) = 0;
    // Removes a directory, which must be empty (DirectoryNotEmpty); its deleted files wait in
    // DELETED.SAV. NoDeleteRights without Erase on it; ReadOnly for a read-only or
    // delete-inhibited directory.
    virtual Completion removeDirectory(ConnHandle handle, DirHandle dirHandle,
                                       const OemString &path) = 0;
    // Gives the file at from (relative to fromDir) the path to on the same volume; the search
    // attributes say whether hidden (2) and system (4) files are found. FileExists when to is
    // taken; NoRenameRights without Modify on the file; NoMoreOrHardware when from is missing.
    virtual Completion renameFile(ConnHandle handle, DirHandle fromDir, const OemString &from,
                                  std::uint8_t searchAttributes, DirHandle toDir,
                                  const OemString &to) = 0;
    // Gives the directory at path a new name in the same parent: FileExists when the name is
    // taken, NoRenameRights without Modify, NoSuchDirectory when path is missing.
    virtual Completion renameDirectory(ConnHandle handle, DirHandle dirHandle,
                                       const OemString &path, const OemString &newName) = 0;

    // Deleted files waiting for salvage in the handle's directory (a file is there from its
    // delete until it is purged or salvaged; a deleted folder's files wait in DELETED.SAV).
    // Start with iteration 0xFFFFFFFF; each call hands out the next file after iteration and
    // sets iteration to that file's sequence, which stays the file's own while others are
    // purged or salvaged. volume and dirBase name the directory. record is resized to
    // DeletedRecordSize and filled; its name is the long name on a volume with long names, the
    // DOS name otherwise. NoMoreOrHardware after the last; NoSearchRights without File scan.
    virtual Completion scanDeletedFiles(ConnHandle handle, DirHandle dirHandle,
                                        std::uint32_t &iteration, std::uint32_t &volume,
                                        std::uint32_t &dirBase, QByteArray &record) = 0;
    // Frees the deleted file of that sequence in the directory (volume and dirBase as the scan
    // gave them; name as the record gave it) for good. NoMoreOrHardware when no such file
    // waits there; NoDeleteRights without Erase on the directory.
    virtual Completion purgeDeletedFile(ConnHandle handle, DirHandle dirHandle,
                                        std::uint32_t sequence, std::uint32_t volume,
                                        std::uint32_t dirBase, const OemString &name) = 0;
    // Brings the deleted file back into the directory under newName, as it was when it was
    // deleted: contents, attributes, owner, dates and trustees. FileExists when newName is
    // taken (nothing changes), InvalidFilename for a name the server refuses, NoCreateRights
    // without Create on the directory, NoMoreOrHardware when no such file waits there.
    virtual Completion recoverDeletedFile(ConnHandle handle, DirHandle dirHandle,
                                          std::uint32_t sequence, std::uint32_t volume,
                                          std::uint32_t dirBase, const OemString &name,
                                          const OemString &newName) = 0;
};

} // namespace nwc
