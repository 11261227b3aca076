/*
 * Runs a worker thread that performs one pass per request and sleeps between passes, and lets the
 * main thread wait for it with a way out for the user. Restart, Stop and Terminate only set flags
 * under FLock; Execute, on the worker, reads them between passes and the pass itself polls
 * StopRequested. WaitForIdle waits in slices through WaitBusy, handles application events, and
 * asks the installed prompt when the wait grows long. If the user gives up, the process ends
 * through EndProcess.
 */
#include "nw/RThreads.h"

#include "nw/Hook.h"
#include "nw/NwClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace nw {
namespace {

Q_LOGGING_CATEGORY(lcThreads, "nw.threads")

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kFirstPromptAfter = 40000ms;
constexpr std::chrono::milliseconds kNextPromptAfter = 20000ms;

THook<ThreadWaitPrompt> gPrompt;
THook<MainWindowDisabler> gDisabler;
THook<ProcessExit> gExit;

// Enables the main window again on every way out of the wait.
class TWindowReenabler
{
public:
    explicit TWindowReenabler(std::function<void()> enable) : FEnable(std::move(enable)) {}
    ~TWindowReenabler()
    {
        if (FEnable)
            FEnable();
    }
    TWindowReenabler(const TWindowReenabler &) = delete;
    TWindowReenabler &operator=(const TWindowReenabler &) = delete;

private:
    std::function<void()> FEnable;
};

// Turns the tick count into a time point, so that the waits below follow a replaced tick source
// instead of the real clock.
std::chrono::steady_clock::time_point ThreadClockNow()
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(TickCount()));
}

} // namespace

ThreadWaitPrompt SetThreadWaitPrompt(ThreadWaitPrompt prompt)
{
    return gPrompt.Set(std::move(prompt));
}

MainWindowDisabler SetMainWindowDisabler(MainWindowDisabler disabler)
{
    return gDisabler.Set(std::move(disabler));
}

ProcessExit SetProcessExit(ProcessExit exit)
{
    return gExit.Set(std::move(exit));
}

TRestartableThread::TRestartableThread()
{
    SetSkipSyncWhenTerminated(true);
    FTerminateAtExit = false;
    SetName(QStringLiteral("Generic Restartable Thread"));
    // No priority is raised: std::thread has no portable priority, and the passes wait on the
    // network far more than they compute.
}

TRestartableThread::~TRestartableThread()
{
    // Cleared before Shutdown, so that a pass ending during destruction does not call back into
    // the owner.
    OnTerminate = nullptr;
    Shutdown();
}

bool TRestartableThread::Restart()
{
    {
        std::lock_guard lock(FLock);
        // After the loop has ended nobody would serve the request, and Busy would stay true for
        // good.
        if (Terminated() || FLoopEnded)
            return false;
        FRestartPending = true;
        // Withdraws an earlier Stop for the coming pass only. FStopRequested is left alone, so
        // after Stop and then Restart during a pass, the running pass still ends early and the
        // next one starts with the flag down.
        FStopNextPass = false;
        FBusy.store(true);
    }
    FCond.notify_all();
    // Called on each Restart although only the first one has a thread to start.
    Start();
    return true;
}

void TRestartableThread::Stop()
{
    std::lock_guard lock(FLock);
    if (!FBusy.load())
        return;
    // Two flags are needed because Execute overwrites FStopRequested when a pass starts. With
    // Restart and then Stop before the worker wakes, FStopNextPass carries the stop over, and that
    // pass begins with StopRequested already true.
    FStopRequested.store(true);
    FStopNextPass = true;
}

void TRestartableThread::Terminate()
{
    {
        std::lock_guard lock(FLock);
        FStopRequested.store(true);
    }
    TExThread::Terminate();
}

bool TRestartableThread::Parked() const
{
    std::lock_guard lock(FLock);
    // FParked stays true until the worker has actually woken, so a pending restart has to be ruled
    // out as well.
    return !StartedLocked() || (FParked && !FRestartPending);
}

bool TRestartableThread::IdleLocked() const
{
    return !FBusy.load();
}

bool TRestartableThread::HandleException(std::exception_ptr)
{
    return true;
}

void TRestartableThread::Execute()
{
    std::unique_lock lock(FLock);
    for (;;) {
        // The park decision and Restart share FLock: a restart that comes as a pass ends is
        // either seen here or wakes the wait below.
        if (!FRestartPending && !Terminated()) {
            FParked = true;
            // FLock is released for the notification, so a listener may call methods that take it,
            // such as Parked(). A Restart in this gap is not lost: the wait tests its condition
            // before it sleeps.
            lock.unlock();
            NotifyStateChanged();
            lock.lock();
            FCond.wait(lock, [this] { return FRestartPending || Terminated(); });
            FParked = false;
        }
        if (Terminated() || ApplicationTerminating())
            break;
        // Cleared before the pass runs, so a Restart during the pass sets it again. Three of them
        // during one pass still leave one flag, hence one further pass.
        FRestartPending = false;
        FStopRequested.store(FStopNextPass);
        lock.unlock();

        const bool completed = RunPass();

        lock.lock();
        // Stays true when a restart came during the pass, so a waiter does not take the gap
        // between two passes for idleness.
        FBusy.store(FRestartPending);
        SignalDoneLocked();
        lock.unlock();
        NotifyStateChanged();
        // OnTerminate marks passes that ended normally or by EAbort; a failed pass has already
        // been handed over.
        if (completed && !Terminated()) {
            // Runs without FLock and after Busy was updated, so the handler may call Restart; the
            // loop finds the request at its top. Exceptions are caught here because one that
            // escaped would end the loop.
            try {
                DoTerminate();
            } catch (const EAbort &) {
            } catch (...) {
                HandOverException(std::current_exception());
            }
        }
        lock.lock();
    }
    // Set together with the other flags under FLock: later Restarts are refused, a request that
    // was still pending is dropped, and waiters see the thread idle.
    FLoopEnded = true;
    FRestartPending = false;
    FBusy.store(false);
    SignalDoneLocked();
}

bool TRestartableThread::RunPass()
{
    if (Terminated())
        return true;
    try {
        DoExecute();
    } catch (const EAbort &) {
    } catch (...) {
        HandOverException(std::current_exception());
        return false;
    }
    return true;
}

void TRestartableThread::WaitBusy(std::chrono::milliseconds timeout)
{
    const auto since = ThreadClockNow();
    while (Busy() && !Terminated()) {
        // Tested only between the short waits, so the return can come somewhat later than timeout.
        if (ThreadClockNow() - since > timeout)
            return;
        if (ApplicationTerminating()) {
            Stop();
            WaitThreadDone(*this, 250ms);
            return;
        }
        WaitThreadDone(*this, 50ms);
    }
}

void TRestartableThread::WaitForIdle()
{
    if (!Busy())
        return;
    const MainWindowDisabler disabler = gDisabler.Get();
    // Created after the Busy test, so an idle thread does not make the window flicker, and before
    // the loop, so each return below enables the window again.
    const TWindowReenabler reenabler(disabler ? disabler() : std::function<void()>());

    const auto waiting = [this] { return Busy() && !Terminated() && !ApplicationTerminating(); };
    auto since = ThreadClockNow();
    auto limit = kFirstPromptAfter;
    bool toldNoPrompt = false;
    while (waiting()) {
        WaitBusy(1000ms);
        if (!waiting())
            break;
        // The first prompt comes at the first check past 40 s. If the user answers Retry at 41 s,
        // the count starts anew from the answer and the next prompt comes once 61 s have passed;
        // time spent in the prompt itself does not count.
        if (ThreadClockNow() - since <= limit) {
            QCoreApplication::processEvents();
            continue;
        }
        const ThreadWaitPrompt prompt = gPrompt.Get();
        if (!prompt) {
            // Warns once per wait, not at each further limit.
            if (!toldNoPrompt)
                qCWarning(lcThreads).noquote()
                    << Name() << "is still busy; no prompt installed, waiting on";
            toldNoPrompt = true;
        } else if (prompt() == TThreadWaitAnswer::Abort) {
            AbortApplication();
            return;
        }
        since = ThreadClockNow();
        limit = kNextPromptAfter;
    }
}

void TRestartableThread::AbortApplication()
{
    qCCritical(lcThreads).noquote() << "Waiting for" << Name() << "was aborted; ending the process";
    // Only matters when the exit hook returns (tests): the worker should still end.
    Terminate();
    EndProcess(EXIT_FAILURE);
}

void EndProcess(int exitCode)
{
    const ProcessExit exit = gExit.Get();
    if (exit) {
        exit(exitCode);
        return;
    }
    // _Exit runs no exit handlers or static destructors and need not flush streams, so buffered
    // output is written out first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace nw
