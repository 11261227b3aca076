// Directory statistics: the rows, the agent's statistics protocol against a scripted agent,
// and the statistics thread on both roads over a lab tree. Waits move a clock of the test.
#include "LibraryWorld.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/ProcessEngine.h"
#include "lab/server/FileSystem.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/rpDirstats.h"
#include "nw/uDir.h"
#include "nw/uSearchResultsFileList.h"
#include "nwclient/Bytes.h"
#include "nwclient/CompletionCodes.h"

#include <atomic>
#include <bit>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// --- Rows --------------------------------------------------------------------------------------

QStringList Names(const TStatResultList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.Name(i));
    return names;
}

// Names are compared without regard to case, both for order and for identity: "a" sorts before
// "B", and adding "b" finds the row of "B".
TEST(StatResultList, RowsByNameKeepTheFirstOfAName)
{
    TStatResultList list;
    list.AddRow("B", 1, 10, 20);
    list.AddRow("a", 2, 30, 40);
    // The second add gives back the index of the row already there and drops its own figures, so
    // the checks below still read 1, 10 and 20 and not 9 and 90.
    EXPECT_EQ(list.AddRow("b", 9, 90, 90), list.IndexOf("B"));
    EXPECT_EQ(Names(list), (QStringList{"a", "B"}));
    const int b = list.IndexOf("B");
    EXPECT_EQ(list.FileCount(b), 1);
    EXPECT_EQ(list.DataSize(b), 10);
    EXPECT_EQ(list.SpaceUsed(b), 20);

    // Unsorted, rows stay where they are put, and names may change in place.
    list.SetSorted(false);
    // A name that would sort first goes to the end here, which shows that an unsorted list takes
    // rows in the order they are added.
    list.AddRow("0", 0, 0, 0);
    list.SetName(0, "z");
    EXPECT_EQ(Names(list), (QStringList{"z", "B", "0"}));
    // Sorting again reorders the rows already held: z, B, 0 becomes 0, B, z. Indexes taken before
    // this call no longer point to the same rows.
    list.SetSorted(true);
    EXPECT_EQ(Names(list), (QStringList{"0", "B", "z"}));
    list.Delete(1);
    EXPECT_EQ(list.IndexOf("B"), -1);
    // AppendRow makes a row even where the name is taken, unlike AddRow on a sorted list. The
    // directory's own row needs this, as it may share its name with a subdirectory.
    list.AppendRow("z", 3, 4, 5);
    EXPECT_EQ(Names(list), (QStringList{"0", "z", "z"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// --- The protocol ------------------------------------------------------------------------------

QByteArray Le32(std::uint32_t v)
{
    return nwc::ByteWriter().u32(v).data();
}

// The protocol carries sizes as 32-bit floats, so the bits of the float are sent as a
// little-endian word; converting the value to an integer would give other bytes.
QByteArray F32(float v)
{
    return Le32(std::bit_cast<std::uint32_t>(v));
}

// Builds a status reply of 29 bytes: the done byte and seven little-endian words. The parameters
// are not in wire order: compressed is passed last but is sent straight after files, and a zero
// word stands between the subdirectory count and the data size.
QByteArray Status(bool done, std::int32_t files, std::int32_t owners = 0, std::int32_t subdirs = 0,
                  std::int32_t data = 0, std::int32_t space = 0, std::int32_t compressed = 0)
{
    return QByteArray(1, char(done ? 1 : 0)) + Le32(files) + Le32(compressed) + Le32(owners) +
           Le32(subdirs) + Le32(0) + Le32(data) + Le32(space);
}

QByteArray OwnerRow(nwc::ObjectId id, float data, float space, std::int32_t files)
{
    return Le32(id) + F32(data) + F32(space) + Le32(files);
}

// A subdirectory row has a fixed size: 12 bytes of figures, the name with its zero, then zeros up
// to DirStatsSubdirRowSize. The name has to fit in what is left, since the padding can only
// lengthen a row and never cuts it.
QByteArray SubdirRow(float data, float space, std::int32_t files, const QByteArray &name)
{
    const QByteArray row = F32(data) + F32(space) + Le32(files) + name + '\0';
    return row + QByteArray(DirStatsSubdirRowSize - row.size(), '\0');
}

TEST(DirStatsProtocol, TheOpenBlockAndTheStatus)
{
    const std::optional<QByteArray> params = EncodeDirStatsParams("SYS:PUBLIC", true);
    ASSERT_TRUE(params);
    // The block is a flag byte for subdirectories, a length byte (0x0A for the ten characters of
    // SYS:PUBLIC), the path, and zeros up to 257 bytes, which leaves 255 for the path.
    EXPECT_EQ(*params, QByteArray("\x01\x0ASYS:PUBLIC", 12) + QByteArray(245, '\0'));
    EXPECT_EQ(EncodeDirStatsParams("SYS:A", false)->left(3), QByteArray("\x00\x05S", 3));
    // 255 bytes is the longest path a one-byte length can state, and it fills the block with no
    // padding left.
    EXPECT_EQ(EncodeDirStatsParams(QByteArray(255, 'D'), true)->size(), DirStatsParamsSize);
    // A path cut to fit would be another directory's.
    EXPECT_FALSE(EncodeDirStatsParams(QByteArray(256, 'D'), true));

    // Every figure has a value of its own, so two fields read from each other's place would show
    // up in the checks below.
    const std::optional<TDirStatsStatus> status =
        DecodeDirStatsStatus(Status(true, 5, 2, 3, 1000, 4096, 1));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->Done);
    EXPECT_EQ(status->Files, 5);
    EXPECT_EQ(status->CompressedFiles, 1);
    EXPECT_EQ(status->OwnerRows, 2);
    EXPECT_EQ(status->SubdirRows, 3);
    EXPECT_EQ(status->TotalDataSize, 1000);
    EXPECT_EQ(status->TotalSpaceUsed, 4096);
    EXPECT_FALSE(DecodeDirStatsStatus(Status(true, 5).left(DirStatsStatusSize - 1)));
}

// What the scripted agent answers, and what it was asked.
struct FakeStats
{
    QList<QByteArray> opens;
    QList<std::pair<std::uint32_t, QByteArray>> calls;
    // While more than one status is left, each poll uses one up; the last stays and answers all
    // later polls. A script that ends in a running status therefore never finishes by itself, and
    // an empty list answers with an empty reply.
    QList<QByteArray> statuses; // answered in turn; the last one again once they run out
    int failingStatusCall = -1; // from 0, answered IoError
    QList<QByteArray> ownerRows, subdirRows;
    int failingOwnerRow = -1, failingSubdirRow = -1; // by index, answered IoError

    int CallsOf(std::uint32_t subCode) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [subCode](const auto &c) { return c.first == subCode; }));
    }
};

// Each open makes a new procedure, but script and call log live in the shared FakeStats, so they
// carry on from one open to the next until a test resets them. It is held by reference and must
// outlive the procedure.
class FakeStatsProcedure : public lab::agents::RemoteProcedure
{
public:
    explicit FakeStatsProcedure(FakeStats &fake) : FFake(fake) {}

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override
    {
        // Counted before this call is logged, so that the first status call has number 0, as
        // failingStatusCall expects.
        const int statusCall = FFake.CallsOf(0);
        FFake.calls.append({subCode, data});
        if (subCode == 0) {
            if (statusCall == FFake.failingStatusCall)
                return nwc::cc::IoError;
            reply =
                FFake.statuses.size() > 1 ? FFake.statuses.takeFirst() : FFake.statuses.value(0);
            return 0;
        }
        // Row calls carry the wanted index as a 32-bit word. Sub-call 1 asks for owner rows; any
        // other code apart from 0 is answered from the subdirectory rows.
        const int index = int(nwc::ByteReader(data).u32());
        const QList<QByteArray> &rows = subCode == 1 ? FFake.ownerRows : FFake.subdirRows;
        const int failing = subCode == 1 ? FFake.failingOwnerRow : FFake.failingSubdirRow;
        // Tested before the range, so the chosen index fails with IoError whether or not the
        // script holds a row there. An index past the end gets BadFrame instead.
        if (index == failing)
            return nwc::cc::IoError;
        if (index >= rows.size())
            return lab::agents::BadFrame;
        reply = rows.at(index);
        return 0;
    }

private:
    FakeStats &FFake;
};

// Puts the scripted agent in place of the suite's statistics procedure while it lives.
class ReplacedStats
{
public:
    // The suite's factory is looked up in the initializer, before the body removes it; the other
    // way round there would be nothing left to put back. The new factory captures the fake by
    // reference, so the fake must live at least as long as this object.
    explicit ReplacedStats(FakeStats &fake)
        : FSuite(Registry().find(lab::agents::Cs3Extension, DirStatsProcCode))
    {
        Registry().remove(lab::agents::Cs3Extension, DirStatsProcCode);
        Registry().add(lab::agents::Cs3Extension, DirStatsProcCode,
                       [&fake](const lab::agents::OpenContext &, const QByteArray &params) {
                           fake.opens.append(params);
                           return std::make_unique<FakeStatsProcedure>(fake);
                       });
    }
    ~ReplacedStats()
    {
        Registry().remove(lab::agents::Cs3Extension, DirStatsProcCode);
        if (FSuite)
            Registry().add(lab::agents::Cs3Extension, DirStatsProcCode, *FSuite);
    }
    // A copy would take out and put back the suite's procedure a second time when it is destroyed,
    // perhaps while another replacement is in force.
    ReplacedStats(const ReplacedStats &) = delete;
    ReplacedStats &operator=(const ReplacedStats &) = delete;

private:
    static lab::agents::ProcedureRegistry &Registry()
    {
        return lab::agents::ProcedureRegistry::instance();
    }
    std::optional<lab::agents::ProcedureFactory> FSuite;
};

// FS1 with ZP5CS loaded and the tree SYS:S: files of ADMIN, of GUEST, of nobody and of an id
// that names no object, in the root and in three first-level subdirectories.
class DirStatsTest : public LibraryTest
{
protected:
    DirStatsTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=GUEST.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        // A1.DAT is the one compressed file, and the files under B are given no owner here.
        // GUEST's only file lies two levels down, so it counts only if the walk goes below the
        // first level.
        lab::server::fs::EntrySettings admin, guest, packed;
        admin.owner = packed.owner = "CN=ADMIN.O=ORVEK";
        guest.owner = "CN=GUEST.O=ORVEK";
        packed.attributes = nwc::FA_COMPRESSED;
        // The sizes 100, 5000, 10, 70000 and 1 add up differently for every choice of files, so a
        // wrong total tells which file was missed or counted twice. C stays empty to give a row of
        // zeros, and SYS:Q holds a subdirectory with its own name.
        world.file("FS1", "SYS:S\\R1.DAT", QByteArray(100, 'r'), admin)
            .file("FS1", "SYS:S\\A\\A1.DAT", QByteArray(5000, 'a'), packed)
            .file("FS1", "SYS:S\\A\\X\\X1.DAT", QByteArray(10, 'x'), guest)
            .file("FS1", "SYS:S\\B\\B1.DAT", QByteArray(70000, 'b'))
            .file("FS1", "SYS:S\\B\\B2.DAT", QByteArray(1, 'c'))
            .dir("FS1", "SYS:S\\C")
            .file("FS1", "SYS:Q\\G.DAT", QByteArray(3, 'g'))
            .file("FS1", "SYS:Q\\Q\\F.DAT", QByteArray(7, 'f'))
            .dir("FS1", "SYS:Long Named Directory", {.dosName = "LONGNAME"});
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        adminId = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
        guestId = world.idOn("FS1", "CN=GUEST.O=ORVEK");
        {
            ConnHandleScope handle(fs1);
            nwc::ModifyDosInfo info;
            // Only the creator is changed, as the mask DM_CREATOR_ID says; the other fields of
            // info are left at their defaults. B2.DAT then has an owner id that cannot be turned
            // into a name, while B1.DAT has no owner at all.
            info.creatorId = GoneId;
            EXPECT_EQ(NWClient().entries().modifyDosInfo(handle.Handle(), 0, "SYS:S\\B\\B2.DAT",
                                                         nwc::NsLong, nwc::SA_FILES_ALL,
                                                         nwc::DM_CREATOR_ID, info),
                      0);
        }
        ClearNCPExtensionCache();
        thread.OnTerminate = [this](TExThread &) { ++terminations; };
    }
    // The cache is not a member of the fixture and would outlast it, so it is emptied here as well
    // as in the constructor.
    ~DirStatsTest() override { ClearNCPExtensionCache(); }

    // Runs one scan to its end and serves the thread's hand-overs meanwhile. The same thread
    // object is used for several scans in one test, so the end is seen by the counter going past
    // its earlier value. The 60 seconds are a limit for a scan that hangs; a failed assertion
    // leaves only this helper, and the test goes on.
    void Scan(const QByteArray &path, bool subdirs)
    {
        const int before = terminations;
        thread.StartScan(fs1, path, subdirs);
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminations > before; }, 60s));
    }
    double Allocated(const QString &path) { return double(world.entry("FS1", path).allocated); }

    static constexpr nwc::ObjectId GoneId = 0x00BADBAD;
    nwc::ConnRef fs1 = 0;
    nwc::ObjectId adminId = 0, guestId = 0;
    TFileStatsThread thread;
    int terminations = 0;
    std::atomic<std::int64_t> now{1000}; // moved by the statistics thread's waits

private:
    // These setters capture this and use the clock, so they are declared after it: members are
    // destroyed in reverse order, and the hooks are gone before now is.
    ScopedSet restoreTicks{SetTickSource, [this] { return now.load(); }};
    ScopedSet restoreSleeper{SetSleeper, [this](std::chrono::milliseconds d) { now += d.count(); }};
    // Tests start with the agent's statistics switched on. Those that want the client road switch
    // them off with a ScopedSet of their own, and the value set here is back when that one leaves
    // its block.
    ScopedSet restoreDirStats{SetRP_DirStats, true};
    ScopedSet restoreDirScan{SetRP_DirScan, false};
};

class FakeStatsTest : public DirStatsTest
{
protected:
    // Declared before replaced, which refers to it: the fake is there when its factory is
    // registered and is destroyed only after the factory has been taken out again.
    FakeStats fake;
    ReplacedStats replaced{fake};
};

TEST_F(FakeStatsTest, TheAgentIsAskedForTheDosPathOnlyWhenItFitsAndTheOptionIsOn)
{
    {
        TScanDirProcess process(fs1, "SYS:Long Named Directory", true);
        EXPECT_TRUE(process.IsOpen());
    }
    ASSERT_EQ(fake.opens.size(), 1);
    // The path was given by its long name, but the agent received the DOS name LONGNAME, so the
    // conversion happens before the block is encoded.
    EXPECT_EQ(fake.opens.first(), *EncodeDirStatsParams("SYS:LONGNAME", true));

    QByteArray deep = "SYS:";
    for (int level = 0; level < 29; ++level) {
        deep += "DDDDDDDD";
        // Each level is created before the separator is added, so every parent exists by the time
        // its child is made and no path ends in a backslash.
        world.dir("FS1", QString::fromLatin1(deep));
        deep += '\\';
    }
    deep.chop(1); // 4 + 29 * 9 - 1 = 264 bytes in DOS names
    {
        TScanDirProcess process(fs1, deep, true);
        EXPECT_FALSE(process.IsOpen());
    }
    {
        ScopedSet off{SetRP_DirStats, false};
        TScanDirProcess process(fs1, "SYS:S", true);
        EXPECT_FALSE(process.IsOpen());
    }
    // Still the one open from the first block: neither the path that is too long nor the
    // switched-off option led to a request.
    EXPECT_EQ(fake.opens.size(), 1);
}

TEST_F(FakeStatsTest, OwnerRowsOfOneOwnerAddUpAndFetchesStopAtTheFirstFailure)
{
    fake.statuses = {Status(true, 6, 3, 2)};
    // Three rows for two owners. The rows of id 7 are not neighbours, so adding them up needs a
    // lookup by name: 2 + 3 files, 100 + 50 bytes and 4096 + 8192 allocated make 5, 150 and 12288.
    fake.ownerRows = {OwnerRow(7, 100, 4096, 2), OwnerRow(0x1A, 5, 4096, 1),
                      OwnerRow(7, 50, 8192, 3)};
    fake.subdirRows = {SubdirRow(100, 4096, 2, "FIRST"), SubdirRow(55, 8192, 4, "SECOND")};
    {
        TScanDirProcess process(fs1, "SYS:S", true);
        TStatResultList owners, subdirs;
        EXPECT_TRUE(process.GetOwnerRows(owners));
        EXPECT_TRUE(process.GetSubdirRows(subdirs));
        // At this level owners are still named by their ids, as eight upper-case hexadecimal
        // digits; the thread turns them into object names later.
        EXPECT_EQ(Names(owners), (QStringList{"00000007", "0000001A"}));
        EXPECT_EQ(owners.FileCount(0), 5);
        EXPECT_EQ(owners.DataSize(0), 150);
        EXPECT_EQ(owners.SpaceUsed(0), 12288);
        EXPECT_EQ(Names(subdirs), (QStringList{"FIRST", "SECOND"}));
        EXPECT_EQ(subdirs.FileCount(1), 4);
        EXPECT_EQ(subdirs.DataSize(1), 55);
    }
    fake.calls.clear();
    // Row 0 arrives, row 1 fails and row 2 is not asked for, hence two calls. The row already
    // fetched stays in the list, so a caller that gets False must discard it.
    fake.failingOwnerRow = 1;
    {
        TScanDirProcess process(fs1, "SYS:S", true);
        TStatResultList owners;
        EXPECT_FALSE(process.GetOwnerRows(owners));
        EXPECT_EQ(Names(owners), QStringList{"00000007"});
        EXPECT_EQ(fake.CallsOf(1), 2);
    }
    fake.calls.clear();
    // With no rows announced there is nothing to fetch, and that counts as success, not as
    // failure.
    fake.statuses = {Status(true, 0, 0, 0)};
    {
        TScanDirProcess process(fs1, "SYS:S", true);
        TStatResultList owners;
        EXPECT_TRUE(process.GetOwnerRows(owners));
        EXPECT_EQ(fake.CallsOf(1), 0);
    }
}

// A subdirectory the agent hands out twice is one row with the figures of both, as an owner's
// are; the first row, the directory's own files, stays apart from a subdirectory of its name.
TEST_F(FakeStatsTest, ASubdirectoryHandedOutAgainIsOneRow)
{
    fake.statuses = {Status(true, 9, 0, 6)};
    // The rows of A, a and A become one under the first spelling: 2 + 1 + 1 files, 10 + 30 + 50
    // bytes and three times 4096 allocated. The S at index 4 must not be added to the S at index
    // 0, which stands for the directory's own files.
    fake.subdirRows = {SubdirRow(1, 4096, 1, "S"),  SubdirRow(10, 4096, 2, "A"),
                       SubdirRow(20, 8192, 3, "B"), SubdirRow(30, 4096, 1, "a"),
                       SubdirRow(40, 4096, 1, "S"), SubdirRow(50, 4096, 1, "A")};
    TScanDirProcess process(fs1, "SYS:S", true);
    TStatResultList subdirs;
    ASSERT_TRUE(process.GetSubdirRows(subdirs));
    QList<std::tuple<QString, std::int32_t, double, double>> rows;
    for (int i = 0; i < subdirs.Count(); ++i)
        rows.append(
            {subdirs.Name(i), subdirs.FileCount(i), subdirs.DataSize(i), subdirs.SpaceUsed(i)});
    // Sorting the tuples makes the check independent of row order; the two rows named S have equal
    // file counts and are told apart by their data sizes, 1 and 40.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows,
              (QList<std::tuple<QString, std::int32_t, double, double>>{
                  {"A", 4, 90, 12288}, {"B", 3, 20, 8192}, {"S", 1, 1, 4096}, {"S", 1, 40, 4096}}));
}

// The figures of SYS:S as the client road counts them.
struct Expected
{
    std::int32_t files = 0, compressed = 0;
    double data = 0, space = 0;
    QList<std::tuple<QString, std::int32_t, double>> owners;  // name, files, data
    QList<std::tuple<QString, std::int32_t, double>> subdirs; // name, files, data
};

// Compares a finished scan with figures counted by hand. The allocated space is passed on its own
// because it is asked of the lab, and it is compared only as a total, not row by row. Rows are
// sorted first, so their order in the lists does not matter.
void ExpectFigures(TFileStatsThread &thread, const Expected &e, double space, const char *what)
{
    EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete) << what;
    EXPECT_EQ(thread.FileCount(), e.files) << what;
    EXPECT_EQ(thread.CompressedCount(), e.compressed) << what;
    EXPECT_EQ(thread.TotalDataSize(), e.data) << what;
    EXPECT_EQ(thread.TotalSpace(), space) << what;
    const auto rows = [](TStatResultList &list) {
        QList<std::tuple<QString, std::int32_t, double>> r;
        for (int i = 0; i < list.Count(); ++i)
            r.append({list.Name(i), list.FileCount(i), list.DataSize(i)});
        std::sort(r.begin(), r.end());
        return r;
    };
    EXPECT_EQ(rows(thread.OwnerStats()), e.owners) << what;
    EXPECT_EQ(rows(thread.SubdirStats()), e.subdirs) << what;
}

class StatsFigures : public FakeStatsTest
{
protected:
    Expected WholeTree() const
    {
        Expected e;
        e.files = 5;
        e.compressed = 1;
        e.data = 100 + 5000 + 10 + 70000 + 1;
        // The file without an owner and the one whose owner id names no object share a row, 70000
        // + 1 bytes. Its name begins with a space, which also puts it first after sorting.
        e.owners = {{" UNOWNED", 2, 70001}, {"ADMIN.ORVEK", 2, 5100}, {"GUEST.ORVEK", 1, 10}};
        // A takes in the file of its subdirectory X, 5000 + 10 bytes, because deeper levels count
        // towards the first one. The empty C still has a row, and S holds only the file that lies
        // directly in the directory.
        e.subdirs = {{"A", 2, 5010}, {"B", 2, 70001}, {"C", 0, 0}, {"S", 1, 100}};
        return e;
    }
    double WholeSpace()
    {
        return Allocated("SYS:S\\R1.DAT") + Allocated("SYS:S\\A\\A1.DAT") +
               Allocated("SYS:S\\A\\X\\X1.DAT") + Allocated("SYS:S\\B\\B1.DAT") +
               Allocated("SYS:S\\B\\B2.DAT");
    }
};

TEST_F(StatsFigures, TheClientRoadCountsPerOwnerAndPerFirstLevelSubdirectory)
{
    ScopedSet off{SetRP_DirStats, false};
    Scan("SYS:S", true);
    ExpectFigures(thread, WholeTree(), WholeSpace(), "with subdirectories");
    EXPECT_FALSE(thread.UsedAgent());

    Scan("SYS:S", false);
    // Without subdirectories the list of subdirectory rows is expected to be empty: not even the
    // directory's own row is made. As the thread is the one used above, this also shows that
    // nothing of the first scan is left over.
    Expected root;
    root.files = 1;
    root.data = 100;
    root.owners = {{"ADMIN.ORVEK", 1, 100}};
    ExpectFigures(thread, root, Allocated("SYS:S\\R1.DAT"), "the directory alone");
    // Nothing was sent to the agent.
    EXPECT_TRUE(fake.opens.isEmpty());
}

TEST_F(StatsFigures, TheAgentsRowsAreNamedAndMerged)
{
    // The first poll finds the agent still running and the second finds it done with four owner
    // rows and two subdirectory rows. The check for exactly two status calls below rests on this.
    fake.statuses = {Status(false, 2), Status(true, 5, 4, 2, 75111, 90000, 1)};
    // Ids 0 and GoneId have no name to show and end up in one row: 2 files, 70001 bytes and 73728
    // + 4096 allocated.
    fake.ownerRows = {OwnerRow(adminId, 5100, 8192, 2), OwnerRow(guestId, 10, 4096, 1),
                      OwnerRow(0, 70000, 73728, 1), OwnerRow(GoneId, 1, 4096, 1)};
    fake.subdirRows = {SubdirRow(100, 4096, 1, "S"), SubdirRow(75011, 85904, 4, "A")};
    int handOvers = 0;
    thread.OnProgress = [&](TCustomSearchThread &) { ++handOvers; };
    Scan("SYS:S", true);
    EXPECT_TRUE(thread.UsedAgent());
    EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete);
    EXPECT_EQ(thread.FileCount(), 5);
    // This is the total from the status. The owner rows add up to 90112, so a total summed from
    // them would fail here.
    EXPECT_EQ(thread.TotalSpace(), 90000);
    QStringList owners = Names(thread.OwnerStats());
    owners.sort();
    EXPECT_EQ(owners, (QStringList{" UNOWNED", "ADMIN.ORVEK", "GUEST.ORVEK"}));
    const int unowned = thread.OwnerStats().IndexOf(" UNOWNED");
    EXPECT_EQ(thread.OwnerStats().FileCount(unowned), 2);
    EXPECT_EQ(thread.OwnerStats().DataSize(unowned), 70001);
    EXPECT_EQ(thread.OwnerStats().SpaceUsed(unowned), 73728 + 4096);
    EXPECT_EQ(Names(thread.SubdirStats()), (QStringList{"A", "S"}));
    EXPECT_GE(handOvers, 2);
    EXPECT_EQ(fake.CallsOf(0), 2);
}

TEST_F(StatsFigures, AStopEndsTheAgentsRoadAsStopped)
{
    // The only status says running and is repeated for every poll, so nothing but the Stop in the
    // progress handler can end this scan.
    fake.statuses = {Status(false, 2, 0, 0, 10, 4096)};
    thread.OnProgress = [](TCustomSearchThread &sender) { sender.Stop(); };
    Scan("SYS:S", true);
    EXPECT_EQ(thread.LastEnd(), TSearchEnd::Stopped);
    // The figures of the last status are kept after a stop, but the rows are not fetched any more.
    EXPECT_EQ(thread.FileCount(), 2);
    EXPECT_EQ(fake.CallsOf(1), 0);
}

TEST_F(StatsFigures, AnAgentThatFailsHalfWayLeavesTheWorkToTheClientRoad)
{
    struct Case
    {
        const char *what;
        // Each number is the index of the call or row that fails, with -1 for none. The failures
        // come at the second status, after one owner row has been taken, and after all the owner
        // rows have been taken.
        int failingStatusCall, failingOwnerRow, failingSubdirRow;
    };
    const Case cases[] = {
        {"status fails mid-walk", 1, -1, -1},
        {"owner rows fail", -1, 1, -1},
        {"subdirectory rows fail", -1, -1, 0},
    };
    for (const Case &c : cases) {
        // Resets the script and both logs in place, so the count of one open below holds for each
        // case. The registered factory refers to this same object and needs no new registration.
        fake = {};
        // Figures the agent made up before it failed must not survive into the result.
        fake.statuses = {Status(false, 99, 0, 0, 999, 999), Status(true, 99, 2, 1, 999, 999)};
        fake.ownerRows = {OwnerRow(adminId, 999, 999, 99), OwnerRow(guestId, 9, 9, 9)};
        fake.subdirRows = {SubdirRow(999, 999, 99, "X")};
        fake.failingStatusCall = c.failingStatusCall;
        fake.failingOwnerRow = c.failingOwnerRow;
        fake.failingSubdirRow = c.failingSubdirRow;
        Scan("SYS:S", true);
        EXPECT_EQ(fake.opens.size(), 1) << c.what;
        EXPECT_FALSE(thread.UsedAgent()) << c.what;
        ExpectFigures(thread, WholeTree(), WholeSpace(), c.what);
    }
}

} // namespace

// --- Both roads against the lab's agent --------------------------------------------------------

namespace {

struct Figures
{
    std::int32_t files = 0, compressed = 0;
    double data = 0, space = 0;
    QList<std::tuple<QString, std::int32_t, double, double>> owners, subdirs;

    // The doubles are compared exactly. That works because data sizes are whole numbers no larger
    // than 75111 here, and a 32-bit float, as used in the agent's rows, holds whole numbers
    // exactly up to 16777216.
    bool operator==(const Figures &) const = default;
};

// Lets a failed comparison print the figures in readable form; GoogleTest would otherwise show the
// bytes of the struct.
std::ostream &operator<<(std::ostream &out, const Figures &f)
{
    out << f.files << " files, " << f.compressed << " compressed, " << f.data << " bytes, "
        << f.space << " allocated;";
    for (const auto &rows : {f.owners, f.subdirs}) {
        for (const auto &[name, files, data, space] : rows)
            out << " [" << name.toStdString() << ' ' << files << ' ' << data << ' ' << space << ']';
        out << ';';
    }
    return out;
}

// Takes a copy of all the figures, because the next scan reuses the thread and its lists. Unlike
// ExpectFigures it includes the space of each row, and sorting lets two lists match that were
// filled in different orders.
Figures FiguresOf(TFileStatsThread &thread)
{
    const auto rows = [](TStatResultList &list) {
        QList<std::tuple<QString, std::int32_t, double, double>> r;
        for (int i = 0; i < list.Count(); ++i)
            r.append({list.Name(i), list.FileCount(i), list.DataSize(i), list.SpaceUsed(i)});
        std::sort(r.begin(), r.end());
        return r;
    };
    return {thread.FileCount(),  thread.CompressedCount(),  thread.TotalDataSize(),
            thread.TotalSpace(), rows(thread.OwnerStats()), rows(thread.SubdirStats())};
}

class StatsRoads : public DirStatsTest
{
protected:
    Figures ClientRoad(const QByteArray &path, bool subdirs)
    {
        // In force until the function returns, so the scan that the caller starts next goes to the
        // agent again.
        ScopedSet off{SetRP_DirStats, false};
        Scan(path, subdirs);
        EXPECT_FALSE(thread.UsedAgent());
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete);
        return FiguresOf(thread);
    }
    lab::agents::ProcessControls &controls = world.agents().processes();
};

TEST_F(StatsRoads, BothRoadsGiveTheSameFigures)
{
    // SYS:Q has to stay the last case: the check after the loop reads the figures that the thread
    // still holds from it.
    const std::pair<QByteArray, bool> cases[] = {
        {"SYS:S", true}, {"SYS:S", false}, {"SYS:S\\A", true}, {"SYS:S\\C", true}, {"SYS:Q", true}};
    for (const auto &[path, subdirs] : cases) {
        const Figures client = ClientRoad(path, subdirs);
        Scan(path, subdirs);
        EXPECT_TRUE(thread.UsedAgent()) << path.constData() << ' ' << subdirs;
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete);
        EXPECT_EQ(FiguresOf(thread), client) << path.constData() << ' ' << subdirs;
    }
    // The root's own row and its subdirectory of the same name are both there.
    EXPECT_EQ(FiguresOf(thread).subdirs, (QList<std::tuple<QString, std::int32_t, double, double>>{
                                             {"Q", 1, 3, Allocated("SYS:Q\\G.DAT")},
                                             {"Q", 1, 7, Allocated("SYS:Q\\Q\\F.DAT")}}));
}

TEST_F(StatsRoads, AnAgentFailingMidWalkLeavesTheWorkToTheClientRoad)
{
    const Figures client = ClientRoad("SYS:S", true);
    // The faults hit the walk itself, then the owner rows (sub-call 1), then the subdirectory rows
    // (sub-call 2), so the agent is given up with ever more of its answer already received.
    const std::function<void()> faults[] = {
        [&] { controls.failAtStep(DirStatsProcCode, 3, nwc::cc::IoError); },
        [&] { controls.failCall(DirStatsProcCode, 1, nwc::cc::IoError, 2); },
        [&] { controls.failCall(DirStatsProcCode, 2, nwc::cc::IoError, 1); },
    };
    int n = 0;
    for (const auto &fault : faults) {
        // Removes the fault of the round before, so that each round tests one fault alone.
        controls.clearFaults();
        fault();
        Scan("SYS:S", true);
        EXPECT_FALSE(thread.UsedAgent()) << n;
        // The agent's failure does not show in how the scan ended: the client road counts the tree
        // from the start, and the result is complete.
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete) << n;
        EXPECT_EQ(FiguresOf(thread), client) << n;
        ++n;
    }
    controls.clearFaults();
}

} // namespace
