/*
 * Keeps the panel beside a navigation tree in step with the tree's current item. A change of item
 * reaches TreeChange, which lists a group's children as links or passes a leaf's path to
 * ShowSubPage. That method turns the path's section into a kind, lets SetSubPage swap the hosted
 * page when the kind differs, and has RefreshSubPage hand the node to it. BuildTree refills the
 * tree for the current connection and then selects a node, which starts the same path again.
 * FInChange, FTimed and FDestroying are shared flags that stop TreeChange while other work is
 * under way.
 */
#include "console/FServerInfoPage.h"

#include "console/ConsoleImages.h"
#include "console/PageHeader.h"
#include "nw/uKORD_NLM.h"
#include "nw/uSetCmd.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/FormState.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

namespace console {

namespace {

// Written by the destructor and read at the first show, both under Section().
const QString TreeWidthValue = QStringLiteral("NavigationTree.Width");

// SelectPath raises just the node's text with this, so a match needs the names from PathNames to
// be in upper case already.
QString Upper(const QString &Text)
{
    return Text.toUpper();
}

} // namespace

// Makes and wires the widgets but asks the server nothing. FRebuildPending starts out true, so the
// tree is first filled by showEvent or Activate.
TServerInfoForm::TServerInfoForm(TServerPageHost Host, TServerSubPages SubPages, QWidget *Parent)
    : TServerPage(std::move(Host), Parent), FSubPages(std::move(SubPages))
{
    setObjectName(QStringLiteral("ServerInfoForm"));
    const TPageHeader header = NewPageHeader(this, QStringLiteral("PageHeader"), tr(" Server"));
    FHeaderStrip = header.Strip;

    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("NavigationTree"));
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(true);
    FTree->setUniformRowHeights(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setIconSize(QSize(16, 16));
    FTree->installEventFilter(this);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { TreeChange(); });

    FViewPanel = new QWidget(this);
    FViewPanel->setObjectName(QStringLiteral("ViewPanel"));
    FViewLayout = new QVBoxLayout(FViewPanel);
    FViewLayout->setContentsMargins(0, 0, 0, 0);
    FViewLayout->setSpacing(0);
    FHeader = new QLabel(FViewPanel);
    FHeader->setObjectName(QStringLiteral("Header"));
    FHeader->setAutoFillBackground(true);
    FHeader->setBackgroundRole(QPalette::Highlight);
    FHeader->setForegroundRole(QPalette::HighlightedText);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    FHeader->setContentsMargins(6, 3, 6, 3);
    FViewLayout->addWidget(FHeader);
    FSubNodes = new QListWidget(FViewPanel);
    FSubNodes->setObjectName(QStringLiteral("SubNodes"));
    FSubNodes->setMouseTracking(true);
    FSubNodes->setCursor(Qt::PointingHandCursor);
    FSubNodes->setStyleSheet(
        QStringLiteral("QListWidget::item:hover { text-decoration: underline; }"));
    // The node pointer is read out of Item before the selection changes: choosing the node runs
    // TreeChange, which clears this list and destroys Item with it.
    connect(FSubNodes, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        auto *node = static_cast<QTreeWidgetItem *>(Item->data(Qt::UserRole).value<void *>());
        if (node)
            FTree->setCurrentItem(node);
    });
    connect(FSubNodes, &QListWidget::itemActivated, this, [this](QListWidgetItem *Item) {
        auto *node = static_cast<QTreeWidgetItem *>(Item->data(Qt::UserRole).value<void *>());
        if (node) {
            FTree->setCurrentItem(node);
            FTree->setFocus();
        }
    });
    FViewLayout->addWidget(FSubNodes, 1);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("RxSplitter1"));
    FSplitter->addWidget(FTree);
    FSplitter->addWidget(FViewPanel);
    // Extra width goes to the right panel when the window grows; the tree keeps its own.
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeaderStrip);
    layout->addWidget(FSplitter, 1);
    // The window gives the page the focus when it shows it: the tree takes it.
    setFocusProxy(FTree);
}

// FDestroying is set first, because clearing the current item below still emits
// currentItemChanged, and TreeChange must not open pages in a form that is going away.
TServerInfoForm::~TServerInfoForm()
{
    FDestroying = true;
    // Without a show the splitter never received the stored width, and saving its sizes would
    // overwrite that width with a meaningless one.
    if (FShownOnce) {
        platform::FormState state(Section());
        state.writeInteger(TreeWidthValue, FSplitter->sizes().value(0));
    }
    FTree->setCurrentItem(nullptr);
    FTree->clear();
    // Deleted here rather than left to the QWidget base, which would do it after this class's
    // members are gone. The statistics page holds a callback that captures this form.
    delete FSubPage;
    FSubPage = nullptr;
}

void TServerInfoForm::showEvent(QShowEvent *Event)
{
    TServerPage::showEvent(Event);
    if (!FShownOnce) {
        FShownOnce = true;
        // Neither side may start too narrow to use: in a splitter 900 wide, a stored 200 gives 200
        // and 700, while a stored 20 gives 60 and 880.
        const int width = platform::FormState(Section()).readInteger(TreeWidthValue, 200);
        FSplitter->setSizes({std::max(width, 60), std::max(FSplitter->width() - width, 100)});
    }
    if (FRebuildPending)
        BuildTree();
}

// While the page is hidden just the flag is set, so several calls in a row cost one rebuild, done
// by the next showEvent or Activate.
void TServerInfoForm::RebuildTree()
{
    FRebuildPending = true;
    if (isVisible())
        BuildTree();
}

QTreeWidgetItem *TServerInfoForm::AddNode(QTreeWidgetItem *Parent, const QString &Text, int Image)
{
    auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FTree);
    item->setText(0, Text);
    item->setData(0, ImageRole, Image);
    item->setIcon(0, MiscImage(Image));
    return item;
}

// Refills the tree for the connection of the moment and chooses the former node again, or the
// first child of the first root when nothing was selected. The path has to be read before the
// clear, since it is made from the items themselves.
void TServerInfoForm::BuildTree()
{
    FRebuildPending = false;
    const QString path = SelectedPath();
    FBuiltFor = CurrentRef();
    // An empty path removes the hosted page and empties FSection and the header, so nothing on the
    // right speaks for the old server while the new one is being asked.
    ShowSubPage({});
    {
        // The old value is put back rather than false, so a rebuild begun inside TreeChange keeps
        // that method's own guard set. The signal blocker ends with this block, and the selection
        // made after it does reach TreeChange.
        const bool wasInChange = FInChange;
        FInChange = true;
        const QSignalBlocker block(FTree);
        FTree->setUpdatesEnabled(false);
        FTree->clear();

        TServerTreeFacts facts;
        // Connection 0 means no server: no facts are asked and the tree stays empty. A host
        // callback that is not set counts as false, and the categories are read only when both the
        // version and the rights allow it.
        if (FBuiltFor != 0) {
            facts.Version402 = FHost.Version402 && FHost.Version402();
            facts.Rights = FHost.HasConsoleRights && FHost.HasConsoleRights();
            facts.Agent = nw::IsNCPExtensionRegistered(FBuiltFor, nw::StdAgentExtension);
            if (facts.Version402 && facts.Rights)
                facts.SetCategories = nw::GetSetCategories(FBuiltFor, true);
        }
        // Held in a std::function because the lambda calls itself for the children.
        const std::function<void(QTreeWidgetItem *, const TServerTreeNode &)> add =
            [&](QTreeWidgetItem *Parent, const TServerTreeNode &Node) {
                QTreeWidgetItem *item = AddNode(Parent, Node.Text, Node.Image);
                if (Node.Bold) {
                    QFont font = item->font(0);
                    font.setBold(true);
                    item->setFont(0, font);
                }
                for (const TServerTreeNode &child : Node.Children)
                    add(item, child);
                const bool listed = Node.Text == SectionFiles() ? bool(FSubPages.ConfigFiles)
                                                                : bool(FSubPages.LogFiles);
                // The empty child gives the node a child count of 1, so TreeChange treats it as a
                // group although its files have not been read. FillOnDemand trades it for the real
                // entries. With no list function the node stays a leaf.
                if (Node.FilledOnDemand && listed) {
                    QTreeWidgetItem *placeholder = AddNode(item, QString(), siNone);
                    placeholder->setData(0, PlaceholderRole, true);
                }
                if (Node.Expanded)
                    item->setExpanded(true);
            };
        if (FBuiltFor != 0)
            for (const TServerTreeNode &node : ServerTreeNodes(facts))
                add(nullptr, node);
        FTree->setUpdatesEnabled(true);
        FInChange = wasInChange;
    }
    // A mark left from a timed refresh would make TreeChange ignore the selection that follows.
    FTimed = false;
    if (FBuiltFor == 0)
        return;
    if (!path.isEmpty())
        SelectPath(path);
    else if (QTreeWidgetItem *general = FTree->topLevelItem(0)->child(0))
        FTree->setCurrentItem(general);
}

// Walks from the item up to its root and prepends each text, so the root's name comes first, the
// order SelectPath walks down in.
QString TServerInfoForm::NodePath(const QTreeWidgetItem *Item)
{
    QStringList names;
    for (; Item; Item = Item->parent())
        names.prepend(Item->text(0));
    return names.join(PathSeparator);
}

QString TServerInfoForm::SelectedPath() const
{
    const QTreeWidgetItem *item = FTree->currentItem();
    return item ? NodePath(item) : QString();
}

// Goes down one level per name and takes the first child that matches. The current item is set
// only after the last name is found, though nodes filled on the way stay filled even when the
// answer is false.
bool TServerInfoForm::SelectPath(const QString &Path)
{
    const QStringList names = PathNames(Path);
    if (names.isEmpty())
        return false;
    QTreeWidgetItem *found = nullptr;
    for (const QString &name : names) {
        QTreeWidgetItem *next = nullptr;
        const int count = found ? found->childCount() : FTree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *child = found ? found->child(i) : FTree->topLevelItem(i);
            if (Upper(child->text(0)) == name)
                next = child;
        }
        if (!next)
            return false;
        // Must come before the next level is searched: until then a file node holds nothing but
        // its placeholder, and no file name below it could be found.
        FillOnDemand(next);
        found = next;
    }
    FTree->setCurrentItem(found);
    return true;
}

// Reads a node's files at most once per tree: the placeholder is the sign that they are still to
// be read, and it is deleted before the list is asked for.
void TServerInfoForm::FillOnDemand(QTreeWidgetItem *Item)
{
    if (Item->childCount() == 0 || !Item->child(0)->data(0, PlaceholderRole).toBool())
        return;
    delete Item->takeChild(0);
    nw::BeginWaitCursor();
    // Ends the wait cursor on every way out, also when the list function throws.
    const auto wait = qScopeGuard([] { nw::EndWaitCursor(); });
    const bool files = Item->text(0) == SectionFiles();
    const auto &list = files ? FSubPages.ConfigFiles : FSubPages.LogFiles;
    if (list)
        FillFiles(Item, list(CurrentRef()));
}

void TServerInfoForm::FillFiles(QTreeWidgetItem *Root, const QList<TServerFileNode> &Files)
{
    for (const TServerFileNode &file : Files) {
        QTreeWidgetItem *parent = Root;
        // An empty Group gives no parts, so the file goes straight under Root. "Other...\NCF"
        // gives two: "Other..." is looked up or made under Root, then "NCF" under that, and a
        // second file with the same Group finds both in place. Group names are compared with
        // regard to case.
        for (const QString &group : file.Group.split(PathSeparator, Qt::SkipEmptyParts)) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < parent->childCount() && !next; ++i)
                if (parent->child(i)->text(0) == group)
                    next = parent->child(i);
            if (!next)
                next = AddNode(parent, group,
                               group == QLatin1String("Other...") ? siGroup : siOtherGroup);
            parent = next;
        }
        QTreeWidgetItem *item = AddNode(parent, file.Text, file.Image);
        item->setData(0, EntryRole, file.Entry);
    }
}

// Ignores changes that arrive during destruction, during a rebuild, during a timed refresh or
// while an earlier change is still being handled. The guard clears FInChange on the early returns
// too.
void TServerInfoForm::TreeChange()
{
    if (FDestroying || FInChange || FTimed)
        return;
    QTreeWidgetItem *item = FTree->currentItem();
    if (!item)
        return;
    FInChange = true;
    const auto guard = qScopeGuard([this] { FInChange = false; });
    if (item->childCount() > 0) {
        // Filled before ShowMembers runs, or the list would offer the empty placeholder as a link.
        FillOnDemand(item);
        if (item->childCount() == 0)
            return;
        ShowSubPage({});
        ShowMembers(item);
        FHeader->setText(item->text(0));
        return;
    }
    ShowSubPage(NodePath(item));
}

// Each entry carries the raw pointer of its tree item, which the click handlers select. The
// pointers hold only as long as the items do, so the list must be filled again after the tree is
// rebuilt.
void TServerInfoForm::ShowMembers(QTreeWidgetItem *Item)
{
    FSubNodes->clear();
    for (int i = 0; i < Item->childCount(); ++i) {
        QTreeWidgetItem *child = Item->child(i);
        auto *member = new QListWidgetItem(child->icon(0), child->text(0), FSubNodes);
        member->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(child)));
    }
    FSubNodes->show();
}

// The new page belongs to FViewPanel. The general and statistics pages are made here; the other
// kinds come from FSubPages, and a maker that is empty or returns null is replaced by a page that
// names what is absent.
TServerSubPage *TServerInfoForm::MakeSubPage(TKind Kind)
{
    const auto make = [this](const std::function<TServerSubPage *(QWidget *)> &Maker,
                             const QString &What) -> TServerSubPage * {
        if (Maker)
            if (TServerSubPage *page = Maker(FViewPanel))
                return page;
        return new TMissingSubPage(What, FViewPanel);
    };
    switch (Kind) {
    case TKind::General:
        return new TSrvInfoForm(FViewPanel);
    case TKind::Stat:
        return new TStatForm([this] { return CurrentRef(); }, FViewPanel);
    case TKind::Known:
        return make(FSubPages.KnownToServer, tr("The list of what the server knows"));
    case TKind::Set:
        return make(FSubPages.SetCategory, tr("The SET parameters page"));
    case TKind::File:
        return make(FSubPages.ConfigFile, tr("The configuration files page"));
    case TKind::SearchPath:
        return make(FSubPages.SearchPath, tr("The search paths page"));
    case TKind::Log:
        return make(FSubPages.LogFile, tr("The log file viewer"));
    default:
        return nullptr;
    }
}

// Takes over Page and deletes the one before it. FSubPage and FSubKind are changed first, so they
// never refer to a deleted page. Page and FSubNodes share the space below the header, so a new
// page hides the links.
void TServerInfoForm::SetSubPage(TServerSubPage *Page, TKind Kind)
{
    if (Page == FSubPage)
        return;
    TServerSubPage *old = FSubPage;
    FSubPage = Page;
    FSubKind = Page ? Kind : TKind::None;
    if (Page) {
        FViewLayout->addWidget(Page, 1);
        Page->show();
        FSubNodes->hide();
        FSubNodes->clear();
    }
    delete old;
}

// FSection has to be set before UpdateCommands is called and before RefreshSubPage, as CanPrint
// and the timer check both read it.
void TServerInfoForm::ShowSubPage(const QString &Path)
{
    FSection = Path.isEmpty() ? QString() : SectionOfPath(Path);
    const QString leaf = Path.isEmpty() ? QString() : LeafOfPath(Path);
    FHeader->setText(leaf);
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();

    TKind kind = TKind::None;
    // The statistics section holds two kinds of leaf: those KnownKindOfLeaf answers with a nonzero
    // value go to the page for what the server knows, the rest to the statistics list.
    if (FSection == SectionStatistics())
        kind = KnownKindOfLeaf(leaf) != 0 ? TKind::Known : TKind::Stat;
    else if (FSection == SectionFiles())
        kind = TKind::File;
    else if (FSection == SectionLogs())
        kind = TKind::Log;
    else if (FSection == SectionParameters())
        kind = TKind::Set;
    else if (FSection == SectionSearchPath())
        kind = TKind::SearchPath;
    else if (FSection == SectionGeneral())
        kind = TKind::General;

    if (kind == TKind::None) {
        SetSubPage(nullptr, TKind::None);
        FSubNodes->show();
        return;
    }
    // The search paths are read anew at every choice; another sub-page is kept while the
    // next leaf is of its kind.
    if (kind != FSubKind || kind == TKind::SearchPath)
        SetSubPage(MakeSubPage(kind), kind);
    RefreshSubPage(leaf);
    // Print follows the sub-page now shown (a file that opened can be printed).
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();
}

// Text is the leaf's name, but path and entry come from the tree's current item, so the item must
// be selected before this is called. An item without EntryRole data gives an empty entry.
void TServerInfoForm::RefreshSubPage(const QString &Text)
{
    if (Text.isEmpty() || !FSubPage)
        return;
    if (FTimed && !SectionRefreshedOnTimer(FSection))
        return;
    TServerSubPageNode node;
    node.Ref = CurrentRef();
    node.Path = SelectedPath();
    node.Section = FSection;
    node.Leaf = Text;
    if (const QTreeWidgetItem *item = FTree->currentItem())
        node.Entry = item->data(0, EntryRole).toString();
    FSubPage->ShowNode(node, FTimed);
}

// Comparing connections catches a change of server that nobody announced through RebuildTree.
void TServerInfoForm::Activate()
{
    if (FRebuildPending || FBuiltFor != CurrentRef())
        BuildTree();
    Refresh(false);
}

void TServerInfoForm::Refresh(bool Timed)
{
    FTimed = Timed;
    const auto guard = qScopeGuard([this] { FTimed = false; });
    // ShowSubPage left the leaf's name in the header, so that text names the node to show again. A
    // group has no page to refresh.
    if (const QTreeWidgetItem *item = FTree->currentItem(); item && item->childCount() == 0)
        RefreshSubPage(FHeader->text());
}

// Needs the section, a hosted page and that page's own consent; Print asks again, so calling it at
// a wrong moment does nothing.
bool TServerInfoForm::CanPrint()
{
    return SectionPrints(FSection) && FSubPage && FSubPage->CanPrint();
}

void TServerInfoForm::Print(QObject *)
{
    if (CanPrint())
        FSubPage->Print();
}

void TServerInfoForm::GetSelectedTarget(QString &Text, int &Kind)
{
    Text.clear();
    Kind = 0;
}

bool TServerInfoForm::CanClearSelection()
{
    return false;
}

void TServerInfoForm::ClearSelection() {}

// Enter on a group fills and opens it and moves to its first child, if the fill left one; Escape
// closes the parent and moves up to it. Both keys are consumed even when there is nowhere to go,
// as on a leaf or a root.
bool TServerInfoForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FTree && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        QTreeWidgetItem *item = FTree->currentItem();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && item) {
            if (item->childCount() > 0) {
                FillOnDemand(item);
                item->setExpanded(true);
                if (item->childCount() > 0)
                    FTree->setCurrentItem(item->child(0));
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape && item) {
            if (QTreeWidgetItem *parent = item->parent()) {
                parent->setExpanded(false);
                FTree->setCurrentItem(parent);
            }
            return true;
        }
    }
    return TServerPage::eventFilter(Watched, Event);
}

} // namespace console
