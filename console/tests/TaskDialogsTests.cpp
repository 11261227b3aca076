// The distribution dialog and the quick-task list without a user: the dialog's controls to a
// task and back, and the list's create, rename and delete with scripted answers.

#include "console/Tasks.h"
#include "console/uDistributeCommand.h"
#include "console/uTaskListForm.h"
#include "nw/Hook.h"
#include "platform/MessageBox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

using namespace console;

namespace {

// Searches all descendants by object name and type, so both must match. The check does not stop
// the test, and a null pointer goes back to the caller, most of whom use it straight away.
template <typename T> T *Child(QWidget &Parent, const char *Name)
{
    T *child = Parent.findChild<T *>(QString::fromLatin1(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

// Takes a task through a fresh form in the order the form is used: server lists, reset, then the
// task. LEGACY is always offered as a server that is not attached. The form is gone on return, so
// the task made must not depend on its widgets.
std::unique_ptr<TTaskObject> RoundTrip(const TTaskObject &Task, const QStringList &Attached)
{
    TDistributeCommandForm form;
    form.SetServers(Attached, {QStringLiteral("LEGACY")});
    form.PrepareNew();
    form.LoadFromTask(&Task);
    return form.MakeTask();
}

} // namespace

// Three tasks cover the three kinds and the three server choices together: active, connected (not
// active, no servers named) and selected (not active, servers named). Most fields are set away
// from plain values so that one lost on the way shows up.
TEST(DistributeForm, EveryKindAndServerChoiceComesBack)
{
    TTaskCommand active;
    active.Name = QStringLiteral("A");
    active.Commands = {QStringLiteral("CONFIG"), QStringLiteral("MODULES")};
    TTaskNLM connected;
    connected.Name = QStringLiteral("B");
    connected.Active = false;
    connected.Source = QStringLiteral("/tmp/HELLO.NLM");
    connected.Destination = QStringLiteral("SYS:SYSTEM");
    connected.Reload = true;
    connected.CloseWindow = true;
    TTaskSoftware selected;
    selected.Name = QStringLiteral("C");
    selected.Active = false;
    // The lists offer FS1, FS2 and LEGACY, so GONE comes back only if the form keeps names it has
    // no row for.
    selected.Servers = {QStringLiteral("FS2"), QStringLiteral("GONE")}; // GONE is in no list
    selected.Source = QStringLiteral("/srv/app");
    selected.Destination = QStringLiteral("SYS:APP");
    selected.Masks = QStringLiteral("*.EXE");
    selected.IncludeSubdirectories = false;
    selected.CreateDestination = false;
    selected.Commands = {QStringLiteral("SEARCH ADD SYS:APP")};
    selected.Temporary = true;

    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (const TTaskObject *task :
         {static_cast<TTaskObject *>(&active), static_cast<TTaskObject *>(&connected),
          static_cast<TTaskObject *>(&selected)}) {
        const std::unique_ptr<TTaskObject> back = RoundTrip(*task, {"FS1", "FS2"});
        ASSERT_NE(back, nullptr);
        // Casting const away is allowed here because the three tasks are non-const locals.
        // Temporary is changed for the comparison only and put back afterwards.
        TTaskObject &expected = const_cast<TTaskObject &>(*task);
        const bool temporary = expected.Temporary;
        expected.Temporary = false; // the dialog makes a task to keep
        // Compares what a save would write, so a field added to the file format is covered without
        // a new check; hex keeps a mismatch readable.
        EXPECT_EQ(TaskFileBytes(*back).toHex(), TaskFileBytes(expected).toHex())
            << task->Name.toStdString();
        EXPECT_EQ(back->Name, task->Name);
        expected.Temporary = temporary;
    }
}

TEST(DistributeForm, EditingShowsTheChoiceAndKeepsTheKind)
{
    TTaskNLM task;
    // Not active and without servers, which the form must show as the connected choice.
    task.Active = false;
    TDistributeCommandForm form;
    form.SetServers({"FS1"}, {"FS1", "LEGACY"});
    form.PrepareNew();
    auto *operation = Child<QComboBox>(form, "OperationBox");
    auto *servers = Child<QListWidget>(form, "ServersView");
    EXPECT_TRUE(operation->isEnabled());
    // FS1 is in both lists, so three names given make two rows, the attached one first.
    EXPECT_EQ(servers->count(), 2) << "an attached server is not listed twice";
    EXPECT_EQ(servers->item(1)->text(), QStringLiteral("LEGACY"));
    form.LoadFromTask(&task);
    // The kind can be chosen for a new task but is locked once an existing one is loaded; the
    // module task is entry 1.
    EXPECT_FALSE(operation->isEnabled());
    EXPECT_EQ(operation->currentIndex(), 1);
    EXPECT_TRUE(Child<QRadioButton>(form, "rbConnected")->isChecked());
    // The form is never shown, so isVisible() would be false for every child; isHidden() tells
    // whether this one was hidden on purpose.
    EXPECT_TRUE(servers->isHidden());
}

// An empty Problem() means the input can be accepted. Each step repairs one problem or causes the
// next, so the text must be worked out anew from the controls at each call.
TEST(DistributeForm, ProblemsKeepTheDialogOpen)
{
    TDistributeCommandForm form;
    form.SetServers({"FS1", "FS2"}, {});
    form.PrepareNew();
    EXPECT_FALSE(form.Problem().isEmpty()) << "no commands";
    // The blank line at the end must not become a command: the task made below holds CONFIG alone.
    Child<QPlainTextEdit>(form, "CmdMemo")->setPlainText(QStringLiteral("CONFIG\n\n"));
    EXPECT_TRUE(form.Problem().isEmpty());
    Child<QRadioButton>(form, "rbSelected")->setChecked(true);
    EXPECT_FALSE(form.Problem().isEmpty()) << "no server ticked";
    // Row 1 is FS2, the only server expected in the task.
    Child<QListWidget>(form, "ServersView")->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.Problem().isEmpty());
    const auto task = form.MakeTask();
    // The cast to a reference throws if the form made another kind of task, so the kind is checked
    // as well.
    EXPECT_EQ(dynamic_cast<TTaskCommand &>(*task).Commands, QStringList{"CONFIG"});
    EXPECT_EQ(task->Servers, QStringList{"FS2"});
}

// Each test gets its own task folder holding one saved task, Nightly, and a message handler that
// answers in place of a user. A test queues answers in the order the messages will come and then
// checks the texts collected.
class TaskListTest : public ::testing::Test
{
protected:
    // The store's path comes from dir, so dir must stay declared before store.
    TaskListTest() : store(dir.path() + QStringLiteral("/TASKS"), false)
    {
        TTaskCommand task;
        task.Name = QStringLiteral("Nightly");
        task.Commands = {QStringLiteral("CONFIG")};
        store.SaveTask(task);
    }

    QTemporaryDir dir;
    TTaskBase store;
    QStringList messages;
    QList<platform::MessageAnswer> answers;
    // With no answer left the cautious one is given, so an unexpected message does not stop the
    // run but still shows in the count. Declared after messages and answers so that it goes before
    // the lists its lambda uses.
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons buttons) {
            messages.append(text);
            return answers.isEmpty() ? platform::cautiousAnswer(buttons) : answers.takeFirst();
        }};
};

TEST_F(TaskListTest, CreatingUnderATakenNameAsksAndAddsNoSecondRow)
{
    TTaskListForm list(store);
    ASSERT_EQ(list.View()->topLevelItemCount(), 1);
    // "../up" is refused and acknowledged with Ok; the first Nightly is answered No, so another
    // name is asked for; the second is answered Yes and replaces the task. That makes three
    // messages and leaves one name unused.
    QStringList names{"../up", "Nightly", "Nightly", "Nightly"};
    answers = {platform::MessageAnswer::Ok, platform::MessageAnswer::No,
               platform::MessageAnswer::Yes};
    list.SetNamePrompt([&](QWidget *) -> std::optional<QString> {
        if (names.isEmpty())
            return std::nullopt;
        return names.takeFirst();
    });
    // Stands in for running the dialog: it fills in the form and returns true as if accepted.
    list.SetFormRunner([](TDistributeCommandForm &form) {
        Child<QPlainTextEdit>(form, "CmdMemo")->setPlainText(QStringLiteral("MODULES"));
        return true;
    });
    list.CreateTask();
    ASSERT_EQ(messages.size(), 3) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages[0].contains(QLatin1String("cannot hold")))
        << "a name that leaves its folder";
    EXPECT_TRUE(messages[1].contains(QLatin1String("exists already")));
    EXPECT_EQ(names.size(), 1) << "No asked for another name";
    EXPECT_EQ(list.View()->topLevelItemCount(), 1) << "no second row";
    // The saved task held CONFIG, so MODULES proves that Yes replaced the file and not just the
    // row.
    EXPECT_EQ(dynamic_cast<TTaskCommand &>(*store.LoadTask("Nightly")).Commands,
              QStringList{"MODULES"});
    // Where "../up" would have landed, one level above TASKS.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/up.tsk")));
}

TEST_F(TaskListTest, AFailedRenameSaysSoAndTheRowKeepsItsName)
{
    TTaskCommand other;
    other.Name = QStringLiteral("Weekly");
    // Saved before the list is built, so that the list finds both tasks when it reads the store.
    store.SaveTask(other);
    TTaskListForm list(store);
    QTreeWidgetItem *nightly = list.View()->topLevelItem(0);
    ASSERT_EQ(nightly->text(0), QStringLiteral("Nightly"));
    // One name is taken by another task, the other cannot be a file name because of its slash.
    const QString cases[] = {QStringLiteral("Weekly"), QStringLiteral("a/b")};
    for (const QString &name : cases) {
        messages.clear();
        // Setting the text raises the same change signal as an edit. Putting the old name back
        // changes the item again, and the single message shows that this second change is not
        // taken for another rename.
        nightly->setText(0, name); // as the row's editor ends
        EXPECT_EQ(messages.size(), 1) << name.toStdString();
        EXPECT_EQ(nightly->text(0), QStringLiteral("Nightly"));
        EXPECT_TRUE(store.TaskExists("Nightly"));
    }
    // The same row is still usable after two refusals, and a good rename moves the task: the old
    // name is gone from the store.
    nightly->setText(0, QStringLiteral("Every night"));
    EXPECT_EQ(nightly->text(0), QStringLiteral("Every night"));
    EXPECT_TRUE(store.TaskExists("Every night"));
    EXPECT_FALSE(store.TaskExists("Nightly"));
}

TEST_F(TaskListTest, DeleteAsksAndAFailedDeleteKeepsTheRow)
{
    TTaskListForm list(store);
    QTreeWidgetItem *row = list.View()->topLevelItem(0);
    answers = {platform::MessageAnswer::No};
    list.DeleteTask(row);
    EXPECT_EQ(list.View()->topLevelItemCount(), 1);
    // With the file gone the delete must fail after the Yes. The second answer queued below
    // acknowledges the message that reports it.
    QFile::remove(store.FilePath("Nightly")); // gone behind the list's back
    answers = {platform::MessageAnswer::Yes, platform::MessageAnswer::Ok};
    messages.clear();
    list.DeleteTask(row);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(list.View()->topLevelItemCount(), 1) << "the failure is shown, not hidden";
}

TEST_F(TaskListTest, ADamagedTaskFileIsListedAsDamaged)
{
    // Written past the store, which would only save a well-formed task. The folder is there
    // because the fixture has saved Nightly.
    QFile file(store.FilePath("Broken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    TTaskListForm list(store);
    ASSERT_EQ(list.View()->topLevelItemCount(), 2);
    // Broken sorts before Nightly, so it is row 0.
    QTreeWidgetItem *broken = list.View()->topLevelItem(0);
    EXPECT_EQ(broken->text(1), QStringLiteral("Damaged"));
    EXPECT_TRUE(broken->text(2).contains(QLatin1String("Broken.tsk")));
    // No form runner is set, so the edit has to end with the message and never reach the dialog.
    list.EditTask(broken);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("Invalid task file signature")));
}
