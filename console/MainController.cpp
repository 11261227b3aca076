#include "console/MainController.h"

#include "nw/ExThreads.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uNameCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <algorithm>

namespace console {

Q_LOGGING_CATEGORY(lcMain, "console.main", QtInfoMsg)

TMainView::~TMainView() = default;

int SpeedTag(TSpeedItem Item, int CustomSpeed)
{
    switch (Item) {
    case TSpeedItem::Slow:
        return SpeedSlow;
    case TSpeedItem::Normal:
        return SpeedNormal;
    case TSpeedItem::Fast:
        return SpeedFast;
    case TSpeedItem::Paused:
        return SpeedPaused;
    case TSpeedItem::Custom:
        break;
    }
    return CustomSpeed;
}

TSpeedItem SpeedItemOf(int StoredSpeed, bool CustomChecked)
{
    if (CustomChecked)
        return TSpeedItem::Custom;
    for (TSpeedItem item :
         {TSpeedItem::Paused, TSpeedItem::Fast, TSpeedItem::Normal, TSpeedItem::Slow})
        if (SpeedTag(item, 0) == StoredSpeed)
            return item;
    return TSpeedItem::Custom;
}

int EffectiveSpeed(int Speed)
{
    return Speed == 0 ? SpeedFast : Speed;
}

TMainServices TMainServices::Library()
{
    TMainServices s;
    s.ApplyTreeAndContext = [](nwc::ConnRef Ref) {
        // The tree and context only steer later NDS calls; a server that cannot say leaves
        // the old ones, and the change of server goes on.
        try {
            nw::SetPreferredTree(nw::GetTreeName(Ref));
            QByteArray context;
            nw::GetConnNameContext(Ref, context);
            nw::SetNameContext(context);
        } catch (const std::exception &e) {
            qCInfo(lcMain) << "no name context for the server:" << e.what();
        }
    };
    s.ClearNameCache = nw::ClearNameCache;
    s.HasConsoleRights = nw::HasConsoleRights;
    s.SetConsolePrivileges = nw::SetConsolePrivileges;
    s.ClearNCPExtensionCache = nw::ClearNCPExtensionCache;
    s.IsAgentRegistered = [](nwc::ConnRef Ref) {
        return nw::IsNCPExtensionRegistered(Ref, QByteArray(nw::StdAgentExtension));
    };
    s.IsServerVersionAtLeast = [](nwc::ConnRef Ref, int Major, int Minor) {
        return nw::IsServerVersionAtLeast(Ref, std::uint16_t(Major), std::uint16_t(Minor));
    };
    s.BeginBusy = nw::BeginBusy;
    s.EndBusy = nw::EndBusy;
    s.ThreadCount = nw::ExThreadCount;
    s.Wait = [](std::chrono::milliseconds Step, const std::function<bool()> &Done) {
        nw::ServeHandOversUntil(Done, Step);
    };
    s.Post = [](std::function<void()> Work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Work),
                                  Qt::QueuedConnection);
    };
    s.ShowException = [](std::exception_ptr Error) {
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception &e) {
            qCWarning(lcMain) << e.what();
        } catch (...) {
            qCWarning(lcMain) << "unknown exception";
        }
    };
    s.ApplicationTerminating = [] { nw::SetApplicationTerminating(true); };
    return s;
}

namespace {

// Ends a busy period on every path out of a scope.
class TBusyScope
{
public:
    explicit TBusyScope(const TMainServices &Services) : FServices(Services)
    {
        FServices.BeginBusy();
    }
    ~TBusyScope() { FServices.EndBusy(); }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;

private:
    const TMainServices &FServices;
};

} // namespace

struct TMainController::TRefreshScope
{
    explicit TRefreshScope(int &Count) : FCount(Count) { ++FCount; }
    ~TRefreshScope() { --FCount; }
    TRefreshScope(const TRefreshScope &) = delete;
    TRefreshScope &operator=(const TRefreshScope &) = delete;
    int &FCount;
};

TMainController::TMainController(TMainView &View, TMainServices Services,
                                 const TTickTimerFactory &Timers)
    : FView(View), FServices(std::move(Services)), FTimers(Timers)
{
    FTimers.SetInterval(TTimerList::ConnInfoTimer, SpeedNormal);
    FTimers.SetInterval(TTimerList::OpenFilesTimer, SpeedNormal);
    FTimers.SetEnabled(TTimerList::UpdateUtilization, true);
    FTimers.SetHandler(TTimerList::ConnInfoTimer, [this] { ConnInfoTick(); });
    FTimers.SetHandler(TTimerList::OpenFilesTimer, [this] { OpenFilesTick(); });
    FTimers.SetHandler(TTimerList::UpdateUtilization, [this] { UtilizationTick(); });
}

void TMainController::TestServer()
{
    const nwc::ConnRef ref = FView.CurrentConnRef();
    FRights = ref != 0 && FServices.HasConsoleRights(ref);
    FServices.SetConsolePrivileges(FRights);
    FVersion402 = ref != 0 && FServices.IsServerVersionAtLeast(ref, 4, 2);
}

bool TMainController::TestConsoleRights()
{
    const nwc::ConnRef ref = FView.CurrentConnRef();
    FRights = ref != 0 && FServices.HasConsoleRights(ref);
    return FRights;
}

void TMainController::ServerChanged()
{
    if (FDestroying)
        return;
    TBusyScope busy(FServices);
    FTimers.SetActive(false);
    const nwc::ConnRef ref = FView.CurrentConnRef();
    if (ref != 0)
        FServices.ApplyTreeAndContext(ref);
    // Names cached for the last server would be read as this one's.
    FServices.ClearNameCache();
    TestServer();
    // Every command is set anew: a server without rights must not keep the last one's.
    FView.ServerChanged(FRights, FVersion402);
    CheckAgentModules();
}

void TMainController::CheckAgentModules()
{
    // Modules loaded or unloaded since the last question must be seen now.
    FServices.ClearNCPExtensionCache();
    const nwc::ConnRef ref = FView.CurrentConnRef();
    const bool needsAgent = ref != 0 && !FServices.IsAgentRegistered(ref) && FRights &&
                            FServices.IsServerVersionAtLeast(ref, 4, 10);
    if (!needsAgent) {
        ShowServerPages();
        return;
    }
    FInstallView = true;
    FView.ShowInstallView(true);
    SelectPage(NoPage);
    FView.ClearStatus();
    FView.SetContextEnabled(false);
    // The timers stay stopped: nothing is refreshed behind the install view.
}

void TMainController::ShowServerPages()
{
    if (FDestroying)
        return;
    FView.SetContextEnabled(true);
    if (FCurrentPage == NoPage) {
        SelectPage(FRememberedPage);
        if (FCurrentPage == NoPage)
            SelectPage(pgServerInfo);
        // A console without the server's own page opens at its connections.
        if (FCurrentPage == NoPage)
            SelectPage(pgActiveConns);
    }
    FInstallView = false;
    FView.ShowInstallView(false);
    if (FCurrentPage == pgLoadedNLM && (!FVersion402 || !FRights))
        SelectPage(pgActiveConns);
    FView.ShowContext();
    ActivatePage();
    FTimers.SetActive(true);
    FView.UpdateCommandState();
    FView.UpdatePrintState();
}

void TMainController::SelectPage(int Index)
{
    if (Index < 0 || Index >= PageCount)
        Index = NoPage;
    if (Index == FCurrentPage || FSwitching > 0 || FDestroying)
        return;
    struct TGuard
    {
        TMainController &C;
        bool WasActive;
        ~TGuard()
        {
            C.FTimers.SetActive(WasActive);
            --C.FSwitching;
        }
    } guard{*this, FTimers.Active()};
    ++FSwitching;
    FTimers.SetActive(false);
    if (FRefreshes > 0) {
        // Timed refreshes run on this thread: one still running is beneath this call and
        // cannot end before it returns. The switch is made once the refresh is over.
        FServices.Post([this, Index] { SelectPage(Index); });
        return;
    }
    {
        TBusyScope busy(FServices);
        FCurrentPage = NoPage;
        FCurrentPage = FView.DockPage(Index);
    }
    if (FCurrentPage != NoPage) {
        FRememberedPage = FCurrentPage;
        FView.PageMarked(FCurrentPage);
    }
    ActivatePage();
    // Refresh and print follow the page now shown.
    FView.UpdateCommandState();
    FView.UpdatePrintState();
    qCDebug(lcMain) << "page" << FCurrentPage << "on view";
}

void TMainController::ActivatePage()
{
    if (FDestroying)
        return;
    struct TUtilizationOff
    {
        TTimerList &Timers;
        ~TUtilizationOff() { Timers.SetEnabled(TTimerList::UpdateUtilization, true); }
    } off{FTimers};
    FTimers.SetEnabled(TTimerList::UpdateUtilization, false);
    UtilizationTick();
    if (FView.CurrentConnRef() == 0)
        return;
    const bool paused = FSpeed == SpeedPaused;
    FTimers.SetEnabled(TTimerList::ConnInfoTimer, FCurrentPage == pgActiveConns && !paused);
    FTimers.SetEnabled(TTimerList::OpenFilesTimer, FCurrentPage == pgOpenFiles && !paused);
    if (FCurrentPage != NoPage)
        FView.PageActivate(FCurrentPage);
}

void TMainController::SetStoredSpeed(int Speed, bool CustomChecked)
{
    FSpeed = Speed;
    if (CustomChecked)
        FSpeedItem = TSpeedItem::Custom;
    else if (FSpeedItem == TSpeedItem::Custom)
        FSpeedItem = SpeedItemOf(Speed, false);
}

void TMainController::UpdateSpeed(std::optional<TSpeedItem> Chosen)
{
    TSpeedItem item;
    if (Chosen) {
        item = *Chosen;
    } else {
        item = SpeedItemOf(FSpeed, FSpeedItem == TSpeedItem::Custom);
        // A stored speed that no fixed item has is kept as the custom one rather than lost.
        if (item == TSpeedItem::Custom)
            FCustomSpeed = FSpeed;
    }
    FSpeedItem = item;
    FSpeed = EffectiveSpeed(SpeedTag(item, FCustomSpeed));
    if (item == TSpeedItem::Custom)
        FCustomSpeed = FSpeed;
    FView.SpeedChosen(item);
    if (FSpeed == SpeedPaused) {
        FTimers.SetEnabled(TTimerList::ConnInfoTimer, false);
        FTimers.SetEnabled(TTimerList::OpenFilesTimer, false);
        return;
    }
    FTimers.SetInterval(TTimerList::ConnInfoTimer, FSpeed);
    FTimers.SetInterval(TTimerList::OpenFilesTimer, FSpeed);
    FTimers.SetEnabled(TTimerList::OpenFilesTimer, FCurrentPage == pgOpenFiles);
    FTimers.SetEnabled(TTimerList::ConnInfoTimer, FCurrentPage == pgActiveConns);
}

void TMainController::ChooseCustomSpeed(int Seconds)
{
    FCustomSpeed = std::max(1, Seconds) * 1000;
    UpdateSpeed(TSpeedItem::Custom);
}

void TMainController::Busy(bool Started)
{
    const bool wasRunning = FBusyCount > 0;
    // An end without its start (a notification lost to a closed window) must not leave the
    // count below zero, where the next start would not show.
    FBusyCount = Started ? FBusyCount + 1 : std::max(0, FBusyCount - 1);
    if ((FBusyCount > 0) != wasRunning)
        FView.SetBusyAnimation(FBusyCount > 0);
}

void TMainController::ShowException(std::exception_ptr Error)
{
    // Put back what the timers did before: the install view and the close sequence keep them
    // stopped on purpose.
    const bool wasActive = FTimers.Active();
    FTimers.SetActive(false);
    FServices.ShowException(Error);
    FTimers.SetActive(wasActive);
}

bool TMainController::CloseQuery()
{
    if (!FView.WindowShowing() || FClosing) {
        qCDebug(lcMain) << "close refused: window showing" << FView.WindowShowing() << "closing"
                        << FClosing;
        return false;
    }
    if (FRefreshes > 0) {
        // A timed refresh beneath this call cannot end while the sequence waits for it; the
        // close is asked again once the refresh is over.
        qCDebug(lcMain) << "close put off until the refresh beneath it ends";
        FServices.Post([this] { FView.Close(); });
        return false;
    }
    // Unsaved work on a page is the user's to save or drop; cancelling keeps the console.
    for (int i = 0; i < PageCount; ++i)
        if (FView.PageExists(i) && !FView.PageCanClose(i)) {
            qCDebug(lcMain) << "close refused by page" << i;
            return false;
        }
    qCDebug(lcMain) << "closing";
    FClosing = true;
    FTimers.SetActive(false);
    FView.SaveServerHistory();
    // A page that fails to close must not leave a window that can never close again.
    try {
        SelectPage(NoPage);
    } catch (...) {
        FServices.ShowException(std::current_exception());
    }
    FView.HidePages();
    FServices.ApplicationTerminating();
    {
        TBusyScope busy(FServices);
        for (int i = 0; i < PageCount; ++i) {
            if (!FView.PageExists(i))
                continue;
            FView.SetWindowEnabled(false);
            try {
                FView.PageStop(i);
            } catch (...) {
                FServices.ShowException(std::current_exception());
            }
        }
    }
    {
        TBusyScope busy(FServices);
        FView.SetContextEnabled(false);
        FView.HideBars();
        const auto done = [this] { return FServices.ThreadCount() == 0 && FRefreshes == 0; };
        while (!done()) {
            qCDebug(lcMain) << "close waits for" << FServices.ThreadCount() << "threads and"
                            << FRefreshes << "refreshes";
            FView.SetWindowEnabled(false);
            FServices.Wait(CloseWaitStep, done);
        }
    }
    FView.HideWindow();
    qCDebug(lcMain) << "closed";
    return true;
}

void TMainController::PageTick(int Page)
{
    if (!FView.PagesVisible())
        return;
    TRefreshScope refresh(FRefreshes);
    if (FCurrentPage == Page)
        FView.PageRefresh(Page, false);
}

void TMainController::ConnInfoTick()
{
    PageTick(pgActiveConns);
}

void TMainController::OpenFilesTick()
{
    PageTick(pgOpenFiles);
}

void TMainController::UtilizationTick()
{
    if (FUtilizationBusy || FDestroying || !FView.PagesVisible())
        return;
    struct TBusyFlag
    {
        bool &Flag;
        ~TBusyFlag() { Flag = false; }
    } flag{FUtilizationBusy};
    FUtilizationBusy = true;
    TRefreshScope refresh(FRefreshes);
    FView.UpdateUtilization(FVersion402);
    if (FView.CurrentConnRef() != 0 && FCurrentPage != NoPage)
        FView.PageRefresh(FCurrentPage, true);
}

} // namespace console
