// The store's lock goes round in the order it was asked for: a thread running transaction
// after transaction (the agents' runner stepping a long listing) lets a request that waits in
// between them, where a plain mutex let the runner take it straight back.
#include "lab/db/TurnLock.h"

#include "testsupport/Wait.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(LabStoreTurns, AThreadWaitingGoesBeforeTheHolderTakesTheLockAgain)
{
    lab::db::TurnLock lock;
    std::vector<char> order; // under lock
    lock.lock();
    std::thread waiter([&] {
        lock.lock();
        order.push_back('W');
        lock.unlock();
    });
    ASSERT_TRUE(testsupport::waitUntilWithoutEvents([&] { return lock.waiting() == 1; },
                                                    QStringLiteral("the other thread waiting")));
    // The holder lets go and asks again at once, three times over.
    for (int i = 0; i < 3; ++i) {
        lock.unlock();
        lock.lock();
        order.push_back('H');
    }
    lock.unlock();
    waiter.join();
    EXPECT_EQ(order, (std::vector<char>{'W', 'H', 'H', 'H'}));
    EXPECT_EQ(lock.waiting(), 0);
}

} // namespace
