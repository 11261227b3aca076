#pragma once
// Long file work as a job: the work (a copy, move, delete, purge or a change of properties)
// runs on a worker thread of its own while the main thread goes on painting and answering.
// What the work shows reaches the main thread by queued calls, at most every 300 ms; each
// question it asks runs on the main thread while the worker waits for the answer (only the
// worker ever waits); Abort sets a flag the work reads between items. What the work raised is
// raised again on the main thread once the worker has ended.
// Threads: the job is made, started, waited for and destroyed on the main thread; Abort,
// Aborted and Changed from any thread; RunOnMainThread from any thread.

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

class QTimer;

namespace filemgr {

// True on the application's thread (and when there is no application).
bool OnMainThread();

// Runs Call on the main thread and returns when it has run; on the main thread it simply calls
// it. What Call raised is raised again here. A worker calls it only while the main thread runs
// an event loop (a job's dialog or Wait), which every job guarantees.
void RunOnMainThread(const std::function<void()> &Call);

// An object a worker uses that must live on the main thread (a question dialog): made at its
// first use, used and freed there, each use waited for.
template <typename T> class TMainThreadObject
{
public:
    using TMake = std::function<std::unique_ptr<T>()>;
    explicit TMainThreadObject(TMake Make) : FMake(std::move(Make)) {}
    ~TMainThreadObject()
    {
        if (FObject)
            RunOnMainThread([this] { FObject.reset(); });
    }
    TMainThreadObject(const TMainThreadObject &) = delete;
    TMainThreadObject &operator=(const TMainThreadObject &) = delete;

    template <typename Use> auto Call(Use use)
    {
        using TResult = decltype(use(std::declval<T &>()));
        if constexpr (std::is_void_v<TResult>) {
            RunOnMainThread([&] { use(Object()); });
        } else {
            TResult result{};
            RunOnMainThread([&] { result = use(Object()); });
            return result;
        }
    }

private:
    T &Object()
    {
        if (!FObject)
            FObject = FMake();
        return *FObject;
    }

    TMake FMake;
    std::unique_ptr<T> FObject; // made, used and freed on the main thread
};

class TFileJob : public QObject
{
    Q_OBJECT

public:
    static constexpr int RepaintInterval = 300; // ms

    explicit TFileJob(QObject *Parent = nullptr);
    // Waits for a work still running (see Wait).
    ~TFileJob() override;

    // Main thread: starts Work on a new worker thread and returns at once. Finished is emitted
    // on the main thread when it has ended. Clears the abort flag.
    void Start(std::function<void()> Work);
    // Main thread: runs an event loop until the work has ended, serving its questions and
    // progress; at once when no work runs.
    void Wait();
    // Main thread: Start and Wait, then raises again what the work raised.
    void Run(std::function<void()> Work);
    // Raises again, once, what the ended work raised.
    void RethrowFailure();

    // The work started and has not ended yet.
    bool Running() const { return FRunning; }
    std::exception_ptr Failure() const { return FFailure; }

    // Any thread: asks the work to stop at its next look at the flag.
    void Abort() { FAborted.store(true); }
    bool Aborted() const { return FAborted.load(); }
    void ClearAbort() { FAborted.store(false); }

    // Any thread: what the work shows has changed. Show follows on the main thread, at once when
    // the last one is 300 ms ago, else when those 300 ms are over; changes meanwhile go with it.
    void Changed();
    // Main thread: emits Show now.
    void ShowNow();

Q_SIGNALS:
    // Main thread: put what the work shows into the window.
    void Show();
    // Main thread: the work has ended (Show has been emitted once more just before).
    void Finished();

private:
    void Ended();
    void ShowWhenDue();

    std::thread FWorker;
    std::exception_ptr FFailure;
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FShowPending{false};
    QElapsedTimer FLastShow; // main thread
    QTimer *FShowTimer;      // main thread
    bool FRunning = false;   // main thread
};

} // namespace filemgr
