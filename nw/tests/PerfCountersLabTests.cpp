/*
 * Tests the counter lists that turn a server's statistics replies into named rows with a value, a
 * text and change marks. Two fixtures feed the lists. One puts a scripted statistics object in
 * place of the client's own, so a test sets its fields or functions and then calls Retrieve. The
 * other logs in to a simulated lab network, where a test moves the clock, sets counters or makes
 * named calls fail before it reads again. Reading the same list twice matters throughout: rows,
 * failure rows and change marks carry over from one Retrieve to the next, and many checks compare
 * a reused list with a fresh one.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/server/Module.h"
#include "nw/uPerfCounters.h"
#include "nw/uSetCmd.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/ServerStatistics.h"

#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace nw;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the list's own order, so comparing the result with a QStringList checks the order of the
// rows as well as their names.
QStringList Names(const TCustomCountersList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.GetCounterName(i));
    return names;
}

// A missing row gives "<no row>" instead of an empty string, because a row may rightly have an
// empty text, as PROTOCOLS does for a board without stacks.
QString ValueOf(const TCustomCountersList &list, const char *name)
{
    const int index = list.IndexOf(S(name));
    return index < 0 ? S("<no row>") : list.GetValueText(index);
}

// A server whose LAN boards, protocol stacks and NCP extensions a case writes: the shapes of
// answer a lab server does not give (replies that do not move on, pages cut short).
class ScriptedStatistics final : public nwc::ServerStatistics
{
public:
    // The codes start as Success, which the cases below also write as 0. A test that sets one must
    // reset it before it expects a good read, since the object lives as long as the test.
    nwc::Completion lanConfigCode = nwc::cc::Success;
    nwc::LanConfigInfo lanConfig;
    nwc::Completion lanCountersCode = nwc::cc::Success;
    nwc::LanCommonCounters lanCounters;
    nwc::Completion stacksCode = nwc::cc::Success;
    QList<std::uint32_t> stacks;
    QMap<std::uint32_t, QByteArray> stackNames; // others answer NoSuchObject
    nwc::Completion stackStatsCode = nwc::cc::Success;
    nwc::ProtocolStackStats stackStats;
    // Left unset, this answers NoSuchObject, as for a stack without counters of its own.
    std::function<nwc::Completion(std::uint32_t start, nwc::CustomCountersPage &)> customCounters;
    // Left unset, this answers NoMoreOrHardware, the code that ends a listing, so the server has
    // no extensions until a test scripts some.
    std::function<nwc::Completion(std::uint32_t start, nwc::NcpExtensionListPage &)> ncpList;
    QMap<std::uint32_t, nwc::NcpExtensionDetails> ncpDetails; // others answer NoSuchExtension
    // The call counts run on over all reads of a test; a test that checks them per case sets them
    // back to 0 first.
    int customCounterCalls = 0;
    int ncpListCalls = 0;

    // Calls that no scripted test needs are refused, so a list that strayed into one of them would
    // see a failure and not a made-up zero reply.
    nwc::Completion getCacheInfo(nwc::ConnHandle, nwc::CacheInfo &) override { return Refused(); }
    nwc::Completion getCpuInfo(nwc::ConnHandle, std::uint32_t, nwc::CpuInfo &) override
    {
        return Refused();
    }
    nwc::Completion getDirCacheInfo(nwc::ConnHandle, nwc::DirCacheInfo &) override
    {
        return Refused();
    }
    nwc::Completion getFileServerInfo(nwc::ConnHandle, nwc::FileServerInfo &) override
    {
        return Refused();
    }
    nwc::Completion getGarbageCollectionInfo(nwc::ConnHandle, nwc::GarbageCollectionInfo &) override
    {
        return Refused();
    }
    nwc::Completion getIpxSpxInfo(nwc::ConnHandle, nwc::IpxSpxInfo &) override { return Refused(); }
    nwc::Completion getLslInfo(nwc::ConnHandle, nwc::LslInfo &) override { return Refused(); }
    nwc::Completion getPacketBurstInfo(nwc::ConnHandle, nwc::PacketBurstInfo &) override
    {
        return Refused();
    }
    nwc::Completion getKnownServers(nwc::ConnHandle, std::uint32_t, std::uint16_t,
                                    nwc::KnownServersPage &) override
    {
        return Refused();
    }
    nwc::Completion getKnownNetworks(nwc::ConnHandle, std::uint32_t,
                                     nwc::KnownNetworksPage &) override
    {
        return Refused();
    }
    nwc::Completion getProtocolStackList(nwc::ConnHandle, std::uint32_t,
                                         nwc::ProtocolStackListPage &) override
    {
        return Refused();
    }
    nwc::Completion getLanBoardList(nwc::ConnHandle, std::uint32_t,
                                    nwc::LanBoardListPage &) override
    {
        return Refused();
    }
    // Fills the reply whatever the code is and ignores the board number. A list that used the data
    // without checking the code would therefore show rows where the failure cases expect none.
    nwc::Completion getLanConfigInfo(nwc::ConnHandle, std::uint32_t,
                                     nwc::LanConfigInfo &info) override
    {
        info = lanConfig;
        return lanConfigCode;
    }
    nwc::Completion getLanCommonCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t,
                                         nwc::LanCommonCounters &counters) override
    {
        counters = lanCounters;
        return lanCountersCode;
    }
    nwc::Completion getLanProtocolStacks(nwc::ConnHandle, std::uint32_t,
                                         QList<std::uint32_t> &numbers) override
    {
        numbers = stacks;
        return stacksCode;
    }
    // Sets the short name and leaves the other fields of the reply as the caller had them.
    nwc::Completion getProtocolStackConfig(nwc::ConnHandle, std::uint32_t stack,
                                           nwc::ProtocolStackConfig &config) override
    {
        if (!stackNames.contains(stack))
            return nwc::cc::NoSuchObject;
        config.shortName = stackNames.value(stack);
        return nwc::cc::Success;
    }
    nwc::Completion getProtocolStackStats(nwc::ConnHandle, std::uint32_t,
                                          nwc::ProtocolStackStats &stats) override
    {
        stats = stackStats;
        return stackStatsCode;
    }
    // Counts the call before it looks for a script, so refused calls are counted too.
    nwc::Completion getProtocolStackCustomCounters(nwc::ConnHandle, std::uint32_t,
                                                   std::uint32_t start,
                                                   nwc::CustomCountersPage &page) override
    {
        ++customCounterCalls;
        return customCounters ? customCounters(start, page) : nwc::cc::NoSuchObject;
    }
    nwc::Completion getNcpExtensionList(nwc::ConnHandle, std::uint32_t start,
                                        nwc::NcpExtensionListPage &page) override
    {
        ++ncpListCalls;
        return ncpList ? ncpList(start, page) : nwc::cc::NoMoreOrHardware;
    }
    nwc::Completion getNcpExtensionInfo(nwc::ConnHandle, std::uint32_t id,
                                        nwc::NcpExtensionDetails &details) override
    {
        if (!ncpDetails.contains(id))
            return nwc::cc::NoSuchExtension;
        details = ncpDetails.value(id);
        return nwc::cc::Success;
    }

    // Extensions 1..count, eight to a reply from the id after start.
    void Extensions(std::uint32_t count)
    {
        // The count is captured by value because the function is called after this method has
        // returned. With count 19, start 0 gives 1 to 8, start 8 gives 9 to 16, start 16 gives 17
        // to 19, and start 19 finds nothing and answers NoMoreOrHardware.
        ncpList = [count](std::uint32_t start, nwc::NcpExtensionListPage &page) {
            for (std::uint32_t id = start + 1; id <= count && page.ids.size() < 8; ++id)
                page.ids.append(id);
            return page.ids.isEmpty() ? nwc::cc::NoMoreOrHardware : nwc::cc::Success;
        };
        // Writes details for 1..count over what was there and removes none. After Extensions(3)
        // and then Extensions(2) the details of 3 remain, but the listing no longer names it. The
        // id doubles as the minor version, so extension 19 reads as v1.19.
        for (std::uint32_t id = 1; id <= count; ++id)
            ncpDetails[id] = {QByteArrayLiteral("ORVEK:EXT") + QByteArray::number(id), 1, id, 3};
    }

private:
    static nwc::Completion Refused() { return nwc::cc::RequesterFailure; }
};

// Builds one entry as it stands in a page of custom counters: the value in four bytes, lowest
// first, one byte of name length, then the name without a terminator. The value 77 with "total rx
// PACKETS" gives 4D 00 00 00, 10 and the 16 letters, 21 bytes in all. A name must stay within 255
// bytes for its length to fit.
QByteArray CounterEntry(std::uint32_t value, const QByteArray &name)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    bytes.append(char(name.size()));
    bytes.append(name);
    return bytes;
}

// The tests of this fixture pass 0 as the handle, which the scripted server ignores.
class PerfCountersScriptedTest : public LibraryTest
{
protected:
    PerfCountersScriptedTest() { stand.serverStatisticsFacet = &server; }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // scope ends before the client it refers to, and the client goes before the server whose
    // address it holds.
    ScriptedStatistics server;
    StandInClient stand{world.client(), 1 << 20};
    ClientInterfaceScope standScope{stand};
};

} // namespace

TEST_F(PerfCountersScriptedTest, LanRowsAndTheirFormats)
{
    nwc::LanConfigInfo &c = server.lanConfig;
    c.driverLogicalName = "CE100B_1EII";
    c.driverBoardNum = 1;
    c.driverNodeAddress = {0x00, 0x1B, 0x21, 0x0A, 0xBC, 0xDE};
    // The port row shows the first and the last port in hex: 0x300 with a range of 0x20 ends at
    // 0x300 + 0x20 - 1 = 0x31F.
    c.driverIoPort0 = 0x300;
    c.driverIoRange0 = 0x20;
    c.driverIoPort1 = 0x400; // not shown
    c.driverIoRange1 = 0x10;
    // The 0xFF in the second place is not left out; the row reads "5, 255".
    c.driverInterrupt = {5, 0xFF};
    c.driverDmaUsage = {0xFF, 0xFF};
    c.driverMajorVersion = 3;
    // A one-digit minor version is padded to two places, so 3 and 5 read "3.05", while 1 and 14
    // below read "1.14".
    c.driverMinorVersion = 5;
    c.cfgMajorVersion = 1;
    c.cfgMinorVersion = 14;
    // The flags are shown byte by byte with the low byte first: 0x1234 reads "3412" and 0x0001
    // reads "0100".
    c.driverModeFlags = 0x1234;
    c.driverSharingFlags = 0x0001;
    // Has the top bit set, so the expected 4273733632 also shows that the text is written
    // unsigned.
    c.driverLinearMem = {0xFEBC0000u, 0};
    server.lanCounters.totalTxPacketCount = 4294967295u;
    // Stack 0 gets a name on the next line and stack 7 gets none, so one read covers both ways of
    // writing a stack.
    server.stacks = {0, 7};
    server.stackNames[0] = "IPX";

    TLANStats lan;
    lan.Retrieve(0, 1);
    ASSERT_EQ(lan.Count(), 40);
    // The space at the end of "NoECBAvailableCount " is part of the row's name, and a lookup
    // without it is a different name.
    EXPECT_EQ(Names(lan).mid(0, 4),
              (QStringList{S("PROTOCOLS"), S("TotalTxPacketCount"), S("TotalRxPacketCount"),
                           S("NoECBAvailableCount ")}));
    EXPECT_EQ(lan.GetCounterName(14), S("DriverLogicalName"));
    EXPECT_EQ(lan.GetCounterName(39), S("DriverChannelNum"));
    EXPECT_EQ(lan.GetValue(1), 4294967295u);

    struct Case
    {
        const char *row;
        const char *text;
    } cases[] = {
        {"PROTOCOLS", "IPX,0007"}, // a stack without its configuration by its number
        {"DriverLogicalName", "CE100B_1EII"},
        {"DriverNodeAddress", "001B210ABCDE"},
        {"DriverIOPortsAndLengths", "300-31F"},
        {"DriverInterrupt", "5, 255"},
        {"DriverDMAUsage", "255, 255"},
        {"DriverVersion", "3.05"},
        {"DriverCFGVersion", "1.14"},
        {"DriverModeFlags", "3412"},
        {"DriverSharingFlags", "0100"},
        {"DriverLinearMem", "4273733632,0"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ValueOf(lan, k.row), S(k.text)) << k.row;
    EXPECT_EQ(lan.GetValueType(S("DriverBoardNum")), int(StatInteger));

    // A board without stacks has the row, empty.
    server.stacks.clear();
    lan.Retrieve(0, 1);
    EXPECT_EQ(ValueOf(lan, "PROTOCOLS"), QString());
    // Row 0 is PROTOCOLS. Its text went from "IPX,0007" to empty, and becoming empty counts as a
    // change like any other.
    EXPECT_TRUE(lan.IsChanged(0));
}

// The configuration and the common counters are both needed for any row at all; the stack list is
// optional and costs one row, 40 - 1 = 39. Each case is read into a new list and into one that was
// already full, because the two differ when just the stack list fails.
TEST_F(PerfCountersScriptedTest, LanFailuresEmptyTheListOrDropTheStacksRow)
{
    struct Case
    {
        const char *what;
        nwc::Completion config, counters, stacks;
        int rows;
    } cases[] = {
        {"all answer", 0, 0, 0, 40},
        {"no stack list", 0, 0, nwc::cc::NoSuchObject, 39},
        {"frame not loaded", nwc::cc::LanFrameNotLoaded, 0, 0, 0},
        {"no counters", 0, nwc::cc::LanFrameNotLoaded, 0, 0},
        {"no counters block", 0, nwc::cc::NoMoreOrHardware, 0, 0},
    };
    for (const Case &c : cases) {
        TLANStats lan;
        // The codes of the previous case are still set on the server. Without this reset the list
        // below could not be filled to 40 rows before the failure.
        server.lanConfigCode = server.lanCountersCode = server.stacksCode = 0;
        lan.Retrieve(0, 1);
        ASSERT_EQ(lan.Count(), 40);
        server.lanConfigCode = c.config;
        server.lanCountersCode = c.counters;
        server.stacksCode = c.stacks;
        TLANStats fresh;
        fresh.Retrieve(0, 1);
        lan.Retrieve(0, 1);
        EXPECT_EQ(fresh.Count(), c.rows) << c.what;
        EXPECT_EQ(fresh.IndexOf(S("PROTOCOLS")) >= 0, c.rows == 40) << c.what;
        // A list that had rows loses them all when the board cannot be read; the stacks row
        // that could not be read this time stays as it was.
        EXPECT_EQ(lan.Count(), c.rows == 0 ? 0 : 40) << c.what;
    }
}

TEST_F(PerfCountersScriptedTest, NcpListingGoesOnUntilTheServerHasNoMore)
{
    // More extensions than one reply holds: all are listed.
    server.Extensions(19);
    // Extension 5 stands in row 4, since ids start at 1 and rows at 0.
    server.ncpDetails[5].name = "ORVEK:STD3";
    server.ncpDetails[5].minorVersion = 2;
    server.ncpDetails[5].revision = 7;
    TNCPStats ncp;
    ncp.Retrieve(0, 0);
    ASSERT_EQ(ncp.Count(), 19);
    EXPECT_EQ(server.ncpListCalls, 4); // 8 + 8 + 3, then the end
    // A line is the name, a bar and the value text. The revision takes two places, hence the two
    // spaces before the 7.
    EXPECT_EQ(ncp.GetLine(4), S("ORVEK:STD3|v1.2 rev  7"));
    EXPECT_EQ(ncp.GetLine(18), S("ORVEK:EXT19|v1.19 rev  3"));
    // Rows are found by name without regard to case.
    EXPECT_EQ(ncp.GetValueType(S("orvek:std3")), int(StatText));

    // Extensions that cannot be asked share one row, with the code as its text.
    server.ncpDetails.remove(2);
    // Extensions 2 and 11 are still listed but have no details now, so asking for either answers
    // NoSuchExtension. That makes 19 - 2 + 1 = 18 rows.
    server.ncpDetails.remove(11);
    TNCPStats partly;
    partly.Retrieve(0, 0);
    EXPECT_EQ(partly.Count(), 18);
    // The shared row stands where extension 2 would have been, as the first failure adds it and
    // the later one finds it there.
    EXPECT_EQ(partly.GetLine(1), S("NWGetNCPExtensionsInfo Failed|897E"));
}

// A listing that breaks off keeps the rows it already has and adds a last row with the code in its
// name. A reply that makes no progress is reported with 88FF, although the server itself answered
// Success.
TEST_F(PerfCountersScriptedTest, NcpListingFailuresAreShownNotPassedOffAsTheWholeList)
{
    struct Case
    {
        const char *what;
        std::function<nwc::Completion(std::uint32_t, nwc::NcpExtensionListPage &)> list;
        QStringList rows;
    } cases[] = {
        {"no extensions", [](std::uint32_t, auto &) { return nwc::cc::NoMoreOrHardware; }, {}},
        {"first reply fails",
         [](std::uint32_t, auto &) { return nwc::cc::NoConsoleRights; },
         {S("NWGetNCPExtensionsList Failed89C6")}},
        {"second reply fails",
         [](std::uint32_t start, nwc::NcpExtensionListPage &page) {
             if (start > 0)
                 return nwc::cc::InvalidConnection;
             page.ids = {1, 2};
             return nwc::cc::Success;
         },
         {S("ORVEK:EXT1"), S("ORVEK:EXT2"), S("NWGetNCPExtensionsList Failed8801")}},
        {"a reply that does not move on",
         [](std::uint32_t, nwc::NcpExtensionListPage &page) {
             // The start is ignored, so the second reply repeats ids 1 and 2. The read must stop
             // there, without listing them twice.
             page.ids = {1, 2};
             return nwc::cc::Success;
         },
         {S("ORVEK:EXT1"), S("ORVEK:EXT2"), S("NWGetNCPExtensionsList Failed88FF")}},
        {"an empty reply",
         [](std::uint32_t, auto &) { return nwc::cc::Success; },
         {S("NWGetNCPExtensionsList Failed88FF")}},
        {"a server that never stops",
         [](std::uint32_t start, nwc::NcpExtensionListPage &page) {
             // Each reply does move on by one id, so the check for progress never ends this read;
             // the bound on the number of replies has to.
             page.ids = {start + 1};
             return nwc::cc::Success;
         },
         {}},
    };
    // Needed for the details of extensions 1 and 2; the listing it sets is replaced in each case.
    // Ids from 3 up, which the endless server hands out, have no details and share the row for
    // failed details.
    server.Extensions(2);
    for (Case &c : cases) {
        server.ncpList = c.list;
        server.ncpListCalls = 0;
        TNCPStats ncp;
        ncp.Retrieve(0, 0);
        EXPECT_LE(server.ncpListCalls, MaxNcpExtensionPages) << c.what;
        // Empty rows stand for two cases, told apart by the number of calls: a server without
        // extensions ends after one call and goes on to the plain comparison below.
        if (c.rows.isEmpty() && server.ncpListCalls > 1) {
            // The endless server: the bound ends the read, and the failure row says so.
            EXPECT_EQ(ncp.GetCounterName(ncp.Count() - 1), S("NWGetNCPExtensionsList Failed88FF"));
            continue;
        }
        EXPECT_EQ(Names(ncp), c.rows) << c.what;
        for (int i = 0; i < ncp.Count(); ++i) {
            if (ncp.GetCounterName(i).startsWith(S("NWGetNCPExtensionsList"))) {
                // The code is in the name, so the row has no value to show and its text is empty.
                EXPECT_EQ(ncp.GetValueType(ncp.GetCounterName(i)), StatNoValue);
                EXPECT_EQ(ncp.GetValueText(i), QString());
            }
        }
    }

    // A read that lists again takes the failure row back; extensions gone since an earlier
    // read go too, and a server with none left leaves the list empty.
    TNCPStats ncp;
    server.ncpList = [](std::uint32_t, auto &) { return nwc::cc::NoConsoleRights; };
    ncp.Retrieve(0, 0);
    ASSERT_EQ(ncp.Count(), 1);
    server.Extensions(3);
    ncp.Retrieve(0, 0);
    EXPECT_EQ(Names(ncp), (QStringList{S("ORVEK:EXT1"), S("ORVEK:EXT2"), S("ORVEK:EXT3")}));
    server.Extensions(2);
    ncp.Retrieve(0, 0);
    EXPECT_EQ(Names(ncp), (QStringList{S("ORVEK:EXT1"), S("ORVEK:EXT2")}));
    // Losing the row of extension 3 does not mark the rows that stay.
    EXPECT_FALSE(ncp.IsChanged(0));
    server.Extensions(0);
    ncp.Retrieve(0, 0);
    EXPECT_EQ(ncp.Count(), 0);
}

TEST_F(PerfCountersScriptedTest, ProtocolCustomCountersArePagedWithinTheirBytes)
{
    server.stackStats = {nwc::StackCountsTx | nwc::StackCountsRx, 100, 200};
    // Seven counters, three to a page; the second page is cut short in its last entry, so
    // the next page starts at the entry that did not arrive whole.
    QList<QByteArray> entries;
    for (std::uint32_t i = 0; i < 7; ++i)
        entries.append(CounterEntry(1000 + i, "Counter " + QByteArray::number(i)));
    // Differs from "Total RX packets" in case alone, so it must land in that row: two totals and
    // seven counters make 2 + 7 - 1 = 8 rows.
    entries[4] = CounterEntry(77, "total rx PACKETS");
    QList<std::uint32_t> starts;
    // Captures the locals by reference, so the script must not be called once this test has
    // returned.
    server.customCounters = [&](std::uint32_t start, nwc::CustomCountersPage &page) {
        starts.append(start);
        for (std::uint32_t i = start; i < 7 && page.count < 3; ++i, ++page.count)
            page.entries += entries[int(i)];
        // The page from 3 holds entries 3, 4 and 5 and still says three, but entry 5 lacks its
        // last byte. The reader takes 3 and 4 and asks again from 5. That page brings 5 and 6, and
        // the page from 7 is empty, which ends the read: starts 0, 3, 5, 7.
        if (start == 3)
            page.entries.chop(1);
        return nwc::cc::Success;
    };

    TProtocolStats stack;
    stack.Retrieve(0, 0);
    EXPECT_EQ(starts, (QList<std::uint32_t>{0, 3, 5, 7}));
    EXPECT_EQ(Names(stack), (QStringList{S("Total TX packets"), S("Total RX packets"),
                                         S("Counter 0"), S("Counter 1"), S("Counter 2"),
                                         S("Counter 3"), S("Counter 5"), S("Counter 6")}));
    // The counter named like a total updated the total's row.
    EXPECT_EQ(stack.GetValue(1), 77u);

    // Only the totals the stack counts; a failing statistics call adds nothing and leaves
    // the rows as they are.
    struct Case
    {
        const char *what;
        std::uint32_t mask;
        nwc::Completion code;
        QStringList rows;
    } cases[] = {
        {"transmit only", nwc::StackCountsTx, 0, {S("Total TX packets")}},
        {"receive only", nwc::StackCountsRx, 0, {S("Total RX packets")}},
        {"neither", 0, 0, {}},
        {"statistics refused", 3, nwc::cc::NoSuchObject, {}},
    };
    // Without a script the custom counters answer NoSuchObject, which leaves just the totals to
    // compare.
    server.customCounters = nullptr;
    for (const Case &c : cases) {
        server.stackStats.validCountsMask = c.mask;
        server.stackStatsCode = c.code;
        TProtocolStats fresh;
        fresh.Retrieve(0, 0);
        EXPECT_EQ(Names(fresh), c.rows) << c.what;
    }
    // The refusal set by the last case still holds, so this read fails at the statistics call. The
    // eight rows stay, unlike those of a LAN list, which a failing call empties.
    stack.Retrieve(0, 0);
    EXPECT_EQ(stack.Count(), 8);
}

TEST_F(PerfCountersScriptedTest, ProtocolPagesThatDoNotMoveOnEndTheRead)
{
    struct Case
    {
        const char *what;
        std::function<nwc::Completion(std::uint32_t, nwc::CustomCountersPage &)> page;
        int calls;
    } cases[] = {
        {"a count with no bytes",
         [](std::uint32_t, nwc::CustomCountersPage &p) {
             // No whole entry can be taken from an empty page, so the next start would be the same
             // again; the read ends after this one call.
             p.count = 5;
             return nwc::cc::Success;
         },
         1},
        {"a page of the same counter for ever",
         [](std::uint32_t, nwc::CustomCountersPage &p) {
             // Each page holds one whole entry, so the start goes up every time although the
             // counter is the same. Nothing but the bound on pages stops the read.
             p.count = 1;
             p.entries = CounterEntry(1, "Again");
             return nwc::cc::Success;
         },
         MaxCustomCounterPages},
    };
    for (const Case &c : cases) {
        server.customCounters = c.page;
        server.customCounterCalls = 0;
        TProtocolStats stack;
        stack.Retrieve(0, 0);
        EXPECT_EQ(server.customCounterCalls, c.calls) << c.what;
    }
}

namespace {

// The locale of a case, put back when the case ends.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(FPrevious); }

private:
    // A QLocale made without arguments takes the default locale of that moment. Members are built
    // before the constructor's body runs, so this holds the old default before setDefault replaces
    // it.
    QLocale FPrevious;
};

// Whether the statistics help texts, as the viewer reads them, explain the counter.
bool HasHelp(const QString &name)
{
    // The help text is taken to be missing when the call leaves the lines empty.
    QStringList lines;
    GetHelpText(name, lines);
    return !lines.isEmpty();
}

// FS1's first LAN board.
constexpr int LanBoard = 1;

// The default network, logged in to FS1 as its administrator: a server with stations at work.
class PerfCountersLabTest : public LibraryTest
{
protected:
    PerfCountersLabTest() : LibraryTest(testsupport::LabWorld::DefaultNetwork)
    {
        // The login has to come first, since the handle is looked up from the reference it
        // returns.
        fs1 = world.login(S("FS1"), S("CN=ADMIN.O=ORVEK"),
                          QString::fromLatin1(lab::network::DefaultAdminPassword));
        handle = world.handle(fs1);
    }

    // Gives a list that has been read once, so none of its rows is marked as changed yet. The
    // parameter is the board number for "LAN" and the stack number for "Protocol"; the other
    // categories are read with 0.
    std::unique_ptr<TCustomCountersList> Read(const char *category, int param = 0)
    {
        auto list = CreateCountersList(S(category));
        list->Retrieve(handle, param);
        return list;
    }

    nwc::ConnRef fs1 = 0;
    nwc::ConnHandle handle = 0;
};

} // namespace

TEST_F(PerfCountersLabTest, EveryListHasItsRowsInOrderAndEveryRowItsHelp)
{
    struct Case
    {
        const char *category;
        int rows;
        const char *first;
        const char *last;
    } cases[] = {
        {"Cache", 57, "Current Server Time", "Cache Byte To Block Shift Factor"},
        {"CPU", 10, "CPU Name", "FS Engine Flag"},
        {"DirCache", 14, "Min Time Since File Delete", "percentOfVolumeUsedByDirs"},
        {"Server", 36, "NCPStationsInUseCount", "ReallocSlotCameTooSoonCount"},
        {"Garbage", 6, "GarbageNumOfChecks", "GarbageFoundSomeMem"},
        {"IPXSPX", 30, "IPXSendPacketCount", "SPXWatchDogDestSesCount"},
        {"LSL", 18, "TotalTXPackets", "UnclaimedPackets"},
        {"PacketBurst", 50, "BigInvalidSlotCount", "ConnBeingAbortedCount"},
    };
    // The last entry of the texts is read too.
    EXPECT_TRUE(HasHelp(S("connBeingAbortedCount")));
    for (const Case &c : cases) {
        const auto list = Read(c.category);
        // Stops the test on a wrong count, because the last row is then fetched by its expected
        // index.
        ASSERT_EQ(list->Count(), c.rows) << c.category;
        EXPECT_EQ(list->GetCounterName(0), S(c.first)) << c.category;
        EXPECT_EQ(list->GetCounterName(c.rows - 1), S(c.last)) << c.category;
        for (int i = 0; i < list->Count(); ++i) {
            EXPECT_TRUE(HasHelp(list->GetCounterName(i)))
                << c.category << ": " << list->GetCounterName(i).toStdString();
            EXPECT_FALSE(list->IsChanged(i));
        }
    }
    // Read apart from the others because it needs a board number, which the loop above does not
    // pass.
    const auto lan = Read("LAN", LanBoard);
    ASSERT_EQ(lan->Count(), 40);
    for (int i = 0; i < lan->Count(); ++i)
        EXPECT_TRUE(HasHelp(lan->GetCounterName(i))) << lan->GetCounterName(i).toStdString();
}

TEST_F(PerfCountersLabTest, AFailingCallEmptiesTheListAndTheNextReadFillsItAnew)
{
    struct Case
    {
        const char *category;
        const char *call;
        nwc::Completion code;
        int param;
    } cases[] = {
        {"Cache", "getCacheInfo", nwc::cc::InvalidConnection, 0},
        {"CPU", "getCpuInfo", nwc::cc::NoSuchObject, 0},
        {"DirCache", "getDirCacheInfo", nwc::cc::NoConsoleRights, 0},
        {"Server", "getFileServerInfo", nwc::cc::InvalidConnection, 0},
        {"Garbage", "getGarbageCollectionInfo", nwc::cc::InvalidConnection, 0},
        {"IPXSPX", "getIpxSpxInfo", nwc::cc::InvalidConnection, 0},
        {"LSL", "getLslInfo", nwc::cc::InvalidConnection, 0},
        {"PacketBurst", "getPacketBurstInfo", nwc::cc::InvalidConnection, 0},
        {"LAN", "getLanConfigInfo", nwc::cc::LanFrameNotLoaded, LanBoard},
        {"LAN", "getLanCommonCounters", nwc::cc::LanFrameNotLoaded, LanBoard},
    };
    for (const Case &c : cases) {
        const auto list = Read(c.category, c.param);
        const int rows = list->Count();
        ASSERT_GT(rows, 0) << c.category;
        // Moving the clock lets the second read change counters and mark rows. The rows read after
        // the failure must carry no marks, which shows they are new and not the old ones brought
        // back.
        world.clock().advance(std::chrono::minutes(1));
        list->Retrieve(handle, c.param);
        // Set after the second read, which would otherwise take the failure. It hits one call, so
        // the first Retrieve below fails and the one after it succeeds.
        world.calls().failOn(c.call, c.code);
        list->Retrieve(handle, c.param);
        EXPECT_EQ(list->Count(), 0) << c.call;
        // Asking an empty list for a row's value gives 0.
        EXPECT_EQ(list->GetValue(0), 0u) << c.call;
        list->Retrieve(handle, c.param);
        EXPECT_EQ(list->Count(), rows) << c.call;
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_FALSE(list->IsChanged(i)) << c.call << " " << list->GetLine(i).toStdString();
    }

    // Without the stacks bound to the board, the board's list lacks only its stacks row.
    auto lan = Read("LAN", LanBoard);
    world.calls().failOn("getLanProtocolStacks", nwc::cc::InvalidConnection);
    // A new list is needed here: one that already had the stacks row would keep it through the
    // failure.
    TLANStats fresh;
    fresh.Retrieve(handle, LanBoard);
    EXPECT_EQ(fresh.Count(), 39);
    EXPECT_LT(fresh.IndexOf(S("PROTOCOLS")), 0);
    EXPECT_EQ(fresh.GetCounterName(0), S("TotalTxPacketCount"));
}

TEST_F(PerfCountersLabTest, CountersMoveWithTheClockAndStayConsistent)
{
    const auto cache = Read("Cache");
    const auto server = Read("Server");
    const auto lan = Read("LAN", LanBoard);
    const auto value = [](const TCustomCountersList &list, const char *name) {
        return list.GetValue(list.IndexOf(S(name)));
    };
    // The values are copied out before the clock moves, because Retrieve updates the same lists in
    // place.
    const std::uint32_t checks = value(*cache, "Num Cache Checks");
    const std::uint32_t requests = value(*server, "NumOfNCPRequests");
    const std::uint32_t sent = value(*lan, "TotalTxPacketCount");

    world.clock().advance(std::chrono::minutes(5));
    cache->Retrieve(handle, 0);
    server->Retrieve(handle, 0);
    lan->Retrieve(handle, LanBoard);
    EXPECT_GT(value(*cache, "Num Cache Checks"), checks);
    EXPECT_LE(value(*cache, "Num Cache Hits"), value(*cache, "Num Cache Checks"));
    EXPECT_GT(value(*server, "NumOfNCPRequests"), requests);
    EXPECT_GT(value(*lan, "TotalTxPacketCount"), sent);
    for (const char *row : {"Current Server Time", "Num Cache Checks"}) {
        EXPECT_TRUE(cache->IsChanging(cache->IndexOf(S(row)))) << row;
    }
    EXPECT_EQ(cache->GetValueType(S("Current Server Time")), int(StatTicks));
    EXPECT_EQ(cache->GetValueType(S("num cache hits")), int(StatInteger));
    EXPECT_EQ(cache->GetValueType(S("Num Dirty Cache Hits")), int(StatInteger));
    EXPECT_LE(value(*cache, "Num Dirty Cache Hits"), value(*cache, "Num Dirty Cache Checks"));
    // A setting that the load does not touch stays unmarked.
    EXPECT_FALSE(cache->IsChanged(cache->IndexOf(S("Cache Byte To Block Shift Factor"))));

    // Reads without the clock moving age the marks away: five reads after the change.
    for (int read = 1; read <= 5; ++read) {
        cache->Retrieve(handle, 0);
        const int up = cache->IndexOf(S("Current Server Time"));
        EXPECT_EQ(cache->IsChanged(up), read < 5) << read;
        EXPECT_EQ(cache->IsChanging(up), read < 4) << read;
    }
}

TEST_F(PerfCountersLabTest, NcpExtensionsOfTheServerAllListedAndTheirFailuresShown)
{
    // More extensions than one reply holds.
    for (int i = 0; i < 2 * nwc::NcpExtensionsPerReply; ++i) {
        world.extension(S("FS1"), "TEST:EXT" + QByteArray::number(i), 1, i, 2,
                        [](const lab::server::RequestContext &, const QByteArray &, QByteArray &) {
                            return nwc::cc::Success;
                        });
    }
    const auto ncp = Read("NCP");
    // At least this many, as the server may have extensions besides those added here.
    ASSERT_GE(ncp->Count(), 2 * nwc::NcpExtensionsPerReply);
    EXPECT_GT(world.calls().count("getNcpExtensionList"), 2);
    // The revision takes two places, the first a space or a digit, so a revision of 2 is written
    // "rev  2" with two spaces.
    const QRegularExpression version(S("^v\\d+\\.\\d+ rev [ \\d]\\d$"));
    for (int i = 0; i < 2 * nwc::NcpExtensionsPerReply; ++i) {
        const int row = ncp->IndexOf(S("TEST:EXT%1").arg(i));
        ASSERT_GE(row, 0) << i;
        EXPECT_EQ(ncp->GetValueText(row), S("v1.%1 rev  2").arg(i));
    }
    for (int i = 0; i < ncp->Count(); ++i)
        EXPECT_TRUE(version.match(ncp->GetValueText(i)).hasMatch())
            << ncp->GetLine(i).toStdString();

    struct Case
    {
        const char *what;
        const char *call;
        nwc::Completion code;
        // Which call is the first to fail, counted from failOn, and how many fail in a row: 2 and
        // 2 fail the second and the third call. Each case must use up its failures in its one
        // read, or the next case would meet them.
        int first;
        int times;
        const char *row;
        const char *text;
        int rows; // -1: the whole list and the row
    } cases[] = {
        {"the first reply fails", "getNcpExtensionList", nwc::cc::InvalidConnection, 1, 1,
         "NWGetNCPExtensionsList Failed8801", "", 1},
        {"the second reply fails", "getNcpExtensionList", nwc::cc::InvalidConnection, 2, 1,
         "NWGetNCPExtensionsList Failed8801", "", nwc::NcpExtensionsPerReply + 1},
        {"two extensions cannot be asked", "getNcpExtensionInfo", nwc::cc::NoSuchExtension, 2, 2,
         "NWGetNCPExtensionsInfo Failed", "897E", -1},
    };
    // Taken from the read before any failure was set, as the measure for the case that lists
    // everything.
    const int all = ncp->Count();
    for (const Case &c : cases) {
        world.calls().failOn(c.call, c.code, c.first, c.times);
        TNCPStats list;
        list.Retrieve(handle, 0);
        // Each extension that cannot be asked loses its own row and together they get one, so two
        // failures give all - 2 + 1.
        EXPECT_EQ(list.Count(), c.rows < 0 ? all - c.times + 1 : c.rows) << c.what;
        const int row = list.IndexOf(S(c.row));
        ASSERT_GE(row, 0) << c.what;
        EXPECT_EQ(list.GetValueText(row), S(c.text)) << c.what;
    }
}

TEST_F(PerfCountersLabTest, LanBoardsOfTheServer)
{
    struct Case
    {
        int board;
        int rows;
        const char *protocols;
        const char *logicalName;
    } cases[] = {
        {1, 40, "IP,ARP", "CE100B_1_EII"},
        {2, 40, "IPX", "CE100B_1_E82"},
        {3, 0, nullptr, nullptr}, // configured, its frame not loaded
        {9, 0, nullptr, nullptr}, // no such board
    };
    for (const Case &c : cases) {
        const auto lan = Read("LAN", c.board);
        ASSERT_EQ(lan->Count(), c.rows) << c.board;
        if (c.rows == 0)
            continue;
        EXPECT_EQ(ValueOf(*lan, "PROTOCOLS"), S(c.protocols));
        EXPECT_EQ(ValueOf(*lan, "DriverLogicalName"), S(c.logicalName));
        EXPECT_EQ(ValueOf(*lan, "DriverNodeAddress"), S("0060B01C4A10"));
        // 0xEC00 to 0xEC3F is a range of 0x40 ports.
        EXPECT_EQ(ValueOf(*lan, "DriverIOPortsAndLengths"), S("EC00-EC3F"));
        EXPECT_EQ(ValueOf(*lan, "DriverInterrupt"), S("11, 255"));
        EXPECT_EQ(ValueOf(*lan, "DriverVersion"), S("4.05"));
        EXPECT_EQ(ValueOf(*lan, "DriverModeFlags"), S("810C"));
        EXPECT_EQ(lan->GetValue(lan->IndexOf(S("DriverBoardNum"))), std::uint32_t(c.board));
    }
    // Boards 1 and 2 account for both calls. Boards 3 and 9 fail at an earlier call, and the
    // stacks are not asked for after that.
    EXPECT_EQ(world.calls().count("getLanProtocolStacks"), 2);
}

TEST_F(PerfCountersLabTest, ProtocolStacksWithTheirOwnCountersOverSeveralPages)
{
    const auto ip = Read("Protocol", 1);
    EXPECT_GT(world.calls().count("getProtocolStackCustomCounters"), 2);
    // More rows than the two totals and a single page would bring, so counters from later pages
    // must have been added.
    ASSERT_GT(ip->Count(), 40);
    EXPECT_EQ(ip->GetCounterName(0), S("Total TX packets"));
    EXPECT_EQ(ip->GetCounterName(1), S("Total RX packets"));
    EXPECT_EQ(ip->GetCounterName(2), S("IP Datagrams Received"));
    EXPECT_EQ(ip->GetCounterName(ip->Count() - 1), S("Oversized Datagrams Dropped"));
    const int received = ip->IndexOf(S("IP Datagrams Received"));
    const std::uint32_t before = ip->GetValue(received);

    world.clock().advance(std::chrono::minutes(10));
    const int rows = ip->Count();
    ip->Retrieve(handle, 1);
    // Reading again updates the rows by name and adds none twice. The index found before the read
    // therefore still points at the same counter below.
    EXPECT_EQ(ip->Count(), rows);
    EXPECT_GT(ip->GetValue(received), before);
    EXPECT_TRUE(ip->IsChanging(received));

    EXPECT_EQ(Read("Protocol", 7)->Count(), 0) << "no such stack";
}

TEST_F(PerfCountersLabTest, CountersWithTheTopBitSetReadUnsigned)
{
    // The text groups its digits by the default locale, so the test fixes one that uses commas;
    // otherwise the result would depend on the machine.
    const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Set before the list is read, and the clock is not moved afterwards, so the counter cannot
    // run past its largest value and wrap to 0.
    world.lab().setStatisticsCounter(S("FS1"), S("Cache"), S("numCacheChecks"), 4294967295u);
    const auto cache = Read("Cache");
    const int checks = cache->IndexOf(S("Num Cache Checks"));
    // The same 32 bits read as a signed number would be -1.
    EXPECT_EQ(cache->GetValue(checks), 4294967295u);
    EXPECT_EQ(cache->GetValueText(checks), S("4,294,967,295"));
}
