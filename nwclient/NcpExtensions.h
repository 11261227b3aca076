#pragma once
// NCP extensions facet: the named request channels that modules on a server register, and the
// requests sent through them. Any thread may call any member.

#include "nwclient/Types.h"

namespace nwc {

struct NcpExtensionInfo
{
    std::uint32_t id = 0;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint8_t revision = 0;
};

class NcpExtensions
{
public:
    virtual ~NcpExtensions();

    // Looks an extension up by its registered name (exact, case-sensitive) on the server of
    // handle; a name no module has registered answers cc::NoSuchExtension.
    virtual Completion getExtensionInfoByName(ConnHandle handle, const OemString &name,
                                              NcpExtensionInfo &info) = 0;
    // Sends request to the extension and answers the module's reply in reply. replyCapacity is
    // the room the caller has for it: a longer reply is cut to its first replyCapacity bytes and
    // the request still succeeds, a shorter one comes as long as it is. How long the module
    // meant its reply to be is not told, so a protocol whose replies vary in length says so
    // inside them. A request that fails answers the client's or the module's completion code
    // and an empty reply.
    virtual Completion request(ConnHandle handle, std::uint32_t extensionId,
                               const QByteArray &request, std::uint16_t replyCapacity,
                               QByteArray &reply) = 0;
};

} // namespace nwc
