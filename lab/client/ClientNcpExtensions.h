#pragma once
// The lab's NcpExtensions facet: extensions are looked up in the lab (what is loaded where is
// shared by every program), and requests are answered by this program's agents runtime.
// Any thread may call any member.

#include "lab/client/ClientState.h"

#include <nwclient/NcpExtensions.h>

namespace lab::client {

class NcpExtensionsFacet final : public nwc::NcpExtensions
{
public:
    explicit NcpExtensionsFacet(State &state) : state_(state) {}

    nwc::Completion getExtensionInfoByName(nwc::ConnHandle handle, const nwc::OemString &name,
                                           nwc::NcpExtensionInfo &info) override;
    nwc::Completion request(nwc::ConnHandle handle, std::uint32_t extensionId,
                            const QByteArray &request, std::uint16_t replyCapacity,
                            QByteArray &reply) override;

private:
    State &state_;
};

} // namespace lab::client
