// The listing thread on both roads and the icon retriever, on lab worlds. Time is the test's:
// the library's tick count moves on with each reading, and its waits move it on too.
#include "LibraryWorld.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/SteppedProcedure.h"
#include "nw/ncpe.h"
#include "nw/rpFileSearch.h"
#include "nw/uDir.h"
#include "nw/uFileList.h"
#include "nwclient/Bytes.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <atomic>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// Connected to FS1 with ZP5CS loaded.
class FileListThreadTest : public LibraryTest
{
protected:
    // A test server with both the module file and the running module, so that the agent road has
    // an agent to talk to. The extension cache is shared by the whole process: it is cleared here
    // and again in the destructor, or a look-up kept from one test's world would be used in the
    // next.
    FileListThreadTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        world.dir("FS1", "SYS:EMPTY");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        ClearNCPExtensionCache();
        thread.OnTerminate = [this](TExThread &) { ++terminations; };
    }
    ~FileListThreadTest() override { ClearNCPExtensionCache(); }

    // Runs one pass and waits for its end.
    void List(const QByteArray &dir, bool scanDirs, const QByteArray &mask = "*")
    {
        cache.Clear();
        // The count is read before the start, so that a pass that ends quickly is not missed. The
        // 60 s limit turns a pass that does not end into a failed test instead of a hang.
        const int before = terminations;
        ASSERT_TRUE(thread.Start(fs1, dir, scanDirs, mask));
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminations > before; }, 60s));
    }
    // Names in the cache, a directory's with a trailing '\'.
    QByteArrayList Listed()
    {
        TFileCacheLock lock(cache);
        QByteArrayList names;
        for (int i = 0; i < cache.Count(); ++i)
            names.append(cache.Items(i)->Name + (cache.Items(i)->IsDirectory ? "\\" : ""));
        // The two roads may deliver in different orders, so names are compared sorted. Bytes
        // compare unsigned: a name that starts with an OEM letter above 127 comes after the ASCII
        // ones.
        std::sort(names.begin(), names.end());
        return names;
    }

    nwc::ConnRef fs1 = 0;
    // Atomic, because the listing thread moves the time on through the hooks below while the test
    // reads it.
    std::atomic<std::int64_t> now{1000};
    std::atomic<std::int64_t> tickStep{0}; // added by each reading of the tick count
    std::function<void()> onSleep;         // on the listing thread, while it waits
    TFileCache cache;
    // Declared after the cache it works on, so it is destroyed before it.
    TFileListThread thread{cache};
    int terminations = 0;

private:
    // A wait takes no real time: a wait of 100 ms just moves the clock from 1000 to 1100. The
    // clock moves before onSleep runs, so the hook can measure the wait that has just been made.
    // The hooks are declared after the members they use and so are taken back before those members
    // go.
    ScopedSet restoreSleeper{SetSleeper, [this](std::chrono::milliseconds duration) {
                                 now += duration.count();
                                 if (onSleep)
                                     onSleep();
                             }};
    // fetch_add returns the old value, hence the second addition: with a step of 30 the first
    // readings give 1030 and 1060. With a step of 0 only waits move the time.
    ScopedSet restoreTicks{SetTickSource, [this] { return now.fetch_add(tickStep) + tickStep; }};
    // The agent road is the default here; a test that wants the client road switches it for a
    // scope of its own.
    ScopedSet restoreDirScan{SetRP_DirScan, true};
};

const QString Umlaut = QStringLiteral("Ärger.txt");

TEST_F(FileListThreadTest, BothRoadsListTheDirectory)
{
    // DEEP.TXT is there to make SUB exist; it is not expected in any list, as a listing does not
    // go down into subdirectories. The hidden file is expected on both roads.
    world.file("FS1", "SYS:LIST\\ONE.TXT", "1")
        .file("FS1", "SYS:LIST\\" + Umlaut, "22")
        .file("FS1", "SYS:LIST\\SUB\\DEEP.TXT")
        .file("FS1", "SYS:LIST\\HIDDEN.SYS", "", {.attributes = nwc::FA_HIDDEN});
    const QByteArray umlaut = platform::unicodeToOem(Umlaut);
    // The expected lists rest on this: Ä must arrive as the byte 0x8E, which sorts after "SUB\"
    // and so puts the name last.
    ASSERT_TRUE(umlaut.contains(char(0x8E)));
    // The agent lists files only: a directory comes from it only where it hands one out.
    const struct
    {
        bool agent;
        bool scanDirs;
        QByteArrayList expected;
    } cases[] = {
        {false, false, {"HIDDEN.SYS", "ONE.TXT", umlaut}},
        {false, true, {"HIDDEN.SYS", "ONE.TXT", "SUB\\", umlaut}},
        {true, false, {"HIDDEN.SYS", "ONE.TXT", umlaut}},
        {true, true, {"HIDDEN.SYS", "ONE.TXT", umlaut}},
    };
    for (const auto &c : cases) {
        ScopedSet road(SetRP_DirScan, c.agent);
        world.calls().resetCounts();
        List("SYS:LIST", c.scanDirs);
        EXPECT_EQ(Listed(), c.expected) << c.agent << c.scanDirs;
        EXPECT_EQ(thread.LastEnd(), TListingEnd::Complete);
        // Tells the roads apart: the agent road must make no client scan at all, the client road
        // at least one.
        EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, c.agent);
        EXPECT_EQ(world.agents().processCount(), 0);
    }
    // What an entry holds.
    TFileCacheLock lock(cache);
    // The cache still holds the last case, so the entry examined here came by the agent road.
    const TFileObject *one = nullptr;
    for (int i = 0; i < cache.Count(); ++i) {
        if (cache.Items(i)->Name == "ONE.TXT")
            one = cache.Items(i);
    }
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Size, 1u);
    EXPECT_EQ(one->TypeName, "TXT");
    // The listing itself gives a file no icon and leaves no look-up pending.
    EXPECT_EQ(one->ImageIndex, -1);
    EXPECT_FALSE(one->IconPending);
}

TEST_F(FileListThreadTest, AnEmptyDirectoryEndsAtOnceOnBothRoads)
{
    for (const bool agent : {false, true}) {
        ScopedSet road(SetRP_DirScan, agent);
        world.calls().resetCounts();
        List("SYS:EMPTY", true);
        EXPECT_TRUE(Listed().isEmpty());
        EXPECT_EQ(thread.LastEnd(), TListingEnd::Complete);
        // Even an empty directory costs the client road two scan calls when directories are asked
        // for; the agent road must not fall back to any.
        EXPECT_EQ(world.calls().count("scanNSEntryInfo"), agent ? 0 : 2);
    }
}

TEST_F(FileListThreadTest, UpdatesComeAtMostEveryQuarterSecond)
{
    for (int i = 0; i < 60; ++i)
        world.file("FS1", QStringLiteral("SYS:MANY\\F%1.DAT").arg(i, 2, 10, QChar('0')));
    for (const bool agent : {false, true}) {
        ScopedSet road(SetRP_DirScan, agent);
        QList<std::int64_t> times;
        int first = 0; // entries at the first update
        thread.OnUpdate = [&](TFileListThread &sender) {
            EXPECT_EQ(&sender, &thread);
            times.append(now.load());
            // Later updates must not overwrite the count taken at the first one.
            if (first == 0) {
                TFileCacheLock lock(cache);
                first = cache.Count();
            }
        };
        // Each reading of the clock costs 30 ms, so nine readings (270 ms) pass a quarter second,
        // and a listing of 60 files has time for several updates.
        tickStep = 30;
        List("SYS:MANY", false);
        tickStep = 0;
        // The handler refers to this round's locals and must be gone before they are.
        thread.OnUpdate = nullptr;
        EXPECT_EQ(Listed().size(), 60);
        // With fewer than two updates the loop below would compare nothing and pass.
        ASSERT_GE(times.size(), 2) << agent;
        for (qsizetype i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], TFileListThread::UpdateInterval) << agent;
        // The first rows go to the view at once, not a quarter second into the listing.
        EXPECT_EQ(first, 1) << agent;
    }
}

// Once its first rows are handed over, a listing polls an agent that shows nothing new farther
// and farther apart, and soon again once it finds more: the listing's end is seen as it comes.
TEST_F(FileListThreadTest, AfterItsFirstRowsTheListingPollsSoonAgainWhileTheAgentFindsMore)
{
    for (int i = 0; i < 40; ++i)
        world.file("FS1", QStringLiteral("SYS:SLOW\\F%1.TXT").arg(i));
    // Held, and moved on a step at every twelfth wait of the listing.
    world.agents().processes().setPace(0);
    // Handles are expected to come in sequence: this call uses one up and the listing's process
    // gets the next. Another process opened in between would make the hook move on the wrong one.
    const std::int32_t process = world.agents().processes().newHandle() + 1;
    QList<std::int64_t> sleeps;
    std::int64_t last = now;
    onSleep = [&] {
        // The tick step is 0 here, so the difference is exactly the length of the wait.
        sleeps.append(now - last);
        last = now;
        // The eleven waits between two steps find nothing new, which gives the interval room to
        // grow to its longest before the next find shortens it again.
        if (sleeps.size() % 12 == 0)
            world.agents().advance(process, 1);
    };
    List("SYS:SLOW", false);
    onSleep = {};
    EXPECT_EQ(Listed().size(), 40);
    EXPECT_EQ(thread.LastEnd(), TListingEnd::Complete);
    ASSERT_FALSE(sleeps.isEmpty());
    EXPECT_EQ(sleeps.front(), TFileListThread::FirstPollInterval);
    // The first counts waits of the longest interval, the second direct drops from the longest to
    // the shortest. Both must occur, or the listing either did not slow down or did not speed up
    // again.
    int longest = 0, soonAfterLongest = 0;
    for (qsizetype i = 1; i < sleeps.size(); ++i) {
        EXPECT_LE(sleeps[i], TFileListThread::PollIntervalAfterFirst) << i;
        if (sleeps[i] == TFileListThread::PollIntervalAfterFirst)
            ++longest;
        else if (sleeps[i - 1] == TFileListThread::PollIntervalAfterFirst &&
                 sleeps[i] == TFileListThread::FirstPollInterval)
            ++soonAfterLongest;
    }
    EXPECT_GT(longest, 0);
    EXPECT_GT(soonAfterLongest, 0);
}

TEST_F(FileListThreadTest, AStopDuringAnAgentBatchEndsThePassAndClosesTheProcess)
{
    for (int i = 0; i < 40; ++i)
        world.file("FS1", QStringLiteral("SYS:MANY\\F%1.DAT").arg(i, 2, 10, QChar('0')));
    // Held, and moved to its end at the first wait, so that one batch holds every entry.
    world.agents().processes().setPace(0);
    onSleep = [&] {
        // The listing's handle is not known here, so handles 1 to 7 are all moved on. Ten steps
        // are more than enough: one enters the directory and three look at 16 entries each, which
        // covers 40.
        for (std::int32_t process = 1; process < 8; ++process)
            world.agents().advance(process, 10);
    };
    int atStop = -1;
    thread.OnUpdate = [&](TFileListThread &) {
        // -1 means not stopped yet; a later update must not replace the count taken at the stop.
        if (atStop < 0) {
            TFileCacheLock lock(cache);
            atStop = cache.Count();
            thread.Stop();
        }
    };
    tickStep = 20;
    List("SYS:MANY", false);
    ASSERT_GT(atStop, 0);
    // The batch held all 40 entries, so a smaller count shows that the stop is noticed between
    // entries, not only between batches.
    EXPECT_LT(atStop, 40);
    EXPECT_EQ(Listed().size(), atStop);
    EXPECT_EQ(thread.LastEnd(), TListingEnd::Stopped);
    EXPECT_EQ(world.agents().processCount(), 0);
    // A stop must not be taken for a failed agent, which could otherwise set off a listing by the
    // client road.
    EXPECT_EQ(world.calls().count("scanNSEntryInfo"), 0);
}

TEST_F(FileListThreadTest, AFailureMidListingEndsThePassWithWhatCame)
{
    for (int i = 0; i < 40; ++i)
        world.file("FS1", QStringLiteral("SYS:MANY\\F%1.DAT").arg(i, 2, 10, QChar('0')));

    // The client road: the third entry fails.
    {
        ScopedSet road(SetRP_DirScan, false);
        // Each successful call brings one entry, so a failure at the third leaves two.
        world.calls().failOn("scanNSEntryInfo", nwc::cc::IoError, 3);
        List("SYS:MANY", false);
        EXPECT_EQ(Listed().size(), 2);
        EXPECT_EQ(thread.LastEnd(), TListingEnd::Failed);
        EXPECT_EQ(thread.LastError(), nwc::cc::IoError);
    }
    // The agent road: the walk fails after its first 16 entries (a step enters the directory,
    // the next looks at 16), held and moved on by a step whenever the listing waits. No client
    // scan adds to what it found.
    world.agents().processes().setPace(0);
    world.agents().processes().failAtStep(RP_DirSearchProc, 3, nwc::cc::IoError);
    onSleep = [&] {
        for (std::int32_t process = 1; process < 8; ++process)
            world.agents().advance(process, 1);
    };
    // The client half above has already counted its scans; the zero expected below needs a fresh
    // count.
    world.calls().resetCounts();
    List("SYS:MANY", false);
    EXPECT_EQ(Listed().size(), 16);
    EXPECT_EQ(thread.LastEnd(), TListingEnd::Failed);
    EXPECT_EQ(thread.LastError(), nwc::cc::IoError);
    EXPECT_EQ(world.calls().count("scanNSEntryInfo"), 0);
    EXPECT_EQ(world.agents().processCount(), 0);
}

TEST_F(FileListThreadTest, WithoutAHandleTheCacheStaysEmpty)
{
    ScopedSet road(SetRP_DirScan, false);
    // The directory exists, so the failure comes from the connection alone. The end must be
    // Failed: an empty cache with Complete would look like an empty directory.
    world.calls().failAlways("openConnByReference", nwc::cc::InvalidConnection);
    List("SYS:EMPTY", false);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(thread.LastEnd(), TListingEnd::Failed);
}

// --- An agent that hands out what the test says -----------------------------------------------

QByteArray Le32(std::uint32_t value)
{
    return nwc::ByteWriter().u32(value).data();
}

// One search record as a batch carries it. The leading length counts its own four bytes: for
// "A.TXT" the body is 4 + 4 + 14 + 4 + 5 + 1 = 32 bytes, so the length says 36.
QByteArray Record(const QByteArray &name, std::uint32_t attributes)
{
    nwc::ByteWriter r;
    r.u32(0).u32(attributes);
    for (int word = 0; word < 7; ++word)
        r.u16(0);
    r.u32(10).bytes(name).u8(0);
    return Le32(std::uint32_t(4 + r.size())) + r.data();
}

// Answers the search's calls from a fixed list, without walking any directory. Status reports how
// many records wait and Batch hands them all out at once; after that Status reports none.
class ListedSearch : public lab::agents::RemoteProcedure
{
public:
    explicit ListedSearch(QByteArrayList records) : FRecords(std::move(records)) {}
    nwc::Completion call(std::uint32_t subCode, const QByteArray &, QByteArray &reply) override
    {
        if (subCode == DS_Status) {
            reply = Le32(std::uint32_t(FRecords.size())) + QByteArray(16, '\0') + char(1);
            // Pads the answer to its fixed size, whatever was written before.
            reply += QByteArray(DS_StatusSize - reply.size(), '\0');
        } else if (subCode == DS_Batch) {
            // The count must be written before the list is cleared.
            reply = Le32(std::uint32_t(FRecords.size())) + FRecords.join();
            FRecords.clear();
        } else {
            reply = QByteArray(1, '\0');
        }
        return 0;
    }

private:
    QByteArrayList FRecords;
};

// Puts the agent's search aside while it lives.
class ReplacedSearch
{
public:
    // The initializer keeps the present factory before the body removes it. The registry is one
    // for the whole process, so without the destructor's restoring later tests would meet the
    // replaced search.
    explicit ReplacedSearch(lab::agents::ProcedureFactory factory)
        : FSuite(Registry().find(lab::agents::Cs3Extension, RP_DirSearchProc))
    {
        Registry().remove(lab::agents::Cs3Extension, RP_DirSearchProc);
        Registry().add(lab::agents::Cs3Extension, RP_DirSearchProc, std::move(factory));
    }
    ~ReplacedSearch()
    {
        Registry().remove(lab::agents::Cs3Extension, RP_DirSearchProc);
        if (FSuite)
            Registry().add(lab::agents::Cs3Extension, RP_DirSearchProc, *FSuite);
    }
    // A copy would remove and register the factory a second time when it went.
    ReplacedSearch(const ReplacedSearch &) = delete;
    ReplacedSearch &operator=(const ReplacedSearch &) = delete;

private:
    static lab::agents::ProcedureRegistry &Registry()
    {
        return lab::agents::ProcedureRegistry::instance();
    }
    std::optional<lab::agents::ProcedureFactory> FSuite;
};

TEST_F(FileListThreadTest, TheAgentRoadTakesDirectoriesByTheirAttributeAndOnlyWhenAsked)
{
    world.dir("FS1", "SYS:LIST");
    // Each process gets a search of its own with both records. A shared one would be empty after
    // the first pass, as a batch gives its records away.
    ReplacedSearch replaced([](const lab::agents::OpenContext &, const QByteArray &) {
        return std::make_unique<ListedSearch>(
            QByteArrayList{Record("A.TXT", 0x20), Record("SUB", nwc::FA_DIRECTORY | 0x20)});
    });
    for (const bool scanDirs : {false, true}) {
        List("SYS:LIST", scanDirs);
        // When directories are not asked for, SUB must be left out, not listed as a file. Its
        // attributes carry another bit as well, so the directory bit has to be tested by itself.
        EXPECT_EQ(Listed(), scanDirs ? QByteArrayList({"A.TXT", "SUB\\"}) : QByteArrayList{"A.TXT"})
            << scanDirs;
    }
    {
        TFileCacheLock lock(cache);
        // The cache keeps the order of arrival and holds the second pass, so SUB is at index 1.
        const TFileObject *sub = cache.Items(1);
        EXPECT_EQ(sub->ImageIndex, FolderIcon());
        EXPECT_EQ(sub->TypeName, FolderTypeName());
    }
}

// --- The icon retriever ---------------------------------------------------------------------

TEST(IconRetriever, DropsALookupWhoseEntryMovedOrWent)
{
    // What the main thread does while the icon thread asks the shell about the first entry.
    const struct
    {
        const char *what;
        std::function<void(TFileCache &)> meanwhile;
        QList<std::pair<QByteArray, int>> icons; // by name afterwards
        QList<std::pair<int, int>> posted;       // (image, row)
    } cases[] = {
        {"sorted",
         [](TFileCache &c) { c.SortBy(2, false); },
         {{"B.DOC", 11}, {"A.TXT", 10}},
         {{11, 0}, {10, 1}}},
        {"cleared",
         [](TFileCache &c) {
             c.Clear();
             auto *other = new TFileObject;
             // Matching by name alone would give this entry the icon 10 meant for the deleted one;
             // it must keep -1.
             other->Name = "A.TXT"; // same name, another entry
             c.Add(other);
         },
         {{"A.TXT", -1}},
         {}},
    };
    for (const auto &c : cases) {
        TFileCache cache;
        bool armed = false;
        ScopedSet shell(SetShellIconLookup, TShellIcons{[&](const QString &path) {
                                                            // Disarms before acting, so that the change happens
                                                            // during the first look-up and not again in later
                                                            // ones.
                                                            if (std::exchange(armed, false))
                                                                c.meanwhile(cache);
                                                            if (path.endsWith(".TXT"))
                                                                return 10;
                                                            return path.endsWith(".DOC") ? 11 : -1;
                                                        },
                                                        {},
                                                        [] {
                                                            return QStringList{".TXT", ".DOC"};
                                                        }});
        for (const char *name : {"A.TXT", "B.DOC"}) {
            auto *obj = new TFileObject;
            obj->Name = name;
            obj->TypeName = ExtractExtNoDot(QString::fromLatin1(name));
            // Marks the entry as one the retriever has to look up.
            obj->IconPending = true;
            cache.Add(obj);
        }
        armed = true;
        QObject view;
        QList<std::pair<int, int>> posted;
        TIconRetriever icons(&view, cache, [&](int image, int row) {
            posted.append({image, row});
        });
        std::atomic<bool> ended{false};
        icons.OnTerminate = [&](TExThread &) { ended = true; };
        ASSERT_TRUE(icons.Start("\\\\FS1\\SYS\\DIR"));
        ASSERT_TRUE(ServeHandOversUntil([&] { return ended.load(); }, 60s));
        // The rows are posted to the view as events and no event loop runs here, so they are
        // delivered by hand before the comparison.
        QCoreApplication::sendPostedEvents(&view);
        QList<std::pair<QByteArray, int>> result;
        for (int i = 0; i < cache.Count(); ++i)
            result.append({cache.Items(i)->Name, cache.Items(i)->ImageIndex});
        // Compared in cache order, so the sorted case checks the new order along with the icons.
        EXPECT_EQ(result, c.icons) << c.what;
        EXPECT_EQ(posted, c.posted) << c.what;
    }
}

} // namespace
