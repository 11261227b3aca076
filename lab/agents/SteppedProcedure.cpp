/*
 * Runs a procedure as a series of steps and keeps its state: Running until a step, or a fault or
 * question set by the controls, turns it to Failed, Asking or Done. advance does the work, while
 * call reports the state, hands out results and takes answers. Only an answer leads from Asking
 * back to Running, so advance does nothing until one arrives.
 */
#include "lab/agents/SteppedProcedure.h"

#include "lab/server/Lab.h"
#include "nwclient/Bytes.h"

namespace lab::agents {

SteppedProcedure::SteppedProcedure(const OpenContext &context)
    : context_(context),
      fault_(context.controls ? context.controls->faultFor(context.procedureCode) : std::nullopt),
      ask_(context.controls ? context.controls->questionFor(context.procedureCode) : std::nullopt)
{
}

bool SteppedProcedure::advance(int steps)
{
    for (int i = 0; i < steps && state_ == State::Running; ++i) {
        // Steps are numbered from 1. A fault set for step 3 lets two steps run, then fails in
        // place of the third, and steps_ stays at 2.
        const int next = steps_ + 1;
        if (fault_ && fault_->step == next) {
            state_ = State::Failed;
            failure_ = fault_->code;
            break;
        }
        if (ask_ && ask_->step == next) {
            state_ = State::Asking;
            question_ = ask_->code;
            // The step number has not moved, so without the reset the same question would come up
            // again after each answer and the step would never run.
            ask_.reset();
            break;
        }
        const Step s = step();
        ++steps_;
        // Failure outranks done, and done outranks a question; a question code of 0 means there is
        // none.
        if (s.failure != nwc::cc::Success) {
            state_ = State::Failed;
            failure_ = s.failure;
        } else if (s.done) {
            state_ = State::Done;
        } else if (s.question != 0) {
            state_ = State::Asking;
            question_ = s.question;
            // Marks the question as the step's own; one set by the controls leaves this false, and
            // its answer is not passed to answered.
            asked_ = true;
        }
    }
    return true;
}

nwc::Completion SteppedProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                       QByteArray &reply)
{
    switch (subCode) {
    case StatusCall:
        return statusReply(data, reply);
    case ResultCall:
        return resultReply(data, reply);
    case AnswerCall:
        return answerCall(data, reply);
    default:
        return otherCall(subCode, data, reply);
    }
}

nwc::Completion SteppedProcedure::statusReply(const QByteArray &, QByteArray &reply)
{
    // The second field is shared: the question while Asking, otherwise failure_.
    reply = nwc::ByteWriter()
                .u8(std::uint8_t(state_))
                .i32(state_ == State::Asking ? question_ : failure_)
                .u32(std::uint32_t(results_.size()))
                .u32(std::uint32_t(steps_))
                .data();
    return nwc::cc::Success;
}

nwc::Completion SteppedProcedure::resultReply(const QByteArray &data, QByteArray &reply) const
{
    if (data.size() != 4)
        return BadFrame;
    const std::uint32_t index = nwc::ByteReader(data).u32();
    // Indexes start at 0, so three results accept 0 to 2; the check has to precede at(), which
    // requires a valid index.
    if (index >= std::uint32_t(results_.size()))
        return NoSuchResult;
    reply = results_.at(qsizetype(index));
    return nwc::cc::Success;
}

nwc::Completion SteppedProcedure::answerCall(const QByteArray &data, QByteArray &reply)
{
    if (data.size() != 2)
        return BadFrame;
    AnsweredQuestion answer;
    answer.procedureCode = context_.procedureCode;
    // An answer that comes while nothing is asked is still recorded, with question 0.
    answer.question = state_ == State::Asking ? question_ : 0;
    answer.flag = data.at(0) == 0;
    answer.code = std::uint8_t(data.at(1));
    if (context_.controls)
        context_.controls->recordAnswer(answer);
    if (state_ == State::Asking) {
        // The hook runs before the state and question are cleared, so it still sees the question
        // it answers.
        if (asked_)
            answered(answer.code, answer.flag);
        asked_ = false;
        state_ = State::Running;
        question_ = 0;
    }
    reply = QByteArray(1, '\0');
    return nwc::cc::Success;
}

void SteppedProcedure::answered(std::uint8_t, bool) {}

SteppedProcedure::Step
SteppedProcedure::inWriteTransaction(const std::function<Step(db::Database &)> &f)
{
    server::Lab *lab = context_.request.lab;
    // Without a lab there is no store to work on, and the procedure counts as done, not failed.
    if (!lab)
        return Step::finished();
    try {
        return lab->store().write(f);
    } catch (const std::exception &) {
        // An exception from the store or from f becomes a failed step, which advance turns into
        // the Failed state.
        return Step::failed(nwc::cc::IoError);
    }
}

nwc::Completion SteppedProcedure::otherCall(std::uint32_t, const QByteArray &, QByteArray &)
{
    return BadFrame;
}

} // namespace lab::agents
