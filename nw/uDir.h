#pragma once
// Directory entries: information and attributes, single and tree-wide changes, trustees and
// effective rights, name lists, new folders, space limits, DOS date-time and code-page
// conversions. Any thread may call these, except the tree walks, whose error boxes belong to
// the main thread.
//
// Paths are volume paths in the server's OEM code page ("SYS:PUBLIC\X", a root "SYS:").
// Operations by reference open a client handle and close it before they return; when none can
// be opened they change nothing and answer their "not found" value. Changes raise TNWException
// on failure; reads answer False, 0, -1 or -65536 instead, except the name lists and the trustee
// scan, which raise on anything but the end of their scan.

#include "nwclient/Entries.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayList>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace nw {

// --- Library option -------------------------------------------------------------------------

// "File directory contents": name lists ask the agent module first. True at start. The setter
// answers the value it replaces.
bool RP_DirScan();
bool SetRP_DirScan(bool on);

// --- Entry information and attributes -------------------------------------------------------

// The client's code (0: read), or -1 when the entry's directory cannot be opened. Info is
// emptied first.
std::int32_t ReadEntryInfo(nwc::ConnHandle Handle, const QByteArray &Path, nwc::EntryInfo &Info,
                           std::uint16_t SearchAttrs);
// ReadEntryInfo where the caller knows the name space of the path's volume (GetPathNameSpace's
// answer): one request, by the full path.
std::int32_t ReadEntryInfoIn(nwc::ConnHandle Handle, const QByteArray &Path, std::uint8_t NameSpace,
                             nwc::EntryInfo &Info, std::uint16_t SearchAttrs);
bool ReadEntryInfoByRef(nwc::ConnRef ConnRef, const QByteArray &Path, nwc::EntryInfo &Info,
                        std::uint16_t SearchAttrs);
// With a Name the file Dir\Name, without one the file or directory Dir.
bool GetEntryInfoH(nwc::ConnHandle Handle, const QByteArray &Dir, const QByteArray &Name,
                   nwc::EntryInfo &Info);
// As GetEntryInfoH; False at once for "SYS:_NETWARE\", which no user may read.
bool GetEntryInfo(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Name,
                  nwc::EntryInfo &Info);

// The attribute word; none when the entry cannot be read, so that a caller never writes back
// a word it did not read.
std::optional<std::uint32_t> TryReadEntryAttributes(nwc::ConnHandle Handle, const QByteArray &Path,
                                                    std::uint16_t SearchAttrs);
// The attribute word; 0 when the entry cannot be read.
std::uint32_t ReadEntryAttributes(nwc::ConnHandle Handle, const QByteArray &Path,
                                  std::uint16_t SearchAttrs);
std::uint32_t GetNWFileAttributes(nwc::ConnHandle Handle, const QByteArray &Path);
// Of a file, a directory or a volume root; -1 when a root cannot be read (0 for the others).
std::int64_t GetEntryAttributes(nwc::ConnHandle Handle, const QByteArray &Path);

// Writes attributes, dates and the inherited rights mask of Info (the mask exactly: every right
// it lacks is revoked). With CheckIDs also the creator, modifier and archiver ids that name
// existing objects; without it no id is written.
void SetEntryInfo(nwc::ConnHandle Handle, const QByteArray &Path, const nwc::EntryInfo &Info,
                  std::uint16_t SearchAttrs, bool CheckIDs);
// SetEntryInfo where the caller knows the name space of the path's volume: one request besides
// the ids' checks.
void SetEntryInfoIn(nwc::ConnHandle Handle, const QByteArray &Path, std::uint8_t NameSpace,
                    const nwc::EntryInfo &Info, std::uint16_t SearchAttrs, bool CheckIDs);
// SetEntryInfo of a file or directory without ids; False when no handle could be opened.
bool SetDirEntryInfo(nwc::ConnRef ConnRef, const QByteArray &Path, const nwc::EntryInfo &Info);

void SetNWFileAttributes(nwc::ConnHandle Handle, const QByteArray &Path, std::uint32_t Attributes);
void SetNWFileAttributesOf(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t Attributes);
void SetNWDirAttributes(nwc::ConnHandle Handle, const QByteArray &Path, std::uint32_t Attributes);

// 0 when the entry cannot be read.
std::uint16_t GetInheritedRightsMask(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile);
// The mask becomes exactly Mask.
void SetInheritedRightsMask(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                            std::uint16_t Mask);

// With Recursive (Path a directory) the owner of every directory and file of the tree. A
// directory's own failure is shown by the walk's error box; so are the files of a directory
// whose owner could not be changed, named together in one box after that directory's files.
void SetOwnerID(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile, nwc::ObjectId OwnerID,
                bool Recursive);
void SetModifierID(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                   nwc::ObjectId ObjectID);
void SetArchiverID(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                   nwc::ObjectId ObjectID);
// DateTime: DOS date-time (PackDosDateTime).
void SetCreationDate(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                     std::uint32_t DateTime);
void SetModifyDate(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                   std::uint32_t DateTime);
void SetArchiveDate(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                    std::uint32_t DateTime);
// Files only: directories keep no last access date.
void SetLastAccessDate(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t DateTime);

// --- Tree walks (main thread) ---------------------------------------------------------------

// What the user answers to a directory's failure during a tree walk.
enum class TDirWalkAnswer { OK, Abort };
// The error box with OK and Abort. With none installed the walk stops at the first failure,
// so that no failure passes unseen. Asked on the main thread, also for a walk on a worker, which
// waits for the answer. Answers the prompt it replaces.
using DirWalkErrorPrompt = std::function<TDirWalkAnswer(const QString &Message)>;
DirWalkErrorPrompt SetDirWalkErrorPrompt(DirWalkErrorPrompt prompt);

using TDirProc = std::function<void(nwc::ConnHandle Handle, const QByteArray &Dir)>;
// Depth first, children (in name order) before their parent. A failing Proc goes to the error
// box: OK goes on, Abort raises EAbort. EAbort of Proc and failures to list a directory end the
// walk.
void ForEachDirInTree(nwc::ConnHandle Handle, const QByteArray &Dir, const TDirProc &Proc);

// Without Recursive Dir alone; with it every directory of the tree, Dir last.
void SetDirAttributesInTree(nwc::ConnRef ConnRef, const QByteArray &Dir, std::uint32_t Attributes,
                            bool Recursive);
void SetArchiverIDInTree(nwc::ConnRef ConnRef, const QByteArray &Dir, nwc::ObjectId ObjectID);

// --- Rights and trustees --------------------------------------------------------------------

// Rights of the user on the path, 0 to 0xFFFF; -65536 when they cannot be read.
std::int32_t GetEffectiveRightsH(nwc::ConnHandle Handle, const QByteArray &Path);
std::int32_t GetEffectiveRightsOf(nwc::ConnRef ConnRef, const QByteArray &Path);
bool IsPathAccessibleH(nwc::ConnHandle Handle, const QByteArray &Path);
bool IsPathAccessible(nwc::ConnRef ConnRef, const QByteArray &Path);
// The user holds Modify on the path.
bool CanModifyEntry(nwc::ConnRef ConnRef, const QByteArray &Path);
bool NWPathExists(nwc::ConnRef ConnRef, const QByteArray &Path);

// One trustee of a path.
class TRightsObject
{
public:
    TRightsObject() = default;
    TRightsObject(nwc::ObjectId ObjectID, std::int16_t ObjectKind, const QString &Text,
                  std::uint32_t Rights)
        : ObjectID(ObjectID), ObjectKind(ObjectKind), Text(Text), Rights(Rights)
    {
    }
    void Assign(const TRightsObject &Source) { *this = Source; }

    nwc::ObjectId ObjectID = 0;
    std::int16_t ObjectKind = 0; // GetObjectKind
    QString Text;                // for the caller; left empty here
    std::uint32_t Rights = 0;    // the 16-bit rights mask
};

// A trustee's name, relative to the current name context, and its assignment.
struct TTrusteeItem
{
    QByteArray Name;
    TRightsObject Object;
};
using TTrusteeList = QList<TTrusteeItem>;

// Batches a trustee scan takes at most: 81920 trustees at 20 a batch, far more than any entry
// has. A scan that goes on past them, or hands back an iteration it handed back before, cannot
// end and fails with InvalidParameter.
constexpr int MaxTrusteeBatches = 4096;

// Refills List; trustees whose object cannot be named are left out. A failure raises with the
// trustees read so far in List.
void GetTrusteeList(nwc::ConnRef ConnRef, const QByteArray &Path, TTrusteeList &List);
// Whether the path has a trustee that can be named; raises as GetTrusteeList.
bool HasTrustees(nwc::ConnRef ConnRef, const QByteArray &Path);
void SetTrusteeRights(nwc::ConnRef ConnRef, const QByteArray &Path, nwc::ObjectId ObjectID,
                      std::uint16_t Rights);
void DeleteTrustee(nwc::ConnRef ConnRef, const QByteArray &Path, nwc::ObjectId ObjectID);

// --- Names, existence, new folders, space ---------------------------------------------------

// Entries the scan of a name list takes at most: far more than one directory holds. A scan that
// goes on past them, or hands back a search sequence it handed back before, cannot end and
// fails with InvalidParameter.
constexpr int MaxDirEntries = 1 << 20;

// Appends the names of Dir's subdirectories (hidden and system ones too), with Dir in front
// when FullPaths. Attributes, when given, receives each appended name's attribute word at the
// same index, as the agent's records or the client's entries give it.
// Raises on a failed scan; a directory that cannot be opened appends nothing, unless Strict,
// when it raises too: a walk of a tree must not take an unreadable folder for an empty one.
void GetSubdirNames(nwc::ConnHandle Handle, const QByteArray &Dir, QByteArrayList &List,
                    bool FullPaths, QList<std::uint32_t> *Attributes = nullptr,
                    bool Strict = false);
// The subdirectory names as the server gives them, in case-insensitive order; strict, for the
// walks of a tree.
QByteArrayList GetSortedSubdirs(nwc::ConnHandle Handle, const QByteArray &Dir);
// The same names converted to the workstation's text, in case-insensitive order.
QStringList GetSortedAnsiSubdirs(nwc::ConnHandle Handle, const QByteArray &Dir);

// Appends the names of Dir's files matching Mask ("*." the names without a dot) in long names,
// or with DosNames in DOS names where the client lists them. True when List holds a name
// afterwards. Raises on a failed scan and when Dir cannot be opened.
bool GetDirFileNames(nwc::ConnHandle Handle, const QByteArray &Mask, const QByteArray &Dir,
                     bool DosNames, QByteArrayList &List);
bool GetDirFileNamesOf(nwc::ConnRef ConnRef, const QByteArray &Mask, const QByteArray &Dir,
                       QByteArrayList &List);

bool FileExistsInDir(nwc::ConnHandle Handle, const QByteArray &Dir, const QByteArray &Name);
bool NWFileExists(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Name);

// Creates "New Folder", "New Folder(1)", ... (or NEWDIR, NEWDIR1, ... on a volume without long
// names) in ParentDir, whichever is free first. Name receives the name tried, also when the
// creation fails and raises.
void CreateNewDirectory(nwc::ConnRef ConnRef, const QByteArray &ParentDir, QByteArray &Name);

// In 4 KB blocks: the directory's own limit (0: none) and what is in use below it. Both 0 when
// they cannot be read.
void GetDirSpaceLimit(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t &Limit,
                      std::uint32_t &Current);
// MaxSpace in 4 KB blocks; 0 removes the limit.
void SetDirSpaceLimit(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t MaxSpace);

// --- Conversions ----------------------------------------------------------------------------

// Between the server's OEM code page and the workstation's text; empty stays empty.
QString OemToAnsiStr(const QByteArray &S);
QByteArray AnsiToOemStr(const QString &S);

// DOS date-time: the date word in the high half, the time word in the low half.
std::uint32_t PackDosDateTime(std::uint16_t Date, std::uint16_t Time);
void UnpackDosDateTime(std::uint32_t DateTime, std::uint16_t &Date, std::uint16_t &Time);
// The locale's short date and long time; the date alone at midnight. The time word 0x0C5E
// (1:34:60, no time a clock can show) counts as no time, so that such entries still show their
// date. Default for 0 and for other impossible values.
QString DosDateTimeToStr(std::uint32_t DosDateTime, const QString &Default);

} // namespace nw
