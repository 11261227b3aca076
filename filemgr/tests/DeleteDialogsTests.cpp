// The delete engine's dialogs as a user meets them: the question with its "Apply to all" box,
// kept as the last question left it, Escape as Ignore and a closed window as no answer; the
// confirmation of a directory delete with its advanced options, which never apply out of sight, and
// its history, kept only by OK; the progress dialog that runs the operation, stops it between items
// and hands on what it raised; the result; and pictures of each at 100% and 200%.
#include "filemgr/DeleteDialogs.h"
#include "filemgr/uConfirmPurgeDlg.h"
#include "filemgr/uFileAttrProgressDlg.h"
#include "filemgr/uProgressDlg.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace filemgr;

namespace {

// Each test gets an empty temporary directory as its configuration, so a mask or panel state
// stored by one dialog is found by the next dialog of the same test and by no other test.
class DeleteDialogsTest : public ::testing::Test
{
protected:
    // The old value is read in the initialiser list, before the body overwrites the variable; the
    // other way round the destructor would restore the temporary path.
    DeleteDialogsTest() : savedConfig(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so the variable has left the temporary
    // directory by the time QTemporaryDir removes it.
    ~DeleteDialogsTest() override { qputenv("NODEWARDEN_CONFIG", savedConfig); }

    // Runs Act on the dialog that comes up next, once it shows.
    static void OnNextDialog(const std::function<void(QWidget &)> &Act)
    {
        // Must be called before the modal call it serves: Ask blocks in its own event loop, and
        // the wait is answered from inside that loop. Act is captured by value because this
        // function returns long before it runs; whatever Act itself captures by reference must
        // outlive the dialog.
        testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                               [Act] { Act(*QApplication::activeModalWidget()); },
                               QStringLiteral("the next dialog"));
    }

    QTemporaryDir config;
    QByteArray savedConfig;
};

TEST_F(DeleteDialogsTest, TheApplyToAllBoxKeepsItsStateFromOneQuestionToTheNext)
{
    // One object serves all five questions, because the state of the box lives in it and passes
    // from one Ask to the next.
    TConfirmActionDlg dialog;
    bool all = false;
    OnNextDialog([&](QWidget &) {
        // The third argument of Ask chooses the buttons: false shows OK and hides Retry, true does
        // the reverse.
        EXPECT_TRUE(dialog.OkBtn().isVisible());
        EXPECT_FALSE(dialog.RetryBtn().isVisible());
        EXPECT_EQ(dialog.MsgLabel().text(), "Unable to delelete \"read-only\" file");
        EXPECT_FALSE(dialog.SaveResultCB().isChecked()) << "the operation's first question";
        // Ticked before the click, because the click ends Ask, and Ask reports the box through its
        // last argument on the way out.
        dialog.SaveResultCB().setChecked(true);
        dialog.IgnoreBtn().click();
    });
    EXPECT_EQ(dialog.Ask("Unable to delelete \"read-only\" file", "SYS:T\\A.TXT", false, all),
              TActionAnswer::Ignore);
    EXPECT_TRUE(all);

    // The next question, of another kind, finds the box still ticked; Escape is Ignore.
    OnNextDialog([&](QWidget &) {
        EXPECT_TRUE(dialog.SaveResultCB().isChecked());
        EXPECT_TRUE(dialog.RetryBtn().isVisible());
        EXPECT_FALSE(dialog.OkBtn().isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Ask("Unable to delete file because file is in use", "SYS:T\\B.TXT", true, all),
              TActionAnswer::Ignore);
    EXPECT_TRUE(all);

    // Unticked, it stays unticked for the question after.
    OnNextDialog([&](QWidget &) {
        dialog.SaveResultCB().setChecked(false);
        dialog.IgnoreBtn().click();
    });
    // The answer is Ignore as before and is not looked at again; what counts is that the cleared
    // box turns all from true back to false.
    dialog.Ask("Unable to delete file because file is in use", "SYS:T\\C.TXT", true, all);
    EXPECT_FALSE(all);

    // Closing the window is no answer: the operation stops.
    OnNextDialog([&](QWidget &) {
        EXPECT_FALSE(dialog.SaveResultCB().isChecked());
        dialog.close();
    });
    EXPECT_EQ(dialog.Ask("Error deleting file: 89A8", "SYS:T\\C.TXT", true, all),
              TActionAnswer::Cancel);
    OnNextDialog([&](QWidget &) { dialog.RetryBtn().click(); });
    EXPECT_EQ(dialog.Ask("Error deleting file: 89A8", "SYS:T\\C.TXT", true, all),
              TActionAnswer::Retry);
}

TEST_F(DeleteDialogsTest, AdvancedOptionsApplyOnlyInSightAndOKKeepsTheMask)
{
    {
        TConfirmDelDlg dialog("SYS:T");
        // With an empty configuration the panel starts closed, so the first click on the button
        // opens it; later clicks depend on this starting state.
        EXPECT_FALSE(dialog.AdvancedShown());
        dialog.AdvancedBtn().click();
        dialog.DeleteReadOnlyCB().setChecked(true);
        dialog.SkipReadOnlyCB().setChecked(true);
        EXPECT_FALSE(dialog.DeleteReadOnlyCB().isChecked()) << "the read-only boxes exclude";
        dialog.FilesOnlyCB().setChecked(true);
        EXPECT_FALSE(dialog.FileTypesCombo().isHidden());
        // 300 characters go in and FillCtrl hands on 255, so a longer mask is cut rather than
        // refused.
        dialog.FileTypesCombo().setEditText(QString(300, u'x'));
        TDeleteCtrl ctrl;
        dialog.FillCtrl(ctrl);
        EXPECT_TRUE(ctrl.FilesOnly && ctrl.SkipReadOnly && ctrl.ShowStatus);
        EXPECT_EQ(ctrl.Mask.size(), 255);

        // Hidden, the options go, and never apply.
        dialog.AdvancedBtn().click();
        // The same ctrl is filled a second time on purpose: its flags are still true and its mask
        // still 255 characters, so FillCtrl has to write the plain values and not merely leave the
        // hidden options out.
        dialog.FillCtrl(ctrl);
        EXPECT_FALSE(ctrl.FilesOnly || ctrl.SkipReadOnly || ctrl.ShowStatus);
        EXPECT_EQ(ctrl.Mask, "*.*");
        dialog.AdvancedBtn().click();
        // Reopening the panel shows that hiding it cleared the boxes themselves, not only their
        // effect on FillCtrl.
        EXPECT_FALSE(dialog.SkipReadOnlyCB().isChecked());
        dialog.FilesOnlyCB().setChecked(true);
        dialog.FileTypesCombo().setEditText("*.OLD");
        // Rejected with the panel open and a new mask typed, which separates the two kinds of
        // memory checked in the next block.
        dialog.reject();
    }
    {
        // Cancel kept the panel's state but no new mask.
        TConfirmDelDlg dialog("SYS:T");
        EXPECT_TRUE(dialog.AdvancedShown());
        // findText gives -1 for a text that is not in the list, so the mask typed before the
        // cancel was not stored.
        EXPECT_EQ(dialog.FileTypesCombo().findText("*.OLD"), -1);
        dialog.FilesOnlyCB().setChecked(true);
        dialog.FileTypesCombo().setEditText("*.OLD");
        dialog.accept();
    }
    TConfirmDelDlg dialog("SYS:T");
    // An accepted mask comes back as the first entry of the history.
    EXPECT_EQ(dialog.FileTypesCombo().itemText(0), "*.OLD");
    EXPECT_FALSE(dialog.FilesOnlyCB().isChecked()) << "the boxes start clear";
}

TEST_F(DeleteDialogsTest, TheProgressDialogRunsStopsAndPassesOnFailures)
{
    int items = 0;
    RunWithProgress("Deleting", [&](TProgressDlg &dialog) {
        EXPECT_FALSE(OnMainThread()) << "the work runs on a worker";
        // Widgets belong to the main thread, so the worker goes through RunOnMainThread for every
        // look at the window and for the click below.
        RunOnMainThread([&] { EXPECT_TRUE(dialog.isVisible()); });
        EXPECT_FALSE(dialog.Aborted());
        for (; items < 1000 && !dialog.Aborted(); ++items) {
            // The click comes during the pass with items at 3. That pass still finishes and raises
            // items to 4, and only then does the loop condition see the abort, so an item already
            // begun is completed.
            if (items == 3)
                RunOnMainThread([&] { dialog.AbortButton().click(); });
            dialog.ProcessMessages();
        }
    });
    EXPECT_EQ(items, 4) << "stopped between two items";

    // Texts reach the window once, then not again before the interval is over.
    TProgressDlg dialog;
    // SetProgressText only stores the text; ProcessMessages carries it to the label, at once the
    // first time.
    dialog.SetProgressText("SYS:ONE");
    dialog.ProcessMessages();
    EXPECT_EQ(dialog.ProgressLabel().text(), "SYS:ONE");
    // This second text falls inside the update interval, so ProcessMessages leaves the label at
    // SYS:ONE and keeps the new text and position pending.
    dialog.SetProgressText("SYS:TWO");
    dialog.SetPosition(50);
    dialog.ProcessMessages();
    EXPECT_EQ(dialog.ProgressLabel().text(), "SYS:ONE");
    // Close writes what is pending without waiting for the interval, so the last text and the 50
    // are not lost.
    dialog.Close();
    EXPECT_EQ(dialog.ProgressLabel().text(), "SYS:TWO");
    EXPECT_EQ(dialog.Bar().value(), 50);

    // The exception is thrown on the worker and must arrive in the calling thread with its type
    // kept.
    EXPECT_THROW(
        RunWithProgress("Deleting", [](TProgressDlg &) { throw std::runtime_error("broken"); }),
        std::runtime_error);
    // A progress window left modal after the throw would block the rest of the application.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DeleteDialogsTest, PurgeFiltersApplyOnlyInSightAndPurgeKeepsTheMask)
{
    {
        TConfirmPurgeDlg dialog("SYS:T");
        EXPECT_EQ(dialog.PurgeMask().currentText(), "*");
        dialog.AdvancedBtn().click();
        dialog.OlderThanBox().setValue(7);
        dialog.OwnedBy().setText(".CN=BOB.O=ORVEK");
        EXPECT_EQ(dialog.OlderThan(), 7);
        EXPECT_EQ(dialog.Owner(), QByteArray("CN=BOB.O=ORVEK")) << "without its leading dot";
        dialog.AdvancedBtn().click();
        // The getters, not only the widgets, follow the panel: once hidden, 7 days becomes 0 and
        // the owner becomes empty.
        EXPECT_EQ(dialog.OlderThan(), 0);
        EXPECT_TRUE(dialog.Owner().isEmpty());
        dialog.PurgeMask().setEditText("*.OLD");
        dialog.reject();
    }
    {
        TConfirmPurgeDlg dialog("SYS:T");
        EXPECT_EQ(dialog.PurgeMask().findText("*.OLD"), -1) << "Cancel keeps nothing";
        dialog.PurgeMask().setEditText("*.OLD");
        dialog.SubdirectoriesCB().setChecked(true);
        dialog.accept();
    }
    TConfirmPurgeDlg dialog("SYS:T");
    // Shown without a modal loop, so that the test can look at the focus itself; focus is settled
    // only when the window is active.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Opened, the default button has the focus: Enter purges, Escape cancels.
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    // Fatal, because the next line dereferences the pointer, which is null when the focus is on no
    // widget or on one that is not a push button.
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isDefault());
    EXPECT_EQ(dialog.PurgeMask().itemText(0), "*.OLD");
    EXPECT_EQ(dialog.Mask(), QByteArray("*.OLD"));
    // Accepting keeps the subdirectories box along with the mask, unlike the boxes of the delete
    // dialog, which start clear.
    EXPECT_TRUE(dialog.IncludeSubdirectories());
}

TEST_F(DeleteDialogsTest, TheAttributeProgressRunsAndCancels)
{
    TFileAttrProgressDlg dialog;
    int files = 0;
    // Execute returns a dialog result: Cancel gives Rejected even though the work function came
    // back normally.
    const int result = dialog.Execute([&](TFileAttrProgressDlg &progress) {
        progress.ShowPath("SYS:USERS\\BOB");
        for (; files < 100 && !progress.Cancelled(); ++files) {
            // The count is shown before the loop raises it. Passes 0, 1 and 2 run, Cancel is
            // clicked in the last, and the loop ends with files at 3 while the label still says 2.
            progress.ShowCounters(files, 0);
            if (files == 2)
                RunOnMainThread([&] { progress.CancelButton().click(); });
            progress.ProcessMessages();
        }
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(dialog.ChangedLabel().text(), "2");
    EXPECT_EQ(dialog.PathLabel().text(), "SYS:USERS\\BOB");
}

TEST_F(DeleteDialogsTest, AtHundredAndTwoHundredPercent)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    // An ASSERT inside the lambda leaves only the lambda, so one window that is never exposed does
    // not keep the others from being pictured.
    const auto take = [&](QWidget &widget, const QString &name) {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        const QString shot = testsupport::saveScreenshot(widget, name + suffix);
        EXPECT_FALSE(shot.isEmpty()) << name.toStdString();
        widget.hide();
    };
    TConfirmActionDlg question;
    // The labels are filled by hand because Ask would block until somebody answered.
    question.MsgLabel().setText("Unable to delete file because file is in use");
    question.PathLabel().setText("SYS:USERS\\BOB\\Quarterly report 2001.doc");
    // Leaves the buttons as a question with Retry has them.
    question.OkBtn().hide();
    take(question, QStringLiteral("ConfirmActionDlg"));
    TConfirmDelDlg confirm("SYS:USERS\\BOB");
    confirm.SetAdvancedShown(true);
    confirm.FilesOnlyCB().setChecked(true);
    take(confirm, QStringLiteral("ConfirmDelDlg"));
    TDeleteCtrl done;
    done.DeletedDirs = 12;
    done.SkippedDirs = 2;
    done.DeletedFiles = 348;
    done.SkippedFiles = 3;
    TDirDelStatusDlg status(done);
    take(status, QStringLiteral("DirDelStatusDlg"));
    TConfirmPurgeDlg purge("SYS:USERS\\BOB");
    purge.SetAdvancedShown(true);
    purge.OlderThanBox().setValue(7);
    take(purge, QStringLiteral("ConfirmPurgeDlg"));
    TFileAttrProgressDlg attributes;
    attributes.ShowPath("SYS:USERS\\BOB\\ARCHIVE\\2001\\Quarterly report.doc");
    attributes.ShowCounters(348, 1);
    take(attributes, QStringLiteral("FileAttrProgressDlg"));
    TProgressDlg progress;
    progress.setWindowTitle("Deleting directory");
    progress.ShowInfo();
    progress.SetProgressText("SYS:USERS\\BOB\\ARCHIVE\\2001");
    progress.SetInfoText(DeleteCountersText(done));
    // Flushes the stored texts into the labels, so that the picture does not depend on the update
    // interval.
    progress.Close();
    take(progress, QStringLiteral("ProgressDlg"));

    // The normal run starts this same test again at double scale; the check keeps that second run
    // from starting another.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
