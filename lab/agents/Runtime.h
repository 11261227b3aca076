#pragma once
// The agents as one program's client runs them: its instances of the modules loaded on the
// servers it talks to, the handlers this program installed for bare extensions, and the
// handles, pacing and faults of its remote processes. What is loaded where is read from the
// lab. An instance is made at the first request to its module and ends with the client, or
// when this program next looks (a request to that server, a count, a step) and finds the
// module unloaded, by whichever program; its remote processes end with it.
//
// Any thread may call any member. The runtime's lock is never held while a module works or
// while the lab is read, so a module may read the lab while it answers.

#include "lab/agents/ProcessEngine.h"
#include "lab/server/Modules.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace lab::server {
class Lab;
}

namespace lab::agents {

// Answered for an extension that nothing in this program serves: a bare extension without a
// handler here, or a module whose class this program does not know.
constexpr nwc::Completion Unserved = nwc::cc::NoMoreOrHardware;

// Where one request goes, read from the lab in one transaction.
struct Route
{
    server::RequestContext context;
    server::modules::Extension extension;
    QList<std::int64_t> loads;   // the loads of modules on the server at that moment
    std::int64_t newestLoad = 0; // and the newest load anywhere then
};

class Runtime
{
public:
    explicit Runtime(server::Lab &lab);
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

    ProcessControls &processes() { return controls_; }

    nwc::Completion dispatch(const Route &route, const QByteArray &request, QByteArray &reply);

    // Serves the bare extension named extension on server in this program from now on; an
    // empty handler stops serving it.
    void serve(const QString &server, const QByteArray &extension, server::RequestHandler handler);

    // The program closed its last handle to the connection: its processes end.
    void connectionReleased(nwc::ConnRef ref);

    // Ends what this program keeps of modules unloaded since (by any program sharing the lab).
    void forgetUnloaded();
    // Remote processes open in this program, after forgetUnloaded.
    int processCount();
    // Moves a process on by steps (see SteppedProcedure); false when there is no such process
    // or it does not work in steps.
    bool advance(std::int32_t process, int steps);

private:
    using InstanceKey = std::pair<std::int64_t, std::int64_t>; // server, load
    std::vector<std::shared_ptr<server::ModuleInstance>> instancesNow();
    // Takes out, under the lock, the instances of server (every server when none) whose load
    // is gone: not in alive, yet not newer than what the look at the lab could see.
    std::vector<std::shared_ptr<server::ModuleInstance>>
    takeGone(std::optional<std::int64_t> server, const std::set<InstanceKey> &alive,
             std::int64_t newestLoad);

    server::Lab &lab_;
    ProcessControls controls_; // outlives the instances, which hold on to it
    std::mutex mutex_;         // guards the maps below
    std::map<InstanceKey, std::shared_ptr<server::ModuleInstance>> instances_;
    std::map<std::pair<QString, QByteArray>, server::RequestHandler> handlers_; // server name key
};

} // namespace lab::agents
