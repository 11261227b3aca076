// The workstation's drive table and its file calls on the lab's volumes: drive and UNC paths,
// the rights of the connection's user, and what each call leaves on the volume's disk.
#include "LabTestUtil.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <nwclient/CompletionCodes.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";

// Bob's home SYS:USERS\BOB on FS1, mapped to H: (and SYS: to G:) through his connection; OLD is
// attached, not logged in, and mapped to K:.
struct Home : LabWorld
{
    // The servers, directories and files must exist before the login and the mappings, because
    // mapDrive refuses a directory that is not there. loginAs picks the user whose connection
    // carries H: and G:, so a test can run the same calls as Bob or as the administrator.
    explicit Home(const char *loginAs = Bob)
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", Admin, "pw");
        user("ORVEK", Bob, "pw");
        server("FS1", 5, 0, "ORVEK");
        server("OLD", 3, 12);
        volume({.server = "FS1", .name = "DATA"});
        dir("FS1", "SYS:USERS\\BOB\\Sub");
        dir("FS1", "SYS:PUBLIC");
        file("FS1", "SYS:USERS\\BOB\\notes.txt", "n");
        file("OLD", "SYS:X", "x");
        ref = login("FS1", loginAs, "pw");
        conn = handle(ref);
        map('H', conn, "sys:users\\bob");
        map('G', conn, "SYS:");
        map('K', handle(attach("OLD")), "SYS:");
    }
    // The constructor calls this, and gtest's fatal assertions cannot be used in a constructor, so
    // a failed mapping is thrown and ends the test before its body runs.
    void map(char drive, nwc::ConnHandle h, const QByteArray &path)
    {
        if (files().mapDrive(QChar::fromLatin1(drive), h, path) != Success)
            throw std::runtime_error("mapDrive failed");
    }
    nwc::WorkstationFiles &files() { return client().workstationFiles(); }
    // Takes a path below FS1's SYS with forward slashes and gives the host's path to it, so a test
    // can look at the disk without going through the client calls it checks.
    QString onDisk(const QString &path) { return volumeFolder("FS1", "SYS") + u'/' + path; }
    QByteArray diskContents(const QString &path)
    {
        QFile f(onDisk(path));
        // A file that cannot be opened gives a marker text instead of an empty array, so a missing
        // file is not mistaken for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    nwc::ConnRef ref = 0;
    nwc::ConnHandle conn = 0;
};

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(LabDriveTable, MapsDirectoriesInLongNamesAndForgetsThem)
{
    Home w;
    QList<nwc::DriveMapping> drives;
    ASSERT_EQ(w.files().getDriveMappings(drives), Success);
    // The list runs by drive letter, not by order of mapping: H: was mapped first, yet G: is at 0,
    // H: at 1 and K: at 2. The indexes below rest on this.
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives[1].drive, u'H');
    EXPECT_EQ(drives[1].ref, w.ref);
    // The mapping was asked for as sys:users\bob and comes back with the names as the directories
    // were made.
    EXPECT_EQ(drives[1].volumePath, QByteArray("SYS:USERS\\BOB"));
    EXPECT_EQ(drives[0].volumePath, QByteArray("SYS:"));

    // A digit is no drive letter and is a bad parameter. The paths in the loop below it fail as
    // paths instead: a file, a missing directory, an unknown volume and a path without a volume.
    EXPECT_EQ(w.files().mapDrive(u'1', w.conn, "SYS:"), InvalidParameter);
    for (const char *path : {"SYS:USERS\\BOB\\notes.txt", "SYS:NOPE", "NOVOL:", "PUBLIC"})
        EXPECT_EQ(w.files().mapDrive(u'h', w.conn, path), InvalidPath) << path;
    // Mapping a letter already in use replaces its directory without a delete first, and the small
    // h names the same drive as H, so index 1 still holds it.
    ASSERT_EQ(w.files().mapDrive(u'h', w.conn, "SYS:PUBLIC"), Success);
    ASSERT_EQ(w.files().getDriveMappings(drives), Success);
    EXPECT_EQ(drives[1].volumePath, QByteArray("SYS:PUBLIC"));

    EXPECT_EQ(w.files().deleteDriveMapping(u'h'), Success);
    // The capital letter finds nothing left to delete, since the small one removed the same
    // mapping. G: and K: remain.
    EXPECT_EQ(w.files().deleteDriveMapping(u'H'), InvalidParameter);
    ASSERT_EQ(w.files().getDriveMappings(drives), Success);
    EXPECT_EQ(drives.size(), 2);
}

struct PathCase
{
    // The path is UTF-8 and goes through text() on its way in, while the expected volume path goes
    // through oem(), as the client hands it back in the OEM code page. volumePath is compared for
    // successful cases alone.
    const char *path;
    nwc::Completion rc;
    const char *volumePath;
};

// gtest finds this overload by the argument's type when it prints a parameter. Without it the
// struct would be shown as raw bytes, pointers included, which can change from run to run.
void PrintTo(const PathCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.path});
}

class LabNetWarePath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(LabNetWarePath, DrivePathsAndUncPathsThroughALoggedInConnection)
{
    const PathCase &c = GetParam();
    Home w;
    nwc::ConnHandle h = 0;
    QByteArray volumePath;
    ASSERT_EQ(w.files().parseNetWarePath(text(c.path), h, volumePath), c.rc);
    if (c.rc != Success) {
        // A refused path leaves the handle at 0, so there is nothing to close on this way out.
        EXPECT_EQ(h, 0u);
        return;
    }
    EXPECT_EQ(volumePath, oem(c.volumePath));
    // A parsed path comes with an open connection handle that the caller must close. It must
    // belong to Home's own login, for a drive path as well as for a UNC path, which names only the
    // server.
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.client().connections().getConnHandleInfo(h, nwc::InfoLevel1, info), Success);
    EXPECT_EQ(info.connRef, w.ref);
    EXPECT_EQ(w.client().connections().closeConnHandle(h), Success);
}

// A drive path is joined to the mapped directory: h:/Sub/x.txt becomes SYS:USERS\BOB plus
// \Sub\x.txt, though no x.txt exists. A step of "." is dropped, but ".." is refused even where it
// would stay on the volume, as in H:\..\ADMIN. OLD answers NoSuchServer by UNC and by K: alike,
// because it is attached without a login.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabNetWarePath,
    ::testing::Values(
        PathCase{"H:\\notes.txt", Success, "SYS:USERS\\BOB\\notes.txt"},
        PathCase{"h:/Sub/x.txt", Success, "SYS:USERS\\BOB\\Sub\\x.txt"},
        PathCase{"H:", Success, "SYS:USERS\\BOB"},
        PathCase{"H:\\.\\Résumé.txt", Success, "SYS:USERS\\BOB\\Résumé.txt"},
        PathCase{"G:\\PUBLIC", Success, "SYS:PUBLIC"},
        PathCase{"\\\\FS1\\SYS\\PUBLIC\\X.TXT", Success, "SYS:PUBLIC\\X.TXT"},
        PathCase{"//fs1/sys", Success, "SYS:"}, PathCase{"H:\\..\\ADMIN", InvalidPath, ""},
        PathCase{"\\\\FS1\\SYS\\PUBLIC\\..\\..", InvalidPath, ""},
        PathCase{"C:\\WINDOWS", InvalidPath, ""}, PathCase{"notes.txt", InvalidPath, ""},
        PathCase{"\\\\FS1", InvalidPath, ""}, PathCase{"\\\\FS1\\NOVOL\\X", InvalidPath, ""},
        PathCase{"\\\\NOWHERE\\SYS", NoSuchServer, ""},
        PathCase{"\\\\OLD\\SYS\\X", NoSuchServer, ""}, PathCase{"K:\\X", NoSuchServer, ""}));

enum class Op { Read, WriteExisting, WriteNew, Delete, Rename, Times };

struct RightsCase
{
    Op op;
    std::uint16_t rights; // Bob's on his home
    nwc::Completion rc;
};

void PrintTo(const RightsCase &c, std::ostream *os)
{
    // The operation is printed as its position in Op, so Rename shows as 4; a value inserted
    // before it would shift the printed numbers.
    labtest::printPlain(os, {std::to_string(int(c.op)), "rights" + std::to_string(c.rights)});
}

class LabWorkstationFileRights : public ::testing::TestWithParam<RightsCase>
{
};

TEST_P(LabWorkstationFileRights, EachCallNeedsItsRightAndChangesNothingWithout)
{
    const RightsCase &c = GetParam();
    Home w;
    // The rights are given after Home has logged Bob in, and the calls below must still heed them.
    w.trustee("FS1", "SYS:USERS\\BOB", Bob, c.rights);
    // Gathers what the calls could change: the names in the home, the contents of notes.txt and
    // its modify date. A new file shows in the first, an overwrite in the second, a set time in
    // the third. It asks for the entry of notes.txt, so the delete and rename cases check for the
    // file itself instead.
    auto state = [&] {
        return std::tuple(QDir(w.onDisk("USERS/BOB")).entryList(QDir::Files),
                          w.diskContents("USERS/BOB/notes.txt"),
                          w.entry("FS1", "SYS:USERS\\BOB\\notes.txt").modifyDate);
    };
    const auto before = state();
    QByteArray contents;
    const QDateTime y2k(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC);
    nwc::WorkstationFiles &f = w.files();
    const nwc::Completion rc = [&] {
        switch (c.op) {
        case Op::Read:
            return f.readFile(u"H:\\notes.txt"_qs, contents);
        case Op::WriteExisting:
            // The name in capitals must find notes.txt. Were it taken for a new file, the call
            // would need the Create right, and the case that grants Write alone would fail.
            return f.writeFile(u"H:\\NOTES.TXT"_qs, "new", false);
        case Op::WriteNew:
            return f.writeFile(u"H:\\new.txt"_qs, "new", false);
        case Op::Delete:
            return f.deleteFile(u"H:\\notes.txt"_qs);
        case Op::Rename:
            return f.renameFile(u"H:\\notes.txt"_qs, u"H:\\Sub\\moved.txt"_qs);
        case Op::Times:
            return f.setFileTimes(u"H:\\notes.txt"_qs, {}, y2k);
        }
        // Reached only by an Op without a case above. No row of the table expects this code, so
        // such a row would fail its comparison.
        return RequesterFailure;
    }();
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(contents, c.op == Op::Read && c.rc == Success ? QByteArray("n") : QByteArray());
    if (c.op == Op::Rename || c.op == Op::Delete) {
        EXPECT_EQ(QFile::exists(w.onDisk("USERS/BOB/notes.txt")), c.rc != Success);
    } else if (c.op != Op::Read) {
        // For writes and times the state must differ exactly when success is expected, so a
        // refusal that still changed something fails here too.
        EXPECT_EQ(state() != before, c.rc == Success);
    }
}

// Each operation has two rows: its one right alone is enough, and all of TR_NORMAL except that
// right is not. Rename and Times both hang on Modify but refuse with different codes, and both
// kinds of write differ in the right they need as well as in the code.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabWorkstationFileRights,
    ::testing::Values(RightsCase{Op::Read, nwc::TR_READ, Success},
                      RightsCase{Op::Read, nwc::TR_NORMAL & ~nwc::TR_READ, NoOpenRights},
                      RightsCase{Op::WriteExisting, nwc::TR_WRITE, Success},
                      RightsCase{Op::WriteExisting, nwc::TR_NORMAL & ~nwc::TR_WRITE, NoOpenRights},
                      RightsCase{Op::WriteNew, nwc::TR_CREATE, Success},
                      RightsCase{Op::WriteNew, nwc::TR_NORMAL & ~nwc::TR_CREATE, NoCreateRights},
                      RightsCase{Op::Delete, nwc::TR_ERASE, Success},
                      RightsCase{Op::Delete, nwc::TR_NORMAL & ~nwc::TR_ERASE, NoDeleteRights},
                      RightsCase{Op::Rename, nwc::TR_MODIFY, Success},
                      RightsCase{Op::Rename, nwc::TR_NORMAL & ~nwc::TR_MODIFY, NoRenameRights},
                      RightsCase{Op::Times, nwc::TR_MODIFY, Success},
                      RightsCase{Op::Times, nwc::TR_NORMAL & ~nwc::TR_MODIFY, NoModifyRights}));

TEST(LabWorkstationFiles, WriteListCopyRenameAndDeleteLongNames)
{
    Home w(Admin);
    const QString resume = text("H:\\Résumé.txt");
    ASSERT_EQ(w.files().writeFile(resume, "abc", false), Success);
    EXPECT_EQ(w.diskContents(text("USERS/BOB/Résumé.txt")), QByteArray("abc"));
    EXPECT_EQ(w.entry("FS1", text("SYS:USERS\\BOB\\Résumé.txt")).creator, w.idOn("FS1", Admin));
    // With the last argument true an existing file is refused and keeps its contents; with false
    // it is overwritten.
    EXPECT_EQ(w.files().writeFile(resume, "xyz", true), FileExists);
    EXPECT_EQ(w.diskContents(text("USERS/BOB/Résumé.txt")), QByteArray("abc"));

    QList<nwc::WsFileInfo> listed;
    ASSERT_EQ(w.files().listDirectory(u"H:\\"_qs, listed), Success);
    QStringList names;
    // A trailing backslash marks directories, so Sub cannot pass for a file of that name. Sorting
    // makes the comparison independent of the listing's order; ignoring case puts notes.txt before
    // Résumé.txt, where a plain sort would put the capitals first.
    for (const nwc::WsFileInfo &i : listed)
        names.append(i.directory ? QString(i.name + u'\\') : i.name);
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, (QStringList{u"notes.txt"_qs, text("Résumé.txt"), u"Sub\\"_qs}));

    nwc::WsFileInfo info;
    ASSERT_EQ(w.files().getFileInfo(resume, info), Success);
    EXPECT_EQ(info.size, 3);
    EXPECT_FALSE(info.directory);
    // The file was written during the test yet bears the lab's start time, so the stamp comes from
    // the lab's clock and not the host's.
    EXPECT_EQ(info.modified, LabWorld::startTime());

    // The copy is made by UNC path and read back through G: in other letter case, so both ways of
    // naming it must lead to the same file.
    const QString copy = u"\\\\FS1\\SYS\\PUBLIC\\copy.txt"_qs;
    ASSERT_EQ(w.files().copyFile(u"H:\\NOTES.TXT"_qs, copy, false), Success);
    QByteArray contents;
    ASSERT_EQ(w.files().readFile(u"G:\\public\\COPY.TXT"_qs, contents), Success);
    EXPECT_EQ(contents, QByteArray("n"));
    EXPECT_EQ(w.files().copyFile(resume, copy, true), FileExists);

    ASSERT_EQ(w.files().renameFile(resume, u"H:\\Sub\\cv.txt"_qs), Success);
    EXPECT_EQ(w.files().getFileInfo(resume, info), InvalidPath);
    EXPECT_EQ(w.diskContents(u"USERS/BOB/Sub/cv.txt"_qs), QByteArray("abc"));
    // A rename may move a file to another directory, as just done, but not to another volume, even
    // on the same server.
    EXPECT_EQ(w.files().renameFile(u"H:\\Sub\\cv.txt"_qs, u"\\\\FS1\\DATA\\cv.txt"_qs),
              InvalidPath);

    EXPECT_EQ(w.files().deleteFile(u"H:\\Sub"_qs), InvalidPath);
    ASSERT_EQ(w.files().deleteFile(u"H:\\Sub\\cv.txt"_qs), Success);
    EXPECT_FALSE(QFile::exists(w.onDisk(u"USERS/BOB/Sub/cv.txt"_qs)));
    EXPECT_EQ(w.files().readFile(u"H:\\Sub\\cv.txt"_qs, contents), InvalidPath);
}

// A volume's folder renamed by hand in small letters holds the volume still: a call whose path
// goes on through a folder below its root finds what is there, and writes there, not in a
// new folder in capitals.
TEST(LabWorkstationFiles, AVolumeFolderRenamedInSmallLettersIsReachedThroughItsFolders)
{
    Home w(Admin);
    w.file("FS1", "DATA:PLANS\\A.TXT", "a");
    const QString capitals = w.volumeFolder("FS1", "DATA");
    // Swaps only the last part of the host path, so the folder stays beside its siblings under a
    // name that differs in case alone.
    const QString small = capitals.left(capitals.lastIndexOf(u'/')) + QStringLiteral("/data");
    ASSERT_TRUE(QDir().rename(capitals, small));
    QByteArray contents;
    ASSERT_EQ(w.files().readFile(u"\\\\FS1\\DATA\\PLANS\\A.TXT"_qs, contents), Success);
    EXPECT_EQ(contents, QByteArray("a"));
    ASSERT_EQ(w.files().writeFile(u"\\\\FS1\\DATA\\PLANS\\B.TXT"_qs, "b", false), Success);
    QFile written(small + QStringLiteral("/PLANS/B.TXT"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("b"));
    // The folder in capitals would be back if the write had made one instead of using the renamed
    // folder.
    EXPECT_FALSE(QFileInfo::exists(capitals));
}

// The desktop's delete and rename against the server's own calls, case by case on one file:
// the same refusal with the same code, the file left as it was; and a deleted file waits for
// salvage with its deletor, unless it has the Purge attribute.
TEST(LabWorkstationFiles, DeleteAndRenameRefuseAsTheServersCallsDo)
{
    enum class Road { Server, Desktop };
    enum class Call { Delete, Rename };
    const struct
    {
        const char *what;
        Call call;
        std::uint32_t attributes;
        bool open;         // held open by another station
        // Since 0 stands for ADMIN, the table cannot express Bob with no rights at all.
        std::uint16_t bob; // Bob's rights on the folder; 0: the case runs as ADMIN
        nwc::Completion rc;
    } cases[] = {
        {"plain delete", Call::Delete, 0, false, 0, Success},
        {"read-only", Call::Delete, nwc::FA_READ_ONLY, false, 0, ReadOnly},
        {"delete inhibit", Call::Delete, nwc::FA_DELETE_INHIBIT, false, 0, ReadOnly},
        {"held open", Call::Delete, 0, true, 0, FileInUse},
        {"no Erase", Call::Delete, 0, false, nwc::TR_NORMAL & ~nwc::TR_ERASE, NoDeleteRights},
        {"purge at once", Call::Delete, nwc::FA_PURGE_IMMEDIATE, false, 0, Success},
        {"rename inhibit, not deleted", Call::Delete, nwc::FA_RENAME_INHIBIT, false, 0, Success},
        {"plain rename", Call::Rename, 0, false, 0, Success},
        {"rename inhibit", Call::Rename, nwc::FA_RENAME_INHIBIT, false, 0, NoRenameRights},
        {"no Modify", Call::Rename, 0, false, nwc::TR_NORMAL & ~nwc::TR_MODIFY, NoRenameRights},
        {"read-only, renamed", Call::Rename, nwc::FA_READ_ONLY, false, 0, Success},
        {"held open, renamed", Call::Rename, 0, true, 0, Success},
    };
    // One set of servers serves all 24 runs, 12 cases on two roads. Renamed and refused files stay
    // in DOCS and deleted ones stay in the salvage list, so each run takes a new name from n and
    // compares the salvage list with its size beforehand.
    labtest::OrvekServers w;
    w.dir("FS1", "SYS:DOCS");
    const std::uint32_t station = w.station("FS1", labtest::OrvekServers::Admin);
    int n = 0;
    for (const auto &c : cases) {
        for (const Road road : {Road::Server, Road::Desktop}) {
            const std::string what =
                std::string(c.what) + (road == Road::Server ? " (server)" : " (desktop)");
            const QString name = u"F"_qs + QString::number(n++) + u".TXT"_qs;
            const QString path = u"SYS:DOCS\\"_qs + name;
            w.file("FS1", path, "data", {.attributes = c.attributes});
            // Set anew in each run, so that the rights of one of Bob's cases do not carry over
            // into the next.
            w.trustee("FS1", "SYS:DOCS", labtest::OrvekServers::Bob, c.bob);
            if (c.open)
                w.openFile("FS1", path, station);
            const char *user =
                c.bob != 0 ? labtest::OrvekServers::Bob : labtest::OrvekServers::Admin;
            // Needed on both roads, though only the server's calls take the handle: the desktop's
            // calls name no user and find FS1 from the UNC path.
            const nwc::ConnHandle conn = w.as(user);
            const qsizetype deletedBefore = w.deletedFiles("FS1", "SYS:DOCS").size();
            nwc::Completion rc = RequesterFailure;
            if (road == Road::Server) {
                rc = c.call == Call::Delete
                         ? w.client().entries().deleteNSEntry(conn, 0, oem(path), nwc::NsLong,
                                                              nwc::SA_FILES_ALL)
                         : w.client().entries().renameFile(conn, 0, oem(path), nwc::SA_FILES_ALL, 0,
                                                           oem(path + u".NEW"_qs));
            } else {
                const QString unc = u"\\\\FS1\\SYS\\DOCS\\"_qs + name;
                rc = c.call == Call::Delete
                         ? w.client().workstationFiles().deleteFile(unc)
                         : w.client().workstationFiles().renameFile(unc, unc + u".NEW"_qs);
            }
            EXPECT_EQ(rc, c.rc) << what;
            // entry() throws for a path it does not find; this turns that into a plain yes or no.
            const auto there = [&](const QString &p) {
                try {
                    w.entry("FS1", p);
                    return true;
                } catch (const std::exception &) {
                    return false;
                }
            };
            EXPECT_EQ(there(path), rc != Success) << what;
            if (rc != Success) {
                // The archive bit is left out of the comparison; every other attribute must still
                // be as the case set it.
                EXPECT_EQ(w.entry("FS1", path).attributes & ~nwc::FA_ARCHIVE,
                          c.attributes & ~nwc::FA_ARCHIVE)
                    << what;
            }
            const QList<lab::server::fs::DeletedFile> deleted = w.deletedFiles("FS1", "SYS:DOCS");
            const bool salvaged = c.call == Call::Delete && rc == Success &&
                                  !(c.attributes & nwc::FA_PURGE_IMMEDIATE);
            EXPECT_EQ(deleted.size(), deletedBefore + (salvaged ? 1 : 0)) << what;
            // The size check above does not stop the test when it fails, so the size is tested
            // again before last(), which must not be called on an empty list.
            if (salvaged && deleted.size() > deletedBefore) {
                EXPECT_EQ(deleted.last().entry.longName, oem(name)) << what;
                EXPECT_EQ(deleted.last().entry.size, 4u) << what;
                EXPECT_EQ(deleted.last().deletor, w.idOn("FS1", user)) << what;
            }
            if (c.call == Call::Rename) {
                EXPECT_EQ(there(path + u".NEW"_qs), rc == Success) << what;
            }
            // The file has to be closed under the name it has now. A refused delete leaves it at
            // path, while a successful rename of the open file has moved it to the .NEW name.
            if (c.open && there(path))
                w.closeFile("FS1", path, station);
            else if (c.open && there(path + u".NEW"_qs))
                w.closeFile("FS1", path + u".NEW"_qs, station);
        }
    }
}

TEST(LabWorkstationFiles, SetFileTimesLeavesAnInvalidTimeAsItIs)
{
    Home w(Admin);
    const QDateTime y2k(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // An empty QDateTime means leave that time alone: here only the modified time moves, and the
    // next call sets only the created one.
    ASSERT_EQ(w.files().setFileTimes(u"H:\\notes.txt"_qs, {}, y2k), Success);
    nwc::WsFileInfo info;
    ASSERT_EQ(w.files().getFileInfo(u"H:\\notes.txt"_qs, info), Success);
    EXPECT_EQ(info.modified, y2k);
    EXPECT_EQ(info.created, LabWorld::startTime());
    ASSERT_EQ(w.files().setFileTimes(u"H:\\notes.txt"_qs, y2k, {}), Success);
    ASSERT_EQ(w.files().getFileInfo(u"H:\\notes.txt"_qs, info), Success);
    EXPECT_EQ(info.created, y2k);
    EXPECT_EQ(info.modified, y2k);
}

// A time is the moment it names, whatever zone it is written in: the workstation's local time
// of a file copied to the server, or a module file placed with the time of another zone.
TEST(LabWorkstationFiles, TimesInAnyZoneKeepTheirMoment)
{
    Home w(Admin);
    const QDateTime y2k(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // The same moment reads 18:59:58 on 31 December in the west and 08:59:58 on 1 January 2000 in
    // the east. Storing the clock reading without its offset would miss y2k by five or nine hours.
    const QDateTime west = y2k.toOffsetFromUtc(-5 * 3600);
    const QDateTime east = y2k.toOffsetFromUtc(9 * 3600);
    ASSERT_EQ(w.files().setFileTimes(u"H:\\notes.txt"_qs, east, west), Success);
    nwc::WsFileInfo info;
    ASSERT_EQ(w.files().getFileInfo(u"H:\\notes.txt"_qs, info), Success);
    EXPECT_EQ(info.created, y2k);
    EXPECT_EQ(info.modified, y2k);

    // Placed again over a file the volume keeps an entry of.
    w.build(
        [&](lab::network::Builder &b) { b.moduleFile("FS1", "CLOCK.NLM", {}, y2k.addDays(-7)); });
    ASSERT_EQ(w.files().setFileTimes(u"G:\\SYSTEM\\CLOCK.NLM"_qs, {}, y2k.addDays(-7)), Success);
    // The module already stands there with a time a week earlier, and the call before set that
    // same time on the volume's entry. Placing it again must bring the new time through, not the
    // one kept in the entry.
    w.build([&](lab::network::Builder &b) { b.moduleFile("FS1", "CLOCK.NLM", {}, west); });
    ASSERT_EQ(w.files().getFileInfo(u"G:\\SYSTEM\\CLOCK.NLM"_qs, info), Success);
    EXPECT_EQ(info.modified, y2k);
}

TEST(LabWorkstationFiles, ADirectoryWithoutFileScanListsEmpty)
{
    Home w;
    w.file("FS1", "SYS:PUBLIC\\TOOL.EXE");
    QList<nwc::WsFileInfo> listed;
    ASSERT_EQ(w.files().listDirectory(u"G:\\PUBLIC"_qs, listed), Success);
    // Bob has been given no rights on PUBLIC, so the call succeeds but shows nothing; a caller
    // cannot tell this from an empty directory by the code.
    EXPECT_TRUE(listed.isEmpty());
    // A grant to [Public] reaches Bob without naming him, and File Scan alone is enough to list
    // the file.
    w.trustee("FS1", "SYS:PUBLIC", "[Public]", nwc::TR_FILE_SCAN);
    ASSERT_EQ(w.files().listDirectory(u"G:\\PUBLIC"_qs, listed), Success);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, u"TOOL.EXE"_qs);
    EXPECT_EQ(w.files().listDirectory(u"G:\\PUBLIC\\TOOL.EXE"_qs, listed), InvalidPath);
}

TEST(LabWorkstationFiles, AMappedDriveGoesDeadWithItsLogin)
{
    Home w(Admin);
    QByteArray contents;
    ASSERT_EQ(w.files().readFile(u"H:\\notes.txt"_qs, contents), Success);
    w.lab().logout(w.ref);
    // The mapping does not keep the connection alive or log in again, and the UNC path, which uses
    // no mapping, fails with the same code.
    EXPECT_EQ(w.files().readFile(u"H:\\notes.txt"_qs, contents), NoSuchServer);
    EXPECT_EQ(w.files().readFile(u"\\\\FS1\\SYS\\USERS\\BOB\\notes.txt"_qs, contents),
              NoSuchServer);
}

TEST(LabWorkstationFiles, InjectedFaultsAnswerWithoutTouchingTheVolume)
{
    Home w(Admin);
    // The fault is spent on one call: the first write returns it and leaves the old contents, the
    // second goes through. Both are counted, so a call that was made to fail still shows in the
    // count of 2.
    w.calls().failOn("writeFile", IoError);
    EXPECT_EQ(w.files().writeFile(u"H:\\notes.txt"_qs, "lost", false), IoError);
    EXPECT_EQ(w.diskContents(u"USERS/BOB/notes.txt"_qs), QByteArray("n"));
    EXPECT_EQ(w.files().writeFile(u"H:\\notes.txt"_qs, "kept", false), Success);
    EXPECT_EQ(w.diskContents(u"USERS/BOB/notes.txt"_qs), QByteArray("kept"));
    EXPECT_EQ(w.calls().count("writeFile"), 2);
}

} // namespace
