// What the console's small dialogs decide without a window: the bindery-context text and the
// find history.

#include "console/BindCtxText.h"
#include "console/FindHistory.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

TEST(BinderyContextText, SplitsAtSemicolonsAllowingAnEmptyLastPart)
{
    EXPECT_EQ(SplitBinderyContext("A;B;"), (QStringList{"A", "B"}));
    EXPECT_EQ(SplitBinderyContext("A;B"), (QStringList{"A", "B"}));
    // Spaces around a part are trimmed away, while the name types inside it stay as written.
    EXPECT_EQ(SplitBinderyContext(" OU=HQ.O=ORVEK ; O=ORVEK;"),
              (QStringList{"OU=HQ.O=ORVEK", "O=ORVEK"}));
    EXPECT_TRUE(SplitBinderyContext("").isEmpty());
    // A lone semicolon encloses no name, so it gives an empty list and not a list holding one
    // empty string.
    EXPECT_TRUE(SplitBinderyContext(";").isEmpty());
}

TEST(BinderyContextText, NamesMatchWithoutTypesCaseOrLeadingDot)
{
    EXPECT_TRUE(SameContainer("OU=SALES.O=ORVEK", "sales.orvek"));
    EXPECT_TRUE(SameContainer(".SALES.ORVEK", "SALES.ORVEK"));
    // The whole path has to agree: sharing the trailing ORVEK does not make a child the same
    // container as its parent.
    EXPECT_FALSE(SameContainer("SALES.ORVEK", "ORVEK"));
    EXPECT_FALSE(SameContainer("HQ.ORVEK", "SALES.ORVEK"));
}

TEST(BinderyContextText, TheOrderAlreadyThereSurvivesAndNewTicksFollowInReverseTreeOrder)
{
    // Names in Current that are still ticked keep their order and spelling; the others are
    // appended from the last ticked to the first. With "B;" and A, B, C, D ticked, B stays in
    // front and D, C, A follow.
    struct Case
    {
        const char *What;
        QString Current;
        QStringList Ticked; // in tree order
        QString Text;
    } cases[] = {
        {"two ticked from nothing", "", {"A", "B"}, "B;A;"},
        {"an OK without changes",
         "OU=HQ.O=ORVEK;O=ORVEK;",
         {"ORVEK", "HQ.ORVEK"},
         "OU=HQ.O=ORVEK;O=ORVEK;"},
        {"an order against the tree's", "A;B;C;", {"C", "B", "A"}, "A;B;C;"},
        {"one unticked", "A;B;C;", {"A", "C"}, "A;C;"},
        {"new ones after the old", "B;", {"A", "B", "C", "D"}, "B;D;C;A;"},
        {"nothing ticked", "A;B;", {}, ""},
        {"a container written twice", "A;a;B;", {"A", "B"}, "A;B;"},
        {"no closing semicolon", "A;B", {"A", "B"}, "A;B;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildBinderyContext(c.Current, c.Ticked).toStdString(), c.Text.toStdString())
            << c.What;
}

TEST(FindHistory, KeepsTheMostRecentDistinctTextsFirst)
{
    QStringList items;
    for (int i = 0; i < 20; ++i)
        AddFindHistory(items, QStringLiteral("text %1").arg(i));
    ASSERT_EQ(items.size(), FindHistoryLen);
    EXPECT_EQ(items.first(), "text 19");
    // Twenty additions, text 0 to text 19, leave 15 entries, 19 down to 5, so this literal depends
    // on FindHistoryLen.
    EXPECT_EQ(items.last(), "text 5");

    // A text used again moves up instead of standing twice, and keeps the older ones longer.
    AddFindHistory(items, "text 5");
    EXPECT_EQ(items.first(), "text 5");
    EXPECT_EQ(items.count("text 5"), 1);
    // Moving text 5 from the end to the front drops nothing, which leaves text 6 as the oldest.
    EXPECT_EQ(items.last(), "text 6");
    EXPECT_EQ(items.size(), FindHistoryLen);

    // An empty search must neither enter the list nor push an old entry out.
    const QStringList before = items;
    AddFindHistory(items, "");
    EXPECT_EQ(items, before);
}

TEST(FindHistory, AStoredHistoryIsHeldToTheRules)
{
    QStringList stored{"a", "", "b", "a", QString(400, QLatin1Char('x'))};
    for (int i = 0; i < 20; ++i)
        stored.append(QStringLiteral("more %1").arg(i));
    const QStringList clean = CleanFindHistory(stored);
    ASSERT_EQ(clean.size(), FindHistoryLen);
    EXPECT_EQ(clean.mid(0, 3), (QStringList{"a", "b", QString(FindTextMaxLength, 'x')}));
    // The empty text and the second "a" are dropped and the long text is cut to the maximum
    // length. That leaves three entries, so twelve of the numbered ones fit, more 0 to more 11.
    EXPECT_EQ(clean.last(), "more 11");
}

} // namespace
