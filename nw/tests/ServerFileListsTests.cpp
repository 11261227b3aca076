/*
 * Checks which configuration and log files are listed for a server, and in which order. The
 * fixture fills FS1 with files and search paths, and the single test runs both list functions
 * before and after an agent is loaded on the server. Results are turned into plain text lines, so
 * one comparison covers name, path, origin and order. What is known about the server's NCP
 * extensions is cached outside the fixture, so the cache is cleared around each change.
 */
#include "LibraryWorld.h"
#include "lab/server/Module.h"
#include "lab/server/ServerConsole.h"
#include "nw/ServerFileLists.h"
#include "nw/ncpe.h"

#include <gtest/gtest.h>

using namespace nw;

namespace {

// FS1 with the usual files of its SYS volume, a directory of its own on the search path and
// some of the tables' files missing (BOOTCONF.SYS, NET$LOG.DAT, ABEND.LOG, TTS$LOG.ERR).
class ServerFileListsTest : public LibraryTest
{
protected:
    ServerFileListsTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // README.TXT lies in a searched directory but matches neither list, so it shows that a
        // directory's files are filtered.
        world.dir("FS1", "SYS:SYSTEM")
            .dir("FS1", "SYS:ETC")
            .dir("FS1", "SYS:APPS")
            .file("FS1", "SYS:SYSTEM\\AUTOEXEC.NCF", "MOUNT ALL\r\n")
            .file("FS1", "SYS:SYSTEM\\MAINT.NCF", "DISABLE LOGIN\r\n")
            .file("FS1", "SYS:SYSTEM\\TIMESYNC.CFG", "Type = SINGLE\r\n")
            .file("FS1", "SYS:SYSTEM\\SYS$LOG.ERR", "started\r\n")
            .file("FS1", "SYS:ETC\\HOSTS", "127.0.0.1 localhost\r\n")
            .file("FS1", "SYS:ETC\\CONSOLE.LOG", "Mounting volume SYS\r\n")
            .file("FS1", "SYS:VOL$LOG.ERR", "Volume SYS mounted\r\n")
            .file("FS1", "SYS:APPS\\APP.NCF", "LOAD APP\r\n")
            .file("FS1", "SYS:APPS\\APP.LOG", "app started\r\n")
            .file("FS1", "SYS:APPS\\README.TXT", "not listed\r\n");
        // SYS:SYSTEM is also one of the usual directories, so its files could turn up twice.
        // SYS:APPS can be reached through the search path alone, and the DOS path adds no entries
        // of its own.
        world.searchPath("FS1", lab::server::console::VolumePathKind, "SYS:SYSTEM\\")
            .searchPath("FS1", lab::server::console::VolumePathKind, "SYS:APPS\\")
            .searchPath("FS1", lab::server::console::DosPathKind, "C:\\NWSERVER");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // Forgets what an earlier test's server had loaded, and the destructor does the same for
        // the tests that follow.
        ClearNCPExtensionCache();
    }
    ~ServerFileListsTest() override { ClearNCPExtensionCache(); }

    void RunStdAgent()
    {
        lab::server::ModuleHeader calls;
        calls.description = QStringLiteral("NetWare NWCalls Runtime Library");
        world.module("FS1", "CALNLM32.NLM", calls).loadAtConsole("FS1", "CALNLM32");
        world.moduleFile("FS1", "ZP5LIB.NLM").loadModule("FS1", "ZP5LIB.NLM");
        // Without this, the agent's absence as noted by an earlier listing could still be believed
        // after the agent is loaded.
        ClearNCPExtensionCache();
    }

    // Marks entries that came from the fixed table, so that a file found by the directory search
    // instead would fail the comparison.
    static QStringList Entries(const QList<TServerFile> &List)
    {
        QStringList entries;
        for (const TServerFile &file : List)
            entries.append(QString::fromLatin1(file.Entry()) +
                           (file.FromTable ? QStringLiteral(" (table)") : QString()));
        return entries;
    }

    nwc::ConnRef fs1 = 0;
};

} // namespace

// The tables' existing files (and always those of the DOS partition), then the usual
// directories' matches, then the search path's own directories when the agent can tell them;
// a file the table named is not listed a second time as a match.
TEST_F(ServerFileListsTest, ListsWhatExistsOnce)
{
    struct Case
    {
        const char *name;
        bool agent;
        void (*list)(nwc::ConnRef, QList<TServerFile> &);
        QStringList expected;
    };
    // The table's entries come first. The three DOS files are expected although the fixture
    // creates none of them, while BOOTCONF.SYS, missing from the volume, is left out.
    const QStringList configBase{QStringLiteral("AUTOEXEC.NCF=SYS:SYSTEM\\AUTOEXEC.NCF (table)"),
                                 QStringLiteral("AUTOEXEC.BAT=C:\\AUTOEXEC.BAT (table)"),
                                 QStringLiteral("CONFIG.SYS=C:\\CONFIG.SYS (table)"),
                                 QStringLiteral("STARTUP.NCF=C:\\NWSERVER\\STARTUP.NCF (table)"),
                                 QStringLiteral("MAINT.NCF=SYS:SYSTEM\\MAINT.NCF"),
                                 QStringLiteral("TIMESYNC.CFG=SYS:SYSTEM\\TIMESYNC.CFG"),
                                 QStringLiteral("HOSTS=SYS:ETC\\HOSTS")};
    // SYS$LOG.ERR is named by the table and also lies in a searched directory, yet it is expected
    // once. VOL$LOG.ERR sits in the volume's root and comes as a match.
    const QStringList logBase{QStringLiteral("CONSOLE.LOG=SYS:ETC\\CONSOLE.LOG (table)"),
                              QStringLiteral("SYS$LOG.ERR=SYS:SYSTEM\\SYS$LOG.ERR (table)"),
                              QStringLiteral("VOL$LOG.ERR=SYS:VOL$LOG.ERR")};
    const Case cases[] = {
        {"config files without the agent", false, &ListConfigFiles, configBase},
        {"log files without the agent", false, &ListLogFiles, logBase},
        {"config files with the agent", true, &ListConfigFiles,
         configBase + QStringList{QStringLiteral("APP.NCF=SYS:APPS\\APP.NCF")}},
        {"log files with the agent", true, &ListLogFiles,
         logBase + QStringList{QStringLiteral("APP.LOG=SYS:APPS\\APP.LOG")}},
    };
    // The agent stays loaded once started, so a case without it placed after one with it would run
    // under the wrong conditions.
    bool agentRuns = false; // the cases without it come first
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.agent && !agentRuns) {
            RunStdAgent();
            agentRuns = true;
        }
        // A new list for each case, so the expected entries are those of a single call.
        QList<TServerFile> list;
        c.list(fs1, list);
        EXPECT_EQ(Entries(list), c.expected);
    }
}
