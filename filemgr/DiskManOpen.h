#pragma once
// Opening, viewing and editing the disk manager's files, the desktop's menu for them, and
// dragging files and folders onto the page's tree. Main thread.
//
// A server file goes to a desktop program as a local copy read through the client; a copy
// opened or edited is watched, and what its program saves is written back to the server, once
// the server's file is found unchanged since the copy was made or the user agreed to replace
// it. The copies go with the opener.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class QDragMoveEvent;
class QDropEvent;
class QFileSystemWatcher;
class QMenu;
class QMimeData;
class QTemporaryDir;
class QTimer;
class QWidget;

namespace nw {
class TExecLauncher;
}

namespace filemgr {

class TDiskManForm;
class TServerFileCopy;

class TDiskManOpener : public QObject
{
    Q_OBJECT

public:
    // The console's options that opening and the right button follow, read at each use.
    struct TOptions
    {
        bool ExplorerMenus = false; // the right button opens the desktop's menu, Ctrl the page's
        bool UseExternalViewer = false;
        QString ExternalViewer;
        bool UseExternalEditor = false;
        QString ExternalEditor;
        bool SaveResultsAsUnc = true; // search results are saved as UNC paths, not on a drive
    };
    using TOptionsSource = std::function<TOptions()>;
    // Opens the console's load dialog for the module at its NetWare path (SYS:SYSTEM\X.NLM).
    using TLoadModule = std::function<void(const QString &NetWarePath)>;
    // Starts the page's rename of the list's selection (InList) or of the tree's folder.
    using TRename = std::function<void(bool InList)>;
    // A drop on a folder of the tree: the list's selected files (FromList) or the folder
    // Source, to the folder Target (both in the server character set).
    struct TDrop
    {
        bool FromList = false;
        QByteArray Source;
        QByteArray Target;
        bool Move = true;
        // Dragged from the page of another program (another server's, or the same server's):
        // the items are named by their server, their folder (Source) and, from a list, their
        // names.
        bool Foreign = false;
        QString SourceServer;
        QList<QByteArray> Names;
    };
    using TDropAction = std::function<void(const TDrop &Drop)>;
    // Runs a drag that the list or the tree started from Source, and returns when it has
    // ended: QDrag's own loop unless replaced. The drop reaches the tree's drop handling
    // meanwhile.
    using TDragRunner = std::function<void(QWidget *Source, QMimeData *Data)>;

    // The type of the data a drag of the page carries: the source folder.
    static const QString DragFormat;
    // Hovering a node this long (in the library's ticks) during a drag expands it.
    static constexpr std::int64_t HoverExpandMs = 500;

    explicit TDiskManOpener(TDiskManForm &Page);
    ~TDiskManOpener() override;
    TDiskManOpener(const TDiskManOpener &) = delete;
    TDiskManOpener &operator=(const TDiskManOpener &) = delete;

    // Double click or Enter on the list's selected item.
    void Open();
    // "View" and "Edit" of the selected file.
    void View();
    void Edit();
    // Whether a right click opens the desktop's menu (else the page's): with Ctrl held or from
    // an "Explorer..." item, the other way round when the option says so.
    bool UseDesktopMenu(bool CtrlHeld, bool FromExplorerItem) const;
    // The desktop's menu for the list's selection (InList) or the tree's current directory at
    // GlobalPos, with the page's own items of PageItems merged in (none when null).
    void ShowDesktopMenu(bool InList, const QPoint &GlobalPos, QMenu *PageItems);
    // The menu ShowDesktopMenu shows, its commands ready to run when triggered.
    std::unique_ptr<QMenu> DesktopMenu(bool InList, QMenu *PageItems);
    // The desktop's menu for the files Names of the folder Dir (the search's found files).
    void ShowDesktopMenuFor(const QByteArray &Dir, const QList<QByteArray> &Names,
                            const QPoint &GlobalPos);
    // Files of the list and folders of the tree can be dragged onto a folder of the tree: a
    // move, or with Ctrl a copy.
    void InstallDragAndDrop();

    void SetOptionsSource(TOptionsSource Source) { FOptions = std::move(Source); }
    TOptions Options() const { return FOptions ? FOptions() : TOptions{}; }
    void SetLoadModule(TLoadModule Load) { FLoadModule = std::move(Load); }
    // Without one, the view's own label editor opens.
    void SetRename(TRename Rename) { FRename = std::move(Rename); }
    // Without one, the page's CopyMoveFiles and CopyMoveDir.
    void SetDropAction(TDropAction Action) { FDropAction = std::move(Action); }
    void SetDragRunner(TDragRunner Runner) { FDragRunner = std::move(Runner); }
    // How programs start and files open with the desktop's program; the desktop's launcher
    // unless replaced.
    void SetLauncher(std::shared_ptr<nw::TExecLauncher> Launcher);

    // The local copies handed to programs, and whether any of them was saved: a saved copy is
    // written back (asking first when the server's file changed meanwhile). The watcher runs
    // this shortly after a program writes; it can be run at any time.
    int CopyCount() const { return int(FCopies.size()); }
    QString CopyPath(int Index) const;
    void CheckCopies();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    enum TDragKind { NoDrag, ListDrag, TreeDrag };
    nw::TExecLauncher &Launcher();
    // The selected file checked on the server, with the message when it is gone.
    bool CheckSelectedFile();
    // A local copy of the server file (volume path), watched for saves unless ReadOnly;
    // nullptr after the error was shown.
    TServerFileCopy *MakeCopy(const QByteArray &Path, bool ReadOnly);
    // Hands the file to a program: the command of an option (its parameter the file), else
    // the desktop's program for it.
    void RunProgram(const QString &Program, const QString &File);
    void OpenWithDesktop(const QString &File);
    void StartProgram(const QStringList &CommandLine);
    // The list's selected files as volume paths.
    QList<QByteArray> SelectedListFiles() const;
    // Local copies of Files handed to Run; the list is listed again after, for its own files.
    void OpenFilesWith(const QList<QByteArray> &Files, bool InList,
                       const std::function<void(const QString &File)> &Run);
    std::unique_ptr<QMenu> FilesMenu(const QList<QByteArray> &Files, bool InList, QMenu *PageItems,
                                     bool WithRename);
    void AfterDesktopCommand(bool InList);
    void StartRename(bool InList);
    void StartDrag(TDragKind Kind, const QPoint &Pos);
    void DragMove(QDragMoveEvent *Event);
    // Takes the drag over the tree, and opens a folder hovered long enough.
    void TrackHover(QDragMoveEvent *Event, bool Foreign);
    void HoverCheck(bool Foreign);
    void Drop(QDropEvent *Event);
    // What a drag carries for the page of another program, and what such a drop names.
    QByteArray ForeignPayload(TDragKind Kind, const QByteArray &Source) const;
    bool ReadForeignDrop(const QMimeData &Data, TDrop &Drop) const;
    void WatchCopy(const TServerFileCopy &Copy);

    TDiskManForm &FPage;
    TOptionsSource FOptions;
    TLoadModule FLoadModule;
    TRename FRename;
    TDropAction FDropAction;
    TDragRunner FDragRunner;
    std::shared_ptr<nw::TExecLauncher> FLauncher;
    std::unique_ptr<QTemporaryDir> FCopyRoot;
    std::vector<std::unique_ptr<TServerFileCopy>> FCopies;
    int FCopySerial = 0;
    QFileSystemWatcher *FWatcher = nullptr;
    QTimer *FCheckTimer = nullptr;
    bool FChecking = false;

    // The drag under way.
    TDragKind FDragKind = NoDrag;
    QByteArray FDragSource;
    bool FForeignHover = false; // another program's items are over the tree
    QWidget *FPressView = nullptr;
    QPoint FPressPos;
    std::uint64_t FHoverNode = 0;
    std::int64_t FHoverTick = 0;
    QPoint FHoverPos;
    QTimer *FHoverTimer = nullptr;
};

} // namespace filemgr
