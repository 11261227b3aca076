#pragma once
// A server's connection table written by a test: the server-connections facet of the client
// answered from the tables below, and what the library asked of it recorded. A call the tables
// say nothing about fails (BadStationNumber for a connection, RequesterFailure for the scans
// the connection listings do not use). Main thread only, like a test body.

#include "nwclient/CompletionCodes.h"
#include "nwclient/ServerConnections.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <optional>

class TableServerConnections final : public nwc::ServerConnections
{
public:
    struct Connection
    {
        nwc::Completion infoResult = nwc::cc::Success;
        nwc::ConnectionInformation info;
        nwc::Completion userInfoResult = nwc::cc::Success;
        std::optional<nwc::NetAddress> address; // none: the address query fails
        nwc::Completion clearResult = nwc::cc::Success;
    };

    // The highest connection number; none: the server-information query fails.
    std::optional<std::uint16_t> maxConnections = 0;
    QMap<std::uint32_t, Connection> connections;
    QMap<nwc::ObjectId, QList<std::uint32_t>> ndsObjectConnections;
    QMap<QByteArray, QList<std::uint16_t>> binderyObjectConnections;
    // The connections using a file, one per call: the last one comes with the iteration handle
    // 0xFFFF.
    QList<nwc::FileUserEntry> fileUsers;

    // What was asked.
    QList<std::uint32_t> cleared;
    QList<nwc::OemString> fileScanPaths;
    int fileScanCalls = 0;
    int informationCalls = 0;
    struct Broadcast
    {
        nwc::OemString message;
        QList<std::uint32_t> numbers;
        bool console = false;
    };
    QList<Broadcast> broadcasts;

    // An address record: IP (type 11) or IPX (type 0).
    static nwc::NetAddress IpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                     std::uint8_t d);
    static nwc::NetAddress IpxAddress(std::uint32_t network, std::uint64_t node);

    nwc::Completion getServerInformation(nwc::ConnHandle, nwc::ServerInformation &info) override;
    nwc::Completion getNetworkSerialNumber(nwc::ConnHandle, std::uint32_t &) override
    {
        return nwc::cc::NoMoreOrHardware;
    }
    nwc::Completion getConnectionInformation(nwc::ConnHandle, std::uint32_t number,
                                             nwc::ConnectionInformation &info) override;
    nwc::Completion getUserInformation(nwc::ConnHandle, std::uint32_t number) override;
    nwc::Completion getConnectionUsage(nwc::ConnHandle, std::uint32_t number,
                                       nwc::ConnectionUsage &usage) override;
    nwc::Completion getNetworkAddress(nwc::ConnHandle, std::uint32_t number,
                                      nwc::NetAddress &address) override;
    nwc::Completion getNdsObjectConnections(nwc::ConnHandle, nwc::ObjectId id,
                                            std::uint32_t searchStart,
                                            QList<std::uint32_t> &numbers) override;
    nwc::Completion getBinderyObjectConnections(nwc::ConnHandle, const nwc::OemString &name,
                                                std::uint16_t type, std::uint32_t maxCount,
                                                QList<std::uint16_t> &numbers) override;
    nwc::Completion scanConnectionsUsingFile(nwc::ConnHandle, nwc::DirHandle,
                                             const nwc::OemString &path, std::uint16_t &iteration,
                                             nwc::FileUserEntry &entry) override;
    nwc::Completion clearConnection(nwc::ConnHandle, std::uint32_t number) override;
    nwc::Completion sendConsoleBroadcast(nwc::ConnHandle, const nwc::OemString &message,
                                         const QList<std::uint32_t> &numbers) override;
    nwc::Completion sendBroadcastMessage(nwc::ConnHandle, const nwc::OemString &message,
                                         const QList<std::uint32_t> &numbers,
                                         QList<std::uint8_t> &results) override;
    nwc::Completion scanOpenFiles(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                  nwc::OpenFileEntry &) override;
    nwc::Completion scanLogicalLocks(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                     nwc::LogicalLockEntry &) override;
    nwc::Completion scanSemaphores(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                   nwc::SemaphoreEntry &) override;
    nwc::Completion scanConnectionFileLocks(nwc::ConnHandle, std::uint32_t, nwc::DirHandle,
                                            const nwc::OemString &, std::uint8_t, std::uint16_t &,
                                            nwc::PhysicalLockEntry &) override;
    nwc::Completion scanFileLocks(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &,
                                  std::uint8_t, std::uint16_t &, nwc::FilePhysicalLocks &) override;
    nwc::Completion getPathFromDirEntry(nwc::ConnHandle, std::uint8_t, std::uint32_t, std::uint8_t,
                                        QByteArray &) override;
};
