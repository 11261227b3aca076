/*
 * Moves a simulated server's stations forward in fixed steps of the clock. catchUp works out from
 * the stored epoch which steps are due and gives each one its own Draws generator, seeded from the
 * lab's seed, the server's key and the step's number; takeStep then lets stations leave, lets one
 * come, and passes each that is there to activity. The generator travels by reference through all
 * the helpers, so an added, removed or moved draw changes what the rest of that step does. Between
 * calls the state is in the database: simulations holds epoch, last step and target,
 * simulation_files the paths to open, meta the seed. Until start has written a simulations row,
 * catchUp runs only the scheduled events.
 */
#include "lab/server/Simulation.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Oem.h"
#include "lab/server/Scheduler.h"
#include "lab/server/Stations.h"
#include "nwclient/Bindery.h"
#include "nwclient/CompletionCodes.h"

namespace lab::server::simulation {

namespace {

constexpr std::uint64_t DefaultSeed = 0x4E57415244454E31ull; // "NWARDEN1"
// Checked before an open: a station holding 12 files can only close one or leave things as they
// are.
constexpr int MaxFilesPerStation = 12;
constexpr const char *SemaphoreNames[] = {"WP_SHARED", "MAIL.QUEUE", "INVENTORY.LCK", "PRINTQ.SEM",
                                          "BTRIEVE.SEM"};

// splitmix64: small, fast and the same on every machine.
class Draws
{
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    // The state moves by a fixed odd constant and only the returned copy is mixed. The unsigned
    // overflow is intended: all arithmetic here is modulo 2^64.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // true with probability per mille / 1000
    bool chance(int perMille) { return int(next() % 1000) < perMille; }

private:
    // The generator's whole state, advanced once by next(). below() and chance() use up one value
    // each, except below(0), which answers 0 and uses none.
    std::uint64_t state_;
};

// The seed depends on the step's number but not on the steps before it, so a step draws the same
// values however many draws its predecessors used, and also when earlier steps were skipped.
// Server and step are multiplied by large odd constants so that neighbouring keys and numbers give
// seeds far apart.
std::uint64_t stepSeed(std::uint64_t labSeed, std::int64_t server, std::int64_t step)
{
    Draws d(labSeed ^ (std::uint64_t(server) * 0xD6E8FEB86659FD93ull));
    d.next();
    return d.next() ^ (std::uint64_t(step) * 0x9E3779B97F4A7C15ull);
}

// A copy of the row as it was read; it does not follow later changes to the table, so takeStep
// reads the list again after each change.
struct Station
{
    std::uint32_t number = 0;
    bool loggedIn = false;
};

// The order by number matters: stations take their draws one after another from the same
// generator, so another order would hand them other draws.
QList<Station> simulatedStations(db::Database &db, const servers::Server &server)
{
    QList<Station> list;
    auto s = db.query("SELECT number, auth_state FROM server_connections WHERE server_id = ? AND "
                      "simulated = 1 ORDER BY number",
                      server.key);
    while (s.step())
        list.append(Station{std::uint32_t(s.int64(0)), s.int64(1) != 0});
    return list;
}

// A user who may log in on the server: the tree's users, or the bindery's.
std::optional<std::pair<nwc::ObjectId, std::uint32_t>>
someUser(db::Database &db, const servers::Server &server, Draws &draws)
{
    if (server.isNds()) {
        // Counts first, then draws an offset of 0 to n-1: with 7 users a draw of 6 takes the last
        // one. Without users it returns before drawing.
        auto count = db.query("SELECT COUNT(*) FROM objects WHERE tree_id = ? AND "
                              "base_class = 'User' COLLATE NOCASE",
                              *server.tree);
        const std::int64_t n = count.step() ? count.int64(0) : 0;
        if (n == 0)
            return std::nullopt;
        // The offset means the same user each time only because the rows are ordered by id.
        auto s = db.query("SELECT id FROM objects WHERE tree_id = ? AND base_class = 'User' "
                          "COLLATE NOCASE ORDER BY id LIMIT 1 OFFSET ?",
                          *server.tree, std::int64_t(draws.below(std::uint64_t(n))));
        if (!s.step())
            return std::nullopt;
        return std::pair{servers::objectId(server, s.int64(0)), AuthNds};
    }
    // The bindery holds other kinds of objects too, so the users are gathered first and the draw
    // is made among them alone.
    QList<nwc::ObjectId> users;
    for (const servers::BinderyObject &o : servers::binderyObjects(db, server))
        if (o.type == nwc::ObjectTypeUser)
            users.append(o.id);
    if (users.isEmpty())
        return std::nullopt;
    return std::pair{users.at(qsizetype(draws.below(std::uint64_t(users.size())))), AuthBindery};
}

stations::NetAddress someAddress(Draws &draws)
{
    // Two stations in five get an IP address, varying only in the low 16 bits: the third byte is 0
    // to 7, the last 2 to 251. The rest get an IPX address on one of four networks, with the upper
    // three bytes of the node fixed. Nothing checks whether another station already has the
    // address.
    if (draws.chance(400))
        return stations::ipAddress(0x0A010000u | std::uint32_t(draws.below(8) << 8) |
                                       std::uint32_t(2 + draws.below(250)),
                                   524);
    return stations::ipxAddress(0x0000A1B0u + std::uint32_t(draws.below(4)),
                                0x00001B000000ull + draws.below(0xFFFFFF), 0x4003);
}

// The path is resolved anew at each open, because the file may have gone since start() listed it.
// A path that no longer resolves, or that names a directory, gives nothing, and the station then
// opens no file in this step.
std::optional<fs::Location> someFile(db::Database &db, const servers::Server &server, Draws &draws)
{
    auto count = db.query("SELECT COUNT(*) FROM simulation_files WHERE server_id = ?", server.key);
    const std::int64_t n = count.step() ? count.int64(0) : 0;
    if (n == 0)
        return std::nullopt;
    auto s = db.query("SELECT path FROM simulation_files WHERE server_id = ? ORDER BY id LIMIT 1 "
                      "OFFSET ?",
                      server.key, std::int64_t(draws.below(std::uint64_t(n))));
    if (!s.step())
        return std::nullopt;
    fs::Location location;
    if (fs::resolve(db, server, std::nullopt, toOem(s.text(0)), fs::Match::Any, location) !=
        nwc::cc::Success)
        return std::nullopt;
    const auto e = fs::entry(db, location);
    if (!e || e->directory)
        return std::nullopt;
    return location;
}

// Deletes one of the rows of a table that the connection holds, drawn at random.
void dropOne(db::Database &db, const char *table, const servers::Server &server,
             std::uint32_t number, Draws &draws)
{
    // A table's name cannot be bound as a parameter, so it is joined into the text; the callers
    // pass literals. The table needs the columns id, server_id and number.
    auto count = db.query(
        (std::string("SELECT COUNT(*) FROM ") + table + " WHERE server_id = ? AND number = ?")
            .c_str(),
        server.key, number);
    const std::int64_t n = count.step() ? count.int64(0) : 0;
    if (n == 0)
        return;
    db.query((std::string("DELETE FROM ") + table + " WHERE id = (SELECT id FROM " + table +
              " WHERE server_id = ? AND number = ? ORDER BY id LIMIT 1 OFFSET ?)")
                 .c_str(),
             server.key, number, std::int64_t(draws.below(std::uint64_t(n))))
        .run();
}

// The table's name goes into the SQL text as in dropOne, so pass only literals here as well.
std::int64_t countOf(db::Database &db, const char *table, const servers::Server &server,
                     std::uint32_t number)
{
    auto s = db.query(
        (std::string("SELECT COUNT(*) FROM ") + table + " WHERE server_id = ? AND number = ?")
            .c_str(),
        server.key, number);
    return s.step() ? s.int64(0) : 0;
}

// One station's share of a step. A station that is not logged in makes traffic only; files, locks
// and semaphores are for logged-in ones.
void activity(db::Database &db, const servers::Server &server, const Station &st,
              const QDateTime &at, Draws &draws)
{
    // Traffic: most stations do something in a step, a few a lot.
    if (draws.chance(600)) {
        // One active station in ten is busy, with 1 to 600 requests instead of 1 to 40. Bytes grow
        // with the requests: 10 requests and a draw of 1000 read 10 * (512 + 1000) = 15120 bytes.
        // The last request is put 0 to 29 seconds before the step's time, so it stays inside the
        // step.
        const bool busy = draws.chance(100);
        const std::uint32_t requests = std::uint32_t(1 + draws.below(busy ? 600 : 40));
        stations::addTraffic(db, server, st.number, requests * (512 + draws.below(4096)),
                             requests * draws.below(busy ? 2048 : 512), requests,
                             at.addSecs(-std::int64_t(draws.below(StepSeconds))));
    }
    if (!st.loggedIn)
        return;
    // Files.
    const std::int64_t open = countOf(db, "open_files", server, st.number);
    // A station without open files opens one with a chance of 25%, others with 12%. When that draw
    // fails, the closing branch makes its own: with 5 files open, 120 in 1000 open another and 880
    // * 150 / 1000 = 132 close one. At the limit the first draw is not made at all.
    if (open < MaxFilesPerStation && draws.chance(open == 0 ? 250 : 120)) {
        if (const auto file = someFile(db, server, draws)) {
            stations::OpenMode mode;
            mode.task = std::uint16_t(1 + draws.below(4));
            const bool writes = draws.chance(300);
            mode.accessControl = writes ? 0x03 : 0x01;
            if (writes && draws.chance(500))
                mode.accessControl |= 0x08; // deny write
            if (draws.chance(80)) {
                mode.lockFlag = 0xFE;
                mode.lockType = 1;
            }
            // Only a volume with long names gets the long name space. On others the draw is
            // skipped, which shifts the draws after it.
            mode.nameSpace =
                file->volume.longNameSpace && draws.chance(700) ? nwc::NsLong : nwc::NsDos;
            stations::openFile(db, server, st.number, *file, mode);
            if (writes && draws.chance(150)) {
                // Records are 128 bytes long and start at multiples of 128: a draw of 3 locks 384
                // to 511. The lock carries the task of the open just made.
                const std::uint32_t start = std::uint32_t(draws.below(4096)) * 128;
                stations::lockRecord(
                    db, server, *file,
                    stations::RecordLock{st.number, mode.task,
                                         std::uint8_t(draws.chance(300) ? 0x03 : 0x01), start,
                                         start + 127});
            }
        }
    } else if (open > 0 && draws.chance(150)) {
        // Closing a file lets go of its record locks too.
        auto s = db.query("SELECT id, volume_id, path_key FROM open_files WHERE server_id = ? "
                          "AND number = ? ORDER BY id LIMIT 1 OFFSET ?",
                          server.key, st.number, std::int64_t(draws.below(std::uint64_t(open))));
        if (s.step()) {
            // The volume and path are read before the row is deleted, since the record locks are
            // found by them. Locks are matched by station and file, not by task or by the single
            // open.
            const std::int64_t id = s.int64(0), volume = s.int64(1);
            const QString key = s.text(2);
            db.query("DELETE FROM open_files WHERE id = ?", id).run();
            db.query("DELETE FROM record_locks WHERE server_id = ? AND number = ? AND "
                     "volume_id = ? AND path_key = ?",
                     server.key, st.number, volume, key)
                .run();
        }
    }
    // Logical locks.
    if (draws.chance(40))
        stations::lock(
            db, server, st.number,
            stations::LogicalLock{
                std::uint16_t(1 + draws.below(4)), std::uint8_t(draws.chance(700) ? 0x01 : 0x02),
                QByteArray("ORVEK.DB.REC") +
                    QByteArray::number(qulonglong(draws.below(10000))).rightJustified(4, '0')});
    else if (draws.chance(250))
        dropOne(db, "logical_locks", server, st.number, draws);
    // Semaphores.
    if (draws.chance(30)) {
        // The drawn value of -2 to 2 is only the starting value of a semaphore that openSemaphore
        // has to create. The query before it keeps a station from opening the same semaphore a
        // second time.
        const char *name = SemaphoreNames[draws.below(std::size(SemaphoreNames))];
        if (!db.query("SELECT 1 FROM semaphore_opens o JOIN semaphores s ON s.id = o.semaphore_id "
                      "WHERE o.server_id = ? AND o.number = ? AND s.name = ?",
                      server.key, st.number, QByteArray(name))
                 .step())
            stations::openSemaphore(db, server, st.number, name, int(draws.below(5)) - 2,
                                    std::uint16_t(1 + draws.below(4)));
    } else if (draws.chance(200)) {
        dropOne(db, "semaphore_opens", server, st.number, draws);
    }
}

// The order is leaving, coming, acting. A station that left does nothing more in this step, and
// one that came acts in the step it came in. At most one comes per step, so a fresh simulation
// fills up gradually.
void takeStep(db::Database &db, const servers::Server &server, std::int64_t step,
              const QDateTime &at, int target, Draws &draws)
{
    // The list is complete before the first clear(), so no query is still reading the table while
    // rows are deleted from it.
    QList<Station> list = simulatedStations(db, server);
    // Some leave: a logged-in station now and then, a station that never logged in sooner.
    for (const Station &st : std::as_const(list))
        if (draws.chance(st.loggedIn ? 8 : 25))
            stations::clear(db, server, st.number);
    list = simulatedStations(db, server);
    // Some come, up to the server's maximum.
    if (list.size() < target && draws.chance(list.size() < target / 2 ? 600 : 250)) {
        auto inUse =
            db.query("SELECT COUNT(*) FROM server_connections WHERE server_id = ?", server.key);
        // Counts all connections of the server, simulated or not, since they share the same
        // maximum.
        if (inUse.step() && inUse.int64(0) < stations::maxConnections(db, server)) {
            const bool logsIn = !draws.chance(150);
            // About 15% come without logging in. The same happens when the server has no user to
            // offer: the station is then added with user 0 and AuthNone.
            const auto user = logsIn ? someUser(db, server, draws) : std::nullopt;
            const std::uint32_t number = conntable::addStation(
                db, server.key, at, user ? user->first : 0, user ? user->second : AuthNone);
            // The new row must be marked, or simulatedStations would not find it and the station
            // would neither act nor leave.
            stations::setSimulated(db, server, number, true);
            stations::setAddress(db, server, number, someAddress(draws));
        }
    }
    for (const Station &st : simulatedStations(db, server))
        activity(db, server, st, at, draws);
    // The step's number has already gone into the generator's seed and into the time.
    Q_UNUSED(step);
}

} // namespace

// Without a stored seed the default applies, so changing DefaultSeed changes the coming steps of
// labs that never set one. SQLite integers are signed; the cast there and back keeps all 64 bits.
std::uint64_t seed(db::Database &db)
{
    auto s = db.query("SELECT value FROM meta WHERE key = 'simulation_seed'");
    return s.step() ? std::uint64_t(s.int64(0)) : DefaultSeed;
}

// Takes effect with the next step taken; what earlier steps did stays in the tables.
void setSeed(db::Database &db, std::uint64_t seed)
{
    db.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('simulation_seed', ?)",
             std::int64_t(seed))
        .run();
}

// The file list is replaced, the epoch becomes now and the count returns to 0, so the first step
// is due 30 seconds later. Stations from an earlier run are not cleared here. If a path throws,
// the list is already partly replaced, and it is for the caller's transaction to roll that back.
void start(db::Database &db, const servers::Server &server, const QDateTime &now, int stations,
           const QStringList &files)
{
    db.query("DELETE FROM simulation_files WHERE server_id = ?", server.key).run();
    for (const QString &path : files) {
        fs::Location location;
        if (fs::resolve(db, server, std::nullopt, toOem(path), fs::Match::Any, location) !=
            nwc::cc::Success)
            throw LabError("no file " + path.toStdString() + " on " + server.name.toStdString());
        db.query("INSERT INTO simulation_files (server_id, volume_id, path) VALUES (?, ?, ?)",
                 server.key, location.volume.key, path)
            .run();
    }
    db.query("INSERT OR REPLACE INTO simulations (server_id, epoch, step, stations) "
             "VALUES (?, ?, 0, ?)",
             server.key, now.toMSecsSinceEpoch(), stations)
        .run();
}

// Removes only the row that catchUp looks for; the simulated connections are not cleared here and
// simply stop moving.
void stop(db::Database &db, const servers::Server &server)
{
    db.query("DELETE FROM simulations WHERE server_id = ?", server.key).run();
}

// 0 means started but no step taken yet, which is different from no value.
std::optional<std::int64_t> lastStep(db::Database &db, const servers::Server &server)
{
    auto s = db.query("SELECT step FROM simulations WHERE server_id = ?", server.key);
    if (!s.step())
        return std::nullopt;
    return s.int64(0);
}

int catchUp(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    // The server runs its scheduled events on the same clock, whoever touches it first.
    scheduler::catchUp(db, server, now);
    auto s =
        db.query("SELECT epoch, step, stations FROM simulations WHERE server_id = ?", server.key);
    if (!s.step())
        return 0;
    const std::int64_t epoch = s.int64(0);
    std::int64_t step = s.int64(1);
    const int target = s.integer(2);
    // Whole steps only: 95 seconds after the epoch 95000 / 30000 gives 3, and the other 5 seconds
    // wait for a later call. A clock set before the epoch gives 0 or less and takes no step.
    const std::int64_t due = (now.toMSecsSinceEpoch() - epoch) / (StepSeconds * 1000);
    if (due <= step)
        return 0;
    // With step 10 and due 1000 the gap is 990, so step becomes 760 and the loop takes 761 to
    // 1000, which is 240 steps.
    if (due - step > MaxCatchUpSteps)
        step = due - MaxCatchUpSteps;
    const std::uint64_t labSeed = seed(db);
    int taken = 0;
    for (++step; step <= due; ++step, ++taken) {
        Draws draws(stepSeed(labSeed, server.key, step));
        // Each step happens at its own time on the clock, not at now, so stations caught up late
        // still get the attach and request times they would have had.
        const QDateTime at =
            QDateTime::fromMSecsSinceEpoch(epoch + step * StepSeconds * 1000, Qt::UTC);
        takeStep(db, server, step, at, target, draws);
    }
    // Stores due rather than a count, so skipped steps are passed for good. Being in the same
    // transaction as the steps themselves, it is undone with them.
    db.query("UPDATE simulations SET step = ? WHERE server_id = ?", due, server.key).run();
    qCDebug(db::logModel) << "simulated" << taken << "steps of" << server.name;
    return taken;
}

// Goes through all the servers, since catchUp runs scheduled events for unsimulated ones too;
// those add 0 to the sum.
int catchUpAll(db::Database &db, const QDateTime &now)
{
    int taken = 0;
    for (const servers::Server &server : servers::all(db))
        taken += catchUp(db, server, now);
    return taken;
}

} // namespace lab::server::simulation
