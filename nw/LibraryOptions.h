#pragma once
// The library's option values that have no unit of their own: which work goes to the agent
// modules, what the connection lists show, and the file manager's flags. The main window copies
// them from the options (ApplySettings) at start and after every OK of the options dialog; the
// library reads only these copies. RP_DirScan (uDir.h), RP_LocalDisk (uKORD_NLM.h),
// ShowNSSAdmin (uVol.h) and CanonicBox (uNDS.h) live with the units that read them.
//
// The main thread writes them; any thread may read them, workers included. Each setter answers
// the value it replaces.

#include <cstdint>

namespace nw {

// A colour as the suite keeps it in its options: 0x00BBGGRR, red in the low byte.
using TColor = std::uint32_t;

// Route the work to the agent module on the server; True until the options are applied.
bool RP_DirStats(); // directory statistics
bool SetRP_DirStats(bool on);
bool RP_SearchFiles(); // file searches
bool SetRP_SearchFiles(bool on);
bool RP_ScanOpen(); // the open-files scan
bool SetRP_ScanOpen(bool on);
bool RP_ScanActive(); // the connection scan
bool SetRP_ScanActive(bool on);
bool RP_PurgeFiles(); // purging deleted files
bool SetRP_PurgeFiles(bool on);
bool RP_SetProperties(); // setting file properties
bool SetRP_SetProperties(bool on);
bool RP_DeleteFiles(); // deleting files
bool SetRP_DeleteFiles(bool on);

// Connection lists: long names of open files (True at start), unlicensed connections, those
// not logged in, station addresses (False at start).
bool CB_ShowLongFileNames();
bool SetCB_ShowLongFileNames(bool on);
bool ShowUnlicConns();
bool SetShowUnlicConns(bool on);
bool ShowNotLogged();
bool SetShowNotLogged(bool on);
bool ShowAddresses();
bool SetShowAddresses(bool on);

// File lists show the icons of executable files; False at start.
bool ShowExeFileIcons();
bool SetShowExeFileIcons(bool on);

// The colour of the active status in the disk manager and salvage pages; blue at start.
TColor ActiveStatusColor();
TColor SetActiveStatusColor(TColor color);

// Salvage gives a restored file back its original creator; True at start.
bool RestoreCreatorOnSalvage();
bool SetRestoreCreatorOnSalvage(bool on);

} // namespace nw
