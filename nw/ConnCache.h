#pragma once
// The figures of a server's connections as one scan read them: TConnObject per connection and
// TConnCache, an owning list of them that sorts by the columns of the statistics grid.
//
// Threads: a cache belongs to one thread at a time; the connection list thread fills its cache
// during a pass, and the main thread takes it over only when the pass has ended.

#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace nw {

class TConnObject
{
public:
    std::uint32_t ConnNumber = 0;
    QString UserName;
    std::uint32_t ObjectId = 0;
    std::uint16_t ObjectType = 0;
    std::uint16_t OpenFiles = 0;
    std::uint64_t Received = 0; // 48-bit: bytes the server received from the connection
    std::uint64_t Sent = 0;     // 48-bit: bytes the server sent to it
    std::uint32_t Requests = 0;
    std::int64_t Stamp = 0; // the library's tick count (ms) when the figures were read
    // Derived when a scan is taken over (ConnStats.h); 0 when read.
    std::uint32_t ReceivedPerSec = 0;
    std::uint32_t SentPerSec = 0;
    std::uint32_t RequestsPerSec = 0;
    std::uint32_t Utilization = 0; // percent
    std::uint16_t InactiveMinutes = 0;
};

// Sort keys of TConnCache::Sort; only the low seven bits of a key count.
enum TConnSortKey : std::uint8_t {
    ckConnNumber = 1,
    ckUserName = 2, // without regard to case, by the locale
    ckOpenFiles = 3,
    ckReceivedPerSec = 4,
    ckSentPerSec = 5,
    ckRequestsPerSec = 6,
    ckUtilization = 7,
    ckInactive = 8,
    ckReceived = 9,
    ckSent = 10,
    ckRequests = 11,
};

class TConnCache
{
public:
    TConnCache() = default;
    TConnCache(const TConnCache &) = delete;
    TConnCache &operator=(const TConnCache &) = delete;

    int Count() const { return int(FItems.size()); }
    TConnObject *Items(int Index) const { return FItems.at(std::size_t(Index)).get(); }
    TConnObject &Add(std::unique_ptr<TConnObject> Item);
    // Frees every object.
    void Clear() { FItems.clear(); }
    // Hands the objects over, in order, leaving the cache empty.
    std::vector<std::unique_ptr<TConnObject>> TakeAll();

    // Sorts by Key (its low seven bits); Ascending false inverts every comparison. A key
    // outside ckConnNumber..ckRequests leaves the order alone. Equal items keep their order.
    void Sort(std::uint8_t Key, bool Ascending);

private:
    std::vector<std::unique_ptr<TConnObject>> FItems;
};

} // namespace nw
