#pragma once
// The cells of a PC text-mode screen without a window: up to 132 x 25 cells of a character and
// an attribute each, the size in use and the cursor. The terminal control draws it; the remote
// console writes the screens it decodes into it. Main thread.

#include <array>
#include <cstdint>
#include <span>

namespace rconsole {

constexpr int WC_MaxColumns = 132;
constexpr int WC_MaxRows = 25;
// The most cells one WriteBlock reads.
constexpr int WC_MaxBlockCells = 6600;

// A cell is character | attribute << 8. Attribute bits 0-3 are the foreground colour index,
// bits 4-7 the background colour index; there is no blink bit.
constexpr std::uint8_t CellChar(std::uint16_t Cell)
{
    return std::uint8_t(Cell & 0xFF);
}
constexpr std::uint8_t CellAttr(std::uint16_t Cell)
{
    return std::uint8_t(Cell >> 8);
}
constexpr std::uint16_t MakeCell(std::uint8_t Ch, std::uint8_t Attr)
{
    return std::uint16_t(Ch | Attr << 8);
}

// The end (exclusive) of the run of cells with the attribute of Cells[Start], looking no
// further than End. The control draws one text output per run.
int CrtRunEnd(std::span<const std::uint16_t> Cells, int Start, int End);

// The cells, cursor and size rules of a screen, without a window.
class TCrtGrid
{
public:
    TCrtGrid() { ClrScr(0x07); }

    int Columns() const { return Columns_; }
    int Rows() const { return Rows_; }
    // False, leaving everything as it was, for a count outside 2..132 (2..25). A cursor past
    // the new count is pulled back to it.
    bool SetColumns(int Value);
    bool SetRows(int Value);

    int CursorX() const { return CursorX_; }
    int CursorY() const { return CursorY_; }
    // Limits x to 0..Columns and y to 0..Rows: the cursor may sit just past the last cell.
    void GotoXY(int X, int Y);

    // Blanks all 132 x 25 cells in Attr and puts the cursor at (1, 1).
    void ClrScr(std::uint8_t Attr);
    // Copies Height rows of Width cells, row by row from Cells, to the grid from Column, Row
    // (both from 1). Throws std::out_of_range at the first target outside the grid or source
    // past WC_MaxBlockCells or the end of Cells; the cells copied before it stay.
    void WriteBlock(int Column, int Row, int Width, int Height,
                    std::span<const std::uint16_t> Cells);

    // Column and row from 1.
    std::uint16_t Cell(int Column, int Row) const;
    std::span<const std::uint16_t> RowCells(int Row) const;

private:
    std::array<std::uint16_t, WC_MaxColumns * WC_MaxRows> Cells_{};
    int Columns_ = 80;
    int Rows_ = 24;
    int CursorX_ = 1;
    int CursorY_ = 1;
};

} // namespace rconsole
