#pragma once
// What the console sends to and reads from the agent's three file procedures on "ORVEK:CS3":
// delete (0x00010006, driven by the directory search), set file properties (0x00010007) and
// purge (0x00010008). Integers are little-endian; texts are in the server's character set.
// Every reply is read within its length: a text the agent did not end is cut at the reply's
// end. Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <cstdint>
#include <optional>

namespace filemgr {

// --- Delete ---------------------------------------------------------------------------------

constexpr std::uint32_t DeleteProcedure = 0x00010006;

// The options of a delete, in the order the procedure takes them.
struct TDeleteOptions
{
    bool DeleteReadOnly = false;
    bool SkipReadOnly = false;
    bool SkipInUse = false;
    bool PurgeImmediately = false;
    bool FilesOnly = false;
};
// Five bytes, each 0 or 1: DeleteReadOnly, SkipReadOnly, SkipInUse, PurgeImmediately, FilesOnly.
QByteArray DeleteOpenParams(const TDeleteOptions &Options);

// The counters of sub-call 0 (a 20-byte reply).
struct TDeleteCounters
{
    std::uint32_t DeletedFiles = 0, SkippedFiles = 0, SkippedDirs = 0, DeletedDirs = 0;
    std::uint32_t Unused = 0;

    bool operator==(const TDeleteCounters &) const = default;
};
constexpr int DeleteCountersSize = 20;
std::optional<TDeleteCounters> ParseDeleteCounters(const QByteArray &Reply);

// The name the pending question is about: sub-call 1, a 257-byte reply.
constexpr int QuestionNameSize = 257;
QByteArray ParseQuestionName(const QByteArray &Reply);

// The search's questions and the answers to them.
constexpr std::int32_t QuestionReadOnly = 6; // any other code: the file is in use
constexpr std::uint8_t AnswerIgnore = 17, AnswerIgnoreAll = 18, AnswerDelete = 19,
                       AnswerDeleteAll = 20;

// --- Set file properties --------------------------------------------------------------------

constexpr std::uint32_t SetPropertiesProcedure = 0x00010007;

// The attribute bits the properties dialog edits. A bit outside them keeps its value whatever
// the request says: the dialog never showed it.
constexpr std::uint32_t EditableAttributes = 0x0A8718A7;

// What to change. Date-times are DOS date-times (date in the high word), 0 to keep; ids are
// object ids, NoIdChange to keep.
constexpr std::uint32_t NoIdChange = 0xFFFFFFFF;
struct TFilePropChange
{
    std::uint32_t Attributes = 0;
    std::uint32_t KeepMask = 0;
    bool ChangeEntryInfo = false;
    std::uint32_t CreationDate = 0, CreationTime = 0, ModifyDate = 0, ModifyTime = 0,
                  ArchiveDate = 0, ArchiveTime = 0, LastAccessDate = 0;
    bool ChangeIDs = false;
    std::uint32_t CreatorID = NoIdChange, ModifierID = NoIdChange, ArchiverID = NoIdChange;
    bool IncludeSubdirs = false;
};
// The change bits of the request record.
enum : std::uint32_t {
    ChangeCreationDate = 0x1,
    ChangeCreationTime = 0x2,
    ChangeModifyDate = 0x4,
    ChangeModifyTime = 0x8,
    ChangeArchiveDate = 0x10,
    ChangeArchiveTime = 0x20,
    ChangeLastAccessDate = 0x40,
    ChangeCreatorID = 0x100,
    ChangeModifierID = 0x200,
    ChangeArchiverID = 0x400,
};

// The attribute bits a file ends with: those kept (KeepMask, and every bit the dialog does not
// edit) from Current, the others from Attributes.
std::uint32_t NewAttributes(std::uint32_t Current, std::uint32_t Attributes,
                            std::uint32_t KeepMask);
// The mask sent to the agent: KeepMask and every bit the dialog does not edit.
std::uint32_t EffectiveKeepMask(std::uint32_t KeepMask);

// The 42-byte request record.
constexpr int FilePropRequestSize = 42;
QByteArray FilePropRequest(const TFilePropChange &Change);
// The open parameters: the record, then the directory (DOS form) and the mask, each with its
// 16-bit length; nothing when they would not fit the parameters of an open (RPMaxPayload).
std::optional<QByteArray> SetPropertiesOpenParams(const TFilePropChange &Change,
                                                  const QByteArray &DosDir, const QByteArray &Mask);

// Sub-call 0, a 514-byte reply.
struct TSetPropertiesStatus
{
    bool Done = false;
    std::uint32_t Changed = 0;
    std::uint32_t Failed = 0;
    std::uint32_t PendingError = 0; // a failure waiting for an answer; 0: none
    QByteArray Text;                // the path worked on, or the file that failed
};
constexpr int SetPropertiesStatusSize = 514;
std::optional<TSetPropertiesStatus> ParseSetPropertiesStatus(const QByteArray &Reply);
// Sub-call 1's one byte: ask again at the next failure, or go on without asking.
constexpr std::uint8_t AnswerAskAgain = 1, AnswerDontAsk = 0;

// --- Purge ----------------------------------------------------------------------------------

constexpr std::uint32_t PurgeProcedure = 0x00010008;

// The DOS date-time (date in the high word) of Days days before Now, in Now's own time; 0
// before 1980.
std::uint32_t PurgeCutOff(const QDateTime &Now, int Days);
// The open parameters: the cut-off, the subdirectory byte, then the directory (DOS form), the
// mask ("*" for none) and the owner's full name (empty: any owner), each with its 16-bit
// length; nothing when the three texts together come to 500 bytes or more.
std::optional<QByteArray> PurgeOpenParams(std::uint32_t CutOff, bool IncludeSubdirs,
                                          const QByteArray &DosDir, const QByteArray &Mask,
                                          const QByteArray &Owner);

// Sub-call 0, a 510-byte reply.
struct TPurgeStatus
{
    bool Done = false;
    std::int32_t First = 0, Second = 0;
    QByteArray Text;
};
constexpr int PurgeStatusSize = 510;
std::optional<TPurgeStatus> ParsePurgeStatus(const QByteArray &Reply);

} // namespace filemgr
