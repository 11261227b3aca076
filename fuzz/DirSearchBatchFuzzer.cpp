// Feeds arbitrary bytes to the parser of the directory search's batch replies: whatever they
// hold, it reads nothing past them, and every entry it takes has a name and a DOS name of the
// lengths a record may carry, neither holding its terminating zero.
#include "nw/rpFileSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<nwc::EntryInfo> entries;
    QByteArrayList dosNames;
    nw::ParseDirSearchBatch(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                            entries, &dosNames);
    if (entries.size() != dosNames.size())
        std::abort();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray &name = entries.at(i).name;
        const QByteArray &dosName = dosNames.at(i);
        if (name.size() > nw::DS_MaxNameLength || name.contains('\0') ||
            dosName.size() > nw::DS_MaxDosNameLength || dosName.contains('\0'))
            std::abort();
    }
    return 0;
}
