/*
 * Fills a tree widget with the objects of a directory tree or of a server's bindery. Setting a
 * connection or a tree name chooses the mode and fills the top; in directory mode the scanner
 * calls back for each object, which is hung below the parent node noted for the running scan.
 * Nodes with more below them get a placeholder child, replaced by a scan when the node is first
 * opened. Full names are built from the raw names along the parent chain and serve for scanning,
 * selecting and ticking. While the tree is shown, presses elsewhere in the application are
 * reported through OnCancel, as is a lost focus.
 */
#include "nw/widgets/NWObjectsTree.h"

#include "nw/ExThreads.h"
#include "nw/NWObjectsTreeRules.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/udsScanner.h"
#include "nw/widgets/ObjectImages.h"
#include "nwclient/Bindery.h"
#include "nwclient/Client.h"
#include "nwclient/Connections.h"
#include "platform/MessageBox.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QFocusEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <algorithm>

Q_LOGGING_CATEGORY(lcObjectsTree, "nw.objectstree")

namespace nw {

namespace {

// Kept beside the displayed text, which is converted for the screen; names are put together from
// these bytes. The number must differ from the other roles set on the same items.
constexpr int NameRole = Qt::UserRole + 3; // QByteArray: the name as the scanner gave it
constexpr int KindRoot = 1;
constexpr int KindGroup = 4;
constexpr int KindUser = 5;
constexpr int KindTree = 16;
// The drop-down server tree's reference before it names a tree.
constexpr nwc::ConnRef NoParticularConn = nwc::ConnRef(-1);

// Tests text and kind together, so an object that happens to bear the placeholder's text is not
// mistaken for it. Null gives false, so the first child of a childless node can be passed in.
bool IsPlaceholder(const QTreeWidgetItem *Node)
{
    return Node && Node->text(0) == TNWObjectsTree::PlaceholderText &&
           Node->data(0, TNWObjectsTree::KindRole).toInt() == -1;
}

} // namespace

struct TNWObjectsTree::TPrivate
{
    std::unique_ptr<TDSScanner> Scanner;
    nwc::ConnRef ConnRef = 0;
    // Owned here and closed by CloseHandle; 0 means none is open.
    nwc::ConnHandle Handle = 0;
    QByteArray TreeName;
    bool NdsMode = false;
    bool ShowOnlyCx = false;
    bool ShowOnlyOu = false;
    bool ShowAll = false;
    bool ShowRootCx = false;
    bool ShowTree = false;
    bool SpecialObjects = false;
    bool CheckBoxes = false;
    TObjectKinds Kinds = DefaultObjectKinds();
    QPointer<QWidget> PopUpButt;
    QTreeWidgetItem *Parent = nullptr; // the node the running scan adds to; none: the top
    // Holds back the selection signals while the items are removed; Clear sends a single one
    // afterwards.
    bool Clearing = false;
    bool Reading = false; // a node's placeholder is being replaced
    // True while the tree is installed as a filter on the whole application, so that installing
    // and removing stay paired.
    bool Filtering = false;
    // Time stamp of the last mouse press looked at, to know the same press when it reaches a
    // parent widget.
    quint64 LastCancelStamp = 0;

    // The handle is zeroed even if the client library is not there, so a second call does nothing.
    void CloseHandle()
    {
        if (Handle != 0 && HasNWClient())
            NWClient().connections().closeConnHandle(Handle);
        Handle = 0;
    }
};

// The tree's nodes as the path walk sees them.
class TTreeItemNodes : public TPathNodes
{
public:
    explicit TTreeItemNodes(TNWObjectsTree &Tree) : FTree(Tree) {}
    void *First() override { return FTree.topLevelItem(0); }
    void *Next(void *Node) override
    {
        auto *item = static_cast<QTreeWidgetItem *>(Node);
        QTreeWidgetItem *parent = item->parent();
        // A top-level item has no parent, so its sibling comes from the widget. After the last
        // sibling both ways return null, which ends the walk.
        if (!parent)
            return FTree.topLevelItem(FTree.indexOfTopLevelItem(item) + 1);
        return parent->child(parent->indexOfChild(item) + 1);
    }
    void *FirstChild(void *Node) override
    {
        auto *item = static_cast<QTreeWidgetItem *>(Node);
        if (item->childCount() == 0)
            return nullptr;
        // Walking down reads the node's children if they are not yet there, so following a path
        // can start scans.
        FTree.ExpandNode(item);
        QTreeWidgetItem *child = item->child(0);
        // The placeholder is still there when another read is under way and this one was refused;
        // the node then counts as having no children.
        return IsPlaceholder(child) ? nullptr : child;
    }
    QByteArray Text(void *Node) override
    {
        return static_cast<QTreeWidgetItem *>(Node)->data(0, NameRole).toByteArray();
    }
    int Kind(void *Node) override
    {
        return static_cast<QTreeWidgetItem *>(Node)->data(0, TNWObjectsTree::KindRole).toInt();
    }

private:
    TNWObjectsTree &FTree;
};

TNWObjectsTree::TNWObjectsTree(QWidget *parent) : QTreeWidget(parent), d(new TPrivate)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    d->Scanner = std::make_unique<TDSScanner>();
    d->Scanner->SetSyncObjects(true);
    d->Scanner->SetOnObject([this](TDSScanner &, std::uint32_t Flags, std::uint32_t Subordinates,
                                   const QByteArray &Name, const QByteArray &Class) {
        AddObject(true, Flags, Subordinates, Name, Class);
    });
    d->Scanner->SetOnScanEnd([this](TDSScanner &) {
        if (OnScanEnd)
            OnScanEnd();
    });
    d->Scanner->SetOnError([this](TDSScanner &, std::int32_t, const QString &Text) {
        platform::showMessage(platform::MessageKind::Error, Text, platform::MessageButtons::Ok);
        Q_EMIT ScanError(Text);
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!d->Clearing)
            Q_EMIT SelectionChange();
    });
    // Reads the children when a node with a placeholder is opened. If the scan finds nothing, the
    // node is closed again, as it would otherwise stand open and empty.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Node) {
        if (IsPlaceholder(Node->child(0)))
            ReadChildren(Node);
        if (Node->childCount() == 0)
            Node->setExpanded(false);
    });
    // The signal comes after the node has closed, so a refusal has to open it again.
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *Node) {
        if (CanCollapse && !CanCollapse(Node))
            Node->setExpanded(true);
    });
    // Show and hide tell when clicks elsewhere in the application are watched.
    installEventFilter(this);
}

TNWObjectsTree::~TNWObjectsTree()
{
    if (d->Filtering)
        qApp->removeEventFilter(this);
    // The scanner's callbacks use this widget, so it is stopped and destroyed first, while the
    // widget is still whole, and the handle is closed last.
    d->Scanner->StopScan();
    d->Scanner.reset();
    d->CloseHandle();
}

// --- Settings -------------------------------------------------------------------------------

bool TNWObjectsTree::ShowOnlyCx() const
{
    return d->ShowOnlyCx;
}
void TNWObjectsTree::SetShowOnlyCx(bool Value)
{
    // Takes effect with the next fill; nodes already in the tree stay as they are.
    d->ShowOnlyCx = Value;
}
bool TNWObjectsTree::ShowOnlyOu() const
{
    return d->ShowOnlyOu;
}
void TNWObjectsTree::SetShowOnlyOu(bool Value)
{
    d->ShowOnlyOu = Value;
}
bool TNWObjectsTree::ShowAll() const
{
    return d->ShowAll;
}
void TNWObjectsTree::SetShowAll(bool Value)
{
    // A change here reads the tree anew at once, which loses the present nodes and ticks; hence
    // the test for an equal value.
    if (d->ShowAll == Value)
        return;
    d->ShowAll = Value;
    Refill();
}
bool TNWObjectsTree::ShowRootCx() const
{
    return d->ShowRootCx;
}
void TNWObjectsTree::SetShowRootCx(bool Value)
{
    d->ShowRootCx = Value;
}
bool TNWObjectsTree::ShowTree() const
{
    return d->ShowTree;
}
void TNWObjectsTree::SetShowTree(bool Value)
{
    d->ShowTree = Value;
}
void TNWObjectsTree::SetSpecialObjects(bool Value)
{
    d->SpecialObjects = Value;
}
void TNWObjectsTree::SetCheckBoxes(bool Value)
{
    // Boxes come and go with the check state: setting one shows the box, removing the data hides
    // it. Switching on when already on unticks every node.
    d->CheckBoxes = Value;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (!IsPlaceholder(*it)) {
            if (Value)
                (*it)->setCheckState(0, Qt::Unchecked);
            else
                (*it)->setData(0, Qt::CheckStateRole, QVariant());
        }
}
bool TNWObjectsTree::CheckBoxes() const
{
    return d->CheckBoxes;
}
void TNWObjectsTree::SetObjectKinds(const TObjectKinds &Kinds)
{
    d->Kinds = Kinds;
}
const TObjectKinds &TNWObjectsTree::ObjectKinds() const
{
    return d->Kinds;
}
void TNWObjectsTree::SetPopUpButt(QWidget *Button)
{
    d->PopUpButt = Button;
}

// --- Filling --------------------------------------------------------------------------------

void TNWObjectsTree::SetConnRef(nwc::ConnRef Ref)
{
    // The scan adds nodes to the tree about to be cleared, so it is stopped first.
    d->Scanner->StopScan();
    d->ConnRef = Ref;
    // Neither 0 nor NoParticularConn can be opened. With the latter the reference is kept, but the
    // tree stays empty until SetTreeName names one.
    const bool particular = Ref != 0 && Ref != NoParticularConn;
    d->TreeName = particular ? GetTreeName(Ref) : QByteArray();
    d->CloseHandle();
    if (Ref == 0) {
        Clear();
        return;
    }
    THourglass hourglass;
    nwc::ConnHandle handle = 0;
    // A failed open ends like no connection at all: the tree is empty and the handle stays 0.
    if (!particular ||
        NWClient().connections().openConnByReference(Ref, nwc::OpenStateOpen, 0, handle) != 0) {
        Clear();
        return;
    }
    d->Handle = handle;
    // The mode comes from the connection itself and replaces the one of the connection before.
    d->NdsMode = IsNDSConnHandle(handle);
    if (d->NdsMode)
        NdsFill();
    else
        BinderyFill();
}

nwc::ConnRef TNWObjectsTree::ConnRef() const
{
    return d->ConnRef;
}

nwc::ConnHandle TNWObjectsTree::ConnHandle() const
{
    return d->Handle;
}

void TNWObjectsTree::SetTreeName(const QByteArray &TreeName)
{
    // The same name again does not read anything; Refill does that.
    if (TreeName == d->TreeName)
        return;
    d->TreeName = TreeName;
    d->NdsMode = true;
    THourglass hourglass;
    NdsFill();
}

QByteArray TNWObjectsTree::TreeName() const
{
    return d->TreeName;
}
bool TNWObjectsTree::NdsMode() const
{
    return d->NdsMode;
}

void TNWObjectsTree::Clear()
{
    d->Clearing = true;
    // The noted parent is about to be deleted with the other items, so it must not be kept.
    d->Parent = nullptr;
    clear();
    d->Clearing = false;
    Q_EMIT SelectionChange();
}

void TNWObjectsTree::StopScan()
{
    d->Scanner->Stop();
}

void TNWObjectsTree::Refill()
{
    // Directory mode can fill from a tree name without a handle, the bindery needs the handle.
    // With neither, nothing happens.
    if (d->NdsMode && (!d->TreeName.isEmpty() || d->Handle != 0)) {
        THourglass hourglass;
        NdsFill();
    } else if (d->Handle != 0) {
        THourglass hourglass;
        BinderyFill();
    }
}

void TNWObjectsTree::NdsFill()
{
    THourglass hourglass;
    Clear();
    d->Parent = nullptr;
    // With the tree's node shown, it is the parent of what is added next; otherwise the objects go
    // to the top level.
    if (d->ShowTree)
        d->Parent = AddNode(nullptr, d->TreeName, KindTree, 0);
    if (!d->ShowOnlyCx) {
        if (d->ShowRootCx) {
            // These entries do not come from the scanner, hence the false, but they pass the same
            // kind test and filter as scanned objects. They are added before the scan, because
            // ScanChildren resets the parent.
            AddObject(false, 0, 0, "[Root]", {});
            AddObject(false, 0, 0, "[Public]", {});
        }
        if (d->SpecialObjects)
            AddObject(false, 0, 0, "[Supervisor]", "User");
    } else if (d->ShowRootCx) {
        // Beside the tree's node: the containers below the root hang from this one.
        d->Parent = AddNode(nullptr, "[Root]", KindRoot, 0);
    }
    ScanChildren(d->Parent, QByteArray());

    // The tree's node was added first, so it is item 0.
    if (d->ShowTree && topLevelItemCount() > 0)
        ExpandNode(topLevelItem(0));
    // The client's name context is preferred; the one stored for the tree is asked for when that
    // is empty. Selecting it opens the nodes on the way, which may scan several levels.
    QByteArray context = NameContext();
    if (context.isEmpty())
        GetTreeNameContext(d->TreeName, context);
    if (!context.isEmpty()) {
        SelectPath(context);
        if (QTreeWidgetItem *selected = currentItem())
            ExpandNode(selected);
    }
    // Without a context, or if it was not found, one of the first nodes is selected.
    // FallbackSelection gets a count from 0 to 3; a negative answer selects none.
    if (!currentItem()) {
        QList<QTreeWidgetItem *> nodes;
        // Placeholders are no objects to select.
        for (QTreeWidgetItemIterator it(this); *it && nodes.size() < 3; ++it)
            if (!IsPlaceholder(*it))
                nodes << *it;
        const int index = FallbackSelection(int(nodes.size()));
        if (index >= 0)
            setCurrentItem(nodes[index]);
    }
}

void TNWObjectsTree::BinderyFill()
{
    setUpdatesEnabled(false);
    Clear();
    if (!GetServerName(d->ConnRef).isEmpty()) {
        nwc::Bindery &bindery = NWClient().bindery();
        const std::pair<std::uint16_t, int> kinds[] = {{nwc::ObjectTypeUser, KindUser},
                                                       {nwc::ObjectTypeGroup, KindGroup}};
        for (const auto &[type, kind] : kinds) {
            // A kind that is switched off is not asked of the server at all.
            if (!d->Kinds.test(std::size_t(kind)))
                continue;
            // This value starts the scan. Each call then leaves the found object's id here, from
            // which the next goes on; any result but 0 ends the loop, be it the end or an error.
            nwc::ObjectId last = 0xFFFFFFFF;
            nwc::OemString name;
            std::uint16_t found = 0;
            while (bindery.scanObject(d->Handle, "*", type, last, name, found) == 0)
                AddNode(nullptr, name, kind, 0);
        }
        // Sorted by name even if OnCompare is set. The bindery has no levels, so everything stands
        // at the top.
        SortChildren(nullptr, true);
    }
    setUpdatesEnabled(true);
}

void TNWObjectsTree::ScanChildren(QTreeWidgetItem *Node, const QByteArray &Context)
{
    // The scanner's callback does not say where an object belongs; AddObject takes the parent from
    // here.
    d->Parent = Node;
    // Gives the handler the number of subordinates stored when the node was added, before the scan
    // begins.
    if (!d->ShowOnlyCx && Node && OnLongScan)
        OnLongScan(Node->data(0, SubordinatesRole).toInt());
    try {
        if (d->ShowOnlyCx) {
            d->Scanner->ListContainers(d->TreeName, Context, false);
        } else {
            // Painting is off during the scan. The local struct turns it on again in its
            // destructor, so also when the scan throws.
            setUpdatesEnabled(false);
            struct TUpdates
            {
                QWidget *W;
                ~TUpdates() { W->setUpdatesEnabled(true); }
            } updates{this};
            // With ShowAll no class list is passed, so the scan is not narrowed by class.
            d->Scanner->ScanObjects(d->TreeName, Context, d->ShowAll ? nullptr : &DSClasses, false);
        }
    } catch (const EAbort &) {
        // The scan's error has been shown; what it found stays.
    } catch (const std::exception &error) {
        qCWarning(lcObjectsTree) << "scan of" << Context << "failed:" << error.what();
    }
    // Also sorts what a broken-off scan had found. Without OnCompare the nodes keep the order in
    // which they came.
    if (OnCompare)
        SortChildren(Node, false);
    d->Parent = nullptr;
}

void TNWObjectsTree::AddObject(bool FromScanner, std::uint32_t Flags, std::uint32_t Subordinates,
                               const QByteArray &Name, const QByteArray &Class)
{
    // The kind is tested before the filter is called, so the filter sees nothing that would be
    // hidden anyway.
    const int kind = ObjectKindOfScanned(Class);
    if (!KindShown(kind, d->ShowAll, d->Kinds))
        return;
    if (OnFilter && !OnFilter(FilterName(Name, FromScanner, d->Scanner->Context()), Class, kind))
        return;
    QTreeWidgetItem *node = AddNode(d->Parent, Name, kind, int(Subordinates));
    if (OnAddNode)
        OnAddNode();
    // The placeholder gives the node a child and so its expand mark, without reading the level
    // below. The kind -1 and the text together let IsPlaceholder know it.
    if (GetsPlaceholder(Flags, Subordinates)) {
        auto *placeholder = new QTreeWidgetItem(node, QStringList(PlaceholderText));
        placeholder->setData(0, KindRole, -1);
        placeholder->setData(0, NameRole, PlaceholderText.toLatin1());
    }
}

QTreeWidgetItem *TNWObjectsTree::AddNode(QTreeWidgetItem *Parent, const QByteArray &Name, int Kind,
                                         int Subordinates)
{
    // An item made with a parent is appended to it at once, so nodes appear in the order of the
    // calls.
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    node->setText(0, OemToAnsiStr(Name));
    node->setData(0, NameRole, Name);
    node->setData(0, KindRole, Kind);
    node->setData(0, SubordinatesRole, Subordinates);
    node->setIcon(0, ObjectImage(Kind));
    if (d->CheckBoxes)
        node->setCheckState(0, Qt::Unchecked);
    return node;
}

void TNWObjectsTree::SortChildren(QTreeWidgetItem *Parent, bool ByName)
{
    // Items are taken out, sorted and put back. The view forgets which of them were open, so this
    // belongs right after a fill, before anything among them is expanded.
    QList<QTreeWidgetItem *> children = Parent ? Parent->takeChildren() : [this] {
        QList<QTreeWidgetItem *> top;
        while (topLevelItemCount() > 0)
            top << takeTopLevelItem(0);
        return top;
    }();
    // Entries that compare equal keep their order: "bob" and "Bob" stay as they came.
    std::stable_sort(children.begin(), children.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        if (!ByName && OnCompare)
            return OnCompare(a, b) < 0;
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    if (Parent)
        Parent->addChildren(children);
    else
        addTopLevelItems(children);
}

void TNWObjectsTree::ReadChildren(QTreeWidgetItem *Node)
{
    // A second read during the first would change the parent the running scan adds to, and its
    // nodes would land in the wrong place.
    if (d->Reading || !IsPlaceholder(Node->child(0)))
        return;
    d->Reading = true;
    THourglass hourglass;
    // The placeholder goes before the scan. A node in which nothing is found is left without
    // children and is not read again until the tree is refilled.
    qDeleteAll(Node->takeChildren());
    ScanChildren(Node, GetNodeName(Node));
    d->Reading = false;
}

void TNWObjectsTree::ExpandNode(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    // Read first, so that the handler of the expansion finds no placeholder and does not scan. A
    // node without children is not opened.
    ReadChildren(Node);
    if (Node->childCount() > 0)
        Node->setExpanded(true);
}

// --- Names and selection --------------------------------------------------------------------

QByteArray TNWObjectsTree::GetNodeName(QTreeWidgetItem *Node) const
{
    // The chain runs from the node up to the top, innermost name first; NodeName joins it as the
    // mode requires.
    QList<TNodeLink> chain;
    for (QTreeWidgetItem *node = Node; node; node = node->parent())
        chain << TNodeLink(node->data(0, NameRole).toByteArray(), node->data(0, KindRole).toInt());
    return NodeName(chain, d->NdsMode);
}

QTreeWidgetItem *TNWObjectsTree::FindPath(const QByteArray &Name)
{
    TTreeItemNodes nodes(*this);
    // Nodes along the path are read and opened while it is followed, so even a search that fails
    // can change the tree.
    return static_cast<QTreeWidgetItem *>(nw::FindPath(nodes, Name, d->NdsMode));
}

void TNWObjectsTree::SelectPath(const QByteArray &Name)
{
    if (QTreeWidgetItem *node = FindPath(Name)) {
        setCurrentItem(node);
        scrollToItem(node, QAbstractItemView::PositionAtTop);
    }
}

void TNWObjectsTree::CheckPath(const QByteArray &Name)
{
    // Only a node found is ticked: a name not found leaves every tick as it was.
    if (QTreeWidgetItem *node = FindPath(Name))
        node->setCheckState(0, Qt::Checked);
}

QByteArray TNWObjectsTree::DSContext() const
{
    QTreeWidgetItem *node = currentItem();
    if (!node)
        return {};
    // Some selections stand for the container they are in, and the parent's name is then returned.
    // A top-level node has no parent and gives its own name.
    if (SelectionStandsForParent(d->ShowOnlyCx, node->data(0, KindRole).toInt(),
                                 node->childCount() > 0) &&
        node->parent())
        node = node->parent();
    return GetNodeName(node);
}

void TNWObjectsTree::SetDSContext(const QByteArray &Name)
{
    // Leaves the selection and the scroll position alone if the context is already the one asked
    // for.
    if (Name != DSContext())
        SelectPath(Name);
}

QList<std::pair<QByteArray, int>> TNWObjectsTree::GetSelectedNames() const
{
    QList<std::pair<QByteArray, int>> names;
    auto add = [&](QTreeWidgetItem *node) {
        names << std::pair(GetNodeName(node), node->data(0, KindRole).toInt());
    };
    // With boxes shown, the ticks decide and the current node does not matter; without them it is
    // the current node alone. Levels not yet read contribute nothing.
    if (d->CheckBoxes) {
        for (QTreeWidgetItemIterator it(const_cast<TNWObjectsTree *>(this)); *it; ++it)
            if (!IsPlaceholder(*it) && (*it)->checkState(0) == Qt::Checked)
                add(*it);
    } else if (QTreeWidgetItem *node = currentItem()) {
        add(node);
    }
    return names;
}

int TNWObjectsTree::SelCount() const
{
    // Follows the same rule as GetSelectedNames, so the count equals the length of its list.
    if (!d->CheckBoxes)
        return currentItem() ? 1 : 0;
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<TNWObjectsTree *>(this)); *it; ++it)
        if (!IsPlaceholder(*it) && (*it)->checkState(0) == Qt::Checked)
            ++count;
    return count;
}

void TNWObjectsTree::SetTicks(int How)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        // Setting a check state would give the placeholder a box.
        if (IsPlaceholder(*it))
            continue;
        const bool ticked = (*it)->checkState(0) == Qt::Checked;
        // 0 ticks, 1 unticks and any other value inverts.
        const bool tick = How == 0 ? true : How == 1 ? false : !ticked;
        (*it)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    }
}

void TNWObjectsTree::TickAll()
{
    SetTicks(0);
}
void TNWObjectsTree::UntickAll()
{
    SetTicks(1);
}
void TNWObjectsTree::InvertTicks()
{
    SetTicks(2);
}

int TNWObjectsTree::GetVisibleCount() const
{
    int count = 0;
    // Counts a node and, if it is open, its children in turn: one open node with three closed
    // children gives 4. Whether a node is scrolled into view plays no part. The function type is
    // named because the lambda calls itself.
    std::function<void(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *node) {
        ++count;
        if (node->isExpanded())
            for (int i = 0; i < node->childCount(); ++i)
                visit(node->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        visit(topLevelItem(i));
    return count;
}

// --- Cancelling -----------------------------------------------------------------------------

void TNWObjectsTree::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    // Null when no widget of the application has the focus; that counts as lost.
    QWidget *to = QApplication::focusWidget();
    if (d->PopUpButt && to == d->PopUpButt.data())
        return;
    if (to && isAncestorOf(to))
        return;
    // A menu popping up takes the focus for a while only, so it does not cancel.
    if (OnCancel && event->reason() != Qt::PopupFocusReason)
        OnCancel(this);
}

bool TNWObjectsTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::Show && !d->Filtering) {
            qApp->installEventFilter(this);
            d->Filtering = true;
        } else if (event->type() == QEvent::Hide && d->Filtering) {
            qApp->removeEventFilter(this);
            d->Filtering = false;
        }
    }
    if (d->Filtering && watched->isWidgetType() &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto *widget = static_cast<QWidget *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that no widget takes goes on to the parents; it is one click.
        const quint64 stamp = mouse->timestamp();
        // The viewport and the scroll bars are children of the tree, so presses on them count as
        // its own.
        const bool ours = widget == this || isAncestorOf(widget);
        const bool button =
            d->PopUpButt && (widget == d->PopUpButt.data() || d->PopUpButt->isAncestorOf(widget));
        if (stamp != d->LastCancelStamp || stamp == 0) {
            // Noted for presses inside the tree too: one that goes on from there to a parent
            // outside has the same stamp and is not taken for a click elsewhere. A stamp of 0
            // tells nothing apart, so such presses are each handled.
            d->LastCancelStamp = stamp;
            if (!ours && !button && OnCancel)
                OnCancel(widget);
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

} // namespace nw
