#pragma once
// The usual shape of a remote procedure: work done in steps that add results, a status
// sub-call that reports how far it got, a result sub-call that fetches one result by index,
// and an answer sub-call for the questions it may ask. A procedure derives from this class,
// does one piece of its work per step() and adds what it found with addResult(); it may lay
// out its own status and result replies and add sub-calls of its own.
//
// Status, sub-code 0, any data (ignored); reply 13 bytes:
//   0  u8   state: 0 running, 1 done, 2 failed, 3 waiting for an answer
//   1  i32  completion code the process failed with, or the question it waits on; else 0
//   5  u32  results so far
//   9  u32  steps taken
// Result, sub-code 1, data exactly a u32 index from 0; reply: that result's bytes as the
// procedure added them. An index at or past the results so far answers NoSuchResult (0x89FF)
// while the process runs as well as when it is done, so a caller pages up to the count it
// polled. Answer, sub-code 16, data exactly 2 bytes (the answer's flag inverted, its code);
// reply 1 zero byte: a process that waits on a question goes on, one that does not keeps
// running as it did. Other sub-codes and data of another length answer BadFrame (0x8836).
//
// Pacing: the engine's runner moves a running process on at the program's pace, and a test
// may hold it and move it on by hand with advance(); a poll takes no step. A fault set for the
// procedure before it opened fails it when it comes to that step: the step does not run, the
// state turns to failed with the fault's code, and the results found before stay fetchable. A
// question set before it opened stops it before that step until it is answered; every answer
// is recorded in the program's ProcessControls. A step may ask a question of its own
// (Step::asking): the process waits until the answer comes, which answered() hears first.
//
// Called by the engine, one call or step of a process at a time.

#include "lab/agents/ProcessEngine.h"

#include <QtCore/QList>
#include <functional>

namespace lab::db {
class Database;
}

namespace lab::agents {

constexpr nwc::Completion NoSuchResult = nwc::cc::NoMoreOrHardware;

class SteppedProcedure : public RemoteProcedure
{
public:
    static constexpr std::uint32_t StatusCall = 0;
    static constexpr std::uint32_t ResultCall = 1;
    static constexpr std::uint32_t AnswerCall = 16;
    static constexpr qsizetype StatusSize = 13;

    enum class State : std::uint8_t { Running = 0, Done = 1, Failed = 2, Asking = 3 };

    explicit SteppedProcedure(const OpenContext &context);

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override;
    bool advance(int steps) override;
    bool runnable() const override { return state_ == State::Running; }

    State state() const { return state_; }
    nwc::Completion failure() const { return failure_; }
    // The question the process waits on; 0 unless it is Asking.
    std::int32_t question() const { return question_; }
    int stepsTaken() const { return steps_; }
    const QList<QByteArray> &results() const { return results_; }

protected:
    struct Step
    {
        bool done = false;
        nwc::Completion failure = nwc::cc::Success;

        std::int32_t question = 0; // the step asks, and the work waits for the answer

        static Step more() { return {}; }
        static Step finished() { return {true, nwc::cc::Success}; }
        static Step failed(nwc::Completion code) { return {true, code}; }
        static Step asking(std::int32_t code) { return {false, nwc::cc::Success, code}; }
    };

    // One piece of the work. Answers more() while work is left, finished() when it is all
    // done, failed(code) when it cannot go on.
    virtual Step step() = 0;

    void addResult(QByteArray result) { results_.append(std::move(result)); }

    // The status reply; the compact layout above unless a procedure lays out its own.
    virtual nwc::Completion statusReply(const QByteArray &data, QByteArray &reply);
    // Sub-codes besides status, result and answer; BadFrame unless a procedure has more.
    virtual nwc::Completion otherCall(std::uint32_t subCode, const QByteArray &data,
                                      QByteArray &reply);
    // The answer sub-call, for procedures that route their sub-codes themselves.
    nwc::Completion answerCall(const QByteArray &data, QByteArray &reply);
    // A question the process asked itself has its answer; the work goes on after this.
    virtual void answered(std::uint8_t code, bool flag);

    const OpenContext &context() const { return context_; }
    // One step of a procedure that changes the store, in a write transaction of its own; a
    // store that fails fails the step with IoError, and without a lab there is nothing to do.
    Step inWriteTransaction(const std::function<Step(db::Database &)> &f);

private:
    nwc::Completion resultReply(const QByteArray &data, QByteArray &reply) const;

    OpenContext context_;
    std::optional<StepFault> fault_;
    std::optional<StepQuestion> ask_; // until it is asked
    State state_ = State::Running;
    nwc::Completion failure_ = nwc::cc::Success;
    std::int32_t question_ = 0;
    bool asked_ = false; // the question is the procedure's own, not a test's
    int steps_ = 0;
    QList<QByteArray> results_;
};

} // namespace lab::agents
