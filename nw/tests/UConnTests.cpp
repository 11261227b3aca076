/*
 * Checks how connections are listed, described, opened and authenticated, against a simulated
 * network instead of real servers. Most tests share a fixture that builds the network, logs in to
 * FS1 and then clears the call counters, so the counts show only what the tested function asked of
 * the client. Faults and login answers are set up before the call they are meant for. Results are
 * judged by the returned names, by the exceptions raised and by the balance of opened and closed
 * handles.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "nw/UConn.h"
#include "nw/uNWError.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// A tree with two NDS servers, a bindery server, and a workstation logged in to FS1 as ADMIN
// directly under O=ORVEK.
class ConnTest : public LibraryTest
{
protected:
    ConnTest()
    {
        // The server versions matter to the version test: FS1 is 5.0, FS2 is 4.11 and OLD is 3.12.
        // OLD belongs to no tree, so an NDS identity cannot be used there.
        world.tree("ORVEK", "ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .server("FS2", 4, 11, "ORVEK")
            .server("OLD", 3, 12)
            .binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // The login above makes client calls of its own; without this reset they would be mixed
        // into the counts the tests check.
        world.calls().resetCounts();
    }

    // Every handle the library opened is closed again.
    void expectNoHandleLeft(int successfulOpensByName)
    {
        // Opens by reference are counted directly. Opens by name are passed in as the number that
        // succeeded, because the counter includes failed attempts, which give no handle to close:
        // five tries with four failures count as 1.
        EXPECT_EQ(world.calls().count("openConnByReference") + successfulOpensByName,
                  world.calls().count("closeConnHandle"));
    }

    nwc::ConnRef fs1 = 0;
};

} // namespace

TEST(TrimTrailingChar, LeavesAtLeastOneCharacter)
{
    struct Case
    {
        // All trailing marks go, but the first character stays even if it is one: "__" becomes "_"
        // and not an empty string. An empty input stays empty, and a mark inside, as in "A_B", is
        // kept.
        const char *in, *out;
    } cases[] = {{"TREE____", "TREE"}, {"_", "_"},  {"__", "_"},     {"", ""},
                 {"A_B", "A_B"},       {"A_", "A"}, {"TREE", "TREE"}};
    for (const Case &c : cases)
        EXPECT_EQ(TrimTrailingChar(c.in, '_'), QByteArray(c.out)) << c.in;
}

TEST(BytesToHex, PrintsUpperCasePairsWithoutSeparators)
{
    const unsigned char node[] = {0x00, 0x1b, 0x21, 0xAB, 0xff, 0x09};
    EXPECT_EQ(BytesToHex(node, sizeof node), QStringLiteral("001B21ABFF09"));
    // A length of zero gives an empty string. Above, the bytes 00 and 09 show that each byte keeps
    // its leading zero.
    EXPECT_EQ(BytesToHex(node, 0), QString());
}

TEST_F(ConnTest, ScanListsAuthenticatedConnectionsOnly)
{
    const nwc::ConnRef fs2 = world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
    // Attached without a login, so the client has three connections and the scan must leave this
    // one out.
    world.attach("OLD");

    TConnInfoList list;
    list.push_back(nwc::ClientConnInfo{}); // stale entry, must go
    ScanConnInfos(list);

    ASSERT_EQ(list.size(), 2u);
    QList<nwc::ConnRef> refs;
    for (const nwc::ClientConnInfo &info : list) {
        refs << info.connRef;
        EXPECT_NE(info.authenticationState, 0u);
        EXPECT_NE(info.connectionNumber, 0u);
        // The scan keeps the tree name as the client gives it, filled up with underscores to 32
        // characters; for ORVEK that is 27 of them. GetTreeName returns it without the filling.
        EXPECT_EQ(info.treeName, QByteArray("ORVEK").leftJustified(32, '_'));
    }
    EXPECT_TRUE(refs.contains(fs1));
    EXPECT_TRUE(refs.contains(fs2));
    FreeConnInfoList(list);
    EXPECT_TRUE(list.empty());
}

// A client that fails during the scan, at its start or half-way, or while reading what it
// found: the list is never passed off as whole, nor as empty (which asks the user to log in).
TEST_F(ConnTest, ScanThatFailsRaisesInsteadOfListingLess)
{
    // Gives the scan two connections, so that a failure at the second call really comes half-way.
    world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
    struct Case
    {
        const char *call;
        int occurrence;
    } cases[] = {{"scanConnRefs", 1}, {"scanConnRefs", 2}, {"getConnInfo", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " " << c.occurrence);
        // Faults stay set until cleared, so one left from the previous case could strike first.
        world.calls().clearFaults();
        world.calls().failOn(c.call, nwc::cc::IoError, c.occurrence);
        TConnInfoList list;
        try {
            ScanConnInfos(list);
            ADD_FAILURE() << "listed " << list.size() << " connections";
        } catch (const TNWException &e) {
            EXPECT_EQ(e.ErrorCode(), nwc::cc::IoError);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("I/O Error")))
                << e.what();
        }
    }
    // With the faults gone the same client lists both connections, so the exceptions above came
    // from the faults alone.
    world.calls().clearFaults();
    TConnInfoList list;
    ScanConnInfos(list);
    EXPECT_EQ(list.size(), 2u);
}

// A client whose scan cannot end: it raises long before the stand-in would stop answering.
TEST_F(ConnTest, ScanThatCannotEndRaises)
{
    struct Case
    {
        const char *client;
        std::function<std::uint32_t(int answer)> iterator;
        int answers;
    };
    // The last value is the number of answers the scan may take before it gives up. One iterator
    // repeated is noticed at answer 2; the sequence 9, 10, 9 at answer 3; with iterators that
    // never repeat, only the limit of MaxConnRefs ends it, one answer later.
    const Case cases[] = {
        {"the same iterator again", [](int) { return 9u; }, 2},
        {"two iterators in turn", [](int answer) { return 9u + answer % 2; }, 3},
        {"new iterators without end", [](int answer) { return std::uint32_t(answer + 1); },
         MaxConnRefs + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.client);
        StandInClient client(world.client(), 2 * MaxConnRefs);
        int answer = 0;
        client.scanConnRefs = [&](std::uint32_t &iterator, nwc::ConnRef &ref) {
            iterator = c.iterator(answer++);
            ref = fs1;
            return nwc::cc::Success;
        };
        ClientInterfaceScope scope(client);
        TConnInfoList list;
        try {
            ScanConnInfos(list);
            ADD_FAILURE() << "listed " << list.size() << " connections";
        } catch (const TNWException &e) {
            EXPECT_EQ(e.ErrorCode(), nwc::cc::InvalidParameter);
        }
        EXPECT_EQ(client.answered(), c.answers);
    }
}

TEST_F(ConnTest, ServerVersionGates)
{
    world.server("NW410", 4, 10, "ORVEK").server("NW42", 4, 2, "ORVEK");
    const nwc::ConnRef fs2 = world.attach("FS2");
    const nwc::ConnRef nw410 = world.attach("NW410");
    const nwc::ConnRef nw42 = world.attach("NW42");
    const nwc::ConnRef old = world.attach("OLD");

    // Major and minor are compared as numbers, the minor only when the majors are equal. So 4.2 is
    // below 4.10, and 5.0 passes a gate of 4.10 although its minor is smaller. A zero or unknown
    // reference passes no gate.
    struct Case
    {
        nwc::ConnRef ref;
        std::uint16_t major, minor;
        bool expected;
    } cases[] = {
        {fs2, 4, 10, true},    {fs1, 4, 10, true}, {nw42, 4, 10, false}, {nw410, 4, 10, true},
        {nw410, 4, 11, false}, {fs2, 4, 11, true}, {fs2, 5, 0, false},   {fs1, 5, 0, true},
        {old, 4, 2, false},    {old, 3, 12, true}, {nw42, 4, 2, true},   {0, 4, 10, false},
        {0xDEAD, 3, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsServerVersionAtLeast(c.ref, c.major, c.minor), c.expected)
            << c.ref << " " << c.major << "." << c.minor;
}

TEST_F(ConnTest, NamesOfAConnection)
{
    const nwc::ConnRef old = world.attach("OLD");
    EXPECT_EQ(GetServerName(fs1), QByteArray("FS1"));
    EXPECT_EQ(GetServerName(old), QByteArray("OLD"));
    // An unknown reference gives an empty name and raises nothing. The tree name is also empty for
    // a bindery server, so an empty tree name alone does not tell the two apart.
    EXPECT_EQ(GetServerName(0xDEAD), QByteArray());
    EXPECT_EQ(GetTreeName(fs1), QByteArray("ORVEK"));
    EXPECT_EQ(GetTreeName(old), QByteArray());
    EXPECT_EQ(GetTreeName(0xDEAD), QByteArray());
}

TEST_F(ConnTest, UserNameAndContext)
{
    const nwc::ConnRef bob = world.login("FS2", "CN=BOB.OU=SALES.O=ORVEK", "pw");
    world.user("ORVEK", "CN=ROOTUSER", "pw").server("FS3", 5, 0, "ORVEK");
    const nwc::ConnRef rootUser = world.login("FS3", "CN=ROOTUSER", "pw");

    // Names are shortened against this context. In the short form BOB.SALES.ORVEK becomes
    // BOB.SALES, while the user's context is still returned in full as SALES.ORVEK.
    SetNameContext("ORVEK");
    EXPECT_EQ(GetConnUserName(fs1), QByteArray("ADMIN.ORVEK"));
    SetCanonicBox(true); // short names
    EXPECT_EQ(GetConnUserName(fs1), QByteArray("ADMIN"));
    EXPECT_EQ(GetConnUserName(bob), QByteArray("BOB.SALES"));
    EXPECT_EQ(GetConnUserContext(fs1), QByteArray("ORVEK"));
    EXPECT_EQ(GetConnUserContext(bob), QByteArray("SALES.ORVEK"));
    // A user directly under the root has no container to name, so the root's own label is returned
    // instead of an empty string, which is what an unknown connection gives.
    EXPECT_EQ(GetConnUserContext(rootUser), QByteArray("[Root]"));
    world.user("ORVEK", "CN=J\\.DOE.OU=SALES.O=ORVEK", "pw").server("FS4", 5, 0, "ORVEK");
    EXPECT_EQ(GetConnUserContext(world.login("FS4", "CN=J\\.DOE.OU=SALES.O=ORVEK", "pw")),
              QByteArray("SALES.ORVEK")); // the escaped dot is part of the name
    EXPECT_EQ(GetConnUserName(0xDEAD), QByteArray());
    EXPECT_EQ(GetConnUserContext(0xDEAD), QByteArray());
    expectNoHandleLeft(0);
}

TEST_F(ConnTest, AttachAnEmptyNameOrFromNoConnectionDoesNothing)
{
    // The old value shows that the result is cleared even when the function returns without doing
    // anything.
    QByteArray attached = "stale";
    AttachServer(fs1, "", false, attached);
    EXPECT_TRUE(attached.isEmpty());
    AttachServer(0, "FS2", false, attached);
    EXPECT_TRUE(attached.isEmpty());
    EXPECT_EQ(world.calls().count("openConnByName"), 0);
}

TEST_F(ConnTest, AttachDropsALeadingDotAndAuthenticatesThroughTheDirectory)
{
    QByteArray attached;
    AttachServer(fs1, ".FS2", false, attached);
    // The name comes back without the dot, in the form that was used for the connection.
    EXPECT_EQ(attached, QByteArray("FS2"));
    EXPECT_EQ(world.calls().count("authenticateConnection"), 1);
    EXPECT_EQ(world.calls().count("makeConnectionPermanent"), 1);
    // The identity of the start connection is enough for a server in the same tree, so no login
    // dialog may appear.
    EXPECT_TRUE(world.loginUi().calls().isEmpty());
    expectNoHandleLeft(1);
}

TEST_F(ConnTest, AttachToAnAuthenticatedServerSkipsAuthenticationUnlessForced)
{
    world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
    // Clears the counts of the login just made, so that an authentication counted below can only
    // come from AttachServer.
    world.calls().resetCounts();
    QByteArray attached;
    AttachServer(fs1, "FS2", false, attached);
    EXPECT_EQ(attached, QByteArray("FS2"));
    EXPECT_EQ(world.calls().count("authenticateConnection"), 0);

    // The third argument forces authentication on a connection that already has it. The count was
    // 0 before this call, so 1 means exactly one.
    AttachServer(fs1, "FS2", true, attached);
    EXPECT_EQ(world.calls().count("authenticateConnection"), 1);
}

TEST_F(ConnTest, BusyServerIsRetriedFourTimesHalfASecondApartAndForcesAuthentication)
{
    world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
    world.calls().resetCounts();
    // Through the start handle, then without it, then two of the four retries fail.
    world.calls().failOn("openConnByName", nwc::cc::ServerBusy, 1, 4);
    QByteArray attached;
    AttachServer(fs1, "FS2", false, attached);
    EXPECT_EQ(attached, QByteArray("FS2"));
    // Four failures and one success. The first two attempts follow each other without a pause, and
    // each of the three retries needed has one pause before it, hence three sleeps.
    EXPECT_EQ(world.calls().count("openConnByName"), 5);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms}));
    // The server was already authenticated and the caller did not force anything, yet an open that
    // had to be retried authenticates again.
    EXPECT_EQ(world.calls().count("authenticateConnection"), 1); // forced
    expectNoHandleLeft(1);
}

TEST_F(ConnTest, BusyAfterEveryRetryRaisesInsteadOfUsingAHandleThatNeverOpened)
{
    world.calls().failAlways("openConnByName", nwc::cc::ServerBusy);
    QByteArray attached = "stale";
    try {
        AttachServer(fs1, "FS2", false, attached);
        FAIL() << "no exception";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::ServerBusy);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Can't connect to server: FS2\r")));
    }
    EXPECT_TRUE(attached.isEmpty());
    // Two direct attempts and four retries, with a pause before each retry. After the last failure
    // there is no handle, so nothing may be authenticated or closed.
    EXPECT_EQ(world.calls().count("openConnByName"), 6);
    EXPECT_EQ(sleeps.size(), 4u);
    EXPECT_EQ(world.calls().count("authenticateConnection"), 0);
    expectNoHandleLeft(0);
}

TEST_F(ConnTest, UnknownServerRaisesWithItsCode)
{
    QByteArray attached;
    try {
        AttachServer(fs1, "NOWHERE", false, attached);
        FAIL() << "no exception";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::NoSuchServer);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Can't connect to server: NOWHERE\rError code: (8847)"));
    }
    // Only a busy server is tried again; any other failure of the open raises at once without a
    // pause.
    EXPECT_TRUE(sleeps.empty());
    expectNoHandleLeft(0);
}

TEST_F(ConnTest, ServerOutsideTheTreeAsksForALoginPrefilled)
{
    // The answer is queued before the call, because the dialog is asked for from inside
    // AttachServer.
    world.loginUi().answerWithLogin({"JOE", "pw", {}, {}});
    QByteArray attached;
    AttachServer(fs1, "OLD", false, attached);
    ASSERT_EQ(world.loginUi().calls().size(), 1);
    const nwc::LoginFields fields = world.loginUi().calls().first();
    EXPECT_EQ(fields.server, std::optional<QByteArray>("OLD"));
    // The user is taken from the start connection, in the form GetConnUserName gives it, as a
    // proposal; the login itself is answered with JOE.
    EXPECT_EQ(fields.user, std::optional<QByteArray>("ADMIN.ORVEK"));
    EXPECT_FALSE(fields.tree.has_value()); // a bindery server
    EXPECT_EQ(attached, QByteArray("OLD"));
    expectNoHandleLeft(1);
}

TEST_F(ConnTest, CancelledLoginLeavesTheServerAttachedButUnnamed)
{
    world.loginUi().answer(nwc::LoginCancelled);
    QByteArray attached = "stale";
    AttachServer(fs1, "OLD", false, attached);
    EXPECT_EQ(world.loginUi().calls().size(), 1);
    // A cancelled login is no error: nothing is raised, and the empty name is how the caller
    // learns that the server cannot be used as logged in.
    EXPECT_TRUE(attached.isEmpty());
}

TEST_F(ConnTest, AuthenticationFailuresRaise)
{
    world.calls().failOn("authenticateConnection", nwc::cc::NdsFailedAuthentication);
    QByteArray attached;
    try {
        AttachServer(fs1, "FS2", false, attached);
        FAIL() << "no exception";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::NdsFailedAuthentication);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Can't connect to server: FS2\r")));
    }
    // The open by name had succeeded before authentication failed, so its handle has to be closed
    // on the way out through the exception.
    expectNoHandleLeft(1);

    world.calls().resetCounts();
    world.calls().failOn("createContextHandle", nwc::cc::NdsNoTree);
    try {
        // Forced, so that the call is sure to reach the authentication step, where the context is
        // created. This failure raises TNDSException, a different type from the one above.
        AttachServer(fs1, "FS2", true, attached);
        FAIL() << "no exception";
    } catch (const TNDSException &e) {
        // The code is printed as eight hexadecimal digits; read as a signed 32-bit number,
        // FFFFFD88 is -632.
        EXPECT_EQ(e.Message(), QStringLiteral("NDS: CreateContexthandle code FFFFFD88"));
    }
    expectNoHandleLeft(1);
}

TEST_F(ConnTest, WithoutAnNdsIdentityTheNewConnectionStaysUnauthenticated)
{
    testsupport::LabWorld bare;
    // Replaces the fixture's client for this test. Declared after the world it points into, so it
    // is undone before that world is destroyed.
    nw::ClientInterfaceScope bareScope(bare.client());
    bare.tree("ORVEK").server("FS1", 5, 0, "ORVEK").server("FS2", 5, 0, "ORVEK");
    // Attached but not logged in, so there is no identity to pass on to FS2.
    const nwc::ConnRef start = bare.attach("FS1");
    QByteArray attached = "stale";
    AttachServer(start, "FS2", false, attached);
    EXPECT_TRUE(attached.isEmpty());
    EXPECT_EQ(bare.calls().count("authenticateConnection"), 0);
}

TEST_F(ConnTest, LoginDialog)
{
    world.loginUi().answer(0);
    EXPECT_TRUE(ShowLoginDialog());
    world.loginUi().answer(nwc::LoginCancelled);
    EXPECT_FALSE(ShowLoginDialog());

    // Another dialog is up: bring it to the front and ask once more.
    world.loginUi().answer(nwc::LoginAlreadyOpen);
    // Two answers are queued for one call: the first reports a dialog already open, the second is
    // given to the repeated request.
    world.loginUi().answer(0);
    EXPECT_TRUE(ShowLoginDialogFor(QByteArray("ADMIN"), QByteArray(), QByteArray("FS2")));
    EXPECT_EQ(world.loginUi().frontRequests(), 1);
    const nwc::LoginFields fields = world.loginUi().calls().last();
    EXPECT_EQ(fields.user, std::optional<QByteArray>("ADMIN"));
    EXPECT_FALSE(fields.tree.has_value()); // empty counts as not given
    EXPECT_EQ(fields.server, std::optional<QByteArray>("FS2"));

    world.loginUi().answer(nwc::LoginAlreadyOpen);
    world.loginUi().answer(nwc::LoginCancelled);
    // The answer to the second request decides the result, so a cancel there counts as a cancel of
    // the whole call.
    EXPECT_FALSE(ShowLoginDialogFor(std::nullopt, std::nullopt, std::nullopt));

    bool splashHidden = false;
    // The scope restores the previous function at the end of the test; this one refers to a local
    // variable and must not stay installed.
    const ScopedSet restoreSplashHider(SetSplashHider, [&] { splashHidden = true; });
    world.loginUi().answer(0);
    ShowLoginDialog();
    EXPECT_TRUE(splashHidden);
}

namespace {
// A login dialog that fails with an exception from outside the library's own types, to show that
// it does not reach the caller.
class ThrowingLoginUi : public nwc::LoginUi
{
public:
    int showLogin(const nwc::LoginFields *) override { throw std::runtime_error("dialog broke"); }
    void bringLoginToFront() override {}
};
} // namespace

TEST_F(ConnTest, WithoutOrWithABrokenLoginDialogCallersGoOn)
{
    world.client().setLoginUi(nullptr);
    // A missing dialog gives true, as a completed login does; only a cancel by the user gives
    // false. Callers therefore cannot take true as proof that someone logged in.
    EXPECT_TRUE(ShowLoginDialog());
    EXPECT_TRUE(ShowLoginDialogFor(QByteArray("ADMIN"), std::nullopt, std::nullopt));

    ThrowingLoginUi broken;
    world.client().setLoginUi(&broken);
    EXPECT_TRUE(ShowLoginDialog());
    EXPECT_TRUE(ShowLoginDialogFor(QByteArray("ADMIN"), std::nullopt, std::nullopt));
    // The client still points to the local object, which is destroyed when the test ends, so the
    // world's own dialog is put back first.
    world.client().setLoginUi(&world.loginUi());
}
