// The tests a found file must pass, the content search, and the local walk of the search
// threads on a lab tree. Time is the test's: the library's tick count moves on with each
// reading when a test asks for it.
#include "LibraryWorld.h"
#include "lab/client/Instrumentation.h"
#include "lab/server/FileSystem.h"
#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/uSearchResultsFileList.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QRandomGenerator>
#include <atomic>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// --- PassesCriteria ----------------------------------------------------------------------------

constexpr nwc::ObjectId KnownId = 1, GoneId = 2, FailingId = 3;

// The entry the criteria rows start from. Its four dates all differ, so a test that reads the
// wrong date field gives the wrong answer, and its three ids lead to the three outcomes FullName
// can give.
nwc::EntryInfo SampleEntry()
{
    nwc::EntryInfo e;
    e.attributes = nwc::FA_READ_ONLY | nwc::FA_ARCHIVE;
    e.dataStreamSize = 150;
    e.modifyDate = 0x5000;
    e.creationDate = 0x4000;
    e.archiveDate = 0x3000;
    e.lastAccessDate = 0x6000;
    e.creatorId = KnownId;
    e.modifierId = GoneId;
    e.archiverId = FailingId;
    e.name = "REPORT.TXT";
    return e;
}

// Keeps "no such object" (an empty name) apart from "lookup failed" (nullopt). The first satisfies
// a test for a missing object; the second fails even a "differs" test, because nothing is known
// about the name.
std::optional<QByteArray> FullName(nwc::ObjectId id)
{
    if (id == KnownId)
        return QByteArray("ADMIN.ORVEK");
    if (id == GoneId)
        return QByteArray();
    return std::nullopt; // the lookup failed
}

// Starts a case with every criterion off, so the outcome depends only on what the case then turns
// on.
TSearchCtrl NoTests()
{
    TSearchCtrl c;
    InitSearchCtrl(c);
    return c;
}

// One row of the criteria table. The setup may change the entry as well as the control; both are
// made anew for each row, so nothing carries over to the next.
struct CriteriaCase
{
    const char *what;
    std::function<void(nwc::EntryInfo &, TSearchCtrl &)> setup;
    bool passes;
};

// Relation 0 asks that at least one masked bit agrees with values, relation 1 that all of them do.
// Bits outside the mask do not count: the sample's archive bit never matters with a mask of RO |
// HID.
void Attr(TSearchCtrl &c, std::uint32_t mask, std::uint32_t values, std::uint8_t rel)
{
    c.AttrMask = mask;
    c.AttrValues = values;
    c.AttrRel = rel;
}
// Relations are 0 equal, 1 less, 2 greater and 3 between, where both ends are left out: 150 lies
// in 100..200 but not in 150..200. The upper bound matters for relation 3 alone.
void Size(TSearchCtrl &c, std::uint8_t rel, std::uint32_t from, std::uint32_t to = 0)
{
    c.SizeRel = rel;
    c.SizeFrom = from;
    c.SizeTo = to;
}
// Kinds are 0 modified, 1 created, 2 archived and 3 accessed. The relations are numbered as for
// sizes, but "between" includes both ends here, so 0x5000..0x5000 accepts 0x5000.
void Date(TSearchCtrl &c, std::uint8_t kind, std::uint8_t rel, std::uint32_t from,
          std::uint32_t to = 0)
{
    c.DateKind = kind;
    c.DateRel = rel;
    c.DateFrom = from;
    c.DateTo = to;
}
// Kinds are 0 creator, 1 modifier and 2 archiver. Relation 0 wants the same name, 1 a different
// one, and 2 an id that no longer names an object, which is why the name may be left out.
void Id(TSearchCtrl &c, std::uint8_t kind, std::uint8_t rel, const QByteArray &name = {})
{
    c.IdKind = kind;
    c.IdRel = rel;
    c.IdName = name;
}

constexpr std::uint32_t RO = nwc::FA_READ_ONLY, HID = nwc::FA_HIDDEN;

// Unknown selectors do not count as "off": an unknown relation or identifier kind rejects the
// file, while an unknown date kind compares the value 0 and can still pass.
const CriteriaCase CriteriaCases[] = {
    {"no test", [](auto &, auto &) {}, true},
    // Any: read-only files, or files that are not hidden.
    {"any, read-only", [](auto &, auto &c) { Attr(c, RO | HID, RO, 0); }, true},
    {"any, neither",
     [](auto &e, auto &c) {
         // With no bits set the read-only half fails, but "not hidden" holds, and one agreement is
         // enough.
         e.attributes = 0;
         Attr(c, RO | HID, RO, 0);
     },
     true},
    {"any, hidden only",
     [](auto &e, auto &c) {
         // Both masked bits are now the opposite of what is wanted, the one combination that "any"
         // rejects.
         e.attributes = HID;
         Attr(c, RO | HID, RO, 0);
     },
     false},
    {"all, as wanted", [](auto &, auto &c) { Attr(c, RO | HID, RO, 1); }, true},
    {"all, one bit off",
     [](auto &e, auto &c) {
         // Read-only agrees but hidden does not, so "all" fails where "any" would have passed.
         e.attributes = RO | HID;
         Attr(c, RO | HID, RO, 1);
     },
     false},
    {"size equal", [](auto &, auto &c) { Size(c, 0, 150); }, true},
    {"size not equal", [](auto &, auto &c) { Size(c, 0, 151); }, false},
    {"size less", [](auto &, auto &c) { Size(c, 1, 151); }, true},
    {"size not less", [](auto &, auto &c) { Size(c, 1, 150); }, false},
    {"size greater", [](auto &, auto &c) { Size(c, 2, 149); }, true},
    {"size not greater", [](auto &, auto &c) { Size(c, 2, 150); }, false},
    {"size between", [](auto &, auto &c) { Size(c, 3, 100, 200); }, true},
    {"size between leaves the lower end out", [](auto &, auto &c) { Size(c, 3, 150, 200); }, false},
    {"size between leaves the upper end out", [](auto &, auto &c) { Size(c, 3, 100, 150); }, false},
    {"size below the range", [](auto &, auto &c) { Size(c, 3, 151, 200); }, false},
    {"size relation unknown", [](auto &, auto &c) { Size(c, 4, 0, 0xFFFF); }, false},
    {"size compares signed",
     [](auto &e, auto &c) {
         // As a signed 32-bit number 0x80000000 is -2147483648, hence less than 1. An unsigned
         // comparison would turn this row round.
         e.dataStreamSize = 0x80000000;
         Size(c, 1, 1);
     },
     true},
    {"modified equal", [](auto &, auto &c) { Date(c, 0, 0, 0x5000); }, true},
    {"modified before", [](auto &, auto &c) { Date(c, 0, 1, 0x5001); }, true},
    {"modified not before", [](auto &, auto &c) { Date(c, 0, 1, 0x5000); }, false},
    {"modified after", [](auto &, auto &c) { Date(c, 0, 2, 0x4FFF); }, true},
    {"modified between, both ends", [](auto &, auto &c) { Date(c, 0, 3, 0x5000, 0x5000); }, true},
    {"modified after the range", [](auto &, auto &c) { Date(c, 0, 3, 0x4000, 0x4FFF); }, false},
    {"created", [](auto &, auto &c) { Date(c, 1, 0, 0x4000); }, true},
    {"archived", [](auto &, auto &c) { Date(c, 2, 0, 0x3000); }, true},
    {"accessed", [](auto &, auto &c) { Date(c, 3, 0, 0x6000); }, true},
    {"date kind above 3 compares 0", [](auto &, auto &c) { Date(c, 4, 0, 0); }, true},
    {"date kind above 3, not 0", [](auto &, auto &c) { Date(c, 4, 0, 0x5000); }, false},
    {"date relation unknown", [](auto &, auto &c) { Date(c, 0, 4, 0x5000, 0x5000); }, false},
    {"dates after 2043 order unsigned",
     [](auto &e, auto &c) {
         // DOS dates from 2044 on have the top bit of their 16 bits set. Taken as signed, 0x8821
         // would be negative and sort before 0x7000 instead of after it.
         e.modifyDate = 0x8821;
         Date(c, 0, 2, 0x7000);
     },
     true},
    {"creator equal, any case", [](auto &, auto &c) { Id(c, 0, 0, "admin.Orvek"); }, true},
    {"creator not equal", [](auto &, auto &c) { Id(c, 0, 0, "GUEST.ORVEK"); }, false},
    {"creator differs", [](auto &, auto &c) { Id(c, 0, 1, "GUEST.ORVEK"); }, true},
    {"creator does not differ", [](auto &, auto &c) { Id(c, 0, 1, "ADMIN.ORVEK"); }, false},
    {"creator names an object", [](auto &, auto &c) { Id(c, 0, 2); }, false},
    {"modifier names no object", [](auto &, auto &c) { Id(c, 1, 2); }, true},
    {"archiver lookup fails", [](auto &, auto &c) { Id(c, 2, 1, "GUEST.ORVEK"); }, false},
    {"identifier kind above 2", [](auto &, auto &c) { Id(c, 3, 1, "GUEST.ORVEK"); }, false},
    {"identifier relation unknown", [](auto &, auto &c) { Id(c, 0, 3, "ADMIN.ORVEK"); }, false},
    // One mask is the scan's pattern: the server matched it, the name is not tested again.
    {"one mask", [](auto &, auto &c) { c.Masks = {"*.DOC"}; }, true},
    {"two masks, none matches",
     [](auto &, auto &c) {
         // From two masks on, the name is compared here, and REPORT.TXT fits neither.
         c.Masks = {"*.DOC", "*.XLS"};
     },
     false},
    {"two masks, one matches",
     [](auto &, auto &c) {
         // The lower-case mask fits REPORT.TXT, so masks ignore case; one fitting mask is enough.
         c.Masks = {"*.DOC", "*.txt"};
     },
     true},
    {"excluded", [](auto &, auto &c) { c.ExcludeMasks = {"*.TXT"}; }, false},
    {"not excluded",
     [](auto &, auto &c) {
         // Neither mask fits, so the file stays. Unlike a single search mask, a single exclude
         // mask is tested here too, as the row above shows.
         c.ExcludeMasks = {"*.DOC", "A*"};
     },
     true},
};

TEST(SearchCriteria, EachTestAsTheControlSays)
{
    for (const CriteriaCase &c : CriteriaCases) {
        nwc::EntryInfo entry = SampleEntry();
        TSearchCtrl ctrl = NoTests();
        c.setup(entry, ctrl);
        EXPECT_EQ(PassesCriteria(entry, entry.name, ctrl, FullName), c.passes) << c.what;
    }
}

// The name lookup is the costly step, so it has to come after the cheap tests: size 150 against a
// wanted 1 must reject the file with no lookup made. With the size test off, the same control
// needs exactly one.
TEST(SearchCriteria, AFailedTestEndsBeforeTheNameLookup)
{
    int lookups = 0;
    const TIdNameLookup counting = [&](nwc::ObjectId id) {
        ++lookups;
        return FullName(id);
    };
    nwc::EntryInfo entry = SampleEntry();
    TSearchCtrl ctrl = NoTests();
    Id(ctrl, 0, 0, "ADMIN.ORVEK");
    Size(ctrl, 0, 1);
    EXPECT_FALSE(PassesCriteria(entry, entry.name, ctrl, counting));
    EXPECT_EQ(lookups, 0);
    ctrl.SizeRel = NoSizeTest;
    EXPECT_TRUE(PassesCriteria(entry, entry.name, ctrl, counting));
    EXPECT_EQ(lookups, 1);
}

// --- TContentSearcher -------------------------------------------------------------------------

constexpr qsizetype Block = TContentSearcher::BlockSize;

// A file in memory for the content search. It logs the offset of each read, can fail a chosen one,
// and lets a test act in the middle of a search through onRead.
struct Reads
{
    explicit Reads(QByteArray c) : contents(std::move(c)) {}

    QByteArray contents;
    QList<std::int64_t> offsets;
    // Reads are numbered from 0, so -1 lets them all succeed.
    int failAt = -1; // the read (from 0) that fails
    std::function<void(int)> onRead;

    // The returned function holds a pointer to this object, which must therefore outlive the
    // search that uses it.
    TContentSearcher::TReader Reader()
    {
        return [this](std::int64_t offset, qsizetype max, QByteArray &block) {
            // The log's length before this read is added is the read's own number.
            const int n = int(offsets.size());
            offsets.append(offset);
            if (onRead)
                onRead(n);
            if (n == failAt)
                return false;
            // At the end of the contents mid() returns just what is left, which gives the short
            // last block.
            block = contents.mid(offset, max);
            return true;
        };
    }
};

// The letter x does not occur in "needle", so filler can neither match that word nor begin a
// match.
QByteArray Filler(qsizetype size)
{
    return QByteArray(size, 'x');
}

TEST(ContentSearch, FindsTheTextWhereverItLies)
{
    struct Case
    {
        const char *what;
        QByteArray contents;
        QByteArray text;
        bool caseSensitive;
        TContentSearcher::TResult result;
    };
    using R = TContentSearcher::TResult;
    // The boundary rows depend on blocks that overlap. After Block - 3 filler bytes the first
    // block ends in "nee"; the next starts at Block - 7 and so holds the whole word.
    const Case cases[] = {
        {"a short file", "a needle here", "needle", true, R::Found},
        {"across the first boundary", Filler(Block - 3) + "needle" + Filler(100), "needle", true,
         R::Found},
        {"across the second boundary", Filler(2 * Block - 5) + "needle" + Filler(10), "needle",
         true, R::Found},
        {"at the very end of a full block", Filler(Block - 6) + "needle", "needle", true, R::Found},
        {"in the short last block", Filler(Block + 10) + "needle", "needle", true, R::Found},
        {"absent from a long file", Filler(3 * Block + 7), "needle", true, R::NotFound},
        {"other case, case-insensitive", "a NeEdLe here", "needle", false, R::Found},
        {"other case, case-sensitive", "a NeEdLe here", "needle", true, R::NotFound},
        {"across a boundary, case-insensitive", Filler(Block - 2) + "NEEDLE", "Needle", false,
         R::Found},
        {"an empty file", "", "needle", false, R::NotFound},
        {"a text longer than the file", "need", "needle", true, R::NotFound},
    };
    const std::atomic<bool> noStop{false};
    for (const Case &c : cases) {
        Reads reads{c.contents};
        const TContentSearcher searcher(c.text, c.caseSensitive);
        EXPECT_EQ(searcher.Search(c.contents.size(), reads.Reader(), noStop), c.result) << c.what;
        // With a size of 0 the search must answer without calling the reader at all.
        if (c.contents.isEmpty()) {
            EXPECT_TRUE(reads.offsets.isEmpty()) << c.what;
        }
    }
}

// Checks the exact offsets, since too small an overlap loses matches and too large a one reads
// more than needed. The 2 * Block + 100 bytes take three reads, the last from 2 * Block - 14 for
// the remaining 114 bytes.
TEST(ContentSearch, BlocksOverlapByTheTextAndOneByte)
{
    Reads reads{Filler(2 * Block + 100)};
    const std::atomic<bool> noStop{false};
    QList<std::int64_t> positions;
    TContentSearcher("needle", true)
        .Search(reads.contents.size(), reads.Reader(), noStop,
                [&](std::int64_t p) { positions.append(p); });
    // Six letters of "needle" and one byte more are read again with each block.
    const std::int64_t step = Block - 7;
    EXPECT_EQ(reads.offsets, (QList<std::int64_t>{0, step, 2 * step}));
    // Progress has to end at the full size, although the reads overlap.
    EXPECT_EQ(positions.last(), reads.contents.size());
}

// The word lies at the very end, so a search that ignored the stop or the failure would report
// Found. Both outcomes also have values of their own, distinct from NotFound.
TEST(ContentSearch, AStopOrAFailedReadIsNoMatch)
{
    const QByteArray contents = Filler(3 * Block) + "needle";
    {
        Reads reads{contents};
        std::atomic<bool> stop{false};
        // Raises the flag during the second read, which still delivers its block; the third read
        // must not happen.
        reads.onRead = [&](int n) { stop = n == 1; };
        EXPECT_EQ(TContentSearcher("needle", true).Search(contents.size(), reads.Reader(), stop),
                  TContentSearcher::TResult::Stopped);
        EXPECT_EQ(reads.offsets.size(), 2);
    }
    {
        Reads reads{contents};
        reads.failAt = 1;
        const std::atomic<bool> noStop{false};
        EXPECT_EQ(TContentSearcher("needle", true).Search(contents.size(), reads.Reader(), noStop),
                  TContentSearcher::TResult::Failed);
    }
}

// Runs the searcher against QByteArray::contains on random data. The fixed seed repeats the same
// blocks in each run, so a failure can be reproduced.
TEST(ContentSearch, TheSkipSearchAgreesWithAPlainOne)
{
    // Few letters make near misses common; texts from one letter to the longest kept.
    QRandomGenerator random(25);
    for (int round = 0; round < 300; ++round) {
        // The upper limit of bounded() is exclusive: blocks have 1 to 399 bytes, and the texts
        // below 1 to 7.
        QByteArray block(random.bounded(1, 400), Qt::Uninitialized);
        for (char &c : block)
            c = "abAB"[random.bounded(4)];
        QByteArray text(random.bounded(1, 8), Qt::Uninitialized);
        for (char &c : text)
            c = "abAB"[random.bounded(4)];
        EXPECT_EQ(TContentSearcher(text, true).Contains(block), block.contains(text))
            << block.constData() << " / " << text.constData();
        // Turning both sides to upper case gives the plain counterpart of a search that ignores
        // case.
        EXPECT_EQ(TContentSearcher(text, false).Contains(block),
                  block.toUpper().contains(text.toUpper()))
            << block.constData() << " / " << text.constData();
    }
    // Only the start of an overlong text counts. These 301 bytes are found in 255 x's, so no more
    // than 255 can be compared and the closing "y" plays no part.
    const QByteArray longText = Filler(300);
    EXPECT_TRUE(TContentSearcher(longText + "y", true).Contains(Filler(255)));
}

// --- The local walk on a lab tree ------------------------------------------------------------

// A search thread that records what the walk hands it.
class WalkThread : public TCustomSearchThread
{
public:
    WalkThread() { SetName(QStringLiteral("Walk Test Thread")); }
    // Shutdown has to run here: once this body ends, found, events and the overrides that the
    // worker calls are gone.
    ~WalkThread() override { Shutdown(); }

    // Call this only when the last pass has ended, because the worker fills found and events
    // without a lock. Everything must be set before Restart, which begins the new pass.
    void Start(nwc::ConnRef ref, const TSearchCtrl &ctrl, bool namesOnly)
    {
        FConnRef = ref;
        FCtrl = ctrl;
        FNamesOnly = namesOnly;
        found.clear();
        events.clear();
        Restart();
    }

    QByteArrayList found;                              // directory\name
    QStringList events;                                // +entered / -left, at the depth of the call
    std::function<void(const QByteArray &)> onEntered; // on the worker

protected:
    // The event is logged before the hook runs, so a hook that arms a fault does so after the
    // entry is on record.
    void DirEntered(const QByteArray &Name) override
    {
        events.append(QStringLiteral("+%1@%2").arg(QString::fromLatin1(Name)).arg(Depth()));
        if (onEntered)
            onEntered(Name);
    }
    void DirLeft(const QByteArray &Name) override
    {
        events.append(QStringLiteral("-%1@%2").arg(QString::fromLatin1(Name)).arg(Depth()));
    }
    void FileFound(const QByteArray &Name, const nwc::EntryInfo &) override
    {
        found.append(CurrentDir() + '\\' + Name);
    }
};

QDateTime Day(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// Gives each test a small tree under SYS:T with five files in four directories, a login, and a
// thread to walk it. Only A1.TXT and D1.TXT carry an old access date, so they alone can show that
// a read has moved it.
class LocalWalkTest : public LibraryTest
{
protected:
    LocalWalkTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        lab::server::fs::EntrySettings old;
        old.accessed = Day(2001, 2, 3);
        world.file("FS1", "SYS:T\\ROOT.TXT", "nothing to see")
            .file("FS1", "SYS:T\\A\\A1.TXT", "a needle, lower case", old)
            .file("FS1", "SYS:T\\A\\EMPTY.TXT")
            .file("FS1", "SYS:T\\A\\DEEP\\D1.TXT",
                  Filler(TCustomSearchThread::ReadBlockSize - 3) + "NEEDLE" + Filler(9000), old)
            .file("FS1", "SYS:T\\B\\B1.DOC", "needle");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // A count, not a flag, lets Walk tell the end of its own pass from that of an earlier one.
        thread.OnTerminate = [this](TExThread &) { ++terminations; };
    }

    // Runs one pass to its end. The count is taken before the start, so a pass that ends at once
    // is not missed, and hand-overs are served during the wait because the worker relies on this
    // thread for them.
    void Walk(const TSearchCtrl &ctrl, bool namesOnly = false)
    {
        const int before = terminations;
        thread.Start(fs1, ctrl, namesOnly);
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminations > before; }, 60s));
    }
    // Sorts a copy, so results compare without regard to the walk's order and thread.found keeps
    // that order.
    QByteArrayList Found() const
    {
        QByteArrayList names = thread.found;
        std::sort(names.begin(), names.end());
        return names;
    }
    static TSearchCtrl Ctrl(bool subDirs = true)
    {
        TSearchCtrl c = NoTests();
        c.Path = "SYS:T";
        c.SubDirs = subDirs;
        return c;
    }

    nwc::ConnRef fs1 = 0;
    WalkThread thread;
    int terminations = 0;
    // Atomic, since the tick source may be read from the worker and from the test's thread.
    std::atomic<std::int64_t> now{1000};
    std::atomic<std::int64_t> tickStep{0};

private:
    // fetch_add returns the old value, so the step is added again to give the new one: with step 0
    // each reading is 1000, with step 10 they are 1010, 1020 and so on. Being declared after now
    // and tickStep, this member is destroyed before them.
    ScopedSet restoreTicks{SetTickSource, [this] { return now.fetch_add(tickStep) + tickStep; }};
    ScopedSet restoreDirScan{SetRP_DirScan, false};
};

// Listed in the order Found sorts to, not the order of the walk: DEEP\D1.TXT comes before
// EMPTY.TXT because D sorts before E.
const QByteArrayList AllFiles = {"SYS:T\\A\\A1.TXT", "SYS:T\\A\\DEEP\\D1.TXT",
                                 "SYS:T\\A\\EMPTY.TXT", "SYS:T\\B\\B1.DOC", "SYS:T\\ROOT.TXT"};

TEST_F(LocalWalkTest, TheTreeIsWalkedDepthFirstInNameOrder)
{
    Walk(Ctrl(), true);
    EXPECT_EQ(Found(), AllFiles);
    // A subfolder gives two pairs of events. The outer pair has its short name at the parent's
    // depth and encloses the whole subtree; the inner one is entered by full path a level deeper
    // and closes before any subfolder opens. For A: +A@1, +SYS:T\A@2, -A@2, then all of DEEP, then
    // -A@1.
    EXPECT_EQ(thread.events, (QStringList{"+SYS:T@1", "-T@1", "+A@1", "+SYS:T\\A@2", "-A@2",
                                          "+DEEP@2", "+SYS:T\\A\\DEEP@3", "-DEEP@3", "-DEEP@2",
                                          "-A@1", "+B@1", "+SYS:T\\B@2", "-B@2", "-B@1"}));
    EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete);
    EXPECT_EQ(thread.Scanned(), 5);
    EXPECT_EQ(thread.Depth(), 0);

    // Without subfolders not even the start directory is announced.
    Walk(Ctrl(false), true);
    EXPECT_EQ(Found(), QByteArrayList{"SYS:T\\ROOT.TXT"});
    EXPECT_TRUE(thread.events.isEmpty());
}

TEST_F(LocalWalkTest, MasksSelectNames)
{
    struct Case
    {
        QStringList masks, exclude;
        QByteArrayList found;
    };
    // Covers the three ways a name is chosen: a single mask handed to the scan as its pattern,
    // several masks compared afterwards, and exclusion alone.
    const Case cases[] = {
        {{"*.txt"},
         {},
         {"SYS:T\\A\\A1.TXT", "SYS:T\\A\\DEEP\\D1.TXT", "SYS:T\\A\\EMPTY.TXT", "SYS:T\\ROOT.TXT"}},
        {{"*.DOC", "root.*"}, {}, {"SYS:T\\B\\B1.DOC", "SYS:T\\ROOT.TXT"}},
        {{}, {"*.TXT"}, {"SYS:T\\B\\B1.DOC"}},
    };
    for (const Case &c : cases) {
        TSearchCtrl ctrl = Ctrl();
        ctrl.Masks = c.masks;
        ctrl.ExcludeMasks = c.exclude;
        Walk(ctrl);
        EXPECT_EQ(Found(), c.found) << c.masks.join(',').toStdString();
    }
}

TEST_F(LocalWalkTest, ContentsAreSearchedWithoutTouchingTheAccessDate)
{
    struct Case
    {
        QByteArray text;
        bool caseSensitive;
        QByteArrayList found;
    };
    const Case cases[] = {
        // The short file matches; the long one across its first block's end; the empty never.
        {"needle", false, {"SYS:T\\A\\A1.TXT", "SYS:T\\A\\DEEP\\D1.TXT", "SYS:T\\B\\B1.DOC"}},
        {"NEEDLE", true, {"SYS:T\\A\\DEEP\\D1.TXT"}},
        {"haystack", false, {}},
    };
    // The entry stores its access date in packed DOS form, so the expected day is converted the
    // same way.
    const std::uint16_t oldDate = lab::server::fs::dosDate(Day(2001, 2, 3));
    for (const Case &c : cases) {
        TSearchCtrl ctrl = Ctrl();
        ctrl.Text = c.text;
        ctrl.CaseSensitive = c.caseSensitive;
        // Drops the calls counted during set-up and earlier cases, so the zero checked below
        // concerns this pass alone.
        world.calls().resetCounts();
        Walk(ctrl);
        EXPECT_EQ(Found(), c.found) << c.text.constData();
        // The lab's reads leave the date alone, so no date needs writing back (where a read
        // moves it, or the look after the read fails, the file search's tests see it written).
        EXPECT_EQ(world.calls().count("modifyDosInfo"), 0) << c.text.constData();
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete);
        for (const char *path : {"SYS:T\\A\\A1.TXT", "SYS:T\\A\\DEEP\\D1.TXT"})
            EXPECT_EQ(world.entry("FS1", path).lastAccessDate, oldDate) << path;
    }
}

// One unreadable folder must not end the search: the walk goes on, names the folder and keeps the
// error code. The two codes differ, which shows that LastError comes from this pass's fault.
TEST_F(LocalWalkTest, ADirectoryThatCannotBeReadIsReported)
{
    struct Case
    {
        const char *call;
        nwc::Completion code;
    };
    const Case cases[] = {{"allocTempNSDirHandle", nwc::cc::InvalidPath},
                          {"scanNSEntryInfo", nwc::cc::IoError}};
    for (const Case &c : cases) {
        // The next call after entering B is B's own.
        thread.onEntered = [&](const QByteArray &name) {
            // Only the outer entry uses the short name; the inner one arrives as SYS:T\B, so the
            // fault is armed once per pass.
            if (name == "B")
                world.calls().failOn(c.call, c.code);
        };
        Walk(Ctrl(), true);
        world.calls().clearFaults();
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Incomplete) << c.call;
        EXPECT_EQ(thread.LastError(), c.code) << c.call;
        EXPECT_EQ(thread.SkippedDirs(), QByteArrayList{"SYS:T\\B"}) << c.call;
        // B holds a single file, so that is all the skipped folder may cost.
        QByteArrayList rest = AllFiles;
        rest.removeAll("SYS:T\\B\\B1.DOC");
        EXPECT_EQ(Found(), rest) << c.call;
    }
    // With the hook gone, a last pass shows that the skipped folders and the end state do not
    // linger from the pass before.
    thread.onEntered = {};
    Walk(Ctrl(), true);
    EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete);
    EXPECT_TRUE(thread.SkippedDirs().isEmpty());
}

// A fault at any one of the walk's listing calls leaves the result whole or says that it is
// not: a folder that cannot be opened for its subfolders is never taken for one without.
TEST_F(LocalWalkTest, AFaultAtAnyListingCallIsNeverAShortWholeResult)
{
    for (const char *call : {"allocTempNSDirHandle", "scanNSEntryInfo"}) {
        // A pass without faults tells how many such calls the walk makes, and so how many
        // positions the loop has to try.
        const int before = world.calls().count(call);
        Walk(Ctrl(), true);
        ASSERT_EQ(thread.LastEnd(), TSearchEnd::Complete);
        const int calls = world.calls().count(call) - before;
        // Guards the loop below, which would prove next to nothing if the walk made hardly any
        // such calls.
        ASSERT_GT(calls, 2) << call;
        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(n));
            world.calls().failOn(call, nwc::cc::IoError, n);
            Walk(Ctrl(), true);
            world.calls().clearFaults();
            // A fault the walk recovers from may still end as Complete, but then no file may be
            // missing.
            if (thread.LastEnd() == TSearchEnd::Complete)
                EXPECT_EQ(Found(), AllFiles);
            else
                EXPECT_EQ(thread.LastEnd(), TSearchEnd::Incomplete);
        }
    }
}

TEST_F(LocalWalkTest, AStopEndsThePassAsStopped)
{
    // Every reading of the clock is past the hand-over interval: a hand-over after each step.
    tickStep = TCustomSearchThread::HandOverInterval + 1;
    int handOvers = 0;
    // Runs at each hand-over, so Stop arrives while D1.TXT is the current file.
    thread.OnProgress = [&](TCustomSearchThread &sender) {
        ++handOvers;
        if (sender.CurrentFile() == "D1.TXT")
            sender.Stop();
    };
    TSearchCtrl ctrl = Ctrl();
    // A text makes the walk read contents. D1.TXT is longer than one read block, so the stop can
    // fall between two of its reads.
    ctrl.Text = "needle";
    Walk(ctrl);
    EXPECT_EQ(thread.LastEnd(), TSearchEnd::Stopped);
    // The file being read when the stop came is not reported, nor anything after it.
    EXPECT_EQ(Found(), QByteArrayList{"SYS:T\\A\\A1.TXT"});
    // More than one hand-over shows that progress was also reported before the pass reached
    // D1.TXT.
    EXPECT_GT(handOvers, 1);
}

} // namespace
