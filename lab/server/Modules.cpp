/*
 * Keeps the server's module and extension tables in SQL and turns their rows into plain values. An
 * extension row belongs to a load through module_id, or to none when a program added it bare, and
 * the readers join the two tables to tell which. Loading from the system folder checks the file
 * and the class here, then hands over to loadFile. The check for free names and the registration
 * of a class's extensions are separate calls, so the check has to come first.
 */
#include "lab/server/Modules.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerModules.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"

namespace lab::server::modules {

namespace {

// readExtension reads these by position, so a change of order here needs the same change there.
// The prefixes e and m are the table aliases that selectExtensions sets.
constexpr const char *ExtensionColumns =
    "e.id, e.name, e.major, e.minor, e.revision, e.module_id, m.file_name";

// Expects the statement to stand on a row with the columns of ExtensionColumns. A bare extension
// has null in columns 5 and 6, which leaves load without a value and module empty.
Extension readExtension(const db::Statement &s)
{
    Extension e;
    e.id = std::uint32_t(s.int64(0));
    e.name = s.blob(1);
    e.majorVersion = std::uint8_t(s.int64(2));
    e.minorVersion = std::uint8_t(s.int64(3));
    e.revision = std::uint8_t(s.int64(4));
    e.load = s.optionalInt64(5);
    if (!s.isNull(6))
        e.module = s.text(6);
    return e;
}

// The text in where is pasted into the statement after the server condition, so it must be fixed
// SQL that starts with AND and holds exactly one placeholder, which arg fills.
QList<Extension> selectExtensions(db::Database &db, const char *where, std::int64_t server,
                                  const auto &arg)
{
    // The left join keeps extensions that no load registered; an inner join would drop them from
    // every lookup.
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

// Names are taken per server: the same name on another server does not count.
bool nameTaken(db::Database &db, std::int64_t server, const QByteArray &name)
{
    return db.query("SELECT 1 FROM ncp_extensions WHERE server_id = ? AND name = ?", server, name)
        .step();
}

// Does not look whether the name is taken; callers do that first. The id returned is the row id of
// this insert, so it must be read before anything else is inserted on the connection.
std::uint32_t insertExtension(db::Database &db, std::int64_t server, const ExtensionDef &def,
                              std::optional<std::int64_t> load)
{
    db.query("INSERT INTO ncp_extensions (server_id, module_id, name, major, minor, revision) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             server, load, def.name, def.majorVersion, def.minorVersion, def.revision)
        .run();
    return std::uint32_t(db.lastInsertId());
}

// Agents loaded before the module table knew what modules say of themselves take it from their
// class, as they would when loaded again.
void describeLoadedAgents(db::Database &db)
{
    // The rows are gathered first, and the inner block ends the SELECT before the loop updates the
    // same table.
    QList<std::pair<std::int64_t, QString>> rows;
    {
        auto s = db.query("SELECT id, file_name FROM loaded_modules");
        while (s.step())
            rows.append({s.int64(0), s.text(1)});
    }
    for (const auto &[id, fileName] : rows) {
        const std::optional<ModuleClass> c = ModuleRegistry::instance().find(fileName);
        // A module without a registered class keeps its row as it is.
        if (!c)
            continue;
        const ModuleHeader h = headerOf(*c);
        // The date is stored as one decimal number: 17 March 1998 becomes 19980317, and an invalid
        // date becomes 0.
        const int date =
            h.date.isValid() ? h.date.year() * 10000 + h.date.month() * 100 + h.date.day() : 0;
        db.query("UPDATE loaded_modules SET description = ?, copyright = ?, module_type = ?, "
                 "major = ?, minor = ?, revision = ?, module_date = ? WHERE id = ?",
                 h.description, h.copyright, h.type, h.majorVersion, h.minorVersion, h.revision,
                 date, id)
            .run();
    }
}

} // namespace

// The switch has no default, so a compiler can warn when a new error lacks its text; the last
// return serves values outside the enumeration. The texts are literals and need no freeing.
const char *describe(ModuleError error)
{
    switch (error) {
    case ModuleError::None:
        return "no error";
    case ModuleError::NoSuchServer:
        return "no such server";
    case ModuleError::FileMissing:
        return "no module file of that name was found";
    case ModuleError::UnknownModule:
        return "no module class has that file name";
    case ModuleError::AlreadyLoaded:
        return "the module is loaded already";
    case ModuleError::NotLoaded:
        return "the module is not loaded";
    case ModuleError::ExtensionTaken:
        return "an extension of the module is registered already";
    case ModuleError::BadHeader:
        return "the file is no loadable module";
    case ModuleError::FailsToStart:
        return "the module failed to start";
    case ModuleError::NeedsModule:
        return "a module it needs is not loaded";
    case ModuleError::UnloadRefused:
        return "the module cannot be unloaded";
    }
    return "unknown error";
}

// The file is looked for before the class, so a name that has neither reports FileMissing. Both
// tests come before loadFile, and a failure in them changes nothing.
ModuleError loadSystemModule(db::Database &db, const servers::Server &server,
                             const QString &fileName, const QDateTime &now)
{
    const QString path = findSystemFile(labFolder(db), server.name, fileName);
    if (path.isEmpty())
        return ModuleError::FileMissing;
    if (!ModuleRegistry::instance().find(fileName))
        return ModuleError::UnknownModule;
    return loadFile(db, server, path, fileName, {}, now);
}

// A bare extension blocks the class just as another module's does. A class without extensions
// passes.
bool extensionsFree(db::Database &db, std::int64_t server, const ModuleClass &moduleClass)
{
    for (const ExtensionDef &def : moduleClass.extensions)
        if (nameTaken(db, server, def.name))
            return false;
    return true;
}

// Relies on extensionsFree having been asked in the same transaction, since the inserts do not
// test the names themselves.
void registerExtensions(db::Database &db, std::int64_t server, std::int64_t load,
                        const ModuleClass &moduleClass)
{
    for (const ExtensionDef &def : moduleClass.extensions)
        insertExtension(db, server, def, load);
}

QList<LoadedModule> loaded(db::Database &db, std::int64_t server)
{
    QList<LoadedModule> list;
    {
        auto s = db.query("SELECT id, file_name, load_time FROM loaded_modules WHERE server_id = ? "
                          "ORDER BY id",
                          server);
        while (s.step())
            list.append(LoadedModule{
                s.int64(0), s.text(1), QDateTime::fromMSecsSinceEpoch(s.int64(2), Qt::UTC), {}});
    }
    // Extensions are handed out by load id: with loads 4 and 7, one registered by 7 goes to the
    // second entry. A bare extension has no load, equals neither and is left out.
    for (const Extension &e : extensions(db, server))
        for (LoadedModule &m : list)
            if (e.load == m.load)
                m.extensions.append(e.name);
    return list;
}

QList<std::int64_t> loads(db::Database &db, std::int64_t server)
{
    QList<std::int64_t> list;
    auto s = db.query("SELECT id FROM loaded_modules WHERE server_id = ? ORDER BY id", server);
    while (s.step())
        list.append(s.int64(0));
    return list;
}

// Ordered by load across the whole lab, so the entries of different servers may be mixed.
QList<std::pair<std::int64_t, std::int64_t>> everyLoad(db::Database &db)
{
    QList<std::pair<std::int64_t, std::int64_t>> list;
    auto s = db.query("SELECT server_id, id FROM loaded_modules ORDER BY id");
    while (s.step())
        list.append({s.int64(0), s.int64(1)});
    return list;
}

void placeModuleFile(db::Database &db, const servers::Server &server, const QString &fileName,
                     const QByteArray &bytes, const QDateTime &modified)
{
    placeSystemFile(labFolder(db), server.name, fileName,
                    bytes.isEmpty() ? moduleImage(fileName) : bytes, modified);
    // A file the volume knew already keeps its entry; the entry must show the new file's date,
    // as the server would after the file was replaced.
    fs::Location location;
    // resolve fills location, so it must succeed before row is asked. If either finds nothing,
    // there is no old entry to correct and only the file has been written.
    if (fs::resolve(db, server, std::nullopt, toOem("SYS:SYSTEM\\" + fileName), fs::Match::Any,
                    location) == 0 &&
        fs::detail::row(db, location.volume, location.path)) {
        nwc::ModifyDosInfo info;
        info.modifyDate = fs::dosDate(modified);
        info.modifyTime = fs::dosTime(modified);
        fs::modify(db, location, nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME, info);
    }
}

// SQLite keeps the highest id of an AUTOINCREMENT table here even after rows are deleted. With
// loads 1 to 3 made and 3 unloaded the answer is still 3, where the largest id left in the table
// would be 2.
std::int64_t newestLoad(db::Database &db)
{
    auto s = db.query("SELECT seq FROM sqlite_sequence WHERE name = 'loaded_modules'");
    return s.step() ? s.int64(0) : 0;
}

// Stored with no load, which is what marks the extension as bare and keeps it out of the lists
// that loaded builds.
std::uint32_t addExtension(db::Database &db, std::int64_t server, const ExtensionDef &def)
{
    if (def.name.isEmpty())
        throw LabError("an extension needs a name");
    if (nameTaken(db, server, def.name))
        throw LabError("the extension " + def.name.toStdString() + " is registered already");
    return insertExtension(db, server, def, std::nullopt);
}

std::optional<Extension> extensionByName(db::Database &db, std::int64_t server,
                                         const QByteArray &name)
{
    const QList<Extension> found = selectExtensions(db, "AND e.name = ?", server, name);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The server is part of the condition, so the id of another server's extension finds nothing.
std::optional<Extension> extensionById(db::Database &db, std::int64_t server, std::uint32_t id)
{
    const QList<Extension> found = selectExtensions(db, "AND e.id = ?", server, id);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Extension> extensions(db::Database &db, std::int64_t server)
{
    // The condition is true for the bound 1; it only uses up the placeholder that selectExtensions
    // demands.
    return selectExtensions(db, "AND ? IS NOT NULL", server, 1);
}

db::LaterSteps migrationSteps()
{
    // Version 5 gave the module table what modules say of themselves.
    return {{5, describeLoadedAgents}};
}

} // namespace lab::server::modules
