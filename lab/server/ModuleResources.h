#pragma once
// What a loaded module holds of its server's resources, as the server keeps it per module:
// resource tags (memory of each kind in bytes, processes, semaphores, screens, timers, ...)
// and the memory the module freed and keeps for its next allocations. Nothing of it is
// stored: every figure follows from the module, the lab's clock and what the server is busy
// with, so that every program sharing a lab reads the same figures at the same time and a
// test can step them. Busy modules (the operating system, the directory, the libraries, the
// protocol stack, the drivers) grow their memory with the server's connections and open files
// and with time, and give it back when they trim their pools; the rest keep what they took
// when they started.

#include "lab/server/ServerModules.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>

namespace lab::server::servers {
struct Server;
}

namespace lab::server::modules {

struct ResourceTag
{
    std::uint32_t number = 0;    // the server's handle of the tag, the same while the module runs
    std::uint32_t signature = 0; // four letters that name the kind of resource
    std::uint32_t count = 0;     // bytes of memory where the description says "Memory", else items
    QString description;
};

// What the server is busy with at a moment.
struct ServerLoad
{
    std::int64_t step = 0; // the lab clock's step (simulation::StepSeconds) since the epoch
    std::uint32_t connections = 0;
    std::uint32_t openFiles = 0;
};
// The server's load now; the caller has caught the server's simulation up to now.
ServerLoad serverLoad(db::Database &db, const servers::Server &server, const QDateTime &now);

struct ModuleResources
{
    std::uint32_t allocAvailableBytes = 0;
    QList<ResourceTag> tags; // in the order the module took them
};
ModuleResources moduleResources(const Module &module, const ServerLoad &load);

// The four letters as the server keeps a signature: the first in the low byte.
constexpr std::uint32_t fourLetters(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

} // namespace lab::server::modules
