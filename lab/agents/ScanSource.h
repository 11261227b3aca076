#pragma once
// What the agent's scans of a server's open files and active connections read: the server's
// connection table and the files its connections hold open, as plain records, and the names
// of the users logged in on them. A scan takes one snapshot through a ScanSource when its walk
// starts and works on that alone, so that its pages never mix two states of the server.
//
// The source is a function, so that a test hands a scan exactly the tables it wants; the
// default one reads the lab's server (its connection table, the open files it keeps, its
// bindery and directory). Any thread may call the source; the scans call it from the engine's
// runner, one call per scan.

#include "lab/server/Module.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <array>
#include <cstdint>
#include <functional>

namespace lab::agents {

// Bits of ScanConnection::status.
constexpr std::uint8_t ConnLicensed = 0x01; // the connection holds one of the server's licenses

// One connection of a server's table.
struct ScanConnection
{
    std::uint32_t number = 0;
    std::uint8_t status = 0;
    std::array<std::uint8_t, 14> address = {}; // the network address record, as nwc::NetAddress
    nwc::ObjectId userId = 0;                  // 0: nobody logged in
    std::uint16_t objectType = 0;
    std::uint64_t bytesRead = 0;    // the server keeps 48 bits and wraps
    std::uint64_t bytesWritten = 0; // likewise
    std::uint32_t requests = 0;
    std::uint32_t inactiveMinutes = 0; // replies carry at most 0xFFFF
    std::uint32_t openFiles = 0;       // likewise

    bool licensed() const { return (status & ConnLicensed) != 0; }
};

// One file a connection holds open; a file open on several connections comes once for each.
struct ScanOpenFile
{
    std::uint32_t connection = 0; // 0: the server itself
    QByteArray dosPath;           // OEM, "VOL:DIR\FILE" in DOS names
    QByteArray longPath;          // OEM, the same in long names; empty where there are none
};

// What a scan asks its source for.
struct ScanQuery
{
    server::RequestContext request; // the server, and the lab when one stands behind it
    bool openFiles = false;         // the open files
    bool connections = false;       // the connections and the names of their users
    // OEM; on an NDS server the users' names are given relative to it ("[Root]" or empty:
    // full names), as a workstation whose current context it is would write them.
    QByteArray nameContext;
};

struct ScanTables
{
    bool nds = false; // userNames relative to the name context; bindery names otherwise
    QList<ScanConnection> connections;
    QList<ScanOpenFile> openFiles;
    // OEM, for the users of the connections; an id missing, or named by an empty text, is one
    // the server cannot name.
    QHash<nwc::ObjectId, QByteArray> userNames;
};

// Fills tables with what the query asks of the request's server; Success, or the code the scan
// fails with (a failed source gives no part of the tables to the scan).
using ScanSource = std::function<nwc::Completion(const ScanQuery &query, ScanTables &tables)>;

// Reads the lab's server, after moving its stations on to the present moment: its connection
// table as the server keeps it (licence, address, traffic, inactive minutes, open files), the
// files its connections hold open (the server's own included) with their DOS and long paths,
// and the users' names from the server's bindery, or its tree on an NDS server.
// InvalidConnection for a server that is gone, IoError when the store fails, NoMoreOrHardware
// without a lab.
nwc::Completion readLabTables(const ScanQuery &query, ScanTables &tables);

} // namespace lab::agents
