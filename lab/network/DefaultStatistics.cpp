/*
 * Hands the default network's three servers their LAN boards, their protocol stacks and the
 * bindings between the two, all as plain records passed to the Builder. A constant card holds the
 * hardware facts once, and frame() turns it into one board record for each frame type, so boards
 * of the same card agree on ports, interrupt and node address. stack() turns a table of names and
 * rates into a stack record. addDefaultLanBoards() then works server by server: boards and stacks
 * go in first, then bindings that name both by number, so a changed number must be changed in its
 * bindings too.
 */
#include "lab/network/DefaultStatistics.h"

#include "lab/network/Builder.h"

#include <array>

namespace lab::network {

namespace {

namespace statistics = server::statistics;

// One network card of a server: the hardware its frames share.
struct Card
{
    // The cards below are initialised by position, so the field order here is part of their
    // meaning: swapping two integer fields would still compile but put values in the wrong place.
    const char *driver;
    std::array<std::uint8_t, 6> node;
    // First port and number of ports: 0x300 with 0x20 covers 0x300 to 0x31F.
    std::uint32_t ioPort, ioRange;
    // Start and length in bytes: 0xFEBFF000 with 0x1000 ends at 0xFEBFFFFF. Both are 0 for the
    // NE2000 cards, which are driven through ports alone.
    std::uint32_t memory, memoryLength;
    std::uint8_t interrupt;
    std::uint32_t slot;
    std::uint32_t driverMajor, driverMinor;
    std::uint32_t cardId;
    std::uint16_t modeFlags;
    std::uint16_t sharingFlags;
};

constexpr Card Ce100b{"CE100B",   {0x00, 0x60, 0xB0, 0x1C, 0x4A, 0x10},
                      0xEC00,     0x40,
                      0xFEBFF000, 0x1000,
                      11,         10002,
                      4,          5,
                      0x0D4E,     0x0C81,
                      0x0100};
constexpr Card Ne2000Fs2{
    "NE2000", {0x00, 0x00, 0xE8, 0x4A, 0x21, 0x07}, 0x300, 0x20, 0, 0, 5, 0, 3, 31, 0x0001, 0x0081,
    0x0000};
constexpr Card Ne2000Legacy{
    "NE2000", {0x00, 0x00, 0xC0, 0x12, 0x8B, 0x33}, 0x340, 0x20, 0, 0, 3, 0, 3, 23, 0x0001, 0x0081,
    0x0000};

// Builds the record of one logical board, which is a card seen through one frame type. Number,
// logical name and media type come from the caller and differ between frames; the hardware values
// are copied from the card. The number is what bindStack() later refers to, so it must be unique
// within its server.
statistics::LanBoard frame(const Card &card, std::uint32_t number, const char *logicalName,
                           std::uint32_t mediaId, bool loaded = true)
{
    statistics::LanBoard b;
    nwc::LanConfigInfo &c = b.config;
    c.driverLogicalName = logicalName;
    c.driverBoardNum = number;
    // The same for every frame, because each server here has a single card: FS1's boards 1, 2 and
    // 3 are all instance 1. A second card of the same driver would need its own value.
    c.driverBoardInstance = 1;
    c.driverNodeAddress = card.node;
    c.driverIoPort0 = card.ioPort;
    c.driverIoRange0 = card.ioRange;
    c.driverMemDecode0 = card.memory;
    c.driverLength0 = card.memoryLength;
    // A card has one interrupt and no DMA channel to give, so the remaining entries are filled
    // with 0xFF; 0 would read as a real interrupt or channel number.
    c.driverInterrupt = {card.interrupt, 0xFF};
    c.driverDmaUsage = {0xFF, 0xFF};
    c.driverSlot = card.slot;
    c.driverMajorVersion = card.driverMajor;
    c.driverMinorVersion = card.driverMinor;
    c.cfgMajorVersion = 1;
    c.cfgMinorVersion = 16;
    c.driverModeFlags = card.modeFlags;
    c.driverMaxSize = 1514;
    c.driverMaxRecvSize = 1514;
    // Depends on the frame type, not the card: on FS1 board 1 (Ethernet II) gets 1514, while
    // boards 2 and 3 (802.2 and SNAP) get 1500.
    c.driverRecvSize = mediaId == statistics::MediaEthernetII ? 1514 : 1500;
    c.driverCardId = card.cardId;
    c.driverMediaId = mediaId;
    c.driverTransportTime = 1;
    c.driverSendRetries = 10;
    c.driverSharingFlags = card.sharingFlags;
    c.driverLinearMem = {card.memory, 0};
    b.frameLoaded = loaded;
    return b;
}

// Each counter counts so many for every thousand packets of its stack, and so many an hour.
struct Counted
{
    const char *name;
    // Both rates add up: with 1 per thousand and 2 an hour, 10,000 packets over 3 hours make 10 +
    // 6 = 16.
    std::uint32_t perThousand;
    std::uint32_t perHour;
};

statistics::ProtocolStack stack(std::uint32_t number, const char *name,
                                std::initializer_list<Counted> counters)
{
    statistics::ProtocolStack s;
    s.number = number;
    s.shortName = name;
    // Counters keep the order of the table. QByteArray copies each name, so the record doesn't
    // depend on the caller's temporary list.
    for (const Counted &c : counters)
        s.counters.append({QByteArray(c.name), c.perThousand, c.perHour});
    return s;
}

statistics::ProtocolStack ipxStack()
{
    // Received and sent share out the thousand packets, 500 each. Sockets open at 20 an hour but
    // close at 18, so the number left open grows slowly. A counter with both rates 0 stays at zero
    // but is still listed.
    return stack(0, "IPX", {{"Packets Received", 500, 0},      {"Packets Sent", 500, 0},
                            {"Packets Forwarded", 4, 0},       {"Packets Discarded", 1, 2},
                            {"Bad Checksums", 0, 1},           {"Header Errors", 0, 1},
                            {"Unknown Sockets", 2, 3},         {"Sockets Opened", 1, 20},
                            {"Sockets Closed", 1, 18},         {"RIP Requests Received", 2, 60},
                            {"RIP Responses Sent", 2, 60},     {"RIP Responses Received", 1, 120},
                            {"SAP Queries Received", 3, 40},   {"SAP Responses Sent", 3, 40},
                            {"SAP Broadcasts Sent", 0, 60},    {"SAP Broadcasts Received", 0, 240},
                            {"Routes Learned", 0, 1},          {"Routes Aged Out", 0, 0},
                            {"Services Learned", 0, 2},        {"Services Aged Out", 0, 1},
                            {"NetBIOS Packets Dropped", 0, 4}, {"Diagnostic Requests", 0, 2},
                            {"Type 20 Packets", 0, 6},         {"Watchdog Packets Sent", 1, 30}});
}

statistics::ProtocolStack ipStack()
{
    // The rates are tied together, so change them as a group. Received and sent make up the
    // thousand (520 + 480). Of 520 received, 1 is discarded and 2 fragments become 1 datagram,
    // which leaves the 518 delivered. Likewise 1 datagram fragmented gives 2 fragments created.
    return stack(1, "IP",
                 {{"IP Datagrams Received", 520, 0},
                  {"IP Header Errors", 0, 1},
                  {"IP Address Errors", 0, 2},
                  {"IP Datagrams Forwarded", 0, 0},
                  {"IP Unknown Protocols", 0, 1},
                  {"IP Input Discards", 1, 0},
                  {"IP Datagrams Delivered", 518, 0},
                  {"IP Datagrams Sent", 480, 0},
                  {"IP Output Discards", 0, 0},
                  {"IP No Routes", 0, 1},
                  {"IP Reassembly Timeouts", 0, 0},
                  {"IP Fragments Needing Reassembly", 2, 0},
                  {"IP Reassemblies Done", 1, 0},
                  {"IP Reassembly Failures", 0, 0},
                  {"IP Datagrams Fragmented", 1, 0},
                  {"IP Fragmentation Failures", 0, 0},
                  {"IP Fragments Created", 2, 0},
                  {"ICMP Messages Received", 1, 12},
                  {"ICMP Input Errors", 0, 0},
                  {"ICMP Unreachables Received", 0, 3},
                  {"ICMP Echo Requests Received", 1, 8},
                  {"ICMP Echo Replies Sent", 1, 8},
                  {"ICMP Messages Sent", 1, 10},
                  {"ICMP Unreachables Sent", 0, 2},
                  {"ICMP Redirects Received", 0, 0},
                  {"TCP Active Opens", 0, 4},
                  {"TCP Passive Opens", 3, 0},
                  {"TCP Failed Attempts", 0, 1},
                  {"TCP Resets Received", 0, 2},
                  {"TCP Connections Closed", 3, 3},
                  {"TCP Segments Received", 300, 0},
                  {"TCP Segments Sent", 290, 0},
                  {"TCP Segments Retransmitted", 2, 0},
                  {"TCP Segments With Errors", 0, 0},
                  {"TCP Resets Sent", 0, 2},
                  {"UDP Datagrams Received", 210, 20},
                  {"UDP No Port", 1, 6},
                  {"UDP Input Errors", 0, 0},
                  {"UDP Datagrams Sent", 200, 20},
                  {"ARP Requests Sent", 0, 30},
                  {"ARP Replies Received", 0, 30},
                  {"ARP Cache Misses", 0, 12},
                  {"RIP Updates Sent", 0, 120},
                  {"RIP Updates Received", 0, 240},
                  {"Default Gateway Changes", 0, 0},
                  {"Loopback Packets", 0, 5},
                  {"Bad Length Datagrams", 0, 0},
                  {"Oversized Datagrams Dropped", 0, 0}});
}

statistics::ProtocolStack arpStack()
{
    // Half of the requests received are answered, in both rates (600 to 300, 20 to 10), and each
    // request sent gets its reply.
    return stack(2, "ARP",
                 {{"ARP Requests Received", 600, 20},
                  {"ARP Replies Sent", 300, 10},
                  {"ARP Requests Sent", 100, 30},
                  {"ARP Replies Received", 100, 30}});
}

} // namespace

void addDefaultLanBoards(Builder &b)
{
    // FS1: one PCI card with its frames: IP (and its address resolution) on Ethernet II, IPX on
    // 802.2, and a SNAP frame that was configured but never loaded.
    const QString fs1 = QStringLiteral("FS1");
    b.lanBoard(fs1, frame(Ce100b, 1, "CE100B_1_EII", statistics::MediaEthernetII));
    b.lanBoard(fs1, frame(Ce100b, 2, "CE100B_1_E82", statistics::MediaEthernet8022));
    // Still registered with its full configuration and number 3; only the loaded flag differs.
    b.lanBoard(fs1, frame(Ce100b, 3, "CE100B_1_ESP", statistics::MediaEthernetSnap, false));
    b.protocolStack(fs1, ipxStack());
    b.protocolStack(fs1, ipStack());
    b.protocolStack(fs1, arpStack());
    // Board number first, then stack number: IP (1) and ARP (2) both go on board 1, and IPX (0) on
    // board 2.
    b.bindStack(fs1, 1, 1, 6);
    b.bindStack(fs1, 1, 2, 1);
    b.bindStack(fs1, 2, 0, 4);

    // FS2: an ISA card with IPX on 802.2, and an Ethernet II frame loaded with nothing bound.
    const QString fs2 = QStringLiteral("FS2");
    b.lanBoard(fs2, frame(Ne2000Fs2, 1, "NE2000_1_E82", statistics::MediaEthernet8022));
    b.lanBoard(fs2, frame(Ne2000Fs2, 2, "NE2000_1_EII", statistics::MediaEthernetII));
    b.protocolStack(fs2, ipxStack());
    // Board numbers are per server: the 802.2 frame is board 1 here but board 2 on FS1, while IPX
    // stays stack 0 throughout.
    b.bindStack(fs2, 1, 0);

    // LEGACY: IPX on raw 802.3, the one frame its driver was loaded with.
    const QString legacy = QStringLiteral("LEGACY");
    b.lanBoard(legacy, frame(Ne2000Legacy, 1, "NE2000", statistics::MediaEthernet8023));
    b.protocolStack(legacy, ipxStack());
    b.bindStack(legacy, 1, 0);
}

} // namespace lab::network
