#pragma once
// The disk tree without its view: a server's mounted volumes (named without ':') at the top
// and their directories below, by ANSI name, each node's object the directory's attribute
// word. A child "..." of image -1 marks a node whose subdirectories exist but were not read.
// The update thread "Disk Tree Update Thread" keeps open nodes current in the background.
//
// Main thread, except the tree's operations of the protocol (TUpdateableTree), which say where
// they run; HasSubdirsH may be called from any thread.

#include "nw/BackScans.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>

namespace nw {

// The image index of a volume or directory node, and of the selected node.
constexpr int DiskNodeImage = 6;
constexpr int DiskSelectedImage = 7;

// Whether the directory or volume root Path (OEM, a volume path) has a subdirectory, hidden and
// system ones included; False on any failure.
bool HasSubdirsH(nwc::ConnHandle Handle, const QByteArray &Path);
// A node's path from its texts: the volume with ':', then the directories ("SYS:PUBLIC\UTIL");
// empty for none.
QString DiskNodePath(const QStringList &Texts);
// The words of a path for finding its node: split at ':' and '\', empty words dropped.
QStringList SplitTreePath(const QString &Path);

class TNWDisksTree : public QObject, public TUpdateableTree
{
    Q_OBJECT

public:
    explicit TNWDisksTree(QObject *Parent = nullptr);
    ~TNWDisksTree() override;

    // -1 only empties the tree; another server fills the top level, waits for it and selects
    // its first volume. The same value again does nothing. A running pass is stopped first.
    void SetConnRef(nwc::ConnRef Ref);
    void Rescan(bool Wait);
    // The subtree of Node; 0 the whole tree.
    void RescanNode(TTreeNodeId Node);
    // A pass from Node (0: the whole tree) of Level; asked for while a pass runs, it waits for
    // that pass to stop, and only the last such request survives.
    void UpdateTree(TTreeNodeId Node, int Level);
    // Waits while a pass runs, serving its hand-overs, with the main window disabled.
    void WaitForUpdate();
    // Stops a running pass, drops a pending one, and waits.
    void StopUpdate();
    void FreeUpdateThread();
    // A pass runs or is about to.
    bool Updating() const;
    TNWUpdateThread *UpdateThread() const { return FUpdateThread.get(); }

    QString GetNodePath(TTreeNodeId Node) const;
    // The selected node's path in the OEM code page; empty when nothing is selected.
    QByteArray GetSelectedPath() const;
    TTreeNodeId Selected() const { return FSelected; }
    // Selects Node (0: nothing) and raises Change; the view follows through SelectionRequested.
    void Select(TTreeNodeId Node);
    // The view's own change of selection: raises Change unless every node is being deleted.
    void SelectionChanged(TTreeNodeId Node);

    TTreeNodeId FindChild(TTreeNodeId Parent, const QString &Text) const;
    // The node of a volume path, a UNC path or a path in any case; nodes on the way whose
    // children were not read are read now, the node found is left as it is (its children are
    // read when it is opened, its placeholder set by the background pass). 0 when a part is
    // missing.
    TTreeNodeId FindPath(const QString &Path);
    // Selects the node of Path, when found, and refreshes the tree; the node's subdirectories
    // are not read here, so that what follows the selection starts at once.
    void GoToPath(const QString &Path);
    // Reads Node's subdirectories now; with Probe each gets its placeholder at once. Does
    // nothing without a connection; a failed listing raises.
    void LoadChildren(TTreeNodeId Node, bool Probe);
    bool HasSubdirs(const QString &Path);
    void ClearNodes();
    bool Clearing() const { return FClearing; }

    // The user opens Node: its children are read when only the placeholder stands for them.
    // False when it has none, and then it stays closed.
    bool Expand(TTreeNodeId Node);
    void Collapse(TTreeNodeId Node);
    // Open nodes list their children without probing each; the background pass probes them.
    bool FastExpand() const { return FFastExpand; }
    void SetFastExpand(bool Fast) { FFastExpand = Fast; }

    // The protocol of the update thread.
    std::optional<TTreeItems> GetChildItems(nwc::ConnHandle Handle, const TTreeNodeInfo &Node,
                                            const QList<TTreeNodeInfo> &Shown) override;
    int GetLevelImage(const QString &ItemText, int Level) const override;
    bool LevelCanExpand(int Level) const override;
    std::optional<bool> HasChildrenToShow(nwc::ConnHandle Handle, const QStringList &Path) override;

Q_SIGNALS:
    // The selection changed (OnChange); 0 for none.
    void Change(TTreeNodeId Node);
    // The view should show Node selected.
    void SelectionRequested(TTreeNodeId Node);

private:
    void PassEnded();

    std::unique_ptr<TNWUpdateThread> FUpdateThread;
    TTreeNodeId FPendingNode = 0;
    int FPendingLevel = 0;
    bool FRescanPending = false;
    bool FFullReload = true;
    bool FFastExpand = true;
    std::atomic<TTreeNodeId> FRescanRoot{0}; // read by the update thread
    bool FClearing = false;
    bool FDestroying = false;
    TTreeNodeId FSelected = 0;
};

} // namespace nw
