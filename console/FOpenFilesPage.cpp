/*
 * Shows the files open on the current server as a tree of connections or directories, with a lower
 * panel giving the selected file's space used and its physical locks. The tree does the scanning:
 * the page hands it the filter, the grouping and the server-files choice, starts a read, and hears
 * back through TerminateScanning and Change. A change of selection puts a path into the file
 * label, and the lower panel is filled from that label's text. The checked states of the actions
 * hold the page's settings, so they must be set before a read starts. The first showing restores
 * the stored state and the destructor saves it.
 */
#include "console/FOpenFilesPage.h"

#include "console/ConsoleImages.h"
#include "console/OpenFilesRules.h"
#include "console/PageHeader.h"
#include "console/uFindDlg.h"
#include "console/uOpenFileMaskDlg.h"
#include "console/uSendMsgBox.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uListViewUtils.h"
#include "nw/uNWError.h"
#include "nw/uOpenFiles.h"
#include "nw/uVol.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <algorithm>
#include <iterator>

namespace console {

namespace {

// The names under which the page's settings are stored. Changing one makes a stored setting
// unreadable, and RestoreState then falls back to its default.
const QString IncludeServerFilesValue = QStringLiteral("AIncludeServerFiles.Checked");
const QString GroupByDirValue = QStringLiteral("AGroupByDir.Checked");
const QString PanelHeightValue = QStringLiteral("BottomPanel.Tag");
// Stored as true when the lower panel is hidden, the reverse of the "Show physical locks" check
// mark.
const QString MaximizedValue = QStringLiteral("BottomSplitter.Tag");
const QString RestorePosValue = QStringLiteral("BottomSplitter.RestorePos");
const QString ColumnsValue = QStringLiteral("Columns");

// Room for the file's line, the column captions and four locks.
constexpr int InitialPanelHeight = 140;
// Serves twice: as the panel's minimum height in the splitter, and as the least stored height
// RestoreState accepts. A stored 10 is refused and gives 140, a stored 16 is kept.
constexpr int MinimumPanelHeight = 16;

// The columns of the physical locks: caption, width (0: the header's default), right-aligned.
struct TLockColumn
{
    const char *Caption;
    int Width;
    bool Right;
};
// The position in this table is the column's number in the list, and LockItem fills the columns in
// the same order from the server's line. Moving or inserting an entry without a matching change in
// that line puts figures under the wrong caption.
constexpr TLockColumn LockColumns[] = {
    {"Lock type", 80, false},       {"Connection", 80, true},    {"Task", 0, true},
    {"Shareable count", 100, true}, {"Record start", 100, true}, {"Record end", 100, true},
    {"Logged count", 100, true},
};

// Shows the wait cursor for the length of a scope, so that an exception or an early return also
// ends it. Copying is deleted because a second destructor would call EndWaitCursor once more than
// BeginWaitCursor was called.
class TWaitCursor
{
public:
    TWaitCursor() { nw::BeginWaitCursor(); }
    ~TWaitCursor() { nw::EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// A lock row: the texts as the server gave them, numbers sorting as numbers.
QTreeWidgetItem *LockItem(const QString &Line)
{
    QString caption;
    QStringList fields;
    nw::SplitItemText(Line, caption, fields);
    auto *item = new QTreeWidgetItem;
    item->setText(0, caption);
    // The caption fills column 0, so field 0 belongs to column 1 and the last column, 6, takes
    // field 5. Further fields are dropped, and a short line leaves its last columns empty.
    for (int column = 1; column < int(std::size(LockColumns)) && column <= fields.size();
         ++column) {
        const QString text = fields[column - 1];
        bool number = false;
        // A number is stored as a number, not as its text, because the list compares the display
        // values: 9 then comes before 10, where the texts "9" and "10" would sort the other way
        // round.
        const qlonglong value = text.toLongLong(&number);
        if (number)
            item->setData(column, Qt::DisplayRole, value);
        else
            item->setText(column, text);
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

// A locale may have no group separator, and front() of an empty string is not allowed, so the
// comma steps in.
QChar GroupSeparator()
{
    const QString separator = QLocale().groupSeparator();
    return separator.isEmpty() ? QLatin1Char(',') : separator.front();
}

// Joins the texts of all columns into one key by which ShowFileLocks finds a row again after the
// list was rebuilt. No item gives an empty key, which stands for no selection.
QString ItemText(const QTreeWidgetItem *Item)
{
    QString text;
    if (Item)
        for (int column = 0; column < Item->columnCount(); ++column)
            text += Item->text(column) + nw::ItemTextSeparator;
    return text;
}

} // namespace

TOpenFilesForm::TOpenFilesForm(TServerPageHost Host, QWidget *Parent)
    : TServerPage(std::move(Host), Parent)
{
    setObjectName(QStringLiteral("OpenFilesForm"));
    setProperty("HelpContext", HelpContext);
    // The order matters: the layout puts the actions on the tool bar and the menu lists them, so
    // they must exist first. UpdateCommands at the end needs both the actions and the tree that
    // BuildLayout makes.
    BuildActions();
    BuildLayout();
    BuildMenu();

    FTree->SetConnections(FHost.Connections);
    // The tree gets a function, not a reference, so that it asks for the current connection at
    // each use and follows a change of server. A host without CurrentConnRef leaves the provider
    // unset.
    if (FHost.CurrentConnRef)
        FTree->Tree().SetConnRefProvider([this] { return CurrentRef(); });
    FTree->SetListOpenFiles(true);
    FTree->SetGroupByDir(false);
    FTree->SetFileFilter(AllFilesMask);
    // Connected after the tree is set up, so that the settings made above raise no call into the
    // page.
    connect(FTree, &nw::TNWConnList::TerminateScanning, this, [this] { TreeTerminateScanning(); });
    connect(FTree, &nw::TNWConnList::Change, this,
            [this](nw::TTreeNodeId Node) { TreeChange(Node); });
    UpdateCommands();
}

TOpenFilesForm::~TOpenFilesForm()
{
    // Set first, so that a change the tree reports during the teardown no longer reaches the
    // host's UpdateCommands.
    FDestroying = true;
    // A page that was not shown still has its initial settings. Saving those would overwrite what
    // the user stored earlier.
    if (FStateRestored)
        SaveState();
    FTree->FreeUpdateThread();
}

void TOpenFilesForm::BuildActions()
{
    AIncludeServerFiles = new QAction(QStringLiteral("Show files &opened by server"), this);
    AIncludeServerFiles->setObjectName(QStringLiteral("AIncludeServerFiles"));
    AIncludeServerFiles->setCheckable(true);
    AIncludeServerFiles->setIcon(ThemeIcon("network-server", QStyle::SP_DriveNetIcon));
    AIncludeServerFiles->setToolTip(QStringLiteral("Show files opened by server"));
    connect(AIncludeServerFiles, &QAction::triggered, this, [this] { IncludeServerFilesClick(); });

    // The filter's check mark is the page's to set: a trigger is only a click.
    AFilter = new QAction(QStringLiteral("Fil&ter"), this);
    AFilter->setObjectName(QStringLiteral("AFilter"));
    AFilter->setCheckable(true);
    AFilter->setToolTip(QStringLiteral("Enable filtering"));
    AFilter->setIcon(ThemeIcon("view-filter", QStyle::SP_FileDialogContentsView));
    // A checkable action flips its mark before it sends triggered. Setting it to the opposite of
    // Checked brings back the state before the click, and FilterClick reads that state to choose
    // between switching the filter off and asking for a mask.
    connect(AFilter, &QAction::triggered, this, [this](bool Checked) {
        AFilter->setChecked(!Checked);
        FilterClick();
    });

    AGroupByDir = new QAction(QStringLiteral("Group files by directory"), this);
    AGroupByDir->setObjectName(QStringLiteral("AGroupByDir"));
    AGroupByDir->setCheckable(true);
    connect(AGroupByDir, &QAction::triggered, this,
            [this](bool Checked) { GroupingClick(Checked); });

    // The two buttons are an exclusive pair: checking one unchecks the other. GroupingClick and
    // RestoreState therefore check only the button that applies. The menu's AGroupByDir stands
    // outside the group and has to be kept in step by hand.
    FGrouping = new QActionGroup(this);
    FGrouping->setExclusive(true);
    sb_ShowAll = new QAction(QStringLiteral("Show all opened files"), FGrouping);
    sb_ShowAll->setObjectName(QStringLiteral("sb_ShowAll"));
    sb_ShowAll->setCheckable(true);
    sb_ShowAll->setChecked(true);
    sb_ShowAll->setIcon(ThemeIcon("view-list-text", QStyle::SP_FileDialogListView));
    connect(sb_ShowAll, &QAction::triggered, this, [this] { GroupingClick(false); });
    sb_GroupByDir =
        new QAction(QStringLiteral("Show opened files grouped by directories"), FGrouping);
    sb_GroupByDir->setObjectName(QStringLiteral("sb_GroupByDir"));
    sb_GroupByDir->setCheckable(true);
    sb_GroupByDir->setIcon(ThemeIcon("view-list-tree", QStyle::SP_DirIcon));
    connect(sb_GroupByDir, &QAction::triggered, this, [this] { GroupingClick(true); });

    // Makes a command that belongs to the page itself, so that its shortcut works without the menu
    // being open. A Help of 0 sets no help context.
    const auto command = [this](const QString &Text, const char *Name, const QKeySequence &Key,
                                int Help) {
        auto *action = new QAction(Text, this);
        action->setObjectName(QLatin1String(Name));
        action->setShortcut(Key);
        if (Help)
            action->setProperty("HelpContext", Help);
        addAction(action);
        return action;
    };
    mnu_ClrConn = command(QStringLiteral("&Clear connection"), "mnu_ClrConn", {}, 15110);
    connect(mnu_ClrConn, &QAction::triggered, this, [this] { ClearSelection(); });
    mnu_SendMsg = command(QStringLiteral("&Send message"), "mnu_SendMsg", {}, 15120);
    connect(mnu_SendMsg, &QAction::triggered, this, [this] { SendMessage(); });
    mnu_Find =
        command(QStringLiteral("&Find"), "mnu_Find", QKeySequence(Qt::CTRL | Qt::Key_F), 14130);
    connect(mnu_Find, &QAction::triggered, this, [this] { Find(); });
    mnu_FindNext =
        command(QStringLiteral("Find &Next"), "mnu_FindNext", QKeySequence(Qt::Key_F3), 14140);
    connect(mnu_FindNext, &QAction::triggered, this, [this] { FindNext(); });
    AFilter->setProperty("HelpContext", 15150);
    addAction(AFilter);
    addAction(AIncludeServerFiles);
    addAction(AGroupByDir);
    mm_ShowPhysicalLocks = command(QStringLiteral("Show physical locks"), "mm_ShowPhysicalLocks",
                                   QKeySequence(Qt::ALT | Qt::Key_F3), 0);
    mm_ShowPhysicalLocks->setCheckable(true);
    mm_ShowPhysicalLocks->setChecked(true);
    connect(mm_ShowPhysicalLocks, &QAction::triggered, this, [this] { ShowPhysicalLocksClick(); });
}

void TOpenFilesForm::BuildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header: white bold text on the button shadow, the mask, the busy picture, and the
    // tool bar at its right end.
    const TPageHeader header =
        NewPageHeader(this, QStringLiteral("hdr_ActiveFiles"), OpenFilesCaption);
    QWidget *strip = header.Strip;
    QHBoxLayout *stripLayout = header.Layout;
    FHeader = header.Text;
    stripLayout->addWidget(FHeader);
    FMaskLabel = new QLabel(AllFilesMask, strip);
    FMaskLabel->setObjectName(QStringLiteral("flt_OpenFilesLabel"));
    FMaskLabel->setToolTip(QStringLiteral("File searching mask"));
    QPalette mask = FMaskLabel->palette();
    // A light yellow sets the mask apart from the caption beside it on the dark header.
    mask.setColor(QPalette::WindowText, QColor(255, 255, 160));
    FMaskLabel->setPalette(mask);
    stripLayout->addWidget(FMaskLabel);
    FBusy = new QLabel(strip);
    FBusy->setObjectName(QStringLiteral("Active2Ind"));
    FBusy->setToolTip(QStringLiteral("Reading the open files"));
    FBusy->setPixmap(ThemeIcon("view-refresh", QStyle::SP_BrowserReload).pixmap(16, 16));
    FBusy->hide();
    stripLayout->addWidget(FBusy);
    stripLayout->addStretch(1);
    FToolBar = new QToolBar(strip);
    FToolBar->setObjectName(QStringLiteral("ToolBar2"));
    FToolBar->setIconSize(QSize(16, 16));
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FToolBar->addAction(sb_ShowAll);
    FToolBar->addAction(sb_GroupByDir);
    FToolBar->addSeparator();
    FToolBar->addAction(AIncludeServerFiles);
    FToolBar->addAction(AFilter);
    // The buttons stand on the light background of a tool bar, not on the header's shadow.
    FToolBar->setAutoFillBackground(true);
    FToolBar->setPalette(palette());
    stripLayout->addWidget(FToolBar);
    outer->addWidget(strip);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("BottomSplitter"));
    FSplitter->setChildrenCollapsible(true);
    outer->addWidget(FSplitter, 1);

    FTree = new nw::TNWConnList(FSplitter);
    FTree->setObjectName(QStringLiteral("OpenFilesTree"));
    FTree->setIconSize(QSize(16, 16));
    FTree->setFrameShape(QFrame::NoFrame);

    FBottomPanel = new QWidget(FSplitter);
    FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    FBottomPanel->setMinimumHeight(MinimumPanelHeight);
    auto *bottom = new QVBoxLayout(FBottomPanel);
    bottom->setContentsMargins(0, 2, 0, 0);
    bottom->setSpacing(2);
    auto *fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(4, 0, 4, 0);
    FFileLabel = new QLabel(FBottomPanel);
    FFileLabel->setObjectName(QStringLiteral("lbFile"));
    FFileLabel->setFont(FHeader->font());
    // The path is shown as plain text, since a label would otherwise guess the format and could
    // take characters in a file name for markup.
    FFileLabel->setTextFormat(Qt::PlainText);
    // With the width hint ignored, a long path is cut off at the label's edge instead of forcing
    // the whole page wider.
    FFileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileRow->addWidget(FFileLabel, 1);
    FSizeCaption = new QLabel(QStringLiteral("Space used:"), FBottomPanel);
    FSizeCaption->setObjectName(QStringLiteral("lbDesc"));
    FSizeCaption->hide();
    fileRow->addWidget(FSizeCaption);
    FSizeLabel = new QLabel(FBottomPanel);
    FSizeLabel->setObjectName(QStringLiteral("lb_Size"));
    FSizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for twelve digits with their separators, so that the row does not shift as the
    // selection moves between small and large files.
    FSizeLabel->setMinimumWidth(
        FSizeLabel->fontMetrics().horizontalAdvance(QStringLiteral("999,999,999,999")));
    fileRow->addWidget(FSizeLabel);
    bottom->addLayout(fileRow);

    FLocksView = new QTreeWidget(FBottomPanel);
    FLocksView->setObjectName(QStringLiteral("LocksView"));
    FLocksView->setRootIsDecorated(false);
    FLocksView->setUniformRowHeights(true);
    FLocksView->setSelectionMode(QAbstractItemView::SingleSelection);
    FLocksView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLocksView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FLocksView->setColumnCount(int(std::size(LockColumns)));
    QStringList captions;
    for (const TLockColumn &column : LockColumns)
        captions << QString::fromLatin1(column.Caption);
    FLocksView->setHeaderLabels(captions);
    // Sorted first, so that the sorted column's caption makes room for its arrow.
    FLocksView->setSortingEnabled(true);
    FLocksView->sortByColumn(1, Qt::AscendingOrder);
    for (int i = 0; i < int(std::size(LockColumns)); ++i) {
        // No caption is cut: a column is at least as wide as its caption needs.
        const int caption = FLocksView->header()->sectionSizeHint(i);
        // Takes the larger of the table's width and the caption's need: with 80 in the table, a
        // caption that needs 95 gets 95. A width of 0, as for "Task", leaves the header's own
        // default.
        if (LockColumns[i].Width > 0)
            FLocksView->setColumnWidth(i, std::max(LockColumns[i].Width, caption));
        if (LockColumns[i].Right)
            FLocksView->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    }
    FLocksView->header()->setStretchLastSection(true);
    bottom->addWidget(FLocksView, 1);
    // Takes the place of the lock list while no file is known. RefreshBottomPanel shows one of the
    // two and hides the other.
    FNoFile = new QLabel(QStringLiteral("Select a file or a connection to see the file's physical "
                                        "locks."),
                         FBottomPanel);
    FNoFile->setObjectName(QStringLiteral("NoFileText"));
    FNoFile->setAlignment(Qt::AlignCenter);
    FNoFile->setWordWrap(true);
    FNoFile->setEnabled(false);
    bottom->addWidget(FNoFile, 1);
    FLocksView->hide();

    // Extra height goes to the tree, and the panel keeps its own when the page is resized.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    // The tree cannot be pushed away, but the panel can. SplitterMoved depends on this: a panel
    // height of 0 is how it learns that the user closed the panel.
    FSplitter->setCollapsible(0, false);
    FSplitter->setCollapsible(1, true);
    FSplitter->setSizes({400, InitialPanelHeight});
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });

    setFocusProxy(FTree);
    setTabOrder(FTree, FLocksView);
}

void TOpenFilesForm::BuildMenu()
{
    // The menu holds the same action objects as the tool bar, so check marks and enabled states
    // agree in both places without extra code.
    FMenu = new QMenu(QStringLiteral("&Opened files"), this);
    FMenu->setObjectName(QStringLiteral("mnu_OpenFiles"));
    FMenu->addAction(mnu_ClrConn);
    FMenu->addAction(mnu_SendMsg);
    FMenu->addSeparator();
    FMenu->addAction(mnu_Find);
    FMenu->addAction(mnu_FindNext);
    FMenu->addSeparator();
    FMenu->addAction(AFilter);
    FMenu->addAction(AIncludeServerFiles);
    FMenu->addAction(AGroupByDir);
    FMenu->addAction(mm_ShowPhysicalLocks);
    nw::SetMenuGroupIndex(FMenu, 4);
    nw::TFormExtras::Of(this).Menu.append(FMenu);
}

// --- Page operations ------------------------------------------------------------------------

void TOpenFilesForm::Activate()
{
    // A hidden page starts no read here. The settings are handed over before RefreshAll because
    // the read works with the values in force when it starts.
    if (isVisible()) {
        const TWaitCursor wait;
        nw::SetIncludeServerFiles(AIncludeServerFiles->isChecked());
        FTree->SetGroupByDir(AGroupByDir->isChecked());
        FTree->RefreshAll();
    }
    UpdateCommands();
    // The text stands until TreeTerminateScanning replaces it with the number of files found.
    FHeader->setText(OpenFilesReading);
    FBusy->setVisible(FTree->IsUpdating());
}

void TOpenFilesForm::Refresh(bool Timed)
{
    // A timed refresh reads only the selected file's size and locks again. The tree is read anew
    // only on an untimed one, so a tick does not restart the scan.
    if (!Timed)
        RefreshList();
    RefreshBottomPanel();
}

bool TOpenFilesForm::CanPrint()
{
    return false;
}

void TOpenFilesForm::Print(QObject *) {}

void TOpenFilesForm::Stop()
{
    // Asks the scan to end, waits until it has ended and only then frees the thread; the order
    // must stay.
    FTree->StopUpdate();
    FTree->WaitForUpdate();
    FTree->FreeUpdateThread();
}

// Lets the page close every time, but first ends the scan. The nodes are cleared after the wait,
// so that no running scan is still at work on them.
bool TOpenFilesForm::CloseQuery()
{
    FTree->StopUpdate();
    FTree->WaitForUpdate();
    FTree->ClearNodes();
    return true;
}

void TOpenFilesForm::RefreshList()
{
    // A call that arrives while another is still in progress returns at once. The guard below
    // resets the flag on every way out, including an exception; left set, it would block all later
    // refreshes.
    if (FRefreshing)
        return;
    FRefreshing = true;
    const auto done = qScopeGuard([this] { FRefreshing = false; });
    nw::SetIncludeServerFiles(AIncludeServerFiles->isChecked());
    FTree->SetGroupByDir(AGroupByDir->isChecked());
    UpdateCommands();
    try {
        // A scan already under way is left to finish instead of being started over. The busy
        // picture below is set from the tree's real state in either case.
        if (!FTree->IsUpdating())
            FTree->Reload();
    } catch (...) {
        // The exception goes to the host for display and does not leave this method, so callers
        // such as ClearSelection and SetFilter need no handler for it.
        if (FHost.ShowException)
            FHost.ShowException(std::current_exception());
    }
    FBusy->setVisible(FTree->IsUpdating());
}

void TOpenFilesForm::TreeTerminateScanning()
{
    FHeader->setText(OpenedFilesHeader(FTree->ScannedCount()));
    // Node 0 means "no node", and as a parent it stands for the root, so FirstChild(0) is the
    // first top-level node. A selection that is already there is left alone, otherwise each
    // finished scan would jump to the top.
    if (FTree->CurrentNode() == 0 && !FTree->Tree().Nodes().IsEmpty())
        SelectNode(FTree->Tree().Nodes().FirstChild(0));
    FBusy->hide();
}

// --- Commands -------------------------------------------------------------------------------

int TOpenFilesForm::NodeKind(nw::TTreeNodeId Node) const
{
    // -1 is the kind of no node. For a real node, the number of its image tells a connection, a
    // directory or a file apart, so the tree's images cannot be renumbered without the rules that
    // read them.
    return Node == 0 ? -1 : FTree->Tree().Nodes().Info(Node).Image;
}

void TOpenFilesForm::UpdateCommands()
{
    if (FDestroying)
        return;
    // The host's functions are optional, and each is tested before its call. Without
    // ClearButtonEnabled, clearing depends on the selected node alone.
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();
    const bool target = IsOpenFileTargetKind(NodeKind(FTree->CurrentNode()));
    const bool clearButton = !FHost.ClearButtonEnabled || FHost.ClearButtonEnabled();
    mnu_ClrConn->setEnabled(target && clearButton);
    mnu_SendMsg->setEnabled(target);
    mnu_FindNext->setEnabled(!FSearchText.isEmpty());
}

void TOpenFilesForm::GetSelectedTarget(QString &Text, int &Kind)
{
    // Without a current node the caller gets the default target. ClearSelection and SendMessage
    // take an empty Text as "nothing to act on" and stop before asking the user anything.
    const nw::TTreeNodeId node = FTree->CurrentNode();
    const TOpenFileTarget target =
        node == 0 ? TOpenFileTarget{}
                  : OpenFileTarget(NodeKind(node), FTree->Tree().Nodes().Info(node).Text,
                                   FTree->GetNodePath(node));
    Text = target.Text;
    Kind = target.Kind;
}

bool TOpenFilesForm::CanClearSelection()
{
    return IsOpenFileTargetKind(NodeKind(FTree->CurrentNode()));
}

void TOpenFilesForm::ClearSelection()
{
    TOpenFileTarget target;
    GetSelectedTarget(target.Text, target.Kind);
    if (target.Text.isEmpty())
        return;
    if (platform::showMessage(platform::MessageKind::Confirmation, ClearQuestion(target),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    // The wait cursor lives inside the try block, so it has already ended when the handler shows
    // the error.
    try {
        const TWaitCursor wait;
        nw::ClearTargetConnections(CurrentRef(), target.Text, target.Kind);
    } catch (...) {
        if (FHost.ShowException)
            FHost.ShowException(std::current_exception());
    }
    // What went is gone from the list at once, not at the next tick.
    RefreshList();
}

void TOpenFilesForm::SendMessage()
{
    TOpenFileTarget target;
    GetSelectedTarget(target.Text, target.Kind);
    // Both the page's target and the host's message box must be there. Either one missing ends the
    // command without a sign to the user.
    TSendMsgBox *box = FHost.SendMsgBox ? FHost.SendMsgBox() : nullptr;
    if (target.Text.isEmpty() || box == nullptr)
        return;
    QString message;
    // Cancelling the box and confirming it with an empty text both send nothing.
    if (!box->Execute(MessageComment(target), message) || message.isEmpty())
        return;
    try {
        nw::SendBroadcastMessage(CurrentRef(), target.Text, message, target.Kind);
    } catch (...) {
        if (FHost.ShowException)
            FHost.ShowException(std::current_exception());
    }
}

void TOpenFilesForm::FilterClick()
{
    // The mark still shows the state before the click. Checked means a filter is on, so the click
    // removes it by going back to the mask for all files, without a dialog.
    if (AFilter->isChecked()) {
        SetFilter(AllFilesMask);
        return;
    }
    const std::optional<QString> mask = TOpenFilesMaskDlg::Ask(this, FMaskLabel->text());
    if (mask)
        SetFilter(EffectiveMask(*mask));
    // Runs after a cancelled dialog too and takes the mark from the mask really in force, so that
    // the button cannot show a filter that was not set.
    AFilter->setChecked(MaskFilters(FTree->FileFilter()));
}

// Keeps the tree's filter, the label in the header and the check mark together; a mask set on the
// tree directly would leave the other two behind. The list is read again last, with the new mask.
void TOpenFilesForm::SetFilter(const QString &Mask)
{
    FTree->SetFileFilter(Mask);
    FMaskLabel->setText(Mask);
    AFilter->setChecked(MaskFilters(Mask));
    RefreshList();
}

void TOpenFilesForm::GroupingClick(bool Grouped)
{
    // The menu item and the buttons both come through here, and each must show the same choice.
    // setChecked sends no triggered signal, so this does not call itself again. It has to come
    // before Activate, which reads the grouping from AGroupByDir.
    AGroupByDir->setChecked(Grouped);
    (Grouped ? sb_GroupByDir : sb_ShowAll)->setChecked(true);
    Activate();
}

void TOpenFilesForm::IncludeServerFilesClick()
{
    // The action has already flipped its mark, and Activate reads it from there.
    Activate();
}

// --- Finding --------------------------------------------------------------------------------

void TOpenFilesForm::Find()
{
    const std::optional<QString> text = TFindDlg::Ask(this, FSearchText);
    if (!text || text->isEmpty())
        return;
    // Kept in upper case because RunFind converts each node's text to upper case before comparing;
    // together they make the search ignore case. UpdateCommands then enables "Find Next", which
    // needs a text.
    FSearchText = text->toUpper();
    UpdateCommands();
    RunFind(false);
}

void TOpenFilesForm::FindNext()
{
    // F3 before any search asks for a text, as "Find" does.
    if (FSearchText.isEmpty()) {
        Find();
        return;
    }
    RunFind(true);
}

// Gives the node that follows in reading order, or 0 at the end. With A holding A1 and A2, and B
// after it, the calls give A, A1, A2, B, then 0.
nw::TTreeNodeId TOpenFilesForm::NextNode(nw::TTreeNodeId Node) const
{
    // Tree order: a node's children, then its next sibling, then its parent's. The
    // placeholder of children not read yet is no node to find.
    const QAbstractItemModel *model = FTree->model();
    const nw::TTreeNodes &nodes = FTree->Tree().Nodes();
    QModelIndex index = FTree->IndexOfNode(Node);
    if (!index.isValid())
        return 0;
    if (model->rowCount(index) > 0 && !nodes.HasPlaceholder(Node))
        return FTree->NodeAt(model->index(0, 0, index));
    // Climbs until a level has a next row: from A2, the last child, up to A, whose next row is B.
    // The parent of a top-level row is the invalid index, which ends the loop after the last one.
    while (index.isValid()) {
        const QModelIndex parent = index.parent();
        if (index.row() + 1 < model->rowCount(parent))
            return FTree->NodeAt(model->index(index.row() + 1, 0, parent));
        index = parent;
    }
    return 0;
}

void TOpenFilesForm::RunFind(bool FromSelection)
{
    nw::TTreeNodes &nodes = FTree->Tree().Nodes();
    if (sb_GroupByDir->isChecked()) {
        // A file of a closed directory is not a node yet: its directory opens first.
        const nw::TOpenFilePaths &cache = FTree->Tree().PathCache();
        // The full paths come from the tree's path cache, which also knows the files of
        // directories that were not opened. A directory without a cached list adds nothing.
        QStringList paths;
        for (const QString &dir : cache.Directories())
            if (const std::optional<QStringList> names = cache.FilesIn(dir))
                for (const QString &name : *names)
                    paths << nw::JoinPath(dir, name);
        const QString dir = FindGroupedDirectory(paths, FSearchText);
        if (!dir.isEmpty())
            if (const nw::TTreeNodeId node = FTree->FindTopNode(dir))
                FTree->expand(FTree->IndexOfNode(node));
    }
    // "Find" starts at the first node. "Find Next" starts behind the current one, so that the
    // present match is not found again, and goes to the first node when nothing follows. A search
    // without a match leaves the selection as it was.
    nw::TTreeNodeId node = 0;
    if (FromSelection && FTree->CurrentNode() != 0)
        node = NextNode(FTree->CurrentNode());
    if (node == 0)
        node = nodes.FirstChild(0);
    for (; node != 0; node = NextNode(node)) {
        if (FTree->IndexOfNode(node).data().toString().toUpper().contains(FSearchText)) {
            SelectNode(node);
            return;
        }
    }
}

void TOpenFilesForm::SelectNode(nw::TTreeNodeId Node)
{
    const QModelIndex index = FTree->IndexOfNode(Node);
    // A node without a place in the model cannot be selected; passing its invalid index on would
    // clear the current selection.
    if (!index.isValid())
        return;
    FTree->setCurrentIndex(index);
    FTree->scrollTo(index);
}

// --- The lower panel ------------------------------------------------------------------------

void TOpenFilesForm::TreeChange(nw::TTreeNodeId Node)
{
    // While the nodes are being changed in bulk, the current node may switch several times. Acting
    // on each switch would ask the server about files the user did not select.
    if (FTree->Tree().Nodes().Updating())
        return;
    UpdateCommands();
    if (Node == 0) {
        FFileLabel->clear();
        FLocksView->clear();
        RefreshBottomPanel();
        return;
    }
    // The parent's path goes along because the rule that picks the file to show may need it: in
    // one grouping the file is above the selected connection, in the other below it.
    const nw::TTreeNodeId parent = FTree->Tree().Nodes().ParentOf(Node);
    FFileLabel->setText(LowerPanelFile(NodeKind(Node), FTree->GetNodePath(Node),
                                       parent == 0 ? QString() : FTree->GetNodePath(parent)));
    // The space used follows the selection at once, as the locks do.
    RefreshBottomPanel();
}

void TOpenFilesForm::ShowFileLocks(const QString &Path)
{
    FFileLabel->setText(Path);
    if (!LocksPanelShown()) {
        // Nothing is read for a panel nobody sees; it is read again when it comes back.
        FLocksView->clear();
        return;
    }
    QStringList lines;
    if (!Path.isEmpty())
        nw::GetFilePhysicalLocks(CurrentRef(), nw::AnsiToOemStr(Path), lines);
    // Taken before clear(), which deletes the rows and the current item with them.
    const QString selected = ItemText(FLocksView->currentItem());
    FLocksView->clear();
    QList<QTreeWidgetItem *> items;
    for (const QString &line : std::as_const(lines))
        items << LockItem(line);
    FLocksView->addTopLevelItems(items);
    // Brings back the selection if a row with the same texts in all columns is still there. A lock
    // whose count changed no longer matches and loses it; of several equal rows the first is
    // taken.
    for (QTreeWidgetItem *item : std::as_const(items))
        if (!selected.isEmpty() && ItemText(item) == selected) {
            FLocksView->setCurrentItem(item);
            break;
        }
}

// Reads the size and the locks of the file named in the label, which is the panel's only record of
// what it shows. An empty label empties the size and brings up the hint in place of the list.
void TOpenFilesForm::RefreshBottomPanel()
{
    const QString file = FFileLabel->text();
    QString size;
    if (!file.isEmpty()) {
        // Stands when the entry cannot be read or uses no space, so a selected file has a figure
        // in any case. The caption is hidden only when there is no file.
        size = QStringLiteral("0");
        const TFilePathParts parts = SplitFilePath(file);
        nwc::EntryInfo info;
        if (nw::GetEntryInfo(CurrentRef(), nw::AnsiToOemStr(parts.Dir),
                             nw::AnsiToOemStr(parts.Name), info) &&
            info.totalStreamSize > 0)
            size = SpaceUsedText(info.totalStreamSize, GroupSeparator());
        ShowFileLocks(file);
    }
    FSizeLabel->setText(size);
    FSizeCaption->setVisible(!size.isEmpty());
    // Without a file the list would stand empty: a line says what fills it.
    FLocksView->setVisible(!file.isEmpty());
    FNoFile->setVisible(file.isEmpty());
}

bool TOpenFilesForm::LocksPanelShown() const
{
    // The check mark is the panel's state; ShowLocksPanel and SplitterMoved keep it in line with
    // the splitter.
    return mm_ShowPhysicalLocks->isChecked();
}

void TOpenFilesForm::ShowLocksPanel(bool Visible)
{
    const QList<int> sizes = FSplitter->sizes();
    // Leaves the tree at least 100 beside the panel, even before the splitter has a real size:
    // sizes of 0 and 0 with a panel height of 140 give a total of 240, so 100 for the tree. At 400
    // and 200 the total is 600.
    const int total = std::max(sizes.value(0) + sizes.value(1), FPanelHeight + 100);
    // Must come before ShowFileLocks, which reads no locks while the mark is off.
    mm_ShowPhysicalLocks->setChecked(Visible);
    if (Visible) {
        FSplitter->setSizes({std::max(0, total - FPanelHeight), FPanelHeight});
        ShowFileLocks(FFileLabel->text());
    } else {
        // Remembers the height for the next showing: at 400 and 200, 200 is kept and the tree gets
        // 600. A panel already closed measures 0, which must not replace the remembered height.
        if (sizes.value(1) > 0)
            FPanelHeight = sizes.value(1);
        FSplitter->setSizes({total, 0});
        FLocksView->clear();
    }
}

void TOpenFilesForm::ShowPhysicalLocksClick()
{
    ShowLocksPanel(mm_ShowPhysicalLocks->isChecked());
}

void TOpenFilesForm::SplitterMoved()
{
    const int bottom = FSplitter->sizes().value(1);
    if (bottom == 0) {
        // Pushed to the foot: the panel is hidden, as "Show physical locks" unchecked hides it.
        mm_ShowPhysicalLocks->setChecked(false);
        FLocksView->clear();
        return;
    }
    // Follows each drag, so the last height above 0 is the one "Show physical locks" brings back
    // after the panel was pushed to the foot.
    FPanelHeight = bottom;
    // Pulled up from the foot, the panel has an empty list, so the mark is set first and the locks
    // are read. Further movement of the same drag finds the mark set and reads nothing.
    if (!LocksPanelShown()) {
        mm_ShowPhysicalLocks->setChecked(true);
        ShowFileLocks(FFileLabel->text());
    }
}

// --- Showing and the form state -------------------------------------------------------------

void TOpenFilesForm::showEvent(QShowEvent *Event)
{
    TServerPage::showEvent(Event);
    // The stored state is read once, at the first showing; later showings keep what the user set
    // in the meantime. The flag also tells the destructor that there is a state worth saving.
    if (!FStateRestored) {
        FStateRestored = true;
        RestoreState();
    }
    nw::SetIncludeServerFiles(AIncludeServerFiles->isChecked());
    // Each showing starts with an empty lower panel and no search text, so nothing from an earlier
    // server or selection remains. RefreshBottomPanel then hides the size caption and the list.
    FFileLabel->clear();
    FLocksView->clear();
    RefreshBottomPanel();
    FSearchText.clear();
    UpdateCommands();
}

void TOpenFilesForm::RestoreState()
{
    const platform::FormState state(Section());
    AIncludeServerFiles->setChecked(state.readBool(IncludeServerFilesValue, false));
    const bool grouped = state.readBool(GroupByDirValue, false);
    AGroupByDir->setChecked(grouped);
    (grouped ? sb_GroupByDir : sb_ShowAll)->setChecked(true);
    const int height = state.readInteger(PanelHeightValue, InitialPanelHeight);
    // Set before ShowLocksPanel, which divides the splitter by this height.
    FPanelHeight = height >= MinimumPanelHeight ? height : InitialPanelHeight;
    ShowLocksPanel(!state.readBool(MaximizedValue, false));
    // The column layout has a section of its own. With nothing stored, the widths set in
    // BuildLayout stay.
    const QByteArray columns = platform::FormState(LocksSection()).key().readBinary(ColumnsValue);
    if (!columns.isEmpty())
        FLocksView->header()->restoreState(columns);
    // Comes last, because it reads the restored check marks and starts the scan with them.
    Activate();
}

void TOpenFilesForm::SaveState() const
{
    platform::FormState state(Section());
    state.writeBool(IncludeServerFilesValue, AIncludeServerFiles->isChecked());
    state.writeBool(GroupByDirValue, AGroupByDir->isChecked());
    state.writeInteger(PanelHeightValue, FPanelHeight);
    state.writeBool(MaximizedValue, !LocksPanelShown());
    state.writeInteger(RestorePosValue, FPanelHeight);
    platform::FormState(LocksSection())
        .key(platform::RegKey::Create)
        .writeBinary(ColumnsValue, FLocksView->header()->saveState());
}

} // namespace console
