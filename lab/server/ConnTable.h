#pragma once
// The workstation's connection table, the servers' connection tables and the workstation's
// NDS identity, as stored in the lab database. Every function runs inside a transaction that
// its caller holds.
//
// A connection lives in its server's table (number, user, times); the workstation's table
// refers to the ones that are its own. Detaching removes the server's entry and with it the
// workstation's.
//
// A connection is permanent, or temporary: one that a program attached by name only to look
// at a server goes again when that program closes its last handle to it, unless it was made
// permanent first (see client::ConnectionsFacet).

#include "lab/server/Directory.h"
#include "lab/server/Model.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <cstdint>
#include <optional>

namespace lab::server::conntable {

struct Connection
{
    nwc::ConnRef ref = 0;
    std::int64_t server = 0;
    std::uint32_t number = 0;
    bool permanent = false;
    bool primary = false;
    std::uint32_t authState = AuthNone;
    nwc::ObjectId userId = 0;
};

std::optional<Connection> find(db::Database &db, nwc::ConnRef ref);
// This workstation's connection to a server (the oldest, should there be several).
std::optional<Connection> findByServer(db::Database &db, std::int64_t server);
std::optional<nwc::ConnRef> next(db::Database &db, nwc::ConnRef after);
std::optional<nwc::ConnRef> primary(db::Database &db);
QList<Connection> all(db::Database &db);

enum class Lifetime { Permanent, Temporary };

// Takes the lowest free number on the server and a reference never given before; the first
// connection of an empty table becomes the primary one.
nwc::ConnRef attach(db::Database &db, std::int64_t server, const QDateTime &now, Lifetime lifetime);
// A connection of another workstation; answers its number.
std::uint32_t addStation(db::Database &db, std::int64_t server, const QDateTime &now,
                         nwc::ObjectId userId, std::uint32_t authState);
void authenticate(db::Database &db, const Connection &c, std::uint32_t authState,
                  nwc::ObjectId userId, const QDateTime &now);
void logout(db::Database &db, const Connection &c);
void setPermanent(db::Database &db, nwc::ConnRef ref);
// Frees the number on the server; the oldest remaining connection becomes primary when the
// primary one goes.
void detach(db::Database &db, nwc::ConnRef ref);

QList<ServerConnection> serverConnections(db::Database &db, std::int64_t server);
// When the connection last did something: its last request, else its login, else its attach.
QDateTime lastActivity(const ServerConnection &c);
// What the server knows of a connection's activity; false when there is no such connection.
bool setActivity(db::Database &db, std::int64_t server, std::uint32_t number,
                 const std::optional<QDateTime> &lastRequest, std::uint32_t openFiles);
// Clears a connection as the server's console does: a connection of this workstation is
// detached (see detach), another workstation's is gone. False when there is no such
// connection.
bool clearConnection(db::Database &db, std::int64_t server, std::uint32_t number);

// The workstation's NDS identity. Its row goes with its object (a foreign key), and the
// lookup joins the object all the same, so that a lab changed by a tool that leaves foreign
// keys off cannot make an identity name an entry that is not there.
struct Identity
{
    directory::Key user = 0;
    std::int64_t tree = 0;
};
std::optional<Identity> identity(db::Database &db);
void setIdentity(db::Database &db, directory::Key user);
void clearIdentity(db::Database &db);

std::optional<directory::Key> defaultNameContext(db::Database &db, std::int64_t tree);
void setDefaultNameContext(db::Database &db, std::int64_t tree, directory::Key container);

} // namespace lab::server::conntable
