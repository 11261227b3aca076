// The login dialog on the offscreen platform.
#include "lab/widgets/LoginDialog.h"

#include "LabTestUtil.h"
#include "lab/widgets/DialogLoginUi.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

// Drives the login dialog through its widgets, first as a plain window and then through the modal
// showLogin, against a world with one tree, one server and one user. Helpers find the child
// widgets by object name, fill them in and press OK; the tests then compare what the dialog shows
// with the lab's identity and connections. Since showLogin returns only when its dialog is gone,
// those tests queue their clicks on a zero timer first, and the callback runs inside the dialog's
// own event loop.
struct Office : LabWorld
{
    Office()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "nodewarden");
        server("FS1", 5, 0, "ORVEK");
    }
};

// The object names are the contract with the dialog: findChild searches all descendants and gives
// null for a name or widget type that doesn't match.
QLineEdit *field(QDialog &d, const char *name)
{
    return d.findChild<QLineEdit *>(QString::fromLatin1(name));
}

QComboBox *combo(QDialog &d, const char *name)
{
    return d.findChild<QComboBox *>(QString::fromLatin1(name));
}

// The ASSERT leaves only this helper, so a caller goes on with its next line even when there is no
// button box.
void clickOk(QDialog &d)
{
    auto *buttons = d.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

TEST(LabLoginDialog, WrongPasswordKeepsItOpenWithTheReasonThenTheRightOneLogsIn)
{
    Office w;
    lab::widgets::LoginDialog dialog(w.lab());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Log In to the Network"));
    ASSERT_NE(field(dialog, "user"), nullptr);
    EXPECT_EQ(field(dialog, "password")->echoMode(), QLineEdit::Password);
    EXPECT_GE(combo(dialog, "tree")->findText("ORVEK"), 0);
    EXPECT_GE(combo(dialog, "server")->findText("FS1"), 0);

    QTest::keyClicks(field(dialog, "user"), "ADMIN");
    QTest::keyClicks(field(dialog, "password"), "guess");
    combo(dialog, "tree")->setCurrentText("ORVEK");
    combo(dialog, "server")->setCurrentText("FS1");
    clickOk(dialog);
    auto *error = dialog.findChild<QLabel *>(QStringLiteral("error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(error->isVisible());
    // The expected text comes from the dialog itself, so this checks which completion code is
    // reported and not its wording.
    EXPECT_EQ(error->text(), dialog.errorText(NdsFailedAuthentication));
    EXPECT_FALSE(w.lab().identity().has_value());
    EXPECT_FALSE(testsupport::saveScreenshot(dialog, QStringLiteral("login-dialog")).isEmpty());

    // keyClicks types into what the field already holds; with the first attempt still there the
    // password would read "guessnodewarden".
    field(dialog, "password")->clear();
    QTest::keyClicks(field(dialog, "password"), "nodewarden");
    clickOk(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(w.lab().identity().has_value());
    EXPECT_EQ(w.lab().identity()->user, QStringLiteral("CN=ADMIN.O=ORVEK"));
    // A single connection shows that the refused attempt left none behind beside the one that
    // logged in.
    EXPECT_EQ(w.lab().connections().size(), 1);
    EXPECT_EQ(dialog.connRef(), w.lab().connections()[0].ref);
}

TEST(LabDialogLoginUi, ShowsThePrefilledDialogModallyAndRefusesASecondOne)
{
    Office w;
    lab::widgets::DialogLoginUi ui(w.lab());
    nwc::LoginFields fields;
    fields.user = "ADMIN";
    fields.tree = "ORVEK";
    fields.server = "FS1";

    // Set inside the callback and read after showLogin returns; it stays -1 if the callback stops
    // at its ASSERT.
    int second = -1;
    // Must be queued before showLogin, which blocks until the dialog closes. The captures by
    // reference hold because the callback runs while this test is still inside that call.
    QTimer::singleShot(0, [&] {
        lab::widgets::LoginDialog *d = ui.openDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(field(*d, "user")->text(), QStringLiteral("ADMIN"));
        EXPECT_EQ(combo(*d, "server")->currentText(), QStringLiteral("FS1"));
        // A nested call while the first dialog is up has to return at once with its own code and
        // leave that dialog usable for the typing and click below.
        second = ui.showLogin(nullptr);
        ui.bringLoginToFront();
        QTest::keyClicks(field(*d, "password"), "nodewarden");
        clickOk(*d);
    });
    EXPECT_EQ(ui.showLogin(&fields), 0);
    EXPECT_EQ(second, nwc::LoginAlreadyOpen);
    EXPECT_EQ(ui.openDialog(), nullptr);
    EXPECT_TRUE(w.lab().identity().has_value());
}

QLabel *errorLabel(QDialog &d)
{
    return d.findChild<QLabel *>(QStringLiteral("error"));
}

// Replaces the texts instead of typing into them, so it can be called again after a failed
// attempt. On a combo box that isn't editable, setCurrentText picks only an entry already in the
// list and otherwise changes nothing.
void fillIn(QDialog &d, const char *password)
{
    field(d, "user")->setText(QStringLiteral("ADMIN"));
    field(d, "password")->setText(QString::fromUtf8(password));
    combo(d, "tree")->setCurrentText(QStringLiteral("ORVEK"));
    combo(d, "server")->setCurrentText(QStringLiteral("FS1"));
}

TEST(LabLoginDialog, ALabThatCannotBeReadLeavesTheListsEmptyAndSaysWhy)
{
    Office w;
    // The table goes before the dialog is made, so the dialog meets the failure while filling its
    // lists.
    labtest::loseTable(w, "servers");
    lab::widgets::LoginDialog dialog(w.lab());
    dialog.show();
    EXPECT_EQ(combo(dialog, "tree")->count(), 1); // the empty entry only
    EXPECT_EQ(combo(dialog, "server")->count(), 1);
    ASSERT_NE(errorLabel(dialog), nullptr);
    EXPECT_TRUE(errorLabel(dialog)->isVisible());
    EXPECT_TRUE(errorLabel(dialog)->text().startsWith(
        QStringLiteral("The trees and servers could not be read (")))
        << errorLabel(dialog)->text().toStdString();
    EXPECT_FALSE(testsupport::saveScreenshot(dialog, QStringLiteral("login-dialog-lab-unreadable"))
                     .isEmpty());

    // OK reads the lab again, and fails the same way without leaving the dialog.
    fillIn(dialog, "nodewarden");
    clickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(errorLabel(dialog)->text().startsWith(QStringLiteral("The login failed (")));
}

TEST(LabLoginDialog, ALabLockedByAnotherProgramIsAFailedLoginUntilItIsFree)
{
    Office w;
    lab::widgets::LoginDialog dialog(w.lab());
    dialog.show();
    EXPECT_FALSE(errorLabel(dialog)->isVisible());
    fillIn(dialog, "nodewarden");
    {
        // Taken only after the dialog is up and filled in, so that the login is what meets the
        // lock. The lock also cuts the lab's busy timeout to 1 ms, which keeps the click from
        // waiting; the end of this scope rolls back and frees the lab.
        labtest::WriteLock lock(w);
        clickOk(dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(errorLabel(dialog)->text().startsWith(QStringLiteral("The login failed (")))
            << errorLabel(dialog)->text().toStdString();
        EXPECT_FALSE(w.lab().identity().has_value());
    }
    // Sets every field again, so the second attempt doesn't depend on what the failed one left in
    // them.
    fillIn(dialog, "nodewarden");
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(w.lab().identity().has_value());
}

TEST(LabDialogLoginUi, AParentClosedUnderTheDialogCancelsIt)
{
    Office w;
    // On the heap because the callback deletes it while showLogin is still running.
    auto *parent = new QWidget;
    lab::widgets::DialogLoginUi ui(w.lab(), parent);
    QTimer::singleShot(0, [&] {
        EXPECT_NE(ui.openDialog(), nullptr);
        delete parent; // takes the dialog with it while exec() runs
    });
    EXPECT_EQ(ui.showLogin(nullptr), nwc::LoginCancelled);
    // After the parent has destroyed the dialog, the pointer held for it must read as null and not
    // dangle.
    EXPECT_EQ(ui.openDialog(), nullptr);
    EXPECT_TRUE(w.lab().connections().isEmpty());
}

TEST(LabDialogLoginUi, ALabThatFailsIsACancelledLoginNotAnException)
{
    Office w;
    labtest::loseTable(w, "servers");
    lab::widgets::DialogLoginUi ui(w.lab());
    QTimer::singleShot(0, [&] {
        lab::widgets::LoginDialog *d = ui.openDialog();
        if (!d)
            return;
        fillIn(*d, "nodewarden");
        clickOk(*d);
        EXPECT_TRUE(d->isVisible());
        // The failed login keeps the dialog open, so without this reject showLogin would not
        // return.
        d->reject();
    });
    nwc::LoginFields fields;
    fields.user = "ADMIN";
    EXPECT_EQ(ui.showLogin(&fields), nwc::LoginCancelled);
    EXPECT_EQ(ui.openDialog(), nullptr);
}

TEST(LabDialogLoginUi, CancelAnswersCancelled)
{
    Office w;
    lab::widgets::DialogLoginUi ui(w.lab());
    QTimer::singleShot(0, [&] { ui.openDialog()->reject(); });
    EXPECT_EQ(ui.showLogin(nullptr), nwc::LoginCancelled);
    // Cancelling must leave no connection behind, not even one that isn't logged in.
    EXPECT_TRUE(w.lab().connections().isEmpty());
}

} // namespace
