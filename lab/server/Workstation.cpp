/*
 * Finds a server by name or through its tree, reuses the connection already held to it or attaches
 * a new one, and marks that connection with a user's object id. A login branches on whether the
 * server is in a tree: bindery users are looked up on the server itself, NDS users in the tree's
 * directory. Both branches test user, password and disabled logins in that order and reach the
 * connection only afterwards, so a refused login attaches nothing. An NDS login also stores the
 * identity that authenticate later applies, without a password, to other connections within the
 * same tree.
 */
#include "lab/server/Workstation.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"

#include <nwclient/Bindery.h>
#include <nwclient/CompletionCodes.h>

namespace lab::server::workstation {

namespace {

// A server for a login that names only a tree: one this workstation is attached to already,
// else the first that is up.
std::optional<servers::Server> serverOfTree(db::Database &db, std::int64_t tree)
{
    std::optional<servers::Server> first;
    for (const servers::Server &s : servers::all(db)) {
        // s.tree is optional, and an empty one is unequal to every number, so servers outside any
        // tree drop out here together with those that are down.
        if (s.tree != tree || !s.up)
            continue;
        // An attached server wins over an earlier free one: with FS1 up but unattached and FS2
        // attached, the loop keeps FS1 in first, goes on and returns FS2.
        if (conntable::findByServer(db, s.key))
            return s;
        if (!first)
            first = s;
    }
    return first;
}

// The lifetime counts only for a connection made here. One that exists keeps its own, which is why
// loggedIn has to call setPermanent afterwards.
nwc::ConnRef connectionTo(db::Database &db, const servers::Server &server, const QDateTime &now,
                          conntable::Lifetime lifetime)
{
    if (auto c = conntable::findByServer(db, server.key))
        return c->ref;
    return conntable::attach(db, server.key, now, lifetime);
}

// Authenticates the connection to server as userId. A login keeps its connection whoever
// attached it: the user asked for it, not a program looking at the server for a moment.
nwc::ConnRef loggedIn(db::Database &db, const servers::Server &server, std::uint32_t authState,
                      nwc::ObjectId userId, const QDateTime &now)
{
    const nwc::ConnRef ref = connectionTo(db, server, now, conntable::Lifetime::Permanent);
    conntable::authenticate(db, *conntable::find(db, ref), authState, userId, now);
    conntable::setPermanent(db, ref);
    return ref;
}

// A login the server turns away while its console has logins disabled.
nwc::Completion refused(const servers::Server &server, const QString &user)
{
    qCInfo(db::logLogin) << user << "refused: logins to" << server.name << "are disabled";
    return nwc::cc::LoginLockout;
}

nwc::Completion loginBindery(db::Database &db, const servers::Server &server,
                             const LoginRequest &request, const QDateTime &now, nwc::ConnRef &ref)
{
    if (!server.up)
        return nwc::cc::NoSuchServer;
    auto user = servers::binderyByName(db, server, request.user, nwc::ObjectTypeUser);
    if (!user)
        return nwc::cc::NoSuchObject;
    if (!servers::checkBinderyPassword(db, server, *user, request.password))
        return nwc::cc::NdsFailedAuthentication;
    // Asked after the password, so a wrong password is answered as such even while logins are
    // disabled.
    if (!servers::loginEnabled(db, server.key))
        return refused(server, user->name);
    ref = loggedIn(db, server, AuthBindery, user->id, now);
    qCInfo(db::logLogin) << user->name << "logged in to" << server.name;
    return nwc::cc::Success;
}

nwc::Completion loginNds(db::Database &db, const servers::Server &server,
                         const LoginRequest &request, const QDateTime &now, nwc::ConnRef &ref)
{
    const std::int64_t tree = *server.tree;
    auto parsed = nds::parseName(request.user);
    std::optional<directory::Key> key;
    // [Root] parses as a name but can be no user: key stays empty and the answer below is
    // NoSuchObject. Other names are resolved from the workstation's name context.
    if (parsed && !parsed->root)
        key = directory::resolve(db, tree, *parsed, true, nameContext(db, tree));
    auto user = key ? directory::entry(db, *key) : std::nullopt;
    if (!user || user->baseClass.compare(QStringLiteral("User"), Qt::CaseInsensitive) != 0)
        return nwc::cc::NoSuchObject;
    if (!directory::checkPassword(db, user->key, request.password))
        return nwc::cc::NdsFailedAuthentication;
    if (!servers::loginEnabled(db, server.key))
        return refused(server, directory::renderFull(db, user->key));
    ref = loggedIn(db, server, AuthNds, servers::objectId(server, user->key), now);
    // Reached only once every test has passed, so a failed login leaves the workstation's earlier
    // identity in place.
    conntable::setIdentity(db, user->key);
    qCInfo(db::logLogin) << directory::renderFull(db, user->key) << "logged in to"
                         << directory::treeName(db, tree) << "through" << server.name;
    return nwc::cc::Success;
}

} // namespace

nwc::Completion attach(db::Database &db, const QString &serverName, const QDateTime &now,
                       conntable::Lifetime lifetime, nwc::ConnRef &ref)
{
    // Tested before the connection is looked for: a server that is down is refused even if a
    // connection to it is still held.
    auto server = servers::find(db, serverName);
    if (!server || !server->up)
        return nwc::cc::NoSuchServer;
    ref = connectionTo(db, *server, now, lifetime);
    return nwc::cc::Success;
}

directory::Key nameContext(db::Database &db, std::int64_t tree)
{
    if (auto key = conntable::defaultNameContext(db, tree))
        return *key;
    return directory::root(db, tree);
}

nwc::Completion login(db::Database &db, const LoginRequest &request, const QDateTime &now,
                      nwc::ConnRef &ref)
{
    std::optional<servers::Server> server;
    if (!request.server.isEmpty())
        server = servers::find(db, request.server);
    if (server && !server->isNds())
        return loginBindery(db, *server, request, now, ref);

    std::optional<std::int64_t> tree;
    if (!request.tree.isEmpty()) {
        tree = directory::findTree(db, request.tree);
        if (!tree)
            return nwc::cc::NdsNoTree;
    }
    // Only a request without a server name gets a server chosen for it. A name that was given but
    // not found ends in NoSuchServer, though an unknown tree is reported first.
    if (request.server.isEmpty() && tree)
        server = serverOfTree(db, *tree);
    if (!server || !server->up)
        return nwc::cc::NoSuchServer;
    // server->tree has a value here: servers outside a tree went to loginBindery above, and
    // serverOfTree returns only servers of the tree asked for.
    if (tree && *tree != *server->tree)
        return nwc::cc::NdsNoTree;
    return loginNds(db, *server, request, now, ref);
}

nwc::Completion authenticate(db::Database &db, const conntable::Connection &c, const QDateTime &now)
{
    auto identity = conntable::identity(db);
    auto server = servers::byKey(db, c.server);
    // isNds must come before the comparison, which reads the server's tree.
    if (!identity || !server || !server->isNds() || identity->tree != *server->tree)
        return nwc::cc::NdsNotAuthenticated;
    if (!servers::loginEnabled(db, server->key))
        return refused(*server, directory::renderFull(db, identity->user));
    conntable::authenticate(db, c, AuthNds, servers::objectId(*server, identity->user), now);
    return nwc::cc::Success;
}

} // namespace lab::server::workstation
