#pragma once
// Per-call counters, injected faults and latency of one program's client. Any thread may call
// any member.
//
// Every facet call of the lab's client calls enter() with its method name ("openConnByName",
// "readObjectInfo", ...) before it does anything else.

#include "nwclient/Types.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lab::client {

class Instrumentation
{
public:
    // Counts the call, waits its latency, and answers the fault due for this occurrence (0 when
    // none is due).
    nwc::Completion enter(const char *call);

    int count(std::string_view call) const;
    // Every call counted so far, by name.
    std::map<std::string, int, std::less<>> counts() const;
    int total() const;
    // Clears the counters (not the faults; see failOn).
    void resetCounts();

    // Fails occurrences firstOccurrence .. firstOccurrence + times - 1 of the call, counted
    // from this moment: failOn("openConnByName", 0x8819, 3) fails the third open from now.
    void failOn(std::string_view call, nwc::Completion code, int firstOccurrence = 1,
                int times = 1);
    void failAlways(std::string_view call, nwc::Completion code);
    // Cuts occurrences of a call that moves bytes short, counted as failOn counts them: each
    // moves at most bytes and answers success, as a server that did less than it was asked
    // (serverFileCopy). An occurrence a fault fails is not cut.
    void cutShort(std::string_view call, std::uint32_t bytes, int firstOccurrence = 1,
                  int times = 1);
    // The cut due for the call this thread entered last, handed out once.
    std::optional<std::uint32_t> takeCut();
    // Clears the faults and the cuts.
    void clearFaults();

    void setLatency(std::string_view call, std::chrono::milliseconds latency);
    // Added to every call, on top of its own latency.
    void setLatencyForAll(std::chrono::milliseconds latency);
    void clearLatencies();

private:
    struct Fault
    {
        std::string call;
        nwc::Completion code = 0;
        long first = 1;
        long last = 1; // inclusive; LONG_MAX for always
        long seen = 0;
    };

    struct Cut
    {
        std::string call;
        std::uint32_t bytes = 0;
        long first = 1;
        long last = 1;
        long seen = 0;
    };

    mutable std::mutex mutex_; // guards everything below
    std::map<std::string, int, std::less<>> counts_;
    // counts_'s counters by the address of the name a call entered with: calls name themselves
    // with literals, and a counter never moves in its map.
    std::unordered_map<const char *, int *> countAt_;
    int total_ = 0;
    std::vector<Fault> faults_;
    std::vector<Cut> cuts_;
    std::map<std::string, std::chrono::milliseconds, std::less<>> latencies_;
    std::chrono::milliseconds latencyForAll_{0};
};

} // namespace lab::client
