// Every procedure of ORVEK:CS3 does only what the user who opened it may do, as the client's own
// calls: run by BOB on a home where he has no right, and on a shared folder where he may only
// read and scan, each sees, deletes, changes, purges and counts nothing it may not, and reports
// what it refused as its protocol reports a failure; run by BOB on his own home, each works.
// The walks are held and moved on by hand.
#include "AgentTestUtil.h"
#include "lab/agents/DeleteProcedure.h"
#include "lab/agents/DirSearchProcedure.h"
#include "lab/agents/DirStatsProcedure.h"
#include "lab/agents/PurgeProcedure.h"
#include "lab/agents/ScanProcedures.h"
#include "lab/agents/SetPropertiesProcedure.h"
#include "lab/server/FileSystem.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using labtest::callFrame;
using labtest::openFrame;
using labtest::u32;

namespace {

constexpr const char *Bob = "CN=BOB.O=ORVEK";
constexpr const char *Owner = "CN=OWNER.O=ORVEK";

// What the walks may touch: the files and folders, and the deleted files waiting in them.
const char *const Paths[] = {
    "SYS:HOME\\OWNER",      "SYS:HOME\\OWNER\\A.TXT",      "SYS:HOME\\OWNER\\RO.TXT",
    "SYS:HOME\\OWNER\\SUB", "SYS:HOME\\OWNER\\SUB\\B.TXT", "SYS:SHARED",
    "SYS:SHARED\\C.TXT",    "SYS:SHARED\\NOREAD",          "SYS:SHARED\\NOREAD\\G.TXT",
    "SYS:HOME\\BOB\\A.TXT",
};
const char *const SalvageFolders[] = {"SYS:HOME\\OWNER", "SYS:SHARED", "SYS:HOME\\BOB"};

// FS1 with the agent: OWNER's home, where BOB has no right; SYS:SHARED, where he may read and
// scan (but in NOREAD, whose mask lets only File scan through); BOB's own home. Each folder has
// a deleted file waiting for salvage. BOB is logged in (after ADMIN made the deleted files).
struct RightsWorld : labtest::Cs3World
{
    RightsWorld()
    {
        user("ORVEK", Bob, "pw");
        user("ORVEK", Owner, "pw");
        const std::pair<const char *, const char *> homes[] = {{"SYS:HOME\\OWNER", Owner},
                                                               {"SYS:HOME\\BOB", Bob}};
        for (const auto &[home, who] : homes) {
            const QString folder = QString::fromLatin1(home);
            dir("FS1", folder, {.owner = QString::fromLatin1(who)});
            trustee("FS1", folder, QString::fromLatin1(who), nwc::TR_NORMAL);
            file("FS1", folder + "\\A.TXT", "alpha secret");
            file("FS1", folder + "\\RO.TXT", "read-only secret", {.attributes = nwc::FA_READ_ONLY});
            file("FS1", folder + "\\SUB\\B.TXT", "beta secret");
            file("FS1", folder + "\\OLD.TXT", "old");
        }
        file("FS1", "SYS:SHARED\\C.TXT", "gamma secret");
        trustee("FS1", "SYS:SHARED", Bob, nwc::TR_READ | nwc::TR_FILE_SCAN);
        file("FS1", "SYS:SHARED\\NOREAD\\G.TXT", "another secret");
        inheritedRightsMask("FS1", "SYS:SHARED\\NOREAD", nwc::TR_FILE_SCAN);
        file("FS1", "SYS:SHARED\\OLD.TXT", "old");
        for (const char *old :
             {"SYS:HOME\\OWNER\\OLD.TXT", "SYS:HOME\\BOB\\OLD.TXT", "SYS:SHARED\\OLD.TXT"})
            if (client().entries().deleteNSEntry(conn, 0, old, nwc::NsLong, nwc::SA_FILES_ALL) !=
                Success)
                throw std::runtime_error(std::string("cannot delete ") + old);
        hold();
        bob = handle(login("FS1", Bob, "pw"));
    }

    QByteArray send(const QByteArray &frame, nwc::Completion expected = Success)
    {
        QByteArray reply;
        EXPECT_EQ(client().ncpExtensions().request(bob, extension, frame, 1024, reply), expected);
        return reply;
    }
    // Opens a procedure as BOB: its handle, or 0 when the open answered otherwise.
    std::int32_t open(std::uint32_t code, const QByteArray &params)
    {
        QByteArray reply;
        if (client().ncpExtensions().request(bob, extension, openFrame(code, params), 4, reply) !=
            Success)
            return 0;
        return nwc::ByteReader(reply).i32();
    }
    nwc::Completion openCode(std::uint32_t code, const QByteArray &params)
    {
        QByteArray reply;
        return client().ncpExtensions().request(bob, extension, openFrame(code, params), 4, reply);
    }
    // Moves the process on until it ends or waits for an answer.
    void run(std::int32_t process) { agents().advance(process, 100000); }

    // Everything the walks could change, as one text.
    QStringList snapshot()
    {
        QStringList lines;
        for (const char *path : Paths) {
            try {
                const lab::server::fs::Entry e = entry("FS1", QString::fromLatin1(path));
                lines << QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(QLatin1String(path))
                             .arg(e.attributes, 0, 16)
                             .arg(e.creator, 0, 16)
                             .arg(e.creationDate)
                             .arg(e.modifyDate);
            } catch (const std::exception &) {
                lines << QLatin1String(path) + QStringLiteral(" gone");
            }
        }
        for (const char *folder : SalvageFolders)
            lines << QLatin1String(folder) +
                         QStringLiteral(" deleted %1")
                             .arg(deletedFiles("FS1", QLatin1String(folder)).size());
        return lines;
    }

    nwc::ConnHandle bob = 0;
};

QByteArray searchParams(const QByteArray &root, const QByteArray &text = {},
                        std::int32_t companion = 0)
{
    nwc::ByteWriter p;
    p.zeros(4).i32(companion).u8(1).u8(companion != 0).u8(0xFF).u8(0).zeros(4);
    p.u8(0).u8(0).u8(255).u8(0).u8(255);
    p.u32(0).u32(0).u8(0).u8(0).u32(0).u32(0);
    p.u8(255).u32(0).u32(0);
    for (const QByteArray &s : {root, QByteArray(), QByteArray(), text, QByteArray()})
        p.text16(s);
    return p.data();
}

// Files found and whether the walk is over.
std::pair<std::int32_t, bool> searchStatus(RightsWorld &w, std::int32_t process)
{
    nwc::ByteReader in(w.send(callFrame(process, 0, u32(0))));
    const std::int32_t found = in.i32();
    in.skip(16);
    return {found, in.u8() == 1};
}

// A search with a remote delete as its companion (read-only files deleted too): the delete's
// counters (deleted files, skipped files, skipped directories, deleted directories).
std::array<std::uint32_t, 4> searchAndDelete(RightsWorld &w, const QByteArray &root)
{
    const std::int32_t remove = w.open(lab::agents::DeleteCode, QByteArray("\1\0\0\0\0", 5));
    const std::int32_t search = w.open(lab::agents::DirSearchCode, searchParams(root, {}, remove));
    EXPECT_NE(remove, 0);
    EXPECT_NE(search, 0);
    w.run(search);
    EXPECT_TRUE(searchStatus(w, search).second);
    nwc::ByteReader in(w.send(callFrame(remove, 0)));
    return {in.u32(), in.u32(), in.u32(), in.u32()};
}

// Hides each file and gives it a creation date; with owner, gives it an owner too.
QByteArray setPropertiesParams(const QByteArray &directory, bool owner)
{
    nwc::ByteWriter p;
    p.u32(nwc::FA_HIDDEN).u32(~std::uint32_t(nwc::FA_HIDDEN)).u32(owner ? 0x100 | 0x1 : 0x1);
    for (int i = 0; i < 7; ++i)
        p.u16(std::uint16_t(0x2A21));
    p.u32(0x7777).u32(0).u32(0).u8(1).u8(1).u16(0);
    p.text16(directory).text16({});
    return p.data();
}

struct SetPropertiesStatus
{
    bool done = false;
    std::uint32_t changed = 0, failed = 0, pending = 0;
};

SetPropertiesStatus setPropertiesStatus(RightsWorld &w, std::int32_t process)
{
    nwc::ByteReader in(w.send(callFrame(process, 0)));
    SetPropertiesStatus s;
    s.done = in.u8() == 1;
    s.changed = in.u32();
    s.failed = in.u32();
    s.pending = in.u32();
    return s;
}

// Sets properties under directory, answering each refusal the first time with "go on without
// asking"; the status at the end and the first refusal's code.
std::pair<SetPropertiesStatus, std::uint32_t>
setProperties(RightsWorld &w, const QByteArray &directory, bool owner = false)
{
    const std::int32_t process =
        w.open(lab::agents::SetPropertiesCode, setPropertiesParams(directory, owner));
    EXPECT_NE(process, 0);
    w.run(process);
    const std::uint32_t asked = setPropertiesStatus(w, process).pending;
    if (asked != 0) {
        w.send(callFrame(process, lab::agents::SetPropertiesProcedure::AnswerSubCall,
                         QByteArray(1, '\0')));
        w.run(process);
    }
    const SetPropertiesStatus end = setPropertiesStatus(w, process);
    EXPECT_TRUE(end.done);
    return {end, asked};
}

// Files purged, with the subdirectories, of every moment.
std::int32_t purge(RightsWorld &w, const QByteArray &directory)
{
    const std::int32_t process = w.open(
        lab::agents::PurgeCode,
        nwc::ByteWriter().u32(0xFFFFFFFF).u8(1).text16(directory).text16({}).text16({}).data());
    EXPECT_NE(process, 0);
    w.run(process);
    nwc::ByteReader in(w.send(callFrame(process, 0)));
    EXPECT_EQ(in.u8(), 1);
    return in.i32();
}

// Files counted, with the subdirectories.
std::int32_t statistics(RightsWorld &w, const QByteArray &directory)
{
    QByteArray params = nwc::ByteWriter().u8(1).u8(std::uint8_t(directory.size())).data();
    params += directory;
    params.resize(lab::agents::DirStatsProcedure::ParamsSize, '\0');
    const std::int32_t process = w.open(lab::agents::DirStatsCode, params);
    EXPECT_NE(process, 0);
    w.run(process);
    nwc::ByteReader in(w.send(callFrame(process, 0)));
    EXPECT_EQ(in.u8(), 1);
    return in.i32();
}

std::int32_t contentSearch(RightsWorld &w, const QByteArray &root)
{
    const std::int32_t search = w.open(lab::agents::DirSearchCode, searchParams(root, "secret"));
    EXPECT_NE(search, 0);
    w.run(search);
    const auto [found, done] = searchStatus(w, search);
    EXPECT_TRUE(done);
    return found;
}

TEST(LabAgentRights, EveryProcedureRefusesWhatTheUserMayNotDo)
{
    const struct
    {
        const char *what;
        std::function<void(RightsWorld &)> check;
    } cases[] = {
        {"a search sees nothing where the user may not scan",
         [](RightsWorld &w) {
             const std::int32_t search =
                 w.open(lab::agents::DirSearchCode, searchParams("SYS:HOME\\OWNER"));
             w.run(search);
             EXPECT_EQ(searchStatus(w, search), std::pair(0, true));
         }},
        {"a content search reads only what the user may read",
         [](RightsWorld &w) {
             EXPECT_EQ(contentSearch(w, "SYS:HOME\\OWNER"), 0);
             EXPECT_EQ(contentSearch(w, "SYS:SHARED"), 1); // C.TXT, not NOREAD\G.TXT
         }},
        {"a delete finds nothing where the user may not scan",
         [](RightsWorld &w) {
             EXPECT_EQ(searchAndDelete(w, "SYS:HOME\\OWNER"),
                       (std::array<std::uint32_t, 4>{0, 0, 1, 0}));
         }},
        {"a delete skips what the user may not erase",
         [](RightsWorld &w) {
             EXPECT_EQ(searchAndDelete(w, "SYS:SHARED"),
                       (std::array<std::uint32_t, 4>{0, 2, 2, 0}));
         }},
        {"set properties changes nothing where the user may not scan",
         [](RightsWorld &w) {
             const auto [end, asked] = setProperties(w, "SYS:HOME\\OWNER");
             EXPECT_EQ(asked, 0u);
             EXPECT_EQ(end.changed + end.failed, 0u);
         }},
        {"set properties fails each file the user may not modify",
         [](RightsWorld &w) {
             const auto [end, asked] = setProperties(w, "SYS:SHARED");
             EXPECT_EQ(asked, std::uint32_t(NoModifyRights));
             EXPECT_EQ(end.changed, 0u);
             EXPECT_EQ(end.failed, 2u);
         }},
        {"set properties gives an owner only with Supervisor",
         [](RightsWorld &w) {
             const auto [end, asked] = setProperties(w, "SYS:HOME\\BOB", true);
             EXPECT_EQ(asked, std::uint32_t(NoModifyRights));
             EXPECT_EQ(end.changed, 0u);
             EXPECT_EQ(end.failed, 3u);
         }},
        {"a purge frees nothing the user may not see or erase",
         [](RightsWorld &w) {
             EXPECT_EQ(purge(w, "SYS:HOME\\OWNER"), 0);
             EXPECT_EQ(purge(w, "SYS:SHARED"), 0);
         }},
        {"statistics count nothing the user may not see",
         [](RightsWorld &w) { EXPECT_EQ(statistics(w, "SYS:HOME\\OWNER"), 0); }},
        {"the scans of open files and connections are the console operator's",
         [](RightsWorld &w) {
             const QByteArray files =
                 nwc::ByteWriter().u8(1).u8(1).text16({}).text16({}).zeros(8).data();
             const QByteArray conns = nwc::ByteWriter().u8(1).text16({}).text16({}).u8(0).data();
             EXPECT_EQ(w.openCode(lab::agents::OpenFilesScanCode, files), NoConsoleRights);
             EXPECT_EQ(w.openCode(lab::agents::ConnectionsScanCode, conns), NoConsoleRights);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RightsWorld w;
        const QStringList before = w.snapshot();
        c.check(w);
        EXPECT_EQ(w.snapshot(), before);
    }
}

TEST(LabAgentRights, EveryProcedureWorksWhereTheUserHasTheRights)
{
    RightsWorld w;
    EXPECT_EQ(contentSearch(w, "SYS:HOME\\BOB"), 3);
    EXPECT_EQ(statistics(w, "SYS:HOME\\BOB"), 3);

    const auto [end, asked] = setProperties(w, "SYS:HOME\\BOB");
    EXPECT_EQ(asked, 0u);
    EXPECT_EQ(end.changed, 3u);
    EXPECT_EQ(end.failed, 0u);
    EXPECT_TRUE(w.entry("FS1", "SYS:HOME\\BOB\\SUB\\B.TXT").attributes & nwc::FA_HIDDEN);
    EXPECT_EQ(w.entry("FS1", "SYS:HOME\\BOB\\SUB\\B.TXT").creationDate, 0x2A21);

    EXPECT_EQ(purge(w, "SYS:HOME\\BOB"), 1);
    EXPECT_TRUE(w.deletedFiles("FS1", "SYS:HOME\\BOB").isEmpty());

    // The read-only file too (BOB may modify it); the folders once empty.
    EXPECT_EQ(searchAndDelete(w, "SYS:HOME\\BOB"), (std::array<std::uint32_t, 4>{3, 0, 0, 2}));
    EXPECT_THROW(w.entry("FS1", "SYS:HOME\\BOB"), std::exception);
}

} // namespace
