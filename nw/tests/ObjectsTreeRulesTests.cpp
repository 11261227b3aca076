// The objects tree's and the objects list's decisions without a widget: node names, finding a
// dotted name, the kinds shown, the filter's name, what the list leaves out, its records'
// order and marks, and the pacing of its progress reports.
#include "nw/Hook.h"
#include "nw/NWDSObjList.h"
#include "nw/NWObjectsTreeRules.h"
#include "nw/NwClient.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace nw;

namespace {

// A directory name starts with a dot and joins the texts from the node upwards; a top node of kind
// 16 or 1 contributes nothing. A bindery name is the bare text without a dot.
TEST(ObjectsTreeRules, NodeNames)
{
    struct Case
    {
        // The node itself comes first, then its parents up to the top of the tree.
        QList<TNodeLink> chain;
        bool nds;
        QByteArray name;
    };
    const Case cases[] = {
        {{{"Sales", 3}, {"Acme", 2}}, true, ".Sales.Acme"},
        {{{"Sales", 3}, {"Acme", 2}, {"[Root]", 1}}, true, ".Sales.Acme"},
        {{{"[Root]", 1}}, true, ""},
        {{{"Acme", 2}, {"LAB_TREE", 16}}, true, ".Acme"},
        {{{"LAB_TREE", 16}}, true, ""},
        {{{"[Public]", 1}, {"LAB_TREE", 16}}, true, ".[Public]"},
        // Kind 1 adds nothing only at the top.
        {{{"Sales", 3}, {"[Root]", 1}, {"LAB_TREE", 16}}, true, ".Sales.[Root]"},
        {{{"ADMIN", 5}}, false, "ADMIN"},
        {{}, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NodeName(c.chain, c.nds), c.name) << c.name.constData();
}

// A small tree in memory; FirstChild of a node that holds the placeholder reads its children
// from Later, as the tree's expansion does.
struct TestNode
{
    QByteArray text;
    int kind;
    std::vector<std::unique_ptr<TestNode>> children;
    // Children not read yet, as text and kind; they stand in for the placeholder until FirstChild
    // turns them into nodes.
    std::vector<std::pair<QByteArray, int>> later;
    // Not owned. It stays valid because each node sits in its own allocation, whatever its
    // parent's vector does.
    TestNode *parent = nullptr;
};

// Hands out TestNode pointers as the untyped nodes that FindPath walks. The hidden root is not
// handed out by First; it is there so that top-level nodes have a parent whose children Next can
// search, like the nodes below them.
class TestNodes : public TPathNodes
{
public:
    TestNode root{"", 0, {}, {}, nullptr};
    // Texts of the nodes whose children had to be read, in the order of reading.
    QStringList reads;

    // A null parent puts the node at the top level. The pointer returned belongs to the tree and
    // survives later additions, since the vector moves the owning pointers and not the nodes.
    TestNode *Add(TestNode *parent, const QByteArray &text, int kind,
                  std::vector<std::pair<QByteArray, int>> later = {})
    {
        TestNode *owner = parent ? parent : &root;
        owner->children.push_back(
            std::make_unique<TestNode>(TestNode{text, kind, {}, std::move(later), owner}));
        return owner->children.back().get();
    }
    void *First() override { return root.children.empty() ? nullptr : root.children[0].get(); }
    void *Next(void *n) override
    {
        auto *node = static_cast<TestNode *>(n);
        auto &siblings = node->parent->children;
        // Stops one short of the end, so the last sibling falls through to null; writing i + 1
        // keeps the unsigned comparison right for an empty list too.
        for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == node)
                return siblings[i + 1].get();
        return nullptr;
    }
    void *FirstChild(void *n) override
    {
        auto *node = static_cast<TestNode *>(n);
        if (!node->later.empty()) {
            reads << QString::fromLatin1(node->text);
            // Add appends to children and leaves this list alone while it is walked. Clearing it
            // afterwards keeps a second visit from adding the same children again.
            for (auto &[text, kind] : node->later)
                Add(node, text, kind);
            node->later.clear();
        }
        return node->children.empty() ? nullptr : node->children[0].get();
    }
    QByteArray Text(void *n) override { return static_cast<TestNode *>(n)->text; }
    int Kind(void *n) override { return static_cast<TestNode *>(n)->kind; }
};

// Two containers called Acme stand in the tree, one below LAB_TREE and one below [Root], so a
// result shows which branch the search took.
TEST(ObjectsTreeRules, FindingADottedNameMatchesItsPartsFromTheRight)
{
    TestNodes nodes;
    TestNode *tree = nodes.Add(nullptr, "LAB_TREE", 16);
    TestNode *other = nodes.Add(tree, "Other", 2);
    TestNode *acme = nodes.Add(tree, "Acme", 2, {{"Admin", 5}, {"Sales", 3}});
    TestNode *root = nodes.Add(nullptr, "[Root]", 1);
    TestNode *rootAcme = nodes.Add(root, "Acme", 2);
    TestNode *rootSales = nodes.Add(rootAcme, "Sales", 3);
    nodes.Add(rootAcme, "Legal", 3);
    TestNode *rootNorth = nodes.Add(nodes.Add(root, "Widgets", 2), "North", 3);
    // The Acme below LAB_TREE holds Admin and Sales. Legal exists below the other Acme alone, and
    // the search does not turn back for it.
    EXPECT_EQ(FindPath(nodes, "Legal.Acme", true), nullptr)
        << "Acme is found below the tree's node; a part missing there is not looked for again";

    // Acme's children are read on the way; then the name finds Sales below it.
    TestNodes fresh;
    TestNode *t = fresh.Add(nullptr, "LAB_TREE", 16);
    TestNode *a = fresh.Add(t, "Acme", 2, {{"Admin", 5}, {"Sales", 3}});
    void *found = FindPath(fresh, ".Sales.Acme", true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<TestNode *>(found)->text, "Sales");
    EXPECT_EQ(static_cast<TestNode *>(found)->parent, a);
    // The tree's node and Sales had nothing left to read, so Acme is the one expansion recorded.
    EXPECT_EQ(fresh.reads, QStringList({"Acme"}));

    struct Case
    {
        QByteArray name;
        void *found;
    };
    // Matching ignores case, leading and trailing dots and type prefixes such as OU=.
    // "OU=Sales.O=ACME.[Root]" is taken from the right: [Root], then Acme below it, then Sales.
    // Nobody is looked for below Sales, which has no children, so Sales is the answer; Missing
    // fails below [Root], which has children, so the answer is null.
    const Case cases[] = {
        {"Acme", acme},
        {"acme.", acme},
        // "[Root]" is its own node beside the tree's: its containers are found through it.
        {"Sales.Acme.[Root]", rootSales},
        {"Acme.[Root]", rootAcme},
        {"OU=Sales.O=ACME.[Root]", rootSales},
        // Below the tree's node first, then below "[Root]", which adds nothing to names.
        {"Other", other},
        {".North.Widgets", rootNorth},
        // Parts left over below a leaf: the deepest node found.
        {"Nobody.Sales.Acme.[Root]", rootSales},
        {"Missing", nullptr},
        {"Sales.Missing.[Root]", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindPath(nodes, c.name, true), c.found) << c.name.constData();
}

// Without directory names the whole text is compared, ignoring case, and dots do not split it. The
// kind plays no part: the ADMIN of kind 5 wins because it was added before the one of kind 4.
TEST(ObjectsTreeRules, FindingInABinderyTreeTakesTheFirstEqualText)
{
    TestNodes nodes;
    EXPECT_EQ(FindPath(nodes, "ADMIN", false), nullptr) << "an empty tree";
    nodes.Add(nullptr, "EVERYONE", 4);
    TestNode *admin = nodes.Add(nullptr, "ADMIN", 5);
    nodes.Add(nullptr, "ADMIN", 4);
    EXPECT_EQ(FindPath(nodes, "admin", false), admin);
    EXPECT_EQ(FindPath(nodes, "ADMIN.X", false), nullptr);
}

TEST(ObjectsTreeRules, KindsShownAndTheFilterName)
{
    const TObjectKinds defaults = DefaultObjectKinds();
    for (int kind : {1, 2, 3, 4, 5, 6, 8, 16, 24, 49})
        EXPECT_TRUE(KindShown(kind, false, defaults)) << kind;
    // Volumes, directory maps, profiles, bindery objects, licences and files, unknown classes.
    for (int kind : {0, 7, 15, 17, 21, 23, 25, 32, -1, 300})
        EXPECT_FALSE(KindShown(kind, false, defaults)) << kind;
    for (int kind : {0, 7, 17, 255})
        EXPECT_TRUE(KindShown(kind, true, defaults)) << kind;
    // A chosen set replaces the defaults instead of adding to them: 5 is shown by default but not
    // here.
    EXPECT_TRUE(KindShown(17, false, ObjectKinds({17})));
    EXPECT_FALSE(KindShown(5, false, ObjectKinds({17})));

    // The whole class name is compared, so "User Group" is not taken for "User". An empty class
    // gives kind 1 and an unknown one 0, which the defaults hide.
    EXPECT_EQ(ObjectKindOfScanned(""), 1);
    EXPECT_EQ(ObjectKindOfScanned("Organizational Unit"), 3);
    EXPECT_EQ(ObjectKindOfScanned("Something Else"), 0);
    EXPECT_EQ(ObjectKindOfScanned("User Group"), 4);
    EXPECT_EQ(ObjectKindOfScanned("User"), 5);

    // The context is appended when the flag is set, except "[Root]", which adds nothing to a name.
    EXPECT_EQ(FilterName("Admin", true, "Sales.Acme"), "Admin.Sales.Acme");
    EXPECT_EQ(FilterName("Acme", true, "[Root]"), "Acme");
    EXPECT_EQ(FilterName("[Public]", false, "Sales.Acme"), "[Public]");
}

TEST(ObjectsTreeRules, WhatTheListLeavesOutWithoutContainers)
{
    struct Case
    {
        std::uint32_t flags;
        QByteArray cls;
        bool leftOut;
    };
    // Country and Organization carry no flags here, so the class name alone must be enough to
    // leave them out.
    const Case cases[] = {
        {0x0004, "Organizational Unit", true},
        {0x0008, "Alias", true},
        {0x0000, "Country", true},
        {0x0000, "Organization", true},
        {0x0002, "User", false},
        {0x0000, "", false}, // "[Root]", "[Public]"
        {0x0000, "User", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ListLeavesOut(false, c.flags, c.cls), c.leftOut) << c.cls.constData();
        EXPECT_FALSE(ListLeavesOut(true, c.flags, c.cls)) << c.cls.constData();
    }
    // Both conditions are needed: the 0x0004 flag and a second value above zero.
    EXPECT_TRUE(GetsPlaceholder(0x0004, 3));
    EXPECT_FALSE(GetsPlaceholder(0x0004, 0));
    EXPECT_FALSE(GetsPlaceholder(0x0000, 3));
    EXPECT_TRUE(SelectionStandsForParent(false, 5, false));
    EXPECT_FALSE(SelectionStandsForParent(false, 24, false));
    EXPECT_FALSE(SelectionStandsForParent(false, 5, true));
    EXPECT_FALSE(SelectionStandsForParent(true, 5, false));
    // Feeding each answer back in gives 5, 2, 1 and then -1, so repeated fallback comes to an end.
    EXPECT_EQ(FallbackSelection(5), 2);
    EXPECT_EQ(FallbackSelection(2), 1);
    EXPECT_EQ(FallbackSelection(1), -1);
}

// A star follows each marked name, so one comparison checks order and marks together.
QList<QByteArray> Names(const TDSObjList &list)
{
    QList<QByteArray> names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.At(i).Name + (list.At(i).Selected ? "*" : "");
    return names;
}

TEST(ObjectsList, SortingByNameCarriesTheMarksAlong)
{
    TDSObjList list;
    for (const char *name : {"bravo", "Alpha", "delta", "Charlie", "alpha"})
        list.Add({name, 5, false});
    // Four marks for five objects: they go by position, to Alpha and Charlie, and the last object
    // stays unmarked.
    list.SetMarks({false, true, false, true});
    list.Sort(true);
    EXPECT_EQ(Names(list), QList<QByteArray>({"Alpha*", "alpha", "bravo", "Charlie*", "delta"}));
    list.Sort(false);
    EXPECT_FALSE(list.Ascending());
    // Alpha stays ahead of alpha in both directions, so descending order is not the ascending list
    // reversed.
    EXPECT_EQ(Names(list), QList<QByteArray>({"delta", "Charlie*", "bravo", "Alpha*", "alpha"}));

    list.InvertSelection();
    EXPECT_EQ(list.Marks(), QVector<bool>({true, false, true, false, true}));
    list.ClearSelection();
    // Equal but for case, Alpha at 3 and alpha at 4 both match; the first is marked and its index
    // returned. A name not found gives -1 and leaves the marks alone.
    EXPECT_EQ(list.SelectByName("ALPHA"), 3);
    EXPECT_EQ(list.SelectByName("echo"), -1);
    EXPECT_EQ(Names(list), QList<QByteArray>({"delta", "Charlie", "bravo", "Alpha*", "alpha"}));
    EXPECT_EQ(list.At(99).Name, QByteArray());
}

TEST(ObjectsList, ProgressIsReportedAtMostEveryQuarterSecond)
{
    std::int64_t now = 1000;
    // Set before the pacer starts, so that its start and its checks read the same counter.
    ScopedSet clock{SetTickSource, TickSource([&now] { return now; })};
    TProgressPacer pacer;
    pacer.Start();
    QList<std::int64_t> reports;
    // Objects every 40 ms for two seconds.
    for (; now <= 3000; now += 40)
        if (pacer.Due())
            reports << now;
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_GT(reports.first() - 1000, TProgressPacer::DefaultInterval);
    for (qsizetype i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i] - reports[i - 1], TProgressPacer::DefaultInterval) << reports[i];
    // In steps of 40 the first moment more than 250 after a report is 280 later: 1280, 1560 and so
    // on to 2960. The next would be 3240, past the end.
    EXPECT_EQ(reports.size(), 7);
}

} // namespace
