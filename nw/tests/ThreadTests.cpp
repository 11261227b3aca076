// Worker threads on real system threads. Nothing here waits for time to pass: passes are held
// and released through gates, the main thread waits through the library's own serving loop or
// for a gate, and the stop-and-wait limits run on a clock that moves on each reading.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/RThreads.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// The application object belongs to the thread that created it, and that thread counts as the main
// one here. An application instance must exist before the first call, because the pointer is used
// unchecked.
QThread *MainThread()
{
    return QCoreApplication::instance()->thread();
}

// Holds a pass until the test lets it go; counts the passes that reached it.
class Gate
{
public:
    void Pass()
    {
        // Arrival is counted and announced before the wait, so WaitEntered can return while the
        // pass is still held. Both kinds of waiter share one condition variable, so every change
        // wakes them all; waking just one could pick a waiter whose condition is still false.
        std::unique_lock lock(FLock);
        ++FEntered;
        FCond.notify_all();
        FCond.wait(lock, [this] { return FPermits > 0; });
        // Each pass uses up one permit, so a gate opened once holds the next arrival again.
        --FPermits;
    }
    void Open(int permits = 1)
    {
        // Permits add up and are kept. If Open comes before Pass, the pass goes straight through,
        // so a test may open the gate before or after the worker arrives.
        std::lock_guard lock(FLock);
        FPermits += permits;
        FCond.notify_all();
    }
    // The caller must not be needed by the worker before it reaches the gate.
    void WaitEntered(int count)
    {
        std::unique_lock lock(FLock);
        FCond.wait(lock, [&] { return FEntered >= count; });
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    int FPermits = 0;
    // A running total that never goes down. In a test with several passes WaitEntered needs the
    // cumulative count: to wait for the third arrival, ask for 3 and not for 1.
    int FEntered = 0;
};

// Counts system threads that have ended: the counter moves when a worker's thread-local
// storage is torn down, which happens only when its system thread really exits.
std::atomic<int> gThreadsEnded{0};
// Each thread that touches the marker gets its own copy. The flag keeps a thread that never ran a
// worker's body, such as the main thread, from being counted when it ends.
struct ThreadEndMarker
{
    bool armed = false;
    ~ThreadEndMarker()
    {
        if (armed)
            gThreadsEnded.fetch_add(1);
    }
};
thread_local ThreadEndMarker tThreadEnd;

// A worker whose pass is whatever the test puts in Body, with counters for what the library called
// and on which thread. Counters that a worker thread may touch are atomic; the plain fields belong
// to the main thread.
class TestWorker : public TRestartableThread
{
public:
    std::function<void(TestWorker &)> Body; // set before the first Restart
    std::atomic<int> Passes{0};
    std::atomic<int> Handled{0};
    std::atomic<bool> HandledOnMain{true};
    QString HandledMessage; // main thread

    TestWorker()
    {
        // Checks that the event comes with the right sender and on the main thread. Since it is
        // delivered there, the main thread must be serving hand-overs for a pass to finish.
        OnTerminate = [this](TExThread &sender) {
            EXPECT_EQ(&sender, this);
            EXPECT_EQ(QThread::currentThread(), MainThread());
            ++Terminations;
        };
    }
    // The worker has to be stopped here, while Body and the overrides still exist. Once the base
    // destructor runs, virtual calls no longer reach this class and its members are gone.
    ~TestWorker() override { Shutdown(); }

    int Terminations = 0; // main thread

    // Serves hand-overs until the worker has parked after its passes. The limit is no timing:
    // it only turns a worker that never parks into a failure instead of a hung test.
    void WaitParked()
    {
        // Plain blocking would not do: the worker needs the main thread for OnTerminate and
        // HandleException before it can park. A failed assertion leaves only this method, and the
        // test body goes on to its own checks.
        ASSERT_TRUE(ServeHandOversUntil([this] { return Parked(); }, 60s)) << "never parked";
    }

protected:
    void DoExecute() override
    {
        tThreadEnd.armed = true;
        // Counted before Body runs, so Body can tell from Passes which pass it is in: the first
        // one sees 1.
        Passes.fetch_add(1);
        if (Body)
            Body(*this);
    }
    bool HandleException(std::exception_ptr error) override
    {
        // Recorded in a flag that is never set back to true, so a single call on a wrong thread
        // stays visible at the end of the test.
        if (QThread::currentThread() != MainThread())
            HandledOnMain.store(false);
        ++Handled;
        // The exception arrives as a pointer and can only be looked at by throwing it again. Just
        // the library's own Exception leaves a message; others are counted and otherwise ignored.
        try {
            std::rethrow_exception(error);
        } catch (const Exception &e) {
            HandledMessage = e.Message();
        } catch (...) {
        }
        // True accepts the exception. For one thrown inside Synchronize this means that it is not
        // raised again in the worker.
        return true;
    }
};

// The threads' hooks and the program's end put back as the test found them, whatever it
// installed; none installed while it runs, and the process never ends.
class ThreadHooks
{
private:
    ScopedSet FClock{SetTickSource, nullptr};
    ScopedSet FPrompt{SetThreadWaitPrompt, nullptr};
    ScopedSet FDisabler{SetMainWindowDisabler, nullptr};
    // By default a call that would end the process fails the test. A test that expects the end
    // installs its own function over this one.
    ScopedSet FExit{SetProcessExit, [](int) { ADD_FAILURE() << "the process would have ended"; }};
    ScopedSet FDisplay{SetThreadExceptionDisplay, nullptr};
    // Without this reset, the test that sets the flag would leave later tests with workers that
    // refuse to run a pass.
    ScopedSet FTerminating{SetApplicationTerminating, false};
};

// The library counts time in milliseconds of a steady clock.
std::int64_t Ticks(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// A clock that moves on by a fixed step at each reading, so that stop-and-wait reaches its
// limits without any real waiting. Read on the main thread only.
class SteppingClock
{
public:
    explicit SteppingClock(std::chrono::milliseconds step) : FStep(step) {}
    std::chrono::steady_clock::time_point Read()
    {
        // The clock moves before the value is returned, so with a step of 1001 ms the first
        // reading is already 1001 ms after the start. OnRead sees the time including this step and
        // may act before the reader gets its value.
        FNow += FStep;
        if (OnRead)
            OnRead(Elapsed());
        return FNow;
    }
    std::chrono::milliseconds Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(FNow - FStart);
    }
    std::function<void(std::chrono::milliseconds)> OnRead;

private:
    std::chrono::milliseconds FStep;
    // Must be declared before FNow, which is initialised from it; members are initialised in the
    // order of declaration.
    std::chrono::steady_clock::time_point FStart{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point FNow{FStart};
};

// Common fixture for all tests here; the aliases below only give it different suite names. The
// hooks are set before a test body starts and are put back after the body's locals, workers
// included, have been destroyed.
class ThreadTest : public ::testing::Test
{
protected:
    ThreadHooks FHooks;
};

using RestartableThread = ThreadTest;
using RestartableThreadStop = ThreadTest;
using RestartableThreadFailure = ThreadTest;
using ExThreadSynchronize = ThreadTest;
using ExThreadLife = ThreadTest;
using ThreadStopAndWait = ThreadTest;

TEST_F(RestartableThread, RestartOnAnIdleWorkerRunsExactlyOnePassAndParks)
{
    TestWorker worker;
    EXPECT_FALSE(worker.Busy());
    worker.Restart();
    // Busy must be true as soon as Restart returns, whether or not the worker has started the pass
    // yet.
    EXPECT_TRUE(worker.Busy());
    worker.WaitParked();
    EXPECT_EQ(worker.Passes.load(), 1);
    EXPECT_EQ(worker.Terminations, 1);
    EXPECT_FALSE(worker.Busy());

    // Parking is not the end of the worker: the same object takes another pass, and each pass
    // fires its own OnTerminate.
    worker.Restart();
    worker.WaitParked();
    EXPECT_EQ(worker.Passes.load(), 2);
    EXPECT_EQ(worker.Terminations, 2);
}

TEST_F(RestartableThread, ManyRestartsDuringAPassGiveExactlyOneMorePass)
{
    TestWorker worker;
    Gate gate;
    std::vector<bool> busyInPass;
    worker.Body = [&](TestWorker &w) {
        busyInPass.push_back(w.Busy());
        gate.Pass();
    };
    worker.Restart();
    // Makes sure that the first pass has really begun. Restarts made before that could be merged
    // into the first pass, and then no second one would be due.
    gate.WaitEntered(1);
    for (int i = 0; i < 5; ++i) {
        worker.Restart();
        EXPECT_TRUE(worker.Busy());
    }
    // With exactly two permits a wrong third pass would hang at the gate and show up only as a
    // worker that never parks. With ten it runs through and the count below reports it.
    gate.Open(10); // more than the passes that should come
    worker.WaitParked();
    EXPECT_EQ(worker.Passes.load(), 2);
    EXPECT_EQ(worker.Terminations, 2);
    // Written by the worker and read here without a lock, which is fine only because the worker
    // has parked by now.
    EXPECT_EQ(busyInPass, (std::vector<bool>{true, true}));
    EXPECT_FALSE(worker.Busy());
}

TEST_F(RestartableThread, ARestartRacingTheEndOfAPassIsNeverLost)
{
    constexpr int kRounds = 2000;
    TestWorker worker;
    Gate gate;
    worker.Body = [&](TestWorker &) { gate.Pass(); };
    // The racing restart comes from another thread, so that it can also land while the main
    // thread serves the pass's OnTerminate and just after the worker has parked.
    Gate go;
    std::thread restarter([&] {
        // The counter is atomic so that the delay loop remains real work; an optimiser could drop
        // the counting of a plain local.
        std::atomic<int> spin{0};
        for (int round = 0; round < kRounds; ++round) {
            go.Pass();
            // Spreads the restart over different moments of the pass's end. Round 4 has no delay,
            // round 5 gives 1 * 5 * 8 = 40 steps, and the longest possible is 3 * 210 * 8 = 5040.
            const int delay = (round % 4) * (round % 211) * 8;
            for (int i = 0; i < delay; ++i)
                spin.fetch_add(1);
            worker.Restart();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        worker.Restart();
        // Each round makes two passes, so the first pass of round 0 is arrival 1 and that of round
        // 3 is arrival 7. Waiting for it keeps the racing restart from merging with the one just
        // made.
        gate.WaitEntered(2 * round + 1);
        // Two permits, one for the held pass and one for the pass the racing restart must bring.
        // The racing thread is released only afterwards, so that its restart falls near the end of
        // the held pass.
        gate.Open(2);
        go.Open();
        // Being parked is not enough, since the worker may park between the two passes; the pass
        // count has to be reached as well. A lost restart leaves the count one short until the
        // limit runs out.
        ASSERT_TRUE(ServeHandOversUntil(
            [&] { return worker.Passes.load() == 2 * round + 2 && worker.Parked(); }, 60s))
            << "restart lost in round " << round;
        ASSERT_FALSE(worker.Busy()) << "round " << round;
    }
    // The thread uses the worker and both gates by reference, so it has to end before they are
    // destroyed.
    restarter.join();
    EXPECT_EQ(worker.Passes.load(), 2 * kRounds);
}

TEST_F(RestartableThread, OnceTheApplicationIsTerminatingNoPassRunsAndBusyClears)
{
    TestWorker worker;
    worker.Restart();
    worker.WaitParked();
    SetApplicationTerminating(true);
    worker.Restart();
    // WaitFor and not WaitParked: with the application terminating, the worker's thread ends
    // instead of parking for another pass.
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(worker.Passes.load(), 1);
    EXPECT_FALSE(worker.Busy());
    // A restart of a worker that has already finished must not leave Busy set, or a later wait for
    // idle would have nothing to end it.
    worker.Restart();
    EXPECT_FALSE(worker.Busy());
}

TEST_F(RestartableThreadStop, StopOnAnIdleWorkerDoesNothing)
{
    TestWorker worker;
    std::vector<bool> stopSeen;
    worker.Body = [&](TestWorker &w) { stopSeen.push_back(w.StopRequested().load()); };
    worker.Stop(); // never started
    EXPECT_FALSE(worker.Busy());
    EXPECT_FALSE(worker.StopRequested().load());

    worker.Restart();
    worker.WaitParked();
    // A stop request left behind by an idle worker would cut short the next pass. The flag is
    // checked here and again from inside that pass through stopSeen.
    worker.Stop();
    EXPECT_FALSE(worker.Busy());
    EXPECT_FALSE(worker.StopRequested().load());
    EXPECT_TRUE(worker.Parked());

    worker.Restart();
    worker.WaitParked();
    EXPECT_EQ(worker.Passes.load(), 2);
    EXPECT_EQ(worker.Terminations, 2);
    EXPECT_EQ(stopSeen, (std::vector<bool>{false, false}));
}

TEST_F(RestartableThreadStop, StopDuringAPassIsSeenByThePassAndARestartAfterItRunsInFull)
{
    TestWorker worker;
    Gate gate;
    std::vector<bool> stopSeen;
    worker.Body = [&](TestWorker &w) {
        gate.Pass();
        stopSeen.push_back(w.StopRequested().load());
    };
    worker.Restart();
    gate.WaitEntered(1);
    worker.Stop();
    // The request is visible at once, while the pass is still held at the gate; the pass itself
    // has to look at the flag, nothing interrupts it.
    EXPECT_TRUE(worker.StopRequested().load());
    gate.Open();
    worker.WaitParked();
    EXPECT_EQ(worker.Terminations, 1); // a stopped pass still ends normally

    worker.Restart();
    gate.Open();
    worker.WaitParked();
    // The second pass sees false: the request belonged to the first pass and was cleared for the
    // new one.
    EXPECT_EQ(stopSeen, (std::vector<bool>{true, false}));
}

TEST_F(RestartableThreadStop, StopRightAfterRestartReachesThePassWhenItBegins)
{
    TestWorker worker;
    Gate gate;
    std::vector<bool> stopSeen;
    worker.Body = [&](TestWorker &w) {
        gate.Pass();
        stopSeen.push_back(w.StopRequested().load());
    };
    // Repeated so that Stop lands sometimes before and sometimes after the worker has begun the
    // pass. If beginning a pass cleared the flag, some rounds would record false.
    for (int round = 0; round < 200; ++round) {
        worker.Restart();
        worker.Stop();
        // Opened only after Stop. Without the gate a quick pass could read the flag before the
        // request was made, and the test would fail at random.
        gate.Open();
        worker.WaitParked();
    }
    EXPECT_EQ(stopSeen, std::vector<bool>(200, true));
}

TEST_F(RestartableThreadFailure, EAbortEndsThePassLikeANormalOne)
{
    TestWorker worker;
    // EAbort is the silent way out of a pass: OnTerminate still fires and HandleException is not
    // called, unlike for the other exceptions tested below.
    worker.Body = [](TestWorker &) { throw EAbort(); };
    worker.Restart();
    worker.WaitParked();
    EXPECT_EQ(worker.Terminations, 1);
    EXPECT_EQ(worker.Handled.load(), 0);
    EXPECT_FALSE(worker.Busy());
}

TEST_F(RestartableThreadFailure, AFailedPassIsHandedOverFiresNoOnTerminateAndParks)
{
    TestWorker worker;
    worker.Body = [](TestWorker &w) {
        // Only the first pass throws, as Passes has already been raised to 1 by then. The second
        // pass shows that a failure leaves the worker usable.
        if (w.Passes.load() == 1)
            throw TNWException(QStringLiteral("Scan of SYS:PUBLIC"), 0x89FF);
    };
    worker.Restart();
    worker.WaitParked();
    EXPECT_EQ(worker.Handled.load(), 1);
    EXPECT_TRUE(worker.HandledOnMain.load());
    EXPECT_EQ(worker.HandledMessage, QStringLiteral("Scan of SYS:PUBLIC"));
    // A failed pass reports through HandleException instead of OnTerminate, so each pass gives one
    // of the two signals and not both.
    EXPECT_EQ(worker.Terminations, 0);
    EXPECT_FALSE(worker.Busy());

    worker.Restart();
    worker.WaitParked();
    EXPECT_EQ(worker.Passes.load(), 2);
    EXPECT_EQ(worker.Terminations, 1);
    EXPECT_EQ(worker.Handled.load(), 1);
}

// A worker class that keeps the base's handling of failures.
class PlainWorker : public TRestartableThread
{
public:
    // Needs its own Shutdown for the same reason as TestWorker: DoExecute is overridden here and
    // must stay callable until the thread has ended.
    ~PlainWorker() override { Shutdown(); }

protected:
    void DoExecute() override { throw std::runtime_error("disk gone"); }
};

TEST_F(RestartableThreadFailure, TheBaseIgnoresAFailedPassInsteadOfShowingIt)
{
    int shown = 0;
    SetThreadExceptionDisplay([&](std::exception_ptr) { ++shown; });
    PlainWorker worker;
    worker.Restart();
    ASSERT_TRUE(ServeHandOversUntil([&] { return worker.Parked(); }, 60s));
    // This differs from a plain TExThread, whose HandleException does show the exception; the
    // table of cases further down counts one display there.
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(worker.Busy());
}

// Runs Body once on its own thread, with the base's exception handling unless told otherwise.
class OneShot : public TExThread
{
public:
    std::function<void(OneShot &)> Body; // set before Start
    std::optional<bool> Accept;          // unset: the base's HandleException
    int Handled = 0;                     // main thread
    bool HandledOnMain = true;           // main thread

    ~OneShot() override { Shutdown(); }

protected:
    void Execute() override
    {
        tThreadEnd.armed = true;
        // Called without a check for an empty function, which would throw, so Body must be set
        // before Start. A OneShot that is never started may leave it unset.
        Body(*this);
    }
    bool HandleException(std::exception_ptr error) override
    {
        ++Handled;
        HandledOnMain = HandledOnMain && QThread::currentThread() == MainThread();
        // With Accept set, the base is bypassed and nothing is displayed; unset, the base both
        // displays the exception and decides the result.
        return Accept ? *Accept : TExThread::HandleException(error);
    }
};

TEST_F(ExThreadSynchronize, RunsOnTheMainThreadWhileItWaitsInWaitFor)
{
    OneShot thread;
    QThread *ranOn = nullptr;
    // Synchronize holds the worker until the main thread has run the function, so WaitFor must
    // serve hand-overs while it waits; otherwise both threads would wait for each other.
    thread.Body = [&](OneShot &t) { t.Synchronize([&] { ranOn = QThread::currentThread(); }); };
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(ranOn, MainThread());
}

TEST_F(ExThreadSynchronize, RunsOnTheMainThreadWhileItWaitsInWaitForIdle)
{
    TestWorker worker;
    Gate gate;
    std::vector<QThread *> ranOn;
    worker.Body = [&](TestWorker &w) {
        gate.Pass();
        for (int i = 0; i < 3; ++i)
            w.Synchronize([&] { ranOn.push_back(QThread::currentThread()); });
    };
    // The pass is let go from inside WaitForIdle, so its hand-overs can only be served there.
    int enabled = 0;
    // WaitForIdle calls the disabler once it finds the worker busy, and calls the returned
    // function when the wait is over. The gate is closed until then, which fixes the order without
    // any timing.
    SetMainWindowDisabler([&]() -> std::function<void()> {
        gate.Open();
        return [&] { ++enabled; };
    });
    worker.Restart();
    worker.WaitForIdle();
    EXPECT_EQ(ranOn, std::vector<QThread *>(3, MainThread()));
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(worker.Busy());
}

TEST_F(ExThreadSynchronize, IsSkippedAfterTerminateByRestartableThreadsOnly)
{
    // Each thread calls Synchronize after it was terminated during its work.
    {
        TestWorker worker;
        Gate gate;
        bool ran = false;
        worker.Body = [&](TestWorker &w) {
            gate.Pass();
            w.Synchronize([&] { ran = true; });
        };
        worker.Restart();
        gate.WaitEntered(1);
        // Terminated while held at the gate, so the flag is certainly set before Synchronize is
        // called. The function is then dropped, yet the pass ends and Busy clears.
        worker.Terminate();
        gate.Open();
        worker.WaitFor();
        EXPECT_FALSE(ran);
        EXPECT_FALSE(worker.Busy());
    }
    {
        OneShot thread;
        Gate gate;
        bool ran = false;
        thread.Body = [&](OneShot &t) {
            gate.Pass();
            t.Synchronize([&] { ran = true; });
        };
        thread.Start();
        gate.WaitEntered(1);
        thread.Terminate();
        gate.Open();
        thread.WaitFor();
        // A plain TExThread still hands the function over after Terminate, and WaitFor serves it.
        EXPECT_TRUE(ran);
    }
}

TEST_F(ExThreadSynchronize, AnExceptionIsRaisedAgainInTheWorkerUnlessHandleExceptionAcceptsIt)
{
    // Inputs first, then the expected results. In the third case exception handling is off, so
    // HandleException is not called although it would accept, and the exception goes straight back
    // to the worker.
    struct Case
    {
        bool handleExceptions;
        std::optional<bool> accept;
        int handled;
        bool raisedInWorker;
    } cases[] = {
        {true, true, 1, false},
        {true, false, 1, true},
        {false, true, 0, true},
        {true, std::nullopt, 1, false}, // the base shows it and accepts
    };
    for (const Case &c : cases) {
        int shown = 0;
        // Installed anew for each case because it refers to that round's own counter.
        SetThreadExceptionDisplay([&](std::exception_ptr) { ++shown; });
        OneShot thread;
        thread.SetHandleExceptions(c.handleExceptions);
        thread.Accept = c.accept;
        QString seenByWorker;
        thread.Body = [&](OneShot &t) {
            try {
                t.Synchronize([] { throw TNWException(QStringLiteral("Attach FS1"), 0x8801); });
            } catch (const TNWException &e) {
                seenByWorker = e.Message();
            }
        };
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(thread.Handled, c.handled);
        EXPECT_TRUE(thread.HandledOnMain);
        EXPECT_EQ(seenByWorker, c.raisedInWorker ? QStringLiteral("Attach FS1") : QString());
        // Only the base's handler displays anything, so just the case with Accept unset expects a
        // display, and there it is one.
        EXPECT_EQ(shown, c.accept.has_value() ? 0 : c.handled);
    }
}

TEST_F(ExThreadSynchronize, AnExceptionEscapingTheWorkIsHandedToTheMainThread)
{
    OneShot thread;
    thread.Accept = true;
    thread.Body = [](OneShot &) { throw TNWException(QStringLiteral("Read"), 0x89A1); };
    thread.Start();
    // The exception leaves Execute with no Synchronize around it, so there is no caller to raise
    // it in again; WaitFor serves its hand-over to HandleException.
    thread.WaitFor();
    EXPECT_EQ(thread.Handled, 1);
    EXPECT_TRUE(thread.HandledOnMain);
}

TEST_F(ThreadStopAndWait, OnAnIdleWorkerReturnsAtOnceWithoutTouchingTheWindow)
{
    int disabled = 0;
    SetMainWindowDisabler([&]() -> std::function<void()> {
        ++disabled;
        return {};
    });
    SetThreadWaitPrompt([] {
        ADD_FAILURE() << "asked";
        return TThreadWaitAnswer::Retry;
    });
    TestWorker worker;
    worker.WaitForIdle(); // never started
    worker.Restart();
    worker.WaitParked();
    worker.WaitForIdle();
    // Neither a worker that was never started nor a parked one may cause the window to be
    // disabled, since there is nothing to wait for.
    EXPECT_EQ(disabled, 0);
}

TEST_F(ThreadStopAndWait, AsksAfter40SecondsThenAfterEvery20AndAbortEndsTheProcess)
{
    constexpr auto kStep = 1001ms; // one reading more than a WaitBusy slice: no real waiting
    SteppingClock clock(kStep);
    SetTickSource([&] { return Ticks(clock.Read()); });

    TestWorker worker;
    Gate gate;
    worker.Body = [&](TestWorker &) { gate.Pass(); };

    std::vector<std::chrono::milliseconds> askedAt;
    SetThreadWaitPrompt([&] {
        askedAt.push_back(clock.Elapsed());
        // The time is stored before the answer is chosen, so the size is 1 at the first question.
        // The first two answers are Retry and the third is Abort.
        return askedAt.size() < 3 ? TThreadWaitAnswer::Retry : TThreadWaitAnswer::Abort;
    });
    std::vector<int> exits;
    // Recording the code instead of ending the process lets WaitForIdle return, so the state after
    // an abort can be checked.
    SetProcessExit([&](int code) { exits.push_back(code); });
    std::vector<bool> windowEnabled;
    SetMainWindowDisabler([&]() -> std::function<void()> {
        windowEnabled.push_back(false);
        return [&] { windowEnabled.push_back(true); };
    });

    worker.Restart();
    worker.WaitForIdle();
    gate.Open(); // whatever comes below, the worker must be able to end

    ASSERT_EQ(askedAt.size(), 3u);
    // Each limit is passed by less than one round of the wait (three clock readings).
    const auto slack = 4 * kStep;
    // With a step of 1001 ms the slack is 4004 ms, so the first question must come after 40000 ms
    // and no later than 44004 ms. Later questions are measured from the one before, not from the
    // start.
    EXPECT_GT(askedAt[0], 40000ms);
    EXPECT_LE(askedAt[0], 40000ms + slack);
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(askedAt[i] - askedAt[i - 1], 20000ms) << i;
        EXPECT_LE(askedAt[i] - askedAt[i - 1], 20000ms + slack) << i;
    }
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(exits[0], 0);
    // The window is enabled again on the abort path too, exactly once.
    EXPECT_EQ(windowEnabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(worker.Terminated());
    EXPECT_TRUE(worker.StopRequested().load());

    worker.WaitFor();
    // A pass that ends after the worker was terminated fires no OnTerminate. This can be checked
    // only after WaitFor, when the thread has ended.
    EXPECT_EQ(worker.Terminations, 0);
}

TEST_F(ThreadStopAndWait, WithoutAPromptItWaitsOn)
{
    SteppingClock clock(1001ms);
    TestWorker worker;
    Gate gate;
    worker.Body = [&](TestWorker &) { gate.Pass(); };
    clock.OnRead = [&](std::chrono::milliseconds elapsed) {
        // The range is one step wide, so exactly one reading falls in it: 120 * 1001 = 120120 ms.
        // The gate is opened once, well past the limits at which a prompt would have been shown.
        if (elapsed > 120000ms && elapsed <= 120000ms + 1001ms)
            gate.Open();
    };
    SetTickSource([&] { return Ticks(clock.Read()); });

    worker.Restart();
    worker.WaitForIdle();
    EXPECT_FALSE(worker.Busy());
    EXPECT_GT(clock.Elapsed(), 120000ms);
    EXPECT_FALSE(worker.Terminated());
}

TEST_F(ExThreadLife, DestroyingAParkedWorkerEndsAndJoinsItsSystemThread)
{
    // The counter covers the whole test program, so only the difference from here on means
    // anything.
    const int ended = gThreadsEnded.load();
    {
        TestWorker worker;
        worker.Restart();
        worker.WaitParked();
        // A parked worker keeps its system thread alive, so nothing may have ended yet.
        EXPECT_EQ(gThreadsEnded.load(), ended);
    }
    // Exact right after the block, because a join returns only when the thread's local storage has
    // been torn down.
    EXPECT_EQ(gThreadsEnded.load(), ended + 1);
}

TEST_F(ExThreadLife, DestroyingARunningWorkerStopsItServesItsHandOversAndJoinsIt)
{
    const int ended = gThreadsEnded.load();
    // The gate and both flags are declared outside the block so that they outlive the worker,
    // whose destructor still lets Body run to its end.
    Gate gate;
    bool served = false;
    bool stopSeen = false;
    {
        TestWorker worker;
        // Destruction terminates the worker, and a restartable thread then skips Synchronize by
        // default. Switched off here so that the hand-over made during destruction can be
        // observed.
        worker.SetSkipSyncWhenTerminated(false);
        worker.Body = [&](TestWorker &w) {
            gate.Pass();
            // Nothing but the destructor requests the stop, so the pass is certain to be still
            // running when the block is left.
            while (!w.StopRequested().load())
                std::this_thread::yield();
            stopSeen = true;
            w.Synchronize([&] { served = QThread::currentThread() == MainThread(); });
        };
        worker.Restart();
        gate.WaitEntered(1);
        gate.Open();
    }
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(served);
    EXPECT_EQ(gThreadsEnded.load(), ended + 1);
}

TEST_F(ExThreadLife, CountAndNamesFollowCreationAndDestruction)
{
    // Taken as a starting point because other threads of the library may already be listed.
    const int base = ExThreadCount();
    const QStringList before = ExThreadNames();
    auto first = std::make_unique<TestWorker>();
    auto second = std::make_unique<OneShot>();
    EXPECT_EQ(ExThreadCount(), base + 2);
    EXPECT_EQ(first->Name(), QStringLiteral("Generic Restartable Thread"));
    EXPECT_EQ(second->Name().size(), 8);
    first->SetName(QStringLiteral("File List Thread"));
    // Names are listed in order of creation, and a later SetName changes the entry in place.
    EXPECT_EQ(ExThreadNames(),
              before + QStringList({QStringLiteral("File List Thread"), second->Name()}));
    first.reset();
    EXPECT_EQ(ExThreadCount(), base + 1);
    // Destroying the first worker removes only its own entry, although a newer one follows it in
    // the list.
    EXPECT_EQ(ExThreadNames(), before + QStringList(second->Name()));
    second.reset();
    EXPECT_EQ(ExThreadCount(), base);
    EXPECT_EQ(ExThreadNames(), before);
}

} // namespace
