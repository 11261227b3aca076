/*
 * Turns raw counter readings into what a live chart page shows and records. SetType picks the
 * counter, derives its scale and clears the chart; each Tick then filters a reading, turns a
 * running total into a rate, feeds the minute history, shifts the points and renews colours and
 * average. The free functions supply menu, captions, axis and marker arithmetic, and the text
 * forms of page state, history and dragged counters. Each of those text forms has a writer and a
 * reader that must be changed together.
 */
#include "console/ChartModel.h"

#include "nw/uMasks.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace console {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("console::TChartPage", Text);
}

// The lowest byte is red and the next one green, so this value is full red plus full green.
constexpr nw::TColor DefaultYellow = 0x00FFFF;

} // namespace

TChartScale ChartScaleOf(std::int32_t Id, bool OtherIsRate)
{
    // Each result lists the fixed axis, the unit and the rate flag, in that order.
    const int category = CounterCategory(Id);
    const int sub = CounterSubIndex(Id);
    const QString percent = QStringLiteral("%");
    const QString perSecond = Tr("/s");
    switch (category) {
    case CatProcessor:
    case CatMemory:
    case CatVolume:
        return {true, percent, false};
    case CatRequests:
    case CatPackets:
    case CatPacketsTx:
    case CatPacketsRx:
        return {false, perSecond, true};
    case CatDiskCache:
        // The sub-indexes are the tags of the disk and cache items in ChartMenu, so renumbering
        // those items means changing these tests too.
        if (sub == 3)
            return {true, percent, false};
        if (sub == 0 || sub == 1)
            return {false, perSecond, true};
        if (sub == 4)
            return {false, Tr("min"), false};
        return {false, QString(), false};
    case CatOther:
        // The id does not tell whether a statistics counter is a running total, so the caller's
        // flag decides both unit and rate.
        return {false, OtherIsRate ? perSecond : QString(), OtherIsRate};
    default:
        return {false, QString(), false};
    }
}

const std::vector<TChartMenuItem> &ChartMenu()
{
    // Built on the first call and kept, so the captions stay in the language installed at that
    // moment, and the pointers FindMenuItem returns into it stay valid.
    static const std::vector<TChartMenuItem> menu = [] {
        // Caption with its keyboard letter, tag, sub-items.
        const auto item = [](const char *Text, int Tag, std::vector<TChartMenuItem> Items = {}) {
            const QString menuText = Tr(Text);
            // The copy is needed because remove changes the string in place and menuText still has
            // to keep its '&'.
            return TChartMenuItem{QString(menuText).remove(QLatin1Char('&')), Tag, std::move(Items),
                                  menuText};
        };
        return std::vector<TChartMenuItem>{
            item("&Processor", CatProcessor),
            item("&Memory", CatMemory),
            item("&Requests", CatRequests),
            item("&Opened Files", CatOpenFiles),
            item("&Connections", CatConnections,
                 {item("&All", 0), item("&Inactive", 1), item("Li&censed", 2)}),
            item("&Volume Usage", CatVolume),
            item("&Disk and Cache", CatDiskCache,
                 {item("Disk &Read", 0), item("Disk &Write", 1), item("Cache &dirty blocks", 2),
                  item("&Long term cache hits", 3), item("LRU &Sitting Time", 4),
                  item("Current Cache &Buffers", 5)}),
            TChartMenuItem{QString(), -2, {}, QString()},
            item("P&ackets", CatPackets),
            item("Packets &TX", CatPacketsTx),
            item("Packets R&X", CatPacketsRx),
            TChartMenuItem{QString(), -2, {}, QString()},
            item("Ot&her", CatOther),
            item("&None", NoCounter),
        };
    }();
    return menu;
}

const TChartMenuItem *FindMenuItem(const std::vector<TChartMenuItem> &Items, int Tag)
{
    // Sub-item tags overlap with categories, so menu order matters: tag 1 finds Memory because it
    // stands before the Inactive sub-item of Connections. Separators are skipped by their empty
    // caption.
    for (const TChartMenuItem &item : Items) {
        if (!item.Caption.isEmpty() && item.Tag == Tag)
            return &item;
        if (const TChartMenuItem *inner = FindMenuItem(item.Items, Tag))
            return inner;
    }
    return nullptr;
}

QString CutCaption(const QString &Text)
{
    return Text.size() > 16 ? QStringLiteral("...") + Text.right(16) : Text;
}

QString ChartCaption(std::int32_t Id, const QString &OtherPath, const QString &Volume)
{
    // NoCounter is kept as it is, so that it matches the tag of the None item instead of being
    // split into category and sub-index.
    const int category = Id == NoCounter ? NoCounter : CounterCategory(Id);
    const int sub = CounterSubIndex(Id);
    const TChartMenuItem *item = FindMenuItem(ChartMenu(), category);
    QString caption;
    if (item)
        caption = CutCaption(category == CatOther ? OtherPath : item->Caption);
    // From here on, the special cases replace the caption set above. A sub-index past the end of
    // the menu's items leaves the parent item's caption standing.
    if (category == CatVolume)
        caption = Volume + QLatin1Char(':');
    if (category == CatDiskCache && item && sub < int(item->Items.size()))
        caption = item->Items[std::size_t(sub)].Caption;
    if (category == CatConnections && item && sub < int(item->Items.size()))
        caption = item->Caption + QLatin1Char('\\') + item->Items[std::size_t(sub)].Caption;
    return caption;
}

QString ChartValueText(double Value, const QString &Unit)
{
    // Rounding comes before the sign is looked at, so -0.4 shows as "0" and not as "-0".
    const long long whole = std::llround(Value);
    QString digits = QString::number(whole < 0 ? -whole : whole);
    // Working from the right keeps the remaining positions valid: 1234567 gets a comma at 4, then
    // at 1, giving 1,234,567. Three digits start at 0 and get none.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    if (whole < 0)
        digits.prepend(QLatin1Char('-'));
    return digits + Unit;
}

TChartColours OrderThresholds(int HPerc1, nw::TColor HColor1, int HPerc2, nw::TColor HColor2,
                              nw::TColor LColor)
{
    // With equal percentages the second pair becomes the upper one, and the first pair's colour
    // never shows, because SegmentColour tests the upper limit first.
    if (HPerc1 > HPerc2)
        return {HPerc1, HColor1, HPerc2, HColor2, LColor};
    return {HPerc2, HColor2, HPerc1, HColor1, LColor};
}

nw::TColor SegmentColour(const TChartColours &Colours, double Max, double Previous, double Current)
{
    // The higher end decides the colour: with limits 75 and 50 on an axis of 100, a fall from 80
    // to 20 takes the upper colour. The comparisons are strict, so exactly 75 still takes the
    // lower one.
    const double upper = Colours.UpperPerc * Max / 100.0;
    const double lower = Colours.LowerPerc * Max / 100.0;
    if (Current > upper || Previous > upper)
        return Colours.UpperColor;
    if (Current > lower || Previous > lower)
        return Colours.LowerColor;
    return Colours.LowColor;
}

std::optional<int> AverageMarkerY(double Average, double AxisMax, bool Percent, int Bottom)
{
    double p = Average;
    if (!Percent) {
        if (AxisMax <= 0)
            return std::nullopt;
        // Rounding to a whole percent comes before the range test, so an average at 100.4 percent
        // of the axis still gets its marker at the top.
        p = std::nearbyint(Average * 100.0 / AxisMax);
    }
    // The average as a share of the axis decides, not the pixel it lands on.
    if (p < 0 || p > 100)
        return std::nullopt;
    // The plot's top edge is at 5: 100 percent gives 5 and 0 percent gives Bottom. With Bottom
    // 105, 25 percent gives 5 + 75 = 80.
    return 5 + int(std::nearbyint((Bottom - 5) * (100.0 - p) / 100.0));
}

double AutoAxisMax(double Largest)
{
    // The candidates rise as 1, 2, 5, 10, 20, 50 and so on, and the first that is large enough
    // wins: 0 gives 5, 7 gives 10, 50 gives 50 and 120 gives 200.
    double step = 1;
    while (true) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double candidate = step * factor;
            if (candidate >= 5 && candidate >= Largest)
                return candidate;
        }
        step *= 10;
    }
}

QString ChartStateText(const TChartState &State)
{
    return QString::number(State.Type) + QLatin1Char(',') +
           (State.OtherIsRate ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) +
           QLatin1Char(',') + State.OtherPath;
}

TChartState ReadChartState(const QString &Text, const TChartState &Current)
{
    const QString delims = QStringLiteral(",");
    // Only the type can fall back on Current; path and rate flag are replaced even when the type
    // is unreadable. Anything but exactly "TRUE" reads as false.
    TChartState state = Current;
    state.OtherPath = nw::ExtractWord(3, Text, delims);
    state.OtherIsRate = nw::ExtractWord(2, Text, delims) == QLatin1String("TRUE");
    bool ok = false;
    const int type = nw::ExtractWord(1, Text, delims).toInt(&ok);
    if (ok)
        state.Type = type;
    return state;
}

void TChartHistory::Reset()
{
    // -1 can mark an empty minute because Tick passes on no negative value, so no mean can be
    // negative.
    FValues.fill(-1.0f);
    FSum = 0;
    FCount = 0;
    FMinute = -1;
}

int TChartHistory::Add(int Minute, double Value)
{
    if (Minute == FMinute) {
        FSum += Value;
        ++FCount;
        return -1;
    }
    // A mean is stored only when a sample of another minute arrives: 4 and 6 in minute 10, then a
    // sample in minute 11, store 5 for minute 10 and answer 10. Until then the running minute
    // keeps its former value. The first sample after Reset finishes nothing and answers -1.
    const int finished = FMinute;
    if (finished >= 0 && FCount > 0)
        FValues[std::size_t(finished)] = float(FSum / FCount);
    FMinute = Minute;
    FSum = Value;
    FCount = 1;
    return finished;
}

QString MinuteLabel(int Minute)
{
    // Minute 65 gives " 1:05". ReadHistoryFile compares against this very text, so a changed
    // format makes files already saved unreadable.
    return QStringLiteral("%1:%2")
        .arg(Minute / 60, 2, 10, QLatin1Char(' '))
        .arg(Minute % 60, 2, 10, QLatin1Char('0'));
}

QByteArray HistoryFileText(const std::array<float, HistoryMinutes> &Values)
{
    QByteArray text;
    text.reserve(HistoryMinutes * 12);
    for (int minute = 0; minute < HistoryMinutes; ++minute) {
        const float value = Values[std::size_t(minute)];
        // Minutes without data are negative and become 0 here, so a file read back cannot tell
        // them from a measured 0.
        const long long rounded = value < 0 ? 0 : std::llround(value);
        text += MinuteLabel(minute).toLatin1() + ',' + QByteArray::number(rounded) + "\r\n";
    }
    return text;
}

std::optional<std::array<float, HistoryMinutes>> ReadHistoryFile(const QByteArray &Text,
                                                                 QString *Error)
{
    const auto fail = [Error](const QString &Why) {
        if (Error)
            *Error = Why;
        return std::nullopt;
    };
    std::array<float, HistoryMinutes> values{};
    qsizetype at = 0;
    for (int minute = 0; minute < HistoryMinutes; ++minute) {
        const qsizetype end = Text.indexOf("\r\n", at);
        if (end < 0)
            return fail(Tr("Line %1: the line or its end (CR LF) is missing.").arg(minute + 1));
        const QByteArray line = Text.mid(at, end - at);
        // Skips both end bytes. The last line needs its CR LF too, so after a complete file this
        // position equals the size of the text.
        at = end + 2;
        const QByteArray label = MinuteLabel(minute).toLatin1();
        if (!line.startsWith(QByteArray(label + ',')))
            return fail(Tr("Line %1: \"%2\" expected at its start.")
                            .arg(minute + 1)
                            .arg(QString::fromLatin1(label)));
        const QByteArray number = line.mid(label.size() + 1);
        bool ok = false;
        const long long value = number.toLongLong(&ok);
        // The conversion catches overflow but would accept a sign, so the digit test is what
        // refuses "+5" or "-5".
        if (!ok || number.isEmpty() ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail(Tr("Line %1: \"%2\" is not a value.")
                            .arg(minute + 1)
                            .arg(QString::fromLatin1(number)));
        values[std::size_t(minute)] = float(value);
    }
    if (at != Text.size())
        return fail(Tr("The file goes on after its 1440 minutes."));
    return values;
}

QString HistorySaveName(const QString &Caption, const QDate &Date)
{
    QString name = Caption + QLatin1Char(' ') +
                   QStringLiteral("%1-%2-%3")
                       .arg(Date.day(), 2, 10, QLatin1Char('0'))
                       .arg(Date.month(), 2, 10, QLatin1Char('0'))
                       .arg(Date.year(), 4, 10, QLatin1Char('0'));
    // Captions do contain such characters: a volume "SYS:" on 5 March 2024 becomes "SYS_
    // 05-03-2024".
    for (QChar &c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    return name;
}

QByteArray EncodeDraggedCounter(const TDraggedCounter &Counter)
{
    // DecodeDraggedCounter reads these five fields by position, so order and number must stay the
    // same on both sides.
    return QStringList{Counter.Category, QString::number(Counter.Param), Counter.Name,
                       Counter.Changing ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(Counter.ValueType)}
        .join(QLatin1Char('\n'))
        .toUtf8();
}

std::optional<TDraggedCounter> DecodeDraggedCounter(const QByteArray &Data)
{
    // The split keeps empty parts, so an empty name still counts as a field and is refused by the
    // later test, not by the count.
    const QStringList parts = QString::fromUtf8(Data).split(QLatin1Char('\n'));
    if (parts.size() != 5)
        return std::nullopt;
    TDraggedCounter counter;
    bool paramOk = false;
    bool typeOk = false;
    counter.Category = parts[0];
    counter.Param = parts[1].toInt(&paramOk);
    counter.Name = parts[2];
    counter.Changing = parts[3] == QLatin1String("1");
    counter.ValueType = parts[4].toInt(&typeOk);
    if (!paramOk || !typeOk || counter.Category.isEmpty() || counter.Name.isEmpty())
        return std::nullopt;
    return counter;
}

QString DraggedCounterPath(const TDraggedCounter &Counter)
{
    return Counter.Category + QLatin1Char('\\') + QString::number(Counter.Param) +
           QLatin1Char('\\') + Counter.Name;
}

TChartModel::TChartModel()
{
    // Thresholds come first because Reset colours the points with them: the zeros of a new chart
    // start in the low colour, green.
    FThresholds = OrderThresholds(50, DefaultYellow, 75, 0x0000FF, 0x008000);
    Reset();
}

void TChartModel::SetType(std::int32_t Id, bool OtherIsRate)
{
    FType = Id;
    // The scale has to be in place before Reset, whose colouring depends on it. Choosing the same
    // counter again also clears points and history.
    FScale = ChartScaleOf(Id, OtherIsRate);
    Reset();
}

void TChartModel::Reset()
{
    // Counter, scale and colour settings survive; only what was measured goes, including the day's
    // history.
    FPoints.fill(0);
    FColours.fill(FSerieColor);
    FAverage = 0;
    FPrevious = 0;
    FPreviousMs = 0;
    FValueText.clear();
    FHistory.Reset();
    FFinished = -1;
    Colour();
}

void TChartModel::SetColours(const TChartColours &Colours, bool ColorEachPoint,
                             nw::TColor SerieColor)
{
    // The thresholds are taken as given, so the caller orders them with OrderThresholds first.
    // Points and history stay, and only the colours are worked out again.
    FThresholds = Colours;
    FColorEach = ColorEachPoint;
    FSerieColor = SerieColor;
    Colour();
}

double TChartModel::RatePerSecond(double Value, std::int64_t NowMs)
{
    double rate = 0;
    // A previous value of 0 means there is none, so the first total gives rate 0 instead of a huge
    // jump; equal times would divide by zero. A rise from 1000 to 1500 within 2000 ms gives 250.
    if (FPrevious != 0 && NowMs != FPreviousMs)
        rate = (Value - FPrevious) * 1000.0 / double(NowMs - FPreviousMs);
    // Stored even when the rate is negative: Tick drops that reading, and the next one is measured
    // from the new, lower total.
    FPrevious = Value;
    FPreviousMs = NowMs;
    return rate;
}

TChartModel::TTick TChartModel::Tick(double Raw, bool Alive, std::int64_t NowMs, int Minute)
{
    // Cleared first, so that a dropped or stale reading does not report an earlier finished minute
    // again.
    FFinished = -1;
    if (FType == NoCounter || Raw < 0)
        return TTick::Nothing;
    // Stale figures are not the server's now: shown as such, kept out of the history.
    if (!Alive)
        return TTick::Stale;
    // Must run just once per reading, as it replaces the previous sample. Failed and stale
    // readings return before it, so the next rate spans the whole gap.
    const double value = FScale.Rate ? RatePerSecond(Raw, NowMs) : Raw;
    if (value < 0)
        return TTick::Nothing;
    FFinished = FHistory.Add(Minute, value);
    FValueText = ChartValueText(value, FScale.Unit);
    // Moves the oldest point to the back, where the new value overwrites it; the newest reading is
    // therefore the last element.
    std::rotate(FPoints.begin(), FPoints.begin() + 1, FPoints.end());
    FPoints.back() = value;
    Colour();
    // The zeros of a fresh chart count as well, so a first reading of 61 gives an average of 1.
    FAverage = std::accumulate(FPoints.begin(), FPoints.end(), 0.0) / ChartPoints;
    return TTick::Charted;
}

void TChartModel::Colour()
{
    FColours.fill(FSerieColor);
    if (!ColouredByThresholds())
        return;
    const double max = AxisMax();
    // No segment ends at the first point, so its own value stands for both ends.
    FColours[0] = SegmentColour(FThresholds, max, FPoints[0], FPoints[0]);
    for (std::size_t f = 1; f < ChartPoints; ++f)
        FColours[f] = SegmentColour(FThresholds, max, FPoints[f - 1], FPoints[f]);
}

double TChartModel::AxisMax() const
{
    if (FScale.FixedMax)
        return 100;
    // The array has a fixed, non-zero size, so there is always a largest element; a chart of zeros
    // gets an axis of 5.
    return AutoAxisMax(*std::max_element(FPoints.begin(), FPoints.end()));
}

} // namespace console
