/*
 * Holds the handle, context and iteration tables behind one program's client and links handles to
 * database rows. Each table operation takes the mutex for its own duration and returns copies, so
 * no reference into a map escapes. onServer builds on onConnection, which resolves the handle
 * through refOf, releases the lock and only then opens a transaction.
 */
#include "lab/ClientState.h"

#include "lab/ConnTable.h"
#include "lab/Lab.h"
#include "lab/Servers.h"

#include <algorithm>

namespace lab::client {

std::optional<nwc::ConnRef> State::refOf(nwc::ConnHandle handle)
{
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return std::nullopt;
    return it->second;
}

nwc::ConnHandle State::newHandle(nwc::ConnRef ref)
{
    std::lock_guard lock(mutex_);
    // Numbers count up from 0x0101, so the first two handles are 0x0101 and 0x0102, even when both
    // refer to the same connection.
    const nwc::ConnHandle handle = nextHandle_++;
    handles_.emplace(handle, ref);
    return handle;
}

std::optional<nwc::ConnRef> State::closeHandle(nwc::ConnHandle handle)
{
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return std::nullopt;
    const nwc::ConnRef ref = it->second;
    handles_.erase(it);
    return ref;
}

bool State::hasHandleTo(nwc::ConnRef ref)
{
    std::lock_guard lock(mutex_);
    return std::any_of(handles_.begin(), handles_.end(),
                       [&](const auto &h) { return h.second == ref; });
}

nwc::Completion State::onConnection(nwc::ConnHandle handle, sql::Transaction::Kind kind,
                                    const ConnectionCall &f)
{
    // refOf has released the mutex when it returns. Holding it across the transaction could
    // deadlock with a thread that calls State from inside one.
    auto ref = refOf(handle);
    if (!ref)
        return nwc::cc::InvalidConnection;
    auto call = [&](sql::Database &db) {
        auto c = conntable::find(db, *ref);
        // The connection is a local of this lambda, so f must not keep the reference after it
        // returns.
        return c ? f(db, *c) : nwc::cc::InvalidConnection;
    };
    return kind == sql::Transaction::Kind::Write ? lab.store().write(call) : lab.store().read(call);
}

nwc::Completion State::onServer(nwc::ConnHandle handle, const ServerCall &f)
{
    return onConnection(handle, sql::Transaction::Kind::Read,
                        [&](sql::Database &db, const conntable::Connection &c) {
                            auto server = servers::byKey(db, c.server);
                            return server ? f(db, *server) : nwc::cc::InvalidConnection;
                        });
}

std::optional<Context> State::context(nwc::NdsContext context)
{
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(context);
    if (it == contexts_.end())
        return std::nullopt;
    // Returns a copy; changes to it take effect only when passed to updateContext, which replaces
    // the whole stored context.
    return it->second;
}

nwc::NdsContext State::newContext(const Context &c)
{
    std::lock_guard lock(mutex_);
    const nwc::NdsContext id = nextContext_++;
    contexts_.emplace(id, c);
    return id;
}

bool State::updateContext(nwc::NdsContext id, const Context &c)
{
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(id);
    if (it == contexts_.end())
        return false;
    it->second = c;
    return true;
}

bool State::freeContext(nwc::NdsContext context)
{
    std::lock_guard lock(mutex_);
    if (contexts_.erase(context) == 0)
        return false;
    // Iterations belong to a context and go with it, under the same lock, so none is left pointing
    // at a freed number.
    std::erase_if(iterations_, [&](const auto &i) { return i.second.context == context; });
    return true;
}

std::int32_t State::newIteration(Iteration iteration)
{
    std::lock_guard lock(mutex_);
    const std::int32_t handle = nextIteration_++;
    iterations_.emplace(handle, std::move(iteration));
    return handle;
}

bool State::closeIteration(nwc::NdsContext context, std::int32_t handle)
{
    std::lock_guard lock(mutex_);
    auto it = iterations_.find(handle);
    // A handle that exists but belongs to another context is refused like an unknown one, and that
    // iteration stays open.
    if (it == iterations_.end() || it->second.context != context)
        return false;
    iterations_.erase(it);
    return true;
}

QString State::preferredTree()
{
    std::lock_guard lock(mutex_);
    return preferredTree_;
}

void State::setPreferredTree(const QString &tree)
{
    std::lock_guard lock(mutex_);
    preferredTree_ = tree;
}

std::set<nwc::ConnRef> State::clear()
{
    std::lock_guard lock(mutex_);
    // A set, so a connection with three handles is reported once.
    std::set<nwc::ConnRef> refs;
    for (const auto &[handle, ref] : handles_)
        refs.insert(ref);
    // The counters aren't reset, so numbers given out before the clear stay invalid afterwards.
    // The preferred tree is kept as well.
    handles_.clear();
    contexts_.clear();
    iterations_.clear();
    return refs;
}

} // namespace lab::client
