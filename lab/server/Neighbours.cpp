#include "lab/server/Neighbours.h"

#include "lab/db/Sqlite.h"
#include "lab/server/Oem.h"
#include "lab/server/Statistics.h"

#include <algorithm>
#include <map>

namespace lab::server::neighbours {

namespace {

// The networks of the wire: one per frame type on the segment, and the branch office behind
// the router's leased line.
constexpr std::uint32_t NetEthernetII = 0x0000E200;
constexpr std::uint32_t NetEthernet8022 = 0x0000E822;
constexpr std::uint32_t NetEthernet8023 = 0x0000E823;
constexpr std::uint32_t NetEthernetSnap = 0x0000E5AA;
constexpr std::uint32_t NetBranch = 0x00B2A001;
// A leased line is slow: crossing it costs this many ticks.
constexpr std::uint16_t LeasedLineTicks = 12;

// The print server on the 802.2 frame: switched on ten minutes of every fifteen.
constexpr char PrintServerName[] = "ORVEK_PS1";
constexpr std::array<std::uint8_t, 6> PrintServerNode{0x00, 0x80, 0xC7, 0x12, 0x34, 0x56};
// A server's services sit on its internal network, node 1.
constexpr std::array<std::uint8_t, 6> ServerNode{0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

std::int64_t minuteOf(const QDateTime &now)
{
    return now.toSecsSinceEpoch() / 60;
}

// Something that routes: the networks it joins, each with the ticks its link costs.
struct Router
{
    std::int64_t server = 0; // 0: the wire's router
    std::map<std::uint32_t, std::uint16_t> links;
};

// The IPX networks of the server's loaded boards that have IPX bound.
QList<std::uint32_t> ipxNetworks(db::Database &db, const servers::Server &server)
{
    QList<std::uint32_t> boards;
    auto s = db.query("SELECT l.number FROM lan_boards l JOIN stack_bindings b ON b.server_id = "
                      "l.server_id AND b.board = l.number JOIN protocol_stacks p ON p.server_id = "
                      "b.server_id AND p.number = b.stack WHERE l.server_id = ? AND "
                      "l.frame_loaded = 1 AND p.short_name = ? ORDER BY l.number",
                      server.key, QByteArray("IPX"));
    while (s.step())
        boards.append(std::uint32_t(s.int64(0)));
    QList<std::uint32_t> networks;
    for (const std::uint32_t board : boards) {
        nwc::LanConfigInfo config;
        if (statistics::lanConfig(db, server, board, config) != 0)
            continue;
        const std::uint32_t network = segmentNetwork(config.driverMediaId);
        if (network != 0 && !networks.contains(network))
            networks.append(network);
    }
    return networks;
}

Router routerOf(db::Database &db, const servers::Server &server)
{
    Router r;
    r.server = server.key;
    r.links[server.serial] = 1;
    for (const std::uint32_t network : ipxNetworks(db, server))
        r.links[network] = 1;
    return r;
}

QList<Router> routers(db::Database &db, const QDateTime &now)
{
    QList<Router> list;
    for (const servers::Server &s : servers::all(db))
        if (s.up)
            list.append(routerOf(db, s));
    // The router between the 802.2 and 802.3 frames and the branch office's leased line.
    if (routerUp(now))
        list.append(
            Router{0, {{NetEthernet8022, 1}, {NetEthernet8023, 1}, {NetBranch, LeasedLineTicks}}});
    return list;
}

struct Reach
{
    std::uint16_t hops = 0;
    std::uint16_t ticks = 0;
};

// The networks the server reaches: its own at no hops, then each router's others one hop
// further than the nearest network it shares, by fewest hops and then fewest ticks.
std::map<std::uint32_t, Reach> reach(db::Database &db, const servers::Server &server,
                                     const QDateTime &now)
{
    const Router own = routerOf(db, server);
    std::map<std::uint32_t, Reach> reached;
    for (const auto &[network, ticks] : own.links)
        reached[network] = {0, ticks};
    const QList<Router> others = routers(db, now);
    for (bool grew = true; grew;) {
        grew = false;
        for (const Router &r : others) {
            if (r.server == server.key)
                continue;
            std::optional<Reach> via;
            for (const auto &[network, ticks] : r.links)
                if (const auto it = reached.find(network); it != reached.end())
                    if (!via || it->second.hops < via->hops ||
                        (it->second.hops == via->hops && it->second.ticks < via->ticks))
                        via = it->second;
            if (!via)
                continue;
            for (const auto &[network, ticks] : r.links) {
                const Reach next{std::uint16_t(via->hops + 1), std::uint16_t(via->ticks + ticks)};
                const auto it = reached.find(network);
                if (it == reached.end() || next.hops < it->second.hops ||
                    (next.hops == it->second.hops && next.ticks < it->second.ticks)) {
                    reached[network] = next;
                    grew = true;
                }
            }
        }
    }
    return reached;
}

} // namespace

std::uint32_t segmentNetwork(std::uint32_t mediaId)
{
    switch (mediaId) {
    case statistics::MediaEthernetII:
        return NetEthernetII;
    case statistics::MediaEthernet8022:
        return NetEthernet8022;
    case statistics::MediaEthernet8023:
        return NetEthernet8023;
    case statistics::MediaEthernetSnap:
        return NetEthernetSnap;
    default:
        return 0;
    }
}

bool printServerAdvertised(const QDateTime &now)
{
    return minuteOf(now) % 15 < 10;
}

bool routerUp(const QDateTime &now)
{
    return minuteOf(now) % 20 < 16;
}

QList<Service> knownServers(db::Database &db, const servers::Server &server, const QDateTime &now,
                            std::uint16_t type)
{
    const std::map<std::uint32_t, Reach> reached = reach(db, server, now);
    QList<Service> list;
    const auto wanted = [type](std::uint16_t t) { return type == servers::AnyType || type == t; };
    if (wanted(ServiceFileServer))
        for (const servers::Server &s : servers::all(db)) {
            if (!s.up && s.key != server.key)
                continue;
            const auto it = reached.find(s.serial);
            if (it == reached.end())
                continue;
            list.append({toOem(s.name.toUpper()), ServiceFileServer, s.serial, ServerNode,
                         SocketNcp, it->second.hops});
        }
    if (wanted(ServicePrintServer) && printServerAdvertised(now))
        if (const auto it = reached.find(NetEthernet8022); it != reached.end())
            list.append({QByteArray(PrintServerName), ServicePrintServer, NetEthernet8022,
                         PrintServerNode, SocketPrintServer, std::uint16_t(it->second.hops + 1)});
    std::sort(list.begin(), list.end(),
              [](const Service &a, const Service &b) { return a.name < b.name; });
    return list;
}

QList<Route> knownNetworks(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    const std::map<std::uint32_t, Reach> reached = reach(db, server, now);
    QList<Route> list;
    for (const auto &[network, r] : reached)
        list.append({network, r.hops, r.ticks, r.hops == 0 && network != server.serial,
                     network == server.serial});
    return list;
}

} // namespace lab::server::neighbours
