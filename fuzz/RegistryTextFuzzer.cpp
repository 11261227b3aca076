// Hive files can be edited by hand, cut short by a crash or made to harm: whatever they hold,
// reading must not fail nor take time or memory out of proportion to their size, and what was
// read must read back the same after it is written, with nothing skipped or dropped.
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
    if (reread.skippedLines() != 0 || reread.droppedKeys() != 0 ||
        reread.toText(QStringLiteral("HKEY_CURRENT_USER")) != written)
        std::abort();
    return 0;
}
