// The main window's decisions without a window: a recording view, services that log what they
// are asked, and timers fired by hand.

#include "console/MainController.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace {

using namespace console;

// No time passes in these tests: Start and Stop note the state, and a tick comes when a test calls
// Fire.
class TFakeTimer final : public TTickTimer
{
public:
    void Start(int Interval) override
    {
        Running = true;
        Period = Interval;
    }
    void Stop() override { Running = false; }
    // Does nothing while stopped or without a handler, as a real stopped timer would not tick.
    // Tests can therefore fire a timer that ought to be off and check that nothing came of it.
    void Fire()
    {
        if (Running && OnTimer)
            OnTimer();
    }

    bool Running = false;
    int Period = 0;
};

// Keeps what the controller sets in plain members and the order of the steps in Log. A page exists
// once its index is a key in Pages, so a bare view.Pages[i] in a test creates that page. The hooks
// OnDock and OnRefresh let a test call back into the controller in the middle of a step.
class TFakeView final : public TMainView
{
public:
    nwc::ConnRef CurrentConnRef() override { return Ref; }
    bool PageExists(int Index) const override { return Pages.count(Index) != 0; }
    // Returns the page docked after the call, which need not be the one asked for: a refusal keeps
    // the old page, and an index not in Pages gives NoPage. The hook runs before either is
    // decided, so a nested switch happens while the outer one is unfinished.
    int DockPage(int Index) override
    {
        Log.append(QStringLiteral("Dock %1").arg(Index));
        if (OnDock)
            OnDock(Index);
        if (Refuses)
            return Docked;
        Docked = PageExists(Index) ? Index : NoPage;
        return Docked;
    }
    void PageMarked(int Index) override { Log.append(QStringLiteral("Marked %1").arg(Index)); }
    void PageActivate(int Index) override { ++Pages[Index].Activated; }
    void PageRefresh(int Index, bool Timed) override
    {
        // The two kinds are counted apart, so a test can tell whether a refresh came with Timed
        // set.
        ++(Timed ? Pages[Index].TimedRefreshes : Pages[Index].Refreshes);
        if (OnRefresh)
            OnRefresh(Index);
    }
    void PageStop(int Index) override
    {
        // Logged before the throw, so a page that fails to stop still shows in the order, along
        // with whether the window was disabled by then.
        Log.append(QStringLiteral("Stop %1 %2").arg(Index).arg(Enabled ? "enabled" : "disabled"));
        if (StopThrows == Index)
            throw std::runtime_error("page cannot stop");
    }
    bool PageCanClose(int Index) override { return Index != KeepsOpen; }
    bool WindowShowing() const override { return Showing; }
    void SetWindowEnabled(bool On) override { Enabled = On; }
    void ShowInstallView(bool On) override
    {
        InstallView = On;
        Log.append(On ? QStringLiteral("InstallView") : QStringLiteral("Pages"));
    }
    // False behind the install view and also after HidePages, which closing uses.
    bool PagesVisible() const override { return !InstallView && !PagesHidden; }
    void ServerChanged(bool Rights, bool Version402) override
    {
        CommandsRights = Rights;
        CommandsVersion402 = Version402;
        Log.append(QStringLiteral("ServerChanged"));
    }
    void ClearStatus() override { ++StatusCleared; }
    void UpdateUtilization(bool) override { ++Utilization; }
    void SetContextEnabled(bool On) override { ContextEnabled = On; }
    void ShowContext() override {}
    void UpdateCommandState() override {}
    void UpdatePrintState() override {}
    void SpeedChosen(TSpeedItem Item) override { Speed = Item; }
    void SetBusyAnimation(bool Running) override
    {
        Animating = Running;
        // Counts calls, not changes, so a repeated call with the same value would show up.
        ++AnimationChanges;
    }
    void SaveServerHistory() override { Log.append(QStringLiteral("SaveHistory")); }
    void HidePages() override { PagesHidden = true; }
    void HideBars() override { Log.append(QStringLiteral("HideBars")); }
    void HideWindow() override
    {
        // As with a real window, hiding ends Showing, and CloseQuery refuses a window that isn't
        // showing.
        Showing = false;
        Log.append(QStringLiteral("HideWindow"));
    }
    void Close() override { Log.append(QStringLiteral("Close")); }

    struct TPage
    {
        int Activated = 0;
        int Refreshes = 0;
        int TimedRefreshes = 0;
    };
    std::map<int, TPage> Pages;
    std::function<void(int)> OnDock;
    std::function<void(int)> OnRefresh;
    // Any value but 0 stands for a connected server; 0 means none.
    nwc::ConnRef Ref = 7;
    int Docked = NoPage;
    // Matches no page, as page indexes start at 0.
    int StopThrows = -2;
    int KeepsOpen = -1; // the page whose user keeps unsaved work
    bool Refuses = false;
    bool Showing = true;
    bool Enabled = true;
    bool InstallView = false;
    bool PagesHidden = false;
    bool CommandsRights = false;
    bool CommandsVersion402 = false;
    bool ContextEnabled = false;
    bool Animating = false;
    int AnimationChanges = 0;
    int StatusCleared = 0;
    int Utilization = 0;
    TSpeedItem Speed = TSpeedItem::Normal;
    QStringList Log;
};

// A server as the services describe it.
struct TServer
{
    // By default a server whose pages are shown: new enough, with rights and with the agent.
    // Version 4.02 is written 4 and 2, and 4.10 is 4 and 10.
    int Major = 5;
    int Minor = 0;
    bool Rights = true;
    bool Agent = true;
};

// Calls to the services go to calls and calls to the view go to view.Log, so order can be compared
// within one list but not across the two. Wait is the exception and writes to the view's log, next
// to the page stops.
class MainController : public ::testing::Test
{
protected:
    MainController()
    {
        TMainServices s;
        s.ApplyTreeAndContext = [this](nwc::ConnRef) { Log(QStringLiteral("TreeAndContext")); };
        s.ClearNameCache = [this] { Log(QStringLiteral("ClearNameCache")); };
        s.HasConsoleRights = [this](nwc::ConnRef) {
            // Logged before the throw, so the question counts as asked even when it fails. Server
            // and RightsThrow are read at the call, which lets a test change them between two
            // server changes.
            Log(QStringLiteral("RightsTest"));
            if (RightsThrow)
                throw std::runtime_error("no answer");
            return Server.Rights;
        };
        s.SetConsolePrivileges = [this](bool Held) {
            Privileges = Held;
            Log(QStringLiteral("ConsolePrivileges"));
        };
        s.ClearNCPExtensionCache = [this] { Log(QStringLiteral("ClearExtensionCache")); };
        s.IsAgentRegistered = [this](nwc::ConnRef) {
            Log(QStringLiteral("AgentTest"));
            return Server.Agent;
        };
        s.IsServerVersionAtLeast = [this](nwc::ConnRef, int Major, int Minor) {
            // Compares major first and minor as a whole number: 5.0 is at least 4.02, 4.11 is too
            // because 11 >= 2, but 4.1 is not, and 3.12 fails on its major number.
            return Server.Major > Major || (Server.Major == Major && Server.Minor >= Minor);
        };
        s.BeginBusy = [this] {
            ++BusyBegun;
            Log(QStringLiteral("BeginBusy"));
        };
        s.EndBusy = [this] {
            ++BusyEnded;
            Log(QStringLiteral("EndBusy"));
        };
        s.ThreadCount = [this] { return Threads; };
        // Takes no time and doesn't ask the condition it is given. OnWait runs after the step is
        // recorded, so a hook can count the waits, this one included, and change the state the
        // controller looks at next.
        s.Wait = [this](std::chrono::milliseconds Step, const std::function<bool()> &) {
            Waits.push_back(Step);
            view.Log.append(QStringLiteral("Wait %1").arg(view.Enabled ? "enabled" : "disabled"));
            if (OnWait)
                OnWait();
        };
        // Holds the work until RunPosted, which plays the part of the event loop going round.
        s.Post = [this](std::function<void()> Work) { Posted.push_back(std::move(Work)); };
        s.ShowException = [this](std::exception_ptr) {
            // Runs while the box would be open, so it catches the timers' state at that moment.
            // The controller is looked up at the call, since it is still null when this lambda is
            // made.
            ShownErrors.append(controller->Timers().Active() ? QStringLiteral("timers running")
                                                             : QStringLiteral("timers held"));
        };
        s.ApplicationTerminating = [this] { Terminating = true; };
        controller = std::make_unique<TMainController>(view, std::move(s), [this] {
            auto timer = std::make_unique<TFakeTimer>();
            // The list owns the timer; the pointer kept here is a plain look, valid as long as the
            // controller lives.
            timers.push_back(timer.get());
            return timer;
        });
    }

    void Log(const QString &What) { calls.append(What); }
    // Relies on the list making its timers in the order of TEvent, so that the event's value is
    // the position in timers. at() throws on an event with no timer.
    TFakeTimer &Timer(TTimerList::TEvent Event) { return *timers.at(std::size_t(Event)); }
    void RunPosted()
    {
        // The list is moved out first, so work that posts more adds to a fresh list instead of the
        // one being walked. Such work waits for the next call.
        auto posted = std::move(Posted);
        Posted.clear();
        for (auto &work : posted)
            work();
    }

    // Declared before the controller, which holds a reference to it, and so destroyed after it.
    TFakeView view;
    std::vector<TFakeTimer *> timers;
    std::unique_ptr<TMainController> controller;
    TServer Server;
    QStringList calls;
    QStringList ShownErrors;
    std::vector<std::chrono::milliseconds> Waits;
    std::vector<std::function<void()>> Posted;
    std::function<void()> OnWait;
    // Starts true, so a test can see the controller take it away.
    bool Privileges = true;
    bool RightsThrow = false;
    bool Terminating = false;
    int Threads = 0;
    int BusyBegun = 0;
    int BusyEnded = 0;
};

// The name cache and the extension cache are each cleared before the test that follows them, so no
// answer is taken with entries of the former server in place.
TEST_F(MainController, ServerChangeClearsNamesTestsRightsClearsExtensionsThenTestsTheAgent)
{
    controller->ServerChanged();

    const QStringList order{QStringLiteral("ClearNameCache"), QStringLiteral("RightsTest"),
                            QStringLiteral("ClearExtensionCache"), QStringLiteral("AgentTest")};
    QStringList seen;
    // Keeps the four steps of interest and drops the rest, so other services may be called in
    // between without breaking the test.
    for (const QString &call : calls)
        if (order.contains(call))
            seen.append(call);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(calls.first(), QStringLiteral("BeginBusy"));
    EXPECT_EQ(calls.last(), QStringLiteral("EndBusy"));
    EXPECT_LT(calls.indexOf(QStringLiteral("ConsolePrivileges")),
              calls.indexOf(QStringLiteral("ClearExtensionCache")));
}

TEST_F(MainController, BusyPeriodOfAServerChangeEndsWhenTheRightsTestRaises)
{
    RightsThrow = true;
    EXPECT_THROW(controller->ServerChanged(), std::runtime_error);
    EXPECT_EQ(BusyBegun, 1);
    // The error passes through to the caller, yet the busy period must close, or the program would
    // stay marked busy.
    EXPECT_EQ(BusyEnded, 1);
}

TEST_F(MainController, RightsAndVersionReachTheCommandsAtEveryChange)
{
    struct Case
    {
        TServer Server;
        bool Rights;
        // 3.12 has the larger minor number but the smaller major one, and 4.1 is below 4.02: both
        // show that the version isn't compared as text or as a decimal.
        bool Version402;
    } cases[] = {
        {{5, 0, true, true}, true, true},
        {{4, 11, false, true}, false, true},
        {{4, 1, true, true}, true, false},
        {{3, 12, false, false}, false, false},
    };
    for (const Case &c : cases) {
        Server = c.Server;
        controller->ServerChanged();
        EXPECT_EQ(view.CommandsRights, c.Rights) << c.Server.Major << "." << c.Server.Minor;
        EXPECT_EQ(view.CommandsVersion402, c.Version402) << c.Server.Major << "." << c.Server.Minor;
        EXPECT_EQ(Privileges, c.Rights);
        EXPECT_EQ(controller->ConsoleRights(), c.Rights);
    }
}

// Privileges starts true, so false at the end proves that it was taken away and not merely left
// alone.
TEST_F(MainController, NoServerMeansNoRightsWithoutAskingAnyone)
{
    view.Ref = 0;
    controller->ServerChanged();
    EXPECT_FALSE(Privileges);
    EXPECT_FALSE(calls.contains(QStringLiteral("RightsTest")));
    EXPECT_FALSE(view.InstallView);
}

// Three things must hold together: console rights, at least 4.10, and no agent. The same
// controller goes through the cases in turn, so the third also checks that an install view already
// shown goes away again.
TEST_F(MainController, InstallViewOnlyForARightfulServerOf410WithoutTheAgent)
{
    struct Case
    {
        const char *Name;
        TServer Server;
        bool InstallView;
    } cases[] = {
        {"4.11 without the agent", {4, 11, true, false}, true},
        {"4.10 without the agent", {4, 10, true, false}, true},
        {"4.02 without the agent", {4, 2, true, false}, false},
        {"4.11 without rights", {4, 11, false, false}, false},
        {"5.0 with the agent", {5, 0, true, true}, false},
    };
    for (const Case &c : cases) {
        Server = c.Server;
        controller->ServerChanged();
        EXPECT_EQ(view.InstallView, c.InstallView) << c.Name;
        EXPECT_EQ(controller->InstallViewShown(), c.InstallView) << c.Name;
        // Nothing is refreshed behind the install view; the pages run their timers.
        EXPECT_EQ(controller->Timers().Active(), !c.InstallView) << c.Name;
        EXPECT_EQ(view.ContextEnabled, !c.InstallView) << c.Name;
    }
}

TEST_F(MainController, InstallViewGivesWayToThePagesOnceTheAgentIsThere)
{
    view.Pages[pgActiveConns];
    // The remembered page is where the console returns when pages are shown. It survives the
    // install view, during which no page is current.
    controller->SetRememberedPage(pgActiveConns);
    Server = {4, 11, true, false};
    controller->ServerChanged();
    ASSERT_TRUE(view.InstallView);
    EXPECT_EQ(controller->CurrentPage(), NoPage);

    Server.Agent = true;
    // No page is chosen here: the remembered one comes back by itself, and the timers start again
    // with it.
    controller->ShowServerPages();
    EXPECT_FALSE(view.InstallView);
    EXPECT_EQ(controller->CurrentPage(), pgActiveConns);
    EXPECT_TRUE(controller->Timers().Active());
}

TEST_F(MainController, ModulesPageGivesWayOnAServerBelow402OrWithoutRights)
{
    for (int i = 0; i < PageCount; ++i)
        view.Pages[i];
    struct Case
    {
        TServer Server;
        int Page;
    } cases[] = {
        {{4, 2, true, true}, pgLoadedNLM},
        {{4, 1, true, true}, pgActiveConns},
        {{5, 0, false, true}, pgActiveConns},
    };
    for (const Case &c : cases) {
        Server = c.Server;
        // The first change makes the controller know the server, then the page is chosen, and the
        // second change must decide whether it can stay. From 4.02 with rights it does; otherwise
        // the connections page takes its place.
        controller->ServerChanged();
        controller->SelectPage(pgLoadedNLM);
        controller->ServerChanged();
        EXPECT_EQ(controller->CurrentPage(), c.Page) << c.Server.Major << "." << c.Server.Minor;
    }
}

TEST_F(MainController, SelectingTheCurrentPageAgainDoesNothing)
{
    view.Pages[pgOpenFiles];
    controller->SelectPage(pgOpenFiles);
    ASSERT_EQ(controller->CurrentPage(), pgOpenFiles);
    // Counts are taken after the first switch, because that one does activate, dock and go busy.
    // The second must add to none of them.
    const int activated = view.Pages[pgOpenFiles].Activated;
    const int busy = BusyBegun;
    const int docks = int(view.Log.filter(QStringLiteral("Dock")).size());

    controller->SelectPage(pgOpenFiles);
    EXPECT_EQ(view.Pages[pgOpenFiles].Activated, activated);
    EXPECT_EQ(BusyBegun, busy);
    EXPECT_EQ(view.Log.filter(QStringLiteral("Dock")).size(), docks);
}

TEST_F(MainController, ASwitchStartedDuringASwitchIsIgnored)
{
    view.Pages[pgServerInfo];
    view.Pages[pgDiskMan];
    // Asks for another page while the first is being docked. The nested request is dropped, not
    // queued: page 0 is docked once and the other is not docked at all.
    view.OnDock = [this](int Index) {
        if (Index == pgServerInfo)
            controller->SelectPage(pgDiskMan);
    };
    controller->SelectPage(pgServerInfo);
    EXPECT_EQ(controller->CurrentPage(), pgServerInfo);
    EXPECT_EQ(view.Log.filter(QStringLiteral("Dock")), QStringList{QStringLiteral("Dock 0")});
}

TEST_F(MainController, APageThatRefusesToGoStaysCurrent)
{
    view.Pages[pgServerInfo];
    view.Pages[pgDiskMan];
    controller->SelectPage(pgDiskMan);
    // Set after the first switch, which has to succeed. The controller must then go by the page
    // DockPage returns and not by the one it asked for, for the remembered page as well.
    view.Refuses = true;
    controller->SelectPage(pgServerInfo);
    EXPECT_EQ(controller->CurrentPage(), pgDiskMan);
    EXPECT_EQ(controller->RememberedPage(), pgDiskMan);
}

TEST_F(MainController, APageThatDoesNotExistLeavesNoPageCurrent)
{
    controller->SetRememberedPage(pgDiskMan);
    // The page was not added to the view, so docking gives NoPage. That must not overwrite the
    // remembered page, or the next start of the pages would have nowhere to go.
    controller->SelectPage(pgTools);
    EXPECT_EQ(controller->CurrentPage(), NoPage);
    EXPECT_EQ(controller->RememberedPage(), pgDiskMan);
}

TEST_F(MainController, PageSwitchPutsTheTimersBackAsTheyWere)
{
    view.Pages[pgServerInfo];
    view.Pages[pgActiveConns];
    for (bool active : {true, false}) {
        controller->Timers().SetActive(active);
        // Starts true so that the test fails if the hook doesn't run.
        bool activeWhileDocking = true;
        view.OnDock = [&](int) { activeWhileDocking = controller->Timers().Active(); };
        // Picks the other page in each round, since choosing the current one again does nothing
        // and would not reach the hook. The first round starts with no page and takes
        // pgServerInfo.
        controller->SelectPage(controller->CurrentPage() == pgServerInfo ? pgActiveConns
                                                                         : pgServerInfo);
        EXPECT_FALSE(activeWhileDocking);
        EXPECT_EQ(controller->Timers().Active(), active);
    }
}

TEST_F(MainController, SwitchAskedForDuringATimedRefreshWaitsForItsEnd)
{
    view.Pages[pgActiveConns];
    view.Pages[pgDiskMan];
    controller->SelectPage(pgActiveConns);
    controller->Timers().SetActive(true);
    // The page must not be taken away while its own refresh is still running. The controller posts
    // the switch instead, and the page stays current until the posted work is run.
    view.OnRefresh = [this](int) { controller->SelectPage(pgDiskMan); };
    Timer(TTimerList::ConnInfoTimer).Fire();
    // Cleared before the posted work runs, so that a refresh during the switch can't ask for the
    // same switch again.
    view.OnRefresh = {};

    EXPECT_EQ(controller->CurrentPage(), pgActiveConns);
    EXPECT_TRUE(controller->Timers().Active());
    ASSERT_EQ(Posted.size(), 1u);
    RunPosted();
    EXPECT_EQ(controller->CurrentPage(), pgDiskMan);
}

// The stored number picks the menu item unless the custom flag is set: 5000 is Slow, but Custom
// with the flag. A number with no item of its own, such as 7000, is Custom as well. 0 can't serve
// as a period and becomes 1000, while -1 means paused.
TEST_F(MainController, SpeedsTheirItemsAndPeriods)
{
    struct Case
    {
        int Stored;
        bool Custom;
        TSpeedItem Item;
        int Speed;
    } cases[] = {
        {5000, false, TSpeedItem::Slow, 5000},  {2500, false, TSpeedItem::Normal, 2500},
        {1000, false, TSpeedItem::Fast, 1000},  {-1, false, TSpeedItem::Paused, -1},
        {0, false, TSpeedItem::Custom, 1000},   {7000, false, TSpeedItem::Custom, 7000},
        {5000, true, TSpeedItem::Custom, 5000}, {0, true, TSpeedItem::Custom, 1000},
    };
    view.Pages[pgActiveConns];
    controller->SelectPage(pgActiveConns);
    controller->Timers().SetActive(true);
    for (const Case &c : cases) {
        // Storing comes first and UpdateSpeed without an item then applies what was stored.
        controller->SetStoredSpeed(c.Stored, c.Custom);
        controller->UpdateSpeed();
        EXPECT_EQ(view.Speed, c.Item) << c.Stored;
        EXPECT_EQ(controller->Speed(), c.Speed) << c.Stored;
        if (c.Speed < 0) {
            EXPECT_FALSE(Timer(TTimerList::ConnInfoTimer).Running) << c.Stored;
        } else {
            EXPECT_TRUE(Timer(TTimerList::ConnInfoTimer).Running) << c.Stored;
            EXPECT_EQ(Timer(TTimerList::ConnInfoTimer).Period, c.Speed) << c.Stored;
            // The period is given to the timers of hidden pages too, so they are right when their
            // page is shown.
            EXPECT_EQ(controller->Timers().Interval(TTimerList::OpenFilesTimer), c.Speed);
        }
        // Only the shown page's timer runs.
        EXPECT_FALSE(Timer(TTimerList::OpenFilesTimer).Running) << c.Stored;
    }
}

// Choosing a named item also clears the custom mark, so the stored number alone decides from then
// on.
TEST_F(MainController, ChosenItemsSetTheirSpeed)
{
    const std::pair<TSpeedItem, int> cases[] = {{TSpeedItem::Slow, 5000},
                                                {TSpeedItem::Normal, 2500},
                                                {TSpeedItem::Fast, 1000},
                                                {TSpeedItem::Paused, -1}};
    for (const auto &[item, speed] : cases) {
        controller->UpdateSpeed(item);
        EXPECT_EQ(controller->Speed(), speed);
        EXPECT_EQ(view.Speed, item);
        EXPECT_FALSE(controller->CustomChecked());
    }
}

TEST_F(MainController, PausedStopsThePageTimersButNotTheUtilization)
{
    view.Pages[pgActiveConns];
    view.Pages[pgOpenFiles];
    // A timer with period 0 doesn't run, so the utilization timer needs one before its running can
    // be checked.
    controller->Timers().SetInterval(TTimerList::UpdateUtilization, 1000);
    controller->ServerChanged();
    controller->UpdateSpeed(TSpeedItem::Paused);
    for (int page : {pgActiveConns, pgOpenFiles}) {
        controller->SelectPage(page);
        EXPECT_FALSE(Timer(TTimerList::ConnInfoTimer).Running) << page;
        EXPECT_FALSE(Timer(TTimerList::OpenFilesTimer).Running) << page;
        EXPECT_TRUE(Timer(TTimerList::UpdateUtilization).Running) << page;
    }
    // Compared by difference, as only the effect of this one tick matters. The tick reaches the
    // shown page with Timed set, even though the page's own timer is paused.
    const int before = view.Pages[pgOpenFiles].TimedRefreshes;
    Timer(TTimerList::UpdateUtilization).Fire();
    EXPECT_EQ(view.Pages[pgOpenFiles].TimedRefreshes, before + 1);
}

TEST_F(MainController, PageTimersRefreshOnlyTheirOwnShownPage)
{
    view.Pages[pgActiveConns];
    view.Pages[pgOpenFiles];
    controller->ServerChanged();
    controller->SelectPage(pgActiveConns);
    Timer(TTimerList::ConnInfoTimer).Fire();
    // This timer belongs to the hidden page and is stopped, so firing it has no effect.
    Timer(TTimerList::OpenFilesTimer).Fire();
    EXPECT_EQ(view.Pages[pgActiveConns].Refreshes, 1);
    EXPECT_EQ(view.Pages[pgOpenFiles].Refreshes, 0);

    // Behind the install view nothing refreshes.
    view.InstallView = true;
    // The flag is set on the view directly and the ticks are called by hand, past the timers. The
    // ticks themselves must ask whether the pages can be seen.
    controller->ConnInfoTick();
    controller->UtilizationTick();
    EXPECT_EQ(view.Pages[pgActiveConns].Refreshes, 1);
    EXPECT_EQ(controller->RefreshCount(), 0);
}

TEST_F(MainController, BusyCountRunsTheAnimationWhileAboveZero)
{
    const struct
    {
        bool Started;
        int Count;
        // The count stops at 0: after one end too many, the next start gives 1 and not 0. Without
        // that floor the animation would miss a busy period.
        bool Animating;
    } steps[] = {{true, 1, true},   {true, 2, true},   {false, 1, true},
                 {false, 0, false}, {false, 0, false}, {true, 1, true}};
    for (const auto &step : steps) {
        controller->Busy(step.Started);
        EXPECT_EQ(controller->BusyCount(), step.Count);
        EXPECT_EQ(view.Animating, step.Animating);
    }
    // Only the changes between idle and busy reach the picture.
    EXPECT_EQ(view.AnimationChanges, 3);
}

// The box must not switch on timers that were off before it, so both states are tried.
TEST_F(MainController, ErrorBoxHoldsTheTimersAndPutsBackTheirState)
{
    for (bool active : {true, false}) {
        controller->Timers().SetActive(active);
        controller->ShowException(std::make_exception_ptr(std::runtime_error("x")));
        EXPECT_EQ(ShownErrors.last(), QStringLiteral("timers held"));
        EXPECT_EQ(controller->Timers().Active(), active);
    }
}

TEST_F(MainController, CloseWaitsForWorkerThreadsWithTheWindowDisabled)
{
    view.Pages[pgServerInfo];
    view.Pages[pgDiskMan];
    controller->SelectPage(pgDiskMan);
    Threads = 1;
    OnWait = [this] {
        // The wait is recorded before the hook runs, so the thread ends during the third wait and
        // exactly three steps are expected.
        if (Waits.size() == 3)
            Threads = 0;
    };

    EXPECT_TRUE(controller->CloseQuery());
    EXPECT_EQ(Waits, (std::vector<std::chrono::milliseconds>(3, CloseWaitStep)));
    EXPECT_EQ(view.Log.filter(QStringLiteral("Wait")),
              QStringList(3, QStringLiteral("Wait disabled")));
    // Pages that aren't docked are stopped too, in index order, and the window is disabled before
    // the first of them, so the user can't start new work meanwhile.
    EXPECT_EQ(view.Log.filter(QStringLiteral("Stop")),
              (QStringList{QStringLiteral("Stop 0 disabled"), QStringLiteral("Stop 4 disabled")}));
    EXPECT_EQ(controller->CurrentPage(), NoPage);
    EXPECT_TRUE(view.PagesHidden);
    EXPECT_TRUE(Terminating);
    EXPECT_FALSE(controller->Timers().Active());
    EXPECT_EQ(view.Log.last(), QStringLiteral("HideWindow"));
    EXPECT_EQ(BusyBegun, BusyEnded);

    // The sequence runs once.
    view.Showing = true;
    EXPECT_FALSE(controller->CloseQuery());
}

// The error is shown and the stopping goes on with the next page; otherwise one faulty page would
// keep the program from ending.
TEST_F(MainController, APageThatFailsToStopDoesNotKeepTheWindowOpen)
{
    view.Pages[pgServerInfo];
    view.Pages[pgActiveConns];
    view.StopThrows = pgServerInfo;
    EXPECT_TRUE(controller->CloseQuery());
    EXPECT_EQ(ShownErrors.size(), 1);
    EXPECT_TRUE(view.Log.contains(QStringLiteral("Stop 1 disabled")));
}

// A page holding unsaved work that the user keeps refuses the close: nothing stops, the page
// stays, and a later close goes through.
TEST_F(MainController, APageTheUserKeepsRefusesTheClose)
{
    view.Pages[pgServerInfo];
    view.Pages[pgDiskMan];
    controller->SelectPage(pgDiskMan);
    view.KeepsOpen = pgDiskMan;
    // Pages are asked before anything is stopped or marked as closing, so a refusal leaves the
    // console as usable as before.
    EXPECT_FALSE(controller->CloseQuery());
    EXPECT_FALSE(controller->Closing());
    EXPECT_TRUE(view.Log.filter(QStringLiteral("Stop")).isEmpty());
    EXPECT_EQ(controller->CurrentPage(), pgDiskMan);
    view.KeepsOpen = -1;
    EXPECT_TRUE(controller->CloseQuery());
}

TEST_F(MainController, CloseIsRefusedWhileTheWindowIsNotShown)
{
    view.Showing = false;
    EXPECT_FALSE(controller->CloseQuery());
    // The refusal must not count as the one close, or the window could not be closed once it is
    // shown.
    EXPECT_FALSE(controller->Closing());
}

TEST_F(MainController, CloseAskedForDuringATimedRefreshIsAskedAgainAfterIt)
{
    view.Pages[pgActiveConns];
    controller->SelectPage(pgActiveConns);
    controller->Timers().SetActive(true);
    // Starts true, so the test also fails if the refresh hook doesn't run.
    bool accepted = true;
    // Closing now would stop the page inside its own refresh. The query answers no and posts a new
    // Close, which the view records once the posted work runs.
    view.OnRefresh = [&](int) { accepted = controller->CloseQuery(); };
    Timer(TTimerList::ConnInfoTimer).Fire();
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(controller->Closing());
    RunPosted();
    EXPECT_EQ(view.Log.last(), QStringLiteral("Close"));
}

TEST(TimerList, EventsFireOnlyWhileTheListRunsAndTheyAreEnabled)
{
    std::vector<TFakeTimer *> timers;
    // The list asks for its timers while it is built, and the one for ConnInfoTimer is the first,
    // hence timers[0] below.
    TTimerList list([&] {
        auto timer = std::make_unique<TFakeTimer>();
        timers.push_back(timer.get());
        return timer;
    });
    int fired = 0;
    list.SetHandler(TTimerList::ConnInfoTimer, [&] { ++fired; });
    const struct
    {
        bool Active;
        bool Enabled;
        int Interval;
        // A timer runs when the list is active, the event is enabled and the period is above 0;
        // each of the last three cases takes one of these away.
        bool Runs;
    } cases[] = {{true, true, 500, true},
                 {false, true, 500, false},
                 {true, false, 500, false},
                 {true, true, 0, false}};
    // Whichever of the three is set last, the timer has to follow at once, starting or stopping,
    // with no further call.
    for (const auto &c : cases) {
        list.SetActive(c.Active);
        list.SetEnabled(TTimerList::ConnInfoTimer, c.Enabled);
        list.SetInterval(TTimerList::ConnInfoTimer, c.Interval);
        EXPECT_EQ(timers[0]->Running, c.Runs);
        EXPECT_EQ(list.Running(TTimerList::ConnInfoTimer), c.Runs);
        const int before = fired;
        timers[0]->Fire();
        EXPECT_EQ(fired - before, c.Runs ? 1 : 0);
    }
}

} // namespace
