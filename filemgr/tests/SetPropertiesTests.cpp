// The set-properties engine on a lab world, by the client and by the agent: both roads leave the
// same attributes, dates and owners for a table of changes; bits the dialog does not edit stay;
// a file that refuses is a failure the user goes on past or stops at; a file whose entry cannot
// be read is a failure too, never a word of zeros written back; a list of files never goes to
// the agent.
#include "AgentWorld.h"
#include "filemgr/uSetFileAttr.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uNWError.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace filemgr;
using testsupport::LabWorld;

namespace {

constexpr const char *Admin = filemgrtest::AgentWorld::Admin;

// Records what the run showed, and answers its questions from a script.
class FakeProgress final : public IAttrProgress
{
public:
    bool Cancelled() const override { return FCancelAfter == 0; }
    void ShowPath(const QString &Path) override { Paths << Path; }
    void ShowCounters(std::int32_t, std::int32_t) override
    {
        Shown.push_back(std::chrono::steady_clock::now());
    }
    void ProcessMessages() override
    {
        if (FCancelAfter > 0)
            --FCancelAfter;
        std::this_thread::sleep_for(Pause);
    }
    TAgentAnswer AskAgentFailure(const QString &Text) override
    {
        Asked << Text;
        return AgentAnswer;
    }
    bool AskIgnore(const QString &Text) override
    {
        Asked << Text;
        return Ignore;
    }

    QStringList Paths, Asked;
    TAgentAnswer AgentAnswer = TAgentAnswer::Yes;
    bool Ignore = true;
    int FCancelAfter = -1;              // files before the run is cancelled; -1 never
    std::chrono::milliseconds Pause{0}; // how long each file keeps the run busy
    std::vector<std::chrono::steady_clock::time_point> Shown;
};

// FS1 with the agent; SYS:P holds A.TXT (archive), X.EXE (execute-only, a bit the dialog does
// not edit), SUB\B.TXT (hidden) and SUB\C.DAT.
struct PropsWorld : filemgrtest::AgentWorld
{
    explicit PropsWorld(bool agent) : road(nw::SetRP_SetProperties, agent)
    {
        world.file("FS1", "SYS:P\\A.TXT", "a", {.attributes = nwc::FA_ARCHIVE})
            .file("FS1", "SYS:P\\X.EXE", "x", {.attributes = 0x8 | nwc::FA_ARCHIVE})
            .file("FS1", "SYS:P\\SUB\\B.TXT", "b", {.attributes = nwc::FA_HIDDEN})
            .file("FS1", "SYS:P\\SUB\\C.DAT", "c");
        Login();
    }

    // Each file's attributes, creation date and time, and creator, as one line.
    QStringList State()
    {
        QStringList lines;
        for (const char *path :
             {"SYS:P\\A.TXT", "SYS:P\\X.EXE", "SYS:P\\SUB\\B.TXT", "SYS:P\\SUB\\C.DAT"}) {
            const lab::server::fs::Entry e = world.entry("FS1", QString::fromLatin1(path));
            lines << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(QString::fromLatin1(path))
                         .arg(e.attributes, 0, 16)
                         .arg(e.creationDate)
                         .arg(e.creationTime)
                         .arg(e.creator);
        }
        return lines;
    }

    nw::ScopedSet road;
};

TEST(SetProperties, BothRoadsLeaveTheSameFiles)
{
    const std::uint32_t when = 0x2A6C43C0; // 12 March 2001 08:30
    const struct
    {
        const char *what;
        std::function<void(TSetFileAttrCtrl &, LabWorld &)> set;
    } cases[] = {
        {"read-only and archive on every file of the tree",
         [](TSetFileAttrCtrl &c, LabWorld &) {
             c.IncludeSubdirs = true;
             c.Change.Attributes = nwc::FA_READ_ONLY | nwc::FA_ARCHIVE;
         }},
        {"the directory alone, by a mask",
         [](TSetFileAttrCtrl &c, LabWorld &) {
             c.Mask = "*.TXT";
             c.Change.Attributes = nwc::FA_HIDDEN;
         }},
        {"every box grayed, a creation date and time",
         [when](TSetFileAttrCtrl &c, LabWorld &) {
             c.IncludeSubdirs = true;
             c.Change.KeepMask = EditableAttributes;
             c.Change.ChangeEntryInfo = true;
             c.Change.CreationDate = when;
             c.Change.CreationTime = when;
         }},
        {"a new owner",
         [](TSetFileAttrCtrl &c, LabWorld &w) {
             c.IncludeSubdirs = true;
             c.Change.KeepMask = EditableAttributes;
             c.Change.ChangeEntryInfo = true;
             c.Change.ChangeIDs = true;
             c.Change.CreatorID = w.idOn("FS1", Admin);
         }},
    };
    for (const auto &c : cases) {
        QStringList states[2];
        int requests[2] = {};
        for (const bool agent : {false, true}) {
            PropsWorld w(agent);
            TSetFileAttrCtrl ctrl;
            ctrl.Mask = "*.*";
            c.set(ctrl, w.world);
            FakeProgress progress;
            ctrl.Run(w.ref, "SYS:P", progress);
            EXPECT_EQ(ctrl.Errors, 0) << c.what;
            EXPECT_GT(ctrl.Changed, 0) << c.what;
            states[agent] = w.State();
            requests[agent] = w.world.calls().count("modifyDosInfo");
        }
        EXPECT_EQ(states[1].join(" | ").toStdString(), states[0].join(" | ").toStdString())
            << c.what;
        EXPECT_GT(requests[0], 0) << c.what;
        EXPECT_EQ(requests[1], 0) << c.what << ": the agent changes them on the server";
    }
    // Execute-only, which no box shows, stayed through every change.
    PropsWorld w(false);
    TSetFileAttrCtrl ctrl;
    ctrl.Mask = "*.EXE";
    FakeProgress progress;
    ctrl.Run(w.ref, "SYS:P", progress);
    EXPECT_EQ(w.world.entry("FS1", "SYS:P\\X.EXE").attributes, 0x8u);
}

TEST(SetProperties, AFileThatRefusesIsAFailureOnBothRoads)
{
    for (const bool agent : {false, true}) {
        PropsWorld w(agent);
        w.world.openFile("FS1", "SYS:P\\A.TXT", w.world.station("FS1"));
        TSetFileAttrCtrl ctrl;
        ctrl.Mask = "*.*";
        ctrl.IncludeSubdirs = true;
        ctrl.Change.Attributes = nwc::FA_READ_ONLY;
        FakeProgress progress;
        ctrl.Run(w.ref, "SYS:P", progress);
        ASSERT_EQ(progress.Asked.size(), 1) << agent;
        EXPECT_TRUE(progress.Asked[0].contains("A.TXT")) << progress.Asked[0].toStdString();
        EXPECT_EQ(ctrl.Errors, 1) << agent;
        EXPECT_EQ(ctrl.Changed, 3) << agent;
        EXPECT_EQ(w.world.entry("FS1", "SYS:P\\A.TXT").attributes, nwc::FA_ARCHIVE) << agent;
    }

    // Stopped at the failure, the files changed before it keep their change.
    PropsWorld w(false);
    w.world.openFile("FS1", "SYS:P\\SUB\\B.TXT", w.world.station("FS1"));
    TSetFileAttrCtrl ctrl;
    ctrl.Mask = "*.*";
    ctrl.IncludeSubdirs = true;
    ctrl.Change.Attributes = nwc::FA_READ_ONLY;
    FakeProgress progress;
    progress.Ignore = false;
    ctrl.Run(w.ref, "SYS:P", progress);
    EXPECT_EQ(ctrl.Errors, 1);
    EXPECT_EQ(w.world.entry("FS1", "SYS:P\\A.TXT").attributes, nwc::FA_ARCHIVE) << "not reached";
}

TEST(SetProperties, SelectedFilesGoThroughTheClientAndAnUnreadableOneIsAFailure)
{
    PropsWorld w(true);
    TSetFileAttrCtrl ctrl;
    ctrl.Names = {"SYS:P\\A.TXT", "SYS:P\\GONE.TXT"};
    ctrl.Change.Attributes = nwc::FA_READ_ONLY;
    FakeProgress progress;
    ctrl.Run(w.ref, "SYS:P", progress);
    EXPECT_EQ(w.world.calls().count("request"), 0) << "the agent is never asked";
    EXPECT_EQ(ctrl.Changed, 1);
    EXPECT_EQ(ctrl.Errors, 1) << "a file that cannot be read is no silent success";
    EXPECT_EQ(w.world.entry("FS1", "SYS:P\\A.TXT").attributes, nwc::FA_READ_ONLY);

    // Cancelled, the run stops between two files.
    PropsWorld again(false);
    TSetFileAttrCtrl cancelled;
    cancelled.Mask = "*.*";
    cancelled.IncludeSubdirs = true;
    cancelled.Change.Attributes = nwc::FA_READ_ONLY;
    FakeProgress stopping;
    stopping.FCancelAfter = 1;
    cancelled.Run(again.ref, "SYS:P", stopping);
    EXPECT_EQ(cancelled.Changed, 1);
}

// The agent failing at any step is a failure of the run, never an end taken for done; what
// the counters say was changed was changed.
TEST(SetProperties, AnAgentThatFailsPartWayFailsTheRun)
{
    for (const int failAt : {1, 2, 3, 4}) {
        PropsWorld w(true);
        w.world.agents().processes().failAtStep(0x00010007, failAt, nwc::cc::IoError);
        TSetFileAttrCtrl ctrl;
        ctrl.Mask = "*.*";
        ctrl.IncludeSubdirs = true;
        ctrl.Change.Attributes = nwc::FA_READ_ONLY;
        FakeProgress progress;
        EXPECT_THROW(ctrl.Run(w.ref, "SYS:P", progress), nw::TNWException) << failAt;
        int readOnly = 0;
        for (const QString &line : w.State())
            readOnly += line.section(' ', 1, 1).toUInt(nullptr, 16) & nwc::FA_READ_ONLY ? 1 : 0;
        EXPECT_LE(ctrl.Changed, readOnly) << failAt;
        EXPECT_LT(readOnly, 4) << failAt;
    }
}

// Through the client, a change the server refuses at any file is that file's failure alone:
// the others are changed, and the counters say exactly which.
TEST(SetProperties, TheClientRoadCountsARefusalAtEveryFile)
{
    for (const int refusedAt : {1, 2, 3, 4}) {
        PropsWorld w(false);
        w.world.calls().failOn("modifyDosInfo", nwc::cc::IoError, refusedAt);
        TSetFileAttrCtrl ctrl;
        ctrl.Mask = "*.*";
        ctrl.IncludeSubdirs = true;
        ctrl.Change.Attributes = nwc::FA_READ_ONLY;
        FakeProgress progress;
        ctrl.Run(w.ref, "SYS:P", progress);
        EXPECT_EQ(progress.Asked.size(), 1) << refusedAt;
        EXPECT_EQ(ctrl.Errors, 1) << refusedAt;
        EXPECT_EQ(ctrl.Changed, 3) << refusedAt;
        int readOnly = 0;
        for (const QString &line : w.State())
            readOnly += line.section(' ', 1, 1).toUInt(nullptr, 16) & nwc::FA_READ_ONLY ? 1 : 0;
        EXPECT_EQ(readOnly, ctrl.Changed) << refusedAt;
    }
}

// On a slow run the counters reach the window at most every 300 ms while files are changed,
// and once more, whole, at the end.
TEST(SetProperties, TheClientRoadShowsItsCountersAtMostEveryThreeTenthsOfASecond)
{
    PropsWorld w(false);
    TSetFileAttrCtrl ctrl;
    ctrl.Mask = "*.*";
    ctrl.IncludeSubdirs = true;
    ctrl.Change.Attributes = nwc::FA_READ_ONLY;
    FakeProgress progress;
    progress.Pause = std::chrono::milliseconds(120);
    ctrl.Run(w.ref, "SYS:P", progress);
    ASSERT_EQ(ctrl.Changed, 4);
    ASSERT_GE(progress.Shown.size(), 2u);
    EXPECT_LT(progress.Shown.size(), 5u) << "not once for every file";
    for (std::size_t i = 1; i + 1 < progress.Shown.size(); ++i)
        EXPECT_GE(progress.Shown[i] - progress.Shown[i - 1], std::chrono::milliseconds(300)) << i;
}

} // namespace
