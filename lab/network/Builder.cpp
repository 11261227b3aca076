#include "lab/network/Builder.h"

#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Modules.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/ServerModules.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"
#include "lab/server/Workstation.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <fcntl.h>
#include <nwclient/Bindery.h>
#include <nwclient/CompletionCodes.h>
#include <sys/stat.h>

namespace lab::network {

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

// A volume path taken apart: "SYS:PUBLIC\X" is SYS with PUBLIC and X.
struct VolumePath
{
    QString volume;
    QStringList names;
};

VolumePath splitPath(const QString &path)
{
    const qsizetype colon = path.indexOf(u':');
    if (colon <= 0)
        throw LabError("not a volume path: " + str(path));
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    return VolumePath{path.left(colon), path.mid(colon + 1).split(separator, Qt::SkipEmptyParts)};
}

// The child of a directory named name, as building names it: by long name in any case, or on
// a DOS-only volume by its DOS name in any case.
std::optional<fs::Location> childNamed(sql::Database &db, const fs::Location &dir,
                                       const QString &name)
{
    const QString key = nameKey(name);
    for (const fs::Entry &e : fs::children(db, dir))
        if (nameKey(fromOem(e.longName)) == key)
            return fs::Location{dir.volume, e.path};
    return std::nullopt;
}

// Whatever changes a directory's entries on the disk changes this record of it.
std::array<std::int64_t, 6> stampOf(const QString &folder)
{
    struct statx st;
    if (statx(AT_FDCWD, QFile::encodeName(folder).constData(), AT_SYMLINK_NOFOLLOW,
              STATX_BASIC_STATS, &st) != 0)
        return {};
    return {std::int64_t(st.stx_ino), std::int64_t(st.stx_size), st.stx_mtime.tv_sec,
            st.stx_mtime.tv_nsec,     st.stx_ctime.tv_sec,       st.stx_ctime.tv_nsec};
}

void check(nwc::Completion rc, const char *what, const QString &path)
{
    if (rc == nwc::cc::FileExists)
        throw LabError(std::string(what) + " " + str(path) + ": the name is taken");
    if (rc != nwc::cc::Success)
        throw LabError(std::string(what) + " " + str(path) + " failed with " + std::to_string(rc));
}

} // namespace

Builder::Builder(sql::Database &db, const QDateTime &now) : db_(db), now_(now) {}

std::int64_t Builder::treeKey(const QString &tree)
{
    auto key = lab::directory::findTree(db_, tree);
    if (!key)
        throw LabError("no tree " + str(tree));
    return *key;
}

void Builder::tree(const QString &name)
{
    lab::directory::createTree(db_, name);
}

void Builder::defaultNameContext(const QString &tree, const QString &container)
{
    const std::int64_t t = treeKey(tree);
    conntable::setDefaultNameContext(db_, t, lab::directory::ensureContainer(db_, t, container));
}

directory::Key Builder::container(const QString &tree, const QString &name)
{
    return lab::directory::ensureContainer(db_, treeKey(tree), name);
}

directory::Key Builder::object(const QString &tree, const QString &name, const QString &baseClass)
{
    return lab::directory::createObject(db_, treeKey(tree), name, baseClass);
}

directory::Key Builder::user(const QString &tree, const QString &name, const QString &password)
{
    const lab::directory::Key key = object(tree, name, QStringLiteral("User"));
    lab::directory::setPassword(db_, key, password);
    return key;
}

directory::Key Builder::group(const QString &tree, const QString &name, const QStringList &members)
{
    const lab::directory::Key key = object(tree, name, QStringLiteral("Group"));
    if (!members.isEmpty())
        addMembers(tree, name, members);
    return key;
}

void Builder::addMembers(const QString &tree, const QString &group, const QStringList &members)
{
    const std::int64_t t = treeKey(tree);
    const lab::directory::Key g = lab::directory::require(db_, t, group);
    QList<lab::directory::Value> values;
    values.reserve(members.size());
    for (const QString &m : members) {
        const lab::directory::Key member = lab::directory::require(db_, t, m);
        values.append(lab::directory::Value{{}, member});
        lab::directory::addValues(db_, member, QStringLiteral("Group Membership"),
                                  lab::directory::SyntaxDistinguishedName,
                                  {lab::directory::Value{{}, g}});
    }
    lab::directory::addValues(db_, g, QStringLiteral("Member"),
                              lab::directory::SyntaxDistinguishedName, values);
}

void Builder::attribute(const QString &tree, const QString &object, const QString &attribute,
                        const QStringList &values, int syntax)
{
    if (syntax == lab::directory::SyntaxDistinguishedName)
        return dnAttribute(tree, object, attribute, values);
    const lab::directory::Key key = lab::directory::require(db_, treeKey(tree), object);
    QList<lab::directory::Value> list;
    for (const QString &v : values)
        list.append(lab::directory::Value{v, std::nullopt});
    lab::directory::addValues(db_, key, attribute, syntax, list);
}

void Builder::dnAttribute(const QString &tree, const QString &object, const QString &attribute,
                          const QStringList &objects)
{
    const std::int64_t t = treeKey(tree);
    const lab::directory::Key key = lab::directory::require(db_, t, object);
    QList<lab::directory::Value> list;
    for (const QString &o : objects)
        list.append(lab::directory::Value{{}, lab::directory::require(db_, t, o)});
    lab::directory::addValues(db_, key, attribute, lab::directory::SyntaxDistinguishedName, list);
}

void Builder::password(const QString &tree, const QString &object, const QString &password)
{
    lab::directory::setPassword(db_, lab::directory::require(db_, treeKey(tree), object), password);
}

void Builder::server(const ServerSettings &settings)
{
    const servers::Server s = servers::create(db_, settings);
    fs::VolumeSettings sys;
    sys.server = s.name;
    sys.name = QStringLiteral("SYS");
    sys.number = 0;
    // Long names came with 4.x; the extended figures with 4.11.
    sys.longNameSpace = s.major >= 4;
    sys.extendedFigures = s.major > 4 || (s.major == 4 && s.minor >= 11);
    fs::createVolume(db_, agents::labFolder(db_), sys);
    // Where every server looks for modules from the day it was installed.
    console::addSearchPath(db_, s, {console::VolumePathKind, QStringLiteral("SYS:SYSTEM")});
}

void Builder::serverUp(const QString &server, bool up)
{
    servers::setUp(db_, servers::require(db_, server).key, up);
}

void Builder::binderyObject(const QString &server, const QString &name, std::uint16_t type,
                            const QString &password)
{
    servers::createBinderyObject(db_, servers::require(db_, server), name, type, password);
}

nwc::ConnRef Builder::attach(const QString &server)
{
    nwc::ConnRef ref = 0;
    if (workstation::attach(db_, server, now_, conntable::Lifetime::Permanent, ref) != 0)
        throw LabError("cannot attach to " + str(server));
    return ref;
}

nwc::ConnRef Builder::login(const LoginRequest &request)
{
    nwc::ConnRef ref = 0;
    const nwc::Completion rc = workstation::login(db_, request, now_, ref);
    if (rc != 0)
        throw LabError("login of " + str(request.user) + " to " +
                       str(request.server.isEmpty() ? request.tree : request.server) +
                       " failed with " + std::to_string(rc));
    return ref;
}

void Builder::identity(const QString &tree, const QString &user)
{
    conntable::setIdentity(db_, lab::directory::require(db_, treeKey(tree), user));
}

std::uint32_t Builder::station(const QString &server, const QString &user)
{
    const servers::Server s = servers::require(db_, server);
    if (user.isEmpty())
        return conntable::addStation(db_, s.key, now_, 0, AuthNone);
    return conntable::addStation(db_, s.key, now_, idOn(server, user),
                                 s.isNds() ? AuthNds : AuthBindery);
}

void Builder::moduleFile(const QString &server, const QString &fileName, const QByteArray &bytes,
                         const QDateTime &modified)
{
    folder_.reset();
    agents::placeModuleFile(db_, servers::require(db_, server), fileName, bytes,
                            modified.isValid() ? modified : now_);
}

void Builder::loadModule(const QString &server, const QString &fileName)
{
    const agents::ModuleError error =
        agents::load(db_, servers::require(db_, server), fileName, now_);
    if (error != agents::ModuleError::None)
        throw LabError("cannot load " + str(fileName) + " on " + str(server) + ": " +
                       agents::describe(error));
}

void Builder::unloadModule(const QString &server, const QString &fileName)
{
    const agents::ModuleError error = agents::unload(db_, servers::require(db_, server), fileName);
    if (error != agents::ModuleError::None)
        throw LabError("cannot unload " + str(fileName) + " from " + str(server) + ": " +
                       agents::describe(error));
}

std::uint32_t Builder::extension(const QString &server, const agents::ExtensionDef &def)
{
    return agents::addExtension(db_, servers::require(db_, server).key, def);
}

void Builder::module(const QString &server, const QString &fileName,
                     const agents::ModuleHeader &header, const QDateTime &modified)
{
    moduleFile(server, fileName, agents::moduleImage(header), modified);
}

void Builder::loadAtConsole(const QString &server, const QString &commandLine)
{
    const agents::ModuleError error =
        modules::load(db_, servers::require(db_, server), commandLine, now_);
    if (error != agents::ModuleError::None)
        throw LabError("cannot load " + str(commandLine) + " on " + str(server) + ": " +
                       agents::describe(error));
}

void Builder::consoleLine(const QString &server, const QString &line)
{
    console::runConsoleLine(db_, servers::require(db_, server), line, now_);
}

void Builder::runNcf(const QString &server, const QString &fileName)
{
    if (console::runNcfFile(db_, servers::require(db_, server), fileName, now_) != 0)
        throw LabError("cannot run " + str(fileName) + " on " + str(server));
}

void Builder::searchPath(const QString &server, int kind, const QString &path)
{
    console::addSearchPath(db_, servers::require(db_, server), {kind, path});
}

void Builder::setParameter(const QString &server, const QString &name, const QString &value)
{
    console::setSetParameter(db_, servers::require(db_, server), name, value);
}

void Builder::dosFile(const QString &server, const QString &dosPath, const QByteArray &contents,
                      const QDateTime &modified)
{
    const QString file = console::dosPartitionFile(agents::labFolder(db_),
                                                   servers::require(db_, server).name, dosPath);
    if (file.isEmpty())
        throw LabError("not a path on the DOS partition: " + str(dosPath));
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw LabError("cannot create the folder of " + str(file));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size() || !out.commit())
        throw LabError("cannot write " + str(file) + ": " + str(out.errorString()));
    QFile written(file);
    if (!written.open(QIODevice::ReadWrite) ||
        !written.setFileTime(modified.isValid() ? modified : now_,
                             QFileDevice::FileModificationTime))
        throw LabError("cannot set the date of " + str(file));
}

void Builder::connectionActivity(const QString &server, std::uint32_t number,
                                 const std::optional<QDateTime> &lastRequest,
                                 std::uint32_t openFiles)
{
    if (!conntable::setActivity(db_, servers::require(db_, server).key, number, lastRequest,
                                openFiles))
        throw LabError(str(server) + " has no connection " + std::to_string(number));
}

nwc::ObjectId Builder::idOn(const QString &server, const QString &name)
{
    const servers::Server s = servers::require(db_, server);
    if (s.isNds())
        return servers::objectId(s, lab::directory::require(db_, *s.tree, name));
    auto object = servers::binderyByName(db_, s, name, servers::AnyType);
    if (!object)
        throw LabError("no bindery object " + str(name) + " on " + str(server));
    return object->id;
}

void Builder::volume(const fs::VolumeSettings &settings)
{
    const servers::Server s = servers::require(db_, settings.server);
    const auto existing = fs::volumeByName(db_, s, settings.name);
    if (!existing)
        return fs::createVolume(db_, agents::labFolder(db_), settings);
    if (settings.number >= 0 && std::uint32_t(settings.number) != existing->number)
        throw LabError("the volume " + str(existing->name) + " of " + str(s.name) +
                       " keeps its number " + std::to_string(existing->number));
    fs::updateVolume(db_, *existing, settings);
}

fs::Location Builder::locate(const QString &server, const QString &path)
{
    const servers::Server s = servers::require(db_, server);
    const VolumePath parts = splitPath(path);
    const auto volume = fs::volumeByName(db_, s, parts.volume);
    if (!volume)
        throw LabError(str(s.name) + " has no volume " + str(parts.volume));
    fs::Location at{*volume, {}};
    for (const QString &name : parts.names) {
        const auto next = childNamed(db_, at, name);
        if (!next)
            throw LabError(str(s.name) + " has no " + str(path));
        at = *next;
    }
    return at;
}

fs::Location Builder::makeParents(const QString &server, const QString &path, QString &name)
{
    VolumePath parts = splitPath(path);
    name = parts.names.isEmpty() ? QString() : parts.names.takeLast();
    fs::Location at = locate(server, parts.volume + u':');
    for (const QString &part : parts.names) {
        if (auto next = childNamed(db_, at, part)) {
            at = *next;
            continue;
        }
        fs::Location made;
        check(fs::createDirectory(db_, at, toOem(part), 0, now_, &made), "creating the folder",
              path);
        at = made;
    }
    return at;
}

void Builder::directory(const QString &server, const QString &path,
                        const fs::EntrySettings &settings)
{
    folder_.reset();
    QString name;
    fs::Location at = makeParents(server, path, name);
    if (!name.isEmpty()) {
        if (auto existing = childNamed(db_, at, name)) {
            if (!fs::entry(db_, *existing)->directory)
                throw LabError(str(path) + " is a file");
            at = *existing;
        } else {
            fs::Location made;
            check(fs::createDirectory(db_, at, toOem(name), 0, now_, &made), "creating the folder",
                  path);
            at = made;
        }
    }
    apply(server, at, settings);
}

fs::FolderNames &Builder::namesIn(const fs::Location &directory)
{
    const auto stamp = stampOf(directory.diskPath());
    if (!folder_ || folder_->volume != directory.volume.key || folder_->path != directory.path ||
        folder_->stamp != stamp)
        folder_ = FolderCache{directory.volume.key, directory.path, stamp,
                              fs::folderNames(db_, directory)};
    return folder_->names;
}

void Builder::file(const QString &server, const QString &path, const QByteArray &contents,
                   const fs::EntrySettings &settings)
{
    QString name;
    const fs::Location parent = makeParents(server, path, name);
    if (name.isEmpty())
        throw LabError("no file name in " + str(path));
    // The file takes the name of an entry that has it already in any case.
    fs::FolderNames &names = namesIn(parent);
    fs::Location at;
    const nwc::Completion rc =
        fs::writeFile(db_, parent, toOem(name), contents, 0, now_, &at, &names);
    folder_->stamp = stampOf(parent.diskPath());
    check(rc, "writing the file", path);
    apply(server, at, settings, &names);
}

void Builder::apply(const QString &server, const fs::Location &at,
                    const fs::EntrySettings &settings, const fs::FolderNames *names)
{
    if (!settings.dosName.isEmpty()) {
        folder_.reset();
        names = nullptr;
        check(fs::setDosName(db_, at, settings.dosName), "naming", settings.dosName);
    }
    nwc::ModifyDosInfo info;
    std::uint32_t mask = 0;
    if (settings.attributes) {
        mask |= nwc::DM_ATTRIBUTES;
        info.attributes = settings.attributes;
    }
    const auto id = [&](const QString &name, std::uint32_t bit, nwc::ObjectId &into) {
        if (name.isEmpty())
            return;
        mask |= bit;
        into = idOn(server, name);
    };
    id(settings.owner, nwc::DM_CREATOR_ID, info.creatorId);
    id(settings.modifier, nwc::DM_MODIFIER_ID, info.modifierId);
    id(settings.archiver, nwc::DM_ARCHIVER_ID, info.archiverId);
    if (settings.created.isValid()) {
        mask |= nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME;
        info.creationDate = fs::dosDate(settings.created);
        info.creationTime = fs::dosTime(settings.created);
    }
    if (settings.modified.isValid()) {
        mask |= nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME;
        info.modifyDate = fs::dosDate(settings.modified);
        info.modifyTime = fs::dosTime(settings.modified);
    }
    if (settings.accessed.isValid()) {
        mask |= nwc::DM_LAST_ACCESS_DATE;
        info.lastAccessDate = fs::dosDate(settings.accessed);
    }
    if (settings.archived.isValid()) {
        mask |= nwc::DM_ARCHIVE_DATE | nwc::DM_ARCHIVE_TIME;
        info.archiveDate = fs::dosDate(settings.archived);
        info.archiveTime = fs::dosTime(settings.archived);
    }
    // The folder's record spares the change a listing of the folder per file.
    if (mask)
        fs::modify(db_, at, mask, info, names);
}

void Builder::trustee(const QString &server, const QString &path, const QString &object,
                      std::uint16_t rights)
{
    nwc::ObjectId id = 0;
    if (object.compare(u"[Public]", Qt::CaseInsensitive) == 0)
        id = PublicObjectId;
    else if (object.compare(u"[Supervisor]", Qt::CaseInsensitive) == 0)
        id = SupervisorObjectId;
    else
        id = idOn(server, object);
    fs::setTrustee(db_, locate(server, path), id, rights);
}

void Builder::inheritedRightsMask(const QString &server, const QString &path, std::uint16_t mask)
{
    nwc::ModifyDosInfo info;
    info.inheritanceGrantMask = mask;
    info.inheritanceRevokeMask = std::uint16_t(~mask);
    fs::modify(db_, locate(server, path), nwc::DM_INHERITED_RIGHTS_MASK, info);
}

void Builder::spaceLimit(const QString &server, const QString &path, std::uint32_t blocks)
{
    const fs::Location at = locate(server, path);
    if (!fs::entry(db_, at)->directory)
        throw LabError("only a folder has a space limit, not " + str(path));
    nwc::ModifyDosInfo info;
    info.maximumSpace = blocks;
    fs::modify(db_, at, nwc::DM_MAXIMUM_SPACE, info);
}

} // namespace lab::network
