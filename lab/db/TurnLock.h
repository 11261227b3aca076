#pragma once
// A lock handed out in the order it was asked for. A thread that unlocks and at once locks
// again (the agents' runner, a transaction a step) queues behind the threads that already
// wait, where a plain mutex would let it take the lock straight back and keep them waiting for
// a whole run of its transactions.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lab::db {

class TurnLock
{
public:
    void lock()
    {
        std::unique_lock guard(mutex_);
        const std::uint64_t turn = next_++;
        ++waiting_;
        turns_.wait(guard, [&] { return serving_ == turn; });
        --waiting_;
    }
    void unlock()
    {
        bool waited = false;
        {
            std::lock_guard guard(mutex_);
            ++serving_;
            waited = waiting_ > 0;
        }
        if (waited)
            turns_.notify_all();
    }
    // Threads waiting for their turn now.
    int waiting() const
    {
        std::lock_guard guard(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable turns_;
    std::uint64_t next_ = 0;    // the turn the next lock() takes
    std::uint64_t serving_ = 0; // the turn that holds the lock, or comes next
    int waiting_ = 0;
};

} // namespace lab::db
