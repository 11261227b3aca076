// The server's DOS partition as the volume DOSFAT_C: the module that serves it, the moment the
// volume comes up by the lab's clock, mount and dismount by name while the module runs and
// none without it, the volume's figures and name spaces, its files being the partition's own,
// and what stops it coming up.
#include "lab/db/Sqlite.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/DosPartition.h"
#include "lab/server/Module.h"
#include "lab/server/Servers.h"
#include "testsupport/LabWorld.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using namespace std::chrono_literals;
using lab::server::ModuleHeader;
using testsupport::LabWorld;

namespace {

constexpr const char *Startup = "LOAD IDEATA\r\nLOAD IDEHD\r\n";

ModuleHeader dosfatHeader(std::uint32_t flags = lab::server::ModuleMountsDosPartition)
{
    ModuleHeader h;
    h.name = QStringLiteral("DOSFAT.NSS");
    h.description = QStringLiteral("NSS DOS FAT Partition Semantic Module");
    h.majorVersion = 3;
    h.date = QDate(1999, 8, 20);
    h.flags = flags;
    return h;
}

// A server with DOSFAT.NSS in SYS:SYSTEM, its DOS partition holding STARTUP.NCF (unless told
// otherwise), and ADMIN, a console operator, with a handle to it.
struct DosfatWorld : LabWorld
{
    explicit DosfatWorld(int major = 5, bool partition = true,
                         std::uint32_t flags = lab::server::ModuleMountsDosPartition)
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", major, major == 4 ? 11 : 0, "ORVEK", "O=ORVEK");
        module("FS1", "DOSFAT.NSS", dosfatHeader(flags));
        if (partition)
            dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", Startup);
        admin = handle(login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    }

    nwc::Completion load() { return client().serverManagement().loadModule(admin, LoadLine); }
    nwc::Completion unload()
    {
        return client().serverManagement().unloadModule(admin, "DOSFAT.NSS");
    }
    nwc::Completion mount(const nwc::OemString &name)
    {
        std::uint32_t number = 0;
        return client().volumes().mountVolume(admin, name, number);
    }
    nwc::Completion dismount(const nwc::OemString &name)
    {
        return client().volumes().dismountVolume(admin, name);
    }
    // Whether the server names the volume as a mounted one, by name and in its list.
    bool mounted()
    {
        std::uint32_t number = 0;
        const bool byName =
            client().volumes().getVolumeNumber(admin, "DOSFAT_C", number) == Success;
        bool listed = false;
        std::uint32_t iteration = 0;
        QList<nwc::MountedVolume> page;
        do {
            page.clear();
            if (client().volumes().scanMountedVolumeList(admin, nwc::NsDos, 6, iteration, page) !=
                Success)
                break;
            for (const nwc::MountedVolume &v : page)
                listed = listed || v.name == "DOSFAT_C";
        } while (!page.isEmpty() && iteration != 0);
        EXPECT_EQ(byName, listed) << "the number and the list disagree";
        return byName;
    }

    // The console's last line after the line typed at its prompt.
    QString typed(const QString &line)
    {
        lab().store().write([&](lab::db::Database &db) {
            lab::server::screens::ConsoleState state;
            lab::server::screens::runCommand(db, lab::server::servers::require(db, "FS1"), line,
                                             state, clock().now());
        });
        return consoleLines(QStringLiteral("FS1")).constLast();
    }

    static constexpr const char *LoadLine = "SYS:SYSTEM\\DOSFAT.NSS";
    nwc::ConnHandle admin = 0;
};

TEST(LabDosPartitionVolume, ComesUpAMomentAfterItsModuleAndGoesWithIt)
{
    DosfatWorld w;
    EXPECT_EQ(w.mount("DOSFAT_C"), NoSuchVolume) << "no module serves the partition yet";
    ASSERT_EQ(w.load(), Success);
    EXPECT_FALSE(w.mounted()) << "the module has only just started";
    w.clock().advance(lab::server::dospartition::MountDelay - 1ms);
    EXPECT_FALSE(w.mounted());
    w.clock().advance(1ms);
    EXPECT_TRUE(w.mounted());

    // Dismounted by the name with its colon, mounted again by the plain name.
    EXPECT_EQ(w.dismount("DOSFAT_C:"), Success);
    EXPECT_FALSE(w.mounted());
    EXPECT_EQ(w.dismount("DOSFAT_C:"), MountFailure);
    EXPECT_EQ(w.mount("DOSFAT_C"), Success);
    EXPECT_TRUE(w.mounted());

    // The module takes the volume along; without it the server knows no such volume.
    EXPECT_EQ(w.unload(), Success);
    EXPECT_FALSE(w.mounted());
    EXPECT_EQ(w.mount("DOSFAT_C"), NoSuchVolume);
    EXPECT_EQ(w.typed(QStringLiteral("MOUNT DOSFAT_C")),
              QStringLiteral("Volume DOSFAT_C could not be found"));
    w.typed(QStringLiteral("MOUNT ALL"));
    EXPECT_FALSE(w.mounted());

    // Loaded again, it comes up again, and a program started meanwhile sees the same moment.
    ASSERT_EQ(w.load(), Success);
    w.clock().advance(lab::server::dospartition::MountDelay / 2);
    w.restart();
    w.admin = w.handle(w.lab().connections().first().ref);
    EXPECT_FALSE(w.mounted());
    w.clock().advance(lab::server::dospartition::MountDelay / 2);
    EXPECT_TRUE(w.mounted());
}

TEST(LabDosPartitionVolume, AMountOnItsWayEndsWithTheModule)
{
    DosfatWorld w;
    ASSERT_EQ(w.load(), Success);
    EXPECT_EQ(w.unload(), Success);
    w.clock().advance(10s);
    EXPECT_FALSE(w.mounted());
}

TEST(LabDosPartitionVolume, IsADosVolumeWhoseFilesAreThePartitions)
{
    DosfatWorld w;
    ASSERT_EQ(w.load(), Success);
    w.clock().advance(lab::server::dospartition::MountDelay);
    nwc::Volumes &volumes = w.client().volumes();
    std::uint32_t number = 0;
    ASSERT_EQ(volumes.getVolumeNumber(w.admin, "DOSFAT_C", number), Success);
    QList<std::uint8_t> nameSpaces;
    ASSERT_EQ(volumes.getNameSpaces(w.admin, number, 8, nameSpaces), Success);
    EXPECT_EQ(nameSpaces, QList<std::uint8_t>{nwc::NsDos});
    nwc::ExtendedVolumeInfo info;
    ASSERT_EQ(volumes.getExtendedVolumeInfo(w.admin, number, info), Success);
    EXPECT_EQ(info.sectorSize * info.sectorsPerCluster, 8u * 1024) << "FAT clusters of 8 KB";
    EXPECT_GT(info.freedClusters, 0u);
    EXPECT_LT(info.freedClusters, info.volumeSizeInClusters);
    EXPECT_EQ(info.compressedSectors, 0u);

    // One set of files: what the volume shows and writes is the partition's.
    nwc::WorkstationFiles &files = w.client().workstationFiles();
    QByteArray contents;
    ASSERT_EQ(files.readFile(QStringLiteral("\\\\FS1\\DOSFAT_C\\NWSERVER\\STARTUP.NCF"), contents),
              Success);
    EXPECT_EQ(contents, Startup);
    ASSERT_EQ(files.writeFile(QStringLiteral("\\\\FS1\\DOSFAT_C\\NWSERVER\\STARTUP.NCF"),
                              "LOAD IDEATA\r\n", false),
              Success);
    EXPECT_EQ(w.dosFileContents("FS1", QStringLiteral("C:\\NWSERVER\\STARTUP.NCF")),
              QByteArray("LOAD IDEATA\r\n"));
    ASSERT_EQ(files.copyFile(QStringLiteral("\\\\FS1\\DOSFAT_C\\NWSERVER\\STARTUP.NCF"),
                             QStringLiteral("\\\\FS1\\SYS\\STARTUP.BAK"), true),
              Success);
    w.dosFile("FS1", "C:\\AUTOEXEC.BAT", "@ECHO OFF\r\n");
    QList<nwc::WsFileInfo> root;
    ASSERT_EQ(files.listDirectory(QStringLiteral("\\\\FS1\\DOSFAT_C"), root), Success);
    QStringList names;
    for (const nwc::WsFileInfo &e : root)
        names.append(e.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("AUTOEXEC.BAT"), QStringLiteral("NWSERVER")}));
    EXPECT_EQ(w.entry("FS1", "DOSFAT_C:NWSERVER").dosName, "NWSERVER");
}

// A lab an older build left, whose volumes knew no partition, serves it once opened here.
TEST(LabDosPartitionVolume, ALabOfAnOlderBuildServesItOnceOpened)
{
    DosfatWorld w;
    {
        lab::db::Database db(w.folder() + QStringLiteral("/lab.db"));
        db.exec(R"sql(
DROP INDEX entries_children;
DROP TABLE blocker_states;
ALTER TABLE servers DROP COLUMN tts_enabled;
ALTER TABLE servers DROP COLUMN login_enabled;
ALTER TABLE volumes DROP COLUMN mount_at;
ALTER TABLE volumes DROP COLUMN dos_partition;
UPDATE meta SET value = 18 WHERE key = 'schema_version';
)sql");
    }
    w.restart();
    w.admin = w.handle(w.lab().connections().first().ref);
    std::uint32_t number = 0;
    EXPECT_EQ(w.client().volumes().getVolumeNumber(w.admin, "SYS", number), Success);
    ASSERT_EQ(w.load(), Success);
    w.clock().advance(lab::server::dospartition::MountDelay);
    EXPECT_TRUE(w.mounted());
}

// What keeps the volume from coming up: the load refused, or a server without a partition.
struct Stop
{
    const char *what;
    int major;
    bool partition;
    std::uint32_t flags;
    nwc::Completion load;
};

class LabDosPartitionStops : public testing::TestWithParam<Stop>
{
};

TEST_P(LabDosPartitionStops, TheVolumeNeverComes)
{
    const Stop &s = GetParam();
    DosfatWorld w(s.major, s.partition, s.flags);
    EXPECT_EQ(w.load(), s.load);
    w.clock().advance(1min);
    EXPECT_FALSE(w.mounted());
    EXPECT_EQ(w.mount("DOSFAT_C"), NoSuchVolume);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, LabDosPartitionStops,
    testing::Values(Stop{"a 4.11 server", 4, true, lab::server::ModuleMountsDosPartition,
                         ModuleLoadFailed},
                    Stop{"the module gives up", 5, true,
                         lab::server::ModuleMountsDosPartition | lab::server::ModuleFailsToStart,
                         ModuleLoadFailed},
                    Stop{"no partition", 5, false, lab::server::ModuleMountsDosPartition, Success}),
    [](const testing::TestParamInfo<Stop> &info) {
        return QString::fromLatin1(info.param.what).remove(u' ').remove(u'.').toStdString();
    });

TEST(LabDosPartitionVolume, AServerWithoutAPartitionSaysSo)
{
    DosfatWorld w(5, false);
    ASSERT_EQ(w.load(), Success);
    EXPECT_EQ(w.consoleLines("FS1").constLast(),
              QStringLiteral("No DOS partition found: volume DOSFAT_C not mounted"));
}

} // namespace
