/*
 * Starts and stops the timer behind each event from three inputs: the list's active switch, the
 * event's enabled flag and its period. SetActive, SetEnabled and SetInterval change an input and
 * then call Sync, which touches the timer only when the wanted state differs from Armed. A tick
 * comes back through OnTimer, which asks Running again before it calls the handler.
 */
#include "console/TimerList.h"

#include <QtCore/QTimer>

namespace console {

TTickTimer::~TTickTimer() = default;

namespace {

class TEventLoopTimer final : public TTickTimer
{
public:
    TEventLoopTimer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (OnTimer)
                OnTimer();
        });
    }
    void Start(int Interval) override { FTimer.start(Interval); }
    void Stop() override { FTimer.stop(); }

private:
    QTimer FTimer;
};

} // namespace

std::unique_ptr<TTickTimer> NewEventLoopTimer()
{
    return std::make_unique<TEventLoopTimer>();
}

TTimerList::TTimerList(const TTickTimerFactory &Factory)
{
    for (int i = 0; i < EventCount; ++i) {
        TEventState &state = FEvents[std::size_t(i)];
        state.Timer = Factory();
        // The handler is looked up by index at each tick, so SetHandler can replace it while the
        // timer runs.
        state.Timer->OnTimer = [this, i] {
            // A handler may stop the list; a tick that was already due must not run then.
            const TEventState &event = FEvents[std::size_t(i)];
            if (Running(TEvent(i)) && event.Handler)
                event.Handler();
        };
    }
}

void TTimerList::SetActive(bool On)
{
    if (FActive == On)
        return;
    FActive = On;
    for (int i = 0; i < EventCount; ++i)
        Sync(TEvent(i));
}

void TTimerList::SetEnabled(TEvent Event, bool On)
{
    FEvents[Event].Enabled = On;
    Sync(Event);
}

void TTimerList::SetInterval(TEvent Event, int Milliseconds)
{
    if (FEvents[Event].Interval == Milliseconds)
        return;
    TEventState &event = FEvents[Event];
    event.Interval = Milliseconds;
    // A new period starts counting from now, as a timer whose interval is set does.
    if (event.Armed) {
        // Clearing Armed makes Sync start the timer again: going from 1000 to 5000, Sync would
        // otherwise find it armed and leave the 1000 period running. A change to 0 just leaves it
        // stopped.
        event.Timer->Stop();
        event.Armed = false;
    }
    Sync(Event);
}

void TTimerList::SetHandler(TEvent Event, std::function<void()> Handler)
{
    FEvents[Event].Handler = std::move(Handler);
}

bool TTimerList::Running(TEvent Event) const
{
    const TEventState &event = FEvents[Event];
    return FActive && event.Enabled && event.Interval > 0;
}

void TTimerList::Sync(TEvent Event)
{
    TEventState &event = FEvents[Event];
    const bool run = Running(Event);
    if (run && !event.Armed)
        event.Timer->Start(event.Interval);
    else if (!run && event.Armed)
        event.Timer->Stop();
    event.Armed = run;
}

} // namespace console
