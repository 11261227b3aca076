#include "nw/uNameCache.h"

#include "nw/uNDS.h"
#include "platform/CodePage.h"

namespace nw {

void TNameCache::AddName(nwc::ObjectId objectId, const QByteArray &name)
{
    std::lock_guard lock(FLock);
    FEntries.append(Entry{name, platform::oemUpper(name), objectId});
}

const TNameCache::Entry *TNameCache::EntryOf(nwc::ObjectId objectId) const
{
    for (const Entry &entry : FEntries) {
        if (entry.id == objectId)
            return &entry;
    }
    return nullptr;
}

QByteArray TNameCache::FindName(nwc::ObjectId objectId) const
{
    std::lock_guard lock(FLock);
    const Entry *entry = EntryOf(objectId);
    return entry ? entry->name : QByteArray();
}

nwc::ObjectId TNameCache::FindID(const QByteArray &name) const
{
    if (name.isEmpty())
        return 0;
    const QByteArray folded = platform::oemUpper(name);
    std::lock_guard lock(FLock);
    for (const Entry &entry : FEntries) {
        if (!entry.name.isEmpty() && entry.foldedName == folded)
            return entry.id;
    }
    return 0;
}

void TNameCache::GetName(nwc::ConnHandle handle, nwc::ObjectId objectId, QByteArray &name,
                         bool fullName)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(FLock);
        // A stored empty name is the server's answer too: asking again on every refresh of a
        // connection list would only grow the cache.
        if (const Entry *entry = EntryOf(objectId)) {
            name = entry->name;
            return;
        }
        generation = FGeneration;
    }
    // Asked without the lock: the server may be slow, and two threads asking for the same id
    // at once merely store it twice. An answer from before the cache was emptied (the server
    // changed meanwhile) is not stored.
    MapObjectIDToName(handle, objectId, fullName, name, NameContext());
    std::lock_guard lock(FLock);
    if (generation == FGeneration)
        FEntries.append(Entry{name, platform::oemUpper(name), objectId});
}

std::int32_t TNameCache::GetObjectID(nwc::ConnHandle handle, const QByteArray &name)
{
    if (const nwc::ObjectId cached = FindID(name))
        return static_cast<std::int32_t>(cached);
    const std::int32_t id = nw::GetObjectID(handle, name);
    if (id != -1)
        AddName(static_cast<nwc::ObjectId>(id), name);
    return id;
}

void TNameCache::Clear()
{
    std::lock_guard lock(FLock);
    FEntries.clear();
    ++FGeneration;
}

TNameCache &NameCache()
{
    static TNameCache cache;
    return cache;
}

void ClearNameCache()
{
    NameCache().Clear();
}

} // namespace nw
