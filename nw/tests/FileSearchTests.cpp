// The found-file cache, and the file search thread on lab trees: both roads find the same files,
// a stop ends a search as stopped, an agent that fails half-way leaves the search to the walk,
// and a saved results list is loaded line by line. Time is the test's: the library's tick count
// moves on with each reading, and its waits move it on too.
#include "LibraryWorld.h"
#include "lab/agents/SteppedProcedure.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/rpDirSearch.h"
#include "nw/uNDS.h"
#include "nw/uSearchResultsFileList.h"
#include "testsupport/Wait.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace nw;
using namespace std::chrono_literals;

namespace {

found::TFileObject Found(const QByteArray &Name, std::uint32_t Size, std::uint32_t Modified,
                         int DirIndex)
{
    found::TFileObject obj;
    obj.Name = Name;
    obj.Extension = Name.mid(Name.lastIndexOf('.') + 1);
    obj.Size = Size;
    obj.Modified = Modified;
    obj.Created = ~Modified;
    obj.Archived = Modified;
    obj.LastAccess = Modified;
    obj.DirIndex = DirIndex;
    return obj;
}

QByteArrayList Names(const found::TFileCache &Cache)
{
    QByteArrayList names;
    for (int i = 0; i < Cache.Count(); ++i)
        names.append(Cache.At(i).Name);
    return names;
}

TEST(FoundFileCacheTest, DirectoriesKeepTheirIndexesOnce)
{
    found::TFileCache cache;
    EXPECT_EQ(cache.AddDir("SYS:Zeta"), 0);
    EXPECT_EQ(cache.AddDir("SYS:ALPHA"), 1);
    // The same directory in another case is no second one, and the first spelling stays.
    EXPECT_EQ(cache.AddDir("sys:zeta"), 0);
    EXPECT_EQ(cache.DirCount(), 2);
    EXPECT_EQ(cache.Dir(0), "SYS:Zeta");
    EXPECT_EQ(cache.IndexOfDir("SYS:alpha"), 1);
    EXPECT_EQ(cache.IndexOfDir("SYS:BETA"), -1);
    EXPECT_EQ(cache.AddDir("SYS:"), 2);
    cache.Append(Found("A.TXT", 1, 1, 0));
    cache.Append(Found("B.TXT", 1, 1, 2));
    EXPECT_EQ(cache.PathOf(0), "SYS:Zeta\\A.TXT");
    EXPECT_EQ(cache.PathOf(1), "SYS:B.TXT");
    cache.Truncate(1, 1);
    EXPECT_EQ(Names(cache), QByteArrayList{"A.TXT"});
    EXPECT_EQ(cache.IndexOfDir("SYS:ALPHA"), -1);
    EXPECT_EQ(cache.AddDir("SYS:BETA"), 1);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.DirCount(), 0);
}

TEST(FoundFileCacheTest, SortByEachKey)
{
    found::TFileCache cache;
    cache.AddDir("SYS:b");
    cache.AddDir("SYS:A");
    // Dates and sizes compare signed: 0x80000000 is the smallest. Names and extensions compare
    // without regard to case.
    cache.Append(Found("c.doc", 300, 0x80000000u, 0));
    cache.Append(Found("A.txt", 0xFFFFFFFFu, 20, 1));
    cache.Append(Found("b.TXT", 100, 10, 0));
    const struct
    {
        int key;
        bool ascending;
        QByteArrayList expected;
    } cases[] = {
        {2, true, {"A.txt", "b.TXT", "c.doc"}},
        {2, false, {"c.doc", "b.TXT", "A.txt"}},
        {1, true, {"A.txt", "c.doc", "b.TXT"}}, // equal directories keep their order
        {1, false, {"c.doc", "b.TXT", "A.txt"}},
        {8, true, {"c.doc", "b.TXT", "A.txt"}},
        {3, true, {"A.txt", "b.TXT", "c.doc"}},
        {3, false, {"c.doc", "b.TXT", "A.txt"}},
        {4, true, {"c.doc", "b.TXT", "A.txt"}},
        {5, true, {"A.txt", "b.TXT", "c.doc"}}, // ~Modified
        {6, false, {"A.txt", "b.TXT", "c.doc"}},
        {7, true, {"c.doc", "b.TXT", "A.txt"}},
        {0, true, {"c.doc", "b.TXT", "A.txt"}}, // no such key: the order stays
        {9, false, {"c.doc", "b.TXT", "A.txt"}},
    };
    for (const auto &c : cases) {
        cache.SortBy(7, true); // a known order first
        cache.SortBy(c.key, c.ascending);
        EXPECT_EQ(Names(cache), c.expected) << c.key << c.ascending;
    }
}

TEST(FoundFileCacheTest, ReadersSeeWholeEntriesWhileASearchAppends)
{
    found::TFileCache cache;
    constexpr int Total = 5000;
    std::thread writer([&] {
        for (int i = 0; i < Total; ++i) {
            const int dir = cache.AddDir("SYS:D" + QByteArray::number(i % 50));
            cache.Append(Found(QByteArray::number(i), std::uint32_t(i), 0, dir));
        }
    });
    int seen = 0;
    const QDeadlineTimer deadline(testsupport::WaitBound);
    while (seen < Total) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the search appended " << seen << " of " << Total;
            break;
        }
        auto lock = cache.Lock();
        seen = cache.Count();
        if (seen == 0)
            continue;
        const found::TFileObject last = cache.At(seen - 1);
        ASSERT_EQ(last.Name, QByteArray::number(seen - 1));
        ASSERT_EQ(cache.PathOf(seen - 1),
                  "SYS:D" + QByteArray::number((seen - 1) % 50) + '\\' + last.Name);
    }
    writer.join();
    EXPECT_EQ(cache.DirCount(), 50);
}

std::string Lines(const QByteArrayList &Paths)
{
    return Paths.join('\n').toStdString();
}

// FS1 with both agents, a user BOB and a tree under SYS:DATA.
class FileSearchTest : public LibraryTest
{
protected:
    FileSearchTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        lab::server::ModuleHeader calls;
        calls.name = QStringLiteral("CALNLM32.NLM");
        world.module("FS1", "CALNLM32.NLM", calls).loadAtConsole("FS1", "CALNLM32");
        world.moduleFile("FS1", "ZP5LIB.NLM").loadModule("FS1", "ZP5LIB.NLM");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        ClearNCPExtensionCache();
        thread.OnTerminate = [this](TExThread &) { ++terminations; };
    }
    ~FileSearchTest() override { ClearNCPExtensionCache(); }

    static TSearchCtrl Ctrl(const QByteArray &path = "SYS:DATA")
    {
        TSearchCtrl ctrl;
        InitSearchCtrl(ctrl);
        ctrl.Path = path;
        ctrl.SubDirs = true;
        return ctrl;
    }

    // Runs one search on the road asked for and waits for its end.
    void Search(const TSearchCtrl &ctrl, bool agent)
    {
        ScopedSet road(SetRP_SearchFiles, agent);
        cache.Clear();
        const int before = terminations;
        thread.StartSearch(fs1, ctrl);
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminations > before; }, 60s));
    }
    void Load(const QString &listFile)
    {
        cache.Clear();
        const int before = terminations;
        thread.LoadResults(fs1, listFile);
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminations > before; }, 60s));
    }
    // The found paths, upper-cased and sorted, one a line.
    std::string FoundPaths()
    {
        auto lock = cache.Lock();
        QByteArrayList paths;
        for (int i = 0; i < cache.Count(); ++i)
            paths.append(cache.PathOf(i).toUpper());
        std::sort(paths.begin(), paths.end());
        return Lines(paths);
    }

    nwc::ConnRef fs1 = 0;
    std::atomic<std::int64_t> now{1000};
    std::atomic<std::int64_t> tickStep{0};
    std::function<void()> onSleep;
    found::TFileCache cache;
    TFileSearchThread thread{cache};
    int terminations = 0;

private:
    ScopedSet restoreSleeper{SetSleeper, [this](std::chrono::milliseconds duration) {
                                 now += duration.count();
                                 if (onSleep)
                                     onSleep();
                             }};
    ScopedSet restoreTicks{SetTickSource, [this] { return now.fetch_add(tickStep) + tickStep; }};
};

// Days before the world's start, as a date-time and as a DOS date word.
QDateTime DaysBack(int days)
{
    return testsupport::LabWorld::startTime().addDays(-days);
}

std::uint32_t DosDate(int daysBack)
{
    const QDate d = DaysBack(daysBack).date();
    return std::uint32_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
}

TEST_F(FileSearchTest, BothRoadsFindTheSameFiles)
{
    // The text lies across the first 32 KB block's end in BIG.TXT.
    QByteArray big(40000, 'x');
    big.replace(32768 - 3, 6, "NEEDLE");
    world.file("FS1", "SYS:DATA\\A.TXT", "a needle here", {.owner = "CN=BOB.O=ORVEK"})
        .file("FS1", "SYS:DATA\\B.DOC", QByteArray(150, 'b'), {.modified = DaysBack(100)})
        .file("FS1", "SYS:DATA\\C.TXT", "", {.attributes = nwc::FA_READ_ONLY})
        .file("FS1", "SYS:DATA\\SUB\\D.TXT", QByteArray(500, 'd'), {.modified = DaysBack(50)})
        .file("FS1", "SYS:DATA\\SUB\\E.BAK", "needle", {.attributes = nwc::FA_HIDDEN})
        .file("FS1", "SYS:DATA\\SUB\\DEEP\\BIG.TXT", big, {.owner = "CN=BOB.O=ORVEK"})
        .file("FS1", "SYS:OTHER\\F.TXT", "needle");
    const QByteArray bob = GetObjectFullNameOf(fs1, world.idOn("FS1", "CN=BOB.O=ORVEK"));
    ASSERT_FALSE(bob.isEmpty());

    const QByteArray a = "SYS:DATA\\A.TXT", b = "SYS:DATA\\B.DOC", c = "SYS:DATA\\C.TXT",
                     d = "SYS:DATA\\SUB\\D.TXT", e = "SYS:DATA\\SUB\\E.BAK",
                     big_ = "SYS:DATA\\SUB\\DEEP\\BIG.TXT";
    const struct
    {
        const char *what;
        std::function<void(TSearchCtrl &)> set;
        QByteArrayList expected; // sorted
    } cases[] = {
        {"everything", [](TSearchCtrl &) {}, {a, b, c, d, big_, e}},
        {"one mask", [](TSearchCtrl &x) { x.Masks = {"*.txt"}; }, {a, c, d, big_}},
        {"two masks",
         [](TSearchCtrl &x) {
             x.Masks = {"*.DOC", "?.BAK"};
         },
         {b, e}},
        {"exclude masks",
         [](TSearchCtrl &x) {
             x.ExcludeMasks = {"*.TXT", "E.*"};
         },
         {b}},
        {"this directory only", [](TSearchCtrl &x) { x.SubDirs = false; }, {a, b, c}},
        {"read-only",
         [](TSearchCtrl &x) {
             x.AttrMask = x.AttrValues = nwc::FA_READ_ONLY;
             x.AttrRel = 1;
         },
         {c}},
        {"size greater",
         [](TSearchCtrl &x) {
             x.SizeRel = 2;
             x.SizeFrom = 400;
         },
         {d, big_}},
        {"size between",
         [](TSearchCtrl &x) {
             x.SizeRel = 3;
             x.SizeFrom = 10;
             x.SizeTo = 1000;
         },
         {a, b, d}},
        {"modified before",
         [](TSearchCtrl &x) {
             x.DateKind = 0;
             x.DateRel = 1;
             x.DateFrom = DosDate(80);
         },
         {b}},
        {"modified between",
         [](TSearchCtrl &x) {
             x.DateKind = 0;
             x.DateRel = 3;
             x.DateFrom = DosDate(100);
             x.DateTo = DosDate(50);
         },
         {b, d}},
        {"creator",
         [&](TSearchCtrl &x) {
             x.IdKind = 0;
             x.IdRel = 0;
             x.IdName = bob;
         },
         {a, big_}},
        {"content, any case", [](TSearchCtrl &x) { x.Text = "needle"; }, {a, big_, e}},
        {"content, case kept",
         [](TSearchCtrl &x) {
             x.Text = "NEEDLE";
             x.CaseSensitive = true;
         },
         {big_}},
        {"content and mask",
         [](TSearchCtrl &x) {
             x.Text = "needle";
             x.Masks = {"*.BAK"};
         },
         {e}},
    };
    for (const auto &k : cases) {
        TSearchCtrl ctrl = Ctrl();
        k.set(ctrl);
        for (const bool agent : {false, true}) {
            world.calls().resetCounts();
            Search(ctrl, agent);
            EXPECT_EQ(FoundPaths(), Lines(k.expected)) << k.what << " agent " << agent;
            EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete) << k.what << agent;
            EXPECT_EQ(thread.UsedAgent(), agent) << k.what;
            EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, agent) << k.what;
            EXPECT_EQ(world.agents().processCount(), 0);
        }
    }
}

TEST_F(FileSearchTest, TheRoadIsChosenForTheServerSearchedNow)
{
    world.file("FS1", "SYS:DATA\\A.TXT", "a");
    world.server("FS2", 4, 11, "ORVEK");
    world.file("FS2", "SYS:DATA\\B.TXT", "b");
    const nwc::ConnRef fs2 = world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
    ScopedSet road(SetRP_SearchFiles, true);
    for (const auto &[ref, agent] : {std::pair{fs2, false}, {fs1, true}, {fs2, false}}) {
        cache.Clear();
        const int before = terminations;
        thread.StartSearch(ref, Ctrl());
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminations > before; }, 60s));
        EXPECT_EQ(cache.Count(), 1);
        EXPECT_EQ(thread.UsedAgent(), agent) << ref;
    }
}

TEST_F(FileSearchTest, AStopEndsTheSearchAsStopped)
{
    for (int i = 0; i < 30; ++i)
        world.file("FS1", QStringLiteral("SYS:DATA\\D%1\\F.TXT").arg(i, 2, 10, QChar('0')), "x");
    tickStep = 100;
    world.agents().processes().setPace(0);
    onSleep = [&] {
        for (std::int32_t process = 1; process < 16; ++process)
            world.agents().advance(process, 1);
    };
    int handOvers = 0;
    thread.OnProgress = [&](TCustomSearchThread &sender) {
        if (++handOvers == 2)
            sender.Stop();
    };
    for (const bool agent : {false, true}) {
        handOvers = 0;
        Search(Ctrl(), agent);
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Stopped) << agent;
        EXPECT_LT(cache.Count(), 30) << agent;
        EXPECT_EQ(world.agents().processCount(), 0);
    }
}

TEST_F(FileSearchTest, AnAgentFailingHalfWayLeavesTheSearchToTheWalk)
{
    QByteArrayList all;
    for (int i = 0; i < 40; ++i) {
        const QString path = QStringLiteral("SYS:DATA\\F%1.DAT").arg(i, 2, 10, QChar('0'));
        world.file("FS1", path, "needle");
        all.append(path.toLatin1());
    }
    TSearchCtrl ctrl = Ctrl();
    ctrl.Text = "needle";
    // The agent's walk is held and moved on by a step whenever the search waits: a step enters
    // the directory, each further one looks at 16 entries.
    world.agents().processes().setPace(0);
    onSleep = [&] {
        for (std::int32_t process = 1; process < 16; ++process)
            world.agents().advance(process, 1);
    };
    const struct
    {
        const char *what;
        std::function<void()> fault;
    } cases[] = {
        {"the walk fails after 16 entries",
         [&] { world.agents().processes().failAtStep(RP_DirSearchProc, 3, nwc::cc::IoError); }},
        {"the second batch cannot be read",
         [&] {
             world.agents().processes().failCall(RP_DirSearchProc, DS_Batch, nwc::cc::IoError, 2);
         }},
        {"a request to the agent fails",
         [&] { world.calls().failOn("request", nwc::cc::IoError, 4); }},
    };
    for (const auto &c : cases) {
        world.agents().processes().clearFaults();
        world.calls().clearFaults();
        world.calls().resetCounts();
        c.fault();
        Search(ctrl, true);
        // What the agent handed over went; the walk found every file once.
        EXPECT_EQ(FoundPaths(), Lines(all)) << c.what;
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete) << c.what;
        EXPECT_FALSE(thread.UsedAgent()) << c.what;
        EXPECT_GE(world.calls().count("request"), 4) << c.what;
        EXPECT_GT(world.calls().count("scanNSEntryInfo"), 0) << c.what;
        EXPECT_EQ(world.agents().processCount(), 0);
    }
}

TEST_F(FileSearchTest, TheAccessDateIsWrittenBackOnlyWhereItMayHaveMoved)
{
    world.file("FS1", "SYS:DATA\\A.TXT", "needle", {.accessed = DaysBack(300)})
        .file("FS1", "SYS:DATA\\B.TXT", "straw", {.accessed = DaysBack(300)});
    const std::uint16_t before = world.entry("FS1", "SYS:DATA\\A.TXT").lastAccessDate;
    TSearchCtrl ctrl = Ctrl();
    ctrl.Text = "needle";
    // A look that fails cannot tell whether the reading moved the date: it is written back.
    for (const bool lookFails : {false, true}) {
        world.calls().clearFaults();
        world.calls().resetCounts();
        if (lookFails)
            world.calls().failAlways("getNSEntryInfo", nwc::cc::IoError);
        Search(ctrl, false);
        EXPECT_EQ(FoundPaths(), "SYS:DATA\\A.TXT") << lookFails;
        EXPECT_EQ(world.calls().count("modifyDosInfo"), lookFails ? 2 : 0);
        for (const char *path : {"SYS:DATA\\A.TXT", "SYS:DATA\\B.TXT"})
            EXPECT_EQ(world.entry("FS1", path).lastAccessDate, before) << path;
    }
}

// Where many files of a directory are read, their dates are checked by one more scan of the
// directory, not by a lookup of each; where that scan fails, each is looked at, and where the
// look fails too, each date is written back.
TEST_F(FileSearchTest, TheDatesOfManyFilesReadAreCheckedByOneMoreScan)
{
    constexpr int Files = 20;
    for (int i = 0; i < Files; ++i)
        world.file("FS1", QStringLiteral("SYS:MANY\\F%1.TXT").arg(i), i % 2 ? "needle" : "straw",
                   {.accessed = DaysBack(300)});
    const std::uint16_t before = world.entry("FS1", "SYS:MANY\\F0.TXT").lastAccessDate;
    TSearchCtrl ctrl = Ctrl("SYS:MANY");
    ctrl.Text = "needle";
    world.calls().resetCounts();
    Search(ctrl, false);
    // The walk's own scans, and the one more of the directory's files.
    const int scans = world.calls().count("scanNSEntryInfo");
    EXPECT_EQ(world.calls().count("getNSEntryInfo"), 0);
    EXPECT_EQ(world.calls().count("modifyDosInfo"), 0);
    const struct
    {
        const char *what;
        bool looksFail;
        int looks, writes;
    } cases[] = {
        {"the scan for the dates fails", false, Files, 0},
        {"the scan and the looks fail", true, Files, Files},
    };
    for (const auto &c : cases) {
        world.calls().clearFaults();
        world.calls().resetCounts();
        // The last Files scans are the one more of the directory.
        world.calls().failOn("scanNSEntryInfo", nwc::cc::IoError, scans - Files + 1);
        if (c.looksFail)
            world.calls().failAlways("getNSEntryInfo", nwc::cc::IoError);
        Search(ctrl, false);
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Complete) << c.what;
        EXPECT_EQ(world.calls().count("getNSEntryInfo"), c.looks) << c.what;
        EXPECT_EQ(world.calls().count("modifyDosInfo"), c.writes) << c.what;
        for (int i = 0; i < Files; ++i)
            EXPECT_EQ(world.entry("FS1", QStringLiteral("SYS:MANY\\F%1.TXT").arg(i)).lastAccessDate,
                      before)
                << c.what << ' ' << i;
    }
    world.calls().clearFaults();
}

// The walk opens the files of a directory it reads by their names in the directory it holds a
// handle of, all in one request, then reads each in one request and closes it: no open by path,
// no question of its size. A file it cannot read leaves the search short of whole, and says
// which; a file the user may not read is no match and no failure, as on the agent's road.
TEST_F(FileSearchTest, TheWalkOpensADirectorysFilesInOneRequestAndNamesTheFilesItCouldNotRead)
{
    world.file("FS1", "SYS:DATA\\A.TXT", "needle")
        .file("FS1", "SYS:DATA\\B.TXT", "straw")
        .file("FS1", "SYS:DATA\\SUB\\C.TXT", "a needle")
        .file("FS1", "SYS:DATA\\SHUT\\D.TXT", "needle")
        .trustee("FS1", "SYS:DATA", "CN=BOB.O=ORVEK", nwc::TR_READ | nwc::TR_FILE_SCAN)
        .trustee("FS1", "SYS:DATA\\SHUT", "CN=BOB.O=ORVEK", nwc::TR_FILE_SCAN);
    TSearchCtrl ctrl = Ctrl();
    ctrl.Text = "needle";
    const QByteArrayList all{"SYS:DATA\\A.TXT", "SYS:DATA\\B.TXT", "SYS:DATA\\SHUT\\D.TXT",
                             "SYS:DATA\\SUB\\C.TXT"};
    const struct
    {
        const char *what;
        bool bob; // Bob logs in on the workstation's connection; the supervisor before him
        const char *failing;
        QByteArrayList found, unread;
        int reads;
    } cases[] = {
        {"every file read",
         false,
         nullptr,
         {"SYS:DATA\\A.TXT", "SYS:DATA\\SHUT\\D.TXT", "SYS:DATA\\SUB\\C.TXT"},
         {},
         4},
        {"no file opens", false, "openFilesAt", {}, all, 0},
        {"no file reads", false, "readAt", {}, all, 4},
        {"a folder the user may not read",
         true,
         nullptr,
         {"SYS:DATA\\A.TXT", "SYS:DATA\\SUB\\C.TXT"},
         {},
         3},
    };
    for (const auto &c : cases) {
        if (c.bob) {
            ASSERT_EQ(world.login("FS1", "CN=BOB.O=ORVEK", "pw"), fs1);
        }
        world.calls().clearFaults();
        world.calls().resetCounts();
        if (c.failing)
            world.calls().failAlways(c.failing, nwc::cc::IoError);
        Search(ctrl, false);
        EXPECT_EQ(FoundPaths(), Lines(c.found)) << c.what;
        QByteArrayList unread = thread.UnreadFiles();
        std::sort(unread.begin(), unread.end());
        EXPECT_EQ(unread, c.unread) << c.what;
        EXPECT_EQ(thread.LastEnd(),
                  c.unread.isEmpty() ? TSearchEnd::Complete : TSearchEnd::Incomplete)
            << c.what;
        EXPECT_EQ(thread.LastError(), c.unread.isEmpty() ? 0 : nwc::cc::IoError) << c.what;
        // One request for each of the three directories.
        EXPECT_EQ(world.calls().count("openFilesAt"), 3) << c.what;
        EXPECT_EQ(world.calls().count("openFileAt"), 0) << c.what;
        EXPECT_EQ(world.calls().count("readAt"), c.reads) << c.what;
        EXPECT_EQ(world.calls().count("closeFile"), c.reads) << c.what;
        EXPECT_EQ(world.calls().count("openFile") + world.calls().count("getOpenFileSize"), 0)
            << c.what;
    }
    world.calls().clearFaults();
}

// A directory of more files than one request opens is opened a page at a time. A page whose
// request fails leaves its own files unread, and only them: every other file that holds the
// text is found, once.
TEST_F(FileSearchTest, ADirectoryIsOpenedAPageAtATimeAndAFailingPageLeavesOnlyItsFilesUnread)
{
    constexpr int PageFiles = int(TCustomSearchThread::ContentPageFiles);
    constexpr int Files = PageFiles + 8;
    std::set<QByteArray> needles;
    for (int i = 0; i < Files; ++i) {
        const QString path = QStringLiteral("SYS:PAGES\\F%1.TXT").arg(i, 2, 10, QChar('0'));
        world.file("FS1", path, i % 3 ? "straw" : "a needle");
        if (i % 3 == 0)
            needles.insert(path.toLatin1());
    }
    TSearchCtrl ctrl = Ctrl("SYS:PAGES");
    ctrl.Text = "needle";
    const struct
    {
        const char *what;
        int failing; // the request that fails, 0 for none
        int unread;
    } cases[] = {
        {"every page opens", 0, 0},
        {"the first page fails", 1, PageFiles},
        {"the second page fails", 2, Files - PageFiles},
    };
    for (const auto &c : cases) {
        world.calls().clearFaults();
        world.calls().resetCounts();
        if (c.failing)
            world.calls().failOn("openFilesAt", nwc::cc::IoError, c.failing);
        Search(ctrl, false);
        EXPECT_EQ(world.calls().count("openFilesAt"), 2) << c.what;
        const QByteArrayList unread = thread.UnreadFiles();
        EXPECT_EQ(unread.size(), c.unread) << c.what;
        std::set<QByteArray> expected = needles;
        for (const QByteArray &path : unread)
            expected.erase(path.toUpper());
        EXPECT_EQ(FoundPaths(), Lines(QByteArrayList(expected.begin(), expected.end()))) << c.what;
        EXPECT_EQ(thread.LastEnd(), c.unread ? TSearchEnd::Incomplete : TSearchEnd::Complete)
            << c.what;
    }
    world.calls().clearFaults();
}

TEST_F(FileSearchTest, ALineThatFailsAsksWhetherToGoOn)
{
    world.file("FS1", "SYS:DATA\\A.TXT", "a").file("FS1", "SYS:DATA\\SUB\\B.TXT", "bb");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString listFile = dir.filePath("found.txt");
    QFile file(listFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\\\\FS1\\SYS\\DATA\\A.TXT\n\\\\FS1\\SYS\\DATA\\GONE.TXT\n\n"
               "\\\\FS1\\SYS\\DATA\\SUB\\B.TXT\n");
    file.close();

    const struct
    {
        std::optional<bool> abort; // none: no prompt installed
        QByteArrayList expected;
    } cases[] = {
        {true, {"SYS:DATA\\A.TXT"}},
        {false, {"SYS:DATA\\A.TXT", "SYS:DATA\\SUB\\B.TXT"}},
        {std::nullopt, {"SYS:DATA\\A.TXT"}},
    };
    for (const auto &c : cases) {
        QStringList asked;
        ScopedSet prompt(TFileSearchThread::SetLoadErrorPrompt,
                         c.abort ? TFileSearchThread::TLoadErrorPrompt([&](const QString &m) {
                             asked.append(m);
                             return *c.abort;
                         })
                                 : TFileSearchThread::TLoadErrorPrompt());
        Load(listFile);
        EXPECT_EQ(FoundPaths(), Lines(c.expected));
        EXPECT_EQ(asked.size(), c.abort ? 1 : 0);
        if (!asked.isEmpty()) {
            EXPECT_TRUE(asked.front().startsWith("Error adding file\r"))
                << asked.front().toStdString();
        }
        // A list that lost a line is not passed off as whole.
        EXPECT_EQ(thread.LastEnd(), TSearchEnd::Incomplete);
        EXPECT_NE(thread.LastError(), 0);
    }
    // The file's entry as the server gives it, in its directory.
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.At(0).Size, 1u);
    EXPECT_EQ(cache.At(0).Extension, "TXT");
    EXPECT_EQ(cache.Dir(cache.At(0).DirIndex).toUpper(), "SYS:DATA");
}

} // namespace
