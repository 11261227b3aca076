// Pictures of the scheduler page as a user finds it: FS1 with a few events of every kind, then
// with its event file damaged, and FS2, where the agent is not installed yet; at 100% and, run
// again in a process of its own, at 200%.
#include "plugins/scheduler/RiboPage.h"
#include "plugins/scheduler/tests/RiboWorld.h"
#include "testsupport/Screenshot.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QTreeWidget>

namespace {

using namespace ribo;
using namespace ribo::testing;
using nwc::ribo::EventRecord;

class RiboScreenshots : public RiboWorldTest
{
protected:
    RiboScreenshots()
    {
        // The console's icon theme; the offscreen platform knows no icon folders of the system.
        QIcon::setThemeSearchPaths(savedPaths + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
    }
    ~RiboScreenshots() override
    {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
    }

    static void Take(QWidget &Widget, const QString &Name)
    {
        const QString file = testsupport::saveScreenshot(Widget, Name);
        ASSERT_FALSE(file.isEmpty()) << Name.toStdString();
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }

    const QString savedTheme = QIcon::themeName();
    const QStringList savedPaths = QIcon::themeSearchPaths();
};

TEST_F(RiboScreenshots, ThePageOnFS1AndTheInstallSheetOnFS2)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();

    RunAgent();
    EventRecord backup = Event("Nightly backup", "LOAD SBACKUP", {QDate(2030, 6, 1), QTime(23, 0)});
    backup.setLastRun({2030, 6, 3, 23, 0});
    backup.setNextRun({2030, 6, 4, 23, 0});
    EventRecord weekly =
        Event("Purge deleted files", "PURGE SYS: /ALL", {QDate(2030, 6, 2), QTime(8, 0)});
    weekly.setKind(nwc::ribo::KindWeekly);
    weekly.setWeekdayMask(0x22); // Monday and Friday
    weekly.setEvery(2);
    weekly.setRepeatMarker(1);
    weekly.setRepeatInterval(90);
    weekly.setUntil({17, 30});
    EventRecord monthly = Event("Monthly report", "LOAD REPORT", {QDate(2030, 6, 5), QTime(6, 15)});
    monthly.setKind(nwc::ribo::KindMonthly);
    monthly.setMonthDayMask(1u << 4);
    monthly.setMonthMask(0x0FFF);
    monthly.setEndDate({2031, 6, 5});
    EventRecord once =
        Event("Restart print server", "UNLOAD PSERVER", {QDate(2030, 5, 20), QTime(12, 0)});
    once.setKind(nwc::ribo::KindOnce);
    once.setLastRun({2030, 5, 20, 12, 0});
    once.setStatus(nwc::ribo::StatusExpired);
    WriteEvents({backup, weekly, monthly, once}, 0x5A010000);

    TRiboPage page(nullptr);
    page.resize(720, 260);
    page.move(0, 0);
    page.SetCurrRef(ref);
    ASSERT_TRUE(page.Refresh(false).Ok());
    // The agent works out the next runs; the page's timed refresh shows them.
    ASSERT_TRUE(page.RequestReload());
    ASSERT_TRUE(page.Refresh(true).Ok());
    page.show();
    page.EventsList()->setCurrentItem(page.EventsList()->topLevelItem(1));
    QApplication::processEvents();
    EXPECT_EQ(page.CurrentSheet(), toolpage::TToolSheet::Control);
    Take(page, QStringLiteral("ribo-page-fs1") + scale);

    // A damaged event file: the page says so above the rows the agent still runs.
    world.file("FS1", EventFile, QByteArray("NOPE").append(QByteArray(200, '\0')));
    ASSERT_TRUE(page.Refresh(false).Ok());
    QApplication::processEvents();
    Take(page, QStringLiteral("ribo-damaged-fs1") + scale);
    EXPECT_EQ(Texts(), QStringList({"Invalid data file format"}));
    messages.clear();

    world.server("FS2", 4, 11, "ORVEK", "O=ORVEK").dir("FS2", "SYS:SYSTEM");
    page.SetCurrRef(world.login("FS2", Admin, "pw"));
    ASSERT_TRUE(page.Refresh(false).Ok());
    QApplication::processEvents();
    EXPECT_EQ(page.CurrentSheet(), toolpage::TToolSheet::Install);
    Take(page, QStringLiteral("ribo-install-fs2") + scale);

    EXPECT_TRUE(messages.empty()) << Texts().join('\n').toStdString();
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
