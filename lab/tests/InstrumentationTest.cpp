// Counters and injected faults of the lab's client, and the real faults of its database, which
// the client answers with a completion code (the scripted login dialog with a cancelled login)
// instead of throwing.
#include "LabTestUtil.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// A fresh world for each test: one tree, one user and the server FS1, already logged in, with the
// counts back at zero. A test body can therefore expect exact numbers without knowing what the
// setup called.
struct Instrumented : LabWorld
{
    // The steps follow what they name: the user and the server name the tree, and the login names
    // the server and the user. The handle is taken from the reference that the login returned.
    Instrumented()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        ref = login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        conn = handle(ref);
        ctx = context();
        // Drops whatever the setup above was counted for. Without it the first call of a test
        // could not be expected to bring the total to exactly 1.
        calls().resetCounts();
    }
    // Gives back only the completion code. The handle is dropped without being closed, so each
    // success leaves one more handle open until the world goes away.
    nwc::Completion open(const char *server)
    {
        nwc::ConnHandle h = 0;
        return labtest::openByName(client().connections(), server, h);
    }

    // ref and conn stand for the same connection to FS1: the reference names it, the handle is
    // this program's opening of it. Calls that take one do not take the other.
    nwc::ConnRef ref = 0;
    nwc::ConnHandle conn = 0;
    nwc::NdsContext ctx = 0;
};

// The completion codes are ignored here on purpose: what is checked is that a call is counted once
// under its own name, whatever it answers.
TEST(LabInstrumentation, CountsEveryFacetCallUnderItsMethodName)
{
    Instrumented w;
    nwc::Connections &c = w.client().connections();
    nwc::Bindery &b = w.client().bindery();
    nwc::Nds &n = w.client().nds();
    nwc::NcpExtensions &x = w.client().ncpExtensions();
    nwc::NcpExtensionInfo ext;
    QByteArray reply;
    // The lambdas capture these by reference, so a later call works on what an earlier one left: h
    // goes from openConnByReference to closeConnHandle, id from getObjectId to getObjectName, ctx
    // from createContextHandle through to freeContext.
    nwc::ConnHandle h = 0;
    nwc::ConnRef r = 0;
    std::uint32_t u = 0;
    std::uint16_t t = 0;
    nwc::ObjectId id = 0;
    nwc::OemString s;
    nwc::ClientConnInfo info;
    nwc::ConnInfoValue v;
    nwc::NdsObjectInfo oi;
    nwc::NdsContext ctx = 0;
    std::int32_t it = nwc::NoMoreIterations;
    QList<nwc::NdsAttribute> attrs;
    // Order matters: initialize comes first and terminate last, and a context is created before it
    // is used and freed after. Each name may stand here only once, as the loop expects a count of
    // exactly 1 for it.
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"initialize", [&] { c.initialize(); }},
        {"openConnByReference", [&] { c.openConnByReference(w.ref, 1, 0, h); }},
        {"closeConnHandle", [&] { c.closeConnHandle(h); }},
        {"scanConnRefs", [&] { c.scanConnRefs(u, r); }},
        {"getPrimaryConnRef", [&] { c.getPrimaryConnRef(r); }},
        {"getConnInfo", [&] { c.getConnInfo(w.ref, 1, info); }},
        {"getConnHandleInfo", [&] { c.getConnHandleInfo(w.conn, 1, info); }},
        {"getConnInfoItem", [&] { c.getConnInfoItem(w.ref, nwc::ConnInfoItem::NdsState, v); }},
        {"getConnHandleInfoItem",
         [&] { c.getConnHandleInfoItem(w.conn, nwc::ConnInfoItem::NdsState, v); }},
        {"openConnByName", [&] { w.open("FS1"); }},
        {"makeConnectionPermanent", [&] { c.makeConnectionPermanent(w.conn); }},
        {"getObjectId", [&] { b.getObjectId(w.conn, "ADMIN", 0x0100, id); }},
        {"getObjectName", [&] { b.getObjectName(w.conn, id, s, t); }},
        {"setPreferredTree", [&] { n.setPreferredTree("ORVEK"); }},
        {"getPreferredTree", [&] { n.getPreferredTree(s); }},
        {"createContextHandle", [&] { n.createContextHandle(ctx); }},
        {"getContextFlags", [&] { n.getContextFlags(ctx, u); }},
        {"setContextFlags", [&] { n.setContextFlags(ctx, u); }},
        {"getNameContext", [&] { n.getNameContext(ctx, s); }},
        {"setNameContext", [&] { n.setNameContext(ctx, "O=ORVEK"); }},
        {"isWorkstationAuthenticated", [&] { n.isWorkstationAuthenticated(); }},
        {"authenticateConnection", [&] { n.authenticateConnection(w.conn); }},
        {"mapNameToId", [&] { n.mapNameToId(ctx, w.conn, "ADMIN", id); }},
        {"mapIdToName", [&] { n.mapIdToName(ctx, w.conn, id, s); }},
        {"abbreviateName", [&] { n.abbreviateName(ctx, "CN=ADMIN.O=ORVEK", s); }},
        {"readObjectInfo", [&] { n.readObjectInfo(ctx, "ADMIN", s, oi); }},
        {"read", [&] { n.read(ctx, "ADMIN", 1, true, {}, 4096, it, attrs); }},
        {"closeIteration", [&] { n.closeIteration(ctx, 1); }},
        {"freeContext", [&] { n.freeContext(ctx); }},
        {"getExtensionInfoByName", [&] { x.getExtensionInfoByName(w.conn, "ORVEK:CS3", ext); }},
        {"request", [&] { x.request(w.conn, ext.id, "\xDD", 4, reply); }},
        {"terminate", [&] { c.terminate(); }},
    };
    // Comparing the total as well catches a call that is counted under a second name, or that goes
    // through another counted method inside. After the third entry, closeConnHandle must stand at
    // 1 and the total at 3.
    int total = 0;
    for (const auto &[name, call] : calls) {
        call();
        ++total;
        EXPECT_EQ(w.calls().count(name), 1) << name;
        EXPECT_EQ(w.calls().total(), total) << name;
    }
    w.calls().resetCounts();
    EXPECT_EQ(w.calls().total(), 0);
    EXPECT_EQ(w.calls().count("openConnByName"), 0);
}

// first is counted from 1, beginning with the first call after failOn, and times is how many calls
// in a row fail from there. failures must agree with both: its true entries start at index first -
// 1 and there are times of them.
struct FaultCase
{
    int first;
    int times;
    std::vector<bool> failures; // of the calls after failOn
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of FaultCase.
// The expected failures are left out of the printed parameter.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    labtest::printPlain(os, {"first" + std::to_string(c.first), "times" + std::to_string(c.times)});
}

// Carries only the parameter type. The world is made in the test body, so each case starts with
// its own counts and fault plans.
class LabFailOn : public ::testing::TestWithParam<FaultCase>
{
};

// One call is made before the plan is set, to show that first is not counted from the start of the
// world. The count at the end includes that call and the failed ones: three expected results make
// 3 + 1 = 4.
TEST_P(LabFailOn, FailsTheOccurrencesCountedFromWhenItWasSet)
{
    const FaultCase &c = GetParam();
    Instrumented w;
    EXPECT_EQ(w.open("FS1"), Success); // before failOn: not counted
    w.calls().failOn("openConnByName", ServerBusy, c.first, c.times);
    for (std::size_t i = 0; i < c.failures.size(); ++i)
        EXPECT_EQ(w.open("FS1"), c.failures[i] ? ServerBusy : Success) << "call " << i + 1;
    EXPECT_EQ(w.calls().count("openConnByName"), int(c.failures.size()) + 1);
}

// A fault on the very next call, one further on, and a run of several. With first 2 and times 3,
// calls 2 to 4 fail (2 + 3 - 1 = 4). Each case ends with a success, which shows that the plan runs
// out.
INSTANTIATE_TEST_SUITE_P(Lab, LabFailOn,
                         ::testing::Values(FaultCase{1, 1, {true, false, false}},
                                           FaultCase{3, 1, {false, false, true, false}},
                                           FaultCase{2, 3, {false, true, true, true, false}}));

// FS2 has no connection yet, so an open that got through would show as a second one. The count
// staying at 1 proves that the fault comes before any effect. The plan without first and times
// fails just one call, so the next open succeeds.
TEST(LabInstrumentation, AFailedCallDoesNothing)
{
    Instrumented w;
    w.server("FS2", 4, 11, "ORVEK");
    w.calls().failOn("openConnByName", ServerBusy);
    EXPECT_EQ(w.open("FS2"), ServerBusy);
    EXPECT_EQ(w.lab().connections().size(), 1);
    EXPECT_EQ(w.open("FS2"), Success);
    EXPECT_EQ(w.lab().connections().size(), 2);
}

// Three failures in a row show that this plan does not run out as one from failOn does; only
// clearFaults ends it.
TEST(LabInstrumentation, FailAlwaysUntilCleared)
{
    Instrumented w;
    w.calls().failAlways("readObjectInfo", NdsNoSuchEntry);
    nwc::OemString dn;
    nwc::NdsObjectInfo info;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.client().nds().readObjectInfo(w.ctx, "ADMIN", dn, info), NdsNoSuchEntry);
    EXPECT_EQ(w.open("FS1"), Success); // other calls are untouched
    w.calls().clearFaults();
    EXPECT_EQ(w.client().nds().readObjectInfo(w.ctx, "ADMIN", dn, info), Success);
}

// The call that the first plan fails still counts for the second. If it did not, the second plan
// would fail the third call instead of the second.
TEST(LabInstrumentation, FaultPlansOfOneCallCountIndependently)
{
    Instrumented w;
    w.calls().failOn("openConnByName", ServerBusy, 1);
    w.calls().failOn("openConnByName", RequesterFailure, 2);
    EXPECT_EQ(w.open("FS1"), ServerBusy);
    EXPECT_EQ(w.open("FS1"), RequesterFailure);
    EXPECT_EQ(w.open("FS1"), Success);
}

// An increment that is not synchronised could lose counts when threads overlap, so the sum must be
// exactly 4 * 50 = 200.
TEST(LabInstrumentation, CountsCallsFromSeveralThreadsExactly)
{
    Instrumented w;
    constexpr int Threads = 4;
    constexpr int Calls = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Calls; ++i) {
                nwc::ConnRef ref = 0;
                w.client().connections().getPrimaryConnRef(ref);
            }
        });
    // The threads use w by reference, so all must end before the count is read and before w is
    // destroyed.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(w.calls().count("getPrimaryConnRef"), Threads * Calls);
}

using Call = std::pair<const char *, std::function<nwc::Completion()>>;

// OLD is added before the lock is taken, because adding it writes to the database too. The inner
// block sets how long the lock is held.
TEST(LabDatabaseFailure, AWriteLockHeldPastTheTimeoutIsARequesterFailure)
{
    Instrumented w;
    w.server("OLD", 3, 12);
    {
        labtest::WriteLock lock(w);
        const Call writes[] = {
            {"openConnByName", [&] { return w.open("OLD"); }},
            {"makeConnectionPermanent",
             [&] { return w.client().connections().makeConnectionPermanent(w.conn); }},
            {"authenticateConnection",
             [&] { return w.client().nds().authenticateConnection(w.conn); }},
        };
        for (const auto &[name, call] : writes)
            EXPECT_EQ(call(), RequesterFailure) << name;
        // The lab runs in write-ahead mode: reading goes on while another program writes.
        std::uint32_t iterator = 0;
        nwc::ConnRef ref = 0;
        EXPECT_EQ(w.client().connections().scanConnRefs(iterator, ref), Success);

        // showLogin can only say that the login was cancelled, so the reason has to be read from
        // lastLoginResult.
        w.loginUi().answerWithLogin({"ADMIN", "pw", "FS1", ""});
        EXPECT_EQ(w.loginUi().showLogin(nullptr), nwc::LoginCancelled);
        EXPECT_EQ(w.loginUi().lastLoginResult(), RequesterFailure);
    }
    // Once the other program lets go, the same calls work again.
    EXPECT_EQ(w.open("OLD"), Success);
    // FS1 from the setup and OLD from the open just above: the open that failed under the lock
    // left no connection behind.
    EXPECT_EQ(w.lab().connections().size(), 2);
}

// The table is lost only after the setup has logged in, so the reference, handle and context are
// good and the failure can come only from reading the table.
TEST(LabDatabaseFailure, ALostTableIsARequesterFailureOfEveryCallThatReadsIt)
{
    Instrumented w;
    labtest::loseTable(w, "ws_connections");
    nwc::Connections &c = w.client().connections();
    nwc::Nds &n = w.client().nds();
    nwc::NcpExtensions &x = w.client().ncpExtensions();
    nwc::NcpExtensionInfo ext;
    QByteArray reply;
    nwc::ConnHandle h = 0;
    nwc::ConnRef r = 0;
    std::uint32_t iterator = 0;
    nwc::ClientConnInfo info;
    nwc::ObjectId id = 0;
    nwc::OemString name;
    // closeConnHandle has to stay last: it really closes w.conn, which the calls before it need in
    // order to get as far as the table.
    const Call reads[] = {
        {"scanConnRefs", [&] { return c.scanConnRefs(iterator, r); }},
        {"getPrimaryConnRef", [&] { return c.getPrimaryConnRef(r); }},
        {"getConnInfo", [&] { return c.getConnInfo(w.ref, nwc::InfoLevel1, info); }},
        {"getConnHandleInfo", [&] { return c.getConnHandleInfo(w.conn, nwc::InfoLevel1, info); }},
        {"openConnByReference", [&] { return c.openConnByReference(w.ref, 1, 0, h); }},
        {"getObjectId",
         [&] { return w.client().bindery().getObjectId(w.conn, "ADMIN", 0x0100, id); }},
        {"mapNameToId", [&] { return n.mapNameToId(w.ctx, w.conn, oem(".ADMIN.ORVEK"), id); }},
        {"mapIdToName", [&] { return n.mapIdToName(w.ctx, w.conn, 0x11000001, name); }},
        {"getExtensionInfoByName",
         [&] { return x.getExtensionInfoByName(w.conn, "ORVEK:CS3", ext); }},
        {"request", [&] { return x.request(w.conn, 1, "\xDD", 4, reply); }},
        // The handle is closed all the same; what failed is the look whether it was the last
        // one to a temporary connection.
        {"closeConnHandle", [&] { return c.closeConnHandle(w.conn); }},
    };
    for (const auto &[callName, call] : reads)
        EXPECT_EQ(call(), RequesterFailure) << callName;
    // What the program keeps to itself goes on.
    std::uint32_t flags = 0;
    EXPECT_EQ(n.getContextFlags(w.ctx, flags), Success);
    EXPECT_EQ(n.isWorkstationAuthenticated(), 1);
}

// A page of lab.db that the disk damaged under a running lab: every call that reads it fails
// with the code a server gives for its disk failing, which the library reports, instead of an
// answer that reads as an empty table.
TEST(LabDatabaseFailure, ADamagedPageIsAnIoErrorOfEveryCallThatReadsIt)
{
    // As with the lost table, the damage comes after the login. The code differs, though: a
    // missing table gives RequesterFailure, a page that cannot be read gives IoError.
    Instrumented w;
    labtest::damageTable(w, "ws_connections");
    nwc::Connections &c = w.client().connections();
    nwc::ConnHandle h = 0;
    nwc::ConnRef r = 0;
    std::uint32_t iterator = 0;
    nwc::ClientConnInfo info;
    const Call reads[] = {
        {"scanConnRefs", [&] { return c.scanConnRefs(iterator, r); }},
        {"getConnInfo", [&] { return c.getConnInfo(w.ref, nwc::InfoLevel1, info); }},
        {"getConnHandleInfo", [&] { return c.getConnHandleInfo(w.conn, nwc::InfoLevel1, info); }},
        {"openConnByReference", [&] { return c.openConnByReference(w.ref, 1, 0, h); }},
        {"openConnByName", [&] { return w.open("FS1"); }},
    };
    // The calls run one after another on the same client, so the error must come back each time
    // and not just at the first read.
    for (const auto &[callName, call] : reads)
        EXPECT_EQ(call(), IoError) << callName;
}

} // namespace
