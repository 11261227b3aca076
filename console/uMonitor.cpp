/*
 * Polls one server's statistics and volume figures into copies held under FDataLock, and turns
 * counter ids into numbers from those copies. GetCounter notes the volume asked for, lets Freshen
 * decide whether a poll is due, then computes the figure; a few categories ask the agent or a
 * counters list directly instead. A pass runs on the monitor's thread through DoExecute or in a
 * reader's thread through Freshen, and FPassLock keeps the two apart. Where both locks are needed,
 * FPassLock is taken before FDataLock, and a pass asks the server with FDataLock free.
 */
#include "console/uMonitor.h"

#include "nw/ExThreads.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uMasks.h"
#include "nw/uPerfCounters.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace console {

namespace {

// The tick count of a moment with data; never 0, which stands for none.
std::int64_t Now()
{
    const std::int64_t now = nw::TickCount();
    return now == 0 ? 1 : now;
}

// The distance between two ticks whatever their order: a stamp another thread set just after now
// was read gives a small age, not a negative one.
std::int64_t Age(std::int64_t now, std::int64_t since)
{
    return std::llabs(now - since);
}

// Halves to the even neighbour (the default rounding mode of the floating-point unit).
double RoundEven(double value)
{
    // Follows the current rounding mode, so the result holds while the default mode is set: 2.5
    // gives 2, 3.5 gives 4.
    return std::nearbyint(value);
}

// A volume asked for within this many periods is read by every pass.
constexpr std::int64_t WatchedPeriods = 3;

// Sends the busy notices of a pass as a pair, and only while the application goes on.
class TBusyPass
{
public:
    // The decision is taken once and kept in FSent, so the closing notice matches the opening one
    // even if the application begins to terminate during the pass.
    TBusyPass() : FSent(!nw::ApplicationTerminating())
    {
        if (FSent)
            nw::NotifyBusy(true);
    }
    ~TBusyPass()
    {
        if (FSent)
            nw::NotifyBusy(false);
    }
    TBusyPass(const TBusyPass &) = delete;
    TBusyPass &operator=(const TBusyPass &) = delete;

private:
    bool FSent;
};

} // namespace

double UsedMemoryPercent(std::uint32_t Current, std::uint32_t Original)
{
    if (Original == 0)
        return 0;
    // The remaining share is rounded first, then taken from 100: 125 of 1000 buffers is 12.5,
    // rounds to 12 and gives 88.
    return 100 - RoundEven(double(Current) / double(Original) * 100);
}

double CacheHitPercent(std::uint32_t Hits, std::uint32_t Checks)
{
    if (Checks == 0)
        return 0;
    // Hits become a double before the multiplication, so a large 32-bit count cannot overflow; 950
    // hits in 1000 checks give 95.
    return RoundEven(double(Hits) * 100 / double(Checks));
}

double LruSittingMinutes(std::uint32_t Ticks)
{
    // Dividing by 18.2 turns ticks into seconds, by 60 into minutes: 65520 ticks are 3600 seconds,
    // so 60.
    return RoundEven(double(Ticks) / 18.2 / 60);
}

double VolumeUsedPercent(const nw::TVolInfo &Info)
{
    if (Info.TotalKB <= 0)
        return 0;
    // Purgeable space is added to the free space before the share is taken, so it does not count
    // as used.
    return 100 - RoundEven((Info.FreeKB + Info.PurgeableKB) / Info.TotalKB * 100);
}

TSrvMonitor::TSrvMonitor()
{
    SetName(QStringLiteral("Server Monitor"));
}

TSrvMonitor::~TSrvMonitor()
{
    // The thread works on this object's members and uses the handle outside FDataLock, so it is
    // shut down before the handle is closed and the members go.
    Shutdown();
    std::lock_guard lock(FDataLock);
    CloseHandleLocked();
}

// The caller holds FDataLock. FHandle is cleared in either case, so a second call closes nothing.
void TSrvMonitor::CloseHandleLocked()
{
    if (FConnRef != 0 && FHandle != 0)
        nw::NWClient().connections().closeConnHandle(FHandle);
    FHandle = 0;
}

nwc::ConnRef TSrvMonitor::ConnRef() const
{
    std::lock_guard lock(FDataLock);
    return FConnRef;
}

bool TSrvMonitor::HandleOpen() const
{
    std::lock_guard lock(FDataLock);
    return FHandle != 0;
}

void TSrvMonitor::SetConnection(nwc::ConnRef Ref)
{
    {
        std::lock_guard lock(FDataLock);
        if (Ref == FConnRef)
            return;
    }
    // A pass of the thread uses the handle outside the lock: it ends before the handle goes.
    if (Busy())
        StopAndWait();
    // Waits out a pass run in a reader's thread, which Busy does not report, and keeps new passes
    // away until the new handle is in place.
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(FDataLock);
    // Runs before FConnRef changes, because the helper tests the old reference: with 0 already
    // stored it would drop the handle without closing it.
    CloseHandleLocked();
    FConnRef = Ref;
    nwc::ConnHandle handle = 0;
    // When the open fails FHandle stays 0: passes then end early, while ConnRef still answers the
    // new reference.
    if (Ref != 0 &&
        nw::NWClient().connections().openConnByReference(Ref, nwc::OpenStateOpen, 0, handle) == 0)
        FHandle = handle;
    // Zero ticks make the next on-demand read poll at once, and HasData answers false until a call
    // succeeds.
    FDataTick = 0;
    FPassTick = 0;
    FServer = {};
    FCache = {};
    FLsl = {};
    // The numbers the charts watch stay; names and figures were the other server's.
    for (auto &[number, copy] : FVolumes) {
        copy.Name.clear();
        copy.Info = {};
        // Asked is left as it is, so a volume read by a chart shortly before the switch is part of
        // the first pass on the new server.
        copy.Tick = 0;
        copy.Tried = 0;
    }
}

void TSrvMonitor::SetContinuous(bool Value)
{
    FContinuous.store(Value);
}

bool TSrvMonitor::IsAlive()
{
    std::lock_guard lock(FDataLock);
    // No data yet counts as alive, also when the server has never answered; HasData tells that
    // case apart. Afterwards the limit is three periods: 2999 ms since the last data is alive,
    // 3000 ms is not.
    return FDataTick == 0 || Age(nw::TickCount(), FDataTick) < 3 * FPeriod;
}

bool TSrvMonitor::HasData()
{
    std::lock_guard lock(FDataLock);
    return FDataTick != 0;
}

QString TSrvMonitor::VolumeName(int VolumeNumber)
{
    std::lock_guard lock(FDataLock);
    // Looks up with find because operator[] would add an entry for a number nobody watches.
    const auto it = FVolumes.find(VolumeNumber);
    return it == FVolumes.end() ? QString() : nw::OemToAnsiStr(it->second.Name);
}

void TSrvMonitor::Stop()
{
    // The request goes in before the wake, so DoExecute finds it when the pause ends.
    TRestartableThread::Stop();
    std::lock_guard lock(FSleepLock);
    FWake = true;
    FSleepCond.notify_all();
}

void TSrvMonitor::Terminate()
{
    TRestartableThread::Terminate();
    std::lock_guard lock(FSleepLock);
    FWake = true;
    FSleepCond.notify_all();
}

// Ends the thread's work only; a pass in a reader's thread is not waited for here.
void TSrvMonitor::StopAndWait()
{
    Stop();
    if (!Busy())
        return;
    WaitForIdle();
}

void TSrvMonitor::DoExecute()
{
    for (;;) {
        {
            std::lock_guard lock(FSleepLock);
            FWake = false;
        }
        {
            std::lock_guard pass(FPassLock);
            PollServer();
        }
        // On demand, a run of the thread is a single pass.
        if (!FContinuous.load())
            return;
        {
            std::unique_lock lock(FSleepLock);
            // The stop flags are tested beside FWake because the reset at the top of the loop can
            // wipe a wake that came just before it; without them that stop would wait a whole
            // period.
            FSleepCond.wait_for(lock, std::chrono::milliseconds(FPeriod),
                                [this] { return FWake || StopRequested().load() || Terminated(); });
        }
        if (StopRequested().load() || Terminated() || nw::ApplicationTerminating())
            return;
    }
}

// Copies the handle and name under the lock, asks the server without it, and stores the answer
// under it again. Callers hold FPassLock, which keeps SetConnection from switching servers between
// these steps.
void TSrvMonitor::PollVolume(int Number)
{
    nwc::ConnRef ref = 0;
    nwc::ConnHandle handle = 0;
    QByteArray name;
    {
        std::lock_guard lock(FDataLock);
        ref = FConnRef;
        handle = FHandle;
        TVolumeCopy &copy = FVolumes[Number];
        // Stamped before the attempt, so a volume that fails is not tried again by Freshen at each
        // read within the period.
        copy.Tried = Now();
        name = copy.Name;
    }
    if (handle == 0)
        return;
    // A resolved name is kept for later passes; a failed lookup leaves it empty and is repeated at
    // the next attempt.
    if (name.isEmpty()) {
        nwc::OemString found;
        if (nw::NWClient().volumes().getVolumeName(handle, std::uint32_t(Number), found) == 0)
            name = found;
        if (name.isEmpty())
            return;
        std::lock_guard lock(FDataLock);
        FVolumes[Number].Name = name;
    }
    nw::TVolInfo info;
    // On failure the earlier figures and their Tick stay, unlike the statistics records, which
    // PollServer zeroes.
    if (!nw::GetVolumeInfo(ref, name, info))
        return;
    std::lock_guard lock(FDataLock);
    TVolumeCopy &copy = FVolumes[Number];
    copy.Info = info;
    copy.Tick = Now();
    FDataTick = copy.Tick;
}

void TSrvMonitor::PollServer()
{
    TBusyPass busy;
    nwc::ConnHandle handle = 0;
    std::vector<int> volumes;
    {
        std::lock_guard lock(FDataLock);
        // Set before the handle is tested, so that without a connection on-demand reads also wait
        // a period before the next pass.
        FPassTick = Now();
        handle = FHandle;
        // The numbers are gathered first because PollVolume takes FDataLock itself, and a
        // std::mutex cannot be locked twice by one thread. A volume asked for 2999 ms ago is read,
        // one asked for 3000 ms ago is not.
        for (const auto &[number, copy] : FVolumes)
            if (copy.Asked != 0 && Age(FPassTick, copy.Asked) < WatchedPeriods * FPeriod)
                volumes.push_back(number);
    }
    if (handle == 0)
        return;
    for (const int number : volumes)
        PollVolume(number);

    nwc::ServerStatistics &stats = nw::NWClient().serverStatistics();
    // Each call's record is copied in on success and zeroed on failure; the others stay.
    nwc::FileServerInfo server;
    const bool serverRead = stats.getFileServerInfo(handle, server) == 0;
    {
        std::lock_guard lock(FDataLock);
        FServer = serverRead ? server : nwc::FileServerInfo{};
        if (serverRead)
            FDataTick = Now();
    }
    nwc::LslInfo lsl;
    const bool lslRead = stats.getLslInfo(handle, lsl) == 0;
    {
        std::lock_guard lock(FDataLock);
        FLsl = lslRead ? lsl : nwc::LslInfo{};
        if (lslRead)
            FDataTick = Now();
    }
    nwc::CacheInfo cache;
    const bool cacheRead = stats.getCacheInfo(handle, cache) == 0;
    {
        std::lock_guard lock(FDataLock);
        FCache = cacheRead ? cache : nwc::CacheInfo{};
        if (cacheRead)
            FDataTick = Now();
    }
}

void TSrvMonitor::Freshen(int Volume)
{
    if (Busy())
        return; // a pass of the thread is bringing new copies
    // In continuous mode polling is left to the thread, and the reader goes on with the copies at
    // hand.
    if (FContinuous.load()) {
        Restart();
        return;
    }
    std::unique_lock pass(FPassLock, std::try_to_lock);
    if (!pass.owns_lock())
        return; // another reader polls now; its copies will do
    bool poll = false;
    bool pollVolume = false;
    {
        std::lock_guard lock(FDataLock);
        const std::int64_t now = nw::TickCount();
        poll = FPassTick == 0 || Age(now, FPassTick) > FPeriod;
        if (!poll && Volume >= 0) {
            // A volume another chart did not ask for before: read it now rather than show
            // nothing, or another volume's figures, until the next period.
            const TVolumeCopy &copy = FVolumes[Volume];
            pollVolume = copy.Tried == 0 || Age(now, copy.Tried) > FPeriod;
        }
    }
    // A full pass covers Volume too, since GetCounter stamped its Asked just before.
    if (poll) {
        PollServer();
    } else if (pollVolume) {
        TBusyPass busy;
        PollVolume(Volume);
    }
}

double TSrvMonitor::GetCounter(std::int32_t Id, const QString &Path)
{
    const int category = CounterCategory(Id);
    const int subIndex = CounterSubIndex(Id);
    if (Id == NoCounter)
        return 0;
    const int volume = category == 100 ? subIndex : -1;
    if (volume >= 0) {
        std::lock_guard lock(FDataLock);
        // Stamped before Freshen, so a pass started there already includes this volume; a number
        // not seen before gets its entry here.
        FVolumes[volume].Asked = Now();
    }
    Freshen(volume);

    nwc::ConnRef ref = 0;
    {
        std::lock_guard lock(FDataLock);
        ref = FConnRef;
    }
    try {
        // The agent's counts are asked at every read; -1 when it does not answer.
        if (category == 4)
            return ref == 0 ? -1 : nw::GetOpenFileCount(ref);
        if (category == 30 && subIndex == 1)
            return ref == 0 ? -1 : nw::GetInactiveConnCount(ref, 15);
        if (category == 30 && subIndex == 2)
            return ref == 0 ? -1 : nw::GetLicensedConnCount(ref);
        // Called before FDataLock is taken below, because ListCounter locks it itself.
        if (category == 200)
            return ListCounter(Path);
        std::lock_guard lock(FDataLock);
        return ComputeLocked(category, subIndex);
    } catch (...) {
        // An exception from the agent or list calls reads as 0, whereas -1 above means there is no
        // connection or no answer.
        return 0;
    }
}

// The caller holds FDataLock. A statistic whose last call failed gives 0, as its record was
// zeroed.
double TSrvMonitor::ComputeLocked(int Category, int SubIndex) const
{
    switch (Category) {
    case 0:
        return FServer.serverUtilization;
    case 1:
        return UsedMemoryPercent(FCache.currentNumOfCacheBuffers, FCache.originalNumOfCacheBuffers);
    case 3:
        return FServer.numOfNcpRequests;
    case 11:
        // Each count is widened before the addition, so the sum cannot wrap in the counts' integer
        // type.
        return double(FLsl.totalTxPackets) + double(FLsl.totalRxPackets);
    case 12:
        return FLsl.totalTxPackets;
    case 13:
        return FLsl.totalRxPackets;
    case 20:
        switch (SubIndex) {
        case 0:
            return FCache.getDiskCount;
        case 1:
            return FCache.diskWriteCount;
        case 2:
            return FCache.numDirtyBlocks;
        case 3:
            return CacheHitPercent(FCache.numCacheHits, FCache.numCacheChecks);
        case 4:
            return LruSittingMinutes(FCache.lruSittingTime);
        case 5:
            return FCache.currentNumOfCacheBuffers;
        default:
            return 0;
        }
    case 25:
        return FCache.currentNumOfCacheBuffers;
    case 30:
        // Sub-indexes 1 and 2 do not get here: GetCounter answers them through the agent.
        return SubIndex == 0 ? double(FServer.ncpStationsInUseCount) : 0;
    case 100: {
        const auto it = FVolumes.find(SubIndex);
        if (it == FVolumes.end() || it->second.Tick == 0)
            return 0;
        return VolumeUsedPercent(it->second.Info);
    }
    default:
        return 0;
    }
}

// Path holds a list name, a whole number and a row name, parted by backslashes: A\2\B creates list
// A, retrieves it with 2 and returns the value of row B. The list is retrieved anew at each read,
// without regard to the period.
double TSrvMonitor::ListCounter(const QString &Path)
{
    if (Path.isEmpty())
        return 0;
    const QString delims = QStringLiteral("\\");
    const std::unique_ptr<nw::TCustomCountersList> list =
        nw::CreateCountersList(nw::ExtractWord(1, Path, delims));
    if (!list)
        return 0;
    bool ok = false;
    int param = nw::ExtractWord(2, Path, delims).toInt(&ok);
    // A second part that is missing or not a number counts as 0, and the read goes on.
    if (!ok)
        param = 0;
    nwc::ConnHandle handle = 0;
    {
        std::lock_guard lock(FDataLock);
        handle = FHandle;
    }
    if (handle == 0)
        return 0;
    list->Retrieve(handle, param);
    const int row = list->IndexOf(nw::ExtractWord(3, Path, delims));
    return row < 0 ? 0 : double(list->GetValue(row));
}

std::unique_ptr<IServerMonitor> MakeServerMonitor()
{
    return std::make_unique<TSrvMonitor>();
}

} // namespace console
