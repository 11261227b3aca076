#pragma once
// What the copy, rename and properties dialogs decide without a window: the thirteen attribute
// boxes they share (their table, the rules that tie some boxes to others, and the attribute and
// keep masks they give), where a typed destination leads, whether a destination is fit to copy
// to, the target of a directory copy, the ids of the owner boxes and what the properties dialog
// hands the set-properties engine. Any thread; the default directory test reaches the client.

#include "filemgr/RemoteFileOps.h"
#include "nwclient/Types.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <functional>

namespace filemgr {

// --- The thirteen attribute boxes -----------------------------------------------------------

enum TAttrBox : int {
    abReadOnly,
    abHidden,
    abSystem,
    abArchive,
    abShareable,
    abDontSuballocate,
    abTransactional,
    abPurgeImmediate,
    abRenameInhibit,
    abDeleteInhibit,
    abDontMigrate,
    abImmediateCompress,
    abDontCompress,
    AttrBoxCount
};

struct TAttrBoxDef
{
    const char *Name;    // the control's object name
    const char *Caption; // with its accelerator
    std::uint32_t Bit;
};
extern const std::array<TAttrBoxDef, AttrBoxCount> AttrBoxDefs;

// The boxes' states; a grayed box keeps the file's current value.
using TAttrStates = std::array<Qt::CheckState, AttrBoxCount>;

struct TAttrBits
{
    std::uint32_t Attributes = 0; // the bits of ticked boxes
    std::uint32_t KeepMask = 0;   // the bits of grayed boxes
};

// Reads the boxes: a ticked Read-only ticks Rename Inhibit and Delete Inhibit, a ticked Don't
// Compress unticks Immediate Compression (States shows that afterwards); then the ticked boxes
// give Attributes and the grayed ones KeepMask.
TAttrBits ReadAttrBoxes(TAttrStates &States);
// Which boxes may be changed: Rename Inhibit and Delete Inhibit while Read-only is not ticked,
// Immediate Compression while Don't Compress is enabled and not ticked, the rest always.
std::array<bool, AttrBoxCount> AttrBoxesEnabled(const TAttrStates &States,
                                                bool DontCompressEnabled = true);
// A click on any box. With FollowReadOnly (the copy dialog) Rename Inhibit and Delete Inhibit
// take Read-only's state, whatever it is; in both dialogs a ticked Read-only ticks them, so
// that the boxes show what will be read, and a ticked Don't Compress unticks Immediate
// Compression.
void AttrBoxClicked(TAttrStates &States, bool FollowReadOnly);

// --- Destinations ---------------------------------------------------------------------------

// The destination Text means for a copy from SourceDir ("FS1/SYS:A\B" or "SYS:A\B"):
// - a bare name (no directory part) below SourceDir;
// - a UNC path, a drive path ("H:\X") or a workstation path ("/home/x") as it stands;
// - "\X" below the source's volume;
// - a path without ':' below SourceDir;
// - a volume path without a server ("VOL2:X"), with ServerPrefix, on the current server
//   ("FS1/VOL2:X").
QString ResolveCopyDest(const QString &Text, const QString &SourceDir, const QString &ServerName,
                        bool ServerPrefix = true);

// Whether a path is the workstation's own rather than a server's (UNC paths and drive paths
// are reached through the client, as server paths are).
bool IsWorkstationPath(const QString &Path);

// A path split at its last '\', '/' or ':' ; the directory keeps a colon ("FS1/SYS:") and a
// workstation root ("/"), and drops a backslash or slash that only separated.
struct TPathSplit
{
    QString Dir;
    QString Name;
};
TPathSplit SplitDestPath(const QString &Path);

// Whether Name may name a file: not empty, not "." or "..", no wildcard, separator or
// character a file name cannot hold.
bool IsValidFileName(const QString &Name);
// Whether the destination's file part is longer than a file name can be.
bool DestNameTooLong(const QString &Dest);
constexpr int MaxFileNameLength = 255;

// Whether a path names an existing directory.
using TDirExists = std::function<bool(const QString &Path)>;
// Through the UNC form of the path on ConnRef's server (or the workstation's own file system
// for its own paths).
bool CopyDestDirExists(nwc::ConnRef ConnRef, const QString &Path);

// Where the files go once the destination is checked.
struct TCopyTarget
{
    bool Ok = true;
    QString Dest;
    QString RenameMask;
    QString Error; // the text of the box when not Ok
};
// The target check of the copy and rename dialogs. A destination that is an existing directory
// takes the files as they are called. Otherwise, with several files (or Strict) its file part
// becomes the rename mask, which must hold a wildcard ("Destination path does not exist"
// when it does not); with one file its file part is the new name, which must be a valid file
// name ("Invalid file name").
TCopyTarget CheckCopyTarget(const QString &Dest, bool SeveralOrStrict, const TDirExists &DirExists);

// The target of a directory copy: an existing directory Dest receives the source directory
// itself (its last component appended) unless ContentsOnly; a missing Dest becomes the copy.
QString DirCopyTarget(const QString &Dest, const QString &Source, bool ContentsOnly,
                      bool DestIsDir);

// The copy masks typed, trimmed; "*.*" for none.
QString CopyMaskOf(const QString &Text);

// --- The properties dialog ------------------------------------------------------------------

// The id of an object name on the current connection: -1 when the server does not know it, 0
// when no connection opened.
using TObjectLookup = std::function<std::int32_t(const QString &Name)>;

// What an owner box (creator, modifier, archiver) gives: an empty box no change; a picked
// object (Tag above 0) its id; a typed name (Tag -1) the id Lookup finds, or Unknown when it
// finds none.
struct TNameBoxId
{
    std::uint32_t Id = NoIdChange;
    bool Unknown = false;
};
TNameBoxId NameBoxId(const QString &Text, std::int32_t Tag, const TObjectLookup &Lookup);

// The DOS date-time of a moment; of the date alone (midnight) for a date picker. 0 outside the
// years DOS dates can hold.
std::uint32_t DosDateTimeOf(const QDateTime &Moment);
QDateTime DateTimeOfDos(std::uint32_t DosDateTime);

// What the properties dialog collected.
struct TSetAttrInputs
{
    TAttrStates Boxes{};
    // DOS date-times of the ticked pickers, 0 for unticked ones: creation date and time,
    // modification date and time, archive date and time, last access date.
    std::array<std::uint32_t, 7> Dates{};
    // The creator, modifier and archiver ids, NoIdChange for none.
    std::array<std::uint32_t, 3> Ids{NoIdChange, NoIdChange, NoIdChange};
};
// Fills Change; answers whether anything is to change: a box not grayed, a ticked picker or
// an id.
bool FillPropChange(TSetAttrInputs Inputs, TFilePropChange &Change);

} // namespace filemgr
