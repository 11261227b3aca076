#pragma once
// The disk manager page on a lab world for the page's tests: FS1 with a few files in
// SYS:PUBLIC and DATA:SHARED, the page shown and activated on it, and waiting until its
// listings and its tree have settled. Main thread only.

#include "filemgr/DiskManVolume.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/uVolForm.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace filemgr::testing {

using namespace nw;
using namespace std::chrono_literals;
using filemgr::TDiskManForm;

// FS1 with a few files in SYS:PUBLIC and DATA:SHARED, listed through the client.
class DiskManPageTest : public ::testing::Test
{
protected:
    DiskManPageTest()
        : savedConfig(qgetenv("NODEWARDEN_CONFIG")), savedTheme(QIcon::themeName()),
          savedThemePaths(QIcon::themeSearchPaths())
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
        QIcon::setThemeSearchPaths(savedThemePaths +
                                   QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.volume({.server = "FS1", .name = "DATA"})
            .dir("FS1", "SYS:PUBLIC\\DOCS")
            .file("FS1", "SYS:PUBLIC\\REPORT.TXT", QByteArray(2048, 'r'))
            .file("FS1", "SYS:PUBLIC\\LOGIN.EXE", QByteArray(10240, 'x'))
            .file("FS1", "SYS:PUBLIC\\NOTES", QByteArray(5, 'n'))
            .file("FS1", "DATA:SHARED\\A.TXT", QByteArray(100, 'a'));
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }
    ~DiskManPageTest() override
    {
        page.reset();
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedThemePaths);
        qputenv("NODEWARDEN_CONFIG", savedConfig);
    }

    TDiskManForm &Page()
    {
        if (!page) {
            page = std::make_unique<TDiskManForm>([this] { return ref; },
                                                  [this] { return highlight; });
            page->resize(900, 600);
        }
        return *page;
    }
    // The page on FS1, shown and activated, with its first listing done.
    TDiskManForm &Opened()
    {
        ref = fs1;
        TDiskManForm &p = Page();
        p.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
        p.Activate();
        Settle();
        return p;
    }
    // Every listing, tree update and reading of the volume's figures that runs has ended.
    void Settle()
    {
        TNWDisksTree &tree = page->DiskView().Tree();
        ASSERT_TRUE(ServeHandOversUntil(
            [&] {
                const TNWFileListView &list = page->FileView().List();
                // A listing's end may still be on its way after its pass is over.
                filemgr::TVolForm *volume = page->VolumeSheet().Form();
                return !list.IsScanning() && !list.ListingOpen() && !list.ChangePending() &&
                       !tree.Updating() &&
                       (!tree.UpdateThread() || tree.UpdateThread()->Parked()) &&
                       (!volume || !volume->InfoForm().Reading());
            },
            30s));
        QApplication::processEvents();
    }
    void GoTo(const char *path)
    {
        page->DiskView().GoToPath(QString::fromLatin1(path));
        Settle();
    }
    QStringList Names()
    {
        QStringList names;
        QAbstractItemModel *model = page->FileView().model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        names.sort();
        return names;
    }

    QTemporaryDir config;
    QByteArray savedConfig;
    QString savedTheme;
    QStringList savedThemePaths;
    testsupport::LabWorld world;
    ClientInterfaceScope scope{world.client()};
    ScopedSet road{SetRP_DirScan, false};
    nwc::ConnRef fs1 = 0;
    nwc::ConnRef ref = 0;
    TFileHighlight highlight;
    std::unique_ptr<TDiskManForm> page;
};

} // namespace filemgr::testing
