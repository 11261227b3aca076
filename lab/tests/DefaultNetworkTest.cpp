// The embedded default network: what a new user meets, and what later work relies on.
#include "lab/network/DefaultNetwork.h"

#include "LabTestUtil.h"
#include "lab/network/Network.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// One LabWorld holding the default network is shared by the whole suite, so a TEST_F must leave it
// as it found it: the tests may run in another order, and each counts on the same servers,
// connections and rights. A test that logs in, detaches a connection or adds a tree builds a
// LabWorld of its own.
class LabDefaultNetwork : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { world = new LabWorld(LabWorld::DefaultNetwork); }
    static void TearDownTestSuite()
    {
        // Cleared after the delete so that no stale pointer is left when gtest repeats the suite
        // and sets it up again.
        delete world;
        world = nullptr;
    }
    static LabWorld *world;
};

LabWorld *LabDefaultNetwork::world = nullptr;

TEST_F(LabDefaultNetwork, HasItsThreeServers)
{
    const QList<lab::server::ServerInfo> servers = world->lab().servers();
    // A fatal check, since the loop below indexes three entries and would run past the end of a
    // shorter list.
    ASSERT_EQ(servers.size(), 3);
    struct Expected
    {
        const char *name;
        int major;
        int minor;
        const char *tree;
    };
    // Rows are matched to servers by position, so the order matters as much as the values. LEGACY
    // belongs to no tree, which shows as an empty name.
    const Expected expected[] = {
        {"FS1", 5, 0, "ORVEK"}, {"FS2", 4, 11, "ORVEK"}, {"LEGACY", 3, 12, ""}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(servers[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(servers[i].major, expected[i].major) << expected[i].name;
        EXPECT_EQ(servers[i].minor, expected[i].minor) << expected[i].name;
        EXPECT_EQ(servers[i].tree, QString::fromLatin1(expected[i].tree)) << expected[i].name;
        EXPECT_TRUE(servers[i].up);
        // Only the presence of a serial number is required here; its value is left open.
        EXPECT_NE(servers[i].serial, 0u);
    }
    // The bindery lookup of AHOLM on FS1 further down relies on this context.
    EXPECT_EQ(servers[0].binderyContext, QStringLiteral("OU=HQ.O=ORVEK"));
}

TEST_F(LabDefaultNetwork, WorkstationIsLoggedInAsAdminThroughFs1AndFs2)
{
    // Other tests in this suite pick connections by index, 0 for FS1 and 2 for LEGACY, so a change
    // in this order breaks them as well.
    const QList<lab::server::WsConnection> table = world->lab().connections();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].server, QStringLiteral("FS1"));
    EXPECT_TRUE(table[0].primary);
    EXPECT_EQ(table[0].authState, lab::server::AuthNds);
    // The expected id is asked of the server in the same row: FS1's row is compared with ADMIN's
    // id on FS1, FS2's row with the id on FS2.
    EXPECT_EQ(table[0].userId, world->idOn("FS1", "CN=ADMIN.O=ORVEK"));
    EXPECT_EQ(table[1].server, QStringLiteral("FS2"));
    EXPECT_EQ(table[1].authState, lab::server::AuthNds);
    EXPECT_EQ(table[1].userId, world->idOn("FS2", "CN=ADMIN.O=ORVEK"));
    EXPECT_EQ(table[2].server, QStringLiteral("LEGACY"));
    // LEGACY is attached but not logged in. It still takes a row in the table, and its reference
    // can still be opened.
    EXPECT_EQ(table[2].authState, lab::server::AuthNone);

    const auto identity = world->lab().identity();
    // Must be fatal, because the lines below dereference the optional.
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->tree, QStringLiteral("ORVEK"));
    EXPECT_EQ(identity->user, QStringLiteral("CN=ADMIN.O=ORVEK"));
    EXPECT_EQ(world->lab().defaultNameContext("ORVEK"), QStringLiteral("O=ORVEK"));
}

TEST_F(LabDefaultNetwork, ServersHaveOtherStationsBesideThisWorkstation)
{
    for (const char *server : {"FS1", "FS2", "LEGACY"}) {
        // Two conditions work together: more than one row means that somebody besides us is
        // connected, and exactly one row with a wsRef means that this workstation appears once,
        // neither missing nor doubled.
        const QList<lab::server::ServerConnection> table = world->lab().serverConnections(server);
        EXPECT_GT(table.size(), 1) << server;
        int ours = 0;
        for (const lab::server::ServerConnection &c : table)
            ours += c.wsRef.has_value();
        EXPECT_EQ(ours, 1) << server;
    }
}

TEST_F(LabDefaultNetwork, ClientSeesTheTreeFromTheDefaultNameContext)
{
    lab::client::LabClient client(world->lab());
    // The context is created without setting a name context, so what getNameContext returns is the
    // default that the client took from the lab.
    nwc::NdsContext ctx = 0;
    ASSERT_EQ(client.nds().createContextHandle(ctx), Success);
    nwc::OemString nameContext;
    ASSERT_EQ(client.nds().getNameContext(ctx, nameContext), Success);
    EXPECT_EQ(nameContext, QByteArray("O=ORVEK"));
    struct Object
    {
        const char *name;
        const char *baseClass;
    };
    // Names are given relative to O=ORVEK: AHOLM.HQ reaches CN=AHOLM.OU=HQ.O=ORVEK, while ADMIN
    // and STAFF sit directly in the organization. ASSERT_EQ ends the test at the first object that
    // cannot be read, and the streamed name tells which one it was.
    for (const Object &o :
         {Object{"ADMIN", "User"}, Object{"HQ", "Organizational Unit"},
          Object{"SALES", "Organizational Unit"}, Object{"LAB", "Organizational Unit"},
          Object{"STAFF", "Group"}, Object{"FS1", "NCP Server"}, Object{"FS1_SYS", "Volume"},
          Object{"LASER1.HQ", "Printer"}, Object{"LASER1_Q.HQ", "Queue"},
          Object{"PS1.HQ", "Print Server"}, Object{"HELPDESK.HQ", "Organizational Role"},
          Object{"STAFFPROFILE", "Profile"}, Object{"APPS", "Directory Map"},
          Object{"AHOLM.HQ", "User"}}) {
        nwc::OemString dn;
        nwc::NdsObjectInfo info;
        ASSERT_EQ(client.nds().readObjectInfo(ctx, o.name, dn, info), Success) << o.name;
        EXPECT_EQ(info.baseClass, QByteArray(o.baseClass)) << o.name;
    }
    nwc::OemString dn;
    nwc::NdsObjectInfo info;
    ASSERT_EQ(client.nds().readObjectInfo(ctx, "AHOLM.HQ", dn, info), Success);
    // The object is named relative to the context, but the membership value comes back as a full
    // typed name, so the check looks for CN=STAFF.O=ORVEK and not for STAFF.
    auto groups = labtest::readAll(client.nds(), ctx, "AHOLM.HQ", "Group Membership", 4096);
    ASSERT_EQ(groups.rc, Success);
    EXPECT_TRUE(groups.values.contains("CN=STAFF.O=ORVEK")) << groups.values.size();
    auto name = labtest::readAll(client.nds(), ctx, "AHOLM.HQ", "Full Name", 4096);
    EXPECT_EQ(name.values, (QList<QByteArray>{"Anna Holm"}));
}

TEST_F(LabDefaultNetwork, StaffMembersTakeMoreThanOneResultBuffer)
{
    lab::client::LabClient client(world->lab());
    nwc::NdsContext ctx = 0;
    ASSERT_EQ(client.nds().createContextHandle(ctx), Success);
    // The group has to stay large enough that one buffer of the default size cannot hold its
    // members, or reading in several rounds would no longer be exercised by this network.
    auto members =
        labtest::readAll(client.nds(), ctx, "STAFF", "Member", nwc::NdsDefaultBufferSize);
    ASSERT_EQ(members.rc, Success);
    EXPECT_GT(members.buffers, 1);
    EXPECT_GT(members.values.size(), 200);
    // A set drops repeats, so equal sizes prove that no member came back twice, for example at the
    // seam between two buffers.
    EXPECT_EQ(QSet<QByteArray>(members.values.begin(), members.values.end()).size(),
              members.values.size());
}

TEST_F(LabDefaultNetwork, PasswordsAreTheDefaultOnes)
{
    // A fresh lab of its own, since logging in changes the network.
    LabWorld w(LabWorld::DefaultNetwork);
    const QString admin = QString::fromLatin1(lab::network::DefaultAdminPassword);
    const QString staff = QString::fromLatin1(lab::network::DefaultStaffPassword);
    // The fields are user, password, server and tree. ADMIN and AHOLM.HQ are tree users;
    // SUPERVISOR and KARI log in to LEGACY's bindery, which accepts a login both with a tree name
    // and with an empty one.
    EXPECT_EQ(w.lab().login({"ADMIN", admin, "FS2", "ORVEK"}), Success);
    EXPECT_EQ(w.lab().login({"AHOLM.HQ", staff, "FS1", "ORVEK"}), Success);
    // The login dialog sends its tree along with the bindery server.
    EXPECT_EQ(w.lab().login({"SUPERVISOR", admin, "LEGACY", "ORVEK"}), Success);
    EXPECT_EQ(w.lab().login({"KARI", staff, "LEGACY", ""}), Success);
    // The staff password must fail for ADMIN. Without this line the test would also pass if any
    // password were accepted, or if both constants were the same.
    EXPECT_EQ(w.lab().login({"ADMIN", staff, "FS1", ""}), NdsFailedAuthentication);
}

TEST_F(LabDefaultNetwork, BinderyContextShowsHeadOfficeUsersOnFs1)
{
    lab::client::LabClient client(world->lab());
    // Row 0 is FS1, the server whose bindery context is OU=HQ.O=ORVEK.
    nwc::ConnRef ref = world->lab().connections()[0].ref;
    nwc::ConnHandle h = 0;
    ASSERT_EQ(client.connections().openConnByReference(ref, 1, 0, h), Success);
    nwc::ObjectId id = 0;
    // Bindery names carry no context, so plain AHOLM is found through the server's bindery context
    // and must give the same id as the full tree name. TSAARI is not visible that way and gives
    // NoSuchObject.
    ASSERT_EQ(client.bindery().getObjectId(h, "AHOLM", nwc::ObjectTypeUser, id), Success);
    EXPECT_EQ(id, world->idOn("FS1", "CN=AHOLM.OU=HQ.O=ORVEK"));
    EXPECT_EQ(client.bindery().getObjectId(h, "TSAARI", nwc::ObjectTypeUser, id), NoSuchObject);
}

TEST_F(LabDefaultNetwork, ServersHaveTheirVolumesWithFilesAndRights)
{
    struct Expected
    {
        const char *server;
        QStringList volumes;
        // Expected value for both longNameSpace and extendedFigures: on this network the two go
        // together, on for FS1 and FS2 and off for LEGACY.
        bool longNames;
    };
    const Expected expected[] = {
        {"FS1", {"SYS", "DATA"}, true}, {"FS2", {"SYS", "VOL1"}, true}, {"LEGACY", {"SYS"}, false}};
    world->lab().store().read([&](lab::db::Database &db) {
        for (const Expected &e : expected) {
            const auto server = lab::server::servers::require(db, e.server);
            QStringList names;
            for (const lab::server::fs::Volume &v : lab::server::fs::volumes(db, server)) {
                names.append(v.name);
                EXPECT_EQ(v.longNameSpace, e.longNames) << e.server << ' ' << v.name.toStdString();
                EXPECT_EQ(v.extendedFigures, e.longNames)
                    << e.server << ' ' << v.name.toStdString();
            }
            // Compares the order of the volumes as well as their names.
            EXPECT_EQ(names, e.volumes) << e.server;
            // Anybody may read the utilities and the login folder.
            for (const char *path : {"SYS:PUBLIC", "SYS:LOGIN"}) {
                lab::server::fs::Location at;
                // Inside the lambda a failed ASSERT returns from the lambda alone: the remaining
                // servers are skipped, but the checks after read() still run.
                ASSERT_EQ(
                    lab::server::fs::resolve(db, server, {}, path, lab::server::fs::Match::Any, at),
                    Success);
                // Asked with object id 0 instead of a user's id. Equality means that an extra
                // right, such as Write, fails the test just as a missing one does.
                EXPECT_EQ(lab::server::fs::effectiveRights(db, server, at, 0),
                          nwc::TR_READ | nwc::TR_FILE_SCAN)
                    << e.server << ' ' << path;
            }
        }
    });

    // Read straight from the host folder behind the volume, which shows that the file has real
    // contents on disk and not just an entry in the database.
    QFile autoexec(world->volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM/AUTOEXEC.NCF"));
    ASSERT_TRUE(autoexec.open(QIODevice::ReadOnly));
    EXPECT_TRUE(autoexec.readAll().contains("LOAD MONITOR"));
    // All attributes are compared, so the folder must be hidden and system and carry nothing else.
    EXPECT_EQ(world->entry("FS1", "SYS:_NETWARE").attributes,
              nwc::FA_DIRECTORY | nwc::FA_HIDDEN | nwc::FA_SYSTEM);
    EXPECT_EQ(world->entry("FS1", "DATA:SHARED\\Budget 2026.xlsx").creator,
              world->idOn("FS1", "CN=KLINDQVIST.OU=HQ.O=ORVEK"));
    EXPECT_GT(world->entry("FS1", "DATA:USERS\\PNIEMI").spaceLimit, 0u);
    EXPECT_EQ(world->entry("LEGACY", "SYS:SYSTEM\\AUTOEXEC.NCF").dosName, "AUTOEXEC.NCF");

    // Looks up the user's id on FS1, then resolves the path and computes the rights within one
    // read of the store; read() hands the inner lambda's result back.
    const auto rights = [&](const char *user, const char *path) {
        const nwc::ObjectId id = world->idOn("FS1", user);
        return world->lab().store().read([&](lab::db::Database &db) {
            const auto server = lab::server::servers::require(db, "FS1");
            lab::server::fs::Location at;
            lab::server::fs::resolve(db, server, {}, path, lab::server::fs::Match::Any, at);
            return lab::server::fs::effectiveRights(db, server, at, id);
        });
    };
    const char *holm = "CN=AHOLM.OU=HQ.O=ORVEK";
    EXPECT_EQ(rights(holm, "DATA:USERS\\AHOLM"), nwc::TR_NORMAL);
    EXPECT_EQ(rights(holm, "DATA:USERS\\MVIRTA"), 0);
    EXPECT_EQ(rights(holm, "DATA:SHARED"), nwc::TR_READ | nwc::TR_FILE_SCAN);
    // Zero for OLEHTO and TR_ALL for ADMIN on the same folder: the path exists, and the difference
    // comes from the user.
    EXPECT_EQ(rights("CN=OLEHTO.OU=LAB.O=ORVEK", "DATA:SHARED\\Management"), 0);
    EXPECT_EQ(rights("CN=ADMIN.O=ORVEK", "DATA:SHARED\\Management"), nwc::TR_ALL);
}

// A copy of SHARED\Scans into PROJECTS has trustees to take along, files it may not overwrite
// and a space limit it runs into after its first files.
TEST_F(LabDefaultNetwork, ScansToCopyIntoAFolderTooSmallForThem)
{
    EXPECT_EQ(world->trustees("FS1", "DATA:SHARED\\Scans").size(), 2);
    // Masked with the one flag of interest, so that other attributes on the file do not matter.
    EXPECT_EQ(world->entry("FS1", "DATA:PROJECTS\\Scans\\Scan 001.pdf").attributes &
                  nwc::FA_READ_ONLY,
              nwc::FA_READ_ONLY);
    EXPECT_EQ(world->entry("FS1", "DATA:PROJECTS\\Scans\\Orders.dbf").attributes &
                  nwc::FA_TRANSACTIONAL,
              nwc::FA_TRANSACTIONAL);
    const std::uint32_t limit = world->entry("FS1", "DATA:PROJECTS").spaceLimit;
    const nwc::ObjectId lindqvist = world->idOn("FS1", "CN=KLINDQVIST.OU=HQ.O=ORVEK");
    world->lab().store().read([&](lab::db::Database &db) {
        const auto server = lab::server::servers::require(db, "FS1");
        // Uses EXPECT_EQ because gtest's ASSERT macros need a function returning void, and this
        // lambda returns a block count.
        const auto blocks = [&](const char *path) {
            lab::server::fs::Location at;
            EXPECT_EQ(
                lab::server::fs::resolve(db, server, {}, path, lab::server::fs::Match::Any, at),
                Success);
            return lab::server::fs::blocksInUse(db, at);
        };
        // The space left, in blocks. The result is unsigned: if PROJECTS already held more than
        // its limit, or had a limit of 0, it would wrap to a huge number and the EXPECT_LT below
        // would fail.
        const std::uint32_t room = limit - blocks("DATA:PROJECTS");
        // The room has to lie between one file and the whole folder. With 10 blocks left, Scan
        // 002.pdf would have to take fewer than 10 and Scans more than 10, so that a copy gets
        // started but cannot finish.
        EXPECT_GT(room, blocks("DATA:SHARED\\Scans\\Scan 002.pdf"));
        EXPECT_LT(room, blocks("DATA:SHARED\\Scans"));
        // Nor could Kirsi copy them home.
        const auto data = lab::server::fs::volumeByName(db, server, "DATA");
        ASSERT_TRUE(data);
        const auto restriction = lab::server::fs::spaceRestriction(db, *data, lindqvist);
        ASSERT_TRUE(restriction);
        // What the user may still own on DATA, the restriction less the blocks owned already, must
        // also be smaller than the folder.
        EXPECT_LT(*restriction - lab::server::fs::blocksOwnedBy(db, *data, lindqvist),
                  blocks("DATA:SHARED\\Scans"));
    });
}

TEST(LabDefaultNetworkCreation, HappensOnlyForANewLab)
{
    LabWorld w; // an empty lab, opened as tests open it
    w.tree("MINE");
    // A lab that already holds something is left as it is.
    auto again = lab::network::openDefault(w.folder());
    // The exact list matters: a default network created on top would add ORVEK.
    EXPECT_EQ(again->trees(), QStringList{"MINE"});
    EXPECT_TRUE(again->servers().isEmpty());
}

TEST(LabDefaultNetworkCreation, IsNotRepeatedWhenTheLabIsOpenedAgain)
{
    LabWorld w(LabWorld::DefaultNetwork);
    // The detached LEGACY connection serves as a marker. If opening created the network again,
    // there would be three connections once more; two connections with three servers still present
    // show that the stored state was kept.
    w.lab().detach(w.lab().connections()[2].ref);
    auto again = lab::network::openDefault(w.folder());
    EXPECT_EQ(again->connections().size(), 2);
    EXPECT_EQ(again->servers().size(), 3);
}

} // namespace

// Every container kind the console knows, aliases of a container and of a user, licensing
// beside the long-standing names; the bindery side of the same network.
TEST_F(LabDefaultNetwork, TreeIsWorthBrowsingAndBinderiesAdvertiseIt)
{
    lab::client::LabClient client(world->lab());
    nwc::Nds &nds = client.nds();
    nwc::NdsContext ctx = 0;
    ASSERT_EQ(nds.createContextHandle(ctx), Success);
    // Set before any listing, because the expected strings have names without types: HQ, not
    // OU=HQ.
    ASSERT_EQ(nds.setContextFlags(ctx, nwc::DCV_TYPELESS_NAMES), Success);
    // Collects a whole listing as "name class flags" strings. NoMoreIterations is both the start
    // value and the end mark, which is why the loop tests it only after the first call; in
    // between, list() keeps its position in iteration.
    auto listOf = [&](const char *name) {
        QStringList out;
        std::int32_t iteration = nwc::NoMoreIterations;
        do {
            QList<nwc::NdsListedObject> buffer;
            EXPECT_EQ(nds.list(ctx, name, true, nwc::NdsDefaultBufferSize, iteration, buffer),
                      Success);
            for (const nwc::NdsListedObject &o : buffer)
                out.append(
                    QStringLiteral("%1 %2 %3")
                        .arg(QString::fromLatin1(o.name), QString::fromLatin1(o.info.baseClass))
                        .arg(o.info.objectFlags));
        } while (iteration != nwc::NoMoreIterations);
        return out;
    };
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(listOf("[Root]"), (QStringList{"FI Country 4", "ORVEK Organization 4"}));
    EXPECT_EQ(listOf("FI"), (QStringList{"HELSINKI Locality 4", "ORVEK OY Organization 4"}));
    // ADMIN and STAFF are in ORVEK too but do not appear, since the listing asks for containers
    // only. MYYNTI does appear although it is an alias, and it is the one entry with different
    // flags.
    EXPECT_EQ(
        listOf("ORVEK"),
        (QStringList{"HQ Organizational Unit 4", "LAB Organizational Unit 4", "MYYNTI Alias 9",
                     "NETWARE 5 SERVER NLS:Product Container 4", "SALES Organizational Unit 4"}));
    nwc::NdsObjectInfo info;
    QByteArray dn;
    ASSERT_EQ(nds.readObjectInfo(ctx, "ADMINISTRATOR.ORVEK", dn, info), Success);
    // Equality, not a mask: for this alias of a user the alias flag stands alone, unlike the flags
    // of MYYNTI above.
    EXPECT_EQ(info.objectFlags, nwc::DS_ALIAS_ENTRY);
    ASSERT_EQ(nds.readObjectInfo(ctx, "SN-31704215.NETWARE 5 SERVER.ORVEK", dn, info), Success);
    EXPECT_EQ(info.baseClass, QByteArray("NLS:License Certificate"));
    ASSERT_EQ(nds.readObjectInfo(ctx, "OFFICE.ORVEK", dn, info), Success);
    EXPECT_EQ(info.baseClass, QByteArray("Application"));
    EXPECT_EQ(nds.freeContext(ctx), Success);

    // FS1's bindery hears the tree; LEGACY keeps users and groups of its own.
    auto scan = [&](nwc::ConnHandle h, std::uint16_t type) {
        QStringList names;
        nwc::ObjectId last = 0xFFFFFFFF;
        nwc::OemString name;
        std::uint16_t found = 0;
        while (names.size() < 1000 &&
               client.bindery().scanObject(h, "*", type, last, name, found) == Success)
            names.append(QString::fromLatin1(name));
        return names;
    };
    nwc::ConnHandle fs1 = 0, legacy = 0;
    const QList<lab::server::WsConnection> table = world->lab().connections();
    ASSERT_EQ(client.connections().openConnByReference(table[0].ref, 1, 0, fs1), Success);
    // This connection is not logged in, so the user and group scans below also show that LEGACY's
    // bindery can be listed without authentication.
    ASSERT_EQ(client.connections().openConnByReference(table[2].ref, 1, 0, legacy), Success);
    const QStringList trees = scan(fs1, nwc::ObjectTypeTreeName);
    // Fatal, because first() must not be called on an empty list. Just the start of the advertised
    // name is checked below.
    ASSERT_EQ(trees.size(), 1);
    EXPECT_TRUE(trees.first().startsWith(QStringLiteral("ORVEK_"))) << trees.first().toStdString();
    // LEGACY is in no tree, yet FS1's bindery must list it among the file servers.
    EXPECT_TRUE(scan(fs1, nwc::ObjectTypeFileServer).contains(QStringLiteral("LEGACY")));
    EXPECT_GE(scan(legacy, nwc::ObjectTypeUser).size(), 2);
    EXPECT_GE(scan(legacy, nwc::ObjectTypeGroup).size(), 1);
}
