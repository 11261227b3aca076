// The viewer lists the directory of any file named .ZIP on a server: whatever the file holds,
// the read ends, answers entries only without an error, and every entry's name has the length
// its header gives.
#include "filemgr/ZipDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    filemgr::TMemorySource Source(
        QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    const filemgr::TZipDirResult Result = filemgr::TZipDir::ReadDirectory(Source);
    if (!Result.Error.isEmpty() && !Result.Entries.isEmpty())
        std::abort();
    for (const filemgr::TZipEntry &E : Result.Entries)
        if (E.Name.size() != E.NameLength)
            std::abort();
    return 0;
}
