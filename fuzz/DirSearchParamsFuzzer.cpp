// Open parameters of the directory search come from any workstation: whatever they hold, the
// lab's agent reads no byte past them, and what it takes is exactly the header and the five
// strings they declare.
#include "lab/agents/DirSearchProcedure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray params(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<lab::agents::DirSearchParams> p = lab::agents::parseDirSearchParams(params);
    if (!p)
        return 0;
    const qsizetype strings = p->root.size() + p->masks.size() + p->excludeMasks.size() +
                              p->text.size() + p->idName.size();
    if (48 + 5 * 2 + strings != params.size())
        std::abort();
    return 0;
}
