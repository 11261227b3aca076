#include "lab/server/DiskAccess.h"

#include "lab/db/LabLog.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lab::server::disk {

namespace {

// The way from root to a path: its components joined by '/', each named only when a walk a
// folder at a time or a message needs it.
class Components
{
public:
    // The components of a way written with '/' (empty ones left out), in one pass and one
    // allocation: every request's walks take their way so. False for a "." or "..".
    bool set(QByteArrayView way)
    {
        ends_.clear();
        way_.resize(way.size());
        char *const out = way_.data();
        const char *const in = way.data();
        const qsizetype size = way.size();
        qsizetype written = 0;
        for (qsizetype at = 0; at < size;) {
            if (in[at] == '/') {
                ++at;
                continue;
            }
            const qsizetype from = at;
            while (at < size && in[at] != '/')
                ++at;
            const qsizetype length = at - from;
            if (in[from] == '.' && (length == 1 || (length == 2 && in[from + 1] == '.')))
                return false;
            if (written > 0)
                out[written++] = '/';
            std::memcpy(out + written, in + from, std::size_t(length));
            written += length;
            ends_.append(written);
        }
        way_.truncate(written);
        return true;
    }
    qsizetype size() const { return ends_.size(); }
    bool isEmpty() const { return ends_.isEmpty(); }
    // The first count components, joined.
    QByteArray upTo(qsizetype count) const
    {
        return count <= 0 ? QByteArray() : way_.left(ends_.at(count - 1));
    }
    // The components from the first'th up to the count'th, joined.
    QByteArray between(qsizetype first, qsizetype count) const
    {
        if (count <= first)
            return {};
        const qsizetype from = first == 0 ? 0 : ends_.at(first - 1) + 1;
        return way_.mid(from, ends_.at(count - 1) - from);
    }
    QByteArray at(qsizetype i) const
    {
        const qsizetype from = i == 0 ? 0 : ends_.at(i - 1) + 1;
        return way_.mid(from, ends_.at(i) - from);
    }
    QByteArray last() const { return at(size() - 1); }

private:
    QByteArray way_;
    QVarLengthArray<qsizetype, 16> ends_;
};

// The lab folder as the system names it. Every call of a request starts from the same folder,
// and encoding it anew each time was a sixth of a short request's time.
QByteArray encodedRoot(const QString &root)
{
    thread_local QString name;
    thread_local QByteArray encoded;
    if (name.isNull() || root != name) {
        name = root;
        encoded = QFile::encodeName(root);
    }
    return encoded;
}

// The components of path below root; false (EXDEV) when path does not lie below root, or
// (EINVAL) when a component would climb out of it.
bool componentsBelow(const QString &rootName, const QByteArray &path, Components &components)
{
    const QByteArray root = encodedRoot(rootName);
    if (root.isEmpty() || !path.startsWith(root) ||
        (path.size() > root.size() && path.at(root.size()) != '/' && !root.endsWith('/'))) {
        errno = EXDEV;
        return false;
    }
    if (!components.set(QByteArrayView(path).sliced(root.size()))) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Set while a walk only tries a way that a walk of the caller's own goes on to name: a link it
// meets is logged by that walk, once.
thread_local bool quietLinks = false;

void noteLink(const QString &root, const Components &components, qsizetype upTo)
{
    if (quietLinks)
        return;
    const int saved = errno;
    qCWarning(db::logModel).noquote() << "refusing the symbolic link"
                                      << root + u'/' + QFile::decodeName(components.upTo(upTo + 1))
                                      << "(nothing below the lab folder is followed)";
    errno = saved;
}

// What a WalkScope keeps on its thread: the lab folder's descriptor and the folders below it
// walked to, by their way from it.
// A descriptor lent out stays open until the last scope ends, even once forgotten, so that no
// holder of one finds its number taken by another file.
// The lab folder's descriptor outlives the scopes: a scope's first walk from it checks that it is
// still the folder the lab folder's path names (one stat, which costs less than an open and its
// close), and opens it again when the folder was moved or replaced in the meantime. A scope's
// first walk to a folder below goes by the lab folder's path instead, in one call: the kernel
// looks the path up once, where the check and a walk from the descriptor would look it up and
// then walk.
struct Walked
{
    int scopes = 0;
    QString root;
    Fd rootFd;
    bool rootChecked = false; // in this scope
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    // The lab folder's own path goes through a link: a walk by it is refused, and goes from the
    // descriptor.
    bool rootPathHasLink = false;
    std::vector<std::pair<QByteArray, Fd>> folders;
    std::vector<Fd> retired;

    void forget()
    {
        for (auto &[way, fd] : folders)
            retired.push_back(std::move(fd));
        folders.clear();
    }
    // Walks from now on go below another lab folder.
    void switchRoot(const QString &other)
    {
        forget();
        if (rootFd)
            retired.push_back(std::move(rootFd));
        root = other;
        rootChecked = false;
        rootPathHasLink = false;
    }
    // The scope's end: the folders go, the lab folder's descriptor stays for the next scope.
    void clear()
    {
        folders.clear();
        retired.clear();
        rootChecked = false;
    }
    // Opens root as the lab folder kept, or keeps the one open when root still names it.
    bool holdRoot(const QString &root)
    {
        const QByteArray path = encodedRoot(root);
        struct stat st;
        if (rootFd && root == this->root) {
            if (::stat(path.constData(), &st) == 0 && st.st_dev == rootDevice &&
                st.st_ino == rootInode) {
                rootChecked = true;
                return true;
            }
        }
        forget();
        if (rootFd)
            retired.push_back(std::move(rootFd));
        this->root.clear();
        rootChecked = false;
        Fd opened(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!opened || ::fstat(opened.get(), &st) != 0)
            return false;
        rootFd = std::move(opened);
        rootDevice = st.st_dev;
        rootInode = st.st_ino;
        this->root = root;
        rootChecked = true;
        return true;
    }
};
constexpr std::size_t MaxWalked = 64;
thread_local Walked walked;

// Forgets the folders a scope keeps when it goes: the change it guards moved or removed one.
struct ForgetWalks
{
    ForgetWalks() = default;
    ForgetWalks(const ForgetWalks &) = delete;
    ForgetWalks &operator=(const ForgetWalks &) = delete;
    ~ForgetWalks()
    {
        if (walked.scopes > 0)
            walked.forget();
    }
};

// Where the kernel has openat2, it walks the whole way in one call and refuses a link on it as
// the walk a folder at a time does; without it (or where a sandbox forbids it), the walk.
std::atomic<bool> oneCallWalk{true};

// A folder walked to is opened only to walk on from it when it is kept: a kept folder is lent
// out, and what would read it opens it anew (Fd::release). Such an open, and its close, cost
// the kernel less.
enum class Open { ToRead, ToWalkFrom };
int openFlags(Open open)
{
    return (open == Open::ToWalkFrom ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC;
}

Fd walkNow(const QString &root, const Components &components, qsizetype from, qsizetype count,
           Fd at, Open open = Open::ToRead);

// The folder way leads to below root, walked to by root's path in one call that refuses a link
// anywhere on the path, the lab folder's own included. Fails with errno.
Fd walkByPath(const QString &root, const QByteArray &way, Open open)
{
    const QByteArray path = encodedRoot(root) + '/' + way;
    struct open_how how = {};
    how.flags = std::uint64_t(openFlags(open));
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        oneCallWalk.store(false, std::memory_order_relaxed);
    return fd >= 0 ? Fd(int(fd)) : Fd();
}

// Opens the folder the first count components below root lead to.
Fd walk(const QString &root, const Components &components, qsizetype count)
{
    if (walked.scopes == 0)
        return walkNow(
            root, components, 0, count,
            Fd(::open(encodedRoot(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (walked.root != root)
        walked.switchRoot(root);
    const QByteArray way = components.upTo(count);
    // The walk starts from the deepest folder kept on its way: a request walks to a folder and
    // then to one below it, and the kernel then looks up only the rest.
    qsizetype from = 0;
    int start = -1;
    for (const auto &[kept, fd] : walked.folders) {
        if (kept == way)
            return Fd::lent(fd.get());
        if (kept.size() < way.size() && way.at(kept.size()) == '/' && way.startsWith(kept)) {
            const qsizetype depth = kept.count('/') + 1;
            if (depth > from) {
                from = depth;
                start = fd.get();
            }
        }
    }
    const Open open = walked.folders.size() < MaxWalked ? Open::ToWalkFrom : Open::ToRead;
    Fd opened;
    if (from > 0) {
        opened = walkNow(root, components, from, count, Fd::lent(start), open);
    } else {
        bool linkOnPath = false;
        if (!walked.rootChecked && count > 0 && !walked.rootPathHasLink &&
            oneCallWalk.load(std::memory_order_relaxed)) {
            opened = walkByPath(root, way, open);
            // What is not there is not there by either road.
            if (!opened && (errno == ENOENT || errno == ENOTDIR))
                return {};
            linkOnPath = !opened && errno == ELOOP;
        }
        if (!opened) {
            if (!walked.rootChecked && !walked.holdRoot(root))
                return {};
            opened = walkNow(root, components, 0, count, Fd::lent(walked.rootFd.get()), open);
            // The link the walk by path met lies on the lab folder's own path.
            if (opened && linkOnPath)
                walked.rootPathHasLink = true;
        }
    }
    if (!opened || walked.folders.size() >= MaxWalked)
        return opened;
    walked.folders.emplace_back(way, std::move(opened));
    return Fd::lent(walked.folders.back().second.get());
}

// The walk itself, from at (root, or the folder the first from components lead to, opened).
Fd walkNow(const QString &root, const Components &components, qsizetype from, qsizetype count,
           Fd at, Open open)
{
    if (at && count > from && oneCallWalk.load(std::memory_order_relaxed)) {
        const QByteArray way = components.between(from, count);
        struct open_how how = {};
        how.flags = std::uint64_t(openFlags(open));
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        const long fd = ::syscall(SYS_openat2, at.get(), way.constData(), &how, sizeof how);
        if (fd >= 0)
            return Fd(int(fd));
        if (errno == ENOSYS || errno == EPERM)
            oneCallWalk.store(false, std::memory_order_relaxed);
        // A link on the way: the walk below finds which, and says so.
        else if (errno != ELOOP && errno != EAGAIN && errno != EXDEV)
            return {};
    }
    for (qsizetype i = from; at && i < count; ++i) {
        const QByteArray name = components.at(i);
        Fd next(
            ::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A link opened as a folder without following says ENOTDIR; a link all the same.
            int failure = errno;
            struct stat st;
            if (failure == ENOTDIR &&
                ::fstatat(at.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                failure = ELOOP;
            errno = failure;
            if (failure == ELOOP)
                noteLink(root, components, i);
        }
        at = std::move(next);
    }
    return at;
}

// The parent folder of path, opened, with the name of path in it; the root itself has none.
Fd openParent(const QString &root, const QByteArray &path, QByteArray &leaf, Components &components)
{
    if (!componentsBelow(root, path, components))
        return {};
    if (components.isEmpty()) {
        errno = EINVAL;
        return {};
    }
    leaf = components.last();
    return walk(root, components, components.size() - 1);
}

// What the parent holds under leaf; a link found is refused (ELOOP) and logged.
bool look(int parent, const QByteArray &leaf, struct stat &st, const QString &root,
          const Components &components)
{
    if (::fstatat(parent, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        noteLink(root, components, components.size() - 1);
        return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &contents)
{
    const char *at = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

struct timespec timeOf(const QDateTime &moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    struct timespec t;
    t.tv_sec = time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    t.tv_nsec = long((ms % 1000 + 1000) % 1000) * 1000000;
    return t;
}

bool setTime(int fd, const QDateTime &modified)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, timeOf(modified)};
    return ::futimens(fd, times) == 0;
}

} // namespace

Fd::~Fd()
{
    if (fd_ >= 0 && owned_)
        ::close(fd_);
}

Fd &Fd::operator=(Fd &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0 && owned_)
            ::close(fd_);
        fd_ = other.fd_;
        owned_ = other.owned_;
        other.fd_ = -1;
    }
    return *this;
}

int Fd::release()
{
    const int fd = fd_;
    fd_ = -1;
    if (fd < 0 || owned_)
        return fd;
    owned_ = true;
    return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DIR *folderStream(Fd fd)
{
    if (!fd)
        return nullptr;
    const int own = fd.release();
    if (own < 0)
        return nullptr;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        const int saved = errno;
        ::close(own);
        errno = saved;
    }
    return dir;
}

WalkScope::WalkScope()
{
    ++walked.scopes;
}

WalkScope::~WalkScope()
{
    if (--walked.scopes == 0)
        walked.clear();
}

bool keepsWalks()
{
    return walked.scopes > 0;
}

Fd tryFolder(const QString &root, const QByteArray &path)
{
    const bool was = quietLinks;
    quietLinks = true;
    Fd fd = openFolder(root, path);
    quietLinks = was;
    return fd;
}

bool walkedThrough(const QString &root, const QByteArray &path)
{
    if (walked.scopes == 0 || walked.root != root)
        return false;
    Components components;
    if (!componentsBelow(root, path, components))
        return false;
    const QByteArray way = components.upTo(components.size());
    if (way.isEmpty())
        return walked.rootChecked || !walked.folders.empty();
    return std::any_of(walked.folders.cbegin(), walked.folders.cend(), [&](const auto &kept) {
        const QByteArray &at = kept.first;
        return at.startsWith(way) && (at.size() == way.size() || at.at(way.size()) == '/');
    });
}

Fd openFolder(const QString &root, const QByteArray &path)
{
    Components components;
    if (!componentsBelow(root, path, components))
        return {};
    return walk(root, components, components.size());
}

Kind kind(const QString &root, const QByteArray &path)
{
    Components components;
    if (!componentsBelow(root, path, components))
        return Kind::Other;
    if (components.isEmpty())
        return openFolder(root, path) ? Kind::Folder : Kind::None;
    QByteArray leaf;
    const Fd parent = openParent(root, path, leaf, components);
    if (!parent)
        return errno == ELOOP                        ? Kind::Link
               : errno == ENOENT || errno == ENOTDIR ? Kind::None
                                                     : Kind::Other;
    struct stat st;
    if (::fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::None : Kind::Other;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

Fd openFile(const QString &root, const QByteArray &path, QIODevice::OpenMode mode, qint64 *size)
{
    QByteArray leaf;
    Components components;
    const Fd parent = openParent(root, path, leaf, components);
    if (!parent)
        return {};
    const bool writing = mode & QIODevice::WriteOnly;
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (!writing)
        flags |= O_RDONLY;
    else
        flags |= (mode & QIODevice::ReadOnly ? O_RDWR : O_WRONLY) |
                 (mode & QIODevice::ExistingOnly ? 0 : O_CREAT);
    if (writing && ((mode & QIODevice::Truncate) ||
                    (!(mode & QIODevice::ReadOnly) && !(mode & QIODevice::Append))))
        flags |= O_TRUNC;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    Fd fd(::openat(parent.get(), leaf.constData(), flags, 0666));
    if (!fd) {
        if (errno == ELOOP)
            noteLink(root, components, components.size() - 1);
        return {};
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return {};
    // Only a regular file is a file of the lab: a pipe or a device dropped in is none.
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return {};
    }
    if (size)
        *size = st.st_size;
    // O_NONBLOCK kept an open of a pipe from waiting; a read of a regular file does not heed
    // it, so a file opened for reading keeps it and spares two calls.
    if (writing) {
        const int blocking = ::fcntl(fd.get(), F_GETFL);
        if (blocking < 0 || ::fcntl(fd.get(), F_SETFL, blocking & ~O_NONBLOCK) != 0)
            return {};
    }
    return fd;
}

bool open(QFile &file, const QString &root, const QByteArray &path, QIODevice::OpenMode mode)
{
    Fd fd = openFile(root, path, mode);
    // The file is known by its descriptor alone: nothing asks its name, and a name made for
    // it would cost an open more than the open's own calls.
    if (!fd || !file.open(fd.get(), mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle))
        return false;
    fd.release();
    return true;
}

QByteArray temporaryName()
{
    return ".~nw" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool isTemporaryName(const QByteArray &name)
{
    return name.startsWith(".~nw");
}

bool save(const QString &root, const QByteArray &path, const QByteArray &contents,
          const QDateTime &modified, const QByteArray &given)
{
    QByteArray leaf;
    Components components;
    const Fd parent = openParent(root, path, leaf, components);
    if (!parent)
        return false;
    struct stat st;
    bool existed = look(parent.get(), leaf, st, root, components);
    if (!existed && errno != ENOENT)
        return false;
    if (existed && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (!existed && contents.isEmpty()) {
        // A new empty file is whole the moment it is made: it takes its name at once, and only
        // where nothing else has taken it since the look.
        Fd made(::openat(parent.get(), leaf.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!made)
            return false;
        if ((modified.isValid() && !setTime(made.get(), modified)) ||
            ::close(made.release()) != 0) {
            const int saved = errno;
            ::unlinkat(parent.get(), leaf.constData(), 0);
            errno = saved;
            return false;
        }
        return true;
    }
    QByteArray temporary;
    Fd out;
    for (int attempt = 0; !out && attempt < (given.isEmpty() ? 16 : 1); ++attempt) {
        temporary = given.isEmpty() ? temporaryName() : given;
        out = Fd(::openat(parent.get(), temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          existed ? 0600 : 0666));
        if (!out && errno != EEXIST)
            return false;
    }
    if (!out)
        return false;
    // Contents that replace an older file reach the disk before they take its name, so that
    // not even a power loss leaves the name on an empty file. A new file has nothing to lose:
    // a program killed later finds it whole in the system's cache, as it finds the store.
    const bool written = writeAll(out.get(), contents) &&
                         (!existed || ::fchmod(out.get(), st.st_mode & 07777) == 0) &&
                         (!modified.isValid() || setTime(out.get(), modified)) &&
                         (!existed || ::fdatasync(out.get()) == 0) && ::close(out.release()) == 0;
    // A new file takes only a name still free: what took it since the look stays. A disk
    // that cannot rename so renames as it can, as rename() does.
    const auto replace = [&] {
        return ::renameat(parent.get(), temporary.constData(), parent.get(), leaf.constData()) == 0;
    };
    const auto takeFree = [&] {
        if (::renameat2(parent.get(), temporary.constData(), parent.get(), leaf.constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        return (errno == EINVAL || errno == ENOSYS) && replace();
    };
    const bool renamed = written && (existed ? replace() : takeFree());
    if (!renamed) {
        const int saved = errno;
        ::unlinkat(parent.get(), temporary.constData(), 0);
        errno = saved;
        return false;
    }
    return true;
}

bool setModified(const QString &root, const QByteArray &path, const QDateTime &modified)
{
    if (!modified.isValid())
        return false;
    QByteArray leaf;
    Components components;
    const Fd parent = openParent(root, path, leaf, components);
    struct stat st;
    if (!parent || !look(parent.get(), leaf, st, root, components))
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // By name, without following: what took the file's place since the look is no link followed.
    const struct timespec times[2] = {{0, UTIME_OMIT}, timeOf(modified)};
    return ::utimensat(parent.get(), leaf.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool makeFolder(const QString &root, const QByteArray &path)
{
    QByteArray leaf;
    Components components;
    const Fd parent = openParent(root, path, leaf, components);
    return parent && ::mkdirat(parent.get(), leaf.constData(), 0777) == 0;
}

bool makeFolders(const QString &root, const QByteArray &path)
{
    Components components;
    if (!componentsBelow(root, path, components))
        return false;
    Fd at(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; at && i < components.size(); ++i) {
        const QByteArray name = components.at(i);
        if (::mkdirat(at.get(), name.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        at = Fd(
            ::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!at && errno == ELOOP)
            noteLink(root, components, i);
    }
    return bool(at);
}

bool removeFile(const QString &root, const QByteArray &path)
{
    QByteArray leaf;
    Components components;
    const Fd parent = openParent(root, path, leaf, components);
    struct stat st;
    if (!parent || !look(parent.get(), leaf, st, root, components))
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlinkat(parent.get(), leaf.constData(), 0) == 0;
}

bool removeFolder(const QString &root, const QByteArray &path)
{
    const ForgetWalks forget;
    QByteArray leaf;
    Components components;
    const Fd parent = openParent(root, path, leaf, components);
    struct stat st;
    return parent && look(parent.get(), leaf, st, root, components) &&
           ::unlinkat(parent.get(), leaf.constData(), AT_REMOVEDIR) == 0;
}

bool rename(const QString &root, const QByteArray &from, const QByteArray &to)
{
    const ForgetWalks forget;
    QByteArray fromLeaf, toLeaf;
    Components fromComponents, toComponents;
    const Fd fromParent = openParent(root, from, fromLeaf, fromComponents);
    const Fd toParent = fromParent ? openParent(root, to, toLeaf, toComponents) : Fd();
    struct stat st;
    if (!toParent || !look(fromParent.get(), fromLeaf, st, root, fromComponents))
        return false;
    struct stat existing;
    if (look(toParent.get(), toLeaf, existing, root, toComponents)) {
        // A disk that ignores case finds the entry itself under its new case.
        if (existing.st_dev != st.st_dev || existing.st_ino != st.st_ino) {
            errno = EEXIST;
            return false;
        }
        return ::renameat(fromParent.get(), fromLeaf.constData(), toParent.get(),
                          toLeaf.constData()) == 0;
    }
    if (errno != ENOENT)
        return false;
    // Nothing has the name: nothing that comes in the meantime is replaced either.
    if (::renameat2(fromParent.get(), fromLeaf.constData(), toParent.get(), toLeaf.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return ::renameat(fromParent.get(), fromLeaf.constData(), toParent.get(), toLeaf.constData()) ==
           0;
}

} // namespace lab::server::disk
