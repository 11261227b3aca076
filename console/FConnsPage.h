#pragma once
// The connections page of the console ("Active"): the current server's connections in four
// views (the connection tree, the tree of users, the usage statistics and the connection
// activity grids) and, below them, the details of the selected connection: its user, login
// time, figures, two live rate charts, its physical and logical locks and its semaphores. Its
// menu "&Connection" clears connections (one, the NOT-LOGGED-IN ones, the inactive ones),
// sends messages, finds text in the view and shows or hides the details. The page holds no
// connection: it asks its host at every use. Main thread only.

#include "console/ConnsPageRules.h"
#include "console/ServerPage.h"
#include "nw/TreeNodes.h"

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QLineSeries;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QChartView;
class QValueAxis;

namespace nw {
class TNetGradient;
class TNWConnList;
} // namespace nw

namespace console {

class TConnStatList;

class TConnsForm : public TServerPage
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 30000;
    static QString StateSection() { return QStringLiteral("Active"); }
    // The sheets of the details, in tab order.
    enum TSheet { ConnInfoSheet, PhysicalLocksSheet, LogicalLocksSheet, SemaphoresSheet };
    // A monotonic clock in seconds, for the rate charts.
    using TClock = std::function<double()>;

    explicit TConnsForm(TServerPageHost Host, QWidget *Parent = nullptr);
    ~TConnsForm() override;

    void Activate() override;
    void Refresh(bool Timed) override;
    bool CanPrint() override { return false; }
    void Print(QObject *) override {}
    void Stop() override;

    void GetSelectedTarget(QString &Text, int &Kind) override;
    bool CanClearSelection() override;
    void ClearSelection() override;

    // The view shown (TConnsView); choosing the one shown does nothing.
    int View() const { return FView; }
    void SetView(int View);
    void ShowConnectionDetails(std::uint32_t Number);
    std::int32_t DetailNumber() const { return FDetailNumber; }
    void ClearNotLoggedIn();
    void ClearInactive();
    void SendMessage();
    void Find();
    void FindNext();
    void SetStationDescription();
    // Shows or hides the details panel (Show details).
    void ShowDetails(bool Shown);
    bool DetailsShown() const;
    QString SearchText() const { return FSearchText; }

    void SetClock(TClock Clock) { FClock = std::move(Clock); }
    const TRateChart &Charts() const { return FChart; }

    // The controls, for the main window and tests.
    nw::TNWConnList &ConnectedTree() { return *FTree; }
    TConnStatList &ConnStats() { return *FStats; }
    QLabel &Header() { return *FHeader; }
    QLabel &ActiveInd() { return *FActiveInd; }
    QTabWidget &ConnPages() { return *FConnPages; }
    QTreeWidget &LocksView() { return *FLocksView; }
    QTreeWidget &LogicalLocksView() { return *FLogicalLocksView; }
    QTreeWidget &SemaphoresView() { return *FSemaphoresView; }
    QSplitter &BottomSplitter() { return *FSplitter; }
    QMenu &ConnectionMenu() { return *FMenu; }
    QAction &ViewAction(int View) { return *FViewActions[View]; }
    QAction &ClrConnAction() { return *mnu_ClrConn; }
    QAction &ClrNotLoggedInAction() { return *mnu_CLRNLI; }
    QAction &ClrInactiveAction() { return *mnu_CLRIA; }
    QAction &SendMsgAction() { return *mnu_SendMsg; }
    QAction &FindAction() { return *mnu_Find; }
    QAction &FindNextAction() { return *mnu_FindNext; }
    QAction &ShowDetailsAction() { return *mm_ShowDetails; }
    QAction &StationDescAction() { return *pm_StationDesc; }
    // The labels of the details: "CnNumber", "cnUser", "cnStatus", "cnLogged", "cnType",
    // "CnFileLockCount", "CnRecordLockCount", "CnTotalRead", "CnTotalWrite", "CnTotalRequests",
    // "cnReqPerSec", "cnRWPerSec".
    QString LabelText(const QString &Name) const;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;

private:
    void BuildLayout();
    QWidget *BuildDetails();
    QWidget *BuildConnInfoSheet();
    void BuildMenus();
    void UpdateServerCommands();
    void UpdatePageCommands();
    bool HasSelection();
    bool GridAllowed() const;
    bool ConsoleRights() const;
    TOptions Options() const;
    std::int32_t OwnConnNumber() const;
    void StartStatScan();
    void ShowActive(bool Busy);
    void TreeScanEnded();
    void StatsScanEnded();
    void TreeChange(nw::TTreeNodeId Node);
    void StatsClick();
    void ClearDetails();
    // Handle is open on the current server; RecordLocks the connection's physical locks.
    void FillFigures(nwc::ConnHandle Handle, std::uint32_t Number, int RecordLocks);
    // The active sheet; PhysicalLocks, when given, are the physical lock lines read already.
    void FillLockSheet(std::uint32_t Number, const QStringList *PhysicalLocks = nullptr);
    // The connection's physical locks on its open files, each file once, in name order.
    QStringList PhysicalLockLines(nwc::ConnHandle Handle, std::uint32_t Number) const;
    void EmptyLockSheets();
    void ShowPages(bool Shown);
    void ShowCharts();
    void FindInTree(bool Next);
    void RestoreState();
    void SaveState() const;
    void SetLabel(const QString &Name, const QString &Text);
    nw::TTreeNodeId SelectedNode() const;

    int FView = -1;
    QString FSearchText;
    std::int32_t FDetailNumber = -1;
    TRateChart FChart;
    TClock FClock;
    bool FBusy = false;
    // The current node changed while the tree's nodes were being updated.
    bool FChangePending = false;
    bool FDestroying = false;
    bool FFirstShowDone = false;
    int FPanelHeight = 199;

    QLabel *FHeader = nullptr;
    QLabel *FActiveInd = nullptr;
    QToolBar *FToolBar = nullptr;
    QStackedWidget *FTopPanel = nullptr;
    nw::TNWConnList *FTree = nullptr;
    TConnStatList *FStats = nullptr;
    QSplitter *FSplitter = nullptr;
    QWidget *FConnectionPanel = nullptr;
    nw::TNetGradient *FConnPanel = nullptr;
    QTabWidget *FConnPages = nullptr;
    QLabel *FNoDetails = nullptr;
    QWidget *FConnInfoSheet = nullptr;
    QTreeWidget *FLocksView = nullptr;
    QTreeWidget *FLogicalLocksView = nullptr;
    QTreeWidget *FSemaphoresView = nullptr;
    QChartView *FRequestsChart = nullptr;
    QChartView *FActivityChart = nullptr;
    QLineSeries *FRequestsSeries = nullptr;
    QLineSeries *FBytesSeries = nullptr;
    QValueAxis *FRequestsAxis = nullptr;
    QValueAxis *FBytesAxis = nullptr;

    QMenu *FMenu = nullptr;
    QActionGroup *FViewGroup = nullptr;
    QAction *FViewActions[ConnsViewCount] = {};
    QAction *mnu_ClrConn = nullptr;
    QAction *mnu_CLRNLI = nullptr;
    QAction *mnu_CLRIA = nullptr;
    QAction *mnu_SendMsg = nullptr;
    QAction *mnu_Find = nullptr;
    QAction *mnu_FindNext = nullptr;
    QAction *mm_ShowDetails = nullptr;
    QAction *pm_StationDesc = nullptr;
};

} // namespace console
