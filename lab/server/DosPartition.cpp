/*
 * Ties a server's DOS partition volume to the module that serves it. A start checks the
 * partition's folder, finds or creates the volume's row and schedules its mount; a stop clears
 * both the mount and the schedule but keeps the row, so the next start finds it again. The
 * dosPartition flag marks the row as this code's own.
 */
#include "lab/server/DosPartition.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Module.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"

namespace lab::server::dospartition {

namespace {

// A FAT partition of the size a server's boot disk was given: clusters of 8 KB, no
// suballocation, compression or migration, a root of fixed size.
fs::VolumeSettings partitionSettings(const servers::Server &server)
{
    fs::VolumeSettings v;
    v.server = server.name;
    v.name = QString::fromLatin1(VolumeName);
    v.longNameSpace = false;
    // started() returns early for a mounted volume, so a row created as mounted would never get
    // its mount scheduled.
    v.mounted = false;
    // Sizes round up to whole blocks: a file of 1 byte takes 8192 bytes, one of 8193 takes 16384.
    v.blockSizeKB = 8;
    v.totalKB = 500 * 1024;
    v.totalDirEntries = 32768;
    v.statusFlags = 0;
    v.dosPartition = true;
    return v;
}

} // namespace

bool served(db::Database &db, std::int64_t server)
{
    auto s = db.query("SELECT 1 FROM loaded_modules WHERE server_id = ? AND (flags & ?) != 0",
                      server, ModuleMountsDosPartition);
    return s.step();
}

void started(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    const QString lab = labFolder(db);
    // Tested before the volume is looked up, so a server without the folder gets no row.
    if (disk::kind(lab, console::dosPartitionFolder(lab, server.name, false)) !=
        disk::Kind::Folder) {
        console::addConsoleLine(db, server, now,
                                QStringLiteral("No DOS partition found: volume %1 not mounted")
                                    .arg(QString::fromLatin1(VolumeName)));
        return;
    }
    std::optional<fs::Volume> volume =
        fs::volumeByName(db, server, QString::fromLatin1(VolumeName));
    if (!volume) {
        fs::createVolume(db, lab, partitionSettings(server));
        // Read back because mountLater needs the volume as stored, not the settings.
        volume = fs::volumeByName(db, server, QString::fromLatin1(VolumeName));
    }
    // A volume of that name that is not the partition's is left as it is.
    if (!volume || !volume->dosPartition || volume->mounted)
        return;
    fs::mountLater(db, *volume, now.toMSecsSinceEpoch() + MountDelay.count());
    qCInfo(db::logModel) << "the DOS partition of" << server.name << "mounts at"
                         << now.addMSecs(MountDelay.count());
}

void stopped(db::Database &db, const servers::Server &server)
{
    // Chosen by flag, not name: an ordinary volume called DOSFAT_C stays mounted.
    db.query("UPDATE volumes SET mounted = 0, mount_at = NULL WHERE server_id = ? AND "
             "dos_partition != 0",
             server.key)
        .run();
}

} // namespace lab::server::dospartition
