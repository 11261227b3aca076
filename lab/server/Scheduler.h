#pragma once
// The event scheduler a server runs while its agent module (RIBO.NLM, extension ORVEK:RIBO) is
// loaded. It holds a copy of SYS:SYSTEM\RIBO.DAT as it last read it (the header, the records,
// each event's next run, the moment it last caught up to), so that a file the workstation
// rewrites or truncates meanwhile changes nothing until the agent is told to reload. The copy
// lives with the module's load in the lab's tables (scheduler_states, scheduler_events): an
// unload forgets it, the next load reads the file afresh.
//
// Catching up runs every event that fell due by the server's clock (ServerTime.h) as a line
// typed at the System Console's prompt (screens::runCommand), notes each run in
// SYS:ETC\RIBO.LOG and writes the records' last and next runs and statuses back to RIBO.DAT
// with a new stamp. Times are the
// server's wall time, plain fields in UTC QDateTimes as ServerTime.h keeps them.
//
// The log's lines reach the file only for a run that was kept: they wait in the database
// (scheduler_log), written with the run that made them, and go to RIBO.LOG in a write
// transaction of their own once that run has committed (db::Database::afterCommit). So a run
// rolled back (a full disk, a busy database, a call that fails after it) leaves no line, and
// the run made again logs once. That write keeps where each line goes in the file before the
// file changes, so that a write stopped half-way (its program killed, its commit failing) is
// finished without writing a line twice. Lines a program left waiting go at the server's next
// catch-up and when a lab opens (writeWaitingLog).
//
// Every function runs inside a transaction its caller holds; reload and catchUp need a write
// one. The schedule rules (invalidReason, nextOccurrence) touch nothing and may be called
// anywhere; writeWaitingLog runs outside any transaction.

#include "lab/server/Servers.h"
#include "nwclient/RiboFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace lab::db {
class Store;
}

namespace lab::server::scheduler {

inline constexpr const char *AgentFileName = "RIBO.NLM";
inline constexpr const char *AgentExtension = "ORVEK:RIBO";
inline constexpr const char *EventFileFolder = "SYS:SYSTEM";
inline constexpr const char *EventFileName = "RIBO.DAT";
inline constexpr const char *LogFileFolder = "SYS:ETC";
inline constexpr const char *LogFileName = "RIBO.LOG";

// A lab left alone for months must not run a repeating event thousands of times when it is
// next touched: a catch-up runs each due event once, for its latest missed time, and counts
// the runs it skipped up to this many ("over ..." beyond).
constexpr int MaxCountedMisses = 1000;

// Why the event cannot run (no valid start, no command, a weekly event without days, a
// monthly day in none of its months, ...); empty when it can.
QString invalidReason(const nwc::ribo::EventRecord &event);
// The first moment at or after from (server wall time) at which the event runs; nothing when
// no run follows (a once-only event past its time, an end date passed) or the event is
// invalid. Runs fall on whole minutes.
std::optional<QDateTime> nextOccurrence(const nwc::ribo::EventRecord &event, const QDateTime &from);

// Sets what the agent keeps in an event's record as it schedules it from the moment from
// (server wall time): the next run (never again in the minute of its last run), status 18
// when it cannot run, the expired bit when nothing follows, 0 otherwise (the agent owns the
// status byte and writes it whole). Answers the next run.
std::optional<QDateTime> scheduleEvent(nwc::ribo::EventRecord &event, const QDateTime &from);

// What the scheduler of a server holds.
struct HeldEvent
{
    nwc::ribo::EventRecord record;
    std::optional<QDateTime> nextRun; // server wall time; none: nothing more to run
};
struct Held
{
    nwc::ribo::FileHeader header; // the header read, its stamp the one the agent reports
    QList<HeldEvent> events;
    QDateTime caughtUp; // server wall time
};

// Whether the agent runs on the server: its extension is registered by a loaded module.
bool running(db::Database &db, const servers::Server &server);
// What the scheduler holds; nothing while the agent is not loaded or has not started yet (it
// starts at the first catch-up after its load).
std::optional<Held> held(db::Database &db, const servers::Server &server);

// Reads RIBO.DAT again (now: the lab clock's moment), its events scheduled from the last
// catch-up on, so that the next catch-up runs what fell due meanwhile by the file read now and
// nothing twice; the minute now begun counts as not past (an event saved for it runs, one that
// ran in it already does not run again). A missing file means no events; a file
// that is refused (another magic, fewer records than its count, as a workstation re-creating
// it leaves it for a moment) keeps what was held and is noted in the log. Events that cannot
// run get status 18, those with nothing more to run the expired bit; when that changed a
// record the file is written back. False, with nothing done, while the agent is not loaded.
bool reload(db::Database &db, const servers::Server &server, const QDateTime &now);
// The stamp of the file held; nothing while the agent is not loaded or not started.
std::optional<std::uint32_t> stamp(db::Database &db, const servers::Server &server);
// Starts the scheduler of a freshly loaded agent (reading the file, its events due from the
// load on) and runs the events due by now in the order of their times; answers how many ran.
// 0 while the agent is not loaded. The records go back to RIBO.DAT unless the workstation saved
// the file since the agent read it (its stamp differs): that waits for the reload.
int catchUp(db::Database &db, const servers::Server &server, const QDateTime &now);

// Writes to RIBO.LOG the lines every server's scheduler left waiting (a program killed after a
// run committed, a write that failed), each server's in a write transaction of its own; now is
// the lab clock's moment. For the lab's opening; what cannot be written now (a busy database)
// is logged and keeps waiting for the server's next catch-up.
void writeWaitingLog(db::Store &store, const QDateTime &now);

// For tests: called as the log's lines reach each step on their way to the file: 0 noted in the
// run's transaction (not committed yet), 1 the run committed and their write begun, 2 the place
// of each line in the file committed, 3 the file written (the commit that forgets them
// follows). What it throws ends the write there; _exit ends the program there.
void setLogStepHook(std::function<void(int step)> hook);

} // namespace lab::server::scheduler
