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
    // Sends request to the extension and answers its reply, at most replyCapacity bytes; a
    // module whose reply would be longer fails the request with cc::BufferTooSmall.
    virtual Completion request(ConnHandle handle, std::uint32_t extensionId,
                               const QByteArray &request, std::uint16_t replyCapacity,
                               QByteArray &reply) = 0;
};

} // namespace nwc
