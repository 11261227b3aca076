/*
 * Holds the current client in one atomic pointer and keeps replaceable hooks for sleeping and for
 * the tick count, so that callers reach the network, waiting and time through plain functions.
 * ClientInterfaceScope installs a client around its use, and ConnHandleScope borrows connection
 * handles from whichever client is installed. The sleeps and TickCount look up their hook on each
 * call and fall back to the real clock when it is empty.
 */
#include "nw/NwClient.h"

#include "nw/Hook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QtGlobal>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace nw {
namespace {

std::atomic<nwc::Client *> gClient{nullptr};

THook<Sleeper> gSleeper;
THook<TickSource> gTickSource;

} // namespace

ClientInterfaceScope::ClientInterfaceScope(nwc::Client &client)
    : FClient(client), FPrevious(gClient.exchange(&client))
{
    client.connections().initialize();
}

ClientInterfaceScope::~ClientInterfaceScope()
{
    // Terminated before the pointer goes back, so NWClient() still answers this client while the
    // termination call runs.
    FClient.connections().terminate();
    gClient.store(FPrevious);
}

nwc::Client &NWClient()
{
    nwc::Client *client = gClient.load();
    Q_ASSERT_X(client, "NWClient", "no client installed");
    return *client;
}

bool HasNWClient()
{
    return gClient.load() != nullptr;
}

nwc::Client *SetNWClient(nwc::Client *client)
{
    return gClient.exchange(client);
}

Sleeper SetSleeper(Sleeper sleeper)
{
    return gSleeper.Set(std::move(sleeper));
}

void Sleep(std::chrono::milliseconds duration)
{
    if (const Sleeper sleeper = gSleeper.Get())
        sleeper(duration);
    else
        std::this_thread::sleep_for(duration);
}

void SleepProcessingMessages(std::chrono::milliseconds duration)
{
    if (const Sleeper sleeper = gSleeper.Get()) {
        sleeper(duration);
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, or off its thread, there are no window events to serve here,
    // so a plain sleep does.
    if (!app || QThread::currentThread() != app->thread()) {
        std::this_thread::sleep_for(duration);
        return;
    }
    const QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
        // The nap keeps the loop from spinning when no events are waiting. It is cut to the time
        // left: with 25 ms to go it lasts 10 ms, with 4 ms to go only 4.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::min<qint64>(10, std::max<qint64>(0, deadline.remainingTime()))));
    }
}

TickSource SetTickSource(TickSource source)
{
    return gTickSource.Set(std::move(source));
}

std::int64_t TickCount()
{
    if (const TickSource source = gTickSource.Get())
        return source();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ConnHandleScope::ConnHandleScope(nwc::ConnRef ref)
{
    if (ref == 0) {
        FResult = nwc::cc::InvalidConnection;
        return;
    }
    nwc::ConnHandle handle = 0;
    FResult = NWClient().connections().openConnByReference(ref, nwc::OpenStateOpen, 0, handle);
    // Stored only on success, so the destructor closes nothing after a failed open and IsOpen()
    // answers false.
    if (FResult == 0)
        FHandle = handle;
}

ConnHandleScope::~ConnHandleScope()
{
    // Looks the client up again, so the client that opened the handle must still be installed when
    // the scope ends.
    if (FHandle != 0)
        NWClient().connections().closeConnHandle(FHandle);
}

} // namespace nw
