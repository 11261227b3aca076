/*
 * Holds the library's process-wide option values, each in an atomic of its own, with a getter that
 * loads it and a setter that exchanges it. Threads can therefore read while another writes,
 * without a lock. The values are independent of each other: a reader of two options may see one
 * already changed and the other not yet.
 */
#include "nw/LibraryOptions.h"

#include <atomic>

namespace nw {
namespace {

// The initial values are constants, so they are in place before any code of the program runs.
std::atomic<bool> gDirStats{true};
std::atomic<bool> gSearchFiles{true};
std::atomic<bool> gScanOpen{true};
std::atomic<bool> gScanActive{true};
std::atomic<bool> gPurgeFiles{true};
std::atomic<bool> gSetProperties{true};
std::atomic<bool> gDeleteFiles{true};
std::atomic<bool> gShowLongFileNames{true};
std::atomic<bool> gShowUnlicConns{false};
std::atomic<bool> gShowNotLogged{false};
std::atomic<bool> gShowAddresses{false};
std::atomic<bool> gShowExeFileIcons{false};
// In the 0x00BBGGRR layout the top colour byte is blue: 0xFF0000 has blue 255, green 0 and red 0.
std::atomic<TColor> gActiveStatusColor{0xFF0000};
std::atomic<bool> gRestoreCreatorOnSalvage{true};

} // namespace

bool RP_DirStats()
{
    return gDirStats.load();
}

bool SetRP_DirStats(bool on)
{
    // Storing the new value and fetching the old one is a single step, so two setters running at
    // once cannot both answer the same replaced value, as a load followed by a store could.
    return gDirStats.exchange(on);
}

bool RP_SearchFiles()
{
    return gSearchFiles.load();
}

bool SetRP_SearchFiles(bool on)
{
    return gSearchFiles.exchange(on);
}

bool RP_ScanOpen()
{
    return gScanOpen.load();
}

bool SetRP_ScanOpen(bool on)
{
    return gScanOpen.exchange(on);
}

bool RP_ScanActive()
{
    return gScanActive.load();
}

bool SetRP_ScanActive(bool on)
{
    return gScanActive.exchange(on);
}

bool RP_PurgeFiles()
{
    return gPurgeFiles.load();
}

bool SetRP_PurgeFiles(bool on)
{
    return gPurgeFiles.exchange(on);
}

bool RP_SetProperties()
{
    return gSetProperties.load();
}

bool SetRP_SetProperties(bool on)
{
    return gSetProperties.exchange(on);
}

bool RP_DeleteFiles()
{
    return gDeleteFiles.load();
}

bool SetRP_DeleteFiles(bool on)
{
    return gDeleteFiles.exchange(on);
}

bool CB_ShowLongFileNames()
{
    return gShowLongFileNames.load();
}

bool SetCB_ShowLongFileNames(bool on)
{
    return gShowLongFileNames.exchange(on);
}

bool ShowUnlicConns()
{
    return gShowUnlicConns.load();
}

bool SetShowUnlicConns(bool on)
{
    return gShowUnlicConns.exchange(on);
}

bool ShowNotLogged()
{
    return gShowNotLogged.load();
}

bool SetShowNotLogged(bool on)
{
    return gShowNotLogged.exchange(on);
}

bool ShowAddresses()
{
    return gShowAddresses.load();
}

bool SetShowAddresses(bool on)
{
    return gShowAddresses.exchange(on);
}

bool ShowExeFileIcons()
{
    return gShowExeFileIcons.load();
}

bool SetShowExeFileIcons(bool on)
{
    return gShowExeFileIcons.exchange(on);
}

TColor ActiveStatusColor()
{
    return gActiveStatusColor.load();
}

TColor SetActiveStatusColor(TColor color)
{
    return gActiveStatusColor.exchange(color);
}

bool RestoreCreatorOnSalvage()
{
    return gRestoreCreatorOnSalvage.load();
}

bool SetRestoreCreatorOnSalvage(bool on)
{
    return gRestoreCreatorOnSalvage.exchange(on);
}

} // namespace nw
