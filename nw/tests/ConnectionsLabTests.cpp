// Who is on a lab server, by the agent's scan and connection by connection: the users and
// connection lines both roads give, clearing through the one-shot agent and through the client,
// messages that reach the stations, and the users of a file one station holds open twice.
#include "LibraryWorld.h"
#include "lab/agents/ScanProcedures.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/uConnections.h"
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;

// FS1 has five connections: BOB with a file open, EVE twice, one without a user, and the ADMIN
// login the calls are made on. The one-shot agent is not loaded here, so clearing falls to the
// client until a test adds it.
class ConnectionsLabTest : public LibraryTest
{
protected:
    ConnectionsLabTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        world.file("FS1", "SYS:PUBLIC\\REPORT.TXT", "x");
        bob = world.station("FS1", {.user = QStringLiteral("CN=BOB.O=ORVEK"),
                                    .files = {{QStringLiteral("SYS:PUBLIC\\REPORT.TXT")}}});
        // The same user on two connections: the user list must name her once, while clearing or
        // messaging by user must reach both.
        eve1 = world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK")});
        eve2 = world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK")});
        nobody = world.station("FS1", lab::network::StationSettings{});
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        handle = world.handle(fs1);
        // Emptied after the module is loaded, so that the first question about FS1 is answered by
        // the server as it now stands.
        nw::ClearNCPExtensionCache();
    }
    ~ConnectionsLabTest() override { nw::ClearNCPExtensionCache(); }

    // Asks the lab itself and not the code under test, so a cleared connection is missing here
    // only if the server really dropped it.
    QList<std::uint32_t> Numbers()
    {
        QList<std::uint32_t> numbers;
        for (const auto &row : world.stations("FS1"))
            numbers << row.number;
        return numbers;
    }

    nw::ScopedSet notLogged{nw::SetShowNotLogged, true};
    nw::ScopedSet unlicensed{nw::SetShowUnlicConns, true};
    // Tests switch roads by calling the setter directly; this member puts the earlier setting back
    // when the fixture goes.
    nw::ScopedSet scanActive{nw::SetRP_ScanActive, true};
    nwc::ConnRef fs1 = 0;
    nwc::ConnHandle handle = 0;
    std::uint32_t bob = 0, eve1 = 0, eve2 = 0, nobody = 0;
};

TEST_F(ConnectionsLabTest, BothRoadsListTheSameUsersAndConnections)
{
    QList<nw::TNamedObjects> users;
    QList<QList<std::pair<std::uint32_t, int>>> connections;
    for (const bool agent : {true, false}) {
        nw::SetRP_ScanActive(agent);
        // Each road is judged by its own calls, so the count at the end of the round must not
        // include the round before.
        world.calls().resetCounts();
        nw::TNamedObjects names;
        nw::ListLoggedInUsers(handle, names, false);
        users << names;
        nw::TConnLines lines;
        nw::ListConnections(handle, lines);
        QList<std::pair<std::uint32_t, int>> numbered;
        // A line begins with the connection number, padded with blanks, up to the first colon; a
        // line starting "  4: " gives 4.
        for (const nw::TConnLine &line : lines)
            numbered << std::pair(line.Text.section(u':', 0, 0).trimmed().toUInt(), line.Marker);
        // The roads may list connections in different orders; sorting leaves only the content to
        // compare.
        std::sort(numbered.begin(), numbered.end());
        connections << numbered;
        // The agent's road asks the client nothing connection by connection.
        EXPECT_EQ(world.calls().count("getConnectionInformation") == 0, agent);
    }
    // ADMIN, BOB and EVE: her two connections make one entry, and the connection without a user
    // makes none.
    ASSERT_EQ(users[0].size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(users[0][i].Id, users[1][i].Id);
        // The roads may write a name at different length, so only the part before the client's
        // first dot has to open the agent's name.
        EXPECT_TRUE(users[0][i].Name.startsWith(users[1][i].Name.section(u'.', 0, 0)));
    }
    EXPECT_EQ(connections[0], connections[1]);
    const auto own = world.stations("FS1");
    EXPECT_EQ(connections[0].size(), own.size());
    // Marker 1 goes with the connection that has no user, 0 with a logged-in one.
    EXPECT_TRUE(connections[0].contains(std::pair(nobody, 1)));
    EXPECT_TRUE(connections[0].contains(std::pair(bob, 0)));
}

// Each listing says how its walk ended, on either road: whole, stopped before its end, or failed
// with the code that cut it short.
TEST_F(ConnectionsLabTest, TheListingsSayHowTheirWalkEnded)
{
    using nw::TWalkResult;
    using TListing = std::function<TWalkResult(nw::TStopFlag)>;
    const TListing users = [&](nw::TStopFlag stop) {
        nw::TNamedObjects names;
        return nw::ListLoggedInUsers(handle, names, false, stop);
    };
    const TListing connections = [&](nw::TStopFlag stop) {
        nw::TConnLines lines;
        return nw::ListConnections(handle, lines, stop);
    };
    // Already set when the listing starts, so the walk has to end at its first look at the flag
    // and needs no timing.
    std::atomic<bool> stop{true};
    for (const bool agent : {true, false}) {
        SCOPED_TRACE(agent ? "by the agent" : "connection by connection");
        nw::SetRP_ScanActive(agent);
        for (const TListing &listing : {users, connections}) {
            EXPECT_EQ(listing(nullptr), TWalkResult::Complete());
            // Held where it stands, the scan is not over when the stop is seen.
            world.agents().processes().setPace(0);
            EXPECT_EQ(listing(&stop), TWalkResult::Stopped());
            // The pace goes back to normal before the failing run, because a scan held at 0 would
            // not reach the step that is to fail.
            world.agents().processes().setPace(lab::agents::ProcessControls::DefaultPace);
            if (agent)
                world.agents().processes().failAtStep(lab::agents::ConnectionsScanCode, 1,
                                                      nwc::cc::IoError);
            else
                world.calls().failOn("getConnectionInformation", nwc::cc::IoError, 2);
            EXPECT_EQ(listing(nullptr), TWalkResult::Failed(nwc::cc::IoError));
            // The faults are lifted before the next listing, whose first run is expected to be
            // complete.
            world.agents().processes().clearFaults();
            world.calls().clearFaults();
        }
    }
    // GetLoggedInUserList takes the reference and opens a handle itself, so a refused open has to
    // come back as the result of the walk, with its code.
    world.calls().failOn("openConnByReference", nwc::cc::InvalidConnection);
    nw::TNamedObjects names;
    EXPECT_EQ(nw::GetLoggedInUserList(fs1, names), TWalkResult::Failed(nwc::cc::InvalidConnection));
}

TEST_F(ConnectionsLabTest, ClearingByTheAgentAndByTheClient)
{
    // Without the one-shot agent the client clears.
    nw::ClearTargetConnections(fs1, QStringLiteral("%1: BOB").arg(bob, 3), nw::tkConnection);
    EXPECT_FALSE(Numbers().contains(bob));
    // The target was given as a connection line, the number padded to three places and then the
    // name, as in "  4: BOB". One call from the client shows which road did the work.
    EXPECT_EQ(world.calls().count("clearConnection"), 1);

    // With it the agent does, and the user's two connections go.
    lab::server::ModuleHeader calls;
    calls.name = QStringLiteral("CALNLM32.NLM");
    world.module("FS1", "CALNLM32.NLM", calls).loadAtConsole("FS1", "CALNLM32");
    world.moduleFile("FS1", "ZP5LIB.NLM").loadModule("FS1", "ZP5LIB.NLM");
    // The clearing above may have left behind that FS1 has no such agent; without this the newly
    // loaded modules could go unnoticed.
    nw::ClearNCPExtensionCache();
    // Drops the call counted for BOB, so that the 0 expected below speaks for EVE's two
    // connections alone.
    world.calls().resetCounts();
    nw::ClearTargetConnections(fs1, QStringLiteral("EVE.ORVEK"), nw::tkUser);
    EXPECT_FALSE(Numbers().contains(eve1));
    EXPECT_FALSE(Numbers().contains(eve2));
    EXPECT_EQ(world.calls().count("clearConnection"), 0);

    // Of the five connections BOB's and EVE's two are gone by now; this takes the one without a
    // user and leaves one.
    nw::ClearNotLoggedInConnections(fs1);
    EXPECT_FALSE(Numbers().contains(nobody));
    // The workstation's own connection stays.
    EXPECT_EQ(Numbers().size(), 1);
}

TEST_F(ConnectionsLabTest, MessagesReachTheStationsWithTheSendersName)
{
    nw::SendBroadcastMessage(fs1, QStringLiteral("EVE.ORVEK"), QStringLiteral("lunch?"),
                             nw::tkUser);
    const auto got = world.messages("FS1");
    // One message for each of EVE's connections, in the order they were made, and none for BOB.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].connection, eve1);
    EXPECT_EQ(got[1].connection, eve2);
    for (const auto &m : got)
        EXPECT_TRUE(m.text.endsWith(": lunch?")) << m.text.toStdString();
    EXPECT_TRUE(got[0].text.startsWith("ADMIN")) << got[0].text.toStdString();

    nw::SendBroadcastMessage(fs1, {}, QStringLiteral("going down"), nw::tkAllStations);
    // The lab keeps the earlier messages, so the two to EVE are added to one for each of the five
    // stations, 7 in all; the sender's own connection gets one too.
    EXPECT_EQ(world.messages("FS1").size(), 2 + int(world.stations("FS1").size()));
}

TEST_F(ConnectionsLabTest, AStationHoldingAFileTwiceIsClearedAndToldOnce)
{
    world.file("FS1", "SYS:PUBLIC\\LEDGER.DAT", "x");
    const QString ledger = QStringLiteral("SYS:PUBLIC\\LEDGER.DAT");
    // Two tasks of one connection hold the file, so a list of its users can name the same number
    // twice.
    const std::uint32_t twice =
        world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"),
                              .files = {{ledger, {.task = 1}}, {ledger, {.task = 2}}}});
    QStringList boxes;
    // Takes the place of the message box: the text is kept and answered with Ok at once, so a box
    // cannot hold up the test. Declared after boxes, so the handler is withdrawn before the list
    // it writes to is destroyed.
    platform::ScopedSet shown{
        platform::setMessageHandler,
        [&boxes](platform::MessageKind, const QString &text, platform::MessageButtons) {
            boxes.append(text);
            return platform::MessageAnswer::Ok;
        }};

    nw::SendBroadcastMessage(fs1, ledger, QStringLiteral("closing the books"), nw::tkFile);
    const auto got = world.messages("FS1", twice);
    EXPECT_EQ(got.size(), 1);

    world.calls().resetCounts();
    nw::ClearTargetConnections(fs1, ledger, nw::tkFile);
    EXPECT_FALSE(Numbers().contains(twice));
    // A second call would ask to clear a connection that is already gone; the empty box list shows
    // that no complaint reached the user either.
    EXPECT_EQ(world.calls().count("clearConnection"), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

} // namespace
