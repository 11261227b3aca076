// The blocker's parameter file is a text anybody may edit on the server: whatever it holds, the
// reader takes it without failing, never keeps a line break in an entry, and what it read
// written and read again is what it read (bad State lines aside, which the writer drops).
#include "nwclient/MulaFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    nwc::mula::Params read = nwc::mula::parseParams(bytes);
    for (const QList<QByteArray> *list : {&read.masks, &read.exceptions})
        for (const QByteArray &entry : *list)
            if (entry.contains('\r') || entry.contains('\n'))
                std::abort();
    for (const QByteArray &mask : std::as_const(read.masks))
        nwc::mula::maskMatches(mask, bytes.left(64));
    read.badStateLines.clear();
    if (!(nwc::mula::parseParams(nwc::mula::writeParams(read)) == read))
        std::abort();
    return 0;
}
