/*
 * Works out the statistics records a simulated server reports, from a few stored totals instead of
 * counting each event. addLoad() and noteConnection() feed the totals, loadOf() joins them with
 * uptime and the monitor's figures, and the raw functions turn that into records by fixed ratios.
 * Network figures go through netOf(), which shares the packets among the boards and stacks set up
 * earlier with addBoard(), addStack() and then bind(). setCounter() stores only the difference
 * between a wanted value and the raw one, and the public readers add these differences back, so a
 * counter that was set keeps moving with the load.
 */
#include "lab/server/Statistics.h"

#include "lab/db/Sqlite.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/Model.h"
#include "lab/server/StatisticsFields.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/KnownLists.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <map>

namespace lab::server::statistics {

namespace {

using namespace nwc::cc;
using U64 = std::uint64_t;

constexpr std::size_t MaxStackName = 15;
// customCounters() writes a name's length as one byte, so a longer name could not be paged out;
// addStack() enforces this limit.
constexpr std::size_t MaxCounterName = 255;

// Figures are worked out in 64 bits and narrowed here as the last step, so ratios are taken from
// the full total and not from a wrapped one. A result of 4294967301 comes out as 5.
std::uint32_t u32(U64 value)
{
    return std::uint32_t(value); // the server's counters wrap at 32 bits
}

// What the server has served and how long it has been up.
struct Load
{
    U64 up = 0; // seconds
    U64 ticks = 0;
    U64 requests = 0;
    U64 bytesRead = 0;    // received from stations: what they wrote
    U64 bytesWritten = 0; // sent to stations: what they read
    U64 made = 0;         // connections made since the server came up
    U64 peak = 0;
    std::uint32_t connections = 0;
    screens::MonitorFigures monitor;
};

// Gathers the inputs of every load-driven record in one go. A server without a server_load row has
// zero traffic, but still has its uptime and the monitor's figures, so the records made from it
// are valid from the start.
Load loadOf(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    Load l;
    l.monitor = screens::monitorFigures(db, server, now);
    // A start time later than now would give negative seconds, which as an unsigned number would
    // be a huge uptime; it counts as 0 instead.
    l.up = U64(std::max<qint64>(0, l.monitor.upSeconds));
    // 18.2 ticks a second, multiplied before dividing so that the fraction is kept: 5 seconds give
    // 91 ticks, 60 seconds give 1092.
    l.ticks = l.up * 182 / 10;
    l.connections = l.monitor.connections;
    auto s = db.query("SELECT requests, bytes_read, bytes_written, connections_made, "
                      "peak_connections FROM server_load WHERE server_id = ?",
                      server.key);
    if (s.step()) {
        l.requests = U64(s.int64(0));
        l.bytesRead = U64(s.int64(1));
        l.bytesWritten = U64(s.int64(2));
        l.made = U64(s.int64(3));
        l.peak = U64(s.int64(4));
    }
    // The stored peak moves only in noteConnection(), so it can lag behind the connections the
    // monitor reports now. Raising it here keeps the peak from being below the current number; the
    // table itself is not changed.
    l.peak = std::max<U64>(l.peak, l.connections);
    return l;
}

// Packets as the server sees them: rx comes in from the stations, tx goes out to them.
struct Packets
{
    U64 rx = 0;
    U64 tx = 0;
    Packets &operator+=(const Packets &o)
    {
        rx += o.rx;
        tx += o.tx;
        return *this;
    }
};

// The server's packets as its boards and stacks carry them: the requests and the burst
// fragments of what the stations wrote and read, the server's own advertising and the
// broadcasts it hears, shared among the bindings of the loaded boards by weight. A loaded
// board without a stack only hears broadcasts, which nobody claims.
struct Net
{
    std::map<std::uint32_t, Packets> boards; // loaded boards
    std::map<std::uint32_t, Packets> stacks;
    std::map<std::uint32_t, int> stackBoards; // how many loaded boards each stack is bound to
    Packets unclaimed;
};

// Collects the loaded boards, then their bindings, then splits the server's packets over the
// bindings by weight. The result is computed afresh on each call and depends only on the tables
// and the Load, so calls with the same Load agree with each other.
Net netOf(db::Database &db, const servers::Server &server, const Load &l)
{
    Net net;
    {
        // Each loaded board gets an entry before any traffic is shared out, so one without a stack
        // is present too. lanCounters() and setCounter() rely on this when they look a board up
        // with at().
        auto s = db.query("SELECT number FROM lan_boards WHERE server_id = ? AND frame_loaded = 1",
                          server.key);
        while (s.step())
            net.boards[std::uint32_t(s.int64(0))] = {};
    }
    struct Bound
    {
        std::uint32_t board, stack;
        U64 weight;
    };
    QList<Bound> bound;
    U64 total = 0;
    {
        // The join drops bindings of boards that are not loaded. Their weight stays out of total,
        // so the remaining bindings carry all of the traffic between them.
        auto s = db.query("SELECT b.board, b.stack, b.weight FROM stack_bindings b JOIN lan_boards "
                          "l ON l.server_id = b.server_id AND l.number = b.board "
                          "WHERE b.server_id = ? AND l.frame_loaded = 1 ORDER BY b.board, b.stack",
                          server.key);
        while (s.step()) {
            bound.append({std::uint32_t(s.int64(0)), std::uint32_t(s.int64(1)), U64(s.int64(2))});
            total += bound.last().weight;
        }
    }
    // One packet for each request plus one for each KB moved, plus background traffic by uptime.
    // With 1000 requests, 1 MB received and an hour up, rx is 1000 + 1024 + 1800 = 3824.
    const Packets all{l.requests + l.bytesRead / 1024 + l.up / 2,
                      l.requests + l.bytesWritten / 1024 + l.up / 4};
    for (const Bound &b : std::as_const(bound)) {
        // Multiplying first keeps small weights from rounding to nothing: of 3824 packets, weights
        // 3 and 1 get 2868 and 956. Shares round down, so their sum can fall a few packets short
        // of the whole. total is not 0 here because bind() refuses a weight of 0 and an empty list
        // skips the loop.
        const Packets share{all.rx * b.weight / total, all.tx * b.weight / total};
        net.boards[b.board] += share;
        net.stacks[b.stack] += share;
        ++net.stackBoards[b.stack];
    }
    // Only boards with no binding at all are changed here; their entry is still zero at this
    // point. After an hour such a board has heard 450 packets and sent none, and those go into
    // unclaimed as well.
    for (auto &[number, packets] : net.boards)
        if (std::none_of(bound.cbegin(), bound.cend(),
                         [number = number](const Bound &b) { return b.board == number; })) {
            packets.rx = l.up / 8;
            net.unclaimed += packets;
        }
    return net;
}

// None when the server has no stack of that name, which stackPackets() accepts and turns into zero
// traffic.
std::optional<std::uint32_t> stackNamed(db::Database &db, const servers::Server &server,
                                        const QByteArray &shortName)
{
    auto s = db.query("SELECT number FROM protocol_stacks WHERE server_id = ? AND short_name = ?",
                      server.key, shortName);
    return s.step() ? std::optional(std::uint32_t(s.int64(0))) : std::nullopt;
}

// Zero packets for no stack, for an unknown one, and for one bound to no loaded board, so callers
// need no check of their own.
Packets stackPackets(const Net &net, std::optional<std::uint32_t> stack)
{
    const auto it = stack ? net.stacks.find(*stack) : net.stacks.end();
    return it == net.stacks.end() ? Packets{} : it->second;
}

// Offsets of the counters a test set, by field.
std::map<QString, std::uint32_t> offsetsOf(db::Database &db, const servers::Server &server,
                                           const QString &record)
{
    std::map<QString, std::uint32_t> offsets;
    auto s = db.query("SELECT field, delta FROM counter_offsets WHERE server_id = ? AND record = ?",
                      server.key, record);
    while (s.step())
        offsets[s.text(0)] = std::uint32_t(s.int64(1));
    return offsets;
}

// Adds the stored differences to a raw record. It walks the field table and not the stored rows,
// so a stored field that the table doesn't have is ignored, and a member outside the table can't
// be shifted. The sum wraps at 32 bits, which is how a difference can also lower a counter.
template <typename T, std::size_t N>
T withOffsets(db::Database &db, const servers::Server &server, const QString &record, T value,
              const Field<T> (&fields)[N])
{
    const std::map<QString, std::uint32_t> offsets = offsetsOf(db, server, record);
    for (const Field<T> &f : fields)
        if (const auto it = offsets.find(QLatin1String(f.name)); it != offsets.end())
            value.*f.member += it->second;
    return value;
}

// Finds a member by its exact name, case included; none tells setCounter() that the record has no
// such field.
template <typename T, std::size_t N>
std::optional<std::uint32_t> fieldOf(const T &value, const QString &field,
                                     const Field<T> (&fields)[N])
{
    for (const Field<T> &f : fields)
        if (field == QLatin1String(f.name))
            return value.*f.member;
    return std::nullopt;
}

// The figures before any counter a test set.

nwc::CacheInfo rawCache(const Load &l)
{
    // The figures are all built from the same few totals so that they fit together: hits and
    // misses add up to the checks, and blocks from the available list and from the LRU list add up
    // to the allocations. Change a total below and its dependents follow; change one assignment
    // alone and these sums may break.
    nwc::CacheInfo c;
    const U64 buffers = l.monitor.totalCacheBuffers;
    // Blocks the stations read (and the directory lookups of their requests) and wrote, and the
    // server's own use of its cache (directory, bindery or directory database, queues).
    const U64 reads = l.bytesWritten / 4096 + l.requests / 3;
    const U64 writes = l.bytesRead / 4096 + l.requests / 40;
    // With reads 20000, writes 2750 and an hour up, checks is 20000 + 2750 + 10800 = 33550.
    const U64 checks = reads + writes + l.up * 3;
    // The same load gives 500 + 13 + 30 = 543 misses and so 33007 hits. The limit to checks
    // matters because the hits are an unsigned difference, which would otherwise run round to a
    // huge number.
    const U64 misses = std::min(checks, reads / 40 + writes / 200 + l.up / 120);
    const U64 dirtyChecks = writes + l.up / 30;
    const U64 asyncReads = reads / 25; // read ahead
    const U64 wholeWrites = writes * 2 / 5;
    // Each miss, each block read ahead and each block written whole needs a buffer: 543 + 800 +
    // 1100 = 2443 in the same example.
    const U64 allocs = misses + asyncReads + wholeWrites;
    // Free buffers are used up first, once each; what is needed beyond them has to come from the
    // LRU list. With 1000 buffers and 2443 allocations, 1000 are from the available list and 1443
    // from the LRU list.
    const U64 fromAvail = std::min(allocs, buffers);
    c.currentServerTime = u32(l.ticks);
    c.originalNumOfCacheBuffers = l.monitor.originalCacheBuffers;
    c.currentNumOfCacheBuffers = u32(buffers);
    // 70 percent of the buffers, so 700 of 1000.
    c.cacheDirtyBlockThreshold = u32(buffers * 7 / 10);
    c.allocBlockWaitCount = u32(allocs / 1000);
    c.waitOnSemaphoreCount = u32(l.requests / 150);
    c.waitNodeCount = u32(allocs / 1000 + l.requests / 1500);
    c.moveCacheNodeCount = u32((checks - misses) / 4);
    c.moveCacheNodeFromAvailCount = u32(fromAvail / 50);
    c.accelerateCacheNodeWriteCount = u32(writes / 500);
    c.removeCacheNodeCount = u32(allocs - fromAvail);
    c.removeCacheNodeFromAvailCount = u32(fromAvail / 20);
    c.readExistingBlockCount = u32(reads - reads / 40);
    c.readExistingWriteWaitCount = u32(writes / 900);
    c.readExistingPartialReadCount = u32(reads / 700);
    c.writeBlockCount = u32(writes);
    c.writeEntireBlockCount = u32(writes * 3 / 5);
    c.getDiskCount = u32(misses);
    c.getDiskNeedToAllocCount = u32(misses * 9 / 10);
    c.getDiskSomeoneBeatMeCount = u32(misses / 500);
    c.getDiskPartialReadCount = u32(misses / 60);
    c.getAsyncDiskCount = u32(asyncReads);
    c.getAsyncDiskNeedToAlloc = u32(asyncReads * 9 / 10);
    c.getAsyncDiskSomeoneBeatMe = u32(asyncReads / 400);
    c.getDiskNoReadCount = u32(wholeWrites);
    c.getDiskNoReadAllocCount = u32(wholeWrites * 9 / 10);
    c.getDiskNoReadBeatMeCount = u32(wholeWrites / 600);
    c.diskWriteCount = u32(writes + l.up / 20);
    c.diskWriteAllocCount = u32(writes / 8);
    c.diskWriteSomeoneBeatMeCount = u32(writes / 3000);
    c.allocBlockWaitForSomeoneCount = u32(misses / 800);
    c.allocBlockCount = u32(allocs);
    c.numCacheChecks = u32(checks);
    c.numCacheHits = u32(checks - misses);
    c.numDirtyCacheChecks = u32(dirtyChecks);
    // As with the misses, the limit keeps the unsigned difference from going below zero. With 2870
    // dirty checks, 2750 writes and an hour up, 2870 - (916 + 12) leaves 1942 hits.
    c.numDirtyCacheHits = u32(dirtyChecks - std::min(dirtyChecks, writes / 3 + l.up / 300));
    c.cacheUsedWhileChecking = u32(checks / 5000);
    c.waitForDirtyBlocksDecreaseCount = u32(writes / 20000);
    c.allocBlockFromAvailCount = u32(fromAvail);
    c.allocBlockFromLruCount = u32(allocs - fromAvail);
    c.allocBlockAlreadyWaiting = u32(allocs / 10000);
    // A block sits longer in the cache the less the server has to do.
    c.lruSittingTime = u32(std::min<U64>(l.ticks, 16380 + 109200 / U64(1 + l.monitor.utilization)));
    // This is a size and not a running counter, so it stops at the largest 32-bit value: 1048576
    // buffers of 4096 bytes would otherwise wrap to 0.
    c.maxByteCount = u32(std::min<U64>(buffers * 4096, 0xFFFFFFFFu));
    c.minNumOfCacheBuffers = 20;
    c.minCacheReportThreshold = 20;
    c.numDirtyBlocks = l.monitor.dirtyCacheBuffers;
    c.cacheDirtyWaitTime = 60; // 3.3 seconds
    c.cacheMaxConcurrentWrites = 50;
    c.maxDirtyTime = 60 + std::uint32_t(l.monitor.utilization) / 5;
    c.numOfDirCacheBuffers = l.monitor.directoryCacheBuffers;
    // Has to agree with the 4096 used for the block counts and for maxByteCount, since 1 << 12 is
    // 4096.
    c.cacheByteToBlockShiftFactor = 12; // 4 KB blocks
    return c;
}

// The processor and buses follow from the server's major version alone, not from load or time: one
// set for 5 and up, one for 4, one for anything older.
nwc::CpuInfo rawCpu(const servers::Server &server)
{
    nwc::CpuInfo c;
    c.numberOfProcessors = 1;
    c.coprocessorFlag = 1;
    c.fsEngineFlag = 1;
    c.coprocessorText = "Floating point unit on the processor";
    if (server.major >= 5) {
        c.cpuType = nwc::CpuType386 + 4;
        c.cpuName = "Pentium III";
        c.busType = nwc::BusPci | nwc::BusIsa;
        c.busText = "PCI, ISA";
    } else if (server.major == 4) {
        c.cpuType = nwc::CpuType386 + 3;
        c.cpuName = "Pentium II";
        c.busType = nwc::BusPci | nwc::BusIsa;
        c.busText = "PCI, ISA";
    } else {
        c.cpuType = nwc::CpuType386 + 1;
        c.cpuName = "80486DX2";
        c.busType = nwc::BusEisa | nwc::BusIsa;
        c.busText = "EISA, ISA";
    }
    return c;
}

// Runs a count for one server. The statement must have a single placeholder, which takes the
// server's key, and give the number in its first column.
std::uint32_t countOf(db::Database &db, const char *sql, std::int64_t server)
{
    auto s = db.query(sql, server);
    return s.step() ? std::uint32_t(s.int64(0)) : 0;
}

// Mixes fixed settings with live counts of the server's entries and trustees, so those counts
// change as soon as the file system does, without any traffic.
nwc::DirCacheInfo rawDirCache(db::Database &db, const servers::Server &server, const Load &l)
{
    nwc::DirCacheInfo d;
    d.minTimeSinceFileDelete = 1200; // 1 minute 5.9 seconds
    // The shortest a deleted file has waited before its entry was taken again.
    d.absMinTimeSinceFileDelete = u32(std::min<U64>(l.ticks, 1200 + l.up / 45));
    d.minNumberOfDirCacheBuffers = 20;
    d.maxNumberOfDirCacheBuffers = server.major >= 4 ? 500 : 100;
    // The monitor's figure may be above the limit for the version, and the record must not show
    // more buffers than its own maximum.
    d.numberOfDirCacheBuffers =
        std::min(d.maxNumberOfDirCacheBuffers, l.monitor.directoryCacheBuffers);
    d.dcMinNonReferencedTime = 100; // 5.5 seconds
    d.dcWaitTimeBeforeNewBuffer = 40;
    d.dcMaxConcurrentWrites = 10;
    d.dcDirtyWaitTime = 9;
    d.dcDoubleReadFlag = 0;
    d.mapHashNodeCount = countOf(db,
                                 "SELECT COUNT(*) FROM entries e JOIN volumes v ON v.id = "
                                 "e.volume_id WHERE v.server_id = ?",
                                 server.key);
    // Entries with a space limit of 0 or none at all have no restriction and are not counted.
    d.spaceRestrictionNodeCount = countOf(db,
                                          "SELECT COUNT(*) FROM entries e JOIN volumes v ON v.id "
                                          "= e.volume_id WHERE v.server_id = ? AND "
                                          "e.space_limit > 0",
                                          server.key);
    d.trusteeListNodeCount = countOf(db,
                                     "SELECT COUNT(*) FROM trustees t JOIN entries e ON e.id = "
                                     "t.entry_id JOIN volumes v ON v.id = e.volume_id WHERE "
                                     "v.server_id = ?",
                                     server.key);
    d.percentOfVolumeUsedByDirs = 13;
    return d;
}

nwc::FileServerInfo rawServer(db::Database &db, const servers::Server &server, const Load &l)
{
    nwc::FileServerInfo f;
    const Net net = netOf(db, server, l);
    const std::optional<std::uint32_t> ipx = stackNamed(db, server, "IPX");
    // IPX between two networks of its own: the server routes.
    const bool routes = ipx && net.stackBoards.count(*ipx) && net.stackBoards.at(*ipx) > 1;
    // Routing needs IPX on at least two loaded boards; with one board or none the routed packets
    // and the hop errors stay 0. Otherwise one in 40 received IPX packets counts as routed, so
    // 40000 give 1000.
    const U64 routed = routes ? stackPackets(net, ipx).rx / 40 : 0;
    f.ncpStationsInUseCount = l.connections;
    f.ncpPeakStationsInUseCount = u32(l.peak);
    // The error counters below are whole fractions of requests, bytes, connections made or uptime.
    // Division rounds down, so a quiet server shows plain zeros: replyCanceledCount is still 0 at
    // 4999 requests and becomes 1 at 5000.
    f.numOfNcpRequests = u32(l.requests);
    f.serverUtilization = std::uint32_t(l.monitor.utilization);
    f.totalPacketsServiced = u32(l.requests + l.bytesRead / 1024);
    f.totalPacketsRouted = u32(routed);
    f.tooManyHops = u32(routed / 5000);
    f.unknownNetwork = u32(l.up / 3600);
    f.notMyNetwork = u32(l.up / 1800);
    f.replyCanceledCount = u32(l.requests / 5000);
    // One held-off write for every 8192000 bytes received, that is for every 2000 blocks of 4096
    // bytes; the duplicates on the next line come 20 times more rarely.
    f.writeHeldOffCount = u32(l.bytesRead / (4096 * 2000));
    f.writeHeldOffWithDupRequest = u32(l.bytesRead / (4096 * 40000));
    f.invalidRequestTypeCount = u32(l.requests / 200000);
    f.beingAbortedCount = u32(l.made / 40);
    f.deAllocBeingProcessedCount = u32(l.made / 200);
    f.deAllocStillTransmittingCount = u32(l.made / 300);
    f.invalidSlotCount = u32(l.made / 100);
    f.beingProcessedCount = u32(l.requests / 3000);
    f.stillTransmittingCount = u32(l.requests / 8000);
    f.reExecuteRequestCount = u32(l.requests / 20000);
    f.invalidSequenceNumCount = u32(l.requests / 50000);
    f.duplicateIsBeingSentAlreadyCnt = u32(l.requests / 40000);
    f.sentPositiveAcknowledgeCount = u32(l.requests / 300);
    f.sentDuplicateReplyCount = u32(l.requests / 25000);
    f.reallocSlotCount = u32(l.made / 3);
    f.reallocSlotCameTooSoonCount = u32(l.made / 90);
    return f;
}

nwc::GarbageCollectionInfo rawGarbage(const Load &l)
{
    nwc::GarbageCollectionInfo g;
    g.garbageNumOfChecks = u32(l.up / 60 + l.made);
    g.numOfAllocs = u32(l.requests * 2 + l.up * 3 + l.made * 12);
    // Collections come every 15 minutes, those that found memory every 20, so the second count
    // can't pass the first: 4 and 3 after an hour.
    g.numOfGarbageCollections = u32(l.up / 900);
    g.garbageFoundSomeMem = u32(l.up / 1200);
    return g;
}

nwc::IpxSpxInfo rawIpxSpx(db::Database &db, const servers::Server &server, const Load &l)
{
    nwc::IpxSpxInfo i;
    // Without an IPX stack, or with one on no loaded board, the packet figures are 0, while the
    // event and SPX figures go on growing with uptime.
    const Packets ipx = stackPackets(netOf(db, server, l), stackNamed(db, server, "IPX"));
    // The server's remote console and its backup agents talk SPX.
    const U64 spx = l.up / 20;
    i.ipxSendPacketCount = u32(ipx.tx);
    i.ipxListenEcbCount = u32(ipx.rx + l.up / 10);
    i.ipxMalformPacketCount = u32(ipx.rx / 200000);
    i.ipxGetEcbRequestCount = u32(ipx.tx);
    i.ipxAesEventCount = u32(l.ticks);
    i.ipxPostponedAesCount = u32(l.ticks / 500);
    i.ipxMaxConfiguredSocketCount = server.major >= 4 ? 2000 : 150;
    i.ipxMaxOpenSocketCount = 40 + u32(l.peak);
    i.ipxGetLocalTargetFailCount = u32(l.up / 7200);
    i.spxMaxConnsCount = server.major >= 4 ? 5000 : 100;
    i.spxMaxUsedConns = 3;
    i.spxSendCount = u32(spx);
    // Slightly more comes in than is sent: after an hour spx is 180, and 180 + 20 = 200 packets
    // have come in.
    i.spxIncomingPacketCount = u32(spx + spx / 9);
    i.spxListenPacketCount = u32(spx + 40);
    i.spxEstConnReq = u32(l.up / 3600);
    i.spxListenConnectReq = u32(l.up / 3600 + 2);
    i.spxWindowChokeCount = u32(spx / 3000);
    i.spxAbortedConn = u32(l.up / 86400);
    i.spxSuppressedPackCount = u32(spx / 50);
    i.spxWatchDogDestSesCount = u32(l.up / 86400);
    return i;
}

// Sums up all loaded boards, where rawIpxSpx() looks at one stack. Boards without a stack are part
// of the sum, so the unclaimed packets are contained in totalRxPackets and not added to it.
nwc::LslInfo rawLsl(db::Database &db, const servers::Server &server, const Load &l)
{
    nwc::LslInfo s;
    const Net net = netOf(db, server, l);
    Packets all;
    for (const auto &[number, packets] : net.boards)
        all += packets;
    s.totalTxPackets = u32(all.tx);
    s.totalRxPackets = u32(all.rx);
    s.rxBufs = l.monitor.packetReceiveBuffers;
    s.rxBufs75PerCent = s.rxBufs * 3 / 4;
    // Half of the service processes hold a buffer, but never more than there are buffers.
    s.rxBufsCheckedOut = std::min<std::uint32_t>(s.rxBufs, l.monitor.serviceProcesses / 2);
    s.rxBufMaxSize = 4224;
    s.maxPhysicalSize = 4202;
    // Two ticks ago, or 0 when the server has been up for less than that; subtracting 2 directly
    // would wrap.
    s.lastTimeRxBufAllocated = u32(l.ticks - std::min<U64>(l.ticks, 2));
    s.maxNumsOfProtocols = 16;
    s.maxNumsOfMediaTypes = 32;
    s.getEcbBfrs = u32(all.rx);
    s.aesEventCounts = u32(l.ticks / 2);
    s.postponedEvents = u32(l.ticks / 1000);
    // About 95 percent of the received packets reuse a buffer: 950 of 1000.
    s.validBfrsReused = u32(all.rx - all.rx / 20);
    s.enqueuedSendCount = u32(all.tx / 200);
    s.unclaimedPackets = u32(net.unclaimed.rx);
    return s;
}

nwc::PacketBurstInfo rawBurst(const Load &l)
{
    nwc::PacketBurstInfo b;
    // Burst reads and writes move up to 64 KB each; now and then one loses a fragment.
    const U64 reads = l.bytesWritten / 65536;
    // Writes are what the server received, the mirror of the reads above. A megabyte received
    // makes 16 writes, far too few for the rarer faults below, which stay 0 until hundreds or
    // thousands of bursts have gone through.
    const U64 writes = l.bytesRead / 65536;
    b.bigRepeatTheFileReadCount = u32(reads / 500);
    b.bigSendExtraCcCount = u32(reads / 2000);
    b.bigReadDoItOverCount = u32(reads / 800);
    b.previousCtrlPacketCount = u32((reads + writes) / 300);
    b.sendHoldOffMessageCount = u32(writes / 1500);
    b.bigReadNoDataAvailableCount = u32(reads / 4000);
    b.writeDuplicateRequestCount = u32(writes / 900);
    b.writeTimeOutCount = u32(writes / 3000);
    b.writeGotAnAckCount = u32(writes);
    b.writeGotAnAckCount1 = u32(writes / 7);
    b.maybeHadOutOfOrderWritesCount = u32(writes / 600);
    b.hadAnOutOfOrderWriteCount = u32(writes / 1200);
    b.movedTheAckBitDownCount = u32(writes / 1200);
    b.bumpedOutOfOrderWriteCount = u32(writes / 5000);
    b.savedAnOutOfOrderPacketCount = u32(writes / 1300);
    b.connBeingAbortedCount = u32(l.made / 500);
    return b;
}

// found tells a missing stack from one that exists but has no counters of its own.
struct StackRow
{
    ProtocolStack stack;
    bool found = false;
};

// Loads a stack's row and then its counters. When there is no such row it returns at once with
// found false, and the rest of the result must not be used.
StackRow stackRow(db::Database &db, const servers::Server &server, std::uint32_t number)
{
    StackRow r;
    {
        auto s = db.query("SELECT short_name, counts_mask FROM protocol_stacks WHERE server_id = ? "
                          "AND number = ?",
                          server.key, number);
        if (!s.step())
            return r;
        r.found = true;
        r.stack.number = number;
        r.stack.shortName = s.blob(0);
        r.stack.validCountsMask = std::uint32_t(s.int64(1));
    }
    // The order by position is part of the contract: customCounters() takes its start as an index
    // into this list, so the order has to be the same from page to page.
    auto s = db.query("SELECT name, per_thousand, per_hour FROM stack_counters WHERE server_id = ? "
                      "AND stack = ? ORDER BY position",
                      server.key, number);
    while (s.step())
        r.stack.counters.append({s.blob(0), std::uint32_t(s.int64(1)), std::uint32_t(s.int64(2))});
    return r;
}

// A stack's totals and its own counters, before any a test set, in the server's order.
QList<std::pair<QByteArray, std::uint32_t>> rawStackCounters(const ProtocolStack &stack,
                                                             const Packets &p, const Load &l)
{
    // Each counter grows with the stack's packets and with time. For 50000 packets at 3 per
    // thousand and two hours at 4 per hour it is 150 + 8 = 158; each part rounds down by itself.
    QList<std::pair<QByteArray, std::uint32_t>> values;
    for (const CustomCounter &c : stack.counters)
        values.append(
            {c.name, u32((p.rx + p.tx) * c.perThousand / 1000 + l.up * c.perHour / 3600)});
    return values;
}

// False both for a board that doesn't exist and for one whose frame isn't loaded; callers answer
// the two alike. It covers the same boards as netOf(), so a true result means that the board has
// an entry there.
bool boardLoaded(db::Database &db, const servers::Server &server, std::uint32_t board)
{
    return db
        .query("SELECT 1 FROM lan_boards WHERE server_id = ? AND number = ? AND frame_loaded = 1",
               server.key, board)
        .step();
}

// Errors are tiny fractions of the board's packets, so most boards with little traffic report
// none; the first missing ECB shows at 400000 packets received.
nwc::LanCommonCounters rawLanCounters(const Packets &p)
{
    nwc::LanCommonCounters c;
    c.totalTxPacketCount = u32(p.tx);
    c.totalRxPacketCount = u32(p.rx);
    c.noEcbAvailableCount = u32(p.rx / 400000);
    c.packetRxTooBigCount = u32(p.rx / 2000000);
    c.packetRxTooSmallCount = u32(p.rx / 900000);
    c.packetRxMiscErrorCount = u32(p.rx / 1500000);
    c.retryTxCount = u32(p.tx / 250000);
    c.checksumErrorCount = u32(p.rx / 3000000);
    return c;
}

// The full name a stack's module registers with its short name.
QByteArray fullStackName(const QByteArray &shortName)
{
    // The comparison is exact, case included. A stack that isn't listed uses its short name as its
    // full name, so the reply is not left without one.
    static const std::pair<const char *, const char *> names[] = {
        {"IPX", "Internetwork Packet Exchange"},
        {"IP", "TCP/IP Internet Protocol"},
        {"ARP", "Address Resolution Protocol"},
        {"SPX", "Sequenced Packet Exchange"},
        {"ATALK", "AppleTalk"},
    };
    for (const auto &[name, full] : names)
        if (shortName == name)
            return full;
    return shortName;
}

// The name under which a board's differences are stored and looked up. setCounter() and
// lanCounters() both build it here, so changing the format orphans rows already stored.
QString lanRecord(std::uint32_t board)
{
    return QStringLiteral("LAN %1").arg(board);
}

QString stackRecord(std::uint32_t stack)
{
    return QStringLiteral("Protocol %1").arg(stack);
}

} // namespace

// Adds to the totals, and makes the server's row on first use. The connection columns are left
// alone, so the order of calls with noteConnection() doesn't matter.
void addLoad(db::Database &db, std::int64_t server, std::uint64_t bytesRead,
             std::uint64_t bytesWritten, std::uint32_t requests)
{
    db.query("INSERT INTO server_load (server_id, requests, bytes_read, bytes_written) "
             "VALUES (?, ?, ?, ?) ON CONFLICT (server_id) DO UPDATE SET "
             "requests = requests + excluded.requests, "
             "bytes_read = bytes_read + excluded.bytes_read, "
             "bytes_written = bytes_written + excluded.bytes_written",
             server, requests, std::int64_t(bytesRead), std::int64_t(bytesWritten))
        .run();
}

// Counts one more connection made and raises the peak if needed. The peak comes from the rows in
// server_connections at this moment, so the new connection counts only if its row is there
// already. With a stored peak of 12 and 9 in use, the peak stays 12.
void noteConnection(db::Database &db, std::int64_t server)
{
    const std::int64_t inUse =
        countOf(db, "SELECT COUNT(*) FROM server_connections WHERE server_id = ?", server);
    db.query("INSERT INTO server_load (server_id, connections_made, peak_connections) "
             "VALUES (?, 1, ?) ON CONFLICT (server_id) DO UPDATE SET "
             "connections_made = connections_made + 1, "
             "peak_connections = MAX(peak_connections, excluded.peak_connections)",
             server, inUse)
        .run();
}

// Stores a board with its configuration as one JSON text. The plain numbers go in through the
// field table and the rest by hand; lanConfig() reads the same keys, so a member added here by
// hand has to be added there too.
void addBoard(db::Database &db, const servers::Server &server, const LanBoard &board)
{
    const nwc::LanConfigInfo &c = board.config;
    if (c.driverBoardNum == 0)
        throw LabError("LAN boards are numbered from 1");
    if (db.query("SELECT 1 FROM lan_boards WHERE server_id = ? AND number = ?", server.key,
                 c.driverBoardNum)
            .step())
        throw LabError("board " + std::to_string(c.driverBoardNum) + " is on " +
                       server.name.toStdString() + " already");
    QJsonObject o;
    // The 64-bit type keeps values of 2147483648 and more intact, which a plain int would turn
    // negative.
    for (const Field<nwc::LanConfigInfo> &f : LanConfigInfoFields)
        o.insert(QLatin1String(f.name), qint64(c.*f.member));
    o.insert(QLatin1String("driverLogicalName"), QString::fromLatin1(c.driverLogicalName));
    o.insert(
        QLatin1String("driverNodeAddress"),
        QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(c.driverNodeAddress.data()), 6).toHex()));
    o.insert(QLatin1String("driverInterrupt"),
             QJsonArray{c.driverInterrupt[0], c.driverInterrupt[1]});
    o.insert(QLatin1String("driverDmaUsage"), QJsonArray{c.driverDmaUsage[0], c.driverDmaUsage[1]});
    o.insert(QLatin1String("driverModeFlags"), c.driverModeFlags);
    o.insert(QLatin1String("driverSharingFlags"), c.driverSharingFlags);
    o.insert(QLatin1String("driverLinearMem"),
             QJsonArray{qint64(c.driverLinearMem[0]), qint64(c.driverLinearMem[1])});
    db.query("INSERT INTO lan_boards (server_id, number, frame_loaded, config) VALUES (?, ?, ?, ?)",
             server.key, c.driverBoardNum, board.frameLoaded ? 1 : 0,
             QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)))
        .run();
}

void addStack(db::Database &db, const servers::Server &server, const ProtocolStack &stack)
{
    // The name is measured in bytes, not characters, and is checked before anything is written.
    if (stack.shortName.isEmpty() || std::size_t(stack.shortName.size()) > MaxStackName)
        throw LabError("a stack's short name has 1 to 15 bytes");
    if (stackRow(db, server, stack.number).found)
        throw LabError("stack " + std::to_string(stack.number) + " is on " +
                       server.name.toStdString() + " already");
    db.query("INSERT INTO protocol_stacks (server_id, number, short_name, counts_mask) "
             "VALUES (?, ?, ?, ?)",
             server.key, stack.number, stack.shortName, stack.validCountsMask)
        .run();
    // Positions run from 0 in the order given. The names are checked one by one after the stack's
    // row is written, so when one is refused the caller must roll its transaction back to get rid
    // of the stack and the counters before it.
    int position = 0;
    for (const CustomCounter &c : stack.counters) {
        if (c.name.isEmpty() || std::size_t(c.name.size()) > MaxCounterName)
            throw LabError("a counter's name has 1 to 255 bytes");
        db.query("INSERT INTO stack_counters (server_id, stack, position, name, per_thousand, "
                 "per_hour) VALUES (?, ?, ?, ?, ?, ?)",
                 server.key, stack.number, position++, c.name, c.perThousand, c.perHour)
            .run();
    }
}

// Both ends have to exist first, but the board need not be loaded: such a binding is kept and
// carries traffic only once the board's frame is loaded.
void bind(db::Database &db, const servers::Server &server, const Binding &binding)
{
    if (!db.query("SELECT 1 FROM lan_boards WHERE server_id = ? AND number = ?", server.key,
                  binding.board)
             .step() ||
        !stackRow(db, server, binding.stack).found)
        throw LabError("no such board or stack on " + server.name.toStdString());
    // If every weight were 0, the total that netOf() divides by would be 0 as well.
    if (binding.weight == 0)
        throw LabError("a binding carries some of the traffic");
    db.query("INSERT OR REPLACE INTO stack_bindings (server_id, board, stack, weight) "
             "VALUES (?, ?, ?, ?)",
             server.key, binding.board, binding.stack, binding.weight)
        .run();
}

// Makes a counter read as value at this moment. It rebuilds the raw record just as the reader
// does, picks out the field and stores the difference. Earlier differences play no part in the raw
// figure, so setting a counter twice doesn't add up. Anything that can't be found leaves raw empty
// and ends in a LabError, with nothing stored.
void setCounter(db::Database &db, const servers::Server &server, const QDateTime &now,
                const QString &record, const QString &field, std::uint32_t value)
{
    const Load l = loadOf(db, server, now);
    std::optional<std::uint32_t> raw;
    QString key = field;
    // Splits names such as "LAN 3" into kind and number. Comparing the record with lanRecord() or
    // stackRecord() afterwards refuses other spellings: "LAN 03" also parses as 3, but a
    // difference stored under that name would never be read.
    const QString kind = record.section(u' ', 0, 0);
    bool numbered = false;
    const std::uint32_t number = record.section(u' ', 1).toUInt(&numbered);
    if (record == QLatin1String("Cache"))
        raw = fieldOf(rawCache(l), field, CacheInfoFields);
    else if (record == QLatin1String("CPU"))
        raw = fieldOf(rawCpu(server), field, CpuInfoFields);
    else if (record == QLatin1String("DirCache"))
        raw = fieldOf(rawDirCache(db, server, l), field, DirCacheInfoFields);
    else if (record == QLatin1String("Server"))
        raw = fieldOf(rawServer(db, server, l), field, FileServerInfoFields);
    else if (record == QLatin1String("Garbage"))
        raw = fieldOf(rawGarbage(l), field, GarbageCollectionInfoFields);
    else if (record == QLatin1String("IPXSPX"))
        raw = fieldOf(rawIpxSpx(db, server, l), field, IpxSpxInfoFields);
    else if (record == QLatin1String("LSL"))
        raw = fieldOf(rawLsl(db, server, l), field, LslInfoFields);
    else if (record == QLatin1String("PacketBurst"))
        raw = fieldOf(rawBurst(l), field, PacketBurstInfoFields);
    else if (numbered && kind == QLatin1String("LAN") && record == lanRecord(number)) {
        // A board that isn't loaded has no entry in the Net, so at() would throw; this way the
        // caller gets the LabError below.
        if (boardLoaded(db, server, number)) {
            const Net net = netOf(db, server, l);
            raw = fieldOf(rawLanCounters(net.boards.at(number)), field, LanCommonCountersFields);
        }
    } else if (numbered && kind == QLatin1String("Protocol") && record == stackRecord(number)) {
        const StackRow row = stackRow(db, server, number);
        if (row.found) {
            const Packets p = stackPackets(netOf(db, server, l), number);
            raw = fieldOf(nwc::ProtocolStackStats{row.stack.validCountsMask, u32(p.tx), u32(p.rx)},
                          field, ProtocolStackStatsFields);
            // The stack's own counters are tried only when no standard field matched, and the
            // first match wins. Case is ignored here, but customCounters() looks names up exactly,
            // so the key becomes the stack's own spelling.
            for (const auto &[name, counted] : rawStackCounters(row.stack, p, l))
                if (!raw && QString::fromLatin1(name).compare(field, Qt::CaseInsensitive) == 0) {
                    raw = counted;
                    key = QString::fromLatin1(name);
                }
        }
    }
    if (!raw)
        throw LabError("no counter " + field.toStdString() + " in " + record.toStdString() +
                       " on " + server.name.toStdString());
    // The subtraction wraps on purpose. To show 5 where the raw figure is 100, the difference is
    // 4294967201; adding it to 100 gives 5, and when the raw figure has grown to 130 the counter
    // reads 35.
    db.query("INSERT OR REPLACE INTO counter_offsets (server_id, record, field, delta) "
             "VALUES (?, ?, ?, ?)",
             server.key, record, key, std::int64_t(std::uint32_t(value - *raw)))
        .run();
}

// The record name here must be the very text that setCounter() tests for, or the stored
// differences are not found; the same goes for the readers that follow.
nwc::CacheInfo cacheInfo(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("Cache"), rawCache(loadOf(db, server, now)),
                       CacheInfoFields);
}

// Processors count from 0, so with a single one only cpu 0 succeeds. The time is unused because
// nothing here depends on load, and info stays untouched on failure.
nwc::Completion cpuInfo(db::Database &db, const servers::Server &server, const QDateTime &,
                        std::uint32_t cpu, nwc::CpuInfo &info)
{
    const nwc::CpuInfo c =
        withOffsets(db, server, QStringLiteral("CPU"), rawCpu(server), CpuInfoFields);
    if (cpu >= c.numberOfProcessors)
        return NoSuchObject;
    info = c;
    return Success;
}

nwc::DirCacheInfo dirCacheInfo(db::Database &db, const servers::Server &server,
                               const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("DirCache"),
                       rawDirCache(db, server, loadOf(db, server, now)), DirCacheInfoFields);
}

nwc::FileServerInfo fileServerInfo(db::Database &db, const servers::Server &server,
                                   const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("Server"),
                       rawServer(db, server, loadOf(db, server, now)), FileServerInfoFields);
}

nwc::GarbageCollectionInfo garbageCollectionInfo(db::Database &db, const servers::Server &server,
                                                 const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("Garbage"), rawGarbage(loadOf(db, server, now)),
                       GarbageCollectionInfoFields);
}

nwc::IpxSpxInfo ipxSpxInfo(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("IPXSPX"),
                       rawIpxSpx(db, server, loadOf(db, server, now)), IpxSpxInfoFields);
}

nwc::LslInfo lslInfo(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("LSL"),
                       rawLsl(db, server, loadOf(db, server, now)), LslInfoFields);
}

nwc::PacketBurstInfo packetBurstInfo(db::Database &db, const servers::Server &server,
                                     const QDateTime &now)
{
    return withOffsets(db, server, QStringLiteral("PacketBurst"), rawBurst(loadOf(db, server, now)),
                       PacketBurstInfoFields);
}

// Rebuilds what addBoard() stored. Keys absent from the JSON read as 0 or empty, and info is
// assigned only at the end, so a board that isn't loaded leaves the caller's record as it was.
nwc::Completion lanConfig(db::Database &db, const servers::Server &server, std::uint32_t board,
                          nwc::LanConfigInfo &info)
{
    auto s = db.query(
        "SELECT config FROM lan_boards WHERE server_id = ? AND number = ? AND frame_loaded = 1",
        server.key, board);
    if (!s.step())
        return LanFrameNotLoaded;
    const QJsonObject o = QJsonDocument::fromJson(s.text(0).toUtf8()).object();
    nwc::LanConfigInfo c;
    for (const Field<nwc::LanConfigInfo> &f : LanConfigInfoFields)
        c.*f.member = std::uint32_t(o.value(QLatin1String(f.name)).toInteger());
    // The number comes from the row that was asked for, which makes it right whatever the JSON
    // holds.
    c.driverBoardNum = board;
    c.driverLogicalName = o.value(QLatin1String("driverLogicalName")).toString().toLatin1();
    const QByteArray node =
        QByteArray::fromHex(o.value(QLatin1String("driverNodeAddress")).toString().toLatin1());
    // Copies at most 6 bytes, so a longer text can't run past the array and a shorter one leaves
    // the remaining bytes as they were initialised.
    std::copy_n(node.cbegin(), std::min<qsizetype>(node.size(), 6), c.driverNodeAddress.begin());
    const QJsonArray irq = o.value(QLatin1String("driverInterrupt")).toArray();
    const QJsonArray dma = o.value(QLatin1String("driverDmaUsage")).toArray();
    const QJsonArray linear = o.value(QLatin1String("driverLinearMem")).toArray();
    // An index beyond the end of a JSON array gives an undefined value and so 0, which makes short
    // or absent arrays harmless. The linear addresses need toInteger() because toInt() gives 0 for
    // a number that doesn't fit a signed 32-bit int.
    for (int i = 0; i < 2; ++i) {
        c.driverInterrupt[std::size_t(i)] = std::uint8_t(irq.at(i).toInt());
        c.driverDmaUsage[std::size_t(i)] = std::uint8_t(dma.at(i).toInt());
        c.driverLinearMem[std::size_t(i)] = std::uint32_t(linear.at(i).toInteger());
    }
    c.driverModeFlags = std::uint16_t(o.value(QLatin1String("driverModeFlags")).toInt());
    c.driverSharingFlags = std::uint16_t(o.value(QLatin1String("driverSharingFlags")).toInt());
    info = c;
    return Success;
}

nwc::Completion lanCounters(db::Database &db, const servers::Server &server, const QDateTime &now,
                            std::uint32_t board, std::uint32_t block,
                            nwc::LanCommonCounters &counters)
{
    // Must come before the lookup with at() below, which throws for a board that has no entry. It
    // also means that an unloaded board is reported as such whatever block was asked for; after
    // that only block 0 exists.
    if (!boardLoaded(db, server, board))
        return LanFrameNotLoaded;
    if (block != 0)
        return NoMoreOrHardware;
    const Net net = netOf(db, server, loadOf(db, server, now));
    counters = withOffsets(db, server, lanRecord(board), rawLanCounters(net.boards.at(board)),
                           LanCommonCountersFields);
    return Success;
}

// A loaded board with no bindings is a success with an empty list; when the board isn't loaded,
// the caller's list is left as it was.
nwc::Completion boundStacks(db::Database &db, const servers::Server &server, std::uint32_t board,
                            QList<std::uint32_t> &stacks)
{
    if (!boardLoaded(db, server, board))
        return LanFrameNotLoaded;
    stacks.clear();
    auto s = db.query(
        "SELECT stack FROM stack_bindings WHERE server_id = ? AND board = ? ORDER BY stack",
        server.key, board);
    while (s.step())
        stacks.append(std::uint32_t(s.int64(0)));
    return Success;
}

nwc::Completion stackConfig(db::Database &db, const servers::Server &server, std::uint32_t stack,
                            nwc::ProtocolStackConfig &config)
{
    const StackRow row = stackRow(db, server, stack);
    if (!row.found)
        return NoSuchObject;
    config = nwc::ProtocolStackConfig{row.stack.shortName, fullStackName(row.stack.shortName)};
    return Success;
}

nwc::Completion stackStats(db::Database &db, const servers::Server &server, const QDateTime &now,
                           std::uint32_t stack, nwc::ProtocolStackStats &stats)
{
    const StackRow row = stackRow(db, server, stack);
    if (!row.found)
        return NoSuchObject;
    // The stack is known to exist here but may be bound to no loaded board; its totals are then 0
    // and the call still succeeds.
    const Packets p = stackPackets(netOf(db, server, loadOf(db, server, now)), stack);
    stats = withOffsets(db, server, stackRecord(stack),
                        nwc::ProtocolStackStats{row.stack.validCountsMask, u32(p.tx), u32(p.rx)},
                        ProtocolStackStatsFields);
    return Success;
}

// Fills one page with counters from index start on. The caller goes on at start plus page.count; a
// start at or past the end gives an empty page and still Success, which marks the end of the list.
nwc::Completion customCounters(db::Database &db, const servers::Server &server,
                               const QDateTime &now, std::uint32_t stack, std::uint32_t start,
                               nwc::CustomCountersPage &page)
{
    const StackRow row = stackRow(db, server, stack);
    if (!row.found)
        return NoSuchObject;
    const Load l = loadOf(db, server, now);
    const Packets p = stackPackets(netOf(db, server, l), stack);
    const std::map<QString, std::uint32_t> offsets = offsetsOf(db, server, stackRecord(stack));
    const QList<std::pair<QByteArray, std::uint32_t>> values = rawStackCounters(row.stack, p, l);
    page = {};
    for (qsizetype i = start; i < values.size(); ++i) {
        const auto &[name, raw] = values.at(i);
        // An entry takes 4 bytes of value, 1 of length and the name, so a 20-byte name needs 25.
        // One that doesn't fit whole is left for the next page and never split.
        if (page.entries.size() + 5 + name.size() > nwc::CustomCountersPageBytes)
            break;
        const auto it = offsets.find(QString::fromLatin1(name));
        const std::uint32_t value = raw + (it == offsets.end() ? 0 : it->second);
        // Low byte first: 0x01020304 goes out as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            page.entries.append(char((value >> shift) & 0xFF));
        page.entries.append(char(name.size()));
        page.entries.append(name);
        ++page.count;
    }
    return Success;
}

// Lists stacks by number from start on, start included. When the reply is full, nextStartNumber
// names the first stack left out, so passing it back as start neither skips nor repeats one; when
// the list is finished it keeps its default.
void stackList(db::Database &db, const servers::Server &server, std::uint32_t start,
               nwc::ProtocolStackListPage &page)
{
    page = {};
    auto s = db.query("SELECT number, short_name FROM protocol_stacks WHERE server_id = ? AND "
                      "number >= ? ORDER BY number",
                      server.key, start);
    while (s.step()) {
        const std::uint32_t number = std::uint32_t(s.int64(0));
        if (page.entries.size() + nwc::ProtocolStackEntryBytes > nwc::KnownListReplyBytes) {
            page.nextStartNumber = number;
            return;
        }
        // Only entries that were really packed are counted, so count matches the bytes in the
        // page.
        if (nwc::packProtocolStack(page.entries, {number, s.blob(1)}))
            ++page.count;
    }
}

void boardList(db::Database &db, const servers::Server &server, std::uint32_t start,
               nwc::LanBoardListPage &page)
{
    page = {};
    // Boards are numbered from 1, so a start of 0 means the first one. The limit caps the page,
    // and since start is included, the next page begins at the last number returned plus 1.
    auto s = db.query("SELECT number FROM lan_boards WHERE server_id = ? AND number >= ? "
                      "ORDER BY number LIMIT ?",
                      server.key, std::max<std::uint32_t>(start, 1), nwc::LanBoardsPerReply);
    while (s.step())
        page.boards.append(std::uint32_t(s.int64(0)));
}

} // namespace lab::server::statistics
