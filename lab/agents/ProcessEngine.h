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
//   ServerBusy (0x8819)       the program ran out of process handles.
// Process handles are above 0 and never given twice by one program's client.
//
// A process belongs to the program's client and to the connection it was opened on; it ends
// when closed, when the program closes its last handle to that connection, and when its
// module is unloaded. Procedures are plug-ins registered by extension name and code.
//
// Any thread may call any member. Calls of one process run one at a time; the engine's lock
// is never held while a procedure works, so a procedure may read the lab.

#include "lab/agents/Module.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// What the processes of one program share: handles that are never given twice, and the pacing
// and faults that tests set. Any thread may call any member.
class ProcessControls
{
public:
    // Steps a process takes at each status poll unless a test says otherwise: enough that a
    // poll every quarter second shows steady progress.
    static constexpr int DefaultStepsPerPoll = 32;

    // A handle above 0 never given before by this object; 0 once they ran out.
    std::int32_t newHandle();

    int stepsPerPoll() const;
    // 0: polls never move a process on; only advance() does.
    void setStepsPerPoll(int steps);

    // Processes of procedureCode (AnyProcedure: of every code) opened from now on fail at their
    // step'th step with code.
    void failAtStep(std::uint32_t procedureCode, int step, nwc::Completion code);
    void clearFaults();
    std::optional<StepFault> faultFor(std::uint32_t procedureCode) const;

private:
    mutable std::mutex mutex_; // guards the members below
    std::int32_t lastHandle_ = 0;
    int stepsPerPoll_ = DefaultStepsPerPoll;
    std::map<std::uint32_t, StepFault> faults_;
};

// What a procedure is opened with.
struct OpenContext
{
    RequestContext request; // server, connection and user of the open
    std::uint32_t procedureCode = 0;
    ProcessControls *controls = nullptr;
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

    nwc::Completion handle(const RequestContext &context, const QByteArray &frame,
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
        std::mutex lock; // one call at a time
        std::unique_ptr<RemoteProcedure> procedure;
    };

    nwc::Completion open(const RequestContext &context, const QByteArray &frame, QByteArray &reply);
    nwc::Completion call(const RequestContext &context, const QByteArray &frame, QByteArray &reply);
    nwc::Completion close(const RequestContext &context, const QByteArray &frame,
                          QByteArray &reply);
    std::shared_ptr<Process> find(std::int32_t handle, nwc::ConnRef ref) const;
    // Takes the processes out under the lock; they end when the caller drops them, outside it.
    std::vector<std::shared_ptr<Process>> takeIf(const std::function<bool(const Process &)> &pred);

    const QByteArray extension_;
    ProcessControls &controls_;
    const ProcedureRegistry &procedures_;
    mutable std::mutex mutex_; // guards processes_
    std::map<std::int32_t, std::shared_ptr<Process>> processes_;
};

// A loaded module whose extension speaks the remote-process protocol.
class ProcessModule final : public ModuleInstance
{
public:
    ProcessModule(const QByteArray &extension, ProcessControls &controls)
        : engine_(extension, controls)
    {
    }
    nwc::Completion request(const RequestContext &context, const QByteArray &request,
                            QByteArray &reply) override
    {
        return engine_.handle(context, request, reply);
    }
    RemoteProcessEngine *engine() override { return &engine_; }

private:
    RemoteProcessEngine engine_;
};

} // namespace lab::agents
