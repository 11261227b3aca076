// The copy's dialogs as a user meets them: the progress dialog that runs the copy through its
// pages, stops it at Abort and hands on what it raised; the "Confirm" question, fresh at every
// question; the copy, rename and properties dialogs filled and confirmed, with what they hand
// the engines, their refusals and their kept state; and pictures of each at 100% and 200%.
#include "AgentWorld.h"
#include "filemgr/FileAttrBoxes.h"
#include "filemgr/uConfirmCopyDlg.h"
#include "filemgr/uCopyProgressDlg.h"
#include "filemgr/uFileCopyDlg.h"
#include "filemgr/uOwnerDlg.h"
#include "filemgr/uRenameDlg.h"
#include "filemgr/uSetFileAttrDlg.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWPathComboBox.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace filemgr;

namespace {

// One message box that the dialogs asked for, recorded instead of shown, so that a test can count
// the boxes and check their text and buttons.
struct TBox
{
    platform::MessageKind kind;
    QString text;
    platform::MessageButtons buttons;
};

// Keeps the tests away from the user's settings and from real message boxes: the configuration
// lies in a temporary directory, and boxes sent through the platform's handler are recorded and
// answered at once. The dialogs themselves still run modal loops, so a test queues its clicks with
// OnNextDialog before the call that opens the dialog.
class CopyDialogsTest : public ::testing::Test
{
protected:
    CopyDialogsTest()
        : savedConfig(qgetenv("NODEWARDEN_CONFIG")),
          keepBoxes(platform::setMessageHandler, [this](platform::MessageKind kind,
                                                        const QString &text,
                                                        platform::MessageButtons buttons) {
              boxes.push_back({kind, text, buttons});
              // Queued answers are used up from the front, one for each box. With none left the
              // cautious answer is given, so a box that a test did not foresee does not block the
              // run.
              return answers.isEmpty() ? platform::cautiousAnswer(buttons) : answers.takeFirst();
          })
    {
        // The directory belongs to the fixture object, so what one dialog saves is found by the
        // next dialog of the same test, but not by another test.
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
    }
    // This body runs before the members are destroyed, so the variable no longer names the
    // temporary directory when that is removed.
    ~CopyDialogsTest() override { qputenv("NODEWARDEN_CONFIG", savedConfig); }

    // Runs Act on the dialog that comes up next, once it shows.
    static void OnNextDialog(const std::function<void(QWidget &)> &Act)
    {
        // This only queues the work and returns; the modal loop that the caller enters next lets
        // it run. Act is copied into the lambda because it is called after this function has
        // returned.
        testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                               [Act] { Act(*QApplication::activeModalWidget()); },
                               QStringLiteral("the next dialog"));
    }

    // The server's directories, as the dialogs ask for them.
    TDirExists Dirs(QSet<QString> Existing)
    {
        // The set is captured by value, as the dialog keeps the function beyond this call. Paths
        // are compared as exact text, so a test has to spell them the way the dialog will ask,
        // with the server in front where the dialog has one.
        return [Existing](const QString &Path) { return Existing.contains(Path); };
    }

    QTemporaryDir config;
    QByteArray savedConfig;
    QList<TBox> boxes;
    QList<platform::MessageAnswer> answers;
    // Declared last and therefore destroyed first: the handler uses boxes and answers, which have
    // to outlive it.
    platform::ScopedSet keepBoxes;
};

// Checks three things in turn: a run through both pages that is aborted half-way, the limit on how
// often the labels are refreshed, and the way an exception of the copy reaches the caller.
TEST_F(CopyDialogsTest, TheProgressDialogRunsThroughItsPagesAndStopsAtAbort)
{
    // Counted outside the callback, so that the number of rounds can still be checked when the
    // dialog is gone.
    int files = 0;
    RunWithCopyProgress("Copy files", [&](TCopyProgressDlg &dialog) {
        EXPECT_FALSE(OnMainThread()) << "the copy runs on a worker";
        // What the test looks at in the window it looks at on the main thread.
        const auto onMain = [](const std::function<void()> &Look) { RunOnMainThread(Look); };
        onMain([&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.windowTitle(), "Copy files");
        });
        dialog.SetScanDir("FS1/SYS:DATA\\2001");
        dialog.ShowScanPage();
        onMain([&] {
            EXPECT_TRUE(dialog.ScanPageShown());
            EXPECT_TRUE(dialog.ScanWheel().Running()) << "only the shown page's wheel turns";
            EXPECT_FALSE(dialog.CopyWheel().Running());
            EXPECT_EQ(dialog.ScanDirLabel().toolTip(), "FS1/SYS:DATA\\2001");
        });
        dialog.ShowCopyPage();
        onMain([&] {
            EXPECT_FALSE(dialog.ScanPageShown());
            EXPECT_TRUE(dialog.CopyWheel().Running());
            EXPECT_FALSE(dialog.ScanWheel().Running());
        });
        // The limit of 1000 turns a lost abort into a failed count instead of an endless loop. The
        // flag is looked at only between rounds: the click comes in the round with files at 3,
        // that round still finishes, files becomes 4 and the condition ends the loop.
        for (; files < 1000 && !dialog.Aborted(); ++files) {
            dialog.SetFromTo(QString("\\\\FS1\\SYS\\DATA\\F%1").arg(files),
                             QString("\\\\FS2\\VOL1\\DATA\\F%1").arg(files));
            // Both numbers are beyond a signed 32-bit integer (2,147,483,647), so they must be
            // scaled before they reach the bar: 3 of 6 thousand million gives the 50 checked
            // below.
            dialog.SetFileProgress(3'000'000'000LL, 6'000'000'000LL);
            // The last round runs with files at 3, which leaves the total at 30.
            dialog.SetTotalProgress(files * 10);
            if (files == 3)
                onMain([&] { dialog.AbortButton().click(); });
            dialog.ProcessMessages();
        }
        onMain([&] {
            // Writes out what is still held back. Without it the refresh interval could leave the
            // bars and the label at an earlier round.
            dialog.Apply();
            EXPECT_EQ(dialog.FileProgress().value(), 50) << "files past 2 GB fit the bar";
            EXPECT_EQ(dialog.TotalProgress().value(), 30);
            EXPECT_EQ(dialog.FromLabel().toolTip(), "\\\\FS1\\SYS\\DATA\\F3");
        });
    });
    EXPECT_EQ(files, 4) << "stopped at the next look at the flag";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Escape is Abort too; the wheels stop once the dialog hides.
    TCopyProgressDlg escaped;
    EXPECT_EQ(escaped.windowTitle(), "File copy progress");
    // Run by exec with a callback of its own, not by RunWithCopyProgress, so that the answer and
    // the wheels can be read after the dialog has closed.
    escaped.SetCallback([&](TCopyProgressDlg &dialog) {
        RunOnMainThread([&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.ProcessMessages();
        EXPECT_TRUE(dialog.Aborted());
    });
    EXPECT_EQ(escaped.exec(), int(TCopyAnswer::Abort));
    EXPECT_FALSE(escaped.CopyWheel().Running() || escaped.ScanWheel().Running());

    // What the copy says reaches the window once, then not again before the interval is over.
    TCopyProgressDlg dialog;
    // No modal run here: SetFromTo keeps the texts, and ProcessMessages puts them into the labels
    // when the interval allows it. ONE gets through at the first call, TWO comes too soon and
    // waits, and Apply shows it regardless of the interval.
    dialog.SetFromTo("FS1/SYS:ONE", "FS2/SYS:ONE");
    dialog.ProcessMessages();
    dialog.SetFromTo("FS1/SYS:TWO", "FS2/SYS:TWO");
    dialog.ProcessMessages();
    EXPECT_EQ(dialog.FromLabel().toolTip(), "FS1/SYS:ONE");
    dialog.Apply();
    EXPECT_EQ(dialog.ToLabel().toolTip(), "FS2/SYS:TWO");

    // The callback throws on the worker, and the exception must arrive with its type in the thread
    // that started the copy.
    EXPECT_THROW(
        RunWithCopyProgress({}, [](TCopyProgressDlg &) { throw std::runtime_error("disk full"); }),
        std::runtime_error);
    // The dialog has to come down after an exception too, or it would stay modal over the tests
    // that follow.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// One dialog object is asked again and again, because a tick, a button or a flag left by one
// question must not reach the next.
TEST_F(CopyDialogsTest, TheConfirmationAnswersAndStartsFreshEveryTime)
{
    TConfirmCopyActionDlg dialog;
    bool all = false;
    OnNextDialog([&](QWidget &) {
        EXPECT_TRUE(dialog.OkBtn().isVisible());
        EXPECT_FALSE(dialog.RetryBtn().isVisible());
        EXPECT_EQ(dialog.focusWidget(), &dialog.OkBtn());
        // The text is handed over with a carriage return between its lines and must be shown with
        // a line feed.
        EXPECT_EQ(dialog.MsgLabel().text(),
                  "File is marked as read-only or is transactional.\nDo you want to overwrite it?");
        // This tick is what Ask has to report through its last argument, checked as all below.
        dialog.SaveResultCB().setChecked(true);
        dialog.OkBtn().click();
    });
    EXPECT_EQ(dialog.Ask("File is marked as read-only or is transactional.\rDo you want to "
                         "overwrite it?",
                         "\\\\FS1\\SYS\\A.TXT", false, all),
              TCopyAnswer::Yes);
    EXPECT_TRUE(all);

    // The ways out of the dialog and the answer each one gives. Ignore means No, while Escape and
    // closing the window count as Abort, so leaving without a choice never passes for a consent.
    // In retry mode the Retry button takes the place of OK.
    const struct
    {
        bool retryMode;
        std::function<void()> act;
        TCopyAnswer answer;
    } cases[] = {
        {true, [&] { dialog.RetryBtn().click(); }, TCopyAnswer::Retry},
        {false, [&] { dialog.IgnoreBtn().click(); }, TCopyAnswer::No},
        {false, [&] { dialog.AbortBtn().click(); }, TCopyAnswer::Abort},
        {false, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, TCopyAnswer::Abort},
        {true, [&] { dialog.close(); }, TCopyAnswer::Abort},
    };
    for (const auto &c : cases) {
        OnNextDialog([&](QWidget &) {
            // The first question left this box ticked, so the first round here shows that Ask
            // clears it.
            EXPECT_FALSE(dialog.SaveResultCB().isChecked());
            EXPECT_EQ(dialog.RetryBtn().isVisible(), c.retryMode);
            EXPECT_EQ(dialog.OkBtn().isVisible(), !c.retryMode);
            if (c.retryMode) {
                EXPECT_EQ(dialog.focusWidget(), &dialog.RetryBtn());
            }
            c.act();
        });
        EXPECT_EQ(
            dialog.Ask("File already exists. Do you want to overwrite it?", "X", c.retryMode, all),
            c.answer);
        // In the first round all still holds true from the question before, so Ask must write
        // false and not just leave the flag alone.
        EXPECT_FALSE(all);
    }

    // The error boxes go through the program's boxes.
    answers = {platform::MessageAnswer::Retry, platform::MessageAnswer::Ignore,
               platform::MessageAnswer::Abort, platform::MessageAnswer::Ok,
               platform::MessageAnswer::Abort};
    // The five queued answers go to these calls in order: three to FileError, which hands the
    // choice back, and two to OkAbort, which turns Ok into true and Abort into false.
    EXPECT_EQ(dialog.FileError("Error writing file\r\\\\FS1\\SYS\\A.TXT"), TCopyAnswer::Retry);
    EXPECT_EQ(dialog.FileError("x"), TCopyAnswer::Ignore);
    EXPECT_EQ(dialog.FileError("x"), TCopyAnswer::Abort);
    EXPECT_TRUE(dialog.OkAbort("Error creating destination directory\r\\\\FS1\\SYS\\X"));
    EXPECT_FALSE(dialog.OkAbort("x"));
    // An ASSERT, since the next lines index into the list and must not run when a box is missing.
    ASSERT_EQ(boxes.size(), 5);
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::AbortRetryIgnore);
    EXPECT_EQ(boxes[0].text, "Error writing file\n\\\\FS1\\SYS\\A.TXT");
    // Index 3 is the first OkAbort, after the three boxes of FileError.
    EXPECT_EQ(boxes[3].buttons, platform::MessageButtons::OkAbort);
}

// Confirms the dialog once for each kind of destination, with FS1/SYS:A\B as the source each time,
// and checks the parameters that a directory copy would start with.
TEST_F(CopyDialogsTest, ADirectoryCopyFillsTheParameters)
{
    // A name without a path is taken from the source's parent, so C becomes FS1/SYS:A\C. That
    // directory exists, so the source's own name B is added, unless only the contents are copied.
    // \NEW starts at the root of the source's volume, and after a bare volume B follows the colon
    // directly.
    const struct
    {
        bool contentsOnly, move, setAttr;
        const char *typed, *dest;
    } cases[] = {
        {false, false, false, "C", "FS1/SYS:A\\C\\B"}, // a sibling, B goes into it
        {true, false, false, "C", "FS1/SYS:A\\C"},
        {false, true, true, "\\NEW", "FS1/SYS:NEW"}, // a new directory is the copy
        {false, false, false, "FS2/VOL1:", "FS2/VOL1:B"},
    };
    for (const auto &c : cases) {
        TFileCopyDlg dialog(1, "FS1");
        dialog.DirExists = Dirs({"FS1/SYS:A\\C", "FS2/VOL1:"});
        TCopyParams params;
        params.Source = "FS1/SYS:A\\B";
        OnNextDialog([&](QWidget &) {
            EXPECT_EQ(dialog.windowTitle(), c.move ? "Move directories..." : "Copy directories...");
            EXPECT_EQ(dialog.OkBtn().text(), c.move ? "&Move" : "&Copy");
            EXPECT_EQ(dialog.EdSource().text(), "FS1/SYS:A\\B");
            EXPECT_TRUE(dialog.EdCopyMask().isVisibleTo(&dialog));
            EXPECT_TRUE(dialog.PreservePathsCB().isHidden());
            // Checked for a move only; for a copy this test leaves the state of the box open.
            if (c.move) {
                EXPECT_TRUE(dialog.CopyTrusteesCB().isChecked());
            }
            EXPECT_EQ(dialog.focusWidget(), &dialog.EdDestPath());
            // Emptied by hand, because a new dialog starts with the destination kept from the case
            // before.
            dialog.EdDestPath().setEditText("");
            EXPECT_FALSE(dialog.OkBtn().isEnabled()) << "no copy without a destination";
            dialog.EdDestPath().setEditText(c.typed);
            // The blanks around the mask are there to be trimmed: the parameters must hold just
            // *.DOC.
            dialog.EdCopyMask().setEditText(" *.DOC ");
            dialog.ContentsCB().setChecked(c.contentsOnly);
            // With the box unticked, existing and read-only files alike must come out as asAsk, so
            // that nothing is overwritten without a question.
            dialog.OverwriteExistingCB().setChecked(false);
            if (c.setAttr) {
                // Choosing to set attributes takes the tick off copying them and brings the
                // attribute boxes into view.
                dialog.SetAttrCB().setChecked(true);
                EXPECT_FALSE(dialog.CopyAttrCB().isChecked());
                EXPECT_FALSE(dialog.AttrBoxes().isHidden());
                dialog.AttrBoxes().Box(abReadOnly).click(); // grayed -> ticked
            }
            dialog.OkBtn().click();
        });
        ASSERT_TRUE(dialog.ExecuteForDir(params, c.move)) << c.typed;
        EXPECT_EQ(params.Dest, QString(c.dest)) << c.typed;
        EXPECT_EQ(params.Mask, "*.DOC");
        EXPECT_TRUE(params.RenameMask.isEmpty());
        EXPECT_TRUE(params.IncludeSubdirs);
        EXPECT_EQ(params.Move, c.move);
        EXPECT_EQ(params.OverwriteExisting, asAsk);
        EXPECT_EQ(params.OverwriteReadOnly, asAsk);
        if (c.setAttr) {
            // One click on Read-only sets three bits, its own and two that follow it. KeepMask
            // names the editable bits that a file keeps as they are, so these three must be
            // missing from it; a bit in both would be contradictory.
            EXPECT_EQ(params.Attributes, 0x1 | 0x20000 | 0x40000);
            EXPECT_EQ(params.KeepMask, EditableAttributes & ~(0x1u | 0x20000u | 0x40000u));
        } else {
            // When no attributes are to be set both fields hold -1, which differs from 0, a value
            // with no bit set.
            EXPECT_EQ(params.Attributes, -1);
            EXPECT_EQ(params.KeepMask, -1);
        }
    }
}

// Confirms a copy of selected files with good and bad targets. What was typed has to be split into
// an existing directory and a mask for the new names, or be refused with a box.
TEST_F(CopyDialogsTest, AFilesCopyChecksItsTarget)
{
    // For one file a last part that is no directory is its new name: NEW.TXT gives FS1/SYS:DATA
    // and the mask NEW.TXT. An existing directory gives an empty mask. Three files may take a
    // wildcard such as *.BAK, but a plain missing name is refused, and strict refuses it for one
    // file too. A?.TXT is turned down as a name before any directory matters.
    const struct
    {
        int files;
        bool strict;
        const char *typed;
        bool ok;
        const char *dest, *renameMask, *error;
    } cases[] = {
        {1, false, "NEW.TXT", true, "FS1/SYS:DATA", "NEW.TXT", ""},
        {1, false, "\\ARCHIVE", true, "FS1/SYS:ARCHIVE", "", ""},
        {3, false, "\\ARCHIVE\\*.BAK", true, "FS1/SYS:ARCHIVE", "*.BAK", ""},
        {3, false, "\\MISSING", false, "", "", "Destination path does not exist"},
        {1, true, "\\MISSING", false, "", "", "Destination path does not exist"},
        {1, false, "A?.TXT", false, "", "", "Invalid file name"},
    };
    for (const auto &c : cases) {
        // Emptied for each case, as the checks below count the boxes of this case alone.
        boxes.clear();
        TFileCopyDlg dialog(1, "FS1");
        dialog.DirExists = Dirs({"FS1/SYS:DATA", "FS1/SYS:ARCHIVE"});
        TCopyParams params;
        params.Source = "FS1/SYS:DATA";
        // Numbering starts at 0, so a single file is F0.TXT, the name that the source box must
        // show; several files are shown as a count.
        for (int i = 0; i < c.files; ++i)
            params.Names << QString("F%1.TXT").arg(i);
        OnNextDialog([&](QWidget &) {
            EXPECT_EQ(dialog.EdSource().text(), c.files == 1 ? "F0.TXT" : "3 selected files");
            EXPECT_FALSE(dialog.EdCopyMask().isVisibleTo(&dialog));
            // The choice to preserve paths is offered in strict mode only.
            EXPECT_EQ(dialog.PreservePathsCB().isHidden(), !c.strict);
            dialog.EdDestPath().setEditText(c.typed);
            // Overwriting read-only files goes together with overwriting existing ones, so both
            // boxes must be ticked now and both parameters end up as asYesToAll.
            dialog.OverwriteROCB().setChecked(true);
            EXPECT_TRUE(dialog.OverwriteExistingCB().isChecked());
            dialog.OkBtn().click();
        });
        // No answer is queued for a refusal, so its box gets the cautious one and the dialog gives
        // up. A bad target therefore ends in false instead of waiting for a correction that never
        // comes.
        EXPECT_EQ(dialog.ExecuteForFiles(params, false, c.strict), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(params.Dest, QString(c.dest)) << c.typed;
            EXPECT_EQ(params.RenameMask, QString(c.renameMask)) << c.typed;
            EXPECT_EQ(params.OverwriteExisting, asYesToAll);
            EXPECT_EQ(params.OverwriteReadOnly, asYesToAll);
        } else {
            ASSERT_EQ(boxes.size(), 1) << c.typed;
            EXPECT_EQ(boxes[0].text, QString(c.error));
        }
        // The one strict case is also a refused one, so this looks at what the dialog wrote to the
        // parameters although it returned false.
        if (c.strict) {
            EXPECT_TRUE(params.Flatten) << "without \"Preserve file paths\"";
        }
    }
}

// Covers both answers to the box about a long name, and the state that passes from one dialog to
// the next through the configuration.
TEST_F(CopyDialogsTest, ATooLongNameIsCorrectedInPlaceOrGivenUpAndHistoriesAreKept)
{
    {
        // In a block of its own, so that this dialog is gone before the next one reads what was
        // kept.
        TFileCopyDlg dialog(1, "FS1");
        dialog.DirExists = Dirs({"FS1/SYS:DATA"});
        TCopyParams params;
        params.Source = "FS1/SYS:DATA";
        params.Names = {"A.TXT", "B.TXT"};
        answers = {platform::MessageAnswer::Ok};
        OnNextDialog([&](QWidget &) {
            dialog.EdDestPath().setEditText("\\DATA\\" + QString(300, u'N'));
            dialog.OkBtn().click();
            // The click returns only after the handler has answered the box, so the box is already
            // recorded here, while the copy dialog is still open.
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, "Destination name is too long");
            EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::OkCancel);
            EXPECT_TRUE(dialog.isVisible()) << "OK keeps the dialog for the correction";
            dialog.EdDestPath().setEditText("\\DATA");
            dialog.OkBtn().click();
        });
        EXPECT_TRUE(dialog.ExecuteForFiles(params, true, false));
        EXPECT_EQ(params.Dest, "FS1/SYS:DATA");
        EXPECT_TRUE(params.Move);
    }
    TFileCopyDlg dialog(1, "FS1");
    // What is kept is the text as it was typed, \DATA, and not the full FS1/SYS:DATA that went
    // into the parameters.
    EXPECT_EQ(dialog.EdDestPath().currentText(), "\\DATA") << "the destination is kept";
    EXPECT_NE(dialog.EdDestPath().findText("\\DATA"), -1);
    EXPECT_NE(dialog.EdDestPath().findText("\\DATA\\" + QString(300, u'N')), -1)
        << "every destination confirmed goes into the history";
    TCopyParams params;
    params.Source = "FS1/SYS:DATA";
    params.Names = {"A.TXT"};
    params.Dest = "FS2/VOL1:IN";
    // The same long name with the other answer: Cancel closes the dialog, where Ok above left it
    // open.
    answers = {platform::MessageAnswer::Cancel};
    OnNextDialog([&](QWidget &) {
        EXPECT_EQ(dialog.EdDestPath().currentText(), "FS2/VOL1:IN") << "the caller's preset wins";
        dialog.EdDestPath().setEditText(QString(300, u'N'));
        dialog.OkBtn().click();
    });
    EXPECT_FALSE(dialog.ExecuteForFiles(params, false, false)) << "Cancel gives the copy up";
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(CopyDialogsTest, RenameMovesToANameOrAMask)
{
    // One file may get a new name or move to an existing directory. Two files need a directory or
    // a mask: *.OLD gives each its own name, while NEW.TXT could only be a directory for them, and
    // there is none.
    const struct
    {
        int files;
        const char *typed;
        bool ok;
        const char *dest, *renameMask;
    } cases[] = {
        {1, "NEW.TXT", true, "SYS:DATA", "NEW.TXT"},
        {1, "\\ARCHIVE", true, "SYS:ARCHIVE", ""},
        {2, "*.OLD", true, "SYS:DATA", "*.OLD"},
        {2, "NEW.TXT", false, "", ""},
    };
    for (const auto &c : cases) {
        boxes.clear();
        TRenameDlg dialog(1);
        dialog.DirExists = Dirs({"SYS:DATA", "SYS:ARCHIVE"});
        TCopyParams params;
        params.Source = "SYS:DATA";
        // True beforehand, so that the check below can see the dialog clear it.
        params.CopyTrustees = true;
        for (int i = 0; i < c.files; ++i)
            params.Names << QString("F%1.TXT").arg(i);
        OnNextDialog([&](QWidget &) {
            // A single file is offered its own name to edit. Two files have no common name to
            // offer, so the box starts empty and OK stays off until something is typed.
            EXPECT_EQ(dialog.EdPath().currentText(), c.files == 1 ? "F0.TXT" : "");
            EXPECT_EQ(dialog.OkBtn().isEnabled(), c.files == 1);
            dialog.EdPath().setEditText(c.typed);
            dialog.OkBtn().click();
        });
        EXPECT_EQ(dialog.Execute(params), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(params.Dest, QString(c.dest)) << c.typed;
            EXPECT_EQ(params.RenameMask, QString(c.renameMask)) << c.typed;
            EXPECT_TRUE(params.Move);
            EXPECT_FALSE(params.CopyTrustees);
            EXPECT_EQ(params.Attributes, -1);
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, "Destination path does not exist");
        }
    }
    // Only the history is looked at: the mask was confirmed by an earlier dialog of this test and
    // must be offered by a new one.
    TRenameDlg again(1);
    EXPECT_NE(again.EdPath().findText("*.OLD"), -1) << "the history is kept";
}

// Adds control over the owner boxes: picks says what the object picker returns, known which names
// have an id. Wire has to come before Execute, since otherwise the dialog would turn to its
// connection, which in these tests is just the number 1.
class SetFileAttrDlgTest : public CopyDialogsTest
{
protected:
    // A dialog whose object picker and name lookup are the test's.
    void Wire(TSetFileAttrDlg &Dialog)
    {
        Dialog.PickOwner = [this](nwc::ConnRef, const QString &Caption, QByteArray &Name,
                                  std::int32_t &ID, const QByteArray &, QWidget *) {
            EXPECT_EQ(Caption, "Select identifier");
            // An empty queue acts as a picker that was cancelled: false, with Name and ID left
            // untouched.
            if (picks.isEmpty())
                return false;
            const auto pick = picks.takeFirst();
            Name = pick.first;
            ID = pick.second;
            return true;
        };
        Dialog.LookupName = [this](const QString &Name) -> std::int32_t {
            // Recorded before it is answered, so that a test can also show that a name was not
            // looked up. An unknown name gives -1.
            looked << Name;
            return known.value(Name, -1);
        };
    }

    QList<std::pair<QByteArray, std::int32_t>> picks;
    QMap<QString, std::int32_t> known{{"CN=BOB.O=ORVEK", 0x0200}, {"CN=EVE.O=ORVEK", 0x0300}};
    QStringList looked;
};

TEST_F(SetFileAttrDlgTest, NothingGrayedChangesNothingAndOneBoxIsAChange)
{
    {
        TSetFileAttrDlg dialog(1);
        Wire(dialog);
        TSetFileAttrCtrl ctrl;
        OnNextDialog([&](QWidget &) {
            EXPECT_EQ(dialog.EdSource().text(), "SYS:DATA");
            EXPECT_FALSE(dialog.EdFileMask().isHidden());
            EXPECT_TRUE(dialog.IncludeSubdirsCB().isChecked());
            EXPECT_EQ(dialog.AttrBoxes().Box(abHidden).checkState(), Qt::PartiallyChecked);
            EXPECT_EQ(dialog.AttrBoxes().Note().text(), "(Grayed =  don't change)");
            dialog.EdFileMask().setEditText("*.DOC");
            dialog.OkBtn().click();
        });
        // OK was clicked, yet the result is false because the run would have nothing to do. The
        // typed mask is kept all the same, as the next dialog shows.
        EXPECT_FALSE(dialog.Execute("SYS:DATA", ctrl)) << "all grayed, nothing ticked, no names";
    }
    TSetFileAttrDlg dialog(1);
    Wire(dialog);
    EXPECT_EQ(dialog.EdFileMask().itemText(0), "*.DOC") << "the mask history is kept";
    TSetFileAttrCtrl ctrl;
    // With names given the dialog works on just these files, so the mask and the subdirectory box
    // are hidden and IncludeSubdirs has to come back false.
    ctrl.Names = {"SYS:DATA\\A.TXT", "SYS:DATA\\B.TXT"};
    OnNextDialog([&](QWidget &) {
        EXPECT_EQ(dialog.EdSource().text(), "Selected 2 file(s)");
        EXPECT_TRUE(dialog.EdFileMask().isHidden());
        EXPECT_TRUE(dialog.IncludeSubdirsCB().isHidden());
        // The pop-up's "Set All", then Read-only ticked: the inhibits follow and lock.
        dialog.AttrBoxes().PopupMenu().actions().at(1)->trigger();
        // Set All does not tick this box. It is plainly off afterwards, no longer grayed, so its
        // attribute would be cleared and not kept.
        EXPECT_EQ(dialog.AttrBoxes().Box(abImmediateCompress).checkState(), Qt::Unchecked);
        EXPECT_FALSE(dialog.AttrBoxes().Box(abRenameInhibit).isEnabled());
        EXPECT_EQ(dialog.AttrBoxes().PopupMenu().actions().size(), 3) << "with Gray All";
        // The third entry grays the boxes again and takes back Set All. The click on Archive is
        // then the only change: 0x20 is set, and just that bit is missing from KeepMask.
        dialog.AttrBoxes().PopupMenu().actions().at(2)->trigger();
        dialog.AttrBoxes().Box(abArchive).click(); // grayed -> ticked
        dialog.OkBtn().click();
    });
    ASSERT_TRUE(dialog.Execute({}, ctrl));
    EXPECT_EQ(ctrl.Change.Attributes, 0x20u);
    EXPECT_EQ(ctrl.Change.KeepMask, EditableAttributes & ~0x20u);
    EXPECT_FALSE(ctrl.Change.ChangeEntryInfo || ctrl.Change.ChangeIDs);
    EXPECT_FALSE(ctrl.IncludeSubdirs);
}

// An owner's id comes from the picker or from a lookup of the typed name when OK is clicked. The
// tag beside each name box tells which: it holds the picked id, or -1 once the text was edited,
// and the two must never be mixed up.
TEST_F(SetFileAttrDlgTest, TypedOwnerNamesAreLookedUpAndAnUnknownOneKeepsTheDialogOpen)
{
    TSetFileAttrDlg dialog(1);
    Wire(dialog);
    TSetFileAttrCtrl ctrl;
    // One pick for the creator and one for the modifier, in the order of the clicks below.
    picks = {{"CN=ADMIN.O=ORVEK", 0x0100}, {"CN=ADMIN.O=ORVEK", 0x0100}};
    OnNextDialog([&](QWidget &) {
        dialog.AdvancedBtn().click();
        EXPECT_FALSE(dialog.AdvancedPanel().isHidden());
        // The creator picked; the modifier picked, then another name typed over it.
        dialog.NameButton(TSetFileAttrDlg::obCreator).click();
        EXPECT_EQ(dialog.NameBox(TSetFileAttrDlg::obCreator).text(), "CN=ADMIN.O=ORVEK");
        EXPECT_EQ(dialog.NameTag(TSetFileAttrDlg::obCreator), 0x0100);
        dialog.NameButton(TSetFileAttrDlg::obModifier).click();
        QLineEdit &modifier = dialog.NameBox(TSetFileAttrDlg::obModifier);
        // Selected first, so that the keys replace the picked name and are not added to it.
        modifier.selectAll();
        QTest::keyClicks(&modifier, "CN=BOB.O=ORVEK");
        EXPECT_EQ(dialog.NameTag(TSetFileAttrDlg::obModifier), -1) << "any edit drops the pick";
        // A name the server does not know in the archiver box: said, and the dialog stays.
        QTest::keyClicks(&dialog.NameBox(TSetFileAttrDlg::obArchiver), "CN=NOBODY.O=ORVEK");
        // Only the time is ticked, not its date, so one half of the modification stamp must change
        // and the other stay 0.
        dialog.PickerTick(TSetFileAttrDlg::pkModifiedTime).setChecked(true);
        dialog.Picker(TSetFileAttrDlg::pkModifiedTime)
            .setDateTime(QDateTime(QDate(2001, 3, 14), QTime(15, 9, 28)));
        dialog.OkBtn().click();
        // OK looks the typed names up before it closes. BOB is known and NOBODY is not, so there
        // is one box, the focus goes to the archiver, and a second OK is needed after the
        // correction.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains("CN=NOBODY.O=ORVEK"));
        EXPECT_TRUE(dialog.isVisible());
        QLineEdit &archiver = dialog.NameBox(TSetFileAttrDlg::obArchiver);
        EXPECT_EQ(dialog.focusWidget(), &archiver);
        archiver.selectAll();
        QTest::keyClicks(&archiver, "CN=EVE.O=ORVEK");
        dialog.OkBtn().click();
    });
    ASSERT_TRUE(dialog.Execute("SYS:DATA", ctrl));
    const TFilePropChange &c = ctrl.Change;
    EXPECT_TRUE(c.ChangeEntryInfo && c.ChangeIDs);
    EXPECT_EQ(c.CreatorID, 0x0100u) << "a pick is not looked up again";
    EXPECT_EQ(c.ModifierID, 0x0200u) << "the typed name's id, not the earlier pick's";
    EXPECT_EQ(c.ArchiverID, 0x0300u);
    EXPECT_FALSE(looked.contains("CN=ADMIN.O=ORVEK"));
    // The low 16 bits hold the time in the DOS layout: hours from bit 11, minutes from bit 5,
    // seconds in steps of two. For 15:09:28 that is 15, 9 and 14.
    EXPECT_EQ(c.ModifyTime & 0xFFFF, 15u << 11 | 9u << 5 | 14u);
    EXPECT_EQ(c.ModifyDate, 0u) << "an unticked picker keeps its value";
    EXPECT_EQ(c.CreationTime, 0u);
    EXPECT_EQ(c.KeepMask, EditableAttributes) << "the boxes stayed grayed";
}

// Leaves the dialogs their own functions for directories, names and browsing, and lets a lab
// server answer them.
TEST_F(CopyDialogsTest, OnALabServerDirectoriesAndNamesAreTheServers)
{
    filemgrtest::AgentWorld lab;
    lab.world.dir("FS1", "SYS:DATA").file("FS1", "SYS:DATA\\A.TXT", "a");
    lab.Login();
    // One directory in three spellings, then the bare volume. A file does not count as a
    // directory, and a path of the local machine is looked for on its own disk.
    const struct
    {
        QString path;
        bool exists;
    } cases[] = {
        {"FS1/SYS:DATA", true},         {"SYS:DATA", true},
        {"\\\\FS1\\SYS\\DATA", true},   {"FS1/SYS:", true},
        {"FS1/SYS:DATA\\A.TXT", false}, {"FS1/SYS:MISSING", false},
        {config.path(), true},          {config.path() + "/none", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CopyDestDirExists(lab.ref, c.path), c.exists) << c.path.toStdString();

    // Not wired as in the tests above, so LookupName here is the one that asks the server.
    TSetFileAttrDlg dialog(lab.ref);
    EXPECT_GT(dialog.LookupName(filemgrtest::AgentWorld::Admin), 0);
    EXPECT_EQ(dialog.LookupName("CN=NOBODY.O=ORVEK"), -1);

    // The owner boxes' buttons open the object browser; its pick is the box's id.
    {
        // The context holds for this block only and names the container that ADMIN belongs to.
        nw::ScopedSet context(nw::SetNameContext, QByteArray("O=ORVEK"));
        TSetFileAttrDlg owners(lab.ref);
        TSetFileAttrCtrl ctrl;
        OnNextDialog([&](QWidget &) {
            // The owner dialog, once its listing is done: looked for from the dialog's own event
            // loop, never from a wait nested in a queued call, which would hold back the
            // listing's hand-overs.
            const auto ownerDialog = [] {
                auto *browser = qobject_cast<TGetOwnerDlg *>(QApplication::activeModalWidget());
                // A browser that is still listing counts as not ready, because ADMIN could not be
                // selected before the view has it.
                return browser && !browser->Browser().ObjectsView()->IsScanning() ? browser
                                                                                  : nullptr;
            };
            testsupport::whenReady([ownerDialog] { return ownerDialog() != nullptr; },
                                   [ownerDialog] {
                                       TGetOwnerDlg *browser = ownerDialog();
                                       browser->Browser().ObjectsView()->SelectByName("ADMIN");
                                       browser->findChild<QPushButton *>("OKBtn")->click();
                                   },
                                   QStringLiteral("the owner dialog with its listing done"));
            owners.AdvancedBtn().setChecked(true);
            // The click stays in the browser's modal loop until that closes, so the wait above has
            // to be queued first, and the tag can be checked as soon as the click returns.
            owners.NameButton(TSetFileAttrDlg::obArchiver).click();
            EXPECT_GT(owners.NameTag(TSetFileAttrDlg::obArchiver), 0);
            owners.OkBtn().click();
        });
        ASSERT_TRUE(owners.Execute("SYS:DATA", ctrl));
        EXPECT_EQ(ctrl.Change.ArchiverID, lab.world.idOn("FS1", filemgrtest::AgentWorld::Admin));
    }

    // The browse button of a server path picks in the server's tree, from where the box points.
    TFileCopyDlg copy(lab.ref, "FS1");
    TCopyParams params;
    params.Source = "FS1/SYS:DATA";
    params.Names = {"A.TXT"};
    params.Dest = "FS1/SYS:DATA";
    QString preselected;
    OnNextDialog([&](QWidget &) {
        // The copy dialog is still the active modal window when the wait starts, so pick may be
        // handed that one first; it then queues itself again until the picker is up. It is a
        // std::function so that it can name itself, and it lives in this frame, which the click
        // below holds until the picker has closed.
        const std::function<void(QWidget &)> pick = [&](QWidget &picker) {
            if (picker.objectName() != "SelectDestDirDlg") {
                OnNextDialog(pick);
                return;
            }
            auto *tree = picker.findChild<nw::TNWDisksView *>("DestTree");
            ASSERT_NE(tree, nullptr);
            // Read before GoToPath moves the selection, as it tells where the picker opened:
            // SYS:DATA, from FS1/SYS:DATA in the box.
            preselected = nw::OemToAnsiStr(tree->GetSelectedPath());
            tree->GoToPath("SYS:");
            picker.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        };
        OnNextDialog(pick);
        copy.BrowseBtn().click();
        EXPECT_EQ(copy.EdDestPath().currentText(), "SYS:");
        // Cancelled on purpose, since only the browse button is tried here; that is why the call
        // below returns false.
        copy.CancelBtn().click();
    });
    EXPECT_FALSE(copy.ExecuteForFiles(params, false, false));
    EXPECT_EQ(preselected, "SYS:DATA");
}

TEST_F(CopyDialogsTest, F1OpensEachDialogsTopic)
{
    int context = 0;
    // Catches the help request, so that the test sees the topic's number and no help window opens.
    const platform::ScopedSet restoreHelp(platform::setHelpHandler,
                                          [&](const QString &, int c) { context = c; });
    TConfirmCopyActionDlg confirm;
    TFileCopyDlg copy(0, "FS1");
    TSetFileAttrDlg attributes(0);
    const struct
    {
        QWidget *dialog;
        int context;
    } cases[] = {{&confirm, 62920}, {&copy, 62810}, {&attributes, 62356}};
    for (const auto &c : cases) {
        // Set back for each dialog, so that a key press which reaches no handler cannot pass with
        // the number of the dialog before.
        context = 0;
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.dialog));
        // The key goes to the child that has the focus, as a user's would, and the dialog must
        // answer for it. With no child focused the dialog gets the key itself.
        QTest::keyClick(c.dialog->focusWidget() ? c.dialog->focusWidget() : c.dialog, Qt::Key_F1);
        EXPECT_EQ(context, c.context) << c.dialog->objectName().toStdString();
        c.dialog->hide();
    }
}

// Fills each dialog with sample contents and saves a picture of it. The normal run then starts the
// same test once more at double scale.
TEST_F(CopyDialogsTest, AtHundredAndTwoHundredPercent)
{
    const bool doubled = testsupport::atDoubleScale();
    // Keeps the pictures of the two runs apart.
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    const auto take = [&](QWidget &widget, const QString &name) {
        widget.show();
        // A failed ASSERT leaves only this lambda, so the remaining dialogs still get their
        // pictures. The wait and the event round after it let the window lay itself out and paint
        // before it is saved.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QApplication::processEvents();
        const QString shot = testsupport::saveScreenshot(widget, name + suffix);
        EXPECT_FALSE(shot.isEmpty()) << name.toStdString();
        widget.hide();
    };
    TCopyProgressDlg progress;
    progress.setWindowTitle("Copy files");
    progress.show();
    progress.SetFromTo("\\\\FS1\\SYS\\USERS\\BOB\\ARCHIVE\\2001\\Quarterly report 2001 final.doc",
                       "\\\\FS2\\VOL1\\BACKUP\\USERS\\BOB\\ARCHIVE\\2001\\Quarterly report.doc");
    progress.SetFileProgress(40, 100);
    progress.SetTotalProgress(65);
    progress.Apply();
    take(progress, QStringLiteral("CopyProgressDlg"));
    progress.SetScanDir("FS1/SYS:USERS\\BOB\\ARCHIVE\\2001");
    // The picture before hid the dialog, so it is shown again before the page is changed.
    progress.show();
    progress.ShowScanPage();
    take(progress, QStringLiteral("CopyProgressDlg-scan"));

    TConfirmCopyActionDlg confirm;
    confirm.MsgLabel().setText(
        "File is marked as read-only or is transactional.\nDo you want to overwrite it?");
    confirm.PathLabel().setText("\\\\FS2\\VOL1\\BACKUP\\USERS\\BOB\\Quarterly report 2001.doc");
    // Ask is not called here, so the button that it would hide for an overwrite question is hidden
    // by hand.
    confirm.RetryBtn().hide();
    take(confirm, QStringLiteral("ConfirmCopyActionDlg"));

    TCopyParams params;
    params.Source = "FS1/SYS:USERS\\BOB";
    params.Names = {"A.DOC", "B.DOC", "C.DOC"};
    params.Dest = "FS2/VOL1:BACKUP\\USERS\\BOB";
    TFileCopyDlg files(0, "FS1");
    // The Prepare calls fill a dialog without running it, so it can be shown and saved with no
    // modal loop to answer.
    files.PrepareForFiles(params, false, false);
    files.SetAttrCB().setChecked(true);
    files.AttrBoxes().Box(abReadOnly).click();
    take(files, QStringLiteral("FileCopyDlg-files"));
    params.Source = "FS1/SYS:USERS\\BOB\\ARCHIVE";
    params.Dest = "\\BACKUP";
    TFileCopyDlg dir(0, "FS1");
    dir.PrepareForDir(params, true);
    dir.SetAttrCB().setChecked(true);
    take(dir, QStringLiteral("FileCopyDlg-dir"));

    TRenameDlg rename(0);
    rename.EdPath().setEditText("Quarterly report 2001.doc");
    take(rename, QStringLiteral("RenameDlg"));

    TSetFileAttrDlg attributes(0);
    attributes.AdvancedBtn().setChecked(true);
    attributes.Prepare("SYS:USERS\\BOB\\ARCHIVE", TSetFileAttrCtrl());
    attributes.AttrBoxes().Box(abArchive).click();
    attributes.PickerTick(TSetFileAttrDlg::pkModifiedDate).setChecked(true);
    attributes.NameBox(TSetFileAttrDlg::obCreator).setText("CN=ADMIN.O=ORVEK");
    take(attributes, QStringLiteral("SetFileAttrDlg"));

    // Only the run at normal scale starts the second one; without this condition each run would
    // start another.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
