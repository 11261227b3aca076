#pragma once
// A thin RAII layer over the SQLite C API: database, prepared statement, transaction.
// A Database and its statements belong to one thread at a time; the lab's Store serialises
// access to them.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lab::db {

// what() names the statement for the log; reason() is only what went wrong ("database is
// locked", "database or disk is full"), for a message a user reads.
class Error : public std::runtime_error
{
public:
    Error(int code, const std::string &message, const std::string &reason = {})
        : std::runtime_error(message), code_(code), reason_(reason.empty() ? message : reason)
    {
    }
    int code() const { return code_; }
    const std::string &reason() const { return reason_; }
    // The file itself failed: it is damaged, not a database, or cannot be read.
    bool isDamage() const;

private:
    int code_;
    std::string reason_;
};

class Statement;

// What a statement did to one row of a table.
enum class RowChange { Inserted, Updated, Deleted };

// Where the committed state of a database file stood at a moment. SQLite counts every commit,
// of any program, in the header of the write-ahead log's index that all connections to the file
// share; two equal marks read at two moments mean that nothing was committed in between. A
// mark that is not known (the file runs without the write-ahead log) equals no other mark.
struct ChangeMark
{
    std::array<std::uint64_t, 6> header{};
    bool known = false;

    bool operator==(const ChangeMark &other) const
    {
        return known && other.known && header == other.header;
    }
};

class Database
{
public:
    // Opens (creating when missing) the database file, checking first that its pages are
    // intact. Throws Error; one whose isDamage() holds when the file is damaged, before
    // anything was written to it.
    explicit Database(const QString &path);
    // A second connection to a database the program has open already, for reading beside it
    // on another thread: the file is neither made, checked nor switched to another mode (the
    // first connection did all that), and a statement waits at most busyTimeout for a lock.
    // Throws Error when the file cannot be opened.
    struct Reader
    {
        std::chrono::milliseconds busyTimeout;
    };
    Database(const QString &path, Reader reader);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(const char *sql);
    Statement prepare(const char *sql);
    template <typename... Args> Statement query(const char *sql, const Args &...args);

    std::int64_t lastInsertId() const;
    // How long a statement waits for another program that holds the lock it needs before it
    // fails with SQLITE_BUSY; a write transaction waits as long for its turn among the writers.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    QString path() const { return path_; }
    sqlite3 *handle() const { return db_; }
    // The time the lab's clock shows, in milliseconds since the epoch (UTC), for what the rows
    // decide by the time they are read (a volume a module brings up a moment after it starts):
    // this machine's clock unless the program that opened the database set its own.
    void setClock(std::function<std::int64_t()> msSinceEpoch) { clock_ = std::move(msSinceEpoch); }
    std::int64_t nowMs() const;

    // Work that must wait until the write transaction under way has committed (a file written
    // only for what the database kept): the Store runs each piece in a write transaction of its
    // own after the commit, once per key however often it is asked for; a rollback forgets it.
    // What the work needs must be in the database, so that work a killed program never did can
    // be found again.
    void afterCommit(const std::string &key, std::function<void(Database &)> work);
    // The work asked for so far, handed over once.
    std::vector<std::function<void(Database &)>> takeAfterCommit();
    // Work that must wait until the write transaction under way has ended, committed or rolled
    // back (what a change that failed half-way left to mend), or only when it was rolled back:
    // the Store runs each piece in a write transaction of its own, once per key, after the work
    // asked for after a commit.
    enum class Ending { Any, RolledBack };
    void afterEnd(const std::string &key, std::function<void(Database &)> work,
                  Ending ending = Ending::Any);
    // The work asked for so far for a transaction that ended so, handed over once.
    std::vector<std::function<void(Database &)>> takeAfterEnd(bool committed);

    [[noreturn]] void fail(int rc, const char *what) const;

    // The mark of what is committed now, read without a transaction or a system call; any
    // thread may call it, whoever holds the database.
    ChangeMark changeMark() const;
    // The mark that what the transaction under way reads stands at: taken before it began, so
    // that while a later mark equals it nothing was committed since and what it read still
    // holds. Unknown (equal to no mark) outside a transaction and once the transaction has
    // changed a row itself, as its changes may yet be rolled back.
    ChangeMark readMark() const;
    // What a caller works out from the rows and keeps with this connection between
    // transactions, under a name of its own; it keeps it only while readMark() stays the same.
    std::shared_ptr<void> &kept(const std::string &name) { return kept_[name]; }
    // The T kept under that name from the rows of the given tables: it holds across this
    // connection's own commits until a row of one of those tables changes on this connection,
    // another program commits anything, or this connection does what it cannot follow table by
    // table (a rollback, a statement run whole, rows SQLite changed without saying which);
    // then it is a new, empty T. nullptr outside a transaction, or where another program's
    // commits cannot be seen. One name holds one T, from the same tables at every call.
    template <class T>
    T *keptFrom(const std::string &name, std::initializer_list<std::string_view> tables)
    {
        struct Held
        {
            std::uint64_t epoch = 0;
            std::uint64_t everyTable = 0;
            std::vector<std::pair<const std::uint64_t *, std::uint64_t>> seen;
            T value{};
        };
        if (!readMark_.known)
            return nullptr;
        followUnreportedChanges();
        std::shared_ptr<void> &slot = kept(name);
        auto *held = static_cast<Held *>(slot.get());
        const auto holds = [&] {
            if (held->epoch != epoch_ || held->everyTable != everyTable_)
                return false;
            for (const auto &[version, was] : held->seen)
                if (*version != was)
                    return false;
            return true;
        };
        if (!held || !holds()) {
            auto fresh = std::make_shared<Held>();
            fresh->epoch = epoch_;
            fresh->everyTable = everyTable_;
            for (std::string_view table : tables) {
                const std::uint64_t *version = &tableVersion(table);
                fresh->seen.emplace_back(version, *version);
            }
            held = fresh.get();
            slot = std::move(fresh);
        }
        return &held->value;
    }
    // The same for a T kept from the rows of one table that can follow that table row by row:
    // rather than being made anew when a row of it changes on this connection, it is told of
    // each such row, in order (forget(value, change, rowid)), at its next call. It is new and
    // empty as keptFrom's is otherwise, and when more rows changed since than are remembered.
    template <class T, class Forget>
    T *keptByRow(const std::string &name, std::string_view table, Forget &&forget)
    {
        struct Held
        {
            std::uint64_t epoch = 0;
            std::uint64_t everyTable = 0;
            const std::uint64_t *version = nullptr;
            std::uint64_t was = 0;
            const RowLog *log = nullptr;
            std::uint64_t next = 0; // the number of the first change not yet told of
            T value{};
        };
        if (!readMark_.known)
            return nullptr;
        followUnreportedChanges();
        std::shared_ptr<void> &slot = kept(name);
        auto *held = static_cast<Held *>(slot.get());
        bool holds = held && held->epoch == epoch_ && held->everyTable == everyTable_;
        if (holds && *held->version != held->was) {
            const RowLog &log = *held->log;
            holds = held->next >= log.first;
            for (std::uint64_t i = held->next; holds && i < log.first + log.changes.size(); ++i) {
                const auto &[change, row] = log.changes[std::size_t(i - log.first)];
                forget(held->value, change, row);
            }
            held->next = log.first + log.changes.size();
            held->was = *held->version;
        }
        if (!holds) {
            auto fresh = std::make_shared<Held>();
            fresh->epoch = epoch_;
            fresh->everyTable = everyTable_;
            fresh->log = &rowLog(table);
            fresh->version = &tableVersion(table);
            fresh->was = *fresh->version;
            fresh->next = fresh->log->first + fresh->log->changes.size();
            held = fresh.get();
            slot = std::move(fresh);
        }
        return &held->value;
    }

private:
    friend class Statement;
    friend class Transaction;
    // What keptFrom goes by. SQLite names the table of each row this connection changes (the
    // update hook); the log's commit hook reads the mark this connection's own commit left,
    // while it still holds the writers' turn, so that the next transaction can tell its own
    // commits from others'.
    std::uint64_t &tableVersion(std::string_view table);
    // The last rows of a table changed here, for keptByRow; a table's rows are remembered from
    // the first call that asks for them on.
    struct RowLog
    {
        std::uint64_t first = 0; // the number of changes.front()
        std::deque<std::pair<RowChange, std::int64_t>> changes;
    };
    const RowLog &rowLog(std::string_view table);
    void followUnreportedChanges();
    static void rowChanged(void *self, int operation, const char *database, const char *table,
                           long long rowid);
    static void rolledBack(void *self);
    static int logCommitted(void *self, sqlite3 *db, const char *database, int frames);
    void followChanges(bool wal);
    // Writers of a database take turns through a lock on its folder (flock, so that it neither
    // meets SQLite's own locks nor goes when another descriptor of the file closes). SQLite's
    // busy handler looks for a free write lock now and then, and a program that writes without
    // pause holds it at nearly every look, so another writer could wait out its whole timeout;
    // a writer blocked on the folder's lock is woken the moment it is free. Throws Error
    // (SQLITE_BUSY) when the turn does not come within the busy timeout.
    //
    // The kernel wakes a blocked writer but does not hand it the lock: a writer that lets its
    // turn go and at once asks again would take it first, over and over. So a writer that has
    // to wait goes through a door first (a lock on lab.db-turn beside the database), holds it
    // until it has the turn, and shows in that file's first byte that it waits there; a writer
    // that sees someone at the door queues at the door too rather than take the turn itself.
    // One that cannot get through the door within a quarter of a second (its holder stopped,
    // say) goes to the turn without it.
    void enterWriters();
    void leaveWriters();
    // Opens and maps the door's file, once; false when it cannot be had (writers then take
    // turns as the kernel wakes them).
    bool openDoor(const QString &folder);
    QByteArray doorFile(const QString &folder) const;
    void checkIntact();
    bool enableWal();
    // Statements are kept prepared between uses: the lab runs the same few dozen queries over
    // and over. A statement in use is not in the cache, so nested use prepares another.
    // The slot it is given back to is named with it, so that its text is looked up once.
    using IdleSlot = std::vector<sqlite3_stmt *>;
    sqlite3_stmt *take(const char *sql, IdleSlot *&slot);
    // Begins the read transaction under way, whose BEGIN waited for its first statement.
    void beginNow();
    void giveBack(sqlite3_stmt *stmt, IdleSlot *slot);
    void finalizeIdle();
    // Finds the header of the write-ahead log's index where SQLite keeps it mapped for this
    // connection (it stays while the connection does); the mark stays unknown without it.
    void mapChangeCounter();

    const std::uint64_t *walHeader_ = nullptr; // in SQLite's own mapping; null when none
    ChangeMark readMark_;                      // of the transaction under way; unknown outside one
    std::int64_t readChanges_ = 0;             // the connection's changes when it began
    bool beginPending_ = false;                // a read transaction not begun in SQLite yet
    std::unordered_map<std::string, std::shared_ptr<void>> kept_;
    // By table, how often one of its rows changed here; nodes stay put, so keptFrom holds on
    // to the counts themselves.
    std::map<std::string, std::uint64_t, std::less<>> tableVersions_;
    std::map<std::string, RowLog, std::less<>> rowLogs_; // nodes stay put too
    std::uint64_t everyTable_ = 0;                       // counts what may have changed any table
    std::uint64_t epoch_ = 0;       // counts the times another program was found to commit
    ChangeMark ownMark_;            // the mark after this connection's last commit, or as seen
    std::int64_t reportedRows_ = 0; // rows the update hook told of since the last look
    std::int64_t changesSeen_ = 0;  // sqlite3_total_changes64 at the last look

    sqlite3 *db_ = nullptr;
    QString path_;
    std::chrono::milliseconds busyTimeout_{0};
    std::function<std::int64_t()> clock_;
    int folderFd_ = -1; // the folder, opened at the first write; -1 before
    int turnFd_ = -1;   // the descriptor whose lock is this writer's turn while it holds one
    int doorFd_ = -1;   // lab.db-turn, opened at the first write; -1 before or when it failed
    bool doorTried_ = false;
    std::uint8_t *doorFlag_ = nullptr;  // its first byte, mapped; 1 while one waits
    std::shared_ptr<void> doorMapping_; // the mapping, shared with waits under way
    // Looked up by the statement's text without copying it: a request takes and gives back a
    // statement for every query it runs.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::vector<sqlite3_stmt *>, TextHash, std::equal_to<>> idle_;
    std::vector<std::pair<std::string, std::function<void(Database &)>>> afterCommit_;
    std::vector<std::pair<std::string, std::function<void(Database &)>>> afterEnd_;
    std::vector<std::pair<std::string, std::function<void(Database &)>>> afterRollback_;
};

class Statement
{
public:
    Statement(Database &db, const char *sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;

    // Parameters are numbered from 1.
    template <std::integral T> Statement &bind(int index, T value)
    {
        return bindInteger(index, static_cast<std::int64_t>(value));
    }
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *value) { return bind(index, QString::fromUtf8(value)); }
    Statement &bind(int index, const QByteArray &value);
    Statement &bind(int index, std::nullptr_t);
    template <typename T> Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    int integer(int column) const { return int(int64(column)); }
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column's bytes where they lie, valid until the statement steps on or is reset.
    QByteArrayView textView(int column) const;
    QByteArrayView blobView(int column) const;
    std::optional<std::int64_t> optionalInt64(int column) const;

private:
    Statement &bindInteger(int index, std::int64_t value);

    Database *db_;
    Database::IdleSlot *slot_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
};

template <typename... Args> Statement Database::query(const char *sql, const Args &...args)
{
    Statement s(*this, sql);
    [[maybe_unused]] int index = 0;
    (s.bind(++index, args), ...);
    return s;
}

// Rolls back unless committed, or unless SQLite ended the transaction itself (as it does on
// some errors, a full disk among them), and forgets the work asked for after its commit. Writers
// take their turn and the write lock at BEGIN, so that two programs changing the same lab wait for
// each other instead of failing half-way.
class Transaction
{
public:
    enum class Kind { Read, Write };
    Transaction(Database &db, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &db_;
    bool open_ = true;
    bool writer_ = false;
};

} // namespace lab::db
