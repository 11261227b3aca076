/*
 * Turns two successive readings of the connections into rates, column totals and shares.
 * TakeOverScan empties both caches, matches the readings by connection number and then walks the
 * fresh objects twice, because a share can only be worked out once the traffic of all of them is
 * summed. On the way out the fresh objects pass into Shown, and the old ones are freed.
 */
#include "nw/ConnStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nw {

namespace {

// A count over the interval, per second, to the nearest integer and within 32 bits.
std::uint32_t Rate(std::uint64_t Old, std::uint64_t New, std::int64_t IntervalMs)
{
    // From 1000 to 4000 in 2000 ms gives 1500 per second. New must not be below Old, as the
    // unsigned difference would wrap, and the interval must not be zero; the caller checks both.
    const double perSec = double(New - Old) * 1000.0 / double(IntervalMs);
    return std::uint32_t(std::min(
        std::llround(perSec), static_cast<long long>(std::numeric_limits<std::uint32_t>::max())));
}

// The reading Old was of the same connection as New: same object, no counter went back.
bool SameConnection(const TConnObject &Old, const TConnObject &New)
{
    // Equal counters pass, so an idle connection still matches and simply gets rates of 0.
    return Old.ObjectId == New.ObjectId && New.Received >= Old.Received && New.Sent >= Old.Sent &&
           New.Requests >= Old.Requests;
}

void Count(double Value, double &Sum, double &Max)
{
    Sum += Value;
    Max = std::max(Max, Value);
}

} // namespace

double ConnTraffic(double Received, double Sent, double Requests)
{
    // For example, 2000 received, 3000 sent and 5 requests weigh 5500.
    return Received + Sent + 100.0 * Requests;
}

TConnStatTotals TakeOverScan(TConnCache &Shown, TConnCache &Scan, bool PerSec)
{
    TConnStatTotals totals;
    std::vector<std::unique_ptr<TConnObject>> old = Shown.TakeAll();
    std::vector<std::unique_ptr<TConnObject>> fresh = Scan.TakeAll();
    for (const auto &item : fresh) {
        TConnObject &obj = *item;
        obj.ReceivedPerSec = obj.SentPerSec = obj.RequestsPerSec = obj.Utilization = 0;
        // Readings already used are null and must be skipped before their number is looked at.
        const auto match = std::find_if(old.begin(), old.end(), [&](const auto &o) {
            return o && o->ConnNumber == obj.ConnNumber;
        });
        if (match != old.end()) {
            const TConnObject &prev = **match;
            const std::int64_t interval = obj.Stamp - prev.Stamp;
            if (interval > 0 && SameConnection(prev, obj)) {
                obj.ReceivedPerSec = Rate(prev.Received, obj.Received, interval);
                obj.SentPerSec = Rate(prev.Sent, obj.Sent, interval);
                obj.RequestsPerSec = Rate(prev.Requests, obj.Requests, interval);
            }
            // Used up even when it proved to be another connection, so no later object can be
            // matched with it.
            match->reset();
        }
        if (PerSec) {
            Count(obj.ReceivedPerSec, totals.SumReceived, totals.MaxReceived);
            Count(obj.SentPerSec, totals.SumSent, totals.MaxSent);
            Count(obj.RequestsPerSec, totals.SumRequests, totals.MaxRequests);
        } else {
            Count(double(obj.Received), totals.SumReceived, totals.MaxReceived);
            Count(double(obj.Sent), totals.SumSent, totals.MaxSent);
            Count(obj.Requests, totals.SumRequests, totals.MaxRequests);
        }
    }
    totals.Traffic = ConnTraffic(totals.SumReceived, totals.SumSent, totals.SumRequests);
    for (auto &item : fresh) {
        TConnObject &obj = *item;
        if (totals.Traffic > 0) {
            const double own =
                PerSec ? ConnTraffic(obj.ReceivedPerSec, obj.SentPerSec, obj.RequestsPerSec)
                       : ConnTraffic(double(obj.Received), double(obj.Sent), obj.Requests);
            // An object with 5500 of 22000 gets 25. Each share is rounded by itself, so the shares
            // need not add up to 100.
            obj.Utilization =
                std::uint32_t(std::clamp(std::lround(own / totals.Traffic * 100.0), 0L, 100L));
        }
        Shown.Add(std::move(item));
    }
    return totals;
}

} // namespace nw
