#pragma once
// Trees refreshed in the background without losing the user's place: a worker reads the items
// of each level from the server and merges them into the nodes shown, adding new items,
// renaming changed ones, deleting vanished ones and descending only into open nodes.
//
// Threads: the nodes (TTreeNodes) belong to the main thread; the worker reads them and changes
// them only through its synchronous hand-over. The tree's operations say where they run.

#include "nw/RThreads.h"
#include "nw/TreeNodes.h"
#include "nwclient/Types.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace nw {

// One item a listing read: its text and its object.
struct TTreeItem
{
    QString Text;
    QVariant Data;
};
using TTreeItems = QList<TTreeItem>;

// --- The merge of one level -----------------------------------------------------------------

using TItemEqualsNode =
    std::function<bool(const QString &NodeText, const QString &ItemText, const QVariant &NodeData,
                       const QVariant &ItemData, int NodeImage)>;

// What one item read does to the shown level, in the order of the items.
struct TMergeStep
{
    int Item = 0;
    int Node = -1;       // the matched node's index among the existing ones; -1: add the item
    bool Rename = false; // the matched node's text differs from the item's (exactly)
};

struct TLevelMerge
{
    QList<TMergeStep> Steps;
    QList<int> Deletions; // existing nodes nothing matched, in tree order
    // Repainting goes off before the steps when the count changes by more than 10, and before
    // the deletions when more than 10 are left.
    bool BracketBeforeSteps = false;
    bool BracketBeforeDeletions = false;
};

// Each item takes the first existing node not taken yet that Equals matches.
TLevelMerge MergeLevel(const QList<TTreeNodeInfo> &Existing, const TTreeItems &Items,
                       const TItemEqualsNode &Equals);
// The bracket of a level that changes by more than this many nodes.
constexpr int BracketThreshold = 10;
// Matched nodes brought up to date in one hand-over to the main thread at most, so that a long
// level neither costs a hand-over per node nor holds the main thread for long.
constexpr int MatchedPerHandOver = 256;

// --- The tree -------------------------------------------------------------------------------

class TNWUpdateThread;

// A tree whose levels a TNWUpdateThread keeps current. A concrete tree supplies its items and
// images; the nodes are shown by a view of Nodes().
class TUpdateableTree
{
public:
    TUpdateableTree();
    virtual ~TUpdateableTree();
    TUpdateableTree(const TUpdateableTree &) = delete;
    TUpdateableTree &operator=(const TUpdateableTree &) = delete;

    // Main thread.
    TTreeNodes &Nodes() { return FNodes; }
    const TTreeNodes &Nodes() const { return FNodes; }

    // Any thread: the server the tree shows.
    nwc::ConnRef ConnRef() const { return FConnRef.load(); }

    // Worker, with the pass's open handle: the items that belong under Node (the top level
    // for a Node of Id 0) with Node's children as shown; nothing for no list. Raises on a
    // failed listing, which ends the pass.
    virtual std::optional<TTreeItems> GetChildItems(nwc::ConnHandle Handle,
                                                    const TTreeNodeInfo &Node,
                                                    const QList<TTreeNodeInfo> &Shown) = 0;
    // Any thread: the image of a new node; -1 gives no placeholder.
    virtual int GetLevelImage(const QString &ItemText, int Level) const = 0;
    virtual bool LevelCanExpand(int Level) const = 0;
    // Worker, with the pass's handle: whether the node at Path has children to show, so that
    // a new node gets a placeholder and a closed one gains or loses its children. Nothing: the
    // tree does not probe, and nodes are left as they are (the base).
    virtual std::optional<bool> HasChildrenToShow(nwc::ConnHandle Handle, const QStringList &Path);
    // Any thread. Base: the texts are equal, exactly.
    virtual bool ItemEqualsNode(const QString &NodeText, const QString &ItemText,
                                const QVariant &NodeData, const QVariant &ItemData,
                                int NodeImage) const;
    // Worker, at the end of every pass.
    virtual void AfterUpdate() {}
    // Main thread: removes a node; nothing for 0.
    virtual void DeleteNode(TTreeNodeId Node);

protected:
    void SetConnRefValue(nwc::ConnRef Ref) { FConnRef.store(Ref); }

private:
    TTreeNodes FNodes;
    std::atomic<nwc::ConnRef> FConnRef{nwc::ConnRef(-1)};
};

// The worker of a TUpdateableTree: one pass per Start, from StartNode down through the open
// nodes. The owner learns that a pass has ended through OnTerminate (main thread), after
// every pass, a failed one included.
class TNWUpdateThread : public TRestartableThread
{
public:
    explicit TNWUpdateThread(TUpdateableTree &Tree);
    ~TNWUpdateThread() override;

    // Main thread: the next pass begins at Node (0: the whole tree) of Level.
    void Start(TTreeNodeId Node, int Level);

    // Main thread: the handle of the running pass, lent to Use, which runs at once. Use gets 0
    // when no pass holds a handle. The pass closes its handle only when no borrower holds it.
    void BorrowHandle(const std::function<void(nwc::ConnHandle)> &Use);

protected:
    void DoExecute() override;

private:
    void UpdateLevel(const TTreeNodeInfo &Node, int Level);
    void AddItem(TTreeNodeId Parent, const QStringList &ParentPath, const TTreeItem &Item,
                 int Level, bool StopWhenClosed, bool &Stopped);
    void RecheckNode(const TTreeNodeInfo &Node);
    void AddExpandPlaceholder(const TTreeNodeInfo &Node);
    void OpenBracket();
    void CheckStop() const;

    TUpdateableTree &FTree;
    std::atomic<TTreeNodeId> FStartNode{0};
    std::atomic<int> FStartLevel{0};
    bool FUpdateOpen = false; // worker; the main thread once the worker has ended
    nwc::ConnHandle FHandle = 0;
    std::mutex FHandleLock; // guards FHandle against its close while the main thread borrows it
};

} // namespace nw
