// The viewer's readers: the zip directory and the module header decoded from fixtures, the
// paged reading of a server file through the client, and the text and hex lines with Find.
#include "filemgr/ModuleHeader.h"
#include "filemgr/ViewerLines.h"
#include "filemgr/ViewerSource.h"
#include "filemgr/ZipDir.h"
#include "nw/NwClient.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDate>
#include <gtest/gtest.h>

namespace {

using namespace filemgr;

// Low byte first, as zip and module headers store numbers: 0x5A21 becomes 21 5A. The explicit
// length of 2 matters, because a byte array built from a plain C string would end at a zero byte.
QByteArray U16(std::uint16_t V)
{
    const char B[2] = {char(V & 0xFF), char(V >> 8)};
    return QByteArray(B, 2);
}
// Built from two U16 halves, low half first, so 0x12345678 comes out as 78 56 34 12. Sizes passed
// in are narrowed to 32 bits, which the small fixtures here stay well within.
QByteArray U32(std::uint32_t V)
{
    return U16(V & 0xFFFF) + U16(V >> 16);
}

// A local header with its name, extra field and data.
QByteArray Local(const QByteArray &Name, const QByteArray &Data, std::uint16_t Extra = 0)
{
    // The fixed part is 30 bytes, so an entry takes 30 plus name, extra field and data. Both size
    // fields get the data's length, as for a stored entry, and the checksum field stays 0. The
    // extra field is filled with 'e', so a reader that forgets to skip it takes those letters for
    // data.
    return U32(TZipDir::LocalHeader) + U16(20) + U16(0) + U16(0) + U16(0x6000) + U16(0x5A21) +
           U32(0) + U32(Data.size()) + U32(Data.size()) + U16(Name.size()) + U16(Extra) + Name +
           QByteArray(Extra, 'e') + Data;
}
QByteArray Central()
{
    // A bare 46-byte central header and a 22-byte end record, with nothing but zeros behind their
    // signatures. They end the walk over the local headers but list no entries, so the names
    // expected in the first test have to come from the local headers.
    return U32(TZipDir::CentralHeader) + QByteArray(42, '\0') + U32(TZipDir::EndOfCentral) +
           QByteArray(18, '\0');
}

TZipDirResult Zip(const QByteArray &Bytes)
{
    TMemorySource Source(Bytes);
    return TZipDir::ReadDirectory(Source);
}

// Each fixture's entry names, or its error.
TEST(ZipDirTest, ReadsEveryFixtureOrNamesItsError)
{
    // The entries take 30+5+5 = 40 and 30+7+3+2 = 42 bytes. The second has 3 extra bytes between
    // name and data, so the central signature is met at 82 only if the extra length is counted.
    const QByteArray Two = Local("A.TXT", "hello") + Local("B/C.DOC", "xy", 3) + Central();
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QList<QByteArray> names;
        QString error;
    };
    // The stubs bracket how far the first signature is searched for: 60000 bytes are skipped,
    // 70000 are too many. The run of P's checks that a failed match can begin again at the next P.
    // Errors are compared exactly, and some differ only in "File" and "file" or in the number
    // after "Error", which tells where the input ended. In the "size - 22" case the file has 45
    // bytes and the data ends at 41, past 23. In the last case the data ends at 32, within 56 - 22
    // = 34, so the search for a next signature is what fails.
    const QList<Case> cases{
        {"two entries", Two, {"A.TXT", "B/C.DOC"}, {}},
        {"59999-byte stub", QByteArray(59999, 'S') + Two, {"A.TXT", "B/C.DOC"}, {}},
        {"60000-byte stub", QByteArray(60000, 'S') + Two, {"A.TXT", "B/C.DOC"}, {}},
        {"70000-byte stub", QByteArray(70000, 'S') + Two, {}, "Error reading Zip File"},
        {"a stub of P's", QByteArray(100, 'P') + Two, {"A.TXT", "B/C.DOC"}, {}},
        {"unknown words between entries",
         Local("A", "1") + U32(0x12345678) + Local("B", "2") + Central(),
         {"A", "B"},
         {}},
        {"a name of 300 bytes",
         Local(QByteArray(300, 'n'), "z") + Central(),
         {QByteArray(300, 'n')},
         {}},
        {"truncated header", Two.left(20), {}, "Error reading Zip file"},
        {"name past the end", Local("NAME", "").left(30), {}, "Error reading Zip file"},
        {"data past size - 22",
         Local("A", QByteArray(10, 'd')) + U32(TZipDir::EndOfCentral),
         {},
         "Error reading Zip file"},
        {"no signature at all", "abc", {}, "Error 1a reading Zip File"},
        {"empty file", "", {}, "Error 1a reading Zip File"},
        {"ends after P", "xxP", {}, "Error 1b reading Zip File"},
        {"ends after PK", "xxPK", {}, "Error 1c reading Zip File"},
        {"ends after PK 3", QByteArray("xxPK\x03"), {}, "Error 1d reading Zip File"},
        {"no signature after an entry",
         Local("A", "1") + QByteArray(22, 'q') + "zz",
         {},
         "Error 1 reading Zip File"},
    };
    for (const Case &c : cases) {
        // The loop uses EXPECT rather than ASSERT, so one bad fixture does not hide the results of
        // those after it.
        const TZipDirResult r = Zip(c.bytes);
        EXPECT_EQ(r.Error, c.error) << c.what;
        QList<QByteArray> names;
        for (const TZipEntry &e : r.Entries)
            names << e.Name;
        EXPECT_EQ(names, c.names) << c.what;
    }
    const TZipDirResult r = Zip(Two);
    // ASSERT here, because the lines below index the entries and must not run on a shorter list.
    ASSERT_EQ(r.Entries.size(), 2);
    EXPECT_EQ(r.Entries[1].CompressedSize, 2u);
    EXPECT_EQ(r.Entries[1].ExtraLength, 3u);
    // The date is kept as the raw 16-bit word of the header, not turned into a calendar date.
    EXPECT_EQ(r.Entries[0].Date, 0x5A21);
}

// An archive written as a stream: each local header has the descriptor flag and no sizes, the
// sizes following the data. The central directory lists it; without one it is an error.
TEST(ZipDirTest, StreamedEntriesComeFromTheCentralDirectory)
{
    // The flag word is 8 and the three fields for checksum and sizes are 0; the real values come
    // in a 16-byte descriptor after the data. The uncompressed size is given as three times the
    // data's length, so a reader that mixes up the two sizes is caught.
    auto Streamed = [](const QByteArray &Name, const QByteArray &Data) -> QByteArray {
        return U32(TZipDir::LocalHeader) + U16(20) + U16(8) + U16(8) + U16(0x6000) + U16(0x5A21) +
               U32(0) + U32(0) + U32(0) + U16(Name.size()) + U16(0) + Name + Data +
               U32(0x08074B50) + U32(0x1234) + U32(Data.size()) + U32(Data.size() * 3);
    };
    // A full 46-byte central header and the name. Offset is where the entry's local header starts,
    // counted from the archive's first byte and not from the start of the file.
    auto CentralOf = [](const QByteArray &Name, std::uint32_t Size,
                        std::uint32_t Offset) -> QByteArray {
        return U32(TZipDir::CentralHeader) + U16(20) + U16(20) + U16(8) + U16(8) + U16(0x6000) +
               U16(0x5A21) + U32(0x1234) + U32(Size) + U32(Size * 3) + U16(Name.size()) + U16(0) +
               U16(0) + U16(0) + U16(0) + U32(0) + U32(Offset) + Name;
    };
    const QByteArray Stub(1000, 'S'); // a self-extracting stub: offsets count from the archive
    // First is 30+5+40+16 = 91 bytes long, which is the offset written for the second entry.
    const QByteArray First = Streamed("A.TXT", QByteArray(40, 'a'));
    const QByteArray Body = First + Streamed("DIR/B.DOC", QByteArray(7, 'b'));
    const QByteArray Dir =
        CentralOf("A.TXT", 40, 0) + CentralOf("DIR/B.DOC", 7, std::uint32_t(First.size()));
    // Records 2 entries, a directory of 51+55 = 106 bytes and its offset, 153. Behind the
    // 1000-byte stub the directory really starts at 1153, so the reader has to allow for the
    // shift.
    const QByteArray End = U32(TZipDir::EndOfCentral) + U16(0) + U16(0) + U16(2) + U16(2) +
                           U32(Dir.size()) + U32(Body.size()) + U16(0);
    for (const QByteArray &Before : {QByteArray(), Stub}) {
        const TZipDirResult r = Zip(Before + Body + Dir + End);
        EXPECT_EQ(r.Error, "");
        ASSERT_EQ(r.Entries.size(), 2);
        EXPECT_EQ(r.Entries[0].Name, "A.TXT");
        EXPECT_EQ(r.Entries[0].CompressedSize, 40u);
        EXPECT_EQ(r.Entries[1].Name, "DIR/B.DOC");
        // Three times the 7 bytes of data.
        EXPECT_EQ(r.Entries[1].UncompressedSize, 21u);
    }
    // Each row breaks one thing the directory is relied on for. A count of 3 leads the reader past
    // the second header into the end record. In the last row the directory has lost 3 bytes, so
    // the 9-letter name it announces has 6 letters left before the end record begins.
    const QList<std::pair<const char *, QByteArray>> broken{
        {"no central directory", Body + QByteArray(30, 'z')},
        {"count beyond the directory", Body + Dir + U32(TZipDir::EndOfCentral) + U16(0) + U16(0) +
                                           U16(3) + U16(3) + U32(Dir.size()) + U32(Body.size()) +
                                           U16(0)},
        {"directory larger than the file", Body + Dir + U32(TZipDir::EndOfCentral) + U16(0) +
                                               U16(0) + U16(2) + U16(2) + U32(0x7FFFFFFF) + U32(0) +
                                               U16(0)},
        {"name past the directory", Body + Dir.left(Dir.size() - 3) + End},
    };
    for (const auto &[what, bytes] : broken) {
        const TZipDirResult r = Zip(bytes);
        EXPECT_EQ(r.Error, "Error reading Zip file") << what;
        // A broken directory gives no partial list: entries read before the fault was met are
        // dropped too.
        EXPECT_TRUE(r.Entries.isEmpty()) << what;
    }
}

// A module header with the given version record and copyright.
QByteArray Module(std::uint32_t Revision, std::uint32_t Month, const QByteArray &Gap = {})
{
    // The places are fixed: the signature from 0, the module's name at 28 and the description at
    // 130, both with a length byte in front. What follows has no fixed place and is found by its
    // tokens, so Gap can push it further away.
    QByteArray B = "NetWare Loadable Module";
    B.resize(28, '\0');
    B += char(8) + QByteArray("CLIB.NLM");
    B.resize(130, '\0');
    B += char(7) + QByteArray("C Library").left(7) + '\0';
    B += Gap + "LONG" + char(3) + "SCR" + '\0' + char(2) + "TH" + '\0';
    // Six 32-bit words follow the token: major, minor, revision, year, month and day. The token is
    // in lower case here, while the token search test has it in capitals.
    B +=
        QByteArray("version#") + U32(4) + U32(11) + U32(Revision) + U32(1999) + U32(Month) + U32(5);
    B += "COPYRIGHT=" + QByteArray(1, char(5)) + "(c) X" + '\0';
    return B;
}

TEST(ModuleHeaderTest, LinesFollowTheHeader)
{
    // The same locale goes to the reader and into the expected text, so the date does not depend
    // on the machine's settings.
    const QLocale C(QLocale::C);
    const QString Date = C.toString(QDate(1999, 3, 5), QLocale::ShortFormat);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool module;
        QStringList lines;
        bool complete;
    };
    // Revision 0 leaves a blank where revision 2 puts a B, which keeps the width of the version
    // line. Month 13 makes no date, so the lines stop there and the header counts as incomplete;
    // tokens out of reach also stop the lines, yet it counts as complete. "LLON" before "LONG"
    // checks that a match failing at its fourth letter does not swallow the real token. The cut at
    // 133 leaves 2 of the description's 7 letters, and no part of it is shown.
    const QList<Case> cases{
        {"revision 0",
         Module(0, 3),
         true,
         {"CLIB.NLM", "", "C Libra", "Version 4.11  (" + Date + ")", "(c) X"},
         true},
        {"revision 2",
         Module(2, 3),
         true,
         {"CLIB.NLM", "", "C Libra", "Version 4.11B (" + Date + ")", "(c) X"},
         true},
        {"no such date", Module(0, 13), true, {"CLIB.NLM", "", "C Libra"}, false},
        {"tokens too far",
         Module(0, 3, QByteArray(60, 'g')),
         true,
         {"CLIB.NLM", "", "C Libra"},
         true},
        {"overlapping prefix",
         Module(0, 3, "LLON"),
         true,
         {"CLIB.NLM", "", "C Libra", "Version 4.11  (" + Date + ")", "(c) X"},
         true},
        {"wrong signature", "NetWare Loadable Modul", false, {}, false},
        {"cut in the description", Module(0, 3).left(133), true, {"CLIB.NLM", ""}, false},
    };
    for (const Case &c : cases) {
        TMemorySource Source(c.bytes);
        const TModuleHeaderInfo Info = TModuleHeader::Read(Source, C);
        EXPECT_EQ(Info.IsModule, c.module) << c.what;
        EXPECT_EQ(Info.Lines, c.lines) << c.what;
        EXPECT_EQ(Info.Complete, c.complete) << c.what;
    }
}

// A token not within the window leaves the position where the search began.
TEST(ModuleHeaderTest, TokenSearchKeepsThePositionWhenAbsent)
{
    // VERSION# lies at 13 to 20. From position 2 a window of 10 ends before it, while the default
    // window reaches it, whatever the case of the letters. A hit leaves the position at 21, just
    // behind the token.
    TMemorySource Source(QByteArray(10, 'x') + "abcVERSION#rest");
    TPagedFile File(Source);
    TSourceReader In(File);
    In.Seek(2);
    EXPECT_FALSE(TModuleHeader::FindToken(In, "COPYRIGHT="));
    EXPECT_EQ(In.Pos(), 2);
    EXPECT_FALSE(TModuleHeader::FindToken(In, "VERSION#", 10));
    EXPECT_EQ(In.Pos(), 2);
    EXPECT_TRUE(TModuleHeader::FindToken(In, "version#"));
    EXPECT_EQ(In.Pos(), 21);
}

TEST(ViewerLinesTest, TextAndHexLinesAndFind)
{
    // Line starts are at 0, 9 and 12 in a file of 16 bytes. The tab at column 3 is filled up to
    // column 8 with five spaces, CR LF counts as one line end, and the control byte 1 shows as a
    // space.
    TMemorySource Source("one\ttwo\r\n\x01x\nlast");
    TPagedFile File(Source);
    EXPECT_EQ(TViewerLines::TextLine(File, 0), "one     two");
    const qint64 Second = TViewerLines::NextTextLine(File, 0);
    EXPECT_EQ(Second, 9);
    EXPECT_EQ(TViewerLines::TextLine(File, Second), " x");
    const qint64 Third = TViewerLines::NextTextLine(File, Second);
    EXPECT_EQ(TViewerLines::TextLine(File, Third), "last");
    // The last line has no line break, so the next start is the file's size, which serves as the
    // end mark.
    EXPECT_EQ(TViewerLines::NextTextLine(File, Third), File.Size());
    EXPECT_EQ(TViewerLines::TextLineStart(File, Third + 2), Third);
    EXPECT_EQ(TViewerLines::PrevTextLine(File, Third), Second);
    EXPECT_EQ(TViewerLines::HexLine(File, 0),
              "00000000  6F 6E 65 09 74 77 6F 0D  0A 01 78 0A 6C 61 73 74  one.two...x.last");
    // The last two arguments are backwards and match case.
    EXPECT_EQ(TViewerLines::Find(File, "LAST", 0, false, false), Third);
    EXPECT_EQ(TViewerLines::Find(File, "LAST", 0, false, true), -1);
    EXPECT_EQ(TViewerLines::Find(File, "t", File.Size(), true, true), 15);
    // A backward search looks before the given position: from 16 it finds the t at 15, and from 15
    // it goes on to the one at 4. Repeating the search from the last hit therefore moves on.
    EXPECT_EQ(TViewerLines::Find(File, "t", 15, true, true), 4);
}

// A long line is shown in pieces of MaxLineBytes, whichever way it is reached.
TEST(ViewerLinesTest, LongLinesAreCut)
{
    TMemorySource Source(QByteArray(TViewerLines::MaxLineBytes * 2 + 10, 'a') + "\nb");
    TPagedFile File(Source);
    // The next piece starts exactly at the cut, so no byte is skipped although no line break was
    // met.
    EXPECT_EQ(TViewerLines::NextTextLine(File, 0), TViewerLines::MaxLineBytes);
    EXPECT_EQ(TViewerLines::TextLine(File, 0).size(), TViewerLines::MaxLineBytes);
}

// A server file of 32 MB is paged through the client: the first screen and a jump to the end
// read a few pages, never the file.
TEST(ViewerSourceTest, ServerFileIsPagedNotReadWhole)
{
    testsupport::LabWorld world;
    // Declared after the world, so it ends first, while the client it refers to still exists.
    nw::ClientInterfaceScope scope{world.client()};
    QByteArray Line = "a line of the log\r\n";
    QByteArray Big;
    // Whole lines of 19 bytes are added until 32 MB is reached, so the file ends with a complete
    // line, at 33554437 bytes.
    while (Big.size() < 32 * 1024 * 1024)
        Big += Line;
    world.tree("ORVEK", "O=ORVEK")
        .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
        .server("FS1", 5, 0, "ORVEK")
        .file("FS1", "SYS:LOG\\BIG.LOG", Big);
    world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");

    nwc::Completion Code = 1;
    auto Source = TWsFileSource::Open("\\\\FS1\\SYS\\LOG\\BIG.LOG", Code);
    ASSERT_TRUE(Source) << Code;
    EXPECT_EQ(Source->Size(), Big.size());
    TPagedFile File(*Source);
    qint64 At = 0;
    // Sixty lines come to 1140 bytes, about a screen, and lie close together at the start of the
    // file.
    for (int I = 0; I < 60; ++I) {
        EXPECT_EQ(TViewerLines::TextLine(File, At), "a line of the log");
        At = TViewerLines::NextTextLine(File, At);
    }
    // From the end of the file one step back gives the start of the last whole line, 19 bytes
    // before the end, without walking through the lines between.
    const qint64 Last = TViewerLines::PrevTextLine(File, File.Size());
    EXPECT_EQ(TViewerLines::TextLine(File, Last), "a line of the log");
    // Counted at the source, so it covers both the first screen and the jump.
    EXPECT_LE(Source->Reads(), 4);
    EXPECT_FALSE(File.Failed());

    // Open reports a missing file by an empty pointer and puts the reason in Code.
    auto Missing = TWsFileSource::Open("\\\\FS1\\SYS\\LOG\\NONE.LOG", Code);
    EXPECT_FALSE(Missing);
    EXPECT_NE(Code, 0);
}

} // namespace
