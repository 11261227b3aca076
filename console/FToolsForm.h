#pragma once
// The console's tools page ("Vakstrel", page 5): the tool pages found beside the console, listed
// with their icons at the left; the chosen one's control shown in the panel beside the list,
// fed the current server, refreshed, printed and deactivated as the main window asks. At most
// one control exists at a time: opening another tool closes the shown one first. A tool that
// cannot be opened is reported and leaves the panel empty; the page goes on. The page holds no
// connection: it asks its host at each use. Main thread only.

#include "console/ToolPages.h"
#include "nw/widgets/FBaseForm.h"
#include "nwclient/Types.h"

#include <QtCore/QPointer>
#include <exception>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace console {

class TToolPageX;

// What the tools page asks of the main window.
struct TToolsHost
{
    // The current server; 0 for none.
    std::function<nwc::ConnRef()> CurrentConnRef;
    // The main window brings its Print command in line with CanPrint.
    std::function<void()> UpdatePrintState;
    // The application's help for a context.
    std::function<void(int Context)> ShowHelp;
    // The application's exception box.
    std::function<void(std::exception_ptr)> ShowException;
};

class TToolsForm : public nw::TBasePage
{
    Q_OBJECT
public:
    static constexpr int ListHelpContext = 100000;
    static constexpr int PanelHelpContext = 50000;
    // The list's column of icons and captions.
    static constexpr int ListWidth = 82;
    // The control's margin inside the panel.
    static constexpr int PanelMargin = 2;
    // The roles of an item: its sub-items (class id text, library path).
    static constexpr int SubItemsRole = Qt::UserRole + 1;

    explicit TToolsForm(TToolsHost Host, QWidget *Parent = nullptr);
    ~TToolsForm() override;

    // Whether the page has anything to list; the main window asks once, when it is made.
    static bool ToolPagesAvailable() { return console::ToolPagesAvailable(); }

    // The list made anew from what is found (descriptors, else the registry, else the plug-in
    // folder), the first tool selected, which opens it; answers the number of tools.
    int LoadToolList();
    // Adds the tool of a descriptor file, or of a descriptor read from Device.
    void ReadToolDescriptor(const QString &Path);
    void ReadToolDescriptor(QIODevice &Device, const QString &Path);
    // The list's change notification: opens the page of Item unless it is the one opened last.
    void ToolsViewChange(QListWidgetItem *Item);
    // Frees the shown control; a failure meanwhile is reported and the page closed all the same.
    void CloseToolPage();
    // Puts the shown control in the panel, PanelMargin inside its edges.
    void PlaceToolPage();
    // The application went to the background: the item opened last is forgotten (so that the
    // next change notification opens it again) and the control is told.
    void DeactivateTool();
    // The control's GetCurrRef: answered at once with the current server; nothing without one.
    void ToolGetCurrRef();
    void ToolShowHelp(int Context);

    void Activate() override;
    void Refresh(bool Timed) override;
    bool CanPrint() override;
    void Print(QObject *Sender) override;
    // Closing the page closes its control; it never refuses.
    bool CloseQuery();

    QListWidget &ToolsView() { return *FToolsView; }
    QFrame &ToolPanel() { return *FToolPanel; }
    QLabel &PageHeader() { return *FHeader; }
    // What the panel says while it shows no control.
    QLabel &EmptyNote() { return *FEmptyNote; }
    TToolPageX *ToolControl() const { return FToolControl.get(); }
    QListWidgetItem *ToolItem() const { return FToolItem; }
    const QString &ToolModule() const { return FToolModule; }

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void AddTool(const TToolEntry &Entry);
    void OpenToolPage(QListWidgetItem *Item);
    // The control's Refresh; raises what fails.
    void RefreshControl(bool Timed);
    void UpdateEmptyNote();
    void ShowException(std::exception_ptr Error);
    void UpdatePrintState();

    TToolsHost FHost;
    QLabel *FHeader = nullptr;
    QListWidget *FToolsView = nullptr;
    QFrame *FToolPanel = nullptr;
    QWidget *FEmptyPanel = nullptr;
    QLabel *FEmptyNote = nullptr;
    std::unique_ptr<TToolPageX> FToolControl;
    QListWidgetItem *FToolItem = nullptr;
    QString FToolModule;
    // The item whose opening failed last, for the panel's note.
    QListWidgetItem *FFailedItem = nullptr;
    bool FLoading = false;
};

} // namespace console
