#pragma once
// Connections facet: the workstation's connection table, handles, attach and information.
// Any thread may call any member.

#include "nwclient/Types.h"

namespace nwc {

// Arguments of the open calls, as the client takes them.
constexpr std::uint32_t OpenStateOpen = 1;     // open, do not only look up
constexpr std::uint32_t NameFormatBindery = 2; // the name is a bindery (server) name
constexpr std::uint32_t TransportAny = 0x8000;

// Information levels of getConnInfo: level 1 for listing, level 2 adds the server's version.
constexpr std::uint32_t InfoLevel1 = 1;
constexpr std::uint32_t InfoLevel2 = 2;

// The connection record the client fills for a reference or a handle.
struct ClientConnInfo
{
    std::uint32_t authenticationState = 0; // 0: not authenticated (attached only)
    ConnRef connRef = 0;
    OemString treeName;                 // padded with '_' to 32 characters; empty: bindery
    std::uint32_t connectionNumber = 0; // number of this connection on the server
    ObjectId userId = 0;                // object id of the logged-in user (0 if none)
    OemString serverName;               // at most 48 characters
    std::uint32_t ndsState = 0;         // nonzero: an NDS connection
    std::uint32_t majorVersion = 0;     // filled at level 2 only
    std::uint32_t minorVersion = 0;     // as the client reports it: 4.10 -> 10, 4.1 -> 1
};

// Single items of the per-reference and per-handle information queries.
enum class ConnInfoItem : std::uint32_t {
    AuthenticationState = 1, // number
    TreeName = 4,            // text, padded with '_'
    ServerName = 7,          // text, at most 48 characters
    NdsState = 8,            // number, nonzero = NDS
};

struct ConnInfoValue
{
    std::uint32_t number = 0;
    OemString text;
};

class Connections
{
public:
    virtual ~Connections();

    // Start and end the client interface for this process.
    virtual Completion initialize() = 0;
    virtual Completion terminate() = 0;

    virtual Completion openConnByReference(ConnRef ref, std::uint32_t openState,
                                           std::uint32_t reserved, ConnHandle &handle) = 0;
    virtual Completion closeConnHandle(ConnHandle handle) = 0;

    // Walks the table: start with iterator 0; a nonzero result ends the scan.
    virtual Completion scanConnRefs(std::uint32_t &iterator, ConnRef &ref) = 0;
    virtual Completion getPrimaryConnRef(ConnRef &ref) = 0;

    virtual Completion getConnInfo(ConnRef ref, std::uint32_t level, ClientConnInfo &info) = 0;
    virtual Completion getConnHandleInfo(ConnHandle handle, std::uint32_t level,
                                         ClientConnInfo &info) = 0;
    virtual Completion getConnInfoItem(ConnRef ref, ConnInfoItem item, ConnInfoValue &value) = 0;
    virtual Completion getConnHandleInfoItem(ConnHandle handle, ConnInfoItem item,
                                             ConnInfoValue &value) = 0;

    // Attaches to (or finds the existing connection to) a server by name. startHandle names a
    // connection through which to resolve the name, 0 for any.
    virtual Completion openConnByName(ConnHandle startHandle, const OemString &name,
                                      std::uint32_t nameFormat, std::uint32_t openState,
                                      std::uint32_t transport, ConnHandle &handle) = 0;
    // Keeps the connection in the table after its last handle is closed.
    virtual Completion makeConnectionPermanent(ConnHandle handle) = 0;

    // Whether the user logged in on the handle's connection is a console operator of its
    // server: 0 when so, NoConsoleRights when not (also before a login); InvalidConnection for
    // a handle that is not open.
    virtual Completion checkConsolePrivileges(ConnHandle handle) = 0;
};

} // namespace nwc
