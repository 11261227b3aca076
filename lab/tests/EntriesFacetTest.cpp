// Directory entries as the library sees them through the Entries facet: lookups and scans with
// their search attributes and name spaces, changes and the rights they need, trustees,
// effective rights, new directories, space limits and the server's own folder.
#include "LabTestUtil.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using labtest::oem;

namespace {

// Tests run against a fresh Docs world: they set files, rights or limits with the world's helpers,
// open a connection handle, send requests through the client's Entries facet and check the
// completion code and output. Changes are also read back from the world with entry() or
// trustees(), so a request that answers Success but stores nothing fails. Parameterised suites
// pair a case struct and its PrintTo with a table of expected answers. Set-up goes before the
// request it affects, while a connection opened earlier still sees rights changed later. Scans and
// trustee listings carry their position in a sequence or iteration value that the caller keeps and
// hands back.
constexpr const char *Admin = labtest::OrvekServers::Admin;
constexpr const char *Bob = labtest::OrvekServers::Bob;

// FS1 holds SYS:DOCS with plain, long-named, hidden and system files and two directories, one
// hidden; OLD has a DOS-only SYS.
struct Docs : labtest::OrvekServers
{
    Docs()
    {
        dir("FS1", "SYS:DOCS");
        file("FS1", "SYS:DOCS\\PLAIN.TXT", "hello", {.owner = Bob});
        // The DOS name is set by hand, so tests can name the file exactly in either name space
        // without relying on how a short name would be made up.
        file("FS1", "SYS:DOCS\\Report 2001.txt", "r", {.dosName = "REPORT~1.TXT"});
        file("FS1", "SYS:DOCS\\HIDDEN.DAT", {}, {.attributes = nwc::FA_HIDDEN});
        file("FS1", "SYS:DOCS\\SYS.DAT", {}, {.attributes = nwc::FA_SYSTEM});
        // The two names differ only in case. A path read in the DOS name space must therefore say
        // SUB, since DOS names match exactly, while a long path may use any case.
        dir("FS1", "SYS:DOCS\\Sub", {.dosName = "SUB"});
        dir("FS1", "SYS:DOCS\\HIDE", {.attributes = nwc::FA_HIDDEN});
        file("OLD", "SYS:PUBLIC\\X.TXT", "x");
    }
    nwc::Entries &ents() { return client().entries(); }

    // Opens a handle on a full path, with 0 as the base handle. It throws because it returns a
    // value: GoogleTest's ASSERT macros work only in functions that return void. The caller owns
    // the handle; nothing here frees it.
    nwc::DirHandle dirHandle(nwc::ConnHandle h, const QByteArray &path)
    {
        nwc::DirHandle d = 0;
        const nwc::Completion rc = client().volumes().allocTempDirHandle(h, 0, path, d);
        if (rc != Success)
            throw std::runtime_error("allocTempDirHandle failed with " + std::to_string(rc));
        return d;
    }

    // Names and sequences run in parallel, one of each per entry found. A scan that ran out leaves
    // its last completion code in end, so Success there means that the loop's cap stopped it.
    struct Scan
    {
        QByteArrayList names;
        QList<std::uint32_t> sequences;
        nwc::Completion end = 0;
    };
    Scan scan(nwc::ConnHandle h, nwc::DirHandle d, std::uint8_t nameSpace, std::uint16_t sa,
              const QByteArray &pattern = "*")
    {
        Scan s;
        nwc::SearchSequence sequence;
        nwc::EntryInfo info;
        // The request runs before the size check, so a scan that does not end stops after its
        // 1001st successful answer, with that last entry dropped and end still Success. A test
        // that expects NoMoreOrHardware then fails instead of hanging. The same sequence object
        // must go into each call, as it holds the place reached.
        while ((s.end = ents().scanNSEntryInfo(h, d, nameSpace, sa, sequence, pattern, nwc::IM_NAME,
                                               info)) == Success &&
               s.names.size() < 1000) {
            s.names.append(info.name);
            s.sequences.append(sequence.sequence);
        }
        return s;
    }

    // Reads the path in the long name space but asks for the name in the DOS one. So
    // "SYS:DOCS\Sub" is found in any case, while info.name comes back as "SUB". Callers that care
    // only for the completion code leave info out, and the answer goes to a local that is dropped.
    nwc::Completion lookup(nwc::ConnHandle h, const QByteArray &path, std::uint16_t sa,
                           nwc::EntryInfo *info = nullptr, std::uint32_t mask = nwc::IM_ALL)
    {
        nwc::EntryInfo ignored;
        return ents().getNSEntryInfo(h, 0, path, nwc::NsLong, nwc::NsDos, sa, mask,
                                     info ? *info : ignored);
    }
};

// Takes its list by value and sorts the copy. Scans promise no order here, so tests compare sorted
// lists.
QByteArrayList sorted(QByteArrayList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

struct LookupCase
{
    const char *path;
    std::uint16_t searchAttributes;
    nwc::Completion rc;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter. Without
// it the struct would be printed as raw bytes, including pointer values that can differ from run
// to run. The other case structs have one for the same reason.
void PrintTo(const LookupCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.path, "sa" + std::to_string(c.searchAttributes)});
}

class LabLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(LabLookup, FindsWhatTheSearchAttributesAllow)
{
    const LookupCase &c = GetParam();
    Docs w;
    EXPECT_EQ(w.lookup(w.as(Admin), c.path, c.searchAttributes), c.rc);
}

// In a lookup, SA_DIRECTORIES adds directories to what may be found and plain files still match,
// unlike in a scan. Hidden and system bits each admit their own kind: HIDDEN.DAT is not found with
// SA_SYSTEM alone. HIDE is both a directory and hidden, so SA_DIRECTORIES is not enough for it. An
// entry that is filtered out gets the same InvalidPath as one that does not exist, and the volume
// root is found with no bits at all.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabLookup,
    ::testing::Values(LookupCase{"SYS:DOCS\\PLAIN.TXT", 0, Success},
                      LookupCase{"SYS:DOCS\\PLAIN.TXT", nwc::SA_DIRECTORIES, Success},
                      LookupCase{"SYS:DOCS\\HIDDEN.DAT", 0, InvalidPath},
                      LookupCase{"SYS:DOCS\\HIDDEN.DAT", nwc::SA_SYSTEM, InvalidPath},
                      LookupCase{"SYS:DOCS\\HIDDEN.DAT", nwc::SA_HIDDEN, Success},
                      LookupCase{"SYS:DOCS\\SYS.DAT", nwc::SA_HIDDEN, InvalidPath},
                      LookupCase{"SYS:DOCS\\SYS.DAT", nwc::SA_SYSTEM, Success},
                      LookupCase{"SYS:DOCS\\Sub", nwc::SA_FILES_ALL, InvalidPath},
                      LookupCase{"SYS:DOCS\\Sub", nwc::SA_DIRECTORIES, Success},
                      LookupCase{"SYS:DOCS\\HIDE", nwc::SA_DIRECTORIES, InvalidPath},
                      LookupCase{"SYS:DOCS\\HIDE", nwc::SA_ALL, Success},
                      LookupCase{"SYS:DOCS\\NOPE.TXT", nwc::SA_ALL, InvalidPath},
                      LookupCase{"SYS:NOPE\\PLAIN.TXT", nwc::SA_ALL, InvalidPath},
                      LookupCase{"SYS:", 0, Success}));

// An empty path means the handle's own directory. HIDE is hidden and a directory, so a lookup by
// path with search attributes 0 would miss it; through its handle it must be found.
TEST(LabLookup, AHandlesOwnDirectoryIsFoundWhateverTheSearchAttributes)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    nwc::EntryInfo info;
    ASSERT_EQ(w.ents().getNSEntryInfo(h, w.dirHandle(h, "SYS:DOCS\\HIDE"), "", nwc::NsDos,
                                      nwc::NsDos, 0, nwc::IM_NAME | nwc::IM_ATTRIBUTES, info),
              Success);
    EXPECT_EQ(info.name, QByteArray("HIDE"));
    // Only these two bits are compared, so other attributes the server may set do not matter.
    EXPECT_EQ(info.attributes & (nwc::FA_HIDDEN | nwc::FA_DIRECTORY),
              nwc::FA_HIDDEN | nwc::FA_DIRECTORY);
}

// src is the name space in which the path is read and dst the one in which the name is returned;
// the two are independent.
struct NameCase
{
    const char *server;
    const char *path;
    std::uint8_t src;
    std::uint8_t dst;
    nwc::Completion rc;
    const char *name;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    labtest::printPlain(os,
                        {c.server, c.path, std::to_string(c.src) + "to" + std::to_string(c.dst)});
}

class LabEntryNameSpaces : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(LabEntryNameSpaces, DosNamesExactLongNamesAnyCaseOnlyWhereLoaded)
{
    const NameCase &c = GetParam();
    Docs w;
    const nwc::ConnHandle h = w.handle(w.attach(c.server));
    nwc::EntryInfo info;
    ASSERT_EQ(w.ents().getNSEntryInfo(h, 0, c.path, c.src, c.dst, nwc::SA_ALL, nwc::IM_NAME, info),
              c.rc);
    // Checked for failures too: a refused lookup must leave the name empty, as the info was before
    // the call.
    EXPECT_EQ(info.name, QByteArray(c.name));
}

// The DOS name space matches exactly, so "report~1.txt" misses REPORT~1.TXT, while a long name
// matches in any case. A DOS alias is not accepted as a long name. On OLD, which has no long
// names, NameSpaceNotLoaded is the answer whether the missing name space is the path's or the
// result's.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabEntryNameSpaces,
    ::testing::Values(
        NameCase{"FS1", "SYS:DOCS\\REPORT~1.TXT", nwc::NsDos, nwc::NsLong, Success,
                 "Report 2001.txt"},
        NameCase{"FS1", "SYS:docs\\report 2001.TXT", nwc::NsLong, nwc::NsDos, Success,
                 "REPORT~1.TXT"},
        NameCase{"FS1", "SYS:DOCS\\report~1.txt", nwc::NsDos, nwc::NsLong, InvalidPath, ""},
        NameCase{"FS1", "SYS:DOCS\\REPORT~1.TXT", nwc::NsLong, nwc::NsDos, InvalidPath, ""},
        NameCase{"FS1", "SYS:DOCS\\PLAIN.TXT", nwc::NsNfs, nwc::NsDos, NameSpaceNotLoaded, ""},
        NameCase{"OLD", "SYS:PUBLIC\\X.TXT", nwc::NsDos, nwc::NsDos, Success, "X.TXT"},
        NameCase{"OLD", "SYS:PUBLIC\\X.TXT", nwc::NsLong, nwc::NsDos, NameSpaceNotLoaded, ""},
        NameCase{"OLD", "SYS:PUBLIC\\X.TXT", nwc::NsDos, nwc::NsLong, NameSpaceNotLoaded, ""}));

// What one information-mask bit fills of PLAIN.TXT ("hello", Bob's, read-only, IRM Read).
struct MaskCase
{
    std::uint32_t mask;
    const char *name;
    std::uint32_t size;
    std::uint32_t attributes;
    // True where the creator id must be Bob's id on FS1, false where it must stay 0.
    bool creator;
    std::uint16_t irm;
    // Only whether the number is non-zero is expected, as its value depends on the server.
    bool entryNumber;
};

void PrintTo(const MaskCase &c, std::ostream *os)
{
    labtest::printPlain(os, {"mask" + std::to_string(c.mask)});
}

class LabInfoMask : public ::testing::TestWithParam<MaskCase>
{
};

// All fields are compared for each mask, not just the one asked for. A mask that fills too much
// therefore fails as surely as one that fills too little.
TEST_P(LabInfoMask, FillsOnlyTheFieldsAsked)
{
    const MaskCase &c = GetParam();
    Docs w;
    // Writes PLAIN.TXT again over the fixture's copy to add the read-only attribute. The name and
    // the five bytes stay the same.
    w.file("FS1", "SYS:DOCS\\PLAIN.TXT", "hello", {.attributes = nwc::FA_READ_ONLY, .owner = Bob});
    w.inheritedRightsMask("FS1", "SYS:DOCS\\PLAIN.TXT", nwc::TR_READ);
    nwc::EntryInfo info;
    ASSERT_EQ(w.lookup(w.handle(w.attach("FS1")), "SYS:DOCS\\PLAIN.TXT", 0, &info, c.mask),
              Success);
    EXPECT_EQ(info.name, QByteArray(c.name));
    EXPECT_EQ(info.dataStreamSize, c.size);
    // The archive bit is left out of the comparison, so the file may have it or not.
    EXPECT_EQ(info.attributes & ~nwc::FA_ARCHIVE, c.attributes);
    EXPECT_EQ(info.creatorId, c.creator ? w.idOn("FS1", Bob) : 0u);
    EXPECT_EQ(info.inheritedRightsMask, c.irm);
    EXPECT_EQ(info.dirEntNum != 0, c.entryNumber);
    // The date depends on when the test runs, so the test asks only whether it was filled in.
    EXPECT_EQ(info.modifyDate != 0, (c.mask & nwc::IM_MODIFY) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lab, LabInfoMask,
    ::testing::Values(MaskCase{nwc::IM_NAME, "PLAIN.TXT", 0, 0, false, 0, false},
                      MaskCase{nwc::IM_SIZE, "", 5, 0, false, 0, false},
                      MaskCase{nwc::IM_ATTRIBUTES, "", 0, nwc::FA_READ_ONLY, false, 0, false},
                      MaskCase{nwc::IM_CREATION, "", 0, 0, true, 0, false},
                      MaskCase{nwc::IM_MODIFY, "", 0, 0, false, 0, false},
                      MaskCase{nwc::IM_RIGHTS, "", 0, 0, false, nwc::TR_READ, false},
                      MaskCase{nwc::IM_DIRECTORY, "", 0, 0, false, 0, true},
                      MaskCase{nwc::IM_ALL, "PLAIN.TXT", 5, nwc::FA_READ_ONLY, true, nwc::TR_READ,
                               true}));

// The stream size is in bytes, the total in blocks rounded up: 4096 bytes fill one block, 4097
// need two, and 10000 / 4096 = 2.4 gives three. An empty file takes none.
TEST(LabInfoTotalSize, CountsEveryStreamInBlocksOf4KB)
{
    Docs w;
    const nwc::ConnHandle h = w.handle(w.attach("FS1"));
    for (const auto &[size, blocks] : {std::pair{0, 0u}, std::pair{1, 1u}, std::pair{4096, 1u},
                                       std::pair{4097, 2u}, std::pair{10000, 3u}}) {
        SCOPED_TRACE(size);
        // The same file is rewritten with a new length on each round, so the count must also
        // follow a file that shrinks or grows.
        w.file("FS1", "SYS:DOCS\\SIZED.DAT", QByteArray(size, 'x'));
        nwc::EntryInfo info;
        ASSERT_EQ(w.lookup(h, "SYS:DOCS\\SIZED.DAT", 0, &info, nwc::IM_TOTAL_SIZE | nwc::IM_SIZE),
                  Success);
        EXPECT_EQ(info.dataStreamSize, std::uint32_t(size));
        EXPECT_EQ(info.totalStreamSize, blocks);
    }
}

struct ScanCase
{
    std::uint8_t nameSpace;
    std::uint16_t searchAttributes;
    const char *pattern;
    QByteArrayList names; // sorted
};

void PrintTo(const ScanCase &c, std::ostream *os)
{
    labtest::printPlain(os, {"ns" + std::to_string(c.nameSpace),
                             "sa" + std::to_string(c.searchAttributes), c.pattern});
}

class LabEntryScan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(LabEntryScan, ListsFilesOrDirectoriesByAttributesAndPatternInItsNameSpace)
{
    const ScanCase &c = GetParam();
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    const Docs::Scan s =
        w.scan(h, w.dirHandle(h, "SYS:DOCS"), c.nameSpace, c.searchAttributes, c.pattern);
    EXPECT_EQ(s.end, NoMoreOrHardware);
    EXPECT_EQ(sorted(s.names), c.names);
}

// SA_DIRECTORIES turns a scan over to directories and leaves files out, whereas in a lookup it
// only adds them. SA_ALL thus lists HIDE and SUB but no file. Long-name patterns ignore case, so
// "rep*" finds "Report 2001.txt". A pattern that matches nothing ends with the same code as a
// finished scan, just without names.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabEntryScan,
    ::testing::Values(
        ScanCase{nwc::NsDos, 0, "*", {"PLAIN.TXT", "REPORT~1.TXT"}},
        ScanCase{nwc::NsDos, nwc::SA_HIDDEN, "*.*", {"HIDDEN.DAT", "PLAIN.TXT", "REPORT~1.TXT"}},
        ScanCase{nwc::NsDos, nwc::SA_FILES_ALL, "*.DAT", {"HIDDEN.DAT", "SYS.DAT"}},
        ScanCase{nwc::NsDos, nwc::SA_DIRECTORIES, "*", {"SUB"}},
        ScanCase{nwc::NsDos, nwc::SA_ALL, "*", {"HIDE", "SUB"}},
        ScanCase{nwc::NsLong, 0, "*", {"PLAIN.TXT", "Report 2001.txt"}},
        ScanCase{nwc::NsLong, 0, "rep*", {"Report 2001.txt"}}, ScanCase{nwc::NsDos, 0, "Q*", {}}));

TEST(LabEntryScan, PagesThroughAPictureTakenAtTheStartAndEnds)
{
    Docs w;
    // The files are made straight in the folder behind the volume, not through the world's
    // helpers, so the scan must derive its entries from what is on disk.
    const QString folder = w.volumeFolder("FS1", "SYS") + QStringLiteral("/MANY");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArrayList expected;
    for (int i = 0; i < 300; ++i) {
        // Numbers are padded to three digits, such as F007.TXT, so that expected is already in
        // byte order and can be compared with the sorted names.
        const QByteArray name = "F" + QByteArray::number(i).rightJustified(3, '0') + ".TXT";
        QFile f(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        expected.append(name);
    }
    const nwc::ConnHandle h = w.as(Admin);
    const nwc::DirHandle d = w.dirHandle(h, "SYS:MANY");

    nwc::SearchSequence sequence;
    nwc::EntryInfo info;
    // The first step is taken outside the loop so that its sequence can be kept before later calls
    // overwrite it.
    ASSERT_EQ(w.ents().scanNSEntryInfo(h, d, nwc::NsDos, 0, sequence, "*", nwc::IM_NAME, info),
              Success);
    const nwc::SearchSequence afterFirst = sequence;
    // Made while the scan runs: as on a server, the scan may or may not come to it.
    w.file("FS1", "SYS:MANY\\LATE.TXT");
    QByteArrayList names{info.name};
    nwc::Completion rc = Success;
    while ((rc = w.ents().scanNSEntryInfo(h, d, nwc::NsDos, 0, sequence, "*", nwc::IM_NAME,
                                          info)) == Success &&
           names.size() < 1000)
        names.append(info.name);
    EXPECT_EQ(rc, NoMoreOrHardware);
    // LATE.TXT is taken out and counted, so the rest must match the 300 files exactly, with none
    // lost or repeated at a page boundary.
    const qsizetype late = names.removeAll("LATE.TXT");
    EXPECT_LE(late, 1);
    EXPECT_EQ(sorted(names), expected);
    // 300 names take 300 requests and the end takes one more. A LATE.TXT that was met costs
    // another. The count has to be taken before the further scans below add to it.
    EXPECT_EQ(w.calls().count("scanNSEntryInfo"), 301 + late);
    // The scan is over: its sequence values lead nowhere now.
    nwc::SearchSequence again = afterFirst;
    // This sequence led to the second file while the scan was running. After the end it must
    // neither resume the scan nor start a new one.
    EXPECT_EQ(w.ents().scanNSEntryInfo(h, d, nwc::NsDos, 0, again, "*", nwc::IM_NAME, info),
              NoMoreOrHardware);
    // A new scan starts from a fresh sequence and reads the folder again, so now LATE.TXT must be
    // among the names.
    EXPECT_EQ(w.scan(h, d, nwc::NsDos, 0).names.size(), 301);
}

// A folder that breaks while a scan reads it ends the scan with a failure, never with the end
// of a directory that was not read to its end.
TEST(LabEntryScan, AFolderThatBreaksOnTheWayFailsTheScan)
{
    Docs w;
    const QString folder = w.volumeFolder("FS1", "SYS") + QStringLiteral("/MANY");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 600; ++i) {
        QFile f(folder + QStringLiteral("/F%1.TXT").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const nwc::ConnHandle h = w.as(Admin);
    const nwc::DirHandle d = w.dirHandle(h, "SYS:MANY");
    // Records 0 to 601 are the files and "." and "..": at the start, in the second and the last
    // page, and at the folder's end.
    for (const int after : {0, 300, 590, 601}) {
        // The fault acts for as long as this object lives, so it needs a name: a temporary would
        // be gone before the scan starts. It ends with each round, which lets the next round and
        // the scan after the loop read normally.
        const labtest::FolderReadFault fault(after);
        const auto s = w.scan(h, d, nwc::NsDos, 0);
        // NoMoreOrHardware would pass a partial list off as a whole directory, and Success would
        // mean that the scan ran into the helper's cap. Both have to be ruled out.
        EXPECT_NE(s.end, NoMoreOrHardware) << after;
        EXPECT_NE(s.end, Success) << after;
        // At least one name must be missing, even when the fault comes at the folder's end.
        EXPECT_LT(s.names.size(), 600) << after;
    }
    // With the fault gone the same handle scans in full, so a broken scan leaves nothing behind
    // that harms a later one.
    EXPECT_EQ(w.scan(h, d, nwc::NsDos, 0).names.size(), 600);
}

TEST(LabEntryScan, TwoScansOfOneHandleGoOnEachFromItsOwnSequence)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    const nwc::DirHandle d = w.dirHandle(h, "SYS:DOCS");
    nwc::SearchSequence files, dirs;
    nwc::EntryInfo info;
    QByteArrayList seen;
    // The calls alternate: file, directory, file, directory. DOCS shows exactly two files with
    // attributes 0 and two directories with SA_ALL, so four calls must give four different names.
    // If the scans shared one position on the handle, a name would repeat or a call would end
    // early.
    for (int round = 0; round < 2; ++round)
        for (auto [sequence, sa] :
             {std::pair{&files, std::uint16_t(0)}, std::pair{&dirs, std::uint16_t(nwc::SA_ALL)}}) {
            ASSERT_EQ(
                w.ents().scanNSEntryInfo(h, d, nwc::NsDos, sa, *sequence, "*", nwc::IM_NAME, info),
                Success);
            seen.append(info.name);
        }
    EXPECT_EQ(sorted(seen), (QByteArrayList{"HIDE", "PLAIN.TXT", "REPORT~1.TXT", "SUB"}));
}

TEST(LabEntryScan, FreeingTheHandleEndsItsScans)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    nwc::DirHandle d = w.dirHandle(h, "SYS:DOCS");
    nwc::SearchSequence sequence;
    nwc::EntryInfo info;
    ASSERT_EQ(w.ents().scanNSEntryInfo(h, d, nwc::NsDos, 0, sequence, "*", nwc::IM_NAME, info),
              Success);
    ASSERT_EQ(w.client().volumes().deallocDirHandle(h, d), Success);
    // Scans take the sequence by reference, so the old scan's position is tried through a copy.
    nwc::SearchSequence stale = sequence;
    EXPECT_EQ(w.ents().scanNSEntryInfo(h, d, nwc::NsDos, 0, stale, "*", nwc::IM_NAME, info),
              BadDirectoryHandle);
    // The same number, now another handle, does not carry the old scan on.
    ASSERT_EQ(w.dirHandle(h, "SYS:DOCS"), d);
    EXPECT_EQ(w.ents().scanNSEntryInfo(h, d, nwc::NsDos, 0, stale, "*", nwc::IM_NAME, info),
              NoMoreOrHardware);
}

TEST(LabEntryScan, RefusesMissingHandlesAndNameSpacesTheVolumeLacks)
{
    Docs w;
    const nwc::ConnHandle old = w.handle(w.login("OLD", "SUPERVISOR", "pw"));
    // A scan is given no path, only a handle, so 0 is refused here although it serves as the base
    // for full paths in lookups.
    EXPECT_EQ(w.scan(w.as(Admin), 0, nwc::NsDos, 0).end, BadDirectoryHandle);
    EXPECT_EQ(w.scan(old, w.dirHandle(old, "SYS:PUBLIC"), nwc::NsLong, 0).end, NameSpaceNotLoaded);
    // The DOS scan of the same directory works, which shows that the refusal before it came from
    // the name space and not from rights or the handle.
    EXPECT_EQ(w.scan(old, w.dirHandle(old, "SYS:PUBLIC"), nwc::NsDos, 0).names,
              QByteArrayList{"X.TXT"});
}

// Bob can get a handle on DOCS, but without File scan his scan ends like that of an empty
// directory and not with a rights error. Callers cannot tell the two apart from the code.
TEST(LabEntryScan, WithoutFileScanTheDirectoryLooksEmpty)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Bob);
    EXPECT_EQ(w.scan(h, w.dirHandle(h, "SYS:DOCS"), nwc::NsDos, nwc::SA_ALL).end, NoMoreOrHardware);
    EXPECT_TRUE(w.scan(h, w.dirHandle(h, "SYS:DOCS"), nwc::NsDos, nwc::SA_ALL).names.isEmpty());
    // An assignment to [Public] reaches Bob on the connection he already has, without a new login.
    // SA_ALL then lists the two directories, HIDE and SUB.
    w.trustee("FS1", "SYS:DOCS", "[Public]", nwc::TR_FILE_SCAN);
    EXPECT_EQ(w.scan(h, w.dirHandle(h, "SYS:DOCS"), nwc::NsDos, nwc::SA_ALL).names.size(), 2);
}

TEST(LabServersOwnFolder, ListedByRootScansButRefusedToEveryOtherRequest)
{
    Docs w;
    // The folder is hidden and system, so a root scan shows it with SA_ALL but not with
    // SA_DIRECTORIES alone.
    w.dir("FS1", "SYS:_NETWARE", {.attributes = nwc::FA_HIDDEN | nwc::FA_SYSTEM});
    w.file("FS1", "SYS:_NETWARE\\DS.DAT");
    const nwc::ConnHandle h = w.as(Admin);
    const nwc::DirHandle root = w.dirHandle(h, "SYS:");
    EXPECT_TRUE(w.scan(h, root, nwc::NsDos, nwc::SA_ALL).names.contains("_NETWARE"));
    EXPECT_FALSE(w.scan(h, root, nwc::NsDos, nwc::SA_DIRECTORIES).names.contains("_NETWARE"));

    nwc::EntryInfo info;
    std::uint16_t rights = 0;
    std::uint32_t iteration = 0;
    nwc::TrusteeBatch batch;
    // The folder itself, a file in it written in another case and a name that does not exist must
    // all get NoSearchRights. The last is not told apart as InvalidPath, and the Admin connection
    // is refused like any other.
    for (const QByteArray path : {"SYS:_NETWARE", "SYS:_netware\\DS.DAT", "SYS:_NETWARE\\NOPE"}) {
        EXPECT_EQ(w.lookup(h, path, nwc::SA_ALL), NoSearchRights) << path.constData();
        EXPECT_EQ(w.ents().getEffectiveRights(h, 0, path, rights), NoSearchRights);
        EXPECT_EQ(w.ents().scanTrustees(h, 0, path, iteration, batch), NoSearchRights);
        EXPECT_EQ(w.ents().addTrustee(h, 0, path, w.idOn("FS1", Bob), nwc::TR_READ),
                  NoSearchRights);
        EXPECT_EQ(w.ents().createDirectory(h, 0, path + "\\NEW", 0xFF), NoSearchRights);
    }
    // Goes through a handle on the root with a bare name, so the refusal cannot hang on the text
    // of a full path.
    EXPECT_EQ(w.ents().getNSEntryInfo(h, root, "_NETWARE", nwc::NsDos, nwc::NsDos, nwc::SA_ALL,
                                      nwc::IM_NAME, info),
              NoSearchRights);
    EXPECT_EQ(w.ents().createDirectory(h, root, "_NETWARE", 0xFF), NoSearchRights);
    // The refused addTrustee calls above must not have stored anything.
    EXPECT_TRUE(w.trustees("FS1", "SYS:_NETWARE").isEmpty());
}

// Bob's rights on SYS:DOCS\Sub against what a change asks for.
struct ModifyCase
{
    std::uint16_t rights;
    std::uint32_t modifyMask;
    nwc::Completion rc;
};

void PrintTo(const ModifyCase &c, std::ostream *os)
{
    labtest::printPlain(
        os, {"rights" + std::to_string(c.rights), "mask" + std::to_string(c.modifyMask)});
}

class LabModifyDosInfo : public ::testing::TestWithParam<ModifyCase>
{
};

TEST_P(LabModifyDosInfo, EachChangeNeedsItsRight)
{
    const ModifyCase &c = GetParam();
    Docs w;
    w.trustee("FS1", "SYS:DOCS\\Sub", Bob, c.rights);
    // Read from the world before the request, so that the effect can be judged apart from the
    // completion code.
    const lab::server::fs::Entry before = w.entry("FS1", "SYS:DOCS\\Sub");
    // All fields are filled with values for the change whatever the mask says; modifyMask alone
    // picks which of them count. Any one that is applied shows up in the comparison below.
    nwc::ModifyDosInfo info;
    info.attributes = nwc::FA_DIRECTORY | nwc::FA_DELETE_INHIBIT;
    info.modifyDate = 0x2A21;
    info.creatorId = w.idOn("FS1", Bob);
    info.inheritanceRevokeMask = nwc::TR_WRITE;
    info.maximumSpace = 64;
    // SUB is in capitals because the path is read as a DOS name, which matches exactly.
    EXPECT_EQ(w.ents().modifyDosInfo(w.as(Bob), 0, "SYS:DOCS\\SUB", nwc::NsDos, nwc::SA_DIRECTORIES,
                                     c.modifyMask, info),
              c.rc);

    const lab::server::fs::Entry after = w.entry("FS1", "SYS:DOCS\\Sub");
    auto fields = [](const lab::server::fs::Entry &e) {
        return std::tuple(e.attributes, e.modifyDate, e.creator, e.inheritedRightsMask,
                          e.spaceLimit);
    };
    // A change must be visible exactly when the request succeeds. For the case that asks for the
    // rights mask and the attributes with Access control alone, this means the permitted half is
    // not applied either: rights for the whole mask have to be checked before anything is written.
    EXPECT_EQ(fields(after) != fields(before), c.rc == Success);
}

// Attributes and dates need Modify, the inherited rights mask needs Access control, and creator
// and space limit need Supervisor. TR_NORMAL holds Modify and Access control but not Supervisor,
// so it fails for the last two. Modify does not stand in for Access control, nor the other way
// round.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabModifyDosInfo,
    ::testing::Values(
        ModifyCase{nwc::TR_MODIFY, nwc::DM_ATTRIBUTES, Success},
        ModifyCase{nwc::TR_MODIFY, nwc::DM_MODIFY_DATE, Success},
        ModifyCase{nwc::TR_NORMAL & ~nwc::TR_MODIFY, nwc::DM_ATTRIBUTES, NoModifyRights},
        ModifyCase{nwc::TR_NORMAL, nwc::DM_CREATOR_ID, NoModifyRights},
        ModifyCase{nwc::TR_SUPERVISOR, nwc::DM_CREATOR_ID, Success},
        ModifyCase{nwc::TR_NORMAL, nwc::DM_MAXIMUM_SPACE, NoModifyRights},
        ModifyCase{nwc::TR_SUPERVISOR, nwc::DM_MAXIMUM_SPACE, Success},
        ModifyCase{nwc::TR_MODIFY, nwc::DM_INHERITED_RIGHTS_MASK, NoModifyRights},
        ModifyCase{nwc::TR_ACCESS_CONTROL, nwc::DM_INHERITED_RIGHTS_MASK, Success},
        ModifyCase{nwc::TR_ACCESS_CONTROL, nwc::DM_INHERITED_RIGHTS_MASK | nwc::DM_ATTRIBUTES,
                   NoModifyRights}));

TEST(LabModifyDosInfo, FindsEntriesAsLookupsDo)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    nwc::ModifyDosInfo info;
    info.attributes = nwc::FA_READ_ONLY;
    // Even Admin gets InvalidPath: search attributes decide whether the entry is found, before
    // rights come into it.
    EXPECT_EQ(w.ents().modifyDosInfo(h, 0, "SYS:DOCS\\HIDDEN.DAT", nwc::NsDos, 0,
                                     nwc::DM_ATTRIBUTES, info),
              InvalidPath);
    EXPECT_EQ(
        w.ents().modifyDosInfo(h, 0, "SYS:DOCS\\Sub", nwc::NsLong, 0, nwc::DM_ATTRIBUTES, info),
        InvalidPath);
    ASSERT_EQ(w.ents().modifyDosInfo(h, 0, "SYS:DOCS\\HIDDEN.DAT", nwc::NsDos, nwc::SA_HIDDEN,
                                     nwc::DM_ATTRIBUTES, info),
              Success);
    // The low byte must be exactly read-only, so the hidden bit is gone. Written attributes
    // replace the old ones and are not merged with them.
    EXPECT_EQ(w.entry("FS1", "SYS:DOCS\\HIDDEN.DAT").attributes & 0xFF, nwc::FA_READ_ONLY);
}

struct RightsCase
{
    const char *user;
    const char *path;
    nwc::Completion rc;
    std::uint16_t rights;
};

void PrintTo(const RightsCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.user, c.path});
}

class LabEffectiveRights : public ::testing::TestWithParam<RightsCase>
{
};

// Bob has File scan on SYS:DOCS and nothing on SYS: itself; DOCS\Sub masks everything.
TEST_P(LabEffectiveRights, RightsOrNoSearchRightsWhereTheUserCannotSeeTheEntry)
{
    const RightsCase &c = GetParam();
    Docs w;
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_FILE_SCAN | nwc::TR_READ);
    w.inheritedRightsMask("FS1", "SYS:DOCS\\Sub", 0);
    w.dir("FS1", "SYS:OTHER\\DEEP");
    // A marker that no case expects as rights. On failure it must still be there, which shows that
    // the output is left alone.
    std::uint16_t rights = 0xDEAD;
    EXPECT_EQ(w.ents().getEffectiveRights(w.as(c.user), 0, c.path, rights), c.rc);
    EXPECT_EQ(rights, c.rc == Success ? c.rights : 0xDEAD);
}

// Bob may list DOCS, so Sub answers Success with no rights, as its mask stops what he would
// inherit, and a missing name there is InvalidPath. Under SYS: and OTHER he gets NoSearchRights
// instead. Admin keeps all rights on Sub in spite of its empty mask, since Supervisor is not held
// back by one.
INSTANTIATE_TEST_SUITE_P(Lab, LabEffectiveRights,
                         ::testing::Values(RightsCase{Admin, "SYS:", Success, nwc::TR_ALL},
                                           RightsCase{Admin, "SYS:DOCS\\Sub", Success, nwc::TR_ALL},
                                           RightsCase{Bob, "SYS:", NoSearchRights, 0},
                                           RightsCase{Bob, "SYS:DOCS", Success,
                                                      nwc::TR_FILE_SCAN | nwc::TR_READ},
                                           RightsCase{Bob, "SYS:DOCS\\PLAIN.TXT", Success,
                                                      nwc::TR_FILE_SCAN | nwc::TR_READ},
                                           RightsCase{Bob, "SYS:DOCS\\Sub", Success, 0},
                                           RightsCase{Bob, "SYS:OTHER\\DEEP", NoSearchRights, 0},
                                           RightsCase{Bob, "SYS:DOCS\\NOPE", InvalidPath, 0}));

TEST(LabTrustees, PagedByTwentyThenInvalidPath)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    QList<nwc::ObjectId> added;
    // Adds 45 assignments, from 0x1001 to 0x1001 + 44 inclusive, with ids that the test ties to no
    // user.
    for (nwc::ObjectId id = 0x1001; id <= 0x1001 + 44; ++id) {
        ASSERT_EQ(w.ents().addTrustee(h, 0, "SYS:DOCS", id, nwc::TR_READ), Success);
        added.append(id);
    }
    // Zero starts the listing, and each call moves the value on to the next batch. It has to be
    // set back to zero before another path is listed, as is done below.
    std::uint32_t iteration = 0;
    nwc::TrusteeBatch batch;
    QList<nwc::ObjectId> seen;
    QList<qsizetype> sizes;
    nwc::Completion rc = Success;
    while ((rc = w.ents().scanTrustees(h, 0, "SYS:DOCS", iteration, batch)) == Success &&
           sizes.size() < 10) {
        sizes.append(batch.trustees.size());
        for (const nwc::TrusteeSlot &t : batch.trustees) {
            seen.append(t.objectId);
            EXPECT_EQ(t.rights, nwc::TR_READ);
        }
    }
    // Here InvalidPath means that there are no more trustees, not that the path is bad. A
    // directory without trustees gives it on the very first call, as Sub does below.
    EXPECT_EQ(rc, InvalidPath);
    EXPECT_EQ(sizes, (QList<qsizetype>{20, 20, 5}));
    // Only the ids gathered need sorting: added was filled in rising order.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, added);

    iteration = 0;
    EXPECT_EQ(w.ents().scanTrustees(h, 0, "SYS:DOCS\\Sub", iteration, batch), InvalidPath);
}

TEST(LabTrustees, ChangesNeedAccessControl)
{
    Docs w;
    const nwc::ObjectId joe = 0x2002;
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_NORMAL & ~nwc::TR_ACCESS_CONTROL);
    const nwc::ConnHandle bob = w.as(Bob);
    EXPECT_EQ(w.ents().addTrustee(bob, 0, "SYS:DOCS", joe, nwc::TR_READ), NoModifyRights);
    // Without Access control Bob may not even remove his own assignment.
    EXPECT_EQ(w.ents().deleteTrustee(bob, 0, "SYS:DOCS", w.idOn("FS1", Bob)), NoModifyRights);
    EXPECT_EQ(w.trustees("FS1", "SYS:DOCS").size(), 1);

    // A second assignment for the same user replaces the first. That is why the count after adding
    // joe is two and not three. It also leaves Bob with Access control and nothing else, which
    // must be enough for the changes below.
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_ACCESS_CONTROL);
    ASSERT_EQ(w.ents().addTrustee(bob, 0, "SYS:DOCS", joe, nwc::TR_READ), Success);
    EXPECT_EQ(w.trustees("FS1", "SYS:DOCS").size(), 2);
    ASSERT_EQ(w.ents().deleteTrustee(bob, 0, "SYS:DOCS", joe), Success);
    // Deleting an assignment that is already gone is an error of its own, not a silent success.
    EXPECT_EQ(w.ents().deleteTrustee(bob, 0, "SYS:DOCS", joe), RightsNotFound);
    EXPECT_EQ(w.trustees("FS1", "SYS:DOCS").size(), 1);
}

// Access control lets a user give every right but Supervisor: BOB, with all rights but
// Supervisor on his folder as a user has on a home, may neither give Supervisor (to himself or
// another) nor take it from an assignment that holds it, nor turn the inherited rights mask's
// Supervisor bit. Holding Supervisor, he may do each.
TEST(LabTrustees, OnlyASupervisorGivesOrTakesSupervisor)
{
    const nwc::ObjectId joe = 0x2002;
    const nwc::ObjectId Boss = 1; // stands for BOSS, whose id the world gives
    enum Kind { Add, Remove, Mask };
    const struct
    {
        const char *what;
        Kind kind;
        nwc::ObjectId object; // 0: BOB
        std::uint16_t rights; // given, or for Mask the bits revoked (Supervisor) or granted
    } cases[] = {
        {"himself Supervisor", Add, 0, nwc::TR_SUPERVISOR | nwc::TR_READ},
        {"another Supervisor", Add, joe, nwc::TR_SUPERVISOR | nwc::TR_READ},
        {"Supervisor taken from an assignment", Add, Boss, nwc::TR_NORMAL},
        {"an assignment with Supervisor removed", Remove, Boss, 0},
        {"Supervisor revoked from the mask", Mask, 0, 0},
    };
    // Each case runs twice, once with Bob holding TR_NORMAL and once with TR_ALL. Every run builds
    // its own world, because a permitted change alters the trustees or the mask that the next run
    // would start from.
    for (const auto &c : cases) {
        for (const std::uint16_t held : {nwc::TR_NORMAL, nwc::TR_ALL}) {
            SCOPED_TRACE(std::string(c.what) + (held == nwc::TR_ALL ? " by a Supervisor" : ""));
            Docs w;
            w.trustee("FS1", "SYS:DOCS\\Sub", Bob, held);
            const nwc::ObjectId bobId = w.idOn("FS1", Bob);
            // Another user's assignment that holds Supervisor.
            w.user("ORVEK", "CN=BOSS.O=ORVEK", "pw");
            w.trustee("FS1", "SYS:DOCS\\Sub", "CN=BOSS.O=ORVEK", nwc::TR_ALL);
            const nwc::ObjectId boss = w.idOn("FS1", "CN=BOSS.O=ORVEK");
            const auto trusteesBefore = w.trustees("FS1", "SYS:DOCS\\Sub");
            const std::uint16_t maskBefore = w.entry("FS1", "SYS:DOCS\\Sub").inheritedRightsMask;
            const nwc::ConnHandle bob = w.as(Bob);
            nwc::Completion rc = Success;
            // The table is written before any world exists, so it cannot hold real ids. 0 becomes
            // Bob's id and the Boss marker the id this world gave BOSS; joe's 0x2002 passes
            // through as it is.
            const nwc::ObjectId object = c.object == 0 ? bobId : c.object == Boss ? boss : c.object;
            switch (c.kind) {
            case Add:
                // Also covers the case where TR_NORMAL is given to BOSS, who holds everything. The
                // new value would replace the old and so drop Supervisor, which counts as taking
                // it away even though the rights asked for do not contain it.
                rc = w.ents().addTrustee(bob, 0, "SYS:DOCS\\Sub", object, c.rights);
                break;
            case Remove:
                rc = w.ents().deleteTrustee(bob, 0, "SYS:DOCS\\Sub", object);
                break;
            case Mask: {
                nwc::ModifyDosInfo info;
                info.inheritanceRevokeMask = nwc::TR_SUPERVISOR;
                rc =
                    w.ents().modifyDosInfo(bob, 0, "SYS:DOCS\\SUB", nwc::NsDos, nwc::SA_DIRECTORIES,
                                           nwc::DM_INHERITED_RIGHTS_MASK, info);
                break;
            }
            }
            const auto trusteesAfter = w.trustees("FS1", "SYS:DOCS\\Sub");
            // Compares object and rights alone. std::equal with both end iterators also notices a
            // different number of assignments, but it does depend on both lists coming in the same
            // order.
            const auto same = [](const auto &a, const auto &b) {
                return a.object == b.object && a.rights == b.rights;
            };
            const bool changed = !std::equal(trusteesBefore.begin(), trusteesBefore.end(),
                                             trusteesAfter.begin(), trusteesAfter.end(), same) ||
                                 w.entry("FS1", "SYS:DOCS\\Sub").inheritedRightsMask != maskBefore;
            // Read after the attempt, as a change could reach Bob's own rights. After a refusal
            // they must be exactly TR_NORMAL. They are not compared when he holds Supervisor,
            // since the first case then cuts his own assignment down to Supervisor and Read.
            std::uint16_t rights = 0;
            ASSERT_EQ(w.ents().getEffectiveRights(bob, 0, "SYS:DOCS\\Sub", rights), Success);
            if (held == nwc::TR_ALL) {
                EXPECT_EQ(rc, Success);
                EXPECT_TRUE(changed);
            } else {
                EXPECT_EQ(rc, NoModifyRights);
                EXPECT_FALSE(changed);
                EXPECT_EQ(rights, nwc::TR_NORMAL);
            }
        }
    }
}

TEST(LabCreateDirectory, NeedsCreateAndAFreeName)
{
    Docs w;
    const nwc::ConnHandle bob = w.as(Bob);
    EXPECT_EQ(w.ents().createDirectory(bob, 0, "SYS:DOCS\\New", 0xFF), NoCreateRights);
    // Create alone is enough, both for making the directory and for opening the handle it is made
    // through.
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_CREATE);
    const nwc::DirHandle d = w.dirHandle(bob, "SYS:DOCS");
    ASSERT_EQ(w.ents().createDirectory(bob, d, "New Folder", 0xFF), Success);
    // The new directory belongs to the user who asked for it.
    EXPECT_EQ(w.entry("FS1", "SYS:DOCS\\New Folder").creator, w.idOn("FS1", Bob));
    // A name is taken if it differs only in case, and a file blocks a directory of the same name
    // just as another directory does.
    for (const char *taken : {"new folder", "SUB", "PLAIN.TXT"})
        EXPECT_EQ(w.ents().createDirectory(bob, d, taken, 0xFF), FileExists) << taken;
    // A missing parent is InvalidPath, not a lack of rights, although Bob has been given nothing
    // outside DOCS. A bare volume names no new directory and gets the same answer.
    EXPECT_EQ(w.ents().createDirectory(bob, 0, "SYS:NOPE\\NEW", 0xFF), InvalidPath);
    EXPECT_EQ(w.ents().createDirectory(bob, 0, "SYS:", 0xFF), InvalidPath);
}

TEST(LabDirSpaceLimits, TheDirectoryThenEachLimitedParent)
{
    Docs w;
    w.dir("FS1", "SYS:A\\B\\C");
    w.spaceLimit("FS1", "SYS:A", 1000);
    w.spaceLimit("FS1", "SYS:A\\B\\C", 50);
    w.file("FS1", "SYS:A\\B\\C\\BIG.DAT", QByteArray(10000, 'x')); // three 4 KB blocks
    const nwc::ConnHandle h = w.as(Bob);
    QList<nwc::SpaceLimit> limits;
    // Turns the list into tuples so that a whole result can be compared at once, order included.
    auto levels = [&](const QList<nwc::SpaceLimit> &found) {
        QList<std::tuple<int, std::uint32_t, std::uint32_t>> out;
        for (const nwc::SpaceLimit &l : found)
            out.append({l.level, l.max, l.current});
        return out;
    };
    // Levels count upwards from the handle's directory: C is 0 and A, two steps up, is 2. B has no
    // limit and is left out. BIG.DAT lies below both, so each reports its three blocks as in use.
    ASSERT_EQ(w.ents().getDirSpaceLimits(h, w.dirHandle(h, "SYS:A\\B\\C"), limits), Success);
    EXPECT_EQ(levels(limits),
              (QList<std::tuple<int, std::uint32_t, std::uint32_t>>{{0, 50, 3}, {2, 1000, 3}}));
    // Asked from B, the directory itself is still listed first, as level 0 with NoSpaceLimit,
    // though it has no limit of its own. A is now one step up. C's limit does not appear, because
    // the listing goes only upwards.
    ASSERT_EQ(w.ents().getDirSpaceLimits(h, w.dirHandle(h, "SYS:A\\B"), limits), Success);
    EXPECT_EQ(levels(limits), (QList<std::tuple<int, std::uint32_t, std::uint32_t>>{
                                  {0, nwc::NoSpaceLimit, 3}, {1, 1000, 3}}));
    EXPECT_EQ(w.ents().getDirSpaceLimits(h, 0, limits), BadDirectoryHandle);
}

TEST(LabDirSpaceLimits, NoLimitIsWrittenAsZeroOrAsANegativeValue)
{
    Docs w;
    w.dir("FS1", "SYS:A");
    const nwc::ConnHandle h = w.as(Admin);
    // A limit of 0 or one with the top bit set, negative when read as signed, is stored as 0,
    // meaning none, and so is NoSpaceLimit itself. Reading it back through the listing gives
    // NoSpaceLimit, not the 0 that is stored.
    const struct
    {
        std::uint32_t written;
        std::uint32_t kept; // what the entry holds, 0 for none
        std::uint32_t read; // the directory's own level as listed
    } cases[] = {{100, 100, 100},
                 {0, 0, nwc::NoSpaceLimit},
                 {0xFFFFFFFF, 0, nwc::NoSpaceLimit},
                 {0x80000000, 0, nwc::NoSpaceLimit},
                 {nwc::NoSpaceLimit, 0, nwc::NoSpaceLimit}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        // Puts a real limit in place before each case, so a stored 0 proves that the write removed
        // it and not that it was never there.
        w.spaceLimit("FS1", "SYS:A", 7);
        nwc::ModifyDosInfo info;
        info.maximumSpace = c.written;
        ASSERT_EQ(w.ents().modifyDosInfo(h, 0, "SYS:A", nwc::NsDos, nwc::SA_ALL,
                                         nwc::DM_MAXIMUM_SPACE, info),
                  Success);
        EXPECT_EQ(w.entry("FS1", "SYS:A").spaceLimit, c.kept);
        QList<nwc::SpaceLimit> limits;
        ASSERT_EQ(w.ents().getDirSpaceLimits(h, w.dirHandle(h, "SYS:A"), limits), Success);
        // Must stop the test here, since first() on an empty list is undefined.
        ASSERT_FALSE(limits.isEmpty());
        EXPECT_EQ(limits.first().max, c.read);
    }
}

TEST(LabEntryPaths, FullPathsAndNamesInAnotherNameSpace)
{
    Docs w;
    w.file("FS1", "SYS:DOCS\\Sub\\Long Name.txt", {}, {.dosName = "LONGNAME.TXT"});
    const nwc::ConnHandle h = w.as(Admin);
    QByteArray out;
    ASSERT_EQ(w.ents().getNSPath(h, 0, "SYS:DOCS\\SUB", nwc::PathKind::Directory, nwc::NsDos,
                                 nwc::NsLong, 255, out),
              Success);
    EXPECT_EQ(out, QByteArray("SYS:DOCS\\Sub"));
    // With PathKind::File the last part is taken as a file and left out of the result, so what
    // comes back is its directory. The path is found in any case because it is read as a long one.
    ASSERT_EQ(w.ents().getNSPath(h, 0, "SYS:docs\\sub\\long name.txt", nwc::PathKind::File,
                                 nwc::NsLong, nwc::NsDos, 255, out),
              Success);
    EXPECT_EQ(out, QByteArray("SYS:DOCS\\SUB"));
    // The limit is one short: "SYS:DOCS\Sub" has 12 characters and 11 are allowed. The request
    // fails and does not hand back a shortened path.
    EXPECT_EQ(w.ents().getNSPath(h, 0, "SYS:DOCS\\SUB", nwc::PathKind::Directory, nwc::NsDos,
                                 nwc::NsLong, 11, out),
              BufferTooSmall);
    ASSERT_EQ(w.ents().getNameInNameSpace(h, 0, "SYS:DOCS\\SUB\\LONGNAME.TXT", nwc::NsDos,
                                          nwc::NsLong, 255, out),
              Success);
    EXPECT_EQ(out, QByteArray("Long Name.txt"));
    EXPECT_EQ(w.ents().getNameInNameSpace(h, 0, "SYS:DOCS\\SUB\\LONGNAME.TXT", nwc::NsDos,
                                          nwc::NsLong, 5, out),
              BufferTooSmall);
}

TEST(LabEntries, InjectedFaultsAnswerBeforeTheLabIsRead)
{
    Docs w;
    const nwc::ConnHandle h = w.as(Admin);
    // Sets the second getNSEntryInfo call, and just that one, to fail. The first and third calls
    // below must succeed.
    w.calls().failOn("getNSEntryInfo", ServerBusy, 2);
    nwc::EntryInfo info;
    EXPECT_EQ(w.lookup(h, "SYS:DOCS\\PLAIN.TXT", 0, &info), Success);
    // Clears what the first lookup filled in. Otherwise its name would still be there after the
    // failed call and the check for an empty name would mean nothing.
    info = {};
    EXPECT_EQ(w.lookup(h, "SYS:DOCS\\PLAIN.TXT", 0, &info), ServerBusy);
    EXPECT_TRUE(info.name.isEmpty());
    EXPECT_EQ(w.lookup(h, "SYS:DOCS\\PLAIN.TXT", 0, &info), Success);
    // The call that was made to fail counts as well, so the total is three and not two.
    EXPECT_EQ(w.calls().count("getNSEntryInfo"), 3);
}

} // namespace
