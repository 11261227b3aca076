/*
 * Checks how a server's command files are edited line by line: which lines are replaced, appended
 * or removed, and what stays on disk when a step fails. The fixtures put a file on a simulated
 * server, call the editing functions and compare the raw bytes of the file and its backup.
 * AUTOEXEC.NCF is edited on its volume, while STARTUP.NCF goes through an agent's copy or through
 * a partition mounted as a volume. The last tests ask which parameters the files set, and count
 * calls to show how long one reading is used.
 */
#include "console/NcfSetLines.h"
#include "console/tests/ServerWorld.h"
#include "nw/uNWError.h"

#include <QtCore/QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace console;
using console::testing::ServerWorldTest;

// The same file under two names: the functions under test take the UNC path, the helpers that look
// into the volume take the path below it, with forward slashes.
const QString Autoexec = QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\AUTOEXEC.NCF");
const QString AutoexecFile = QStringLiteral("SYSTEM/AUTOEXEC.NCF");
const QString BackupFile = QStringLiteral("SYSTEM/AUTOEXEC.BAK");
const QString Startup = QString::fromLatin1(StartupNcfPath);

// FS1 (5.0) with an AUTOEXEC.NCF the test writes and ADMIN logged in.
class NcfSetLinesTest : public ServerWorldTest
{
protected:
    NcfSetLinesTest() { fs1 = Server("FS1", 5, 0); }

    void WriteAutoexec(const QByteArray &contents)
    {
        world.file("FS1", "SYS:SYSTEM\\AUTOEXEC.NCF", contents);
    }
    // A file that does not exist comes back as a marker text and not as empty bytes; the table of
    // failing calls compares against it.
    QByteArray AutoexecNow() { return VolumeFile("FS1", "SYS", AutoexecFile); }
    QByteArray BackupNow() { return VolumeFile("FS1", "SYS", BackupFile); }

    // Handed to the SET line functions. The functions for other lines take no connection and have
    // only the UNC path to go by.
    nwc::ConnRef fs1 = 0;
};

// Control characters and blanks go from both ends, spaces go everywhere, and letters become upper
// case. A tab inside the line stays, so the words around it remain apart. The leading # stays too:
// "# set a = b" gives "#SETA=B", which cannot equal the form of a live SET line.
TEST(NormalizeNcfLine, UpperCaseWithoutBlanksKeepingInnerTabs)
{
    const struct
    {
        const char *line;
        const char *normalised;
    } cases[] = {
        {"set Maximum Service Processes = 40", "SETMAXIMUMSERVICEPROCESSES=40"},
        {"SET MAXIMUMSERVICEPROCESSES=40", "SETMAXIMUMSERVICEPROCESSES=40"},
        {" \t SET  X = 1\r", "SETX=1"},
        {"\x01load\tzp5lib \x1f", "LOAD\tZP5LIB"},
        {"# set a = b", "#SETA=B"},
        {"search add sys:app\\", "SEARCHADDSYS:APP\\"},
        {"  \t\r\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeNcfLine(QString::fromLatin1(c.line)), QString::fromLatin1(c.normalised))
            << c.line;
}

// Storing and removing SET lines: the file before, the call, the file after.
TEST_F(NcfSetLinesTest, SetLinesAreReplacedAppendedAndRemoved)
{
    // The bool in the calls goes with the path: false for AUTOEXEC.NCF, true wherever a test
    // passes Startup. A line needs no value to belong to a parameter: in the row on removal, a
    // bare "SET A" goes together with "SET A=1".
    const struct
    {
        const char *name;
        QByteArray before;
        // Takes the connection as an argument so that the lambdas in the table need not capture
        // the fixture.
        std::function<void(nwc::ConnRef)> edit;
        QByteArray after;
    } cases[] = {
        {"the parameter's line takes the caller's text and the value",
         "LOAD MONITOR\r\nSET MAXIMUMFILELOCKS=10000\r\nMOUNT ALL\r\n",
         [](nwc::ConnRef r) {
             // The search ignores case and spaces, so "SET MAXIMUMFILELOCKS" and "set Maximum File
             // Locks" both come down to SETMAXIMUMFILELOCKS. What is written is the caller's text
             // as given, then " = " and the value.
             StoreSetLine(r, Autoexec, "set Maximum File Locks", false, "20000");
         },
         "LOAD MONITOR\r\nset Maximum File Locks = 20000\r\nMOUNT ALL\r\n"},
        {"every line of the parameter, however written",
         "SET A=1\r\nLOAD MONITOR\r\n  set a = 2\r\n",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "SET A", false, "3"); },
         "SET A = 3\r\nLOAD MONITOR\r\nSET A = 3\r\n"},
        {"appended when the file has none", "LOAD MONITOR\r\n\r\nMOUNT ALL\r\n",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "set B", false, "ON"); },
         "LOAD MONITOR\r\n\r\nMOUNT ALL\r\nset B = ON\r\n"},
        {"appended after a last line without its end", "LOAD MONITOR",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "set B", false, "ON"); },
         "LOAD MONITOR\r\nset B = ON\r\n"},
        {"lines of any ending end in CR LF", "LOAD MONITOR\nSET B=OFF\rMOUNT ALL\n",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "set B", false, "ON"); },
         "LOAD MONITOR\r\nset B = ON\r\nMOUNT ALL\r\n"},
        {"a parameter named like another without its last word leaves the other's line",
         "SET CACHE BUFFER SIZE LIMIT=8\r\nSET CACHE BUFFER SIZE=4096\r\n",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "set Cache Buffer Size", false, "8192"); },
         "SET CACHE BUFFER SIZE LIMIT=8\r\nset Cache Buffer Size = 8192\r\n"},
        {"the longer name is no prefix of the shorter", "SET CACHE BUFFER SIZE=4096\r\n",
         [](nwc::ConnRef r) {
             // The whole name before the equals sign has to agree. SETCACHEBUFFERSIZE is only the
             // start of SETCACHEBUFFERSIZELIMIT, so the shorter parameter's line stays and a new
             // one is appended. A test for a common beginning would overwrite the setting of
             // another parameter.
             StoreSetLine(r, Autoexec, "set Cache Buffer Size Limit", false, "8");
         },
         "SET CACHE BUFFER SIZE=4096\r\nset Cache Buffer Size Limit = 8\r\n"},
        {"a comment is never replaced", "#set a=1\r\n",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "SET A", false, "3"); },
         "#set a=1\r\nSET A = 3\r\n"},
        {"other lines keep their bytes, code page and all",
         "REM Z\x81rich \x8e\x99\x01\r\nSET A=1\r\n",
         [](nwc::ConnRef r) { StoreSetLine(r, Autoexec, "SET A", false, "2"); },
         "REM Z\x81rich \x8e\x99\x01\r\nSET A = 2\r\n"},
        {"removed wherever it is, comments and longer names stay",
         "SET A=1\r\n#SET A=0\r\nSET AB=2\r\nset a = 5\r\nSET A\r\n",
         [](nwc::ConnRef r) { DeleteSetLine(r, Autoexec, "SET A", false); },
         "#SET A=0\r\nSET AB=2\r\n"},
        {"removing what is not there rewrites the same lines", "SET AB=2\r\nLOAD X\r\n",
         [](nwc::ConnRef r) { DeleteSetLine(r, Autoexec, "set A", false); },
         "SET AB=2\r\nLOAD X\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from its own content, as the edit before it has changed the file.
        WriteAutoexec(c.before);
        c.edit(fs1);
        EXPECT_EQ(AutoexecNow(), c.after);
        // The backup is expected in every row, also in the last, where the edit finds nothing to
        // remove and the content stays the same.
        EXPECT_EQ(BackupNow(), c.before);
    }
    // The messages of all rows collect here, so one look after the loop covers every successful
    // edit.
    EXPECT_TRUE(messages.empty());
}

// Other lines are found by the key followed by the end of a word of the line.
TEST_F(NcfSetLinesTest, FileLinesMatchTheirKeyUpToAWordEnd)
{
    // An empty key means that the line to store is its own key. A key matches a line that ends
    // there or goes on with a new word: "LOAD ZP5LIB" finds "LOAD ZP5LIB -Q", but neither ZP5LIB0
    // nor ZP5LIB.OLD. A matching line is replaced whole, so its old options are lost unless the
    // new line repeats them.
    const struct
    {
        const char *name;
        QByteArray before;
        std::function<void()> edit;
        QByteArray after;
    } cases[] = {
        {"replaced however spaced or cased", "load  zp5lib\r\nMOUNT ALL\r\n",
         [] { StoreFileLine(Autoexec, {}, "LOAD ZP5LIB"); }, "LOAD ZP5LIB\r\nMOUNT ALL\r\n"},
        {"the same module loaded with options", "LOAD ZP5LIB -Q\r\n",
         [] { StoreFileLine(Autoexec, {}, "LOAD ZP5LIB"); }, "LOAD ZP5LIB\r\n"},
        {"other modules whose names begin the same stay", "LOAD ZP5LIB0\r\nLOAD ZP5LIB.OLD\r\n",
         [] { StoreFileLine(Autoexec, {}, "LOAD ZP5LIB"); },
         "LOAD ZP5LIB0\r\nLOAD ZP5LIB.OLD\r\nLOAD ZP5LIB\r\n"},
        {"a key apart from the line", "LOAD MONITOR\r\nLOAD MONITORX\r\n",
         [] { StoreFileLine(Autoexec, "LOAD MONITOR", "LOAD MONITOR -P"); },
         "LOAD MONITOR -P\r\nLOAD MONITORX\r\n"},
        {"a commented-out line is not the command", "#LOAD ZP5CS\r\n",
         [] { StoreFileLine(Autoexec, {}, "LOAD ZP5CS"); }, "#LOAD ZP5CS\r\nLOAD ZP5CS\r\n"},
        {"a search path is not taken for the folders below it",
         "SEARCH ADD SYS:APP\\\r\nSEARCH ADD SYS:APP\\SUB\\\r\nsearch add  sys:app\\\r\n"
         "SEARCH ADD SYS:APPS\r\n",
         [] { DeleteFileLine(Autoexec, "SEARCH ADD SYS:APP\\"); },
         "SEARCH ADD SYS:APP\\SUB\\\r\nSEARCH ADD SYS:APPS\r\n"},
        {"removing a LOAD line takes it with its options", "LOAD ZP5CS /X\r\nLOAD ZP5CSX\r\n",
         [] { DeleteFileLine(Autoexec, "load zp5cs"); }, "LOAD ZP5CSX\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAutoexec(c.before);
        c.edit();
        EXPECT_EQ(AutoexecNow(), c.after);
    }
}

TEST_F(NcfSetLinesTest, TheBackupHoldsTheStateBeforeTheLastStore)
{
    WriteAutoexec("LOAD MONITOR\r\n");
    StoreSetLine(fs1, Autoexec, "set A", false, "1");
    // Taken from the file after the first store, which by now holds "set A = 1". The second store
    // has to put this state into the backup, over the original content saved by the first.
    const QByteArray afterFirst = AutoexecNow();
    StoreSetLine(fs1, Autoexec, "set A", false, "2");
    EXPECT_EQ(BackupNow(), afterFirst);
    EXPECT_EQ(AutoexecNow(), "LOAD MONITOR\r\nset A = 2\r\n");
    // Lists the whole folder so that a work file left behind by a rewrite would show up. QDir
    // sorts by name by default, which gives the expected list its order.
    const QStringList system =
        QDir(QDir(world.volumeFolder("FS1", "SYS")).filePath("SYSTEM")).entryList(QDir::Files);
    EXPECT_EQ(system, (QStringList{"AUTOEXEC.BAK", "AUTOEXEC.NCF"}));
}

// Whatever fails, the file is still there as it was; only a failed write is told here, the
// rest reaches the caller.
TEST_F(NcfSetLinesTest, AFailingRewriteLeavesTheFileAsItWas)
{
    const QByteArray old = "SET A=1\r\nLOAD MONITOR\r\n";
    const QByteArray previousBackup = "SET A=0\r\n";
    // The backup shows how far the rewrite came. A failed read comes first and leaves the previous
    // backup alone. A failed copy comes when the previous backup is already gone. A failed write
    // comes after the new backup, which then holds the old content.
    const struct
    {
        const char *name;
        const char *call;
        // False for the failed write, which ends in a message to the user and a normal return; a
        // caller cannot learn of it from an exception.
        bool raises;
        QByteArray backup;
    } cases[] = {
        {"the new content cannot be written", "writeFile", false, old},
        {"no backup can be made", "copyFile", true, "<missing>"},
        {"the file cannot be read", "readFile", true, previousBackup},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAutoexec(old);
        // Put back for each row, because the rows before have replaced or removed it. Its content
        // differs from the file's, so the two backups can be told apart.
        world.file("FS1", "SYS:SYSTEM\\AUTOEXEC.BAK", previousBackup);
        // The row with the failed write leaves a message, which would otherwise be counted in the
        // rows after it.
        messages.clear();
        world.calls().failOn(c.call, nwc::cc::IoError);
        bool raised = false;
        try {
            StoreSetLine(fs1, Autoexec, "set A", false, "2");
        } catch (const nw::TNWException &e) {
            raised = true;
            EXPECT_EQ(e.ErrorCode(), nwc::cc::IoError);
        }
        // No fault of this row may be left for the next.
        world.calls().clearFaults();
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(AutoexecNow(), old);
        EXPECT_EQ(BackupNow(), c.backup);
        if (c.raises) {
            EXPECT_TRUE(messages.empty());
        } else {
            // Stops the test here if there is no message, since the lines below index into the
            // list.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].Kind, platform::MessageKind::Error);
            EXPECT_EQ(messages[0].Text, QStringLiteral("Unable to update file"));
            EXPECT_EQ(messages[0].Buttons, platform::MessageButtons::Ok);
        }
    }
}

// A line break in what is stored would make the server run the rest as a command of its own.
TEST_F(NcfSetLinesTest, ALineThatWouldBreakIsRefusedBeforeTheFileIsTouched)
{
    const QByteArray old = "SET A=1\r\nLOAD MONITOR\r\n";
    // CR LF, a lone LF and a lone CR are tried, because the rewriting takes each of them as the
    // end of a line. With the first value the file would get "set A = 2" and, as a line of its
    // own, "UNLOAD ZP5LIB".
    const std::function<void()> edits[] = {
        [this] { StoreSetLine(fs1, Autoexec, "set A", false, "2\r\nUNLOAD ZP5LIB"); },
        [this] { StoreSetLine(fs1, Autoexec, "set A", false, "2\nUNLOAD ZP5LIB"); },
        [this] { StoreSetLine(fs1, Autoexec, "set A", false, "2\rUNLOAD ZP5LIB"); },
        [] { StoreFileLine(Autoexec, {}, "LOAD ZP5LIB\nUNLOAD MONITOR"); },
    };
    int index = 0;
    for (const auto &edit : edits) {
        SCOPED_TRACE(index++);
        WriteAutoexec(old);
        EXPECT_THROW(edit(), nw::Exception);
        EXPECT_EQ(AutoexecNow(), old);
        // No backup exists when the test starts, so finding one would mean that an edit got past
        // the check and began its work. The store of the value with a tab has to follow the loop,
        // as it does make a backup.
        EXPECT_FALSE(VolumeFileExists("FS1", "SYS", BackupFile));
    }
    // A tab stays inside its line.
    StoreSetLine(fs1, Autoexec, "set A", false, "2\t3");
    EXPECT_EQ(AutoexecNow(), "set A = 2\t3\r\nLOAD MONITOR\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(NcfSetLinesTest, AMissingFileIsNeverCreated)
{
    // All four editing functions are tried, the storing ones included: they append a line that is
    // not found, but only to a file that exists.
    const std::function<void()> edits[] = {
        [this] { StoreSetLine(fs1, Autoexec, "set A", false, "1"); },
        [this] { DeleteSetLine(fs1, Autoexec, "set A", false); },
        [] { StoreFileLine(Autoexec, {}, "LOAD ZP5LIB"); },
        [] { DeleteFileLine(Autoexec, "LOAD ZP5LIB"); },
    };
    int index = 0;
    for (const auto &edit : edits) {
        SCOPED_TRACE(index++);
        try {
            edit();
            // Reached only when the edit did not throw. The handler below would not run in that
            // case, so the failure has to be recorded here.
            ADD_FAILURE() << "a missing file was edited";
        } catch (const nw::TNWException &e) {
            EXPECT_NE(e.ErrorCode(), 0);
            // The message has to name the full path, so that the user learns which file was meant.
            EXPECT_TRUE(e.Message().contains(Autoexec)) << e.Message().toStdString();
        }
        EXPECT_FALSE(VolumeFileExists("FS1", "SYS", AutoexecFile));
        EXPECT_FALSE(VolumeFileExists("FS1", "SYS", BackupFile));
    }
}

// The backup gets the file's name with the extension BAK, so for this file the backup and the file
// itself would be one. The path is written in lower case to show that the check ignores case.
TEST_F(NcfSetLinesTest, AFileNamedAsABackupIsRefusedAndKept)
{
    const QByteArray old = "SET A=1\r\n";
    world.file("FS1", "SYS:SYSTEM\\OLD.BAK", old);
    const QString path = QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\old.bak");
    EXPECT_THROW(StoreSetLine(fs1, path, "set A", false, "2"), nw::Exception);
    EXPECT_THROW(DeleteFileLine(path, "SET A"), nw::Exception);
    EXPECT_EQ(VolumeFile("FS1", "SYS", QStringLiteral("SYSTEM/OLD.BAK")), old);
}

// FS1 runs the one-shot agent, which reaches the server's DOS partition.
class StartupNcfTest : public NcfSetLinesTest
{
protected:
    // The base constructor has already set up FS1, which both calls refer to by name.
    StartupNcfTest()
    {
        RunStdAgent("FS1");
        world.dosFile("FS1", Startup, "LOAD IDEATA.HAM\r\nSET AUTO RESTART AFTER ABEND=0\r\n");
    }
};

TEST_F(StartupNcfTest, TheDosPartitionsFileIsEditedThroughTheAgent)
{
    // The agent copies the file from the DOS partition to the SYS volume, the line is edited in
    // that copy, and the agent copies the result back.
    StoreSetLine(fs1, Startup, "set Minimum Packet Receive Buffers", true, "100");
    EXPECT_EQ(world.dosFileContents("FS1", Startup),
              QByteArray("LOAD IDEATA.HAM\r\nSET AUTO RESTART AFTER ABEND=0\r\n"
                         "set Minimum Packet Receive Buffers = 100\r\n"));
    // The backup stays beside the agent's copy: the partition keeps only the server's files.
    EXPECT_EQ(VolumeFile("FS1", "SYS", "SYSTEM/ZP5DOS/STARTUP.BAK"),
              "LOAD IDEATA.HAM\r\nSET AUTO RESTART AFTER ABEND=0\r\n");

    // Works on what the first edit left on the partition: the line stored above is still there
    // afterwards, and only the line named here is gone.
    DeleteSetLine(fs1, Startup, "SET AUTO RESTART AFTER ABEND", true);
    EXPECT_EQ(world.dosFileContents("FS1", Startup),
              QByteArray("LOAD IDEATA.HAM\r\nset Minimum Packet Receive Buffers = 100\r\n"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartupNcfTest, AFailedWriteIsNotCopiedBack)
{
    const std::optional<QByteArray> before = world.dosFileContents("FS1", Startup);
    // Setting up the fixture may have made requests of its own; only those of the store below are
    // to be counted.
    world.calls().resetCounts();
    world.calls().failOn("writeFile", nwc::cc::IoError);
    StoreSetLine(fs1, Startup, "set X", true, "1");
    EXPECT_EQ(world.dosFileContents("FS1", Startup), before);
    // Only the copy to the volume was asked for: a copy back would put the agent's old copy
    // over whatever the partition holds by now.
    EXPECT_EQ(world.calls().count("request"), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Unable to update file"));
}

TEST_F(StartupNcfTest, WithoutTheAgentTheFileCannotBeModified)
{
    const std::optional<QByteArray> before = world.dosFileContents("FS1", Startup);
    world.unloadModule("FS1", "ZP5LIB.NLM");
    // The agent's presence may be remembered from before the unloading. Without this the edit
    // could still take it for running.
    nw::ClearNCPExtensionCache();
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store ? "store" : "delete");
        try {
            if (store)
                StoreSetLine(fs1, Startup, "set X", true, "1");
            else
                DeleteSetLine(fs1, Startup, "SET AUTO RESTART AFTER ABEND", true);
            ADD_FAILURE() << "no exception";
        } catch (const nw::Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Can't modify server local file"));
        }
    }
    EXPECT_EQ(world.dosFileContents("FS1", Startup), before);
}

TEST_F(StartupNcfTest, APartitionMountedAsAVolumeIsEditedInPlace)
{
    world.unloadModule("FS1", "ZP5LIB.NLM");
    nw::ClearNCPExtensionCache();
    // The content differs from the STARTUP.NCF the fixture puts on the DOS partition, so the
    // result shows which of the two was edited.
    world.volume({.server = "FS1", .name = "DOSFAT_C", .longNameSpace = false})
        .file("FS1", "DOSFAT_C:NWSERVER\\STARTUP.NCF", "SET A=1\r\n");
    StoreSetLine(fs1, Startup, "set A", true, "2");
    EXPECT_EQ(VolumeFile("FS1", "DOSFAT_C", "NWSERVER/STARTUP.NCF"), "set A = 2\r\n");
    // Here the backup lies beside the file itself, on the mounted partition, and not in the
    // agent's folder on SYS.
    EXPECT_EQ(VolumeFile("FS1", "DOSFAT_C", "NWSERVER/STARTUP.BAK"), "SET A=1\r\n");
    EXPECT_TRUE(messages.empty()) << "nothing to copy back";
}

// Whether the partition is mounted as a volume is asked once per edit or reading, whatever the
// answer.
TEST_F(StartupNcfTest, TheMountedPartitionIsLookedForOnce)
{
    // A look for the mounted volume shows up as one allocTempDirHandle call. The count is set back
    // before each stage, so that every number stands for that stage alone.
    world.calls().resetCounts();
    StoreSetLine(fs1, Startup, "set A", true, "1");
    EXPECT_EQ(world.calls().count("allocTempDirHandle"), 1) << "through the agent's copy";

    world.unloadModule("FS1", "ZP5LIB.NLM");
    nw::ClearNCPExtensionCache();
    world.calls().resetCounts();
    EXPECT_THROW(StoreSetLine(fs1, Startup, "set A", true, "2"), nw::Exception);
    EXPECT_EQ(world.calls().count("allocTempDirHandle"), 1) << "neither copy nor volume";

    // The volume appears only now, after two edits that did not find it. The next store succeeds
    // only if that answer was not remembered from one edit to the next.
    world.volume({.server = "FS1", .name = "DOSFAT_C", .longNameSpace = false})
        .file("FS1", "DOSFAT_C:NWSERVER\\STARTUP.NCF", "SET A=1\r\n");
    world.calls().resetCounts();
    StoreSetLine(fs1, Startup, "set A", true, "2");
    QStringList names;
    LoadSetNames(fs1, names, Startup, true);
    EXPECT_EQ(names, QStringList{"A"});
    EXPECT_EQ(world.calls().count("allocTempDirHandle"), 2) << "once for the edit, once to read";
}

// Which parameters the two files set, answered from one reading of both until a rewrite.
TEST_F(StartupNcfTest, QuestionsAreAnsweredFromBothFilesUntilTheNextRewrite)
{
    WriteAutoexec(
        "SET Maximum Service Processes = 40\r\n#set Immediate Purge Of Deleted Files=ON\r\n"
        "LOAD MONITOR\r\n");
    // The names are asked without the word SET, in any case and spacing. A name has to agree in
    // full, so "Maximum" is not found, and "Monitor" occurs only in a LOAD line.
    const struct
    {
        const char *name;
        bool autoexec;
        bool startup;
    } answers[] = {
        {"maximum service processes", true, false},
        {"MAXIMUMSERVICEPROCESSES", true, false},
        // Commented out: it sets nothing, and no rewrite would find the line to remove.
        {"Immediate Purge of Deleted Files", false, false},
        {"Auto Restart After Abend", false, true},
        {"Maximum", false, false},
        {"Monitor", false, false},
    };
    world.calls().resetCounts();
    for (const auto &a : answers) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(IsSetInAutoexec(fs1, a.name), a.autoexec);
        EXPECT_EQ(IsSetInStartup(fs1, a.name), a.startup);
    }
    // Six names asked of two files make twelve questions, answered from two readings.
    EXPECT_EQ(world.calls().count("readFile"), 2) << "each file once for all questions";
    EXPECT_FALSE(VolumeFileExists("FS1", "SYS", "SYSTEM/ZP5DOS/STARTUP.NCF"))
        << "the agent's copy is removed once read";

    const struct
    {
        const char *name;
        std::function<void()> rewrite;
    } rewrites[] = {
        {"store", [this] { StoreSetLine(fs1, Autoexec, "set Cache Buffer Size", false, "8192"); }},
        {"delete", [this] { DeleteSetLine(fs1, Autoexec, "set Cache Buffer Size", false); }},
        {"file line", [] { StoreFileLine(Autoexec, {}, "LOAD ZP5LIB"); }},
        {"startup", [this] { StoreSetLine(fs1, Startup, "set Cache Buffer Size", true, "4096"); }},
        {"failed write",
         [this] {
             // Even a write that fails has to discard the remembered reading: the questions after
             // it read both files again.
             world.calls().failOn("writeFile", nwc::cc::IoError);
             StoreSetLine(fs1, Autoexec, "set Cache Buffer Size", false, "1");
         }},
        {"missing file",
         [this] {
             EXPECT_THROW(StoreFileLine("\\\\FS1\\SYS\\SYSTEM\\NONE.NCF", {}, "LOAD X"),
                          nw::TNWException);
         }},
    };
    // One answer per row above, in the same order. The first three rows touch only AUTOEXEC.NCF.
    // The fourth stores the parameter in STARTUP.NCF, where it stays for the rows that follow.
    const bool inStartup[] = {false, false, false, true, true, true};
    int index = 0;
    for (const auto &r : rewrites) {
        SCOPED_TRACE(r.name);
        r.rewrite();
        // Set back after the rewrite, whose own reading of the file must not be counted.
        world.calls().resetCounts();
        EXPECT_EQ(IsSetInStartup(fs1, "Cache Buffer Size"), inStartup[index++]);
        EXPECT_EQ(world.calls().count("readFile"), 2);
        EXPECT_TRUE(IsSetInAutoexec(fs1, "Maximum Service Processes"));
        // Still two: the first question after the rewrite read both files, and this one, about the
        // other file, is answered from that reading.
        EXPECT_EQ(world.calls().count("readFile"), 2);
    }
}

TEST_F(StartupNcfTest, AnotherServerReadsItsOwnFiles)
{
    const nwc::ConnRef fs2 = Server("FS2", 5, 0);
    WriteAutoexec("SET A=1\r\n");
    world.file("FS2", "SYS:SYSTEM\\AUTOEXEC.NCF", "SET B=1\r\n");
    // The questions go back and forth between the servers. If FS1's reading were used for FS2, the
    // next line would find A there.
    EXPECT_TRUE(IsSetInAutoexec(fs1, "A"));
    EXPECT_FALSE(IsSetInAutoexec(fs2, "A"));
    EXPECT_TRUE(IsSetInAutoexec(fs2, "B"));
    // FS2 has no agent: its STARTUP.NCF cannot be read and sets nothing.
    EXPECT_FALSE(IsSetInStartup(fs2, "Auto Restart After Abend"));
    EXPECT_TRUE(IsSetInStartup(fs1, "Auto Restart After Abend"));
}

TEST_F(StartupNcfTest, LoadSetNamesGivesSortedNamesOnce)
{
    WriteAutoexec("set b = 1\r\nSET A=1\r\nSET  B=2\r\nLOAD RESET.NLM\r\nSET\r\n\r\n"
                  "#SET C=1\r\n; set D = 2\r\nREM SET E=3\r\n");
    // Starts with an old entry to show that a reading replaces the list and does not add to it.
    QStringList names{"OLD"};
    LoadSetNames(fs1, names, Autoexec, false);
    // Only lines the server runs as SET commands count: not "LOAD RESET.NLM", which holds the
    // letters, nor comments. A "SET" alone names the empty parameter.
    EXPECT_EQ(names, (QStringList{"", "A", "B"}));

    LoadSetNames(fs1, names, "\\\\FS1\\SYS\\SYSTEM\\NONE.NCF", false);
    EXPECT_TRUE(names.isEmpty()) << "a file that cannot be read sets nothing";

    // The two failures differ: a volume file that cannot be read empties the list, while a DOS
    // file of which no copy can be had leaves the caller's list alone.
    names = QStringList{"OLD"};
    world.unloadModule("FS1", "ZP5LIB.NLM");
    nw::ClearNCPExtensionCache();
    LoadSetNames(fs1, names, Startup, true);
    EXPECT_EQ(names, QStringList{"OLD"}) << "no copy of the DOS file: the list stays";
}

} // namespace
