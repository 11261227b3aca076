#pragma once
// What the directory statistics view decides without a window: its rows from the statistics
// thread's result lists (caption, image, figures, share of the space), the texts of its totals
// and cells, the length of a share's bar, the order of its columns, and the note that says a
// scan's figures are not the whole tree's. Any thread.

#include "nw/rpDirstats.h"
#include "nw/uSearchResultsFileList.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>

namespace filemgr {

enum class TDirStatsViewTypes { dsByUsers, dsByDirectories };

// The caption the statistics give files whose owner has no name.
extern const QString DirStatsUnowned;

// Images of the rows: an owner, a subdirectory, files without an owner.
enum TDirStatsImage { DirStatsOwnerImage = 0, DirStatsDirImage = 1, DirStatsUnownedImage = 2 };

// Columns of the view.
enum TDirStatsColumn {
    DirStatsObjectColumn = 0,
    DirStatsFilesColumn,
    DirStatsDataSizeColumn,
    DirStatsSpaceColumn,
    DirStatsPercentColumn,
    DirStatsColumnCount
};

struct TDirStatsRow
{
    QString Caption;
    int Image = DirStatsOwnerImage;
    std::int32_t Files = 0;
    double DataSize = 0;
    double SpaceUsed = 0;
    double Percent = 0; // of the total space allocated; 0 when that total is 0
};

struct TDirStatsRows
{
    QList<TDirStatsRow> Rows;
    double LargestPercent = 0;
};

// The rows of List in its order: owners (dsByUsers) or subdirectories (dsByDirectories), each
// share against TotalSpace.
TDirStatsRows DirStatsRows(const nw::TStatResultList &List, TDirStatsViewTypes View,
                           double TotalSpace);

// "###,###,###,##0": the nearest whole number, ',' between groups of three digits.
QString DirStatsTotalText(double Value);
// "%.0f".
QString DirStatsPlainSize(double Bytes);
// A size cell: above 1024 the number of kilobytes rounded ("1,024K"), else a non-zero number
// of bytes ("1,024 bytes"), else "0".
QString DirStatsSizeText(double Bytes);
// "#0.##": at most two decimals, none shown that are 0.
QString DirStatsPercentText(double Percent);
// The length of a share's bar in a room of Room pixels: the share scaled so that the largest
// of the list fills the room (unscaled when the largest is 0), never outside 0..Room.
int DirStatsBarLength(int Room, double Percent, double LargestPercent);
// The order of the rows by a column: captions case-sensitively, the others by their numbers
// ("%" by the space used).
bool DirStatsLess(const TDirStatsRow &A, const TDirStatsRow &B, int Column);

// What the view says under its figures when a scan ended: nothing for a whole scan; a stopped,
// incomplete or failed one says that its figures are not the whole directory's.
QString DirStatsEndNote(nw::TSearchEnd End, qsizetype SkippedDirs, std::int32_t Error);

} // namespace filemgr
