/*
 * Attaches, logs in and authenticates a workstation's connections to the lab's servers. login
 * picks a server from the request, checks the user and password in that server's bindery or tree,
 * and only then reuses or opens a connection, so a refused login leaves ref untouched and attaches
 * nothing. An NDS login also records the user as the identity, which authenticate later uses for
 * other connections to the same tree without asking for a password.
 */
#include "lab/Workstation.h"

#include "lab/LabLog.h"
#include "lab/Sqlite.h"

#include <nwclient/Bindery.h>
#include <nwclient/CompletionCodes.h>

namespace lab::workstation {

namespace {

// A server for a login that names only a tree: one this workstation is attached to already,
// else the first that is up.
std::optional<servers::Server> serverOfTree(sql::Database &db, std::int64_t tree)
{
    std::optional<servers::Server> first;
    for (const servers::Server &s : servers::all(db)) {
        // An empty s.tree compares unequal to any key, so a server without a tree is passed over
        // here.
        if (s.tree != tree || !s.up)
            continue;
        if (conntable::findByServer(db, s.key))
            return s;
        // Only remembered: the loop must go on, as a later server may be one already attached.
        if (!first)
            first = s;
    }
    return first;
}

// Reuses the connection to this server when there is one, so logging in twice does not attach
// twice.
nwc::ConnRef connectionTo(sql::Database &db, const servers::Server &server, const QDateTime &now)
{
    if (auto c = conntable::findByServer(db, server.key))
        return c->ref;
    return conntable::attach(db, server.key, now);
}

} // namespace

nwc::Completion attach(sql::Database &db, const QString &serverName, const QDateTime &now,
                       nwc::ConnRef &ref)
{
    auto server = servers::find(db, serverName);
    if (!server || !server->up)
        return nwc::cc::NoSuchServer;
    ref = connectionTo(db, *server, now);
    return nwc::cc::Success;
}

// The context that names without a full path are resolved from: the tree's default when one is
// set, else its root.
directory::Key nameContext(sql::Database &db, std::int64_t tree)
{
    if (auto key = conntable::defaultNameContext(db, tree))
        return *key;
    return directory::root(db, tree);
}

nwc::Completion login(sql::Database &db, const LoginRequest &request, const QDateTime &now,
                      nwc::ConnRef &ref)
{
    std::optional<std::int64_t> tree;
    if (!request.tree.isEmpty()) {
        tree = directory::findTree(db, request.tree);
        if (!tree)
            return nwc::cc::NdsNoTree;
    }
    std::optional<servers::Server> server;
    // A named server wins over the tree; the tree picks one only when no server is named. With
    // neither, server stays empty and the answer is NoSuchServer.
    if (!request.server.isEmpty())
        server = servers::find(db, request.server);
    else if (tree)
        server = serverOfTree(db, *tree);
    if (!server || !server->up)
        return nwc::cc::NoSuchServer;

    if (!server->isNds()) {
        auto user = servers::binderyByName(db, *server, request.user, nwc::ObjectTypeUser);
        if (!user)
            return nwc::cc::NoSuchObject;
        if (!servers::checkBinderyPassword(db, *server, *user, request.password))
            return nwc::cc::NdsFailedAuthentication;
        ref = connectionTo(db, *server, now);
        conntable::authenticate(db, *conntable::find(db, ref), AuthBindery, user->id, now);
        qCInfo(logLogin) << user->name << "logged in to" << server->name;
        return nwc::cc::Success;
    }

    // Matters when the request names both: a tree with key 1 and a server of tree 2 answer
    // NdsNoTree. A server picked by serverOfTree passes by construction.
    if (tree && *tree != *server->tree)
        return nwc::cc::NdsNoTree;
    auto parsed = nds::parseName(request.user);
    std::optional<directory::Key> key;
    // A name that does not parse, or that parses with root set, leaves key empty and ends as
    // NoSuchObject below.
    if (parsed && !parsed->root)
        key = directory::resolve(db, *server->tree, *parsed, true, nameContext(db, *server->tree));
    auto user = key ? directory::entry(db, *key) : std::nullopt;
    // Any other class, such as a group or a container, is answered like a missing name, before the
    // password is looked at.
    if (!user || user->baseClass.compare(QStringLiteral("User"), Qt::CaseInsensitive) != 0)
        return nwc::cc::NoSuchObject;
    if (!directory::checkPassword(db, user->key, request.password))
        return nwc::cc::NdsFailedAuthentication;
    ref = connectionTo(db, *server, now);
    conntable::authenticate(db, *conntable::find(db, ref), AuthNds,
                            servers::objectId(*server, user->key), now);
    // Kept for authenticate, which reads it back; a bindery login returns earlier and leaves the
    // identity as it was.
    conntable::setIdentity(db, user->key);
    qCInfo(logLogin) << directory::renderFull(db, user->key) << "logged in to"
                     << directory::treeName(db, *server->tree) << "through" << server->name;
    return nwc::cc::Success;
}

nwc::Completion authenticate(sql::Database &db, const conntable::Connection &c,
                             const QDateTime &now)
{
    auto user = conntable::identity(db);
    auto server = servers::byKey(db, c.server);
    if (!user || !server || !server->isNds())
        return nwc::cc::NdsNotAuthenticated;
    // The identity is only a key: its entry is read again, since it may be gone since the login,
    // and its tree must be the one this server belongs to.
    auto entry = directory::entry(db, *user);
    if (!entry || entry->tree != *server->tree)
        return nwc::cc::NdsNotAuthenticated;
    conntable::authenticate(db, c, AuthNds, servers::objectId(*server, *user), now);
    return nwc::cc::Success;
}

} // namespace lab::workstation
