// The packed entries of a server's known servers, known networks and protocol stacks: what the
// server packs reads back whole, a known server's entry takes its name's length + 15 bytes,
// the network number reads as the number whatever the byte order, the two reserved bytes of a
// network's entry are skipped, and entries cut short or overlong are refused with what came
// before them kept.
#include "nwclient/KnownLists.h"

#include <gtest/gtest.h>

namespace {

nwc::KnownServer Server(const QByteArray &name, std::uint16_t hops)
{
    nwc::KnownServer s;
    s.network = {0x01, 0x02, 0x03, 0x04};
    s.node = {0, 0, 0, 0, 0, 1};
    s.socket = {0x04, 0x51};
    s.hops = hops;
    s.name = name;
    return s;
}

TEST(KnownLists, KnownServersOfNamesOfDifferentLengthsReadBack)
{
    const QList<QByteArray> names = {"A", "FS1",
                                     "A_SERVER_WITH_A_NAME_OF_FORTY_SEVEN_CHARACTERS__"};
    nwc::KnownServersPage page;
    qsizetype expected = 0;
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(nwc::packKnownServer(page.entries, Server(names[i], std::uint16_t(i))));
        ++page.count;
        expected += nwc::knownServerEntrySize(names[i].size());
        EXPECT_EQ(page.entries.size(), expected) << names[i].constData();
    }
    QList<nwc::KnownServer> read;
    ASSERT_TRUE(nwc::readKnownServers(page, read));
    ASSERT_EQ(read.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read[i].name, names[i]);
        EXPECT_EQ(read[i].hops, i);
        EXPECT_EQ(read[i].socket, (std::array<std::uint8_t, 2>{0x04, 0x51}));
        EXPECT_EQ(read[i].network, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    }
}

TEST(KnownLists, RepliesThatDoNotHoldTheirCountAreRefusedKeepingWhatCameBefore)
{
    nwc::KnownServersPage servers;
    nwc::packKnownServer(servers.entries, Server("FS1", 0));
    nwc::packKnownServer(servers.entries, Server("FS2", 1));
    const struct
    {
        const char *what;
        std::uint32_t count;
        qsizetype cut; // bytes taken off the end
        int read;
        bool whole;
    } cases[] = {
        {"as packed", 2, 0, 2, true},
        {"one more announced", 3, 0, 2, false},
        {"the last name's zero missing", 2, 1, 1, false},
        {"count 0", 0, 0, 0, true},
    };
    for (const auto &c : cases) {
        nwc::KnownServersPage page{c.count, servers.entries.chopped(c.cut)};
        QList<nwc::KnownServer> read;
        EXPECT_EQ(nwc::readKnownServers(page, read), c.whole) << c.what;
        EXPECT_EQ(read.size(), c.read) << c.what;
    }
}

TEST(KnownLists, ANetworkEntryIsTwelveBytesWithItsNumberReadAsTheNumber)
{
    nwc::KnownNetworksPage page;
    nwc::packKnownNetwork(page.entries, {0x0000E822, 0, nwc::KnownNetworkLocal, 1});
    nwc::packKnownNetwork(page.entries, {0x00B2A001, 1, 0, 13});
    page.count = 2;
    ASSERT_EQ(page.entries.size(), 2 * nwc::KnownNetworkEntryBytes);
    // On the wire the number comes high byte first, and the entry ends in two zero bytes.
    EXPECT_EQ(page.entries.left(4), QByteArray::fromHex("0000e822"));
    EXPECT_EQ(page.entries.mid(10, 2), QByteArray(2, '\0'));
    QList<nwc::KnownNetwork> read;
    ASSERT_TRUE(nwc::readKnownNetworks(page, read));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].network, 0x0000E822u);
    EXPECT_EQ(read[0].status, nwc::KnownNetworkLocal);
    EXPECT_EQ(read[1].network, 0x00B2A001u);
    EXPECT_EQ(read[1].hops, 1);
    EXPECT_EQ(read[1].ticks, 13);
    // Ten bytes of the second entry are not an entry.
    page.entries.chop(2);
    read.clear();
    EXPECT_FALSE(nwc::readKnownNetworks(page, read));
    EXPECT_EQ(read.size(), 1);
}

TEST(KnownLists, StackEntriesHoldTheirShortNameInSixteenBytes)
{
    nwc::ProtocolStackListPage page;
    ASSERT_TRUE(nwc::packProtocolStack(page.entries, {0, "IPX"}));
    ASSERT_TRUE(nwc::packProtocolStack(page.entries, {7, "FIFTEEN_BYTES_X"}));
    EXPECT_FALSE(nwc::packProtocolStack(page.entries, {8, "SIXTEEN_BYTES_XX"}));
    page.count = 2;
    EXPECT_EQ(page.entries.size(), 2 * nwc::ProtocolStackEntryBytes);
    QList<nwc::ProtocolStackListEntry> read;
    ASSERT_TRUE(nwc::readProtocolStacks(page, read));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].shortName, QByteArray("IPX"));
    EXPECT_EQ(read[1].number, 7u);
    EXPECT_EQ(read[1].shortName, QByteArray("FIFTEEN_BYTES_X"));
    // A length past the field is no entry.
    page.entries[4] = char(16);
    read.clear();
    EXPECT_FALSE(nwc::readProtocolStacks(page, read));
    EXPECT_TRUE(read.isEmpty());
}

} // namespace
