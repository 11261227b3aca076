// A console script comes from a server file anyone with rights to SYS:SYSTEM may write: the
// reader must take any bytes, and what it reads must be written so that it reads back the same.
#include "nwclient/FeskoScript.h"
#include "plugins/fesko/FeskoScripts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<nwc::fesko::ScriptItem> items = nwc::fesko::parseScript(bytes);
    for (const nwc::fesko::ScriptItem &item : items)
        if (item.kind < nwc::fesko::ItemText || item.kind > nwc::fesko::ItemKey ||
            (item.kind == nwc::fesko::ItemText && item.text.isEmpty()))
            std::abort();
    if (nwc::fesko::parseScript(nwc::fesko::encodeScript(items)) != items)
        std::abort();
    // The page's list reads and writes through the same codec.
    fesko::TSCList list;
    list.FromBytes(bytes);
    if (list.Items.size() != items.size())
        std::abort();
    fesko::TSCList again;
    again.FromBytes(list.ToBytes());
    if (again.Items != list.Items)
        std::abort();
    // Encoding for the agent and back is the identity.
    const auto decoded = nwc::fesko::decodeScript(nwc::fesko::encodeForAgent(bytes));
    if (!decoded || *decoded != bytes)
        std::abort();
    return 0;
}
