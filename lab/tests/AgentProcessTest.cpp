// The remote processes of ORVEK:CS3: frames checked against what arrived, processes opened,
// run on their own or held and moved on by the test, paged and closed, failed mid-run, stopped
// by questions until answered, and ended with their connection, their module or their engine.
#include "AgentTestUtil.h"
#include "lab/network/Network.h"
#include "lab/server/ConnTable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

using namespace nwc::cc;
using lab::agents::BadFrame;
using lab::agents::NoSuchProcedure;
using lab::agents::NoSuchProcess;
using lab::agents::NoSuchResult;
using labtest::callFrame;
using labtest::closeFrame;
using labtest::Cs3World;
using labtest::openFrame;
using labtest::u32;
using State = lab::agents::SteppedProcedure::State;

namespace {

// Sub-codes the tests put into call frames: read the status, fetch one result by its index, answer
// a question.
constexpr std::uint32_t Status = lab::agents::SteppedProcedure::StatusCall;
constexpr std::uint32_t Result = lab::agents::SteppedProcedure::ResultCall;
constexpr std::uint32_t Answer = lab::agents::SteppedProcedure::AnswerCall;

// A frame, built around a process that is open while it is sent.
struct Malformed
{
    const char *what;
    // Builds the frame only once the test body has a process, because the case table is made
    // before any handle exists. Cases that need no handle ignore the argument.
    std::function<QByteArray(std::int32_t process)> frame;
    nwc::Completion expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Malformed. Without it a failing case would be shown as raw bytes instead of by its text.
void PrintTo(const Malformed &m, std::ostream *os)
{
    *os << m.what;
}

class LabRemoteProcessFrames : public testing::TestWithParam<Malformed>
{
};

TEST_P(LabRemoteProcessFrames, AnswerAnErrorAndLeaveTheOpenProcessAlone)
{
    Cs3World w;
    // With the runner held nothing but a frame could move the process, so zero steps at the end
    // show that the refused frame did not touch it.
    w.hold();
    const std::int32_t process = w.openListing(3);
    ASSERT_GT(process, 0);
    const Malformed &m = GetParam();
    // Starts with content, so that an empty reply afterwards proves the failed request cleared it
    // and did not merely leave it alone.
    QByteArray reply("stale");
    EXPECT_EQ(w.send(m.frame(process), reply), m.expected);
    EXPECT_TRUE(reply.isEmpty());
    // One process means both that a refused open added none and that a refused close took none
    // away.
    EXPECT_EQ(w.agents().processCount(), 1);
    const auto status = w.poll(process);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->steps, 0u);
}

// Filler for cases where only the length matters. It is not zero, so it cannot pass for a buffer
// nobody filled.
QByteArray bytes(qsizetype n)
{
    return QByteArray(n, '\x5A');
}

// Most length cases sit right beside a limit: 514 bytes where 513 are taken, 3 and 5 bytes for a
// result index of 4, and 1 and 3 bytes for an answer. A handle of p + 1 is unknown because each
// case opens just one process, while 0 and -1 are outside the range of handles given out. A known
// frame with a bad length must yield BadFrame, a well-formed one with a wrong handle
// NoSuchProcess.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabRemoteProcessFrames,
    testing::Values(
        Malformed{"Empty", [](std::int32_t) -> QByteArray { return QByteArray(); }, BadFrame},
        Malformed{"UnknownFrameByte",
                  [](std::int32_t p) -> QByteArray { return "\xDB" + u32(std::uint32_t(p)); },
                  BadFrame},
        Malformed{"OpenWithoutCode", [](std::int32_t) -> QByteArray { return QByteArray("\xDC"); },
                  BadFrame},
        Malformed{
            "OpenShortCode",
            [](std::int32_t) -> QByteArray { return openFrame(labtest::ListingCode).left(4); },
            BadFrame},
        Malformed{
            "OpenParametersOver513",
            [](std::int32_t) -> QByteArray { return openFrame(labtest::ListingCode, bytes(514)); },
            BadFrame},
        Malformed{"OpenUnknownProcedure",
                  [](std::int32_t) -> QByteArray { return openFrame(0x00019999, u32(1)); },
                  NoSuchProcedure},
        Malformed{
            "OpenParametersTheProcedureRefuses",
            [](std::int32_t) -> QByteArray { return openFrame(labtest::ListingCode, bytes(3)); },
            BadFrame},
        Malformed{"CallWithoutSubCode",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, Status).left(8); },
                  BadFrame},
        Malformed{"CallOnlyFrameByte",
                  [](std::int32_t) -> QByteArray { return QByteArray("\xDE"); }, BadFrame},
        Malformed{"CallDataOver513",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, Status, bytes(514)); },
                  BadFrame},
        Malformed{"CallHandleZero", [](std::int32_t) -> QByteArray { return callFrame(0, Status); },
                  NoSuchProcess},
        Malformed{"CallHandleMinusOne",
                  [](std::int32_t) -> QByteArray { return callFrame(-1, Status); }, NoSuchProcess},
        Malformed{"CallUnknownHandle",
                  [](std::int32_t p) -> QByteArray { return callFrame(p + 1, Status); },
                  NoSuchProcess},
        Malformed{"CallUnknownSubCode",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, 77); }, BadFrame},
        Malformed{"ResultIndexShort",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, Result, bytes(3)); },
                  BadFrame},
        Malformed{"ResultIndexLong",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, Result, bytes(5)); },
                  BadFrame},
        Malformed{"AnswerOfOneByte",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, Answer, bytes(1)); },
                  BadFrame},
        Malformed{"AnswerOfThreeBytes",
                  [](std::int32_t p) -> QByteArray { return callFrame(p, Answer, bytes(3)); },
                  BadFrame},
        Malformed{"CloseShort", [](std::int32_t p) -> QByteArray { return closeFrame(p).left(4); },
                  BadFrame},
        Malformed{"CloseLong", [](std::int32_t p) -> QByteArray { return closeFrame(p) + '\0'; },
                  BadFrame},
        Malformed{"CloseHandleZero", [](std::int32_t) -> QByteArray { return closeFrame(0); },
                  NoSuchProcess},
        Malformed{"CloseHandleMinusOne", [](std::int32_t) -> QByteArray { return closeFrame(-1); },
                  NoSuchProcess},
        Malformed{"CloseUnknownHandle",
                  [](std::int32_t p) -> QByteArray { return closeFrame(p + 1); }, NoSuchProcess}));

// The accepted side of the limit whose refused side, 514 bytes, is among the malformed frames.
TEST(LabRemoteProcesses, TakeParametersAndDataUpTo513Bytes)
{
    Cs3World w;
    QByteArray params;
    // Registered only while this object lives. The factory writes to params by reference, so
    // params is declared first and outlives it.
    lab::agents::ScopedProcedure wide(lab::agents::Cs3Extension, 0x7E000002,
                                      [&](const lab::agents::OpenContext &c, const QByteArray &p) {
                                          params = p;
                                          // The listing gets a four-byte parameter of its own; the
                                          // 513 filler bytes are only recorded, not handed on to
                                          // it.
                                          return labtest::Listing::make(c, u32(0));
                                      });
    QByteArray reply;
    // The last argument is the most reply bytes the caller takes. A successful open answers with
    // the handle alone, which fits in 4.
    ASSERT_EQ(w.send(openFrame(0x7E000002, bytes(513)), reply, 4), Success);
    EXPECT_EQ(params, bytes(513));
    const std::int32_t process = nwc::ByteReader(reply).i32();
    // A status call needs no data, yet data up to the limit does not make it fail.
    EXPECT_EQ(w.send(callFrame(process, Status, bytes(513)), reply), Success);
}

// Follows one listing of 5 entries, moved on by 2 steps at a time: 2 results, then 4, both still
// running, and then 5 and done, the last pair finding only one more entry.
TEST(LabRemoteProcesses, AreOpenedMovedOnPagedAndClosed)
{
    Cs3World w;
    w.hold();
    const std::int32_t process = w.openListing(5);
    ASSERT_GT(process, 0);

    ASSERT_TRUE(w.agents().advance(process, 2));
    auto status = w.poll(process);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, int(State::Running));
    EXPECT_EQ(status->results, 2u);
    QByteArray reply;
    // Indexes start at zero, so with 2 results found 0 and 1 are valid and 2 is the first one
    // refused.
    ASSERT_EQ(w.result(process, 1, reply), Success);
    EXPECT_EQ(reply, QByteArray("ENTRY1"));
    // Past what was found so far, not past what will be found.
    EXPECT_EQ(w.result(process, 2, reply), NoSuchResult);

    w.agents().advance(process, 2);
    status = w.poll(process);
    EXPECT_EQ(status->state, int(State::Running));
    EXPECT_EQ(status->results, 4u);
    w.agents().advance(process, 2);
    status = w.poll(process);
    EXPECT_EQ(status->state, int(State::Done));
    EXPECT_EQ(status->results, 5u);
    EXPECT_EQ(status->failure, 0);
    QList<QByteArray> all;
    // Ends at the first index that does not succeed, which should be 5. Had a call failed earlier,
    // the list would come out short and the comparison below would show it.
    for (std::uint32_t i = 0; w.result(process, i, reply) == Success; ++i)
        all.append(reply);
    EXPECT_EQ(all, (QList<QByteArray>{"ENTRY0", "ENTRY1", "ENTRY2", "ENTRY3", "ENTRY4"}));
    // Done stays done: further steps are not taken.
    w.agents().advance(process, 3);
    // Compares with the step count polled before the extra advance, so it holds whatever number of
    // steps the listing needed to finish.
    EXPECT_EQ(w.poll(process)->steps, status->steps);

    ASSERT_EQ(w.send(closeFrame(process), reply, 4), Success);
    // A successful close answers four zero bytes, not an empty reply.
    EXPECT_EQ(reply, QByteArray(4, '\0'));
    EXPECT_EQ(w.send(callFrame(process, Status), reply), NoSuchProcess);
    // Closing is not repeatable: the handle is gone after the first close, for calls and closes
    // alike.
    EXPECT_EQ(w.send(closeFrame(process), reply, 4), NoSuchProcess);
    EXPECT_EQ(w.agents().processCount(), 0);
}

TEST(LabRemoteProcesses, StandStillWhileHeldUntilMovedOnByHand)
{
    Cs3World w;
    w.hold();
    const std::int32_t process = w.openListing(4);
    EXPECT_EQ(w.poll(process)->results, 0u);
    ASSERT_TRUE(w.agents().advance(process, 3));
    const auto status = w.poll(process);
    EXPECT_EQ(status->results, 3u);
    EXPECT_EQ(status->state, int(State::Running));
    // Polls only look.
    EXPECT_EQ(w.poll(process)->steps, 3u);
    // Only one process is open, so the next number belongs to none, and advance reports that by
    // returning false.
    EXPECT_FALSE(w.agents().advance(process + 1, 1));
}

TEST(LabRemoteProcesses, FailAtTheStepATestNamesAndKeepWhatTheyFound)
{
    Cs3World w;
    w.hold();
    // Steps are counted from 1 here. Steps 1 and 2 run and find one entry each, and the third
    // fails in place of running, so it adds neither to the results nor to the step count.
    w.agents().processes().failAtStep(labtest::ListingCode, 3, IoError);
    const std::int32_t process = w.openListing(6);

    // Asks for far more steps than the fault allows, to show that the process stops at the failure
    // by itself.
    w.agents().advance(process, 10);
    const auto status = w.poll(process);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, int(State::Failed));
    EXPECT_EQ(status->failure, IoError);
    EXPECT_EQ(status->results, 2u);
    EXPECT_EQ(status->steps, 2u);
    QByteArray reply;
    EXPECT_EQ(w.result(process, 1, reply), Success);
    // Failing keeps indexes 0 and 1 readable, but the entry of the failed step was never added.
    EXPECT_EQ(w.result(process, 2, reply), NoSuchResult);
    w.agents().advance(process, 10);
    // Failed is as final as done: another ten steps leave the count at 2.
    EXPECT_EQ(w.poll(process)->steps, 2u);

    // The fault applies to processes of that procedure opened after it was set, each anew.
    const std::int32_t second = w.openListing(6);
    w.agents().advance(second, 10);
    EXPECT_EQ(w.poll(second)->failure, IoError);
    w.agents().processes().clearFaults();
    const std::int32_t third = w.openListing(6);
    w.agents().advance(third, 10);
    EXPECT_EQ(w.poll(third)->state, int(State::Done));
}

TEST(LabRemoteProcesses, FailTheCallsATestNamesAndAnswerTheNextOnes)
{
    Cs3World w;
    w.hold();
    // Only the second Result call of a process fails, not every call from the second on.
    w.agents().processes().failCall(labtest::ListingCode, Result, IoError, 2);
    // Two rounds prove the count is kept per process. Each round makes three Result calls, so with
    // one common count the second process would start at call 4 and none of its calls would fail.
    for (int i = 0; i < 2; ++i) {
        // Counted in each process from its first call.
        const std::int32_t process = w.openListing(3);
        w.agents().advance(process, 3);
        QByteArray reply;
        EXPECT_EQ(w.result(process, 0, reply), Success) << i;
        EXPECT_EQ(w.result(process, 1, reply), IoError) << i;
        EXPECT_TRUE(reply.isEmpty()) << i;
        // The same index again succeeds with the right entry, so the failed call used nothing up.
        EXPECT_EQ(w.result(process, 1, reply), Success) << i;
        EXPECT_EQ(reply, QByteArray("ENTRY1")) << i;
        // A failed call is not a failed process: the state shows how the steps went, not how the
        // calls were answered.
        EXPECT_EQ(w.poll(process)->state, int(State::Done)) << i;
    }
}

// Stops before the step a test names, shows its question and goes on once answered; every
// answer is recorded as the agent understood it.
TEST(LabRemoteProcesses, WaitAtAQuestionUntilItIsAnswered)
{
    Cs3World w;
    // Must be set before the open. The runner is not held in this test, so the listing starts
    // moving on its own as soon as it exists.
    w.agents().processes().askAtStep(labtest::ListingCode, 3, 18);
    const std::int32_t process = w.openListing(5);

    // The runner takes it up to the question and no further.
    std::optional<labtest::Status> status;
    // Polls until the state is no longer running or the poll itself fails; the assertion below
    // tells the two apart.
    while ((status = w.poll(process)) && status->state == int(State::Running)) {
    }
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, int(State::Asking));
    // While a process is asking, this field carries the number of the question instead of an
    // error.
    EXPECT_EQ(status->failure, 18);
    EXPECT_EQ(status->results, 2u);
    EXPECT_EQ(status->steps, 2u);
    // Steps by hand do not get past an open question either; only an answer does.
    w.agents().advance(process, 10);
    EXPECT_EQ(w.poll(process)->steps, 2u);
    EXPECT_TRUE(w.agents().processes().answers().isEmpty());

    // The arguments after the process are the flag and the code. Any outcome of the question
    // apart, answering is what lets the runner take the remaining three steps.
    ASSERT_EQ(w.answer(process, false, 18), Success);
    while ((status = w.poll(process)) && status->state == int(State::Running)) {
    }
    EXPECT_EQ(status->state, int(State::Done));
    EXPECT_EQ(status->results, 5u);

    // An answer nobody asked for changes nothing, and is recorded as such.
    ASSERT_EQ(w.answer(process, true, 20), Success);
    EXPECT_EQ(w.poll(process)->state, int(State::Done));
    const QList<lab::agents::AnsweredQuestion> answers = w.agents().processes().answers();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].procedureCode, labtest::ListingCode);
    EXPECT_EQ(answers[0].question, 18);
    EXPECT_FALSE(answers[0].flag);
    EXPECT_EQ(answers[0].code, 18);
    // Question 0 marks an answer that came while none was open. The flag and code are still
    // recorded as they were sent.
    EXPECT_EQ(answers[1].question, 0);
    EXPECT_TRUE(answers[1].flag);
    EXPECT_EQ(answers[1].code, 20);
}

namespace {

// Where a procedure of the tests below tells how far it got; any thread.
struct Progress
{
    // Guards the fields below, which the thread running the steps writes and the thread of the
    // test reads.
    std::mutex mutex;
    std::condition_variable changed;
    int steps = 0;
    bool finished = false;
    bool destroyed = false;

    // Waits until pred holds; false when it does not within a minute (a stuck runner).
    template <typename Pred> bool waitFor(Pred pred)
    {
        std::unique_lock lock(mutex);
        // The predicate runs with the mutex held, so it may read the fields directly but must not
        // lock the mutex itself.
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return pred(*this); });
    }
};

// Takes as many steps as its parameter says (0: without end), telling progress each time.
class Reporting final : public lab::agents::SteppedProcedure
{
public:
    // Keeps only a reference to progress, which therefore has to outlive the process, including
    // its destructor.
    Reporting(const lab::agents::OpenContext &context, std::uint32_t steps, Progress &progress)
        : SteppedProcedure(context), steps_(steps), progress_(progress)
    {
    }
    ~Reporting() override
    {
        // Records the end under the mutex like each step does, so a test can tell a process that
        // was destroyed from one that merely stopped.
        std::lock_guard lock(progress_.mutex);
        progress_.destroyed = true;
        progress_.changed.notify_all();
    }

protected:
    Step step() override
    {
        // Added before the step is counted, so whoever sees N steps knows that N results have been
        // added.
        addResult("R");
        std::lock_guard lock(progress_.mutex);
        ++progress_.steps;
        // With a parameter of 500, steps 1 to 499 ask for more and step 500 finishes. With 0 the
        // first condition is false each time, so it goes on until destroyed. The count lives in
        // the shared progress, so one Progress serves one process.
        progress_.finished = steps_ != 0 && progress_.steps >= int(steps_);
        progress_.changed.notify_all();
        return progress_.finished ? Step::finished() : Step::more();
    }

private:
    std::uint32_t steps_;
    Progress &progress_;
};

lab::agents::ProcedureFactory reporting(Progress &progress)
{
    return [&progress](const lab::agents::OpenContext &c,
                       const QByteArray &params) -> std::unique_ptr<lab::agents::RemoteProcedure> {
        nwc::ByteReader in(params);
        const std::uint32_t steps = in.u32();
        // Too few bytes for the number leave the reader not ok. The value read is then not used,
        // and a null result refuses the open.
        if (!in.ok())
            return nullptr;
        return std::make_unique<Reporting>(c, steps, progress);
    };
}

constexpr std::uint32_t ReportingCode = 0x7E000004;

} // namespace

TEST(LabRemoteProcesses, RunOnTheirOwnWhetherOrNotAnybodyPolls)
{
    Progress progress; // outlives the world, whose process reports to it until it ends
    Cs3World w;
    // Declared after the world, so the registration is taken back before the world goes.
    lab::agents::ScopedProcedure procedure(lab::agents::Cs3Extension, ReportingCode,
                                           reporting(progress));
    QByteArray reply;
    ASSERT_EQ(w.send(openFrame(ReportingCode, u32(500)), reply, 4), Success);
    const std::int32_t process = nwc::ByteReader(reply).i32();
    // Reset after the open, so that the count checked below covers just the time in which the
    // process ran.
    w.calls().resetCounts();

    ASSERT_TRUE(progress.waitFor([](const Progress &p) { return p.finished; }));
    // Zero requests up to the finish prove that no poll drove the 500 steps. This has to be
    // checked before the poll below, which is itself a request.
    EXPECT_EQ(w.calls().count("request"), 0);
    const auto status = w.poll(process);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, int(State::Done));
    EXPECT_EQ(status->results, 500u);
}

TEST(LabRemoteProcesses, EndWithTheirEngineWhoseRunnerStops)
{
    Progress progress;
    lab::agents::ProcessControls controls;
    lab::agents::ProcedureRegistry procedures;
    // The name has to match the one given to the engine below, which looks up its procedures under
    // it.
    procedures.add("TEST:RP", ReportingCode, reporting(progress));
    {
        // Declared after the controls, the registry and the progress it uses, and in a scope of
        // its own, so that it ends while they still live.
        lab::agents::RemoteProcessEngine engine("TEST:RP", controls, procedures);
        lab::server::RequestContext context;
        context.connRef = 1;
        QByteArray reply;
        ASSERT_EQ(engine.handle(context, openFrame(ReportingCode, u32(0)), reply), Success);
        // Waits for ten steps, so that the engine is torn down with its runner really at work and
        // not before it started.
        ASSERT_TRUE(progress.waitFor([](const Progress &p) { return p.steps >= 10; }));
    }
    // The runner stopped and the endless process ended with the engine, on this thread.
    std::lock_guard lock(progress.mutex);
    // Set only by the destructor of the process, so leaving the scope must have destroyed it. Not
    // being finished shows that it was cut off, not run to its end.
    EXPECT_TRUE(progress.destroyed);
    EXPECT_FALSE(progress.finished);
}

TEST(LabRemoteProcesses, CutAStatusLongerThanTheCallerTakesAndLiveOn)
{
    Cs3World w;
    // Held, the process stands still between the polls, so that each sees the same status.
    w.hold();
    const std::int32_t process = w.openListing(1);
    QByteArray whole;
    ASSERT_EQ(w.send(callFrame(process, Status), whole, lab::agents::SteppedProcedure::StatusSize),
              Success);
    ASSERT_EQ(whole.size(), lab::agents::SteppedProcedure::StatusSize);
    QByteArray cut;
    // One byte too little room is no error: the call succeeds and the reply is the beginning of
    // the same status.
    EXPECT_EQ(
        w.send(callFrame(process, Status), cut, lab::agents::SteppedProcedure::StatusSize - 1),
        Success);
    EXPECT_EQ(cut, whole.left(lab::agents::SteppedProcedure::StatusSize - 1));
    QByteArray again;
    // Asking again with full room shows that the cut happened to that reply alone.
    EXPECT_EQ(w.send(callFrame(process, Status), again, lab::agents::SteppedProcedure::StatusSize),
              Success);
    EXPECT_EQ(again.size(), lab::agents::SteppedProcedure::StatusSize);
}

TEST(LabRemoteProcesses, GetHandlesAboveZeroThatAreNeverGivenTwice)
{
    Cs3World w;
    std::set<std::int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        const std::int32_t process = w.openListing(1);
        ASSERT_GT(process, 0);
        EXPECT_TRUE(seen.insert(process).second) << process;
        QByteArray reply;
        // Closed before the next open, since a handle could only be given again once its process
        // is gone.
        ASSERT_EQ(w.send(closeFrame(process), reply, 4), Success);
    }
}

TEST(LabRemoteProcesses, AreOpenedWithTheServerConnectionAndUserOfTheOpen)
{
    Cs3World w;
    std::optional<lab::agents::OpenContext> opened;
    lab::agents::ScopedProcedure probe(lab::agents::Cs3Extension, 0x7E000003,
                                       [&](const lab::agents::OpenContext &c, const QByteArray &) {
                                           // Copied out, because the context is only a reference
                                           // during the factory call and is examined after the
                                           // open has returned.
                                           opened = c;
                                           return labtest::Listing::make(c, u32(0));
                                       });
    QByteArray reply;
    ASSERT_EQ(w.send(openFrame(0x7E000003), reply, 4), Success);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->procedureCode, 0x7E000003u);
    EXPECT_EQ(opened->request.server, QStringLiteral("FS1"));
    EXPECT_EQ(opened->request.connRef, w.ref);
    // The expected number comes from the server's own list of connections, where the world's
    // connection is the first.
    EXPECT_EQ(opened->request.connectionNumber, w.lab().serverConnections("FS1").first().number);
    EXPECT_EQ(opened->request.userId, w.idOn("FS1", "CN=ADMIN.O=ORVEK"));
}

TEST(LabRemoteProcesses, EndWithTheProgramsLastHandleToTheirConnection)
{
    Cs3World w;
    // A second handle to the same connection, so that closing the first one is not yet the end of
    // it.
    const nwc::ConnHandle second = w.handle(w.ref);
    const std::int32_t process = w.openListing(3);
    ASSERT_EQ(w.client().connections().closeConnHandle(w.conn), Success);

    // Another handle to the same connection still reaches it.
    w.conn = second;
    ASSERT_TRUE(w.poll(process));
    ASSERT_EQ(w.client().connections().closeConnHandle(second), Success);
    EXPECT_EQ(w.agents().processCount(), 0);

    w.conn = w.handle(w.ref);
    QByteArray reply;
    // The request gets through on a new handle to the same connection, but the process does not
    // come back with it.
    EXPECT_EQ(w.send(callFrame(process, Status), reply), NoSuchProcess);
}

TEST(LabRemoteProcesses, EndWhenTheClientTerminates)
{
    Cs3World w;
    w.openListing(3);
    w.openListing(3);
    ASSERT_EQ(w.agents().processCount(), 2);
    ASSERT_EQ(w.client().connections().terminate(), Success);
    EXPECT_EQ(w.agents().processCount(), 0);
}

TEST(LabRemoteProcesses, EndWhenTheirModuleIsUnloadedAndDoNotSurviveAReload)
{
    Cs3World w;
    const std::int32_t process = w.openListing(3);
    ASSERT_EQ(w.agents().processCount(), 1);

    // Unloaded by another program sharing the lab.
    auto otherLab = lab::network::open(w.folder());
    ASSERT_EQ(otherLab->unloadModule("FS1", lab::agents::Cs3FileName),
              lab::server::modules::ModuleError::None);
    EXPECT_EQ(w.agents().processCount(), 0);
    QByteArray reply;
    // The id found at the start names no loaded module any more, so the request fails before any
    // process is looked for.
    EXPECT_EQ(w.send(callFrame(process, Status), reply), NoSuchExtension);

    ASSERT_EQ(otherLab->loadModule("FS1", lab::agents::Cs3FileName),
              lab::server::modules::ModuleError::None);
    nwc::NcpExtensionInfo info;
    // Loading gives the module a new id, so it has to be looked up by name before anything can be
    // sent to it again.
    ASSERT_EQ(w.client().ncpExtensions().getExtensionInfoByName(w.conn, "ORVEK:CS3", info),
              Success);
    w.extension = info.id;
    EXPECT_EQ(w.send(callFrame(process, Status), reply), NoSuchProcess);
    // Numbering goes on across the reload, so an old handle cannot happen to reach a process
    // opened later.
    EXPECT_GT(w.openListing(1), process);
}

// Where a request goes is kept while nothing changes in the lab: another program that unloads
// the module (or loads it again, under new ids) or clears the connection between two polls of
// this one is seen by the very next poll, however recently the route was taken.
TEST(LabRemoteProcesses, APollAfterAnotherProgramChangedTheRouteFindsItChanged)
{
    using Lab = lab::server::Lab;
    struct Case
    {
        const char *what;
        // Makes the change through the other program's lab. It returns nothing, as the assertions
        // inside need, and a failing one leaves only this function.
        std::function<void(Lab &, nwc::ConnRef)> change;
        nwc::Completion expected;
    };
    const Case changes[] = {
        {"unloaded",
         [](Lab &other, nwc::ConnRef) {
             ASSERT_EQ(other.unloadModule("FS1", lab::agents::Cs3FileName),
                       lab::server::modules::ModuleError::None);
         },
         NoSuchExtension},
        {"loaded again",
         [](Lab &other, nwc::ConnRef) {
             ASSERT_EQ(other.unloadModule("FS1", lab::agents::Cs3FileName),
                       lab::server::modules::ModuleError::None);
             // The poll still carries the id from before, so loading again looks to it just like
             // unloading.
             ASSERT_EQ(other.loadModule("FS1", lab::agents::Cs3FileName),
                       lab::server::modules::ModuleError::None);
         },
         NoSuchExtension},
        {"connection cleared",
         [](Lab &other, nwc::ConnRef ref) {
             other.store().write([&](lab::db::Database &db) {
                 // Clearing goes by server and connection number, so both are first looked up from
                 // the reference, within the same write.
                 const auto c = lab::server::conntable::find(db, ref);
                 ASSERT_TRUE(c);
                 lab::server::conntable::clearConnection(db, c->server, c->number);
             });
         },
         InvalidConnection},
    };
    for (const Case &c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case, since every change breaks the route for good.
        Cs3World w;
        const std::int32_t process = w.openListing(3);
        QByteArray reply;
        // The second poll can use the route kept from the first, so the change below meets a route
        // already in use.
        for (int twice = 0; twice < 2; ++twice)
            ASSERT_EQ(w.send(callFrame(process, Status), reply), Success);
        auto otherLab = lab::network::open(w.folder());
        c.change(*otherLab, w.ref);
        EXPECT_EQ(w.send(callFrame(process, Status), reply), c.expected);
        EXPECT_TRUE(reply.isEmpty());
    }
}

TEST(LabRemoteProcesses, BelongToTheProgramThatOpenedThem)
{
    Cs3World w;
    const std::int32_t process = w.openListing(3);
    auto otherLab = lab::network::open(w.folder());
    lab::client::LabClient other(*otherLab);
    nwc::ConnHandle h = 0;
    // The other program gets a valid handle to the very same connection, so neither the connection
    // nor the extension id can be the reason for the refusal below.
    ASSERT_EQ(other.connections().openConnByReference(w.ref, nwc::OpenStateOpen, 0, h), Success);
    QByteArray reply;
    EXPECT_EQ(other.ncpExtensions().request(h, w.extension, callFrame(process, Status), 64, reply),
              NoSuchProcess);
    // The refused call from outside left the process open for its owner.
    EXPECT_TRUE(w.poll(process));
}

TEST(LabRemoteProcesses, AnswerOnlyTheConnectionThatOpenedThem)
{
    lab::agents::ProcessControls controls;
    lab::agents::ProcedureRegistry procedures;
    procedures.add("TEST:RP", labtest::ListingCode, &labtest::Listing::make);
    // Used directly, without a lab, so that two connections can be played by two contexts that
    // differ only in their reference.
    lab::agents::RemoteProcessEngine engine("TEST:RP", controls, procedures);
    lab::server::RequestContext a;
    a.connRef = 1;
    lab::server::RequestContext b;
    b.connRef = 2;
    QByteArray reply;
    ASSERT_EQ(engine.handle(a, openFrame(labtest::ListingCode, u32(2)), reply), Success);
    const std::int32_t process = nwc::ByteReader(reply).i32();
    // The stranger gets the same answer as for a handle that does not exist, for a close as well
    // as for a call.
    EXPECT_EQ(engine.handle(b, callFrame(process, Status), reply), NoSuchProcess);
    EXPECT_EQ(engine.handle(b, closeFrame(process), reply), NoSuchProcess);
    // Ending the other connection must leave this process alone; only ending connection 1 takes it
    // away.
    engine.endConnection(2);
    EXPECT_EQ(engine.handle(a, callFrame(process, Status), reply), Success);
    engine.endConnection(1);
    EXPECT_EQ(engine.processCount(), 0);
}

TEST(LabRemoteProcesses, RunSideBySideOnSeveralThreads)
{
    Cs3World w;
    constexpr int Threads = 4;
    constexpr int Entries = 20;
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after. Each thread touches only its own
    // element, so no lock is needed.
    std::vector<int> fetched(Threads, 0);
    std::vector<std::int32_t> handles(Threads, 0);
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            const std::int32_t process = w.openListing(Entries);
            handles[t] = process;
            while (true) {
                const auto status = w.poll(process);
                // Leaves the loop on a missing status too, so a lost process shows up as too few
                // results instead of an endless wait.
                if (!status || status->state != int(State::Running))
                    break;
            }
            QByteArray reply;
            // The count is also the next index to fetch: after indexes 0 to 19 it stands at 20,
            // which is refused and ends the loop.
            while (w.result(process, std::uint32_t(fetched[t]), reply) == Success)
                ++fetched[t];
            w.send(closeFrame(process), reply, 4);
        });
    // The counts and handles may only be read once all threads have been joined.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(fetched, std::vector<int>(Threads, Entries));
    // A set drops duplicates, so four elements mean that no two threads were given the same
    // handle.
    EXPECT_EQ(std::set<std::int32_t>(handles.begin(), handles.end()).size(), std::size_t(Threads));
    EXPECT_EQ(w.agents().processCount(), 0);
}

} // namespace
