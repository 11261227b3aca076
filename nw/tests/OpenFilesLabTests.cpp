// The server's open files on a lab server with stations at work: the scan of all open files by
// the agent and connection by connection, the directories that hold them, the users of one
// file, and renames.
#include "LibraryWorld.h"
#include "lab/agents/ScanProcedures.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/uConnections.h"
#include "nw/uNWError.h"
#include "nw/uOpenFiles.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
namespace st = lab::server::stations;

// One server with two stations at work and an administrator's login that looks at them. Budget
// 2026.xlsx is open at both stations and SYS$LOG.ERR at neither, which lets the tests tell
// repeated files and the server's own files apart.
class OpenFilesLabTest : public LibraryTest
{
protected:
    OpenFilesLabTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // The volume has to exist before files are put on it, and the files before stations open
        // them.
        world.volume({.server = "FS1", .name = "DATA"});
        world.file("FS1", "SYS:PUBLIC\\LOGIN.EXE", "x");
        world.file("FS1", "SYS:SYSTEM\\SYS$LOG.ERR", "x");
        world.file("FS1", "DATA:SHARED\\Budget 2026.xlsx", "x");
        world.file("FS1", "DATA:SHARED\\NOTES.TXT", "x");
        // Loaded for the road through the agent, which needs its extension on the server.
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        bob = world.station(
            "FS1", {.user = QStringLiteral("CN=BOB.O=ORVEK"),
                    .files = {{QStringLiteral("SYS:PUBLIC\\LOGIN.EXE")},
                              {QStringLiteral("DATA:SHARED\\Budget 2026.xlsx"),
                               {.lockType = 1, .accessControl = 0x0B, .lockFlag = 0xFE}}}});
        eve = world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"),
                                    .files = {{QStringLiteral("DATA:SHARED\\Budget 2026.xlsx")},
                                              {QStringLiteral("DATA:SHARED\\NOTES.TXT")}}});
        // Connection 0 stands for the server itself, so this file is listed when the server's
        // files are included.
        world.openFile("FS1", "SYS:SYSTEM\\SYS$LOG.ERR", 0);
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        handle = world.handle(fs1);
        // An answer remembered from an earlier test could otherwise hide the extension just loaded
        // or give a number from another world.
        nw::ClearNCPExtensionCache();
    }
    ~OpenFilesLabTest() override { nw::ClearNCPExtensionCache(); }

    // Sorted, so that both roads can be compared with one expected list whatever order they find
    // the files in. How the walk ended is not returned; the tests that need it call
    // ListServerOpenFiles themselves.
    QStringList ServerFiles(const std::optional<QString> &dir = std::nullopt,
                            const std::atomic<bool> *stop = nullptr)
    {
        QStringList list;
        nw::ListServerOpenFiles(handle, list, dir, stop);
        list.sort();
        return list;
    }

    // Starting values: long names, no server files, and the road connection by connection. Tests
    // that need another road or the server's files call the setters themselves.
    nw::ScopedSet longNames{nw::SetCB_ShowLongFileNames, true};
    nw::ScopedSet serverFiles{nw::SetIncludeServerFiles, false};
    nw::ScopedSet scanOpen{nw::SetRP_ScanOpen, false};
    nwc::ConnRef fs1 = 0;
    nwc::ConnHandle handle = 0;
    // Connection numbers of the two stations, as they appear in the lines about a file's users.
    std::uint32_t bob = 0;
    std::uint32_t eve = 0;
};

TEST_F(OpenFilesLabTest, EveryOpenFileOfTheServerByEitherRoad)
{
    // Budget 2026.xlsx stands here twice, once for each station that has it open: the listing does
    // not merge repeated files.
    const QStringList stations{"DATA:SHARED\\Budget 2026.xlsx", "DATA:SHARED\\Budget 2026.xlsx",
                               "DATA:SHARED\\NOTES.TXT", "SYS:PUBLIC\\LOGIN.EXE"};
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "by the agent" : "connection by connection");
        nw::SetRP_ScanOpen(agent);
        world.calls().resetCounts();
        EXPECT_EQ(ServerFiles(), stations);
        // The agent's road must make no scanOpenFiles call and the other at least one; the counts
        // are reset in each pass for this.
        EXPECT_EQ(world.calls().count("scanOpenFiles") == 0, agent);

        // The server's own files only when asked for.
        nw::SetIncludeServerFiles(true);
        QStringList all = stations;
        all << QStringLiteral("SYS:SYSTEM\\SYS$LOG.ERR");
        all.sort();
        EXPECT_EQ(ServerFiles(), all);
        // Switched off again because the next pass starts by expecting the stations' files alone.
        nw::SetIncludeServerFiles(false);

        EXPECT_THAT(ServerFiles(QStringLiteral("SYS:PUBLIC")),
                    ElementsAre("SYS:PUBLIC\\LOGIN.EXE"));
    }
    // Connection by connection the directory must come in capitals, as the pages give it.
    nw::SetRP_ScanOpen(false);
    EXPECT_THAT(ServerFiles(QStringLiteral("sys:public")), IsEmpty());
    // Set before the walk begins, so not even the first file is listed.
    std::atomic<bool> stop{true};
    EXPECT_THAT(ServerFiles(std::nullopt, &stop), IsEmpty());
}

TEST_F(OpenFilesLabTest, DirectoriesOfTheOpenFilesComeFromTheAgentOnly)
{
    // With the agent's road switched off the answer is nullopt, not an empty walk, and the
    // caller's list keeps what it held.
    QStringList dirs{QStringLiteral("kept")};
    int count = -1;
    EXPECT_EQ(nw::ListOpenFileDirsRemote(fs1, std::nullopt, dirs, nullptr, count), std::nullopt);
    EXPECT_THAT(dirs, ElementsAre("kept"));

    nw::SetRP_ScanOpen(true);
    dirs.clear();
    EXPECT_EQ(nw::ListOpenFileDirsRemote(fs1, std::nullopt, dirs, nullptr, count),
              nw::TWalkResult::Complete());
    dirs.sort();
    EXPECT_THAT(dirs, ElementsAre("DATA:SHARED", "SYS:PUBLIC"));
    // Counts open files, not directories: LOGIN.EXE, NOTES.TXT and Budget 2026.xlsx twice make
    // four in two directories.
    EXPECT_EQ(count, 4);
    dirs.clear();
    // The mask picks by file: NOTES.TXT alone matches, so its directory is left and the count is
    // one.
    EXPECT_EQ(nw::ListOpenFileDirsRemote(fs1, QStringLiteral("*.TXT"), dirs, nullptr, count),
              nw::TWalkResult::Complete());
    EXPECT_THAT(dirs, ElementsAre("DATA:SHARED"));
    EXPECT_EQ(count, 1);
}

// Each listing says how its walk ended: whole, stopped before its end, or failed with the code
// that cut it short; the number of open files is told only with the whole list.
TEST_F(OpenFilesLabTest, TheListingsSayHowTheirWalkEnded)
{
    using nw::TWalkResult;
    std::atomic<bool> stop{true};
    for (const bool agent : {true, false}) {
        SCOPED_TRACE(agent ? "by the agent" : "connection by connection");
        nw::SetRP_ScanOpen(agent);
        QStringList files;
        EXPECT_EQ(nw::ListServerOpenFiles(handle, files, std::nullopt, nullptr),
                  TWalkResult::Complete());
        // Held where it stands, the scan is not over when the stop is seen.
        world.agents().processes().setPace(0);
        EXPECT_EQ(nw::ListServerOpenFiles(handle, files, std::nullopt, &stop),
                  TWalkResult::Stopped());
        // Back to the normal pace before the next scan, which has to run until it meets its fault.
        world.agents().processes().setPace(lab::agents::ProcessControls::DefaultPace);
        // The fault goes where each road will meet it: a step of the agent's scan process, or the
        // client's scanOpenFiles call.
        if (agent)
            world.agents().processes().failAtStep(lab::agents::OpenFilesScanCode, 1,
                                                  nwc::cc::IoError);
        else
            world.calls().failOn("scanOpenFiles", nwc::cc::IoError, 3);
        EXPECT_EQ(nw::ListServerOpenFiles(handle, files, std::nullopt, nullptr),
                  TWalkResult::Failed(nwc::cc::IoError));
        // Clears the faults on calls, not those on processes. The step fault armed in the agent's
        // pass stays, and it is what makes the directory listing after the loop fail; so the
        // agent's pass has to arm it before that listing runs.
        world.calls().clearFaults();
    }
    nw::SetRP_ScanOpen(true);
    QStringList dirs;
    int count = -1;
    world.agents().processes().setPace(0);
    EXPECT_EQ(nw::ListOpenFileDirsRemote(fs1, std::nullopt, dirs, &stop, count),
              TWalkResult::Stopped());
    world.agents().processes().setPace(lab::agents::ProcessControls::DefaultPace);
    EXPECT_EQ(nw::ListOpenFileDirsRemote(fs1, std::nullopt, dirs, nullptr, count),
              TWalkResult::Failed(nwc::cc::IoError));
    // Neither the stopped nor the failed listing touched the count.
    EXPECT_EQ(count, -1);
    world.agents().processes().clearFaults();
}

TEST_F(OpenFilesLabTest, TheConnectionsThatUseAFile)
{
    // Without addresses a line ends right after its dash.
    nw::ScopedSet addresses{nw::SetShowAddresses, false};
    QStringList lines;
    // The number is padded to three places. For Bob, access 0x0B reads as read and write with
    // writing denied to others, lock flag 0xFE as "Lock" and lock type 1 as "Open Locked". Eve's
    // plain open has no lock text, which leaves two spaces before the dash.
    nw::GetFileConnections(handle, lines, "DATA:SHARED\\Budget 2026.xlsx");
    EXPECT_THAT(lines, ElementsAre(QStringLiteral("%1: BOB.ORVEK (Read/Write)  Deny:(Write) Lock, "
                                                  "Open Locked - ")
                                       .arg(bob, 3),
                                   QStringLiteral("%1: EVE.ORVEK (Read)  - ").arg(eve, 3)));
    lines.clear();
    nw::GetFileConnections(handle, lines, "DATA:SHARED\\NONE.TXT");
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(OpenFilesLabTest, RenamesOfFilesAndDirectories)
{
    EXPECT_TRUE(nw::RenameNWFile(fs1, "DATA:SHARED\\NOTES.TXT", "DATA:SHARED\\OLDNOTES.TXT"));
    EXPECT_NO_THROW(world.entry("FS1", "DATA:SHARED\\OLDNOTES.TXT"));
    // The station that had it open holds it under its new name.
    QStringList lines;
    nw::GetConnOpenFiles(handle, lines, eve);
    EXPECT_THAT(lines,
                UnorderedElementsAre("DATA:SHARED\\Budget 2026.xlsx", "DATA:SHARED\\OLDNOTES.TXT"));

    try {
        // Budget 2026.xlsx exists, so the rename throws instead of returning false. The message
        // names the old path between carriage returns and goes on after it, hence the comparison
        // of its start.
        nw::RenameNWFile(fs1, "DATA:SHARED\\OLDNOTES.TXT", "DATA:SHARED\\Budget 2026.xlsx");
        ADD_FAILURE() << "a taken name was given";
    } catch (const nw::TNWException &e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Unable to rename file\rDATA:SHARED\\OLDNOTES.TXT\r")))
            << e.Message().toStdString();
        EXPECT_EQ(e.ErrorCode(), nwc::cc::FileExists);
    }
    world.dir("FS1", "DATA:ARCHIVE");
    // The new name is a bare last component, not a path. A taken name gives false here, where the
    // file rename throws.
    EXPECT_FALSE(nw::RenameNWDirectory(fs1, "DATA:ARCHIVE", "SHARED"));
    EXPECT_TRUE(nw::RenameNWDirectory(fs1, "DATA:ARCHIVE", "OLD"));
    EXPECT_NO_THROW(world.entry("FS1", "DATA:OLD"));
    // A zero reference is answered with false, without an exception.
    EXPECT_FALSE(nw::RenameNWFile(0, "DATA:SHARED\\OLDNOTES.TXT", "DATA:X.TXT"));
}

} // namespace
