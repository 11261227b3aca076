/*
 * Checks the cache between object IDs and names by counting the server lookups behind its answers.
 * The tests share one cache, so the fixture empties it before and after each of them. The last two
 * tests empty it from the main thread while a worker is filling it.
 */
#include "LibraryWorld.h"
#include "nw/uNameCache.h"
#include "testsupport/Wait.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace nw;

namespace {

class NameCacheTest : public LibraryTest
{
protected:
    NameCacheTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        fs1 = world.handle(world.login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
        bob = world.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK");
        ClearNameCache();
        world.calls().resetCounts();
    }
    ~NameCacheTest() override { ClearNameCache(); }

    // Both directions are added up, because a name learnt from an ID must also answer the reverse
    // question without a lookup.
    int serverLookups()
    {
        return world.calls().count("mapIdToName") + world.calls().count("mapNameToId");
    }

    nwc::ConnHandle fs1 = 0;
    nwc::ObjectId bob = 0;
};

} // namespace

TEST_F(NameCacheTest, AnswersFromTheCacheUntilItIsEmptied)
{
    QByteArray name;
    NameCache().GetName(fs1, bob, name, true);
    EXPECT_EQ(name, QByteArray("BOB.SALES.ORVEK"));
    EXPECT_EQ(serverLookups(), 1);

    // Learnt names answer in any case, and the id's name comes back without asking again.
    EXPECT_EQ(NameCache().GetObjectID(fs1, "bob.sales.orvek"), std::int32_t(bob));
    NameCache().GetName(fs1, bob, name, true);
    EXPECT_EQ(serverLookups(), 1);

    ClearNameCache();
    NameCache().GetName(fs1, bob, name, true);
    EXPECT_EQ(NameCache().GetObjectID(fs1, "BOB.SALES.ORVEK"), std::int32_t(bob));
    // Emptying costs just one more lookup: GetName asks again, and GetObjectID is answered from
    // what that brought back.
    EXPECT_EQ(serverLookups(), 2);
}

TEST_F(NameCacheTest, AnIdTheServerCannotNameIsAskedOnce)
{
    // Filled beforehand to show that a failed lookup clears the caller's variable.
    QByteArray name = "stale";
    for (int i = 0; i < 3; ++i) {
        NameCache().GetName(fs1, 0x7FFFFF01, name, false);
        EXPECT_TRUE(name.isEmpty());
    }
    EXPECT_EQ(world.calls().count("mapIdToName"), 1);

    // Its empty name is no name: looking up "" must not find that id.
    EXPECT_EQ(NameCache().FindID(""), 0u);
    EXPECT_EQ(NameCache().GetObjectID(fs1, ""), -1);
}

TEST_F(NameCacheTest, AnUnknownNameIsNotRemembered)
{
    EXPECT_EQ(NameCache().GetObjectID(fs1, "NOBODY.ORVEK"), -1);
    // One search may ask the server more than once, so the second is measured against the first
    // and not against a fixed number.
    const int first = serverLookups();
    EXPECT_GT(first, 0);
    EXPECT_EQ(NameCache().GetObjectID(fs1, "NOBODY.ORVEK"), -1);
    EXPECT_EQ(serverLookups(), 2 * first);
}

TEST_F(NameCacheTest, AWorkerFillsWhileTheMainThreadEmpties)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        QByteArray name;
        for (int i = 0; i < 200; ++i) {
            NameCache().GetName(fs1, bob, name, true);
            EXPECT_EQ(name, QByteArray("BOB.SALES.ORVEK"));
        }
        done = true;
    });
    // The deadline bounds only the emptying loop; join still waits for the worker to finish its
    // 200 rounds.
    const QDeadlineTimer deadline(testsupport::WaitBound);
    while (!done && !deadline.hasExpired())
        ClearNameCache();
    worker.join();
    EXPECT_TRUE(done);
}

TEST_F(NameCacheTest, AnAnswerFromBeforeTheCacheWasEmptiedIsNotStored)
{
    // The main thread switches servers while a worker's lookup is on a slow wire: the
    // latency only has to outlast the few steps between seeing the call and emptying.
    world.calls().setLatency("mapIdToName", std::chrono::seconds(2));
    std::thread worker([&] {
        QByteArray name;
        NameCache().GetName(fs1, bob, name, true);
    });
    EXPECT_TRUE(testsupport::waitUntilWithoutEvents(
        [&] { return world.calls().count("mapIdToName") > 0; }, QStringLiteral("the lookup")));
    // Empties the cache while the worker's lookup is still under way. The late answer belongs to
    // the old state, so the check after the join expects no entry for it.
    ClearNameCache();
    worker.join();
    EXPECT_TRUE(NameCache().FindName(bob).isEmpty());
}
