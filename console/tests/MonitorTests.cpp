// The server monitor on lab worlds: counter ids as a table against figures the test sets, the
// percentages' rounding, the running totals as the lab's clock steps on, reading on demand
// against a tick count the test moves, whether the figures are current after failures,
// volumes of several charts, a change of server, and the thread polling on its own.

#include "console/uMonitor.h"
#include "lab/network/Builder.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uVol.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Wait.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <nwclient/CompletionCodes.h>
#include <nwclient/ServerStatistics.h>
#include <set>
#include <vector>

namespace console {
namespace {

using testsupport::LabWorld;

// The default network (FS1 with the agents, FS2 without, LEGACY attached only), the library's
// tick count in the test's hand, the busy notices recorded.
class MonitorTest : public ::testing::Test
{
protected:
    MonitorTest()
        : world(LabWorld::DefaultNetwork), scope(world.client()),
          ticks(nw::SetTickSource, [this] { return tick; }),
          busy(nw::SetBusyNotifier, [this](bool b) { busyNotices.push_back(b); })
    {
        nw::ClearNCPExtensionCache();
        for (const lab::server::WsConnection &c : world.lab().connections())
            refs[c.server] = c.ref;
        monitor.SetContinuous(false);
    }
    ~MonitorTest() override
    {
        monitor.StopAndWait();
        nw::ClearNCPExtensionCache();
    }

    void counter(const char *record, const char *field, std::uint32_t value)
    {
        world.build([&](lab::network::Builder &b) {
            b.statisticsCounter(QStringLiteral("FS1"), QLatin1String(record), QLatin1String(field),
                                value);
        });
    }
    int calls(const char *call) { return world.calls().count(call); }
    // A pass asks the server's file-server figures once.
    int passes() { return calls("getFileServerInfo"); }

    LabWorld world;
    nw::ClientInterfaceScope scope;
    std::int64_t tick = 1'000'000;
    nw::ScopedSet ticks;
    std::vector<bool> busyNotices;
    nw::ScopedSet busy;
    std::map<QString, nwc::ConnRef> refs;
    TSrvMonitor monitor;
};

TEST_F(MonitorTest, CounterIdsGiveTheirFigures)
{
    counter("Server", "serverUtilization", 37);
    counter("Server", "numOfNcpRequests", 123456);
    counter("LSL", "totalTxPackets", 1000);
    counter("LSL", "totalRxPackets", 0xFFFFFFF0u); // the sum passes 32 bits
    counter("Cache", "originalNumOfCacheBuffers", 8);
    counter("Cache", "currentNumOfCacheBuffers", 1); // 12.5 % left: 12, so 88 used
    counter("Cache", "getDiskCount", 11);
    counter("Cache", "diskWriteCount", 22);
    counter("Cache", "numDirtyBlocks", 33);
    counter("Cache", "numCacheChecks", 200);
    counter("Cache", "numCacheHits", 27);      // 13.5 %: 14
    counter("Cache", "lruSittingTime", 32760); // 30 minutes of 18.2 ticks a second
    monitor.SetConnection(refs.at("FS1"));
    nwc::FileServerInfo server;
    ASSERT_EQ(
        world.client().serverStatistics().getFileServerInfo(world.handle(refs.at("FS1")), server),
        0);

    struct Case
    {
        std::int32_t id;
        double value;
    };
    const Case table[] = {
        {CounterId(0), 37},
        {CounterId(0, 7), 37}, // the categories without sub-indices ignore it
        {CounterId(1), 88},
        {CounterId(3), 123456},
        {CounterId(11), 1000.0 + 0xFFFFFFF0u},
        {CounterId(12), 1000},
        {CounterId(13), 0xFFFFFFF0u},
        {CounterId(20, 0), 11},
        {CounterId(20, 1), 22},
        {131092, 33}, // 20 / 2
        {CounterId(20, 3), 14},
        {CounterId(20, 4), 30},
        {327700, 1}, // 20 / 5
        {CounterId(25), 1},
        {393236, 0}, // 20 / 6
        {CounterId(30, 0), double(server.ncpStationsInUseCount)},
        {CounterId(30, 3), 0},
        {CounterId(2), 0},
        {CounterId(99), 0},
        {CounterId(200), 0}, // no path
        {NoCounter, 0},
    };
    for (const Case &c : table)
        EXPECT_EQ(monitor.GetCounter(c.id), c.value)
            << CounterCategory(c.id) << "/" << CounterSubIndex(c.id);
    EXPECT_GT(server.ncpStationsInUseCount, 0u);
}

TEST(MonitorFigures, PercentagesRoundHalvesToEvenAndDivideByZeroAsZero)
{
    struct Case
    {
        const char *what;
        double got;
        double value;
    };
    nw::TVolInfo halfFree; // 87.5 % free: 88, so 12 used
    halfFree.TotalKB = 800;
    halfFree.FreeKB = 600;
    halfFree.PurgeableKB = 100;
    nw::TVolInfo noSize;
    noSize.FreeKB = 5;
    const Case table[] = {
        {"memory 12.5 % left", UsedMemoryPercent(1, 8), 88},
        {"memory 37.5 % left", UsedMemoryPercent(3, 8), 62},
        {"memory without buffers", UsedMemoryPercent(5, 0), 0},
        {"hits 12.5 %", CacheHitPercent(25, 200), 12},
        {"hits 13.5 %", CacheHitPercent(27, 200), 14},
        {"hits without checks", CacheHitPercent(3, 0), 0},
        {"lru 2.5 minutes", LruSittingMinutes(2730), 2},
        {"lru none", LruSittingMinutes(0), 0},
        {"volume 87.5 % free", VolumeUsedPercent(halfFree), 12},
        {"volume without size", VolumeUsedPercent(noSize), 0},
    };
    for (const Case &c : table)
        EXPECT_EQ(c.got, c.value) << c.what;
}

TEST_F(MonitorTest, AgentCountsComeFromTheAgentOrAreMinusOne)
{
    monitor.SetConnection(refs.at("FS1"));
    const double open = monitor.GetCounter(CounterId(4));
    const double inactive = monitor.GetCounter(CounterId(30, 1));
    const double licensed = monitor.GetCounter(CounterId(30, 2));
    EXPECT_GE(open, 0);
    EXPECT_GE(inactive, 0);
    EXPECT_GE(licensed, 1); // this workstation at least
    // Asked at every read, not kept: as the stations open and close files (the lab's clock
    // moves them on), the count follows them within the period of the copies.
    const auto serverOpenFiles = [&] {
        double files = 0;
        for (const lab::server::stations::Row &r : world.lab().stations("FS1"))
            files += r.openFiles;
        return files;
    };
    std::set<double> counts;
    for (int step = 0; step < 6; ++step) {
        world.clock().advance(std::chrono::minutes(2));
        const double count = monitor.GetCounter(CounterId(4));
        EXPECT_EQ(count, serverOpenFiles()) << "step " << step;
        counts.insert(count);
    }
    EXPECT_GE(counts.size(), 2u);

    monitor.SetConnection(refs.at("FS2")); // no agent there
    for (const std::int32_t id : {CounterId(4), CounterId(30, 1), CounterId(30, 2)})
        EXPECT_EQ(monitor.GetCounter(id), -1) << CounterCategory(id) << "/" << CounterSubIndex(id);
}

TEST_F(MonitorTest, CounterPathsReadTheStatisticsLists)
{
    monitor.SetConnection(refs.at("FS1"));
    const nwc::ConnHandle h = world.handle(refs.at("FS1"));
    nwc::LanCommonCounters board;
    ASSERT_EQ(world.client().serverStatistics().getLanCommonCounters(h, 1, 0, board), 0);
    nwc::CacheInfo cache;
    ASSERT_EQ(world.client().serverStatistics().getCacheInfo(h, cache), 0);
    ASSERT_GT(board.totalTxPacketCount, 0u);
    ASSERT_GT(cache.numCacheHits, 0u);

    struct Case
    {
        const char *path;
        double value;
    };
    const Case table[] = {
        {"LAN\\1\\TotalTxPacketCount", double(board.totalTxPacketCount)},
        {"Cache\\x\\Num Cache Hits", double(cache.numCacheHits)}, // Param 0
        {"Cache\\0\\No Such Counter", 0},
        {"Nothing\\0\\Num Cache Hits", 0},
        {"LAN\\9\\TotalTxPacketCount", 0}, // no such board
        {"", 0},
    };
    for (const Case &c : table)
        EXPECT_EQ(monitor.GetCounter(CounterId(200), QLatin1String(c.path)), c.value) << c.path;
}

TEST_F(MonitorTest, RunningTotalsGrowAsTheLabClockSteps)
{
    monitor.SetConnection(refs.at("FS1"));
    const std::int32_t totals[] = {CounterId(3),  CounterId(11),    CounterId(12),
                                   CounterId(13), CounterId(20, 0), CounterId(20, 1)};
    std::map<std::int32_t, std::vector<double>> seen;
    std::set<double> utilization;
    for (int step = 0; step < 120; ++step) { // an hour in half minutes
        world.clock().advance(std::chrono::seconds(30));
        tick += 30'000;
        for (const std::int32_t id : totals)
            seen[id].push_back(monitor.GetCounter(id));
        utilization.insert(monitor.GetCounter(CounterId(0)));
    }
    for (const auto &[id, values] : seen) {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << CounterCategory(id);
        EXPECT_LT(values.front(), values.back()) << CounterCategory(id);
    }
    // The load comes and goes: quiet stretches and bursts that pass a chart's thresholds.
    EXPECT_GE(utilization.size(), 5u);
    EXPECT_LT(*utilization.begin(), 20);
    EXPECT_GE(*utilization.rbegin(), 80);
}

TEST_F(MonitorTest, AReadOlderThanAPeriodPollsOnceAndTheOthersUseTheCopies)
{
    monitor.SetConnection(refs.at("FS1"));
    EXPECT_EQ(passes(), 0);
    struct Step
    {
        std::int64_t advance;
        int passes; // after the reads of the step
    };
    const Step steps[] = {
        {0, 1},    // nothing read yet
        {500, 1},  // within the period
        {500, 1},  // exactly one period: not older
        {1, 2},    // older
        {999, 2},  // within
        {5000, 3}, // long after: still one pass
    };
    for (const Step &s : steps) {
        tick += s.advance;
        // The four charts and the three status figures of one tick of the chart timer.
        for (const std::int32_t id : {CounterId(0), CounterId(3), CounterId(11), CounterId(1),
                                      CounterId(0), CounterId(30, 0), CounterId(1)})
            monitor.GetCounter(id);
        EXPECT_EQ(passes(), s.passes) << "after " << s.advance;
        EXPECT_EQ(calls("getLslInfo"), s.passes);
        EXPECT_EQ(calls("getCacheInfo"), s.passes);
    }
    // Each pass told the main window it was busy, and then that it was done.
    ASSERT_EQ(busyNotices.size(), 6u);
    for (std::size_t i = 0; i < busyNotices.size(); ++i)
        EXPECT_EQ(busyNotices[i], i % 2 == 0) << i;

    // A program that is ending hears nothing more.
    const bool was = nw::SetApplicationTerminating(true);
    tick += 2000;
    monitor.GetCounter(CounterId(0));
    nw::SetApplicationTerminating(was);
    EXPECT_EQ(passes(), 4);
    EXPECT_EQ(busyNotices.size(), 6u);
}

TEST_F(MonitorTest, AliveUntilThreePeriodsOfFailuresFollowASuccess)
{
    // Nothing read yet: alive, but without figures of the server's.
    EXPECT_TRUE(monitor.IsAlive());
    EXPECT_FALSE(monitor.HasData());
    monitor.SetConnection(refs.at("FS1"));
    EXPECT_TRUE(monitor.IsAlive());
    EXPECT_FALSE(monitor.HasData());
    EXPECT_GT(monitor.GetCounter(CounterId(11)), 0);
    EXPECT_TRUE(monitor.HasData());
    for (const char *call : {"getFileServerInfo", "getLslInfo", "getCacheInfo"})
        world.calls().failAlways(call, nwc::cc::InvalidConnection);
    struct Step
    {
        std::int64_t advance;
        bool alive;
    };
    const Step steps[] = {{1001, true}, {1001, true}, {997, true}, {1, false}, {5000, false}};
    for (const Step &s : steps) {
        tick += s.advance;
        EXPECT_EQ(monitor.GetCounter(CounterId(11)), 0); // a failed call zeroes its copy
        EXPECT_EQ(monitor.IsAlive(), s.alive) << "at " << s.advance;
    }
    world.calls().clearFaults();
    tick += 1001;
    EXPECT_GT(monitor.GetCounter(CounterId(11)), 0);
    EXPECT_TRUE(monitor.IsAlive());
}

TEST_F(MonitorTest, AServerThatRefusesOrCannotBeOpenedGivesZerosAndStaysAlive)
{
    // LEGACY: attached, not logged in, so no figures for this workstation.
    monitor.SetConnection(refs.at("LEGACY"));
    for (int i = 0; i < 5; ++i) {
        tick += 1500;
        for (const std::int32_t id : {CounterId(0), CounterId(1), CounterId(11), CounterId(20, 3)})
            EXPECT_EQ(monitor.GetCounter(id), 0) << CounterCategory(id);
        EXPECT_TRUE(monitor.IsAlive());
    }
    EXPECT_EQ(passes(), 5); // one pass a period, not one a read

    world.calls().failOn("openConnByReference", nwc::cc::InvalidConnection);
    monitor.SetConnection(refs.at("FS1"));
    EXPECT_FALSE(monitor.HandleOpen());
    tick += 1500;
    const int before = passes();
    EXPECT_EQ(monitor.GetCounter(CounterId(0)), 0);
    EXPECT_EQ(passes(), before);
    EXPECT_TRUE(monitor.IsAlive());
}

TEST_F(MonitorTest, ChartsOnTwoVolumesEachGetTheirOwnVolume)
{
    monitor.SetConnection(refs.at("FS1"));
    double expected[2] = {};
    for (const int n : {0, 1}) {
        nw::TVolInfo info;
        ASSERT_TRUE(nw::GetVolumeInfo(refs.at("FS1"), n == 0 ? "SYS" : "DATA", info));
        expected[n] = VolumeUsedPercent(info);
    }
    ASSERT_NE(expected[0], expected[1]);
    const int names = calls("getVolumeName");
    for (int round = 0; round < 4; ++round) {
        // Two charts read in turn, within a tick and across ticks.
        for (const int n : {0, 1, 1, 0})
            EXPECT_EQ(monitor.GetCounter(CounterId(100, n)), expected[n])
                << "round " << round << " volume " << n;
        tick += 1200;
    }
    EXPECT_EQ(monitor.VolumeName(0), QStringLiteral("SYS"));
    EXPECT_EQ(monitor.VolumeName(1), QStringLiteral("DATA"));
    EXPECT_EQ(monitor.VolumeName(2), QString());
    // The names were asked once each; the figures are read once a pass while charts ask.
    EXPECT_EQ(calls("getVolumeName") - names, 2);
}

TEST_F(MonitorTest, AChangeOfServerForgetsTheOtherServersVolumes)
{
    monitor.SetConnection(refs.at("FS1"));
    monitor.GetCounter(CounterId(100, 1));
    EXPECT_EQ(monitor.VolumeName(1), QStringLiteral("DATA"));
    monitor.SetConnection(0);
    EXPECT_EQ(monitor.VolumeName(1), QString());
    monitor.SetConnection(refs.at("FS2"));
    nw::TVolInfo info;
    ASSERT_TRUE(nw::GetVolumeInfo(refs.at("FS2"), "VOL1", info));
    EXPECT_EQ(monitor.GetCounter(CounterId(100, 1)), VolumeUsedPercent(info));
    EXPECT_EQ(monitor.VolumeName(1), QStringLiteral("VOL1"));
}

TEST_F(MonitorTest, ContinuousPollingStopsAndWaits)
{
    EXPECT_EQ(monitor.Name(), QStringLiteral("Server Monitor"));
    monitor.SetConnection(refs.at("FS1"));
    monitor.SetContinuous(true);
    monitor.GetCounter(CounterId(0));
    EXPECT_TRUE(testsupport::waitUntil([&] { return passes() >= 2; },
                                       QStringLiteral("the monitor's thread to poll twice")));
    EXPECT_TRUE(monitor.Busy());
    monitor.StopAndWait();
    EXPECT_FALSE(monitor.Busy());
    const int after = passes();
    // A change of server while the thread polls waits for its pass first.
    monitor.GetCounter(CounterId(0));
    monitor.SetConnection(refs.at("FS2"));
    EXPECT_FALSE(monitor.Busy());
    EXPECT_GE(passes(), after);
    EXPECT_EQ(monitor.ConnRef(), refs.at("FS2"));
    EXPECT_TRUE(monitor.HandleOpen());
}

} // namespace
} // namespace console
