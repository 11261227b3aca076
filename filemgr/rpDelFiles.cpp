/*
 * Runs the agent's delete from the workstation. The search is built with a TDelRProc as its
 * companion, so one object walks the tree and, through Delete(), gives access to the pending
 * question's name and to the counters. Both are fetched by numbered sub-calls, and a reply that
 * cannot be used becomes a failure with a last error of its own.
 */
#include "filemgr/rpDelFiles.h"

#include "filemgr/uDelDir.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"

namespace filemgr {

namespace {

const QByteArray CS3 = "ORVEK:CS3";

} // namespace

TDelRProc::TDelRProc(nwc::ConnRef ConnRef, const TDeleteOptions &Options)
    : nw::TRProcRequester(ConnRef, CS3)
{
    OpenProc(DeleteProcedure, DeleteOpenParams(Options));
}

std::optional<QByteArray> TDelRProc::GetFileName()
{
    QByteArray reply;
    if (!CallProc(1, QByteArray(), reply, QuestionNameSize))
        return std::nullopt;
    const QByteArray name = ParseQuestionName(reply);
    // A question about no file cannot be answered for one.
    if (name.isEmpty()) {
        // The call itself succeeded and left no reason behind, so the error is set here.
        SetLastError(nwc::cc::InvalidParameter);
        return std::nullopt;
    }
    return name;
}

bool TDelRProc::ReadCounters()
{
    QByteArray reply;
    if (!CallProc(0, QByteArray(), reply, DeleteCountersSize))
        return false;
    const std::optional<TDeleteCounters> counters = ParseDeleteCounters(reply);
    if (!counters) {
        SetLastError(nwc::cc::InvalidParameter);
        return false;
    }
    // Taken over only after the whole reply parsed, so a bad one cannot leave half-new counters.
    FCounters = *counters;
    return true;
}

nw::TSearchCtrl TDelFilesProcess::MakeCtrl(nwc::ConnRef ConnRef, const TDeleteCtrl &Ctrl,
                                           const QByteArray &Dir)
{
    nw::TSearchCtrl ctrl;
    nw::InitSearchCtrl(ctrl);
    ctrl.Path = nw::GetDosPathByRef(ConnRef, Dir);
    // The mask is cut to its first 255 bytes.
    ctrl.Masks = {Ctrl.Mask.left(255)};
    ctrl.SubDirs = true;
    ctrl.ListingFlag1 = true;
    return ctrl;
}

TDelFilesProcess::TDelFilesProcess(nwc::ConnRef ConnRef, const TDeleteCtrl &Ctrl,
                                   const QByteArray &Dir)
    : TDelFilesCtrlHolder{MakeCtrl(ConnRef, Ctrl, Dir)},
      nw::TDirSearchProcess(ConnRef, std::make_unique<TDelRProc>(ConnRef, Ctrl.Options()), FCtrl)
{
}

} // namespace filemgr
