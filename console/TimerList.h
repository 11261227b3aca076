#pragma once
// The main window's timer list: three periodic events that run only while the list runs and
// the event itself is enabled, so that one switch stops every timed refresh at once (a change
// of server, a page switch, an error box, closing) and puts back what each event was doing.
// Main thread.

#include <array>
#include <functional>
#include <memory>

namespace console {

// One periodic timer as the list drives it. The program's runs on the event loop; tests put
// one in its place that they fire by hand, so that no test waits for real time.
class TTickTimer
{
public:
    virtual ~TTickTimer();
    // (Re)starts the timer with a period in milliseconds; OnTimer runs at every period.
    virtual void Start(int Interval) = 0;
    virtual void Stop() = 0;

    std::function<void()> OnTimer;
};

using TTickTimerFactory = std::function<std::unique_ptr<TTickTimer>()>;

// A timer of the Qt event loop.
std::unique_ptr<TTickTimer> NewEventLoopTimer();

class TTimerList
{
public:
    enum TEvent { ConnInfoTimer, OpenFilesTimer, UpdateUtilization, EventCount };

    explicit TTimerList(const TTickTimerFactory &Factory = NewEventLoopTimer);

    bool Active() const { return FActive; }
    void SetActive(bool On);

    bool Enabled(TEvent Event) const { return FEvents[Event].Enabled; }
    void SetEnabled(TEvent Event, bool On);
    int Interval(TEvent Event) const { return FEvents[Event].Interval; }
    // A period of 0 or less never fires.
    void SetInterval(TEvent Event, int Milliseconds);
    void SetHandler(TEvent Event, std::function<void()> Handler);

    // Whether the event fires now: the list runs, the event is enabled and has a period.
    bool Running(TEvent Event) const;

private:
    struct TEventState
    {
        std::unique_ptr<TTickTimer> Timer;
        std::function<void()> Handler;
        bool Enabled = false;
        int Interval = 0;
        bool Armed = false;
    };
    void Sync(TEvent Event);

    std::array<TEventState, EventCount> FEvents;
    bool FActive = false;
};

} // namespace console
