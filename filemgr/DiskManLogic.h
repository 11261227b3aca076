#pragma once
// What the disk manager page decides without a window: where a typed path leads, which of its
// commands are enabled, the line under the file list, and the sizes of its panels and splitters.
// Paths are in the server's character set. Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

namespace filemgr {

// The absolute path that Text means relative to CurrentDir:
// - a UNC path ("\\SRV\X") or one naming its volume ("VOL:X") as it stands;
// - "\X" below the current volume (SYS:PUBLIC and "\ETC" give SYS:ETC);
// - a path without ".." below the current directory;
// - otherwise, component by component from the left until an empty one: ".." takes the last
//   component off, any other is added. Taking the last directory off a volume's top directory
//   leaves the volume with its colon ("SYS:"), the tree's path of the volume.
QByteArray ResolvePath(const QByteArray &CurrentDir, const QByteArray &Text);

// What the page's commands depend on.
struct TDiskManCommandInputs
{
    bool DeletedSelected = false; // the deleted-files list has a selected item
    bool DeletedAny = false;      // it has any item
    bool IsNW402 = false;         // the server is version 4.02 or later
    bool NodeSelected = false;    // a tree node is selected
    bool NodeIsVolume = false;    // the selected node is a volume
    int FilesSelected = 0;        // selected items of the file list
};

// Which of the page's commands are enabled. The other directory commands (copy, move, purge)
// stay enabled.
struct TDiskManCommands
{
    bool Purge = false, Salvage = false, Erased = false;
    bool VolMount = false, VolDismount = false;
    bool DiskManMenu = false;
    bool DeleteDir = false, RenameDir = false, CreateDir = false;
    bool FileMenu = false;
    bool RenameFile = false, DeleteFile = false, CopyFile = false, MoveFile = false;
    bool AttrFile = false;
    bool ViewFile = false, QuickView = false, Edit = false, AddFileTrustee = false;

    bool operator==(const TDiskManCommands &) const = default;
};
TDiskManCommands UpdateCommands(const TDiskManCommandInputs &In);

// The line under the file list: " No files", or " Total files: n  (k KB)" with, when more than
// one item is selected, "  " and " Selected: n  (k KB)"; the selected size counts as 0 while a
// listing runs. Kilobytes are whole, digits grouped as the locale groups them.
QString FilesInfoText(int Count, double TotalBytes, int Selected, double SelectedBytes,
                      bool Listing);

// The tree panel's width in whole percent of the page's width, and back, each to the nearest
// whole number.
int TreePercent(int TreeWidth, int PageWidth);
int TreeWidth(int Percent, int PageWidth);
// The pop-up tree is as wide as the tree was, and 250 pixels at least.
int PopUpTreeWidth(int TreeWidth);
// The property splitter may move only where the upper part keeps more than 100 pixels.
bool InfoSplitterCanResize(int TopPanelHeight, int BottomPanelHeight, int NewSize);
// The tree splitter (with the tree panel shown) may move to a size larger than the tree panel's
// width, or larger than 100 pixels.
bool VSplitterCanResize(int TreePanelWidth, int NewSize);
// Where the property panel comes back to: a stored position of 1 pixel or less gives 257.
int InfoSplitterRestorePos(int Stored);

} // namespace filemgr
