#pragma once
// The remote scans of a server's open files and active connections: processes 0x00010003 and
// 0x00010004 of the agent ZP5CS.NLM on extension ORVEK:CS3. The agent walks the server's
// tables in one process each and hands the results back by index or in pages of rows. The
// callers poll the status every 250 ms until the scan is done and then fetch the results; a
// process that does not open (no agent, the option off, no console-operator rights,
// parameters too long) leaves IsOpen() false and the caller takes the client's road. No
// operation raises; fetches end at the first failed request, keep what they gathered and
// answer whether it is every result the scan found, so that no part passes for the whole. A
// requester is used by the thread that created it.

#include "nw/WalkEnd.h"
#include "nw/rpRequester.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace nw {

class TNameCache;

constexpr std::uint32_t ProcScanOpenFiles = 0x00010003;
constexpr std::uint32_t ProcScanActiveConns = 0x00010004;

// The directory and the masks, or the filter and the name context, together must be shorter
// than this many characters.
constexpr int ScanTextLimit = 500;

// Sub-calls of the two procedures and the reply sizes the agent is given.
constexpr std::uint32_t ScanStatusSubCall = 0;    // both: done, count, second count
constexpr std::uint32_t ScanFilesSubCall = 1;     // open files: one path by index
constexpr std::uint32_t ScanDirsSubCall = 2;      // open files: one directory by index
constexpr std::uint32_t ScanUserNameSubCall = 2;  // connections: one id and name by index
constexpr std::uint32_t ScanConnRowsSubCall = 5;  // connections: pages of TConnInfoRec rows
constexpr std::uint32_t ScanConnLinesSubCall = 6; // connections: pages of line rows
constexpr std::uint32_t ScanUserIdsSubCall = 7;   // connections: pages of user ids
constexpr std::uint16_t ScanStatusReplySize = 9;
constexpr std::uint16_t ScanPathReplySize = 501;
constexpr std::uint16_t ScanUserNameReplySize = 508;
constexpr std::uint32_t ScanConnPage = 20;
constexpr std::uint32_t ScanUserIdsPage = 100;
constexpr std::uint32_t ConnInfoRecSize = 53;
constexpr std::uint32_t ConnLineRowSize = 23;
constexpr std::uint16_t ScanConnRowsReplySize = 8 + ScanConnPage * ConnInfoRecSize;
constexpr std::uint16_t ScanConnLinesReplySize = 8 + ScanConnPage * ConnLineRowSize;
constexpr std::uint16_t ScanUserIdsReplySize = 8 + ScanUserIdsPage * 4;

// The status reply; none when it is short or its count is negative.
struct TScanStatus
{
    std::uint8_t Done = 0;
    std::int32_t Count = 0;
    std::int32_t Count2 = 0;
};
std::optional<TScanStatus> ReadScanStatus(const QByteArray &reply);

// One page of a paged sub-call: the next start index and the rows that are really there.
// Rows is the agent's row count, cut to the page size asked for and to the whole rows the
// reply holds; Data holds exactly those rows. Advances is false when the next start index does
// not lie past start, which would ask for the same rows again. None for a reply shorter than
// its two counts.
struct TScanPage
{
    std::uint32_t Next = 0;
    std::uint32_t Rows = 0;
    QByteArray Data;
    bool Advances = false;
};
std::optional<TScanPage> ReadScanPage(const QByteArray &reply, std::uint32_t start,
                                      std::uint32_t pageSize, std::uint32_t rowSize);

// One connection as the agent's connection rows describe it (53 bytes on the wire).
struct TConnInfoRec
{
    std::uint32_t ConnNumber = 0;
    std::uint32_t ObjectId = 0; // 0: nobody logged in
    std::uint16_t ObjectType = 0;
    std::uint64_t BytesRead = 0;    // 48-bit counter
    std::uint64_t BytesWritten = 0; // 48-bit counter
    std::uint32_t Requests = 0;
    std::uint16_t InactiveMinutes = 0;
    std::uint16_t OpenFiles = 0;
    // Not on the wire: the user's name, or "NOT LOGGED IN" for object id 0.
    QString UserName;
};
// The fields of one ConnInfoRecSize-byte row (shorter rows read as zeros past their end).
TConnInfoRec DecodeConnInfoRec(const QByteArray &row);

// One row of the connection lines (23 bytes on the wire): number, status byte, the 14-byte
// address record, the logged-in object (0: nobody).
struct TConnLineRow
{
    std::uint32_t ConnNumber = 0;
    std::uint8_t Status = 0;
    std::array<std::uint8_t, 14> Address{};
    std::uint32_t ObjectId = 0;
};
TConnLineRow DecodeConnLineRow(const QByteArray &row);

// What both scans share: the status the agent keeps (done, the count of what it found, a
// second count) and its poll.
class TScanProcess : public TRProcRequester
{
public:
    using TRProcRequester::TRProcRequester;

    // True while the scan is not done; a status that cannot be read sets the last error.
    bool PollStatus();
    bool Done() const { return FDone != 0; }
    std::int32_t Count() const { return FCount; }

protected:
    std::uint8_t FDone = 0;
    std::int32_t FCount = 0;
    std::int32_t FCount2 = 0;
};

class TScanOpenFilesProcess : public TScanProcess
{
public:
    // Dir in the server's OEM code page (empty: the whole server), Masks as the user typed
    // them. Opens the process when a handle exists, RP_ScanOpen is on and Dir and Masks
    // together are shorter than ScanTextLimit.
    TScanOpenFilesProcess(nwc::ConnRef ref, const QByteArray &dir, const QString &masks,
                          bool includeServerFiles, bool showLongNames);

    // The full paths of the open files, or the directories holding them, converted to the
    // workstation's code page, appended to list. Each answers whether the scan was done and
    // every one came: every file up to the count; the directories up to the index the agent
    // refuses as past its last one (their bound is the file count).
    bool GetFiles(QStringList &list);
    bool GetDirectories(QStringList &list);

private:
    bool GetPaths(std::uint32_t subCode, QStringList &list, bool upToCount);
};

class TScanActiveConnsProcess : public TScanProcess
{
public:
    // Opens the process when a handle exists, RP_ScanActive is on and filter and the current
    // NDS name context together are shorter than ScanTextLimit. nameCache names the users of
    // the rows (not owned).
    TScanActiveConnsProcess(nwc::ConnRef ref, const QString &filter, bool showUnlicensed,
                            TNameCache *nameCache);

    // Each appends what it fetched and answers whether the scan was done and every result came:
    // every connection of the count for the rows and lines; for the users, the pages up to the
    // count, or the names by index up to the one the agent refuses as past its last (users are
    // fewer than the connections that bound them).
    // User names with their object ids, appended to names and ids in step.
    bool GetUserNames(QStringList &names, QList<std::uint32_t> &ids);
    bool GetUserNamesText(QStringList &names, QList<std::uint32_t> &ids);
    // Connection rows in pages of 20, appended to list.
    bool GetConnections(QList<TConnInfoRec> &list);
    // "%3d: %s - %s" lines (number, user name or "NOT LOGGED IN", address text), each with its
    // marker ((status XOR 1) AND 0x7F) appended to markers in step.
    bool GetConnLines(QStringList &lines, QList<int> &markers);

private:
    TNameCache &Cache() const;
    // Asks pages of subCode from start index 0 until the next start index reaches the count or
    // handle answers False, and answers True then; False when a request fails, or a reply
    // cannot be read, does not move on or holds no rows before the count (these three set the
    // last error).
    template <typename RowHandler>
    bool PageThrough(std::uint32_t subCode, std::uint32_t pageSize, std::uint32_t rowSize,
                     std::uint16_t replySize, RowHandler &&handle);
    // Whether pages that came to their end held a row for every connection counted; sets the
    // last error when they did not.
    bool WholeRows(bool paged, qsizetype fetched);

    TNameCache *FNameCache = nullptr;
};

// The connection reference of a client handle; 0 when the client cannot tell.
nwc::ConnRef ConnRefOfHandle(nwc::ConnHandle handle);

// Polls a scan every 250 ms until it is done, a poll failed (its last error is set) or stop is
// set (nullptr: never). The waits go through the library's sleeper.
void PollUntilDone(TScanProcess &scan, const std::atomic<bool> *stop);

// A scan polled until it is done, then its results fetched by fetch, which answers whether
// every one came: stopped when stop was set before the scan was done (nothing fetched), failed
// with the last error when a poll or a fetch failed or the scan never came to its end, or when
// a TNWException ended it on the way.
TWalkResult PollAndFetch(TScanProcess &scan, const std::atomic<bool> *stop,
                         const std::function<bool()> &fetch);

} // namespace nw
