// The utilization panel as a user meets it: opened from the View menu by its letter, four
// charts moving, the empty fourth one given a counter from its menu by keys, and its history
// opened. The monitor is one of the journey's own, handed in where the program's maker hands
// in the server's. Pictures of each at 100% and 200%.

#include "console/ChartHistDlg.h"
#include "console/FInfoPage.h"
#include "console/MonitorIntf.h"
#include "console/PerfChartPage.h"
#include "console/main.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "testsupport/Screenshot.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <memory>

namespace journeys {
namespace {

using namespace console;

// Figures that move with every read: a processor that bursts, requests and packets that add
// up, disk writes in spurts.
class TMovingMonitor : public IServerMonitor
{
public:
    void SetConnection(nwc::ConnRef) override {}
    void SetContinuous(bool) override {}
    double GetCounter(std::int32_t Id, const QString &) override
    {
        // Counts calls for whatever counter is asked, so the figures of one counter depend on how
        // many others were read in between. Two reads in a row of a moving counter differ without
        // any clock.
        ++FReads;
        switch (CounterCategory(Id)) {
        case 0:
            // Stays within 10 and 89, inside the range of a percentage. The first read gives 10 +
            // 37 = 47, the second 10 + 74 = 84, and the third 10 + 111 % 80 = 41.
            return 10 + (FReads * 37 % 80);
        case 1:
            return 42;
        case 30:
            return 12;
        default:
            // The remainder is taken before the multiplication, so the factor runs from 50 to 170.
            // Read 1 gives 1000 + 1 * 70 = 1070, read 6 gives 1000 + 6 * 170 = 2020, and read 7
            // gives 1000 + 7 * 50 = 1350.
            return 1000 + FReads * (50 + FReads % 7 * 20);
        }
    }
    bool IsAlive() override { return true; }
    QString VolumeName(int) override { return {}; }
    void StopAndWait() override {}

private:
    long long FReads = 0;
};

class ChartJourney : public JourneyTest
{
protected:
    // Can be null until the panel has been opened, so the wait for the moving charts tests it
    // before it goes through the pointer.
    TInfoForm *Panel() { return Page<TInfoForm>(); }
    void Picture(TJourney &Journey, const QString &Name, std::function<QWidget *()> Of = {})
    {
        // Queues a step and takes nothing yet. Of is asked for its widget when the step runs, so
        // it may name a dialog that does not exist while the journey is being written; without Of
        // the whole window is taken. The captures are copies because the arguments are gone by
        // then.
        Journey.Then(QStringLiteral("the picture ") + Name, [this, Name, Of] {
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            QWidget *widget = Of ? Of() : &Form();
            ASSERT_NE(widget, nullptr);
            EXPECT_FALSE(testsupport::saveScreenshot(*widget, Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    // The cast gives null both when no popup is open and when the popup is not a menu. Being
    // static, it can be passed as the condition of a key step.
    static bool MenuOpen() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }
};

TEST_F(ChartJourney, AUserOpensTheUtilizationPanelChartsDiskWritesAndReadsTheirHistory)
{
    Start();
    // Set before the panel is opened below. Each call of the factory makes a fresh monitor whose
    // count starts at zero.
    Form().SetMonitorFactory([] { return std::make_unique<TMovingMonitor>(); });
    TJourney journey;
    journey
        .WaitFor(QStringLiteral("the window on FS1's server page"),
                 [this] { return Idle() && PageShown(pgServerInfo); })
        .Keys(QStringLiteral("Alt+V"), [this] { return Idle(); })
        .Keys(QStringLiteral("T"), MenuOpen)
        .WaitFor(QStringLiteral("the panel with its charts moving"),
                 [this] {
                     return Idle() && Panel() && Panel()->isVisible() &&
                            Panel()->Page(0)->HistoryButton()->isEnabled() &&
                            Panel()->Page(0)->Model().Points()[ChartPoints - 3] > 0;
                 })
        .Then(QStringLiteral("the View menu's item and the button checked, the figures shown"),
              [this] {
                  EXPECT_TRUE(Controls().mm_ServerUtilization->isChecked());
                  EXPECT_EQ(Panel()->Page(0)->SetChartButton()->text(), "Processor");
                  EXPECT_EQ(Panel()->Page(3)->ChartType(), NoCounter);
              });
    Picture(journey, QStringLiteral("kord-utilization"));
    // Picture returns nothing, so the chain breaks off for it and goes on here on the same
    // journey; the steps run in the order they were added.
    journey
        .Click(QStringLiteral("the fourth chart's button"),
               [this]() -> QWidget * { return Panel()->Page(3)->SetChartButton(); })
        .Keys(QStringLiteral("D"), MenuOpen)
        .Keys(QStringLiteral("W"), MenuOpen)
        .WaitFor(QStringLiteral("disk writes charted"),
                 [this] {
                     TChartPage *page = Panel()->Page(3);
                     // The counter alone is not enough: the click on History further down needs
                     // its button enabled.
                     return Idle() && page->ChartType() == CounterId(CatDiskCache, 1) &&
                            page->HistoryButton()->isEnabled();
                 })
        .Then(QStringLiteral("its caption and unit"),
              [this] {
                  EXPECT_EQ(Panel()->Page(3)->SetChartButton()->text(), "Disk Write");
                  EXPECT_TRUE(Panel()->Page(3)->ValueText().endsWith("/s"));
              })
        .Click(QStringLiteral("its History button"),
               [this]() -> QWidget * { return Panel()->Page(3)->HistoryButton(); })
        .WaitFor(QStringLiteral("the history of disk writes"),
                 [this] {
                     // Null or hidden until the click has opened it, so both are tested before the
                     // steps below use the dialog.
                     TChartHistoryDlg *dialog = Panel()->Page(3)->HistoryDialog();
                     return dialog && dialog->isVisible();
                 })
        .Then(QStringLiteral("its caption"), [this] {
            EXPECT_EQ(Panel()->Page(3)->HistoryDialog()->windowTitle(), "History of Disk Write");
        });
    Picture(journey, QStringLiteral("kord-chart-history"),
            [this]() -> QWidget * { return Panel()->Page(3)->HistoryDialog(); });
    journey
        .Then(QStringLiteral("the history closed"),
              [this] { Panel()->Page(3)->HistoryDialog()->close(); })
        .WaitFor(QStringLiteral("the window again"), [this] { return Idle(); });
    EXPECT_TRUE(journey.Run());
    // The repeated run finds itself at double scale and skips this block, which keeps it from
    // starting yet another. The console is stopped before that run begins, and an empty string
    // from it means that it passed.
    if (!testsupport::atDoubleScale()) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace journeys
