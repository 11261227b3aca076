// The library's test world takes the library's waits from any thread: workers sleep while the
// main thread does, and a world that recorded them unguarded lost records or corrupted its heap.
#include "LibraryWorld.h"

#include <thread>
#include <vector>

namespace {

TEST_F(LibraryTest, SleepsOfManyThreadsAreAllRecorded)
{
    constexpr int Threads = 4;
    constexpr int Each = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < Each; ++i)
                nw::Sleep(std::chrono::milliseconds(i));
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(sleeps.size(), std::size_t(Threads * Each));
}

} // namespace
