/*
 * Keeps the screen in one flat array with rows 132 cells apart whatever size is in use, so
 * resizing moves no cells and only pulls the cursor back. Block writes and reads share this
 * 1-based addressing and leave the cursor alone.
 */
#include "rconsole/CrtGrid.h"

#include <algorithm>
#include <stdexcept>

namespace rconsole {

int CrtRunEnd(std::span<const std::uint16_t> Cells, int Start, int End)
{
    End = std::min(End, int(Cells.size()));
    const std::uint8_t Attr = CellAttr(Cells[std::size_t(Start)]);
    // Start must index an existing cell; it counts unconditionally, so the result is at least
    // Start + 1 and a loop over runs advances.
    int I = Start + 1;
    while (I < End && CellAttr(Cells[std::size_t(I)]) == Attr)
        ++I;
    return I;
}

bool TCrtGrid::SetColumns(int Value)
{
    if (Value < 2 || Value > WC_MaxColumns)
        return false;
    Columns_ = Value;
    CursorX_ = std::min(CursorX_, Columns_);
    return true;
}

bool TCrtGrid::SetRows(int Value)
{
    if (Value < 2 || Value > WC_MaxRows)
        return false;
    Rows_ = Value;
    CursorY_ = std::min(CursorY_, Rows_);
    return true;
}

void TCrtGrid::GotoXY(int X, int Y)
{
    CursorX_ = std::clamp(X, 0, Columns_);
    CursorY_ = std::clamp(Y, 0, Rows_);
}

void TCrtGrid::ClrScr(std::uint8_t Attr)
{
    // Includes cells outside the size in use, so enlarging later uncovers nothing from before the
    // clear.
    Cells_.fill(MakeCell(' ', Attr));
    CursorX_ = 1;
    CursorY_ = 1;
}

void TCrtGrid::WriteBlock(int Column, int Row, int Width, int Height,
                          std::span<const std::uint16_t> Cells)
{
    const std::size_t SourceLimit = std::min(Cells.size(), std::size_t(WC_MaxBlockCells));
    std::size_t Source = 0;
    for (int R = 0; R < Height; ++R) {
        const int TargetRow = Row + R;
        for (int C = 0; C < Width; ++C) {
            const int TargetColumn = Column + C;
            if (TargetColumn < 1 || TargetColumn > WC_MaxColumns || TargetRow < 1 ||
                TargetRow > WC_MaxRows || Source >= SourceLimit)
                throw std::out_of_range("WriteBlock: cell outside the screen grid");
            // Column 3 of row 2 lands at 1 * 132 + 3 - 1 = 134.
            Cells_[std::size_t((TargetRow - 1) * WC_MaxColumns + TargetColumn - 1)] =
                Cells[Source++];
        }
    }
}

std::uint16_t TCrtGrid::Cell(int Column, int Row) const
{
    return RowCells(Row)[std::size_t(Column - 1)];
}

std::span<const std::uint16_t> TCrtGrid::RowCells(int Row) const
{
    // Row must be 1 to 25, since subspan does not check; the view includes cells past Columns().
    return std::span<const std::uint16_t>(Cells_).subspan(std::size_t((Row - 1) * WC_MaxColumns),
                                                          WC_MaxColumns);
}

} // namespace rconsole
