// A server's own state beyond logins: transaction tracking (the console's DISABLE TTS and
// ENABLE TTS, the client's calls on servers before 4.02) and going down (DOWN, RESTART SERVER
// and the client's down request): every connection cleared, the server gone from the network
// until it starts again.
#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/network/Network.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <nwclient/Connections.h>
#include <nwclient/ServerManagement.h>

using namespace nwc::cc;
using labtest::OrvekServers;

namespace {

// Adds to the shared servers one file on FS1 that a second station can hold open, and short ways
// to ask for a server's state. A test that takes a server down or changes its flags does so in a
// world of its own, so nothing carries over to the next test.
struct DownWorld : OrvekServers
{
    DownWorld() { file("FS1", "SYS:SYSTEM\\A.DAT", "a"); }

    nwc::ServerManagement &sm() { return client().serverManagement(); }

    // Walks the lab's server list afresh at each call and returns a copy, so a result kept from
    // before a change does not follow it; ask again after each step. An unknown name records a
    // failure and hands back an empty ServerInfo, so the test goes on to its next check.
    const lab::server::ServerInfo info(const char *server)
    {
        for (const lab::server::ServerInfo &s : lab().servers())
            if (s.name == QLatin1String(server))
                return s;
        ADD_FAILURE() << "no server " << server;
        return {};
    }

    // The client's answer for the handle's server: 1 tracking, 0 not, else the code.
    int tts(nwc::ConnHandle h)
    {
        bool enabled = false;
        const nwc::Completion rc = sm().getTtsStatus(h, enabled);
        // The flag counts only when the call succeeded. Folding both into one int lets a test
        // compare a single value: FS1, which refuses the call, gives int(UnknownRequest) rather
        // than a misleading 0.
        return rc == Success ? int(enabled) : int(rc);
    }

    nwc::ConnHandle supervisor() { return handle(login("OLD", "SUPERVISOR", "pw")); }
};

TEST(LabServerState, TransactionTrackingAnswersTheClientBefore402AndTheConsoleAlways)
{
    DownWorld w;
    const nwc::ConnHandle old = w.supervisor();
    EXPECT_EQ(w.tts(old), 1) << "a server tracks transactions when it comes up";
    ASSERT_EQ(w.sm().disableTts(old), Success);
    EXPECT_EQ(w.tts(old), 0);
    // Read from the lab itself, not through the client, so that the call must have changed the
    // server and not just its own answer.
    EXPECT_FALSE(w.info("OLD").ttsEnabled);
    ASSERT_EQ(w.sm().enableTts(old), Success);
    EXPECT_EQ(w.tts(old), 1);

    // 4.02 and later keep it to their console.
    const nwc::ConnHandle admin = w.as(OrvekServers::Admin);
    EXPECT_EQ(w.tts(admin), int(UnknownRequest));
    EXPECT_EQ(w.sm().disableTts(admin), UnknownRequest);
    EXPECT_TRUE(w.info("FS1").ttsEnabled);
    EXPECT_EQ(w.typeAtConsole("FS1", "DISABLE TTS"), QStringList{"Transaction tracking disabled."});
    EXPECT_FALSE(w.info("FS1").ttsEnabled);
    // Typed in small letters, unlike the line before, as the console takes a command in either
    // case.
    EXPECT_EQ(w.typeAtConsole("FS1", "enable tts"), QStringList{"Transaction tracking enabled."});
    EXPECT_TRUE(w.info("FS1").ttsEnabled);
}

TEST(LabServerState, OnlyAConsoleOperatorDownsTheServerOrTurnsTracking)
{
    DownWorld w;
    const nwc::ConnHandle old = w.handle(w.attach("OLD")); // never logged in
    const nwc::ConnHandle bob = w.as(OrvekServers::Bob);
    const struct
    {
        const char *who;
        nwc::ConnHandle handle;
        const char *server;
    } refused[] = {{"BOB", bob, "FS1"}, {"a connection not logged in", old, "OLD"}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.who);
        // Forced, so an open file cannot be the reason for the refusal: what stops the call is the
        // missing right. The state is read after both calls, which would show a call that refuses
        // and acts all the same.
        EXPECT_EQ(w.sm().downServer(r.handle, true), NoConsoleRights);
        EXPECT_EQ(w.sm().disableTts(r.handle), NoConsoleRights);
        EXPECT_TRUE(w.info(r.server).up);
        EXPECT_TRUE(w.info(r.server).ttsEnabled);
    }
}

TEST(LabServerState, DownClearsEveryConnectionAndTheServerIsGoneUntilItStarts)
{
    DownWorld w;
    // The open file has to belong to a station other than the one that asks, as that is what the
    // unforced call below is refused for.
    const std::uint32_t other = w.station("FS1", OrvekServers::Bob);
    w.openFile("FS1", "SYS:SYSTEM\\A.DAT", other);
    const nwc::ConnHandle admin = w.as(OrvekServers::Admin);

    EXPECT_EQ(w.sm().downServer(admin, false), FileInUse)
        << "without force a file open elsewhere keeps the server up";
    EXPECT_TRUE(w.info("FS1").up);
    ASSERT_EQ(w.sm().downServer(admin, true), Success);

    EXPECT_FALSE(w.info("FS1").up);
    EXPECT_TRUE(w.stations("FS1").isEmpty()) << "the other station's connection is cleared too";
    for (const lab::server::WsConnection &c : w.lab().connections())
        EXPECT_NE(c.server, u"FS1");
    bool enabled = false;
    EXPECT_EQ(w.sm().getLoginStatus(admin, enabled), InvalidConnection)
        << "the workstation's handle no longer reaches it";
    nwc::ConnRef ref = 0;
    // The name and password are the right ones; the login fails on the server, which answers as
    // one that does not exist. The same login succeeds after the start below, so going down cost
    // the account nothing.
    EXPECT_EQ(w.lab().login({".CN=ADMIN.O=ORVEK", "pw", "FS1", ""}, &ref), NoSuchServer);
    EXPECT_TRUE(w.info("OLD").up) << "the other servers stay";

    ASSERT_EQ(w.lab().startServer("FS1"), Success);
    EXPECT_TRUE(w.info("FS1").up);
    EXPECT_EQ(w.lab().login({".CN=ADMIN.O=ORVEK", "pw", "FS1", ""}, &ref), Success);
    EXPECT_EQ(w.lab().startServer("NOSUCH"), NoSuchServer);
}

TEST(LabServerState, ConsoleLinesDownOrRestartTheServerAndStopTheFile)
{
    // The second line of each file is a probe: if the file went on after the restart, DISABLE
    // LOGIN would leave logins off on a server that is up, and the check of loginEnabled would
    // fail.
    const struct
    {
        const char *lines;
        bool upAfter;
    } cases[] = {
        {"Restart server\r\nDISABLE LOGIN\r\n", true},
        {"DOWN\r\nDISABLE LOGIN\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        DownWorld w;
        const nwc::ConnHandle old = w.supervisor();
        // Both flags are turned off first, so finding them on afterwards can only come from the
        // restart. The supervisor is logged in before this, so the test does not depend on who may
        // still log in.
        w.typeAtConsole("OLD", "DISABLE LOGIN");
        w.typeAtConsole("OLD", "DISABLE TTS");
        w.file("OLD", "SYS:SYSTEM\\GO.NCF", c.lines);
        // The call reports Success even though the server it runs on clears its connections while
        // the file is being worked through.
        ASSERT_EQ(w.sm().runNcfFile(old, "GO.NCF"), Success);
        const lab::server::ServerInfo after = w.info("OLD");
        EXPECT_EQ(after.up, c.upAfter);
        EXPECT_TRUE(w.stations("OLD").isEmpty()) << "its connections are cleared";
        // A server that starts again takes logins and tracks transactions; the line after the
        // restart never ran.
        if (c.upAfter) {
            EXPECT_TRUE(after.loginEnabled);
            EXPECT_TRUE(after.ttsEnabled);
            EXPECT_TRUE(w.consoleLines("OLD").contains("Server OLD restarted."));
        }
    }
}

TEST(LabServerState, ServersOfAnOlderLabTrackTransactions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner block closes this database before the lab opens the same folder. The schema
        // stops at step 21 and the row names no tracking column, so the value checked below is the
        // one an older server gets on opening.
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        lab::db::migrate(db, 21);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'OLD', ?, 3, 12, 1, 10, 285212672)",
                 lab::db::nameKey("OLD"))
            .run();
    }
    auto lab = lab::network::open(
        dir.path(), std::make_shared<lab::server::ManualClock>(testsupport::LabWorld::startTime()));
    ASSERT_EQ(lab->servers().size(), 1);
    EXPECT_TRUE(lab->servers().first().ttsEnabled);
}

// The machine room (lab/tools/labctl) works on the folder of a lab another program holds open:
// it lists the servers' state and starts the one that went down, which then takes logins again.
TEST(LabServerState, TheMachineRoomStartsADownedServerOfALabInUse)
{
    DownWorld w;
    w.typeAtConsole("OLD", "DOWN");
    ASSERT_FALSE(w.info("OLD").up);
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The rows run in order against one lab, so each depends on those before it: OLD stays down
    // through the failed starts, comes up with "start old", and a second start then finds it
    // running. The exit codes tell a done command (0) from a refused one (1) and a wrong call (2).
    const struct
    {
        QStringList args;
        int exitCode;
        const char *output; // standard output, or else standard error, contains it
        bool oldUpAfter;
    } cases[] = {
        {{"--lab", w.folder(), "status"}, 0, "OLD              down 3.12", false},
        {{"--lab", w.folder(), "start", "NOSUCH"}, 1, "the lab has no server NOSUCH", false},
        {{"--lab", empty.path(), "start", "OLD"}, 1, "there is no lab in", false},
        {{"--lab", w.folder(), "start"}, 2, "usage:", false},
        {{"--lab", w.folder(), "start", "old"}, 0, "OLD started", true},
        {{"--lab", w.folder(), "start", "OLD"}, 0, "OLD is up already", true},
        {{"--lab", w.folder(), "status"}, 0, "OLD              up   3.12", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess labctl;
        labctl.start(QStringLiteral(LABCTL_PATH), c.args);
        // False also when the program could not be started, so the test stops here rather than
        // compare an empty output.
        ASSERT_TRUE(labctl.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(labctl.readAllStandardOutput()) +
                            QString::fromLocal8Bit(labctl.readAllStandardError());
        EXPECT_EQ(labctl.exitCode(), c.exitCode) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.output))) << out.toStdString();
        // The lab held open by this test must see what another process changed in the folder, so
        // its server state cannot be a copy kept from when it was opened.
        EXPECT_EQ(w.info("OLD").up, c.oldUpAfter);
    }
    EXPECT_TRUE(QDir(empty.path()).isEmpty()) << "no lab is made where there was none";
    nwc::ConnRef ref = 0;
    EXPECT_EQ(w.lab().login({"SUPERVISOR", "pw", "OLD", ""}, &ref), Success)
        << "the server started takes logins";
}

} // namespace
