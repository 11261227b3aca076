#pragma once
// The rights of the user a remote process works for. An agent runs on the server, yet a
// process does only what the connection that opened it may do: every entry it reads or changes
// is checked as the client's own calls check it (File scan to see into a directory, Read to read
// a file, Erase to delete, Modify to change, Supervisor for an owner), whatever the workstation
// says of its own rights. A user with Supervisor at a volume's root has every right on that
// volume; that is found once per volume, so that a walk by the server's supervisor asks nothing
// more. Rights are read in the caller's transaction.
//
// One process at a time (its call or step), like the procedure that holds it.

#include "lab/server/Module.h"
#include "lab/server/Servers.h"

#include <cstdint>
#include <map>
#include <optional>

namespace lab::db {
class Database;
}
namespace lab::server::fs {
struct Location;
}

namespace lab::agents {

class CallerRights
{
public:
    // The user and server of the request that opened the process.
    explicit CallerRights(const server::RequestContext &context);

    // The user's effective rights on the entry.
    std::uint16_t on(db::Database &db, const server::fs::Location &location) const;
    bool has(db::Database &db, const server::fs::Location &location, std::uint16_t right) const
    {
        return (on(db, location) & right) != 0;
    }
    // Whether the user is known to hold every right on the volume without a look at the store.
    bool knownWhole(const server::fs::Location &location) const;

private:
    std::int64_t serverKey_;
    nwc::ObjectId user_;
    mutable std::optional<server::servers::Server> server_;
    mutable std::map<std::int64_t, bool> wholeVolume_; // by volume key
};

} // namespace lab::agents
