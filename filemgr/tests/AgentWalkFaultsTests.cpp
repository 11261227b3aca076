// The file operations the agent runs on the server (delete, set properties, purge), with a
// fault put on every request of their walk in turn. Only a process that does not open takes the
// client's road, and only a close, or a look at the counters on the way that the last look
// makes good, is of no account; any other failure raises once the counters say what was done.
// Statuses shorter than their records are failures too, never the last status again. And the
// delete reads a question from a second status before it asks the agent for the file's name.
#include "DeleteRoadWorld.h"
#include "filemgr/RemoteFileOps.h"
#include "filemgr/uPurRest.h"
#include "filemgr/uSetFileAttr.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/ProcessEngine.h"
#include "nw/ExThreads.h"
#include "nw/rpDirSearch.h"
#include "nw/uNWError.h"
#include "nwclient/Bytes.h"
#include "testsupport/AgentWire.h"

#include <gtest/gtest.h>

using namespace filemgr;
using filemgrtest::RoadWorld;
using testsupport::WireRequest;
using Kind = WireRequest::Kind;

namespace {

constexpr nwc::Completion Fault = nwc::cc::IoError;

// The progress dialog of a run: never stopped, showing nothing.
struct QuietProgress final : IProgress
{
    bool Aborted() const override { return aborted; }
    void SetProgressText(const QString &) override {}
    void ShowInfo() override {}
    void SetInfoText(const QString &) override {}
    void SetPosition(int) override {}
    void ProcessMessages() override {}
    void Close() override {}
    bool aborted = false;
};

// Both roads put the same two questions, in their own order: the read-only file is deleted,
// the open one left.
class InUseIgnored final : public IDeleteQuestions
{
public:
    explicit InUseIgnored(QStringList &Asked) : FAsked(Asked) {}
    TActionAnswer Ask(const QString &Message, const QString &Path, bool, bool &ApplyToAll) override
    {
        FAsked << Path;
        ApplyToAll = false;
        return Message.contains(QLatin1String("in use")) ? TActionAnswer::Ignore
                                                         : TActionAnswer::Delete;
    }

private:
    QStringList &FAsked;
};

// What a run left behind.
struct Outcome
{
    std::optional<std::int32_t> raised;
    QStringList left;
    std::int32_t deletedFiles = 0, skippedFiles = 0, deletedDirs = 0, skippedDirs = 0;
    int asked = 0;
    int salvageable = 0;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    if (o.raised)
        out << "raised " << std::hex << *o.raised << std::dec << "; ";
    return out << o.left.join(u' ').toStdString() << "; files " << o.deletedFiles << '/'
               << o.skippedFiles << ", dirs " << o.deletedDirs << '/' << o.skippedDirs << ", asked "
               << o.asked << ", salvageable " << o.salvageable;
}

// The tree of RoadWorld deleted by the agent through the wire: the read-only file deleted when
// asked, the open one left.
struct WiredDelete
{
    WiredDelete() { wire.holdProcesses(); }

    Outcome Run(int failAt = 0)
    {
        if (failAt > 0)
            wire.failRequest(failAt, Fault);
        Outcome o;
        TDeleteCtrl ctrl;
        ctrl.Mask = "*.*";
        ctrl.Progress = &progress;
        try {
            DeleteDirectory(w.ref, "SYS:T", ctrl);
        } catch (const nw::TNWException &e) {
            o.raised = e.ErrorCode();
        }
        o.left = w.Left();
        o.deletedFiles = ctrl.DeletedFiles;
        o.skippedFiles = ctrl.SkippedFiles;
        o.deletedDirs = ctrl.DeletedDirs;
        o.skippedDirs = ctrl.SkippedDirs;
        o.asked = int(asked.size());
        o.salvageable = w.Salvageable();
        return o;
    }

    RoadWorld w{true};
    testsupport::AgentWire wire{w.world};
    nw::ClientInterfaceScope scope{wire};
    nw::ScopedSet sleeper{nw::SetSleeper, [this](std::chrono::milliseconds) { wire.step(); }};
    QStringList asked;
    nw::ScopedSet questions{SetDeleteQuestionsFactory, TDeleteQuestionsFactory([this] {
                                return std::make_unique<InUseIgnored>(asked);
                            })};
    QuietProgress progress;
};

bool IsSearch(const WireRequest &r, std::uint32_t subCode)
{
    return r.is(Kind::Call, nw::RP_DirSearchProc, subCode);
}

TEST(AgentDeleteFaults, TheQuestionIsReadFromASecondStatusBeforeTheFilesName)
{
    WiredDelete d;
    const Outcome whole = d.Run();
    ASSERT_FALSE(whole.raised) << whole;
    EXPECT_EQ(whole.left, QStringList({"SYS:T", "SYS:T\\ONE", "SYS:T\\ONE\\OPEN.TXT"}));
    EXPECT_EQ(whole.asked, 2);
    const QList<WireRequest> &r = d.wire.requests();
    int names = 0;
    for (qsizetype i = 0; i < r.size(); ++i) {
        if (!r[i].is(Kind::Call, DeleteProcedure, 1))
            continue;
        ++names;
        // Before the name: a status that shows the question, the current directory at most,
        // and the status that showed it first; after it, the answer.
        ASSERT_GE(i, 2);
        EXPECT_TRUE(IsSearch(r[i - 1], nw::DS_Status) ||
                    (IsSearch(r[i - 1], nw::DS_CurrentDir) && IsSearch(r[i - 2], nw::DS_Status)))
            << i;
        qsizetype before = IsSearch(r[i - 1], nw::DS_Status) ? i - 2 : i - 3;
        while (before >= 0 && IsSearch(r[before], nw::DS_CurrentDir))
            --before;
        ASSERT_GE(before, 0);
        EXPECT_TRUE(IsSearch(r[before], nw::DS_Status)) << i;
        ASSERT_LT(i + 1, r.size());
        EXPECT_TRUE(IsSearch(r[i + 1], nw::DS_Answer)) << i;
    }
    EXPECT_EQ(names, 2);
}

TEST(AgentDeleteFaults, AFaultAtEveryRequestOfTheWalk)
{
    QList<WireRequest> clean;
    Outcome whole;
    {
        WiredDelete d;
        whole = d.Run();
        clean = d.wire.requests();
    }
    ASSERT_FALSE(whole.raised) << whole;
    qsizetype lastCounters = -1;
    for (qsizetype k = 0; k < clean.size(); ++k)
        if (clean[k].is(Kind::Call, DeleteProcedure, 0))
            lastCounters = k;
    ASSERT_GE(lastCounters, 0);

    for (qsizetype k = 0; k < clean.size(); ++k) {
        const WireRequest &step = clean[k];
        SCOPED_TRACE(testing::Message() << "request " << k + 1 << " of " << clean.size() << " ("
                                        << int(step.kind) << ", " << std::hex << step.procedure
                                        << ", sub-code " << std::dec << step.subCode << ')');
        WiredDelete d;
        const Outcome got = d.Run(int(k + 1));
        if (step.kind == Kind::Open) {
            // The client's road: the same tree left, the same questions put.
            EXPECT_FALSE(got.raised) << got;
            EXPECT_EQ(got.left, whole.left);
            EXPECT_EQ(got.asked, whole.asked);
        } else if (step.kind == Kind::Close ||
                   (step.is(Kind::Call, DeleteProcedure, 0) && k != lastCounters)) {
            EXPECT_EQ(got, whole);
        } else {
            EXPECT_EQ(got.raised, std::optional<std::int32_t>(Fault)) << got;
            // The counters say what the agent did, but where their last look was the fault.
            if (k != lastCounters) {
                EXPECT_EQ(got.deletedFiles, got.salvageable) << got;
            }
        }
    }
}

// The user stops the walk by the progress dialog: the delete raises EAbort, its counters read
// once more.
TEST(AgentDeleteFaults, AStopByTheProgressDialogIsNoFinishedDelete)
{
    WiredDelete d;
    d.progress.aborted = true;
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    ctrl.Progress = &d.progress;
    EXPECT_THROW(DeleteDirectory(d.w.ref, "SYS:T", ctrl), nw::EAbort);
    EXPECT_TRUE(d.wire.requests().last().is(Kind::Close, nw::RP_DirSearchProc));
    int counterLooks = 0;
    for (const WireRequest &r : d.wire.requests())
        counterLooks += r.is(Kind::Call, DeleteProcedure, 0) ? 1 : 0;
    EXPECT_EQ(counterLooks, 1);
}

// --- Set properties -------------------------------------------------------------------------

// Records what the run showed, and goes on past every failure.
struct AnsweringProgress final : IAttrProgress
{
    bool Cancelled() const override { return false; }
    void ShowPath(const QString &) override {}
    void ShowCounters(std::int32_t, std::int32_t) override {}
    void ProcessMessages() override {}
    TAgentAnswer AskAgentFailure(const QString &Text) override
    {
        Asked << Text;
        return TAgentAnswer::Yes;
    }
    bool AskIgnore(const QString &Text) override
    {
        Asked << Text;
        return true;
    }
    QStringList Asked;
};

// SYS:P with A.TXT, held open by a station, and B.TXT; every file made read-only by the agent.
struct WiredProperties : filemgrtest::AgentWorld
{
    WiredProperties()
    {
        world.file("FS1", "SYS:P\\A.TXT", "a").file("FS1", "SYS:P\\SUB\\B.TXT", "b");
        world.openFile("FS1", "SYS:P\\A.TXT", world.station("FS1"));
        Login();
        wire.holdProcesses();
    }
    struct Result
    {
        std::optional<std::int32_t> raised;
        std::int32_t changed = 0, errors = 0;
        int asked = 0;
        bool operator==(const Result &) const = default;
    };
    Result Run(int failAt = 0)
    {
        if (failAt > 0)
            wire.failRequest(failAt, Fault);
        TSetFileAttrCtrl ctrl;
        ctrl.Mask = "*.*";
        ctrl.IncludeSubdirs = true;
        ctrl.Change.Attributes = nwc::FA_READ_ONLY;
        AnsweringProgress progress;
        Result r;
        try {
            ctrl.Run(ref, "SYS:P", progress);
        } catch (const nw::TNWException &e) {
            r.raised = e.ErrorCode();
        }
        r.changed = ctrl.Changed;
        r.errors = ctrl.Errors;
        r.asked = int(progress.Asked.size());
        return r;
    }

    nw::ScopedSet road{nw::SetRP_SetProperties, true};
    testsupport::AgentWire wire{world};
    nw::ClientInterfaceScope wireScope{wire};
    nw::ScopedSet stepOnSleep{nw::SetSleeper, [this](std::chrono::milliseconds) { wire.step(); }};
};

TEST(AgentSetPropertiesFaults, AFaultAtEveryRequestOfTheRun)
{
    QList<WireRequest> clean;
    WiredProperties::Result whole;
    {
        WiredProperties p;
        whole = p.Run();
        clean = p.wire.requests();
    }
    ASSERT_FALSE(whole.raised);
    ASSERT_EQ(whole.asked, 1);
    ASSERT_EQ(whole.errors, 1);
    ASSERT_EQ(whole.changed, 1);
    for (qsizetype k = 0; k < clean.size(); ++k) {
        const WireRequest &step = clean[k];
        SCOPED_TRACE(testing::Message() << "request " << k + 1 << " of " << clean.size()
                                        << ", sub-code " << step.subCode);
        WiredProperties p;
        const WiredProperties::Result got = p.Run(int(k + 1));
        if (step.kind == Kind::Open || step.kind == Kind::Close)
            EXPECT_EQ(got, whole); // the client's road, or a close after the last status
        else
            EXPECT_EQ(got.raised, std::optional<std::int32_t>(Fault));
    }
}

// --- Statuses shorter than their records ----------------------------------------------------

// An agent of the test in place of one of the suite's procedures: statuses answered in turn
// (the last one again once they run out), every other sub-call answered with one zero byte.
class ScriptedStatuses final : public lab::agents::RemoteProcedure
{
public:
    explicit ScriptedStatuses(QList<QByteArray> &Statuses) : FStatuses(Statuses) {}
    nwc::Completion call(std::uint32_t SubCode, const QByteArray &, QByteArray &Reply) override
    {
        if (SubCode != 0) {
            Reply = QByteArray(1, '\0');
            return nwc::cc::Success;
        }
        Reply = FStatuses.size() > 1 ? FStatuses.takeFirst() : FStatuses.value(0);
        return nwc::cc::Success;
    }

private:
    QList<QByteArray> &FStatuses;
};

class ReplacedProcedure
{
public:
    ReplacedProcedure(std::uint32_t Code, QList<QByteArray> &Statuses)
        : FCode(Code), FSuite(Registry().find(lab::agents::Cs3Extension, Code))
    {
        Registry().remove(lab::agents::Cs3Extension, Code);
        Registry().add(lab::agents::Cs3Extension, Code,
                       [&Statuses](const lab::agents::OpenContext &, const QByteArray &) {
                           return std::make_unique<ScriptedStatuses>(Statuses);
                       });
    }
    ~ReplacedProcedure()
    {
        Registry().remove(lab::agents::Cs3Extension, FCode);
        if (FSuite)
            Registry().add(lab::agents::Cs3Extension, FCode, *FSuite);
    }
    ReplacedProcedure(const ReplacedProcedure &) = delete;
    ReplacedProcedure &operator=(const ReplacedProcedure &) = delete;

private:
    static lab::agents::ProcedureRegistry &Registry()
    {
        return lab::agents::ProcedureRegistry::instance();
    }
    std::uint32_t FCode;
    std::optional<lab::agents::ProcedureFactory> FSuite;
};

QByteArray PropertiesStatus(bool Done, std::uint32_t Pending, const QByteArray &Text)
{
    return nwc::ByteWriter().u8(Done).u32(0).u32(Pending ? 1 : 0).u32(Pending).data() + Text + '\0';
}

QByteArray PurgeStatus(bool Done, const QByteArray &Text)
{
    return nwc::ByteWriter().u8(Done).i32(0).i32(0).data() + Text + '\0';
}

TEST(AgentShortStatuses, ARunAsksNothingFromAStatusBeforeAShortOne)
{
    filemgrtest::AgentWorld w;
    w.world.file("FS1", "SYS:P\\A.TXT", "a");
    w.Login();
    const nw::ScopedSet road{nw::SetRP_SetProperties, true};
    // A failure waiting for its answer; then, where its file should be named, five bytes.
    QList<QByteArray> statuses = {PropertiesStatus(false, 0x898E, "SYS:P\\A.TXT"),
                                  QByteArray(5, '\0'), PropertiesStatus(true, 0, "")};
    const ReplacedProcedure fake(SetPropertiesProcedure, statuses);
    TSetFileAttrCtrl ctrl;
    ctrl.Mask = "*.*";
    ctrl.Change.Attributes = nwc::FA_READ_ONLY;
    AnsweringProgress progress;
    try {
        ctrl.Run(w.ref, "SYS:P", progress);
        ADD_FAILURE() << "a status that said nothing was taken for the last one";
    } catch (const nw::TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::InvalidParameter);
    }
    EXPECT_TRUE(progress.Asked.isEmpty());
}

TEST(AgentShortStatuses, APurgeWhoseStatusIsShortIsNoFinishedPurge)
{
    filemgrtest::AgentWorld w;
    w.Login();
    const nw::ScopedSet road{nw::SetRP_PurgeFiles, true};
    QList<QByteArray> statuses = {PurgeStatus(false, "SYS:P"), QByteArray(6, '\0'),
                                  PurgeStatus(true, "")};
    const ReplacedProcedure fake(PurgeProcedure, statuses);
    QuietProgress progress;
    PurgeTreeParams params;
    params.Progress = &progress;
    params.IncludeSubdirectories = true;
    try {
        PurgeTree(w.ref, "SYS:PUBLIC", params);
        ADD_FAILURE() << "a status that said nothing was taken for the last one";
    } catch (const nw::TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::InvalidParameter);
    }
}

} // namespace
