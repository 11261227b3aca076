// The disk manager's "DOSFAT_C:" item on a lab server whose DOS partition its module serves as
// the volume DOSFAT_C: its three roads (dismount what is mounted, mount while the module runs,
// else load the module and wait for the volume), the check mark following the server, and the
// item's version gate.

#include "filemgr/tests/DiskManPageWorld.h"
#include "lab/server/DosPartition.h"
#include "lab/server/Module.h"
#include "nw/uVol.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace filemgr::testing {
namespace {

class DosPartitionTest : public DiskManPageTest
{
protected:
    DosPartitionTest()
    {
        lab::server::ModuleHeader dosfat;
        dosfat.name = QStringLiteral("DOSFAT.NSS");
        dosfat.description = QStringLiteral("NSS DOS FAT Partition Semantic Module");
        dosfat.majorVersion = 3;
        dosfat.flags = lab::server::ModuleMountsDosPartition;
        world.module("FS1", "DOSFAT.NSS", dosfat);
        world.server("FS4", 4, 11, "ORVEK");
        fs4 = world.login("FS4", "CN=ADMIN.O=ORVEK", "pw");
    }
    ~DosPartitionTest() override { TDiskManForm::SetDosfatWaits(1000, 3000); }

    void Partition() { world.dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", "LOAD IDEATA\r\n"); }
    QAction &Item()
    {
        QAction *action = page->Command(QStringLiteral("mm_Dosfat_c"));
        EXPECT_NE(action, nullptr);
        return *action;
    }
    // What the server says, whatever the page shows.
    bool MountedOnServer()
    {
        std::uint32_t number = 0;
        const nwc::ConnHandle h = world.handle(fs1);
        return world.client().volumes().getVolumeNumber(h, "DOSFAT_C", number) == nwc::cc::Success;
    }
    bool ModuleLoaded()
    {
        for (const lab::server::modules::Module &m : world.moduleTable(QStringLiteral("FS1")))
            if (m.fileName == u"DOSFAT.NSS")
                return true;
        return false;
    }
    // The lab's clock moves on by what the module takes, from inside the page's wait.
    void VolumeComesDuringTheWait()
    {
        QTimer::singleShot(
            0, [this] { world.clock().advance(lab::server::dospartition::MountDelay); });
    }
    // Answers the next message box with Button, keeping its text.
    static void Answer(QString &Text, QMessageBox::StandardButton Button)
    {
        testsupport::whenReady(
            [] {
                return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
            },
            [&Text, Button] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                Text = box->text();
                box->button(Button)->click();
            },
            QStringLiteral("the dismount question"));
    }

    nwc::ConnRef fs4 = 0;
};

// Without the module: the page loads it, waits, and ticks the item once the volume is there,
// showing it in the tree. Then the dismount road (declined, then confirmed) and the mount road.
TEST_F(DosPartitionTest, TheItemsThreeRoads)
{
    Partition();
    Opened();
    ASSERT_TRUE(Item().isEnabled());
    EXPECT_FALSE(Item().isChecked());

    TDiskManForm::SetDosfatWaits(0, int(testsupport::WaitBound.count()));
    VolumeComesDuringTheWait();
    Item().trigger();
    EXPECT_TRUE(ModuleLoaded());
    EXPECT_TRUE(MountedOnServer());
    EXPECT_TRUE(Item().isChecked());
    Settle();
    EXPECT_NE(page->DiskView().FindPath(QStringLiteral("DOSFAT_C:")), 0u);

    // Declining the dismount keeps the volume and the mark.
    QString asked;
    Answer(asked, QMessageBox::No);
    Item().trigger();
    EXPECT_EQ(asked, "Are you sure you want to dismount volume \"DOSFAT_C:\" ?");
    EXPECT_TRUE(MountedOnServer());
    EXPECT_TRUE(Item().isChecked());

    Answer(asked, QMessageBox::Yes);
    Item().trigger();
    Settle();
    EXPECT_FALSE(MountedOnServer());
    EXPECT_FALSE(Item().isChecked());
    EXPECT_EQ(page->DiskView().FindPath(QStringLiteral("DOSFAT_C:")), 0u);

    // The module still runs: the page mounts the volume itself, at once.
    ASSERT_TRUE(ModuleLoaded());
    Item().trigger();
    EXPECT_TRUE(MountedOnServer());
    EXPECT_TRUE(Item().isChecked());

    // The partition's own files, listed like any volume's.
    Settle();
    GoTo("DOSFAT_C:NWSERVER");
    EXPECT_EQ(Names(), QStringList{QStringLiteral("STARTUP.NCF")});
    testsupport::saveScreenshot(*page, QStringLiteral("diskman-dosfat") +
                                           (testsupport::atDoubleScale() ? "@200" : ""));
    if (!testsupport::atDoubleScale()) {
        EXPECT_EQ(testsupport::runCurrentTestAtDoubleScale(), QString());
    }
}

// A server without a partition: the module loads, no volume comes within the wait, and the
// item stays without its mark.
TEST_F(DosPartitionTest, NoMarkWhenTheVolumeNeverComes)
{
    Opened();
    TDiskManForm::SetDosfatWaits(0, 300);
    VolumeComesDuringTheWait();
    Item().trigger();
    EXPECT_TRUE(ModuleLoaded());
    EXPECT_FALSE(MountedOnServer());
    EXPECT_FALSE(Item().isChecked());
}

// The mark follows the server on each activation, and a 4.11 server has no such item.
TEST_F(DosPartitionTest, ActivationSetsTheMarkAndOlderServersHaveNone)
{
    Partition();
    world.loadAtConsole("FS1", "SYS:SYSTEM\\DOSFAT.NSS");
    world.clock().advance(lab::server::dospartition::MountDelay);
    Opened();
    EXPECT_TRUE(Item().isChecked());

    ref = fs4;
    page->Activate();
    Settle();
    EXPECT_FALSE(Item().isEnabled());
    EXPECT_FALSE(Item().isChecked());

    ref = fs1;
    page->Activate();
    Settle();
    EXPECT_TRUE(Item().isEnabled());
    EXPECT_TRUE(Item().isChecked());
}

} // namespace
} // namespace filemgr::testing
