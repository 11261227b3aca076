#pragma once
// The scheduler's event file SYS:SYSTEM\RIBO.DAT as its two readers see it: the scheduler page
// on the workstation and the scheduler agent on the server. A 66-byte header, then as many
// 410-byte event records as the header counts; numbers little-endian.
//
// Records are kept as their raw bytes, so that what a reader does not understand (the reserved
// bytes, the tail of a text after its zero) goes back to the file as it came. Any thread may
// call these; the objects are plain values.

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <array>
#include <cstdint>
#include <optional>

namespace nwc::ribo {

constexpr qsizetype HeaderSize = 66;
constexpr qsizetype RecordSize = 410;
// "ORVK" read as one little-endian word.
constexpr std::uint32_t FileMagic = 0x4B56524FU;
constexpr qsizetype HeaderReservedOffset = 16;
constexpr qsizetype HeaderReservedSize = 50;

// Offsets within a record.
constexpr qsizetype DescriptionOffset = 0;
constexpr qsizetype DescriptionSize = 80; // 79 characters and the zero
constexpr qsizetype CommandOffset = 80;
constexpr qsizetype CommandSize = 255; // 254 characters and the zero
constexpr qsizetype NextRunOffset = 335;
constexpr qsizetype StartOffset = 343;
constexpr qsizetype EndDateOffset = 351;
constexpr qsizetype LastRunOffset = 357;
constexpr qsizetype NewRecordMarkOffset = 365;
constexpr qsizetype StatusOffset = 369;
constexpr qsizetype KindOffset = 370;
constexpr qsizetype EveryOffset = 371;
constexpr qsizetype MonthDayMaskOffset = 375;
constexpr qsizetype WeekdayMaskOffset = 379;
constexpr qsizetype MonthMaskOffset = 380;
constexpr qsizetype ReservedOffset = 382;
constexpr qsizetype ReservedSize = 20;
constexpr qsizetype RepeatMarkerOffset = 402;
constexpr qsizetype RepeatIntervalOffset = 403;
constexpr qsizetype UntilOffset = 407;
constexpr qsizetype RepeatFlagsOffset = 409;

constexpr qsizetype MaxDescriptionLength = DescriptionSize - 1;
constexpr qsizetype MaxCommandLength = CommandSize - 1;

// Status byte: 18 marks an invalid event; otherwise bit 1 says it expired.
constexpr std::uint8_t StatusInvalid = 18;
constexpr std::uint8_t StatusExpired = 0x02;

enum EventKind : std::uint8_t { KindDaily = 0, KindWeekly = 1, KindMonthly = 2, KindOnce = 3 };

// Repeat flags.
constexpr std::uint8_t RepeatInMinutes = 0x01; // the interval was entered in minutes
constexpr std::uint8_t RepeatUntilTime = 0x02; // the window's end was entered as a time of day

// A date and time of minutes; year 0: no value.
struct DateTime8
{
    std::uint32_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    bool operator==(const DateTime8 &) const = default;
};

// A date; year 0: none.
struct Date6
{
    std::uint32_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    bool operator==(const Date6 &) const = default;
};

// The end of a day's repetition window.
struct UntilTime
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    bool operator==(const UntilTime &) const = default;
};

// Conversions. Those from the record's forms answer nothing for a date or time that does not
// exist (only the low 16 bits of a year count, as the file's writers always meant).
DateTime8 toDateTime8(const QDateTime &value);
DateTime8 toDateTime8(const QDate &date, const QTime &time);
Date6 toDate6(const QDate &date);
UntilTime toUntilTime(const QTime &time);
std::optional<QDateTime> fromDateTime8(const DateTime8 &value);
std::optional<QDate> fromDate6(const Date6 &value);
std::optional<QTime> fromUntilTime(const UntilTime &value);

// The save stamp: a DOS date in the high word, a DOS time in the low one; 0 outside the years
// 1980 to 2099.
std::uint32_t dosStamp(const QDateTime &localTime);

// One event record, its 410 bytes as they stand.
class EventRecord
{
public:
    // All zero.
    EventRecord() { bytes_.fill(0); }
    // A record as the scheduler page starts a new one: start now (date, hour, minute), daily
    // every day, all weekdays, months and month days, the mark at 365 set to all ones.
    static EventRecord newRecord(const QDateTime &now);
    // Nothing when raw is not RecordSize bytes.
    static std::optional<EventRecord> fromBytes(const QByteArray &raw);
    QByteArray toBytes() const;

    // Texts up to their zero or the field's end. Setting writes the text and its zero and
    // leaves the bytes after it as they were; a text too long for its field is cut to fit.
    QByteArray description() const;
    void setDescription(const QByteArray &text);
    QByteArray command() const;
    void setCommand(const QByteArray &text);

    DateTime8 nextRun() const { return dateTime8(NextRunOffset); }
    void setNextRun(const DateTime8 &v) { setDateTime8(NextRunOffset, v); }
    DateTime8 start() const { return dateTime8(StartOffset); }
    void setStart(const DateTime8 &v) { setDateTime8(StartOffset, v); }
    Date6 endDate() const;
    void setEndDate(const Date6 &v);
    DateTime8 lastRun() const { return dateTime8(LastRunOffset); }
    void setLastRun(const DateTime8 &v) { setDateTime8(LastRunOffset, v); }

    std::uint8_t status() const { return u8(StatusOffset); }
    void setStatus(std::uint8_t v) { setU8(StatusOffset, v); }
    std::uint8_t kind() const { return u8(KindOffset); }
    void setKind(std::uint8_t v) { setU8(KindOffset, v); }
    std::uint32_t every() const { return u32(EveryOffset); }
    void setEvery(std::uint32_t v) { setU32(EveryOffset, v); }
    std::uint32_t monthDayMask() const { return u32(MonthDayMaskOffset); }
    void setMonthDayMask(std::uint32_t v) { setU32(MonthDayMaskOffset, v); }
    std::uint8_t weekdayMask() const { return u8(WeekdayMaskOffset); }
    void setWeekdayMask(std::uint8_t v) { setU8(WeekdayMaskOffset, v); }
    std::uint16_t monthMask() const;
    void setMonthMask(std::uint16_t v);
    std::uint8_t repeatMarker() const { return u8(RepeatMarkerOffset); }
    void setRepeatMarker(std::uint8_t v) { setU8(RepeatMarkerOffset, v); }
    std::uint32_t repeatInterval() const { return u32(RepeatIntervalOffset); }
    void setRepeatInterval(std::uint32_t v) { setU32(RepeatIntervalOffset, v); }
    UntilTime until() const { return {u8(UntilOffset), u8(UntilOffset + 1)}; }
    void setUntil(const UntilTime &v);
    std::uint8_t repeatFlags() const { return u8(RepeatFlagsOffset); }
    void setRepeatFlags(std::uint8_t v) { setU8(RepeatFlagsOffset, v); }

    std::uint8_t u8(qsizetype offset) const { return bytes_[std::size_t(offset)]; }
    std::uint32_t u32(qsizetype offset) const;
    void setU8(qsizetype offset, std::uint8_t v) { bytes_[std::size_t(offset)] = v; }
    void setU32(qsizetype offset, std::uint32_t v);

    bool operator==(const EventRecord &) const = default;

private:
    DateTime8 dateTime8(qsizetype offset) const;
    void setDateTime8(qsizetype offset, const DateTime8 &v);
    QByteArray text(qsizetype offset, qsizetype size) const;
    void setText(qsizetype offset, qsizetype size, const QByteArray &text);

    std::array<std::uint8_t, RecordSize> bytes_;
};

struct FileHeader
{
    std::uint32_t magic = FileMagic;
    std::uint32_t stamp = 0;
    std::uint32_t reservedWord = 0;
    std::uint32_t count = 0;
    std::array<std::uint8_t, HeaderReservedSize> reserved{};
    bool operator==(const FileHeader &) const = default;
};

struct EventFile
{
    FileHeader header;
    QList<EventRecord> records;
};

enum class ParseError { None, BadMagic, Truncated };

// Reads a whole file: the header, then exactly the records it counts. A file shorter than its
// header, with another magic, or shorter than its count of records answers nothing and says
// why; bytes after the last record are ignored.
std::optional<EventFile> parseEventFile(const QByteArray &bytes, ParseError *error = nullptr);
// Only the header; nothing when fewer than HeaderSize bytes.
std::optional<FileHeader> parseHeader(const QByteArray &bytes);
// The header as it stands (its count too), then the records.
QByteArray encodeEventFile(const FileHeader &header, const QList<EventRecord> &records);

} // namespace nwc::ribo
