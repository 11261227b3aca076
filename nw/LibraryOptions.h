#pragma once
// The library's option values that have no unit of their own: which work goes to the agent
// modules, what the connection lists show, and the file manager's flags. The main window copies
// them from the options (ApplySettings) at start and after every OK of the options dialog; the
// library reads only these copies. RP_DirScan (uDir.h), RP_LocalDisk (uKORD_NLM.h),
// ShowNSSAdmin (uVol.h) and CanonicBox (uNDS.h) live with the units that read them.
//
// The main thread writes them; any thread may read them, workers included.

#include <cstdint>

namespace nw {

// A colour as the suite keeps it in its options: 0x00BBGGRR, red in the low byte.
using TColor = std::uint32_t;

// Route the work to the agent module on the server; True until the options are applied.
bool RP_DirStats(); // directory statistics
void SetRP_DirStats(bool on);
bool RP_SearchFiles(); // file searches
void SetRP_SearchFiles(bool on);
bool RP_ScanOpen(); // the open-files scan
void SetRP_ScanOpen(bool on);
bool RP_ScanActive(); // the connection scan
void SetRP_ScanActive(bool on);
bool RP_PurgeFiles(); // purging deleted files
void SetRP_PurgeFiles(bool on);
bool RP_SetProperties(); // setting file properties
void SetRP_SetProperties(bool on);
bool RP_DeleteFiles(); // deleting files
void SetRP_DeleteFiles(bool on);

// Connection lists: long names of open files (True at start), unlicensed connections, those
// not logged in, station addresses (False at start).
bool CB_ShowLongFileNames();
void SetCB_ShowLongFileNames(bool on);
bool ShowUnlicConns();
void SetShowUnlicConns(bool on);
bool ShowNotLogged();
void SetShowNotLogged(bool on);
bool ShowAddresses();
void SetShowAddresses(bool on);

// File lists show the icons of executable files; False at start.
bool ShowExeFileIcons();
void SetShowExeFileIcons(bool on);

// The colour of the active status in the disk manager and salvage pages; blue at start.
TColor ActiveStatusColor();
void SetActiveStatusColor(TColor color);

// Salvage gives a restored file back its original creator; True at start.
bool RestoreCreatorOnSalvage();
void SetRestoreCreatorOnSalvage(bool on);

} // namespace nw
