// A server's connection table through the ServerConnections facet, as the library's listings,
// clearing and messages meet it: who holds each number and from where, what each connection
// holds open and locked, what a console operator may do to it; the bindery's membership
// properties; renames; and the live simulation that moves the table with the lab's clock.
#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/network/Network.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Simulation.h"
#include "lab/server/Stations.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <gtest/gtest.h>
#include <nwclient/Bindery.h>
#include <nwclient/Entries.h>
#include <nwclient/ServerConnections.h>

using namespace nwc::cc;
namespace st = lab::server::stations;

namespace {

constexpr const char *Admin = labtest::OrvekServers::Admin;
constexpr const char *Bob = labtest::OrvekServers::Bob;
// The iteration value that says nothing follows. A scan starts with 0 and passes back what the
// last call left in the handle, so a handle returned along with an entry must differ from this.
constexpr std::uint16_t End = nwc::IterationEnd;

// FS1 with SYS:DOCS and its files; this workstation is connection 1 (ADMIN or BOB), then:
// 2 BOB from an IP address with files, locks and a semaphore; 3 attached, not logged in;
// 4 BOB again, unlicensed, refusing messages; the server itself holds SYS:DOCS\LOG.ERR open.
struct Table : labtest::OrvekServers
{
    // Connection numbers, filled in by the constructor. They come out as 2, 3 and 4, because
    // numbers are handed out in order.
    std::uint32_t bob = 0, anonymous = 0, unlicensed = 0;

    Table()
    {
        // The order matters: the files must exist before stations open them, and the login must
        // come before the stations so that this workstation gets number 1.
        dir("FS1", "SYS:DOCS");
        file("FS1", "SYS:DOCS\\Report 2001.txt", "hello", {.dosName = "REPORT~1.TXT"});
        file("FS1", "SYS:DOCS\\PLAIN.TXT", "plain");
        file("FS1", "SYS:DOCS\\LOG.ERR", "log");
        trustee("FS1", "SYS:DOCS", Bob, nwc::TR_NORMAL);
        login("FS1", Admin, "pw");
        lab::network::StationSettings s;
        s.user = Bob;
        s.address = st::ipAddress(0x0A010203u, 524);
        // Wider than 32 bits, so a byte count cut to 32 bits anywhere on the way would show.
        s.bytesRead = 0x123456789ABCull;
        s.bytesWritten = 77;
        s.requests = 12;
        // The first file sets every field of its open mode to a value of its own, so swapped
        // fields would be noticed; the second takes the defaults.
        s.files = {{"SYS:DOCS\\Report 2001.txt", st::OpenMode{.task = 3,
                                                              .lockType = 1,
                                                              .accessControl = 0x0B,
                                                              .lockFlag = 0xFE,
                                                              .nameSpace = nwc::NsLong}},
                   {"SYS:DOCS\\PLAIN.TXT", st::OpenMode{}}};
        s.locks = {{2, 0x01, "ORDERS.LCK"}, {1, 0x02, "STOCK.LCK"}};
        s.semaphores = {{"QUEUE.SEM", -2, 5}};
        // The lock's connection is given as 0 because the station has no number yet. The scans
        // later report it under the number that station() returns.
        s.recordLocks = {{"SYS:DOCS\\PLAIN.TXT", st::RecordLock{0, 1, 0x01, 100, 199}}};
        bob = station("FS1", s);
        anonymous = station("FS1");
        lab::network::StationSettings u;
        u.user = Bob;
        u.licensed = false;
        u.refusesMessages = true;
        u.address = st::ipxAddress(0x0000C0DEu, 0x00001B2C3D4Eull, 0x4003);
        u.files = {{"SYS:DOCS\\PLAIN.TXT", st::OpenMode{.task = 1, .accessControl = 0x01}}};
        // The same semaphore as connection 2's, opened a second time: its open count becomes 2,
        // and its value stays the -2 of the first opener.
        u.semaphores = {{"QUEUE.SEM", 0, 1}};
        unlicensed = station("FS1", u);
        // Connection 0 stands for the server itself. It is no station, so its file is opened
        // through the builder.
        build([](lab::network::Builder &b) {
            b.openFile("FS1", "SYS:DOCS\\LOG.ERR", 0, st::OpenMode{.task = 0});
        });
    }
    nwc::ServerConnections &sc() { return client().serverConnections(); }
};

TEST(LabServerConnections, ServerInformationTellsTheTableSize)
{
    Table w;
    const nwc::ConnHandle h = w.as(Admin);
    nwc::ServerInformation info;
    ASSERT_EQ(w.sc().getServerInformation(h, info), Success);
    EXPECT_EQ(info.serverName, QByteArray("FS1"));
    EXPECT_EQ(info.majorVersion, 5);
    EXPECT_EQ(info.minorVersion, 0);
    EXPECT_EQ(info.maxConnections, 100); // the licensed connections
    // ADMIN's workstation and the three stations. The server's own connection 0 is not counted,
    // though it holds a file open.
    EXPECT_EQ(info.connectionsInUse, 4);

    w.build([](lab::network::Builder &b) { b.maxConnections("FS1", 250); });
    ASSERT_EQ(w.sc().getServerInformation(h, info), Success);
    EXPECT_EQ(info.maxConnections, 250);

    // A test makes the query fail as a server would.
    w.calls().failOn("getServerInformation", ServerBusy);
    EXPECT_EQ(w.sc().getServerInformation(h, info), ServerBusy);
    EXPECT_EQ(w.sc().getServerInformation(h, info), Success);
    // Two plain calls, the one made to fail and the one after it: a call that fails on request is
    // counted too, and the request is used up by one call.
    EXPECT_EQ(w.calls().count("getServerInformation"), 4);
}

TEST(LabServerConnections, ServerInformationTellsLevelsAndTheSerialNumberComesHighByteFirst)
{
    Table w;
    lab::server::ServerSettings numbered;
    numbered.name = "FS7";
    numbered.tree = "ORVEK";
    numbered.serial = 0x12345678u;
    w.server(numbered);
    const nwc::ConnHandle h = w.handle(w.login("FS7", Admin, "pw"));
    nwc::ServerInformation info;
    ASSERT_EQ(w.sc().getServerInformation(h, info), Success);
    EXPECT_EQ(info.revision, 0);
    EXPECT_EQ(info.sftLevel, 2);
    EXPECT_EQ(info.ttsLevel, 1);
    // The number is handed over as its four wire bytes, so its value as an integer depends on the
    // machine's byte order; qFromBigEndian() gives the same result on either kind.
    std::uint32_t serial = 0;
    ASSERT_EQ(w.sc().getNetworkSerialNumber(h, serial), Success);
    // The bytes 12 34 56 78 on the wire, read as a number of this machine.
    EXPECT_EQ(qFromBigEndian(serial), 0x12345678u);
    w.calls().failOn("getNetworkSerialNumber", ServerBusy);
    EXPECT_EQ(w.sc().getNetworkSerialNumber(h, serial), ServerBusy);
}

TEST(LabServerConnections, ConnectionAndUserInformationByNumber)
{
    Table w;
    const nwc::ObjectId bobId = w.idOn("FS1", Bob);
    // The two queries differ on purpose. Connection information is given for each number in use,
    // while user information is also refused, with BadStationNumber, for a connection that is not
    // logged in or is unlicensed.
    const struct
    {
        const char *what;
        std::uint32_t number;
        nwc::Completion info;  // getConnectionInformation
        nwc::ObjectId id;      // when it answers Success
        nwc::Completion user;  // getUserInformation as ADMIN
        nwc::Completion asBob; // getUserInformation as BOB
    } cases[] = {
        {"the server itself", 0, BadStationNumber, 0, BadStationNumber, NoConsoleRights},
        {"this workstation", 1, Success, w.idOn("FS1", Admin), Success, NoConsoleRights},
        {"a licensed station", w.bob, Success, bobId, Success, NoConsoleRights},
        {"not logged in", w.anonymous, Success, 0, BadStationNumber, NoConsoleRights},
        {"unlicensed", w.unlicensed, Success, bobId, BadStationNumber, NoConsoleRights},
        {"unused", 99, BadStationNumber, 0, BadStationNumber, NoConsoleRights},
    };
    nwc::ConnHandle h = w.as(Admin);
    for (const auto &c : cases) {
        nwc::ConnectionInformation info;
        // A leftover from an earlier answer: for the connection that is not logged in, the call
        // must clear the name and not just leave it untouched.
        info.objectName = "stale";
        EXPECT_EQ(w.sc().getConnectionInformation(h, c.number, info), c.info) << c.what;
        if (c.info == Success) {
            EXPECT_EQ(info.objectId, c.id) << c.what;
            EXPECT_EQ(info.objectName.isEmpty(), c.id == 0) << c.what;
            // Login time, name and type go together with the object id: an id of 0 means that none
            // of them is filled in.
            EXPECT_EQ(info.loginTime.has_value(), c.id != 0) << c.what;
            EXPECT_EQ(info.objectType, c.id ? nwc::ObjectTypeUser : 0) << c.what;
        }
        EXPECT_EQ(w.sc().getUserInformation(h, c.number), c.user) << c.what;
        // The figures come with the same answer.
        nwc::ConnectionUsage usage;
        EXPECT_EQ(w.sc().getConnectionUsage(h, c.number, usage), c.user) << c.what;
    }
    nwc::ConnectionUsage usage;
    ASSERT_EQ(w.sc().getConnectionUsage(h, w.bob, usage), Success);
    EXPECT_EQ(usage.bytesRead, 0x123456789ABCull);
    EXPECT_EQ(usage.bytesWritten, 77u);
    EXPECT_EQ(usage.requests, 12u);
    // PLAIN.TXT and Report 2001.txt. The count comes from the open file table, since the station
    // settings name no such figure.
    EXPECT_EQ(usage.openFiles, 2u);
    nwc::ConnectionInformation info;
    ASSERT_EQ(w.sc().getConnectionInformation(h, w.bob, info), Success);
    EXPECT_EQ(info.objectName, QByteArray("BOB"));
    EXPECT_EQ(info.loginTime, w.clock().now());

    // From here the workstation's connection is BOB's. He gets NoConsoleRights even for numbers 0
    // and 99, so the rights are checked before the number is looked up.
    h = w.as(Bob);
    for (const auto &c : cases) {
        EXPECT_EQ(w.sc().getUserInformation(h, c.number), c.asBob) << c.what;
        EXPECT_EQ(w.sc().getConnectionUsage(h, c.number, usage), c.asBob) << c.what;
    }
}

TEST(LabServerConnections, NetworkAddressesAndConnectionsOfAnObject)
{
    Table w;
    const nwc::ConnHandle h = w.as(Admin);
    nwc::NetAddress a;
    // Filled with a pattern so that the all-zero address expected for the server must really have
    // been written over all the bytes.
    a.fill(0xAA);
    ASSERT_EQ(w.sc().getNetworkAddress(h, 0, a), Success);
    EXPECT_EQ(a, nwc::NetAddress{});
    ASSERT_EQ(w.sc().getNetworkAddress(h, w.bob, a), Success);
    EXPECT_EQ(st::addressText(a), QStringLiteral("10.1.2.3"));
    // The address type is stored low byte first, in bytes 12 and 13, unlike the socket in bytes 10
    // and 11, which has its high byte first: 0x4003 is 40 03.
    EXPECT_EQ(a[12] | (a[13] << 8), nwc::AddressTypeIp);
    ASSERT_EQ(w.sc().getNetworkAddress(h, w.unlicensed, a), Success);
    EXPECT_EQ(st::addressText(a), QStringLiteral("0000C0DE:00001B2C3D4E"));
    EXPECT_EQ(a[10], 0x40);
    EXPECT_EQ(a[11], 0x03);
    // A station without an address of its own still has one, the same every time.
    nwc::NetAddress again;
    ASSERT_EQ(w.sc().getNetworkAddress(h, w.anonymous, a), Success);
    ASSERT_EQ(w.sc().getNetworkAddress(h, w.anonymous, again), Success);
    EXPECT_EQ(a, again);
    // The address made up for such a station must also differ from the server's all-zero one.
    EXPECT_NE(a, nwc::NetAddress{});
    EXPECT_EQ(w.sc().getNetworkAddress(h, 99, a), BadStationNumber);

    QList<std::uint32_t> numbers;
    ASSERT_EQ(w.sc().getNdsObjectConnections(h, w.idOn("FS1", Bob), 0, numbers), Success);
    // In order of connection number, and with the unlicensed connection included. This workstation
    // is missing because ADMIN holds it.
    EXPECT_EQ(numbers, (QList<std::uint32_t>{w.bob, w.unlicensed}));
    // The third argument is the first number to consider: starting from 3 skips connection 2 and
    // leaves only 4.
    ASSERT_EQ(w.sc().getNdsObjectConnections(h, w.idOn("FS1", Bob), w.bob + 1, numbers), Success);
    EXPECT_EQ(numbers, (QList<std::uint32_t>{w.unlicensed}));

    // On a bindery server by name and type, at most maxCount.
    w.binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    w.station("OLD", "JOE");
    w.station("OLD", "JOE");
    const nwc::ConnHandle old = w.handle(w.login("OLD", "SUPERVISOR", "pw"));
    QList<std::uint16_t> list;
    ASSERT_EQ(w.sc().getBinderyObjectConnections(old, "JOE", nwc::ObjectTypeUser, 50, list),
              Success);
    EXPECT_EQ(list.size(), 2);
    // JOE has two connections, so a limit of 1 cuts the list short and the call still succeeds.
    ASSERT_EQ(w.sc().getBinderyObjectConnections(old, "JOE", nwc::ObjectTypeUser, 1, list),
              Success);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(w.sc().getBinderyObjectConnections(old, "NOBODY", nwc::ObjectTypeUser, 50, list),
              NoSuchObject);
}

TEST(LabServerConnections, OpenFilesScanOneAtATimeAndNameTheirEntries)
{
    Table w;
    const nwc::ConnHandle h = w.as(Admin);
    // A scan starts at 0. Each call that returns an entry moves the handle on, here from 0 to 1.
    std::uint16_t it = 0;
    nwc::OpenFileEntry e;
    ASSERT_EQ(w.sc().scanOpenFiles(h, w.bob, it, e), Success);
    EXPECT_EQ(it, 1);
    EXPECT_EQ(e.taskNumber, 3);
    EXPECT_EQ(e.lockType, 1);
    EXPECT_EQ(e.accessControl, 0x0B);
    EXPECT_EQ(e.lockFlag, 0xFE);
    EXPECT_EQ(e.volumeNumber, 0);
    EXPECT_EQ(e.nameSpace, nwc::NsLong);
    EXPECT_EQ(e.forkCount, 1);
    EXPECT_EQ(e.name, QByteArray("Report 2001.txt"));
    EXPECT_EQ(e.dirEntry, w.entry("FS1", "SYS:DOCS\\Report 2001.txt").entryNumber);
    EXPECT_EQ(e.parentDirBase, w.entry("FS1", "SYS:DOCS").entryNumber);
    // Kept aside because the next scan overwrites the entry.
    const std::uint32_t report = e.dirEntry;

    // The path of the entry from the volume root, in DOS names and in long names.
    QByteArray path;
    // Each part of the path is preceded by its length in one byte: 4 for DOCS, 12 for REPORT~1.TXT
    // and 15 for Report 2001.txt. The literals are split because a hex escape takes in all hex
    // digits after it, and the D of DOCS is one.
    ASSERT_EQ(w.sc().getPathFromDirEntry(h, 0, report, nwc::NsDos, path), Success);
    EXPECT_EQ(path, QByteArray("\x04"
                               "DOCS"
                               "\x0C"
                               "REPORT~1.TXT"));
    ASSERT_EQ(w.sc().getPathFromDirEntry(h, 0, report, nwc::NsLong, path), Success);
    EXPECT_EQ(path, QByteArray("\x04"
                               "DOCS"
                               "\x0F"
                               "Report 2001.txt"));
    // Flipping some bits gives a number that belongs to no entry; the volume is valid, so the
    // error is about the path. In the next check it is the volume that does not exist.
    EXPECT_EQ(w.sc().getPathFromDirEntry(h, 0, report ^ 0x5A5A, nwc::NsDos, path), InvalidPath);
    EXPECT_EQ(w.sc().getPathFromDirEntry(h, 7, report, nwc::NsDos, path), NoSuchVolume);

    ASSERT_EQ(w.sc().scanOpenFiles(h, w.bob, it, e), Success);
    EXPECT_NE(it, End); // entries never carry the end handle
    EXPECT_EQ(e.name, QByteArray("PLAIN.TXT"));
    EXPECT_EQ(e.nameSpace, nwc::NsDos);
    EXPECT_EQ(w.sc().scanOpenFiles(h, w.bob, it, e), NoMoreOrHardware);

    // The column "after" is the handle once the call has returned: it moves on only when an entry
    // was found and stays 0 when there was none or the connection does not exist.
    const struct
    {
        const char *what;
        std::uint32_t number;
        nwc::Completion first;
        std::uint16_t after;
    } cases[] = {
        {"the server's own", 0, Success, 1},
        {"nothing open", w.anonymous, NoMoreOrHardware, 0},
        {"no such connection", 99, BadStationNumber, 0},
    };
    for (const auto &c : cases) {
        std::uint16_t i = 0;
        EXPECT_EQ(w.sc().scanOpenFiles(h, c.number, i, e), c.first) << c.what;
        EXPECT_EQ(i, c.after) << c.what;
    }
    it = 0;
    ASSERT_EQ(w.sc().scanOpenFiles(h, 0, it, e), Success);
    EXPECT_EQ(e.name, QByteArray("LOG.ERR"));

    // Who has a file open: one connection per call, by number.
    it = 0;
    nwc::FileUserEntry u;
    ASSERT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:DOCS\\PLAIN.TXT", it, u), Success);
    EXPECT_EQ(u.connectionNumber, w.bob);
    EXPECT_EQ(it, 1);
    ASSERT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:DOCS\\PLAIN.TXT", it, u), Success);
    EXPECT_EQ(u.connectionNumber, w.unlicensed);
    EXPECT_NE(it, End); // entries never carry the end handle
    EXPECT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:DOCS\\PLAIN.TXT", it, u),
              NoMoreOrHardware);
    it = 0;
    // A path that leads to no file is an error of its own and is not reported as the end of a
    // scan.
    EXPECT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:NONE\\X.TXT", it, u), InvalidPath);
    // The DOS name finds the file that was opened under its long name, as the 0x0B of connection
    // 2's open mode shows.
    EXPECT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:DOCS\\REPORT~1.TXT", it, u), Success);
    EXPECT_EQ(u.accessControl, 0x0B);

    // The library's lists of all open files read the same table.
    const QList<st::OpenFile> all = w.lab().openFiles("FS1");
    // One file of the server, two of connection 2 and one of connection 4, sorted by connection,
    // so the server's comes first.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].connection, 0u);
    EXPECT_EQ(all[1].longPath, QStringLiteral("SYS:DOCS\\Report 2001.txt"));
    EXPECT_EQ(all[1].dosPath, QStringLiteral("SYS:DOCS\\REPORT~1.TXT"));
}

TEST(LabServerConnections, LocksAndSemaphoresOfAConnection)
{
    Table w;
    const nwc::ConnHandle h = w.as(Admin);
    std::uint16_t it = 0;
    nwc::LogicalLockEntry l;
    ASSERT_EQ(w.sc().scanLogicalLocks(h, w.bob, it, l), Success);
    EXPECT_EQ(l.name, QByteArray("ORDERS.LCK"));
    EXPECT_EQ(l.taskNumber, 2);
    EXPECT_EQ(l.lockStatus, 0x01);
    ASSERT_EQ(w.sc().scanLogicalLocks(h, w.bob, it, l), Success);
    EXPECT_EQ(l.name, QByteArray("STOCK.LCK"));
    EXPECT_NE(it, End); // entries never carry the end handle
    // The end of the list is told by the completion code of an extra call; the call that returns
    // the last entry does not announce it.
    EXPECT_EQ(w.sc().scanLogicalLocks(h, w.bob, it, l), NoMoreOrHardware);
    it = 0;
    EXPECT_EQ(w.sc().scanLogicalLocks(h, w.anonymous, it, l), NoMoreOrHardware);
    // An unknown connection is told apart from one that merely has no locks.
    EXPECT_EQ(w.sc().scanLogicalLocks(h, 99, it, l), BadStationNumber);

    // A semaphore's value may be negative; two connections have it open.
    it = 0;
    nwc::SemaphoreEntry s;
    ASSERT_EQ(w.sc().scanSemaphores(h, w.bob, it, s), Success);
    EXPECT_EQ(s.name, QByteArray("QUEUE.SEM"));
    // The entry's field is unsigned and 16 bits wide: -2 shows as 0x10000 - 2 = 0xFFFE, and the
    // reader has to turn it back into a signed number.
    EXPECT_EQ(s.value, 0xFFFE);
    EXPECT_EQ(s.openCount, 2);
    EXPECT_EQ(s.taskNumber, 5);
    EXPECT_NE(it, End); // entries never carry the end handle

    // Physical locks of a connection on a file, and of the file as a whole.
    it = 0;
    nwc::PhysicalLockEntry p;
    ASSERT_EQ(w.sc().scanConnectionFileLocks(h, w.bob, 0, "SYS:DOCS\\PLAIN.TXT", 0, it, p),
              Success);
    EXPECT_EQ(p.recordStart, 100u);
    EXPECT_EQ(p.recordEnd, 199u);
    EXPECT_NE(it, End); // entries never carry the end handle
    it = 0;
    // Connection 4 has the file open but has locked no record in it, which counts as an empty list
    // and not as an error in the path or number.
    EXPECT_EQ(w.sc().scanConnectionFileLocks(h, w.unlicensed, 0, "SYS:DOCS\\PLAIN.TXT", 0, it, p),
              NoMoreOrHardware);

    // More than 32 record locks come in replies of 32.
    w.build([&](lab::network::Builder &b) {
        const lab::server::fs::Location plain = b.locate("FS1", "SYS:DOCS\\PLAIN.TXT");
        const auto server = lab::server::servers::require(b.db(), "FS1");
        // Forty ranges of ten bytes that do not overlap, 1000-1009 up to 1390-1399. With
        // connection 2's lock the file has 41 records, which makes one reply of 32 and one of 9.
        for (std::uint32_t i = 0; i < 40; ++i)
            st::lockRecord(b.db(), server, plain,
                           st::RecordLock{w.unlicensed, 1, 0x02, 1000 + i * 10, 1009 + i * 10});
    });
    it = 0;
    nwc::FilePhysicalLocks reply;
    ASSERT_EQ(w.sc().scanFileLocks(h, 0, "SYS:DOCS\\PLAIN.TXT", 0, it, reply), Success);
    EXPECT_EQ(reply.records.size(), 32);
    EXPECT_EQ(reply.records[0].connectionNumber, w.bob);
    // The first of connection 4's locks, set with 0x02: that kind is counted as shareable.
    EXPECT_EQ(reply.records[1].shareableLockCount, 1);
    EXPECT_EQ(reply.nextRequest, 32);
    it = reply.nextRequest;
    ASSERT_EQ(w.sc().scanFileLocks(h, 0, "SYS:DOCS\\PLAIN.TXT", 0, it, reply), Success);
    EXPECT_EQ(reply.records.size(), 9);
    // With the last reply the handle is End. Here it arrives together with records, unlike in the
    // scans that return one entry per call, so the records must be used before the loop stops.
    EXPECT_EQ(reply.nextRequest, End);
    // Passing End back in is allowed and gives the code for no more entries; it does not start
    // again from the beginning.
    it = reply.nextRequest;
    EXPECT_EQ(w.sc().scanFileLocks(h, 0, "SYS:DOCS\\PLAIN.TXT", 0, it, reply), NoMoreOrHardware);
}

TEST(LabServerConnections, ClearingClosesFilesReleasesLocksAndFreesTheNumber)
{
    Table w;
    nwc::ConnHandle h = w.as(Bob);
    EXPECT_EQ(w.sc().clearConnection(h, w.bob), NoConsoleRights);
    h = w.as(Admin);
    // The server's own connection cannot be cleared, even by ADMIN, and gives the same code as an
    // unused number.
    EXPECT_EQ(w.sc().clearConnection(h, 0), BadStationNumber);
    EXPECT_EQ(w.sc().clearConnection(h, 99), BadStationNumber);
    // A file held open is in use until its connection goes.
    EXPECT_EQ(w.client().entries().deleteNSEntry(h, 0, "SYS:DOCS\\Report 2001.txt", nwc::NsLong,
                                                 nwc::SA_FILES_ALL),
              FileInUse);

    // The first half of the test: one of the two openers of the semaphore goes, and all that hangs
    // on connection 2 goes with it.
    ASSERT_EQ(w.sc().clearConnection(h, w.bob), Success);
    nwc::ConnectionInformation info;
    EXPECT_EQ(w.sc().getConnectionInformation(h, w.bob, info), BadStationNumber);
    EXPECT_EQ(w.sc().clearConnection(h, w.bob), BadStationNumber);
    std::uint16_t it = 0;
    nwc::SemaphoreEntry s;
    ASSERT_EQ(w.sc().scanSemaphores(h, w.unlicensed, it, s), Success);
    EXPECT_EQ(s.openCount, 1); // the other opener keeps it
    it = 0;
    nwc::FilePhysicalLocks reply;
    ASSERT_EQ(w.sc().scanFileLocks(h, 0, "SYS:DOCS\\PLAIN.TXT", 0, it, reply), Success);
    // The only record lock on the file was connection 2's. The first request for a file without
    // locks still answers Success, with an empty reply.
    EXPECT_TRUE(reply.records.isEmpty());
    EXPECT_EQ(w.client().entries().deleteNSEntry(h, 0, "SYS:DOCS\\Report 2001.txt", nwc::NsLong,
                                                 nwc::SA_FILES_ALL),
              Success);

    // The last opener gone, the semaphore goes; the number is handed out again.
    ASSERT_EQ(w.sc().clearConnection(h, w.unlicensed), Success);
    // No connection has the semaphore open now, so a scan could not show whether its row was left
    // behind; the table is counted directly.
    int semaphores = 0;
    w.build([&](lab::network::Builder &b) {
        auto q = b.db().query("SELECT COUNT(*) FROM semaphores");
        q.step();
        semaphores = q.integer(0);
    });
    EXPECT_EQ(semaphores, 0);
    // Numbers 2 and 4 are both free at this point and the lowest is handed out first. The new
    // station opens nothing, so the count below is 1.
    EXPECT_EQ(w.station("FS1", Bob), w.bob);
    EXPECT_EQ(w.lab().openFiles("FS1").size(), 1); // the server's own
}

TEST(LabServerConnections, MessagesAreDeliveredOrRefused)
{
    Table w;
    nwc::ConnHandle h = w.as(Bob);
    QList<std::uint8_t> results;
    ASSERT_EQ(w.sc().sendBroadcastMessage(h, "BOB: lunch?", {w.bob, w.unlicensed, 99, 0}, results),
              Success);
    // One result for each number, in the order asked: delivered to 2, refused by 4, and no such
    // station for 99 and for 0. The call itself succeeds even though three of the four were not
    // reached.
    EXPECT_EQ(results, (QList<std::uint8_t>{0x00, 0xFC, 0xFD, 0xFD}));
    EXPECT_EQ(w.sc().sendConsoleBroadcast(h, "down soon", {}), NoConsoleRights);

    h = w.as(Admin);
    // An empty list means every connection; with numbers in the list, only those receive the
    // message.
    ASSERT_EQ(w.sc().sendConsoleBroadcast(h, "Server going down in 5 minutes", {}), Success);
    ASSERT_EQ(w.sc().sendConsoleBroadcast(h, "to you", {w.anonymous}), Success);

    const QList<st::Message> bob = w.messages("FS1", w.bob);
    ASSERT_EQ(bob.size(), 2);
    EXPECT_EQ(bob[0].text, QByteArray("BOB: lunch?"));
    EXPECT_FALSE(bob[0].fromConsole);
    EXPECT_TRUE(bob[1].fromConsole);
    EXPECT_EQ(bob[1].time, w.clock().now());
    // Refusing messages holds against the console as well: neither BOB's message nor the broadcast
    // to everyone is kept for this connection.
    EXPECT_TRUE(w.messages("FS1", w.unlicensed).isEmpty());
    // The broadcast to everyone and the one addressed to it alone.
    EXPECT_EQ(w.messages("FS1", w.anonymous).size(), 2);
    EXPECT_EQ(w.messages("FS1", 1).size(), 1); // this workstation got the console's too
}

// FS3 has a bindery context with STAFF of 40 users; OLD's EVERYONE holds its users.
TEST(LabBinderyProperties, SetPropertiesComeInSegmentsOf32Ids)
{
    labtest::OrvekServers w;
    QStringList members;
    for (int i = 0; i < 40; ++i)
        members.append(QStringLiteral("CN=U%1.O=ORVEK").arg(i, 2, 10, QLatin1Char('0')));
    // The users must exist before the group that names them as members.
    for (const QString &m : members)
        w.user("ORVEK", m);
    w.group("ORVEK", "CN=STAFF.O=ORVEK", members);
    w.group("ORVEK", "CN=EMPTY.O=ORVEK");
    // The last argument is the bindery context: users and groups in O=ORVEK can be read on FS3 as
    // bindery objects under their short names, such as STAFF for CN=STAFF.O=ORVEK.
    w.server("FS3", 5, 0, "ORVEK", "O=ORVEK");
    const nwc::ConnHandle h = w.handle(w.login("FS3", Admin, "pw"));
    nwc::Bindery &b = w.client().bindery();

    QByteArray value;
    bool more = false;
    std::uint8_t flags = 0;
    ASSERT_EQ(b.readPropertyValue(h, "STAFF", nwc::ObjectTypeGroup, "GROUP_MEMBERS", 1, value, more,
                                  flags),
              Success);
    // A segment is always 128 bytes, which is 32 ids of four bytes. Forty members therefore need
    // two segments, the first of them full.
    EXPECT_EQ(value.size(), 128);
    EXPECT_TRUE(more);
    EXPECT_EQ(flags & 0x02, 0x02);
    // Ids are stored with the high byte first. The casts to an unsigned byte are needed because
    // char may be signed, and a byte of 0x80 or more would then compare as negative.
    const nwc::ObjectId first = w.idOn("FS3", members[0]);
    EXPECT_EQ(std::uint8_t(value[0]), first >> 24);
    EXPECT_EQ(std::uint8_t(value[3]), first & 0xFF);
    ASSERT_EQ(b.readPropertyValue(h, "STAFF", nwc::ObjectTypeGroup, "GROUP_MEMBERS", 2, value, more,
                                  flags),
              Success);
    EXPECT_FALSE(more);
    const nwc::ObjectId last = w.idOn("FS3", members[39]);
    // The second segment holds 40 - 32 = 8 ids, so the last one has index 7 and its low byte is at
    // 7 * 4 + 3 = 31. The other 96 bytes must be zero, as an id of 0 ends the list.
    EXPECT_EQ(std::uint8_t(value[7 * 4 + 3]), last & 0xFF);
    EXPECT_EQ(value.mid(8 * 4), QByteArray(128 - 32, '\0')); // ended by 0
    EXPECT_EQ(b.readPropertyValue(h, "STAFF", nwc::ObjectTypeGroup, "GROUP_MEMBERS", 3, value, more,
                                  flags),
              NoSuchSegment);

    // An empty group does have the property, with a value that holds no ids, while a property the
    // object's type does not have is NoSuchProperty. An unknown object is reported as such.
    const struct
    {
        const char *what;
        QByteArray object;
        std::uint16_t type;
        QByteArray property;
        nwc::Completion rc;
        bool more;
    } cases[] = {
        {"a user's groups", "U05", nwc::ObjectTypeUser, "GROUPS_I'M_IN", Success, false},
        {"an empty group", "EMPTY", nwc::ObjectTypeGroup, "GROUP_MEMBERS", Success, false},
        {"a group has no groups", "STAFF", nwc::ObjectTypeGroup, "GROUPS_I'M_IN", NoSuchProperty,
         false},
        {"no such property", "U05", nwc::ObjectTypeUser, "SURNAME", NoSuchProperty, false},
        {"no such object", "NOBODY", nwc::ObjectTypeUser, "GROUPS_I'M_IN", NoSuchObject, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(b.readPropertyValue(h, c.object, c.type, c.property, 1, value, more, flags), c.rc)
            << c.what;
        if (c.rc == Success) {
            EXPECT_EQ(more, c.more) << c.what;
        }
    }
    ASSERT_EQ(
        b.readPropertyValue(h, "U05", nwc::ObjectTypeUser, "GROUPS_I'M_IN", 1, value, more, flags),
        Success);
    const nwc::ObjectId staff = w.idOn("FS3", "CN=STAFF.O=ORVEK");
    EXPECT_EQ(std::uint8_t(value[3]), staff & 0xFF);
    // U05 is in one group only, so the second id is already the 0 that ends the list.
    EXPECT_EQ(value.mid(4, 4), QByteArray(4, '\0'));

    // A bindery server's EVERYONE.
    w.binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    const nwc::ConnHandle old = w.handle(w.login("OLD", "SUPERVISOR", "pw"));
    ASSERT_EQ(b.readPropertyValue(old, "EVERYONE", nwc::ObjectTypeGroup, "GROUP_MEMBERS", 1, value,
                                  more, flags),
              Success);
    EXPECT_EQ(value.left(12).count('\0') < 12, true);
    // Three ids take up bytes 0 to 11, so the fourth, at offset 12, must be the terminating 0.
    EXPECT_EQ(value.mid(12, 4), QByteArray(4, '\0')); // SUPERVISOR, GUEST, JOE
}

TEST(LabRenames, FilesAndDirectoriesGetNewNames)
{
    Table w;
    nwc::Entries &e = w.client().entries();
    nwc::ConnHandle h = w.as(Bob);
    // This replaces the rights given in the constructor with a set that lacks the right to rename;
    // they are put back right after the check.
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_READ | nwc::TR_FILE_SCAN);
    EXPECT_EQ(e.renameFile(h, 0, "SYS:DOCS\\PLAIN.TXT", 6, 0, "SYS:DOCS\\NEW.TXT"), NoRenameRights);
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_NORMAL);
    w.dir("FS1", "SYS:DOCS\\SUB");
    w.dir("FS1", "SYS:DOCS\\OTHER");
    w.file("FS1", "SYS:DOCS\\HIDDEN.TXT", "h", {.attributes = nwc::FA_HIDDEN});
    h = w.as(Bob);
    // The rows run in order on the same files. Refused renames must change nothing: PLAIN.TXT has
    // to be there still for the last row, and X.TXT must not appear. The hidden file is found only
    // when the search attributes include it, so 0 fails and 6 succeeds.
    const struct
    {
        const char *what;
        QByteArray from, to;
        std::uint8_t search;
        nwc::Completion rc;
    } files[] = {
        {"the target is taken", "SYS:DOCS\\PLAIN.TXT", "SYS:DOCS\\LOG.ERR", 6, FileExists},
        {"missing", "SYS:DOCS\\NONE.TXT", "SYS:DOCS\\X.TXT", 6, NoMoreOrHardware},
        {"hidden, not searched", "SYS:DOCS\\HIDDEN.TXT", "SYS:DOCS\\X.TXT", 0, NoMoreOrHardware},
        {"hidden, searched", "SYS:DOCS\\HIDDEN.TXT", "SYS:DOCS\\SEEN.TXT", 6, Success},
        {"into a subdirectory, held open", "SYS:DOCS\\PLAIN.TXT", "SYS:DOCS\\SUB\\Moved.txt", 6,
         Success},
    };
    for (const auto &c : files)
        EXPECT_EQ(e.renameFile(h, 0, c.from, c.search, 0, c.to), c.rc) << c.what;
    // The rename must reach the real folder on disk and not only the lab's records.
    EXPECT_TRUE(QFile::exists(w.volumeFolder("FS1", "SYS") + "/DOCS/SUB/Moved.txt"));
    // What its connections hold goes along.
    h = w.as(Admin);
    std::uint16_t it = 0;
    nwc::FileUserEntry u;
    // Connections 2 and 4 opened the file as PLAIN.TXT. Their entries must now be found under the
    // new path, the lowest number first as before.
    ASSERT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:DOCS\\SUB\\Moved.txt", it, u), Success);
    EXPECT_EQ(u.connectionNumber, w.bob);

    // Again one after the other: SUB keeps its name through the refused first row and is renamed
    // by the last one. The new name is a plain name, not a path.
    const struct
    {
        const char *what;
        QByteArray path, name;
        nwc::Completion rc;
    } dirs[] = {
        {"the name is taken", "SYS:DOCS\\SUB", "OTHER", FileExists},
        {"missing", "SYS:DOCS\\NONE", "X", NoSuchDirectory},
        {"a file", "SYS:DOCS\\LOG.ERR", "X", NoSuchDirectory},
        {"renamed", "SYS:DOCS\\SUB", "Archive 2026", Success},
    };
    for (const auto &c : dirs)
        EXPECT_EQ(e.renameDirectory(h, 0, c.path, c.name), c.rc) << c.what;
    it = 0;
    // Renaming a directory changes the path of all that lies in it, so the file still held open
    // must be found below the new name.
    ASSERT_EQ(w.sc().scanConnectionsUsingFile(h, 0, "SYS:DOCS\\Archive 2026\\Moved.txt", it, u),
              Success);
    nwc::ConnHandle bob = w.as(Bob);
    w.trustee("FS1", "SYS:DOCS", Bob, nwc::TR_READ | nwc::TR_FILE_SCAN);
    bob = w.as(Bob);
    // OTHER still exists because the rename onto its name was refused, so missing rights are the
    // only reason left for this failure.
    EXPECT_EQ(e.renameDirectory(bob, 0, "SYS:DOCS\\OTHER", "X"), NoRenameRights);
}

// A world whose FS1 the simulation moves: users to log in and files to open.
struct Simulated : labtest::OrvekServers
{
    Simulated()
    {
        // Users and files are created before the simulation is set up, since it works with what
        // the network has.
        for (int i = 0; i < 12; ++i)
            user("ORVEK", QStringLiteral("CN=S%1.O=ORVEK").arg(i));
        for (int i = 0; i < 6; ++i)
            file("FS1", QStringLiteral("SYS:WORK\\F%1.DAT").arg(i), "data");
        build([](lab::network::Builder &b) {
            b.simulationSeed(42);
            b.simulate("FS1", 15,
                       {"SYS:WORK\\F0.DAT", "SYS:WORK\\F1.DAT", "SYS:WORK\\F2.DAT",
                        "SYS:WORK\\F3.DAT", "SYS:WORK\\F4.DAT", "SYS:WORK\\F5.DAT"});
        });
    }
};

// What a table shows, in one text to compare.
QString picture(lab::server::Lab &lab)
{
    // Rows are added in the order the lab lists them, so two pictures are equal only when values
    // and order both agree.
    QString text;
    for (const st::Row &r : lab.stations("FS1"))
        text += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                    .arg(r.number)
                    .arg(r.userName, st::addressText(r.address))
                    .arg(r.bytesRead)
                    .arg(r.bytesWritten)
                    .arg(r.requests)
                    .arg(r.openFiles)
                    .arg(r.inactiveMinutes);
    for (const st::OpenFile &f : lab.openFiles("FS1"))
        text += QStringLiteral("%1 %2 %3\n").arg(f.connection).arg(f.longPath).arg(f.mode.task);
    return text;
}

TEST(LabSimulation, SteppingTheClockMovesTheTableTheSameWayEveryTime)
{
    // Two separate labs built alike with the same seed; they share no folder or clock, so equal
    // pictures mean that the steps themselves are repeatable.
    Simulated a;
    Simulated b;
    const QString still = picture(a.lab());
    EXPECT_EQ(a.lab().stations("FS1").size(), 0); // nothing before the first step
    // Looking twice without moving the clock must not change the table, so reading alone takes no
    // step.
    EXPECT_EQ(picture(a.lab()), still);

    // Advancing a clock does not itself touch the table; the steps are made up for when the lab is
    // next read.
    a.clock().advance(std::chrono::minutes(20));
    b.clock().advance(std::chrono::minutes(20));
    const QString moved = picture(a.lab());
    EXPECT_NE(moved, still);
    EXPECT_EQ(picture(b.lab()), moved);
    const QList<st::Row> rows = a.lab().stations("FS1");
    EXPECT_GT(rows.size(), 5);
    int files = 0, loggedIn = 0;
    for (const st::Row &r : rows) {
        files += int(r.openFiles);
        loggedIn += r.loggedIn;
        // Each connection on FS1 belongs to the simulation, since this world logs nobody in there.
        EXPECT_TRUE(r.simulated);
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(loggedIn, 0);

    // Stepping in several goes or in one makes the same history.
    for (int i = 0; i < 4; ++i) {
        a.clock().advance(std::chrono::minutes(5));
        // Catching up after each five minutes makes the steps run in four portions; without it
        // they would pile up and run in one go, as they do in the other lab.
        a.lab().catchUp();
    }
    b.clock().advance(std::chrono::minutes(20));
    EXPECT_EQ(picture(b.lab()), picture(a.lab()));

    // Another seed, another history.
    Simulated c;
    // The seed is changed before this lab's clock moves, so no step has been taken yet with the
    // old one. Forty minutes equal the 20 + 4 * 5 that the first lab has behind it, which leaves
    // the seed as the only difference.
    c.build([](lab::network::Builder &bd) { bd.simulationSeed(7); });
    c.clock().advance(std::chrono::minutes(40));
    EXPECT_NE(picture(c.lab()), picture(a.lab()));
}

TEST(LabSimulation, ASecondProgramOnTheLabSeesTheSameAndTakesNoStepTwice)
{
    // Must be declared first: the shared pointer below only borrows this world's clock and has a
    // deleter that does nothing, so the world has to outlive the second lab.
    Simulated w;
    // A second program: its own lab object and client on the same folder and clock.
    std::shared_ptr<lab::server::ManualClock> clock(&w.clock(), [](auto *) {});
    std::unique_ptr<lab::server::Lab> other = lab::server::Lab::open(w.folder(), clock);
    lab::client::LabClient otherClient(*other);

    w.clock().advance(std::chrono::minutes(10));
    // Ten minutes make 20 steps, one for each 30 seconds. The progress is kept in the shared
    // folder, so the first lab finds nothing left to do in the next line.
    EXPECT_EQ(other->catchUp(), 20);
    EXPECT_EQ(w.lab().catchUp(), 0);
    EXPECT_EQ(picture(*other), picture(w.lab()));

    // The client of either program reads the same table.
    w.clock().advance(std::chrono::minutes(3));
    nwc::ConnHandle h = 0;
    ASSERT_EQ(labtest::openByName(otherClient.connections(), "FS1", h), Success);
    nwc::ServerInformation info;
    // The request itself brings the table up to date before it answers, which is why the first lab
    // again has no step to take.
    ASSERT_EQ(otherClient.serverConnections().getServerInformation(h, info), Success);
    EXPECT_EQ(w.lab().catchUp(), 0);
    EXPECT_EQ(info.connectionsInUse, w.lab().stations("FS1").size());
    int steps = 0;
    w.build([&](lab::network::Builder &b) {
        // The result is dereferenced and so must hold a value, which it does once FS1 has been
        // simulated.
        steps = int(*lab::server::simulation::lastStep(
            b.db(), lab::server::servers::require(b.db(), "FS1")));
    });
    // 20 steps for the ten minutes and 6 for the three after them. A step taken by both programs
    // would make this number larger.
    EXPECT_EQ(steps, 26);
}

TEST(LabSimulation, TheDefaultNetworkHasABusyServer)
{
    testsupport::LabWorld w(testsupport::LabWorld::DefaultNetwork);
    const QList<st::Row> rows = w.stations("FS1");
    EXPECT_GT(rows.size(), 30);
    int ip = 0, notLoggedIn = 0, refusing = 0;
    // Connections per user, counted for those logged in only, to show further down that at least
    // one user has more than one.
    QMap<nwc::ObjectId, int> perUser;
    for (const st::Row &r : rows) {
        // The comparison adds 1 for each IP station. The type is put together from its low byte at
        // 12 and its high byte at 13.
        ip += (r.address[12] | (r.address[13] << 8)) == st::AddressTypeIp;
        notLoggedIn += !r.loggedIn;
        refusing += r.refusesMessages;
        if (r.loggedIn)
            ++perUser[r.userId];
    }
    EXPECT_GT(ip, 5);
    EXPECT_GT(notLoggedIn, 2);
    EXPECT_EQ(refusing, 1);
    EXPECT_GT(std::count_if(perUser.cbegin(), perUser.cend(), [](int n) { return n > 1; }), 0);
    QSet<QString> volumes;
    // The text before the first colon is the volume name, so SYS:DOCS\LOG.ERR would give SYS. The
    // set drops repeats, and exactly these two volumes must occur.
    for (const st::OpenFile &f : w.lab().openFiles("FS1"))
        volumes.insert(f.longPath.section(u':', 0, 0));
    EXPECT_EQ(volumes, (QSet<QString>{"SYS", "DATA"}));

    w.clock().advance(std::chrono::hours(1));
    EXPECT_NE(w.stations("FS1").size(), 0); // FS1 caught up; FS2 and LEGACY wait
    // An hour is 120 steps of 30 seconds, and the two servers that were not read have them all to
    // make up: 240. Had FS1 not been read in the line before, its steps would be counted here too.
    EXPECT_EQ(w.lab().catchUp(), 2 * 120);
    EXPECT_EQ(w.lab().catchUp(), 0);
}

// A lab of schema 7, whose open files knew only their connection: brought up to date, a file
// stays open with what a plain open is, and still goes with its connection.
TEST(LabServerConnections, FilesHeldOpenInAnOlderLabStayOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        // The rows below are written in the form of schema 7, so the migration must not go further
        // yet. The volume, the connection and the open file refer to the server by its id, which
        // is why it is inserted first.
        lab::db::migrate(db, 7);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'OLD', ?, 3, 12, 1, 10, 285212672)",
                 lab::db::nameKey("OLD"))
            .run();
        db.query("INSERT INTO volumes (id, server_id, number, name, name_key, long_names, "
                 "extended_figures, block_size_kb, total_kb, purgeable_kb, not_yet_purgeable_kb, "
                 "compressed_kb, precompressed_kb, total_dir_entries, status_flags) "
                 "VALUES (1, 1, 0, 'SYS', ?, 0, 1, 4, 1048576, 0, 0, 0, 0, 65536, 0)",
                 lab::db::nameKey("SYS"))
            .run();
        // The open file has just its path key and its connection, without a task or an access
        // mode; those are what the upgrade has to supply.
        db.exec("INSERT INTO server_connections (server_id, number, attach_time) VALUES (1, 3, 0);"
                "INSERT INTO open_files (volume_id, path_key, server_id, number) "
                "VALUES (1, 'a.txt', 1, 3);");
    }
    // The path key above is in lower case while the file on disk is A.TXT. The listing is expected
    // to show the name as it is on disk.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/volumes/OLD/SYS")));
    QFile a(dir.path() + QStringLiteral("/volumes/OLD/SYS/A.TXT"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.close();

    auto lab = lab::network::open(dir.path());
    const QList<st::OpenFile> open = lab->openFiles("OLD");
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].connection, 3u);
    // The values an upgraded row is given: access 0x01 and task 1.
    EXPECT_EQ(open[0].mode.accessControl, 0x01);
    EXPECT_EQ(open[0].mode.task, 1);
    EXPECT_EQ(open[0].dosPath, QStringLiteral("SYS:A.TXT"));
    // Server 1, connection 3. Clearing must find the upgraded row by these two numbers, or the
    // file would stay open for good.
    lab->store().write(
        [](lab::db::Database &db) { lab::server::conntable::clearConnection(db, 1, 3); });
    EXPECT_TRUE(lab->openFiles("OLD").isEmpty());
}

} // namespace
