#include "rconsole/RConThread.h"

#include "rconsole/PackScr.h"

#include <QtCore/QLoggingCategory>
#include <thread>

namespace rconsole {

namespace {
Q_LOGGING_CATEGORY(lcRCon, "rconsole.thread")
} // namespace

TRConThread::TRConThread(std::unique_ptr<IRConTransport> Transport)
    : FTransport(Transport ? std::move(Transport) : std::make_unique<TRConProcess>(0)),
      FPacket(qsizetype(SP_BufferSize), '\0')
{
    SetName(QStringLiteral("Remote console"));
}

TRConThread::~TRConThread()
{
    // The pass uses the members below; it must be over before they go.
    Stop();
    Shutdown();
}

void TRConThread::SetOnDisplay(TDisplay Callback)
{
    FOnDisplay = std::move(Callback);
    if (FNewConnRef.load() != 0 && !Busy())
        Restart();
}

void TRConThread::AddKey(std::uint16_t Code)
{
    {
        std::lock_guard guard(FKeyLock);
        if (FKeys.size() < MaxKeys)
            FKeys.push_back(Code);
    }
    Wake();
}

std::size_t TRConThread::PendingKeys() const
{
    std::lock_guard guard(FKeyLock);
    return FKeys.size();
}

void TRConThread::ClearKeys()
{
    std::lock_guard guard(FKeyLock);
    FKeys.clear();
}

void TRConThread::SetRequestedScreen(int Index)
{
    {
        std::lock_guard guard(FStateLock);
        FRequestedScreen.store(Index);
    }
    Wake();
    if (FNewConnRef.load() != 0 && !Busy())
        Restart();
}

void TRConThread::RequestActivation(int Index)
{
    SetRequestedScreen(Index);
    FActivatePending.store(true);
}

void TRConThread::SetConnRef(nwc::ConnRef Ref)
{
    {
        std::lock_guard guard(FStateLock);
        FNewConnRef.store(Ref);
    }
    // Keys typed so far were meant for the console on the screen until now.
    ClearKeys();
    Wake();
    if (Ref != 0 && !Busy())
        Restart();
}

void TRConThread::Stop()
{
    nw::TRestartableThread::Stop();
    Wake();
}

void TRConThread::Wake()
{
    {
        std::lock_guard guard(FWakeLock);
        FWoken = true;
    }
    FWakeCond.notify_all();
}

void TRConThread::WaitForWake(std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(FWakeLock);
    FWakeCond.wait_for(lock, Timeout, [this] { return FWoken; });
    FWoken = false;
}

void TRConThread::SetActive(int Index)
{
    FActiveScreen.store(Index);
    Synchronize([this, Index] {
        if (OnActiveChanged)
            OnActiveChanged(Index);
    });
}

void TRConThread::RefreshScreenList()
{
    FTransport->GetScreenList(FScreenNames);
    int active = FActiveScreen.load();
    if (active < 0 || active >= FScreenNames.size()) {
        active = FTransport->GetActiveScreen();
        FActiveScreen.store(active);
    }
    if (active >= 0 && active < FScreenNames.size())
        FScreenNames[active].Active = true;
    if (OnListChanged)
        OnListChanged();
}

std::chrono::milliseconds TRConThread::Cycle()
{
    std::chrono::milliseconds wait = IdleWait;
    bool reconnected = false;
    IRConTransport &transport = *FTransport;

    // Names are reloaded on the main thread; an open process that lists no screen at all has
    // nothing to poll and would sit there until another server is chosen, so it is closed and
    // opened again on the next round, as after a failed request.
    const auto refresh = [&] {
        Synchronize([this] { RefreshScreenList(); });
        if (FScreenNames.isEmpty() && transport.IsOpen())
            transport.CloseProcess();
    };

    const nwc::ConnRef newRef = FNewConnRef.load();
    if (!transport.IsOpen() || (newRef != 0 && newRef != transport.ConnRef())) {
        // What waits was typed at a console that went (or never came): the process opened now
        // starts without it. Keys typed while it opens are for the console it opens.
        ClearKeys();
        transport.Reconnect(newRef);
        {
            std::lock_guard guard(FStateLock);
            FRequestedScreen.store(0);
            FCurrentScreen.store(-1);
            FActiveScreen.store(-1);
        }
        // An agent that cannot be reached is asked again after a whole idle wait, not at once.
        if (!transport.IsOpen())
            return IdleWait;
        reconnected = true;
    }

    if (FRequestedScreen.load() != FCurrentScreen.load()) {
        FCurrentScreen.store(FRequestedScreen.load());
        FDisplayFailing = false;
        Synchronize([this] {
            if (OnClear)
                OnClear();
        });
        if (reconnected) {
            const int active = transport.GetActiveScreen();
            FActiveScreen.store(active);
            FCurrentScreen.store(active);
            FRequestedScreen.store(active);
            refresh();
        }
    }

    const int current = FCurrentScreen.load();
    if (transport.IsOpen() && current != -1 && FOnDisplay) {
        std::uint16_t key = 0;
        {
            std::lock_guard guard(FKeyLock);
            if (!FKeys.empty()) {
                key = FKeys.front();
                FKeys.pop_front();
            }
        }
        if (FActivatePending.load()) {
            transport.ActivateScreen();
            FActivatePending.store(false);
        }
        QByteArray reply;
        if (!transport.IsOpen() ||
            !transport.GetScreen(current, key, FAutoActivate.load(), reply)) {
            transport.CloseProcess();
            refresh();
        } else {
            // The buffer is reused from packet to packet; only what arrived this time counts.
            const std::size_t received =
                std::min<std::size_t>(std::size_t(reply.size()), SP_BufferSize);
            std::copy_n(reply.constData(), received, FPacket.data());
            TScreenDecode applied = TScreenDecode::Ok;
            Synchronize([this, received, &applied] { applied = FOnDisplay(FPacket, received); });
            if (StopRequested().load())
                return wait;
            if (applied != TScreenDecode::Ok && applied != TScreenDecode::NoImage) {
                // The screen on show is not what the agent believes it sent: ask again at once,
                // and tell the user, once for a run of such packets.
                const bool first = !FDisplayFailing;
                FDisplayFailing = true;
                if (!first)
                    return IdleWait;
                Synchronize([this, applied] {
                    if (OnDisplayFailed)
                        OnDisplayFailed(applied);
                });
                return NoWait;
            }
            FDisplayFailing = false;
            const std::optional<ScreenPacket> packet = ReadScreenPacket(
                std::span(reinterpret_cast<const std::uint8_t *>(FPacket.constData()), received));
            const std::uint16_t status = packet ? packet->Status : 0;
            if (status != 0) {
                if (status & RC_ListChanged)
                    refresh();
                if ((status & RC_ActiveKnown) &&
                    int(status & RC_ActiveMask) != FActiveScreen.load())
                    SetActive(int(status & RC_ActiveMask));
            } else if (FAutoActivate.load() && FActiveScreen.load() != current) {
                SetActive(current);
            }
            // DataBytes as the decoder left it: a packet that changed something.
            const std::optional<ScreenPacket> shown = ReadScreenPacket(
                std::span(reinterpret_cast<const std::uint8_t *>(FPacket.constData()), received));
            if (shown && shown->DataBytes != 0)
                wait = BusyWait;
        }
    }
    return wait;
}

void TRConThread::DoExecute()
{
    while (!StopRequested().load() && !Terminated()) {
        std::chrono::milliseconds wait = IdleWait;
        try {
            wait = Cycle();
        } catch (const nw::EAbort &) {
            throw;
        } catch (...) {
            // A hand-over that failed (a screen that would not paint, say) is reported, and the
            // poll goes on with the next round.
            qCWarning(lcRCon) << "a poll of the remote console failed";
            HandOverException(std::current_exception());
        }
        if (StopRequested().load() || Terminated())
            break;
        if (PendingKeys() > 0)
            std::this_thread::sleep_for(KeyWait);
        else
            WaitForWake(wait);
    }
}

} // namespace rconsole
