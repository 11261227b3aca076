// The chart page, its history dialog and the utilization panel on a monitor of the tests' own:
// what the menu and a dropped counter choose, what a tick shows and records, the history's
// views, its file and its printout, the panel's figures, its states and its monitor.

#include "console/ChartHistDlg.h"
#include "console/FInfoPage.h"
#include "console/Options.h"
#include "console/PerfChartPage.h"
#include "console/StatViewer.h"
#include "nw/LibraryOptions.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDropEvent>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <map>

using namespace console;

namespace {

// Stands in for a server monitor: tests write the figures and flags directly, and the calls it
// gets are recorded for them to check. It does no work of its own, so a changed value is there at
// the next read.
class TFakeMonitor : public IServerMonitor
{
public:
    // Keyed by the packed counter id. An id that is not in the map reads as 0, as a counter at
    // rest would.
    std::map<std::int32_t, double> Values;
    std::map<int, QString> Volumes;
    // False makes the figures stale, which is different from Data below: that one says whether any
    // figures have come at all.
    bool Alive = true;
    // Starts as true so that a test can see the panel switch it off.
    bool Continuous = true;
    bool Stopped = false;
    // Keeps each connection in the order it was set, so that a repeated or missing call shows in
    // the list.
    std::vector<nwc::ConnRef> Connections;
    QString LastPath;

    void SetConnection(nwc::ConnRef Ref) override { Connections.push_back(Ref); }
    void SetContinuous(bool Value) override { Continuous = Value; }
    double GetCounter(std::int32_t Id, const QString &Path) override
    {
        // Remembers the path before the lookup, so it is recorded even for a counter without a
        // value.
        LastPath = Path;
        const auto found = Values.find(Id);
        return found == Values.end() ? 0 : found->second;
    }
    bool IsAlive() override { return Alive; }
    bool Data = true;
    bool HasData() override { return Data; }
    // An empty name stands for a volume the monitor cannot name yet.
    QString VolumeName(int Number) override
    {
        const auto found = Volumes.find(Number);
        return found == Volumes.end() ? QString() : found->second;
    }
    void StopAndWait() override { Stopped = true; }
};

// A page on a fake monitor and a clock the test moves.
struct PageWorld
{
    // Declared before the page, which holds a pointer to it. Members are destroyed in reverse
    // order, so the page goes first.
    TFakeMonitor monitor;
    TChartPage page;
    std::int64_t ms = 1000;
    int minute = 600;
    // An empty optional means that no volume list could be had, which differs from a list without
    // volumes.
    std::optional<QStringList> volumes = QStringList{"SYS", "VOL1"};
    bool agent = false;

    PageWorld()
    {
        page.SetMonitor(&monitor);
        // The callbacks read the fields through this, so a test changes the answers by assigning
        // to volumes, agent, ms or minute.
        page.SetServerQueries([this] { return volumes; }, [this] { return agent; });
        page.SetClock([this] { return ms; }, [this] { return minute; });
        page.resize(220, 140);
    }
    // The clock moves on after each update, so two ticks are one second apart and a rate equals
    // the growth between them. The minute stays where the test put it.
    void Tick(int Count = 1)
    {
        for (int i = 0; i < Count; ++i) {
            page.UpdateChart();
            ms += 1000;
        }
    }
    // Prepares the menu first, so that items and their states match the present answers. The '&'
    // of a shortcut is removed from a copy of the text.
    QAction *Item(const QString &Caption)
    {
        page.PrepareMenu();
        for (QAction *action : page.ChartMenuWidget()->findChildren<QAction *>())
            if (action->text().remove('&') == Caption)
                return action;
        // Also looks through each submenu's own list, which holds actions that are shown there but
        // owned by another object.
        for (QMenu *sub : page.ChartMenuWidget()->findChildren<QMenu *>())
            for (QAction *action : sub->actions())
                if (action->text().remove('&') == Caption)
                    return action;
        return nullptr;
    }
    // Searches the top level only and does not prepare the menu. Separators are skipped because
    // their missing data converts to 0, which is also the id of "Processor".
    QAction *ItemOf(std::int32_t Id)
    {
        for (QAction *action : page.ChartMenuWidget()->actions())
            if (!action->isSeparator() && action->data().toInt() == Id)
                return action;
        return nullptr;
    }
};

// The volume number goes into the upper half of the id: volume 1 is 65536 + 100 = 65636.
std::int32_t VolumeId(int Number)
{
    return CounterId(CatVolume, Number);
}

// The panel keeps its charts' states when it goes; a case puts back what it found.
struct KeptChartStates
{
    platform::FormState state{QStringLiteral("Utilization")};
    QStringList before;
    // Must be constructed before the panel in a test. It is then destroyed after it, and the
    // states the panel writes when it goes are overwritten by the old ones.
    KeptChartStates()
    {
        // The text "\x01" is the default for a value that does not exist, so that an absent value
        // can be told from a stored empty one.
        for (int i = 1; i <= TInfoForm::PageCount; ++i)
            before.append(state.readString(QStringLiteral("ChartPage%1").arg(i), "\x01"));
    }
    ~KeptChartStates()
    {
        // Values that existed are written back; those that were absent are deleted, so that no new
        // entry stays behind.
        for (int i = 1; i <= TInfoForm::PageCount; ++i)
            if (before[i - 1] != "\x01")
                state.writeString(QStringLiteral("ChartPage%1").arg(i), before[i - 1]);
            else
                state.key(platform::RegKey::Open).deleteValue(QStringLiteral("ChartPage%1").arg(i));
    }
};

// Takes the folder from NW_TEST_OUTPUT, or one under the temporary folder, and creates it with its
// parents.
QString OutputFolder()
{
    const QString folder = qEnvironmentVariableIsSet("NW_TEST_OUTPUT")
                               ? qEnvironmentVariable("NW_TEST_OUTPUT")
                               : QDir::temp().filePath(QStringLiteral("nodewarden-test-output"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(ChartPage, MenuChoosesTheCounterAndItsCaption)
{
    PageWorld w;
    struct Case
    {
        QString Item;
        std::int32_t Id;
        QString Caption;
    } cases[] = {
        {"Long term cache hits", CounterId(20, 3), "Long term cache hits"},
        {"Current Cache Buffers", CounterId(20, 5), "Current Cache Buffers"},
        {"Inactive", CounterId(30, 1), "Connections\\Inactive"},
        {"Packets TX", CounterId(12), "Packets TX"},
        {"VOL1", VolumeId(1), "VOL1:"},
        {"Processor", CounterId(0), "Processor"},
        {"None", NoCounter, "None"},
    };
    for (const Case &c : cases) {
        // Looked up anew for each row, because the lookup prepares the menu again. An item of a
        // submenu is found by its own text, while the button's caption may put the category in
        // front.
        QAction *item = w.Item(c.Item);
        ASSERT_NE(item, nullptr) << c.Item.toStdString();
        item->trigger();
        EXPECT_EQ(w.page.ChartType(), c.Id) << c.Item.toStdString();
        EXPECT_EQ(w.page.SetChartButton()->text(), c.Caption);
        EXPECT_TRUE(item->isChecked());
        // The page is never shown, so plain visibility would be false throughout. isVisibleTo
        // tells whether the chart would appear if the page did.
        EXPECT_EQ(w.page.ChartWidget()->isVisibleTo(&w.page), c.Id != NoCounter);
    }
    // "Opened Files" asks for the agent; "Other" shows only for a counter of a list.
    EXPECT_FALSE(w.Item("Opened Files")->isEnabled());
    w.agent = true;
    // The lookup asks for the agent again, which is how the changed answer reaches the item.
    EXPECT_TRUE(w.Item("Opened Files")->isEnabled());
    EXPECT_FALSE(w.ItemOf(CatOther)->isVisible());
    // No volume list: "Volume Usage" is disabled.
    w.volumes.reset();
    w.page.ResetChart();
    w.page.PrepareMenu();
    const QList<QMenu *> subs = w.page.ChartMenuWidget()->findChildren<QMenu *>();
    // The submenu is found by its object name, since the lookup by caption returns actions and not
    // menus.
    const auto volumes = std::find_if(subs.begin(), subs.end(), [](QMenu *m) {
        return m->objectName() == QLatin1String("VolumeUsage");
    });
    ASSERT_NE(volumes, subs.end());
    EXPECT_FALSE((*volumes)->isEnabled());
}

TEST(ChartPage, RestoredVolumeChartBuildsUpWithoutStartingAgain)
{
    PageWorld w;
    w.monitor.Values[VolumeId(1)] = 40;
    // Restored at start: no volume items yet, the monitor has not named the volume.
    w.page.SetChartState(QStringLiteral("65636,FALSE,"));
    ASSERT_EQ(w.page.ChartType(), VolumeId(1));
    // Three ticks without a name, two with it and one in the next minute make six points. If the
    // arrival of the name restarted the chart, the first of them would be 0.
    w.Tick(3);
    w.monitor.Volumes[1] = "VOL1";
    w.Tick(2);
    // The next minute closes minute 600, whose mean can then be read from the history.
    w.minute = 601;
    w.Tick();
    const auto &points = w.page.Model().Points();
    for (int i = ChartPoints - 6; i < ChartPoints; ++i)
        EXPECT_EQ(points[std::size_t(i)], 40) << i;
    EXPECT_FLOAT_EQ(w.page.Model().History().Value(600), 40.0f);
    EXPECT_EQ(w.page.SetChartButton()->text(), "VOL1:");
    EXPECT_EQ(w.page.ValueText(), "40%");

    // Another server: its own name for the volume, not the last server's.
    w.monitor.Volumes[1] = "DATA";
    w.page.ResetChart();
    w.Tick();
    EXPECT_EQ(w.page.SetChartButton()->text(), "DATA:");
    // The saved state holds the volume's number and no name, so it is the same for both servers.
    EXPECT_EQ(w.page.ChartState(), "65636,FALSE,");
}

// The left axis's labels are drawn whole, however many digits the axis maximum has: nothing of
// them is cut at the plot's left edge (its first columns stay black).
TEST(ChartPage, AxisLabelsAreNotCutAtTheLeftEdge)
{
    const struct
    {
        // The steady rate to be charted; it makes the axis choose a maximum with the number of
        // digits named beside it.
        double perSecond;
        const char *what;
    } cases[] = {
        {40, "two digits"}, {1500, "four digits"}, {9000, "five digits"}, {700000, "seven digits"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PageWorld w;
        w.page.show();
        w.page.SetChartType(CounterId(CatPackets));
        double total = 0;
        for (int i = 0; i < 5; ++i) {
            // The monitor gives a running total. The first tick charts 0 and the four after it
            // chart perSecond, as each comes one second later.
            w.monitor.Values[CounterId(CatPackets)] = total;
            total += c.perSecond;
            w.Tick();
        }
        QWidget *plot = w.page.ChartWidget();
        ASSERT_TRUE(plot->isVisibleTo(&w.page));
        const QImage image = plot->grab().toImage();
        // The image has device pixels, so at double scale the first two columns of the plot are
        // four columns of the image.
        const int scale = int(image.devicePixelRatio());
        int lit = 0;
        for (int x = 0; x < 2 * scale; ++x)
            for (int y = 0; y < image.height(); ++y)
                lit += image.pixelColor(x, y) != QColor(Qt::black) ? 1 : 0;
        EXPECT_EQ(lit, 0) << "axis maximum " << w.page.Model().AxisMax();
    }
}

TEST(ChartPage, StaleFiguresShowNoDataAndStayOutOfTheHistory)
{
    PageWorld w;
    w.page.SetChartType(CounterId(0));
    w.monitor.Values[0] = 20;
    w.Tick();
    EXPECT_TRUE(w.page.HistoryButton()->isEnabled());
    w.monitor.Alive = false;
    // If this stale 90 were recorded, the mean of minute 600 would be (20 + 90 + 40) / 3 = 50 and
    // not the 30 expected below.
    w.monitor.Values[0] = 90;
    w.Tick();
    EXPECT_EQ(w.page.ValueText(), "no data");
    EXPECT_FALSE(w.page.ChartWidget()->isVisibleTo(&w.page));
    w.monitor.Alive = true;
    w.monitor.Values[0] = 40;
    w.Tick();
    EXPECT_TRUE(w.page.ChartWidget()->isVisibleTo(&w.page));
    w.minute = 601;
    w.Tick();
    EXPECT_FLOAT_EQ(w.page.Model().History().Value(600), 30.0f);
    // Before the monitor's first figures its zeros are not the server's: no data, not charted.
    w.page.ResetChart();
    // The monitor is alive here but has no figures yet. The history button stays disabled because
    // nothing has been recorded since the reset.
    w.monitor.Data = false;
    w.monitor.Values[0] = 0;
    w.Tick();
    EXPECT_EQ(w.page.ValueText(), "no data");
    EXPECT_FALSE(w.page.ChartWidget()->isVisibleTo(&w.page));
    EXPECT_FALSE(w.page.HistoryButton()->isEnabled());
    w.monitor.Data = true;
    w.monitor.Values[0] = 40;
    w.Tick();
    EXPECT_EQ(w.page.ValueText(), "40%");
    // Without a monitor nothing happens.
    w.page.SetMonitor(nullptr);
    w.Tick();
    // The last text stays: without a monitor the update leaves the page as it was.
    EXPECT_EQ(w.page.ValueText(), "40%");
}

TEST(ChartPage, CounterDroppedFromAStatisticsViewer)
{
    TStatViewer viewer;
    viewer.SetStatType(QStringLiteral("LAN"), 1);
    nw::TCustomCountersList *list = viewer.Model().List();
    ASSERT_NE(list, nullptr);
    list->SetIntCounter(QStringLiteral("TotalTxPacketCount"), 5);
    list->SetTextCounter(QStringLiteral("Board Name"), QStringLiteral("NE2000"));
    // Tells the model that the list has been filled, after which both counters appear as rows.
    viewer.Model().ListRead();
    ASSERT_EQ(viewer.Model().rowCount(), 2);
    // Only the numeric counter can be dragged; the text counter in the second row has nothing to
    // chart.
    EXPECT_TRUE(viewer.Model().flags(viewer.Model().index(0, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(viewer.Model().flags(viewer.Model().index(1, 0)) & Qt::ItemIsDragEnabled);
    // The caller owns the returned data. It is kept for the whole test because both drops below
    // use it.
    std::unique_ptr<QMimeData> mime(viewer.Model().mimeData({viewer.Model().index(0, 0)}));
    ASSERT_NE(mime, nullptr);
    const auto counter = DecodeDraggedCounter(mime->data(CounterMimeType));
    ASSERT_TRUE(counter.has_value());
    // The last member is the counter's kind: 0 for this number, 1 for the text counter that is
    // refused at the end.
    EXPECT_EQ(*counter, (TDraggedCounter{"LAN", 1, "TotalTxPacketCount", false, 0}));

    struct Case
    {
        Qt::KeyboardModifiers Keys;
        bool Rate;
    } cases[] = {{Qt::NoModifier, false}, {Qt::ControlModifier, true}};
    for (const Case &c : cases) {
        PageWorld w;
        w.page.show();
        // The event only points to the data. It is sent through QObject because event() is public
        // there and protected in QWidget; the call is virtual and still reaches the page.
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, c.Keys);
        // Delivered as the window system delivers a drop that the page accepted on entry.
        static_cast<QObject &>(w.page).event(&drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(w.page.ChartType(), CatOther);
        EXPECT_EQ(w.page.OtherIsRate(), c.Rate);
        // The state keeps the full path, while the button shows a shortened one.
        EXPECT_EQ(
            w.page.ChartState(),
            QStringLiteral("200,%1,LAN\\1\\TotalTxPacketCount").arg(c.Rate ? "TRUE" : "FALSE"));
        EXPECT_EQ(w.page.SetChartButton()->text(), "...talTxPacketCount");
        EXPECT_TRUE(w.ItemOf(CatOther)->isVisible());
        EXPECT_EQ(w.ItemOf(CatOther)->text(), "LAN\\1\\TotalTxPacketCount");
        EXPECT_EQ(w.page.ChartMenuWidget()->actions().front()->text(), "&Processor");
        w.Tick();
        // The monitor must be asked with the path, since id 200 is the same for every counter
        // dropped this way.
        EXPECT_EQ(w.monitor.LastPath, "LAN\\1\\TotalTxPacketCount");
    }
    // A text counter is not charted.
    PageWorld w;
    EXPECT_FALSE(w.page.DropCounter({"LAN", 1, "Board Name", false, 1}, false));
    EXPECT_EQ(w.page.ChartType(), NoCounter);
}

TEST(ChartHistory, ViewsFollowTheNewestMinuteAndSaveTheFile)
{
    PageWorld w;
    w.page.SetChartType(CounterId(0));
    // Minutes 600 to 609 get the values 10 to 19. Minute 609 is still open afterwards, so the
    // newest finished one is 608.
    for (int m = 600; m < 610; ++m) {
        w.minute = m;
        w.monitor.Values[0] = m - 590;
        w.Tick();
    }
    w.page.ShowHistory();
    TChartHistoryDlg *dialog = w.page.HistoryDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "History of Processor");
    EXPECT_EQ(dialog->LastMinute(), 608);
    // The scroll bar's value is the end of the hour shown, the next full hour after the newest
    // minute: 608 gives 660, and the plot runs from 600 to 660.
    EXPECT_EQ(dialog->ScrollBar().value(), 660);
    EXPECT_EQ(dialog->Plot().First(), 600);
    EXPECT_EQ(dialog->Plot().Last(), 660);
    // A minute finished while the dialog is open reaches it; the hour follows it.
    w.minute = 660;
    // The tick at 660 closes minute 609, whose single reading was 19.
    w.Tick();
    EXPECT_FLOAT_EQ(dialog->Values()[609], 19.0f);
    w.minute = 661;
    w.Tick();
    EXPECT_EQ(dialog->LastMinute(), 660);
    // A minute on the full hour belongs to the hour that follows: 660 moves the end to 720.
    EXPECT_EQ(dialog->Plot().Last(), 720);
    dialog->DayAction()->trigger();
    EXPECT_EQ(dialog->Plot().First(), 0);
    EXPECT_EQ(dialog->Plot().Last(), 1439);
    EXPECT_FALSE(dialog->ScrollBar().isVisibleTo(dialog));
    dialog->HourAction()->trigger();
    EXPECT_TRUE(dialog->ScrollBar().isVisibleTo(dialog));
    // Any minute can be the end of the hour, not just a full one: 630 shows 570 to 630.
    dialog->ScrollBar().setValue(630);
    EXPECT_EQ(dialog->Plot().First(), 570);
    dialog->AverageBox().setChecked(false);
    EXPECT_FALSE(dialog->Plot().AverageShown());

    QTemporaryDir folder;
    QString asked;
    // Takes the place of the file dialog. It returns a name without an extension, and the dialog
    // adds ".txt" to it.
    dialog->SetSaveChooser([&](const QString &Title, const QString &Suggested) {
        asked = Title + "|" + QFileInfo(Suggested).fileName();
        return folder.filePath("saved");
    });
    dialog->SaveAction()->trigger();
    // The suggested name ends in today's date, so only the part before it is compared.
    EXPECT_TRUE(asked.startsWith("Save History of Processor|History of Processor "));
    QFile saved(folder.filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_EQ(text, HistoryFileText(dialog->Values()));
    const auto read = ReadHistoryFile(text);
    ASSERT_TRUE(read.has_value());
    // Minute 605 had the single reading 605 - 590 = 15.
    EXPECT_EQ((*read)[605], 15);
    EXPECT_EQ(HistoryFileText(*read), text);

    // A file that cannot be written is told, and the dialog stays.
    std::vector<QString> boxes;
    // The handler collects the texts instead of showing boxes. It refers to a local vector, so the
    // previous handler is put back before the assert below can leave the test.
    const auto previous = platform::setMessageHandler(
        [&](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            boxes.push_back(Text);
            return platform::MessageAnswer::Ok;
        });
    EXPECT_FALSE(dialog->SaveTo(folder.filePath("missing/folder/x.txt")));
    platform::setMessageHandler(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains("could not be saved")) << boxes[0].toStdString();
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

TEST(UtilizationPanel, FiguresChartsAndMonitor)
{
    // Comes before the panel, so that the stored states are put back after the panel has written
    // its own.
    KeptChartStates kept;
    TFakeMonitor *monitor = nullptr;
    TInfoForm panel;
    std::vector<std::array<int, 3>> figures;
    panel.SetStatusSink([&](int C, int U, int M) { figures.push_back({C, U, M}); });
    EXPECT_FALSE(panel.Note()->isHidden());
    panel.UpdateValues(true, true);
    ASSERT_EQ(figures.size(), 1u);
    // -1 stands for an unknown figure. It is reported even without a monitor, so that the status
    // does not keep old numbers.
    EXPECT_EQ(figures.back(), (std::array<int, 3>{-1, -1, -1}));

    // The panel calls the factory at once and owns what it makes; the test keeps a plain pointer
    // for setting values.
    panel.SetMonitorFactory([&] {
        auto made = std::make_unique<TFakeMonitor>();
        monitor = made.get();
        return made;
    });
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(panel.Note()->isHidden());
    EXPECT_FALSE(monitor->Continuous);
    for (int i = 0; i < TInfoForm::PageCount; ++i)
        EXPECT_EQ(panel.Page(i)->Monitor(), monitor);

    monitor->Values[CounterId(30)] = 12.5;
    monitor->Values[CounterId(0)] = 13.5;
    monitor->Values[CounterId(1)] = 40.2;
    // Figures are known only if there is a server and its version is accepted; otherwise they are
    // -1 and the pages are hidden. They are rounded to whole numbers, with halves going to the
    // even one: 12.5 gives 12 and 13.5 gives 14.
    struct Case
    {
        bool Server, Version402;
        std::array<int, 3> Figures;
        bool PagesShown;
    } cases[] = {
        {false, true, {-1, -1, -1}, false},
        {true, false, {-1, -1, -1}, false},
        {true, true, {12, 14, 40}, true},
    };
    for (const Case &c : cases) {
        panel.UpdateValues(c.Server, c.Version402);
        EXPECT_EQ(figures.back(), c.Figures);
        EXPECT_EQ(!panel.Page(0)->isHidden(), c.PagesShown);
    }
    // The chart takes the unrounded value, unlike the status figures.
    EXPECT_EQ(panel.Page(0)->Model().Points().back(), 13.5);

    panel.SetConnection(7);
    // The first entry, 0, was set when the monitor was made, before a connection was chosen.
    EXPECT_EQ(monitor->Connections, (std::vector<nwc::ConnRef>{0, 7}));
    EXPECT_EQ(panel.Page(0)->Model().Points().back(), 0);
    panel.UpdateValues(true, true);
    // Setting the same connection again neither reaches the monitor nor clears the charts, so the
    // last point stays.
    panel.SetConnection(7);
    EXPECT_EQ(monitor->Connections.size(), 2u);
    EXPECT_EQ(panel.Page(0)->Model().Points().back(), 13.5);

    TOptions options;
    options.clHigh1 = clBlue;
    options.speHigh1 = 90;
    options.clHigh2 = clGray;
    options.speHigh2 = 30;
    options.clOther = clGreen;
    // The thresholds are still handed to the page with highlighting off; only their use for
    // colouring stops.
    options.HighlightUtilization = false;
    panel.ApplyOptions(options);
    const TChartColours colours = panel.Page(0)->Model().Thresholds();
    EXPECT_EQ(colours.UpperPerc, 90);
    EXPECT_EQ(colours.UpperColor, clBlue);
    EXPECT_EQ(colours.LowerColor, clGray);
    EXPECT_EQ(colours.LowColor, clGreen);
    EXPECT_FALSE(panel.Page(0)->Model().ColouredByThresholds());

    // The pages must let go of the monitor as well as the panel. The test's own pointer is not
    // used after this.
    panel.StopMonitor();
    for (int i = 0; i < TInfoForm::PageCount; ++i)
        EXPECT_EQ(panel.Page(i)->Monitor(), nullptr);
    EXPECT_EQ(panel.Monitor(), nullptr);
}

TEST(UtilizationPanel, ChartStatesAreKept)
{
    KeptChartStates kept;
    const QStringList initial = {"0,FALSE,", "3,FALSE,", "11,FALSE,", "-1,FALSE,"};
    platform::FormState state(QStringLiteral("Utilization"));
    // Written before a panel exists, since the panel reads its states while it is constructed. The
    // stored names count from 1, the pages from 0.
    for (int i = 0; i < 4; ++i)
        state.writeString(QStringLiteral("ChartPage%1").arg(i + 1), initial[i]);
    {
        // The inner scope ends the panel's life, and its destruction is what writes the changed
        // state checked after it.
        TInfoForm panel;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panel.Page(i)->ChartState(), initial[i]);
        EXPECT_EQ(panel.Page(0)->SetChartButton()->text(), "Processor");
        EXPECT_EQ(panel.Page(2)->SetChartButton()->text(), "Packets");
        EXPECT_FALSE(panel.Page(3)->ChartWidget()->isVisibleTo(panel.Page(3)));
        panel.Page(3)->SetChartState("200,TRUE,LAN\\1\\TotalTxPacketCount");
    }
    EXPECT_EQ(state.readString("ChartPage4"), "200,TRUE,LAN\\1\\TotalTxPacketCount");
    {
        TInfoForm panel;
        EXPECT_EQ(panel.Page(3)->ChartState(), "200,TRUE,LAN\\1\\TotalTxPacketCount");
        // The unit shows that the TRUE in the state was restored too: without it, id 200 has no
        // unit.
        EXPECT_EQ(panel.Page(3)->Model().Scale().Unit, "/s");
    }
}

// The printout of a history: the page drawn into a PDF and rendered, and the chart on the screen
// keeps the threshold colours the user was looking at.
TEST(UtilizationPanel, PrintsTheHistoryAndKeepsItsColours)
{
    KeptChartStates kept;
    TInfoForm panel;
    auto owned = std::make_unique<TFakeMonitor>();
    TFakeMonitor *monitor = owned.get();
    // The monitor is moved out, so this factory can supply it only once.
    panel.SetMonitorFactory([&] { return std::move(owned); });
    TChartPage &page = *panel.Page(0);
    int minute = 600;
    std::int64_t ms = 1000;
    // The clock moves on one second whenever it is read, so no two readings share a time.
    page.SetClock([&] { return ms += 1000; }, [&] { return minute; });
    for (; minute < 680; ++minute) {
        // Spreads the values over 20 to 89, so that the history crosses the thresholds: minute 600
        // gives 20 + 22200 % 70 = 30.
        monitor->Values[0] = 20 + (minute * 37 % 70);
        page.UpdateChart();
    }
    page.ShowHistory();
    TChartHistoryDlg *dialog = page.HistoryDialog();
    ASSERT_NE(dialog, nullptr);
    // Reads the colours from the plot on each call, so that those before and after printing can be
    // compared.
    const auto coloursOf = [&] {
        std::vector<nw::TColor> colours;
        for (int m = 600; m < 680; ++m)
            colours.push_back(dialog->Plot().PointColour(m));
        return colours;
    };
    const std::vector<nw::TColor> before = coloursOf();
    // Without a red point the later comparison could pass on a history of one colour.
    EXPECT_NE(std::count(before.begin(), before.end(), clRed), 0);

    QTemporaryDir folder;
    const QString pdf = folder.filePath("history.pdf");
    int asked = 0;
    // Takes the place of the print dialog: it directs the output to a PDF file and accepts the
    // first time, then cancels the second.
    panel.SetPrinterChooser([&](QPrinter &Printer) {
        ++asked;
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(pdf);
        return asked == 1;
    });
    dialog->PrintAction()->trigger();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(coloursOf(), before);
    QProcess text;
    // The final "-" sends the text to standard output. The wait fails if the program cannot be
    // started, and the assert then ends the test.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("History of Processor")) << printed.toStdString();
    EXPECT_TRUE(
        printed.contains(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + " -"))
        << printed.toStdString();
    QProcess render;
    // Renders the page at 60 dots per inch into the output folder, where the picture stays after
    // the test.
    render.start("pdftoppm", {"-png", "-r", "60", "-singlefile", pdf,
                              QDir(OutputFolder()).filePath("chart-history-printed")});
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0);
    // Cancelled: nothing printed.
    QFile::remove(pdf);
    // The file was removed first, so that one found after the cancelled print could only be new.
    dialog->PrintAction()->trigger();
    EXPECT_FALSE(QFileInfo::exists(pdf));

    dialog->resize(640, 360);
    EXPECT_FALSE(testsupport::saveScreenshot(*dialog, "chart-history-dialog").isEmpty());
    dialog->close();
}

TEST(UtilizationPanel, Pictures)
{
    const bool doubled = testsupport::atDoubleScale();
    KeptChartStates kept;
    TInfoForm panel;
    auto owned = std::make_unique<TFakeMonitor>();
    TFakeMonitor *monitor = owned.get();
    panel.SetMonitorFactory([&] { return std::move(owned); });
    // 65556 is CounterId(20, 1), a rate, fed from the running total reads below.
    panel.Page(3)->SetChartState("65556,FALSE,");
    std::int64_t ms = 1000;
    // The minute never changes, so no minute is finished while the charts fill up.
    for (int i = 0; i < TInfoForm::PageCount; ++i)
        panel.Page(i)->SetClock([&] { return ms; }, [] { return 600; });
    // Running totals for the counters charted as rates. They must only grow, because a reading
    // that went down is not charted.
    double requests = 1000;
    double packets = 5000;
    double reads = 100;
    // 61 ticks fill the whole width of a chart and leave no starting zeros.
    for (int tick = 0; tick < 61; ++tick) {
        monitor->Values[0] = 15 + (tick * 29 % 70);
        // The growth is the rate in the picture, since a second passes between ticks: 40 to 129
        // requests.
        requests += 40 + tick * 7 % 90;
        packets += 300 + tick * 53 % 400;
        reads += tick * 11 % 30;
        monitor->Values[3] = requests;
        monitor->Values[11] = packets;
        monitor->Values[CounterId(20, 1)] = reads;
        panel.UpdateValues(true, true);
        ms += 1000;
    }
    panel.resize(panel.minimumWidth() + 20, 620);
    panel.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(panel, doubled ? "utilization-panel-200"
                                                            : "utilization-panel-100")
                     .isEmpty());
    // Only the run at normal scale starts the one at double scale; without this check that run
    // would start yet another.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}
