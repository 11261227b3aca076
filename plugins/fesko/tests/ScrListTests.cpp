// The script grid: adding, deleting and moving items, the editors' outcome, the auto-scroll
// pace, and Modified across a save that fails.
#include "nw/uNWError.h"
#include "plugins/fesko/ScrList.h"
#include "plugins/fesko/tests/FeskoWorld.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <functional>

namespace {

using namespace fesko;
using fesko::testing::FeskoWorldTest;

// Only the texts are listed, so a key "Enter" and a text "Enter" look alike. Where the kind
// matters, the saved bytes tell them apart.
QStringList Rows(const TScrList &Grid)
{
    QStringList texts;
    for (const TSCItem &item : Grid.Items())
        texts << item.Text;
    return texts;
}

TEST(ScrListRules, DropTargetsLandBeforeTheRowDroppedOn)
{
    const struct
    {
        // Lands is the index once the item has been taken out of its old place. Moving 0 onto 2
        // gives 1 because the removal shifts row 2 up by one. To may equal Count, the
        // placeholder's row, and -1 means that nothing moves.
        int From, To, Count, Lands;
    } cases[] = {
        {0, 2, 4, 1},  // the first of four dropped on the third lands second
        {0, 4, 4, 3},  // on the placeholder after the last: last
        {3, 0, 4, 0},  // upwards: before the row dropped on
        {2, 2, 4, 2},  // on itself: stays
        {0, 5, 4, -1}, // past the placeholder: nothing
        {-1, 1, 4, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DropTarget(c.From, c.To, c.Count), c.Lands) << c.From << "->" << c.To;
}

TEST(ScrListRules, AutoScrollSpeedsUpByEightMillisecondsDownToFour)
{
    QList<int> intervals;
    int interval = 100, acceleration = 0;
    // Eleven ticks bring 100 down to 12 and the twelfth reaches 4. The last two show that it stays
    // there, where another step of 8 would go below zero.
    for (int tick = 0; tick < 14; ++tick) {
        interval = NextAutoScrollInterval(acceleration, interval);
        // The acceleration grows after the call, so the first tick passes 0 and still gets 92.
        acceleration += 8;
        intervals << interval;
    }
    EXPECT_EQ(intervals, (QList<int>{92, 84, 76, 68, 60, 52, 44, 36, 28, 20, 12, 4, 4, 4}));
}

TEST(ScrListRules, CaptionsAndDefaults)
{
    // The unit belongs to the caption alone; the item's own text stays "3".
    EXPECT_EQ(ItemCaption({scDelay, QStringLiteral("3")}), QStringLiteral("3 Sec."));
    EXPECT_EQ(ItemCaption({scKey, QStringLiteral("Enter")}), QStringLiteral("Enter"));
    EXPECT_EQ(DefaultItemText(scText), QString());
    EXPECT_EQ(DefaultItemText(scScreen), QStringLiteral("Insert screen name here"));
    EXPECT_EQ(DefaultItemText(scDelay), QStringLiteral("1"));
    EXPECT_EQ(DefaultItemText(scKey), QStringLiteral("Enter"));
    EXPECT_EQ(ItemIndent(scText), 21);
    EXPECT_EQ(ItemIndent(scScreen), 2);
    EXPECT_EQ(ItemIndent(scDelay), 21);
    EXPECT_EQ(ItemIndent(scKey), 40);
}

class ScrListTest : public FeskoWorldTest
{
protected:
    ScrListTest()
    {
        // The tests rely on these rows by index: 0 is a screen, 1 a text, 2 a key and 3 a delay of
        // 5.
        WriteScript(QStringLiteral("A.ZSC"), "\\@System Console\r\nLOAD X\r\n\\Enter\r\n\\5\r\n");
        grid.resize(300, 200);
        grid.show();
        grid.LoadScript(ref, QStringLiteral("A.ZSC"));
    }
    // As a member of the derived class, the grid is built after the world it loads from and
    // destroyed before it.
    TScrList grid;
};

TEST_F(ScrListTest, AddsItemsWithTheKindsDefaultBeforeTheIndex)
{
    // Loading a script does not count as a change.
    EXPECT_FALSE(grid.Modified());
    grid.AddItem(1, scKey, false);
    EXPECT_TRUE(grid.Modified());
    EXPECT_EQ(Rows(grid), (QStringList{"System Console", "Enter", "LOAD X", "Enter", "5"}));
    EXPECT_EQ(grid.Selected(), 1);
    grid.AddItem(7, scText, false); // outside: nothing
    EXPECT_EQ(grid.Count(), 5);
    // Clear saves the pending change before it empties the grid, so the file read next already has
    // the added key.
    grid.Clear();
    EXPECT_EQ(ReadScript(QStringLiteral("A.ZSC")),
              QByteArray("\\@System Console\r\n\\Enter\r\nLOAD X\r\n\\Enter\r\n\\5\r\n"));

    // An empty script takes the item at 0, selected, with its editor open.
    grid.AddItem(-1, scScreen, true);
    EXPECT_EQ(Rows(grid), QStringList{"Insert screen name here"});
    EXPECT_TRUE(grid.Editing());
    EXPECT_NE(qobject_cast<QComboBox *>(grid.Editor()), nullptr);
}

TEST_F(ScrListTest, EnterStoresTheEditAndEscapeDiscardsIt)
{
    grid.Select(1);
    grid.EditItem(true);
    // The kind decides the editor: a line edit for a text, a spin box for a delay, a combo box for
    // a screen or a key. The cast gives null for any other widget, which the assertion catches
    // before it is used.
    auto *line = qobject_cast<QLineEdit *>(grid.Editor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("LOAD MONITOR"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(grid.Editing());
    EXPECT_EQ(grid.Items()[1].Text, QStringLiteral("LOAD X"));
    EXPECT_FALSE(grid.Modified());

    grid.Select(3);
    grid.EditItem(true);
    auto *spin = qobject_cast<QSpinBox *>(grid.Editor());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 5);
    spin->setValue(12);
    QTest::keyClick(spin, Qt::Key_Return);
    // The spin box works with a number, but the item gets it back as text.
    EXPECT_EQ(grid.Items()[3].Text, QStringLiteral("12"));
    EXPECT_TRUE(grid.Modified());
}

TEST_F(ScrListTest, AKeyNotAmongTheNamesIsOfferedAsItIs)
{
    WriteScript(QStringLiteral("UP.ZSC"), "\\Up\r\n");
    grid.LoadScript(ref, QStringLiteral("UP.ZSC"));
    grid.Select(0);
    grid.EditItem(true);
    auto *keys = qobject_cast<QComboBox *>(grid.Editor());
    ASSERT_NE(keys, nullptr);
    // The one entry beyond the known names is the script's own "Up". Without it the box could not
    // show the key, and closing the editor might store another one.
    EXPECT_EQ(keys->count(), nwc::fesko::KeyNameCount + 1);
    EXPECT_EQ(keys->currentText(), QStringLiteral("Up"));
}

TEST_F(ScrListTest, ClosingAnEditorOtherThanByEscapeStoresItsValue)
{
    const struct
    {
        const char *How;
        std::function<void(TScrList &)> Close;
    } cases[] = {
        {"resizing", [](TScrList &Grid) { Grid.resize(280, 200); }},
        {"closing it (the page deactivated)", [](TScrList &Grid) { Grid.EditItem(false); }},
        {"clearing the grid", [](TScrList &Grid) { Grid.Clear(); }},
    };
    for (const auto &c : cases) {
        grid.LoadScript(ref, QStringLiteral("A.ZSC"));
        grid.Select(1);
        grid.EditItem(true);
        qobject_cast<QLineEdit *>(grid.Editor())->setText(QStringLiteral("LOAD Y"));
        c.Close(grid);
        EXPECT_FALSE(grid.Editing()) << c.How;
        // The edit may be in either of two places. Clear has already written it and left the grid
        // empty, while the other two keep it in the grid until a save. The count is checked first
        // so that an empty grid is not indexed.
        EXPECT_TRUE(ReadScript(QStringLiteral("A.ZSC")).contains("LOAD Y") ||
                    (grid.Count() > 1 && grid.Items()[1].Text == QStringLiteral("LOAD Y")))
            << c.How;
        // After Clear this save must leave the file alone: writing the emptied list would lose the
        // edit just stored.
        grid.SaveScript();
        EXPECT_TRUE(ReadScript(QStringLiteral("A.ZSC")).contains("LOAD Y")) << c.How;
        // The file is put back so that the next case starts from LOAD X and cannot pass on what
        // this one saved.
        WriteScript(QStringLiteral("A.ZSC"), "\\@System Console\r\nLOAD X\r\n\\Enter\r\n\\5\r\n");
    }
}

TEST_F(ScrListTest, DropsMoveItemsAndMarkTheScriptModified)
{
    // Row 0 dropped on row 2 lands at 1, as DropTarget gives it.
    grid.DropItem(0, 2);
    EXPECT_EQ(Rows(grid), (QStringList{"LOAD X", "System Console", "Enter", "5"}));
    // Row 4 is the placeholder after the four items, so the item becomes the last one, at 3, and
    // the selection goes with it.
    grid.DropItem(0, 4);
    EXPECT_EQ(Rows(grid), (QStringList{"System Console", "Enter", "5", "LOAD X"}));
    EXPECT_EQ(grid.Selected(), 3);
    EXPECT_TRUE(grid.Modified());
}

TEST_F(ScrListTest, AFailedSaveKeepsTheEditsToSaveAgain)
{
    grid.DeleteItem(3);
    // The failure is used up by the save that follows, so the later one gets through.
    world.calls().failOn("openFile", nwc::cc::NoCreateRights);
    EXPECT_THROW(grid.SaveScript(), nw::Exception);
    // If Modified were cleared here, loading another script would skip the save and the deletion
    // would be lost.
    EXPECT_TRUE(grid.Modified());
    // Loading another script tries again, and the edit reaches the file.
    WriteScript(QStringLiteral("B.ZSC"), "B\r\n");
    // The old script is saved under its own name, A.ZSC, before B.ZSC takes its place in the grid.
    grid.LoadScript(ref, QStringLiteral("B.ZSC"));
    EXPECT_EQ(ReadScript(QStringLiteral("A.ZSC")),
              QByteArray("\\@System Console\r\nLOAD X\r\n\\Enter\r\n"));
}

TEST_F(ScrListTest, HoldingADragAtTheBottomScrollsDownFasterAndFaster)
{
    // The added rows make the list much taller than the 200 pixels of the grid, so there is
    // something to scroll.
    for (int i = 0; i < 40; ++i)
        grid.AddItem(0, scText, false);
    grid.StartAutoScroll(TScrList::ScrollDown);
    EXPECT_EQ(grid.AutoScrollTimer()->interval(), 100);
    QList<int> intervals;
    int value = grid.verticalScrollBar()->value();
    // Ticks are called by hand, so no time has to pass. The limit of 100 ends the loop should the
    // timer never stop.
    while (grid.AutoScrollTimer()->isActive() && intervals.size() < 100) {
        grid.AutoScrollTick();
        // Every tick made while the timer is active must move the list, so the tick that reaches
        // the bottom has to stop the timer itself.
        EXPECT_GT(grid.verticalScrollBar()->value(), value);
        value = grid.verticalScrollBar()->value();
        intervals << grid.AutoScrollTimer()->interval();
    }
    EXPECT_EQ(value, grid.verticalScrollBar()->maximum());
    ASSERT_GE(intervals.size(), 3);
    EXPECT_EQ(intervals.mid(0, 3), (QList<int>{92, 84, 76}));
}

} // namespace
