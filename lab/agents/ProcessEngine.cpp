#include "lab/agents/ProcessEngine.h"

#include "lab/agents/Bytes.h"
#include "lab/agents/DirSearchProcedure.h"

#include <limits>
#include <stdexcept>

namespace lab::agents {

namespace {

constexpr qsizetype OpenFixed = 5; // frame byte, procedure code
constexpr qsizetype CallFixed = 9; // frame byte, process handle, sub-code
constexpr qsizetype CloseSize = 5; // frame byte, process handle

} // namespace

// ProcessControls

std::int32_t ProcessControls::newHandle()
{
    std::lock_guard lock(mutex_);
    if (lastHandle_ == std::numeric_limits<std::int32_t>::max())
        return 0;
    return ++lastHandle_;
}

int ProcessControls::stepsPerPoll() const
{
    std::lock_guard lock(mutex_);
    return stepsPerPoll_;
}

void ProcessControls::setStepsPerPoll(int steps)
{
    std::lock_guard lock(mutex_);
    stepsPerPoll_ = std::max(steps, 0);
}

void ProcessControls::failAtStep(std::uint32_t procedureCode, int step, nwc::Completion code)
{
    std::lock_guard lock(mutex_);
    faults_[procedureCode] = StepFault{std::max(step, 1), code};
}

void ProcessControls::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<StepFault> ProcessControls::faultFor(std::uint32_t procedureCode) const
{
    std::lock_guard lock(mutex_);
    auto it = faults_.find(procedureCode);
    if (it == faults_.end())
        it = faults_.find(AnyProcedure);
    if (it == faults_.end())
        return std::nullopt;
    return it->second;
}

// RemoteProcedure

RemoteProcedure::~RemoteProcedure() = default;

bool RemoteProcedure::advance(int)
{
    return false;
}

// ProcedureRegistry

ProcedureRegistry &ProcedureRegistry::instance()
{
    static ProcedureRegistry registry;
    // Once, on first use, whichever thread comes first.
    static const bool suiteAdded = [] {
        addDirSearchProcedure(registry);
        return true;
    }();
    (void)suiteAdded;
    return registry;
}

std::optional<ProcedureFactory> ProcedureRegistry::find(const QByteArray &extension,
                                                        std::uint32_t code) const
{
    std::lock_guard lock(mutex_);
    auto it = factories_.find({extension, code});
    if (it == factories_.end())
        return std::nullopt;
    return it->second;
}

bool ProcedureRegistry::add(const QByteArray &extension, std::uint32_t code,
                            ProcedureFactory factory)
{
    std::lock_guard lock(mutex_);
    return factories_.emplace(std::pair(extension, code), std::move(factory)).second;
}

void ProcedureRegistry::remove(const QByteArray &extension, std::uint32_t code)
{
    std::lock_guard lock(mutex_);
    factories_.erase({extension, code});
}

ScopedProcedure::ScopedProcedure(const QByteArray &extension, std::uint32_t code,
                                 ProcedureFactory factory)
    : extension_(extension), code_(code)
{
    if (!ProcedureRegistry::instance().add(extension, code, std::move(factory)))
        throw std::logic_error("procedure " + std::to_string(code) + " of " +
                               extension.toStdString() + " is registered already");
}

ScopedProcedure::~ScopedProcedure()
{
    ProcedureRegistry::instance().remove(extension_, code_);
}

// RemoteProcessEngine

RemoteProcessEngine::RemoteProcessEngine(QByteArray extension, ProcessControls &controls,
                                         const ProcedureRegistry &procedures)
    : extension_(std::move(extension)), controls_(controls), procedures_(procedures)
{
}

RemoteProcessEngine::~RemoteProcessEngine()
{
    endAll();
}

nwc::Completion RemoteProcessEngine::handle(const RequestContext &context, const QByteArray &frame,
                                            QByteArray &reply)
{
    reply.clear();
    if (frame.isEmpty())
        return BadFrame;
    nwc::Completion rc = BadFrame;
    switch (std::uint8_t(frame.at(0))) {
    case OpenFrame:
        rc = open(context, frame, reply);
        break;
    case CallFrame:
        rc = call(context, frame, reply);
        break;
    case CloseFrame:
        rc = close(context, frame, reply);
        break;
    default:
        break;
    }
    if (rc != nwc::cc::Success)
        reply.clear();
    return rc;
}

nwc::Completion RemoteProcessEngine::open(const RequestContext &context, const QByteArray &frame,
                                          QByteArray &reply)
{
    if (frame.size() < OpenFixed || frame.size() - OpenFixed > MaxPayload)
        return BadFrame;
    const std::uint32_t code = *readLe<std::uint32_t>(frame, 1);
    const std::optional<ProcedureFactory> factory = procedures_.find(extension_, code);
    if (!factory)
        return NoSuchProcedure;
    auto process = std::make_shared<Process>();
    process->ref = context.connRef;
    process->procedure = (*factory)(OpenContext{context, code, &controls_}, frame.mid(OpenFixed));
    if (!process->procedure)
        return BadFrame;
    const std::int32_t handle = controls_.newHandle();
    if (handle <= 0)
        return nwc::cc::ServerBusy;
    {
        std::lock_guard lock(mutex_);
        processes_.emplace(handle, std::move(process));
    }
    appendLe<std::int32_t>(reply, handle);
    return nwc::cc::Success;
}

nwc::Completion RemoteProcessEngine::call(const RequestContext &context, const QByteArray &frame,
                                          QByteArray &reply)
{
    if (frame.size() < CallFixed || frame.size() - CallFixed > MaxPayload)
        return BadFrame;
    const std::int32_t handle = *readLe<std::int32_t>(frame, 1);
    const std::uint32_t subCode = *readLe<std::uint32_t>(frame, 5);
    const std::shared_ptr<Process> process = find(handle, context.connRef);
    if (!process)
        return NoSuchProcess;
    std::lock_guard lock(process->lock);
    return process->procedure->call(subCode, frame.mid(CallFixed), reply);
}

nwc::Completion RemoteProcessEngine::close(const RequestContext &context, const QByteArray &frame,
                                           QByteArray &reply)
{
    if (frame.size() != CloseSize)
        return BadFrame;
    const std::int32_t handle = *readLe<std::int32_t>(frame, 1);
    std::shared_ptr<Process> closed;
    {
        std::lock_guard lock(mutex_);
        auto it = processes_.find(handle);
        if (it == processes_.end() || it->second->ref != context.connRef)
            return NoSuchProcess;
        closed = std::move(it->second);
        processes_.erase(it);
    }
    // The procedure ends here, outside the engine's lock, once a call still running on another
    // thread has returned.
    closed.reset();
    appendLe<std::int32_t>(reply, 0);
    return nwc::cc::Success;
}

std::shared_ptr<RemoteProcessEngine::Process> RemoteProcessEngine::find(std::int32_t handle,
                                                                        nwc::ConnRef ref) const
{
    std::lock_guard lock(mutex_);
    auto it = processes_.find(handle);
    if (it == processes_.end() || it->second->ref != ref)
        return nullptr;
    return it->second;
}

std::vector<std::shared_ptr<RemoteProcessEngine::Process>>
RemoteProcessEngine::takeIf(const std::function<bool(const Process &)> &pred)
{
    std::vector<std::shared_ptr<Process>> taken;
    std::lock_guard lock(mutex_);
    for (auto it = processes_.begin(); it != processes_.end();) {
        if (pred(*it->second)) {
            taken.push_back(std::move(it->second));
            it = processes_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void RemoteProcessEngine::endConnection(nwc::ConnRef ref)
{
    takeIf([ref](const Process &p) { return p.ref == ref; });
}

void RemoteProcessEngine::endAll()
{
    takeIf([](const Process &) { return true; });
}

int RemoteProcessEngine::processCount() const
{
    std::lock_guard lock(mutex_);
    return int(processes_.size());
}

bool RemoteProcessEngine::advance(std::int32_t handle, int steps)
{
    std::shared_ptr<Process> process;
    {
        std::lock_guard lock(mutex_);
        auto it = processes_.find(handle);
        if (it == processes_.end())
            return false;
        process = it->second;
    }
    std::lock_guard lock(process->lock);
    return process->procedure->advance(steps);
}

} // namespace lab::agents
