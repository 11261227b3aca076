#pragma once
// The bytes that cross to an agent module and back: a reader that takes a frame's fields front
// to back and a writer that appends them. Words are little-endian unless named big-endian.
//
// A read that would run past the end takes nothing, gives zero or an empty text and leaves the
// reader failed for good, so a decoder reads its fields and checks ok() once before it trusts
// any of them. A write that cannot say what it was given (a text longer than its length prefix
// or field, a zero inside a zero-terminated text) appends nothing and fails the writer the same
// way. One thread at a time per object.

#include <QtCore/QByteArray>
#include <cstdint>

namespace nwc {

class ByteReader
{
public:
    ByteReader() = default;
    explicit ByteReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // No read has failed.
    bool ok() const { return ok_; }
    // No read has failed and every byte has been read.
    bool atEnd() const { return ok_ && pos_ == bytes_.size(); }
    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return bytes_.size() - pos_; }
    // For a decoder that finds a field it cannot take: the reader answers as if it ran short.
    void fail() { ok_ = false; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32() { return std::int32_t(u32()); }
    std::uint16_t u16be();
    std::uint32_t u32be();
    void skip(qsizetype count);
    // count bytes as they stand.
    QByteArray bytes(qsizetype count);
    // Everything not read yet.
    QByteArray rest() { return bytes(remaining()); }
    // A field of count bytes holding a text up to its first zero, or the whole field.
    QByteArray fixedText(qsizetype count);
    // A text and its terminating zero, which must come before the end.
    QByteArray zeroTerminated();
    // A text after its length, a byte or a 16-bit word.
    QByteArray text8() { return bytes(u8()); }
    QByteArray text16() { return bytes(u16()); }

private:
    // The next count bytes; nullptr, and the reader failed, when fewer are left.
    const char *take(qsizetype count);

    QByteArray bytes_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

class ByteWriter
{
public:
    bool ok() const { return ok_; }
    qsizetype size() const { return bytes_.size(); }
    const QByteArray &data() const { return bytes_; }

    ByteWriter &u8(std::uint8_t value);
    ByteWriter &u16(std::uint16_t value);
    ByteWriter &u32(std::uint32_t value);
    ByteWriter &i32(std::int32_t value) { return u32(std::uint32_t(value)); }
    ByteWriter &u16be(std::uint16_t value);
    ByteWriter &u32be(std::uint32_t value);
    ByteWriter &zeros(qsizetype count);
    ByteWriter &bytes(const QByteArray &raw);
    // text, then zeros to count bytes; a text of count bytes fills the field without a zero.
    ByteWriter &fixedText(const QByteArray &text, qsizetype count);
    ByteWriter &zeroTerminated(const QByteArray &text);
    ByteWriter &text8(const QByteArray &text);
    ByteWriter &text16(const QByteArray &text);

private:
    ByteWriter &refuse();

    QByteArray bytes_;
    bool ok_ = true;
};

} // namespace nwc
