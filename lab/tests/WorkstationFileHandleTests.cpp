// Files opened by handle through the workstation: the opens each user's rights allow, sharing,
// reads and writes at offsets, the server's own copy between two open files, the room a write
// finds on its volume and under its directories' space limits, and handles whose connection
// logged out.
#include "LabTestUtil.h"
#include "lab/client/ClientFileHandles.h"
#include "lab/network/Builder.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>
#include <nwclient/Volumes.h>
#include <set>

using namespace nwc::cc;
using nwc::WsOpenMode;
using nwc::WsShare;
using testsupport::LabWorld;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";
// Rights added beside the one under test, so that R, W and C differ in reading, writing and
// creating and not in whether Bob can see the names.
constexpr std::uint16_t Scan = nwc::TR_FILE_SCAN;

// Bob on FS1 (SYS:WORK mapped to H:) and on FS2; below WORK a directory for each set of rights
// he may have, each with a file A.TXT.
struct Desk : LabWorld
{
    // Order matters at the end: mapping H: takes the handle of the login to FS1, so ref must be
    // set first. A failure throws, because a constructor cannot use the ASSERT macros. The login
    // to FS2 keeps no reference; tests reach that server by a path naming it.
    Desk()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", Admin, "pw");
        user("ORVEK", Bob, "pw");
        server("FS1", 5, 0, "ORVEK");
        server("FS2", 5, 0, "ORVEK");
        // What a folder lacks decides the code a test expects. R has no Write, so emptying its
        // A.TXT answers NoOpenRights; W has no Create, so a new file there answers NoCreateRights;
        // C has neither Read nor Write, so Bob can make a file but cannot open the A.TXT that is
        // already there. Widening a set here changes the expected codes in the tables below.
        const std::pair<const char *, std::uint16_t> folders[] = {
            {"R", nwc::TR_READ | Scan},
            {"W", nwc::TR_READ | nwc::TR_WRITE | Scan},
            {"C", nwc::TR_CREATE | Scan},
            {"RW", nwc::TR_NORMAL},
        };
        for (const auto &[name, rights] : folders) {
            const QString folder = QStringLiteral("SYS:WORK\\") + QLatin1String(name);
            file("FS1", folder + QStringLiteral("\\A.TXT"), "0123456789");
            trustee("FS1", folder, Bob, rights);
        }
        // These two lie where Bob has full working rights, so a refusal to write them comes from
        // the attribute and not from his trustee rights.
        file("FS1", "SYS:WORK\\RW\\RO.TXT", "ro", {.attributes = nwc::FA_READ_ONLY});
        file("FS1", "SYS:WORK\\RW\\TTS.TXT", "tts", {.attributes = nwc::FA_TRANSACTIONAL});
        file("FS2", "SYS:WORK\\B.TXT", "on two");
        trustee("FS2", "SYS:WORK", Bob, nwc::TR_NORMAL);
        ref = login("FS1", Bob, "pw");
        login("FS2", Bob, "pw");
        if (files().mapDrive(u'H', handle(ref), "SYS:WORK") != Success)
            throw std::runtime_error("mapDrive failed");
    }
    nwc::WorkstationFiles &files() { return client().workstationFiles(); }
    // Throws on failure instead of returning 0, so callers use the handle at once without checking
    // it. ASSERT macros need a void function and would not compile here; googletest reports the
    // exception as a failure of the test.
    nwc::WsFileHandle open(const char *path, WsOpenMode mode, WsShare share = WsShare::DenyNone)
    {
        nwc::WsFileHandle h = 0;
        const nwc::Completion rc = files().openFile(QString::fromUtf8(path), mode, share, h);
        if (rc != Success)
            throw std::runtime_error("openFile " + std::string(path) +
                                     " failed: " + std::to_string(rc));
        return h;
    }
    QByteArray contents(const char *path)
    {
        QByteArray bytes;
        return files().readFile(QString::fromUtf8(path), bytes) == Success ? bytes : "<none>";
    }
    // The marker keeps a failed read apart from a successful one of no bytes, which gives an empty
    // array. Tests at and past the end of a file depend on that difference.
    QByteArray read(nwc::WsFileHandle h, qint64 offset, qint32 count)
    {
        QByteArray data;
        return files().readAt(h, offset, count, data) == Success ? data : "<failed>";
    }

    // Bob's connection to FS1, set by the constructor; tests turn it into a connection handle with
    // handle(ref) or log it out through the lab.
    nwc::ConnRef ref = 0;
};

struct OpenCase
{
    const char *path;
    WsOpenMode mode;
    nwc::Completion rc;
};

// Googletest finds this by argument lookup and uses it to name the parameter in a failure.
// CreateAlways and CreateNew both print as " create", so for two cases on one path, such as
// C\NEW.TXT, the index in the test's name tells them apart.
void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.path << (c.mode == WsOpenMode::Read ? " read" : " create");
}

class LabFileOpen : public ::testing::TestWithParam<OpenCase>
{
};

// An open the rights refuse leaves the file as it was; one they allow for writing empties it.
TEST_P(LabFileOpen, TakesTheRightsOfTheConnectionsUser)
{
    const OpenCase &c = GetParam();
    Desk w;
    // Must be read before the open, since an allowed CreateAlways empties the file. The same value
    // serves both ends: the unchanged bytes after a refusal and the expected size after an open to
    // read.
    const QByteArray before = w.contents(c.path);
    nwc::WsFileHandle h = 0;
    ASSERT_EQ(w.files().openFile(QString::fromUtf8(c.path), c.mode, WsShare::DenyNone, h), c.rc);
    if (c.rc != Success) {
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(w.contents(c.path), before);
        return;
    }
    // Starts at -1 so that a call which left it untouched could not pass for the size 0 expected
    // of an emptied file.
    qint64 size = -1;
    ASSERT_EQ(w.files().getOpenFileSize(h, size), Success);
    EXPECT_EQ(size, c.mode == WsOpenMode::Read ? before.size() : 0);
    if (c.mode != WsOpenMode::Read) {
        EXPECT_EQ(w.files().writeAt(h, 0, "x"), Success);
    }
    EXPECT_EQ(w.files().closeFile(h), Success);
}

// The pairs show which check comes first. C\A.TXT exists, so CreateAlways needs Write there and
// the Create right does not help: NoOpenRights. RO.TXT answers FileExists to CreateNew but
// ReadOnly to CreateAlways, so existence is settled before the attribute. A path climbing above
// the mapped directory is InvalidPath, and the lower-case path with forward slashes reaches the
// same file as the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabFileOpen,
    ::testing::Values(OpenCase{"H:\\R\\A.TXT", WsOpenMode::Read, Success},
                      OpenCase{"h:/r/a.txt", WsOpenMode::Read, Success},
                      OpenCase{"\\\\FS1\\SYS\\WORK\\R\\A.TXT", WsOpenMode::Read, Success},
                      OpenCase{"H:\\R\\A.TXT", WsOpenMode::CreateAlways, NoOpenRights},
                      OpenCase{"H:\\R\\NEW.TXT", WsOpenMode::CreateAlways, NoCreateRights},
                      OpenCase{"H:\\W\\A.TXT", WsOpenMode::CreateAlways, Success},
                      OpenCase{"H:\\W\\NEW.TXT", WsOpenMode::CreateAlways, NoCreateRights},
                      OpenCase{"H:\\C\\A.TXT", WsOpenMode::Read, NoOpenRights},
                      OpenCase{"H:\\C\\A.TXT", WsOpenMode::CreateAlways, NoOpenRights},
                      OpenCase{"H:\\C\\NEW.TXT", WsOpenMode::CreateAlways, Success},
                      OpenCase{"H:\\C\\NEW.TXT", WsOpenMode::CreateNew, Success},
                      OpenCase{"H:\\R\\NEW.TXT", WsOpenMode::CreateNew, NoCreateRights},
                      OpenCase{"H:\\W\\A.TXT", WsOpenMode::CreateNew, FileExists},
                      OpenCase{"H:\\RW\\RO.TXT", WsOpenMode::CreateNew, FileExists},
                      OpenCase{"H:\\RW\\RO.TXT", WsOpenMode::Read, Success},
                      OpenCase{"H:\\RW\\RO.TXT", WsOpenMode::CreateAlways, ReadOnly},
                      OpenCase{"H:\\RW\\TTS.TXT", WsOpenMode::CreateAlways, ReadOnly},
                      OpenCase{"H:\\RW\\NONE.TXT", WsOpenMode::Read, InvalidPath},
                      OpenCase{"H:\\RW", WsOpenMode::Read, InvalidPath},
                      OpenCase{"H:\\RW", WsOpenMode::CreateAlways, InvalidPath},
                      OpenCase{"H:\\NONE\\NEW.TXT", WsOpenMode::CreateAlways, InvalidPath},
                      OpenCase{"H:\\..\\X.TXT", WsOpenMode::CreateAlways, InvalidPath},
                      OpenCase{"\\\\FS9\\SYS\\X.TXT", WsOpenMode::Read, NoSuchServer}));

struct ShareCase
{
    const char *name;
    // Chooses the way the first open is made; the second goes through openFile in either case.
    bool station; // the first open is a station's on the server, not a handle's
    WsOpenMode firstMode;
    WsShare firstShare;
    WsOpenMode secondMode;
    WsShare secondShare;
    // The answer to the second open. The first one is expected to succeed in every case.
    nwc::Completion rc;
};

void PrintTo(const ShareCase &c, std::ostream *os)
{
    *os << c.name;
}

class LabFileSharing : public ::testing::TestWithParam<ShareCase>
{
};

TEST_P(LabFileSharing, AnOpenThatDeniesWhatAnotherDoesIsRefused)
{
    const ShareCase &c = GetParam();
    Desk w;
    if (c.station) {
        // Opened once before, while nothing of the volume was open at the server: a station's
        // open that comes after counts all the same.
        ASSERT_EQ(w.files().closeFile(w.open("H:\\R\\A.TXT", WsOpenMode::Read)), Success);
        // The station belongs to Admin, a user other than the one whose handle makes the second
        // open.
        const std::uint32_t station = w.station("FS1", Admin);
        w.build([&](lab::network::Builder &b) {
            lab::server::stations::OpenMode mode;
            // The same mapping from mode and share to access control serves a station's open, so a
            // row means the same whichever side opened first.
            mode.accessControl = lab::client::accessControl(c.firstMode, c.firstShare);
            b.openFile("FS1", "SYS:WORK\\RW\\A.TXT", station, mode);
        });
    } else {
        // The handle is dropped on purpose and never closed: the first open has to be still in
        // force when the second arrives, and it goes with the desk.
        w.open("H:\\RW\\A.TXT", c.firstMode, c.firstShare);
    }
    nwc::WsFileHandle h = 0;
    EXPECT_EQ(w.files().openFile(q("H:\\RW\\A.TXT"), c.secondMode, c.secondShare, h), c.rc);
    // A writer refused leaves what a reader holds unemptied.
    if (c.rc != Success && c.firstMode == WsOpenMode::Read) {
        // Checked just for a first open that reads, since a first CreateAlways has already emptied
        // the file. In the row "reader denying all, reader" the first open is still held here, so
        // this check relies on readFile getting the bytes in spite of that denial.
        EXPECT_EQ(w.contents("H:\\RW\\A.TXT"), "0123456789");
    }
}

// Short forms that keep the tables below to a line or so a row; later tests use them too. C
// empties an existing file, so a "writer" in a row name is also one that truncates.
constexpr auto R = WsOpenMode::Read;
constexpr auto C = WsOpenMode::CreateAlways;
constexpr auto None = WsShare::DenyNone;
constexpr auto NoWrite = WsShare::DenyWrite;
constexpr auto NoAll = WsShare::DenyAll;

// Denials count in both directions. In "writer, reader denying writes" the first open denies
// nothing, yet the second is refused because it denies the writing that the first already does. In
// "writer denying writes, reader" the second open does not write and denies nothing, so both
// stand.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabFileSharing,
    ::testing::Values(
        ShareCase{"readers", false, R, None, R, None, Success},
        ShareCase{"reader denying writes, reader", false, R, NoWrite, R, None, Success},
        ShareCase{"reader denying writes, writer", false, R, NoWrite, C, None, FileInUse},
        ShareCase{"reader denying all, reader", false, R, NoAll, R, None, FileInUse},
        ShareCase{"writer, reader denying writes", false, C, None, R, NoWrite, FileInUse},
        ShareCase{"writer denying writes, reader", false, C, NoWrite, R, None, Success},
        ShareCase{"writer, second writer", false, C, None, C, None, Success},
        ShareCase{"station reading, writer", true, R, None, C, None, Success},
        ShareCase{"station denying writes, writer", true, R, NoWrite, C, None, FileInUse},
        ShareCase{"station denying writes, reader", true, R, NoWrite, R, None, Success},
        ShareCase{"station writing, reader denying writes", true, C, None, R, NoWrite, FileInUse}));

// An open by a path relative to a directory handle of SYS:WORK, as a server's own open takes
// it: the same rights and codes as the open by a workstation path.
struct OpenAtCase
{
    // Printed as the parameter's name, because the same path occurs in several rows and would not
    // tell them apart.
    const char *what;
    const char *path;
    WsOpenMode mode;
    nwc::Completion rc;
    nwc::DirHandle dirHandle = 1; // 1: the handle of SYS:WORK; 0: none
    // Rows that leave the last three out run at the handle of SYS:WORK, by long names, with a
    // search that also finds hidden files.
    std::uint8_t nameSpace = nwc::NsLong;
    std::uint16_t searchAttributes = nwc::SA_FILES_ALL;
};

void PrintTo(const OpenAtCase &c, std::ostream *os)
{
    *os << c.what;
}

class LabFileOpenAt : public ::testing::TestWithParam<OpenAtCase>
{
};

TEST_P(LabFileOpenAt, TakesTheRightsAndCodesOfTheOpenByPath)
{
    const OpenAtCase &c = GetParam();
    Desk w;
    // Made here and not in the desk, as the rows about search attributes need a hidden file: with
    // attributes 0 it is not found, with SA_FILES_ALL it opens.
    w.file("FS1", "SYS:WORK\\RW\\HID.TXT", "hidden", {.attributes = nwc::FA_HIDDEN});
    const nwc::ConnHandle conn = w.handle(w.ref);
    nwc::DirHandle work = 0;
    ASSERT_EQ(w.client().volumes().allocTempDirHandle(conn, 0, "SYS:WORK", work), Success);
    // In the table 1 is a marker and not a real handle: it is replaced by whatever number the
    // allocation gave. Other values go through as they are, so 200 reaches the server as a handle
    // this connection does not hold.
    const nwc::DirHandle dirHandle = c.dirHandle == 1 ? work : c.dirHandle;
    // The same file on the drive mapped to SYS:WORK.
    const QByteArray onDrive =
        "H:\\" + (c.dirHandle == 0 ? QByteArray(c.path).mid(9) : QByteArray(c.path));
    const QByteArray before = w.contents(onDrive.constData());
    nwc::WsFileHandle h = 0;
    ASSERT_EQ(w.files().openFileAt(conn, dirHandle, c.path, c.nameSpace, c.searchAttributes, c.mode,
                                   WsShare::DenyNone, h),
              c.rc);
    if (c.rc != Success) {
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(w.contents(onDrive.constData()), before);
        return;
    }
    // The handle is the workstation's, as an open by path gives it.
    if (c.mode == WsOpenMode::Read) {
        // A count of 100 is more than any of these files holds, so this compares the whole file
        // with what the drive path gave.
        EXPECT_EQ(w.read(h, 0, 100), before);
    } else {
        ASSERT_EQ(w.files().writeAt(h, 0, "new"), Success);
    }
    EXPECT_EQ(w.files().closeFile(h), Success);
    if (c.mode != WsOpenMode::Read) {
        const QByteArray full =
            c.dirHandle == 0 ? QByteArray(c.path) : "SYS:WORK\\" + QByteArray(c.path);
        EXPECT_EQ(w.entry("FS1", QString::fromLatin1(full)).size, 3u);
    }
}

// A missing file, a missing directory and a name that is itself a directory all answer
// InvalidPath. The empty path names the directory of the handle and is refused the same way. The
// name space in the row for NameSpaceNotLoaded is 2, passed at the handle of SYS:WORK like the
// others.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabFileOpenAt,
    ::testing::Values(
        OpenAtCase{"read below the handle", "R\\A.TXT", R, Success},
        OpenAtCase{"read in another case", "r\\a.txt", R, Success},
        OpenAtCase{"read by DOS names", "R\\A.TXT", R, Success, 1, nwc::NsDos},
        OpenAtCase{"read by a full path", "SYS:WORK\\R\\A.TXT", R, Success, 0},
        OpenAtCase{"a missing file", "R\\NONE.TXT", R, InvalidPath},
        OpenAtCase{"a missing directory", "NONE\\A.TXT", R, InvalidPath},
        OpenAtCase{"a directory", "R", R, InvalidPath},
        OpenAtCase{"the handle's own directory", "", R, InvalidPath},
        OpenAtCase{"read without Read", "C\\A.TXT", R, NoOpenRights},
        OpenAtCase{"a hidden file not searched for", "RW\\HID.TXT", R, InvalidPath, 1, nwc::NsLong,
                   0},
        OpenAtCase{"a hidden file searched for", "RW\\HID.TXT", R, Success},
        OpenAtCase{"a handle not held", "R\\A.TXT", R, BadDirectoryHandle, 200},
        OpenAtCase{"a name space no volume has", "R\\A.TXT", R, NameSpaceNotLoaded, 1, 2},
        OpenAtCase{"write without Write", "R\\A.TXT", C, NoOpenRights},
        OpenAtCase{"create without Create", "R\\NEW.TXT", C, NoCreateRights},
        OpenAtCase{"write with Write", "W\\A.TXT", C, Success},
        OpenAtCase{"create with Create", "C\\NEW.TXT", C, Success},
        OpenAtCase{"create by a full path", "SYS:WORK\\C\\NEW.TXT", C, Success, 0},
        OpenAtCase{"write a read-only file", "RW\\RO.TXT", C, ReadOnly},
        OpenAtCase{"create in a missing directory", "NONE\\NEW.TXT", C, InvalidPath}));

// A directory handle whose directory went since it was made opens nothing there, and a file
// that comes back opens again; the open of a logged-out connection's user has no rights.
TEST(LabFileHandles, AnOpenAtAHandleOfAGoneDirectoryFindsNothing)
{
    // The first open proves the directory handle good, so the InvalidPath that follows can come
    // from nothing but the removal on disk.
    Desk w;
    w.file("FS1", "SYS:WORK\\RW\\GONE\\X.TXT", "x");
    const nwc::ConnHandle conn = w.handle(w.ref);
    nwc::DirHandle gone = 0;
    ASSERT_EQ(w.client().volumes().allocTempDirHandle(conn, 0, "SYS:WORK\\RW\\GONE", gone),
              Success);
    nwc::WsFileHandle h = 0;
    ASSERT_EQ(w.files().openFileAt(conn, gone, "X.TXT", nwc::NsLong, nwc::SA_FILES_ALL, R,
                                   WsShare::DenyNone, h),
              Success);
    ASSERT_EQ(w.files().closeFile(h), Success);
    // Removed by hand, as the lab's disk may be changed under it.
    ASSERT_TRUE(QDir(w.volumeFolder("FS1", "SYS") + "/WORK/RW/GONE").removeRecursively());
    // Cleared because the closed open above left its number here; without this the check for 0
    // after the refusal would prove nothing.
    h = 0;
    EXPECT_EQ(w.files().openFileAt(conn, gone, "X.TXT", nwc::NsLong, nwc::SA_FILES_ALL, R,
                                   WsShare::DenyNone, h),
              InvalidPath);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(w.files().openFileAt(conn, gone, "NEW.TXT", nwc::NsLong, nwc::SA_FILES_ALL, C,
                                   WsShare::DenyNone, h),
              InvalidPath);
    // The refused create must not have made the directory again on its way to the file.
    EXPECT_FALSE(QFile::exists(w.volumeFolder("FS1", "SYS") + "/WORK/RW/GONE"));
    // Puts the directory back along with the file. The next open uses the same directory handle,
    // so neither the removal nor the two refusals may have used it up.
    w.file("FS1", "SYS:WORK\\RW\\GONE\\X.TXT", "back");
    ASSERT_EQ(w.files().openFileAt(conn, gone, "X.TXT", nwc::NsLong, nwc::SA_FILES_ALL, R,
                                   WsShare::DenyNone, h),
              Success);
    EXPECT_EQ(w.read(h, 0, 10), "back");
    EXPECT_EQ(w.files().closeFile(h), Success);
}

// Files opened together in one request answer, each, what an open of its own answers: the same
// codes, and handles that read the same bytes; a request that fails opens nothing.
TEST(LabFileHandles, OpensInOneRequestAnswerAsEachOpenWould)
{
    Desk w;
    w.file("FS1", "SYS:WORK\\RW\\HID.TXT", "hidden", {.attributes = nwc::FA_HIDDEN});
    // A station holds one file and lets nobody read it meanwhile.
    const std::uint32_t station = w.station("FS1", Admin);
    // This open denies everything to others, which makes RW\TTS.TXT the name that answers
    // FileInUse. It stays in force for the whole test.
    w.build([&](lab::network::Builder &b) {
        lab::server::stations::OpenMode mode;
        mode.accessControl = lab::client::accessControl(R, NoAll);
        b.openFile("FS1", "SYS:WORK\\RW\\TTS.TXT", station, mode);
    });
    const nwc::ConnHandle conn = w.handle(w.ref);
    nwc::DirHandle work = 0;
    ASSERT_EQ(w.client().volumes().allocTempDirHandle(conn, 0, "SYS:WORK", work), Success);
    // Mixes names that open with names that fail, so a failure in the middle must not shift or
    // stop the answers after it. R\A.TXT stands twice and once more in lower case, which opens one
    // file several times within one request, and the last name is a full path given along with a
    // directory handle.
    const QList<nwc::OemString> names{
        "R\\A.TXT", "r\\a.txt", "R\\NONE.TXT", "NONE\\A.TXT",       "R",
        "",         "C\\A.TXT", "RW\\HID.TXT", "RW\\TTS.TXT",       "RW\\RO.TXT",
        "W\\A.TXT", "R\\A.TXT", "RW",          "SYS:WORK\\W\\A.TXT"};
    // Collects the codes of the single opens over all rounds. The check after the loops uses it to
    // prove that the names and settings still reach every code listed there, so an edit to the
    // list cannot quietly lose one.
    std::set<nwc::Completion> seen;
    // Two handles, three name spaces and two attribute sets make 12 rounds of 14 names. Handle 200
    // is not held and name space 2 is not loaded, so in those rounds the failures come from the
    // request's own settings rather than from the names.
    for (const nwc::DirHandle dirHandle : {work, nwc::DirHandle(200)})
        for (const std::uint8_t nameSpace : {nwc::NsLong, nwc::NsDos, std::uint8_t(2)})
            for (const std::uint16_t attributes :
                 {std::uint16_t(nwc::SA_FILES_ALL), std::uint16_t(0)}) {
                SCOPED_TRACE(testing::Message() << "handle " << int(dirHandle) << ", name space "
                                                << int(nameSpace) << ", attributes " << attributes);
                QList<nwc::WsOpened> opened;
                // The request succeeds even when every file in it fails; the codes of the files
                // are in their own entries. Entry i belongs to name i, which the size check and
                // the loop below rely on.
                ASSERT_EQ(w.files().openFilesAt(conn, dirHandle, names, nameSpace, attributes, None,
                                                opened),
                          Success);
                ASSERT_EQ(opened.size(), names.size());
                for (qsizetype i = 0; i < names.size(); ++i) {
                    nwc::WsFileHandle alone = 0;
                    const nwc::Completion rc = w.files().openFileAt(
                        conn, dirHandle, names[i], nameSpace, attributes, R, None, alone);
                    seen.insert(rc);
                    // The single open runs while the handles of the request are still open. Both
                    // sides deny nothing, so they cannot get in each other's way and the codes
                    // stay comparable.
                    EXPECT_EQ(opened[i].result, rc) << names[i].constData();
                    EXPECT_EQ(opened[i].handle != 0, rc == Success) << names[i].constData();
                    if (opened[i].handle != 0 && alone != 0) {
                        EXPECT_EQ(w.read(opened[i].handle, 0, 100), w.read(alone, 0, 100))
                            << names[i].constData();
                    }
                    // Both handles are closed before the next name and round. One left open would
                    // make the open denying all at the end of the test fail with FileInUse.
                    for (const nwc::WsFileHandle h : {opened[i].handle, alone})
                        if (h != 0) {
                            EXPECT_EQ(w.files().closeFile(h), Success);
                        }
                }
            }
    // The table meets every answer an open of a file to read may give.
    EXPECT_EQ(seen, (std::set<nwc::Completion>{Success, InvalidPath, NoOpenRights, FileInUse,
                                               BadDirectoryHandle, NameSpaceNotLoaded}));
    // A request that fails as a whole answers nothing of its files, and holds none open: the
    // one open that denies all others finds nobody in its way.
    w.calls().failOn("openFilesAt", IoError);
    // Starts with a made-up entry, so that the empty list below shows the failed call cleared it
    // and did not just leave it alone.
    QList<nwc::WsOpened> opened{{Success, 1}};
    EXPECT_EQ(
        w.files().openFilesAt(conn, work, names, nwc::NsLong, nwc::SA_FILES_ALL, None, opened),
        IoError);
    EXPECT_TRUE(opened.isEmpty());
    // R\A.TXT is among the names of the failed request. Had that request left it open, this open
    // would be refused and open() would throw.
    const nwc::WsFileHandle only = w.open("H:\\R\\A.TXT", R, NoAll);
    EXPECT_EQ(w.files().closeFile(only), Success);
}

TEST(LabFileHandles, ReadAndWriteAtOffsetsAndDateTheFileWhenClosed)
{
    Desk w;
    // Taken before the clock moves on, as the expected creation time; the closing time is read
    // from the clock later.
    const QDateTime opened = w.clock().now();
    const nwc::WsFileHandle out = w.open("H:\\RW\\NEW.TXT", C);
    ASSERT_EQ(w.files().writeAt(out, 0, "hello"), Success);
    ASSERT_EQ(w.files().writeAt(out, 8, "XY"), Success); // past the end: the gap is zeros
    // Rewrites one byte inside the file: "hello" becomes "hEllo" and the size stays at 10, which
    // is 8 for the offset of the last write plus its 2 bytes.
    ASSERT_EQ(w.files().writeAt(out, 1, "E"), Success);
    qint64 size = 0;
    ASSERT_EQ(w.files().getOpenFileSize(out, size), Success);
    EXPECT_EQ(size, 10);
    QByteArray data;
    EXPECT_EQ(w.files().readAt(out, 0, 5, data), InvalidParameter); // opened for writing only
    // The writes lie before this step and the close after it. The modify time expected below is
    // the later one, so it is closing that dates the file and not the last write.
    w.clock().advance(std::chrono::hours(2));
    ASSERT_EQ(w.files().closeFile(out), Success);
    EXPECT_EQ(w.files().closeFile(out), InvalidParameter);
    EXPECT_EQ(w.files().writeAt(out, 0, "x"), InvalidParameter);

    const lab::server::fs::Entry e = w.entry("FS1", "SYS:WORK\\RW\\NEW.TXT");
    EXPECT_EQ(e.creator, w.idOn("FS1", Bob));
    // Both sides pass through the DOS date and time, which keep two-second steps. Comparing with
    // the clock's own value directly could fail on the part that format cannot hold.
    EXPECT_EQ(lab::server::fs::fromDos(e.creationDate, e.creationTime),
              lab::server::fs::fromDos(lab::server::fs::dosDate(opened),
                                       lab::server::fs::dosTime(opened)));
    EXPECT_EQ(lab::server::fs::fromDos(e.modifyDate, e.modifyTime),
              lab::server::fs::fromDos(lab::server::fs::dosDate(w.clock().now()),
                                       lab::server::fs::dosTime(w.clock().now())));

    const nwc::WsFileHandle in = w.open("H:\\W\\A.TXT", R);
    EXPECT_EQ(w.files().writeAt(in, 0, "x"), InvalidParameter); // opened for reading only
    EXPECT_EQ(w.read(in, 3, 4), "3456");
    EXPECT_EQ(w.read(in, 8, 100), "89");
    // Offset 10 is the end of the ten-byte file. Reading there or far beyond succeeds with no
    // bytes; it is not an error, or read() would give "<failed>".
    EXPECT_EQ(w.read(in, 10, 4), "");
    EXPECT_EQ(w.read(in, 500, 4), "");
    EXPECT_EQ(w.files().closeFile(in), Success);
    // The length is given because the text holds zero bytes; without it the expected array would
    // stop after "hEllo".
    EXPECT_EQ(w.contents("H:\\RW\\NEW.TXT"), QByteArray("hEllo\0\0\0XY", 10));
}

// A file changed on the disk by hand while open to read is read as the disk holds it now:
// grown far past what it held when opened, or cut short; by either road of the open.
TEST(LabFileHandles, AReadSeesTheFileAsTheDiskHoldsItNow)
{
    Desk w;
    const QString path = w.volumeFolder("FS1", "SYS") + QStringLiteral("/WORK/R/A.TXT");
    const nwc::ConnHandle conn = w.handle(w.ref);
    nwc::DirHandle folder = 0;
    ASSERT_EQ(w.client().volumes().allocTempDirHandle(conn, 0, "SYS:WORK\\R", folder), Success);
    QList<nwc::WsOpened> paged;
    // One handle comes from the request for several files and the other from a plain open, and
    // every check below runs on both, so the two ways of opening must not differ in what they
    // read.
    ASSERT_EQ(
        w.files().openFilesAt(conn, folder, {"A.TXT"}, nwc::NsLong, nwc::SA_FILES_ALL, None, paged),
        Success);
    ASSERT_EQ(paged.size(), 1);
    ASSERT_EQ(paged[0].result, Success);
    const nwc::WsFileHandle handles[] = {paged[0].handle, w.open("H:\\R\\A.TXT", R)};
    for (const nwc::WsFileHandle h : handles)
        EXPECT_EQ(w.read(h, 0, 100), "0123456789");

    QByteArray more(200 * 1024, Qt::Uninitialized);
    // The pattern repeats every 23 bytes, which shares no factor with the usual block sizes. A
    // piece fetched from a wrong block shows: 4096 leaves 2 when divided by 23, so bytes one such
    // block away differ.
    for (qsizetype i = 0; i < more.size(); ++i)
        more[i] = char('a' + i % 23);
    {
        // The scope closes the file, and with it writes out what Qt still buffers, before the
        // handles read.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(more), more.size());
    }
    const QByteArray all = "0123456789" + more;
    for (const nwc::WsFileHandle h : handles) {
        EXPECT_EQ(w.read(h, 4, 8), all.mid(4, 8));
        // The file now holds 10 + 204800 = 204810 bytes. Asking for 300000 gives all of them in
        // one call, and from offset 100000 the remaining 104810.
        EXPECT_EQ(w.read(h, 0, 300000), all);
        EXPECT_EQ(w.read(h, 100000, 300000), all.mid(100000));
        EXPECT_EQ(w.read(h, all.size() - 1, 5), all.right(1));
        EXPECT_EQ(w.read(h, 3, 0), "");
    }

    // Cut to "0123" under the open handles: a read from 2 gives "23", and one from 8, where there
    // were bytes a moment ago, gives nothing rather than old data.
    ASSERT_TRUE(QFile::resize(path, 4));
    for (const nwc::WsFileHandle h : handles) {
        EXPECT_EQ(w.read(h, 0, 100), "0123");
        EXPECT_EQ(w.read(h, 2, 300000), "23");
        EXPECT_EQ(w.read(h, 8, 4), "");
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write("45"), 2);
    }
    for (const nwc::WsFileHandle h : handles) {
        EXPECT_EQ(w.read(h, 0, 100), "012345");
        EXPECT_EQ(w.files().closeFile(h), Success);
    }
}

// Arguments of a copy are source, target, offset in the source, offset in the target and length.
// From "0123456789" the first copy takes "23456" to offset 0 and the second "789" to offset 5,
// which makes the "23456789" read back at the end.
TEST(LabFileHandles, TheServerCopiesBetweenTwoFilesOfItsOwn)
{
    Desk w;
    const nwc::WsFileHandle from = w.open("H:\\R\\A.TXT", R);
    const nwc::WsFileHandle to = w.open("H:\\RW\\COPY.TXT", C);
    std::uint32_t copied = 99;
    ASSERT_EQ(w.files().serverFileCopy(from, to, 2, 0, 5, copied), Success);
    EXPECT_EQ(copied, 5u);
    ASSERT_EQ(w.files().serverFileCopy(from, to, 7, 5, 100, copied), Success);
    EXPECT_EQ(copied, 3u); // the rest of the source
    // Offset 10 is the end of the source: the copy succeeds and reports 0 bytes, so callers see
    // the end by the count and not by a code.
    ASSERT_EQ(w.files().serverFileCopy(from, to, 10, 8, 100, copied), Success);
    EXPECT_EQ(copied, 0u);
    // Not from a file open for writing, nor into one open for reading.
    EXPECT_EQ(w.files().serverFileCopy(to, from, 0, 0, 1, copied), InvalidParameter);
    EXPECT_EQ(w.files().serverFileCopy(from, 0, 0, 0, 1, copied), InvalidParameter);
    // Between servers the data has to go through the workstation.
    const nwc::WsFileHandle other = w.open("\\\\FS2\\SYS\\WORK\\B.TXT", R);
    EXPECT_EQ(w.files().serverFileCopy(other, to, 0, 0, 5, copied), InvalidParameter);
    ASSERT_EQ(w.files().closeFile(to), Success);
    EXPECT_EQ(w.contents("H:\\RW\\COPY.TXT"), "23456789");
    // Three copies that succeeded and three that were refused: the count takes in calls that fail
    // on their parameters.
    EXPECT_EQ(w.calls().count("serverFileCopy"), 6);
}

struct SpaceCase
{
    const char *target;
    // What the handle may still add to an empty target, in whole blocks of 4 KB; the test derives
    // its offsets from it.
    qint64 roomKB;
    bool serverCopy; // the bytes come from a file on the server, not through the workstation
};

void PrintTo(const SpaceCase &c, std::ostream *os)
{
    *os << c.target << (c.serverCopy ? " copied" : " written");
}

class LabFileSpace : public ::testing::TestWithParam<SpaceCase>
{
};

// A write fills what room there is to the last block (on the volume, under a directory's space
// limit, within the user's restriction); the one that would go past it is refused whole, and
// what was written before stays.
TEST_P(LabFileSpace, AWriteThatFindsNoRoomKeepsNothingOfIt)
{
    const SpaceCase &c = GetParam();
    Desk w;
    w.volume(lab::server::fs::volumeWithRoom("FS1", "TINY", 16));
    w.trustee("FS1", "TINY:", Bob, nwc::TR_NORMAL);
    w.dir("FS1", "SYS:WORK\\RW\\LIMITED\\SUB");
    // Two blocks of 4 KB, the 8 KB that the rows for LIMITED expect. The limit sits on the parent,
    // and the rows for SUB show that it binds a file one level further down as well.
    w.spaceLimit("FS1", "SYS:WORK\\RW\\LIMITED", 2);
    // Bob may have 12 KB on SYS, of which a file of his takes 4 KB; the one he did not make
    // counts against nobody's restriction.
    w.spaceRestriction("FS1", "SYS", Bob, 3);
    w.file("FS1", "SYS:WORK\\RW\\MINE.BIN", QByteArray(4096, 'm'), {.owner = Bob});
    w.file("FS1", "SYS:WORK\\RW\\HIS.BIN", QByteArray(4096, 'h'), {.owner = Admin});
    // Has to be longer than the furthest byte a put asks for, or a copy would end with the source
    // instead of the room: with 16 KB of room the oversized put runs from 12288 to 20480, within
    // these 24576.
    QByteArray source(24 * 1024, '\0');
    for (qsizetype i = 0; i < source.size(); ++i)
        source[i] = char('a' + i % 26);
    w.file("FS1", "SYS:WORK\\RW\\SOURCE.BIN", source);
    const nwc::WsFileHandle from = w.open("H:\\RW\\SOURCE.BIN", R);
    const nwc::WsFileHandle to = w.open(c.target, C);
    // Reads and writes at the same offset, so whatever succeeds leaves the target a prefix of the
    // source. Both ways of moving the bytes answer with one code, and the steps below need not
    // know which is in use.
    auto put = [&](qint64 offset, qint64 length) {
        if (!c.serverCopy)
            return w.files().writeAt(to, offset, source.mid(offset, length));
        std::uint32_t copied = 0;
        const nwc::Completion rc =
            w.files().serverFileCopy(from, to, offset, offset, std::uint32_t(length), copied);
        // A copy that succeeds with fewer bytes would hide a lack of room. It is turned into a
        // code that no step below expects, so the step fails.
        if (rc == Success && copied != length)
            return RequesterFailure;
        return rc;
    };
    const qint64 room = c.roomKB * 1024;
    ASSERT_EQ(put(0, room - 4096), Success);
    // With 8 KB of room, 4096 bytes are in place and this asks for 4096 to 12288. The first half
    // would fit, yet nothing of it may be kept: the size checked next is still 4096.
    EXPECT_EQ(put(room - 4096, 8192), InsufficientSpace);
    qint64 size = 0;
    ASSERT_EQ(w.files().getOpenFileSize(to, size), Success);
    EXPECT_EQ(size, room - 4096);
    EXPECT_EQ(put(room - 4096, 4096), Success); // the last block
    // The room is full to the last block, so a single byte past it needs a new block and is
    // refused.
    EXPECT_EQ(put(room, 1), InsufficientSpace);
    // Bytes over existing ones take no new room, so this succeeds on a full volume. It writes what
    // already stands there, which keeps the final comparison with the source valid.
    EXPECT_EQ(put(0, 100), Success); // over what is there already
    ASSERT_EQ(w.files().closeFile(to), Success);
    ASSERT_EQ(w.files().closeFile(from), Success);
    QByteArray written;
    ASSERT_EQ(w.files().readFile(q(c.target), written), Success);
    EXPECT_EQ(written, source.left(room));
}

// Each target runs once with data from the workstation and once with a copy at the server, so both
// ways must keep the same account of room. H:\RW\OUT.BIN has neither a small volume nor a
// directory limit, and its 8 KB is what Bob's restriction leaves: 12 KB less the 4 KB of MINE.BIN.
INSTANTIATE_TEST_SUITE_P(Cases, LabFileSpace,
                         ::testing::Values(SpaceCase{"\\\\FS1\\TINY\\OUT.BIN", 16, false},
                                           SpaceCase{"\\\\FS1\\TINY\\OUT.BIN", 16, true},
                                           SpaceCase{"H:\\RW\\LIMITED\\OUT.BIN", 8, false},
                                           SpaceCase{"H:\\RW\\LIMITED\\OUT.BIN", 8, true},
                                           SpaceCase{"H:\\RW\\LIMITED\\SUB\\OUT.BIN", 8, false},
                                           SpaceCase{"H:\\RW\\LIMITED\\SUB\\OUT.BIN", 8, true},
                                           SpaceCase{"H:\\RW\\OUT.BIN", 8, false},
                                           SpaceCase{"H:\\RW\\OUT.BIN", 8, true}));

// The room a program counted is counted again when it runs out: space others freed is found,
// and what others wrote meanwhile is not overlooked.
TEST(LabFileSpaceFigures, SpaceFreedOrTakenBesideTheHandlesCounts)
{
    Desk w;
    w.volume(lab::server::fs::volumeWithRoom("FS1", "TINY", 16));
    w.trustee("FS1", "TINY:", Bob, nwc::TR_NORMAL);
    w.file("FS1", "TINY:OLD.BIN", QByteArray(4096, 'o'));
    const nwc::WsFileHandle h = w.open("\\\\FS1\\TINY\\NEW.BIN", C);
    // The 16 KB of the volume now hold 4 KB of OLD.BIN and 8 KB here, so 4 KB are left.
    ASSERT_EQ(w.files().writeAt(h, 0, QByteArray(8192, 'n')), Success);
    // A single byte takes a whole block of 4 KB, which fills the volume without passing through
    // the open handle. The next write by the handle has to notice that.
    ASSERT_EQ(w.files().writeFile(q("\\\\FS1\\TINY\\OTHER.BIN"), "x", false), Success);
    EXPECT_EQ(w.files().writeAt(h, 8192, "n"), InsufficientSpace);
    ASSERT_EQ(w.files().deleteFile(q("\\\\FS1\\TINY\\OLD.BIN")), Success);
    // Deleting OLD.BIN gave back exactly one block, and this write takes it: 8192 + 4096 = 12288.
    // The handle refused a moment ago stays usable.
    EXPECT_EQ(w.files().writeAt(h, 8192, QByteArray(4096, 'n')), Success);
    qint64 size = 0;
    ASSERT_EQ(w.files().getOpenFileSize(h, size), Success);
    EXPECT_EQ(size, 12288);
}

TEST(LabFileHandles, HandlesOfAConnectionThatLoggedOutAreClosed)
{
    Desk w;
    const nwc::WsFileHandle h = w.open("H:\\RW\\A.TXT", C, NoAll);
    ASSERT_EQ(w.files().writeAt(h, 0, "mine"), Success);
    w.lab().logout(w.ref);
    // The handle is unknown after the logout, so writing and closing answer as they do for one
    // already closed.
    EXPECT_EQ(w.files().writeAt(h, 4, "more"), InvalidParameter);
    EXPECT_EQ(w.files().closeFile(h), InvalidParameter);
    // The file it held denying all is free again for whoever comes next.
    w.login("FS1", Admin, "pw");
    nwc::WsFileHandle again = 0;
    // Asks to deny all, which would be refused if the old open still counted in any way. The four
    // bytes written before the logout are there to read.
    EXPECT_EQ(w.files().openFile(q("\\\\FS1\\SYS\\WORK\\RW\\A.TXT"), R, NoAll, again), Success);
    EXPECT_EQ(w.read(again, 0, 10), "mine");

    // A program that lets go of the client, or a lab that closes, takes its open files along.
    const nwc::WsFileHandle open = w.open("H:\\RW\\LEFT.TXT", C);
    ASSERT_EQ(w.files().writeAt(open, 0, "left open"), Success);
    // Ends two open handles at once, the one just written and the reader above, as the next two
    // checks show.
    ASSERT_EQ(w.client().connections().terminate(), Success);
    EXPECT_EQ(w.files().writeAt(open, 0, "x"), InvalidParameter);
    EXPECT_EQ(w.files().closeFile(again), InvalidParameter);
    // Left open on purpose, so that the restart meets a file still open.
    w.open("\\\\FS1\\SYS\\WORK\\RW\\LATE.TXT", C);
    w.restart();
    // The nine bytes of "left open" outlast both the end of the client and the restart, although
    // their handle was never closed.
    EXPECT_EQ(w.entry("FS1", "SYS:WORK\\RW\\LEFT.TXT").size, 9u);
}

// Another program sharing the lab clears the connection, or logs it out, between two requests
// of this one: the next request finds it so, however recently this program looked at it.
TEST(LabFileHandles, AConnectionAnotherProgramClearsIsGoneForTheNextRequest)
{
    using Change = void (*)(lab::db::Database &, const lab::server::conntable::Connection &);
    struct Case
    {
        // The changes are plain function pointers, so the lambdas below must capture nothing; they
        // get the database and the connection as arguments.
        const char *what;
        Change change;
        bool lookupRefused; // a connection logged out may still look at files
    };
    const Case changes[] = {
        {"cleared",
         [](lab::db::Database &db, const lab::server::conntable::Connection &c) {
             lab::server::conntable::clearConnection(db, c.server, c.number);
         },
         true},
        {"logged out",
         [](lab::db::Database &db, const lab::server::conntable::Connection &c) {
             lab::server::conntable::logout(db, c);
         },
         false},
    };
    for (const auto &[what, change, lookupRefused] : changes) {
        SCOPED_TRACE(what);
        Desk w;
        const nwc::ConnHandle conn = w.handle(w.ref);
        const nwc::WsFileHandle h = w.open("H:\\RW\\A.TXT", R);
        auto lookup = [&] {
            nwc::EntryInfo info;
            return w.client().entries().getNSEntryInfo(conn, 0, "SYS:WORK\\RW\\A.TXT", nwc::NsDos,
                                                       nwc::NsDos, nwc::SA_FILES_ALL, nwc::IM_ALL,
                                                       info);
        };
        // The second round asks again for what was just looked up, so anything kept from the first
        // is in use when the change comes.
        for (int twice = 0; twice < 2; ++twice) {
            ASSERT_EQ(w.read(h, 0, 4), "0123");
            ASSERT_EQ(lookup(), Success);
        }
        {
            // A second connection to the lab's database file stands in for the other program. This
            // program's own objects hear nothing of the change.
            lab::db::Database other(w.folder() + QStringLiteral("/lab.db"));
            lab::db::Transaction t(other, lab::db::Transaction::Kind::Write);
            change(other, *lab::server::conntable::find(other, w.ref));
            // Without the commit the change would not reach the file. The scope then ends the
            // second connection before the next request.
            t.commit();
        }
        // Reading through the open handle fails in both cases; the lookup is checked for the
        // cleared connection.
        EXPECT_EQ(w.read(h, 0, 4), "<failed>");
        if (lookupRefused) {
            EXPECT_EQ(lookup(), InvalidConnection);
        }
    }
}

// This program, or another sharing the lab, dismounts a volume, changes its row, or changes who
// may read a file (a trustee, a file's mask, a group's members, the supervisor) between two opens:
// the next open finds it so, however recently this program read the volume or the rights.
TEST(LabFileHandles, AVolumeOrRightsChangedHereOrByAnotherProgramHoldForTheNextOpen)
{
    namespace fs = lab::server::fs;
    using Change = void (*)(lab::db::Database &);
    struct Case
    {
        const char *what;
        bool asAdmin;
        const char *path;
        std::uint8_t nameSpace;
        Change change;
        nwc::Completion before, after;
    };
    // These helpers are static so that the lambdas in the table can call them without a capture,
    // which would keep them from converting to a function pointer. The result is dereferenced
    // unchecked, so the volume DATA has to exist before a change runs.
    static auto dataOf = [](lab::db::Database &db) {
        return *fs::volumeByName(db, lab::server::servers::require(db, QStringLiteral("FS1")),
                                 QStringLiteral("DATA"));
    };
    static auto work = [](lab::db::Database &db, const char *folder) {
        const auto server = lab::server::servers::require(db, QStringLiteral("FS1"));
        return fs::Location{*fs::volumeByName(db, server, QStringLiteral("SYS")),
                            QString::fromLatin1(folder)};
    };
    // Takes the object of the first trustee of WORK\R, which is Bob because the desk names nobody
    // else there. It has to be asked while that trustee still stands; in "trustee removed" it is
    // evaluated as an argument, before the removal.
    static auto bobOn = [](lab::db::Database &db) {
        return fs::trustees(db, work(db, "WORK\\R")).value(0).object;
    };
    const Case cases[] = {
        {"volume dismounted", false, "DATA:A.TXT", nwc::NsDos,
         [](lab::db::Database &db) { fs::setMounted(db, dataOf(db), false); }, Success,
         NoSuchVolume},
        {"long names taken off the volume", false, "DATA:A.TXT", nwc::NsLong,
         [](lab::db::Database &db) {
             // Writes the row directly, past the functions of the file system. The open by long
             // names then answers NameSpaceNotLoaded although the volume is still mounted.
             db.query("UPDATE volumes SET long_names = 0 WHERE id = ?", dataOf(db).key).run();
         },
         Success, NameSpaceNotLoaded},
        {"trustee removed", false, "SYS:WORK\\R\\A.TXT", nwc::NsDos,
         [](lab::db::Database &db) { fs::removeTrustee(db, work(db, "WORK\\R"), bobOn(db)); },
         Success, NoOpenRights},
        {"the file's mask taken away", false, "DATA:A.TXT", nwc::NsDos,
         [](lab::db::Database &db) {
             nwc::ModifyDosInfo info;
             // Bob's rights on this file come down from the trustee at the root of DATA. With
             // every right revoked in the file's own mask nothing is inherited, and the open is
             // refused.
             info.inheritanceRevokeMask = nwc::TR_ALL;
             fs::modify(db, fs::Location{dataOf(db), QStringLiteral("A.TXT")},
                        nwc::DM_INHERITED_RIGHTS_MASK, info);
         },
         Success, NoOpenRights},
        {"trustee given", false, "SYS:WORK\\C\\A.TXT", nwc::NsDos,
         [](lab::db::Database &db) {
             fs::setTrustee(db, work(db, "WORK\\C"), bobOn(db), nwc::TR_READ | Scan);
         },
         NoOpenRights, Success},
        {"group left", false, "SYS:WORK\\G\\A.TXT", nwc::NsDos,
         [](lab::db::Database &db) {
             // Bob has rights below SYS:WORK\G through the group STAFF alone, so losing the
             // membership takes them all. The statement clears the memberships of every object in
             // the lab.
             db.query("DELETE FROM attribute_values WHERE attribute_id IN (SELECT id FROM "
                      "attributes WHERE name = 'Group Membership')")
                 .run();
         },
         Success, NoOpenRights},
        {"supervisor renamed", true, "SYS:WORK\\R\\A.TXT", nwc::NsDos,
         [](lab::db::Database &db) {
             // Admin is given no trustee on WORK\R, yet opens the file before this. After the
             // renaming the same connection is refused, so that access hangs on the object's name.
             db.query("UPDATE objects SET name = 'FORMER' WHERE name = 'ADMIN'").run();
         },
         Success, NoOpenRights},
    };
    // Seven changes made in two ways give 14 runs, each on a desk of its own, because a change
    // such as the dismount would spoil the rows after it.
    for (const bool here : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (here ? ", in this program" : ", by another program"));
            Desk w;
            w.volume({.server = QStringLiteral("FS1"), .name = QStringLiteral("DATA")});
            w.file(QStringLiteral("FS1"), QStringLiteral("DATA:A.TXT"), "on data");
            w.trustee(QStringLiteral("FS1"), QStringLiteral("DATA:"), QString::fromLatin1(Bob),
                      nwc::TR_READ | Scan);
            w.group(QStringLiteral("ORVEK"), QStringLiteral("CN=STAFF.O=ORVEK"),
                    {QString::fromLatin1(Bob)});
            w.file(QStringLiteral("FS1"), QStringLiteral("SYS:WORK\\G\\A.TXT"), "for staff");
            w.trustee(QStringLiteral("FS1"), QStringLiteral("SYS:WORK\\G"),
                      QStringLiteral("CN=STAFF.O=ORVEK"), nwc::TR_READ | Scan);
            // Bob's connection comes from the desk; for the supervisor's row a new login to FS1 is
            // made.
            const nwc::ConnHandle conn =
                w.handle(c.asAdmin ? w.login(QStringLiteral("FS1"), QString::fromLatin1(Admin),
                                             QStringLiteral("pw"))
                                   : w.ref);
            // Closes at once what it opened, so that each call is a fresh open that has to look up
            // the volume and the rights again.
            auto open = [&] {
                nwc::WsFileHandle h = 0;
                const nwc::Completion rc =
                    w.files().openFileAt(conn, 0, c.path, c.nameSpace, nwc::SA_FILES_ALL,
                                         WsOpenMode::Read, WsShare::DenyNone, h);
                if (rc == Success)
                    w.files().closeFile(h);
                return rc;
            };
            // Opens twice before the change, so that what the first open read may already be
            // remembered when the volume or the rights change.
            for (int twice = 0; twice < 2; ++twice)
                ASSERT_EQ(open(), c.before);
            // Two ways for the same change: through this program's own store, or over a separate
            // connection with its own transaction, which this program is not told about.
            if (here) {
                w.lab().store().write([&](lab::db::Database &db) { c.change(db); });
            } else {
                lab::db::Database other(w.folder() + QStringLiteral("/lab.db"));
                lab::db::Transaction t(other, lab::db::Transaction::Kind::Write);
                c.change(other);
                t.commit();
            }
            EXPECT_EQ(open(), c.after);
        }
}

TEST(LabFileHandles, AnInjectedFaultKeepsNothingOfItsWriteAndACopyCutShortSaysSo)
{
    Desk w;
    const nwc::WsFileHandle h = w.open("H:\\RW\\NEW.TXT", C);
    // The 2 makes the second write the one that fails: "first" goes in, and "second" leaves
    // nothing behind in the contents checked later. The fault is used up by then.
    w.calls().failOn("writeAt", InsufficientSpace, 2);
    ASSERT_EQ(w.files().writeAt(h, 0, "first"), Success);
    EXPECT_EQ(w.files().writeAt(h, 5, "second"), InsufficientSpace);
    w.calls().failOn("closeFile", IoError);
    // A close that fails must not lose the handle, or the caller could never let go of the file;
    // the retry below succeeds.
    EXPECT_EQ(w.files().closeFile(h), IoError);
    EXPECT_EQ(w.files().closeFile(h), Success); // still open after the failed close
    EXPECT_EQ(w.contents("H:\\RW\\NEW.TXT"), "first");
    // A server copy cut short answers what it did copy.
    const nwc::WsFileHandle from = w.open("H:\\R\\A.TXT", R);
    const nwc::WsFileHandle to = w.open("H:\\RW\\SHORT.TXT", C);
    // The second copy is cut to 3 bytes. It asks for 4 at offset 4 of a ten-byte source, so the
    // short count cannot come from the end of the file. The target then holds 4 + 3 = 7 bytes.
    w.calls().cutShort("serverFileCopy", 3, 2);
    std::uint32_t copied = 0;
    ASSERT_EQ(w.files().serverFileCopy(from, to, 0, 0, 4, copied), Success);
    EXPECT_EQ(copied, 4u);
    ASSERT_EQ(w.files().serverFileCopy(from, to, 4, 4, 4, copied), Success);
    EXPECT_EQ(copied, 3u);
    qint64 size = 0;
    ASSERT_EQ(w.files().getOpenFileSize(to, size), Success);
    EXPECT_EQ(size, 7);
    // The file is closed and free by now, so FileInUse can come from the injected fault alone, and
    // the handle has to stay 0 as after a real refusal.
    w.calls().failOn("openFile", FileInUse);
    nwc::WsFileHandle none = 0;
    EXPECT_EQ(w.files().openFile(q("H:\\RW\\NEW.TXT"), R, None, none), FileInUse);
    EXPECT_EQ(none, 0u);
}

TEST(LabWorkstationFolders, CreateDirectoryAndSetAttributesByTheUsersRights)
{
    Desk w;
    EXPECT_EQ(w.files().createDirectory(q("H:\\RW\\New Folder")), Success);
    EXPECT_TRUE(w.entry("FS1", "SYS:WORK\\RW\\New Folder").directory);
    EXPECT_EQ(w.entry("FS1", "SYS:WORK\\RW\\New Folder").creator, w.idOn("FS1", Bob));
    // Names are compared without regard to case, so this is the directory just made. The next line
    // shows that a file of the same name stands in the way just as well.
    EXPECT_EQ(w.files().createDirectory(q("h:\\rw\\new folder")), FileExists);
    EXPECT_EQ(w.files().createDirectory(q("H:\\RW\\A.TXT")), FileExists);
    EXPECT_EQ(w.files().createDirectory(q("H:\\R\\New")), NoCreateRights);
    EXPECT_EQ(w.files().createDirectory(q("H:\\NONE\\New")), InvalidPath);

    // The DOS bits are set as asked; the others stay as they were.
    EXPECT_EQ(w.files().setFileAttributes(q("H:\\RW\\TTS.TXT"),
                                          nwc::FA_HIDDEN | nwc::FA_SYSTEM | nwc::FA_DELETE_INHIBIT),
              Success);
    // Transactional was there before and stays though it was not asked for, and delete inhibit was
    // asked for but is not a DOS bit, so it is not set.
    EXPECT_EQ(w.entry("FS1", "SYS:WORK\\RW\\TTS.TXT").attributes,
              nwc::FA_TRANSACTIONAL | nwc::FA_HIDDEN | nwc::FA_SYSTEM);
    // Asking for the archive bit alone clears read-only, which is a DOS bit: the bits asked for
    // replace the old ones and are not added to them. The attribute does not prevent its own
    // removal.
    EXPECT_EQ(w.files().setFileAttributes(q("\\\\FS1\\SYS\\WORK\\RW\\RO.TXT"), nwc::FA_ARCHIVE),
              Success);
    EXPECT_EQ(w.entry("FS1", "SYS:WORK\\RW\\RO.TXT").attributes, nwc::FA_ARCHIVE);
    EXPECT_EQ(w.files().setFileAttributes(q("H:\\RW\\New Folder"), nwc::FA_HIDDEN), Success);
    // The directory bit is kept although the call did not name it.
    EXPECT_EQ(w.entry("FS1", "SYS:WORK\\RW\\New Folder").attributes,
              nwc::FA_DIRECTORY | nwc::FA_HIDDEN);
    // Bob may read and write this file, but changing attributes takes a right of its own that his
    // trustee on W does not include.
    EXPECT_EQ(w.files().setFileAttributes(q("H:\\W\\A.TXT"), nwc::FA_HIDDEN), NoModifyRights);
}

} // namespace
