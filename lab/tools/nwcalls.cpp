// The client's library of calls as a shared library, for programs that test for the client
// without linking it: the setup program loads it, calls its initialisation entry and releases
// it again. The entry opens the lab the way the suite's programs open it when they start (the
// default network in its default folder) and answers 0 when it opens, else a completion code.

#include "lab/network/Network.h"
#include "lab/server/Lab.h"

#include <cstdint>
#include <exception>

namespace {

// "no client": the lab's folder could not be opened.
constexpr int ClientUnavailable = 0x8801;

} // namespace

extern "C" __attribute__((visibility("default"))) int NWCallsInit(std::uint32_t reserved1,
                                                                  std::uint32_t reserved2)
{
    // Both reserved, as the callers pass them: anything else is a caller this version does not
    // know.
    if (reserved1 != 0 || reserved2 != 0)
        return ClientUnavailable;
    try {
        const auto lab = lab::network::openDefault();
        return lab ? 0 : ClientUnavailable;
    } catch (...) {
        // Nothing crosses the C boundary as an exception.
        return ClientUnavailable;
    }
}
