/*
 * Binds a lab folder's database to a clock and passes calls on to the functions that do the work,
 * inside a read or write of the store. Construction brings the lab into a consistent state before
 * a caller gets the object. Most calls look a server up by name in the same transaction that uses
 * it, and answer an unknown name with an empty value or an error code; those that go through
 * servers::require are the exception. Calls that depend on the simulation or on time read the
 * clock here and pass the moment down, and those that catch the simulation up need a write even
 * when they only list something.
 */
#include "lab/server/Lab.h"

#include "lab/db/LabLog.h"
#include "lab/server/ConnTable.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/Journal.h"
#include "lab/server/Scheduler.h"
#include "lab/server/Servers.h"
#include "lab/server/SetParameters.h"
#include "lab/server/Simulation.h"
#include "lab/server/Statistics.h"
#include "lab/server/Workstation.h"

#include <QtCore/QFile>
#include <nwclient/CompletionCodes.h>

namespace lab::server {

namespace {

// The modules' own steps come first and the one for version 10 is added to them. The result goes
// into the store's constructor, so the steps are in its hands before anything in Lab's constructor
// body runs.
db::LaterSteps migrationSteps()
{
    db::LaterSteps steps = modules::migrationSteps();
    // Version 10 keeps SET values typed; the older ones are read by the parameters' types.
    steps.emplace(10, setparams::moveOldValues);
    return steps;
}

} // namespace

// A null clock is replaced by the system clock. The member order matters: clock_ is set before
// store_, and both exist when the body runs. The body then goes from the store's clock to the
// journal to the scheduler's log; an exception from any of these leaves no Lab behind.
Lab::Lab(const QString &folder, std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      store_(folder, migrationSteps())
{
    // The lambda holds its own share of the clock instead of this, so the clock lives as long as
    // the store keeps the function. The store gets milliseconds since the epoch: one second after
    // it is 1000.
    store_.setClock([clock = clock_] { return clock->now().toMSecsSinceEpoch(); });
    // What a program that died left half-way between the folders and the database is finished
    // or undone before anything reads either.
    journal::settle(store_);
    // And the scheduler's log gets the lines of runs it kept that a dead program never wrote.
    scheduler::writeWaitingLog(store_, clock_->now());
}

Lab::~Lab() = default;

std::unique_ptr<Lab> Lab::open(const QString &folder, std::shared_ptr<Clock> clock)
{
    // The constructor is private, so std::make_unique could not call it; the new expression stands
    // inside a member, which can.
    return std::unique_ptr<Lab>(new Lab(folder, std::move(clock)));
}

// The reference is collected in a local and handed out only after the transaction has returned, so
// an exception from the store leaves the caller's ref untouched. ref may be null when the caller
// wants only the code.
nwc::Completion Lab::login(const LoginRequest &request, nwc::ConnRef *ref)
{
    nwc::ConnRef r = 0;
    // A failed login changes nothing worth keeping, but it runs in a write transaction all the
    // same: it may attach, and the attach must not race another program's.
    const nwc::Completion rc = store_.write(
        [&](db::Database &db) { return workstation::login(db, request, clock_->now(), r); });
    if (rc != 0)
        qCInfo(db::logLogin) << "login of" << request.user << "to" << request.server << request.tree
                             << "failed:" << codeText(rc);
    // A failed login may still have filled r, so the caller gets 0 for any code but success.
    if (ref)
        *ref = rc == 0 ? r : 0;
    return rc;
}

// A reference that finds no connection is ignored: the write then changes nothing.
void Lab::logout(nwc::ConnRef ref)
{
    store_.write([&](db::Database &db) {
        if (auto c = conntable::find(db, ref))
            conntable::logout(db, *c);
    });
}

void Lab::detach(nwc::ConnRef ref)
{
    store_.write([&](db::Database &db) { conntable::detach(db, ref); });
}

void Lab::clearIdentity()
{
    store_.write([&](db::Database &db) { conntable::clearIdentity(db); });
}

QStringList Lab::trees()
{
    return store_.read([&](db::Database &db) { return directory::treeNames(db); });
}

QList<ServerInfo> Lab::servers()
{
    return store_.read([&](db::Database &db) {
        QList<ServerInfo> list;
        for (const servers::Server &s : servers::all(db))
            list.append(servers::info(db, s));
        return list;
    });
}

// Copies the connection rows into the client's view of them. The server is kept by key in the
// table and given out by name, looked up in the same read so that both belong to one state of the
// database.
QList<WsConnection> Lab::connections()
{
    return store_.read([&](db::Database &db) {
        QList<WsConnection> list;
        for (const conntable::Connection &c : conntable::all(db)) {
            WsConnection w;
            w.ref = c.ref;
            w.server = servers::byKey(db, c.server)->name;
            w.number = c.number;
            w.authState = c.authState;
            w.userId = c.userId;
            w.permanent = c.permanent;
            w.primary = c.primary;
            list.append(w);
        }
        return list;
    });
}

QList<ServerConnection> Lab::serverConnections(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? conntable::serverConnections(db, s->key) : QList<ServerConnection>();
    });
}

// A write, though it only lists: catching up changes the database. The moment is read once, before
// the transaction, so the steps taken and the rows shown are for the same time however long the
// store waits.
QList<stations::Row> Lab::stations(const QString &server)
{
    const QDateTime now = clock_->now();
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        if (!s)
            return QList<stations::Row>();
        simulation::catchUp(db, *s, now);
        return stations::rows(db, *s, now);
    });
}

// Works as stations does, but the list itself needs no time; now only decides how far the
// simulation is taken.
QList<stations::OpenFile> Lab::openFiles(const QString &server)
{
    const QDateTime now = clock_->now();
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        if (!s)
            return QList<stations::OpenFile>();
        simulation::catchUp(db, *s, now);
        return stations::allOpenFiles(db, *s);
    });
}

// A plain read that does not catch the simulation up: messages from steps that are due but not yet
// taken are not in the list.
QList<stations::Message> Lab::messages(const QString &server,
                                       std::optional<std::uint32_t> connection)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? stations::messages(db, *s, connection) : QList<stations::Message>();
    });
}

// All servers are caught up to one moment in one transaction.
int Lab::catchUp()
{
    const QDateTime now = clock_->now();
    return store_.write([&](db::Database &db) { return simulation::catchUpAll(db, now); });
}

// The tree and user are rendered in the read that found the identity, so the two names match. The
// lambda names its return type because its two returns differ in type.
std::optional<Identity> Lab::identity()
{
    return store_.read([&](db::Database &db) -> std::optional<Identity> {
        auto identity = conntable::identity(db);
        if (!identity)
            return std::nullopt;
        return Identity{directory::treeName(db, identity->tree),
                        directory::renderFull(db, identity->user)};
    });
}

// An unknown tree and a tree without a default context both end as an empty string; the caller
// cannot tell them apart.
QString Lab::defaultNameContext(const QString &tree)
{
    return store_.read([&](db::Database &db) {
        auto t = directory::findTree(db, tree);
        auto key = t ? conntable::defaultNameContext(db, *t) : std::nullopt;
        return key ? directory::renderFull(db, *key) : QString();
    });
}

// An invalid modified time stands for now, by the lab's clock.
void Lab::placeModuleFile(const QString &server, const QString &fileName, const QByteArray &bytes,
                          const QDateTime &modified)
{
    store_.write([&](db::Database &db) {
        modules::placeModuleFile(db, servers::require(db, server), fileName, bytes,
                                 modified.isValid() ? modified : clock_->now());
    });
}

modules::ModuleError Lab::loadModule(const QString &server, const QString &fileName)
{
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::loadSystemModule(db, *s, fileName, clock_->now())
                 : modules::ModuleError::NoSuchServer;
    });
}

modules::ModuleError Lab::unloadModule(const QString &server, const QString &fileName)
{
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::unload(db, *s, fileName) : modules::ModuleError::NoSuchServer;
    });
}

QList<modules::LoadedModule> Lab::loadedModules(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::loaded(db, s->key) : QList<modules::LoadedModule>();
    });
}

QList<modules::Extension> Lab::extensions(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::extensions(db, s->key) : QList<modules::Extension>();
    });
}

std::uint32_t Lab::addExtension(const QString &server, const ExtensionDef &def)
{
    return store_.write([&](db::Database &db) {
        return modules::addExtension(db, servers::require(db, server).key, def);
    });
}

// Unlike loadModule, this takes a whole command line and turns the module error into a completion
// code.
nwc::Completion Lab::loadAtConsole(const QString &server, const QString &commandLine)
{
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::completionOf(modules::load(db, *s, commandLine, clock_->now()))
                 : nwc::cc::NoSuchServer;
    });
}

nwc::Completion Lab::unloadAtConsole(const QString &server, const QString &name)
{
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::completionOf(modules::unload(db, *s, name)) : nwc::cc::NoSuchServer;
    });
}

// A server that is already up is a success too, and bringUp is not run on it again.
nwc::Completion Lab::startServer(const QString &server)
{
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        if (!s)
            return nwc::cc::NoSuchServer;
        if (!s->up)
            servers::bringUp(db, s->key);
        return nwc::cc::Success;
    });
}

nwc::Completion Lab::runNcf(const QString &server, const QString &fileName)
{
    return store_.write([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? console::runNcfFile(db, *s, fileName, clock_->now()) : nwc::cc::NoSuchServer;
    });
}

QList<modules::Module> Lab::moduleTable(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? modules::table(db, s->key) : QList<modules::Module>();
    });
}

QStringList Lab::consoleLines(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? console::consoleLines(db, *s) : QStringList();
    });
}

QList<console::SearchPath> Lab::searchPaths(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? console::searchPaths(db, *s) : QList<console::SearchPath>();
    });
}

QString Lab::setParameter(const QString &server, const QString &name)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? console::setParameter(db, *s, name) : QString();
    });
}

QList<std::pair<QString, QString>> Lab::setParameters(const QString &server)
{
    return store_.read([&](db::Database &db) {
        auto s = servers::find(db, server);
        return s ? console::setParameters(db, *s) : QList<std::pair<QString, QString>>();
    });
}

// The order counts: steps due up to now are taken before the counter is set. Taken afterwards,
// they would still be outstanding when the value is written and would run on top of it.
void Lab::setStatisticsCounter(const QString &server, const QString &record, const QString &field,
                               std::uint32_t value)
{
    const QDateTime now = clock_->now();
    store_.write([&](db::Database &db) {
        const servers::Server s = servers::require(db, server);
        simulation::catchUp(db, s, now);
        statistics::setCounter(db, s, now, record, field, value);
    });
}

// Only the lookup is in a transaction; the file is read after it has ended, from the copy of the
// server that the read returned. An empty file gives an empty byte array, whereas an unknown
// server, a path that maps to no file and a failed open give nothing.
std::optional<QByteArray> Lab::dosFile(const QString &server, const QString &dosPath)
{
    const std::optional<servers::Server> s =
        store_.read([&](db::Database &db) { return servers::find(db, server); });
    if (!s)
        return std::nullopt;
    const QString file = console::dosPartitionFile(folder(), s->name, dosPath);
    QFile in;
    if (file.isEmpty() || !disk::open(in, folder(), file, QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll();
}

// Uses the name the server is stored under, not the caller's spelling.
QString Lab::dosPartitionFolder(const QString &server)
{
    const std::optional<servers::Server> s =
        store_.read([&](db::Database &db) { return servers::find(db, server); });
    return s ? console::dosPartitionFolder(folder(), s->name) : QString();
}

nwc::ObjectId Lab::idOn(const QString &server, const QString &name)
{
    return store_.read([&](db::Database &db) -> nwc::ObjectId {
        auto s = servers::find(db, server);
        if (!s)
            return 0;
        // An NDS server resolves the name in its tree and then maps the object to its id on this
        // server. A name the tree does not have gives 0; it is not tried as a bindery name.
        if (s->isNds()) {
            auto key = directory::resolveFull(db, *s->tree, name);
            return key ? servers::objectId(*s, *key) : 0;
        }
        // Searches by name alone, across object types.
        auto object = servers::binderyByName(db, *s, name, servers::AnyType);
        return object ? object->id : 0;
    });
}

} // namespace lab::server
