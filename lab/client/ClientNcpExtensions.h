#pragma once
// The lab's NcpExtensions facet: extensions are looked up in the lab (what is loaded where is
// shared by every program), and requests are answered by this program's agents runtime.
// Where a request goes (its connection, server, extension and the loads there) is read from the
// lab once and kept while nothing is committed to the lab by any program (the store's change
// mark): an unload, a removed extension, a logout or a cleared connection is a commit, and the
// next request reads again. Any thread may call any member.

#include "lab/agents/Runtime.h"
#include "lab/client/ClientState.h"

#include <map>
#include <mutex>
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
    // The route to the extension on the connection as the lab stands at mark, or the code the
    // lab answers instead (InvalidConnection, NoSuchExtension).
    nwc::Completion route(nwc::ConnRef ref, std::uint32_t extensionId, const db::ChangeMark &mark,
                          agents::Route &route);

    struct KnownRoute
    {
        db::ChangeMark mark;
        agents::Route route;
    };

    State &state_;
    std::mutex mutex_; // guards routes_, never held while the lab is read
    // Read at one mark; the first request at another mark forgets them all.
    std::map<std::pair<nwc::ConnRef, std::uint32_t>, KnownRoute> routes_;
};

} // namespace lab::client
