#pragma once
// The live state of a server's connection table: other workstations come and go, log in, open
// and close files on the server's volumes, take and release locks and semaphores, read, write
// and make requests. Every function runs inside a transaction that its caller holds; catchUp
// and the building functions need a write transaction.
//
// The simulation moves in fixed steps of the lab's clock from an epoch kept with the server, and
// the database records the last step taken. Whoever touches a server first catches it up to
// the clock, all the missing steps in the caller's one transaction; the draws of each step come
// from a generator seeded with the lab's seed, the server and the step's number. So every
// program sharing a lab sees one history: the same seed and the same steps give the same
// state, and a step is never taken twice. Only connections marked as simulated move; the
// workstation's own and those a test adds stay as they are made.

#include "lab/server/FileSystem.h"
#include "lab/server/Servers.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <cstdint>
#include <optional>

namespace lab::server::simulation {

constexpr std::int64_t StepSeconds = 30;
// A lab left alone for longer than this many steps skips the rest: its stations stand as they
// stood, the time gone passes unseen.
constexpr std::int64_t MaxCatchUpSteps = 240;

// The lab's seed (meta 'simulation_seed'); a fixed one until set.
std::uint64_t seed(db::Database &db);
void setSeed(db::Database &db, std::uint64_t seed);

// Starts (or restarts) the server's simulation at now, keeping about stations simulated
// connections busy; files are what its stations open (volume paths in long names,
// "SYS:PUBLIC\NDIR.EXE"). Throws LabError for a file that is not there.
void start(db::Database &db, const servers::Server &server, const QDateTime &now, int stations,
           const QStringList &files);
void stop(db::Database &db, const servers::Server &server);
// The last step taken; none when the server is not simulated.
std::optional<std::int64_t> lastStep(db::Database &db, const servers::Server &server);
// Takes the steps due by now; answers how many it took (0 when the server is not simulated or
// is up to date). The server's scheduled events due by now run first (Scheduler.h), simulated
// or not; they do not count as steps.
int catchUp(db::Database &db, const servers::Server &server, const QDateTime &now);
// Catches up every simulated server.
int catchUpAll(db::Database &db, const QDateTime &now);

} // namespace lab::server::simulation
