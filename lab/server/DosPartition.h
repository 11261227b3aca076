#pragma once
// The server's DOS partition as a volume: from 5.0 on, a module of the server (DOSFAT.NSS, whose
// header says so, see ModuleMountsDosPartition) serves drive C: as the DOS-only volume DOSFAT_C,
// mounted a moment after the module starts and dismounted when it goes. The volume's row stays
// while the module is away (what the server keeps of its entries is not lost), but no mount
// finds it then. Its files are the partition's own folder (console::dosPartitionFolder), not a
// copy. Every function runs inside a transaction that its caller holds; started and stopped
// need a write transaction.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <chrono>
#include <cstdint>

namespace lab::db {
class Database;
}

namespace lab::server::servers {
struct Server;
}

namespace lab::server::dospartition {

inline constexpr const char *VolumeName = "DOSFAT_C";
// How long after the module starts the volume mounts, by the lab's clock.
inline constexpr std::chrono::milliseconds MountDelay{1500};
// The first server version whose modules can serve the partition.
inline constexpr int FirstMajorVersion = 5;

// Whether a module that serves the partition runs on the server.
bool served(db::Database &db, std::int64_t server);

// The module started at now: the volume (made on its first start) mounts at now + MountDelay.
// A server whose partition has no folder mounts nothing; its console says so.
void started(db::Database &db, const servers::Server &server, const QDateTime &now);
// The module went: the volume is dismounted, and a mount on its way never comes.
void stopped(db::Database &db, const servers::Server &server);

} // namespace lab::server::dospartition
