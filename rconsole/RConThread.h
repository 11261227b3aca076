#pragma once
// The remote console's polling thread: it keeps one process of the agent open for the chosen
// connection, asks for the viewed screen's packets (150 ms after a packet that changed
// something, 450 ms after one that did not or a failure, 10 ms apart while typed keys wait, at
// once after a packet that could not be applied),
// sends each typed key with the next request, follows the server's active screen and keeps
// the screen names. Everything it shows goes to the main thread through synchronous
// hand-overs; the names and the active screen are read there too, while the thread waits.
//
// Threads: the owner (main thread) creates, sets, stops and destroys; Cycle runs on the
// worker (or, in tests, on the main thread); ScreenNames is read on the main thread only.

#include "nw/RThreads.h"
#include "rconsole/PackScr.h"
#include "rconsole/rpRconsole.h"

#include <QtCore/QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace rconsole {

class TRConThread final : public nw::TRestartableThread
{
public:
    static constexpr std::chrono::milliseconds IdleWait{450};
    static constexpr std::chrono::milliseconds BusyWait{150};
    static constexpr std::chrono::milliseconds KeyWait{10};
    static constexpr std::chrono::milliseconds NoWait{0};
    static constexpr std::size_t MaxKeys = 5;

    // The thread starts with the first non-zero connection. Transport defaults to the agent's
    // process; tests hand in their own.
    explicit TRConThread(std::unique_ptr<IRConTransport> Transport = {});
    ~TRConThread() override;

    // Callbacks, run on the main thread. The display callback applies a packet and answers how
    // that went; setting it restarts the thread when a connection waits to be taken up. A
    // packet that could not be applied (anything but Ok and NoImage) tells nothing of the
    // server: its status is not acted on, OnDisplayFailed reports it and the screen is asked
    // for again at once. Packets that keep failing are reported once, until one is applied or
    // another screen is shown, and asked for at the idle pace.
    using TDisplay = std::function<TScreenDecode(QByteArray &Packet, std::size_t Received)>;
    void SetOnDisplay(TDisplay Callback);
    std::function<void(TScreenDecode Failure)> OnDisplayFailed;
    std::function<void(int ActiveScreen)> OnActiveChanged;
    std::function<void()> OnClear;
    std::function<void()> OnListChanged;

    // Queues a key for the next request; a key typed while MaxKeys wait is dropped, and the
    // keys that wait are dropped at every change of connection and every (re)opening of the
    // process, so that no key reaches a console other than the one it was typed at.
    void AddKey(std::uint16_t Code);
    void SetRequestedScreen(int Index);
    // Polls Index and makes it the server's active screen with the next request.
    void RequestActivation(int Index);
    // 0 keeps the present connection (the process is reopened for it when it closes).
    void SetConnRef(nwc::ConnRef Ref);
    void Stop() override;

    bool AutoActivate() const { return FAutoActivate.load(); }
    void SetAutoActivate(bool Value) { FAutoActivate.store(Value); }

    int RequestedScreen() const { return FRequestedScreen.load(); }
    int CurrentScreen() const { return FCurrentScreen.load(); }
    int ActiveScreen() const { return FActiveScreen.load(); }
    const TScreenNames &ScreenNames() const { return FScreenNames; }
    std::size_t PendingKeys() const;
    IRConTransport &Transport() { return *FTransport; }

    // One cycle of the poll; answers how long to wait before the next one (0: at once). Public
    // so that tests can drive the protocol without the thread.
    std::chrono::milliseconds Cycle();

    // Main thread (or inside a hand-over): reloads the names, asking the active screen again
    // when the known one is not in the new list, and calls OnListChanged.
    void RefreshScreenList();

protected:
    void DoExecute() override;

private:
    void Wake();
    void ClearKeys();
    // Waits until woken or Timeout has passed.
    void WaitForWake(std::chrono::milliseconds Timeout);
    void SetActive(int Index);

    std::unique_ptr<IRConTransport> FTransport;
    TDisplay FOnDisplay; // main thread writes before start

    mutable std::mutex FKeyLock; // guards FKeys
    std::deque<std::uint16_t> FKeys;

    std::mutex FStateLock; // serialises writers of the requested screen and connection
    std::atomic<int> FRequestedScreen{-1};
    std::atomic<int> FCurrentScreen{-1};
    std::atomic<int> FActiveScreen{-1};
    std::atomic<nwc::ConnRef> FNewConnRef{0};
    std::atomic<bool> FActivatePending{false};
    std::atomic<bool> FAutoActivate{false};
    // The last packet could not be applied, nor any since the screen was shown afresh. Worker.
    bool FDisplayFailing = false;

    std::mutex FWakeLock; // guards FWoken
    std::condition_variable FWakeCond;
    bool FWoken = false;

    QByteArray FPacket;        // the receive buffer, reused
    TScreenNames FScreenNames; // main thread
};

} // namespace rconsole
