/*
 * Builds the parameter blocks that open the delete, set-properties and purge procedures and
 * decodes the replies to their sub-calls; sending and receiving are left to the caller. The
 * builders append fields to a ByteWriter in the order of the record, and the two that take texts
 * answer nullopt when the texts are too long. The status parsers read the fixed fields through a
 * ByteReader, test it once after the last read, and only then cut the trailing text out of the
 * reply by its offset. The functions share no state.
 */
#include "filemgr/RemoteFileOps.h"

#include "nw/rpRequester.h"
#include "nwclient/Bytes.h"

#include <QtCore/QDate>
#include <QtCore/QTime>

namespace filemgr {
namespace {

// A zero-terminated text at From, cut at the reply's end when the zero is missing.
QByteArray TextAt(const QByteArray &Reply, qsizetype From)
{
    // A reply that ends at or before From holds no text; leaving here also keeps the length
    // computed below from going negative.
    if (From >= Reply.size())
        return {};
    const qsizetype end = Reply.indexOf('\0', From);
    return Reply.mid(From, (end < 0 ? Reply.size() : end) - From);
}

std::uint16_t HighWord(std::uint32_t DateTime)
{
    return std::uint16_t(DateTime >> 16);
}

std::uint16_t LowWord(std::uint32_t DateTime)
{
    return std::uint16_t(DateTime & 0xFFFF);
}

} // namespace

// --- Delete ---------------------------------------------------------------------------------

QByteArray DeleteOpenParams(const TDeleteOptions &Options)
{
    return nwc::ByteWriter()
        .u8(Options.DeleteReadOnly)
        .u8(Options.SkipReadOnly)
        .u8(Options.SkipInUse)
        .u8(Options.PurgeImmediately)
        .u8(Options.FilesOnly)
        .data();
}

// The counters are read in reply order and checked together at the end. Unused is read too, so a
// reply holding just the first four is refused.
std::optional<TDeleteCounters> ParseDeleteCounters(const QByteArray &Reply)
{
    nwc::ByteReader reader(Reply);
    TDeleteCounters counters;
    counters.DeletedFiles = reader.u32();
    counters.SkippedFiles = reader.u32();
    counters.SkippedDirs = reader.u32();
    counters.DeletedDirs = reader.u32();
    counters.Unused = reader.u32();
    if (!reader.ok())
        return std::nullopt;
    return counters;
}

// The reply is cut to QuestionNameSize first, so bytes after the 257th cannot enter the name even
// when no zero ends it.
QByteArray ParseQuestionName(const QByteArray &Reply)
{
    return TextAt(Reply.left(QuestionNameSize), 0);
}

// --- Set file properties --------------------------------------------------------------------

std::uint32_t EffectiveKeepMask(std::uint32_t KeepMask)
{
    // With KeepMask 0 this gives 0xF578E758, the complement of EditableAttributes.
    return KeepMask | ~EditableAttributes;
}

std::uint32_t NewAttributes(std::uint32_t Current, std::uint32_t Attributes, std::uint32_t KeepMask)
{
    // Example: Current 0x21, Attributes 0x02, KeepMask 0x20. Bit 0x20 is kept from Current, bit
    // 0x01 is editable and not kept so it falls, and 0x02 comes in: the result is 0x22.
    const std::uint32_t keep = EffectiveKeepMask(KeepMask);
    return (Current & keep) | (Attributes & ~keep);
}

QByteArray FilePropRequest(const TFilePropChange &Change)
{
    std::uint32_t bits = 0;
    std::uint16_t words[7] = {};
    if (Change.ChangeEntryInfo) {
        // A date takes the high word of its date-time, a time the low one.
        const struct
        {
            std::uint32_t value;
            std::uint32_t bit;
            bool date;
        } fields[7] = {{Change.CreationDate, ChangeCreationDate, true},
                       {Change.CreationTime, ChangeCreationTime, false},
                       {Change.ModifyDate, ChangeModifyDate, true},
                       {Change.ModifyTime, ChangeModifyTime, false},
                       {Change.ArchiveDate, ChangeArchiveDate, true},
                       {Change.ArchiveTime, ChangeArchiveTime, false},
                       {Change.LastAccessDate, ChangeLastAccessDate, true}};
        for (int i = 0; i < 7; ++i) {
            // The whole date-time is tested, not the word sent. A time of midnight given as
            // 0x5A210000 therefore still sets its bit and sends the word 0.
            if (fields[i].value == 0)
                continue;
            bits |= fields[i].bit;
            words[i] = fields[i].date ? HighWord(fields[i].value) : LowWord(fields[i].value);
        }
    }
    std::uint32_t ids[3] = {};
    if (Change.ChangeIDs) {
        const std::pair<std::uint32_t, std::uint32_t> given[3] = {
            {Change.CreatorID, ChangeCreatorID},
            {Change.ModifierID, ChangeModifierID},
            {Change.ArchiverID, ChangeArchiverID}};
        // Here 0 is an id like another and is sent with its bit; only NoIdChange leaves the bit
        // clear.
        for (int i = 0; i < 3; ++i)
            if (given[i].first != NoIdChange) {
                bits |= given[i].second;
                ids[i] = given[i].first;
            }
    }
    // Twelve bytes of masks and bits, seven words, three ids and four closing bytes make the 42 of
    // FilePropRequestSize. A field without its change bit goes out as 0, so the bits must stay in
    // step with the values.
    nwc::ByteWriter record;
    record.u32(Change.Attributes).u32(EffectiveKeepMask(Change.KeepMask)).u32(bits);
    for (const std::uint16_t word : words)
        record.u16(word);
    for (const std::uint32_t id : ids)
        record.u32(id);
    record.u8(Change.IncludeSubdirs).u8(1).u16(0);
    return record.data();
}

std::optional<QByteArray> SetPropertiesOpenParams(const TFilePropChange &Change,
                                                  const QByteArray &DosDir, const QByteArray &Mask)
{
    // The record and two lengths leave the texts 467 bytes of the block.
    if (FilePropRequestSize + 2 + DosDir.size() + 2 + Mask.size() > qsizetype(nw::RPMaxPayload))
        return std::nullopt;
    return nwc::ByteWriter().bytes(FilePropRequest(Change)).text16(DosDir).text16(Mask).data();
}

std::optional<TSetPropertiesStatus> ParseSetPropertiesStatus(const QByteArray &Reply)
{
    nwc::ByteReader reader(Reply);
    TSetPropertiesStatus status;
    status.Done = reader.u8() != 0;
    status.Changed = reader.u32();
    status.Failed = reader.u32();
    status.PendingError = reader.u32();
    if (!reader.ok())
        return std::nullopt;
    // The text starts after the flag byte and three 32-bit numbers: 1 + 3 * 4 = 13.
    status.Text = TextAt(Reply.left(SetPropertiesStatusSize), 13);
    return status;
}

// --- Purge ----------------------------------------------------------------------------------

std::uint32_t PurgeCutOff(const QDateTime &Now, int Days)
{
    const QDateTime at = Now.addDays(-qint64(Days));
    const QDate date = at.date();
    const QTime time = at.time();
    // The year has seven bits counted from 1980, so 2107 is the last that fits.
    if (!date.isValid() || date.year() < 1980 || date.year() > 2107)
        return 0;
    // Example: 15 March 2024, 13:45:30 gives the date word 0x586F and the time word 0x6DAF,
    // together 0x586F6DAF. An odd second is rounded down to the even one.
    const std::uint32_t dosDate =
        std::uint32_t(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    const std::uint32_t dosTime =
        std::uint32_t((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    return (dosDate << 16) | dosTime;
}

std::optional<QByteArray> PurgeOpenParams(std::uint32_t CutOff, bool IncludeSubdirs,
                                          const QByteArray &DosDir, const QByteArray &Mask,
                                          const QByteArray &Owner)
{
    const QByteArray mask = Mask.isEmpty() ? QByteArray("*") : Mask;
    // The length is tested with the "*" already put in for an empty mask, so that byte counts too.
    if (DosDir.size() + mask.size() + Owner.size() >= 500)
        return std::nullopt;
    nwc::ByteWriter params;
    params.u32(CutOff).u8(IncludeSubdirs).text16(DosDir).text16(mask).text16(Owner);
    if (!params.ok())
        return std::nullopt;
    return params.data();
}

std::optional<TPurgeStatus> ParsePurgeStatus(const QByteArray &Reply)
{
    nwc::ByteReader reader(Reply);
    TPurgeStatus status;
    status.Done = reader.u8() != 0;
    status.First = reader.i32();
    status.Second = reader.i32();
    if (!reader.ok())
        return std::nullopt;
    // The text starts after the flag byte and two 32-bit numbers: 1 + 2 * 4 = 9.
    status.Text = TextAt(Reply.left(PurgeStatusSize), 9);
    return status;
}

} // namespace filemgr
