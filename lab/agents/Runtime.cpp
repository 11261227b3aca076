/*
 * Routes extension requests to module instances or to handlers registered in this program, keeping
 * one instance per server and load. dispatch drops the server's instances whose load is gone,
 * finds or creates the one asked for and calls it after releasing mutex_, which guards both maps.
 * The functions that reach the engines work on a snapshot from instancesNow, so they too call out
 * without the lock. forgetUnloaded does the same clean-up for every server from a fresh look at
 * the lab.
 */
#include "lab/agents/Runtime.h"

#include "lab/db/LabLog.h"
#include "lab/db/Schema.h"
#include "lab/server/Lab.h"

namespace lab::agents {

Runtime::Runtime(server::Lab &lab) : lab_(lab) {}

Runtime::~Runtime()
{
    // Ended before the controls they refer to.
    std::lock_guard lock(mutex_);
    instances_.clear();
}

std::vector<std::shared_ptr<server::ModuleInstance>>
Runtime::takeGone(std::optional<std::int64_t> server, const std::set<InstanceKey> &alive,
                  std::int64_t newestLoad)
{
    // Called with mutex_ held. An instance of a load newer than the look at the lab was made
    // by another thread since, for a module loaded since: it stays.
    std::vector<std::shared_ptr<server::ModuleInstance>> gone;
    // Take server 1 with live load 5 and newestLoad 7: of its instances for loads 5, 6 and 8 only
    // 6 is taken, as 5 is alive and 8 is newer than the look.
    for (auto it = instances_.begin(); it != instances_.end();) {
        const bool looked = !server || it->first.first == *server;
        if (looked && it->first.second <= newestLoad && !alive.contains(it->first)) {
            gone.push_back(std::move(it->second));
            it = instances_.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

nwc::Completion Runtime::dispatch(const Route &route, const QByteArray &request, QByteArray &reply)
{
    reply.clear();
    const std::int64_t server = route.context.serverKey;
    std::set<InstanceKey> alive;
    for (const std::int64_t load : route.loads)
        alive.insert({server, load});

    std::shared_ptr<server::ModuleInstance> instance;
    server::RequestHandler handler;
    std::vector<std::shared_ptr<server::ModuleInstance>> gone; // they end outside the lock
    {
        std::lock_guard lock(mutex_);
        gone = takeGone(server, alive, route.newestLoad);
        if (route.extension.load) {
            const InstanceKey key{server, *route.extension.load};
            auto it = instances_.find(key);
            if (it == instances_.end()) {
                const std::optional<server::ModuleClass> c =
                    server::ModuleRegistry::instance().find(route.extension.module);
                if (!c || !c->create) {
                    qCWarning(db::logAgents) << "no module class" << route.extension.module
                                             << "to serve" << route.extension.name;
                    return Unserved;
                }
                const server::ModuleEnvironment env{&lab_, route.context.server, server,
                                                    &controls_};
                // Created under the lock, so two requests arriving together for a new load share
                // one instance.
                it = instances_.emplace(key, c->create(env)).first;
            }
            // The copied pointer keeps the instance alive through the request, even if another
            // thread drops it from the map meanwhile.
            instance = it->second;
        } else {
            auto it = handlers_.find({db::nameKey(route.context.server), route.extension.name});
            if (it == handlers_.end()) {
                qCInfo(db::logAgents) << "nothing in this program serves" << route.extension.name
                                      << "on" << route.context.server;
                return Unserved;
            }
            handler = it->second;
        }
    }
    const nwc::Completion rc = instance ? instance->request(route.context, request, reply)
                                        : handler(route.context, request, reply);
    // A callee may have written part of a reply before it failed; the caller gets none of it.
    if (rc != nwc::cc::Success)
        reply.clear();
    return rc;
}

void Runtime::serve(const QString &server, const QByteArray &extension,
                    server::RequestHandler handler)
{
    std::lock_guard lock(mutex_);
    // An empty handler withdraws the extension. The key must be built as in dispatch, through
    // nameKey, or the lookup there misses it.
    if (handler)
        handlers_[{db::nameKey(server), extension}] = std::move(handler);
    else
        handlers_.erase({db::nameKey(server), extension});
}

std::vector<std::shared_ptr<server::ModuleInstance>> Runtime::instancesNow()
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<server::ModuleInstance>> list;
    for (const auto &entry : instances_)
        list.push_back(entry.second);
    return list;
}

void Runtime::connectionReleased(nwc::ConnRef ref)
{
    for (const std::shared_ptr<server::ModuleInstance> &instance : instancesNow())
        if (RemoteProcessEngine *engine = instance->engine())
            engine->endConnection(ref);
}

void Runtime::forgetUnloaded()
{
    if (instancesNow().empty())
        return;
    std::set<InstanceKey> alive;
    // The live loads and the newest one come from a single read, so takeGone can tell an instance
    // made after it from one whose load is gone. mutex_ is not held while the store is read.
    const std::int64_t newest = lab_.store().read([&](db::Database &db) {
        for (const auto &load : server::modules::everyLoad(db))
            alive.insert(load);
        return server::modules::newestLoad(db);
    });
    // Declared before the lock and so destroyed after it: the instances end with mutex_ free.
    std::vector<std::shared_ptr<server::ModuleInstance>> gone;
    std::lock_guard lock(mutex_);
    gone = takeGone(std::nullopt, alive, newest);
}

int Runtime::processCount()
{
    // Unloaded modules go first, so their processes are not counted.
    forgetUnloaded();
    int count = 0;
    for (const std::shared_ptr<server::ModuleInstance> &instance : instancesNow())
        if (RemoteProcessEngine *engine = instance->engine())
            count += engine->processCount();
    return count;
}

bool Runtime::advance(std::int32_t process, int steps)
{
    forgetUnloaded();
    for (const std::shared_ptr<server::ModuleInstance> &instance : instancesNow())
        if (RemoteProcessEngine *engine = instance->engine())
            if (engine->advance(process, steps))
                return true;
    return false;
}

} // namespace lab::agents
