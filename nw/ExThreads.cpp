#include "nw/ExThreads.h"

#include "nw/Hook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace nw {

// Lives in the main thread from the creation of the first live thread object to the
// destruction of the last. Workers post Serve to it: to have their synchronous method run, or
// only to wake the main thread's local loops after a change of state.
class THandOver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public Q_SLOTS:
    void Serve();

Q_SIGNALS:
    void Woken();
};

namespace {

Q_LOGGING_CATEGORY(lcThreads, "nw.threads")

// Workers whose synchronous method waits for the main thread, oldest first. Each entry comes
// with one posted Serve, so the queue never outlives its calls.
std::mutex gQueueLock; // guards gPending
std::deque<TExThread *> gPending;

// Main thread only: the hand-over object and the live thread objects.
THandOver *gHandOver = nullptr;
std::vector<TExThread *> gLive;
std::atomic<int> gLiveCount{0};
std::atomic<unsigned> gSerial{0};

// Written by the first thread object, before any system thread exists.
std::atomic<std::thread::id> gMainThread;

std::atomic<bool> gTerminating{false};

THook<ThreadExceptionDisplay> gExceptionDisplay;

bool IsMainThread()
{
    return std::this_thread::get_id() == gMainThread.load();
}

// Posted rather than invoked with a functor: the request itself travels under gQueueLock and
// the thread's lock, so every value a worker hands over is ordered by locks of our own.
void PostServe(THandOver *handOver)
{
    QMetaObject::invokeMethod(handOver, "Serve", Qt::QueuedConnection);
}

QString DescribeException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace

void THandOver::Serve()
{
    TExThread *thread = nullptr;
    {
        std::lock_guard lock(gQueueLock);
        if (!gPending.empty()) {
            thread = gPending.front();
            gPending.pop_front();
        }
    }
    if (thread)
        thread->RunHandOver();
    Q_EMIT Woken();
}

EAbort::EAbort() : Exception(QCoreApplication::translate("ExThreads", "Operation aborted")) {}

int ExThreadCount()
{
    return gLiveCount.load();
}

QStringList ExThreadNames()
{
    QStringList names;
    for (const TExThread *thread : gLive)
        names << thread->Name();
    return names;
}

bool WaitThreadDone(TExThread &thread, std::chrono::milliseconds timeout)
{
    return thread.WaitDone(timeout);
}

bool ServeHandOversUntil(const std::function<bool()> &done,
                         std::optional<std::chrono::milliseconds> timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = timeout ? Clock::now() + *timeout : Clock::time_point{};
    while (!done()) {
        std::chrono::milliseconds left{0};
        if (timeout) {
            left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
        }
        // A wake posted between done() and exec() waits in the queue and ends this loop at
        // once, so no change of state is missed.
        QEventLoop loop;
        if (gHandOver)
            QObject::connect(gHandOver, &THandOver::Woken, &loop, &QEventLoop::quit);
        QTimer timer;
        if (timeout) {
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(left);
        }
        loop.exec();
    }
    return true;
}

bool ApplicationTerminating()
{
    return gTerminating.load() || QCoreApplication::closingDown();
}

bool SetApplicationTerminating(bool terminating)
{
    return gTerminating.exchange(terminating);
}

ThreadExceptionDisplay SetThreadExceptionDisplay(ThreadExceptionDisplay display)
{
    return gExceptionDisplay.Set(std::move(display));
}

TExThread::TExThread()
{
    Q_ASSERT_X(QCoreApplication::instance() &&
                   QThread::currentThread() == QCoreApplication::instance()->thread(),
               "TExThread", "thread objects are created on the main thread of the application");
    if (!gHandOver) {
        gMainThread.store(std::this_thread::get_id());
        gHandOver = new THandOver;
    }
    FHandOver = gHandOver;
    gLiveCount.fetch_add(1);
    FName = QStringLiteral("%1").arg(gSerial.fetch_add(1) + 1, 8, 16, QLatin1Char('0')).toUpper();
    gLive.push_back(this);
}

TExThread::~TExThread()
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "TExThread",
               "thread objects are destroyed on the main thread of the application");
    Shutdown();
    gLive.erase(std::remove(gLive.begin(), gLive.end(), this), gLive.end());
    // The system thread is joined, so no request of this object is queued or running.
    if (gLiveCount.fetch_sub(1) == 1) {
        delete gHandOver;
        gHandOver = nullptr;
    }
}

void TExThread::Start()
{
    std::lock_guard lock(FLock);
    if (FStarted || Terminated())
        return;
    FStarted = true;
    FThread = std::thread([this] { ThreadMain(); });
}

void TExThread::ThreadMain()
{
    try {
        Execute();
    } catch (const EAbort &) {
    } catch (...) {
        HandOverException(std::current_exception());
    }
    if (FTerminateAtExit) {
        try {
            DoTerminate();
        } catch (...) {
            HandOverException(std::current_exception());
        }
    }
    {
        std::lock_guard lock(FLock);
        FFinished = true;
        FDoneSignal = true;
    }
    NotifyStateChanged();
}

void TExThread::Synchronize(const std::function<void()> &method)
{
    if (!method || (Terminated() && SkipSyncWhenTerminated()))
        return;
    if (IsMainThread()) {
        method();
        return;
    }
    {
        std::lock_guard lock(FLock);
        FSyncMethod = &method;
        FSyncServed = false;
        FSyncFailure = nullptr;
    }
    {
        std::lock_guard lock(gQueueLock);
        gPending.push_back(this);
    }
    PostServe(FHandOver);
    std::exception_ptr failure;
    {
        std::unique_lock lock(FLock);
        FCond.wait(lock, [this] { return FSyncServed; });
        FSyncMethod = nullptr;
        failure = std::exchange(FSyncFailure, nullptr);
    }
    if (failure && !ApplicationTerminating())
        std::rethrow_exception(failure);
}

void TExThread::RunHandOver()
{
    const std::function<void()> *method = nullptr;
    {
        std::lock_guard lock(FLock);
        method = FSyncMethod;
    }
    std::exception_ptr failure;
    // Checked again here: Terminate may have come while the request waited in the queue.
    if (method && !(Terminated() && SkipSyncWhenTerminated())) {
        try {
            (*method)();
        } catch (...) {
            // A terminated thread's worker no longer wants to hear about its calls.
            if (!Terminated()) {
                failure = std::current_exception();
                bool accepted = false;
                if (HandleExceptions()) {
                    try {
                        accepted = HandleException(failure);
                    } catch (...) {
                        accepted = false;
                    }
                }
                if (accepted)
                    failure = nullptr;
            }
        }
    }
    {
        std::lock_guard lock(FLock);
        FSyncFailure = failure;
        FSyncServed = true;
    }
    FCond.notify_all();
}

void TExThread::HandOverException(std::exception_ptr error)
{
    try {
        Synchronize([this, &error] { HandleException(error); });
    } catch (...) {
        // HandleException itself failed: the main thread has seen it, the worker goes on.
    }
}

void TExThread::Terminate()
{
    {
        std::lock_guard lock(FLock);
        FTerminated.store(true);
    }
    FCond.notify_all();
}

bool TExThread::Finished() const
{
    std::lock_guard lock(FLock);
    return FFinished;
}

int TExThread::WaitFor()
{
    WaitUntil([this] { return !FStarted || FFinished; }, std::nullopt);
    return FReturnValue.load();
}

void TExThread::Shutdown()
{
    if (FShutDown)
        return;
    FShutDown = true;
    Terminate();
    bool started = false;
    {
        std::lock_guard lock(FLock);
        started = FStarted;
    }
    if (!started)
        return;
    WaitUntil([this] { return FFinished; }, std::nullopt);
    FThread.join();
}

void TExThread::SetName(const QString &name)
{
    FName = name;
}

void TExThread::DoTerminate()
{
    if (ApplicationTerminating())
        return;
    Synchronize([this] {
        if (OnTerminate)
            OnTerminate(*this);
    });
}

bool TExThread::HandleException(std::exception_ptr error)
{
    if (const ThreadExceptionDisplay display = gExceptionDisplay.Get())
        display(error);
    else
        qCWarning(lcThreads).noquote()
            << "Exception in thread" << FName << ":" << DescribeException(error);
    return true;
}

bool TExThread::IdleLocked() const
{
    return !FStarted || FFinished;
}

void TExThread::NotifyStateChanged()
{
    FCond.notify_all();
    PostServe(FHandOver);
}

bool TExThread::WaitUntil(const std::function<bool()> &pred,
                          std::optional<std::chrono::milliseconds> timeout)
{
    if (IsMainThread()) {
        return ServeHandOversUntil(
            [this, &pred] {
                std::lock_guard lock(FLock);
                return pred();
            },
            timeout);
    }
    std::unique_lock lock(FLock);
    if (!timeout) {
        FCond.wait(lock, pred);
        return true;
    }
    return FCond.wait_for(lock, *timeout, pred);
}

bool TExThread::WaitDone(std::chrono::milliseconds timeout)
{
    const bool signalled = WaitUntil([this] { return FDoneSignal || IdleLocked(); }, timeout);
    std::lock_guard lock(FLock);
    FDoneSignal = false;
    return signalled;
}

} // namespace nw

#include "ExThreads.moc"
