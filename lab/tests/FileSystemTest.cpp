// The lab's file system: volume contents on disk with NetWare's metadata in the database. Paths
// and names as the server resolves and makes them, rights as it computes them, and changes
// that keep disk and rows together.
#include "lab/server/FileSystem.h"

#include "LabTestUtil.h"
#include "platform/ScopedSet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

using namespace nwc::cc;
using lab::server::fs::Match;
using labtest::oem;
using testsupport::LabWorld;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.OU=SALES.O=ORVEK";
constexpr const char *Ann = "CN=ANN.OU=SALES.O=ORVEK";

// FS1 (5.0, NDS) with SYS and DATA; OLD (3.12, bindery) with its DOS-only SYS.
struct World : LabWorld
{
    World()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", Admin);
        user("ORVEK", Bob);
        user("ORVEK", Ann);
        server("FS1", 5, 0, "ORVEK");
        volume({.server = "FS1", .name = "DATA"});
        server("OLD", 3, 12);
        binderyObject("OLD", "JOE", nwc::ObjectTypeUser);
    }

    template <typename F> auto read(F f)
    {
        return lab().store().read([&](lab::db::Database &db) { return f(db); });
    }
    template <typename F> auto write(F f)
    {
        return lab().store().write([&](lab::db::Database &db) { return f(db); });
    }

    static lab::server::servers::Server srv(lab::db::Database &db, const char *name)
    {
        return lab::server::servers::require(db, QString::fromLatin1(name));
    }
    static lab::server::fs::Location at(lab::db::Database &db, const char *server, const char *path)
    {
        lab::server::fs::Location l;
        const nwc::Completion rc =
            lab::server::fs::resolve(db, srv(db, server), {}, oem(path), Match::Any, l);
        if (rc != Success)
            throw std::runtime_error(std::string("cannot resolve ") + path);
        return l;
    }

    // Drops a file into a volume as a user would, past the lab.
    void drop(const char *server, const char *volume, const QString &relative,
              const QByteArray &contents = "x")
    {
        const QString path = volumeFolder(server, volume) + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
            throw std::runtime_error("cannot drop " + path.toStdString());
    }

    std::uint16_t rights(const char *server, const char *path, const char *user)
    {
        const nwc::ObjectId id = user ? idOn(server, user) : 0;
        return read([&](lab::db::Database &db) {
            return lab::server::fs::effectiveRights(db, srv(db, server), at(db, server, path), id);
        });
    }
};

TEST(LabFileSystem, ResolvesPathsAsTheServerMatchesNames)
{
    World w;
    w.file("FS1", "SYS:PUBLIC\\MAP.EXE").file("FS1", "SYS:PUBLIC\\Read Me.txt");
    w.file("OLD", "SYS:SYSTEM\\AUTOEXEC.NCF");
    w.volume({.server = "FS1", .name = "ARCHIVE", .mounted = false});
    struct Case
    {
        const char *server;
        const char *path;
        Match match;
        nwc::Completion rc;
        const char *found;
    };
    const Case cases[] = {
        {"FS1", "SYS:PUBLIC\\MAP.EXE", Match::Dos, Success, "PUBLIC\\MAP.EXE"},
        {"FS1", "SYS:public\\MAP.EXE", Match::Dos, InvalidPath, ""},
        {"FS1", "sys:public\\map.exe", Match::Long, Success, "PUBLIC\\MAP.EXE"},
        {"FS1", "SYS:PUBLIC\\README~1.TXT", Match::Dos, Success, "PUBLIC\\Read Me.txt"},
        {"FS1", "SYS:PUBLIC\\README~1.TXT", Match::Long, InvalidPath, ""},
        {"FS1", "SYS:PUBLIC\\README~1.TXT", Match::Any, Success, "PUBLIC\\Read Me.txt"},
        {"FS1", "SYS:PUBLIC\\READ ME.TXT", Match::Any, Success, "PUBLIC\\Read Me.txt"},
        {"FS1", "SYS:PUBLIC\\", Match::Long, Success, "PUBLIC"},
        {"FS1", "SYS:\\PUBLIC", Match::Dos, Success, "PUBLIC"},
        {"FS1", "SYS:", Match::Long, Success, ""},
        {"FS1", "SYS:PUBLIC\\NONE\\MAP.EXE", Match::Any, InvalidPath, ""},
        {"FS1", "SYS:PUBLIC\\MAP.EXE\\X", Match::Any, InvalidPath, ""},
        {"FS1", "PUBLIC\\MAP.EXE", Match::Any, InvalidPath, ""},
        {"FS1", "NONE:PUBLIC", Match::Any, NoSuchVolume, ""},
        {"FS1", "ARCHIVE:", Match::Any, NoSuchVolume, ""},
        {"OLD", "SYS:SYSTEM", Match::Long, NameSpaceNotLoaded, ""},
        {"OLD", "SYS:SYSTEM\\AUTOEXEC.NCF", Match::Any, Success, "SYSTEM\\AUTOEXEC.NCF"},
    };
    w.read([&](lab::db::Database &db) {
        for (const Case &c : cases) {
            lab::server::fs::Location l;
            EXPECT_EQ(
                lab::server::fs::resolve(db, World::srv(db, c.server), {}, oem(c.path), c.match, l),
                c.rc)
                << c.server << ' ' << c.path;
            if (c.rc == Success) {
                EXPECT_EQ(l.path, QString::fromLatin1(c.found)) << c.path;
            }
        }
        // Relative to a directory, as a handle's paths are.
        const lab::server::fs::Location base = World::at(db, "FS1", "SYS:PUBLIC");
        lab::server::fs::Location l;
        EXPECT_EQ(
            lab::server::fs::resolve(db, World::srv(db, "FS1"), base, "map.exe", Match::Long, l),
            Success);
        EXPECT_EQ(l.path, QStringLiteral("PUBLIC\\MAP.EXE"));
        EXPECT_EQ(lab::server::fs::resolve(db, World::srv(db, "FS1"), base, "..", Match::Long, l),
                  Success);
        EXPECT_TRUE(l.isRoot());
    });
}

TEST(LabFileSystem, MakesDosNamesAsTheServerDoes)
{
    struct Case
    {
        const char *longName;
        QSet<QByteArray> taken;
        const char *dos;
    };
    const Case cases[] = {
        {"readme.txt", {}, "README.TXT"},
        {"README.TXT", {"README.TXT"}, "README~1.TXT"},
        {"Budget 2026.xlsx", {}, "BUDGET~1.XLS"},
        {"Budget 2026.xlsx", {"BUDGET~1.XLS"}, "BUDGET~2.XLS"},
        {"Quarterly Reports", {}, "QUARTE~1"},
        {".profile", {}, "PROFIL~1"},
        {"a+b=c.d;e", {}, "ABC~1.DE"},
        {"longfilename",
         {"LONGFI~1", "LONGFI~2", "LONGFI~3", "LONGFI~4", "LONGFI~5", "LONGFI~6", "LONGFI~7",
          "LONGFI~8", "LONGFI~9"},
         "LONGF~10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lab::server::fs::makeDosName(
                      c.longName, [&](const QByteArray &n) { return c.taken.contains(n); }),
                  QByteArray(c.dos))
            << c.longName;
    for (const char *valid : {"A", "README.TXT", "SYS$LOG.ERR", "12345678.123", "~$X"})
        EXPECT_TRUE(lab::server::fs::isValidDosName(valid)) << valid;
    for (const char *invalid :
         {"", "readme.txt", "123456789", "A.1234", "A B", "A.B.C", "A.", ".A"})
        EXPECT_FALSE(lab::server::fs::isValidDosName(invalid)) << invalid;
}

TEST(LabFileSystem, DroppedFilesGetDosNamesAroundTheStoredOnes)
{
    World w;
    w.dir("FS1", "DATA:R");
    w.drop("FS1", "DATA", QStringLiteral("R/Report B.txt"));
    w.drop("FS1", "DATA", QStringLiteral("R/Report A.txt"));
    w.drop("FS1", "DATA", QStringLiteral("R/notes.txt"));
    const auto dosNames = [&] {
        QMap<QString, QByteArray> names;
        w.read([&](lab::db::Database &db) {
            for (const lab::server::fs::Entry &e :
                 lab::server::fs::children(db, World::at(db, "FS1", "DATA:R")))
                names.insert(e.path.section(u'\\', -1), e.dosName);
        });
        return names;
    };
    // In long-name order, without a write.
    QMap<QString, QByteArray> names = dosNames();
    EXPECT_EQ(names.value("Report A.txt"), "REPORT~1.TXT");
    EXPECT_EQ(names.value("Report B.txt"), "REPORT~2.TXT");
    EXPECT_EQ(names.value("notes.txt"), "NOTES.TXT");

    // A new entry through the lab keeps clear of them, and they keep their names.
    w.file("FS1", "DATA:R\\Report 0.txt");
    names = dosNames();
    EXPECT_EQ(names.value("Report 0.txt"), "REPORT~3.TXT");
    EXPECT_EQ(names.value("Report A.txt"), "REPORT~1.TXT");
    EXPECT_EQ(names.value("Report B.txt"), "REPORT~2.TXT");

    // A stored name whose file is gone frees its name.
    ASSERT_TRUE(QFile::remove(w.volumeFolder("FS1", "DATA") + QStringLiteral("/R/Report 0.txt")));
    w.drop("FS1", "DATA", QStringLiteral("R/Report C.txt"));
    EXPECT_EQ(dosNames().value("Report C.txt"), "REPORT~3.TXT");
}

TEST(LabFileSystem, EffectiveRightsFollowTrusteesMasksAndIdentities)
{
    World w;
    w.user("ORVEK", "CN=ADMIN.OU=SALES.O=ORVEK");
    w.group("ORVEK", "CN=STAFF.O=ORVEK", {Bob});
    w.dir("FS1", "DATA:SHARED\\Sub\\Deep").dir("FS1", "DATA:SHARED\\Own");
    w.dir("FS1", "DATA:SHARED\\Pub").dir("FS1", "DATA:SALESDOCS");
    w.dir("FS1", "DATA:BOSS\\Masked");
    const std::uint16_t R = nwc::TR_READ, W = nwc::TR_WRITE, C = nwc::TR_CREATE,
                        F = nwc::TR_FILE_SCAN, M = nwc::TR_MODIFY;
    w.trustee("FS1", "DATA:", Bob, R | W | C | F)
        .trustee("FS1", "DATA:SHARED", "CN=STAFF.O=ORVEK", R | F)
        .trustee("FS1", "DATA:SHARED\\Own", Bob, R)
        .trustee("FS1", "DATA:SHARED\\Pub", "[Public]", R)
        .trustee("FS1", "DATA:SALESDOCS", "OU=SALES.O=ORVEK", R | F | M)
        .trustee("FS1", "DATA:BOSS", Ann, nwc::TR_SUPERVISOR)
        .inheritedRightsMask("FS1", "DATA:SHARED\\Sub", F)
        .inheritedRightsMask("FS1", "DATA:BOSS\\Masked", 0);
    struct Case
    {
        const char *user; // nullptr: nobody logged in
        const char *path;
        std::uint16_t rights;
    };
    const Case cases[] = {
        {Bob, "DATA:SHARED", R | W | C | F},      // own and the group's add up
        {Bob, "DATA:SHARED\\Sub", F},             // both filtered by the mask
        {Bob, "DATA:SHARED\\Sub\\Deep", F},       // and stay filtered below
        {Bob, "DATA:SHARED\\Own", R | F},         // own assignment replaces what Bob inherited
        {Bob, "DATA:SHARED\\Pub", R | W | C | F}, // [Public] adds nothing new
        {Ann, "DATA:SHARED", 0},
        {Ann, "DATA:SHARED\\Pub", R},
        {Ann, "DATA:SALESDOCS", R | F | M},      // through her container
        {Ann, "DATA:BOSS\\Masked", nwc::TR_ALL}, // Supervisor is not masked
        {Bob, "DATA:BOSS\\Masked", 0},
        {nullptr, "DATA:SHARED\\Pub", R},
        {nullptr, "DATA:SHARED", 0},
        {Admin, "DATA:SHARED\\Sub", nwc::TR_ALL}, // the tree's administrator
        {"CN=ADMIN.OU=SALES.O=ORVEK", "DATA:SHARED", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(w.rights("FS1", c.path, c.user), c.rights)
            << (c.user ? c.user : "nobody") << " on " << c.path;

    w.dir("OLD", "SYS:HOME\\JOE").trustee("OLD", "SYS:HOME\\JOE", "JOE", R | F);
    EXPECT_EQ(w.rights("OLD", "SYS:HOME\\JOE", "SUPERVISOR"), nwc::TR_ALL);
    EXPECT_EQ(w.rights("OLD", "SYS:HOME\\JOE", "JOE"), R | F);
    EXPECT_EQ(w.rights("OLD", "SYS:HOME", "JOE"), 0);
}

TEST(LabFileSystem, ModifyChangesTheFieldsOfTheMask)
{
    World w;
    w.dir("FS1", "DATA:D").file("FS1", "DATA:D\\F.TXT");
    struct Case
    {
        std::uint16_t before, grant, revoke, after;
    };
    const Case masks[] = {
        {nwc::TR_ALL, 0, nwc::TR_WRITE, nwc::TR_ALL & ~nwc::TR_WRITE},
        {nwc::TR_READ, nwc::TR_WRITE | nwc::TR_CREATE, 0,
         nwc::TR_READ | nwc::TR_WRITE | nwc::TR_CREATE},
        {nwc::TR_READ | nwc::TR_WRITE, nwc::TR_FILE_SCAN, nwc::TR_WRITE,
         nwc::TR_READ | nwc::TR_FILE_SCAN},
        {0, nwc::TR_READ, nwc::TR_READ, nwc::TR_READ}, // revoked first, then granted
        {nwc::TR_WRITE, nwc::TR_FILE_SCAN, 0xFFFF, nwc::TR_FILE_SCAN}, // exactly the grant
    };
    for (const Case &c : masks) {
        w.inheritedRightsMask("FS1", "DATA:D", c.before);
        nwc::ModifyDosInfo info;
        info.inheritanceGrantMask = c.grant;
        info.inheritanceRevokeMask = c.revoke;
        w.write([&](lab::db::Database &db) {
            lab::server::fs::modify(db, World::at(db, "FS1", "DATA:D"),
                                    nwc::DM_INHERITED_RIGHTS_MASK, info);
        });
        EXPECT_EQ(w.entry("FS1", "DATA:D").inheritedRightsMask, c.after) << c.before;
    }

    const nwc::ObjectId bob = w.idOn("FS1", Bob);
    nwc::ModifyDosInfo info;
    info.attributes = nwc::FA_READ_ONLY | nwc::FA_DIRECTORY;
    info.creatorId = bob;
    info.modifyDate = 0x2A6C;
    info.modifyTime = 0x4000;
    info.maximumSpace = 100;
    info.archiverId = bob; // not in the mask
    const std::uint32_t mask = nwc::DM_ATTRIBUTES | nwc::DM_CREATOR_ID | nwc::DM_MODIFY_DATE |
                               nwc::DM_MODIFY_TIME | nwc::DM_MAXIMUM_SPACE;
    w.write([&](lab::db::Database &db) {
        lab::server::fs::modify(db, World::at(db, "FS1", "DATA:D\\F.TXT"), mask, info);
        lab::server::fs::modify(db, World::at(db, "FS1", "DATA:D"), nwc::DM_MAXIMUM_SPACE, info);
    });
    const lab::server::fs::Entry file = w.entry("FS1", "DATA:D\\F.TXT");
    EXPECT_EQ(file.attributes, nwc::FA_READ_ONLY); // the kind decides the directory bit
    EXPECT_EQ(file.creator, bob);
    EXPECT_EQ(file.archiver, 0u);
    EXPECT_EQ(file.modifyDate, 0x2A6C);
    EXPECT_EQ(file.modifyTime, 0x4000);
    EXPECT_EQ(file.spaceLimit, 0u); // only directories have one
    EXPECT_EQ(w.entry("FS1", "DATA:D").spaceLimit, 100u);
    info.maximumSpace = 0;
    w.write([&](lab::db::Database &db) {
        lab::server::fs::modify(db, World::at(db, "FS1", "DATA:D"), nwc::DM_MAXIMUM_SPACE, info);
    });
    EXPECT_EQ(w.entry("FS1", "DATA:D").spaceLimit, 0u);
}

TEST(LabFileSystem, RenameCarriesTheMetadataOfEverythingBelow)
{
    World w;
    w.dir("FS1", "DATA:OLD\\Sub").file("FS1", "DATA:OLD\\Sub\\A.TXT", "a", {.owner = Bob});
    w.dir("FS1", "DATA:TARGET").file("FS1", "DATA:TARGET\\TAKEN");
    w.trustee("FS1", "DATA:OLD", Bob, nwc::TR_READ)
        .inheritedRightsMask("FS1", "DATA:OLD\\Sub", nwc::TR_FILE_SCAN);
    const std::uint32_t number = w.entry("FS1", "DATA:OLD").entryNumber;
    const auto rename = [&](const char *target, const char *name) {
        return w.write([&](lab::db::Database &db) {
            return lab::server::fs::renameEntry(db, World::at(db, "FS1", "DATA:OLD"),
                                                World::at(db, "FS1", target), oem(name));
        });
    };
    EXPECT_EQ(rename("DATA:TARGET", "taken"), FileExists);
    EXPECT_EQ(rename("DATA:OLD\\Sub", "X"), InvalidPath);
    ASSERT_EQ(rename("DATA:TARGET", "New Name"), Success);

    EXPECT_THROW(w.entry("FS1", "DATA:OLD"), std::runtime_error);
    const lab::server::fs::Entry moved = w.entry("FS1", "DATA:TARGET\\New Name");
    EXPECT_EQ(moved.dosName, "NEWNAM~1");
    EXPECT_EQ(moved.entryNumber, number);
    const QList<lab::server::fs::Trustee> trustees = w.trustees("FS1", "DATA:TARGET\\New Name");
    ASSERT_EQ(trustees.size(), 1);
    EXPECT_EQ(trustees[0].object, w.idOn("FS1", Bob));
    EXPECT_EQ(w.entry("FS1", "DATA:TARGET\\New Name\\Sub").inheritedRightsMask, nwc::TR_FILE_SCAN);
    EXPECT_EQ(w.entry("FS1", "DATA:TARGET\\New Name\\Sub\\A.TXT").creator, w.idOn("FS1", Bob));
    EXPECT_TRUE(QFileInfo::exists(w.volumeFolder("FS1", "DATA") +
                                  QStringLiteral("/TARGET/New Name/Sub/A.TXT")));
}

TEST(LabFileSystem, NewEntriesAreRefusedForTakenOrImpossibleNames)
{
    World w;
    w.file("FS1", "DATA:Quarterly Report.doc").file("OLD", "SYS:X.TXT");
    const auto create = [&](const char *server, const char *name) {
        return w.write([&](lab::db::Database &db) {
            return lab::server::fs::createDirectory(db, World::at(db, server, "SYS:"), oem(name), 0,
                                                    w.clock().now());
        });
    };
    const auto createOnData = [&](const char *name) {
        return w.write([&](lab::db::Database &db) {
            return lab::server::fs::createDirectory(db, World::at(db, "FS1", "DATA:"), oem(name), 0,
                                                    w.clock().now());
        });
    };
    EXPECT_EQ(createOnData("QUARTERLY REPORT.DOC"), FileExists); // long name, any case
    EXPECT_EQ(createOnData("QUARTE~1.DOC"), FileExists);         // its DOS name
    for (const char *bad : {"", "A\\B", "A:B", "A*", "..", "A?"})
        EXPECT_EQ(createOnData(bad), InvalidPath) << bad;
    EXPECT_EQ(create("OLD", "Long Name"), InvalidPath); // DOS-only: 8.3 names only
    EXPECT_EQ(create("OLD", "x.txt"), FileExists);
    ASSERT_EQ(create("OLD", "newdir"), Success);
    EXPECT_EQ(w.entry("OLD", "SYS:NEWDIR").longName, "NEWDIR");
    EXPECT_TRUE(QFileInfo(w.volumeFolder("OLD", "SYS") + QStringLiteral("/NEWDIR")).isDir());

    // A disk that refuses leaves the rows as they were.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"),
                            w.volumeFolder("FS1", "DATA") + QStringLiteral("/Blocked")));
    const auto rows = [&] {
        return w.read([](lab::db::Database &db) {
            auto s = db.query("SELECT COUNT(*) FROM entries");
            s.step();
            return s.int64(0);
        });
    };
    const std::int64_t before = rows();
    EXPECT_EQ(createOnData("Blocked"), IoError);
    EXPECT_EQ(rows(), before);
}

TEST(LabFileSystem, WritingAFileAgainKeepsWhatNetWareKeepsAboutIt)
{
    World w;
    w.file("FS1", "DATA:Notes.txt", "one", {.owner = Bob});
    const nwc::ObjectId ann = w.idOn("FS1", Ann);
    w.clock().advance(std::chrono::hours(48));
    ASSERT_EQ(w.write([&](lab::db::Database &db) {
        return lab::server::fs::writeFile(db, World::at(db, "FS1", "DATA:"), "NOTES.TXT", "two!",
                                          ann, w.clock().now());
    }),
              Success);
    const lab::server::fs::Entry e = w.entry("FS1", "DATA:Notes.txt");
    EXPECT_EQ(e.creator, w.idOn("FS1", Bob));
    EXPECT_EQ(e.modifier, ann);
    EXPECT_EQ(e.size, 4u);
    EXPECT_EQ(e.modifyDate, lab::server::fs::dosDate(w.clock().now()));
    EXPECT_NE(e.creationDate, e.modifyDate);
    EXPECT_TRUE(e.attributes & nwc::FA_ARCHIVE);
    EXPECT_EQ(QDir(w.volumeFolder("FS1", "DATA")).entryList(QDir::Files), QStringList{"Notes.txt"});
}

TEST(LabFileSystem, FiguresCountWhatTheDiskHolds)
{
    World w;
    w.volume({.server = "FS1",
              .name = "SMALL",
              .blockSizeKB = 4,
              .totalKB = 4096,
              .purgeableKB = 40,
              .totalDirEntries = 100});
    const auto figures = [&] {
        return w.read([&](lab::db::Database &db) {
            const auto v = lab::server::fs::volumeByName(db, World::srv(db, "FS1"), "SMALL");
            return std::pair(lab::server::fs::basicFigures(db, *v),
                             lab::server::fs::extendedFigures(db, *v));
        });
    };
    auto [before, extendedBefore] = figures();
    EXPECT_EQ(before.sectorsPerBlock, 8u);
    EXPECT_EQ(before.totalBlocks, 1024u);
    EXPECT_EQ(before.purgeableBlocks, 10u);
    // One block of allocation table, four of directory, ten purgeable.
    EXPECT_EQ(before.availableBlocks, 1024u - 1 - 4 - 10);
    EXPECT_EQ(before.availableDirEntries, 100u);
    EXPECT_EQ(extendedBefore.freedClusters, before.availableBlocks + 10); // purgeable is free

    w.drop("FS1", "SMALL", QStringLiteral("DIR/BIG.DAT"), QByteArray(10000, 'x'));
    auto [after, extendedAfter] = figures();
    EXPECT_EQ(after.availableBlocks, before.availableBlocks - 3); // three blocks of 4 KB
    EXPECT_EQ(after.availableDirEntries, 98u);
    EXPECT_EQ(extendedAfter.dataStreams, 1u);
    EXPECT_EQ(w.read([&](lab::db::Database &db) {
        return lab::server::fs::blocksInUse(db, World::at(db, "FS1", "SMALL:DIR"));
    }),
              3u);
}

TEST(LabFileSystem, KeepsItsMetadataAcrossARestart)
{
    World w;
    w.dir("FS1", "DATA:KEEP", {.attributes = nwc::FA_HIDDEN, .owner = Bob})
        .trustee("FS1", "DATA:KEEP", Ann, nwc::TR_READ)
        .spaceLimit("FS1", "DATA:KEEP", 64);
    const lab::server::fs::Entry before = w.entry("FS1", "DATA:KEEP");
    const auto data = [](lab::db::Database &db) {
        return *lab::server::fs::volumeByName(db, World::srv(db, "FS1"), "DATA");
    };
    w.write([&](lab::db::Database &db) {
        lab::server::fs::mapDrive(db, u'h', 3, "DATA:KEEP");
        EXPECT_EQ(lab::server::fs::setMounted(db, data(db), false), Success);
    });

    w.restart();
    w.write([&](lab::db::Database &db) {
        EXPECT_FALSE(data(db).mounted);
        EXPECT_EQ(lab::server::fs::setMounted(db, data(db), true), Success);
    });
    const lab::server::fs::Entry after = w.entry("FS1", "DATA:KEEP");
    EXPECT_EQ(after.attributes, nwc::FA_HIDDEN | nwc::FA_DIRECTORY);
    EXPECT_EQ(after.creator, before.creator);
    EXPECT_EQ(after.spaceLimit, 64u);
    EXPECT_EQ(after.entryNumber, before.entryNumber);
    ASSERT_EQ(w.trustees("FS1", "DATA:KEEP").size(), 1);
    const QList<nwc::DriveMapping> drives =
        w.read([](lab::db::Database &db) { return lab::server::fs::drives(db); });
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].drive, u'H');
    EXPECT_EQ(drives[0].volumePath, "DATA:KEEP");
}

TEST(LabFileSystem, SysStaysMountedAndMountingTwiceFails)
{
    World w;
    w.write([&](lab::db::Database &db) {
        const auto server = World::srv(db, "FS1");
        EXPECT_EQ(lab::server::fs::setMounted(db, *lab::server::fs::volumeByName(db, server, "SYS"),
                                              false),
                  MountFailure);
        EXPECT_EQ(lab::server::fs::setMounted(
                      db, *lab::server::fs::volumeByName(db, server, "DATA"), true),
                  MountFailure);
    });
}

TEST(LabFileSystem, WildcardsMatchAsOnTheServer)
{
    struct Case
    {
        const char *pattern;
        const char *name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "ANY.TXT", true},
        {"*.*", "NODOT", true},
        {"*.", "NODOT", true},
        {"*.", "A.TXT", false},
        {"*.TXT", "a.txt", true},
        {"*.TXT", "A.TXTX", false},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"R*2026*", "R 2026 X", true},
        {"*~1*", "QUARTE~1", true},
        {"B*.XLS?", "Budget.xlsx", true},
        {"X", "Y", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lab::server::fs::wildcardMatch(c.pattern, c.name), c.matches)
            << c.pattern << " " << c.name;
}

TEST(LabFileSystem, PacksDosDatesAndTimes)
{
    const QDateTime t(QDate(2001, 3, 12), QTime(8, 30, 15), Qt::UTC);
    EXPECT_EQ(lab::server::fs::dosDate(t), (21 << 9) | (3 << 5) | 12);
    EXPECT_EQ(lab::server::fs::dosTime(t), (8 << 11) | (30 << 5) | 7);
    EXPECT_EQ(lab::server::fs::dosDate(QDateTime(QDate(1979, 12, 31), QTime(23, 0), Qt::UTC)), 0);
    EXPECT_EQ(lab::server::fs::fromDos(lab::server::fs::dosDate(t), lab::server::fs::dosTime(t)),
              t.addSecs(-1));
}

// The process's zone for a scope, as the C library reads it from TZ.
class ScopedZone
{
public:
    explicit ScopedZone(const char *zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    bool had_;
    QByteArray old_;
};

TEST(LabFileSystem, ListingDatesFromTheDiskAreTheDosWordsOfTheirUtcMoments)
{
    // A listing packs the disk's times without a QDateTime; it must give what dosDate and
    // dosTime give for the same moment, however the moment is given.
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
    };
    const qint64 moments[] = {
        // The DOS epoch and its edge.
        at(1980, 1, 1, 0, 0, 0),
        at(1980, 1, 1, 0, 0, 0, 1),
        at(1979, 12, 31, 23, 59, 59, 999),
        at(1980, 1, 1, 0, 0, 1),
        at(1980, 1, 1, 0, 0, 2),
        // Before the epoch of the disk's times, and the last moment of a day.
        -1,
        at(1969, 12, 31, 0, 0, 0),
        at(1999, 12, 31, 23, 59, 59, 999),
        // Leap days, a century without one, and the last year DOS words hold and past it.
        at(2000, 2, 29, 12, 34, 56, 789),
        at(2100, 2, 28, 23, 59, 59),
        at(2100, 3, 1, 0, 0, 0),
        at(2400, 2, 29, 1, 2, 3),
        at(2107, 12, 31, 23, 59, 58),
        at(2108, 1, 1, 0, 0, 0),
        at(3000, 6, 15, 7, 8, 9),
        // Where the clocks of Central Europe and New York jump, on either side of the jump.
        at(2026, 3, 29, 0, 59, 59),
        at(2026, 3, 29, 1, 0, 0),
        at(2026, 10, 25, 0, 59, 59),
        at(2026, 10, 25, 1, 0, 0),
        at(2026, 3, 8, 6, 59, 59),
        at(2026, 3, 8, 7, 0, 0),
        at(2026, 11, 1, 5, 59, 59),
        at(2026, 11, 1, 6, 0, 0),
    };
    for (const char *zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        const ScopedZone scoped(zone);
        for (const qint64 ms : moments) {
            const lab::server::fs::detail::DosStamp fast = lab::server::fs::detail::dosStamp(ms);
            for (const QDateTime &slow : {QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
                                          QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)}) {
                EXPECT_EQ(fast.date, lab::server::fs::dosDate(slow)) << zone << " " << ms;
                EXPECT_EQ(fast.time, lab::server::fs::dosTime(slow)) << zone << " " << ms;
            }
        }
    }
    // 0 is a time the disk does not keep.
    EXPECT_EQ(lab::server::fs::detail::dosStamp(0).date, 0);
    EXPECT_EQ(lab::server::fs::detail::dosStamp(0).time, 0);
}

TEST(LabFileSystem, ListingKeysAndNumbersAreThoseOfWholePaths)
{
    // A listing keys ASCII names without the way through UCS-4 and numbers its entries from
    // their directory's part once; both must give what the key and number of the whole path
    // give.
    QStringList names = {QStringLiteral("F0000001.DAT"),
                         QStringLiteral("readme.txt"),
                         QStringLiteral("Report A.txt"),
                         QStringLiteral("~$X"),
                         QStringLiteral("\u00c9t\u00e9.txt"),
                         QStringLiteral("Stra\u00dfe"),
                         QStringLiteral("\u0130stanbul"),
                         QStringLiteral("\u212a"),
                         QStringLiteral("\u00b5"),
                         QStringLiteral("x\U0001F600y")};
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii += QChar(c);
    names << ascii;
    for (const QString &name : names) {
        EXPECT_EQ(lab::server::fs::detail::pathKey(name), lab::db::nameKey(name))
            << name.toStdString();
        for (const QString &dir :
             {QString(), QStringLiteral("PUBLIC"), QStringLiteral("Users\\Bob\u00e9")}) {
            const QString path = lab::server::fs::detail::childPath(dir, name);
            EXPECT_EQ(lab::server::fs::detail::pathKey(path), lab::db::nameKey(path))
                << path.toStdString();
            EXPECT_EQ(lab::server::fs::detail::ChildNumbers(lab::server::fs::detail::pathKey(dir))
                          .of(lab::server::fs::detail::pathKey(name)),
                      lab::server::fs::detail::numberOf(lab::db::nameKey(path)))
                << path.toStdString();
        }
    }
}

TEST(LabFileSystem, DroppedNamesThatClashTakeDosNamesInListingOrder)
{
    // Names a case-sensitive disk keeps apart meet in capitals: the first in long-name order
    // (capitals first) keeps its own, the others are made around it and around stored names.
    World w;
    w.file("FS1", "DATA:R\\Stored.txt", "x", {.dosName = "NOTES"});
    for (const char *name : {"readme.txt", "README.TXT", "ReadMe.Txt", "NOTES", "notes",
                             "\u00e9.txt", "\u00c9.TXT", "zeta", "ZETA.", "x.TXT"})
        w.drop("FS1", "DATA", QStringLiteral("R/") + QString::fromUtf8(name));
    QMap<QString, QByteArray> dosNames;
    w.read([&](lab::db::Database &db) {
        for (const lab::server::fs::Entry &e :
             lab::server::fs::children(db, World::at(db, "FS1", "DATA:R")))
            dosNames.insert(e.path.section(u'\\', -1), e.dosName);
    });
    const QMap<QString, QByteArray> expected = {
        {QStringLiteral("Stored.txt"), "NOTES"},
        {QStringLiteral("README.TXT"), "README.TXT"},
        {QStringLiteral("ReadMe.Txt"), "README~1.TXT"},
        {QStringLiteral("readme.txt"), "README~2.TXT"},
        {QStringLiteral("NOTES"), "NOTES~1"},
        {QStringLiteral("notes"), "NOTES~2"},
        {QStringLiteral("\u00c9.TXT"), "\x90.TXT"},
        {QStringLiteral("\u00e9.txt"), "\x90~1.TXT"},
        {QStringLiteral("zeta"), "ZETA"},
        {QStringLiteral("ZETA."), "ZETA~1"},
        {QStringLiteral("x.TXT"), "X.TXT"},
    };
    EXPECT_EQ(dosNames, expected);
}

TEST(LabFileSystem, AFolderThatCannotBeReadToItsEndIsAFailureAndForgetsNothing)
{
    World w;
    const QStringList names = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
    for (const QString &name : names)
        w.file("FS1", "DATA:D\\" + name, "x").trustee("FS1", "DATA:D\\" + name, Ann, nwc::TR_READ);
    const auto children = [&] {
        return w.read([](lab::db::Database &db) {
            return lab::server::fs::children(db, World::at(db, "FS1", "DATA:D"));
        });
    };
    ASSERT_EQ(children().size(), names.size());

    // Every record of the folder, including "." and "..", is a place where reading may break.
    for (int after = 0; after < int(names.size()) + 2; ++after) {
        const labtest::FolderReadFault fault(after);
        EXPECT_THROW(children(), lab::server::LabError) << after;
        EXPECT_THROW(w.write([](lab::db::Database &db) {
            return lab::server::fs::folderNames(db, World::at(db, "FS1", "DATA:D"));
        }),
                     lab::server::LabError)
            << after;
    }
    EXPECT_EQ(children().size(), names.size());
    for (const QString &name : names)
        EXPECT_EQ(w.trustees("FS1", "DATA:D\\" + name).size(), 1) << name.toStdString();
}

// Each entry's DOS name by its path.
QMap<QString, QByteArray> byPath(const QList<lab::server::fs::Entry> &entries)
{
    QMap<QString, QByteArray> dos;
    for (const lab::server::fs::Entry &e : entries)
        dos.insert(e.path, e.dosName);
    return dos;
}

// A folder read as a request reads it when the reader waits apart: each page in a read
// transaction of its own, and what a page waits for prepared between them, outside any.
// Returns the entries and counts the prepares, and of them those that made the names (the
// others waited for the sweep of the rows, which a loaded machine may still be running when
// the second page is asked for).
QList<lab::server::fs::Entry> readApart(World &w, const char *folder,
                                        lab::server::fs::ItemKind kind, int &prepares,
                                        int *namings = nullptr)
{
    QList<lab::server::fs::Entry> read;
    std::unique_ptr<lab::server::fs::FolderReader> reader;
    w.read([&](lab::db::Database &db) {
        reader =
            std::make_unique<lab::server::fs::FolderReader>(World::at(db, "FS1", folder), kind);
        reader->waitApart();
    });
    while (!reader->atEnd()) {
        if (reader->wantsPrepare()) {
            ++prepares;
            if (namings && reader->wantsNames())
                ++*namings;
            // A slice at a time, until what the page waits for is through.
            while (reader->wantsPrepare())
                reader->prepare();
        }
        w.read([&](lab::db::Database &db) { read += reader->next(db); });
    }
    return read;
}

// A folder read a page at a time gives what a listing of it gives: stored entries with their
// rows, dropped ones with the names the listing makes for them around every other name of the
// folder, wherever in the pages they come.
TEST(LabFileSystem, AReaderHandsOutAListingAPageAtATime)
{
    using lab::server::fs::FolderReader;
    using lab::server::fs::ItemKind;
    World w;
    w.file("FS1", "DATA:R\\Stored.txt", "x", {.attributes = nwc::FA_HIDDEN, .dosName = "NOTES"});
    w.dir("FS1", "DATA:R\\SUB");
    for (const char *name : {"readme.txt", "README.TXT", "ReadMe.Txt", "NOTES", "notes",
                             "\u00e9.txt", "\u00c9.TXT", "Long Name Here.text"})
        w.drop("FS1", "DATA", QStringLiteral("R/") + QString::fromUtf8(name));
    w.drop("FS1", "DATA", QStringLiteral("R/DROPPED/X.TXT"));
    for (int i = 0; i < 600; ++i)
        w.drop("FS1", "DATA", QStringLiteral("R/Filler %1.dat").arg(i));

    using Seen = std::tuple<QByteArray, std::uint32_t, std::uint32_t, bool, std::uint64_t>;
    const auto seen = [](const lab::server::fs::Entry &e) {
        return std::pair{e.path, Seen{e.dosName, e.entryNumber, e.attributes, e.directory, e.size}};
    };
    QMap<QString, Seen> listed;
    w.read([&](lab::db::Database &db) {
        for (const lab::server::fs::Entry &e :
             lab::server::fs::children(db, World::at(db, "FS1", "DATA:R")))
            listed.insert(seen(e).first, seen(e).second);
    });
    ASSERT_EQ(listed.size(), 611);

    for (const ItemKind kind : {ItemKind::Any, ItemKind::Files, ItemKind::Directories}) {
        QMap<QString, Seen> read;
        int pages = 0;
        w.read([&](lab::db::Database &db) {
            FolderReader reader(World::at(db, "FS1", "DATA:R"), kind);
            for (QList<lab::server::fs::Entry> page; !(page = reader.next(db)).isEmpty();) {
                ++pages;
                EXPECT_LE(std::size_t(page.size()), FolderReader::PageSize);
                for (qsizetype i = 1; i < page.size(); ++i)
                    EXPECT_LE(lab::db::nameKey(page[i - 1].path), lab::db::nameKey(page[i].path));
                for (const lab::server::fs::Entry &e : page) {
                    EXPECT_FALSE(read.contains(e.path)) << e.path.toStdString();
                    read.insert(seen(e).first, seen(e).second);
                }
            }
            EXPECT_TRUE(reader.atEnd());
        });
        QMap<QString, Seen> expected = listed;
        expected.removeIf([&](const auto &it) {
            return (kind == ItemKind::Files && std::get<3>(it.value())) ||
                   (kind == ItemKind::Directories && !std::get<3>(it.value()));
        });
        EXPECT_EQ(read, expected) << int(kind);
        EXPECT_EQ(pages, kind == ItemKind::Directories ? 1 : 3) << int(kind);
        // Waiting apart for the names the dropped items are given changes none of them.
        int prepares = 0;
        QMap<QString, Seen> apart;
        for (const lab::server::fs::Entry &e : readApart(w, "DATA:R", kind, prepares))
            apart.insert(seen(e).first, seen(e).second);
        EXPECT_EQ(apart, expected) << int(kind);
        EXPECT_GT(prepares, 0) << int(kind);
    }
    // A folder that is not there reads as nothing.
    w.read([&](lab::db::Database &db) {
        lab::server::fs::Location gone = World::at(db, "FS1", "DATA:R");
        gone.path += QStringLiteral("\\NOWHERE");
        FolderReader reader(gone);
        EXPECT_TRUE(reader.next(db).isEmpty());
        EXPECT_TRUE(reader.atEnd());
    });
}

// A reader given a filter of names hands out the files whose long names it lets through, as
// the listing has them, and every directory; on a volume without long names, where a file's
// name is its DOS name, the filter has no say and every file comes.
TEST(LabFileSystem, AReaderPassesOverTheFilesItsFilterTurnsDown)
{
    using lab::server::fs::FolderReader;
    World w;
    w.volume({.server = "FS1", .name = "DOSVOL", .longNameSpace = false});
    for (const char *volume : {"DATA", "DOSVOL"}) {
        w.dir("FS1", QStringLiteral("%1:R\\SUB.TXT").arg(volume));
        w.dir("FS1", QStringLiteral("%1:R\\OTHER").arg(volume));
        w.file("FS1", QStringLiteral("%1:R\\STORED.TXT").arg(volume), "x");
        for (int i = 0; i < 300; ++i)
            w.drop("FS1", volume, QStringLiteral("R/F%1.%2").arg(i).arg(i % 3 ? "DAT" : "TXT"));
    }
    const auto txt = [](const QByteArray &name) { return name.endsWith(".TXT"); };
    const struct
    {
        const char *volume;
        FolderReader::NameFilter filter;
        int files; // handed out, of 301
    } cases[] = {
        {"DATA", {}, 301},
        {"DATA", txt, 101},
        {"DATA", [](const QByteArray &) { return false; }, 0},
        {"DOSVOL", txt, 301},
    };
    for (const auto &c : cases) {
        w.read([&](lab::db::Database &db) {
            const lab::server::fs::Location folder =
                World::at(db, "FS1", QByteArray(QByteArray(c.volume) + ":R").constData());
            QMap<QString, QByteArray> listed;
            for (const lab::server::fs::Entry &e : lab::server::fs::children(db, folder))
                if (e.directory || !c.filter || !folder.volume.longNameSpace ||
                    c.filter(e.longName))
                    listed.insert(e.path, e.longName + '/' + e.dosName);
            QMap<QString, QByteArray> read;
            int files = 0;
            FolderReader reader(folder, FolderReader::Kind::Any, c.filter);
            for (QList<lab::server::fs::Entry> page; !(page = reader.next(db)).isEmpty();)
                for (const lab::server::fs::Entry &e : page) {
                    read.insert(e.path, e.longName + '/' + e.dosName);
                    files += e.directory ? 0 : 1;
                }
            EXPECT_EQ(read, listed) << c.volume << ' ' << c.files;
            EXPECT_EQ(files, c.files) << c.volume;
        });
    }
}

// A folder that keeps no rows at all, its items dropped on the disk by hand, is read as it is
// listed too: names that are DOS names in capitals are their own, where an item of the same
// name in other letters or a made name could contend for them, on every page.
TEST(LabFileSystem, AReaderOfAFolderWithoutRowsNamesItsItemsAsAListingDoes)
{
    World w;
    for (const char *name :
         {"readme.txt", "README.TXT", "ReadMe.Txt", "NOTES", "notes", "LONGNA~1.TXT",
          "Long Name Here.text", "\u00e9.txt", "\u00c9.TXT", "A B.TXT", "AB.TXT", "Ab.TXT"})
        w.drop("FS1", "DATA", QStringLiteral("R/") + QString::fromUtf8(name));
    for (int i = 0; i < 600; ++i)
        w.drop("FS1", "DATA",
               (i % 3 ? QStringLiteral("R/F%1.DAT") : QStringLiteral("R/f%1.dat")).arg(i));
    QMap<QString, QByteArray> listed;
    w.read([&](lab::db::Database &db) {
        const lab::server::fs::Location folder = World::at(db, "FS1", "DATA:R");
        ASSERT_FALSE(lab::server::fs::detail::hasChildRows(
            db, folder.volume, lab::server::fs::detail::pathKey(folder.path)));
        listed = byPath(lab::server::fs::children(db, folder));
        ASSERT_EQ(listed.size(), 612);
        QList<lab::server::fs::Entry> read;
        lab::server::fs::FolderReader reader(folder);
        for (QList<lab::server::fs::Entry> page; !(page = reader.next(db)).isEmpty();)
            read += page;
        EXPECT_EQ(byPath(read), listed);
        EXPECT_EQ(listed.value(QStringLiteral("R\\README.TXT")), "README.TXT");
        EXPECT_NE(listed.value(QStringLiteral("R\\readme.txt")), "README.TXT");
    });
    // Read as a request reads it, the names are made once, apart from every transaction.
    int prepares = 0;
    int namings = 0;
    EXPECT_EQ(byPath(readApart(w, "DATA:R", lab::server::fs::ItemKind::Any, prepares, &namings)),
              listed);
    EXPECT_EQ(namings, 1);
}

// A reader waiting apart gives its caller back while what a page waits for is still made: the
// caller (an agent's step, which a status poll waits for) is held a slice at a time, not for
// the whole of the sweep or of the naming.
TEST(LabFileSystem, AReaderWaitingApartGivesItsCallerBackWhileItsJobsRun)
{
    World w;
    for (int i = 0; i < 300; ++i)
        w.file("FS1", QStringLiteral("DATA:R\\S%1.TXT").arg(i), "x");
    for (int i = 0; i < 300; ++i)
        w.drop("FS1", "DATA", QStringLiteral("R/dropped %1.dat").arg(i));
    QMap<QString, QByteArray> listed;
    w.read([&](lab::db::Database &db) {
        listed = byPath(lab::server::fs::children(db, World::at(db, "FS1", "DATA:R")));
    });
    ASSERT_EQ(listed.size(), 600);

    // Each job waits at its start until it is let go, or a long while: a prepare that waited
    // for a held job whole would wait that long; all go before the reader goes, which waits
    // for its jobs.
    using lab::server::fs::detail::ReaderJob;
    std::unique_ptr<lab::server::fs::FolderReader> reader;
    std::mutex lock;
    std::condition_variable changed;
    QSet<ReaderJob> going;
    bool all = false;
    int heldTooLong = 0;
    const auto letGo = [&](std::optional<ReaderJob> job) {
        {
            std::lock_guard hold(lock);
            if (job)
                going.insert(*job);
            all = !job;
        }
        changed.notify_all();
    };
    platform::ScopedSet held{lab::server::fs::detail::SetReaderJobHook, [&](ReaderJob job) {
                                 std::unique_lock hold(lock);
                                 if (!changed.wait_for(hold, std::chrono::seconds(20),
                                                       [&] { return all || going.contains(job); }))
                                     ++heldTooLong;
                             }};
    struct LetAllGo
    {
        std::function<void()> go;
        ~LetAllGo() { go(); }
    } letAllGo{[&] { letGo(std::nullopt); }};

    w.read([&](lab::db::Database &db) {
        reader = std::make_unique<lab::server::fs::FolderReader>(World::at(db, "FS1", "DATA:R"));
        reader->waitApart();
    });
    QList<lab::server::fs::Entry> read;
    QList<bool> heldForNames;
    while (!reader->atEnd()) {
        if (reader->wantsPrepare()) {
            heldForNames.append(reader->wantsNames());
            for (int i = 0; i < 3; ++i) {
                reader->prepare();
                EXPECT_TRUE(reader->wantsPrepare());
            }
            letGo(reader->wantsNames() ? ReaderJob::Naming : ReaderJob::Sweep);
            while (reader->wantsPrepare())
                reader->prepare();
        }
        w.read([&](lab::db::Database &db) { read += reader->next(db); });
    }
    // The names of the dropped files and the sweep of the rows, each held and let go.
    EXPECT_EQ(heldForNames.count(true), 1);
    EXPECT_EQ(heldForNames.count(false), 1);
    EXPECT_EQ(heldTooLong, 0);
    EXPECT_EQ(byPath(read), listed);
}

// A reader whose folder breaks on the way throws at the page where it broke, never ends as if
// the folder were read.
TEST(LabFileSystem, AReaderThatCannotReadOnFails)
{
    World w;
    for (int i = 0; i < 600; ++i)
        w.drop("FS1", "DATA", QStringLiteral("R/F%1.DAT").arg(i));
    // Records 0 to 601 are the items and "." and "..": the first page, the second, the last,
    // and the end of the folder.
    for (const int after : {0, 1, 200, 258, 400, 530, 601}) {
        const labtest::FolderReadFault fault(after);
        std::size_t before = 0;
        EXPECT_THROW(w.read([&](lab::db::Database &db) {
            lab::server::fs::FolderReader reader(World::at(db, "FS1", "DATA:R"));
            for (QList<lab::server::fs::Entry> page; !(page = reader.next(db)).isEmpty();)
                before += std::size_t(page.size());
        }),
                     lab::server::LabError)
            << after;
        EXPECT_LE(before, std::size_t(after)) << after;
    }
}

// A folder's rows swept in by ranges of their ids, a few at a time, and put together find
// each child's row as a lookup by its key finds it, however the ids lie among the ranges (rows
// made among those of other folders lie far apart); a name without a row is found in none.
TEST(LabFileSystem, RowsSweptInByRangesFindWhatALookupFinds)
{
    using lab::server::fs::detail::PackedRows;
    using lab::server::fs::detail::Row;
    World w;
    for (int i = 0; i < 90; ++i)
        w.file("FS1", QStringLiteral("DATA:R\\File %1.dat").arg(i), "x",
               {.attributes = i % 3 ? nwc::FA_HIDDEN : nwc::FA_READ_ONLY});
    w.write([](lab::db::Database &db) {
        db.exec("UPDATE entries SET id = id + 100000 * (id % 4) WHERE parent_key = 'r'");
    });
    constexpr std::int64_t End = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::vector<std::int64_t>> cases = {
        {0, End},                         // one range
        {0, 150000, End},                 // a bound between two spreads of ids
        {0, 1, 2, 200000, 250000, End},   // empty ranges among them
        {0, 100020, 100040, 300000, End}, // bounds among the ids of one spread
    };
    w.read([&](lab::db::Database &db) {
        const lab::server::fs::Location folder = World::at(db, "FS1", "DATA:R");
        QStringList keys;
        for (int i = 0; i < 90; ++i)
            keys << QStringLiteral("r\\file %1.dat").arg(i);
        const QHash<QString, Row> looked =
            lab::server::fs::detail::rowsByKeys(db, folder.volume, keys);
        ASSERT_EQ(looked.size(), 90);
        std::int64_t first = End, last = 0;
        for (const Row &r : looked) {
            first = std::min(first, r.id);
            last = std::max(last, r.id);
        }
        EXPECT_EQ(PackedRows::idRange(db, folder.volume, folder.path), std::pair(first, last));
        ASSERT_GT(last - first, 300000);
        for (const std::vector<std::int64_t> &bounds : cases) {
            PackedRows rows(folder.volume, folder.path, 0, 0);
            for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
                PackedRows range(folder.volume, folder.path, bounds[i], bounds[i + 1]);
                int sweeps = 0;
                while (!range.sweep(db, 7))
                    ASSERT_LT(++sweeps, 100);
                rows.absorb(std::move(range));
            }
            rows.seal();
            ASSERT_TRUE(rows.complete());
            for (auto it = looked.cbegin(); it != looked.cend(); ++it) {
                Row row;
                ASSERT_EQ(rows.find(it.key().mid(2), row), PackedRows::Found::Yes)
                    << it.key().toStdString() << ' ' << bounds.size();
                EXPECT_EQ(std::tuple(row.id, row.meta.attributes, row.meta.dosName),
                          std::tuple(it->id, it->meta.attributes, it->meta.dosName))
                    << it.key().toStdString() << ' ' << bounds.size();
            }
            Row none;
            EXPECT_EQ(rows.find(QStringLiteral("file 90.dat"), none), PackedRows::Found::No);
        }
    });
}

// An item read by its name now and looked at later is what the disk holds when it is looked
// at: gone, or turned into a link, it is left out; turned into a directory, it is one.
TEST(LabFileSystem, AnItemLookedAtLaterIsWhatTheDiskHoldsThen)
{
    using lab::server::fs::detail::DiskItem;
    using lab::server::fs::detail::FolderStream;
    World w;
    for (const char *name : {"Gone.txt", "Linked.txt", "Turned.txt", "Kept.txt"})
        w.drop("FS1", "DATA", QStringLiteral("L/") + QString::fromLatin1(name), "12345");
    const QString folder = w.volumeFolder("FS1", "DATA") + QStringLiteral("/L");
    FolderStream stream(folder);
    std::vector<DiskItem> items;
    while (stream.read(items, 2, FolderStream::Kind::Any, FolderStream::Look::Later))
        ;
    ASSERT_EQ(items.size(), 4u);
    ASSERT_TRUE(stream.atEnd());
    ASSERT_TRUE(QFile::remove(folder + "/Gone.txt"));
    ASSERT_TRUE(QFile::remove(folder + "/Linked.txt"));
    ASSERT_TRUE(QFile::link(folder + "/Kept.txt", folder + "/Linked.txt"));
    ASSERT_TRUE(QFile::remove(folder + "/Turned.txt"));
    ASSERT_TRUE(QDir().mkdir(folder + "/Turned.txt"));
    QMap<QString, std::pair<bool, bool>> looked; // found, a directory
    for (DiskItem &item : items) {
        EXPECT_TRUE(item.pending) << item.name.toStdString();
        const bool found = stream.lookUp(item);
        EXPECT_EQ(found, item.exists);
        EXPECT_FALSE(item.pending);
        looked.insert(item.name, {found, item.directory});
        if (item.name == "Kept.txt") {
            EXPECT_EQ(item.size, 5u);
        }
    }
    EXPECT_EQ(looked, (QMap<QString, std::pair<bool, bool>>{{"Gone.txt", {false, false}},
                                                            {"Linked.txt", {false, false}},
                                                            {"Turned.txt", {true, true}},
                                                            {"Kept.txt", {true, false}}}));
}

TEST(LabFileSystem, RemovingLeavesNothingBehind)
{
    World w;
    w.file("FS1", "DATA:D\\F.TXT", "x", {.owner = Bob});
    const auto remove = [&](const char *path) {
        return w.write([&](lab::db::Database &db) {
            return lab::server::fs::removeEntry(db, World::at(db, "FS1", path));
        });
    };
    EXPECT_EQ(remove("DATA:D"), DirectoryNotEmpty);
    EXPECT_EQ(remove("DATA:D\\F.TXT"), Success);
    w.file("FS1", "DATA:D\\F.TXT");
    EXPECT_EQ(w.entry("FS1", "DATA:D\\F.TXT").creator, 0u); // a new file, not the old one
    EXPECT_EQ(remove("DATA:D\\F.TXT"), Success);
    EXPECT_EQ(remove("DATA:D"), Success);
    EXPECT_FALSE(QFileInfo::exists(w.volumeFolder("FS1", "DATA") + QStringLiteral("/D")));
}

TEST(LabFileSystem, FilesBuiltInOneGoAreNamedAsWhenBuiltOneByOne)
{
    // One build keeps a record of the folder's names between its files; what it gives must be
    // what a build per file, which lists the folder each time, gives.
    const auto steps = std::vector<std::function<void(lab::network::Builder &)>>{
        [](lab::network::Builder &b) { b.file("FS1", "DATA:R\\Report 1.txt", "1"); },
        [](lab::network::Builder &b) { b.file("FS1", "DATA:R\\Report 2.txt", "2"); },
        [](lab::network::Builder &b) { b.directory("FS1", "DATA:R\\Report 3.txt"); },
        [](lab::network::Builder &b) {
            b.file("FS1", "DATA:R\\report 1.TXT", "one");
        }, // by long name
        [](lab::network::Builder &b) {
            b.file("FS1", "DATA:R\\REPORT~2.TXT", "two");
        }, // by DOS name
        [](lab::network::Builder &b) {
            b.file("FS1", "DATA:R\\Report 4.txt", "4", {.dosName = "REPORT~5.TXT"});
        },
        [](lab::network::Builder &b) { b.file("FS1", "DATA:R\\Report 5.txt", "5"); },
        [](lab::network::Builder &b) { b.file("FS1", "DATA:R\\SUB\\Report 6.txt", "6"); },
        [](lab::network::Builder &b) { b.file("FS1", "DATA:R\\Report 6.txt", "6"); },
        // Settings change what NetWare keeps, of new files and of files written again.
        [](lab::network::Builder &b) {
            b.file("FS1", "DATA:R\\Report 7.txt", "7",
                   {.attributes = nwc::FA_READ_ONLY,
                    .owner = QString::fromLatin1(Bob),
                    .modified = QDateTime(QDate(2001, 3, 12), QTime(8, 30), Qt::UTC)});
        },
        [](lab::network::Builder &b) {
            b.file("FS1", "DATA:R\\report 2.TXT", "zwei",
                   {.owner = QString::fromLatin1(Ann),
                    .created = QDateTime(QDate(1999, 1, 2), QTime(3, 4, 6), Qt::UTC)});
        },
    };
    const auto listing = [](World &w) {
        QStringList seen;
        w.read([&](lab::db::Database &db) {
            for (const lab::server::fs::Entry &e :
                 lab::server::fs::children(db, World::at(db, "FS1", "DATA:R")))
                seen << e.path + u' ' + QString::fromLatin1(e.dosName) + u' ' +
                            QString::number(e.size) + (e.directory ? u" dir " : u" file ") +
                            QString::number(e.attributes) + u' ' + QString::number(e.creator) +
                            u' ' + QString::number(e.creationDate) + u' ' +
                            QString::number(e.creationTime) + u' ' + QString::number(e.modifyDate) +
                            u' ' + QString::number(e.modifyTime);
        });
        return seen;
    };
    World oneByOne;
    for (const auto &step : steps)
        oneByOne.build(step);
    World inOneGo;
    inOneGo.build([&](lab::network::Builder &b) {
        for (const auto &step : steps)
            step(b);
    });
    const QStringList expected = listing(oneByOne);
    EXPECT_EQ(expected.size(), 8);
    EXPECT_EQ(listing(inOneGo), expected);
}

} // namespace
