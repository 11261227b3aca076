// Open files, locks and semaphores as the pages show them: the access and lock texts, the
// path of an open file from the server's path reply, the scans of a connection's files, locks
// and semaphores, and the gates of a file's physical locks. The server's tables come from a
// script; handles, volumes and versions from a lab world.
#include "LibraryWorld.h"
#include "nw/LibraryOptions.h"
#include "nw/uOpenFiles.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A server connection table written by the test: every scan answers its list one entry a
// call, then NoMoreOrHardware.
class TScriptedServer final : public nwc::ServerConnections
{
public:
    // Keyed by connection number; a number without a list scans as a connection with nothing open.
    QMap<std::uint32_t, QList<nwc::OpenFileEntry>> OpenFiles;
    // These lists ignore the connection number: whichever connection is asked about gets the same
    // entries.
    QList<nwc::LogicalLockEntry> Locks;
    QList<nwc::SemaphoreEntry> Semaphores;
    QList<nwc::PhysicalLockEntry> ConnLocks;
    // One element is a whole reply: the handle to ask with next, and the locks it carries.
    QList<nwc::FilePhysicalLocks> FileLockReplies;
    // Path replies by (volume, entry, name space); a missing one answers InvalidPath.
    QMap<std::tuple<int, std::uint32_t, int>, QByteArray> Paths;
    QList<QByteArray> LockPathsAsked;
    // Lets a test show that a gate refused before the server was asked.
    int FileLockCalls = 0;

    // A server that hands the same iteration handle back for ever.
    bool Stuck = false;

    // Uses the iteration handle as an index into the list: a scan that starts at 0 gets entry 0
    // and the handle 1, and so on until the handle equals the size. The end is tested before the
    // list is read, so an empty list answers NoMoreOrHardware at once and leaves the entry
    // untouched.
    template <typename Entry>
    nwc::Completion Next(const QList<Entry> &list, std::uint16_t &iteration, Entry &entry) const
    {
        if (iteration == nwc::IterationEnd || iteration >= list.size())
            return nwc::cc::NoMoreOrHardware;
        entry = list.at(iteration);
        // With Stuck set the handle stays put, so the same entry would come back on each call and
        // ending the scan is left to the caller.
        iteration += Stuck ? 0 : 1;
        return nwc::cc::Success;
    }

    // From here to sendBroadcastMessage each call answers a fixed failure code and leaves its
    // output arguments alone; the tables above feed the calls after those.
    nwc::Completion getServerInformation(nwc::ConnHandle, nwc::ServerInformation &) override
    {
        return nwc::cc::NoMoreOrHardware;
    }
    nwc::Completion getNetworkSerialNumber(nwc::ConnHandle, std::uint32_t &) override
    {
        return nwc::cc::NoMoreOrHardware;
    }
    nwc::Completion getConnectionInformation(nwc::ConnHandle, std::uint32_t,
                                             nwc::ConnectionInformation &) override
    {
        return nwc::cc::BadStationNumber;
    }
    nwc::Completion getUserInformation(nwc::ConnHandle, std::uint32_t) override
    {
        return nwc::cc::BadStationNumber;
    }
    nwc::Completion getConnectionUsage(nwc::ConnHandle, std::uint32_t,
                                       nwc::ConnectionUsage &) override
    {
        return nwc::cc::BadStationNumber;
    }
    nwc::Completion getNetworkAddress(nwc::ConnHandle, std::uint32_t, nwc::NetAddress &) override
    {
        return nwc::cc::BadStationNumber;
    }
    nwc::Completion getNdsObjectConnections(nwc::ConnHandle, nwc::ObjectId, std::uint32_t,
                                            QList<std::uint32_t> &) override
    {
        return nwc::cc::NoSuchObject;
    }
    nwc::Completion getBinderyObjectConnections(nwc::ConnHandle, const nwc::OemString &,
                                                std::uint16_t, std::uint32_t,
                                                QList<std::uint16_t> &) override
    {
        return nwc::cc::NoSuchObject;
    }
    nwc::Completion scanConnectionsUsingFile(nwc::ConnHandle, nwc::DirHandle,
                                             const nwc::OemString &, std::uint16_t &,
                                             nwc::FileUserEntry &) override
    {
        return nwc::cc::NoMoreOrHardware;
    }
    nwc::Completion clearConnection(nwc::ConnHandle, std::uint32_t) override
    {
        return nwc::cc::NoConsoleRights;
    }
    nwc::Completion sendConsoleBroadcast(nwc::ConnHandle, const nwc::OemString &,
                                         const QList<std::uint32_t> &) override
    {
        return nwc::cc::NoConsoleRights;
    }
    nwc::Completion sendBroadcastMessage(nwc::ConnHandle, const nwc::OemString &,
                                         const QList<std::uint32_t> &,
                                         QList<std::uint8_t> &) override
    {
        return nwc::cc::NoConsoleRights;
    }
    nwc::Completion scanOpenFiles(nwc::ConnHandle, std::uint32_t number, std::uint16_t &iteration,
                                  nwc::OpenFileEntry &entry) override
    {
        // A number missing from the map yields an empty list, so its first call already reports
        // the end.
        return Next(OpenFiles.value(number), iteration, entry);
    }
    nwc::Completion scanLogicalLocks(nwc::ConnHandle, std::uint32_t, std::uint16_t &iteration,
                                     nwc::LogicalLockEntry &entry) override
    {
        return Next(Locks, iteration, entry);
    }
    nwc::Completion scanSemaphores(nwc::ConnHandle, std::uint32_t, std::uint16_t &iteration,
                                   nwc::SemaphoreEntry &entry) override
    {
        return Next(Semaphores, iteration, entry);
    }
    nwc::Completion scanConnectionFileLocks(nwc::ConnHandle, std::uint32_t, nwc::DirHandle,
                                            const nwc::OemString &path, std::uint8_t,
                                            std::uint16_t &iteration,
                                            nwc::PhysicalLockEntry &entry) override
    {
        LockPathsAsked << path;
        return Next(ConnLocks, iteration, entry);
    }
    // Unlike the other scans this one continues where the reply says. The script's nextRequest is
    // therefore the index of the following reply, and a value equal to the number of replies ends
    // the scan.
    nwc::Completion scanFileLocks(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &path,
                                  std::uint8_t, std::uint16_t &iteration,
                                  nwc::FilePhysicalLocks &reply) override
    {
        ++FileLockCalls;
        LockPathsAsked << path;
        const nwc::Completion code = Next(FileLockReplies, iteration, reply);
        // Replaces the step Next made. On failure the handle is left as it came.
        if (code == nwc::cc::Success)
            iteration = reply.nextRequest;
        return code;
    }
    nwc::Completion getPathFromDirEntry(nwc::ConnHandle, std::uint8_t volume,
                                        std::uint32_t dirEntry, std::uint8_t nameSpace,
                                        QByteArray &components) override
    {
        const auto it = Paths.constFind({volume, dirEntry, nameSpace});
        // The components stay as the caller passed them when no reply is scripted.
        if (it == Paths.cend())
            return nwc::cc::InvalidPath;
        components = *it;
        return nwc::cc::Success;
    }
};

// The lab world's client with the scripted connection table in place of its own.
class TTablesClient final : public nwc::Client
{
public:
    // Keeps references, not copies, so the lab client and the scripted tables must both outlive
    // this object.
    TTablesClient(nwc::Client &lab, nwc::ServerConnections &tables) : FLab(lab), FTables(tables) {}
    nwc::Connections &connections() override { return FLab.connections(); }
    nwc::Bindery &bindery() override { return FLab.bindery(); }
    nwc::Nds &nds() override { return FLab.nds(); }
    nwc::NcpExtensions &ncpExtensions() override { return FLab.ncpExtensions(); }
    nwc::Volumes &volumes() override { return FLab.volumes(); }
    nwc::Entries &entries() override { return FLab.entries(); }
    nwc::WorkstationFiles &workstationFiles() override { return FLab.workstationFiles(); }
    nwc::ServerManagement &serverManagement() override { return FLab.serverManagement(); }
    // The one table that is replaced; the other calls go through to the lab, so handles, volumes
    // and versions agree with the world the fixture built.
    nwc::ServerConnections &serverConnections() override { return FTables; }
    nwc::ServerStatistics &serverStatistics() override { return FLab.serverStatistics(); }
    nwc::LoginUi *loginUi() override { return FLab.loginUi(); }

private:
    nwc::Client &FLab;
    nwc::ServerConnections &FTables;
};

// Components of a path reply: a length byte and the bytes of each.
QByteArray Components(std::initializer_list<QByteArray> parts)
{
    // {"ETC", ""} becomes 3, E, T, C, 0: an empty part leaves a lone zero byte. A length has to
    // fit in one byte.
    QByteArray reply;
    for (const QByteArray &part : parts)
        reply += char(part.size()) + part;
    return reply;
}

// An entry on volume 0, which the expected paths show as SYS. The defaults are a plain read
// without a lock flag, which reads as "(Read) , Open Normal".
nwc::OpenFileEntry OpenFile(std::uint32_t dirEntry, const QByteArray &name,
                            std::uint8_t access = 0x01, std::uint8_t lockType = 5,
                            std::uint8_t lockFlag = 0)
{
    nwc::OpenFileEntry e;
    e.volumeNumber = 0;
    e.dirEntry = dirEntry;
    e.name = name;
    e.accessControl = access;
    e.lockType = lockType;
    e.lockFlag = lockFlag;
    return e;
}

// A scripted connection table laid over a lab world with two servers. Logins and handles come from
// the world, while the library's scans of files, locks and semaphores reach the script.
class OpenFilesTest : public LibraryTest
{
protected:
    OpenFilesTest()
    {
        world.tree("ORVEK", "O=ORVEK");
        world.user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        world.server("FS5", 5, 0, "ORVEK", "O=ORVEK");
        // Version 4.10 is just below the 4.11 that the physical locks of a file require; FS5 is
        // above it.
        world.server("FS410", 4, 10, "ORVEK", "O=ORVEK");
        ref = world.login("FS5", "CN=ADMIN.O=ORVEK", "pw");
        old = world.login("FS410", "CN=ADMIN.O=ORVEK", "pw");
        handle = world.handle(ref);
    }

    // The order of these three matters: the client refers to the script and the scope to the
    // client, and as members go in reverse order the scope ends while both still exist.
    TScriptedServer server;
    TTablesClient tables{world.client(), server};
    nw::ClientInterfaceScope tablesScope{tables};
    // Off, so most paths below are scripted in name space 0.
    nw::ScopedSet longNames{nw::SetCB_ShowLongFileNames, false};
    nwc::ConnRef ref = 0;
    nwc::ConnRef old = 0;
    nwc::ConnHandle handle = 0;
};

TEST(OpenFileTexts, AccessLockAndFlagTextsAsThePagesSplitThem)
{
    // The cases show the bits one by one: 0x01 read, 0x02 write, 0x04 and 0x08 the same two denied
    // to others, 0x10 detached, 0x20 and 0x40 the transaction holds. So 0x0B is read, write and
    // deny write. The parentheses stay even when neither read nor write is set.
    const struct
    {
        std::uint8_t access;
        const char *text;
    } access[] = {
        {0x00, "()"},
        {0x01, "(Read)"},
        {0x0B, "(Read/Write)  Deny:(Write)"},
        {0x0F, "(Read/Write)  Deny:(Read/Write)"},
        {0x13, "(Read/Write) Status: Detached"},
        {0x40, "() Status: TTS Hold Open"},
        {0x70, "() Status: Detached TTS Hold Det. TTS Hold Open"},
    };
    for (const auto &c : access)
        EXPECT_EQ(nw::AccessText(c.access), QString::fromLatin1(c.text)) << int(c.access);

    // The word before the comma comes from the second argument, the flag: 0xFE is Lock, 0xFF is
    // Share, and 0 or 1 nothing. The words after it come from the type. A type without a text,
    // such as 3, empties the whole result, comma included.
    EXPECT_EQ(nw::LockText(1, 0xFE), QStringLiteral("Lock, Open Locked"));
    EXPECT_EQ(nw::LockText(5, 0), QStringLiteral(", Open Normal"));
    EXPECT_EQ(nw::LockText(2, 0xFF), QStringLiteral("Share, Open Shareable"));
    EXPECT_EQ(nw::LockText(4, 1), QStringLiteral(", Logged"));
    EXPECT_EQ(nw::LockText(65, 0), QStringLiteral(", TTS Holding"));
    EXPECT_EQ(nw::LockText(128, 0), QStringLiteral(", Transaction Flag Set"));
    EXPECT_EQ(nw::LockText(3, 0), QString());

    // 0x67 is 0x01, 0x02, 0x04, 0x20 and 0x40, and 0x40 is printed ahead of 0x20. Each word brings
    // its own leading space, so the result can follow the hexadecimal number directly.
    EXPECT_EQ(nw::LogicalLockFlags(0x67),
              QStringLiteral(" Exclusive Shareable Logged TTS Holding TTS Transaction"));
    EXPECT_EQ(nw::PhysicalLockFlags(0x47), QStringLiteral(" Exclusive Shareable Logged TTS"));
    // In a physical lock 0x20 has no text, though in a logical one it is TTS Transaction.
    EXPECT_EQ(nw::PhysicalLockFlags(0x20), QString());
}

TEST_F(OpenFilesTest, PathOfAnOpenFileFromThePathReply)
{
    // The keys are volume, directory entry and name space, the same three values the library
    // passes with its request.
    server.Paths[{0, 10, 0}] = Components({"PUBLIC", "REPORT.TXT"});
    // Long-name-only entries answer in the long name space only.
    server.Paths[{0, 11, 4}] = Components({"Projects", "Budget 2026.xlsx"});
    // The reply goes on behind the name; the path is cut after its last occurrence.
    server.Paths[{0, 12, 0}] = Components({"A", "NOTES", "NOTES", "JUNK"});
    // A zero length, and a component starting with NUL, end the walk.
    server.Paths[{0, 13, 0}] = Components({"ETC", ""}) + Components({"MORE"});
    // The explicit length keeps the NUL inside the component; a plain literal would end before it
    // and give an empty part.
    server.Paths[{0, 14, 0}] = Components({"ETC", QByteArray("\0X", 2), "MORE"});
    // A name that does not occur (a DOS path for a long name) leaves the path as read.
    server.Paths[{0, 15, 0}] = Components({"LONGNA~1", "FILE.TXT"});
    // A component longer than the reply is cut where the reply ends.
    server.Paths[{0, 16, 0}] = QByteArray("\x03"
                                          "ABC"
                                          "\x09"
                                          "TOOLONG",
                                          12);

    // For entry 12 the path as read is SYS:A\NOTES\NOTES\JUNK, and cutting after the last NOTES
    // drops JUNK; cutting after the first would lose a component. In entry 16 the second length
    // says 9 while 7 bytes remain, so these 7 are taken. Entry 99 has no reply at all and gives an
    // empty path.
    const struct
    {
        std::uint32_t entry;
        const char *name;
        const char *path;
    } cases[] = {
        {10, "REPORT.TXT", "SYS:PUBLIC\\REPORT.TXT"},
        {11, "Budget 2026.xlsx", "SYS:Projects\\Budget 2026.xlsx"},
        {12, "NOTES", "SYS:A\\NOTES\\NOTES"},
        {13, "ETC", "SYS:ETC"},
        {14, "X", "SYS:ETC"},
        {15, "Long name.txt", "SYS:LONGNA~1\\FILE.TXT"},
        {16, "", "SYS:ABC\\TOOLONG"},
        {99, "GONE", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nw::GetOpenFilePath(handle, 0, c.entry, c.name), QByteArray(c.path)) << c.entry;
    }
    // No such volume: no path.
    server.Paths[{7, 10, 0}] = Components({"X"});
    // A reply is scripted for volume 7, so the empty result is due to the volume and not to a
    // missing reply.
    EXPECT_TRUE(nw::GetOpenFilePath(handle, 7, 10, "X").isEmpty());
}

TEST_F(OpenFilesTest, OpenFilesOfAConnectionWithMasksAndDetails)
{
    server.Paths[{0, 1, 0}] = Components({"PUBLIC", "REPORT.TXT"});
    server.Paths[{0, 2, 0}] = Components({"PUBLIC", "LOGIN.EXE"});
    server.Paths[{0, 4, 0}] = Components({"MAIL", "INBOX.TXT"});
    // Entry 3 has no path reply on purpose; the scan has to pass over it and still reach entry 4.
    server.OpenFiles[7] = {OpenFile(1, "REPORT.TXT", 0x0B, 1, 0xFE), OpenFile(2, "LOGIN.EXE"),
                           OpenFile(3, "VANISHED.TXT"), OpenFile(4, "INBOX.TXT", 0x03, 5, 0xFF)};

    QStringList paths;
    nw::GetConnOpenFiles(handle, paths, 7);
    // A file whose path cannot be read has no line.
    EXPECT_THAT(paths, ElementsAre("SYS:PUBLIC\\REPORT.TXT", "SYS:PUBLIC\\LOGIN.EXE",
                                   "SYS:MAIL\\INBOX.TXT"));

    QStringList details;
    // The mask drops LOGIN.EXE. Each line is the path, the access text and the lock text: for
    // INBOX.TXT 0x03 gives (Read/Write), flag 0xFF gives Share and type 5 gives Open Normal.
    nw::GetConnOpenFileDetails(handle, details, 7, QStringLiteral("*.TXT"));
    EXPECT_THAT(details,
                ElementsAre("SYS:PUBLIC\\REPORT.TXT - (Read/Write)  Deny:(Write) Lock, Open Locked",
                            "SYS:MAIL\\INBOX.TXT - (Read/Write) Share, Open Normal"));

    QStringList none;
    nw::GetConnOpenFiles(handle, none, 8);
    EXPECT_THAT(none, IsEmpty());
}

TEST_F(OpenFilesTest, LocksAndSemaphoresAsLines)
{
    // A logical lock prints as name, first number, then the flags in hexadecimal with their words:
    // {3, 0x41, "PAYROLL"} gives PAYROLL|3|0x41 Exclusive TTS Holding.
    server.Locks = {{3, 0x41, "PAYROLL"}, {65535, 0x22, "Q"}};
    // The numbers of a semaphore print in reverse of their order here: {1, 7, 0, "DB"} gives
    // DB|0|7|1| with a closing bar.
    server.Semaphores = {{2, 0xFFFF, 4, "PRINT.SEM"}, {1, 7, 0, "DB"}};
    // The flags move ahead of the first number, and the start and end of the record follow it.
    // 0x80000000 and 0xFFFFFFFF are chosen to show the sign.
    server.ConnLocks = {{9, 0x41, 0x80000000u, 0xFFFFFFFFu}, {1, 0x02, 0, 511}};

    // The old line must be gone afterwards: these calls replace the list's content instead of
    // adding to it.
    QStringList lines{QStringLiteral("left over")};
    EXPECT_TRUE(nw::GetConnLogicalLocks(ref, 5, lines));
    EXPECT_THAT(lines, ElementsAre("PAYROLL|3|0x41 Exclusive TTS Holding",
                                   "Q|65535|0x22 Shareable TTS Transaction"));
    EXPECT_TRUE(nw::GetConnSemaphores(ref, 5, lines));
    // Sixteen-bit fields print unsigned: a semaphore with tasks waiting shows 65535.
    EXPECT_THAT(lines, ElementsAre("PRINT.SEM|4|65535|2|", "DB|0|7|1|"));
    EXPECT_TRUE(nw::GetConnPhysicalLocks(ref, 5, "SYS:DATA\\LEDGER.DAT", lines));
    // Thirty-two-bit fields print signed.
    EXPECT_THAT(lines, ElementsAre("SYS:DATA\\LEDGER.DAT|0x41 Exclusive TTS|9|-2147483648|-1|",
                                   "SYS:DATA\\LEDGER.DAT|0x02 Shareable|1|0|511|"));

    server.Locks.clear();
    server.Semaphores.clear();
    // False means that nothing was listed, and the lines of the scan before are cleared all the
    // same.
    EXPECT_FALSE(nw::GetConnLogicalLocks(ref, 5, lines));
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_FALSE(nw::GetConnSemaphores(ref, 5, lines));
    // Without a handle nothing is asked.
    EXPECT_FALSE(nw::GetConnLogicalLocks(0, 5, lines));

    // A server that hands the same handle back does not keep the scans going.
    server.Stuck = true;
    server.Semaphores = {{1, 7, 0, "DB"}};
    server.OpenFiles[7] = {OpenFile(1, "REPORT.TXT")};
    server.Paths[{0, 1, 0}] = Components({"REPORT.TXT"});
    // The one entry is not listed either: an answer whose handle did not move ends the scan before
    // its entry is added.
    EXPECT_FALSE(nw::GetConnSemaphores(ref, 5, lines));
    EXPECT_FALSE(nw::GetConnPhysicalLocks(ref, 5, "SYS:DATA\\LEDGER.DAT", lines));
    nw::GetConnOpenFiles(handle, lines, 7);
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(OpenFilesTest, PhysicalLocksOfAFileAndTheirGates)
{
    // Each field gets a different value, so a column in the wrong place shows. The line reads
    // type, connection, task, shareable count, start, end, logged count.
    nwc::FilePhysicalLock lock;
    lock.loggedCount = 1;
    lock.shareableLockCount = 2;
    lock.recordStart = 100;
    // Above the signed range on purpose: 0x90000000 is 2415919104, and less 4294967296 it prints
    // as -1879048192.
    lock.recordEnd = 0x90000000u;
    lock.connectionNumber = 12;
    lock.taskNumber = 3;
    lock.lockType = 0xFF;
    nwc::FilePhysicalLock other = lock;
    // 0xFF prints as the word Share, while this type is printed as its hexadecimal number.
    other.lockType = 0x41;
    // The first reply sends the scan on to index 1 and the second to index 2, where the list ends,
    // so three lines come from two replies.
    server.FileLockReplies = {{1, {lock, other}}, {2, {lock}}};

    QStringList lines;
    EXPECT_TRUE(nw::GetFilePhysicalLocks(ref, "DATA:LEDGER.DAT", lines));
    EXPECT_THAT(lines,
                ElementsAre("Share|12|3|2|100|-1879048192|1|", "0x41|12|3|2|100|-1879048192|1|",
                            "Share|12|3|2|100|-1879048192|1|"));

    // The server's own folder, a server before 4.11: nothing is asked.
    server.FileLockCalls = 0;
    // Three gates, each tried on its own: the folder with a good server, an old server with a good
    // path, and an empty path. A refusal still clears the three lines left from before.
    EXPECT_FALSE(nw::GetFilePhysicalLocks(ref, "SYS:_NETWARE\\LOCKS", lines));
    EXPECT_FALSE(nw::GetFilePhysicalLocks(old, "DATA:LEDGER.DAT", lines));
    EXPECT_FALSE(nw::GetFilePhysicalLocks(ref, "", lines));
    EXPECT_EQ(server.FileLockCalls, 0);
    EXPECT_THAT(lines, IsEmpty());

    // A reply claiming more than a reply holds ends the scan with what came before.
    QList<nwc::FilePhysicalLock> many(33, lock);
    // The next block lists replies of 32 locks, so 33 is one too many. The oversized reply is
    // dropped whole, and the result is still true because the first reply gave a line.
    server.FileLockReplies = {{1, {other}}, {2, many}};
    EXPECT_TRUE(nw::GetFilePhysicalLocks(ref, "DATA:LEDGER.DAT", lines));
    EXPECT_THAT(lines, ElementsAre("0x41|12|3|2|100|-1879048192|1|"));

    // A heavily locked file stops after a thousand lines.
    server.FileLockReplies.clear();
    // Forty replies of 32 offer 1280 lines, enough to run past the limit; i + 1 chains each reply
    // to the next.
    for (int i = 0; i < 40; ++i)
        server.FileLockReplies << nwc::FilePhysicalLocks{std::uint16_t(i + 1),
                                                         QList<nwc::FilePhysicalLock>(32, lock)};
    EXPECT_TRUE(nw::GetFilePhysicalLocks(ref, "DATA:LEDGER.DAT", lines));
    // The limit works by line, not by reply: 31 replies give 992 lines and the scan stops nine
    // lines into the next. The count ends at 1001 because the line that goes past a thousand is
    // still kept.
    EXPECT_EQ(lines.size(), 1001);
}

} // namespace
