#pragma once
// Builds a lab's content inside one write transaction (see lab::network::build). Every operation
// throws LabError on misuse (an unknown tree or server, a name given twice, a failed login),
// which rolls the whole build back.
//
// Names of NDS objects are full names, typeful ("CN=BOB.OU=SALES.O=ORVEK") or typeless
// ("BOB.SALES.ORVEK"), a leading '.' allowed. Containers missing on the way are created; where
// the name gives no type the top container is an O, those below OUs, a leaf a CN.
//
// Paths of volumes are volume paths in long names ("SYS:PUBLIC\X"), matched without regard to
// case; folders missing on the way are made. On a DOS-only volume every name must be a valid
// 8.3 name.

#include "lab/server/Directory.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Journal.h"
#include "lab/server/Model.h"
#include "lab/server/Stations.h"
#include "lab/server/Statistics.h"
#include "nwclient/RiboFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <array>
#include <map>
#include <optional>

namespace lab::server {
struct ExtensionDef;
struct ModuleHeader;
} // namespace lab::server

namespace lab::network {

// A connection of another workstation with what it holds (see Builder::station).
struct StationSettings
{
    QString user = {};                                        // empty: attached, not logged in
    std::optional<server::stations::NetAddress> address = {}; // none: one made from the number
    std::optional<bool> licensed = {};                        // none: once logged in
    bool refusesMessages = false;
    bool simulated = false; // the live simulation may move it (and log it out)
    std::uint64_t bytesRead = 0, bytesWritten = 0;
    std::uint32_t requests = 0;
    std::optional<QDateTime> lastRequest = {};
    struct Open
    {
        QString path = {}; // a volume path of a file
        server::stations::OpenMode mode = {};
    };
    QList<Open> files = {};
    QList<server::stations::LogicalLock> locks = {};
    struct Semaphore
    {
        QByteArray name = {};
        int value = 0;
        std::uint16_t task = 1;
    };
    QList<Semaphore> semaphores = {};
    struct Record
    {
        QString path = {};                      // a volume path of a file
        server::stations::RecordLock lock = {}; // its connection is the station's
    };
    QList<Record> recordLocks = {};
};

class Builder
{
public:
    Builder(db::Database &db, const QDateTime &now);

    void tree(const QString &name);
    // The workstation's default name context for the tree; the container is created if needed.
    void defaultNameContext(const QString &tree, const QString &container);

    lab::server::directory::Key container(const QString &tree, const QString &name);
    lab::server::directory::Key object(const QString &tree, const QString &name,
                                       const QString &baseClass);
    lab::server::directory::Key user(const QString &tree, const QString &name,
                                     const QString &password = {});
    lab::server::directory::Key group(const QString &tree, const QString &name,
                                      const QStringList &members = {});
    // A large flat container fast: count users named prefix + a number ("USER00001"), each
    // with a given name and a surname, added to container (made if needed) in this build's
    // transaction through prepared statements. Answers their keys in order.
    QList<lab::server::directory::Key> bulkUsers(const QString &tree, const QString &container,
                                                 int count,
                                                 const QString &prefix = QStringLiteral("USER"));
    // The same for leaf objects of any class without attributes.
    QList<lab::server::directory::Key> bulkObjects(const QString &tree, const QString &container,
                                                   const QString &baseClass,
                                                   const QStringList &names);
    // "Member" values on the group and "Group Membership" on each member, as NDS keeps both.
    void addMembers(const QString &tree, const QString &group, const QStringList &members);
    // Values of any syntax but distinguished names, stored as text.
    void attribute(const QString &tree, const QString &object, const QString &attribute,
                   const QStringList &values,
                   int syntax = lab::server::directory::SyntaxCaseIgnoreString);
    // Distinguished-name values (syntax 1), given as full names of existing objects.
    void dnAttribute(const QString &tree, const QString &object, const QString &attribute,
                     const QStringList &objects);
    void password(const QString &tree, const QString &object, const QString &password);

    // Also creates the server's SYS (number 0), with long names from 4.x on.
    void server(const server::ServerSettings &settings);
    void serverUp(const QString &server, bool up);
    void binderyObject(const QString &server, const QString &name, std::uint16_t type,
                       const QString &password = {});

    // This workstation: attach to a server (or find the connection), log in, take an NDS
    // identity without logging in anywhere. The connections made here are permanent.
    nwc::ConnRef attach(const QString &server);
    nwc::ConnRef login(const server::LoginRequest &request);
    void identity(const QString &tree, const QString &user);
    // A connection of another workstation, logged in as user (an NDS full name on an NDS
    // server, a bindery name on a bindery server) or not logged in when user is empty.
    std::uint32_t station(const QString &server, const QString &user = {});
    // The same with an address, counters, open files, locks and semaphores; its number.
    std::uint32_t station(const QString &server, const StationSettings &settings);
    // The highest connection number the server hands out (none: its licensed connections).
    void maxConnections(const QString &server, std::optional<std::uint16_t> max);
    // The live simulation of the server's connection table (see server::simulation): from
    // now on it keeps about stations simulated connections busy with files. The lab's seed.
    void simulate(const QString &server, int stations, const QStringList &files);
    void simulationSeed(std::uint64_t seed);

    // What the server counts of itself (server::statistics): its LAN boards, its protocol
    // stacks with their own counters, a stack bound to a board with its weight in the traffic,
    // and a counter set to a value as it stands now (record and field as
    // statistics::setCounter names them: "Cache", "numCacheHits"), from which it counts on.
    void lanBoard(const QString &server, const server::statistics::LanBoard &board);
    void protocolStack(const QString &server, const server::statistics::ProtocolStack &stack);
    void bindStack(const QString &server, std::uint32_t board, std::uint32_t stack,
                   std::uint32_t weight = 1);
    void statisticsCounter(const QString &server, const QString &record, const QString &field,
                           std::uint32_t value);

    // Agent modules. A module file goes into the server's SYS:SYSTEM folder at once and stays
    // there should the build be undone; empty bytes stand for the lab's image of the module,
    // an invalid date for now. Loading and unloading throw LabError on every refusal (see
    // agents::ModuleError).
    void moduleFile(const QString &server, const QString &fileName, const QByteArray &bytes = {},
                    const QDateTime &modified = {});
    void loadModule(const QString &server, const QString &fileName);
    void unloadModule(const QString &server, const QString &fileName);
    // An NCP extension that no module registered (a program serves it, see
    // agents::Runtime::serve); answers its id.
    std::uint32_t extension(const QString &server, const server::ExtensionDef &def);

    // The server's scheduled events, SYS:SYSTEM\RIBO.DAT (nwclient/RiboFile.h), each record
    // scheduled as the agent would from now on the server's clock (server::scheduler), the
    // file stamped with that time.
    void schedulerEvents(const QString &server, QList<nwc::ribo::EventRecord> records);

    // The servers' consoles (ServerModules.h, ServerConsole.h). A module file whose header says
    // what the caller gives, in SYS:SYSTEM like the files above (module). loadAtConsole loads any
    // module as a console LOAD does (a path, or a bare name on the search paths, with
    // arguments) and throws LabError when the server refuses; runNcf throws when there is no
    // such file, never for the lines in it, which fail as they would at the console.
    // runStartupNcf runs C:\NWSERVER\STARTUP.NCF as the server does while it starts, when its
    // SET lines may set the parameters that only then can be set.
    void module(const QString &server, const QString &fileName, const server::ModuleHeader &header,
                const QDateTime &modified = {});
    void loadAtConsole(const QString &server, const QString &commandLine);
    void consoleLine(const QString &server, const QString &line);
    void runNcf(const QString &server, const QString &fileName);
    void runStartupNcf(const QString &server);
    // Appended as it stands: kind console::VolumePathKind or console::DosPathKind.
    void searchPath(const QString &server, int kind, const QString &path);
    // A SET value as the console takes it (SetParameters.h), startup-only ones too; throws
    // LabError for a name the server has no parameter of or a value it refuses.
    void setParameter(const QString &server, const QString &name, const QString &value);
    // A file of the server's DOS partition ("C:\NWSERVER\STARTUP.NCF"), folders on the way
    // made; an invalid date for now.
    void dosFile(const QString &server, const QString &dosPath, const QByteArray &contents,
                 const QDateTime &modified = {});
    // What the server knows of a connection's activity (a station's number, say): its last
    // request (none: none since its login) and how many files it holds open.
    void connectionActivity(const QString &server, std::uint32_t number,
                            const std::optional<QDateTime> &lastRequest,
                            std::uint32_t openFiles = 0);

    // The object's id on a server: NDS full name on an NDS server, bindery name on a bindery
    // server (any type).
    nwc::ObjectId idOn(const QString &server, const QString &name);

    // Volumes and their entries. A volume of a name the server has already gets the new
    // settings and keeps its contents. directory() of an existing directory and file() of an
    // existing file apply the settings given (file() replaces the contents too).
    void volume(const server::fs::VolumeSettings &settings);
    void directory(const QString &server, const QString &path,
                   const server::fs::EntrySettings &settings = {});
    void file(const QString &server, const QString &path, const QByteArray &contents = {},
              const server::fs::EntrySettings &settings = {});
    // object: an NDS full name, a bindery name, or "[Public]". Replaces an assignment.
    void trustee(const QString &server, const QString &path, const QString &object,
                 std::uint16_t rights);
    void inheritedRightsMask(const QString &server, const QString &path, std::uint16_t mask);
    // In 4 KB blocks; 0 removes the limit.
    void spaceLimit(const QString &server, const QString &path, std::uint32_t blocks);
    // The space the user's files may take on the volume, in 4 KB blocks; none removes it.
    void spaceRestriction(const QString &server, const QString &volume, const QString &user,
                          std::optional<std::uint32_t> blocks);
    // The entry a path names; throws LabError when there is none.
    server::fs::Location locate(const QString &server, const QString &path);
    // The file is held open by the server's connection of that number (a station's, say), and
    // in use until closed; throws LabError for no such file or connection.
    // Connection 0 is the server's own.
    void openFile(const QString &server, const QString &path, std::uint32_t connection,
                  const server::stations::OpenMode &mode = {});
    void closeFile(const QString &server, const QString &path, std::uint32_t connection);

    // What a caller changes through it goes past the builder's own record of names.
    db::Database &db()
    {
        folders_.clear();
        return db_;
    }
    QDateTime now() const { return now_; }

private:
    std::int64_t treeKey(const QString &tree);
    // The directory of path, made with its parents where missing, and the last name.
    server::fs::Location makeParents(const QString &server, const QString &path, QString &name);
    // names: the record of at's directory, when the caller keeps one.
    void apply(const QString &server, const server::fs::Location &at,
               const server::fs::EntrySettings &settings,
               const server::fs::FolderNames *names = nullptr);

    // The names of the directories file() wrote into lately, so that adding many files to a
    // few directories, in any order, lists each once; dropped by whatever else may change
    // their names, and each by a directory the disk shows changed since.
    struct FolderCache
    {
        std::array<std::int64_t, 6> stamp{}; // the disk's record of the directory
        server::fs::FolderNames names;
    };
    static constexpr std::size_t MaxFoldersKept = 32;
    server::fs::FolderNames &namesIn(const server::fs::Location &directory);

    db::Database &db_;
    QDateTime now_;
    // A build is one transaction: it commits nothing before its end (see Journal.h).
    server::journal::Unrecorded unrecorded_{db_};
    std::map<std::pair<std::int64_t, QString>, FolderCache> folders_; // by volume and path
};

} // namespace lab::network
