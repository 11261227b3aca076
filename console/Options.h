#pragma once
// The console's options: one value object holding everything the options dialog shows, kept in
// the registry store's section "Options", and ApplySettings, which hands the library its copies.
// Main thread.
//
// In the section every option is a value named after its control in the dialog: check boxes
// and radio buttons as Booleans (0 or 1), spin edits as integers, file names as text, colours as
// integers 0x00BBGGRR (red in the low byte, as the suite has always written colour values). A
// missing or unusable value reads as the option's default, so a store written by an older
// version, or none at all, gives the values a new installation starts with.

#include "nw/FileListModel.h"
#include "nw/LibraryOptions.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <span>
#include <variant>

namespace console {

using nw::TColor;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clGray = 0x808080;

// "How to present NDS objects": the radio buttons rb_NDSTree and rb_NDSExplorer.
enum class TNDSPresentation { SingleTree, Explorer };
// "Select remote console program:": rb_PELTO, rb_RCONSOLE, rb_RCONJ.
enum class TRemoteConsole { Pelto, Rconsole, Rconj };

// Limits of the spin edits; stored values outside them are brought inside.
inline constexpr int MinChartTime = 1;
inline constexpr int MaxChartTime = 15;
inline constexpr int MinHighValue = 1;
inline constexpr int MaxHighValue = 99;

struct TOptions
{
    // General
    bool CanonicBox = true;
    bool ShowTips = true;
    TColor clActiveStatus = clBlue;

    // Active/Opened
    bool ShowUnlicConns = true;
    bool CB_AllowMultipleNodes = false;
    bool CB_ShowLongFileNames = true;
    bool ShowNotLogged = true;
    bool ShowAddresses = true;
    TColor clCurrConn = clBlue;
    // Whether the connection lists mark the console's own connection in clCurrConn.
    bool CB_HighlighCurrentConn = true;

    // Utilization Charts. The chart time starts at its least value: 0 seconds would leave the
    // utilization timer without a period.
    int UpdateChartTime = MinChartTime;
    bool HighlightUtilization = true;
    int speHigh1 = 50;
    TColor clHigh1 = clYellow;
    int speHigh2 = 75;
    TColor clHigh2 = clRed;
    TColor clOther = clLime;
    TColor clChart = clYellow;

    // NDS Browser
    bool CB_AllowNDSMultiSelect = false;
    TNDSPresentation NDSPresentation = TNDSPresentation::Explorer;

    // File Manager
    bool cb_ExplorerMenus = false;
    bool ShowExeFileIcons = false;
    // The programs that open a server file when their box is on; an empty name stands for the
    // desktop's default application for the file. Older stores name Windows' Notepad here; it
    // reads as empty.
    bool CB_UseExternalEditor = false;
    QString ExternalEditor;
    bool CB_UseExternalViewer = false;
    QString ExternalViewer;
    bool cb_ShowNSS = false;
    bool cb_RestoreCreatorOnSalvage = true;
    bool SaveResultsAsUNCCB = true;

    // Highlighting. Read-only and compressed files are never both highlighted.
    bool MarkHidden = true;
    TColor clrHidden = clGray;
    bool HighlightReadOnly = false;
    TColor clrReadOnly = clGreen;
    bool HighlightCompressed = true;
    TColor clrCompressed = clBlue;
    bool HighlightMigrated = true;
    TColor clrMigrated = clRed;

    // Remote
    bool RP_LocalDisk = true;
    TRemoteConsole RemoteConsole = TRemoteConsole::Pelto;
    bool RP_ScanOpen = true;
    bool RP_ScanActive = true;
    bool RP_DirStats = true;
    bool RP_DirScan = true;
    bool RP_SearchFiles = true;
    bool RP_PurgeFiles = true;
    bool RP_DeleteFiles = true;
    bool RP_SetProperties = true;

    // The options as the section "Options" holds them.
    static TOptions Load();
    // Writes every option; false when the store could not be written (what was written before
    // the failure stays).
    bool Save() const;

    bool operator==(const TOptions &) const = default;
};

// The option table: every option of TOptions once. A row names the option's value in the
// section, which is also the object name of its control in the options dialog, and where the
// option lives in TOptions; its kind says what the value is and which control shows it. The
// store and the dialog both walk the table; neither keeps a list of its own.
template <typename T> struct TOptionField
{
    const char *Name;
    T TOptions::*Member;
};
// A check box.
using TCheckOption = TOptionField<bool>;
// A colour button.
using TColorOption = TOptionField<TColor>;
// A program's file name.
using TProgramOption = TOptionField<QString>;
// A spin edit; a stored value outside Min..Max is brought inside.
struct TRangeOption
{
    const char *Name;
    int TOptions::*Member;
    int Min;
    int Max;
};
// A group of radio buttons; the section keeps one Boolean per button, named after the button.
template <typename E> struct TRadioChoice
{
    const char *Name;
    E Value;
};
template <typename E> struct TRadioOption
{
    E TOptions::*Member;
    std::span<const TRadioChoice<E>> Buttons;
};
using TOptionRow = std::variant<TCheckOption, TColorOption, TProgramOption, TRangeOption,
                                TRadioOption<TNDSPresentation>, TRadioOption<TRemoteConsole>>;

// The rows in the order the section has always been written: check boxes, colours, programs,
// spin edits, radio groups.
std::span<const TOptionRow> OptionTable();

// "Options".
QString OptionsSection();

// The period of the main window's utilization timer for a chart time in seconds.
inline int UtilizationPeriod(int UpdateChartTime)
{
    return UpdateChartTime * 1000;
}

// What ApplySettings leaves to the main window: the connection tree of page 1 or 2, whichever
// is current, goes to single-expand mode when the argument is true. The window passes a hook
// that does nothing on other pages.
using TSingleExpandHook = std::function<void(bool SingleExpand)>;

// Copies into the library: the colour clActiveStatus and the flag
// cb_RestoreCreatorOnSalvage, cb_ShowNSS into ShowNSSAdmin, and CanonicBox, ShowUnlicConns,
// ShowNotLogged, ShowAddresses, CB_ShowLongFileNames, ShowExeFileIcons and the RP_ routing
// flags into their namesakes; nothing else. Then runs SetSingleExpand, when given, with
// !CB_AllowMultipleNodes.
void ApplySettings(const TOptions &Options, const TSingleExpandHook &SetSingleExpand = {});

// The file manager's colours by attribute as the options set them.
nw::TFileHighlight FileHighlightOf(const TOptions &Options);

// The option pages form a tree by their level tags: 0 a top-level category, 1 a child of the
// last top-level one, 2 a child of the last level-1 one since then. A page whose parent level
// has not appeared climbs to the next level up. Answers each page's parent index, -1 for top
// level.
QList<int> CategoryParents(const QList<int> &Tags);

} // namespace console
