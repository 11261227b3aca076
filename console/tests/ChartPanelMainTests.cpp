// The utilization panel in the main window on a lab world: shown and hidden by the View menu's
// item and the panel's own close button, watching the current server, the status figures from
// its monitor, its charts hidden and the figures empty on a server before 4.02.

#include "MainWorld.h"
#include "console/FInfoPage.h"
#include "console/PerfChartPage.h"
#include "nw/widgets/ExStatusBar.h"
#include "nw/widgets/FormViewer.h"
#include "testsupport/Screenshot.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

using namespace console;
using console::testing::Controls;

namespace {

// Figures fixed per counter; the connections it was told to watch.
class TFixedMonitor : public IServerMonitor
{
public:
    explicit TFixedMonitor(std::vector<nwc::ConnRef> &Watched) : FWatched(Watched) {}
    void SetConnection(nwc::ConnRef Ref) override { FWatched.push_back(Ref); }
    void SetContinuous(bool) override {}
    double GetCounter(std::int32_t Id, const QString &) override
    {
        switch (CounterCategory(Id)) {
        case CatConnections:
            return 12;
        case CatProcessor:
            return 34.5;
        case CatMemory:
            return 41.4;
        default:
            return 7;
        }
    }
    bool IsAlive() override { return true; }
    QString VolumeName(int) override { return {}; }
    void StopAndWait() override {}

private:
    std::vector<nwc::ConnRef> &FWatched;
};

class UtilizationInMainWindow : public console::testing::MainWorldTest
{
};

} // namespace

TEST_F(UtilizationInMainWindow, PanelFollowsTheServerAndFillsTheStatusBar)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    std::vector<nwc::ConnRef> watched;
    form.SetMonitorFactory([&] { return std::make_unique<TFixedMonitor>(watched); });
    TInfoForm *panel = Controls(form).InfoForm;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Note()->isHidden());
    QAction *item = Controls(form).mm_ServerUtilization;
    ASSERT_TRUE(item->isEnabled());
    if (item->isChecked())
        item->trigger();
    item->trigger();
    EXPECT_TRUE(Controls(form).ServerInfoPanel->isVisible());
    EXPECT_TRUE(panel->isVisible());
    const nwc::ConnRef fs1 = form.GetCurrentConnRef();
    ASSERT_NE(fs1, 0u);
    EXPECT_EQ(panel->Connection(), fs1);
    ASSERT_FALSE(watched.empty());
    EXPECT_EQ(watched.back(), fs1);

    form.Controller().UtilizationTick();
    const nw::TExStatusBar &status = *Controls(form).StatusBar1;
    EXPECT_EQ(status.PanelText(0), "Connections: 12");
    EXPECT_EQ(status.PanelText(1), "Utilization: 34%");
    EXPECT_EQ(status.PanelText(2), "Used memory: 41%");
    EXPECT_TRUE(panel->Page(0)->isVisible());
    EXPECT_EQ(panel->Page(0)->Model().Points().back(), 34.5);

    // A server of 3.12: the charts go, the figures empty; the panel watches that server.
    Select("LEGACY");
    ASSERT_EQ(form.GetCurrentServerName(), "LEGACY");
    EXPECT_NE(panel->Connection(), fs1);
    EXPECT_EQ(panel->Page(0)->Model().Points().back(), 0);
    form.Controller().UtilizationTick();
    EXPECT_FALSE(panel->Page(0)->isVisible());
    EXPECT_EQ(status.PanelText(0), QString());
    EXPECT_EQ(status.PanelText(1), QString());

    // The panel's close button is the View menu's item.
    panel->CloseButton()->click();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(Controls(form).ServerInfoPanel->isVisible());
}

// A monitor that cannot be made: the charts stay empty and the panel says why; the status
// figures stay empty.
TEST_F(UtilizationInMainWindow, WithoutAMonitorThePanelSaysWhy)
{
    TMainForm &form = Show();
    form.SetMonitorFactory([] { return std::unique_ptr<IServerMonitor>(); });
    TInfoForm *panel = Controls(form).InfoForm;
    QAction *item = Controls(form).mm_ServerUtilization;
    if (!item->isChecked())
        item->trigger();
    EXPECT_TRUE(panel->Note()->isVisible());
    EXPECT_EQ(panel->Monitor(), nullptr);
    form.Controller().UtilizationTick();
    EXPECT_EQ(Controls(form).StatusBar1->PanelText(1), QString());
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(form, "kord-utilization-no-monitor").isEmpty());
    item->trigger();
}
