#pragma once
// Servers, their object ids and their binderies, as stored in the lab database. Every
// function runs inside a transaction that its caller holds; the building functions throw
// LabError on misuse.
//
// An object's id differs per server, as on a real network: a server's ids are its own base
// (the top byte) with the object's key below it. NDS objects take keys below 0x800000,
// bindery objects of a bindery server the keys above, so ids never collide.

#include "lab/server/Directory.h"
#include "lab/server/Model.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace lab::server::servers {

constexpr std::uint16_t AnyType = 0xFFFF;

struct Server
{
    std::int64_t key = 0;
    QString name;
    int major = 0;
    int minor = 0;
    std::optional<std::int64_t> tree; // none: a bindery server
    std::optional<directory::Key> binderyContext;
    std::uint32_t serial = 0;
    int licensedConnections = 0;
    bool up = false;
    std::uint32_t idBase = 0;

    bool isNds() const { return tree.has_value(); }
};

std::optional<Server> find(db::Database &db, const QString &name);
std::optional<Server> byKey(db::Database &db, std::int64_t key);
QList<Server> all(db::Database &db); // by name
Server require(db::Database &db, const QString &name);

Server create(db::Database &db, const ServerSettings &settings);
void setUp(db::Database &db, std::int64_t key, bool up);
// Whether the server takes new logins: the console's DISABLE LOGIN turns them away until
// ENABLE LOGIN (the connections logged in already stay). Kept apart from Server, which the
// steps of older migrations read before the state is there.
bool loginEnabled(db::Database &db, std::int64_t key);
void setLoginEnabled(db::Database &db, std::int64_t key, bool enabled);
// Whether the server tracks transactions: the console's DISABLE TTS stops it until ENABLE TTS.
bool ttsEnabled(db::Database &db, std::int64_t key);
void setTtsEnabled(db::Database &db, std::int64_t key, bool enabled);
// DOWN at the server: every connection to it is cleared (the workstation's among them, whose
// references stop answering), its files close, and it is gone from the network until it comes
// up again. bringUp starts a server that is down as its STARTUP would: logins and transaction
// tracking on, no connections. restart is the console's RESTART SERVER: down, then up.
void down(db::Database &db, std::int64_t key);
void bringUp(db::Database &db, std::int64_t key);
void restart(db::Database &db, std::int64_t key);
ServerInfo info(db::Database &db, const Server &server);

nwc::ObjectId objectId(const Server &server, directory::Key key);
// The object key an id of this server stands for (NDS objects), if it is one of its ids.
std::optional<directory::Key> objectKey(const Server &server, nwc::ObjectId id);

struct BinderyObject
{
    nwc::ObjectId id = 0;
    QString name; // upper case, as the bindery shows names
    std::uint16_t type = 0;
    std::int64_t key = 0; // bindery_objects row, or the NDS object of a bindery context
};

std::int64_t createBinderyObject(db::Database &db, const Server &server, const QString &name,
                                 std::uint16_t type, const QString &password);
// Lookups in the server's own bindery, or on an NDS server among the users and groups
// directly in its bindery context. type AnyType matches every type.
std::optional<BinderyObject> binderyByName(db::Database &db, const Server &server,
                                           const QString &name, std::uint16_t type);
std::optional<BinderyObject> binderyById(db::Database &db, const Server &server, nwc::ObjectId id);
// Every object of the server's own bindery (on an NDS server: the users and groups directly in
// its bindery context), by id.
QList<BinderyObject> binderyObjects(db::Database &db, const Server &server);
// The bindery's set properties of membership: the members of a group (GROUP_MEMBERS) and the
// groups of a user (GROUPS_I'M_IN), as ids on the server in the order they were given. On an
// NDS server they are the group's "Member" and the user's "Group Membership" values; a bindery
// server's EVERYONE holds every user of its bindery.
QList<nwc::ObjectId> groupMembers(db::Database &db, const Server &server,
                                  const BinderyObject &group);
QList<nwc::ObjectId> groupsOf(db::Database &db, const Server &server, const BinderyObject &user);
bool checkBinderyPassword(db::Database &db, const Server &server, const BinderyObject &object,
                          const QString &password);

} // namespace lab::server::servers
