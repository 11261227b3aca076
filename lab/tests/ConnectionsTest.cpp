// The workstation's connection table as the library sees it through the Connections facet.
#include "LabTestUtil.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>

using namespace nwc::cc;
using labtest::oem;
using labtest::openByName;
using testsupport::LabWorld;

namespace {

// A tree with one NDS server of each kind the library tells apart, and a bindery server.
struct Network : LabWorld
{
    // Sets up servers and a user but no connection, so each test starts with an empty connection
    // table. OLD is given no tree, which makes it the bindery server.
    Network()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK");
        server("FS2", 4, 11, "ORVEK");
        server("OLD", 3, 12);
    }
    nwc::Connections &conns() { return client().connections(); }

    // Collects the whole table by passing the same iterator back until a call fails. The limit of
    // 100 stops a scan that would never end. In that case the last code is Success and the check
    // for NoMoreEntries fails.
    QList<nwc::ConnRef> scan()
    {
        QList<nwc::ConnRef> refs;
        std::uint32_t iterator = 0;
        nwc::ConnRef ref = 0;
        nwc::Completion rc = 0;
        while ((rc = conns().scanConnRefs(iterator, ref)) == Success && refs.size() < 100)
            refs.append(ref);
        EXPECT_EQ(rc, NoMoreEntries);
        return refs;
    }
};

TEST(LabConnectionTable, ScanWalksEveryConnectionInReferenceOrderAndEnds)
{
    Network w;
    // On an empty table the very first call must already answer NoMoreEntries.
    EXPECT_TRUE(w.scan().isEmpty());
    const nwc::ConnRef a = w.attach("OLD");
    const nwc::ConnRef b = w.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    const nwc::ConnRef c = w.attach("FS2");
    EXPECT_EQ(w.scan(), (QList<nwc::ConnRef>{a, b, c}));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

// The two kinds of number behave differently. The other workstation holds number 1 on FS1, so the
// first attachment gets 2. After the detach the new attachment gets 2 again, but under a reference
// that was not used before.
TEST(LabConnectionTable, ReferencesAreNeverReusedAndNumbersAre)
{
    Network w;
    w.build(
        [](lab::network::Builder &b) { b.station("FS1"); }); // another workstation holds number 1
    const nwc::ConnRef first = w.attach("FS1");
    const nwc::ConnRef other = w.attach("OLD");
    // Zero is not a valid reference, which lets other tests use it as an unknown one.
    EXPECT_NE(first, 0u);
    w.lab().detach(first);
    const nwc::ConnRef again = w.attach("FS1");
    EXPECT_NE(again, first);
    // References grow across the whole table and not per server: the new one for FS1 is also above
    // the one given to OLD in between.
    EXPECT_GT(again, other);

    const QList<lab::server::ServerConnection> onServer = w.lab().serverConnections("FS1");
    ASSERT_EQ(onServer.size(), 2);
    EXPECT_EQ(onServer[1].number, 2u); // the freed number, the lowest free one
    EXPECT_EQ(onServer[1].wsRef, again);
    // The entry of the other workstation carries no reference, because references belong to this
    // workstation's own table.
    EXPECT_FALSE(onServer[0].wsRef.has_value());
}

// Detaching has to clear both sides: the server's list of connections and the workstation's table,
// where the old reference is refused afterwards.
TEST(LabConnectionTable, DetachingFreesTheServersNumber)
{
    Network w;
    const nwc::ConnRef r = w.attach("FS1");
    EXPECT_EQ(w.lab().serverConnections("FS1").size(), 1);
    w.lab().detach(r);
    EXPECT_TRUE(w.lab().serverConnections("FS1").isEmpty());
    nwc::ClientConnInfo info;
    EXPECT_EQ(w.conns().getConnInfo(r, nwc::InfoLevel1, info), InvalidConnection);
}

// One query and the record it should give. major and minor are the expected output, so they are 0
// for level 1 even though the server has a version. The tree is the padded form the library
// returns, or empty for a bindery server.
struct InfoCase
{
    const char *server;
    std::uint32_t level;
    const char *tree;
    std::uint32_t major;
    std::uint32_t minor;
    bool nds;
};

// GoogleTest finds this function by its name and signature and uses it to print the parameter.
void PrintTo(const InfoCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.server, "level" + std::to_string(c.level)});
}

class LabConnInfo : public ::testing::TestWithParam<InfoCase>
{
};

TEST_P(LabConnInfo, FillsTheRecordAndVersionsOnlyAtLevelTwo)
{
    const InfoCase &c = GetParam();
    Network w;
    // Another workstation takes number 1 on OLD, so this program's connection there gets 2 while
    // on FS1 and FS2 it gets 1. This shows that the number comes from the server and is not a
    // constant.
    w.build([](lab::network::Builder &b) { b.station("OLD"); });
    const nwc::ConnRef ref = w.attach(c.server);
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.conns().getConnInfo(ref, c.level, info), Success);
    EXPECT_EQ(info.connRef, ref);
    EXPECT_EQ(info.serverName, QByteArray(c.server));
    EXPECT_EQ(info.treeName, QByteArray(c.tree));
    EXPECT_EQ(info.ndsState != 0, c.nds);
    // The connection is attached without a login, so both the state and the user id have to be 0.
    EXPECT_EQ(info.authenticationState, 0u);
    EXPECT_EQ(info.userId, 0u);
    EXPECT_EQ(info.connectionNumber, QByteArray(c.server) == "OLD" ? 2u : 1u);
    EXPECT_EQ(info.majorVersion, c.major);
    EXPECT_EQ(info.minorVersion, c.minor);

    // The same through a handle.
    nwc::ClientConnInfo byHandle;
    ASSERT_EQ(w.conns().getConnHandleInfo(w.handle(ref), c.level, byHandle), Success);
    EXPECT_EQ(byHandle.connRef, ref);
    EXPECT_EQ(byHandle.minorVersion, c.minor);
}

// FS1 at both levels shows the major version appear, 0 and then 5. FS2 and OLD have minor versions
// other than 0, so a minor version that is never filled in does not pass unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabConnInfo,
    ::testing::Values(InfoCase{"FS1", 1, "ORVEK___________________________", 0, 0, true},
                      InfoCase{"FS1", 2, "ORVEK___________________________", 5, 0, true},
                      InfoCase{"FS2", 2, "ORVEK___________________________", 4, 11, true},
                      InfoCase{"OLD", 1, "", 0, 0, false}, InfoCase{"OLD", 2, "", 3, 12, false}));

TEST(LabConnectionTable, InfoOfALoggedInConnectionNamesTheUser)
{
    Network w;
    const nwc::ConnRef ref = w.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.conns().getConnInfo(ref, nwc::InfoLevel1, info), Success);
    EXPECT_NE(info.authenticationState, 0u);
    // The id has to be the one FS1 itself uses for the user, hence the lookup on that server.
    EXPECT_EQ(info.userId, w.idOn("FS1", "CN=ADMIN.O=ORVEK"));
}

// Numbers are delivered in v.number and texts in v.text. The bindery server is asked through a
// handle and the NDS server by reference, so both ways of asking for an item are covered.
TEST(LabConnectionTable, InfoItemsOfBothServerKinds)
{
    Network w;
    const nwc::ConnRef nds = w.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    const nwc::ConnRef bindery = w.attach("OLD");
    nwc::ConnInfoValue v;

    ASSERT_EQ(w.conns().getConnInfoItem(nds, nwc::ConnInfoItem::AuthenticationState, v), Success);
    EXPECT_NE(v.number, 0u);
    ASSERT_EQ(w.conns().getConnInfoItem(nds, nwc::ConnInfoItem::TreeName, v), Success);
    EXPECT_EQ(v.text, QByteArray("ORVEK___________________________"));
    ASSERT_EQ(w.conns().getConnInfoItem(nds, nwc::ConnInfoItem::NdsState, v), Success);
    EXPECT_NE(v.number, 0u);

    const nwc::ConnHandle h = w.handle(bindery);
    ASSERT_EQ(w.conns().getConnHandleInfoItem(h, nwc::ConnInfoItem::AuthenticationState, v),
              Success);
    // v is used again and its number was not 0 after the last query on FS1. A call that left it
    // untouched would fail here.
    EXPECT_EQ(v.number, 0u);
    ASSERT_EQ(w.conns().getConnHandleInfoItem(h, nwc::ConnInfoItem::TreeName, v), Success);
    EXPECT_TRUE(v.text.isEmpty());
    ASSERT_EQ(w.conns().getConnHandleInfoItem(h, nwc::ConnInfoItem::NdsState, v), Success);
    EXPECT_EQ(v.number, 0u);
}

// Each call has one wrong argument. FS1's is the only connection, so ref + 1 names none, and no
// handle has been opened at all, so 4711 is unknown too.
TEST(LabConnectionTable, RefusesUnknownReferencesHandlesAndLevels)
{
    Network w;
    const nwc::ConnRef ref = w.attach("FS1");
    nwc::ClientConnInfo info;
    nwc::ConnInfoValue v;
    nwc::ConnHandle h = 0;
    EXPECT_EQ(w.conns().getConnInfo(0, nwc::InfoLevel1, info), InvalidConnection);
    EXPECT_EQ(w.conns().getConnInfo(ref + 1, nwc::InfoLevel1, info), InvalidConnection);
    // The reference is valid here, so the refusal is about the level: only 1 and 2 are used
    // elsewhere, and 3 gives InvalidParameter instead of InvalidConnection.
    EXPECT_EQ(w.conns().getConnInfo(ref, 3, info), InvalidParameter);
    EXPECT_EQ(w.conns().getConnInfoItem(ref + 1, nwc::ConnInfoItem::NdsState, v),
              InvalidConnection);
    EXPECT_EQ(w.conns().getConnHandleInfo(4711, nwc::InfoLevel1, info), InvalidConnection);
    EXPECT_EQ(w.conns().openConnByReference(0, nwc::OpenStateOpen, 0, h), InvalidConnection);
    EXPECT_EQ(w.conns().openConnByReference(ref + 1, nwc::OpenStateOpen, 0, h), InvalidConnection);
    EXPECT_EQ(w.conns().closeConnHandle(4711), InvalidConnection);
    EXPECT_EQ(w.conns().makeConnectionPermanent(4711), InvalidConnection);
}

// Two handles to one connection are independent. Closing a makes only a unknown, and a second
// close of it is refused without touching b.
TEST(LabConnectionTable, SeveralHandlesPerConnectionEachClosedOnce)
{
    Network w;
    const nwc::ConnRef ref = w.attach("FS1");
    const nwc::ConnHandle a = w.handle(ref);
    const nwc::ConnHandle b = w.handle(ref);
    EXPECT_NE(a, b);
    EXPECT_EQ(w.conns().closeConnHandle(a), Success);
    EXPECT_EQ(w.conns().closeConnHandle(a), InvalidConnection);
    nwc::ClientConnInfo info;
    EXPECT_EQ(w.conns().getConnHandleInfo(a, nwc::InfoLevel1, info), InvalidConnection);
    EXPECT_EQ(w.conns().getConnHandleInfo(b, nwc::InfoLevel1, info), Success);
    // Closing handles leaves the connection in the table.
    EXPECT_EQ(w.conns().closeConnHandle(b), Success);
    EXPECT_EQ(w.scan(), (QList<nwc::ConnRef>{ref}));
}

// The loop runs in one world, so the second pass also has the first connection in the table to
// choose from. KÖLN checks that case is folded for letters outside ASCII as well.
TEST(LabOpenConnByName, FindsTheExistingConnectionWhateverTheCase)
{
    Network w;
    w.server("KÖLN", 4, 11, "ORVEK");
    for (auto [server, asked] : {std::pair{"FS1", "fs1"}, std::pair{"KÖLN", "köln"}}) {
        const nwc::ConnRef ref = w.login(QString::fromUtf8(server), "CN=ADMIN.O=ORVEK", "pw");
        nwc::ConnHandle h = 0;
        // The name is passed as bytes in the OEM code page, as the library takes it, while the
        // login above takes a QString.
        ASSERT_EQ(openByName(w.conns(), oem(asked), h), Success) << asked;
        nwc::ClientConnInfo info;
        ASSERT_EQ(w.conns().getConnHandleInfo(h, nwc::InfoLevel1, info), Success);
        EXPECT_EQ(info.connRef, ref) << asked;
        // The record gives the server's own spelling and not the one that was asked for.
        EXPECT_EQ(info.serverName, oem(server));
        EXPECT_NE(info.authenticationState, 0u);
    }
    // Two logins made two connections. More would mean that opening by name attached again instead
    // of finding the existing one.
    EXPECT_EQ(w.scan().size(), 2);
}

// Opening by name is enough to make a connection when there is none. Nobody logs in, so it stays
// unauthenticated, and it shows up both in the workstation's table and on the server.
TEST(LabOpenConnByName, AttachesAnUnauthenticatedConnectionToANewServer)
{
    Network w;
    nwc::ConnHandle h = 0;
    ASSERT_EQ(openByName(w.conns(), "OLD", h), Success);
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.conns().getConnHandleInfo(h, nwc::InfoLevel2, info), Success);
    EXPECT_EQ(info.serverName, QByteArray("OLD"));
    EXPECT_EQ(info.authenticationState, 0u);
    EXPECT_EQ(info.connectionNumber, 1u);
    EXPECT_EQ(w.scan(), (QList<nwc::ConnRef>{info.connRef}));
    EXPECT_EQ(w.lab().serverConnections("OLD").size(), 1);
}

// A server that is down is answered like one that does not exist.
TEST(LabOpenConnByName, RefusesUnknownAndDownServersAndUnknownStartHandles)
{
    Network w;
    w.serverUp("FS2", false);
    nwc::ConnHandle h = 0;
    // start is taken by value, so open(h, "OLD") still passes the old handle while h receives the
    // new one.
    auto open = [&](nwc::ConnHandle start, const char *name) {
        return openByName(w.conns(), name, h, start);
    };
    EXPECT_EQ(open(0, "NOWHERE"), NoSuchServer);
    EXPECT_EQ(open(0, "FS2"), NoSuchServer);
    EXPECT_EQ(open(4711, "FS1"), InvalidConnection);
    // None of the refused calls may leave a connection behind, not even the one that named the
    // running FS1 with an unknown start handle.
    EXPECT_TRUE(w.scan().isEmpty());
    // Through a known start handle the name resolves as through none.
    ASSERT_EQ(open(0, "FS1"), Success);
    EXPECT_EQ(open(h, "OLD"), Success);
    EXPECT_EQ(w.scan().size(), 2);
}

// With no connection there is no primary and the call fails. After a and b are attached, a is
// primary, and when a is detached the role passes to b, the one that remains.
TEST(LabConnectionTable, FirstConnectionIsPrimaryUntilDetached)
{
    Network w;
    nwc::ConnRef primary = 0;
    EXPECT_EQ(w.conns().getPrimaryConnRef(primary), InvalidConnection);
    const nwc::ConnRef a = w.attach("FS1");
    const nwc::ConnRef b = w.attach("OLD");
    ASSERT_EQ(w.conns().getPrimaryConnRef(primary), Success);
    EXPECT_EQ(primary, a);
    w.lab().detach(a);
    ASSERT_EQ(w.conns().getPrimaryConnRef(primary), Success);
    EXPECT_EQ(primary, b);
}

// What becomes of a connection when this program closes its last handle to it.
struct LifetimeCase
{
    const char *label;
    bool attachedBefore; // the connection was there before openConnByName
    bool makePermanent;  // makeConnectionPermanent through the handle
    bool loggedIn;       // a login through the connection while the handle is open
    // The expected outcome: whether the connection is still in the table after the close.
    bool kept;
};

void PrintTo(const LifetimeCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.label});
}

class LabConnectionLifetime : public ::testing::TestWithParam<LifetimeCase>
{
};

// The connection is opened by name and its only handle closed again. What happened before or in
// between decides whether it stays. With the other workstation on number 1, OLD shows one
// connection if ours is gone and two if it was kept.
TEST_P(LabConnectionLifetime, ATemporaryConnectionGoesWithItsLastHandle)
{
    const LifetimeCase &c = GetParam();
    Network w;
    w.build([](lab::network::Builder &b) { b.station("OLD"); }); // another workstation's, number 1
    // With a connection already there, openByName finds it instead of making a temporary one, so
    // closing the handle must not remove it.
    if (c.attachedBefore)
        w.attach("OLD");
    nwc::ConnHandle h = 0;
    ASSERT_EQ(openByName(w.conns(), "OLD", h), Success);
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.conns().getConnHandleInfo(h, nwc::InfoLevel1, info), Success);
    if (c.makePermanent) {
        ASSERT_EQ(w.conns().makeConnectionPermanent(h), Success);
    }
    if (c.loggedIn) {
        // The login has to use the connection that h opened. If it attached anew, OLD would show
        // three connections at the end and not two.
        ASSERT_EQ(w.lab().login({"GUEST", "", "OLD", ""}), Success);
    }

    ASSERT_EQ(w.conns().closeConnHandle(h), Success);
    EXPECT_EQ(w.scan().contains(info.connRef), c.kept);
    const QList<lab::server::ServerConnection> onServer = w.lab().serverConnections("OLD");
    ASSERT_EQ(onServer.size(), c.kept ? 2 : 1);
    EXPECT_EQ(onServer[0].number, 1u);
    if (c.kept) {
        // A kept connection also keeps its number on the server, so it is the same one and not a
        // replacement.
        EXPECT_EQ(onServer[1].number, info.connectionNumber);
    }
}

// Each of the last three cases sets exactly one condition, which shows that each alone is enough
// to keep the connection. Only the first, with none of them, loses it.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabConnectionLifetime,
    ::testing::Values(LifetimeCase{"attachedByName", false, false, false, false},
                      LifetimeCase{"madePermanent", false, true, false, true},
                      LifetimeCase{"loggedInThrough", false, false, true, true},
                      LifetimeCase{"existedBefore", true, false, false, true}));

TEST(LabConnectionTable, ATemporaryConnectionStaysWhileAnyHandleOfTheProgramIsOpen)
{
    Network w;
    nwc::ConnHandle byName = 0;
    ASSERT_EQ(openByName(w.conns(), "FS1", byName), Success);
    const QList<nwc::ConnRef> table = w.scan();
    ASSERT_EQ(table.size(), 1);
    // This handle is opened by reference on a connection that exists only because of byName. It
    // has to count as a reason to keep the connection just as the first handle does.
    const nwc::ConnHandle byRef = w.handle(table[0]);

    ASSERT_EQ(w.conns().closeConnHandle(byName), Success);
    EXPECT_EQ(w.scan(), table);
    nwc::ConnRef primary = 0;
    ASSERT_EQ(w.conns().getPrimaryConnRef(primary), Success);
    EXPECT_EQ(primary, table[0]);

    // This is the last handle. Its close removes the connection from the table and from the
    // server, and with it the primary connection.
    ASSERT_EQ(w.conns().closeConnHandle(byRef), Success);
    EXPECT_TRUE(w.scan().isEmpty());
    EXPECT_TRUE(w.lab().serverConnections("FS1").isEmpty());
    EXPECT_EQ(w.conns().getPrimaryConnRef(primary), InvalidConnection);
}

// Gives the reference behind a handle as this client sees it, or nothing if the client does not
// know the handle. Comparing references shows which connection a handle number reaches in each
// program.
std::optional<nwc::ConnRef> refOf(nwc::Connections &conns, nwc::ConnHandle h)
{
    nwc::ClientConnInfo info;
    if (conns.getConnHandleInfo(h, nwc::InfoLevel1, info) != Success)
        return std::nullopt;
    return info.connRef;
}

TEST(LabConnectionTable, IsSharedByEveryProgramOnTheWorkstationButHandlesAreNot)
{
    Network w;
    const nwc::ConnRef old = w.attach("OLD");
    const nwc::ConnRef fs1 = w.attach("FS1");
    const nwc::ConnHandle mine = w.handle(old); // this program's one handle

    // Both clients work on the same lab and so share one connection table, while each keeps its
    // own handles.
    lab::client::LabClient other(w.lab()); // a second program's client on the same lab
    nwc::ConnHandle first = 0;
    nwc::ConnHandle second = 0;
    ASSERT_EQ(openByName(other.connections(), "fs1", first), Success);
    ASSERT_EQ(other.connections().openConnByReference(fs1, nwc::OpenStateOpen, 0, second), Success);
    // The refusals below rest on second being a number this program does not hold, so the test
    // stops here if it equals mine. Nothing is demanded of first, which may have the same number.
    ASSERT_NE(second, mine);

    // Each program's handles reach that program's connections, whatever their numbers.
    EXPECT_EQ(refOf(w.conns(), mine), old);
    EXPECT_EQ(refOf(other.connections(), first), fs1);
    EXPECT_EQ(refOf(other.connections(), second), fs1);
    // A number this program never opened is refused, and closing it here closes nothing there.
    EXPECT_FALSE(refOf(w.conns(), second).has_value());
    EXPECT_EQ(w.conns().closeConnHandle(second), InvalidConnection);
    // The refused close in the first program must not have reached the second program's handle of
    // that number.
    EXPECT_EQ(refOf(other.connections(), second), fs1);
    EXPECT_EQ(w.scan(), (QList<nwc::ConnRef>{old, fs1}));
}

// Ending the program closes its handles as closing them one by one would. The connection to FS1
// was attached beforehand and stays, while the one to OLD was made by openByName and goes with its
// handle.
TEST(LabConnectionTable, TerminateClosesTheProgramsHandles)
{
    Network w;
    const nwc::ConnRef ref = w.attach("FS1");
    const nwc::ConnHandle h = w.handle(ref);
    nwc::ConnHandle temporary = 0;
    ASSERT_EQ(openByName(w.conns(), "OLD", temporary), Success);
    EXPECT_EQ(w.scan().size(), 2);
    EXPECT_EQ(w.conns().terminate(), Success);
    EXPECT_EQ(w.conns().closeConnHandle(h), InvalidConnection);
    EXPECT_EQ(w.conns().closeConnHandle(temporary), InvalidConnection);
    EXPECT_EQ(w.scan(), (QList<nwc::ConnRef>{ref}));
    EXPECT_TRUE(w.lab().serverConnections("OLD").isEmpty());
}

} // namespace
