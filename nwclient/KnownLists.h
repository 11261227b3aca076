#pragma once
// The packed entries of a server's lists of what it knows and runs (known servers, known
// networks, protocol stacks; see nwclient/ServerStatistics.h): the server side packs them, the
// workstation side reads them, both through nwclient/Bytes. A read answers false when the
// entries do not hold the count they announce (cut short, a name without its zero, a length
// past its field); what was read before stays in the list. Any thread.

#include "nwclient/ServerStatistics.h"

#include <QtCore/QList>
#include <array>
#include <cstdint>

namespace nwc {

struct KnownServer
{
    std::array<std::uint8_t, 4> network{}; // as the wire carries it, high byte first
    std::array<std::uint8_t, 6> node{};
    std::array<std::uint8_t, 2> socket{};
    std::uint16_t hops = 0;
    OemString name;
};

struct KnownNetwork
{
    std::uint32_t network = 0; // the network's number
    std::uint16_t hops = 0;
    std::uint16_t status = 0;
    std::uint16_t ticks = 0;
};

struct ProtocolStackListEntry
{
    std::uint32_t number = 0;
    OemString shortName; // at most 15 bytes
};

// The size of a known server's entry: name length + 15.
constexpr qsizetype knownServerEntrySize(qsizetype nameLength)
{
    return nameLength + 15;
}

// Packing: the entries of one reply; false (and nothing appended) for a name that cannot be
// carried (a zero inside, or a short name past 15 bytes).
bool packKnownServer(QByteArray &entries, const KnownServer &server);
void packKnownNetwork(QByteArray &entries, const KnownNetwork &network);
bool packProtocolStack(QByteArray &entries, const ProtocolStackListEntry &stack);

bool readKnownServers(const KnownServersPage &page, QList<KnownServer> &servers);
bool readKnownNetworks(const KnownNetworksPage &page, QList<KnownNetwork> &networks);
bool readProtocolStacks(const ProtocolStackListPage &page, QList<ProtocolStackListEntry> &stacks);

} // namespace nwc
