// The task commands as a new user reaches them by keys: Server > Advanced > Distribute, console
// commands typed for two servers ticked in the list, OK; the task goes to the work store and the
// task executor kordtask runs it on the servers, which then show the module. Then Server > Quick
// Tasks > Edit Quick Tasks, a quick task created under a name with blanks.

#include "console/Tasks.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "console/uDistributeCommand.h"
#include "console/uTaskListForm.h"
#include "lab/server/Module.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

using namespace console;

// A bound on the executor's run, not a measure of it.
constexpr int Patience = 120'000;

// Plays the task dialogs by keys and runs the real executor in place of the console's own way of
// starting it. The console writes a task under a temporary data folder and calls the starter,
// which records the arguments, runs kordtask on the same lab and folder, and keeps its exit code
// and output. The journeys wait for exitCode to leave -1 and then compare these records with the
// task stores and the lab's module tables. Each test gets its own fixture, so no task or result
// carries over.
class TaskJourney : public JourneyTest
{
protected:
    TaskJourney()
    {
        // Both servers need the module in place before the journey, or the typed LOAD HELLO would
        // have nothing to load.
        lab::server::ModuleHeader hello;
        hello.name = QStringLiteral("HELLO.NLM");
        hello.description = QStringLiteral("Hello");
        hello.majorVersion = 1;
        for (const char *server : {"FS1", "FS2"})
            world.module(QString::fromLatin1(server), QStringLiteral("HELLO.NLM"), hello);
    }

    // Compares the full file name: the command typed is LOAD HELLO, but the entry looked for is
    // HELLO.NLM.
    bool Loaded(const QString &Server)
    {
        for (const auto &m : world.moduleTable(Server))
            if (m.fileName == QLatin1String("HELLO.NLM"))
                return true;
        return false;
    }

    // Takes the dialog in front and not the main window. Without a modal dialog the ASSERT leaves
    // the step before the pointer is used.
    void Picture(TJourney &Journey, const QString &Name)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [Name] {
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(testsupport::saveScreenshot(*dialog, Name + scale).isEmpty())
                << Name.toStdString();
        });
    }

    // Must stay declared before folder and starter. Both use its path, and members are destroyed
    // in reverse order, so the directory is deleted only after those two are gone.
    QTemporaryDir data;
    // Lies directly under the path that the starter hands to the executor as XDG_DATA_HOME, so
    // that both processes work on one set of tasks.
    nw::ScopedSet folder{SetTaskDataFolder, data.path() + QStringLiteral("/nodewarden")};
    QStringList started;
    // -1 means no run has finished yet; the journeys wait for a value of 0 or more.
    int exitCode = -1;
    QString output;
    // The executor is run to its end here, on the journey's lab and data folder, with the
    // arguments the console gives it.
    nw::ScopedSet starter{
        SetTaskStarter,
        TTaskStarter{[this](const QString &, const QStringList &Arguments, const QString &) {
            // Recorded before the process starts, so the arguments can be read even when the start
            // fails.
            started = Arguments;
            QProcess child;
            // Begins with a copy of the test's own environment, so the child keeps everything but
            // the two variables replaced here.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("NODEWARDEN_LAB"), world.folder());
            env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
            child.setProcessEnvironment(env);
            // Error messages land in output too, which the failed checks print.
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral(NW_KORDTASK_PROGRAM), Arguments);
            // exitCode stays -1 here, so a journey waiting for the run can't mistake this for a
            // finished one.
            if (!child.waitForStarted())
                return false;
            // After 120 seconds the child is killed. The wait that follows lets the killed process
            // end before its exit code is read; for one that has already finished it returns at
            // once.
            if (!child.waitForFinished(Patience))
                child.kill();
            child.waitForFinished();
            exitCode = child.exitCode();
            output = QString::fromLocal8Bit(child.readAll());
            return true;
        }}};
};

TEST_F(TaskJourney, ANewUserDistributesAModuleLoadToChosenServers)
{
    Start();
    TJourney journey;
    // Looked up afresh at each call, because the list exists only while the dialog does. Null
    // means the dialog isn't in front.
    auto servers = [] {
        auto *form = ActiveModal<TDistributeCommandForm>();
        return form ? form->findChild<QListWidget *>(QStringLiteral("ServersView")) : nullptr;
    };
    // Gives the names in list order, and an empty list once the dialog has closed.
    auto ticked = [servers] {
        QStringList names;
        if (QListWidget *list = servers())
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked)
                    names.append(list->item(i)->text());
        return names;
    };
    // Space waits until the list has the focus, since it would otherwise go to another control.
    // Space, Down, Space then ticks two neighbouring rows.
    journey.WaitFor(QStringLiteral("the console on FS1"), [this] { return Idle(); })
        .Keys(QStringLiteral("Alt+S"), [this] { return Idle(); })
        .Keys(QStringLiteral("A"))
        .Keys(QStringLiteral("T"))
        .WaitFor(QStringLiteral("the distribution dialog"),
                 [] { return ActiveModal<TDistributeCommandForm>() != nullptr; })
        .Keys(QStringLiteral("Tab"))
        .Type(QStringLiteral("LOAD HELLO"),
              [] { return qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()); })
        .Keys(QStringLiteral("Alt+L"))
        .WaitFor(
            QStringLiteral("the list of servers"),
            [servers] { return servers() && servers()->isVisible() && servers()->count() >= 2; })
        .Keys(QStringLiteral("Tab"))
        .Keys(QStringLiteral("Space"), [servers] { return servers()->hasFocus(); })
        .Keys(QStringLiteral("Down"))
        .Keys(QStringLiteral("Space"))
        .WaitFor(QStringLiteral("two servers ticked"), [ticked] { return ticked().size() == 2; });
    Picture(journey, QStringLiteral("kord-distribute"));
    QStringList chosen;
    // Read before Return closes the dialog, as ticked() would be empty afterwards. chosen is held
    // by reference, so it must live until Run() is done.
    journey.Then(QStringLiteral("the servers chosen"), [&] { chosen = ticked(); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the executor's run"), [this] { return exitCode >= 0 && Idle(); })
        .Then(QStringLiteral("each chosen server shows the module"), [&] {
            EXPECT_EQ(exitCode, 0) << output.toStdString();
            // The current server comes first, then /W with the name under which the work store
            // holds the task. The quick task in the other journey is passed without /W.
            EXPECT_EQ(started, (QStringList{"FS1", "/W", "WorkTask"}));
            const auto task = WorkStore().LoadTask("WorkTask");
            EXPECT_TRUE(task->Temporary);
            EXPECT_FALSE(task->Active);
            // Compares order as well as names, so the task must keep the servers as the list
            // showed them.
            EXPECT_EQ(task->Servers, chosen);
            // Checks each server twice: in the lab's module table, and in the executor's report,
            // for example "FS1: done".
            for (const QString &server : chosen) {
                EXPECT_TRUE(Loaded(server)) << server.toStdString();
                EXPECT_TRUE(output.contains(server + QStringLiteral(": done")))
                    << output.toStdString();
            }
        });
    EXPECT_TRUE(journey.Run());
    // The rerun at double scale finds atDoubleScale() true and skips this block, so it happens
    // once.
    if (!testsupport::atDoubleScale()) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

TEST_F(TaskJourney, ANewUserCreatesAQuickTaskWithBlanksInItsName)
{
    Start();
    TJourney journey;
    journey.WaitFor(QStringLiteral("the console on FS1"), [this] { return Idle(); })
        .Keys(QStringLiteral("Alt+S"), [this] { return Idle(); })
        .Keys(QStringLiteral("A"))
        .Keys(QStringLiteral("Q"))
        .Keys(QStringLiteral("E"))
        .WaitFor(QStringLiteral("the quick-task list, empty"),
                 [] { return ActiveModal<TTaskListForm>() != nullptr; });
    Picture(journey, QStringLiteral("kord-quick-tasks-empty"));
    journey.Keys(QStringLiteral("Insert"))
        .WaitFor(QStringLiteral("the name box"),
                 [] { return ActiveModal<QInputDialog>() != nullptr; })
        .Type(QStringLiteral("Load hello"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the distribution dialog"),
                 [] { return ActiveModal<TDistributeCommandForm>() != nullptr; })
        .Keys(QStringLiteral("Tab"))
        .Type(QStringLiteral("LOAD HELLO"),
              [] { return qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()); })
        .Keys(QStringLiteral("Alt+T"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the new row"),
                 [] {
                     // The list is the active modal again only when the distribution dialog has
                     // closed, so this waits for that and for the new row together.
                     auto *list = ActiveModal<TTaskListForm>();
                     return list && list->View()->topLevelItemCount() == 1;
                 })
        .Then(QStringLiteral("the row says what the task does"), [] {
            QTreeWidgetItem *row = ActiveModal<TTaskListForm>()->View()->topLevelItem(0);
            EXPECT_EQ(row->text(0), QStringLiteral("Load hello"));
            EXPECT_EQ(row->text(1), QStringLiteral("Command"));
            // No server was ticked in this journey, so the row shows "<active>" in place of names,
            // and the run below is expected on the current server, FS1.
            EXPECT_EQ(row->text(2), QStringLiteral("<active>"));
            EXPECT_TRUE(TaskStore().TaskExists("Load hello"));
        });
    Picture(journey, QStringLiteral("kord-quick-tasks"));
    // The list has to be closed first, as the menu keys are meant for the main window. Return then
    // takes the entry highlighted in the Quick Tasks submenu, where E opened the editor before.
    journey.Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the main window"), [this] { return Idle(); })
        .Keys(QStringLiteral("Alt+S"))
        .Keys(QStringLiteral("A"))
        .Keys(QStringLiteral("Q"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the quick task's run"), [this] { return exitCode >= 0 && Idle(); })
        .Then(QStringLiteral("the name reached the executor as one argument"), [this] {
            // Two arguments are expected. Had the name been split at its blank, there would be
            // three: "FS1", "Load" and "hello".
            EXPECT_EQ(started, (QStringList{"FS1", "Load hello"}));
            EXPECT_EQ(exitCode, 0) << output.toStdString();
            EXPECT_TRUE(Loaded(QStringLiteral("FS1")));
        });
    EXPECT_TRUE(journey.Run());
}

} // namespace
} // namespace journeys
