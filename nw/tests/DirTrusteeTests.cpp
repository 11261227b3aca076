/*
 * Exercises the library's trustee, rights, owner, attribute and directory walk functions against a
 * simulated server. The fixture builds a fresh world for each test, logs ADMIN in and keeps the
 * connection and object ids. A test then shapes the directories, calls the library through that
 * connection, and checks either what the library returns or what the world's own records hold
 * afterwards. Failures come from completion codes armed on a named client call, or from a scripted
 * client that replaces the normal one for a while. Both kinds must be in place before the library
 * call they are meant to hit.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "nw/ExThreads.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"

#include <QtCore/QMap>
#include <gtest/gtest.h>
#include <optional>

using namespace nw;

namespace {

lab::server::fs::VolumeSettings DataVolume()
{
    lab::server::fs::VolumeSettings settings;
    settings.server = QStringLiteral("FS1");
    settings.name = QStringLiteral("DATA");
    return settings;
}

// FS1 with the volume DATA, logged in as the tree's ADMIN; name lists take the client road.
class DirTrusteeTest : public LibraryTest
{
protected:
    // The world is filled before the login, because the login and both id lookups need the tree,
    // its users and the server. Counts are reset last, so that calls made during this setup are
    // not included in them.
    DirTrusteeTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .volume(DataVolume());
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        fs1Handle = world.handle(fs1);
        admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
        bob = world.idOn("FS1", "CN=BOB.O=ORVEK");
        world.calls().resetCounts();
    }

    // DATA:SHARED with the trustees U1 .. Un, each with other rights; by id, the name the list
    // should show (relative to the tree's default context) and the rights.
    QMap<nwc::ObjectId, std::pair<QByteArray, std::uint32_t>> ManyTrustees(int count)
    {
        QMap<nwc::ObjectId, std::pair<QByteArray, std::uint32_t>> expected;
        world.dir("FS1", "DATA:SHARED");
        for (int i = 1; i <= count; ++i) {
            const QString user = QStringLiteral("CN=U%1.O=ORVEK").arg(i);
            // The shift leaves the low three bits free and gives each user a different value: U1
            // gets 8 and U25 gets 200, each combined with the read right. Rights attached to the
            // wrong trustee therefore show up in the comparison.
            const auto granted = std::uint16_t((i << 3) | nwc::TR_READ);
            world.user("ORVEK", user).trustee("FS1", "DATA:SHARED", user, granted);
            // The id can be looked up only after the user exists, hence the order. A user created
            // as CN=U1.O=ORVEK is expected in the list as U1.ORVEK, without the type prefixes.
            expected.insert(world.idOn("FS1", user),
                            {"U" + QByteArray::number(i) + ".ORVEK", granted});
        }
        return expected;
    }

    // DATA:T with A (holding X), b and c.
    void Tree()
    {
        // T and A are never created by themselves; they come into being as parents of the paths
        // given. Here b is made before A, so a walk that reports A first is not following creation
        // order.
        world.dir("FS1", "DATA:T\\b").dir("FS1", "DATA:T\\A\\X").dir("FS1", "DATA:T\\c");
    }

    // Held as a member so that the setting covers the whole of each test, including the rest of
    // the fixture's construction.
    ScopedSet clientRoad{SetRP_DirScan, false};
    nwc::ConnRef fs1 = 0;
    // The tree walk takes this handle, while the trustee and rights functions take the connection
    // reference in fs1.
    nwc::ConnHandle fs1Handle = 0;
    nwc::ObjectId admin = 0;
    nwc::ObjectId bob = 0;
};

// Keying by object id makes the comparison independent of the order in which the scan delivers
// trustees. A repeated id keeps only its last entry.
QMap<nwc::ObjectId, std::pair<QByteArray, std::uint32_t>> Summary(const TTrusteeList &list)
{
    QMap<nwc::ObjectId, std::pair<QByteArray, std::uint32_t>> summary;
    for (const TTrusteeItem &item : list)
        summary.insert(item.Object.ObjectID, {item.Name, item.Object.Rights});
    return summary;
}

} // namespace

// --- Trustees -------------------------------------------------------------------------------

TEST_F(DirTrusteeTest, TrusteeListReadsEveryBatch)
{
    // 25 trustees do not fit into one batch, so the scan has to continue with a second request to
    // find them all.
    const auto expected = ManyTrustees(25);
    // The list starts with an entry that is not on the server; the comparison below holds only if
    // the call discards old content.
    TTrusteeList list{{"stale", TRightsObject(1, 0, {}, 1)}};

    GetTrusteeList(fs1, "DATA:SHARED", list);

    EXPECT_EQ(Summary(list), expected);
    for (const TTrusteeItem &item : list) {
        EXPECT_EQ(item.Object.ObjectKind, ObjectKindOfClass("User"));
        EXPECT_TRUE(item.Object.Text.isEmpty());
    }
    EXPECT_TRUE(HasTrustees(fs1, "DATA:SHARED"));
}

TEST_F(DirTrusteeTest, PathWithoutTrusteesEndsTheScanQuietly)
{
    world.dir("FS1", "DATA:NOBODY");
    TTrusteeList list;
    GetTrusteeList(fs1, "DATA:NOBODY", list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(HasTrustees(fs1, "DATA:NOBODY"));
}

TEST_F(DirTrusteeTest, TrusteesWithoutANameAreLeftOut)
{
    world.dir("FS1", "DATA:S").trustee("FS1", "DATA:S", "CN=BOB.O=ORVEK", nwc::TR_READ);
    // The armed failure hits the one name lookup that this list needs, so BOB is dropped without
    // an exception. It is used up by that lookup and has to be armed again for each later call.
    world.calls().failOn("mapIdToName", nwc::cc::NdsNoSuchEntry);
    TTrusteeList list;
    GetTrusteeList(fs1, "DATA:S", list);
    EXPECT_TRUE(list.isEmpty());

    world.calls().failOn("mapIdToName", nwc::cc::NdsNoSuchEntry);
    // A trustee that cannot be named does not count here either, so the answer agrees with the
    // empty list above.
    EXPECT_FALSE(HasTrustees(fs1, "DATA:S"));

    world.trustee("FS1", "DATA:S", "CN=ADMIN.O=ORVEK", nwc::TR_WRITE);
    world.calls().failOn("mapIdToName", nwc::cc::NdsNoSuchEntry);
    GetTrusteeList(fs1, "DATA:S", list);
    // With two trustees the failure strikes the first lookup only. The entry that remains must be
    // the last one in the server's order, which shows that the scan goes on after a nameless
    // trustee.
    const lab::server::fs::Trustee second = world.trustees("FS1", "DATA:S").last();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().Object.ObjectID, second.object);
    EXPECT_EQ(list.first().Object.Rights, second.rights);
}

TEST_F(DirTrusteeTest, ScanFailureRaisesAndKeepsWhatWasRead)
{
    ManyTrustees(25);
    // The first batch succeeds and the second request fails, so the list is left holding exactly
    // one full batch when the exception arrives.
    world.calls().failOn("scanTrustees", nwc::cc::IoError, 2);
    TTrusteeList list;
    try {
        GetTrusteeList(fs1, "DATA:SHARED", list);
        ADD_FAILURE() << "no failure raised";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error reading trustee list \rDATA:SHARED\r") +
                                   GetNWErrorText(nwc::cc::IoError));
    }
    EXPECT_EQ(list.size(), nwc::TrusteesPerBatch);

    // Without a count the failure meets the first request, so the question raises as well instead
    // of answering false.
    world.calls().failOn("scanTrustees", nwc::cc::IoError);
    EXPECT_THROW(HasTrustees(fs1, "DATA:SHARED"), TNWException);
}

// A server whose trustee scan cannot end: the scan raises long before the stand-in would stop
// answering, for the list as for the question whether there are trustees.
TEST_F(DirTrusteeTest, TrusteeScanThatCannotEndRaises)
{
    struct Case
    {
        const char *server;
        std::function<std::uint32_t(int batch)> iteration;
        int batches;
    };
    // The last number is how many answers the scan takes before it raises. The first server sends
    // 20, 20 and is caught at the second answer. The next sends 20, 40, 20 and is caught at the
    // third, which a comparison with only the previous value would miss. The last sends 20, 40, 60
    // and so on without repeating, so only the batch limit ends it.
    const Case cases[] = {
        {"the same iteration again", [](int) { return 20u; }, 2},
        {"two iterations in turn", [](int batch) { return 20u + 20u * (batch % 2); }, 3},
        {"new iterations without end", [](int batch) { return 20u * (batch + 1); },
         MaxTrusteeBatches},
    };
    for (const Case &c : cases) {
        for (const bool listing : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.server << (listing ? " list" : " question"));
            StandInClient server(world.client(), 2 * MaxTrusteeBatches);
            int batch = 0;
            // Slots of no object: nothing to name, so the scan alone decides.
            server.scanTrustees = [&](std::uint32_t &iteration, nwc::TrusteeBatch &answer) {
                iteration = c.iteration(batch++);
                answer.trustees = QList<nwc::TrusteeSlot>(nwc::TrusteesPerBatch);
                return nwc::cc::Success;
            };
            ClientInterfaceScope scope(server);
            try {
                TTrusteeList list;
                if (listing)
                    GetTrusteeList(fs1, "DATA:SHARED", list);
                else
                    HasTrustees(fs1, "DATA:SHARED");
                ADD_FAILURE() << "no failure raised";
            } catch (const TNWException &e) {
                EXPECT_EQ(e.ErrorCode(), nwc::cc::InvalidParameter);
                EXPECT_TRUE(e.Message().startsWith(
                    QStringLiteral("Error reading trustee list \rDATA:SHARED\r")));
            }
            EXPECT_EQ(server.answered(), c.batches);
        }
    }
}

TEST_F(DirTrusteeTest, AssignmentsAreAddedChangedAndDeleted)
{
    world.dir("FS1", "DATA:Mixed Case");
    // Reads the server's records directly, not through the library under test. An empty optional
    // means no assignment at all, which differs from an assignment with zero rights.
    const auto bobsRights = [this]() -> std::optional<std::uint16_t> {
        for (const lab::server::fs::Trustee &t : world.trustees("FS1", "DATA:Mixed Case"))
            if (t.object == bob)
                return t.rights;
        return std::nullopt;
    };

    SetTrusteeRights(fs1, "DATA:Mixed Case", bob, nwc::TR_READ);
    EXPECT_EQ(bobsRights(), nwc::TR_READ);
    // The path is spelled in another case on purpose: it must reach the same directory and change
    // BOB's existing assignment.
    SetTrusteeRights(fs1, "DATA:mixed case", bob, nwc::TR_READ | nwc::TR_WRITE);
    EXPECT_EQ(bobsRights(), nwc::TR_READ | nwc::TR_WRITE);
    DeleteTrustee(fs1, "DATA:Mixed Case", bob);
    EXPECT_EQ(bobsRights(), std::nullopt);

    struct Case
    {
        std::function<void()> call;
        QString message;
        nwc::Completion code;
    };
    // The first case relies on the deletion just above: BOB no longer has an assignment, so
    // deleting again must raise.
    const Case cases[] = {
        {[&] { DeleteTrustee(fs1, "DATA:Mixed Case", bob); },
         QStringLiteral("Error deleting trustee right"), nwc::cc::RightsNotFound},
        {[&] { SetTrusteeRights(fs1, "DATA:NOWHERE", bob, nwc::TR_READ); },
         QStringLiteral("Error adding/modifying trustee right"), nwc::cc::InvalidPath},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            c.call();
            ADD_FAILURE() << "no failure raised";
        } catch (const TNWException &e) {
            EXPECT_EQ(e.Message(), c.message + QChar(13) + GetNWErrorText(c.code));
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
}

TEST_F(DirTrusteeTest, RightsAccessAndExistence)
{
    world.dir("FS1", "DATA:READ")
        .dir("FS1", "DATA:WRITE")
        .trustee("FS1", "DATA:READ", "CN=BOB.O=ORVEK", nwc::TR_READ | nwc::TR_FILE_SCAN)
        .trustee("FS1", "DATA:WRITE", "CN=BOB.O=ORVEK", nwc::TR_NORMAL);
    // Rights are asked through BOB's own connection, since the assignments under test are his and
    // not ADMIN's.
    const nwc::ConnRef bobRef = world.login("FS1", "CN=BOB.O=ORVEK", "pw");
    struct Case
    {
        QByteArray path;
        std::int32_t rights;
        bool canModify;
    };
    // A path that cannot be found yields -65536 rather than a rights mask. Being negative, it also
    // lets the loop derive the expected accessibility and existence from the sign of the rights.
    const Case cases[] = {
        {"DATA:READ", nwc::TR_READ | nwc::TR_FILE_SCAN, false},
        {"DATA:WRITE", nwc::TR_NORMAL, true},
        {"DATA:MISSING", -65536, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.constData());
        EXPECT_EQ(GetEffectiveRightsOf(bobRef, c.path), c.rights);
        EXPECT_EQ(IsPathAccessible(bobRef, c.path), c.rights >= 0);
        EXPECT_EQ(CanModifyEntry(bobRef, c.path), c.canModify);
        EXPECT_EQ(NWPathExists(fs1, c.path), c.rights >= 0);
    }
    // A connection reference of 0 gives the same negative result, even for a path that exists.
    EXPECT_EQ(GetEffectiveRightsOf(0, "DATA:READ"), -65536);
}

// --- Tree walks -----------------------------------------------------------------------------

TEST_F(DirTrusteeTest, WalkVisitsChildrenBeforeTheirParent)
{
    Tree();
    struct Case
    {
        QByteArray start;
        QByteArrayList expected;
    };
    // Each directory follows everything below it, so X comes before A and the start comes last.
    // Starting from the bare volume, the walk puts a backslash after the colon, giving DATA:\T
    // instead of DATA:T.
    const Case cases[] = {
        {"DATA:T", {"DATA:T\\A\\X", "DATA:T\\A", "DATA:T\\b", "DATA:T\\c", "DATA:T"}},
        {"DATA:",
         {"DATA:\\T\\A\\X", "DATA:\\T\\A", "DATA:\\T\\b", "DATA:\\T\\c", "DATA:\\T", "DATA:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start.constData());
        QByteArrayList visited;
        ForEachDirInTree(fs1Handle, c.start,
                         [&](nwc::ConnHandle, const QByteArray &dir) { visited.append(dir); });
        EXPECT_EQ(visited, c.expected);
    }
}

// A failing directory goes to the error box: OK goes on, Abort (or no box at all) stops the
// walk with EAbort; an EAbort of the work itself stops it without a box.
TEST_F(DirTrusteeTest, WalkAsksAtEachFailure)
{
    Tree();
    enum class Box { None, AnswerOK, AnswerAbort };
    struct Case
    {
        Box box;
        bool procAborts;
        QByteArrayList visited;
        bool aborted;
        int boxes;
    };
    const QByteArrayList all{"DATA:T\\A\\X", "DATA:T\\A", "DATA:T\\b", "DATA:T\\c", "DATA:T"};
    // The work fails at A, which is reached right after its child X. A stopped walk therefore
    // never gets to b, c or T.
    const QByteArrayList untilA{"DATA:T\\A\\X", "DATA:T\\A"};
    // In the last row the box would answer OK, yet the walk still stops and no box is shown,
    // because EAbort from the work bypasses the prompt.
    const Case cases[] = {
        {Box::AnswerOK, false, all, false, 1},
        {Box::AnswerAbort, false, untilA, true, 1},
        {Box::None, false, untilA, true, 0},
        {Box::AnswerOK, true, untilA, true, 0},
    };
    const QString failure =
        QStringLiteral("Error modifying owner id\r") + GetNWErrorText(nwc::cc::NoModifyRights);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.box) << c.procAborts);
        QStringList shown;
        // An empty prompt stands for having no box. The other one captures the message list by
        // reference, so the list is declared first and outlives it.
        const ScopedSet prompt(
            SetDirWalkErrorPrompt,
            c.box == Box::None ? DirWalkErrorPrompt() : [&](const QString &message) {
                shown.append(message);
                return c.box == Box::AnswerOK ? TDirWalkAnswer::OK : TDirWalkAnswer::Abort;
            });
        QByteArrayList visited;
        bool aborted = false;
        try {
            ForEachDirInTree(fs1Handle, "DATA:T", [&](nwc::ConnHandle, const QByteArray &dir) {
                // Recorded before the failure is raised, so A counts as visited even when the walk
                // stops there.
                visited.append(dir);
                if (dir != "DATA:T\\A")
                    return;
                if (c.procAborts)
                    throw EAbort();
                CheckNWError(QStringLiteral("Error modifying owner id"), nwc::cc::NoModifyRights);
            });
        } catch (const EAbort &) {
            aborted = true;
        }
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(aborted, c.aborted);
        // Builds as many copies of the message as boxes are expected; a count of 0 gives an empty
        // list.
        EXPECT_EQ(shown, QStringList(c.boxes, failure));
    }
}

// Files that refuse their new owner are named in one box for their directory; the rest of the
// tree still changes.
TEST_F(DirTrusteeTest, RecursiveOwnerReportsFilesThatRefuse)
{
    lab::server::fs::EntrySettings byAdmin;
    byAdmin.owner = QStringLiteral("CN=ADMIN.O=ORVEK");
    world.dir("FS1", "DATA:T", byAdmin)
        .dir("FS1", "DATA:T\\S", byAdmin)
        .file("FS1", "DATA:T\\S\\S1.TXT", {}, byAdmin)
        .file("FS1", "DATA:T\\F1.TXT", {}, byAdmin)
        .file("FS1", "DATA:T\\F2.TXT", {}, byAdmin);
    QStringList shown;
    const ScopedSet prompt(SetDirWalkErrorPrompt, [&](const QString &message) {
        shown.append(message);
        return TDirWalkAnswer::OK;
    });
    // S, S1.TXT, T, then F1.TXT.
    world.calls().failOn("modifyDosInfo", nwc::cc::NoModifyRights, 4);

    // The walk changes a directory and then its files, subdirectories first. The armed fourth
    // change is therefore F1.TXT, and F2.TXT must still be changed after it.
    SetOwnerID(fs1, "DATA:T", false, bob, true);

    EXPECT_EQ(shown, QStringList{QStringLiteral("Error modifying owner id of files in\rDATA:T\r"
                                                "F1.TXT\r") +
                                 GetNWErrorText(nwc::cc::NoModifyRights)});
    // Only the refusing file keeps ADMIN as its owner.
    const QMap<QString, nwc::ObjectId> expected{{"DATA:T", bob},
                                                {"DATA:T\\S", bob},
                                                {"DATA:T\\S\\S1.TXT", bob},
                                                {"DATA:T\\F1.TXT", admin},
                                                {"DATA:T\\F2.TXT", bob}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(world.entry("FS1", it.key()).creator, it.value()) << it.key().toStdString();
}

TEST_F(DirTrusteeTest, DirectoryAttributesOverATree)
{
    struct Case
    {
        bool recursive;
        std::uint32_t below;
    };
    const std::uint32_t attributes = nwc::FA_DELETE_INHIBIT;
    // Both cases share one world. The plain case runs first, while S and U have not yet been given
    // the attribute, so 0 is the right expectation for them.
    for (const Case &c : {Case{false, 0u}, Case{true, attributes}}) {
        SCOPED_TRACE(c.recursive);
        world.dir("FS1", "DATA:T").dir("FS1", "DATA:T\\S").dir("FS1", "DATA:T\\S\\U");
        SetDirAttributesInTree(fs1, "DATA:T", attributes, c.recursive);
        // The call passes only the new attribute, yet the entry must still be marked as a
        // directory afterwards.
        EXPECT_EQ(world.entry("FS1", "DATA:T").attributes, nwc::FA_DIRECTORY | attributes);
        EXPECT_EQ(world.entry("FS1", "DATA:T\\S").attributes, nwc::FA_DIRECTORY | c.below);
        EXPECT_EQ(world.entry("FS1", "DATA:T\\S\\U").attributes, nwc::FA_DIRECTORY | c.below);
    }
}
