// The known-to-server sub-page: its listings read from packed replies without a display (names
// of different lengths, the stop at a reply of none, boards 64 to a reply and on from the last
// one listed, a board whose frame is not loaded left out, a listing that fails half-way kept
// and said to be incomplete), its rows' texts, and the sub-page on FS1 of the lab: boards and
// their statistics below, a timed refresh that reads only the selected board's statistics.
#include "console/FServerInfoPage.h"
#include "console/KnownToServerRules.h"
#include "console/StatViewer.h"
#include "console/tests/MainWorld.h"
#include "console/uFKnown.h"
#include "nwclient/CompletionCodes.h"

#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <map>
#include <set>

namespace {

using namespace console;
using console::testing::MainWorldTest;
using namespace nwc::cc;

// A server's lists as scripted replies; each call's start number is recorded.
class ScriptedLists final : public nwc::ServerStatistics
{
public:
    // Keyed by the start number asked for. A start without an entry gets Success and an empty
    // page, which is the reply of none that ends a listing; the networks work the same way.
    std::map<std::uint32_t, std::pair<nwc::Completion, nwc::KnownServersPage>> servers;
    std::map<std::uint32_t, std::pair<nwc::Completion, nwc::KnownNetworksPage>> networks;
    // Unlike servers and networks, a start without an entry is answered with a failing code and
    // not with an empty page.
    std::map<std::uint32_t, std::pair<nwc::Completion, nwc::ProtocolStackListPage>> stacks;
    std::map<std::uint32_t, QByteArray> fullNames; // a stack without one fails its query
    // The set keeps the numbers ascending, which getLanBoardList needs to go on from a given
    // number.
    std::set<std::uint32_t> boards;
    // A board listed here is still named by getLanBoardList; just the query for its configuration
    // fails, with the code given.
    std::map<std::uint32_t, nwc::Completion> boardFailures;
    nwc::Completion boardListCode = Success;
    // Shared by the four list calls and in the order they came, so a test that lists twice with
    // one object clears it in between.
    QList<std::uint32_t> starts;

    nwc::Completion getKnownServers(nwc::ConnHandle, std::uint32_t start, std::uint16_t type,
                                    nwc::KnownServersPage &page) override
    {
        // The listing must ask for servers of all types; a narrower type would drop rows on a real
        // server without any error.
        EXPECT_EQ(type, nwc::AnyServerType);
        starts.append(start);
        const auto it = servers.find(start);
        if (it == servers.end())
            return page = {}, Success;
        // The page is handed over even with a failing code, so the listing has to go by the code
        // and not by what the page holds.
        page = it->second.second;
        return it->second.first;
    }
    nwc::Completion getKnownNetworks(nwc::ConnHandle, std::uint32_t start,
                                     nwc::KnownNetworksPage &page) override
    {
        starts.append(start);
        const auto it = networks.find(start);
        if (it == networks.end())
            return page = {}, Success;
        page = it->second.second;
        return it->second.first;
    }
    nwc::Completion getProtocolStackList(nwc::ConnHandle, std::uint32_t start,
                                         nwc::ProtocolStackListPage &page) override
    {
        starts.append(start);
        const auto it = stacks.find(start);
        if (it == stacks.end())
            return NoMoreOrHardware;
        page = it->second.second;
        return it->second.first;
    }
    nwc::Completion getProtocolStackConfig(nwc::ConnHandle, std::uint32_t stack,
                                           nwc::ProtocolStackConfig &config) override
    {
        // A missing name fails this query alone. The stack's row must stay, with an empty
        // description.
        const auto it = fullNames.find(stack);
        if (it == fullNames.end())
            return NoSuchObject;
        config.fullName = it->second;
        return Success;
    }
    // As the lab: the boards numbered from start (0 as 1), at most 64.
    nwc::Completion getLanBoardList(nwc::ConnHandle, std::uint32_t start,
                                    nwc::LanBoardListPage &page) override
    {
        starts.append(start);
        page = {};
        if (boardListCode != Success)
            return boardListCode;
        // Goes by board number and not by position: with boards 1 to 140, start 65 gives 65 to 128
        // and start 129 gives 129 to 140. With just the even numbers up to 200, start 0 gives 2 to
        // 128, which is already 64 boards.
        for (auto it = boards.lower_bound(std::max<std::uint32_t>(start, 1));
             it != boards.end() && page.boards.size() < nwc::LanBoardsPerReply; ++it)
            page.boards.append(*it);
        return Success;
    }
    nwc::Completion getLanConfigInfo(nwc::ConnHandle, std::uint32_t board,
                                     nwc::LanConfigInfo &info) override
    {
        // Failures come first and leave info untouched, so a caller that ignored the code would be
        // working with its own old values.
        if (const auto it = boardFailures.find(board); it != boardFailures.end())
            return it->second;
        info = {};
        // The name carries the number, so a caption such as NE_200 shows which board a row came
        // from.
        info.driverLogicalName = "NE_" + QByteArray::number(board);
        info.driverBoardNum = board;
        return Success;
    }

    // The rest is not asked.
    nwc::Completion getCacheInfo(nwc::ConnHandle, nwc::CacheInfo &) override { return No(); }
    nwc::Completion getCpuInfo(nwc::ConnHandle, std::uint32_t, nwc::CpuInfo &) override
    {
        return No();
    }
    nwc::Completion getDirCacheInfo(nwc::ConnHandle, nwc::DirCacheInfo &) override { return No(); }
    nwc::Completion getFileServerInfo(nwc::ConnHandle, nwc::FileServerInfo &) override
    {
        return No();
    }
    nwc::Completion getGarbageCollectionInfo(nwc::ConnHandle, nwc::GarbageCollectionInfo &) override
    {
        return No();
    }
    nwc::Completion getIpxSpxInfo(nwc::ConnHandle, nwc::IpxSpxInfo &) override { return No(); }
    nwc::Completion getLslInfo(nwc::ConnHandle, nwc::LslInfo &) override { return No(); }
    nwc::Completion getPacketBurstInfo(nwc::ConnHandle, nwc::PacketBurstInfo &) override
    {
        return No();
    }
    nwc::Completion getLanCommonCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t,
                                         nwc::LanCommonCounters &) override
    {
        return No();
    }
    nwc::Completion getLanProtocolStacks(nwc::ConnHandle, std::uint32_t,
                                         QList<std::uint32_t> &) override
    {
        return No();
    }
    nwc::Completion getProtocolStackStats(nwc::ConnHandle, std::uint32_t,
                                          nwc::ProtocolStackStats &) override
    {
        return No();
    }
    nwc::Completion getProtocolStackCustomCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t,
                                                   nwc::CustomCountersPage &) override
    {
        return No();
    }
    nwc::Completion getNcpExtensionList(nwc::ConnHandle, std::uint32_t,
                                        nwc::NcpExtensionListPage &) override
    {
        return No();
    }
    nwc::Completion getNcpExtensionInfo(nwc::ConnHandle, std::uint32_t,
                                        nwc::NcpExtensionDetails &) override
    {
        return No();
    }

private:
    // Marks the test as failed but lets it run on, and returns a failing code so that the caller
    // has a defined answer to deal with.
    static nwc::Completion No()
    {
        ADD_FAILURE() << "not asked for";
        return NoMoreOrHardware;
    }
};

// Packs the names one behind the other as in a reply. Entries differ in length with their names,
// so a reader must step by each entry's own length. The count is kept in step with the entries.
nwc::KnownServersPage ServersPage(const QList<QByteArray> &Names)
{
    nwc::KnownServersPage page;
    for (const QByteArray &name : Names) {
        nwc::KnownServer s;
        // The same address for every server: network, node and socket bytes come out as
        // 0000E822:0080C7123456:0451.
        s.network = {0x00, 0x00, 0xE8, 0x22};
        s.node = {0x00, 0x80, 0xC7, 0x12, 0x34, 0x56};
        s.socket = {0x04, 0x51};
        s.name = name;
        EXPECT_TRUE(nwc::packKnownServer(page.entries, s));
        ++page.count;
    }
    return page;
}

QStringList Captions(const TKnownListing &Listing)
{
    QStringList captions;
    for (const TKnownItem &item : Listing.Items)
        captions.append(item.Caption);
    return captions;
}

// No override of ScriptedLists looks at the handle, so its value does not matter.
constexpr nwc::ConnHandle Handle = 7;

TEST(KnownToServerListing, KnownServersOfDifferentNameLengthsUntilAReplyOfNone)
{
    ScriptedLists lists;
    // The keys are running counts of servers already listed: two in the first reply make the next
    // start 2, and one more makes it 3.
    lists.servers[0] = {Success, ServersPage({"FS1", "A_MUCH_LONGER_SERVER_NAME"})};
    lists.servers[2] = {Success, ServersPage({"X"})};
    const TKnownListing listing = ListKnown(lists, Handle, kkServers);
    EXPECT_TRUE(listing.Complete);
    EXPECT_EQ(Captions(listing), (QStringList{"FS1", "A_MUCH_LONGER_SERVER_NAME", "X"}));
    // Start 3 has no script, so it gets the empty page that ends the listing as complete.
    EXPECT_EQ(lists.starts, (QList<std::uint32_t>{0, 2, 3}));
    // Fatal, because the lines below index the third row.
    ASSERT_EQ(listing.Items.size(), 3);
    EXPECT_EQ(listing.Items[2].Description, "0000E822:0080C7123456:0451");
    EXPECT_EQ(listing.Items[2].Image, siKnownServer);
    // A server row holds -1 where a board or stack row holds its number.
    EXPECT_EQ(listing.Items[2].Number, -1);
}

TEST(KnownToServerListing, AListingThatFailsHalfWayKeepsItsRowsAndSaysSo)
{
    const struct
    {
        const char *what;
        // What the server answers at each start number; the last case has a count of 3 over the
        // packed entries of two servers, so reading must end with the bytes and not with the
        // count.
        std::map<std::uint32_t, std::pair<nwc::Completion, nwc::KnownServersPage>> replies;
        QStringList rows;
        // Just the beginning of the status is compared. It depends on whether any row arrived:
        // none means the list could not be read, some mean it is incomplete.
        const char *status;
    } cases[] = {
        {"the first reply refused", {{0, {NoConsoleRights, {}}}}, {}, "The list could not be read"},
        {"the second reply refused",
         {{0, {Success, ServersPage({"FS1", "FS2"})}}, {2, {ServerBusy, {}}}},
         {"FS1", "FS2"},
         "The list is incomplete"},
        {"a reply announcing more than it holds",
         {{0, {Success, {3, ServersPage({"FS1", "FS2"}).entries}}}},
         {"FS1", "FS2"},
         "The list is incomplete"},
    };
    for (const auto &c : cases) {
        // A new object for each case, so no replies or recorded starts carry over.
        ScriptedLists lists;
        lists.servers = c.replies;
        const TKnownListing listing = ListKnown(lists, Handle, kkServers);
        EXPECT_FALSE(listing.Complete) << c.what;
        EXPECT_EQ(Captions(listing), c.rows) << c.what;
        EXPECT_TRUE(listing.StatusText().startsWith(QLatin1String(c.status)))
            << c.what << ": " << listing.StatusText().toStdString();
        EXPECT_FALSE(listing.Failure.isEmpty()) << c.what;
    }
}

TEST(KnownToServerListing, BoardsComeSixtyFourToAReplyAndEveryOneIsListed)
{
    const struct
    {
        const char *what;
        int boards;
        // A full reply cannot show whether more boards follow, so 64 boards cost a second call
        // that brings none. With 70 boards the second reply holds 6, fewer than 64, and no third
        // call is made.
        QList<std::uint32_t> starts;
    } cases[] = {
        {"three boards", 3, {0}},
        {"exactly 64: asked again from 65", 64, {0, 65}},
        {"70 boards", 70, {0, 65}},
        // Going on at the start + 65 would ask from 130 and miss board 129.
        {"140 boards", 140, {0, 65, 129}},
    };
    for (const auto &c : cases) {
        ScriptedLists lists;
        // Board numbers begin at 1; start 0 is read as 1 by the scripted server.
        for (int b = 1; b <= c.boards; ++b)
            lists.boards.insert(std::uint32_t(b));
        const TKnownListing listing = ListKnown(lists, Handle, kkBoards);
        EXPECT_TRUE(listing.Complete) << c.what;
        EXPECT_EQ(lists.starts, c.starts) << c.what;
        // Fatal, because the loop below indexes as many rows as there are boards.
        ASSERT_EQ(listing.Items.size(), c.boards) << c.what;
        for (int b = 0; b < c.boards; ++b)
            EXPECT_EQ(listing.Items[b].Number, b + 1) << c.what;
    }
}

TEST(KnownToServerListing, BoardsWithGapsAndBoardsWhoseConfigurationFails)
{
    ScriptedLists lists;
    // Gaps tell a listing that goes on from the last number apart from one that counts rows: the
    // first 64 boards end at 128, so the next start is 129 and not 65.
    for (std::uint32_t b = 2; b <= 200; b += 2) // 100 boards, every second number
        lists.boards.insert(b);
    // A frame that is not loaded is no failure of the listing: 100 boards less this one gives 99
    // rows, and the list still counts as complete.
    lists.boardFailures[4] = LanFrameNotLoaded;
    TKnownListing listing = ListKnown(lists, Handle, kkBoards);
    EXPECT_TRUE(listing.Complete);
    EXPECT_EQ(listing.Items.size(), 99); // board 4's frame is not loaded: nothing to show
    EXPECT_EQ(lists.starts, (QList<std::uint32_t>{0, 129}));
    EXPECT_EQ(listing.Items.first().Caption, "NE_2");
    EXPECT_EQ(listing.Items.last().Caption, "NE_200");

    // A board that is there but cannot be read leaves the list incomplete.
    lists.boardFailures[6] = ServerBusy;
    lists.starts.clear();
    listing = ListKnown(lists, Handle, kkBoards);
    EXPECT_FALSE(listing.Complete);
    EXPECT_EQ(listing.Items.size(), 98);
    // The status names the call that failed, so the reader learns that it was a board's
    // configuration and not the list itself.
    EXPECT_TRUE(listing.StatusText().contains(QLatin1String("getLanConfigInfo")));
}

TEST(KnownToServerListing, StacksGoOnWhileTheNextStartMovesOn)
{
    ScriptedLists lists;
    // Builds a reply with the given next start and pairs it with Success. An entry is counted if
    // it could be packed, so the count matches the bytes.
    const auto page = [](std::uint32_t Next, QList<nwc::ProtocolStackListEntry> Stacks) {
        nwc::ProtocolStackListPage p;
        p.nextStartNumber = Next;
        for (const auto &s : Stacks)
            if (nwc::packProtocolStack(p.entries, s))
                ++p.count;
        return std::pair{Success, p};
    };
    // The next start 5 lies beyond the 0 asked for, so the listing goes on there, although only
    // stacks 0 and 1 have come so far.
    lists.stacks[0] = page(5, {{0, "IPX"}, {1, "IP"}});
    lists.stacks[5] = page(5, {{5, "ARP"}}); // a next start that does not move on ends it
    // Stack 1 is left out on purpose, which makes its configuration query fail.
    lists.fullNames = {{0, "Internetwork Packet Exchange"}, {5, "Address Resolution Protocol"}};
    const TKnownListing listing = ListKnown(lists, Handle, kkStacks);
    EXPECT_TRUE(listing.Complete);
    EXPECT_EQ(lists.starts, (QList<std::uint32_t>{0, 5}));
    ASSERT_EQ(Captions(listing), (QStringList{"IPX", "IP", "ARP"}));
    EXPECT_EQ(listing.Items[0].Description, "Internetwork Packet Exchange");
    EXPECT_EQ(listing.Items[1].Description, ""); // its configuration could not be read
    // The stack's own number, not its place in the list, which would be 2.
    EXPECT_EQ(listing.Items[2].Number, 5);
    EXPECT_EQ(listing.Items[2].Image, siNetwork);
}

TEST(KnownToServerListing, NetworksShowTheirNumberAsEightHexDigits)
{
    ScriptedLists lists;
    nwc::KnownNetworksPage page;
    // A small number shows the padding: 0xE822 must come out with its leading zeros as 0000E822.
    nwc::packKnownNetwork(page.entries, {0x0000E822, 0, nwc::KnownNetworkLocal, 1});
    nwc::packKnownNetwork(page.entries, {0xB2A0010F, 3, 0, 13});
    // packKnownNetwork is given just the entries, so the count is set by hand. It also decides the
    // next start, 2, where the unscripted reply of none ends the listing.
    page.count = 2;
    lists.networks[0] = {Success, page};
    const TKnownListing listing = ListKnown(lists, Handle, kkNetworks);
    EXPECT_TRUE(listing.Complete);
    EXPECT_EQ(Captions(listing), (QStringList{"0000E822", "B2A0010F"}));
    EXPECT_EQ(lists.starts, (QList<std::uint32_t>{0, 2}));
}

TEST(KnownToServerListing, ABoardsDescription)
{
    nwc::LanConfigInfo c;
    c.driverMajorVersion = 4;
    // The minor version is padded to two digits, so 5 reads 4.05 and cannot be taken for 4.50; 31
    // below stays as it is.
    c.driverMinorVersion = 5;
    // Interrupts are written in hexadecimal, 11 as B, and the second value 0xFF does not appear in
    // the text.
    c.driverInterrupt = {11, 0xFF};
    c.driverIoPort0 = 0xEC00;
    // The last port is start plus range less one: EC00 + 40 - 1 = EC3F.
    c.driverIoRange0 = 0x40;
    EXPECT_EQ(LanBoardDescription(c), "DRIVER v4.05 INT=B PORT=EC00-EC3F");
    c.driverIoPort0 = 0x0A;
    // A range of 0 must not put the end before the start, so the text reads 0A-0A and not 0A-09. A
    // port this small is written with two digits.
    c.driverIoRange0 = 0;
    c.driverMinorVersion = 31;
    EXPECT_EQ(LanBoardDescription(c), "DRIVER v4.31 INT=B PORT=0A-0A");
}

// The sub-page in the main window on FS1 of the lab.
class KnownToServerPage : public MainWorldTest
{
protected:
    // Opens the main window, selects FS1 and goes to the sub-page at the given path. It also sets
    // page, through which a test moves on to other paths, so it has to be called before page is
    // used.
    TKnownToServer &Show(const QString &Path)
    {
        // Qualified because this class's own Show hides the inherited one.
        TMainForm &form = MainWorldTest::Show();
        Select("FS1");
        // Lets events queued by the selection run before the server's page is looked up.
        QApplication::processEvents();
        page = form.findChild<TServerInfoForm *>();
        EXPECT_TRUE(page);
        EXPECT_TRUE(page->SelectPath(Path));
        auto *known = qobject_cast<TKnownToServer *>(page->SubPage());
        EXPECT_TRUE(known) << Path.toStdString();
        return *known;
    }
    // One string for each top-level row, caption and description joined by a bar, so that a whole
    // list can be compared at once.
    static QStringList Rows(TKnownToServer &Known)
    {
        QStringList rows;
        for (int i = 0; i < Known.View().topLevelItemCount(); ++i)
            rows.append(Known.View().topLevelItem(i)->text(0) + u'|' +
                        Known.View().topLevelItem(i)->text(1));
        return rows;
    }
    TServerInfoForm *page = nullptr;
};

TEST_F(KnownToServerPage, BoardsListTheLoadedFramesAndASelectedBoardsStatistics)
{
    TKnownToServer &known = Show(QStringLiteral("Information\\Network\\LAN/WAN Drivers"));
    EXPECT_TRUE(known.isVisible());
    EXPECT_FALSE(page->CanPrint()); // the lists have no report
    // Board 3's frame is not loaded: it is left out.
    EXPECT_EQ(Rows(known), (QStringList{"CE100B_1_EII|DRIVER v4.05 INT=B PORT=EC00-EC3F",
                                        "CE100B_1_E82|DRIVER v4.05 INT=B PORT=EC00-EC3F"}));
    // The first board's statistics at once.
    EXPECT_EQ(known.Viewer().StatType(), "LAN");
    EXPECT_EQ(known.Viewer().StatParam(), 1);

    // The statistics must follow the selection: the second row is board 2, and StatParam goes from
    // 1 to 2.
    known.View().setCurrentItem(known.View().topLevelItem(1));
    EXPECT_EQ(known.Viewer().StatType(), "LAN");
    EXPECT_EQ(known.Viewer().StatParam(), 2);
    ASSERT_GT(known.Viewer().Model().rowCount(), 0);

    // A timed refresh reads the board's statistics again and leaves the list as it is.
    QTreeWidgetItem *row = known.View().topLevelItem(1);
    // Moves the lab's clock on so that the second reading can differ from the first; equal values
    // would give nothing to repaint.
    world.clock().advance(std::chrono::minutes(5));
    page->Refresh(true);
    EXPECT_EQ(known.View().topLevelItem(1), row);
    EXPECT_GE(known.Viewer().LastRepainted(), 1);

    // Protocols: a stack's statistics; known servers: none.
    ASSERT_TRUE(page->SelectPath(QStringLiteral("Information\\Network\\Protocols")));
    // The same object serves the other kinds as well, which is why the reference known can be used
    // to the end of the test.
    EXPECT_EQ(page->SubPage(), &known);
    EXPECT_EQ(Rows(known),
              (QStringList{"IPX|Internetwork Packet Exchange", "IP|TCP/IP Internet Protocol",
                           "ARP|Address Resolution Protocol"}));
    known.View().setCurrentItem(known.View().topLevelItem(0));
    EXPECT_EQ(known.Viewer().StatType(), "Protocol");
    ASSERT_TRUE(page->SelectPath(QStringLiteral("Information\\Network\\Known Servers")));
    ASSERT_GT(known.View().topLevelItemCount(), 1);
    EXPECT_EQ(known.View().topLevelItem(0)->text(0), "FS1");
    known.View().setCurrentItem(known.View().topLevelItem(0));
    // Servers have no statistics: selecting one clears the type and hides the viewer, so nothing
    // of the protocol selected before stays on show.
    EXPECT_TRUE(known.Viewer().StatType().isEmpty());
    EXPECT_FALSE(known.Viewer().isVisible());
    ASSERT_TRUE(page->SelectPath(QStringLiteral("Information\\Network\\LAN/WAN Drivers")));
    // The viewer hidden for the servers has to come back with a kind that has statistics.
    EXPECT_TRUE(known.Viewer().isVisible());
}

// The kind shown, asked again for another server, is that server's list.
TEST_F(KnownToServerPage, AnotherServersListForTheKindShown)
{
    const nwc::ConnRef fs2 = world.login("FS2", "CN=ADMIN.O=ORVEK", "nodewarden");
    nwc::ConnRef fs1 = 0;
    // The fixture has already connected to FS1, so its reference is looked up among the lab's
    // connections; 0 means that none was found.
    for (const lab::server::WsConnection &c : world.lab().connections())
        if (c.server == QLatin1String("FS1"))
            fs1 = c.ref;
    ASSERT_NE(fs1, 0u);
    TKnownToServer known;
    known.ShowKind(fs1, kkBoards, false);
    ASSERT_GT(known.View().topLevelItemCount(), 0);
    EXPECT_EQ(known.View().topLevelItem(0)->text(0), "CE100B_1_EII");
    // Same kind, same object, other connection: going by the kind alone would leave the rows of
    // FS1 standing.
    known.ShowKind(fs2, kkBoards, false);
    ASSERT_GT(known.View().topLevelItemCount(), 0);
    EXPECT_EQ(known.View().topLevelItem(0)->text(0), "NE2000_1_E82");
}

TEST_F(KnownToServerPage, AFailedListingSaysWhyInItsLastRow)
{
    TKnownToServer &known = Show(QStringLiteral("Information\\Network\\Known Networks"));
    ASSERT_GT(known.View().topLevelItemCount(), 0);
    // The listing works before the fault is set, so the failure below comes from the fault and not
    // from the lab.
    EXPECT_TRUE(known.Listing().Complete);
    // Set after the page is open, so it meets the listing of the known servers asked for by the
    // next SelectPath.
    world.calls().failOn("getKnownServers", ServerBusy);
    ASSERT_TRUE(page->SelectPath(QStringLiteral("Information\\Network\\Known Servers")));
    // No server arrived, so the message is the only row, and the networks shown before are gone.
    ASSERT_EQ(known.View().topLevelItemCount(), 1);
    EXPECT_TRUE(known.View().topLevelItem(0)->text(0).startsWith("The list could not be read"))
        << known.View().topLevelItem(0)->text(0).toStdString();
}

} // namespace
