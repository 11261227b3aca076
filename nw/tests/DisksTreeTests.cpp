// The disk tree on a lab world: what its background passes do to the nodes shown, the
// placeholders of unread directories, the subdirectory probe, finding a node by its path, and
// the requests that come while a pass runs. Passes that must be caught half-way wait at a gate
// in the tree's own operations; the gate also gives way to a stop request.
#include "LibraryWorld.h"
#include "nw/NWDisksTree.h"
#include "nw/uDir.h"

#include <QtCore/QCoreApplication>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// Holds the worker until the test lets it go or the pass is asked to stop.
class Gate
{
public:
    void Pass(const TRestartableThread &thread)
    {
        std::unique_lock lock(FLock);
        ++FEntered;
        while (FPermits == 0 && !thread.StopRequested().load() && !thread.Terminated())
            FCond.wait_for(lock, 1ms);
        if (FPermits > 0)
            --FPermits;
    }
    void Open(int permits = 1000)
    {
        std::lock_guard lock(FLock);
        FPermits += permits;
    }
    int Entered()
    {
        std::lock_guard lock(FLock);
        return FEntered;
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    int FPermits = 0;
    int FEntered = 0;
};

// The disk tree with hooks in its operations and a record of the levels each pass listed.
class ObservedTree : public TNWDisksTree
{
public:
    // Worker, set while no pass runs.
    std::function<void(const TTreeNodeInfo &)> BeforeListing;
    std::function<void(const QStringList &)> BeforeProbe;
    // Main thread.
    std::function<void(TTreeNodeId)> BeforeDelete;

    std::optional<TTreeItems> GetChildItems(nwc::ConnHandle Handle, const TTreeNodeInfo &Node,
                                            const QList<TTreeNodeInfo> &Shown) override
    {
        {
            std::lock_guard lock(FLock);
            FCurrent.append(Node.Id);
        }
        if (BeforeListing)
            BeforeListing(Node);
        return TNWDisksTree::GetChildItems(Handle, Node, Shown);
    }
    std::optional<bool> HasChildrenToShow(nwc::ConnHandle Handle, const QStringList &Path) override
    {
        if (BeforeProbe)
            BeforeProbe(Path);
        return TNWDisksTree::HasChildrenToShow(Handle, Path);
    }
    void DeleteNode(TTreeNodeId Node) override
    {
        if (BeforeDelete)
            BeforeDelete(Node);
        TNWDisksTree::DeleteNode(Node);
    }
    void AfterUpdate() override
    {
        std::lock_guard lock(FLock);
        FPasses.append(FCurrent);
        FCurrent.clear();
    }
    // The nodes each pass listed, the one it began at first.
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

lab::server::fs::VolumeSettings Volume(const QString &server, const QString &name)
{
    lab::server::fs::VolumeSettings settings;
    settings.server = server;
    settings.name = name;
    return settings;
}

lab::server::fs::EntrySettings Attributes(std::uint32_t attributes)
{
    lab::server::fs::EntrySettings settings;
    settings.attributes = attributes;
    return settings;
}

// FS1 with SYS and DATA, logged in as the tree's ADMIN:
//   DATA:Projects\Alpha\Drafts, DATA:Projects\Beta, DATA:Users, DATA:Long Folder Name\Inside,
//   DATA:Hidden Only\H (hidden), DATA:System Only\S (system), DATA:Files Only\readme.txt
class DisksTreeTest : public LibraryTest
{
protected:
    DisksTreeTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .volume(Volume("FS1", "DATA"))
            .dir("FS1", "DATA:Projects\\Alpha\\Drafts")
            .dir("FS1", "DATA:Projects\\Beta")
            .dir("FS1", "DATA:Users")
            .dir("FS1", "DATA:Long Folder Name\\Inside")
            .dir("FS1", "DATA:Hidden Only\\H", Attributes(nwc::FA_HIDDEN))
            .dir("FS1", "DATA:System Only\\S", Attributes(nwc::FA_SYSTEM))
            .file("FS1", "DATA:Files Only\\readme.txt", "text")
            .dir("FS1", "SYS:PUBLIC");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        tree.SetFastExpand(false);
    }
    ~DisksTreeTest() override
    {
        for (Gate *gate : gates)
            gate->Open();
        tree.FreeUpdateThread();
    }

    // Serves hand-overs until done holds; fails the test after a minute.
    static void ServeUntil(const std::function<bool()> &done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the tree never got there";
            ServeHandOversUntil(done, 10ms);
        }
    }
    // Every pass, a pending one included, has ended and been handed over.
    void Settle()
    {
        ServeUntil([this] { return !tree.Updating() && tree.UpdateThread()->Parked(); });
        QCoreApplication::processEvents();
        if (tree.Updating())
            Settle();
    }
    void Connect()
    {
        tree.SetConnRef(fs1);
        Settle();
    }

    // The node of a volume path as shown, without reading anything; 0 when not shown.
    TTreeNodeId Shown(const QString &path)
    {
        TTreeNodeId node = 0;
        for (const QString &word : SplitTreePath(path))
            if ((node = tree.Nodes().FindChild(node, word)) == 0)
                return 0;
        return node;
    }
    QStringList Children(const QString &path)
    {
        QStringList texts;
        for (const TTreeNodeInfo &child : tree.Nodes().Children(path.isEmpty() ? 0 : Shown(path)))
            texts << child.Text;
        return texts;
    }
    void Open(const QString &path) { ASSERT_TRUE(tree.Expand(Shown(path))) << path.toStdString(); }

    void Remove(const QString &path)
    {
        world.build([&](lab::network::Builder &b) {
            ASSERT_EQ(lab::server::fs::removeEntry(b.db(), b.locate("FS1", path)), 0);
        });
    }
    void Rename(const QString &path, const QString &parent, const QString &name)
    {
        world.build([&](lab::network::Builder &b) {
            ASSERT_EQ(lab::server::fs::renameEntry(b.db(), b.locate("FS1", path),
                                                   b.locate("FS1", parent), name.toLatin1()),
                      0);
        });
    }
    Gate &NewGate()
    {
        gates.append(new Gate);
        return *gates.back();
    }
    // A pass filling the emptied tree, held at the gate before its first probe.
    Gate &HoldAPassFillingTheTree()
    {
        Connect();
        tree.ClearNodes();
        Gate &gate = NewGate();
        tree.BeforeProbe = [this, &gate](const QStringList &) { gate.Pass(*tree.UpdateThread()); };
        tree.Rescan(false);
        ServeUntil([&] { return gate.Entered() == 1; });
        return gate;
    }

    ScopedSet clientRoad{SetRP_DirScan, false};
    nwc::ConnRef fs1 = 0;
    ObservedTree tree;
    QList<Gate *> gates;

private:
    struct GateOwner
    {
        QList<Gate *> &gates;
        ~GateOwner() { qDeleteAll(gates); }
    } gateOwner{gates};
};

TEST_F(DisksTreeTest, ConnectingShowsTheVolumesWithPlaceholdersAndSelectsTheFirst)
{
    QList<TTreeNodeId> changes;
    QObject::connect(&tree, &TNWDisksTree::Change, [&](TTreeNodeId node) { changes << node; });
    Connect();
    EXPECT_EQ(Children(""), QStringList({"DATA", "SYS"}));
    EXPECT_EQ(Children("DATA"), QStringList({PlaceholderText}));
    EXPECT_EQ(tree.Nodes().Info(Shown("DATA")).Image, DiskNodeImage);
    EXPECT_EQ(tree.Selected(), Shown("DATA"));
    EXPECT_EQ(tree.GetSelectedPath(), QByteArray("DATA:"));
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.back(), Shown("DATA"));

    Open("DATA");
    EXPECT_EQ(Children("DATA"), QStringList({"Files Only", "Hidden Only", "Long Folder Name",
                                             "Projects", "System Only", "Users"}));
    // Probed at once: only directories with subdirectories, hidden or system ones too, can open.
    for (const char *path : {"DATA:Projects", "DATA:Hidden Only", "DATA:System Only"})
        EXPECT_TRUE(tree.Nodes().HasPlaceholder(Shown(path))) << path;
    for (const char *path : {"DATA:Users", "DATA:Files Only"})
        EXPECT_EQ(tree.Nodes().ChildCount(Shown(path)), 0) << path;
    EXPECT_EQ(tree.Nodes().Info(Shown("DATA:Projects")).Data.toUInt() & nwc::FA_DIRECTORY,
              nwc::FA_DIRECTORY);
    Open("DATA:Projects");
    EXPECT_EQ(tree.GetNodePath(Shown("DATA:Projects\\Alpha")), "DATA:Projects\\Alpha");
    EXPECT_EQ(tree.GetNodePath(0), QString());
}

TEST_F(DisksTreeTest, PassesFollowRenamesAndDeletionsUnderOpenNodes)
{
    Connect();
    Open("DATA");
    Open("DATA:Projects");
    Rename("DATA:Projects\\Beta", "DATA:Projects", "Gamma");
    Rename("DATA:Users", "DATA:", "USERS");
    Remove("DATA:Long Folder Name\\Inside");
    Remove("DATA:Long Folder Name");
    world.dir("FS1", "DATA:Projects\\Omega\\Sub");
    const TTreeNodeId alpha = Shown("DATA:Projects\\Alpha");
    tree.Rescan(false);
    Settle();
    EXPECT_EQ(Children("DATA"),
              QStringList({"Files Only", "Hidden Only", "Projects", "System Only", "USERS"}));
    EXPECT_EQ(Children("DATA:Projects"), QStringList({"Alpha", "Gamma", "Omega"}));
    // New nodes are probed: only those with subdirectories can open.
    EXPECT_EQ(tree.Nodes().ChildCount(Shown("DATA:Projects\\Gamma")), 0);
    EXPECT_TRUE(tree.Nodes().HasPlaceholder(Shown("DATA:Projects\\Omega")));
    // Matched nodes stay where they are: the same node, still read only by its placeholder.
    EXPECT_EQ(Shown("DATA:Projects\\Alpha"), alpha);
    EXPECT_TRUE(tree.Nodes().HasPlaceholder(alpha));
}

TEST_F(DisksTreeTest, RepaintingIsOffForAnEmptyTreeOrALevelChangingByMoreThanTen)
{
    QList<bool> brackets;
    QObject::connect(&tree.Nodes(), &TTreeNodes::UpdateBracket,
                     [&](bool open) { brackets << open; });
    Connect();
    tree.ClearNodes();
    brackets.clear();
    tree.Rescan(false);
    Settle();
    EXPECT_EQ(brackets, QList<bool>({true, false})) << "an empty tree";
    Open("DATA");

    brackets.clear();
    for (int i = 0; i < 10; ++i)
        world.dir("FS1", QStringLiteral("DATA:New %1").arg(i));
    tree.Rescan(false);
    Settle();
    EXPECT_TRUE(brackets.isEmpty()) << "ten new directories";

    for (int i = 10; i < 21; ++i)
        world.dir("FS1", QStringLiteral("DATA:New %1").arg(i));
    tree.Rescan(false);
    Settle();
    EXPECT_EQ(brackets, QList<bool>({true, false})) << "eleven new directories";
    EXPECT_EQ(tree.Nodes().ChildCount(Shown("DATA")), 6 + 21);
}

TEST_F(DisksTreeTest, PlaceholdersFollowWhetherADirectoryHasSubdirectories)
{
    Connect();
    Open("DATA");
    // Alpha is read and closed again; Beta never was.
    Open("DATA:Projects");
    Open("DATA:Projects\\Alpha");
    tree.Collapse(Shown("DATA:Projects\\Alpha"));
    Remove("DATA:Projects\\Alpha\\Drafts");
    world.dir("FS1", "DATA:Users\\BOB");
    tree.Rescan(false);
    Settle();
    EXPECT_EQ(tree.Nodes().ChildCount(Shown("DATA:Projects\\Alpha")), 0)
        << "a directory that lost its last subdirectory";
    EXPECT_TRUE(tree.Nodes().HasPlaceholder(Shown("DATA:Users")))
        << "a closed directory that gained one";

    // Opening the placeholder of a directory that has none left: no children, stays closed.
    Remove("DATA:System Only\\S");
    EXPECT_FALSE(tree.Expand(Shown("DATA:System Only")));
    EXPECT_EQ(tree.Nodes().ChildCount(Shown("DATA:System Only")), 0);
    EXPECT_FALSE(tree.Nodes().IsExpanded(Shown("DATA:System Only")));
}

TEST_F(DisksTreeTest, FastExpandLeavesTheProbesToTheBackgroundPass)
{
    tree.SetFastExpand(true);
    Connect();
    Open("DATA");
    Settle();
    EXPECT_EQ(tree.Passes().size(), 2);
    EXPECT_EQ(tree.Passes().back().front(), Shown("DATA")) << "a pass of the opened volume";
    EXPECT_TRUE(tree.Nodes().HasPlaceholder(Shown("DATA:Projects")));
    EXPECT_EQ(tree.Nodes().ChildCount(Shown("DATA:Users")), 0);
}

TEST_F(DisksTreeTest, HasSubdirsProbesOneEntryAndAnswersFalseOnFailure)
{
    tree.SetConnRef(fs1);
    struct ProbeCase
    {
        const char *name;
        QString path;
        const char *failingCall;
        bool has;
    };
    const QList<ProbeCase> cases = {
        {"no path", "", nullptr, false},
        {"a volume root", "DATA:", nullptr, true},
        {"a long name", "DATA:Long Folder Name", nullptr, true},
        {"no DOS form: the path as it stands", "DATA:Long Folder Name", "getNSPath", true},
        {"a hidden subdirectory only", "DATA:Hidden Only", nullptr, true},
        {"a system subdirectory only", "DATA:System Only", nullptr, true},
        {"files only", "DATA:Files Only", nullptr, false},
        {"no such directory", "DATA:Nowhere", nullptr, false},
        {"no connection", "DATA:Projects", "openConnByReference", false},
    };
    for (const ProbeCase &c : cases) {
        world.calls().clearFaults();
        world.calls().resetCounts();
        if (c.failingCall)
            world.calls().failAlways(c.failingCall, nwc::cc::InvalidConnection);
        EXPECT_EQ(tree.HasSubdirs(c.path), c.has) << c.name;
        EXPECT_LE(world.calls().count("scanNSEntryInfo"), 1) << c.name;
    }
    world.calls().clearFaults();
}

TEST_F(DisksTreeTest, FindPathReadsTheNodesOnTheWay)
{
    tree.SetConnRef(fs1);
    const TTreeNodeId drafts = tree.FindPath("data:projects\\alpha\\drafts");
    ASSERT_NE(drafts, 0u);
    EXPECT_EQ(tree.GetNodePath(drafts), "DATA:Projects\\Alpha\\Drafts");
    EXPECT_EQ(tree.FindPath("\\\\FS1\\DATA\\Projects\\Alpha\\Drafts"), drafts);
    EXPECT_EQ(tree.FindPath("FS1/DATA:Projects"), 0u) << "a server path is no volume path";
    EXPECT_EQ(tree.FindPath("DATA:Projects\\Nowhere\\Drafts"), 0u);
    EXPECT_EQ(tree.FindPath("NOVOL:"), 0u);

    tree.GoToPath("DATA:USERS");
    EXPECT_EQ(tree.GetSelectedPath(), QByteArray("DATA:Users"));
    Settle();

    tree.SetConnRef(nwc::ConnRef(-1));
    EXPECT_EQ(tree.FindPath("DATA:Projects"), 0u) << "an empty tree";
}

// Going to a folder selects it before anything of the folder itself is read: only the nodes on
// the way are, and its own subdirectories wait until it is opened, however many entries it
// holds; its placeholder comes from the pass over the open nodes.
TEST_F(DisksTreeTest, GoingToAFolderSelectsItBeforeReadingItsSubdirectories)
{
    Connect();
    Open("DATA");
    Settle();
    int callsAtChange = -1;
    QObject::connect(&tree, &TNWDisksTree::Change, [&](TTreeNodeId node) {
        if (node != 0)
            callsAtChange = world.calls().total();
    });
    world.calls().resetCounts();
    tree.GoToPath("data:projects");
    EXPECT_EQ(tree.GetSelectedPath(), QByteArray("DATA:Projects"));
    EXPECT_EQ(callsAtChange, 0) << "the server was asked before the folder was selected";
    EXPECT_TRUE(tree.Nodes().HasPlaceholder(Shown("DATA:Projects")));
    Settle();
    Open("DATA:Projects");
    EXPECT_EQ(Children("DATA:Projects"), QStringList({"Alpha", "Beta"}));

    // From an unread tree: DATA and Projects are read to find Alpha, Alpha is not.
    tree.SetConnRef(nwc::ConnRef(-1));
    tree.SetConnRef(fs1);
    Settle();
    tree.GoToPath("DATA:Projects\\Alpha");
    EXPECT_EQ(tree.GetSelectedPath(), QByteArray("DATA:Projects\\Alpha"));
    EXPECT_EQ(Children("DATA:Projects"), QStringList({"Alpha", "Beta"}));
    Settle();
    // The view opens the nodes above the one it shows selected.
    Open("DATA");
    Open("DATA:Projects");
    tree.Rescan(false);
    Settle();
    EXPECT_TRUE(tree.Nodes().HasPlaceholder(Shown("DATA:Projects\\Alpha")));
    Open("DATA:Projects\\Alpha");
    EXPECT_EQ(Children("DATA:Projects\\Alpha"), QStringList({"Drafts"}));

    tree.GoToPath("DATA:Projects\\Nowhere");
    EXPECT_EQ(tree.GetSelectedPath(), QByteArray("DATA:Projects\\Alpha")) << "a missing folder";
}

TEST_F(DisksTreeTest, ANewReferenceRefillsTheSameOneDoesNothing)
{
    Connect();
    Open("DATA");
    world.calls().resetCounts();
    tree.SetConnRef(fs1);
    EXPECT_EQ(world.calls().total(), 0);
    EXPECT_FALSE(tree.Updating());
    EXPECT_EQ(Children("DATA").size(), 6);

    tree.SetConnRef(nwc::ConnRef(-1));
    EXPECT_TRUE(tree.Nodes().IsEmpty());
    EXPECT_EQ(tree.Selected(), 0u);
    EXPECT_FALSE(tree.Updating());
    EXPECT_EQ(world.calls().total(), 0) << "no pass for no server";

    tree.SetConnRef(fs1);
    EXPECT_EQ(Children(""), QStringList({"DATA", "SYS"}));
}

TEST_F(DisksTreeTest, FailuresEndAPassAndTheTreeKeepsItsNodes)
{
    Connect();
    Open("DATA");
    world.dir("FS1", "DATA:Later");
    for (const char *call : {"openConnByReference", "scanNSEntryInfo"}) {
        world.calls().failAlways(call, nwc::cc::ServerBusy);
        tree.Rescan(false);
        Settle();
        world.calls().clearFaults();
        EXPECT_EQ(Children("DATA").size(), 6) << call;
    }
    tree.Rescan(false);
    Settle();
    EXPECT_EQ(Children("DATA").size(), 7);
}

TEST_F(DisksTreeTest, ClosingANodeWhileItsLevelIsWalkedStopsThatLevel)
{
    Connect();
    Open("DATA");
    Open("DATA:Projects");
    Remove("DATA:Projects\\Beta");
    world.dir("FS1", "DATA:Projects\\Delta");
    const TTreeNodeId projects = Shown("DATA:Projects");
    Gate &gate = NewGate();
    tree.BeforeListing = [&](const TTreeNodeInfo &node) {
        if (node.Id == projects)
            gate.Pass(*tree.UpdateThread());
    };
    tree.Rescan(false);
    ServeUntil([&] { return gate.Entered() == 1; });
    tree.Collapse(projects);
    gate.Open();
    Settle();
    EXPECT_EQ(Children("DATA:Projects"), QStringList({"Alpha", "Beta"}));
}

TEST_F(DisksTreeTest, RequestsDuringAPassGiveOneFurtherPassForTheLast)
{
    Connect();
    Open("DATA");
    Open("DATA:Projects");
    Gate &gate = NewGate();
    tree.BeforeListing = [&](const TTreeNodeInfo &node) {
        if (node.Id == 0)
            gate.Pass(*tree.UpdateThread());
    };
    const int before = int(tree.Passes().size());
    tree.Rescan(false);
    ServeUntil([&] { return gate.Entered() == 1; });
    tree.RescanNode(Shown("DATA:Users"));
    tree.RescanNode(Shown("DATA:Projects"));
    Settle();
    const QList<QList<TTreeNodeId>> passes = tree.Passes().mid(before);
    ASSERT_EQ(passes.size(), 2);
    EXPECT_EQ(passes[1].front(), Shown("DATA:Projects"));
}

// A request for a node that the running pass then deletes falls back to the whole tree.
TEST_F(DisksTreeTest, APendingRequestForANodeThePassDeletedRefreshesTheWholeTree)
{
    Connect();
    Open("DATA");
    Open("SYS");
    Remove("DATA:Users");
    // The user asks for the directory just as the pass hands its deletion over; SYS changes
    // meanwhile.
    bool asked = false;
    tree.BeforeDelete = [&](TTreeNodeId node) {
        if (!asked && tree.Nodes().Info(node).Text == QLatin1String("Users")) {
            asked = true;
            tree.RescanNode(node);
            world.dir("FS1", "SYS:ETC");
        }
    };
    tree.Rescan(false);
    Settle();
    ASSERT_TRUE(asked);
    EXPECT_EQ(Shown("DATA:Users"), 0u);
    EXPECT_NE(Shown("SYS:ETC"), 0u) << "the pending pass did not refresh the tree";
}

// Emptying the tree for no server stops the pass first, which would go on adding nodes.
TEST_F(DisksTreeTest, NoServerEmptiesTheTreeUnderARunningPass)
{
    Gate &gate = HoldAPassFillingTheTree();
    tree.SetConnRef(nwc::ConnRef(-1));
    gate.Open();
    Settle();
    EXPECT_TRUE(tree.Nodes().IsEmpty());
}

// Freeing the thread ends its pass without hand-overs; the repainting it switched off is back.
TEST_F(DisksTreeTest, FreeingTheThreadMidPassLeavesTheNodesPainting)
{
    HoldAPassFillingTheTree();
    ASSERT_TRUE(tree.Nodes().Updating());
    tree.FreeUpdateThread();
    EXPECT_FALSE(tree.Nodes().Updating());
    tree.Rescan(true);
    EXPECT_FALSE(tree.Updating()) << "no thread, no pass";
}

} // namespace
