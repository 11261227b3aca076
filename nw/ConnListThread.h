#pragma once
// The background scan of a server's connections for the statistics grid: one pass reads every
// connection's figures into a cache, through the agent's connection scan when that process
// opens, connection number by connection number through the client otherwise.
//
// Threads: main creates, starts, stops, destroys and reads LastEnd from OnTerminate on; the
// pass runs on the worker and fills the cache, which the main thread must leave alone while
// the thread is Busy.

#include "nw/ConnCache.h"
#include "nw/RThreads.h"
#include "nwclient/Types.h"

#include <atomic>

namespace nw {

class TScanActiveConnsProcess;

// How the last pass ended. Only a complete pass leaves figures in the cache: a pass that was
// stopped or failed half-way leaves it empty, never a part of the list as if it were all.
enum class TConnPassEnd { Complete, Stopped, Failed };

class TConnListThread : public TRestartableThread
{
public:
    // Cache is filled by every pass; not owned.
    explicit TConnListThread(TConnCache &Cache);
    ~TConnListThread() override;

    // Main thread: stores the reference and asks for a pass; the owner sets OnTerminate (the
    // end of a pass, on the main thread) before. True when the pass was asked for (it may have
    // ended already); false once the thread is terminated.
    bool Start(nwc::ConnRef ConnRef);

    TConnPassEnd LastEnd() const { return FLastEnd.load(); }

protected:
    void DoExecute() override;

private:
    TConnPassEnd ScanByAgent(TScanActiveConnsProcess &Scan);
    TConnPassEnd ScanByClient(nwc::ConnRef ConnRef);

    TConnCache &FCache;
    std::atomic<nwc::ConnRef> FConnRef{0};
    std::atomic<TConnPassEnd> FLastEnd{TConnPassEnd::Complete};
};

} // namespace nw
