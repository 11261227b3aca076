/*
 * Declares the lab's implementation of the client library's ServerConnections interface, through
 * which client code asks a simulated server about its connections. The class holds nothing but a
 * reference to the shared State, so the position in a scan lives with the caller and not in the
 * object. Results come back through reference parameters, and the returned completion tells
 * whether they were filled.
 */
#pragma once
// The lab's ServerConnections facet. Any thread may call any member.

#include "lab/client/ClientState.h"

#include <nwclient/ServerConnections.h>

namespace lab::client {

// final, so the overrides here are the last word on each call; a new request needs its declaration
// in nwc::ServerConnections first.
class ServerConnectionsFacet final : public nwc::ServerConnections
{
public:
    // Stores the reference only. The State must outlive the facet.
    explicit ServerConnectionsFacet(State &state) : state_(state) {}

    nwc::Completion getServerInformation(nwc::ConnHandle, nwc::ServerInformation &) override;
    nwc::Completion getNetworkSerialNumber(nwc::ConnHandle, std::uint32_t &serial) override;
    nwc::Completion getConnectionInformation(nwc::ConnHandle, std::uint32_t,
                                             nwc::ConnectionInformation &) override;
    nwc::Completion getUserInformation(nwc::ConnHandle, std::uint32_t) override;
    nwc::Completion getConnectionUsage(nwc::ConnHandle, std::uint32_t,
                                       nwc::ConnectionUsage &) override;
    nwc::Completion getNetworkAddress(nwc::ConnHandle, std::uint32_t, nwc::NetAddress &) override;
    nwc::Completion getNdsObjectConnections(nwc::ConnHandle, nwc::ObjectId, std::uint32_t,
                                            QList<std::uint32_t> &) override;
    nwc::Completion getBinderyObjectConnections(nwc::ConnHandle, const nwc::OemString &,
                                                std::uint16_t, std::uint32_t,
                                                QList<std::uint16_t> &) override;
    // The std::uint16_t reference is the scan position: start with 0 and pass the same variable
    // again until the call answers NoMoreOrHardware.
    nwc::Completion scanConnectionsUsingFile(nwc::ConnHandle, nwc::DirHandle,
                                             const nwc::OemString &, std::uint16_t &,
                                             nwc::FileUserEntry &) override;
    nwc::Completion clearConnection(nwc::ConnHandle, std::uint32_t) override;
    nwc::Completion sendConsoleBroadcast(nwc::ConnHandle, const nwc::OemString &,
                                         const QList<std::uint32_t> &) override;
    nwc::Completion sendBroadcastMessage(nwc::ConnHandle, const nwc::OemString &,
                                         const QList<std::uint32_t> &,
                                         QList<std::uint8_t> &) override;
    nwc::Completion scanOpenFiles(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                  nwc::OpenFileEntry &) override;
    nwc::Completion scanLogicalLocks(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                     nwc::LogicalLockEntry &) override;
    nwc::Completion scanSemaphores(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                   nwc::SemaphoreEntry &) override;
    nwc::Completion scanConnectionFileLocks(nwc::ConnHandle, std::uint32_t, nwc::DirHandle,
                                            const nwc::OemString &, std::uint8_t, std::uint16_t &,
                                            nwc::PhysicalLockEntry &) override;
    // Unlike the other scans this one fills a page of locks, and the reply's nextRequest tells
    // where the next page begins.
    nwc::Completion scanFileLocks(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &,
                                  std::uint8_t, std::uint16_t &, nwc::FilePhysicalLocks &) override;
    nwc::Completion getPathFromDirEntry(nwc::ConnHandle, std::uint8_t, std::uint32_t, std::uint8_t,
                                        QByteArray &) override;

private:
    // Not owned. Gives access to the lab, its clock and the transaction helpers that each request
    // runs through.
    State &state_;
};

} // namespace lab::client
