// NDS contexts, the preferred tree, the workstation's identity and authenticating connections.
#include "LabTestUtil.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// Two trees told apart by their default name contexts, a server in each, a bindery server.
struct TwoTrees : LabWorld
{
    // ALPHA has to be added first: with no preference, identity or primary connection, a new
    // context binds to the first tree. O=A and O=B differ so that the default name context gives
    // away the tree.
    TwoTrees()
    {
        tree("ALPHA", "O=A");
        tree("BETA", "O=B");
        user("ALPHA", "CN=ANN.O=A", "pw");
        user("BETA", "CN=BEN.O=B", "pw");
        server("FSA", 5, 0, "ALPHA");
        server("FSB", 4, 11, "BETA");
        server("OLD", 3, 12);
    }
    nwc::Nds &nds() { return client().nds(); }

    // The tree a new context is bound to, seen through its default name context.
    QByteArray boundNameContext()
    {
        nwc::NdsContext c = 0;
        const nwc::Completion rc = nds().createContextHandle(c);
        // A failure is returned as its number in text, so the comparison in the test fails and
        // shows the code.
        if (rc != Success)
            return QByteArray::number(rc);
        nwc::OemString name;
        EXPECT_EQ(nds().getNameContext(c, name), Success);
        // Freed on each call, because a program may hold only a limited number of contexts.
        nds().freeContext(c);
        return name;
    }
};

// Each step adds a source that outranks the ones before it and leaves those in place, so the
// answer shows which one wins. It flips between O=A and O=B as that happens.
TEST(LabCreateContextHandle, BindsToPreferredTreeElseIdentityElsePrimaryElseFirst)
{
    TwoTrees w;
    EXPECT_EQ(w.boundNameContext(), QByteArray("O=A")); // the first tree
    w.attach("OLD");                                    // a bindery primary names no tree
    EXPECT_EQ(w.boundNameContext(), QByteArray("O=A"));
    // The bindery connection has to go first, or it would remain the primary one and FSB would
    // have no say.
    w.lab().detach(w.lab().connections().first().ref);
    w.attach("FSB"); // primary
    EXPECT_EQ(w.boundNameContext(), QByteArray("O=B"));
    w.identity("ALPHA", "CN=ANN.O=A");
    EXPECT_EQ(w.boundNameContext(), QByteArray("O=A"));
    // The identity is still in ALPHA here, so O=B shows that the preferred tree outranks it.
    ASSERT_EQ(w.nds().setPreferredTree("BETA"), Success);
    EXPECT_EQ(w.boundNameContext(), QByteArray("O=B"));
    nwc::OemString preferred;
    ASSERT_EQ(w.nds().getPreferredTree(preferred), Success);
    EXPECT_EQ(preferred, QByteArray("BETA"));
    // The padded name the connection information reports names the same tree.
    ASSERT_EQ(w.nds().setPreferredTree("ALPHA___________________________"), Success);
    EXPECT_EQ(w.boundNameContext(), QByteArray("O=A"));
}

TEST(LabCreateContextHandle, NeedsATree)
{
    LabWorld empty;
    nwc::NdsContext c = 0;
    EXPECT_EQ(empty.client().nds().createContextHandle(c), NdsNoTree);

    TwoTrees w;
    // Setting an unknown tree succeeds. The error appears when a context is created, and no other
    // tree is used in its place although two exist.
    ASSERT_EQ(w.nds().setPreferredTree("GAMMA"), Success);
    EXPECT_EQ(w.nds().createContextHandle(c), NdsNoTree);
    // An empty name clears the preference, and the usual choice applies again.
    ASSERT_EQ(w.nds().setPreferredTree(""), Success);
    EXPECT_EQ(w.nds().createContextHandle(c), Success);
}

TEST(LabCreateContextHandle, StartsCanonicalisingWithTheDefaultNameContextOrRoot)
{
    LabWorld w;
    w.tree("ORVEK");
    const nwc::NdsContext c = w.context();
    std::uint32_t flags = 0;
    ASSERT_EQ(w.client().nds().getContextFlags(c, flags), Success);
    EXPECT_EQ(flags, nwc::DCV_CANONICALIZE_NAMES);
    nwc::OemString name;
    ASSERT_EQ(w.client().nds().getNameContext(c, name), Success);
    // The tree was added without a default name context, so a new context starts at the root.
    EXPECT_EQ(name, QByteArray("[Root]"));
}

TEST(LabNameContext, OnlyAnExistingContainerCanBeSetAndItIsShownPerFlags)
{
    TwoTrees w;
    // Adding the user also creates OU=DEV on the way, which gives the test both a container to set
    // and a leaf to be refused.
    w.user("ALPHA", "CN=ZED.OU=DEV.O=A");
    const nwc::NdsContext c = w.context();
    // A missing container, a leaf and a container of the other tree all get the same answer.
    EXPECT_EQ(w.nds().setNameContext(c, "OU=NONE.O=A"), NdsNoSuchEntry);
    EXPECT_EQ(w.nds().setNameContext(c, "CN=ZED.OU=DEV.O=A"), NdsNoSuchEntry);
    EXPECT_EQ(w.nds().setNameContext(c, "O=B"), NdsNoSuchEntry); // in the other tree
    // Typeless and in lower case, yet it is read back as OU=DEV.O=A. The name is taken from the
    // root and not from the current context O=A, below which there is no DEV.A.
    ASSERT_EQ(w.nds().setNameContext(c, "dev.a"), Success);
    nwc::OemString name;
    ASSERT_EQ(w.nds().getNameContext(c, name), Success);
    EXPECT_EQ(name, QByteArray("OU=DEV.O=A"));
    // The flags shape the name as it is read, so the same context now shows as DEV.A without being
    // set again.
    ASSERT_EQ(w.nds().setContextFlags(c, nwc::DCV_CANONICALIZE_NAMES | nwc::DCV_TYPELESS_NAMES),
              Success);
    ASSERT_EQ(w.nds().getNameContext(c, name), Success);
    EXPECT_EQ(name, QByteArray("DEV.A"));
    ASSERT_EQ(w.nds().setNameContext(c, "[Root]"), Success);
    ASSERT_EQ(w.nds().getNameContext(c, name), Success);
    EXPECT_EQ(name, QByteArray("[Root]"));
}

TEST(LabContexts, UnknownOrFreedContextsAreRefusedEverywhere)
{
    TwoTrees w;
    // A good connection handle, so the refusals below are down to the context alone.
    const nwc::ConnHandle h = w.handle(w.attach("FSA"));
    const nwc::NdsContext c = w.context();
    ASSERT_EQ(w.nds().freeContext(c), Success);
    std::uint32_t flags = 0;
    nwc::OemString text;
    nwc::ObjectId id = 0;
    nwc::NdsObjectInfo info;
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsAttribute> attributes;
    // Freeing a second time is refused like any other use.
    EXPECT_EQ(w.nds().freeContext(c), NdsInvalidContext);
    EXPECT_EQ(w.nds().getContextFlags(c, flags), NdsInvalidContext);
    EXPECT_EQ(w.nds().setContextFlags(c, 0), NdsInvalidContext);
    EXPECT_EQ(w.nds().getNameContext(c, text), NdsInvalidContext);
    EXPECT_EQ(w.nds().setNameContext(c, "O=A"), NdsInvalidContext);
    EXPECT_EQ(w.nds().mapNameToId(c, h, "ANN", id), NdsInvalidContext);
    EXPECT_EQ(w.nds().mapIdToName(c, h, 1, text), NdsInvalidContext);
    EXPECT_EQ(w.nds().abbreviateName(c, "CN=ANN.O=A", text), NdsInvalidContext);
    EXPECT_EQ(w.nds().readObjectInfo(c, "ANN", text, info), NdsInvalidContext);
    EXPECT_EQ(
        w.nds().read(c, "ANN", nwc::DS_ATTRIBUTE_VALUES, true, {}, 4096, iteration, attributes),
        NdsInvalidContext);
}

TEST(LabContexts, NdsCallsThroughABinderyOrForeignServerAreRefused)
{
    TwoTrees w;
    const nwc::NdsContext c = w.context(); // ALPHA
    nwc::ObjectId id = 0;
    nwc::OemString name;
    const std::pair<const char *, const char *> others[] = {{"OLD", "SUPERVISOR"},
                                                            {"FSB", "CN=BEN.O=B"}};
    // The context is bound to ALPHA. OLD has no directory and FSB serves BETA, so neither can
    // answer for it. The ids are real ones on those servers, which rules out an unknown id as the
    // cause.
    for (auto [server, object] : others) {
        const nwc::ConnHandle h = w.handle(w.attach(server));
        EXPECT_EQ(w.nds().mapNameToId(c, h, "ANN", id), NdsInvalidContext) << server;
        EXPECT_EQ(w.nds().mapIdToName(c, h, w.idOn(server, object), name), NdsInvalidContext)
            << server;
    }
    // A handle nobody was given is reported as a bad connection, although the context is good.
    EXPECT_EQ(w.nds().mapNameToId(c, 4711, "ANN", id), InvalidConnection);
}

TEST(LabIsWorkstationAuthenticated, FollowsTheIdentity)
{
    TwoTrees w;
    EXPECT_EQ(w.nds().isWorkstationAuthenticated(), 0);
    w.login("FSA", "CN=ANN.O=A", "pw");
    EXPECT_EQ(w.nds().isWorkstationAuthenticated(), 1);
    // The connection to FSA is not logged out here. The answer depends on the identity, and not on
    // what is still authenticated.
    w.lab().clearIdentity();
    EXPECT_EQ(w.nds().isWorkstationAuthenticated(), 0);
}

// The server to authenticate to, and whether the workstation has an identity in ALPHA beforehand.
struct AuthCase
{
    const char *server;
    bool identity;
    nwc::Completion expected;
};

void PrintTo(const AuthCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.server, c.identity ? "identity" : "none"});
}

class LabAuthenticateConnection : public ::testing::TestWithParam<AuthCase>
{
};

TEST_P(LabAuthenticateConnection, WithTheIdentityOnServersOfItsTreeOnly)
{
    const AuthCase &c = GetParam();
    TwoTrees w;
    // A second server of the identity's tree. Logging in on FSA leaves it unauthenticated, so the
    // call under test has something to do.
    w.server("FSA2", 4, 11, "ALPHA");
    if (c.identity)
        w.login("FSA", "CN=ANN.O=A", "pw");
    const nwc::ConnRef ref = w.attach(c.server);
    ASSERT_EQ(w.nds().authenticateConnection(w.handle(ref)), c.expected);

    nwc::ClientConnInfo info;
    ASSERT_EQ(w.client().connections().getConnInfo(ref, nwc::InfoLevel1, info), Success);
    if (c.expected == Success) {
        EXPECT_NE(info.authenticationState, 0u);
        EXPECT_EQ(info.userId, w.idOn(c.server, "CN=ANN.O=A"));
    } else {
        // A refused attempt must leave the connection as it was: attached, with no user.
        EXPECT_EQ(info.authenticationState, 0u);
        EXPECT_EQ(info.userId, 0u);
    }
}

// Only FSA2 with an identity succeeds. The same server without one, a server of the other tree and
// a bindery server share the one result NdsNotAuthenticated.
INSTANTIATE_TEST_SUITE_P(Lab, LabAuthenticateConnection,
                         ::testing::Values(AuthCase{"FSA2", true, Success},
                                           AuthCase{"FSA2", false, NdsNotAuthenticated},
                                           AuthCase{"FSB", true, NdsNotAuthenticated},
                                           AuthCase{"OLD", true, NdsNotAuthenticated}));

TEST(LabAuthentication, RefusesUnknownHandles)
{
    TwoTrees w;
    EXPECT_EQ(w.nds().authenticateConnection(4711), InvalidConnection);
}

TEST(LabAuthentication, RecordsTheLoginTimeOnTheServer)
{
    TwoTrees w;
    w.login("FSA", "CN=ANN.O=A", "pw");
    w.server("FSA2", 4, 11, "ALPHA");
    const nwc::ConnRef ref = w.attach("FSA2");
    // Moves the clock between attach and authentication so the two times differ: the attach time
    // stays at the start, and the login time is 7 * 60 = 420 seconds later.
    w.clock().advance(std::chrono::minutes(7));
    ASSERT_EQ(w.nds().authenticateConnection(w.handle(ref)), Success);
    const QList<lab::server::ServerConnection> table = w.lab().serverConnections("FSA2");
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].attachTime, LabWorld::startTime());
    EXPECT_EQ(table[0].loginTime, LabWorld::startTime().addSecs(7 * 60));
}

} // namespace
