#pragma once
// Worker thread objects that run methods on the main thread, and their hand-over.
// Threads: main creates, destroys, starts, names, waits; the worker Synchronizes; others: any.

#include "nw/uNWError.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace nw {

// Ends a pass or an operation without anything being shown: the worker treats it as a normal
// end of its work.
class EAbort : public Exception
{
public:
    EAbort();
};

class TExThread;
class THandOver;

// Live thread objects: created and not yet destroyed. The console waits at closing while any
// is alive.
int ExThreadCount();
// Names of the live thread objects, in order of creation. Main thread.
QStringList ExThreadNames();

// Waits on the main thread until the thread ends a pass (or its work), becomes idle, or the
// timeout in real time has passed, serving workers' hand-overs meanwhile; on another
// thread it waits plainly. Returns whether the thread signalled before the time ran out.
bool WaitThreadDone(TExThread &thread, std::chrono::milliseconds timeout);

// Main thread: runs a local event loop, serving workers' hand-overs, until done() holds or the
// timeout (real time) has passed. done() is checked again whenever a worker changes state or a
// hand-over has run. Returns done().
bool ServeHandOversUntil(const std::function<bool()> &done,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// True once the program said it is ending, or while Qt closes the application down: workers
// then stop between passes and Synchronize no longer raises in the worker. The setter answers
// what the program had said before, whatever Qt is doing.
bool ApplicationTerminating();
bool SetApplicationTerminating(bool terminating);

// How TExThread::HandleException shows an exception; the default logs it.
using ThreadExceptionDisplay = std::function<void(std::exception_ptr)>;
ThreadExceptionDisplay SetThreadExceptionDisplay(ThreadExceptionDisplay display);

// A system thread (std::thread) with a main-thread hand-over. The system thread begins with
// Start; a class whose Execute uses its own members calls Shutdown() first in its destructor,
// because the base destructor runs after those members are gone. A thread object is never
// destroyed from inside its own hand-over (its worker waits for that very call to return).
class TExThread
{
public:
    TExThread();
    virtual ~TExThread();
    TExThread(const TExThread &) = delete;
    TExThread &operator=(const TExThread &) = delete;

    // Starts the system thread running Execute; later calls do nothing.
    void Start();

    // Worker: runs method on the main thread and waits for it. On the main thread it simply
    // calls it. Skipped when SkipSyncWhenTerminated is set and the thread is terminated. An
    // exception of method that HandleException does not accept is raised again here.
    void Synchronize(const std::function<void()> &method);

    // Asks the work to end; Execute polls Terminated().
    virtual void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Execute has returned and the end of the thread has been handed over.
    bool Finished() const;

    // Waits until the system thread's work has ended (at once when it never started), serving
    // hand-overs when called on the main thread, and answers ReturnValue.
    int WaitFor();
    // Main thread: terminates, waits for the system thread while serving hand-overs, and joins
    // it. Later calls do nothing.
    void Shutdown();

    const QString &Name() const { return FName; }
    void SetName(const QString &name);

    bool HandleExceptions() const { return FHandleExceptions.load(); }
    void SetHandleExceptions(bool value) { FHandleExceptions.store(value); }
    bool SkipSyncWhenTerminated() const { return FSkipSyncWhenTerminated.load(); }
    void SetSkipSyncWhenTerminated(bool value) { FSkipSyncWhenTerminated.store(value); }

    // Called with this thread on the main thread by DoTerminate. Main thread only.
    std::function<void(TExThread &)> OnTerminate;

protected:
    // The thread's work, on the worker.
    virtual void Execute() = 0;
    // Worker: hands the OnTerminate call to the main thread unless the application is ending.
    virtual void DoTerminate();
    // Main thread: offered an exception of a synchronous method (or of the work); true drops it.
    // The base shows it through the exception display and accepts it.
    virtual bool HandleException(std::exception_ptr error);

    // Worker: hands an exception to HandleException on the main thread; never raises.
    void HandOverException(std::exception_ptr error);
    void SetReturnValue(int value) { FReturnValue.store(value); }

    // Under FLock: nothing runs now that WaitThreadDone should wait for.
    virtual bool IdleLocked() const;
    // Under FLock, worker: a pass or the work has ended; NotifyStateChanged follows outside it.
    void SignalDoneLocked() { FDoneSignal = true; }
    // Worker, FLock free: wakes threads waiting on FCond and the main thread's local loops.
    void NotifyStateChanged();
    // Waits until pred (checked under FLock) holds or timeout passes: on the main thread through
    // ServeHandOversUntil, elsewhere on FCond.
    bool WaitUntil(const std::function<bool()> &pred,
                   std::optional<std::chrono::milliseconds> timeout);
    // Whether the system thread was started; under FLock.
    bool StartedLocked() const { return FStarted; }

    // One lock and condition for starting, parking, restarting, stopping and ending, so that a
    // decision of the worker and a request of the owner never pass each other.
    mutable std::mutex FLock;
    std::condition_variable FCond;
    // DoTerminate once more when Execute returns; restartable threads mark passes instead.
    bool FTerminateAtExit = true;

private:
    friend bool WaitThreadDone(TExThread &thread, std::chrono::milliseconds timeout);
    friend class THandOver;

    void ThreadMain();
    void RunHandOver();
    bool WaitDone(std::chrono::milliseconds timeout);

    std::thread FThread; // started and joined under Start/Shutdown
    QString FName;       // main thread
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FHandleExceptions{true};
    std::atomic<bool> FSkipSyncWhenTerminated{false};
    std::atomic<int> FReturnValue{0};
    bool FStarted = false;                              // FLock
    bool FFinished = false;                             // FLock
    bool FDoneSignal = false;                           // FLock
    const std::function<void()> *FSyncMethod = nullptr; // FLock; the worker's, while it waits
    bool FSyncServed = false;                           // FLock
    std::exception_ptr FSyncFailure;                    // FLock
    bool FShutDown = false;                             // main thread
    THandOver *FHandOver = nullptr;                     // outlives every live thread object
};

} // namespace nw
