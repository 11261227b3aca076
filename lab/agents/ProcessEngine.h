#pragma once
// The server side of the remote-process protocol: long work on a server runs as a process of
// an agent, which a workstation opens with a procedure code, polls and pages through by
// sub-calls, and closes. Frames (little-endian):
//
//   open   0xDC, u32 procedure code, parameters (0..513 bytes)  -> i32 process handle (4 bytes)
//   call   0xDE, i32 process handle, u32 sub-code, data (0..513) -> the procedure's reply
//   close  0xDD, i32 process handle                              -> 4 zero bytes
//
// Answers besides success, each with an empty reply:
//   BadFrame (0x8836)         empty frame, unknown frame byte, a frame shorter than its fixed
//                             part, parameters or data over 513 bytes, a close of other than 5
//                             bytes, parameters the procedure refuses (procedures answer it
//                             too for sub-codes and data they refuse);
//   NoSuchProcedure (0x89FC)  an open of a procedure code the agent does not run (the open is
//                             refused by code, never by a handle of -1, so that the requester
//                             keeps a reason);
//   NoSuchProcess (0x89FF)    a call or close naming no open process of this connection
//                             (0, -1, closed, ended, or another connection's);
//   ServerBusy (0x8819)       the program ran out of process handles;
//   the procedure's own code  an open whose parameters it understands but will not run (a
//                             search root that names no directory, say).
// Process handles are above 0 and never given twice by one program's client.
//
// A process belongs to the program's client and to the connection it was opened on; it ends
// when closed, when the program closes its last handle to that connection, and when its
// module is unloaded. Procedures are plug-ins registered by extension name and code.
//
// Processes run on their own, as on a server: each engine has a runner thread that moves every
// running process on as fast as the server can, whether or not anybody polls; polls only see
// how far a process got. The runner takes the program's pace (ProcessControls) of steps of a
// process at a time and then lets the others in; it takes the process's lock for each step on
// its own and leaves a process alone while a call waits for it, so that a poll waits one step
// at most. A test holds the pace at 0 and
// moves processes on by hand with advance(). The runner starts with the engine's first
// process, waits on its condition while no process can move on, and stops with the engine.
//
// Any thread may call any member. Calls and steps of one process run one at a time under the
// process's own lock; the engine's lock is never held while a procedure works, so a procedure
// may read the lab.

#include "lab/server/Module.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lab::agents {

constexpr std::uint8_t OpenFrame = 0xDC;
constexpr std::uint8_t CloseFrame = 0xDD;
constexpr std::uint8_t CallFrame = 0xDE;
constexpr qsizetype MaxPayload = 513;

constexpr nwc::Completion BadFrame = nwc::cc::InvalidParameter;
constexpr nwc::Completion NoSuchProcedure = nwc::cc::NoSuchObject;
constexpr nwc::Completion NoSuchProcess = nwc::cc::NoMoreOrHardware;

// Procedure code that a fault rule applies to whatever the process runs.
constexpr std::uint32_t AnyProcedure = 0;

// A process that is to fail when it comes to its step'th step (counted from 1).
struct StepFault
{
    int step = 1;
    nwc::Completion code = nwc::cc::NoMoreOrHardware;
};

// A process that is to stop before its step'th step (counted from 1) and wait until it is
// answered, showing code as its question.
struct StepQuestion
{
    int step = 1;
    std::int32_t code = 0;
};

// Calls first .. last (counted per process from 1) of one sub-code that the agent answers
// with code instead of doing them.
struct CallFault
{
    std::uint32_t subCode = 0;
    int first = 1;
    int last = 1; // inclusive
    nwc::Completion code = nwc::cc::IoError;
};

// An answer a process received, as the agent understood it.
struct AnsweredQuestion
{
    std::uint32_t procedureCode = 0;
    std::int32_t question = 0; // the question the process waited on; 0: it asked none
    bool flag = false;         // the answer's flag (its byte on the wire is the inverse)
    std::uint8_t code = 0;
};

// What the processes of one program share: handles that are never given twice, and the pace,
// faults and questions that tests set. Any thread may call any member.
class ProcessControls
{
public:
    // Steps a running process takes at a time before its engine's runner turns to the other
    // processes and lets polls in, unless a test says otherwise: a few microseconds of work, so
    // that a poll never waits long for a process that runs flat out.
    static constexpr int DefaultPace = 64;
    // How often the runner looks again at processes a test holds at pace 0.
    static constexpr std::chrono::milliseconds HeldTick{2};

    // A handle above 0 never given before by this object; 0 once they ran out.
    std::int32_t newHandle();

    int pace() const;
    // Steps at a time; 0 holds every process where it stands, so that only advance() moves it.
    void setPace(int steps);

    // Processes of procedureCode (AnyProcedure: of every code) opened from now on fail at their
    // step'th step with code.
    void failAtStep(std::uint32_t procedureCode, int step, nwc::Completion code);
    // Processes of procedureCode opened from now on stop before their step'th step with the
    // question code until they are answered.
    void askAtStep(std::uint32_t procedureCode, int step, std::int32_t question);
    // Processes of procedureCode opened from now on answer code to their calls of subCode
    // firstOccurrence .. firstOccurrence + times - 1, counted per process, without doing them.
    void failCall(std::uint32_t procedureCode, std::uint32_t subCode, nwc::Completion code,
                  int firstOccurrence = 1, int times = 1);
    void clearFaults();
    std::optional<StepFault> faultFor(std::uint32_t procedureCode) const;
    std::optional<StepQuestion> questionFor(std::uint32_t procedureCode) const;
    std::vector<CallFault> callFaultsFor(std::uint32_t procedureCode) const;

    // Answers the processes received, in the order they came.
    void recordAnswer(const AnsweredQuestion &answer);
    QList<AnsweredQuestion> answers() const;

private:
    mutable std::mutex mutex_; // guards the members below
    std::int32_t lastHandle_ = 0;
    int pace_ = DefaultPace;
    std::map<std::uint32_t, StepFault> faults_;
    std::map<std::uint32_t, StepQuestion> questions_;
    std::vector<std::pair<std::uint32_t, CallFault>> callFaults_;
    QList<AnsweredQuestion> answers_;
};

// What a procedure is opened with.
class RemoteProcedure;

// Runs f on another open process of the same connection, under that process's lock, as long as
// it runs; false when the connection has no such process.
using CompanionAccess =
    std::function<bool(std::int32_t process, const std::function<void(RemoteProcedure &)> &f)>;

struct OpenContext
{
    server::RequestContext request; // server, connection and user of the open
    std::uint32_t procedureCode = 0;
    ProcessControls *controls = nullptr;
    // A procedure that works with another one (a walk that hands entries to a delete, say)
    // reaches it through this; the other one never reaches back, so locks never cross.
    CompanionAccess companion = {};
};

class RemoteProcedure
{
public:
    virtual ~RemoteProcedure();
    // Answers one sub-call. A nonzero answer goes back with an empty reply.
    virtual nwc::Completion call(std::uint32_t subCode, const QByteArray &data,
                                 QByteArray &reply) = 0;
    // Moves the work on by up to steps steps, for procedures that work in steps; false for
    // those that do not.
    virtual bool advance(int steps);
    // Whether advance() would move the work on now: false once it is over, while it waits for
    // an answer, and for procedures that do not work in steps.
    virtual bool runnable() const;
    // Not 0 when the procedure understood its parameters but will not run them: the open is
    // answered with this code and the process never exists.
    virtual nwc::Completion refusal() const;
};

// Makes the procedure for an open, or nullptr when it refuses the parameters.
using ProcedureFactory =
    std::function<std::unique_ptr<RemoteProcedure>(const OpenContext &, const QByteArray &)>;

// Procedures by extension name and code. Any thread may call any member.
class ProcedureRegistry
{
public:
    // The program's registry, holding the suite's own procedures from the start.
    static ProcedureRegistry &instance();
    ProcedureRegistry() = default;

    std::optional<ProcedureFactory> find(const QByteArray &extension, std::uint32_t code) const;
    // False, and nothing changed, when the code is taken on that extension.
    bool add(const QByteArray &extension, std::uint32_t code, ProcedureFactory factory);
    void remove(const QByteArray &extension, std::uint32_t code);

private:
    mutable std::mutex mutex_; // guards factories_
    std::map<std::pair<QByteArray, std::uint32_t>, ProcedureFactory> factories_;
};

// A procedure of a test, registered in the program's registry while this object lives.
// Throws std::logic_error when the code is taken.
class ScopedProcedure
{
public:
    ScopedProcedure(const QByteArray &extension, std::uint32_t code, ProcedureFactory factory);
    ~ScopedProcedure();
    ScopedProcedure(const ScopedProcedure &) = delete;
    ScopedProcedure &operator=(const ScopedProcedure &) = delete;

private:
    QByteArray extension_;
    std::uint32_t code_;
};

class RemoteProcessEngine
{
public:
    // Runs the procedures registered for extension; controls and procedures must outlive it.
    RemoteProcessEngine(QByteArray extension, ProcessControls &controls,
                        const ProcedureRegistry &procedures = ProcedureRegistry::instance());
    ~RemoteProcessEngine();
    RemoteProcessEngine(const RemoteProcessEngine &) = delete;
    RemoteProcessEngine &operator=(const RemoteProcessEngine &) = delete;

    nwc::Completion handle(const server::RequestContext &context, const QByteArray &frame,
                           QByteArray &reply);

    void endConnection(nwc::ConnRef ref);
    void endAll();
    int processCount() const;
    // Moves the process on by steps, whichever connection it belongs to; false when there is
    // no such process or it does not work in steps.
    bool advance(std::int32_t process, int steps);

private:
    struct Process
    {
        nwc::ConnRef ref = 0;
        std::mutex lock; // one call or step at a time; guards the members below
        // Calls waiting for the lock: the runner leaves the process alone while there are any,
        // so that a poll is answered between two steps rather than after a long run of them.
        std::atomic<int> callsWaiting{0};
        std::unique_ptr<RemoteProcedure> procedure; // nullptr once the process ended
        std::vector<CallFault> callFaults;
        std::map<std::uint32_t, int> callsSeen; // by sub-code
    };

    nwc::Completion open(const server::RequestContext &context, const QByteArray &frame,
                         QByteArray &reply);
    nwc::Completion call(const server::RequestContext &context, const QByteArray &frame,
                         QByteArray &reply);
    nwc::Completion close(const server::RequestContext &context, const QByteArray &frame,
                          QByteArray &reply);
    std::shared_ptr<Process> find(std::int32_t handle, nwc::ConnRef ref) const;
    // Takes the processes out under the lock and ends them outside it, each once a call or
    // step still running on another thread has returned.
    void endIf(const std::function<bool(const Process &)> &pred);
    static void end(Process &process);

    // The runner: steps every running process, the pace of the controls at a time, until none
    // can move on.
    void run();
    // Steps every runnable process; whether any can still move on.
    bool stepAll(int steps);
    // Wakes the runner: a process may have become runnable.
    void kick();

    const QByteArray extension_;
    ProcessControls &controls_;
    const ProcedureRegistry &procedures_;
    mutable std::mutex mutex_; // guards processes_
    std::map<std::int32_t, std::shared_ptr<Process>> processes_;

    std::mutex runMutex_; // guards the runner's state below
    std::condition_variable wake_;
    bool kicked_ = false;
    bool stopping_ = false;
    std::thread runner_; // started with the first process
};

// A loaded module whose extension speaks the remote-process protocol.
class ProcessModule final : public server::ModuleInstance
{
public:
    ProcessModule(const QByteArray &extension, ProcessControls &controls)
        : engine_(extension, controls)
    {
    }
    nwc::Completion request(const server::RequestContext &context, const QByteArray &request,
                            QByteArray &reply) override
    {
        return engine_.handle(context, request, reply);
    }
    RemoteProcessEngine *engine() override { return &engine_; }

private:
    RemoteProcessEngine engine_;
};

} // namespace lab::agents
