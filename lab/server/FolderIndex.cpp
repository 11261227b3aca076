#include "lab/server/FolderIndex.h"

#include "lab/server/DiskAccess.h"

#include <QtCore/QHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::server::fs::detail {

namespace {

// Every folder asked about is indexed (tests may turn the index off): even a folder of a few
// hundred entries costs a listing a millisecond or so, and a copy or a build adds to it file
// after file.
std::atomic<bool> indexing{true};

// Watches are a per-user resource of the system; a few dozen folders at a time are what a
// request stream works in.
constexpr int MaxFolders = 64;
// And the names they hold, some 150 bytes each: a folder of more is listed each time instead.
constexpr qsizetype MaxNames = 2'000'000;

constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Item
{
    QString name;
    QByteArray raw;         // the disk's bytes, for an item a notice brought
    bool directory = false; // as a notice or the listing said
    bool looked = true;     // false: a notice brought it and the disk was not asked what it is
};

bool isPlainName(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

struct Folder
{
    QByteArray path; // Location::nativePath()
    int watch = -1;
    dev_t device = 0;
    ino_t inode = 0;
    QHash<QString, std::vector<Item>> byKey;
    qsizetype unplain = 0; // items with a name beyond ASCII
    qsizetype names = 0;
    std::uint64_t used = 0;

    void add(Item item, const QString &key)
    {
        std::vector<Item> &items = byKey[key];
        for (Item &held : items)
            if (held.name == item.name) {
                held = std::move(item);
                return;
            }
        unplain += isPlainName(item.name) ? 0 : 1;
        ++names;
        items.push_back(std::move(item));
    }
    void remove(const QString &name, const QString &key)
    {
        const auto it = byKey.find(key);
        if (it == byKey.end())
            return;
        std::vector<Item> &items = *it;
        const auto at =
            std::find_if(items.begin(), items.end(), [&](const Item &i) { return i.name == name; });
        if (at == items.end())
            return;
        unplain -= isPlainName(at->name) ? 0 : 1;
        --names;
        items.erase(at);
        if (items.empty())
            byKey.erase(it);
    }
};

class Index
{
public:
    std::optional<FolderLook> look(const Location &location, const QStringList &keys);
    bool setIndexing(bool on);
    int folders()
    {
        const std::lock_guard lock(mutex_);
        return int(folders_.size());
    }

private:
    bool ready();
    void takeNotices();
    void drop(const QByteArray &path, bool unwatch);
    void dropAll();
    Folder *open(const Location &location, int folderFd, const struct stat &st);

    std::mutex mutex_;
    int notices_ = -1;
    bool failed_ = false;
    std::uint64_t clock_ = 0;
    QHash<QByteArray, Folder> folders_;
    QHash<int, QByteArray> byWatch_;
};

bool Index::ready()
{
    if (notices_ >= 0)
        return true;
    if (failed_)
        return false;
    notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    failed_ = notices_ < 0;
    return !failed_;
}

void Index::drop(const QByteArray &path, bool unwatch)
{
    const auto it = folders_.find(path);
    if (it == folders_.end())
        return;
    byWatch_.remove(it->watch);
    if (unwatch)
        inotify_rm_watch(notices_, it->watch);
    folders_.erase(it);
}

void Index::dropAll()
{
    for (const Folder &f : std::as_const(folders_))
        inotify_rm_watch(notices_, f.watch);
    folders_.clear();
    byWatch_.clear();
}

void Index::takeNotices()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            // EAGAIN: nothing more is queued. Anything else: what was missed is unknown.
            if (got == 0 || errno != EAGAIN)
                dropAll();
            return;
        }
        for (const char *at = buffer; at < buffer + got;) {
            const auto *notice = reinterpret_cast<const inotify_event *>(at);
            at += sizeof(inotify_event) + notice->len;
            if (notice->mask & IN_Q_OVERFLOW) {
                dropAll();
                continue;
            }
            const auto path = byWatch_.constFind(notice->wd);
            if (path == byWatch_.cend())
                continue;
            // A folder gone or moved away: what its path holds now is another question.
            if (notice->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                drop(*path, !(notice->mask & IN_IGNORED));
                continue;
            }
            if (notice->len == 0)
                continue;
            const char *raw = notice->name;
            if ((raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) ||
                disk::isTemporaryName(QByteArray::fromRawData(raw, qsizetype(strlen(raw)))))
                continue;
            DiskItem named;
            nameDiskItem(raw, named);
            const auto found = folders_.find(*path);
            if (found == folders_.end())
                continue;
            Folder &folder = *found;
            if (notice->mask & (IN_CREATE | IN_MOVED_TO)) {
                const bool directory = notice->mask & IN_ISDIR;
                // A folder is one; anything else may be a link, and is asked about when needed.
                folder.add(Item{named.name, QByteArray(raw), directory, directory}, named.key);
            } else if (notice->mask & (IN_DELETE | IN_MOVED_FROM)) {
                folder.remove(named.name, named.key);
            }
        }
    }
}

Folder *Index::open(const Location &location, int folderFd, const struct stat &st)
{
    const QByteArray path = location.nativePath();
    // The watch goes on the folder just opened, whatever its path leads to by now; notices
    // start before the listing, so that a change while it reads is taken in after it.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folderFd);
    const int watch = inotify_add_watch(notices_, self.constData(), WatchMask);
    if (watch < 0)
        return nullptr;
    // The kernel gives one watch per folder: an index of it under another path is stale.
    if (const auto other = byWatch_.constFind(watch); other != byWatch_.cend())
        drop(*other, false);
    Folder folder;
    folder.path = path;
    folder.watch = watch;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    try {
        for (DiskItem &item : diskItems(path, true, location.volume.labFolder))
            folder.add(Item{std::move(item.name), {}, item.directory, true}, item.key);
    } catch (...) {
        inotify_rm_watch(notices_, watch);
        throw;
    }
    if (folder.names > MaxNames) {
        inotify_rm_watch(notices_, watch);
        return nullptr;
    }
    // Room for it: the folders least used lately go.
    qsizetype held = folder.names;
    for (const Folder &f : std::as_const(folders_))
        held += f.names;
    while (!folders_.isEmpty() && (folders_.size() >= MaxFolders || held > MaxNames)) {
        const auto oldest =
            std::min_element(folders_.cbegin(), folders_.cend(),
                             [](const Folder &a, const Folder &b) { return a.used < b.used; });
        held -= oldest->names;
        drop(oldest.key(), true);
    }
    byWatch_.insert(watch, path);
    Folder &kept = folders_[path] = std::move(folder);
    // The path was walked again to list it: it must still lead to the folder watched.
    const disk::Fd again = disk::openFolder(location.volume.labFolder, path);
    struct stat now;
    if (!again || fstat(again.get(), &now) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
        drop(path, true);
        return nullptr;
    }
    return &kept;
}

std::optional<FolderLook> Index::look(const Location &location, const QStringList &keys)
{
    if (!indexing.load() || FolderReadFaultSet())
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (!ready())
        return std::nullopt;
    takeNotices();
    const QByteArray path = location.nativePath();
    const disk::Fd fd = disk::openFolder(location.volume.labFolder, path);
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0)
        return std::nullopt;
    Folder *folder = nullptr;
    if (const auto it = folders_.find(path); it != folders_.end()) {
        if (it->device == st.st_dev && it->inode == st.st_ino)
            folder = &*it;
        else
            drop(path, true);
    }
    if (!folder) {
        folder = open(location, fd.get(), st);
        if (!folder)
            return std::nullopt;
        takeNotices();
        const auto it = folders_.find(path);
        if (it == folders_.end())
            return std::nullopt;
        folder = &*it;
    }
    folder->used = ++clock_;

    FolderLook look;
    look.named.reserve(std::size_t(keys.size()));
    for (const QString &key : keys) {
        std::vector<IndexedName> &named = look.named.emplace_back();
        const auto it = folder->byKey.find(key);
        if (it == folder->byKey.end())
            continue;
        std::vector<Item> &items = *it;
        for (auto item = items.begin(); item != items.end();) {
            if (!item->looked) {
                struct stat is;
                if (fstatat(fd.get(), item->raw.constData(), &is, AT_SYMLINK_NOFOLLOW) != 0 ||
                    S_ISLNK(is.st_mode)) {
                    // A link, or gone with a notice still to come: no item of the folder.
                    folder->unplain -= isPlainName(item->name) ? 0 : 1;
                    --folder->names;
                    item = items.erase(item);
                    continue;
                }
                item->directory = S_ISDIR(is.st_mode);
                item->looked = true;
            }
            named.push_back({item->name, item->directory});
            ++item;
        }
        if (items.empty())
            folder->byKey.erase(it);
    }
    look.plain = folder->unplain == 0;
    return look;
}

bool Index::setIndexing(bool on)
{
    const std::lock_guard lock(mutex_);
    if (notices_ >= 0)
        dropAll();
    return indexing.exchange(on);
}

Index &index()
{
    static Index *const theIndex = new Index; // lives as long as the program's threads
    return *theIndex;
}

} // namespace

std::optional<FolderLook> lookInFolder(const Location &folder, const QStringList &keys)
{
    return index().look(folder, keys);
}

bool SetFolderIndexing(bool on)
{
    return index().setIndexing(on);
}

int IndexedFolders()
{
    return index().folders();
}

} // namespace lab::server::fs::detail
