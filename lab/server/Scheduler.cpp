#include "lab/server/Scheduler.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/db/Store.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Model.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerTime.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QFile>
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>

namespace lab::server::scheduler {

namespace ribo = nwc::ribo;

namespace {

constexpr int MinutesPerDay = 24 * 60;
// Far enough for any schedule the page can write; a count of days or weeks beyond it (the
// fields are 32-bit) leaves nothing to run rather than a date QDate cannot hold.
constexpr std::int64_t MaxDaysAhead = 3'000'000;

// An event's record taken apart into what its runs follow.
struct Rule
{
    QDate start;
    QTime at;
    std::optional<QDate> end;
    std::uint8_t kind = ribo::KindDaily;
    std::int64_t every = 1;
    int monthDay = 1;
    std::uint8_t weekdays = 0;
    std::uint16_t months = 0;
    bool repeats = false;
    int interval = 0; // minutes
    int window = 0;   // minutes from the start time to the last repetition
};

QDateTime wallAt(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime minuteOf(const QDateTime &t)
{
    return wallAt(t.date(), QTime(t.time().hour(), t.time().minute()));
}

int monthDayOf(std::uint32_t mask)
{
    return mask == 0 ? 1 : std::countr_zero(mask) + 1;
}

// Sunday is day 0 of the week the record's weekday bits count, as of the weeks counted from
// the start's.
int weekdayIndex(const QDate &d)
{
    return d.dayOfWeek() % 7;
}

QDate weekStart(const QDate &d)
{
    return d.addDays(-weekdayIndex(d));
}

std::optional<Rule> ruleOf(const ribo::EventRecord &e, QString *why)
{
    const auto refuse = [&](const QString &reason) -> std::optional<Rule> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    Rule r;
    r.kind = e.kind();
    if (r.kind > ribo::KindOnce)
        return refuse(QStringLiteral("unknown kind of schedule %1").arg(r.kind));
    if (e.command().trimmed().isEmpty())
        return refuse(QStringLiteral("no console command"));
    const ribo::DateTime8 start = e.start();
    const std::optional<QDate> startDate = ribo::fromDate6({start.year, start.month, start.day});
    if (!startDate || !QTime::isValid(start.hour, start.minute, 0))
        return refuse(QStringLiteral("no valid start"));
    r.start = *startDate;
    r.at = QTime(start.hour, start.minute);
    if (r.kind != ribo::KindOnce && e.endDate().year != 0) {
        r.end = ribo::fromDate6(e.endDate());
        if (!r.end)
            return refuse(QStringLiteral("no valid end date"));
    }
    r.every = e.every();
    switch (r.kind) {
    case ribo::KindDaily:
        if (r.every == 0)
            return refuse(QStringLiteral("runs every 0 days"));
        break;
    case ribo::KindWeekly:
        if (r.every == 0)
            return refuse(QStringLiteral("runs every 0 weeks"));
        r.weekdays = e.weekdayMask() & 0x7F;
        if (r.weekdays == 0)
            return refuse(QStringLiteral("no day of the week"));
        break;
    case ribo::KindMonthly: {
        r.monthDay = monthDayOf(e.monthDayMask());
        r.months = e.monthMask() & 0x0FFF;
        bool fits = false;
        for (int m = 1; m <= 12; ++m)
            if ((r.months & (1u << (m - 1))) && QDate::isValid(2000, m, r.monthDay)) // a leap year
                fits = true;
        if (!fits)
            return refuse(QStringLiteral("day %1 is in none of its months").arg(r.monthDay));
        break;
    }
    default:
        break;
    }
    if (e.repeatMarker() != 0) {
        const std::optional<QTime> until = ribo::fromUntilTime(e.until());
        if (e.repeatInterval() == 0)
            return refuse(QStringLiteral("repeats every 0 minutes"));
        if (!until)
            return refuse(QStringLiteral("no valid end of its repetition"));
        r.repeats = true;
        r.interval = int(std::min<std::uint32_t>(e.repeatInterval(), MinutesPerDay));
        const int from = r.at.hour() * 60 + r.at.minute();
        const int to = until->hour() * 60 + until->minute();
        // An until time before the start time closes the window on the next day.
        r.window = (to - from + MinutesPerDay) % MinutesPerDay;
    }
    return r;
}

// The first day at or after day on which the event's runs start.
std::optional<QDate> nextRunDay(const Rule &r, const QDate &day)
{
    QDate d = std::max(day, r.start);
    std::optional<QDate> found;
    switch (r.kind) {
    case ribo::KindDaily: {
        const std::int64_t k = (r.start.daysTo(d) + r.every - 1) / r.every;
        if (k * r.every > MaxDaysAhead)
            return std::nullopt;
        found = r.start.addDays(k * r.every);
        break;
    }
    case ribo::KindWeekly: {
        const QDate base = weekStart(r.start);
        // A week of the cycle holds a checked day at most one cycle on.
        for (int guard = 0; guard < 4 && !found; ++guard) {
            const std::int64_t week = base.daysTo(weekStart(d)) / 7;
            if (week % r.every != 0) {
                const std::int64_t next = (week / r.every + 1) * r.every;
                if (next * 7 > MaxDaysAhead)
                    return std::nullopt;
                d = base.addDays(next * 7);
                continue;
            }
            for (QDate q = d; q < weekStart(d).addDays(7); q = q.addDays(1))
                if (r.weekdays & (1u << weekdayIndex(q))) {
                    found = q;
                    break;
                }
            d = weekStart(d).addDays(7);
        }
        break;
    }
    case ribo::KindMonthly: {
        // Day 29 of February comes round within eight years.
        const QDate first(d.year(), d.month(), 1);
        for (int i = 0; i < 12 * 9 && !found; ++i) {
            const QDate m = first.addMonths(i);
            if (!(r.months & (1u << (m.month() - 1))) ||
                !QDate::isValid(m.year(), m.month(), r.monthDay))
                continue;
            const QDate candidate(m.year(), m.month(), r.monthDay);
            if (candidate >= d)
                found = candidate;
        }
        break;
    }
    case ribo::KindOnce:
        if (d == r.start)
            found = r.start;
        break;
    default:
        break;
    }
    if (found && r.end && *found > *r.end)
        return std::nullopt;
    return found;
}

std::optional<QDateTime> nextOccurrence(const Rule &r, const QDateTime &from)
{
    // A window past midnight belongs to the day it started on.
    std::optional<QDate> day = nextRunDay(r, from.date().addDays(-1));
    for (int guard = 0; day && guard < 4; ++guard) {
        const QDateTime first = wallAt(*day, r.at);
        if (from <= first)
            return first;
        if (r.repeats) {
            const std::int64_t step = std::int64_t(r.interval) * 60;
            const std::int64_t k = (first.secsTo(from) + step - 1) / step;
            if (k * r.interval <= r.window)
                return first.addSecs(k * step);
        }
        day = nextRunDay(r, day->addDays(1));
    }
    return std::nullopt;
}

QString stampText(const QDateTime &wall)
{
    return wall.toString(QStringLiteral("MM-dd-yyyy hh:mm"));
}

QString quoted(const ribo::EventRecord &e)
{
    return u'"' + fromOem(e.description()) + u'"';
}

std::optional<fs::Location> folderOf(db::Database &db, const servers::Server &server,
                                     const char *path)
{
    fs::Location at;
    if (fs::resolve(db, server, std::nullopt, QByteArray(path), fs::Match::Long, at) !=
        nwc::cc::Success)
        return std::nullopt;
    return at;
}

std::mutex logHookMutex;
std::function<void(int)> logStepHook; // guarded by logHookMutex

void reachedLogStep(int step)
{
    std::function<void(int)> hook;
    {
        std::lock_guard lock(logHookMutex);
        hook = logStepHook;
    }
    if (hook)
        hook(step);
}

// A line as RIBO.LOG holds it: the server's time, two spaces, the text, CRLF, in the server's
// code page.
QByteArray logLine(const QDateTime &at, const QString &text)
{
    return toOem(stampText(at) + QStringLiteral("  ") + text) + "\r\n";
}

// Writes the server's waiting lines to the end of SYS:ETC\RIBO.LOG (making the folder and file
// when missing) and forgets them, inside a write transaction of its own, which it commits once
// in the middle. A volume that cannot be written loses them, as the server's would.
void writeLog(db::Database &db, std::int64_t serverKey, const QDateTime &now)
{
    struct Waiting
    {
        std::int64_t id;
        QByteArray line;
        std::optional<std::int64_t> at;
    };
    QList<Waiting> waiting;
    {
        auto s = db.query("SELECT id, line, at FROM scheduler_log WHERE server_id = ? ORDER BY id",
                          serverKey);
        while (s.step())
            waiting.append({s.int64(0), s.blob(1), s.optionalInt64(2)});
    }
    if (waiting.isEmpty())
        return;
    reachedLogStep(1);
    const auto forget = [&] {
        auto s = db.prepare("DELETE FROM scheduler_log WHERE id = ?");
        for (const Waiting &w : std::as_const(waiting)) {
            s.bind(1, w.id);
            s.run();
            s.reset();
        }
    };
    const std::optional<servers::Server> server = servers::byKey(db, serverKey);
    if (!server)
        return forget();
    std::optional<fs::Location> folder = folderOf(db, *server, LogFileFolder);
    if (!folder) {
        const std::optional<fs::Location> root = folderOf(db, *server, "SYS:");
        fs::Location made;
        if (!root || fs::createDirectory(db, *root, QByteArray(LogFileFolder).mid(4), 0, now,
                                         &made) != nwc::cc::Success) {
            qCWarning(db::logModel) << "no log folder for the scheduler of" << server->name;
            return forget();
        }
        folder = made;
    }
    QByteArray contents;
    fs::Location file;
    if (fs::resolve(db, *server, *folder, QByteArray(LogFileName), fs::Match::Long, file) ==
        nwc::cc::Success) {
        QFile existing;
        if (disk::open(existing, file.volume.labFolder, file.nativePath(), QIODevice::ReadOnly))
            contents = existing.readAll();
    }
    // A line whose write began before (its program killed, its commit failing) is in the file
    // when the file holds it where that write put it.
    QList<Waiting> toWrite;
    for (const Waiting &w : std::as_const(waiting))
        if (!w.at || contents.mid(*w.at, w.line.size()) != w.line)
            toWrite.append(w);
    if (!toWrite.isEmpty()) {
        // Where each line goes is kept before the file changes.
        auto place = db.prepare("UPDATE scheduler_log SET at = ? WHERE id = ?");
        for (const Waiting &w : std::as_const(toWrite)) {
            place.bind(1, std::int64_t(contents.size())).bind(2, w.id);
            place.run();
            place.reset();
            contents += w.line;
        }
        db.exec("COMMIT");
        db.exec("BEGIN IMMEDIATE");
        reachedLogStep(2);
        if (fs::writeFile(db, *folder, QByteArray(LogFileName), contents, 0, now) !=
            nwc::cc::Success)
            qCWarning(db::logModel) << "the scheduler of" << server->name << "cannot write its log";
        reachedLogStep(3);
    }
    forget();
}

// The write of the server's waiting lines, once the transaction under way has committed.
void writeLogAfterCommit(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    const std::int64_t key = server.key;
    db.afterCommit("scheduler log " + std::to_string(key),
                   [key, now](db::Database &db) { writeLog(db, key, now); });
}

// Notes lines for SYS:ETC\RIBO.LOG, each after the server's time of its own: they wait with the
// run that made them and reach the file once it has committed.
void appendLog(db::Database &db, const servers::Server &server, const QDateTime &now,
               const QList<std::pair<QDateTime, QString>> &lines)
{
    if (lines.isEmpty())
        return;
    auto insert = db.prepare("INSERT INTO scheduler_log (server_id, line) VALUES (?, ?)");
    for (const auto &[at, text] : lines) {
        insert.bind(1, server.key).bind(2, logLine(at, text));
        insert.run();
        insert.reset();
    }
    writeLogAfterCommit(db, server, now);
    reachedLogStep(0);
}

enum class FileState { Read, Missing, Refused };

FileState readEventFile(db::Database &db, const servers::Server &server, ribo::EventFile &file,
                        QString &problem)
{
    const std::optional<fs::Location> folder = folderOf(db, server, EventFileFolder);
    fs::Location at;
    if (!folder)
        return FileState::Missing;
    const nwc::Completion rc =
        fs::resolve(db, server, *folder, QByteArray(EventFileName), fs::Match::Long, at);
    if (rc != nwc::cc::Success)
        return FileState::Missing;
    QFile f;
    if (!disk::open(f, at.volume.labFolder, at.nativePath(), QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot be opened");
        return FileState::Refused;
    }
    const QByteArray bytes = f.readAll();
    ribo::ParseError error = ribo::ParseError::None;
    std::optional<ribo::EventFile> parsed = ribo::parseEventFile(bytes, &error);
    if (!parsed) {
        problem = error == ribo::ParseError::BadMagic && bytes.size() >= ribo::HeaderSize
                      ? QStringLiteral("is no event file")
                      : QStringLiteral("is cut short");
        return FileState::Refused;
    }
    file = std::move(*parsed);
    return FileState::Read;
}

// The load of the module that registered the agent's extension, and when it loaded.
struct AgentLoad
{
    std::int64_t module = 0;
    QDateTime loadTime;
};

std::optional<AgentLoad> agentLoad(db::Database &db, const servers::Server &server)
{
    auto s = db.query("SELECT m.id, m.load_time FROM ncp_extensions e JOIN loaded_modules m ON "
                      "m.id = e.module_id WHERE e.server_id = ? AND e.name = ?",
                      server.key, QByteArray(AgentExtension));
    if (!s.step())
        return std::nullopt;
    return AgentLoad{s.int64(0), QDateTime::fromMSecsSinceEpoch(s.int64(1), Qt::UTC)};
}

std::optional<std::int64_t> wallMs(const std::optional<QDateTime> &t)
{
    return t ? std::optional<std::int64_t>(t->toMSecsSinceEpoch()) : std::nullopt;
}

std::optional<QDateTime> fromWallMs(const std::optional<std::int64_t> &ms)
{
    return ms ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC))
              : std::nullopt;
}

QByteArray headerBytes(const ribo::FileHeader &header)
{
    return ribo::encodeEventFile(header, {});
}

void store(db::Database &db, const servers::Server &server, std::int64_t module, const Held &held)
{
    db.query("INSERT INTO scheduler_states (server_id, module_id, header, caught_up) VALUES "
             "(?, ?, ?, ?) ON CONFLICT (server_id) DO UPDATE SET module_id = excluded.module_id, "
             "header = excluded.header, caught_up = excluded.caught_up",
             server.key, module, headerBytes(held.header), held.caughtUp.toMSecsSinceEpoch())
        .run();
    db.query("DELETE FROM scheduler_events WHERE server_id = ?", server.key).run();
    for (qsizetype i = 0; i < held.events.size(); ++i)
        db.query("INSERT INTO scheduler_events (server_id, position, record, next_run) VALUES "
                 "(?, ?, ?, ?)",
                 server.key, i, held.events.at(i).record.toBytes(),
                 wallMs(held.events.at(i).nextRun))
            .run();
}

// Writes the records held to RIBO.DAT with a new stamp of the server's time and holds that
// stamp. The page compares stamps to see the agent's changes, and a DOS stamp counts only
// every two seconds: one that would equal the stamp held is moved on by one count. What is
// held is stored first, with the new stamp: the file's write commits what the call did so far
// (lab/server/Journal.h), and a run must be kept with what it did.
void rewrite(db::Database &db, const servers::Server &server, std::int64_t module,
             const QDateTime &now, const QDateTime &wallNow, Held &held)
{
    const std::optional<fs::Location> folder = folderOf(db, server, EventFileFolder);
    if (!folder) {
        qCWarning(db::logModel) << "the scheduler of" << server.name << "finds no SYS:SYSTEM";
        store(db, server, module, held);
        return;
    }
    // A file the workstation saved since the agent read it waits for the reload the page asks
    // for next; writing the held copy over it would lose the user's change.
    fs::Location at;
    if (fs::resolve(db, server, *folder, QByteArray(EventFileName), fs::Match::Long, at) ==
        nwc::cc::Success) {
        QFile current;
        const std::optional<ribo::FileHeader> onDisk =
            disk::open(current, at.volume.labFolder, at.nativePath(), QIODevice::ReadOnly)
                ? ribo::parseHeader(current.read(ribo::HeaderSize))
                : std::nullopt;
        if (!onDisk || onDisk->stamp != held.header.stamp) {
            qCDebug(db::logModel) << "the scheduler of" << server.name
                                  << "leaves the event file the workstation saved";
            store(db, server, module, held);
            return;
        }
    }
    ribo::FileHeader header = held.header;
    header.magic = ribo::FileMagic;
    header.reservedWord = 0;
    header.count = std::uint32_t(held.events.size());
    header.stamp = ribo::dosStamp(wallNow);
    if (header.stamp == held.header.stamp && header.stamp != 0)
        header.stamp = ribo::dosStamp(wallNow.addSecs(2));
    QList<ribo::EventRecord> records;
    for (const HeldEvent &e : held.events)
        records.append(e.record);
    const ribo::FileHeader before = held.header;
    held.header = header;
    store(db, server, module, held);
    if (fs::writeFile(db, *folder, QByteArray(EventFileName),
                      ribo::encodeEventFile(header, records), 0, now) != nwc::cc::Success) {
        qCWarning(db::logModel) << "the scheduler of" << server.name << "cannot write its events";
        held.header = before;
        store(db, server, module, held);
    }
}

// The parts of an event its owner chose; the agent keeps the rest (the run times, the status,
// the mark of a record it has not scheduled yet) itself.
QByteArray chosenPart(const ribo::EventRecord &record)
{
    QByteArray bytes = record.toBytes();
    const auto clear = [&bytes](qsizetype offset, qsizetype size) {
        std::memset(bytes.data() + offset, 0, std::size_t(size));
    };
    clear(ribo::NextRunOffset, 8);
    clear(ribo::LastRunOffset, 8);
    clear(ribo::NewRecordMarkOffset, 4);
    clear(ribo::StatusOffset, 1);
    return bytes;
}

// A workstation may save an event without the run the agent made of it since the workstation
// read the file; the run the agent holds of it from the moment from on stays its last run, so
// that a reload that schedules from a minute already begun does not run it twice in it.
void keepRunsSince(ribo::EventRecord &record, const QList<HeldEvent> &held, const QDateTime &from)
{
    // A record's times are the server's wall time, as from is.
    const auto wall = [](const ribo::DateTime8 &value) -> std::optional<QDateTime> {
        const std::optional<QDateTime> t = ribo::fromDateTime8(value);
        if (value.year == 0 || !t)
            return std::nullopt;
        return wallAt(t->date(), t->time());
    };
    const QByteArray chosen = chosenPart(record);
    const std::optional<QDateTime> saved = wall(record.lastRun());
    for (const HeldEvent &e : held) {
        const std::optional<QDateTime> ran = wall(e.record.lastRun());
        if (!ran || *ran < from || chosenPart(e.record) != chosen)
            continue;
        if (!saved || *saved < *ran)
            record.setLastRun(e.record.lastRun());
        return;
    }
}

void schedule(HeldEvent &e, const QDateTime &from, QList<std::pair<QDateTime, QString>> *log,
              const QDateTime &wallNow)
{
    e.nextRun = scheduleEvent(e.record, from);
    if (e.record.status() == ribo::StatusInvalid && log)
        log->append({wallNow, QStringLiteral("Event %1 is invalid: %2, it will not run")
                                  .arg(quoted(e.record), invalidReason(e.record))});
}

// Reads the file and schedules its events from the moment from on (its minute included);
// caughtUp is the moment up to which runs are done. The log lines say what happened.
void adopt(db::Database &db, const servers::Server &server, std::int64_t module,
           const QDateTime &now, const QDateTime &from, const QDateTime &caughtUp,
           std::optional<Held> previous, const QString &what)
{
    const QDateTime wallNow = servertime::wallTime(db, server, now);
    // Started late (at the first catch-up after its load), it still tells of its load's time.
    const QDateTime told = minuteOf(previous ? wallNow : std::min(from, wallNow));
    QList<std::pair<QDateTime, QString>> log;
    ribo::EventFile file;
    QString problem;
    const QString name =
        QStringLiteral("%1\\%2").arg(QLatin1String(EventFileFolder), QLatin1String(EventFileName));
    switch (readEventFile(db, server, file, problem)) {
    case FileState::Refused: {
        Held kept = previous.value_or(Held{ribo::FileHeader{}, {}, caughtUp});
        log.append({told, QStringLiteral("%1 %2; the %3 events read before stay scheduled")
                              .arg(name, problem)
                              .arg(kept.events.size())});
        store(db, server, module, kept);
        appendLog(db, server, now, log);
        return;
    }
    case FileState::Missing:
        file = ribo::EventFile{};
        log.append({told, QStringLiteral("%1: %2 not found, no events scheduled").arg(what, name)});
        break;
    case FileState::Read:
        log.append({told, QStringLiteral("%1: %2 events read from %3")
                              .arg(what)
                              .arg(file.records.size())
                              .arg(name)});
        break;
    }
    Held held;
    held.header = file.header;
    held.caughtUp = caughtUp;
    bool changed = false;
    for (const ribo::EventRecord &record : file.records) {
        HeldEvent e{record, std::nullopt};
        if (previous)
            keepRunsSince(e.record, previous->events, from);
        schedule(e, from, &log, told);
        changed = changed || !(e.record == record);
        held.events.append(e);
    }
    appendLog(db, server, now, log);
    if (changed)
        rewrite(db, server, module, now, wallNow, held);
    else
        store(db, server, module, held);
    qCDebug(db::logModel) << "scheduler of" << server.name << "holds" << held.events.size()
                          << "events";
}

std::optional<Held> heldOf(db::Database &db, const servers::Server &server,
                           std::int64_t *module = nullptr)
{
    Held held;
    {
        auto s = db.query(
            "SELECT module_id, header, caught_up FROM scheduler_states WHERE server_id = ?",
            server.key);
        if (!s.step())
            return std::nullopt;
        if (module)
            *module = s.int64(0);
        if (const std::optional<ribo::FileHeader> h = ribo::parseHeader(s.blob(1)))
            held.header = *h;
        held.caughtUp = QDateTime::fromMSecsSinceEpoch(s.int64(2), Qt::UTC);
    }
    auto s = db.query(
        "SELECT record, next_run FROM scheduler_events WHERE server_id = ? ORDER BY position",
        server.key);
    while (s.step()) {
        const std::optional<ribo::EventRecord> record = ribo::EventRecord::fromBytes(s.blob(0));
        held.events.append(
            HeldEvent{record.value_or(ribo::EventRecord{}), fromWallMs(s.optionalInt64(1))});
    }
    return held;
}

// The agent's current load, its scheduler started from the file when it has not yet.
std::optional<std::int64_t> ensureStarted(db::Database &db, const servers::Server &server,
                                          const QDateTime &now)
{
    const std::optional<AgentLoad> load = agentLoad(db, server);
    if (!load)
        return std::nullopt;
    bool current = false;
    {
        auto s = db.query("SELECT module_id FROM scheduler_states WHERE server_id = ?", server.key);
        current = s.step() && s.int64(0) == load->module;
    }
    if (!current) {
        // Its events are due from the moment it loaded, as a server would have run them.
        const QDateTime loaded = minuteOf(servertime::wallTime(db, server, load->loadTime));
        adopt(db, server, load->module, now, loaded, loaded.addSecs(-1), std::nullopt,
              QStringLiteral("Scheduler started"));
    }
    return load->module;
}

} // namespace

QString invalidReason(const ribo::EventRecord &event)
{
    QString why;
    return ruleOf(event, &why) ? QString() : why;
}

std::optional<QDateTime> nextOccurrence(const ribo::EventRecord &event, const QDateTime &from)
{
    const std::optional<Rule> rule = ruleOf(event, nullptr);
    return rule ? nextOccurrence(*rule, from) : std::nullopt;
}

std::optional<QDateTime> scheduleEvent(ribo::EventRecord &event, const QDateTime &from)
{
    const std::optional<Rule> rule = ruleOf(event, nullptr);
    if (!rule) {
        event.setNextRun({});
        event.setStatus(ribo::StatusInvalid);
        return std::nullopt;
    }
    QDateTime after = minuteOf(from);
    const ribo::DateTime8 last = event.lastRun();
    if (const std::optional<QDateTime> ran = ribo::fromDateTime8(last); last.year != 0 && ran)
        after = std::max(after, wallAt(ran->date(), ran->time()).addSecs(60));
    const std::optional<QDateTime> next = nextOccurrence(*rule, after);
    event.setNextRun(next ? ribo::toDateTime8(*next) : ribo::DateTime8{});
    event.setStatus(next ? 0 : ribo::StatusExpired);
    return next;
}

bool running(db::Database &db, const servers::Server &server)
{
    return agentLoad(db, server).has_value();
}

std::optional<Held> held(db::Database &db, const servers::Server &server)
{
    const std::optional<AgentLoad> load = agentLoad(db, server);
    std::int64_t module = 0;
    std::optional<Held> h = load ? heldOf(db, server, &module) : std::nullopt;
    return h && module == load->module ? h : std::nullopt;
}

bool reload(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    const std::optional<std::int64_t> module = ensureStarted(db, server, now);
    if (!module)
        return false;
    std::optional<Held> previous = heldOf(db, server);
    const QDateTime wallNow = servertime::wallTime(db, server, now);
    // Runs due since the last catch-up come from the file read now; those done stay done. The
    // minute now begun is not past, as the event dialog takes it: an event saved for it runs
    // (unless it ran in it already), even when a catch-up earlier in the minute left it out.
    const QDateTime caughtUp = previous ? previous->caughtUp : wallNow;
    const QDateTime from = std::min(minuteOf(caughtUp).addSecs(60), minuteOf(wallNow));
    adopt(db, server, *module, now, from, caughtUp, std::move(previous),
          QStringLiteral("Events reloaded"));
    return true;
}

std::optional<std::uint32_t> stamp(db::Database &db, const servers::Server &server)
{
    const std::optional<Held> h = held(db, server);
    return h ? std::optional<std::uint32_t>(h->header.stamp) : std::nullopt;
}

int catchUp(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    // Lines a run left waiting (its program killed before they reached the file, their write
    // failed) go with this catch-up.
    if (db.query("SELECT 1 FROM scheduler_log WHERE server_id = ? LIMIT 1", server.key).step())
        writeLogAfterCommit(db, server, now);
    const std::optional<std::int64_t> started = ensureStarted(db, server, now);
    if (!started)
        return 0;
    const std::int64_t module = *started;
    const QDateTime wallNow = servertime::wallTime(db, server, now);
    // Most catch-ups find nothing due: they read no records.
    if (!db.query("SELECT 1 FROM scheduler_events WHERE server_id = ? AND next_run <= ? LIMIT 1",
                  server.key, wallNow.toMSecsSinceEpoch())
             .step()) {
        db.query("UPDATE scheduler_states SET caught_up = ? WHERE server_id = ?",
                 wallNow.toMSecsSinceEpoch(), server.key)
            .run();
        return 0;
    }
    std::optional<Held> h = heldOf(db, server);
    if (!h)
        return 0;
    QList<qsizetype> due;
    for (qsizetype i = 0; i < h->events.size(); ++i)
        if (h->events.at(i).nextRun && *h->events.at(i).nextRun <= wallNow)
            due.append(i);
    if (due.isEmpty()) {
        db.query("UPDATE scheduler_states SET caught_up = ? WHERE server_id = ?",
                 wallNow.toMSecsSinceEpoch(), server.key)
            .run();
        return 0;
    }
    std::stable_sort(due.begin(), due.end(), [&](qsizetype a, qsizetype b) {
        return *h->events.at(a).nextRun < *h->events.at(b).nextRun;
    });

    const QDateTime afterNow = minuteOf(wallNow).addSecs(60);
    int ran = 0;
    for (const qsizetype i : due) {
        HeldEvent &e = h->events[i];
        // The times it missed, counted only so far: a lab left alone for a year does not run a
        // five-minute event a hundred thousand times, it runs it once and says what it skipped.
        int times = 0;
        QDateTime last = *e.nextRun;
        std::optional<QDateTime> next = e.nextRun;
        while (next && *next <= wallNow && times <= MaxCountedMisses) {
            last = *next;
            ++times;
            next = nextOccurrence(e.record, next->addSecs(60));
        }
        if (next && *next <= wallNow)
            next = nextOccurrence(e.record, afterNow);
        const QDateTime runAt = times == 1 ? last : minuteOf(wallNow);
        const QString command = fromOem(e.record.command());
        QList<std::pair<QDateTime, QString>> log;
        QString line = QStringLiteral("Event %1 started: %2").arg(quoted(e.record), command);
        if (times > MaxCountedMisses)
            line += QStringLiteral(" (over %1 missed runs skipped)").arg(MaxCountedMisses);
        else if (times > 1)
            line += QStringLiteral(" (%1 missed runs skipped)").arg(times - 1);
        log.append({runAt, line});
        e.record.setLastRun(ribo::toDateTime8(runAt));
        e.nextRun = next;
        e.record.setNextRun(next ? ribo::toDateTime8(*next) : ribo::DateTime8{});
        e.record.setStatus(next ? 0 : ribo::StatusExpired);
        if (!next)
            log.append(
                {runAt,
                 QStringLiteral("Event %1 expired, nothing more to run").arg(quoted(e.record))});
        appendLog(db, server, now, log);
        ++ran;
        try {
            // As the operator would type it: the console shows it at its prompt, runs what it
            // knows of its own, and complains of what it does not know.
            screens::ConsoleState state = screens::loadState(db, server);
            const screens::ConsoleState before = state;
            screens::runCommand(db, server, command, state, now);
            if (!(state == before))
                screens::saveState(db, server, state);
        } catch (const LabError &error) {
            appendLog(db, server, now,
                      {{runAt, QStringLiteral("Event %1 failed: %2")
                                   .arg(quoted(e.record), QString::fromStdString(error.what()))}});
        }
        // The command may have unloaded the agent itself; then what it held is gone.
        const std::optional<AgentLoad> still = agentLoad(db, server);
        if (!still || still->module != module)
            return ran;
    }
    h->caughtUp = wallNow;
    rewrite(db, server, module, now, wallNow, *h);
    return ran;
}

void writeWaitingLog(db::Store &store, const QDateTime &now)
{
    // A lab whose log cannot be written now still opens: the lines keep waiting for the
    // server's next catch-up.
    try {
        const QList<std::int64_t> keys = store.read([](db::Database &db) {
            QList<std::int64_t> keys;
            auto s = db.query("SELECT DISTINCT server_id FROM scheduler_log");
            while (s.step())
                keys.append(s.int64(0));
            return keys;
        });
        for (const std::int64_t key : keys)
            store.write([&](db::Database &db) { writeLog(db, key, now); });
    } catch (const std::exception &e) {
        qCWarning(db::logModel) << "the schedulers' waiting log lines stay for later:" << e.what();
    }
}

void setLogStepHook(std::function<void(int step)> hook)
{
    std::lock_guard lock(logHookMutex);
    logStepHook = std::move(hook);
}

} // namespace lab::server::scheduler
