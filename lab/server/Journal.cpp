#include "lab/server/Journal.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/db/Store.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <mutex>
#include <set>
#include <unistd.h>

namespace lab::server::journal {

namespace {

// The work a program that goes on after a change stopped half-way asks for once the change's
// transaction has ended.
constexpr const char *SettleKey = "settle the journal";
void settleLater(db::Database &db);

std::mutex hookMutex;
std::function<void(Kind, int)> stepHook; // guarded by hookMutex

// The journal rows this program has in flight, by lab folder and id: a lab opened again by
// the same program must not settle what another of its threads is still doing.
std::mutex flightMutex;
std::set<std::pair<QString, std::int64_t>> inFlight; // guarded by flightMutex

// When a process began, in clock ticks after the boot, so that a process id handed out again
// is not taken for the program that wrote a row; nothing for a process that is not there.
std::optional<std::int64_t> startOf(std::int64_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name come the state (field 3) and the rest; the start is field 22.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() <= 19 || fields.at(0) == "Z" || fields.at(0) == "X")
        return std::nullopt;
    return fields.at(19).toLongLong();
}

// The databases a lab is being built on, where nothing is recorded (Unrecorded).
std::mutex unrecordedMutex;
std::multiset<const db::Database *> unrecorded; // guarded by unrecordedMutex

bool isUnrecorded(const db::Database &db)
{
    std::lock_guard lock(unrecordedMutex);
    return unrecorded.contains(&db);
}

std::int64_t ownStart()
{
    static const std::int64_t start = startOf(getpid()).value_or(0);
    return start;
}

// Disk paths are kept as the disk's bytes, below the lab folder when they lie there, so that a
// name that is no UTF-8 is found again and a lab folder moved elsewhere keeps its journal.
QByteArray relative(const QString &lab, const QByteArray &path)
{
    const QByteArray root = QFile::encodeName(lab) + '/';
    return path.startsWith(root) ? path.mid(root.size()) : path;
}

QByteArray absolute(const QString &lab, const QByteArray &path)
{
    return path.isEmpty() || path.startsWith('/') ? path : QFile::encodeName(lab) + '/' + path;
}

// Whether anything has the path below the lab folder, a link too; nothing on the way is followed.
bool onDisk(const QString &lab, const QByteArray &path)
{
    return disk::kind(lab, path) != disk::Kind::None;
}

std::optional<fs::Volume> volumeOf(db::Database &db, std::int64_t key)
{
    for (const servers::Server &s : servers::all(db))
        for (const fs::Volume &v : fs::volumes(db, s))
            if (v.key == key)
                return v;
    return std::nullopt;
}

struct Row
{
    std::int64_t id = 0;
    std::int64_t pid = 0;
    std::int64_t start = 0;
    Intent intent;
};

bool ownerGone(const QString &lab, const Row &row)
{
    if (row.pid == getpid() && row.start == ownStart()) {
        std::lock_guard lock(flightMutex);
        return !inFlight.contains({lab, row.id});
    }
    const std::optional<std::int64_t> start = startOf(row.pid);
    return !start || *start != row.start;
}

void dropDeleted(db::Database &db, std::int64_t number)
{
    db.query("DELETE FROM deleted_files WHERE id = ?", number).run();
}

// Finishes (forward) or undoes (back) the rows of one journal row.
void settleRow(db::Database &db, const Intent &in, bool forward)
{
    const std::optional<fs::Volume> volume = volumeOf(db, in.volume);
    if (!volume)
        return; // the volume went, and its rows with it
    const fs::Location from{*volume, in.path};
    const fs::Location to{*volume, in.target};
    switch (in.kind) {
    case Kind::Rename:
        if (!forward)
            fs::detail::moveRows(db, to, from, in.data);
        break;
    case Kind::Delete:
        if (forward)
            fs::detail::forgetRows(db, from);
        else
            dropDeleted(db, in.number);
        break;
    case Kind::Salvage:
        if (forward)
            dropDeleted(db, in.number);
        else
            fs::detail::forgetRows(db, to);
        break;
    case Kind::Purge:
        break;
    case Kind::Write:
        if (!forward && in.data == "new")
            fs::detail::forgetRows(db, to);
        break;
    case Kind::Create:
        if (!forward)
            fs::detail::forgetRows(db, to);
        break;
    case Kind::Remove:
        if (forward)
            fs::detail::forgetRows(db, from);
        break;
    }
}

} // namespace

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Rename:
        return "rename";
    case Kind::Delete:
        return "delete";
    case Kind::Salvage:
        return "salvage";
    case Kind::Purge:
        return "purge";
    case Kind::Write:
        return "write";
    case Kind::Create:
        return "creation";
    case Kind::Remove:
        return "removal";
    }
    return "?";
}

void setStepHook(std::function<void(Kind, int)> hook)
{
    std::lock_guard lock(hookMutex);
    stepHook = std::move(hook);
}

void reached(Kind kind, int step)
{
    std::function<void(Kind, int)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = stepHook;
    }
    if (hook)
        hook(kind, step);
}

Unrecorded::Unrecorded(db::Database &db) : db_(db)
{
    std::lock_guard lock(unrecordedMutex);
    unrecorded.insert(&db_);
}

Unrecorded::~Unrecorded()
{
    std::lock_guard lock(unrecordedMutex);
    unrecorded.erase(unrecorded.find(&db_)); // one mark: builds may nest
}

Record::Record(db::Database &db, const Intent &in) : db_(&db)
{
    if (isUnrecorded(db))
        return;
    lab_ = labFolder(db);
    db.query("INSERT INTO fs_journal (owner_pid, owner_start, kind, volume_id, from_disk, "
             "to_disk, path, target, number, data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             std::int64_t(getpid()), ownStart(), int(in.kind), in.volume,
             relative(lab_, in.fromDisk), relative(lab_, in.toDisk), in.path, in.target, in.number,
             in.data)
        .run();
    id_ = db.lastInsertId();
    {
        std::lock_guard lock(flightMutex);
        inFlight.insert({lab_, id_});
    }
    bool kept = false;
    try {
        // The intent is kept before the disk changes; the caller's transaction goes on.
        db.exec("COMMIT");
        kept = true;
        db.exec("BEGIN IMMEDIATE");
        reached(in.kind, 1);
    } catch (...) {
        {
            std::lock_guard lock(flightMutex);
            inFlight.erase({lab_, id_});
        }
        if (kept)
            db.afterEnd(SettleKey, settleLater);
        throw;
    }
}

Record::~Record()
{
    if (id_ == 0)
        return;
    {
        std::lock_guard lock(flightMutex);
        inFlight.erase({lab_, id_});
    }
    // A change that stopped half-way in a program that goes on (a failed write, a full disk)
    // is settled as soon as its transaction has ended, by what the disk shows: what comes next
    // must not find the rows and the disk apart until the next open.
    // A record closed in a transaction that is then rolled back is open again.
    db_->afterEnd(SettleKey, settleLater,
                  closed_ ? db::Database::Ending::RolledBack : db::Database::Ending::Any);
}

void Record::close(db::Database &db)
{
    if (id_ != 0)
        db.query("DELETE FROM fs_journal WHERE id = ?", id_).run();
    closed_ = true;
}

std::int64_t nextSalvageNumber(db::Database &db, const QString &storeFolder)
{
    std::int64_t last = 0;
    {
        auto s = db.query("SELECT MAX((SELECT COALESCE(MAX(last), 0) FROM salvage_numbers), "
                          "(SELECT COALESCE(MAX(id), 0) FROM deleted_files))");
        if (s.step())
            last = s.int64(0);
    }
    std::int64_t next = last + 1;
    const QString lab = labFolder(db);
    while (onDisk(lab, QFile::encodeName(storeFolder + u'/' + QString::number(next))))
        ++next;
    db.query("UPDATE salvage_numbers SET last = ?", next).run();
    return next;
}

namespace {

// Settles the journal rows of programs that are gone, and of this one that no call holds.
void settleRows(db::Database &db, Settled &found)
{
    {
        const QString lab = labFolder(db);
        QList<Row> rows;
        {
            auto s = db.query("SELECT id, owner_pid, owner_start, kind, volume_id, from_disk, "
                              "to_disk, path, target, number, data FROM fs_journal ORDER BY id");
            while (s.step()) {
                Row r;
                r.id = s.int64(0);
                r.pid = s.int64(1);
                r.start = s.int64(2);
                r.intent.kind = Kind(s.integer(3));
                r.intent.volume = s.int64(4);
                r.intent.fromDisk = absolute(lab, s.blob(5));
                r.intent.toDisk = absolute(lab, s.blob(6));
                r.intent.path = s.text(7);
                r.intent.target = s.text(8);
                r.intent.number = s.int64(9);
                r.intent.data = s.blob(10);
                rows.append(r);
            }
        }
        // The newest first: a later change was made over what an earlier one left.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            const Row &r = *it;
            if (!ownerGone(lab, r))
                continue;
            const Intent &in = r.intent;
            const bool fromThere = !in.fromDisk.isEmpty() && onDisk(lab, in.fromDisk);
            const bool toThere = !in.toDisk.isEmpty() && onDisk(lab, in.toDisk);
            // A removal is finished here; a rename happened when its source is gone.
            bool forward = !fromThere;
            if (in.kind == Kind::Purge) {
                // A link left in the store's place is refused, not followed: it stays.
                if (fromThere && !disk::removeFile(lab, in.fromDisk))
                    qCWarning(db::logModel) << "cannot remove the purged" << in.fromDisk;
                forward = true;
            } else if (in.kind == Kind::Write) {
                // The file written beside its target either took its name or goes.
                if (fromThere && !disk::removeFile(lab, in.fromDisk))
                    qCWarning(db::logModel) << "cannot remove the half-written" << in.fromDisk;
                forward = !fromThere && toThere;
            } else if (in.kind == Kind::Create) {
                forward = toThere;
            } else if (in.kind != Kind::Remove && !fromThere && !toThere) {
                qCWarning(db::logModel)
                    << "a" << nameOf(in.kind) << "of" << in.path
                    << "left the file in neither place:" << in.fromDisk << in.toDisk;
            }
            qCInfo(db::logModel) << (forward ? "finishing" : "undoing") << "the" << nameOf(in.kind)
                                 << "of" << in.path << "that a program" << r.pid << "left half-way";
            settleRow(db, in, forward);
            db.query("DELETE FROM fs_journal WHERE id = ?", r.id).run();
            ++(forward ? found.forward : found.back);
        }
    }
}

void settleLater(db::Database &db)
{
    Settled found;
    settleRows(db, found);
}

} // namespace

Settled settle(db::Store &store)
{
    Settled found;
    store.write([&](db::Database &db) { settleRows(db, found); });
    store.read([&](db::Database &db) {
        const QString lab = labFolder(db);
        for (const servers::Server &s : servers::all(db)) {
            for (const fs::Volume &v : fs::volumes(db, s)) {
                const QString folder = lab + QStringLiteral("/salvage/") + s.name + u'/' + v.name;
                QSet<QString> stored;
                for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                    stored.insert(name);
                auto rows = db.query("SELECT id FROM deleted_files WHERE volume_id = ?", v.key);
                while (rows.step()) {
                    const QString name = QString::number(rows.int64(0));
                    if (!stored.remove(name)) {
                        ++found.rowsOnly;
                        qCWarning(db::logModel) << "the deleted file" << name << "of" << s.name
                                                << v.name << "has no contents in the salvage store";
                    }
                }
                for (const QString &name : std::as_const(stored)) {
                    ++found.storeOnly;
                    qCWarning(db::logModel) << "the salvage store of" << s.name << v.name << "holds"
                                            << name << "without a deleted file";
                }
            }
        }
    });
    return found;
}

} // namespace lab::server::journal
