// The scheduler from end to end on the default network's FS1: an event added through the page's
// dialog reaches the agent, which runs its console command when the lab's clock gets there and
// logs it; the page's next timed refresh shows the run, and its log viewer the log.
#include "lab/network/DefaultNetwork.h"
#include "plugins/scheduler/RiboPage.h"
#include "plugins/scheduler/RiboSchedule.h"
#include "plugins/scheduler/tests/RiboWorld.h"
#include "plugins/scheduler/uEventDlg.h"
#include "plugins/toolpage/FileViewForm.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

using namespace ribo;
using namespace ribo::testing;

TEST(RiboEndToEnd, AnEventAddedOnThePageRunsAtItsTimeAndIsLogged)
{
    testsupport::LabWorld world(testsupport::LabWorld::DefaultNetwork);
    nw::ClientInterfaceScope scope(world.client());
    nw::ClearNCPExtensionCache();
    QStringList shown;
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [&shown](platform::MessageKind, const QString &text, platform::MessageButtons) {
            shown << text;
            return platform::MessageAnswer::Ok;
        }};
    const nwc::ConnRef ref =
        world.login("FS1", Admin, QString::fromLatin1(lab::network::DefaultAdminPassword));

    TRiboPage page(nullptr);
    page.SetCurrRef(ref);
    ASSERT_TRUE(page.Refresh(false).Ok());
    ASSERT_EQ(page.CurrentSheet(), toolpage::TToolSheet::Control);
    ASSERT_FALSE(page.AgentAbsent());
    const qsizetype before = page.Events().Count();

    // Once, an hour from now on the workstation, to the minute.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime at(now.date(), QTime(now.time().hour(), now.time().minute()));
    const QDateTime when = at.addSecs(3600);
    const QString command = QStringLiteral("BROADCAST \"Backup starts now\"");
    WhenShown<TEventDlg>([&](TEventDlg &dialog) {
        TEventForm form = dialog.Form();
        form.Description = QStringLiteral("Backup notice");
        form.Command = command;
        form.Kind = nwc::ribo::KindOnce;
        form.StartDate = when.date();
        form.StartTime = when.time();
        form.HasEndDate = false;
        dialog.SetForm(form);
        ASSERT_TRUE(dialog.ScheduleButton()->isEnabled());
        dialog.ScheduleButton()->click();
    });
    page.AddEventExecute();
    ASSERT_EQ(page.Events().Count(), before + 1);
    const QTreeWidgetItem *row = page.EventsList()->currentItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), "Backup notice");
    EXPECT_EQ(row->text(3), "Never");
    // The agent took the new file: nothing new for the page yet.
    EXPECT_FALSE(page.AgentFileChanged());

    world.clock().set(when.toUTC().addSecs(60));
    ASSERT_TRUE(page.Refresh(true).Ok());

    // Run as the operator would type it at the prompt.
    EXPECT_TRUE(world.consoleLines("FS1").contains(QStringLiteral("FS1:") + command))
        << world.consoleLines("FS1").join('\n').toStdString();
    QFile log(QDir(world.volumeFolder("FS1", "SYS")).filePath("ETC/RIBO.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(logged.contains(command)) << logged.toStdString();
    // The page's log viewer shows the same file.
    QString viewed;
    WhenShown<toolpage::TFileViewForm>([&viewed](toolpage::TFileViewForm &form) {
        EXPECT_EQ(form.windowTitle(), "Scheduler log");
        EXPECT_EQ(form.FileName(), "\\\\FS1\\SYS\\ETC\\RIBO.LOG");
        viewed = form.Text();
        form.close();
    });
    page.ALogExecute();
    EXPECT_TRUE(viewed.contains(command)) << viewed.toStdString();

    const QTreeWidgetItem *ran = nullptr;
    for (int i = 0; i < page.EventsList()->topLevelItemCount(); ++i)
        if (page.EventsList()->topLevelItem(i)->text(0) == "Backup notice")
            ran = page.EventsList()->topLevelItem(i);
    ASSERT_NE(ran, nullptr);
    const nwc::ribo::EventRecord &event = page.Events()[ran->data(0, Qt::UserRole).toInt()];
    EXPECT_EQ(event.lastRun().year, std::uint32_t(when.date().year()));
    EXPECT_EQ(event.lastRun().hour, when.time().hour());
    EXPECT_EQ(event.lastRun().minute, when.time().minute());
    EXPECT_EQ(ran->text(3), LastRunText(event, QLocale()));
    EXPECT_NE(ran->text(3), "Never");
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

} // namespace
