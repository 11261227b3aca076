#pragma once
// A live chart page: one counter of the server monitor over its last 61 readings, with the
// current value and its unit, percentage charts coloured by two thresholds, a red mark of the
// average at the left axis, and the day's per-minute history behind its History button. The
// counter is chosen from the page's menu or dropped from a statistics viewer. The page reads
// the monitor it is given (not owned) at every tick. Main thread.

#include "console/ChartHistDlg.h"
#include "console/ChartModel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;

namespace console {

class IServerMonitor;

class TChartPlot;
class TValueBox;

class TChartPage : public QWidget
{
    Q_OBJECT
public:
    explicit TChartPage(QWidget *Parent = nullptr);
    ~TChartPage() override;

    std::int32_t ChartType() const { return FModel.Type(); }
    void SetChartType(std::int32_t Value);
    QString ChartState() const;
    void SetChartState(const QString &Text);
    QString OtherPath() const { return FOtherPath; }
    bool OtherIsRate() const { return FOtherIsRate; }
    QString Vol() const { return FVol; }

    void SetMonitor(IServerMonitor *Monitor) { FMonitor = Monitor; }
    IServerMonitor *Monitor() const { return FMonitor; }
    // What the menu asks of the monitor's server: its volumes in list order (nothing: no list
    // can be had) and whether the agent that counts open files is there.
    using TVolumeLister = std::function<std::optional<QStringList>()>;
    void SetServerQueries(TVolumeLister Volumes, std::function<bool()> AgentPresent);
    // The options' colours and thresholds.
    void SetColours(nw::TColor HColor1, nw::TColor HColor2, nw::TColor LColor, int HPerc1,
                    int HPerc2, nw::TColor SerieColor, bool ColorEachPoint);
    // The clock of the ticks: milliseconds for rates, the minute of the day for the history.
    void SetClock(std::function<std::int64_t()> Milliseconds, std::function<int()> MinuteOfDay);
    // What the history dialog's Print does.
    void SetPrintHandler(std::function<void(TChartHistoryDlg &)> Handler);

    // One tick of the chart timer.
    void UpdateChart();
    // The chart starts afresh: 61 zeros, no history, the volume items forgotten.
    void ResetChart();
    // Opens the history dialog, or brings it to the front.
    void ShowHistory();

    const TChartModel &Model() const { return FModel; }
    QToolButton *SetChartButton() const { return FButton; }
    QMenu *ChartMenuWidget() const { return FMenu; }
    QToolButton *HistoryButton() const { return FHistoryBtn; }
    QWidget *ChartWidget() const;
    TChartHistoryDlg *HistoryDialog() const { return FHistoryDlg; }
    QString ValueText() const { return FValueText; }
    // Fills the volume items when there are none; enables the items the server offers.
    void PrepareMenu();
    // A counter dropped from a statistics viewer; Ctrl charts it as a rate.
    bool DropCounter(const TDraggedCounter &Counter, bool Ctrl);

protected:
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    void BuildMenu();
    void MenuChosen(QAction *Action);
    void FillVolumeMenu();
    void ClearVolumeMenu();
    // The volume's name without starting the chart again: the monitor's, else the list's.
    void ResolveVolume();
    void ShowCaption();
    void ApplyColours();
    // 61 zeros, no previous sample, no history.
    void StartAfresh();

    TChartModel FModel;
    QString FOtherPath;
    bool FOtherIsRate = false;
    QString FVol;
    QString FValueText;
    IServerMonitor *FMonitor = nullptr;
    TVolumeLister FVolumes;
    std::function<bool()> FAgentPresent;
    std::function<std::int64_t()> FMilliseconds;
    std::function<int()> FMinuteOfDay;
    std::function<void(TChartHistoryDlg &)> FPrintHandler;
    nw::TColor FHColor1 = 0x00FFFF;
    nw::TColor FHColor2 = 0x0000FF;
    nw::TColor FLColor = 0x008000;
    int FHPerc1 = 50;
    int FHPerc2 = 75;
    nw::TColor FSerieColor = 0x00FFFF;
    bool FColorEachPoint = true;

    QToolButton *FButton = nullptr;
    TValueBox *FValueBox = nullptr;
    TChartPlot *FPlot = nullptr;
    QToolButton *FHistoryBtn = nullptr;
    QMenu *FMenu = nullptr;
    QMenu *FVolumeMenu = nullptr;
    QActionGroup *FGroup = nullptr;
    QAction *FOpenFiles = nullptr;
    QAction *FOther = nullptr;
    QList<QAction *> FVolumeItems;
    QPointer<TChartHistoryDlg> FHistoryDlg;
};

} // namespace console
