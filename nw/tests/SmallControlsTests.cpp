// The logic of the small controls: list rows as texts and the synchronisation of a list, the
// part of a label's caption under the mouse, and what TExecFile tries in which order, with a
// recording launcher and with real programs.
#include "nw/ExLabelTrack.h"
#include "nw/Execfile.h"
#include "nw/uListViewUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace nw;

namespace {

TEST(ListViewText, RowsAndTextsRoundTrip)
{
    // Each case splits a text and joins it again. The bar ends a field, so a last bar adds no
    // empty sub-item, but an empty field between two bars is kept: "A||2|" gives the sub-items ""
    // and "2".
    const struct
    {
        QString text;
        QString caption;
        QStringList subItems;
        // ItemToText puts a bar after every field, the last one included, so "A|1|2" comes back as
        // "A|1|2|".
        QString back;
    } cases[] = {
        {"A|1|2", "A", {"1", "2"}, "A|1|2|"},
        {"A|1|2|", "A", {"1", "2"}, "A|1|2|"},
        {"A", "A", {}, "A|"},
        {"A||2|", "A", {"", "2"}, "A||2|"},
        {"|x|", "", {"x"}, "|x|"},
    };
    for (const auto &c : cases) {
        QString caption;
        QStringList subItems;
        SetItemFromText(c.text, caption, subItems);
        EXPECT_EQ(caption, c.caption) << c.text.toStdString();
        EXPECT_EQ(subItems, c.subItems) << c.text.toStdString();
        EXPECT_EQ(ItemToText(caption, subItems), c.back) << c.text.toStdString();
    }
}

TEST(ListViewText, UpdateWritesOnlyTheSubItemsThatDifferAndGrowsAShortRow)
{
    const struct
    {
        const char *what;
        QStringList before;
        QString text;
        QStringList after;
        // Zero-based indexes into the sub-items, with the caption not counted: "other|1|3|" laid
        // over "1", "2" writes index 1 only. The differing caption "other" leaves no trace in the
        // result.
        QList<int> written;
    } cases[] = {
        {"one field differs", {"1", "2"}, "other|1|3|", {"1", "3"}, {1}},
        {"nothing differs", {"1", "2"}, "A|1|2|", {"1", "2"}, {}},
        {"missing sub-items are appended", {"1"}, "A|1|2|3", {"1", "2", "3"}, {1, 2}},
        {"sub-items past the fields stay", {"1", "2", "3"}, "A|9|", {"9", "2", "3"}, {0}},
    };
    for (const auto &c : cases) {
        QStringList subItems = c.before;
        EXPECT_EQ(UpdateItemFromText(c.text, subItems), c.written) << c.what;
        EXPECT_EQ(subItems, c.after) << c.what;
    }
}

// A list as plain rows, recording what the synchronisation did to it.
class Rows : public TListViewRows
{
public:
    explicit Rows(const QStringList &texts = {})
    {
        for (const QString &text : texts)
            Add(text);
        // The rows were filled through Add, which logs, so the log is emptied to hold only what
        // happens after construction.
        log.clear();
    }
    int Count() const override { return int(rows.size()); }
    QString Caption(int Row) const override { return rows.at(Row).first; }
    QString Text(int Row) const override
    {
        return ItemToText(rows.at(Row).first, rows.at(Row).second);
    }
    void Add(const QString &Text) override
    {
        // The empty row goes in first so that SetItemFromText can fill its caption and sub-items
        // in place.
        rows.append(std::pair<QString, QStringList>());
        SetItemFromText(Text, rows.last().first, rows.last().second);
        log << "add " + rows.last().first;
    }
    void Update(int Row, const QString &Text) override
    {
        // An update that changes no sub-item is not logged, so an empty log proves that nothing
        // was rewritten, not that Update was never called. The row's caption stays as it is.
        if (!UpdateItemFromText(Text, rows[Row].second).isEmpty())
            log << "update " + rows.at(Row).first;
    }
    void Delete(int Row) override
    {
        // Logged before the removal, because afterwards the index names another row or none.
        log << "delete " + rows.at(Row).first;
        rows.removeAt(Row);
        // Keeps the selection on the same row as the list shrinks: with row 2 selected, deleting
        // row 0 makes it 1, deleting row 2 makes it -1, and deleting row 3 leaves it alone.
        selected = selected == Row ? -1 : selected > Row ? selected - 1 : selected;
    }
    int Selected() const override { return selected; }
    void Select(int Row) override { selected = Row; }
    QStringList Texts() const
    {
        QStringList texts;
        for (int row = 0; row < Count(); ++row)
            texts << Text(row);
        return texts;
    }

    QList<std::pair<QString, QStringList>> rows;
    int selected = -1;
    QStringList log;
};

TEST(ListViewText, SyncKeepsUpdatesDeletesAndAppends)
{
    // The expected logs also fix the order of the steps: deletions run from the bottom up ("delete
    // B" before "delete A") and come before updates, and additions come last. Kept rows hold their
    // places whatever the order of the lines, so D, C, A laid over A, B, C ends as A, C, D.
    const struct
    {
        const char *what;
        QStringList before;
        int selected;
        QStringList lines;
        QStringList after;
        QStringList log;
        // The selection follows the full text of the row, not its index. In the last case "A|1|"
        // is selected at row 0, that row is updated to "A|2|", and the selection moves to row 1,
        // where "A|1|" was added. If the text is gone, the result is -1.
        int selectedAfter;
    } cases[] = {
        {"an empty list takes every line",
         {},
         -1,
         {"A|1|", "B|2|"},
         {"A|1|", "B|2|"},
         {"add A", "add B"},
         -1},
        {"no lines empty the list", {"A|1|", "B|2|"}, 1, {}, {}, {"delete B", "delete A"}, -1},
        {"kept, updated, deleted, appended",
         {"A|1|", "B|2|", "C|3|"},
         0,
         {"D|4|", "C|9|", "A|1|"},
         {"A|1|", "C|9|", "D|4|"},
         {"delete B", "update C", "add D"},
         0},
        {"a changed selected row loses the selection",
         {"A|1|", "B|2|"},
         1,
         {"A|1|", "B|3|"},
         {"A|1|", "B|3|"},
         {"update B"},
         -1},
        {"a caption is matched with its separator",
         {"AB|1|", "A|2|"},
         -1,
         {"A|2|", "AB|1|"},
         {"AB|1|", "A|2|"},
         {},
         -1},
        {"the first matching line serves",
         {"A|1|"},
         0,
         {"A|2|", "A|1|"},
         {"A|2|", "A|1|"},
         {"update A", "add A"},
         1},
    };
    for (const auto &c : cases) {
        Rows view(c.before);
        view.selected = c.selected;
        // SyncListView takes the lines it has used out of the list, so it gets a copy, which must
        // be empty at the end.
        QStringList lines = c.lines;
        SyncListView(view, lines);
        EXPECT_EQ(view.Texts(), c.after) << c.what;
        EXPECT_EQ(view.log, c.log) << c.what;
        EXPECT_EQ(view.selected, c.selectedAfter) << c.what;
        EXPECT_TRUE(lines.isEmpty()) << c.what;
    }
}

TEST(ExLabelTracking, TheSplitFollowsTheMouseOverAPathOrAName)
{
    // Ten pixels a character.
    const auto width = [](int p) { return 10 * p; };
    const struct
    {
        QString caption;
        TExLabelTrackStyle style;
        int mouseX;
        // The split as a count of characters. At pixel 15 the mouse is over "SYS:", which covers
        // pixels 0 to 40, so the split is 4. It is 0 when the mouse is past the end of the
        // caption, as 400 is past 150.
        int trackPos;
        // A path is selected from its start up to the split, a name from the split to its end:
        // split 6 leaves "SALES.CORP". With split 0 both styles select the whole caption.
        QString selected;
    } cases[] = {
        {"SYS:PUBLIC\\UTIL", exl_TrackPath, 15, 4, "SYS:"},
        {"SYS:PUBLIC\\UTIL", exl_TrackPath, 60, 11, "SYS:PUBLIC\\"},
        {"SYS:PUBLIC\\UTIL", exl_TrackPath, 130, 15, "SYS:PUBLIC\\UTIL"},
        {"SYS:PUBLIC\\UTIL", exl_TrackPath, 400, 0, "SYS:PUBLIC\\UTIL"},
        {"ADMIN.SALES.CORP", exl_TrackName, 20, 0, "ADMIN.SALES.CORP"},
        {"ADMIN.SALES.CORP", exl_TrackName, 80, 6, "SALES.CORP"},
        {"ADMIN.SALES.CORP", exl_TrackName, 140, 12, "CORP"},
        {"ADMIN.SALES.CORP", exl_TrackName, 400, 0, "ADMIN.SALES.CORP"},
        {"ADMIN.SALES.CORP", exl_TrackSimple, 80, 0, "ADMIN.SALES.CORP"},
        {"ADMIN.SALES.CORP", exl_TrackNone, 80, 0, "ADMIN.SALES.CORP"},
        {"X", exl_TrackPath, 0, 0, "X"},
        {"", exl_TrackName, 0, 0, ""},
    };
    for (const auto &c : cases) {
        const int pos = ExLabelTrackPos(c.caption, c.style, width, c.mouseX);
        EXPECT_EQ(pos, c.trackPos) << c.caption.toStdString() << " at " << c.mouseX;
        // Uses the position just computed, so the two functions are checked as a pair.
        EXPECT_EQ(ExLabelSelected(c.caption, c.style, pos), c.selected)
            << c.caption.toStdString() << " at " << c.mouseX;
    }
}

// Records what TExecFile asks; starts and opens succeed as told.
class RecordingLauncher : public TExecLauncher
{
public:
    bool Start(const TExecStart &Start, std::uint32_t &Error) override
    {
        starts.append(Start);
        // Set even when the start succeeds. The cases that expect an error of 0 thus show that
        // Execute does not pass on a code left by a successful launch.
        Error = 2;
        return startWorks;
    }
    bool Open(const QString &Target, const QStringList &Arguments, const QString &Folder,
              std::uint32_t &Error) override
    {
        // Joined with commas so that the borders between arguments stay visible: "a b" and "-x"
        // give [a b,-x].
        opens << Target + " [" + Arguments.join(',') + "] in " + Folder;
        Error = 5;
        return openWorks;
    }
    // Only records the request, so no case here blocks.
    void WaitForEnd(TWaitStyle Style) override { waits.append(Style); }

    bool startWorks = true;
    bool openWorks = true;
    QList<TExecStart> starts;
    QStringList opens;
    QList<TWaitStyle> waits;
};

TEST(ExecFile, AFailedStartFallsBackToTheDesktopAndADoubleFailureReports)
{
    const struct
    {
        const char *what;
        bool associate, wait, startWorks, openWorks;
        bool result;
        QStringList opens;
        // A wait is expected only after a direct start with Wait set and Associate clear. The
        // desktop fallback does not wait, even when Wait is set.
        int waits;
        // When both attempts fail, the code of the second one is reported: 5 from Open, not 2 from
        // Start.
        std::uint32_t lastError;
    } cases[] = {
        {"started and waited for", false, true, true, true, true, {}, 1, 0},
        {"started without a wait", false, false, true, true, true, {}, 0, 0},
        {"associated: never waits", true, true, true, true, true, {}, 0, 0},
        {"fallback with arguments and folder",
         false,
         true,
         false,
         true,
         true,
         {"/opt/My Tools/edit [a b,-x] in /opt/My Tools"},
         0,
         0},
        {"associated fallback: the file alone",
         true,
         false,
         false,
         true,
         true,
         {"/opt/My Tools/edit [] in "},
         0,
         0},
        {"both fail",
         false,
         false,
         false,
         false,
         false,
         {"/opt/My Tools/edit [a b,-x] in /opt/My Tools"},
         0,
         5},
    };
    for (const auto &c : cases) {
        // Shared with the TExecFile, so the test can still read the recordings after Execute.
        auto launcher = std::make_shared<RecordingLauncher>();
        launcher->startWorks = c.startWorks;
        launcher->openWorks = c.openWorks;
        TExecFile exec(launcher);
        exec.CommandLine = "/opt/My Tools/edit";
        // The quotes group "a b" into one argument and are themselves dropped. The blank in
        // CommandLine, in contrast, splits nothing, and its directory part becomes the folder.
        exec.Parameters = "\"a b\" -x";
        exec.Associate = c.associate;
        exec.Wait = c.wait;
        exec.WaitStyle = wSuspend;
        int failed = 0;
        exec.OnFail = [&failed] { ++failed; };
        EXPECT_EQ(exec.Execute(), c.result) << c.what;
        // An ASSERT, because the checks below call first(), which needs a list that is not empty.
        ASSERT_EQ(launcher->starts.size(), 1) << c.what;
        EXPECT_EQ(launcher->starts.first().Program, "/opt/My Tools/edit") << c.what;
        EXPECT_EQ(launcher->starts.first().Arguments, QStringList({"a b", "-x"})) << c.what;
        EXPECT_EQ(launcher->starts.first().Folder, "/opt/My Tools") << c.what;
        EXPECT_EQ(launcher->opens, c.opens) << c.what;
        EXPECT_EQ(launcher->waits.size(), c.waits) << c.what;
        EXPECT_EQ(exec.LastError(), c.lastError) << c.what;
        EXPECT_EQ(failed, c.result ? 0 : 1) << c.what;
        EXPECT_FALSE(exec.Waiting()) << c.what;
    }
}

// A shell script that writes its arguments into a file beside it.
QString Script(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // One line per argument shows how the parameters were split. The output file is named after
    // $0, the path the script was started by, so each script leaves its own trace.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What a started program wrote into file, once it is there.
QString Output(const QString &path)
{
    // Polls for up to 200 times 10 ms, about two seconds. If the file never appears the result is
    // empty, and the caller's comparison fails.
    for (int i = 0; i < 200 && !QFile::exists(path); ++i)
        QThread::msleep(10);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ExecFile, AProgramWhosePathHasBlanksStartsItselfWithItsArguments)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("My Tools");
    // What the command text would start if it were split at the blank.
    const QString decoy = Script(dir.filePath("My"));
    const QString program = Script(dir.filePath("My Tools/run"));
    TExecFile exec(std::make_shared<TProcessLauncher>());
    exec.CommandLine = program;
    exec.Parameters = "one \"two words\"";
    exec.Wait = true;
    exec.WaitStyle = wSuspend;
    ASSERT_TRUE(exec.Execute());
    EXPECT_EQ(Output(program + ".out"), "one\ntwo words\n");
    EXPECT_FALSE(QFile::exists(decoy + ".out"));

    // A bare name is found on the search path.
    exec.CommandLine = "sh";
    // With sh -c, the first argument after the command text becomes $0, so the shell writes to the
    // given path. The quotes keep the command text together as one argument.
    exec.Parameters = QStringLiteral("-c \"echo found > $0\" %1").arg(dir.filePath("found"));
    ASSERT_TRUE(exec.Execute());
    EXPECT_EQ(Output(dir.filePath("found")), "found\n");
    exec.CommandLine = dir.filePath("missing");
    int failed = 0;
    exec.OnFail = [&failed] { ++failed; };
    // False needs the desktop fallback to fail as well as the start, so this check counts on a
    // machine where nothing opens the missing file.
    EXPECT_FALSE(exec.Execute()) << "no desktop opener";
    EXPECT_EQ(failed, 1);
    EXPECT_NE(exec.LastError(), 0u);
    EXPECT_FALSE(exec.LastErrorText().isEmpty());
}

TEST(ExecFile, AQuitDuringARegularWaitEndsTheWaitAndLeavesTheQuitToTheMainLoop)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("sleeper"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // exec replaces the shell with sleep under the same process id, so the signal below reaches
    // the sleeper itself. Thirty seconds is far longer than the timer, so the program does not end
    // the wait first.
    file.write("#!/bin/sh\nexec sleep 30\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    auto launcher = std::make_shared<TProcessLauncher>();
    TExecFile exec(launcher);
    exec.CommandLine = file.fileName();
    exec.Wait = true;
    exec.WaitStyle = wRegular;
    bool waitingSeen = false;
    // Fires inside Execute, which works only because the regular wait keeps handling events.
    QTimer::singleShot(100, [&] {
        waitingSeen = exec.Waiting();
        QCoreApplication::exit(7);
    });
    // True although the wait was cut short: the result tells that the program was started, not
    // that it ended.
    EXPECT_TRUE(exec.Execute());
    EXPECT_TRUE(waitingSeen);
    EXPECT_FALSE(exec.Waiting());
    // Must stop the test here: kill with an id of 0 would signal the test's own process group.
    ASSERT_GT(launcher->ProcessId(), 0);
    // Proves that the quit ended only the wait and not the program, and also cleans up the
    // sleeper.
    EXPECT_EQ(::kill(pid_t(launcher->ProcessId()), SIGTERM), 0) << "the program still runs";

    // The quit is still owed to the main loop: it ends the next one at once. Running one
    // settles it, so that the cases after this one find the application as it was.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
