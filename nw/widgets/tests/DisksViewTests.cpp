// The disk tree's view on the default network: opening nodes through the view, its selection,
// losing the focus, its pictures at 100% and 200%; and the pop-up window that hosts it.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/uPopupDirDlg.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// The embedded network, FS1 as the view's server; every pass has ended before a check.
class DisksViewTest : public ::testing::Test
{
protected:
    // The icon theme is global to the process, so the current one is kept here and restored by the
    // destructor.
    DisksViewTest() : savedTheme(QIcon::themeName())
    {
        QIcon::setThemeName(QStringLiteral("breeze"));
        // Gives ARCHIVE a single subdirectory, which tests delete later to leave it without
        // children.
        world.dir("FS1", "DATA:ARCHIVE\\Only Child");
        fs1 = world.attach("FS1");
    }
    ~DisksViewTest() override { QIcon::setThemeName(savedTheme); }

    // Waits until the tree has no update in progress and its thread is parked. Events are
    // processed on each turn so that work queued for this thread gets done while waiting. Past the
    // deadline the ASSERT leaves this helper only, with the failure recorded.
    void Settle(TNWDisksView &view)
    {
        TNWDisksTree &tree = view.Tree();
        const QDeadlineTimer deadline(testsupport::WaitBound);
        while (tree.Updating() || !tree.UpdateThread()->Parked()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the disks tree never settled";
            tree.WaitForUpdate();
            QApplication::processEvents();
        }
    }
    // Walks down from the root, node 0, one path word at a time, looking only at nodes the tree
    // already holds. FindChild gives 0 for no match, and the result is then an invalid index; a
    // directory under a node not yet opened is therefore not found.
    QModelIndex IndexOf(TNWDisksView &view, const QString &path)
    {
        TTreeNodeId node = 0;
        for (const QString &word : SplitTreePath(path))
            if ((node = view.Tree().Nodes().FindChild(node, word)) == 0)
                return {};
        return view.IndexOfNode(node);
    }
    // Reads the texts from the model without expanding anything, so a placeholder row shows up
    // here as it stands.
    QStringList Rows(TNWDisksView &view, const QModelIndex &parent)
    {
        QStringList rows;
        for (int row = 0; row < view.model()->rowCount(parent); ++row)
            rows << view.model()->index(row, 0, parent).data().toString();
        return rows;
    }

    QString savedTheme;
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    ClientInterfaceScope scope{world.client()};
    // Holds the setting at false for the length of one test; the ScopedSet undoes it when the
    // fixture goes.
    ScopedSet clientRoad{SetRP_DirScan, false};
    nwc::ConnRef fs1 = 0;
};

TEST_F(DisksViewTest, OpeningNodesReadsThemAndAnEmptyPlaceholderKeepsTheNodeClosed)
{
    TNWDisksView view;
    // With this off, the checks right after expand rely on the directory having been read by the
    // time the call returns, which is why this test never calls Settle.
    view.SetFastExpand(false);
    QList<TTreeNodeId> changes;
    QObject::connect(&view, &TNWDisksView::Change, [&](TTreeNodeId node) { changes << node; });
    view.SetConnRef(fs1);
    EXPECT_EQ(view.currentIndex(), IndexOf(view, "DATA:")) << "the first volume is selected";

    const QModelIndex data = IndexOf(view, "DATA:");
    // An unopened node carries one placeholder row, which gives it something to expand before its
    // directory has been read.
    EXPECT_EQ(Rows(view, data), QStringList({PlaceholderText}));
    EXPECT_TRUE(view.model()->index(0, 0, data).data(Qt::DecorationRole).isNull())
        << "the placeholder shows no folder";
    view.expand(data);
    EXPECT_TRUE(view.isExpanded(data));
    EXPECT_TRUE(Rows(view, data).contains("ARCHIVE"));
    EXPECT_FALSE(Rows(view, data).contains(PlaceholderText));
    EXPECT_FALSE(IndexOf(view, "DATA:ARCHIVE").data(Qt::DecorationRole).isNull());

    // ARCHIVE's only subdirectory goes before anybody looks.
    world.build([](lab::network::Builder &b) {
        ASSERT_EQ(lab::server::fs::removeEntry(b.db(), b.locate("FS1", "DATA:ARCHIVE\\Only Child")),
                  0);
    });
    // Nothing has read the directory since the removal, so the tree still offers ARCHIVE as a node
    // that can be opened.
    const QModelIndex archive = IndexOf(view, "DATA:ARCHIVE");
    ASSERT_EQ(Rows(view, archive), QStringList({PlaceholderText}));
    // Opening reads the directory, finds it empty and drops the placeholder; with no rows left the
    // node stays closed.
    view.expand(archive);
    EXPECT_FALSE(view.isExpanded(archive));
    EXPECT_EQ(view.model()->rowCount(archive), 0);

    // SetConnRef already selected the first volume, so earlier changes are dropped to count this
    // selection alone.
    changes.clear();
    view.setCurrentIndex(archive);
    EXPECT_EQ(changes, QList<TTreeNodeId>({view.NodeAt(archive)}));
    EXPECT_EQ(view.GetSelectedPath(), QByteArray("DATA:ARCHIVE"));

    // This value stands for no connection: the tree is emptied and the selected path with it.
    view.SetConnRef(nwc::ConnRef(-1));
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_EQ(view.GetSelectedPath(), QByteArray());
}

TEST_F(DisksViewTest, AnOpenNodeThatLosesAllItsChildrenCloses)
{
    TNWDisksView view;
    view.SetConnRef(fs1);
    view.expand(IndexOf(view, "DATA:"));
    // Here fast expand keeps its default, so the rows are looked at only after the pass has ended.
    Settle(view);
    const QModelIndex archive = IndexOf(view, "DATA:ARCHIVE");
    view.expand(archive);
    Settle(view);
    ASSERT_EQ(Rows(view, archive), QStringList({"Only Child"}));

    world.build([](lab::network::Builder &b) {
        ASSERT_EQ(lab::server::fs::removeEntry(b.db(), b.locate("FS1", "DATA:ARCHIVE\\Only Child")),
                  0);
    });
    view.Rescan(false);
    Settle(view);
    EXPECT_EQ(view.model()->rowCount(archive), 0);
    EXPECT_FALSE(view.isExpanded(archive));

    // A new subdirectory makes ARCHIVE expandable again, but only through a placeholder: the name
    // is not read until somebody opens the node.
    world.dir("FS1", "DATA:ARCHIVE\\Back Again");
    view.Rescan(false);
    Settle(view);
    EXPECT_EQ(Rows(view, archive), QStringList({PlaceholderText}));
    EXPECT_FALSE(view.isExpanded(archive)) << "the placeholder is never shown";
}

// The first pass fills the empty tree in sight: a view that stopped painting before it ever
// painted shows nothing (black) until the pass ends. A later pass that changes rows keeps the
// rows on show and repaints once at its end.
TEST_F(DisksViewTest, AnEmptyTreeFillsInSightAndALaterPassRepaintsAtItsEnd)
{
    TNWDisksView view;
    QList<bool> paintingAtOpen;
    // Notes whether the view may paint at the moment a bracket of row changes opens; the closing
    // signal is ignored.
    QObject::connect(&view.Tree().Nodes(), &TTreeNodes::UpdateBracket, &view, [&](bool open) {
        if (open)
            paintingAtOpen << view.updatesEnabled();
    });
    view.SetConnRef(fs1);
    Settle(view);
    // Without at least one bracket, the check that none opened with painting off would pass on an
    // empty list.
    ASSERT_FALSE(paintingAtOpen.isEmpty());
    EXPECT_FALSE(paintingAtOpen.contains(false)) << "the first pass on the empty tree";
    EXPECT_TRUE(view.updatesEnabled());

    view.expand(IndexOf(view, "DATA:"));
    Settle(view);
    // Forgets the brackets of the first pass and of opening DATA:, so that the list checked below
    // belongs to the rescan alone.
    paintingAtOpen.clear();
    // Enough new folders at once for the pass to bracket its changes.
    for (int i = 0; i <= BracketThreshold; ++i)
        world.dir("FS1", QStringLiteral("DATA:New %1").arg(i));
    // The loop runs from 0 through BracketThreshold, so this pass meets one folder more than the
    // threshold.
    view.Rescan(false);
    Settle(view);
    // Exactly one entry: the pass opened a single bracket, and painting was already off at that
    // point.
    EXPECT_EQ(paintingAtOpen, QList<bool>({false})) << "a pass that changes rows it shows";
    EXPECT_TRUE(view.updatesEnabled()) << "painting again once the pass is over";
}

// A click with either button, whatever keys are held, leaves the node under the mouse the
// selected one and says so once: the right button's menu is about that node, and Ctrl with it
// asks for the desktop's menu of the same node.
TEST_F(DisksViewTest, AClickWithAnyButtonSelectsTheNodeUnderTheMouse)
{
    TNWDisksView view;
    view.SetConnRef(fs1);
    view.resize(300, 400);
    view.show();
    // The clicks are aimed at row rectangles, so the window has to be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QList<TTreeNodeId> changes;
    QObject::connect(&view, &TNWDisksView::Change, [&](TTreeNodeId node) { changes << node; });
    // The rows build on each other, since each click starts from the selection the last one left.
    // SetConnRef selects DATA:, so the first click on SYS: is one change and the second, on the
    // same node, none; going to DATA: is one again. Reordering the rows changes the expected
    // counts.
    const struct
    {
        const char *node;
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        int changes; // the selection's changes the click makes
    } clicks[] = {
        {"SYS:", Qt::RightButton, Qt::NoModifier, 1},
        {"SYS:", Qt::RightButton, Qt::ControlModifier, 0},
        {"DATA:", Qt::RightButton, Qt::ControlModifier, 1},
        {"DATA:", Qt::LeftButton, Qt::ControlModifier, 0},
        {"SYS:", Qt::RightButton, Qt::ShiftModifier, 1},
        {"SYS:", Qt::RightButton, Qt::NoModifier, 0},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(testing::Message() << click.node << " button " << int(click.button) << " keys "
                                        << int(click.keys));
        const QModelIndex index = IndexOf(view, QString::fromLatin1(click.node));
        ASSERT_TRUE(index.isValid());
        changes.clear();
        // Item views take mouse events on their viewport, and visualRect is in the viewport's
        // coordinates.
        QTest::mouseClick(view.viewport(), click.button, click.keys,
                          view.visualRect(index).center());
        EXPECT_EQ(view.currentIndex(), index);
        // Checked apart from the current index because Ctrl could toggle a row off and Shift could
        // extend the selection, both with the current index still right.
        EXPECT_EQ(view.selectionModel()->selectedIndexes(), QModelIndexList{index});
        EXPECT_EQ(view.GetSelectedPath(), QByteArray(click.node));
        EXPECT_EQ(changes.size(), click.changes);
    }
    Settle(view);
}

TEST_F(DisksViewTest, LosingTheFocusToAnythingButThePopupButtonIsReported)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *view = new TNWDisksView(&window);
    auto *button = new QToolButton(&window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(button);
    layout->addWidget(edit);
    view->SetPopupButton(button);
    int lost = 0;
    QObject::connect(view, &TNWDisksView::KillFocus, [&] { ++lost; });
    window.show();
    // Widgets get focus events only in the active window, so without this the count could stay 0
    // for the wrong reason.
    QApplication::setActiveWindow(&window);

    view->setFocus();
    button->setFocus();
    EXPECT_EQ(lost, 0) << "to the pop-up button";
    // Focus has to return to the tree first, as only a loss by the tree itself is counted; the
    // counter runs on from the step before.
    view->setFocus();
    edit->setFocus();
    EXPECT_EQ(lost, 1) << "to another control";
}

TEST(PopUpDir, TheHostedControlKeepsAThreePixelMarginAndHidingReleasesTheButton)
{
    QWidget page;
    auto *tree = new QWidget(&page);
    // Declared before the popup, so the button outlives the window that holds a pointer to it.
    QToolButton button;
    button.setCheckable(true);
    TPopUpDir popup;
    popup.Host(tree);
    popup.SetPopupButton(&button);
    // Hosting moves the tree out of the page, and the popup remembers where it came from.
    EXPECT_EQ(popup.PreviousParent(), &page);
    EXPECT_EQ(popup.windowTitle(), QStringLiteral("PopUpDir"));
    EXPECT_TRUE(popup.windowFlags() & Qt::Popup);

    // Set by hand in place of the user's click; the popup has to release it when it hides.
    button.setChecked(true);
    popup.Popup();
    // The tree must follow the panel at every size, larger or smaller: a panel of 90 by 60 leaves
    // it 84 by 54 at position 3, 3.
    for (const QSize &size : {QSize(200, 300), QSize(90, 60), QSize(640, 480)}) {
        popup.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(tree->geometry(), popup.BackPanel()->rect().adjusted(3, 3, -3, -3))
            << size.width() << "x" << size.height();
    }
    EXPECT_TRUE(button.isChecked());
    popup.hide();
    EXPECT_FALSE(button.isChecked());
}

// The tree as the disk manager shows it, saved at 100% and 200% for a person to look at: both
// volumes, DATA and its users open, a user's folder selected.
TEST_F(DisksViewTest, Screenshot)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Disks"));
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new TNWDisksView(&window);
    layout->addWidget(view);
    window.resize(300, 420);
    window.show();
    view->SetConnRef(fs1);
    // The order matters: DATA:USERS can be found only after DATA: has been opened and its pass has
    // ended.
    for (const char *path : {"DATA:", "DATA:USERS", "SYS:"}) {
        const QModelIndex index = IndexOf(*view, path);
        ASSERT_TRUE(index.isValid()) << path;
        view->expand(index);
        Settle(*view);
    }
    const QModelIndex users = IndexOf(*view, "DATA:USERS");
    // The row selected next is the second one, index 1, so USERS needs at least two children.
    ASSERT_GT(view->model()->rowCount(users), 1);
    view->setCurrentIndex(view->model()->index(1, 0, users));
    view->setFocus();
    QApplication::processEvents();

    const QString file = testsupport::saveScreenshot(window, QStringLiteral("NWDisksView"));
    ASSERT_FALSE(file.isEmpty());
    // A window of 300 by 420 gives a pixmap of 600 by 840. The ratio of 2 keeps the drawing in the
    // window's own coordinates, so the picture gets finer and not just larger.
    QPixmap twice(window.size() * 2);
    twice.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, which would show wherever the window paints nothing.
    twice.fill(Qt::transparent);
    window.render(&twice);
    EXPECT_TRUE(twice.save(QFileInfo(file).dir().filePath(QStringLiteral("NWDisksView-200.png"))));
}

} // namespace
