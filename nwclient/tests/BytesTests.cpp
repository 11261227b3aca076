// The byte reader and writer of agent frames at their edges: reads that run short take nothing
// and fail for good, texts that do not fit their form are refused, and what the writer appends
// the reader takes back as it was.
#include "nwclient/Bytes.h"

#include <functional>
#include <gtest/gtest.h>

using nwc::ByteReader;
using nwc::ByteWriter;

namespace {

// The values a case read, in the order read: a braced list is evaluated front to back.
using Reads = QByteArrayList;

// Each case runs read on a fresh reader over bytes. A failed read yields 0 or an empty text, which
// a good read may yield as well, so ok and pos are needed to tell the two apart.
struct ReadCase
{
    const char *name;
    QByteArray bytes;
    std::function<Reads(ByteReader &)> read;
    Reads expected;
    bool ok;
    qsizetype pos; // where the reader stands afterwards
};

// Hex digits without prefix or leading zeros let words of different widths stand in one list of
// texts: 0x0201 becomes "201", and a failed read's 0 becomes "0".
QByteArray number(std::uint64_t value)
{
    return QByteArray::number(qulonglong(value), 16);
}

TEST(ByteReader, ReadsWhatLiesInsideAndFailsForGoodPastTheEnd)
{
    // Four different bytes, so that a wrong byte order or a wrong starting point shows in the
    // value.
    const QByteArray four("\x01\x02\x03\x04", 4);
    const ReadCase cases[] = {
        {"little-endian words",
         four,
         [](ByteReader &r) {
             // The low byte comes first: 01 02 reads as 0x0201 and 03 04 as 0x0403.
             return Reads{number(r.u16()), number(r.u16())};
         },
         {"201", "403"},
         true,
         4},
        {"32-bit word",
         four,
         [](ByteReader &r) { return Reads{number(r.u32())}; },
         {"4030201"},
         true,
         4},
        {"big-endian words, the second cut short",
         four,
         [](ByteReader &r) {
             // The first word takes 01 02 as 0x0102. Two bytes are left for a read of four, which
             // gives 0 and leaves the reader at 2.
             return Reads{number(r.u16be()), number(r.u32be())};
         },
         {"102", "0"},
         false,
         2},
        {"32-bit big-endian word",
         four,
         [](ByteReader &r) { return Reads{number(r.u32be())}; },
         {"1020304"},
         true,
         4},
        {"signed word",
         QByteArray(4, '\xFF'),
         [](ByteReader &r) { return Reads{QByteArray::number(r.i32())}; },
         {"-1"},
         true,
         4},
        {"nothing to read",
         QByteArray(),
         [](ByteReader &r) { return Reads{number(r.u8())}; },
         {"0"},
         false,
         0},
        {"a failed read fails the next one too, which would fit",
         four.left(3),
         [](ByteReader &r) {
             // Three bytes are too few for the first read. The other two would fit, but the
             // failure sticks: they give 0 as well and the position stays 0.
             return Reads{number(r.u32()), number(r.u16()), number(r.u8())};
         },
         {"0", "0", "0"},
         false,
         0},
        {"skip past the end",
         four,
         [](ByteReader &r) {
             // Skipping five of four bytes fails without moving, so the next read gives 0 and not
             // the 01 still lying there.
             r.skip(5);
             return Reads{number(r.u8())};
         },
         {"0"},
         false,
         0},
        {"negative count", four, [](ByteReader &r) { return Reads{r.bytes(-1)}; }, {""}, false, 0},
        {"fixed bytes and the rest",
         four,
         [](ByteReader &r) {
             return Reads{r.bytes(1), r.rest()};
         },
         {"\x01", "\x02\x03\x04"},
         true,
         4},
        {"fixed text up to its zero",
         QByteArray("AB\0CD", 5),
         [](ByteReader &r) {
             // The field is four bytes wide whatever its text: "AB" ends at the zero, the C behind
             // it is dropped, and the rest starts at D.
             return Reads{r.fixedText(4), r.rest()};
         },
         {"AB", "D"},
         true,
         5},
        {"fixed text filling its field",
         "ABCD",
         [](ByteReader &r) { return Reads{r.fixedText(4)}; },
         {"ABCD"},
         true,
         4},
        {"fixed text longer than what is left",
         "ABC",
         [](ByteReader &r) { return Reads{r.fixedText(4)}; },
         {""},
         false,
         0},
        {"zero-terminated texts",
         QByteArray("AB\0\0C", 5),
         [](ByteReader &r) {
             // Each text takes its zero along, so the second zero directly after the first is an
             // empty text and not a failure.
             return Reads{r.zeroTerminated(), r.zeroTerminated(), r.rest()};
         },
         {"AB", "", "C"},
         true,
         5},
        {"a text without its zero",
         "ABC",
         [](ByteReader &r) { return Reads{r.zeroTerminated()}; },
         {""},
         false,
         0},
        {"length-prefixed texts",
         QByteArray("\x02"
                    "AB"
                    "\x01\x00"
                    "C",
                    6),
         [](ByteReader &r) {
             // The word length is low byte first, 01 00 for one character. The literal is split
             // because a hex escape takes every hex digit that follows, and A, B and C are such
             // digits.
             return Reads{r.text8(), r.text16()};
         },
         {"AB", "C"},
         true,
         6},
        {"a length past the end",
         QByteArray("\x03"
                    "AB",
                    3),
         [](ByteReader &r) { return Reads{r.text8()}; },
         {""},
         false,
         1},
        {"a 16-bit length past the end",
         QByteArray("\x00\x01"
                    "AB",
                    4),
         [](ByteReader &r) { return Reads{r.text16()}; },
         {""},
         false,
         2},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r(c.bytes);
        // The read has to come first: the checks below look at the state it leaves in r.
        EXPECT_EQ(c.read(r), c.expected);
        EXPECT_EQ(r.ok(), c.ok);
        // A length that was read stays taken when its text does not fit: 03 before two characters
        // leaves the reader at 1, the word 00 01 (256) at 2.
        EXPECT_EQ(r.pos(), c.pos);
        EXPECT_EQ(r.remaining(), c.bytes.size() - c.pos);
        // Standing at the end is not enough after a failure: the empty input has position 0 of 0,
        // yet atEnd is false there.
        EXPECT_EQ(r.atEnd(), c.ok && c.pos == c.bytes.size());
    }
}

TEST(ByteWriter, AppendsWhatTheReaderTakesBack)
{
    ByteWriter w;
    w.u8(0xFE).u16(0x0102).u32(0x03040506).i32(-2).u16be(0x0102).u32be(0x03040506);
    w.fixedText("AB", 4).fixedText("WXYZ", 4).zeroTerminated("CD").text8("E").text16("FG");
    w.zeros(2).bytes("HI");
    // Stops here on failure, since reading back a refused frame would tell nothing.
    ASSERT_TRUE(w.ok());
    // Fixed texts count their whole field (4 each), "CD" its zero (3), "E" a length byte (2) and
    // "FG" a length word (4).
    EXPECT_EQ(w.size(), 1 + 2 + 4 + 4 + 2 + 4 + 4 + 4 + 3 + 2 + 4 + 2 + 2);
    // Pins the byte order itself, which reading back alone would not: a writer and a reader that
    // both swapped it would still agree.
    EXPECT_EQ(w.data().left(7), QByteArray("\xFE\x02\x01\x06\x05\x04\x03", 7));

    // The frame carries no types, so the reads must follow the order and widths of the writes
    // exactly.
    ByteReader r(w.data());
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.u16(), 0x0102);
    EXPECT_EQ(r.u32(), 0x03040506u);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u16be(), 0x0102);
    EXPECT_EQ(r.u32be(), 0x03040506u);
    EXPECT_EQ(r.fixedText(4), "AB");
    EXPECT_EQ(r.fixedText(4), "WXYZ");
    EXPECT_EQ(r.zeroTerminated(), "CD");
    EXPECT_EQ(r.text8(), "E");
    EXPECT_EQ(r.text16(), "FG");
    EXPECT_EQ(r.bytes(2), QByteArray(2, '\0'));
    EXPECT_EQ(r.bytes(2), "HI");
    // True only if no read failed and no byte is left over.
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteWriter, RefusesTextsThatDoNotFitTheirForm)
{
    // The lengths lie one past their limits: 5 in a field of 4, 256 where a byte counts to 255,
    // 0x10000 where a word counts to 0xFFFF.
    const std::pair<const char *, std::function<void(ByteWriter &)>> cases[] = {
        {"field too short", [](ByteWriter &w) { w.fixedText("ABCDE", 4); }},
        {"zero inside a zero-terminated text",
         [](ByteWriter &w) { w.zeroTerminated(QByteArray("A\0B", 3)); }},
        {"text past a byte length", [](ByteWriter &w) { w.text8(QByteArray(256, 'A')); }},
        {"text past a word length", [](ByteWriter &w) { w.text16(QByteArray(0x10000, 'A')); }},
        {"negative run of zeros", [](ByteWriter &w) { w.zeros(-1); }},
    };
    for (const auto &[name, write] : cases) {
        SCOPED_TRACE(name);
        ByteWriter w;
        // A byte written beforehand shows that a refusal keeps what was there and adds neither a
        // length nor part of the text.
        w.u8(1);
        write(w);
        EXPECT_FALSE(w.ok());
        EXPECT_EQ(w.data(), QByteArray(1, '\x01')); // nothing of the refused text
    }
    // The other side of the limits: 255 characters still fit a byte length, and a text may fill
    // its field with no room for a zero.
    ByteWriter longest;
    longest.text8(QByteArray(255, 'A')).fixedText("ABCD", 4);
    EXPECT_TRUE(longest.ok());
}

} // namespace
