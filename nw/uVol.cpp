/*
 * Turns volume paths into UNC, drive, DOS and long forms and back, and reads or changes what a
 * server keeps about its volumes: names, space, name spaces, restrictions, mounting. Routines
 * given a connection reference open a ConnHandleScope for the length of the call; those given a
 * handle borrow the caller's. Paths sent to the server are OEM bytes and paths for the workstation
 * are QString, converted where the two meet. Conversions and queries mostly answer a failure with
 * a fallback, an empty result or a code, while directory handle allocation, mounting and
 * dismounting report through CheckNWError. The one shared state here is the atomic NSS_ADMIN
 * switch.
 */
#include "nw/uVol.h"

#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uNameCache.h"
#include "nwclient/ServerConnections.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <atomic>

namespace nw {

const char *const NameSpaceNames[6] = {"DOS", "MAC", "NFS", "FTAM", "LONG", "NAFS"};

namespace {

// Compared byte for byte, so only this exact spelling is hidden, unlike the volume names
// SameVolumeName compares without regard to case.
constexpr char kNssAdmin[] = "NSS_ADMIN";
// Room the client is given for the loaded name spaces of one volume.
constexpr std::uint32_t kNameSpaceRoom = 6;
// Volumes asked for per reply of the mounted-volume list.
constexpr std::uint32_t kMountedVolumesPerReply = 6;
// Capacities of the client's name conversions, as the server's replies allow.
constexpr std::uint32_t kDosPathCapacity = 257;
constexpr std::uint32_t kLongNameCapacity = 256;

// Atomic because it is process-wide and may be read by a volume scan while another thread switches
// it.
std::atomic<bool> gShowNSSAdmin{true};

nwc::Volumes &Volumes()
{
    return NWClient().volumes();
}

nwc::Entries &Entries()
{
    return NWClient().entries();
}

// Puts exactly one separator between the two parts: "SYS:" and "\PUBLIC" give "SYS:PUBLIC",
// "SYS:PUBLIC" and "LOGIN" give "SYS:PUBLIC\LOGIN". A template so that OEM and Unicode paths
// follow the same rules.
template <typename S> S JoinPathOf(const S &Dir, const S &Name)
{
    if (Dir.isEmpty())
        return Name;
    const auto last = Dir.back();
    // Dir already ends in a separator, so one leading backslash of Name is dropped; a second one
    // would stay.
    if (last == '\\' || last == '/' || last == ':')
        return Dir + (Name.startsWith('\\') ? Name.mid(1) : Name);
    // An empty Name adds no trailing backslash, and a Name that begins with one brings its own
    // separator.
    if (Name.isEmpty() || Name.startsWith('\\'))
        return Dir + Name;
    return Dir + '\\' + Name;
}

// The server's name of the handle's connection; nothing when it cannot be read. A UNC path
// without its server would point at a share of the workstation's own network, so callers
// rather keep the path they were given.
std::optional<QByteArray> ServerNameOf(nwc::ConnHandle Handle)
{
    nwc::ClientConnInfo info;
    if (NWClient().connections().getConnHandleInfo(Handle, nwc::InfoLevel1, info) != 0 ||
        info.serverName.isEmpty())
        return std::nullopt;
    return info.serverName;
}

// Where the directory part of a volume path ends: just behind its last '\' or ':'; 0 when
// the path has neither.
qsizetype DirPartLength(const QByteArray &Path)
{
    // Searches backwards so that the last separator wins: "SYS:A\B" gives 6, leaving "SYS:A\" as
    // the directory part, separator included.
    for (qsizetype i = Path.size() - 1; i >= 0; --i) {
        if (Path.at(i) == '\\' || Path.at(i) == ':')
            return i + 1;
    }
    return 0;
}

// Path is read as a long name; HandleNameSpace is the name space the new handle works in. An empty
// Path gives 0, which stands for no handle throughout this code. Any failure but a missing long
// name space goes to CheckNWError.
nwc::DirHandle AllocHandleIn(nwc::ConnHandle Handle, const QByteArray &Path,
                             std::uint8_t HandleNameSpace)
{
    if (Path.isEmpty())
        return 0;
    nwc::DirHandle dirHandle = 0;
    nwc::Completion result =
        Volumes().allocTempNSDirHandle(Handle, 0, Path, nwc::NsLong, HandleNameSpace, dirHandle);
    // A volume without the long name space still has the directory; the plain call reads the
    // path in whichever name space it is written in.
    if (result == nwc::cc::NameSpaceNotLoaded) {
        // Starts again from 0, so that nothing the refused call may have written is taken for a
        // handle.
        dirHandle = 0;
        result = Volumes().allocTempDirHandle(Handle, 0, Path, dirHandle);
    }
    CheckNWError(QCoreApplication::translate("uVol", "Error creating directory handle"), result);
    return dirHandle;
}

// Folds case in the OEM code page, since the names are server bytes; an ASCII-only comparison
// would miss letters such as umlauts.
bool SameVolumeName(const QByteArray &a, const QByteArray &b)
{
    return platform::oemUpper(a) == platform::oemUpper(b);
}

bool ListsVolume(const QByteArrayList &list, const QByteArray &name)
{
    for (const QByteArray &listed : list) {
        if (SameVolumeName(listed, name))
            return true;
    }
    return false;
}

// The client moves iteration on with each reply and sets it back to 0 when the list is complete. A
// failing reply ends the loop but keeps the names already read; an empty result makes
// GetVolumeList fall back to the scan by number.
QByteArrayList MountedVolumeNames(nwc::ConnHandle Handle)
{
    QByteArrayList list;
    std::uint32_t iteration = 0;
    // A server has at most MaxVolumes volumes; a client still going on after that many
    // replies is going round in circles.
    for (std::uint32_t reply = 0; reply < nwc::MaxVolumes; ++reply) {
        QList<nwc::MountedVolume> volumes;
        if (Volumes().scanMountedVolumeList(Handle, nwc::NsDos, kMountedVolumesPerReply, iteration,
                                            volumes) != 0)
            break;
        for (const nwc::MountedVolume &volume : volumes) {
            // NSS_ADMIN is dropped without looking at the switch, because GetVolumeList only comes
            // here when it is to be hidden. The duplicate check keeps the first spelling of a name
            // that is repeated across replies.
            if (volume.name != kNssAdmin && !ListsVolume(list, volume.name))
                list.append(volume.name);
        }
        if (iteration == 0)
            break;
    }
    return list;
}

// Only volumes whose root the user may look into: the others would fail every later step.
QByteArrayList ScannedVolumeNames(nwc::ConnHandle Handle)
{
    QByteArrayList list;
    // Read once, so that a switch during the scan cannot change the rule halfway through the list.
    const bool showNSSAdmin = ShowNSSAdmin();
    for (std::uint32_t number = 0; number < nwc::MaxVolumes; ++number) {
        QByteArray name;
        // Volume numbers can have gaps, so an unused number is skipped and does not end the scan.
        if (Volumes().getVolumeName(Handle, number, name) != 0 || name.isEmpty())
            continue;
        // The colon turns the name into the path of the volume's root; a negative answer means the
        // rights could not be read.
        if (GetEffectiveRightsH(Handle, name + ':') < 0)
            continue;
        if (!showNSSAdmin && name == kNssAdmin)
            continue;
        list.append(name);
    }
    return list;
}

// Converts clusters and sectors to kilobytes. With 512-byte sectors and 8 sectors per cluster,
// clusterKB is 4 and sectorKB 0.5, so 1000 clusters are 4000 KB. Leaves Info.Basic alone, which
// GetVolumeInfo has cleared before.
void FillExtendedFigures(nwc::ConnHandle Handle, const nwc::ExtendedVolumeInfo &v, TVolInfo &Info)
{
    const double clusterKB = double(v.sectorSize) * v.sectorsPerCluster / 1024;
    const double sectorKB = double(v.sectorSize) / 1024;
    Info.Extended = true;
    Info.StatusFlags = v.statusFlags;
    Info.TotalKB = v.volumeSizeInClusters * clusterKB;
    // The first operand is made a double before the addition, so that the sum of two large counts
    // cannot wrap around as an integer.
    Info.FreeKB = (double(v.freedClusters) + v.subAllocFreeableClusters) * clusterKB;
    Info.PurgeableKB = v.freeableLimboSectors * sectorKB;
    Info.CompressedKB = v.compressedSectors * sectorKB;
    // Cleared before the lookup, so that a volume without an owner, or one whose owner cannot be
    // named, does not show the name of the volume read into Info before.
    Info.OwnerName.clear();
    if (v.ownerObjectId != 0) {
        // The figures are worth showing also when the directory cannot name the owner.
        try {
            QByteArray owner;
            NameCache().GetName(Handle, v.ownerObjectId, owner, false);
            Info.OwnerName = OemToAnsiStr(owner);
        } catch (const Exception &) {
        }
    }
    // Adds three units: clusters for the FAT and the directories, sectors for space that cannot be
    // freed or used, and extants counted at 128 bytes, so that 8 of them make 1 KB.
    Info.ReservedKB = (double(v.clustersUsedByFAT) + v.clustersUsedByDirectories +
                       v.clustersUsedByExtendedDirectories) *
                          clusterKB +
                      (double(v.nonFreeableLimboSectors) + v.nonUseableSubAllocSectors) * sectorKB +
                      double(v.totalExtendedDirectoryExtants) * 128 / 1024;
    // The remainder of the total, so it has to follow the four figures it is made from.
    Info.UsedKB = Info.TotalKB - Info.FreeKB - Info.ReservedKB - Info.CompressedKB;
    Info.PrecompressedKB = v.precompressedSectors * sectorKB;
    Info.BlockSizeKB = clusterKB;
    Info.TotalDirEntries = static_cast<std::int32_t>(v.totalDirectoryEntries);
    Info.FreeDirEntries = static_cast<std::int32_t>(v.unusedDirectoryEntries);
    Info.DataFiles = static_cast<std::int32_t>(v.dataStreams);
    // Erased files include the compressed ones, which the server counts separately.
    Info.ErasedFiles = static_cast<std::int32_t>(v.limboDataStreams + v.compressedLimboDataStreams);
    Info.CompressedFiles = static_cast<std::int32_t>(v.compressedDataStreams);
    Info.NonCompressibleFiles = static_cast<std::int32_t>(v.nonCompressibleDataStreams);
    Info.MigratedFiles = static_cast<std::int32_t>(v.migratedDataStreams);
}

// Sectors count as 512 bytes here, hence the division by 2: 8 sectors per block make 4 KB. Only
// what the basic reply carries is written; OwnerName, PrecompressedKB and the file counts keep
// what Info held, so look at Extended before reading them.
void FillBasicFigures(const nwc::VolumeSpace &s, TVolInfo &Info)
{
    const double blockKB = double(s.sectorsPerBlock) / 2;
    Info.Basic = true;
    Info.TotalKB = s.totalBlocks * blockKB;
    Info.FreeKB = s.availableBlocks * blockKB;
    Info.PurgeableKB = s.purgeableBlocks * blockKB;
    Info.ReservedKB = s.notYetPurgeableBlocks * blockKB;
    Info.TotalDirEntries = static_cast<std::int32_t>(s.totalDirEntries);
    Info.FreeDirEntries = static_cast<std::int32_t>(s.availableDirEntries);
    // Has to come after the figures it subtracts. Purgeable and not yet purgeable blocks are both
    // taken out of the used space.
    Info.UsedKB = Info.TotalKB - Info.FreeKB - Info.PurgeableKB - Info.ReservedKB;
    Info.BlockSizeKB = blockKB;
    Info.CompressedKB = 0;
}

// True for "SRV/SYS:PUBLIC"; a path that begins with two backslashes is already UNC, even when it
// contains a slash.
bool IsServerPath(const QString &Path)
{
    return !Path.startsWith(QLatin1String("\\\\")) && Path.contains(QLatin1Char('/'));
}

// A server path names its own server, so it is reached through that server's connection
// whatever connection the caller holds.
QString ServerPathToUNC(const QString &Path)
{
    QByteArray server, volume, directory;
    nwc::ConnHandle serverHandle = 0;
    const nwc::Completion result =
        Volumes().parseServerPath(AnsiToOemStr(Path), server, volume, directory, serverHandle);
    // Closed before the result is looked at, so that a parse that fails after opening the
    // connection does not leak it. The test below only needs the number, not an open handle.
    if (serverHandle != 0)
        NWClient().connections().closeConnHandle(serverHandle);
    if (result != 0 || serverHandle == 0)
        return Path;
    // JoinPath adds no trailing backslash for an empty directory: "SRV/SYS:" becomes "\\SRV\SYS".
    return OemToAnsiStr(JoinPath("\\\\" + server + '\\' + volume, directory));
}

// A scope can be closed with an open result of 0, which CheckNWError would take as success;
// InvalidConnection is reported in its place.
void CheckOpened(const ConnHandleScope &Scope, const QString &Msg)
{
    if (!Scope.IsOpen())
        CheckNWError(Msg,
                     Scope.OpenResult() != 0 ? Scope.OpenResult() : nwc::cc::InvalidConnection);
}

} // namespace

DirHandleScope::~DirHandleScope()
{
    // The directory handle is released through its connection handle, which must still be open:
    // declare this scope after the ConnHandleScope it depends on, so that it is destroyed first.
    if (FDirHandle != 0)
        Volumes().deallocDirHandle(FHandle, FDirHandle);
}

bool ShowNSSAdmin()
{
    return gShowNSSAdmin.load();
}

// Answers the setting it replaces, so that a caller can put it back afterwards.
bool SetShowNSSAdmin(bool show)
{
    return gShowNSSAdmin.exchange(show);
}

QByteArray JoinPath(const QByteArray &Dir, const QByteArray &Name)
{
    return JoinPathOf(Dir, Name);
}

QString JoinPath(const QString &Dir, const QString &Name)
{
    return JoinPathOf(Dir, Name);
}

// Keeps the colon: "SYS:PUBLIC" gives "SYS:". A path without a volume gives an empty result.
QByteArray ExtractVolumePart(const QByteArray &Path)
{
    const qsizetype colon = Path.indexOf(':');
    return colon < 0 ? QByteArray() : Path.left(colon + 1);
}

// "SYS:A\B" gives "SYS:A", "SYS:A" gives "SYS:", and a volume root or a bare name gives nothing.
// The colon stays because "SYS" alone would no longer be a volume path, while a backslash is cut
// off.
QByteArray ExtractParentDir(const QByteArray &Path)
{
    if (Path.endsWith(':'))
        return {};
    const qsizetype end = DirPartLength(Path);
    if (end == 0)
        return {};
    return Path.at(end - 1) == ':' ? Path.left(end) : Path.left(end - 1);
}

// Empty when no handle opens, but the path itself, converted, when it has no colon or the server's
// name cannot be read.
QString VolPathToUNC(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return {};
    const qsizetype colon = Path.indexOf(':');
    const std::optional<QByteArray> server = ServerNameOf(handle.Handle());
    if (colon < 0 || !server)
        return OemToAnsiStr(Path);
    QByteArray unc = Path;
    // "SYS:PUBLIC" becomes "SYS\PUBLIC". The colon is removed outright where a backslash follows,
    // which would otherwise be doubled, and at the end, so that "SYS:" becomes "SYS".
    if (colon == unc.size() - 1 || unc.at(colon + 1) == '\\')
        unc.remove(colon, 1);
    else
        unc[colon] = '\\';
    return OemToAnsiStr("\\\\" + *server + '\\' + unc);
}

QString BuildUNCPath(nwc::ConnHandle Handle, const QString &Path)
{
    // UNC paths and drive paths such as "F:\DATA" pass unchanged. A colon at index 1 is what marks
    // a drive, so a volume name of one letter is read as a drive too.
    if (Handle == 0 || Path.startsWith(QLatin1String("\\\\")) ||
        Path.indexOf(QLatin1Char(':')) == 1)
        return Path;
    QString unc = Path;
    const qsizetype slash = unc.indexOf(QLatin1Char('/'));
    // A server named in front of the slash is dropped; the name of the handle's own server goes in
    // its place.
    if (slash >= 0)
        unc.remove(0, slash + 1);
    const qsizetype colon = unc.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // Unlike in VolPathToUNC, a colon at the end becomes a backslash: "SYS:" ends up as
        // "\\SRV\SYS\".
        if (colon + 1 < unc.size() && unc.at(colon + 1) == QLatin1Char('\\'))
            unc.remove(colon, 1);
        else
            unc[colon] = QLatin1Char('\\');
    }
    const std::optional<QByteArray> server = ServerNameOf(Handle);
    if (!server)
        return Path;
    return QLatin1String("\\\\") + OemToAnsiStr(*server) + QLatin1Char('\\') + unc;
}

QString PathToUNCH(nwc::ConnHandle Handle, const QString &Path)
{
    if (IsServerPath(Path))
        return ServerPathToUNC(Path);
    return BuildUNCPath(Handle, Path);
}

QString PathToUNC(nwc::ConnRef ConnRef, const QString &Path)
{
    if (IsServerPath(Path))
        return ServerPathToUNC(Path);
    // Opened only now, since a server path needs no handle of this connection. When none opens,
    // the caller gets Path back, not an empty text as from VolPathToUNC.
    ConnHandleScope handle(ConnRef);
    return handle.IsOpen() ? BuildUNCPath(handle.Handle(), Path) : Path;
}

// Drops the volume and starts at the drive's root, so Drive has to be mapped to the root of that
// volume: "SYS:\PUBLIC" on F gives "F:\PUBLIC" and "SYS:" gives "F:\".
QString VolPathToDrivePath(const QString &Path, QChar Drive)
{
    QString rest = Path;
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        rest.remove(0, colon + 1);
        if (rest.startsWith(QLatin1Char('\\')))
            rest.remove(0, 1);
    }
    return Drive + QLatin1String(":\\") + rest;
}

QByteArray GetNetWarePath(const QString &Path)
{
    nwc::ConnHandle handle = 0;
    QByteArray volumePath;
    const nwc::Completion result =
        NWClient().workstationFiles().parseNetWarePath(Path, handle, volumePath);
    // The parser's handle is closed on every way out.
    struct Closer
    {
        nwc::ConnHandle &Handle;
        ~Closer()
        {
            if (Handle != 0)
                NWClient().connections().closeConnHandle(Handle);
        }
    } closer{handle};
    // An unreadable path gives an empty result. The closer is already in place here, and it keeps
    // the handle open for the name space query below.
    if (result != 0)
        return {};
    // The DOS name space keeps names in capitals; a path typed in small letters would not
    // match them.
    if (GetPathNameSpace(handle, volumePath) == nwc::NsDos)
        volumePath = platform::oemUpper(volumePath);
    return volumePath;
}

// Takes the volume with or without its colon. A failed query also answers false, so false does not
// prove that the name space is missing.
bool IsNameSpaceLoaded(nwc::ConnHandle Handle, const QByteArray &Volume, std::uint8_t NameSpace)
{
    const QByteArray name = Volume.endsWith(':') ? Volume.chopped(1) : Volume;
    std::uint32_t number = 0;
    if (Volumes().getVolumeNumber(Handle, name, number) != 0)
        return false;
    QList<std::uint8_t> nameSpaces;
    if (Volumes().getNameSpaces(Handle, number, kNameSpaceRoom, nameSpaces) != 0)
        return false;
    return nameSpaces.contains(NameSpace);
}

bool IsNameSpaceLoadedByRef(nwc::ConnRef ConnRef, const QByteArray &Volume, std::uint8_t NameSpace)
{
    ConnHandleScope handle(ConnRef);
    return handle.IsOpen() && IsNameSpaceLoaded(handle.Handle(), Volume, NameSpace);
}

// DOS is the answer whenever the long name space is not confirmed, including when the server could
// not be asked.
std::uint8_t GetPathNameSpace(nwc::ConnHandle Handle, const QByteArray &Path)
{
    return IsNameSpaceLoaded(Handle, ExtractVolumePart(Path), nwc::NsLong) ? nwc::NsLong
                                                                           : nwc::NsDos;
}

// The caller owns the handle and has to release it, most simply through a DirHandleScope.
// AllocDosDirHandle differs only in the handle's name space; both read Path as a long name first.
nwc::DirHandle AllocDirHandle(nwc::ConnHandle Handle, const QByteArray &Path)
{
    return AllocHandleIn(Handle, Path, nwc::NsLong);
}

nwc::DirHandle AllocDosDirHandle(nwc::ConnHandle Handle, const QByteArray &Path)
{
    return AllocHandleIn(Handle, Path, nwc::NsDos);
}

// Works in two ways: with an EntryName it returns only that entry's DOS name, without the
// directory; without one it converts DirPath itself. Failed name queries fall back to the capitals
// or to the path as given, but a directory handle that cannot be allocated raises.
QByteArray GetDosPath(nwc::ConnHandle Handle, const QByteArray &DirPath,
                      const QByteArray &EntryName)
{
    if (!EntryName.isEmpty()) {
        QByteArray dosName = platform::oemUpper(EntryName);
        DirHandleScope dirHandle(Handle, AllocDirHandle(Handle, DirPath));
        // Directories too: a subdirectory has its own DOS name, which its capitals are not.
        nwc::EntryInfo info;
        if (Entries().getNSEntryInfo(Handle, dirHandle.Get(), EntryName, nwc::NsLong, nwc::NsDos,
                                     nwc::SA_ALL, nwc::IM_NAME, info) == 0)
            dosName = info.name;
        return dosName;
    }
    if (DirPath.isEmpty())
        return {};
    const QByteArray path = DirPath.endsWith('\\') ? DirPath.chopped(1) : DirPath;
    // A volume root reads the same in both name spaces, so the server is not asked; "SYS:\"
    // arrives here as "SYS:".
    if (path.endsWith(':'))
        return path;
    QByteArray dosPath;
    if (Entries().getNSPath(Handle, 0, path, nwc::PathKind::Directory, nwc::NsLong, nwc::NsDos,
                            kDosPathCapacity, dosPath) != 0)
        return path;
    return dosPath;
}

QByteArray GetDosPathByRef(nwc::ConnRef ConnRef, const QByteArray &DirPath,
                           const QByteArray &EntryName)
{
    ConnHandleScope handle(ConnRef);
    return handle.IsOpen() ? GetDosPath(handle.Handle(), DirPath, EntryName) : QByteArray();
}

QByteArray GetDosEntryName(nwc::ConnRef ConnRef, const QByteArray &DirPath,
                           const QByteArray &EntryName)
{
    return GetDosPathByRef(ConnRef, DirPath, EntryName);
}

// Converts the directory and the last name separately and joins them again. A path without a
// separator comes back unchanged, and so does one whose directory handle cannot be allocated,
// since that exception is caught here.
QByteArray GetDosFileName(nwc::ConnHandle Handle, const QByteArray &FilePath)
{
    const qsizetype dirLength = DirPartLength(FilePath);
    if (dirLength == 0)
        return FilePath;
    const QByteArray dirPart = FilePath.left(dirLength);
    const QByteArray name = FilePath.mid(dirLength);
    try {
        if (dirPart.endsWith(':'))
            return dirPart + GetDosPath(Handle, dirPart, name);
        // GetDosPath cuts off the trailing backslash of dirPart, so one is put back here; behind a
        // colon none is needed.
        return GetDosPath(Handle, dirPart) + '\\' + GetDosPath(Handle, dirPart, name);
    } catch (const Exception &) {
        return FilePath;
    }
}

// The way back from GetDosFileName, with one query for the last name and one for the directory. If
// either fails, the whole FileName is returned unchanged, never a mixture of long and DOS parts.
QByteArray GetLongFileName(nwc::ConnHandle Handle, const QByteArray &FileName)
{
    const qsizetype dirLength = DirPartLength(FileName);
    if (dirLength == 0)
        return FileName;
    QByteArray longName;
    if (Entries().getNameInNameSpace(Handle, 0, FileName, nwc::NsDos, nwc::NsLong,
                                     kLongNameCapacity, longName) != 0)
        return FileName;
    // A file in the volume's root has no directory to convert, so the volume part is kept and the
    // second query saved.
    if (FileName.at(dirLength - 1) == ':')
        return FileName.left(dirLength) + longName;
    QByteArray longDir;
    if (Entries().getNSPath(Handle, 0, FileName, nwc::PathKind::File, nwc::NsDos, nwc::NsLong,
                            kLongNameCapacity, longDir) != 0)
        return FileName;
    return longDir + '\\' + longName;
}

// Tries the extended figures first, then the basic ones; Extended and Basic tell which were filled
// in. False can leave Info partly changed. A failing name space query does not fail the call, it
// only leaves NameSpaces at 0.
bool GetVolumeInfo(nwc::ConnRef ConnRef, const QByteArray &VolumeName, TVolInfo &Info)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    Info.Basic = false;
    Info.NameSpaces = 0;
    std::uint32_t number = 0;
    if (Volumes().getVolumeNumber(handle.Handle(), VolumeName, number) != 0)
        return false;

    // Servers before 4.11 and volumes that keep no extended figures refuse the extended query;
    // the basic figures still describe their space.
    nwc::ExtendedVolumeInfo extended;
    if (Volumes().getExtendedVolumeInfo(handle.Handle(), number, extended) == 0) {
        FillExtendedFigures(handle.Handle(), extended, Info);
    } else {
        Info.Extended = false;
        Info.StatusFlags = 0;
        nwc::VolumeSpace space;
        if (Volumes().getVolumeSpace(handle.Handle(), number, space) != 0)
            return false;
        FillBasicFigures(space, Info);
    }
    Info.VolumeNumber = static_cast<std::int32_t>(number);

    QList<std::uint8_t> nameSpaces;
    if (Volumes().getNameSpaces(handle.Handle(), number, kNameSpaceRoom, nameSpaces) == 0) {
        for (const std::uint8_t nameSpace : nameSpaces) {
            // NameSpaces is a bit mask: name space number 2 sets the bit of value 4. Numbers above
            // NsNt are left out.
            if (nameSpace <= nwc::NsNt)
                Info.NameSpaces |= std::uint8_t(1u << nameSpace);
        }
    }
    return true;
}

QByteArrayList GetVolumeList(nwc::ConnHandle Handle)
{
    // Whoever wants NSS_ADMIN listed gets the scan by number, which lists it when its root
    // can be read.
    if (Volumes().mountedVolumeListAvailable() && !ShowNSSAdmin()) {
        QByteArrayList list = MountedVolumeNames(Handle);
        // An empty list may mean that the first reply failed, so the scan by number gets its turn.
        if (!list.isEmpty())
            return list;
    }
    return ScannedVolumeNames(Handle);
}

// No value means that no connection opened; an empty list means that the server was asked and no
// volume could be listed.
std::optional<QByteArrayList> GetVolumeListByRef(nwc::ConnRef ConnRef)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return std::nullopt;
    return GetVolumeList(handle.Handle());
}

void MountVolume(nwc::ConnRef ConnRef, const QByteArray &VolumeName)
{
    const QString msg = QCoreApplication::translate("uVol", "Error mounting volume");
    ConnHandleScope handle(ConnRef);
    CheckOpened(handle, msg);
    // The call hands back the volume's number, which is not needed here.
    std::uint32_t number = 0;
    CheckNWError(msg, Volumes().mountVolume(handle.Handle(), VolumeName, number));
}

void DismountVolume(nwc::ConnRef ConnRef, const QByteArray &VolumeName)
{
    const QString msg = QCoreApplication::translate("uVol", "Error dismounting volume");
    ConnHandleScope handle(ConnRef);
    CheckOpened(handle, msg);
    CheckNWError(msg, Volumes().dismountVolume(handle.Handle(), VolumeName));
}

// The parameter Entries hides the function of that name in this body. Entries read before a
// failing reply stay in the list, so the returned code has to be checked to know whether it is
// complete.
std::int32_t ScanVolumeRestrictions(nwc::ConnHandle Handle, std::uint32_t Volume,
                                    QList<nwc::VolumeRestriction> &Entries)
{
    Entries.clear();
    std::uint32_t sequence = 0;
    for (;;) {
        QList<nwc::VolumeRestriction> reply;
        const nwc::Completion code =
            Volumes().scanVolumeRestrictions(Handle, Volume, sequence, reply);
        if (code != 0)
            return code;
        if (reply.isEmpty())
            return 0;
        Entries.append(reply);
        // The next request starts behind the entries received so far: replies of 5 and 3 entries
        // lead to sequences 0, 5 and 8. An empty reply ends the loop above, since the sequence
        // would no longer move.
        sequence += std::uint32_t(reply.size());
    }
}

// Passes the completion code through instead of raising, as SetObjectVolRestriction does too; 0 is
// success.
std::int32_t GetObjectVolRestriction(nwc::ConnHandle Handle, std::uint32_t Volume,
                                     nwc::ObjectId ObjectID, std::uint32_t &Restriction,
                                     std::uint32_t &InUse)
{
    return Volumes().getObjectVolumeRestriction(Handle, Volume, ObjectID, Restriction, InUse);
}

std::int32_t SetObjectVolRestriction(nwc::ConnHandle Handle, std::uint32_t Volume,
                                     nwc::ObjectId ObjectID, std::uint32_t Restriction)
{
    return Volumes().setObjectVolumeRestriction(Handle, Volume, ObjectID, Restriction);
}

// The value that stands for no restriction depends on the server's major version, 4 and later
// using another than those before. No value is returned when the version cannot be read, so that
// the caller does not work with the wrong one.
std::optional<std::uint32_t> NoRestrictionValue(nwc::ConnHandle Handle)
{
    nwc::ServerInformation info;
    if (NWClient().serverConnections().getServerInformation(Handle, info) != 0)
        return std::nullopt;
    return info.majorVersion >= 4 ? nwc::NoRestriction4 : nwc::NoRestriction3;
}

} // namespace nw
