#pragma once
// The agent's purge seen from the workstation (procedure 0x00010008 of ORVEK:CS3): opened with
// the directory, the mask, the moment and the owner, and polled until it is done. Used by one
// thread at a time.

#include "filemgr/RemoteFileOps.h"
#include "nw/rpRequester.h"

namespace filemgr {

class TPurgeProcess : public nw::TRProcRequester
{
public:
    // Opens the purge when the "Purging deleted files" option is on, a handle opened and the
    // texts fit; IsOpen tells. Dir in long names; the agent is sent its DOS form.
    TPurgeProcess(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Mask,
                  std::uint32_t CutOff, const QByteArray &Owner, bool IncludeSubdirectories);

    // Reads the status; true while the purge is not done (also when the agent did not answer).
    // A reply shorter than the status sets the last error, the status kept as it was.
    bool Status();
    bool Done() const { return FStatus.Done; }
    const TPurgeStatus &Last() const { return FStatus; }

private:
    TPurgeStatus FStatus;
};

} // namespace filemgr
