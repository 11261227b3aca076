#pragma once
// The disk manager page of the console: the current server's volumes and directories in a tree,
// the files of the selected directory in a list that fills while its listing runs, the line of
// totals under it, and the property sheets below. The page holds no connection: it asks its
// source of the current one at every use. Main thread only.

#include "nw/FileListModel.h"
#include "nw/NWFileListView.h"
#include "nw/uFileNotificator.h"
#include "nw/widgets/FBaseForm.h"

#include <functional>

class QLabel;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace nw {
class TExLabel;
class TNWDisksView;
class TNWFileListWidget;
} // namespace nw

namespace filemgr {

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
    void Stop() override;
    void NCClick() override;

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
    void ShowPropertiesPanel(bool Visible);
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
    bool SheetVisible(TSheet Sheet) const;
    TSheet ActiveSheet() const;
    void SetActiveSheet(TSheet Sheet);

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;

private:
    void BuildLayout();
    void DiskViewChange();
    void FileViewChange();
    void FileViewUpdateList();
    void FileViewEndScan();
    void SetSheetVisible(TSheet Sheet, bool Visible);
    void RestoreState();
    void SaveState() const;
    nwc::ConnRef CurrentRef() const { return FCurrentConnRef ? FCurrentConnRef() : 0; }

    TConnRefSource FCurrentConnRef;
    THighlightSource FHighlight;
    nw::TExLabel *FPathBand = nullptr;
    QSplitter *FVSplitter = nullptr;
    QSplitter *FInfoSplitter = nullptr;
    nw::TNWDisksView *FDiskView = nullptr;
    nw::TNWFileListWidget *FFileView = nullptr;
    QLabel *FFilesInfo = nullptr;
    QWidget *FSelectButtons = nullptr;
    QToolButton *FInvert = nullptr;
    int SelectedCount() const;
    QTabWidget *FInfoPages = nullptr;

    QByteArray FCurrentDir; // OEM; empty while none
    QByteArray FLastDir;
    QByteArray FSelectedFile;
    bool FFirstShowDone = false;
    bool FForcedRefresh = false;
    bool FTimedRefresh = false;
    bool FInTreeChange = false;
    bool FDestroying = false;
};

} // namespace filemgr
