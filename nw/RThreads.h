#pragma once
// Restartable worker threads that run their work in passes, and the hooks of stop-and-wait.
// Threads: main creates, waits, destroys; DoExecute on the worker; Restart, Stop, Busy: any.

#include "nw/ExThreads.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace nw {

// Stop-and-wait measures its waits by the library's tick count (TickCount in NwClient.h),
// which tests replace to move time on without waiting.

// What the user answers when a worker does not become idle in time.
enum class TThreadWaitAnswer { Abort, Retry };
// The question asked on the main thread; with none installed the wait simply goes on.
using ThreadWaitPrompt = std::function<TThreadWaitAnswer()>;
ThreadWaitPrompt SetThreadWaitPrompt(ThreadWaitPrompt prompt);
// Disables the application's main window for a stop-and-wait and returns what enables it
// again (empty when there was nothing to disable).
using MainWindowDisabler = std::function<std::function<void()>()>;
MainWindowDisabler SetMainWindowDisabler(MainWindowDisabler disabler);
// Ends the process after the user chose Abort; a program's hook does not return. The default
// flushes the standard streams and ends at once: the worker that hangs may hold locks that an
// orderly exit would wait for.
using ProcessExit = std::function<void(int exitCode)>;
ProcessExit SetProcessExit(ProcessExit exit);
// Ends the process with exitCode through that hook (the user chose to give up).
void EndProcess(int exitCode);

// One pass of work per Restart. The system thread starts with the first Restart and parks
// between passes; a class whose DoExecute uses its own members calls Shutdown() first in its
// destructor, because this destructor runs after those members are gone.
class TRestartableThread : public TExThread
{
public:
    TRestartableThread();
    ~TRestartableThread() override;

    // Asks for a pass and sets Busy. A Restart during a pass makes exactly one more pass follow,
    // however often it comes. Does nothing once the thread is terminated. True when the pass was
    // asked for: a short pass may be over, and Busy false again, by the time this returns.
    virtual bool Restart();
    // Asks the running pass, and one already asked for, to end early (StopRequested); does
    // nothing while the thread is idle.
    virtual void Stop();
    // Also raises StopRequested, so that a pass that polls only that flag ends too.
    void Terminate() override;

    // A pass has been asked for or is running; cleared before OnTerminate runs, so that an
    // owner may restart from there.
    bool Busy() const { return FBusy.load(); }
    // Set by Stop, cleared when a pass starts that was asked for after the last Stop. A pass,
    // and code it calls, polls it and ends early.
    const std::atomic<bool> &StopRequested() const { return FStopRequested; }
    // The system thread waits for a restart, or was never started.
    bool Parked() const;

    // Waits while Busy, at most timeout by the thread clock; when the application is ending it
    // stops the pass and gives it a quarter of a second.
    void WaitBusy(std::chrono::milliseconds timeout);
    // Main thread: waits until the thread is idle with the main window disabled, serving the
    // worker's hand-overs. After 40 s, and then every further 20 s, asks whether to go on
    // waiting; Abort ends the process.
    void WaitForIdle();

protected:
    // One pass of work, on the worker. EAbort ends it like a normal return; any other exception
    // is handed to HandleException and the pass counts as failed (no OnTerminate).
    virtual void DoExecute() = 0;
    // Ignores the exception: a pass's failure ends the pass quietly.
    bool HandleException(std::exception_ptr error) override;
    bool IdleLocked() const override;

private:
    void Execute() final;
    bool RunPass();
    void AbortApplication();

    bool FRestartPending = false;            // FLock
    bool FStopNextPass = false;              // FLock: a Stop came after the last Restart
    bool FParked = false;                    // FLock
    bool FLoopEnded = false;                 // FLock: no pass will run any more
    std::atomic<bool> FBusy{false};          // written under FLock
    std::atomic<bool> FStopRequested{false}; // written under FLock
};

} // namespace nw
