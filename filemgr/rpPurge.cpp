/*
 * Opens the agent's purge and follows it by repeated status calls. The constructor may return
 * without opening anything, so IsOpen comes before the first Status.
 */
#include "filemgr/rpPurge.h"

#include "nw/LibraryOptions.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"

namespace filemgr {

TPurgeProcess::TPurgeProcess(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Mask,
                             std::uint32_t CutOff, const QByteArray &Owner,
                             bool IncludeSubdirectories)
    : nw::TRProcRequester(ConnRef, "ORVEK:CS3")
{
    if (ConnHandle() == 0 || !nw::RP_PurgeFiles())
        return;
    // Reached only when the purge may be opened; no status has been read yet.
    FStatus.First = -1;
    const std::optional<QByteArray> params = PurgeOpenParams(
        CutOff, IncludeSubdirectories, nw::GetDosPath(ConnHandle(), Dir), Mask, Owner);
    if (params)
        OpenProc(PurgeProcedure, *params);
}

bool TPurgeProcess::Status()
{
    QByteArray reply;
    if (CallProc(0, QByteArray(), reply, PurgeStatusSize)) {
        if (const std::optional<TPurgeStatus> status = ParsePurgeStatus(reply))
            FStatus = *status;
        else
            // A status shorter than its record says nothing: the purge must not be followed
            // on from the one before.
            SetLastError(nwc::cc::InvalidParameter);
    }
    // After a failed call this is the Done of the last good status, so a polling loop has to look
    // at the last error as well or it would go on for ever.
    return !FStatus.Done;
}

} // namespace filemgr
