/*
 * Keeps each server's loaded modules as rows of loaded_modules, and loads and unloads them. A load
 * line is split into path and arguments, the path is turned into a file on disk, and the file's
 * header, or the class registered under its name, supplies the row that is written. Names are
 * compared exactly in SQL, so they are put in capitals before they are stored or looked up.
 * Unloading finds the row by name, asks whether anything holds the module, then deletes its
 * extensions and the row. The two sides share the servers row's last number and the NCP
 * extensions, which hang on the row's id and not on the module number.
 */
#include "lab/server/ServerModules.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DosPartition.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <nwclient/CompletionCodes.h>

namespace lab::server::modules {

using modules::ModuleError;

namespace {

// What the loader tries after ".NLM" for a name without an extension, as "LOAD NE2000" loads
// the LAN driver NE2000.LAN.
constexpr const char *DriverSuffixes[] = {".LAN", ".HAM", ".CDM", ".DSK", ".NAM"};

// readModule reads these by position, so a column added or moved here has to change there too.
constexpr const char *ModuleColumns =
    "module_number, file_name, description, copyright, module_type, major, minor, revision, "
    "module_date, flags, arguments, load_time";

// Dates are kept as yyyymmdd, 0 for none.
int dateValue(const QDate &date)
{
    // September 3, 1999 becomes 1999 * 10000 + 9 * 100 + 3 = 19990903, which also sorts by date as
    // a plain number.
    return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
}

QDate dateOf(int value)
{
    // 19990903 splits into 1999, 9 and 3. The 0 kept for no date gives year 0, month 0, day 0,
    // which QDate holds as invalid, so versionLine leaves the date out.
    return QDate(value / 10000, value / 100 % 100, value % 100);
}

Module readModule(const db::Statement &s)
{
    // The indexes follow the order of ModuleColumns, from 0 for the number to 11 for the load
    // time, which is kept in milliseconds since the epoch and read back as UTC.
    Module m;
    m.number = std::uint32_t(s.int64(0));
    m.fileName = s.text(1);
    m.description = s.text(2);
    m.copyright = s.text(3);
    m.type = std::uint32_t(s.int64(4));
    m.majorVersion = std::uint32_t(s.int64(5));
    m.minorVersion = std::uint32_t(s.int64(6));
    m.revision = std::uint32_t(s.int64(7));
    m.date = dateOf(s.integer(8));
    m.flags = std::uint32_t(s.int64(9));
    m.arguments = s.text(10);
    m.loadTime = QDateTime::fromMSecsSinceEpoch(s.int64(11), Qt::UTC);
    return m;
}

// Wants the full name with its extension, in capitals, as loadFile stores it; callers convert
// first.
std::optional<Module> selectByFileName(db::Database &db, std::int64_t server,
                                       const QString &fileName)
{
    auto s = db.query((std::string("SELECT ") + ModuleColumns +
                       " FROM loaded_modules WHERE server_id = ? AND file_name = ?")
                          .c_str(),
                      server, fileName);
    if (!s.step())
        return std::nullopt;
    return readModule(s);
}

// The last part of a path: "MONITOR.NLM" of "SYS:SYSTEM\MONITOR.NLM".
QString namePart(const QString &path)
{
    // Without any separator all three searches give -1, so the cut falls before the first
    // character and the whole name comes back.
    const qsizetype cut =
        std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
    return path.mid(cut + 1);
}

// The file names a typed name may stand for, best first. A name with a dot is taken as it is:
// "ne2000.lan" gives NE2000.LAN alone, while "ne2000" gives NE2000.NLM, then NE2000.LAN and the
// other driver suffixes.
QStringList candidates(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper.contains(u'.'))
        return {upper};
    QStringList list{upper + QStringLiteral(".NLM")};
    for (const char *suffix : DriverSuffixes)
        list.append(upper + QLatin1String(suffix));
    return list;
}

// Tells "C:\NWSERVER" from "SYS:PUBLIC" by the colon in second place, so a volume name of a single
// letter would count as a drive.
bool isDrivePath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

// The file name in folder, a volume path or a path on the DOS partition; empty when there is
// no such file.
QString fileIn(db::Database &db, const servers::Server &server, bool dos, const QString &folder,
               const QString &name)
{
    const QString path = folder + u'\\' + name;
    if (dos) {
        const QString lab = labFolder(db);
        // The path comes back whether or not the file exists, and empty when it is not on C: or
        // leaves it, hence both tests below; a folder of that name does not count as a module
        // file.
        const QString file = console::dosPartitionFile(lab, server.name, path);
        return !file.isEmpty() && disk::kind(lab, file) == disk::Kind::File ? file : QString();
    }
    fs::Location at;
    if (fs::resolve(db, server, std::nullopt, toOem(path), fs::Match::Any, at) != nwc::cc::Success)
        return {};
    const std::optional<fs::Entry> e = fs::entry(db, at);
    return e && !e->directory ? at.diskPath() : QString();
}

} // namespace

QList<Module> table(db::Database &db, std::int64_t server)
{
    QList<Module> list;
    auto s = db.query((std::string("SELECT ") + ModuleColumns +
                       " FROM loaded_modules WHERE server_id = ? ORDER BY module_number")
                          .c_str(),
                      server);
    while (s.step())
        list.append(readModule(s));
    return list;
}

std::optional<Module> byNumber(db::Database &db, std::int64_t server, std::uint32_t number)
{
    auto s = db.query((std::string("SELECT ") + ModuleColumns +
                       " FROM loaded_modules WHERE server_id = ? AND module_number = ?")
                          .c_str(),
                      server, number);
    if (!s.step())
        return std::nullopt;
    return readModule(s);
}

std::optional<Module> byName(db::Database &db, std::int64_t server, const QString &name)
{
    const QString file = namePart(name.trimmed());
    // An empty name, or a path that ends in a separator, must stop here, or candidates would make
    // ".NLM" of it.
    if (file.isEmpty())
        return std::nullopt;
    // The first candidate that is loaded wins, so with both NE2000.NLM and NE2000.LAN loaded,
    // "NE2000" means the NLM.
    for (const QString &candidate : candidates(file))
        if (auto m = selectByFileName(db, server, candidate))
            return m;
    return std::nullopt;
}

QString findModuleFile(db::Database &db, const servers::Server &server, const QString &path,
                       QString &fileName)
{
    QString p = path.trimmed();
    p.replace(u'/', u'\\');
    const QString name = namePart(p);
    if (name.isEmpty())
        return {};
    // What is left before the name: "SYS:SYSTEM\" of "SYS:SYSTEM\MONITOR", or "SYS:" of
    // "SYS:MONITOR". The closing backslash goes because fileIn puts its own in. A path of just a
    // backslash and a name ends with an empty folder and is searched for like a bare name.
    QString folder = p.left(p.size() - name.size());
    if (folder.endsWith(u'\\'))
        folder.chop(1);
    const QString lab = labFolder(db);
    const QList<console::SearchPath> searchPaths =
        folder.isEmpty() ? console::searchPaths(db, server) : QList<console::SearchPath>();
    // Names are the outer loop and places the inner one: NE2000.NLM in the last search path is
    // found before NE2000.LAN in SYS:SYSTEM. A path with a folder is looked for in that folder
    // alone.
    for (const QString &candidate : candidates(name)) {
        QString found;
        if (!folder.isEmpty()) {
            found = fileIn(db, server, isDrivePath(folder), folder, candidate);
        } else {
            found = findSystemFile(lab, server.name, candidate);
            for (qsizetype i = 0; found.isEmpty() && i < searchPaths.size(); ++i)
                found = fileIn(db, server, searchPaths[i].kind != console::VolumePathKind,
                               searchPaths[i].path, candidate);
        }
        if (!found.isEmpty()) {
            // Set on success only; a caller must not read it when the result is empty.
            fileName = candidate;
            return found;
        }
    }
    return {};
}

ModuleError load(db::Database &db, const servers::Server &server, const QString &commandLine,
                 const QDateTime &now)
{
    const QString line = commandLine.trimmed();
    // The first blank or tab ends the path, so a path cannot hold blanks: "NE2000 PORT=300 INT=5"
    // loads NE2000 with the arguments "PORT=300 INT=5".
    const qsizetype space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString path = space < 0 ? line : line.left(space);
    const QString arguments = space < 0 ? QString() : line.mid(space).trimmed();
    QString fileName;
    const QString file = findModuleFile(db, server, path, fileName);
    if (file.isEmpty())
        return ModuleError::FileMissing;
    return loadFile(db, server, file, fileName, arguments, now);
}

ModuleError loadFile(db::Database &db, const servers::Server &server, const QString &diskPath,
                     const QString &fileName, const QString &arguments, const QDateTime &now)
{
    const QString name = namePart(fileName).toUpper();
    if (name.isEmpty())
        return ModuleError::FileMissing;
    // One row for each file name on a server: the same name from another folder counts as loaded
    // already.
    if (selectByFileName(db, server.key, name))
        return ModuleError::AlreadyLoaded;
    QFile file;
    if (!disk::open(file, labFolder(db), diskPath, QIODevice::ReadOnly))
        return ModuleError::FileMissing;
    // Only the start of the file is read, as far as a header can reach.
    std::optional<ModuleHeader> header = readModuleHeader(file.read(MaxModuleHeaderSize));
    const std::optional<ModuleClass> moduleClass = ModuleRegistry::instance().find(name);
    // The suite's agents are known by their class, so that a copy the setup program ships
    // (bytes the lab does not look into) runs all the same.
    if (!header && !moduleClass)
        return ModuleError::BadHeader;
    if (!header)
        header = headerOf(*moduleClass);
    // Tested on whichever header is in use, so a file's own valid header decides over what its
    // class says.
    if (header->flags & ModuleFailsToStart)
        return ModuleError::FailsToStart;
    const bool servesPartition = header->flags & ModuleMountsDosPartition;
    if (servesPartition && server.major < dospartition::FirstMajorVersion)
        return ModuleError::FailsToStart;
    if (moduleClass) {
        for (const QString &needed : moduleClass->needs)
            if (!selectByFileName(db, server.key, needed.toUpper()))
                return ModuleError::NeedsModule;
        if (!modules::extensionsFree(db, server.key, *moduleClass))
            return ModuleError::ExtensionTaken;
    }

    // Every refusal comes before this first write, so a failed load uses up no number and leaves
    // no row. The last number is kept with the server and not taken from the table: after module 8
    // is loaded and unloaded, the next one is 9.
    auto last = db.query("SELECT last_module_number FROM servers WHERE id = ?", server.key);
    const std::int64_t number = last.step() ? last.int64(0) + 1 : 1;
    db.query("UPDATE servers SET last_module_number = ? WHERE id = ?", number, server.key).run();
    // A header without a valid date takes the file's modification day, in UTC so that the day does
    // not depend on the host's time zone.
    const QDate date = header->date.isValid()
                           ? header->date
                           : file.fileTime(QFileDevice::FileModificationTime).toUTC().date();
    db.query("INSERT INTO loaded_modules (server_id, file_name, load_time, module_number, "
             "description, copyright, module_type, major, minor, revision, module_date, flags, "
             "arguments) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             server.key, name, now.toMSecsSinceEpoch(), number, header->description,
             header->copyright, header->type, header->majorVersion, header->minorVersion,
             header->revision, dateValue(date), header->flags, arguments)
        .run();
    // Has to follow the INSERT directly, since lastInsertId is the id of the newest row; unload
    // later deletes the extensions by that id.
    if (moduleClass)
        modules::registerExtensions(db, server.key, db.lastInsertId(), *moduleClass);
    qCInfo(db::logAgents) << "loaded" << name << "on" << server.name << "as module" << number;
    if (servesPartition)
        dospartition::started(db, server, now);
    return ModuleError::None;
}

QString unloadRefusal(db::Database &db, const servers::Server &server, const Module &module)
{
    QStringList users;
    for (const Module &other : table(db, server.key)) {
        // Dependencies are known from classes alone, so a loaded module without a class holds
        // nothing. The name is compared in any case because needs is not put in capitals here.
        const auto otherClass = ModuleRegistry::instance().find(other.fileName);
        if (otherClass && otherClass->needs.contains(module.fileName, Qt::CaseInsensitive))
            users.append(other.fileName);
    }
    const QString cannot = QStringLiteral("Module %1 cannot be unloaded: ").arg(module.fileName);
    // Being in use comes before the module's own refusal and applies even to a module without the
    // refusing flag.
    if (!users.isEmpty())
        return cannot + QStringLiteral("it is in use by ") + users.join(QStringLiteral(", "));
    if (!(module.flags & ModuleRefusesUnload))
        return {};
    // The flag has already decided that the module stays; its type only picks the reason shown.
    switch (module.type) {
    case ModuleTypeOs:
    case ModuleTypePagedHighOs:
        return cannot + QStringLiteral("it is part of the operating system");
    case ModuleTypeDiskDriver:
    case ModuleTypeHostAdapter:
    case ModuleTypeCustomDevice:
        return cannot + QStringLiteral("it drives disks that hold mounted volumes");
    case ModuleTypeNameSpace:
        return cannot + QStringLiteral("mounted volumes use its name space");
    case ModuleTypeLanDriver:
        return cannot + QStringLiteral("protocols are bound to its boards");
    default:
        return cannot + QStringLiteral("its check-unload routine refused");
    }
}

ModuleError unload(db::Database &db, const servers::Server &server, const QString &name,
                   QString *why)
{
    const std::optional<Module> module = byName(db, server.key, name);
    if (!module)
        return ModuleError::NotLoaded;
    const QString refusal = unloadRefusal(db, server, *module);
    if (!refusal.isEmpty()) {
        if (why)
            *why = refusal;
        return ModuleError::UnloadRefused;
    }
    auto load = db.query("SELECT id FROM loaded_modules WHERE server_id = ? AND file_name = ?",
                         server.key, module->fileName);
    // A row is sure to be there: byName has just read it within the same transaction.
    load.step();
    const std::int64_t id = load.int64(0);
    // Named here as well as by the foreign key, so that a lab changed by a tool that left
    // foreign keys off keeps no extension of a module that is gone.
    db.query("DELETE FROM ncp_extensions WHERE module_id = ?", id).run();
    db.query("DELETE FROM loaded_modules WHERE id = ?", id).run();
    qCInfo(db::logAgents) << "unloaded" << module->fileName << "from" << server.name;
    // Asked after the row is deleted, so that the answer is about the modules that remain; the
    // partition stops when none of them serves it.
    if ((module->flags & ModuleMountsDosPartition) && !dospartition::served(db, server.key))
        dospartition::stopped(db, server);
    return ModuleError::None;
}

QString versionLine(const Module &module)
{
    // The minor number is padded to two digits: 4, 11 and revision 1 give "Version 4.11a", while 5
    // and 2 give "Version 5.02".
    QString text = QStringLiteral("Version %1.%2")
                       .arg(module.majorVersion)
                       .arg(module.minorVersion, 2, 10, QLatin1Char('0'));
    // Revisions 1 to 26 map to a to z; 0 and anything higher show no letter.
    if (module.revision > 0 && module.revision <= 26)
        text += QChar(u'a' + char16_t(module.revision - 1));
    if (module.date.isValid())
        text += QStringLiteral("  ") +
                QLocale::c().toString(module.date, QStringLiteral("MMMM d, yyyy"));
    return text;
}

nwc::Completion completionOf(ModuleError error)
{
    switch (error) {
    case ModuleError::None:
        return nwc::cc::Success;
    case ModuleError::NoSuchServer:
        return nwc::cc::InvalidConnection;
    case ModuleError::FileMissing:
        return nwc::cc::ModuleNotFound;
    case ModuleError::AlreadyLoaded:
        return nwc::cc::ModuleAlreadyLoaded;
    case ModuleError::NotLoaded:
        return nwc::cc::ModuleNotLoaded;
    case ModuleError::UnloadRefused:
        return nwc::cc::ModuleUnloadRefused;
    // These five share one code, so a caller that needs the exact cause must look at the
    // ModuleError itself.
    case ModuleError::UnknownModule:
    case ModuleError::ExtensionTaken:
    case ModuleError::BadHeader:
    case ModuleError::FailsToStart:
    case ModuleError::NeedsModule:
        return nwc::cc::ModuleLoadFailed;
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets a
    // compiler warn when a new error is not mapped.
    return nwc::cc::ModuleLoadFailed;
}

} // namespace lab::server::modules
