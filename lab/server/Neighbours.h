#pragma once
// What a server knows of the network around it, the way its service advertising and routing
// tables do: the services it hears advertised (the file servers that are up, itself first at
// no hops, and the devices of the wire) and the IPX networks it can reach, each with its hops
// and ticks. Nothing is stored: the tables follow from the servers that are up, the frames
// their loaded boards carry with IPX bound, and the devices of the lab's wire, whose
// advertising comes and goes with the lab's clock (a print server that is switched off some
// minutes, a router whose link drops), so the same clock gives the same tables. Every function
// runs inside a transaction that its caller holds.

#include "lab/server/Servers.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <array>
#include <cstdint>

namespace lab::db {
class Database;
}

namespace lab::server::neighbours {

// Service types as the advertising carries them.
constexpr std::uint16_t ServiceFileServer = 0x0004;
constexpr std::uint16_t ServicePrintServer = 0x0047;

// The sockets services listen on.
constexpr std::uint16_t SocketNcp = 0x0451;
constexpr std::uint16_t SocketPrintServer = 0x8060;

// The IPX network a frame type carries on the lab's one Ethernet segment.
std::uint32_t segmentNetwork(std::uint32_t mediaId);

struct Service
{
    QByteArray name; // OEM, upper case
    std::uint16_t type = 0;
    std::uint32_t network = 0;
    std::array<std::uint8_t, 6> node{};
    std::uint16_t socket = 0;
    std::uint16_t hops = 0;
};

struct Route
{
    std::uint32_t network = 0;
    std::uint16_t hops = 0;
    std::uint16_t ticks = 0;
    bool local = false;    // a network of the server's own boards
    bool internal = false; // the server's internal network
};

// The services the server hears, by name; AnyServerType (0xFFFF) for every type.
QList<Service> knownServers(db::Database &db, const servers::Server &server, const QDateTime &now,
                            std::uint16_t type);
// The networks the server can reach, by number.
QList<Route> knownNetworks(db::Database &db, const servers::Server &server, const QDateTime &now);

// The wire's devices at now: whether the print server advertises and the router routes.
bool printServerAdvertised(const QDateTime &now);
bool routerUp(const QDateTime &now);

} // namespace lab::server::neighbours
