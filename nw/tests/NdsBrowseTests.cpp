// The server browsers' decisions: the order of their nodes, the drop-down's size and the
// context a tree opens at.

#include "nw/NdsBrowse.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct TNode
{
    int Kind;
    QString Text;
};

TEST(NdsBrowse, ContainersComeBeforeServersEachGroupAlphabeticalWithoutCase)
{
    std::vector<TNode> nodes = {{8, "fs2"},  {3, "Sales"}, {8, "FS1"}, {3, "hq"},
                                {2, "ACME"}, {8, "Alpha"}, {3, "LAB"}};
    std::sort(nodes.begin(), nodes.end(), [](const TNode &a, const TNode &b) {
        return nw::CompareBrowseNodes(a.Kind, a.Text, b.Kind, b.Text) < 0;
    });
    QStringList order;
    for (const TNode &node : nodes)
        order.append(node.Text);
    EXPECT_EQ(order, (QStringList{"ACME", "hq", "LAB", "Sales", "Alpha", "FS1", "fs2"}));
    EXPECT_EQ(nw::CompareBrowseNodes(3, "sales", 3, "SALES"), 0);
}

TEST(NdsBrowse, TheDropDownIsAsTallAsItsItemsWithinAThirdOfTheScreenAndAMinimum)
{
    struct Case
    {
        int Visible, ItemHeight, Screen, MinItems, Height;
    } cases[] = {
        {3, 20, 1200, 10, 203},  // few items: the minimum of ten
        {14, 20, 1200, 10, 283}, // between: as tall as the items
        {40, 20, 1200, 10, 400}, // many: a third of the screen
        {40, 20, 300, 10, 203},  // a small screen: the minimum wins over the third
        {2, 18, 1080, 5, 93},    // the remote console's minimum of five
        {0, 16, 900, 10, 163},   // an empty tree
    };
    for (const Case &c : cases)
        EXPECT_EQ(nw::DropDownHeight(c.Visible, c.ItemHeight, c.Screen, c.MinItems), c.Height)
            << c.Visible << " items of " << c.ItemHeight << " on " << c.Screen;
    EXPECT_EQ(nw::DropDownWidth(90), 150);
    EXPECT_EQ(nw::DropDownWidth(260), 260);
}

TEST(NdsBrowse, ATreeOpensAtTheNameContextOnlyWhenItIsThePreferredTreeAndOneIsSet)
{
    struct Case
    {
        const char *Tree, *Preferred, *Context, *Start;
    } cases[] = {
        {"ORVEK", "ORVEK", "OU=SALES.O=ORVEK", "OU=SALES.O=ORVEK"},
        {"ORVEK", "ORVEK_____", "OU=SALES.O=ORVEK", "OU=SALES.O=ORVEK"},
        {"orvek", "ORVEK", "OU=SALES.O=ORVEK", "OU=SALES.O=ORVEK"},
        {"ORVEK", "ORVEK", "", "default of ORVEK"},
        {"FARAWAY", "ORVEK", "OU=SALES.O=ORVEK", "default of FARAWAY"},
        {"ORVEK", "", "OU=SALES.O=ORVEK", "default of ORVEK"},
    };
    for (const Case &c : cases) {
        int asked = 0;
        const QByteArray start =
            nw::BrowseStartContext(c.Tree, c.Preferred, c.Context, [&](const QByteArray &Tree) {
                ++asked;
                return "default of " + Tree;
            });
        EXPECT_EQ(start.toStdString(), c.Start) << c.Tree << " / " << c.Preferred;
        EXPECT_EQ(asked, start.startsWith("default") ? 1 : 0);
    }
}

} // namespace
