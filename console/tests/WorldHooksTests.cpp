// The console's test worlds take the library's waits and boxes from any thread: the console's
// workers sleep and ask while the main thread does, and a world that recorded them unguarded
// lost records or corrupted its heap.
#include "console/tests/MainWorld.h"
#include "console/tests/ServerWorld.h"

#include <thread>
#include <vector>

namespace {

using namespace console::testing;

constexpr int Threads = 4;
constexpr int Each = 2000;

// Each of Threads threads sleeps and shows a box Each times, all at once.
void SleepAndAskFromThreads()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < Each; ++i) {
                nw::Sleep(std::chrono::milliseconds(i));
                platform::showMessage(platform::MessageKind::Information, QStringLiteral("busy"));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
}

class MainWorldHooks : public MainWorldTest
{
protected:
    MainWorldHooks() : MainWorldTest(testsupport::LabWorld::EmptyNetwork) {}
};

TEST_F(MainWorldHooks, SleepsAndBoxesOfManyThreadsAreAllRecorded)
{
    SleepAndAskFromThreads();
    EXPECT_EQ(sleeps.size(), std::size_t(Threads * Each));
    EXPECT_EQ(boxes.size(), std::size_t(Threads * Each));
}

class ServerWorldHooks : public ServerWorldTest
{
};

TEST_F(ServerWorldHooks, SleepsAndBoxesOfManyThreadsAreAllRecorded)
{
    SleepAndAskFromThreads();
    EXPECT_EQ(sleeps.size(), std::size_t(Threads * Each));
    EXPECT_EQ(messages.size(), std::size_t(Threads * Each));
}

} // namespace
