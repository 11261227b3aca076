#pragma once
// Which modules are loaded on which server and the NCP extensions they registered, as stored
// in the lab database, so that every program sharing the lab sees the same. Every function
// runs inside a transaction that its caller holds.
//
// Loading an agent module needs its file in the server's SYS:SYSTEM folder (SystemFolder.h) and
// a module class of that file name (Module.h); it takes its place in the server's module table
// (ServerModules.h) and registers the class's extensions, each under an id that no extension
// had before. Unloading takes them away again.

#include "lab/db/Schema.h"
#include "lab/server/Module.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <optional>
#include <utility>

namespace lab::db {
class Database;
}

namespace lab::server::servers {
struct Server;
}

namespace lab::server::modules {

enum class ModuleError {
    None,
    NoSuchServer,
    FileMissing,   // no such file in SYS:SYSTEM (or, for a console LOAD, on the search paths)
    UnknownModule, // the file is there, but no module class has that name
    AlreadyLoaded,
    NotLoaded,
    ExtensionTaken, // another module (or a test) registered one of its extension names
    BadHeader,      // the file holds no module header
    FailsToStart,   // the module gave up as it started
    NeedsModule,    // a module it needs is not loaded
    UnloadRefused,  // the module stays: it refuses, or a loaded module needs it
};
const char *describe(ModuleError error);

struct Extension
{
    std::uint32_t id = 0;
    QByteArray name;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint8_t revision = 0;
    std::optional<std::int64_t> load; // the load of the module that registered it; none: bare
    QString module;                   // that module's file name
};

struct LoadedModule
{
    std::int64_t load = 0; // this load, never the same for two loads
    QString fileName;
    QDateTime loadTime;
    QList<QByteArray> extensions;
};

// Writes a module file into the server's SYS:SYSTEM folder (the image of its class, or of a
// plain header where no class has its name, when bytes is empty), dated modified. An entry the
// volume knew already shows the new date, as the server's would after the file was replaced.
// Throws LabError as placeSystemFile.
void placeModuleFile(db::Database &db, const servers::Server &server, const QString &fileName,
                     const QByteArray &bytes, const QDateTime &modified);

// Loads a module of a known class from its file in SYS:SYSTEM, with no arguments.
ModuleError loadSystemModule(db::Database &db, const servers::Server &server,
                             const QString &fileName, const QDateTime &now);
// Every module of the server's table, in the order they were loaded.
QList<LoadedModule> loaded(db::Database &db, std::int64_t server);
QList<std::int64_t> loads(db::Database &db, std::int64_t server);
// Every load on every server, as (server, load).
QList<std::pair<std::int64_t, std::int64_t>> everyLoad(db::Database &db);
// The newest load ever made on any server (0: none yet); loads only ever count up.
std::int64_t newestLoad(db::Database &db);

// Whether none of the class's extension names is registered on the server.
bool extensionsFree(db::Database &db, std::int64_t server, const ModuleClass &moduleClass);
// Registers the class's extensions for the load.
void registerExtensions(db::Database &db, std::int64_t server, std::int64_t load,
                        const ModuleClass &moduleClass);

// An extension that no module registered, served by what a program installs for it (see
// Runtime::serve). Throws LabError when the name is taken on the server.
std::uint32_t addExtension(db::Database &db, std::int64_t server, const ExtensionDef &def);

std::optional<Extension> extensionByName(db::Database &db, std::int64_t server,
                                         const QByteArray &name);
std::optional<Extension> extensionById(db::Database &db, std::int64_t server, std::uint32_t id);
// By id.
QList<Extension> extensions(db::Database &db, std::int64_t server);

// The steps of the database's migrations that need the module classes.
db::LaterSteps migrationSteps();

} // namespace lab::server::modules
