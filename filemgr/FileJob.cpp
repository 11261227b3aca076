#include "filemgr/FileJob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace filemgr {

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThread(const std::function<void()> &Call)
{
    if (OnMainThread()) {
        Call();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                Call();
            } catch (...) {
                // Nothing may leave through the main thread's event loop: the worker raises it.
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

TFileJob::TFileJob(QObject *Parent) : QObject(Parent), FShowTimer(new QTimer(this))
{
    FShowTimer->setSingleShot(true);
    connect(FShowTimer, &QTimer::timeout, this, &TFileJob::ShowNow);
}

TFileJob::~TFileJob()
{
    // The worker holds this object; it must have ended before the object goes.
    if (FRunning) {
        Abort();
        Wait();
    }
}

void TFileJob::Start(std::function<void()> Work)
{
    Q_ASSERT(OnMainThread() && !FRunning);
    FFailure = nullptr;
    FAborted.store(false);
    FRunning = true;
    FWorker = std::thread([this, Work = std::move(Work)] {
        std::exception_ptr failure;
        try {
            Work();
        } catch (...) {
            // Exceptions never cross a thread: the main thread raises it again.
            failure = std::current_exception();
        }
        // Queued after every report the work made, so the main thread hears them first.
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                FFailure = failure;
                Ended();
            },
            Qt::QueuedConnection);
    });
}

void TFileJob::Ended()
{
    if (FWorker.joinable())
        FWorker.join();
    FRunning = false;
    ShowNow();
    Q_EMIT Finished();
}

void TFileJob::Wait()
{
    if (!FRunning)
        return;
    QEventLoop loop;
    connect(this, &TFileJob::Finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void TFileJob::Run(std::function<void()> Work)
{
    Start(std::move(Work));
    Wait();
    RethrowFailure();
}

void TFileJob::RethrowFailure()
{
    if (std::exception_ptr failure = std::exchange(FFailure, nullptr))
        std::rethrow_exception(failure);
}

void TFileJob::Changed()
{
    if (FShowPending.exchange(true))
        return;
    if (OnMainThread())
        ShowWhenDue();
    else
        QMetaObject::invokeMethod(this, &TFileJob::ShowWhenDue, Qt::QueuedConnection);
}

void TFileJob::ShowWhenDue()
{
    const qint64 left = FLastShow.isValid() ? RepaintInterval - FLastShow.elapsed() : 0;
    if (left <= 0)
        ShowNow();
    else if (!FShowTimer->isActive())
        FShowTimer->start(int(left));
}

void TFileJob::ShowNow()
{
    FShowTimer->stop();
    // Cleared before the window reads what to show, so that a change made meanwhile asks again.
    FShowPending.store(false);
    FLastShow.start();
    Q_EMIT Show();
}

} // namespace filemgr
