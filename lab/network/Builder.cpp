/*
 * Fills a lab's database and disk folders with a described network: directory trees and objects,
 * servers, volumes, files, modules, connections and counters. The methods first turn names into
 * keys (treeKey for trees, servers::require for servers, locate and makeParents for volume paths,
 * idOn for object ids), then hand the work to the lab::server functions and turn their refusals
 * into LabError. Things must exist before a later call names them: a tree before its objects, a
 * server before its volumes, files and stations. Two pieces of state are shared: now_, the one
 * moment the build takes as the present, and folders_, the folder names that file() reuses between
 * calls and that other methods drop when they may change a folder behind its back.
 */
#include "lab/network/Builder.h"

#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/Modules.h"
#include "lab/server/Oem.h"
#include "lab/server/Scheduler.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/ServerModules.h"
#include "lab/server/ServerTime.h"
#include "lab/server/Servers.h"
#include "lab/server/Simulation.h"
#include "lab/server/SystemFolder.h"
#include "lab/server/Workstation.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nwclient/Bindery.h>
#include <nwclient/CompletionCodes.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace lab::network {

namespace {

// Gives UTF-8 for the messages of LabError, which are built from std::string.
std::string str(const QString &s)
{
    return s.toStdString();
}

// A volume path taken apart: "SYS:PUBLIC\X" is SYS with PUBLIC and X.
struct VolumePath
{
    QString volume;
    // In order from the root of the volume down; empty when the path names the root itself, as
    // "SYS:" does.
    QStringList names;
};

VolumePath splitPath(const QString &path)
{
    const qsizetype colon = path.indexOf(u':');
    // Refuses both a path without a colon (-1) and one with nothing before it (0), so volume is
    // not empty in what is returned.
    if (colon <= 0)
        throw server::LabError("not a volume path: " + str(path));
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    // Either slash separates, and empty parts are dropped, so "SYS:\PUBLIC\\X" and "SYS:PUBLIC/X"
    // both give PUBLIC and X.
    return VolumePath{path.left(colon), path.mid(colon + 1).split(separator, Qt::SkipEmptyParts)};
}

// The child of a directory named name, as building names it: by long name in any case, or on
// a DOS-only volume by its DOS name in any case.
std::optional<server::fs::Location> childNamed(db::Database &db, const server::fs::Location &dir,
                                               const QString &name)
{
    // Both sides go through nameKey, which makes the comparison independent of case. The stored
    // names are in the OEM character set and have to be converted before that.
    const QString key = db::nameKey(name);
    for (const server::fs::Entry &e : server::fs::children(db, dir))
        if (db::nameKey(server::fromOem(e.longName)) == key)
            return server::fs::Location{dir.volume, e.path};
    // No match is not an error here: locate throws on it, while makeParents and directory create
    // the missing folder.
    return std::nullopt;
}

// Whatever changes a directory's entries on the disk changes this record of it.
std::array<std::int64_t, 6> stampOf(const QString &folder)
{
    struct statx st;
    if (statx(AT_FDCWD, QFile::encodeName(folder).constData(), AT_SYMLINK_NOFOLLOW,
              STATX_BASIC_STATS, &st) != 0)
        return {};
    // The inode number tells a folder from another one put in its place under the same name, and
    // the nanoseconds tell apart changes made within one second. namesIn compares the six values
    // as a whole.
    return {std::int64_t(st.stx_ino), std::int64_t(st.stx_size), st.stx_mtime.tv_sec,
            st.stx_mtime.tv_nsec,     st.stx_ctime.tv_sec,       st.stx_ctime.tv_nsec};
}

// Whether the disk that holds folder has less room than needed.
bool diskFull(const QString &folder, qint64 needed)
{
    struct statvfs st;
    // An unknown folder or a failed query counts as not full, so the error message then simply
    // leaves the disk out.
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // One fragment is added to what is needed, so that a step that wrote no counted bytes still
    // finds a disk without free space full. With 4096-byte fragments and needed 0, no free
    // fragment gives 0 < 4096, full; one free fragment gives 4096 < 4096, not full.
    return qint64(st.f_bavail) * qint64(st.f_frsize) < needed + qint64(st.f_frsize);
}

// disk: the folder the step wrote into, and needed what it wrote, so that a write the disk had
// no room for says so.
void check(nwc::Completion rc, const char *what, const QString &path, const QString &disk = {},
           qint64 needed = 0)
{
    // Tested apart from other failures because a taken name deserves a plain sentence instead of a
    // completion code.
    if (rc == nwc::cc::FileExists)
        throw server::LabError(std::string(what) + " " + str(path) + ": the name is taken");
    if (rc == nwc::cc::Success)
        return;
    std::string message =
        std::string(what) + " " + str(path) + " failed with " + str(server::codeText(rc));
    // The disk is looked at after the failure, so this is a likely cause added to the code and not
    // a test made beforehand. Callers that pass no disk get the message without it.
    if (diskFull(disk, needed))
        message += ": the disk holding the lab is full (" + str(disk) + ")";
    throw server::LabError(message);
}

} // namespace

// now is kept for the whole build, so things made by different calls bear the same time however
// long the build runs.
Builder::Builder(db::Database &db, const QDateTime &now) : db_(db), now_(now) {}

// Looks the tree up by name at each call and throws when there is none; nothing here creates a
// tree on the way, unlike containers.
std::int64_t Builder::treeKey(const QString &tree)
{
    auto key = lab::server::directory::findTree(db_, tree);
    if (!key)
        throw server::LabError("no tree " + str(tree));
    return *key;
}

void Builder::tree(const QString &name)
{
    lab::server::directory::createTree(db_, name);
}

void Builder::defaultNameContext(const QString &tree, const QString &container)
{
    // The key is needed twice, for the container and for the context itself, and fetching it first
    // makes an unknown tree fail before a container is made.
    const std::int64_t t = treeKey(tree);
    server::conntable::setDefaultNameContext(
        db_, t, lab::server::directory::ensureContainer(db_, t, container));
}

server::directory::Key Builder::container(const QString &tree, const QString &name)
{
    return lab::server::directory::ensureContainer(db_, treeKey(tree), name);
}

server::directory::Key Builder::object(const QString &tree, const QString &name,
                                       const QString &baseClass)
{
    return lab::server::directory::createObject(db_, treeKey(tree), name, baseClass);
}

// An ordinary object of class User with a password set on it. setPassword is called for the
// default empty password as well, so a user made here has gone through it in either case.
server::directory::Key Builder::user(const QString &tree, const QString &name,
                                     const QString &password)
{
    const lab::server::directory::Key key = object(tree, name, QStringLiteral("User"));
    lab::server::directory::setPassword(db_, key, password);
    return key;
}

QList<server::directory::Key> Builder::bulkObjects(const QString &tree, const QString &container,
                                                   const QString &baseClass,
                                                   const QStringList &names)
{
    const std::int64_t t = treeKey(tree);
    // The container is looked up or made once for the whole list, where object() resolves a full
    // name for each object. The names here are therefore those of the leaves alone.
    return lab::server::directory::createObjects(
        db_, lab::server::directory::ensureContainer(db_, t, container), baseClass, names);
}

// Prepares three lists of equal length, creates the users from the first and then adds the other
// two as attributes, one statement of work per list instead of one call per user. The names depend
// on nothing but count and prefix, so the same arguments give the same users in each build.
QList<server::directory::Key> Builder::bulkUsers(const QString &tree, const QString &container,
                                                 int count, const QString &prefix)
{
    static const char *const givenNames[] = {"Aino",  "Eero",  "Helmi",  "Ilkka",  "Kaisa",
                                             "Lauri", "Maija", "Oskari", "Riikka", "Veikko"};
    static const char *const surnames[] = {"Aalto", "Heino",    "Koski", "Laine",    "Mattila",
                                           "Niemi", "Rantanen", "Salo",  "Toivonen", "Virtanen"};
    // Numbers are padded to at least five digits, or to the width of count if that is more, so
    // that the names sort in number order. A count of 250 gives USER00001 to USER00250; a count of
    // 1000000 needs seven digits and starts at USER0000001.
    const int digits = std::max(5, int(QString::number(count).size()));
    QStringList names, given, family;
    names.reserve(count);
    given.reserve(count);
    family.reserve(count);
    for (int i = 1; i <= count; ++i) {
        names.append(prefix + QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0')));
        // The units digit of i picks the given name and the tens digit the surname: i = 25 takes
        // entry 5 of the first table and entry 2 of the second. That makes a hundred pairs, after
        // which they repeat, so 101 has the pair of 1; the object names stay distinct.
        given.append(QLatin1String(givenNames[i % std::size(givenNames)]));
        family.append(QLatin1String(surnames[(i / 10) % std::size(surnames)]));
    }
    // The keys come back in the order of names, which is what lets given and family be matched to
    // them by position below.
    const QList<lab::server::directory::Key> keys =
        bulkObjects(tree, container, QStringLiteral("User"), names);
    lab::server::directory::addValueToEach(db_, keys, QStringLiteral("Given Name"),
                                           lab::server::directory::SyntaxCaseIgnoreString, given);
    lab::server::directory::addValueToEach(db_, keys, QStringLiteral("Surname"),
                                           lab::server::directory::SyntaxCaseIgnoreString, family);
    return keys;
}

server::directory::Key Builder::group(const QString &tree, const QString &name,
                                      const QStringList &members)
{
    // The group has to exist before addMembers runs, since that looks it up again by name.
    const lab::server::directory::Key key = object(tree, name, QStringLiteral("Group"));
    if (!members.isEmpty())
        addMembers(tree, name, members);
    return key;
}

// Writes both sides of the relation: the group's key on each member inside the loop, and the
// members' keys on the group in one call after it. A member that does not exist throws in the
// middle of the loop, when earlier members already have their value; the rollback of the build's
// transaction takes that back.
void Builder::addMembers(const QString &tree, const QString &group, const QStringList &members)
{
    const std::int64_t t = treeKey(tree);
    const lab::server::directory::Key g = lab::server::directory::require(db_, t, group);
    QList<lab::server::directory::Value> values;
    values.reserve(members.size());
    for (const QString &m : members) {
        const lab::server::directory::Key member = lab::server::directory::require(db_, t, m);
        // A distinguished-name value carries the key of the object and no text; attribute() fills
        // the pair the other way round.
        values.append(lab::server::directory::Value{{}, member});
        lab::server::directory::addValues(db_, member, QStringLiteral("Group Membership"),
                                          lab::server::directory::SyntaxDistinguishedName,
                                          {lab::server::directory::Value{{}, g}});
    }
    lab::server::directory::addValues(db_, g, QStringLiteral("Member"),
                                      lab::server::directory::SyntaxDistinguishedName, values);
}

void Builder::attribute(const QString &tree, const QString &object, const QString &attribute,
                        const QStringList &values, int syntax)
{
    // With this syntax the strings are names of objects and must be resolved to keys, so they
    // cannot be stored as text like the rest.
    if (syntax == lab::server::directory::SyntaxDistinguishedName)
        return dnAttribute(tree, object, attribute, values);
    const lab::server::directory::Key key =
        lab::server::directory::require(db_, treeKey(tree), object);
    QList<lab::server::directory::Value> list;
    for (const QString &v : values)
        list.append(lab::server::directory::Value{v, std::nullopt});
    lab::server::directory::addValues(db_, key, attribute, syntax, list);
}

// Resolves the object and then each name before anything is written, so an unknown name throws
// with no value added by this call.
void Builder::dnAttribute(const QString &tree, const QString &object, const QString &attribute,
                          const QStringList &objects)
{
    const std::int64_t t = treeKey(tree);
    const lab::server::directory::Key key = lab::server::directory::require(db_, t, object);
    QList<lab::server::directory::Value> list;
    for (const QString &o : objects)
        list.append(lab::server::directory::Value{{}, lab::server::directory::require(db_, t, o)});
    lab::server::directory::addValues(db_, key, attribute,
                                      lab::server::directory::SyntaxDistinguishedName, list);
}

void Builder::password(const QString &tree, const QString &object, const QString &password)
{
    lab::server::directory::setPassword(
        db_, lab::server::directory::require(db_, treeKey(tree), object), password);
}

// Creates the server, then its first volume and its first search path, so that a new server can
// take module files and events in SYS:SYSTEM without a call to volume().
void Builder::server(const server::ServerSettings &settings)
{
    const server::servers::Server s = server::servers::create(db_, settings);
    server::fs::VolumeSettings sys;
    sys.server = s.name;
    sys.name = QStringLiteral("SYS");
    sys.number = 0;
    // Long names came with 4.x; the extended figures with 4.11.
    sys.longNameSpace = s.major >= 4;
    // The first test covers later major versions whose minor number is below 11. So 4.10 has long
    // names without the extended figures, 4.11 and 5.0 have both, and 3.12 has neither.
    sys.extendedFigures = s.major > 4 || (s.major == 4 && s.minor >= 11);
    server::fs::createVolume(db_, server::labFolder(db_), sys);
    // Where every server looks for modules from the day it was installed.
    server::console::addSearchPath(db_, s,
                                   {server::console::VolumePathKind, QStringLiteral("SYS:SYSTEM")});
}

void Builder::serverUp(const QString &server, bool up)
{
    server::servers::setUp(db_, server::servers::require(db_, server).key, up);
}

void Builder::binderyObject(const QString &server, const QString &name, std::uint16_t type,
                            const QString &password)
{
    server::servers::createBinderyObject(db_, server::servers::require(db_, server), name, type,
                                         password);
}

// The connection number comes back through ref, which is meaningful only when the result is 0; any
// other result throws before ref is returned.
nwc::ConnRef Builder::attach(const QString &server)
{
    nwc::ConnRef ref = 0;
    if (server::workstation::attach(db_, server, now_, server::conntable::Lifetime::Permanent,
                                    ref) != 0)
        throw server::LabError("cannot attach to " + str(server));
    return ref;
}

nwc::ConnRef Builder::login(const server::LoginRequest &request)
{
    nwc::ConnRef ref = 0;
    const nwc::Completion rc = server::workstation::login(db_, request, now_, ref);
    // The request may name a server or a tree. The message gives the server when there is one and
    // the tree otherwise.
    if (rc != 0)
        throw server::LabError("login of " + str(request.user) + " to " +
                               str(request.server.isEmpty() ? request.tree : request.server) +
                               " failed with " + str(server::codeText(rc)));
    return ref;
}

void Builder::identity(const QString &tree, const QString &user)
{
    server::conntable::setIdentity(db_, lab::server::directory::require(db_, treeKey(tree), user));
}

// Adds the connection and answers its number. Without a user it has object id 0 and no
// authentication; with one, idOn finds the id in the server's tree or bindery, and the kind of
// authentication follows the same distinction, so the two agree.
std::uint32_t Builder::station(const QString &server, const QString &user)
{
    const server::servers::Server s = server::servers::require(db_, server);
    if (user.isEmpty())
        return server::conntable::addStation(db_, s.key, now_, 0, server::AuthNone);
    return server::conntable::addStation(db_, s.key, now_, idOn(server, user),
                                         s.isNds() ? server::AuthNds : server::AuthBindery);
}

void Builder::moduleFile(const QString &server, const QString &fileName, const QByteArray &bytes,
                         const QDateTime &modified)
{
    // The file is written without going through file(), so the names kept for its folder may no
    // longer match.
    folders_.clear();
    server::modules::placeModuleFile(db_, server::servers::require(db_, server), fileName, bytes,
                                     modified.isValid() ? modified : now_);
}

// Takes the records by value because scheduling changes them; the caller's list stays as it was.
// The finished list is encoded into one file and written by file(), which replaces an event file
// already there.
void Builder::schedulerEvents(const QString &server, QList<nwc::ribo::EventRecord> records)
{
    // The server's own wall clock, which may differ from now_. Records and header must use the
    // same clock, or the times in the file would not fit together.
    const QDateTime wall =
        server::servertime::wallTime(db_, server::servers::require(db_, server), now_);
    for (nwc::ribo::EventRecord &record : records)
        server::scheduler::scheduleEvent(record, wall);
    nwc::ribo::FileHeader header;
    header.stamp = nwc::ribo::dosStamp(wall);
    header.count = std::uint32_t(records.size());
    // The folder constant has to include the volume, because file() passes the path to splitPath,
    // which refuses one without a colon.
    file(server,
         QStringLiteral("%1\\%2").arg(QLatin1String(server::scheduler::EventFileFolder),
                                      QLatin1String(server::scheduler::EventFileName)),
         nwc::ribo::encodeEventFile(header, records));
}

void Builder::loadModule(const QString &server, const QString &fileName)
{
    const server::modules::ModuleError error = server::modules::loadSystemModule(
        db_, server::servers::require(db_, server), fileName, now_);
    // Whatever is not None ends the build with the module error put into words, so a caller that
    // comes back from here has its module loaded.
    if (error != server::modules::ModuleError::None)
        throw server::LabError("cannot load " + str(fileName) + " on " + str(server) + ": " +
                               server::modules::describe(error));
}

void Builder::unloadModule(const QString &server, const QString &fileName)
{
    const server::modules::ModuleError error =
        server::modules::unload(db_, server::servers::require(db_, server), fileName);
    if (error != server::modules::ModuleError::None)
        throw server::LabError("cannot unload " + str(fileName) + " from " + str(server) + ": " +
                               server::modules::describe(error));
}

std::uint32_t Builder::extension(const QString &server, const server::ExtensionDef &def)
{
    return server::modules::addExtension(db_, server::servers::require(db_, server).key, def);
}

// Builds the bytes from the header and leaves the rest to moduleFile, including the default time
// and the dropping of folders_.
void Builder::module(const QString &server, const QString &fileName,
                     const server::ModuleHeader &header, const QDateTime &modified)
{
    moduleFile(server, fileName, server::moduleImage(header), modified);
}

void Builder::loadAtConsole(const QString &server, const QString &commandLine)
{
    const server::modules::ModuleError error =
        server::modules::load(db_, server::servers::require(db_, server), commandLine, now_);
    if (error != server::modules::ModuleError::None)
        throw server::LabError("cannot load " + str(commandLine) + " on " + str(server) + ": " +
                               server::modules::describe(error));
}

void Builder::consoleLine(const QString &server, const QString &line)
{
    server::console::runConsoleLine(db_, server::servers::require(db_, server), line, now_);
}

void Builder::runNcf(const QString &server, const QString &fileName)
{
    // The result speaks for the file as a whole, and a value other than 0 throws.
    if (server::console::runNcfFile(db_, server::servers::require(db_, server), fileName, now_) !=
        0)
        throw server::LabError("cannot run " + str(fileName) + " on " + str(server));
}

void Builder::runStartupNcf(const QString &server)
{
    const QString file = QStringLiteral("C:\\NWSERVER\\STARTUP.NCF");
    // Starting is the one difference from runNcf: it lets SET lines change parameters that are
    // fixed once the server runs.
    if (server::console::runNcfFile(db_, server::servers::require(db_, server), file, now_,
                                    server::setparams::When::Starting) != 0)
        throw server::LabError("cannot run " + str(file) + " on " + str(server));
}

void Builder::searchPath(const QString &server, int kind, const QString &path)
{
    server::console::addSearchPath(db_, server::servers::require(db_, server), {kind, path});
}

void Builder::setParameter(const QString &server, const QString &name, const QString &value)
{
    server::console::setSetParameter(db_, server::servers::require(db_, server), name, value, now_);
}

// Writes straight to the lab folder on the host, as the DOS partition is not one of the server's
// volumes. That is why folders_, which records folders of volumes, is left alone here.
void Builder::dosFile(const QString &server, const QString &dosPath, const QByteArray &contents,
                      const QDateTime &modified)
{
    const QString lab = server::labFolder(db_);
    const QString file =
        server::console::dosPartitionFile(lab, server::servers::require(db_, server).name, dosPath);
    if (file.isEmpty())
        throw server::LabError("not a path on the DOS partition: " + str(dosPath));
    // The host path uses forward slashes, and what stands before the last one is the folder to
    // make: for "a/b/X.NCF" that is "a/b".
    if (!server::disk::makeFolders(lab, file.left(file.lastIndexOf(u'/'))))
        throw server::LabError("cannot create the folder of " + str(file));
    // The reason given in the message is errno, so no other call that might change it should be
    // put between save and the throw.
    if (!server::disk::save(lab, file, contents, modified.isValid() ? modified : now_))
        throw server::LabError("cannot write " + str(file) + ": " + std::strerror(errno));
}

void Builder::connectionActivity(const QString &server, std::uint32_t number,
                                 const std::optional<QDateTime> &lastRequest,
                                 std::uint32_t openFiles)
{
    // A false result means that the server has no connection of this number.
    if (!server::conntable::setActivity(db_, server::servers::require(db_, server).key, number,
                                        lastRequest, openFiles))
        throw server::LabError(str(server) + " has no connection " + std::to_string(number));
}

// The same name is read in two ways: as a full name in the server's tree, or as a bindery name of
// any type. The tree of a server is dereferenced only after isNds() has said that there is one.
// Owners, trustees and stations get their ids here.
nwc::ObjectId Builder::idOn(const QString &server, const QString &name)
{
    const server::servers::Server s = server::servers::require(db_, server);
    if (s.isNds())
        return server::servers::objectId(s, lab::server::directory::require(db_, *s.tree, name));
    auto object = server::servers::binderyByName(db_, s, name, server::servers::AnyType);
    if (!object)
        throw server::LabError("no bindery object " + str(name) + " on " + str(server));
    return object->id;
}

// Creates the volume or, when the server has one of that name, updates it. The name decides, not
// the number.
void Builder::volume(const server::fs::VolumeSettings &settings)
{
    const server::servers::Server s = server::servers::require(db_, settings.server);
    const auto existing = server::fs::volumeByName(db_, s, settings.name);
    if (!existing)
        return server::fs::createVolume(db_, server::labFolder(db_), settings);
    // A negative number means that none is asked for. For an existing volume with number 2,
    // settings with -1 or 2 are accepted and 3 throws, since an update does not renumber.
    if (settings.number >= 0 && settings.number != existing->number)
        throw server::LabError("the volume " + str(existing->name) + " of " + str(s.name) +
                               " keeps its number " + std::to_string(existing->number));
    server::fs::updateVolume(db_, *existing, settings);
}

void Builder::openFile(const QString &server, const QString &path, std::uint32_t connection,
                       const server::stations::OpenMode &mode)
{
    const server::servers::Server s = server::servers::require(db_, server);
    const server::fs::Location file = locate(server, path);
    const auto e = server::fs::entry(db_, file);
    // locate throws for a missing path, but it finds folders as well as files, so folders have to
    // be refused here.
    if (!e || e->directory)
        throw server::LabError(str(path) + " is no file");
    server::stations::openFile(db_, s, connection, file, mode);
}

std::uint32_t Builder::station(const QString &server, const StationSettings &settings)
{
    const server::servers::Server s = server::servers::require(db_, server);
    // The connection comes first because everything below is attached to its number.
    const std::uint32_t number = station(server, settings.user);
    if (settings.address)
        server::stations::setAddress(db_, s, number, *settings.address);
    // Tests whether a value was given, not what it is: false passes the test and makes the
    // connection unlicensed, while an unset value keeps what addStation decided.
    if (settings.licensed)
        server::stations::setLicensed(db_, s, number, settings.licensed);
    server::stations::setRefusesMessages(db_, s, number, settings.refusesMessages);
    server::stations::setSimulated(db_, s, number, settings.simulated);
    server::stations::addTraffic(db_, s, number, settings.bytesRead, settings.bytesWritten,
                                 settings.requests, settings.lastRequest);
    // Files are opened before the record locks further down, so a lock on a file from this list
    // finds it already open by this connection.
    for (const StationSettings::Open &f : settings.files)
        openFile(server, f.path, number, f.mode);
    for (const server::stations::LogicalLock &l : settings.locks)
        server::stations::lock(db_, s, number, l);
    for (const StationSettings::Semaphore &m : settings.semaphores)
        server::stations::openSemaphore(db_, s, number, m.name, m.value, m.task);
    for (const StationSettings::Record &r : settings.recordLocks) {
        // A copy, since settings is const. Its connection is overwritten with the new number, so
        // what the caller put there has no effect.
        server::stations::RecordLock lock = r.lock;
        lock.connection = number;
        server::stations::lockRecord(db_, s, locate(server, r.path), lock);
    }
    return number;
}

void Builder::maxConnections(const QString &server, std::optional<std::uint16_t> max)
{
    server::stations::setMaxConnections(db_, server::servers::require(db_, server), max);
}

void Builder::simulate(const QString &server, int stations, const QStringList &files)
{
    server::simulation::start(db_, server::servers::require(db_, server), now_, stations, files);
}

void Builder::lanBoard(const QString &server, const server::statistics::LanBoard &board)
{
    server::statistics::addBoard(db_, server::servers::require(db_, server), board);
}

void Builder::protocolStack(const QString &server, const server::statistics::ProtocolStack &stack)
{
    server::statistics::addStack(db_, server::servers::require(db_, server), stack);
}

void Builder::bindStack(const QString &server, std::uint32_t board, std::uint32_t stack,
                        std::uint32_t weight)
{
    // Binding is filled by position from three values of the same type; exchanging board and stack
    // would still compile.
    server::statistics::bind(db_, server::servers::require(db_, server),
                             server::statistics::Binding{board, stack, weight});
}

void Builder::statisticsCounter(const QString &server, const QString &record, const QString &field,
                                std::uint32_t value)
{
    const server::servers::Server s = server::servers::require(db_, server);
    folders_.clear(); // a scheduled event may write files as the server catches up
    // The server is brought up to now_ before the counter is set. In the other order, what it did
    // in the time up to now_ would still have to be counted on top of the value given.
    server::simulation::catchUp(db_, s, now_);
    server::statistics::setCounter(db_, s, now_, record, field, value);
}

void Builder::simulationSeed(std::uint64_t seed)
{
    server::simulation::setSeed(db_, seed);
}

void Builder::closeFile(const QString &server, const QString &path, std::uint32_t connection)
{
    const server::servers::Server s = server::servers::require(db_, server);
    // A false result means that this connection does not hold the file open; a path that does not
    // exist has already thrown in locate.
    if (!server::fs::closeFile(db_, locate(server, path), s.key, connection))
        throw server::LabError(str(path) + " is not open by connection " +
                               std::to_string(connection));
}

// Walks from the root of the volume down, one name at a time, and throws at the first that is
// missing. "SYS:PUBLIC\X" looks for PUBLIC in the root and then for X in PUBLIC. The error quotes
// the whole path and not the part that failed.
server::fs::Location Builder::locate(const QString &server, const QString &path)
{
    const server::servers::Server s = server::servers::require(db_, server);
    const VolumePath parts = splitPath(path);
    const auto volume = server::fs::volumeByName(db_, s, parts.volume);
    if (!volume)
        throw server::LabError(str(s.name) + " has no volume " + str(parts.volume));
    // An empty path stands for the root of the volume, which is the answer for "SYS:".
    server::fs::Location at{*volume, {}};
    for (const QString &name : parts.names) {
        const auto next = childNamed(db_, at, name);
        if (!next)
            throw server::LabError(str(s.name) + " has no " + str(path));
        at = *next;
    }
    return at;
}

// Splits off the last name and makes sure that the folders before it exist. For "SYS:A\B\X.TXT" it
// sets name to X.TXT, makes A and B where missing and returns B. It does not look at the last
// name, so the caller decides whether that becomes a file or a folder. For "SYS:" name is empty
// and the root is returned.
server::fs::Location Builder::makeParents(const QString &server, const QString &path, QString &name)
{
    VolumePath parts = splitPath(path);
    name = parts.names.isEmpty() ? QString() : parts.names.takeLast();
    // Asking for the bare volume reuses locate's lookup and its error for an unknown volume.
    server::fs::Location at = locate(server, parts.volume + u':');
    for (const QString &part : parts.names) {
        if (auto next = childNamed(db_, at, part)) {
            at = *next;
            continue;
        }
        server::fs::Location made;
        // check throws on failure, so made is used below only after createDirectory has filled it.
        // The folder's place on disk is passed so that a full disk is named in the message.
        check(server::fs::createDirectory(db_, at, server::toOem(part), 0, now_, &made),
              "creating the folder", path, at.diskPath());
        at = made;
    }
    return at;
}

// Makes the folder if it is missing and then applies the settings, so repeating a call on an
// existing folder changes its settings and keeps its contents.
void Builder::directory(const QString &server, const QString &path,
                        const server::fs::EntrySettings &settings)
{
    // New folders may appear in a directory whose names are kept, and the record is not told of
    // them.
    folders_.clear();
    QString name;
    server::fs::Location at = makeParents(server, path, name);
    // An empty name means that the path was the volume alone; the settings then go to its root.
    if (!name.isEmpty()) {
        if (auto existing = childNamed(db_, at, name)) {
            if (!server::fs::entry(db_, *existing)->directory)
                throw server::LabError(str(path) + " is a file");
            at = *existing;
        } else {
            server::fs::Location made;
            check(server::fs::createDirectory(db_, at, server::toOem(name), 0, now_, &made),
                  "creating the folder", path, at.diskPath());
            at = made;
        }
    }
    apply(server, at, settings);
}

// Returns the kept names while the disk still shows the same stamp, and lists the folder anew
// otherwise. The reference points into folders_: adding other folders leaves it valid, but
// folders_.clear() ends it, so it must not be held across a call that may clear.
server::fs::FolderNames &Builder::namesIn(const server::fs::Location &directory)
{
    // Taken before the folder is listed. A change that comes in between leaves the older stamp
    // with the newer names, which at worst costs another listing; the other order could hide the
    // change.
    const auto stamp = stampOf(directory.diskPath());
    // The volume is part of the key because the same path may exist on several volumes.
    const std::pair<std::int64_t, QString> key{directory.volume.key, directory.path};
    auto it = folders_.find(key);
    if (it != folders_.end() && it->second.stamp == stamp)
        return it->second.names;
    // Applies to a folder not yet kept; one with an outdated stamp is replaced in its place and
    // does not make the map grow. With 32 folders kept, the next new one empties the map and is
    // then kept alone.
    if (it == folders_.end() && folders_.size() >= MaxFoldersKept)
        folders_.clear();
    FolderCache &kept = folders_[key];
    kept = FolderCache{stamp, server::fs::folderNames(db_, directory)};
    return kept.names;
}

// Makes the missing folders, writes the contents with the help of the kept names, then applies the
// settings to the entry that writeFile reports in at. The settings come last because they need
// that entry and because the dates they give must outlast the write.
void Builder::file(const QString &server, const QString &path, const QByteArray &contents,
                   const server::fs::EntrySettings &settings)
{
    QString name;
    // Folders made here are not entered in folders_. The stamp of the directory they were made in
    // changes with them, so namesIn lists that one again when it is next asked for.
    const server::fs::Location parent = makeParents(server, path, name);
    if (name.isEmpty())
        throw server::LabError("no file name in " + str(path));
    // The file takes the name of an entry that has it already in any case.
    server::fs::FolderNames &names = namesIn(parent);
    server::fs::Location at;
    const nwc::Completion rc =
        server::fs::writeFile(db_, parent, server::toOem(name), contents, 0, now_, &at, &names);
    // The write itself changes the folder's stamp. Without the new one, the next file in the same
    // folder would find the names outdated and list the folder again. This relies on writeFile
    // keeping names in step with what it writes. It stands before check because check may throw.
    folders_[{parent.volume.key, parent.path}].stamp = stampOf(parent.diskPath());
    check(rc, "writing the file", path, parent.diskPath(), contents.size());
    apply(server, at, settings, &names);
}

// Gathers the settings that were given into one record and one mask, then makes a single change.
// The mask says which fields of info count, so a field filled without its bit would be ignored,
// and a bit without its field would write the default.
void Builder::apply(const QString &server, const server::fs::Location &at,
                    const server::fs::EntrySettings &settings, const server::fs::FolderNames *names)
{
    if (!settings.dosName.isEmpty()) {
        // Another DOS name makes the kept names outdated. The names passed by file() live in
        // folders_ and are gone after the clear, so the pointer has to be reset before anything
        // below uses it.
        folders_.clear();
        names = nullptr;
        check(server::fs::setDosName(db_, at, settings.dosName), "naming", settings.dosName);
    }
    nwc::ModifyDosInfo info;
    std::uint32_t mask = 0;
    // Zero counts as not given and leaves the entry's attributes as they are.
    if (settings.attributes) {
        mask |= nwc::DM_ATTRIBUTES;
        info.attributes = settings.attributes;
    }
    // Sets the bit and the id together for a name that was given; an empty name leaves both alone.
    // A name unknown on the server throws in idOn, before modify has changed anything.
    const auto id = [&](const QString &name, std::uint32_t bit, nwc::ObjectId &into) {
        if (name.isEmpty())
            return;
        mask |= bit;
        into = idOn(server, name);
    };
    id(settings.owner, nwc::DM_CREATOR_ID, info.creatorId);
    id(settings.modifier, nwc::DM_MODIFIER_ID, info.modifierId);
    id(settings.archiver, nwc::DM_ARCHIVER_ID, info.archiverId);
    // Date and time are separate fields with separate bits, so both are set from the one value.
    if (settings.created.isValid()) {
        mask |= nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME;
        info.creationDate = server::fs::dosDate(settings.created);
        info.creationTime = server::fs::dosTime(settings.created);
    }
    if (settings.modified.isValid()) {
        mask |= nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME;
        info.modifyDate = server::fs::dosDate(settings.modified);
        info.modifyTime = server::fs::dosTime(settings.modified);
    }
    if (settings.accessed.isValid()) {
        // The last access has a date and no time, unlike the three other moments.
        mask |= nwc::DM_LAST_ACCESS_DATE;
        info.lastAccessDate = server::fs::dosDate(settings.accessed);
    }
    if (settings.archived.isValid()) {
        mask |= nwc::DM_ARCHIVE_DATE | nwc::DM_ARCHIVE_TIME;
        info.archiveDate = server::fs::dosDate(settings.archived);
        info.archiveTime = server::fs::dosTime(settings.archived);
    }
    // The folder's record spares the change a listing of the folder per file.
    if (mask)
        server::fs::modify(db_, at, mask, info, names);
}

// The two bracketed names are matched in any case and have fixed ids, so they need no object in
// the tree or bindery. Any other name has to be found by idOn.
void Builder::trustee(const QString &server, const QString &path, const QString &object,
                      std::uint16_t rights)
{
    nwc::ObjectId id = 0;
    if (object.compare(u"[Public]", Qt::CaseInsensitive) == 0)
        id = server::PublicObjectId;
    else if (object.compare(u"[Supervisor]", Qt::CaseInsensitive) == 0)
        id = server::SupervisorObjectId;
    else
        id = idOn(server, object);
    server::fs::setTrustee(db_, locate(server, path), id, rights);
}

void Builder::inheritedRightsMask(const QString &server, const QString &path, std::uint16_t mask)
{
    nwc::ModifyDosInfo info;
    info.inheritanceGrantMask = mask;
    // Each bit is either granted or revoked, so the result is the mask given, whatever was set
    // before: 0x0041 grants those two bits and revokes 0xFFBE. The cast brings the result of ~,
    // which is an int, back to 16 bits.
    info.inheritanceRevokeMask = std::uint16_t(~mask);
    server::fs::modify(db_, locate(server, path), nwc::DM_INHERITED_RIGHTS_MASK, info);
}

void Builder::spaceLimit(const QString &server, const QString &path, std::uint32_t blocks)
{
    const server::fs::Location at = locate(server, path);
    // The limit belongs to a folder's entry, so a path that names a file is refused before
    // anything is changed.
    if (!server::fs::entry(db_, at)->directory)
        throw server::LabError("only a folder has a space limit, not " + str(path));
    nwc::ModifyDosInfo info;
    // Counted in blocks of 4 KB, so 256 stands for 1 MB.
    info.maximumSpace = blocks;
    server::fs::modify(db_, at, nwc::DM_MAXIMUM_SPACE, info);
}

void Builder::spaceRestriction(const QString &server, const QString &volume, const QString &user,
                               std::optional<std::uint32_t> blocks)
{
    // The colon turns the volume's name into the path of its root, "SYS" into "SYS:", so that
    // locate does the lookup and reports an unknown volume. What is needed from the answer is its
    // volume alone.
    const server::fs::Location root = locate(server, volume + u':');
    server::fs::setSpaceRestriction(db_, root.volume, idOn(server, user), blocks);
}

} // namespace lab::network
