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
    // Memory the module allocated and has freed again, kept by it for its next allocations.
    std::uint32_t allocAvailableBytes = 0;
};

// One page of a module's resource tags (what it holds of the server's resources: memory,
// processes, semaphores, screens, ...). entries holds tagsInPage entries packed one after
// another, as the server sends them: a 32-bit tag number, a 32-bit signature, a 32-bit count
// (bytes of memory, processes, ...), then the tag's description, zero-terminated. A page holds
// at most ResourceTagPageBytes bytes of entries.
constexpr int ResourceTagPageBytes = 512;
struct ResourceTagPage
{
    std::uint32_t totalTags = 0;  // the module's tags in all
    std::uint32_t tagsInPage = 0; // entries in this page
    QByteArray entries;
};

// SET parameter types, as the server reports them.
enum SetParameterType : std::uint32_t {
    SetTypeNumber = 0,  // 32-bit integer
    SetTypeOnOff = 1,   // one byte, 0 OFF, else ON
    SetTypeTicks = 2,   // 32-bit count of clock ticks (18.2 a second)
    SetTypeBlocks = 3,  // 32-bit count of 512-byte blocks
    SetTypeTime = 4,    // 32-bit count of seconds
    SetTypeString = 5,  // zero-terminated text
    SetTypeTrigger = 6, // one byte, as on/off; setting it ON starts an action
};
// Flags of a SET parameter: either bit hides it from lists (the server's own settings).
constexpr std::uint32_t SetFlagHidden = 0x01;
constexpr std::uint32_t SetFlagHidden2 = 0x02;
// Set only in STARTUP.NCF, before the volumes mount: the server refuses it later.
constexpr std::uint32_t SetFlagStartupOnly = 0x04;

// One SET category of a category scan, asked for by its sequence number (0 first).
struct SetCategoryInfo
{
    std::uint32_t numberOfCategories = 0;
    std::uint32_t nextSequence = 0; // the sequence number of the next category
    OemString name;
};

// One SET parameter of a parameter scan, asked for by its sequence number (0 first).
struct SetParameterInfo
{
    std::uint32_t numberOfParameters = 0;
    std::uint32_t nextSequence = 0; // the sequence number of the next parameter
    std::uint32_t type = 0;         // SetParameterType
    std::uint32_t category = 0;     // the category's position in the category scan, from 0
    std::uint32_t flags = 0;        // SetFlag...
    OemString name;                 // as the server shows it, mixed case with blanks
    // The value as the server keeps it: 4 bytes little-endian for number, ticks, blocks and
    // time, one byte for on/off and trigger, the text with its terminating zero for a string.
    QByteArray rawValue;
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

    // Whether the server takes new logins (the console's DISABLE LOGIN and ENABLE LOGIN), and
    // turning them off and on. While they are off every login, the supervisor's included, is
    // refused with LoginLockout; connections logged in already stay.
    virtual Completion getLoginStatus(ConnHandle handle, bool &enabled) = 0;
    virtual Completion disableLogin(ConnHandle handle) = 0;
    virtual Completion enableLogin(ConnHandle handle) = 0;

    // Transaction tracking (the console's DISABLE TTS and ENABLE TTS). Servers before 4.02
    // answer these; later ones keep TTS to their console and answer UnknownRequest.
    virtual Completion getTtsStatus(ConnHandle handle, bool &enabled) = 0;
    virtual Completion disableTts(ConnHandle handle) = 0;
    virtual Completion enableTts(ConnHandle handle) = 0;
    // The console's DOWN: every connection to the server is cleared, the caller's among them,
    // and the server leaves the network. Without force a server with files open on other
    // connections refuses with FileInUse and stays up.
    virtual Completion downServer(ConnHandle handle, bool force) = 0;

    // NoSuchObject for a number of no loaded module. A start number at or past the last tag
    // answers a page without entries.
    virtual Completion getModuleResourceTags(ConnHandle handle, std::uint32_t moduleNumber,
                                             std::uint32_t startNumber, ResourceTagPage &page) = 0;

    // The SET categories and parameters, in the server's order. NoMoreOrHardware for a sequence
    // number past the last one. Hidden parameters are listed too, with their flags.
    virtual Completion scanSetCategories(ConnHandle handle, std::uint32_t sequence,
                                         SetCategoryInfo &info) = 0;
    virtual Completion scanSetParameters(ConnHandle handle, std::uint32_t sequence,
                                         SetParameterInfo &info) = 0;
    // Sets a parameter by name (any case, blanks as the server shows them). The integer setter
    // takes number, ticks, blocks (in blocks) and time (in seconds); the text setter takes
    // strings, and on/off and trigger as a one-byte string (0x01 ON) or an empty one (OFF).
    // NoSuchObject for a name no parameter has, InvalidParameter for a value outside the
    // parameter's limits, a text too long, or a setter that does not suit the type,
    // AccessDenied for a parameter set only in STARTUP.NCF; the value is left as it was.
    virtual Completion setSetValueInteger(ConnHandle handle, const OemString &name,
                                          std::uint32_t value) = 0;
    virtual Completion setSetValueString(ConnHandle handle, const OemString &name,
                                         const OemString &value) = 0;
};

} // namespace nwc
