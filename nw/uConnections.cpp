/*
 * Answers who is connected to a NetWare server, and acts on the answer by clearing connections or
 * sending them text. A listing first tries the agent's scan through ScanByAgent and, when that
 * gives nothing, walks the connection numbers from 0 to the server's maximum with client calls;
 * both roads end in a TWalkResult. Clearing and messaging by target go through
 * ResolveTargetConnections, which turns a user, connection or file into numbers before anything is
 * done to them. Names and messages are OEM bytes towards the client and QStrings towards the
 * caller, so they are converted on the way in and out.
 */
#include "nw/uConnections.h"

#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/StationList.h"
#include "nw/UConn.h"
#include "nw/rpMonitor.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uNameCache.h"
#include "nw/uVol.h"
#include "nwclient/Bindery.h"
#include "nwclient/Bytes.h"
#include "nwclient/Client.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Nds.h"
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <chrono>

namespace nw {
namespace {

using namespace std::chrono_literals;

// Connections of a bindery object the client is asked for at most.
constexpr std::uint32_t MaxBinderyObjectConnections = 50;
// A file scan takes no more calls than its 16-bit iteration handle has values.
constexpr int MaxFileUserCalls = 0x10000;
// Marks a file-user entry that names no connection; ResolveFile skips such an entry but goes on
// with the scan.
constexpr std::uint16_t NoConnection = 0xFFFF;

// The context string is part of the key under which Qt finds a translation; if it no longer
// matches the catalogue, the texts fall back to the source wording.
QString Tr(const char *text)
{
    return QCoreApplication::translate("uConnections", text);
}

nwc::ServerConnections &ServerConns()
{
    return NWClient().serverConnections();
}

// A null flag counts as not stopped, so callers without a worker, such as GetLoggedInUserList, can
// pass nullptr.
bool Stopped(TStopFlag stop)
{
    return stop != nullptr && stop->load();
}

// Pads the number to three places with blanks, so 7 gives "  7: " and 12 gives " 12: ". Because a
// blank sorts before a digit, the text order that AddSortedUnique keeps is also the number order
// for numbers up to 999.
QString Numbered(std::uint32_t connNo, const QString &text)
{
    return QString::asprintf("%3d: ", int(connNo)) + text;
}

// The agent's connection scan of the handle's server, when RP_ScanActive is on and it opens:
// fetch takes what it found and answers whether every result came. How the scan ended; nothing
// when it did not open and the client's road must be taken.
template <typename Fetch>
std::optional<TWalkResult> ScanByAgent(nwc::ConnHandle handle, TStopFlag stop, Fetch &&fetch)
{
    if (!RP_ScanActive())
        return std::nullopt;
    // On this road the ShowUnlicConns setting decides about unlicensed connections; the
    // skipUnlicensed argument of the user listing does not reach the scan.
    TScanActiveConnsProcess process(ConnRefOfHandle(handle), QString(), ShowUnlicConns(),
                                    &NameCache());
    if (!process.IsOpen())
        return std::nullopt;
    // Once the scan has opened, its outcome is final: a stop or a failure also comes back as a
    // value, so the caller returns it and does not start over on the client's road. The process
    // ends with this function, so fetch has to copy out what it needs.
    return PollAndFetch(process, stop, [&] { return fetch(process); });
}

// The highest connection number, or the code of the query that would not tell it.
nwc::Completion MaxConnections(nwc::ConnHandle handle, std::uint32_t &maxConn)
{
    nwc::ServerInformation info;
    const nwc::Completion rc = ServerConns().getServerInformation(handle, info);
    // On failure maxConn keeps the caller's value, so the code must be checked before the number
    // is used as a loop bound.
    if (rc == nwc::cc::Success)
        maxConn = info.maxConnections;
    return rc;
}

// A connection's information as the walks over the numbers take it: Success, BadStationNumber
// for a number that holds no connection, which the walk passes over, or the code of a failure
// that cuts the walk short.
nwc::Completion ConnectionAt(nwc::ConnHandle handle, std::uint32_t number,
                             nwc::ConnectionInformation &info)
{
    const nwc::Completion rc = ServerConns().getConnectionInformation(handle, number, info);
    // Folding this code into BadStationNumber leaves the walks a single value to pass over.
    // Without it a walk would end as failed at the first number that answers so.
    return rc == nwc::cc::NoMoreOrHardware ? nwc::cc::BadStationNumber : rc;
}

void ShowUserListFailure(const QString &userName)
{
    platform::showMessage(platform::MessageKind::Error,
                          Tr("Unable to get connection list of user %1").arg(userName),
                          platform::MessageButtons::Cancel);
}

// Finds a user's connections by object id on an NDS server and by name on a bindery server. result
// carries the code of the last step tried, and each further step runs only if that code allows it,
// so the one check at the end covers both roads. True can still come with empty numbers when the
// queries succeed but list no connection.
bool ResolveUser(nwc::ConnHandle handle, const QString &target, QList<std::uint32_t> &numbers)
{
    const QByteArray name = AnsiToOemStr(target);
    nwc::Completion result = 0;
    if (IsNDSConnHandle(handle)) {
        nwc::NdsContext context = 0;
        result = CreateNameContext(context, NameContext());
        if (result == 0) {
            // The scope is set up only after the context was created and lasts to the end of this
            // block, so it spans both the name mapping and the connection query.
            NdsContextScope scope(context);
            nwc::Nds &nds = NWClient().nds();
            nwc::ObjectId id = 0;
            result = nds.mapNameToId(context, handle, name, id);
            if (result == nwc::cc::NdsNoSuchEntry) {
                // A bindery user of the server, seen through its bindery context.
                nwc::ObjectId binderyId = 0;
                // Success sets result to 0, which also skips the retry below. If this lookup fails
                // too, result keeps the no-such-entry code and the retry runs.
                if (NWClient().bindery().getObjectId(handle, name, nwc::ObjectTypeUser,
                                                     binderyId) == 0) {
                    id = binderyId;
                    result = 0;
                }
            }
            if (result != 0) {
                // A dotted name may be a full one that the context must not be put before.
                const QByteArray again =
                    name.contains('.') && !name.startsWith('.') ? QByteArray(".") + name : name;
                // A name such as "ann.sales.acme" is asked again as ".ann.sales.acme", the leading
                // dot making it a full name instead of one relative to the context. A name without
                // dots, or one that already starts with a dot, is repeated as it stands.
                result = nds.mapNameToId(context, handle, again, id);
            }
            if (result == 0)
                result = ServerConns().getNdsObjectConnections(handle, id, 0, numbers);
        }
    } else {
        // The bindery call delivers 16-bit numbers while the callers work with 32-bit ones, hence
        // the separate list and the copy.
        QList<std::uint16_t> shortNumbers;
        result = ServerConns().getBinderyObjectConnections(
            handle, name, nwc::ObjectTypeUser, MaxBinderyObjectConnections, shortNumbers);
        for (std::uint16_t number : shortNumbers)
            numbers.append(number);
    }
    if (result != 0) {
        // Emptied so that a failure never leaves a partial list that a caller could clear or send
        // to.
        numbers.clear();
        ShowUserListFailure(target);
        return false;
    }
    return true;
}

// Collects the connections that use a file. The scan ends at the first failing call, at the end
// mark or at the call limit; a failing call shows no box and keeps the numbers found so far.
void ResolveFile(nwc::ConnHandle handle, const QString &target, QList<std::uint32_t> &numbers)
{
    QByteArray path = AnsiToOemStr(target);
    // With long names on display the target is a long name, so it is turned into its DOS form
    // before the scan is asked.
    if (CB_ShowLongFileNames())
        path = GetDosFileName(handle, path);
    // Starts at 0 and is handed back by each call for the next one; resetting it inside the loop
    // would begin the scan again.
    std::uint16_t iteration = 0;
    for (int call = 0; call < MaxFileUserCalls; ++call) {
        nwc::FileUserEntry entry;
        if (ServerConns().scanConnectionsUsingFile(handle, 0, path, iteration, entry) != 0)
            break;
        // A station holding the file open twice is listed twice: it is cleared and told once.
        if (entry.connectionNumber != NoConnection && !numbers.contains(entry.connectionNumber))
            numbers.append(entry.connectionNumber);
        // Tested after the entry is stored, so an entry that arrives together with the end mark is
        // not lost.
        if (iteration == nwc::IterationEnd)
            break;
    }
}

// Clears one connection through the agent, or the client when the agent is not there; the
// server's code (-1 when the agent could not be asked).
std::int32_t ClearConnection(nwc::ConnRef ref, nwc::ConnHandle handle, bool byAgent,
                             std::uint32_t number)
{
    // The callers find out once per operation whether the agent is there, so all connections of
    // one batch are cleared by the same road.
    if (byAgent)
        return ClearOneConnection(ref, number);
    return ServerConns().clearConnection(handle, number);
}

// Sends message to numbers, MaxBroadcastConnections at a time; what each station made of it is
// not asked.
void Broadcast(nwc::ConnHandle handle, const QByteArray &message,
               const QList<std::uint32_t> &numbers)
{
    // With 130 numbers the calls start at 0, 62 and 124 and carry 62, 62 and 6 connections, as
    // mid() cuts the last piece to what is left. An empty list sends nothing.
    for (qsizetype at = 0; at < numbers.size(); at += MaxBroadcastConnections) {
        QList<std::uint8_t> results;
        ServerConns().sendBroadcastMessage(handle, message,
                                           numbers.mid(at, MaxBroadcastConnections), results);
    }
}

// The kind of connection picks the source: attribute and nameContext serve only NDS, property and
// objectType only the bindery, so callers pass both sets. On the bindery road list is added to, on
// the NDS road it is replaced.
void ReadMembers(nwc::ConnRef ref, const QByteArray &objectName, const char *attribute,
                 const char *property, std::uint16_t objectType, TNamedObjects &list,
                 const QByteArray &nameContext)
{
    if (!IsNDSConnection(ref)) {
        ReadBinderySetProperty(ref, objectName, property, list, objectType);
        return;
    }
    list.clear();
    // Declared outside the try block so that values read before an exception are still there for
    // the loop below.
    QList<QByteArray> values;
    try {
        ReadObjectAttribute(objectName, attribute, values, nameContext);
    } catch (const Exception &) {
        // What was read before the failure is still the object's.
    }
    // Order and duplicates stay as they were read; SendMessageToItems does its own sorting and
    // merging.
    for (const QByteArray &value : values)
        list.append({OemToAnsiStr(value), 0});
}

} // namespace

// --- Lists ---------------------------------------------------------------------------------

void AddSortedUnique(TNamedObjects &list, const TNamedObject &item)
{
    // The binary search relies on the list already being in this same case-blind order, so a list
    // must be filled through this function alone or sorted alike. With "Ann" and "Carl" present,
    // "bob" goes in before "Carl", while "ANN" is dropped and the first spelling and its id stay.
    const auto at = std::lower_bound(list.begin(), list.end(), item.Name,
                                     [](const TNamedObject &a, const QString &name) {
                                         return a.Name.compare(name, Qt::CaseInsensitive) < 0;
                                     });
    // at is end() when the item sorts behind everything, so that test has to come before at is
    // dereferenced.
    if (at != list.end() && at->Name.compare(item.Name, Qt::CaseInsensitive) == 0)
        return;
    list.insert(at, item);
}

void AddSortedUnique(TConnLines &list, const TConnLine &line)
{
    // Only Text decides here: a line with an equal text but another marker is dropped, and the
    // first marker stays.
    const auto at = std::lower_bound(list.begin(), list.end(), line.Text,
                                     [](const TConnLine &a, const QString &text) {
                                         return a.Text.compare(text, Qt::CaseInsensitive) < 0;
                                     });
    if (at != list.end() && at->Text.compare(line.Text, Qt::CaseInsensitive) == 0)
        return;
    list.insert(at, line);
}

// For callers that need only success or failure; the listings use MaxConnections instead, because
// they pass the code on in their TWalkResult.
bool GetMaxConnections(nwc::ConnHandle handle, std::uint32_t &maxConn)
{
    nwc::ServerInformation info;
    if (ServerConns().getServerInformation(handle, info) != 0)
        return false;
    maxConn = info.maxConnections;
    return true;
}

// --- Users and connections -----------------------------------------------------------------

// nameContext: NDS names relative to it, the agent's ones included (which its name cache gives
// relative to the console's context); none: the console's context.
static TWalkResult ListLoggedInUsersIn(nwc::ConnHandle handle, TNamedObjects &list,
                                       bool skipUnlicensed, TStopFlag stop,
                                       const QByteArray *nameContext)
{
    const QByteArray context = nameContext ? *nameContext : NameContext();
    // Agent names need replacing only when the caller gave a context and the server speaks NDS;
    // bindery names do not depend on a context.
    const bool renamed = nameContext && IsNDSConnHandle(handle);
    const std::optional<TWalkResult> byAgent =
        ScanByAgent(handle, stop, [&](TScanActiveConnsProcess &process) {
            QStringList names;
            QList<std::uint32_t> ids;
            // names and ids are parallel lists: entry i of both describes the same user.
            const bool whole = process.GetUserNames(names, ids);
            for (qsizetype i = 0; i < names.size(); ++i) {
                QString name = names.at(i);
                if (renamed) {
                    QByteArray inContext;
                    MapObjectIDToName(handle, ids.at(i), false, inContext, context);
                    // An empty result means the id could not be mapped into the context; the
                    // agent's own name is then kept, so the user is not lost from the list.
                    if (!inContext.isEmpty())
                        name = OemToAnsiStr(inContext);
                }
                // Must follow the renaming, because the sort position and the test for duplicates
                // depend on the final name.
                AddSortedUnique(list, {name, ids.at(i)});
            }
            return whole;
        });
    if (byAgent)
        return *byAgent;

    std::uint32_t maxConn = 0;
    if (const nwc::Completion rc = MaxConnections(handle, maxConn))
        return TWalkResult::Failed(rc);
    const bool nds = IsNDSConnHandle(handle);
    list.clear();
    // Both ends are included. The stop flag is read once per number, so a request to stop takes
    // effect before the next query is sent.
    for (std::uint32_t number = 0; number <= maxConn; ++number) {
        if (Stopped(stop))
            return TWalkResult::Stopped();
        nwc::ConnectionInformation info;
        const nwc::Completion rc = ConnectionAt(handle, number, info);
        // An object id of 0 means that nobody is logged in on this connection, so it adds no user.
        if (rc == nwc::cc::BadStationNumber || (rc == nwc::cc::Success && info.objectId == 0))
            continue;
        if (rc != nwc::cc::Success)
            return TWalkResult::Failed(rc);
        QByteArray name;
        if (nds) {
            // This leaves out the connection, not the user: he is still listed if another of his
            // connections passes the check.
            if (skipUnlicensed && ServerConns().getUserInformation(handle, number) != 0)
                continue;
            MapObjectIDToName(handle, info.objectId, false, name, context);
        } else {
            name = info.objectName;
        }
        // An id that could not be mapped leaves the name empty and is passed over without ending
        // the walk. For a user with several connections the entry made by the lowest number stays.
        if (!name.isEmpty())
            AddSortedUnique(list, {OemToAnsiStr(name), info.objectId});
    }
    return TWalkResult::Complete();
}

TWalkResult ListLoggedInUsers(nwc::ConnHandle handle, TNamedObjects &list, bool skipUnlicensed,
                              TStopFlag stop)
{
    // Without a context of its own the agent's names are taken as they come, and the client's road
    // maps ids in the console's context.
    return ListLoggedInUsersIn(handle, list, skipUnlicensed, stop, nullptr);
}

TWalkResult GetLoggedInUserList(nwc::ConnRef ref, TNamedObjects &list)
{
    // Handing over the console's context explicitly means that on an NDS server the agent's names,
    // too, are mapped anew from their ids.
    return GetLoggedInUserList(ref, list, NameContext());
}

TWalkResult GetLoggedInUserList(nwc::ConnRef ref, TNamedObjects &list,
                                const QByteArray &nameContext)
{
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return TWalkResult::Failed(handle.OpenResult());
    // No stop flag is passed, so this listing runs until it is whole or fails. The handle stays
    // open for the whole walk and belongs to the scope object.
    return ListLoggedInUsersIn(handle.Handle(), list, false, nullptr, &nameContext);
}

TWalkResult ListConnections(nwc::ConnHandle handle, TConnLines &list, TStopFlag stop)
{
    const std::optional<TWalkResult> byAgent =
        ScanByAgent(handle, stop, [&](TScanActiveConnsProcess &process) {
            QStringList lines;
            QList<int> markers;
            // Lines and markers are parallel lists. They are appended in the agent's order,
            // whereas the client's road below sorts its lines by text.
            const bool whole = process.GetConnLines(lines, markers);
            for (qsizetype i = 0; i < lines.size(); ++i)
                list.append({lines.at(i), markers.at(i)});
            return whole;
        });
    if (byAgent)
        return *byAgent;

    list.clear();
    std::uint32_t maxConn = 0;
    if (const nwc::Completion rc = MaxConnections(handle, maxConn))
        return TWalkResult::Failed(rc);
    const bool nds = IsNDSConnHandle(handle);
    for (std::uint32_t number = 0; number <= maxConn; ++number) {
        if (Stopped(stop))
            return TWalkResult::Stopped();
        nwc::ConnectionInformation info;
        const nwc::Completion result = ConnectionAt(handle, number, info);
        if (result == nwc::cc::BadStationNumber)
            continue;
        if (result != nwc::cc::Success)
            return TWalkResult::Failed(result);
        TConnLine line;
        if (info.objectId == 0) {
            // Connections without a user appear only when the setting asks for them; they carry
            // marker 1.
            if (!ShowNotLogged())
                continue;
            line = {Numbered(number, Tr("NOT LOGGED IN")), 1};
        } else {
            QByteArray name;
            std::int32_t marker = 0;
            if (nds) {
                const nwc::Completion user = ServerConns().getUserInformation(handle, number);
                if (user != 0 && !ShowUnlicConns())
                    continue;
                // Without console-operator rights nobody's licence can be seen: not a mark of
                // the connection.
                if (user != 0 && user != nwc::cc::NoConsoleRights)
                    marker = 1;
                name = GetNDSObjectName(handle, info.objectId);
            } else {
                name = info.objectName;
            }
            line = {Numbered(number, OemToAnsiStr(name)), marker};
        }
        const QString address = GetConnAddressText(handle, number, false, false);
        if (!address.isEmpty())
            line.Text += QStringLiteral(" - ") + address;
        // Each text begins with its own connection number, so nothing is dropped as a duplicate
        // here; the call serves to keep the lines sorted.
        AddSortedUnique(list, line);
    }
    return TWalkResult::Complete();
}

// NDS servers are asked by userId and bindery servers by userName, so the caller has to supply the
// one that fits the handle. Lines are added to list without clearing it, and a failed query leaves
// it as it was.
void ListUserConnections(nwc::ConnHandle handle, TConnLines &list, const QByteArray &userName,
                         nwc::ObjectId userId)
{
    const bool nds = IsNDSConnHandle(handle);
    QList<std::uint32_t> numbers;
    if (nds) {
        if (ServerConns().getNdsObjectConnections(handle, userId, 0, numbers) != 0)
            return;
    } else {
        QList<std::uint16_t> shortNumbers;
        if (ServerConns().getBinderyObjectConnections(handle, userName, nwc::ObjectTypeUser,
                                                      MaxBinderyObjectConnections,
                                                      shortNumbers) != 0)
            return;
        for (std::uint16_t number : shortNumbers)
            numbers.append(number);
    }
    for (std::uint32_t number : numbers) {
        std::int32_t marker = 0;
        if (nds) {
            const nwc::Completion user = ServerConns().getUserInformation(handle, number);
            if (user != 0 && !ShowUnlicConns())
                continue;
            // The code is kept as it is, NoConsoleRights included, whereas ListConnections reduces
            // it to 0 or 1.
            marker = user;
        }
        list.append({GetConnAddressText(handle, number, true, true), marker});
    }
}

QString AddressText(const nwc::NetAddress &address)
{
    // Bytes 12 and 13 hold the address type, low byte first: 1 and 2 would read as 0x0201.
    const std::uint16_t type = std::uint16_t(address[12] | (address[13] << 8));
    if (type == nwc::AddressTypeIp)
        return QString::asprintf("%d.%d.%d.%d ", address[0], address[1], address[2], address[3]);
    // Bytes 0 to 3 go before the colon and bytes 4 to 9 after it, for example
    // "00000012:000000000001 ". The trailing blank is part of the format that FormatConnAddress
    // compares with.
    return BytesToHex(address.data(), 4) + QLatin1Char(':') + BytesToHex(address.data() + 4, 6) +
           QLatin1Char(' ');
}

void FormatConnAddress(std::uint32_t connNo, bool withNumber, const nwc::NetAddress &address,
                       QString &text, bool always)
{
    text = AddressText(address);
    // The literal has to match AddressText's output to the last character, trailing blank
    // included, or the placeholder would not appear.
    if (text == QLatin1String("00000000:000000000000 "))
        text = Tr("No address available");
    // Looked up before the text may be cleared below, because the trimmed address is the key. That
    // is how a station's description still shows while addresses are hidden: connection 7 then
    // gives "  7:  [Desk 4]".
    const QString description = GetStationDescription(text.trimmed());
    if (!ShowAddresses() && !always)
        text.clear();
    // Put in front after the clearing, so that the number survives when the address is hidden.
    if (withNumber)
        text = Numbered(connNo, text);
    if (!description.isEmpty())
        text += QStringLiteral(" [") + description + QLatin1Char(']');
}

QString GetConnAddressText(nwc::ConnHandle handle, std::uint32_t connNo, bool withNumber,
                           bool always)
{
    nwc::NetAddress address{};
    QString text;
    if (ServerConns().getNetworkAddress(handle, connNo, address) == 0) {
        FormatConnAddress(connNo, withNumber, address, text, always);
        return text;
    }
    if (!always && !ShowAddresses())
        return {};
    text = Tr("No address available");
    return withNumber ? Numbered(connNo, text) : text;
}

// --- Targets -------------------------------------------------------------------------------

bool ResolveTargetConnections(nwc::ConnHandle handle, const QString &target, int kind,
                              QList<std::uint32_t> &numbers)
{
    // Cleared first, so the result belongs to this target alone and a false return never leaves
    // numbers of an earlier one.
    numbers.clear();
    switch (kind) {
    case tkUser:
        if (!ResolveUser(handle, target, numbers))
            return false;
        break;
    case tkConnection: {
        const QString part = target.section(QLatin1Char(':'), 0, 0).trimmed();
        bool ok = false;
        const std::uint32_t number = part.toUInt(&ok);
        // Reached for empty text, letters, a negative number or one beyond 32 bits; callers have
        // to be ready for the exception.
        if (!ok)
            throw Exception(Tr("'%1' is not a valid integer value").arg(part));
        if (number == 0) {
            platform::showMessage(platform::MessageKind::Information,
                                  Tr("This connection is internal to the server"),
                                  platform::MessageButtons::Cancel);
            return false;
        }
        numbers.append(number);
        break;
    }
    case tkFile:
        ResolveFile(handle, target, numbers);
        break;
    // Other kinds have no numbers and end in false without a box. SendBroadcastMessage therefore
    // deals with tkAllStations before it gets here.
    default:
        break;
    }
    return !numbers.isEmpty();
}

// --- Set properties and groups -------------------------------------------------------------

void ReadBinderySetProperty(nwc::ConnRef ref, const QByteArray &objectName,
                            const QByteArray &propertyName, TNamedObjects &list,
                            std::uint16_t objectType)
{
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    nwc::Bindery &bindery = NWClient().bindery();
    // The segment number travels as one byte, which sets the limit of 255. The counter is an int
    // because a byte would wrap to 0 and never pass that limit.
    for (int segment = 1; segment <= 255; ++segment) {
        QByteArray value;
        bool more = false;
        std::uint8_t flags = 0;
        // A failing read ends the list quietly; members from earlier segments stay in it.
        if (bindery.readPropertyValue(handle.Handle(), objectName, objectType, propertyName,
                                      std::uint8_t(segment), value, more, flags) != 0)
            return;
        nwc::ByteReader reader(value);
        // A segment is a row of 4-byte object ids, high byte first, closed by a 0 id: 00 00 00 05,
        // 00 00 00 09, 00 00 00 00 gives 5 and 9. The 0 ends only this segment, as more decides
        // whether another is read. Fewer than four bytes at the end are ignored, and an id whose
        // name cannot be read is left out.
        while (reader.remaining() >= 4) {
            const nwc::ObjectId id = reader.u32be();
            if (id == 0)
                break;
            QByteArray name;
            std::uint16_t type = 0;
            if (bindery.getObjectName(handle.Handle(), id, name, type) == 0)
                list.append({OemToAnsiStr(name), id});
        }
        if (!more)
            return;
    }
}

void GetGroupMembership(nwc::ConnRef ref, const QByteArray &objectName, TNamedObjects &list)
{
    GetGroupMembership(ref, objectName, list, NameContext());
}

void GetGroupMembership(nwc::ConnRef ref, const QByteArray &objectName, TNamedObjects &list,
                        const QByteArray &nameContext)
{
    ReadMembers(ref, objectName, "Group Membership", "GROUPS_I'M_IN", nwc::ObjectTypeUser, list,
                nameContext);
}

void GetGroupMembers(nwc::ConnRef ref, const QByteArray &groupName, TNamedObjects &list)
{
    ReadMembers(ref, groupName, "Member", "GROUP_MEMBERS", nwc::ObjectTypeGroup, list,
                NameContext());
}

// --- Clearing and messages -----------------------------------------------------------------

void ClearTargetConnections(nwc::ConnRef ref, const QString &target, int kind)
{
    const bool byAgent = IsNCPExtensionRegistered(ref, StdAgentExtension);
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    QList<std::uint32_t> numbers;
    // The whole target is resolved before the first connection is cleared, so clearing cannot
    // disturb the lookup.
    if (!ResolveTargetConnections(handle.Handle(), target, kind, numbers))
        return;
    bool toldInternal = false;
    for (std::uint32_t number : numbers) {
        // A user or file target can include connection 0, while a connection target of 0 was
        // already refused in ResolveTargetConnections. The flag keeps the box to one per
        // operation.
        if (number == 0) {
            if (!toldInternal)
                platform::showMessage(platform::MessageKind::Information,
                                      Tr("Connection is internal to server and can't be cleared"),
                                      platform::MessageButtons::Ok);
            toldInternal = true;
            continue;
        }
        const std::int32_t result = ClearConnection(ref, handle.Handle(), byAgent, number);
        // The code is shown as unsigned hexadecimal, so a result of -1 reads FFFFFFFF. The loop
        // goes on with the next connection after the box.
        if (result != 0)
            platform::showMessage(platform::MessageKind::Error,
                                  Tr("Error clearing connection %1 (%2)")
                                      .arg(number)
                                      .arg(QString::number(std::uint32_t(result), 16).toUpper()),
                                  platform::MessageButtons::Cancel);
    }
}

void ClearNotLoggedInConnections(nwc::ConnRef ref, const TClearProgress &progress)
{
    const bool byAgent = IsNCPExtensionRegistered(ref, StdAgentExtension);
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    std::uint32_t maxConn = 0;
    if (!GetMaxConnections(handle.Handle(), maxConn))
        return;
    // Connection 0 is the server's own and has nobody logged in: it is never cleared.
    QList<std::uint32_t> numbers;
    // All candidates are gathered before any is cleared. A number whose information cannot be read
    // is not taken, because only a successful answer with object id 0 shows that nobody is logged
    // in.
    for (std::uint32_t number = 1; number <= maxConn; ++number) {
        nwc::ConnectionInformation info;
        if (ServerConns().getConnectionInformation(handle.Handle(), number, info) == 0 &&
            info.objectId == 0)
            numbers.append(number);
    }
    for (std::uint32_t number : numbers) {
        // An answer of false leaves this connection and all later ones alone; those already
        // cleared stay cleared.
        if (progress && !progress(Tr("Clearing connection %1").arg(number)))
            return;
        // The result is dropped, so unlike ClearTargetConnections a refusal shows no box and the
        // next connection follows.
        ClearConnection(ref, handle.Handle(), byAgent, number);
    }
}

void SendBroadcastMessage(nwc::ConnRef ref, const QString &target, const QString &text, int kind)
{
    const QByteArray message = GetConnUserName(ref) + ": " + AnsiToOemStr(text);
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    // Handled before any resolving, since this kind has no target to look up: one console
    // broadcast with an empty connection list reaches every station.
    if (kind == tkAllStations) {
        ServerConns().sendConsoleBroadcast(handle.Handle(), message, {});
        return;
    }
    QList<std::uint32_t> numbers;
    if (ResolveTargetConnections(handle.Handle(), target, kind, numbers))
        Broadcast(handle.Handle(), message, numbers);
}

void SendMessageToItems(nwc::ConnRef ref, const QString &text, const QList<TMessageItem> &items)
{
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    const QByteArray message = AnsiToOemStr(text);
    // Gathers single users and group members in one sorted list, so "ANN" chosen by name and "Ann"
    // found in a group become one entry and get the message once.
    TNamedObjects users;
    for (const TMessageItem &item : items) {
        if (item.IsUser) {
            AddSortedUnique(users, {item.Caption, 0});
            continue;
        }
        // A fresh list for each group, because on a bindery connection GetGroupMembers adds to
        // what is already there.
        TNamedObjects members;
        GetGroupMembers(ref, AnsiToOemStr(item.Caption), members);
        for (const TNamedObject &member : members)
            AddSortedUnique(users, member);
    }
    QList<std::uint32_t> all;
    for (const TNamedObject &user : users) {
        QList<std::uint32_t> numbers;
        // A user without connections is passed over; a failed lookup shows its own box, and the
        // remaining users are still served.
        if (ResolveTargetConnections(handle.Handle(), user.Name, tkUser, numbers))
            all += numbers;
    }
    // Sent as one pool and not user by user: three users with 30 connections each make 90 numbers,
    // which go out in two calls of 62 and 28.
    Broadcast(handle.Handle(), message, all);
}

} // namespace nw
