/*
 * Looks up NCP extensions on a connected server and carries request bytes to the agents runtime
 * and its answer back. A request turns its handle into a connection reference, takes the store's
 * change mark, gets a route for that mark, and only then dispatches. Routes are kept in a map that
 * the threads share under a mutex, so a repeated request at an unchanged mark skips the lab read.
 * Lookups by name go to the lab each time and do not use that map.
 */
#include "lab/client/ClientNcpExtensions.h"

#include "lab/agents/Runtime.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Servers.h"

namespace lab::client {

using namespace nwc::cc;

nwc::Completion NcpExtensionsFacet::getExtensionInfoByName(nwc::ConnHandle handle,
                                                           const nwc::OemString &name,
                                                           nwc::NcpExtensionInfo &info)
{
    return state_.run("getExtensionInfoByName", [&] {
        return state_.onServer(
            handle, [&](db::Database &db, const server::servers::Server &server) {
                const auto found = server::modules::extensionByName(db, server.key, name);
                if (!found)
                    return NoSuchExtension;
                // Assigned only on a match, so NoSuchExtension leaves the caller's info as it was.
                info = nwc::NcpExtensionInfo{found->id, found->majorVersion, found->minorVersion,
                                             found->revision};
                return Success;
            });
    });
}

nwc::Completion NcpExtensionsFacet::route(nwc::ConnRef ref, std::uint32_t extensionId,
                                          const db::ChangeMark &mark, agents::Route &route)
{
    const std::pair key{ref, extensionId};
    {
        // The lock ends with this block, before the lab is read. Two threads may therefore miss on
        // the same key and both read it, which costs time but does no harm, as the later one
        // replaces the entry.
        std::lock_guard lock(mutex_);
        auto it = routes_.find(key);
        // An entry counts only at the very mark it was read at. A stale one is passed over here
        // and dropped when the new route is stored.
        if (it != routes_.end() && it->second.mark == mark) {
            route = it->second.route;
            return Success;
        }
    }
    // Read in one transaction and handed over after it, so that the agent may read the lab
    // itself while it works.
    const nwc::Completion found = state_.lab.store().read([&](db::Database &db) {
        const auto c = server::conntable::find(db, ref);
        const auto server = c ? server::servers::byKey(db, c->server) : std::nullopt;
        if (!server)
            return InvalidConnection;
        const auto extension = server::modules::extensionById(db, server->key, extensionId);
        if (!extension)
            return NoSuchExtension;
        server::RequestContext &context = route.context;
        context.lab = &state_.lab;
        context.server = server->name;
        context.serverKey = server->key;
        context.connRef = c->ref;
        context.connectionNumber = c->number;
        // The user id of a connection that is not authenticated is passed on as 0, whatever the
        // row holds.
        context.userId = c->authState == server::AuthNone ? 0 : c->userId;
        context.extensionId = extension->id;
        context.extensionName = extension->name;
        route.extension = *extension;
        route.loads = server::modules::loads(db, server->key);
        route.newestLoad = server::modules::newestLoad(db);
        return Success;
    });
    if (found != Success)
        return found;
    std::lock_guard lock(mutex_);
    // All kept routes share one mark, so looking at the first entry is enough to judge the whole
    // map.
    if (!routes_.empty() && !(routes_.begin()->second.mark == mark))
        routes_.clear();
    routes_.insert_or_assign(key, KnownRoute{mark, route});
    return Success;
}

nwc::Completion NcpExtensionsFacet::request(nwc::ConnHandle handle, std::uint32_t extensionId,
                                            const QByteArray &request, std::uint16_t replyCapacity,
                                            QByteArray &reply)
{
    reply.clear();
    return state_.run("request", [&] {
        const std::optional<nwc::ConnRef> ref = state_.refOf(handle);
        if (!ref)
            return InvalidConnection;
        // Taken before the lab is read: what the read sees is at least as new.
        const db::ChangeMark mark = state_.lab.store().changeMark();
        agents::Route to;
        const nwc::Completion found = route(*ref, extensionId, mark, to);
        if (found != Success)
            return found;
        QByteArray answer;
        const nwc::Completion rc = state_.agents.dispatch(to, request, answer);
        if (rc != Success)
            return rc;
        // A long answer is cut without an error: with a capacity of 4, an answer of 10 bytes gives
        // its first 4 and Success.
        if (answer.size() > replyCapacity)
            answer.truncate(replyCapacity);
        reply = std::move(answer);
        return Success;
    });
}

} // namespace lab::client
