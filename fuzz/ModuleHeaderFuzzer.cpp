// The viewer shows the header of any file named like a loadable module: whatever the file
// holds, the read ends, and a file without the signature gives no lines.
#include "filemgr/ModuleHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    filemgr::TMemorySource Source(
        QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    const filemgr::TModuleHeaderInfo Info = filemgr::TModuleHeader::Read(Source, QLocale::c());
    if (!Info.IsModule && !Info.Lines.isEmpty())
        std::abort();
    return 0;
}
