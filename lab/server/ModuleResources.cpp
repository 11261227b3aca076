#include "lab/server/ModuleResources.h"

#include "lab/db/Sqlite.h"
#include "lab/server/Module.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"
#include "lab/server/Simulation.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <cmath>
#include <span>

namespace lab::server::modules {

namespace {

// One resource tag as a kind of module takes it: what it holds when the server is idle, what
// it takes for each connection and each open file, and how far it grows between two trims of
// its pools (0: it never moves on its own).
struct TagDef
{
    const char *signature;
    const char *description;
    std::uint32_t base;
    double perConnection = 0;
    double perOpenFile = 0;
    std::uint32_t swing = 0;
};

// The operating system keeps a tag for each of its parts, more than one page's worth.
constexpr TagDef ServerTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 1482752, 6144, 896, 196608},
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 2211840, 1536},
    {"CMVM", "Cache Movable Memory (Bytes)", 655360, 0, 2048, 65536},
    {"PRMM", "Permanent Memory (Bytes)", 884736},
    {"SPRM", "Semi-Permanent Memory (Bytes)", 327680, 256},
    {"CTBM", "Connection Table Memory (Bytes)", 98304, 1024},
    {"PRBM", "Packet Receive Buffer Memory (Bytes)", 422400, 4224, 0, 42240},
    {"FLKM", "File and Record Lock Memory (Bytes)", 65536, 128, 512, 16384},
    {"DCHM", "Directory Cache Memory (Bytes)", 532480, 0, 256, 32768},
    {"TTSM", "Transaction Tracking Memory (Bytes)", 40960},
    {"VTBM", "Volume Tables Memory (Bytes)", 1179648},
    {"LDRM", "Loader Symbol Table Memory (Bytes)", 210944},
    {"PROC", "Processes", 21, 0.25},
    {"SVPR", "Service Processes", 8, 0.2},
    {"SEMA", "Semaphores", 46, 0, 0.5},
    {"SCRN", "Screens", 2},
    {"EVNT", "Event Notifications", 38},
    {"TIMR", "Timers", 17, 1},
    {"INTR", "Interrupts", 3},
    {"POLL", "Polling Routines", 2},
    {"CMDH", "Console Command Handlers", 31},
    {"SCBK", "Scheduled Callbacks", 12, 0, 0, 6},
    {"FHDL", "File Handles", 24, 0, 1},
    {"SOCK", "Communication Sockets", 14, 1},
    {"NCPX", "NCP Extension Handlers", 4},
    {"MMOB", "Media Manager Objects", 11},
    {"WDOG", "Connection Watchdogs", 0, 1},
    {"BKGP", "Background Processes", 5},
};

constexpr TagDef DirectoryTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 1048576, 4096, 0, 262144},
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 393216},
    {"CMVM", "Cache Movable Memory (Bytes)", 786432, 2048, 0, 98304},
    {"DRCM", "Directory Record Cache Memory (Bytes)", 614400, 3072},
    {"PROC", "Processes", 9, 0.1},
    {"SEMA", "Semaphores", 24},
    {"EVNT", "Event Notifications", 16},
    {"TIMR", "Timers", 7},
    {"SCBK", "Scheduled Callbacks", 6, 0, 0, 4},
    {"NCPX", "NCP Extension Handlers", 1},
};

constexpr TagDef LibraryTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 393216, 2048, 1024, 131072},
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 131072},
    {"PROC", "Processes", 3, 0.05},
    {"SEMA", "Semaphores", 12, 0, 0.25},
    {"THGR", "Thread Groups", 6},
    {"STRM", "Open Streams", 8, 0, 0.5},
    {"DHDL", "Directory Handles", 4, 0, 0.25},
    {"SCRN", "Screens", 1},
    {"EVNT", "Event Notifications", 5},
    {"TIMR", "Timers", 3},
    {"CMDH", "Console Command Handlers", 2},
};

constexpr TagDef StackTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 262144, 3072, 0, 81920},
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 98304},
    {"SOCK", "Communication Sockets", 9, 1},
    {"PROC", "Processes", 4},
    {"TIMR", "Timers", 6, 0.5},
    {"EVNT", "Event Notifications", 3},
    {"PSHD", "Protocol Stack Handles", 2},
};

constexpr TagDef LanTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 49152, 512, 0, 16384},
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 155648},
    {"RCVB", "Receive Buffers", 64, 0.5},
    {"INTR", "Interrupts", 1},
    {"PORT", "I/O Port Ranges", 1},
    {"POLL", "Polling Routines", 1},
    {"TIMR", "Timers", 2},
};

constexpr TagDef DiskTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 24576},
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 65536},
    {"INTR", "Interrupts", 1},
    {"PORT", "I/O Port Ranges", 2},
    {"DEVO", "Device Objects", 2},
    {"TIMR", "Timers", 1},
};

constexpr TagDef ConsoleTags[] = {
    {"ALOC", "Alloc Memory (Bytes)", 143360, 256, 0, 24576},
    {"SCRN", "Screens", 1},
    {"PROC", "Processes", 2},
    {"TIMR", "Timers", 1},
    {"CMDH", "Console Command Handlers", 1},
};

// Modules of no profile of their own take a few of these, as their name falls.
constexpr TagDef OtherTags[] = {
    {"CNMM", "Cache Non-Movable Memory (Bytes)", 16384},
    {"PROC", "Processes", 1},
    {"SEMA", "Semaphores", 2},
    {"SCRN", "Screens", 1},
    {"EVNT", "Event Notifications", 1},
    {"TIMR", "Timers", 1},
    {"CMDH", "Console Command Handlers", 1},
};

std::span<const TagDef> profileOf(const Module &module)
{
    const QString base = QFileInfo(module.fileName).completeBaseName();
    if (module.type == ModuleTypeOs || base == u"SERVER")
        return ServerTags;
    if (base == u"DS")
        return DirectoryTags;
    if (base == u"CLIB" || base == u"CALNLM32" || base == u"SMDR")
        return LibraryTags;
    if (base == u"TCPIP" || base == u"SPXS" || base == u"IPXS")
        return StackTags;
    if (base == u"MONITOR" || base == u"REMOTE" || base == u"RSPX" || base == u"CONLOG")
        return ConsoleTags;
    if (module.type == ModuleTypeLanDriver)
        return LanTags;
    if (module.type == ModuleTypeDiskDriver || module.type == ModuleTypeHostAdapter ||
        module.type == ModuleTypeCustomDevice)
        return DiskTags;
    return {};
}

std::uint32_t hashOf(const QString &text)
{
    std::uint32_t h = 2166136261u;
    for (const char ch : toOem(text))
        h = (h ^ std::uint8_t(ch)) * 16777619u;
    return h;
}

// How far a pool has grown at this step: it grows by equal parts from one trim to the next,
// each pool of each module on its own beat.
std::uint32_t grown(std::uint32_t swing, std::int64_t step, std::uint32_t beat)
{
    if (swing == 0)
        return 0;
    const std::int64_t period = 6 + beat % 7;
    const std::int64_t position = ((step + beat) % period + period) % period;
    return std::uint32_t(std::int64_t(swing) * position / (period - 1));
}

std::uint32_t countOf(const TagDef &def, const ServerLoad &load, std::uint32_t beat)
{
    const double busy = def.perConnection * load.connections + def.perOpenFile * load.openFiles;
    const std::uint64_t count = std::uint64_t(def.base) + std::uint64_t(std::llround(busy)) +
                                grown(def.swing, load.step, beat);
    return std::uint32_t(std::min<std::uint64_t>(count, 0xFFFFFFFFu));
}

} // namespace

ServerLoad serverLoad(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    ServerLoad load;
    load.step = now.toSecsSinceEpoch() / simulation::StepSeconds;
    auto c = db.query("SELECT COUNT(*) FROM server_connections WHERE server_id = ?", server.key);
    load.connections = c.step() ? std::uint32_t(c.int64(0)) : 0;
    auto f = db.query("SELECT COUNT(*) FROM open_files WHERE server_id = ?", server.key);
    load.openFiles = f.step() ? std::uint32_t(f.int64(0)) : 0;
    return load;
}

ModuleResources moduleResources(const Module &module, const ServerLoad &load)
{
    const std::uint32_t h = hashOf(module.fileName);
    // What the module allocates follows from what it is: its code's size stands in for it
    // where no profile says more.
    const ModuleImageSizes sizes = derivedImageSizes(module.fileName, module.type);
    const TagDef alloc{"ALOC", "Alloc Memory (Bytes)", 8192 + sizes.code / 4};

    QList<TagDef> defs;
    const std::span<const TagDef> profile = profileOf(module);
    if (profile.empty()) {
        defs.append(alloc);
        for (std::size_t i = 0; i < std::size(OtherTags); ++i)
            if ((h >> (i * 3)) % 3 == 0)
                defs.append(OtherTags[i]);
    } else {
        defs.append(QList<TagDef>(profile.begin(), profile.end()));
    }

    ModuleResources resources;
    // Tags are the server's records of the module, one after another in its memory.
    const std::uint32_t first = 0x80200000u + ((module.number & 0xFFFu) << 12) + (h & 0x3F0u);
    std::uint32_t allocSwing = 0;
    std::uint32_t allocBeat = 0;
    std::uint32_t allocBase = 0;
    for (qsizetype i = 0; i < defs.size(); ++i) {
        const TagDef &def = defs.at(i);
        const std::uint32_t beat = h / 13u + std::uint32_t(i) * 5u;
        ResourceTag tag;
        tag.number = first + std::uint32_t(i) * 0x40u;
        const char *s = def.signature;
        tag.signature = std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
                        std::uint32_t(std::uint8_t(s[2])) << 16 |
                        std::uint32_t(std::uint8_t(s[3])) << 24;
        tag.count = countOf(def, load, beat);
        tag.description = QLatin1String(def.description);
        if (tag.signature == fourLetters("ALOC")) {
            allocSwing = def.swing;
            allocBeat = beat;
            allocBase = def.base;
        }
        resources.tags.append(tag);
    }
    // What the pool gave back at its last trim waits for the next allocations, and is used up
    // as the pool grows again; a little stays over whatever happens.
    resources.allocAvailableBytes =
        allocBase / 24 + (allocSwing - grown(allocSwing, load.step, allocBeat));
    return resources;
}

} // namespace lab::server::modules
