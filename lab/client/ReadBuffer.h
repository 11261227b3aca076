#pragma once
// Fills the client's result buffers of an NDS read, list and search: what fits into one buffer
// of a given size, and where the next buffer goes on. Pure functions, any thread.
//
// What a piece takes in a buffer: an attribute 8 bytes + its name + 1, a value 4 bytes + the
// value + 1. An attribute whose values do not all fit is continued, under its name again, at
// the start of the next buffer. A listed object takes 16 bytes (flags, subordinate count and
// the two lengths) + its name + 1 + its base class + 1, and is never split.

#include "nwclient/Nds.h"

#include <optional>

namespace lab::client {

struct ReadCursor
{
    qsizetype attribute = 0;
    qsizetype value = 0;
};

// The next buffer's attributes from all, starting at cursor, which moves past them. namesOnly
// leaves the values out. nullopt when the next piece does not fit even into an empty buffer.
std::optional<QList<nwc::NdsAttribute>> takeReadBuffer(const QList<nwc::NdsAttribute> &all,
                                                       ReadCursor &cursor, std::uint32_t bufferSize,
                                                       bool namesOnly);

// The next buffer's objects from all, starting at next, which moves past them; nullopt when the
// next object does not fit even into an empty buffer.
std::optional<QList<nwc::NdsListedObject>>
takeListBuffer(const QList<nwc::NdsListedObject> &all, qsizetype &next, std::uint32_t bufferSize);
qsizetype listedObjectCost(const nwc::NdsListedObject &object);

inline bool readFinished(const QList<nwc::NdsAttribute> &all, const ReadCursor &cursor)
{
    return cursor.attribute >= all.size();
}

} // namespace lab::client
