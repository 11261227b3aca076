// Frames of the remote-process protocol come from any workstation: whatever they hold, the
// agent answers a completion code without reading past the frame, and what it answers keeps
// to the protocol's shapes.
//
// An input is a script of requests, each: u8 flags, u16 length, that many frame bytes (cut to
// what is left). Flags: bit 0 picks one of two connections; bit 4 makes the result sub-call of
// processes opened from then on fail at its call bits 0-3 + 1; bit 5 makes them ask a question
// before their step bits 0-3 + 1; bit 6 moves every process opened so far on by bits 0-3
// steps; bit 7 ends the connection's processes first, as closing its last handle does. The
// engine's runner is held, so that an input always runs alike.
#include "lab/agents/ProcessEngine.h"
#include "lab/agents/SteppedProcedure.h"
#include "nwclient/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace lab::agents;

constexpr std::uint32_t CountingCode = 0x00010001;
const QByteArray Extension("FUZZ:CS3");

// Adds one result per step, as many steps as the first parameter byte says; a first byte of
// 0xFF is refused, so that the refusal is reached too.
class Counting final : public SteppedProcedure
{
public:
    Counting(const OpenContext &context, const QByteArray &params)
        : SteppedProcedure(context), steps_(params.isEmpty() ? 0 : std::uint8_t(params.at(0))),
          params_(params)
    {
    }

protected:
    Step step() override
    {
        if (stepsTaken() >= steps_)
            return Step::finished();
        addResult(params_.left(stepsTaken() % (params_.size() + 1)));
        return stepsTaken() + 1 >= steps_ ? Step::finished() : Step::more();
    }

private:
    int steps_;
    QByteArray params_;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ProcedureRegistry procedures;
    procedures.add(Extension, CountingCode,
                   [](const OpenContext &context,
                      const QByteArray &params) -> std::unique_ptr<RemoteProcedure> {
                       if (!params.isEmpty() && std::uint8_t(params.at(0)) == 0xFF)
                           return nullptr;
                       return std::make_unique<Counting>(context, params);
                   });
    ProcessControls controls;
    controls.setPace(0);
    RemoteProcessEngine engine(Extension, controls, procedures);
    std::vector<std::int32_t> opened;

    nwc::ByteReader script(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                   static_cast<qsizetype>(size)));
    while (script.remaining() >= 3) {
        const std::uint8_t flags = script.u8();
        const qsizetype length = script.u16();
        // A copy of its own, so that a read past the frame is a read past an allocation.
        const QByteArray frame = script.bytes(std::min(length, script.remaining()));

        lab::server::RequestContext context;
        context.connRef = 1 + (flags & 1);
        const int count = flags & 0x0F;
        if (flags & 0x10)
            controls.failCall(AnyProcedure, SteppedProcedure::ResultCall, nwc::cc::IoError,
                              count + 1);
        if (flags & 0x20)
            controls.askAtStep(AnyProcedure, count + 1, 17 + (count & 3));
        if (flags & 0x40) {
            for (const std::int32_t process : opened)
                engine.advance(process, count);
        }
        if (flags & 0x80)
            engine.endConnection(context.connRef);

        QByteArray reply("stale");
        const nwc::Completion rc = engine.handle(context, frame, reply);
        if (rc != nwc::cc::Success) {
            check(reply.isEmpty());
            continue;
        }
        nwc::ByteReader sent(frame);
        const std::uint8_t kind = sent.u8();
        check(kind == OpenFrame || kind == CallFrame || kind == CloseFrame);
        check(frame.size() <= 9 + MaxPayload);
        sent.skip(4); // the procedure code or the process handle
        const std::uint32_t subCode = sent.u32();
        if (kind == OpenFrame) {
            nwc::ByteReader answer(reply);
            const std::int32_t process = answer.i32();
            check(answer.atEnd() && process > 0);
            opened.push_back(process);
        } else if (kind == CloseFrame) {
            check(frame.size() == 5 && reply == QByteArray(4, '\0'));
        } else if (subCode == SteppedProcedure::StatusCall) {
            check(reply.size() == SteppedProcedure::StatusSize);
            check(std::uint8_t(reply.at(0)) <= 3);
        } else if (subCode == SteppedProcedure::AnswerCall) {
            check(frame.size() == 11 && reply == QByteArray(1, '\0'));
        } else {
            check(frame.size() == 13 && reply.size() <= MaxPayload);
        }
    }
    return 0;
}
