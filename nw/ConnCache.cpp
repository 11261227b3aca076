/*
 * Keeps connection records in an owning vector and orders them by one chosen column. Add takes a
 * record in, Sort judges pairs through CompareBy and reads the sign forwards or backwards, and
 * TakeAll gives the whole list to the caller.
 */
#include "nw/ConnCache.h"

#include <algorithm>

namespace nw {

TConnObject &TConnCache::Add(std::unique_ptr<TConnObject> Item)
{
    // Item must not be null, since it is dereferenced next. The reference stays good while the
    // vector grows or is sorted, because only the pointers move.
    FItems.push_back(std::move(Item));
    return *FItems.back();
}

std::vector<std::unique_ptr<TConnObject>> TConnCache::TakeAll()
{
    std::vector<std::unique_ptr<TConnObject>> items;
    items.swap(FItems);
    return items;
}

namespace {

template <typename T> int Compare(T a, T b)
{
    // Subtracting instead would wrap for 32-bit unsigned figures: 3 - 5 would come out huge and
    // positive.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// <0, 0, >0 as a sorts before, with or after b by key (a valid one).
int CompareBy(std::uint8_t key, const TConnObject &a, const TConnObject &b)
{
    switch (key) {
    case ckConnNumber:
        return Compare(a.ConnNumber, b.ConnNumber);
    case ckUserName:
        return QString::localeAwareCompare(a.UserName.toUpper(), b.UserName.toUpper());
    case ckOpenFiles:
        return Compare(a.OpenFiles, b.OpenFiles);
    case ckReceivedPerSec:
        return Compare(a.ReceivedPerSec, b.ReceivedPerSec);
    case ckSentPerSec:
        return Compare(a.SentPerSec, b.SentPerSec);
    case ckRequestsPerSec:
        return Compare(a.RequestsPerSec, b.RequestsPerSec);
    case ckUtilization:
        return Compare(a.Utilization, b.Utilization);
    case ckInactive:
        return Compare(a.InactiveMinutes, b.InactiveMinutes);
    case ckReceived:
        return Compare(a.Received, b.Received);
    case ckSent:
        return Compare(a.Sent, b.Sent);
    case ckRequests:
        return Compare(a.Requests, b.Requests);
    default:
        return 0;
    }
}

} // namespace

void TConnCache::Sort(std::uint8_t Key, bool Ascending)
{
    // A key of 0x83 thus sorts as 3, by open files.
    const std::uint8_t key = Key & 0x7F;
    if (key < ckConnNumber || key > ckRequests)
        return;
    std::stable_sort(
        FItems.begin(), FItems.end(),
        [&](const std::unique_ptr<TConnObject> &a, const std::unique_ptr<TConnObject> &b) {
            const int order = CompareBy(key, *a, *b);
            // Equal records answer false in both directions, as stable_sort needs to keep their
            // order.
            return Ascending ? order < 0 : order > 0;
        });
}

} // namespace nw
