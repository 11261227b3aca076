// The version reader over Windows files built here and over our own version record: what a
// sound file yields, and that damaged lengths, offsets and counts yield nothing or less, never
// a read outside the bytes (the sanitizers watch that).
#include "setup/VersionReader.h"
#include "setup/tests/PeImage.h"

#include <functional>
#include <gtest/gtest.h>

namespace setup {
namespace {

using namespace setup::test;

const QList<std::pair<QString, QString>> SomeStrings = {
    {"CompanyName", "Orvek"}, {"FileDescription", "Agent installer"}, {"ProductName", "Kord"}};

QByteArray SoundResource()
{
    return VersionResource({0x00030001, 0x00020004, 0x00030000, 0, 0x40004, 1, 0}, "040904E4",
                           SomeStrings, QByteArray("\x09\x04\xe4\x04", 4));
}

TEST(SetupVersionReader, ReadsASoundPeFile)
{
    // The two formats have optional headers of different length, which puts the data directories
    // at different offsets; a reader that knew one layout would fail in the other round.
    for (const bool pe32Plus : {false, true}) {
        const auto data = ParsePeVersion(PeImage(SoundResource(), pe32Plus).Bytes);
        ASSERT_TRUE(data) << pe32Plus;
        ASSERT_TRUE(data->Fixed);
        EXPECT_EQ(data->Fixed->FileVersionMS, 0x00030001u);
        EXPECT_EQ(data->Fixed->FileVersionLS, 0x00020004u);
        EXPECT_EQ(data->Fixed->FileOS, 0x40004u);
        EXPECT_EQ(data->Translation, QByteArray("\x09\x04\xe4\x04", 4));
        // Table key and string name are both found regardless of case. A table that is not in the
        // file gives no value, even though another table holds the name.
        EXPECT_EQ(data->StringValue("040904e4", "companyname"), "Orvek");
        EXPECT_EQ(data->StringValue("040904E4", "ProductName"), "Kord");
        EXPECT_FALSE(data->StringValue("040704E4", "ProductName"));
    }
}

// Each case damages a sound image; expected tells what the reader must still find.
struct Damage
{
    const char *name;
    std::function<void(TPeImage &)> apply;
    // Nothing means the parser returns no result at all. The others return one: Bare lacks both
    // the fixed part and the strings, NoFixed and NoStrings lack one of them, Whole lacks neither.
    enum { Nothing, Bare, NoFixed, NoStrings, Whole } expected;
};

TEST(SetupVersionReader, DamagedPeFilesYieldNothingOrLess)
{
    // The offsets from VersionAt follow the layout of the version block: length at 0, value length
    // at 2, type at 4, the key VS_VERSION_INFO from 6 to 38, padding to 40, then 52 bytes of fixed
    // information, so the first child starts at 92. With the value length set to 20, children are
    // sought at 60, amid the fixed information. In a directory entry the top bit marks a
    // subdirectory, so 0x80000000 means the one at offset 0, the root.
    const Damage cases[] = {
        {"only the DOS header", [](TPeImage &i) { i.Bytes.truncate(0x30); }, Damage::Nothing},
        {"cut in the section table", [](TPeImage &i) { i.Bytes.truncate(i.SectionAt + 20); },
         Damage::Nothing},
        {"cut in the directories", [](TPeImage &i) { i.Bytes.truncate(i.ResourcesAt + 0x20); },
         Damage::Nothing},
        {"cut in the resource", [](TPeImage &i) { i.Bytes.truncate(i.VersionAt + 100); },
         Damage::Nothing},
        {"PE header past the end", [](TPeImage &i) { PutU32(i.Bytes, 0x3C, 0xFFFFFFF0u); },
         Damage::Nothing},
        {"sections past the end", [](TPeImage &i) { PutU16(i.Bytes, i.SectionCountAt, 0xFFFF); },
         Damage::Nothing},
        {"resource directory outside every section",
         [](TPeImage &i) { PutU32(i.Bytes, i.ResourceEntryAt, 0x9000); }, Damage::Nothing},
        {"resource section past the end of the file",
         [](TPeImage &i) { PutU32(i.Bytes, i.SectionAt + 20, 0x7FFFFFF0u); }, Damage::Nothing},
        {"resource size wraps around",
         [](TPeImage &i) { PutU32(i.Bytes, i.ResourceEntryAt + 4, 0xFFFFFFFFu); }, Damage::Nothing},
        {"root directory counts more entries than it has",
         [](TPeImage &i) { PutU16(i.Bytes, i.ResourcesAt + 14, 0xFFFF); }, Damage::Nothing},
        {"name directory points back at the root",
         [](TPeImage &i) { PutU32(i.Bytes, i.NameDirectoryAt + 0x14, 0x80000000u); },
         Damage::Nothing},
        {"name directory points past the section",
         [](TPeImage &i) { PutU32(i.Bytes, i.NameDirectoryAt + 0x14, 0xFFFFFFFFu); },
         Damage::Nothing},
        {"resource longer than its section",
         [](TPeImage &i) { PutU32(i.Bytes, i.DataEntryAt + 4, 0x100000); }, Damage::Nothing},
        {"resource's own length past its end",
         [](TPeImage &i) { PutU16(i.Bytes, i.VersionAt, 0xFFF0); }, Damage::Nothing},
        {"resource's length shorter than its header",
         [](TPeImage &i) { PutU16(i.Bytes, i.VersionAt, 4); }, Damage::Nothing},
        {"fixed information without its signature",
         [](TPeImage &i) { PutU32(i.Bytes, i.VersionAt + 40, 0); }, Damage::NoFixed},
        {"fixed information claims less than it is",
         // and its children are sought inside it
         [](TPeImage &i) { PutU16(i.Bytes, i.VersionAt + 2, 20); }, Damage::Bare},
        {"first child of zero length", [](TPeImage &i) { PutU16(i.Bytes, i.VersionAt + 92, 0); },
         Damage::NoStrings},
        {"first child longer than its parent",
         [](TPeImage &i) { PutU16(i.Bytes, i.VersionAt + 92, 0xFFFF); }, Damage::NoStrings},
        {"text value claims more than its block",
         [](TPeImage &i) {
             // The value is sought as UTF-16 text; the explicit length is needed because the
             // literal contains zero bytes.
             const qsizetype at = i.Bytes.indexOf(QByteArray("O\0r\0v\0e\0k\0", 10));
             // The block holds 6 bytes of header and 24 of key with its terminator, padded to 32,
             // where the value starts. The value length is at 2, thus 30 bytes before it.
             PutU16(i.Bytes, at - 30, 0x7FFF); // the value length of "CompanyName"
         },
         Damage::Whole},
        {"nothing damaged", [](TPeImage &) {}, Damage::Whole},
    };
    for (const Damage &c : cases) {
        // A fresh image for each case keeps the damages from adding up.
        TPeImage image = PeImage(SoundResource());
        c.apply(image);
        const auto data = ParsePeVersion(image.Bytes);
        SCOPED_TRACE(c.name);
        // These cases must stop here, as there is no result to look into.
        if (c.expected == Damage::Nothing) {
            EXPECT_FALSE(data);
            continue;
        }
        ASSERT_TRUE(data);
        const bool noFixed = c.expected == Damage::NoFixed || c.expected == Damage::Bare;
        const bool noStrings = c.expected == Damage::NoStrings || c.expected == Damage::Bare;
        EXPECT_EQ(data->Fixed.has_value(), !noFixed);
        // The dash stands in for a missing value, so one comparison covers both outcomes.
        EXPECT_EQ(data->StringValue("040904E4", "CompanyName").value_or("-"),
                  noStrings ? "-" : "Orvek");
    }
}

// Tries each length from 0 up to one byte short of the file, which also cuts through the middle of
// fields, where the table of damages has few cases.
TEST(SetupVersionReader, EveryCutOfAPeFileIsSafe)
{
    const QByteArray whole = PeImage(SoundResource()).Bytes;
    for (qsizetype size = 0; size < whole.size(); ++size) {
        // The resource section ends the file, and a section must be there whole.
        EXPECT_FALSE(ParsePeVersion(QByteArrayView(whole).first(size))) << size;
    }
}

TEST(SetupVersionReader, RecordRoundTripsAtTheEndOfABinary)
{
    TVersionData data;
    data.Fixed = TFixedFileInfo{0x00010002, 0x00030004, 0x00010002, 0, 0x40004, 1, 0};
    data.Translation = QByteArray("\x09\x04\xe4\x04", 4);
    // The second table holds a letter outside ASCII, so the round trip also covers the encoding of
    // texts.
    data.Tables = {{"040904E4", {{"CompanyName", "Orvek"}, {"ProductName", "Kord"}}},
                   {"040704E4", {{"Comment", QString::fromUtf8("f\xc3\xbcr alle")}}}};
    const auto record = EncodeVersionRecord(data);
    ASSERT_TRUE(record);
    // The length of 14 counts the byte \x7f and the 13 characters after it; the record follows
    // directly, as it would at the end of a program.
    const QByteArray binary = QByteArray("\x7f"
                                         "ELF some code",
                                         14) +
                              *record;
    EXPECT_EQ(ParseVersionRecord(binary), data);
    EXPECT_EQ(VersionRecordSize(binary), record->size());
    // A record is recognised from the end of the file, so losing the last byte makes it no record,
    // with size 0.
    EXPECT_EQ(VersionRecordSize(binary.chopped(1)), 0);
    EXPECT_EQ(ParseVersionData(binary), data);
    EXPECT_EQ(ParseVersionRecord(*EncodeVersionRecord(TVersionData())), TVersionData());

    // A body too large for a record is not written, rather than written cut.
    TVersionData huge;
    huge.Tables = {{"040904E4", {}}};
    // 40 texts of 2000 characters make 80000 characters. The case depends on that being more than
    // MaxVersionRecordBody allows.
    for (int i = 0; i < 40; ++i)
        huge.Tables[0].Strings.append({QString::number(i), QString(2000, u'x')});
    EXPECT_FALSE(EncodeVersionRecord(huge));
}

TEST(SetupVersionReader, DamagedRecordsYieldNothing)
{
    TVersionData data;
    data.Fixed = TFixedFileInfo{1, 2, 3, 4, 5, 6, 7};
    data.Tables = {{"040904E4", {{"ProductName", "Kord"}}}};
    const QByteArray record = *EncodeVersionRecord(data);
    // A record is the body, 4 bytes of length and 8 bytes of magic. The length field therefore
    // starts 12 bytes before the end, and as the body starts at 0, lengthAt is also the length of
    // the body. The cases below use it in both senses.
    const qsizetype lengthAt = record.size() - 12;
    const std::pair<const char *, std::function<QByteArray()>> cases[] = {
        {"no trailer", [&] { return QByteArray("plain file"); }},
        {"magic only", [&] { return record.right(8); }},
        {"body longer than the file",
         [&] {
             QByteArray b = record;
             // Claims one byte more than precedes the length field.
             PutU32(b, lengthAt, lengthAt + 1);
             return b;
         }},
        {"body longer than a record may be",
         [&] {
             // The zeros in front bring the bytes before the length field to exactly
             // MaxVersionRecordBody + 1. The claimed body is thus really there, and the limit
             // alone can be the reason to refuse it.
             QByteArray b = QByteArray(MaxVersionRecordBody + 1 - lengthAt, '\0') + record;
             PutU32(b, b.size() - 12, MaxVersionRecordBody + 1);
             return b;
         }},
        {"body shorter than what it holds",
         [&] {
             QByteArray b = record;
             b.remove(lengthAt - 1, 1);
             // With the last byte of the body gone, the length field has moved down by one and the
             // right length is one less. The trailer is consistent again, so the fault has to be
             // found while reading the tables.
             PutU32(b, lengthAt - 1, lengthAt - 1);
             return b;
         }},
        {"bytes left after the tables",
         [&] {
             QByteArray b = record;
             b.insert(lengthAt, '\0');
             // The reverse case: the body grew by one zero byte, and the field and its content
             // both move up by one.
             PutU32(b, lengthAt + 1, lengthAt + 1);
             return b;
         }},
        {"unknown flags",
         [&] {
             QByteArray b = record;
             b[0] = '\x05';
             return b;
         }},
        {"text runs past the body",
         [&] {
             QByteArray b = record;
             // "Kord" ends the body with 4 bytes, preceded by its 2-byte length, hence 6 back from
             // the length field. It now claims 255 bytes where 4 are left.
             PutU16(b, lengthAt - 6, 0x00FF); // the length of "Kord"
             return b;
         }},
    };
    for (const auto &[name, make] : cases)
        EXPECT_FALSE(ParseVersionRecord(make())) << name;
}

} // namespace
} // namespace setup
