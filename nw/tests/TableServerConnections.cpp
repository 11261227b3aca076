/*
 * Answers the server connection calls from tables a test fills in, ignoring the connection handle.
 * Lookups find a row by connection number, object id or name and return the data or the completion
 * code stored for it; a key with no row fails. Clears and broadcasts are only recorded and change
 * no table, so a cleared connection still answers afterwards. Scans of open files, locks and
 * semaphores have no table and fail at once.
 */
#include "TableServerConnections.h"

using nwc::Completion;

// The four parts fill bytes 0 to 3 in reading order and byte 12 holds the address type; the rest
// stays zero. IpAddress(10, 0, 0, 5) thus starts 10, 0, 0, 5.
nwc::NetAddress TableServerConnections::IpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                                  std::uint8_t d)
{
    nwc::NetAddress address{};
    address[0] = a;
    address[1] = b;
    address[2] = c;
    address[3] = d;
    address[12] = nwc::AddressTypeIp;
    return address;
}

nwc::NetAddress TableServerConnections::IpxAddress(std::uint32_t network, std::uint64_t node)
{
    nwc::NetAddress address{};
    // The highest byte goes first: the shifts run 24, 16, 8, 0, so network 0x01020304 becomes
    // bytes 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i)
        address[i] = std::uint8_t(network >> (8 * (3 - i)));
    // The same order over six bytes, with shifts from 40 down to 0. Only the low 48 bits of node
    // are used; higher bits are dropped.
    for (int i = 0; i < 6; ++i)
        address[4 + i] = std::uint8_t(node >> (8 * (5 - i)));
    address[10] = 0x40;
    address[11] = 0x03;
    return address;
}

Completion TableServerConnections::getServerInformation(nwc::ConnHandle,
                                                        nwc::ServerInformation &info)
{
    // A test that sets no maximum gets a failing call, not a server with zero connections.
    if (!maxConnections)
        return nwc::cc::RequesterFailure;
    info = {};
    info.maxConnections = *maxConnections;
    return nwc::cc::Success;
}

Completion TableServerConnections::getConnectionInformation(nwc::ConnHandle, std::uint32_t number,
                                                            nwc::ConnectionInformation &info)
{
    // Counted before the lookup, so questions about unknown numbers show up in the total as well.
    ++informationCalls;
    const auto it = connections.constFind(number);
    if (it == connections.constEnd())
        return nwc::cc::BadStationNumber;
    // The data is copied even when infoResult is a failure, so a test can check that the caller
    // goes by the code and not by a filled structure.
    info = it->info;
    return it->infoResult;
}

Completion TableServerConnections::getUserInformation(nwc::ConnHandle, std::uint32_t number)
{
    const auto it = connections.constFind(number);
    return it == connections.constEnd() ? nwc::cc::BadStationNumber : it->userInfoResult;
}

Completion TableServerConnections::getConnectionUsage(nwc::ConnHandle, std::uint32_t number,
                                                      nwc::ConnectionUsage &usage)
{
    const auto it = connections.constFind(number);
    if (it == connections.constEnd())
        return nwc::cc::BadStationNumber;
    // Shares userInfoResult with getUserInformation, so both agree about a connection. On failure
    // usage is left as the caller had it.
    if (it->userInfoResult == nwc::cc::Success)
        usage = nwc::ConnectionUsage{};
    return it->userInfoResult;
}

Completion TableServerConnections::getNetworkAddress(nwc::ConnHandle, std::uint32_t number,
                                                     nwc::NetAddress &address)
{
    const auto it = connections.constFind(number);
    // An unknown number and a row without an address give the same code, so the caller cannot tell
    // them apart.
    if (it == connections.constEnd() || !it->address)
        return nwc::cc::BadStationNumber;
    address = *it->address;
    return nwc::cc::Success;
}

Completion TableServerConnections::getNdsObjectConnections(nwc::ConnHandle, nwc::ObjectId id,
                                                           std::uint32_t,
                                                           QList<std::uint32_t> &numbers)
{
    // An id stored with an empty list succeeds with no numbers, while an id that is not stored
    // fails and leaves numbers untouched.
    const auto it = ndsObjectConnections.constFind(id);
    if (it == ndsObjectConnections.constEnd())
        return nwc::cc::NoSuchObject;
    numbers = *it;
    return nwc::cc::Success;
}

Completion TableServerConnections::getBinderyObjectConnections(nwc::ConnHandle,
                                                               const nwc::OemString &name,
                                                               std::uint16_t, std::uint32_t,
                                                               QList<std::uint16_t> &numbers)
{
    // The name alone is the key. The object type is ignored, so a user and a group of the same
    // name share one row.
    const auto it = binderyObjectConnections.constFind(name);
    if (it == binderyObjectConnections.constEnd())
        return nwc::cc::NoSuchObject;
    numbers = *it;
    return nwc::cc::Success;
}

Completion TableServerConnections::scanConnectionsUsingFile(nwc::ConnHandle, nwc::DirHandle,
                                                            const nwc::OemString &path,
                                                            std::uint16_t &iteration,
                                                            nwc::FileUserEntry &entry)
{
    ++fileScanCalls;
    fileScanPaths.append(path);
    // The iteration is an index into fileUsers, so an empty list ends the scan on its first call.
    if (iteration == nwc::IterationEnd || iteration >= fileUsers.size())
        return nwc::cc::NoMoreOrHardware;
    entry = fileUsers.at(iteration);
    // The last entry comes back with Success and the end mark together. With three users the
    // iteration goes 0, 1, 2, then IterationEnd, so a caller must use the entry before it looks at
    // the mark.
    const bool last = iteration + 1 == fileUsers.size();
    iteration = last ? nwc::IterationEnd : std::uint16_t(iteration + 1);
    return nwc::cc::Success;
}

Completion TableServerConnections::clearConnection(nwc::ConnHandle, std::uint32_t number)
{
    // Recorded before the lookup, so attempts that fail or name an unknown connection are listed
    // too.
    cleared.append(number);
    const auto it = connections.constFind(number);
    return it == connections.constEnd() ? nwc::cc::BadStationNumber : it->clearResult;
}

Completion TableServerConnections::sendConsoleBroadcast(nwc::ConnHandle,
                                                        const nwc::OemString &message,
                                                        const QList<std::uint32_t> &numbers)
{
    // The last field tells the two kinds of sending apart: true for a console broadcast, false for
    // a message from sendBroadcastMessage.
    broadcasts.append({message, numbers, true});
    return nwc::cc::Success;
}

Completion TableServerConnections::sendBroadcastMessage(nwc::ConnHandle,
                                                        const nwc::OemString &message,
                                                        const QList<std::uint32_t> &numbers,
                                                        QList<std::uint8_t> &results)
{
    broadcasts.append({message, numbers, false});
    // The results line up with numbers by position, one zero for each receiver, and replace
    // whatever the caller's list held.
    results = QList<std::uint8_t>(numbers.size(), 0);
    return nwc::cc::Success;
}

// This and the scans below return RequesterFailure, not the NoMoreOrHardware that ends a file
// scan, and touch neither the iteration nor the entry.
Completion TableServerConnections::scanOpenFiles(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                                 nwc::OpenFileEntry &)
{
    return nwc::cc::RequesterFailure;
}

Completion TableServerConnections::scanLogicalLocks(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                                    nwc::LogicalLockEntry &)
{
    return nwc::cc::RequesterFailure;
}

Completion TableServerConnections::scanSemaphores(nwc::ConnHandle, std::uint32_t, std::uint16_t &,
                                                  nwc::SemaphoreEntry &)
{
    return nwc::cc::RequesterFailure;
}

Completion TableServerConnections::scanConnectionFileLocks(nwc::ConnHandle, std::uint32_t,
                                                           nwc::DirHandle, const nwc::OemString &,
                                                           std::uint8_t, std::uint16_t &,
                                                           nwc::PhysicalLockEntry &)
{
    return nwc::cc::RequesterFailure;
}

Completion TableServerConnections::scanFileLocks(nwc::ConnHandle, nwc::DirHandle,
                                                 const nwc::OemString &, std::uint8_t,
                                                 std::uint16_t &, nwc::FilePhysicalLocks &)
{
    return nwc::cc::RequesterFailure;
}

Completion TableServerConnections::getPathFromDirEntry(nwc::ConnHandle, std::uint8_t, std::uint32_t,
                                                       std::uint8_t, QByteArray &)
{
    return nwc::cc::RequesterFailure;
}
