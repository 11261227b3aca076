// The setup archive: archives round-trip at every level and over volumes, from a file of their
// own and from inside the self-extracting program; crafted archives are refused without a
// file appearing in the target folder, a damaged entry without losing the others; Cancel stops
// an operation quietly; a build that fails leaves the archive as it was; installed files keep
// the version they were archived with and get the permissions a program needs.
#include "setup/SetupArchive.h"

#include "setup/VersionReader.h"

#include <QtCore/QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace setup;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so Slurp
// alone cannot tell a missing file from an empty one; ExtractAll also asks for the time stamp,
// which throws when the file is missing.
std::string Slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const fs::path &p, const std::string &bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // read on the next line sees the full content. The parent folder must exist already.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that hardly compress. The sequence of mt19937 is fixed by the standard, so the same n and
// seed give the same bytes in each run and a failure can be repeated.
std::string Random(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s)
        c = static_cast<char>(gen());
    return s;
}

// Bytes that compress well: lines of 26 or 27 bytes whose number runs from 0 to 96 and starts
// again, so the text repeats after 97 lines.
std::string Text(std::size_t n)
{
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "LOAD VOLUME " + std::to_string(i % 97) + " SYS:SYSTEM\r\n";
    // The loop stops at or past n, so the last line is usually cut in the middle to reach exactly
    // n bytes.
    s.resize(n);
    return s;
}

class SetupArchiveTest : public ::testing::Test
{
protected:
    // Has to stay the first member: root is initialised from it, and src and out from root, in the
    // order of declaration. Its destructor removes the whole tree after the test.
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    fs::path src = root / "src";
    fs::path out = root / "out";
    // File name to content, the expected result of a round trip. The map is sorted by name, and
    // Build hands out unique IDs in that order: EMPTY.DAT gets 0, MIXED.DAT 1, README.TXT 2,
    // SETUP.BIN 3 and TINY.TXT 4.
    std::map<std::string, std::string> files;

    void SetUp() override
    {
        fs::create_directories(src);
        fs::create_directories(out);
        // Covers no data at all, a few bytes, data that shrinks well, data that does not, and a
        // change from one kind to the other inside a single file.
        files = {{"EMPTY.DAT", ""},
                 {"TINY.TXT", "abc"},
                 {"README.TXT", Text(150000)},
                 {"SETUP.BIN", Random(120000, 7)},
                 {"MIXED.DAT", Text(40000) + Random(40000, 9)}};
        for (const auto &[name, bytes] : files)
            Spit(src / name, bytes);
    }

    // The files of a test, written to the source folder.
    void Use(std::map<std::string, std::string> some)
    {
        // Files written earlier stay in the source folder, but Build goes by this map and does not
        // pack them.
        files = std::move(some);
        for (const auto &[name, bytes] : files)
            Spit(src / name, bytes);
    }

    // Packs the files one call at a time, so that adding to an existing archive is exercised as
    // well as creating one. With an empty map nothing is written and the returned path names no
    // archive.
    fs::path Build(TCompressionLevel level, const fs::path &archive)
    {
        TTrvlCompress c;
        c.SetCompressedFile(archive.string());
        c.CompressionLevel = level;
        int id = 0;
        for (const auto &[name, bytes] : files) {
            c.SetFilesToProcess({(src / name).string()});
            // The first call starts a new archive; the later ones must add, since another
            // lzcOverwrite would drop the files packed before.
            c.CompressFiles(id == 0 ? lzcOverwrite : lzcOnlyAdd, id);
            ++id;
        }
        return archive;
    }

    // Extracts every file into out and checks bytes and time stamps.
    void ExtractAll(TTrvlCompress &c)
    {
        for (const auto &[name, bytes] : files) {
            c.ExtractDirectory = out.string();
            // A file is asked for by the full source path it was packed under, but lands in out
            // under its bare name.
            c.SetFilesToProcess({(src / name).string()});
            c.ExtractFiles();
            EXPECT_EQ(Slurp(out / name), bytes) << name;
            const auto a = fs::last_write_time(src / name), b = fs::last_write_time(out / name);
            // An archived time may differ by up to two seconds in either direction; the plain copy
            // test, in contrast, demands the exact time.
            EXPECT_LE(std::chrono::abs(a - b), std::chrono::seconds(2)) << name;
        }
    }

    std::vector<std::string> Listing(const fs::path &p)
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(p))
            names.push_back(e.path().filename().string());
        // A directory iterator gives no particular order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

class SetupArchiveLevels : public SetupArchiveTest,
                           public ::testing::WithParamInterface<TCompressionLevel>
{
};

TEST_P(SetupArchiveLevels, RoundTripsWholeAndOverVolumes)
{
    // The dist folder is not created here, so the build has to create it.
    const fs::path archive = Build(GetParam(), root / "dist" / "files.1");
    {
        TTrvlCompress c;
        c.SetCompressedFile(archive.string());
        EXPECT_EQ(c.GetFileCount(), int(files.size()));
        EXPECT_EQ(c.IndexOfUniqueID(2), 2);
        EXPECT_EQ(c.IndexOfUniqueID(1999), -1); // absent: never the first file
        ExtractAll(c);
    }
    // Emptied so that the second round cannot pass on files left by the first.
    fs::remove_all(out);
    fs::create_directories(out);

    // Volumes of 30000 bytes, each on a disk of its own.
    const std::string before = Slurp(archive);
    TTrvlCompress split;
    split.SetCompressedFile(archive.string());
    // SETUP.BIN and the random half of MIXED.DAT hold 160000 bytes that barely shrink, so at any
    // level the archive needs about six volumes of this size.
    split.VolumeCapacity = 30000;
    std::vector<int> asked;
    // The handler answers through path: the splitter goes on writing in the folder put there,
    // which therefore has to exist when the handler returns.
    split.OnNewDisk = [&](TTrvlCompress &, int disk, std::string &path) {
        asked.push_back(disk);
        path = (root / ("disk" + std::to_string(disk))).string();
        fs::create_directories(path);
    };
    std::string first = (root / "disk1").string();
    fs::create_directories(first);
    split.SplitToDisks(first, "files.1");
    EXPECT_EQ(Slurp(archive), before); // the source stays as it was
    // Fatal, because without several volumes the rest of the test would prove nothing.
    ASSERT_GE(asked.size(), 2u);

    // Each volume is looked for on its own disk, as the wizard asks for it.
    TTrvlCompress c;
    c.SetCompressedFile((root / "disk1" / "files.1").string());
    std::vector<int> wanted;
    c.OnNewDisk = [&](TTrvlCompress &, int disk, std::string &path) {
        wanted.push_back(disk);
        path = (root / ("disk" + std::to_string(disk))).string();
    };
    EXPECT_EQ(c.GetFileCount(), int(files.size()));
    // Layout 1 marks an archive that is split over volumes.
    EXPECT_EQ(c.Layout(), 1);
    ExtractAll(c);
    // Reading must ask for the same disks in the same order as writing did. ExtractAll makes one
    // call per file, so this also means that a disk is not asked for again when the next file
    // starts on the volume already in use.
    EXPECT_EQ(wanted, asked);
}

INSTANTIATE_TEST_SUITE_P(Levels, SetupArchiveLevels,
                         ::testing::Values(colNone, colFastest, colDefault, colMax));

// Lays out one file as loader, archive and trailer. The archive was built on its own, with
// positions counted from its own start, so reading works only if Offset is added to them.
TEST_F(SetupArchiveTest, ExtractsFromInsideTheSelfExtractingProgram)
{
    const std::string archive = Slurp(Build(colMax, root / "files.1"));
    const std::string loader = Random(4321, 3);
    TSelfExtractTrailer t;
    t.FilesFirst = static_cast<std::int32_t>(loader.size());
    // FilesLast is inclusive, hence the - 1: with a loader of 4321 bytes, an archive of 1000 bytes
    // would run from 4321 to 5320.
    t.FilesLast = static_cast<std::int32_t>(loader.size() + archive.size() - 1);
    const auto trailer = t.Encode();
    Spit(root / "setup.exe", loader + archive + std::string(trailer.begin(), trailer.end()));

    const TSelfExtractTrailer read = TSelfExtractTrailer::Read((root / "setup.exe").string());
    EXPECT_EQ(read.FilesFirst, t.FilesFirst);
    TTrvlCompress c;
    c.SetCompressedFile((root / "setup.exe").string());
    c.Offset = read.FilesFirst;
    ExtractAll(c);
}

TEST_F(SetupArchiveTest, HeaderKeepsItsGapBytesAndCutsLongNames)
{
    std::array<std::uint8_t, FileHeaderSize> raw{};
    // Neighbouring bytes differ, so a gap byte that is dropped or a field written back to the
    // wrong place shows up in the comparison.
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Bytes 20 and 148 are the length bytes of two strings. The pattern would put 141 into byte
    // 20, more than the 100 characters the name has room for, and such a header could not come
    // back unchanged.
    raw[20] = 100;
    raw[148] = 20;
    TFileHeader h = TFileHeader::Decode(raw.data());
    EXPECT_EQ(h.Encode(), raw);
    h.SourceName = std::string(150, 'x');
    const auto cut = h.Encode();
    // The cut happens in Encode: the decoded name has 100 characters, not 150, so the long name
    // has not run into the fields behind it.
    EXPECT_EQ(TFileHeader::Decode(cut.data()).SourceName, std::string(100, 'x'));
}

TEST_F(SetupArchiveTest, SplitWithoutADiskHandlerIsRefused)
{
    Build(colMax, root / "files.1");
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    // Far less than the archive needs, so a second disk is certain to be wanted and there is no
    // handler to supply it.
    c.VolumeCapacity = 30000;
    std::string to = out.string();
    EXPECT_THROW(c.SplitToDisks(to, "files.1"), ETrvlCompress);
}

TEST_F(SetupArchiveTest, EmptyArchiveIsFiveBytesAndFindsNothing)
{
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    c.SetFilesToProcess({});
    c.CompressFiles(lzcOverwrite, 0);
    // Four bytes of file count and one layout byte; the header table would start right after them,
    // at position 5.
    EXPECT_EQ(fs::file_size(root / "files.1"), 5u);
    c.SetFilesToProcess({"X.DAT"});
    c.ExtractDirectory = out.string();
    EXPECT_THROW(c.ExtractFiles(), ETrvlCompress);
}

// One good single-file archive, then each case spoils it.
struct BadArchive
{
    // Also becomes the name of the test case, so it must be unique and made of letters, digits and
    // spaces.
    const char *what;
    // Changes the archive bytes in place, and name as well when the file has to be asked for under
    // another name.
    std::function<void(std::string &archive, std::string &name)> spoil;
    // A part of the expected error text. It shows that the archive was refused for the intended
    // reason and not by some other check.
    const char *message;
};

// Overwrites four bytes, lowest byte first: 150001 becomes F1 49 02 00. The cast to unsigned makes
// -1 come out as four FF bytes. The caller sees to it that at + 3 lies inside the string.
void Set32(std::string &a, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        a[at + i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
}

void SetName(std::string &a, std::string &name, const std::string &to)
{
    // The name is a length byte followed by its characters. The tail of the old name stays behind
    // the new one, but the shorter length hides it.
    a[5 + 20] = static_cast<char>(to.size());
    std::copy(to.begin(), to.end(), a.begin() + 5 + 21);
    // The request has to follow the header; otherwise extraction would fail because the name is
    // not found, before the name itself is judged.
    name = to;
}

// The archive holds one file, so its header starts at 5 and its data at 5 + 172. The cases touch
// these header fields: 12 the volume, 16 where the data ends, 20 the name, 124 the next header,
// 128 the unpacked size and 132 where the data starts. README.TXT has 150000 bytes, so 150001
// claims one byte too many and 1000 too few.
const BadArchive BadArchives[] = {
    {"name is the folder above", [](auto &a, auto &n) { SetName(a, n, ".."); },
     "cannot be extracted"},
    {"name with a drive", [](auto &a, auto &n) { SetName(a, n, "C:BOOT.INI"); },
     "cannot be extracted"},
    {"name ending in a way up", [](auto &a, auto &n) { SetName(a, n, "SYS\\..\\.."); },
     "cannot be extracted"},
    {"name with a control character", [](auto &a, auto &n) { SetName(a, n, "A\nB"); },
     "cannot be extracted"},
    {"size claims more", [](auto &a, auto &) { Set32(a, 5 + 128, 150001); }, "size does not match"},
    {"size claims less", [](auto &a, auto &) { Set32(a, 5 + 128, 1000); }, "size does not match"},
    {"size negative", [](auto &a, auto &) { Set32(a, 5 + 128, -1); }, "is damaged"},
    {"data cut short by its header", [](auto &a, auto &) { Set32(a, 5 + 16, 5 + 172 + 100); },
     "incomplete"},
    {"file cut short", [](auto &a, auto &) { a.resize(a.size() - 50); }, "incomplete"},
    {"table cut short", [](auto &a, auto &) { a.resize(100); }, "possible be corrupt"},
    {"count cut short", [](auto &a, auto &) { a.resize(3); }, "header count"},
    {"count far too large", [](auto &a, auto &) { Set32(a, 0, 0x7fffffff); },
     "possible be corrupt"},
    {"count negative", [](auto &a, auto &) { Set32(a, 0, -5); }, "possible be corrupt"},
    {"header chain runs back",
     [](auto &a, auto &) {
         // A count of 2 makes the reader follow the link to a next header. The link leads to 0,
         // before the first header at 5, and a reader that trusted it could go round in circles.
         Set32(a, 0, 2);
         Set32(a, 5 + 124, 0);
     },
     "possible be corrupt"},
    {"data start beyond the file", [](auto &a, auto &) { Set32(a, 5 + 132, 0x7ffffff0); },
     "incomplete"},
    {"stream corrupt",
     [](auto &a, auto &) {
         // Leaves the first 40 bytes of the stream intact, so that unpacking starts normally and
         // fails on the way. XOR with a value other than zero is certain to change all 64 bytes.
         for (int i = 0; i < 64; ++i)
             a[5 + 172 + 40 + i] ^= 0x5a;
     },
     "error"},
    {"stream header wrong", [](auto &a, auto &) { a[5 + 172] = 0; }, "error"},
    {"second volume in an unsplit archive", [](auto &a, auto &) { a[5 + 12] = 9; }, "is damaged"},
    {"volume missing",
     [](auto &a, auto &) {
         // Marks the archive as split and the data as starting on volume 2. The test sets no
         // OnNewDisk, so nobody can supply that volume and the error names it.
         a[4] = 1;
         a[5 + 12] = 2;
         a.resize(a.size() / 2);
     },
     "correct disk file 2"},
};

class SetupArchiveBad : public SetupArchiveTest, public ::testing::WithParamInterface<BadArchive>
{
};

TEST_P(SetupArchiveBad, IsRefusedAndLeavesNothingBehind)
{
    // Set directly and not through Use, because SetUp has already written README.TXT with this
    // very content.
    files = {{"README.TXT", Text(150000)}};
    std::string bytes = Slurp(Build(colMax, root / "files.1"));
    std::string name = (src / "README.TXT").string();
    GetParam().spoil(bytes, name);
    Spit(root / "files.1", bytes);
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    c.ExtractDirectory = out.string();
    c.SetFilesToProcess({name});
    // Caught by hand and not with EXPECT_THROW, since the message has to be examined too.
    try {
        c.ExtractFiles();
        ADD_FAILURE() << "accepted";
    } catch (const ETrvlCompress &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Listing(out).empty());
    // Checks the folder of the archive as well, where a forgotten temporary file would show.
    EXPECT_EQ(Listing(root), (std::vector<std::string>{"files.1", "out", "src"}));
    // An error leaves the same flag set as a Cancel does.
    EXPECT_TRUE(c.Abort);
}

INSTANTIATE_TEST_SUITE_P(Crafted, SetupArchiveBad, ::testing::ValuesIn(BadArchives),
                         [](const auto &info) {
                             // A test name may not contain spaces, so "size negative" becomes
                             // size_negative.
                             std::string n = info.param.what;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(SetupArchiveTest, TrailerOfAFileTooShortIsRefused)
{
    // Two bytes are fewer than a trailer takes, so there is no place in the file to read one from.
    Spit(root / "setup.exe", "MZ");
    EXPECT_THROW(TSelfExtractTrailer::Read((root / "setup.exe").string()), ETrvlCompress);
}

TEST_F(SetupArchiveTest, TrailerPointingAtTheLoaderIsRefusedAsCorrupt)
{
    const std::string archive = Slurp(Build(colMax, root / "files.1"));
    TSelfExtractTrailer t;
    // The archive really starts at 4000. What stands at 10 is read as a count and headers that
    // make no sense.
    t.FilesFirst = 10; // inside the loader's random bytes
    const auto trailer = t.Encode();
    Spit(root / "setup.exe",
         Random(4000, 5) + archive + std::string(trailer.begin(), trailer.end()));
    TTrvlCompress c;
    c.SetCompressedFile((root / "setup.exe").string());
    // Read stands outside EXPECT_THROW: it has to accept this trailer, and the refusal must come
    // from ExtractFiles when it looks at the table.
    c.Offset = TSelfExtractTrailer::Read((root / "setup.exe").string()).FilesFirst;
    c.ExtractDirectory = out.string();
    c.SetFilesToProcess({(src / "README.TXT").string()});
    EXPECT_THROW(c.ExtractFiles(), ETrvlCompress);
    EXPECT_TRUE(Listing(out).empty());
}

TEST_F(SetupArchiveTest, TargetThatIsASymbolicLinkIsNotWrittenThrough)
{
    Build(colMax, root / "files.1");
    Spit(root / "victim", "keep");
    // The link sits where the file would be extracted and leads out of the target folder; opening
    // it for writing would overwrite victim.
    fs::create_symlink(root / "victim", out / "README.TXT");
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    c.ExtractDirectory = out.string();
    c.SetFilesToProcess({(src / "README.TXT").string()});
    EXPECT_THROW(c.ExtractFiles(), ETrvlCompress);
    EXPECT_EQ(Slurp(root / "victim"), "keep");
}

TEST_F(SetupArchiveTest, CancelStopsQuietlyWithoutAPartialFile)
{
    Build(colMax, root / "files.1");
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    c.ExtractDirectory = out.string();
    c.SetFilesToProcess({(src / "README.TXT").string(), (src / "SETUP.BIN").string()});
    int aborted = 0, steps = 0;
    c.OnStatus = [&](TTrvlCompress &self, const TlzhFileStats &) {
        // Cancel is raised inside a status report, so it arrives while ExtractFiles is at work.
        // Two files are queued and neither may turn up in out.
        if (++steps == 3)
            self.Abort = true;
    };
    c.OnAborted = [&](TTrvlCompress &) { ++aborted; };
    EXPECT_NO_THROW(c.ExtractFiles());
    // A cancelled operation returns normally; OnAborted, called exactly once, is how the caller
    // learns of it.
    EXPECT_EQ(aborted, 1);
    EXPECT_TRUE(Listing(out).empty());

    // Building stops the same way.
    TTrvlCompress b;
    b.SetCompressedFile((root / "other.1").string());
    b.SetFilesToProcess({(src / "README.TXT").string()});
    b.OnStatus = [](TTrvlCompress &self, const TlzhFileStats &) { self.Abort = true; };
    b.OnAborted = [&](TTrvlCompress &) { ++aborted; };
    EXPECT_NO_THROW(b.CompressFiles(lzcOverwrite, 0));
    // The counter is shared with the first half, so 2 means one more report.
    EXPECT_EQ(aborted, 2);
}

TEST_F(SetupArchiveTest, OverwriteNeverLeavesTheTargetButReportsItDone)
{
    Build(colMax, root / "files.1");
    Spit(out / "README.TXT", "old");
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    c.ExtractDirectory = out.string();
    c.Overwrite = owNever;
    c.SetFilesToProcess({(src / "README.TXT").string()});
    bool done = false;
    // Collected with "or", because a later report without FileDone must not undo an earlier one. A
    // skipped file still has to be reported as done, or a caller waiting for it would miss it.
    c.OnStatus = [&](TTrvlCompress &, const TlzhFileStats &s) { done = done || s.FileDone; };
    c.ExtractFiles();
    EXPECT_EQ(Slurp(out / "README.TXT"), "old");
    EXPECT_TRUE(done);
}

// Without a decision of its own the archive takes the kit's: by date, a newer file on disk is
// kept and an older one replaced.
TEST_F(SetupArchiveTest, OverwriteByDateKeepsANewerFileAndReplacesAnOlderOne)
{
    Build(colMax, root / "files.1");
    const auto archived = fs::last_write_time(src / "README.TXT");
    for (const bool newer : {true, false}) {
        // Writing sets the time to now, so the wanted time has to be set afterwards.
        Spit(out / "README.TXT", "old");
        // An hour to either side is far beyond the two seconds by which an archived time may be
        // off.
        fs::last_write_time(out / "README.TXT",
                            archived + (newer ? std::chrono::hours(1) : -std::chrono::hours(1)));
        TTrvlCompress c;
        c.SetCompressedFile((root / "files.1").string());
        c.ExtractDirectory = out.string();
        c.Overwrite = owDate;
        c.SetFilesToProcess({(src / "README.TXT").string()});
        c.ExtractFiles();
        // Both rounds in one line: the text must still be "old" when the disk file is newer, and
        // must not be when it is older.
        EXPECT_EQ(Slurp(out / "README.TXT") == "old", newer) << newer;
    }
}

TEST_F(SetupArchiveTest, PlainCopyKeepsBytesAndDateAndObeysNever)
{
    TTrvlCompress c;
    c.CopyPlainFile((src / "MIXED.DAT").string(), (out / "MIXED.DAT").string());
    EXPECT_EQ(Slurp(out / "MIXED.DAT"), files["MIXED.DAT"]);
    EXPECT_EQ(fs::last_write_time(out / "MIXED.DAT"), fs::last_write_time(src / "MIXED.DAT"));

    Spit(out / "TINY.TXT", "old");
    c.Overwrite = owNever;
    c.CopyPlainFile((src / "TINY.TXT").string(), (out / "TINY.TXT").string());
    // The copy is skipped without an exception, and the old content stays.
    EXPECT_EQ(Slurp(out / "TINY.TXT"), "old");
}

TEST_F(SetupArchiveTest, CancelDuringAPlainCopyIsReportedAndLeavesNoTarget)
{
    TTrvlCompress c;
    int aborted = 0;
    c.OnStatus = [](TTrvlCompress &self, const TlzhFileStats &) { self.Abort = true; };
    c.OnAborted = [&](TTrvlCompress &) { ++aborted; };
    c.CopyPlainFile((src / "README.TXT").string(), (out / "README.TXT").string());
    EXPECT_EQ(aborted, 1);
    EXPECT_TRUE(Listing(out).empty());
}

// A program of ours as the build leaves it: its bytes and a version record.
std::string Program(const char *version)
{
    TVersionData data;
    const QStringList parts = QString::fromLatin1(version).split(u'.');
    data.Fixed = TFixedFileInfo{parts.value(0).toUInt() << 16 | parts.value(1).toUInt(),
                                parts.value(2).toUInt() << 16 | parts.value(3).toUInt()};
    const QByteArray record = *EncodeVersionRecord(data);
    // The literal is split because a hex escape takes in all hex digits that follow, and the E of
    // ELF is one: "\x7fELF" would not mean 0x7f and then "ELF".
    return std::string("\x7f"
                       "ELF program body") +
           record.toStdString();
}

// The version mode decides by the version the archive kept of the file, against the version of
// the file it would replace.
TEST_F(SetupArchiveTest, VersionModeComparesTheVersionTheArchiveKept)
{
    Use({{"KORD", Program("2.1.0.0")}});
    Build(colMax, root / "files.1");
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    EXPECT_EQ(c.GetFileStats(0).Header.FileVersion, "2.1.0.0");

    struct Case
    {
        const char *installed;
        bool replaced;
    };
    for (const Case &k : {Case{"2.0.9.0", true}, Case{"2.1.0.0", false}, Case{"3.0.0.0", false}}) {
        const std::string old = Program(k.installed);
        // Written anew for each case, so that a replacement in one round does not carry over into
        // the next.
        Spit(out / "KORD", old);
        c.ExtractDirectory = out.string();
        c.Overwrite = owVersion;
        c.SetFilesToProcess({(src / "KORD").string()});
        c.ExtractFiles();
        EXPECT_EQ(Slurp(out / "KORD"), k.replaced ? files["KORD"] : old) << k.installed;
    }
}

// The file mode creation mask of the process for one test.
class ScopedUmask
{
public:
    // umask returns the mask it replaces, which is kept for the destructor. The mask belongs to
    // the whole process, so it must be put back even when a test ends early. The object needs a
    // name: a temporary would restore the mask at once.
    explicit ScopedUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~ScopedUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

// The mode without the file type bits. A missing file gives 0, which matches none of the modes
// expected here.
mode_t Permissions(const fs::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Extracted files are the user's new files, programs and scripts runnable; a plain copy may be
// run where its source may. Never the private mode of a temporary file.
TEST_F(SetupArchiveTest, InstalledFilesGetThePermissionsTheyShouldHave)
{
    // With this mask a new program gets 0777 less 022, which is 0755, and another new file 0666
    // less 022, which is 0644.
    const ScopedUmask mask(022);
    Use({{"kord", Program("1.0.0.0")},
         {"ribo.tpx", "\x7f"
                      "ELF shared library"},
         {"start.sh", "#!/bin/sh\nexec kord\n"},
         {"README.TXT", Text(3000)}});
    Build(colMax, root / "files.1");
    // Spit creates its files without any run permission, so the 0755 cannot have been taken over
    // from the source files.
    const std::map<std::string, mode_t> extracted = {
        {"kord", 0755}, {"ribo.tpx", 0755}, {"start.sh", 0755}, {"README.TXT", 0644}};
    // The target exists with mode 0600; expecting 0644 shows that the mode of the old file is not
    // inherited.
    Spit(out / "README.TXT", "an older copy");
    ::chmod((out / "README.TXT").c_str(), 0600);
    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    for (const auto &[name, mode] : extracted) {
        c.ExtractDirectory = out.string();
        c.SetFilesToProcess({(src / name).string()});
        c.ExtractFiles();
        EXPECT_EQ(Permissions(out / name), mode) << name;
    }

    const fs::path copies = root / "copies";
    fs::create_directories(copies);
    // None of these modes has a bit that the mask 022 would clear, so the copy must show exactly
    // the mode of its source.
    for (const mode_t mode : {mode_t(0750), mode_t(0644), mode_t(0600)}) {
        ::chmod((src / "README.TXT").c_str(), mode);
        // Removed so that each mode is applied to a newly made file.
        fs::remove(copies / "README.TXT");
        c.CopyPlainFile((src / "README.TXT").string(), (copies / "README.TXT").string());
        EXPECT_EQ(Permissions(copies / "README.TXT"), mode) << std::oct << mode;
    }
}

// A build that cannot add its file, for whatever reason, leaves the archive as it was: a path
// longer than a header keeps is refused before anything is written, and a Cancel half-way
// takes back what was written.
TEST_F(SetupArchiveTest, ABuildThatFailsLeavesTheArchiveAsItWas)
{
    // The two folder names alone make 120 characters, so the path exceeds 100 wherever the
    // temporary folder lies.
    const fs::path deep = src / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    Spit(deep / "LONG.TXT", "a file whose path is too long to keep");
    const std::string longPath = (deep / "LONG.TXT").string();
    ASSERT_GT(longPath.size(), 100u);

    // No archive yet: none is made.
    {
        TTrvlCompress c;
        c.SetCompressedFile((root / "new" / "files.1").string());
        c.SetFilesToProcess({longPath});
        try {
            c.CompressFiles(lzcOverwrite, 0);
            ADD_FAILURE() << "accepted";
        } catch (const ETrvlCompress &e) {
            EXPECT_NE(std::string(e.what()).find("longer than the 100 characters"),
                      std::string::npos)
                << e.what();
        }
        // Looks for the file alone; whether the folder was created is left open.
        EXPECT_FALSE(fs::exists(root / "new" / "files.1"));
    }

    files = {{"TINY.TXT", "abc"}};
    const fs::path archive = Build(colMax, root / "dist" / "files.1");
    const std::string before = Slurp(archive);
    // One attempt to build over a good archive: with cancel set it must return quietly, otherwise
    // it must throw.
    struct Case
    {
        const char *what;
        TlzhCommand command;
        std::string source;
        bool cancel;
    };
    // Both commands with both causes of failure. All four run on the same archive, so damage done
    // by one would also show in the next.
    const Case cases[] = {
        {"overwrite, long path", lzcOverwrite, longPath, false},
        {"add, long path", lzcOnlyAdd, longPath, false},
        {"overwrite, cancelled", lzcOverwrite, (src / "SETUP.BIN").string(), true},
        {"add, cancelled", lzcOnlyAdd, (src / "SETUP.BIN").string(), true},
    };
    for (const Case &k : cases) {
        TTrvlCompress c;
        c.SetCompressedFile(archive.string());
        c.SetFilesToProcess({k.source});
        int steps = 0;
        c.OnStatus = [&](TTrvlCompress &self, const TlzhFileStats &) {
            // Stops at the first report, when the new entry is not complete.
            if (k.cancel && ++steps == 1)
                self.Abort = true;
        };
        // The test macros guard against a dangling else, so the else belongs to this if even
        // without braces.
        if (k.cancel)
            EXPECT_NO_THROW(c.CompressFiles(k.command, 1)) << k.what;
        else
            EXPECT_THROW(c.CompressFiles(k.command, 1), ETrvlCompress) << k.what;
        EXPECT_EQ(Slurp(archive), before) << k.what;
        // A temporary or backup file left beside the archive would appear here.
        EXPECT_EQ(Listing(root / "dist"), std::vector<std::string>{"files.1"}) << k.what;
    }
    // Beyond equal bytes, the archive must still open and yield its file after the four failures.
    TTrvlCompress c;
    c.SetCompressedFile(archive.string());
    c.ExtractDirectory = out.string();
    c.SetFilesToProcess({(src / "TINY.TXT").string()});
    c.ExtractFiles();
    EXPECT_EQ(Slurp(out / "TINY.TXT"), "abc");
}

// A header whose own sizes or positions cannot be still leaves the table standing: the other
// files are found by the chain and install; the damaged one is refused by name wherever it is
// asked for.
TEST_F(SetupArchiveTest, ADamagedEntryIsRefusedAndTheOthersStayReadable)
{
    Use({{"A.TXT", Text(5000)}, {"B.TXT", Text(7000)}});
    std::string bytes = Slurp(Build(colMax, root / "files.1"));
    // A.TXT sorts first, so its header is the one at 5; its unpacked size becomes -1.
    Set32(bytes, 5 + 128, -1);
    Spit(root / "files.1", bytes);

    TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    ASSERT_EQ(c.GetFileCount(), 2);
    // B.TXT can be reached only through the link in the damaged header, so one bad field must not
    // discard the rest of that header.
    EXPECT_EQ(c.IndexOfUniqueID(1), 1);
    const TlzhFileStats b = c.GetFileStats(1);
    EXPECT_EQ(b.UncompressedSize, 7000);
    // Adding the -1 would give 6999.
    EXPECT_EQ(b.TotalUncompressedSize, 7000); // the damaged entry counts for nothing
    // Turns the outcome into text, so that a call that wrongly succeeds fails the comparison with
    // "accepted" in its place.
    const auto refused = [&](const std::function<void()> &f) {
        try {
            f();
            return std::string("accepted");
        } catch (const ETrvlCompress &e) {
            return std::string(e.what());
        }
    };
    // Compared as a whole: the message must name the entry by its archived path, and be the same
    // from GetFileStats and from ExtractFiles.
    const std::string named = "The entry <" + (src / "A.TXT").string() + "> of the archive <" +
                              (root / "files.1").string() + "> is damaged";
    EXPECT_EQ(refused([&] { c.GetFileStats(0); }), named);

    c.ExtractDirectory = out.string();
    // The same object goes on after the refusal above, so a refused entry must not make it
    // unusable.
    c.SetFilesToProcess({(src / "B.TXT").string()});
    c.ExtractFiles();
    EXPECT_EQ(Slurp(out / "B.TXT"), files["B.TXT"]);
    c.SetFilesToProcess({(src / "A.TXT").string()});
    EXPECT_EQ(refused([&] { c.ExtractFiles(); }), named);
    EXPECT_EQ(Listing(out), std::vector<std::string>{"B.TXT"});
}

} // namespace
