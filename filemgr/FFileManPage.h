#pragma once
// The disk manager page of the console: the current server's volumes and directories in a tree,
// the files of the selected directory in a list that fills while its listing runs, the line of
// totals under it, and the property sheets below. The page holds no connection: it asks its
// source of the current one at every use. Main thread only.

#include "nw/FileListModel.h"
#include "nw/NWFileListView.h"
#include "nw/uFileNotificator.h"
#include "nw/widgets/FBaseForm.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace nw {
class TExLabel;
class TNWDisksView;
class TNWFileListWidget;
class TPopUpDir;
struct TNodePaint;
} // namespace nw

namespace filemgr {

struct TCopyParams;
class TDiskManOpener;
class TDiskManViewers;
class TSearchResultsForm;
class TDiskManSheets;
class TDiskManVolume;
class TErasedFilesForm;
class TTrusteesForm;

class TDiskManForm : public nw::TBasePage, public nw::IFileChangeNotify
{
    Q_OBJECT

public:
    using TConnRefSource = std::function<nwc::ConnRef()>;
    // The file manager's colours as the console's options set them, read at each use.
    using THighlightSource = std::function<nw::TFileHighlight()>;
    // The sheets of the property panel, in tab order.
    enum TSheet {
        VolSheet,
        DirSheet,
        FileSheet,
        RightSheet,
        SalvageSheet,
        SearchSheet,
        SheetCount
    };

    TDiskManForm(TConnRefSource CurrentConnRef, THighlightSource Highlight,
                 QWidget *Parent = nullptr,
                 nw::TNWFileListView::TListThreadFactory ListThreads = {});
    ~TDiskManForm() override;

    void Activate() override;
    void Refresh(bool Timed) override;
    bool CanPrint() override;
    void Print(QObject *Sender) override;
    bool CanClose() override;
    void Stop() override;
    void NCClick() override;
    // "&Disk manager", which the main window shows in its menu bar while the page is current.
    QMenu *PageMenu() override;

    // The page was left for another one, or the server changes: the current directory is kept
    // for the next activation, and the listing and the tree's update stop.
    void Leave();

    QByteArray GetCurrentDir() const { return FCurrentDir; }
    void SetCurrentDir(const QByteArray &Path);
    void ReselectNode(bool Forced);
    void StartListing();
    void UpdateFilesInfo();
    void UpdateCommands();
    void ApplyHighlightOptions();

    // The tree panel beside the list, or the tree in a pop-up window that the button on the
    // path band shows: "Directories panel" (Alt+F1) turns one into the other. Nothing happens
    // while the tree is on its way. With a Sender, the shown tree gets the focus.
    void DirectoriesPanelClick(QObject *Sender);
    bool TreePanelShown() const;
    // The tree panel's width in percent of the page's; the panel keeps it when the page is
    // resized.
    int TreePercent() const { return FTreePercent; }
    // The property panel under the list, or none: "Properties panel" (Alt+F3).
    void PropertiesPanelClick();
    void ShowPropertiesPanel(bool Visible);
    bool PropertiesPanelShown() const;
    QAction &DirectoriesPanelAction() { return *FDirectoriesPanelAction; }
    QAction &PropertiesPanelAction() { return *FPropertiesPanelAction; }
    QToolButton &PopUpDirButton() { return *FPopUpDirButton; }
    QToolButton &UpDirButton() { return *FUpDirButton; }
    nw::TPopUpDir &PopUpDir() { return *FPopUpDir; }
    QSplitter &VSplitter() { return *FVSplitter; }
    QSplitter &InfoSplitter() { return *FInfoSplitter; }
    void SetSelectedFile(const QByteArray &Path);
    QByteArray SelectedFile() const { return FSelectedFile; }
    // Whether the directory is still there; when it is not, the tree forgets it, the page
    // refreshes, and with ShowMessage the user is told.
    bool CheckDirExists(const QByteArray &Path, bool ShowMessage);
    bool CheckCurrentDir(bool ShowMessage) { return CheckDirExists(FCurrentDir, ShowMessage); }

    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info) override;

    nw::TNWDisksView &DiskView() { return *FDiskView; }
    nw::TNWFileListWidget &FileView() { return *FFileView; }
    QLabel &FilesInfo() { return *FFilesInfo; }
    QTabWidget &InfoPages() { return *FInfoPages; }
    nw::TExLabel &PathBand() { return *FPathBand; }
    TTrusteesForm &Trustees() { return *FTrustees; }
    TErasedFilesForm &ErasedFiles() { return *FErased; }
    QToolButton &SelectBtn() { return *FSelectBtn; }
    QToolButton &UnselectBtn() { return *FUnselectBtn; }
    // "Select" and "Unselect": asks for masks and applies them to the file list.
    void SelectByMaskClick(bool Select);
    bool SheetVisible(TSheet Sheet) const;
    TSheet ActiveSheet() const;
    void SetActiveSheet(TSheet Sheet);

    // The page's parts that live in files of their own.
    TDiskManSheets &Sheets() { return *FSheets; }
    TDiskManVolume &VolumeSheet() { return *FVolume; }
    TDiskManOpener &Opener() { return *FOpener; }
    TDiskManViewers &Viewers() { return *FViewers; }
    TSearchResultsForm &Search() { return *FSearch; }
    // Shows the folder Dir in the tree and, once it is listed, selects the file Name there
    // (exactly, not as a mask) and shows its sheet.
    void GoToFile(const QByteArray &Dir, const QByteArray &Name);
    // Copy or move the list's selected files, or the directory tree Source (server character
    // set); a Destination that is not empty pre-fills the dialog.
    void CopyMoveFiles(const QByteArray &Destination, bool Move);
    void CopyMoveDir(const QByteArray &Source, const QByteArray &Destination, bool Move);
    // Copy or move items dragged from another program's page: the folder SourceDir of
    // SourceServer, or Names in it, onto Target of this page's server.
    void CopyMoveFrom(const QString &SourceServer, const QByteArray &SourceDir,
                      const QList<QByteArray> &Names, const QByteArray &Target, bool Move);

    // The page's commands by their names (ADeleteFile, mnu_VolMount, pm_DirRefresh ...), each
    // one action shared by the page's menu, its two pop-up menus and the desktop's menus.
    QAction *Command(const QString &Name) const { return FCommands.value(Name); }
    QMenu &DiskManMenu() { return *FDiskManMenu; }
    QMenu &DirPopUp() { return *FDirPopUp; }
    QMenu &FilePopup() { return *FFilePopup; }
    // What the page puts into the desktop's menus of a file and of a directory.
    QMenu &ShellFilePopUp() { return *FShellFilePopUp; }
    QMenu &ShellDirPopUp() { return *FShellDirPopUp; }
    // The label editor open on the list or the tree, or nullptr.
    QLineEdit *FileLabelEditor() const;
    QLineEdit *DirLabelEditor() const;
    // The right button was let go over the list or the tree at the list's or tree's point At;
    // FromExplorer when an "Explorer..." item asks.
    void FileViewRightClick(const QPoint &At, bool Ctrl, bool FromExplorer);
    void DiskViewRightClick(const QPoint &At, bool Ctrl, bool FromExplorer);
    // The directory the directory commands act on: the pop-up's for its own items, else the
    // tree's selected one.
    QByteArray ChosenDir(bool FromPopup) const;
    bool CheckFileExists(const QByteArray &Path, bool ShowMessage);
    // Confirms and dismounts a volume ("SYS:").
    void AskDismount(const QByteArray &VolumeName);
    // The waits after the server's DOS partition is dismounted and after its module is
    // loaded, in milliseconds; the second ends as soon as the partition's volume is there.
    static void SetDosfatWaits(int AfterDismount, int AfterLoad);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildLayout();
    void ConnectSearch();
    void SearchClick();
    void SelectPendingFile();
    // Copies or moves found files (volume paths, sorted) through the copy dialog.
    void CopyMoveFound(const QByteArrayList &Paths, bool Move);
    void BuildPanelCommands();
    void BuildCommands();
    QAction *NewCommand(const char *Name, const QString &Text, std::function<void()> Run,
                        int HelpContext = 0);
    void SetCommandEnabled(const char *Name, bool Enabled, const QString &Why);
    bool FileViewKey(QKeyEvent *Key);
    bool DiskViewKey(QKeyEvent *Key);
    void DirPopUpPopup();
    // The commands.
    QList<int> SelectedRows() const;
    // The selected rows once the list's directory (and a file selected alone) is found still
    // there, with the message when not; none otherwise.
    QList<int> CheckedSelection();
    // Copies or moves what Params names in the copy's progress dialog: its Names from the
    // folder Params.Source, or without names that folder itself. The caption follows Move
    // unless given.
    void RunCopy(TCopyParams &Params, const QString &Caption = {});
    void DeleteFilesClick();
    void RenameFilesClick();
    void EditFileLabel();
    // Double click or Enter on the list's item.
    void OpenListItem();
    void FileLabelEdited(const QString &Text);
    void CreateDirClick();
    void RenameDirClick();
    void DirLabelEdited(const QString &Text);
    void DeleteDirClick(bool FromPopup);
    void PurgeDirClick(bool FromPopup);
    void SetFileAttrClick(bool FromPopup);
    void SetAttrInSubDirsClick();
    void AddDirTrusteeClick(bool FromPopup);
    void AddFileTrusteeClick();
    void DirAttributesClick();
    void FileAttributesClick();
    void GotoClick();
    void DirRefreshClick();
    void MountClick();
    void ReloadTree();
    void DismountClick();
    void DosfatClick();
    bool DosfatMounted();
    void TreeDoubleClick();
    QLineEdit *OpenLabelEditor(QWidget *View, const QRect &Rect, const QString &Text,
                               std::function<void(const QString &)> Done);
    void DiskViewBeforeItemPaint(nw::TNodePaint &Paint, std::uint32_t Attributes) const;
    void PopUpDirClick(bool Down);
    void UpDirClick();
    void PlaceTopButtons();
    void UpdateUpButton();
    void SetTreeWidth(int Width);
    void VSplitterMoved();
    void InfoSplitterMoved();
    void SetBottomHeight(int Height);
    void DiskViewChange();
    void FileViewChange();
    void FileViewUpdateList();
    void FileViewEndScan();
    void SetSheetVisible(TSheet Sheet, bool Visible);
    void InfoPagesChange();
    void DiskViewEnter();
    void FileViewEnter();
    // The trustee sheet's check that its entry is there: a directory as the tree's check, a
    // file by its name in its directory.
    bool TrusteeEntryExists(const QByteArray &Path, bool IsFile);
    void RestoreState();
    void SaveState() const;
    nwc::ConnRef CurrentRef() const { return FCurrentConnRef ? FCurrentConnRef() : 0; }

    TConnRefSource FCurrentConnRef;
    THighlightSource FHighlight;
    nw::TExLabel *FPathBand = nullptr;
    QToolButton *FPopUpDirButton = nullptr;
    QToolButton *FUpDirButton = nullptr;
    QSplitter *FVSplitter = nullptr;
    QSplitter *FInfoSplitter = nullptr;
    QWidget *FDiskViewPanel = nullptr;
    QWidget *FBottomPanel = nullptr;
    nw::TNWDisksView *FDiskView = nullptr;
    nw::TPopUpDir *FPopUpDir = nullptr;
    QAction *FDirectoriesPanelAction = nullptr;
    QAction *FPropertiesPanelAction = nullptr;
    nw::TNWFileListWidget *FFileView = nullptr;
    QLabel *FFilesInfo = nullptr;
    QWidget *FSelectButtons = nullptr;
    QToolButton *FSelectBtn = nullptr;
    QToolButton *FUnselectBtn = nullptr;
    QToolButton *FInvert = nullptr;
    TTrusteesForm *FTrustees = nullptr;
    TErasedFilesForm *FErased = nullptr;
    std::unique_ptr<TDiskManSheets> FSheets;
    std::unique_ptr<TDiskManVolume> FVolume;
    std::unique_ptr<TDiskManOpener> FOpener;
    TDiskManViewers *FViewers = nullptr; // a child of the page
    TSearchResultsForm *FSearch = nullptr;
    QByteArray FSelectWhenListed; // the file GoToFile selects when the listing ends
    // The deleted-files sheet lists the current directory when it is the sheet shown.
    void ShowErasedFiles();
    int SelectedCount() const;
    QTabWidget *FInfoPages = nullptr;
    QHash<QString, QAction *> FCommands;
    QMenu *FDiskManMenu = nullptr;
    QMenu *FDirPopUp = nullptr;
    QMenu *FFilePopup = nullptr;
    QMenu *FShellFilePopUp = nullptr;
    QMenu *FShellDirPopUp = nullptr;
    QPointer<QLineEdit> FFileEditor;
    QPointer<QLineEdit> FDirEditor;
    QByteArray FOldName;
    QByteArray FPopupPath;
    QPoint FPopupPoint;
    nwc::ConnRef FVersionRef = 0;
    bool FIsNW402 = false;
    bool FIsNW5 = false;

    QByteArray FCurrentDir; // OEM; empty while none
    QByteArray FLastDir;
    QByteArray FSelectedFile;
    bool FFirstShowDone = false;
    bool FForcedRefresh = false;
    bool FTimedRefresh = false;
    bool FInTreeChange = false;
    bool FDestroying = false;
    bool FTreeIdle = true;
    int FTreePercent = 25;
    int FTreeWidth = 0;      // the tree panel's last width the page accepted
    int FPopUpWidth = 250;   // the pop-up tree's width
    int FInfoRestorePos = 0; // the property panel's height before it was hidden
    int FBottomHeight = 0;   // its last height the page accepted
};

} // namespace filemgr
