#pragma once
// What the live charts and the utilization panel ask of a server monitor: a counter id turned
// into a number, and whether the figures are current. The monitor itself (console/uMonitor.*)
// polls one server; the panel owns it, the chart pages only read it.
//
// A counter id is a category in its low 16 bits and a sub-index in its high 16 bits; -1 names
// no counter. Category 200 names a counter of a statistics list by its path
// ("List\Param\Counter", for example "LAN\1\TotalTxPacketCount").

#include "nwclient/Types.h"

#include <QString>
#include <cstdint>

namespace console {

constexpr std::int32_t NoCounter = -1;

constexpr std::int32_t CounterId(int Category, int SubIndex = 0)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(SubIndex) << 16) |
                                     (static_cast<std::uint32_t>(Category) & 0xFFFFu));
}
constexpr int CounterCategory(std::int32_t Id)
{
    return static_cast<int>(static_cast<std::uint32_t>(Id) & 0xFFFFu);
}
constexpr int CounterSubIndex(std::int32_t Id)
{
    return static_cast<int>(static_cast<std::uint32_t>(Id) >> 16);
}

class IServerMonitor
{
public:
    virtual ~IServerMonitor() = default;

    // Watches the server of Ref (0: none); the same reference again does nothing.
    virtual void SetConnection(nwc::ConnRef Ref) = 0;
    // False: no thread of its own; a read older than one period polls in the reader's thread.
    virtual void SetContinuous(bool Value) = 0;
    // The value of counter Id; Path only for category 200. A value that cannot be had is 0
    // (the agent's counts answer -1 when the agent does not).
    virtual double GetCounter(std::int32_t Id, const QString &Path = {}) = 0;
    // Whether the figures are current: nothing read yet since the connection was set, or a
    // read succeeded within the last three periods.
    virtual bool IsAlive() = 0;
    // Whether a read has brought figures since the connection was set: before that every
    // counter reads 0 without the server having said so.
    virtual bool HasData() { return true; }
    // The name of volume VolumeNumber of the watched server once a poll has resolved it (a read
    // of its category 100 counter asks for it); empty before, and for a volume no read asked for.
    virtual QString VolumeName(int VolumeNumber) = 0;
    // Stops a running pass and waits for it; the owner calls this before it frees the monitor.
    virtual void StopAndWait() = 0;
};

} // namespace console
