// The listings of who is on a server and what is open there, as the connection tree reads them
// (the library's own listing source), with a fault put on every step of their walk in turn: every
// request to the agent's scan, every step of the scan on the server, every call of the client's
// road. A listing cut short raises, so that the tree keeps what it showed; only a scan that did
// not open takes the client's road, and only a close that fails after the last result is of no
// account. Nothing is ever handed back as the whole list that is only a part of it.
#include "LibraryWorld.h"
#include "lab/agents/ScanProcedures.h"
#include "nw/ConnList.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/uNWError.h"
#include "testsupport/AgentWire.h"

#include <gtest/gtest.h>

namespace {

using testsupport::WireRequest;
using Kind = WireRequest::Kind;

constexpr nwc::Completion Fault = nwc::cc::IoError;

// What a listing gave: its texts (and a count where it has one), or the code it raised.
struct Outcome
{
    QStringList texts;
    int count = -1;
    std::optional<std::int32_t> raised;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    if (o.raised)
        return out << "raised " << std::hex << *o.raised << std::dec;
    return out << o.texts.size() << " lines (" << o.texts.join(u'|').toStdString() << "), count "
               << o.count;
}

struct Listing
{
    const char *name;
    std::uint32_t procedure; // the agent's scan
    std::function<void(bool agent)> road;
    std::function<void(Outcome &)> run;
};

// FS1 (5.0, at most 8 connections) with the agent; the administrator, two users with open
// files, a station nobody logged in on, and a file the server holds open itself.
class ListingFaultsTest : public LibraryTest
{
protected:
    ListingFaultsTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.volume({.server = "FS1", .name = "DATA"});
        world.build([](lab::network::Builder &b) { b.maxConnections("FS1", 8); });
        world.file("FS1", "SYS:PUBLIC\\LOGIN.EXE", "x")
            .file("FS1", "SYS:SYSTEM\\SYS$LOG.ERR", "x")
            .file("FS1", "DATA:SHARED\\NOTES.TXT", "x");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        world.station("FS1", {.user = QStringLiteral("CN=BOB.O=ORVEK"),
                              .files = {{QStringLiteral("SYS:PUBLIC\\LOGIN.EXE")},
                                        {QStringLiteral("DATA:SHARED\\NOTES.TXT")}}});
        world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"),
                              .files = {{QStringLiteral("DATA:SHARED\\NOTES.TXT")}}});
        world.station("FS1", lab::network::StationSettings{});
        world.openFile("FS1", "SYS:SYSTEM\\SYS$LOG.ERR", 0);
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        handle = world.handle(fs1);
        wire.holdProcesses();
        nw::ClearNCPExtensionCache();
    }
    ~ListingFaultsTest() override { nw::ClearNCPExtensionCache(); }

    QList<Listing> Listings()
    {
        const auto scanActive = [](bool agent) { nw::SetRP_ScanActive(agent); };
        const auto scanOpen = [](bool agent) { nw::SetRP_ScanOpen(agent); };
        const auto raising = [](Outcome &o, const std::function<void()> &f) {
            try {
                f();
            } catch (const nw::TNWException &e) {
                o.texts.clear();
                o.raised = e.ErrorCode();
            }
        };
        std::shared_ptr<nw::IConnListSource> source = nw::LibraryConnListSource();
        return {
            {"connections", lab::agents::ConnectionsScanCode, scanActive,
             [=, this](Outcome &o) {
                 raising(o, [&] {
                     for (const nw::TTreeItem &item : source->ListConnections(handle, nullptr))
                         o.texts << item.Text;
                 });
             }},
            {"users", lab::agents::ConnectionsScanCode, scanActive,
             [=, this](Outcome &o) {
                 raising(o, [&] {
                     for (const nw::TTreeItem &item :
                          source->ListLoggedInUsers(handle, false, nullptr))
                         o.texts << item.Text;
                 });
             }},
            {"open files", lab::agents::OpenFilesScanCode, scanOpen,
             [=, this](Outcome &o) {
                 raising(o, [&] {
                     o.texts = source->ListServerOpenFiles(handle, std::nullopt, nullptr, {});
                 });
             }},
            {"directories of open files", lab::agents::OpenFilesScanCode, scanOpen,
             [=, this](Outcome &o) {
                 raising(o, [&] {
                     int count = -1;
                     if (source->ListOpenFileDirsRemote(fs1, {}, o.texts, nullptr, count))
                         o.count = count;
                 });
             }},
        };
    }

    Outcome Run(const Listing &listing)
    {
        Outcome outcome;
        listing.run(outcome);
        outcome.texts.sort();
        return outcome;
    }

    testsupport::AgentWire wire{world};
    nw::ClientInterfaceScope wireScope{wire};
    nw::ScopedSet stepOnSleep{nw::SetSleeper, [this](std::chrono::milliseconds) { wire.step(); }};
    nw::ScopedSet scanActive{nw::SetRP_ScanActive, true};
    nw::ScopedSet scanOpen{nw::SetRP_ScanOpen, true};
    nw::ScopedSet notLogged{nw::SetShowNotLogged, true};
    nw::ScopedSet unlicensed{nw::SetShowUnlicConns, true};
    nw::ScopedSet longNames{nw::SetCB_ShowLongFileNames, true};
    nwc::ConnRef fs1 = 0;
    nwc::ConnHandle handle = 0;
};

// Every request of the agent's road fails in turn. The open failing sends the listing the
// client's way (the directories have no such way: the listing says the road is not there), a
// failing close comes after the whole list; any other failure raises its code.
TEST_F(ListingFaultsTest, AFaultAtEveryRequestOfTheAgentsScan)
{
    for (const Listing &listing : Listings()) {
        SCOPED_TRACE(listing.name);
        listing.road(true);
        wire.clear();
        const Outcome whole = Run(listing);
        const QList<WireRequest> clean = wire.requests();
        ASSERT_FALSE(whole.raised);
        ASSERT_FALSE(whole.texts.isEmpty());
        ASSERT_GE(clean.size(), 4) << "an open, polls, a fetch and a close";
        ASSERT_TRUE(clean.first().is(Kind::Open, listing.procedure));
        ASSERT_TRUE(clean.last().is(Kind::Close, listing.procedure));

        listing.road(false);
        const Outcome byClient = Run(listing);
        listing.road(true);

        for (qsizetype k = 0; k < clean.size(); ++k) {
            const WireRequest &step = clean.at(k);
            SCOPED_TRACE(testing::Message() << "request " << k + 1 << " of " << clean.size()
                                            << ", sub-code " << step.subCode);
            wire.failRequest(int(k + 1), Fault);
            const Outcome got = Run(listing);
            if (step.kind == Kind::Open)
                EXPECT_EQ(got, byClient);
            else if (step.kind == Kind::Close)
                EXPECT_EQ(got, whole);
            else
                EXPECT_EQ(got.raised, std::optional<std::int32_t>(Fault)) << got;
        }
        wire.failRequest(0, 0);
    }
}

// The scan fails on the server at each of its steps in turn: the status answers the failure
// from then on, and the listing raises it. A fault past the scan's last step is never met.
TEST_F(ListingFaultsTest, TheScanFailingAtEveryStepOnTheServer)
{
    lab::agents::ProcessControls &controls = world.agents().processes();
    for (const Listing &listing : Listings()) {
        SCOPED_TRACE(listing.name);
        listing.road(true);
        const Outcome whole = Run(listing);
        int failed = 0;
        for (int step = 1; step < 100; ++step) {
            controls.clearFaults();
            controls.failAtStep(listing.procedure, step, Fault);
            const Outcome got = Run(listing);
            if (!got.raised) {
                EXPECT_EQ(got, whole) << "step " << step;
                break;
            }
            EXPECT_EQ(*got.raised, Fault) << "step " << step;
            ++failed;
        }
        controls.clearFaults();
        EXPECT_GE(failed, 1);
    }
}

// The client's road, connection number by connection number: the server's size and each
// connection's information (and scan of open files) fail in turn. Only the open files may do
// without the size, walking the numbers a server has at most.
TEST_F(ListingFaultsTest, AFaultAtEveryCallOfTheClientsRoad)
{
    const std::map<std::string, QStringList> calls = {
        {"connections", {"getServerInformation", "getConnectionInformation"}},
        {"users", {"getServerInformation", "getConnectionInformation"}},
        {"open files", {"getServerInformation", "scanOpenFiles"}},
    };
    for (const Listing &listing : Listings()) {
        const auto walked = calls.find(listing.name);
        if (walked == calls.end())
            continue;
        SCOPED_TRACE(listing.name);
        listing.road(false);
        world.calls().resetCounts();
        const Outcome whole = Run(listing);
        ASSERT_FALSE(whole.raised);
        std::map<std::string, int> counts;
        for (const QString &call : walked->second)
            counts[call.toStdString()] = world.calls().count(call.toStdString());
        for (const auto &[name, count] : counts) {
            ASSERT_GT(count, 0) << name;
            for (int k = 1; k <= count; ++k) {
                world.calls().clearFaults();
                world.calls().failOn(name, Fault, k);
                const Outcome got = Run(listing);
                if (listing.procedure == lab::agents::OpenFilesScanCode &&
                    name == "getServerInformation")
                    EXPECT_EQ(got, whole) << name << ' ' << k;
                else
                    EXPECT_EQ(got.raised, std::optional<std::int32_t>(Fault))
                        << name << ' ' << k << ": " << got;
            }
        }
        world.calls().clearFaults();
    }
}

} // namespace
