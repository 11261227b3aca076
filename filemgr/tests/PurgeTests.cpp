// The agent's purge through its requester on a lab world: deleted files freed for good by their
// age, a mask and an owner, in a directory or its whole tree; what stays waits on for salvage.
#include "AgentWorld.h"
#include "filemgr/rpPurge.h"
#include "nw/LibraryOptions.h"
#include "testsupport/Wait.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

constexpr const char *Bob = "CN=BOB.O=ORVEK";

// Deleted files in SYS:P and SYS:P\SUB: OLD.TXT and OLD.BAK ten days ago, NEW.TXT now; BOB.TXT
// of BOB's ten days ago.
struct PurgeWorld : filemgrtest::AgentWorld
{
    // Runs in a fixed order: the files must exist and ADMIN be logged in before a delete, and the
    // clock has to move between the two deletes, or NEW.TXT would carry the same age as the rest.
    PurgeWorld()
    {
        world.user("ORVEK", Bob, "pw");
        for (const char *dir : {"SYS:P", "SYS:P\\SUB"})
            for (const char *name : {"OLD.TXT", "OLD.BAK", "NEW.TXT", "BOB.TXT"})
                world.file("FS1", QStringLiteral("%1\\%2").arg(dir, name), "x",
                           {.owner = QString::fromLatin1(name) == QLatin1String("BOB.TXT")
                                         ? QString::fromLatin1(Bob)
                                         : QString::fromLatin1(Admin)});
        Login();
        Delete({"OLD.TXT", "OLD.BAK", "BOB.TXT"});
        world.clock().advance(std::chrono::hours(24 * 10));
        Delete({"NEW.TXT"});
    }
    void Delete(const QStringList &names)
    {
        nwc::ConnHandle h = world.handle(ref);
        for (const char *dir : {"SYS:P", "SYS:P\\SUB"})
            for (const QString &name : names)
                world.client().entries().deleteNSEntry(
                    h, 0, QByteArray(dir) + '\\' + name.toLatin1(), nwc::NsLong, nwc::SA_FILES_ALL);
    }
    // Sorted, so that a case can list its names alphabetically whatever order the world holds them
    // in.
    QStringList Waiting(const char *folder)
    {
        QStringList names;
        for (const auto &f : world.deletedFiles("FS1", QString::fromLatin1(folder)))
            names << QString::fromLatin1(f.entry.longName);
        names.sort();
        return names;
    }
    // Counts back from the lab's clock, which the constructor has moved ten days on. The machine's
    // own clock would give a cut-off unrelated to the deletions.
    std::uint32_t DaysAgo(int days) { return PurgeCutOff(world.clock().now().toUTC(), days); }

    // Stays on as long as the world lives, as the purge does not open with the option off.
    nw::ScopedSet option{nw::SetRP_PurgeFiles, true};
};

TEST(RemotePurgeRun, FreesByAgeMaskAndOwner)
{
    const struct
    {
        const char *what;
        int days;
        QByteArray mask, owner;
        bool subDirs;
        QStringList leftInP, leftInSub;
    } cases[] = {
        {"everything, the tree", 0, "*", {}, true, {}, {}},
        {"older than a week",
         7,
         "*",
         {},
         false,
         {"NEW.TXT"},
         {"BOB.TXT", "NEW.TXT", "OLD.BAK", "OLD.TXT"}},
        {"by mask, the tree",
         0,
         "*.BAK",
         {},
         true,
         {"BOB.TXT", "NEW.TXT", "OLD.TXT"},
         {"BOB.TXT", "NEW.TXT", "OLD.TXT"}},
        {"BOB's",
         0,
         "*",
         Bob,
         true,
         {"NEW.TXT", "OLD.BAK", "OLD.TXT"},
         {"NEW.TXT", "OLD.BAK", "OLD.TXT"}},
        {"an owner nobody is",
         0,
         "*",
         "CN=NOBODY.O=ORVEK",
         true,
         {"BOB.TXT", "NEW.TXT", "OLD.BAK", "OLD.TXT"},
         {"BOB.TXT", "NEW.TXT", "OLD.BAK", "OLD.TXT"}},
    };
    for (const auto &c : cases) {
        // A purge cannot be undone, so each case starts from a fresh world with all eight files
        // waiting.
        PurgeWorld w;
        TPurgeProcess purge(w.ref, "SYS:P", c.mask, w.DaysAgo(c.days), c.owner, c.subDirs);
        ASSERT_TRUE(purge.IsOpen()) << c.what;
        const QDeadlineTimer deadline(testsupport::WaitBound);
        // Each pass asks for the status once. The loop ends on a finished purge and on an error
        // alike, so Done() is checked after it to tell the two apart.
        while (purge.Status() && purge.LastError() == 0) {
            ASSERT_FALSE(deadline.hasExpired()) << "the purge never ended: " << c.what;
            nw::SleepProcessingMessages(std::chrono::milliseconds(500));
        }
        EXPECT_TRUE(purge.Done()) << c.what;
        EXPECT_EQ(w.Waiting("SYS:P"), c.leftInP) << c.what;
        EXPECT_EQ(w.Waiting("SYS:P\\SUB"), c.leftInSub) << c.what;
        // First holds the number of files freed. For "older than a week" one name is left in P and
        // four in SUB, so 8 - 5 = 3.
        EXPECT_EQ(purge.Last().First, 8 - int(c.leftInP.size() + c.leftInSub.size())) << c.what;
    }
}

TEST(RemotePurgeRun, NotOpenedWithoutTheOptionOrForTextsTooLong)
{
    PurgeWorld w;
    {
        // Lives only in this block: the option is on again for the length checks below, which
        // would otherwise fail to open for the wrong reason.
        const nw::ScopedSet off{nw::SetRP_PurgeFiles, false};
        EXPECT_FALSE(TPurgeProcess(w.ref, "SYS:P", "*", 0, {}, true).IsOpen());
    }
    // "SYS:P" and the mask: 500 bytes of texts take the client's road, 499 the agent's.
    EXPECT_FALSE(TPurgeProcess(w.ref, "SYS:P", QByteArray(495, '*'), 0, {}, true).IsOpen());
    // 5 + 494 = 499 bytes, the longest texts that still open. Together with the line above it pins
    // the limit from both sides.
    EXPECT_TRUE(TPurgeProcess(w.ref, "SYS:P", QByteArray(494, '*'), 0, {}, true).IsOpen());
}

} // namespace
