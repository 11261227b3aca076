// The servers' statistics: figures that move with the clock and the stations' load and agree
// with each other, the LAN boards and protocol stacks of the default network, the answers for
// boards and stacks that are not there, the NCP extension list a reply at a time, counters a
// test sets (top bit included), and faults injected per call.
#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/network/Network.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <nwclient/ServerStatistics.h>

using namespace nwc::cc;
using labtest::OrvekServers;
using testsupport::LabWorld;

namespace {

// The bytes of a record made of 32-bit counters only, to compare two reads whole.
template <typename T> QByteArray bytesOf(const T &record)
{
    // The comparison is of raw object bytes, so T must hold its figures directly. A string or list
    // member would contribute its internal pointers instead of its contents, and two equal records
    // would then differ. The check rejects only sizes that are not a multiple of 4.
    static_assert(sizeof(T) % sizeof(std::uint32_t) == 0);
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof(T));
}

// Every figure of a server at one moment.
struct Snapshot
{
    nwc::CacheInfo cache;
    nwc::FileServerInfo server;
    nwc::LslInfo lsl;
    nwc::IpxSpxInfo ipxSpx;
    nwc::DirCacheInfo dirCache;
    nwc::GarbageCollectionInfo garbage;
    nwc::PacketBurstInfo burst;
    // Keyed by board number, and the stacks below by stack number. Both hold just the numbers
    // asked for in read(), so at() throws for another one.
    std::map<std::uint32_t, nwc::LanCommonCounters> boards;
    std::map<std::uint32_t, nwc::ProtocolStackStats> stacks;
};

// The default network, the workstation logged in to all three servers.
struct StatsWorld : LabWorld
{
    StatsWorld() : LabWorld(DefaultNetwork)
    {
        // Just LEGACY is logged in to here; the tests look up FS1 and FS2 too, so the default
        // network has to bring those connections itself. The login must come before the loop, or
        // LEGACY would have no handle in the map.
        login("LEGACY", "SUPERVISOR", QLatin1String(lab::network::DefaultAdminPassword));
        for (const lab::server::WsConnection &c : lab().connections())
            handles[c.server] = handle(c.ref);
    }
    nwc::ServerStatistics &stats() { return client().serverStatistics(); }

    // Reads the records one call after another, so the figures belong to one moment only while
    // nobody moves the clock or changes the stations in between. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value; a failed call is reported and the
    // reading goes on.
    Snapshot read(const QString &server, QList<std::uint32_t> boards, QList<std::uint32_t> stacks)
    {
        const nwc::ConnHandle h = handles.at(server);
        Snapshot s;
        EXPECT_EQ(stats().getCacheInfo(h, s.cache), Success);
        EXPECT_EQ(stats().getFileServerInfo(h, s.server), Success);
        EXPECT_EQ(stats().getLslInfo(h, s.lsl), Success);
        EXPECT_EQ(stats().getIpxSpxInfo(h, s.ipxSpx), Success);
        EXPECT_EQ(stats().getDirCacheInfo(h, s.dirCache), Success);
        EXPECT_EQ(stats().getGarbageCollectionInfo(h, s.garbage), Success);
        EXPECT_EQ(stats().getPacketBurstInfo(h, s.burst), Success);
        // The index operator creates the entry, and the call fills it in place. Block 0 is the one
        // that holds the common counters; a later test shows that block 1 is refused.
        for (const std::uint32_t b : boards)
            EXPECT_EQ(stats().getLanCommonCounters(h, b, 0, s.boards[b]), Success) << b;
        for (const std::uint32_t n : stacks)
            EXPECT_EQ(stats().getProtocolStackStats(h, n, s.stacks[n]), Success) << n;
        return s;
    }

    std::map<QString, nwc::ConnHandle> handles;
};

// What FS1's figures must keep to whenever they are read.
void expectFs1Agrees(StatsWorld &w, const Snapshot &s)
{
    // The snapshot must hold boards 1 and 2 and stacks 0, 1 and 2, or the at() calls below throw.
    EXPECT_LE(s.cache.numCacheHits, s.cache.numCacheChecks);
    EXPECT_LE(s.cache.numDirtyCacheHits, s.cache.numDirtyCacheChecks);
    EXPECT_EQ(s.cache.allocBlockFromAvailCount + s.cache.allocBlockFromLruCount,
              s.cache.allocBlockCount);
    // The stations come from the lab as it is now, not from the snapshot, so call this before the
    // clock or the stations change again.
    const QList<lab::server::stations::Row> rows = w.lab().stations("FS1");
    EXPECT_EQ(s.server.ncpStationsInUseCount, std::uint32_t(rows.size()));
    EXPECT_GE(s.server.ncpPeakStationsInUseCount, s.server.ncpStationsInUseCount);
    // Summed in 64 bits so that adding up many stations cannot wrap and make the bound below too
    // easy to meet.
    std::uint64_t asked = 0; // by the connections there now; those gone asked too
    for (const lab::server::stations::Row &r : rows)
        asked += r.requests;
    EXPECT_GE(s.server.numOfNcpRequests, asked);
    // Board 1 carries IP and ARP, board 2 IPX; the link support layer carries both boards.
    const nwc::LanCommonCounters &one = s.boards.at(1), &two = s.boards.at(2);
    EXPECT_EQ(one.totalRxPacketCount,
              s.stacks.at(1).totalRxPackets + s.stacks.at(2).totalRxPackets);
    EXPECT_EQ(one.totalTxPacketCount,
              s.stacks.at(1).totalTxPackets + s.stacks.at(2).totalTxPackets);
    EXPECT_EQ(two.totalRxPacketCount, s.stacks.at(0).totalRxPackets);
    EXPECT_EQ(two.totalTxPacketCount, s.stacks.at(0).totalTxPackets);
    // With 900 packets received by IP, 100 by ARP and 500 by IPX, board 1 must show 1000, board 2
    // must show 500 and this total 1500.
    EXPECT_EQ(s.lsl.totalRxPackets, one.totalRxPacketCount + two.totalRxPacketCount);
    EXPECT_EQ(s.lsl.totalTxPackets, one.totalTxPacketCount + two.totalTxPacketCount);
    EXPECT_EQ(s.ipxSpx.ipxSendPacketCount, s.stacks.at(0).totalTxPackets);
}

TEST(LabServerStatistics, DefaultServersAnswerEveryCall)
{
    StatsWorld w;
    struct Expected
    {
        const char *server;
        const char *cpuName;
        std::uint32_t cpuType;
        const char *boardName;
        std::uint32_t media;
        // Stack numbers in the order the server returns them, since the lists are compared as they
        // stand.
        QList<std::uint32_t> boundToBoard1;
        QList<QByteArray> stackNames; // by number from 0
        // Whether the server has extensions registered; it decides which completion the first list
        // request must give.
        bool extensions;
    };
    // FS1 is the odd one out: its board 1 carries stacks 1 and 2, because IPX, its stack 0, sits
    // on board 2. The other two have IPX alone on board 1. A change to the default network has to
    // be followed here.
    const Expected table[] = {
        {"FS1", "Pentium III", 4, "CE100B_1_EII", 2, {1, 2}, {"IPX", "IP", "ARP"}, true},
        {"FS2", "Pentium II", 3, "NE2000_1_E82", 3, {0}, {"IPX"}, false},
        {"LEGACY", "80486DX2", 1, "NE2000", 5, {0}, {"IPX"}, false},
    };
    for (const Expected &e : table) {
        // Names the server in each failure message. An ASSERT that fails below leaves the whole
        // test, so the servers after it are not tried.
        SCOPED_TRACE(e.server);
        const nwc::ConnHandle h = w.handles.at(QLatin1String(e.server));
        // Board 1 and stack 0 are asked for because all three servers have them; expectFs1Agrees
        // needs more and fits FS1 alone.
        const Snapshot s = w.read(QLatin1String(e.server), {1}, {0});
        EXPECT_EQ(s.server.ncpStationsInUseCount,
                  std::uint32_t(w.lab().serverConnections(QLatin1String(e.server)).size()));
        EXPECT_GT(s.cache.currentNumOfCacheBuffers, 0u);

        nwc::CpuInfo cpu;
        ASSERT_EQ(w.stats().getCpuInfo(h, 0, cpu), Success);
        EXPECT_EQ(cpu.cpuName, QByteArray(e.cpuName));
        EXPECT_EQ(cpu.cpuType, e.cpuType);
        EXPECT_EQ(cpu.numberOfProcessors, 1u);

        nwc::LanConfigInfo config;
        ASSERT_EQ(w.stats().getLanConfigInfo(h, 1, config), Success);
        EXPECT_EQ(config.driverLogicalName, QByteArray(e.boardName));
        EXPECT_EQ(config.driverBoardNum, 1u);
        EXPECT_EQ(config.driverMediaId, e.media);
        QList<std::uint32_t> bound;
        ASSERT_EQ(w.stats().getLanProtocolStacks(h, 1, bound), Success);
        EXPECT_EQ(bound, e.boundToBoard1);
        // The loop index is the stack number, so the expected names must run from 0 without a gap.
        for (qsizetype n = 0; n < e.stackNames.size(); ++n) {
            nwc::ProtocolStackConfig stack;
            ASSERT_EQ(w.stats().getProtocolStackConfig(h, std::uint32_t(n), stack), Success);
            EXPECT_EQ(stack.shortName, e.stackNames.at(n));
        }

        nwc::NcpExtensionListPage page;
        // Starting from id 0 gives the first reply, and no further one is fetched. The comparison
        // below therefore holds only while a server of the default network registers no more
        // extensions than fit one reply.
        const nwc::Completion listed = w.stats().getNcpExtensionList(h, 0, page);
        const QList<lab::server::modules::Extension> registered =
            w.lab().extensions(QLatin1String(e.server));
        EXPECT_EQ(listed, e.extensions ? Success : NoMoreOrHardware);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i and expects the same order.
        ASSERT_EQ(page.ids.size(), registered.size());
        for (qsizetype i = 0; i < registered.size(); ++i) {
            nwc::NcpExtensionDetails details;
            ASSERT_EQ(w.stats().getNcpExtensionInfo(h, page.ids.at(i), details), Success);
            EXPECT_EQ(details.name, registered.at(i).name);
            EXPECT_EQ(details.majorVersion, registered.at(i).majorVersion);
        }
    }
}

TEST(LabServerStatistics, FiguresMoveWithTheClockAndTheStationsAndAgree)
{
    StatsWorld w;
    const Snapshot before = w.read("FS1", {1, 2}, {0, 1, 2});
    expectFs1Agrees(w, before);
    // Read again at the same moment: the same figures, not noise.
    const Snapshot again = w.read("FS1", {1, 2}, {0, 1, 2});
    // This record includes currentServerTime, so the match also requires the lab's clock to stand
    // still between two reads.
    EXPECT_EQ(bytesOf(again.cache), bytesOf(before.cache));
    // This record includes numOfNcpRequests, so the statistics calls themselves must not be
    // counted as requests.
    EXPECT_EQ(bytesOf(again.server), bytesOf(before.server));
    EXPECT_EQ(bytesOf(again.lsl), bytesOf(before.lsl));

    // Twenty minutes are 1200 seconds, so the server time must gain 1200 * 18.2 = 21840 ticks. The
    // tolerance of one tick below allows for rounding to whole ticks at the two ends.
    w.clock().advance(std::chrono::minutes(20));
    const Snapshot after = w.read("FS1", {1, 2}, {0, 1, 2});
    expectFs1Agrees(w, after);
    // 18.2 ticks a second.
    EXPECT_NEAR(double(after.cache.currentServerTime - before.cache.currentServerTime),
                20 * 60 * 18.2, 1.0);
    // The stations worked: requests, cache traffic and packets grew with it.
    EXPECT_GT(after.server.numOfNcpRequests, before.server.numOfNcpRequests);
    EXPECT_GT(after.cache.numCacheChecks, before.cache.numCacheChecks);
    EXPECT_GT(after.cache.numCacheHits, before.cache.numCacheHits);
    EXPECT_GT(after.lsl.totalRxPackets, before.lsl.totalRxPackets);
    EXPECT_GT(after.stacks.at(1).totalTxPackets, before.stacks.at(1).totalTxPackets);
    // Unlike the figures above, this one may stay where it was, but it must not go back.
    EXPECT_GE(after.garbage.numOfAllocs, before.garbage.numOfAllocs);

    // Another lab with the same seed, moved on the same way, counts the same.
    StatsWorld twin;
    // The twin is not read before its clock moves, while the first lab was read twice by then.
    // Equal bytes therefore also show that reading leaves no trace in the figures.
    twin.clock().advance(std::chrono::minutes(20));
    const Snapshot mirrored = twin.read("FS1", {1, 2}, {0, 1, 2});
    EXPECT_EQ(bytesOf(mirrored.cache), bytesOf(after.cache));
    EXPECT_EQ(bytesOf(mirrored.server), bytesOf(after.server));
    EXPECT_EQ(bytesOf(mirrored.boards.at(1)), bytesOf(after.boards.at(1)));
}

TEST(LabServerStatistics, BoardsStacksAndProcessorsThatAreNotThere)
{
    StatsWorld w;
    nwc::ServerStatistics &s = w.stats();
    const nwc::ConnHandle fs1 = w.handles.at("FS1");
    // These records only receive output. The lambdas capture them by reference and share them, so
    // they must outlive the table, and no case may rely on what an earlier one left in them.
    nwc::LanConfigInfo config;
    nwc::LanCommonCounters counters;
    QList<std::uint32_t> stacks;
    nwc::ProtocolStackConfig stackConfig;
    nwc::ProtocolStackStats stackStats;
    nwc::CustomCountersPage page;
    nwc::CpuInfo cpu;
    nwc::NcpExtensionDetails details;
    nwc::CacheInfo cache;
    struct Case
    {
        const char *what;
        std::function<nwc::Completion()> call;
        nwc::Completion expected;
    };
    // Which completion is expected depends on what is missing. An absent board gives
    // LanFrameNotLoaded, whether its number is 0, 3 or 9; a board that exists but lacks the
    // counter block gives NoMoreOrHardware; an absent stack or processor gives NoSuchObject.
    // Extensions and connection handles have codes of their own.
    const Case cases[] = {
        {"frame not loaded", [&] { return s.getLanConfigInfo(fs1, 3, config); }, LanFrameNotLoaded},
        {"its counters", [&] { return s.getLanCommonCounters(fs1, 3, 0, counters); },
         LanFrameNotLoaded},
        {"its stacks", [&] { return s.getLanProtocolStacks(fs1, 3, stacks); }, LanFrameNotLoaded},
        {"no board 0", [&] { return s.getLanConfigInfo(fs1, 0, config); }, LanFrameNotLoaded},
        {"no board 9", [&] { return s.getLanCommonCounters(fs1, 9, 0, counters); },
         LanFrameNotLoaded},
        {"counter block 1", [&] { return s.getLanCommonCounters(fs1, 1, 1, counters); },
         NoMoreOrHardware},
        {"no stack 7", [&] { return s.getProtocolStackConfig(fs1, 7, stackConfig); }, NoSuchObject},
        {"its totals", [&] { return s.getProtocolStackStats(fs1, 7, stackStats); }, NoSuchObject},
        {"its counters", [&] { return s.getProtocolStackCustomCounters(fs1, 7, 0, page); },
         NoSuchObject},
        {"processor 1", [&] { return s.getCpuInfo(fs1, 1, cpu); }, NoSuchObject},
        {"no extension", [&] { return s.getNcpExtensionInfo(fs1, 0x7FFFFFFF, details); },
         NoSuchExtension},
        {"no handle", [&] { return s.getCacheInfo(0x7777, cache); }, InvalidConnection},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // FS2's Ethernet II frame is loaded with nothing bound to it.
    stacks = {99};
    // The 99 put in beforehand shows that a successful call empties the caller's list and does not
    // just leave it alone.
    EXPECT_EQ(s.getLanProtocolStacks(w.handles.at("FS2"), 2, stacks), Success);
    EXPECT_TRUE(stacks.isEmpty());
}

// FS1 and OLD of OrvekServers, with BOB logged in to FS1.
struct SmallWorld : OrvekServers
{
    nwc::ServerStatistics &stats() { return client().serverStatistics(); }
    // Initialised after the OrvekServers base is built, which as() depends on, so each test starts
    // with the login already made.
    nwc::ConnHandle bob = as(Bob);
};

TEST(LabServerStatistics, BoardConfigurationIsKeptWhole)
{
    SmallWorld w;
    lab::server::statistics::LanBoard board;
    nwc::LanConfigInfo &c = board.config;
    c.driverLogicalName = "TEST_1_E82";
    c.driverBoardNum = 4;
    c.driverNodeAddress = {0x02, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4};
    c.driverInterrupt = {10, 0xFF};
    c.driverDmaUsage = {3, 0xFF};
    c.driverModeFlags = 0xBEEF;
    c.driverSharingFlags = 0x0102;
    c.driverLinearMem = {0xFEBF0000u, 0xFFFFFFFFu};
    // Every other member a value of its own, the top bit set on one.
    using Member = std::uint32_t nwc::LanConfigInfo::*;
    // One table serves both for filling the members and for comparing them after the read. The
    // members set by hand above are left out, so the loop does not overwrite them and they are
    // compared one by one.
    const Member members[] = {
        &nwc::LanConfigInfo::driverBoardInstance, &nwc::LanConfigInfo::driverIoPort0,
        &nwc::LanConfigInfo::driverIoRange0,      &nwc::LanConfigInfo::driverIoPort1,
        &nwc::LanConfigInfo::driverIoRange1,      &nwc::LanConfigInfo::driverMemDecode0,
        &nwc::LanConfigInfo::driverLength0,       &nwc::LanConfigInfo::driverMemDecode1,
        &nwc::LanConfigInfo::driverLength1,       &nwc::LanConfigInfo::driverSlot,
        &nwc::LanConfigInfo::driverMajorVersion,  &nwc::LanConfigInfo::driverMinorVersion,
        &nwc::LanConfigInfo::cfgMajorVersion,     &nwc::LanConfigInfo::cfgMinorVersion,
        &nwc::LanConfigInfo::driverMaxSize,       &nwc::LanConfigInfo::driverMaxRecvSize,
        &nwc::LanConfigInfo::driverRecvSize,      &nwc::LanConfigInfo::driverCardId,
        &nwc::LanConfigInfo::driverMediaId,       &nwc::LanConfigInfo::driverTransportTime,
        &nwc::LanConfigInfo::driverFlags,         &nwc::LanConfigInfo::driverSendRetries,
        &nwc::LanConfigInfo::driverChannelNum};
    // The 23 members get 11 to 33, so two fields swapped on the way through the lab show up:
    // driverIoPort0 is 12 and driverIoRange0 is 13.
    std::uint32_t next = 11;
    for (const Member m : members)
        c.*m = next++;
    // Must follow the loop, which would otherwise put 18 back. It shows that the top bit survives
    // storage and reading.
    c.driverMemDecode1 = 0x80000000u;
    // The configuration was written through the reference c, so the board is complete by now;
    // changes to c after this point would only alter the expected values.
    w.build([&](lab::network::Builder &b) { b.lanBoard("FS1", board); });

    nwc::LanConfigInfo read;
    // The board is found by its driverBoardNum, 4, not by its place among the server's boards.
    ASSERT_EQ(w.stats().getLanConfigInfo(w.bob, 4, read), Success);
    EXPECT_EQ(read.driverLogicalName, c.driverLogicalName);
    EXPECT_EQ(read.driverNodeAddress, c.driverNodeAddress);
    EXPECT_EQ(read.driverInterrupt, c.driverInterrupt);
    EXPECT_EQ(read.driverDmaUsage, c.driverDmaUsage);
    EXPECT_EQ(read.driverModeFlags, c.driverModeFlags);
    EXPECT_EQ(read.driverSharingFlags, c.driverSharingFlags);
    EXPECT_EQ(read.driverLinearMem, c.driverLinearMem);
    EXPECT_EQ(read.driverBoardNum, 4u);
    for (const Member m : members)
        EXPECT_EQ(read.*m, c.*m);

    // A connection that is attached but not logged in gets no figures.
    nwc::CacheInfo cache;
    EXPECT_EQ(w.stats().getCacheInfo(w.handle(w.attach("OLD")), cache), NoConsoleRights);
}

TEST(LabServerStatistics, CustomCountersComeInPagesThatHoldEveryCounter)
{
    SmallWorld w;
    lab::server::statistics::ProtocolStack stack;
    stack.number = 3;
    stack.shortName = "TST";
    // Names are 17 to 23 characters long, the tail of x depending on i % 7. With 4 bytes of value
    // and 1 of length, an entry takes 22 to 28 bytes and all sixty take 1494, so the entries do
    // not divide a page evenly.
    for (int i = 0; i < 60; ++i)
        stack.counters.append({"Counter number " + QByteArray::number(i).rightJustified(2, '0') +
                                   QByteArray(i % 7, 'x'),
                               0, 0});
    w.build([&](lab::network::Builder &b) { b.protocolStack("FS1", stack); });
    // Has to come after the stack is built, since setting an unknown counter throws. The group
    // name carries the stack's number, and the upper case shows that counter names are matched
    // without regard to case. Counter 07 has no x tail because 7 % 7 is 0.
    w.lab().setStatisticsCounter("FS1", "Protocol 3", "COUNTER NUMBER 07", 0xFFFFFFFFu);

    QList<std::pair<QByteArray, std::uint32_t>> seen;
    int pages = 0;
    // The start value is the index of the first counter wanted. A start past the last counter
    // still gives Success, with a count of 0, and that ends the loop; the break skips the
    // increment, so the empty page is not counted.
    for (std::uint32_t start = 0;; ++pages) {
        nwc::CustomCountersPage page;
        ASSERT_EQ(w.stats().getProtocolStackCustomCounters(w.bob, 3, start, page), Success);
        if (page.count == 0)
            break;
        EXPECT_LE(page.entries.size(), nwc::CustomCountersPageBytes);
        qsizetype at = 0;
        for (std::uint32_t i = 0; i < page.count; ++i) {
            // Makes sure the value and the length byte are there before they are read.
            ASSERT_LE(at + 5, page.entries.size());
            std::uint32_t value = 0;
            // The value is stored low byte first, so the loop starts from the highest byte: 01 02
            // 00 00 becomes 0x0201, or 513.
            for (int b = 3; b >= 0; --b)
                value = (value << 8) | std::uint8_t(page.entries.at(at + b));
            // The cast keeps a length above 127 from turning negative where char is signed.
            const int length = std::uint8_t(page.entries.at(at + 4));
            seen.append({page.entries.mid(at + 5, length), value});
            at += 5 + length;
        }
        // Entries must fill the page exactly. It also catches a length that runs past the end,
        // because mid() would quietly cut the name short while the position still moves by the
        // full length.
        EXPECT_EQ(at, page.entries.size());
        start += page.count;
    }
    EXPECT_GE(pages, 3);
    ASSERT_EQ(seen.size(), stack.counters.size());
    for (qsizetype i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen.at(i).first, stack.counters.at(i).name);
    // Entry 7 is the counter set above; entry 8 shows that its neighbour was left alone.
    EXPECT_EQ(seen.at(7).second, 0xFFFFFFFFu);
    EXPECT_EQ(seen.at(8).second, 0u);
}

TEST(LabServerStatistics, ExtensionListGoesOnFromTheLastIdOfAReply)
{
    SmallWorld w;
    QList<std::uint32_t> ids;
    // The index doubles as the minor version, so the details read at the end can be tied to one
    // particular extension.
    for (int i = 0; i < 11; ++i)
        ids.append(w.extension("FS1", "TEST:EXT" + QByteArray::number(i), 1, i, 3, {}));

    QList<std::uint32_t> listed;
    QList<qsizetype> replies;
    nwc::NcpExtensionListPage page;
    nwc::Completion rc = Success;
    // Each request passes the last id of the reply before it, and 0 starts the list. A reply with
    // Success must hold at least one id, or last() would have nothing to return. The completion is
    // kept outside the loop so that the reason for stopping can be checked.
    for (std::uint32_t last = 0; (rc = w.stats().getNcpExtensionList(w.bob, last, page)) == Success;
         last = page.ids.last()) {
        replies.append(page.ids.size());
        listed += page.ids;
    }
    EXPECT_EQ(rc, NoMoreOrHardware);
    // Eleven extensions with three in the second reply make a full reply eight. Even the short
    // reply comes with Success; the end shows only on the request after it.
    EXPECT_EQ(replies, QList<qsizetype>({nwc::NcpExtensionsPerReply, 3}));
    EXPECT_EQ(listed, ids);
    nwc::NcpExtensionDetails details;
    ASSERT_EQ(w.stats().getNcpExtensionInfo(w.bob, ids.at(5), details), Success);
    EXPECT_EQ(details.name, QByteArray("TEST:EXT5"));
    EXPECT_EQ(details.minorVersion, 5u);
    EXPECT_EQ(details.revision, 3u);
}

TEST(LabServerStatistics, ASetCounterCountsOnFromItsValueAndWraps)
{
    SmallWorld w;
    // The value replaces the count so far: whatever BOB's login had added no longer shows in the
    // next read.
    w.lab().setStatisticsCounter("FS1", "Server", "numOfNcpRequests", 0xFFFFFFFFu);
    nwc::FileServerInfo info;
    ASSERT_EQ(w.stats().getFileServerInfo(w.bob, info), Success);
    EXPECT_EQ(info.numOfNcpRequests, 0xFFFFFFFFu);

    // Another station comes and asks five times.
    lab::network::StationSettings busy;
    // 0xFFFFFFFF + 5 is 0x100000004, whose low 32 bits are the 4 expected below. An exact 4 also
    // means that neither the new station's arrival nor the reads add a request.
    busy.requests = 5;
    w.station("FS1", busy);
    ASSERT_EQ(w.stats().getFileServerInfo(w.bob, info), Success);
    EXPECT_EQ(info.numOfNcpRequests, 4u);

    EXPECT_THROW(w.lab().setStatisticsCounter("FS1", "Server", "noSuchCounter", 1),
                 lab::server::LabError);
    // The name is a real field of the LAN counters, yet setting it for this group is refused with
    // the same error as an unknown name.
    EXPECT_THROW(w.lab().setStatisticsCounter("FS1", "LAN 1", "totalTxPacketCount", 1),
                 lab::server::LabError);
}

TEST(LabServerStatistics, FaultsAreInjectedPerCall)
{
    SmallWorld w;
    // The 2 picks the second call of that name. The fault strikes once, and the getLslInfo call in
    // between does not use it up.
    w.calls().failOn("getCacheInfo", ServerBusy, 2);
    nwc::CacheInfo cache;
    nwc::LslInfo lsl;
    EXPECT_EQ(w.stats().getCacheInfo(w.bob, cache), Success);
    EXPECT_EQ(w.stats().getLslInfo(w.bob, lsl), Success);
    EXPECT_EQ(w.stats().getCacheInfo(w.bob, cache), ServerBusy);
    EXPECT_EQ(w.stats().getCacheInfo(w.bob, cache), Success);
    // The call that was made to fail is counted as well.
    EXPECT_EQ(w.calls().count("getCacheInfo"), 3);
    EXPECT_EQ(w.calls().count("getLslInfo"), 1);
}

// A lab of schema 9 kept no load of its own: brought up to date, its servers count what their
// connections had asked.
TEST(LabServerStatistics, ServersOfAnOlderLabCountWhatTheirConnectionsAsked)
{
    // Declared first so that it is destroyed last, after the lab and client that use the files in
    // it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The same number as 1314324481 in the SQL below, which is its decimal form; the two must be
    // changed together.
    constexpr nwc::ConnRef Ref = 0x4E570001;
    {
        // The inner block closes this database before the lab opens the same directory.
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        // Stops at schema 9, so the rows below must fit that layout; the remaining steps are left
        // to the open call further down.
        lab::db::migrate(db, 9);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'OLD', ?, 3, 12, 1, 10, 285212672)",
                 lab::db::nameKey("OLD"))
            .run();
        db.exec(R"sql(
INSERT INTO server_connections (server_id, number, user_id, auth_state, attach_time, requests)
    VALUES (1, 1, 1, 1, 0, 700), (1, 2, 2, 1, 0, 42);
INSERT INTO ws_connections (ref, server_id, number, permanent, is_primary)
    VALUES (1314324481, 1, 1, 1, 1);
INSERT INTO meta (key, value) VALUES ('last_conn_ref', 1314324481);
)sql");
    }
    auto lab = lab::network::open(dir.path());
    lab::client::LabClient client(*lab);
    nwc::ConnHandle h = 0;
    // The connection is already stored in the database, so it is opened by its reference and no
    // login is needed.
    ASSERT_EQ(client.connections().openConnByReference(Ref, nwc::OpenStateOpen, 0, h), Success);
    nwc::FileServerInfo info;
    ASSERT_EQ(client.serverStatistics().getFileServerInfo(h, info), Success);
    // 700 + 42 = 742: both connections count, though only the first belongs to this workstation.
    // The peak starts from the two connections found there.
    EXPECT_EQ(info.numOfNcpRequests, 742u);
    EXPECT_EQ(info.ncpStationsInUseCount, 2u);
    EXPECT_EQ(info.ncpPeakStationsInUseCount, 2u);
}

} // namespace
