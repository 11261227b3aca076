#pragma once
// The one way the lab's servers touch their disk. Everything a server keeps lies below the lab
// folder (volumes, SYS:SYSTEM, the DOS partition, the salvage store), and nothing below it is
// reached through a symbolic link: a server's disk has none, and a link dropped into a lab folder
// could lead anywhere on the machine. Each call takes the lab folder as root and a path below it,
// and walks the path a folder at a time from root (openat with O_NOFOLLOW), so that a link as
// the last component or as a folder in the middle is refused, never followed, and nothing
// changes on disk; errno is ELOOP then, and the refusal is logged with the link's path. Root
// itself may be reached through links: where the lab folder lies is the user's to choose.
// A path that does not lie below root is refused with EXDEV. Paths are the disk's bytes
// (Location::nativePath()), so that names that are no UTF-8 are reached as they are; each call
// has a QString form for paths the lab names itself.
//
// Listings show no links either (fs::detail::FolderStream, findAnyCase): a link is no entry of
// any lab folder, on any road. Any thread may call these; they touch the disk only.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <dirent.h>

namespace lab::server::disk {

// An open descriptor, closed when it goes; or one lent by a WalkScope, which keeps it.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    static Fd lent(int fd)
    {
        Fd f(fd);
        f.owned_ = false;
        return f;
    }
    ~Fd();
    Fd(Fd &&other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // The descriptor, now the caller's to close: of a folder lent by a WalkScope, a new one of
    // its own (with its own place in the folder's entries, for a stream over them).
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool owned_ = true;
};

// A stream over the entries of the folder fd is open to, which then owns a descriptor of its
// own (close it with closedir); nullptr, with errno set, when there is none.
DIR *folderStream(Fd fd);

// While one lives on a thread, the folders that thread walks to stay open, and a second walk to
// the same folder takes the one open: a request of the lab's client looks at its folder several
// times. A change that moves or removes a folder forgets what is kept. Scopes nest. The lab
// folder's descriptor stays open on the thread for the next scope, which takes it while the lab
// folder's path still leads to that folder.
class WalkScope
{
public:
    WalkScope();
    ~WalkScope();
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;
};

// Whether a WalkScope lives on this thread: a folder walked to now is kept for the next walk.
bool keepsWalks();

// As openFolder, for a way the caller goes on to walk itself where this fails: a link met on
// the way is refused (ELOOP) as there, and left for the caller's walk to log.
Fd tryFolder(const QString &root, const QByteArray &path);

// Whether this thread keeps a folder it walked to through path (or path itself): then path is
// a folder, reached without a link, and nothing the scope changed has moved it since. No call.
bool walkedThrough(const QString &root, const QByteArray &path);

// The folder at path (root itself or a folder below it), opened for reading its entries and
// for the *at calls; an invalid Fd when it cannot be (ENOENT, ENOTDIR, ELOOP for a link).
Fd openFolder(const QString &root, const QByteArray &path);

// What is at path, looked at without following anything.
enum class Kind {
    None,   // nothing (or a folder on the way is missing or a file)
    File,   // a regular file
    Folder, // a folder
    Link,   // a symbolic link, at path or on the way to it
    Other,  // a device, a pipe, a socket; or the disk would not say
};
Kind kind(const QString &root, const QByteArray &path);

// Opens the regular file at path with mode, as QFile::open would (a write mode makes the file
// when missing; WriteOnly empties it); an invalid Fd with errno set (ELOOP for a link, EISDIR
// for a folder, EXDEV for a path not below root). size, where given, takes the file's size as
// it was opened.
Fd openFile(const QString &root, const QByteArray &path, QIODevice::OpenMode mode,
            qint64 *size = nullptr);
// The same, with file opened on it; file knows it by its descriptor, not by a name.
bool open(QFile &file, const QString &root, const QByteArray &path, QIODevice::OpenMode mode);

// Writes contents as the file at path in one step: into a new file beside it that takes its
// name once whole, so that an older file stays as it was until then and keeps its permissions.
// modified, when valid, becomes the file's modification time. False with errno set, and the
// older file untouched, when a link or a folder holds the name or the disk refuses.
// temporary, when given, is the name of the new file beside it (one from temporaryName(), which
// the caller has recorded so that what a killed program left can be found); EEXIST when it is
// taken. Without it a free name is found. An empty file where none was is made under its own
// name, with nothing beside it (EEXIST when something took the name after the look).
bool save(const QString &root, const QByteArray &path, const QByteArray &contents,
          const QDateTime &modified = {}, const QByteArray &temporary = {});
inline bool save(const QString &root, const QString &path, const QByteArray &contents,
                 const QDateTime &modified = {})
{
    return save(root, QFile::encodeName(path), contents, modified);
}
// A name for the file save() writes beside its target: hidden from the disk's own listings and
// from every lab listing, and not one a client can give.
QByteArray temporaryName();
bool isTemporaryName(const QByteArray &name);
// Sets the modification time of the file at path.
bool setModified(const QString &root, const QByteArray &path, const QDateTime &modified);

// Makes the folder at path, whose parent is there (EEXIST when something has its name).
bool makeFolder(const QString &root, const QByteArray &path);
// Makes the folder at path and the folders on the way that are missing; true when it is there.
bool makeFolders(const QString &root, const QByteArray &path);
// Removes the file, or the empty folder, at path; a link is refused, not removed.
bool removeFile(const QString &root, const QByteArray &path);
bool removeFolder(const QString &root, const QByteArray &path);
// Moves the file or folder at from to to, whose parent is there; EEXIST when something has
// to's name already (a change of case alone on a disk that ignores case excepted).
bool rename(const QString &root, const QByteArray &from, const QByteArray &to);

// The same by a path the lab names itself (its own folders, names it made).
inline Fd tryFolder(const QString &root, const QString &path)
{
    return tryFolder(root, QFile::encodeName(path));
}
inline bool walkedThrough(const QString &root, const QString &path)
{
    return walkedThrough(root, QFile::encodeName(path));
}
inline Fd openFolder(const QString &root, const QString &path)
{
    return openFolder(root, QFile::encodeName(path));
}
inline Kind kind(const QString &root, const QString &path)
{
    return kind(root, QFile::encodeName(path));
}
inline bool open(QFile &file, const QString &root, const QString &path, QIODevice::OpenMode mode)
{
    return open(file, root, QFile::encodeName(path), mode);
}
inline bool setModified(const QString &root, const QString &path, const QDateTime &modified)
{
    return setModified(root, QFile::encodeName(path), modified);
}
inline bool makeFolder(const QString &root, const QString &path)
{
    return makeFolder(root, QFile::encodeName(path));
}
inline bool makeFolders(const QString &root, const QString &path)
{
    return makeFolders(root, QFile::encodeName(path));
}
inline bool removeFile(const QString &root, const QString &path)
{
    return removeFile(root, QFile::encodeName(path));
}
inline bool removeFolder(const QString &root, const QString &path)
{
    return removeFolder(root, QFile::encodeName(path));
}
inline bool rename(const QString &root, const QString &from, const QString &to)
{
    return rename(root, QFile::encodeName(from), QFile::encodeName(to));
}

} // namespace lab::server::disk
