/*
 * Records in the lab's database which modules are loaded on each server and which NCP extensions
 * are registered there. load() makes its checks first, then writes one row for the load and one
 * for each extension, pointing back at the load; unload() removes them again. An extension can
 * also be added on its own, without a module behind it. No transaction is opened here, so checks
 * and writes hold together only inside one that the caller has opened.
 */
#include "lab/agents/Modules.h"

#include "lab/LabLog.h"
#include "lab/Servers.h"
#include "lab/Sqlite.h"
#include "lab/agents/SystemFolder.h"

namespace lab::agents {

namespace {

// readExtension takes these columns by position, 0 to 6, so a change of order here needs the same
// change there.
constexpr const char *ExtensionColumns =
    "e.id, e.name, e.major, e.minor, e.revision, e.module_id, m.file_name";

Extension readExtension(const sql::Statement &s)
{
    Extension e;
    e.id = std::uint32_t(s.int64(0));
    e.name = s.blob(1);
    e.majorVersion = std::uint8_t(s.int64(2));
    e.minorVersion = std::uint8_t(s.int64(3));
    e.revision = std::uint8_t(s.int64(4));
    // Columns 5 and 6 are null for an extension that belongs to no load; load and module then stay
    // empty.
    e.load = s.optionalInt64(5);
    if (!s.isNull(6))
        e.module = s.text(6);
    return e;
}

// The where text goes into the SQL as it is and must hold exactly one "?", which arg fills after
// the server's key.
QList<Extension> selectExtensions(sql::Database &db, const char *where, std::int64_t server,
                                  const auto &arg)
{
    // The left join keeps extensions that have no module; an inner join would drop them from every
    // lookup.
    auto s = db.query((std::string("SELECT ") + ExtensionColumns +
                       " FROM ncp_extensions e LEFT JOIN loaded_modules m ON m.id = e.module_id"
                       " WHERE e.server_id = ? " +
                       where + " ORDER BY e.id")
                          .c_str(),
                      server, arg);
    QList<Extension> list;
    while (s.step())
        list.append(readExtension(s));
    return list;
}

// Names are taken per server: the same extension may be registered on another one.
bool nameTaken(sql::Database &db, std::int64_t server, const QByteArray &name)
{
    return db.query("SELECT 1 FROM ncp_extensions WHERE server_id = ? AND name = ?", server, name)
        .step();
}

// An empty load is stored as a null module_id. The new row's id serves as the extension's id.
std::uint32_t insertExtension(sql::Database &db, std::int64_t server, const ExtensionDef &def,
                              std::optional<std::int64_t> load)
{
    db.query("INSERT INTO ncp_extensions (server_id, module_id, name, major, minor, revision) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             server, load, def.name, def.majorVersion, def.minorVersion, def.revision)
        .run();
    return std::uint32_t(db.lastInsertId());
}

// Upper-cased because load() stores the class's file name, which the registry keeps in upper case.
std::optional<std::int64_t> loadOf(sql::Database &db, std::int64_t server, const QString &file)
{
    auto s = db.query("SELECT id FROM loaded_modules WHERE server_id = ? AND file_name = ?", server,
                      file.toUpper());
    if (!s.step())
        return std::nullopt;
    return s.int64(0);
}

} // namespace

const char *describe(ModuleError error)
{
    switch (error) {
    case ModuleError::None:
        return "no error";
    case ModuleError::NoSuchServer:
        return "no such server";
    case ModuleError::FileMissing:
        return "the module file is not in SYS:SYSTEM";
    case ModuleError::UnknownModule:
        return "no module class has that file name";
    case ModuleError::AlreadyLoaded:
        return "the module is loaded already";
    case ModuleError::NotLoaded:
        return "the module is not loaded";
    case ModuleError::ExtensionTaken:
        return "an extension of the module is registered already";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that a
    // compiler can warn about a new error left without a text.
    return "unknown error";
}

ModuleError load(sql::Database &db, const servers::Server &server, const QString &fileName,
                 const QDateTime &now)
{
    // The order of the checks decides which error is told: with neither a file nor a class, the
    // answer is FileMissing.
    if (findSystemFile(labFolder(db), server.name, fileName).isEmpty())
        return ModuleError::FileMissing;
    const std::optional<ModuleClass> moduleClass = ModuleRegistry::instance().find(fileName);
    if (!moduleClass)
        return ModuleError::UnknownModule;
    if (loadOf(db, server.key, moduleClass->fileName))
        return ModuleError::AlreadyLoaded;
    // All names are checked before the first insert, so a taken name leaves no half-registered
    // module behind.
    for (const ExtensionDef &def : moduleClass->extensions)
        if (nameTaken(db, server.key, def.name))
            return ModuleError::ExtensionTaken;
    db.query("INSERT INTO loaded_modules (server_id, file_name, load_time) VALUES (?, ?, ?)",
             server.key, moduleClass->fileName, now.toMSecsSinceEpoch())
        .run();
    // Has to be read before the extensions go in, because each of their inserts changes the last
    // id.
    const std::int64_t load = db.lastInsertId();
    for (const ExtensionDef &def : moduleClass->extensions)
        insertExtension(db, server.key, def, load);
    qCInfo(logAgents) << "loaded" << moduleClass->fileName << "on" << server.name;
    return ModuleError::None;
}

ModuleError unload(sql::Database &db, const servers::Server &server, const QString &fileName)
{
    const std::optional<std::int64_t> load = loadOf(db, server.key, fileName);
    if (!load)
        return ModuleError::NotLoaded;
    // Named here as well as by the foreign key, so that a lab changed by a tool that left
    // foreign keys off keeps no extension of a module that is gone.
    db.query("DELETE FROM ncp_extensions WHERE module_id = ?", *load).run();
    db.query("DELETE FROM loaded_modules WHERE id = ?", *load).run();
    qCInfo(logAgents) << "unloaded" << fileName.toUpper() << "from" << server.name;
    return ModuleError::None;
}

QList<LoadedModule> loaded(sql::Database &db, std::int64_t server)
{
    QList<LoadedModule> list;
    {
        // The inner block ends this statement before extensions() runs a query of its own.
        auto s = db.query("SELECT id, file_name, load_time FROM loaded_modules WHERE server_id = ? "
                          "ORDER BY id",
                          server);
        while (s.step())
            list.append(LoadedModule{
                s.int64(0), s.text(1), QDateTime::fromMSecsSinceEpoch(s.int64(2), Qt::UTC), {}});
    }
    // Extensions are matched to their loads in memory. One without a load has an empty e.load,
    // which equals no module's id, so it is left out of the list.
    for (const Extension &e : extensions(db, server))
        for (LoadedModule &m : list)
            if (e.load == m.load)
                m.extensions.append(e.name);
    return list;
}

QList<std::int64_t> loads(sql::Database &db, std::int64_t server)
{
    QList<std::int64_t> list;
    auto s = db.query("SELECT id FROM loaded_modules WHERE server_id = ? ORDER BY id", server);
    while (s.step())
        list.append(s.int64(0));
    return list;
}

QList<std::pair<std::int64_t, std::int64_t>> everyLoad(sql::Database &db)
{
    QList<std::pair<std::int64_t, std::int64_t>> list;
    auto s = db.query("SELECT server_id, id FROM loaded_modules ORDER BY id");
    while (s.step())
        list.append({s.int64(0), s.int64(1)});
    return list;
}

std::int64_t newestLoad(sql::Database &db)
{
    // SQLite keeps the highest id ever given here, even after its row is deleted: with loads 1, 2
    // and 3 and the last one unloaded, this still gives 3 where MAX(id) would give 2. Before the
    // first load there is no such row, and the result is 0.
    auto s = db.query("SELECT seq FROM sqlite_sequence WHERE name = 'loaded_modules'");
    return s.step() ? s.int64(0) : 0;
}

// Unlike load(), this reports an empty or taken name by throwing LabError.
std::uint32_t addExtension(sql::Database &db, std::int64_t server, const ExtensionDef &def)
{
    if (def.name.isEmpty())
        throw LabError("an extension needs a name");
    if (nameTaken(db, server, def.name))
        throw LabError("the extension " + def.name.toStdString() + " is registered already");
    // Without a load the extension belongs to no module, so unload() never removes it.
    return insertExtension(db, server, def, std::nullopt);
}

std::optional<Extension> extensionByName(sql::Database &db, std::int64_t server,
                                         const QByteArray &name)
{
    // Both ways of adding check nameTaken first, so one match is expected and the first is taken.
    const QList<Extension> found = selectExtensions(db, "AND e.name = ?", server, name);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<Extension> extensionById(sql::Database &db, std::int64_t server, std::uint32_t id)
{
    // The server is part of the condition, so an id registered on another server finds nothing.
    const QList<Extension> found = selectExtensions(db, "AND e.id = ?", server, id);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Extension> extensions(sql::Database &db, std::int64_t server)
{
    // selectExtensions always binds a second value. This condition uses it up and is true for the
    // 1 passed, so every extension of the server is listed.
    return selectExtensions(db, "AND ? IS NOT NULL", server, 1);
}

} // namespace lab::agents
