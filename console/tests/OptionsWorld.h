#pragma once
// What the console's option tests share: a registry store of the test's own, and a set of
// options in which every value differs from a new installation's.

#include "console/Options.h"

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
