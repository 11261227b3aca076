#include "LibraryWorld.h"
#include "StandInClient.h"
#include "nw/UConn.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"

#include <QtCore/QSet>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Tree ORVEK (default name context ORVEK) with a few objects, two NDS servers with FS1's
// bindery context at O=ORVEK, and a bindery server OLD; the workstation is ADMIN.ORVEK.
class NdsTest : public LibraryTest
{
protected:
    NdsTest()
    {
        // BOB lies one container below ADMIN, so his short name changes with the name context.
        // OTHER has a default context below its top container, which tells it apart from ORVEK's
        // in the context tests.
        world.tree("ORVEK", "ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "pw")
            .object("ORVEK", "CN=LASER.OU=SALES.O=ORVEK", "Printer")
            .group("ORVEK", "CN=STAFF.O=ORVEK", {"CN=BOB.OU=SALES.O=ORVEK"})
            .tree("OTHER", "LAB.OTHER")
            .container("OTHER", "OU=LAB.O=OTHER")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .server("FS2", 4, 11, "ORVEK")
            .server("OLD", 3, 12)
            .binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw")
            .binderyObject("OLD", "STAFF", nwc::ObjectTypeGroup);
        fs1Ref = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        fs2Ref = world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
        oldRef = world.attach("OLD");
        fs1 = world.handle(fs1Ref);
        fs2 = world.handle(fs2Ref);
        old = world.handle(oldRef);
        // IDs belong to one server: this one names BOB on FS1, while FS2 knows him by a different
        // ID.
        bob = world.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK");
        // Zeroed last, after the logins and lookups above, because some tests expect a total of
        // exactly 0 calls.
        world.calls().resetCounts();
    }

    // Flags and name context a context made by create() ends up with.
    std::pair<std::uint32_t, QByteArray>
    contextState(const std::function<nwc::Completion(nwc::NdsContext &)> &create)
    {
        // EXPECT is used because an ASSERT cannot return from a function that has a result. The
        // flags and name are copied into the returned pair before the scope object is destroyed.
        nwc::NdsContext context = 0;
        EXPECT_EQ(create(context), 0);
        NdsContextScope scope(context);
        std::uint32_t flags = 0;
        QByteArray name;
        world.client().nds().getContextFlags(context, flags);
        world.client().nds().getNameContext(context, name);
        return {flags, name};
    }

    // The library has functions taking a connection reference and others taking a handle, so both
    // are kept for each server.
    nwc::ConnRef fs1Ref = 0, fs2Ref = 0, oldRef = 0;
    nwc::ConnHandle fs1 = 0, fs2 = 0, old = 0;
    nwc::ObjectId bob = 0;
};

} // namespace

// Row order decides the answer where several fragments fit. "GroupWise Post Office" also contains
// "GroupWise" and "Group", yet must give 48, not 44 or 4, so the longer fragments have to be tried
// first. A class that fits no row, and an empty one, give 0.
TEST(ObjectKindOfClass, FirstMatchingFragmentWins)
{
    struct Case
    {
        const char *className;
        int kind;
    } cases[] = {
        {"Organizational Unit", 3},
        {"Organization", 2},
        {"Organizational Role", 22},
        {"NCP Server", 8},
        {"Group", 4},
        {"GroupWise Post Office", 48},
        {"GroupWise", 44},
        {"NDPS Printer", 12},
        {"Top", 0},
        {"", 0},
        {"User", 5},
        {"Country", 24},
        {"Comunication Server", 9},
        {"Communication Server", 8},
        {"Alias", 6},
        {"Directory Map", 21},
        {"NLS:License Certificate", 15},
        {"Bindery Object", 7},
        {"LDAP Group", 28},
        {"SLP Scope Unit", 43},
        // The user's row comes first; the scanner's bindery groups get their kind elsewhere.
        {"User Group", 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ObjectKindOfClass(c.className), c.kind) << c.className;
}

TEST_F(NdsTest, NamesOfIdsFollowTheNameContext)
{
    // The short-name option is not set here, so the first three checks rely on it being off when a
    // test starts.
    SetNameContext("ORVEK");
    EXPECT_EQ(GetObjectName(fs1, bob), QByteArray("BOB.SALES.ORVEK")); // full names
    EXPECT_EQ(GetNDSObjectName(fs1, bob), QByteArray("BOB.SALES.ORVEK"));
    EXPECT_EQ(GetObjectFullName(fs1, bob), QByteArray("BOB.SALES.ORVEK"));
    SetCanonicBox(true); // short names
    EXPECT_EQ(GetNDSObjectName(fs1, bob), QByteArray("BOB.SALES"));
    EXPECT_EQ(GetObjectName(fs1, bob), QByteArray("BOB.SALES"));
    // The full-name function ignores both the option and the context, unlike the two calls above
    // it.
    EXPECT_EQ(GetObjectFullName(fs1, bob), QByteArray("BOB.SALES.ORVEK"));
    SetNameContext("SALES.ORVEK");
    EXPECT_EQ(GetObjectName(fs1, bob), QByteArray("BOB"));
    // A context passed with the call replaces the current one for that call, so nothing is cut off
    // although SALES.ORVEK is set.
    EXPECT_EQ(GetObjectNameIn(fs1, bob, "[Root]"), QByteArray("BOB.SALES.ORVEK"));

    // An ID the server does not know gives an empty name and no exception.
    EXPECT_EQ(GetObjectName(fs1, 0x7FFFFF01), QByteArray());
    EXPECT_FALSE(ObjectIDExists(fs1, 0x7FFFFF01));
    EXPECT_TRUE(ObjectIDExists(fs1, bob));

    // A bindery name has no containers to cut, so the short and full forms are the same.
    const nwc::ObjectId joe = world.idOn("OLD", "JOE");
    EXPECT_EQ(GetObjectName(old, joe), QByteArray("JOE"));
    EXPECT_EQ(GetObjectFullName(old, joe), QByteArray("JOE"));
    EXPECT_EQ(GetObjectNameOf(oldRef, joe), QByteArray("JOE"));
    EXPECT_EQ(GetObjectFullNameOf(fs1Ref, bob), QByteArray("BOB.SALES.ORVEK"));
    EXPECT_EQ(GetObjectFullNameOf(0xDEAD, bob), QByteArray());
}

// A leading dot makes a name start at the root; without it the name context is appended.
// "ADMIN.ORVEK" in SALES.ORVEK therefore first means ADMIN.ORVEK.SALES.ORVEK, which does not
// exist, and only the retry with a dot finds ADMIN. A trailing dot drops one container from the
// context: "ADMIN." becomes ADMIN.ORVEK.
TEST_F(NdsTest, IdsOfNamesTryTheBinderyAndTheOtherDotForm)
{
    const nwc::ObjectId admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
    struct Case
    {
        // With false, names are not completed from the name context, which is why "BOB.SALES" is
        // found in the first row but gives -1 further down.
        bool canonic;
        const char *nameContext;
        const char *name;
        std::int32_t id;
    } cases[] = {
        {true, "ORVEK", "BOB.SALES", std::int32_t(bob)},
        {true, "ORVEK", ".BOB.SALES.ORVEK", std::int32_t(bob)},
        {true, "SALES.ORVEK", "ADMIN.ORVEK", std::int32_t(admin)}, // retried as ".ADMIN.ORVEK"
        {true, "SALES.ORVEK", ".BOB", std::int32_t(bob)},          // retried as "BOB"
        {true, "SALES.ORVEK", "ADMIN.", std::int32_t(admin)},      // one container up
        {false, "ORVEK", "BOB.SALES.ORVEK", std::int32_t(bob)},
        {false, "ORVEK", "ADMIN", std::int32_t(admin)}, // not a full name: bindery context
        {false, "ORVEK", "BOB.SALES", -1},
        {true, "ORVEK", "NOBODY", -1},
    };
    // Both settings outlive a call, so each row sets them again and does not depend on the row
    // before.
    for (const Case &c : cases) {
        SetCanonicBox(c.canonic);
        SetNameContext(c.nameContext);
        EXPECT_EQ(GetObjectID(fs1, c.name), c.id) << c.name << " in " << c.nameContext;
    }
    EXPECT_EQ(GetObjectID(old, "JOE"), std::int32_t(world.idOn("OLD", "JOE")));
    EXPECT_EQ(GetObjectID(old, "STAFF"), std::int32_t(world.idOn("OLD", "STAFF")));
    EXPECT_EQ(GetObjectID(old, "NOBODY"), -1);
    EXPECT_EQ(GetObjectIDByRef(oldRef, "JOE"), std::int32_t(world.idOn("OLD", "JOE")));
    // Two different failure values: -1 means the server does not have the name, 0 that the
    // reference leads to no connection.
    EXPECT_EQ(GetObjectIDByRef(0xDEAD, "JOE"), 0);
}

TEST_F(NdsTest, TranslateObjectIdBetweenServers)
{
    // Zero is answered without asking the client. The count has to be checked before the lookup on
    // FS2 below can add to it.
    EXPECT_EQ(TranslateObjectID(fs1, fs2, 0), 0);
    EXPECT_EQ(world.calls().total(), 0);

    const nwc::ObjectId bobOnFs2 = world.idOn("FS2", "CN=BOB.OU=SALES.O=ORVEK");
    // If the two IDs were equal, returning the input unchanged would pass as a translation.
    ASSERT_NE(bob, bobOnFs2);
    EXPECT_EQ(TranslateObjectID(fs1, fs2, bob), std::int32_t(bobOnFs2));
    EXPECT_EQ(TranslateObjectID(fs1, old, bob), -1);

    // Without a context the result is 0, not the -1 of an object absent from the target server.
    // The failure stays in force, so this check comes last.
    world.calls().failAlways("createContextHandle", nwc::cc::NdsNoTree);
    EXPECT_EQ(TranslateObjectID(fs1, fs2, bob), 0);
}

TEST_F(NdsTest, ClassNames)
{
    EXPECT_EQ(GetObjectClassName(""), QByteArray("Unknown"));
    EXPECT_EQ(world.calls().total(), 0);

    // Starts at 1 so that the 0 checked below proves that success is written to it too.
    std::int32_t error = 1;
    EXPECT_EQ(GetObjectClassName("[Supervisor]", &error), QByteArray("User"));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(GetObjectClassName("NOBODY", &error), QByteArray("Unknown"));
    EXPECT_EQ(error, nwc::cc::NdsNoSuchEntry);
    EXPECT_EQ(ObjectInfoErrorText("NOBODY", error),
              QStringLiteral("NOBODY - Error reading object info (-601)"));
    // The hex escape ends at the L, which is no hex digit. A following letter from A to F would be
    // read as part of the escape.
    EXPECT_EQ(ObjectInfoErrorText("M\x9aLLER", error), // OEM bytes, shown as text
              QStringLiteral("M\u00dcLLER - Error reading object info (-601)"));

    SetCanonicBox(true);
    SetNameContext("SALES.ORVEK");
    // The bare name is completed to LASER.SALES.ORVEK from the context, while the dotted ones
    // below are taken from the root.
    EXPECT_EQ(GetObjectClassName("LASER"), QByteArray("Printer"));
    EXPECT_EQ(GetObjectClassName(".LASER.SALES.ORVEK"), QByteArray("Printer"));
    EXPECT_EQ(GetObjectClassName(".SALES.ORVEK"), QByteArray("Organizational Unit"));
}

TEST_F(NdsTest, KindsOfIdsWhateverTheNameContextAndOption)
{
    const nwc::ObjectId sales = world.idOn("FS1", "OU=SALES.O=ORVEK");
    const nwc::ObjectId laser = world.idOn("FS1", "CN=LASER.OU=SALES.O=ORVEK");
    const nwc::ObjectId staff = world.idOn("FS1", "CN=STAFF.O=ORVEK");
    SetNameContext("SALES.ORVEK");
    const std::int32_t everybody = GetObjectID(fs1, "[Public]");
    // Must be ruled out before the cast to an object ID below, which would turn a failed lookup
    // into an ordinary-looking ID.
    ASSERT_NE(everybody, -1);
    for (bool canonic : {false, true}) {
        SetCanonicBox(canonic);
        EXPECT_EQ(GetObjectKind(fs1, bob), 5) << canonic;
        EXPECT_EQ(GetObjectKind(fs1, sales), 3) << canonic;
        EXPECT_EQ(GetObjectKind(fs1, laser), 12) << canonic;
        EXPECT_EQ(GetObjectKind(fs1, staff), 4) << canonic;
        EXPECT_EQ(GetObjectKind(fs1, nwc::ObjectId(everybody)), 1) << canonic;
        EXPECT_EQ(GetObjectKind(fs1, 0x7FFFFF01), 0) << canonic;
    }
    EXPECT_EQ(GetObjectKind(old, world.idOn("OLD", "JOE")), 5);
    EXPECT_EQ(GetObjectKind(old, world.idOn("OLD", "STAFF")), 4);
    // The server's own object gives 0, just as an unknown ID does, so a kind of 0 does not prove
    // that an ID is missing.
    EXPECT_EQ(GetObjectKind(old, world.idOn("OLD", "OLD")), 0);
    EXPECT_EQ(GetObjectKind(old, 0x7FFFFF01), 0);
}

TEST_F(NdsTest, AContextThatDoesNotTakeItsNameContextIsNotUsed)
{
    // Setting a context that is not in the tree raises nothing here; the error comes when the next
    // call creates a context with it.
    SetNameContext("NOWHERE.ORVEK");
    try {
        GetObjectName(fs1, bob);
        FAIL() << "no exception";
    } catch (const TNDSException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::NdsNoSuchEntry);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("NDS: CreateContextHandle code")));
    }
    // No lookup may run in the wrong context, and equal create and free counts show that the
    // raising path leaves no context behind.
    EXPECT_EQ(world.calls().count("mapIdToName"), 0);
    EXPECT_EQ(world.calls().count("createContextHandle"), world.calls().count("freeContext"));
}

TEST_F(NdsTest, ContextFlagsByKindOfCreation)
{
    const std::uint32_t typeless = nwc::DCV_TYPELESS_NAMES;
    const std::uint32_t canonical = nwc::DCV_CANONICALIZE_NAMES;

    // The option turns canonicalizing on for a name context only: the tree context below lacks
    // that flag although the option is still on. Masking with the two flags keeps other bits out
    // of the comparison.
    SetCanonicBox(true);
    auto [flags, name] = contextState([](auto &c) { return CreateNameContext(c, "SALES.ORVEK"); });
    EXPECT_EQ(flags & (typeless | canonical), typeless | canonical);
    EXPECT_EQ(name, QByteArray("SALES.ORVEK"));

    std::tie(flags, name) = contextState([](auto &c) { return CreateTreeContext(c, "OTHER", {}); });
    EXPECT_EQ(flags & (typeless | canonical), typeless);
    EXPECT_EQ(name, QByteArray("LAB.OTHER")); // bound to the other tree, its default context

    SetCanonicBox(false);
    std::tie(flags, name) = contextState([](auto &c) { return CreateNameContext(c, {}); });
    EXPECT_EQ(flags & (typeless | canonical), typeless);
    EXPECT_EQ(name, QByteArray("ORVEK")); // the tree chosen before did not stick

    // Left with the requester's flags, it answers names typeful.
    std::tie(flags, name) = contextState([](auto &c) { return CreateDefaultContext(c); });
    EXPECT_EQ(flags & (typeless | canonical), canonical);
    EXPECT_EQ(name, QByteArray("O=ORVEK"));
}

TEST_F(NdsTest, NameContextsAsText)
{
    // Read through a context with the requester's flags, so typeful.
    EXPECT_EQ(GetDefaultNameContext(), QByteArray("O=ORVEK"));
    EXPECT_EQ(GetCurrentNameContext(), QByteArray("O=ORVEK"));
    SetNameContext("SALES.ORVEK");
    EXPECT_EQ(GetCurrentNameContext(), QByteArray("SALES.ORVEK"));

    QByteArray context;
    // Reading another tree's context must leave the preferred tree as it was: empty here, and
    // ORVEK further down even though the read fails.
    GetTreeNameContext("OTHER", context);
    EXPECT_EQ(context, QByteArray("OU=LAB.O=OTHER"));
    EXPECT_TRUE(PreferredTree().isEmpty());

    const nwc::ConnRef bobRef = world.login("FS2", "CN=BOB.OU=SALES.O=ORVEK", "pw");
    GetConnNameContext(bobRef, context);
    // The user's name without its first part: BOB.SALES.ORVEK gives SALES.ORVEK.
    EXPECT_EQ(context, QByteArray("SALES.ORVEK"));
    GetConnNameContext(0xDEAD, context); // no user: the tree's default
    EXPECT_EQ(context, QByteArray("O=ORVEK"));

    SetPreferredTree("ORVEK");
    world.calls().failOn("getNameContext", nwc::cc::NdsInvalidContext);
    // Handlers are tried in order, so the TNDSException one has to stand before the general one to
    // catch the wrong type.
    try {
        GetTreeNameContext("OTHER", context);
        FAIL() << "no exception";
    } catch (const TNDSException &) {
        FAIL() << "a plain exception is expected";
    } catch (const Exception &e) {
        // FFFFFED1 is -303 written as an unsigned 32-bit number.
        EXPECT_EQ(e.Message(), QStringLiteral("NWDSgetContext failed FFFFFED1"));
    }
    EXPECT_EQ(PreferredTree(), QByteArray("ORVEK"));
}

TEST_F(NdsTest, AbbreviateName)
{
    // Only the tail that equals the context is cut, and the type prefixes of the rest stay.
    EXPECT_EQ(AbbreviateName("CN=BOB.OU=SALES.O=ORVEK"), QByteArray("CN=BOB.OU=SALES"));
    EXPECT_EQ(AbbreviateName(""), QByteArray());
    // When the client call fails the name comes back unchanged, so the caller still has something
    // to show.
    world.calls().failOn("abbreviateName", nwc::cc::NdsInsufficientBuffer);
    EXPECT_EQ(AbbreviateName("BOB.SALES.ORVEK"), QByteArray("BOB.SALES.ORVEK"));
}

TEST_F(NdsTest, ConnectionKindsAndTreeNames)
{
    EXPECT_TRUE(IsNDSConnection(fs1Ref));
    EXPECT_FALSE(IsNDSConnection(oldRef));
    EXPECT_FALSE(IsNDSConnection(0xDEAD));
    EXPECT_TRUE(IsNDSConnHandle(fs1));
    EXPECT_FALSE(IsNDSConnHandle(old));
    // The handle variant returns the name padded to 32 characters, here ORVEK and 27 underscores;
    // the reference variant below returns it without padding.
    EXPECT_EQ(GetHandleTreeName(fs1), QByteArray("ORVEK").leftJustified(32, '_'));
    EXPECT_EQ(GetTreeName(fs1Ref), QByteArray("ORVEK"));
    EXPECT_EQ(GetHandleTreeName(old), QByteArray());
}

TEST_F(NdsTest, AttributeValuesOfALargeGroupSpanSeveralBuffers)
{
    QStringList members;
    // Padding the number to three digits makes all names equally long. Each comes back as 39
    // characters, about 11,700 for the group, which is what makes one buffer too small.
    for (int i = 0; i < 300; ++i)
        members << QStringLiteral("CN=MEMBER-WITH-A-LONG-NAME-%1.OU=SALES.O=ORVEK")
                       .arg(i, 3, 10, QLatin1Char('0'));
    for (const QString &member : members)
        world.user("ORVEK", member, "pw");
    world.group("ORVEK", "CN=EVERYONE.O=ORVEK", members);
    world.calls().resetCounts();

    QList<QByteArray> values;
    ReadObjectAttribute(".EVERYONE.ORVEK", "Member", values);
    EXPECT_GT(world.calls().count("read"), 1);
    // The size shows that no value was lost, the set that none was delivered twice between
    // buffers.
    EXPECT_EQ(values.size(), 300);
    EXPECT_EQ(QSet<QByteArray>(values.begin(), values.end()).size(), 300);
    EXPECT_TRUE(values.contains("MEMBER-WITH-A-LONG-NAME-299.SALES.ORVEK"));
    // An iteration that ran to its end needs no closing; only one given up early does.
    EXPECT_EQ(world.calls().count("closeIteration"), 0);

    // A failure half-way raises and gives the server its iteration back.
    world.calls().failOn("read", nwc::cc::NdsNoSuchEntry, 2);
    values.clear();
    try {
        ReadObjectAttribute(".EVERYONE.ORVEK", "Member", values);
        FAIL() << "no exception";
    } catch (const TNDSException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("NDS: NWDSRead code FFFFFDA7"));
    }
    EXPECT_EQ(world.calls().count("closeIteration"), 1);

    values.clear();
    ReadObjectAttribute(".BOB.SALES.ORVEK", "Group Membership", values);
    EXPECT_EQ(values, QList<QByteArray>{"STAFF.ORVEK"});
}

// A server whose read cannot end, though it answers every buffer: the read raises, gives the
// iteration back and stops asking long before the stand-in would stop answering. One iteration
// handle for all buffers is the rule, not the fault: the large group above is read so.
TEST_F(NdsTest, AReadThatCannotEndRaises)
{
    using Values = QList<QByteArray>;
    struct Case
    {
        const char *server;
        std::function<Values(int buffer)> values;
        // Buffers that may be answered before the read raises. Repeats in turn (A, B, A) show only
        // at the third, so comparing with the previous buffer alone would not be enough. Values
        // that are always new are stopped by the cap alone.
        int reads;
    };
    const Case cases[] = {
        {"the same buffer again",
         [](int) {
             return Values{"A.ORVEK", "B.ORVEK"};
         },
         2},
        {"an empty buffer announcing more",
         [](int buffer) { return buffer == 0 ? Values{"A.ORVEK"} : Values{}; }, 2},
        {"two buffers in turn",
         [](int buffer) { return Values{buffer % 2 ? "B.ORVEK" : "A.ORVEK"}; }, 3},
        {"new values without end", [](int buffer) { return Values{QByteArray::number(buffer)}; },
         MaxReadBuffers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        StandInClient server(world.client(), 2 * MaxReadBuffers);
        int buffer = 0;
        server.read = [&](std::int32_t &iteration, QList<nwc::NdsAttribute> &result) {
            // The handle stays at 7 in every answer, which announces more data; the same 7 is
            // expected back in the list of closed iterations.
            iteration = 7;
            result = {nwc::NdsAttribute{"Member", 1, c.values(buffer++)}};
            return nwc::cc::Success;
        };
        ClientInterfaceScope scope(server);
        QList<QByteArray> values;
        try {
            ReadObjectAttribute(".STAFF.ORVEK", "Member", values);
            ADD_FAILURE() << "read " << values.size() << " values";
        } catch (const TNDSException &e) {
            EXPECT_EQ(e.Message().toStdString(), "NDS: NWDSRead code FFFFFEC1");
        }
        EXPECT_EQ(server.answered(), c.reads);
        // One entry means that the iteration was closed exactly once, and with the handle the
        // server gave out.
        EXPECT_EQ(server.closedIterations, QList<std::int32_t>{7});
    }
}
