// The disk manager page on a lab world: walking the tree lists the selected directory, the line
// under the list counts it, a refresh lists it again, leaving and hiding the page let it go, a
// directory gone behind its back leaves the tree, and pictures at 100% and 200%.
#include "filemgr/FFileManPage.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;
using filemgr::TDiskManForm;

namespace {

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
    // Every listing and tree update that runs has ended.
    void Settle()
    {
        TNWDisksTree &tree = page->DiskView().Tree();
        ASSERT_TRUE(ServeHandOversUntil(
            [&] {
                return !page->FileView().List().IsScanning() && !tree.Updating() &&
                       (!tree.UpdateThread() || tree.UpdateThread()->Parked());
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

TEST_F(DiskManPageTest, WalkingTheTreeListsEachDirectory)
{
    ref = fs1;
    TDiskManForm &p = Page();
    p.show();
    p.Activate();
    Settle();
    // Tab goes from the tree to the list.
    QWidget *next = p.DiskView().nextInFocusChain();
    while (next && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&p)))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, static_cast<QWidget *>(&p.FileView()));
    // The first volume is selected and listed.
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("DATA:"));
    EXPECT_EQ(p.PathBand().text(), "DATA:");

    // The line says the listing has begun until the first entries come.
    p.DiskView().GoToPath(QStringLiteral("SYS:PUBLIC"));
    EXPECT_EQ(p.FilesInfo().text(), " Reading... (0)");
    Settle();
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("SYS:PUBLIC"));
    EXPECT_EQ(Names(), QStringList({"LOGIN.EXE", "NOTES", "REPORT.TXT"})) << "files only";
    EXPECT_EQ(p.FilesInfo().text(), " Total files: 3  (12 KB)");
    EXPECT_FALSE(p.SheetVisible(TDiskManForm::FileSheet)) << "no file selected";
    EXPECT_TRUE(p.SheetVisible(TDiskManForm::DirSheet));

    // Selecting a file shows its sheet and names it; two give the selected line.
    p.FileView().List().SetSelected(0, true);
    QApplication::processEvents();
    EXPECT_TRUE(p.SheetVisible(TDiskManForm::FileSheet));
    EXPECT_EQ(p.SelectedFile(), QByteArray("SYS:PUBLIC\\") + p.FileView().List().GetFile(0)->Name);
    p.FileView().List().SetSelected(1, true);
    QApplication::processEvents();
    EXPECT_TRUE(p.FilesInfo().text().startsWith(" Total files: 3  (12 KB)   Selected: 2  ("))
        << p.FilesInfo().text().toStdString();

    // A file made behind the page's back shows after an explicit refresh, which lists the
    // unchanged directory again.
    world.file("FS1", "SYS:PUBLIC\\NEW.DAT", QByteArray(1024, 'n'));
    p.Refresh(true);
    Settle();
    EXPECT_EQ(Names().size(), 3) << "a timed refresh leaves the list alone";
    p.Refresh(false);
    Settle();
    EXPECT_EQ(Names(), QStringList({"LOGIN.EXE", "NEW.DAT", "NOTES", "REPORT.TXT"}));

    // Leaving keeps the directory for the next activation; hiding lets the list go.
    p.Leave();
    p.hide();
    EXPECT_EQ(p.GetCurrentDir(), QByteArray());
    EXPECT_EQ(p.FileView().model()->rowCount(), 0);
    p.show();
    p.Activate();
    Settle();
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("SYS:PUBLIC"));
    EXPECT_EQ(Names().size(), 4);
}

TEST_F(DiskManPageTest, ADirectoryGoneBehindThePageLeavesTheTree)
{
    ref = fs1;
    TDiskManForm &p = Page();
    p.show();
    p.Activate();
    Settle();
    GoTo("DATA:SHARED");
    ASSERT_EQ(p.GetCurrentDir(), QByteArray("DATA:SHARED"));
    EXPECT_TRUE(p.CheckCurrentDir(false));
    world.build([](lab::network::Builder &b) {
        ASSERT_EQ(lab::server::fs::removeEntry(b.db(), b.locate("FS1", "DATA:SHARED\\A.TXT")), 0);
        ASSERT_EQ(lab::server::fs::removeEntry(b.db(), b.locate("FS1", "DATA:SHARED")), 0);
    });
    EXPECT_FALSE(p.CheckCurrentDir(false));
    Settle();
    EXPECT_EQ(p.DiskView().FindPath(QStringLiteral("DATA:SHARED")), 0u);
    EXPECT_NE(p.GetCurrentDir(), QByteArray("DATA:SHARED"));
}

// The options' colours reach the list as soon as the page is told of them.
TEST_F(DiskManPageTest, HighlightingFollowsTheOptions)
{
    ref = fs1;
    TDiskManForm &p = Page();
    EXPECT_EQ(p.FileView().Highlight().clrHidden, TFileHighlight{}.clrHidden);
    highlight.MarkHidden = false;
    highlight.HighlightReadOnly = true;
    highlight.clrReadOnly = 0x123456;
    p.ApplyHighlightOptions();
    EXPECT_FALSE(p.FileView().Highlight().MarkHidden);
    EXPECT_TRUE(p.FileView().Highlight().HighlightReadOnly);
    EXPECT_EQ(p.FileView().Highlight().clrReadOnly, 0x123456u);
}

TEST_F(DiskManPageTest, AtHundredAndTwoHundredPercent)
{
    ref = fs1;
    TDiskManForm &p = Page();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.Activate();
    Settle();
    GoTo("SYS:PUBLIC");
    p.FileView().List().SetSelected(1, true);
    QApplication::processEvents();

    const bool doubled = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2");
    const QString shot = testsupport::saveScreenshot(p, doubled ? QStringLiteral("DiskManPage@200")
                                                                : QStringLiteral("DiskManPage"));
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_EQ(QImage(shot).size(), p.size() * (doubled ? 2 : 1));
    if (!doubled) {
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        again.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        ASSERT_TRUE(again.waitForFinished(120000));
        EXPECT_EQ(again.exitCode(), 0) << again.readAll().toStdString();
    }
}

} // namespace
