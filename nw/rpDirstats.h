#pragma once
// Directory statistics: the rows both roads fill (files, data size and space per owner and per
// first-level subdirectory), and the agent's statistics procedure seen from the workstation
// (procedure 0x00010001 of ORVEK:CS3). Used by one thread at a time.
//
// The agent's protocol (little-endian):
//   open parameters, always DirStatsParamsSize bytes: u8 include subdirectories, u8 length n
//   of the path (at most 255), n bytes of the directory path in DOS names, the rest zero.
//   sub-call 0, status, no data; reply DirStatsStatusSize bytes: u8 done (not 0 once over),
//   then seven i32: files, compressed files, owner rows, subdirectory rows, a value not used,
//   total data size, total space used.
//   sub-call 1, owner row, data u32 index from 0; reply DirStatsOwnerRowSize bytes: u32 owner
//   id, f32 data size, f32 space used, i32 file count.
//   sub-call 2, subdirectory row, data u32 index from 0; reply DirStatsSubdirRowSize bytes:
//   f32 data size, f32 space used, i32 file count, the subdirectory's name zero-terminated
//   from byte 12.
// The agent's figures are 32-bit (floats lose byte precision above 16 MiB, totals wrap above
// 2 GiB); this side keeps doubles.

#include "nw/rpRequester.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace nw {

constexpr std::uint32_t DirStatsProcCode = 0x00010001;
constexpr qsizetype DirStatsParamsSize = 257;
constexpr std::uint16_t DirStatsStatusSize = 29;
constexpr std::uint16_t DirStatsOwnerRowSize = 16;
constexpr std::uint16_t DirStatsSubdirRowSize = 268;

// One row of a statistics list.
struct TStatRecord
{
    double DataSize = 0;
    double SpaceUsed = 0;
    std::int32_t FileCount = 0;
};

// Rows by name. Sorted by name (as the server's names compare: without regard to case) while
// Sorted(); a second row of a name already there is ignored. Unsorted, rows keep the order
// they were added in and indexes stay put.
class TStatResultList
{
public:
    int Count() const { return int(FRows.size()); }
    const QString &Name(int Index) const;
    void SetName(int Index, const QString &Name);
    // Adds a row under Name unless a row of that name is there (then nothing changes). Answers
    // the index of the row of that name.
    int AddRow(const QString &Name, std::int32_t FileCount, double DataSize, double SpaceUsed);
    // Adds a row even when its name is there already: subdirectory rows, where the root's own
    // row may carry the name of one of its subdirectories. Answers the new row's index.
    int AppendRow(const QString &Name, std::int32_t FileCount, double DataSize, double SpaceUsed);
    // -1 when there is none.
    int IndexOf(const QString &Name) const;
    void Delete(int Index);

    double DataSize(int Index) const;
    double SpaceUsed(int Index) const;
    std::int32_t FileCount(int Index) const;
    void SetDataSize(int Index, double Value);
    void SetSpaceUsed(int Index, double Value);
    void SetFileCount(int Index, std::int32_t Value);

    bool Sorted() const { return FSorted; }
    // Sorting again puts the rows in order of their names.
    void SetSorted(bool Sorted);
    void Clear();

private:
    struct Row
    {
        QString Name;
        TStatRecord Record;
    };
    QList<Row> FRows;
    bool FSorted = true;
};

// The status reply, as the agent gave it.
struct TDirStatsStatus
{
    bool Done = false;
    std::int32_t Files = 0;
    std::int32_t CompressedFiles = 0;
    std::int32_t OwnerRows = 0;
    std::int32_t SubdirRows = 0;
    std::int32_t Unused = 0;
    std::int32_t TotalDataSize = 0;
    std::int32_t TotalSpaceUsed = 0;
};

// The open parameters for Path in DOS names; nullopt when the path does not fit in 255 bytes
// (a cut path would be the statistics of another directory).
std::optional<QByteArray> EncodeDirStatsParams(const QByteArray &DosPath, bool IncludeSubdirs);
// Replies; nullopt for a reply shorter than its size.
std::optional<TDirStatsStatus> DecodeDirStatsStatus(const QByteArray &Reply);

class TScanDirProcess : public TRProcRequester
{
public:
    // Opens the statistics of Path (a volume path in long names, converted to DOS names on the
    // requester's handle) when a handle opened and the "Directory statistics" option is on.
    // Not open (IsOpen false, nothing sent) otherwise, and when the DOS path is longer than
    // 255 bytes: the workstation then walks the tree itself.
    TScanDirProcess(nwc::ConnRef ConnRef, const QByteArray &Path, bool IncludeSubdirs);

    // Sub-call 0; on success takes done and the seven values. True while not done.
    bool PollStatus();
    const TDirStatsStatus &Status() const { return FStatus; }

    // Poll once when not done, then ask each owner row (sub-call 1) up to the status's count,
    // stopping at the first failed request, and add it to List under the owner id in eight
    // upper-case hexadecimal digits; a row of an owner already there adds its data size, space
    // and file count to that row. Answers whether every row came.
    bool GetOwnerRows(TStatResultList &List);
    // The same for the subdirectory rows (sub-call 2), each under its name. With
    // subdirectories the first row, the directory's own files, stays a row of its own even
    // when a subdirectory is named like it; a subdirectory met again adds its figures to its
    // row, as an owner's do.
    bool GetSubdirRows(TStatResultList &List);

private:
    TDirStatsStatus FStatus;
    bool FIncludeSubdirs = false;
};

} // namespace nw
