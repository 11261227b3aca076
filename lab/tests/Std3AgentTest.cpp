// The one-shot agent ZP5LIB.NLM on extension ORVEK:STD3, through the client's NcpExtensions
// facet: every opcode's main path with the reply capacities the workstation passes, the
// requests it refuses (malformed ones, and the server's own files and settings without
// console-operator rights) and installing it on a server that lacks it.
#include "lab/agents/Std3Agent.h"

#include "AgentTestUtil.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <set>

using namespace nwc::cc;
using labtest::u32;
using testsupport::LabWorld;

namespace {

// The capacity the workstation gives each opcode's reply: a reply must be no longer.
std::uint16_t capacityOf(std::uint8_t opcode)
{
    // Opcodes are grouped by reply length: one byte, a 201-byte path text, or 505 bytes holding a
    // number with text from offset 4 on. An opcode without a label, such as 200, gets 4, the room
    // for the single number that valueOf reads.
    switch (opcode) {
    case 1:
    case 3:
        return 1;
    case 2:
        return 201;
    case 100:
        return 505;
    default:
        return 4;
    }
}

QByteArray op(std::uint8_t opcode)
{
    return QByteArray(1, char(opcode));
}

// Five bytes in all, and the malformed cases lean on that: op(100, 1) + '\0' makes six and is
// refused as too long, op(100) + u32(1).left(3) makes four and is refused as too short.
QByteArray op(std::uint8_t opcode, std::uint32_t value)
{
    return op(opcode) + u32(value);
}

// Each part brings its own NUL, so an empty part still leaves a byte: texts(2, {""}) is the two
// bytes 2 and 0, a different request from op(2) alone. Tests that need a missing terminator append
// the text by hand.
QByteArray texts(std::uint8_t opcode, std::initializer_list<QByteArray> parts)
{
    QByteArray r = op(opcode);
    for (const QByteArray &part : parts)
        r += part + '\0';
    return r;
}

// Opcode 102 takes exactly 82 bytes: the opcode and an 81-byte field padded with NULs. A path may
// have 80 characters at most, since one NUL must remain to end it. "SYS:PUBLIC" fills 11 bytes
// with the opcode and gets 71 NULs.
QByteArray addPath(const QByteArray &path)
{
    QByteArray r = op(102) + path;
    return r + QByteArray(82 - r.size(), '\0');
}

// When the reader reports a failure the result is 0xDEADBEEF, a value no test compares with, so an
// equality check on a reply that is too short fails instead of passing on a chance 0.
std::uint32_t valueOf(const QByteArray &reply)
{
    nwc::ByteReader in(reply);
    const std::uint32_t value = in.u32();
    return in.ok() ? value : 0xDEADBEEF;
}

// Replies are padded with NULs, so the text is cut at the first one from the given offset. In
// opcode 100's reply "SYS:SYSTEM" starts at 4 and its NUL is at 14, which gives 10 characters.
QByteArray textOf(const QByteArray &reply, qsizetype from)
{
    return reply.mid(from, reply.indexOf('\0', from) - from);
}

// FS1 (5.0) running ZP5LIB on CALNLM32, with a DOS partition and a DOS search path; three
// other workstations: idle 20 minutes without files, 40 minutes with 3 open files, 2 minutes
// with 1; ADMIN (console operator) logged in, or BOB (no rights) when asked.
struct Std3World : LabWorld
{
    explicit Std3World(const char *who = "CN=ADMIN.O=ORVEK")
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        user("ORVEK", "CN=BOB.O=ORVEK", "pw");
        lab::server::ServerSettings fs1;
        fs1.name = QStringLiteral("FS1");
        fs1.tree = QStringLiteral("ORVEK");
        fs1.binderyContext = QStringLiteral("O=ORVEK");
        // Opcode 210 has to answer with this number. It is far from the four connections the world
        // ends up with, so a count of connections in use could not pass for it.
        fs1.licensedConnections = 250;
        server(fs1);
        lab::server::ModuleHeader library;
        library.description = QStringLiteral("NetWare NWCalls Runtime Library");
        module("FS1", lab::agents::CalNlm32FileName, library);
        moduleFile("FS1", lab::agents::Std3FileName);
        // The order matters: ZP5LIB does not load on a server where CALNLM32 is missing, as the
        // test with server OLD shows.
        loadAtConsole("FS1", "CALNLM32").loadAtConsole("FS1", "ZP5LIB");
        dir("FS1", "SYS:PUBLIC");
        dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", "LOAD IDEATA.HAM\r\n");
        dosFile("FS1", "C:\\CONFIG.SYS", "FILES=50\r\n");
        // This becomes the second search path, after SYS:SYSTEM, which the server already has.
        // Tests count on that: index 1 is SYS:SYSTEM, 2 is C:\NWSERVER, and 3 is the first one
        // past the end.
        searchPath("FS1", lab::server::console::DosPathKind, "C:\\NWSERVER");
        // One reading of the clock serves all three stations, so their idle times are exact to the
        // minute whatever happens between the calls.
        const QDateTime now = clock().now();
        // The stations are made before the login and in this order, and the rights table depends
        // on it: it names connection 1 (idle20) and connection 2 (idle40) by number, because its
        // requests are built before any world exists.
        idle20 = station("FS1");
        connectionActivity("FS1", idle20, now.addSecs(-20 * 60), 0);
        idle40 = station("FS1");
        connectionActivity("FS1", idle40, now.addSecs(-40 * 60), 3);
        busy = station("FS1");
        connectionActivity("FS1", busy, now.addSecs(-2 * 60), 1);
        ref = login("FS1", QString::fromLatin1(who), "pw");
        conn = handle(ref);
        // The login is the only workstation connection in this world, so the first one in the list
        // is the one requests travel through. Its number lets tests check that the agent never
        // clears it.
        own = lab().connections().first().number;
        nwc::NcpExtensionInfo info;
        // A constructor cannot use gtest's ASSERT macros, which return from a void function, so a
        // missing extension is reported by an exception that fails the test.
        if (client().ncpExtensions().getExtensionInfoByName(conn, "ORVEK:STD3", info) != Success)
            throw std::runtime_error("ORVEK:STD3 is not registered");
        // The id belongs to one registration of the extension and changes when the module is
        // loaded again, so it is looked up by name for each world.
        extension = info.id;
    }

    // Passes the capacity that belongs to the request's first byte. An empty request has no opcode
    // and is treated as 0, which gives the default of 4. Tests that want more room than the
    // workstation offers call request() themselves.
    nwc::Completion send(const QByteArray &request, QByteArray &reply)
    {
        return client().ncpExtensions().request(
            conn, extension, request,
            capacityOf(request.isEmpty() ? 0 : std::uint8_t(request.at(0))), reply);
    }

    // What a refused request must leave as it was.
    struct Snapshot
    {
        QList<std::uint32_t> connections;
        QStringList searchPaths;
        // Optional, so that a file that was deleted differs from one that was emptied.
        std::optional<QByteArray> config;
        // Opcode 2 puts its copies into SYS:SYSTEM\ZP5DOS, and the world's set-up does not make
        // that folder. Its presence therefore gives away a copy that was started although the
        // request was refused.
        bool copied = false;
        // Compares member by member, so a field added above is checked by every snapshot
        // comparison without further work, provided snapshot() fills it.
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot()
    {
        Snapshot s;
        for (const lab::server::ServerConnection &c : lab().serverConnections("FS1"))
            s.connections.append(c.number);
        for (const lab::server::console::SearchPath &p : searchPaths("FS1"))
            s.searchPaths.append(p.path);
        s.config = dosFileContents("FS1", "C:\\CONFIG.SYS");
        s.copied = QFileInfo::exists(volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM/ZP5DOS"));
        return s;
    }

    std::uint32_t idle20 = 0, idle40 = 0, busy = 0, own = 0;
    nwc::ConnRef ref = 0;
    nwc::ConnHandle conn = 0;
    std::uint32_t extension = 0;
};

TEST(LabStd3Agent, CopiesDosFilesToAVolumeAndSafelyBack)
{
    Std3World w;
    QByteArray reply;
    ASSERT_EQ(w.send(op(1), reply), Success);
    EXPECT_EQ(reply, QByteArray(1, '\x01'));

    // Lower case and forward slashes are deliberate: the agent has to find the file all the same
    // and name the copy in upper case with backslashes.
    ASSERT_EQ(w.send(texts(2, {"c:/nwserver/startup.ncf"}), reply), Success);
    ASSERT_EQ(reply.size(), 201);
    const QByteArray copy = textOf(reply, 0);
    EXPECT_EQ(copy, QByteArray("SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF"));
    // The copy is an ordinary file of the volume: the console edits it through the client.
    nwc::WorkstationFiles &files = w.client().workstationFiles();
    const QString unc = QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\ZP5DOS\\STARTUP.NCF");
    QByteArray contents;
    ASSERT_EQ(files.readFile(unc, contents), Success);
    EXPECT_EQ(contents, QByteArray("LOAD IDEATA.HAM\r\n"));

    // The new text is longer than the old one, so neither an untouched DOS file nor one cut to its
    // former length would match after the copy back.
    ASSERT_EQ(files.writeFile(unc, "LOAD IDEATA.HAM\r\nLOAD IDEHD.CDM\r\n", false), Success);
    // Opcode 3 takes the DOS path first and the volume path second: target, then source. The
    // source is the very text opcode 2 returned, so its reply has to be usable as it stands.
    ASSERT_EQ(w.send(texts(3, {"C:\\NWSERVER\\STARTUP.NCF", copy}), reply), Success);
    EXPECT_EQ(reply.size(), 1);
    EXPECT_EQ(w.dosFileContents("FS1", "C:\\NWSERVER\\STARTUP.NCF"),
              QByteArray("LOAD IDEATA.HAM\r\nLOAD IDEHD.CDM\r\n"));
    // No file of the copy's writing is left beside the DOS file.
    EXPECT_EQ(QDir(w.dosFolder("FS1") + QStringLiteral("/NWSERVER")).entryList(QDir::Files),
              QStringList{QStringLiteral("STARTUP.NCF")});

    // A copy back that cannot be made leaves the DOS file as it was.
    EXPECT_EQ(w.send(texts(3, {"C:\\CONFIG.SYS", "SYS:SYSTEM\\ZP5DOS\\NOSUCH.NCF"}), reply),
              InvalidPath);
    // Here the source exists but is the folder of copies, not a file.
    EXPECT_EQ(w.send(texts(3, {"C:\\CONFIG.SYS", "SYS:SYSTEM\\ZP5DOS"}), reply), InvalidPath);
    // The source is good this time and the DOS folder is missing, so the refusal comes from the
    // target side.
    EXPECT_EQ(w.send(texts(3, {"C:\\NEWDIR\\CONFIG.SYS", copy}), reply), InvalidPath);
    EXPECT_EQ(w.dosFileContents("FS1", "C:\\CONFIG.SYS"), QByteArray("FILES=50\r\n"));
    EXPECT_FALSE(w.dosFileContents("FS1", "C:\\NEWDIR\\CONFIG.SYS"));
}

TEST(LabStd3Agent, ACopyBackReadsOnlyWhatTheConsoleOperatorMayRead)
{
    // BOB is console operator by Supervisor on SYS, which is no right on DATA.
    Std3World w("CN=BOB.O=ORVEK");
    // Without this trustee BOB would be turned away with NoConsoleRights, as in the
    // LabStd3WithoutConsoleRights cases, and the check of his rights on the source file would
    // never be reached.
    w.trustee("FS1", "SYS:", "CN=BOB.O=ORVEK", nwc::TR_SUPERVISOR);
    w.volume({.server = "FS1", .name = "DATA"});
    w.file("FS1", "DATA:PRIVATE\\PAY.TXT", "salaries\r\n");
    w.file("FS1", "DATA:OPEN\\NOTES.TXT", "notes\r\n");
    w.trustee("FS1", "DATA:OPEN", "CN=BOB.O=ORVEK", nwc::TR_READ | nwc::TR_FILE_SCAN);
    QByteArray reply;
    // The code differs from NoConsoleRights on purpose: the request passed the operator check and
    // failed on the volume file. CONFIG.SYS must still hold its old text, so the source has to be
    // checked before the target is replaced.
    EXPECT_EQ(w.send(texts(3, {"C:\\CONFIG.SYS", "DATA:PRIVATE\\PAY.TXT"}), reply), NoOpenRights);
    EXPECT_EQ(w.dosFileContents("FS1", "C:\\CONFIG.SYS"), QByteArray("FILES=50\r\n"));
    EXPECT_EQ(w.send(texts(3, {"C:\\CONFIG.SYS", "DATA:OPEN\\NOTES.TXT"}), reply), Success);
    EXPECT_EQ(w.dosFileContents("FS1", "C:\\CONFIG.SYS"), QByteArray("notes\r\n"));
}

TEST(LabStd3Agent, ReadsDeletesAndAddsSearchPaths)
{
    Std3World w;
    QByteArray reply;
    // Indexes start at 1. The number in front of the text is 0 for this volume path and not 0 for
    // the DOS path at index 2, so it tells the two kinds apart.
    ASSERT_EQ(w.send(op(100, 1), reply), Success);
    ASSERT_EQ(reply.size(), 505);
    EXPECT_EQ(valueOf(reply), 0u);
    EXPECT_EQ(textOf(reply, 4), QByteArray("SYS:SYSTEM"));
    ASSERT_EQ(w.send(op(100, 2), reply), Success);
    EXPECT_NE(valueOf(reply), 0u);
    EXPECT_EQ(textOf(reply, 4), QByteArray("C:\\NWSERVER"));
    // The workstation reads on until the first refusal.
    EXPECT_EQ(w.send(op(100, 3), reply), NoSuchObject);

    // 4 + 76 makes 80 characters, the most that fits: with the opcode it fills 81 of the 82 bytes
    // and leaves a single NUL. One more character would be the AddNoTerminator case.
    const QByteArray longest = "SYS:" + QByteArray(76, 'L');
    w.dir("FS1", QString::fromLatin1(longest));
    for (const QByteArray &path : {QByteArray("sys:public"), longest}) {
        ASSERT_EQ(w.send(addPath(path), reply), Success) << path.toStdString();
        EXPECT_EQ(reply.size(), 4);
    }
    // Four paths are listed by now. Deleting the first moves the others up by one, so index 4,
    // valid a moment ago, is past the end in the next request.
    ASSERT_EQ(w.send(op(101, 1), reply), Success);
    EXPECT_EQ(reply.size(), 4);
    EXPECT_EQ(w.send(op(101, 4), reply), NoSuchObject);
    QStringList paths;
    for (const lab::server::console::SearchPath &p : w.searchPaths("FS1"))
        paths.append(p.path);
    // The new paths stand at the end in the order they were added, and "sys:public" is kept as
    // SYS:PUBLIC.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("C:\\NWSERVER"), QStringLiteral("SYS:PUBLIC"),
                                  QString::fromLatin1(longest)}));
}

TEST(LabStd3Agent, AddsOnlySearchPathsThatLeadToAFolder)
{
    Std3World w;
    // The first two name paths already listed, the second of them in lower case and with a
    // trailing backslash, so duplicates must be found after the path is put in standard form. The
    // rest are a missing folder, a file, an unknown volume, a drive other than C:, a climb out of
    // the partition and a name with neither volume nor drive.
    const struct
    {
        const char *path;
        nwc::Completion expected;
    } cases[] = {{"SYS:SYSTEM", FileExists},       {"c:\\nwserver\\", FileExists},
                 {"SYS:NOSUCH", InvalidPath},      {"SYS:SYSTEM\\ZP5LIB.NLM", InvalidPath},
                 {"NOVOL:X", NoSuchVolume},        {"D:\\NWSERVER", InvalidPath},
                 {"C:\\..\\..\\ETC", InvalidPath}, {"PUBLIC", InvalidPath}};
    const auto before = w.snapshot();
    for (const auto &c : cases) {
        QByteArray reply;
        EXPECT_EQ(w.send(addPath(c.path), reply), c.expected) << c.path;
    }
    EXPECT_TRUE(w.snapshot() == before);
}

TEST(LabStd3Agent, CountsOpenFilesAndLicensedAndInactiveConnections)
{
    Std3World w;
    QByteArray reply;
    // Clears the reply first, so a failed request cannot hand back the number of the one before.
    // It uses EXPECT because an ASSERT cannot return from a lambda that yields a value.
    const auto value = [&](const QByteArray &request) {
        reply.clear();
        const nwc::Completion rc = w.send(request, reply);
        EXPECT_EQ(rc, Success) << int(std::uint8_t(request.at(0)));
        EXPECT_EQ(reply.size(), 4);
        return valueOf(reply);
    };
    // 0 + 3 + 1 files of the stations, and none for the connection that asks.
    EXPECT_EQ(value(op(200)), 4u);
    EXPECT_EQ(value(op(210)), 250u);
    // Idle 20 and 40 minutes reach 15, idle 2 minutes does not. With 0 as the limit even a
    // connection active right now counts, so the comparison is "at least", not "more than".
    EXPECT_EQ(value(op(211, 15)), 2u);
    EXPECT_EQ(value(op(211, 60)), 0u);
    // The connection the request comes through is active this very moment.
    EXPECT_EQ(value(op(211, 0)), 4u);
    EXPECT_EQ(value(op(202, w.idle40)), 40u);
    EXPECT_EQ(value(op(202, w.own)), 0u);
    EXPECT_EQ(w.send(op(202, 99), reply), BadStationNumber);

    w.clock().advance(std::chrono::minutes(5));
    EXPECT_EQ(value(op(202, w.idle40)), 45u);
    EXPECT_EQ(value(op(202, w.own)), 0u);
    // Five minutes on, the stations have been idle 25, 45 and 7 minutes, and all three reach 5.
    // The asking connection was made active again by its own request and stays out.
    EXPECT_EQ(value(op(211, 5)), 3u);
    // Minutes beyond what 16 bits hold stay at their largest.
    w.connectionActivity("FS1", w.busy, w.clock().now().addSecs(-70000 * 60), 1);
    // 70000 is above 65535. Cut to 16 bits it would read 4464 and make a very idle connection look
    // recent.
    EXPECT_EQ(value(op(202, w.busy)), 0xFFFFu);
}

TEST(LabStd3Agent, ClearsOneConnectionOrTheInactiveOnes)
{
    Std3World w;
    QByteArray reply;
    // Reads the list from the server itself, so the count in the reply is checked against what
    // really happened to the connections.
    const auto connections = [&] {
        QList<std::uint32_t> numbers;
        for (const lab::server::ServerConnection &c : w.lab().serverConnections("FS1"))
            numbers.append(c.number);
        return numbers;
    };
    // Inactive for 15 minutes: only the one without open files, unless those go too.
    ASSERT_EQ(w.send(op(203) + u32(15) + '\0', reply), Success);
    EXPECT_EQ(valueOf(reply), 1u);
    // idle40 is past the 15 minutes too, but its 3 open files keep it while the last byte of the
    // request is 0. With 1 in that byte the next request clears it.
    EXPECT_EQ(connections(), (QList<std::uint32_t>{w.idle40, w.busy, w.own}));
    ASSERT_EQ(w.send(op(203) + u32(15) + '\1', reply), Success);
    EXPECT_EQ(valueOf(reply), 1u);
    EXPECT_EQ(connections(), (QList<std::uint32_t>{w.busy, w.own}));
    // Never the connection the request came through.
    ASSERT_EQ(w.send(op(203) + u32(0) + '\1', reply), Success);
    // At 0 minutes both remaining connections qualify, yet the count is 1: the asking one is
    // neither cleared nor counted.
    EXPECT_EQ(valueOf(reply), 1u);
    EXPECT_EQ(connections(), QList<std::uint32_t>{w.own});

    const std::uint32_t another = w.station("FS1");
    // Opcode 201 reports in two places: the request itself succeeds and the outcome of the
    // clearing is the number in the reply. A caller that looks only at the completion code would
    // miss the BadStationNumber and AccessDenied below.
    ASSERT_EQ(w.send(op(201, another), reply), Success);
    EXPECT_EQ(valueOf(reply), 0u);
    ASSERT_EQ(w.send(op(201, another), reply), Success);
    EXPECT_EQ(valueOf(reply), std::uint32_t(BadStationNumber));
    ASSERT_EQ(w.send(op(201, w.own), reply), Success);
    EXPECT_EQ(valueOf(reply), std::uint32_t(AccessDenied));
    EXPECT_EQ(connections(), QList<std::uint32_t>{w.own});
}

struct Malformed
{
    const char *what;
    QByteArray request;
    nwc::Completion expected;
};

// gtest finds this overload by the argument's type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const Malformed &m, std::ostream *os)
{
    *os << m.what;
}

class LabStd3Malformed : public testing::TestWithParam<Malformed>
{
};

TEST_P(LabStd3Malformed, AreAnsweredWithACodeAndChangeNothing)
{
    // ADMIN is logged in, so lack of rights cannot be what refuses the request.
    Std3World w;
    const auto before = w.snapshot();
    const Malformed &m = GetParam();
    // Filled beforehand, so an empty reply afterwards proves that the refusal cleared it and did
    // not just leave it alone.
    QByteArray reply("stale");
    // 1024 bytes are more than any opcode's reply needs, which rules out a refusal for want of
    // room.
    EXPECT_EQ(w.client().ncpExtensions().request(w.conn, w.extension, m.request, 1024, reply),
              m.expected);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(w.snapshot() == before);
}

// The file whose contents Snapshot keeps, so a refused copy back that had written to it anyway
// would be noticed.
const QByteArray Dos("C:\\CONFIG.SYS");

// Requests of the wrong shape get InvalidParameter; well-formed ones that name something absent
// get a code for that, such as InvalidPath or NoSuchObject. Index 0 counts as a wrong shape, index
// 3 of two paths as absent. CopyPathTooLong has 3 + 198 = 201 characters before its NUL. In
// BackTooLong the paths have 153 and 50, each shorter than that, and 203 together. AddNoTerminator
// has the right 82 bytes, but its 81 letters leave no NUL.
INSTANTIATE_TEST_SUITE_P(
    Requests, LabStd3Malformed,
    testing::Values(
        Malformed{"Empty", {}, InvalidParameter},
        Malformed{"UnknownOpcode", op(4), InvalidParameter},
        Malformed{"AccessTooLong", op(1) + '\0', InvalidParameter},
        Malformed{"CopyWithoutPath", op(2), InvalidParameter},
        Malformed{"CopyEmptyPath", texts(2, {""}), InvalidParameter},
        Malformed{"CopyNoTerminator", op(2) + Dos, InvalidParameter},
        Malformed{"CopyTrailingBytes", texts(2, {Dos}) + '\0', InvalidParameter},
        Malformed{"CopyPathTooLong", texts(2, {"C:\\" + QByteArray(198, 'A')}), InvalidParameter},
        Malformed{"CopyOtherDrive", texts(2, {"D:\\CONFIG.SYS"}), InvalidPath},
        Malformed{"CopyLeavesPartition", texts(2, {"C:\\..\\lab.db"}), InvalidPath},
        Malformed{"CopyMissingFile", texts(2, {"C:\\NOSUCH.SYS"}), InvalidPath},
        Malformed{"CopyAFolder", texts(2, {"C:\\NWSERVER"}), InvalidPath},
        Malformed{"BackOnePath", texts(3, {Dos}), InvalidParameter},
        Malformed{"BackNoTerminator", texts(3, {Dos}) + "SYS:X", InvalidParameter},
        Malformed{"BackEmptyDosPath", texts(3, {"", "SYS:SYSTEM\\ZP5LIB.NLM"}), InvalidParameter},
        Malformed{"BackEmptyVolumePath", texts(3, {Dos, ""}), InvalidParameter},
        Malformed{"BackTooLong",
                  texts(3, {"C:\\" + QByteArray(150, 'A'), "SYS:" + QByteArray(46, 'B')}),
                  InvalidParameter},
        Malformed{"BackThreePaths", texts(3, {Dos, "SYS:X", "SYS:Y"}), InvalidParameter},
        Malformed{"PathShort", op(100) + u32(1).left(3), InvalidParameter},
        Malformed{"PathLong", op(100, 1) + '\0', InvalidParameter},
        Malformed{"PathIndexZero", op(100, 0), InvalidParameter},
        Malformed{"PathPastTheEnd", op(100, 3), NoSuchObject},
        Malformed{"DeleteIndexZero", op(101, 0), InvalidParameter},
        Malformed{"DeletePastTheEnd", op(101, 3), NoSuchObject},
        Malformed{"DeleteFarPastTheEnd", op(101, 0xFFFFFFFF), NoSuchObject},
        Malformed{"AddShort", addPath("SYS:PUBLIC").left(81), InvalidParameter},
        Malformed{"AddLong", addPath("SYS:PUBLIC") + '\0', InvalidParameter},
        Malformed{"AddNoTerminator", op(102) + QByteArray(81, 'A'), InvalidParameter},
        Malformed{"AddEmpty", addPath(""), InvalidParameter},
        Malformed{"AddJunkAfterPath", addPath("SYS:PUBLIC").replace(40, 1, "J"), InvalidParameter},
        Malformed{"CountLong", op(200) + '\0', InvalidParameter},
        Malformed{"ClearShort", op(201) + u32(1).left(2), InvalidParameter},
        Malformed{"MinutesUnknownConnection", op(202, 99), BadStationNumber},
        Malformed{"ClearInactiveShort", op(203, 15), InvalidParameter},
        Malformed{"ClearInactiveBadFlag", op(203, 0) + '\2', InvalidParameter},
        Malformed{"LicensedLong", op(210, 1), InvalidParameter},
        Malformed{"InactiveShort", op(211), InvalidParameter}));

TEST(LabStd3Agent, RepliesAreExactlyAsLongAsTheirOpcodeSays)
{
    Std3World w;
    // Given all the room there is, each reply is as long as its opcode's row says, and not a
    // byte longer.
    for (const QByteArray &request : {op(100, 1), op(210), op(1)}) {
        QByteArray reply;
        // send() would pass capacityOf() as the room and so could hide a reply that is too long;
        // asking with 65535 lets the agent's own length show.
        EXPECT_EQ(w.client().ncpExtensions().request(w.conn, w.extension, request, 65535, reply),
                  Success);
        EXPECT_EQ(reply.size(), capacityOf(std::uint8_t(request.at(0)))) << int(request.at(0));
    }
}

struct WithoutRights
{
    const char *what;
    QByteArray request;
    nwc::Completion expected;
    // Left empty where the request itself is refused and no number comes back.
    std::optional<std::uint32_t> replyValue = {};
};

void PrintTo(const WithoutRights &r, std::ostream *os)
{
    *os << r.what;
}

class LabStd3WithoutConsoleRights : public testing::TestWithParam<WithoutRights>
{
};

TEST_P(LabStd3WithoutConsoleRights, LocalFilesAndChangesAreRefusedCountsAnswered)
{
    Std3World w("CN=BOB.O=ORVEK");
    const auto before = w.snapshot();
    const WithoutRights &r = GetParam();
    QByteArray reply;
    EXPECT_EQ(w.send(r.request, reply), r.expected);
    // Opcode 201 needs this second check: its completion is Success even for BOB, and the refusal
    // is in the reply.
    if (r.replyValue) {
        EXPECT_EQ(valueOf(reply), *r.replyValue);
    }
    EXPECT_TRUE(w.snapshot() == before);
}

// Reading and counting are open to BOB, changes are not. Each refused request would work for
// ADMIN, so only the rights differ: op(203, 0) + '\1' would clear every connection but his own,
// and opcode 2 would create the folder of copies. The snapshot would show either.
INSTANTIATE_TEST_SUITE_P(
    Opcodes, LabStd3WithoutConsoleRights,
    testing::Values(WithoutRights{"LocalAccess", op(1), NoConsoleRights},
                    WithoutRights{"CopyToVolume", texts(2, {Dos}), NoConsoleRights},
                    WithoutRights{"CopyBack", texts(3, {Dos, "SYS:SYSTEM\\ZP5LIB.NLM"}),
                                  NoConsoleRights},
                    WithoutRights{"DeleteSearchPath", op(101, 1), NoConsoleRights},
                    WithoutRights{"AddSearchPath", addPath("SYS:PUBLIC"), NoConsoleRights},
                    WithoutRights{"ClearInactive", op(203, 0) + '\1', NoConsoleRights},
                    WithoutRights{"ClearOne", op(201, 1), Success, std::uint32_t(NoConsoleRights)},
                    WithoutRights{"SearchPath", op(100, 1), Success, 0u},
                    WithoutRights{"OpenFiles", op(200), Success, 4u},
                    WithoutRights{"Licensed", op(210), Success, 250u},
                    WithoutRights{"Inactive", op(211, 15), Success, 2u},
                    WithoutRights{"Minutes", op(202, 2), Success, 40u}));

TEST(LabStd3Agent, InstallsOnAServerThatLacksItAndThenAnswers)
{
    LabWorld w(LabWorld::DefaultNetwork);
    nwc::ConnRef fs2 = 0;
    for (const lab::server::WsConnection &c : w.lab().connections())
        if (c.server == QStringLiteral("FS2"))
            fs2 = c.ref;
    const nwc::ConnHandle h = w.handle(fs2);
    nwc::NcpExtensionInfo info;
    nwc::NcpExtensions &ncp = w.client().ncpExtensions();
    ASSERT_EQ(ncp.getExtensionInfoByName(h, "ORVEK:STD3", info), NoSuchExtension);

    // As the console installs it: the file copied over the server's, then loaded by name.
    const QString unc = QStringLiteral("\\\\FS2\\SYS\\SYSTEM\\ZP5LIB.NLM");
    // The contents are plain text, yet the agent answers after the load: the lab goes by the name
    // ZP5LIB.NLM, not by the bytes.
    ASSERT_EQ(
        w.client().workstationFiles().writeFile(unc, "agent bytes from the program folder", false),
        Success);
    nwc::ServerManagement &sm = w.client().serverManagement();
    ASSERT_EQ(sm.loadModule(h, "ZP5LIB.NLM"), Success);
    ASSERT_EQ(ncp.getExtensionInfoByName(h, "ORVEK:STD3", info), Success);
    QByteArray reply;
    ASSERT_EQ(ncp.request(h, info.id, op(210), 4, reply), Success);
    EXPECT_EQ(valueOf(reply), 100u);
    ASSERT_EQ(ncp.request(h, info.id, texts(2, {"C:\\NWSERVER\\STARTUP.NCF"}), 201, reply),
              Success);
    QByteArray copy;
    // The agent answers in volume form and the workstation reads by UNC path, so the colon becomes
    // a backslash: SYS:SYSTEM\ZP5DOS\STARTUP.NCF turns into \\FS2\SYS\SYSTEM\ZP5DOS\STARTUP.NCF.
    ASSERT_EQ(w.client().workstationFiles().readFile(
                  QStringLiteral("\\\\FS2\\") +
                      QString::fromLatin1(textOf(reply, 0)).replace(u':', u'\\'),
                  copy),
              Success);
    EXPECT_TRUE(copy.contains("LOAD IDEATA.HAM")) << copy.toStdString();

    // An update unloads it first; the old id answers nothing after.
    ASSERT_EQ(sm.unloadModule(h, "ZP5LIB.NLM"), Success);
    EXPECT_EQ(ncp.request(h, info.id, op(210), 4, reply), NoSuchExtension);
    ASSERT_EQ(sm.loadModule(h, "ZP5LIB.NLM"), Success);
    nwc::NcpExtensionInfo again;
    ASSERT_EQ(ncp.getExtensionInfoByName(h, "ORVEK:STD3", again), Success);
    // A client that kept the id across an update would get NoSuchExtension, so it has to look the
    // name up again after each load.
    EXPECT_NE(again.id, info.id);
}

TEST(LabStd3Agent, OnServersWithoutItsLibraryOnlyTheOlderBuildLoads)
{
    LabWorld w;
    w.tree("ORVEK", "O=ORVEK").user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
    w.server("OLD", 4, 10, "ORVEK", "O=ORVEK");
    w.moduleFile("OLD", lab::agents::Std3FileName).moduleFile("OLD", lab::agents::Std3OldFileName);
    const nwc::ConnHandle h = w.handle(w.login("OLD", "CN=ADMIN.O=ORVEK", "pw"));
    nwc::ServerManagement &sm = w.client().serverManagement();
    // The file is there, so the code is ModuleLoadFailed: what the server lacks is CALNLM32.
    EXPECT_EQ(sm.loadModule(h, "ZP5LIB"), ModuleLoadFailed);
    EXPECT_EQ(sm.loadModule(h, "ZP5LIB0"), Success);
    nwc::NcpExtensionInfo info;
    ASSERT_EQ(w.client().ncpExtensions().getExtensionInfoByName(h, "ORVEK:STD3", info), Success);
    QByteArray reply;
    EXPECT_EQ(w.client().ncpExtensions().request(h, info.id, op(1), 1, reply), Success);
    // With the library there, the newer build still does not load beside the older one: both
    // register the same extension.
    lab::server::ModuleHeader library;
    library.description = QStringLiteral("NetWare NWCalls Runtime Library");
    w.module("OLD", lab::agents::CalNlm32FileName, library).loadAtConsole("OLD", "CALNLM32");
    EXPECT_EQ(w.lab().loadAtConsole(QStringLiteral("OLD"), QStringLiteral("ZP5LIB")),
              ModuleLoadFailed);
    // Order matters for an upgrade: the older build has to go before the newer can register the
    // name. The load that follows succeeds with nothing else changed, which shows that the clash
    // caused the failure above.
    EXPECT_EQ(sm.unloadModule(h, "ZP5LIB0"), Success);
    EXPECT_EQ(sm.loadModule(h, "ZP5LIB"), Success);
}

TEST(LabStd3Agent, DefaultNetworkCountsTheStationsAtWork)
{
    LabWorld w(LabWorld::DefaultNetwork);
    const nwc::ConnHandle h = w.handle(w.lab().connections().first().ref);
    nwc::NcpExtensionInfo info;
    ASSERT_EQ(w.client().ncpExtensions().getExtensionInfoByName(h, "ORVEK:STD3", info), Success);
    QByteArray reply;
    ASSERT_EQ(w.client().ncpExtensions().request(h, info.id, op(200), 4, reply), Success);
    EXPECT_GT(valueOf(reply), 0u);
    ASSERT_EQ(w.client().ncpExtensions().request(h, info.id, op(211, 15), 4, reply), Success);
    const std::uint32_t idle = valueOf(reply);
    EXPECT_GT(idle, 0u);
    ASSERT_EQ(w.client().ncpExtensions().request(h, info.id, op(211, 0), 4, reply), Success);
    // At 0 minutes the asking connection is counted and at 15 it is not, so the first number must
    // be smaller even if all the others are idle.
    EXPECT_LT(idle, valueOf(reply));
}

// The counts are the server's as it stands when asked: its stations move on with the clock,
// and the open files are those MONITOR counts (held by name or counted, whichever is more).
TEST(LabStd3Agent, CountsFollowTheStationsAsTheClockRuns)
{
    LabWorld w(LabWorld::DefaultNetwork);
    const nwc::ConnHandle h = w.handle(w.lab().connections().first().ref);
    nwc::NcpExtensionInfo info;
    ASSERT_EQ(w.client().ncpExtensions().getExtensionInfoByName(h, "ORVEK:STD3", info), Success);
    std::set<std::uint32_t> counts;
    for (int step = 0; step < 6; ++step) {
        // Six steps of two minutes cover twelve minutes. The clock stands still between the
        // request and the reading of the rows, so both describe the same moment.
        w.clock().advance(std::chrono::minutes(2));
        QByteArray reply;
        ASSERT_EQ(w.client().ncpExtensions().request(h, info.id, op(200), 4, reply), Success);
        std::uint32_t files = 0;
        for (const lab::server::stations::Row &r : w.lab().stations("FS1"))
            files += r.openFiles;
        EXPECT_EQ(valueOf(reply), files) << "step " << step;
        counts.insert(valueOf(reply));
    }
    // Without this the test would also pass on stations whose files never change, and a count
    // fixed at start-up would go unnoticed.
    EXPECT_GE(counts.size(), 2u);
}

} // namespace
