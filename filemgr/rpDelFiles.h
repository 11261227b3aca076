#pragma once
// The agent's remote delete seen from the workstation: the delete procedure (0x00010006 of
// ORVEK:CS3) with its counters and the name its question is about, and the directory search
// that walks the tree and hands each file to it. Used by one thread at a time.

#include "filemgr/RemoteFileOps.h"
#include "nw/rpDirSearch.h"

#include <QtCore/QByteArray>
#include <optional>

namespace filemgr {

struct TDeleteCtrl;

class TDelRProc : public nw::TRProcRequester
{
public:
    // Opens the procedure with the options; IsOpen tells whether it did.
    TDelRProc(nwc::ConnRef ConnRef, const TDeleteOptions &Options);

    // The file the pending question is about (OEM); nothing when the agent does not say (the
    // last error tells why).
    std::optional<QByteArray> GetFileName();
    // Reads the counters; false, with those of the last reading kept and the last error set,
    // when the agent does not answer them whole.
    bool ReadCounters();
    const TDeleteCounters &Counters() const { return FCounters; }

private:
    TDeleteCounters FCounters;
};

// Holds the search's control, so that it is complete before the search opens with it.
struct TDelFilesCtrlHolder
{
    nw::TSearchCtrl FCtrl;
};

class TDelFilesProcess : private TDelFilesCtrlHolder, public nw::TDirSearchProcess
{
public:
    // The search of Dir (a volume path in long names; the agent is sent its DOS form) for the
    // files of Ctrl.Mask in the whole tree, each handed to a delete opened with Ctrl's options.
    // Not open when the delete does not open, or Dir has no DOS form.
    TDelFilesProcess(nwc::ConnRef ConnRef, const TDeleteCtrl &Ctrl, const QByteArray &Dir);

    TDelRProc &Delete() const { return *static_cast<TDelRProc *>(Companion()); }

private:
    static nw::TSearchCtrl MakeCtrl(nwc::ConnRef ConnRef, const TDeleteCtrl &Ctrl,
                                    const QByteArray &Dir);
};

} // namespace filemgr
