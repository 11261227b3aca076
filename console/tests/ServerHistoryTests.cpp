// The server box's history as a list model, without the box.

#include "console/ServerHistory.h"

#include <gtest/gtest.h>

namespace {

using console::TServerHistory;

// Takes plain literals so that a row of a case table can spell its list in place; the text is read
// as Latin-1.
QStringList Names(std::initializer_list<const char *> Names)
{
    QStringList list;
    for (const char *name : Names)
        list.append(QString::fromLatin1(name));
    return list;
}

TEST(ServerHistory, NewestFirstEachNameOnceAndTheOldestGoes)
{
    const struct
    {
        const char *Name;
        QStringList Before;
        QString Added;
        QStringList After;
    } cases[] = {
        {"into an empty history", {}, "FS1", Names({"FS1"})},
        {"in front of the older", Names({"FS1", "FS2"}), "LEGACY", Names({"LEGACY", "FS1", "FS2"})},
        {"a name again moves to the front", Names({"FS1", "FS2", "LEGACY"}), "LEGACY",
         Names({"LEGACY", "FS1", "FS2"})},
        {"other case, the new spelling", Names({"FS1", "fs2"}), "FS2", Names({"FS2", "FS1"})},
        {"blanks around are no part of it", Names({"FS1"}), "  FS2 ", Names({"FS2", "FS1"})},
        {"nothing for an empty name", Names({"FS1"}), "   ", Names({"FS1"})},
        {"the oldest goes past the length", Names({"A", "B", "C"}), "D", Names({"D", "A", "B"})},
    };
    for (const auto &c : cases) {
        // Each row starts from a fresh history of length 3, so no row sees what another left
        // behind. In the last row D goes in front of A, B, C, which makes four names, and C at the
        // end drops out.
        TServerHistory history(3);
        history.SetEntries(c.Before);
        history.Add(c.Added);
        EXPECT_EQ(history.Entries(), c.After) << c.Name;
    }
}

TEST(ServerHistory, StoredEntriesAreCleanedOnTheWayIn)
{
    TServerHistory history(3);
    // Cleaning has to come before the cut to three. " FS1" loses its blank, the empty name is
    // skipped, "fs1" repeats FS1 in another case and the earlier spelling stays, so OLD is the
    // fourth name and goes. Cutting first would leave FS1 alone.
    history.SetEntries(Names({" FS1", "", "fs1", "FS2", "LEGACY", "OLD"}));
    EXPECT_EQ(history.Entries(), Names({"FS1", "FS2", "LEGACY"}));
}

TEST(ServerHistory, KnownServersAreListedAfterItButNotKept)
{
    TServerHistory history;
    history.SetEntries(Names({"FS2", "OLDBOX"}));
    // The history keeps its own order and comes first. Of the offered names "fs2" is already there
    // as FS2, the second LEGACY and the empty name drop out, and FS1 is listed before LEGACY
    // although it was offered later.
    EXPECT_EQ(history.Items(Names({"LEGACY", "fs2", "FS1", "LEGACY", ""})),
              Names({"FS2", "OLDBOX", "FS1", "LEGACY"}));
    EXPECT_EQ(history.Entries(), Names({"FS2", "OLDBOX"}));
}

TEST(ServerHistory, TwentyFiveTypedNamesSurviveAnyNumberOfOfferedOnes)
{
    TServerHistory history;
    // Thirty names, TYPED00 to TYPED29, go in. The newest 25 stay, so the list runs from TYPED29
    // down to TYPED05.
    for (int i = 0; i < 30; ++i)
        history.Add(QStringLiteral("TYPED%1").arg(i, 2, 10, QLatin1Char('0')));
    QStringList offered;
    for (int i = 0; i < 40; ++i)
        offered.append(QStringLiteral("AAA%1").arg(i));
    const QStringList items = history.Items(offered);
    // Stops the test on a wrong size, because first() and last() below must not be called on an
    // empty list.
    ASSERT_EQ(history.Entries().size(), TServerHistory::DefaultLength);
    EXPECT_EQ(history.Entries().first(), QStringLiteral("TYPED29"));
    EXPECT_EQ(history.Entries().last(), QStringLiteral("TYPED05"));
    EXPECT_EQ(items.mid(0, 25), history.Entries());
    EXPECT_EQ(items.size(), 65);
}

} // namespace
