/*
 * Checks a text-mode cell grid: how a row splits into runs of one attribute, where the cursor is
 * stopped, and how far a block copy gets before it throws. Each test walks a table of cases, and
 * the copying cases take a new grid apiece so that no count includes an earlier case's cells.
 * Cursor positions count from 0, while cells and blocks are addressed from 1.
 */
#include "rconsole/CrtGrid.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace rconsole;

namespace {

// Ends only because CrtRunEnd returns a position past Start; if it returned Start itself, this
// would loop for ever.
int CountRuns(std::span<const std::uint16_t> Cells, int End)
{
    int Runs = 0;
    for (int Start = 0; Start < End; Start = CrtRunEnd(Cells, Start, End))
        ++Runs;
    return Runs;
}

} // namespace

TEST(CrtGrid, RunsFollowAttributeChanges)
{
    struct Case
    {
        const char *Name;
        std::uint8_t (*AttrOf)(int Column);
        int Runs;
    };
    const Case Cases[] = {
        {"uniform", [](int) -> std::uint8_t { return 0x1E; }, 1},
        {"alternating", [](int C) -> std::uint8_t { return C % 2 ? 0x70 : 0x07; }, 80},
        {"status bar at the right", [](int C) -> std::uint8_t { return C < 60 ? 0x17 : 0x70; }, 2},
    };
    for (const Case &C : Cases) {
        // The letters change from cell to cell, so comparing whole cells instead of attributes
        // would count 80 runs in the uniform row.
        std::vector<std::uint16_t> Row(80);
        for (int Column = 0; Column < 80; ++Column)
            Row[std::size_t(Column)] = MakeCell(std::uint8_t('A' + Column % 26), C.AttrOf(Column));
        EXPECT_EQ(CountRuns(Row, 80), C.Runs) << C.Name;
    }
    // A run stops at the end it is given even when the attribute goes on.
    const std::vector<std::uint16_t> Uniform(132, MakeCell('x', 0x07));
    EXPECT_EQ(CrtRunEnd(Uniform, 10, 80), 80);
}

TEST(CrtGrid, GotoXYStopsJustPastTheLastCell)
{
    TCrtGrid Grid;
    ASSERT_TRUE(Grid.SetRows(25));
    const struct
    {
        // Both limits lie one past the last cell: in 80 columns X 79 is the last cell, X 80 is
        // still kept and X 100 becomes 80.
        int X, Y, CursorX, CursorY;
    } Cases[] = {{100, 30, 80, 25}, {-5, -1, 0, 0}, {79, 24, 79, 24}, {80, 0, 80, 0}};
    for (const auto &C : Cases) {
        Grid.GotoXY(C.X, C.Y);
        EXPECT_EQ(Grid.CursorX(), C.CursorX) << C.X;
        EXPECT_EQ(Grid.CursorY(), C.CursorY) << C.Y;
    }
    // Fewer columns pull the cursor back with them.
    Grid.GotoXY(100, 30);
    ASSERT_TRUE(Grid.SetColumns(40));
    ASSERT_TRUE(Grid.SetRows(10));
    EXPECT_EQ(Grid.CursorX(), 40);
    EXPECT_EQ(Grid.CursorY(), 10);
}

TEST(CrtGrid, WriteBlockFailsAtTheFirstCellOutsideAndKeepsWhatWasCopied)
{
    struct Case
    {
        const char *Name;
        int Column, Row, Width, Height;
        std::size_t SourceCells;
        int Copied; // cells of the block written before the failure, row by row
    };
    // The storage of 132 by 25 bounds the copy, not the visible columns: from column 131 a width
    // of 3 fills 131 and 132 and fails at 133.
    const Case Cases[] = {
        {"past column 132", 131, 1, 3, 1, 3, 2},
        {"past row 25", 1, 25, 2, 2, 4, 2},
        {"column 0", 0, 1, 2, 1, 2, 0},
        {"source shorter than the block", 1, 1, 10, 1, 4, 4},
    };
    for (const Case &C : Cases) {
        TCrtGrid Grid;
        std::vector<std::uint16_t> Source(C.SourceCells);
        for (std::size_t I = 0; I < Source.size(); ++I)
            Source[I] = MakeCell(std::uint8_t('a' + I), 0x4E);
        EXPECT_THROW(Grid.WriteBlock(C.Column, C.Row, C.Width, C.Height, Source), std::out_of_range)
            << C.Name;
        int Written = 0;
        for (int Row = 1; Row <= 25; ++Row) {
            for (int Column = 1; Column <= 132; ++Column)
                Written += CellAttr(Grid.Cell(Column, Row)) == 0x4E;
        }
        EXPECT_EQ(Written, C.Copied) << C.Name;
    }

    TCrtGrid Grid;
    const std::vector<std::uint16_t> Corner = {MakeCell('1', 0x1F), MakeCell('2', 0x1F),
                                               MakeCell('3', 0x1F), MakeCell('4', 0x1F)};
    // These are the last four cells there are, filled row by row, so a bound one too small would
    // throw here.
    Grid.WriteBlock(131, 24, 2, 2, Corner);
    EXPECT_EQ(Grid.Cell(131, 24), Corner[0]);
    EXPECT_EQ(Grid.Cell(132, 24), Corner[1]);
    EXPECT_EQ(Grid.Cell(131, 25), Corner[2]);
    EXPECT_EQ(Grid.Cell(132, 25), Corner[3]);
}
