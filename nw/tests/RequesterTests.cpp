/*
 * Checks TRProcRequester, which opens a process on a server agent, calls it and closes it, against
 * a simulated server world. RequesterTest answers with canned replies and records the raw frames,
 * so its cases can compare bytes; AgentProcessTest runs a real stepped procedure in the simulated
 * agent. A requester reports busy when it is built and idle when it is destroyed, and its
 * destructor closes the process and the connection handle. Many cases therefore keep it in an
 * inner block and check the frames, counts and busy calls after that block.
 */
#include "LibraryWorld.h"
#include "lab/agents/SteppedProcedure.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nwclient/Bytes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace nw;

namespace {

QByteArray Le32(std::uint32_t value)
{
    return nwc::ByteWriter().u32(value).data();
}

// FS1 carries an extension TEST:REC that records every frame and answers what the test set:
// the open reply, the call reply, or a failure.
class RequesterTest : public LibraryTest
{
protected:
    // The extension is registered before the login, and the cache is cleared last, so that no
    // extension looked up in an earlier test's world is used in this one. The destructor clears it
    // again for the next test.
    RequesterTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.extension("FS1", "TEST:REC", 1, 0, 0,
                        [this](const lab::server::RequestContext &, const QByteArray &frame,
                               QByteArray &reply) {
                            // Records the frame before choosing an answer, so refused requests are
                            // seen too. Frames other than calls and opens, such as the close, get
                            // four zero bytes.
                            frames.append(frame);
                            if (frame.startsWith(char(RPCallFrame)))
                                reply = callReply;
                            else
                                reply = frame.startsWith(char(RPOpenFrame)) ? openReply : Le32(0);
                            return answer;
                        });
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        ClearNCPExtensionCache();
    }
    ~RequesterTest() override { ClearNCPExtensionCache(); }

    nwc::ConnRef fs1 = 0;
    QList<QByteArray> frames;
    // The handle an open hands out, as four bytes with the lowest first. Cases overwrite this,
    // callReply and answer before they build a requester.
    QByteArray openReply = Le32(7);
    QByteArray callReply = "ok";
    nwc::Completion answer = 0;
    QList<bool> busyCalls;

private:
    // Declared last, so it is destroyed first, while the busyCalls its callback appends to still
    // exists.
    ScopedSet restoreBusyNotifier{SetBusyNotifier, [this](bool busy) { busyCalls.append(busy); }};
};

} // namespace

TEST_F(RequesterTest, WithoutAConnectionNothingIsSent)
{
    {
        // With no connection the lookup fails at once: error 255 and no extension. The busy pair
        // is reported all the same, so a busy display driven by it stays balanced.
        TRProcRequester requester(0, "TEST:REC");
        EXPECT_EQ(requester.LastError(), 255);
        EXPECT_EQ(requester.ExtensionID(), -1);
        EXPECT_FALSE(requester.OpenProc(0x10001, nullptr, 0));
        QByteArray reply;
        EXPECT_FALSE(requester.CallProc(0, nullptr, 0, reply, 10));
        EXPECT_FALSE(requester.IsOpen());
    }
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_EQ(busyCalls, (QList<bool>{true, false}));
}

TEST_F(RequesterTest, FramesOnTheWire)
{
    const QByteArray params = "\x01\x02\x03";
    {
        TRProcRequester requester(fs1, "TEST:REC");
        ASSERT_GE(requester.ExtensionID(), 0);
        ASSERT_TRUE(requester.OpenProc(0x00010021, params.constData(), params.size()));
        EXPECT_EQ(requester.ProcessHandle(), 7);

        QByteArray reply;
        EXPECT_TRUE(requester.CallProc(3, nullptr, 0, reply, 10));
        EXPECT_EQ(reply, QByteArray("ok"));
        EXPECT_TRUE(requester.CallProc(1, Le32(0x01020304), reply, 10));
    }
    // Checked after the block because the fourth frame, the close, is sent by the destructor.
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0], QByteArray("\xDC") + Le32(0x00010021) + params);
    // A call is the frame byte, the handle and the function number, 1 + 4 + 4 = 9 bytes, with any
    // parameters after them.
    EXPECT_EQ(frames[1], QByteArray("\xDE") + Le32(7) + Le32(3));                    // 9 bytes
    EXPECT_EQ(frames[2], QByteArray("\xDE") + Le32(7) + Le32(1) + Le32(0x01020304)); // 13
    EXPECT_EQ(frames[3], QByteArray("\xDD") + Le32(7));
    // One pair covers the requester's whole life, not one pair for each of the three requests.
    EXPECT_EQ(busyCalls, (QList<bool>{true, false}));
}

TEST_F(RequesterTest, OpensThatMustNotHappenOrDidNotWork)
{
    struct Case
    {
        const char *what;
        bool privileges;
        QByteArray openReply;
        nwc::Completion answer;
        std::size_t paramsLen;
        // The first two cases are turned down before anything is sent. The others reach the agent
        // and fail on its answer: an error code, a handle equal to the "not open" value -1, or one
        // byte where a handle needs four.
        bool sent;
    } cases[] = {
        {"no console rights", false, Le32(7), 0, 0, false},
        {"parameters too long", true, Le32(7), 0, RPMaxPayload + 1, false},
        {"open refused", true, Le32(7), nwc::cc::NoConsoleRights, 0, true},
        {"handle -1", true, Le32(0xFFFFFFFF), 0, 0, true},
        {"short reply", true, QByteArray("\x07"), 0, 0, true},
    };
    // As long as the longest case, so no paramsLen reaches past the buffer.
    const QByteArray params(RPMaxPayload + 1, 'p');
    for (const Case &c : cases) {
        frames.clear();
        SetConsolePrivileges(c.privileges);
        openReply = c.openReply;
        answer = c.answer;
        {
            TRProcRequester requester(fs1, "TEST:REC");
            EXPECT_FALSE(requester.OpenProc(0x10001, params.constData(), c.paramsLen)) << c.what;
            EXPECT_FALSE(requester.IsOpen()) << c.what;
            EXPECT_EQ(requester.ProcessHandle(), -1) << c.what;
            QByteArray reply;
            EXPECT_FALSE(requester.CallProc(0, nullptr, 0, reply, 10)) << c.what;
        }
        // Only the open itself went out: no call for a process that is not open, no close.
        EXPECT_EQ(frames.size(), c.sent ? 1 : 0) << c.what;
    }
}

// An agent that hands out 0 holds a process all the same: it is not taken for one opened as
// asked, yet it counts as open and is closed, or the agent would keep it for ever.
TEST_F(RequesterTest, AProcessOfHandleZeroIsOpenAndClosed)
{
    openReply = Le32(0);
    {
        TRProcRequester requester(fs1, "TEST:REC");
        // False here does not mean there is nothing to close, so IsOpen and not this result tells
        // whether a process is held.
        EXPECT_FALSE(requester.OpenProc(0x10001, nullptr, 0));
        EXPECT_TRUE(requester.IsOpen());
        EXPECT_EQ(requester.ProcessHandle(), 0);
        QByteArray reply;
        EXPECT_TRUE(requester.CallProc(0, nullptr, 0, reply, 10));
    }
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[1], QByteArray("\xDE") + Le32(0) + Le32(0));
    EXPECT_EQ(frames[2], QByteArray("\xDD") + Le32(0));
}

// A reply fills the caller's room and no more: what an agent answers beyond it is cut off, and
// the request counts as done (the open takes its handle from the first four bytes).
TEST_F(RequesterTest, RepliesLongerThanTheirRoomAreCutToIt)
{
    openReply = Le32(7) + "more";
    callReply = "0123456789";
    TRProcRequester requester(fs1, "TEST:REC");
    ASSERT_TRUE(requester.OpenProc(0x10001, nullptr, 0));
    EXPECT_EQ(requester.ProcessHandle(), 7);
    const struct
    {
        std::uint16_t room;
        QByteArray reply;
    } cases[] = {{0, ""}, {1, "0"}, {4, "0123"}, {10, "0123456789"}, {64, "0123456789"}};
    for (const auto &c : cases) {
        // Filled beforehand to show that the call replaces the content: room 0 must leave it
        // empty, not "stale". Room 64 gives the ten bytes that came, without padding.
        QByteArray reply("stale");
        EXPECT_TRUE(requester.CallProc(2, nullptr, 0, reply, c.room)) << c.room;
        EXPECT_EQ(reply, c.reply) << c.room;
        EXPECT_EQ(requester.LastError(), 0) << c.room;
    }
}

TEST_F(RequesterTest, AMissingAgentLeavesTheRequesterUnusable)
{
    TRProcRequester requester(fs1, "ORVEK:CS3");
    // The lookup itself worked and found nothing, so the error stays 0, unlike the 255 of a
    // missing connection; only ExtensionID tells that the agent is not there. This fixture does
    // not load the module that AgentProcessTest loads.
    EXPECT_EQ(requester.LastError(), 0);
    EXPECT_EQ(requester.ExtensionID(), -1);
    EXPECT_FALSE(requester.OpenProc(0x10001, nullptr, 0));
}

TEST_F(RequesterTest, EveryHandleItOpensIsClosed)
{
    // Leaves the fixture's own login out of the counts.
    world.calls().resetCounts();
    {
        TRProcRequester requester(fs1, "TEST:REC");
        requester.OpenProc(0x10001, nullptr, 0);
    }
    EXPECT_EQ(world.calls().count("openConnByReference"), 1);
    EXPECT_EQ(world.calls().count("closeConnHandle"), 1);
}

namespace {

constexpr std::uint32_t CountingProcedure = 0x7E570001;

// Finds one result per step: "R0", "R1", ... up to the count given as its parameter.
class Counting : public lab::agents::SteppedProcedure
{
public:
    Counting(const lab::agents::OpenContext &context, std::uint32_t count)
        : SteppedProcedure(context), FCount(count)
    {
    }

protected:
    // The step that finds the last result also finishes. With a count of 2, the first step adds R0
    // and asks for more, and the second adds R1 and ends. A count of 0 ends on the first step with
    // no result.
    Step step() override
    {
        if (FNext < FCount)
            addResult("R" + QByteArray::number(FNext++));
        return FNext < FCount ? Step::more() : Step::finished();
    }

private:
    std::uint32_t FCount;
    std::uint32_t FNext = 0;
};

struct Status
{
    // Not a state the agent reports here (0 running, 1 done, 2 failed). A status reply of the
    // wrong size keeps it, which ends the loops that poll while the state is 0 and fails the check
    // after them.
    std::uint8_t state = 0xFF;
    std::int32_t failure = 0;
    std::uint32_t results = 0;
};

Status Poll(TRProcRequester &requester)
{
    QByteArray reply;
    // The room is exactly the status record: one byte of state and three fields of four bytes, 1 +
    // 12 = 13.
    EXPECT_TRUE(requester.CallProc(0, nullptr, 0, reply, 13));
    Status status;
    nwc::ByteReader fields(reply);
    const std::uint8_t state = fields.u8();
    const std::int32_t failure = fields.i32();
    const std::uint32_t results = fields.u32();
    fields.skip(4); // the steps taken
    if (fields.atEnd()) {
        status.state = state;
        status.failure = failure;
        status.results = results;
    }
    return status;
}

// Ignores whether the call worked: an index not found yet shows as an empty reply, and the caller
// can ask LastError for the reason.
QByteArray Result(TRProcRequester &requester, std::uint32_t index)
{
    QByteArray reply;
    requester.CallProc(1, Le32(index), reply, 64);
    return reply;
}

class AgentProcessTest : public RequesterTest
{
protected:
    AgentProcessTest()
        : procedure("ORVEK:CS3", CountingProcedure,
                    [](const lab::agents::OpenContext &context,
                       const QByteArray &params) -> std::unique_ptr<lab::agents::RemoteProcedure> {
                        // The parameters must be exactly one 32-bit count. For anything else the
                        // factory returns null, and the open is refused.
                        nwc::ByteReader fields(params);
                        const std::uint32_t steps = fields.u32();
                        if (!fields.atEnd())
                            return nullptr;
                        return std::make_unique<Counting>(context, steps);
                    })
    {
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    }

    // A member of the derived fixture, so it is destroyed before the world held by the base.
    lab::agents::ScopedProcedure procedure;
};

} // namespace

TEST_F(AgentProcessTest, OpenPollPageAndClose)
{
    // At pace 0 the process moves only through advance(), so two steps give exactly two results,
    // R0 and R1, however often it is polled.
    world.agents().processes().setPace(0);
    {
        TRProcRequester requester(fs1, "ORVEK:CS3");
        ASSERT_TRUE(requester.OpenProc(CountingProcedure, Le32(5)));

        ASSERT_TRUE(world.agents().advance(requester.ProcessHandle(), 2));
        Status status = Poll(requester);
        EXPECT_EQ(status.state, 0); // running
        EXPECT_EQ(status.results, 2u);
        EXPECT_EQ(Result(requester, 1), QByteArray("R1"));
        EXPECT_TRUE(Result(requester, 2).isEmpty()); // not found yet
        EXPECT_EQ(requester.LastError(), nwc::cc::NoMoreOrHardware);

        // Let go, the agent finishes on its own.
        world.agents().processes().setPace(lab::agents::ProcessControls::DefaultPace);
        // Ends only because the pace was restored above; at pace 0 the state would stay 0 and this
        // would loop for ever.
        while ((status = Poll(requester)).state == 0) {
        }
        EXPECT_EQ(status.state, 1); // done
        QList<QByteArray> results;
        for (std::uint32_t i = 0; i < status.results; ++i)
            results << Result(requester, i);
        EXPECT_EQ(results, (QList<QByteArray>{"R0", "R1", "R2", "R3", "R4"}));
        // A finished process stays with the agent, its results readable, until the requester
        // closes it.
        EXPECT_EQ(world.agents().processCount(), 1);
    }
    EXPECT_EQ(world.agents().processCount(), 0);
    EXPECT_EQ(busyCalls, (QList<bool>{true, false}));
}

TEST_F(AgentProcessTest, FailureInMidRunKeepsWhatWasFound)
{
    // Steps 1 to 3 add R0 to R2 and the fourth fails, hence three results with 2 as the last
    // index. The failure is arranged before the open, so the process cannot run past that step
    // first.
    world.agents().processes().failAtStep(CountingProcedure, 4, nwc::cc::IoError);
    TRProcRequester requester(fs1, "ORVEK:CS3");
    ASSERT_TRUE(requester.OpenProc(CountingProcedure, Le32(10)));
    Status status;
    while ((status = Poll(requester)).state == 0) {
    }
    EXPECT_EQ(status.state, 2); // failed
    EXPECT_EQ(status.failure, nwc::cc::IoError);
    EXPECT_EQ(status.results, 3u);
    EXPECT_EQ(Result(requester, 2), QByteArray("R2"));
}

TEST_F(AgentProcessTest, AProcessTheAgentRefusesIsNotOpen)
{
    TRProcRequester requester(fs1, "ORVEK:CS3");
    EXPECT_FALSE(requester.OpenProc(CountingProcedure, nullptr, 0)); // bad parameters
    EXPECT_FALSE(requester.OpenProc(0x7E57FFFF, nullptr, 0));        // unknown procedure
    EXPECT_FALSE(requester.IsOpen());
    EXPECT_EQ(world.agents().processCount(), 0);
}

TEST_F(RequesterTest, BusyPeriodsOfWorkersReachTheMainThreadInOrderAndInPairs)
{
    QObject mainWindow;
    QList<bool> received;
    bool onMainThread = true;
    SetBusyReceiver(&mainWindow, [&](bool busy) {
        onMainThread = onMainThread && QThread::currentThread() == mainWindow.thread();
        received.append(busy);
    });
    std::thread worker([&] {
        // The requester is the whole loop body, so it is built and destroyed on each pass, giving
        // three pairs of true and false.
        for (int i = 0; i < 3; ++i)
            TRProcRequester requester(fs1, "TEST:REC");
    });
    // Joining first means every notice is already queued and the worker no longer runs when
    // received is read. Only processEvents then delivers them, on this thread.
    worker.join();
    EXPECT_TRUE(received.isEmpty()); // queued: nothing ran on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QList<bool>{true, false, true, false, true, false}));
    EXPECT_TRUE(onMainThread);
}

TEST_F(AgentProcessTest, ASecondOpenEndsTheFirstProcess)
{
    TRProcRequester requester(fs1, "ORVEK:CS3");
    ASSERT_TRUE(requester.OpenProc(CountingProcedure, Le32(3)));
    const std::int32_t first = requester.ProcessHandle();
    // The same requester opens again without an explicit close. A new handle and a process count
    // of 1 show that the first process was ended and not left with the agent.
    ASSERT_TRUE(requester.OpenProc(CountingProcedure, Le32(3)));
    EXPECT_NE(requester.ProcessHandle(), first);
    EXPECT_EQ(world.agents().processCount(), 1);
}

namespace {

TEST_F(RequesterTest, ConsoleRightsAreTheClientsAnswerForTheLoggedInUser)
{
    world.user("ORVEK", "CN=BOB.O=ORVEK", "pw").server("FS2", 4, 11, "ORVEK");
    const nwc::ConnRef bob = world.login("FS2", "CN=BOB.O=ORVEK", "pw");
    world.server("OLD", 3, 12);
    // Attached without a login, so there is a valid connection but no user whose rights could be
    // asked for.
    const nwc::ConnRef attachedOnly = world.attach("OLD");
    const struct
    {
        const char *Name;
        nwc::ConnRef Ref;
        bool Rights;
    } cases[] = {
        {"the tree's administrator", fs1, true},
        {"a user without the Supervisor right on SYS", bob, false},
        {"attached, nobody logged in", attachedOnly, false},
        {"no server", 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HasConsoleRights(c.Ref), c.Rights) << c.Name;
    // Every handle the question opened is closed again.
    EXPECT_EQ(world.calls().count("openConnByReference"), world.calls().count("closeConnHandle"));
}

} // namespace
