/*
 * Runs the file manager page: a directory tree, the file list of the chosen directory and a row of
 * property sheets, held in two nested splitters. A change in the tree goes through DiskViewChange
 * to SetCurrentDir, which starts the listing; the list then reports back through
 * FileViewUpdateList, FileViewEndScan and FileViewChange, and these decide which sheets show and
 * what they hold. FCurrentDir and FSelectedFile are what the handlers share, while FForcedRefresh,
 * FTimedRefresh, FInTreeChange and FTreeIdle govern repeated or nested calls. Panel sizes and
 * check marks are restored on the first show and saved in the destructor. Worker threads have to
 * be gone before the page is.
 */
#include "filemgr/FFileManPage.h"

#include "filemgr/DiskManLogic.h"
#include "filemgr/DiskManOpen.h"
#include "filemgr/DiskManPrint.h"
#include "filemgr/DiskManSheets.h"
#include "filemgr/DiskManViewers.h"
#include "filemgr/DiskManVolume.h"
#include "filemgr/SelectByMask.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uErasedFilesForm.h"
#include "filemgr/uOwnerDlg.h"
#include "filemgr/uPrnDiskDlg.h"
#include "filemgr/uSearchForm.h"
#include "filemgr/uTrusteesForm.h"
#include "filemgr/uVolForm.h"
#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/uVol.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/WaitCursor.h"
#include "nw/widgets/uPopupDirDlg.h"
#include "platform/FormState.h"

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

const QString StateSection = QStringLiteral("Disk Manager");
const QString ListSection = QStringLiteral("Disk Manager\\File View");

// The page's path band goes to the part of the path under the mouse when clicked.
class TBandClick : public QObject
{
public:
    // The filter is a child of the label, so the label deletes it and the caller keeps no pointer.
    // It sees the release before the label does and passes it on.
    TBandClick(nw::TExLabel *Band, std::function<void()> Clicked)
        : QObject(Band), FClicked(std::move(Clicked))
    {
        Band->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
            FClicked();
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FClicked;
};

// A colour of the library's options, kept as 0x00BBGGRR.
QColor ColorOf(nw::TColor Color)
{
    // Red sits in the lowest byte: 0x00FF0000 becomes QColor(0, 0, 255), which is blue.
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

QToolButton *SelectButton(const QString &Text, const QString &Hint, QWidget *Parent)
{
    auto *button = new QToolButton(Parent);
    button->setText(Text);
    button->setToolTip(Hint);
    button->setAutoRaise(true);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    // Blue while it can be used; a button that is off looks off.
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, QColor(0, 0, 255));
    button->setPalette(palette);
    return button;
}

} // namespace

TDiskManForm::TDiskManForm(TConnRefSource CurrentConnRef, THighlightSource Highlight,
                           QWidget *Parent, nw::TNWFileListView::TListThreadFactory ListThreads)
    : nw::TBasePage(Parent), FCurrentConnRef(std::move(CurrentConnRef)),
      FHighlight(std::move(Highlight)), FSheets(std::make_unique<TDiskManSheets>(*this)),
      FVolume(std::make_unique<TDiskManVolume>(*this)),
      FOpener(std::make_unique<TDiskManOpener>(*this))
{
    setObjectName(QStringLiteral("DiskManForm"));
    // Made before BuildLayout, which moves it into the splitter and installs event filters on it.
    // The tree is made inside BuildLayout, so the handlers on it are connected after that call.
    FFileView = new nw::TNWFileListWidget(this, std::move(ListThreads));
    BuildLayout();
    BuildPanelCommands();
    BuildCommands();
    FDiskView->SetBeforeItemPaint([this](nw::TTreeNodeId Node, nw::TNodePaint &Paint) {
        DiskViewBeforeItemPaint(Paint, FDiskView->NodeAttributes(Node));
    });

    connect(FDiskView, &nw::TNWDisksView::Change, this, [this] { DiskViewChange(); });
    nw::TNWFileListView &list = FFileView->List();
    list.OnUpdateList = [this](nw::TFileListThread &) { FileViewUpdateList(); };
    list.OnTerminateScanning = [this] { FileViewEndScan(); };
    list.OnChange = [this](int) { FileViewChange(); };
    new TBandClick(FPathBand, [this] {
        // The band shows the path converted for display, while FCurrentDir holds the OEM bytes, so
        // the marked part is converted back before the two are compared. A click on the part that
        // is already current does nothing.
        const QString marked = FPathBand->Selected();
        if (!marked.isEmpty() && nw::AnsiToOemStr(marked) != FCurrentDir)
            FDiskView->GoToPath(marked);
    });
    FOpener->InstallDragAndDrop();
    // The desktop menu's "Rename" is the page's own: the label of one file or of the folder,
    // or the rename dialog for several files.
    FOpener->SetRename([this](bool InList) {
        if (!InList)
            RenameDirClick();
        else if (SelectedCount() == 1)
            EditFileLabel();
        else if (QAction *rename = Command(QStringLiteral("ARenameFile")); rename->isEnabled())
            rename->trigger();
    });
    ApplyHighlightOptions();
    UpdateFilesInfo();
}

TDiskManForm::~TDiskManForm()
{
    // Makes hideEvent return early, so a hide during destruction does not clear the directory and
    // the list of a page that is being taken apart.
    FDestroying = true;
    // A page that was not shown has not read its stored state; saving it would overwrite the
    // user's sizes with the ones BuildLayout starts from.
    if (FFirstShowDone)
        SaveState();
    nw::FileNotificator().RemoveListener(this);
    // The callbacks are taken away before the threads are freed, so a scan that ends during
    // FreeThreads cannot call into the page any more.
    FFileView->List().OnUpdateList = nullptr;
    FFileView->List().OnTerminateScanning = nullptr;
    FFileView->List().OnChange = nullptr;
    FFileView->List().FreeThreads();
    FErased->OnCommandsChanged = nullptr;
    FSheets->FreeDirStats();
    FSearch->FreeSearchThread();
    FErased->FreeScanThread();
    FDiskView->FreeUpdateThread();
}

void TDiskManForm::BuildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The path band: white bold text on the button shadow; the part under the mouse in blue.
    FPathBand = new nw::TExLabel(QStringLiteral(" Server"), this);
    FPathBand->setObjectName(QStringLiteral("FileManagerPanel"));
    FPathBand->setAutoFillBackground(true);
    QPalette band = FPathBand->palette();
    band.setColor(QPalette::Window, band.color(QPalette::Dark));
    band.setColor(QPalette::WindowText, Qt::white);
    FPathBand->setPalette(band);
    QFont bold = FPathBand->font();
    bold.setBold(true);
    FPathBand->setFont(bold);
    FPathBand->setCursor(Qt::PointingHandCursor);
    FPathBand->TrackStyle = nw::exl_TrackPath;
    FPathBand->TrackColor = QColor(0, 0, 255);
    FPathBand->TrackInactive = Qt::white;
    FPathBand->TrackBold = true;
    FPathBand->setMargin(2);
    outer->addWidget(FPathBand);
    // Its two buttons stand right of the path: the pop-up tree, and up one directory. Both show
    // only while the tree panel is hidden.
    FPopUpDirButton = new QToolButton(FPathBand);
    FPopUpDirButton->setObjectName(QStringLiteral("sbt_PopUpDir"));
    FPopUpDirButton->setToolTip(QStringLiteral("Show directory tree"));
    FPopUpDirButton->setIcon(QIcon::fromTheme(QStringLiteral("view-list-tree"),
                                              style()->standardIcon(QStyle::SP_DirIcon)));
    FPopUpDirButton->setCheckable(true);
    FPopUpDirButton->setAutoRaise(true);
    FPopUpDirButton->setFocusPolicy(Qt::NoFocus);
    FPopUpDirButton->hide();
    connect(FPopUpDirButton, &QToolButton::toggled, this,
            [this](bool Down) { PopUpDirClick(Down); });
    FUpDirButton = new QToolButton(FPathBand);
    FUpDirButton->setObjectName(QStringLiteral("sbt_UpDir"));
    FUpDirButton->setToolTip(QStringLiteral("Up one level"));
    FUpDirButton->setIcon(QIcon::fromTheme(QStringLiteral("go-up"),
                                           style()->standardIcon(QStyle::SP_FileDialogToParent)));
    FUpDirButton->setAutoRaise(true);
    FUpDirButton->setFocusPolicy(Qt::NoFocus);
    FUpDirButton->hide();
    connect(FUpDirButton, &QToolButton::clicked, this, [this] { UpDirClick(); });
    FPathBand->setMinimumHeight(FPopUpDirButton->sizeHint().height());

    FInfoSplitter = new QSplitter(Qt::Vertical, this);
    FInfoSplitter->setObjectName(QStringLiteral("InfoSplitter"));
    FInfoSplitter->setChildrenCollapsible(true);
    outer->addWidget(FInfoSplitter, 1);

    FVSplitter = new QSplitter(Qt::Horizontal, FInfoSplitter);
    FVSplitter->setObjectName(QStringLiteral("DiskManTopPanel"));
    FVSplitter->setMinimumHeight(100);
    FDiskViewPanel = new QWidget(FVSplitter);
    FDiskViewPanel->setObjectName(QStringLiteral("DiskViewPanel"));
    auto *treeLayout = new QVBoxLayout(FDiskViewPanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    FDiskView = new nw::TNWDisksView(FDiskViewPanel);
    FDiskView->setObjectName(QStringLiteral("DiskView"));
    FDiskView->setFrameShape(QFrame::NoFrame);
    treeLayout->addWidget(FDiskView);
    FPopUpDir = new nw::TPopUpDir(this);
    FPopUpDir->SetPopupButton(FPopUpDirButton);
    FDiskView->SetPopupButton(FPopUpDirButton);

    auto *files = new QWidget(FVSplitter);
    auto *filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(0);
    // The constructor gave the list the page as its parent; here it moves into the right half of
    // the splitter.
    FFileView->setParent(files);
    FFileView->setObjectName(QStringLiteral("FileView"));
    filesLayout->addWidget(FFileView, 1);
    auto *infoRow = new QHBoxLayout;
    infoRow->setContentsMargins(0, 0, 0, 0);
    FFilesInfo = new QLabel(files);
    FFilesInfo->setObjectName(QStringLiteral("FilesInfoPanel"));
    infoRow->addWidget(FFilesInfo, 1);
    FSelectButtons = new QWidget(files);
    auto *buttons = new QHBoxLayout(FSelectButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    FSelectBtn =
        SelectButton(QStringLiteral("+"), QStringLiteral("Select file(s)"), FSelectButtons);
    FUnselectBtn =
        SelectButton(QStringLiteral("-"), QStringLiteral("Unselect file(s)"), FSelectButtons);
    connect(FSelectBtn, &QToolButton::clicked, this, [this] { SelectByMaskClick(true); });
    connect(FUnselectBtn, &QToolButton::clicked, this, [this] { SelectByMaskClick(false); });
    buttons->addWidget(FSelectBtn);
    buttons->addWidget(FUnselectBtn);
    FInvert = SelectButton(QStringLiteral("*"), QStringLiteral("Invert selection"), FSelectButtons);
    connect(FInvert, &QToolButton::clicked, this, [this] { FFileView->InvertSelection(); });
    buttons->addWidget(FInvert);
    infoRow->addWidget(FSelectButtons);
    filesLayout->addLayout(infoRow);
    FVSplitter->setStretchFactor(0, 0);
    FVSplitter->setStretchFactor(1, 1);
    // The list cannot be dragged to nothing, but the tree at index 0 can: VSplitterMoved takes a
    // width of 0 as the wish to hide it.
    FVSplitter->setCollapsible(1, false);
    FVSplitter->setToolTip(QStringLiteral("Click button to hide directories"));
    connect(FVSplitter, &QSplitter::splitterMoved, this, [this] { VSplitterMoved(); });

    FBottomPanel = new QWidget(FInfoSplitter);
    FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *bottomLayout = new QVBoxLayout(FBottomPanel);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    FInfoPages = new QTabWidget(FBottomPanel);
    bottomLayout->addWidget(FInfoPages);
    FInfoPages->setObjectName(QStringLiteral("InfoPages"));
    FInfoPages->setMinimumWidth(50);
    FInfoPages->setUsesScrollButtons(true);
    // The order must match the TSheet values. The loop below uses one index both for this table
    // and for choosing the panel, and ActiveSheet and SheetVisible treat a tab's index as a
    // TSheet.
    const struct
    {
        const char *caption, *icon;
    } sheets[SheetCount] = {{"Volume", "drive-harddisk"},    {"Directory", "folder"},
                            {"File", "text-x-generic"},      {"Trustees", "system-users"},
                            {"Deleted files", "user-trash"}, {"Search", "edit-find"}};
    // The sheets are given functions instead of values: each asks for the connection at the time
    // it needs it, so a change of server reaches them without being passed on.
    FTrustees = new TTrusteesForm([this] { return CurrentRef(); }, FInfoPages);
    FTrustees->SetAccessCheck(
        [this](const QByteArray &Path, bool IsFile) { return TrusteeEntryExists(Path, IsFile); });
    FTrustees->SetTrusteePicker(PickTrustees);
    FErased = new TErasedFilesForm([this] { return CurrentRef(); }, FInfoPages);
    FErased->OnCommandsChanged = [this] { UpdateCommands(); };
    FSearch = new TSearchResultsForm([this] { return CurrentRef(); },
                                     [this] { return FCurrentDir; }, FInfoPages);
    ConnectSearch();
    for (int i = 0; i < SheetCount; ++i) {
        // The panels of the other sheets come with their own work; their tabs are there already.
        QWidget *sheet = i == RightSheet     ? static_cast<QWidget *>(FTrustees)
                         : i == SalvageSheet ? static_cast<QWidget *>(FErased)
                         : i == SearchSheet  ? static_cast<QWidget *>(FSearch)
                         : i == VolSheet     ? FVolume->Sheet(FInfoPages)
                         : i == DirSheet     ? FSheets->DirSheet(FInfoPages)
                         : i == FileSheet    ? FSheets->FileSheet(FInfoPages)
                                             : new QWidget(FInfoPages);
        FInfoPages->addTab(sheet, QIcon::fromTheme(QString::fromLatin1(sheets[i].icon)),
                           QString::fromLatin1(sheets[i].caption));
    }
    // The File tab stays hidden until a file is selected; FileViewChange brings it up and
    // FileViewEndScan takes it away again.
    SetSheetVisible(FileSheet, false);
    FViewers = new TDiskManViewers(*this, *FInfoPages);
    FInfoSplitter->setStretchFactor(0, 1);
    FInfoSplitter->setStretchFactor(1, 0);
    FInfoSplitter->setCollapsible(0, false);
    connect(FInfoSplitter, &QSplitter::splitterMoved, this, [this] { InfoSplitterMoved(); });
    connect(FInfoPages, &QTabWidget::currentChanged, this, [this] { InfoPagesChange(); });
    FFileView->installEventFilter(this);
    // The focus the console gives the page goes to its tree.
    setFocusProxy(FDiskView);
    // Qt delivers the mouse events of an item view to its viewport, but keys and focus to the view
    // itself, so eventFilter needs both objects for the list and for the tree.
    FFileView->viewport()->installEventFilter(this);
    FDiskView->installEventFilter(this);
    FDiskView->viewport()->installEventFilter(this);
    // Tab goes from the tree to the list, its buttons and the sheets, as the page reads.
    setTabOrder(FDiskView, FFileView);
    setTabOrder(FFileView, FSelectBtn);
    setTabOrder(FSelectBtn, FUnselectBtn);
    setTabOrder(FUnselectBtn, FInvert);
    setTabOrder(FInvert, FInfoPages);
    // Until a stored height says otherwise, the property panel takes a third of the page.
    FInfoSplitter->setSizes({400, 200});
    FBottomHeight = 200;
    // The splitter scales these numbers to the room it has: 225 to 675 gives the tree a quarter of
    // the width.
    FVSplitter->setSizes({225, 675});
    FTreeWidth = 225;
}

void TDiskManForm::BuildPanelCommands()
{
    // Checkable commands whose check mark the page sets itself: a trigger is only a click.
    const auto command = [this](const QString &Text, const QKeySequence &Key, auto Click) {
        auto *action = new QAction(Text, this);
        action->setCheckable(true);
        action->setShortcut(Key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Qt has already flipped the check mark when triggered arrives, so it is flipped back
        // before Click runs and Click sees the state from before. With the panel shown, the mark
        // goes from on to off and back to on, and DirectoriesPanelClick then works out that it has
        // to hide.
        connect(action, &QAction::triggered, this, [action, Click](bool Checked) {
            action->setChecked(!Checked);
            Click();
        });
        addAction(action);
        return action;
    };
    FDirectoriesPanelAction =
        command(QStringLiteral("Directories panel"), QKeySequence(Qt::ALT | Qt::Key_F1),
                [this] { DirectoriesPanelClick(FDirectoriesPanelAction); });
    FDirectoriesPanelAction->setChecked(true);
    FPropertiesPanelAction =
        command(QStringLiteral("&Properties panel"), QKeySequence(Qt::ALT | Qt::Key_F3),
                [this] { PropertiesPanelClick(); });
    FPropertiesPanelAction->setChecked(true);
}

// --- Page operations ------------------------------------------------------------------------

void TDiskManForm::Activate()
{
    const nwc::ConnRef ref = CurrentRef();
    FVersionRef = 0;
    // The tree is filled again when it is empty or belongs to another connection. In the second
    // case Leave runs first, while the tree still holds the old connection, to remember the
    // directory and stop the scans made for it.
    if (FDiskView->model()->rowCount() == 0 || FDiskView->ConnRef() != ref) {
        if (FDiskView->ConnRef() != ref)
            Leave();
        // The search results are dropped below, so the page does not stay on a sheet that is about
        // to become empty.
        if (ActiveSheet() == SearchSheet)
            SetActiveSheet(VolSheet);
        FDiskView->clearSelection();
        FDiskView->SetConnRef(ref);
        // ReselectNode and GoToPath below work on the tree's nodes, so its update has to be
        // finished before them.
        FDiskView->Tree().WaitForUpdate();
        // Results of another server's search name none of this one's files.
        FSearch->Reset();
    }
    // Forced, because two servers can both have a path such as SYS:. Unforced, SetCurrentDir would
    // take the equal path for no change and keep the other server's files.
    ReselectNode(true);
    if (!FLastDir.isEmpty())
        FDiskView->GoToPath(nw::OemToAnsiStr(FLastDir));
    // A check that throws counts as not mounted, and the activation still completes.
    try {
        FCommands.value(QStringLiteral("mm_Dosfat_c"))->setChecked(DosfatMounted());
    } catch (const std::exception &) {
        FCommands.value(QStringLiteral("mm_Dosfat_c"))->setChecked(false);
    }
}

void TDiskManForm::Refresh(bool Timed)
{
    if (Timed) {
        // Only the volume sheet follows the clock, and not while the tree moves: it reads
        // the volume's figures again, the tree and the other sheets stay as they are.
        if (!FTreeIdle)
            return;
        // While this flag is up DiskViewChange returns before it touches the directory, so a tree
        // change caused by reading the figures does not start a new listing.
        FTimedRefresh = true;
        if (ActiveSheet() == VolSheet)
            FVolume->ShowCurrentVolume(true);
        FTimedRefresh = false;
        return;
    }
    // SetCurrentDir ignores an unchanged path unless this flag is up. It is raised before the
    // rescan, so a selection change that comes out of the rescan lists the directory again as
    // well.
    FForcedRefresh = true;
    FDiskView->Rescan(false);
    ReselectNode(false);
    FForcedRefresh = false;
}

bool TDiskManForm::CanPrint()
{
    return CurrentRef() != 0;
}

void TDiskManForm::Print(QObject *)
{
    const nwc::ConnRef ref = CurrentRef();
    if (!ref)
        return;
    // A server whose volumes cannot be listed leaves the volume list empty: the directory
    // report is still there.
    QStringList volumes;
    if (const std::optional<QByteArrayList> list = nw::GetVolumeListByRef(ref))
        for (const QByteArray &volume : *list)
            volumes << nw::OemToAnsiStr(volume);
    TPrnDiskDlg dialog(ref, volumes, PrintVolumeIndex(volumes, FCurrentDir),
                       nw::OemToAnsiStr(FCurrentDir), DefaultAttributeCaptions(), this);
    dialog.exec();
}

bool TDiskManForm::CanClose()
{
    return FViewers->CanClose();
}

// Goes further than Leave, which stops the scans but leaves the page able to take another
// connection. The destructor frees the same workers again, all but the volume reader, so those
// calls can run twice on one page.
void TDiskManForm::Stop()
{
    FViewers->HideWindows();
    // The window closes only once every worker is gone.
    FSheets->FreeDirStats();
    FSearch->FreeSearchThread();
    FErased->FreeScanThread();
    FDiskView->FreeUpdateThread();
    FFileView->List().FreeThreads();
    // The volume form can be absent, and then there is no reader to free.
    if (TVolForm *volume = FVolume->Form())
        volume->InfoForm().FreeReader();
}

void TDiskManForm::NCClick() {}

void TDiskManForm::Leave()
{
    // Activate goes back to this directory. FCurrentDir itself keeps its value, which is one
    // reason Activate has to force the reselection.
    FLastDir = FCurrentDir;
    FFileView->List().SetDirectory({});
    FSheets->StopDirStats();
    FFileView->List().StopScan(false);
    FErased->View().StopScan(false);
    FSearch->Stop();
    FDiskView->StopUpdate();
}

// --- The current directory ------------------------------------------------------------------

void TDiskManForm::SetCurrentDir(const QByteArray &Path)
{
    // An empty Path means that no directory is current: the trustee sheet is cleared and no
    // listing starts. The file list is not emptied here, so hideEvent does that itself.
    if (Path == FCurrentDir && !FForcedRefresh)
        return;
    FCurrentDir = Path;
    FPathBand->setText(nw::OemToAnsiStr(Path));
    PlaceTopButtons();
    UpdateUpButton();
    // Registered for the current directory; with none, for every directory.
    nw::FileNotificator().RemoveListener(this);
    // The previous registration was removed first, so the page is not registered for two
    // directories at once. The notices arrive in FileChanged.
    nw::FileNotificator().AddListener(Path, this);
    if (!Path.isEmpty()) {
        StartListing();
        // The sheet shown follows at once: its rows write to the entry they were read for.
        FTrustees->ShowDir(Path, true);
        ShowErasedFiles();
    } else {
        FTrustees->ClearPanel();
    }
}

void TDiskManForm::ShowErasedFiles()
{
    // A scan of the deleted files costs the server a pass over the directory: only for the
    // sheet on view.
    if (FCurrentDir.isEmpty() || ActiveSheet() != SalvageSheet || !SheetVisible(SalvageSheet))
        return;
    // Coming back to the sheet with the directory unchanged keeps the scan it has; a forced
    // refresh scans again.
    if (FErased->Directory() != FCurrentDir || FForcedRefresh)
        FErased->ShowDirectory(FCurrentDir);
}

void TDiskManForm::ReselectNode(bool Forced)
{
    // Runs the change handler again for the node already selected. The old value is put back
    // instead of false, because Refresh calls this with its own flag still raised.
    const bool saved = FForcedRefresh;
    if (Forced)
        FForcedRefresh = true;
    DiskViewChange();
    FForcedRefresh = saved;
}

void TDiskManForm::StartListing()
{
    nw::TNWFileListView &list = FFileView->List();
    list.ShowIcons = true;
    // The selection buttons stay away while entries are coming in; FileViewEndScan shows them
    // again.
    FSelectButtons->hide();
    try {
        // A new connection applies the old directory again: it goes with the new one.
        if (list.ConnRef() != CurrentRef()) {
            list.SetDirectory({});
            list.SetConnRef(CurrentRef());
        }
        list.SetDirectory(FCurrentDir);
    } catch (...) {
        // A listing that cannot start leaves the list as it was.
    }
    // Until the first entries come; then the totals line counts them as they come.
    UpdateFilesInfo();
    // UpdateFilesInfo is called just above for the label's colour. Its text is replaced here and
    // comes back with the first call of FileViewUpdateList.
    FFilesInfo->setText(QStringLiteral(" Reading... (%1)").arg(list.GetItemCount()));
}

int TDiskManForm::SelectedCount() const
{
    // selectedRows gives one index for each wholly selected row, so this counts entries and not
    // cells.
    return int(FFileView->List().Selection().selectedRows().size());
}

void TDiskManForm::UpdateFilesInfo()
{
    const nw::TNWFileListView &list = FFileView->List();
    const bool listing = list.IsScanning();
    QPalette palette = FFilesInfo->palette();
    // Set on each call, so the label goes back to the page's own text colour on the first update
    // after the scan has ended.
    palette.setColor(QPalette::WindowText, listing ? ColorOf(nw::ActiveStatusColor())
                                                   : this->palette().color(QPalette::WindowText));
    FFilesInfo->setPalette(palette);
    FFilesInfo->setText(FilesInfoText(list.GetItemCount(), list.TotalSize(), SelectedCount(),
                                      list.SelSize(), listing));
}

void TDiskManForm::SelectByMaskClick(bool Select)
{
    if (FFileView->List().GetItemCount() == 0)
        return;
    AskSelectByMask(FFileView->List(), Select, FFileView);
}

void TDiskManForm::ApplyHighlightOptions()
{
    // The options are asked for again on each show of the page, so a change made elsewhere appears
    // at the next show. An empty source leaves the list's own colours.
    if (FHighlight)
        FFileView->SetHighlight(FHighlight());
}

// --- The panels -----------------------------------------------------------------------------

void TDiskManForm::DiskViewBeforeItemPaint(nw::TNodePaint &Paint, std::uint32_t Attributes) const
{
    // Without the focus the selected node is drawn in button colours. The attribute colours
    // further down replace the text colour of a selected node too, but leave its background.
    if (Paint.Selected) {
        if (FDiskView->hasFocus()) {
            Paint.Background = palette().color(QPalette::Highlight);
            Paint.Text = palette().color(QPalette::HighlightedText);
        } else {
            Paint.Background = palette().color(QPalette::Button);
            Paint.Text = palette().color(QPalette::WindowText);
        }
    }
    if (!FHighlight)
        return;
    // The later rule decides: a hidden read-only directory is drawn as hidden.
    const nw::TFileHighlight highlight = FHighlight();
    if (highlight.HighlightReadOnly && (Attributes & nwc::FA_READ_ONLY))
        Paint.Text = ColorOf(highlight.clrReadOnly);
    if (highlight.MarkHidden && (Attributes & nwc::FA_HIDDEN))
        Paint.Text = ColorOf(highlight.clrHidden);
}

bool TDiskManForm::TreePanelShown() const
{
    // The check mark is the record of whether the panel is shown; code that sets it changes what
    // the splitter, resize and save code believe.
    return FDirectoriesPanelAction->isChecked();
}

void TDiskManForm::DirectoriesPanelClick(QObject *Sender)
{
    // A second call that arrives while one is at work is dropped, and the guard frees the flag
    // again on each way out. Refresh reads the same flag to keep the timer off a moving tree.
    if (!FTreeIdle)
        return;
    FTreeIdle = false;
    const auto idle = qScopeGuard([this] { FTreeIdle = true; });
    const bool show = !FDirectoriesPanelAction->isChecked();
    FDirectoriesPanelAction->setChecked(show);
    if (show) {
        nw::BeginWaitCursor();
        const auto cursor = qScopeGuard([] { nw::EndWaitCursor(); });
        // The tree's update is finished before the tree changes its parent widget, in this
        // direction and in the other one below.
        FDiskView->Tree().WaitForUpdate();
        FPopUpDir->hide();
        FDiskView->setFrameShape(QFrame::NoFrame);
        FDiskViewPanel->layout()->addWidget(FDiskView);
        FDiskView->show();
        FPopUpDir->Host(nullptr);
        // The width comes from the stored share of the page and not from the last pixel width, as
        // the page may have been resized while the tree was away.
        SetTreeWidth(filemgr::TreeWidth(FTreePercent, width()));
        FPopUpDirButton->hide();
        FDiskView->scrollTo(FDiskView->currentIndex());
        // Only a caller that names itself moves the focus to the tree; RestoreState passes null
        // and leaves the focus where it is.
        if (Sender)
            FDiskView->setFocus();
    } else {
        // The focus leaves the tree before the tree leaves the panel, so it does not go along into
        // a pop-up that is not open.
        FFileView->setFocus();
        FDiskView->Tree().WaitForUpdate();
        // Measured while the tree still stands in the panel; the splitter takes the width away a
        // few lines below, and PopUpDirClick needs it for the pop-up.
        FPopUpWidth = PopUpTreeWidth(FDiskView->width());
        FPopUpDir->Host(FDiskView);
        FDiskView->setFrameShape(QFrame::StyledPanel);
        // The panel keeps no width, and its handle stays at the page's edge to pull it out.
        const int total = FVSplitter->sizes().value(0) + FVSplitter->sizes().value(1);
        FVSplitter->setSizes({0, total});
        FPopUpDirButton->show();
    }
    // These follow the change of the pop-up button, because UpdateUpButton shows the up button
    // only when that one is visible.
    PlaceTopButtons();
    UpdateUpButton();
}

void TDiskManForm::PopUpDirClick(bool Down)
{
    if (!Down) {
        FPopUpDir->hide();
        return;
    }
    if (FPopUpDir->HostedControl() == nullptr) {
        // Releasing the button raises toggled, so this method runs once more with Down false and
        // hides the pop-up.
        FPopUpDirButton->setChecked(false);
        return;
    }
    // The pop-up covers what lies below the band: a page 600 pixels high with a band of 24 gives
    // 576. Its position is in screen coordinates, at the page's left edge.
    FPopUpDir->resize(FPopUpWidth, height() - FPathBand->height());
    FPopUpDir->move(mapToGlobal(QPoint(0, FPopUpDirButton->height() + 1)));
    FPopUpDir->Popup();
}

void TDiskManForm::UpDirClick()
{
    FDiskView->GoToPath(nw::OemToAnsiStr(ResolvePath(FCurrentDir, "..")));
}

void TDiskManForm::PlaceTopButtons()
{
    const int buttonWidth = FPopUpDirButton->sizeHint().width();
    const int buttonHeight = FPopUpDirButton->sizeHint().height();
    FPopUpDirButton->resize(buttonWidth, buttonHeight);
    FUpDirButton->resize(FUpDirButton->sizeHint().width(), buttonHeight);
    // The buttons follow the end of the text: a path 200 pixels wide with the band's margin of 2
    // puts them at 200 + 4 + 5 = 209. When the band is narrower than that, the pop-up button is
    // held inside its right edge: a band of 180 and a button of 24 give 155.
    int left =
        FPathBand->fontMetrics().horizontalAdvance(FPathBand->text()) + 2 * FPathBand->margin() + 5;
    if (FPathBand->width() < left)
        left = FPathBand->width() - buttonWidth - 1;
    const int top = std::max(0, (FPathBand->height() - buttonHeight) / 2);
    FPopUpDirButton->move(left, top);
    FUpDirButton->move(left + buttonWidth + 2, top);
}

void TDiskManForm::UpdateUpButton()
{
    // With no directory the button keeps its state until the next path arrives.
    if (FCurrentDir.isEmpty())
        return;
    // isVisibleTo asks whether the button would show with its band, so the answer also holds while
    // the page itself is hidden. A path ending in a colon, such as SYS:, is a volume's root and
    // has nothing above it.
    FUpDirButton->setVisible(FPopUpDirButton->isVisibleTo(FPathBand) && !FCurrentDir.endsWith(':'));
}

void TDiskManForm::SetTreeWidth(int Width)
{
    const QList<int> sizes = FVSplitter->sizes();
    // Before the first layout the splitter may report no sizes, so the page's width serves as the
    // lower bound of the total.
    const int total = std::max(sizes.value(0) + sizes.value(1), width());
    FVSplitter->setSizes({Width, std::max(0, total - Width)});
    // Read back from the splitter, which may have changed the request to respect minimum sizes;
    // VSplitterMoved compares later drags with the width really in force.
    FTreeWidth = FVSplitter->sizes().value(0);
}

void TDiskManForm::VSplitterMoved()
{
    // Runs for drags of the handle: setSizes does not raise splitterMoved, so the corrections made
    // from here do not come back. While the panel is hidden a drag brings it back at its stored
    // share of the page, not at the mouse's position.
    const int width = FVSplitter->sizes().value(0);
    if (!TreePanelShown()) {
        // Pulling the handle out of the page's edge shows the tree panel.
        DirectoriesPanelClick(FDirectoriesPanelAction);
        return;
    }
    if (width == 0) {
        // Pushed to the edge: the panel goes, and the tree pops up from the band.
        DirectoriesPanelClick(FDirectoriesPanelAction);
        return;
    }
    // A refused drag goes back to the last accepted width, and the stored share stays as it was.
    if (!VSplitterCanResize(FTreeWidth, width)) {
        SetTreeWidth(FTreeWidth);
        return;
    }
    FTreeWidth = width;
    // DirectoriesPanelClick and resizeEvent turn this share into pixels again for the width the
    // page has by then.
    FTreePercent = filemgr::TreePercent(width, this->width());
}

bool TDiskManForm::PropertiesPanelShown() const
{
    return FPropertiesPanelAction->isChecked();
}

void TDiskManForm::PropertiesPanelClick()
{
    FPopUpDir->hide();
    ShowPropertiesPanel(!FPropertiesPanelAction->isChecked());
    // The focus may have been inside the sheet that has just gone. It moves to the tree, or to the
    // list when the tree lives in the pop-up.
    if (!PropertiesPanelShown()) {
        if (TreePanelShown())
            FDiskView->setFocus();
        else
            FFileView->setFocus();
    }
}

void TDiskManForm::ShowPropertiesPanel(bool Visible)
{
    // Repeating the present state is harmless. A panel that has a height keeps it when shown
    // again, and one already at 0 does not overwrite the remembered height when hidden again.
    const int bottom = FInfoSplitter->sizes().value(1);
    if (Visible) {
        FInfoPages->show();
        if (bottom == 0)
            SetBottomHeight(InfoSplitterRestorePos(FInfoRestorePos));
    } else {
        if (bottom > 0)
            FInfoRestorePos = bottom;
        // The panel keeps no height; its handle stays at the page's foot to pull it up.
        FInfoPages->hide();
        SetBottomHeight(0);
    }
    // setChecked raises toggled but not triggered, so the command's click does not run a second
    // time.
    FPropertiesPanelAction->setChecked(Visible);
}

void TDiskManForm::SetBottomHeight(int Height)
{
    const QList<int> sizes = FInfoSplitter->sizes();
    // The page's height without the band stands in while the splitter has no sizes yet. With a
    // total of 600, a Height of 150 gives the parts 450 and 150.
    const int total = std::max(sizes.value(0) + sizes.value(1), height() - FPathBand->height());
    FInfoSplitter->setSizes({std::max(0, total - Height), Height});
    // Read back as in SetTreeWidth, because the splitter may not grant the exact height.
    FBottomHeight = FInfoSplitter->sizes().value(1);
}

void TDiskManForm::InfoSplitterMoved()
{
    const QList<int> sizes = FInfoSplitter->sizes();
    const int bottom = sizes.value(1);
    // The splitter already reports 0, so the height to come back to is taken from FBottomHeight,
    // which holds the last accepted one.
    if (bottom == 0) {
        // Pushed to the foot: the panel is hidden, and comes back at the height it had.
        if (FBottomHeight > 0)
            FInfoRestorePos = FBottomHeight;
        FBottomHeight = 0;
        FInfoPages->hide();
        FPropertiesPanelAction->setChecked(false);
        return;
    }
    // The first argument is the upper part's height before the drag: sizes of 350 and 250 with an
    // old bottom of 200 give 400. A panel that was hidden skips this check, so pulling its handle
    // up brings it back at the height reached.
    if (PropertiesPanelShown() &&
        !InfoSplitterCanResize(sizes.value(0) + bottom - FBottomHeight, FBottomHeight, bottom)) {
        SetBottomHeight(FBottomHeight);
        return;
    }
    FBottomHeight = bottom;
    FInfoPages->show();
    FPropertiesPanelAction->setChecked(true);
}

void TDiskManForm::SetSelectedFile(const QByteArray &Path)
{
    FSelectedFile = Path;
}

bool TDiskManForm::SheetVisible(TSheet Sheet) const
{
    return FInfoPages->isTabVisible(Sheet);
}

TDiskManForm::TSheet TDiskManForm::ActiveSheet() const
{
    return TSheet(FInfoPages->currentIndex());
}

void TDiskManForm::SetActiveSheet(TSheet Sheet)
{
    // A real change of tab raises currentChanged, and InfoPagesChange then loads the sheet.
    // Choosing the sheet already on view raises nothing, which is why DiskViewChange and
    // FileViewChange also refresh the active sheet themselves.
    FInfoPages->setCurrentIndex(Sheet);
}

void TDiskManForm::SetSheetVisible(TSheet Sheet, bool Visible)
{
    // Only a change goes to the tab bar: one that changes nothing makes a hidden tab bar forget
    // that its tabs changed meanwhile, and it shows again with a gap where a hidden tab was.
    if (FInfoPages->isTabVisible(Sheet) != Visible)
        FInfoPages->setTabVisible(Sheet, Visible);
}

// --- Existence checks -----------------------------------------------------------------------

bool TDiskManForm::CheckDirExists(const QByteArray &Path, bool ShowMessage)
{
    // A path that starts with two backslashes is looked up through the file system; any other path
    // is asked of the server on the current connection.
    const bool exists = Path.startsWith("\\\\") ? QFileInfo(QString::fromLocal8Bit(Path)).isDir()
                                                : nw::NWPathExists(CurrentRef(), Path);
    if (exists)
        return true;
    if (ShowMessage)
        QMessageBox::warning(
            this, QString(),
            QStringLiteral("Directory no longer exists\r%1").arg(nw::OemToAnsiStr(Path)));
    // ShowMessage decides only about the message box. A missing directory's node leaves the tree
    // and the page is refreshed either way, so after false a caller must expect the tree's
    // selection and FCurrentDir to have moved.
    const nw::TTreeNodeId node = FDiskView->FindPath(nw::OemToAnsiStr(Path));
    if (node != 0)
        FDiskView->Tree().Nodes().Remove(node);
    Refresh(false);
    return false;
}

void TDiskManForm::FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *)
{
    // Paths are compared without regard to case. Once the selected file is forgotten,
    // FileViewEnter clears the trustee sheet instead of asking for that path.
    if (Action == 1 && FileName.compare(FSelectedFile, Qt::CaseInsensitive) == 0)
        SetSelectedFile({});
}

// --- Reactions ------------------------------------------------------------------------------

void TDiskManForm::DiskViewChange()
{
    const QByteArray selected = FDiskView->GetSelectedPath();
    // The work below may change the tree again. FInTreeChange drops such a nested call, and the
    // guard lowers it on each return.
    if (selected.isEmpty() || FInTreeChange)
        return;
    FInTreeChange = true;
    const auto done = qScopeGuard([this] { FInTreeChange = false; });
    if (FTimedRefresh)
        return;
    // Comes before the choice of sheets, since the access check and the sheet refreshes below read
    // FCurrentDir.
    SetCurrentDir(selected);
    if (ActiveSheet() == FileSheet)
        SetActiveSheet(DirSheet);
    // The File tab stays only as long as the list still has a selection.
    SetSheetVisible(FileSheet, SelectedCount() > 0);
    // A directory that cannot be accessed may have vanished or may only be closed to the user.
    // CheckCurrentDir separates the two, and the sheets are hidden only when it lets the page go
    // on.
    const bool accessible = nw::IsPathAccessible(CurrentRef(), FCurrentDir);
    if (!accessible && !CheckCurrentDir(false))
        return;
    // The Directory tab stands for the four sheets switched here: they change together, so
    // comparing one of them saves touching the tab bar when nothing differs.
    if (accessible != SheetVisible(DirSheet))
        for (const TSheet sheet : {DirSheet, SalvageSheet, RightSheet, SearchSheet})
            SetSheetVisible(sheet, accessible);
    // The Volume sheet is not among the four, so it is the one to fall back on.
    if (!SheetVisible(ActiveSheet()))
        SetActiveSheet(VolSheet);
    UpdateCommands();
    if (ActiveSheet() == DirSheet)
        FSheets->RefreshDirSheet();
    // The volume's figures come last: the server counts a whole volume for them, and the
    // page's own reads above would wait behind that count had its reader begun first.
    FVolume->ShowCurrentVolume(false);
}

void TDiskManForm::FileViewUpdateList()
{
    // The new entries are put into the list first, so the totals written next include them.
    FFileView->List().FillItems(true);
    UpdateFilesInfo();
}

void TDiskManForm::FileViewEndScan()
{
    // The file a search asked for is selected first: the count below then includes it, and the
    // File tab is not hidden from under it.
    SelectPendingFile();
    UpdateFilesInfo();
    FSelectButtons->show();
    const bool wasVisible = SheetVisible(FileSheet);
    const bool visible = SelectedCount() > 0;
    SetSheetVisible(FileSheet, visible);
    // The selection went with the listing. The File sheet gives way to the directory's, and a
    // trustee sheet still on a file goes back to the directory.
    if (wasVisible && !visible) {
        if (ActiveSheet() == FileSheet)
            SetActiveSheet(DirSheet);
        if (FTrustees->IsFile())
            FTrustees->ShowDir(FCurrentDir, true);
    }
    UpdateCommands();
}

void TDiskManForm::ConnectSearch()
{
    FSearch->OnView = [this](const QString &Unc) { FViewers->ViewUnc(Unc); };
    FSearch->OnEdit = [this](const QString &Unc) { FViewers->EditUnc(Unc); };
    FSearch->OnGoTo = [this](const QByteArray &Dir, const QByteArray &Name) {
        GoToFile(Dir, Name);
    };
    FSearch->OnCopyMove = [this](const QByteArrayList &Paths, bool Move) {
        CopyMoveFound(Paths, Move);
    };
    FSearch->OnExplore = [this](const QByteArray &Dir, const QByteArrayList &Names) {
        FOpener->ShowDesktopMenuFor(Dir, Names, QCursor::pos());
    };
    // Forced, because the directory is the same one and would otherwise not be listed again.
    FSearch->OnFilesChanged = [this] { ReselectNode(true); };
    FSearch->SaveAsUnc = [this] { return FOpener->Options().SaveResultsAsUnc; };
    FSearch->ServerDrive = [](nwc::ConnRef Ref) { return nw::ServerDriveOf(Ref); };
    FSearch->PickIdentifier = [this](QByteArray &Name, nwc::ObjectId &Id) {
        std::int32_t id = -1;
        // Name is both the starting value and the result of the dialog, so the old value is copied
        // before the call. On a refusal Id stays untouched.
        const QByteArray current = Name;
        if (!TGetOwnerDlg::Select(CurrentRef(), tr("Select identifier"), Name, id, current, this))
            return false;
        Id = nwc::ObjectId(id);
        return true;
    };
}

// A file in the current, fully listed directory is selected at once. Otherwise the tree goes to
// Dir and FileViewEndScan selects the name when the listing is done. A second call before that
// replaces the waiting name.
void TDiskManForm::GoToFile(const QByteArray &Dir, const QByteArray &Name)
{
    // The file is chosen once its folder's listing has ended.
    FSelectWhenListed = Name;
    if (Dir.compare(FCurrentDir, Qt::CaseInsensitive) == 0 && !FFileView->List().IsScanning() &&
        !FFileView->List().ListingOpen()) {
        SelectPendingFile();
        return;
    }
    FDiskView->GoToPath(nw::OemToAnsiStr(Dir));
}

void TDiskManForm::SelectPendingFile()
{
    if (FSelectWhenListed.isEmpty())
        return;
    // The name is taken out before it is looked up, so it is tried once. If the list does not hold
    // it, it is dropped and cannot select a file of the same name in a directory opened later.
    const QByteArray name = std::exchange(FSelectWhenListed, QByteArray());
    nw::TNWFileListView &list = FFileView->List();
    const int row = list.IndexOfName(name);
    if (row < 0)
        return;
    list.Selection().clearSelection();
    list.SetSelected(row, true);
    // NoUpdate moves the current row without touching the selection made just above.
    FFileView->selectionModel()->setCurrentIndex(FFileView->model()->index(row, 0),
                                                 QItemSelectionModel::NoUpdate);
    FFileView->scrollTo(FFileView->model()->index(row, 0));
    FFileView->setFocus();
    // Called directly so that the File tab is already up to date for the test below; for a
    // directory the tab is not brought up, and the panel is left alone.
    FileViewChange();
    if (SheetVisible(FileSheet)) {
        ShowPropertiesPanel(true);
        SetActiveSheet(FileSheet);
    }
}

void TDiskManForm::FileViewChange()
{
    UpdateCommands();
    nw::TNWFileListView &list = FFileView->List();
    // The selected entry: the first of the selection.
    int first = -1;
    // Selection ranges come in no particular order, so the smallest top row is looked for: ranges
    // 7 to 9 and 2 to 3 give 2.
    for (const QItemSelectionRange &range : list.Selection().selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    if (first >= 0 && first < list.GetItemCount() && !FDiskView->GetSelectedPath().isEmpty()) {
        const nw::TFileObject *file = list.GetFile(first);
        if (!file->IsDirectory) {
            SetSheetVisible(FileSheet, true);
            // Only the Directory and Volume sheets give way to the File sheet. Someone reading
            // trustees, deleted files or search results keeps that sheet while moving through the
            // list.
            if (ActiveSheet() == DirSheet || ActiveSheet() == VolSheet)
                SetActiveSheet(FileSheet);
            SetSelectedFile(nw::JoinPath(FCurrentDir, file->Name));
            // The trustee sheet describes one entry. With several files selected it is emptied,
            // although FSelectedFile still names the first of them.
            if (SelectedCount() == 1) {
                FTrustees->ShowFile(FSelectedFile, false);
                FTrustees->ReloadSoon();
                // Quick view follows the single selected file.
                if (FViewers->QuickViewOn())
                    FViewers->View(FSelectedFile);
            } else {
                FTrustees->ClearPanel();
            }
        }
    }
    UpdateFilesInfo();
    if (ActiveSheet() == FileSheet)
        FSheets->RefreshFileSheet();
}

void TDiskManForm::InfoPagesChange()
{
    // A tab that changes while the page is hidden loads nothing, which spares the server reads for
    // a sheet nobody sees.
    if (!isVisible())
        return;
    // The other sheets' panels come with their own work.
    if (ActiveSheet() == RightSheet) {
        FTrustees->show();
        FTrustees->Reload();
    }
    if (ActiveSheet() == SalvageSheet)
        ShowErasedFiles();
    if (ActiveSheet() == VolSheet)
        FVolume->ShowCurrentVolume(false);
    if (ActiveSheet() == DirSheet)
        FSheets->RefreshDirSheet();
    if (ActiveSheet() == FileSheet)
        FSheets->RefreshFileSheet();
}

void TDiskManForm::DiskViewEnter()
{
    // The trustee sheet may still hold a file chosen in the list; entering the tree turns it back
    // to the directory. If it already shows that directory, nothing is read again.
    if (!FCurrentDir.isEmpty() && (FTrustees->Path() != FCurrentDir || FTrustees->IsFile()))
        FTrustees->ShowDir(FCurrentDir, true);
}

void TDiskManForm::FileViewEnter()
{
    // The counterpart of DiskViewEnter: entering the list turns the trustee sheet to the selected
    // file, but only while that sheet is on view.
    UpdateCommands();
    const int selected = SelectedCount();
    if (selected == 0)
        return;
    if (ActiveSheet() != RightSheet)
        return;
    // The press that brought the focus may be choosing another file: the sheet reads what is
    // selected once the press is done.
    if (selected == 1 && !FSelectedFile.isEmpty()) {
        FTrustees->ShowFile(FSelectedFile, false);
        FTrustees->ReloadSoon();
    } else {
        FTrustees->ClearPanel();
    }
}

bool TDiskManForm::TrusteeEntryExists(const QByteArray &Path, bool IsFile)
{
    // For a directory this check can change the page, since CheckDirExists removes a missing node
    // and refreshes the tree.
    if (!IsFile)
        return CheckDirExists(Path, false);
    // Splits at the last separator and keeps a colon with the directory: SYS:PUBLIC\A.TXT gives
    // SYS:PUBLIC and A.TXT, while SYS:A.TXT gives SYS: and A.TXT. A path without either separator
    // counts as missing.
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf(':'));
    return cut >= 0 && nw::NWFileExists(CurrentRef(), Path.left(cut + (Path[cut] == ':' ? 1 : 0)),
                                        Path.mid(cut + 1));
}

bool TDiskManForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Qt offers a key as ShortcutOverride before a shortcut may take it, and then as KeyPress.
    // Both go to the key handlers, so one press can reach them twice.
    const bool key = Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride;
    if (Watched == FFileView && key && FileViewKey(static_cast<QKeyEvent *>(Event)))
        return true;
    if (Watched == FDiskView && key && DiskViewKey(static_cast<QKeyEvent *>(Event)))
        return true;
    if (Event->type() == QEvent::MouseButtonRelease &&
        (Watched == FFileView->viewport() || Watched == FDiskView->viewport())) {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->position().toPoint();
            const bool ctrl = mouse->modifiers() & Qt::ControlModifier;
            if (Watched == FFileView->viewport())
                FileViewRightClick(at, ctrl, false);
            else
                DiskViewRightClick(at, ctrl, false);
            // The right button's release ends here and does not reach the view.
            return true;
        }
    }
    // The tree still gets its double click afterwards, whereas a double click on a list item
    // further down is swallowed once the item has been opened.
    if (Event->type() == QEvent::MouseButtonDblClick && Watched == FDiskView->viewport())
        TreeDoubleClick();
    if (Event->type() == QEvent::MouseButtonDblClick && Watched == FFileView->viewport() &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton &&
        FFileView->indexAt(static_cast<QMouseEvent *>(Event)->position().toPoint()).isValid()) {
        // A double click on an item opens it, as Enter does.
        OpenListItem();
        return true;
    }
    if (Event->type() == QEvent::FocusIn) {
        if (Watched == FFileView)
            FileViewEnter();
        else if (Watched == FDiskView)
            DiskViewEnter();
    }
    if (Watched == FDiskView->viewport() && Event->type() == QEvent::MouseButtonRelease &&
        FPopUpDir->isVisible()) {
        // A click on a folder's name in the pop-up tree chooses it: the tree goes, and the list
        // shows the folder. A click on its branch only opens or closes it; the keys move
        // through the tree without choosing, and the right button's menu is about the folder.
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        const QPoint at = mouse->position().toPoint();
        // An item's rectangle in a tree view starts to the right of its branch, so a click left of
        // it falls on the branch. The hiding is queued because this filter runs before the tree
        // has handled the release.
        const QModelIndex index = FDiskView->indexAt(at);
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            at.x() >= FDiskView->visualRect(index).left())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    FPopUpDir->hide();
                    FFileView->setFocus();
                },
                Qt::QueuedConnection);
    }
    return nw::TBasePage::eventFilter(Watched, Event);
}

// --- Showing and hiding ---------------------------------------------------------------------

void TDiskManForm::showEvent(QShowEvent *Event)
{
    nw::TBasePage::showEvent(Event);
    // The stored state waits for the first show because it sizes the panels from the page's width
    // and height. The flag also tells the destructor that there is a state worth saving.
    if (!FFirstShowDone) {
        FFirstShowDone = true;
        RestoreState();
    }
    // Each show opens the directory sheet on its properties.
    FSheets->ShowDirStats(false);
    ApplyHighlightOptions();
    UpdateCommands();
}

void TDiskManForm::resizeEvent(QResizeEvent *Event)
{
    nw::TBasePage::resizeEvent(Event);
    if (!isVisible())
        return;
    // An open pop-up was sized and placed for the old page, so it is closed. A tree in its panel
    // keeps its share of the new width instead.
    if (FPopUpDir->isVisible())
        FPopUpDir->hide();
    else if (TreePanelShown())
        SetTreeWidth(filemgr::TreeWidth(FTreePercent, width()));
    PlaceTopButtons();
}

void TDiskManForm::hideEvent(QHideEvent *Event)
{
    nw::TBasePage::hideEvent(Event);
    if (FDestroying)
        return;
    // Emptying the directory also makes the next selection count as a change, so the same
    // directory is listed afresh when the page comes back.
    SetCurrentDir({});
    FFileView->List().Clear();
    UpdateFilesInfo();
}

void TDiskManForm::RestoreState()
{
    const platform::FormState state(StateSection);
    FInfoRestorePos = state.readInteger(QStringLiteral("InfoSplitter.RestorePos"), 0);
    const bool properties = state.readBool(QStringLiteral("mm_PropertiesPanel.Checked"), true);
    const int bottom = state.readInteger(QStringLiteral("BottomPanel.Height"), 0);
    // The stored height is set first, so ShowPropertiesPanel finds a panel with a height and keeps
    // it. With none stored, the sizes from BuildLayout stand.
    if (properties) {
        if (bottom > 0)
            SetBottomHeight(bottom);
        ShowPropertiesPanel(true);
    } else {
        // A panel hidden since the last page comes back where that page would have put it.
        const int restorePos = FInfoRestorePos;
        // Hiding records the height the panel has at this moment, which here is the starting size
        // from BuildLayout. The value read from the state is therefore put back afterwards.
        ShowPropertiesPanel(false);
        FInfoRestorePos = restorePos;
    }
    // The click turns the check mark round: the panel shows exactly when the pop-up button was
    // stored hidden.
    FDirectoriesPanelAction->setChecked(
        state.readBool(QStringLiteral("sbt_PopUpDir.Visible"), false));
    // Stored false leaves the mark off, and the click shows the panel; stored true sets the mark,
    // and the click hides it. The null sender keeps the focus where it is.
    DirectoriesPanelClick(nullptr);
    FFileView->RestoreState(platform::FormState(ListSection), QString());
}

void TDiskManForm::SaveState() const
{
    platform::FormState state(StateSection);
    state.writeBool(QStringLiteral("mm_PropertiesPanel.Checked"), PropertiesPanelShown());
    // A hidden panel has a height of 0. Leaving the key alone then keeps the last real height in
    // the store.
    if (PropertiesPanelShown())
        state.writeInteger(QStringLiteral("BottomPanel.Height"), FBottomHeight);
    state.writeInteger(QStringLiteral("InfoSplitter.RestorePos"), FInfoRestorePos);
    // The key records whether the pop-up button shows, which is the opposite of the tree panel;
    // RestoreState depends on this sense.
    state.writeBool(QStringLiteral("sbt_PopUpDir.Visible"), !TreePanelShown());
    platform::FormState list(ListSection);
    FFileView->SaveState(list, QString());
}

} // namespace filemgr
