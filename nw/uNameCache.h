#pragma once
// Names of object ids and ids of names on the current server, remembered until the server or
// the name context changes. Any thread may call these; the main thread empties the cache.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>
#include <mutex>

namespace nw {

class TNameCache
{
public:
    void AddName(nwc::ObjectId objectId, const QByteArray &name);
    // The name of the first entry of the id; empty when none (or when the server could not
    // name it: see HasName).
    QByteArray FindName(nwc::ObjectId objectId) const;
    // The id of the first entry whose name equals name without regard to case; 0 when none.
    // An empty name never matches.
    nwc::ObjectId FindID(const QByteArray &name) const;

    // The name of the id, from the cache or the server (full or relative to the current name
    // context). An id the server cannot name is remembered as such and not asked again until
    // the cache is emptied. Raises TNDSException when no NDS context can be had.
    void GetName(nwc::ConnHandle handle, nwc::ObjectId objectId, QByteArray &name, bool fullName);
    // The id of the name, from the cache or the server; -1 when the server has no such name
    // (not remembered, so the next call asks again).
    std::int32_t GetObjectID(nwc::ConnHandle handle, const QByteArray &name);

    void Clear();

private:
    struct Entry
    {
        QByteArray name;
        QByteArray foldedName;
        nwc::ObjectId id = 0;
    };
    const Entry *EntryOf(nwc::ObjectId objectId) const;

    mutable std::mutex FLock; // guards FEntries and FGeneration
    QList<Entry> FEntries;
    // Counts the emptyings, so that an answer asked for before one is not stored after it.
    std::uint64_t FGeneration = 0;
};

// The process-wide cache of the current server.
TNameCache &NameCache();
void ClearNameCache();

} // namespace nw
