/*
 * Collects file count, data size and space per owner or per subdirectory, as worked out by a
 * statistics procedure on the server. The constructor encodes the path and opens the procedure,
 * PollStatus refreshes FStatus, and the two row getters then send one request per row, using the
 * row counts held there. Rows end up in a TStatResultList, whose lookups and ordering both ignore
 * case. Owner rows are merged directly in that list, while subdirectory rows are merged in a local
 * list first because their arrival order matters.
 */
#include "nw/rpDirstats.h"

#include "nw/LibraryOptions.h"
#include "nw/uKORD_NLM.h"
#include "nw/uVol.h"
#include "nwclient/Bytes.h"
#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace nw {
namespace {

enum : std::uint32_t { SubStatus = 0, SubOwnerRow = 1, SubSubdirRow = 2 };

// Reinterprets the four bytes instead of converting the number: 0x3F800000 becomes 1.0, where a
// plain cast would give 1065353216.
float F32(nwc::ByteReader &reader)
{
    return std::bit_cast<float>(reader.u32());
}

// Pads to a fixed width, so 0x1A2B becomes "00001A2B" and text order in a sorted list is also
// numeric order of the ids.
QString OwnerKey(std::uint32_t Id)
{
    return QStringLiteral("%1").arg(Id, 8, 16, QLatin1Char('0')).toUpper();
}

// Must fold case the same way as IndexOf; names that differ only in case count as equal here, so
// neither sorts before the other.
bool NameLess(const QString &A, const QString &B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) < 0;
}

} // namespace

const QString &TStatResultList::Name(int Index) const
{
    return FRows.at(Index).Name;
}

// While the list is sorted the renamed row may move, so Index can refer to a different row
// afterwards. No check is made for a name already in use.
void TStatResultList::SetName(int Index, const QString &Name)
{
    FRows[Index].Name = Name;
    if (FSorted)
        SetSorted(true);
}

// Scans from the front even when sorted, so among rows of equal name the first one is found.
int TStatResultList::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (QString::compare(FRows.at(i).Name, Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TStatResultList::AddRow(const QString &Name, std::int32_t FileCount, double DataSize,
                            double SpaceUsed)
{
    const int existing = IndexOf(Name);
    if (existing >= 0)
        return existing;
    return AppendRow(Name, FileCount, DataSize, SpaceUsed);
}

int TStatResultList::AppendRow(const QString &Name, std::int32_t FileCount, double DataSize,
                               double SpaceUsed)
{
    Row row{Name, TStatRecord{DataSize, SpaceUsed, FileCount}};
    if (!FSorted) {
        FRows.append(std::move(row));
        return Count() - 1;
    }
    // Relies on FRows already being in order. The upper bound puts a new row behind its equals:
    // adding "B" to "A", "b", "C" gives index 2.
    const auto at =
        std::upper_bound(FRows.begin(), FRows.end(), Name,
                         [](const QString &N, const Row &R) { return NameLess(N, R.Name); });
    const int index = int(at - FRows.begin());
    FRows.insert(index, std::move(row));
    return index;
}

void TStatResultList::Delete(int Index)
{
    FRows.removeAt(Index);
}

double TStatResultList::DataSize(int Index) const
{
    return FRows.at(Index).Record.DataSize;
}

double TStatResultList::SpaceUsed(int Index) const
{
    return FRows.at(Index).Record.SpaceUsed;
}

std::int32_t TStatResultList::FileCount(int Index) const
{
    return FRows.at(Index).Record.FileCount;
}

// Figures play no part in the ordering, so unlike SetName the three figure setters leave every
// index valid.
void TStatResultList::SetDataSize(int Index, double Value)
{
    FRows[Index].Record.DataSize = Value;
}

void TStatResultList::SetSpaceUsed(int Index, double Value)
{
    FRows[Index].Record.SpaceUsed = Value;
}

void TStatResultList::SetFileCount(int Index, std::int32_t Value)
{
    FRows[Index].Record.FileCount = Value;
}

void TStatResultList::SetSorted(bool Sorted)
{
    FSorted = Sorted;
    // The stable sort keeps rows of equal name in their current order. Turning sorting off moves
    // nothing.
    if (FSorted)
        std::stable_sort(FRows.begin(), FRows.end(),
                         [](const Row &A, const Row &B) { return NameLess(A.Name, B.Name); });
}

void TStatResultList::Clear()
{
    FRows.clear();
}

std::optional<QByteArray> EncodeDirStatsParams(const QByteArray &DosPath, bool IncludeSubdirs)
{
    // The length travels in one byte, which sets the upper limit; an empty path is refused as
    // well.
    if (DosPath.isEmpty() || DosPath.size() > 255)
        return std::nullopt;
    nwc::ByteWriter block;
    block.u8(IncludeSubdirs ? 1 : 0).text8(DosPath);
    // Fills up to the fixed size: a 10-byte path uses 2 + 10 bytes and gets 245 zeros, a 255-byte
    // path gets none.
    block.zeros(DirStatsParamsSize - block.size());
    return block.data();
}

std::optional<TDirStatsStatus> DecodeDirStatsStatus(const QByteArray &Reply)
{
    // Only a short reply is refused; bytes beyond the 29 (one flag and seven 4-byte values) are
    // ignored.
    if (Reply.size() < DirStatsStatusSize)
        return std::nullopt;
    nwc::ByteReader reader(Reply);
    TDirStatsStatus status;
    status.Done = reader.u8() != 0;
    status.Files = reader.i32();
    status.CompressedFiles = reader.i32();
    status.OwnerRows = reader.i32();
    status.SubdirRows = reader.i32();
    status.Unused = reader.i32();
    status.TotalDataSize = reader.i32();
    status.TotalSpaceUsed = reader.i32();
    return status;
}

TScanDirProcess::TScanDirProcess(nwc::ConnRef ConnRef, const QByteArray &Path, bool IncludeSubdirs)
    : TRProcRequester(ConnRef, RemoteProcessExtension), FIncludeSubdirs(IncludeSubdirs)
{
    if (ConnHandle() == 0 || !RP_DirStats())
        return;
    const std::optional<QByteArray> params =
        EncodeDirStatsParams(GetDosPath(ConnHandle(), Path), IncludeSubdirs);
    if (!params)
        return;
    OpenProc(DirStatsProcCode, *params);
}

// False means either finished or failed, so a caller has to look at Status().Done or the last
// error to tell which. A failed poll leaves the previous FStatus in place.
bool TScanDirProcess::PollStatus()
{
    QByteArray reply;
    if (!CallProc(SubStatus, nullptr, 0, reply, DirStatsStatusSize))
        return false;
    const std::optional<TDirStatsStatus> status = DecodeDirStatsStatus(reply);
    if (!status) {
        // A caller loops while the last error is 0: a status it cannot read must end that.
        SetLastError(nwc::cc::InvalidParameter);
        return false;
    }
    FStatus = *status;
    return !FStatus.Done;
}

bool TScanDirProcess::GetOwnerRows(TStatResultList &List)
{
    if (!FStatus.Done)
        PollStatus();
    for (std::int32_t i = 0; i < FStatus.OwnerRows; ++i) {
        QByteArray reply;
        if (!CallProc(SubOwnerRow, nwc::ByteWriter().u32(std::uint32_t(i)).data(), reply,
                      DirStatsOwnerRowSize))
            return false;
        if (reply.size() < DirStatsOwnerRowSize) {
            SetLastError(nwc::cc::InvalidParameter);
            return false;
        }
        nwc::ByteReader row(reply);
        // Each read moves the reader on, so these four statements must stay in the order of the
        // reply's fields.
        const QString key = OwnerKey(row.u32());
        const double dataSize = F32(row);
        const double spaceUsed = F32(row);
        const std::int32_t files = row.i32();
        // Looked up first because AddRow would drop the figures of a repeated owner. Two rows for
        // one id with 3 and 4 files end as a single row with 7.
        const int existing = List.IndexOf(key);
        if (existing < 0) {
            List.AddRow(key, files, dataSize, spaceUsed);
        } else {
            // The agent may hand out one owner twice (a row per volume segment, say): all three
            // figures belong to that owner.
            List.SetDataSize(existing, List.DataSize(existing) + dataSize);
            List.SetSpaceUsed(existing, List.SpaceUsed(existing) + spaceUsed);
            List.SetFileCount(existing, List.FileCount(existing) + files);
        }
    }
    return true;
}

bool TScanDirProcess::GetSubdirRows(TStatResultList &List)
{
    if (!FStatus.Done)
        PollStatus();
    // With subdirectories the first row is the directory's own files, named by its last path
    // component, which a subdirectory may share: that one is a row of its own. A subdirectory
    // the agent hands out again is one row, its figures added up, as an owner's are.
    struct TRow
    {
        QString Name;
        TStatRecord Record;
    };
    // Gathered here and not in List, which may be sorted and would then move the first row from
    // index 0, where the search below expects it.
    QList<TRow> rows;
    // Also runs on the failure paths, so rows received before a failed request still reach List.
    // AppendRow keeps equal names apart, which AddRow would not.
    const auto take = [&] {
        for (const TRow &row : std::as_const(rows))
            List.AppendRow(row.Name, row.Record.FileCount, row.Record.DataSize,
                           row.Record.SpaceUsed);
    };
    for (std::int32_t i = 0; i < FStatus.SubdirRows; ++i) {
        QByteArray reply;
        if (!CallProc(SubSubdirRow, nwc::ByteWriter().u32(std::uint32_t(i)).data(), reply,
                      DirStatsSubdirRowSize)) {
            take();
            return false;
        }
        nwc::ByteReader row(reply);
        const double dataSize = F32(row);
        const double spaceUsed = F32(row);
        const std::int32_t files = row.i32();
        const QByteArray name = row.zeroTerminated();
        // Checked once after all the reads, so it covers both figures cut short and a name without
        // its terminating zero.
        if (!row.ok()) {
            SetLastError(nwc::cc::InvalidParameter);
            take();
            return false;
        }
        const QString text = platform::oemToUnicode(name);
        const qsizetype firstSubdir = FIncludeSubdirs ? 1 : 0;
        // With subdirectories the search skips row 0; the min keeps the start within range while
        // rows is still empty. If the directory DATA holds a subdirectory DATA, the second row
        // finds no match and is appended, and a later "data" is added to that second row.
        const auto same = std::find_if(
            rows.begin() + std::min(firstSubdir, rows.size()), rows.end(), [&](const TRow &r) {
                return QString::compare(r.Name, text, Qt::CaseInsensitive) == 0;
            });
        if (same != rows.end()) {
            same->Record.DataSize += dataSize;
            same->Record.SpaceUsed += spaceUsed;
            same->Record.FileCount += files;
            continue;
        }
        rows.append({text, TStatRecord{dataSize, spaceUsed, files}});
    }
    take();
    return true;
}

} // namespace nw
