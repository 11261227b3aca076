// The text editor's options on a lab world: Wordwrap and Wrap to Window holding each other, the
// input boxes ignoring what is not a number, the font and insert mode kept in "Editor", the Undo
// and Redo keys, bookmarks following their lines, a file read again in the code page chosen,
// printing a page range; the editor with its find and replace dialogs at 100% and 200%.
#include "filemgr/EditorView.h"
#include "filemgr/uEditor.h"
#include "filemgr/uFindTextDlg.h"
#include "filemgr/uTextReplaceDlg.h"
#include "nw/NwClient.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextBlock>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTextEdit>
#include <deque>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

const QString Dir = QStringLiteral("\\\\FS1\\SYS\\PUBLIC");

// The editor with its input boxes answered from a script.
class ScriptedEditor : public TEditFileForm
{
public:
    // One entry for each input box, used front to back.
    std::deque<std::optional<QString>> inputs; // nullopt: the user cancelled
    QStringList titles;

    // Finds an action by its object name and returns null when no child has it. The tests use the
    // result at once, so a name changed in the form must be changed here too.
    QAction *Action(const char *Name) { return findChild<QAction *>(QString::fromLatin1(Name)); }

protected:
    // Keeps the contract of an input box: Value is written when there is an answer and left alone
    // on cancel, and the result says which of the two it was.
    bool InputText(const QString &Title, const QString &, QString &Value) override
    {
        titles.append(Title);
        if (inputs.empty()) {
            ADD_FAILURE() << "unexpected input box " << Title.toStdString();
            return false;
        }
        const std::optional<QString> answer = inputs.front();
        inputs.pop_front();
        if (answer)
            Value = *answer;
        return answer.has_value();
    }
    // Questions get 0, which is QMessageBox::NoButton, and messages are dropped, so none of them
    // opens a box that waits for a user.
    int Ask(const QString &, int) override { return 0; }
    void ShowError(const QString &) override {}
    void ShowInfo(const QString &) override {}
};

// Each test keeps its settings in a folder of its own, so stored state starts empty.
class EditorOptionsTest : public ::testing::Test
{
protected:
    // The tests here create their editors in the test body, after this constructor and gone before
    // the destructor. What an editor reads at its start and stores at its end thus falls in this
    // test's folder; an editor made a member of the fixture would be built before the variable is
    // set.
    EditorOptionsTest() : saved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", folder.path().toLocal8Bit());
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // 0x9B is a cent sign in page 437 and an o with a stroke in page 850.
        world.file("FS1", "SYS:PUBLIC\\PRICE.TXT", "5\x9b\r\n");
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }
    ~EditorOptionsTest() override { qputenv("NODEWARDEN_CONFIG", saved); }

    QTemporaryDir folder;
    // Filled in the initializer list, before the constructor's body overwrites the variable.
    QByteArray saved;
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
};

TEST_F(EditorOptionsTest, WordwrapAndWrapToWindowHoldEachOther)
{
    struct Step
    {
        // The object name of the action to trigger, followed by the state expected right after it.
        const char *trigger;
        bool wordWrap, toWindow;
        QTextEdit::LineWrapMode mode;
    };
    // From the start state (Wordwrap ticked at column 80, Wrap to Window not).
    const std::vector<std::vector<Step>> runs = {
        {{"AWrapToWindow", true, true, QTextEdit::WidgetWidth},
         {"AWordWrap", false, false, QTextEdit::NoWrap}},
        {{"AWordWrap", false, false, QTextEdit::NoWrap},
         {"AWrapToWindow", true, true, QTextEdit::WidgetWidth},
         {"AWrapToWindow", true, false, QTextEdit::FixedColumnWidth}},
    };
    // A new editor for each run brings back the start state. In the first run, ticking Wrap to
    // Window leaves Wordwrap ticked, and unticking Wordwrap then clears both. In the second,
    // Wordwrap is off first, so ticking Wrap to Window has to turn it on, and unticking Wrap to
    // Window falls back to the fixed column.
    for (const auto &run : runs) {
        ScriptedEditor editor;
        EXPECT_TRUE(editor.WordWrap());
        EXPECT_EQ(editor.Editor().lineWrapMode(), QTextEdit::FixedColumnWidth);
        EXPECT_EQ(editor.Editor().lineWrapColumnOrWidth(), 80);
        for (const Step &s : run) {
            SCOPED_TRACE(s.trigger);
            editor.Action(s.trigger)->trigger();
            EXPECT_EQ(editor.WordWrap(), s.wordWrap);
            EXPECT_EQ(editor.WrapToWindow(), s.toWindow);
            // The getters and the check marks are compared separately, because the action not
            // triggered must follow as well.
            EXPECT_EQ(editor.Action("AWordWrap")->isChecked(), s.wordWrap);
            EXPECT_EQ(editor.Action("AWrapToWindow")->isChecked(), s.toWindow);
            // The column is asked only while the wrap is not the window's.
            EXPECT_EQ(editor.Action("AWrapColumn")->isEnabled(), !s.toWindow);
            EXPECT_EQ(editor.Editor().lineWrapMode(), s.mode);
        }
    }
}

TEST_F(EditorOptionsTest, InputBoxesTakeNumbersAndIgnoreTheRest)
{
    ScriptedEditor editor;
    editor.Editor().setPlainText("1\n2\n3\n4\n5");
    // Wordwrap has to be off here, or the check further down that AWrapColumn turns it on would
    // prove nothing.
    editor.Action("AWordWrap")->trigger(); // off
    // In order of use: "x" and "4" for the tab size, "0" and "60" for the wrap column, then a
    // cancel, "x" and "4" for the line to go to. An added trigger needs its answer at the matching
    // place.
    editor.inputs = {QStringLiteral("x"),  QStringLiteral("4"), QStringLiteral("0"),
                     QStringLiteral("60"), std::nullopt,        QStringLiteral("x"),
                     QStringLiteral("4")};
    editor.Action("ATabSize")->trigger();
    EXPECT_EQ(editor.TabSize(), 8);
    editor.Action("ATabSize")->trigger();
    EXPECT_EQ(editor.TabSize(), 4);
    // Not a number: the column stays, but Wordwrap is ticked all the same.
    editor.Action("AWrapColumn")->trigger();
    // The answer was "0", which is refused as a column: it stays at 80 while Wordwrap is turned
    // on.
    EXPECT_TRUE(editor.WordWrap());
    EXPECT_EQ(editor.WrapColumn(), 80);
    editor.Action("AWrapColumn")->trigger();
    EXPECT_EQ(editor.WrapColumn(), 60);
    EXPECT_EQ(editor.Editor().lineWrapColumnOrWidth(), 60);
    editor.Action("AGoToLine")->trigger(); // cancelled
    editor.Action("AGoToLine")->trigger(); // not a number
    EXPECT_EQ(editor.Editor().textCursor().blockNumber(), 0);
    editor.Action("AGoToLine")->trigger();
    // The box counts lines from 1 and blockNumber() from 0, so the answer "4" lands on block 3.
    EXPECT_EQ(editor.Editor().textCursor().blockNumber(), 3);
    // The title is recorded before the answer is looked at, so refused and cancelled boxes are in
    // the list too: seven boxes for seven answers.
    EXPECT_EQ(editor.titles,
              (QStringList{"Tab Size", "Tab Size", "Word Wrap Column", "Word Wrap Column",
                           "Go to Line Number", "Go to Line Number", "Go to Line Number"}));
}

TEST_F(EditorOptionsTest, FontAndInsertModeAreKeptTabsAndWrapStartAfresh)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 13 differs from the 9 points that an editor starts with on an empty store, so the second
    // editor can have it from the store alone.
    font.setPointSize(13);
    {
        // The inner scope ends the first editor before the second is built, so the settings must
        // have been stored by then.
        ScriptedEditor editor;
        EXPECT_FALSE(editor.Editor().overwriteMode());
        EXPECT_EQ(editor.Editor().font().pointSize(), 9);
        editor.SetEditorFont(font);
        QTest::keyClick(&editor.Editor(), Qt::Key_Insert);
        EXPECT_TRUE(editor.Editor().overwriteMode());
        editor.SetTabSize(3);
        editor.Action("AWordWrap")->trigger();
    }
    ScriptedEditor again;
    EXPECT_EQ(again.Editor().font().pointSize(), 13);
    EXPECT_TRUE(again.Editor().overwriteMode());
    // The first editor had a tab size of 3 and Wordwrap off; neither is carried over, and the
    // second starts with 8 and Wordwrap on.
    EXPECT_EQ(again.TabSize(), 8);
    EXPECT_TRUE(again.WordWrap());
}

TEST_F(EditorOptionsTest, UndoAndRedoHaveKeysOfTheirOwn)
{
    ScriptedEditor editor;
    editor.show();
    editor.activateWindow();
    // The keys sent below need an active window with the focus in the text, or shortcuts may not
    // be matched.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.Editor().setFocus();
    QTest::keyClicks(&editor.Editor(), "abc");
    // The three letters were typed in one go and form one undo step, so a single undo empties the
    // text.
    QTest::keyClick(&editor.Editor(), Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(editor.Text(), QString());
    QTest::keyClick(&editor.Editor(), Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.Text(), QStringLiteral("abc"));
    // The Edit menu's Redo runs the redo.
    QTest::keyClick(&editor.Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.Text(), QString());
    // The second menu of the bar is taken by its index; a menu put in before it would move it.
    QMenu *edit = editor.menuBar()->actions().at(1)->menu();
    ASSERT_TRUE(edit->actions().contains(editor.Action("ARedo")));
    editor.Action("ARedo")->trigger();
    EXPECT_EQ(editor.Text(), QStringLiteral("abc"));
    // A key shared by both actions would be ambiguous to Qt, which then triggers neither of them.
    for (const QKeySequence &key : editor.Action("ARedo")->shortcuts())
        EXPECT_FALSE(editor.Action("AUndo")->shortcuts().contains(key))
            << key.toString().toStdString();
    editor.Editor().document()->setModified(false);
}

TEST_F(EditorOptionsTest, BookmarksFollowTheirLines)
{
    ScriptedEditor editor;
    TEditorView &view = editor.View();
    view.setPlainText("one\ntwo\nthree\nfour");
    // Blocks count from 0, so this is the line "three".
    view.setTextCursor(QTextCursor(view.document()->findBlockByNumber(2)));
    // Ctrl+Shift with a digit sets that bookmark at the cursor's line; Ctrl with the digit, used
    // below, jumps to it.
    QTest::keyClick(&view, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.BookmarkLine(3), 2);
    // Two lines put in above: the mark moves with its line.
    QTextCursor top(view.document());
    // Two line breaks put in at the top push "three" from block 2 to block 4. The edit uses a
    // cursor of its own, so the bookmark has to follow the document and not the view's cursor.
    top.insertText("new 1\nnew 2\n");
    EXPECT_EQ(view.BookmarkLine(3), 4);
    // Moves the cursor off the marked line first, so that the jump back can be seen.
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(&view, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(view.textCursor().blockNumber(), 4);
    EXPECT_EQ(view.textCursor().block().text(), QStringLiteral("three"));
    // Bookmark 5 was not set, so there is nowhere to go and the call says so.
    EXPECT_FALSE(view.GoToBookmark(5));
    // The same bookmark on its own line again clears it.
    view.ToggleBookmark(3);
    EXPECT_FALSE(view.BookmarkLine(3).has_value());
    // A line deleted with its mark leaves the mark on the line that takes its place.
    view.ToggleBookmark(1);
    QTextCursor line = view.textCursor();
    // For a line that is not the first, this selection includes the break before it, so removing
    // it takes the line out instead of leaving an empty one. The check after it asks that the mark
    // still has a line, not which one.
    line.select(QTextCursor::BlockUnderCursor);
    line.removeSelectedText();
    EXPECT_TRUE(view.BookmarkLine(1).has_value());
    view.document()->setModified(false);
}

TEST_F(EditorOptionsTest, AFileIsReadAgainInTheCodePageChosen)
{
    ScriptedEditor editor;
    ASSERT_EQ(editor.CodePage(), 437);
    ASSERT_TRUE(editor.OpenFile(Dir + "\\PRICE.TXT"));
    EXPECT_EQ(editor.Text(), QStringLiteral("5\u00a2\n"));
    // Choosing a page decodes the file's bytes again: 0x9B, read as U+00A2 in page 437, becomes
    // U+00F8 in page 850. The name of the file stays, and the tick moves to the new page.
    editor.Action("ACodePage850")->trigger();
    EXPECT_EQ(editor.CodePage(), 850);
    EXPECT_TRUE(editor.Action("ACodePage850")->isChecked());
    EXPECT_FALSE(editor.Action("ACodePage437")->isChecked());
    EXPECT_EQ(editor.Text(), QStringLiteral("5\u00f8\n"));
    EXPECT_EQ(editor.FileName(), Dir + "\\PRICE.TXT");
    // Saved in the page it was read in: the byte comes back unchanged.
    QTextCursor end = editor.Editor().textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\u00f8"));
    ASSERT_TRUE(editor.Save());
    QByteArray bytes;
    ASSERT_EQ(world.client().workstationFiles().readFile(Dir + "\\PRICE.TXT", bytes), 0);
    // The first 0x9B is the file's own byte, the last one the typed U+00F8 encoded in page 850. A
    // save in page 437 could not give this result.
    EXPECT_EQ(bytes, QByteArray("5\x9b\r\n\x9b"));
    // 1252 is not accepted: the call returns false and the page in use stays.
    EXPECT_FALSE(editor.ChooseCodePage(1252));
    EXPECT_EQ(editor.CodePage(), 850);
}

// Counts the page objects in a PDF by their /Type /Page entries, which works while these stand
// uncompressed in the file. A file that cannot be opened gives -1, which matches no expected
// count.
int PdfPages(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The lookahead leaves out /Type /Pages, the node that groups the pages; counting it would
    // make the result too high.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 turns each byte into one character, so binary data in the PDF cannot break the
    // decoding.
    return int(QString::fromLatin1(file.readAll()).count(page));
}

TEST_F(EditorOptionsTest, PrintsThePageRangeChosen)
{
    ScriptedEditor editor;
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    editor.Editor().setPlainText(lines.join('\n'));
    // Prints to a PDF named after the range and returns its page count; a From of 0 sets no range
    // and prints everything. The file is read while the printer still exists, so PrintTo has to
    // finish writing it before it returns.
    auto print = [&](int From, int To) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = folder.filePath(QStringLiteral("out-%1-%2.pdf").arg(From).arg(To));
        printer.setOutputFileName(path);
        if (From > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(From, To);
        }
        editor.PrintTo(printer, false);
        return PdfPages(path);
    };
    const int all = print(0, 0);
    // With at least four pages, the range 2 to 3 leaves out pages on both sides, so a range that
    // was ignored would show in the count.
    ASSERT_GE(all, 4);
    EXPECT_EQ(print(2, 3), 2);
    // Both ends of a range belong to it, so a range from the last page to itself gives one page.
    EXPECT_EQ(print(all, all), 1);
    editor.Editor().document()->setModified(false);
}

TEST_F(EditorOptionsTest, EditorWithItsFindAndReplaceDialogsPictures)
{
    ScriptedEditor editor;
    editor.resize(640, 400);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(editor.OpenFile(Dir + "\\PRICE.TXT"));
    editor.Editor().setPlainText(
        "LOAD MONITOR\nLOAD REMOTE\nREM a line long enough to show where the editor wraps its text "
        "at column eighty\nSEARCH ADD SYS:\\PUBLIC");
    // Block 1 is "LOAD REMOTE"; the cursor goes there first because ToggleBookmark works on the
    // cursor's line.
    editor.View().setTextCursor(QTextCursor(editor.View().document()->findBlockByNumber(1)));
    editor.View().ToggleBookmark(1);
    QApplication::processEvents();
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    TFindTextDlg find(&editor);
    find.SetFindText(QStringLiteral("LOAD"));
    find.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(editor, {&find}, "TextEditorFind" + suffix).isEmpty());
    // Closed before the replace dialog opens, so each picture shows the editor with one dialog.
    find.reject();
    TTextReplaceDlg replace(&editor);
    replace.SetFindText(QStringLiteral("SYS:"));
    replace.SetReplaceText(QStringLiteral("DATA:"));
    replace.show();
    QApplication::processEvents();
    EXPECT_FALSE(
        testsupport::saveScreenshot(editor, {&replace}, "TextEditorReplace" + suffix).isEmpty());
    replace.reject();
    // The text was replaced for the pictures and is not meant for PRICE.TXT, so the document is
    // marked as unmodified.
    editor.Editor().document()->setModified(false);
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
