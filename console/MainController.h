#pragma once
// What the main window decides without a display: the page switch and its guard, the timers and
// the update speed, the reaction to a change of server (name cache, console rights, extension
// cache, agent test), the choice between the pages and the agent-install view, the busy count
// and the close sequence. The window implements TMainView; the library's services come in
// through TMainServices, so that tests drive the controller without a display or a server.
// Main thread.

#include "console/TimerList.h"
#include "nwclient/Types.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace console {

// The pages by index. The tools page exists only when a tool plug-in was found.
enum TPageIndex : int {
    NoPage = -1,
    pgServerInfo = 0,
    pgActiveConns = 1,
    pgOpenFiles = 2,
    pgLoadedNLM = 3,
    pgDiskMan = 4,
    pgTools = 5,
};
inline constexpr int PageCount = 6;
// Help contexts of the pages, in page order.
inline constexpr int PageHelpContexts[PageCount] = {12105, 12110, 12120, 12130, 12140, 12150};

// The update speeds: the Tags of the View menu's speed items, in milliseconds.
enum class TSpeedItem { Slow, Normal, Fast, Custom, Paused };
inline constexpr int SpeedPaused = -1;
inline constexpr int SpeedFast = 1000;
inline constexpr int SpeedNormal = 2500;
inline constexpr int SpeedSlow = 5000;
// The fixed Tag of an item; the custom speed for Custom.
int SpeedTag(TSpeedItem Item, int CustomSpeed);
// The item a stored speed selects when no item was chosen: Custom when it was checked or when
// no fixed item has that speed.
TSpeedItem SpeedItemOf(int StoredSpeed, bool CustomChecked);
// A speed of 0 would stop the refresh for good; it runs at the Fast speed instead.
int EffectiveSpeed(int Speed);

// Pauses the main thread's waits of the close sequence; while a worker thread is alive or a
// timed refresh runs the window waits this long at a time, serving the program's events.
inline constexpr std::chrono::milliseconds CloseWaitStep{250};

// What the controller asks of the window.
class TMainView
{
public:
    virtual ~TMainView();

    // The current server (the hidden chooser's); 0 for none.
    virtual nwc::ConnRef CurrentConnRef() = 0;
    // Whether the page object of the index exists.
    virtual bool PageExists(int Index) const = 0;
    // Puts the page (NoPage: none) into the page panel and answers the page shown afterwards:
    // Index, or the page that refused to go, or NoPage.
    virtual int DockPage(int Index) = 0;
    // The page of the index became current: its button is down, its View item checked, it has
    // the focus and its own menu is merged.
    virtual void PageMarked(int Index) = 0;
    virtual void PageActivate(int Index) = 0;
    virtual void PageRefresh(int Index, bool Timed) = 0;
    virtual void PageStop(int Index) = 0;
    // The page lets the console close (it may ask the user about unsaved work first).
    virtual bool PageCanClose([[maybe_unused]] int Index) { return true; }

    // The window is on the screen (closing is refused otherwise).
    virtual bool WindowShowing() const = 0;
    virtual void SetWindowEnabled(bool On) = 0;
    // The page panel and the install view take turns in the window's client area.
    virtual void ShowInstallView(bool On) = 0;
    virtual bool PagesVisible() const = 0;
    // The server changed: the caption, the server commands and the information panel follow
    // Rights and Version402 (every command is set, enabled or disabled, every time).
    virtual void ServerChanged(bool Rights, bool Version402) = 0;
    // Status panels emptied.
    virtual void ClearStatus() = 0;
    // The utilization event: the information panel updates its figures (4.02 or later).
    virtual void UpdateUtilization(bool Version402) = 0;
    virtual void SetContextEnabled(bool On) = 0;
    virtual void ShowContext() = 0;
    virtual void UpdateCommandState() = 0;
    virtual void UpdatePrintState() = 0;
    virtual void SpeedChosen(TSpeedItem Item) = 0;
    virtual void SetBusyAnimation(bool Running) = 0;
    // Close sequence: the text of the server box goes into its history; the page area, the
    // bars and at last the window are hidden.
    virtual void SaveServerHistory() = 0;
    virtual void HidePages() = 0;
    virtual void HideBars() = 0;
    virtual void HideWindow() = 0;
    // Asks the window to close again; its close event runs the close sequence.
    virtual void Close() = 0;
};

// The library's services the controller uses; Library() gives the program's.
struct TMainServices
{
    std::function<void(nwc::ConnRef)> ApplyTreeAndContext;
    std::function<void()> ClearNameCache;
    std::function<bool(nwc::ConnRef)> HasConsoleRights;
    std::function<void(bool)> SetConsolePrivileges;
    std::function<void()> ClearNCPExtensionCache;
    std::function<bool(nwc::ConnRef)> IsAgentRegistered;
    std::function<bool(nwc::ConnRef, int Major, int Minor)> IsServerVersionAtLeast;
    std::function<void()> BeginBusy;
    std::function<void()> EndBusy;
    std::function<int()> ThreadCount;
    // One step of a main-thread wait: at most Step, sooner once Done holds.
    std::function<void(std::chrono::milliseconds Step, const std::function<bool()> &Done)> Wait;
    // Runs Work from the event loop, after the current event.
    std::function<void(std::function<void()> Work)> Post;
    std::function<void(std::exception_ptr)> ShowException;
    std::function<void()> ApplicationTerminating;

    static TMainServices Library();
};

class TMainController
{
public:
    TMainController(TMainView &View, TMainServices Services,
                    const TTickTimerFactory &Timers = NewEventLoopTimer);

    TTimerList &Timers() { return FTimers; }
    int CurrentPage() const { return FCurrentPage; }
    int RememberedPage() const { return FRememberedPage; }
    void SetRememberedPage(int Index) { FRememberedPage = Index; }
    bool ConsoleRights() const { return FRights; }
    bool Version402() const { return FVersion402; }
    bool InstallViewShown() const { return FInstallView; }
    bool Closing() const { return FClosing; }
    int RefreshCount() const { return FRefreshes; }
    int BusyCount() const { return FBusyCount; }

    // The window is being destroyed: nothing reacts any more.
    void SetDestroying() { FDestroying = true; }
    bool Destroying() const { return FDestroying; }

    // Console rights and the 4.02 gate of the current server, without the rest of a change.
    void TestServer();
    // A fresh console-privilege check of the current server; the stored rights follow it.
    bool TestConsoleRights();
    // A change of server: busy, timers stopped, tree and context, name cache, rights, the
    // window's commands, then the agent test; the busy period ends on every path.
    void ServerChanged();
    // The install view when the server lacks the one-shot agent, the user holds console
    // rights and the server is 4.10 or later; the pages otherwise.
    void CheckAgentModules();
    void ShowServerPages();

    // Index outside the pages: none. Nothing when Index is current or a switch runs already.
    void SelectPage(int Index);
    void ActivatePage();

    // The speed item chosen by the user; with none, the one the stored speed selects.
    void UpdateSpeed(std::optional<TSpeedItem> Chosen = std::nullopt);
    int Speed() const { return FSpeed; }
    // The custom speed the user chose, in whole seconds, applied as the Custom item's.
    void ChooseCustomSpeed(int Seconds);
    // What the store keeps: the speed (the chosen item's Tag) and whether Custom is checked.
    void SetStoredSpeed(int Speed, bool CustomChecked);
    bool CustomChecked() const { return FSpeedItem == TSpeedItem::Custom; }
    TSpeedItem SpeedItem() const { return FSpeedItem; }

    // A busy period started (true) or ended.
    void Busy(bool Started);

    // Shows an exception with the timed refreshes held, and puts the timers back as they were.
    void ShowException(std::exception_ptr Error);

    // The close sequence; false refuses the close.
    bool CloseQuery();

    // Timer events.
    void ConnInfoTick();
    void OpenFilesTick();
    void UtilizationTick();

private:
    void PageTick(int Page);
    // Keeps the timed refresh counted while it runs, also when it raises.
    struct TRefreshScope;

    TMainView &FView;
    TMainServices FServices;
    TTimerList FTimers;
    int FCurrentPage = NoPage;
    int FRememberedPage = NoPage;
    int FSwitching = 0;
    int FRefreshes = 0;
    int FBusyCount = 0;
    int FSpeed = SpeedNormal;
    int FCustomSpeed = SpeedFast;
    TSpeedItem FSpeedItem = TSpeedItem::Normal;
    bool FUtilizationBusy = false;
    bool FRights = false;
    bool FVersion402 = false;
    bool FInstallView = false;
    bool FClosing = false;
    bool FDestroying = false;
};

} // namespace console
