/*
 * Gives each open file a numeric handle, refuses opens whose sharing clashes, and keeps running
 * block counts for volumes, directories and owners. An open is reserved first, may be settled at
 * another location, and leaves the table by release, releaseGone or clear. The handle map shares
 * ownership of the files, while the index by entry key holds bare pointers, so both change
 * together under one lock. Block counts are walked on first request, and adjust then shifts only
 * those already known.
 */
#include "lab/client/ClientFileHandles.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace lab::client {

namespace {

constexpr std::uint8_t Read = 0x01, Write = 0x02, DenyRead = 0x04, DenyWrite = 0x08;

// Whether the key of a directory's path holds the entry of fileKey.
bool holds(const QString &directoryKey, const QString &fileKey)
{
    // An empty key holds every entry. Otherwise the separator must follow the prefix, so DATA
    // holds DATA\X but neither DATA2\X nor itself.
    return directoryKey.isEmpty() ||
           (fileKey.size() > directoryKey.size() && fileKey.startsWith(directoryKey) &&
            fileKey[directoryKey.size()] == u'\\');
}

} // namespace

std::uint8_t accessControl(nwc::WsOpenMode mode, nwc::WsShare share)
{
    // Any mode but Read counts as Write: Write with DenyWrite gives 0x02 | 0x08 = 0x0A.
    std::uint8_t bits = mode == nwc::WsOpenMode::Read ? Read : Write;
    if (share == nwc::WsShare::DenyWrite)
        bits |= DenyWrite;
    else if (share == nwc::WsShare::DenyAll)
        bits |= DenyRead | DenyWrite;
    return bits;
}

bool sharingConflicts(std::uint8_t a, std::uint8_t b)
{
    auto denied = [](std::uint8_t open, std::uint8_t other) {
        return ((open & Read) && (other & DenyRead)) || ((open & Write) && (other & DenyWrite));
    };
    // Either open may forbid the other, so both directions are tested: 0x09 (read, deny write)
    // stands beside 0x01 but clashes with 0x02.
    return denied(a, b) || denied(b, a);
}

std::uint64_t blocksOf(qint64 size, std::uint32_t unitKB)
{
    // Widened before multiplying so that the product cannot wrap at 32 bits; unitKB must not be 0,
    // as it becomes the divisor.
    const std::uint64_t unit = std::uint64_t(unitKB) * 1024;
    // Rounds up: 4097 bytes in 4 KB units make (4097 + 4095) / 4096 = 2 blocks. A size of -1,
    // meaning unknown, counts as none.
    return size <= 0 ? 0 : (std::uint64_t(size) + unit - 1) / unit;
}

qint64 OpenWsFile::size()
{
    if (!reading)
        return file.size();
    struct stat st;
    return ::fstat(reading.get(), &st) == 0 ? qint64(st.st_size) : -1;
}

void OpenWsFile::close()
{
    reading = server::disk::Fd();
    file.close();
}

nwc::WsFileHandle WsFileTable::reserve(const std::shared_ptr<OpenWsFile> &file)
{
    // The file's key, made once: the opens of its entry are found by it.
    file->entryKey = server::fs::detail::pathKey(file->location.path);
    // The clash test and the insertion share one lock, so two conflicting opens cannot both pass.
    std::lock_guard lock(mutex_);
    for (auto it = byEntry_.constFind(file->entryKey);
         it != byEntry_.cend() && it.key() == file->entryKey; ++it)
        if ((*it)->location.volume.key == file->location.volume.key &&
            sharingConflicts((*it)->access, file->access))
            return 0;
    const nwc::WsFileHandle handle = next_++;
    files_.emplace(handle, file);
    byEntry_.insert(file->entryKey, file.get());
    return handle;
}

std::shared_ptr<OpenWsFile> WsFileTable::find(nwc::WsFileHandle handle)
{
    // The returned pointer shares ownership, so the file outlives a release by another thread
    // while the caller uses it.
    std::lock_guard lock(mutex_);
    const auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second;
}

std::shared_ptr<OpenWsFile> WsFileTable::release(nwc::WsFileHandle handle)
{
    std::lock_guard lock(mutex_);
    const auto it = files_.find(handle);
    if (it == files_.end())
        return nullptr;
    // Taken out before the erase, so the file is still alive when its index entry is removed by
    // key and pointer. Closing it is left to the caller.
    std::shared_ptr<OpenWsFile> file = std::move(it->second);
    files_.erase(it);
    byEntry_.remove(file->entryKey, file.get());
    return file;
}

std::vector<nwc::ConnRef> WsFileTable::connections()
{
    std::lock_guard lock(mutex_);
    std::vector<nwc::ConnRef> refs;
    for (const auto &[handle, open] : files_)
        if (std::find(refs.begin(), refs.end(), open->ref) == refs.end())
            refs.push_back(open->ref);
    return refs;
}

void WsFileTable::settle(OpenWsFile &file, const server::fs::Location &location)
{
    QString key = server::fs::detail::pathKey(location.path);
    std::lock_guard lock(mutex_);
    // Removal needs the old key, so it comes before the key is replaced. If the file has already
    // left the table, it is not indexed again, which would leave a bare pointer behind.
    const bool held = byEntry_.remove(file.entryKey, &file) > 0;
    file.location = location;
    file.entryKey = std::move(key);
    if (held)
        byEntry_.insert(file.entryKey, &file);
}

std::vector<std::shared_ptr<OpenWsFile>> WsFileTable::releaseGone(nwc::ConnRef ref,
                                                                  std::optional<nwc::ObjectId> user)
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<OpenWsFile>> released;
    for (auto it = files_.begin(); it != files_.end();) {
        // Without a user, every handle of the connection goes.
        if (it->second->ref == ref && (!user || it->second->user != *user)) {
            byEntry_.remove(it->second->entryKey, it->second.get());
            released.push_back(std::move(it->second));
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
    return released;
}

void WsFileTable::clear()
{
    std::map<nwc::WsFileHandle, std::shared_ptr<OpenWsFile>> files;
    {
        std::lock_guard lock(mutex_);
        // The handle counter is not reset, so handles from before the clear stay unknown
        // afterwards.
        files.swap(files_);
        byEntry_.clear();
        volumeUse_.clear();
        directoryUse_.clear();
        ownerUse_.clear();
    }
    // The files close here, outside the lock, as their last users let go.
}

std::uint64_t WsFileTable::volumeUse(const server::fs::Volume &volume, bool fresh)
{
    {
        std::lock_guard lock(mutex_);
        const auto it = volumeUse_.find(volume.key);
        if (it != volumeUse_.end() && !fresh)
            return it->second;
    }
    // The walk runs without the table's lock, so other calls need not wait for the disk. The
    // caller's write lock matters here: an adjust between the walk and the store would be
    // overwritten.
    const std::uint64_t use = server::fs::fileBlocksInUse(volume);
    std::lock_guard lock(mutex_);
    volumeUse_[volume.key] = use;
    return use;
}

std::uint64_t WsFileTable::directoryUse(db::Database &db, const server::fs::Location &directory,
                                        bool fresh)
{
    // The volume is part of the key because directories on two volumes can have the same path key.
    const auto key =
        std::make_pair(directory.volume.key, server::fs::detail::pathKey(directory.path));
    {
        std::lock_guard lock(mutex_);
        const auto it = directoryUse_.find(key);
        if (it != directoryUse_.end() && !fresh)
            return it->second;
    }
    const std::uint64_t use = server::fs::blocksInUse(db, directory);
    std::lock_guard lock(mutex_);
    directoryUse_[key] = use;
    return use;
}

std::uint64_t WsFileTable::ownerUse(db::Database &db, const server::fs::Volume &volume,
                                    nwc::ObjectId owner, bool fresh)
{
    const auto key = std::make_pair(volume.key, owner);
    {
        std::lock_guard lock(mutex_);
        const auto it = ownerUse_.find(key);
        if (it != ownerUse_.end() && !fresh)
            return it->second;
    }
    const std::uint64_t use = server::fs::blocksOwnedBy(db, volume, owner);
    std::lock_guard lock(mutex_);
    ownerUse_[key] = use;
    return use;
}

void WsFileTable::forgetUse()
{
    // Open handles stay valid, unlike after clear().
    std::lock_guard lock(mutex_);
    volumeUse_.clear();
    directoryUse_.clear();
    ownerUse_.clear();
}

void WsFileTable::adjust(const server::fs::Location &file, nwc::ObjectId owner, qint64 oldSize,
                         qint64 newSize)
{
    auto moved = [&](std::uint64_t use, std::uint32_t unitKB) {
        // Only whole blocks count: growing from 4096 to 4097 bytes adds one 4 KB block but no 64
        // KB block. The branch below keeps the unsigned difference from wrapping.
        const std::uint64_t before = blocksOf(oldSize, unitKB), after = blocksOf(newSize, unitKB);
        // A figure walked while the file was being written may have missed what it had then;
        // it never goes below nothing.
        return after >= before ? use + (after - before) : use - std::min(use, before - after);
    };
    std::lock_guard lock(mutex_);
    // An unknown figure is not started here, since a change without a base would pass for a full
    // count; the next request walks it.
    if (const auto it = volumeUse_.find(file.volume.key); it != volumeUse_.end())
        it->second = moved(it->second, file.volume.blockSizeKB);
    // The file's key only where a directory of its volume is counted: a write makes none.
    std::optional<QString> fileKey;
    // Every counted directory above the file is changed, so nested ones each take the difference.
    for (auto &[key, use] : directoryUse_) {
        if (key.first != file.volume.key)
            continue;
        if (!fileKey)
            fileKey = server::fs::detail::pathKey(file.path);
        if (holds(key.second, *fileKey))
            use = moved(use, 4);
    }
    if (const auto it = ownerUse_.find({file.volume.key, owner}); it != ownerUse_.end())
        it->second = moved(it->second, 4);
}

} // namespace lab::client
