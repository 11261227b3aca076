/*
 * Fills a lab database with trees, directory objects, servers, connections and modules, one call
 * per item. The methods take names, resolve them to keys through treeKey, directory::require or
 * servers::require, and hand the work to the directory, servers, conntable, workstation and agents
 * functions. They share the database and one fixed time, so connections, stations and loaded
 * modules are all given the same moment. Order matters: a tree comes before its objects, and
 * objects before the groups, attributes or stations that name them. Where a called function
 * answers with a code or an empty result, the method turns it into a LabError.
 */
#include "lab/Builder.h"

#include "lab/ConnTable.h"
#include "lab/Servers.h"
#include "lab/Sqlite.h"
#include "lab/Workstation.h"
#include "lab/agents/Modules.h"
#include "lab/agents/SystemFolder.h"

#include <nwclient/Bindery.h>

namespace lab {

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

Builder::Builder(sql::Database &db, const QDateTime &now) : db_(db), now_(now) {}

// An unknown tree raises here, before the calling method has passed anything on to be stored under
// it.
std::int64_t Builder::treeKey(const QString &tree)
{
    auto key = directory::findTree(db_, tree);
    if (!key)
        throw LabError("no tree " + str(tree));
    return *key;
}

void Builder::tree(const QString &name)
{
    directory::createTree(db_, name);
}

void Builder::defaultNameContext(const QString &tree, const QString &container)
{
    const std::int64_t t = treeKey(tree);
    conntable::setDefaultNameContext(db_, t, directory::ensureContainer(db_, t, container));
}

directory::Key Builder::container(const QString &tree, const QString &name)
{
    return directory::ensureContainer(db_, treeKey(tree), name);
}

directory::Key Builder::object(const QString &tree, const QString &name, const QString &baseClass)
{
    return directory::createObject(db_, treeKey(tree), name, baseClass);
}

// The password is set by key, so the object has to be created first.
directory::Key Builder::user(const QString &tree, const QString &name, const QString &password)
{
    const directory::Key key = object(tree, name, QStringLiteral("User"));
    directory::setPassword(db_, key, password);
    return key;
}

directory::Key Builder::group(const QString &tree, const QString &name, const QStringList &members)
{
    const directory::Key key = object(tree, name, QStringLiteral("Group"));
    // An empty member list stops here, as addMembers would still call addValues on the group with
    // no values. Otherwise addMembers finds the new group again by its name.
    if (!members.isEmpty())
        addMembers(tree, name, members);
    return key;
}

// Membership is kept on both sides, and the two must agree. For members A and B there are three
// writes: the group's key goes into A's "Group Membership", then into B's, and after the loop one
// call gives the group's "Member" both keys.
void Builder::addMembers(const QString &tree, const QString &group, const QStringList &members)
{
    const std::int64_t t = treeKey(tree);
    const directory::Key g = directory::require(db_, t, group);
    QList<directory::Value> values;
    values.reserve(members.size());
    for (const QString &m : members) {
        const directory::Key member = directory::require(db_, t, m);
        values.append(directory::Value{{}, member});
        directory::addValues(db_, member, QStringLiteral("Group Membership"),
                             directory::SyntaxDistinguishedName, {directory::Value{{}, g}});
    }
    directory::addValues(db_, g, QStringLiteral("Member"), directory::SyntaxDistinguishedName,
                         values);
}

void Builder::attribute(const QString &tree, const QString &object, const QString &attribute,
                        const QStringList &values, int syntax)
{
    // Values of this syntax are object names that must be stored as keys, so they take the other
    // route; every other syntax keeps the text as given, with no key.
    if (syntax == directory::SyntaxDistinguishedName)
        return dnAttribute(tree, object, attribute, values);
    const directory::Key key = directory::require(db_, treeKey(tree), object);
    QList<directory::Value> list;
    for (const QString &v : values)
        list.append(directory::Value{v, std::nullopt});
    directory::addValues(db_, key, attribute, syntax, list);
}

// Writes one direction only. Setting "Member" through here leaves the members' own "Group
// Membership" untouched, which is what addMembers is for.
void Builder::dnAttribute(const QString &tree, const QString &object, const QString &attribute,
                          const QStringList &objects)
{
    const std::int64_t t = treeKey(tree);
    const directory::Key key = directory::require(db_, t, object);
    QList<directory::Value> list;
    for (const QString &o : objects)
        list.append(directory::Value{{}, directory::require(db_, t, o)});
    directory::addValues(db_, key, attribute, directory::SyntaxDistinguishedName, list);
}

void Builder::password(const QString &tree, const QString &object, const QString &password)
{
    directory::setPassword(db_, directory::require(db_, treeKey(tree), object), password);
}

void Builder::server(const ServerSettings &settings)
{
    servers::create(db_, settings);
}

void Builder::serverUp(const QString &server, bool up)
{
    servers::setUp(db_, servers::require(db_, server).key, up);
}

void Builder::binderyObject(const QString &server, const QString &name, std::uint16_t type,
                            const QString &password)
{
    servers::createBinderyObject(db_, servers::require(db_, server), name, type, password);
}

nwc::ConnRef Builder::attach(const QString &server)
{
    nwc::ConnRef ref = 0;
    // The attachment is entered with a permanent lifetime, and any code other than zero raises, so
    // a returned reference always comes from a successful attach.
    if (workstation::attach(db_, server, now_, conntable::Lifetime::Permanent, ref) != 0)
        throw LabError("cannot attach to " + str(server));
    return ref;
}

nwc::ConnRef Builder::login(const LoginRequest &request)
{
    nwc::ConnRef ref = 0;
    const nwc::Completion rc = workstation::login(db_, request, now_, ref);
    if (rc != 0)
        throw LabError("login of " + str(request.user) + " to " +
                       str(request.server.isEmpty() ? request.tree : request.server) +
                       " failed with " + std::to_string(rc));
    return ref;
}

void Builder::identity(const QString &tree, const QString &user)
{
    conntable::setIdentity(db_, directory::require(db_, treeKey(tree), user));
}

std::uint32_t Builder::station(const QString &server, const QString &user)
{
    const servers::Server s = servers::require(db_, server);
    // Without a user the station is entered with object id 0 and AuthNone; with one, the server's
    // kind decides both where idOn looks up the id and which authentication is recorded.
    if (user.isEmpty())
        return conntable::addStation(db_, s.key, now_, 0, AuthNone);
    return conntable::addStation(db_, s.key, now_, idOn(server, user),
                                 s.isNds() ? AuthNds : AuthBindery);
}

void Builder::moduleFile(const QString &server, const QString &fileName, const QByteArray &bytes,
                         const QDateTime &modified)
{
    const servers::Server s = servers::require(db_, server);
    // Empty bytes stand for a generated module image and an invalid time for the builder's own.
    // The file is only placed in the server's system folder; loading it takes a separate
    // loadModule call.
    agents::placeSystemFile(agents::labFolder(db_), s.name, fileName,
                            bytes.isEmpty() ? agents::moduleImage(fileName) : bytes,
                            modified.isValid() ? modified : now_);
}

void Builder::loadModule(const QString &server, const QString &fileName)
{
    const agents::ModuleError error =
        agents::load(db_, servers::require(db_, server), fileName, now_);
    if (error != agents::ModuleError::None)
        throw LabError("cannot load " + str(fileName) + " on " + str(server) + ": " +
                       agents::describe(error));
}

void Builder::unloadModule(const QString &server, const QString &fileName)
{
    const agents::ModuleError error = agents::unload(db_, servers::require(db_, server), fileName);
    if (error != agents::ModuleError::None)
        throw LabError("cannot unload " + str(fileName) + " from " + str(server) + ": " +
                       agents::describe(error));
}

std::uint32_t Builder::extension(const QString &server, const agents::ExtensionDef &def)
{
    return agents::addExtension(db_, servers::require(db_, server).key, def);
}

nwc::ObjectId Builder::idOn(const QString &server, const QString &name)
{
    const servers::Server s = servers::require(db_, server);
    // The tree is dereferenced only on this branch, since a bindery server looks names up in its
    // own objects instead.
    if (s.isNds())
        return servers::objectId(s, directory::require(db_, *s.tree, name));
    // The search accepts any object type, so the name alone has to identify the object.
    auto object = servers::binderyByName(db_, s, name, servers::AnyType);
    if (!object)
        throw LabError("no bindery object " + str(name) + " on " + str(server));
    return object->id;
}

} // namespace lab
