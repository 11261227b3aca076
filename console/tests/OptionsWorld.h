#pragma once
// What the console's option tests share: a registry store of the test's own, the library's
// copies of the options put back after the test, and a set of options in which every value
// differs from a new installation's.

#include "console/Options.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uOwnerDlg.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uVol.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>

namespace console::testing {

// Points the registry store at an empty folder for the life of the object.
class TIsolatedStore
{
public:
    TIsolatedStore() : FSaved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", FFolder.path().toLocal8Bit());
    }
    ~TIsolatedStore() { qputenv("NODEWARDEN_CONFIG", FSaved); }
    TIsolatedStore(const TIsolatedStore &) = delete;
    TIsolatedStore &operator=(const TIsolatedStore &) = delete;

private:
    QTemporaryDir FFolder;
    QByteArray FSaved;
};

// The values ApplySettings hands the library are the process's: each is put back as it was
// when the object was made, whatever the test applied meanwhile.
class TLibraryOptionsKept
{
private:
    nw::ScopedSet FActiveStatusColor{nw::SetActiveStatusColor, nw::ActiveStatusColor()};
    nw::ScopedSet FRestoreCreatorOnSalvage{nw::SetRestoreCreatorOnSalvage,
                                           nw::RestoreCreatorOnSalvage()};
    nw::ScopedSet FShowNSSAdmin{nw::SetShowNSSAdmin, nw::ShowNSSAdmin()};
    nw::ScopedSet FCanonicBox{nw::SetCanonicBox, nw::CanonicBox()};
    nw::ScopedSet FShowUnlicConns{nw::SetShowUnlicConns, nw::ShowUnlicConns()};
    nw::ScopedSet FShowNotLogged{nw::SetShowNotLogged, nw::ShowNotLogged()};
    nw::ScopedSet FShowAddresses{nw::SetShowAddresses, nw::ShowAddresses()};
    nw::ScopedSet FShowLongFileNames{nw::SetCB_ShowLongFileNames, nw::CB_ShowLongFileNames()};
    nw::ScopedSet FLocalDisk{nw::SetRP_LocalDisk, nw::RP_LocalDisk()};
    nw::ScopedSet FDirStats{nw::SetRP_DirStats, nw::RP_DirStats()};
    nw::ScopedSet FSearchFiles{nw::SetRP_SearchFiles, nw::RP_SearchFiles()};
    nw::ScopedSet FScanOpen{nw::SetRP_ScanOpen, nw::RP_ScanOpen()};
    nw::ScopedSet FScanActive{nw::SetRP_ScanActive, nw::RP_ScanActive()};
    nw::ScopedSet FPurgeFiles{nw::SetRP_PurgeFiles, nw::RP_PurgeFiles()};
    nw::ScopedSet FSetProperties{nw::SetRP_SetProperties, nw::RP_SetProperties()};
    nw::ScopedSet FDeleteFiles{nw::SetRP_DeleteFiles, nw::RP_DeleteFiles()};
    nw::ScopedSet FDirScan{nw::SetRP_DirScan, nw::RP_DirScan()};
    nw::ScopedSet FShowExeFileIcons{nw::SetShowExeFileIcons, nw::ShowExeFileIcons()};
    // The main window hands the file dialogs' object pickers the NDS browser options.
    nw::ScopedSet FAddRightTree{filemgr::TAddRightDlg::SetSingleTreeChoice, std::nullopt};
    nw::ScopedSet FAddRightContainers{filemgr::TAddRightDlg::SetMultipleContainers, false};
    nw::ScopedSet FOwnerTree{filemgr::TGetOwnerDlg::SetSingleTreeChoice, std::nullopt};
};

inline TOptions EveryOptionChanged()
{
    TOptions o;
    o.CanonicBox = false;
    o.ShowTips = false;
    o.clActiveStatus = 0x102030;
    o.ShowUnlicConns = false;
    o.CB_AllowMultipleNodes = true;
    o.CB_ShowLongFileNames = false;
    o.ShowNotLogged = false;
    o.ShowAddresses = false;
    o.clCurrConn = 0x112233;
    o.CB_HighlighCurrentConn = false;
    o.UpdateChartTime = 9;
    o.HighlightUtilization = false;
    o.speHigh1 = 33;
    o.clHigh1 = 0x010203;
    o.speHigh2 = 88;
    o.clHigh2 = 0x040506;
    o.clOther = 0x070809;
    o.clChart = 0x0A0B0C;
    o.CB_AllowNDSMultiSelect = true;
    o.NDSPresentation = TNDSPresentation::SingleTree;
    o.cb_ExplorerMenus = true;
    o.ShowExeFileIcons = true;
    o.CB_UseExternalEditor = true;
    o.ExternalEditor = QStringLiteral("/usr/bin/kate");
    o.CB_UseExternalViewer = true;
    o.ExternalViewer = QStringLiteral("/usr/bin/less");
    o.cb_ShowNSS = true;
    o.cb_RestoreCreatorOnSalvage = false;
    o.SaveResultsAsUNCCB = false;
    o.MarkHidden = false;
    o.clrHidden = 0x0D0E0F;
    o.HighlightReadOnly = true;
    o.clrReadOnly = 0x101112;
    o.HighlightCompressed = false;
    o.clrCompressed = 0x131415;
    o.HighlightMigrated = false;
    o.clrMigrated = 0x161718;
    o.RP_LocalDisk = false;
    o.RemoteConsole = TRemoteConsole::Rconj;
    o.RP_ScanOpen = false;
    o.RP_ScanActive = false;
    o.RP_DirStats = false;
    o.RP_DirScan = false;
    o.RP_SearchFiles = false;
    o.RP_PurgeFiles = false;
    o.RP_DeleteFiles = false;
    o.RP_SetProperties = false;
    return o;
}

} // namespace console::testing
