/*
 * Runs remote procedures as processes with handles. An open frame has a factory from the registry
 * build the procedure and files it in a table; call and close frames find it there by handle and
 * connection. One runner thread per engine steps the runnable processes between calls, and an open
 * or a completed call wakes it. The table, the runner's flags and each process have separate
 * locks, and the table's lock is let go before a process's lock is taken, so slow work does not
 * hold up lookups. ProcessControls supplies the handles, the pace and the faults to play.
 */
#include "lab/agents/ProcessEngine.h"

#include "lab/agents/DeleteProcedure.h"
#include "lab/agents/DirSearchProcedure.h"
#include "lab/agents/DirStatsProcedure.h"
#include "lab/agents/PurgeProcedure.h"
#include "lab/agents/ScanProcedures.h"
#include "lab/agents/SetPropertiesProcedure.h"
#include "nwclient/Bytes.h"

#include <algorithm>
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
    // At the top of the range the counter stays put, so this and later calls give 0 instead of
    // overflowing; open turns the 0 into ServerBusy.
    if (lastHandle_ == std::numeric_limits<std::int32_t>::max())
        return 0;
    return ++lastHandle_;
}

int ProcessControls::pace() const
{
    std::lock_guard lock(mutex_);
    return pace_;
}

void ProcessControls::setPace(int steps)
{
    std::lock_guard lock(mutex_);
    // A negative pace counts as 0, which holds the processes.
    pace_ = std::max(steps, 0);
}

void ProcessControls::failAtStep(std::uint32_t procedureCode, int step, nwc::Completion code)
{
    std::lock_guard lock(mutex_);
    // One rule is kept per code, so a later one replaces the earlier; a step below 1 becomes the
    // first step.
    faults_[procedureCode] = StepFault{std::max(step, 1), code};
}

void ProcessControls::askAtStep(std::uint32_t procedureCode, int step, std::int32_t question)
{
    std::lock_guard lock(mutex_);
    questions_[procedureCode] = StepQuestion{std::max(step, 1), question};
}

void ProcessControls::failCall(std::uint32_t procedureCode, std::uint32_t subCode,
                               nwc::Completion code, int firstOccurrence, int times)
{
    std::lock_guard lock(mutex_);
    const int first = std::max(firstOccurrence, 1);
    // The last call is first + times - 1: from 3 with 2 times it covers calls 3 and 4. A times of
    // 0 or less counts as 1, and one so large that the sum would overflow makes the rule
    // open-ended.
    const int last = times >= std::numeric_limits<int>::max() - first
                         ? std::numeric_limits<int>::max()
                         : first + std::max(times, 1) - 1;
    // Rules are appended rather than replaced, so one sub-code can have several ranges; where they
    // overlap, call() takes the one added first.
    callFaults_.emplace_back(procedureCode, CallFault{subCode, first, last, code});
}

void ProcessControls::clearFaults()
{
    // Processes already open keep the call faults they copied when they were opened, and the
    // recorded answers stay.
    std::lock_guard lock(mutex_);
    faults_.clear();
    questions_.clear();
    callFaults_.clear();
}

namespace {

// A rule for the exact code wins over the one for AnyProcedure: with rules for 0 and 7, code 7
// gets its own and code 8 gets that of 0. The caller holds the lock on the map; the rule is
// returned as a copy, so it can be used after the lock is gone.
template <typename Rule>
std::optional<Rule> ruleFor(const std::map<std::uint32_t, Rule> &rules, std::uint32_t code)
{
    auto it = rules.find(code);
    if (it == rules.end())
        it = rules.find(AnyProcedure);
    if (it == rules.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<StepFault> ProcessControls::faultFor(std::uint32_t procedureCode) const
{
    std::lock_guard lock(mutex_);
    return ruleFor(faults_, procedureCode);
}

std::optional<StepQuestion> ProcessControls::questionFor(std::uint32_t procedureCode) const
{
    std::lock_guard lock(mutex_);
    return ruleFor(questions_, procedureCode);
}

std::vector<CallFault> ProcessControls::callFaultsFor(std::uint32_t procedureCode) const
{
    std::lock_guard lock(mutex_);
    std::vector<CallFault> rules;
    // Unlike the step rules, specific and general call rules both apply here, in the order they
    // were added.
    for (const auto &[code, rule] : callFaults_) {
        if (code == procedureCode || code == AnyProcedure)
            rules.push_back(rule);
    }
    return rules;
}

void ProcessControls::recordAnswer(const AnsweredQuestion &answer)
{
    std::lock_guard lock(mutex_);
    answers_.append(answer);
}

QList<AnsweredQuestion> ProcessControls::answers() const
{
    std::lock_guard lock(mutex_);
    return answers_;
}

// RemoteProcedure

RemoteProcedure::~RemoteProcedure() = default;

bool RemoteProcedure::advance(int)
{
    return false;
}

bool RemoteProcedure::runnable() const
{
    return false;
}

nwc::Completion RemoteProcedure::refusal() const
{
    return nwc::cc::Success;
}

// ProcedureRegistry

ProcedureRegistry &ProcedureRegistry::instance()
{
    static ProcedureRegistry registry;
    // Once, on first use, whichever thread comes first.
    static const bool suiteAdded = [] {
        // The registry is passed in because calling instance() from here would re-enter the
        // initialisation of suiteAdded, which the language leaves undefined.
        addDirSearchProcedure(registry);
        addDeleteProcedure(registry);
        addSetPropertiesProcedure(registry);
        addPurgeProcedure(registry);
        addDirStatsProcedure(registry);
        addScanProcedures(registry);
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
    // The factory is copied out, so the caller runs it without the registry's lock and a remove in
    // the meantime does not disturb it.
    return it->second;
}

bool ProcedureRegistry::add(const QByteArray &extension, std::uint32_t code,
                            ProcedureFactory factory)
{
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry alone, and second is false in that case.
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
    // When this throws, the destructor does not run, so the registration that already held the
    // code is not removed.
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
    {
        // The flag is set under the lock the runner tests it with; otherwise the runner could test
        // it, miss the change and then sleep through the notify.
        std::lock_guard lock(runMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // An engine that never opened a process has no thread to join. The join comes before endAll
    // and the end of the members, which the runner uses until it returns.
    if (runner_.joinable())
        runner_.join();
    endAll();
}

nwc::Completion RemoteProcessEngine::handle(const server::RequestContext &context,
                                            const QByteArray &frame, QByteArray &reply)
{
    reply.clear();
    if (frame.isEmpty())
        return BadFrame;
    nwc::Completion rc = BadFrame;
    // The cast matters where char is signed: there 0xDC would read as a negative number and match
    // no case.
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
    // Whatever a procedure wrote before it failed is dropped here, so a failure carries an empty
    // reply.
    if (rc != nwc::cc::Success)
        reply.clear();
    return rc;
}

nwc::Completion RemoteProcessEngine::open(const server::RequestContext &context,
                                          const QByteArray &frame, QByteArray &reply)
{
    // An open frame is thus 5 to 518 bytes long, the 5 fixed ones and up to 513 of parameters.
    if (frame.size() < OpenFixed || frame.size() - OpenFixed > MaxPayload)
        return BadFrame;
    nwc::ByteReader in(frame);
    in.skip(1);
    const std::uint32_t code = in.u32();
    const std::optional<ProcedureFactory> factory = procedures_.find(extension_, code);
    if (!factory)
        return NoSuchProcedure;
    auto process = std::make_shared<Process>();
    process->ref = context.connRef;
    const nwc::ConnRef ref = context.connRef;
    // Captures the handle's connection and looks the other process up afresh on each use, so it
    // reaches no other connection's processes and notices one that has ended. It holds the engine
    // by pointer and must not be used after it.
    const CompanionAccess companion = [this, ref](std::int32_t other,
                                                  const std::function<void(RemoteProcedure &)> &f) {
        const std::shared_ptr<Process> found = find(other, ref);
        if (!found)
            return false;
        // Between find and this lock the process may have ended on another thread, hence the test
        // of procedure below.
        std::lock_guard lock(found->lock);
        if (!found->procedure)
            return false;
        f(*found->procedure);
        return true;
    };
    process->procedure =
        (*factory)(OpenContext{context, code, &controls_, companion}, frame.mid(OpenFixed));
    if (!process->procedure)
        return BadFrame;
    // Asked before a handle is drawn, so a refused open uses none up.
    if (const nwc::Completion refused = process->procedure->refusal(); refused != nwc::cc::Success)
        return refused;
    // A copy taken at the open: rules set later touch only processes opened later.
    process->callFaults = controls_.callFaultsFor(code);
    const std::int32_t handle = controls_.newHandle();
    if (handle <= 0)
        return nwc::cc::ServerBusy;
    {
        std::lock_guard lock(mutex_);
        processes_.emplace(handle, std::move(process));
    }
    {
        std::lock_guard lock(runMutex_);
        // Tested under runMutex_, so two opens at once cannot both start a runner.
        if (!runner_.joinable() && !stopping_)
            runner_ = std::thread([this] { run(); });
    }
    // Comes after the process is in the table, so the pass it causes can see it.
    kick();
    reply = nwc::ByteWriter().i32(handle).data();
    return nwc::cc::Success;
}

nwc::Completion RemoteProcessEngine::call(const server::RequestContext &context,
                                          const QByteArray &frame, QByteArray &reply)
{
    if (frame.size() < CallFixed || frame.size() - CallFixed > MaxPayload)
        return BadFrame;
    nwc::ByteReader in(frame);
    in.skip(1);
    const std::int32_t handle = in.i32();
    const std::uint32_t subCode = in.u32();
    const std::shared_ptr<Process> process = find(handle, context.connRef);
    if (!process)
        return NoSuchProcess;
    nwc::Completion rc = nwc::cc::Success;
    {
        // Raised before the lock is asked for and lowered once it is held; in between, stepAll
        // sees the count and keeps off this process.
        process->callsWaiting.fetch_add(1);
        std::unique_lock lock(process->lock);
        process->callsWaiting.fetch_sub(1);
        if (!process->procedure)
            return NoSuchProcess; // ended while this call waited for it
        // Calls answered by a fault count too: with a rule for calls 2 to 3, the first call is
        // done, the next two fail and the fourth is done again.
        const int seen = ++process->callsSeen[subCode];
        for (const CallFault &f : process->callFaults) {
            if (f.subCode == subCode && seen >= f.first && seen <= f.last)
                return f.code;
        }
        rc = process->procedure->call(subCode, frame.mid(CallFixed), reply);
    }
    // An answer, say, may have let the process go on.
    kick();
    return rc;
}

nwc::Completion RemoteProcessEngine::close(const server::RequestContext &context,
                                           const QByteArray &frame, QByteArray &reply)
{
    if (frame.size() != CloseSize)
        return BadFrame;
    nwc::ByteReader in(frame);
    in.skip(1);
    const std::int32_t handle = in.i32();
    std::shared_ptr<Process> closed;
    {
        std::lock_guard lock(mutex_);
        auto it = processes_.find(handle);
        // Another connection's handle gets the same answer as one that does not exist.
        if (it == processes_.end() || it->second->ref != context.connRef)
            return NoSuchProcess;
        // Taken out under the lock, so of two closes at once only one finds the process, and end()
        // then runs without the table's lock.
        closed = std::move(it->second);
        processes_.erase(it);
    }
    end(*closed);
    reply = nwc::ByteWriter().i32(0).data();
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

void RemoteProcessEngine::end(Process &process)
{
    // The procedure ends here, on the thread that ended the process and outside the engine's
    // lock, once a call or step still running on another thread has returned.
    std::lock_guard lock(process.lock);
    // Only the procedure goes. Threads that found the process earlier still share the Process
    // object and test this pointer once they have its lock.
    process.procedure.reset();
}

void RemoteProcessEngine::endIf(const std::function<bool(const Process &)> &pred)
{
    std::vector<std::shared_ptr<Process>> taken;
    {
        std::lock_guard lock(mutex_);
        for (auto it = processes_.begin(); it != processes_.end();) {
            if (pred(*it->second)) {
                // Once out of the table, a process can be found by no new call, while taken keeps
                // it alive until it is ended below.
                taken.push_back(std::move(it->second));
                it = processes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<Process> &process : taken)
        end(*process);
}

void RemoteProcessEngine::endConnection(nwc::ConnRef ref)
{
    endIf([ref](const Process &p) { return p.ref == ref; });
}

void RemoteProcessEngine::endAll()
{
    endIf([](const Process &) { return true; });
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
    // The step runs on the caller's thread, and the process's lock keeps it apart from the
    // runner's steps and from calls.
    std::lock_guard lock(process->lock);
    return process->procedure && process->procedure->advance(steps);
}

void RemoteProcessEngine::kick()
{
    {
        std::lock_guard lock(runMutex_);
        // The flag stays set if the runner is in the middle of a pass, so its next wait returns at
        // once and the wake is not lost.
        kicked_ = true;
    }
    wake_.notify_all();
}

bool RemoteProcessEngine::stepAll(int steps)
{
    // Works on a copy of the table, so its lock is free during the steps; processes opened
    // meanwhile get their turn in the next pass.
    std::vector<std::shared_ptr<Process>> all;
    {
        std::lock_guard lock(mutex_);
        all.reserve(processes_.size());
        for (const auto &entry : processes_)
            all.push_back(entry.second);
    }
    bool busy = false;
    for (const std::shared_ptr<Process> &process : all) {
        // A step at a time, each under the lock on its own, so that a call waits for one step
        // at most.
        for (int done = 0; done < std::max(steps, 1); ++done) {
            if (process->callsWaiting.load() > 0) {
                // Counted as busy so that the runner comes back to the skipped process instead of
                // going to sleep.
                busy = true;
                break;
            }
            std::lock_guard lock(process->lock);
            RemoteProcedure *procedure = process->procedure.get();
            if (!procedure || !procedure->runnable())
                break;
            // At pace 0 the loop still goes round once, but only to see whether the process could
            // run.
            if (steps > 0)
                procedure->advance(1);
            if (!procedure->runnable())
                break;
            // Only a process that used its whole share and can still run counts: at pace 3 that is
            // decided after the third step, and one that finishes on its second leaves busy as it
            // was.
            if (steps == 0 || done + 1 == steps)
                busy = true;
        }
    }
    return busy;
}

void RemoteProcessEngine::run()
{
    std::unique_lock lock(runMutex_);
    while (!stopping_) {
        // Cleared before the pass, not after it, so that a kick arriving while stepAll works is
        // still seen by the wait below.
        kicked_ = false;
        lock.unlock();
        const int pace = controls_.pace();
        const bool busy = stepAll(pace);
        if (busy && pace > 0) {
            // Straight on, as a server would; the yield lets a poll waiting on a process's lock
            // in before the next round takes it again.
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        // busy gets here only at pace 0. That wait ends on its tick or on a stop, not on a kick;
        // with nothing runnable, the other one sleeps until either a kick or a stop.
        lock.lock();
        // A held process is looked at again shortly, so that a test that lets it go on needs
        // no way to wake the runner.
        if (busy)
            wake_.wait_for(lock, ProcessControls::HeldTick, [this] { return stopping_; });
        else
            wake_.wait(lock, [this] { return stopping_ || kicked_; });
    }
}

} // namespace lab::agents
