/*
 * Checks the volume helpers from small string work up to calls that change a server. The first
 * three tests are plain table tests on path strings and need no connection. The others run against
 * a simulated network whose trees, servers, volumes and users are built in fixture constructors,
 * and they compare results together with the calls recorded by the instrumentation. Call counters
 * are reset at the end of the set-up, so a test sees its own calls and can prove that connection
 * and directory handles were given back. Faults are injected by call name to reach the error
 * paths, where helpers either raise TNWException or answer with a fallback value.
 */
#include "LibraryWorld.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"

#include <gtest/gtest.h>

using namespace nw;

// The join puts one backslash between the parts unless the directory is empty or already ends in a
// colon, slash or backslash, and it drops one leading backslash of the name. Only one is dropped:
// a name starting with two keeps the second, so SYS:PUBLIC and \\X give SYS:PUBLIC\\X. An empty
// directory returns the name untouched, and an empty name adds no separator.
TEST(VolPaths, JoinPath)
{
    struct Case
    {
        const char *dir, *name, *joined;
    } cases[] = {
        {"", "X", "X"},
        {"", "\\X", "\\X"},
        {"SYS:", "\\PUBLIC", "SYS:PUBLIC"},
        {"SYS:", "PUBLIC", "SYS:PUBLIC"},
        {"SYS:PUBLIC", "X", "SYS:PUBLIC\\X"},
        {"SYS:PUBLIC", "\\X", "SYS:PUBLIC\\X"},
        {"SYS:PUBLIC", "", "SYS:PUBLIC"},
        {"SYS:PUBLIC\\", "X", "SYS:PUBLIC\\X"},
        {"SYS:PUBLIC\\", "\\X", "SYS:PUBLIC\\X"},
        {"FS1/", "SYS:X", "FS1/SYS:X"},
        {"SYS:PUBLIC", "\\\\X", "SYS:PUBLIC\\\\X"},
    };
    for (const Case &c : cases) {
        // The byte array and the QString overload run on the same rows, so their rules must stay
        // the same.
        EXPECT_EQ(JoinPath(QByteArray(c.dir), QByteArray(c.name)), QByteArray(c.joined))
            << c.dir << " + " << c.name;
        EXPECT_EQ(JoinPath(QString::fromLatin1(c.dir), QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.joined))
            << c.dir << " + " << c.name;
    }
}

// The volume part runs through the first colon and keeps it; without a colon it is empty. The
// parent is cut at the last backslash or colon, whichever comes later: the backslash goes, the
// colon stays. So FS1/SYS:A\B:C has the volume part FS1/SYS: but the parent FS1/SYS:A\B:. A
// trailing backslash counts as the cut, which makes SYS:PUBLIC the parent of SYS:PUBLIC\, and a
// bare volume has no parent.
TEST(VolPaths, ExtractVolumePartAndParentDir)
{
    struct Case
    {
        const char *path, *volume, *parent;
    } cases[] = {
        {"SYS:PUBLIC\\X", "SYS:", "SYS:PUBLIC"},
        {"SYS:PUBLIC", "SYS:", "SYS:"},
        {"SYS:", "SYS:", ""},
        {"SYS:PUBLIC\\", "SYS:", "SYS:PUBLIC"},
        {"PUBLIC", "", ""},
        {"\\X", "", ""},
        {"PUBLIC\\X", "", "PUBLIC"},
        {"FS1/SYS:A\\B:C", "FS1/SYS:", "FS1/SYS:A\\B:"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExtractVolumePart(c.path), QByteArray(c.volume)) << c.path;
        EXPECT_EQ(ExtractParentDir(c.path), QByteArray(c.parent)) << c.path;
    }
}

// Everything through the colon, a server part included, gives way to the drive letter, and exactly
// one backslash follows it whether or not the path had one there. A trailing backslash further on
// is kept, and a path without a volume is taken as starting at the root of the drive.
TEST(VolPaths, VolPathToDrivePath)
{
    struct Case
    {
        const char *path, *drivePath;
    } cases[] = {
        {"SYS:PUBLIC\\X", "H:\\PUBLIC\\X"},
        {"SYS:\\PUBLIC\\X", "H:\\PUBLIC\\X"},
        {"SYS:", "H:\\"},
        {"SYS:\\", "H:\\"},
        {"SYS:PUBLIC\\", "H:\\PUBLIC\\"},
        {"PUBLIC\\X", "H:\\PUBLIC\\X"},
        {"FS1/SYS:PUBLIC", "H:\\PUBLIC"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VolPathToDrivePath(QString::fromLatin1(c.path), QLatin1Char('H')),
                  QString::fromLatin1(c.drivePath))
            << c.path;
}

namespace {

// One NDS server FS1 with the workstation logged in as the tree's ADMIN, and BOB, who holds
// no rights anywhere unless a test grants them.
class VolTest : public LibraryTest
{
protected:
    VolTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        handle = world.handle(fs1);
        // Logging in and getting the handle may make calls of their own. Clearing the counters
        // last keeps them out of the balance that expectNoHandleLeft checks.
        world.calls().resetCounts();
    }

    // Every connection handle the library opened, by reference or through a path parser,
    // is closed again; refusedParses: parser calls that opened none.
    void expectNoHandleLeft(int refusedParses = 0)
    {
        // The balance covers what was counted since the last resetCounts, so a test must not reset
        // the counters while a handle is still open. Parser calls that are refused are counted as
        // well but have nothing to close, hence the subtraction.
        const lab::client::Instrumentation &calls = world.calls();
        EXPECT_EQ(calls.count("openConnByReference") + calls.count("parseServerPath") +
                      calls.count("parseNetWarePath") - refusedParses,
                  calls.count("closeConnHandle"));
    }

    nwc::ConnRef fs1 = 0;
    nwc::ConnHandle handle = 0;
};

QString Text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

// A bare volume gives the share without a trailing backslash, whereas BuildUNCPath adds one. The
// input is bytes in the server's character set and the result is text, so byte 0x82 has to come
// out as é.
TEST_F(VolTest, VolPathToUNC)
{
    struct Case
    {
        QByteArray path;
        QString unc;
    } cases[] = {
        {"SYS:PUBLIC\\X", Text("\\\\FS1\\SYS\\PUBLIC\\X")},
        {"SYS:", Text("\\\\FS1\\SYS")},
        {"SYS:\\PUBLIC", Text("\\\\FS1\\SYS\\PUBLIC")},
        {"SYS:PUBLIC\\", Text("\\\\FS1\\SYS\\PUBLIC\\")},
        {"PUBLIC\\X", Text("PUBLIC\\X")},
        {"SYS:CAF\x82\\LONG NAME", QStringLiteral(u"\\\\FS1\\SYS\\CAFé\\LONG NAME")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VolPathToUNC(fs1, c.path), c.unc) << c.path.constData();
    // Reference 0 gives an empty string here, while BuildUNCPath and PathToUNC hand the path back
    // for a zero handle or reference.
    EXPECT_EQ(VolPathToUNC(0, "SYS:PUBLIC"), QString());
    expectNoHandleLeft();
}

// The server name is taken from the connection handle, never from the path, so OTHER/SYS: still
// ends up on FS1. Drive paths and paths already in UNC form pass through unchanged.
TEST_F(VolTest, BuildUNCPath)
{
    struct Case
    {
        QString path, unc;
    } cases[] = {
        {Text("SYS:"), Text("\\\\FS1\\SYS\\")},
        {Text("SYS:PUBLIC\\X"), Text("\\\\FS1\\SYS\\PUBLIC\\X")},
        {Text("SYS:\\PUBLIC"), Text("\\\\FS1\\SYS\\PUBLIC")},
        {Text("SYS:PUBLIC\\"), Text("\\\\FS1\\SYS\\PUBLIC\\")},
        {Text("SYS:Long Folder Name\\Report for March.txt"),
         Text("\\\\FS1\\SYS\\Long Folder Name\\Report for March.txt")},
        // The server part gives way to the handle's server.
        {Text("FS1/SYS:PUBLIC"), Text("\\\\FS1\\SYS\\PUBLIC")},
        {Text("OTHER/SYS:"), Text("\\\\FS1\\SYS\\")},
        {QStringLiteral(u"SYS:CAFé"), QStringLiteral(u"\\\\FS1\\SYS\\CAFé")},
        {Text("C:\\X"), Text("C:\\X")},
        {Text("\\\\FS2\\VOL1\\X"), Text("\\\\FS2\\VOL1\\X")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildUNCPath(handle, c.path), c.unc) << c.path.toStdString();
    EXPECT_EQ(BuildUNCPath(0, Text("SYS:PUBLIC")), Text("SYS:PUBLIC"));
}

// Here a server part in the path counts: FS9 cannot be reached, so its path comes back as given
// instead of being moved to FS1. The two forms of a bare volume differ: SYS: ends in a backslash,
// FS1/SYS: does not. A slash inside a UNC path must not be mistaken for the end of a server name.
TEST_F(VolTest, PathToUNC)
{
    struct Case
    {
        QString path, unc;
    } cases[] = {
        {Text("SYS:"), Text("\\\\FS1\\SYS\\")},
        {Text("SYS:PUBLIC\\X"), Text("\\\\FS1\\SYS\\PUBLIC\\X")},
        {Text("FS1/SYS:PUBLIC"), Text("\\\\FS1\\SYS\\PUBLIC")},
        {Text("FS1/SYS:"), Text("\\\\FS1\\SYS")},
        {QStringLiteral(u"FS1/SYS:CAFé\\X"), QStringLiteral(u"\\\\FS1\\SYS\\CAFé\\X")},
        {Text("FS9/SYS:PUBLIC"), Text("FS9/SYS:PUBLIC")},
        {Text("C:\\X"), Text("C:\\X")},
        {Text("\\\\FS1\\SYS\\A/B"), Text("\\\\FS1\\SYS\\A/B")},
    };
    for (const Case &c : cases) {
        // The variant by reference and the one by handle must agree on every row.
        EXPECT_EQ(PathToUNC(fs1, c.path), c.unc) << c.path.toStdString();
        EXPECT_EQ(PathToUNCH(handle, c.path), c.unc) << c.path.toStdString();
    }
    EXPECT_EQ(PathToUNC(0, Text("SYS:PUBLIC")), Text("SYS:PUBLIC"));
    // The FS9 row is refused twice, once for each variant, which makes the two parses that opened
    // no handle.
    expectNoHandleLeft(2);
}

TEST_F(VolTest, UNCFormsKeepTheInputWhenTheServerCannotBeNamed)
{
    // The connection still opens, but asking for the server's name fails, so no UNC form can be
    // built.
    world.calls().failAlways("getConnHandleInfo", nwc::cc::InvalidConnection);
    EXPECT_EQ(VolPathToUNC(fs1, "SYS:PUBLIC\\X"), Text("SYS:PUBLIC\\X"));
    // Even when the path is kept, its bytes are converted to text: 0x82 becomes é.
    EXPECT_EQ(VolPathToUNC(fs1, "SYS:CAF\x82"), QStringLiteral(u"SYS:CAFé"));
    EXPECT_EQ(BuildUNCPath(handle, Text("SYS:PUBLIC")), Text("SYS:PUBLIC"));
    EXPECT_EQ(PathToUNC(fs1, Text("SYS:")), Text("SYS:"));
    // The handle opened before the failed query has to be closed on this way out too.
    expectNoHandleLeft();
}

TEST_F(VolTest, GetNetWarePath)
{
    world.dir("FS1", "SYS:PUBLIC")
        .volume({.server = "FS1", .name = "DOSVOL", .longNameSpace = false})
        .dir("FS1", "DOSVOL:APPS");
    nwc::WorkstationFiles &files = world.client().workstationFiles();
    // The table relies on both mappings, so the test stops here if one fails. The lower-case
    // directory shows that results carry the name as the server holds it, SYS:PUBLIC.
    ASSERT_EQ(files.mapDrive(QLatin1Char('H'), handle, "SYS:public"), 0);
    ASSERT_EQ(files.mapDrive(QLatin1Char('D'), handle, "DOSVOL:APPS"), 0);

    struct Case
    {
        QString path;
        QByteArray volumePath;
    } cases[] = {
        {Text("H:\\Mixed Case\\x.txt"), "SYS:PUBLIC\\Mixed Case\\x.txt"},
        {QStringLiteral(u"h:\\Café"), "SYS:PUBLIC\\Caf\x82"},
        {Text("H:\\"), "SYS:PUBLIC"},
        {Text("\\\\FS1\\SYS\\PUBLIC\\X"), "SYS:PUBLIC\\X"},
        // Without the long name space the server keeps names in capitals.
        {Text("D:\\tools\\run.exe"), "DOSVOL:APPS\\TOOLS\\RUN.EXE"},
        {QStringLiteral(u"D:\\café"), "DOSVOL:APPS\\CAF\x90"},
        {Text("K:\\X"), ""},
        {Text("C:\\X"), ""},
        {Text("\\\\FS9\\SYS\\X"), ""},
        // No volume, or one the server does not have.
        {Text("\\\\FS1"), ""},
        {Text("\\\\FS1\\"), ""},
        {Text("\\\\FS1\\NOVOL\\X"), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetNetWarePath(c.path), c.volumePath) << c.path.toStdString();
    // The six refused parses match the six rows with an empty answer.
    expectNoHandleLeft(6);
}

// Finding the name space of a path falls back to DOS when the volume is unknown, missing from the
// path, or the path is empty, so callers get a usable value in place of an error. Volume names
// match without regard to case.
TEST_F(VolTest, NameSpacesOfVolumesAndPaths)
{
    world.volume({.server = "FS1", .name = "DOSVOL", .longNameSpace = false});
    struct Case
    {
        QByteArray path;
        std::uint8_t nameSpace;
    } cases[] = {
        {"SYS:PUBLIC\\X", nwc::NsLong}, {"sys:", nwc::NsLong},     {"DOSVOL:APPS", nwc::NsDos},
        {"NOVOL:X", nwc::NsDos},        {"PUBLIC\\X", nwc::NsDos}, {"", nwc::NsDos},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetPathNameSpace(handle, c.path), c.nameSpace) << c.path.constData();

    // The volume name is accepted with its colon here and without it further down.
    EXPECT_TRUE(IsNameSpaceLoaded(handle, "DOSVOL:", nwc::NsDos));
    EXPECT_FALSE(IsNameSpaceLoaded(handle, "DOSVOL", nwc::NsLong));
    EXPECT_TRUE(IsNameSpaceLoadedByRef(fs1, "SYS", nwc::NsLong));
    EXPECT_FALSE(IsNameSpaceLoadedByRef(fs1, "SYS", nwc::NsMac));
    // Reference 0 answers false instead of raising.
    EXPECT_FALSE(IsNameSpaceLoadedByRef(0, "SYS", nwc::NsDos));
    expectNoHandleLeft();
}

// The first try asks for a handle in the long name space. Where the volume lacks it, one plain
// allocation follows, so plainCalls is 1 for DOSVOL and 0 for SYS.
TEST_F(VolTest, AllocDirHandleFallsBackToAPlainHandleWithoutLongNames)
{
    world.volume({.server = "FS1", .name = "DOSVOL", .longNameSpace = false})
        .dir("FS1", "DOSVOL:APPS")
        .dir("FS1", "SYS:Long Folder Name", {.dosName = "LONGFOLD"});
    nwc::Entries &entries = world.client().entries();
    struct Case
    {
        QByteArray path, dirName;
        int plainCalls;
    } cases[] = {{"DOSVOL:APPS", "APPS", 1}, {"SYS:long folder name", "LONGFOLD", 0}};
    for (const Case &c : cases) {
        world.calls().resetCounts();
        {
            // The inner block matters: the scope object frees the handle when the block ends, and
            // the deallocation count below is read after that.
            DirHandleScope dirHandle(handle, AllocDirHandle(handle, c.path));
            ASSERT_NE(dirHandle.Get(), 0) << c.path.constData();
            nwc::EntryInfo info;
            // An empty path with a directory handle asks about the directory itself. Requesting
            // its DOS name shows which directory the handle points to: LONGFOLD for the folder
            // found by its long name.
            EXPECT_EQ(entries.getNSEntryInfo(handle, dirHandle.Get(), {}, nwc::NsDos, nwc::NsDos,
                                             nwc::SA_ALL, nwc::IM_NAME, info),
                      0);
            EXPECT_EQ(info.name, c.dirName);
        }
        EXPECT_EQ(world.calls().count("allocTempDirHandle"), c.plainCalls) << c.path.constData();
        EXPECT_EQ(world.calls().count("deallocDirHandle"), 1) << c.path.constData();
    }

    world.calls().resetCounts();
    // An empty path yields handle 0 before anything is sent, which the total of zero calls proves.
    EXPECT_EQ(AllocDirHandle(handle, {}), 0);
    EXPECT_EQ(AllocDosDirHandle(handle, {}), 0);
    EXPECT_EQ(world.calls().total(), 0);
}

TEST_F(VolTest, AllocDirHandleRaisesWithTheCodeOfTheLastTry)
{
    world.volume({.server = "FS1", .name = "DOSVOL", .longNameSpace = false});
    // On the DOS-only volume the plain handle is tried too, and its refusal is what counts.
    for (const QByteArray &path : {QByteArray("SYS:NOWHERE"), QByteArray("DOSVOL:NOWHERE")}) {
        // The exception is caught by hand because its code, its message and the stored last error
        // are all compared. Without the ADD_FAILURE line a call that raises nothing would pass
        // unnoticed.
        try {
            AllocDosDirHandle(handle, path);
            ADD_FAILURE() << "no exception for " << path.constData();
        } catch (const TNWException &e) {
            EXPECT_EQ(e.ErrorCode(), nwc::cc::InvalidPath);
            // The message is the failed action, a carriage return, then the text for the code.
            EXPECT_EQ(e.Message(), QStringLiteral("Error creating directory handle\r") +
                                       GetNWErrorText(nwc::cc::InvalidPath));
            EXPECT_EQ(LastNWError(), nwc::cc::InvalidPath);
        }
    }
}

namespace {

// Long names with DOS names of their own, so that no conversion can be guessed from the
// long name alone.
class DosNameTest : public VolTest
{
protected:
    // The hidden and system file is there because a search limited to normal entries would pass it
    // over. The counters are cleared again at the end, since the base constructor reset them
    // before these entries were added.
    DosNameTest()
    {
        world.dir("FS1", "SYS:Long Folder Name", {.dosName = "LONGFOLD"})
            .dir("FS1", "SYS:Long Folder Name\\Sub Directory Two", {.dosName = "SUBDIR2"})
            .file("FS1", "SYS:Long Folder Name\\Report for March.txt", "x",
                  {.dosName = "REPORT.TXT"})
            .file("FS1", "SYS:Long Folder Name\\Hidden Notes.txt", "x",
                  {.attributes = nwc::FA_HIDDEN | nwc::FA_SYSTEM, .dosName = "HIDDEN.TXT"})
            .file("FS1", "SYS:Long Folder Name\\Sub Directory Two\\Deep File.txt", "x",
                  {.dosName = "DEEPFILE.TXT"})
            .file("FS1", "SYS:Top Level File.txt", "x", {.dosName = "TOPLEVEL.TXT"})
            // Without DOS names of their own: the server makes them.
            .file("FS1", "SYS:Projects 2026\\Quarterly Report.txt", "x")
            .file("FS1", "SYS:Projects 2026\\NOTES.TXT", "x");
        world.calls().resetCounts();
    }
};

} // namespace

// What comes back depends on the entry: when it is empty, the whole directory path in DOS names;
// otherwise just the DOS name of that entry. Trailing backslashes are dropped, except that a bare
// volume keeps its colon. A directory that is not found is returned as given, and an entry that is
// not found is returned in capitals.
TEST_F(DosNameTest, GetDosPath)
{
    struct Case
    {
        QByteArray dir, entry, dos;
    } cases[] = {
        {"SYS:", "", "SYS:"},
        {"SYS:\\", "", "SYS:"},
        {"", "", ""},
        {"SYS:Long Folder Name", "", "SYS:LONGFOLD"},
        {"sys:long folder name\\", "", "SYS:LONGFOLD"},
        {"SYS:Long Folder Name\\Sub Directory Two", "", "SYS:LONGFOLD\\SUBDIR2"},
        {"SYS:No Such Folder\\", "", "SYS:No Such Folder"},
        {"SYS:Long Folder Name", "Report for March.txt", "REPORT.TXT"},
        {"SYS:Long Folder Name", "Hidden Notes.txt", "HIDDEN.TXT"},
        {"SYS:Long Folder Name", "Sub Directory Two", "SUBDIR2"},
        {"SYS:", "Long Folder Name", "LONGFOLD"},
        {"SYS:Long Folder Name", "Missing file.txt", "MISSING FILE.TXT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetDosPath(handle, c.dir, c.entry), c.dos)
            << c.dir.constData() << " / " << c.entry.constData();
    // Every directory handle taken for the lookups has been freed, including those for entries
    // that were not found.
    EXPECT_EQ(world.calls().count("allocTempNSDirHandle"), world.calls().count("deallocDirHandle"));

    EXPECT_EQ(GetDosEntryName(fs1, "SYS:Long Folder Name", "Sub Directory Two"), "SUBDIR2");
    EXPECT_EQ(GetDosPathByRef(fs1, "SYS:Long Folder Name\\"), "SYS:LONGFOLD");
    // Reference 0 gives an empty result in both variants, without an exception.
    EXPECT_EQ(GetDosPathByRef(0, "SYS:Long Folder Name"), QByteArray());
    EXPECT_EQ(GetDosEntryName(0, "SYS:Long Folder Name", "Sub Directory Two"), QByteArray());
    // With an entry to look up, a missing directory raises; without one, as in the table, the path
    // is simply returned.
    EXPECT_THROW(GetDosPath(handle, "SYS:No Such Folder", "X"), TNWException);
    expectNoHandleLeft();
}

// Each part of the path is converted, not just the last one: SYS:Projects 2026\Quarterly
// Report.txt becomes SYS:PROJEC~1\QUARTE~1.TXT and back. A name that already fits the DOS form,
// such as NOTES.TXT, stays the same in both directions.
TEST_F(DosNameTest, LongAndDosFileNamesRoundTrip)
{
    struct Case
    {
        QByteArray longName, dosName;
    } cases[] = {
        {"SYS:Top Level File.txt", "SYS:TOPLEVEL.TXT"},
        {"SYS:Long Folder Name\\Report for March.txt", "SYS:LONGFOLD\\REPORT.TXT"},
        {"SYS:Long Folder Name\\Sub Directory Two\\Deep File.txt",
         "SYS:LONGFOLD\\SUBDIR2\\DEEPFILE.TXT"},
        {"SYS:Projects 2026\\Quarterly Report.txt", "SYS:PROJEC~1\\QUARTE~1.TXT"},
        {"SYS:Projects 2026\\NOTES.TXT", "SYS:PROJEC~1\\NOTES.TXT"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetDosFileName(handle, c.longName), c.dosName) << c.longName.constData();
        EXPECT_EQ(GetLongFileName(handle, c.dosName), c.longName) << c.dosName.constData();
    }
    EXPECT_EQ(GetDosFileName(handle, "SYS:Long Folder Name\\Sub Directory Two"),
              "SYS:LONGFOLD\\SUBDIR2");
    EXPECT_EQ(world.calls().count("allocTempNSDirHandle"), world.calls().count("deallocDirHandle"));

    // A path that cannot be resolved comes back unchanged in either direction, so the caller
    // cannot tell from an unchanged result whether the conversion took place.
    for (const QByteArray &path :
         {QByteArray("SYS:No Such Folder\\File.txt"), QByteArray("NOVOL:X.TXT")}) {
        EXPECT_EQ(GetDosFileName(handle, path), path);
        EXPECT_EQ(GetLongFileName(handle, path), path);
    }
}

namespace {

// A small volume whose figures are easy to follow: 1024 blocks of 4 KB, 64 directory entries,
// one file of three blocks.
class VolumeInfoTest : public VolTest
{
protected:
    // The sizes differ from one another (28, 8, 16 and 40 KB) so that a figure stored in the wrong
    // field shows up. The extendedFigures argument decides whether the server answers the extended
    // query or the basic one has to serve.
    lab::server::fs::VolumeSettings Settings(const char *name, bool extendedFigures)
    {
        return {.server = "FS1",
                .name = name,
                .extendedFigures = extendedFigures,
                .blockSizeKB = 4,
                .totalKB = 4096,
                .purgeableKB = 28,
                .notYetPurgeableKB = 8,
                .compressedKB = 16,
                .precompressedKB = 40,
                .totalDirEntries = 64,
                .statusFlags = 0x80000013,
                .ownerObject = "CN=FS1_DATA.O=ORVEK"};
    }
};

} // namespace

TEST_F(VolumeInfoTest, ExtendedFigures)
{
    world.object("ORVEK", "CN=FS1_DATA.O=ORVEK", "Volume")
        .volume(Settings("DATA", true))
        .file("FS1", "DATA:Eleven KB.bin", QByteArray(11 * 1024, 'x'));

    TVolInfo info;
    // Set beforehand to prove that a successful extended query clears it.
    info.Basic = true;
    ASSERT_TRUE(GetVolumeInfo(fs1, "DATA", info));
    EXPECT_TRUE(info.Extended);
    EXPECT_FALSE(info.Basic);
    EXPECT_EQ(info.TotalKB, 4096);
    // Purgeable space counts as free; the file, the deleted files not yet purgeable, the
    // compressed files and the allocation table and directory (three blocks) do not.
    EXPECT_EQ(info.FreeKB, 4096 - 12 - 8 - 16 - 12);
    // The parts add up to the whole: 4048 free, 12 used, 20 reserved and 16 compressed make 4096
    // KB. Purgeable space is already inside the free figure and must not be added again.
    EXPECT_EQ(info.PurgeableKB, 28);
    EXPECT_EQ(info.CompressedKB, 16);
    EXPECT_EQ(info.PrecompressedKB, 40);
    EXPECT_EQ(info.BlockSizeKB, 4);
    // Allocation table (one block), directory (two blocks), deleted files not yet purgeable.
    EXPECT_EQ(info.ReservedKB, 4 + 8 + 8);
    EXPECT_EQ(info.UsedKB, 12); // the file's three blocks
    EXPECT_EQ(info.StatusFlags, 0x80000013u);
    EXPECT_EQ(info.TotalDirEntries, 64);
    // The one file takes one of the 64 entries.
    EXPECT_EQ(info.FreeDirEntries, 63);
    EXPECT_EQ(info.DataFiles, 1);
    // The type labels CN= and O= are dropped from the owner's name.
    EXPECT_EQ(info.OwnerName, QStringLiteral("FS1_DATA.ORVEK"));
    // NameSpaces is a bit mask with the name space number as the bit position.
    EXPECT_EQ(info.NameSpaces, (1u << nwc::NsDos) | (1u << nwc::NsLong));
    EXPECT_EQ(info.VolumeNumber, 1);
    expectNoHandleLeft();
}

TEST_F(VolumeInfoTest, BasicFiguresWhenTheExtendedOnesAreRefused)
{
    world.object("ORVEK", "CN=FS1_DATA.O=ORVEK", "Volume")
        .volume(Settings("DATA", true))
        .volume(Settings("PLAIN", false))
        .file("FS1", "PLAIN:Eleven KB.bin", QByteArray(11 * 1024, 'x'));

    // One record is used for both volumes on purpose: DATA fills in the extended figures, and
    // PLAIN then shows which of them the basic query overwrites and which it leaves behind.
    TVolInfo info;
    ASSERT_TRUE(GetVolumeInfo(fs1, "DATA", info));
    ASSERT_TRUE(GetVolumeInfo(fs1, "PLAIN", info));
    EXPECT_TRUE(info.Basic);
    EXPECT_FALSE(info.Extended);
    EXPECT_EQ(info.StatusFlags, 0u);
    EXPECT_EQ(info.CompressedKB, 0);
    EXPECT_EQ(info.TotalKB, 4096);
    // Unlike the extended figure, this one leaves out the purgeable space: 4020 KB here against
    // 4048 for the same settings there.
    EXPECT_EQ(info.FreeKB, 4096 - 12 - 28 - 8 - 16 - 12);
    EXPECT_EQ(info.PurgeableKB, 28);
    // Just the deleted files not yet purgeable are known to be held back. Used space is what
    // remains: 4096 - 4020 - 28 - 8 = 40 KB.
    EXPECT_EQ(info.ReservedKB, 8);
    // Neither free, nor deleted, nor held back: the file, and what the basic figures cannot
    // tell from files (the compressed ones, the allocation table and directory).
    EXPECT_EQ(info.UsedKB, 12 + 16 + 12);
    EXPECT_EQ(info.BlockSizeKB, 4);
    EXPECT_EQ(info.TotalDirEntries, 64);
    EXPECT_EQ(info.FreeDirEntries, 63);
    EXPECT_EQ(info.VolumeNumber, 2);
    // What only the extended figures give stays as the record held it.
    EXPECT_EQ(info.PrecompressedKB, 40);
    EXPECT_EQ(info.OwnerName, QStringLiteral("FS1_DATA.ORVEK"));

    // A 3.x server has no extended figures and no long name space on SYS.
    world.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    TVolInfo old;
    ASSERT_TRUE(GetVolumeInfo(world.login("OLD", "JOE", "pw"), "SYS", old));
    EXPECT_TRUE(old.Basic);
    EXPECT_FALSE(old.Extended);
    EXPECT_EQ(old.NameSpaces, 1u << nwc::NsDos);
    // The sizes of this volume are not set by the test, so the relation between the figures is
    // checked instead of numbers.
    EXPECT_EQ(old.UsedKB, old.TotalKB - old.FreeKB - old.PurgeableKB - old.ReservedKB);
}

TEST_F(VolumeInfoTest, FailuresLeaveTheFiguresAlone)
{
    TVolInfo info;
    info.TotalKB = 123;
    info.Basic = true;
    info.NameSpaces = 0x11;
    // With reference 0 the record is not touched at all, flags and name spaces included.
    EXPECT_FALSE(GetVolumeInfo(0, "SYS", info));
    EXPECT_TRUE(info.Basic);
    EXPECT_EQ(info.NameSpaces, 0x11);

    // Once there is a connection, the flags and the name spaces are cleared even though the volume
    // is not found, while the sizes keep their old values. A caller must therefore go by the
    // return value and not by TotalKB.
    EXPECT_FALSE(GetVolumeInfo(fs1, "NOVOL", info));
    EXPECT_FALSE(info.Basic);
    EXPECT_EQ(info.NameSpaces, 0);
    EXPECT_EQ(info.TotalKB, 123);

    // Figures without the name spaces are still figures.
    world.calls().failOn("getNameSpaces", nwc::cc::IoError);
    // A mask of 0 does not mean that the query failed.
    EXPECT_TRUE(GetVolumeInfo(fs1, "SYS", info));
    EXPECT_EQ(info.NameSpaces, 0);
    expectNoHandleLeft();
}

namespace {

// FS2, where BOB may look into the roots of SYS, DATA and NSS_ADMIN but not of SECRET, with
// a dismounted volume and more volumes than one reply of the mounted list holds.
class VolumeListTest : public VolTest
{
protected:
    VolumeListTest()
    {
        world.server("FS2", 5, 0, "ORVEK");
        for (const char *name : {"DATA", "NSS_ADMIN", "SECRET", "V4", "V5", "V6", "V7", "V8"})
            world.volume({.server = "FS2", .name = name});
        world.volume({.server = "FS2", .name = "OFF", .mounted = false});
        // BOB gets the file scan right on these four roots alone, so SECRET and V5 to V8 are
        // mounted but not visible to him.
        for (const char *root : {"SYS:", "DATA:", "NSS_ADMIN:", "V4:"})
            world.trustee("FS2", root, "CN=BOB.O=ORVEK", nwc::TR_FILE_SCAN);
        bob = world.login("FS2", "CN=BOB.O=ORVEK", "pw");
        world.calls().resetCounts();
    }
    // Puts the client setting back even when a failed assertion ends the test early.
    ~VolumeListTest() override { world.client().setMountedVolumeListAvailable(true); }

    nwc::ConnRef bob = 0;
    // The NSS_ADMIN choice is set through a free function and not held in the fixture, so a test's
    // value could outlast it if it were not put back.
    ScopedSet restoreNSSAdmin{SetShowNSSAdmin, true};
};

} // namespace

// The mounted list is used when it is available and NSS_ADMIN is not wanted. Since that list
// leaves NSS_ADMIN out, asking for it forces the scan, as in the third row. The two ways differ in
// content: the scan leaves out volumes whose root the user cannot look into, so SECRET disappears.
// The dismounted OFF appears in neither.
TEST_F(VolumeListTest, MountedListAndScanByNumber)
{
    using L = QByteArrayList;
    struct Case
    {
        bool mountedListAvailable, showNSSAdmin;
        QByteArrayList volumes;
        bool scanned;
    } cases[] = {
        // The mounted list names every mounted volume, readable or not, without NSS_ADMIN.
        {true, false, L{"SYS", "DATA", "SECRET", "V4", "V5", "V6", "V7", "V8"}, false},
        {false, false, L{"SYS", "DATA", "V4"}, true},
        {true, true, L{"SYS", "DATA", "NSS_ADMIN", "V4"}, true},
        {false, true, L{"SYS", "DATA", "NSS_ADMIN", "V4"}, true},
    };
    for (const Case &c : cases) {
        world.client().setMountedVolumeListAvailable(c.mountedListAvailable);
        SetShowNSSAdmin(c.showNSSAdmin);
        world.calls().resetCounts();
        const std::optional<QByteArrayList> list = GetVolumeListByRef(bob);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(*list, c.volumes) << c.mountedListAvailable << c.showNSSAdmin;
        // The scan asks for every volume number up to the limit and does not stop at the last
        // volume found; the mounted list needs none of these calls.
        EXPECT_EQ(world.calls().count("getVolumeName"), c.scanned ? int(nwc::MaxVolumes) : 0);
    }
    // No value at all marks a missing connection, as distinct from a list that is empty.
    EXPECT_FALSE(GetVolumeListByRef(0).has_value());
}

TEST_F(VolumeListTest, AnEmptyMountedListFallsBackToTheScan)
{
    // Needed for the count below: with NSS_ADMIN shown, the mounted list would not be asked at
    // all.
    SetShowNSSAdmin(false);
    world.calls().failOn("scanMountedVolumeList", nwc::cc::RequesterFailure);
    EXPECT_EQ(GetVolumeListByRef(bob), (QByteArrayList{"SYS", "DATA", "V4"}));
    EXPECT_EQ(world.calls().count("scanMountedVolumeList"), 1);
}

TEST_F(VolumeListTest, MountAndDismount)
{
    world.volume({.server = "FS1", .name = "OFF", .mounted = false});
    // The lower-case name must find the volume OFF. Whether GetVolumeInfo succeeds then tells if
    // it is mounted.
    MountVolume(fs1, "off");
    TVolInfo info;
    EXPECT_TRUE(GetVolumeInfo(fs1, "OFF", info));
    DismountVolume(fs1, "OFF");
    EXPECT_FALSE(GetVolumeInfo(fs1, "OFF", info));
    // Checked before the error cases, where some openings are refused and openings and closings
    // need no longer pair up.
    expectNoHandleLeft();

    using Operation = void (*)(nwc::ConnRef, const QByteArray &);
    const QString mounting = QStringLiteral("Error mounting volume");
    const QString dismounting = QStringLiteral("Error dismounting volume");
    struct Case
    {
        // A function pointer lets one table drive both operations, which share a signature.
        Operation operation;
        QString message;
        nwc::ConnRef ref;
        const char *volume;
        nwc::Completion code;
        bool openRefused;
    } cases[] = {
        {MountVolume, mounting, fs1, "SYS", nwc::cc::MountFailure, false},
        {DismountVolume, dismounting, fs1, "SYS", nwc::cc::MountFailure, false},
        {MountVolume, mounting, fs1, "NOVOL", nwc::cc::NoSuchVolume, false},
        {DismountVolume, dismounting, bob, "DATA", nwc::cc::NoConsoleRights, false},
        {MountVolume, mounting, 0, "OFF", nwc::cc::InvalidConnection, false},
        // No handle: the open's own code, not silence.
        {MountVolume, mounting, fs1, "OFF", nwc::cc::ServerBusy, true},
        {DismountVolume, dismounting, fs1, "OFF", nwc::cc::ServerBusy, true},
    };
    for (const Case &c : cases) {
        // The fault is set just before the call, so the earlier rows still get a working
        // connection and reach the server's own refusal.
        if (c.openRefused)
            world.calls().failOn("openConnByReference", c.code);
        try {
            c.operation(c.ref, c.volume);
            ADD_FAILURE() << "no exception for " << c.volume << " " << c.code;
        } catch (const TNWException &e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.volume;
            EXPECT_EQ(e.Message(), c.message + QLatin1Char('\r') + GetNWErrorText(c.code));
            EXPECT_EQ(LastNWError(), c.code);
        }
    }
    // No fault may be left for the next line, which dereferences the optional without checking it.
    world.calls().clearFaults();
    EXPECT_EQ(GetVolumeListByRef(bob)->count("OFF"), 0);
}
