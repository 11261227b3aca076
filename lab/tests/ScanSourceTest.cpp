// The tables the lab's own servers give the scans of ORVEK:CS3 when no test hands them theirs:
// the connection table with its users named as the workstation's context asks, and the open
// files by both their paths.
#include "AgentTestUtil.h"
#include "lab/agents/ScanProcedures.h"
#include "lab/server/FileSystem.h"

#include <gtest/gtest.h>
#include <map>

using namespace nwc::cc;
using lab::agents::ConnLicensed;
using lab::agents::NoSuchResult;
using lab::agents::OpenFilesScanCode;
using lab::agents::ScanConnection;
using lab::agents::ScanQuery;
using lab::agents::ScanTables;
using labtest::callFrame;
using labtest::openFrame;
using labtest::u32;

namespace {

// The tables of the lab's own servers, as the scans read them when no test hands them theirs.
class LabTablesWorld : public labtest::Cs3World
{
public:
    // Every test built on this world starts with two stations on FS1 besides the workstation's own
    // connection: Bob's, logged in and holding two files open, and one without a user.
    LabTablesWorld()
    {
        user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "pw");
        // Gives the naming cases a context that exists but does not contain Bob, next to one that
        // is not in the tree at all.
        container("ORVEK", "OU=OTHER.O=ORVEK");
        dir("FS1", "SYS:DOCS\\Long folder");
        file("FS1", "SYS:DOCS\\Long folder\\Quarterly report.txt", "q");
        file("FS1", "SYS:DOCS\\SHORT.TXT", "s");
        bob = station("FS1", "CN=BOB.OU=SALES.O=ORVEK");
        idle = station("FS1");
        // Last active 600 seconds before the lab's clock, which the scan must report as 600 / 60 =
        // 10 inactive minutes.
        connectionActivity("FS1", bob, clock().now().addSecs(-600), 0);
        openFile("FS1", "SYS:DOCS\\Long folder\\Quarterly report.txt", bob);
        openFile("FS1", "SYS:DOCS\\SHORT.TXT", bob);
    }

    // Asks for the tables as a scan would, with files and connections chosen separately, so a test
    // can check that the table it did not ask for stays empty. A failed read is reported but the
    // tables are still returned, so callers check sizes before they index.
    ScanTables read(const QByteArray &nameContext, bool files, bool connections)
    {
        ScanQuery query;
        query.request.lab = &lab();
        query.request.server = "FS1";
        // The query names the server by its key in the store, so the key is looked up first, in a
        // read of its own that ends before readLabTables is called.
        lab().store().read([&](lab::db::Database &db) {
            query.request.serverKey = lab::server::servers::require(db, "FS1").key;
        });
        query.openFiles = files;
        query.connections = connections;
        query.nameContext = nameContext;
        ScanTables tables;
        EXPECT_EQ(lab::agents::readLabTables(query, tables), Success);
        return tables;
    }

    std::uint32_t bob = 0;
    std::uint32_t idle = 0;
};

TEST(LabScanSource, ReadsTheServersConnectionsAndTheirUsers)
{
    LabTablesWorld w;
    const nwc::ObjectId bobId = w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK");
    const nwc::ObjectId adminId = w.idOn("FS1", "CN=ADMIN.O=ORVEK");
    const ScanTables t = w.read("O=ORVEK", false, true);
    EXPECT_TRUE(t.nds);
    EXPECT_TRUE(t.openFiles.isEmpty());
    ASSERT_EQ(t.connections.size(), 3); // this workstation's, Bob's and one not logged in
    // Indexed by connection number, so the checks do not depend on the order of the table.
    std::map<std::uint32_t, ScanConnection> byNumber;
    for (const ScanConnection &c : t.connections)
        byNumber[c.number] = c;
    const ScanConnection &b = byNumber[w.bob];
    EXPECT_EQ(b.status, ConnLicensed);
    EXPECT_EQ(b.userId, bobId);
    EXPECT_EQ(b.objectType, 1);
    EXPECT_EQ(b.inactiveMinutes, 10u);
    EXPECT_EQ(b.openFiles, 2u) << "the files the server knows by name count";
    // A second lookup may insert into the map, but std::map keeps references to its elements
    // valid, so b stays usable.
    const ScanConnection &i = byNumber[w.idle];
    EXPECT_EQ(i.status, 0);
    EXPECT_EQ(i.userId, 0u);
    EXPECT_EQ(i.objectType, 0);
    // With O=ORVEK as context, the part of the name that the context supplies is dropped:
    // BOB.SALES.ORVEK becomes BOB.SALES.
    EXPECT_EQ(t.userNames.value(bobId), "BOB.SALES");
    EXPECT_EQ(t.userNames.value(adminId), "ADMIN");

    // A context that holds Bob shortens his name, with or without type prefixes; an empty one and
    // [Root] leave it whole. One that does not hold him gives the whole name with a leading dot,
    // whether that container exists or not.
    const struct
    {
        const char *context;
        const char *name;
    } contexts[] = {
        {"OU=SALES.O=ORVEK", "BOB"},
        {"SALES.ORVEK", "BOB"},
        {"", "BOB.SALES.ORVEK"},
        {"[Root]", "BOB.SALES.ORVEK"},
        {"OU=OTHER.O=ORVEK", ".BOB.SALES.ORVEK"},
        {"OU=NOWHERE.O=ORVEK", ".BOB.SALES.ORVEK"},
    };
    for (const auto &c : contexts)
        EXPECT_EQ(w.read(c.context, false, true).userNames.value(bobId), c.name) << c.context;
}

TEST(LabScanSource, ReadsTheOpenFilesByBothTheirPaths)
{
    LabTablesWorld w;
    const ScanTables t = w.read({}, true, false);
    EXPECT_TRUE(t.connections.isEmpty());
    // The short names are taken from the lab's own entries, so the test does not fix how a long
    // name is shortened.
    const QByteArray folder = w.entry("FS1", "SYS:DOCS\\Long folder").dosName;
    const QByteArray report = w.entry("FS1", "SYS:DOCS\\Long folder\\Quarterly report.txt").dosName;
    ASSERT_EQ(t.openFiles.size(), 2);
    // The index checks expect the file in the long folder first and SHORT.TXT second.
    EXPECT_EQ(t.openFiles[0].connection, w.bob);
    EXPECT_EQ(t.openFiles[0].dosPath, "SYS:DOCS\\" + folder + "\\" + report);
    EXPECT_EQ(t.openFiles[0].longPath, "SYS:DOCS\\Long folder\\Quarterly report.txt");
    EXPECT_EQ(t.openFiles[1].dosPath, "SYS:DOCS\\SHORT.TXT");

    // Through the wire, as a workstation scans them: one folder's files, in long names.
    const QByteArray params =
        nwc::ByteWriter().u8(0).u8(1).text16("sys:docs\\long folder").text16({}).zeros(8).data();
    w.hold();
    QByteArray reply;
    ASSERT_EQ(w.send(openFrame(OpenFilesScanCode, params), reply, 4), Success);
    // The open reply begins with the process number that each later call frame has to carry.
    const std::int32_t process = nwc::ByteReader(reply).i32();
    w.agents().advance(process, 100);
    ASSERT_EQ(w.send(callFrame(process, 1, u32(0)), reply, 501), Success);
    EXPECT_EQ(reply, "SYS:DOCS\\Long folder\\Quarterly report.txt" + QByteArray(1, '\0'));
    // Result 0 was the only match: SHORT.TXT is open too but lies outside the folder, so result 1
    // does not exist.
    EXPECT_EQ(w.send(callFrame(process, 1, u32(1)), reply, 501), NoSuchResult);
}

TEST(LabScanSource, NamesBinderyUsersByTheirBinderyNames)
{
    labtest::Cs3World w;
    w.server("OLD", 3, 12);
    w.binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    const std::uint32_t joe = w.station("OLD", "JOE");
    ScanQuery query;
    query.request.lab = &w.lab();
    w.lab().store().read([&](lab::db::Database &db) {
        query.request.serverKey = lab::server::servers::require(db, "OLD").key;
    });
    query.connections = true;
    // Set although the server is a bindery one: the user must still come back as plain JOE, with
    // no context applied.
    query.nameContext = "O=ORVEK";
    ScanTables t;
    ASSERT_EQ(lab::agents::readLabTables(query, t), Success);
    EXPECT_FALSE(t.nds);
    ASSERT_EQ(t.connections.size(), 1);
    EXPECT_EQ(t.connections[0].number, joe);
    EXPECT_EQ(t.userNames.value(t.connections[0].userId), "JOE");

    query.request.serverKey = -1; // a server that is gone
    EXPECT_EQ(lab::agents::readLabTables(query, t), InvalidConnection);
    // The key is still -1 here, so the different completion code shows that a missing lab is
    // noticed before the server is looked up.
    query.request.lab = nullptr;
    EXPECT_EQ(lab::agents::readLabTables(query, t), NoMoreOrHardware);
}

} // namespace
