#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DosPartition.h"
#include "lab/server/FileSystem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <map>
#include <nwclient/CompletionCodes.h>
#include <sys/stat.h>
#include <tuple>

// Volumes, their figures and the workstation's drive table.

namespace lab::server::fs {

namespace {

constexpr int MaxVolumeNameLength = 15;

constexpr const char *VolumeColumns =
    "id, server_id, number, name, mounted, long_names, extended_figures, block_size_kb, "
    "total_kb, purgeable_kb, not_yet_purgeable_kb, compressed_kb, precompressed_kb, "
    "total_dir_entries, status_flags, owner_id, dos_partition, mount_at";

// Whether path is a folder, or a link to one, as QFileInfo::isDir() answers, in one stat.
bool isFolder(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder below parent named name in any case; where there is none, the one it would make.
QString folderNamed(const QString &parent, const QString &name)
{
    // The folder in capitals, as the lab makes it, is what a listing would pick first: one look
    // at it spares listing the parent, which every call naming a volume would pay.
    const QString capitals = parent + u'/' + name.toUpper();
    if (isFolder(capitals))
        return capitals;
    const QString found = findAnyCase(parent, name, QDir::Dirs);
    return found.isEmpty() ? parent + u'/' + name.toUpper() : found;
}

// How a volume's folder is looked for: by a look alone, or for a request about to walk below
// it, by a walk to it.
enum class FolderLook { Look, Walk };

QString volumeFolder(const QString &labFolder, const QString &server, const QString &volume,
                     FolderLook how, const QString &below = {})
{
    // Where the volume's folder is there in capitals, so is its server's: one look for both.
    // For a volume named by a request, while the thread keeps its walks, the look is a walk to
    // it, which the request's walks below the volume then take kept; a walk that fails (a link
    // on the way, which the look follows) leaves the answer to the look. Where the request's
    // path goes on through folders below (below), the walk goes on to the last of them in the
    // same call: reaching it shows the volume's folder and each on the way there, no link among
    // them, and the request's looks at them need no call (disk::walkedThrough).
    const QString capitals =
        labFolder + QStringLiteral("/volumes/") + server.toUpper() + u'/' + volume.toUpper();
    if ((how == FolderLook::Walk && disk::keepsWalks() &&
         ((!below.isEmpty() && disk::tryFolder(labFolder, capitals + u'/' + below)) ||
          disk::openFolder(labFolder, capitals))) ||
        isFolder(capitals))
        return capitals;
    return folderNamed(folderNamed(labFolder + QStringLiteral("/volumes"), server), volume);
}

// A volume's row as read, before what the moment and the disk decide: whether a mount on its
// way has come, and where its folder is.
struct VolumeRow
{
    Volume volume;
    bool mounted = false;
    std::optional<std::int64_t> mountAt;
};

// A volume of the server at hand, when the caller has it, does not read its server again.
VolumeRow readRow(db::Database &db, const db::Statement &s, const servers::Server *of)
{
    VolumeRow row;
    Volume &v = row.volume;
    v.key = s.int64(0);
    v.serverKey = s.int64(1);
    v.number = int(s.int64(2));
    v.name = s.text(3);
    row.mounted = s.integer(4) != 0;
    row.mountAt = s.optionalInt64(17);
    v.longNameSpace = s.integer(5) != 0;
    v.extendedFigures = s.integer(6) != 0;
    if (of && of->key == v.serverKey) {
        v.server = of->name;
    } else {
        const auto server = servers::byKey(db, v.serverKey);
        v.server = server ? server->name : QString();
    }
    VolumeSettings &c = v;
    c.blockSizeKB = std::uint32_t(s.int64(7));
    c.totalKB = std::uint64_t(s.int64(8));
    c.purgeableKB = std::uint64_t(s.int64(9));
    c.notYetPurgeableKB = std::uint64_t(s.int64(10));
    c.compressedKB = std::uint64_t(s.int64(11));
    c.precompressedKB = std::uint64_t(s.int64(12));
    c.totalDirEntries = std::uint32_t(s.int64(13));
    c.statusFlags = std::uint32_t(s.int64(14));
    if (auto owner = s.optionalInt64(15))
        c.ownerObject = directory::renderFull(db, *owner);
    c.dosPartition = s.integer(16) != 0;
    v.labFolder = labFolder(db);
    return row;
}

// The volume now: a mount on its way counts from its moment on (see mountLater), and its
// folder is looked for on the disk, where a user may have removed or renamed it.
Volume volumeOf(db::Database &db, const VolumeRow &row, FolderLook how = FolderLook::Look,
                const QString &below = {})
{
    Volume v = row.volume;
    v.mounted = row.mounted || (row.mountAt && *row.mountAt <= db.nowMs());
    v.folder = v.dosPartition ? console::dosPartitionFolder(v.labFolder, v.server, false)
                              : volumeFolder(v.labFolder, v.server, v.name, how, below);
    return v;
}

Volume readVolume(db::Database &db, const db::Statement &s, const servers::Server *of = nullptr)
{
    return volumeOf(db, readRow(db, s, of));
}

// The rows of the volumes looked up by name or number, kept with the connection until a volume,
// a server or a directory object changes, or another program commits: a request names its
// volume every time. By server, whether by number, and the name's key or the number.
using KeptVolumes = std::map<std::tuple<std::int64_t, bool, QString>, std::optional<VolumeRow>>;

std::optional<Volume> selectVolume(db::Database &db, const char *where,
                                   const servers::Server &server, const auto &arg, QString key,
                                   bool byNumber, const QString &below = {})
{
    KeptVolumes *kept = db.keptFrom<KeptVolumes>("fs::volumes", {"volumes", "servers", "objects"});
    auto place = std::make_tuple(server.key, byNumber, std::move(key));
    if (kept) {
        const auto it = kept->find(place);
        if (it != kept->end()) {
            if (!it->second)
                return std::nullopt;
            return volumeOf(db, *it->second, FolderLook::Walk, below);
        }
    }
    auto s = db.query(
        (std::string("SELECT ") + VolumeColumns + " FROM volumes WHERE server_id = ? AND " + where)
            .c_str(),
        server.key, arg);
    std::optional<VolumeRow> row;
    if (s.step())
        row = readRow(db, s, &server);
    if (kept)
        (*kept)[std::move(place)] = row;
    if (!row)
        return std::nullopt;
    return volumeOf(db, *row, FolderLook::Walk, below);
}

// The volume's object in the server's tree; none for an empty name.
std::optional<directory::Key> ownerKey(db::Database &db, const servers::Server &server,
                                       const QString &owner)
{
    if (owner.isEmpty())
        return std::nullopt;
    if (!server.isNds())
        throw LabError("the bindery server " + server.name.toStdString() +
                       " keeps no volume objects");
    return directory::require(db, *server.tree, owner);
}

void checkFigures(const VolumeSettings &settings)
{
    const std::uint32_t b = settings.blockSizeKB;
    if (b != 4 && b != 8 && b != 16 && b != 32 && b != 64)
        throw LabError("a volume's blocks are 4 to 64 KB, not " + std::to_string(b));
    if (settings.totalKB / b > 0xFFFFFFFFu || settings.totalKB < b)
        throw LabError("no volume can have " + std::to_string(settings.totalKB) + " KB");
}

struct DiskUse
{
    std::uint64_t blocks = 0; // the volume's blocks that files take
    std::uint32_t entries = 0;
    std::uint32_t files = 0;
    std::uint32_t plainFiles = 0; // neither compressed nor migrated
    std::uint32_t compressedFiles = 0;
    std::uint32_t nonCompressibleFiles = 0; // marked Can't Compress
    std::uint32_t migratedFiles = 0;
};

constexpr std::uint32_t AttrMigrated = 0x400000;
constexpr std::uint32_t AttrCompressed = 0x4000000;
constexpr std::uint32_t AttrCantCompress = 0x20000000;

// The attribute words of the volume's entries that carry one of the bits counted apart, by
// path key: few entries do, so the walk looks each file up in a small table.
QHash<QString, std::uint32_t> flaggedEntries(db::Database *db, const Volume &volume)
{
    QHash<QString, std::uint32_t> flagged;
    if (db == nullptr)
        return flagged;
    auto s = db->query("SELECT path_key, attributes FROM entries WHERE volume_id = ? AND "
                       "(attributes & ?) != 0",
                       volume.key, std::int64_t(AttrMigrated | AttrCompressed | AttrCantCompress));
    while (s.step())
        flagged.insert(s.text(0), std::uint32_t(s.int64(1)));
    return flagged;
}

// flagged: the attribute words of the entries that carry a bit counted apart (flaggedEntries).
DiskUse diskUse(const Volume &volume, const QHash<QString, std::uint32_t> &flagged = {})
{
    DiskUse use;
    // A volume whose folder is reached through a link holds nothing (see disk::).
    if (disk::kind(volume.labFolder, volume.folder) != disk::Kind::Folder)
        return use;
    const QDir root(volume.folder);
    QDirIterator it(volume.folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                        QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    const std::uint64_t block = std::uint64_t(volume.blockSizeKB) * 1024;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        ++use.entries;
        if (!info.isFile())
            continue;
        ++use.files;
        use.blocks += (std::uint64_t(info.size()) + block - 1) / block;
        if (flagged.isEmpty()) {
            ++use.plainFiles;
            continue;
        }
        QString path = root.relativeFilePath(it.filePath());
        path.replace(u'/', u'\\');
        const auto attributes = flagged.constFind(detail::pathKey(path));
        if (attributes == flagged.constEnd()) {
            ++use.plainFiles;
            continue;
        }
        use.plainFiles += (*attributes & (AttrCompressed | AttrMigrated)) == 0;
        use.compressedFiles += (*attributes & AttrCompressed) != 0;
        use.nonCompressibleFiles += (*attributes & AttrCantCompress) != 0;
        use.migratedFiles += (*attributes & AttrMigrated) != 0;
    }
    return use;
}

struct ErasedUse
{
    std::uint32_t files = 0;
    std::uint32_t compressedFiles = 0;
};

ErasedUse erasedUse(db::Database &db, const Volume &volume)
{
    auto s = db.query("SELECT COUNT(*), COALESCE(SUM((attributes & ?) != 0), 0) FROM "
                      "deleted_files WHERE volume_id = ?",
                      std::int64_t(AttrCompressed), volume.key);
    if (!s.step())
        return {};
    return ErasedUse{std::uint32_t(s.int64(0)), std::uint32_t(s.int64(1))};
}

// Four bytes of allocation table per block, 128 bytes per directory entry.
std::uint64_t fatBlocks(const VolumeSettings &c)
{
    const std::uint64_t blockBytes = std::uint64_t(c.blockSizeKB) * 1024;
    return (c.totalKB / c.blockSizeKB * 4 + blockBytes - 1) / blockBytes;
}

std::uint64_t directoryBlocks(const VolumeSettings &c)
{
    const std::uint64_t blockBytes = std::uint64_t(c.blockSizeKB) * 1024;
    return (std::uint64_t(c.totalDirEntries) * 128 + blockBytes - 1) / blockBytes;
}

std::uint32_t clamp32(std::uint64_t v)
{
    return std::uint32_t(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

} // namespace

QList<Volume> volumes(db::Database &db, const servers::Server &server)
{
    QList<Volume> list;
    auto s = db.query((std::string("SELECT ") + VolumeColumns +
                       " FROM volumes WHERE server_id = ? ORDER BY number")
                          .c_str(),
                      server.key);
    while (s.step())
        list.append(readVolume(db, s, &server));
    return list;
}

std::optional<Volume> volumeByName(db::Database &db, const servers::Server &server,
                                   const QString &name, const QString &below)
{
    const QString key = db::nameKey(name);
    return selectVolume(db, "name_key = ?", server, key, key, false, below);
}

std::optional<Volume> volumeByNumber(db::Database &db, const servers::Server &server,
                                     std::uint32_t number)
{
    return selectVolume(db, "number = ?", server, std::int64_t(number), QString::number(number),
                        true);
}

void createVolume(db::Database &db, const QString &, const VolumeSettings &settings)
{
    const servers::Server server = servers::require(db, settings.server);
    const QString name = settings.name.toUpper();
    if (name.isEmpty() || name.size() > MaxVolumeNameLength ||
        name.contains(QRegularExpression(QStringLiteral("[\\s:\\\\/.*?]"))))
        throw LabError("not a volume name: " + settings.name.toStdString());
    if (volumeByName(db, server, name))
        throw LabError(server.name.toStdString() + " has a volume " + name.toStdString() +
                       " already");
    checkFigures(settings);
    std::int64_t number = settings.number;
    if (number < 0) {
        auto s =
            db.query("SELECT number FROM volumes WHERE server_id = ? ORDER BY number", server.key);
        number = 0;
        while (s.step() && s.int64(0) == number)
            ++number;
    }
    if (number >= std::int64_t(nwc::MaxVolumes) ||
        volumeByNumber(db, server, std::uint32_t(number)))
        throw LabError(server.name.toStdString() + " has no free volume number " +
                       std::to_string(number));
    db.query("INSERT INTO volumes (server_id, number, name, name_key, mounted, long_names, "
             "extended_figures, block_size_kb, total_kb, purgeable_kb, not_yet_purgeable_kb, "
             "compressed_kb, precompressed_kb, total_dir_entries, status_flags, owner_id, "
             "dos_partition) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             server.key, number, name, db::nameKey(name), settings.mounted, settings.longNameSpace,
             settings.extendedFigures, settings.blockSizeKB, std::int64_t(settings.totalKB),
             std::int64_t(settings.purgeableKB), std::int64_t(settings.notYetPurgeableKB),
             std::int64_t(settings.compressedKB), std::int64_t(settings.precompressedKB),
             settings.totalDirEntries, settings.statusFlags,
             ownerKey(db, server, settings.ownerObject), settings.dosPartition)
        .run();
}

void updateVolume(db::Database &db, const Volume &volume, const VolumeSettings &settings)
{
    const servers::Server server = servers::require(db, volume.server);
    checkFigures(settings);
    db.query("UPDATE volumes SET mounted = ?, long_names = ?, extended_figures = ?, "
             "block_size_kb = ?, total_kb = ?, purgeable_kb = ?, not_yet_purgeable_kb = ?, "
             "compressed_kb = ?, precompressed_kb = ?, total_dir_entries = ?, status_flags = ?, "
             "owner_id = ? WHERE id = ?",
             settings.mounted, settings.longNameSpace, settings.extendedFigures,
             settings.blockSizeKB, std::int64_t(settings.totalKB),
             std::int64_t(settings.purgeableKB), std::int64_t(settings.notYetPurgeableKB),
             std::int64_t(settings.compressedKB), std::int64_t(settings.precompressedKB),
             settings.totalDirEntries, settings.statusFlags,
             ownerKey(db, server, settings.ownerObject), volume.key)
        .run();
}

nwc::Completion setMounted(db::Database &db, const Volume &volume, bool mounted)
{
    // SYS holds the server's own files: a server never lets it go.
    if (volume.mounted == mounted || (!mounted && volume.name == u"SYS"))
        return nwc::cc::MountFailure;
    if (mounted && volume.dosPartition && !dospartition::served(db, volume.serverKey))
        return nwc::cc::NoSuchVolume;
    db.query("UPDATE volumes SET mounted = ?, mount_at = NULL WHERE id = ?", mounted, volume.key)
        .run();
    return nwc::cc::Success;
}

void mountLater(db::Database &db, const Volume &volume, std::int64_t at)
{
    db.query("UPDATE volumes SET mounted = 0, mount_at = ? WHERE id = ?", at, volume.key).run();
}

VolumeFigureRows volumeFigureRows(db::Database &db, const Volume &volume)
{
    VolumeFigureRows rows;
    rows.volume = volume;
    rows.flagged = flaggedEntries(&db, volume);
    rows.deletedKB = deletedKB(db, volume);
    const ErasedUse erased = erasedUse(db, volume);
    rows.erasedFiles = erased.files;
    rows.erasedCompressedFiles = erased.compressedFiles;
    if (!volume.ownerObject.isEmpty()) {
        const auto server = servers::byKey(db, volume.serverKey);
        const auto key = server && server->tree
                             ? directory::resolveFull(db, *server->tree, volume.ownerObject)
                             : std::nullopt;
        if (key)
            rows.ownerObjectId = servers::objectId(*server, *key);
    }
    return rows;
}

nwc::ExtendedVolumeInfo extendedFigures(const VolumeFigureRows &rows)
{
    const Volume &volume = rows.volume;
    const VolumeSettings &c = volume;
    const DiskUse use = diskUse(volume, rows.flagged);
    const std::uint64_t total = c.totalKB / c.blockSizeKB;

    nwc::ExtendedVolumeInfo info;
    info.sectorSize = 512;
    info.sectorsPerCluster = c.blockSizeKB * 2;
    info.volumeSizeInClusters = clamp32(total);
    // Deleted files waiting for salvage count as purgeable, beside the figure built in.
    const std::uint64_t purgeableKB = c.purgeableKB + rows.deletedKB;
    info.freeableLimboSectors = clamp32(purgeableKB * 2);
    info.nonFreeableLimboSectors = clamp32(c.notYetPurgeableKB * 2);
    info.compressedSectors = clamp32(c.compressedKB * 2);
    info.precompressedSectors = clamp32(c.precompressedKB * 2);
    info.clustersUsedByFAT = clamp32(fatBlocks(c));
    info.clustersUsedByDirectories = clamp32(directoryBlocks(c));
    // Purgeable space counts as free: the server reuses it when it runs short. What files,
    // deleted files not yet purgeable, compressed files and the volume's own structures
    // take does not.
    info.freedClusters = clamp32(minus(
        total, use.blocks + c.notYetPurgeableKB / c.blockSizeKB + c.compressedKB / c.blockSizeKB +
                   info.clustersUsedByFAT + info.clustersUsedByDirectories));
    info.statusFlags = c.statusFlags;
    info.totalDirectoryEntries = c.totalDirEntries;
    info.unusedDirectoryEntries = clamp32(minus(c.totalDirEntries, use.entries));
    // Each file is counted once: its data stream is plain, compressed or migrated away.
    info.dataStreams = use.plainFiles;
    info.compressedDataStreams = use.compressedFiles;
    info.nonCompressibleDataStreams = use.nonCompressibleFiles;
    info.migratedDataStreams = use.migratedFiles;
    info.limboDataStreams = rows.erasedFiles - rows.erasedCompressedFiles;
    info.compressedLimboDataStreams = rows.erasedCompressedFiles;
    info.ownerObjectId = rows.ownerObjectId;
    return info;
}

nwc::ExtendedVolumeInfo extendedFigures(db::Database &db, const Volume &volume)
{
    return extendedFigures(volumeFigureRows(db, volume));
}

std::uint64_t fileCapacityBlocks(const Volume &volume)
{
    const VolumeSettings &c = volume;
    return minus(c.totalKB / c.blockSizeKB, c.notYetPurgeableKB / c.blockSizeKB +
                                                c.compressedKB / c.blockSizeKB + fatBlocks(c) +
                                                directoryBlocks(c));
}

std::uint64_t fileBlocksInUse(const Volume &volume)
{
    return diskUse(volume).blocks;
}

VolumeSettings volumeWithRoom(const QString &server, const QString &name, std::uint64_t roomKB)
{
    VolumeSettings v;
    v.server = server;
    v.name = name;
    v.blockSizeKB = 4;
    // 32 entries take one block of directory table.
    v.totalDirEntries = 32;
    const std::uint64_t room = (roomKB + 3) / 4;
    v.totalKB = (room + 2) * 4;
    // A bigger volume has a bigger allocation table to hold as well.
    while (fileCapacityBlocks(Volume{v}) < room)
        v.totalKB += 4;
    return v;
}

nwc::VolumeSpace basicFigures(db::Database &db, const Volume &volume)
{
    return basicFigures(volume, extendedFigures(db, volume));
}

nwc::VolumeSpace basicFigures(const Volume &volume, const nwc::ExtendedVolumeInfo &x)
{
    const std::uint32_t perBlock = volume.blockSizeKB * 2;
    nwc::VolumeSpace space;
    space.sectorsPerBlock = perBlock;
    space.totalBlocks = x.volumeSizeInClusters;
    // The basic figures count purgeable space apart from the available space.
    space.availableBlocks = clamp32(minus(x.freedClusters, x.freeableLimboSectors / perBlock));
    space.purgeableBlocks = x.freeableLimboSectors / perBlock;
    space.notYetPurgeableBlocks = x.nonFreeableLimboSectors / perBlock;
    space.totalDirEntries = x.totalDirectoryEntries;
    space.availableDirEntries = x.unusedDirectoryEntries;
    return space;
}

QList<nwc::DriveMapping> drives(db::Database &db)
{
    QList<nwc::DriveMapping> list;
    auto s = db.query("SELECT letter, conn_ref, volume_path FROM ws_drives ORDER BY letter");
    while (s.step()) {
        const QString letter = s.text(0);
        list.append(nwc::DriveMapping{letter.isEmpty() ? QChar() : letter.at(0),
                                      nwc::ConnRef(s.int64(1)), s.blob(2)});
    }
    return list;
}

void mapDrive(db::Database &db, QChar drive, nwc::ConnRef ref, const QByteArray &volumePath)
{
    db.query("INSERT OR REPLACE INTO ws_drives (letter, conn_ref, volume_path) VALUES (?, ?, ?)",
             QString(drive.toUpper()), ref, volumePath)
        .run();
}

bool unmapDrive(db::Database &db, QChar drive)
{
    db.query("DELETE FROM ws_drives WHERE letter = ?", QString(drive.toUpper())).run();
    auto s = db.query("SELECT changes()");
    return s.step() && s.int64(0) > 0;
}

} // namespace lab::server::fs
