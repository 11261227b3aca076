/*
 * Reads and writes a server's connection table and what its connections hold: open files, locks,
 * semaphores and messages. Rows become structures in readRow and readOpens, whose column numbers
 * depend on the order in RowColumns and OpenColumns. A file is stored as volume id and path key
 * and resolved again when it is read, so an open whose file can no longer be found drops out of
 * the lists. Functions answering bool report through changed() whether a row was hit. Locks and
 * opens are recorded as given: nothing here tests them for conflicts, and only openFile checks
 * that the connection exists.
 */
#include "lab/server/Stations.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Oem.h"
#include "lab/server/Statistics.h"
#include "nwclient/Bindery.h"
#include "nwclient/CompletionCodes.h"

#include <algorithm>
#include <map>

namespace lab::server::stations {

namespace {

// The largest 48-bit value, used as a mask: a counter standing at it that grows by 5 comes out as
// 4.
constexpr std::uint64_t Counter48 = (std::uint64_t(1) << 48) - 1;

// Times are stored as milliseconds since 1970 and handed out in UTC.
QDateTime fromMs(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool exists(db::Database &db, const servers::Server &server, std::uint32_t number)
{
    return db
        .query("SELECT 1 FROM server_connections WHERE server_id = ? AND number = ?", server.key,
               number)
        .step();
}

// SQLite's changes() speaks of the last INSERT, UPDATE or DELETE on this database connection, so
// call this directly after the statement in question, before any other write. An UPDATE that sets
// the value already there still counts as a change.
bool changed(db::Database &db)
{
    auto s = db.query("SELECT changes()");
    return s.step() && s.int64(0) > 0;
}

// A connection without an address of its own: an IPX station on the server's network, its node
// made from the number, so that it stays the same from call to call.
NetAddress madeUpAddress(const servers::Server &server, std::uint32_t number)
{
    // The network takes the low 12 bits of the server's key, the node the number times 0x10101.
    // Server 5 and connection 5 give network 0000C005 and node 00001B2D0505, where 2D is 2C with
    // 05 merged in by the OR. The low two bytes alone differ for all numbers below 65536, so two
    // such connections of one server do not share a node.
    return ipxAddress(0x0000C000u | std::uint32_t(server.key & 0xFFF),
                      0x00001B2C0000ull | (std::uint64_t(number) * 0x10101u & 0xFFFFFF), 0x4003);
}

// Type 0 with empty names means that the user was not found.
struct UserOf
{
    std::uint16_t type = 0;
    QString name, fullName;
};

UserOf userOf(db::Database &db, const servers::Server &server, nwc::ObjectId id)
{
    UserOf u;
    if (id == 0)
        return u;
    // An id that maps to a tree object is answered from the tree alone: if the entry has gone, the
    // result stays empty and the bindery is not asked. Whatever is not a Group counts as a user.
    if (const auto key = servers::objectKey(server, id)) {
        if (const auto e = directory::entry(db, *key)) {
            u.name = e->name.toUpper();
            u.fullName = directory::renderFull(db, *key, true);
            u.type = e->baseClass.compare(u"Group", Qt::CaseInsensitive) == 0 ? nwc::ObjectTypeGroup
                                                                              : nwc::ObjectTypeUser;
        }
        return u;
    }
    if (const auto o = servers::binderyById(db, server, id)) {
        u.name = u.fullName = o->name;
        u.type = o->type;
    }
    return u;
}

// readRow reads these by position, 0 to 13, so a new column belongs at the end or the numbers
// there must move too. The text ends after the FROM clause; callers add their WHERE. The open
// files are the larger of the stored number and the rows counted: a stored 3 with 2 rows shows 3.
constexpr const char *RowColumns =
    "c.number, c.user_id, c.auth_state, c.attach_time, c.login_time, c.last_request, "
    "c.address, c.bytes_read, c.bytes_written, c.requests, c.licensed, c.refuses_messages, "
    "c.simulated, MAX(c.open_files, (SELECT COUNT(*) FROM open_files f WHERE "
    "f.server_id = c.server_id AND f.number = c.number)) FROM server_connections c ";

// Turns the current row of a RowColumns query into a Row. It does not step the statement; the
// caller must have done so.
Row readRow(db::Database &db, const servers::Server &server, const db::Statement &s,
            const QDateTime &now)
{
    Row r;
    r.number = std::uint32_t(s.int64(0));
    r.userId = nwc::ObjectId(s.int64(1));
    const std::uint32_t auth = std::uint32_t(s.int64(2));
    // Needs both an authentication state and a user; with only one of them the row shows no login
    // time, user name or type.
    r.loggedIn = auth != AuthNone && r.userId != 0;
    const QDateTime attach = fromMs(s.int64(3));
    if (const auto t = s.optionalInt64(4); t && r.loggedIn)
        r.loginTime = fromMs(*t);
    // The last activity is the last request, or else the login, or else the attachment, so a
    // station that never made a request still has an idle time.
    QDateTime last = r.loginTime ? *r.loginTime : attach;
    if (const auto t = s.optionalInt64(5))
        last = fromMs(*t);
    const QByteArray address = s.blob(6);
    // Only a stored address of exactly the right size is taken; a missing one or one of another
    // length gives way to the made-up address.
    if (address.size() == qsizetype(r.address.size()))
        std::copy(address.cbegin(), address.cend(), r.address.begin());
    else
        r.address = madeUpAddress(server, r.number);
    r.bytesRead = std::uint64_t(s.int64(7)) & Counter48;
    r.bytesWritten = std::uint64_t(s.int64(8)) & Counter48;
    r.requests = std::uint32_t(s.int64(9));
    // NULL means that nobody set the licence by hand: it then follows the login, and any state but
    // AuthNone counts as licensed.
    const auto licensed = s.optionalInt64(10);
    r.licensed = licensed ? *licensed != 0 : auth != AuthNone;
    r.refusesMessages = s.integer(11) != 0;
    r.simulated = s.integer(12) != 0;
    r.openFiles = std::uint32_t(s.int64(13));
    // Full minutes: 150 seconds give 2. A last request later than now gives 0 rather than a huge
    // unsigned number.
    r.inactiveMinutes = std::uint32_t(std::max<qint64>(0, last.secsTo(now) / 60));
    if (r.loggedIn) {
        const UserOf u = userOf(db, server, r.userId);
        r.userType = u.type;
        r.userName = u.name;
        r.userFullName = u.fullName;
    }
    return r;
}

// High byte first, the order in which the address keeps its socket or port.
void put16hi(NetAddress &a, int at, std::uint16_t v)
{
    a[at] = std::uint8_t(v >> 8);
    a[at + 1] = std::uint8_t(v);
}

// The entry's path in DOS names, from its long-name path.
QString dosPathOf(db::Database &db, const fs::Location &file)
{
    QString path;
    QString at;
    // Two paths grow side by side: at in long names, which is what fs::entry is asked with, and
    // path in DOS names, which is the result. A part whose entry is not found goes in as its long
    // name in capitals.
    for (const QString &part : file.path.split(u'\\', Qt::SkipEmptyParts)) {
        at = fs::detail::childPath(at, part);
        const auto e = fs::entry(db, fs::Location{file.volume, at});
        path = fs::detail::childPath(path, e ? fromOem(e->dosName) : part.toUpper());
    }
    return file.volume.name + u':' + path;
}

std::optional<fs::Location> locationOfKey(db::Database &db, const servers::Server &server,
                                          const fs::Volume &volume, const QString &key)
{
    // Keys are names in small letters; a DOS-only volume keeps its names in capitals.
    fs::Location location;
    if (fs::resolve(db, server, std::nullopt,
                    toOem(volume.name + u':' + (volume.longNameSpace ? key : key.toUpper())),
                    volume.longNameSpace ? fs::Match::Long : fs::Match::Dos,
                    location) != nwc::cc::Success)
        return std::nullopt;
    return location;
}

// The statement must select OpenColumns and must not have been stepped yet. Rows whose volume,
// path or entry cannot be found are passed over, so the list can be shorter than the openFiles
// number of a Row, which counts the rows themselves.
QList<OpenFile> readOpens(db::Database &db, const servers::Server &server, db::Statement &s)
{
    QList<OpenFile> list;
    // Read with the first open: most files asked about are open nowhere.
    std::optional<QHash<std::int64_t, fs::Volume>> volumesByKey;
    while (s.step()) {
        if (!volumesByKey) {
            volumesByKey.emplace();
            for (const fs::Volume &v : fs::volumes(db, server))
                volumesByKey->insert(v.key, v);
        }
        const QHash<std::int64_t, fs::Volume> &volumes = *volumesByKey;
        const auto volume = volumes.constFind(s.int64(0));
        if (volume == volumes.cend())
            continue;
        const auto location = locationOfKey(db, server, *volume, s.text(1));
        if (!location)
            continue;
        const auto e = fs::entry(db, *location);
        if (!e)
            continue;
        OpenFile f;
        f.connection = std::uint32_t(s.int64(2));
        f.mode.task = std::uint16_t(s.int64(3));
        f.mode.lockType = std::uint8_t(s.int64(4));
        f.mode.accessControl = std::uint8_t(s.int64(5));
        f.mode.lockFlag = std::uint8_t(s.int64(6));
        f.mode.forkCount = std::uint8_t(s.int64(7));
        f.mode.nameSpace = std::uint8_t(s.int64(8));
        f.location = *location;
        f.volumeNumber = std::uint8_t(volume->number);
        f.dirEntry = e->entryNumber;
        // A file directly in the volume's root keeps the default parentDirBase, since the root is
        // not looked up as an entry.
        const fs::Location parent{location->volume, fs::detail::parentPath(location->path)};
        if (!parent.isRoot())
            if (const auto p = fs::entry(db, parent))
                f.parentDirBase = p->entryNumber;
        // The name follows the name space the file was opened in; anything other than DOS gets the
        // long name. Both full paths are filled in either way.
        f.name = f.mode.nameSpace == nwc::NsDos ? e->dosName : e->longName;
        f.dosPath = dosPathOf(db, *location);
        f.longPath = volume->name + u':' + location->path;
        list.append(f);
    }
    return list;
}

// readOpens relies on this order, from volume_id as column 0 to name_space as column 8.
constexpr const char *OpenColumns =
    "SELECT volume_id, path_key, number, task, lock_type, access_control, lock_flag, fork_count, "
    "name_space FROM open_files ";

} // namespace

// The 14 bytes are network (0 to 3), node (4 to 9) and socket (10 and 11), each high byte first,
// then the address type (12 and 13) low byte first. Only the low 48 bits of node are used.
NetAddress ipxAddress(std::uint32_t network, std::uint64_t node, std::uint16_t socket)
{
    NetAddress a{};
    for (int i = 0; i < 4; ++i)
        a[i] = std::uint8_t(network >> (24 - 8 * i));
    for (int i = 0; i < 6; ++i)
        a[4 + i] = std::uint8_t(node >> (40 - 8 * i));
    put16hi(a, 10, socket);
    a[12] = std::uint8_t(AddressTypeIpx);
    a[13] = 0;
    return a;
}

// Uses the same 14 bytes as ipxAddress: the IPv4 address stands where the network would, the port
// where the socket would, and bytes 4 to 9 stay 0. addressText tells the two kinds apart by the
// type in the last two bytes.
NetAddress ipAddress(std::uint32_t ipv4, std::uint16_t port)
{
    NetAddress a{};
    for (int i = 0; i < 4; ++i)
        a[i] = std::uint8_t(ipv4 >> (24 - 8 * i));
    put16hi(a, 10, port);
    a[12] = std::uint8_t(AddressTypeIp & 0xFF);
    a[13] = std::uint8_t(AddressTypeIp >> 8);
    return a;
}

// An IP address comes out as four decimal numbers, anything else as network and node in
// hexadecimal, such as 0000C005:00001B2D0505. Port and socket are left out of both.
QString addressText(const NetAddress &a)
{
    if ((a[12] | (a[13] << 8)) == AddressTypeIp)
        return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    QString text;
    for (int i = 0; i < 10; ++i) {
        if (i == 4)
            text += u':';
        text += QStringLiteral("%1").arg(a[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// Each logged-in row costs further queries for the user's name; use row() when one connection is
// enough.
QList<Row> rows(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    QList<Row> list;
    auto s = db.query(
        (std::string("SELECT ") + RowColumns + "WHERE c.server_id = ? ORDER BY c.number").c_str(),
        server.key);
    while (s.step())
        list.append(readRow(db, server, s, now));
    return list;
}

std::optional<Row> row(db::Database &db, const servers::Server &server, std::uint32_t number,
                       const QDateTime &now)
{
    auto s = db.query(
        (std::string("SELECT ") + RowColumns + "WHERE c.server_id = ? AND c.number = ?").c_str(),
        server.key, number);
    if (!s.step())
        return std::nullopt;
    return readRow(db, server, s, now);
}

// Object 0 stands for no user and would otherwise be compared with rows that have no login. The
// test of auth_state leaves out rows that keep a user without being authenticated, as loggedIn
// does in readRow.
QList<std::uint32_t> connectionsOf(db::Database &db, const servers::Server &server,
                                   nwc::ObjectId object)
{
    QList<std::uint32_t> list;
    if (object == 0)
        return list;
    auto s = db.query("SELECT number FROM server_connections WHERE server_id = ? AND user_id = ? "
                      "AND auth_state != 0 ORDER BY number",
                      server.key, object);
    while (s.step())
        list.append(std::uint32_t(s.int64(0)));
    return list;
}

// The server's own setting wins over its licensed number. The result is held between 1 and 0xFFFE,
// so a stored 100000 gives 65534; 0 comes back only when the server has no row.
std::uint16_t maxConnections(db::Database &db, const servers::Server &server)
{
    auto s = db.query("SELECT COALESCE(max_connections, licensed) FROM servers WHERE id = ?",
                      server.key);
    return s.step() ? std::uint16_t(std::clamp<std::int64_t>(s.int64(0), 1, 0xFFFE)) : 0;
}

// No value stores NULL, which makes maxConnections fall back to the licensed number.
void setMaxConnections(db::Database &db, const servers::Server &server,
                       std::optional<std::uint16_t> max)
{
    db.query("UPDATE servers SET max_connections = ? WHERE id = ?", max, server.key).run();
}

// Stores the raw bytes at their full size, which is what readRow checks before it uses them. False
// means there is no such connection.
bool setAddress(db::Database &db, const servers::Server &server, std::uint32_t number,
                const NetAddress &address)
{
    db.query("UPDATE server_connections SET address = ? WHERE server_id = ? AND number = ?",
             QByteArray(reinterpret_cast<const char *>(address.data()), qsizetype(address.size())),
             server.key, number)
        .run();
    return changed(db);
}

// The amounts are cut to 48 bits before they are added, so the sum stays below 2^49 and cannot
// overflow SQLite's signed integers. The request count wraps at 32 bits: 4294967295 and one more
// give 0. Without lastRequest the stored time stays.
bool addTraffic(db::Database &db, const servers::Server &server, std::uint32_t number,
                std::uint64_t bytesRead, std::uint64_t bytesWritten, std::uint32_t requests,
                const std::optional<QDateTime> &lastRequest)
{
    // The counters wrap at 48 bits, as the server's do.
    db.query("UPDATE server_connections SET bytes_read = (bytes_read + ?) & ?, "
             "bytes_written = (bytes_written + ?) & ?, requests = (requests + ?) & 4294967295, "
             "last_request = COALESCE(?, last_request) WHERE server_id = ? AND number = ?",
             std::int64_t(bytesRead & Counter48), std::int64_t(Counter48),
             std::int64_t(bytesWritten & Counter48), std::int64_t(Counter48), requests,
             lastRequest ? std::optional(lastRequest->toMSecsSinceEpoch()) : std::nullopt,
             server.key, number)
        .run();
    // changed() has to be asked before addLoad, which may write to the database itself. For an
    // unknown connection the server's load stays untouched as well.
    if (!changed(db))
        return false;
    statistics::addLoad(db, server.key, bytesRead & Counter48, bytesWritten & Counter48, requests);
    return true;
}

// Three states: true and false fix the licence whatever the login says, no value stores NULL and
// lets it follow the login again.
bool setLicensed(db::Database &db, const servers::Server &server, std::uint32_t number,
                 std::optional<bool> licensed)
{
    db.query("UPDATE server_connections SET licensed = ? WHERE server_id = ? AND number = ?",
             licensed ? std::optional<int>(*licensed ? 1 : 0) : std::nullopt, server.key, number)
        .run();
    return changed(db);
}

bool setRefusesMessages(db::Database &db, const servers::Server &server, std::uint32_t number,
                        bool refuses)
{
    db.query("UPDATE server_connections SET refuses_messages = ? WHERE server_id = ? AND "
             "number = ?",
             refuses, server.key, number)
        .run();
    return changed(db);
}

// The simulation picks its stations by this flag. Clearing it leaves the connection in the table
// but out of the coming steps.
bool setSimulated(db::Database &db, const servers::Server &server, std::uint32_t number,
                  bool simulated)
{
    db.query("UPDATE server_connections SET simulated = ? WHERE server_id = ? AND number = ?",
             simulated, server.key, number)
        .run();
    return changed(db);
}

void openFile(db::Database &db, const servers::Server &server, std::uint32_t connection,
              const fs::Location &file, const OpenMode &mode)
{
    // Connection 0 is let through without a row in the table; any other number must exist, or the
    // open would belong to nobody.
    if (connection != 0 && !exists(db, server, connection))
        throw LabError("no connection " + std::to_string(connection) + " on " +
                       server.name.toStdString());
    // The path goes in as its pathKey, the form that fileUsers and the simulation's closing of
    // files compare with. The deny bits of opens already there are not looked at.
    db.query("INSERT INTO open_files (volume_id, path_key, server_id, number, task, lock_type, "
             "access_control, lock_flag, fork_count, name_space) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             file.volume.key, fs::detail::pathKey(file.path), server.key, connection, mode.task,
             mode.lockType, mode.accessControl, mode.lockFlag, mode.forkCount, mode.nameSpace)
        .run();
}

QList<OpenFile> openFiles(db::Database &db, const servers::Server &server, std::uint32_t connection)
{
    auto s = db.query(
        (std::string(OpenColumns) + "WHERE server_id = ? AND number = ? ORDER BY id").c_str(),
        server.key, connection);
    return readOpens(db, server, s);
}

// Grouped by connection, and within one in the order the files were opened; connection 0 comes
// first.
QList<OpenFile> allOpenFiles(db::Database &db, const servers::Server &server)
{
    auto s = db.query(
        (std::string(OpenColumns) + "WHERE server_id = ? ORDER BY number, id").c_str(), server.key);
    return readOpens(db, server, s);
}

// For callers that have only the file: the server is found through its volume, and an unknown one
// gives an empty list.
QList<OpenFile> fileUsers(db::Database &db, const fs::Location &file)
{
    const auto server = servers::byKey(db, file.volume.serverKey);
    if (!server)
        return {};
    return fileUsers(db, *server, file);
}

QList<OpenFile> fileUsers(db::Database &db, const servers::Server &server, const fs::Location &file)
{
    // Another server's file has no users here; without this test its opens would be listed under
    // the wrong server.
    if (file.volume.serverKey != server.key)
        return {};
    // Most files asked about are open nowhere, and most volumes hold no open file at all: which
    // do is kept until a file is opened or closed, or another program commits.
    using Kept = std::map<std::int64_t, bool>;
    static const std::string keptName = "stations::volumesWithOpens";
    // The map remembers for each volume asked about whether it holds any open file, and is filled
    // one volume at a time. When keptFrom gives no map, the full query below simply runs; the
    // answer is the same, only slower.
    if (Kept *kept = db.keptFrom<Kept>(keptName, {"open_files"})) {
        auto it = kept->find(file.volume.key);
        if (it == kept->end())
            it = kept->emplace(file.volume.key,
                               db.query("SELECT 1 FROM open_files WHERE volume_id = ? LIMIT 1",
                                        file.volume.key)
                                   .step())
                     .first;
        // A volume without opens is answered here, without the query by path or the resolving that
        // readOpens does.
        if (!it->second)
            return {};
    }
    static const std::string sql =
        std::string(OpenColumns) + "WHERE volume_id = ? AND path_key = ? ORDER BY number, id";
    auto s = db.query(sql.c_str(), file.volume.key, fs::detail::pathKey(file.path));
    return readOpens(db, server, s);
}

// Names are cut to 128 bytes here and in unlock, so a longer name given to both still matches.
// Keep the two limits equal.
void lock(db::Database &db, const servers::Server &server, std::uint32_t connection,
          const LogicalLock &lock)
{
    db.query("INSERT INTO logical_locks (server_id, number, task, status, name) "
             "VALUES (?, ?, ?, ?, ?)",
             server.key, connection, lock.task, lock.status, lock.name.left(128))
        .run();
}

// Removes all of the connection's locks of that name, whatever their task or status, unlike
// closeSemaphore, which ends one open at a time.
bool unlock(db::Database &db, const servers::Server &server, std::uint32_t connection,
            const QByteArray &name)
{
    db.query("DELETE FROM logical_locks WHERE server_id = ? AND number = ? AND name = ?",
             server.key, connection, name.left(128))
        .run();
    return changed(db);
}

QList<LogicalLock> logicalLocks(db::Database &db, const servers::Server &server,
                                std::uint32_t connection)
{
    QList<LogicalLock> list;
    auto s = db.query("SELECT task, status, name FROM logical_locks WHERE server_id = ? AND "
                      "number = ? ORDER BY id",
                      server.key, connection);
    while (s.step())
        list.append(LogicalLock{std::uint16_t(s.int64(0)), std::uint8_t(s.int64(1)), s.blob(2)});
    return list;
}

// Creates the semaphore if need be, then adds an open to it. OR IGNORE leaves an existing
// semaphore alone, so value counts only for the one who opens it first.
void openSemaphore(db::Database &db, const servers::Server &server, std::uint32_t connection,
                   const QByteArray &name, int value, std::uint16_t task)
{
    const QByteArray n = name.left(128);
    db.query("INSERT OR IGNORE INTO semaphores (server_id, name, value) VALUES (?, ?, ?)",
             server.key, n, value)
        .run();
    // The id is looked up by name, since after an ignored INSERT the last inserted id would belong
    // to some other row.
    db.query("INSERT INTO semaphore_opens (semaphore_id, server_id, number, task) "
             "SELECT id, ?, ?, ? FROM semaphores WHERE server_id = ? AND name = ?",
             server.key, connection, task, server.key, n)
        .run();
}

// LIMIT 1 closes a single open: a connection that opened the semaphore twice has to close it
// twice. False means it had none open.
bool closeSemaphore(db::Database &db, const servers::Server &server, std::uint32_t connection,
                    const QByteArray &name)
{
    db.query("DELETE FROM semaphore_opens WHERE id = (SELECT o.id FROM semaphore_opens o "
             "JOIN semaphores s ON s.id = o.semaphore_id WHERE s.server_id = ? AND s.name = ? "
             "AND o.number = ? LIMIT 1)",
             server.key, name.left(128), connection)
        .run();
    return changed(db);
}

// Sets the value for all who have the semaphore open. An unknown name changes nothing and is not
// reported.
void setSemaphoreValue(db::Database &db, const servers::Server &server, const QByteArray &name,
                       int value)
{
    db.query("UPDATE semaphores SET value = ? WHERE server_id = ? AND name = ?", value, server.key,
             name.left(128))
        .run();
}

// One element per open of this connection, so a semaphore opened twice is listed twice. The
// subquery counts the opens of all connections, not just of this one.
QList<Semaphore> semaphores(db::Database &db, const servers::Server &server,
                            std::uint32_t connection)
{
    QList<Semaphore> list;
    auto s = db.query("SELECT s.name, s.value, (SELECT COUNT(*) FROM semaphore_opens a WHERE "
                      "a.semaphore_id = s.id), o.task FROM semaphore_opens o JOIN semaphores s "
                      "ON s.id = o.semaphore_id WHERE o.server_id = ? AND o.number = ? "
                      "ORDER BY o.id",
                      server.key, connection);
    while (s.step())
        list.append(Semaphore{s.blob(0), int(s.int64(1)), std::uint16_t(s.int64(2)),
                              std::uint16_t(s.int64(3))});
    return list;
}

// Start and end are stored as given, without a look at overlapping locks or at whether the
// connection has the file open.
void lockRecord(db::Database &db, const servers::Server &server, const fs::Location &file,
                const RecordLock &lock)
{
    db.query("INSERT INTO record_locks (volume_id, path_key, server_id, number, task, lock_type, "
             "record_start, record_end) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             file.volume.key, fs::detail::pathKey(file.path), server.key, lock.connection,
             lock.task, lock.lockType, lock.start, lock.end)
        .run();
}

// The connection is bound twice: as NULL the first test holds for all rows and the locks of all
// connections come back, otherwise the second picks out one.
QList<RecordLock> recordLocks(db::Database &db, const fs::Location &file,
                              std::optional<std::uint32_t> connection)
{
    QList<RecordLock> list;
    auto s = db.query("SELECT number, task, lock_type, record_start, record_end FROM record_locks "
                      "WHERE volume_id = ? AND path_key = ? AND (? IS NULL OR number = ?) "
                      "ORDER BY number, id",
                      file.volume.key, fs::detail::pathKey(file.path), connection, connection);
    while (s.step())
        list.append(RecordLock{std::uint32_t(s.int64(0)), std::uint16_t(s.int64(1)),
                               std::uint8_t(s.int64(2)), std::uint32_t(s.int64(3)),
                               std::uint32_t(s.int64(4))});
    return list;
}

Delivery deliver(db::Database &db, const servers::Server &server, std::uint32_t connection,
                 const QByteArray &text, bool fromConsole, const QDateTime &now)
{
    auto s = db.query("SELECT refuses_messages FROM server_connections WHERE server_id = ? AND "
                      "number = ?",
                      server.key, connection);
    // Connection 0 gets no messages, even if it has a row. The step must come before
    // refuses_messages is read, so a missing connection is reported ahead of a refusal.
    if (connection == 0 || !s.step())
        return Delivery::NoConnection;
    if (s.integer(0) != 0)
        return Delivery::Refused;
    db.query("INSERT INTO messages (server_id, number, time, from_console, text) "
             "VALUES (?, ?, ?, ?, ?)",
             server.key, connection, now.toMSecsSinceEpoch(), fromConsole, text)
        .run();
    return Delivery::Delivered;
}

// In the order they were stored, for one connection or, without a number, for all of the server's.
// Reading does not remove them.
QList<Message> messages(db::Database &db, const servers::Server &server,
                        std::optional<std::uint32_t> connection)
{
    QList<Message> list;
    auto s = db.query("SELECT number, time, from_console, text FROM messages WHERE server_id = ? "
                      "AND (? IS NULL OR number = ?) ORDER BY id",
                      server.key, connection, connection);
    while (s.step())
        list.append(
            Message{std::uint32_t(s.int64(0)), fromMs(s.int64(1)), s.integer(2) != 0, s.blob(3)});
    return list;
}

bool clear(db::Database &db, const servers::Server &server, std::uint32_t number)
{
    // Connection 0 cannot be cleared; the answer is the same false as for a number without a
    // connection.
    if (number == 0)
        return false;
    // The table's trigger takes the connection's files, locks, semaphores and messages with it.
    return conntable::clearConnection(db, server.key, number);
}

std::optional<QByteArray> pathComponents(db::Database &db, const fs::Volume &volume,
                                         std::uint32_t dirEntry, std::uint8_t nameSpace)
{
    // DOS names exist on all volumes, long ones only where the volume has that name space; any
    // other name space has no answer.
    if (nameSpace != nwc::NsDos && (nameSpace != nwc::NsLong || !volume.longNameSpace))
        return std::nullopt;
    const auto server = servers::byKey(db, volume.serverKey);
    if (!server || dirEntry == 0)
        return std::nullopt;
    // An entry with a row keeps its number; one without is numbered from its path, and those
    // a server is asked about are the files held open.
    std::optional<QString> key;
    {
        auto s = db.query("SELECT path_key FROM entries WHERE volume_id = ? AND entry_number = ?",
                          volume.key, dirEntry);
        if (s.step())
            key = s.text(0);
    }
    if (!key) {
        // Computes the number of each distinct open path until one matches. A file that has
        // neither a row in entries nor an open cannot be found by its number.
        auto s =
            db.query("SELECT DISTINCT path_key FROM open_files WHERE volume_id = ?", volume.key);
        while (!key && s.step())
            if (fs::detail::numberOf(s.text(0)) == dirEntry)
                key = s.text(0);
    }
    if (!key)
        return std::nullopt;
    const auto location = locationOfKey(db, *server, volume, *key);
    if (!location || location->isRoot())
        return std::nullopt;
    // Each component is a length byte and then the name: PUBLIC\NDIR.EXE becomes 6, PUBLIC, 8,
    // NDIR.EXE, 16 bytes in all. The volume's name is not part of it.
    QByteArray components;
    QString at;
    for (const QString &part : location->path.split(u'\\', Qt::SkipEmptyParts)) {
        at = fs::detail::childPath(at, part);
        const auto e = fs::entry(db, fs::Location{volume, at});
        // One entry missing along the way gives up the whole path; leaving a component out would
        // name another file.
        if (!e)
            return std::nullopt;
        const QByteArray name = nameSpace == nwc::NsDos ? e->dosName : e->longName;
        // The length has to fit its one byte, and a length of 0 would be a component without a
        // name.
        if (name.isEmpty() || name.size() > 255)
            return std::nullopt;
        components.append(char(name.size()));
        components.append(name);
    }
    // The components together, length bytes included, are also held to 255 bytes; a deeper path
    // gives no answer rather than a shortened one.
    if (components.size() > 255)
        return std::nullopt;
    return components;
}

} // namespace lab::server::stations
