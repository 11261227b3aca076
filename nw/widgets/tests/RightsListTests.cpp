// The rights list and the rights strip driven as a user would: cells clicked and hovered with
// the list scrolled sideways, several rows changed by one click, the keyboard (Tab, arrows,
// space, Alt and a letter), the strip's clicks; and their pictures at 100% and 200%.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uNWError.h"
#include "nw/widgets/NWRightsList.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// FS1 with DATA:USERS\BOB: BOB, EVE and the group STAFF are trustees of his folder, STAFF of
// USERS and [Public] of the volume's root.
class RightsListTest : public ::testing::Test
{
protected:
    RightsListTest()
    {
        // These rights words are the starting point of the sums below. BOB, EVE and STAFF become
        // rows 0 to 2 in this order; with the parents loaded, STAFF of USERS is row 3 and [Public]
        // of the root row 4.
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .group("ORVEK", "CN=STAFF.O=ORVEK")
            .server("FS1", 5, 0, "ORVEK")
            .volume({.server = "FS1", .name = "DATA"})
            .dir("FS1", "DATA:USERS\\BOB")
            .trustee("FS1", "DATA:USERS\\BOB", "CN=BOB.O=ORVEK", 0x00FB)
            .trustee("FS1", "DATA:USERS\\BOB", "CN=EVE.O=ORVEK", 0x0041)
            .trustee("FS1", "DATA:USERS\\BOB", "CN=STAFF.O=ORVEK", 0x0001)
            .trustee("FS1", "DATA:USERS", "CN=STAFF.O=ORVEK", 0x0041)
            .trustee("FS1", "DATA:", "[Public]", 0x0040);
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }

    // The list in a window of its own behind an edit, so that Tab has somewhere to come from.
    TNWRightsList &Show(int width = 520, int height = 320)
    {
        // The edit and the list are children of the fixture's window and are freed with it.
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        list = new TNWRightsList(&window);
        layout->addWidget(edit);
        layout->addWidget(list);
        // The lambda reads fs1 from the fixture whenever the model asks for its connection.
        list->Model().SetConnRefSource([this] { return fs1; });
        window.resize(width, height);
        window.show();
        // Keyboard focus goes to widgets of the active window, so the Tab test depends on this
        // call.
        QApplication::setActiveWindow(&window);
        return *list;
    }
    std::uint16_t ServerRights(const QString &path, const QString &object)
    {
        const nwc::ObjectId id = world.idOn("FS1", object);
        for (const lab::server::fs::Trustee &t : world.trustees("FS1", path))
            if (t.object == id)
                return t.rights;
        // No trustee here has this value, so a missing trustee cannot be taken for one with no
        // rights, which would be 0.
        return 0xFFFF;
    }
    QList<std::uint16_t> RowRights() const
    {
        QList<std::uint16_t> rights;
        for (int row = 0; row < list->Model().Count(); ++row)
            rights << list->Model().Item(row).Rights;
        return rights;
    }
    void Click(int row, int cell)
    {
        // CellRect allows for the scrolling and is measured in the viewport, so the click has to
        // go to the viewport and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(row, cell).center());
    }

    // The order of these members matters. The client scope is built from the world, and the
    // display hook writes to the list of texts declared before it. As members are destroyed in
    // reverse order, the window goes first, while the connection and the world behind it still
    // exist.
    testsupport::LabWorld world;
    ClientInterfaceScope scope{world.client()};
    QStringList shown;
    ScopedSet display{SetExceptionDisplay,
                      [this](const std::exception &e) { shown << QString::fromUtf8(e.what()); }};
    nwc::ConnRef fs1 = 0;
    QWidget window;
    QLineEdit *edit = nullptr;
    TNWRightsList *list = nullptr;
};

TEST_F(RightsListTest, ClicksAndHoverHitTheCellUnderTheMouseWhenScrolledSideways)
{
    TNWRightsList &view = Show(260);
    view.LoadPath("DATA:USERS\\BOB", true, false);
    ASSERT_EQ(view.Model().Count(), 3);
    QApplication::processEvents();
    // Height with no path shown, taken as the measure for the two reloads below: loading with the
    // parents adds a line to each row, and loading without them must bring the old height back.
    const int oneLine = view.visualRect(view.Model().index(0)).height();
    view.LoadPath("DATA:USERS\\BOB", true, true);
    QApplication::processEvents();
    EXPECT_GT(view.visualRect(view.Model().index(0)).height(),
              oneLine + view.fontMetrics().height())
        << "a row with its path is two lines high";
    view.LoadPath("DATA:USERS\\BOB", true, false);
    QApplication::processEvents();
    EXPECT_EQ(view.visualRect(view.Model().index(0)).height(), oneLine);
    QScrollBar *bar = view.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the cells lie beyond a narrow list";
    // The scroll range and the visible width together make up the whole extent, so at the bar's
    // maximum the last cell ends just at the right edge.
    EXPECT_EQ(bar->maximum() + view.viewport()->width(), RightsListExtent(view.Geometry()));
    bar->setValue(bar->maximum());
    // Making row 0 current also selects it, which the click on row 1 must leave as it is.
    view.setCurrentIndex(view.Model().index(0));

    const QRect w = view.CellRect(1, 2);
    ASSERT_TRUE(view.viewport()->rect().contains(w)) << "cell W of EVE is in view";
    QTest::mouseMove(view.viewport(), w.center());
    EXPECT_EQ(std::tuple(view.HotRow(), view.HotCell(), view.HotState()),
              std::tuple(1, 2, int(csHot)));
    // Cell 2 stands for 0x0002, so EVE's 0x0041 becomes 0x0043. Both the server and the list are
    // checked, as either could change without the other.
    Click(1, 2);
    EXPECT_EQ(ServerRights("DATA:USERS\\BOB", "CN=EVE.O=ORVEK"), 0x0043);
    EXPECT_EQ(RowRights(), QList<std::uint16_t>({0x00FB, 0x0043, 0x0001}));
    EXPECT_EQ(view.SelectedRows(), QList<int>({0})) << "a cell click leaves the selection";

    QTest::mouseMove(view.viewport(), view.CellRect(2, 8).center());
    EXPECT_EQ(std::pair(view.HotRow(), view.HotCell()), std::pair(2, 8));
    // Cells are numbered from 1, so 0 means that the mouse is in no cell; a row of -1, seen after
    // the leave event, means that it is on no row.
    QTest::mouseMove(view.viewport(), QPoint(2, view.CellRect(2, 8).center().y()));
    EXPECT_EQ(view.HotCell(), 0) << "left of the cells";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(view.HotRow(), -1);
}

TEST_F(RightsListTest, OneClickGivesEverySelectedRowTheClickedRowsWordAndARefusalKeepsARow)
{
    TNWRightsList &view = Show();
    view.LoadPath("DATA:USERS\\BOB", true, true);
    ASSERT_EQ(view.Model().Count(), 5);
    view.selectionModel()->select(QItemSelection(view.Model().index(0), view.Model().index(2)),
                                  QItemSelectionModel::ClearAndSelect);

    // The third write is refused. Rows are written from the top, so this hits row 2, which must
    // keep its 0x0001 while rows 0 and 1 have already changed.
    world.calls().failOn("addTrustee", nwc::cc::AccessDenied, 3);
    // Cell 1 flips 0x0001, turning row 1 from 0x0041 into 0x0040. The selected rows take over this
    // whole word and not just the one right, so row 0 goes from 0x00FB to 0x0040.
    Click(1, 1);
    EXPECT_EQ(RowRights(), QList<std::uint16_t>({0x0040, 0x0040, 0x0001, 0x0041, 0x0040}));
    EXPECT_EQ(shown.size(), 1) << "the refused write is shown";

    // Row 4 is outside the selection: its 0x0040 gains 0x0008 from cell 3, and the selected rows
    // stay as they are.
    Click(4, 3);
    EXPECT_EQ(RowRights(), QList<std::uint16_t>({0x0040, 0x0040, 0x0001, 0x0041, 0x0048}))
        << "an unselected row changes alone";
}

TEST_F(RightsListTest, TheKeyboardReachesTheListMovesSelectsAndTogglesEachRowsOwnRight)
{
    TNWRightsList &view = Show();
    view.LoadPath("DATA:USERS\\BOB", true, false);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(view.hasFocus());

    // Home after Down gives a known start at row 0, wherever the current row was when the list got
    // the focus.
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.SelectedRows(), QList<int>({0}));
    // With Ctrl the arrows move the current row and leave the selection alone. Space then adds row
    // 2, so row 1 between them stays unselected.
    QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.currentIndex().row(), 2);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.SelectedRows(), QList<int>({0, 2}));

    // Unlike a click, the key flips the right in each word by itself: 0x00FB loses 0x0040 and
    // becomes 0x00BB, while 0x0001 gains it and becomes 0x0041. Row 1 is not selected and keeps
    // its value.
    QTest::keyClick(&view, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(RowRights(), QList<std::uint16_t>({0x00BB, 0x0041, 0x0041}))
        << "each selected row flips F in its own word";
    EXPECT_EQ(ServerRights("DATA:USERS\\BOB", "CN=STAFF.O=ORVEK"), 0x0041);
    QTest::keyClick(&view, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(&view, Qt::Key_S);
    EXPECT_EQ(RowRights(), QList<std::uint16_t>({0x00BB, 0x0041, 0x0041}))
        << "other letters are the list's";
}

TEST_F(RightsListTest, DeletingSelectedRowsLeavesTheCurrentRowInTheList)
{
    TNWRightsList &view = Show();
    view.LoadPath("DATA:USERS\\BOB", true, true);
    // Rows 3 and 4 are selected and the current row is among them, so once they are gone a
    // remaining row has to become current.
    view.setCurrentIndex(view.Model().index(4));
    view.selectionModel()->select(view.Model().index(3), QItemSelectionModel::Select);
    view.DeleteSelected();
    EXPECT_EQ(view.Model().Count(), 3);
    EXPECT_EQ(view.currentIndex().row(), 2) << "the new last row";

    view.selectAll();
    // The second deletion is refused: one of the three rows is already gone, the error reaches the
    // caller as an exception, and the rest is not tried, leaving two rows. The current row must be
    // valid even then.
    world.calls().failOn("deleteTrustee", nwc::cc::AccessDenied, 2);
    EXPECT_THROW(view.DeleteSelected(), TNWException);
    EXPECT_EQ(view.Model().Count(), 2);
    EXPECT_EQ(view.currentIndex().row(), 1);
}

TEST(RightsButtons, ClicksFlipTheCellsMaskAndReport)
{
    TNWRightsButtons strip;
    const QSize cell = strip.CellSize();
    EXPECT_EQ(strip.size(), QSize(9 * cell.width() + 9, cell.height() + 3));
    strip.show();
    int clicks = 0;
    QObject::connect(&strip, &TNWRightsButtons::Click, [&clicks] { ++clicks; });
    const auto centre = [&](int c) {
        return RightsButtonRect(cell.width(), cell.height(), c).center();
    };
    // The cells do not follow the order of the bits: cell 5 stands for 0x0080 and cell 7 for
    // 0x0020. The second click on cell 5 takes its bit away again, leaving 0x0020 after three
    // clicks.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(strip.Rights(), 0x0080);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, centre(7));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(strip.Rights(), 0x0020);
    EXPECT_EQ(clicks, 3);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 3) << "between the cells";
    QTest::mouseMove(&strip, centre(2));
    EXPECT_EQ(strip.HotCell(), 2);
}

// Icons for the object kinds the list meets and the two path pictures.
QList<QIcon> Pictures()
{
    // The list is indexed by object kind and by the path picture constants, so it must reach up to
    // PathImageEdited. The loop fills every place, and the lines after it replace those with a
    // picture of their own.
    QList<QIcon> images(PathImageEdited + 1);
    for (int kind = 0; kind < images.size(); ++kind)
        images[kind] = QIcon::fromTheme(kind == 4 ? "group" : "user-identity");
    images[1] = QIcon::fromTheme("folder-public");
    images[PathImageParent] = QIcon::fromTheme("folder");
    images[PathImageEdited] = QIcon::fromTheme("folder-open");
    return images;
}

void SaveTwice(QWidget &window, const QString &name)
{
    QApplication::processEvents();
    const QString file = testsupport::saveScreenshot(window, name);
    // The assertion leaves only this function; the calling test goes on.
    ASSERT_FALSE(file.isEmpty());
    // Twice the dots with a pixel ratio of 2 keep the logical size, so the window is drawn at 200%
    // instead of being enlarged. A new pixmap's content is undefined, hence the fill before
    // drawing.
    QPixmap twice(window.size() * 2);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::transparent);
    window.render(&twice);
    EXPECT_TRUE(twice.save(QFileInfo(file).dir().filePath(name + "-200.png")));
}

// The trustee list with its parents, a row selected and a cell hot, and the strip in both
// looks, saved at 100% and 200% for a person to look at.
TEST_F(RightsListTest, Screenshot)
{
    // The offscreen platform knows no icon folders of the system.
    const QString savedTheme = QIcon::themeName();
    const QStringList savedPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(savedPaths + QStringList{QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("breeze"));
    // Theme and search paths belong to the whole application. The guard puts them back however the
    // test ends, so other tests see them unchanged.
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
    });
    TNWRightsList &view = Show(520, 300);
    window.setWindowTitle(QStringLiteral("Trustees"));
    view.SetImages(Pictures());
    view.LoadPath("DATA:USERS\\BOB", true, true);
    // The selected row 1 and the hot cell in row 3 lie apart, so that each state can be judged by
    // itself in the picture.
    view.setCurrentIndex(view.Model().index(1));
    view.setFocus();
    QTest::mouseMove(view.viewport(), view.CellRect(3, 6).center());
    SaveTwice(window, QStringLiteral("NWRightsList"));

    QWidget strips;
    auto *layout = new QVBoxLayout(&strips);
    for (bool alternate : {false, true}) {
        auto *strip = new TNWRightsButtons(&strips);
        strip->SetRights(0x00FB);
        strip->SetAlternateDisplay(alternate);
        layout->addWidget(new QLabel(alternate ? "Inherited rights filter:" : "Rights:", &strips));
        layout->addWidget(strip);
    }
    strips.show();
    SaveTwice(strips, QStringLiteral("NWRightsButtons"));
}

} // namespace
