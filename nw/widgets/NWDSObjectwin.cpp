/*
 * Lets the user browse and pick the objects of one server: in a container tree beside a list, in a
 * single tree with ticks, or in a plain list for a bindery server. SetConnRef resets everything
 * and chooses the mode; after that a new current node in the tree gives the list a new context
 * through TreeChange, and the end of the listing arrives in ViewScanEnd. In the list modes picks
 * are either selected rows or entries in Selection: TakeSelection moves rows into Selection,
 * RefreshMarks moves the shown container's entries back, and MarksApplied tells whether that has
 * happened.
 */
#include "nw/widgets/NWDSObjectwin.h"

#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/ObjectImages.h"
#include "nwclient/Client.h"
#include "nwclient/Connections.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <mutex>

namespace nw {

namespace {

// A node of this kind stands for the whole tree: TreeChange labels it with the tree's name and
// lists it under the context "*".
constexpr int KindTree = 16;
// Containers: organizations, organizational units, countries.
constexpr std::initializer_list<int> ContainerKinds = {2, 3, 24};
// A node with more subordinates than this shows the reading progress while it is read.
constexpr int LongScanThreshold = 100;
// NodeAdded also handles waiting events at this pace, so it decides how soon a press on Cancel is
// noticed.
constexpr std::int64_t ReadingRepaintMs = 350;
// The node's tick as the browser last passed it on, to tell a tick from other changes.
constexpr int TickRole = Qt::UserRole + 10;

// Such a child marks a node whose subordinates are not read yet; it has no tick of its own and is
// left out of all tick handling. A null node gives false.
bool IsPlaceholderNode(const QTreeWidgetItem *Node)
{
    return Node && Node->data(0, TNWObjectsTree::KindRole).toInt() == okPlaceholder;
}

QString ContextText(const QByteArray &Context)
{
    return OemToAnsiStr(Context.startsWith('.') ? Context.mid(1) : Context);
}

} // namespace

// State and widgets of the browser. The widgets are not owned here: Qt deletes them with their
// parents, which is after this object is gone.
class TNDSObjectwin::TPrivate
{
public:
    TNDSObjectwin *Q;
    TExLabel *ContextLabel = nullptr;
    QSplitter *Splitter = nullptr;
    TNWObjectsTree *ObjectsTree = nullptr;
    QWidget *ObjectsPanel = nullptr;
    TNWDSView *ObjectsView = nullptr;
    QLabel *ViewStatusPanel = nullptr;
    QWidget *StatusPanel = nullptr;
    QLabel *lbStatus = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *CancelBtn = nullptr;
    QWidget *ViewToolBar = nullptr;
    QToolButton *btViewTree = nullptr;
    QToolButton *btViewDir = nullptr;

    nwc::ConnRef ConnRef = 0;
    // A handle of a bindery server, for the ids of what is picked there.
    nwc::ConnHandle BinderyHandle = 0;
    bool MultiSelect = true;
    bool MultiContainer = false;
    bool SelectContainers = false;
    QStringList ClassFilter;
    mutable std::mutex ExcludeLock; // the list's filter reads it on the scanning thread
    TExcludeList Exclude;
    bool ShowAllObjects = false;
    // What is shown now, as opposed to PrefMode, which is what an NDS connection gets. A bindery
    // server changes Mode alone, so the preference returns with the next NDS server.
    TDSDisplayMode Mode = TDSDisplayMode::dsdmDirectory;
    TDSDisplayMode PrefMode = TDSDisplayMode::dsdmDirectory;
    bool SpecialObjects = false;
    bool ShowDisplayBar = true;
    // Position waiting for the browser to be visible and wide enough; -1 when none waits.
    int PendingSplitterPos = -1;

    // In the list modes these are the picks that are not on rows: those of other containers, and
    // the shown container's own until MarksApplied. In the single tree they are full names under
    // an empty container key.
    TSelectionList Selection;
    // The tree's context at its last change of node; SetPrefDisplayMode returns to it in the other
    // view.
    QByteArray ContextShown;
    // A name to select when the list's listing ends; "*" for all.
    QByteArray SelectName;
    // The shown container's picks from the selection list are on its rows: until then a
    // change of container must not take the rows for the whole of its selection.
    bool MarksApplied = true;
    // Set while the code itself changes ticks, so that TickChanged ignores the itemChanged signals
    // this causes.
    bool Ticking = false;
    // The list's listing is being replaced: the end of the one stopped is no end to act on.
    bool Relisting = false;
    // The progress display is up. Until TreeScanEnd the status line belongs to it and the view
    // buttons stay hidden.
    bool Reading = false;
    int ReadMax = 0;
    int ReadCount = 0;
    std::int64_t ReadTick = 0;

    explicit TPrivate(TNDSObjectwin *Owner) : Q(Owner) {}

    void Build();
    void SetDisplayMode(TDSDisplayMode Mode);
    void UpdateViewButtons();
    void TreeChange();
    void TakeSelection();
    void RefreshMarks();
    void UpdateStatus();
    void ViewScanEnd();
    void ViewUpdate();
    void ApplySelectName();
    void TickChanged(QTreeWidgetItem *Node);
    void PassTick(QTreeWidgetItem *Node, bool Ticked);
    // Tree-wide tick operations: the ticks are set as they are, not passed on.
    void TickAll(int How);
    void LongScan(int MaxSubordinates);
    void NodeAdded();
    void TreeScanEnd();
    void CloseBinderyHandle();
    // The flag covers just the call, so ViewScanEnd ignores an end reported from inside StopScan
    // and acts on later ones.
    void StopListing()
    {
        Relisting = true;
        ObjectsView->StopScan();
        Relisting = false;
    }
    // True keeps the object. The lock is held for the whole test, since SetExcludeObjects may
    // replace the names on the main thread meanwhile.
    bool Filter(const QByteArray &ObjName) const
    {
        std::lock_guard lock(ExcludeLock);
        return !Exclude.Excludes(ObjName);
    }
    QList<QByteArray> ListClasses() const
    {
        QList<QByteArray> classes;
        for (const QString &name : ClassFilter)
            classes << AnsiToOemStr(name);
        return classes;
    }
};

// Creates the parts in order of need: the list is given the finished tree, and UpdateStatus comes
// last because it reads the list's selection and writes to lbStatus.
void TNDSObjectwin::TPrivate::Build()
{
    auto *layout = new QVBoxLayout(Q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    ContextLabel = new TExLabel(Q);
    ContextLabel->setObjectName(QStringLiteral("ContextLabel"));
    ContextLabel->setCursor(Qt::PointingHandCursor);
    ContextLabel->SetEndEllipsis(true);
    ContextLabel->SetLeftMargin(2);
    ContextLabel->TrackStyle = exl_TrackName;
    ContextLabel->TrackColor = Qt::blue;
    // Clicks on a part of the shown context arrive in eventFilter.
    ContextLabel->installEventFilter(Q);
    layout->addWidget(ContextLabel);

    Splitter = new QSplitter(Qt::Horizontal, Q);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    ObjectsTree = new TNWObjectsTree(Splitter);
    ObjectsTree->setObjectName(QStringLiteral("ObjectsTree"));
    ObjectsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ObjectsTree->OnCompare = [](QTreeWidgetItem *A, QTreeWidgetItem *B) {
        return A->text(0).compare(B->text(0), Qt::CaseInsensitive);
    };
    // The top nodes stay open: everything the browser offers hangs from them.
    ObjectsTree->CanCollapse = [](QTreeWidgetItem *Node) { return Node->parent() != nullptr; };
    ObjectsTree->OnFilter = [this](const QByteArray &Name, const QByteArray &, int) {
        return Filter(Name);
    };
    ObjectsTree->OnLongScan = [this](int Max) { LongScan(Max); };
    ObjectsTree->OnAddNode = [this] { NodeAdded(); };
    ObjectsTree->OnScanEnd = [this] { TreeScanEnd(); };
    ObjectsTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *treeClear = new QAction(tr("Clear Selection"), ObjectsTree);
    treeClear->setStatusTip(tr("Clear all selected objects"));
    treeClear->setToolTip(treeClear->statusTip());
    ObjectsTree->addAction(treeClear);
    connect(treeClear, &QAction::triggered, Q, &TNDSObjectwin::ClearSelection);
    connect(ObjectsTree, &TNWObjectsTree::SelectionChange, Q, [this] { TreeChange(); });
    // Sent for each change of a node's data, not just for ticks; TickChanged sorts them out.
    connect(ObjectsTree, &QTreeWidget::itemChanged, Q,
            [this](QTreeWidgetItem *Node, int) { TickChanged(Node); });
    // In the single tree a double click picks a node without children, or a container too when
    // containers may be selected. The node of the tree itself is no pick.
    connect(ObjectsTree, &QTreeWidget::itemDoubleClicked, Q, [this](QTreeWidgetItem *Node, int) {
        const int kind = Node->data(0, TNWObjectsTree::KindRole).toInt();
        if (Mode == TDSDisplayMode::dsdmTree && (SelectContainers || Node->childCount() == 0) &&
            kind != KindTree)
            Q_EMIT Q->ObjectActivated();
    });

    ObjectsPanel = new QWidget(Splitter);
    auto *panel = new QVBoxLayout(ObjectsPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(2);
    ObjectsView = new TNWDSView(ObjectsPanel);
    ObjectsView->setObjectName(QStringLiteral("ObjectsView"));
    ObjectsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ObjectsView->SetObjectsTree(ObjectsTree);
    ObjectsView->SetIncludeContainers(false);
    ObjectsView->horizontalHeader()->setMinimumSectionSize(60);
    ObjectsView->OnFilter = [this](const QByteArray &Name, const QByteArray &, int) {
        return Filter(Name);
    };
    ObjectsView->OnScanEnd = [this] { ViewScanEnd(); };
    ObjectsView->OnUpdate = [this] { ViewUpdate(); };
    ObjectsView->setContextMenuPolicy(Qt::ActionsContextMenu);
    const QString items[] = {tr("Select All"), tr("Clear Selection"), tr("Invert Selection")};
    for (int i = 0; i < 3; ++i) {
        auto *action = new QAction(items[i], ObjectsView);
        ObjectsView->addAction(action);
        connect(action, &QAction::triggered, Q, [this, i] {
            if (i == 0)
                Q->SelectAllObjects();
            else if (i == 1)
                Q->ClearSelection();
            else if (Mode == TDSDisplayMode::dsdmTree)
                TickAll(2);
            else
                ObjectsView->InvertSelection();
            UpdateStatus();
        });
    }
    // Bound to the present selection model. Setting another model on the list would create a new
    // one, and both this connection and the one the destructor cuts would miss it.
    connect(ObjectsView->selectionModel(), &QItemSelectionModel::selectionChanged, Q, [this] {
        UpdateStatus();
        Q_EMIT Q->SelectionChanged();
    });
    connect(ObjectsView, &QAbstractItemView::doubleClicked, Q, [this](const QModelIndex &Index) {
        if (Index.isValid())
            Q_EMIT Q->ObjectActivated();
    });
    panel->addWidget(ObjectsView, 1);
    ViewStatusPanel = new QLabel(ObjectsPanel);
    ViewStatusPanel->setObjectName(QStringLiteral("ViewStatusPanel"));
    ViewStatusPanel->setFrameShape(QFrame::StyledPanel);
    ViewStatusPanel->setFrameShadow(QFrame::Sunken);
    panel->addWidget(ViewStatusPanel);
    Splitter->addWidget(ObjectsTree);
    Splitter->addWidget(ObjectsPanel);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 2);
    layout->addWidget(Splitter, 1);

    StatusPanel = new QWidget(Q);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    auto *status = new QHBoxLayout(StatusPanel);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(4);
    lbStatus = new QLabel(StatusPanel);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    status->addWidget(lbStatus, 1);
    ProgressBar = new QProgressBar(StatusPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setMaximumWidth(160);
    ProgressBar->hide();
    status->addWidget(ProgressBar);
    CancelBtn = new QPushButton(tr("Cancel"), StatusPanel);
    CancelBtn->setObjectName(QStringLiteral("_CancelBtn_"));
    CancelBtn->hide();
    connect(CancelBtn, &QPushButton::clicked, ObjectsTree, &TNWObjectsTree::StopScan);
    status->addWidget(CancelBtn);
    ViewToolBar = new QWidget(StatusPanel);
    ViewToolBar->setObjectName(QStringLiteral("ViewToolBar"));
    auto *buttons = new QHBoxLayout(ViewToolBar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // A button group is exclusive by default, so exactly one button is checked when clicked
    // arrives and looking at btViewTree is enough.
    auto *group = new QButtonGroup(ViewToolBar);
    auto makeButton = [&](const char *Name, const char *Icon, const QString &Hint) {
        auto *button = new QToolButton(ViewToolBar);
        button->setObjectName(QString::fromLatin1(Name));
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(Icon)));
        button->setToolTip(Hint);
        button->setCheckable(true);
        button->setAutoRaise(true);
        group->addButton(button);
        buttons->addWidget(button);
        connect(button, &QToolButton::clicked, Q, [this] {
            Q->SetPrefDisplayMode(btViewTree->isChecked() ? TDSDisplayMode::dsdmTree
                                                          : TDSDisplayMode::dsdmDirectory);
        });
        return button;
    };
    btViewTree = makeButton("btViewTree", "view-list-tree", tr("View NDS as single tree"));
    btViewDir = makeButton("btViewDir", "view-sidetree", tr("Explore NDS tree in split view"));
    // Emits toggled but not clicked, so SetPrefDisplayMode does not run while the browser is being
    // built.
    btViewDir->setChecked(true);
    status->addWidget(ViewToolBar);
    layout->addWidget(StatusPanel);
    UpdateStatus();
}

// Sets up the parts for a mode without carrying over picks or context; SetPrefDisplayMode does
// that. For an NDS server SetConnRef calls it before the tree gets its connection, so that the
// tree is read with these settings.
void TNDSObjectwin::TPrivate::SetDisplayMode(TDSDisplayMode NewMode)
{
    Mode = NewMode;
    switch (Mode) {
    case TDSDisplayMode::dsdmBindery:
        ObjectsTree->hide();
        ObjectsPanel->show();
        break;
    case TDSDisplayMode::dsdmDirectory: {
        ObjectsTree->SetShowOnlyCx(true);
        ObjectsTree->DSClasses.clear();
        ObjectsTree->SetSpecialObjects(false);
        ObjectsTree->SetShowRootCx(false);
        ObjectsTree->SetCheckBoxes(false);
        ObjectsTree->setRootIsDecorated(false);
        ObjectsTree->SetShowTree(SpecialObjects);
        ObjectsTree->show();
        ObjectsPanel->show();
        // A width of 1000 gives 333 and 667; taking the rest by subtraction keeps the sum exact.
        // Without a width yet, the stretch factors of Build do the dividing.
        const int width = Splitter->width();
        if (width > 0)
            Splitter->setSizes({width / 3, width - width / 3});
        break;
    }
    case TDSDisplayMode::dsdmTree: {
        // The container classes are added because the wanted objects hang below containers, which
        // the filter would otherwise hide. An empty filter stays empty: the three alone would turn
        // it into a filter for containers.
        QList<QByteArray> classes = ListClasses();
        if (!classes.isEmpty())
            classes << "Country"
                    << "Organization"
                    << "Organizational Unit";
        ObjectsTree->DSClasses = classes;
        ObjectsTree->SetSpecialObjects(SpecialObjects);
        ObjectsTree->SetShowRootCx(SpecialObjects);
        ObjectsTree->SetShowTree(!SpecialObjects);
        ObjectsTree->SetShowOnlyCx(false);
        ObjectsTree->setRootIsDecorated(true);
        ObjectsTree->SetCheckBoxes(MultiSelect);
        ObjectsView->Clear();
        ObjectsPanel->hide();
        ObjectsTree->show();
        break;
    }
    }
    UpdateViewButtons();
}

void TNDSObjectwin::TPrivate::UpdateViewButtons()
{
    ViewToolBar->setVisible(ShowDisplayBar && Mode != TDSDisplayMode::dsdmBindery && !Reading);
}

// Runs on each change of the tree's selection. In the split view it puts the old container's picks
// away, then points the list at the new one; in the single tree only the context line follows.
void TNDSObjectwin::TPrivate::TreeChange()
{
    ContextShown = ObjectsTree->DSContext();
    QTreeWidgetItem *node = ObjectsTree->currentItem();
    if (Mode == TDSDisplayMode::dsdmDirectory && node) {
        // Has to come before the list gets its new context: rows and DSContext still belong to the
        // container being left. Without MultiContainer its selected rows are not kept.
        if (MultiContainer)
            TakeSelection();
        const bool treeNode = node->data(0, TNWObjectsTree::KindRole).toInt() == KindTree;
        StopListing();
        // Decided before the list gets its context, because ViewScanEnd looks at it when the
        // listing ends. With no earlier picks for this container there is nothing to wait for.
        MarksApplied = !Selection.HasContainer(ContainerKey(treeNode ? "*" : ContextShown));
        ObjectsView->SetDSContext(treeNode ? QByteArrayLiteral("*") : ContextShown);
        ContextLabel->setText(treeNode ? OemToAnsiStr(ObjectsTree->TreeName())
                                       : ContextText(ContextShown));
    } else if (Mode == TDSDisplayMode::dsdmTree) {
        ContextLabel->setText(ContextText(ContextShown));
    }
    UpdateStatus();
    Q_EMIT Q->SelectionChanged();
}

// Copies what is picked on screen into Selection, replacing what was stored for the same place so
// that repeated calls do not pile up. The rows stay selected; until RefreshMarks or a new listing
// the picks therefore exist twice.
void TNDSObjectwin::TPrivate::TakeSelection()
{
    if (Mode == TDSDisplayMode::dsdmTree) {
        Selection.ClrContainer({});
        for (const auto &[name, kind] : ObjectsTree->GetSelectedNames())
            if (!name.isEmpty())
                Selection.AddObj(name.startsWith('.') ? name.mid(1) : name, {}, kind);
        // When containers cannot be picked, a ticked one merely passes its tick down and is no
        // result itself.
        if (!SelectContainers)
            Selection.RemoveKinds({}, ContainerKinds);
        return;
    }
    // A split view between two listings has no rows to take.
    if (Mode == TDSDisplayMode::dsdmDirectory && ObjectsView->DSContext().isEmpty())
        return;
    // Say the container has A and B stored. If its marks are not applied yet and row C is
    // selected, the result is A, B and C; if they are applied and rows B and C are selected, it is
    // B and C.
    const QByteArray key = ContainerKey(ObjectsView->DSContext());
    // Until the listing has shown the container's earlier picks on its rows, they are kept:
    // the rows picked meanwhile are added to them.
    if (MarksApplied)
        Selection.ClrContainer(key);
    for (const QModelIndex &row : ObjectsView->selectionModel()->selectedRows()) {
        const TDSObjInfo info = ObjectsView->Objects().At(row.row());
        if (!info.Name.isEmpty())
            Selection.AddObj(info.Name, key, info.Kind);
    }
}

// Moves the shown container's picks from Selection to the rows. They leave Selection because
// UpdateStatus would count them twice; a stored name that has no row in the listing is dropped
// with them. Run it once the listing is complete, or names still to come are lost.
void TNDSObjectwin::TPrivate::RefreshMarks()
{
    const QByteArray key = ContainerKey(ObjectsView->DSContext());
    if (Mode != TDSDisplayMode::dsdmTree && Selection.HasContainer(key)) {
        QVector<bool> marks(ObjectsView->Model().Count(), false);
        for (int row = 0; row < marks.size(); ++row)
            marks[row] = Selection.Contains(key, ObjectsView->Objects().At(row).Name);
        // Otherwise each selected row would run UpdateStatus and emit SelectionChanged. The view
        // does not hear of the changes either, which is why the viewport is repainted by hand
        // below.
        const QSignalBlocker blocker(ObjectsView->selectionModel());
        ObjectsView->clearSelection();
        for (int row = 0; row < marks.size(); ++row)
            if (marks[row])
                ObjectsView->selectionModel()->select(ObjectsView->Model().index(row),
                                                      QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
        Selection.ClrContainer(key);
        ObjectsView->viewport()->update();
    }
    MarksApplied = true;
    UpdateStatus();
}

// Does nothing while the progress text is up; TreeScanEnd calls it again afterwards.
void TNDSObjectwin::TPrivate::UpdateStatus()
{
    if (Reading)
        return;
    int count = 0;
    if (Mode == TDSDisplayMode::dsdmTree) {
        count = ObjectsTree->SelCount();
    } else {
        // Rows already among the shown container's picks are counted once.
        const QByteArray key = ContainerKey(ObjectsView->DSContext());
        // Example: 3 objects are stored, 2 of them for the shown container and not yet on its
        // rows. With one of those 2 and one new row selected, only the new row is added, which
        // makes 4.
        count = Selection.ObjectsCount();
        for (const QModelIndex &row : ObjectsView->selectionModel()->selectedRows())
            if (MarksApplied || !Selection.Contains(key, ObjectsView->Objects().At(row.row()).Name))
                ++count;
    }
    lbStatus->setText(tr("%1 objects selected").arg(count));
}

void TNDSObjectwin::TPrivate::ViewScanEnd()
{
    if (Relisting)
        return;
    // The marks go before ApplySelectName, because RefreshMarks can clear the rows and would take
    // away the selection made by name.
    if (MultiContainer || !MarksApplied)
        RefreshMarks();
    ViewStatusPanel->setText(tr("  Objects: %1").arg(ObjectsView->Model().Count()));
    ViewStatusPanel->setStyleSheet({});
    ApplySelectName();
    UpdateStatus();
}

// A request is good for one attempt: it is forgotten even if no row has the name or the single
// tree is shown.
void TNDSObjectwin::TPrivate::ApplySelectName()
{
    if (Mode != TDSDisplayMode::dsdmTree && !SelectName.isEmpty()) {
        if (SelectName == "*")
            ObjectsView->SelectAll();
        else
            ObjectsView->SelectByName(SelectName);
    }
    SelectName.clear();
}

// Keeps the count current during a listing, in blue; ViewScanEnd takes the colour away.
void TNDSObjectwin::TPrivate::ViewUpdate()
{
    ViewStatusPanel->setText(tr("  Objects: %1").arg(ObjectsView->Model().Count()));
    ViewStatusPanel->setStyleSheet(ObjectsView->IsScanning() ? QStringLiteral("color: blue")
                                                             : QString());
}

// Finds the real ticks among the changes of a node by comparing its check state with the one kept
// in TickRole. A changed text or icon leaves the two equal and ends here.
void TNDSObjectwin::TPrivate::TickChanged(QTreeWidgetItem *Node)
{
    if (Ticking || !ObjectsTree->CheckBoxes() || IsPlaceholderNode(Node))
        return;
    const bool ticked = Node->checkState(0) == Qt::Checked;
    if (Node->data(0, TickRole).toBool() == ticked)
        return;
    // Storing TickRole and ticking the children both emit itemChanged again; the flag stops those
    // calls at the top.
    Ticking = true;
    Node->setData(0, TickRole, ticked);
    // With SelectContainers a tick means the container itself, so nothing below it is touched.
    if (Mode == TDSDisplayMode::dsdmTree && !SelectContainers)
        PassTick(Node, ticked);
    Ticking = false;
    UpdateStatus();
    Q_EMIT Q->SelectionChanged();
}

// Gives a node's tick to its children and on down the branch. The caller must have set Ticking.
// Ticking a container high up can read its whole branch, since each unread container met on the
// way is expanded.
void TNDSObjectwin::TPrivate::PassTick(QTreeWidgetItem *Node, bool Ticked)
{
    // An unread node has nothing below it that could be ticked, so removing a tick ends here;
    // setting one needs the children read first.
    if (Node->childCount() > 0 && IsPlaceholderNode(Node->child(0))) {
        if (!Ticked)
            return;
        ObjectsTree->ExpandNode(Node);
    }
    const Qt::CheckState state = Ticked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem *child = Node->child(i);
        if (IsPlaceholderNode(child) || child->checkState(0) == state)
            continue;
        child->setCheckState(0, state);
        child->setData(0, TickRole, Ticked);
        if (child->childCount() > 0)
            PassTick(child, Ticked);
    }
}

// How is 0 to tick, 1 to untick, anything else to invert. Emits no SelectionChanged; callers that
// need it do so themselves.
void TNDSObjectwin::TPrivate::TickAll(int How)
{
    Ticking = true;
    if (How == 0)
        ObjectsTree->TickAll();
    else if (How == 1)
        ObjectsTree->UntickAll();
    else
        ObjectsTree->InvertTicks();
    // The changes above went past TickChanged, so TickRole is brought in line here. If it were
    // not, the next change of a node's text would look like a tick by the user.
    for (QTreeWidgetItemIterator it(ObjectsTree); *it; ++it)
        if (!IsPlaceholderNode(*it))
            (*it)->setData(0, TickRole, (*it)->checkState(0) == Qt::Checked);
    Ticking = false;
    UpdateStatus();
}

// Called with the number of subordinates before a node is read. 100 shows nothing, 101 brings up
// the progress bar and Cancel.
void TNDSObjectwin::TPrivate::LongScan(int MaxSubordinates)
{
    if (Mode != TDSDisplayMode::dsdmTree || MaxSubordinates <= LongScanThreshold)
        return;
    Reading = true;
    ReadMax = MaxSubordinates;
    ReadCount = 0;
    ReadTick = TickCount();
    ProgressBar->setValue(0);
    ProgressBar->show();
    CancelBtn->show();
    // NodeAdded handles events in the middle of reading, so a click could otherwise change the
    // tree while it is being filled.
    ObjectsTree->setEnabled(false);
    ContextLabel->setEnabled(false);
    UpdateViewButtons();
    lbStatus->setText(tr("Reading: %1 from %2").arg(0).arg(ReadMax));
}

void TNDSObjectwin::TPrivate::NodeAdded()
{
    if (!Reading)
        return;
    ++ReadCount;
    const std::int64_t now = TickCount();
    if (now - ReadTick <= ReadingRepaintMs)
        return;
    ReadTick = now;
    // 250 of 1000 gives 25. ReadMax cannot be 0 here, as LongScan sets Reading only above its
    // threshold.
    ProgressBar->setValue(int(std::lround(double(ReadCount) * 100.0 / double(ReadMax))));
    lbStatus->setText(tr("Reading: %1 from %2").arg(ReadCount).arg(ReadMax));
    // Cancel must be pressable while the tree reads on this thread.
    QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

// Also called after scans that showed no progress, which end at the first test.
void TNDSObjectwin::TPrivate::TreeScanEnd()
{
    if (!Reading)
        return;
    // Cleared first, because UpdateViewButtons and UpdateStatus both look at it.
    Reading = false;
    ContextLabel->setEnabled(true);
    ObjectsTree->setEnabled(true);
    CancelBtn->hide();
    ProgressBar->hide();
    UpdateViewButtons();
    UpdateStatus();
}

// The client may already be gone when the browser is destroyed; the handle is then just forgotten.
// A second call does nothing.
void TNDSObjectwin::TPrivate::CloseBinderyHandle()
{
    if (BinderyHandle != 0 && HasNWClient())
        NWClient().connections().closeConnHandle(BinderyHandle);
    BinderyHandle = 0;
}

// --- The browser ----------------------------------------------------------------------------

TNDSObjectwin::TNDSObjectwin(QWidget *Parent) : QWidget(Parent), d(new TPrivate(this))
{
    d->Build();
    d->SetDisplayMode(TDSDisplayMode::dsdmDirectory);
}

TNDSObjectwin::~TNDSObjectwin()
{
    // The parts outlive the private part by a little: nothing of theirs may reach it then.
    d->ObjectsView->selectionModel()->disconnect(this);
    d->ObjectsView->disconnect(this);
    d->ObjectsTree->disconnect(this);
    d->ObjectsTree->OnFilter = nullptr;
    d->ObjectsTree->OnLongScan = nullptr;
    d->ObjectsTree->OnAddNode = nullptr;
    d->ObjectsTree->OnScanEnd = nullptr;
    // Stands between the two groups on purpose: the list's filter is called on the scanning
    // thread, so the scan has to be stopped before its OnFilter is taken away.
    StopScans();
    d->ObjectsView->OnScanEnd = nullptr;
    d->ObjectsView->OnUpdate = nullptr;
    d->ObjectsView->OnFilter = nullptr;
    d->CloseBinderyHandle();
}

nwc::ConnRef TNDSObjectwin::ConnRef() const
{
    return d->ConnRef;
}

// Starts the browser afresh, also for the connection it already has: SetPrefDisplayMode uses that
// to rebuild the view. Stored picks are dropped only when the connection differs.
void TNDSObjectwin::SetConnRef(nwc::ConnRef Ref)
{
    if (Ref != d->ConnRef)
        d->Selection.Clear();
    d->ConnRef = Ref;
    d->SelectName.clear();
    d->MarksApplied = true;
    d->CloseBinderyHandle();
    d->StopListing();
    d->ObjectsView->SetDSContext({});
    d->ObjectsView->DSClasses = d->ListClasses();
    d->ObjectsTree->Clear();
    d->ContextLabel->setText({});
    d->ViewStatusPanel->setText(tr("  Objects: %1").arg(0));
    if (Ref != 0 && IsNDSConnection(Ref)) {
        d->SetDisplayMode(d->PrefMode);
        d->ContextLabel->TrackStyle = exl_TrackName;
        d->ContextLabel->setCursor(Qt::PointingHandCursor);
        // The list gets the connection before the tree, so that it has its server when a change of
        // the tree's node gives it a context.
        d->ObjectsView->SetConnRef(Ref);
        d->ObjectsTree->SetConnRef(Ref);
    } else {
        d->ObjectsTree->SetConnRef(0);
        d->SetDisplayMode(TDSDisplayMode::dsdmBindery);
        d->ContextLabel->TrackStyle = exl_TrackNone;
        d->ContextLabel->setCursor(Qt::ArrowCursor);
        d->ContextLabel->setText(tr("Bindery objects"));
        if (Ref != 0) {
            ConnHandleScope scope(Ref);
            // The scope's handle lasts only for this block; the one opened here stays open for
            // GetConnHandle until CloseBinderyHandle.
            if (scope.IsOpen())
                NWClient().connections().openConnByReference(Ref, nwc::OpenStateOpen, 0,
                                                             d->BinderyHandle);
        }
        d->ObjectsView->SetConnRef(Ref);
    }
    d->UpdateStatus();
}

void TNDSObjectwin::SetMultiSelect(bool Value)
{
    d->MultiSelect = Value;
    d->ObjectsView->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    // In the other modes the value waits for SetDisplayMode, which sets the check boxes on
    // entering the single tree.
    if (d->Mode == TDSDisplayMode::dsdmTree)
        d->ObjectsTree->SetCheckBoxes(Value);
}

void TNDSObjectwin::SetMultiContainer(bool Value)
{
    d->MultiContainer = Value;
}

void TNDSObjectwin::SetSelectContainers(bool Value)
{
    d->SelectContainers = Value;
    d->ObjectsView->SetIncludeContainers(Value);
}

void TNDSObjectwin::SetClassFilter(const QStringList &Classes)
{
    d->ClassFilter = Classes;
    // In the single tree the new filter is just stored; SetDisplayMode hands it to the tree the
    // next time it runs.
    if (d->Mode != TDSDisplayMode::dsdmTree)
        d->ObjectsView->DSClasses = d->ListClasses();
}

QStringList TNDSObjectwin::ClassFilter() const
{
    return d->ClassFilter;
}

// Counts for names filtered from now on; rows and nodes already shown stay.
void TNDSObjectwin::SetExcludeObjects(const QStringList &Names)
{
    std::lock_guard lock(d->ExcludeLock);
    d->Exclude.Set(Names);
}

void TNDSObjectwin::SetShowAllObjects(bool Value)
{
    d->ShowAllObjects = Value;
    d->ObjectsTree->SetShowAll(Value);
}

bool TNDSObjectwin::ShowAllObjects() const
{
    return d->ShowAllObjects;
}

TDSDisplayMode TNDSObjectwin::DisplayMode() const
{
    return d->Mode;
}

TDSDisplayMode TNDSObjectwin::PrefDisplayMode() const
{
    return d->PrefMode;
}

// Switches between split view and single tree, taking context and picks along. Both have to be
// read before PrefMode and the connection are set anew, since that empties the views they come
// from.
void TNDSObjectwin::SetPrefDisplayMode(TDSDisplayMode Mode)
{
    // A click has already moved the check mark, so the buttons are first put back to the mode in
    // force; the early return then leaves them right.
    d->btViewTree->setChecked(d->PrefMode == TDSDisplayMode::dsdmTree);
    d->btViewDir->setChecked(d->PrefMode != TDSDisplayMode::dsdmTree);
    if (Mode == TDSDisplayMode::dsdmBindery || Mode == d->PrefMode)
        return;
    const QByteArray context = d->ContextShown;
    // The picks go over to the other view.
    const QList<TSelectedObject> picked =
        d->ConnRef != 0 ? GetSelectedObjects() : QList<TSelectedObject>();
    d->PrefMode = Mode;
    d->btViewTree->setChecked(Mode == TDSDisplayMode::dsdmTree);
    d->btViewDir->setChecked(Mode != TDSDisplayMode::dsdmTree);
    if (d->ConnRef == 0) {
        d->SetDisplayMode(Mode);
        return;
    }
    SetConnRef(d->ConnRef);
    // A bindery server has just the one view; the preference is stored for later.
    if (d->Mode == TDSDisplayMode::dsdmBindery)
        return;
    if (!context.isEmpty())
        d->ObjectsTree->SetDSContext(context);
    if (d->Mode == TDSDisplayMode::dsdmTree)
        d->ObjectsTree->ExpandNode(d->ObjectsTree->currentItem());
    // Comes last: the picks need the nodes and the listing of the restored context.
    if (!picked.isEmpty())
        SetSelection(picked);
}

void TNDSObjectwin::SetShowStatusLine(bool Value)
{
    d->StatusPanel->setVisible(Value);
}

// A waiting position is reported as if it were set, so saving the layout of a browser that was not
// shown yet does not lose it.
int TNDSObjectwin::SplitterPos() const
{
    if (d->PendingSplitterPos >= 0)
        return d->PendingSplitterPos;
    return d->Splitter->sizes().value(0);
}

void TNDSObjectwin::SetSplitterPos(int Pos)
{
    if (Pos <= 0)
        return;
    // Before the browser has its width the position waits for it.
    if (!isVisible() || width() <= 50) {
        d->PendingSplitterPos = Pos;
        return;
    }
    // Leaves more than 50 pixels for the list: at a width of 400, 349 is taken and 350 is ignored.
    if (Pos >= width() - 50)
        return;
    d->PendingSplitterPos = -1;
    d->Splitter->setSizes({Pos, d->Splitter->width() - Pos});
}

void TNDSObjectwin::SetSpecialObjects(bool Value)
{
    // Takes effect with the next SetDisplayMode, which reads it for the tree's settings.
    d->SpecialObjects = Value;
}

void TNDSObjectwin::SetShowDisplayBar(bool Value)
{
    d->ShowDisplayBar = Value;
    d->UpdateViewButtons();
}

bool TNDSObjectwin::IsNDS() const
{
    return d->Mode != TDSDisplayMode::dsdmBindery;
}

// Goes to a container and selects an object in it; an empty Context means the top node. In the
// split view the name waits in SelectName for the end of the listing, so it is stored before the
// tree moves.
void TNDSObjectwin::SelectContext(const QByteArray &Context, const QByteArray &ObjectName)
{
    if (d->Mode != TDSDisplayMode::dsdmTree)
        d->SelectName = ObjectName;
    if (d->Mode != TDSDisplayMode::dsdmBindery) {
        if (Context.isEmpty()) {
            if (d->ObjectsTree->topLevelItemCount() > 0)
                d->ObjectsTree->setCurrentItem(d->ObjectsTree->topLevelItem(0));
        } else if (d->Mode == TDSDisplayMode::dsdmTree && !ObjectName.isEmpty()) {
            // In the single tree the object is a node itself: "ADMIN" in "LAB.ORG" is reached as
            // "ADMIN.LAB.ORG".
            d->ObjectsTree->SetDSContext(ObjectName + '.' + Context);
        } else {
            d->ObjectsTree->SetDSContext(Context);
        }
    }
    // A listing that ended before the name was asked for never selects it on its own.
    if (!d->ObjectsView->IsScanning())
        d->ApplySelectName();
}

// Gathers the picks of all containers by moving the rows into Selection for a moment.
QList<TSelectedObject> TNDSObjectwin::GetSelectedObjects()
{
    d->TakeSelection();
    const QList<TSelectedObject> objects = d->Selection.GetAllObjects();
    // Moves the shown container's picks back to its rows. Before the marks are applied this must
    // wait for the end of the listing, as names not listed yet would be dropped.
    if (d->MarksApplied)
        d->RefreshMarks();
    return objects;
}

void TNDSObjectwin::SetSelection(const QList<TSelectedObject> &Objects)
{
    // RefreshMarks needs the complete listing. Events are handled during the wait, so other code
    // of the program can run before this returns.
    while (d->ObjectsView->IsScanning())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    d->Selection.Clear();
    if (d->Mode == TDSDisplayMode::dsdmTree && !d->ObjectsTree->CheckBoxes()) {
        // One pick: the tree's selection.
        if (!Objects.isEmpty())
            d->ObjectsTree->SelectPath(Objects.first().FullName());
        d->UpdateStatus();
        return;
    }
    if (d->Mode == TDSDisplayMode::dsdmTree) {
        d->TickAll(1);
        // Set again because TickAll has just cleared it. Without it, each ticked container would
        // pass its tick on to everything below.
        d->Ticking = true;
        for (const TSelectedObject &object : Objects)
            d->ObjectsTree->CheckPath(object.FullName());
        for (QTreeWidgetItemIterator it(d->ObjectsTree); *it; ++it)
            if (!IsPlaceholderNode(*it))
                (*it)->setData(0, TickRole, (*it)->checkState(0) == Qt::Checked);
        d->Ticking = false;
        d->UpdateStatus();
        return;
    }
    for (const TSelectedObject &object : Objects) {
        // A full name without its container key is taken apart at its first dot.
        const TSelectedObject split =
            object.Container.isEmpty() ? SplitObjectName(object.Name, object.Kind) : object;
        d->Selection.AddObj(split.Name, split.Container, split.Kind);
    }
    // Puts the shown container's picks on its rows; those of other containers stay in Selection
    // until their container is shown.
    d->RefreshMarks();
}

// During a listing the request is kept as "*" and carried out by ApplySelectName at its end, so
// rows still to come are included. A single tree without check boxes holds one pick and is left
// alone.
void TNDSObjectwin::SelectAllObjects()
{
    if (d->Mode == TDSDisplayMode::dsdmTree) {
        if (d->ObjectsTree->CheckBoxes())
            d->TickAll(0);
        return;
    }
    if (d->ObjectsView->IsScanning())
        d->SelectName = "*";
    else
        d->ObjectsView->SelectAll();
}

// Empties both places where picks are kept, so picks in containers not shown go as well.
void TNDSObjectwin::ClearSelection()
{
    d->Selection.Clear();
    if (d->Mode == TDSDisplayMode::dsdmTree)
        d->TickAll(1);
    else
        d->ObjectsView->ClearSelection();
    d->UpdateStatus();
    Q_EMIT SelectionChanged();
}

// The handle stays with the browser: for a bindery server the next SetConnRef closes it, so
// callers should ask again instead of keeping it.
nwc::ConnHandle TNDSObjectwin::GetConnHandle() const
{
    return d->Mode == TDSDisplayMode::dsdmBindery ? d->BinderyHandle : d->ObjectsTree->ConnHandle();
}

void TNDSObjectwin::StopScans()
{
    d->ObjectsTree->StopScan();
    d->ObjectsView->StopScan();
}

TNWObjectsTree *TNDSObjectwin::ObjectsTree() const
{
    return d->ObjectsTree;
}

TNWDSView *TNDSObjectwin::ObjectsView() const
{
    return d->ObjectsView;
}

QString TNDSObjectwin::StatusText() const
{
    return d->lbStatus->text();
}

// Applies a waiting splitter position once there is room. One that does not fit the width reached
// is dropped, not kept for a later resize.
void TNDSObjectwin::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (d->PendingSplitterPos >= 0 && isVisible() && width() > 50) {
        const int pos = d->PendingSplitterPos;
        d->PendingSplitterPos = -1;
        if (pos < width() - 50)
            d->Splitter->setSizes({pos, d->Splitter->width() - pos});
    }
}

// A click on a part of the context line moves the tree to that container, and the list follows
// through TreeChange. The label shows converted text, so the part is turned back into the server's
// character set. The event itself is passed on.
bool TNDSObjectwin::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == d->ContextLabel && Event->type() == QEvent::MouseButtonRelease &&
        d->ContextLabel->TrackStyle != exl_TrackNone) {
        const QString part = d->ContextLabel->Selected();
        if (!part.isEmpty())
            d->ObjectsTree->SetDSContext(AnsiToOemStr(part));
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace nw
