// The live chart's decisions without a display: scales, captions, colours, rates, the average
// marker, the per-minute history, the state text and the history file.

#include "console/ChartModel.h"

#include <gtest/gtest.h>

using namespace console;

namespace {

// Colours hold red in the lowest byte, then green, then blue, so 0x0000FF is red and red with
// green gives 0x00FFFF.
constexpr nw::TColor Yellow = 0x00FFFF;
constexpr nw::TColor Red = 0x0000FF;
constexpr nw::TColor Green = 0x008000;

// Gives the minute of the day, the index the history uses: 10:05 is 605 and 23:59 is 1439.
int At(int Hour, int Minute)
{
    return Hour * 60 + Minute;
}

} // namespace

TEST(ChartModel, ScalesAndRatesFollowTheCounter)
{
    // Ids are packed with the category in the low 16 bits and the item above them, so
    // CounterId(20, 1) is 65536 + 20 = 65556. A failing row prints that packed number.
    struct Case
    {
        std::int32_t Id;
        // Matters for the rows with id 200, where the id alone cannot tell a running total from a
        // plain value; the flag decides between "/s" and no unit.
        bool OtherIsRate;
        TChartScale Expected;
    } cases[] = {
        {CounterId(0), false, {true, "%", false}},
        {CounterId(1), false, {true, "%", false}},
        {CounterId(100, 2), false, {true, "%", false}},
        {CounterId(20, 3), false, {true, "%", false}},
        {CounterId(4), false, {false, "", false}},
        {CounterId(30, 1), false, {false, "", false}},
        {CounterId(3), false, {false, "/s", true}},
        {CounterId(11), false, {false, "/s", true}},
        {CounterId(12), false, {false, "/s", true}},
        {CounterId(13), false, {false, "/s", true}},
        {CounterId(20, 0), false, {false, "/s", true}},
        {CounterId(20, 1), false, {false, "/s", true}},
        {CounterId(20, 2), false, {false, "", false}},
        {CounterId(20, 5), false, {false, "", false}},
        {CounterId(20, 4), false, {false, "min", false}},
        {CounterId(200), true, {false, "/s", true}},
        {CounterId(200), false, {false, "", false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartScaleOf(c.Id, c.OtherIsRate), c.Expected) << c.Id;
}

TEST(ChartModel, CaptionsComeFromTheFirstMenuItemOfTheCategory)
{
    // The assert ends the test here if the item is missing, before the next line dereferences the
    // pointer.
    ASSERT_NE(FindMenuItem(ChartMenu(), 1), nullptr);
    EXPECT_EQ(FindMenuItem(ChartMenu(), 1)->Caption, "Memory");
    EXPECT_EQ(FindMenuItem(ChartMenu(), 0)->Caption, "Processor");
    // An unknown category gives null, and the same category in the table below gives an empty
    // caption.
    EXPECT_EQ(FindMenuItem(ChartMenu(), 77), nullptr);
    struct Case
    {
        // The path serves the caption of id 200 and the volume name that of category 100. The 24
        // characters of LAN\1\TotalTxPacketCount are cut to three dots and the last 16, while the
        // 12 of Cache\0\Hits stay whole.
        std::int32_t Id;
        QString Path;
        QString Volume;
        QString Expected;
    } cases[] = {
        {CounterId(20, 3), {}, {}, "Long term cache hits"},
        {CounterId(20, 5), {}, {}, "Current Cache Buffers"},
        {CounterId(4), {}, {}, "Opened Files"},
        {CounterId(30, 1), {}, {}, "Connections\\Inactive"},
        {CounterId(100, 1), {}, "VOL1", "VOL1:"},
        {CounterId(200), "LAN\\1\\TotalTxPacketCount", {}, "...talTxPacketCount"},
        {CounterId(200), "Cache\\0\\Hits", {}, "Cache\\0\\Hits"},
        {CounterId(77), {}, {}, ""},
        {NoCounter, {}, {}, "None"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartCaption(c.Id, c.Path, c.Volume), c.Expected) << c.Id;
}

TEST(ChartModel, ValueTextGroupsDigits)
{
    // The fraction is dropped from the text, and the unit follows the digits without a space. 1000
    // is the smallest value that gets a separator.
    EXPECT_EQ(ChartValueText(1234567.4, "/s"), "1,234,567/s");
    EXPECT_EQ(ChartValueText(0, "%"), "0%");
    EXPECT_EQ(ChartValueText(999, ""), "999");
    EXPECT_EQ(ChartValueText(1000, "min"), "1,000min");
}

// A segment takes its colour from the higher of its two ends, so 10 to 90 and 90 to 10 look alike.
// A value equal to the lower threshold still has the low colour: 40 to 40 is green.
TEST(ChartModel, SegmentsTakeTheColourOfTheThresholdTheyReach)
{
    // HPerc1 80 (yellow) is the upper threshold, HPerc2 40 (red) the lower.
    const TChartColours ordered = OrderThresholds(80, Yellow, 40, Red, Green);
    EXPECT_EQ(ordered.UpperPerc, 80);
    EXPECT_EQ(ordered.UpperColor, Yellow);
    struct Case
    {
        double Previous, Current;
        nw::TColor Expected;
    } cases[] = {
        {10, 90, Yellow}, {90, 10, Yellow}, {10, 60, Red},
        {60, 30, Red},    {30, 30, Green},  {40, 40, Green},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SegmentColour(ordered, 100, c.Previous, c.Current), c.Expected)
            << c.Previous << " " << c.Current;
    // Equal thresholds: HPerc2's colour is the upper one.
    EXPECT_EQ(OrderThresholds(60, Yellow, 60, Red, Green).UpperColor, Red);

    TChartModel model;
    model.SetColours(ordered, true, Yellow);
    model.SetType(CounterId(0), false);
    // Each charted tick appends at the right end and pushes the older points left. Five ticks
    // therefore fill points 56 to 60, and point 55 is still a starting zero.
    for (const double v : {90.0, 10.0, 60.0, 30.0, 30.0})
        ASSERT_EQ(model.Tick(v, true, 0, 0), TChartModel::TTick::Charted);
    // Colour i belongs to the segment from point i - 1 to point i, which is why colour 56 covers
    // the step from the starting zero to 90.
    const auto &colours = model.Colours();
    EXPECT_EQ(colours[56], Yellow); // 0 -> 90
    EXPECT_EQ(colours[57], Yellow); // 90 -> 10
    EXPECT_EQ(colours[58], Red);    // 10 -> 60
    EXPECT_EQ(colours[59], Red);    // 60 -> 30
    EXPECT_EQ(colours[60], Green);  // 30 -> 30

    // Not a percentage: one colour.
    model.SetType(CounterId(4), false);
    // 500 would pass both thresholds if it were taken as a percentage. Colouring by thresholds was
    // asked for above, but it applies only while the counter has a percentage scale.
    model.Tick(500, true, 0, 0);
    EXPECT_FALSE(model.ColouredByThresholds());
    EXPECT_EQ(model.Colours()[60], Yellow);
}

TEST(ChartModel, RatesArePerSecondAndStartAtZero)
{
    TChartModel model;
    model.SetType(CounterId(3), false);
    // A rate is the growth since the reading before, divided by the time between them: 500 more in
    // 500 ms is 1000 a second. With no earlier reading, or with no time passed, the rate is 0
    // instead of a division by zero.
    struct Step
    {
        double Raw;
        std::int64_t Ms;
        TChartModel::TTick Result;
        double Charted;
    } steps[] = {
        {1000, 10'000, TChartModel::TTick::Charted, 0},    // first reading
        {1500, 10'500, TChartModel::TTick::Charted, 1000}, // 500 in half a second
        {1500, 12'500, TChartModel::TTick::Charted, 0},
        {1400, 13'500, TChartModel::TTick::Nothing, 0}, // went down: not charted
        {1500, 13'500, TChartModel::TTick::Charted, 0}, // no time passed
        {2500, 14'500, TChartModel::TTick::Charted, 1000},
    };
    // Counts the readings that became points, so that the check after the loop can find the place
    // just left of them.
    int charted = 0;
    for (const Step &s : steps) {
        EXPECT_EQ(model.Tick(s.Raw, true, s.Ms, 5), s.Result) << s.Ms;
        if (s.Result == TChartModel::TTick::Charted) {
            ++charted;
            EXPECT_DOUBLE_EQ(model.Points().back(), s.Charted) << s.Ms;
        }
    }
    // The dropped reading is neither among the points nor in the minute's mean.
    EXPECT_DOUBLE_EQ(model.Points()[ChartPoints - charted - 1], 0);
    // A reading in minute 6 closes minute 5, whose mean is (0 + 1000 + 0 + 0 + 1000) / 5 = 400.
    // Counting the dropped reading as a sixth would give about 333.
    model.Tick(2500, true, 15'000, 6);
    EXPECT_FLOAT_EQ(model.History().Value(5), 2000.0f / 5);

    // A new counter starts afresh: 61 zeros, the first rate 0.
    model.SetType(CounterId(11), false);
    for (const double p : model.Points())
        EXPECT_EQ(p, 0);
    // Had the old counter's last reading been kept, this would chart (5000 - 2500) / 5 s = 500
    // instead of 0.
    model.Tick(5000, true, 20'000, 7);
    EXPECT_EQ(model.Points().back(), 0);
}

TEST(ChartModel, StaleAndNegativeReadingsStayOutOfTheHistory)
{
    TChartModel model;
    model.SetType(CounterId(0), false);
    model.Tick(40, true, 0, At(10, 5));
    // A stale reading is told apart from a negative one: the first gives Stale, the second
    // Nothing. Neither may reach the minute's mean.
    EXPECT_EQ(model.Tick(100, false, 0, At(10, 5)), TChartModel::TTick::Stale);
    EXPECT_EQ(model.Tick(-1, true, 0, At(10, 5)), TChartModel::TTick::Nothing);
    model.Tick(60, true, 0, At(10, 5));
    // The reading at 10:06 is needed to close 10:05. The mean is (40 + 60) / 2 = 50; the stale 100
    // would have made it about 67.
    model.Tick(0, true, 0, At(10, 6));
    EXPECT_FLOAT_EQ(model.History().Value(At(10, 5)), 50.0f);
    EXPECT_EQ(model.Points()[59], 60);
}

TEST(ChartModel, HistoryKeepsTheMeanOfEachFinishedMinute)
{
    TChartHistory history;
    // Add returns the minute it has just finished and stored, or -1 while the readings still
    // belong to the same minute.
    EXPECT_EQ(history.Add(At(10, 5), 20), -1);        // 10:05:10
    EXPECT_EQ(history.Add(At(10, 5), 40), -1);        // 10:05:40
    EXPECT_EQ(history.Add(At(10, 6), 99), At(10, 5)); // 10:06:05
    EXPECT_FLOAT_EQ(history.Value(At(10, 5)), 30.0f);
    // The minute still being collected reads as -1, the mark for no value, although 99 has already
    // been added to it.
    EXPECT_FLOAT_EQ(history.Value(At(10, 6)), -1.0f);
    // Across midnight: the last minute of the day is stored when the first comes.
    history.Add(At(23, 59), 7);
    EXPECT_FLOAT_EQ(history.Value(At(10, 6)), 99.0f);
    // A minute is finished when the next reading has a different minute, not a greater one; going
    // from 1439 to 0 must count too.
    EXPECT_EQ(history.Add(At(0, 0), 8), At(23, 59));
    EXPECT_FLOAT_EQ(history.Value(At(23, 59)), 7.0f);
    // A minute of yesterday is overwritten when its time comes again.
    history.Add(At(10, 5), 1);
    // Closes 10:05 again. Its new mean is 1, with nothing left of the 20 and 40 added to it the
    // day before.
    history.Add(At(10, 7), 1);
    EXPECT_FLOAT_EQ(history.Value(At(10, 5)), 1.0f);
    history.Reset();
    for (const float v : history.Values())
        ASSERT_EQ(v, -1.0f);
    EXPECT_FALSE(history.HasSamples());
}

TEST(ChartModel, AverageMarkerStandsAtTheAverageShareOfTheAxis)
{
    // The axis runs from Bottom up to pixel 5, so y = Bottom - (Bottom - 5) * Average / AxisMax.
    // For 250 of 1000 with Bottom 105 that is 105 - 100 * 0.25 = 80.
    struct Case
    {
        double Average, AxisMax;
        bool Percent;
        int Bottom;
        // Empty means no marker: the average lies above or below the axis, or the axis maximum is
        // 0 and there is no share to compute.
        std::optional<int> Expected;
    } cases[] = {
        {50, 100, true, 205, 105},
        {100, 100, true, 205, 5},
        {0, 100, true, 205, 205},
        // A low average on a tall plot is marked (its pixel is far below 100).
        {10, 100, true, 405, 365},
        {250, 1000, false, 105, 80},
        {101, 100, true, 205, std::nullopt},
        {-1, 100, true, 205, std::nullopt},
        {5, 0, false, 205, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AverageMarkerY(c.Average, c.AxisMax, c.Percent, c.Bottom), c.Expected)
            << c.Average << " " << c.Bottom;
    // The automatic maximum is a round number with room for the value, and an empty chart still
    // gets an axis of 5. 5001 no longer fits under 5000 and goes to 10000.
    EXPECT_EQ(AutoAxisMax(0), 5);
    EXPECT_EQ(AutoAxisMax(7), 10);
    EXPECT_EQ(AutoAxisMax(1234), 2000);
    EXPECT_EQ(AutoAxisMax(5001), 10000);

    TChartModel model;
    model.SetType(CounterId(0), false);
    // Fills the whole chart, so that none of the starting zeros is left among the points when the
    // average is taken.
    for (int i = 0; i < ChartPoints; ++i)
        model.Tick(50, true, 0, 0);
    EXPECT_DOUBLE_EQ(model.Average(), 50);
}

TEST(ChartModel, StateTextRoundTrips)
{
    // The state passed in lends its id when the text has no readable number. Its path is not kept:
    // "abc,FALSE," gives id 4 with an empty path.
    const TChartState before{CounterId(4), false, "Opened Files"};
    struct Case
    {
        QString Text;
        TChartState Expected;
    } cases[] = {
        {"200,TRUE,LAN\\1\\TotalTxPacketCount", {200, true, "LAN\\1\\TotalTxPacketCount"}},
        {"abc,FALSE,", {CounterId(4), false, ""}},
        {"-1,FALSE,", {NoCounter, false, ""}},
        {"0,FALSE,", {0, false, ""}},
        {"65556,true,x", {CounterId(20, 1), false, "x"}},
    };
    for (const Case &c : cases) {
        const TChartState read = ReadChartState(c.Text, before);
        EXPECT_EQ(read, c.Expected) << c.Text.toStdString();
        // Only rows whose text is already in the written form are compared. "abc" would come back
        // as 4, and "true" in small letters is read as false, so it would come back as FALSE.
        if (c.Text.contains("TRUE") || c.Text.startsWith("-1") || c.Text.startsWith("0,")) {
            EXPECT_EQ(ChartStateText(read), c.Text);
        }
    }
}

TEST(ChartModel, HistoryFileIsWrittenAndReadBackWholly)
{
    std::array<float, HistoryMinutes> values{};
    // -1 marks a minute without a value. The file has no such mark and writes 0, so reading it
    // back gives 0 for those minutes.
    values.fill(-1);
    values[0] = 12.4f;
    values[545] = 99.5f;
    values[1439] = 3;
    const QByteArray text = HistoryFileText(values);
    const QList<QByteArray> lines = text.split('\n');
    // Each of the 1440 lines ends in a line break, so the split leaves one empty piece after the
    // last.
    ASSERT_EQ(lines.size(), HistoryMinutes + 1);
    EXPECT_EQ(lines[0], " 0:00,12\r");
    // Line index and minute agree: 9 * 60 + 5 = 545. Means are rounded to whole numbers, 99.5 to
    // 100 and 12.4 to 12, and the hour is padded with a space to two places.
    EXPECT_EQ(lines[545], " 9:05,100\r");
    EXPECT_EQ(lines[546], " 9:06,0\r");
    EXPECT_EQ(lines[1439], "23:59,3\r");
    EXPECT_TRUE(text.endsWith("\r\n"));

    const auto read = ReadHistoryFile(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)[545], 100);
    EXPECT_EQ((*read)[546], 0);
    // The values have lost their fractions and their -1 marks, but writing them again must give
    // the same bytes.
    EXPECT_EQ(HistoryFileText(*read), text);

    struct Fault
    {
        QByteArray From, To;
        const char *Why;
    } faults[] = {
        {"\r\n 0:01,0", "\n 0:01,0", "Line 1"},
        {" 9:05,100", " 9:06,100", "Line 546"},
        {" 9:05,100", " 9:05,-100", "Line 546"},
        {" 9:05,100", " 9:05,1x0", "Line 546"},
        {" 9:05,100", " 9:05,", "Line 546"},
        {"23:59,3\r\n", "23:59,3", "Line 1440"},
        {"23:59,3\r\n", "23:59,3\r\n0:00,1\r\n", "after"},
    };
    for (const Fault &f : faults) {
        // Starts from a fresh copy, so that each row is judged by its own damage alone.
        QByteArray broken = text;
        broken.replace(f.From, f.To);
        QString why;
        EXPECT_FALSE(ReadHistoryFile(broken, &why).has_value()) << f.To.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(f.Why))) << why.toStdString();
    }
}

TEST(ChartModel, SaveNameHoldsNoCharacterAFileNameCannot)
{
    const QDate date(2026, 3, 7);
    // The date is written day first, with dashes. The characters ':' and '\' become '_', while
    // dots and spaces are kept.
    EXPECT_EQ(HistorySaveName("History of Processor", date), "History of Processor 07-03-2026");
    EXPECT_EQ(HistorySaveName("History of SYS:", date), "History of SYS_ 07-03-2026");
    EXPECT_EQ(HistorySaveName("History of ...1\\TotalTxPacket", date),
              "History of ...1_TotalTxPacket 07-03-2026");
}
