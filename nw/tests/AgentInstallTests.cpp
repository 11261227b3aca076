/*
 * Installs agent modules on simulated servers through EnsureAgentModule, checks what was copied,
 * unloaded and loaded, and then drives the routines that need the agents. The fixture writes
 * module files into a temporary program folder, builds three servers and logs in to each; tests
 * pass the connection references to the library and read the effects back from the simulated world
 * as call counts, module tables, file times and contents. The extension cache is shared state: the
 * fixture clears it around each test, and the loops that unload a module at the console clear it
 * again. Call counts are reset just before the step they measure.
 */
#include "LibraryWorld.h"
#include "lab/server/Module.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uKORD_NLM.h"
#include "nw/uVol.h"
#include "platform/MessageBox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Both times fall on whole even seconds, so a server that keeps two-second steps holds them
// exactly and the tests can compare with ==. Installed must stay earlier than Shipped.
const QDateTime Installed(QDate(2001, 2, 14), QTime(16, 5), Qt::UTC);
const QDateTime Shipped(QDate(2026, 11, 30), QTime(9, 0), Qt::UTC);

// FS5 (5.00) and FS4 (4.11) without agents, an old FS3 (4.02), and the program's own folder
// with the agent files it ships, dated as shipped. Module loads and the agent's answers are
// the lab's own.
class AgentInstallTest : public LibraryTest
{
protected:
    // The old value is read in the initializer list, before the body points the variable at the
    // temporary folder.
    AgentInstallTest() : savedProgramDir(qgetenv("NODEWARDEN_PROGRAM_DIR"))
    {
        qputenv("NODEWARDEN_PROGRAM_DIR", program.path().toLocal8Bit());
        for (const char *file : {StdAgentNLM, StdAgentOldNLM, RemoteProcessNLM, RemoteConsoleNLM})
            Ship(file, Shipped);
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        // The minor version also selects the major one: 0 gives 5.00, 11 gives 4.11.
        for (const auto &[name, minor] : {std::pair{"FS5", 0}, {"FS4", 11}}) {
            world.server(name, minor == 0 ? 5 : 4, minor, "ORVEK");
            world.trustee(name, "SYS:", "CN=ADMIN.O=ORVEK", nwc::TR_ALL);
            lab::server::ModuleHeader calls;
            calls.name = QStringLiteral("CALNLM32.NLM");
            calls.description = QStringLiteral("NetWare NWCalls Runtime");
            world.module(name, "CALNLM32.NLM", calls).loadAtConsole(name, "CALNLM32");
        }
        world.server("FS3", 4, 2, "ORVEK").trustee("FS3", "SYS:", "CN=ADMIN.O=ORVEK", nwc::TR_ALL);
        fs5 = world.login("FS5", "CN=ADMIN.O=ORVEK", "pw");
        fs4 = world.login("FS4", "CN=ADMIN.O=ORVEK", "pw");
        fs3 = world.login("FS3", "CN=ADMIN.O=ORVEK", "pw");
        // The cache outlives a test, so an extension id found on an earlier test's servers must
        // not answer for these.
        ClearNCPExtensionCache();
    }
    ~AgentInstallTest() override
    {
        qputenv("NODEWARDEN_PROGRAM_DIR", savedProgramDir);
        ClearNCPExtensionCache();
    }

    // ASSERT_TRUE returns from the function it stands in, so it needs a void function and cannot
    // be used in the constructor itself. A failure ends Ship only; its caller runs on.
    void Ship(const QString &file, const QDateTime &modified)
    {
        QFile out(QDir(program.path()).filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lab::server::moduleImage(file));
        // Buffered bytes written after the time is set would move the modification time to now, so
        // they go out first.
        out.flush();
        ASSERT_TRUE(out.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QStringList Loaded(const QString &server)
    {
        QStringList names;
        for (const lab::server::modules::Module &m : world.moduleTable(server))
            names.append(m.fileName);
        return names;
    }
    // Reads the file behind the volume directly, without a client call. A missing file gives an
    // invalid time, which equals neither Installed nor Shipped.
    QDateTime ServerFileTime(const QString &server, const QString &file)
    {
        return QFileInfo(QDir(world.volumeFolder(server, "SYS")).filePath("SYSTEM/" + file))
            .lastModified();
    }

    // Deleted with its files when the fixture goes, after the destructor body has restored the
    // variable.
    QTemporaryDir program;
    QByteArray savedProgramDir;
    nwc::ConnRef fs5 = 0, fs4 = 0, fs3 = 0;
};

} // namespace

TEST_F(AgentInstallTest, InstallingCopiesLoadsAndTheAgentAnswers)
{
    // Without an agent the count is -1; after the installation the same call must give 0 or more.
    EXPECT_EQ(GetLicensedConnCount(fs4), -1);
    EXPECT_TRUE(EnsureAgentModule(fs4, StdAgentNLM, StdAgentExtension));
    EXPECT_TRUE(Loaded("FS4").contains(StdAgentNLM));
    EXPECT_EQ(ServerFileTime("FS4", StdAgentNLM), Shipped) << "a copy keeps its date";
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)}));
    EXPECT_GE(GetLicensedConnCount(fs4), 0);
    EXPECT_GE(GetOpenFileCount(fs4), 0);
    ASSERT_TRUE(GetServerSearchPaths(fs4).has_value());
    EXPECT_FALSE(GetServerSearchPaths(fs4)->isEmpty());

    // Running and up to date: nothing is copied, unloaded or loaded again.
    sleeps.clear();
    // Drops the first installation's copy and load from the counts, so the zeros below speak for
    // the second call alone.
    world.calls().resetCounts();
    EXPECT_TRUE(EnsureAgentModule(fs4, StdAgentNLM, StdAgentExtension));
    EXPECT_EQ(world.calls().count("writeFile"), 0);
    EXPECT_EQ(world.calls().count("unloadModule"), 0);
    EXPECT_EQ(world.calls().count("loadModule"), 0);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(AgentInstallTest, TheServersCopyIsReplacedOnlyByANewerOne)
{
    struct Case
    {
        const char *name;
        QDateTime onServer; // invalid: no file on the server
        bool running;
        bool copied;
    };
    const Case cases[] = {
        {"absent", {}, false, true},
        {"older on the server", Installed, false, true},
        {"older and running", Installed, true, true},
        {"newer on the server", Shipped.addDays(10), false, false},
        {"same date", Shipped, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share FS5, so each starts by removing what the previous one left running and
        // on disk.
        if (Loaded("FS5").contains(RemoteProcessNLM))
            world.lab().unloadAtConsole("FS5", RemoteProcessNLM);
        QFile::remove(QDir(world.volumeFolder("FS5", "SYS")).filePath("SYSTEM/ZP5CS.NLM"));
        if (c.onServer.isValid())
            world.build([&](lab::network::Builder &b) {
                b.moduleFile("FS5", RemoteProcessNLM, {}, c.onServer);
            });
        if (c.running)
            world.loadAtConsole("FS5", RemoteProcessNLM);
        ClearNCPExtensionCache();
        world.calls().resetCounts();

        EXPECT_TRUE(EnsureAgentModule(fs5, RemoteProcessNLM, RemoteProcessExtension));
        EXPECT_EQ(world.calls().count("writeFile"), c.copied ? 1 : 0);
        // Both sides must agree: a copied file carries Shipped, and "same date" has it without a
        // copy. For "newer on the server" the file stays ten days later, so both sides are false.
        EXPECT_EQ(ServerFileTime("FS5", RemoteProcessNLM) == Shipped,
                  c.copied || c.onServer == Shipped);
        EXPECT_TRUE(Loaded("FS5").contains(RemoteProcessNLM))
            << "an update unloads the agent; it must be loaded again, not trusted from the cache";
    }
}

// The server keeps file times in steps of two seconds; the program's file has the workstation's
// finer time. A copy is as old as the file it was made from, or the agent would be unloaded and
// copied again every time it is checked.
TEST_F(AgentInstallTest, ACopyIsAsOldAsTheFileItWasMadeFrom)
{
    // None of these lies on a two-second step: they are 1 s, 0.75 s and 3.999 s past Shipped,
    // which does.
    const QDateTime shipped[] = {Shipped.addSecs(1), Shipped.addMSecs(750), Shipped.addMSecs(3999)};
    for (const QDateTime &time : shipped) {
        SCOPED_TRACE(time.toString(Qt::ISODateWithMs).toStdString());
        Ship(RemoteProcessNLM, time);
        if (Loaded("FS5").contains(RemoteProcessNLM))
            world.lab().unloadAtConsole("FS5", RemoteProcessNLM);
        QFile::remove(QDir(world.volumeFolder("FS5", "SYS")).filePath("SYSTEM/ZP5CS.NLM"));
        ClearNCPExtensionCache();
        ASSERT_TRUE(EnsureAgentModule(fs5, RemoteProcessNLM, RemoteProcessExtension));

        world.calls().resetCounts();
        EXPECT_TRUE(EnsureAgentModule(fs5, RemoteProcessNLM, RemoteProcessExtension));
        EXPECT_EQ(world.calls().count("unloadModule"), 0);
        EXPECT_EQ(world.calls().count("writeFile"), 0);
        // Either call may fetch the file's time, so their sum is checked.
        EXPECT_EQ(world.calls().count("getFileInfo") + world.calls().count("scanNSEntryInfo"), 1)
            << "the server is asked once about its copy";
    }
}

TEST_F(AgentInstallTest, NothingHappensBeforeFourTenOrWithoutConsoleRights)
{
    world.calls().resetCounts();
    // FS3 runs 4.02 and the rights are still held here, so the version alone causes the refusal.
    // Below, FS5 is recent enough and only the rights are lacking.
    EXPECT_FALSE(EnsureAgentModule(fs3, StdAgentNLM, StdAgentExtension));
    {
        const ScopedSet noRights(SetConsolePrivileges, false);
        EXPECT_FALSE(EnsureAgentModule(fs5, StdAgentNLM, StdAgentExtension));
    }
    for (const char *call : {"writeFile", "loadModule", "unloadModule"})
        EXPECT_EQ(world.calls().count(call), 0) << call;
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(AgentInstallTest, TheOneShotAgentNeedsTheCallsLibraryOrItsOldVariant)
{
    world.lab().unloadAtConsole("FS4", "CALNLM32.NLM");
    EXPECT_FALSE(EnsureAgentModule(fs4, StdAgentNLM, StdAgentExtension));
    // Both variants are checked against the same extension name, so the routines that use the
    // agent work with either.
    EXPECT_TRUE(EnsureAgentModule(fs4, StdAgentOldNLM, StdAgentExtension));
    EXPECT_GE(GetLicensedConnCount(fs4), 0);
}

TEST_F(AgentInstallTest, TheLabAgentAnswersThroughEveryRoutine)
{
    ASSERT_TRUE(EnsureAgentModule(fs5, StdAgentNLM, StdAgentExtension));
    const std::uint32_t idle = world.station("FS5", "CN=ADMIN.O=ORVEK");
    // Idle for 40 minutes with 2 files open: over the limit of 30, under that of 60.
    world.connectionActivity("FS5", idle, world.clock().now().addSecs(-40 * 60), 2);

    EXPECT_EQ(GetOpenFileCount(fs5), 2);
    EXPECT_EQ(GetInactiveConnCount(fs5, 30), 1);
    EXPECT_EQ(GetInactiveConnCount(fs5, 60), 0);
    // The refusal has to be tried before the forced clear, which removes the connection.
    EXPECT_EQ(ClearInactiveConnections(fs5, 30, false), 0) << "it has files open";
    EXPECT_EQ(ClearInactiveConnections(fs5, 30, true), 1);
    EXPECT_EQ(ClearOneConnection(fs5, idle), nwc::cc::BadStationNumber) << "gone already";

    world.dir("FS5", "SYS:PUBLIC\\UTIL");
    EXPECT_TRUE(AddSearchPath(fs5, "SYS:PUBLIC\\UTIL"));
    const auto paths = GetServerSearchPaths(fs5);
    ASSERT_TRUE(paths.has_value());
    ASSERT_FALSE(paths->isEmpty());
    EXPECT_EQ(paths->last().Path, "SYS:PUBLIC\\UTIL");
    EXPECT_TRUE(GetSearchPathString(fs5, false).endsWith("\\\\FS5\\SYS\\PUBLIC\\UTIL;"));
    // Paths are numbered from 1, so the size is the number of the last one, the path just added.
    // The list was fetched before the deletion, hence the size less one below.
    EXPECT_TRUE(DeleteSearchPath(fs5, std::int32_t(paths->size())));
    EXPECT_EQ(GetServerSearchPaths(fs5)->size(), paths->size() - 1);
    EXPECT_FALSE(DeleteSearchPath(fs5, 99));
}

TEST_F(AgentInstallTest, ServerFilesAreEditedThroughACopy)
{
    ASSERT_TRUE(EnsureAgentModule(fs5, StdAgentNLM, StdAgentExtension));
    world.dosFile("FS5", "C:\\NWSERVER\\STARTUP.NCF", "LOAD IDEATA\r\n");
    EXPECT_TRUE(IsServerLocalAccessAllowed(fs5));

    const QByteArray copy = CopyDosFileToVolume(fs5, "C:\\NWSERVER\\STARTUP.NCF");
    ASSERT_FALSE(copy.startsWith(DosFatPrefix));
    // The copy lies on a volume, so the workstation can read and write it by its UNC path. The DOS
    // file changes only when CopyVolumeFileToDos brings the text back.
    const QString unc = VolPathToUNC(fs5, copy);
    QByteArray text;
    ASSERT_EQ(NWClient().workstationFiles().readFile(unc, text), 0);
    EXPECT_EQ(text, "LOAD IDEATA\r\n");
    ASSERT_EQ(NWClient().workstationFiles().writeFile(unc, text + "SET X = 1\r\n", false), 0);
    EXPECT_TRUE(CopyVolumeFileToDos(fs5, "C:\\NWSERVER\\STARTUP.NCF", copy));
    EXPECT_EQ(world.dosFileContents("FS5", "C:\\NWSERVER\\STARTUP.NCF"),
              QByteArray("LOAD IDEATA\r\nSET X = 1\r\n"));

    // Without console rights the agent keeps its partition to itself.
    SetConsolePrivileges(false);
    // The same call answered true above, so the withdrawn rights alone make the difference.
    EXPECT_FALSE(IsServerLocalAccessAllowed(fs5));
}
