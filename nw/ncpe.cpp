/*
 * Answers extension lookups by name from a shared list before asking the server. GetNCPExtensionID
 * turns the handle into its connection reference, searches the list under that reference and name,
 * and on a miss queries the client and stores the outcome. The list is locked for each operation
 * on it but not during the query, so a slow server does not hold up other threads' lookups.
 */
#include "nw/ncpe.h"

#include "nw/NwClient.h"

#include <mutex>
#include <vector>

namespace nw {
namespace {

struct TCacheElem
{
    QByteArray name;
    nwc::ConnRef connRef = 0;
    std::int32_t id = -1;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t revision = 0;
    std::int64_t stamp = 0;
};

// The main thread and the workers that create requesters share one list; its sweep, search
// and insertion must not interleave.
class TNCPCacheList
{
public:
    // Old entries are swept before the search, so a hit is within its lifetime. The element is
    // copied out under the lock because another thread may change the list right afterwards.
    bool FindID(nwc::ConnRef ref, const QByteArray &name, TCacheElem &found)
    {
        std::lock_guard lock(FLock);
        RemoveOldNodes();
        for (const TCacheElem &elem : FItems) {
            if (elem.connRef == ref && elem.name == name) {
                found = elem;
                return true;
            }
        }
        return false;
    }

    // Does not look for an equal entry: two threads that miss together both add one, and FindID
    // returns the earlier until it expires.
    void AddID(TCacheElem elem)
    {
        elem.stamp = TickCount();
        std::lock_guard lock(FLock);
        FItems.push_back(std::move(elem));
    }

    void Clear()
    {
        std::lock_guard lock(FLock);
        FItems.clear();
    }

private:
    // Called with FLock held. An answer exactly as old as the lifetime still counts.
    void RemoveOldNodes()
    {
        const std::int64_t now = TickCount();
        std::erase_if(FItems, [now](const TCacheElem &elem) {
            return now - elem.stamp > NCPExtensionCacheLifetime;
        });
    }

    std::mutex FLock; // guards FItems
    std::vector<TCacheElem> FItems;
};

TNCPCacheList &Cache()
{
    static TNCPCacheList cache;
    return cache;
}

} // namespace

std::int32_t GetNCPExtensionID(nwc::ConnHandle handle, const QByteArray &name, std::uint8_t *major,
                               std::uint8_t *minor, std::uint8_t *revision)
{
    nwc::ClientConnInfo info;
    const nwc::ConnRef ref =
        NWClient().connections().getConnHandleInfo(handle, nwc::InfoLevel1, info) == 0
            ? info.connRef
            : 0;

    TCacheElem elem;
    if (!Cache().FindID(ref, name, elem)) {
        elem.name = name;
        elem.connRef = ref;
        nwc::NcpExtensionInfo found;
        // On failure elem keeps id -1 and zero versions and is stored all the same, which spares
        // the server repeated questions.
        if (NWClient().ncpExtensions().getExtensionInfoByName(handle, name, found) == 0) {
            elem.id = static_cast<std::int32_t>(found.id);
            elem.major = found.majorVersion;
            elem.minor = found.minorVersion;
            elem.revision = found.revision;
        }
        Cache().AddID(elem);
    }
    if (major)
        *major = elem.major;
    if (minor)
        *minor = elem.minor;
    if (revision)
        *revision = elem.revision;
    return elem.id;
}

void ClearNCPExtensionCache()
{
    Cache().Clear();
}

} // namespace nw
