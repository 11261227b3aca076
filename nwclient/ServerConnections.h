#pragma once
// Server connections facet: what a server tells a workstation about its own connection table:
// its size, who holds each connection and from which address, which files each connection has
// open, the locks and semaphores it holds; and what a workstation may do to the table: clear a
// connection, send messages. Every call works on the server of the handle. Any thread may call
// any member.
//
// Scans are iterative: the caller keeps a 16-bit iteration handle that starts at 0 and hands
// back what each answer left in it. Every entry comes with a handle other than 0xFFFF; after the
// last entry the next call answers NoMoreOrHardware (0x89FF), and so does a call with 0xFFFF.
// (A client may also end a scan with a successful answer that sets the handle to 0xFFFF and
// fills no entry; callers stop there too and use nothing of that answer.)

#include "nwclient/Types.h"
#include "nwclient/Volumes.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <array>
#include <cstdint>
#include <optional>

namespace nwc {

constexpr std::uint16_t IterationEnd = 0xFFFF;

// What the server-information query answers (the fields the suite reads).
struct ServerInformation
{
    OemString serverName;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;    // 4.11 -> 11
    std::uint16_t maxConnections = 0; // the highest connection number the server hands out
    std::uint16_t connectionsInUse = 0;
    std::uint16_t maxVolumes = 0;
    std::uint8_t revision = 0; // of the operating system
    std::uint8_t sftLevel = 0; // system fault tolerance: 2 mirrored disks, 3 a mirrored server
    std::uint8_t ttsLevel = 0; // transaction tracking: 1 installed
};

// Who holds a connection. An unused number answers BadStationNumber (0x89FD); a connection
// that is attached but not logged in answers Success with objectId 0 and an empty name.
struct ConnectionInformation
{
    ObjectId objectId = 0;
    std::uint16_t objectType = 0;
    OemString objectName;
    std::optional<QDateTime> loginTime; // UTC
};

// What the server counts for a licensed connection (the figures of its user information).
struct ConnectionUsage
{
    std::uint16_t openFiles = 0;
    std::uint64_t bytesRead = 0;    // 48-bit counter: bytes the server received from it
    std::uint64_t bytesWritten = 0; // 48-bit counter: bytes the server sent to it
    std::uint32_t requests = 0;
};

// The 14-byte network address record of a connection: network number (4 bytes; for IP the
// four bytes of the address), node (6), socket (2, high byte first), address type (2, low
// byte first; 11 = IP, 0 = IPX). All zero for the server's own connection.
using NetAddress = std::array<std::uint8_t, 14>;
constexpr std::uint16_t AddressTypeIp = 11;

// One open file of a connection.
struct OpenFileEntry
{
    std::uint16_t taskNumber = 0;
    std::uint8_t lockType = 0;
    std::uint8_t accessControl = 0; // bits 0 read, 1 write, 2 deny read, 3 deny write,
                                    // 4 detached, 5 TTS holding detach, 6 TTS holding open
    std::uint8_t lockFlag = 0;      // 0xFE locked, 0xFF shared, else none
    std::uint8_t volumeNumber = 0;
    std::uint32_t parentDirBase = 0;
    std::uint32_t dirEntry = 0; // the entry's number on its volume
    std::uint8_t forkCount = 0;
    std::uint8_t nameSpace = 0;
    OemString name; // at most 255 bytes, in the entry's name space
};

// One connection that has a file open.
struct FileUserEntry
{
    std::uint16_t connectionNumber = 0;
    std::uint16_t taskNumber = 0;
    std::uint8_t lockType = 0;
    std::uint8_t accessControl = 0;
    std::uint8_t lockFlag = 0;
};

struct LogicalLockEntry
{
    std::uint16_t taskNumber = 0;
    std::uint8_t lockStatus = 0; // bits 0 exclusive, 1 shareable, 2 logged, 5 TTS, 6 TTS holding
    OemString name;              // at most 128 bytes
};

struct SemaphoreEntry
{
    std::uint16_t openCount = 0;
    std::uint16_t value = 0; // a negative value (tasks waiting) as its 16-bit pattern
    std::uint16_t taskNumber = 0;
    OemString name; // at most 128 bytes
};

// A physical (record) lock of one connection on one file.
struct PhysicalLockEntry
{
    std::uint16_t taskNumber = 0;
    std::uint8_t lockType = 0;
    std::uint32_t recordStart = 0;
    std::uint32_t recordEnd = 0;
};

// A physical lock on a file, as the scan of a file's locks answers it.
struct FilePhysicalLock
{
    std::uint16_t loggedCount = 0;
    std::uint16_t shareableLockCount = 0;
    std::uint32_t recordStart = 0;
    std::uint32_t recordEnd = 0;
    std::uint16_t connectionNumber = 0;
    std::uint16_t taskNumber = 0;
    std::uint8_t lockType = 0;
};

// One reply of the scan of a file's physical locks: up to 32 records and the handle of the next
// request (0xFFFF: none).
struct FilePhysicalLocks
{
    std::uint16_t nextRequest = 0;
    QList<FilePhysicalLock> records;
};

class ServerConnections
{
public:
    virtual ~ServerConnections();

    virtual Completion getServerInformation(ConnHandle handle, ServerInformation &info) = 0;
    // The server's serial number as its reply carries it: the wire's bytes read as a number of
    // this machine, so that the number itself is that value with its byte order swapped.
    virtual Completion getNetworkSerialNumber(ConnHandle handle, std::uint32_t &serial) = 0;
    virtual Completion getConnectionInformation(ConnHandle handle, std::uint32_t number,
                                                ConnectionInformation &info) = 0;
    // Whether the server will tell about the user of a connection: Success for a licensed
    // connection; NoConsoleRights (0x89C6) when the caller is not a console operator;
    // BadStationNumber for an unused number or a connection that is not licensed.
    virtual Completion getUserInformation(ConnHandle handle, std::uint32_t number) = 0;
    // The same query with the figures it answers; usage is filled only on Success.
    virtual Completion getConnectionUsage(ConnHandle handle, std::uint32_t number,
                                          ConnectionUsage &usage) = 0;
    virtual Completion getNetworkAddress(ConnHandle handle, std::uint32_t number,
                                         NetAddress &address) = 0;
    // The connections of an NDS object from searchStart on, at most 126; of a bindery object
    // by name and type, at most maxCount.
    virtual Completion getNdsObjectConnections(ConnHandle handle, ObjectId id,
                                               std::uint32_t searchStart,
                                               QList<std::uint32_t> &numbers) = 0;
    virtual Completion getBinderyObjectConnections(ConnHandle handle, const OemString &name,
                                                   std::uint16_t type, std::uint32_t maxCount,
                                                   QList<std::uint16_t> &numbers) = 0;
    // The connections that have the file at path (relative to dirHandle, 0: a full volume
    // path) open, one per call.
    virtual Completion scanConnectionsUsingFile(ConnHandle handle, DirHandle dirHandle,
                                                const OemString &path, std::uint16_t &iteration,
                                                FileUserEntry &entry) = 0;
    // Closes the connection's files, releases its locks and semaphores and frees its number.
    // NoConsoleRights without console-operator rights; BadStationNumber for number 0 or an
    // unused number.
    virtual Completion clearConnection(ConnHandle handle, std::uint32_t number) = 0;
    // A message from the console to the given connections, or to every station when
    // connections is empty.
    virtual Completion sendConsoleBroadcast(ConnHandle handle, const OemString &message,
                                            const QList<std::uint32_t> &connections) = 0;
    // A message to each connection of numbers; results holds one byte per connection: 0
    // delivered, 0xFC the station does not take messages, 0xFD no such connection.
    virtual Completion sendBroadcastMessage(ConnHandle handle, const OemString &message,
                                            const QList<std::uint32_t> &numbers,
                                            QList<std::uint8_t> &results) = 0;

    virtual Completion scanOpenFiles(ConnHandle handle, std::uint32_t number,
                                     std::uint16_t &iteration, OpenFileEntry &entry) = 0;
    virtual Completion scanLogicalLocks(ConnHandle handle, std::uint32_t number,
                                        std::uint16_t &iteration, LogicalLockEntry &entry) = 0;
    virtual Completion scanSemaphores(ConnHandle handle, std::uint32_t number,
                                      std::uint16_t &iteration, SemaphoreEntry &entry) = 0;
    virtual Completion scanConnectionFileLocks(ConnHandle handle, std::uint32_t number,
                                               DirHandle dirHandle, const OemString &path,
                                               std::uint8_t dataStream, std::uint16_t &iteration,
                                               PhysicalLockEntry &entry) = 0;
    // Up to 32 locks per call; iteration is the previous reply's nextRequest (0 at first) and
    // comes back as this reply's.
    virtual Completion scanFileLocks(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                     std::uint8_t dataStream, std::uint16_t &iteration,
                                     FilePhysicalLocks &reply) = 0;
    // The path of a directory entry in a name space: a sequence of components from the volume
    // root, each a length byte and that many bytes, at most 255 bytes in all. InvalidPath
    // (0x899C) when the entry has no name in that name space.
    virtual Completion getPathFromDirEntry(ConnHandle handle, std::uint8_t volume,
                                           std::uint32_t dirEntry, std::uint8_t nameSpace,
                                           QByteArray &components) = 0;
};

} // namespace nwc
