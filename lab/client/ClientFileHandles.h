#pragma once
// The files one program holds open through the workstation (nwc::WorkstationFiles): each handle
// with the connection whose user opened it and the volume's real file behind it, and what the
// files of each volume and of each directory with a space limit take, as the program's own
// writes have kept it. Any thread may call any member; the table's mutex guards its maps and
// never waits for the lab, so a member may be called inside a transaction of the lab.

#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QFile>
#include <QtCore/QMultiHash>
#include <map>
#include <memory>
#include <mutex>
#include <nwclient/WorkstationFiles.h>
#include <optional>
#include <vector>

namespace lab::client {

// What an open may do and what it denies others, as the bits of a server's access control:
// 0 read, 1 write, 2 deny read, 3 deny write.
std::uint8_t accessControl(nwc::WsOpenMode mode, nwc::WsShare share);
// Whether two opens of one file cannot both stand.
bool sharingConflicts(std::uint8_t a, std::uint8_t b);

struct OpenWsFile
{
    nwc::ConnRef ref = 0;
    nwc::ObjectId user = 0;
    nwc::ObjectId owner = 0; // whose volume restriction the file's space counts against
    std::int64_t serverKey = 0;
    server::fs::Location location;
    QString entryKey; // location's path key, as the table last set it with location
    nwc::WsOpenMode mode = nwc::WsOpenMode::Read;
    std::uint8_t access = 0; // see accessControl
    std::mutex mutex;        // one call at a time on the file and the flag below
    // A file opened for reading is read at offsets through its descriptor alone: a QFile about
    // it would look at the file twice more as it opened. One opened for writing is file.
    server::disk::Fd reading;
    // The size the file was last seen to have, which sizes a read's buffer; -1 where unknown.
    qint64 readSize = -1;
    QFile file;
    bool written = false;

    // How long the file is now on the disk; -1 where the disk would not say.
    qint64 size();
    void close();
};

class WsFileTable
{
public:
    // A handle for file, unless an open of this table conflicts with it on the same entry
    // (0 then). The caller opens the QFile afterwards and calls release() if that fails.
    nwc::WsFileHandle reserve(const std::shared_ptr<OpenWsFile> &file);
    std::shared_ptr<OpenWsFile> find(nwc::WsFileHandle handle);
    // Takes the handle out of the table; null when it was not in it.
    std::shared_ptr<OpenWsFile> release(nwc::WsFileHandle handle);
    // The connections of the open handles, each once.
    std::vector<nwc::ConnRef> connections();
    // Takes out the handles of the connection that its user (none: nobody, as after a logout)
    // did not open.
    std::vector<std::shared_ptr<OpenWsFile>> releaseGone(nwc::ConnRef ref,
                                                         std::optional<nwc::ObjectId> user);
    // Where a reserved file turned out to be, once made.
    void settle(OpenWsFile &file, const server::fs::Location &location);
    void clear();

    // Serialises the check of room and the write that follows it, so that two writes of this
    // program cannot both take the last free blocks.
    std::mutex &writeLock() { return writeMutex_; }

    // What the files of a volume take in its blocks, or of a directory in 4 KB blocks, as far
    // as this program knows: walked on the disk when not known (or when fresh is set, as when
    // the known figure says there is no room: others may have freed some), then kept up by
    // adjust(). Called under writeLock().
    std::uint64_t volumeUse(const server::fs::Volume &volume, bool fresh);
    std::uint64_t directoryUse(db::Database &db, const server::fs::Location &directory, bool fresh);
    // The same of the files a user owns on a volume, in 4 KB blocks.
    std::uint64_t ownerUse(db::Database &db, const server::fs::Volume &volume, nwc::ObjectId owner,
                           bool fresh);
    // Forgets the figures, to be walked again when next asked for.
    void forgetUse();
    // A file of owner on the volume grew or shrank from oldSize to newSize bytes.
    void adjust(const server::fs::Location &file, nwc::ObjectId owner, qint64 oldSize,
                qint64 newSize);

private:
    std::mutex mutex_; // guards the maps below
    std::mutex writeMutex_;
    std::map<nwc::WsFileHandle, std::shared_ptr<OpenWsFile>> files_;
    // The files of files_ by their entryKey: an open looks only at those of its own entry.
    QMultiHash<QString, OpenWsFile *> byEntry_;
    // Never reused, so that a stale handle is refused instead of meaning another file.
    nwc::WsFileHandle next_ = 1;
    std::map<std::int64_t, std::uint64_t> volumeUse_;                        // by volume key
    std::map<std::pair<std::int64_t, QString>, std::uint64_t> directoryUse_; // by path key
    std::map<std::pair<std::int64_t, nwc::ObjectId>, std::uint64_t> ownerUse_;
};

// Blocks of unitKB that size bytes take.
std::uint64_t blocksOf(qint64 size, std::uint32_t unitKB);

} // namespace lab::client
