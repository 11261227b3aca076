#pragma once
// What the connection statistics grid decides without a display: its columns (texts, widths,
// limits, alignment), the sort key of a column and what a header click does to the sort, the
// search for a user, the column widths as the form state keeps them, the traffic bars against
// their column's largest value, and the text of every cell.
//
// Threads: any; the lists belong to the caller for the call.

#include "nw/ConnCache.h"
#include "nw/ConnStats.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/qnamespace.h>
#include <cstdint>

namespace console {

inline constexpr int ConnStatColumnCount = 8;
inline constexpr int ConnStatReceivedColumn = 3;
inline constexpr int ConnStatSentColumn = 4;
inline constexpr int ConnStatRequestsColumn = 5;
// The column widths a fresh grid has, as the form state keeps them.
inline constexpr const char *ConnStatDefaultWidths = "40,130,80,100,100,100,100,70";

struct TConnStatColumnInfo
{
    int Width;           // at creation
    int MinWidth;        // 0: no limit of its own
    int MaxWidth;        // 0: no limit of its own
    Qt::Alignment Align; // of the header text and the cells
};

// The widths, their limits and ColumnWidths count in units of a font whose digits are 6 pixels
// wide; a grid in a wider font scales them by its digits, so that its texts fit as they did
// and stored widths keep their look under another font. Scale is at least 1.
double ConnStatWidthScale(int DigitWidth);
int ConnStatPixels(int Width, double Scale);
int ConnStatUnits(int Pixels, double Scale);

// Column 0 to ConnStatColumnCount - 1.
const TConnStatColumnInfo &ConnStatColumn(int Column);
// The header text of the column; the traffic columns say whether they count per second.
QString ConnStatHeaderText(int Column, bool PerSec);
// Width within the column's limits.
int ClampConnStatWidth(int Column, int Width);

// The TConnCache::Sort key of a column: totals for the traffic columns without PerSec; 0 (no
// order) for a column outside the grid.
std::uint8_t ConnStatSortKey(int Column, bool PerSec);

struct TConnStatSort
{
    int Column = 0;
    bool Ascending = true;
    bool operator==(const TConnStatSort &) const = default;
};
// A click on the sorted column turns its direction round; another column sorts largest first.
TConnStatSort ConnStatHeaderClick(TConnStatSort Current, int Column);

// The row of the first object whose upper-cased user name contains Text; with Next the search
// begins after Current and goes round to the row before it (so a lone match at Current is not
// found again). -1 when no row matches, or Text is empty.
int FindUserRow(const nw::TConnCache &List, const QString &Text, int Current, bool Next);
// The row of the connection number, -1 when it is not listed.
int RowOfConnection(const nw::TConnCache &List, std::uint32_t Number);

// The widths joined with ",".
QString JoinColumnWidths(const QList<int> &Widths);
// Widths given the pieces of Text in order while both last; a piece that is not a number
// leaves its column alone; each within its column's limits.
QList<int> ApplyColumnWidths(QList<int> Widths, const QString &Text);

// The figure a traffic column's bar stands for: the rate with PerSec, the total without; 0 for
// the other columns.
double ConnStatBarValue(const nw::TConnObject &Obj, int Column, bool PerSec);
// The bar of a traffic cell in percent of its column's largest value, 0 to 100; 0 while the
// column sums to nothing.
int ConnStatBarPercent(const nw::TConnObject &Obj, int Column, bool PerSec,
                       const nw::TConnStatTotals &Totals);
// How wide a bar of Percent is drawn in a cell, the room of the widest text ("-9999") kept free.
int ConnStatBarWidth(int CellWidth, int TextRoom, int Percent);

// FormatFloat("###,###,##0", Bytes / 1024): whole kilobytes, rounded, digits grouped.
QString KilobytesText(double Bytes);
// What a cell shows.
QString ConnStatCellText(const nw::TConnObject &Obj, int Column, bool PerSec);

// The sums and maxima of the objects shown, counted again for a change of PerSec (the rates
// stay those of the last take-over), and each object's share of that traffic.
nw::TConnStatTotals RecountConnStats(nw::TConnCache &List, bool PerSec);

} // namespace console
