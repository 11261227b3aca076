#pragma once
// The lab's Connections facet. Any thread may call any member.
//
// A connection that openConnByName attaches is temporary: when this program closes its last
// handle to it (or terminates) it is detached again, unless makeConnectionPermanent kept it
// or a login made it permanent. Only this program's handles count, as the lab knows no
// other program's; a connection that existed already stays as it was. The agents' remote
// processes on a connection end with this program's last handle to it as well.

#include "lab/client/ClientState.h"

#include <nwclient/Connections.h>

namespace lab::client {

class ConnectionsFacet final : public nwc::Connections
{
public:
    explicit ConnectionsFacet(State &state) : state_(state) {}

    nwc::Completion initialize() override;
    nwc::Completion terminate() override;
    nwc::Completion openConnByReference(nwc::ConnRef ref, std::uint32_t openState,
                                        std::uint32_t reserved, nwc::ConnHandle &handle) override;
    nwc::Completion closeConnHandle(nwc::ConnHandle handle) override;
    nwc::Completion scanConnRefs(std::uint32_t &iterator, nwc::ConnRef &ref) override;
    nwc::Completion getPrimaryConnRef(nwc::ConnRef &ref) override;
    nwc::Completion getConnInfo(nwc::ConnRef ref, std::uint32_t level,
                                nwc::ClientConnInfo &info) override;
    nwc::Completion getConnHandleInfo(nwc::ConnHandle handle, std::uint32_t level,
                                      nwc::ClientConnInfo &info) override;
    nwc::Completion getConnInfoItem(nwc::ConnRef ref, nwc::ConnInfoItem item,
                                    nwc::ConnInfoValue &value) override;
    nwc::Completion getConnHandleInfoItem(nwc::ConnHandle handle, nwc::ConnInfoItem item,
                                          nwc::ConnInfoValue &value) override;
    nwc::Completion openConnByName(nwc::ConnHandle startHandle, const nwc::OemString &name,
                                   std::uint32_t nameFormat, std::uint32_t openState,
                                   std::uint32_t transport, nwc::ConnHandle &handle) override;
    nwc::Completion makeConnectionPermanent(nwc::ConnHandle handle) override;
    nwc::Completion checkConsolePrivileges(nwc::ConnHandle handle) override;

private:
    nwc::Completion info(nwc::ConnRef ref, std::uint32_t level, nwc::ClientConnInfo &info);
    nwc::Completion item(nwc::ConnRef ref, nwc::ConnInfoItem item, nwc::ConnInfoValue &value);

    State &state_;
};

} // namespace lab::client
