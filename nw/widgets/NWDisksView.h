#pragma once
// The disk tree of a server: its volumes and directories (TNWDisksTree) in a tree view, kept
// current by the tree's "Disk Tree Update Thread". Main thread only.

#include "nw/NWDisksTree.h"
#include "nw/widgets/UpdateableTreeNT.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <functional>

namespace nw {

// How a node is about to be drawn; the colours left invalid are the view's own.
struct TNodePaint
{
    bool Selected = false;
    QColor Text;
    QColor Background; // of a selected node
};

class TNWDisksView : public TUpdateableTreeNT
{
    Q_OBJECT

public:
    // Called before each node is drawn, to colour it (BeforeItemPaint).
    using TBeforeItemPaint = std::function<void(TTreeNodeId Node, TNodePaint &Paint)>;

    explicit TNWDisksView(QWidget *Parent = nullptr);
    ~TNWDisksView() override;

    TNWDisksTree &Tree() { return FTree; }

    // See TNWDisksTree.
    void SetConnRef(nwc::ConnRef Ref) { FTree.SetConnRef(Ref); }
    nwc::ConnRef ConnRef() const { return FTree.ConnRef(); }
    void Rescan(bool Wait) { FTree.Rescan(Wait); }
    void RescanNode(TTreeNodeId Node) { FTree.RescanNode(Node); }
    void StopUpdate() { FTree.StopUpdate(); }
    void FreeUpdateThread() { FTree.FreeUpdateThread(); }
    QString GetNodePath(TTreeNodeId Node) const { return FTree.GetNodePath(Node); }
    QByteArray GetSelectedPath() const { return FTree.GetSelectedPath(); }
    TTreeNodeId FindPath(const QString &Path) { return FTree.FindPath(Path); }
    void GoToPath(const QString &Path) { FTree.GoToPath(Path); }
    bool FastExpand() const { return FTree.FastExpand(); }
    void SetFastExpand(bool Fast) { FTree.SetFastExpand(Fast); }

    void SetBeforeItemPaint(TBeforeItemPaint Handler);
    // The colours Node is drawn in, selected or not, after the handler had its say.
    TNodePaint NodePaint(TTreeNodeId Node, bool Selected) const;
    // A directory node's attribute word; 0 for a volume, the placeholder or none.
    std::uint32_t NodeAttributes(TTreeNodeId Node) const;

    // The control that pops the tree up; losing the focus to it is no loss.
    void SetPopupButton(QAbstractButton *Button) { FPopupButton = Button; }
    QAbstractButton *PopupButton() const { return FPopupButton; }

Q_SIGNALS:
    // The selected node changed (0: none).
    void Change(TTreeNodeId Node);
    // The tree lost the keyboard focus to anything but its pop-up button.
    void KillFocus();

protected:
    QIcon NodeImage(int Image, int Level) const override;
    bool NodeExpanding(TTreeNodeId Node) override;
    void NodeCollapsed(TTreeNodeId Node) override;
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &Index,
                                                         const QEvent *Event) const override;
    void focusOutEvent(QFocusEvent *Event) override;
    void drawRow(QPainter *Painter, const QStyleOptionViewItem &Option,
                 const QModelIndex &Index) const override;

private:
    TNWDisksTree FTree;
    QPointer<QAbstractButton> FPopupButton;
    TBeforeItemPaint FBeforeItemPaint;
    bool FFollowingTree = false;
    mutable QIcon FVolumeIcon, FFolderIcon; // made when first drawn, under the theme then set
};

} // namespace nw
