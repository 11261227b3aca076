#pragma once
// Who is on a server, and acting on the answer: the users logged in and the connections of a
// server, the connections of one user, the address of a connection with its station's
// description; clearing connections and sending messages to users, connections, the users of a
// file or every station; the members of bindery set properties and of groups.
//
// Each operation works on one server, either on a handle the caller holds or on a connection
// reference from which it opens a handle and closes it again on every path. The listings take
// the agent's connection scan (rpMonitor.h) when RP_ScanActive is on and the process opens, the
// client's calls connection number by connection number otherwise.
//
// Threads: the listings, GetConnAddressText and FormatConnAddress run on update threads as well
// as on the main thread. Resolving, clearing and sending run on the main thread only: they may
// show message boxes (through platform::showMessage).

#include "nw/WalkEnd.h"
#include "nwclient/ServerConnections.h"
#include "nwclient/Types.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace nw {

// Kinds of targets: the image indices of the connection tree's nodes.
enum : int {
    tkUser = 5,
    tkAllStations = 8,
    tkConnection = 13,
    tkDirectory = 14,
    tkFile = 15,
};

// A line of a connection listing with its marker: 0 an ordinary connection, 1 one that is not
// logged in or whose user information could not be read; in ListUserConnections the failure
// code of that query.
struct TConnLine
{
    QString Text;
    std::int32_t Marker = 0;
};
using TConnLines = QList<TConnLine>;

// A named object with its id (0 where the source gives none: NDS attribute values).
struct TNamedObject
{
    QString Name;
    nwc::ObjectId Id = 0;
};
using TNamedObjects = QList<TNamedObject>;

// Adds item to a list kept sorted by name without regard to case, unless a name equal in that
// sense is there already. The listings that are sorted are kept so by these.
void AddSortedUnique(TNamedObjects &list, const TNamedObject &item);
void AddSortedUnique(TConnLines &list, const TConnLine &line);

// A caller's worker sets it to ask a long listing to stop; none, or false, means go on.
using TStopFlag = const std::atomic<bool> *;

// The highest connection number of the server (the server-information query); false when the
// query fails.
bool GetMaxConnections(nwc::ConnHandle handle, std::uint32_t &maxConn);

// The listings answer how their walk ended: whole, stopped by stop, or failed half-way (the
// maximum connection number or a connection's information not read, the agent's scan failing
// or handing out less than it counted), never a part passed for the whole. What a listing that
// did not end whole holds is the part it read.
//
// Users logged in to the server: names with their object ids, sorted, each once. On the
// client's road skipUnlicensed leaves out NDS users whose user information cannot be read.
TWalkResult ListLoggedInUsers(nwc::ConnHandle handle, TNamedObjects &list, bool skipUnlicensed,
                              TStopFlag stop = nullptr);
// The same through a handle of ref (failed with the open's code when none opens), keeping
// unlicensed users.
TWalkResult GetLoggedInUserList(nwc::ConnRef ref, TNamedObjects &list);
// The same with NDS names given relative to nameContext (empty: the requester's default)
// rather than to the console's current context, which stays as it is.
TWalkResult GetLoggedInUserList(nwc::ConnRef ref, TNamedObjects &list,
                                const QByteArray &nameContext);
// One line per connection, "%3d: name" with the address part, and its marker.
TWalkResult ListConnections(nwc::ConnHandle handle, TConnLines &list, TStopFlag stop = nullptr);
// One line per connection of the user, always with its number and address.
void ListUserConnections(nwc::ConnHandle handle, TConnLines &list, const QByteArray &userName,
                         nwc::ObjectId userId);

// The address text of a connection with its station's description (see FormatConnAddress);
// when the address cannot be read: "No address available" (with the number when withNumber)
// when always or ShowAddresses, else empty.
QString GetConnAddressText(nwc::ConnHandle handle, std::uint32_t connNo, bool withNumber,
                           bool always);
// The address text of a record ("10.1.2.3 " for IP, "NNNNNNNN:HHHHHHHHHHHH " otherwise, the
// all-zero one "No address available"), empty unless ShowAddresses or always, "%3d: " before
// it when withNumber, and " [description]" after it when the station has one.
void FormatConnAddress(std::uint32_t connNo, bool withNumber, const nwc::NetAddress &address,
                       QString &text, bool always);
// The address text alone, with its trailing blank; the station key is it trimmed.
QString AddressText(const nwc::NetAddress &address);

// The connection numbers of a target of kind tkUser, tkConnection or tkFile, each once; false,
// after the box that tells why where there is one, when it has none. A connection text whose number
// does not read raises Exception.
bool ResolveTargetConnections(nwc::ConnHandle handle, const QString &target, int kind,
                              QList<std::uint32_t> &numbers);

// Members of a bindery set property: each object's name with its id, appended to list.
void ReadBinderySetProperty(nwc::ConnRef ref, const QByteArray &objectName,
                            const QByteArray &propertyName, TNamedObjects &list,
                            std::uint16_t objectType);
// The groups of a user and the members of a group: on an NDS connection the values of the
// attribute ("Group Membership", "Member"), list cleared first and NDS failures swallowed; on a
// bindery connection the set property (GROUPS_I'M_IN, GROUP_MEMBERS), added to list.
void GetGroupMembership(nwc::ConnRef ref, const QByteArray &objectName, TNamedObjects &list);
// The groups of a user named relative to nameContext (empty: the requester's default) rather
// than to the console's current context.
void GetGroupMembership(nwc::ConnRef ref, const QByteArray &objectName, TNamedObjects &list,
                        const QByteArray &nameContext);
void GetGroupMembers(nwc::ConnRef ref, const QByteArray &groupName, TNamedObjects &list);

// Clears every connection of the target; connection 0 is never cleared. Refusals are shown one
// by one and the others still cleared.
void ClearTargetConnections(nwc::ConnRef ref, const QString &target, int kind);
// Clears every connection that has no logged-in object; progress, when given, hears
// "Clearing connection %d" before each and answers false to stop.
using TClearProgress = std::function<bool(const QString &text)>;
void ClearNotLoggedInConnections(nwc::ConnRef ref, const TClearProgress &progress = {});

// Sends the own user name, ": " and text to the target's connections; tkAllStations to every
// station of the server.
void SendBroadcastMessage(nwc::ConnRef ref, const QString &target, const QString &text, int kind);
// One item of a message's recipients: a user by name, or a group whose members get it.
struct TMessageItem
{
    QString Caption;
    bool IsUser = true;
};
// Sends text, as it stands, to every connection of the users and of the groups' members, in
// calls of at most MaxBroadcastConnections connections.
void SendMessageToItems(nwc::ConnRef ref, const QString &text, const QList<TMessageItem> &items);
constexpr qsizetype MaxBroadcastConnections = 62;

} // namespace nw
