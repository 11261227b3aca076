#pragma once
// The server monitor: the latest copies of a server's file-server, cache and link-support
// statistics and of the figures of the volumes the charts watch, with the counter ids turned
// into numbers. It polls on its own thread once a period (continuous), or on demand: a read
// whose copies are older than one period polls once in the reader's thread, and the other
// reads of that period use the copies.
// Threads: main creates, sets the connection, stops and destroys; GetCounter, IsAlive and
// VolumeName from any thread; the pass on the monitor's thread or on a reader's.

#include "console/MonitorIntf.h"
#include "nw/RThreads.h"
#include "nw/uVol.h"

#include <QtCore/QByteArray>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nwclient/ServerStatistics.h>

namespace console {

// The figures of the counter categories that the monitor works out from its copies, as pure
// arithmetic: percentages round to the nearest whole number, halves to the even neighbour, and
// a division by zero gives 0.
double UsedMemoryPercent(std::uint32_t Current, std::uint32_t Original);
double CacheHitPercent(std::uint32_t Hits, std::uint32_t Checks);
double LruSittingMinutes(std::uint32_t Ticks);
double VolumeUsedPercent(const nw::TVolInfo &Info);

class TSrvMonitor final : public nw::TRestartableThread, public IServerMonitor
{
public:
    // Named "Server Monitor", nothing watched, a period of 1000 ms, continuous.
    TSrvMonitor();
    ~TSrvMonitor() override;

    void SetConnection(nwc::ConnRef Ref) override;
    void SetContinuous(bool Value) override;
    double GetCounter(std::int32_t Id, const QString &Path = {}) override;
    bool IsAlive() override;
    bool HasData() override;
    QString VolumeName(int VolumeNumber) override;
    void StopAndWait() override;

    void Stop() override;
    void Terminate() override;

    std::int64_t Period() const { return FPeriod; }
    bool Continuous() const { return FContinuous.load(); }
    // The connection reference watched, and whether a handle of it is open.
    nwc::ConnRef ConnRef() const;
    bool HandleOpen() const;

protected:
    void DoExecute() override;

private:
    struct TVolumeCopy
    {
        QByteArray Name;        // as the server gives it; empty until resolved
        nw::TVolInfo Info;      // valid when Tick is set
        std::int64_t Tick = 0;  // when the figures were last read; 0: never
        std::int64_t Tried = 0; // when a pass last tried to read them; 0: never
        std::int64_t Asked = 0; // when a reader last asked for them
    };

    // One pass: every statistics call, and the volumes asked for lately. Not under FDataLock.
    void PollServer();
    // The reading of one volume, outside the lock; the copy goes in under it.
    void PollVolume(int Number);
    // On demand: a pass in the caller's thread when the copies are older than one period;
    // continuous: a restart of the thread when it is idle.
    void Freshen(int Volume);
    double ComputeLocked(int Category, int SubIndex) const;
    double ListCounter(const QString &Path);
    void CloseHandleLocked();

    const std::int64_t FPeriod = 1000;
    std::atomic<bool> FContinuous{true};

    mutable std::mutex FDataLock; // guards what follows
    nwc::ConnRef FConnRef = 0;
    nwc::ConnHandle FHandle = 0;
    std::int64_t FDataTick = 0; // a call last brought data; 0: none since the reference was set
    std::int64_t FPassTick = 0; // a pass last began; 0: none since the reference was set
    nwc::FileServerInfo FServer;
    nwc::CacheInfo FCache;
    nwc::LslInfo FLsl;
    std::map<int, TVolumeCopy> FVolumes;

    std::mutex FPassLock; // one pass at a time, whichever thread runs it

    std::mutex FSleepLock; // the continuous pause between passes, ended early by a stop
    std::condition_variable FSleepCond;
    bool FWake = false; // FSleepLock
};

// The monitor the utilization panel owns: one per panel, watching the panel's server.
std::unique_ptr<IServerMonitor> MakeServerMonitor();

} // namespace console
