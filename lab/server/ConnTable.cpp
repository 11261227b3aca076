/*
 * Keeps connections in two tables: server_connections has a row for each connection a server sees,
 * keyed by server and number, and ws_connections has one for each that the workstation itself
 * holds, keyed by reference. attach() fills both, while addStation() fills just the server's side,
 * for other stations. Removal starts from the server's row, and detach() then passes on the
 * primary mark. The workstation's identity and its default name contexts are kept here as well.
 * All state is in the database, so steps that belong together must share the caller's transaction.
 */
#include "lab/server/ConnTable.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/Statistics.h"

namespace lab::server::conntable {

namespace {

// References look like nothing else the client hands out (connection numbers, handles), so
// that mixing them up shows at once.
constexpr nwc::ConnRef FirstRef = 0x4E570001;

// readConnection() reads these columns by position, so the order here and there must change
// together. The text ends in a space because callers append their own WHERE or ORDER BY.
constexpr const char *ConnectionQuery =
    "SELECT w.ref, w.server_id, w.number, w.permanent, w.is_primary, c.auth_state, c.user_id "
    "FROM ws_connections w JOIN server_connections c "
    "ON c.server_id = w.server_id AND c.number = w.number ";

Connection readConnection(const db::Statement &s)
{
    Connection c;
    c.ref = nwc::ConnRef(s.int64(0));
    c.server = s.int64(1);
    c.number = std::uint32_t(s.int64(2));
    c.permanent = s.integer(3) != 0;
    c.primary = s.integer(4) != 0;
    c.authState = std::uint32_t(s.int64(5));
    c.userId = nwc::ObjectId(s.int64(6));
    return c;
}

// The tail must hold exactly one placeholder, for arg. When several rows match, the first is
// taken.
std::optional<Connection> selectOne(db::Database &db, const char *tail, std::int64_t arg)
{
    auto s = db.query((std::string(ConnectionQuery) + tail).c_str(), arg);
    if (!s.step())
        return std::nullopt;
    return readConnection(s);
}

// Walks the numbers in rising order and stops at the first gap: 1, 2, 4 gives 3, while 2, 3 or no
// rows at all gives 1. A number freed by a detach is therefore given out again.
std::uint32_t lowestFreeNumber(db::Database &db, std::int64_t server)
{
    auto s = db.query("SELECT number FROM server_connections WHERE server_id = ? ORDER BY number",
                      server);
    std::uint32_t candidate = 1;
    while (s.step() && std::uint32_t(s.int64(0)) == candidate)
        ++candidate;
    return candidate;
}

// Finding the number and inserting the row must happen in one write transaction, or two callers
// could pick the same number.
std::uint32_t insertServerConnection(db::Database &db, std::int64_t server, const QDateTime &now)
{
    const std::uint32_t number = lowestFreeNumber(db, server);
    db.query("INSERT INTO server_connections (server_id, number, attach_time) VALUES (?, ?, ?)",
             server, number, now.toMSecsSinceEpoch())
        .run();
    statistics::noteConnection(db, server);
    return number;
}

// Unlike connection numbers, references are not reused after a detach, since the last one given is
// remembered in meta. An old reference therefore cannot come to mean a newer connection.
nwc::ConnRef takeRef(db::Database &db)
{
    auto s = db.query("SELECT value FROM meta WHERE key = 'last_conn_ref'");
    // Starts one below FirstRef, so that the increment makes the very first reference 0x4E570001.
    const std::int64_t last = s.step() ? s.int64(0) : std::int64_t(FirstRef) - 1;
    const std::int64_t ref = last + 1;
    db.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('last_conn_ref', ?)", ref).run();
    return nwc::ConnRef(ref);
}

QDateTime fromMs(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

std::optional<Connection> find(db::Database &db, nwc::ConnRef ref)
{
    // 0 stands for no connection, so it is answered without a query.
    if (ref == 0)
        return std::nullopt;
    return selectOne(db, "WHERE w.ref = ?", ref);
}

// References rise with each attach, so the lowest one is the workstation's oldest connection to
// the server.
std::optional<Connection> findByServer(db::Database &db, std::int64_t server)
{
    return selectOne(db, "WHERE w.server_id = ? ORDER BY w.ref LIMIT 1", server);
}

// Steps through the references in rising order: start with 0 and pass each answer back in. It
// compares values, so a scan can go on after the connection it stands on has been detached.
std::optional<nwc::ConnRef> next(db::Database &db, nwc::ConnRef after)
{
    auto s = db.query("SELECT MIN(ref) FROM ws_connections WHERE ref > ?", after);
    s.step();
    // MIN gives one row even when nothing matches, with NULL in it, so the end shows in the value
    // and not in step().
    if (s.isNull(0))
        return std::nullopt;
    return nwc::ConnRef(s.int64(0));
}

std::optional<nwc::ConnRef> primary(db::Database &db)
{
    auto s = db.query("SELECT ref FROM ws_connections WHERE is_primary = 1");
    if (!s.step())
        return std::nullopt;
    return nwc::ConnRef(s.int64(0));
}

QList<Connection> all(db::Database &db)
{
    QList<Connection> list;
    auto s = db.query((std::string(ConnectionQuery) + "ORDER BY w.ref").c_str());
    while (s.step())
        list.append(readConnection(s));
    return list;
}

nwc::ConnRef attach(db::Database &db, std::int64_t server, const QDateTime &now, Lifetime lifetime)
{
    const std::uint32_t number = insertServerConnection(db, server, now);
    const nwc::ConnRef ref = takeRef(db);
    const bool permanent = lifetime == Lifetime::Permanent;
    // The connection becomes primary only when no other is: the first attach gets the mark, and
    // later ones leave it where it is.
    db.query("INSERT INTO ws_connections (ref, server_id, number, permanent, is_primary) "
             "VALUES (?, ?, ?, ?, NOT EXISTS (SELECT 1 FROM ws_connections WHERE is_primary = 1))",
             ref, server, number, permanent)
        .run();
    qCInfo(db::logModel) << "attached" << Qt::hex << ref << Qt::dec << "as connection" << number
                         << "of server" << server << (permanent ? "" : "(temporary)");
    return ref;
}

// Adds a connection that has no workstation reference, so find(), next() and all() do not show it,
// but serverConnections() does. With AuthNone the given user is not stored and no login time is
// set.
std::uint32_t addStation(db::Database &db, std::int64_t server, const QDateTime &now,
                         nwc::ObjectId userId, std::uint32_t authState)
{
    const std::uint32_t number = insertServerConnection(db, server, now);
    if (authState != AuthNone)
        db.query("UPDATE server_connections SET auth_state = ?, user_id = ?, login_time = ? "
                 "WHERE server_id = ? AND number = ?",
                 authState, userId, now.toMSecsSinceEpoch(), server, number)
            .run();
    return number;
}

// Overwrites any earlier login on the connection, its time included.
void authenticate(db::Database &db, const Connection &c, std::uint32_t authState,
                  nwc::ObjectId userId, const QDateTime &now)
{
    db.query("UPDATE server_connections SET auth_state = ?, user_id = ?, login_time = ? "
             "WHERE server_id = ? AND number = ?",
             authState, userId, now.toMSecsSinceEpoch(), c.server, c.number)
        .run();
}

// The connection stays attached under the same number; just the login is taken off it.
void logout(db::Database &db, const Connection &c)
{
    db.query("UPDATE server_connections SET auth_state = 0, user_id = 0, login_time = NULL "
             "WHERE server_id = ? AND number = ?",
             c.server, c.number)
        .run();
}

void setPermanent(db::Database &db, nwc::ConnRef ref)
{
    db.query("UPDATE ws_connections SET permanent = 1 WHERE ref = ?", ref).run();
}

// An unknown reference is quietly ignored. The connection is read before the delete because its
// number and primary mark are needed afterwards.
void detach(db::Database &db, nwc::ConnRef ref)
{
    auto c = find(db, ref);
    if (!c)
        return;
    // The workstation's row has to go along with this one: the choice of a new primary below looks
    // at the rows that remain.
    db.query("DELETE FROM server_connections WHERE server_id = ? AND number = ?", c->server,
             c->number)
        .run();
    // The mark goes to the oldest remaining connection. When none is left, MIN is NULL, nothing
    // matches and there is no primary until the next attach.
    if (c->primary)
        db.exec("UPDATE ws_connections SET is_primary = 1 "
                "WHERE ref = (SELECT MIN(ref) FROM ws_connections)");
    qCInfo(db::logModel) << "detached" << Qt::hex << ref;
}

QList<ServerConnection> serverConnections(db::Database &db, std::int64_t server)
{
    QList<ServerConnection> list;
    // The left join keeps stations without a workstation row; their wsRef stays unset.
    auto s = db.query("SELECT c.number, c.user_id, c.auth_state, c.attach_time, c.login_time, "
                      "w.ref, c.last_request, c.open_files FROM server_connections c "
                      "LEFT JOIN ws_connections w "
                      "ON w.server_id = c.server_id AND w.number = c.number "
                      "WHERE c.server_id = ? ORDER BY c.number",
                      server);
    while (s.step()) {
        ServerConnection c;
        c.number = std::uint32_t(s.int64(0));
        c.userId = nwc::ObjectId(s.int64(1));
        c.authState = std::uint32_t(s.int64(2));
        c.attachTime = fromMs(s.int64(3));
        if (auto t = s.optionalInt64(4))
            c.loginTime = fromMs(*t);
        if (auto r = s.optionalInt64(5))
            c.wsRef = nwc::ConnRef(*r);
        if (auto t = s.optionalInt64(6))
            c.lastRequest = fromMs(*t);
        c.openFiles = std::uint32_t(s.int64(7));
        list.append(c);
    }
    return list;
}

// Takes the first time that is set, in the order last request, login, attach. A station that has
// logged in but made no request yet counts from its login.
QDateTime lastActivity(const ServerConnection &c)
{
    if (c.lastRequest)
        return *c.lastRequest;
    return c.loginTime ? *c.loginTime : c.attachTime;
}

bool setActivity(db::Database &db, std::int64_t server, std::uint32_t number,
                 const std::optional<QDateTime> &lastRequest, std::uint32_t openFiles)
{
    // An update of a missing row would change nothing without a word, so the row is looked up
    // first to be able to answer false.
    if (!db.query("SELECT 1 FROM server_connections WHERE server_id = ? AND number = ?", server,
                  number)
             .step())
        return false;
    // Without a lastRequest the column is set to NULL, which clears an earlier time.
    db.query("UPDATE server_connections SET last_request = ?, open_files = ? "
             "WHERE server_id = ? AND number = ?",
             lastRequest ? std::optional(lastRequest->toMSecsSinceEpoch()) : std::nullopt,
             openFiles, server, number)
        .run();
    return true;
}

bool clearConnection(db::Database &db, std::int64_t server, std::uint32_t number)
{
    auto ws = db.query("SELECT ref FROM ws_connections WHERE server_id = ? AND number = ?", server,
                       number);
    // A connection the workstation holds goes through detach(), so that its primary mark is passed
    // on; any other is simply deleted below.
    if (ws.step()) {
        detach(db, nwc::ConnRef(ws.int64(0)));
        return true;
    }
    auto exists = db.query("SELECT 1 FROM server_connections WHERE server_id = ? AND number = ?",
                           server, number);
    if (!exists.step())
        return false;
    db.query("DELETE FROM server_connections WHERE server_id = ? AND number = ?", server, number)
        .run();
    qCInfo(db::logModel) << "cleared connection" << number << "of server" << server;
    return true;
}

std::optional<Identity> identity(db::Database &db)
{
    // The join makes an identity whose user object is gone read as none.
    auto s =
        db.query("SELECT o.id, o.tree_id FROM ws_identity i JOIN objects o ON o.id = i.user_id "
                 "WHERE i.id = 1");
    if (!s.step())
        return std::nullopt;
    return Identity{s.int64(0), s.int64(1)};
}

void setIdentity(db::Database &db, directory::Key user)
{
    // The fixed id 1 keeps the table to one row, so a new identity replaces the old.
    db.query("INSERT OR REPLACE INTO ws_identity (id, user_id) VALUES (1, ?)", user).run();
}

void clearIdentity(db::Database &db)
{
    db.exec("DELETE FROM ws_identity");
}

std::optional<directory::Key> defaultNameContext(db::Database &db, std::int64_t tree)
{
    auto s = db.query("SELECT container_id FROM ws_name_contexts WHERE tree_id = ?", tree);
    if (!s.step())
        return std::nullopt;
    return s.int64(0);
}

void setDefaultNameContext(db::Database &db, std::int64_t tree, directory::Key container)
{
    // Each tree has one context, so setting another replaces it.
    db.query("INSERT OR REPLACE INTO ws_name_contexts (tree_id, container_id) VALUES (?, ?)", tree,
             container)
        .run();
}

} // namespace lab::server::conntable
