// The directory statistics view: the texts of its figures and cells, the bars, the order of
// its columns, and the view on a lab world: whole scans by owner and by subdirectory, a stop
// half-way, a scan asked for while the thread still ends one, a directory that cannot be read,
// and pictures at 100% and 200%.
#include "filemgr/DirStatsRules.h"
#include "filemgr/uDirStats.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uSearchResultsFileList.h"
#include "nwclient/CompletionCodes.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace filemgr;
using namespace std::chrono_literals;
using nw::ScopedSet;

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Guest = "CN=GUEST.O=ORVEK";

TEST(DirStatsTexts, SizesTotalsAndShares)
{
    // Sizes up to and including 1024 are given in bytes, larger ones in K, with no bigger unit:
    // 1048576 is still 1,024K. Halves round up and not to the even neighbour: 2560 / 1024 = 2.5
    // gives 3K, and 5e9 / 1024 = 4882812.5 gives 4,882,813K. Zero has no unit.
    const struct
    {
        double bytes;
        const char *cell;
    } sizes[] = {{0, "0"},     {1, "1 bytes"}, {1024, "1,024 bytes"}, {1025, "1K"},
                 {1536, "2K"}, {2560, "3K"},   {1048576, "1,024K"},   {5e9, "4,882,813K"}};
    for (const auto &c : sizes)
        EXPECT_EQ(DirStatsSizeText(c.bytes), QLatin1String(c.cell)) << c.bytes;

    // Totals carry separators but no unit, and lose their fraction. 3e9 does not fit a signed
    // 32-bit integer, so a narrower conversion on the way would show here.
    const struct
    {
        double value;
        const char *text;
    } totals[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567.4, "1,234,567"}, {3e9, "3,000,000,000"}};
    for (const auto &c : totals)
        EXPECT_EQ(DirStatsTotalText(c.value), QLatin1String(c.text)) << c.value;
    EXPECT_EQ(DirStatsPlainSize(70000), QLatin1String("70000"));

    // At most two decimals, with trailing zeros dropped: 33.333... gives 33.33, 12.5 stays 12.5,
    // and 99.999 rounds to a plain 100. The smallest share that still shows is on the rounding
    // edge, 0.005.
    const struct
    {
        double percent;
        const char *text;
    } shares[] = {{0, "0"},        {50, "50"},   {12.5, "12.5"},  {100.0 / 3, "33.33"},
                  {99.999, "100"}, {0.004, "0"}, {0.005, "0.01"}, {66.6, "66.6"}};
    for (const auto &c : shares)
        EXPECT_EQ(DirStatsPercentText(c.percent), QLatin1String(c.text)) << c.percent;
}

TEST(DirStatsTexts, TheLargestShareFillsTheBar)
{
    // The length is room * percent / largest, so 25 against a largest of 50 fills half of 100. The
    // fraction is lost: 100 * 10 / 80 = 12.5 gives 12. A largest of 0 must not be divided by, and
    // the percent is then taken of the room itself. 80 against 50 would be 160 and is held at 100.
    const struct
    {
        int room;
        double percent, largest;
        int length;
    } cases[] = {
        {100, 0, 0, 0},   // nothing at all
        {100, 30, 0, 30}, // unscaled when the largest is 0
        {100, 50, 50, 100}, {100, 25, 50, 50}, {100, 10, 80, 12}, {0, 50, 50, 0}, // no room
        {-20, 50, 50, 0},   // a cell narrower than the text
        {100, 80, 50, 100}, // never past the room
    };
    for (const auto &c : cases)
        EXPECT_EQ(DirStatsBarLength(c.room, c.percent, c.largest), c.length)
            << c.room << ' ' << c.percent << ' ' << c.largest;
}

TEST(DirStatsRowsTest, CaptionsImagesAndSharesOfEachView)
{
    nw::TStatResultList list;
    // Keeps the rows as appended, ADMIN first and the unowned row second; the checks below go by
    // index.
    list.SetSorted(false);
    list.AppendRow(QStringLiteral("ADMIN.ORVEK"), 3, 300, 4096);
    list.AppendRow(DirStatsUnowned, 1, 10, 4096 * 3);
    // The last argument is the whole that the shares are taken of: 4096 of 16384 is 25 percent and
    // 12288 of 16384 is 75.
    const TDirStatsRows owners = DirStatsRows(list, TDirStatsViewTypes::dsByUsers, 4096 * 4);
    ASSERT_EQ(owners.Rows.size(), 2);
    EXPECT_EQ(owners.Rows[0].Image, DirStatsOwnerImage);
    EXPECT_EQ(owners.Rows[1].Image, DirStatsUnownedImage);
    EXPECT_DOUBLE_EQ(owners.Rows[0].Percent, 25);
    EXPECT_DOUBLE_EQ(owners.Rows[1].Percent, 75);
    EXPECT_DOUBLE_EQ(owners.LargestPercent, 75);
    EXPECT_EQ(owners.Rows[0].Files, 3);
    EXPECT_EQ(owners.Rows[1].DataSize, 10);

    // As subdirectories, a " UNOWNED" name is a directory's like any other; no space, no share.
    const TDirStatsRows dirs = DirStatsRows(list, TDirStatsViewTypes::dsByDirectories, 0);
    for (const TDirStatsRow &row : dirs.Rows) {
        EXPECT_EQ(row.Image, DirStatsDirImage);
        EXPECT_EQ(row.Percent, 0);
    }
    EXPECT_EQ(dirs.LargestPercent, 0);
}

TEST(DirStatsRowsTest, ColumnsOrderAsTheirFigures)
{
    auto row = [](const char *caption, std::int32_t files, double data, double space) {
        TDirStatsRow r;
        r.Caption = QString::fromLatin1(caption);
        r.Files = files;
        r.DataSize = data;
        r.SpaceUsed = space;
        r.Percent = 100 - space; // deliberately not in the order of the space
        return r;
    };
    const TDirStatsRow a = row("a", 9, 1, 30), b = row("b", 1, 3, 10), B = row("B", 5, 2, 20);
    // Captions compare by case, capitals first, hence B before a and b. The percent column is
    // ordered by the space used and not by Percent: the percents are a 70, b 90 and B 80, which
    // would give aBb, while the spaces 30, 10 and 20 give the bBa expected here.
    const struct
    {
        int column;
        const char *order; // ascending
    } cases[] = {{DirStatsObjectColumn, "Bab"},
                 {DirStatsFilesColumn, "bBa"},
                 {DirStatsDataSizeColumn, "aBb"},
                 {DirStatsSpaceColumn, "bBa"},
                 {DirStatsPercentColumn, "bBa"}};
    for (const auto &c : cases) {
        // Each round starts from the same unsorted order, so no column profits from the sort
        // before it.
        QList<TDirStatsRow> rows = {a, b, B};
        std::stable_sort(rows.begin(), rows.end(), [&](const auto &x, const auto &y) {
            return DirStatsLess(x, y, c.column);
        });
        QString order;
        for (const TDirStatsRow &r : rows)
            order += r.Caption;
        EXPECT_EQ(order, QLatin1String(c.order)) << c.column;
    }
}

// The second argument is the number of directories that could not be read, the third the error
// code, printed in hexadecimal. A complete scan has no note at all, which the view tests below use
// as their sign of a whole scan.
TEST(DirStatsRowsTest, APartialScanSaysSo)
{
    EXPECT_TRUE(DirStatsEndNote(nw::TSearchEnd::Complete, 0, 0).isEmpty());
    EXPECT_EQ(DirStatsEndNote(nw::TSearchEnd::Stopped, 0, 0),
              QLatin1String("Scan stopped: the figures are partial."));
    EXPECT_EQ(DirStatsEndNote(nw::TSearchEnd::Incomplete, 2, 0x899C),
              QLatin1String("Incomplete: 2 directories could not be read (error 0x899C); the "
                            "figures leave them out."));
    EXPECT_EQ(DirStatsEndNote(nw::TSearchEnd::Failed, 0, 0x89FF),
              QLatin1String("Scan failed (error 0x89FF): the figures are partial."));
}

// FS1 with SYS:S holding files of ADMIN (in A), GUEST (in B) and of an owner that is gone (in
// the directory itself); the view on ADMIN's connection, walking the tree itself.
class DirStatsViewTest : public ::testing::Test
{
protected:
    // The configuration variable and the icon theme belong to the whole process. Their old values
    // are taken in the initialisers, before the body changes them, and the destructor puts them
    // back for the tests that follow.
    DirStatsViewTest()
        : savedConfig(qgetenv("NODEWARDEN_CONFIG")), savedTheme(QIcon::themeName()),
          savedThemePaths(QIcon::themeSearchPaths())
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
        QIcon::setThemeSearchPaths(savedThemePaths +
                                   QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .user("ORVEK", Guest, "pw")
            .server("FS1", 5, 0, "ORVEK");
        // Six files of 1536 bytes make 9216 bytes, which is exactly the 9K that the data size cell
        // must show for ADMIN.
        for (int i = 0; i < 6; ++i)
            world.file("FS1", QStringLiteral("SYS:S\\A\\A%1.DAT").arg(i), QByteArray(1536, 'a'),
                       {.owner = Admin});
        world.file("FS1", "SYS:S\\B\\B1.DAT", QByteArray(70000, 'b'), {.owner = Guest})
            .file("FS1", "SYS:S\\GONE.DAT", QByteArray(10, 'g'), {.owner = Guest})
            .dir("FS1", "SYS:S\\EMPTY");
        ref = world.login("FS1", Admin, "pw");
        {
            nw::ConnHandleScope handle(ref);
            nwc::ModifyDosInfo info;
            // GONE.DAT was created as GUEST's; overwriting its creator id with this one makes the
            // view list it under DirStatsUnowned. The mask DM_CREATOR_ID names the creator alone
            // as the field to change.
            info.creatorId = 0x00BADBAD;
            EXPECT_EQ(nw::NWClient().entries().modifyDosInfo(handle.Handle(), 0, "SYS:S\\GONE.DAT",
                                                             nwc::NsLong, nwc::SA_FILES_ALL,
                                                             nwc::DM_CREATOR_ID, info),
                      0);
        }
    }
    ~DirStatsViewTest() override
    {
        // The view goes while its icon theme, the connection it asks for through its callback, and
        // the lab world are all still in place.
        view.reset();
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedThemePaths);
        qputenv("NODEWARDEN_CONFIG", savedConfig);
    }

    // Builds the view on first use, so a test can install its tick source before the view exists.
    // Only the first call sets SYS:S. Later calls return the view as the test left it, which is
    // how ScanToEnd can scan another directory set in between.
    TDirStats &View()
    {
        if (!view) {
            view = std::make_unique<TDirStats>([this] { return ref; });
            view->resize(620, 320);
            view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
            view->SetDirectory("SYS:S");
        }
        return *view;
    }
    // Presses the button and waits until the scan has ended and the view shows it.
    void ScanToEnd()
    {
        TDirStats &v = View();
        // The view must be idle here, because the same button stops a running scan.
        v.ScanButton().click();
        // The scan thread waits for the main thread at a hand-over, so this thread has to serve it
        // while waiting; merely sleeping would hold the scan up. The caption is checked as well as
        // IsScanning, so that the view has taken in the end before its figures are read.
        EXPECT_TRUE(nw::ServeHandOversUntil(
            [&] { return !v.IsScanning() && v.ScanButton().text() == QLatin1String("S&can"); },
            30s));
        QApplication::processEvents();
    }
    // Sorted here, so that the result does not depend on the column the view is sorted by;
    // DirStatsUnowned starts with a space and comes first. Needs View() to have been called, as
    // Total and Picture do.
    QStringList Captions()
    {
        QStringList captions;
        for (int i = 0; i < view->Model().rowCount(); ++i)
            captions << view->Model().Row(i).Caption;
        captions.sort();
        return captions;
    }
    // Takes the expected space from the server's own entries, because the space a file occupies is
    // not its length.
    double Allocated(const QStringList &Paths)
    {
        double sum = 0;
        for (const QString &path : Paths)
            sum += double(world.entry("FS1", path).allocated);
        return sum;
    }
    // Index 0 is the number of files, 2 the data size and 3 the space used.
    QString Total(int Index) { return view->TotalLabel(Index).text(); }
    void Picture(const QString &Name)
    {
        QApplication::processEvents();
        // The run at double scale saves under a name of its own, so it does not overwrite the
        // picture at normal scale.
        const bool doubled = testsupport::atDoubleScale();
        EXPECT_FALSE(
            testsupport::saveScreenshot(*view, doubled ? Name + QStringLiteral("@200") : Name)
                .isEmpty());
    }

    QTemporaryDir config;
    QByteArray savedConfig;
    QString savedTheme;
    QStringList savedThemePaths;
    // The order of these members matters: scope is built from the world's client, and members are
    // destroyed in reverse, so the view and the scope go before the world.
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    // With both switched off the view lists the directories itself, file by file. The tests that
    // stop half-way and the one that makes the third listing fail depend on this walk.
    ScopedSet walk{nw::SetRP_DirStats, false};
    ScopedSet noDirScan{nw::SetRP_DirScan, false};
    nwc::ConnRef ref = 0;
    std::unique_ptr<TDirStats> view;
};

TEST_F(DirStatsViewTest, AWholeScanByOwnerAndBySubdirectory)
{
    TDirStats &v = View();
    EXPECT_EQ(v.ScanButton().text(), QLatin1String("S&can"));
    EXPECT_EQ(v.ViewByBox().currentText(), QLatin1String("Users"));
    EXPECT_TRUE(v.SublocationsButton().isChecked());
    ScanToEnd();
    EXPECT_TRUE(v.EndNote().isEmpty()) << v.EndNote().toStdString();
    EXPECT_TRUE(v.ViewByBox().isEnabled());
    EXPECT_TRUE(v.SublocationsButton().isEnabled());

    QStringList all;
    for (int i = 0; i < 6; ++i)
        all << QStringLiteral("SYS:S\\A\\A%1.DAT").arg(i);
    const QStringList adminFiles = all;
    all << QStringLiteral("SYS:S\\B\\B1.DAT") << QStringLiteral("SYS:S\\GONE.DAT");
    EXPECT_EQ(Total(0), QLatin1String("8"));
    EXPECT_EQ(Total(1), QLatin1String("0"));
    EXPECT_EQ(Total(2), QLatin1String("79,226")); // 6 x 1536 + 70000 + 10
    EXPECT_EQ(Total(3), DirStatsTotalText(Allocated(all)));

    EXPECT_EQ(Captions(), (QStringList{DirStatsUnowned, QStringLiteral("ADMIN.ORVEK"),
                                       QStringLiteral("GUEST.ORVEK")}));
    TDirStatsModel &model = v.Model();
    // The order of the rows is not assumed, so each is recognised by its caption. GUEST's row is
    // checked further down, as the largest share.
    for (int i = 0; i < model.rowCount(); ++i) {
        const TDirStatsRow &row = model.Row(i);
        if (row.Caption == DirStatsUnowned) {
            EXPECT_EQ(row.Image, DirStatsUnownedImage);
            EXPECT_EQ(row.Files, 1);
        } else if (row.Caption == QLatin1String("ADMIN.ORVEK")) {
            EXPECT_EQ(row.Image, DirStatsOwnerImage);
            EXPECT_EQ(row.Files, 6);
            EXPECT_EQ(row.DataSize, 6 * 1536);
            EXPECT_EQ(row.SpaceUsed, Allocated(adminFiles));
            EXPECT_EQ(model.index(i, DirStatsDataSizeColumn).data().toString(),
                      QLatin1String("9K"));
        }
    }

    // Sorted by "%": the largest share (GUEST's 70000 bytes) last, filling its bar.
    v.UsageView().sortByColumn(DirStatsPercentColumn, Qt::AscendingOrder);
    const TDirStatsRow &largest = model.Row(model.rowCount() - 1);
    EXPECT_EQ(largest.Caption, QLatin1String("GUEST.ORVEK"));
    EXPECT_DOUBLE_EQ(largest.Percent, model.LargestPercent());

    v.ViewByBox().setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it itself.
    Q_EMIT v.ViewByBox().activated(1);
    EXPECT_EQ(v.ViewBy(), TDirStatsViewTypes::dsByDirectories);
    // No scan runs between the switch and this reading: the rows by subdirectory come from the
    // scan already finished.
    QStringList dirs = Captions();
    // The directory's own files are a row of their own; every first-level subdirectory is one.
    EXPECT_TRUE(dirs.contains(QLatin1String("A"))) << dirs.join(u',').toStdString();
    EXPECT_TRUE(dirs.contains(QLatin1String("B")));
    EXPECT_TRUE(dirs.contains(QLatin1String("EMPTY")));
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_EQ(model.Row(i).Image, DirStatsDirImage);

    // Another directory while idle keeps the rows until the next scan.
    const int rows = model.rowCount();
    v.SetDirectory("SYS:S\\A");
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(Total(0), QLatin1String("8"));
    // Only now do the new directory's figures replace the old ones: A holds ADMIN's six files and
    // nothing else.
    ScanToEnd();
    EXPECT_EQ(Total(0), QLatin1String("6"));
}

TEST_F(DirStatsViewTest, AStopHalfWayShowsWhatWasCollectedAndSaysSo)
{
    // Every reading of the clock is past the hand-over interval: a hand-over after each file,
    // each waiting for the main thread, so the walk cannot end before the stop below.
    std::atomic<std::int64_t> now{1000};
    // fetch_add returns the old value and moves the clock on, so two readings are always at least
    // HandOverInterval + 1 apart. The counter is atomic because the scan thread reads the clock
    // too, and it is declared before the ScopedSet so that it outlives the function using it.
    ScopedSet ticks{nw::SetTickSource,
                    [&] { return now.fetch_add(nw::TCustomSearchThread::HandOverInterval + 1); }};
    TDirStats &v = View();
    v.ScanButton().click();
    EXPECT_TRUE(v.IsScanning());
    EXPECT_EQ(v.ScanButton().text(), QLatin1String("St&op"));
    // The grouping and the sublocations choice are locked during a scan and must be free again
    // after the stop.
    EXPECT_FALSE(v.ViewByBox().isEnabled());
    EXPECT_FALSE(v.SublocationsButton().isEnabled());
    EXPECT_EQ(v.TotalLabel(0).palette().color(QPalette::WindowText),
              QColor(0, 0, 255)); // the active status colour, blue by default
    // Two files have reached the view and the rest are still to come, so the stop below falls
    // inside the walk.
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return Total(0) == QLatin1String("2"); }, 30s));
    Picture(QStringLiteral("dir-stats-scanning"));

    v.ScanButton().click(); // "Stop"
    // No hand-over is served between the click and these checks, so the click itself must bring
    // the view to its stopped state.
    EXPECT_FALSE(v.IsScanning());
    EXPECT_EQ(v.ScanButton().text(), QLatin1String("S&can"));
    EXPECT_TRUE(v.ViewByBox().isEnabled());
    EXPECT_TRUE(v.SublocationsButton().isEnabled());
    EXPECT_EQ(v.EndNote(), QLatin1String("Scan stopped: the figures are partial."));
    EXPECT_NE(v.TotalLabel(0).palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The files counted before the stop show, under their owner's name.
    ASSERT_GE(v.Model().rowCount(), 1);
    // The rows must add up to at least the two files already shown, and to fewer than the eight of
    // a whole scan. The exact number is left open, as the thread may have counted another file
    // before it noticed the stop.
    int files = 0;
    for (int i = 0; i < v.Model().rowCount(); ++i)
        files += v.Model().Row(i).Files;
    EXPECT_GE(files, 2);
    EXPECT_LT(files, 8);
    EXPECT_EQ(v.Thread()->LastEnd(), nw::TSearchEnd::Stopped);

    // Nothing of the stopped scan reaches the view later.
    const int rows = v.Model().rowCount();
    // Gives a late update still waiting in the event queue its chance to arrive; the rows and the
    // note must not change.
    QApplication::processEvents();
    EXPECT_EQ(v.Model().rowCount(), rows);
    EXPECT_EQ(v.EndNote(), QLatin1String("Scan stopped: the figures are partial."));
}

TEST_F(DirStatsViewTest, ADirectorySetDuringAScanStopsIt)
{
    // The same stepping clock as in the test above, so the scan is sure to be still running when
    // the directory changes.
    std::atomic<std::int64_t> now{1000};
    ScopedSet ticks{nw::SetTickSource,
                    [&] { return now.fetch_add(nw::TCustomSearchThread::HandOverInterval + 1); }};
    TDirStats &v = View();
    v.Scan();
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return Total(0) == QLatin1String("1"); }, 30s));
    // Unlike a change while idle, this one ends the scan at once. It starts no new one: the
    // caption is back to Scan and the note says that the figures are not whole.
    v.SetDirectory("SYS:S\\B");
    EXPECT_FALSE(v.IsScanning());
    EXPECT_EQ(v.Directory(), QByteArray("SYS:S\\B"));
    EXPECT_EQ(v.ScanButton().text(), QLatin1String("S&can"));
    EXPECT_FALSE(v.EndNote().isEmpty());
}

TEST_F(DirStatsViewTest, AScanAskedForWhileAPassEndsFollowsIt)
{
    std::atomic<std::int64_t> now{1000};
    ScopedSet ticks{nw::SetTickSource,
                    [&] { return now.fetch_add(nw::TCustomSearchThread::HandOverInterval + 1); }};
    TDirStats &v = View();
    v.Scan();
    // One file shown proves that the first pass is under way, so the next Scan() meets a busy
    // thread.
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return Total(0) == QLatin1String("1"); }, 30s));
    // The thread is still busy: the new scan starts from the end of this pass.
    v.Scan();
    // The view must count as scanning from here through both passes; otherwise the wait below
    // would end with the first pass and the checks would read its partial figures.
    EXPECT_TRUE(v.IsScanning());
    EXPECT_EQ(v.ScanButton().text(), QLatin1String("St&op"));
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] { return !v.IsScanning() && v.ScanButton().text() == QLatin1String("S&can"); }, 30s));
    // The second scan ran whole.
    EXPECT_EQ(v.Thread()->LastEnd(), nw::TSearchEnd::Complete);
    EXPECT_TRUE(v.EndNote().isEmpty()) << v.EndNote().toStdString();
    // Eight and no more: the file already counted by the first pass is not added to the second.
    EXPECT_EQ(Total(0), QLatin1String("8"));
    EXPECT_EQ(Captions().size(), 3);
}

TEST_F(DirStatsViewTest, ADirectoryThatCannotBeReadMakesTheScanIncomplete)
{
    // The view is built before the fault is set, so that only the scan itself meets it.
    TDirStats &v = View();
    // The third listing of the walk fails: a subdirectory's files are not counted.
    world.calls().failOn("scanNSEntryInfo", nwc::cc::IoError, 3);
    ScanToEnd();
    // Lifted before the checks, so that nothing they call can run into the fault.
    world.calls().clearFaults();
    EXPECT_EQ(v.Thread()->LastEnd(), nw::TSearchEnd::Incomplete);
    EXPECT_TRUE(v.EndNote().startsWith(QLatin1String("Incomplete: 1 directory could not be read")))
        << v.EndNote().toStdString();
    // The files of the unread directory are missing from the total, while the scan went on past it
    // and ended as Incomplete, not Failed.
    EXPECT_NE(Total(0), QLatin1String("8"));
    // What was read shows, said to be partial.
    EXPECT_GE(v.Model().rowCount(), 1);
}

TEST_F(DirStatsViewTest, Pictures)
{
    TDirStats &v = View();
    ScanToEnd();
    v.UsageView().sortByColumn(DirStatsSpaceColumn, Qt::DescendingOrder);
    Picture(QStringLiteral("dir-stats-users"));
    // Regroups the figures of the scan above; the second picture needs no scan of its own.
    v.SetViewBy(TDirStatsViewTypes::dsByDirectories);
    Picture(QStringLiteral("dir-stats-subdirectories"));
    // The run at double scale passes through this same test, and the condition keeps it from
    // starting yet another run. An empty text means that run succeeded; otherwise the text is
    // shown with the failure.
    if (!testsupport::atDoubleScale()) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
