#pragma once
// The simulated network: one lab folder with its database. Any thread may call any member;
// every call reads or changes the database in one transaction, so that programs sharing the
// lab folder see each other's changes at once. Any call may throw db::Error when the
// database fails (another program holds it locked past the busy timeout, the disk is full).

#include "lab/db/Store.h"
#include "lab/server/Clock.h"
#include "lab/server/Model.h"
#include "lab/server/Modules.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/ServerModules.h"
#include "lab/server/Stations.h"

#include <QtCore/QStringList>
#include <memory>

namespace lab::server {

struct Identity
{
    QString tree;
    QString user; // typeful full name
};

class Lab
{
public:
    // Opens the lab in folder, creating an empty one in place when there is none. Throws
    // db::Error when the folder or its database cannot be used; for a damaged database its
    // message names the file, what SQLite found and how to start afresh. Programs open a lab
    // through lab/network/Network.h, which registers the agent modules first.
    static std::unique_ptr<Lab> open(const QString &folder, std::shared_ptr<Clock> clock = {});

    ~Lab();
    Lab(const Lab &) = delete;
    Lab &operator=(const Lab &) = delete;

    QString folder() const { return store_.folder(); }
    const Clock &clock() const { return *clock_; }
    db::Store &store() { return store_; }

    // The login of the login dialog; answers the codes of workstation::login.
    nwc::Completion login(const LoginRequest &request, nwc::ConnRef *ref = nullptr);
    void logout(nwc::ConnRef ref);
    void detach(nwc::ConnRef ref);
    void clearIdentity();

    QStringList trees();
    QList<ServerInfo> servers();
    // Starts a server that went down (DOWN at its console, or a client's down request), as the
    // person at its keyboard would; a server that is up stays as it is. NoSuchServer for a
    // server that does not exist.
    nwc::Completion startServer(const QString &server);
    QList<WsConnection> connections();
    QList<ServerConnection> serverConnections(const QString &server);
    // A server's connection table as the server keeps it (see lab/server/Stations.h), its live
    // simulation caught up with the clock first; empty for a server that does not exist.
    QList<stations::Row> stations(const QString &server);
    QList<stations::OpenFile> openFiles(const QString &server);
    // What the server's stations were sent (sendBroadcastMessage, sendConsoleBroadcast), of one
    // connection or of all, oldest first.
    QList<stations::Message> messages(const QString &server,
                                      std::optional<std::uint32_t> connection = std::nullopt);
    // Takes the simulation steps due on every server (see lab/server/Simulation.h); how many.
    int catchUp();
    std::optional<Identity> identity();
    // Typeful full name of the tree's default name context; empty when none is set.
    QString defaultNameContext(const QString &tree);
    // The object's id on a server (NDS full name, or bindery name); 0 when there is none.
    nwc::ObjectId idOn(const QString &server, const QString &name);

    // Agent modules (see lab/server/Modules.h). A module file is a real file in the server's
    // SYS:SYSTEM folder; placing one throws LabError for an unknown server, a name that is no
    // plain file name, or a file that cannot be written.
    void placeModuleFile(const QString &server, const QString &fileName, const QByteArray &bytes,
                         const QDateTime &modified);
    modules::ModuleError loadModule(const QString &server, const QString &fileName);
    modules::ModuleError unloadModule(const QString &server, const QString &fileName);
    // Both empty for a server that does not exist.
    QList<modules::LoadedModule> loadedModules(const QString &server);
    QList<modules::Extension> extensions(const QString &server);
    // An NCP extension that no module registered, served by whatever a program installs for it
    // (agents::Runtime::serve); its id. Throws LabError for an unknown server or a taken name.
    std::uint32_t addExtension(const QString &server, const ExtensionDef &def);

    // The servers' consoles (see lab/server/ServerModules.h and lab/server/ServerConsole.h),
    // answering what the server's console answers; cc::NoSuchServer, or empty lists, for a server
    // that does not exist. loadAtConsole takes a LOAD line's module and arguments, runNcf an NCF
    // file's name or path.
    nwc::Completion loadAtConsole(const QString &server, const QString &commandLine);
    nwc::Completion unloadAtConsole(const QString &server, const QString &name);
    nwc::Completion runNcf(const QString &server, const QString &fileName);
    // By module number.
    QList<modules::Module> moduleTable(const QString &server);
    QStringList consoleLines(const QString &server);
    QList<console::SearchPath> searchPaths(const QString &server);
    // A SET value as the console shows it (SetParameters.h), its default when never set; empty
    // for a name the server has no parameter of. setParameters: the values that differ from
    // their defaults, by the server's names, in its order.
    QString setParameter(const QString &server, const QString &name);
    QList<std::pair<QString, QString>> setParameters(const QString &server);
    // Sets one of the server's statistics counters (see lab/server/Statistics.h) as it stands
    // now, the server's simulation caught up first; from then on it counts on from there.
    // Throws LabError for an unknown server, record or counter.
    void setStatisticsCounter(const QString &server, const QString &record, const QString &field,
                              std::uint32_t value);
    // The contents of a file of the server's DOS partition ("C:\NWSERVER\STARTUP.NCF");
    // nothing when there is no such file.
    std::optional<QByteArray> dosFile(const QString &server, const QString &dosPath);
    // The folder on disk that is the server's drive C:, made when missing; empty for a server
    // that does not exist.
    QString dosPartitionFolder(const QString &server);

private:
    Lab(const QString &folder, std::shared_ptr<Clock> clock);

    std::shared_ptr<Clock> clock_;
    db::Store store_;
};

} // namespace lab::server
