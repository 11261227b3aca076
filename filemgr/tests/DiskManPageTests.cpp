// The disk manager page on a lab world: walking the tree lists the selected directory, the line
// under the list counts it, a refresh lists it again, leaving and hiding the page let it go, a
// directory gone behind its back leaves the tree, the tree panel and the property panel come
// and go, and pictures at 100% and 200%.
#include "filemgr/FFileManPage.h"
#include "filemgr/tests/DiskManPageWorld.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/uPopupDirDlg.h"
#include "platform/FormState.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;
using filemgr::TDiskManForm;
using filemgr::testing::DiskManPageTest;

namespace {

// Drags the handle before the splitter's widget Index so that the widget before it begins at
// Position, as a user's mouse does.
void DragHandle(QSplitter &Splitter, int Index, int Position)
{
    QSplitterHandle *handle = Splitter.handle(Index);
    const bool across = Splitter.orientation() == Qt::Horizontal;
    const QPoint grip(1, 1);
    const auto send = [&](QEvent::Type Type, QPoint Local, Qt::MouseButtons Buttons) {
        const QPoint global = handle->mapToGlobal(Local);
        QMouseEvent event(Type, QPointF(Local), QPointF(global),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    const int now = across ? handle->x() : handle->y();
    const QPoint moved = grip + (across ? QPoint(Position - now, 0) : QPoint(0, Position - now));
    send(QEvent::MouseMove, moved, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, moved, Qt::NoButton);
    QApplication::processEvents();
}

TEST_F(DiskManPageTest, WalkingTheTreeListsEachDirectory)
{
    TDiskManForm &p = Opened();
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
    // The count is what the listing holds at that moment: a fast listing may have entries.
    EXPECT_TRUE(p.FilesInfo().text().startsWith(" Reading... ("))
        << p.FilesInfo().text().toStdString();
    Settle();
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("SYS:PUBLIC"));
    EXPECT_EQ(Names(), QStringList({"LOGIN.EXE", "NOTES", "REPORT.TXT"})) << "files only";
    EXPECT_EQ(p.FilesInfo().text(), " Total files: 3  (12 KB)");
    // Sorted by size, both ways.
    const auto shown = [&] {
        QStringList names;
        for (int row = 0; row < p.FileView().model()->rowCount(); ++row)
            names << p.FileView().model()->index(row, 0).data().toString();
        return names;
    };
    p.FileView().SortItems(1, true);
    EXPECT_EQ(shown(), QStringList({"NOTES", "REPORT.TXT", "LOGIN.EXE"}));
    p.FileView().SortItems(1, false);
    EXPECT_EQ(shown(), QStringList({"LOGIN.EXE", "REPORT.TXT", "NOTES"}));
    p.FileView().SortItems(0, true);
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
    // The listing of the activation may start after a settled moment on a loaded machine (the
    // tree hands its change on after a delay): its rows are waited for.
    EXPECT_TRUE(ServeHandOversUntil([&] { return Names().size() == 4; }, 30s))
        << Names().join(QLatin1Char(',')).toStdString();
}

TEST_F(DiskManPageTest, ADirectoryGoneBehindThePageLeavesTheTree)
{
    TDiskManForm &p = Opened();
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

// A listing that takes its time stops when the user goes to another directory or leaves the
// page: the next directory is listed whole and alone, and the server is asked nothing more.
TEST_F(DiskManPageTest, ALongListingStopsWhenTheUserGoesElsewhere)
{
    for (int i = 0; i < 300; ++i)
        world.file("FS1", QStringLiteral("DATA:LONG\\F%1.DAT").arg(i, 4, 10, QLatin1Char('0')));
    TDiskManForm &p = Opened();
    // Slow enough that the listing is still running when the user moves on, even on a loaded
    // machine.
    world.calls().setLatency("scanNSEntryInfo", 20ms);
    const auto startLong = [&] {
        p.DiskView().GoToPath(QStringLiteral("DATA:LONG"));
        ASSERT_TRUE(ServeHandOversUntil([&] { return p.FileView().model()->rowCount() > 0; }, 30s));
        ASSERT_TRUE(p.FileView().List().IsScanning());
        ASSERT_LT(p.FileView().model()->rowCount(), 300);
    };

    startLong();
    GoTo("SYS:PUBLIC");
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("SYS:PUBLIC"));
    EXPECT_EQ(Names(), QStringList({"LOGIN.EXE", "NOTES", "REPORT.TXT"}));
    EXPECT_EQ(p.FileView().List().ListingEnd(), TListingEnd::Complete);

    startLong();
    p.Leave();
    const TNWFileListView &list = p.FileView().List();
    // The stopped listing's end may still be on its way after its pass is over.
    ASSERT_TRUE(ServeHandOversUntil(
        [&] { return !list.IsScanning() && !list.ListingOpen() && !list.ChangePending(); }, 5s));
    EXPECT_EQ(list.ListingEnd(), TListingEnd::Stopped);
    EXPECT_EQ(p.FileView().model()->rowCount(), 0);
    const int asked = world.calls().count("scanNSEntryInfo");
    ServeHandOversUntil([] { return false; }, 100ms);
    EXPECT_EQ(world.calls().count("scanNSEntryInfo"), asked);
    EXPECT_EQ(p.FileView().model()->rowCount(), 0);
}

// A directory whose rights cannot be read is still there: it keeps its place, and only the
// sheets that need the rights go; they come back with the rights.
TEST_F(DiskManPageTest, ADirectoryWithoutReadableRightsShowsOnlyWhatNeedsNone)
{
    TDiskManForm &p = Opened();
    // The page's own look at the rights, the first after the choice, fails.
    world.calls().failOn("getEffectiveRights", nwc::cc::InvalidPath);
    GoTo("DATA:SHARED");
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("DATA:SHARED"));
    EXPECT_NE(p.DiskView().FindPath(QStringLiteral("DATA:SHARED")), 0u);
    EXPECT_EQ(Names(), QStringList{"A.TXT"});
    for (const auto sheet : {TDiskManForm::DirSheet, TDiskManForm::RightSheet,
                             TDiskManForm::SalvageSheet, TDiskManForm::SearchSheet})
        EXPECT_FALSE(p.SheetVisible(sheet)) << sheet;
    EXPECT_TRUE(p.SheetVisible(TDiskManForm::VolSheet));
    EXPECT_EQ(p.ActiveSheet(), TDiskManForm::VolSheet);
    // The tabs left keep their own pictures.
    EXPECT_EQ(p.InfoPages().tabIcon(TDiskManForm::VolSheet).name(), "drive-harddisk");
    EXPECT_EQ(p.InfoPages().tabIcon(TDiskManForm::RightSheet).name(), "system-users");

    GoTo("SYS:PUBLIC");
    for (const auto sheet : {TDiskManForm::DirSheet, TDiskManForm::RightSheet,
                             TDiskManForm::SalvageSheet, TDiskManForm::SearchSheet})
        EXPECT_TRUE(p.SheetVisible(sheet)) << sheet;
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

TEST_F(DiskManPageTest, TheTreePanelBecomesAPopUpTreeAndBack)
{
    TDiskManForm &p = Opened();
    GoTo("SYS:PUBLIC");
    QSplitter &split = p.VSplitter();
    ASSERT_TRUE(p.TreePanelShown());
    EXPECT_FALSE(p.PopUpDirButton().isVisible());
    EXPECT_FALSE(p.UpDirButton().isVisible());

    // The panel cannot shrink to 100 pixels; 200 is kept, and followed when the page grows.
    DragHandle(split, 1, 100);
    EXPECT_GT(split.sizes()[0], 100);
    DragHandle(split, 1, 200);
    ASSERT_EQ(split.sizes()[0], 200);
    EXPECT_EQ(p.TreePercent(), 22); // 200 of 900
    p.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(split.sizes()[0], 220);
    p.resize(900, 600);
    QApplication::processEvents();

    // Hidden, the tree goes to the pop-up window, at least 250 wide, and the list has the
    // focus; the band shows the pop-up button and, below a volume's top, the up button.
    p.FileView().setFocus();
    DragHandle(split, 1, 200);
    p.DirectoriesPanelAction().trigger();
    EXPECT_FALSE(p.TreePanelShown());
    EXPECT_FALSE(p.DirectoriesPanelAction().isChecked());
    EXPECT_EQ(split.sizes()[0], 0);
    EXPECT_EQ(p.PopUpDir().HostedControl(), &p.DiskView());
    EXPECT_TRUE(p.FileView().hasFocus());
    EXPECT_TRUE(p.PopUpDirButton().isVisible());
    EXPECT_TRUE(p.UpDirButton().isVisible());
    EXPECT_GT(p.UpDirButton().x(), p.PopUpDirButton().x());

    p.PopUpDirButton().click();
    ASSERT_TRUE(p.PopUpDir().isVisible());
    EXPECT_EQ(p.PopUpDir().width(), 250);
    EXPECT_EQ(p.PopUpDir().height(), p.height() - p.PathBand().height());
    EXPECT_EQ(p.PopUpDir().y(), p.mapToGlobal(QPoint(0, 0)).y() + p.PopUpDirButton().height() + 1);
    EXPECT_TRUE(p.DiskView().isVisible());
    p.PopUpDirButton().click();
    EXPECT_FALSE(p.PopUpDir().isVisible());

    // Up from SYS:PUBLIC selects the volume, where the up button goes.
    p.UpDirButton().click();
    Settle();
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("SYS:"));
    EXPECT_FALSE(p.UpDirButton().isVisible());

    // Pulling the handle out of the edge brings the panel back at its share of the page, the
    // tree in it with the focus.
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    DragHandle(split, 1, 150);
    EXPECT_TRUE(p.TreePanelShown());
    EXPECT_EQ(split.sizes()[0], 198); // 22% of 900
    EXPECT_EQ(p.DiskView().parentWidget(), split.widget(0));
    EXPECT_FALSE(p.PopUpDirButton().isVisible());
    EXPECT_FALSE(p.UpDirButton().isVisible());
    EXPECT_TRUE(p.DiskView().hasFocus());
}

// A folder clicked in the pop-up tree is chosen: the tree goes and the list, with the focus,
// shows the folder. Opening a folder by its branch, moving with the keys and the right button
// leave the tree up.
TEST_F(DiskManPageTest, AFolderClickedInThePopUpTreeIsChosenAndTheTreeGoes)
{
    TDiskManForm &p = Opened();
    GoTo("SYS:PUBLIC");
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    p.DirectoriesPanelAction().trigger();
    TNWDisksView &tree = p.DiskView();
    const auto popUp = [&] {
        p.PopUpDirButton().click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.PopUpDir()));
    };
    const auto rectOf = [&](const char *Path) {
        return tree.visualRect(tree.IndexOfNode(tree.FindPath(QString::fromLatin1(Path))));
    };

    popUp();
    // The branch of SYS, left of its picture and name.
    QTest::mouseClick(
        tree.viewport(), Qt::LeftButton, {},
        QPoint(rectOf("SYS:").left() - tree.indentation() / 2, rectOf("SYS:").center().y()));
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, rectOf("DATA:").center());
    QApplication::processEvents();
    EXPECT_TRUE(p.PopUpDir().isVisible());
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("DATA:"));
    QTest::keyClick(&tree, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(p.PopUpDir().isVisible());
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("SYS:"));

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rectOf("DATA:").center());
    QApplication::processEvents();
    EXPECT_FALSE(p.PopUpDir().isVisible());
    EXPECT_FALSE(p.PopUpDirButton().isChecked());
    EXPECT_TRUE(p.FileView().hasFocus());
    Settle();
    EXPECT_EQ(p.GetCurrentDir(), QByteArray("DATA:"));
}

// The tab bar closes up where the File tab went, also when it went while the property panel
// was hidden.
TEST_F(DiskManPageTest, TheTabsCloseUpWhereTheFileTabWent)
{
    TDiskManForm &p = Opened();
    GoTo("SYS:PUBLIC");
    QTabBar &bar = *p.InfoPages().tabBar();
    const auto gaps = [&] {
        QApplication::processEvents();
        QStringList gaps;
        int right = -1;
        for (int tab = 0; tab < bar.count(); ++tab) {
            if (!bar.isTabVisible(tab))
                continue;
            if (right >= 0 && bar.tabRect(tab).left() != right + 1)
                gaps << bar.tabText(tab);
            right = bar.tabRect(tab).right();
        }
        return gaps;
    };
    for (const bool panelHidden : {false, true}) {
        SCOPED_TRACE(panelHidden ? "panel hidden" : "panel shown");
        p.FileView().List().SetSelected(0, true);
        QApplication::processEvents();
        ASSERT_TRUE(p.SheetVisible(TDiskManForm::FileSheet));
        EXPECT_EQ(gaps(), QStringList{});
        p.ShowPropertiesPanel(!panelHidden);
        // Listed again, nothing is selected any more.
        p.Refresh(false);
        Settle();
        p.ShowPropertiesPanel(true);
        EXPECT_FALSE(p.SheetVisible(TDiskManForm::FileSheet));
        EXPECT_EQ(gaps(), QStringList{});
    }
}

TEST_F(DiskManPageTest, ThePropertyPanelHidesAndComesBackAtItsHeight)
{
    ref = fs1;
    TDiskManForm &p = Page();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    QSplitter &split = p.InfoSplitter();
    ASSERT_TRUE(p.PropertiesPanelShown());
    const int total = split.sizes()[0] + split.sizes()[1];

    // The upper part keeps more than 100 pixels.
    DragHandle(split, 1, 100);
    EXPECT_GT(split.sizes()[0], 100);
    DragHandle(split, 1, total - 240);
    ASSERT_EQ(split.sizes()[1], 240);

    p.PropertiesPanelAction().trigger();
    EXPECT_FALSE(p.PropertiesPanelShown());
    EXPECT_FALSE(p.InfoPages().isVisible());
    EXPECT_EQ(split.sizes()[1], 0);
    EXPECT_TRUE(p.DiskView().hasFocus()) << "the shown tree takes the focus";
    p.PropertiesPanelAction().trigger();
    EXPECT_TRUE(p.InfoPages().isVisible());
    EXPECT_EQ(split.sizes()[1], 240);

    // Pushed to the foot it is hidden too, and pulled up it shows again.
    DragHandle(split, 1, total);
    EXPECT_FALSE(p.PropertiesPanelShown());
    EXPECT_FALSE(p.InfoPages().isVisible());
    DragHandle(split, 1, total - 300);
    EXPECT_TRUE(p.PropertiesPanelShown());
    EXPECT_TRUE(p.InfoPages().isVisible());
    EXPECT_EQ(split.sizes()[1], 300);
}

// Both panels' states outlive the page, and a panel stored as hidden without a height comes
// back at 257 pixels.
TEST_F(DiskManPageTest, ThePanelsAreAsTheLastPageLeftThem)
{
    {
        TDiskManForm &p = Opened();
        p.DirectoriesPanelAction().trigger();
        p.ShowPropertiesPanel(false);
        page.reset();
    }
    {
        platform::FormState state(QStringLiteral("Disk Manager"));
        state.writeInteger(QStringLiteral("InfoSplitter.RestorePos"), 1);
    }
    TDiskManForm &p = Page();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    EXPECT_FALSE(p.TreePanelShown());
    EXPECT_TRUE(p.PopUpDirButton().isVisible());
    EXPECT_EQ(p.PopUpDir().HostedControl(), &p.DiskView());
    EXPECT_FALSE(p.PropertiesPanelShown());
    p.PropertiesPanelAction().trigger();
    EXPECT_EQ(p.InfoSplitter().sizes()[1], 257);
}

// The tree's nodes take the options' colours by their attribute words, the later rule deciding,
// whichever road listed them; the selected node, out of focus, is drawn in the window's text on
// the button face.
TEST_F(DiskManPageTest, TreeNodesTakeTheColoursOfTheirAttributes)
{
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    world.dir("FS1", "SYS:PLAIN")
        .dir("FS1", "SYS:RO", {.attributes = nwc::FA_READ_ONLY})
        .dir("FS1", "SYS:HIDDEN", {.attributes = nwc::FA_HIDDEN})
        .dir("FS1", "SYS:BOTH", {.attributes = nwc::FA_HIDDEN | nwc::FA_READ_ONLY});
    highlight.HighlightReadOnly = true;
    highlight.clrReadOnly = 0x00FF00;
    highlight.clrHidden = 0x808080;
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "agent" : "client");
        const ScopedSet road(SetRP_DirScan, agent);
        highlight.MarkHidden = true;
        page.reset();
        TDiskManForm &p = Opened();
        const auto text = [&](const char *path, bool selected) {
            const TTreeNodeId node = p.DiskView().FindPath(QString::fromLatin1(path));
            EXPECT_NE(node, 0u) << path;
            return p.DiskView().NodePaint(node, selected).Text;
        };
        EXPECT_FALSE(text("SYS:PLAIN", false).isValid());
        EXPECT_EQ(text("SYS:RO", false), QColor(0, 255, 0));
        EXPECT_EQ(text("SYS:HIDDEN", false), QColor(128, 128, 128));
        EXPECT_EQ(text("SYS:BOTH", false), QColor(128, 128, 128));
        highlight.MarkHidden = false;
        EXPECT_EQ(text("SYS:BOTH", false), QColor(0, 255, 0));

        p.FileView().setFocus();
        const TNodePaint selected =
            p.DiskView().NodePaint(p.DiskView().FindPath("SYS:PLAIN"), true);
        EXPECT_EQ(selected.Background, p.palette().color(QPalette::Button));
        EXPECT_EQ(selected.Text, p.palette().color(QPalette::WindowText));
    }
}

TEST_F(DiskManPageTest, AtHundredAndTwoHundredPercent)
{
    TDiskManForm &p = Opened();
    GoTo("SYS:PUBLIC");
    p.FileView().List().SetSelected(1, true);
    QApplication::processEvents();

    const bool doubled = testsupport::atDoubleScale();
    const QString shot = testsupport::saveScreenshot(p, doubled ? QStringLiteral("DiskManPage@200")
                                                                : QStringLiteral("DiskManPage"));
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_EQ(QImage(shot).size(), p.size() * (doubled ? 2 : 1));
    // With the tree panel hidden and the tree popped up over the list.
    p.DirectoriesPanelAction().trigger();
    p.PopUpDirButton().click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.PopUpDir()));
    const QString popped = testsupport::saveScreenshot(
        p, {&p.PopUpDir()},
        doubled ? QStringLiteral("DiskManPagePopUp@200") : QStringLiteral("DiskManPagePopUp"));
    EXPECT_FALSE(popped.isEmpty());
    p.PopUpDir().hide();
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
