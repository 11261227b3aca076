#pragma once
// A client in front of a lab world's that sees every NCP extension request go by, so that a test
// can put a fault on each step of an agent's remote process in turn:
//
//   testsupport::AgentWire wire(world);               // in front of world.client()
//   nw::ClientInterfaceScope scope(wire);             // the library talks through it
//   wire.holdProcesses();                             // processes move only in wire.step()
//   nw::ScopedSet sleeper(nw::SetSleeper, [&](auto) { wire.step(); });
//   wire.failRequest(3, nwc::cc::IoError);            // the third request from now fails
//   ... run a walk ...
//   wire.requests();                                  // what went by, and what it answered
//
// Each request is recorded with what it is to the remote-process protocol: an open with its
// procedure, a call with its process's procedure and sub-code, a close. While the lab's
// processes are held, a process moves on only when step() runs it as far as it goes (to its
// end, a failure or a question), so a walk that polls between steps sends the same requests in
// the same order every time. Main thread only, like a test body.

#include "nwclient/Client.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QList>
#include <map>

namespace testsupport {

struct WireRequest
{
    enum class Kind { Open, Call, Close, Other };
    Kind kind = Kind::Other;
    std::uint32_t procedure = 0; // the process's, for opens, calls and closes
    std::uint32_t subCode = 0;   // calls
    std::int32_t process = 0;    // calls and closes; opens: the handle answered
    nwc::Completion answer = 0;
    bool failed = false; // failed by the test, never sent

    bool is(Kind k, std::uint32_t procedureCode, std::uint32_t sub = 0) const
    {
        return kind == k && procedure == procedureCode && (k != Kind::Call || subCode == sub);
    }
};

class AgentWire final : public nwc::Client, private nwc::NcpExtensions
{
public:
    explicit AgentWire(LabWorld &world);

    nwc::Connections &connections() override { return FInner.connections(); }
    nwc::Bindery &bindery() override { return FInner.bindery(); }
    nwc::Nds &nds() override { return FInner.nds(); }
    nwc::NcpExtensions &ncpExtensions() override { return *this; }
    nwc::Volumes &volumes() override { return FInner.volumes(); }
    nwc::Entries &entries() override { return FInner.entries(); }
    nwc::WorkstationFiles &workstationFiles() override { return FInner.workstationFiles(); }
    nwc::ServerManagement &serverManagement() override { return FInner.serverManagement(); }
    nwc::ServerConnections &serverConnections() override { return FInner.serverConnections(); }
    nwc::ServerStatistics &serverStatistics() override { return FInner.serverStatistics(); }
    nwc::LoginUi *loginUi() override { return FInner.loginUi(); }

    // What went by since the last clear(), in order.
    const QList<WireRequest> &requests() const { return FRequests; }
    void clear();
    // The index'th request from now (from 1) is answered code without being sent.
    void failRequest(int index, nwc::Completion code);

    // Holds the lab's processes where they stand; from now on only step() moves them.
    void holdProcesses();
    // Moves every process opened through the wire on as far as it goes.
    void step();

private:
    nwc::Completion getExtensionInfoByName(nwc::ConnHandle handle, const nwc::OemString &name,
                                           nwc::NcpExtensionInfo &info) override;
    nwc::Completion request(nwc::ConnHandle handle, std::uint32_t extensionId,
                            const QByteArray &request, std::uint16_t replyCapacity,
                            QByteArray &reply) override;

    LabWorld &FWorld;
    nwc::Client &FInner;
    QList<WireRequest> FRequests;
    std::map<std::int32_t, std::uint32_t> FProcesses; // handle -> procedure, as opened
    int FFailAt = 0;                                  // requests from now; 0: none
    nwc::Completion FFailCode = 0;
};

} // namespace testsupport
