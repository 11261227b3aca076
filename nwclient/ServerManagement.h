#pragma once
// Server management facet: the server's loaded modules, loading and unloading modules,
// running NCF command files, and the server's clock. Any thread may call any member. Everything
// here but reading the clock needs console-operator rights on the server (NoConsoleRights
// otherwise).

#include "nwclient/Types.h"

namespace nwc {

// One page of the loaded-module list: the numbers of up to MaxModulesPerPage modules from the
// start number on, in the server's order, and how many the server has loaded in all.
constexpr int MaxModulesPerPage = 384;
struct LoadedModulePage
{
    std::uint32_t totalModules = 0;
    QList<std::uint32_t> moduleNumbers;
};

// What the server knows of one loaded module.
struct ModuleInfo
{
    OemString fileName; // "CLIB.NLM"
    OemString name;     // descriptive name
    OemString copyright;
    std::uint32_t number = 0;
    std::uint32_t flags = 0;
    std::uint32_t type = 0; // 0 NLM, 1 LAN driver, 2 disk driver, 3 name space, ...
    std::uint32_t parent = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t revision = 0;
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
};

// The server's date and time: local wall time, as the server's own console shows it.
struct ServerDateTime
{
    std::uint8_t year = 0;  // since 1900: 126 is 2026
    std::uint8_t month = 1; // 1 to 12
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t dayOfWeek = 0; // 0 Sunday to 6 Saturday
    bool operator==(const ServerDateTime &) const = default;
};

// The dates a server's clock may be set to: those its files' DOS date stamps can hold.
constexpr int MinServerYear = 1980;
constexpr int MaxServerYear = 2107;

class ServerManagement
{
public:
    virtual ~ServerManagement();

    // InvalidParameter for a start number past the last module.
    virtual Completion getLoadedModuleList(ConnHandle handle, std::uint32_t startNumber,
                                           LoadedModulePage &page) = 0;
    // NoSuchObject (0x89FC) for a number of no loaded module.
    virtual Completion getModuleInfo(ConnHandle handle, std::uint32_t moduleNumber,
                                     ModuleInfo &info) = 0;

    // A console LOAD: the module file (a bare name is looked for in SYS:SYSTEM and the server's
    // search paths) and its arguments. ModuleNotFound when no file is found, ModuleLoadFailed when
    // the module refuses to start, ModuleAlreadyLoaded when it runs already.
    virtual Completion loadModule(ConnHandle handle, const OemString &commandLine) = 0;
    // ModuleNotLoaded when no module of that name runs, ModuleUnloadRefused when it refuses.
    virtual Completion unloadModule(ConnHandle handle, const OemString &name) = 0;
    // Runs the console lines of an NCF file (a bare name is looked for in SYS:SYSTEM).
    // ModuleNotFound when there is no such file.
    virtual Completion runNcfFile(ConnHandle handle, const OemString &fileName) = 0;

    // The server's clock now. Any connection may read it, logged in or not.
    virtual Completion getServerDateTime(ConnHandle handle, ServerDateTime &value) = 0;
    // Sets the server's clock; it runs on from there. dayOfWeek is not read: the server works
    // it out from the date. InvalidParameter for a date or time that does not exist (month 13,
    // February 30, 24:00) or lies outside MinServerYear to MaxServerYear; the clock is left as
    // it was.
    virtual Completion setServerDateTime(ConnHandle handle, const ServerDateTime &value) = 0;
};

} // namespace nwc
