#pragma once
// The disk manager's own viewer and editor of server files: made with the page, shown floating
// at first, docked into the page's property sheets as further tabs when the user asks, and
// floated again where they stood before. The page's View, Edit and Quick View commands come here.
// Main thread.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <functional>

class QAction;
class QTabWidget;
class QWidget;

namespace filemgr {

class TDiskManForm;
class TEditFileForm;
class TViewFileForm;

class TDiskManViewers : public QObject
{
    Q_OBJECT

public:
    TDiskManViewers(TDiskManForm &Page, QTabWidget &Sheets);
    ~TDiskManViewers() override;

    TEditFileForm &Editor() const { return *FEditor; }
    TViewFileForm &Viewer() const { return *FViewer; }

    // Shows the server file (a volume path in the server's character set) in the viewer where
    // it stands, as Edit does for the editor.
    void View(const QByteArray &Path);
    // The same for files named by their UNC path (the search results).
    void ViewUnc(const QString &UncPath);
    void EditUnc(const QString &UncPath);
    void DockViewer();
    void FloatViewer();
    bool ViewerDocked() const;

    // Quick view: the viewer docked as a sheet follows the list's single selected file. The
    // page's check item goes off when the viewer is closed.
    void SetQuickViewAction(QAction *Action) { FQuickView = Action; }
    // The check item was toggled: on, the viewer docks (remembering where it floated) and shows
    // the selected file; off, it floats back there hidden.
    void QuickViewToggled(bool On, const QByteArray &SelectedFile);
    bool QuickViewOn() const;

    // Opens the server file (a volume path in the server's character set) in the editor, where
    // it stands: docked, its sheet comes forward; floating, its window does.
    void Edit(const QByteArray &Path);
    void DockEditor();
    void FloatEditor();
    bool EditorDocked() const;

    // The console is about to close: unsaved text is saved, dropped or kept (false: the user
    // cancelled and the console stays).
    bool CanClose();
    // The console closes: the floating windows go with it (unsaved text was asked about in
    // CanClose), so that no window of the page keeps the program alive.
    void HideWindows();

private:
    // A window that can stand as a sheet of the page or on its own.
    struct TDockable
    {
        QWidget *Form = nullptr;
        std::function<void(bool Docked)> SetDocked;
        QString Caption;
        QString Icon;    // the theme's name of the sheet's icon
        QRect FloatRect; // where it stood floating, to go back there
    };
    void Dock(TDockable &Item);
    void Float(TDockable &Item, bool Show = true);
    bool Docked(const TDockable &Item) const;
    void ShowForm(TDockable &Item);

    TDiskManForm &FPage;
    QTabWidget &FSheets;
    TEditFileForm *FEditor = nullptr;
    TDockable FEditorDock;
    TViewFileForm *FViewer = nullptr;
    TDockable FViewerDock;
    QAction *FQuickView = nullptr;
};

} // namespace filemgr
