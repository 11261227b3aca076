// The directory search of ORVEK:CS3 driven with raw frames: its parameters and sub-calls
// checked against what arrived, roots in DOS names only, the walk and its directory table,
// batches with both names paged through a small room, the criteria, a walk that fails at a
// step and one that waits for an answer. The walks are held and moved on by hand.
#include "AgentTestUtil.h"
#include "lab/agents/DeleteProcedure.h"
#include "lab/agents/DirSearchProcedure.h"
#include "lab/server/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nwc::cc;
using lab::agents::BadFrame;
using lab::agents::DirSearchCode;
using lab::agents::DirSearchProcedure;
using lab::agents::NoSuchResult;
using labtest::callFrame;
using labtest::openFrame;
using labtest::u32;

namespace {

// What a search asks for, encoded as the workstation sends it.
struct Criteria
{
    QByteArray root = "SYS:DATA";
    bool subDirs = false;
    std::uint8_t entryKind = 0;
    bool caseSensitive = false;
    std::uint8_t idKind = 255;
    std::uint8_t idRel = 0;
    std::uint8_t dateKind = 255;
    std::uint32_t attrValues = 0;
    std::uint32_t attrMask = 0;
    std::uint8_t attrRel = 0;
    std::uint8_t dateRel = 0;
    std::uint32_t dateFrom = 0;
    std::uint32_t dateTo = 0;
    std::uint8_t sizeRel = 255;
    std::uint32_t sizeFrom = 0;
    std::uint32_t sizeTo = 0;
    QByteArray masks = {};
    QByteArray excludes = {};
    QByteArray text = {};
    QByteArray idName = {};
    std::int32_t companion = 0;

    QByteArray encode() const
    {
        nwc::ByteWriter p;
        p.zeros(4).i32(companion).u8(subDirs).u8(companion != 0).u8(0xFF).u8(entryKind).zeros(4);
        p.u8(caseSensitive).u8(0).u8(idKind).u8(idRel).u8(dateKind);
        p.u32(attrValues).u32(attrMask).u8(attrRel).u8(dateRel).u32(dateFrom).u32(dateTo);
        p.u8(sizeRel).u32(sizeFrom).u32(sizeTo);
        for (const QByteArray &s : {root, masks, excludes, text, idName})
            p.text16(s);
        return p.data();
    }
};

struct Record
{
    std::uint32_t dirIndex = 0;
    std::uint32_t attributes = 0;
    std::uint16_t words[7] = {};
    std::uint32_t size = 0;
    QByteArray name;
    std::optional<QByteArray> dosName; // when the record carries one after the name
};

struct SearchStatus
{
    std::int32_t found = 0;
    std::int32_t question = 0;
    std::int32_t dirCounter = 0;
    int done = -1;
    QByteArray position;
};

std::uint16_t day(int y, int m, int d)
{
    return lab::server::fs::dosDate(QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC));
}

QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

lab::server::fs::EntrySettings settings(std::uint32_t attributes, const QString &owner,
                                        const QString &modifier, const QDateTime &created,
                                        const QDateTime &modified)
{
    lab::server::fs::EntrySettings s;
    s.attributes = attributes;
    s.owner = owner;
    s.modifier = modifier;
    s.created = created;
    s.modified = modified;
    return s;
}

class SearchWorld : public labtest::Cs3World
{
public:
    SearchWorld()
    {
        user("ORVEK", "CN=BOB.O=ORVEK", "pw");
        dir("FS1", "SYS:DATA"); // the criteria's root
        hold();
    }

    // The process handle, or the completion code of a refused open (as a negative number).
    std::int32_t open(const QByteArray &params)
    {
        QByteArray reply;
        const nwc::Completion rc = send(openFrame(DirSearchCode, params), reply, 4);
        if (rc != Success)
            return -rc;
        return nwc::ByteReader(reply).i32();
    }

    nwc::Completion statusCode(std::int32_t process)
    {
        QByteArray reply;
        return send(callFrame(process, 0, u32(0)), reply, 277);
    }

    SearchStatus poll(std::int32_t process)
    {
        QByteArray reply;
        EXPECT_EQ(send(callFrame(process, 0, u32(0)), reply, 277), Success);
        EXPECT_EQ(reply.size(), 277);
        SearchStatus s;
        if (reply.size() != 277)
            return s;
        nwc::ByteReader in(reply);
        s.found = in.i32();
        in.skip(4); // counter A
        s.question = in.i32();
        in.skip(4); // counter B
        s.dirCounter = in.i32();
        s.done = in.u8();
        EXPECT_LE(s.done, 1);
        const QByteArray text = in.rest();
        EXPECT_GE(text.indexOf('\0'), 0);
        s.position = text.left(text.indexOf('\0'));
        return s;
    }

    // Moves the held walk on a step at a time until it is over.
    SearchStatus pollUntilDone(std::int32_t process)
    {
        SearchStatus s;
        for (int i = 0; i < 100000 && (s = poll(process)).done == 0; ++i)
            agents().advance(process, 1);
        return s;
    }

    // One batch; the reply never exceeds the room by more than its count.
    QList<Record> batch(std::int32_t process, std::uint32_t room = 4097)
    {
        QByteArray reply;
        EXPECT_EQ(send(callFrame(process, 4, u32(room)), reply, 4101), Success);
        EXPECT_LE(reply.size(), qsizetype(room) + 4);
        QList<Record> records;
        nwc::ByteReader in(reply);
        const std::uint32_t count = in.u32();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t length = in.u32();
            nwc::ByteReader record(in.bytes(qsizetype(length) - 4));
            if (length < 31 || !in.ok()) {
                ADD_FAILURE() << "record " << i << " does not fit its batch";
                break;
            }
            Record r;
            r.dirIndex = record.u32();
            r.attributes = record.u32();
            for (int w = 0; w < 7; ++w)
                r.words[w] = record.u16();
            r.size = record.u32();
            const QByteArray names = record.rest();
            EXPECT_TRUE(names.endsWith('\0'));
            const QByteArrayList parts = names.chopped(1).split('\0');
            EXPECT_LE(parts.size(), 2);
            r.name = parts.value(0);
            if (parts.size() > 1)
                r.dosName = parts.at(1);
            records.append(r);
        }
        EXPECT_TRUE(in.atEnd());
        return records;
    }

    QByteArrayList names(std::int32_t process)
    {
        QByteArrayList list;
        for (QList<Record> b; !(b = batch(process)).isEmpty();) {
            for (const Record &r : b)
                list.append(r.name);
        }
        return list;
    }

    nwc::Completion dirName(std::int32_t process, std::uint32_t index, QByteArray &name)
    {
        return send(callFrame(process, 1, u32(index)), name, 356);
    }

    QByteArrayList searchNames(const Criteria &c)
    {
        const std::int32_t process = open(c.encode());
        EXPECT_GT(process, 0);
        pollUntilDone(process);
        return names(process);
    }
};

// Three files and a subdirectory in SYS:DATA, each file different in every criterion.
class DataWorld : public SearchWorld
{
public:
    DataWorld()
    {
        file("FS1", "SYS:DATA\\ALPHA.TXT", "Hello World",
             settings(nwc::FA_HIDDEN, "CN=BOB.O=ORVEK", {}, at(1990, 5, 5), at(1995, 1, 10)));
        file("FS1", "SYS:DATA\\BETA.DAT", "hello world!!",
             settings(nwc::FA_HIDDEN | nwc::FA_SYSTEM, "CN=ADMIN.O=ORVEK", "CN=ADMIN.O=ORVEK", {},
                      at(1998, 6, 15)));
        file("FS1", "SYS:DATA\\GAMMA.TXT", "xyz", settings(0, {}, {}, {}, at(2000, 3, 1)));
        dir("FS1", "SYS:DATA\\SUB");
        file("FS1", "SYS:DATA\\SUB\\DELTA.TXT", "Hello");
    }
};

TEST(LabDirSearch, RefusesParametersThatDoNotAddUp)
{
    SearchWorld w;
    const QByteArray good = Criteria{}.encode();
    QByteArray pastEnd = good;
    pastEnd[good.size() - 2] = char(1); // the identifier name claims a byte that is not there
    const struct
    {
        const char *what;
        QByteArray params;
    } cases[] = {
        {"empty", {}},
        {"short header", good.left(47)},
        {"header without strings", good.left(48)},
        {"four strings", good.left(good.size() - 2)},
        {"string length past the end", pastEnd},
        {"trailing bytes", good + '\0'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(w.open(c.params), -BadFrame) << c.what;
    EXPECT_EQ(w.agents().processCount(), 0);
    EXPECT_GT(w.open(good), 0);
}

TEST(LabDirSearch, ChecksTheDataOfEverySubCall)
{
    SearchWorld w;
    const std::int32_t process = w.open(Criteria{}.encode());
    ASSERT_GT(process, 0);
    const struct
    {
        const char *what;
        std::uint32_t subCode;
        QByteArray data;
    } refused[] = {
        {"status without data", 0, {}},
        {"status of five bytes", 0, QByteArray(5, 0)},
        {"name index short", 1, QByteArray(3, 0)},
        {"name index long", 1, QByteArray(5, 0)},
        {"batch room short", 4, QByteArray(3, 0)},
        {"batch room long", 4, QByteArray(5, 0)},
        {"batch room 3", 4, u32(3)},
        {"batch room 4098", 4, u32(4098)},
        {"current directory with data", 10, QByteArray(1, 0)},
        {"answer of one byte", 16, QByteArray(1, 0)},
        {"answer of three bytes", 16, QByteArray(3, 0)},
        {"unknown sub-code 2", 2, u32(0)},
        {"unknown sub-code 5", 5, u32(0)},
    };
    for (const auto &c : refused) {
        QByteArray reply("stale");
        EXPECT_EQ(w.send(callFrame(process, c.subCode, c.data), reply), BadFrame) << c.what;
        EXPECT_TRUE(reply.isEmpty()) << c.what;
    }

    QByteArray reply;
    EXPECT_EQ(w.send(callFrame(process, 4, u32(4)), reply), Success);
    EXPECT_EQ(reply, u32(0));
    EXPECT_EQ(w.send(callFrame(process, 10), reply), Success);
    EXPECT_EQ(reply, QByteArray(1, '\0')); // nothing entered yet
    EXPECT_EQ(w.send(callFrame(process, 16, QByteArray("\x01\x11", 2)), reply), Success);
    EXPECT_EQ(reply.size(), 1);
    EXPECT_EQ(w.dirName(process, 0, reply), NoSuchResult);
    EXPECT_EQ(w.poll(process).dirCounter, 0); // held, so nothing was entered
}

// SYS:WALK holds five files, A (three files, and B with two) and C (two files).
class WalkWorld : public SearchWorld
{
public:
    WalkWorld()
    {
        for (const char *path :
             {"F01.TXT", "F02.TXT", "F03.TXT", "F04.TXT", "F05.TXT", "A\\A1.TXT", "A\\A2.TXT",
              "A\\A3.TXT", "A\\B\\B1.TXT", "A\\B\\B2.TXT", "C\\C1.TXT", "C\\C2.TXT"})
            file("FS1", QStringLiteral("SYS:WALK\\") + QLatin1String(path), "x");
    }

    const QByteArrayList inWalkOrder = {"F01.TXT", "F02.TXT", "F03.TXT", "F04.TXT",
                                        "F05.TXT", "A1.TXT",  "A2.TXT",  "A3.TXT",
                                        "B1.TXT",  "B2.TXT",  "C1.TXT",  "C2.TXT"};
};

TEST(LabDirSearch, PagesEveryRecordOnceThroughASmallRoom)
{
    WalkWorld w;
    const std::int32_t process = w.open(Criteria{.root = "SYS:WALK", .subDirs = true}.encode());
    ASSERT_GT(process, 0);

    QByteArrayList names;
    QList<std::uint32_t> dirIndexes;
    int batches = 0;
    for (int polls = 0; polls < 200; ++polls) {
        w.agents().advance(process, 1);
        const SearchStatus s = w.poll(process);
        // 46-byte records (both names): two fit into 100 bytes, so the results come in pieces.
        const QList<Record> b = w.batch(process, 100);
        EXPECT_LE(b.size(), 2);
        batches += b.isEmpty() ? 0 : 1;
        for (const Record &r : b) {
            names.append(r.name);
            dirIndexes.append(r.dirIndex);
        }
        if (s.done != 0 && b.isEmpty())
            break;
    }
    EXPECT_EQ(names, w.inWalkOrder);
    EXPECT_EQ(dirIndexes, (QList<std::uint32_t>{0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3}));
    EXPECT_GE(batches, 6);
    EXPECT_TRUE(w.batch(process).isEmpty());
}

TEST(LabDirSearch, KeepsATableOfTheDirectoriesItEntered)
{
    WalkWorld w;
    lab::server::fs::EntrySettings dosName;
    dosName.dosName = "LONGDIR";
    w.dir("FS1", "SYS:WALK\\Long Directory Name", dosName);
    w.file("FS1", "SYS:WALK\\Long Directory Name\\Report 2001.txt", "x");
    const std::int32_t process =
        w.open(Criteria{.root = "SYS:WALK", .subDirs = true, .masks = "*.TXT,REPORT*"}.encode());
    ASSERT_GT(process, 0);

    QByteArray name;
    EXPECT_EQ(w.dirName(process, 0, name), NoSuchResult);
    w.agents().advance(process, 1);
    SearchStatus s = w.poll(process);
    EXPECT_EQ(s.dirCounter, 1);
    EXPECT_EQ(s.position, QByteArray("SYS:WALK"));
    QByteArray current;
    ASSERT_EQ(w.send(callFrame(process, 10), current, 1026), Success);
    EXPECT_EQ(current, QByteArray("SYS:WALK\0", 9));
    EXPECT_EQ(w.dirName(process, 1, name), NoSuchResult);

    s = w.pollUntilDone(process);
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(s.dirCounter, 5);
    QByteArrayList table;
    for (std::uint32_t i = 0; w.dirName(process, i, name) == Success; ++i) {
        EXPECT_TRUE(name.endsWith('\0'));
        table.append(name.chopped(1));
    }
    EXPECT_EQ(table, (QByteArrayList{"SYS:WALK", "SYS:WALK\\A", "SYS:WALK\\A\\B", "SYS:WALK\\C",
                                     "SYS:WALK\\Long Directory Name"}));
    const QByteArrayList found = w.names(process);
    EXPECT_EQ(found.size(), s.found);
    EXPECT_EQ(found.last(), QByteArray("Report 2001.txt")); // the long name, not the DOS one

    // The workstation sends the root in DOS names, in any case; the table shows long names.
    const std::int32_t dosRoot = w.open(Criteria{.root = "sys:walk\\LongDir"}.encode());
    ASSERT_GT(dosRoot, 0);
    w.pollUntilDone(dosRoot);
    ASSERT_EQ(w.dirName(dosRoot, 0, name), Success);
    EXPECT_EQ(name, QByteArray("SYS:WALK\\Long Directory Name") + '\0');
    EXPECT_EQ(w.names(dosRoot), QByteArrayList{"Report 2001.txt"});
}

TEST(LabDirSearch, RecordsCarryTheEntrysFields)
{
    DataWorld w;
    const std::int32_t process = w.open(Criteria{.masks = "BETA.DAT"}.encode());
    ASSERT_GT(process, 0);
    w.pollUntilDone(process);
    const QList<Record> b = w.batch(process);
    ASSERT_EQ(b.size(), 1);
    const lab::server::fs::Entry e = w.entry("FS1", "SYS:DATA\\BETA.DAT");
    EXPECT_EQ(b[0].attributes, e.attributes);
    EXPECT_EQ(b[0].size, 13u);
    const std::uint16_t words[7] = {e.modifyTime,     e.modifyDate,  e.creationTime, e.creationDate,
                                    e.lastAccessDate, e.archiveTime, e.archiveDate};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(b[0].words[i], words[i]) << "word " << i;
    EXPECT_EQ(b[0].words[1], day(1998, 6, 15));
}

TEST(LabDirSearch, SelectsByEveryCriterion)
{
    DataWorld w;
    const QByteArrayList all = {"ALPHA.TXT", "BETA.DAT", "GAMMA.TXT"};
    const struct
    {
        const char *what;
        Criteria criteria;
        QByteArrayList expected;
    } cases[] = {
        {"no criteria", {}, all},
        {"include mask", {.masks = "*.TXT"}, {"ALPHA.TXT", "GAMMA.TXT"}},
        {"include masks", {.masks = "*.DAT,G*"}, {"BETA.DAT", "GAMMA.TXT"}},
        {"exclude mask", {.excludes = "A*"}, {"BETA.DAT", "GAMMA.TXT"}},
        {"include and exclude", {.masks = "*.TXT", .excludes = "G*"}, {"ALPHA.TXT"}},
        {"subdirectories only", {.entryKind = 2}, {"SUB"}},
        {"subdirectories walked", {.subDirs = true, .masks = "*ELTA*"}, {"DELTA.TXT"}},
        {"any attribute",
         {.attrValues = 0x6, .attrMask = 0x6, .attrRel = 0},
         {"ALPHA.TXT", "BETA.DAT"}},
        {"all attributes", {.attrValues = 0x6, .attrMask = 0x6, .attrRel = 1}, {"BETA.DAT"}},
        {"attribute cleared", {.attrValues = 0, .attrMask = 0x2, .attrRel = 1}, {"GAMMA.TXT"}},
        {"attribute test off", {.attrValues = 0x6, .attrMask = 0x6, .attrRel = 255}, all},
        {"size equal", {.sizeRel = 0, .sizeFrom = 11}, {"ALPHA.TXT"}},
        {"size less", {.sizeRel = 1, .sizeFrom = 11}, {"GAMMA.TXT"}},
        {"size greater", {.sizeRel = 2, .sizeFrom = 11}, {"BETA.DAT"}},
        {"size between, ends excluded", {.sizeRel = 3, .sizeFrom = 3, .sizeTo = 13}, {"ALPHA.TXT"}},
        {"modified on", {.dateKind = 0, .dateRel = 0, .dateFrom = day(1998, 6, 15)}, {"BETA.DAT"}},
        {"modified before",
         {.dateKind = 0, .dateRel = 1, .dateFrom = day(1998, 6, 15)},
         {"ALPHA.TXT"}},
        {"modified after",
         {.dateKind = 0, .dateRel = 2, .dateFrom = day(1998, 6, 15)},
         {"GAMMA.TXT"}},
        {"modified between, ends included",
         {.dateKind = 0, .dateRel = 3, .dateFrom = day(1995, 1, 10), .dateTo = day(1998, 6, 15)},
         {"ALPHA.TXT", "BETA.DAT"}},
        {"created before",
         {.dateKind = 1, .dateRel = 1, .dateFrom = day(1991, 1, 1)},
         {"ALPHA.TXT"}},
        {"text in any case", {.text = "hello"}, {"ALPHA.TXT", "BETA.DAT"}},
        {"text in its case", {.caseSensitive = true, .text = "Hello"}, {"ALPHA.TXT"}},
        {"creator is", {.idKind = 0, .idRel = 0, .idName = "CN=BOB.O=ORVEK"}, {"ALPHA.TXT"}},
        {"creator is not",
         {.idKind = 0, .idRel = 1, .idName = "CN=BOB.O=ORVEK"},
         {"BETA.DAT", "GAMMA.TXT"}},
        {"creator names no object",
         {.idKind = 0, .idRel = 2, .idName = "CN=BOB.O=ORVEK"},
         {"GAMMA.TXT"}},
        {"modifier is", {.idKind = 1, .idRel = 0, .idName = "CN=ADMIN.O=ORVEK"}, {"BETA.DAT"}},
        {"unknown identifier matches nobody",
         {.idKind = 0, .idRel = 0, .idName = "CN=X.O=ORVEK"},
         {}},
        {"empty identifier name", {.idKind = 0, .idRel = 0}, all},
        {"identifier test off", {.idKind = 255, .idRel = 0, .idName = "CN=BOB.O=ORVEK"}, all},
    };
    for (const auto &c : cases)
        EXPECT_EQ(w.searchNames(c.criteria), c.expected) << c.what;
}

// The content test reads a file a block at a time: a text across two blocks, at the very end
// of a long file, in letters beyond ASCII, is found; a file shorter than the text, or holding
// only part of it at a block's end, is not.
TEST(LabDirSearch, FindsTheTextAnywhereInAFile)
{
    SearchWorld w;
    const QByteArray x64k(64 * 1024, 'x');
    w.file("FS1", "SYS:BIG\\ACROSS.BIN", x64k.left(x64k.size() - 3) + "NEEDLE" + x64k.left(100));
    w.file("FS1", "SYS:BIG\\LATE.BIN", x64k.repeated(3) + x64k.left(7) + "needle");
    w.file("FS1", "SYS:BIG\\PART.BIN", x64k.left(x64k.size() - 5) + "NEEDL" + x64k);
    w.file("FS1", "SYS:BIG\\SHORT.TXT", "need");
    w.file("FS1", "SYS:BIG\\UMLAUT.TXT", "k\x84ytt\x94");
    const struct
    {
        Criteria criteria;
        QByteArrayList expected;
    } cases[] = {
        {{.root = "SYS:BIG", .text = "needle"}, {"ACROSS.BIN", "LATE.BIN"}},
        {{.root = "SYS:BIG", .caseSensitive = true, .text = "NEEDLE"}, {"ACROSS.BIN"}},
        {{.root = "SYS:BIG", .text = "\x8EYTT\x99"}, {"UMLAUT.TXT"}},
        {{.root = "SYS:BIG", .caseSensitive = true, .text = "\x8EYTT\x99"}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(w.searchNames(c.criteria), c.expected) << c.criteria.text.toHex().constData();
}

// Records carry the long name and, after it, the DOS name; a volume without long names has
// the one name only.
TEST(LabDirSearch, RecordsCarryTheDosNameAfterTheLongName)
{
    SearchWorld w;
    lab::server::fs::EntrySettings dosName;
    dosName.dosName = "LONGREPO.TEX";
    w.file("FS1", "SYS:NAMES\\Long Report.text", "x", dosName);
    w.file("FS1", "SYS:NAMES\\SHORT.TXT", "x");
    lab::server::fs::VolumeSettings dosVolume;
    dosVolume.server = "FS1";
    dosVolume.name = "DOSVOL";
    dosVolume.longNameSpace = false;
    w.volume(dosVolume);
    w.file("FS1", "DOSVOL:NAMES\\REPORT.TXT", "x");
    const struct
    {
        QByteArray root;
        QList<std::pair<QByteArray, std::optional<QByteArray>>> expected;
    } cases[] = {
        {"SYS:NAMES", {{"Long Report.text", "LONGREPO.TEX"}, {"SHORT.TXT", "SHORT.TXT"}}},
        {"DOSVOL:NAMES", {{"REPORT.TXT", std::nullopt}}},
    };
    for (const auto &c : cases) {
        const std::int32_t process = w.open(Criteria{.root = c.root}.encode());
        ASSERT_GT(process, 0) << c.root.constData();
        w.pollUntilDone(process);
        QList<std::pair<QByteArray, std::optional<QByteArray>>> names;
        for (const Record &r : w.batch(process))
            names.append({r.name, r.dosName});
        EXPECT_EQ(names, c.expected) << c.root.constData();
    }
}

// Names dropped by hand that no client can hold are listed under the names the volume makes
// for them, beside a DOS name made from those, and their contents are searched.
TEST(LabDirSearch, NamesNoClientCanHoldAreListedUnderTheirMadeNames)
{
    SearchWorld w;
    w.dir("FS1", "SYS:ODD");
    const struct
    {
        QByteArray disk;
        QByteArray shown;
    } names[] = {
        {"bad\xff.txt", "bad%FF.txt"}, {"a\\b.txt", "a%5Cb.txt"},
        {"c:d.txt", "c%3Ad.txt"},      {"star*.txt", "star%2A.txt"},
        {"what?.txt", "what%3F.txt"},  {"line\nbreak.txt", "line%0Abreak.txt"},
    };
    const QByteArray folder = QFile::encodeName(w.volumeFolder("FS1", "SYS")) + "/ODD/";
    for (const auto &n : names) {
        const QByteArray path = folder + n.disk;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "needle", 6), 6);
        ::close(fd);
    }
    QList<QByteArray> expected;
    for (const auto &n : names)
        expected.append(n.shown);
    std::sort(expected.begin(), expected.end());
    for (const QByteArray &text : {QByteArray(), QByteArray("needle")}) {
        const std::int32_t process = w.open(Criteria{.root = "SYS:ODD", .text = text}.encode());
        ASSERT_GT(process, 0);
        w.pollUntilDone(process);
        QList<QByteArray> listed;
        for (const Record &r : w.batch(process)) {
            listed.append(r.name);
            EXPECT_TRUE(r.dosName && lab::server::fs::isValidDosName(*r.dosName))
                << r.name.constData();
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << text.constData();
    }
    // The test's folder goes by Qt's names, which hold no bytes beyond UTF-8.
    for (const auto &n : names) {
        const QByteArray path = folder + n.disk;
        ::unlink(path.constData());
    }
}

// The masks made ready for a walk match every name as the server's wildcards do: stars,
// question marks, a mask ending in a dot, letters beyond ASCII in either case.
TEST(LabDirSearch, MasksMadeReadyMatchAsTheServersWildcards)
{
    const QList<QByteArray> masks = {"*",    "*.*",     "*.",     "*.TXT", "a?c",  "R*2026*",
                                     "*~1*", "B*.XLS?", "*\x84*", "*%3F*", "?*.?", "*A*A*A"};
    const QList<QByteArray> names = {
        "ANY.TXT",     "NODOT",   "a.txt",    "A.TXTX",
        "ABC",         "AC",      "r 2026 x", "QUARTE~1",
        "Budget.xlsx", "k\x8E.y", "k\x84.y",  "what%3F.txt",
        ".",           "AAA",     "aXaXa.b",  QByteArray(300, 'a') + ".TXT"};
    for (const QByteArray &mask : masks) {
        const lab::agents::NameMasks ready({mask});
        for (const QByteArray &name : names)
            EXPECT_EQ(ready.matchesAny(name), lab::server::fs::wildcardMatch(mask, name))
                << mask.toHex().constData() << " " << name.toHex().constData();
    }
    const lab::agents::NameMasks two({"*.DAT", "G*"});
    EXPECT_TRUE(two.matchesAny("gamma.txt"));
    EXPECT_TRUE(two.matchesAny("beta.dat"));
    EXPECT_FALSE(two.matchesAny("alpha.txt"));
    EXPECT_TRUE(lab::agents::NameMasks().isEmpty());
    EXPECT_FALSE(lab::agents::NameMasks().matchesAny("ANY"));
}

// Masks turn files down by name before anything else is made of them, whatever the names:
// in a folder of many names dropped in by hand, some beyond ASCII, some shown under made
// names, among directories, a search by masks finds exactly the files a search of everything
// finds whose names the masks let through, across many pages of the folder.
TEST(LabDirSearch, MasksFindExactlyTheFilesTheyLetThroughInAFolderOfManyNames)
{
    SearchWorld w;
    w.dir("FS1", "SYS:MANY");
    const QByteArray folder = QFile::encodeName(w.volumeFolder("FS1", "SYS")) + "/MANY/";
    QList<QByteArray> disk;
    for (int i = 0; i < 700; ++i) {
        const QByteArray n = QByteArray::number(i);
        disk << "F" + n + ".TXT"
             << "g" + n + ".dat";
        if (i % 50 == 0)
            disk << "K\xC3\xA4se" + n + ".txt"
                 << "what?" + n + ".txt"
                 << "50%" + n + ".txt"
                 << "bad\xff" + n + ".txt";
    }
    for (const QByteArray &name : disk) {
        const int fd = ::open(QByteArray(folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        ::close(fd);
    }
    for (const QByteArray dir : {"D7.TXT", "sub"})
        ASSERT_EQ(::mkdir(QByteArray(folder + dir).constData(), 0755), 0);
    const QByteArrayList all = w.searchNames({.root = "SYS:MANY"});
    ASSERT_EQ(all.size(), disk.size());
    const struct
    {
        QByteArray masks;
        QByteArray excludes;
    } cases[] = {
        {"*7.TXT", {}},      {"*.DAT", "*3*"}, {"K\x84*", {}},
        {"*%3F*,*%25*", {}}, {"*%FF*", {}},    {{}, "F*,G*"},
    };
    for (const auto &c : cases) {
        QByteArrayList expected;
        const QList<QByteArray> in = lab::agents::splitMasks(c.masks);
        const QList<QByteArray> out = lab::agents::splitMasks(c.excludes);
        for (const QByteArray &name : all)
            if ((in.isEmpty() || lab::agents::matchesAnyMask(in, name)) &&
                !lab::agents::matchesAnyMask(out, name))
                expected << name;
        ASSERT_FALSE(expected.isEmpty()) << c.masks.constData();
        QByteArrayList found =
            w.searchNames({.root = "SYS:MANY", .masks = c.masks, .excludes = c.excludes});
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.masks.constData() << " " << c.excludes.constData();
    }
    // The test's folder goes by Qt's names, which hold no bytes beyond UTF-8.
    for (const QByteArray &name : disk)
        ::unlink(QByteArray(folder + name).constData());
}

// Reading a file for a search is no use of it: the last access of the files a search by
// content read stays as it was, found or not.
TEST(LabDirSearch, ASearchByContentLeavesTheLastAccessOfWhatItReads)
{
    SearchWorld w;
    w.dir("FS1", "SYS:READ");
    const QByteArray folder = QFile::encodeName(w.volumeFolder("FS1", "SYS")) + "/READ/";
    const QByteArrayList files = {"HIT.TXT", "MISS.TXT"};
    const timespec old[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01, access and change
    for (const QByteArray &name : files) {
        const QByteArray path = folder + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray text = name == "HIT.TXT" ? "a needle here" : "nothing here";
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
    }
    EXPECT_EQ(w.searchNames({.root = "SYS:READ", .text = "needle"}), QByteArrayList{"HIT.TXT"});
    for (const QByteArray &name : files) {
        struct stat st;
        ASSERT_EQ(::stat(QByteArray(folder + name).constData(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, old[0].tv_sec) << name.constData();
    }
}

// The root must name a directory by DOS names; anything else is refused at the open, so that
// the workstation searches without the agent at once.
TEST(LabDirSearch, ARootThatNamesNoDirectoryInDosNamesIsRefusedAtTheOpen)
{
    WalkWorld w;
    lab::server::fs::EntrySettings dosName;
    dosName.dosName = "LONGDIR";
    w.dir("FS1", "SYS:WALK\\Long Directory Name", dosName);
    const struct
    {
        QByteArray root;
        nwc::Completion refused;
    } cases[] = {
        {"SYS:NOWHERE", InvalidPath},
        {"NOVOL:DATA", NoSuchVolume},
        {"", InvalidPath},
        {"SYS:SYSTEM\\ZP5CS.NLM", InvalidPath},
        {"SYS:WALK\\Long Directory Name", InvalidPath},
        {"SYS:WALK\\F01.TXT\\X", InvalidPath},
    };
    for (const auto &c : cases)
        EXPECT_EQ(w.open(Criteria{.root = c.root}.encode()), -c.refused) << c.root.constData();
    EXPECT_EQ(w.agents().processCount(), 0);
    for (const QByteArray root : {"SYS:", "SYS:WALK\\", "SYS:WALK\\LONGDIR", "sys:walk\\a\\b"})
        EXPECT_GT(w.open(Criteria{.root = root}.encode()), 0) << root.constData();
}

// Once the walk failed, the status answers the failure's code, never a status that could
// pass for a finished walk; what it found before stays fetchable.
TEST(LabDirSearch, AFaultAtAStepFailsTheStatusAndKeepsWhatWasFound)
{
    WalkWorld w;
    // Step 1 enters SYS:WALK, step 2 looks at its entries, step 3 would enter A.
    w.agents().processes().failAtStep(DirSearchCode, 3, IoError);
    const std::int32_t process = w.open(Criteria{.root = "SYS:WALK", .subDirs = true}.encode());
    ASSERT_GT(process, 0);
    w.agents().advance(process, 2);
    const SearchStatus before = w.poll(process);
    EXPECT_EQ(before.done, 0);
    EXPECT_EQ(before.found, 5);
    w.agents().advance(process, 1);
    EXPECT_EQ(w.statusCode(process), IoError);
    EXPECT_EQ(w.names(process), w.inWalkOrder.mid(0, 5));
    QByteArray name;
    EXPECT_EQ(w.dirName(process, 0, name), Success);
    EXPECT_EQ(w.dirName(process, 1, name), NoSuchResult); // no step runs after the fault
    w.agents().advance(process, 10);
    EXPECT_EQ(w.statusCode(process), IoError);
}

// A directory whose folder breaks while the walk reads it fails the walk, wherever in the
// folder it breaks; what was found before stays fetchable.
TEST(LabDirSearch, AFolderThatBreaksOnTheWayFailsTheWalk)
{
    SearchWorld w;
    for (int i = 0; i < 600; ++i)
        w.file("FS1", QStringLiteral("SYS:DATA\\F%1.TXT").arg(i, 3, 10, QLatin1Char('0')), "x");
    for (const int after : {0, 300, 590, 601}) {
        const std::int32_t process = w.open(Criteria{.root = "SYS:DATA"}.encode());
        ASSERT_GT(process, 0);
        const labtest::FolderReadFault fault(after);
        w.agents().advance(process, 200);
        EXPECT_EQ(w.statusCode(process), IoError) << after;
        EXPECT_LT(w.names(process).size(), 600) << after;
    }
    const std::int32_t process = w.open(Criteria{.root = "SYS:DATA"}.encode());
    ASSERT_GT(process, 0);
    EXPECT_EQ(w.pollUntilDone(process).found, 600);
}

// A question holds the walk: the status shows it with the walk not done, and the answer lets
// the walk go on to its end.
TEST(LabDirSearch, AQuestionHoldsTheWalkUntilItIsAnswered)
{
    WalkWorld w;
    w.agents().processes().askAtStep(DirSearchCode, 3, 17);
    const std::int32_t process = w.open(Criteria{.root = "SYS:WALK", .subDirs = true}.encode());
    ASSERT_GT(process, 0);
    w.agents().advance(process, 10);
    SearchStatus s = w.poll(process);
    EXPECT_EQ(s.question, 17);
    EXPECT_EQ(s.done, 0);
    EXPECT_EQ(s.found, 5);
    EXPECT_EQ(s.dirCounter, 1);

    ASSERT_EQ(w.answer(process, false, 17), Success);
    s = w.pollUntilDone(process);
    EXPECT_EQ(s.question, 0);
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(w.names(process), w.inWalkOrder);
    const auto answers = w.agents().processes().answers();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].procedureCode, DirSearchCode);
    EXPECT_EQ(answers[0].question, 17);
    EXPECT_FALSE(answers[0].flag);
    EXPECT_EQ(answers[0].code, 17);
}

// The remote delete takes five option bytes and answers its two sub-calls; a search opens with
// a companion only when that is a remote delete of the connection.
TEST(LabRemoteDelete, OpensOnlyWhatItCanRun)
{
    SearchWorld w;
    using lab::agents::DeleteCode;
    using lab::agents::DeleteProcedure;
    const auto openDelete = [&](const QByteArray &params) {
        QByteArray reply;
        const nwc::Completion rc = w.send(openFrame(DeleteCode, params), reply, 4);
        return rc != Success ? -rc : nwc::ByteReader(reply).i32();
    };
    for (const QByteArray &params :
         {QByteArray(4, '\0'), QByteArray(6, '\0'), QByteArray::fromHex("0002000000")})
        EXPECT_EQ(openDelete(params), -BadFrame) << params.toHex().constData();
    const std::int32_t remover = openDelete(QByteArray::fromHex("0100010000"));
    ASSERT_GT(remover, 0);

    QByteArray reply;
    ASSERT_EQ(w.send(callFrame(remover, DeleteProcedure::CountersCall), reply, 20), Success);
    EXPECT_EQ(reply, QByteArray(20, '\0'));
    ASSERT_EQ(w.send(callFrame(remover, DeleteProcedure::NameCall), reply, 257), Success);
    EXPECT_EQ(reply, QByteArray(257, '\0'));
    EXPECT_EQ(w.send(callFrame(remover, DeleteProcedure::CountersCall, u32(0)), reply, 20),
              BadFrame);
    EXPECT_EQ(w.send(callFrame(remover, 2), reply, 20), BadFrame);

    const std::int32_t listing = w.openListing(3);
    ASSERT_GT(listing, 0);
    for (const std::int32_t companion : {listing, 9999}) {
        Criteria c;
        c.root = "SYS:";
        c.companion = companion;
        EXPECT_EQ(w.open(c.encode()), -lab::agents::NoSuchProcess) << companion;
    }
    Criteria c;
    c.root = "SYS:";
    c.companion = remover;
    EXPECT_GT(w.open(c.encode()), 0);
}

// A delete's question is read from two status polls before the workstation asks the delete
// which file it is about and answers it: asked sooner, the name and the answer are refused and
// the question stays, so that a workstation that skips a poll gets no further.
TEST(LabRemoteDelete, AQuestionIsReadTwiceBeforeItsFileIsNamedAndAnswered)
{
    SearchWorld w;
    using lab::agents::DeleteCode;
    using lab::agents::DeleteProcedure;
    w.file("FS1", "SYS:DATA\\RO.TXT", "r", {.attributes = nwc::FA_READ_ONLY});
    w.file("FS1", "SYS:DATA\\SUB\\RO2.TXT", "r", {.attributes = nwc::FA_READ_ONLY});
    QByteArray reply;
    ASSERT_EQ(w.send(openFrame(DeleteCode, QByteArray(5, '\0')), reply, 4), Success);
    const std::int32_t remover = nwc::ByteReader(reply).i32();
    Criteria c{.root = "SYS:DATA", .subDirs = true, .masks = "*.*"};
    c.companion = remover;
    const std::int32_t search = w.open(c.encode());
    ASSERT_GT(search, 0);
    const auto name = [&] {
        QByteArray answer;
        const nwc::Completion rc =
            w.send(callFrame(remover, DeleteProcedure::NameCall), answer, 257);
        return rc == Success ? answer.left(answer.indexOf('\0')) : QByteArray::number(rc, 16);
    };
    for (const QByteArray &file : {QByteArray("RO.TXT"), QByteArray("RO2.TXT")}) {
        SCOPED_TRACE(file.constData());
        w.agents().advance(search, 1000);
        // Not read yet, then read once: neither the name nor an answer.
        for (int polls = 0; polls < 2; ++polls) {
            if (polls > 0) {
                EXPECT_EQ(w.poll(search).question, DeleteProcedure::QuestionReadOnly);
            }
            EXPECT_EQ(name(), QByteArray::number(BadFrame, 16)) << polls;
            EXPECT_EQ(w.answer(search, false, DeleteProcedure::SkipOne), BadFrame) << polls;
        }
        // Read twice, the question names its file and takes its answer.
        EXPECT_EQ(w.poll(search).question, DeleteProcedure::QuestionReadOnly);
        EXPECT_EQ(name(), file);
        EXPECT_EQ(w.answer(search, false, DeleteProcedure::DeleteOne), Success);
        EXPECT_EQ(w.poll(search).question, 0);
    }
    EXPECT_EQ(w.pollUntilDone(search).done, 1);
    // Both answers were taken, and none of those refused.
    EXPECT_EQ(w.agents().processes().answers().size(), 2);
    EXPECT_THROW(w.entry("FS1", "SYS:DATA\\RO.TXT"), std::exception);
}

} // namespace
