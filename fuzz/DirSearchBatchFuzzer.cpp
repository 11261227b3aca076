// Feeds arbitrary bytes to the parser of the directory search's batch replies.
#include "nw/rpFileSearch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<nwc::EntryInfo> entries;
    nw::ParseDirSearchBatch(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                            entries);
    return 0;
}
