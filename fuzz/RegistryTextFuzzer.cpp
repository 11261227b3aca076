// Hive files can be edited by hand or cut short by a crash: whatever they hold, reading must
// not fail, and what was read must read back the same after it is written.
#include "platform/RegistryData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const platform::RegistryData parsed = platform::RegistryData::fromText(text);
    const QByteArray written = parsed.toText(QStringLiteral("HKEY_CURRENT_USER"));
    const platform::RegistryData reread = platform::RegistryData::fromText(written);
    if (reread.skippedLines() != 0 || reread.toText(QStringLiteral("HKEY_CURRENT_USER")) != written)
        std::abort();
    return 0;
}
