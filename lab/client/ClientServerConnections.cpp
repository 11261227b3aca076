#include "lab/client/ClientServerConnections.h"

// PLACEHOLDER of the contract branch: every call fails until the lab's connection table is
// built behind it.
namespace lab::client {

using nwc::cc::RequesterFailure;

nwc::Completion ServerConnectionsFacet::getServerInformation(nwc::ConnHandle,
                                                             nwc::ServerInformation &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::getConnectionInformation(nwc::ConnHandle, std::uint32_t,
                                                                 nwc::ConnectionInformation &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::getUserInformation(nwc::ConnHandle, std::uint32_t)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::getNetworkAddress(nwc::ConnHandle, std::uint32_t,
                                                          nwc::NetAddress &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::getNdsObjectConnections(nwc::ConnHandle, nwc::ObjectId,
                                                                std::uint32_t,
                                                                QList<std::uint32_t> &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::getBinderyObjectConnections(nwc::ConnHandle,
                                                                    const nwc::OemString &,
                                                                    std::uint16_t, std::uint32_t,
                                                                    QList<std::uint16_t> &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::scanConnectionsUsingFile(nwc::ConnHandle, nwc::DirHandle,
                                                                 const nwc::OemString &,
                                                                 std::uint16_t &,
                                                                 nwc::FileUserEntry &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::clearConnection(nwc::ConnHandle, std::uint32_t)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::sendConsoleBroadcast(nwc::ConnHandle,
                                                             const nwc::OemString &,
                                                             const QList<std::uint32_t> &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::sendBroadcastMessage(nwc::ConnHandle,
                                                             const nwc::OemString &,
                                                             const QList<std::uint32_t> &,
                                                             QList<std::uint8_t> &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::scanOpenFiles(nwc::ConnHandle, std::uint32_t,
                                                      std::uint16_t &, nwc::OpenFileEntry &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::scanLogicalLocks(nwc::ConnHandle, std::uint32_t,
                                                         std::uint16_t &, nwc::LogicalLockEntry &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::scanSemaphores(nwc::ConnHandle, std::uint32_t,
                                                       std::uint16_t &, nwc::SemaphoreEntry &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::scanConnectionFileLocks(nwc::ConnHandle, std::uint32_t,
                                                                nwc::DirHandle,
                                                                const nwc::OemString &,
                                                                std::uint8_t, std::uint16_t &,
                                                                nwc::PhysicalLockEntry &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::scanFileLocks(nwc::ConnHandle, nwc::DirHandle,
                                                      const nwc::OemString &, std::uint8_t,
                                                      std::uint16_t &, nwc::FilePhysicalLocks &)
{
    return RequesterFailure;
}
nwc::Completion ServerConnectionsFacet::getPathFromDirEntry(nwc::ConnHandle, std::uint8_t,
                                                            std::uint32_t, std::uint8_t,
                                                            QByteArray &)
{
    return RequesterFailure;
}

} // namespace lab::client

#include "lab/client/ClientBindery.h"
#include "lab/client/ClientEntries.h"

namespace lab::client {

nwc::Completion BinderyFacet::readPropertyValue(nwc::ConnHandle, const nwc::OemString &,
                                                std::uint16_t, const nwc::OemString &, std::uint8_t,
                                                QByteArray &, bool &, std::uint8_t &)
{
    return nwc::cc::RequesterFailure;
}
nwc::Completion EntriesFacet::renameFile(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &,
                                         std::uint8_t, nwc::DirHandle, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}
nwc::Completion EntriesFacet::renameDirectory(nwc::ConnHandle, nwc::DirHandle,
                                              const nwc::OemString &, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

} // namespace lab::client
