#pragma once
// What the workstation does on the network: attach to a server, log a user in, authenticate
// a connection with its NDS identity. Every function runs inside a write transaction that its
// caller holds and answers the client's completion code.

#include "lab/server/ConnTable.h"
#include "lab/server/Model.h"
#include "lab/server/Servers.h"

namespace lab::server::workstation {

// The existing connection to the server as it is, else a new one with the given lifetime;
// cc::NoSuchServer when the server is unknown or down.
nwc::Completion attach(db::Database &db, const QString &server, const QDateTime &now,
                       conntable::Lifetime lifetime, nwc::ConnRef &ref);

// Finds a server, attaches when needed, checks the user and password and authenticates the
// connection, which is permanent from then on; on NDS the user becomes the workstation's
// identity. A bindery server is in no tree, and request.tree is not held against it: the
// login dialog sends its tree with every server it names.
//   cc::NoSuchServer (0x8847)            no such server, or it is down
//   cc::NdsNoTree (-632)                 no such tree, or the NDS server is not in it
//   cc::NoSuchObject (0x89FC)            no such user
//   cc::NdsFailedAuthentication (-669)   wrong password
//   cc::LoginLockout (0x89C5)            the server's console disabled logins; nobody, the
//                                        supervisor included, logs in until they are enabled
//                                        again (the connections logged in already stay)
nwc::Completion login(db::Database &db, const LoginRequest &request, const QDateTime &now,
                      nwc::ConnRef &ref);

// Authenticates a connection as the workstation's NDS identity; cc::NdsNotAuthenticated when
// there is none, or the connection's server is a bindery server or in another tree;
// cc::LoginLockout while the server takes no logins.
nwc::Completion authenticate(db::Database &db, const conntable::Connection &c,
                             const QDateTime &now);

// The container relative names start from on this workstation: its default name context for
// the tree, else [Root].
directory::Key nameContext(db::Database &db, std::int64_t tree);

} // namespace lab::server::workstation
