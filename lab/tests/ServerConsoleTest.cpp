// The console side of the lab's servers: NCF files run line by line through the
// server-management facet (as the console's temporary command file runs), SET values, search
// paths, console lines, and the DOS partition; the default network's consoles.
#include "LabTestUtil.h"
#include "lab/server/Module.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

using namespace nwc::cc;
using lab::server::console::DosPathKind;
using lab::server::console::VolumePathKind;
using testsupport::LabWorld;

namespace {

// Every \n becomes \r\n, so the text passed in must hold bare \n only; a \r\n already there would
// turn into \r\r\n.
QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// FS1 (5.0) with MONITOR and REMOTE files in SYS:SYSTEM, a C:\NWSERVER folder and ADMIN
// logged in with a handle.
struct ConsoleWorld : LabWorld
{
    // The order counts: the user and the server name the tree, and the login at the end needs both
    // the server and the user's password to be in place.
    ConsoleWorld()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        for (const char *name : {"MONITOR.NLM", "REMOTE.NLM"}) {
            lab::server::ModuleHeader h;
            h.name = QLatin1String(name);
            h.description = QStringLiteral("A module");
            module("FS1", QLatin1String(name), h);
        }
        dir("FS1", "SYS:PUBLIC");
        // The two bytes are read back later to prove that the file exists on the partition, so
        // tests depend on this exact content.
        dosFile("FS1", "C:\\NWSERVER\\SERVER.EXE", "MZ");
        admin = handle(login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    }

    // The completion speaks for the run as a whole. Lines that fail inside the file do not turn it
    // into an error; those have to be looked for in the console lines.
    nwc::Completion run(const QByteArray &fileName)
    {
        return client().serverManagement().runNcfFile(admin, fileName);
    }

    QStringList loaded()
    {
        QStringList names;
        for (const lab::server::modules::Module &m : moduleTable("FS1"))
            names.append(m.fileName);
        return names;
    }

    // Flattens each search path to "kind path", so one list comparison checks kind, path and order
    // together. Kind 0 goes with volume paths and 1 with DOS paths, as in "0 SYS:SYSTEM" and "1
    // C:\NWSERVER".
    QStringList paths()
    {
        QStringList list;
        for (const lab::server::console::SearchPath &p : searchPaths("FS1"))
            list.append(QString::number(p.kind) + u' ' + p.path);
        return list;
    }

    // Stays 0 until the constructor's last statement has logged ADMIN in; run() passes it with
    // each request.
    nwc::ConnHandle admin = 0;
};

TEST(LabNcfFiles, RunEveryLineAndGoOnPastThoseThatFail)
{
    ConsoleWorld w;
    // Loaded beforehand so that UNLOAD REMOTE in the file has a module to take away. The list
    // checked below must then hold MONITOR.NLM alone.
    w.loadAtConsole("FS1", "REMOTE");
    // Mixes both comment marks, an empty line, stray blanks and two failing lines among good ones.
    // The last line has no line end, so it also shows that an unterminated line still runs.
    w.file("FS1", "SYS:SYSTEM\\SETUP.NCF",
           crlf("# set up the server\n"
                "LOAD MONITOR -P\n"
                "\n"
                "  set Maximum   Service Processes=40  \n"
                "SEARCH ADD SYS:PUBLIC\n"
                "SEARCH ADD 1 C:\\NWSERVER\n"
                "BROADCAST \"Back in five minutes\"\n"
                "LOAD NOSUCH\n"
                "UNLOAD REMOTE\n"
                "; a note\n"
                "SEARCH DEL 9\n"
                "SET MAXIMUM SERVICE PROCESSES = 60\n"
                "MOUNT ALL"));
    // Success although LOAD NOSUCH and SEARCH DEL 9 both fail: a bad line is reported on the
    // console and the run goes on to the next.
    ASSERT_EQ(w.run("SETUP.NCF"), Success);

    EXPECT_EQ(w.loaded(), QStringList{QStringLiteral("MONITOR.NLM")});
    EXPECT_EQ(w.moduleTable("FS1").value(0).arguments, QStringLiteral("-P"));
    // SYS:SYSTEM is there from the start, SYS:PUBLIC is added behind it, and position 1 puts the
    // DOS folder in front of both. SEARCH DEL 9 finds only three entries and removes nothing.
    EXPECT_EQ(w.paths(),
              (QStringList{QStringLiteral("1 C:\\NWSERVER"), QStringLiteral("0 SYS:SYSTEM"),
                           QStringLiteral("0 SYS:PUBLIC")}));
    // One parameter, however its name was spaced and cased.
    EXPECT_EQ(w.lab().setParameters("FS1"),
              (QList<std::pair<QString, QString>>{
                  {QStringLiteral("Maximum Service Processes"), QStringLiteral("60")}}));
    EXPECT_EQ(w.setValue("FS1", "maximum service processes"), QStringLiteral("60"));
    // What the server does not carry out itself reaches its console as written; a line that
    // failed is shown with what went wrong.
    const QStringList lines = w.consoleLines("FS1");
    // Two passed-on lines plus two failed lines with one complaint each make 2 + 2 * 2 = 6. Lines
    // that were carried out, such as LOAD MONITOR or SET, leave nothing here. The assertion stops
    // the test before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 6) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("BROADCAST \"Back in five minutes\""));
    EXPECT_EQ(lines[1], QStringLiteral("LOAD NOSUCH"));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("NOSUCH"))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("SEARCH DEL 9"));
    EXPECT_EQ(lines[5], QStringLiteral("MOUNT ALL"));
}

struct NcfName
{
    const char *name;
    nwc::Completion expected;
};

// GoogleTest finds this overload by the argument's type, so it must stay in the same namespace as
// the struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const NcfName &n, std::ostream *os)
{
    labtest::printPlain(os, {n.name});
}

class LabNcfNames : public testing::TestWithParam<NcfName>
{
};

// WHO is set by nothing but these three files, so an empty value proves that no file ran, and a
// filled one that the name led to a file.
TEST_P(LabNcfNames, AreFoundInSysSystemOrByTheirPath)
{
    ConsoleWorld w;
    w.file("FS1", "SYS:SYSTEM\\SETUP.NCF", "SET WHO = SYSTEM\r\n");
    w.file("FS1", "SYS:PUBLIC\\OTHER.NCF", "SET WHO = PUBLIC\r\n");
    w.dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", "SET WHO = DOS\r\n");
    const NcfName &n = GetParam();
    EXPECT_EQ(w.run(n.name), n.expected);
    if (n.expected != Success)
        EXPECT_TRUE(w.setValue("FS1", "WHO").isEmpty());
    else
        EXPECT_FALSE(w.setValue("FS1", "WHO").isEmpty());
    // Holds for the failing names too: a file that is not found is told through the completion
    // code alone, with no line on the console.
    EXPECT_TRUE(w.consoleLines("FS1").isEmpty());
}

// A missing .NCF is added and case is ignored, on the DOS partition as well. A bare name is looked
// for in SYS:SYSTEM only, so OTHER.NCF fails although SYS:PUBLIC has it. A folder without its
// volume, a folder in place of a file and a drive other than C: all end in ModuleNotFound.
INSTANTIATE_TEST_SUITE_P(Names, LabNcfNames,
                         testing::Values(NcfName{"SETUP", Success}, NcfName{"setup.ncf", Success},
                                         NcfName{"SYS:SYSTEM\\SETUP.NCF", Success},
                                         NcfName{"SYS:PUBLIC\\OTHER.NCF", Success},
                                         NcfName{"c:\\nwserver\\startup", Success},
                                         NcfName{"OTHER.NCF", ModuleNotFound},
                                         NcfName{"PUBLIC\\OTHER.NCF", ModuleNotFound},
                                         NcfName{"SYS:SYSTEM", ModuleNotFound},
                                         NcfName{"D:\\STARTUP.NCF", ModuleNotFound},
                                         NcfName{"", ModuleNotFound}));

TEST(LabNcfFiles, CommandsWrittenToATemporaryFileReachTheConsoleAndTheFileCanGo)
{
    ConsoleWorld w;
    // The UNC form of SYS:SYSTEM\KORD_TMP.NCF, which is why the bare file name is enough for the
    // run below.
    const QString unc = QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\KORD_TMP.NCF");
    nwc::WorkstationFiles &files = w.client().workstationFiles();
    ASSERT_EQ(files.writeFile(unc, "LOAD MONITOR\r\n!play NIGHTLY\r\nCLEAR STATION 4\r\n", false),
              Success);
    ASSERT_EQ(w.run("KORD_TMP.NCF"), Success);
    // The file is deleted straight after the run returns, so by then the server must have read all
    // it needs and no longer hold the file.
    ASSERT_EQ(files.deleteFile(unc), Success);
    EXPECT_EQ(w.loaded(), QStringList{QStringLiteral("MONITOR.NLM")});
    EXPECT_EQ(w.consoleLines("FS1"),
              (QStringList{QStringLiteral("!play NIGHTLY"), QStringLiteral("CLEAR STATION 4")}));
    EXPECT_FALSE(
        QFileInfo::exists(w.volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM/KORD_TMP.NCF")));
    // Once it is gone, running it again finds nothing and changes nothing.
    EXPECT_EQ(w.run("KORD_TMP.NCF"), ModuleNotFound);
    EXPECT_EQ(w.consoleLines("FS1").size(), 2);
}

// OUTER runs INNER, which sets its value and then names itself until the depth limit is reached.
// Each level sets the same value again, and only the deepest one leaves a console line. Control
// then returns to OUTER, whose SET proves that a caller goes on after a nested file.
TEST(LabNcfFiles, RunOtherNcfFilesByNameAndStopWhenOneNamesItself)
{
    ConsoleWorld w;
    w.file("FS1", "SYS:SYSTEM\\OUTER.NCF", "INNER\r\nSET OUTER = DONE\r\n");
    w.file("FS1", "SYS:SYSTEM\\INNER.NCF", "SET INNER = DONE\r\nINNER\r\n");
    ASSERT_EQ(w.run("OUTER"), Success);
    EXPECT_EQ(w.setValue("FS1", "INNER"), QStringLiteral("DONE"));
    EXPECT_EQ(w.setValue("FS1", "OUTER"), QStringLiteral("DONE"));
    // The innermost run that may not go deeper shows the name as a line it does not know.
    EXPECT_EQ(w.consoleLines("FS1"), QStringList{QStringLiteral("INNER")});
}

TEST(LabNcfFiles, AFileThatNamesItselfSeveralTimesStopsAtTheLineBudget)
{
    ConsoleWorld w;
    // Three names of itself on each of eight levels: some ten thousand lines without a budget.
    w.file("FS1", "SYS:SYSTEM\\LOOP.NCF", "LOOP\r\nLOOP\r\nLOOP\r\nSET SEEN = YES\r\n");
    // Running out of lines fails the whole run, unlike a single bad line or reaching the depth
    // limit, which both still end in Success.
    EXPECT_EQ(w.run("LOOP"), InvalidParameter);
    // With eight levels, the first SET comes after seven LOOP lines on the way down and three
    // unknown ones at the bottom, as the eleventh line, long before the budget is spent.
    EXPECT_EQ(w.setValue("FS1", "SEEN"), QStringLiteral("YES"));
    const QStringList lines = w.consoleLines("FS1");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LT(lines.size(), lab::server::console::MaxNcfLines);
    // Being the last line shows that the outer levels stop as well: the budget is shared by all
    // nested runs, and none of them carries on after the message. The number is written out here,
    // so a different limit needs a different text.
    EXPECT_EQ(lines.last(), QStringLiteral("Command file stopped after 4096 lines"));
}

// One console line and the state it must leave behind. For a failed line the paths are the
// starting ones, since a refused command changes nothing.
struct Search
{
    const char *line;
    QStringList paths;   // after the line, on top of SYS:SYSTEM and SYS:PUBLIC
    bool failed = false; // shown with a complaint
};

void PrintTo(const Search &s, std::ostream *os)
{
    labtest::printPlain(os, {s.line});
}

class LabSearchCommands : public testing::TestWithParam<Search>
{
};

TEST_P(LabSearchCommands, ChangeTheSearchPathsOrSayWhyNot)
{
    ConsoleWorld w;
    // Goes behind the SYS:SYSTEM that the server already has, giving each case the same two
    // entries to start from.
    w.searchPath("FS1", VolumePathKind, "SYS:PUBLIC");
    const Search &s = GetParam();
    // The line is given straight to the console here, without an NCF file around it.
    w.build([&](lab::network::Builder &b) { b.consoleLine("FS1", QString::fromLatin1(s.line)); });
    EXPECT_EQ(w.paths(), s.paths);
    // A refused line shows itself and its complaint, hence 2; a search command that worked shows
    // nothing.
    EXPECT_EQ(w.consoleLines("FS1").size(), s.failed ? 2 : 0);
}

const QStringList Both{QStringLiteral("0 SYS:SYSTEM"), QStringLiteral("0 SYS:PUBLIC")};

// Without a position a path goes to the end. Position 2 of two entries pushes SYS:PUBLIC to third
// place, and 9 lies past the end and simply appends. DEL is stricter: 3 is refused when there are
// two. DOS paths are stored in capitals without a trailing backslash, except for the root C:\.
// Refused are a path already listed in any case, missing folders and volumes, other drives, ".."
// and a path with neither volume nor drive.
INSTANTIATE_TEST_SUITE_P(
    Lines, LabSearchCommands,
    testing::Values(
        Search{"SEARCH ADD c:\\nwserver\\", Both + QStringList{QStringLiteral("1 C:\\NWSERVER")}},
        Search{"SEARCH ADD C:\\", Both + QStringList{QStringLiteral("1 C:\\")}},
        Search{"SEARCH ADD 2 SYS:",
               {QStringLiteral("0 SYS:SYSTEM"), QStringLiteral("0 SYS:"),
                QStringLiteral("0 SYS:PUBLIC")}},
        Search{"SEARCH ADD 1 C:\\NWSERVER", QStringList{QStringLiteral("1 C:\\NWSERVER")} + Both},
        Search{"SEARCH ADD 9 C:\\NWSERVER", Both + QStringList{QStringLiteral("1 C:\\NWSERVER")}},
        Search{"SEARCH DEL 1", {QStringLiteral("0 SYS:PUBLIC")}},
        Search{"SEARCH DEL 2", {QStringLiteral("0 SYS:SYSTEM")}},
        Search{"SEARCH ADD sys:public", Both, true}, Search{"SEARCH ADD SYS:NOSUCH", Both, true},
        Search{"SEARCH ADD SYS:SYSTEM\\NOTHING.NCF", Both, true},
        Search{"SEARCH ADD NOVOL:X", Both, true}, Search{"SEARCH ADD D:\\NWSERVER", Both, true},
        Search{"SEARCH ADD C:\\..\\ETC", Both, true}, Search{"SEARCH ADD PUBLIC", Both, true},
        Search{"SEARCH ADD 0 SYS:PUBLIC", Both, true}, Search{"SEARCH DEL 3", Both, true},
        Search{"SEARCH DEL 0", Both, true}, Search{"SEARCH DEL X", Both, true},
        Search{"LOAD", Both, true}, Search{"SET = 5", Both, true}));

// Uses a plain LabWorld, since ConsoleWorld would add its own setup; the single entry must come
// from creating the server alone.
TEST(LabServerConsole, EveryServerSearchesSysSystemFromTheStart)
{
    LabWorld w;
    w.server("NEW", 4, 11);
    const QList<lab::server::console::SearchPath> paths = w.searchPaths("NEW");
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0].kind, VolumePathKind);
    EXPECT_EQ(paths[0].path, QStringLiteral("SYS:SYSTEM"));
}

struct DosPath
{
    const char *path;
    const char *file; // below the partition's folder; nullptr: no file of the partition
};

void PrintTo(const DosPath &d, std::ostream *os)
{
    labtest::printPlain(os, {d.path});
}

class LabDosPartitionPaths : public testing::TestWithParam<DosPath>
{
};

// The path is only worked out, so the file itself need not exist. An empty result is how
// dosPartitionFile refuses a path.
TEST_P(LabDosPartitionPaths, StayOnDriveC)
{
    ConsoleWorld w;
    // A folder the user made by hand, in small letters: found in any case.
    ASSERT_TRUE(QDir().mkpath(w.dosFolder("FS1") + QStringLiteral("/Tools")));
    const DosPath &d = GetParam();
    const QString file = lab::server::console::dosPartitionFile(w.folder(), QStringLiteral("FS1"),
                                                                QString::fromLatin1(d.path));
    if (!d.file)
        EXPECT_TRUE(file.isEmpty()) << file.toStdString();
    else
        EXPECT_EQ(file, w.dosFolder("FS1") + QLatin1String(d.file));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LabDosPartitionPaths,
    testing::Values(DosPath{"C:\\NWSERVER\\SERVER.EXE", "/NWSERVER/SERVER.EXE"},
                    DosPath{"c:/nwserver/server.exe", "/NWSERVER/SERVER.EXE"},
                    DosPath{"C:\\TOOLS\\new.txt", "/Tools/NEW.TXT"},
                    DosPath{"C:\\\\NWSERVER\\\\", "/NWSERVER"}, DosPath{"C:", ""},
                    DosPath{"D:\\NWSERVER", nullptr}, DosPath{"C:\\..\\lab.db", nullptr},
                    DosPath{"C:\\NWSERVER\\..\\..\\X", nullptr}, DosPath{"C:\\A:B", nullptr},
                    DosPath{"NWSERVER\\SERVER.EXE", nullptr}, DosPath{"", nullptr}));

TEST(LabServerConsole, TheDosPartitionIsNoVolumeTheClientReaches)
{
    ConsoleWorld w;
    std::uint32_t number = 0;
    EXPECT_EQ(w.client().volumes().getVolumeNumber(w.admin, "C", number), NoSuchVolume);
    QByteArray contents;
    // Only the refusal matters here, not which code it comes with.
    EXPECT_NE(w.client().workstationFiles().readFile(
                  QStringLiteral("\\\\FS1\\C\\NWSERVER\\SERVER.EXE"), contents),
              Success);
    // Read from the lab's own side, this shows that the file is really there, so the client's
    // failure above is not due to a missing file.
    EXPECT_EQ(w.dosFileContents("FS1", "C:\\NWSERVER\\SERVER.EXE"), QByteArray("MZ"));
    EXPECT_FALSE(w.dosFileContents("FS1", "C:\\NWSERVER\\NOSUCH.EXE"));
}

// The default network's consoles.
class LabDefaultConsoles : public testing::Test
{
protected:
    // One world is built for the whole suite and shared by its tests, so they should only read
    // from it; a change made in one would show up in the others.
    static void SetUpTestSuite() { world = new LabWorld(LabWorld::DefaultNetwork); }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }
    // Static because GoogleTest creates a new fixture object for each test, while this world has
    // to outlive them.
    static LabWorld *world;
};

LabWorld *LabDefaultConsoles::world = nullptr;

TEST_F(LabDefaultConsoles, ServersSearchSystemPublicAndTheirStartFolder)
{
    for (const char *server : {"FS1", "FS2", "LEGACY"}) {
        // Same "kind path" form as ConsoleWorld::paths(), built here because the shared world is a
        // plain LabWorld.
        QStringList paths;
        for (const lab::server::console::SearchPath &p : world->searchPaths(server))
            paths.append(QString::number(p.kind) + u' ' + p.path);
        QStringList expected{QStringLiteral("0 SYS:SYSTEM"), QStringLiteral("0 SYS:PUBLIC"),
                             QStringLiteral("1 C:\\NWSERVER")};
        // FS1's Java machine brought a folder of its own.
        if (qstrcmp(server, "FS1") == 0)
            expected.append(QStringLiteral("0 SYS:JAVA\\BIN"));
        EXPECT_EQ(paths, expected) << server;
    }
}

TEST_F(LabDefaultConsoles, DosPartitionsHoldWhatStartsTheServer)
{
    for (const char *server : {"FS1", "FS2", "LEGACY"}) {
        const auto autoexec = world->dosFileContents(server, "C:\\AUTOEXEC.BAT");
        // Checked before the contents are dereferenced below. A failed assertion leaves the whole
        // test, so the servers after this one are not looked at.
        ASSERT_TRUE(autoexec) << server;
        // The line end is part of the check: SERVER must close its line, and the file must use DOS
        // line ends.
        EXPECT_TRUE(autoexec->contains("SERVER\r\n")) << server;
        EXPECT_TRUE(world->dosFileContents(server, "C:\\CONFIG.SYS")) << server;
        const auto startup = world->dosFileContents(server, "C:\\NWSERVER\\STARTUP.NCF");
        ASSERT_TRUE(startup) << server;
        EXPECT_TRUE(startup->contains("LOAD ")) << server;
    }
}

TEST_F(LabDefaultConsoles, KeepTheSetValuesAndTheLinesTheirNcfFilesRan)
{
    // Parameter names are looked up without regard to case, so their spelling here need not match
    // the one in the NCF files.
    EXPECT_EQ(world->setValue("FS1", "TIME ZONE"), QStringLiteral("EET-2EEST"));
    EXPECT_EQ(world->setValue("FS1", "Bindery Context"), QStringLiteral("OU=HQ.O=ORVEK"));
    EXPECT_EQ(world->setValue("FS2", "MINIMUM PACKET RECEIVE BUFFERS"), QStringLiteral("100"));
    EXPECT_EQ(world->setValue("LEGACY", "MINIMUM PACKET RECEIVE BUFFERS"), QStringLiteral("50"));
    for (const char *server : {"FS1", "FS2", "LEGACY"}) {
        // A LOAD line reaches the console only when it failed, as LOAD NOSUCH does above, so one
        // found in this list means a module of the default network did not load. MOUNT ALL and
        // FILE SERVER NAME are passed on as written and must be present.
        const QStringList lines = world->consoleLines(server);
        EXPECT_TRUE(lines.contains(QStringLiteral("MOUNT ALL"))) << server;
        EXPECT_TRUE(lines.contains(QStringLiteral("FILE SERVER NAME %1").arg(server))) << server;
        // Every line ran: none failed on the way.
        for (const QString &line : lines)
            EXPECT_FALSE(line.startsWith(QStringLiteral("LOAD"))) << line.toStdString();
    }
}

} // namespace
