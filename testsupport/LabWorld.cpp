/*
 * Builds and drives a lab network for tests: a folder on disk, the lab opened over it, a client
 * and a scripted login. The constructors settle the folder and the clock, then open() makes the
 * rest, and restart() does it again over the same folder. Methods that set the scene pass their
 * arguments to a network builder through build() and return the world, so that calls can be
 * chained; those with an answer carry it out of the build step in a local variable. Queries ask
 * the lab or read its database. The clock stands at a fixed start and is shared with the lab.
 */
#include "testsupport/LabWorld.h"

#include "lab/agents/AgentModules.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/network/LabFolder.h"
#include "lab/network/LargeTree.h"
#include "lab/network/Network.h"
#include "lab/server/ConsoleScreens.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// The embedded network, built at the worlds' start time into the temporary folder once for
// every process of this program (the runs of a test at 200% are processes of their own):
// building it was what a world of it cost most, and each world of it starts from a copy, as a
// program starts from a lab built before. Named after the program and its build, so that a
// rebuilt program builds its own and removes the one of its build before;
// lab::network::ensure builds it whole or not at all, once for processes that ask at the same
// time. Answers an empty text when it cannot be made, and each world then builds its own.
QString defaultNetworkTemplate()
{
    // Runs once in a process, failure included: a return from the lambda counts as done, so the
    // folder stays empty and later worlds do not try again.
    static std::once_flag once;
    static QString folder;
    std::call_once(once, [] {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        // Path, size and time of change together stand for one build of the program; a rebuild
        // changes the hash and with it the folder's name.
        const QByteArray build = program.absoluteFilePath().toUtf8() + '\n' +
                                 QByteArray::number(program.size()) + '\n' +
                                 QByteArray::number(program.lastModified().toMSecsSinceEpoch());
        const QString prefix =
            QStringLiteral("nodewarden-default-network-") + program.fileName() + u'-';
        const QString name =
            prefix +
            QString::fromLatin1(QCryptographicHash::hash(build, QCryptographicHash::Md5).toHex());
        const QDir temp(QDir::tempPath());
        const QString path = temp.filePath(name);
        // A lab folder comes into place whole: one with its database needs no look inside,
        // which would open the database under a process copying it.
        if (!QFileInfo::exists(QDir(path).filePath(QStringLiteral("lab.db")))) {
            // Reached only when this build has no folder yet. Only folders that begin with this
            // program's prefix are looked at, and the current name is spared.
            for (const QString &old : temp.entryList({prefix + u'*'}, QDir::Dirs))
                if (old != name)
                    QDir(temp.filePath(old)).removeRecursively();
            // The network places the agents' module files, whose headers come from their
            // classes.
            lab::agents::registerModuleClasses();
            try {
                lab::network::ensure(path, LabWorld::startTime(),
                                     lab::network::buildDefaultNetwork);
            } catch (const std::exception &) {
                // Leaves folder empty, which is how the caller learns that there is nothing to
                // copy.
                return;
            }
        }
        folder = path;
    });
    return folder;
}

// Copies the lab folder from into the empty folder to, with the files' and folders' times:
// entries without rows of their own are dated from the disk.
void copyLab(const QString &from, const QString &to)
{
    const fs::path source = fs::path(from.toStdString());
    const fs::path target = fs::path(to.toStdString());
    // Starts with the top folder, which the walk below does not visit itself. The times are only
    // noted here, since making entries in a folder changes its time.
    std::vector<std::pair<fs::path, fs::file_time_type>> folders{
        {target, fs::last_write_time(source)}};
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(source)) {
        const fs::path copy = target / fs::relative(entry.path(), source);
        const std::string name = entry.path().filename().string();
        // What a reader of the database leaves beside it for a moment is no part of the lab.
        if (name.ends_with("-shm") || name.ends_with("-wal") || name.ends_with("-journal") ||
            name.ends_with("-turn"))
            continue;
        // Asked first, because is_directory() follows a link: a link to a folder would otherwise
        // be made as a folder of its own.
        if (entry.is_symlink()) {
            fs::copy_symlink(entry.path(), copy);
        } else if (entry.is_directory()) {
            // The walk names a folder before what lies in it, so the parent of a copy is already
            // there.
            fs::create_directory(copy, entry.path());
            folders.emplace_back(copy, entry.last_write_time());
        } else {
            fs::copy_file(entry.path(), copy);
            // A copied file gets the time of copying, so the old one is put back afterwards.
            fs::last_write_time(copy, entry.last_write_time());
        }
    }
    // Deepest first: a folder's time is set once nothing more is made in it.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        fs::last_write_time(it->first, it->second);
}

} // namespace

// The folder is checked before its path is used, and folder_ and clock_ must be set before open(),
// which reads both.
LabWorld::LabWorld(Network network)
    : clock_(std::make_shared<lab::server::ManualClock>(startTime()))
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary lab folder");
    folder_ = dir_.path();
    open(network);
}

// Opens a lab in a folder the caller names. The temporary folder that comes with the member is not
// wanted and is removed at once. EmptyNetwork means that open() adds nothing, so the world shows
// what the folder already holds.
LabWorld::LabWorld(const QString &folder)
    : dir_(QString()), folder_(folder),
      clock_(std::make_shared<lab::server::ManualClock>(startTime()))
{
    dir_.remove();
    open(EmptyNetwork);
}

LabWorld::~LabWorld() = default;

// Fixed, and in UTC, so that results do not hang on the day or the time zone of the run. The
// shared default network is built at the same moment, which keeps its dates in step with the clock
// of a world copied from it.
QDateTime LabWorld::startTime()
{
    return QDateTime(QDate(2001, 3, 12), QTime(8, 30), Qt::UTC);
}

// The order matters: the template has to be in the folder before the lab opens it, and the client
// and the login are made over an open lab. Extension handlers come last, as they are handed to the
// new client's agents.
void LabWorld::open(Network network)
{
    if (network == DefaultNetwork) {
        const QString made = defaultNetworkTemplate();
        // Without a template the folder stays empty, and openDefault has to build the network
        // itself.
        if (!made.isEmpty())
            copyLab(made, folder_);
        lab_ = lab::network::openDefault(folder_, clock_);
    } else {
        lab_ = lab::network::open(folder_, clock_);
    }
    if (network == LargeTreeNetwork)
        lab::network::build(*lab_, [](lab::network::Builder &b) {
            lab::network::buildLargeTree(b, QStringLiteral("ARKKU"));
        });
    client_ = std::make_unique<lab::client::LabClient>(*lab_);
    loginUi_ = std::make_unique<lab::client::ScriptedLoginUi>(*lab_);
    // The client gets a bare pointer; the world goes on owning the login.
    client_->setLoginUi(loginUi_.get());
    // Empty the first time. After a restart it holds the handlers given to extension(), which the
    // old client took with it.
    for (const Served &s : served_)
        client_->agents().serve(s.server, s.extension, s.handler);
}

// Closes the lab and opens the same folder again, as after a restart of the program. Client and
// login are made over the lab, so they go before it. EmptyNetwork is right whatever the world
// began with: the folder has its contents, and copying the template over them would fail on files
// already there. The clock is kept, so time does not jump back. References to the former client or
// lab do not outlive this call.
void LabWorld::restart()
{
    loginUi_.reset();
    client_.reset();
    lab_.reset();
    open(EmptyNetwork);
}

// The steps run before this returns, which the callers below depend on: their lambdas capture
// arguments and results by reference.
LabWorld &LabWorld::build(const std::function<void(lab::network::Builder &)> &steps)
{
    lab::network::build(*lab_, steps);
    return *this;
}

LabWorld &LabWorld::tree(const QString &name, const QString &defaultNameContext)
{
    return build([&](lab::network::Builder &b) {
        b.tree(name);
        // Comes after the tree it names; an empty text leaves the tree without a default context.
        if (!defaultNameContext.isEmpty())
            b.defaultNameContext(name, defaultNameContext);
    });
}

LabWorld &LabWorld::container(const QString &tree, const QString &name)
{
    return build([&](lab::network::Builder &b) { b.container(tree, name); });
}

LabWorld &LabWorld::object(const QString &tree, const QString &name, const QString &baseClass)
{
    return build([&](lab::network::Builder &b) { b.object(tree, name, baseClass); });
}

LabWorld &LabWorld::user(const QString &tree, const QString &name, const QString &password)
{
    return build([&](lab::network::Builder &b) { b.user(tree, name, password); });
}

LabWorld &LabWorld::group(const QString &tree, const QString &name, const QStringList &members)
{
    return build([&](lab::network::Builder &b) { b.group(tree, name, members); });
}

LabWorld &LabWorld::attribute(const QString &tree, const QString &object, const QString &attribute,
                              const QStringList &values, int syntax)
{
    return build(
        [&](lab::network::Builder &b) { b.attribute(tree, object, attribute, values, syntax); });
}

LabWorld &LabWorld::dnAttribute(const QString &tree, const QString &object,
                                const QString &attribute, const QStringList &objects)
{
    return build(
        [&](lab::network::Builder &b) { b.dnAttribute(tree, object, attribute, objects); });
}

// Short form for the usual servers; settings not named here keep the defaults of ServerSettings.
// An empty tree makes a server that login() treats as having no NDS names.
LabWorld &LabWorld::server(const QString &name, int major, int minor, const QString &tree,
                           const QString &binderyContext)
{
    lab::server::ServerSettings settings;
    settings.name = name;
    settings.major = major;
    settings.minor = minor;
    settings.tree = tree;
    settings.binderyContext = binderyContext;
    return server(settings);
}

LabWorld &LabWorld::server(const lab::server::ServerSettings &settings)
{
    return build([&](lab::network::Builder &b) { b.server(settings); });
}

LabWorld &LabWorld::serverUp(const QString &server, bool up)
{
    return build([&](lab::network::Builder &b) { b.serverUp(server, up); });
}

LabWorld &LabWorld::binderyObject(const QString &server, const QString &name, std::uint16_t type,
                                  const QString &password)
{
    return build([&](lab::network::Builder &b) { b.binderyObject(server, name, type, password); });
}

LabWorld &LabWorld::moduleFile(const QString &server, const QString &fileName,
                               const QByteArray &bytes)
{
    return build([&](lab::network::Builder &b) { b.moduleFile(server, fileName, bytes); });
}

LabWorld &LabWorld::loadModule(const QString &server, const QString &fileName)
{
    return build([&](lab::network::Builder &b) { b.loadModule(server, fileName); });
}

LabWorld &LabWorld::unloadModule(const QString &server, const QString &fileName)
{
    return build([&](lab::network::Builder &b) { b.unloadModule(server, fileName); });
}

LabWorld &LabWorld::module(const QString &server, const QString &fileName,
                           const lab::server::ModuleHeader &header, const QDateTime &modified)
{
    return build([&](lab::network::Builder &b) { b.module(server, fileName, header, modified); });
}

LabWorld &LabWorld::loadAtConsole(const QString &server, const QString &commandLine)
{
    return build([&](lab::network::Builder &b) { b.loadAtConsole(server, commandLine); });
}

QList<lab::server::modules::Module> LabWorld::moduleTable(const QString &server)
{
    return lab_->moduleTable(server);
}

LabWorld &LabWorld::searchPath(const QString &server, int kind, const QString &path)
{
    return build([&](lab::network::Builder &b) { b.searchPath(server, kind, path); });
}

QList<lab::server::console::SearchPath> LabWorld::searchPaths(const QString &server)
{
    return lab_->searchPaths(server);
}

LabWorld &LabWorld::setParameter(const QString &server, const QString &name, const QString &value)
{
    return build([&](lab::network::Builder &b) { b.setParameter(server, name, value); });
}

QString LabWorld::setValue(const QString &server, const QString &name)
{
    return lab_->setParameter(server, name);
}

QStringList LabWorld::consoleLines(const QString &server)
{
    return lab_->consoleLines(server);
}

// Runs one command at a server's console and answers what it added, less the first new line. With
// 5 lines before and 8 after, mid(6) gives the last two. ConsoleState is made anew for each call,
// so nothing a command leaves in it reaches the next one. The command runs at the time of the
// world's clock.
QStringList LabWorld::typeAtConsole(const QString &server, const QString &line)
{
    const qsizetype before = consoleLines(server).size();
    lab_->store().write([&](lab::db::Database &db) {
        lab::server::screens::ConsoleState state;
        lab::server::screens::runCommand(db, lab::server::servers::require(db, server), line, state,
                                         clock_->now());
    });
    return consoleLines(server).mid(before + 1);
}

LabWorld &LabWorld::dosFile(const QString &server, const QString &dosPath,
                            const QByteArray &contents, const QDateTime &modified)
{
    return build([&](lab::network::Builder &b) { b.dosFile(server, dosPath, contents, modified); });
}

std::optional<QByteArray> LabWorld::dosFileContents(const QString &server, const QString &dosPath)
{
    return lab_->dosFile(server, dosPath);
}

QString LabWorld::dosFolder(const QString &server)
{
    return lab_->dosPartitionFolder(server);
}

// Answers the connection number that the builder gave out, for use in calls such as openFile() or
// connectionActivity().
std::uint32_t LabWorld::station(const QString &server, const QString &user)
{
    std::uint32_t number = 0;
    build([&](lab::network::Builder &b) { number = b.station(server, user); });
    return number;
}

std::uint32_t LabWorld::station(const QString &server,
                                const lab::network::StationSettings &settings)
{
    std::uint32_t number = 0;
    build([&](lab::network::Builder &b) { number = b.station(server, settings); });
    return number;
}

QList<lab::server::stations::Row> LabWorld::stations(const QString &server)
{
    return lab_->stations(server);
}

QList<lab::server::stations::Message> LabWorld::messages(const QString &server,
                                                         std::optional<std::uint32_t> connection)
{
    return lab_->messages(server, connection);
}

LabWorld &LabWorld::connectionActivity(const QString &server, std::uint32_t number,
                                       const std::optional<QDateTime> &lastRequest,
                                       std::uint32_t openFiles)
{
    return build([&](lab::network::Builder &b) {
        b.connectionActivity(server, number, lastRequest, openFiles);
    });
}

// Enters the extension on the server and has the handler answer its requests. The parts of the
// version are cut to eight bits, so 256 would become 0.
std::uint32_t LabWorld::extension(const QString &server, const QByteArray &name, int major,
                                  int minor, int revision, lab::server::RequestHandler handler)
{
    std::uint32_t id = 0;
    build([&](lab::network::Builder &b) {
        id = b.extension(server,
                         lab::server::ExtensionDef{name, std::uint8_t(major), std::uint8_t(minor),
                                                   std::uint8_t(revision)});
    });
    // Noted for restart(), whose new client knows no handlers. This must come before the next
    // line, which moves the handler away.
    served_.append(Served{server, name, handler});
    client_->agents().serve(server, name, std::move(handler));
    return id;
}

nwc::ConnRef LabWorld::login(const QString &server, const QString &user, const QString &password)
{
    lab::server::LoginRequest request{user, password, server, {}};
    // World names are full names; the login takes NDS names relative to the default context.
    for (const lab::server::ServerInfo &s : lab_->servers())
        if (s.name.compare(server, Qt::CaseInsensitive) == 0 && !s.tree.isEmpty() &&
            !user.startsWith(u'.'))
            request.user = u'.' + user;
    nwc::ConnRef ref = 0;
    build([&](lab::network::Builder &b) { ref = b.login(request); });
    return ref;
}

nwc::ConnRef LabWorld::attach(const QString &server)
{
    nwc::ConnRef ref = 0;
    build([&](lab::network::Builder &b) { ref = b.attach(server); });
    return ref;
}

LabWorld &LabWorld::volume(const lab::server::fs::VolumeSettings &settings)
{
    return build([&](lab::network::Builder &b) { b.volume(settings); });
}

LabWorld &LabWorld::dir(const QString &server, const QString &path,
                        const lab::server::fs::EntrySettings &settings)
{
    return build([&](lab::network::Builder &b) { b.directory(server, path, settings); });
}

LabWorld &LabWorld::file(const QString &server, const QString &path, const QByteArray &contents,
                         const lab::server::fs::EntrySettings &settings)
{
    return build([&](lab::network::Builder &b) { b.file(server, path, contents, settings); });
}

LabWorld &LabWorld::trustee(const QString &server, const QString &path, const QString &object,
                            std::uint16_t rights)
{
    return build([&](lab::network::Builder &b) { b.trustee(server, path, object, rights); });
}

LabWorld &LabWorld::inheritedRightsMask(const QString &server, const QString &path,
                                        std::uint16_t mask)
{
    return build([&](lab::network::Builder &b) { b.inheritedRightsMask(server, path, mask); });
}

LabWorld &LabWorld::spaceLimit(const QString &server, const QString &path, std::uint32_t blocks)
{
    return build([&](lab::network::Builder &b) { b.spaceLimit(server, path, blocks); });
}

LabWorld &LabWorld::spaceRestriction(const QString &server, const QString &volume,
                                     const QString &user, std::optional<std::uint32_t> blocks)
{
    return build(
        [&](lab::network::Builder &b) { b.spaceRestriction(server, volume, user, blocks); });
}

LabWorld &LabWorld::openFile(const QString &server, const QString &path, std::uint32_t connection)
{
    return build([&](lab::network::Builder &b) { b.openFile(server, path, connection); });
}

LabWorld &LabWorld::closeFile(const QString &server, const QString &path, std::uint32_t connection)
{
    return build([&](lab::network::Builder &b) { b.closeFile(server, path, connection); });
}

// Reads without changing the lab: the builder is made here only for locate(), which turns the
// server and path into the place the file functions ask for. entry() and trustees() work the same
// way.
QList<lab::server::fs::DeletedFile> LabWorld::deletedFiles(const QString &server,
                                                           const QString &folder)
{
    return lab_->store().read([&](lab::db::Database &db) {
        lab::network::Builder b(db, clock_->now());
        return lab::server::fs::deletedFiles(db, b.locate(server, folder));
    });
}

// The path must name an entry that exists, because the answer of the lookup is dereferenced
// directly.
lab::server::fs::Entry LabWorld::entry(const QString &server, const QString &path)
{
    return lab_->store().read([&](lab::db::Database &db) {
        lab::network::Builder b(db, clock_->now());
        return *lab::server::fs::entry(db, b.locate(server, path));
    });
}

QList<lab::server::fs::Trustee> LabWorld::trustees(const QString &server, const QString &path)
{
    return lab_->store().read([&](lab::db::Database &db) {
        lab::network::Builder b(db, clock_->now());
        return lab::server::fs::trustees(db, b.locate(server, path));
    });
}

// Gives the folder on disk behind a volume, so that a test can look at or place files there
// directly. An unknown server and an unknown volume end in the same exception.
QString LabWorld::volumeFolder(const QString &server, const QString &volume)
{
    return lab_->store().read([&](lab::db::Database &db) {
        const auto s = lab::server::servers::find(db, server);
        const auto v = s ? lab::server::fs::volumeByName(db, *s, volume) : std::nullopt;
        if (!v)
            throw std::runtime_error("no volume " + volume.toStdString() + " on " +
                                     server.toStdString());
        // The folder may not have been made yet; mkpath also succeeds when it is already there.
        if (!QDir().mkpath(v->folder))
            throw std::runtime_error("cannot create " + v->folder.toStdString());
        return v->folder;
    });
}

LabWorld &LabWorld::identity(const QString &tree, const QString &user)
{
    return build([&](lab::network::Builder &b) { b.identity(tree, user); });
}

nwc::ObjectId LabWorld::idOn(const QString &server, const QString &name)
{
    nwc::ObjectId id = 0;
    build([&](lab::network::Builder &b) { id = b.idOn(server, name); });
    return id;
}

// Turns a reference, as login() and attach() answer it, into an open handle. The world keeps no
// note of the handle, so it is the caller's to close. A failure throws, which stops a test at its
// cause and not later at a handle of 0.
nwc::ConnHandle LabWorld::handle(nwc::ConnRef ref)
{
    nwc::ConnHandle h = 0;
    const nwc::Completion rc =
        client_->connections().openConnByReference(ref, nwc::OpenStateOpen, 0, h);
    if (rc != nwc::cc::Success)
        throw std::runtime_error("openConnByReference failed with " + std::to_string(rc));
    return h;
}

// Makes a new context with every call and, like handle(), leaves it to the caller and throws when
// the client refuses.
nwc::NdsContext LabWorld::context()
{
    nwc::NdsContext c = 0;
    const nwc::Completion rc = client_->nds().createContextHandle(c);
    if (rc != nwc::cc::Success)
        throw std::runtime_error("createContextHandle failed with " + std::to_string(rc));
    return c;
}

} // namespace testsupport
