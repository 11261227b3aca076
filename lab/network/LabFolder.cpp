#include "lab/network/LabFolder.h"

#include "lab/db/LabLog.h"
#include "lab/db/Store.h"
#include "lab/network/Builder.h"
#include "lab/server/Model.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lab::network {

namespace {

// How long a program waits for another that is creating the same lab. The default network
// takes a second or two; a creation that takes this long has hung.
constexpr std::chrono::seconds CreationPatience{120};

std::mutex hookMutex;
std::function<void(const char *)> stepHook; // guarded by hookMutex
// Set when the hook ended this thread's creation, as a kill would: nothing is tidied up then.
thread_local bool killedByHook = false;

void step(const char *name)
{
    std::function<void(const char *)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = stepHook;
    }
    if (!hook)
        return;
    try {
        hook(name);
    } catch (...) {
        killedByHook = true;
        throw;
    }
}

std::string str(const QString &s)
{
    return s.toStdString();
}

std::string systemError(int error)
{
    return std::strerror(error);
}

QString databaseFile(const QString &folder)
{
    return folder + u'/' + db::Store::databaseFileName();
}

// The files kept for lab.db: the database, its write-ahead log, the log's index, the rollback
// journal of a database not yet in write-ahead mode, and the writers' queue.
bool isDatabaseFile(const QString &name)
{
    const QString db = db::Store::databaseFileName();
    return name == db || name == db + QStringLiteral("-wal") ||
           name == db + QStringLiteral("-shm") || name == db + QStringLiteral("-journal") ||
           name == db + QStringLiteral("-turn");
}

// The files that only stand for programs using lab.db now, and hold no data.
bool isLockFile(const QString &name)
{
    return name.endsWith(QStringLiteral("-shm")) || name.endsWith(QStringLiteral("-turn"));
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString stagingPrefix(const QString &name)
{
    return u'.' + name + QStringLiteral(".new-");
}

enum class Db {
    Missing,
    WithoutNetwork, // a schema at most: no mark of a network, no tree, no server
    Other,          // a network, or something only opening the lab can judge
};

Db databaseState(const QString &folder)
{
    const QString file = databaseFile(folder);
    const QFileInfo info(file);
    if (!info.exists())
        return Db::Missing;
    if (info.size() == 0 && QFileInfo(file + QStringLiteral("-wal")).size() == 0)
        return Db::WithoutNetwork;
    try {
        db::Database db(file);
        db::Transaction t(db, db::Transaction::Kind::Read);
        const auto hasTable = [&](const char *table) {
            return db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table)
                .step();
        };
        if (!hasTable("meta")) {
            // Tables that are none of the lab's are not the lab's to throw away.
            auto any = db.query("SELECT 1 FROM sqlite_master");
            return any.step() ? Db::Other : Db::WithoutNetwork;
        }
        if (db.query("SELECT 1 FROM meta WHERE key = 'network'").step())
            return Db::Other;
        for (const char *table : {"trees", "servers"}) {
            if (hasTable(table) &&
                db.query((std::string("SELECT 1 FROM ") + table + " LIMIT 1").c_str()).step())
                return Db::Other;
        }
        return Db::WithoutNetwork;
    } catch (const db::Error &e) {
        // Damaged, or locked by a program that holds it: opening the lab says which.
        qCDebug(db::logNetwork) << "cannot look into" << file << ":" << e.what();
        return Db::Other;
    }
}

[[noreturn]] void refuse(const QString &folder)
{
    // The user's files, or the database's when there is nothing else: a log without its
    // database.
    QStringList entries = entriesOf(folder);
    QStringList own = entries;
    own.removeIf(isDatabaseFile);
    if (!own.isEmpty())
        entries = own;
    QStringList shown;
    int more = 0;
    for (const QString &entry : entries) {
        if (shown.size() == 6) {
            ++more;
            continue;
        }
        shown.append(QFileInfo(folder + u'/' + entry).isDir() ? entry + u'/' : entry);
    }
    QString holds = shown.join(QStringLiteral(", "));
    if (more > 0)
        holds += QStringLiteral(" and %1 more").arg(more);
    const QString database = QFileInfo::exists(databaseFile(folder))
                                 ? QStringLiteral("a lab database (lab.db) with no network in it")
                                 : QStringLiteral("no lab database (lab.db)");
    throw server::LabError(str(
        QStringLiteral(
            "The lab folder %1 holds files (%2) but %3, so no new network is built there over "
            "them. Nothing in the folder was changed. To start afresh with the default network, "
            "stop every program of the suite and move or delete the folder %1; the next start "
            "creates it again.")
            .arg(folder, holds, database)));
}

// Creations of one lab take turns: each holds an exclusive lock on the lab folder while it
// runs. The lock goes with the program, also when it is killed.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw server::LabError("cannot open the lab folder " + str(folder) + ": " +
                                   systemError(errno));
        const auto deadline = std::chrono::steady_clock::now() + CreationPatience;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR) {
                ::close(fd_);
                throw server::LabError("cannot lock the lab folder " + str(folder) + ": " +
                                       systemError(error));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::close(fd_);
                throw server::LabError(
                    "Another program has been creating the lab in " + str(folder) +
                    " for more than two minutes without finishing. Stop the other "
                    "programs of the suite and start again.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_;
};

void removeDatabaseFiles(const QString &folder)
{
    for (const QString &entry : entriesOf(folder)) {
        if (isDatabaseFile(entry) && !QFile::remove(folder + u'/' + entry))
            throw server::LabError("cannot remove the empty lab database " +
                                   str(folder + u'/' + entry));
    }
}

// Only creations of this lab make such folders, and only while they hold its lock, which the
// caller holds now: whatever is left was left by a creation that was killed or failed.
void removeStaleStaging(const QString &parent, const QString &name)
{
    const QString prefix = stagingPrefix(name);
    const QStringList found =
        QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &entry : found) {
        if (!entry.startsWith(prefix))
            continue;
        const QString stale = parent + u'/' + entry;
        qCInfo(db::logNetwork) << "removing" << stale << ", left by a creation that did not finish";
        if (!QDir(stale).removeRecursively())
            throw server::LabError("cannot remove " + str(stale) +
                                   ", left by a creation of the lab that did not finish");
    }
}

QString makeStaging(const QString &parent, const QString &name)
{
    for (;;) {
        const QString staging = parent + u'/' + stagingPrefix(name) +
                                QString::number(QRandomGenerator::global()->generate(), 36);
        if (::mkdir(QFile::encodeName(staging).constData(), 0777) == 0)
            return staging;
        if (errno != EEXIST)
            throw server::LabError("cannot create a folder for the new lab in " + str(parent) +
                                   ": " + systemError(errno));
    }
}

void build(const QString &staging, const QDateTime &now,
           const std::function<void(Builder &)> &content)
{
    {
        db::Store store(staging);
        step("database");
        store.write([&](db::Database &db) {
            Builder b(db, now);
            content(b);
            step("content");
            db.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('network', 'created')")
                .run();
        });
        step("committed");
    }
    // Closed: the log is folded into lab.db and removed, so that the folder is whole as it is.
    step("closed");
}

void syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw server::LabError("cannot write " + str(path) + " to disk: " + systemError(error));
    }
    ::close(fd);
}

// Every file and folder of the new lab on disk before it is renamed into place, so that not
// even a power loss after the rename leaves a lab whose database names files that never
// reached the disk.
void syncTree(const QString &root)
{
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoSymLinks |
                        QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        syncPath(it.next());
    syncPath(root);
}

} // namespace

Content inspect(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return Content::Missing;
    if (!info.isDir())
        throw server::LabError(
            str(QStringLiteral("The lab folder %1 is a file, not a folder. Nothing was "
                               "changed. Move the file away, or choose another lab "
                               "folder with NODEWARDEN_LAB.")
                    .arg(folder)));
    const QStringList entries = entriesOf(folder);
    if (entries.isEmpty())
        return Content::Empty;
    const Db db = databaseState(folder);
    if (db == Db::Other)
        return Content::Lab;
    for (const QString &entry : entries) {
        if (!isDatabaseFile(entry))
            return Content::Foreign;
    }
    // A log or journal without its database holds changes that nothing else holds.
    if (db == Db::Missing) {
        for (const QString &entry : entries) {
            if (!isLockFile(entry) && QFileInfo(folder + u'/' + entry).size() > 0)
                return Content::Foreign;
        }
    }
    return Content::EmptyDatabase;
}

bool ensure(const QString &folder, const QDateTime &now,
            const std::function<void(Builder &)> &content)
{
    // The folder itself, not a link to it: the new lab replaces the folder, and beside the
    // folder is where it can be renamed from in one step.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty())
        path = real;
    switch (inspect(path)) {
    case Content::Lab:
        return false;
    case Content::Foreign:
        refuse(path);
    case Content::Missing:
    case Content::Empty:
    case Content::EmptyDatabase:
        break;
    }
    const QFileInfo where(path);
    const QString parent = where.absolutePath();
    const QString name = where.fileName();
    if (name.isEmpty() || parent == path)
        throw server::LabError("a lab cannot be made in the root folder " + str(path));
    if (!QDir().mkpath(path))
        throw server::LabError("cannot create the lab folder " + str(path));
    step("folder");

    const FolderLock lock(path);
    step("locked");
    // Again under the lock: another program may have created the lab while this one waited.
    switch (inspect(path)) {
    case Content::Lab:
        return false;
    case Content::Foreign:
        refuse(path);
    case Content::EmptyDatabase:
        removeDatabaseFiles(path);
        break;
    case Content::Missing:
    case Content::Empty:
        break;
    }
    removeStaleStaging(parent, name);
    step("cleared");

    const QString staging = makeStaging(parent, name);
    killedByHook = false;
    try {
        step("staging");
        build(staging, now, content);
        syncTree(staging);
        step("synced");
    } catch (...) {
        // A creation that failed (a full disk, say) takes its staging folder with it at once
        // rather than leave it filling the disk until the next creation.
        if (!killedByHook && !QDir(staging).removeRecursively())
            qCWarning(db::logNetwork) << "cannot remove" << staging << "of a creation that failed";
        throw;
    }
    // Over the empty lab folder in one step: a program that looks sees no lab or all of it.
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) !=
        0) {
        const int error = errno;
        QDir(staging).removeRecursively();
        throw server::LabError("cannot move the new lab from " + str(staging) + " into " +
                               str(path) + ": " + systemError(error));
    }
    syncPath(parent);
    qCInfo(db::logNetwork) << "created a new lab in" << path;
    step("renamed");
    return true;
}

void setStepHook(std::function<void(const char *step)> hook)
{
    std::lock_guard lock(hookMutex);
    stepHook = std::move(hook);
}

} // namespace lab::network
