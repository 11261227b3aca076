// Tasks: the task file's bytes, the reader's refusals, names, the stores, the servers text and
// what a task does on lab servers.

#include "ServerWorld.h"
#include "console/Tasks.h"
#include "nw/NwClient.h"
#include "nwclient/Types.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace console;

namespace {

// The header of a small module the tasks load.
inline lab::server::ModuleHeader HelloModule()
{
    // Fields not set here keep the defaults of ModuleHeader. The file name must match the one the
    // lab tests register and look for.
    lab::server::ModuleHeader header;
    header.name = QStringLiteral("HELLO.NLM");
    header.description = QStringLiteral("Hello");
    header.majorVersion = 1;
    return header;
}

QByteArray Hex(const char *Text)
{
    // fromHex skips characters that are not hex digits, so a test may split its digits over
    // several literals.
    return QByteArray::fromHex(Text);
}

} // namespace

// Fixes the layout other tests patch by offset. Integers are little-endian: three lines give
// 03000000. A string is a two-byte length and its bytes: CONFIG is 0600 and then six bytes. The
// name "T" appears nowhere in the bytes, so a task's name has to come from its file.
TEST(TaskFile, CommandTaskHasTheGoldenBytes)
{
    TTaskCommand task;
    task.Name = QStringLiteral("T");
    // The empty last line is kept and counted: it is written as the bare length 0000 and brings
    // the count to three.
    task.Commands = {QStringLiteral("CONFIG"), QStringLiteral("MODULES"), QString()};
    // Signature, kind 0, no servers, Active, Temporary, CloseWindow, three lines.
    EXPECT_EQ(TaskFileBytes(task).toHex(), Hex("39127156"
                                               "00000000"
                                               "00000000"
                                               "010000"
                                               "03000000"
                                               "0600434f4e464947"
                                               "07004d4f44554c4553"
                                               "0000")
                                               .toHex());
}

// Saves, reads and saves again. Comparing the two byte arrays also covers the fields of one kind
// that the loop's own checks do not name.
TEST(TaskFile, EveryKindComesBackAsItWasSaved)
{
    TTaskCommand command;
    command.Commands = {QStringLiteral("LOAD HELLO")};
    command.Servers = {QStringLiteral("FS1"), QStringLiteral("FS 2")};
    command.Active = false;
    command.CloseWindow = true;
    TTaskNLM module;
    module.Source = QStringLiteral("/home/ann/HELLO.NLM");
    module.Destination = QStringLiteral("SYS:SYSTEM");
    module.Reload = true;
    module.AddToAutoexec = true;
    module.Temporary = true;
    TTaskSoftware software; // the defaults: "*.*", both flags set
    software.Commands = {QStringLiteral("SEARCH ADD SYS:APP")};
    software.Source = QStringLiteral("/srv/app");
    // Letters outside ASCII take more than one byte in UTF-8, so here a string's length in
    // characters and in bytes can differ.
    software.Destination = QStringLiteral("SYS:APP äö");

    // The casts give the braced list one element type; three different pointer types would not let
    // the loop deduce it.
    for (const TTaskObject *task :
         {static_cast<TTaskObject *>(&command), static_cast<TTaskObject *>(&module),
          static_cast<TTaskObject *>(&software)}) {
        const QByteArray bytes = TaskFileBytes(*task);
        const auto back = TaskFromBytes(bytes, QStringLiteral("X.tsk"));
        ASSERT_EQ(back->Kind(), task->Kind());
        EXPECT_EQ(TaskFileBytes(*back), bytes) << task->Description().toStdString();
        EXPECT_EQ(back->Servers, task->Servers);
        EXPECT_EQ(back->Active, task->Active);
        EXPECT_EQ(back->Temporary, task->Temporary);
        EXPECT_EQ(back->CloseWindow, task->CloseWindow);
    }
    // Equal bytes alone would not show a field that the writer leaves out, so the software task's
    // own fields are compared one by one.
    const auto back = TaskFromBytes(TaskFileBytes(software), QStringLiteral("X.tsk"));
    // The cast to a reference throws std::bad_cast if the reader made another kind. copy refers
    // into the object that back owns, so back has to stay alive.
    const auto &copy = dynamic_cast<const TTaskSoftware &>(*back);
    EXPECT_EQ(copy.Masks, QStringLiteral("*.*"));
    EXPECT_TRUE(copy.IncludeSubdirectories);
    EXPECT_TRUE(copy.CreateDestination);
    EXPECT_EQ(copy.Destination, QStringLiteral("SYS:APP äö"));
}

TEST(TaskFile, DamagedFilesAreRefusedByName)
{
    TTaskCommand task;
    task.Commands = {QStringLiteral("CONFIG")};
    // The offsets patched below count on this exact task: signature at 0, kind at 4, server count
    // at 8, the three flags at 12 to 14, line count at 15, the first line's length at 19 and its
    // text at 21. That makes 27 bytes with CONFIG.
    const QByteArray good = TaskFileBytes(task);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    };
    QByteArray badBool = good;
    // Offset 12 is the Active flag, after three four-byte fields.
    badBool[12] = 2;
    QByteArray hugeCount = good;
    // Little-endian ffffff7f is 2147483647, the largest signed 32-bit count. The reader has to
    // refuse it from the bytes left, not try to read that many lines.
    hugeCount.replace(15, 4, Hex("ffffff7f"));
    QByteArray negativeCount = good;
    // With all bits set, the server count reads as -1 in a signed 32-bit integer.
    negativeCount.replace(8, 4, Hex("ffffffff"));
    QByteArray longString = good;
    // The length becomes 255 while only the six bytes of CONFIG follow.
    longString.replace(19, 2, Hex("ff00"));
    // Each row damages one place, so its message shows which check refused it. For example,
    // left(13) keeps the Active flag at offset 12 and ends right before Temporary, and dropping
    // the last byte cuts CONFIG to five of its six characters.
    const Case cases[] = {
        {"empty", QByteArray(), "Invalid task file signature"},
        {"short signature", Hex("3912"), "Invalid task file signature"},
        {"other signature", Hex("3912715700000000"), "Invalid task file signature"},
        {"kind 3", Hex("3912715603000000"), "Invalid task type"},
        {"kind -1", Hex("39127156ffffffff"), "Invalid task type"},
        {"cut in the flags", good.left(13), "ends inside the Temporary flag"},
        {"cut in a line", good.left(good.size() - 1), "ends inside the commands"},
        {"flag 2", badBool, "the Active flag is neither 0 nor 1"},
        {"count past the end", hugeCount, "the commands counts 2147483647 lines"},
        {"negative count", negativeCount, "the server list counts -1 lines"},
        {"string past the end", longString, "ends inside the commands"},
        {"bytes after the task", good + "x", "bytes follow the task"},
    };
    for (const Case &c : cases) {
        try {
            TaskFromBytes(c.bytes, QStringLiteral("NIGHTLY.tsk"));
            // Reached only when the reader accepted the bytes; without it a damaged file that was
            // read would pass unnoticed.
            ADD_FAILURE() << c.what << ": read";
        } catch (const ETaskFileError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("\"NIGHTLY.tsk\""))) << c.what;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message)))
                << c.what << ": " << e.Message().toStdString();
        }
    }
}

TEST(TaskFile, ATextTooLongForItsLengthIsRefusedOnSave)
{
    QTemporaryDir dir;
    const TTaskBase store(dir.path(), false);
    TTaskCommand task;
    task.Name = QStringLiteral("BIG");
    // 65535 is the largest value a two-byte length can hold.
    task.Commands = {QString(0xFFFF, QLatin1Char('x'))};
    EXPECT_NO_THROW(store.SaveTask(task)) << "65535 bytes fit";
    // One character more needs a 17th bit; cut to two bytes, the length would be written as 0.
    task.Commands = {QString(0x10000, QLatin1Char('x'))};
    EXPECT_THROW(store.SaveTask(task), ETaskFileError);
    // The refused save must not have truncated or replaced the file of the first one: 21 bytes
    // before the text plus 65535 make 65556.
    QFile file(store.FilePath(task.Name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 4 + 4 + 4 + 3 + 4 + 2 + 0xFFFF) << "the old file stays";
}

TEST(TaskNames, NamesThatLeaveTheirFolderAreRefused)
{
    struct Case
    {
        QString name;
        bool ok;
    };
    // An empty error text means the name is accepted. A single dot inside a name is fine, as in
    // v1.2, but a leading dot or two dots in a row are not. The last row is one character over the
    // limit.
    const Case cases[] = {
        {QStringLiteral("Nightly"), true},
        {QStringLiteral("Update all servers"), true},
        {QStringLiteral("v1.2"), true},
        {QString(), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a..b"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("C:x"), false},
        {QStringLiteral(" lead"), false},
        {QStringLiteral("trail "), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("tab\there"), false},
        {QString(MaxTaskNameLength + 1, QLatin1Char('a')), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskNameError(c.name).isEmpty(), c.ok) << c.name.toStdString();

    QTemporaryDir dir;
    // The store sits one level below the temporary folder, so "../escaped" would land in that
    // folder itself, where the check below looks for it.
    const TTaskBase store(dir.path() + QStringLiteral("/TASKS"), false);
    TTaskCommand task;
    task.Name = QStringLiteral("../escaped");
    EXPECT_THROW(store.SaveTask(task), ETaskFileError);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escaped.tsk")));
    EXPECT_THROW(store.LoadTask(task.Name), ETaskFileError);
}

TEST(TaskStores, ListRenameDeleteAndWorkNames)
{
    QTemporaryDir dir;
    const TTaskBase store(dir.path() + QStringLiteral("/WORK"), true);
    EXPECT_TRUE(store.ListTasks().isEmpty()) << "a missing folder lists nothing";
    EXPECT_EQ(store.UniqueWorkName(), QStringLiteral("WorkTask"));
    TTaskCommand task;
    // UniqueWorkName only proposes a name. It counts as taken once a task is saved under it, which
    // is why each save here moves the next proposal on: WorkTask, WorkTask1, WorkTask2.
    task.Name = store.UniqueWorkName();
    store.SaveTask(task);
    EXPECT_EQ(store.UniqueWorkName(), QStringLiteral("WorkTask1"));
    task.Name = QStringLiteral("WorkTask1");
    store.SaveTask(task);
    EXPECT_EQ(store.UniqueWorkName(), QStringLiteral("WorkTask2"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. The list must pass over it, as it is no task file.
    QFile(dir.path() + QStringLiteral("/WORK/notes.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(store.ListTasks(), (QStringList{"WorkTask", "WorkTask1"}));

    // A rename onto a taken name, or of a task that is not there, says so and changes nothing.
    EXPECT_THROW(store.RenameTask("WorkTask", "WorkTask1"), ETaskFileError);
    EXPECT_THROW(store.RenameTask("Nothing", "Other"), ETaskFileError);
    EXPECT_THROW(store.RenameTask("WorkTask", "../x"), ETaskFileError);
    EXPECT_EQ(store.ListTasks(), (QStringList{"WorkTask", "WorkTask1"}));
    store.RenameTask("WorkTask", "Daily check");
    EXPECT_EQ(store.ListTasks(), (QStringList{"Daily check", "WorkTask1"}));
    // The saved bytes hold no name, so the loaded task shows the new one without its content being
    // rewritten.
    EXPECT_EQ(store.LoadTask("Daily check")->Name, QStringLiteral("Daily check"));
    store.DeleteTask("Daily check");
    EXPECT_THROW(store.DeleteTask("Daily check"), ETaskFileError) << "a failed delete says so";
    EXPECT_EQ(store.ListTasks(), (QStringList{"WorkTask1"}));
}

TEST(TaskStores, TheExecutorTakesTheNameAsOneArgument)
{
    // The space in the name must not split it: it stays one list element, with no quotes added.
    EXPECT_EQ(TaskExecutorArguments("FS1", false, "Update all"),
              (QStringList{"FS1", "Update all"}));
    EXPECT_EQ(TaskExecutorArguments("FS1", true, "WorkTask1"),
              (QStringList{"FS1", "/W", "WorkTask1"}));
}

TEST(TaskStores, TheStoresLiveInTheDataFolder)
{
    nw::ScopedSet data(&SetTaskDataFolder, QStringLiteral("/data/nodewarden"));
    EXPECT_EQ(TaskStore().Folder(), QStringLiteral("/data/nodewarden/TASKS"));
    EXPECT_FALSE(TaskStore().IsWorkStore());
    EXPECT_EQ(WorkStore().Folder(), QStringLiteral("/data/nodewarden/WORK"));
    EXPECT_TRUE(WorkStore().IsWorkStore());
}

TEST(TaskServers, TextNamesTheChosenServers)
{
    struct Case
    {
        bool active;
        QStringList servers;
        QString text;
    };
    // Two-digit padding makes each name eight characters, nine with its comma. The text is 72 long
    // after SERVER07 and 81 after SERVER08, where it stops and leaves out the other eleven.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("SERVER%1").arg(i, 2, 10, QLatin1Char('0')));
    // Nine names of nine characters each make 81: the text ends after the ninth.
    const Case cases[] = {
        {true, {}, QStringLiteral("<active>")},
        {false, {}, QStringLiteral("<all connected>")},
        {true, {"FS1", "FS2", "FS3"}, QStringLiteral("FS1,FS2,FS3,")},
        {false, many, many.mid(0, 9).join(QLatin1Char(',')) + QLatin1Char(',')},
    };
    for (const Case &c : cases) {
        TTaskCommand task;
        // With no servers listed, this flag picks between the two bracketed texts. Listed names
        // are each followed by a comma, the last one too.
        task.Active = c.active;
        task.Servers = c.servers;
        EXPECT_EQ(TaskServersText(task), c.text);
    }
}

// Adds nothing to its base; TEST_F uses the class name as the suite name, so the lab tests get a
// suite of their own.
class TaskLabTest : public console::testing::ServerWorldTest
{
};

TEST_F(TaskLabTest, CommandTaskRunsItsLinesAndSaysWhenTheServerRefuses)
{
    const nwc::ConnRef fs1 = Server("FS1", 5, 0);
    world.module("FS1", "HELLO.NLM", HelloModule());
    TTaskCommand task;
    task.Commands = {QStringLiteral("LOAD HELLO")};
    QStringList lines;
    EXPECT_TRUE(task.Execute(fs1, [&](const QString &t) { lines.append(t); }));
    EXPECT_EQ(lines, QStringList{"Console command(s) executed"});
    // The message only says that the commands were executed; the server's module table shows that
    // LOAD HELLO took effect.
    bool loaded = false;
    for (const auto &m : world.moduleTable("FS1"))
        loaded = loaded || m.fileName == QStringLiteral("HELLO.NLM");
    EXPECT_TRUE(loaded);

    // The callback appends, so the first run's line has to go before the second run is compared.
    lines.clear();
    // The task runs its lines through this call, so failing it stands for the server's refusal.
    // The code it returns shows up in hexadecimal in the task's message.
    world.calls().failOn("runNcfFile", nwc::cc::IoError);
    EXPECT_FALSE(task.Execute(fs1, [&](const QString &t) { lines.append(t); }));
    EXPECT_EQ(lines, QStringList{"Error executing commands (89a1)"});
}

TEST_F(TaskLabTest, ModuleTaskWithoutItsSourceSaysOnlyThat)
{
    const nwc::ConnRef fs1 = Server("FS1", 5, 0);
    TTaskNLM task;
    task.Source = QStringLiteral("/nonexistent/HELLO.NLM");
    task.Destination = QStringLiteral("SYS:SYSTEM");
    QStringList lines;
    EXPECT_FALSE(task.Execute(fs1, [&](const QString &t) { lines.append(t); }));
    // The exact list shows that the task stopped at the missing source, before any message about
    // the destination.
    EXPECT_EQ(lines, QStringList{"Can't find source file."});
    EXPECT_TRUE(task.Aborted());
}

TEST_F(TaskLabTest, ModuleTaskCopiesReloadsAndAddsItsLoadLine)
{
    const nwc::ConnRef fs1 = Server("FS1", 5, 0);
    world.module("FS1", "HELLO.NLM", HelloModule());
    // The module is already running before the task starts, so Reload has something to act on.
    world.loadAtConsole("FS1", "HELLO");
    world.file("FS1", "SYS:SYSTEM\\AUTOEXEC.NCF", "LOAD CLIB\r\n");
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("HELLO.NLM"));
    {
        // The inner block matters: its end destroys both files, which flushes and closes the local
        // copy before Execute reads it.
        QFile in(
            QDir(world.volumeFolder("FS1", "SYS")).filePath(QStringLiteral("SYSTEM/HELLO.NLM")));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.readAll());
    }
    TTaskNLM task;
    task.Source = source;
    // This folder does not exist yet, hence the "Creating destination directory" line expected
    // below.
    task.Destination = QStringLiteral("SYS:UPDATES");
    task.Reload = true;
    task.AddToAutoexec = true;
    QStringList lines;
    EXPECT_TRUE(task.Execute(fs1, [&](const QString &t) { lines.append(t); }))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines, (QStringList{"Creating destination directory", "Reloading module"}));
    EXPECT_NO_THROW(world.entry("FS1", "SYS:UPDATES\\HELLO.NLM"));
    QByteArray autoexec;
    // A result of 0 is success; the assertion stops the test before an unread buffer is compared.
    ASSERT_EQ(nw::NWClient().workstationFiles().readFile(
                  QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\AUTOEXEC.NCF"), autoexec),
              0);
    // The old line stays first, and the new one is appended with the destination's full path and
    // its own line end.
    EXPECT_EQ(autoexec, "LOAD CLIB\r\nLOAD SYS:UPDATES\\HELLO.NLM\r\n");
}

TEST_F(TaskLabTest, SoftwareCopyKeepsAReadOnlyTargetReadOnly)
{
    const nwc::ConnRef fs1 = Server("FS1", 5, 0);
    // The target exists and is read-only, so the copy has to get past the attribute to write it
    // and set it again afterwards.
    world.file("FS1", "SYS:APP\\README.TXT", "old", {.attributes = nwc::FA_READ_ONLY});
    QTemporaryDir local;
    QDir(local.path()).mkpath(QStringLiteral("sub"));
    for (const char *name : {"README.TXT", "SKIP.BAK", "sub/LIB.DAT"}) {
        QFile f(local.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    TTaskSoftware task;
    task.Source = local.path();
    task.Destination = QStringLiteral("SYS:APP");
    // Masks are separated by semicolons. Of the three files, README.TXT and sub/LIB.DAT match and
    // SKIP.BAK does not, which gives the count of 2.
    task.Masks = QStringLiteral("*.TXT;*.DAT");
    QStringList lines;
    EXPECT_TRUE(task.Execute(fs1, [&](const QString &t) { lines.append(t); }))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(task.Copied, 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("2 files copied.")));
    const auto readme = world.entry("FS1", "SYS:APP\\README.TXT");
    EXPECT_EQ(readme.size, 3u);
    EXPECT_NE(readme.attributes & nwc::FA_READ_ONLY, 0u) << "read-only again after the copy";
    EXPECT_NO_THROW(world.entry("FS1", "SYS:APP\\SUB\\LIB.DAT"));
    // entry throws for a path that is not there, so it serves here as the check that the unmatched
    // file was not copied.
    EXPECT_THROW(world.entry("FS1", "SYS:APP\\SKIP.BAK"), std::exception);
}
