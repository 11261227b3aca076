/*
 * Passes NCP extension requests on to the world's client, noting each and answering a chosen one
 * with a fault instead. request() reads the start of a frame to tell opens, calls and closes
 * apart, and keeps the handles of open processes in FProcesses. step() moves just those processes
 * on, and later calls find their procedure there.
 */
#include "testsupport/AgentWire.h"

#include "nwclient/Bytes.h"

namespace testsupport {

namespace {

constexpr std::uint8_t OpenFrame = 0xDC;
constexpr std::uint8_t CloseFrame = 0xDD;
constexpr std::uint8_t CallFrame = 0xDE;
// More steps than any walk of a test takes; a process stops before them when it ends or asks.
constexpr int AllSteps = 1 << 20;

} // namespace

AgentWire::AgentWire(LabWorld &world) : FWorld(world), FInner(world.client()) {}

void AgentWire::clear()
{
    FRequests.clear();
}

// Counts requests that are no part of the protocol too, but not lookups by name. A new call
// replaces a fault still waiting.
void AgentWire::failRequest(int index, nwc::Completion code)
{
    FFailAt = index;
    FFailCode = code;
}

void AgentWire::holdProcesses()
{
    FWorld.agents().processes().setPace(0);
}

void AgentWire::step()
{
    for (const auto &[handle, procedure] : FProcesses)
        FWorld.agents().advance(handle, AllSteps);
}

nwc::Completion AgentWire::getExtensionInfoByName(nwc::ConnHandle handle,
                                                  const nwc::OemString &name,
                                                  nwc::NcpExtensionInfo &info)
{
    return FInner.ncpExtensions().getExtensionInfoByName(handle, name, info);
}

nwc::Completion AgentWire::request(nwc::ConnHandle handle, std::uint32_t extensionId,
                                   const QByteArray &request, std::uint16_t replyCapacity,
                                   QByteArray &reply)
{
    WireRequest seen;
    nwc::ByteReader frame(request);
    const std::uint8_t kind = frame.u8();
    if (kind == OpenFrame) {
        seen.kind = WireRequest::Kind::Open;
        seen.procedure = frame.u32();
    } else if (kind == CallFrame || kind == CloseFrame) {
        seen.kind = kind == CallFrame ? WireRequest::Kind::Call : WireRequest::Kind::Close;
        seen.process = frame.i32();
        seen.subCode = kind == CallFrame ? frame.u32() : 0;
        const auto known = FProcesses.find(seen.process);
        seen.procedure = known == FProcesses.end() ? 0 : known->second;
    }
    if (!frame.ok())
        seen.kind = WireRequest::Kind::Other;

    // With 3 set, two requests bring the count to 1 and the third to 0, where it stays. The
    // process table is left alone: a close that was never sent leaves its process open.
    if (FFailAt > 0 && --FFailAt == 0) {
        seen.failed = true;
        seen.answer = FFailCode;
        reply.clear();
        FRequests.append(seen);
        return FFailCode;
    }
    seen.answer =
        FInner.ncpExtensions().request(handle, extensionId, request, replyCapacity, reply);
    // A granted open answers the new handle in the reply's first four bytes.
    if (seen.kind == WireRequest::Kind::Open && seen.answer == nwc::cc::Success &&
        reply.size() >= 4) {
        seen.process = nwc::ByteReader(reply).i32();
        FProcesses[seen.process] = seen.procedure;
    }
    // A closed process is gone whatever the close answered.
    if (seen.kind == WireRequest::Kind::Close)
        FProcesses.erase(seen.process);
    FRequests.append(seen);
    return seen.answer;
}

} // namespace testsupport
