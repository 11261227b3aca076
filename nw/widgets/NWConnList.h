#pragma once
// The connection tree of a server (TNWConnTree) in a tree view: connections, users and open
// files in the shape its switches choose, following the server of a TNWConnRefBox and kept
// current by the tree's "Connection Tree Update Thread". Main thread only.

#include "nw/ConnList.h"
#include "nw/widgets/UpdateableTreeNT.h"

#include <QtCore/QPointer>

namespace nw {

class TNWConnRefBox;

class TNWConnList : public TUpdateableTreeNT
{
    Q_OBJECT

public:
    explicit TNWConnList(QWidget *Parent = nullptr);
    ~TNWConnList() override;

    TNWConnTree &Tree() { return FTree; }

    // The server box whose server the tree shows; none shows no server.
    TNWConnRefBox *Connections() const { return FConnections; }
    void SetConnections(TNWConnRefBox *Box) { FConnections = Box; }

    // The switches and the file filter only store; the page reloads.
    bool GroupByName() const { return FTree.GroupByName(); }
    void SetGroupByName(bool On) { FTree.SetGroupByName(On); }
    bool GroupByDir() const { return FTree.GroupByDir(); }
    void SetGroupByDir(bool On) { FTree.SetGroupByDir(On); }
    bool ListOpenFiles() const { return FTree.ListOpenFiles(); }
    void SetListOpenFiles(bool On) { FTree.SetListOpenFiles(On); }
    QString FileFilter() const { return FTree.FileFilter(); }
    void SetFileFilter(const QString &Masks) { FTree.SetFileFilter(Masks); }
    bool SingleExpandOnly() const { return FTree.SingleExpandOnly(); }
    // Switching it on refreshes the whole tree first.
    void SetSingleExpandOnly(bool On);

    // See TNWConnTree.
    void Reload() { FTree.Reload(); }
    // Only while the tree is shown: every node read anew, under the wait cursor.
    void RefreshAll();
    void UpdateTree(TTreeNodeId Node, int Level) { FTree.UpdateTree(Node, Level); }
    void StopUpdate() { FTree.StopUpdate(); }
    void WaitForUpdate() { FTree.WaitForUpdate(); }
    bool IsUpdating() const { return FTree.IsUpdating(); }
    void FreeUpdateThread() { FTree.FreeUpdateThread(); }
    void ClearNodes() { FTree.ClearNodes(); }
    QString GetNodePath(TTreeNodeId Node) const { return FTree.GetNodePath(Node); }
    TTreeNodeId FindTopNode(const QString &Text) const { return FTree.FindTopNode(Text); }
    int ScannedCount() const { return FTree.ScannedCount(); }

Q_SIGNALS:
    // A pass ended and no other follows (OnTerminateScanning).
    void TerminateScanning(TNWConnList *Sender);
    // The selected node changed (0: none); quiet while every node is deleted.
    void Change(TTreeNodeId Node);

protected:
    QIcon NodeImage(int Image, int Level) const override;
    bool NodeExpanding(TTreeNodeId Node) override;
    void NodeCollapsed(TTreeNodeId Node) override;
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;
    void mousePressEvent(QMouseEvent *Event) override;

private:
    TNWConnTree FTree;
    QPointer<TNWConnRefBox> FConnections;
    mutable QIcon FUserIcon, FConnectionIcon, FDirectoryIcon, FFileIcon; // made when first drawn
};

} // namespace nw
