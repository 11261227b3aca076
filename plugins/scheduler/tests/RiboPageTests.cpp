// The scheduler page on FS1 with its agent: New, Properties and Remove against the event file
// (also after sorting, and with the agent writing the file while a dialog is open), the limit
// of events, the timed refresh and the agent's requests, a failed save, an unreadable file,
// stored dates that cannot be, and the columns kept for the next page.
#include "platform/Registry.h"
#include "plugins/scheduler/RiboPage.h"
#include "plugins/scheduler/tests/RiboWorld.h"
#include "plugins/scheduler/uEventDlg.h"
#include "plugins/toolpage/FileViewForm.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeWidget>
#include <memory>

namespace {

using namespace ribo;
using namespace ribo::testing;
using nwc::ribo::EventRecord;

class RiboPageTest : public RiboWorldTest
{
public: // the table of CommandsKeepWhatTheAgentWroteMeanwhile drives the page through these
    // The page on FS1 after the console's first (untimed) refresh.
    TRiboPage &Open()
    {
        page = std::make_unique<TRiboPage>(nullptr);
        page->resize(720, 300);
        page->SetCurrRef(ref);
        const toolpage::TToolResult result = page->Refresh(false);
        EXPECT_TRUE(result.Ok()) << result.Message.toStdString();
        return *page;
    }
    QAction *Action(const char *Name)
    {
        return page->findChild<QAction *>(QString::fromLatin1(Name));
    }
    QStringList Rows(int Column = 0)
    {
        QStringList rows;
        for (int row = 0; row < page->EventsList()->topLevelItemCount(); ++row)
            rows << page->EventsList()->topLevelItem(row)->text(Column);
        return rows;
    }
    void SelectRow(int Row)
    {
        page->EventsList()->setCurrentItem(page->EventsList()->topLevelItem(Row));
    }
    QString SelectedRow()
    {
        const auto selected = page->EventsList()->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text(0);
    }
    // Answers the next event dialog: Change edits the form, then "Schedule" is pressed.
    void AnswerDialog(std::function<void(TEventForm &)> Change,
                      std::function<void()> WhileOpen = nullptr)
    {
        WhenShown<TEventDlg>([Change, WhileOpen](TEventDlg &dialog) {
            if (WhileOpen)
                WhileOpen();
            TEventForm form = dialog.Form();
            Change(form);
            dialog.SetForm(form);
            ASSERT_TRUE(dialog.ScheduleButton()->isEnabled());
            dialog.ScheduleButton()->click();
        });
    }
    static std::function<void(TEventForm &)> Named(const QString &Name, const QString &Command)
    {
        return [Name, Command](TEventForm &form) {
            form.Description = Name;
            form.Command = Command;
        };
    }
    // The agent's notes on an event: it ran, and when it runs next.
    static EventRecord Ran(EventRecord Record)
    {
        Record.setLastRun({2030, 6, 1, 9, 5});
        Record.setNextRun({2030, 6, 2, 9, 5});
        return Record;
    }

    std::unique_ptr<TRiboPage> page;
};

TEST_F(RiboPageTest, NewSavesAsksTheAgentToReloadAndSelectsTheFirstRowOfItsName)
{
    RunAgent();
    WriteEvents({Event("Nightly"), Event("Purge")}, 0x5A010000);
    TRiboPage &p = Open();
    const int before = Requests();

    AnswerDialog(Named("Nightly", "UNLOAD MONITOR"));
    p.AddEventExecute();

    EXPECT_EQ(Descriptions(), QStringList({"Nightly", "Purge", "Nightly"}));
    EXPECT_EQ(ReadEvents().records.last().command(), "UNLOAD MONITOR");
    EXPECT_EQ(Rows(), QStringList({"Nightly", "Purge", "Nightly"}));
    // The agent reloaded: it now holds the page's file, so the next timed refresh finds nothing
    // new.
    EXPECT_GT(Requests(), before);
    EXPECT_FALSE(p.AgentFileChanged());
    EXPECT_EQ(p.Events().Stamp(), ReadEvents().header.stamp);
    ASSERT_EQ(p.EventsList()->currentItem(), p.EventsList()->topLevelItem(0));
    EXPECT_TRUE(messages.empty()) << Texts().join('\n').toStdString();
}

TEST_F(RiboPageTest, CommandsActOnTheEventOfTheSelectedRowAfterSorting)
{
    RunAgent();
    WriteEvents({Event("Charlie"), Event("Alpha"), Event("Bravo")}, 0x5A010000);
    TRiboPage &p = Open();
    QHeaderView *header = p.EventsList()->header();

    Q_EMIT header->sectionClicked(0);
    EXPECT_EQ(Rows(), QStringList({"Alpha", "Bravo", "Charlie"}));
    Q_EMIT header->sectionClicked(0);
    EXPECT_EQ(Rows(), QStringList({"Charlie", "Bravo", "Alpha"}));
    Q_EMIT header->sectionClicked(0);

    SelectRow(0); // Alpha, the file's second event
    EXPECT_TRUE(Action("AProperties")->isEnabled());
    AnswerDialog([](TEventForm &form) { form.Command = QStringLiteral("LOAD ALPHA"); });
    p.APropertiesExecute();
    const auto file = ReadEvents();
    ASSERT_EQ(file.records.size(), 3);
    EXPECT_EQ(file.records[1].command(), "LOAD ALPHA");
    EXPECT_EQ(file.records[0].command(), "VOLUMES");
    EXPECT_EQ(file.records[2].command(), "VOLUMES");

    const int bravo = int(Rows().indexOf("Bravo"));
    ASSERT_GE(bravo, 0);
    SelectRow(bravo);
    p.DelEventExecute();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Do you want to delete selected event?");
    EXPECT_EQ(messages[0].Buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(Descriptions(), QStringList({"Charlie", "Alpha"}));
    EXPECT_EQ(Rows(), QStringList({"Alpha", "Charlie"}));

    // No is no.
    answer = platform::MessageAnswer::No;
    SelectRow(0);
    p.DelEventExecute();
    EXPECT_EQ(Descriptions(), QStringList({"Charlie", "Alpha"}));
}

TEST_F(RiboPageTest, NewIsEnabledBelowFiftyEvents)
{
    RunAgent();
    QList<EventRecord> events;
    for (int i = 0; i < MaxEvents; ++i)
        events << Event(QByteArray("Event ").append(QByteArray::number(i)).constData());
    WriteEvents(events, 0x5A010000);
    TRiboPage &p = Open();
    EXPECT_EQ(p.EventsList()->topLevelItemCount(), MaxEvents);
    EXPECT_FALSE(Action("AAddEvent")->isEnabled());
    EXPECT_FALSE(Action("ADelEvent")->isEnabled()); // nothing selected yet

    SelectRow(7);
    EXPECT_TRUE(Action("ADelEvent")->isEnabled());
    p.DelEventExecute();
    EXPECT_EQ(p.EventsList()->topLevelItemCount(), MaxEvents - 1);
    EXPECT_TRUE(Action("AAddEvent")->isEnabled());
}

TEST_F(RiboPageTest, TimedRefreshReloadsOnlyWhenTheAgentHoldsAnotherFile)
{
    RunAgent();
    WriteEvents({Event("First")}, 0x5A010000);
    TRiboPage &p = Open();
    // The agent reads the file and writes back the next run it works out: the page catches up.
    ASSERT_TRUE(p.RequestReload());
    EXPECT_TRUE(p.AgentFileChanged());
    ASSERT_TRUE(p.Refresh(true).Ok());
    EXPECT_NE(p.EventsList()->topLevelItem(0)->text(2), "Unknown");
    ASSERT_FALSE(p.AgentFileChanged());

    // The file changed, but the agent still holds the page's: nothing to reload.
    WriteEvents({Event("First"), Event("Second")}, 0x5A020000);
    ASSERT_TRUE(p.Refresh(true).Ok());
    EXPECT_EQ(Rows(), QStringList({"First"}));

    // The agent read the new file (and, a minute on, wrote it back): its stamp differs from the
    // page's, which reloads.
    world.clock().advance(std::chrono::minutes(1));
    ASSERT_TRUE(p.RequestReload());
    EXPECT_TRUE(p.AgentFileChanged());
    ASSERT_TRUE(p.Refresh(true).Ok());
    EXPECT_EQ(Rows(), QStringList({"First", "Second"}));
    EXPECT_EQ(p.Events().Stamp(), ReadEvents().header.stamp);
    EXPECT_FALSE(p.AgentFileChanged());
}

TEST_F(RiboPageTest, SendsNothingWhileTheAgentIsAbsent)
{
    WriteEvents({Event("First")}, 0x5A010000);
    TRiboPage &p = Open();
    EXPECT_TRUE(p.AgentAbsent());
    EXPECT_TRUE(Action("ALoad")->isEnabled());
    EXPECT_FALSE(Action("AUnload")->isEnabled());
    EXPECT_EQ(Rows(), QStringList({"First"}));

    WriteEvents({Event("First"), Event("Second")}, 0x5A020000);
    world.calls().resetCounts();
    EXPECT_FALSE(p.RequestReload());
    EXPECT_FALSE(p.AgentFileChanged());
    ASSERT_TRUE(p.Refresh(true).Ok());
    EXPECT_EQ(Rows(), QStringList({"First"}));
    AnswerDialog(Named("Third", "VOLUMES"));
    p.AddEventExecute();
    EXPECT_EQ(Descriptions(), QStringList({"First", "Second", "Third"}));
    EXPECT_EQ(world.calls().count("request"), 0);
}

TEST_F(RiboPageTest, TimedRefreshWaitsWhileADialogOfThePageIsOpen)
{
    RunAgent();
    WriteEvents({Event("First")}, 0x5A010000);
    TRiboPage &p = Open();
    SelectRow(0);

    qsizetype duringDialog = -1;
    WhenShown<TEventDlg>([&](TEventDlg &dialog) {
        WriteEvents({Event("First"), Event("Second")}, 0x5A020000);
        ASSERT_TRUE(p.RequestReload());
        EXPECT_TRUE(p.Refresh(true).Ok());
        duringDialog = p.Events().Count();
        dialog.reject();
    });
    p.APropertiesExecute();

    EXPECT_EQ(duringDialog, 1);
    // Caught up once the dialog closed.
    EXPECT_EQ(Rows(), QStringList({"First", "Second"}));
}

TEST_F(RiboPageTest, PropertiesChangeTheEventTheDialogWasOpenedOn)
{
    RunAgent();
    WriteEvents({Event("Alpha"), Event("Bravo")}, 0x5A010000);
    TRiboPage &p = Open();
    SelectRow(0);

    // Another console adds an event in front while the dialog is open; the console's untimed
    // refresh reloads the list under the dialog.
    AnswerDialog([](TEventForm &form) { form.Command = QStringLiteral("LOAD ALPHA"); },
                 [&] {
                     WriteEvents({Event("Zulu"), Event("Alpha"), Event("Bravo")}, 0x5A020000);
                     EXPECT_TRUE(p.Refresh(false).Ok());
                 });
    p.APropertiesExecute();

    const auto file = ReadEvents();
    ASSERT_EQ(Descriptions(), QStringList({"Zulu", "Alpha", "Bravo"}));
    EXPECT_EQ(file.records[0].command(), "VOLUMES");
    EXPECT_EQ(file.records[1].command(), "LOAD ALPHA");
    EXPECT_TRUE(messages.empty()) << Texts().join('\n').toStdString();
}

TEST_F(RiboPageTest, PropertiesOfAnEventRemovedMeanwhileAreRefused)
{
    RunAgent();
    WriteEvents({Event("Alpha"), Event("Bravo")}, 0x5A010000);
    TRiboPage &p = Open();
    SelectRow(0);

    AnswerDialog([](TEventForm &form) { form.Command = QStringLiteral("LOAD ALPHA"); },
                 [&] { WriteEvents({Event("Bravo")}, 0x5A020000); });
    p.APropertiesExecute();

    ASSERT_EQ(ReadEvents().records.size(), 1);
    EXPECT_EQ(ReadEvents().records[0].command(), "VOLUMES");
    EXPECT_EQ(ReadEvents().header.stamp, 0x5A020000u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, platform::MessageKind::Error);
    EXPECT_TRUE(messages[0].Text.contains("Alpha")) << messages[0].Text.toStdString();
    EXPECT_EQ(Rows(), QStringList({"Bravo"}));
}

// While a command's dialog or box is open the agent runs an event and notes it in the file;
// the command's save keeps the note.
TEST_F(RiboPageTest, CommandsKeepWhatTheAgentWroteMeanwhile)
{
    struct Case
    {
        const char *name;
        std::function<void(RiboPageTest &, TRiboPage &, std::function<void()>)> run;
        QStringList after;
    } cases[] = {
        {"New",
         [](RiboPageTest &t, TRiboPage &p, std::function<void()> agent) {
             t.AnswerDialog(Named("Gamma", "VOLUMES"), agent);
             p.AddEventExecute();
         },
         {"Alpha", "Bravo", "Gamma"}},
        {"Properties",
         [](RiboPageTest &t, TRiboPage &p, std::function<void()> agent) {
             t.SelectRow(1);
             t.AnswerDialog([](TEventForm &form) { form.Command = QStringLiteral("LOAD B"); },
                            agent);
             p.APropertiesExecute();
         },
         {"Alpha", "Bravo"}},
        {"Remove",
         [](RiboPageTest &t, TRiboPage &p, std::function<void()> agent) {
             t.SelectRow(1);
             t.whileBoxShown = agent;
             p.DelEventExecute();
         },
         {"Alpha"}},
    };
    RunAgent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        WriteEvents({Event("Alpha"), Event("Bravo")}, 0x5A010000);
        TRiboPage &p = Open();
        ASSERT_TRUE(p.RequestReload());
        c.run(*this, p, [this] { WriteEvents({Ran(Event("Alpha")), Event("Bravo")}, 0x5A020000); });
        const auto file = ReadEvents();
        EXPECT_EQ(Descriptions(), c.after);
        ASSERT_FALSE(file.records.isEmpty());
        EXPECT_EQ(file.records[0].lastRun(), (nwc::ribo::DateTime8{2030, 6, 1, 9, 5}));
        EXPECT_EQ(file.records[0].nextRun(), (nwc::ribo::DateTime8{2030, 6, 2, 9, 5}));
    }
}

TEST_F(RiboPageTest, AFailedSaveEndsTheCommandWithoutAskingTheAgent)
{
    RunAgent();
    WriteEvents({Event("Alpha")}, 0x5A010000);
    TRiboPage &p = Open();
    for (const char *call : {"writeFile", "writeAt", "renameFile", "copyFile"})
        world.calls().failAlways(call, nwc::cc::NoCreateRights);
    world.calls().resetCounts();

    AnswerDialog(Named("Bravo", "VOLUMES"));
    p.AddEventExecute();

    EXPECT_EQ(Descriptions(), QStringList({"Alpha"}));
    EXPECT_EQ(Rows(), QStringList({"Alpha"}));
    EXPECT_EQ(world.calls().count("request"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, platform::MessageKind::Error);
}

} // namespace

// A file that turns out to be none keeps the rows read before; the refresh succeeds, so that
// the host keeps the page, and the one box tells of the file.
TEST_F(RiboPageTest, AnEventFileOfAnotherFormatIsToldAndKeepsTheRows)
{
    WriteEvents({Event("Alpha")}, 0x5A010000);
    TRiboPage &p = Open();
    world.file("FS1", EventFile, QByteArray("NOPE").append(QByteArray(200, '\0')));

    const toolpage::TToolResult result = p.Refresh(false);
    EXPECT_TRUE(result.Ok()) << result.Message.toStdString();
    EXPECT_EQ(Texts(), QStringList({"Invalid data file format"}));
    EXPECT_EQ(p.FileProblem(), "Invalid data file format");
    EXPECT_EQ(Rows(), QStringList({"Alpha"}));
}

// Opened on a damaged RIBO.DAT the page tells of it once, however often it is refreshed, and
// stays usable: Unload, the log and New are there, and New replaces the file after asking.
TEST_F(RiboPageTest, ADamagedEventFileIsToldOnceAndNewReplacesItAfterAsking)
{
    RunAgent();
    const QByteArray damaged = QByteArray("NOPE").append(QByteArray(200, '\0'));
    world.file("FS1", EventFile, damaged);
    TRiboPage &p = Open();
    p.show();
    for (const bool timed : {false, true, false, true})
        ASSERT_TRUE(p.Refresh(timed).Ok());
    EXPECT_EQ(Texts(), QStringList({"Invalid data file format"}));
    EXPECT_EQ(p.CurrentSheet(), toolpage::TToolSheet::Control);
    auto *note = p.findChild<QWidget *>(QStringLiteral("FileNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    for (const char *action : {"AUnload", "ALog", "AAddEvent"})
        EXPECT_TRUE(Action(action)->isEnabled()) << action;

    // Asked, and refused: the file stays as it is.
    answer = platform::MessageAnswer::No;
    AnswerDialog(Named("Fresh", "VOLUMES"));
    p.AddEventExecute();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Kind, platform::MessageKind::Confirmation);
    EXPECT_TRUE(messages[1].Text.contains("RIBO.DAT cannot be read: Invalid data file format"))
        << messages[1].Text.toStdString();
    QFile onDisk(QDir(world.volumeFolder("FS1", "SYS")).filePath("SYSTEM/RIBO.DAT"));
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), damaged);
    onDisk.close();

    // Asked, and granted: a new file with the new event alone, which the agent takes.
    answer = platform::MessageAnswer::Yes;
    AnswerDialog(Named("Fresh", "VOLUMES"));
    p.AddEventExecute();
    EXPECT_EQ(messages.size(), 3u) << Texts().join('\n').toStdString();
    EXPECT_EQ(Descriptions(), QStringList({"Fresh"}));
    EXPECT_EQ(Rows(), QStringList({"Fresh"}));
    EXPECT_TRUE(p.FileProblem().isEmpty());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(p.AgentFileChanged());
}

// The run times show whole at their first width, whatever the locale makes of a date and time,
// and a text its column cuts shows whole on hovering.
TEST_F(RiboPageTest, RunTimesShowWholeAndACutTextShowsOnHovering)
{
    EventRecord once =
        Event("Restart print server", "UNLOAD PSERVER", {QDate(2030, 5, 20), {12, 0}});
    once.setKind(nwc::ribo::KindOnce);
    once.setLastRun({2030, 5, 20, 12, 0});
    once.setStatus(nwc::ribo::StatusExpired);
    WriteEvents({Ran(Event("Nightly backup")), once}, 0x5A010000);
    TRiboPage &p = Open();
    p.show();
    QTreeWidget *list = p.EventsList();
    const QAbstractItemView *view = list;
    for (const int column : {2, 3})
        EXPECT_GE(list->columnWidth(column), view->sizeHintForColumn(column)) << column;

    list->setColumnWidth(0, 40);
    const auto tipAt = [list](int Row, int Column) {
        // A tip hides only after a moment; the probe starts from none at all.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qtooltip_label"))
                w->hide();
        const QPoint at = list->visualRect(list->model()->index(Row, Column)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0, 0), "Nightly backup");
    EXPECT_EQ(tipAt(1, 0), "Restart print server");
    EXPECT_EQ(tipAt(1, 3), QString());
    EXPECT_EQ(tipAt(1, 4), QString());
    QToolTip::hideText();
}

TEST_F(RiboPageTest, AStoredDateThatCannotBeIsToldOnce)
{
    EventRecord broken = Event("Broken");
    broken.setStart({2030, 2, 30, 9, 5});
    WriteEvents({broken, Event("Fine")}, 0x5A010000);
    TRiboPage &p = Open();
    EXPECT_EQ(Rows(), QStringList({"Broken", "Fine"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Invalid date: 2030-2-30");
    ASSERT_TRUE(p.Refresh(false).Ok());
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RiboPageTest, KeepsItsColumnsForTheNextPage)
{
    const QString key = QStringLiteral("Software\\Orvek\\Vakstrel\\Scheduler");
    const auto forget = qScopeGuard([&] { platform::deleteKey(platform::Hive::CurrentUser, key); });
    Open();
    EXPECT_EQ(page->EventsList()->columnWidth(1), 150);
    page->EventsList()->setColumnWidth(1, 260);
    page->EventsList()->header()->moveSection(4, 0);
    page.reset();

    TRiboPage next(nullptr);
    EXPECT_EQ(next.EventsList()->columnWidth(1), 260);
    EXPECT_EQ(next.EventsList()->header()->visualIndex(4), 0);
    EXPECT_TRUE(platform::keyExists(platform::Hive::CurrentUser, key));
}

// The commands' keys, pressed in the event list as a user would: Insert and Enter open the
// event dialog under their captions, Delete asks before it removes, F3 shows the log.
TEST_F(RiboPageTest, TheListsKeysRunTheirCommands)
{
    RunAgent();
    WriteEvents({Event("Nightly")}, 0x5A010000);
    TRiboPage &p = Open();
    p.show();
    SelectRow(0);
    // The list has the focus in the active page again once a dialog has closed.
    const auto focusList = [&p] {
        p.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
        p.EventsList()->setFocus();
    };

    struct Case
    {
        Qt::Key Key;
        QString Caption;
    };
    for (const Case &c : {Case{Qt::Key_Insert, QStringLiteral("Create new event")},
                          Case{Qt::Key_Return, QStringLiteral("Reschedule event")}}) {
        focusList();
        QString shown;
        WhenShown<TEventDlg>([&shown](TEventDlg &dialog) {
            shown = dialog.windowTitle();
            dialog.reject();
        });
        QTest::keyClick(p.EventsList(), c.Key);
        EXPECT_EQ(shown, c.Caption);
    }
    EXPECT_EQ(Descriptions(), QStringList({"Nightly"}));

    focusList();
    QString log;
    WhenShown<toolpage::TFileViewForm>([&log](toolpage::TFileViewForm &viewer) {
        log = viewer.windowTitle();
        viewer.reject();
    });
    QTest::keyClick(p.EventsList(), Qt::Key_F3);
    EXPECT_EQ(log, QStringLiteral("Scheduler log"));

    answer = platform::MessageAnswer::No;
    focusList();
    QTest::keyClick(p.EventsList(), Qt::Key_Delete);
    EXPECT_EQ(Texts(), QStringList({"Do you want to delete selected event?"}));
    EXPECT_EQ(Descriptions(), QStringList({"Nightly"}));
}
