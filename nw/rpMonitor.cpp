#include "nw/rpMonitor.h"

#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uNameCache.h"
#include "nwclient/Bytes.h"
#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <algorithm>

namespace nw {
namespace {

constexpr const char *CS3ExtName = "ORVEK:CS3";

std::uint64_t Counter48(nwc::ByteReader &reader)
{
    const std::uint64_t low = reader.u32();
    const std::uint64_t high = reader.u16();
    return low | (high << 32);
}

QString NotLoggedInText()
{
    return QCoreApplication::translate("rpMonitor", "NOT LOGGED IN");
}

// The name of a row's user: the cache's name of the id, "NOT LOGGED IN" for 0, empty when the
// server cannot name it.
QString RowUserName(TNameCache &cache, nwc::ConnHandle handle, nwc::ObjectId id)
{
    if (id == 0)
        return NotLoggedInText();
    QByteArray name;
    try {
        cache.GetName(handle, id, name, false);
    } catch (const TNDSException &) {
        // No context to name it with: the row keeps an empty name, as for an unknown id.
        name.clear();
    }
    return OemToAnsiStr(name);
}

} // namespace

// --- Pages --------------------------------------------------------------------------------

std::optional<TScanPage> ReadScanPage(const QByteArray &reply, std::uint32_t start,
                                      std::uint32_t pageSize, std::uint32_t rowSize)
{
    nwc::ByteReader reader(reply);
    TScanPage page;
    page.Next = reader.u32();
    const std::uint32_t claimed = reader.u32();
    if (!reader.ok())
        return std::nullopt;
    // The agent says how many rows it sent; believe no more than was asked for and no more
    // than the reply holds.
    const std::uint32_t held = std::uint32_t(reader.remaining()) / rowSize;
    page.Rows = std::min({claimed, pageSize, held});
    page.Data = reader.bytes(qsizetype(page.Rows) * rowSize);
    // A next index that does not move on would ask for the same page for ever.
    page.Advances = page.Next > start;
    return page;
}

TConnInfoRec DecodeConnInfoRec(const QByteArray &row)
{
    nwc::ByteReader reader(row);
    TConnInfoRec rec;
    rec.ConnNumber = reader.u32();
    reader.skip(15);
    rec.ObjectId = reader.u32();
    rec.ObjectType = reader.u16();
    rec.BytesRead = Counter48(reader);
    rec.BytesWritten = Counter48(reader);
    rec.Requests = reader.u32();
    rec.InactiveMinutes = reader.u16();
    reader.skip(2);
    rec.OpenFiles = reader.u16();
    return rec;
}

TConnLineRow DecodeConnLineRow(const QByteArray &row)
{
    nwc::ByteReader reader(row);
    TConnLineRow line;
    line.ConnNumber = reader.u32();
    line.Status = reader.u8();
    const QByteArray address = reader.bytes(qsizetype(line.Address.size()));
    std::copy(address.begin(), address.end(), line.Address.begin());
    line.ObjectId = reader.u32();
    return line;
}

// --- Open files ---------------------------------------------------------------------------

TScanOpenFilesProcess::TScanOpenFilesProcess(nwc::ConnRef ref, const QByteArray &dir,
                                             const QString &masks, bool includeServerFiles,
                                             bool showLongNames)
    : TScanProcess(ref, CS3ExtName)
{
    if (ConnHandle() == 0 || !RP_ScanOpen())
        return;
    FDone = 0;
    FCount = 0;
    FCount2 = 0;
    const QByteArray maskText = platform::unicodeToOem(masks);
    if (dir.size() + maskText.size() >= ScanTextLimit)
        return;
    nwc::ByteWriter params;
    params.u8(includeServerFiles ? 1 : 0).u8(showLongNames ? 1 : 0);
    params.text16(dir).text16(maskText).zeros(8);
    if (params.ok())
        OpenProc(ProcScanOpenFiles, params.data());
}

bool TScanProcess::PollStatus()
{
    QByteArray reply;
    if (!CallProc(ScanStatusSubCall, nullptr, 0, reply, ScanStatusReplySize))
        return false;
    const std::optional<TScanStatus> status = ReadScanStatus(reply);
    if (!status) {
        // Callers poll while the last error is 0: a status they cannot read must end that.
        SetLastError(nwc::cc::InvalidParameter);
        return false;
    }
    FDone = status->Done;
    FCount = status->Count;
    FCount2 = status->Count2;
    return FDone == 0;
}

bool TScanOpenFilesProcess::GetFiles(QStringList &list)
{
    return GetPaths(ScanFilesSubCall, list, true);
}

bool TScanOpenFilesProcess::GetDirectories(QStringList &list)
{
    return GetPaths(ScanDirsSubCall, list, false);
}

bool TScanOpenFilesProcess::GetPaths(std::uint32_t subCode, QStringList &list, bool upToCount)
{
    if (!Done())
        PollStatus();
    // The results of a scan that is not over are a part of it.
    if (!Done() || LastError() != 0)
        return false;
    for (std::int32_t index = 0; index < FCount; ++index) {
        QByteArray reply;
        if (!CallProc(subCode, nwc::ByteWriter().u32(std::uint32_t(index)).data(), reply,
                      ScanPathReplySize)) {
            // Directories are asked with the file count as their bound: the agent refuses the
            // first index past its last one, which ends them. Files hold at least one.
            if (!upToCount && index > 0 && LastError() == nwc::cc::NoMoreOrHardware) {
                ClearLastError();
                return true;
            }
            return false;
        }
        nwc::ByteReader reader(reply);
        const QByteArray path = reader.zeroTerminated();
        // A path without its end is no path: keep what came before it.
        if (!reader.ok()) {
            SetLastError(nwc::cc::InvalidParameter);
            return false;
        }
        list.append(OemToAnsiStr(path));
    }
    return true;
}

// --- Active connections -------------------------------------------------------------------

std::optional<TScanStatus> ReadScanStatus(const QByteArray &reply)
{
    nwc::ByteReader reader(reply);
    TScanStatus status;
    status.Done = reader.u8();
    status.Count = reader.i32();
    status.Count2 = reader.i32();
    if (!reader.ok() || status.Count < 0)
        return std::nullopt;
    return status;
}

TScanActiveConnsProcess::TScanActiveConnsProcess(nwc::ConnRef ref, const QString &filter,
                                                 bool showUnlicensed, TNameCache *nameCache)
    : TScanProcess(ref, CS3ExtName), FNameCache(nameCache)
{
    if (ConnHandle() == 0 || !RP_ScanActive())
        return;
    FDone = 0;
    FCount = 0;
    FCount2 = 0;
    const QByteArray filterText = platform::unicodeToOem(filter);
    const QByteArray context = NameContext();
    if (filterText.size() + context.size() >= ScanTextLimit)
        return;
    nwc::ByteWriter params;
    params.u8(showUnlicensed ? 1 : 0).text16(filterText).text16(context).u8(0);
    if (params.ok())
        OpenProc(ProcScanActiveConns, params.data());
}

TNameCache &TScanActiveConnsProcess::Cache() const
{
    return FNameCache != nullptr ? *FNameCache : NameCache();
}

template <typename RowHandler>
bool TScanActiveConnsProcess::PageThrough(std::uint32_t subCode, std::uint32_t pageSize,
                                          std::uint32_t rowSize, std::uint16_t replySize,
                                          RowHandler &&handle)
{
    if (!Done())
        PollStatus();
    // The results of a scan that is not over are a part of it.
    if (!Done() || LastError() != 0)
        return false;
    std::uint32_t start = 0;
    while (std::int64_t(start) < FCount) {
        QByteArray reply;
        if (!CallProc(subCode, nwc::ByteWriter().u32(start).u32(pageSize).data(), reply, replySize))
            return false;
        const std::optional<TScanPage> page = ReadScanPage(reply, start, pageSize, rowSize);
        if (!page) {
            SetLastError(nwc::cc::InvalidParameter);
            return false;
        }
        if (!handle(*page))
            return true;
        if (std::int64_t(page->Next) >= FCount)
            return true;
        // A page without rows short of the count has nothing more to give, though the agent
        // promised more; asking on could take as many calls as the count it claims.
        if (page->Rows == 0 || !page->Advances) {
            SetLastError(nwc::cc::InvalidParameter);
            return false;
        }
        start = page->Next;
    }
    return true;
}

bool TScanActiveConnsProcess::GetUserNames(QStringList &names, QList<std::uint32_t> &ids)
{
    bool byText = false;
    bool firstPage = true;
    const bool whole = PageThrough(
        ScanUserIdsSubCall, ScanUserIdsPage, 4, ScanUserIdsReplySize, [&](const TScanPage &page) {
            // An agent that hands the names out by index says so on the first page; later, a
            // next index of 0 is a page that does not move on.
            if (page.Next == 0 && firstPage) {
                byText = true;
                return false;
            }
            firstPage = false;
            nwc::ByteReader reader(page.Data);
            for (std::uint32_t i = 0; i < page.Rows; ++i) {
                const nwc::ObjectId id = reader.u32();
                const QString name = RowUserName(Cache(), ConnHandle(), id);
                if (!name.isEmpty()) {
                    names.append(name);
                    ids.append(id);
                }
            }
            return true;
        });
    if (byText)
        return GetUserNamesText(names, ids);
    return whole;
}

bool TScanActiveConnsProcess::GetUserNamesText(QStringList &names, QList<std::uint32_t> &ids)
{
    if (!Done())
        PollStatus();
    if (!Done() || LastError() != 0)
        return false;
    for (std::int32_t index = 0; index < FCount; ++index) {
        QByteArray reply;
        if (!CallProc(ScanUserNameSubCall, nwc::ByteWriter().u32(std::uint32_t(index)).data(),
                      reply, ScanUserNameReplySize)) {
            // The connections bound the users, who are fewer: the agent refuses the first
            // index past its last user, which ends them.
            if (LastError() == nwc::cc::NoMoreOrHardware) {
                ClearLastError();
                return true;
            }
            return false;
        }
        nwc::ByteReader reader(reply);
        const nwc::ObjectId id = reader.u32();
        const QByteArray name = reader.zeroTerminated();
        if (!reader.ok()) {
            SetLastError(nwc::cc::InvalidParameter);
            return false;
        }
        names.append(OemToAnsiStr(name));
        ids.append(id);
    }
    return true;
}

bool TScanActiveConnsProcess::GetConnections(QList<TConnInfoRec> &list)
{
    qsizetype fetched = 0;
    const bool paged =
        PageThrough(ScanConnRowsSubCall, ScanConnPage, ConnInfoRecSize, ScanConnRowsReplySize,
                    [&](const TScanPage &page) {
                        for (std::uint32_t i = 0; i < page.Rows; ++i) {
                            TConnInfoRec rec = DecodeConnInfoRec(
                                page.Data.mid(qsizetype(i) * ConnInfoRecSize, ConnInfoRecSize));
                            rec.UserName = RowUserName(Cache(), ConnHandle(), rec.ObjectId);
                            list.append(rec);
                            ++fetched;
                        }
                        return true;
                    });
    return WholeRows(paged, fetched);
}

bool TScanActiveConnsProcess::GetConnLines(QStringList &lines, QList<int> &markers)
{
    QList<TConnLineRow> rows;
    const bool paged = PageThrough(ScanConnLinesSubCall, ScanConnPage, ConnLineRowSize,
                                   ScanConnLinesReplySize, [&](const TScanPage &page) {
                                       for (std::uint32_t i = 0; i < page.Rows; ++i)
                                           rows.append(DecodeConnLineRow(page.Data.mid(
                                               qsizetype(i) * ConnLineRowSize, ConnLineRowSize)));
                                       return true;
                                   });
    for (const TConnLineRow &row : rows) {
        QString address;
        FormatConnAddress(row.ConnNumber, false, row.Address, address, false);
        lines.append(QString::asprintf("%3d: ", int(row.ConnNumber)) +
                     RowUserName(Cache(), ConnHandle(), row.ObjectId) + QStringLiteral(" - ") +
                     address);
        markers.append((row.Status ^ 1) & 0x7F);
    }
    return WholeRows(paged, rows.size());
}

bool TScanActiveConnsProcess::WholeRows(bool paged, qsizetype fetched)
{
    if (!paged)
        return false;
    // Every connection the scan counted has its row: pages that reach the count with fewer
    // rows left some out.
    if (fetched != FCount) {
        SetLastError(nwc::cc::InvalidParameter);
        return false;
    }
    return true;
}

nwc::ConnRef ConnRefOfHandle(nwc::ConnHandle handle)
{
    nwc::ClientConnInfo info;
    if (NWClient().connections().getConnHandleInfo(handle, nwc::InfoLevel1, info) != 0)
        return 0;
    return info.connRef;
}

void PollUntilDone(TScanProcess &scan, const std::atomic<bool> *stop)
{
    constexpr std::chrono::milliseconds interval{250};
    while (!scan.Done() && scan.LastError() == 0) {
        scan.PollStatus();
        if (scan.Done() || (stop && stop->load()))
            break;
        Sleep(interval);
    }
}

TWalkResult PollAndFetch(TScanProcess &scan, const std::atomic<bool> *stop,
                         const std::function<bool()> &fetch)
{
    try {
        PollUntilDone(scan, stop);
        if (!scan.Done() && stop && stop->load())
            return TWalkResult::Stopped();
        if (!scan.Done() || scan.LastError() != 0 || !fetch())
            return TWalkResult::Failed(scan.LastError() != 0 ? scan.LastError()
                                                             : nwc::cc::InvalidParameter);
        return TWalkResult::Complete();
    } catch (const TNWException &e) {
        return TWalkResult::Failed(e.ErrorCode());
    }
}

} // namespace nw
