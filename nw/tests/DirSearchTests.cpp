#include "LibraryWorld.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/SteppedProcedure.h"
#include "lab/server/FileSystem.h"
#include "nw/ncpe.h"
#include "nw/rpFileSearch.h"
#include "nwclient/Bytes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

using namespace nw;

namespace {

QByteArray Le16(std::uint16_t value)
{
    return nwc::ByteWriter().u16(value).data();
}

QByteArray Le32(std::uint32_t value)
{
    return nwc::ByteWriter().u32(value).data();
}

// One batch record as the agent lays it out; length 0 means the length the record has. After
// the name come the bytes of after, the DOS name with its zero where the agent gives one.
QByteArray Record(std::uint32_t dirIndex, const QByteArray &name, std::uint32_t length = 0,
                  const QByteArray &after = {})
{
    QByteArray r = Le32(dirIndex) + Le32(0x21);
    for (std::uint16_t word = 1; word <= 7; ++word)
        r += Le16(word);
    r += Le32(1234) + name + '\0' + after;
    return Le32(length == 0 ? std::uint32_t(4 + r.size()) : length) + r;
}

QByteArray DosRecord(const QByteArray &name, const QByteArray &dosName)
{
    return Record(0, name, 0, dosName + '\0');
}

QByteArray Batch(const QByteArrayList &records, std::optional<std::uint32_t> count = {})
{
    return Le32(count.value_or(std::uint32_t(records.size()))) + records.join();
}

QByteArray Status(std::int32_t found, std::int32_t dirCounter, std::uint8_t done,
                  const QByteArray &position = {}, std::int32_t question = 0)
{
    QByteArray s = Le32(std::uint32_t(found)) + Le32(7) + Le32(std::uint32_t(question)) + Le32(8) +
                   Le32(std::uint32_t(dirCounter)) + char(done) + position;
    return s + QByteArray(DS_StatusSize - s.size(), '\0');
}

// Connected to FS1 with ZP5CS loaded; waits move a clock of the test instead of real time.
class DirSearchTest : public LibraryTest
{
protected:
    DirSearchTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        ClearNCPExtensionCache();
    }
    ~DirSearchTest() override { ClearNCPExtensionCache(); }

    nwc::ConnRef fs1 = 0;
    std::atomic<std::int64_t> now{1000};
    std::function<void()> onSleep; // what happens on the server while the library waits

private:
    ScopedSet restoreSleeper{SetSleeper, [this](std::chrono::milliseconds duration) {
                                 sleeps.push_back(duration);
                                 now += duration.count();
                                 if (onSleep)
                                     onSleep();
                             }};
    ScopedSet restoreTicks{SetTickSource, [this] { return now.load(); }};
};

// What the fake search answers, and what it was asked.
struct FakeAgent
{
    QList<QByteArray> opens;
    QList<QByteArray> closed;
    QList<std::pair<std::uint32_t, QByteArray>> calls;
    QByteArray status = Status(0, 0, 1);
    QList<QByteArray> statuses; // answered in turn before status
    int failingStatusCall = -1; // the call of sub-call 0 (from 0) refused with IoError
    int statusCalls = 0;
    QList<QByteArray> batches; // handed out in turn; then empty ones, or this failure
    nwc::Completion batchFailure = 0;
    QList<int> failingBatchCalls; // calls of sub-call 4 (from 0) refused with IoError
    int batchCalls = 0;
    QByteArrayList dirNames; // replies by index, as sent
    QByteArray currentDir = QByteArray("SYS:X\0", 6);
    nwc::Completion currentDirFailure = 0;

    int CallsOf(std::uint32_t subCode) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [subCode](const auto &c) { return c.first == subCode; }));
    }
};

class FakeSearch : public lab::agents::RemoteProcedure
{
public:
    FakeSearch(FakeAgent &agent, QByteArray params) : FAgent(agent), FParams(std::move(params)) {}
    ~FakeSearch() override { FAgent.closed.append(FParams); }

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override
    {
        FAgent.calls.append({subCode, data});
        switch (subCode) {
        case DS_Status:
            if (FAgent.statusCalls++ == FAgent.failingStatusCall)
                return nwc::cc::IoError;
            reply = FAgent.statuses.isEmpty() ? FAgent.status : FAgent.statuses.takeFirst();
            return 0;
        case DS_DirName: {
            if (data.size() != 4)
                return lab::agents::BadFrame;
            const std::uint32_t index = nwc::ByteReader(data).u32();
            if (index >= std::uint32_t(FAgent.dirNames.size()))
                return lab::agents::NoSuchResult;
            reply = FAgent.dirNames.at(index);
            return 0;
        }
        case DS_Batch:
            if (FAgent.failingBatchCalls.contains(FAgent.batchCalls++))
                return nwc::cc::IoError;
            if (!FAgent.batches.isEmpty()) {
                reply = FAgent.batches.takeFirst();
                return 0;
            }
            reply = Le32(0);
            return FAgent.batchFailure;
        case DS_CurrentDir:
            reply = FAgent.currentDir;
            return FAgent.currentDirFailure;
        default:
            reply = QByteArray(1, '\0');
            return 0;
        }
    }

private:
    FakeAgent &FAgent;
    QByteArray FParams;
};

// Puts a fake in place of the suite's directory search while it lives.
class ReplacedDirSearch
{
public:
    explicit ReplacedDirSearch(FakeAgent &agent)
        : FSuite(Registry().find(lab::agents::Cs3Extension, RP_DirSearchProc))
    {
        Registry().remove(lab::agents::Cs3Extension, RP_DirSearchProc);
        Registry().add(lab::agents::Cs3Extension, RP_DirSearchProc,
                       [&agent](const lab::agents::OpenContext &, const QByteArray &params) {
                           agent.opens.append(params);
                           return std::make_unique<FakeSearch>(agent, params);
                       });
    }
    ~ReplacedDirSearch()
    {
        Registry().remove(lab::agents::Cs3Extension, RP_DirSearchProc);
        if (FSuite)
            Registry().add(lab::agents::Cs3Extension, RP_DirSearchProc, *FSuite);
    }
    ReplacedDirSearch(const ReplacedDirSearch &) = delete;
    ReplacedDirSearch &operator=(const ReplacedDirSearch &) = delete;

private:
    static lab::agents::ProcedureRegistry &Registry()
    {
        return lab::agents::ProcedureRegistry::instance();
    }
    std::optional<lab::agents::ProcedureFactory> FSuite;
};

class FakeAgentTest : public DirSearchTest
{
protected:
    TSearchCtrl PlainCtrl()
    {
        TSearchCtrl ctrl;
        InitSearchCtrl(ctrl);
        ctrl.Path = "SYS:X";
        return ctrl;
    }

    FakeAgent agent;
    ReplacedDirSearch replaced{agent};
};

} // namespace

TEST(DirSearchParams, EveryFieldHasItsPlace)
{
    TSearchCtrl ctrl;
    ctrl.Path = "SYS:PUBLIC";
    ctrl.Text = "needle";
    ctrl.IdName = "CN=BOB.O=ORVEK";
    ctrl.Masks = {"*", "*.nlm"};
    ctrl.ExcludeMasks = {"a*", "b?"};
    ctrl.SubDirs = true;
    ctrl.ListingFlag1 = true;
    ctrl.ListingFlag2 = true;
    ctrl.EntryKind = 2;
    ctrl.CaseSensitive = true;
    ctrl.IdKind = 1;
    ctrl.IdRel = 2;
    ctrl.DateKind = 3;
    ctrl.AttrValues = 0x11223344;
    ctrl.AttrMask = 0x55667788;
    ctrl.AttrRel = 1;
    ctrl.DateRel = 3;
    ctrl.DateFrom = 0x2A21;
    ctrl.DateTo = 0x2B3F;
    ctrl.SizeRel = 2;
    ctrl.SizeFrom = 0x01020304;
    ctrl.SizeTo = 0x05060708;

    const QByteArray p = BuildDirSearchParams(ctrl, 9);
    ASSERT_GE(p.size(), 48);
    const QByteArray header = Le32(0) + Le32(9) + QByteArray("\x01\x01\x00\x02\x01", 5) +
                              QByteArray(3, '\0') + QByteArray("\x01\x00\x01\x02\x03", 5) +
                              Le32(0x11223344) + Le32(0x55667788) + "\x01\x03" + Le32(0x2A21) +
                              Le32(0x2B3F) + "\x02" + Le32(0x01020304) + Le32(0x05060708);
    ASSERT_EQ(header.size(), 48);
    for (int offset = 0; offset < 48; ++offset)
        EXPECT_EQ(p.at(offset), header.at(offset)) << "offset " << offset;
    EXPECT_EQ(p.mid(48), Le16(10) + "SYS:PUBLIC" + Le16(9) + "*.*,*.NLM" + Le16(5) + "A*,B?" +
                             Le16(6) + "needle" + Le16(14) + "CN=BOB.O=ORVEK");
    EXPECT_EQ(ctrl.Masks, (QStringList{"*.*", "*.nlm"})); // as sent, but in its own case
}

TEST(DirSearchParams, APlainControlWithoutCompanion)
{
    TSearchCtrl ctrl;
    InitSearchCtrl(ctrl);
    const QByteArray p = BuildDirSearchParams(ctrl, 0);
    ASSERT_EQ(p.size(), 48 + 5 * 2); // empty strings keep their lengths
    EXPECT_EQ(p.mid(4, 8), Le32(0) + QByteArray("\x00\x00\xFF\x00", 4));
    EXPECT_EQ(std::uint8_t(p.at(18)), NoIdTest);
    EXPECT_EQ(std::uint8_t(p.at(20)), NoDateTest);
    EXPECT_EQ(std::uint8_t(p.at(39)), NoSizeTest);
    EXPECT_EQ(p.mid(48), QByteArray(10, '\0'));
}

TEST(DirSearchParams, WhatDoesNotFitOneOpenIsNotBuilt)
{
    // 48 header bytes and 10 length bytes leave 455 for the texts.
    const std::pair<int, bool> cases[] = {{455, true}, {456, false}, {70000, false}};
    for (const auto &[pathLength, fits] : cases) {
        TSearchCtrl ctrl;
        InitSearchCtrl(ctrl);
        ctrl.Path = QByteArray(pathLength, 'P');
        const QByteArray p = BuildDirSearchParams(ctrl, 0);
        EXPECT_EQ(p.size(), fits ? 513 : 0) << pathLength;
    }
}

TEST_F(FakeAgentTest, ASearchOpensOnlyWhenItsParametersFitAndItsCompanionRuns)
{
    TSearchCtrl ctrl = PlainCtrl();
    ctrl.Path = QByteArray(455, 'P');
    EXPECT_TRUE(TFileSearchProcess(fs1, ctrl).IsOpen());
    ctrl.Path += 'P';
    EXPECT_FALSE(TFileSearchProcess(fs1, ctrl).IsOpen());
    EXPECT_EQ(agent.opens.size(), 1);

    ctrl = PlainCtrl();
    auto idle = std::make_unique<TRProcRequester>(fs1, "ORVEK:CS3");
    EXPECT_FALSE(TDirSearchProcess(fs1, std::move(idle), ctrl).IsOpen());
    EXPECT_EQ(agent.opens.size(), 1);

    auto companion = std::make_unique<TRProcRequester>(fs1, "ORVEK:CS3");
    ASSERT_TRUE(companion->OpenProc(RP_DirSearchProc, "C", 1));
    const std::int32_t companionHandle = companion->ProcessHandle();
    agent.closed.clear();
    {
        TDirSearchProcess search(fs1, std::move(companion), ctrl);
        ASSERT_TRUE(search.IsOpen());
        const QByteArray sent = agent.opens.last();
        EXPECT_EQ(sent.mid(4, 4), Le32(std::uint32_t(companionHandle)));
        EXPECT_EQ(sent.at(9), '\x01');
    }
    ASSERT_EQ(agent.closed.size(), 2);
    EXPECT_EQ(agent.closed.first(), QByteArray("C")); // the companion's process went first
}

TEST(DirSearchBatch, RecordsBecomeEntries)
{
    QList<nwc::EntryInfo> entries;
    ASSERT_TRUE(ParseDirSearchBatch(Batch({Record(3, "ONE.TXT"), Record(0, QByteArray(255, 'N'))}),
                                    entries));
    ASSERT_EQ(entries.size(), 2);
    const nwc::EntryInfo &e = entries[0];
    EXPECT_EQ(e.name, QByteArray("ONE.TXT"));
    EXPECT_EQ(e.dirEntNum, 3u);
    EXPECT_EQ(e.attributes, 0x21u);
    EXPECT_EQ(e.dataStreamSize, 1234u);
    const std::uint16_t words[] = {e.modifyTime,     e.modifyDate,  e.creationTime, e.creationDate,
                                   e.lastAccessDate, e.archiveTime, e.archiveDate};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(words[i], i + 1) << "word " << i;
    EXPECT_EQ(e.creatorId + e.modifierId + e.archiverId + e.spaceAllocated + e.DosDirNum, 0u);
    EXPECT_EQ(entries[1].name.size(), 255);

    entries.clear();
    EXPECT_TRUE(ParseDirSearchBatch(Le32(0), entries));
    EXPECT_TRUE(entries.isEmpty());
}

// The DOS name after the name is read where a record holds one; a record of one name, or one
// whose bytes after the name hold an empty name, gives none.
TEST(DirSearchBatch, DosNamesFollowTheirNames)
{
    QList<nwc::EntryInfo> entries;
    QByteArrayList dosNames;
    ASSERT_TRUE(
        ParseDirSearchBatch(Batch({DosRecord("Long Name.text", "LONGNAME.TEX"),
                                   Record(0, "ONE.TXT"), Record(0, "TWO", 0, QByteArray("\0", 1)),
                                   Record(0, "Three", 0, QByteArray("THREE\0pad", 9))}),
                            entries, &dosNames));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].name, QByteArray("Long Name.text"));
    EXPECT_EQ(dosNames, (QByteArrayList{"LONGNAME.TEX", "", "", "THREE"}));
}

TEST(DirSearchBatch, RepliesThatDoNotHoldWhatTheyDeclareAreRefused)
{
    const QByteArray good = Record(0, "A.TXT");
    QByteArray unterminated = Record(0, "A.TXT");
    unterminated.chop(1);
    unterminated += 'X';
    const struct
    {
        const char *what;
        QByteArray reply;
    } cases[] = {
        {"no count", QByteArray("\x01\x00", 2)},
        {"length 0", Batch({Le32(0) + good.mid(4)})},
        {"length below the fixed part", Batch({Record(0, "", 30)})},
        {"length past the reply", Batch({Record(0, "A.TXT", 200)})},
        {"record cut short", Batch({good.left(20)})},
        {"name without zero", Batch({unterminated})},
        {"name without zero in its record", Batch({unterminated, Record(0, "B")})},
        {"name over 255 bytes", Batch({Record(0, QByteArray(256, 'N'))})},
        {"DOS name without zero", Batch({Record(0, "Long", 0, "LONG")})},
        {"DOS name without zero in its record", Batch({Record(0, "Long", 0, "LONG"), good})},
        {"DOS name over 12 bytes", Batch({DosRecord("Long", "LONGNAME.TEXT")})},
        {"count too large", Batch({good, good}, 3)},
        {"count too large by far", Batch({good}, 0xFFFFFFFF)},
        {"bytes after the last record", Batch({good}) + '\0'},
    };
    for (const auto &c : cases) {
        QList<nwc::EntryInfo> entries;
        EXPECT_FALSE(ParseDirSearchBatch(c.reply, entries)) << c.what;
    }
}

TEST_F(FakeAgentTest, ABadBatchLeavesNothingBehind)
{
    agent.batches = {Batch({Record(0, "A"), Record(0, "B")}),
                     Batch({Record(0, "C"), Record(0, "D", 5)})};
    TSearchCtrl ctrl = PlainCtrl();
    TFileSearchProcess search(fs1, ctrl);
    ASSERT_TRUE(search.FetchBatch());
    EXPECT_EQ(search.BatchCount(), 2);
    EXPECT_FALSE(search.FetchBatch());
    EXPECT_EQ(search.BatchCount(), 0);

    agent.batchFailure = nwc::cc::IoError;
    EXPECT_FALSE(search.FetchBatch());
    EXPECT_EQ(search.BatchCount(), 0);
}

TEST_F(FakeAgentTest, NamesAreFetchedFromTheHeldCountUntilTheAgentRefuses)
{
    for (int i = 0; i < 7; ++i)
        agent.dirNames.append("SYS:D" + QByteArray::number(i) + '\0');
    agent.dirNames[6] = "SYS:D6"; // unterminated: not a name
    agent.batches = {Batch({Record(5, "A"), Record(4, "B"), Record(1, "C")})};
    TSearchCtrl ctrl = PlainCtrl();
    TFileSearchProcess search(fs1, ctrl);

    QByteArrayList names = {"held0", "held1", "held2"};
    ASSERT_TRUE(search.FetchBatch(&names));
    EXPECT_EQ(names, (QByteArrayList{"held0", "held1", "held2", "SYS:D3", "SYS:D4", "SYS:D5"}));
    QList<std::uint32_t> asked;
    for (const auto &[subCode, data] : agent.calls) {
        if (subCode == DS_DirName)
            asked.append(nwc::ByteReader(data).u32());
    }
    // Once for the first record, up to the unterminated name; the other records are covered.
    EXPECT_EQ(asked, (QList<std::uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(search.BatchCount(), 3);
    EXPECT_EQ(search.GetBatchEntry(0).dirEntNum, 5u);

    agent.dirNames.resize(6);
    search.FetchNames(names);
    EXPECT_EQ(names.size(), 6); // index 6 is refused
}

TEST_F(FakeAgentTest, PollStatusTakesOnlyAWholeStatus)
{
    TSearchCtrl ctrl = PlainCtrl();
    TDirSearchProcess search(fs1, nullptr, ctrl);
    agent.status = Status(12, 4, 1, QByteArray(255, 'p'));
    ASSERT_TRUE(search.PollStatus());
    EXPECT_EQ(search.EntriesFound(), 12);
    EXPECT_EQ(search.CounterA(), 7);
    EXPECT_EQ(search.QuestionCode(), 0);
    EXPECT_EQ(search.CounterB(), 8);
    EXPECT_EQ(search.DirCounter(), 4);
    EXPECT_EQ(search.Done(), 1);
    EXPECT_EQ(search.PositionText(), QByteArray(255, 'p'));
    EXPECT_EQ(agent.calls.last(), std::make_pair(DS_Status, QByteArray(4, '\0')));

    agent.status = Status(13, 5, 0).left(DS_StatusSize - 1);
    EXPECT_FALSE(search.PollStatus());
    EXPECT_EQ(search.EntriesFound(), 12);
    EXPECT_EQ(search.DirCounter(), 4);
}

TEST_F(FakeAgentTest, TheCurrentDirectoryIsAskedForOnlyWhenTheCounterMoved)
{
    TSearchCtrl ctrl = PlainCtrl();
    TDirSearchProcess search(fs1, nullptr, ctrl);
    const auto pollAt = [&](std::int32_t counter) {
        agent.status = Status(0, counter, 0);
        ASSERT_TRUE(search.PollStatus());
    };
    pollAt(1);
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:X"));
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:X"));
    pollAt(1);
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:X"));
    EXPECT_EQ(agent.CallsOf(DS_CurrentDir), 1);

    pollAt(2);
    agent.currentDirFailure = nwc::cc::IoError;
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:X")); // kept, and asked again next time
    agent.currentDirFailure = 0;
    agent.currentDir = "SYS:Y"; // without its zero
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:X"));
    agent.currentDir = QByteArray("SYS:Z\0", 6);
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:Z"));
    EXPECT_EQ(search.GetCurrentDir(), QByteArray("SYS:Z"));
    EXPECT_EQ(agent.CallsOf(DS_CurrentDir), 4);
}

TEST_F(FakeAgentTest, AnAnswerSendsTheFlagInvertedAndTheCode)
{
    TSearchCtrl ctrl = PlainCtrl();
    TDirSearchProcess search(fs1, nullptr, ctrl);
    EXPECT_TRUE(search.Answer(17, false));
    EXPECT_TRUE(search.Answer(20, true));
    ASSERT_EQ(agent.CallsOf(DS_Answer), 2);
    EXPECT_EQ(agent.calls[0].second, QByteArray("\x01\x11", 2));
    EXPECT_EQ(agent.calls[1].second, QByteArray("\x00\x14", 2));
}

// Whatever the agent handed out before it failed is no listing: the caller gets False and its
// list as it was, and lists by other means.
TEST_F(FakeAgentTest, AListingTheAgentFailsIsNoListing)
{
    const QByteArray running = Status(4, 1, 0);
    const QByteArray done = Status(4, 1, 1);
    const struct
    {
        const char *what;
        QList<QByteArray> statuses; // then done
        int failingStatusCall;
        nwc::Completion laterBatches; // after the first two records
    } cases[] = {
        {"the first status fails", {running}, 0, 0},
        {"a later status fails", {running, running, running}, 2, 0},
        {"a status fails once names came", {running}, 1, 0},
        {"a question", {running, Status(4, 1, 0, {}, 17)}, -1, 0},
        {"a question from the start", {Status(0, 1, 0, {}, 17)}, -1, 0},
        {"done, the rest never handed out", {}, -1, 0},
        {"done, the rest refused", {}, -1, nwc::cc::IoError},
    };
    for (const auto &c : cases) {
        agent.statuses = c.statuses;
        agent.status = done;
        agent.failingStatusCall = c.failingStatusCall;
        agent.statusCalls = 0;
        agent.batches = {Batch({Record(0, "A"), Record(0, "B")})};
        agent.batchFailure = c.laterBatches;
        agent.calls.clear();
        TDirListProcess list(fs1, 1, "*", "SYS:X");
        ASSERT_TRUE(list.IsOpen()) << c.what;
        QByteArrayList names = {"kept"};
        EXPECT_FALSE(list.ListInto(names)) << c.what;
        EXPECT_EQ(names, QByteArrayList{"kept"}) << c.what;
        // Nothing waits for an answer, or for entries that do not come.
        EXPECT_LE(agent.CallsOf(DS_Batch), 1 + TDirListProcess::MaxIdleFetchesWhenDone) << c.what;
        EXPECT_EQ(agent.CallsOf(DS_Answer), 0) << c.what;
    }
}

// With DosNames the listing gives each entry's DOS name, its one name where it has no other.
TEST_F(FakeAgentTest, AListingInDosNamesTakesTheSecondName)
{
    agent.status = Status(3, 1, 1);
    for (const bool dosNames : {false, true}) {
        agent.batches = {Batch({DosRecord("Long Name.text", "LONGNAME.TEX"), Record(0, "ONE.TXT")}),
                         Batch({DosRecord("B.DAT", "B.DAT")})};
        TDirListProcess list(fs1, 1, "*", "SYS:X");
        QByteArrayList names;
        ASSERT_TRUE(list.ListInto(names, dosNames));
        const QByteArrayList expected = dosNames
                                            ? QByteArrayList{"LONGNAME.TEX", "ONE.TXT", "B.DAT"}
                                            : QByteArrayList{"Long Name.text", "ONE.TXT", "B.DAT"};
        EXPECT_EQ(names, expected);
    }
}

// The agent takes its root in DOS names: a path that cannot be converted is never sent.
TEST_F(FakeAgentTest, AListingWithoutADosPathIsNotAskedOfTheAgent)
{
    world.calls().resetCounts();
    world.calls().failOn("openConnByReference", nwc::cc::InvalidConnection);
    TDirListProcess list(fs1, 1, "*", "SYS:Long Directory");
    EXPECT_FALSE(list.IsOpen());
    EXPECT_TRUE(agent.opens.isEmpty());
    EXPECT_EQ(world.calls().count("openConnByReference"), 2); // the conversion's, the list's
}

// Batches that fail now and then do not end a listing that still has entries to come.
TEST_F(FakeAgentTest, AListingGoesOnPastFailedBatches)
{
    const struct
    {
        const char *what;
        int pollsRunning; // before the agent reports itself done
        QList<int> failing;
    } cases[] = {
        {"running", 3, {1}},
        {"running, twice in a row", 3, {1, 2}},
        {"running, the first one", 3, {0}},
        {"done", 0, {1}},
    };
    for (const auto &c : cases) {
        agent.statuses = QList<QByteArray>(c.pollsRunning, Status(4, 1, 0));
        agent.status = Status(4, 1, 1);
        agent.batches = {Batch({Record(0, "A"), Record(0, "B")}),
                         Batch({Record(0, "C"), Record(0, "D")})};
        agent.batchFailure = 0;
        agent.failingBatchCalls = c.failing;
        agent.batchCalls = 0;
        TDirListProcess list(fs1, 1, "*", "SYS:X");
        ASSERT_TRUE(list.IsOpen()) << c.what;
        QByteArrayList names;
        EXPECT_TRUE(list.ListInto(names));
        EXPECT_EQ(names, (QByteArrayList{"A", "B", "C", "D"})) << c.what;
        EXPECT_EQ(agent.batchCalls, 2 + int(c.failing.size())) << c.what;
    }
}

// A listing that has fetched all the agent had found asks at once whether there is more: the
// end of a long listing is not held by a pause.
TEST_F(FakeAgentTest, AListingThatCaughtUpPollsWithoutPausing)
{
    agent.statuses = {Status(2, 1, 0)};
    agent.status = Status(3, 1, 1);
    agent.batches = {Batch({Record(0, "A"), Record(0, "B")}), Batch({Record(0, "C")})};
    TDirListProcess list(fs1, 1, "*", "SYS:X");
    ASSERT_TRUE(list.IsOpen());
    sleeps.clear();
    QByteArrayList names;
    EXPECT_TRUE(list.ListInto(names));
    EXPECT_EQ(names, (QByteArrayList{"A", "B", "C"}));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(agent.CallsOf(DS_Batch), 2);
}

TEST_F(FakeAgentTest, AnUnopenedListingLeavesTheListAlone)
{
    SetConsolePrivileges(false);
    TDirListProcess list(fs1, 1, "*", "SYS:X");
    EXPECT_FALSE(list.IsOpen());
    QByteArrayList names = {"kept"};
    EXPECT_FALSE(list.ListInto(names));
    EXPECT_EQ(names, QByteArrayList{"kept"});
    EXPECT_TRUE(agent.opens.isEmpty());
}

TEST_F(DirSearchTest, ListsFileOrSubdirectoryNamesThroughTheAgent)
{
    world.file("FS1", "SYS:LIST\\ONE.TXT", "1")
        .file("FS1", "SYS:LIST\\TWO.DAT", "22")
        .file("FS1", "SYS:LIST\\SUB\\DEEP.TXT")
        .dir("FS1", "SYS:LIST\\OTHER");
    // Held, and moved on by a step whenever the listing waits, so that it polls many times.
    world.agents().processes().setPace(0);
    const struct
    {
        int mode;
        QByteArray mask;
        QByteArrayList expected;
    } cases[] = {
        {1, "*", {"kept", "ONE.TXT", "TWO.DAT"}},
        {1, "*.txt", {"kept", "ONE.TXT"}},
        {2, "*", {"kept", "OTHER", "SUB"}},
        {2, "Z*", {"kept"}},
    };
    for (const auto &c : cases) {
        sleeps.clear();
        TDirListProcess list(fs1, c.mode, c.mask, "SYS:LIST");
        ASSERT_TRUE(list.IsOpen()) << c.mask.constData();
        onSleep = [&] { world.agents().advance(list.ProcessHandle(), 1); };
        QByteArrayList names = {"kept"};
        EXPECT_TRUE(list.ListInto(names));
        EXPECT_EQ(names, c.expected) << c.mode << c.mask.constData();
        // Paced by the fake clock, never by real time: polls come soon at first and soon
        // again after one that shows more found, and further apart while nothing new comes.
        ASSERT_FALSE(sleeps.empty());
        EXPECT_EQ(sleeps.front().count(), TDirListProcess::FirstPollInterval);
        for (std::size_t i = 1; i < sleeps.size(); ++i) {
            EXPECT_LE(sleeps[i], sleeps[i - 1] * 2) << i;
            EXPECT_LE(sleeps[i].count(), TDirListProcess::PollInterval) << i;
        }
        onSleep = {};
    }
    // An agent that moves on only now and then: the polls back off to the longest interval
    // while it shows nothing, and come soon again once it finds more.
    for (int i = 0; i < 40; ++i)
        world.file("FS1", QStringLiteral("SYS:SLOW\\F%1.TXT").arg(i));
    sleeps.clear();
    TDirListProcess slow(fs1, 1, "*", "SYS:SLOW");
    ASSERT_TRUE(slow.IsOpen());
    onSleep = [&] {
        if (sleeps.size() % 12 == 0)
            world.agents().advance(slow.ProcessHandle(), 1);
    };
    QByteArrayList names;
    EXPECT_TRUE(slow.ListInto(names));
    EXPECT_EQ(names.size(), 40);
    onSleep = {};
    int longest = 0, soonAfterLongest = 0;
    for (std::size_t i = 1; i < sleeps.size(); ++i) {
        if (sleeps[i].count() == TDirListProcess::PollInterval)
            ++longest;
        else if (sleeps[i - 1].count() == TDirListProcess::PollInterval &&
                 sleeps[i].count() <= 2 * TDirListProcess::FirstPollInterval)
            ++soonAfterLongest;
    }
    EXPECT_GT(longest, 0);
    EXPECT_GT(soonAfterLongest, 0);
    TDirListProcess all(fs1, 1, "*", "SYS:LIST");
    EXPECT_EQ(all.Ctrl().Masks, QStringList{"*.*"});
    EXPECT_EQ(all.Ctrl().EntryKind, 0);
}

// While the agent waits for what a long folder's page needs (its rows swept in, its names made),
// its status polls are answered: the process is held a slice at a time, not for the whole wait,
// so that the listing's first rows and its end are seen as they come.
TEST_F(DirSearchTest, TheAgentAnswersPollsWhileItWaitsForALongFoldersRows)
{
    for (int i = 0; i < 600; ++i)
        world.file("FS1", QStringLiteral("SYS:BIG\\F%1.TXT").arg(i));
    using lab::server::fs::detail::ReaderJob;
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, letGo = false;
    int heldTooLong = 0;
    const auto release = [&] {
        {
            std::lock_guard hold(lock);
            letGo = true;
        }
        changed.notify_all();
    };
    ScopedSet holdSweeps{
        lab::server::fs::detail::SetReaderJobHook, [&](ReaderJob) {
            std::unique_lock hold(lock);
            held = true;
            changed.notify_all();
            if (!changed.wait_for(hold, std::chrono::seconds(20), [&] { return letGo; }))
                ++heldTooLong;
        }};
    struct Release
    {
        std::function<void()> go;
        ~Release() { go(); }
    } releaseAtEnd{release};

    TDirListProcess list(fs1, 1, "*", "SYS:BIG");
    ASSERT_TRUE(list.IsOpen());
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return held; }));
    }
    // The agent soon comes to wait for the sweep; every poll meanwhile is answered, none of
    // them with the listing done.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(list.PollStatus()) << i;
        EXPECT_FALSE(list.Done());
    }
    release();
    QByteArrayList names;
    EXPECT_TRUE(list.ListInto(names));
    EXPECT_EQ(names.size(), 600);
    EXPECT_EQ(heldTooLong, 0);
}
