#pragma once
// A lab world for tests: a lab in a fresh temporary folder, its client with a scripted login
// dialog set on it, and a frozen clock. A test states the world it needs in a few lines:
//
//   testsupport::LabWorld w;                                 // an empty network
//   w.tree("ORVEK", "SALES.ORVEK");                          // tree + default name context
//   w.user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "secret");    // missing containers are made
//   w.object("ORVEK", "CN=LASER.OU=SALES.O=ORVEK", "Printer");
//   w.group("ORVEK", "CN=STAFF.O=ORVEK", {"CN=BOB.OU=SALES.O=ORVEK"});
//   w.attribute("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "Surname", {"Builder"});
//   w.server("FS1", 5, 0, "ORVEK", "OU=SALES.O=ORVEK");       // NDS server, bindery context
//   w.server("OLD", 3, 12);                                  // bindery server
//   w.binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
//   w.volume({.server = "FS1", .name = "DATA"});             // SYS comes with the server
//   w.dir("FS1", "DATA:USERS\\BOB", {.owner = "CN=BOB.OU=SALES.O=ORVEK"}); // parents are made
//   w.file("FS1", "DATA:USERS\\BOB\\Notes 2026.txt", "text", {.attributes = nwc::FA_READ_ONLY});
//   w.trustee("FS1", "DATA:USERS\\BOB", "CN=BOB.OU=SALES.O=ORVEK", nwc::TR_NORMAL);
//   w.trustee("FS1", "SYS:PUBLIC", "[Public]", nwc::TR_READ | nwc::TR_FILE_SCAN);
//   w.inheritedRightsMask("FS1", "DATA:USERS", nwc::TR_FILE_SCAN);
//   w.spaceLimit("FS1", "DATA:USERS\\BOB", 256);             // 4 KB blocks, 0: none
//   lab::server::fs::Entry e = w.entry("FS1", "DATA:USERS\\BOB");    // throws when missing
//   QList<lab::server::fs::Trustee> t = w.trustees("FS1", "DATA:USERS\\BOB");
//   QString on = w.volumeFolder("FS1", "DATA");              // where DATA's files are on disk
//   w.moduleFile("FS1", "ZP5CS.NLM");                        // into FS1's SYS:SYSTEM
//   w.loadModule("FS1", "ZP5CS.NLM");                        // registers ORVEK:CS3 on FS1
//   std::uint32_t id = w.extension("FS1", "TEST:ECHO", 1, 2, 3, handler); // served here
//   w.module("FS1", "MONITOR.NLM", {.description = "Monitor", .majorVersion = 5}); // its header
//   w.loadAtConsole("FS1", "MONITOR -P");                    // any module, as LOAD does
//   QList<lab::server::modules::Module> m = w.moduleTable("FS1");    // by module number
//   w.searchPath("FS1", lab::server::console::DosPathKind, "C:\\NWSERVER"); // appended as it
//   stands w.setParameter("FS1", "MAXIMUM SERVICE PROCESSES", "40"); // w.setValue("FS1", name)
//   w.dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", "LOAD IDEATA\r\n"); // the DOS partition
//   std::optional<QByteArray> b = w.dosFileContents("FS1", "C:\\CONFIG.SYS");
//   QStringList lines = w.consoleLines("FS1");              // what the console showed
//   w.typeAtConsole("FS1", "DISABLE LOGIN");                 // a line typed at its prompt
//   std::uint32_t n = w.station("FS1", "CN=BOB.OU=SALES.O=ORVEK"); // another workstation
//   w.connectionActivity("FS1", n, w.clock().now().addSecs(-600), 3); // last request, open files
//   nwc::ConnRef r = w.login("FS1", "CN=BOB.OU=SALES.O=ORVEK", "secret"); // NDS identity too
//   nwc::ConnRef a = w.attach("OLD");                        // attached, not logged in
//   nwc::ObjectId id = w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK");
//   nwc::ConnHandle h = w.handle(r);                         // opened through the client
//   nwc::NdsContext c = w.context();                         // a new context of the client
//   w.calls().failOn("openConnByName", nwc::cc::ServerBusy, 1, 3);
//   w.loginUi().answerWithLogin({"JOE", "pw", "OLD", {}});
//   w.agents().processes().setPace(0);                       // hold remote processes, then
//   w.agents().advance(process, 3);                          // move one on by hand
//   w.client(); w.lab(); w.folder(); w.clock().advance(std::chrono::minutes(5));
//   w.restart();                                             // as if the program restarted
//
//   testsupport::LabWorld d(testsupport::LabWorld::DefaultNetwork);  // the embedded network
//   testsupport::LabWorld l(testsupport::LabWorld::LargeTreeNetwork); // 50,000 in one container
//
// Volume paths are in long names, matched without regard to case (on a DOS-only volume, names
// must be 8.3 names). NDS names are full names, typeful or typeless. Every building call is one
// transaction of the lab and throws lab::server::LabError on misuse; the handle and context helpers
// throw std::runtime_error when the client refuses. A restart keeps the handlers of extensions
// (they stand for code on the server), not the client's processes, pacing or faults. Main
// thread only, like a test body; the client it hands out may be called from any thread.

#include "lab/agents/Runtime.h"
#include "lab/client/Instrumentation.h"
#include "lab/client/LabClient.h"
#include "lab/client/ScriptedLoginUi.h"
#include "lab/network/Builder.h"
#include "lab/server/Clock.h"
#include "lab/server/Lab.h"

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <memory>
#include <nwclient/Bindery.h>
#include <nwclient/CompletionCodes.h>

namespace testsupport {

class LabWorld
{
public:
    // LargeTreeNetwork: tree ARKKU of lab::network::buildLargeTree, its OU=STAFF.O=ARKKU holding
    // lab::network::LargeContainerSize users, and nothing else.
    enum Network { EmptyNetwork, DefaultNetwork, LargeTreeNetwork };

    explicit LabWorld(Network network = EmptyNetwork);
    // The world a test made in folder, opened by a program of its own (a child the test runs):
    // the lab, its workstation and its logins are the test's, the clock starts afresh.
    explicit LabWorld(const QString &folder);
    ~LabWorld();
    LabWorld(const LabWorld &) = delete;
    LabWorld &operator=(const LabWorld &) = delete;

    // The moment the world's clock shows until a test moves it.
    static QDateTime startTime();

    LabWorld &tree(const QString &name, const QString &defaultNameContext = {});
    LabWorld &container(const QString &tree, const QString &name);
    LabWorld &object(const QString &tree, const QString &name, const QString &baseClass);
    LabWorld &user(const QString &tree, const QString &name, const QString &password = {});
    LabWorld &group(const QString &tree, const QString &name, const QStringList &members = {});
    LabWorld &attribute(const QString &tree, const QString &object, const QString &attribute,
                        const QStringList &values, int syntax = 3);
    // Distinguished-name values (syntax 1), given as full names.
    LabWorld &dnAttribute(const QString &tree, const QString &object, const QString &attribute,
                          const QStringList &objects);

    LabWorld &server(const QString &name, int major, int minor, const QString &tree = {},
                     const QString &binderyContext = {});
    LabWorld &server(const lab::server::ServerSettings &settings);
    LabWorld &serverUp(const QString &server, bool up);
    LabWorld &binderyObject(const QString &server, const QString &name, std::uint16_t type,
                            const QString &password = {});

    // Attaches if needed and logs in (NDS: user is a full name and becomes the workstation's
    // identity; bindery: a bindery user name). Throws lab::server::LabError when the login fails.
    nwc::ConnRef login(const QString &server, const QString &user, const QString &password = {});
    nwc::ConnRef attach(const QString &server);
    // Agent modules: a module file in the server's SYS:SYSTEM (the lab's image of the module
    // when bytes is empty), loading and unloading it.
    LabWorld &moduleFile(const QString &server, const QString &fileName,
                         const QByteArray &bytes = {});
    LabWorld &loadModule(const QString &server, const QString &fileName);
    LabWorld &unloadModule(const QString &server, const QString &fileName);
    // A module file whose header says what the test gives; any module loaded as a console LOAD
    // loads it (throws lab::server::LabError when the server refuses); the server's module table.
    LabWorld &module(const QString &server, const QString &fileName,
                     const lab::server::ModuleHeader &header, const QDateTime &modified = {});
    LabWorld &loadAtConsole(const QString &server, const QString &commandLine);
    QList<lab::server::modules::Module> moduleTable(const QString &server);
    // The server's console: its search paths, SET values, console lines and DOS partition.
    LabWorld &searchPath(const QString &server, int kind, const QString &path);
    QList<lab::server::console::SearchPath> searchPaths(const QString &server);
    LabWorld &setParameter(const QString &server, const QString &name, const QString &value);
    QString setValue(const QString &server, const QString &name);
    QStringList consoleLines(const QString &server);
    // Types line at the server's System Console prompt; answers what the console showed after
    // the line's own echo.
    QStringList typeAtConsole(const QString &server, const QString &line);
    LabWorld &dosFile(const QString &server, const QString &dosPath, const QByteArray &contents,
                      const QDateTime &modified = {});
    std::optional<QByteArray> dosFileContents(const QString &server, const QString &dosPath);
    QString dosFolder(const QString &server);
    // A connection of another workstation (logged in as user, or not at all); its number. What
    // the server knows of a connection's activity: its last request and its open files.
    std::uint32_t station(const QString &server, const QString &user = {});
    LabWorld &connectionActivity(const QString &server, std::uint32_t number,
                                 const std::optional<QDateTime> &lastRequest,
                                 std::uint32_t openFiles = 0);
    // A station with an address, counters, open files, locks and semaphores (see
    // lab::network::StationSettings); its number.
    std::uint32_t station(const QString &server, const lab::network::StationSettings &settings);
    // The server's connection table, its open files and the messages its stations got, as the
    // lab keeps them (the live simulation caught up first).
    QList<lab::server::stations::Row> stations(const QString &server);
    QList<lab::server::stations::Message> messages(const QString &server,
                                                   std::optional<std::uint32_t> connection = {});
    // An NCP extension that no module registered, answered by handler in this world's client,
    // also after a restart; answers the extension's id.
    std::uint32_t extension(const QString &server, const QByteArray &name, int major, int minor,
                            int revision, lab::server::RequestHandler handler);

    // Volumes and their entries (see lab::network::Builder): an existing volume gets the new
    // settings, an existing directory or file the settings given (a file its contents too).
    LabWorld &volume(const lab::server::fs::VolumeSettings &settings);
    LabWorld &dir(const QString &server, const QString &path,
                  const lab::server::fs::EntrySettings &settings = {});
    LabWorld &file(const QString &server, const QString &path, const QByteArray &contents = {},
                   const lab::server::fs::EntrySettings &settings = {});
    // object: an NDS full name, a bindery name or "[Public]".
    LabWorld &trustee(const QString &server, const QString &path, const QString &object,
                      std::uint16_t rights);
    LabWorld &inheritedRightsMask(const QString &server, const QString &path, std::uint16_t mask);
    LabWorld &spaceLimit(const QString &server, const QString &path, std::uint32_t blocks);
    LabWorld &spaceRestriction(const QString &server, const QString &volume, const QString &user,
                               std::optional<std::uint32_t> blocks);
    // The file held open by the server's connection of that number, in use until closed.
    LabWorld &openFile(const QString &server, const QString &path, std::uint32_t connection);
    LabWorld &closeFile(const QString &server, const QString &path, std::uint32_t connection);
    // The deleted files waiting in a folder for salvage, oldest first.
    QList<lab::server::fs::DeletedFile> deletedFiles(const QString &server, const QString &folder);
    // What the lab keeps now; both throw std::runtime_error when the path names nothing.
    lab::server::fs::Entry entry(const QString &server, const QString &path);
    QList<lab::server::fs::Trustee> trustees(const QString &server, const QString &path);
    // The folder on disk that holds the volume's files, made when missing so that a test can
    // drop files into it.
    QString volumeFolder(const QString &server, const QString &volume);

    // Sets the workstation's NDS identity without logging in anywhere.
    LabWorld &identity(const QString &tree, const QString &user);
    // Anything else the builder offers, in one transaction.
    LabWorld &build(const std::function<void(lab::network::Builder &)> &steps);

    // The object's id on a server: NDS full name, or bindery name. Throws when there is none.
    nwc::ObjectId idOn(const QString &server, const QString &name);

    // Through the client, as the library would: a handle to ref, a new NDS context.
    nwc::ConnHandle handle(nwc::ConnRef ref);
    nwc::NdsContext context();

    // Closes client and lab and opens the same folder again, as a restarted program would:
    // handles, contexts, counters and faults are gone, the lab's content stays.
    void restart();

    lab::server::Lab &lab() { return *lab_; }
    lab::client::LabClient &client() { return *client_; }
    lab::client::Instrumentation &calls() { return client_->instrumentation(); }
    lab::agents::Runtime &agents() { return client_->agents(); }
    lab::client::ScriptedLoginUi &loginUi() { return *loginUi_; }
    lab::server::ManualClock &clock() { return *clock_; }
    QString folder() const { return folder_; }

private:
    void open(Network network);

    QTemporaryDir dir_;
    QString folder_;
    std::shared_ptr<lab::server::ManualClock> clock_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<lab::client::ScriptedLoginUi> loginUi_;
    struct Served
    {
        QString server;
        QByteArray extension;
        lab::server::RequestHandler handler;
    };
    QList<Served> served_;
};

} // namespace testsupport
