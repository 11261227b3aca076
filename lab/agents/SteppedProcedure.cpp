#include "lab/agents/SteppedProcedure.h"

#include "lab/agents/Bytes.h"

namespace lab::agents {

SteppedProcedure::SteppedProcedure(const OpenContext &context)
    : context_(context),
      fault_(context.controls ? context.controls->faultFor(context.procedureCode) : std::nullopt)
{
}

bool SteppedProcedure::advance(int steps)
{
    for (int i = 0; i < steps && state_ == State::Running; ++i) {
        if (fault_ && fault_->step == steps_ + 1) {
            state_ = State::Failed;
            failure_ = fault_->code;
            break;
        }
        const Step s = step();
        ++steps_;
        if (s.failure != nwc::cc::Success) {
            state_ = State::Failed;
            failure_ = s.failure;
        } else if (s.done) {
            state_ = State::Done;
        }
    }
    return true;
}

nwc::Completion SteppedProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                       QByteArray &reply)
{
    switch (subCode) {
    case StatusCall:
        advance(context_.controls ? context_.controls->stepsPerPoll()
                                  : ProcessControls::DefaultStepsPerPoll);
        return statusReply(data, reply);
    case ResultCall:
        return resultReply(data, reply);
    default:
        return otherCall(subCode, data, reply);
    }
}

nwc::Completion SteppedProcedure::statusReply(const QByteArray &, QByteArray &reply)
{
    reply.clear();
    reply.append(char(state_));
    appendLe<std::int32_t>(reply, failure_);
    appendLe<std::uint32_t>(reply, std::uint32_t(results_.size()));
    appendLe<std::uint32_t>(reply, std::uint32_t(steps_));
    return nwc::cc::Success;
}

nwc::Completion SteppedProcedure::resultReply(const QByteArray &data, QByteArray &reply) const
{
    if (data.size() != 4)
        return BadFrame;
    const std::uint32_t index = *readLe<std::uint32_t>(data, 0);
    if (index >= std::uint32_t(results_.size()))
        return NoSuchResult;
    reply = results_.at(qsizetype(index));
    return nwc::cc::Success;
}

nwc::Completion SteppedProcedure::otherCall(std::uint32_t, const QByteArray &, QByteArray &)
{
    return BadFrame;
}

} // namespace lab::agents
