// The connection statistics grid: what it decides without a display (sort keys, header clicks,
// the user search, the column widths, bars and cell texts) as tables, and the grid itself:
// taking scans over with the current row kept on its connection, sorting by header clicks, a
// pass that did not end whole, a scan of a lab server, and the bars as drawn.
#include "ServerWorld.h"
#include "console/ConnStatList.h"
#include "console/ConnStatRules.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QLocale>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <gtest/gtest.h>
#include <tuple>

using namespace console;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t GB = KB * KB * KB;

struct TFigures
{
    std::uint32_t Number;
    const char *User;
    std::uint64_t Received = 0;
    std::uint64_t Sent = 0;
    std::uint32_t Requests = 0;
    std::uint32_t ObjectId = 0; // 0: the number's
    std::uint16_t Inactive = 0;
};

// A scan read at Stamp (ms).
void Fill(nw::TConnCache &Cache, std::int64_t Stamp, std::initializer_list<TFigures> Figures)
{
    for (const TFigures &f : Figures) {
        auto obj = std::make_unique<nw::TConnObject>();
        obj->ConnNumber = f.Number;
        obj->UserName = QString::fromLatin1(f.User);
        obj->ObjectId = f.ObjectId ? f.ObjectId : 0x1000 + f.Number;
        obj->InactiveMinutes = f.Inactive;
        obj->Received = f.Received;
        obj->Sent = f.Sent;
        obj->Requests = f.Requests;
        obj->Stamp = Stamp;
        Cache.Add(std::move(obj));
    }
}

QString Grouped(const char *Digits)
{
    return QString::fromLatin1(Digits).replace(QLatin1Char(','), QLocale().groupSeparator());
}

// ---- decisions without a display ----

TEST(ConnStatRules, SortKeyOfEachColumnFollowsTheMode)
{
    // column, PerSec, key
    const std::tuple<int, bool, int> cases[] = {
        {0, true, 1}, {1, true, 2},  {2, false, 3},  {3, true, 4},   {4, true, 5},
        {5, true, 6}, {3, false, 9}, {4, false, 10}, {5, false, 11}, {6, false, 7},
        {7, true, 8}, {8, true, 0},  {-1, false, 0}};
    for (const auto &[column, perSec, key] : cases)
        EXPECT_EQ(ConnStatSortKey(column, perSec), key) << column << " " << perSec;
}

TEST(ConnStatRules, HeaderClicksSortLargestFirstThenTurnRound)
{
    // A run of clicks from column 0 ascending, and the sort after each.
    const std::pair<int, TConnStatSort> clicks[] = {
        {1, {1, false}}, {1, {1, true}},  {1, {1, false}}, {3, {3, false}},
        {3, {3, true}},  {0, {0, false}}, {8, {0, false}}, {-1, {0, false}}};
    TConnStatSort sort{0, true};
    for (const auto &[column, expected] : clicks) {
        sort = ConnStatHeaderClick(sort, column);
        EXPECT_EQ(sort, expected) << "click on " << column;
    }
}

TEST(ConnStatRules, FindUserGoesRoundFromTheRowAfterTheCurrent)
{
    nw::TConnCache list;
    Fill(list, 0, {{1, "ADMIN"}, {2, "Bob.Sales"}, {3, "EVE"}, {4, "BOBBY"}, {5, "NOT LOGGED IN"}});
    // text, current row, next, row found
    const std::tuple<const char *, int, bool, int> cases[] = {
        {"BOB", -1, false, 1}, {"BOB", 3, false, 1}, // from the top
        {"BOB", 1, true, 3},   {"BOB", 3, true, 1},  // on, and round to the top
        {"EVE", 2, true, -1},                        // a lone match at the current row
        {"EVE", 2, false, 2},  {"SALES", -1, true, 1},  {"bob", 0, true, 1},  {"ZED", 0, false, -1},
        {"", 0, false, -1},    {"LOGGED", 4, true, -1}, {"ADMIN", 9, true, 0}};
    for (const auto &[text, current, next, row] : cases)
        EXPECT_EQ(FindUserRow(list, QString::fromLatin1(text), current, next), row)
            << text << " from " << current << (next ? " next" : "");
    EXPECT_EQ(FindUserRow(nw::TConnCache(), QStringLiteral("BOB"), 0, true), -1);
}

TEST(ConnStatRules, ColumnWidthsSkipPiecesThatAreNoNumbersAndKeepTheLimits)
{
    const QList<int> defaults{40, 130, 80, 100, 100, 100, 100, 70};
    EXPECT_EQ(JoinColumnWidths(defaults), QLatin1String(ConnStatDefaultWidths));
    EXPECT_EQ(ApplyColumnWidths({1, 2, 3, 4, 5, 6, 7, 8}, QLatin1String(ConnStatDefaultWidths)),
              defaults);
    // text, widths after it
    const std::pair<const char *, QList<int>> cases[] = {
        // The number column is fixed at 40 whatever is stored.
        {"50,abc,90", {40, 130, 90, 100, 100, 100, 100, 70}},
        {",,,,,,,75", {40, 130, 80, 100, 100, 100, 100, 75}},
        {"40,20,80,300,10,199", {40, 60, 80, 200, 50, 199, 100, 70}},
        {"40,130,80,100,100,100,100,70,99,99", defaults},
        {"", defaults},
        {" 40 , 150 ", {40, 150, 80, 100, 100, 100, 100, 70}}};
    for (const auto &[text, widths] : cases)
        EXPECT_EQ(ApplyColumnWidths(defaults, QString::fromLatin1(text)), widths) << text;
}

TEST(ConnStatRules, WidthsGrowWithTheFontAndComeBackUnchanged)
{
    // digit width, scale
    const std::pair<int, double> scales[] = {{4, 1.0}, {6, 1.0}, {8, 8.0 / 6}, {15, 2.5}};
    for (const auto &[digit, scale] : scales) {
        EXPECT_DOUBLE_EQ(ConnStatWidthScale(digit), scale) << digit;
        for (int width = 0; width <= 400; ++width)
            ASSERT_EQ(ConnStatUnits(ConnStatPixels(width, scale), scale), width) << digit;
    }
    EXPECT_EQ(ConnStatPixels(130, 8.0 / 6), 173);
}

TEST(ConnStatRules, BarsStandAgainstTheLargestValueOfTheirColumn)
{
    nw::TConnObject obj;
    obj.ReceivedPerSec = 50;
    obj.SentPerSec = 0;
    obj.RequestsPerSec = 3;
    obj.Received = 5 * GB;
    obj.Sent = 1;
    obj.Requests = 7;
    nw::TConnStatTotals totals;
    totals.SumReceived = 150;
    totals.MaxReceived = 100;
    totals.SumSent = 0;
    totals.MaxSent = 0;
    totals.SumRequests = 9;
    totals.MaxRequests = 4;
    // column, PerSec, percent
    const std::tuple<int, bool, int> cases[] = {
        {3, true, 50}, {4, true, 0}, {5, true, 75}, {2, true, 0}, {6, true, 0}};
    for (const auto &[column, perSec, percent] : cases)
        EXPECT_EQ(ConnStatBarPercent(obj, column, perSec, totals), percent) << column;
    // Never beyond the cell, whatever the totals say.
    totals.MaxReceived = 1;
    EXPECT_EQ(ConnStatBarPercent(obj, 3, false, totals), 100);
    // cell width, room of the widest text, percent, bar width
    const std::tuple<int, int, int, int> widths[] = {{100, 30, 100, 70},
                                                     {100, 30, 50, 35},
                                                     {100, 30, 0, 0},
                                                     {20, 30, 100, 0},
                                                     {100, 30, 150, 70}};
    for (const auto &[cell, room, percent, width] : widths)
        EXPECT_EQ(ConnStatBarWidth(cell, room, percent), width) << cell << " " << percent;
}

TEST(ConnStatRules, CellTextsPerColumnAndMode)
{
    nw::TConnObject obj;
    obj.ConnNumber = 12;
    obj.UserName = QStringLiteral("BOB.SALES");
    obj.OpenFiles = 3;
    obj.Received = 5 * GB + 512;
    obj.Sent = 1536;
    obj.Requests = 1234567;
    obj.ReceivedPerSec = 2047;
    obj.SentPerSec = 1024 * 1500;
    obj.RequestsPerSec = 42;
    obj.Utilization = 37;
    obj.InactiveMinutes = 0;
    // column, PerSec, text
    const std::tuple<int, bool, QString> cases[] = {
        {0, true, QStringLiteral("12")},
        {1, true, QStringLiteral("BOB.SALES")},
        {2, false, QStringLiteral("3")},
        {3, true, QStringLiteral("1")},    // 2047 div 1024
        {4, true, QStringLiteral("1500")}, // rates are not grouped
        {5, true, QStringLiteral("42")},
        {3, false, Grouped("5,242,881")}, // 5 GB and a half kilobyte, rounded
        {4, false, Grouped("2")},
        {5, false, QStringLiteral("1234567")},
        {6, false, QStringLiteral("37")},
        {7, false, QString()}, // no inactivity reported
        {8, false, QString()}};
    for (const auto &[column, perSec, text] : cases)
        EXPECT_EQ(ConnStatCellText(obj, column, perSec), text) << column << " " << perSec;
    obj.InactiveMinutes = 90;
    EXPECT_EQ(ConnStatCellText(obj, 7, true), QStringLiteral("90"));
    // bytes, text
    const std::pair<double, const char *> kilobytes[] = {
        {0, "0"},
        {511, "0"},
        {512, "1"},
        {1024 * 999, "999"},
        {1024 * 1000, "1,000"},
        {double(std::uint64_t(1) << 48) - 1, "274,877,906,944"}};
    for (const auto &[bytes, text] : kilobytes)
        EXPECT_EQ(KilobytesText(bytes), Grouped(text)) << bytes;
}

TEST(ConnStatRules, HeaderTextsAndColumns)
{
    const QStringList perSec{"No",          "User",         "Opened Files",  "Received KB/Sec",
                             "Sent KB/Sec", "Requests/Sec", "Utilization %", "Inactive (min)"};
    const QStringList totals{"No",      "User",     "Opened Files",  "Received KB",
                             "Sent KB", "Requests", "Utilization %", "Inactive (min)"};
    for (int column = 0; column < ConnStatColumnCount; ++column) {
        EXPECT_EQ(ConnStatHeaderText(column, true), perSec[column]);
        EXPECT_EQ(ConnStatHeaderText(column, false), totals[column]);
        EXPECT_EQ(ConnStatColumn(column).Align, column == 1 ? Qt::AlignLeft : Qt::AlignRight);
    }
}

TEST(ConnStatRules, CountingAgainForTheOtherModeMatchesATakeOverInIt)
{
    // The same two scans taken over in each mode; the list of one mode counted again for the
    // other gives what a take-over in the other gives.
    const auto twoScans = [](nw::TConnCache &List, bool PerSec) {
        nw::TConnCache scan;
        Fill(scan, 1000, {{1, "A", 100, 50, 1}, {2, "B", 0, 0, 0}, {3, "C", 10 * KB, 0, 2}});
        nw::TakeOverScan(List, scan, PerSec);
        Fill(scan, 3000,
             {{1, "A", 4100, 50, 9},
              {2, "B", 2048, 2048, 2},
              {3, "C", 10 * KB, 0, 2},
              {4, "D", 9 * KB, 0, 1}});
        return nw::TakeOverScan(List, scan, PerSec);
    };
    for (const bool perSec : {true, false}) {
        nw::TConnCache shown, other;
        twoScans(shown, perSec);
        const nw::TConnStatTotals expected = twoScans(other, !perSec);
        const nw::TConnStatTotals recounted = RecountConnStats(shown, !perSec);
        EXPECT_EQ(std::tie(recounted.SumReceived, recounted.MaxReceived, recounted.SumSent,
                           recounted.MaxSent, recounted.SumRequests, recounted.MaxRequests,
                           recounted.Traffic),
                  std::tie(expected.SumReceived, expected.MaxReceived, expected.SumSent,
                           expected.MaxSent, expected.SumRequests, expected.MaxRequests,
                           expected.Traffic))
            << perSec;
        for (int i = 0; i < shown.Count(); ++i)
            EXPECT_EQ(shown.Items(i)->Utilization, other.Items(i)->Utilization) << i;
    }
}

// ---- the grid ----

class ConnStatGridTest : public ::testing::Test
{
protected:
    ConnStatGridTest()
    {
        grid.resize(760, 300);
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    void TakeOver(std::int64_t Stamp, std::initializer_list<TFigures> Figures)
    {
        nw::TConnCache scan;
        Fill(scan, Stamp, Figures);
        grid.TakeOverScan(scan);
        EXPECT_EQ(scan.Count(), 0);
    }
    std::uint32_t Current() const
    {
        const nw::TConnObject *obj = grid.SelectedConn();
        return obj ? obj->ConnNumber : 0;
    }
    int CurrentRow() const { return grid.Grid().currentIndex().row(); }
    void ClickHeader(int Column)
    {
        QHeaderView *header = grid.Grid().horizontalHeader();
        const int x = header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // The texts the grid shows in a column, row by row.
    QStringList Column(int Column) const
    {
        QStringList texts;
        const QAbstractItemModel &model = *grid.Grid().model();
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, Column).data().toString();
        return texts;
    }

    TConnStatList grid;
};

TEST_F(ConnStatGridTest, FirstScanShowsNoRatesTheSecondFillsThem)
{
    QSignalSpy completed(&grid, &TConnStatList::ScanCompleted);
    EXPECT_TRUE(grid.PerSec());
    TakeOver(1000, {{1, "ADMIN", 100 * KB, 10 * KB, 10}, {2, "BOB", 0, 0, 0}});
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(Column(3), QStringList({"0", "0"}));
    EXPECT_EQ(Column(6), QStringList({"0", "0"}));
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int column = 3; column <= 5; ++column)
            EXPECT_EQ(ConnStatBarPercent(*grid.Shown().Items(row), column, true, grid.Totals()), 0);
    // Two seconds on: ADMIN moved 200 KB in, BOB nothing; a new connection has no rates yet.
    TakeOver(3000, {{1, "ADMIN", 500 * KB, 10 * KB, 30}, {2, "BOB", 0, 0, 0}, {3, "EVE", 5 * KB}});
    EXPECT_EQ(completed.count(), 2);
    EXPECT_EQ(Column(0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Column(3), QStringList({"200", "0", "0"}));
    EXPECT_EQ(Column(4), QStringList({"0", "0", "0"}));
    EXPECT_EQ(Column(5), QStringList({"10", "0", "0"}));
    EXPECT_EQ(Column(6), QStringList({"100", "0", "0"}));
    EXPECT_EQ(ConnStatBarPercent(*grid.Shown().Items(0), 3, true, grid.Totals()), 100);
    EXPECT_EQ(ConnStatBarPercent(*grid.Shown().Items(1), 3, true, grid.Totals()), 0);
}

TEST_F(ConnStatGridTest, TheCurrentRowStaysOnItsConnectionAcrossScans)
{
    QSignalSpy clicked(&grid, &TConnStatList::Clicked);
    TakeOver(1000, {{1, "ADMIN"}, {2, "BOB"}, {3, "EVE"}, {4, "JOE"}, {5, "ZOE"}});
    // A list with rows has a current row from the first scan on.
    EXPECT_EQ(Current(), 1u);
    grid.SelectRow(2);
    EXPECT_EQ(Current(), 3u);
    grid.SetSortColumn(3);
    grid.SetSortAscending(false);
    // EVE moves to the top by its rate; the rows before it go.
    TakeOver(2000, {{3, "EVE", 10 * KB}, {4, "JOE", KB}, {5, "ZOE", 5 * KB}});
    TakeOver(3000, {{3, "EVE", 90 * KB}, {4, "JOE", 2 * KB}, {5, "ZOE", 8 * KB}});
    EXPECT_EQ(Column(0), QStringList({"3", "5", "4"}));
    EXPECT_EQ(Current(), 3u);
    EXPECT_EQ(CurrentRow(), 0);
    EXPECT_EQ(grid.Grid().selectionModel()->selectedRows().size(), 1);
    // Its connection gone, the current row keeps its place.
    grid.SelectRow(2);
    TakeOver(4000, {{3, "EVE", 190 * KB}, {5, "ZOE", 9 * KB}});
    EXPECT_EQ(CurrentRow(), 1);
    EXPECT_EQ(Current(), 5u);
    EXPECT_TRUE(grid.Grid().selectionModel()->isRowSelected(1, {}));
    // Keys move the current row and report it as a click.
    grid.Grid().setFocus();
    QTest::keyClick(&grid.Grid(), Qt::Key_Up);
    EXPECT_EQ(Current(), 3u);
    EXPECT_EQ(clicked.count(), 1);
    grid.ClearList();
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.SelectedConn(), nullptr);
}

TEST_F(ConnStatGridTest, HeaderClicksSortAndFindUserSelects)
{
    grid.SetPerSec(false);
    TakeOver(1000, {{1, "ADMIN", 5 * GB}, {2, "bob", 4 * GB}, {3, "EVE", 6 * GB}, {4, "CAROL"}});
    EXPECT_EQ(grid.Grid().model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Received KB"));
    ClickHeader(1);
    EXPECT_EQ(grid.SortColumn(), 1);
    EXPECT_FALSE(grid.SortAscending());
    EXPECT_EQ(Column(1), QStringList({"EVE", "CAROL", "bob", "ADMIN"}));
    ClickHeader(1);
    EXPECT_TRUE(grid.SortAscending());
    EXPECT_EQ(Column(1), QStringList({"ADMIN", "bob", "CAROL", "EVE"}));
    // Totals beyond 32 bits sort as numbers.
    ClickHeader(3);
    EXPECT_EQ(Column(0), QStringList({"3", "1", "2", "4"}));
    grid.SetPerSec(true);
    EXPECT_EQ(grid.Grid().model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Received KB/Sec"));

    grid.SelectRow(0);
    grid.FindUser(QStringLiteral("O"), true);
    EXPECT_EQ(grid.SelectedConn()->UserName, QStringLiteral("bob"));
    grid.FindUser(QStringLiteral("O"), true);
    EXPECT_EQ(grid.SelectedConn()->UserName, QStringLiteral("CAROL"));
    grid.FindUser(QStringLiteral("ADM"), true);
    EXPECT_EQ(grid.SelectedConn()->UserName, QStringLiteral("ADMIN"));
    grid.FindUser(QStringLiteral("ADM"), true);
    EXPECT_EQ(grid.SelectedConn()->UserName, QStringLiteral("ADMIN"));
    grid.FindUser(QStringLiteral("NOBODY"), false);
    EXPECT_EQ(grid.SelectedConn()->UserName, QStringLiteral("ADMIN"));
}

TEST_F(ConnStatGridTest, ColumnWidthsAndTheirLimits)
{
    EXPECT_EQ(grid.ColumnWidths(), QLatin1String(ConnStatDefaultWidths));
    grid.SetColumnWidths(QStringLiteral("50,abc,90,300"));
    EXPECT_EQ(grid.ColumnWidths(), QStringLiteral("40,130,90,200,100,100,100,70"));
    // Resizing a section by hand stays within its limits too.
    QHeaderView &header = *grid.Grid().horizontalHeader();
    header.resizeSection(4, 20);
    header.resizeSection(1, 10);
    EXPECT_EQ(grid.ColumnWidths(), QStringLiteral("40,60,90,200,50,100,100,70"));
    EXPECT_EQ(header.sectionResizeMode(0), QHeaderView::Fixed);
    // The sections are as wide as the units say in the grid's font.
    const double scale =
        ConnStatWidthScale(grid.Grid().fontMetrics().horizontalAdvance(QLatin1Char('0')));
    EXPECT_EQ(header.sectionSize(3), ConnStatPixels(200, scale));
    EXPECT_EQ(header.sectionSize(4), ConnStatPixels(50, scale));
}

// The bars as drawn: from 2 pixels in, as long as their share of the cell less the room of
// "-9999", in the colour of the column; none for a connection without traffic.
TEST_F(ConnStatGridTest, BarsAsDrawnAtHundredAndTwoHundredPercent)
{
    const bool doubled = testsupport::atDoubleScale();
    grid.SetHighlightConnNo(2);
    grid.SetHighlightColor(Qt::red);
    TakeOver(1000, {{1, "ADMIN", 0, 0, 0},
                    {2, "BOB.SALES.ORVEK"},
                    {3, "A-VERY-LONG-USER-NAME.OU=SALES.O=ORVEK"},
                    {4, "NOT LOGGED IN"}});
    TakeOver(2000, {{1, "ADMIN", 400 * KB, 40 * KB, 20},
                    {2, "BOB.SALES.ORVEK", 100 * KB, 80 * KB, 5},
                    {3, "A-VERY-LONG-USER-NAME.OU=SALES.O=ORVEK", 200 * KB, 0, 10},
                    {4, "NOT LOGGED IN", 0, 0, 0, 0, 95}});
    grid.SelectRow(3);
    // Wide enough for every column, as the connections page shows it.
    grid.resize(grid.Grid().horizontalHeader()->length() + 4, 240);
    QApplication::processEvents();
    const QImage image = grid.Grid().viewport()->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QHeaderView &header = *grid.Grid().horizontalHeader();
    const int room = grid.Grid().fontMetrics().horizontalAdvance(QStringLiteral("-9999"));
    const auto pixel = [&](int x, int y) {
        return image.pixelColor(int(x * scale), int(y * scale));
    };
    const int received = header.sectionViewportPosition(3);
    const int cell = header.sectionSize(3);
    const int percents[] = {100, 25, 50};
    for (int row = 0; row < 3; ++row) {
        const QRect rect = grid.Grid().visualRect(grid.Grid().model()->index(row, 3));
        const int y = rect.top() + 3;
        const int percent = ConnStatBarPercent(*grid.Shown().Items(row), 3, true, grid.Totals());
        const int width = (cell - room) * percent / 100;
        EXPECT_EQ(percent, percents[row]);
        const QColor bar = pixel(received + 3, y);
        EXPECT_GT(bar.green(), bar.red() + 40) << row; // green with rates
        EXPECT_EQ(pixel(received + 2 + width - 2, y), bar) << row;
        EXPECT_NE(pixel(received + 2 + width + 1, y), bar) << row;
    }
    // The grid lines along the bottom and the right of every cell.
    const QRect first = grid.Grid().visualRect(grid.Grid().model()->index(0, 0));
    EXPECT_EQ(pixel(first.left() + 5, first.bottom()), QColor(190, 230, 250));
    EXPECT_EQ(pixel(first.right(), first.top() + 5), QColor(190, 230, 250));

    const QString shot = testsupport::saveScreenshot(
        grid, doubled ? QStringLiteral("grid-persec@200") : QStringLiteral("grid-persec"));
    EXPECT_FALSE(shot.isEmpty());
    grid.SetPerSec(false);
    ClickHeader(1);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(grid, doubled ? QStringLiteral("grid-totals@200")
                                                           : QStringLiteral("grid-totals"))
                     .isEmpty());
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// ---- scans of a lab server ----

class ConnStatScanTest : public console::testing::ServerWorldTest
{
protected:
    ConnStatScanTest()
    {
        world.user("ORVEK", "CN=BOB.O=ORVEK", "pw").user("ORVEK", "CN=EVE.O=ORVEK", "pw");
        fs1 = Server("FS1", 5, 0);
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        bob = world.station("FS1", {.user = QStringLiteral("CN=BOB.O=ORVEK"),
                                    .bytesRead = 5 * GB,
                                    .bytesWritten = 4096,
                                    .requests = 300});
        world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"), .bytesRead = 10});
        QObject::connect(&grid, &TConnStatList::ScanCompleted, [this] { ++completed; });
    }

    // Starts a pass and serves the thread until it ended.
    void Scan()
    {
        const int before = completed;
        // A pass that fails at once may be idle again already; its end is handed over still.
        grid.StartScan(fs1);
        ASSERT_TRUE(nw::ServeHandOversUntil([&] { return completed > before; }, 60s));
        EXPECT_FALSE(grid.IsScanning());
    }
    int Held()
    {
        int count = 0;
        for (const auto &row : world.stations("FS1"))
            count += row.licensed ? 1 : 0;
        return count;
    }

    nw::ScopedSet agentRoad{nw::SetRP_ScanActive, true};
    nwc::ConnRef fs1 = 0;
    std::uint32_t bob = 0;
    int completed = 0;
    TConnStatList grid;
};

TEST_F(ConnStatScanTest, AScanOfTheServerShowsItsConnections)
{
    Scan();
    EXPECT_TRUE(grid.LastScanComplete());
    ASSERT_EQ(grid.RowCount(), Held());
    ASSERT_GE(grid.RowCount(), 3);
    const int row = RowOfConnection(grid.Shown(), bob);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(grid.Shown().Items(row)->UserName.startsWith(QStringLiteral("BOB")));
    grid.SetPerSec(false);
    EXPECT_EQ(grid.Grid().model()->index(row, 3).data().toString(), Grouped("5,242,880"));
    // A new pass replaces the list; in totals every connection counts, seen before or not.
    world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"), .bytesRead = 7 * GB});
    Scan();
    EXPECT_EQ(grid.RowCount(), Held());
    double held = 0;
    for (const auto &row : world.stations("FS1"))
        held += row.licensed ? double(row.bytesRead) : 0;
    EXPECT_EQ(grid.Totals().SumReceived, held);
    EXPECT_EQ(grid.Totals().MaxReceived, double(7 * GB));
    // The newcomer's share and bar stand against sums that hold it.
    const nw::TConnObject *largest = nullptr;
    for (int i = 0; i < grid.RowCount(); ++i)
        if (grid.Shown().Items(i)->Received == 7 * GB)
            largest = grid.Shown().Items(i);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(ConnStatBarPercent(*largest, 3, false, grid.Totals()), 100);
    EXPECT_GT(largest->Utilization, 50u);
    EXPECT_LE(largest->Utilization, 100u);
}

TEST_F(ConnStatScanTest, APassThatDidNotEndWholeLeavesTheListShown)
{
    Scan();
    const int rows = grid.RowCount();
    ASSERT_GE(rows, 3);
    grid.SelectRow(1);
    const std::uint32_t selected = grid.SelectedConn()->ConnNumber;
    // The client's road, failing after its first connections.
    nw::ScopedSet clientRoad{nw::SetRP_ScanActive, false};
    world.calls().failOn("getServerInformation", nwc::cc::ServerBusy);
    Scan();
    EXPECT_FALSE(grid.LastScanComplete());
    EXPECT_EQ(grid.RowCount(), rows);
    EXPECT_EQ(grid.SelectedConn()->ConnNumber, selected);
    // The next whole pass is shown again.
    nw::ScopedSet agent{nw::SetRP_ScanActive, true};
    Scan();
    EXPECT_TRUE(grid.LastScanComplete());
    EXPECT_EQ(grid.RowCount(), Held());
}

TEST_F(ConnStatScanTest, StopScanEndsARunningPassAndClearListEmptiesTheGrid)
{
    Scan();
    ASSERT_GT(grid.RowCount(), 0);
    // The agent's scan never ends on the server: only the stop ends the pass.
    world.agents().processes().setPace(0);
    grid.StartScan(fs1);
    ASSERT_TRUE(grid.IsScanning());
    grid.StartScan(fs1); // refused while one runs
    grid.StopScan();
    EXPECT_FALSE(grid.IsScanning());
    EXPECT_FALSE(grid.LastScanComplete());
    EXPECT_GT(grid.RowCount(), 0);
    grid.ClearList();
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.Shown().Count(), 0);
    // A grid destroyed during a pass ends it and hears nothing of it afterwards.
    auto other = std::make_unique<TConnStatList>();
    int ended = 0;
    QObject::connect(other.get(), &TConnStatList::ScanCompleted, [&] { ++ended; });
    other->StartScan(fs1);
    ASSERT_TRUE(other->IsScanning());
    other.reset();
    QApplication::processEvents();
    EXPECT_EQ(ended, 0);
}

} // namespace
