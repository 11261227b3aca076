/*
 * Counts each call by name and settles whether it fails, how long it waits and whether its
 * transfer is cut short. enter() counts and matches the plans under the mutex, then sleeps after
 * releasing it. A fault comes back as its result, while a cut waits in a thread-local slot until
 * takeCut() empties it, so both must run on the same thread. Each plan keeps its own occurrence
 * counter, which resetCounts() leaves alone.
 */
#include "lab/client/Instrumentation.h"

#include "lab/db/LabLog.h"

#include <climits>
#include <thread>
#include <utility>

namespace lab::client {

namespace {

// The cut due for the call a thread is in: set by enter(), taken by the call's body.
thread_local std::optional<std::uint32_t> dueCut;

} // namespace

nwc::Completion Instrumentation::enter(const char *call)
{
    nwc::Completion fault = 0;
    // A cut that the thread's previous call never took must not reach this one.
    dueCut.reset();
    std::optional<std::uint32_t> cut;
    std::chrono::milliseconds latency{0};
    {
        std::lock_guard lock(mutex_);
        ++total_;
        // Only the first call from a given address searches by text. Equal names at different
        // addresses still find the same counter.
        int *&count = countAt_[call];
        if (!count) {
            auto c = counts_.find(std::string_view(call));
            if (c == counts_.end())
                c = counts_.emplace(call, 0).first;
            count = &c->second;
        }
        ++*count;
        // Every fault of the call sees the occurrence, so that two plans for one call keep
        // counting independently; the first one due answers.
        for (Fault &f : faults_) {
            if (f.call != call)
                continue;
            ++f.seen;
            // With first 3 and last 4, the calls that bring seen to 3 and 4 fail and the fifth
            // passes. A plan with code 0 leaves fault at 0, so a later plan can still answer.
            if (fault == 0 && f.seen >= f.first && f.seen <= f.last)
                fault = f.code;
        }
        for (Cut &c : cuts_) {
            if (c.call != call)
                continue;
            ++c.seen;
            if (!cut && c.seen >= c.first && c.seen <= c.last)
                cut = c.bytes;
        }
        latency = latencyForAll_;
        if (auto l = latencies_.find(std::string_view(call)); l != latencies_.end())
            latency += l->second;
    }
    // A call about to fail waits too. With 20 ms for all calls and 50 ms for this one, it sleeps
    // 70 ms.
    if (latency.count() > 0)
        std::this_thread::sleep_for(latency);
    if (fault != 0)
        qCDebug(db::logClient) << "injected" << Qt::hex << fault << "into" << call;
    else
        dueCut = cut;
    return fault;
}

int Instrumentation::count(std::string_view call) const
{
    std::lock_guard lock(mutex_);
    auto c = counts_.find(call);
    return c == counts_.end() ? 0 : c->second;
}

std::map<std::string, int, std::less<>> Instrumentation::counts() const
{
    std::lock_guard lock(mutex_);
    return counts_;
}

int Instrumentation::total() const
{
    std::lock_guard lock(mutex_);
    return total_;
}

void Instrumentation::resetCounts()
{
    std::lock_guard lock(mutex_);
    counts_.clear();
    // These pointers lead into counts_, so they must go with it, or the next enter() would write
    // through a dangling one.
    countAt_.clear();
    total_ = 0;
}

void Instrumentation::failOn(std::string_view call, nwc::Completion code, int firstOccurrence,
                             int times)
{
    std::lock_guard lock(mutex_);
    // An occurrence of 3 and times of 2 give the inclusive range 3 to 4; times of 0 ends before it
    // starts and never fires.
    faults_.push_back(
        Fault{std::string(call), code, firstOccurrence, long(firstOccurrence) + times - 1, 0});
}

void Instrumentation::failAlways(std::string_view call, nwc::Completion code)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(Fault{std::string(call), code, 1, LONG_MAX, 0});
}

void Instrumentation::cutShort(std::string_view call, std::uint32_t bytes, int firstOccurrence,
                               int times)
{
    std::lock_guard lock(mutex_);
    cuts_.push_back(
        Cut{std::string(call), bytes, firstOccurrence, long(firstOccurrence) + times - 1, 0});
}

std::optional<std::uint32_t> Instrumentation::takeCut()
{
    return std::exchange(dueCut, std::nullopt);
}

void Instrumentation::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    cuts_.clear();
}

void Instrumentation::setLatency(std::string_view call, std::chrono::milliseconds latency)
{
    std::lock_guard lock(mutex_);
    latencies_[std::string(call)] = latency;
}

void Instrumentation::setLatencyForAll(std::chrono::milliseconds latency)
{
    std::lock_guard lock(mutex_);
    latencyForAll_ = latency;
}

void Instrumentation::clearLatencies()
{
    std::lock_guard lock(mutex_);
    latencies_.clear();
    latencyForAll_ = std::chrono::milliseconds{0};
}

} // namespace lab::client
