/*
 * Answers a client's requests about one simulated server's connections: who holds them, which
 * files, locks and semaphores they use, and messages sent to them. Each request goes through
 * onTable, which opens the transaction, brings the server up to the lab's clock, checks operator
 * rights where asked and then runs the request's own lambda. The lambdas copy what they find into
 * client structures and write a result parameter only once their checks have passed. Scans keep no
 * cursor here: the caller holds the position and iterate moves it by one per entry, while
 * scanFileLocks answers a page at a time.
 */
#include "lab/client/ClientServerConnections.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/Simulation.h"
#include "lab/server/Stations.h"

#include <QtCore/QtEndian>
#include <algorithm>

namespace lab::client {

using namespace nwc::cc;
namespace stations = server::stations;

namespace {

// Upper bound for one getNdsObjectConnections reply; a caller with more to fetch asks again with a
// higher searchStart.
constexpr std::uint32_t MaxNdsConnections = 126;
// Page size of scanFileLocks, kept as a signed qsizetype so that adding it to a position and
// comparing with QList sizes mixes no signed and unsigned values.
constexpr qsizetype PhysicalLocksPerReply = 32;

// Tells onTable whether the user of the calling connection must be a console operator. Anyone
// skips only that test; the handle must still lead to a server through withServer.
enum class Rights { Anyone, Operator };

using TableCall = std::function<nwc::Completion(
    db::Database &, const server::conntable::Connection &, const server::servers::Server &)>;

// Runs f in a write transaction on the handle's server once its live state has caught up with
// the lab's clock, as every look at a connection table does.
nwc::Completion onTable(State &state, const char *call, nwc::ConnHandle handle, Rights rights,
                        const TableCall &f)
{
    // run wraps the whole request, transaction included, and gets the call's name; the completion
    // from f travels back out through both layers.
    return state.run(call, [&] {
        // Requests that only read ask for Write as well, since catching up may have to store new
        // state before f looks at the tables.
        return state.withServer(handle, db::Transaction::Kind::Write,
                                [&](db::Database &db, const server::conntable::Connection &c,
                                    const server::servers::Server &server) {
                                    // Has to come before f, or the answer would show the server as
                                    // it stood at an earlier catch-up. It also precedes the rights
                                    // test, so that test sees the caught-up state too.
                                    server::simulation::catchUp(db, server,
                                                                state.lab.clock().now());
                                    // The user tested is the one on the calling connection c, not
                                    // the one on the connection number the request asks about.
                                    if (rights == Rights::Operator &&
                                        !server::console::isConsoleOperator(db, server, userOf(c)))
                                        return NoConsoleRights;
                                    return f(db, c, server);
                                });
    });
}

// Hands out element iteration of list and moves iteration on; the call after the last entry
// answers NoMoreOrHardware, as the server does, so that no entry comes with the end handle.
template <typename T, typename F>
nwc::Completion iterate(const QList<T> &list, std::uint16_t &iteration, F &&fill)
{
    // With three entries, positions 0, 1 and 2 each give one and the fourth call, at 3, ends the
    // scan; an empty list ends it at once. The end handle is tested on its own so that it stops
    // the scan however long the list is. Neither ending calls fill, so the caller's entry keeps
    // its old content.
    if (iteration == nwc::IterationEnd || iteration >= list.size())
        return NoMoreOrHardware;
    fill(list.at(iteration));
    // The position is an index into the list this call was given. The scans below read their list
    // afresh on each call, so entries that come or go in between shift what the next index points
    // at.
    ++iteration;
    return Success;
}

// Tells whether a scan may go on for this connection number. Number 0 passes without a lookup, so
// the scans hand it on to the stations functions as it is; another number needs a row in the
// server's table.
bool inUse(db::Database &db, const server::servers::Server &server, std::uint32_t number)
{
    return number == 0 || stations::row(db, server, number, QDateTime()).has_value();
}

} // namespace

// Builds the answer from three sources: the server record for name and release, the database for
// connection figures, and fixed values for the rest. Anyone with a working handle may ask.
nwc::Completion ServerConnectionsFacet::getServerInformation(nwc::ConnHandle handle,
                                                             nwc::ServerInformation &info)
{
    return onTable(state_, "getServerInformation", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       info = nwc::ServerInformation{};
                       info.serverName = server::toOem(server.name);
                       info.majorVersion = std::uint8_t(server.major);
                       info.minorVersion = std::uint8_t(server.minor);
                       info.maxConnections = stations::maxConnections(db, server);
                       // Counts the server's rows with no condition on login or licence, so
                       // connections without a user are part of the figure.
                       auto s =
                           db.query("SELECT COUNT(*) FROM server_connections WHERE server_id = ?",
                                    server.key);
                       // An aggregate without GROUP BY gives one row even when nothing matches, so
                       // an empty table yields 0 through the row itself; the other branch covers a
                       // step that brings no row.
                       info.connectionsInUse = s.step() ? std::uint16_t(s.int64(0)) : 0;
                       // The limit depends on the major version alone: 3.12 gives 32, while 4.10
                       // and 5.0 give 64.
                       info.maxVolumes = server.major >= 4 ? 64 : 32;
                       // The lab's servers run their release as shipped, with mirrored disks
                       // and transaction tracking, as every server since 3.0 offers.
                       info.revision = 0;
                       info.sftLevel = 2;
                       info.ttsLevel = 1;
                       return Success;
                   });
}

// The value is for its bytes in memory, not for arithmetic. On a little-endian machine 0x12345678
// comes back as the integer 0x78563412, whose bytes in memory read 12 34 56 78; convert it with
// qFromBigEndian before comparing it with a host-order number.
nwc::Completion ServerConnectionsFacet::getNetworkSerialNumber(nwc::ConnHandle handle,
                                                               std::uint32_t &serial)
{
    return onTable(state_, "getNetworkSerialNumber", handle, Rights::Anyone,
                   [&](db::Database &, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       // The reply carries the number high byte first.
                       serial = qToBigEndian(server.serial);
                       return Success;
                   });
}

// Tells who is logged in on a connection. A connection in the table without a login is not an
// error: it gives Success with an empty record, so callers have to look at the object fields to
// tell the two apart.
nwc::Completion ServerConnectionsFacet::getConnectionInformation(nwc::ConnHandle handle,
                                                                 std::uint32_t number,
                                                                 nwc::ConnectionInformation &info)
{
    return onTable(state_, "getConnectionInformation", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       // Number 0 is turned into an empty optional without a lookup, so it ends as
                       // BadStationNumber like a number that has no row.
                       const auto row = number == 0
                                            ? std::nullopt
                                            : stations::row(db, server, number, QDateTime());
                       if (!row)
                           return BadStationNumber;
                       info = nwc::ConnectionInformation{};
                       // Without a login the fields keep the defaults set just above, so nothing
                       // is left over from a record the caller used before.
                       if (row->loggedIn) {
                           info.objectId = row->userId;
                           info.objectType = row->userType;
                           info.objectName = server::toOem(row->userName);
                           info.loginTime = row->loginTime;
                       }
                       return Success;
                   });
}

// Hands back no data: the completion is the whole answer. Success means the connection exists and
// is licensed; an unlicensed one is answered just like a missing one.
nwc::Completion ServerConnectionsFacet::getUserInformation(nwc::ConnHandle handle,
                                                           std::uint32_t number)
{
    return onTable(state_, "getUserInformation", handle, Rights::Operator,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       const auto row = number == 0
                                            ? std::nullopt
                                            : stations::row(db, server, number, QDateTime());
                       return row && row->licensed ? Success : BadStationNumber;
                   });
}

// Reports a connection's traffic to operators. The licence is required here too, so a connection
// that getConnectionInformation describes may still be refused.
nwc::Completion ServerConnectionsFacet::getConnectionUsage(nwc::ConnHandle handle,
                                                           std::uint32_t number,
                                                           nwc::ConnectionUsage &usage)
{
    return onTable(state_, "getConnectionUsage", handle, Rights::Operator,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       const auto row = number == 0
                                            ? std::nullopt
                                            : stations::row(db, server, number, QDateTime());
                       if (!row || !row->licensed)
                           return BadStationNumber;
                       // 2^48 - 1, the largest value 48 bits hold, used as a mask for the byte
                       // counters.
                       constexpr std::uint64_t Counter48 = (std::uint64_t(1) << 48) - 1;
                       usage = nwc::ConnectionUsage{};
                       // Held at the largest 16-bit value instead of wrapping: 70000 open files
                       // are reported as 65535, where a plain cast would give 4464.
                       usage.openFiles =
                           std::uint16_t(std::min<std::uint32_t>(row->openFiles, 0xFFFF));
                       // The byte counters wrap where the file count above stops at its limit: a
                       // total of 2^48 + 5 is reported as 5. Whoever takes the difference of two
                       // readings has to allow for that.
                       usage.bytesRead = row->bytesRead & Counter48;
                       usage.bytesWritten = row->bytesWritten & Counter48;
                       usage.requests = row->requests;
                       return Success;
                   });
}

nwc::Completion ServerConnectionsFacet::getNetworkAddress(nwc::ConnHandle handle,
                                                          std::uint32_t number,
                                                          nwc::NetAddress &address)
{
    return onTable(state_, "getNetworkAddress", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       // Here number 0 is a valid question with an all-zero address as its answer,
                       // unlike in getConnectionInformation, so it must be handled before the row
                       // lookup.
                       if (number == 0) {
                           address.fill(0);
                           return Success;
                       }
                       const auto row = stations::row(db, server, number, QDateTime());
                       if (!row)
                           return BadStationNumber;
                       address = row->address;
                       return Success;
                   });
}

// Lists the connections an object holds, from searchStart on and including it: with connections 3,
// 8 and 12, a start of 8 gives 8 and 12. No match is Success with an empty list.
nwc::Completion ServerConnectionsFacet::getNdsObjectConnections(nwc::ConnHandle handle,
                                                                nwc::ObjectId id,
                                                                std::uint32_t searchStart,
                                                                QList<std::uint32_t> &numbers)
{
    return onTable(state_, "getNdsObjectConnections", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       numbers.clear();
                       // The cut keeps the first 126 matches in the order connectionsOf gives
                       // them. Going on from the last number plus one therefore reaches the rest
                       // only as long as that order is ascending.
                       for (const std::uint32_t n : stations::connectionsOf(db, server, id))
                           if (n >= searchStart &&
                               std::uint32_t(numbers.size()) < MaxNdsConnections)
                               numbers.append(n);
                       return Success;
                   });
}

// Finds the object by name and type together, then lists its connections. An unknown object leaves
// numbers as the caller passed it, while a known one without connections gives Success and an
// empty list.
nwc::Completion ServerConnectionsFacet::getBinderyObjectConnections(nwc::ConnHandle handle,
                                                                    const nwc::OemString &name,
                                                                    std::uint16_t type,
                                                                    std::uint32_t maxCount,
                                                                    QList<std::uint16_t> &numbers)
{
    return onTable(state_, "getBinderyObjectConnections", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       const auto object =
                           server::servers::binderyByName(db, server, server::fromOem(name), type);
                       if (!object)
                           return NoSuchObject;
                       numbers.clear();
                       // The limit is tested before each append, so a maxCount of 0 yields an
                       // empty list and 2 keeps the first two numbers.
                       for (const std::uint32_t n : stations::connectionsOf(db, server, object->id))
                           if (std::uint32_t(numbers.size()) < maxCount)
                               numbers.append(std::uint16_t(n));
                       return Success;
                   });
}

// Gives one use of a file per call, whichever connection has it open. The path is resolved again
// on each call, so dirHandle and path must stay the same through a scan for the position to keep
// its meaning.
nwc::Completion ServerConnectionsFacet::scanConnectionsUsingFile(nwc::ConnHandle handle,
                                                                 nwc::DirHandle dirHandle,
                                                                 const nwc::OemString &path,
                                                                 std::uint16_t &iteration,
                                                                 nwc::FileUserEntry &entry)
{
    return onTable(state_, "scanConnectionsUsingFile", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &c,
                       const server::servers::Server &server) {
                       server::fs::Location file;
                       // The path is resolved for the calling connection, c.ref, because dirHandle
                       // belongs to it. A nonzero completion is a failure and goes back unchanged,
                       // before iteration moves.
                       if (const nwc::Completion rc = state_.locate(
                               db, server, c.ref, dirHandle, path, server::fs::Match::Any, file))
                           return rc;
                       return iterate(stations::fileUsers(db, file), iteration,
                                      [&](const stations::OpenFile &f) {
                                          entry = nwc::FileUserEntry{};
                                          entry.connectionNumber = std::uint16_t(f.connection);
                                          entry.taskNumber = f.mode.task;
                                          entry.lockType = f.mode.lockType;
                                          entry.accessControl = f.mode.accessControl;
                                          entry.lockFlag = f.mode.lockFlag;
                                      });
                   });
}

// Leaves the judgement of the number to stations::clear, with no test for 0 here; a false result
// becomes BadStationNumber.
nwc::Completion ServerConnectionsFacet::clearConnection(nwc::ConnHandle handle,
                                                        std::uint32_t number)
{
    return onTable(state_, "clearConnection", handle, Rights::Operator,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       return stations::clear(db, server, number) ? Success : BadStationNumber;
                   });
}

// Sends an operator's message to the given connections, or to the whole table when the list is
// empty. The outcome of single deliveries is dropped, so Success says that the sending was done,
// not that each connection got the message.
nwc::Completion
ServerConnectionsFacet::sendConsoleBroadcast(nwc::ConnHandle handle, const nwc::OemString &message,
                                             const QList<std::uint32_t> &connections)
{
    return onTable(
        state_, "sendConsoleBroadcast", handle, Rights::Operator,
        [&](db::Database &db, const server::conntable::Connection &,
            const server::servers::Server &server) {
            // A copy, because the caller's list is const and an empty one has to be filled with
            // the numbers of all rows.
            QList<std::uint32_t> to = connections;
            if (to.isEmpty())
                for (const stations::Row &r : stations::rows(db, server, state_.lab.clock().now()))
                    to.append(r.number);
            // as_const keeps the range loop on QList's const iterators, so the shared data is not
            // copied.
            for (const std::uint32_t n : std::as_const(to))
                stations::deliver(db, server, n, message, true, state_.lab.clock().now());
            return Success;
        });
}

// Sends a message between users and reports on each delivery. results gets one byte per number in
// the same order, repeated numbers included, so results[i] belongs to numbers[i]. An empty list
// sends nothing, in contrast to sendConsoleBroadcast, and a failed delivery shows in its byte
// while the call itself still answers Success.
nwc::Completion ServerConnectionsFacet::sendBroadcastMessage(nwc::ConnHandle handle,
                                                             const nwc::OemString &message,
                                                             const QList<std::uint32_t> &numbers,
                                                             QList<std::uint8_t> &results)
{
    return onTable(state_, "sendBroadcastMessage", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       results.clear();
                       for (const std::uint32_t n : numbers)
                           results.append(std::uint8_t(stations::deliver(
                               db, server, n, message, false, state_.lab.clock().now())));
                       return Success;
                   });
}

// Gives one open file of a connection per call. The connection is tested before the position, so a
// number without a row gives BadStationNumber and not the end of the scan.
nwc::Completion ServerConnectionsFacet::scanOpenFiles(nwc::ConnHandle handle, std::uint32_t number,
                                                      std::uint16_t &iteration,
                                                      nwc::OpenFileEntry &entry)
{
    return onTable(state_, "scanOpenFiles", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       if (!inUse(db, server, number))
                           return BadStationNumber;
                       return iterate(stations::openFiles(db, server, number), iteration,
                                      [&](const stations::OpenFile &f) {
                                          entry = nwc::OpenFileEntry{};
                                          entry.taskNumber = f.mode.task;
                                          entry.lockType = f.mode.lockType;
                                          entry.accessControl = f.mode.accessControl;
                                          entry.lockFlag = f.mode.lockFlag;
                                          entry.volumeNumber = f.volumeNumber;
                                          entry.parentDirBase = f.parentDirBase;
                                          entry.dirEntry = f.dirEntry;
                                          entry.forkCount = f.mode.forkCount;
                                          entry.nameSpace = f.mode.nameSpace;
                                          // A name of 300 is cut to its first 255; a shorter one
                                          // stays whole.
                                          entry.name = f.name.left(255);
                                      });
                   });
}

nwc::Completion ServerConnectionsFacet::scanLogicalLocks(nwc::ConnHandle handle,
                                                         std::uint32_t number,
                                                         std::uint16_t &iteration,
                                                         nwc::LogicalLockEntry &entry)
{
    return onTable(state_, "scanLogicalLocks", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       if (!inUse(db, server, number))
                           return BadStationNumber;
                       return iterate(stations::logicalLocks(db, server, number), iteration,
                                      [&](const stations::LogicalLock &l) {
                                          // The values are matched by position, so their order
                                          // here has to follow the order of the fields in
                                          // LogicalLockEntry.
                                          entry = nwc::LogicalLockEntry{l.task, l.status, l.name};
                                      });
                   });
}

// Gives one semaphore of a connection per call, with the same checks and the same ending as
// scanLogicalLocks.
nwc::Completion ServerConnectionsFacet::scanSemaphores(nwc::ConnHandle handle, std::uint32_t number,
                                                       std::uint16_t &iteration,
                                                       nwc::SemaphoreEntry &entry)
{
    return onTable(state_, "scanSemaphores", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       if (!inUse(db, server, number))
                           return BadStationNumber;
                       return iterate(stations::semaphores(db, server, number), iteration,
                                      [&](const stations::Semaphore &s) {
                                          // Filled by position as well. The value is stored as 16
                                          // unsigned bits, so -1 would reach the caller as 65535.
                                          entry = nwc::SemaphoreEntry{
                                              s.openCount, std::uint16_t(s.value), s.task, s.name};
                                      });
                   });
}

// Gives one record lock that a single connection holds on one file. Two subjects are involved:
// number names the connection whose locks are listed, while the path is resolved for the calling
// connection. The number is tested first, then the path, then the position.
nwc::Completion ServerConnectionsFacet::scanConnectionFileLocks(
    nwc::ConnHandle handle, std::uint32_t number, nwc::DirHandle dirHandle,
    const nwc::OemString &path, std::uint8_t dataStream, std::uint16_t &iteration,
    nwc::PhysicalLockEntry &entry)
{
    return onTable(state_, "scanConnectionFileLocks", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &c,
                       const server::servers::Server &server) {
                       if (!inUse(db, server, number))
                           return BadStationNumber;
                       server::fs::Location file;
                       if (const nwc::Completion rc = state_.locate(
                               db, server, c.ref, dirHandle, path, server::fs::Match::Any, file))
                           return rc;
                       // Records are locked in the data stream only.
                       const QList<stations::RecordLock> locks =
                           dataStream == 0 ? stations::recordLocks(db, file, number)
                                           : QList<stations::RecordLock>();
                       return iterate(locks, iteration, [&](const stations::RecordLock &l) {
                           entry = nwc::PhysicalLockEntry{l.task, l.lockType, l.start, l.end};
                       });
                   });
}

// Lists the record locks of all connections on one file, 32 to a page. With 70 locks, position 0
// answers entries 0 to 31 and nextRequest 32, position 32 answers 32 to 63 and nextRequest 64, and
// position 64 answers the last six with nextRequest set to the end value.
nwc::Completion
ServerConnectionsFacet::scanFileLocks(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                      const nwc::OemString &path, std::uint8_t dataStream,
                                      std::uint16_t &iteration, nwc::FilePhysicalLocks &reply)
{
    return onTable(
        state_, "scanFileLocks", handle, Rights::Anyone,
        [&](db::Database &db, const server::conntable::Connection &c,
            const server::servers::Server &server) {
            server::fs::Location file;
            if (const nwc::Completion rc =
                    state_.locate(db, server, c.ref, dirHandle, path, server::fs::Match::Any, file))
                return rc;
            // Tested before the locks are read, since a finished scan needs no list.
            if (iteration == nwc::IterationEnd)
                return NoMoreOrHardware;
            const QList<stations::RecordLock> locks =
                dataStream == 0 ? stations::recordLocks(db, file) : QList<stations::RecordLock>();
            // Position 0 is let through even when there are no locks, so a file without any gives
            // Success with an empty page; only a later position past the end ends the scan.
            if (iteration > 0 && iteration >= locks.size())
                return NoMoreOrHardware;
            reply = nwc::FilePhysicalLocks{};
            const qsizetype end =
                std::min<qsizetype>(locks.size(), iteration + PhysicalLocksPerReply);
            for (qsizetype i = iteration; i < end; ++i) {
                const stations::RecordLock &l = locks.at(i);
                nwc::FilePhysicalLock r;
                r.loggedCount = 1;
                // Depends on bit 0x02 of the lock type alone: type 0x03 gives 1 and type 0x01
                // gives 0.
                r.shareableLockCount = (l.lockType & 0x02) ? 1 : 0;
                r.recordStart = l.start;
                r.recordEnd = l.end;
                r.connectionNumber = std::uint16_t(l.connection);
                r.taskNumber = l.task;
                r.lockType = l.lockType;
                reply.records.append(r);
            }
            // A page that reaches the last lock carries the end value at once, so no extra call is
            // needed to learn that nothing follows. With exactly 32 locks the first page already
            // has it.
            reply.nextRequest = end < locks.size() ? std::uint16_t(end) : nwc::IterationEnd;
            return Success;
        });
}

// Turns a directory entry number into its path in the given name space. No directory handle takes
// part; the volume number and the entry are enough.
nwc::Completion ServerConnectionsFacet::getPathFromDirEntry(nwc::ConnHandle handle,
                                                            std::uint8_t volume,
                                                            std::uint32_t dirEntry,
                                                            std::uint8_t nameSpace,
                                                            QByteArray &components)
{
    return onTable(state_, "getPathFromDirEntry", handle, Rights::Anyone,
                   [&](db::Database &db, const server::conntable::Connection &,
                       const server::servers::Server &server) {
                       const auto v = server::fs::volumeByNumber(db, server, volume);
                       // A dismounted volume is answered like an unknown one, before its entries
                       // are looked at.
                       if (!v || !v->mounted)
                           return NoSuchVolume;
                       const auto path = stations::pathComponents(db, *v, dirEntry, nameSpace);
                       if (!path)
                           return InvalidPath;
                       components = *path;
                       return Success;
                   });
}

} // namespace lab::client
