#pragma once
// The directory objects tree: the containers and objects of an NDS tree, or the users and
// groups of a bindery server, with the picture of each object's kind, optional check boxes,
// lazy expansion ("!" placeholders) and selection by dotted name. It owns a directory scanner
// and scans synchronously. Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QTreeWidget>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace nw {

class TDSScanner;

// A set of object kinds (0..255).
using TObjectKinds = std::bitset<256>;
// The kinds shown when ShowAll is off, unless the owner sets others.
TObjectKinds DefaultObjectKinds();
TObjectKinds ObjectKinds(std::initializer_list<int> kinds);

class TNWObjectsTree : public QTreeWidget
{
    Q_OBJECT
public:
    // Node data: the item's text is the object's name as the scanner handed it over.
    static constexpr int KindRole = Qt::UserRole + 1;         // int: the object's kind
    static constexpr int SubordinatesRole = Qt::UserRole + 2; // int: its subordinate count
    static inline const QString PlaceholderText = QStringLiteral("!");

    explicit TNWObjectsTree(QWidget *parent = nullptr);
    ~TNWObjectsTree() override; // stops the scanner and closes the handle it keeps

    // --- Settings (set before filling) -------------------------------------------------------
    bool ShowOnlyCx() const;
    void SetShowOnlyCx(bool Value); // containers only (the scan lists containers)
    bool ShowOnlyOu() const;
    void SetShowOnlyOu(bool Value); // stored only
    bool ShowAll() const;
    void SetShowAll(bool Value); // no class or kind filter; refills the tree when it changes
    bool ShowRootCx() const;
    void SetShowRootCx(bool Value); // "[Root]" (and, with objects, "[Public]") entries
    bool ShowTree() const;
    void SetShowTree(bool Value); // the tree's own node (kind 16) above the containers
    // Show "[Supervisor]" at the root (the object browser's special objects).
    void SetSpecialObjects(bool Value);
    // Tick boxes on every node (state: unchecked / checked); SelCount then counts ticks.
    void SetCheckBoxes(bool Value);
    bool CheckBoxes() const;
    // Classes the scan asks for when neither ShowAll nor ShowOnlyCx is set (OEM names).
    QList<QByteArray> DSClasses;
    void SetObjectKinds(const TObjectKinds &Kinds);
    const TObjectKinds &ObjectKinds() const;
    // The button that drops this tree down: clicks on it do not cancel.
    void SetPopUpButt(QWidget *Button);

    // --- Events ------------------------------------------------------------------------------
    // False drops the object. ObjName: the object's name, followed by "." and the scanner's
    // context when the scanner handed it over and that context is not "[Root]".
    std::function<bool(const QByteArray &ObjName, const QByteArray &ObjClass, int ObjIdx)> OnFilter;
    // The tree lost the focus, or a click went to another control (drop-down use); Sender is
    // that control, or the tree itself.
    std::function<void(QObject *Sender)> OnCancel;
    std::function<void()> OnAddNode; // after each node a scan added
    // Before a node with a known number of subordinates is scanned (not with ShowOnlyCx).
    std::function<void(int MaxSubordinates)> OnLongScan;
    std::function<void()> OnScanEnd; // after each scan
    // Sort order of the nodes: negative, 0, positive as for a compare; none keeps scan order.
    std::function<int(QTreeWidgetItem *A, QTreeWidgetItem *B)> OnCompare;
    // Whether a node may collapse; none: every node may.
    std::function<bool(QTreeWidgetItem *Node)> CanCollapse;

    // --- Filling -----------------------------------------------------------------------------
    // Keeps ref and its tree name; closes the handle it held; a ref other than 0 opens a new
    // handle (wait cursor meanwhile) and fills the tree from NDS or from the bindery, as the
    // handle is NDS-capable or not; 0 only clears. -1 means "no particular connection".
    void SetConnRef(nwc::ConnRef Ref);
    nwc::ConnRef ConnRef() const;
    // The handle the tree opened for its reference; 0 without one.
    nwc::ConnHandle ConnHandle() const;
    // A tree name other than the current one: NDS mode and an NDS fill (wait cursor meanwhile).
    void SetTreeName(const QByteArray &TreeName);
    QByteArray TreeName() const;
    bool NdsMode() const;
    void Clear();
    // Asks a running scan to stop (does not wait).
    void StopScan();

    // --- Names and selection -----------------------------------------------------------------
    // Bindery mode: the node's text. NDS mode: "." + text + the parent's name, upwards; a top
    // node of kind 1 or 16 adds nothing, so "[Root]"-rooted names begin with '.'.
    QByteArray GetNodeName(QTreeWidgetItem *Node) const;
    // Selects the node a (dotted) name names, matching its parts from the right, expanding
    // nodes on the way; nothing happens when a part is not found.
    void SelectPath(const QByteArray &Name);
    // SelectPath, tick the found node, then restore the previous selection.
    void CheckPath(const QByteArray &Name);
    // Read: the container of the selected node (a leaf without children stands for its
    // parent, unless it is of kind 2, 3 or 24); empty without a selection. Write: SelectPath
    // when it differs.
    QByteArray DSContext() const;
    void SetDSContext(const QByteArray &Name);
    // Ticked nodes with check boxes, else the selected node: (GetNodeName, kind).
    QList<std::pair<QByteArray, int>> GetSelectedNames() const;
    int SelCount() const;
    void TickAll();
    void UntickAll();
    void InvertTicks();
    // Nodes that are visible (every parent expanded), counted from the first node.
    int GetVisibleCount() const;
    // Expands the node, reading its children when it holds the placeholder.
    void ExpandNode(QTreeWidgetItem *Node);

Q_SIGNALS:
    // The selection changed (once with no selection after a clear; none while clearing).
    void SelectionChange();
    // A scan's error, already shown to the user in an error box.
    void ScanError(const QString &Text);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Refill();
    void NdsFill();
    void BinderyFill();
    void ScanChildren(QTreeWidgetItem *Node, const QByteArray &Context);
    void ReadChildren(QTreeWidgetItem *Node);
    // The object handler: the scanner's objects (FromScanner) and the fill's fixed entries.
    void AddObject(bool FromScanner, std::uint32_t Flags, std::uint32_t Subordinates,
                   const QByteArray &Name, const QByteArray &Class);
    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QByteArray &Name, int Kind,
                             int Subordinates);
    void SortChildren(QTreeWidgetItem *Parent, bool ByName);
    QTreeWidgetItem *FindPath(const QByteArray &Name);
    void SetTicks(int How);

    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

} // namespace nw
