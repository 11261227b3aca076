#pragma once
// Agent modules of the lab's servers. A module class stands behind a module file name
// ("ZP5CS.NLM"): loading that file on a server registers the class's NCP extensions there, and
// each program that sends requests to them gets its own ModuleInstance, which keeps what the
// module remembers for that program (its remote processes, say) in memory.
//
// Any thread may call the registry. A ModuleInstance's request may be called by several
// threads at once; it guards its own state.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lab::agents {
class ProcessControls;
class RemoteProcessEngine;
} // namespace lab::agents

namespace lab::db {
class Database;
}

namespace lab::server {

class Lab;
namespace servers {
struct Server;
}

// An NCP extension as a module registers it: its name (exact bytes, case counts) and version.
struct ExtensionDef
{
    QByteArray name;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint8_t revision = 0;
};

// Where a request came from and where it went, as the server knows it.
struct RequestContext
{
    Lab *lab = nullptr; // nullptr where no lab stands behind the agent (the fuzz target)
    QString server;
    std::int64_t serverKey = 0;
    nwc::ConnRef connRef = 0; // the workstation's connection the request came through
    std::uint32_t connectionNumber = 0;
    nwc::ObjectId userId = 0; // 0: nobody logged in on the connection
    std::uint32_t extensionId = 0;
    QByteArray extensionName;
};

// Answers one request to an extension. A handler answers the whole reply the protocol says,
// whatever room the caller has: the client cuts it to that room.
using RequestHandler = std::function<nwc::Completion(const RequestContext &context,
                                                     const QByteArray &request, QByteArray &reply)>;

// One load of a module on one server, as one program sees it. It lives until the module is
// unloaded (or the program's client goes), and ends whatever it keeps then.
class ModuleInstance
{
public:
    virtual ~ModuleInstance();
    virtual nwc::Completion request(const RequestContext &context, const QByteArray &request,
                                    QByteArray &reply) = 0;
    // The module's remote processes, when it runs any.
    virtual agents::RemoteProcessEngine *engine() { return nullptr; }
};

// What a module instance is made with.
struct ModuleEnvironment
{
    Lab *lab = nullptr;
    QString server;
    std::int64_t serverKey = 0;
    agents::ProcessControls *controls = nullptr; // the program's process handles, pacing and faults
};

// Module types as the server reports them (a type of 12 or more is shown by the file's
// extension).
enum ModuleType : std::uint32_t {
    ModuleTypeNlm = 0,
    ModuleTypeLanDriver = 1,
    ModuleTypeDiskDriver = 2,
    ModuleTypeNameSpace = 3,
    ModuleTypeUtility = 4,
    ModuleTypeMirroredServerLink = 5,
    ModuleTypeOs = 6,
    ModuleTypePagedHighOs = 7,
    ModuleTypeHostAdapter = 8,
    ModuleTypeCustomDevice = 9,
    ModuleTypeFileSystem = 10,
    ModuleTypeRealMode = 11,
};

// Flags of a module's header. The low word is the module's own and reported as it stands; the
// bits above tell the lab how the module behaves on its server.
constexpr std::uint32_t ModuleRefusesUnload = 0x00010000; // the operating system, a driver in use
constexpr std::uint32_t ModuleFailsToStart = 0x00020000;  // it loads and gives up at once
// It serves the server's DOS partition as a volume (see DosPartition.h); before 5.0 it does not
// start.
constexpr std::uint32_t ModuleMountsDosPartition = 0x00040000;

// What a module file says of itself: the header that tools and the server's loader read.
struct ModuleHeader
{
    QString name; // the file name it was built as, "MONITOR.NLM"
    QString description;
    QString copyright;
    std::uint32_t type = ModuleTypeNlm;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t revision = 0; // 1 shows as "A", 2 as "B", ...
    QDate date;                 // invalid: the header names none (the file's date stands)
    std::uint32_t flags = 0;
    // Bytes of the module's code and initialised data images, and of the data it starts with
    // zeroed. A header with no code size stands for one whose sizes follow from its name
    // (derivedImageSizes) when its image is made; files of older labs name none (all 0).
    std::uint32_t codeImageSize = 0;
    std::uint32_t dataImageSize = 0;
    std::uint32_t uninitializedDataSize = 0;
};

struct ModuleClass
{
    QString fileName; // upper case, "ZP5CS.NLM"
    QString description;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint8_t revision = 0;
    QString copyright = {};
    QDate date = {};
    QList<ExtensionDef> extensions;
    std::function<std::unique_ptr<ModuleInstance>(const ModuleEnvironment &)> create;
    // File names of modules that must be loaded before this one starts, and that cannot be
    // unloaded while it runs.
    QStringList needs = {};
    // Console commands of the module's own (a line such as "!play DOWN.ZSC"): while the module
    // is loaded, every console line that the server does not carry out itself is offered to it,
    // inside the caller's write transaction, before the line is kept as it stands. True when
    // the module took the line (it then shows on the console what it answers).
    std::function<bool(db::Database &db, const servers::Server &server, const QString &line,
                       const QDateTime &now)>
        consoleCommand = {};
    // The sizes its file's header states; 0 code: derived from the name (derivedImageSizes).
    std::uint32_t codeImageSize = 0;
    std::uint32_t dataImageSize = 0;
};

class ModuleRegistry
{
public:
    // The program's registry. The suite's own agents are in it once a lab has been opened for
    // the program (see lab/agents/AgentModules.h).
    static ModuleRegistry &instance();

    // By file name, whatever its case.
    std::optional<ModuleClass> find(const QString &fileName) const;
    QStringList fileNames() const;
    // False, and nothing changed, when a class of that file name is registered already.
    bool add(ModuleClass moduleClass);
    void remove(const QString &fileName);

private:
    ModuleRegistry();

    mutable std::mutex mutex_;               // guards classes_
    std::map<QString, ModuleClass> classes_; // by upper-case file name
};

// A module class of a test, registered while this object lives. Throws std::logic_error when
// the file name is taken.
class ScopedModuleClass
{
public:
    explicit ScopedModuleClass(ModuleClass moduleClass);
    ~ScopedModuleClass();
    ScopedModuleClass(const ScopedModuleClass &) = delete;
    ScopedModuleClass &operator=(const ScopedModuleClass &) = delete;

private:
    QString fileName_;
};

// The bytes of a module file as the lab places it: the module's header, then its code and data
// images, the name and version of its class when one is registered.
//
// The header has the fixed shape that tools read without knowing the lab (offsets in bytes,
// numbers 32-bit little-endian): the signature (0), the header's version (24, ModuleHeaderVersion),
// the name as a length byte and 13 bytes of room (28), the code image's offset and size (42,
// 46), the data image's offset and size (50, 54), the uninitialised data's size (58), the
// offsets and counts of custom data, dependencies, fixups, external and public symbols and
// debug records (62 to 106), the start, exit and check-unload procedures (110 to 118), the
// module's type (122) and flags (126). Then, from 130, the description as a length byte, the
// text and a zero, and the lab's block: a marker, a 16-bit length, the name in full, the
// version, the copyright and the date.
QByteArray moduleImage(const QString &fileName);
// The same for a header of the caller's choosing.
QByteArray moduleImage(const ModuleHeader &header);
// What the module class says of itself, as its file's header would.
ModuleHeader headerOf(const ModuleClass &moduleClass);

constexpr std::uint32_t ModuleHeaderVersion = 4;
constexpr qsizetype ModuleCodeSizeOffset = 46;
constexpr qsizetype ModuleDataSizeOffset = 54;

struct ModuleImageSizes
{
    std::uint32_t code = 0;
    std::uint32_t data = 0;
    std::uint32_t uninitialized = 0;
};
// Sizes for a module whose header states none, the same for every copy of a file name: tens
// to hundreds of KB of code, and data but for the disk, host adapter and device drivers, which
// keep what they use in memory they allocate.
ModuleImageSizes derivedImageSizes(const QString &fileName, std::uint32_t type);

// Reads the header at the start of a module file. The fixed header above, or the layout older
// labs wrote, which the lab still loads from folders made then: the signature, the name and
// the description as length-prefixed texts, the version, and perhaps a block of copyright,
// type, date and flags (where it is missing the copyright is empty, the type follows the
// file's extension and the date is invalid; image sizes are 0 in either case). Nothing when the
// bytes hold no complete header.
std::optional<ModuleHeader> readModuleHeader(const QByteArray &bytes);
// Bytes at the start of a module file that a header can take at most.
constexpr qsizetype MaxModuleHeaderSize = 1024;

// The type a file name's extension stands for (.LAN, .DSK, .NAM, .HAM, .CDM), else an NLM.
std::uint32_t moduleTypeOfFile(const QString &fileName);

} // namespace lab::server
