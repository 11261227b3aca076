// The directory statistics of ORVEK:CS3 driven with raw frames: the totals, the owner rows and
// the first-level subdirectory rows of a small tree, with and without subdirectories; the
// parameter block and sub-calls checked; a root that names no directory refused at the open;
// a walk that fails on the way answers its status with the failure's code. The walks are held
// and moved on by hand.
#include "AgentTestUtil.h"
#include "lab/agents/DirStatsProcedure.h"

#include <QtCore/QMap>
#include <bit>
#include <gtest/gtest.h>

using namespace nwc::cc;
using lab::agents::BadFrame;
using lab::agents::DirStatsCode;
using lab::agents::DirStatsProcedure;
using lab::agents::NoSuchResult;
using labtest::callFrame;
using labtest::openFrame;
using labtest::u32;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";

// Builds an open's parameter block: byte 0 is the subdirectory flag, byte 1 the path's length, and
// the path starts at byte 2 with zeros filling the rest. The path must fit in ParamsSize - 2
// bytes, since a longer one would make the block grow past the fixed size.
QByteArray params(const QByteArray &path, bool subDirs)
{
    QByteArray p(DirStatsProcedure::ParamsSize, '\0');
    p[0] = subDirs ? 1 : 0;
    p[1] = char(path.size());
    p.replace(2, path.size(), path);
    return p;
}

// One owner's or subdirectory's figures. The sizes are floats compared exactly, which holds here
// because they are small whole numbers that a float represents without rounding.
struct Row
{
    std::int32_t files = 0;
    float dataSize = 0, spaceUsed = 0;
    bool operator==(const Row &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Row &r)
{
    return out << "{" << r.files << " files, " << r.dataSize << ", " << r.spaceUsed << "}";
}

// The status reply's fields in the order they are sent; the expected values in the tests are also
// filled in by this order. done starts at -1, so a status never read is not taken for a walk still
// running (0) or ended (1).
struct Stats
{
    int done = -1;
    std::int32_t files = 0, compressed = 0, ownerRows = 0, subdirRows = 0, unused = 0, dataSize = 0,
                 spaceUsed = 0;
};

// SYS:STATS with files of two owners, one compressed, one hidden, at three levels.
struct StatsWorld : labtest::Cs3World
{
    StatsWorld()
    {
        user("ORVEK", Bob, "pw");
        dir("FS1", "SYS:STATS");
        file("FS1", "SYS:STATS\\ROOT1.TXT", QByteArray(100, 'r'), {.owner = Admin});
        file("FS1", "SYS:STATS\\ROOT2.DAT", QByteArray(5000, 'r'),
             {.attributes = nwc::FA_COMPRESSED, .owner = Bob});
        file("FS1", "SYS:STATS\\Alpha Dir\\A1.TXT", QByteArray(10, 'a'), {.owner = Bob});
        file("FS1", "SYS:STATS\\Alpha Dir\\Deep\\D1.TXT", QByteArray(8192, 'd'),
             {.attributes = nwc::FA_HIDDEN, .owner = Admin});
        file("FS1", "SYS:STATS\\BETA\\B1.TXT", {}, {.owner = Admin});
        dir("FS1", "SYS:STATS\\EMPTY");
        hold();
    }

    // Sends the open and takes the process number from its 4-byte reply. A refused open sets
    // process to 0 and its reply is not read.
    nwc::Completion open(const QByteArray &p, std::int32_t &process)
    {
        QByteArray reply;
        const nwc::Completion rc = send(openFrame(DirStatsCode, p), reply, 4);
        process = rc == Success ? nwc::ByteReader(reply).i32() : 0;
        return rc;
    }
    // Opens the statistics and moves them on to their end.
    std::int32_t run(const QByteArray &path, bool subDirs)
    {
        std::int32_t process = 0;
        // Throws because ASSERT_ macros cannot be used in a function that returns a value; the
        // exception fails the test before a process number of 0 is used.
        if (open(params(path, subDirs), process) != Success)
            throw std::runtime_error("open refused");
        // 1000 is only an upper bound on the steps, far more than this small tree needs.
        agents().advance(process, 1000);
        return process;
    }
    // Asks sub-call 0, which takes no argument. On a failure the code is returned as it came and s
    // keeps what it held before.
    nwc::Completion status(std::int32_t process, Stats &s)
    {
        QByteArray reply;
        const nwc::Completion rc =
            send(callFrame(process, 0), reply, DirStatsProcedure::StatusSize);
        if (rc != Success)
            return rc;
        nwc::ByteReader in(reply);
        s.done = in.u8();
        for (std::int32_t *v : {&s.files, &s.compressed, &s.ownerRows, &s.subdirRows, &s.unused,
                                &s.dataSize, &s.spaceUsed})
            *v = in.i32();
        // One byte and seven 32-bit values make 29 bytes; anything left over means the reply's
        // layout has changed.
        EXPECT_TRUE(in.atEnd());
        return Success;
    }
    // Reads the 12 bytes that both kinds of row share and leaves the reader just behind them. An
    // owner row has its id before them, a subdirectory row its name after them.
    static Row rowOf(nwc::ByteReader &in)
    {
        Row r;
        // The 32 bits are the float's own pattern, not a number to convert: 100.0 arrives as
        // 0x42C80000, which read as an integer would be 1120403456.
        r.dataSize = std::bit_cast<float>(in.u32());
        r.spaceUsed = std::bit_cast<float>(in.u32());
        r.files = in.i32();
        return r;
    }
    // Keyed by id, so the order in which the owners are answered does not matter. An id answered
    // twice would leave the map short of a row and fail the comparison.
    QMap<nwc::ObjectId, Row> owners(std::int32_t process, int count)
    {
        QMap<nwc::ObjectId, Row> rows;
        for (int i = 0; i < count; ++i) {
            QByteArray reply;
            EXPECT_EQ(send(callFrame(process, 1, u32(std::uint32_t(i))), reply,
                           DirStatsProcedure::OwnerRowSize),
                      Success);
            EXPECT_EQ(reply.size(), DirStatsProcedure::OwnerRowSize);
            nwc::ByteReader in(reply);
            const nwc::ObjectId id = in.u32();
            rows.insert(id, rowOf(in));
        }
        return rows;
    }
    // Kept as a list, so the order of the rows is checked too: the root's own row first, then its
    // subdirectories.
    QList<std::pair<QByteArray, Row>> subdirs(std::int32_t process, int count)
    {
        QList<std::pair<QByteArray, Row>> rows;
        for (int i = 0; i < count; ++i) {
            QByteArray reply;
            EXPECT_EQ(send(callFrame(process, 2, u32(std::uint32_t(i))), reply,
                           DirStatsProcedure::SubdirRowSize),
                      Success);
            EXPECT_EQ(reply.size(), DirStatsProcedure::SubdirRowSize);
            nwc::ByteReader in(reply);
            const Row r = rowOf(in);
            // The name begins after the three 4-byte figures and is cut at its first zero byte,
            // which drops the padding.
            rows.append({reply.mid(12).split('\0').first(), r});
        }
        return rows;
    }
};

TEST(LabDirStats, CountsATreePerOwnerAndPerFirstLevelSubdirectory)
{
    StatsWorld w;
    const nwc::ObjectId admin = w.idOn("FS1", Admin), bob = w.idOn("FS1", Bob);
    // Blocks of 4 KB: 100 -> 4096, 5000 -> 8192, 10 -> 4096, 8192 -> 8192, 0 -> 0.
    const struct
    {
        bool subDirs;
        Stats totals;
        // Owners are summed over the whole walk: with subdirectories Admin has 100 + 8192 + 0 =
        // 8292 bytes in 4096 + 8192 + 0 = 12288 of space.
        QMap<nwc::ObjectId, Row> owners;
        // Deeper levels count towards their first-level subdirectory: Alpha Dir has 10 + 8192 =
        // 8202 bytes, with Deep's file in it. STATS's own row holds just the files directly in it,
        // 100 + 5000.
        QList<std::pair<QByteArray, Row>> subdirs;
    } cases[] = {
        {true,
         {1, 5, 1, 2, 4, 0, 13302, 24576},
         {{admin, {3, 8292, 12288}}, {bob, {2, 5010, 12288}}},
         {{"STATS", {2, 5100, 12288}},
          {"Alpha Dir", {2, 8202, 12288}},
          {"BETA", {1, 0, 0}},
          {"EMPTY", {0, 0, 0}}}},
        {false,
         {1, 2, 1, 2, 0, 0, 5100, 12288},
         {{admin, {1, 100, 4096}}, {bob, {1, 5000, 8192}}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subDirs ? "with subdirectories" : "without");
        // The path is given in lower case, yet the root's row is expected as STATS, the name the
        // directory was made with.
        const std::int32_t process = w.run("sys:stats", c.subDirs);
        Stats s;
        ASSERT_EQ(w.status(process, s), Success);
        EXPECT_EQ(std::tuple(s.done, s.files, s.compressed, s.ownerRows, s.subdirRows, s.unused,
                             s.dataSize, s.spaceUsed),
                  std::tuple(c.totals.done, c.totals.files, c.totals.compressed, c.totals.ownerRows,
                             c.totals.subdirRows, c.totals.unused, c.totals.dataSize,
                             c.totals.spaceUsed));
        EXPECT_EQ(w.owners(process, s.ownerRows), c.owners);
        EXPECT_EQ(w.subdirs(process, s.subdirRows), c.subdirs);
        QByteArray reply;
        // Rows are numbered from 0, so the count itself is the first index past the end. Without
        // subdirectories that makes row 0 the one refused below.
        EXPECT_EQ(w.send(callFrame(process, 1, u32(std::uint32_t(s.ownerRows))), reply),
                  NoSuchResult);
        EXPECT_EQ(w.send(callFrame(process, 2, u32(std::uint32_t(s.subdirRows))), reply),
                  NoSuchResult);
    }
    // A volume root's own row is named by the volume.
    const std::int32_t root = w.run("SYS:", true);
    Stats s;
    ASSERT_EQ(w.status(root, s), Success);
    ASSERT_GT(s.subdirRows, 0);
    EXPECT_EQ(w.subdirs(root, 1)[0].first, QByteArray("SYS:"));
}

TEST(LabDirStats, RefusesMalformedCallsAndRootsThatNameNoDirectory)
{
    StatsWorld w;
    std::int32_t process = 0;
    const struct
    {
        QByteArray params;
        nwc::Completion rc;
    } opens[] = {
        {params("SYS:STATS", true).chopped(1), BadFrame},
        {params("SYS:STATS", true) + '\0', BadFrame},
        {params("SYS:NOPE", true), InvalidPath},
        {params("SYS:STATS\\ROOT1.TXT", true), InvalidPath},
        {params("SYS:STATS\\Alpha Dir", true), InvalidPath}, // a long name
        {params("NOVOL:STATS", true), NoSuchVolume},
    };
    for (const auto &c : opens)
        EXPECT_EQ(w.open(c.params, process), c.rc) << c.params.mid(2).constData();
    // A refused open must leave no process behind.
    EXPECT_EQ(w.agents().processCount(), 0);

    ASSERT_EQ(w.open(params("SYS:STATS", false), process), Success);
    QByteArray reply;
    // Sub-call 0 takes no argument, while 1 and 2 need a whole 4-byte index, so an extra, a short
    // and an absent argument are each refused.
    EXPECT_EQ(w.send(callFrame(process, 0, u32(0)), reply), BadFrame);
    EXPECT_EQ(w.send(callFrame(process, 1, QByteArray(3, '\0')), reply), BadFrame);
    EXPECT_EQ(w.send(callFrame(process, 2), reply), BadFrame);
    EXPECT_EQ(w.send(callFrame(process, 16, QByteArray(2, '\0')), reply), BadFrame);
    // Nothing is counted before the walk moves; a row not reached yet is not there.
    Stats s;
    ASSERT_EQ(w.status(process, s), Success);
    EXPECT_EQ(std::tuple(s.done, s.files, s.ownerRows), std::tuple(0, 0, 0));
    EXPECT_EQ(w.send(callFrame(process, 1, u32(0)), reply), NoSuchResult);
}

TEST(LabDirStats, AFaultOnTheWayAnswersTheStatusWithItsCode)
{
    StatsWorld w;
    // Step 1 enters SYS:STATS, step 2 reads it, step 3 would enter Alpha Dir.
    w.agents().processes().failAtStep(DirStatsCode, 3, IoError);
    std::int32_t process = 0;
    ASSERT_EQ(w.open(params("SYS:STATS", true), process), Success);
    // Stops just before the failing step: ROOT1.TXT and ROOT2.DAT are counted and the status still
    // succeeds.
    w.agents().advance(process, 2);
    Stats s;
    ASSERT_EQ(w.status(process, s), Success);
    EXPECT_EQ(std::tuple(s.done, s.files), std::tuple(0, 2));
    // The walk fails on the first of these steps. From then on the status gives the code in place
    // of the two files counted so far.
    w.agents().advance(process, 10);
    EXPECT_EQ(w.status(process, s), IoError);
}

} // namespace
