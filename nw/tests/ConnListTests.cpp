// The connection tree: its shapes, how items read match the nodes shown, the grouping of open
// files by directory, and what its background passes and expansions do with a server whose
// listings a test scripts. Passes that must be caught half-way wait at a gate in the scripted
// listings; the gate also gives way to a stop request.
#include "ConnListScript.h"
#include "LibraryWorld.h"
#include "nw/ConnList.h"
#include "nw/LibraryOptions.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// --- Without a tree -------------------------------------------------------------------------

TEST(ConnListShapes, EachShapeGivesItsKindsPerLevelAndItsExpandableLevels)
{
    // Three switches in, the expected shape and its levels out. Level 0 is the top of the tree,
    // and none stands for a level the shape does not have.
    struct ShapeCase
    {
        const char *name;
        bool listOpenFiles, groupByName, groupByDir;
        TConnListShape shape;
        QList<int> kinds; // levels 0 to 3
        QList<bool> expand;
    };
    const int C = ConnConnectionImage, U = ConnUserImage, D = ConnDirectoryImage, F = ConnFileImage,
              none = PlaceholderImage;
    const QList<ShapeCase> cases = {
        {"connections",
         false,
         false,
         false,
         TConnListShape::Connections,
         {C, F, none, none},
         {true, false, false, false}},
        // Grouping by directory plays no part without the open files.
        {"connections, directory switch",
         false,
         false,
         true,
         TConnListShape::Connections,
         {C, F, none, none},
         {true, false, false, false}},
        {"users",
         false,
         true,
         false,
         TConnListShape::Users,
         {U, C, F, none},
         {true, true, false, false}},
        {"open files",
         true,
         false,
         false,
         TConnListShape::OpenFiles,
         {F, C, none, none},
         {true, false, false, false}},
        // Grouping by name plays no part with them.
        {"open files, name switch",
         true,
         true,
         false,
         TConnListShape::OpenFiles,
         {F, C, none, none},
         {true, false, false, false}},
        {"files by directory",
         true,
         false,
         true,
         TConnListShape::FilesByDir,
         {D, F, C, none},
         {true, true, false, false}},
    };
    for (const ShapeCase &c : cases) {
        const TConnListShape shape = ConnListShape(c.listOpenFiles, c.groupByName, c.groupByDir);
        EXPECT_EQ(shape, c.shape) << c.name;
        // A level above the top has to answer the placeholder kind rather than reach outside the
        // shape's levels.
        EXPECT_EQ(ConnLevelImage(shape, -1), none) << c.name;
        // The deepest shapes have three levels, so level 3 also checks that asking past the end
        // gives the placeholder kind and no expansion.
        for (int level = 0; level < 4; ++level) {
            EXPECT_EQ(ConnLevelImage(shape, level), c.kinds[level]) << c.name << " " << level;
            EXPECT_EQ(ConnLevelCanExpand(shape, level), c.expand[level]) << c.name << " " << level;
        }
    }
}

TEST(ConnListShapes, OnlyTheKindsAShapeOpensHaveChildrenAndASlot)
{
    // The kind is that of the parent, the child is the kind its children get. Slots are numbered
    // from the bottom: a kind whose children do not open has 1, the kind above it 2, and 0 goes
    // with a kind that has no children. In the Users shape a user is therefore 2 and a connection
    // 1. The last two rows ask about kinds that do not occur in the shape at all.
    struct OpenCase
    {
        TConnListShape shape;
        int kind;
        int child;
        int slot;
    };
    const int C = ConnConnectionImage, U = ConnUserImage, D = ConnDirectoryImage, F = ConnFileImage,
              none = PlaceholderImage;
    const QList<OpenCase> cases = {
        {TConnListShape::Connections, C, F, 1},    {TConnListShape::Connections, F, none, 0},
        {TConnListShape::Users, U, C, 2},          {TConnListShape::Users, C, F, 1},
        {TConnListShape::Users, F, none, 0},       {TConnListShape::OpenFiles, F, C, 1},
        {TConnListShape::OpenFiles, C, none, 0},   {TConnListShape::FilesByDir, D, F, 2},
        {TConnListShape::FilesByDir, F, C, 1},     {TConnListShape::FilesByDir, C, none, 0},
        {TConnListShape::Connections, D, none, 0}, {TConnListShape::OpenFiles, U, none, 0},
    };
    for (const OpenCase &c : cases) {
        EXPECT_EQ(ConnChildImage(c.shape, c.kind), c.child) << int(c.shape) << " " << c.kind;
        EXPECT_EQ(ConnExpandSlot(c.shape, c.kind), c.slot) << int(c.shape) << " " << c.kind;
    }
}

TEST(ConnListMatching, ConnectionsMatchOnTheirNumberUsersOnTheirIdOthersExactly)
{
    // The node is what the tree shows, the item what a fresh listing answered. A match lets the
    // node live on under a new text, so a wrong match would give one object's open children to
    // another.
    struct MatchCase
    {
        const char *name;
        QString node, item;
        QVariant nodeData, itemData;
        int image;
        bool equal;
    };
    // Users are told apart by these ids and not by name. An empty variant is no id, and two of
    // those do not match even when the names are equal.
    const QVariant bob = QVariant::fromValue(nwc::ObjectId(0x1001));
    const QVariant eve = QVariant::fromValue(nwc::ObjectId(0x1002));
    const QList<MatchCase> cases = {
        {"a connection whose address changed", "  7: BOB - 10.1.2.3 ", "  7: BOB - 10.1.2.9 ", 0, 0,
         ConnConnectionImage, true},
        {"a connection whose user changed", "  7: BOB", "  7: EVE - 10.1.2.3 ", 0, 1,
         ConnConnectionImage, true},
        {"another number", "  7: BOB", " 17: BOB", 0, 0, ConnConnectionImage, false},
        {"a longer number with the same start",
         "  1: BOB",
         "  1",
         {},
         {},
         ConnConnectionImage,
         false},
        {"a number only", "  7: BOB", "  7:", {}, {}, ConnConnectionImage, true},
        // Nothing to compare up to would otherwise match every item.
        {"a connection text without a colon", "BOB", "EVE", {}, {}, ConnConnectionImage, false},
        {"the same user renamed", "BOB", "ROBERT", bob, bob, ConnUserImage, true},
        {"another user of the same name", "BOB", "BOB", bob, eve, ConnUserImage, false},
        {"a user without an id", "BOB", "BOB", {}, {}, ConnUserImage, false},
        {"a file, exactly", "SYS:A.TXT", "SYS:A.TXT", {}, {}, ConnFileImage, true},
        {"a file in another case", "SYS:A.TXT", "SYS:a.txt", {}, {}, ConnFileImage, false},
        {"a file's number-like start", "  7: X", "  7: Y", {}, {}, ConnFileImage, false},
        {"a directory, exactly", "SYS:PUBLIC", "SYS:PUBLIC", {}, {}, ConnDirectoryImage, true},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(ConnItemEqualsNode(c.node, c.item, c.nodeData, c.itemData, c.image), c.equal)
            << c.name;
}

TEST(ConnListMatching, TheNumberOfAConnectionLine)
{
    // The padding before the number is skipped and the text after the colon does not matter. Zero
    // is a valid number, so a line without one has to give nullopt and not 0.
    EXPECT_EQ(ConnNumberOfLine("  7: BOB - 10.1.2.3 "), 7u);
    EXPECT_EQ(ConnNumberOfLine("1000: BOB"), 1000u);
    EXPECT_EQ(ConnNumberOfLine("  0: NOT LOGGED IN"), 0u);
    EXPECT_EQ(ConnNumberOfLine(": BOB"), std::nullopt);
    EXPECT_EQ(ConnNumberOfLine("BOB: x"), std::nullopt);
    EXPECT_EQ(ConnNumberOfLine("no colon"), std::nullopt);
}

TEST(ConnListGrouping, DirectoriesAreTheDistinctDirectoryPartsAndHoldTheirOwnFilesOnly)
{
    // The cut falls at the last backslash, which is dropped, or failing that at the colon, which
    // stays with the directory. A file at the root of SYS therefore has the directory "SYS:", and
    // a name with neither separator has an empty one.
    EXPECT_EQ(OpenFileDirPart("SYS:PUBLIC\\UTIL\\A.EXE"), "SYS:PUBLIC\\UTIL");
    EXPECT_EQ(OpenFileDirPart("SYS:ROOT.TXT"), "SYS:");
    EXPECT_EQ(OpenFileDirPart("ROOT.TXT"), "");
    EXPECT_EQ(OpenFileNamePart("SYS:PUBLIC\\A.EXE"), "A.EXE");
    EXPECT_EQ(OpenFileNamePart("SYS:ROOT.TXT"), "ROOT.TXT");

    TOpenFilePaths cache;
    EXPECT_FALSE(cache.Cached());
    // Nullopt says the paths are not known, while an empty list says they are known and the
    // directory has none. A caller that mixed the two up would show an unread directory as empty.
    EXPECT_EQ(cache.FilesIn("SYS:PUBLIC"), std::nullopt);
    // Seven paths with SYS:PUBLIC\B.EXE twice, so six are counted. NOPATH is one of the six, but
    // its empty directory part is not among the directories below.
    cache.SetFromPaths({"SYS:PUBLIC\\UTIL\\A.EXE", "SYS:PUBLIC\\B.EXE", "SYS:PUBLIC\\A.EXE",
                        "SYS:ROOT.TXT", "SYS:PUBLIC\\B.EXE", "DATA:Mixed Case\\x.doc", "NOPATH"});
    EXPECT_TRUE(cache.Cached());
    EXPECT_EQ(cache.Count(), 6) << "each path once";
    EXPECT_EQ(cache.Directories(),
              QStringList({"DATA:Mixed Case", "SYS:", "SYS:PUBLIC", "SYS:PUBLIC\\UTIL"}));
    EXPECT_EQ(cache.FilesIn("SYS:PUBLIC"), QStringList({"A.EXE", "B.EXE"}))
        << "a subdirectory's files are its own";
    EXPECT_EQ(cache.FilesIn("SYS:PUBLIC\\UTIL"), QStringList({"A.EXE"}));
    EXPECT_EQ(cache.FilesIn("SYS:"), QStringList({"ROOT.TXT"}));
    EXPECT_EQ(cache.FilesIn("DATA:MIXED CASE"), QStringList()) << "matched exactly";
    EXPECT_EQ(cache.FilesIn("SYS:PUB"), QStringList());

    // Switching to the agent drops the cached paths, so the answers go back to nullopt instead of
    // serving files from an earlier listing.
    cache.SetFromAgent();
    EXPECT_FALSE(cache.Cached());
    EXPECT_EQ(cache.FilesIn("SYS:PUBLIC"), std::nullopt);
    EXPECT_TRUE(cache.Directories().isEmpty());
}

TEST(ConnListGrouping, AFileNodesPathJoinsItsDirectoryWithoutADoubleSeparator)
{
    // A backslash goes between directory and name, except after "SYS:", whose colon already
    // separates them. In the OpenFiles shape the node's one text is the whole path and is used as
    // it stands.
    EXPECT_EQ(OpenFileNodePath(TConnListShape::FilesByDir, {"SYS:PUBLIC", "A.EXE"}),
              "SYS:PUBLIC\\A.EXE");
    EXPECT_EQ(OpenFileNodePath(TConnListShape::FilesByDir, {"SYS:", "ROOT.TXT"}), "SYS:ROOT.TXT");
    EXPECT_EQ(OpenFileNodePath(TConnListShape::OpenFiles, {"SYS:PUBLIC\\A.EXE"}),
              "SYS:PUBLIC\\A.EXE");
}

TEST(ConnListGrouping, ResultsAreSortedInTheTreesOrderEachTextOnce)
{
    // Case tells texts apart, so "B" and "b" both stay, with the capital first. The second "b",
    // carrying 3, is dropped, which leaves the data 2, 4, 1.
    const TTreeItems items = SortedUniqueItems({{"b", 1}, {"A", 2}, {"b", 3}, {"B", 4}});
    QStringList texts;
    QList<int> data;
    for (const TTreeItem &item : items) {
        texts << item.Text;
        data << item.Data.toInt();
    }
    EXPECT_EQ(texts, QStringList({"A", "B", "b"}));
    EXPECT_EQ(data, QList<int>({2, 4, 1})) << "the first of equal texts keeps its object";
}

// --- The tree on a scripted server ----------------------------------------------------------

// The tree with a record of the nodes each pass listed.
class ObservedTree : public TNWConnTree
{
public:
    // Notes the node before the base class lists it, so a listing that is stopped or raises is on
    // record too.
    std::optional<TTreeItems> GetChildItems(nwc::ConnHandle Handle, const TTreeNodeInfo &Node,
                                            const QList<TTreeNodeInfo> &Shown) override
    {
        {
            // The lock covers the note alone. The base call may wait at the script's gate, and
            // holding the lock through it would block Passes() for as long.
            std::lock_guard lock(FLock);
            FCurrent.append(Node.Id);
        }
        return TNWConnTree::GetChildItems(Handle, Node, Shown);
    }
    // Closes the record of one pass. A stopped pass gets its own entry as well, which the restart
    // test relies on when it counts two.
    void AfterUpdate() override
    {
        std::lock_guard lock(FLock);
        FPasses.append(FCurrent);
        FCurrent.clear();
    }
    QList<QList<TTreeNodeId>> Passes()
    {
        std::lock_guard lock(FLock);
        return FPasses;
    }

private:
    std::mutex FLock; // guards both lists
    QList<TTreeNodeId> FCurrent;
    QList<QList<TTreeNodeId>> FPasses;
};

// FS1, logged in, with a scripted server behind the tree:
//   connection 1 BOB at 10.1.2.3 with SYS:PUBLIC\A.EXE and SYS:ROOT.TXT open,
//   connection 2 EVE at 10.1.2.4 with SYS:PUBLIC\A.EXE and SYS:PUBLIC\UTIL\B.EXE open,
//   connection 3 ALICE at 10.1.2.5 with nothing open.
class ConnTreeTest : public LibraryTest
{
protected:
    // Fills the script before the tree is given its source, so the first pass already finds the
    // three connections. The fixture starts no pass itself; each test picks a shape first.
    ConnTreeTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        script->Connect(1, "BOB", 0x1001, "10.1.2.3");
        script->Connect(2, "EVE", 0x1002, "10.1.2.4");
        script->Connect(3, "ALICE", 0x1003, "10.1.2.5");
        script->Open(1, "SYS:PUBLIC\\A.EXE");
        script->Open(1, "SYS:ROOT.TXT");
        script->Open(2, "SYS:PUBLIC\\A.EXE");
        script->Open(2, "SYS:PUBLIC\\UTIL\\B.EXE");
        tree.SetSource(script);
        // Reads fs1 at each call instead of keeping a copy of its value.
        tree.SetConnRefProvider([this] { return fs1; });
        QObject::connect(&tree, &TNWConnTree::TerminateScanning, [this] { ++scansEnded; });
    }
    ~ConnTreeTest() override
    {
        // Some listings get no stop flag and leave a closed gate only when it opens, so the gate
        // is opened before the update thread is freed. Freeing it here, in the destructor's body,
        // ends the passes while the tree and the script still exist.
        script->OpenGate();
        tree.FreeUpdateThread();
    }

    static void ServeUntil(const std::function<bool()> &done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            // The assertion returns from this function alone. The test is marked as failed, but
            // its next lines still run.
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the tree never got there";
            // Short slices bring the loop back to the deadline check even when nothing is handed
            // over.
            ServeHandOversUntil(done, 10ms);
        }
    }
    // Every pass, a pending one included, has ended and been handed over.
    void Settle()
    {
        ServeUntil([this] { return !tree.IsUpdating() && tree.UpdateThread()->Parked(); });
        // Delivering what is queued can start a pending pass, so the state is looked at once more
        // afterwards and the wait repeated if one is running.
        QCoreApplication::processEvents();
        if (tree.IsUpdating())
            Settle();
    }
    void Shape(bool listOpenFiles, bool groupByName, bool groupByDir)
    {
        // The three switches are set ahead of the one refresh, so that pass sees them together.
        tree.SetListOpenFiles(listOpenFiles);
        tree.SetGroupByName(groupByName);
        tree.SetGroupByDir(groupByDir);
        tree.RefreshAll();
        Settle();
    }
    void Refresh()
    {
        tree.Reload();
        Settle();
    }

    // The node reached by texts from the top, each matched exactly; 0 when not shown.
    TTreeNodeId Shown(const QStringList &texts)
    {
        // Node 0 is the top, whose children are the top level, so an empty list of texts gives the
        // top itself. It is also the answer for a path that is not shown, so Children() of such a
        // path lists the top level, not nothing. A test that needs a node to be gone has to
        // compare Shown() with 0.
        TTreeNodeId node = 0;
        for (const QString &text : texts) {
            TTreeNodeId found = 0;
            for (const TTreeNodeInfo &child : tree.Nodes().Children(node))
                if (child.Text == text)
                    found = child.Id;
            if ((node = found) == 0)
                return 0;
        }
        return node;
    }
    QStringList Children(const QStringList &texts)
    {
        QStringList children;
        for (const TTreeNodeInfo &child : tree.Nodes().Children(Shown(texts)))
            children << child.Text;
        return children;
    }
    QList<int> Images(const QStringList &texts)
    {
        QList<int> images;
        for (const TTreeNodeInfo &child : tree.Nodes().Children(Shown(texts)))
            images << child.Image;
        return images;
    }
    bool Open(const QStringList &texts)
    {
        // The result is what Expand answered. It is false when the node's listing is empty or its
        // kind does not open, and the wait after it does not change that.
        const bool opened = tree.Expand(Shown(texts));
        Settle();
        return opened;
    }

    // Declared before the tree and therefore destroyed after it, so the tree does not outlive the
    // script it lists from.
    std::shared_ptr<ConnListScript> script = std::make_shared<ConnListScript>();
    nwc::ConnRef fs1 = 0;
    ObservedTree tree;
    int scansEnded = 0;
};

// The exact lines ListConnections gives for the fixture's connections, with the padding in front
// and the space at the end. Shown() compares whole texts, so both matter.
const QString Bob = QStringLiteral("  1: BOB - 10.1.2.3 ");
const QString Eve = QStringLiteral("  2: EVE - 10.1.2.4 ");
const QString Alice = QStringLiteral("  3: ALICE - 10.1.2.5 ");

TEST_F(ConnTreeTest, TheConnectionsShapeShowsConnectionsThatOpenToTheirFiles)
{
    Shape(false, false, false);
    EXPECT_EQ(Children({}), QStringList({Bob, Eve, Alice}));
    EXPECT_EQ(tree.ScannedCount(), 3);
    EXPECT_EQ(scansEnded, 1);
    // A node that has not been opened holds one placeholder child, which marks it as expandable
    // before its files have been listed.
    EXPECT_EQ(Children({Bob}), QStringList({ConnPlaceholderText}));
    EXPECT_EQ(tree.Nodes().Info(Shown({Bob})).Image, ConnConnectionImage);

    ASSERT_TRUE(Open({Bob}));
    EXPECT_EQ(Children({Bob}),
              QStringList({"SYS:PUBLIC\\A.EXE - (Read) Share", "SYS:ROOT.TXT - (Read) Share"}));
    EXPECT_EQ(Images({Bob}), QList<int>({ConnFileImage, ConnFileImage}));
    EXPECT_EQ(tree.Nodes().ChildCount(Shown({Bob, "SYS:ROOT.TXT - (Read) Share"})), 0)
        << "files of a connection do not open";
    EXPECT_TRUE(tree.Nodes().IsExpanded(Shown({Bob})));
    EXPECT_FALSE(tree.Expand(Shown({Bob, "SYS:ROOT.TXT - (Read) Share"})));
}

TEST_F(ConnTreeTest, AConnectionWithoutFilesRefusesToOpenAndCanBeTriedAgain)
{
    Shape(false, false, false);
    const TTreeNodeId alice = Shown({Alice});
    // ALICE has no files, so the listing is empty and the expansion is refused. The placeholder
    // has to survive that, or the node could not be tried again.
    EXPECT_FALSE(Open({Alice}));
    EXPECT_EQ(Children({Alice}), QStringList({ConnPlaceholderText}));
    EXPECT_FALSE(tree.Nodes().IsExpanded(alice));

    // A connection that lost its placeholder gets it back when clicked, where it can open.
    tree.Nodes().RemoveChildren(alice);
    tree.Clicked(alice);
    EXPECT_EQ(Children({Alice}), QStringList({ConnPlaceholderText}));
    tree.Clicked(alice);
    EXPECT_EQ(Children({Alice}).size(), 1) << "one placeholder";
    // The earlier refusal must not be remembered: the same node opens once the server has a file
    // for it.
    script->Open(3, "SYS:LATE.TXT");
    EXPECT_TRUE(Open({Alice}));
    EXPECT_EQ(Children({Alice}), QStringList({"SYS:LATE.TXT - (Read) Share"}));

    // A connection under an open file never opens: clicking it adds nothing.
    Shape(true, false, false);
    ASSERT_TRUE(Open({"SYS:LATE.TXT"}));
    const TTreeNodeId user = Shown({"SYS:LATE.TXT", "  3: ALICE (Read) Share - 10.1.2.5 "});
    ASSERT_NE(user, 0u);
    tree.Clicked(user);
    EXPECT_EQ(tree.Nodes().ChildCount(user), 0);
}

TEST_F(ConnTreeTest, AChangedAddressKeepsTheConnectionsNodeAndItsOpenFiles)
{
    Shape(false, false, false);
    ASSERT_TRUE(Open({Bob}));
    const TTreeNodeId bob = Shown({Bob});
    // Connecting number 1 again changes its address and keeps its two files. Lines are matched on
    // the number before the colon, so the node and its expansion stay while its text changes.
    script->Connect(1, "BOB", 0x1001, "10.9.9.9");
    // EVE leaves in the same pass, so keeping one node and removing another are checked together.
    script->Disconnect(2);
    Refresh();
    const QString moved = QStringLiteral("  1: BOB - 10.9.9.9 ");
    EXPECT_EQ(Children({}), QStringList({moved, Alice}));
    EXPECT_EQ(Shown({moved}), bob);
    EXPECT_TRUE(tree.Nodes().IsExpanded(bob));
    EXPECT_EQ(Children({moved}).size(), 2);
}

TEST_F(ConnTreeTest, AUserLoggingInOnASecondStationKeepsTheUserNodeAndGainsAConnection)
{
    Shape(false, true, false);
    // Sorted by name, not in the order of the connection numbers, which would put BOB first.
    EXPECT_EQ(Children({}), QStringList({"ALICE", "BOB", "EVE"}));
    EXPECT_EQ(Images({}), QList<int>(3, ConnUserImage));
    ASSERT_TRUE(Open({"BOB"}));
    const TTreeNodeId bob = Shown({"BOB"});
    EXPECT_EQ(Children({"BOB"}), QStringList({"  1: 10.1.2.3 "}));
    EXPECT_EQ(Children({"BOB", "  1: 10.1.2.3 "}), QStringList({ConnPlaceholderText}))
        << "a user's connection opens to its files";

    // The script now lists BOB twice with the same id. The tree still has to show one user node,
    // with both connections below it.
    script->Connect(4, "BOB", 0x1001, "10.1.2.6");
    Refresh();
    EXPECT_EQ(Shown({"BOB"}), bob);
    EXPECT_EQ(Children({"BOB"}), QStringList({"  1: 10.1.2.3 ", "  4: 10.1.2.6 "}));
    EXPECT_EQ(Images({"BOB"}), QList<int>(2, ConnConnectionImage));

    // Renamed on the server, the same object keeps its node.
    script->RenameUser(0x1001, "ROBERT");
    Refresh();
    EXPECT_EQ(Shown({"ROBERT"}), bob);
    ASSERT_TRUE(Open({"ROBERT", "  1: 10.1.2.3 "}));
    EXPECT_EQ(Children({"ROBERT", "  1: 10.1.2.3 "}).size(), 2);
    EXPECT_EQ(Images({"ROBERT", "  1: 10.1.2.3 "}), QList<int>(2, ConnFileImage));
}

TEST_F(ConnTreeTest, SingleExpandOnlyKeepsOneOpenNodePerSlot)
{
    Shape(false, true, false);
    tree.SetSingleExpandOnly(true);
    Settle();
    script->Connect(4, "BOB", 0x1001, "10.1.2.6");
    script->Open(4, "SYS:FOUR.TXT");
    Refresh();
    ASSERT_TRUE(Open({"BOB"}));
    ASSERT_TRUE(Open({"BOB", "  1: 10.1.2.3 "}));
    // Slot 2 remembers the open user and slot 1 the open connection, so opening a connection does
    // not close the user above it.
    EXPECT_EQ(tree.SlotNode(2), Shown({"BOB"}));
    EXPECT_EQ(tree.SlotNode(1), Shown({"BOB", "  1: 10.1.2.3 "}));

    QList<TTreeNodeId> collapsed;
    QObject::connect(&tree, &TNWConnTree::CollapseRequested,
                     [&](TTreeNodeId node) { collapsed << node; });
    // A second connection of the same slot closes the first.
    ASSERT_TRUE(Open({"BOB", "  4: 10.1.2.6 "}));
    EXPECT_EQ(collapsed, QList<TTreeNodeId>({Shown({"BOB", "  1: 10.1.2.3 "})}));
    EXPECT_FALSE(tree.Nodes().IsExpanded(Shown({"BOB", "  1: 10.1.2.3 "})));
    EXPECT_EQ(tree.SlotNode(1), Shown({"BOB", "  4: 10.1.2.6 "}));

    // Another user closes the open connection first, then the open user.
    collapsed.clear();
    // BOB's open connection lies below BOB and is closed ahead of him. EVE has no open connection
    // yet, so slot 1 ends up empty while slot 2 moves to her.
    ASSERT_TRUE(Open({"EVE"}));
    EXPECT_EQ(collapsed, QList<TTreeNodeId>({Shown({"BOB", "  4: 10.1.2.6 "}), Shown({"BOB"})}));
    EXPECT_EQ(tree.SlotNode(1), 0u);
    EXPECT_EQ(tree.SlotNode(2), Shown({"EVE"}));
    EXPECT_TRUE(tree.Nodes().IsExpanded(Shown({"EVE"})));

    // Off, nothing is closed for another.
    tree.SetSingleExpandOnly(false);
    // With the switch off, BOB opens next to EVE and no collapse is asked for.
    collapsed.clear();
    ASSERT_TRUE(Open({"BOB"}));
    EXPECT_TRUE(collapsed.isEmpty());
    EXPECT_TRUE(tree.Nodes().IsExpanded(Shown({"EVE"})));
}

TEST_F(ConnTreeTest, ARememberedNodeThatGoesIsForgottenWithTheNodeBelowIt)
{
    Shape(false, true, false);
    ASSERT_TRUE(Open({"BOB"}));
    ASSERT_TRUE(Open({"BOB", "  1: 10.1.2.3 "}));
    ASSERT_NE(tree.SlotNode(1), 0u);
    // Connection 1 was BOB's only one, so the next listing drops the user and the connection below
    // goes with him. Both slots have to be cleared, or they would hold ids of nodes that no longer
    // exist.
    script->Disconnect(1);
    Refresh();
    EXPECT_EQ(Shown({"BOB"}), 0u);
    EXPECT_EQ(tree.SlotNode(1), 0u);
    EXPECT_EQ(tree.SlotNode(2), 0u);
}

TEST_F(ConnTreeTest, UpdatesAskedForDuringAPassGiveExactlyOneFullReloadAtItsEnd)
{
    Shape(false, false, false);
    ASSERT_TRUE(Open({Bob}));
    // Passes and ended scans made while setting up are counted first, so the checks below look at
    // what this test causes.
    const int before = int(tree.Passes().size());
    const int endedBefore = scansEnded;
    script->CloseGate();
    tree.Reload();
    // Waits until the pass is inside its top-level listing. Asking earlier could meet a tree that
    // is not yet updating and would test something else.
    ServeUntil([&] { return script->Entered() == 1; });
    // Two requests for single nodes while the pass is held. They have to merge into one restart
    // that begins at node 0, so two passes are recorded in all and not three.
    tree.UpdateTree(Shown({Bob}), 1);
    tree.UpdateTree(Shown({Eve}), 1);
    EXPECT_TRUE(tree.RestartPending());
    script->OpenGate();
    Settle();
    const QList<QList<TTreeNodeId>> passes = tree.Passes().mid(before);
    ASSERT_EQ(passes.size(), 2) << "the stopped pass and one more";
    EXPECT_EQ(passes[1].front(), 0u) << "the whole tree, whatever was asked for";
    EXPECT_TRUE(passes[1].contains(Shown({Bob}))) << "open nodes are read again";
    EXPECT_FALSE(tree.RestartPending());
    EXPECT_EQ(scansEnded, endedBefore + 1) << "only the pass that ran to its end reports";
    EXPECT_EQ(Children({}), QStringList({Bob, Eve, Alice}));
}

TEST_F(ConnTreeTest, AStoppedTopLevelListingTakesNothingAway)
{
    Shape(true, false, true);
    ASSERT_TRUE(script->CallCount("ListServerOpenFiles") > 0);
    const QStringList dirs = Children({});
    // The listing answers half of what it has when it is stopped.
    script->CutWhenStopped(true);
    script->CloseGate();
    tree.Reload();
    ServeUntil([&] { return script->Entered() == 1; });
    // The stop is asked for before the gate opens, so the flag is already up when the listing
    // decides whether to cut its answer.
    tree.StopUpdate();
    script->OpenGate();
    Settle();
    EXPECT_EQ(Children({}), dirs);
    EXPECT_EQ(tree.PathCache().Count(), 3);
}

TEST_F(ConnTreeTest, FilesByDirectoryWithoutTheAgentGroupsTheCachedPaths)
{
    Shape(true, false, true);
    // Four opens on three distinct paths, each in a directory of its own. The volume's root shows
    // as "SYS:".
    EXPECT_EQ(Children({}), QStringList({"SYS:", "SYS:PUBLIC", "SYS:PUBLIC\\UTIL"}));
    EXPECT_EQ(Images({}), QList<int>(3, ConnDirectoryImage));
    EXPECT_EQ(tree.ScannedCount(), 3) << "the distinct paths";
    ASSERT_TRUE(Open({"SYS:PUBLIC"}));
    EXPECT_EQ(Children({"SYS:PUBLIC"}), QStringList({"A.EXE"})) << "the exact directory only";
    EXPECT_EQ(Children({"SYS:PUBLIC", "A.EXE"}), QStringList({ConnPlaceholderText}));
    ASSERT_TRUE(Open({"SYS:"}));
    EXPECT_EQ(Children({"SYS:"}), QStringList({"ROOT.TXT"}));

    // A file at the volume's root is asked about by its own path.
    ASSERT_TRUE(Open({"SYS:", "ROOT.TXT"}));
    // The path is put together from the two node texts. A backslash after the colon would name a
    // path the script does not hold, and no connection would be found.
    EXPECT_EQ(script->LastFilePath(), QByteArray("SYS:ROOT.TXT"));
    EXPECT_EQ(Children({"SYS:", "ROOT.TXT"}), QStringList({"  1: BOB (Read) Share - 10.1.2.3 "}));
    EXPECT_EQ(Images({"SYS:", "ROOT.TXT"}), QList<int>({ConnConnectionImage}));
    ASSERT_TRUE(Open({"SYS:PUBLIC", "A.EXE"}));
    EXPECT_EQ(script->LastFilePath(), QByteArray("SYS:PUBLIC\\A.EXE"));
    EXPECT_EQ(Children({"SYS:PUBLIC", "A.EXE"}).size(), 2);

    // A file closed everywhere leaves its directory on the next pass.
    script->Close(1, "SYS:ROOT.TXT");
    Refresh();
    // One listing came from the first pass and one from this refresh. Opening the directories and
    // reading them again on the refresh added none.
    EXPECT_EQ(Children({}), QStringList({"SYS:PUBLIC", "SYS:PUBLIC\\UTIL"}));
    EXPECT_EQ(script->CallCount("ListServerOpenFiles"), 2)
        << "the open directories were read from the cache";
}

TEST_F(ConnTreeTest, FilesByDirectoryThroughTheAgentReadsADirectoryWhenItOpens)
{
    script->SetRemote(true);
    Shape(true, false, true);
    EXPECT_EQ(Children({}), QStringList({"SYS:", "SYS:PUBLIC", "SYS:PUBLIC\\UTIL"}));
    // The agent's count includes SYS:PUBLIC\A.EXE twice, once for each connection, where the
    // cached paths would give 3.
    EXPECT_EQ(tree.ScannedCount(), 4) << "the open files the agent counted";
    EXPECT_FALSE(tree.PathCache().Cached());
    ASSERT_TRUE(Open({"SYS:PUBLIC"}));
    // Nothing is cached in this mode, so opening a directory asks the server for that directory.
    // The script answers A.EXE's whole path twice, and the tree shows the name once.
    EXPECT_EQ(script->LastDir(), QByteArray("SYS:PUBLIC"));
    EXPECT_EQ(Children({"SYS:PUBLIC"}), QStringList({"A.EXE"}))
        << "whole paths from the listing become names";
}

TEST_F(ConnTreeTest, AWholePassInAnotherShapeStartsFromAnEmptyTree)
{
    Shape(false, false, false);
    // Reload does the pass this time, not RefreshAll. The connection nodes of the old shape must
    // not be left among the files.
    tree.SetListOpenFiles(true);
    Refresh();
    EXPECT_EQ(Children({}),
              QStringList({"SYS:PUBLIC\\A.EXE", "SYS:PUBLIC\\UTIL\\B.EXE", "SYS:ROOT.TXT"}));
    EXPECT_EQ(Images({}), QList<int>(3, ConnFileImage));
    ASSERT_TRUE(Open({"SYS:PUBLIC\\A.EXE"}));
    EXPECT_EQ(Children({"SYS:PUBLIC\\A.EXE"}), QStringList({"  1: BOB (Read) Share - 10.1.2.3 ",
                                                            "  2: EVE (Read) Share - 10.1.2.4 "}));
}

TEST_F(ConnTreeTest, AFailedListingEndsThePassAndTheTreeKeepsItsNodes)
{
    Shape(false, false, false);
    ASSERT_TRUE(Open({Bob}));
    // ALICE leaves while the listings fail. She stays shown after the failed pass, as nothing was
    // learned from it, and goes with the next one that succeeds.
    script->Disconnect(3);
    script->FailListings(true);
    Refresh();
    EXPECT_EQ(Children({}), QStringList({Bob, Eve, Alice}));
    EXPECT_EQ(Children({Bob}).size(), 2);
    script->FailListings(false);
    Refresh();
    EXPECT_EQ(Children({}), QStringList({Bob, Eve}));
}

TEST_F(ConnTreeTest, UsersShapeSkipsUnlicensedConnectionsUnlessTheyAreShown)
{
    for (const bool show : {false, true}) {
        ScopedSet unlicensed{SetShowUnlicConns, show};
        Shape(false, true, false);
        // The option says whether to show them, the listing is told whether to skip them, so the
        // value is turned round. The script starts at false and the first round expects true, so
        // an unset flag cannot pass.
        EXPECT_EQ(script->LastSkipUnlicensed(), !show);
    }
}

TEST_F(ConnTreeTest, FindTopNodeIgnoresCaseAndGetNodePathJoinsTheTexts)
{
    Shape(true, false, true);
    // Shown() matches case exactly, so finding the same node from lower case shows that
    // FindTopNode does not. It answers 0 for a text that is not at the top level.
    EXPECT_EQ(tree.FindTopNode("sys:public"), Shown({"SYS:PUBLIC"}));
    EXPECT_EQ(tree.FindTopNode("SYS:NOWHERE"), 0u);
    ASSERT_TRUE(Open({"SYS:PUBLIC"}));
    EXPECT_EQ(tree.GetNodePath(Shown({"SYS:PUBLIC", "A.EXE"})), "SYS:PUBLIC\\A.EXE");
    EXPECT_EQ(tree.GetNodePath(0), QString());
    // Clearing removes the nodes at once, without waiting for a pass.
    tree.ClearNodes();
    EXPECT_EQ(tree.FindTopNode("SYS:PUBLIC"), 0u);
}

} // namespace
