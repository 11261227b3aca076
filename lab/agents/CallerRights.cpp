/*
 * Answers what the process's user may do at a location, from the cheapest source first: a volume
 * known to be held whole, then the rights at its root, then those of the entry itself. The server
 * and the per-volume answers are cached for the object's life.
 */
#include "lab/agents/CallerRights.h"

#include "lab/server/FileSystem.h"

namespace lab::agents {

CallerRights::CallerRights(const server::RequestContext &context)
    : serverKey_(context.serverKey), user_(context.userId)
{
}

std::uint16_t CallerRights::on(db::Database &db, const server::fs::Location &location) const
{
    if (knownWhole(location))
        return nwc::TR_ALL;
    if (!server_) {
        server_ = server::servers::byKey(db, serverKey_);
        // An unknown server grants nothing; server_ stays empty, so the next call looks again.
        if (!server_)
            return 0;
    }
    // Supervisor at the root reaches every entry below, whatever a mask says.
    auto whole = wholeVolume_.find(location.volume.key);
    if (whole == wholeVolume_.end()) {
        const std::uint16_t atRoot = server::fs::effectiveRights(
            db, *server_, server::fs::Location{location.volume, {}}, user_);
        // A negative answer is stored too, so the root is asked once either way.
        whole = wholeVolume_.emplace(location.volume.key, (atRoot & nwc::TR_SUPERVISOR) != 0).first;
    }
    if (whole->second)
        return nwc::TR_ALL;
    return server::fs::effectiveRights(db, *server_, location, user_);
}

// False also covers a volume that on() has not looked at yet.
bool CallerRights::knownWhole(const server::fs::Location &location) const
{
    const auto whole = wholeVolume_.find(location.volume.key);
    return whole != wholeVolume_.end() && whole->second;
}

} // namespace lab::agents
