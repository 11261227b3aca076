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
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lab {
class Lab;
}

namespace lab::agents {

class ProcessControls;
class RemoteProcessEngine;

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

// Answers one request to an extension. A reply longer than the caller takes is refused by the
// client, not cut, so a handler answers what the protocol says and nothing shorter.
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
    virtual RemoteProcessEngine *engine() { return nullptr; }
};

// What a module instance is made with.
struct ModuleEnvironment
{
    Lab *lab = nullptr;
    QString server;
    std::int64_t serverKey = 0;
    ProcessControls *controls = nullptr; // the program's process handles, pacing and faults
};

struct ModuleClass
{
    QString fileName; // upper case, "ZP5CS.NLM"
    QString description;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint8_t revision = 0;
    QList<ExtensionDef> extensions;
    std::function<std::unique_ptr<ModuleInstance>(const ModuleEnvironment &)> create;
};

class ModuleRegistry
{
public:
    // The program's registry, holding the suite's own agents from the start.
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

// The bytes of a module file as the lab places it: the signature and header text that tools
// show of a module, the name and version of its class when one is registered.
QByteArray moduleImage(const QString &fileName);

} // namespace lab::agents
