/*
 * Reads and writes the rows of servers and bindery_objects and turns their keys into the ids a
 * client sees. create picks a free id base, inserts the server row and, for a server without a
 * tree, adds its first bindery objects; the bindery functions take the Server that create or a
 * lookup returned. They go one of two ways on isNds: to the NDS entries directly in the bindery
 * context, or to the rows of bindery_objects. A Server is a snapshot, so setUp or down on its key
 * does not change a copy already read.
 */
#include "lab/server/Servers.h"

#include "lab/db/LabLog.h"
#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Password.h"

#include <nwclient/Bindery.h>

namespace lab::server::servers {

namespace {

constexpr int MaxServerNameLength = 47;
// An id is the base in the top byte and the key in the low 24 bits; BinderyKeyFlag is the highest
// of those bits. With base 0x12000000, NDS key 5 gives 0x12000005 and bindery row 5 gives
// 0x12800005.
constexpr std::uint32_t KeyMask = 0x00FFFFFF;
constexpr std::uint32_t BinderyKeyFlag = 0x00800000;
// Bases run from 0x11 to 0xFE; 0xFF is kept for the special trustees.
constexpr std::uint32_t FirstBase = 0x11;
constexpr std::uint32_t LastBase = 0xFE;

// readServer reads these columns by position, so a change of order or number here needs the same
// change there.
constexpr const char *ServerColumns = "id, name, major, minor, tree_id, bindery_context_id, "
                                      "serial, licensed, up, id_base";

Server readServer(const db::Statement &s)
{
    Server r;
    r.key = s.int64(0);
    r.name = s.text(1);
    r.major = s.integer(2);
    r.minor = s.integer(3);
    r.tree = s.optionalInt64(4);
    r.binderyContext = s.optionalInt64(5);
    r.serial = std::uint32_t(s.int64(6));
    r.licensedConnections = s.integer(7);
    r.up = s.integer(8) != 0;
    r.idBase = std::uint32_t(s.int64(9));
    return r;
}

std::optional<Server> selectOne(db::Database &db, const char *where, const auto &arg)
{
    auto s = db.query(
        (std::string("SELECT ") + ServerColumns + " FROM servers WHERE " + where).c_str(), arg);
    if (!s.step())
        return std::nullopt;
    return readServer(s);
}

// A believable serial number that stays the same for a server of the same name.
std::uint32_t serialFromName(const QString &name)
{
    // FNV-1a hash, fed with UTF-16 units instead of bytes. The remainder is 0 to 89999998, so the
    // serial lies between 10000000 and 99999998 and has eight digits.
    std::uint32_t h = 2166136261u;
    for (const QChar c : name.toUpper()) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return 10000000 + h % 89999999;
}

// Walks the used bases in rising order for as long as they follow on without a gap and returns the
// first one free. With 0x11, 0x12 and 0x14 in use it stops at 0x13; an empty table gives 0x11. The
// order of the query is what makes the first mismatch a gap.
std::uint32_t freeBase(db::Database &db)
{
    auto s = db.query("SELECT id_base FROM servers ORDER BY id_base");
    std::uint32_t next = FirstBase << 24;
    while (s.step() && std::uint32_t(s.int64(0)) == next)
        next += 1u << 24;
    if (next > (LastBase << 24))
        throw LabError("the lab holds too many servers");
    return next;
}

std::uint16_t binderyTypeOfClass(const QString &baseClass)
{
    if (baseClass.compare(QStringLiteral("User"), Qt::CaseInsensitive) == 0)
        return nwc::ObjectTypeUser;
    if (baseClass.compare(QStringLiteral("Group"), Qt::CaseInsensitive) == 0)
        return nwc::ObjectTypeGroup;
    return 0;
}

// Server and bindery names are shown in capitals. Letter by letter, as the server does it:
// a letter never grows into two ("ß" stays), so a name always finds itself again.
QString upperName(const QString &name)
{
    QList<uint> letters = name.toUcs4();
    for (uint &c : letters)
        c = QChar::toUpper(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(letters.constData()),
                             letters.size());
}

// The test against 0 keeps AnyType from matching containers and other classes that have no bindery
// type.
bool typeMatches(std::uint16_t wanted, std::uint16_t actual)
{
    return actual != 0 && (wanted == AnyType || wanted == actual);
}

} // namespace

std::optional<Server> find(db::Database &db, const QString &name)
{
    return selectOne(db, "name_key = ?", db::nameKey(name));
}

std::optional<Server> byKey(db::Database &db, std::int64_t key)
{
    return selectOne(db, "id = ?", key);
}

Server require(db::Database &db, const QString &name)
{
    auto s = find(db, name);
    if (!s)
        throw LabError("no server " + name.toStdString());
    return *s;
}

QList<Server> all(db::Database &db)
{
    QList<Server> list;
    auto s =
        db.query((std::string("SELECT ") + ServerColumns + " FROM servers ORDER BY name").c_str());
    while (s.step())
        list.append(readServer(s));
    return list;
}

Server create(db::Database &db, const ServerSettings &settings)
{
    // Folded first, so that the length check, the stored name and the file server's own bindery
    // object all work on the same spelling.
    const QString name = upperName(settings.name);
    if (name.isEmpty() || name.size() > MaxServerNameLength || name.contains(u' '))
        throw LabError("not a server name: " + settings.name.toStdString());
    if (find(db, name))
        throw LabError("the server " + name.toStdString() + " exists already");
    std::optional<std::int64_t> tree;
    std::optional<directory::Key> context;
    if (!settings.tree.isEmpty()) {
        tree = directory::findTree(db, settings.tree);
        if (!tree)
            throw LabError("no tree " + settings.tree.toStdString());
        if (!settings.binderyContext.isEmpty())
            context = directory::ensureContainer(db, *tree, settings.binderyContext);
    } else if (!settings.binderyContext.isEmpty()) {
        throw LabError("a bindery server has no bindery context");
    }
    db.query("INSERT INTO servers (name, name_key, major, minor, tree_id, bindery_context_id, "
             "serial, licensed, up, id_base) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             name, db::nameKey(name), settings.major, settings.minor, tree, context,
             settings.serial ? settings.serial : serialFromName(name), settings.licensedConnections,
             settings.up, freeBase(db))
        .run();
    // Read back through byKey, so that the caller gets the id base and serial chosen during the
    // insert. The bindery objects below need server.key, so the row has to come first.
    Server server = *byKey(db, db.lastInsertId());
    if (!server.isNds()) {
        // Every bindery holds these from the day the server was installed.
        createBinderyObject(db, server, name, nwc::ObjectTypeFileServer, QString());
        createBinderyObject(db, server, QStringLiteral("SUPERVISOR"), nwc::ObjectTypeUser,
                            settings.supervisorPassword);
        createBinderyObject(db, server, QStringLiteral("GUEST"), nwc::ObjectTypeUser, QString());
        createBinderyObject(db, server, QStringLiteral("EVERYONE"), nwc::ObjectTypeGroup,
                            QString());
    }
    qCInfo(db::logModel) << "created server" << name << settings.major << settings.minor
                         << (settings.tree.isEmpty() ? QStringLiteral("bindery") : settings.tree);
    return server;
}

void setUp(db::Database &db, std::int64_t key, bool up)
{
    db.query("UPDATE servers SET up = ? WHERE id = ?", up, key).run();
}

// A key with no server row counts as enabled, here and in ttsEnabled.
bool loginEnabled(db::Database &db, std::int64_t key)
{
    auto s = db.query("SELECT login_enabled FROM servers WHERE id = ?", key);
    return !s.step() || s.integer(0) != 0;
}

void setLoginEnabled(db::Database &db, std::int64_t key, bool enabled)
{
    db.query("UPDATE servers SET login_enabled = ? WHERE id = ?", enabled, key).run();
}

bool ttsEnabled(db::Database &db, std::int64_t key)
{
    auto s = db.query("SELECT tts_enabled FROM servers WHERE id = ?", key);
    return !s.step() || s.integer(0) != 0;
}

void setTtsEnabled(db::Database &db, std::int64_t key, bool enabled)
{
    db.query("UPDATE servers SET tts_enabled = ? WHERE id = ?", enabled, key).run();
}

void down(db::Database &db, std::int64_t key)
{
    // The refs are gathered first and the inner block ends the query, so this statement is no
    // longer reading ws_connections while conntable::detach runs for each of them.
    QList<nwc::ConnRef> refs;
    {
        auto s = db.query("SELECT ref FROM ws_connections WHERE server_id = ?", key);
        while (s.step())
            refs.append(nwc::ConnRef(s.int64(0)));
    }
    for (nwc::ConnRef ref : refs)
        conntable::detach(db, ref);
    db.query("DELETE FROM server_connections WHERE server_id = ?", key).run();
    setUp(db, key, false);
    qCInfo(db::logModel) << "server" << key << "is down";
}

// Switches logins and transaction tracking back on before the server counts as up, so a DISABLE
// LOGIN from the last run does not last over a restart.
void bringUp(db::Database &db, std::int64_t key)
{
    setLoginEnabled(db, key, true);
    setTtsEnabled(db, key, true);
    setUp(db, key, true);
    qCInfo(db::logModel) << "server" << key << "is up";
}

void restart(db::Database &db, std::int64_t key)
{
    down(db, key);
    bringUp(db, key);
}

ServerInfo info(db::Database &db, const Server &server)
{
    ServerInfo i;
    i.name = server.name;
    i.major = server.major;
    i.minor = server.minor;
    if (server.tree)
        i.tree = directory::treeName(db, *server.tree);
    if (server.binderyContext)
        i.binderyContext = directory::renderFull(db, *server.binderyContext);
    i.serial = server.serial;
    i.licensedConnections = server.licensedConnections;
    i.up = server.up;
    i.loginEnabled = loginEnabled(db, server.key);
    i.ttsEnabled = ttsEnabled(db, server.key);
    return i;
}

nwc::ObjectId objectId(const Server &server, directory::Key key)
{
    return server.idBase | (std::uint32_t(key) & KeyMask);
}

std::optional<directory::Key> objectKey(const Server &server, nwc::ObjectId id)
{
    // Turns away ids with another server's base and ids of bindery rows: with base 0x12000000,
    // 0x13000005 and 0x12800005 both give nothing, 0x12000005 gives key 5.
    if ((id & ~KeyMask) != server.idBase || (id & BinderyKeyFlag))
        return std::nullopt;
    return directory::Key(id & KeyMask);
}

std::int64_t createBinderyObject(db::Database &db, const Server &server, const QString &name,
                                 std::uint16_t type, const QString &password)
{
    if (server.isNds())
        throw LabError(server.name.toStdString() + " keeps its users in NDS");
    const QString upper = upperName(name);
    if (upper.isEmpty() || upper.size() > MaxServerNameLength)
        throw LabError("not a bindery name: " + name.toStdString());
    // Names are unique per type only: a user and a group may share one name.
    if (binderyByName(db, server, upper, type))
        throw LabError("the bindery of " + server.name.toStdString() + " holds " +
                       upper.toStdString() + " already");
    // No password leaves hash empty, and salt and hash are stored as NULL instead of the hash of
    // an empty text.
    std::optional<PasswordHash> hash;
    if (!password.isEmpty())
        hash = hashPassword(password);
    db.query("INSERT INTO bindery_objects (server_id, name, name_key, type, password_salt, "
             "password_hash) VALUES (?, ?, ?, ?, ?, ?)",
             server.key, upper, db::nameKey(upper), type,
             hash ? std::optional(hash->salt) : std::nullopt,
             hash ? std::optional(hash->hash) : std::nullopt)
        .run();
    const std::int64_t key = db.lastInsertId();
    // The key is known only after the insert. A key from 0x800000 up would overlap the flag bit in
    // the id, so it is refused; the row is already written then, and undoing it is left to the
    // caller's transaction.
    if (key >= std::int64_t(BinderyKeyFlag))
        throw LabError("the lab holds too many bindery objects");
    return key;
}

std::optional<BinderyObject> binderyByName(db::Database &db, const Server &server,
                                           const QString &name, std::uint16_t type)
{
    if (server.isNds()) {
        if (!server.binderyContext)
            return std::nullopt;
        auto e = directory::child(db, *server.binderyContext, name);
        if (!e || !typeMatches(type, binderyTypeOfClass(e->baseClass)))
            return std::nullopt;
        return BinderyObject{objectId(server, e->key), upperName(e->name),
                             binderyTypeOfClass(e->baseClass), e->key};
    }
    // With AnyType several types can hold the name; the order makes the one with the lowest type
    // number win, as only the first row is read.
    auto s = type == AnyType
                 ? db.query("SELECT id, name, type FROM bindery_objects WHERE server_id = ? "
                            "AND name_key = ? ORDER BY type",
                            server.key, db::nameKey(name))
                 : db.query("SELECT id, name, type FROM bindery_objects WHERE server_id = ? "
                            "AND name_key = ? AND type = ?",
                            server.key, db::nameKey(name), type);
    if (!s.step())
        return std::nullopt;
    return BinderyObject{server.idBase | BinderyKeyFlag | std::uint32_t(s.int64(0)), s.text(1),
                         std::uint16_t(s.integer(2)), s.int64(0)};
}

std::optional<BinderyObject> binderyById(db::Database &db, const Server &server, nwc::ObjectId id)
{
    if ((id & ~KeyMask) != server.idBase)
        return std::nullopt;
    if (server.isNds()) {
        auto key = objectKey(server, id);
        auto e = key ? directory::entry(db, *key) : std::nullopt;
        // An entry counts only while it sits directly in the bindery context and is a user or
        // group, the same rule binderyByName and binderyObjects keep; anything else may have an id
        // but is not in the bindery.
        if (!e || !server.binderyContext || e->parent != server.binderyContext ||
            binderyTypeOfClass(e->baseClass) == 0)
            return std::nullopt;
        return BinderyObject{id, upperName(e->name), binderyTypeOfClass(e->baseClass), e->key};
    }
    if (!(id & BinderyKeyFlag))
        return std::nullopt;
    // Both the base and the flag are taken off to get back the row id: 0x12800005 becomes 5.
    auto s = db.query("SELECT id, name, type FROM bindery_objects WHERE server_id = ? AND id = ?",
                      server.key, std::int64_t(id & KeyMask & ~BinderyKeyFlag));
    if (!s.step())
        return std::nullopt;
    return BinderyObject{id, s.text(1), std::uint16_t(s.integer(2)), s.int64(0)};
}

QList<BinderyObject> binderyObjects(db::Database &db, const Server &server)
{
    QList<BinderyObject> list;
    if (server.isNds()) {
        if (!server.binderyContext)
            return list;
        auto s =
            db.query("SELECT id, name, base_class FROM objects WHERE parent_id = ? ORDER BY id",
                     *server.binderyContext);
        while (s.step()) {
            const std::uint16_t type = binderyTypeOfClass(s.text(2));
            if (type != 0)
                list.append(BinderyObject{objectId(server, s.int64(0)), upperName(s.text(1)), type,
                                          s.int64(0)});
        }
        return list;
    }
    auto s = db.query("SELECT id, name, type FROM bindery_objects WHERE server_id = ? ORDER BY id",
                      server.key);
    while (s.step())
        list.append(BinderyObject{server.idBase | BinderyKeyFlag | std::uint32_t(s.int64(0)),
                                  s.text(1), std::uint16_t(s.integer(2)), s.int64(0)});
    return list;
}

bool checkBinderyPassword(db::Database &db, const Server &server, const BinderyObject &object,
                          const QString &password)
{
    // object has to come from a lookup on the same server, as its key is an NDS object on one kind
    // of server and a bindery_objects row on the other.
    if (server.isNds())
        return directory::checkPassword(db, object.key, password);
    auto s = db.query("SELECT password_salt, password_hash FROM bindery_objects WHERE id = ?",
                      object.key);
    // A missing row fails here; for an object stored without a password both columns are NULL and
    // passwordMatches decides.
    return s.step() && passwordMatches(password, s.blob(0), s.blob(1));
}

namespace {

QList<nwc::ObjectId> references(db::Database &db, const Server &server, directory::Key key,
                                const char *attribute)
{
    // The ids keep the order of the stored values, and a value given twice appears once, at its
    // first place: refs 7, 9, 7 give two ids. Targets are not checked against the bindery context,
    // so binderyById may give nothing for one of them.
    QList<nwc::ObjectId> ids;
    auto s = db.query("SELECT v.ref_id FROM attributes a JOIN attribute_values v ON "
                      "v.attribute_id = a.id WHERE a.object_id = ? AND a.name = ? AND "
                      "v.ref_id IS NOT NULL ORDER BY v.position",
                      key, attribute);
    while (s.step()) {
        const nwc::ObjectId id = objectId(server, s.int64(0));
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace

QList<nwc::ObjectId> groupMembers(db::Database &db, const Server &server,
                                  const BinderyObject &group)
{
    if (group.type != nwc::ObjectTypeGroup)
        return {};
    if (server.isNds())
        return references(db, server, group.key, "Member");
    // No membership is read from the database for a bindery server: EVERYONE is worked out from
    // the present users, and every other group comes back empty.
    QList<nwc::ObjectId> ids;
    if (group.name.compare(u"EVERYONE", Qt::CaseInsensitive) == 0)
        for (const BinderyObject &o : binderyObjects(db, server))
            if (o.type == nwc::ObjectTypeUser)
                ids.append(o.id);
    return ids;
}

QList<nwc::ObjectId> groupsOf(db::Database &db, const Server &server, const BinderyObject &user)
{
    if (user.type != nwc::ObjectTypeUser)
        return {};
    if (server.isNds())
        return references(db, server, user.key, "Group Membership");
    // The mirror of groupMembers: a user of a bindery server is in EVERYONE and in no other group,
    // and in none if that object is not there.
    if (const auto everyone =
            binderyByName(db, server, QStringLiteral("EVERYONE"), nwc::ObjectTypeGroup))
        return {everyone->id};
    return {};
}

} // namespace lab::server::servers
