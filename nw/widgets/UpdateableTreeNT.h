#pragma once
// The view of a tree refreshed in the background (TUpdateableTree): its nodes with their
// images, repainting off inside the nodes' update bracket while it has rows to show, and the
// open and closed state of each node told to the tree, which the background passes follow.
// Main thread only.

#include "nw/BackScans.h"

#include <QtGui/QIcon>
#include <QtWidgets/QTreeView>

namespace nw {

class TTreeImagesModel;

class TUpdateableTreeNT : public QTreeView
{
    Q_OBJECT

public:
    explicit TUpdateableTreeNT(QWidget *Parent = nullptr);
    ~TUpdateableTreeNT() override;

    // The node a row shows; 0 for none.
    TTreeNodeId NodeAt(const QModelIndex &Index) const;
    QModelIndex IndexOfNode(TTreeNodeId Node) const;
    TTreeNodeId CurrentNode() const { return NodeAt(currentIndex()); }

protected:
    // Shows Tree's nodes; called once by the concrete tree's constructor.
    void SetTree(TUpdateableTree &Tree);
    TUpdateableTree *Tree() const { return FTree; }

    // The picture of a node's image index at a depth (0: the top level); an icon's Selected
    // mode is what the selected node shows. Nothing for the placeholder.
    virtual QIcon NodeImage(int Image, int Level) const;
    // The user opens a node: false closes it again.
    virtual bool NodeExpanding(TTreeNodeId Node);
    virtual void NodeCollapsed(TTreeNodeId Node);

private:
    TUpdateableTree *FTree = nullptr;
    TTreeImagesModel *FImages = nullptr;
    // Repainting is off for the update bracket now open.
    bool FFrozen = false;
};

} // namespace nw
