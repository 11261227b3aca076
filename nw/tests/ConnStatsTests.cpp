// The connection cache's sort by each of its keys and the take-over of a new scan: rates,
// sums, maxima and shares, with readings that cannot give a rate.
#include "nw/ConnStats.h"

#include <gtest/gtest.h>

using namespace nw;

namespace {

constexpr std::uint64_t GB = std::uint64_t(1) << 30;

// One reading of a connection, cut down to the fields that decide its rates.
struct TRow
{
    std::uint32_t Conn = 0;
    std::uint64_t Received = 0, Sent = 0;
    std::uint32_t Requests = 0;
    // In milliseconds: 10000 is the 10 s of the earlier scan.
    std::int64_t Stamp = 0;
    // The same for rows that do not name one, so that two readings of a number belong to the same
    // object unless a case sets them apart.
    std::uint32_t ObjectId = 100;
};

std::unique_ptr<TConnObject> Make(const TRow &r)
{
    auto o = std::make_unique<TConnObject>();
    o->ConnNumber = r.Conn;
    o->ObjectId = r.ObjectId;
    o->Received = r.Received;
    o->Sent = r.Sent;
    o->Requests = r.Requests;
    o->Stamp = r.Stamp;
    return o;
}

// Keeps the order of the rows, which the expected lists below rely on.
void Fill(TConnCache &cache, const std::vector<TRow> &rows)
{
    cache.Clear();
    for (const TRow &r : rows)
        cache.Add(Make(r));
}

// Five connections, each key ordering them differently from the insertion order 1..5.
void FillForSort(TConnCache &cache)
{
    // No column holds the same value twice, so each key allows just one ascending order and the
    // descending one is its exact reverse. The names mix upper and lower case: compared by
    // character code, Bob, Dora and EVE would come before anna. 4000000000 requests exceed a
    // signed 32-bit number and would sort first if taken as one.
    struct
    {
        std::uint32_t conn;
        const char *name;
        std::uint16_t files;
        std::uint32_t rps, sps, qps, util;
        std::uint16_t inactive;
        std::uint64_t received, sent;
        std::uint32_t requests;
    } rows[] = {
        {3, "carl", 2, 50, 10, 4, 30, 7, 5 * GB, 2 * GB, 70},
        {1, "Bob", 9, 10, 40, 1, 10, 0, 4 * GB, 5 * GB, 900},
        {5, "anna", 0, 30, 20, 9, 90, 3, 4 * GB + 1, 7, 5},
        {2, "Dora", 4, 20, 50, 2, 0, 12, 1, 3 * GB, 4000000000u},
        {4, "EVE", 7, 40, 30, 3, 50, 1, (std::uint64_t(1) << 47) + 5, 4 * GB, 0},
    };
    cache.Clear();
    for (const auto &r : rows) {
        auto o = std::make_unique<TConnObject>();
        o->ConnNumber = r.conn;
        o->UserName = QString::fromLatin1(r.name);
        o->OpenFiles = r.files;
        o->ReceivedPerSec = r.rps;
        o->SentPerSec = r.sps;
        o->RequestsPerSec = r.qps;
        o->Utilization = r.util;
        o->InactiveMinutes = r.inactive;
        o->Received = r.received;
        o->Sent = r.sent;
        o->Requests = r.requests;
        cache.Add(std::move(o));
    }
}

std::vector<std::uint32_t> Numbers(const TConnCache &cache)
{
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < cache.Count(); ++i)
        numbers.push_back(cache.Items(i)->ConnNumber);
    return numbers;
}

TEST(ConnCacheTest, SortsByEveryKeyBothWays)
{
    const struct
    {
        std::uint8_t key;
        std::vector<std::uint32_t> ascending;
    } cases[] = {
        {ckConnNumber, {1, 2, 3, 4, 5}},
        {ckUserName, {5, 1, 3, 2, 4}},
        {ckOpenFiles, {5, 3, 2, 4, 1}},
        {ckReceivedPerSec, {1, 2, 5, 4, 3}},
        {ckSentPerSec, {3, 5, 4, 1, 2}},
        {ckRequestsPerSec, {1, 2, 4, 3, 5}},
        {ckUtilization, {2, 1, 3, 4, 5}},
        {ckInactive, {1, 4, 5, 3, 2}},
        // Counters beyond 4 GB and up to 48 bits compare as numbers.
        {ckReceived, {2, 1, 5, 3, 4}},
        {ckSent, {5, 3, 2, 4, 1}},
        {ckRequests, {4, 5, 3, 1, 2}},
        // Only the low seven bits of a key count.
        {std::uint8_t(0x80 | ckReceived), {2, 1, 5, 3, 4}},
    };
    TConnCache cache;
    for (const auto &c : cases) {
        // Refilled for each key, so that the ascending sort starts from the unsorted rows and not
        // from the result of the key before.
        FillForSort(cache);
        cache.Sort(c.key, true);
        EXPECT_EQ(Numbers(cache), c.ascending) << int(c.key);
        cache.Sort(c.key, false);
        // Starts from the ascending result, so this sort has to turn the whole list round.
        EXPECT_EQ(Numbers(cache),
                  std::vector<std::uint32_t>(c.ascending.rbegin(), c.ascending.rend()))
            << int(c.key);
    }
}

TEST(ConnCacheTest, KeysOutsideTheTableLeaveTheOrder)
{
    TConnCache cache;
    // The low seven bits of 0x80 are 0, so it has to behave like key 0 although the byte itself is
    // not 0.
    for (const std::uint8_t key : {std::uint8_t(0), std::uint8_t(12), std::uint8_t(0x80)}) {
        for (const bool ascending : {true, false}) {
            FillForSort(cache);
            cache.Sort(key, ascending);
            // This is the order in which FillForSort adds its rows; neither direction may disturb
            // it.
            EXPECT_EQ(Numbers(cache), (std::vector<std::uint32_t>{3, 1, 5, 2, 4})) << int(key);
        }
    }
}

struct TRates
{
    std::uint32_t Conn, Received, Sent, Requests;
    bool operator==(const TRates &) const = default;
};
// Lets a failed comparison print readable rates instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const TRates &r)
{
    return os << r.Conn << ": " << r.Received << "/" << r.Sent << "/" << r.Requests;
}

std::vector<TRates> Rates(const TConnCache &cache)
{
    std::vector<TRates> rates;
    for (int i = 0; i < cache.Count(); ++i) {
        const TConnObject &o = *cache.Items(i);
        rates.push_back({o.ConnNumber, o.ReceivedPerSec, o.SentPerSec, o.RequestsPerSec});
    }
    return rates;
}

TEST(ConnTakeOverTest, RatesFromThePreviousReadingOfTheSameConnection)
{
    // The previous scan shows connections 1 to 4 at 10 s.
    const std::vector<TRow> shown = {
        {1, 1000, 2000, 10, 10000},
        {2, 500, 500, 5, 10000},
        {3, 5 * GB, 100, 1, 10000, 7},
        {4, 9000, 9000, 90, 10000},
    };
    // In the first case two seconds have passed. Connection 1 received 3000 - 1000 = 2000 bytes,
    // so 1000 a second, and made 20 requests, so 10 a second; connection 3 sent 600 - 100 = 500,
    // so 250. Connection 5 has no earlier reading and gets zeros, and 4 is gone from the list. In
    // the last case one falling counter voids all three rates: connection 1 drops from 1000 to 999
    // received, and its higher sent and request counts give no rate either.
    const struct
    {
        const char *what;
        std::vector<TRow> scan;
        std::vector<TRates> rates;
    } cases[] = {
        {"two seconds later, one unchanged, one vanished, one new",
         {{1, 3000, 2000, 30, 12000},
          {5, 700, 700, 7, 12000},
          {2, 500, 500, 5, 12000},
          {3, 5 * GB + 4000, 600, 3, 12000, 7}},
         {{1, 1000, 0, 10}, {5, 0, 0, 0}, {2, 0, 0, 0}, {3, 2000, 250, 1}}},
        {"no time passed, or the clock went back",
         {{1, 3000, 2000, 30, 10000}, {2, 900, 900, 9, 9000}},
         {{1, 0, 0, 0}, {2, 0, 0, 0}}},
        {"the number is another object's now", {{1, 3000, 4000, 30, 12000, 101}}, {{1, 0, 0, 0}}},
        {"a counter went down: a new connection on the number",
         {{1, 999, 5000, 50, 12000}, {2, 900, 900, 4, 12000}, {4, 10000, 8999, 95, 12000}},
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}}},
    };
    // The flag chooses what totals and shares are made of; the rates of the single connections
    // must come out the same either way.
    for (const bool perSec : {true, false}) {
        for (const auto &c : cases) {
            TConnCache shownList, scanList;
            Fill(shownList, shown);
            Fill(scanList, c.scan);
            TakeOverScan(shownList, scanList, perSec);
            // The objects move out of the scan list, which is left empty for the next scan.
            EXPECT_EQ(scanList.Count(), 0) << c.what;
            // The shown list takes the order of the new scan, 1, 5, 2, 3 in the first case, not
            // that of the list it replaces.
            EXPECT_EQ(Rates(shownList), c.rates) << c.what;
        }
    }
}

TEST(ConnTakeOverTest, FirstScanHasNoRates)
{
    TConnCache shown, scan;
    Fill(scan, {{1, 1000, 2000, 10, 5000}, {2, 3000, 4000, 20, 5000}});
    const TConnStatTotals totals = TakeOverScan(shown, scan, true);
    EXPECT_EQ(Rates(shown), (std::vector<TRates>{{1, 0, 0, 0}, {2, 0, 0, 0}}));
    // With rates asked for and none to be had, the whole is 0. The shares are parts of this
    // figure, so they have to be 0 as well and not the result of a division by it.
    EXPECT_EQ(totals.Traffic, 0);
    EXPECT_EQ(totals.MaxReceived, 0);
    for (int i = 0; i < shown.Count(); ++i)
        EXPECT_EQ(shown.Items(i)->Utilization, 0u);
}

TEST(ConnTakeOverTest, SumsMaximaAndSharesStayWithinTheWhole)
{
    // Connection 1 was seen before, 2 is new: in totals every object counts, so that no share
    // or bar goes beyond 100 %; in rates the new one counts with rates of 0.
    const std::vector<TRow> shown = {{1, 1000, 1000, 10, 1000}};
    // One second after the earlier reading, so for connection 1 the differences are the rates:
    // 2000 received, 1000 sent, 10 requests.
    const std::vector<TRow> scan = {{1, 3000, 2000, 20, 2000}, {2, 7000, 6000, 40, 2000}};
    // A request weighs as much as 100 bytes in Traffic. In rates that is 2000 + 1000 + 10 * 100 =
    // 4000, all from connection 1, hence 100 and 0. In totals 7000 of 24000 is 29.2 % and 17000 is
    // 70.8 %, rounded to 29 and 71; cutting off the fraction would give 70 and lose a point of the
    // whole.
    const struct
    {
        bool perSec;
        TConnStatTotals totals;
        std::vector<std::uint32_t> utilization;
    } cases[] = {
        {true, {2000, 1000, 10, 2000, 1000, 10, 4000}, {100, 0}},
        // Totals: 1 weighs 3000 + 2000 + 2000 = 7000, 2 weighs 7000 + 6000 + 4000 = 17000.
        {false, {10000, 8000, 60, 7000, 6000, 40, 24000}, {29, 71}},
    };
    for (const auto &c : cases) {
        TConnCache shownList, scanList;
        Fill(shownList, shown);
        Fill(scanList, scan);
        const TConnStatTotals t = TakeOverScan(shownList, scanList, c.perSec);
        // Compared field by field, so that a failure names the figure that is off.
        EXPECT_EQ(t.SumReceived, c.totals.SumReceived) << c.perSec;
        EXPECT_EQ(t.SumSent, c.totals.SumSent) << c.perSec;
        EXPECT_EQ(t.SumRequests, c.totals.SumRequests) << c.perSec;
        EXPECT_EQ(t.MaxReceived, c.totals.MaxReceived) << c.perSec;
        EXPECT_EQ(t.MaxSent, c.totals.MaxSent) << c.perSec;
        EXPECT_EQ(t.MaxRequests, c.totals.MaxRequests) << c.perSec;
        EXPECT_EQ(t.Traffic, c.totals.Traffic) << c.perSec;
        std::vector<std::uint32_t> utilization;
        for (int i = 0; i < shownList.Count(); ++i) {
            const TConnObject &o = *shownList.Items(i);
            utilization.push_back(o.Utilization);
            // The maxima follow the mode: the largest rate when perSec is set, otherwise the
            // largest counter. The value held against them has to switch in the same way.
            EXPECT_LE(double(c.perSec ? o.ReceivedPerSec : o.Received), t.MaxReceived);
            EXPECT_LE(double(c.perSec ? o.SentPerSec : o.Sent), t.MaxSent);
            EXPECT_LE(double(c.perSec ? o.RequestsPerSec : o.Requests), t.MaxRequests);
        }
        EXPECT_EQ(utilization, c.utilization) << c.perSec;
    }
}

} // namespace
