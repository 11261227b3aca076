// The connection list thread on a lab server, through the agent's scan and through the client:
// the figures each road reads, the connections each leaves out, a bindery server without the
// agent, and a stop in the middle of either road.
#include "LibraryWorld.h"
#include "nw/ConnListThread.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"

#include <QtCore/QDateTime>
#include <atomic>
#include <gtest/gtest.h>
#include <tuple>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// The 64-bit type carries into products: 5 * GB is 5368709120, more than 32 bits can hold.
constexpr std::uint64_t GB = std::uint64_t(1) << 30;

// number, object id, open files, received, sent, requests, inactive minutes
using TFigures = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint64_t,
                            std::uint64_t, std::uint32_t, std::uint32_t>;

// FS1 has four connections: BOB, EVE without a licence, a licensed one with no user, and the ADMIN
// login that the pass itself runs on. The tests start passes with Scan and read the outcome from
// the cache, the call counters and LastEnd.
class ConnListThreadTest : public LibraryTest
{
protected:
    ConnListThreadTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        lab::server::ModuleHeader calls;
        calls.name = QStringLiteral("CALNLM32.NLM");
        world.module("FS1", "CALNLM32.NLM", calls).loadAtConsole("FS1", "CALNLM32");
        world.moduleFile("FS1", "ZP5LIB.NLM").loadModule("FS1", "ZP5LIB.NLM");
        world.file("FS1", "SYS:PUBLIC\\REPORT.TXT", "x");
        const QDateTime now = world.clock().now();
        // The byte count needs more than 32 bits: cut to them, 5 GB + 7 would come out as 1 GB + 7
        // and no longer match the lab's row. The last request lies 600 seconds before the lab's
        // clock, not the host's.
        bob = world.station("FS1", {.user = QStringLiteral("CN=BOB.O=ORVEK"),
                                    .bytesRead = 5 * GB + 7,
                                    .bytesWritten = 4096,
                                    .requests = 300,
                                    .lastRequest = now.addSecs(-600),
                                    .files = {{QStringLiteral("SYS:PUBLIC\\REPORT.TXT")}}});
        world.station(
            "FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"), .licensed = false, .bytesRead = 10});
        world.station("FS1", {.licensed = true, .bytesRead = 20, .requests = 2});
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // The cache is not part of the fixture, so it is emptied once the modules are loaded and
        // again in the destructor; what one test learned about its servers must not reach the
        // next.
        ClearNCPExtensionCache();
        // Also called for a pass that failed or was stopped; Scan watches this count to learn that
        // the pass is over.
        thread.OnTerminate = [this](TExThread &) { ++passes; };
    }
    ~ConnListThreadTest() override { ClearNCPExtensionCache(); }

    // Runs one pass on ref and waits for its end.
    void Scan(nwc::ConnRef ref)
    {
        // Taken before the start, so that a pass that ends at once still counts as a new one.
        const int before = passes;
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(thread.Start(ref));
        ASSERT_TRUE(ServeHandOversUntil([&] { return passes > before; }, 60s));
    }

    std::vector<TFigures> Scanned() const
    {
        // Keeps the cache's order. The comparison with Held goes by position, so a pass has to
        // list the connections in the lab's order.
        std::vector<TFigures> figures;
        for (int i = 0; i < cache.Count(); ++i) {
            const TConnObject &o = *cache.Items(i);
            figures.emplace_back(o.ConnNumber, o.ObjectId, o.OpenFiles, o.Received, o.Sent,
                                 o.Requests, o.InactiveMinutes);
        }
        return figures;
    }
    // The lab's licensed connections, those without a user too when withoutUser.
    std::vector<TFigures> Held(bool withoutUser)
    {
        // A connection without a user is expected with object id 0, whatever its row holds in
        // userId.
        std::vector<TFigures> figures;
        for (const auto &row : world.stations("FS1"))
            if (row.licensed && (row.loggedIn || withoutUser))
                figures.emplace_back(row.number, row.loggedIn ? row.userId : 0, row.openFiles,
                                     row.bytesRead, row.bytesWritten, row.requests,
                                     row.inactiveMinutes);
        return figures;
    }
    // Opened and Closed count since the last resetCounts; equal figures mean that no handle was
    // left open.
    int Opened() { return world.calls().count("openConnByReference"); }
    int Closed() { return world.calls().count("closeConnHandle"); }

    nwc::ConnRef fs1 = 0;
    std::uint32_t bob = 0;
    int passes = 0;
    TConnCache cache;
    // Members are destroyed in reverse order, so the thread goes before the cache it works on and
    // the counter its OnTerminate handler raises.
    TConnListThread thread{cache};
};

TEST_F(ConnListThreadTest, BothRoadsReadTheFiguresTheServerHolds)
{
    EXPECT_EQ(thread.Name(), QStringLiteral("Conn List Thread"));
    for (const bool agent : {true, false}) {
        ScopedSet road(SetRP_ScanActive, agent);
        world.calls().resetCounts();
        Scan(fs1);
        EXPECT_EQ(thread.LastEnd(), TConnPassEnd::Complete) << agent;
        // Unlicensed connections are left out on both roads; connections without a user only
        // the agent lists.
        const std::vector<TFigures> held = Held(agent);
        // With the agent: BOB, the connection without a user and ADMIN's own. Without it: BOB and
        // ADMIN. The second pass starts on a cache still holding the first one's three objects, so
        // the match also shows that a pass replaces the list instead of adding to it.
        ASSERT_EQ(held.size(), agent ? 3u : 2u);
        EXPECT_EQ(Scanned(), held) << agent;
        EXPECT_EQ(world.calls().count("getConnectionInformation") == 0, agent);
        EXPECT_EQ(world.agents().processCount(), 0);
        EXPECT_EQ(Opened(), Closed());
        for (int i = 0; i < cache.Count(); ++i) {
            const TConnObject &o = *cache.Items(i);
            EXPECT_EQ(o.ObjectId == 0, o.UserName == QStringLiteral("NOT LOGGED IN"));
            if (o.ConnNumber == bob) {
                EXPECT_TRUE(o.UserName.startsWith(QStringLiteral("BOB")))
                    << o.UserName.toStdString();
            }
            // A pass fills in plain readings only. Rates and shares need an earlier scan to
            // compare with and are worked out by TakeOverScan, which is not called here.
            EXPECT_EQ(o.ReceivedPerSec + o.SentPerSec + o.RequestsPerSec + o.Utilization, 0u);
        }
    }
}

TEST_F(ConnListThreadTest, BinderyServerWithoutTheAgentGivesAnEmptyList)
{
    world.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    world.station("OLD", "JOE");
    const nwc::ConnRef old = world.login("OLD", "JOE", "pw");
    ScopedSet road(SetRP_ScanActive, false);
    for (int pass = 0; pass < 2; ++pass) {
        // A leftover object, so that a count of 0 proves the pass emptied the list even when it
        // had nothing to put in.
        cache.Add(std::make_unique<TConnObject>());
        Scan(old);
        EXPECT_EQ(thread.LastEnd(), TConnPassEnd::Complete);
        EXPECT_EQ(cache.Count(), 0);
    }
}

TEST_F(ConnListThreadTest, AServerThatDoesNotTellItsTableSizeFailsThePass)
{
    ScopedSet road(SetRP_ScanActive, false);
    cache.Add(std::make_unique<TConnObject>());
    // Without this answer the pass ends as Failed, not as a Complete with an empty list, and the
    // object added above is dropped all the same.
    world.calls().failOn("getServerInformation", nwc::cc::ServerBusy);
    Scan(fs1);
    EXPECT_EQ(thread.LastEnd(), TConnPassEnd::Failed);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(Opened(), Closed());
}

TEST_F(ConnListThreadTest, AStopEndsEitherRoadAndClosesWhatItOpened)
{
    // The agent's scan never ends on the server; the client's road is stopped as it reads its
    // first connection's figures.
    std::atomic<bool> stopAtWait{false}, stopAtFigures{false};
    std::atomic<int> waits{0};
    const int pace = world.agents().processes().pace();
    // Replaces the wait between two polls of the agent's scan. The exchange lets the stop fire
    // once only. The hook is declared after the atomics it captures, so it is gone before they
    // are.
    ScopedSet sleeper{SetSleeper, [&](std::chrono::milliseconds) {
                          if (stopAtWait.exchange(false))
                              thread.Stop();
                          // A wait that did not see the stop ends when the scan does, so that
                          // it fails below instead of waiting for ever.
                          if (++waits == 50)
                              world.agents().processes().setPace(pace);
                      }};
    std::atomic<std::int64_t> ticks{0};
    ScopedSet clock{SetTickSource, [&] {
                        // The order of the tests matters: the flag is used up last, once a first
                        // usage call has been counted. Were it cleared first, an earlier clock
                        // reading would spend it and no stop would come.
                        if (stopAtFigures && world.calls().count("getConnectionUsage") > 0 &&
                            stopAtFigures.exchange(false))
                            thread.Stop();
                        return ++ticks;
                    }};
    for (const bool agent : {true, false}) {
        ScopedSet road(SetRP_ScanActive, agent);
        world.agents().processes().setPace(agent ? 0 : pace);
        world.calls().resetCounts();
        cache.Add(std::make_unique<TConnObject>());
        (agent ? stopAtWait : stopAtFigures) = true;
        Scan(fs1);
        EXPECT_EQ(thread.LastEnd(), TConnPassEnd::Stopped) << agent;
        EXPECT_EQ(cache.Count(), 0) << agent;
        EXPECT_EQ(world.agents().processCount(), 0) << agent;
        EXPECT_EQ(Opened(), Closed()) << agent;
        if (agent) {
            EXPECT_EQ(waits, 1); // the poll after the stop sees it
        } else {
            // One reading and no second: the stop is noticed before the next connection is asked
            // for its figures.
            EXPECT_EQ(world.calls().count("getConnectionUsage"), 1);
        }
    }
    world.agents().processes().setPace(pace);
}

} // namespace
