/*
 * Refreshes the shown tree level by level in a worker pass. Start records where to begin and
 * restarts the thread; DoExecute opens a connection handle and calls UpdateLevel, which copies a
 * node's children, reads the current items, lets MergeLevel plan the difference, applies it and
 * recurses into open nodes. Listings and probes run on the worker while node changes go through
 * Synchronize, so nodes can close or vanish between two hand-overs and later steps look at them
 * again. CheckStop ends a walk by throwing EAbort up to DoExecute.
 */
#include "nw/BackScans.h"

#include "nw/NwClient.h"

#include <cstdlib>

namespace nw {
// With equality of texts, shown nodes A, B, C against items B, D, A give the steps B to node 1, D
// with Node -1 and A to node 0, and leave node 2 for deletion.
TLevelMerge MergeLevel(const QList<TTreeNodeInfo> &Existing, const TTreeItems &Items,
                       const TItemEqualsNode &Equals)
{
    TLevelMerge merge;
    merge.BracketBeforeSteps = std::abs(Items.size() - Existing.size()) > BracketThreshold;
    // The marks keep two equal items from claiming the same node: the second takes the next match
    // or is added.
    QList<bool> taken(Existing.size(), false);
    for (int item = 0; item < Items.size(); ++item) {
        TMergeStep step;
        step.Item = item;
        for (int node = 0; node < Existing.size(); ++node) {
            if (taken[node])
                continue;
            const TTreeNodeInfo &shown = Existing[node];
            if (Equals(shown.Text, Items[item].Text, shown.Data, Items[item].Data, shown.Image)) {
                taken[node] = true;
                step.Node = node;
                step.Rename = shown.Text != Items[item].Text;
                break;
            }
        }
        merge.Steps.append(step);
    }
    for (int node = 0; node < Existing.size(); ++node)
        if (!taken[node])
            merge.Deletions.append(node);
    merge.BracketBeforeDeletions = merge.Deletions.size() > BracketThreshold;
    return merge;
}

TUpdateableTree::TUpdateableTree() = default;
TUpdateableTree::~TUpdateableTree() = default;

std::optional<bool> TUpdateableTree::HasChildrenToShow(nwc::ConnHandle, const QStringList &)
{
    return std::nullopt;
}

bool TUpdateableTree::ItemEqualsNode(const QString &NodeText, const QString &ItemText,
                                     const QVariant &, const QVariant &, int) const
{
    return NodeText == ItemText;
}

void TUpdateableTree::DeleteNode(TTreeNodeId Node)
{
    if (Node != 0)
        FNodes.Remove(Node);
}

TNWUpdateThread::TNWUpdateThread(TUpdateableTree &Tree) : FTree(Tree)
{
    SetName(QStringLiteral("Update Thread"));
}

TNWUpdateThread::~TNWUpdateThread()
{
    // The handler is cleared before the worker is stopped, so that stopping it does not call back
    // into the owner. FUpdateOpen is read only after Shutdown, as the worker writes it until then.
    OnTerminate = nullptr;
    Shutdown();
    // A terminated pass hands nothing over, its closing bracket neither; the nodes outlive it.
    if (FUpdateOpen)
        FTree.Nodes().EndUpdate();
}

void TNWUpdateThread::Start(TTreeNodeId Node, int Level)
{
    FStartNode.store(Node);
    FStartLevel.store(Level);
    Restart();
}

void TNWUpdateThread::BorrowHandle(const std::function<void(nwc::ConnHandle)> &Use)
{
    // The lock is held while Use runs, which keeps the pass from closing the handle under it. Use
    // must not borrow again: the mutex is not recursive.
    std::lock_guard lock(FHandleLock);
    Use(Busy() ? FHandle : 0);
}

void TNWUpdateThread::CheckStop() const
{
    if (StopRequested().load() || Terminated())
        throw EAbort();
}

void TNWUpdateThread::OpenBracket()
{
    if (FUpdateOpen)
        return;
    FUpdateOpen = true;
    Synchronize([this] { FTree.Nodes().BeginUpdate(); });
}

void TNWUpdateThread::DoExecute()
{
    if (StopRequested().load() || Terminated())
        return;
    nwc::ConnHandle handle = 0;
    const nwc::ConnRef ref = FTree.ConnRef();
    if (ref == 0 ||
        NWClient().connections().openConnByReference(ref, nwc::OpenStateOpen, 0, handle) != 0)
        return;
    {
        std::lock_guard lock(FHandleLock);
        FHandle = handle;
    }
    FUpdateOpen = false;
    try {
        // A first fill is bracketed from the start, since small levels would not reach the
        // threshold on their own.
        bool empty = false;
        Synchronize([this, &empty] { empty = FTree.Nodes().IsEmpty(); });
        if (empty)
            OpenBracket();
        TTreeNodeInfo start;
        // Id 0 means the whole tree, and a vanished node's information also comes back with Id 0.
        // Putting the wanted id back makes UpdateLevel find the node missing and return, where 0
        // would walk the whole tree.
        Synchronize([this, &start] {
            const TTreeNodeId id = FStartNode.load();
            start = FTree.Nodes().Info(id);
            // A start node that went meanwhile leaves nothing to walk.
            if (id != 0 && start.Id == 0)
                start.Id = id;
        });
        UpdateLevel(start, FStartLevel.load());
    } catch (const EAbort &) {
    } catch (...) {
        // The failure is shown as the worker shows any; the pass still ends as every pass
        // does, so that its owner hears of it.
        HandOverException(std::current_exception());
    }
    if (FUpdateOpen)
        Synchronize([this] {
            FTree.Nodes().EndUpdate();
            FUpdateOpen = false;
        });
    // Caught apart from the walk, because the handle must still be closed below.
    try {
        FTree.AfterUpdate();
    } catch (...) {
        HandOverException(std::current_exception());
    }
    // Zeroing and closing under one lock means a borrower either finishes first or gets 0.
    std::lock_guard lock(FHandleLock);
    FHandle = 0;
    NWClient().connections().closeConnHandle(handle);
}

void TNWUpdateThread::AddItem(TTreeNodeId Parent, const QStringList &ParentPath,
                              const TTreeItem &Item, int Level, bool StopWhenClosed, bool &Stopped)
{
    const int image = FTree.GetLevelImage(Item.Text, Level);
    // The probe is a server call: it runs here rather than on the main thread.
    const bool placeholder =
        image != PlaceholderImage &&
        FTree.HasChildrenToShow(FHandle, ParentPath + QStringList{Item.Text}).value_or(false);
    CheckStop();
    Synchronize([&] {
        TTreeNodes &nodes = FTree.Nodes();
        // The parent may have been removed or closed during the probe; Stopped tells UpdateLevel
        // to leave the level without deleting anything.
        if ((Parent != 0 && !nodes.Exists(Parent)) ||
            (StopWhenClosed && Parent != 0 && !nodes.IsExpanded(Parent))) {
            Stopped = true;
            return;
        }
        const TTreeNodeId added = nodes.Add(Parent, Item.Text, Item.Data, image);
        if (placeholder)
            nodes.AddPlaceholder(added);
    });
}

void TNWUpdateThread::UpdateLevel(const TTreeNodeInfo &Node, int Level)
{
    CheckStop();
    QList<TTreeNodeInfo> existing;
    bool gone = false;
    Synchronize([&] {
        gone = !FTree.Nodes().Exists(Node.Id);
        existing = FTree.Nodes().Children(Node.Id);
    });
    if (gone)
        return;
    const std::optional<TTreeItems> items = FTree.GetChildItems(FHandle, Node, existing);
    CheckStop();
    const TTreeItems read = items.value_or(TTreeItems());
    const TLevelMerge merge =
        MergeLevel(existing, read,
                   [this](const QString &a, const QString &b, const QVariant &c, const QVariant &d,
                          int e) { return FTree.ItemEqualsNode(a, b, c, d, e); });
    if (items && merge.BracketBeforeSteps)
        OpenBracket();

    if (items) {
        // A level with no children yet is filled even if its node is closed; one that had some
        // stops once the node is closed.
        const bool fresh = existing.isEmpty();
        for (qsizetype first = 0; first < merge.Steps.size();) {
            CheckStop();
            const TMergeStep &step = merge.Steps[first];
            if (step.Node < 0) {
                bool stopped = false;
                AddItem(Node.Id, Node.Path, read[step.Item], Level, !fresh, stopped);
                if (stopped)
                    return;
                ++first;
                continue;
            }
            // A run of matched items is brought up to date in one hand-over, then each has its
            // level walked or is rechecked, in order.
            qsizetype end = first;
            // A run of 600 matched items goes over as 256, 256 and 88.
            while (end < merge.Steps.size() && merge.Steps[end].Node >= 0 &&
                   end - first < MatchedPerHandOver)
                ++end;
            QList<TTreeNodeInfo> now;
            bool stopped = false;
            Synchronize([&] {
                TTreeNodes &nodes = FTree.Nodes();
                for (qsizetype i = first; i < end; ++i) {
                    // A node closed while its level is walked stops the walk of that level,
                    // before anything there is deleted.
                    if (Node.Id != 0 && !nodes.IsExpanded(Node.Id)) {
                        stopped = true;
                        return;
                    }
                    const TMergeStep &matched = merge.Steps[i];
                    const TTreeNodeId id = existing[matched.Node].Id;
                    nodes.SetData(id, read[matched.Item].Data);
                    if (matched.Rename)
                        nodes.SetText(id, read[matched.Item].Text);
                    // Read after the update, so the walk below uses the new text and the current
                    // open state rather than those copied at the start.
                    now.append(nodes.Info(id));
                }
            });
            // Nodes updated before a close was noticed are still walked or rechecked; only then
            // does stopped end the level. Id 0 marks a node that has gone.
            for (const TTreeNodeInfo &node : now) {
                if (node.Id == 0)
                    continue;
                if (node.Expanded)
                    UpdateLevel(node, Level + 1);
                else
                    RecheckNode(node);
            }
            if (stopped)
                return;
            first = end;
        }
    }

    if (merge.BracketBeforeDeletions)
        OpenBracket();
    CheckStop();
    if (!merge.Deletions.isEmpty())
        Synchronize([&] {
            // The indexes point into the copy taken at the start, so deleting one node does not
            // shift the rest.
            for (int index : merge.Deletions)
                FTree.DeleteNode(existing[index].Id);
        });
    // A level that read items keeps them as children: only an empty one may need its
    // placeholder, which saves a hand-over per open node.
    if (Node.Id != 0 && read.isEmpty() && FTree.LevelCanExpand(Level - 1))
        AddExpandPlaceholder(Node);
}

// The child count is checked before the probe to spare a server call, and again afterwards,
// because the node may have gained children or gone while the probe ran.
void TNWUpdateThread::AddExpandPlaceholder(const TTreeNodeInfo &Node)
{
    int children = 0;
    Synchronize([&] { children = FTree.Nodes().ChildCount(Node.Id); });
    if (children > 0 || !FTree.HasChildrenToShow(FHandle, Node.Path).value_or(false))
        return;
    Synchronize([&] {
        TTreeNodes &nodes = FTree.Nodes();
        if (nodes.Exists(Node.Id) && nodes.ChildCount(Node.Id) == 0)
            nodes.AddPlaceholder(Node.Id);
    });
}

// A closed node changes only when the probe disagrees with its child count: true with 0 children
// adds a placeholder, false with 5 removes them, true with 5 changes nothing.
void TNWUpdateThread::RecheckNode(const TTreeNodeInfo &Node)
{
    if (Node.Image == PlaceholderImage)
        return;
    const std::optional<bool> probed = FTree.HasChildrenToShow(FHandle, Node.Path);
    if (!probed || *probed == (Node.ChildCount > 0))
        return;
    const bool has = *probed;
    CheckStop();
    Synchronize([&] {
        TTreeNodes &nodes = FTree.Nodes();
        // The node may have been opened or removed since the probe; an open one is left alone.
        if (!nodes.Exists(Node.Id) || nodes.IsExpanded(Node.Id))
            return;
        if (has && nodes.ChildCount(Node.Id) == 0)
            nodes.AddPlaceholder(Node.Id);
        else if (!has)
            // Children read earlier of a directory that has none now are all gone.
            nodes.RemoveChildren(Node.Id);
    });
}

} // namespace nw
