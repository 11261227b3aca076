#include "lab/db/Sqlite.h"

#include "lab/db/LabLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lab::db {

namespace {

// How long a program waits for another one that holds the lab's write lock.
constexpr std::chrono::milliseconds BusyTimeout{10000};

int openFolder(const QString &folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A writer waiting for its turn: a thread of its own goes through the door and then blocks on
// the folder's lock, each through a descriptor of its own, so that the kernel wakes it the
// moment a lock is free while the writer itself waits no longer than its timeout. A wait given
// up leaves the thread to take the locks and let them go at once.
struct TurnWait
{
    std::mutex mutex;
    std::condition_variable done;
    int fd = -1;                   // the folder
    int door = -1;                 // lab.db-turn; -1 without a door
    std::uint8_t *flag = nullptr;  // the door's mark, in the writer's mapping
    std::shared_ptr<void> mapping; // keeps that mapping while the thread may write it
    bool granted = false;          // guarded by mutex
    bool failed = false;           // guarded by mutex
    bool abandoned = false;        // guarded by mutex
};

int lockBlocking(int fd)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    return rc;
}

constexpr std::size_t DoorSize = 4096;

// The frames in the log when the mark was read: the header of the log's index holds the count
// 16 bytes in, as the program that wrote it keeps a 32-bit number.
std::uint32_t logFrames(const ChangeMark &mark)
{
    std::uint32_t frames = 0;
    std::memcpy(&frames, reinterpret_cast<const char *>(mark.header.data()) + 16, sizeof frames);
    return frames;
}

// The door's mark is shared with other programs.
std::uint8_t doorMark(std::uint8_t *flag)
{
    return std::atomic_ref<std::uint8_t>(*flag).load(std::memory_order_acquire);
}

void markDoor(std::uint8_t *flag, std::uint8_t value)
{
    std::atomic_ref<std::uint8_t>(*flag).store(value, std::memory_order_release);
}

// SQLite counts the memory it takes, under a lock of its own, at every allocation, for figures
// nothing here reads; it is told not to before its first connection opens.
void configureSqlite()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

Database::Database(const QString &path) : path_(path)
{
    configureSqlite();
    const QByteArray file = path.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            throw Error(rc, "cannot open " + file.toStdString() + ": " +
                                (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
        sqlite3_extended_result_codes(db_, 1);
        setBusyTimeout(BusyTimeout);
        checkIntact();
        const bool wal = enableWal();
        // In WAL mode NORMAL writes each commit to the log before it is acknowledged, so a
        // program killed at any moment keeps every change a caller was told about; the log is
        // synced to disk at each checkpoint rather than at each commit. A power loss may take
        // the last commits back, never leaving the file corrupt; the volumes' own file data is
        // not synced at each write either, so syncing every commit bought no more than that.
        // Without the log, NORMAL could leave the file corrupt after a power loss; FULL stays.
        exec(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        // Reads of the file go through a mapping of it rather than a call into the system for
        // each page: a listing of a large directory looks its rows up one by one, all over the
        // file, and the page cache holds only a few megabytes of it.
        exec("PRAGMA mmap_size=1073741824");
        mapChangeCounter();
        followChanges(wal);
    } catch (...) {
        // The destructor does not run for a half-made object; the connection closes only once
        // the statements kept for reuse are gone.
        finalizeIdle();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
    qCDebug(logDb) << "opened" << path;
}

Database::Database(const QString &path, Reader reader) : path_(path)
{
    configureSqlite();
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            throw Error(rc, "cannot open " + file.toStdString() + ": " +
                                (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
        sqlite3_extended_result_codes(db_, 1);
        setBusyTimeout(reader.busyTimeout);
        exec("PRAGMA query_only=ON");
        exec("PRAGMA mmap_size=1073741824");
    } catch (...) {
        finalizeIdle();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void Database::checkIntact()
{
    // Read before anything is written: a damaged page is named now, with the file untouched,
    // instead of failing some later call. At the lab's size this reads the file once in a
    // few milliseconds. Errors come as rows, or as the statement's own failure.
    QStringList problems;
    {
        auto s = query("PRAGMA quick_check(10)");
        while (s.step())
            for (const QString &line : s.text(0).split(u'\n', Qt::SkipEmptyParts))
                if (line != u"ok" && !line.startsWith(u"***"))
                    problems.append(line);
    }
    if (problems.isEmpty())
        return;
    const std::string reason = problems.first().toStdString();
    throw Error(SQLITE_CORRUPT,
                path_.toStdString() + " is damaged: " + problems.join(u"; ").toStdString(), reason);
}

bool Database::enableWal()
{
    // WAL lets readers go on while another program writes. Switching a new database to it
    // needs the file to itself for a moment, and a second program opening the same new lab
    // makes the switch fail at once instead of waiting; so it is tried again for a while.
    const auto deadline = std::chrono::steady_clock::now() + BusyTimeout;
    for (int attempt = 1;; ++attempt) {
        try {
            auto s = query("PRAGMA journal_mode=WAL");
            if (s.step() && s.text(0) != u"wal") {
                qCWarning(logDb) << path_ << "cannot use write-ahead logging; it runs in"
                                 << s.text(0) << "mode";
                return false;
            }
            return true;
        } catch (const Error &e) {
            const int primary = e.code() & 0xFF;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() > deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 * attempt, 100)));
    }
}

bool Error::isDamage() const
{
    const int primary = code_ & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
}

void Database::mapChangeCounter()
{
    {
        auto mode = query("PRAGMA journal_mode");
        if (!mode.step() || mode.text(0) != u"wal")
            return;
    }
    // A read opens the log's index. Its first page is asked of SQLite's own file rather than
    // mapped anew: a descriptor of the index closed by this program would let go of every lock
    // the program holds on it, and another program would then take the index for unused and
    // empty it under this one's connections.
    exec("SELECT COUNT(*) FROM sqlite_master");
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return;
    // The index's pages are of 32 KB; its header, two copies of 48 bytes, opens the first, and
    // the first copy is written last.
    constexpr int IndexPage = 32768;
    void volatile *page = nullptr;
    if (file->pMethods->xShmMap(file, 0, IndexPage, 0, &page) == SQLITE_OK && page)
        walHeader_ = static_cast<const std::uint64_t *>(const_cast<void *>(page));
    else
        qCDebug(logDb) << "the write-ahead log's index of" << path_ << "could not be found";
}

ChangeMark Database::changeMark() const
{
    ChangeMark mark;
    if (!walHeader_)
        return mark;
    // A writer changes the header while this reads it: a torn read differs from every mark
    // read whole, so it only costs a look at the database.
    for (std::size_t i = 0; i < mark.header.size(); ++i)
        mark.header[i] = std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t &>(walHeader_[i]))
                             .load(std::memory_order_acquire);
    mark.known = true;
    return mark;
}

void Database::followChanges(bool wal)
{
    sqlite3_update_hook(db_, &Database::rowChanged, this);
    sqlite3_rollback_hook(db_, &Database::rolledBack, this);
    // In place of SQLite's own commit hook, which only folds the log into the database once
    // it has grown to a thousand pages: this one does the same.
    if (wal)
        sqlite3_wal_hook(db_, &Database::logCommitted, this);
    changesSeen_ = sqlite3_total_changes64(db_);
}

std::uint64_t &Database::tableVersion(std::string_view table)
{
    auto it = tableVersions_.find(table);
    if (it == tableVersions_.end())
        it = tableVersions_.emplace(std::string(table), 0).first;
    return it->second;
}

const Database::RowLog &Database::rowLog(std::string_view table)
{
    auto it = rowLogs_.find(table);
    if (it == rowLogs_.end())
        it = rowLogs_.emplace(std::string(table), RowLog()).first;
    return it->second;
}

void Database::rowChanged(void *self, int operation, const char *, const char *table,
                          long long rowid)
{
    // More than this and a value kept by row is made anew: a change of as many rows is rare.
    constexpr std::size_t MostRemembered = 1024;
    auto *db = static_cast<Database *>(self);
    ++db->tableVersion(table);
    ++db->reportedRows_;
    if (db->rowLogs_.empty())
        return;
    const auto it = db->rowLogs_.find(std::string_view(table));
    if (it == db->rowLogs_.end())
        return;
    RowLog &log = it->second;
    log.changes.emplace_back(operation == SQLITE_INSERT   ? RowChange::Inserted
                             : operation == SQLITE_DELETE ? RowChange::Deleted
                                                          : RowChange::Updated,
                             std::int64_t(rowid));
    if (log.changes.size() > MostRemembered) {
        log.changes.pop_front();
        ++log.first;
    }
}

void Database::rolledBack(void *self)
{
    ++static_cast<Database *>(self)->everyTable_;
}

int Database::logCommitted(void *self, sqlite3 *handle, const char *database, int frames)
{
    constexpr int CheckpointFrames = 1000;
    if (frames >= CheckpointFrames)
        sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // The commit is done, and while this program still has the writers' turn nobody else has
    // committed since; SQLite has let its own lock go by now, though, and a program that could
    // not take the turn writes without it. The log then holds more frames than this commit left.
    auto *db = static_cast<Database *>(self);
    const ChangeMark mark = db->changeMark();
    db->ownMark_ = db->turnFd_ >= 0 && frames >= 0 && logFrames(mark) == std::uint32_t(frames)
                       ? mark
                       : ChangeMark{};
    return SQLITE_OK;
}

void Database::followUnreportedChanges()
{
    // Rows SQLite changed without calling the hook (a table emptied whole, a table without
    // row ids) show as more changes than were told of; any table may hold them.
    const std::int64_t total = sqlite3_total_changes64(db_);
    if (total - changesSeen_ != reportedRows_)
        ++everyTable_;
    changesSeen_ = total;
    reportedRows_ = 0;
}

ChangeMark Database::readMark() const
{
    if (!readMark_.known || sqlite3_total_changes64(db_) != readChanges_)
        return ChangeMark{};
    return readMark_;
}

void Database::finalizeIdle()
{
    for (auto &[sql, statements] : idle_)
        for (sqlite3_stmt *stmt : statements)
            sqlite3_finalize(stmt);
    idle_.clear();
}

Database::~Database()
{
    walHeader_ = nullptr; // SQLite lets go of it with the connection
    finalizeIdle();
    if (db_ && sqlite3_close(db_) != SQLITE_OK)
        qCWarning(logDb) << "closing" << path_ << "left statements open:" << sqlite3_errmsg(db_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
    if (doorFd_ >= 0)
        ::close(doorFd_);
}

namespace {

using Asked = std::vector<std::pair<std::string, std::function<void(Database &)>>>;

void askOnce(Asked &asked, const std::string &key, std::function<void(Database &)> work)
{
    for (const auto &one : asked)
        if (one.first == key)
            return;
    asked.emplace_back(key, std::move(work));
}

std::vector<std::function<void(Database &)>> takeAll(Asked &asked)
{
    std::vector<std::function<void(Database &)>> work;
    work.reserve(asked.size());
    for (auto &one : asked)
        work.push_back(std::move(one.second));
    asked.clear();
    return work;
}

} // namespace

void Database::afterCommit(const std::string &key, std::function<void(Database &)> work)
{
    askOnce(afterCommit_, key, std::move(work));
}

std::vector<std::function<void(Database &)>> Database::takeAfterCommit()
{
    return takeAll(afterCommit_);
}

std::int64_t Database::nowMs() const
{
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

void Database::afterEnd(const std::string &key, std::function<void(Database &)> work, Ending ending)
{
    askOnce(ending == Ending::Any ? afterEnd_ : afterRollback_, key, std::move(work));
}

std::vector<std::function<void(Database &)>> Database::takeAfterEnd(bool committed)
{
    std::vector<std::function<void(Database &)>> work = takeAll(afterEnd_);
    std::vector<std::function<void(Database &)>> rolledBack = takeAll(afterRollback_);
    // What follows a rollback goes first.
    if (!committed)
        work.insert(work.begin(), std::make_move_iterator(rolledBack.begin()),
                    std::make_move_iterator(rolledBack.end()));
    return work;
}

QByteArray Database::doorFile(const QString &folder) const
{
    return QFile::encodeName(folder + u'/' + QFileInfo(path_).fileName() + QStringLiteral("-turn"));
}

bool Database::openDoor(const QString &folder)
{
    if (doorTried_)
        return doorFlag_ != nullptr;
    doorTried_ = true;
    const QByteArray file = doorFile(folder);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        qCDebug(logDb) << "cannot open" << file << "to queue for the turn:" << std::strerror(errno);
        return false;
    }
    struct stat st = {};
    // Two programs may size it at once, to the same size; its bytes start as zeros.
    if (::fstat(fd, &st) != 0 ||
        (st.st_size < off_t(DoorSize) && ::ftruncate(fd, off_t(DoorSize)) != 0)) {
        qCDebug(logDb) << "cannot size" << file << ":" << std::strerror(errno);
        ::close(fd);
        return false;
    }
    void *page = ::mmap(nullptr, DoorSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) {
        qCDebug(logDb) << "cannot map" << file << ":" << std::strerror(errno);
        ::close(fd);
        return false;
    }
    doorFd_ = fd;
    // A waiting thread given up on may still write the mark after this connection is gone.
    doorMapping_ = std::shared_ptr<void>(page, [](void *p) { ::munmap(p, DoorSize); });
    doorFlag_ = static_cast<std::uint8_t *>(page);
    return true;
}

void Database::enterWriters()
{
    const QString folder = QFileInfo(path_).absolutePath();
    if (folderFd_ < 0)
        folderFd_ = openFolder(folder);
    if (folderFd_ < 0) {
        // SQLite's own lock still keeps writers apart, only without turns.
        qCDebug(logDb) << "cannot open" << folder << "to take turns:" << std::strerror(errno);
        return;
    }
    const bool door = openDoor(folder);
    // Nobody at the door: the turn is this writer's if it is free.
    if ((!door || doorMark(doorFlag_) == 0) && ::flock(folderFd_, LOCK_EX | LOCK_NB) == 0) {
        turnFd_ = folderFd_;
        return;
    }
    auto wait = std::make_shared<TurnWait>();
    wait->fd = openFolder(folder);
    if (wait->fd < 0) {
        const std::string reason = std::strerror(errno);
        throw Error(SQLITE_CANTOPEN,
                    "cannot open " + folder.toStdString() +
                        " to wait for the turn to write: " + reason,
                    reason);
    }
    if (door) {
        // A descriptor of its own on the file this connection mapped (the lock is the
        // descriptor's, and this one may outlive the wait), whatever has its name now.
        wait->door = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(doorFd_)).constData(),
                            O_RDWR | O_CLOEXEC);
        if (wait->door >= 0) {
            wait->flag = doorFlag_;
            wait->mapping = doorMapping_;
        } else {
            qCDebug(logDb) << "cannot open the queue of" << path_ << ":" << std::strerror(errno);
        }
    }
    const auto waitAtDoor = [wait] {
        // A writer stopped at the door (a program held in a debugger, say) must not keep the
        // others from a free turn: a waiter that cannot get in within a while goes to the turn
        // itself.
        constexpr auto DoorPatience = std::chrono::milliseconds(250);
        const auto deadline = std::chrono::steady_clock::now() + DoorPatience;
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            if (::flock(wait->door, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            {
                std::lock_guard lock(wait->mutex);
                if (wait->abandoned)
                    return false;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
    };
    const auto work = [wait, waitAtDoor] {
        // At the door, then the mark that someone waits; it goes only once the turn is taken,
        // so that nobody slips in between. The mark is only written by whoever holds the door.
        const bool atDoor = wait->door >= 0 && waitAtDoor();
        if (atDoor)
            markDoor(wait->flag, 1);
        const int rc = lockBlocking(wait->fd);
        if (atDoor)
            markDoor(wait->flag, 0);
        if (wait->door >= 0)
            ::close(wait->door); // the next one in may come to the door
        std::lock_guard lock(wait->mutex);
        if (rc == 0 && !wait->abandoned) {
            wait->granted = true;
        } else {
            wait->failed = rc != 0;
            ::close(wait->fd); // lets the lock go, should it have been taken
        }
        wait->mapping.reset();
        wait->done.notify_all();
    };
    try {
        std::thread(work).detach();
    } catch (...) {
        if (wait->door >= 0)
            ::close(wait->door);
        ::close(wait->fd);
        throw;
    }
    std::unique_lock lock(wait->mutex);
    wait->done.wait_for(lock, busyTimeout_, [&] { return wait->granted || wait->failed; });
    if (wait->granted) {
        turnFd_ = wait->fd;
        return;
    }
    if (wait->failed)
        return; // as above: SQLite's lock alone
    wait->abandoned = true;
    const std::string reason = "database is locked";
    throw Error(SQLITE_BUSY,
                "waiting for the turn to write to " + path_.toStdString() + ": " + reason, reason);
}

void Database::leaveWriters()
{
    if (turnFd_ < 0)
        return;
    if (turnFd_ == folderFd_)
        ::flock(turnFd_, LOCK_UN);
    else
        ::close(turnFd_);
    turnFd_ = -1;
}

void Database::fail(int rc, const char *what) const
{
    const std::string reason = sqlite3_errmsg(db_);
    throw Error(rc, std::string(what) + ": " + reason, reason);
}

void Database::beginNow()
{
    beginPending_ = false;
    Statement(*this, "BEGIN").run();
}

void Database::exec(const char *sql)
{
    // Rows changed by the text are told of one by one; a table it made, dropped or altered
    // is not. A commit in the middle of a transaction changes nothing.
    const std::string_view text(sql);
    if (!text.starts_with("COMMIT") && !text.starts_with("BEGIN"))
        ++everyTable_;
    if (beginPending_)
        beginNow();
    // A commit kept part-way through a call (the journal's intent) ends and begins again at
    // every change of the disk: these two are kept rather than parsed each time.
    if (text == "COMMIT" || text == "BEGIN IMMEDIATE") {
        Statement(*this, sql).run();
        return;
    }
    char *message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw Error(rc, std::string(sql).substr(0, 60) + ": " + reason, reason);
    }
}

sqlite3_stmt *Database::take(const char *sql, IdleSlot *&slot)
{
    if (beginPending_)
        beginNow();
    auto it = idle_.find(std::string_view(sql));
    if (it == idle_.end())
        it = idle_.emplace(std::string(sql), IdleSlot()).first;
    slot = &it->second;
    if (!slot->empty()) {
        sqlite3_stmt *stmt = slot->back();
        slot->pop_back();
        return stmt;
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql);
    return stmt;
}

void Database::giveBack(sqlite3_stmt *stmt, IdleSlot *slot)
{
    // Nested use of one query is rare and shallow: a few of each are kept.
    constexpr std::size_t KeptPerQuery = 4;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (slot->size() < KeptPerQuery)
        slot->push_back(stmt);
    else
        sqlite3_finalize(stmt);
}

Statement Database::prepare(const char *sql)
{
    return Statement(*this, sql);
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout)
{
    busyTimeout_ = timeout;
    sqlite3_busy_timeout(db_, int(timeout.count()));
}

Statement::Statement(Database &db, const char *sql) : db_(&db), stmt_(db.take(sql, slot_)) {}

Statement::~Statement()
{
    if (stmt_)
        db_->giveBack(stmt_, slot_);
}

Statement::Statement(Statement &&other) noexcept
    : db_(other.db_), slot_(other.slot_), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

Statement &Statement::bindInteger(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        db_->fail(rc, "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const int rc =
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_->fail(rc, "bind");
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    const int rc =
        sqlite3_bind_blob(stmt_, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_->fail(rc, "bind");
    return *this;
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        db_->fail(rc, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_->fail(rc, sqlite3_sql(stmt_));
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::optionalInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView Statement::textView(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QByteArrayView(data, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView Statement::blobView(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, column));
    return QByteArrayView(data, sqlite3_column_bytes(stmt_, column));
}

// BEGIN and COMMIT run as kept statements: every call of the lab is a transaction, and parsing
// the two each time cost more than a short call's own queries.
Transaction::Transaction(Database &db, Kind kind) : db_(db), writer_(kind == Kind::Write)
{
    if (writer_)
        db_.enterWriters();
    // Before BEGIN: the transaction reads what was committed by then, or later.
    db_.readMark_ = db_.changeMark();
    // Another program committed since this one last looked, or since its own last commit.
    if (!(db_.readMark_ == db_.ownMark_)) {
        ++db_.epoch_;
        db_.ownMark_ = db_.readMark_;
    }
    db_.readChanges_ = sqlite3_total_changes64(db_.db_);
    // A reader's BEGIN waits for its first statement: one that finds all it needs kept (see
    // Database::kept) runs no statement, and takes no lock, at all.
    if (!writer_) {
        db_.beginPending_ = true;
        return;
    }
    try {
        Statement(db_, "BEGIN IMMEDIATE").run();
    } catch (...) {
        db_.readMark_ = ChangeMark{};
        db_.leaveWriters();
        throw;
    }
}

Transaction::~Transaction()
{
    db_.readMark_ = ChangeMark{};
    db_.beginPending_ = false;
    if (open_)
        db_.afterCommit_.clear();
    // SQLite rolls a transaction back itself when a statement fails with some errors (a full
    // disk, an interrupt, no memory); what it ended needs no rollback.
    if (open_ && !sqlite3_get_autocommit(db_.handle())) {
        char *message = nullptr;
        if (sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, &message) != SQLITE_OK) {
            qCWarning(logDb) << "rollback failed:" << (message ? message : "");
            sqlite3_free(message);
        }
    }
    if (writer_)
        db_.leaveWriters();
}

void Transaction::commit()
{
    db_.readMark_ = ChangeMark{};
    if (db_.beginPending_)
        db_.beginPending_ = false; // nothing was read: nothing to end
    else
        Statement(db_, "COMMIT").run();
    open_ = false;
    if (writer_) {
        db_.leaveWriters();
        writer_ = false;
    }
}

} // namespace lab::db
