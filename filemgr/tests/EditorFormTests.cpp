// The text editor's window on a lab world: a server file opened, edited and saved through the
// client with its backup; opening refused floating and docked; a file that would not come back
// unchanged opened read-only and never written back; characters the code page lacks refused; a
// failed save keeping the text modified; the question before a modified text goes; the replace
// loop's answers; pictures at 100% and 200%.
#include "filemgr/uEditor.h"
#include "nw/NwClient.h"
#include "nwclient/CompletionCodes.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QTextCursor>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTextEdit>
#include <deque>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

// The UNC path of the directory that the fixture fills as SYS:PUBLIC on FS1; the doubled
// backslashes are C++ escapes, so the string starts with two and has one between its parts.
const QString Dir = QStringLiteral("\\\\FS1\\SYS\\PUBLIC");
const QString File = Dir + QStringLiteral("\\AUTOEXEC.TXT");

// The editor with the user's answers scripted and what it said recorded.
class ScriptedEditor : public TEditFileForm
{
public:
    // Used front to back, one for each question, so a test sets them before the action that asks.
    std::deque<int> answers;
    QStringList asked, errors, infos;

protected:
    int Ask(const QString &Text, int) override
    {
        asked.append(Text);
        // A question the test did not script is a failure, but the call still returns Cancel, so
        // the test runs on to its other checks instead of waiting at a box.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question " << Text.toStdString();
            return QMessageBox::Cancel;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowError(const QString &Text) override { errors.append(Text); }
    void ShowInfo(const QString &Text) override { infos.append(Text); }
};

class EditorFormTest : public ::testing::Test
{
protected:
    // The editor keeps its font and insert mode when it goes: each case in a store of its own.
    EditorFormTest() : saved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", folder.path().toLocal8Bit());
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // The byte 0x94 is an o with an umlaut in page 437; the hex escape ends there because l is
        // not a hex digit. MIXED.TXT has one CR LF and one bare LF, which no single kind of line
        // break can reproduce.
        world.file("FS1", "SYS:PUBLIC\\AUTOEXEC.TXT", "LOAD MONITOR\r\nK\x94ln\r\n")
            .file("FS1", "SYS:PUBLIC\\MIXED.TXT", "one\r\ntwo\nthree");
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }

    // Reads through the client and not through the editor, so a test compares the raw bytes on the
    // server: code page bytes and CR LF, not the decoded text. Any code but 0 gives nullopt.
    std::optional<QByteArray> Contents(const QString &Name)
    {
        QByteArray bytes;
        if (world.client().workstationFiles().readFile(Dir + '\\' + Name, bytes) != 0)
            return std::nullopt;
        return bytes;
    }
    // Appends through a cursor on the document, without key events. This counts as an edit and
    // sets the document's modified mark, which the save and close tests rely on.
    void Type(const QString &Text)
    {
        QTextCursor c = editor.Editor().textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(Text);
        editor.Editor().setTextCursor(c);
    }

    ~EditorFormTest() override { qputenv("NODEWARDEN_CONFIG", saved); }

    QTemporaryDir folder;
    QByteArray saved;
    // Members are destroyed in reverse order, so the editor goes before the client scope and the
    // lab world it works through. Keep it declared after them.
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    ScriptedEditor editor;
};

TEST_F(EditorFormTest, EditsAndSavesAServerFileWithItsBackup)
{
    ASSERT_TRUE(editor.OpenFile(File));
    // Loading turned 0x94 into U+00F6 and each CR LF into one \n.
    EXPECT_EQ(editor.Text(), QStringLiteral("LOAD MONITOR\nK\u00f6ln\n"));
    EXPECT_FALSE(editor.ReadOnlyText());
    EXPECT_EQ(editor.windowTitle(), "Editor: " + File);
    Type("LOAD REMOTE\n");
    EXPECT_TRUE(editor.Editor().document()->isModified());
    ASSERT_TRUE(editor.Save()) << editor.LastMessage().toStdString();
    // The save is the way back: U+00F6 becomes 0x94 again, and the typed \n goes out as CR LF, the
    // break the file was read with.
    EXPECT_EQ(Contents("AUTOEXEC.TXT"), "LOAD MONITOR\r\nK\x94ln\r\nLOAD REMOTE\r\n");
    // The fixture makes no AUTOEXEC.BAK, so this one comes from the save and holds the bytes from
    // before it.
    EXPECT_EQ(Contents("AUTOEXEC.BAK"), "LOAD MONITOR\r\nK\x94ln\r\n");
    EXPECT_FALSE(editor.Editor().document()->isModified());
}

TEST_F(EditorFormTest, OpenFailureFloatingAndDocked)
{
    EXPECT_FALSE(editor.OpenFile(Dir + "\\NONE.TXT"));
    ASSERT_EQ(editor.errors.size(), 1);
    EXPECT_TRUE(editor.errors.front().startsWith("Unable to open file:\n" + Dir + "\\NONE.TXT"));
    EXPECT_TRUE(editor.FileName().isEmpty());

    // Docked, the failure goes into the file name instead of an error box. The count of errors
    // therefore stays at the 1 left by the floating attempt above.
    editor.SetDocked(true);
    EXPECT_FALSE(editor.OpenFile(Dir + "\\NONE.TXT"));
    EXPECT_EQ(editor.errors.size(), 1);
    EXPECT_EQ(editor.FileName(), "Unable to open file:" + Dir + "\\NONE.TXT");
    EXPECT_EQ(editor.windowTitle(), "Editor");
}

// Mixed line ends would come back as one kind: the file opens read-only and is never written
// over, even by a Save As onto its own name.
TEST_F(EditorFormTest, FileThatWouldNotComeBackIsNotWrittenBack)
{
    // Opening succeeds although the text is not faithful; the form answers by making it read-only
    // and saying so in its last message.
    ASSERT_TRUE(editor.OpenFile(Dir + "\\MIXED.TXT"));
    EXPECT_TRUE(editor.ReadOnlyText());
    EXPECT_TRUE(editor.LastMessage().contains("read-only"));
    EXPECT_FALSE(editor.SaveAs(Dir + "\\MIXED.TXT"));
    EXPECT_EQ(Contents("MIXED.TXT"), "one\r\ntwo\nthree");
    // Elsewhere it may go, in one kind of line end.
    EXPECT_TRUE(editor.SaveAs(Dir + "\\FIXED.TXT")) << editor.LastMessage().toStdString();
    // The first break found, CR LF, is used for the whole text, so the bare LF after "two" becomes
    // CR LF. "three" had no line end and gets none.
    EXPECT_EQ(Contents("FIXED.TXT"), "one\r\ntwo\r\nthree");
}

TEST_F(EditorFormTest, TextTheCodePageCannotHoldIsNotSaved)
{
    ASSERT_TRUE(editor.OpenFile(File));
    // Page 437 has no byte for the euro sign, so the text cannot be encoded. The error must name
    // the character, and neither the file nor the modified mark may change.
    Type(QStringLiteral("price 5 \u20ac\n"));
    EXPECT_FALSE(editor.Save());
    ASSERT_EQ(editor.errors.size(), 1);
    EXPECT_TRUE(editor.errors.front().contains(QStringLiteral("\u20ac")));
    EXPECT_EQ(Contents("AUTOEXEC.TXT"), "LOAD MONITOR\r\nK\x94ln\r\n");
    EXPECT_TRUE(editor.Editor().document()->isModified());
}

TEST_F(EditorFormTest, FailedSaveKeepsTheTextModifiedAndTheOldFile)
{
    ASSERT_TRUE(editor.OpenFile(File));
    Type("more\n");
    // The first rename moves the old file aside and the second moves the new text into its name.
    // Failing the second one tests the way back: the old text must stand under AUTOEXEC.TXT again.
    world.calls().failOn("renameFile", nwc::cc::IoError, 2);
    EXPECT_FALSE(editor.Save());
    world.calls().clearFaults();
    ASSERT_EQ(editor.errors.size(), 1);
    EXPECT_TRUE(editor.errors.front().startsWith("Unable to save file:\n" + File));
    // The mark has to survive the failure, or the form could later drop the edit without asking.
    EXPECT_TRUE(editor.Editor().document()->isModified());
    EXPECT_EQ(Contents("AUTOEXEC.TXT"), "LOAD MONITOR\r\nK\x94ln\r\n");
}

TEST_F(EditorFormTest, ModifiedTextAsksBeforeItGoes)
{
    // Counts real closes, so a refused close can be told from one that went through.
    QSignalSpy closed(&editor, &TEditFileForm::Closed);
    editor.show();
    ASSERT_TRUE(editor.OpenFile(File));
    Type("x");
    // Cancel makes the form refuse the close event, and close() then returns false with the window
    // still visible.
    editor.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(editor.close());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(editor.asked.size(), 1);
    EXPECT_EQ(editor.asked.front(),
              "File AUTOEXEC.TXT has been modified.\nDo you want to save changes?");

    // Opening another file would also replace the modified text, so it asks the same question;
    // after Cancel the form still holds the first file.
    editor.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(editor.OpenFile(Dir + "\\MIXED.TXT"));
    EXPECT_EQ(editor.FileName(), File);

    // No drops the edit: the window closes, Closed is emitted once, and the file on the server
    // lacks the typed x.
    editor.answers = {QMessageBox::No};
    EXPECT_TRUE(editor.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Contents("AUTOEXEC.TXT"), "LOAD MONITOR\r\nK\x94ln\r\n");
}

TEST_F(EditorFormTest, ReplaceLoop)
{
    using R = TEditFileForm::TReplaceRequest;
    constexpr int Y = QMessageBox::Yes, N = QMessageBox::No, C = QMessageBox::Cancel;
    struct Case
    {
        const char *name;
        R request;
        std::deque<int> answers;
        int count;
        // True when the search ran out of matches, which also happens after successful
        // replacements; false when the loop ended by Cancel or after a single replacement.
        bool notFound;
        QString text;
    };
    // A request prompts and ignores case unless it says otherwise. In "all, yes no yes" the three
    // matches get Yes, No, Yes: two are replaced, the text becomes "b a b", and the search after
    // the third match finds nothing, so notFound is true.
    const Case cases[] = {
        {"all, no prompt",
         {.Find = "a", .Replace = "b", .All = true, .Prompt = false},
         {},
         3,
         true,
         "b b b"},
        {"all, yes no yes",
         {.Find = "a", .Replace = "b", .All = true},
         {Y, N, Y},
         2,
         true,
         "b a b"},
        {"cancel at the first", {.Find = "a", .Replace = "b", .All = true}, {C}, 0, false, "a a a"},
        {"one, no prompt", {.Find = "a", .Replace = "b", .Prompt = false}, {}, 1, false, "b a a"},
        {"not there", {.Find = "z", .Replace = "b", .All = true}, {}, 0, true, "a a a"},
        {"backward",
         {.Find = "A", .Replace = "c", .All = true, .Backward = true, .Prompt = false},
         {},
         3,
         true,
         "c c c"},
        {"match case",
         {.Find = "A", .Replace = "c", .All = true, .MatchCase = true, .Prompt = false},
         {},
         0,
         true,
         "a a a"},
    };
    for (const Case &c : cases) {
        editor.Editor().setPlainText("a a a");
        QTextCursor start = editor.Editor().textCursor();
        // The search runs from the cursor, so a backward case has to start at the end to have all
        // three matches before it.
        start.movePosition(c.request.Backward ? QTextCursor::End : QTextCursor::Start);
        editor.Editor().setTextCursor(start);
        editor.answers = c.answers;
        // The editor is shared by the cases, so the messages of the case before must go or the
        // count below would include them.
        editor.infos.clear();
        bool notFound = false;
        EXPECT_EQ(editor.RunReplace(c.request, &notFound), c.count) << c.name;
        EXPECT_EQ(notFound, c.notFound) << c.name;
        EXPECT_EQ(editor.infos.size(), c.notFound ? 1 : 0) << c.name;
        EXPECT_EQ(editor.Text(), c.text) << c.name;
        // Answers left over mean that fewer questions came than expected; too many questions are
        // caught in Ask.
        EXPECT_TRUE(editor.answers.empty()) << c.name;
    }
}

TEST_F(EditorFormTest, AtHundredAndTwoHundredPercent)
{
    editor.resize(640, 360);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(editor.OpenFile(File));
    // The line has 81 characters, one more than the default wrap column of 80, so the picture
    // shows it wrapped.
    Type("REM a longer line to show the wrap column and the fixed font of the editor window\n");
    QApplication::processEvents();
    const bool doubled = testsupport::atDoubleScale();
    const QString shot = testsupport::saveScreenshot(
        editor, doubled ? QStringLiteral("TextEditor@200") : QStringLiteral("TextEditor"));
    ASSERT_FALSE(shot.isEmpty());
    editor.SetDocked(true);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(editor, doubled
                                                         ? QStringLiteral("TextEditorDocked@200")
                                                         : QStringLiteral("TextEditorDocked"))
                     .isEmpty());
    // The script holds no answers here, so a question about the modified text would fail the test.
    editor.Editor().document()->setModified(false);
    // Just the run at normal scale starts the second one; without this check the doubled run would
    // start itself again.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
