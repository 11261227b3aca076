/*
 * Runs one pass over a server's connections on the worker and records how it ended. Start
 * publishes the reference and wakes the worker; DoExecute then picks the agent's scan or the
 * client's number by number walk, and both fill the same cache with the same kind of object. The
 * two scans report their end as a value, while exceptions are turned into an end by DoExecute,
 * which also empties the cache after anything but a complete pass.
 */
#include "nw/ConnListThread.h"

#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpMonitor.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uNameCache.h"

namespace nw {

TConnListThread::TConnListThread(TConnCache &Cache) : FCache(Cache)
{
    SetName(QStringLiteral("Conn List Thread"));
}

TConnListThread::~TConnListThread()
{
    // Called here and not left to the base class: by the time the base destructor runs, the
    // atomics a pass reads and writes are already gone.
    Shutdown();
}

bool TConnListThread::Start(nwc::ConnRef ConnRef)
{
    // Stored before the restart, so that the pass asked for finds the new reference.
    FConnRef.store(ConnRef);
    // Not Busy(): a short pass may have ended already.
    return Restart();
}

void TConnListThread::DoExecute()
{
    // Read once, so a Start during the pass cannot switch servers half-way through it.
    const nwc::ConnRef ref = FConnRef.load();
    TConnPassEnd end = TConnPassEnd::Failed;
    try {
        TScanActiveConnsProcess scan(ref, QString(), false, &NameCache());
        end = scan.IsOpen() ? ScanByAgent(scan) : ScanByClient(ref);
    } catch (const EAbort &) {
        // A stop may also arrive as an exception; it counts as stopped, not as failed.
        end = TConnPassEnd::Stopped;
    } catch (const TNWException &) {
        end = TConnPassEnd::Failed;
    } catch (const TNDSException &) {
        end = TConnPassEnd::Failed;
    } catch (...) {
        // The lines after the try block are skipped by the rethrow, so the cache and the end must
        // be settled here first.
        FCache.Clear();
        FLastEnd.store(TConnPassEnd::Failed);
        throw;
    }
    if (end != TConnPassEnd::Complete)
        FCache.Clear();
    FLastEnd.store(end);
}

TConnPassEnd TConnListThread::ScanByAgent(TScanActiveConnsProcess &Scan)
{
    // The wait looks at the stop request between polls: a long scan on the server must not
    // hold up a stop, nor the application's close. The process closes with Scan.
    PollUntilDone(Scan, &StopRequested());
    // Tested before Done: a wait cut short by a stop may leave the scan unfinished, which would
    // otherwise be reported as a failure.
    if (StopRequested().load())
        return TConnPassEnd::Stopped;
    if (!Scan.Done() || Scan.LastError() != 0)
        return TConnPassEnd::Failed;
    QList<TConnInfoRec> rows;
    if (!Scan.GetConnections(rows))
        return TConnPassEnd::Failed;
    FCache.Clear();
    for (const TConnInfoRec &row : rows) {
        auto obj = std::make_unique<TConnObject>();
        obj->ConnNumber = row.ConnNumber;
        // The local time of the reading; TakeOverScan divides by the difference of two such stamps
        // to get rates.
        obj->Stamp = TickCount();
        obj->UserName = row.UserName;
        obj->ObjectId = row.ObjectId;
        obj->ObjectType = row.ObjectType;
        obj->Received = row.BytesRead;
        obj->Sent = row.BytesWritten;
        obj->Requests = row.Requests;
        obj->OpenFiles = row.OpenFiles;
        obj->InactiveMinutes = row.InactiveMinutes;
        FCache.Add(std::move(obj));
    }
    return TConnPassEnd::Complete;
}

TConnPassEnd TConnListThread::ScanByClient(nwc::ConnRef ConnRef)
{
    ConnHandleScope scope(ConnRef);
    if (!scope.IsOpen())
        return TConnPassEnd::Failed;
    const nwc::ConnHandle handle = scope.Handle();
    // Asked once for the whole pass; without the extension the loop skips the inactivity query for
    // each connection and leaves that field at its default.
    const bool inactivity = GetNCPExtensionID(handle, StdAgentExtension) >= 0;
    FCache.Clear();
    std::uint32_t maxConn = 0;
    if (!GetMaxConnections(handle, maxConn))
        return TConnPassEnd::Failed;
    // A bindery server tells nothing of its connections' figures without the agent.
    if (maxConn == 0 || !IsNDSConnHandle(handle))
        return TConnPassEnd::Complete;
    nwc::ServerConnections &server = NWClient().serverConnections();
    // Connection numbers start at 1 and maxConn itself is included. Numbers that give no
    // information, no object or no usage are passed over, so the cache may have gaps in its
    // numbering.
    for (std::uint32_t number = 1; number <= maxConn; ++number) {
        if (StopRequested().load())
            return TConnPassEnd::Stopped;
        nwc::ConnectionInformation info;
        if (server.getConnectionInformation(handle, number, info) != nwc::cc::Success ||
            info.objectId == 0)
            continue;
        nwc::ConnectionUsage usage;
        // Unlicensed connections answer no figures.
        if (server.getConnectionUsage(handle, number, usage) != nwc::cc::Success)
            continue;
        auto obj = std::make_unique<TConnObject>();
        obj->ConnNumber = number;
        // Stamped per connection, just after its figures were read, so that a slow walk does not
        // distort the interval of the later numbers.
        obj->Stamp = TickCount();
        obj->UserName = OemToAnsiStr(GetNDSObjectName(handle, info.objectId));
        obj->ObjectId = info.objectId;
        obj->ObjectType = info.objectType;
        obj->OpenFiles = usage.openFiles;
        obj->Received = usage.bytesRead;
        obj->Sent = usage.bytesWritten;
        obj->Requests = usage.requests;
        if (inactivity) {
            const std::int32_t minutes = GetConnInactiveMinutesH(handle, number);
            // A negative answer is no reading and leaves the field untouched.
            if (minutes >= 0)
                obj->InactiveMinutes = std::uint16_t(minutes);
        }
        FCache.Add(std::move(obj));
    }
    return TConnPassEnd::Complete;
}

} // namespace nw
