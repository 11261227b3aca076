/*
 * Fills one result buffer per call by adding up piece costs until the next piece would pass the
 * given size. The caller keeps the position (a ReadCursor or an index) and passes it back in, so
 * repeated calls walk the whole list without a gap or a repeat. Nothing is kept here between
 * calls. An exhausted list gives an empty page, while nullopt leaves the position where it was, so
 * a larger buffer can try again.
 */
#include "lab/client/ReadBuffer.h"

namespace lab::client {

namespace {

qsizetype attributeCost(const nwc::NdsAttribute &a)
{
    return 8 + a.name.size() + 1;
}

qsizetype valueCost(const nwc::OemString &v)
{
    return 4 + v.size() + 1;
}

} // namespace

std::optional<QList<nwc::NdsAttribute>> takeReadBuffer(const QList<nwc::NdsAttribute> &all,
                                                       ReadCursor &cursor, std::uint32_t bufferSize,
                                                       bool namesOnly)
{
    const qsizetype size = qsizetype(bufferSize);
    QList<nwc::NdsAttribute> page;
    qsizetype used = 0;
    while (cursor.attribute < all.size()) {
        const nwc::NdsAttribute &a = all.at(cursor.attribute);
        const qsizetype header = attributeCost(a);
        if (namesOnly || a.values.isEmpty()) {
            if (used + header > size)
                break;
            page.append(nwc::NdsAttribute{a.name, a.syntaxId, {}});
            used += header;
            ++cursor.attribute;
            cursor.value = 0;
            continue;
        }
        // An attribute goes into a buffer only with at least one of its values.
        if (used + header + valueCost(a.values.at(cursor.value)) > size)
            break;
        nwc::NdsAttribute part{a.name, a.syntaxId, {}};
        used += header;
        // With a 2-byte name (11) and three 3-byte values (8 each), a size of 30 takes two values
        // (27) and stops with cursor.value at 2.
        while (cursor.value < a.values.size()) {
            const qsizetype cost = valueCost(a.values.at(cursor.value));
            if (used + cost > size)
                break;
            part.values.append(a.values.at(cursor.value));
            used += cost;
            ++cursor.value;
        }
        page.append(part);
        if (cursor.value < a.values.size())
            break;
        ++cursor.attribute;
        cursor.value = 0;
    }
    // An empty page with attributes left means no progress, and a caller looping until
    // readFinished would never end.
    if (page.isEmpty() && cursor.attribute < all.size())
        return std::nullopt;
    return page;
}

qsizetype listedObjectCost(const nwc::NdsListedObject &object)
{
    return 16 + object.name.size() + 1 + object.info.baseClass.size() + 1;
}

std::optional<QList<nwc::NdsListedObject>> takeListBuffer(const QList<nwc::NdsListedObject> &all,
                                                          qsizetype &next, std::uint32_t bufferSize)
{
    QList<nwc::NdsListedObject> page;
    qsizetype used = 0;
    while (next < all.size()) {
        const qsizetype cost = listedObjectCost(all.at(next));
        if (used + cost > qsizetype(bufferSize))
            break;
        page.append(all.at(next++));
        used += cost;
    }
    if (page.isEmpty() && next < all.size())
        return std::nullopt;
    return page;
}

} // namespace lab::client
