#pragma once
// What a server counts of itself, as its statistics queries hand it out (nwclient/
// ServerStatistics.h): its cache, processor, directory cache, connection service, memory,
// IPX/SPX, link support layer, packet burst, LAN boards and protocol stacks. Every function
// runs inside a transaction that its caller holds; those that take now read the figures at that
// moment of the lab's clock and expect the server's simulation caught up to it.
//
// The figures are a model, not a recording: each is worked out when asked for from how long the
// server has been up (since its first module loaded, as its MONITOR screen counts) and from the
// load it has served, which the server keeps as it goes (every request, byte and connection of
// its stations, those gone included; see addLoad). So the counters only ever grow (wrapping past
// 32 bits as the server's do), they move with the clock and the simulated stations and with
// nothing else, the same seed and clock give the same figures, and they agree with each other:
// cache hits never pass cache checks, a board counts what its bound stacks count, the link
// support layer what its boards count, the server's NCP requests what its connections asked.
//
// A test may set any counter (setCounter): from then on it counts on from the value set.
// Records are named by their category ("Cache", "CPU", "DirCache", "Server", "Garbage",
// "IPXSPX", "LSL", "PacketBurst", "LAN <board>" for a board's common counters,
// "Protocol <stack>" for a stack's totals and its own counters), fields by the name of the
// record's member ("numCacheHits") or, for a stack's own counters, by the counter's name.

#include "lab/server/Servers.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <cstdint>
#include <nwclient/ServerStatistics.h>
#include <optional>

namespace lab::db {
class Database;
}

namespace lab::server::statistics {

// ODI frame types, the media id of a board's configuration.
constexpr std::uint32_t MediaEthernetII = 2;
constexpr std::uint32_t MediaEthernet8022 = 3;
constexpr std::uint32_t MediaEthernet8023 = 5;
constexpr std::uint32_t MediaEthernetSnap = 10;

// One logical LAN board: a frame of a LAN driver. config.driverBoardNum is its number (from
// 1). A board whose frame is not loaded is known to the server but answers LanFrameNotLoaded.
struct LanBoard
{
    nwc::LanConfigInfo config;
    bool frameLoaded = true;
};

// One of a stack's own counters: it counts perThousand for every thousand packets the stack
// sends and receives, and perHour for every hour the server is up.
struct CustomCounter
{
    QByteArray name; // at most 255 bytes
    std::uint32_t perThousand = 0;
    std::uint32_t perHour = 0;
};

// A protocol stack (from 0) with its own counters in the order the server lists them.
struct ProtocolStack
{
    std::uint32_t number = 0;
    QByteArray shortName; // at most 15 bytes
    std::uint32_t validCountsMask = nwc::StackCountsTx | nwc::StackCountsRx;
    QList<CustomCounter> counters;
};

// A stack bound to a board, with its weight in the board's traffic (a board's traffic goes to
// its stacks in the ratio of their weights; the server's traffic goes to its loaded boards in
// the ratio of their bindings' weights).
struct Binding
{
    std::uint32_t board = 0;
    std::uint32_t stack = 0;
    std::uint32_t weight = 1;
};

// Building. Each throws LabError for a number given twice, an unknown board or stack, or a name
// too long.
void addBoard(db::Database &db, const servers::Server &server, const LanBoard &board);
void addStack(db::Database &db, const servers::Server &server, const ProtocolStack &stack);
void bind(db::Database &db, const servers::Server &server, const Binding &binding);
// Sets a counter to value at now (see above); throws LabError for a record or field that the
// server does not have.
void setCounter(db::Database &db, const servers::Server &server, const QDateTime &now,
                const QString &record, const QString &field, std::uint32_t value);

// What the server served: called wherever a connection's counters grow, and when a connection
// is made, so that the figures keep what connections that are gone asked for.
void addLoad(db::Database &db, std::int64_t server, std::uint64_t bytesRead,
             std::uint64_t bytesWritten, std::uint32_t requests);
void noteConnection(db::Database &db, std::int64_t server);

// The records. The calls with a number answer nwc::cc::LanFrameNotLoaded for a board that is
// not there or whose frame is not loaded, NoSuchObject for a stack or processor that is not
// there, NoMoreOrHardware for a counter block other than 0.
nwc::CacheInfo cacheInfo(db::Database &db, const servers::Server &server, const QDateTime &now);
nwc::Completion cpuInfo(db::Database &db, const servers::Server &server, const QDateTime &now,
                        std::uint32_t cpu, nwc::CpuInfo &info);
nwc::DirCacheInfo dirCacheInfo(db::Database &db, const servers::Server &server,
                               const QDateTime &now);
nwc::FileServerInfo fileServerInfo(db::Database &db, const servers::Server &server,
                                   const QDateTime &now);
nwc::GarbageCollectionInfo garbageCollectionInfo(db::Database &db, const servers::Server &server,
                                                 const QDateTime &now);
nwc::IpxSpxInfo ipxSpxInfo(db::Database &db, const servers::Server &server, const QDateTime &now);
nwc::LslInfo lslInfo(db::Database &db, const servers::Server &server, const QDateTime &now);
nwc::PacketBurstInfo packetBurstInfo(db::Database &db, const servers::Server &server,
                                     const QDateTime &now);
nwc::Completion lanConfig(db::Database &db, const servers::Server &server, std::uint32_t board,
                          nwc::LanConfigInfo &info);
nwc::Completion lanCounters(db::Database &db, const servers::Server &server, const QDateTime &now,
                            std::uint32_t board, std::uint32_t block,
                            nwc::LanCommonCounters &counters);
nwc::Completion boundStacks(db::Database &db, const servers::Server &server, std::uint32_t board,
                            QList<std::uint32_t> &stacks);
nwc::Completion stackConfig(db::Database &db, const servers::Server &server, std::uint32_t stack,
                            nwc::ProtocolStackConfig &config);
nwc::Completion stackStats(db::Database &db, const servers::Server &server, const QDateTime &now,
                           std::uint32_t stack, nwc::ProtocolStackStats &stats);
nwc::Completion customCounters(db::Database &db, const servers::Server &server,
                               const QDateTime &now, std::uint32_t stack, std::uint32_t start,
                               nwc::CustomCountersPage &page);

// The lists of the server's stacks and boards (nwclient/ServerStatistics.h): stacks numbered
// from start, as many as a reply holds, with the number the next reply starts at; boards
// numbered from start (0 as 1), loaded or not, at most nwc::LanBoardsPerReply.
void stackList(db::Database &db, const servers::Server &server, std::uint32_t start,
               nwc::ProtocolStackListPage &page);
void boardList(db::Database &db, const servers::Server &server, std::uint32_t start,
               nwc::LanBoardListPage &page);

} // namespace lab::server::statistics
