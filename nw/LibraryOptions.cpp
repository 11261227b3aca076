#include "nw/LibraryOptions.h"

#include <atomic>

namespace nw {
namespace {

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
std::atomic<TColor> gActiveStatusColor{0xFF0000};
std::atomic<bool> gRestoreCreatorOnSalvage{true};

} // namespace

bool RP_DirStats()
{
    return gDirStats.load();
}

void SetRP_DirStats(bool on)
{
    gDirStats.store(on);
}

bool RP_SearchFiles()
{
    return gSearchFiles.load();
}

void SetRP_SearchFiles(bool on)
{
    gSearchFiles.store(on);
}

bool RP_ScanOpen()
{
    return gScanOpen.load();
}

void SetRP_ScanOpen(bool on)
{
    gScanOpen.store(on);
}

bool RP_ScanActive()
{
    return gScanActive.load();
}

void SetRP_ScanActive(bool on)
{
    gScanActive.store(on);
}

bool RP_PurgeFiles()
{
    return gPurgeFiles.load();
}

void SetRP_PurgeFiles(bool on)
{
    gPurgeFiles.store(on);
}

bool RP_SetProperties()
{
    return gSetProperties.load();
}

void SetRP_SetProperties(bool on)
{
    gSetProperties.store(on);
}

bool RP_DeleteFiles()
{
    return gDeleteFiles.load();
}

void SetRP_DeleteFiles(bool on)
{
    gDeleteFiles.store(on);
}

bool CB_ShowLongFileNames()
{
    return gShowLongFileNames.load();
}

void SetCB_ShowLongFileNames(bool on)
{
    gShowLongFileNames.store(on);
}

bool ShowUnlicConns()
{
    return gShowUnlicConns.load();
}

void SetShowUnlicConns(bool on)
{
    gShowUnlicConns.store(on);
}

bool ShowNotLogged()
{
    return gShowNotLogged.load();
}

void SetShowNotLogged(bool on)
{
    gShowNotLogged.store(on);
}

bool ShowAddresses()
{
    return gShowAddresses.load();
}

void SetShowAddresses(bool on)
{
    gShowAddresses.store(on);
}

bool ShowExeFileIcons()
{
    return gShowExeFileIcons.load();
}

void SetShowExeFileIcons(bool on)
{
    gShowExeFileIcons.store(on);
}

TColor ActiveStatusColor()
{
    return gActiveStatusColor.load();
}

void SetActiveStatusColor(TColor color)
{
    gActiveStatusColor.store(color);
}

bool RestoreCreatorOnSalvage()
{
    return gRestoreCreatorOnSalvage.load();
}

void SetRestoreCreatorOnSalvage(bool on)
{
    gRestoreCreatorOnSalvage.store(on);
}

} // namespace nw
