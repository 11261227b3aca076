// Files that the setup program installs or finds installed are outside input: a Windows file's
// version resource and our own binaries' version record are read from whatever bytes a file
// holds. Reading must not read outside them nor fail, and what was read must write as a record
// that reads back the same.
#include "setup/VersionReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A record written from data reads back as what it was written from.
void CheckRecord(const setup::TVersionData &data)
{
    const auto first = setup::EncodeVersionRecord(data);
    if (!first)
        return;
    const auto reread = setup::ParseVersionRecord(*first);
    if (!reread)
        std::abort();
    // Texts that were not sound Unicode come back mended once; after that nothing changes.
    if (setup::EncodeVersionRecord(*reread) != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto pe = setup::ParsePeVersion(bytes))
        CheckRecord(*pe);
    if (const auto record = setup::ParseVersionRecord(bytes)) {
        CheckRecord(*record);
        const auto written = setup::EncodeVersionRecord(*record);
        if (written && setup::ParseVersionRecord(*written) != record)
            std::abort();
    }
    setup::ParseVersionData(bytes);
    return 0;
}
