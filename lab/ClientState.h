#pragma once
// What one program's client keeps in memory: its handles, NDS contexts and read iterations,
// its preferred tree, and its side of the agents (agents::Runtime, which guards itself).
// Everything else is read from the lab on every call. Any thread may call any member; the
// mutex guards the maps, never a database transaction. A member may be called inside a
// transaction of the lab (so that a handle and the connection it refers to change together),
// never the other way round: nothing here waits for the lab under the lock.

#include "lab/Directory.h"
#include "lab/Instrumentation.h"
#include "lab/LabLog.h"
#include "lab/ReadBuffer.h"
#include "lab/Sqlite.h"
#include "lab/agents/Runtime.h"

#include <functional>
#include <map>
#include <mutex>
#include <nwclient/CompletionCodes.h>
#include <nwclient/Nds.h>
#include <optional>
#include <set>

namespace lab {
class Lab;
}

namespace lab::conntable {
struct Connection;
}

namespace lab::servers {
struct Server;
}

namespace lab::client {

struct Context
{
    QString tree;
    std::uint32_t flags = nwc::DCV_CANONICALIZE_NAMES;
    std::optional<directory::Key> nameContext; // none: [Root]
};

struct Iteration
{
    nwc::NdsContext context = 0;
    QList<nwc::NdsAttribute> attributes; // the whole read, taken when it began
    ReadCursor cursor;
    bool namesOnly = false;
};

class State
{
public:
    explicit State(Lab &lab) : lab(lab), agents(lab) {}

    // Counts the call, answers an injected fault, else runs f; a failure of the lab's
    // database reaches the caller as cc::RequesterFailure, never as an exception.
    template <typename F> nwc::Completion run(const char *call, F &&f)
    {
        if (const nwc::Completion fault = calls.enter(call))
            return fault;
        try {
            return f();
        } catch (const std::exception &e) {
            qCWarning(logClient) << call << "failed:" << e.what();
            return nwc::cc::RequesterFailure;
        }
    }

    std::optional<nwc::ConnRef> refOf(nwc::ConnHandle handle);
    nwc::ConnHandle newHandle(nwc::ConnRef ref);
    // The connection the handle was open to; nullopt when it was not open.
    std::optional<nwc::ConnRef> closeHandle(nwc::ConnHandle handle);
    bool hasHandleTo(nwc::ConnRef ref);

    // Runs f(db, connection) in a transaction of the given kind for the connection behind one
    // of this program's handles; cc::InvalidConnection when the handle is not open or its
    // connection is gone.
    using ConnectionCall =
        std::function<nwc::Completion(sql::Database &, const conntable::Connection &)>;
    nwc::Completion onConnection(nwc::ConnHandle handle, sql::Transaction::Kind kind,
                                 const ConnectionCall &f);
    // The same in a read transaction for the connection's server.
    using ServerCall = std::function<nwc::Completion(sql::Database &, const servers::Server &)>;
    nwc::Completion onServer(nwc::ConnHandle handle, const ServerCall &f);

    std::optional<Context> context(nwc::NdsContext context);
    nwc::NdsContext newContext(const Context &c);
    bool updateContext(nwc::NdsContext id, const Context &c);
    bool freeContext(nwc::NdsContext context);

    std::int32_t newIteration(Iteration iteration);
    // Runs f(Iteration &) on the context's iteration under the lock; false when there is none.
    template <typename F> bool withIteration(nwc::NdsContext context, std::int32_t handle, F &&f)
    {
        std::lock_guard lock(mutex_);
        auto it = iterations_.find(handle);
        if (it == iterations_.end() || it->second.context != context)
            return false;
        f(it->second);
        return true;
    }
    bool closeIteration(nwc::NdsContext context, std::int32_t handle);

    QString preferredTree();
    void setPreferredTree(const QString &tree);

    // Forgets every handle, context and iteration of this program; answers the connections
    // that had handles.
    std::set<nwc::ConnRef> clear();

    Lab &lab;
    Instrumentation calls;
    agents::Runtime agents;

private:
    std::mutex mutex_; // guards the members below
    std::map<nwc::ConnHandle, nwc::ConnRef> handles_;
    std::map<nwc::NdsContext, Context> contexts_;
    std::map<std::int32_t, Iteration> iterations_;
    QString preferredTree_;
    // Handles, contexts and iterations are numbered in ranges of their own and never reused,
    // so that a stale or mixed-up number is refused instead of meaning something else.
    nwc::ConnHandle nextHandle_ = 0x0101;
    nwc::NdsContext nextContext_ = 0x4001;
    std::int32_t nextIteration_ = 1;
};

} // namespace lab::client
