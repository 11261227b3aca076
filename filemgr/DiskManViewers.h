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

class QTabWidget;
class QWidget;

namespace filemgr {

class TDiskManForm;
class TEditFileForm;

class TDiskManViewers : public QObject
{
    Q_OBJECT

public:
    TDiskManViewers(TDiskManForm &Page, QTabWidget &Sheets);
    ~TDiskManViewers() override;

    TEditFileForm &Editor() const { return *FEditor; }

    // Opens the server file (a volume path in the server's character set) in the editor, where
    // it stands: docked, its sheet comes forward; floating, its window does.
    void Edit(const QByteArray &Path);
    void DockEditor();
    void FloatEditor();
    bool EditorDocked() const;

    // The console is about to close: unsaved text is saved, dropped or kept (false: the user
    // cancelled and the console stays).
    bool CanClose();

private:
    // A window that can stand as a sheet of the page or on its own.
    struct TDockable
    {
        QWidget *Form = nullptr;
        std::function<void(bool Docked)> SetDocked;
        QString Caption;
        QRect FloatRect; // where it stood floating, to go back there
    };
    void Dock(TDockable &Item);
    void Float(TDockable &Item);
    bool Docked(const TDockable &Item) const;
    void ShowForm(TDockable &Item);

    TDiskManForm &FPage;
    QTabWidget &FSheets;
    TEditFileForm *FEditor = nullptr;
    TDockable FEditorDock;
};

} // namespace filemgr
