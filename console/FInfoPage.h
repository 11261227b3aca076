#pragma once
// The utilization panel beside the pages of the main window: four live chart pages fed by one
// server monitor of the current server, ticked by the main window's chart timer, the status
// bar's connection, utilization and memory figures, the charts' options, and the printout of
// a chart's history. The monitor comes from a factory the window hands in; without one the
// charts stay empty and the panel says why. The four choices are kept in the section
// "Utilization". Main thread.

#include "console/MonitorIntf.h"
#include "nwclient/Types.h"

#include <QtWidgets/QWidget>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace console {

struct TOptions;
class TChartHistoryDlg;
class TChartPage;

class TInfoForm : public QWidget
{
    Q_OBJECT
public:
    using TMonitorFactory = std::function<std::unique_ptr<IServerMonitor>()>;
    // The print dialog's question; answers whether to print (tests answer it).
    using TPrinterChooser = std::function<bool(QPrinter &)>;
    static constexpr int PageCount = 4;
    static constexpr int HelpContext = 25000;

    explicit TInfoForm(QWidget *Parent = nullptr);
    ~TInfoForm() override;

    // A new monitor from Factory (the old one stopped first); the pages read it.
    void SetMonitorFactory(const TMonitorFactory &Factory);
    IServerMonitor *Monitor() const { return FMonitor.get(); }
    // The server to watch: the same reference does nothing, another resets the charts.
    void SetConnection(nwc::ConnRef Ref);
    nwc::ConnRef Connection() const { return FRef; }
    void ResetCharts();
    // The chart timer: no server, or one before 4.02, hides the charts and empties the figures.
    void UpdateValues(bool ServerChosen, bool Version402);
    void ApplyOptions(const TOptions &Options);
    // Detaches the pages and stops and frees the monitor.
    void StopMonitor();
    // Where the status figures go: connections, utilization, used memory (-1: empty).
    void SetStatusSink(std::function<void(int, int, int)> Sink) { FStatus = std::move(Sink); }
    // What the header's close button does.
    void SetCloseHandler(std::function<void()> Handler) { FClose = std::move(Handler); }
    void SetPrinterChooser(TPrinterChooser Chooser) { FChooser = std::move(Chooser); }
    // Prints the history chart of Dialog: caption, date and server, the chart on paper.
    void PrintHistory(TChartHistoryDlg &Dialog);

    void SaveState() const;
    TChartPage *Page(int Index) const { return FPages[std::size_t(Index)]; }
    QLabel *Note() const { return FNote; }
    QToolButton *CloseButton() const { return FCloseBtn; }

private:
    std::unique_ptr<IServerMonitor> FMonitor;
    nwc::ConnRef FRef = 0;
    std::array<TChartPage *, PageCount> FPages{};
    QLabel *FNote = nullptr;
    QToolButton *FCloseBtn = nullptr;
    QScrollArea *FScroller = nullptr;
    std::unique_ptr<QPrinter> FPrinter;
    std::function<void(int, int, int)> FStatus;
    std::function<void()> FClose;
    TPrinterChooser FChooser;
};

} // namespace console
