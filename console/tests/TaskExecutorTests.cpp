// The task executor kordtask run as a child process on the test's lab: a task saved as the
// console saves it runs on the servers it names, each reported done or failed, and the exit
// code says whether every one did the work.

#include "ServerWorld.h"
#include "console/Tasks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace console;

namespace {

// The header of a small module the tasks load.
inline lab::server::ModuleHeader HelloModule()
{
    lab::server::ModuleHeader header;
    // The tasks say LOAD HELLO without the extension, while the module table is searched for this
    // full name.
    header.name = QStringLiteral("HELLO.NLM");
    header.description = QStringLiteral("Hello");
    header.majorVersion = 1;
    return header;
}

// A bound on the child's run, not a measure of it.
constexpr int Patience = 120'000;

// What the child left behind. The tests expect exit code 0 when every server did the work, 1 when
// at least one failed, and 2 when the task itself could not be read.
struct TRun
{
    int ExitCode = -1;
    QString Output;
};

// Two servers that both have HELLO.NLM at hand but not loaded, so finding it loaded later proves
// that the task ran there. Test and child share nothing but folders: the task files and logs under
// data, and the lab's own folder.
class TaskExecutorTest : public console::testing::ServerWorldTest
{
protected:
    TaskExecutorTest()
    {
        Server("FS1", 5, 0);
        Server("FS2", 4, 11);
        for (const char *server : {"FS1", "FS2"})
            world.module(server, "HELLO.NLM", HelloModule());
    }

    // The child is given data.path() as XDG_DATA_HOME and must arrive at this same folder, so the
    // two have to change together.
    QString DataFolder() const { return data.path() + QStringLiteral("/nodewarden"); }

    void Save(const TTaskBase &Store, const TTaskObject &Task) { Store.SaveTask(Task); }
    // Opened anew at each call; what lasts is the files on disk, which the child reads. The flag
    // tells the kept tasks here from the temporary ones in Work(), and must agree with the one
    // passed to TaskExecutorArguments.
    TTaskBase Tasks() const { return TTaskBase(DataFolder() + QStringLiteral("/TASKS"), false); }
    TTaskBase Work() const { return TTaskBase(DataFolder() + QStringLiteral("/WORK"), true); }

    TRun Run(const QStringList &Arguments)
    {
        QProcess child;
        // Starts from the test's own environment so that the child still finds its libraries, then
        // points it at the lab and at the temporary data folder instead of the user's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODEWARDEN_LAB"), world.folder());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        child.setProcessEnvironment(env);
        // Error output joins the normal output, so a failure text is found whichever stream it was
        // written to.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(NW_KORDTASK_PROGRAM), Arguments);
        EXPECT_TRUE(child.waitForStarted());
        if (!child.waitForFinished(Patience)) {
            // kill() only asks for the end; the second wait lets the process finish before its
            // exit code and output are read.
            child.kill();
            child.waitForFinished();
            // Records a failure without returning, as FAIL() cannot be used in a function that
            // returns a value.
            ADD_FAILURE() << "kordtask still runs";
        }
        return {child.exitCode(), QString::fromLocal8Bit(child.readAll())};
    }

    bool Loaded(const char *Server, const char *File)
    {
        // Asks the lab after the child has ended, so the answer shows what the child did and not
        // what it printed.
        for (const auto &m : world.moduleTable(QString::fromLatin1(Server)))
            if (m.fileName == QLatin1String(File))
                return true;
        return false;
    }

    QTemporaryDir data;
};

TEST_F(TaskExecutorTest, TaskOnChosenServersLoadsTheModuleOnEach)
{
    TTaskCommand task;
    task.Name = QStringLiteral("Load hello everywhere"); // blanks: still one argument
    task.Active = false;
    task.Servers = {QStringLiteral("FS1"), QStringLiteral("FS2")};
    task.Commands = {QStringLiteral("LOAD HELLO")};
    Save(Tasks(), task);

    // FS1 is passed as the server, but the task names its own two, and those count: FS2 loads the
    // module as well.
    const TRun run = Run(TaskExecutorArguments("FS1", false, task.Name));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QLatin1String("FS1: Console command(s) executed")));
    EXPECT_TRUE(run.Output.contains(QLatin1String("FS2: done")));
    EXPECT_TRUE(Loaded("FS1", "HELLO.NLM"));
    EXPECT_TRUE(Loaded("FS2", "HELLO.NLM"));
    // The log is named after the task, blanks included.
    QFile log(DataFolder() + QStringLiteral("/LOGS/Load hello everywhere.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("FS2: done"));
}

TEST_F(TaskExecutorTest, UnreachableServerFailsAndTheOthersAreDone)
{
    TTaskCommand task;
    // Temporary tasks need no name from a user; the store supplies one not yet in use.
    task.Name = Work().UniqueWorkName();
    task.Temporary = true;
    task.Active = false;
    // The unreachable server stands in the middle, so FS2 being done shows that the run goes on
    // after a failure. Two of three succeed, and one failure is enough for exit code 1.
    task.Servers = {QStringLiteral("FS1"), QStringLiteral("GONE"), QStringLiteral("FS2")};
    task.Commands = {QStringLiteral("LOAD HELLO")};
    Save(Work(), task);

    const TRun run = Run(TaskExecutorArguments("FS1", true, task.Name));
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QLatin1String("GONE: failed"))) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QLatin1String("FS1: done")));
    EXPECT_TRUE(run.Output.contains(QLatin1String("FS2: done")));
    EXPECT_TRUE(run.Output.contains(QLatin1String("2 of 3 server(s) done")));
    EXPECT_TRUE(Loaded("FS1", "HELLO.NLM"));
    EXPECT_TRUE(Loaded("FS2", "HELLO.NLM"));
}

TEST_F(TaskExecutorTest, ActiveTaskRunsOnTheNamedServerOnly)
{
    TTaskCommand task;
    task.Name = QStringLiteral("Here");
    task.Commands = {QStringLiteral("LOAD HELLO")};
    Save(Tasks(), task);
    // The task keeps the default server choice and names no server, so the first argument alone
    // decides where it runs.
    const TRun run = Run({QStringLiteral("FS2"), task.Name});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_FALSE(Loaded("FS1", "HELLO.NLM"));
    EXPECT_TRUE(Loaded("FS2", "HELLO.NLM"));
}

TEST_F(TaskExecutorTest, AFailingServerOrADamagedTaskIsNoSuccess)
{
    TTaskNLM task;
    task.Name = QStringLiteral("Broken");
    // The server can be reached but the file to copy does not exist, so here the work fails and
    // not the connection.
    task.Source = data.path() + QStringLiteral("/NOSUCH.NLM");
    task.Destination = QStringLiteral("SYS:SYSTEM");
    Save(Tasks(), task);
    TRun run = Run({QStringLiteral("FS1"), task.Name});
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QLatin1String("FS1: failed"))) << run.Output.toStdString();

    // The raw bytes bypass the store, and the file can be created because saving the first task
    // has already made the folder.
    QFile damaged(Tasks().FilePath(QStringLiteral("Damaged")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("39127156000000000500"));
    damaged.close();
    run = Run({QStringLiteral("FS1"), QStringLiteral("Damaged")});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Output.contains(QLatin1String("\"Damaged.tsk\" is damaged")))
        << run.Output.toStdString();
    // A task that does not exist ends with the same code as a damaged one, which keeps both apart
    // from a failure on a server.
    run = Run({QStringLiteral("FS1"), QStringLiteral("Missing")});
    EXPECT_EQ(run.ExitCode, 2);
}

} // namespace
