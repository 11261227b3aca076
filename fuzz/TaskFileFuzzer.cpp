// Task files are written by anyone who may write the user's data folder, and by older programs:
// whatever the bytes, the reader answers a task or refuses with a message naming the file, and
// never reads past the end. A task it answers is written back to the same bytes and read again
// alike.
//
// An input: a task file's bytes.
#include "console/Tasks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString name = QStringLiteral("FUZZ.tsk");
    std::unique_ptr<console::TTaskObject> task;
    try {
        task = console::TaskFromBytes(bytes, name);
    } catch (const console::ETaskFileError &e) {
        if (!e.Message().contains(name))
            std::abort();
        return 0;
    }
    // Texts that are not UTF-8 come back as other bytes; the second reading must stand.
    const QByteArray again = console::TaskFileBytes(*task);
    const std::unique_ptr<console::TTaskObject> back = console::TaskFromBytes(again, name);
    if (back->Kind() != task->Kind() || console::TaskFileBytes(*back) != again)
        std::abort();
    return 0;
}
