// Requests to the one-shot agent come from any workstation: whatever they hold, decoding
// answers a completion code without reading past the request, and what it accepts keeps to
// the protocol's lengths. Module headers come from files anyone may drop into SYS:SYSTEM; the
// same input is read as one, which must never read past its bytes either.
#include "lab/agents/Std3Agent.h"
#include "lab/server/Module.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lab::agents;
using namespace nwc;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy of its own, so that a read past the request is a read past an allocation.
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    Std3Request r;
    if (parseStd3Request(bytes, r) == nwc::cc::Success) {
        switch (r.opcode) {
        case Std3LocalAccess:
        case Std3OpenFileCount:
        case Std3LicensedConnections:
            check(bytes.size() == 1);
            break;
        case Std3CopyDosToVolume:
            check(!r.dosPath.isEmpty() && r.dosPath.size() <= Std3MaxDosPath);
            check(bytes.size() == r.dosPath.size() + 2 && !r.dosPath.contains('\0'));
            break;
        case Std3CopyVolumeToDos:
            check(!r.dosPath.isEmpty() && !r.volumePath.isEmpty());
            check(r.dosPath.size() + r.volumePath.size() <= Std3MaxCopyBackPaths);
            check(bytes.size() == r.dosPath.size() + r.volumePath.size() + 3);
            break;
        case Std3GetSearchPath:
        case Std3DeleteSearchPath:
            check(bytes.size() == 5 && r.value != 0);
            break;
        case Std3AddSearchPath:
            check(bytes.size() == 1 + Std3SearchPathField && !r.path.isEmpty());
            check(r.path.size() <= Std3MaxSearchPath && !r.path.contains('\0'));
            break;
        case Std3ClearConnection:
        case Std3InactiveMinutes:
        case Std3InactiveCount:
            check(bytes.size() == 5);
            break;
        case Std3ClearInactive:
            check(bytes.size() == 6);
            break;
        default:
            check(false);
        }
        check(std3Op(r.opcode) && std3Op(r.opcode)->replyLength >= 1);
    }

    if (const std::optional<lab::server::ModuleHeader> h = lab::server::readModuleHeader(bytes))
        check(h->name.size() <= 255 && h->description.size() <= 255 && h->copyright.size() <= 255);
    return 0;
}
