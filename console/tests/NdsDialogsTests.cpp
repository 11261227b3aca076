// The console's small dialogs as the user meets them: the find dialog's history across runs and
// its "Find" only for a text, the password coming back, the context dialog's box following the
// tree, and the bindery-context dialog keeping the server's order.

#include "console/tests/OptionsWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uFindDlg.h"
#include "console/uPasswdDlg.h"
#include "console/uSetBindCtxDlg.h"
#include "console/uSetCx.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/ExThreads.h"
#include "nw/NwClient.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWObjectsTree.h"
#include "platform/FormState.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <functional>
#include <gtest/gtest.h>

namespace {

using console::testing::WhenShown;

using namespace console;
using console::testing::TIsolatedStore;

class NdsDialogs : public ::testing::Test
{
protected:
    // Holds what the dialogs save. Dialogs of one test share it, so a second one sees the first
    // one's entries, while the next test starts with an empty history. As a member of the base
    // class it also outlives the dialog of the derived fixture.
    TIsolatedStore store;
};

TEST_F(NdsDialogs, FindIsOfferedOnlyForATextAndTheHistoryOutlivesTheDialog)
{
    // The repeated text moves to the front and is not listed twice: alpha, then beta and alpha,
    // then alpha and beta.
    for (const char *text : {"alpha", "beta", "alpha"}) {
        // Has to be set up before the call of Ask, which returns only once the dialog is closed;
        // the lambda runs while it is open and closes it.
        WhenShown<TFindDlg>([text](TFindDlg &Dialog) {
            // Emptied first, so that a text already in the box cannot enable the button or mix
            // with the typed one.
            Dialog.TextToFind->setEditText(QString());
            EXPECT_FALSE(Dialog.OKBtn->isEnabled());
            QTest::keyClicks(Dialog.TextToFind->lineEdit(), QLatin1String(text));
            EXPECT_TRUE(Dialog.OKBtn->isEnabled());
            Dialog.OKBtn->click();
        });
        EXPECT_EQ(TFindDlg::Ask(nullptr), std::optional<QString>(QLatin1String(text)));
    }
    // A new dialog, as the next run of the program would make it.
    TFindDlg dialog;
    EXPECT_EQ(dialog.History(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(platform::FormState(TFindDlg::Section()).readList("TextToFind.Items"),
              (QStringList{"alpha", "beta"}));
    EXPECT_EQ(dialog.TextToFind->lineEdit()->maxLength(), 300);
    EXPECT_EQ(dialog.TextToFind->maxVisibleItems(), 10);
    EXPECT_EQ(dialog.windowTitle(), "Find");
}

TEST_F(NdsDialogs, FindCancelledAnswersNothingAndAddsNothing)
{
    WhenShown<TFindDlg>([](TFindDlg &Dialog) {
        EXPECT_EQ(Dialog.TextToFind->currentText(), "preset");
        EXPECT_TRUE(Dialog.OKBtn->isEnabled());
        Dialog.CancelBtn->click();
    });
    EXPECT_EQ(TFindDlg::Ask(nullptr, "preset"), std::nullopt);
    // Asks a new dialog, which would show the text if the cancelled one had saved it.
    EXPECT_TRUE(TFindDlg().History().isEmpty());
}

TEST_F(NdsDialogs, ThePasswordTypedComesBackUnseen)
{
    WhenShown<TPasswordDlg>([](TPasswordDlg &Dialog) {
        EXPECT_EQ(Dialog.Password->echoMode(), QLineEdit::Password);
        // The ampersand only marks the shortcut key in the label, so it is taken out before
        // comparing.
        EXPECT_EQ(Dialog.lbPassword->text().remove('&'), "Enter password for REMOTE.NLM:");
        QTest::keyClicks(Dialog.Password, "s3cret");
        Dialog.OKBtn->click();
    });
    EXPECT_EQ(TPasswordDlg::Ask(nullptr), std::optional<QString>("s3cret"));
    WhenShown<TPasswordDlg>([](TPasswordDlg &Dialog) { Dialog.CancelBtn->click(); });
    // Cancelling gives no value at all, which a caller can tell from an empty password.
    EXPECT_EQ(TPasswordDlg::Ask(nullptr), std::nullopt);
}

// Builds a node by hand, so that the tree can be tested without a server. A null Parent makes a
// top-level node; either way the tree takes ownership. The kind is stored under the role defined
// by the objects tree.
QTreeWidgetItem *Node(QTreeWidget &Tree, QTreeWidgetItem *Parent, const QString &Text, int Kind)
{
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(&Tree);
    node->setText(0, Text);
    node->setData(0, nw::TNWObjectsTree::KindRole, Kind);
    return node;
}

TEST_F(NdsDialogs, TheContextBoxFollowsTheTreeAndKeepsItsHistory)
{
    {
        // The block ends this dialog before the next one is made, so the entry found there can
        // only come from the saved history.
        TSetCxDlg dialog;
        QTreeWidgetItem *root = Node(*dialog.NWObjectsTree1, nullptr, "[Root]", 1);
        Node(*dialog.NWObjectsTree1, root, "ORVEK", 2);
        dialog.NWObjectsTree1->setCurrentItem(root);
        EXPECT_EQ(dialog.ContextCombo->currentText(), "[Root]");
        // The text is typed over what the tree had put into the box, and the typed text is what
        // the dialog returns.
        WhenShown<TSetCxDlg>([](TSetCxDlg &Dialog) {
            Dialog.ContextCombo->setEditText("OU=SALES.O=ORVEK");
            Dialog.OKBtn->click();
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.Context(), "OU=SALES.O=ORVEK");
    }
    TSetCxDlg again;
    ASSERT_GE(again.ContextCombo->count(), 1);
    EXPECT_EQ(again.ContextCombo->itemText(0), "OU=SALES.O=ORVEK");
    EXPECT_EQ(again.windowTitle(), "Change NDS context");
}

// The dialog over FS1's containers, every node open, as the console fills it: O=ORVEK with HQ,
// LAB and SALES (in that order), and C=FI.
class BinderyContextDialog : public NdsDialogs
{
protected:
    BinderyContextDialog()
    {
        dialog.NWObjects->SetConnRef(
            world.login("FS1", "CN=ADMIN.O=ORVEK", lab::network::DefaultAdminPassword));
        // Opens one node per pass and starts again, because opening a node can change the tree
        // under the iterator. The loop ends with a pass that finds no closed node with children.
        for (bool opened = true; opened;) {
            opened = false;
            for (QTreeWidgetItemIterator it(dialog.NWObjects); *it; ++it)
                if (!(*it)->isExpanded() && (*it)->childCount() > 0) {
                    dialog.NWObjects->ExpandNode(*it);
                    opened = true;
                    break;
                }
        }
    }

    // Without a case-sensitive flag the match ignores case, so "LAB" finds a node shown as "Lab".
    // If nothing matches, value(0) gives a null pointer.
    QTreeWidgetItem *Item(const QString &Text)
    {
        return dialog.NWObjects->findItems(Text, Qt::MatchFixedString | Qt::MatchRecursive)
            .value(0);
    }

    // The order of these members matters: the scope needs the world's client, and the dialog is
    // destroyed first, while both are still there.
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    nw::ClientInterfaceScope scope{world.client()};
    TSetBindCtxDlg dialog;
};

TEST_F(BinderyContextDialog, AnOKWithoutChangesKeepsTheServersOrder)
{
    ASSERT_NE(Item("SALES"), nullptr);
    WhenShown<TSetBindCtxDlg>([](TSetBindCtxDlg &Dialog) { Dialog.OKBtn->click(); });
    QString result;
    dialog.Execute("OU=SALES.O=ORVEK;OU=HQ.O=ORVEK;", result);
    EXPECT_EQ(result, "OU=SALES.O=ORVEK;OU=HQ.O=ORVEK;");
    EXPECT_EQ(Item("SALES")->checkState(0), Qt::Checked);
    EXPECT_EQ(Item("HQ")->checkState(0), Qt::Checked);
    EXPECT_EQ(Item("LAB")->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(dialog.CB_SaveInAutoexec->isChecked());
}

TEST_F(BinderyContextDialog, ATickAddsAtTheEndAndAnUntickTakesOut)
{
    dialog.SetCurrent("OU=SALES.O=ORVEK;OU=HQ.O=ORVEK;");
    Item("LAB")->setCheckState(0, Qt::Checked);
    // Entries already in the list keep their spelling, while a newly ticked container is written
    // the way the tree names it.
    EXPECT_EQ(dialog.Text(), "OU=SALES.O=ORVEK;OU=HQ.O=ORVEK;Lab.Orvek;");
    Item("SALES")->setCheckState(0, Qt::Unchecked);
    // Unticking takes out "OU=SALES.O=ORVEK" although the node's own name is spelled differently.
    EXPECT_EQ(dialog.Text(), "OU=HQ.O=ORVEK;Lab.Orvek;");
}

TEST_F(BinderyContextDialog, AContainerTheTreeDoesNotShowStaysInItsPlace)
{
    // A container gone from the tree, or written so that no node matches it, cannot be
    // unticked: an OK must not drop it from the server's context.
    dialog.SetCurrent("OU=GONE.O=ORVEK;OU=HQ.O=ORVEK;");
    EXPECT_EQ(dialog.Text(), "OU=GONE.O=ORVEK;OU=HQ.O=ORVEK;");
    Item("HQ")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(dialog.Text(), "OU=GONE.O=ORVEK;");
}

TEST_F(BinderyContextDialog, TwoTickedFromNothingComeInReverseTreeOrderAndCancelAborts)
{
    WhenShown<TSetBindCtxDlg>([](TSetBindCtxDlg &Dialog) {
        // The lambda gets only the shown dialog and captures no fixture, so it needs a lookup of
        // its own.
        const auto item = [&](const char *Text) {
            return Dialog.NWObjects
                ->findItems(QLatin1String(Text), Qt::MatchFixedString | Qt::MatchRecursive)
                .value(0);
        };
        item("HQ")->setCheckState(0, Qt::Checked);
        item("SALES")->setCheckState(0, Qt::Checked);
        // HQ stands above SALES in the tree and was ticked first, yet it comes last.
        EXPECT_EQ(Dialog.Text(), "Sales.Orvek;Hq.Orvek;");
        Dialog.CancelBtn->click();
    });
    QString result = "untouched";
    // Cancelling leaves through an exception, so the caller's string must still hold its old
    // value.
    EXPECT_THROW(dialog.Execute("", result), nw::EAbort);
    EXPECT_EQ(result, "untouched");
}

} // namespace
