/*
 * Decodes and builds frames of integers and texts over a QByteArray. Each read goes through
 * take(), which alone moves the read position, so the bounds check sits in one place and a failed
 * reader stays failed. Writers append and return themselves so that calls chain. A refusal only
 * clears ok_: later writes still append, so check ok() before using data().
 */
#include "nwclient/Bytes.h"

#include <QtCore/QtEndian>

namespace nwc {

const char *ByteReader::take(qsizetype count)
{
    // Comparing with remaining() instead of adding count to pos_ cannot overflow on a huge count.
    if (!ok_ || count < 0 || remaining() < count) {
        ok_ = false;
        return nullptr;
    }
    // Points into bytes_ itself, so callers convert or copy at once.
    const char *at = bytes_.constData() + pos_;
    pos_ += count;
    return at;
}

std::uint8_t ByteReader::u8()
{
    const char *at = take(1);
    return at ? std::uint8_t(*at) : 0;
}

std::uint16_t ByteReader::u16()
{
    const char *at = take(2);
    // Bytes 34 12 give 0x1234 here and 0x3412 in u16be().
    return at ? qFromLittleEndian<std::uint16_t>(at) : 0;
}

std::uint32_t ByteReader::u32()
{
    const char *at = take(4);
    return at ? qFromLittleEndian<std::uint32_t>(at) : 0;
}

std::uint16_t ByteReader::u16be()
{
    const char *at = take(2);
    return at ? qFromBigEndian<std::uint16_t>(at) : 0;
}

std::uint32_t ByteReader::u32be()
{
    const char *at = take(4);
    return at ? qFromBigEndian<std::uint32_t>(at) : 0;
}

void ByteReader::skip(qsizetype count)
{
    take(count);
}

QByteArray ByteReader::bytes(qsizetype count)
{
    const char *at = take(count);
    return at ? QByteArray(at, count) : QByteArray();
}

QByteArray ByteReader::fixedText(qsizetype count)
{
    // The whole field is consumed even if its text ends early, which keeps the next field aligned:
    // "SYS" in 8 bytes still advances 8.
    const QByteArray field = bytes(count);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

QByteArray ByteReader::zeroTerminated()
{
    const qsizetype end = ok_ ? bytes_.indexOf('\0', pos_) : -1;
    if (end < 0) {
        ok_ = false;
        return {};
    }
    // For "AB", zero, "C" from position 0, end is 2; this reads "AB" and skip(1) leaves the
    // position at 3, on "C".
    const QByteArray text = bytes(end - pos_);
    skip(1);
    return text;
}

ByteWriter &ByteWriter::refuse()
{
    ok_ = false;
    return *this;
}

ByteWriter &ByteWriter::u8(std::uint8_t value)
{
    bytes_.append(char(value));
    return *this;
}

ByteWriter &ByteWriter::u16(std::uint16_t value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes_.append(raw, 2);
    return *this;
}

ByteWriter &ByteWriter::u32(std::uint32_t value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes_.append(raw, 4);
    return *this;
}

ByteWriter &ByteWriter::u16be(std::uint16_t value)
{
    char raw[2];
    qToBigEndian(value, raw);
    bytes_.append(raw, 2);
    return *this;
}

ByteWriter &ByteWriter::u32be(std::uint32_t value)
{
    char raw[4];
    qToBigEndian(value, raw);
    bytes_.append(raw, 4);
    return *this;
}

ByteWriter &ByteWriter::zeros(qsizetype count)
{
    if (count < 0)
        return refuse();
    bytes_.append(count, '\0');
    return *this;
}

ByteWriter &ByteWriter::bytes(const QByteArray &raw)
{
    bytes_.append(raw);
    return *this;
}

ByteWriter &ByteWriter::fixedText(const QByteArray &text, qsizetype count)
{
    if (text.size() > count)
        return refuse();
    // The check above keeps this difference from going negative; it is 0 for an exact fit.
    return bytes(text).zeros(count - text.size());
}

ByteWriter &ByteWriter::zeroTerminated(const QByteArray &text)
{
    // A zero inside would end the text early for its reader.
    if (text.contains('\0'))
        return refuse();
    return bytes(text).u8(0);
}

ByteWriter &ByteWriter::text8(const QByteArray &text)
{
    // Checked before anything is appended, so no stray prefix remains; the cast below would turn
    // 256 into 0.
    if (text.size() > 0xFF)
        return refuse();
    return u8(std::uint8_t(text.size())).bytes(text);
}

ByteWriter &ByteWriter::text16(const QByteArray &text)
{
    if (text.size() > 0xFFFF)
        return refuse();
    return u16(std::uint16_t(text.size())).bytes(text);
}

} // namespace nwc
