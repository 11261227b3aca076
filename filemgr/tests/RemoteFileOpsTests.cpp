// The bytes the console sends to the agent's delete, set-properties and purge procedures, and
// how it reads their replies, short and unterminated ones included.
#include "filemgr/RemoteFileOps.h"
#include "nw/rpRequester.h"

#include <gtest/gtest.h>

using namespace filemgr;

namespace {

QByteArray Hex(const char *Text)
{
    return QByteArray::fromHex(QByteArray(Text));
}

// Five flags go out as one byte each, 01 for set, so a swapped pair would make the agent carry out
// another option than the one chosen.
TEST(RemoteDelete, OptionsGoInTheProceduresOrder)
{
    EXPECT_EQ(DeleteOpenParams({}), Hex("0000000000"));
    // Purge comes before files only.
    EXPECT_EQ(DeleteOpenParams({.PurgeImmediately = true}), Hex("0000000100"));
    EXPECT_EQ(DeleteOpenParams({.FilesOnly = true}), Hex("0000000001"));
    // Given by position: the first, third and fifth flags set bytes 0, 2 and 4, and the two
    // between stay 00.
    EXPECT_EQ(DeleteOpenParams({true, false, true, false, true}), Hex("0100010001"));
}

TEST(RemoteDelete, CountersAndQuestionNameAreReadWithinTheReply)
{
    // Five 32-bit counters with the low byte first, 20 bytes in all: the last four, 63 00 00 00,
    // read as 0x63.
    const QByteArray reply = Hex("0300000001000000020000000400000063000000");
    EXPECT_EQ(ParseDeleteCounters(reply), (TDeleteCounters{3, 1, 2, 4, 0x63}));
    // One byte short of the fifth counter gives no value at all, not four good counters and a
    // made-up one.
    EXPECT_FALSE(ParseDeleteCounters(reply.left(19)).has_value());

    QByteArray name(QuestionNameSize, 'A');
    EXPECT_EQ(ParseQuestionName(name), QByteArray(QuestionNameSize, 'A')) << "no zero: cut at 257";
    // Bytes past the name field are not read, even when no zero ends the name before them.
    EXPECT_EQ(ParseQuestionName(name + "TAIL"), QByteArray(QuestionNameSize, 'A'));
    name[5] = '\0';
    EXPECT_EQ(ParseQuestionName(name), QByteArray("AAAAA"));
    // An empty reply is an empty name, whereas the counters above treat a short reply as no
    // answer.
    EXPECT_EQ(ParseQuestionName({}), QByteArray());
}

TEST(RemoteSetProperties, TheRequestRecordFromTheChange)
{
    // 2001-03-12 08:30:00 as a DOS date-time: date 0x2A6C, time 0x43C0.
    const std::uint32_t when = 0x2A6C43C0;
    // The pieces of each hex text follow the record: attributes, keep mask and change bits of 4
    // bytes each, seven 16-bit dates and times, three 4-byte ids, the subdirectory flag and three
    // closing bytes, so 12 + 14 + 12 + 1 + 3 = 42. A change bit has the number of its field: words
    // 0, 3 and 6 give 0x49, while the first and third ids give bits 8 and 10, 0x500.
    const struct
    {
        const char *what;
        TFilePropChange change;
        const char *hex; // the 42 bytes
    } cases[] = {
        {"attributes alone; the bits the dialog never shows are kept",
         {.Attributes = 0x21, .KeepMask = 0},
         "21000000"
         "58e778f5"
         "00000000"
         "0000000000000000000000000000"
         "000000000000000000000000"
         "00"
         "01"
         "0000"},
        {"dates given only where set, a date from the high word, a time from the low",
         {.ChangeEntryInfo = true,
          .CreationDate = when,
          .ModifyTime = when,
          .LastAccessDate = when,
          .IncludeSubdirs = true},
         "00000000"
         "58e778f5"
         "49000000"
         "6c2a0000"
         "0000c043"
         "0000"
         "0000"
         "6c2a"
         "000000000000000000000000"
         "01"
         "01"
         "0000"},
        {"dates without ChangeEntryInfo are not sent",
         {.ChangeEntryInfo = false, .CreationDate = when},
         "00000000"
         "58e778f5"
         "00000000"
         "0000000000000000000000000000"
         "000000000000000000000000"
         "00"
         "01"
         "0000"},
        {"ids given only where not -1",
         {.ChangeIDs = true, .CreatorID = 0x01020304, .ArchiverID = 0x0A0B0C0D},
         "00000000"
         "58e778f5"
         "00050000"
         "0000000000000000000000000000"
         "04030201"
         "00000000"
         "0d0c0b0a"
         "00"
         "01"
         "0000"},
        {"grayed boxes stay with the bits the dialog never shows",
         {.Attributes = 0x1, .KeepMask = 0x2},
         "01000000"
         "5ae778f5"
         "00000000"
         "0000000000000000000000000000"
         "000000000000000000000000"
         "00"
         "01"
         "0000"},
    };
    for (const auto &c : cases) {
        const QByteArray record = FilePropRequest(c.change);
        // The size is settled first, so that a wrong length stops the case before its bytes are
        // compared.
        ASSERT_EQ(record.size(), FilePropRequestSize) << c.what;
        // Both sides go through toHex so that a mismatch prints as readable digits. The keep mask
        // 58e778f5 is 0xF578E758 with its low byte first; graying the box of 0x2 makes it
        // 0xF578E75A, sent as 5ae778f5.
        EXPECT_EQ(record.toHex(), Hex(c.hex).toHex()) << c.what;
    }
}

TEST(RemoteSetProperties, NewAttributesKeepWhatTheDialogDoesNotEdit)
{
    // Each expected value is the ticked attributes plus those current bits that are in keep or in
    // 0xF578E758, the bits outside the dialog. Third row: 0x03 & 0xF578E75A leaves 0x02, and with
    // 0x20 that makes 0x22. The last row's 0x0A8718A7 is the exact complement of that mask, so it
    // covers every bit the dialog edits.
    const struct
    {
        std::uint32_t current, attributes, keep, expected;
    } cases[] = {
        {0x00, 0x21, 0x00, 0x21},                   // nothing kept: the ticked boxes
        {0x03, 0x20, 0x00, 0x20},                   // read-only and hidden cleared
        {0x03, 0x20, 0x02, 0x22},                   // hidden grayed: kept
        {0x08 | 0x01, 0x00, 0x00, 0x08},            // execute-only is not the dialog's: kept
        {0x04000000 | 0x1, 0x20, 0x00, 0x04000020}, // a status bit stays
        {0x0A8718A7, 0x00, 0x0A8718A7, 0x0A8718A7}, // every box grayed: nothing moves
    };
    for (const auto &c : cases)
        EXPECT_EQ(NewAttributes(c.current, c.attributes, c.keep), c.expected)
            << std::hex << c.current << " " << c.attributes << " " << c.keep;
}

TEST(RemoteSetProperties, OpenParametersFitTheRequestersBlock)
{
    const TFilePropChange change{.Attributes = 0x20};
    const std::optional<QByteArray> params = SetPropertiesOpenParams(change, "SYS:PUBLIC", "*.EXE");
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->left(FilePropRequestSize), FilePropRequest(change));
    // Each text follows its own 16-bit length, low byte first, and has no closing zero: 0a00 is
    // the 10 characters of SYS:PUBLIC, 0500 the 5 of *.EXE.
    EXPECT_EQ(params->mid(FilePropRequestSize), Hex("0a00") + "SYS:PUBLIC" + Hex("0500") + "*.EXE");
    // 42 + 2 + a + 2 + b must stay within the 513 bytes an open carries: 467 bytes of texts.
    EXPECT_TRUE(SetPropertiesOpenParams(change, QByteArray(300, 'D'), QByteArray(167, 'M')));
    // 46 + 300 + 167 = 513 fills the block to its last byte.
    EXPECT_EQ(SetPropertiesOpenParams(change, QByteArray(300, 'D'), QByteArray(167, 'M'))->size(),
              qsizetype(nw::RPMaxPayload));
    // One byte more gives no parameters at all; a shortened mask could match other files than
    // those asked for.
    EXPECT_FALSE(SetPropertiesOpenParams(change, QByteArray(300, 'D'), QByteArray(168, 'M')));
    EXPECT_FALSE(SetPropertiesOpenParams(change, QByteArray(300, 'D'), QByteArray(199, 'M')));
}

TEST(RemoteSetProperties, StatusIsReadWithinTheReply)
{
    // A done byte and three 32-bit numbers make 13 bytes, then comes the text up to its zero. The
    // junk behind the zero must not reach the text.
    QByteArray reply = Hex("01"
                           "05000000"
                           "02000000"
                           "a8000000") +
                       "SYS:PUBLIC\\A.TXT" + QByteArray(1, '\0') + "junk";
    const std::optional<TSetPropertiesStatus> status = ParseSetPropertiesStatus(reply);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->Done);
    EXPECT_EQ(status->Changed, 5u);
    EXPECT_EQ(status->Failed, 2u);
    EXPECT_EQ(status->PendingError, 0xA8u);
    EXPECT_EQ(status->Text, QByteArray("SYS:PUBLIC\\A.TXT"));

    // Without a zero the text ends where the record does, so the 13 bytes of extra T are dropped.
    QByteArray full = reply.left(13) + QByteArray(SetPropertiesStatusSize, 'T');
    EXPECT_EQ(ParseSetPropertiesStatus(full)->Text.size(), SetPropertiesStatusSize - 13);
    // The third number lacks its last byte here, so there is no status. With all 13 bytes, as in
    // the next check, an empty text is good enough.
    EXPECT_FALSE(ParseSetPropertiesStatus(reply.left(12)).has_value());
    EXPECT_EQ(ParseSetPropertiesStatus(reply.left(13))->Text, QByteArray());
}

TEST(RemotePurge, CutOffIsTheMomentTheDaysBefore)
{
    // The odd second is dropped by the packing: 1 / 2 = 0, so the time is 8 << 11 | 30 << 5 =
    // 0x43C0, the same as for 8:30:00.
    const QDateTime now(QDate(2001, 3, 12), QTime(8, 30, 1));
    EXPECT_EQ(PurgeCutOff(now, 0), 0x2A6C43C0u) << "seconds in two-second steps";
    // Only the date moves: 5 March 2001 is 21 << 9 | 3 << 5 | 5 = 0x2A65, with the time of day
    // kept in the low word.
    EXPECT_EQ(PurgeCutOff(now, 7), 0x2A6543C0u);
    EXPECT_EQ(PurgeCutOff(now, 12), 0x2A5C43C0u) << "back to 28 February";
    // Seven days before 3 January 1980 falls in 1979, which a DOS date cannot hold as its years
    // count from 1980. The result is 0 and not a wrapped, far later date.
    EXPECT_EQ(PurgeCutOff(QDateTime(QDate(1980, 1, 3), QTime(0, 0)), 7), 0u) << "before 1980";
}

TEST(RemotePurge, OpenParametersAndTheirLimit)
{
    // The cut-off comes first with its low byte in front, then the subdirectory flag, then
    // directory, mask and owner, each behind its 16-bit length. The owner's 0e00 is 14 characters.
    EXPECT_EQ(*PurgeOpenParams(0x2A6C43C0, true, "SYS:PUBLIC", "*.BAK", "CN=BOB.O=ORVEK"),
              Hex("c0436c2a"
                  "01"
                  "0a00") +
                  "SYS:PUBLIC" + Hex("0500") + "*.BAK" + Hex("0e00") + "CN=BOB.O=ORVEK");
    // No mask is "*", no owner an empty text.
    EXPECT_EQ(*PurgeOpenParams(0, false, "VOL1:", {}, {}), Hex("00000000"
                                                               "00"
                                                               "0500") +
                                                               "VOL1:" + Hex("0100") + "*" +
                                                               Hex("0000"));
    // The three texts must come to less than 500 bytes.
    EXPECT_TRUE(
        PurgeOpenParams(0, false, QByteArray(300, 'D'), QByteArray(100, 'M'), QByteArray(99, 'O')));
    // The fixed part is 4 + 1 + 3 * 2 = 11 bytes, so 499 bytes of texts make 510, within the 513
    // of an open.
    EXPECT_LE(
        PurgeOpenParams(0, false, QByteArray(300, 'D'), QByteArray(100, 'M'), QByteArray(99, 'O'))
            ->size(),
        qsizetype(nw::RPMaxPayload));
    // 500 bytes of texts would make 511 and still fit the block, yet they are refused: the limit
    // on the texts is a rule of its own.
    EXPECT_FALSE(PurgeOpenParams(0, false, QByteArray(300, 'D'), QByteArray(100, 'M'),
                                 QByteArray(100, 'O')));
}

TEST(RemotePurge, StatusIsReadWithinTheReply)
{
    // Nine bytes stand before the text: the done byte and two 32-bit numbers.
    const QByteArray head = Hex("00"
                                "ffffffff"
                                "07000000");
    const std::optional<TPurgeStatus> status =
        ParsePurgeStatus(head + "Purging SYS:PUBLIC" + QByteArray(1, '\0'));
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->Done);
    // The numbers are signed: ffffffff is -1, not 4294967295.
    EXPECT_EQ(status->First, -1);
    EXPECT_EQ(status->Second, 7);
    EXPECT_EQ(status->Text, QByteArray("Purging SYS:PUBLIC"));
    // A text with no zero is cut at the record's end, which leaves PurgeStatusSize less the 9
    // bytes in front of it.
    EXPECT_EQ(ParsePurgeStatus(head + QByteArray(600, 'x'))->Text.size(), PurgeStatusSize - 9);
    EXPECT_FALSE(ParsePurgeStatus(head.left(8)).has_value());
}

} // namespace
