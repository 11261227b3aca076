#pragma once
// Volumes facet: volume numbers and names, loaded name spaces, volume figures, the mounted
// volume list, mount and dismount, server paths, and temporary directory handles.
// Any thread may call any member.
//
// Paths are volume paths in the server's OEM code page: "SYS:PUBLIC\X", a volume root "SYS:".
// A path given with a directory handle is relative to the handle's directory ("" names that
// directory itself); with handle 0 it is a full volume path.

#include "nwclient/Types.h"

namespace nwc {

// A one-byte temporary directory handle of a connection; 0 is none.
using DirHandle = std::uint8_t;

// Name spaces by number.
constexpr std::uint8_t NsDos = 0;
constexpr std::uint8_t NsMac = 1;
constexpr std::uint8_t NsNfs = 2;
constexpr std::uint8_t NsFtam = 3;
constexpr std::uint8_t NsLong = 4;
constexpr std::uint8_t NsNt = 5;

// Volume numbers a server can have: 0 to MaxVolumes - 1.
constexpr std::uint32_t MaxVolumes = 64;

// The extended figures of a volume (servers from 4.11 on).
struct ExtendedVolumeInfo
{
    std::uint32_t sectorSize = 0; // bytes
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t volumeSizeInClusters = 0;
    std::uint32_t freedClusters = 0; // free
    std::uint32_t subAllocFreeableClusters = 0;
    std::uint32_t freeableLimboSectors = 0;
    std::uint32_t nonFreeableLimboSectors = 0;
    std::uint32_t nonUseableSubAllocSectors = 0;
    std::uint32_t compressedSectors = 0;
    std::uint32_t precompressedSectors = 0; // what the compressed files take uncompressed
    std::uint32_t clustersUsedByFAT = 0;
    std::uint32_t clustersUsedByDirectories = 0;
    std::uint32_t clustersUsedByExtendedDirectories = 0;
    std::uint32_t totalExtendedDirectoryExtants = 0;
    std::uint32_t statusFlags = 0; // bit 0 suballocation, 1 compression, 2 migration,
                                   // 3 auditing, 4 read-only, 31 NSS
    std::uint32_t totalDirectoryEntries = 0;
    std::uint32_t unusedDirectoryEntries = 0;
    std::uint32_t dataStreams = 0;
    std::uint32_t limboDataStreams = 0;
    std::uint32_t compressedDataStreams = 0;
    std::uint32_t compressedLimboDataStreams = 0;
    std::uint32_t nonCompressibleDataStreams = 0;
    std::uint32_t migratedDataStreams = 0;
    ObjectId ownerObjectId = 0; // the volume's directory-services object; 0 if none
};

// The basic figures of a volume (every server).
struct VolumeSpace
{
    std::uint32_t sectorsPerBlock = 0; // 512-byte sectors
    std::uint32_t totalBlocks = 0;
    std::uint32_t availableBlocks = 0;
    std::uint32_t purgeableBlocks = 0;
    std::uint32_t notYetPurgeableBlocks = 0;
    std::uint32_t totalDirEntries = 0;
    std::uint32_t availableDirEntries = 0;
};

// One entry of a volume's restriction scan as the server sends it: the object id with its
// bytes swapped, and the object's restriction in 4 KB blocks.
struct VolumeRestriction
{
    std::uint32_t swappedObjectId = 0;
    std::uint32_t restriction = 0;
};

// The most entries one reply of the restriction scan carries.
constexpr std::uint32_t MaxRestrictionsPerReply = 12;

// The restriction values that stand for "no limit": servers of major version 4 and later take
// NoRestriction4, earlier ones NoRestriction3.
constexpr std::uint32_t NoRestriction4 = 0x80000000;
constexpr std::uint32_t NoRestriction3 = 0x40000000;

struct MountedVolume
{
    std::uint32_t number = 0;
    OemString name; // at most 16 characters, without ':'
};

class Volumes
{
public:
    virtual ~Volumes();

    // name without ':'. NoSuchVolume when the server has none so named (or it is dismounted).
    virtual Completion getVolumeNumber(ConnHandle handle, const OemString &name,
                                       std::uint32_t &number) = 0;
    // NoSuchVolume for a number without a mounted volume.
    virtual Completion getVolumeName(ConnHandle handle, std::uint32_t number, OemString &name) = 0;
    // The name spaces loaded on the volume, at most room of them.
    virtual Completion getNameSpaces(ConnHandle handle, std::uint32_t volume, std::uint32_t room,
                                     QList<std::uint8_t> &nameSpaces) = 0;
    // Refused (InvalidParameter) by servers before 4.11 and volumes that keep no such figures.
    virtual Completion getExtendedVolumeInfo(ConnHandle handle, std::uint32_t volume,
                                             ExtendedVolumeInfo &info) = 0;
    virtual Completion getVolumeSpace(ConnHandle handle, std::uint32_t volume,
                                      VolumeSpace &space) = 0;

    // Whether this client offers the mounted-volume list at all.
    virtual bool mountedVolumeListAvailable() = 0;
    // Up to room mounted volumes from iteration on (start with 0); iteration comes back as
    // where to go on, 0 when the list is complete. nameSpace: the name space of the names.
    virtual Completion scanMountedVolumeList(ConnHandle handle, std::uint8_t nameSpace,
                                             std::uint32_t room, std::uint32_t &iteration,
                                             QList<MountedVolume> &volumes) = 0;
    // MountFailure when the volume cannot be mounted (or dismounted); NoConsoleRights without
    // console-operator rights.
    virtual Completion mountVolume(ConnHandle handle, const OemString &name,
                                   std::uint32_t &number) = 0;
    virtual Completion dismountVolume(ConnHandle handle, const OemString &name) = 0;

    // The space restrictions of a volume (by number), at most MaxRestrictionsPerReply from
    // sequence on (start with 0, go on with sequence + the count of the reply); an empty reply
    // ends the scan.
    virtual Completion scanVolumeRestrictions(ConnHandle handle, std::uint32_t volume,
                                              std::uint32_t sequence,
                                              QList<VolumeRestriction> &entries) = 0;
    // An object's restriction on the volume and the blocks its files take there; an object
    // without one reads the server's "no limit" value.
    virtual Completion getObjectVolumeRestriction(ConnHandle handle, std::uint32_t volume,
                                                  ObjectId object, std::uint32_t &restriction,
                                                  std::uint32_t &inUse) = 0;
    // Sets an object's restriction on the volume in blocks; the server's "no limit" value takes
    // it away. NoSuchObject for an id the server does not know, NoModifyRights without
    // Supervisor on the volume's root, InvalidParameter for a value above "no limit".
    virtual Completion setObjectVolumeRestriction(ConnHandle handle, std::uint32_t volume,
                                                  ObjectId object, std::uint32_t restriction) = 0;

    // Splits a server path "FS1/SYS:PUBLIC\X" into server, volume (without ':') and directory
    // ("PUBLIC\X"), and opens a handle of this workstation's connection to that server, which
    // the caller closes. NoSuchServer without such a connection, InvalidPath for a path that is
    // no server path.
    virtual Completion parseServerPath(const OemString &path, OemString &server, OemString &volume,
                                       OemString &directory, ConnHandle &connHandle) = 0;

    // A temporary directory handle of path (relative to base), the path read in nameSpace, the
    // handle working in handleNameSpace. NameSpaceNotLoaded when the volume lacks either,
    // InvalidPath when the directory does not exist, 0x899D when the connection has no handle
    // left. The caller frees it with deallocDirHandle.
    virtual Completion allocTempNSDirHandle(ConnHandle handle, DirHandle base,
                                            const OemString &path, std::uint8_t nameSpace,
                                            std::uint8_t handleNameSpace, DirHandle &dirHandle) = 0;
    // The same with the path read in either name space and the handle in DOS.
    virtual Completion allocTempDirHandle(ConnHandle handle, DirHandle base, const OemString &path,
                                          DirHandle &dirHandle) = 0;
    virtual Completion deallocDirHandle(ConnHandle handle, DirHandle dirHandle) = 0;
};

} // namespace nwc
