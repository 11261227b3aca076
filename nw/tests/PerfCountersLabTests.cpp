#include "LibraryWorld.h"
#include "StandInClient.h"
#include "nw/uPerfCounters.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/ServerStatistics.h"

#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace nw;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList Names(const TCustomCountersList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.GetCounterName(i));
    return names;
}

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
    nwc::Completion lanConfigCode = nwc::cc::Success;
    nwc::LanConfigInfo lanConfig;
    nwc::Completion lanCountersCode = nwc::cc::Success;
    nwc::LanCommonCounters lanCounters;
    nwc::Completion stacksCode = nwc::cc::Success;
    QList<std::uint32_t> stacks;
    QMap<std::uint32_t, QByteArray> stackNames; // others answer NoSuchObject
    nwc::Completion stackStatsCode = nwc::cc::Success;
    nwc::ProtocolStackStats stackStats;
    std::function<nwc::Completion(std::uint32_t start, nwc::CustomCountersPage &)> customCounters;
    std::function<nwc::Completion(std::uint32_t start, nwc::NcpExtensionListPage &)> ncpList;
    QMap<std::uint32_t, nwc::NcpExtensionDetails> ncpDetails; // others answer NoSuchExtension
    int customCounterCalls = 0;
    int ncpListCalls = 0;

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
        ncpList = [count](std::uint32_t start, nwc::NcpExtensionListPage &page) {
            for (std::uint32_t id = start + 1; id <= count && page.ids.size() < 8; ++id)
                page.ids.append(id);
            return page.ids.isEmpty() ? nwc::cc::NoMoreOrHardware : nwc::cc::Success;
        };
        for (std::uint32_t id = 1; id <= count; ++id)
            ncpDetails[id] = {QByteArrayLiteral("ORVEK:EXT") + QByteArray::number(id), 1, id, 3};
    }

private:
    static nwc::Completion Refused() { return nwc::cc::RequesterFailure; }
};

QByteArray CounterEntry(std::uint32_t value, const QByteArray &name)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    bytes.append(char(name.size()));
    bytes.append(name);
    return bytes;
}

class PerfCountersScriptedTest : public LibraryTest
{
protected:
    PerfCountersScriptedTest() { stand.serverStatisticsFacet = &server; }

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
    c.driverIoPort0 = 0x300;
    c.driverIoRange0 = 0x20;
    c.driverIoPort1 = 0x400; // not shown
    c.driverIoRange1 = 0x10;
    c.driverInterrupt = {5, 0xFF};
    c.driverDmaUsage = {0xFF, 0xFF};
    c.driverMajorVersion = 3;
    c.driverMinorVersion = 5;
    c.cfgMajorVersion = 1;
    c.cfgMinorVersion = 14;
    c.driverModeFlags = 0x1234;
    c.driverSharingFlags = 0x0001;
    c.driverLinearMem = {0xFEBC0000u, 0};
    server.lanCounters.totalTxPacketCount = 4294967295u;
    server.stacks = {0, 7};
    server.stackNames[0] = "IPX";

    TLANStats lan;
    lan.Retrieve(0, 1);
    ASSERT_EQ(lan.Count(), 40);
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
    EXPECT_TRUE(lan.IsChanged(0));
}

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
    server.ncpDetails[5].name = "ORVEK:STD3";
    server.ncpDetails[5].minorVersion = 2;
    server.ncpDetails[5].revision = 7;
    TNCPStats ncp;
    ncp.Retrieve(0, 0);
    ASSERT_EQ(ncp.Count(), 19);
    EXPECT_EQ(server.ncpListCalls, 4); // 8 + 8 + 3, then the end
    EXPECT_EQ(ncp.GetLine(4), S("ORVEK:STD3|v1.2 rev  7"));
    EXPECT_EQ(ncp.GetLine(18), S("ORVEK:EXT19|v1.19 rev  3"));
    EXPECT_EQ(ncp.GetValueType(S("orvek:std3")), int(StatText));

    // Extensions that cannot be asked share one row, with the code as its text.
    server.ncpDetails.remove(2);
    server.ncpDetails.remove(11);
    TNCPStats partly;
    partly.Retrieve(0, 0);
    EXPECT_EQ(partly.Count(), 18);
    EXPECT_EQ(partly.GetLine(1), S("NWGetNCPExtensionsInfo Failed|897E"));
}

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
             page.ids = {1, 2};
             return nwc::cc::Success;
         },
         {S("ORVEK:EXT1"), S("ORVEK:EXT2"), S("NWGetNCPExtensionsList Failed88FF")}},
        {"an empty reply",
         [](std::uint32_t, auto &) { return nwc::cc::Success; },
         {S("NWGetNCPExtensionsList Failed88FF")}},
        {"a server that never stops",
         [](std::uint32_t start, nwc::NcpExtensionListPage &page) {
             page.ids = {start + 1};
             return nwc::cc::Success;
         },
         {}},
    };
    server.Extensions(2);
    for (Case &c : cases) {
        server.ncpList = c.list;
        server.ncpListCalls = 0;
        TNCPStats ncp;
        ncp.Retrieve(0, 0);
        EXPECT_LE(server.ncpListCalls, MaxNcpExtensionPages) << c.what;
        if (c.rows.isEmpty() && server.ncpListCalls > 1) {
            // The endless server: the bound ends the read, and the failure row says so.
            EXPECT_EQ(ncp.GetCounterName(ncp.Count() - 1), S("NWGetNCPExtensionsList Failed88FF"));
            continue;
        }
        EXPECT_EQ(Names(ncp), c.rows) << c.what;
        for (int i = 0; i < ncp.Count(); ++i) {
            if (ncp.GetCounterName(i).startsWith(S("NWGetNCPExtensionsList"))) {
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
    entries[4] = CounterEntry(77, "total rx PACKETS");
    QList<std::uint32_t> starts;
    server.customCounters = [&](std::uint32_t start, nwc::CustomCountersPage &page) {
        starts.append(start);
        for (std::uint32_t i = start; i < 7 && page.count < 3; ++i, ++page.count)
            page.entries += entries[int(i)];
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
    server.customCounters = nullptr;
    for (const Case &c : cases) {
        server.stackStats.validCountsMask = c.mask;
        server.stackStatsCode = c.code;
        TProtocolStats fresh;
        fresh.Retrieve(0, 0);
        EXPECT_EQ(Names(fresh), c.rows) << c.what;
    }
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
             p.count = 5;
             return nwc::cc::Success;
         },
         1},
        {"a page of the same counter for ever",
         [](std::uint32_t, nwc::CustomCountersPage &p) {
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
