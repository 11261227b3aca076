#pragma once
// The history of a live chart: the day's per-minute means as a line with its 15-minute moving
// average, an hour's window scrolled along the day or the whole day, saved as a text file and
// printed through the page's print handler. A tool window that stays on top; the chart page
// owns it while it is open. Main thread.

#include "console/ChartModel.h"

#include <QtWidgets/QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace console {

// The history's plot: the minutes from First to Last of the values, a grid, the values'
// line coloured by the thresholds where the page colours its points, the moving average.
class THistoryPlot : public QWidget
{
    Q_OBJECT
public:
    explicit THistoryPlot(QWidget *Parent = nullptr);

    void SetValues(const std::array<float, HistoryMinutes> &Values);
    void SetPoint(int Minute, float Value);
    // The colouring of the page: thresholds and colours, the fixed maximum (or automatic axis),
    // whether points are coloured.
    void SetColouring(const TChartColours &Colours, bool FixedMax, bool ColourPoints);
    void SetWindow(int First, int Last);
    void SetAverageShown(bool On);
    int First() const { return FFirst; }
    int Last() const { return FLast; }
    bool AverageShown() const { return FAverage; }
    // The colour of the line at each minute as the screen shows it.
    nw::TColor PointColour(int Minute) const;
    // The 15-point moving average (-1 where there are too few points with data).
    double MovingAverage(int Minute) const;
    double AxisMax() const;
    // Draws the window into Rect: the screen's colours, or black on white for paper.
    void Paint(QPainter &Painter, const QRect &Rect, bool Paper) const;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    std::array<float, HistoryMinutes> FValues{};
    TChartColours FColours;
    bool FFixedMax = true;
    bool FColourPoints = false;
    int FFirst = 0;
    int FLast = 60;
    bool FAverage = true;
};

class TChartHistoryDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TChartHistoryDlg(QWidget *Parent = nullptr);
    ~TChartHistoryDlg() override;

    void SetColouring(const TChartColours &Colours, bool FixedMax, bool ColourPoints);
    // Fills the dialog with the day's values and shows it without waiting.
    void ShowHistory(const std::array<float, HistoryMinutes> &Values, const QString &Name);
    // A finished minute while the dialog is open.
    void SetPoint(int Minute, float Value);
    // What Print does: the page's print handler with this dialog.
    void SetPrintHandler(std::function<void(TChartHistoryDlg &)> Handler);
    // The save dialog's question; tests answer it. Answers the chosen file, empty: cancelled.
    using TSaveChooser = std::function<QString(const QString &Title, const QString &Suggested)>;
    void SetSaveChooser(TSaveChooser Chooser) { FSaveChooser = std::move(Chooser); }
    // Writes the history file; an error is shown and answered false.
    bool SaveTo(const QString &FileName);

    THistoryPlot &Plot() { return *FPlot; }
    QScrollBar &ScrollBar() { return *FScroll; }
    QAction *SaveAction() const { return FSave; }
    QAction *PrintAction() const { return FPrint; }
    QAction *HourAction() const { return FHour; }
    QAction *DayAction() const { return FDay; }
    QCheckBox &AverageBox() { return *FAverageBox; }
    const std::array<float, HistoryMinutes> &Values() const { return FValues; }
    int LastMinute() const { return FLastMinute; }

private:
    void ViewClick();
    void ScrollChange();
    void SaveClick();

    std::array<float, HistoryMinutes> FValues{};
    int FLastMinute = 0;
    int FWindow = 60;
    THistoryPlot *FPlot = nullptr;
    QScrollBar *FScroll = nullptr;
    QToolBar *FBar = nullptr;
    QAction *FSave = nullptr;
    QAction *FPrint = nullptr;
    QAction *FHour = nullptr;
    QAction *FDay = nullptr;
    QStatusBar *FStatus = nullptr;
    QCheckBox *FAverageBox = nullptr;
    std::function<void(TChartHistoryDlg &)> FPrintHandler;
    TSaveChooser FSaveChooser;
};

} // namespace console
