/*
 * Checks the scheduler's event file from its bytes up to the server: parsing and encoding, the
 * text and date fields of a record, and TEventsList loading and saving RIBO.DAT on a lab server.
 * Most list tests start from one fixture whose bytes form a pattern, so that an unintended change
 * shows in a plain comparison. The failure tests also check what stays behind: a refused load must
 * leave the list as it was, and a failed save must leave the file and the list's stamp.
 */
#include "lab/client/Instrumentation.h"
#include "nw/NwClient.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"
#include "plugins/scheduler/RiboEvents.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace {

namespace rf = nwc::ribo;
using ribo::TEventsList;

// An even second, because the stamp counts in steps of two seconds and would round an odd one
// down.
const QDateTime SaveTime(QDate(2026, 12, 14), QTime(5, 30, 42));

// A file of two records whose every byte is told apart from its neighbours, the reserved word
// and the reserved bytes set, so that a byte moved, lost or rewritten shows.
QByteArray FixtureFile()
{
    QByteArray bytes;
    auto u32 = [&bytes](std::uint32_t v) {
        // Lowest byte first, the byte order of the file's numbers.
        for (int i = 0; i < 4; ++i)
            bytes.append(char(v >> (8 * i)));
    };
    u32(rf::FileMagic);
    u32(0x12345678U); // stamp
    u32(0xDEADBEEFU); // reserved word
    u32(2);
    for (int i = 0; i < rf::HeaderReservedSize; ++i)
        bytes.append(char(0xA0 + i));
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < rf::RecordSize; ++i)
            bytes.append(char((i * 7 + r * 13 + 1) & 0xFF));
    // Neighbouring bytes differ by 7 and the same byte of the two records by 13, modulo 256, so a
    // shift or a swap of records cannot go unseen.
    return bytes;
}

// Returns the message of the exception raised by the call, or a text no test expects if none came.
// Other exception types are not caught and fail the test.
std::string Raised(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const nw::Exception &e) {
        return e.Message().toStdString();
    }
    return "<nothing raised>";
}

TEST(TEventsList, LoadThenSaveChangesOnlyTheStampAndTheReservedWord)
{
    const QByteArray file = FixtureFile();
    TEventsList list;
    list.LoadFromBytes(file);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Stamp(), 0x12345678U);
    EXPECT_EQ(list[1].toBytes(), file.mid(rf::HeaderSize + rf::RecordSize, rf::RecordSize));

    const QByteArray saved = list.SaveToBytes(SaveTime);
    QByteArray expected = file;
    const std::uint32_t stamp = rf::dosStamp(SaveTime);
    for (int i = 0; i < 4; ++i) {
        // Bytes 4 to 7 hold the stamp and 8 to 11 the reserved word, which a save sets to 0. All
        // the rest has to come back unchanged, the header's reserved bytes included.
        expected[4 + i] = char(stamp >> (8 * i));
        expected[8 + i] = 0;
    }
    EXPECT_EQ(saved, expected);
    // Saving also updates the list's own header, so it goes on describing the bytes just written.
    EXPECT_EQ(list.Stamp(), stamp);
}

TEST(TEventsList, AnEmptyFileKeepsItsReservedBytesAndANewListWritesZeros)
{
    QByteArray empty = FixtureFile().left(rf::HeaderSize);
    // The count is 2 in the fixture, so its other three bytes are already 0 and clearing the
    // lowest is enough.
    empty[12] = 0; // count 0
    TEventsList loaded;
    loaded.LoadFromBytes(empty);
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.SaveToBytes(SaveTime).mid(rf::HeaderReservedOffset),
              empty.mid(rf::HeaderReservedOffset));

    TEventsList fresh;
    const QByteArray bytes = fresh.SaveToBytes(SaveTime);
    ASSERT_EQ(bytes.size(), rf::HeaderSize);
    EXPECT_EQ(bytes.left(4), QByteArray("ORVK"));
    // Bytes 4 to 7 are left out since they hold the stamp; after them everything is 0, the count
    // too.
    EXPECT_EQ(bytes.mid(8), QByteArray(rf::HeaderSize - 8, '\0'));
}

TEST(TEventsList, ABadFileIsRefusedAndTheListStaysAsItWas)
{
    const QByteArray good = FixtureFile();
    QByteArray otherMagic = good;
    otherMagic[0] = 'X';
    QByteArray moreCounted = good;
    // The header now promises three records where the bytes hold two.
    moreCounted[12] = 3;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"another magic", otherMagic},
        {"a record short", good.left(good.size() - 1)},
        {"a count beyond the records", moreCounted},
        {"a header short", good.left(rf::HeaderSize - 1)},
        {"nothing", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TEventsList list;
        // The list starts with one record and a header of its own, so a load that cleared it
        // before checking the bytes would be caught.
        list.Append(rf::EventRecord::newRecord(SaveTime));
        const rf::FileHeader header = list.Header();
        EXPECT_EQ(Raised([&] { list.LoadFromBytes(c.bytes); }), "Invalid data file format");
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Header(), header);
    }
}

TEST(ParseEventFile, SaysWhyAFileIsRefused)
{
    const QByteArray good = FixtureFile();
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool read;
        rf::ParseError why;
    } cases[] = {
        {"whole", good, true, rf::ParseError::None},
        {"bytes after the last record ignored", good + "tail", true, rf::ParseError::None},
        {"another magic", "XRVK" + good.mid(4), false, rf::ParseError::BadMagic},
        {"a record short", good.left(good.size() - 1), false, rf::ParseError::Truncated},
        {"a header short", good.left(rf::HeaderSize - 1), false, rf::ParseError::Truncated},
    };
    for (const auto &c : cases) {
        rf::ParseError why = rf::ParseError::None;
        const std::optional<rf::EventFile> file = rf::parseEventFile(c.bytes, &why);
        EXPECT_EQ(file.has_value(), c.read) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        if (file) {
            // All accepted rows encode back to the plain fixture, which shows that the tail is
            // dropped. Unlike a save of the list, the encoder keeps the stamp and the reserved
            // word as they are.
            EXPECT_EQ(rf::encodeEventFile(file->header, file->records), good) << c.name;
        }
    }
}

TEST(EventRecord, TextsEndWithTheirZeroAndKeepTheOldTail)
{
    rf::EventRecord r;
    r.setDescription(QByteArray(79, 'd'));
    EXPECT_EQ(r.description(), QByteArray(79, 'd'));
    EXPECT_EQ(r.u8(78), 'd');
    // The field is 80 bytes long: 79 of text and the zero at index 79.
    EXPECT_EQ(r.u8(79), 0);
    EXPECT_EQ(r.u8(rf::CommandOffset), 0) << "the command's field is not touched";

    r.setDescription("short");
    EXPECT_EQ(r.description(), QByteArray("short"));
    // "short" takes bytes 0 to 4 and its zero byte 5, so the 73 bytes from 6 to 78 still hold the
    // old text.
    EXPECT_EQ(r.toBytes().mid(6, 73), QByteArray(73, 'd')) << "the tail after the zero";

    const struct
    {
        const char *name;
        QByteArray text;
        QByteArray stored;
    } commands[] = {
        {"longest", QByteArray(254, 'c'), QByteArray(254, 'c')},
        {"too long: cut to fit", QByteArray(300, 'c'), QByteArray(254, 'c')},
        {"a zero inside ends it", QByteArray("LOAD\0X", 6), QByteArray("LOAD")},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        rf::EventRecord cmd;
        // A marker in the byte range after the command, which a text of 300 bytes would overwrite
        // if it were not cut to 254.
        cmd.setU8(rf::NextRunOffset, 0x5A);
        cmd.setCommand(c.text);
        EXPECT_EQ(cmd.command(), c.stored);
        EXPECT_EQ(cmd.u8(rf::NextRunOffset), 0x5A) << "the next field is not touched";
    }
}

TEST(EventRecord, StampsAndStoredDates)
{
    const struct
    {
        QDateTime time;
        // The date is in the high word, as years since 1980, month and day; the time is in the low
        // word with seconds halved. For 1 January 1980 that is 1 << 5 | 1 = 0x21, and 59 seconds
        // become 29. Years outside 1980 to 2099 give 0.
        std::uint32_t stamp;
    } stamps[] = {
        {QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)), 0},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000U},
        {QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)),
         std::uint32_t(119 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29)},
        {QDateTime(QDate(2100, 1, 1), QTime(0, 0, 0)), 0},
    };
    for (const auto &s : stamps)
        EXPECT_EQ(rf::dosStamp(s.time), s.stamp) << s.time.toString().toStdString();

    EXPECT_EQ(rf::fromDate6({1999, 3, 1}), QDate(1999, 3, 1));
    // 0x10000 + 1999 has 1999 in its low 16 bits; the higher bits must not make the date invalid.
    EXPECT_EQ(rf::fromDate6({0x10000U + 1999, 3, 1}), QDate(1999, 3, 1))
        << "only the year's low word counts";
    // A day missing from a common year, a month too high, a day of 0 and a year of 0: each gives
    // no date instead of a corrected one.
    for (const rf::Date6 bad : {rf::Date6{2001, 2, 29}, rf::Date6{2000, 13, 1},
                                rf::Date6{2000, 1, 0}, rf::Date6{0, 1, 1}})
        EXPECT_FALSE(rf::fromDate6(bad))
            << bad.year << "-" << int(bad.month) << "-" << int(bad.day);
    EXPECT_FALSE(rf::fromDateTime8({2000, 1, 1, 24, 0}));
    EXPECT_FALSE(rf::fromDateTime8({2000, 1, 1, 10, 60}));
    EXPECT_EQ(rf::fromDateTime8({2000, 1, 1, 23, 59}), QDateTime(QDate(2000, 1, 1), QTime(23, 59)));
    EXPECT_FALSE(rf::fromUntilTime({24, 0}));
}

// The list against RIBO.DAT of FS1, ADMIN logged in.
class EventFileTest : public ::testing::Test
{
protected:
    EventFileTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        world.server("FS1", 5, 0, "ORVEK", "O=ORVEK").dir("FS1", "SYS:SYSTEM");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }
    QByteArray OnServer()
    {
        QFile file(QDir(world.volumeFolder("FS1", "SYS")).filePath("SYSTEM/RIBO.DAT"));
        // The marker text tells a missing file from one that exists but is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Must stay declared before the scope, which is built from this world's client: members are
    // constructed in the order of their declaration.
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    nwc::ConnRef fs1 = 0;
};

TEST_F(EventFileTest, SavedEventsLoadBackFromTheServer)
{
    EXPECT_EQ(ribo::GetEventFileName(fs1), QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\RIBO.DAT"));
    TEventsList list;
    list.LoadFromBytes(FixtureFile());
    list.SaveEvents(fs1);
    const QByteArray written = OnServer();
    ASSERT_EQ(written.size(), rf::HeaderSize + 2 * rf::RecordSize);
    // From the reserved bytes to the end of the last record nothing may differ; only the header's
    // first fields are rewritten by a save.
    EXPECT_EQ(written.mid(rf::HeaderReservedOffset), FixtureFile().mid(rf::HeaderReservedOffset));
    EXPECT_EQ(rf::parseHeader(written)->stamp, list.Stamp());

    TEventsList reread;
    reread.LoadEvents(fs1);
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread[0], list[0]);
    EXPECT_EQ(reread[1], list[1]);
    EXPECT_EQ(reread.Header(), list.Header());
}

TEST_F(EventFileTest, AMissingFileIsAnEmptyListWithTheHeaderKept)
{
    TEventsList list;
    list.LoadFromBytes(FixtureFile());
    // No file has been put on this server, so the two events already loaded give way to none,
    // while the header stays.
    list.LoadEvents(fs1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Stamp(), 0x12345678U);
}

TEST_F(EventFileTest, FailuresAreRaisedAndLeaveTheFileAndTheListAsTheyWere)
{
    TEventsList list;
    list.LoadFromBytes(FixtureFile());
    list.SaveEvents(fs1);
    const QByteArray before = OnServer();
    const std::uint32_t stamp = list.Stamp();

    // Makes the list differ from the file, so that a save which got through in spite of the
    // failure would be seen.
    list.Delete(0);
    world.calls().failOn("writeFile", nwc::cc::IoError);
    // rfind from position 0 equal to 0 means "starts with": the text that follows the file name is
    // left open.
    EXPECT_EQ(Raised([&] {
                  list.SaveEvents(fs1);
              }).rfind("Cannot create file \\\\FS1\\SYS\\SYSTEM\\RIBO.DAT", 0),
              0u);
    EXPECT_EQ(OnServer(), before);
    EXPECT_EQ(list.Stamp(), stamp) << "the header copy still describes the file on the server";

    world.calls().failOn("readAt", nwc::cc::IoError);
    EXPECT_EQ(Raised([&] { list.LoadEvents(fs1); }).rfind("Cannot read file", 0), 0u);
    // One event, not the two in the file, shows that the failed load replaced nothing.
    EXPECT_EQ(list.Count(), 1);

    // A server that cannot be asked is no missing file: the events must not vanish.
    world.calls().failOn("getFileInfo", nwc::cc::IoError);
    EXPECT_EQ(Raised([&] { list.LoadEvents(fs1); }).rfind("Cannot open file", 0), 0u);
    EXPECT_EQ(list.Count(), 1);

    // Cuts into the second record while the header still counts two, so the file reads without an
    // error but is refused for its format.
    world.file("FS1", "SYS:SYSTEM\\RIBO.DAT", before.left(before.size() - 10));
    EXPECT_EQ(Raised([&] { list.LoadEvents(fs1); }), "Invalid data file format");
    EXPECT_EQ(list.Count(), 1);
}

} // namespace

// A save within the same two seconds as the file it replaces still tells the agent it is new.
TEST(TEventsList, ASaveInTheSameStepAsTheFileGetsTheNextStamp)
{
    TEventsList list;
    list.SaveToBytes(SaveTime);
    const std::uint32_t first = list.Stamp();
    // The same time again would give the same stamp, and the agent would take the file for the one
    // it has already read.
    list.SaveToBytes(SaveTime);
    EXPECT_NE(list.Stamp(), first);
    // The stamp moves on by its smallest step, from 5:30:42 to 5:30:44.
    EXPECT_EQ(list.Stamp(), rf::dosStamp(SaveTime.addSecs(2)));
}
