#pragma once
// The loaded-module table of the lab's servers: every module a server runs, its number and
// what its file's header said of it when it loaded. Loading reads the module file (a file
// without a valid header does not load, except that the suite's agents fall back on what
// their class says of them); modules of an agent class register its NCP extensions (see
// agents/Modules.h). Every function runs inside a transaction that its caller holds.

#include "lab/server/Modules.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <nwclient/Types.h>
#include <optional>

namespace lab::db {
class Database;
}

namespace lab::server::servers {
struct Server;
}

namespace lab::server::modules {

struct Module
{
    std::uint32_t number = 0; // the server's, counting up from 1 and never given twice
    QString fileName;         // upper case, "MONITOR.NLM"
    QString description;
    QString copyright;
    std::uint32_t type = 0; // agents::ModuleType
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t revision = 0;
    QDate date;
    std::uint32_t flags = 0;
    QString arguments; // what followed the file name on the LOAD line
    QDateTime loadTime;
};

// By module number.
QList<Module> table(db::Database &db, std::int64_t server);
std::optional<Module> byNumber(db::Database &db, std::int64_t server, std::uint32_t number);
// By file name ("MONITOR.NLM"), or by its name without the extension ("MONITOR", an NLM
// before a driver of that name); any case, and any path before it.
std::optional<Module> byName(db::Database &db, std::int64_t server, const QString &name);

// The file a LOAD names, on disk: a path names its file on a volume or on the DOS partition;
// a bare name is looked for in SYS:SYSTEM, then in the server's search paths in their order,
// first with ".NLM" added when it has no extension, then as a driver (.LAN, .HAM, .CDM, .DSK,
// .NAM). Empty when no file is found; fileName comes back as the file's name in capitals.
QString findModuleFile(db::Database &db, const servers::Server &server, const QString &path,
                       QString &fileName);

// A console LOAD: the module's file and what follows it. FileMissing when no file is found;
// AlreadyLoaded; BadHeader, FailsToStart, NeedsModule or ExtensionTaken when it does not start.
modules::ModuleError load(db::Database &db, const servers::Server &server,
                          const QString &commandLine, const QDateTime &now);
// Loads the file at diskPath under fileName.
modules::ModuleError loadFile(db::Database &db, const servers::Server &server,
                              const QString &diskPath, const QString &fileName,
                              const QString &arguments, const QDateTime &now);
// A console UNLOAD by name (see byName). NotLoaded; UnloadRefused for a module that refuses,
// or that a loaded module needs, with why in *why when asked (see unloadRefusal).
modules::ModuleError unload(db::Database &db, const servers::Server &server, const QString &name,
                            QString *why = nullptr);
// Why the server keeps the module when asked to unload it, as its console says it ("Module
// CALNLM32.NLM cannot be unloaded: it is in use by ZP5LIB.NLM"); empty when it may go.
QString unloadRefusal(db::Database &db, const servers::Server &server, const Module &module);

// The version and date as the console prints them: "Version 5.23  September 3, 1999", a
// revision as a letter after the number ("4.11a").
QString versionLine(const Module &module);

// What the server's loader answers for an error.
nwc::Completion completionOf(modules::ModuleError error);

} // namespace lab::server::modules
