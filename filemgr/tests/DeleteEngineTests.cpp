// The delete engine through the client on a lab world: a tree goes files first, directory by
// directory; refusals become questions whose "Apply to all" answers change the operation's
// options across directories; a directory that keeps a file stays without an error; a
// read-only one goes after its attributes; files only by masks; selected files by full paths
// in one notifier bracket per directory; an abort leaves counters that say what was done.
#include "DeleteRoadWorld.h"
#include "filemgr/uDelDir.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpDirSearch.h"
#include "nw/rpRequester.h"
#include "nw/uFileNotificator.h"
#include "nw/uNWError.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace filemgr;
using testsupport::LabWorld;

namespace {

// The full name is used both to create the user and to log in, so the two cannot drift apart.
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
using filemgrtest::RoadWorld;
using filemgrtest::ScriptedQuestions;

// Every change the notifier hears of, brackets included.
class Recorder final : public nw::IFileListNotify, public nw::IFileChangeNotify
{
public:
    // The notifier is shared by the whole process and is given a pointer to this object, so the
    // destructor has to take it back before the object goes, or later tests would call into a dead
    // listener.
    Recorder() { nw::FileNotificator().AddListener({}, this); }
    ~Recorder() override { nw::FileNotificator().RemoveListener(this); }
    void BeginUpdate() override { Log << QStringLiteral("begin"); }
    void EndUpdate() override { Log << QStringLiteral("end"); }
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *) override
    {
        // An entry is the action number, a space and the path. In the lists expected below, 1 goes
        // with a deleted file and 3 with a removed directory.
        Log << QString::number(Action) + QLatin1Char(' ') + QString::fromLatin1(FileName);
    }
    QStringList Log;
};

// Stops after so many entries.
class AbortingProgress final : public IProgress
{
public:
    explicit AbortingProgress(int AbortAfter) : FLeft(AbortAfter) {}
    // Aborted turns true only below zero: with AbortAfter 0 the first ProcessMessages takes the
    // counter to -1, with 2 it would take three calls.
    bool Aborted() const override { return FLeft < 0; }
    void SetProgressText(const QString &) override {}
    void ShowInfo() override {}
    void SetInfoText(const QString &) override {}
    // Kept in order of arrival, repeats included, so a test can check how often the position was
    // set as well as its values.
    void SetPosition(int Percent) override { Positions.append(Percent); }
    void ProcessMessages() override { --FLeft; }
    void Close() override { Closed = true; }
    QList<int> Positions;
    bool Closed = false;

private:
    int FLeft;
};

// FS1 with SYS:T: T\A.TXT, T\ONE\B.TXT, T\ONE\DEEP\C.TXT, T\TWO\D.TXT.
class DeleteEngineTest : public ::testing::Test
{
protected:
    // The tree and the user come before the login that needs them. Each test starts from these
    // four files in four directories: T, ONE, DEEP and TWO.
    DeleteEngineTest()
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw").server("FS1", 5, 0, "ORVEK");
        world.file("FS1", "SYS:T\\A.TXT", "a")
            .file("FS1", "SYS:T\\ONE\\B.TXT", "b")
            .file("FS1", "SYS:T\\ONE\\DEEP\\C.TXT", "c")
            .file("FS1", "SYS:T\\TWO\\D.TXT", "d");
        ref = world.login("FS1", Admin, "pw");
    }
    // Asks the lab world directly and not through the client under test. A path that is not there
    // makes entry throw, which is turned into false.
    bool Exists(const char *path)
    {
        try {
            world.entry("FS1", QString::fromLatin1(path));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    // Members are destroyed in reverse order, so the world outlives the scope that makes its
    // client current, and the scoped settings below are undone while both still stand.
    LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    // Keeps these tests on the client's own road, where the engine sends each delete itself; the
    // tests of the agent's road use RoadWorld instead.
    nw::ScopedSet road{nw::SetRP_DeleteFiles, false};
    std::deque<ScriptedQuestions::Answer> script;
    QList<ScriptedQuestions::Asked> asked;
    // Each call of the factory makes a new questions object, but all of them share script and
    // asked, so a test sees one record for the whole operation. Both lists are declared earlier
    // and so outlive the factory that refers to them.
    nw::ScopedSet questions{SetDeleteQuestionsFactory, TDeleteQuestionsFactory([this] {
                                return std::make_unique<ScriptedQuestions>(script, asked);
                            })};
    nwc::ConnRef ref = 0;
};

TEST_F(DeleteEngineTest, ATreeGoesFilesFirstDirectoryByDirectory)
{
    Recorder recorder;
    // No option for read-only or open files is set: on plain files the walk has nothing to ask,
    // which the empty asked list confirms.
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    DeleteDirectory(ref, "SYS:T", ctrl);
    EXPECT_FALSE(Exists("SYS:T"));
    EXPECT_EQ(ctrl.DeletedFiles, 4);
    // T itself counts along with ONE, DEEP and TWO.
    EXPECT_EQ(ctrl.DeletedDirs, 4);
    EXPECT_EQ(ctrl.SkippedFiles + ctrl.SkippedDirs, 0);
    EXPECT_TRUE(asked.isEmpty());
    // The directories of the four files are gone, so their salvageable copies are looked for in
    // SYS:DELETED.SAV and not where the files used to be.
    EXPECT_EQ(world.deletedFiles("FS1", "SYS:DELETED.SAV").size(), 4);
    // Children before their parents, each directory in its own bracket with its removal.
    const QStringList expected = {"begin",
                                  "1 SYS:T\\ONE\\DEEP\\C.TXT",
                                  "3 SYS:T\\ONE\\DEEP",
                                  "end",
                                  "begin",
                                  "1 SYS:T\\ONE\\B.TXT",
                                  "3 SYS:T\\ONE",
                                  "end",
                                  "begin",
                                  "1 SYS:T\\TWO\\D.TXT",
                                  "3 SYS:T\\TWO",
                                  "end",
                                  "begin",
                                  "1 SYS:T\\A.TXT",
                                  "3 SYS:T",
                                  "end"};
    // The whole log is compared, so a change in walking order, a missing bracket or a repeated
    // notice fails here even when the counters are right.
    EXPECT_EQ(recorder.Log, expected);
}

// Two read-only files in two directories: what each answer does to the rest of the walk.
TEST_F(DeleteEngineTest, ReadOnlyAnswersCarryAcrossDirectories)
{
    using A = TActionAnswer;
    const struct
    {
        const char *what;
        std::deque<ScriptedQuestions::Answer> script;
        // A skipped file also costs every directory above it: with C.TXT and D.TXT left in place,
        // DEEP, ONE, TWO and T all stay, which gives 4.
        int asked, deleted, skipped, skippedDirs;
        bool deleteReadOnly, skipReadOnly;
    } cases[] = {
        {"delete, to all", {{A::Delete, true}}, 1, 4, 0, 0, true, false},
        {"delete, each", {{A::Delete}, {A::Delete}}, 2, 4, 0, 0, false, false},
        // Left in place, each keeps its directory, and those keep theirs.
        {"ignore, to all", {{A::Ignore, true}}, 1, 2, 2, 4, false, true},
        {"ignore, each", {{A::Ignore}, {A::Ignore}}, 2, 2, 2, 4, false, false},
    };
    for (const auto &c : cases) {
        // The world lives through all the cases, so each pass puts back the files the last one
        // deleted, and gives the two read-only files their attribute again.
        world.file("FS1", "SYS:T\\ONE\\DEEP\\C.TXT", "c", {.attributes = nwc::FA_READ_ONLY})
            .file("FS1", "SYS:T\\TWO\\D.TXT", "d", {.attributes = nwc::FA_READ_ONLY})
            .file("FS1", "SYS:T\\A.TXT", "a")
            .file("FS1", "SYS:T\\ONE\\B.TXT", "b");
        script = c.script;
        asked.clear();
        // A new ctrl for each case, because an answer given to all is stored in its flags and
        // would silence the questions of the next case.
        TDeleteCtrl ctrl;
        ctrl.Mask = "*.*";
        DeleteDirectory(ref, "SYS:T", ctrl);
        EXPECT_EQ(asked.size(), c.asked) << c.what;
        // The size check above does not stop the test, so the first entry is read only when there
        // is one.
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked[0].Message, "Unable to delelete \"read-only\" file") << c.what;
            // The deepest directory is emptied first, so DEEP's file is asked about before the one
            // in TWO.
            EXPECT_EQ(asked[0].Path, "SYS:T\\ONE\\DEEP\\C.TXT") << c.what;
            EXPECT_FALSE(asked[0].RetryMode) << c.what;
        }
        EXPECT_EQ(ctrl.DeletedFiles, c.deleted) << c.what;
        EXPECT_EQ(ctrl.SkippedFiles, c.skipped) << c.what;
        EXPECT_EQ(ctrl.SkippedDirs, c.skippedDirs) << c.what;
        // Each of the four directories is either removed or counted as skipped, so the two
        // counters add up to 4.
        EXPECT_EQ(ctrl.DeletedDirs, 4 - c.skippedDirs) << c.what;
        // An answer to all becomes an option of the operation: Delete sets DeleteReadOnly and
        // Ignore sets SkipReadOnly. Without "to all" both stay false and the second file raises
        // its own question.
        EXPECT_EQ(ctrl.DeleteReadOnly, c.deleteReadOnly) << c.what;
        EXPECT_EQ(ctrl.SkipReadOnly, c.skipReadOnly) << c.what;
        EXPECT_EQ(Exists("SYS:T\\TWO\\D.TXT"), c.skipped > 0) << c.what;
    }
}

TEST_F(DeleteEngineTest, InUseFilesAndOtherErrors)
{
    using A = TActionAnswer;
    const std::uint32_t station = world.station("FS1");
    world.openFile("FS1", "SYS:T\\ONE\\B.TXT", station).openFile("FS1", "SYS:T\\A.TXT", station);
    // Retried once, then left with "to all": the second in-use file is skipped unasked.
    script = {{A::Retry}, {A::Ignore, true}};
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    DeleteDirectory(ref, "SYS:T", ctrl);
    // Both questions are about B.TXT: Retry finds it still open and asks again, then Ignore to all
    // sets SkipInUse. A.TXT, reached later, is passed over without a third question.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].Message, "Unable to delete file because file is in use");
    EXPECT_TRUE(asked[0].RetryMode);
    EXPECT_TRUE(ctrl.SkipInUse);
    EXPECT_EQ(ctrl.SkippedFiles, 2);
    // C.TXT and D.TXT were not open and are gone, so the second half of the test starts with only
    // A.TXT and B.TXT in the tree.
    EXPECT_EQ(ctrl.DeletedFiles, 2);
    EXPECT_TRUE(Exists("SYS:T\\A.TXT"));

    // Any other refusal names its code; Ignore goes on without counting it.
    world.closeFile("FS1", "SYS:T\\A.TXT", station);
    // The refusal is for one call, and the first delete of the next run is that of B.TXT, since
    // ONE is emptied before T.
    world.calls().failOn("deleteNSEntry", nwc::cc::AccessDenied2);
    script = {{A::Ignore}};
    asked.clear();
    TDeleteCtrl again;
    again.Mask = "*.*";
    DeleteDirectory(ref, "SYS:T", again);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Message, "Error deleting file: 89A8");
    EXPECT_EQ(asked[0].Path, "SYS:T\\ONE\\B.TXT");
    EXPECT_TRUE(asked[0].RetryMode);
    // The skip counter covers read-only and open files that were left; a file ignored after
    // another error shows up in neither counter.
    EXPECT_EQ(again.SkippedFiles, 0);
    EXPECT_EQ(again.DeletedFiles, 1) << "A.TXT, closed now";
    EXPECT_TRUE(Exists("SYS:T\\ONE\\B.TXT"));
}

TEST_F(DeleteEngineTest, FilesOnlyByMasksKeepsEveryDirectory)
{
    world.file("FS1", "SYS:T\\X.BAK")
        .file("FS1", "SYS:T\\ONE\\Y.{AB")
        .file("FS1", "SYS:T\\TWO\\Z.~Q");
    TDeleteCtrl ctrl;
    // With FilesOnly the directories are walked but not touched, and they are not counted as
    // skipped either, so both directory counters stay at 0.
    ctrl.FilesOnly = true;
    // One string holds several masks, separated by a comma and a space. Each of the three matches
    // one of the files just added, and none matches the four .TXT files.
    ctrl.Mask = "*.BAK, *.{*, *.~*";
    DeleteDirectory(ref, "SYS:T", ctrl);
    EXPECT_EQ(ctrl.DeletedFiles, 3);
    EXPECT_EQ(ctrl.DeletedDirs + ctrl.SkippedDirs, 0);
    for (const char *kept :
         {"SYS:T\\A.TXT", "SYS:T\\ONE\\B.TXT", "SYS:T\\ONE\\DEEP\\C.TXT", "SYS:T\\TWO\\D.TXT"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_FALSE(Exists("SYS:T\\X.BAK"));
}

TEST_F(DeleteEngineTest, AReadOnlyDirectoryGoesAfterItsAttributes)
{
    // Gives the existing directory the read-only attribute; D.TXT inside it stays ordinary, so
    // only the removal of the directory itself can meet a refusal.
    world.dir("FS1", "SYS:T\\TWO", {.attributes = nwc::FA_READ_ONLY});
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    // DeleteReadOnly is not set and no answer is scripted: a read-only directory has its
    // attributes cleared and is removed without a question, unlike a read-only file.
    DeleteDirectory(ref, "SYS:T", ctrl);
    EXPECT_FALSE(Exists("SYS:T"));
    EXPECT_EQ(ctrl.DeletedDirs, 4);
    EXPECT_EQ(ctrl.SkippedDirs, 0);
}

// A directory the server keeps refusing as read-only is an error after one clearing of its
// attributes, not a loop; a file whose attributes cannot be read keeps them.
TEST_F(DeleteEngineTest, RefusalsThatDoNotGiveWay)
{
    world.calls().failAlways("removeDirectory", nwc::cc::ReadOnly);
    // DeleteDirFiles works on an open connection handle rather than a reference, so the scope has
    // to last for both calls below.
    nw::ConnHandleScope handle(ref);
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    // The questions object is a temporary that lives to the end of the full expression, which is
    // long enough because the call only borrows it.
    EXPECT_THROW(DeleteDirFiles(handle.Handle(), "SYS:T\\TWO", ctrl,
                                *std::make_unique<ScriptedQuestions>(script, asked)),
                 nw::TNWException);
    // The first removal is refused, the attributes are cleared, the second is refused as well, and
    // then the error is raised. A third call would mean the retry has no end.
    EXPECT_EQ(world.calls().count("removeDirectory"), 2);
    // The counters hold although the call threw: D.TXT was deleted before its directory was tried,
    // and the directory is counted as skipped.
    EXPECT_EQ(ctrl.DeletedFiles, 1);
    EXPECT_EQ(ctrl.SkippedDirs, 1);
    // failAlways lasts until it is cleared, so without this the removal fault would still be
    // active in the second half.
    world.calls().clearFaults();

    world.file("FS1", "SYS:T\\A.TXT", "a", {.attributes = nwc::FA_READ_ONLY | nwc::FA_HIDDEN});
    world.calls().failAlways("getNSEntryInfo", nwc::cc::InvalidPath);
    // The clearing of the directory's attributes above may have been counted already; from here on
    // only the calls of the next run count.
    world.calls().resetCounts();
    TDeleteCtrl files;
    files.Mask = "*.*";
    files.FilesOnly = true;
    // With both options set, clearing the attribute is tried first and skipping is the way out
    // when that cannot be done. The read fails, so A.TXT is counted as skipped and nobody is
    // asked.
    files.DeleteReadOnly = true;
    files.SkipReadOnly = true;
    DeleteDirFiles(handle.Handle(), "SYS:T", files,
                   *std::make_unique<ScriptedQuestions>(script, asked));
    world.calls().clearFaults();
    // Attributes are written as one word. Writing without having read it could drop the hidden bit
    // along with the read-only one, so a failed read must mean no write.
    EXPECT_EQ(world.calls().count("modifyDosInfo"), 0) << "no word written that was not read";
    EXPECT_EQ(world.entry("FS1", "SYS:T\\A.TXT").attributes & (nwc::FA_READ_ONLY | nwc::FA_HIDDEN),
              nwc::FA_READ_ONLY | nwc::FA_HIDDEN);
    EXPECT_EQ(files.SkippedFiles, 1);
}

// Purge Immediate goes on a file for its delete only: a file the run leaves in place, skipped
// by the options or by the user's answer, or refused by the server, keeps the attributes it had
// (its read-only bits too), so that an ordinary delete of it later can still be salvaged.
TEST_F(DeleteEngineTest, AFileLeftInPlaceKeepsItsAttributes)
{
    using A = TActionAnswer;
    const std::uint32_t station = world.station("FS1");
    // Each case leaves its file in place by a different way: an option, an answer or a refusal by
    // the server. The attributes afterwards must be the same for all of them.
    const struct
    {
        const char *what;
        std::uint32_t attributes;
        bool open;
        std::function<void(TDeleteCtrl &)> set;
        std::deque<ScriptedQuestions::Answer> script;
        int refusedDelete; // the delete call the server refuses; 0: none
        // It is 0 in the two refused cases, because Ignore after an error other than read-only or
        // in use is not counted.
        int skipped;
    } cases[] = {
        {"read-only, skipped by the options",
         nwc::FA_READ_ONLY,
         false,
         [](TDeleteCtrl &c) { c.SkipReadOnly = true; },
         {},
         0,
         1},
        {"read-only, ignored when asked",
         nwc::FA_READ_ONLY | nwc::FA_HIDDEN,
         false,
         [](TDeleteCtrl &) {},
         {{A::Ignore}},
         0,
         1},
        {"open, skipped by the options",
         nwc::FA_ARCHIVE,
         true,
         [](TDeleteCtrl &c) { c.SkipInUse = true; },
         {},
         0,
         1},
        {"read-only bits cleared by the options, the delete refused",
         nwc::FA_READ_ONLY | nwc::FA_DELETE_INHIBIT,
         false,
         [](TDeleteCtrl &c) { c.DeleteReadOnly = true; },
         {{A::Ignore}},
         2,
         0},
        {"read-only, deleted when asked, the delete refused",
         nwc::FA_READ_ONLY,
         false,
         [](TDeleteCtrl &) {},
         {{A::Delete}, {A::Ignore}},
         3,
         0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new number for each case keeps its pair of files apart from the ones the earlier cases
        // purged or left for salvage.
        const QString name = QStringLiteral("KEPT%1.TXT").arg(++n);
        const QString path = QStringLiteral("SYS:T\\") + name;
        world.file("FS1", path, "k", {.attributes = c.attributes});
        // An ordinary file in the same run shows that the operation carried on past the kept one
        // and that purging took place.
        world.file("FS1", QStringLiteral("SYS:T\\GONE%1.TXT").arg(n), "g");
        if (c.open)
            world.openFile("FS1", path, station);
        // The refusal has to hit the last try for the kept file, after its read-only bits were
        // cleared, or nothing would be there to put back. The position counts delete calls, so an
        // engine that makes one more or one fewer needs new numbers here.
        if (c.refusedDelete > 0)
            world.calls().failOn("deleteNSEntry", nwc::cc::AccessDenied2, c.refusedDelete);
        script = c.script;
        asked.clear();
        // Bare names this time, because the directory is passed to DeleteFiles separately.
        QByteArrayList names = {name.toLatin1(), QStringLiteral("GONE%1.TXT").arg(n).toLatin1()};
        TDeleteCtrl ctrl;
        ctrl.Mask = "*";
        ctrl.FilesOnly = true;
        ctrl.PurgeImmediately = true;
        // ctrl holds only a pointer, so the list must stay alive until DeleteFiles returns.
        ctrl.Names = &names;
        // Applied last, over the common settings, so a case can change whatever it needs.
        c.set(ctrl);
        DeleteFiles(ref, "SYS:T", ctrl);
        // Must come before the plain delete further down, which would otherwise meet a refusal
        // left over from this case.
        world.calls().clearFaults();
        // As many questions as scripted answers: one more would mean an unexpected question, one
        // fewer that an expected refusal did not come.
        EXPECT_EQ(asked.size(), qsizetype(c.script.size()));
        EXPECT_EQ(ctrl.DeletedFiles, 1);
        EXPECT_EQ(ctrl.SkippedFiles, c.skipped);
        // Fatal, because entry on the next line throws for a path that is not there.
        ASSERT_TRUE(Exists(path.toLatin1().constData()));
        // The whole word is compared, so a purge bit left behind fails as surely as a read-only
        // bit that was not restored.
        EXPECT_EQ(world.entry("FS1", path).attributes, c.attributes);

        // Deleted now in the ordinary way, it waits for salvage.
        if (c.open)
            world.closeFile("FS1", path, station);
        // Taken just before the plain delete, so that the growth by one can come only from this
        // file. A purge bit left on it would make the delete final and the count would stay.
        const qsizetype waiting = world.deletedFiles("FS1", "SYS:T").size();
        QByteArrayList again = {name.toLatin1()};
        TDeleteCtrl plain;
        plain.Mask = "*";
        // DeleteReadOnly lets the read-only files go without a question, as no answers are
        // scripted for this second run.
        plain.FilesOnly = plain.DeleteReadOnly = true;
        plain.Names = &again;
        DeleteFiles(ref, "SYS:T", plain);
        EXPECT_EQ(plain.DeletedFiles, 1);
        EXPECT_EQ(world.deletedFiles("FS1", "SYS:T").size(), waiting + 1);
    }
    // Five cases leave five KEPT files waiting, while the five GONE files, purged by their delete,
    // are not among them.
    EXPECT_EQ(world.deletedFiles("FS1", "SYS:T").size(), n) << "the purged ones never wait";
}

// Selected files by full path from two directories, unsorted, one of them gone meanwhile.
TEST_F(DeleteEngineTest, SelectedFilesByFullPathsOneBracketPerDirectory)
{
    Recorder recorder;
    // The directories are given out of order and two of the paths do not exist, so the engine has
    // to group the names itself and pass over what it does not find.
    QByteArrayList names = {"SYS:T\\TWO\\D.TXT", "SYS:T\\A.TXT", "SYS:T\\GONE.TXT",
                            "SYS:T\\TWO\\NONE.TXT"};
    TDeleteCtrl ctrl;
    ctrl.Mask = "*";
    ctrl.FilesOnly = true;
    ctrl.Names = &names;
    // The empty directory argument goes with names that are full paths.
    DeleteFiles(ref, {}, ctrl);
    EXPECT_TRUE(asked.isEmpty()) << "a file that is not there is passed over";
    EXPECT_EQ(ctrl.DeletedFiles, 2);
    EXPECT_EQ(ctrl.SkippedFiles, 0);
    // The engine clears the pointer after use, so a ctrl used again does not reach for a list that
    // may be gone.
    EXPECT_EQ(ctrl.Names, nullptr) << "used once";
    // One outer bracket spans the operation and an inner one each directory. T comes before T\TWO
    // although it was listed after it, and the missing files leave no entry.
    const QStringList expected = {
        "begin", "begin", "1 SYS:T\\A.TXT", "end", "begin", "1 SYS:T\\TWO\\D.TXT", "end", "end"};
    EXPECT_EQ(recorder.Log, expected);
    EXPECT_TRUE(Exists("SYS:T\\ONE\\B.TXT"));
}

TEST_F(DeleteEngineTest, AnAbortLeavesCountersThatSayWhatWasDone)
{
    // Zero means that the first ProcessMessages turns the abort on, so exactly one file is deleted
    // before the engine notices.
    AbortingProgress progress(0);
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    ctrl.Progress = &progress;
    // A second file in DEEP, the first directory to be emptied, makes the abort fall between two
    // files of one directory, before any directory can be removed.
    world.file("FS1", "SYS:T\\ONE\\DEEP\\C2.TXT", "c");
    EXPECT_THROW(DeleteDirectory(ref, "SYS:T", ctrl), nw::EAbort);
    // The progress is closed on the way out by exception too, not only after a full run.
    EXPECT_TRUE(progress.Closed);
    EXPECT_EQ(ctrl.DeletedFiles, 1);
    EXPECT_EQ(ctrl.DeletedDirs, 0);
    // DEEP still exists, so its deleted file waits for salvage there and not in SYS:DELETED.SAV as
    // after a full delete.
    EXPECT_EQ(world.deletedFiles("FS1", "SYS:T\\ONE\\DEEP").size(), 1);
    EXPECT_EQ(progress.Positions, QList<int>({0, 0}));

    // An abort answered to a question ends the operation the same way.
    world.file("FS1", "SYS:T\\A.TXT", "a", {.attributes = nwc::FA_READ_ONLY});
    // Only A.TXT is read-only, and T's own files come after its subdirectories, so the question
    // and the abort come late in the walk.
    script = {{TActionAnswer::Abort}};
    TDeleteCtrl asking;
    asking.Mask = "*.*";
    // No Progress is set on this ctrl, so the abort comes from the answer alone and still raises
    // EAbort.
    EXPECT_THROW(DeleteDirectory(ref, "SYS:T", asking), nw::EAbort);
    EXPECT_TRUE(Exists("SYS:T\\A.TXT"));
}

TEST(DeleteEngineRoads, BothRoadsLeaveTheSameTreeAndCounts)
{
    const struct
    {
        const char *what;
        // Every case settles read-only and open files in advance, because this test installs no
        // questions factory and the comparison must run without a dialog.
        std::function<void(TDeleteCtrl &)> set;
    } cases[] = {
        {"skip read-only and open files",
         [](TDeleteCtrl &c) { c.SkipReadOnly = c.SkipInUse = true; }},
        {"delete read-only, skip open files",
         [](TDeleteCtrl &c) { c.DeleteReadOnly = c.SkipInUse = true; }},
        {"files only by masks",
         [](TDeleteCtrl &c) {
             c.FilesOnly = c.SkipReadOnly = c.SkipInUse = true;
             // Replaces the "*.*" set before c.set is called; with the order reversed the masks
             // would be lost.
             c.Mask = "*.BAK, *.~*";
         }},
        {"purged at once",
         [](TDeleteCtrl &c) { c.PurgeImmediately = c.SkipReadOnly = c.SkipInUse = true; }},
    };
    for (const auto &c : cases) {
        struct Result
        {
            std::int32_t deletedFiles, skippedFiles, deletedDirs, skippedDirs;
            QStringList left;
            int salvageable;
            int deleteCalls;
        } results[2];
        // The flag doubles as the index: false, the client's road, fills results[0] and true, the
        // agent's, fills results[1]. Each run builds its own world, so neither sees what the other
        // deleted.
        for (const bool agent : {false, true}) {
            RoadWorld w(agent);
            TDeleteCtrl ctrl;
            ctrl.Mask = "*.*";
            c.set(ctrl);
            DeleteDirectory(w.ref, "SYS:T", ctrl);
            // Filled by position, so the values must keep the order in which Result declares its
            // fields.
            results[agent] = {ctrl.DeletedFiles,
                              ctrl.SkippedFiles,
                              ctrl.DeletedDirs,
                              ctrl.SkippedDirs,
                              w.Left(),
                              w.Salvageable(),
                              w.world.calls().count("deleteNSEntry")};
        }
        const Result &client = results[0], &agent = results[1];
        EXPECT_EQ(agent.deletedFiles, client.deletedFiles) << c.what;
        EXPECT_EQ(agent.skippedFiles, client.skippedFiles) << c.what;
        EXPECT_EQ(agent.deletedDirs, client.deletedDirs) << c.what;
        EXPECT_EQ(agent.skippedDirs, client.skippedDirs) << c.what;
        EXPECT_EQ(agent.left, client.left) << c.what;
        EXPECT_EQ(agent.salvageable, client.salvageable) << c.what;
        // The two call counts prove that the runs really took different roads: more than 0 deletes
        // sent by the client on one, none on the other. Without them two runs on the same road
        // would agree and prove nothing.
        EXPECT_GT(client.deleteCalls, 0) << c.what;
        EXPECT_EQ(agent.deleteCalls, 0) << c.what << ": the agent deletes on the server";
    }
}

// On the agent's road its questions come through the search: the answers go back as the
// agent's codes, and "to all" holds for the rest of the walk.
TEST(DeleteEngineRoads, TheAgentsQuestionsAndItsFailures)
{
    using A = TActionAnswer;
    RoadWorld w(true);
    // A second read-only file, in another directory, gives the first "to all" answer something to
    // act on later in the walk.
    w.world.file("FS1", "SYS:T\\TWO\\RO2.TXT", "r", {.attributes = nwc::FA_READ_ONLY});
    // The first answer settles the read-only files and the second the open one, in the order in
    // which the agent meets them.
    std::deque<ScriptedQuestions::Answer> script = {{A::Delete, true}, {A::Ignore, true}};
    QList<ScriptedQuestions::Asked> asked;
    // The factory refers to script and asked, which are declared before it and so are still there
    // when the scope restores the previous factory.
    const nw::ScopedSet questions{SetDeleteQuestionsFactory, TDeleteQuestionsFactory([&] {
                                      return std::make_unique<ScriptedQuestions>(script, asked);
                                  })};
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    DeleteDirectory(w.ref, "SYS:T", ctrl);
    // The agent walks a directory's files before its subdirectories: the read-only file of T
    // comes first, then the open one of ONE; the second read-only file is not asked about.
    ASSERT_EQ(asked.size(), 2);
    // On this road the question does not say that the file is read-only, as the client's own
    // question does.
    EXPECT_EQ(asked[0].Message, "Unable to delelete file");
    EXPECT_EQ(asked[0].Path, "SYS:T\\RO.TXT");
    EXPECT_EQ(asked[1].Message, "Unable to delete file because file is in use");
    EXPECT_EQ(asked[1].Path, "SYS:T\\ONE\\OPEN.TXT");
    // One reply went back to the agent for each question, so the second read-only file was not
    // asked about even out of sight of asked.
    EXPECT_EQ(w.world.agents().processes().answers().size(), 2);
    EXPECT_EQ(ctrl.SkippedFiles, 1);
    EXPECT_EQ(ctrl.DeletedFiles, 6) << "both read-only files, after one answer for all";
    // OPEN.TXT was left and keeps ONE and T above it; TWO is gone together with its read-only
    // file. This is why two directories are counted as skipped.
    EXPECT_EQ(w.Left(), QStringList({"SYS:T", "SYS:T\\ONE", "SYS:T\\ONE\\OPEN.TXT"}));
    EXPECT_EQ(ctrl.SkippedDirs, 2);
}

// The walk fails part-way, or the user stops it: the delete raises, and the counters are the
// agent's and say exactly what is gone.
TEST(DeleteEngineRoads, AWalkCutShortCountsWhatItDid)
{
    // Three points along the walk, each in a fresh world, so the count is checked after differing
    // amounts of work.
    for (const int failAt : {2, 4, 7}) {
        RoadWorld w(true);
        w.world.agents().processes().failAtStep(nw::RP_DirSearchProc, failAt, nwc::cc::IoError);
        TDeleteCtrl ctrl;
        ctrl.Mask = "*.*";
        // Both kinds of refusal are settled in advance, so the injected error is the only thing
        // that can end the walk.
        ctrl.SkipReadOnly = ctrl.SkipInUse = true;
        try {
            DeleteDirectory(w.ref, "SYS:T", ctrl);
            // Reached only when DeleteDirectory returns normally, which would report a broken walk
            // as a finished one.
            ADD_FAILURE() << "a walk that failed at step " << failAt << " ended as done";
        } catch (const nw::TNWException &e) {
            EXPECT_EQ(e.ErrorCode(), nwc::cc::IoError);
        }
        // The deleted files are counted a second time from the world. Nothing is purged here, so
        // each one must be waiting for salvage, and a counter that is behind or ahead shows.
        EXPECT_EQ(ctrl.DeletedFiles, w.Salvageable()) << "failing at step " << failAt;
        // At all three points the walk stops before any directory has been removed, so T must
        // still be there as well.
        EXPECT_EQ(ctrl.DeletedDirs, 0) << "failing at step " << failAt;
        EXPECT_TRUE(w.Left().contains("SYS:T")) << "failing at step " << failAt;
    }

    RoadWorld w(true);
    std::deque<ScriptedQuestions::Answer> script = {{TActionAnswer::Abort}};
    QList<ScriptedQuestions::Asked> asked;
    const nw::ScopedSet questions{SetDeleteQuestionsFactory, TDeleteQuestionsFactory([&] {
                                      return std::make_unique<ScriptedQuestions>(script, asked);
                                  })};
    TDeleteCtrl ctrl;
    ctrl.Mask = "*.*";
    // The script holds one answer, and Abort must end the walk at once: a second question would
    // show in the size of asked.
    EXPECT_THROW(DeleteDirectory(w.ref, "SYS:T", ctrl), nw::EAbort);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(ctrl.DeletedFiles, w.Salvageable()) << "read once more on the way out";
}

} // namespace
