// What a server knows of its network and runs, as its list queries answer: on the default
// network the servers and networks heard through the shared frame and the router, coming and
// going with the print server and the router's line as the clock runs; each list a reply at a
// time that together hold the whole table; the refusals of an older server and of a connection
// that is not logged in.
#include "LabTestUtil.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/server/Neighbours.h"
#include "lab/server/Statistics.h"

#include <gtest/gtest.h>
#include <map>
#include <nwclient/KnownLists.h>

using namespace nwc::cc;
using labtest::OrvekServers;
using testsupport::LabWorld;

namespace {

// Moves the clock on to the next minute whose number within its hour is Minute: the print
// server advertises in minutes 0-9, 15-24, 30-39, 45-54, the router's line is up in minutes
// 0-15, 20-35, 40-55 of every hour.
void AtMinute(LabWorld &w, int minute)
{
    const qint64 now = w.clock().now().toSecsSinceEpoch() / 60 + 1;
    const qint64 next = now + ((minute - now) % 60 + 60) % 60;
    w.clock().set(QDateTime::fromSecsSinceEpoch(next * 60, Qt::UTC));
}

struct DefaultWorld : LabWorld
{
    DefaultWorld() : LabWorld(DefaultNetwork)
    {
        login("LEGACY", "SUPERVISOR", QLatin1String(lab::network::DefaultAdminPassword));
        for (const lab::server::WsConnection &c : lab().connections())
            handles[c.server] = handle(c.ref);
    }
    nwc::ServerStatistics &stats() { return client().serverStatistics(); }

    // Every known server as "NAME hops", a reply at a time.
    QStringList servers(const QString &server)
    {
        QStringList lines;
        for (std::uint32_t start = 0;;) {
            nwc::KnownServersPage page;
            EXPECT_EQ(stats().getKnownServers(handles.at(server), start, nwc::AnyServerType, page),
                      Success);
            EXPECT_LE(page.entries.size(), nwc::KnownListReplyBytes);
            QList<nwc::KnownServer> read;
            EXPECT_TRUE(nwc::readKnownServers(page, read));
            for (const nwc::KnownServer &s : read)
                lines.append(QStringLiteral("%1 %2").arg(QString::fromLatin1(s.name)).arg(s.hops));
            if (page.count == 0 || lines.size() > 1000)
                return lines;
            start += page.count;
        }
    }
    // Every known network as "NUMBER hops/ticks", flagged L (local) or I (internal).
    QStringList networks(const QString &server)
    {
        QStringList lines;
        for (std::uint32_t start = 0;;) {
            nwc::KnownNetworksPage page;
            EXPECT_EQ(stats().getKnownNetworks(handles.at(server), start, page), Success);
            QList<nwc::KnownNetwork> read;
            EXPECT_TRUE(nwc::readKnownNetworks(page, read));
            for (const nwc::KnownNetwork &n : read)
                lines.append(QStringLiteral("%1 %2/%3%4%5")
                                 .arg(n.network, 8, 16, QLatin1Char('0'))
                                 .arg(n.hops)
                                 .arg(n.ticks)
                                 .arg((n.status & nwc::KnownNetworkLocal) ? "L" : "")
                                 .arg((n.status & nwc::KnownNetworkInternal) ? "I" : ""));
            if (page.count == 0 || lines.size() > 1000)
                return lines;
            start += page.count;
        }
    }
    std::uint32_t serial(const QString &server)
    {
        for (const lab::server::ServerInfo &info : lab().servers())
            if (info.name == server)
                return info.serial;
        ADD_FAILURE() << "no server " << server.toStdString();
        return 0;
    }
    std::map<QString, nwc::ConnHandle> handles;
};

TEST(LabKnownToServer, ServersHeardComeAndGoWithThePrintServerAndTheRoutersLine)
{
    DefaultWorld w;
    const struct
    {
        int minute;
        const char *server;
        QStringList known;
    } cases[] = {
        // FS1 and FS2 share the 802.2 frame; LEGACY (802.3) is heard through the router.
        {0, "FS1", {"FS1 0", "FS2 1", "LEGACY 2", "ORVEK_PS1 1"}},
        {0, "FS2", {"FS1 1", "FS2 0", "LEGACY 2", "ORVEK_PS1 1"}},
        // The print server is switched off.
        {12, "FS1", {"FS1 0", "FS2 1", "LEGACY 2"}},
        // The router's line is down: LEGACY is alone on its frame.
        {17, "FS1", {"FS1 0", "FS2 1", "ORVEK_PS1 1"}},
        {17, "FS2", {"FS1 1", "FS2 0", "ORVEK_PS1 1"}},
    };
    for (const auto &c : cases) {
        AtMinute(w, c.minute);
        EXPECT_EQ(w.servers(QString::fromLatin1(c.server)), c.known)
            << c.server << " at minute " << c.minute;
    }
}

TEST(LabKnownToServer, NetworksAreReachedByHopsAndTicksThroughTheRouter)
{
    DefaultWorld w;
    const auto hex = [](std::uint32_t n) {
        return QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0'));
    };
    const QString fs1 = hex(w.serial("FS1")), fs2 = hex(w.serial("FS2")),
                  legacy = hex(w.serial("LEGACY"));
    AtMinute(w, 0);
    QStringList expected = {QStringLiteral("0000e822 0/1L"), QStringLiteral("0000e823 1/2"),
                            QStringLiteral("00b2a001 1/13"), fs1 + QStringLiteral(" 0/1I"),
                            fs2 + QStringLiteral(" 1/2"),    legacy + QStringLiteral(" 2/3")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(w.networks("FS1"), expected);
    AtMinute(w, 17);
    expected = {QStringLiteral("0000e822 0/1L"), fs1 + QStringLiteral(" 0/1I"),
                fs2 + QStringLiteral(" 1/2")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(w.networks("FS1"), expected);
}

TEST(LabKnownToServer, AnOlderServerAndAStrangerAreRefused)
{
    OrvekServers w;
    const nwc::ConnHandle old = w.handle(w.login("OLD", "SUPERVISOR", "pw"));
    const nwc::ConnHandle stranger = w.handle(w.attach("FS1"));
    nwc::ServerStatistics &s = w.client().serverStatistics();
    nwc::KnownServersPage servers;
    nwc::KnownNetworksPage networks;
    nwc::ProtocolStackListPage stacks;
    nwc::LanBoardListPage boards;
    for (const auto &[handle, code] :
         {std::pair{old, UnknownRequest}, std::pair{stranger, NoConsoleRights}}) {
        EXPECT_EQ(s.getKnownServers(handle, 0, nwc::AnyServerType, servers), code);
        EXPECT_EQ(s.getKnownNetworks(handle, 0, networks), code);
        EXPECT_EQ(s.getProtocolStackList(handle, 0, stacks), code);
        EXPECT_EQ(s.getLanBoardList(handle, 0, boards), code);
    }
    // Any user logged in reads them: BOB holds no console rights.
    const nwc::ConnHandle bob = w.as(OrvekServers::Bob);
    EXPECT_EQ(s.getKnownServers(bob, 0, nwc::AnyServerType, servers), Success);
    EXPECT_EQ(servers.count, 1u); // FS1 has no board: it knows itself alone
    EXPECT_EQ(s.getLanBoardList(bob, 0, boards), Success);
    EXPECT_TRUE(boards.boards.isEmpty());
}

// FS1 with boards numbered 1 to Boards, each an 802.2 frame with IPX bound, and Stacks stacks.
struct ManyBoards : OrvekServers
{
    static constexpr int Boards = 140;
    static constexpr int Stacks = 30;
    ManyBoards()
    {
        build([](lab::network::Builder &b) {
            for (std::uint32_t s = 0; s < Stacks; ++s) {
                lab::server::statistics::ProtocolStack stack;
                stack.number = s;
                stack.shortName = s == 0 ? QByteArray("IPX") : "STACK" + QByteArray::number(s);
                b.protocolStack(QStringLiteral("FS1"), stack);
            }
            for (std::uint32_t n = 1; n <= Boards; ++n) {
                lab::server::statistics::LanBoard board;
                board.config.driverLogicalName = "NE_" + QByteArray::number(n);
                board.config.driverBoardNum = n;
                board.config.driverMediaId = lab::server::statistics::MediaEthernet8022;
                b.lanBoard(QStringLiteral("FS1"), board);
            }
            b.bindStack(QStringLiteral("FS1"), 1, 0);
        });
    }
};

TEST(LabKnownToServer, BoardsAndStacksComeInRepliesThatTogetherHoldEveryOne)
{
    ManyBoards w;
    const nwc::ConnHandle h = w.as(OrvekServers::Bob);
    nwc::ServerStatistics &s = w.client().serverStatistics();
    const struct
    {
        std::uint32_t start;
        std::uint32_t first, last;
        int count;
    } boardCases[] = {
        {0, 1, 64, 64}, {1, 1, 64, 64}, {65, 65, 128, 64}, {129, 129, 140, 12}, {141, 0, 0, 0},
    };
    for (const auto &c : boardCases) {
        nwc::LanBoardListPage page;
        ASSERT_EQ(s.getLanBoardList(h, c.start, page), Success);
        ASSERT_EQ(page.boards.size(), c.count) << "from " << c.start;
        if (c.count) {
            EXPECT_EQ(page.boards.first(), c.first) << "from " << c.start;
            EXPECT_EQ(page.boards.last(), c.last) << "from " << c.start;
        }
    }
    QList<std::uint32_t> stacks;
    for (std::uint32_t start = 0; stacks.size() <= ManyBoards::Stacks;) {
        nwc::ProtocolStackListPage page;
        ASSERT_EQ(s.getProtocolStackList(h, start, page), Success);
        EXPECT_LE(page.entries.size(), nwc::KnownListReplyBytes);
        QList<nwc::ProtocolStackListEntry> read;
        ASSERT_TRUE(nwc::readProtocolStacks(page, read));
        for (const auto &e : read)
            stacks.append(e.number);
        if (page.nextStartNumber <= start)
            break;
        EXPECT_EQ(page.nextStartNumber, stacks.last() + 1);
        start = page.nextStartNumber;
    }
    ASSERT_EQ(stacks.size(), ManyBoards::Stacks);
    for (int i = 0; i < stacks.size(); ++i)
        EXPECT_EQ(stacks[i], std::uint32_t(i));
}

TEST(LabKnownToServer, KnownServersComeInRepliesOfAtMostTheReplysRoom)
{
    // Forty servers with long names on FS1's frame: more than one reply's room.
    OrvekServers w;
    QStringList names{QStringLiteral("FS1")};
    w.build([&](lab::network::Builder &b) {
        for (int i = 0; i < 40; ++i) {
            lab::server::ServerSettings settings;
            settings.name = QStringLiteral("A_SERVER_WITH_A_RATHER_LONG_NAME_%1")
                                .arg(i, 2, 10, QLatin1Char('0'));
            settings.major = 4;
            settings.minor = 11;
            settings.supervisorPassword = QStringLiteral("pw");
            b.server(settings);
            names.append(settings.name);
        }
        for (const QString &name : names) {
            lab::server::statistics::ProtocolStack ipx;
            ipx.shortName = "IPX";
            b.protocolStack(name, ipx);
            lab::server::statistics::LanBoard board;
            board.config.driverLogicalName = "NE2000";
            board.config.driverBoardNum = 1;
            board.config.driverMediaId = lab::server::statistics::MediaEthernet8022;
            b.lanBoard(name, board);
            b.bindStack(name, 1, 0);
        }
    });
    AtMinute(w, 12); // the print server off
    const nwc::ConnHandle h = w.as(OrvekServers::Bob);
    QStringList read;
    int replies = 0;
    for (std::uint32_t start = 0; replies < 100; ++replies) {
        nwc::KnownServersPage page;
        ASSERT_EQ(w.client().serverStatistics().getKnownServers(h, start, nwc::AnyServerType, page),
                  Success);
        EXPECT_LE(page.entries.size(), nwc::KnownListReplyBytes);
        if (page.count == 0)
            break;
        QList<nwc::KnownServer> servers;
        ASSERT_TRUE(nwc::readKnownServers(page, servers));
        for (const nwc::KnownServer &s : servers)
            read.append(QString::fromLatin1(s.name));
        start += page.count;
    }
    EXPECT_GT(replies, 1);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(read, names);
    // Print servers only: none while it is off.
    nwc::KnownServersPage page;
    ASSERT_EQ(w.client().serverStatistics().getKnownServers(
                  h, 0, lab::server::neighbours::ServicePrintServer, page),
              Success);
    EXPECT_EQ(page.count, 0u);
}

} // namespace
