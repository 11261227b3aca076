/*
 * Converts the scheduler's event file between raw bytes and values, and dates between Qt's types
 * and the record's own forms. On reading, parseEventFile has parseHeader take the fixed header,
 * checks magic and count, and cuts the rest into records. A record stays one byte array; its
 * getters and setters assemble or scatter fields at fixed offsets, so untouched bytes survive a
 * round trip. encodeEventFile joins header and records again.
 */
#include "nwclient/RiboFile.h"

#include "nwclient/Bytes.h"

#include <algorithm>

namespace nwc::ribo {

DateTime8 toDateTime8(const QDateTime &value)
{
    return toDateTime8(value.date(), value.time());
}

DateTime8 toDateTime8(const QDate &date, const QTime &time)
{
    // An invalid QDate gives year, month and day 0, which the record reads as no value; an invalid
    // QTime gives hour and minute -1, stored as 255, which fromDateTime8 rejects.
    return {std::uint32_t(date.year()), std::uint8_t(date.month()), std::uint8_t(date.day()),
            std::uint8_t(time.hour()), std::uint8_t(time.minute())};
}

Date6 toDate6(const QDate &date)
{
    return {std::uint32_t(date.year()), std::uint8_t(date.month()), std::uint8_t(date.day())};
}

UntilTime toUntilTime(const QTime &time)
{
    return {std::uint8_t(time.hour()), std::uint8_t(time.minute())};
}

std::optional<QDate> fromDate6(const Date6 &value)
{
    // The high word is dropped before the check: 0x000107EA counts as 0x07EA, the year 2026.
    const int year = int(value.year & 0xFFFF);
    if (!QDate::isValid(year, value.month, value.day) || year == 0)
        return std::nullopt;
    return QDate(year, value.month, value.day);
}

std::optional<QDateTime> fromDateTime8(const DateTime8 &value)
{
    const std::optional<QDate> date = fromDate6({value.year, value.month, value.day});
    if (!date || !QTime::isValid(value.hour, value.minute, 0))
        return std::nullopt;
    return QDateTime(*date, QTime(value.hour, value.minute));
}

std::optional<QTime> fromUntilTime(const UntilTime &value)
{
    if (!QTime::isValid(value.hour, value.minute, 0))
        return std::nullopt;
    return QTime(value.hour, value.minute);
}

std::uint32_t dosStamp(const QDateTime &localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    if (!d.isValid() || d.year() < 1980 || d.year() > 2099)
        return 0;
    // Seven bits of years since 1980, four of month, five of day: 2026-03-15 gives 46 << 9 | 3 <<
    // 5 | 15 = 0x5C6F.
    const std::uint32_t date = std::uint32_t((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    // Seconds are halved to fit five bits, so 13:45:30 and 13:45:31 both give 0x6DAF.
    const std::uint32_t time = std::uint32_t(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | time;
}

EventRecord EventRecord::newRecord(const QDateTime &now)
{
    // Starts all zero, so what is not set below keeps a meaning: no end date, no next or last run,
    // empty texts.
    EventRecord r;
    r.setStart(toDateTime8(now));
    r.setU32(NewRecordMarkOffset, 0xFFFFFFFFU);
    r.setKind(KindDaily);
    r.setEvery(1);
    r.setMonthDayMask(0xFFFFFFFFU);
    r.setWeekdayMask(0x7F);
    r.setMonthMask(0xFFFF);
    return r;
}

std::optional<EventRecord> EventRecord::fromBytes(const QByteArray &raw)
{
    if (raw.size() != RecordSize)
        return std::nullopt;
    EventRecord r;
    std::copy(raw.cbegin(), raw.cend(), r.bytes_.begin());
    return r;
}

QByteArray EventRecord::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes_.data()), RecordSize);
}

QByteArray EventRecord::text(qsizetype offset, qsizetype size) const
{
    const auto *begin = reinterpret_cast<const char *>(bytes_.data()) + offset;
    // The length is bounded by the field, so a text without a zero does not run on into the next
    // field.
    return QByteArray(begin, qstrnlen(begin, std::size_t(size)));
}

void EventRecord::setText(qsizetype offset, qsizetype size, const QByteArray &text)
{
    // The zero ends the text for every reader: one inside it cuts it there.
    QByteArray value = text.left(size - 1);
    if (const qsizetype zero = value.indexOf('\0'); zero >= 0)
        value.truncate(zero);
    std::copy(value.cbegin(), value.cend(), bytes_.begin() + offset);
    // The text is at most size - 1 bytes here, so the zero stays inside the field: a 100-byte
    // description is cut to 79 and its zero lands at offset 79, just before the command at 80.
    bytes_[std::size_t(offset + value.size())] = 0;
}

QByteArray EventRecord::description() const
{
    return text(DescriptionOffset, DescriptionSize);
}

void EventRecord::setDescription(const QByteArray &text)
{
    setText(DescriptionOffset, DescriptionSize, text);
}

QByteArray EventRecord::command() const
{
    return text(CommandOffset, CommandSize);
}

void EventRecord::setCommand(const QByteArray &text)
{
    setText(CommandOffset, CommandSize, text);
}

std::uint32_t EventRecord::u32(qsizetype offset) const
{
    const auto o = std::size_t(offset);
    // Built byte by byte because fields sit at odd offsets such as 335 and the file's order must
    // not depend on the machine. Each byte is widened before its shift; as a plain int, a top byte
    // of 0x80 or more would not fit.
    return std::uint32_t(bytes_[o]) | std::uint32_t(bytes_[o + 1]) << 8 |
           std::uint32_t(bytes_[o + 2]) << 16 | std::uint32_t(bytes_[o + 3]) << 24;
}

void EventRecord::setU32(qsizetype offset, std::uint32_t v)
{
    const auto o = std::size_t(offset);
    for (std::size_t i = 0; i < 4; ++i)
        bytes_[o + i] = std::uint8_t(v >> (8 * i));
}

std::uint16_t EventRecord::monthMask() const
{
    return std::uint16_t(u8(MonthMaskOffset) | u8(MonthMaskOffset + 1) << 8);
}

void EventRecord::setMonthMask(std::uint16_t v)
{
    setU8(MonthMaskOffset, std::uint8_t(v));
    setU8(MonthMaskOffset + 1, std::uint8_t(v >> 8));
}

Date6 EventRecord::endDate() const
{
    return {u32(EndDateOffset), u8(EndDateOffset + 4), u8(EndDateOffset + 5)};
}

void EventRecord::setEndDate(const Date6 &v)
{
    setU32(EndDateOffset, v.year);
    setU8(EndDateOffset + 4, v.month);
    setU8(EndDateOffset + 5, v.day);
}

void EventRecord::setUntil(const UntilTime &v)
{
    setU8(UntilOffset, v.hour);
    setU8(UntilOffset + 1, v.minute);
}

DateTime8 EventRecord::dateTime8(qsizetype offset) const
{
    return {u32(offset), u8(offset + 4), u8(offset + 5), u8(offset + 6), u8(offset + 7)};
}

void EventRecord::setDateTime8(qsizetype offset, const DateTime8 &v)
{
    setU32(offset, v.year);
    setU8(offset + 4, v.month);
    setU8(offset + 5, v.day);
    setU8(offset + 6, v.hour);
    setU8(offset + 7, v.minute);
}

std::optional<FileHeader> parseHeader(const QByteArray &bytes)
{
    // left() returns fewer bytes when the input is short; the reads then run out, and the single
    // ok() check after them catches it.
    ByteReader in(bytes.left(HeaderSize));
    FileHeader h;
    h.magic = in.u32();
    h.stamp = in.u32();
    h.reservedWord = in.u32();
    h.count = in.u32();
    const QByteArray reserved = in.bytes(HeaderReservedSize);
    if (!in.ok())
        return std::nullopt;
    std::copy(reserved.cbegin(), reserved.cend(), h.reserved.begin());
    return h;
}

std::optional<EventFile> parseEventFile(const QByteArray &bytes, ParseError *error)
{
    auto fail = [error](ParseError why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::optional<FileHeader> header = parseHeader(bytes);
    if (!header)
        return fail(bytes.size() >= 4 ? ParseError::Truncated : ParseError::BadMagic);
    if (header->magic != FileMagic)
        return fail(ParseError::BadMagic);
    // The count is checked against the bytes before anything is made of it.
    if (qint64(header->count) > (bytes.size() - HeaderSize) / RecordSize)
        return fail(ParseError::Truncated);
    EventFile file;
    file.header = *header;
    // The count is already bounded by the file's size (886 bytes allow (886 - 66) / 410 = 2
    // records), so a damaged count cannot cause a huge reservation, and each slice below is a full
    // record, which makes dereferencing fromBytes valid.
    file.records.reserve(qsizetype(header->count));
    for (std::uint32_t i = 0; i < header->count; ++i)
        file.records.append(
            *EventRecord::fromBytes(bytes.mid(HeaderSize + qsizetype(i) * RecordSize, RecordSize)));
    if (error)
        *error = ParseError::None;
    return file;
}

// The count is written from the header, not taken from the list, so the caller must set it to
// records.size() first. With a larger count parseEventFile answers Truncated; with a smaller one
// it ignores the surplus records.
QByteArray encodeEventFile(const FileHeader &header, const QList<EventRecord> &records)
{
    ByteWriter out;
    out.u32(header.magic).u32(header.stamp).u32(header.reservedWord).u32(header.count);
    out.bytes(
        QByteArray(reinterpret_cast<const char *>(header.reserved.data()), HeaderReservedSize));
    QByteArray bytes = out.data();
    bytes.reserve(HeaderSize + records.size() * RecordSize);
    for (const EventRecord &r : records)
        bytes += r.toBytes();
    return bytes;
}

} // namespace nwc::ribo
