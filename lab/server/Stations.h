#pragma once
// A server's connection table as the server itself keeps it: each connection's network address,
// counters, licence and message mailbox; the files connections hold open with what the server
// tells of each open, their logical locks, semaphores and physical record locks; clearing a
// connection. Connection 0 is the server itself: it has no row, holds its own open files, and
// can never be cleared. Every function runs inside a transaction that its caller holds; those
// that change something need a write transaction.
//
// The plain listings (rows(), allOpenFiles()) are what an agent procedure that scans a
// server's connections or open files reads.

#include "lab/server/FileSystem.h"
#include "lab/server/Servers.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <array>
#include <cstdint>
#include <optional>

namespace lab::server::stations {

// The 14-byte address record: network (4; for IP the address), node (6), socket (2, high byte
// first), address type (2, low byte first: 0 IPX, 11 IP).
using NetAddress = std::array<std::uint8_t, 14>;
constexpr std::uint16_t AddressTypeIpx = 0;
constexpr std::uint16_t AddressTypeIp = 11;
NetAddress ipxAddress(std::uint32_t network, std::uint64_t node, std::uint16_t socket);
NetAddress ipAddress(std::uint32_t ipv4, std::uint16_t port);
// "0000C0DE:00001B2C3D4E" or "10.1.2.3", as the suite shows an address.
QString addressText(const NetAddress &address);

// One connection of a server's table, with what the server counts for it.
struct Row
{
    std::uint32_t number = 0;
    bool loggedIn = false; // an object is authenticated on it
    bool licensed = false;
    NetAddress address{};
    nwc::ObjectId userId = 0;
    std::uint16_t userType = 0; // bindery type of the user (0x0100), 0 when none
    QString userName;           // bindery form ("BOB"); empty when not logged in
    QString userFullName;       // NDS: typeless full name; bindery: as userName
    std::optional<QDateTime> loginTime;
    std::uint64_t bytesRead = 0; // 48 bits count
    std::uint64_t bytesWritten = 0;
    std::uint32_t requests = 0;
    std::uint32_t inactiveMinutes = 0; // since its last request (or login, or attach)
    std::uint32_t openFiles = 0;       // held open by name, or the count the server keeps, the more
    bool refusesMessages = false;
    bool simulated = false; // a station the live simulation moves
};
// Every connection of the server by number (not the server's own 0); now for inactiveMinutes.
QList<Row> rows(db::Database &db, const servers::Server &server, const QDateTime &now);
std::optional<Row> row(db::Database &db, const servers::Server &server, std::uint32_t number,
                       const QDateTime &now);
// The numbers of the connections an object is logged in on, ascending.
QList<std::uint32_t> connectionsOf(db::Database &db, const servers::Server &server,
                                   nwc::ObjectId object);
// The highest number the server hands out.
std::uint16_t maxConnections(db::Database &db, const servers::Server &server);
void setMaxConnections(db::Database &db, const servers::Server &server,
                       std::optional<std::uint16_t> max);

// Changes of a connection; false when there is no such connection.
bool setAddress(db::Database &db, const servers::Server &server, std::uint32_t number,
                const NetAddress &address);
bool addTraffic(db::Database &db, const servers::Server &server, std::uint32_t number,
                std::uint64_t bytesRead, std::uint64_t bytesWritten, std::uint32_t requests,
                const std::optional<QDateTime> &lastRequest);
// none: licensed once authenticated.
bool setLicensed(db::Database &db, const servers::Server &server, std::uint32_t number,
                 std::optional<bool> licensed);
bool setRefusesMessages(db::Database &db, const servers::Server &server, std::uint32_t number,
                        bool refuses);
bool setSimulated(db::Database &db, const servers::Server &server, std::uint32_t number,
                  bool simulated);

// What a connection's open of a file is.
struct OpenMode
{
    std::uint16_t task = 1;
    std::uint8_t lockType = 0;
    std::uint8_t accessControl = 0x01; // bits: 0 read, 1 write, 2 deny read, 3 deny write
    std::uint8_t lockFlag = 0;         // 0xFE locked, 0xFF shared
    std::uint8_t forkCount = 1;
    std::uint8_t nameSpace = nwc::NsDos; // the name space it was opened in
};
struct OpenFile
{
    std::uint32_t connection = 0;
    OpenMode mode;
    fs::Location location;
    std::uint8_t volumeNumber = 0;
    std::uint32_t dirEntry = 0;      // the entry's number on its volume
    std::uint32_t parentDirBase = 0; // its directory's
    QByteArray name;                 // in mode.nameSpace
    QString dosPath;                 // "SYS:PUBLIC\REPORT~1.TXT"
    QString longPath;                // "SYS:PUBLIC\Report 2001.txt"
};
// Opens a file for a connection (0: the server); throws LabError for no such connection.
void openFile(db::Database &db, const servers::Server &server, std::uint32_t connection,
              const fs::Location &file, const OpenMode &mode);
// The opens of a connection, in the order they were made; entries gone from the disk are
// left out.
QList<OpenFile> openFiles(db::Database &db, const servers::Server &server,
                          std::uint32_t connection);
// Every open file of the server, by connection number (0 first), then in order of opening.
QList<OpenFile> allOpenFiles(db::Database &db, const servers::Server &server);
// The opens of one file, by connection number.
QList<OpenFile> fileUsers(db::Database &db, const fs::Location &file);
// The same for a file of server, read in this transaction already.
QList<OpenFile> fileUsers(db::Database &db, const servers::Server &server,
                          const fs::Location &file);

struct LogicalLock
{
    std::uint16_t task = 1;
    std::uint8_t status = 0x01; // bits 0 exclusive, 1 shareable, 2 logged, 5 TTS, 6 TTS holding
    QByteArray name;            // up to 128 bytes
};
void lock(db::Database &db, const servers::Server &server, std::uint32_t connection,
          const LogicalLock &lock);
bool unlock(db::Database &db, const servers::Server &server, std::uint32_t connection,
            const QByteArray &name);
QList<LogicalLock> logicalLocks(db::Database &db, const servers::Server &server,
                                std::uint32_t connection);

struct Semaphore
{
    QByteArray name;
    int value = 0;               // negative: tasks waiting
    std::uint16_t openCount = 0; // connections that have it open
    std::uint16_t task = 0;      // of the connection asked about
};
// Opens (or makes with value) a semaphore for a connection; an open semaphore keeps its value.
void openSemaphore(db::Database &db, const servers::Server &server, std::uint32_t connection,
                   const QByteArray &name, int value, std::uint16_t task = 1);
bool closeSemaphore(db::Database &db, const servers::Server &server, std::uint32_t connection,
                    const QByteArray &name);
void setSemaphoreValue(db::Database &db, const servers::Server &server, const QByteArray &name,
                       int value);
QList<Semaphore> semaphores(db::Database &db, const servers::Server &server,
                            std::uint32_t connection);

struct RecordLock
{
    std::uint32_t connection = 0;
    std::uint16_t task = 1;
    std::uint8_t lockType = 0x01; // bits 0 exclusive, 1 shareable, 2 logged, 6 TTS
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};
void lockRecord(db::Database &db, const servers::Server &server, const fs::Location &file,
                const RecordLock &lock);
// The record locks of a file (of every connection when connection is none), by connection
// number, then in order of locking.
QList<RecordLock> recordLocks(db::Database &db, const fs::Location &file,
                              std::optional<std::uint32_t> connection = std::nullopt);

// A message a station got.
struct Message
{
    std::uint32_t connection = 0;
    QDateTime time;
    bool fromConsole = false;
    QByteArray text;
};
enum class Delivery : std::uint8_t { Delivered = 0x00, Refused = 0xFC, NoConnection = 0xFD };
Delivery deliver(db::Database &db, const servers::Server &server, std::uint32_t connection,
                 const QByteArray &text, bool fromConsole, const QDateTime &now);
// The messages of a connection (of every connection when none), oldest first.
QList<Message> messages(db::Database &db, const servers::Server &server,
                        std::optional<std::uint32_t> connection = std::nullopt);

// Clears a connection: its files close, its locks and semaphores go and its number is free.
// False for 0 and for a number not in use.
bool clear(db::Database &db, const servers::Server &server, std::uint32_t number);

// The path of an entry of a volume (by number) from its root, in a name space: components, each
// a length byte and its bytes. none when there is no such entry, it has no name there, or the
// path would be longer than 255 bytes.
std::optional<QByteArray> pathComponents(db::Database &db, const fs::Volume &volume,
                                         std::uint32_t dirEntry, std::uint8_t nameSpace);

} // namespace lab::server::stations
