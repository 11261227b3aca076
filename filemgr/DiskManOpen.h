#pragma once
// Opening, viewing and editing the disk manager's files, the desktop's menu for them, and
// dragging files and folders onto the page's tree. Main thread.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <functional>

class QMenu;

namespace filemgr {

class TDiskManForm;

class TDiskManOpener
{
public:
    // The console's options that opening and the right button follow, read at each use.
    struct TOptions
    {
        bool ExplorerMenus = false; // the right button opens the desktop's menu, Ctrl the page's
        bool UseExternalViewer = false;
        QString ExternalViewer;
        bool UseExternalEditor = false;
        QString ExternalEditor;
    };
    using TOptionsSource = std::function<TOptions()>;
    // Opens the console's load dialog for the module at its NetWare path (SYS:SYSTEM\X.NLM).
    using TLoadModule = std::function<void(const QString &NetWarePath)>;

    explicit TDiskManOpener(TDiskManForm &Page);
    ~TDiskManOpener();
    TDiskManOpener(const TDiskManOpener &) = delete;
    TDiskManOpener &operator=(const TDiskManOpener &) = delete;

    // Double click or Enter on the list's selected item.
    void Open();
    // "View" and "Edit" of the selected file.
    void View();
    void Edit();
    // The desktop's menu for the list's selection (InList) or the tree's current directory at
    // GlobalPos, with the page's own items of PageItems merged in (none when null).
    void ShowDesktopMenu(bool InList, const QPoint &GlobalPos, QMenu *PageItems);
    // Files of the list and folders of the tree can be dragged onto a folder of the tree: a
    // move, or with Ctrl a copy.
    void InstallDragAndDrop();

    void SetOptionsSource(TOptionsSource Source) { FOptions = std::move(Source); }
    TOptions Options() const { return FOptions ? FOptions() : TOptions{}; }
    void SetLoadModule(TLoadModule Load) { FLoadModule = std::move(Load); }

private:
    TDiskManForm &FPage;
    TOptionsSource FOptions;
    TLoadModule FLoadModule;
};

} // namespace filemgr
