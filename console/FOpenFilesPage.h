#pragma once
// The console's open-files page: the open files of the current server's connections, as one
// list of paths or grouped by directory, each with the connections that use it; a mask that
// limits the list, a switch that adds the server's own files, and a lower panel with the
// selected file's space used and its physical record locks. It clears the connections that
// use a file, or one connection, sends them messages and finds text in the list. The page
// holds no connection: it asks its host at each use. Main thread only.

#include "console/ServerPage.h"
#include "nw/TreeNodes.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidget;

namespace nw {
class TNWConnList;
}

namespace console {

class TOpenFilesForm : public TServerPage
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 40000;
    static QString Section() { return QStringLiteral("Opened"); }
    static QString LocksSection() { return QStringLiteral("Opened\\Physical Locks"); }

    explicit TOpenFilesForm(TServerPageHost Host, QWidget *Parent = nullptr);
    ~TOpenFilesForm() override;

    void Activate() override;
    void Refresh(bool Timed) override;
    bool CanPrint() override;
    void Print(QObject *Sender) override;
    void Stop() override;

    // A file node names its path (in the directory grouping its directory and its name
    // joined), a connection node its text; other nodes, and no selection, name nothing.
    void GetSelectedTarget(QString &Text, int &Kind) override;
    bool CanClearSelection() override;
    void ClearSelection() override;
    // The page's message command: the send-message box for the selected target.
    void SendMessage();
    // Find asks for a text; Find Next looks for it again after the selected node.
    void Find();
    void FindNext();
    // The window closes: the tree's update stops and its nodes go.
    bool CloseQuery();

    // The lower panel shows Path: its label, and its locks unless the panel is hidden.
    void ShowFileLocks(const QString &Path);
    // The file in the lower panel read again: its space used and its locks.
    void RefreshBottomPanel();
    // Whether the lower panel is shown ("Show physical locks").
    bool LocksPanelShown() const;
    void ShowLocksPanel(bool Visible);

    // The upper-cased text Find looks for; empty before the first Find.
    QString SearchText() const { return FSearchText; }

    nw::TNWConnList &Tree() { return *FTree; }
    QLabel &Header() { return *FHeader; }
    QLabel &MaskLabel() { return *FMaskLabel; }
    QLabel &BusyIndicator() { return *FBusy; }
    QToolBar &ToolBar() { return *FToolBar; }
    QSplitter &BottomSplitter() { return *FSplitter; }
    QWidget &BottomPanel() { return *FBottomPanel; }
    QLabel &FileLabel() { return *FFileLabel; }
    QLabel &SizeCaption() { return *FSizeCaption; }
    QLabel &SizeLabel() { return *FSizeLabel; }
    QTreeWidget &LocksView() { return *FLocksView; }
    QMenu &Menu() { return *FMenu; }

    QAction *AIncludeServerFiles = nullptr;
    QAction *AFilter = nullptr;
    QAction *AGroupByDir = nullptr;
    QAction *sb_ShowAll = nullptr;
    QAction *sb_GroupByDir = nullptr;
    QAction *mnu_ClrConn = nullptr;
    QAction *mnu_SendMsg = nullptr;
    QAction *mnu_Find = nullptr;
    QAction *mnu_FindNext = nullptr;
    QAction *mm_ShowPhysicalLocks = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildLayout();
    void BuildActions();
    void BuildMenu();
    void UpdateCommands();
    void RefreshList();
    void TreeTerminateScanning();
    void TreeChange(nw::TTreeNodeId Node);
    void FilterClick();
    void SetFilter(const QString &Mask);
    void GroupingClick(bool Grouped);
    void IncludeServerFilesClick();
    void ShowPhysicalLocksClick();
    void SplitterMoved();
    void RunFind(bool FromSelection);
    nw::TTreeNodeId NextNode(nw::TTreeNodeId Node) const;
    int NodeKind(nw::TTreeNodeId Node) const;
    void SelectNode(nw::TTreeNodeId Node);
    void RestoreState();
    void SaveState() const;

    nw::TNWConnList *FTree = nullptr;
    QLabel *FHeader = nullptr;
    QLabel *FMaskLabel = nullptr;
    QLabel *FBusy = nullptr;
    QToolBar *FToolBar = nullptr;
    QActionGroup *FGrouping = nullptr;
    QSplitter *FSplitter = nullptr;
    QWidget *FBottomPanel = nullptr;
    QLabel *FFileLabel = nullptr;
    QLabel *FSizeCaption = nullptr;
    QLabel *FSizeLabel = nullptr;
    QTreeWidget *FLocksView = nullptr;
    QLabel *FNoFile = nullptr;
    QMenu *FMenu = nullptr;

    QString FSearchText;
    bool FStateRestored = false;
    bool FRefreshing = false;
    bool FDestroying = false;
    int FPanelHeight = 140; // the lower panel's height while shown
};

} // namespace console
