/*
 * Answers a client's requests for server statistics: cache, processor, network traffic, protocol
 * stacks, LAN boards, NCP extensions and the servers and networks known nearby. The methods hand a
 * lambda to onServer, which finds the server behind the handle, brings its simulation up to date
 * and checks the login before the lambda runs. The paged listings of servers, networks, stacks and
 * boards pass through onListingServer first, which adds a version check. The figures come from the
 * statistics, modules and neighbours functions; the code here chooses the completion code and, for
 * extensions, servers and networks, also cuts the page.
 */
#include "lab/client/ClientServerStatistics.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Modules.h"
#include "lab/server/Neighbours.h"
#include "lab/server/Servers.h"
#include "lab/server/Simulation.h"
#include "lab/server/Statistics.h"
#include "nwclient/KnownLists.h"

namespace lab::client {

using namespace nwc::cc;
namespace statistics = server::statistics;

namespace {

using Figures = std::function<nwc::Completion(db::Database &, const server::servers::Server &,
                                              const QDateTime &)>;

// Runs f on the handle's server once its simulation has caught up with the lab's clock, for a
// connection that is logged in.
nwc::Completion onServer(State &state, const char *call, nwc::ConnHandle handle, const Figures &f)
{
    // The nested lambdas hold handle, f and now by reference, and f in turn refers to the caller's
    // output argument. They are valid only while this call is on the stack, so they must not be
    // kept to run later.
    return state.run(call, [&] {
        // The clock is read once, and the same moment goes to catchUp and to f. A second reading
        // inside f could be later than the moment the simulation has reached, and the figures
        // would then be worked out for a time not yet simulated.
        const QDateTime now = state.lab.clock().now();
        // The transaction is opened for writing although the requests only ask for figures,
        // because catchUp works on the same db before f reads from it.
        return state.withServer(handle, db::Transaction::Kind::Write,
                                [&](db::Database &db, const server::conntable::Connection &c,
                                    const server::servers::Server &server) {
                                    // This has to come before f, which reads what the simulation
                                    // has left in the database. It also comes before the login
                                    // check, so a call from a connection without a user still runs
                                    // it.
                                    server::simulation::catchUp(db, server, now);
                                    // User 0 means that nobody is logged in on the connection. Any
                                    // other user passes: unlike the console calls of the
                                    // ServerManagement facet, these requests do not ask for a
                                    // console operator, although the refusal uses the same kind of
                                    // code.
                                    if (userOf(c) == 0)
                                        return NoConsoleRights;
                                    // The completion of f becomes the answer to the request, so a
                                    // lambda can refuse a bad board, stack or id simply by
                                    // returning its code.
                                    return f(db, server, now);
                                });
    });
}

// The list requests came with 4.0: an older server does not know them.
nwc::Completion onListingServer(State &state, const char *call, nwc::ConnHandle handle,
                                const Figures &f)
{
    // Wrapping f keeps the order of the checks: the login is tested first, then the version. A
    // connection without a user therefore gets NoConsoleRights even from a server older than 4.0.
    return onServer(state, call, handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        // Only the major version counts. A 3.x server answers UnknownRequest
                        // without f being called, so the caller's page stays as it was; 4.0 and
                        // later go on to f.
                        return s.major < 4 ? UnknownRequest : f(db, s, now);
                    });
}

} // namespace

nwc::Completion ServerStatisticsFacet::getCacheInfo(nwc::ConnHandle handle, nwc::CacheInfo &info)
{
    return onServer(state_, "getCacheInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::cacheInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getCpuInfo(nwc::ConnHandle handle, std::uint32_t cpuNumber,
                                                  nwc::CpuInfo &info)
{
    return onServer(state_, "getCpuInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        // cpuInfo fills info itself and its completion is passed on, since the
                        // processor number comes from the caller and may not fit this server. The
                        // requests without such a number assign the result and return Success.
                        return statistics::cpuInfo(db, s, now, cpuNumber, info);
                    });
}

nwc::Completion ServerStatisticsFacet::getDirCacheInfo(nwc::ConnHandle handle,
                                                       nwc::DirCacheInfo &info)
{
    return onServer(state_, "getDirCacheInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::dirCacheInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getFileServerInfo(nwc::ConnHandle handle,
                                                         nwc::FileServerInfo &info)
{
    return onServer(state_, "getFileServerInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::fileServerInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getGarbageCollectionInfo(nwc::ConnHandle handle,
                                                                nwc::GarbageCollectionInfo &info)
{
    return onServer(state_, "getGarbageCollectionInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::garbageCollectionInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getIpxSpxInfo(nwc::ConnHandle handle, nwc::IpxSpxInfo &info)
{
    return onServer(state_, "getIpxSpxInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::ipxSpxInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getLslInfo(nwc::ConnHandle handle, nwc::LslInfo &info)
{
    return onServer(state_, "getLslInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::lslInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getPacketBurstInfo(nwc::ConnHandle handle,
                                                          nwc::PacketBurstInfo &info)
{
    return onServer(state_, "getPacketBurstInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        info = statistics::packetBurstInfo(db, s, now);
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getLanConfigInfo(nwc::ConnHandle handle, std::uint32_t board,
                                                        nwc::LanConfigInfo &info)
{
    return onServer(state_, "getLanConfigInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
                        // The configuration is looked up without the time, so the lambda leaves
                        // that parameter unnamed; the counters of the same board do need it.
                        return statistics::lanConfig(db, s, board, info);
                    });
}

nwc::Completion ServerStatisticsFacet::getLanCommonCounters(nwc::ConnHandle handle,
                                                            std::uint32_t board,
                                                            std::uint32_t block,
                                                            nwc::LanCommonCounters &counters)
{
    return onServer(state_, "getLanCommonCounters", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        return statistics::lanCounters(db, s, now, board, block, counters);
                    });
}

nwc::Completion ServerStatisticsFacet::getLanProtocolStacks(nwc::ConnHandle handle,
                                                            std::uint32_t board,
                                                            QList<std::uint32_t> &stackNumbers)
{
    return onServer(state_, "getLanProtocolStacks", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
                        return statistics::boundStacks(db, s, board, stackNumbers);
                    });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackConfig(nwc::ConnHandle handle,
                                                              std::uint32_t stack,
                                                              nwc::ProtocolStackConfig &config)
{
    return onServer(state_, "getProtocolStackConfig", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
                        return statistics::stackConfig(db, s, stack, config);
                    });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackStats(nwc::ConnHandle handle,
                                                             std::uint32_t stack,
                                                             nwc::ProtocolStackStats &stats)
{
    return onServer(state_, "getProtocolStackStats", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        return statistics::stackStats(db, s, now, stack, stats);
                    });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackCustomCounters(nwc::ConnHandle handle,
                                                                      std::uint32_t stack,
                                                                      std::uint32_t startNumber,
                                                                      nwc::CustomCountersPage &page)
{
    return onServer(state_, "getProtocolStackCustomCounters", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
                        return statistics::customCounters(db, s, now, stack, startNumber, page);
                    });
}

nwc::Completion ServerStatisticsFacet::getNcpExtensionList(nwc::ConnHandle handle,
                                                           std::uint32_t startId,
                                                           nwc::NcpExtensionListPage &page)
{
    return onServer(state_, "getNcpExtensionList", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
                        // The page is collected in a local value, so the caller's page is left
                        // alone when there is nothing to return.
                        nwc::NcpExtensionListPage found;
                        // The start is exclusive: with ids 3, 7 and 9, a startId of 3 gives 7 and
                        // 9. A client continues with the last id it received, which works only if
                        // extensions() lists the ids in ascending order, as nothing is sorted
                        // here. Once the page is full the loop runs on without adding more.
                        for (const server::modules::Extension &e :
                             server::modules::extensions(db, s.key))
                            if (e.id > startId && found.ids.size() < nwc::NcpExtensionsPerReply)
                                found.ids.append(e.id);
                        // An empty result ends the scan with a code instead of an empty page: in
                        // the example above, a startId of 9 ends here.
                        if (found.ids.isEmpty())
                            return NoMoreOrHardware;
                        page = found;
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getNcpExtensionInfo(nwc::ConnHandle handle, std::uint32_t id,
                                                           nwc::NcpExtensionDetails &details)
{
    return onServer(state_, "getNcpExtensionInfo", handle,
                    [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
                        const std::optional<server::modules::Extension> e =
                            server::modules::extensionById(db, s.key, id);
                        // An id that no extension of this server has is answered before e is
                        // dereferenced, and details keeps its old contents.
                        if (!e)
                            return NoSuchExtension;
                        details = nwc::NcpExtensionDetails{e->name, e->majorVersion,
                                                           e->minorVersion, e->revision};
                        return Success;
                    });
}

nwc::Completion ServerStatisticsFacet::getKnownServers(nwc::ConnHandle handle,
                                                       std::uint32_t startNumber,
                                                       std::uint16_t serverType,
                                                       nwc::KnownServersPage &page)
{
    return onListingServer(
        state_, "getKnownServers", handle,
        [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
            // The list is built anew for every request, and startNumber is an index into it,
            // counted from 0. Pages fit together only as long as the list keeps its order and
            // contents between two requests.
            const QList<server::neighbours::Service> services =
                server::neighbours::knownServers(db, s, now, serverType);
            nwc::KnownServersPage found;
            // A startNumber at or past the end skips the loop, and the client gets Success with a
            // count of 0, unlike the extension list, which returns a code there.
            for (qsizetype i = startNumber; i < services.size(); ++i) {
                const server::neighbours::Service &service = services.at(i);
                // Entries vary in size with the length of the name, so the room is tested for each
                // one before it is packed. An entry that fills the reply exactly still goes in;
                // the first that would exceed it ends the page.
                if (found.entries.size() + nwc::knownServerEntrySize(service.name.size()) >
                    nwc::KnownListReplyBytes)
                    break;
                nwc::KnownServer entry;
                // Splits the network number into bytes, highest first, whatever the byte order of
                // the host: 0x01020304 is shifted by 24, 16, 8 and 0 bits and gives 01, 02, 03,
                // 04.
                for (int b = 0; b < 4; ++b)
                    entry.network[b] = std::uint8_t(service.network >> (24 - 8 * b));
                entry.node = service.node;
                // The socket is also stored high byte first: 0x1234 becomes 0x12, 0x34.
                entry.socket = {std::uint8_t(service.socket >> 8), std::uint8_t(service.socket)};
                entry.hops = service.hops;
                entry.name = service.name;
                // The count goes up only when the entry was really packed, so that it agrees with
                // the bytes in entries.
                if (nwc::packKnownServer(found.entries, entry))
                    ++found.count;
            }
            page = found;
            return Success;
        });
}

nwc::Completion ServerStatisticsFacet::getKnownNetworks(nwc::ConnHandle handle,
                                                        std::uint32_t startNumber,
                                                        nwc::KnownNetworksPage &page)
{
    return onListingServer(
        state_, "getKnownNetworks", handle,
        [&](db::Database &db, const server::servers::Server &s, const QDateTime &now) {
            const QList<server::neighbours::Route> routes =
                server::neighbours::knownNetworks(db, s, now);
            nwc::KnownNetworksPage found;
            for (qsizetype i = startNumber; i < routes.size(); ++i) {
                // Network entries have a fixed size, so a constant is enough for the test. If ten
                // fit in a reply, a startNumber of 10 takes up the list at its eleventh route.
                if (found.entries.size() + nwc::KnownNetworkEntryBytes > nwc::KnownListReplyBytes)
                    break;
                const server::neighbours::Route &r = routes.at(i);
                // The two flags are independent and are combined into one word: a route can carry
                // both, one or neither, in which case the status is 0.
                const std::uint16_t status = (r.local ? nwc::KnownNetworkLocal : 0) |
                                             (r.internal ? nwc::KnownNetworkInternal : 0);
                nwc::packKnownNetwork(found.entries, {r.network, r.hops, status, r.ticks});
                ++found.count;
            }
            page = found;
            return Success;
        });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackList(nwc::ConnHandle handle,
                                                            std::uint32_t startNumber,
                                                            nwc::ProtocolStackListPage &page)
{
    return onListingServer(
        state_, "getProtocolStackList", handle,
        [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
            // stackList does the paging from startNumber itself. Nothing it returns is looked at,
            // so past the login and version checks the request succeeds whatever the page holds.
            statistics::stackList(db, s, startNumber, page);
            return Success;
        });
}

nwc::Completion ServerStatisticsFacet::getLanBoardList(nwc::ConnHandle handle,
                                                       std::uint32_t startNumber,
                                                       nwc::LanBoardListPage &page)
{
    return onListingServer(
        state_, "getLanBoardList", handle,
        [&](db::Database &db, const server::servers::Server &s, const QDateTime &) {
            statistics::boardList(db, s, startNumber, page);
            return Success;
        });
}

} // namespace lab::client
