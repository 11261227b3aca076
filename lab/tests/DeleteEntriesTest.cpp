// Deleting through the Entries facet as a server does it: a deleted file waits for salvage with
// its deletor and time, its space purgeable; what refuses a delete (rights, attributes, a file
// held open, a name space the volume lacks) leaves the file as it was; a directory goes only
// empty, and the deleted files it kept move to DELETED.SAV.
#include "LabTestUtil.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>
#include <nwclient/Volumes.h>

using namespace nwc::cc;

namespace {

constexpr const char *Admin = labtest::OrvekServers::Admin;
constexpr const char *Bob = labtest::OrvekServers::Bob;
constexpr std::uint16_t FilesAll = nwc::SA_FILES_ALL; // hidden and system files too

// FS1 with SYS:DOCS, where BOB may erase; OLD with a DOS-only SYS.
struct Deletes : labtest::OrvekServers
{
    // Each file in DOCS carries one property that a test needs: a separate DOS name, one
    // attribute, or none for the file to be held open. Changing a property here changes which
    // completion code the tests get.
    Deletes()
    {
        dir("FS1", "SYS:DOCS");
        // The DOS name is set explicitly so that tests can delete the file through REPORT~1.TXT
        // without depending on how short names are generated.
        file("FS1", "SYS:DOCS\\Report 2001.txt", "hello", {.dosName = "REPORT~1.TXT"});
        file("FS1", "SYS:DOCS\\HIDDEN.DAT", "h", {.attributes = nwc::FA_HIDDEN});
        file("FS1", "SYS:DOCS\\RO.TXT", "r", {.attributes = nwc::FA_READ_ONLY});
        file("FS1", "SYS:DOCS\\KEEP.TXT", "k", {.attributes = nwc::FA_DELETE_INHIBIT});
        file("FS1", "SYS:DOCS\\GONE.TXT", "g", {.attributes = nwc::FA_PURGE_IMMEDIATE});
        file("FS1", "SYS:DOCS\\OPEN.TXT", "o");
        dir("FS1", "SYS:DOCS\\Sub");
        file("FS1", "SYS:DOCS\\Sub\\A.TXT", QByteArray(5000, 'a'));
        // BOB is made trustee of DOCS alone. The refusals in SYS:PUBLIC and SYS:EMPTY depend on
        // his having no Erase right there.
        trustee("FS1", "SYS:DOCS", Bob, nwc::TR_NORMAL);
        file("OLD", "SYS:PUBLIC\\X.TXT", "x");
    }
    nwc::Entries &ents() { return client().entries(); }
    // Turns the exception that entry() throws for a missing path into false. It looks on FS1 only
    // and needs the volume in the path.
    bool exists(const QString &path)
    {
        try {
            entry("FS1", path);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    // Maps a path below SYS, given without its volume, to the host file: DOCS\OPEN.TXT becomes
    // DOCS/OPEN.TXT in the volume's folder. The copy is needed because replace() changes the
    // string in place.
    QString diskFile(const QString &path)
    {
        return volumeFolder("FS1", "SYS") + u'/' + QString(path).replace(u'\\', u'/');
    }
};

TEST(LabDeleteFile, WaitsForSalvageWithItsDeletorAndTime)
{
    Deletes w;
    const nwc::ConnHandle bob = w.as(Bob);
    // Taken before the delete, because the space checks compare differences and not absolute
    // figures.
    nwc::ExtendedVolumeInfo before;
    ASSERT_EQ(w.client().volumes().getExtendedVolumeInfo(bob, 0, before), Success);

    ASSERT_EQ(w.ents().deleteNSEntry(bob, 0, "SYS:DOCS\\Report 2001.txt", nwc::NsLong, FilesAll),
              Success);
    EXPECT_FALSE(w.exists("SYS:DOCS\\Report 2001.txt"));
    // The entry and the file on disk are checked separately; a delete must remove both.
    EXPECT_FALSE(QFile::exists(w.diskFile("DOCS\\Report 2001.txt")));
    const QList<lab::server::fs::DeletedFile> deleted = w.deletedFiles("FS1", "SYS:DOCS");
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].entry.longName, QByteArray("Report 2001.txt"));
    EXPECT_EQ(deleted[0].entry.dosName, QByteArray("REPORT~1.TXT"));
    EXPECT_EQ(deleted[0].entry.size, 5u);
    // The deleted entry keeps its full path within the volume, without the volume name, along with
    // both of its names and its size.
    EXPECT_EQ(deleted[0].entry.path, QStringLiteral("DOCS\\Report 2001.txt"));
    EXPECT_EQ(deleted[0].deletor, w.idOn("FS1", Bob));
    // The clock is read again here, so the test relies on its still giving the same DOS date and
    // time as when the file was deleted.
    EXPECT_EQ(deleted[0].deletedDate, lab::server::fs::dosDate(w.clock().now()));
    EXPECT_EQ(deleted[0].deletedTime, lab::server::fs::dosTime(w.clock().now()));

    // Its block is purgeable now: the server counts it free, and apart from what is available.
    nwc::ExtendedVolumeInfo after;
    ASSERT_EQ(w.client().volumes().getExtendedVolumeInfo(bob, 0, after), Success);
    // Space is counted in whole blocks: the 5 bytes of the report take one cluster, which is 8
    // sectors here.
    EXPECT_EQ(after.freeableLimboSectors, before.freeableLimboSectors + 8);
    EXPECT_EQ(after.freedClusters, before.freedClusters + 1);

    // A deleted file survives a restart; purged, it is gone with its space.
    w.restart();
    ASSERT_EQ(w.deletedFiles("FS1", "SYS:DOCS").size(), 1);
    w.build([&](lab::network::Builder &b) {
        const lab::server::fs::Location docs = b.locate("FS1", "SYS:DOCS");
        // The key was read before the restart and must still name the same deleted file. The
        // second purge returns false because the first one removed it.
        EXPECT_TRUE(lab::server::fs::purgeDeletedFile(b.db(), docs.volume, deleted[0].key));
        EXPECT_FALSE(lab::server::fs::purgeDeletedFile(b.db(), docs.volume, deleted[0].key));
    });
    EXPECT_TRUE(w.deletedFiles("FS1", "SYS:DOCS").isEmpty());
    // A new login after the restart, instead of using the handle from before it.
    const nwc::ConnHandle again = w.as(Bob);
    ASSERT_EQ(w.client().volumes().getExtendedVolumeInfo(again, 0, after), Success);
    EXPECT_EQ(after.freeableLimboSectors, before.freeableLimboSectors);
}

TEST(LabDeleteFile, WhatRefusesADeleteLeavesTheFileAsItWas)
{
    Deletes w;
    // The file is held open by BOB's station, while the delete that must fail comes from ADMIN.
    const std::uint32_t station = w.station("FS1", Bob);
    w.openFile("FS1", "SYS:DOCS\\OPEN.TXT", station);
    w.file("FS1", "SYS:PUBLIC\\X.TXT", "x");
    // ADMIN is used wherever rights are not the point, so that the refusal comes from the
    // attribute, the open file or the name. A missing last name gives NoMoreOrHardware, a missing
    // directory on the way gives InvalidPath. Where the target never existed, stays names SYS:DOCS
    // instead.
    const struct
    {
        const char *what;
        const char *user;
        QByteArray path;
        std::uint8_t nameSpace;
        std::uint16_t searchAttributes;
        nwc::Completion rc;
        QString stays; // an entry that must still be there
    } cases[] = {
        {"read-only", Admin, "SYS:DOCS\\RO.TXT", nwc::NsLong, FilesAll, ReadOnly,
         "SYS:DOCS\\RO.TXT"},
        {"delete inhibit", Admin, "SYS:DOCS\\KEEP.TXT", nwc::NsLong, FilesAll, ReadOnly,
         "SYS:DOCS\\KEEP.TXT"},
        {"held open", Admin, "SYS:DOCS\\OPEN.TXT", nwc::NsLong, FilesAll, FileInUse,
         "SYS:DOCS\\OPEN.TXT"},
        {"hidden, not asked for", Admin, "SYS:DOCS\\HIDDEN.DAT", nwc::NsLong, 0, NoMoreOrHardware,
         "SYS:DOCS\\HIDDEN.DAT"},
        {"a directory", Admin, "SYS:DOCS\\Sub", nwc::NsLong, nwc::SA_ALL, NoMoreOrHardware,
         "SYS:DOCS\\Sub"},
        {"no such file", Admin, "SYS:DOCS\\NONE.TXT", nwc::NsLong, FilesAll, NoMoreOrHardware,
         "SYS:DOCS"},
        {"no such directory", Admin, "SYS:NONE\\A.TXT", nwc::NsLong, FilesAll, InvalidPath,
         "SYS:DOCS"},
        {"a long name in the DOS name space", Admin, "SYS:DOCS\\Report 2001.txt", nwc::NsDos,
         FilesAll, NoMoreOrHardware, "SYS:DOCS\\Report 2001.txt"},
        {"no Erase", Bob, "SYS:PUBLIC\\X.TXT", nwc::NsLong, FilesAll, NoDeleteRights,
         "SYS:PUBLIC\\X.TXT"},
    };
    for (const auto &c : cases) {
        // The workstation has one connection to the server: each case logs in as its user.
        EXPECT_EQ(w.ents().deleteNSEntry(w.as(c.user), 0, c.path, c.nameSpace, c.searchAttributes),
                  c.rc)
            << c.what;
        EXPECT_TRUE(w.exists(c.stays)) << c.what;
    }
    // A refused delete must not leave a salvage entry behind either.
    EXPECT_TRUE(w.deletedFiles("FS1", "SYS:DOCS").isEmpty());

    // Closed, the file goes; asked for by its DOS name, the long-named one too.
    w.closeFile("FS1", "SYS:DOCS\\OPEN.TXT", station);
    const nwc::ConnHandle admin = w.as(Admin);
    EXPECT_EQ(w.ents().deleteNSEntry(admin, 0, "SYS:DOCS\\OPEN.TXT", nwc::NsLong, FilesAll),
              Success);
    // The same file was refused in the DOS name space under its long name; here its DOS name finds
    // it.
    EXPECT_EQ(w.ents().deleteNSEntry(admin, 0, "SYS:DOCS\\REPORT~1.TXT", nwc::NsDos, FilesAll),
              Success);
    EXPECT_EQ(w.deletedFiles("FS1", "SYS:DOCS").size(), 2);
}

TEST(LabDeleteFile, TheNameSpaceMustBeTheVolumes)
{
    Deletes w;
    const nwc::ConnHandle old = w.handle(w.login("OLD", "SUPERVISOR", "pw"));
    // The refused call must leave the file alone, since the next line deletes the same file
    // through the DOS name space that OLD does have.
    EXPECT_EQ(w.ents().deleteNSEntry(old, 0, "SYS:PUBLIC\\X.TXT", nwc::NsLong, FilesAll),
              NameSpaceNotLoaded);
    EXPECT_EQ(w.ents().deleteNSEntry(old, 0, "SYS:PUBLIC\\X.TXT", nwc::NsDos, FilesAll), Success);
}

TEST(LabDeleteFile, APurgeFileIsGoneAtOnceAndAStoreThatFailsKeepsTheFile)
{
    Deletes w;
    const nwc::ConnHandle admin = w.as(Admin);
    // GONE.TXT has the purge attribute, so it skips salvage and no deleted file is listed
    // afterwards.
    ASSERT_EQ(w.ents().deleteNSEntry(admin, 0, "SYS:DOCS\\GONE.TXT", nwc::NsLong, FilesAll),
              Success);
    EXPECT_FALSE(w.exists("SYS:DOCS\\GONE.TXT"));
    EXPECT_TRUE(w.deletedFiles("FS1", "SYS:DOCS").isEmpty());

    // A file stands where the salvage store's folder must be: the delete fails as a disk
    // failure, and the file is where it was, with its row.
    const QString store = w.folder() + QStringLiteral("/salvage");
    // Holds only while nothing has been salvaged in this lab, so this part must come before any
    // delete that keeps its file. An existing folder would also stop the blocker from being
    // created.
    ASSERT_FALSE(QDir(store).exists());
    QFile blocker(store);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // OPEN.TXT is not open in this test; it is simply a file without special attributes, so the
    // blocked store is the one reason for the failure.
    EXPECT_EQ(w.ents().deleteNSEntry(admin, 0, "SYS:DOCS\\OPEN.TXT", nwc::NsLong, FilesAll),
              IoError);
    EXPECT_TRUE(w.exists("SYS:DOCS\\OPEN.TXT"));
    EXPECT_TRUE(QFile::exists(w.diskFile("DOCS\\OPEN.TXT")));
    EXPECT_TRUE(w.deletedFiles("FS1", "SYS:DOCS").isEmpty());
}

TEST(LabRemoveDirectory, OnlyEmptyAndItsDeletedFilesMoveToDeletedSav)
{
    Deletes w;
    const nwc::ConnHandle bob = w.as(Bob);
    // Refused while A.TXT is in Sub. After the delete the same call succeeds, so a file waiting
    // for salvage does not count as content.
    EXPECT_EQ(w.ents().removeDirectory(bob, 0, "SYS:DOCS\\Sub"), DirectoryNotEmpty);
    ASSERT_EQ(w.ents().deleteNSEntry(bob, 0, "SYS:DOCS\\Sub\\A.TXT", nwc::NsLong, FilesAll),
              Success);
    ASSERT_EQ(w.ents().removeDirectory(bob, 0, "SYS:DOCS\\Sub"), Success);
    EXPECT_FALSE(w.exists("SYS:DOCS\\Sub"));
    EXPECT_FALSE(QDir(w.diskFile("DOCS\\Sub")).exists());

    const lab::server::fs::Entry save = w.entry("FS1", "SYS:DELETED.SAV");
    EXPECT_TRUE(save.directory);
    EXPECT_EQ(save.attributes & (nwc::FA_HIDDEN | nwc::FA_SYSTEM), nwc::FA_HIDDEN | nwc::FA_SYSTEM);
    // Sub is gone, so its deleted file is now looked up under DELETED.SAV, with its name and its
    // size of 5000 bytes unchanged.
    const QList<lab::server::fs::DeletedFile> moved = w.deletedFiles("FS1", "SYS:DELETED.SAV");
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].entry.longName, QByteArray("A.TXT"));
    EXPECT_EQ(moved[0].entry.size, 5000u);

    // DELETED.SAV itself stays while files wait in it.
    EXPECT_EQ(w.ents().removeDirectory(w.as(Admin), 0, "SYS:DELETED.SAV"), NoDeleteRights);
}

TEST(LabRemoveDirectory, RightsAndAttributesRefuse)
{
    Deletes w;
    w.dir("FS1", "SYS:EMPTY");
    w.dir("FS1", "SYS:DOCS\\RODIR", {.attributes = nwc::FA_READ_ONLY});
    w.dir("FS1", "SYS:DOCS\\DIDIR", {.attributes = nwc::FA_DELETE_INHIBIT});
    // BOB fails on rights. ADMIN fails on the two attributes, and gets InvalidPath for the volume
    // root, for a file and for a name that does not exist.
    const struct
    {
        const char *user;
        const char *path;
        nwc::Completion rc;
    } cases[] = {
        {Bob, "SYS:EMPTY", NoDeleteRights},       {Admin, "SYS:DOCS\\RODIR", ReadOnly},
        {Admin, "SYS:DOCS\\DIDIR", ReadOnly},     {Admin, "SYS:", InvalidPath},
        {Admin, "SYS:DOCS\\RO.TXT", InvalidPath}, {Admin, "SYS:NONE", InvalidPath},
    };
    for (const auto &c : cases)
        EXPECT_EQ(w.ents().removeDirectory(w.as(c.user), 0, c.path), c.rc) << c.path;
    const nwc::ConnHandle admin = w.as(Admin);
    EXPECT_TRUE(w.exists("SYS:EMPTY"));
    EXPECT_TRUE(w.exists("SYS:DOCS\\RODIR"));
    // BOB was refused on this same directory, so the success for ADMIN shows that rights alone
    // stood in the way.
    EXPECT_EQ(w.ents().removeDirectory(admin, 0, "SYS:EMPTY"), Success);
    EXPECT_FALSE(w.exists("SYS:EMPTY"));
}

} // namespace
