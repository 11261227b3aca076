#include "LibraryWorld.h"
#include "StandInClient.h"
#include "TableServerConnections.h"
#include "nw/LibraryOptions.h"
#include "nw/StationList.h"
#include "nw/ncpe.h"
#include "nw/uConnections.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uNameCache.h"
#include "nwclient/Bindery.h"
#include "nwclient/Bytes.h"
#include "platform/MessageBox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace nw;

namespace {

struct Box
{
    platform::MessageKind kind;
    QString text;
    platform::MessageButtons buttons;
};

QString ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An NDS server FS1 and a bindery server OLD, their connection tables written by the test, the
// station list in a folder of the test's own, and the boxes the library shows collected.
class ConnectionsTest : public LibraryTest
{
protected:
    ConnectionsTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .server("OLD", 3, 12)
            .binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        old = world.login("OLD", "JOE", "pw");
        bobId = world.idOn("FS1", "CN=BOB.O=ORVEK");
        stand.serverConnectionsFacet = &table;
        table.maxConnections = 9;
        ClearNCPExtensionCache();
        ClearNameCache();
        LoadStationList();
    }
    ~ConnectionsTest() override
    {
        FreeStationList();
        ClearNCPExtensionCache();
        ClearNameCache();
    }

    // A connection of BOB on FS1 (or of JOE on OLD) at 10.1.2.3.
    TableServerConnections::Connection UserConnection(bool nds) const
    {
        TableServerConnections::Connection c;
        c.info.objectId = nds ? bobId : 0x0A000001;
        c.info.objectType = nwc::ObjectTypeUser;
        c.info.objectName = nds ? "CN=BOB.O=ORVEK" : "JOE";
        c.address = TableServerConnections::IpAddress(10, 1, 2, 3);
        return c;
    }

    QString StationsFile() const { return stations.path() + QStringLiteral("/STATIONS.INI"); }

    nwc::ConnRef fs1 = 0;
    nwc::ConnRef old = 0;
    nwc::ObjectId bobId = 0;
    TableServerConnections table;
    StandInClient stand{world.client(), 1 << 20};
    ClientInterfaceScope standScope{stand};
    QTemporaryDir stations;
    QList<Box> boxes;

private:
    ScopedSet restoreFolder{SetStationListFolder, stations.path()};
    ScopedSet restoreScanActive{SetRP_ScanActive, false};
    ScopedSet restoreNotLogged{SetShowNotLogged, false};
    ScopedSet restoreUnlic{SetShowUnlicConns, false};
    ScopedSet restoreAddresses{SetShowAddresses, false};
    ScopedSet restoreLongNames{SetCB_ShowLongFileNames, false};
    ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons buttons) {
            boxes.append({kind, text, buttons});
            return platform::MessageAnswer::Cancel;
        }};
};

QStringList Texts(const TConnLines &lines)
{
    QStringList texts;
    for (const TConnLine &line : lines)
        texts.append(line.Text + QStringLiteral(" #") + QString::number(line.Marker));
    return texts;
}

QStringList Texts(const QList<Box> &boxes)
{
    QStringList texts;
    for (const Box &box : boxes)
        texts.append(box.text);
    return texts;
}

} // namespace

// The client's road of the connection listing, one connection (7) at a time: which settings and
// which answers of the server give which line and marker.
TEST_F(ConnectionsTest, ClientRoadLinesAndMarkers)
{
    enum Info { InfoOk, InfoFailed, InfoId0 };
    struct Case
    {
        const char *name;
        bool nds;
        bool showNotLogged, showUnlic, showAddresses;
        Info info;
        nwc::Completion userInfo;
        bool addressOk;
        bool description;
        QString expected; // empty: no line
    };
    const nwc::Completion Ok = 0, Unlicensed = nwc::cc::BadStationNumber,
                          NoRights = nwc::cc::NoConsoleRights;
    const Case cases[] = {
        {"address shown", true, false, false, true, InfoOk, Ok, true, false,
         "  7: BOB.ORVEK - 10.1.2.3  #0"},
        {"address hidden", true, false, false, false, InfoOk, Ok, true, false, "  7: BOB.ORVEK #0"},
        {"address hidden, description kept", true, false, false, false, InfoOk, Ok, true, true,
         "  7: BOB.ORVEK -  [Reception] #0"},
        {"address and description", true, false, false, true, InfoOk, Ok, true, true,
         "  7: BOB.ORVEK - 10.1.2.3  [Reception] #0"},
        {"address unreadable, shown", true, false, false, true, InfoOk, Ok, false, false,
         "  7: BOB.ORVEK - No address available #0"},
        {"address unreadable, hidden", true, false, false, false, InfoOk, Ok, false, false,
         "  7: BOB.ORVEK #0"},
        {"not logged in, hidden", true, false, false, false, InfoId0, Ok, true, false, ""},
        {"not logged in, shown", true, true, false, false, InfoId0, Ok, true, false,
         "  7: NOT LOGGED IN #1"},
        {"not logged in with address", false, true, false, true, InfoId0, Ok, true, false,
         "  7: NOT LOGGED IN - 10.1.2.3  #1"},
        {"information failed", true, true, true, true, InfoFailed, Ok, true, false, ""},
        {"unlicensed, hidden", true, false, false, false, InfoOk, Unlicensed, true, false, ""},
        {"unlicensed, shown", true, false, true, false, InfoOk, Unlicensed, true, false,
         "  7: BOB.ORVEK #1"},
        {"no console rights, shown unmarked", true, false, true, false, InfoOk, NoRights, true,
         false, "  7: BOB.ORVEK #0"},
        {"no console rights, hidden", true, false, false, false, InfoOk, NoRights, true, false, ""},
        {"bindery asks no licence", false, false, false, false, InfoOk, Unlicensed, true, false,
         "  7: JOE #0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSet notLogged{SetShowNotLogged, c.showNotLogged};
        ScopedSet unlic{SetShowUnlicConns, c.showUnlic};
        ScopedSet addresses{SetShowAddresses, c.showAddresses};
        SetStationDescription(QStringLiteral("10.1.2.3"),
                              c.description ? QStringLiteral("Reception") : QString());
        TableServerConnections::Connection connection = UserConnection(c.nds);
        if (c.info == InfoFailed)
            connection.infoResult = nwc::cc::BadStationNumber;
        if (c.info == InfoId0) {
            connection.info.objectId = 0;
            connection.info.objectName.clear();
        }
        connection.userInfoResult = c.userInfo;
        if (!c.addressOk)
            connection.address.reset();
        table.connections = {{7, connection}};

        TConnLines lines{{QStringLiteral("left over"), 0}};
        ListConnections(world.handle(c.nds ? fs1 : old), lines);
        EXPECT_EQ(Texts(lines), c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }
}

// Lines come sorted by their text, which keeps numbers below 1000 in order; a stop ends the
// listing as a stopped one; a server whose size cannot be read lists nothing, which is no
// empty server but a failed listing, and clears nothing.
TEST_F(ConnectionsTest, ListingsInOrderStoppedAndOfAnUnreadableServer)
{
    table.maxConnections = 20;
    table.connections = {{12, UserConnection(true)}, {7, UserConnection(true)}};
    TConnLines lines;
    ListConnections(world.handle(fs1), lines);
    EXPECT_EQ(Texts(lines), (QStringList{"  7: BOB.ORVEK #0", " 12: BOB.ORVEK #0"}));

    std::atomic<bool> stop{true};
    EXPECT_EQ(ListConnections(world.handle(fs1), lines, &stop), TWalkResult::Stopped());
    EXPECT_TRUE(lines.isEmpty());

    TNamedObjects users;
    ListLoggedInUsers(world.handle(fs1), users, false);
    ASSERT_EQ(users.size(), 1); // the same user on two connections, once
    EXPECT_EQ(users.at(0).Name, QStringLiteral("BOB.ORVEK"));
    EXPECT_EQ(users.at(0).Id, bobId);

    table.maxConnections.reset();
    EXPECT_EQ(ListConnections(world.handle(fs1), lines).End, TWalkEnd::Failed);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(ListLoggedInUsers(world.handle(fs1), users, false).End, TWalkEnd::Failed);
    EXPECT_EQ(users.size(), 1);     // left as it was
    table.connections[3].info = {}; // not logged in
    ClearNotLoggedInConnections(fs1);
    EXPECT_TRUE(table.cleared.isEmpty());
}

// Users on the client's road: unlicensed NDS users are left out only when asked; bindery
// users by the name the server gives.
TEST_F(ConnectionsTest, LoggedInUsersOnTheClientRoad)
{
    table.connections = {{2, UserConnection(true)}, {4, UserConnection(true)}};
    table.connections[4].info.objectId = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
    table.connections[4].userInfoResult = nwc::cc::BadStationNumber;
    table.connections[5].info = {}; // attached, nobody logged in

    TNamedObjects users;
    ListLoggedInUsers(world.handle(fs1), users, true);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.at(0).Name, QStringLiteral("BOB.ORVEK"));
    ListLoggedInUsers(world.handle(fs1), users, false);
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users.at(0).Name, QStringLiteral("ADMIN.ORVEK"));

    table.connections = {{3, UserConnection(false)}};
    GetLoggedInUserList(old, users);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.at(0).Name, QStringLiteral("JOE"));
}

// Address texts: IP and IPX records, the record of nobody's address, the settings that hide
// them and the descriptions that stay.
TEST_F(ConnectionsTest, AddressTexts)
{
    SetStationDescription(QStringLiteral("10.1.2.3"), QStringLiteral("Reception"));
    SetStationDescription(QStringLiteral("No address available"), QStringLiteral("Server"));
    const nwc::NetAddress ip = TableServerConnections::IpAddress(10, 1, 2, 3);
    const nwc::NetAddress other = TableServerConnections::IpAddress(10, 9, 9, 9);
    const nwc::NetAddress ipx = TableServerConnections::IpxAddress(0x0000ABCD, 0x00001B2C3D4E);
    nwc::NetAddress swappedType = other;
    swappedType[12] = 0;
    swappedType[13] = nwc::AddressTypeIp; // the type's low byte comes first
    const nwc::NetAddress zero{};
    struct Case
    {
        const char *name;
        nwc::NetAddress address;
        bool withNumber, always, showAddresses;
        QString expected;
    };
    const Case cases[] = {
        {"IP", other, false, false, true, "10.9.9.9 "},
        {"IPX", ipx, false, false, true, "0000ABCD:00001B2C3D4E "},
        {"type high byte", swappedType, false, false, true, "0A090909:000000000000 "},
        {"nobody's address", zero, false, false, true, "No address available [Server]"},
        {"described", ip, false, false, true, "10.1.2.3  [Reception]"},
        {"numbered", ip, true, false, true, "  7: 10.1.2.3  [Reception]"},
        {"hidden", other, false, false, false, ""},
        {"hidden, numbered", other, true, false, false, "  7: "},
        {"hidden, described", ip, false, false, false, " [Reception]"},
        {"always", other, false, true, false, "10.9.9.9 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSet addresses{SetShowAddresses, c.showAddresses};
        QString text = QStringLiteral("left over");
        FormatConnAddress(7, c.withNumber, c.address, text, c.always);
        EXPECT_EQ(text, c.expected);
    }

    // The address query fails.
    table.connections[7] = UserConnection(true);
    table.connections[7].address.reset();
    const nwc::ConnHandle handle = world.handle(fs1);
    EXPECT_EQ(GetConnAddressText(handle, 7, true, true),
              QStringLiteral("  7: No address available"));
    EXPECT_EQ(GetConnAddressText(handle, 7, false, false), QString());
    ScopedSet addresses{SetShowAddresses, true};
    EXPECT_EQ(GetConnAddressText(handle, 7, false, false), QStringLiteral("No address available"));
}

// The connections of one user carry number and address whatever the settings say; an
// unlicensed one is marked with the failure's code, or left out.
TEST_F(ConnectionsTest, ConnectionsOfOneUser)
{
    SetStationDescription(QStringLiteral("10.1.2.3"), QStringLiteral("Reception"));
    table.connections[7] = UserConnection(true);
    table.connections[9] = UserConnection(true);
    table.connections[9].userInfoResult = nwc::cc::BadStationNumber;
    table.connections[9].address.reset();
    table.ndsObjectConnections[bobId] = {7, 9};
    TConnLines lines;
    ListUserConnections(world.handle(fs1), lines, "BOB", bobId);
    EXPECT_EQ(Texts(lines), QStringList{"  7: 10.1.2.3  [Reception] #0"});

    ScopedSet unlic{SetShowUnlicConns, true};
    lines.clear();
    ListUserConnections(world.handle(fs1), lines, "BOB", bobId);
    EXPECT_EQ(Texts(lines),
              (QStringList{
                  "  7: 10.1.2.3  [Reception] #0",
                  QStringLiteral("  9: No address available #%1").arg(nwc::cc::BadStationNumber)}));

    table.connections[3] = UserConnection(false);
    table.binderyObjectConnections["JOE"] = {3};
    lines.clear();
    ListUserConnections(world.handle(old), lines, "JOE", 0);
    EXPECT_EQ(Texts(lines), QStringList{"  3: 10.1.2.3  [Reception] #0"});
}

// The station file: none at first, lines appended, replaced and deleted by their whole key,
// written after every change.
TEST_F(ConnectionsTest, StationFile)
{
    EXPECT_TRUE(StationLines().isEmpty());
    EXPECT_EQ(GetStationDescription(QStringLiteral("10.1.2.3")), QString());
    EXPECT_FALSE(QFile::exists(StationsFile()));

    SetStationDescription(QStringLiteral("10.1.2.30"), QStringLiteral("Printer"));
    EXPECT_EQ(ReadFile(StationsFile()), QStringLiteral("10.1.2.30 Printer\n"));
    // A key that only begins another station's key is not that station.
    EXPECT_EQ(GetStationDescription(QStringLiteral("10.1.2.3")), QString());
    SetStationDescription(QStringLiteral("10.1.2.3"), QStringLiteral("Reception PC"));
    SetStationDescription(QStringLiteral("0000ABCD:00001B2C3D4E"), QStringLiteral("Print server"));
    EXPECT_EQ(ReadFile(StationsFile()), QStringLiteral("10.1.2.30 Printer\n"
                                                       "10.1.2.3 Reception PC\n"
                                                       "0000ABCD:00001B2C3D4E Print server\n"));
    EXPECT_EQ(GetStationDescription(QStringLiteral("10.1.2.3")), QStringLiteral("Reception PC"));
    EXPECT_EQ(GetStationDescription(QStringLiteral("Printer")), QString());

    SetStationDescription(QStringLiteral("10.1.2.3"), QStringLiteral("Front desk"));
    SetStationDescription(QStringLiteral("10.1.2.30"), QString());
    EXPECT_EQ(ReadFile(StationsFile()), QStringLiteral("10.1.2.3 Front desk\n"
                                                       "0000ABCD:00001B2C3D4E Print server\n"));

    // Saved also when nothing changed: the file is the list again.
    WriteFile(StationsFile(), "edited elsewhere\n");
    SetStationDescription(QStringLiteral("10.9.9.9"), QString());
    EXPECT_EQ(ReadFile(StationsFile()), QStringLiteral("10.1.2.3 Front desk\n"
                                                       "0000ABCD:00001B2C3D4E Print server\n"));

    // Loading: line ends of either kind, the first of two lines of a key wins.
    FreeStationList();
    WriteFile(StationsFile(), "10.1.2.3  First  \r\n10.1.2.3 Second\r\n");
    LoadStationList();
    EXPECT_EQ(GetStationDescription(QStringLiteral("10.1.2.3")), QStringLiteral("First"));
}

// A file that cannot be written: the caller hears of it, the list keeps the change.
TEST_F(ConnectionsTest, StationFileThatCannotBeWritten)
{
    const QString blocker = stations.path() + QStringLiteral("/blocker");
    WriteFile(blocker, "a file where the folder should be");
    ScopedSet folder{SetStationListFolder, blocker};
    FreeStationList();
    LoadStationList();
    try {
        SetStationDescription(QStringLiteral("10.1.2.3"), QStringLiteral("Reception"));
        ADD_FAILURE() << "the failed write was not reported";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("STATIONS.INI"))) << e.what();
    }
    EXPECT_EQ(GetStationDescription(QStringLiteral("10.1.2.3")), QStringLiteral("Reception"));
    FreeStationList(); // the failure at the end is not raised
}

// Resolving connection and file targets.
TEST_F(ConnectionsTest, ResolvingConnectionsAndFiles)
{
    const nwc::ConnHandle handle = world.handle(fs1);
    QList<std::uint32_t> numbers{99};
    EXPECT_TRUE(ResolveTargetConnections(handle, QStringLiteral(" 12: BOB - 10.1.2.3"),
                                         tkConnection, numbers));
    EXPECT_EQ(numbers, QList<std::uint32_t>{12});

    EXPECT_FALSE(ResolveTargetConnections(handle, QStringLiteral("  0: NOT LOGGED IN"),
                                          tkConnection, numbers));
    EXPECT_TRUE(numbers.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("This connection is internal to the server"));
    EXPECT_EQ(boxes.at(0).kind, platform::MessageKind::Information);
    EXPECT_EQ(boxes.at(0).buttons, platform::MessageButtons::Cancel);
    EXPECT_THROW(ResolveTargetConnections(handle, QStringLiteral("BOB"), tkConnection, numbers),
                 Exception);
    EXPECT_FALSE(ResolveTargetConnections(handle, QStringLiteral("SYS:X"), tkDirectory, numbers));

    // The last entry comes with the iteration handle 0xFFFF; a connection 0xFFFF is none.
    table.fileUsers = {
        {.connectionNumber = 5}, {.connectionNumber = 0xFFFF}, {.connectionNumber = 9}};
    EXPECT_TRUE(
        ResolveTargetConnections(handle, QStringLiteral("SYS:DATA\\FILE.TXT"), tkFile, numbers));
    EXPECT_EQ(numbers, (QList<std::uint32_t>{5, 9}));
    EXPECT_EQ(table.fileScanCalls, 3);
    EXPECT_EQ(table.fileScanPaths.value(0), nwc::OemString("SYS:DATA\\FILE.TXT"));
    table.fileUsers.clear();
    EXPECT_FALSE(
        ResolveTargetConnections(handle, QStringLiteral("SYS:DATA\\FILE.TXT"), tkFile, numbers));
    EXPECT_EQ(boxes.size(), 1);
}

// Users: NDS names that are not found are asked again with a leading dot when dotted, as they
// stand otherwise; names the server does not know at all show the box.
TEST_F(ConnectionsTest, ResolvingUsers)
{
    QList<nwc::OemString> asked;
    stand.mapNameToId = [&](const nwc::OemString &name, nwc::ObjectId &id) {
        asked.append(name);
        if (name == ".JSMITH.SALES" || name == "BOB") {
            id = bobId;
            return nwc::cc::Success;
        }
        return nwc::Completion(nwc::cc::NdsNoSuchEntry);
    };
    table.ndsObjectConnections[bobId] = {4, 6};
    const nwc::ConnHandle handle = world.handle(fs1);
    QList<std::uint32_t> numbers;
    EXPECT_TRUE(ResolveTargetConnections(handle, QStringLiteral("JSMITH.SALES"), tkUser, numbers));
    EXPECT_EQ(numbers, (QList<std::uint32_t>{4, 6}));
    EXPECT_EQ(asked, (QList<nwc::OemString>{"JSMITH.SALES", ".JSMITH.SALES"}));

    asked.clear();
    EXPECT_FALSE(ResolveTargetConnections(handle, QStringLiteral("NOBODY"), tkUser, numbers));
    EXPECT_EQ(asked, (QList<nwc::OemString>{"NOBODY", "NOBODY"}));
    EXPECT_TRUE(numbers.isEmpty());
    EXPECT_EQ(Texts(boxes), QStringList{"Unable to get connection list of user NOBODY"});
    EXPECT_EQ(boxes.value(0).kind, platform::MessageKind::Error);

    table.binderyObjectConnections["JOE"] = {3};
    EXPECT_TRUE(
        ResolveTargetConnections(world.handle(old), QStringLiteral("JOE"), tkUser, numbers));
    EXPECT_EQ(numbers, QList<std::uint32_t>{3});
}

// Clearing: connection 0 never, told once; refusals told one by one and the rest still
// cleared; the agent clears when it is there.
TEST_F(ConnectionsTest, ClearingTargets)
{
    ClearTargetConnections(fs1, QStringLiteral("  0: NOT LOGGED IN"), tkConnection);
    EXPECT_TRUE(table.cleared.isEmpty());
    EXPECT_EQ(Texts(boxes), QStringList{"This connection is internal to the server"});
    boxes.clear();

    stand.mapNameToId = [&](const nwc::OemString &, nwc::ObjectId &id) {
        id = bobId;
        return nwc::cc::Success;
    };
    table.ndsObjectConnections[bobId] = {0, 12, 0, 13, 14};
    table.connections[12] = UserConnection(true);
    table.connections[13] = UserConnection(true);
    table.connections[13].clearResult = nwc::cc::NoConsoleRights;
    table.connections[14] = UserConnection(true);
    ClearTargetConnections(fs1, QStringLiteral("BOB"), tkUser);
    EXPECT_EQ(table.cleared, (QList<std::uint32_t>{12, 13, 14}));
    EXPECT_EQ(Texts(boxes), (QStringList{"Connection is internal to server and can't be cleared",
                                         "Error clearing connection 13 (89C6)"}));
    EXPECT_EQ(boxes.value(1).buttons, platform::MessageButtons::Cancel);

    // With the agent: opcode 201 and the number, nothing through the client; a request that
    // fails on the way is told as -1.
    QList<QByteArray> requests;
    world.extension(
        "FS1", StdAgentExtension, 3, 0, 0,
        [&](const lab::server::RequestContext &, const QByteArray &request, QByteArray &reply) {
            requests.append(request);
            nwc::ByteReader r(request);
            r.u8();
            if (r.u32() == 13)
                return nwc::Completion(nwc::cc::IoError);
            reply = nwc::ByteWriter().u32(0).data();
            return nwc::Completion(0);
        });
    ClearNCPExtensionCache();
    table.cleared.clear();
    boxes.clear();
    table.ndsObjectConnections[bobId] = {12, 13};
    ClearTargetConnections(fs1, QStringLiteral("BOB"), tkUser);
    EXPECT_TRUE(table.cleared.isEmpty());
    EXPECT_EQ(requests, (QList<QByteArray>{nwc::ByteWriter().u8(201).u32(12).data(),
                                           nwc::ByteWriter().u8(201).u32(13).data()}));
    EXPECT_EQ(Texts(boxes), QStringList{"Error clearing connection 13 (FFFFFFFF)"});
}

// Clearing the connections nobody is logged in on: never the server's own connection 0, each
// announced, and stopped when the progress says so.
TEST_F(ConnectionsTest, ClearingNotLoggedInConnections)
{
    table.connections[0] = {};
    table.connections[2] = {};
    table.connections[3] = UserConnection(true);
    table.connections[5] = {};
    table.connections[6] = {};
    QStringList told;
    ClearNotLoggedInConnections(fs1, [&](const QString &text) {
        told.append(text);
        return told.size() < 3;
    });
    EXPECT_EQ(told, (QStringList{"Clearing connection 2", "Clearing connection 5",
                                 "Clearing connection 6"}));
    EXPECT_EQ(table.cleared, (QList<std::uint32_t>{2, 5}));

    table.cleared.clear();
    ClearNotLoggedInConnections(fs1);
    EXPECT_EQ(table.cleared, (QList<std::uint32_t>{2, 5, 6}));
}

// Messages: to every station and to one target with the sender's name before the text; to list
// items as typed, in calls of at most 62 connections.
TEST_F(ConnectionsTest, Messages)
{
    SendBroadcastMessage(fs1, QString(), QStringLiteral("Going down"), tkAllStations);
    ASSERT_EQ(table.broadcasts.size(), 1);
    EXPECT_TRUE(table.broadcasts.at(0).console);
    EXPECT_TRUE(table.broadcasts.at(0).numbers.isEmpty());
    EXPECT_EQ(table.broadcasts.at(0).message, nwc::OemString("ADMIN.ORVEK: Going down"));

    table.broadcasts.clear();
    SendBroadcastMessage(fs1, QStringLiteral("  7: BOB"), QStringLiteral("Hi"), tkConnection);
    ASSERT_EQ(table.broadcasts.size(), 1);
    EXPECT_FALSE(table.broadcasts.at(0).console);
    EXPECT_EQ(table.broadcasts.at(0).numbers, QList<std::uint32_t>{7});
    EXPECT_EQ(table.broadcasts.at(0).message, nwc::OemString("ADMIN.ORVEK: Hi"));

    // BOB on 100 connections, the group STAFF's members on 30 more; BOB given twice.
    const nwc::ObjectId staffId = 0x2000;
    QList<std::uint32_t> bobs, staffs;
    for (std::uint32_t n = 1; n <= 100; ++n)
        bobs.append(n);
    for (std::uint32_t n = 101; n <= 130; ++n)
        staffs.append(n);
    table.ndsObjectConnections[bobId] = bobs;
    table.ndsObjectConnections[staffId] = staffs;
    world.group("ORVEK", "CN=STAFF.O=ORVEK", {"CN=ADMIN.O=ORVEK"});
    stand.mapNameToId = [&](const nwc::OemString &name, nwc::ObjectId &id) {
        id = name == "BOB" ? bobId : staffId;
        return nwc::cc::Success;
    };
    table.broadcasts.clear();
    SendMessageToItems(fs1, QStringLiteral("Lunch"),
                       {{QStringLiteral("BOB"), true},
                        {QStringLiteral("STAFF.ORVEK"), false},
                        {QStringLiteral("bob"), true}});
    QList<qsizetype> sizes;
    QList<std::uint32_t> all;
    for (const TableServerConnections::Broadcast &b : table.broadcasts) {
        sizes.append(b.numbers.size());
        all += b.numbers;
        EXPECT_EQ(b.message, nwc::OemString("Lunch"));
    }
    EXPECT_EQ(sizes, (QList<qsizetype>{62, 62, 6}));
    EXPECT_EQ(all, staffs + bobs); // ADMIN.ORVEK of STAFF sorts before BOB
}

// Group members and memberships: bindery set properties read segment by segment, each id
// named, up to the first 0 or the last segment.
TEST_F(ConnectionsTest, BinderySetProperties)
{
    const nwc::ObjectId joe = world.idOn("OLD", "JOE");
    QList<std::uint8_t> segments;
    stand.readProperty = [&](const nwc::OemString &object, const nwc::OemString &property,
                             std::uint8_t segment, QByteArray &value, bool &more) {
        segments.append(segment);
        if (object != "STAFF" || property != "GROUP_MEMBERS")
            return nwc::Completion(nwc::cc::NoSuchProperty);
        nwc::ByteWriter w;
        if (segment == 1) {
            for (int i = 0; i < 32; ++i)
                w.u32be(joe);
        } else {
            w.u32be(joe).u32be(0).u32be(joe);
        }
        value = w.data().leftJustified(128, '\0');
        more = segment == 1;
        return nwc::cc::Success;
    };
    TNamedObjects members{{QStringLiteral("KEPT"), 1}};
    GetGroupMembers(old, "STAFF", members);
    ASSERT_EQ(members.size(), 34);
    EXPECT_EQ(members.at(0).Name, QStringLiteral("KEPT"));
    EXPECT_EQ(members.at(33).Name, QStringLiteral("JOE"));
    EXPECT_EQ(members.at(33).Id, joe);
    EXPECT_EQ(segments, (QList<std::uint8_t>{1, 2}));

    segments.clear();
    TNamedObjects groups;
    GetGroupMembership(old, "JOE", groups);
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_EQ(segments, QList<std::uint8_t>{1});

    // NDS: the attribute's values, the list cleared first.
    world.group("ORVEK", "CN=STAFF.O=ORVEK", {"CN=BOB.O=ORVEK"});
    members = {{QStringLiteral("GONE"), 1}};
    GetGroupMembers(fs1, "CN=STAFF.O=ORVEK", members);
    ASSERT_EQ(members.size(), 1);
    EXPECT_TRUE(members.at(0).Name.contains(QStringLiteral("BOB")))
        << members.at(0).Name.toStdString();
}
