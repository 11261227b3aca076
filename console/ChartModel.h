#pragma once
// What a live chart page decides without a display: how a counter id is shown (axis, unit,
// rate), its caption on the page's button, the 61 readings with their threshold colours and
// their average, the average marker's place, the per-minute history of the day, the page's
// state text and the history file. Any thread, one object per page.

#include "console/MonitorIntf.h"
#include "nw/LibraryOptions.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace console {

inline constexpr int ChartPoints = 61;
inline constexpr int HistoryMinutes = 1440;
// The categories of the counter ids the chart menu offers.
inline constexpr int CatProcessor = 0;
inline constexpr int CatMemory = 1;
inline constexpr int CatRequests = 3;
inline constexpr int CatOpenFiles = 4;
inline constexpr int CatPackets = 11;
inline constexpr int CatPacketsTx = 12;
inline constexpr int CatPacketsRx = 13;
inline constexpr int CatDiskCache = 20;
inline constexpr int CatCacheBuffers = 25;
inline constexpr int CatConnections = 30;
inline constexpr int CatVolume = 100;
inline constexpr int CatOther = 200;

// How a counter is charted: a fixed axis of 100 (percentages) or an automatic one, the unit
// after the value, and whether the per-second rate of the running total is charted.
struct TChartScale
{
    bool FixedMax = true;
    QString Unit;
    bool Rate = false;
    bool operator==(const TChartScale &) const = default;
};
TChartScale ChartScaleOf(std::int32_t Id, bool OtherIsRate);

// The chart menu: items with their counter category (sub-items: their sub-index), in menu
// order; a separator has an empty caption. The volume items are filled at run time.
struct TChartMenuItem
{
    QString Caption;
    int Tag = 0;
    std::vector<TChartMenuItem> Items;
    // The caption with its keyboard letter marked by '&'.
    QString MenuText;
};
const std::vector<TChartMenuItem> &ChartMenu();
// Depth first in menu order, the first item whose tag is Tag (nullptr: none).
const TChartMenuItem *FindMenuItem(const std::vector<TChartMenuItem> &Items, int Tag);
// The page button's caption: the menu item's caption cut to its last 16 characters, the
// volume's name with ":" for a volume, the sub-item for disk and cache and for connections,
// the counter path for a counter of a statistics list.
QString ChartCaption(std::int32_t Id, const QString &OtherPath, const QString &Volume);
// Longer than 16 characters: "..." and the last 16.
QString CutCaption(const QString &Text);

// The value box's text: the value rounded, in groups of three digits, and the unit.
QString ChartValueText(double Value, const QString &Unit);

// The two thresholds ordered: the larger is the upper one (equal: HPerc2), each with its colour.
struct TChartColours
{
    int UpperPerc = 75;
    nw::TColor UpperColor = 0;
    int LowerPerc = 50;
    nw::TColor LowerColor = 0;
    nw::TColor LowColor = 0;
};
TChartColours OrderThresholds(int HPerc1, nw::TColor HColor1, int HPerc2, nw::TColor HColor2,
                              nw::TColor LColor);
// The colour of the segment from Previous to Current on an axis of Max.
nw::TColor SegmentColour(const TChartColours &Colours, double Max, double Previous, double Current);

// The average marker's height in the plot whose bottom axis stands at Bottom: nothing when the
// average lies outside the axis or the axis has no height.
std::optional<int> AverageMarkerY(double Average, double AxisMax, bool Percent, int Bottom);
// An automatic axis' maximum for the largest value shown: 1, 2 or 5 times a power of ten,
// at least 5.
double AutoAxisMax(double Largest);

// The page's state: counter id, rate of the statistics counter, its path. Written as
// "type,TRUE|FALSE,path"; reading a type that is not a number keeps the type.
struct TChartState
{
    std::int32_t Type = NoCounter;
    bool OtherIsRate = false;
    QString OtherPath;
    bool operator==(const TChartState &) const = default;
};
QString ChartStateText(const TChartState &State);
TChartState ReadChartState(const QString &Text, const TChartState &Current);

// The per-minute history: the mean of each minute's samples, -1 for a minute without any.
class TChartHistory
{
public:
    TChartHistory() { Reset(); }
    void Reset();
    // A sample of minute Minute (0..1439). Answers the minute it finished, -1 when none.
    int Add(int Minute, double Value);
    float Value(int Minute) const { return FValues[std::size_t(Minute)]; }
    const std::array<float, HistoryMinutes> &Values() const { return FValues; }
    bool HasSamples() const { return FMinute >= 0; }

private:
    std::array<float, HistoryMinutes> FValues{};
    double FSum = 0;
    int FCount = 0;
    int FMinute = -1;
};

// The minute's label: hour right-aligned in two places, a colon, two digits of minute.
QString MinuteLabel(int Minute);
// The history file: one line per minute "h:mm,value" ended by CR LF, no-data minutes as 0.
QByteArray HistoryFileText(const std::array<float, HistoryMinutes> &Values);
// Reads a history file back; every line and field is checked. Error names the first fault.
std::optional<std::array<float, HistoryMinutes>> ReadHistoryFile(const QByteArray &Text,
                                                                 QString *Error = nullptr);
// The save dialog's file name: the caption and the date, characters a file name cannot hold
// replaced by '_'.
QString HistorySaveName(const QString &Caption, const QDate &Date);

// A counter of a statistics viewer as it is dragged onto a chart page: its list's category and
// Param, its name, whether it moves, and its value type (0: integer).
inline constexpr char CounterMimeType[] = "application/x-nodewarden-counter";
struct TDraggedCounter
{
    QString Category;
    int Param = 0;
    QString Name;
    bool Changing = false;
    int ValueType = 0;
    bool operator==(const TDraggedCounter &) const = default;
};
QByteArray EncodeDraggedCounter(const TDraggedCounter &Counter);
std::optional<TDraggedCounter> DecodeDraggedCounter(const QByteArray &Data);
// The counter path a dropped counter is charted by: category, Param and name joined by '\'.
QString DraggedCounterPath(const TDraggedCounter &Counter);

// One chart: the counter, the 61 readings with their colours, the average, the rate's previous
// sample and the history.
class TChartModel
{
public:
    enum class TTick { Nothing, Stale, Charted };

    TChartModel();
    // A new counter: scale, unit, rate; the chart starts afresh.
    void SetType(std::int32_t Id, bool OtherIsRate);
    std::int32_t Type() const { return FType; }
    // 61 points of 0, no previous sample, an empty history.
    void Reset();
    void SetColours(const TChartColours &Colours, bool ColorEachPoint, nw::TColor SerieColor);

    // One reading: Raw as the monitor gave it (negative: failed), whether the monitor's
    // figures are current, the tick in milliseconds and the minute of the day. A stale reading
    // is neither charted nor recorded; a negative value is dropped.
    TTick Tick(double Raw, bool Alive, std::int64_t NowMs, int Minute);
    // The minute the last tick finished in the history, -1 when none.
    int FinishedMinute() const { return FFinished; }

    const TChartScale &Scale() const { return FScale; }
    const std::array<double, ChartPoints> &Points() const { return FPoints; }
    // The colour of the segment ending at each point (index 0: the series' colour).
    const std::array<nw::TColor, ChartPoints> &Colours() const { return FColours; }
    bool ColouredByThresholds() const { return FColorEach && FScale.FixedMax; }
    const TChartColours &Thresholds() const { return FThresholds; }
    nw::TColor SerieColor() const { return FSerieColor; }
    double Average() const { return FAverage; }
    double AxisMax() const;
    QString ValueText() const { return FValueText; }
    const TChartHistory &History() const { return FHistory; }

private:
    double RatePerSecond(double Value, std::int64_t NowMs);
    void Colour();

    std::int32_t FType = NoCounter;
    TChartScale FScale;
    std::array<double, ChartPoints> FPoints{};
    std::array<nw::TColor, ChartPoints> FColours{};
    TChartColours FThresholds;
    bool FColorEach = true;
    nw::TColor FSerieColor = 0x00FFFF;
    double FAverage = 0;
    double FPrevious = 0;
    std::int64_t FPreviousMs = 0;
    QString FValueText;
    TChartHistory FHistory;
    int FFinished = -1;
};

} // namespace console
