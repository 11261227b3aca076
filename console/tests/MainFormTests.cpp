// The main window on lab worlds: which view a server gets, the page host, the speeds restored,
// the connection bar and what the window keeps in the registry store.

#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uAttachDlg.h"
#include "console/uInstallNLMForm.h"
#include "console/uSetCx.h"
#include "console/uSetings.h"
#include "nw/NdsBrowse.h"
#include "nw/uNDS.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/ExCoolBar.h"
#include "nw/widgets/ExStatusBar.h"
#include "nw/widgets/FBaseForm.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/MenuBar.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/uCustomUpdateDlg.h"
#include "nw/widgets/uMultiConnect.h"
#include "platform/FormState.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <atomic>

namespace {

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;
using console::testing::TInstalledHelp;

// A page that counts what the window asks of it.
class TCountingPage final : public nw::TBasePage
{
public:
    // Activated counts how often the host shows this page; the tests compare it before and after a
    // repeated selection to prove that nothing happened.
    void Activate() override { ++Activated; }
    // The conditional yields the counter itself, so one increment serves both: a refresh driven by
    // a timer goes to TimedRefreshes, a direct one to Refreshes.
    void Refresh(bool Timed) override { ++(Timed ? TimedRefreshes : Refreshes); }
    bool CanPrint() override { return false; }
    void Print(QObject *) override {}

    int Activated = 0;
    int Refreshes = 0;
    int TimedRefreshes = 0;
};

// Adds nothing to MainWorldTest; it gives these tests their suite name and takes the base's
// default world. The fixtures further down pass EmptyNetwork and build their own servers instead.
class MainForm : public MainWorldTest
{
};

// A click as the window system delivers it: a window that a modal dialog blocks never gets it.
void SystemClick(QWidget *Widget)
{
    // The click goes to the QWindow because QTest's widget overload hands the event straight to
    // the widget and so passes by the modal check. windowHandle() is null until the native window
    // exists, so the widget must sit in a window that has been shown.
    QWidget *window = Widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      Widget->mapTo(window, Widget->rect().center()));
}

// The node of the drop-down browser named Text, its parents opened on the way.
QTreeWidgetItem *FindNode(nw::TNWObjectsTree *Tree, QTreeWidgetItem *Parent, const QString &Text)
{
    // A depth-first search in display order that returns the first match. Parent itself is not
    // compared, so a caller can search below a node that has the same name as the one it wants.
    for (int i = 0; i < Parent->childCount(); ++i) {
        QTreeWidgetItem *child = Parent->child(i);
        if (child->text(0).compare(Text, Qt::CaseInsensitive) == 0)
            return child;
        // A server has had its own text compared above and is not opened; the search goes down
        // through containers alone.
        if (child->data(0, nw::TNWObjectsTree::KindRole).toInt() == nw::NcpServerKind)
            continue;
        // The recursion sees just the children a node holds at that moment, so the node has to be
        // expanded first. Nodes opened on the way stay open, and the node found is returned
        // unexpanded.
        Tree->ExpandNode(child);
        if (QTreeWidgetItem *found = FindNode(Tree, child, Text))
            return found;
    }
    // Null means that neither this node nor what lies below it matched. The outer call then goes
    // on with the next sibling, and a test must check the final result before using it.
    return nullptr;
}

// All three conditions must hold, so false does not prove that the pages are showing; tests that
// expect the pages check ClientPanel as well. isVisible() is also false while the window itself is
// hidden, so call this after Show().
bool ShowsInstallView(TMainForm &Form)
{
    return Controls(Form).ClientViewer->isVisible() && !Controls(Form).ClientPanel->isVisible() &&
           Controls(Form).ClientViewer->Active() == Controls(Form).InstallForm;
}

// The plain case against which the next tests stand: with its agents present, FS1 gets the pages,
// and the refresh timers run.
TEST_F(MainForm, TheServerWithItsAgentsShowsThePages)
{
    TMainForm &form = Show();
    Select("FS1");
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvek Nodewarden - FS1"));
    EXPECT_FALSE(ShowsInstallView(form));
    EXPECT_TRUE(Controls(form).ClientPanel->isVisible());
    EXPECT_TRUE(nw::ConsolePrivileges());
    EXPECT_TRUE(form.Controller().Timers().Active());
}

// Walks one server through both views. In the install view the timers stand still and the
// navigation bar and context button are disabled; after the install the bar and the timers must
// come back without the server being chosen again.
TEST_F(MainForm, The411ServerWithoutAgentsShowsTheInstallViewAndAfterTheInstallThePages)
{
    TMainForm &form = Show();
    Select("FS2");
    ASSERT_TRUE(ShowsInstallView(form));
    EXPECT_FALSE(form.Controller().Timers().Active());
    EXPECT_FALSE(Controls(form).NavigationBar->isEnabled());
    EXPECT_FALSE(Controls(form).spbContext->isEnabled());

    // The click installs with the boxes as they stand, so these asserts pin the default choice on
    // which the extension check below rests.
    ASSERT_TRUE(Controls(form).InstallForm->cb_STD->isChecked());
    ASSERT_TRUE(Controls(form).InstallForm->cb_CS->isChecked());
    QTest::mouseClick(Controls(form).InstallForm->BtnInstall, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_FALSE(ShowsInstallView(form));
    EXPECT_TRUE(Controls(form).ClientPanel->isVisible());
    EXPECT_TRUE(Controls(form).NavigationBar->isEnabled());
    EXPECT_TRUE(form.Controller().Timers().Active());
    // The names are read from the lab server rather than from the window, so the test proves that
    // something was loaded there and not just that the view changed.
    QStringList extensions;
    for (const lab::server::modules::Extension &e : world.lab().extensions("FS2"))
        extensions.append(e.name);
    EXPECT_TRUE(extensions.contains(QStringLiteral("ORVEK:STD3")))
        << extensions.join(u',').toStdString();

    // Chosen again, the server has its agent now and keeps its pages.
    Select("FS1");
    // Going to FS1 first makes this a real change of server, so the window has to choose the view
    // for FS2 afresh.
    Select("FS2");
    EXPECT_FALSE(ShowsInstallView(form));
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS2"));
}

TEST_F(MainForm, AServerBelow410ShowsThePagesThoughTheAgentIsMissing)
{
    // The login comes before Show(), so the connection already exists when the window is built.
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    Select("LEGACY");
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("LEGACY"));
    EXPECT_FALSE(ShowsInstallView(form));
    EXPECT_TRUE(nw::ConsolePrivileges());
    // A server without a directory has no name context; the status label shows this fixed word in
    // its place.
    EXPECT_EQ(Controls(form).lbContext->text(), QStringLiteral("BINDERY"));
}

class MainFormWithoutRights : public MainWorldTest
{
protected:
    // Starting from an empty network leaves BOB's connection to FS9 as the one the window can
    // find, so no other login can lend it rights.
    MainFormWithoutRights() : MainWorldTest(testsupport::LabWorld::EmptyNetwork)
    {
        // BOB is created as a plain user and is given no rights here. FS9 is a 4.11 server like
        // FS2, so the test below shows that the version alone does not bring up the install view.
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS9", 4, 11, "ORVEK", "O=ORVEK");
        world.login("FS9", "CN=BOB.O=ORVEK", "pw");
    }
};

TEST_F(MainFormWithoutRights, A411ServerWithoutConsoleRightsShowsThePages)
{
    TMainForm &form = Show();
    Select("FS9");
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS9"));
    EXPECT_FALSE(ShowsInstallView(form));
    EXPECT_FALSE(nw::ConsolePrivileges());
    // The controller's own answer is checked besides the library's, since the two are asked
    // separately and must agree.
    EXPECT_FALSE(form.Controller().ConsoleRights());
}

TEST_F(MainFormWithoutRights, TheTreeMenuListsTheTreeOfTheConnection)
{
    TMainForm &form = Show();
    // Emitting the signal by hand runs the handlers that prepare the menu without opening a popup,
    // which would take over the input.
    Q_EMIT Controls(form).NDSTreePopUp->aboutToShow();
    QStringList trees;
    // Disabled entries are passed over because they cannot be chosen; what counts is the trees on
    // offer.
    for (QAction *item : Controls(form).NDSTreePopUp->actions())
        if (item->isEnabled())
            trees.append(item->text());
    EXPECT_EQ(trees, QStringList{QStringLiteral("ORVEK")});
}

class MainFormOnBindery : public MainWorldTest
{
protected:
    MainFormOnBindery() : MainWorldTest(testsupport::LabWorld::EmptyNetwork)
    {
        // JOE is a bindery object of OLD itself and no tree is created, so this world has no
        // directory at all.
        world.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        world.login("OLD", "JOE", "pw");
    }
};

TEST_F(MainFormOnBindery, WithNoTreeKnownTheTreeMenuOffersNoTree)
{
    TMainForm &form = Show();
    Q_EMIT Controls(form).NDSTreePopUp->aboutToShow();
    // The menu may be empty or hold disabled entries; either way nothing in it can be chosen.
    for (QAction *item : Controls(form).NDSTreePopUp->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
}

TEST_F(MainFormOnBindery, TheServerButtonSaysInOneLineThatTheServerHasNoTree)
{
    TMainForm &form = Show();
    // No server is selected first: OLD holds the one connection of this world, and the window
    // opens on it.
    Controls(form).sbt_Servers->click();
    ASSERT_TRUE(Controls(form).NDSDropDown->isVisible());
    EXPECT_FALSE(Controls(form).NDSDropDown->ServersTree()->isVisible());
    EXPECT_EQ(Controls(form).NDSDropDown->Note().toStdString(),
              "OLD is a bindery server: it belongs to no NDS tree.");
    // Compact: no room kept for rows that will never come.
    const int line = Controls(form).NDSDropDown->fontMetrics().lineSpacing();
    // The height is measured in lines of the drop-down's own font, so the limit follows the font:
    // with a 16-pixel line it must stay under 80 pixels.
    EXPECT_LT(Controls(form).NDSDropDown->height(), 5 * line);
    EXPECT_GE(Controls(form).NDSDropDown->width(), nw::MinDropDownWidth);
    // The button works as a toggle, and closing the drop-down must also release it.
    Controls(form).sbt_Servers->click();
    EXPECT_FALSE(Controls(form).NDSDropDown->isVisible());
    EXPECT_FALSE(Controls(form).sbt_Servers->isChecked());
}

TEST_F(MainForm, TheDefaultTreeIsTheBoldOneOfTheTreeMenu)
{
    TMainForm &form = Show();
    Select("FS1");
    Q_EMIT Controls(form).NDSTreePopUp->aboutToShow();
    // Asserted rather than expected, because first() on an empty list would be undefined.
    ASSERT_EQ(Controls(form).NDSTreePopUp->actions().size(), 1);
    QAction *tree = Controls(form).NDSTreePopUp->actions().first();
    EXPECT_EQ(tree->text(), QStringLiteral("ORVEK"));
    EXPECT_TRUE(tree->font().bold());
}

// Uses two proofs that nothing happens: the page's activation count and the number of busy
// notifications. Both are taken after a first, real selection and must not move afterwards.
TEST_F(MainForm, SelectingTheCurrentPageAgainDoesNothing)
{
    TCountingPage page;
    TMainForm &form = Show();
    // The window's own server page is put aside while another page is shown.
    form.SelectPage(pgActiveConns);
    // The page is swapped in while another one is current, so the SelectPage() below is a true
    // change of page and activates it.
    form.SetPage(pgServerInfo, &page);
    // An item is enabled by its page having been set: the server page has one, the tools page has
    // none.
    EXPECT_TRUE(Controls(form).PageItems[pgServerInfo]->isEnabled());
    EXPECT_FALSE(Controls(form).PageItems[pgTools]->isEnabled());

    std::atomic<int> busy{0}; // workers notify too
    // Declared after busy and therefore destroyed before it, so the notifier is put back while the
    // counter it refers to is still alive. The bool is ignored: both the start and the end of a
    // busy phase would count.
    const nw::ScopedSet restoreBusy(nw::SetBusyNotifier, [&](bool) { ++busy; });
    form.SelectPage(pgServerInfo);
    ASSERT_EQ(form.Controller().CurrentPage(), pgServerInfo);
    EXPECT_EQ(Controls(form).PagePanel->Active(), &page);
    EXPECT_TRUE(Controls(form).PageButtons[pgServerInfo]->isChecked());
    EXPECT_EQ(page.Activated, 1);
    const int busyAfterFirst = busy;
    // Shows that the counter is really wired up; without this, comparing zero with zero below
    // would prove nothing.
    EXPECT_GT(busyAfterFirst, 0);

    // Both ways of choosing a page are tried, the button and the direct call, and neither may
    // reach the page again.
    Controls(form).PageButtons[pgServerInfo]->click();
    form.SelectPage(pgServerInfo);
    EXPECT_EQ(page.Activated, 1);
    EXPECT_EQ(busy, busyAfterFirst);
    // A click can flip a checkable button, so the button of the current page has to be seen still
    // pressed.
    EXPECT_TRUE(Controls(form).PageButtons[pgServerInfo]->isChecked());
}

TEST_F(MainForm, NoPageButtonOrItemIsOfferedWithoutItsPage)
{
    TMainForm &form = Show();
    Select("FS1");
    // The server, connections, open-files, module and disk manager pages are the ones the
    // window has so far; a server's pages open at the server page.
    for (int i = 0; i < PageCount; ++i) {
        // A page added to the window must be added here too, or its enabled button fails the test.
        const bool exists = i == pgServerInfo || i == pgActiveConns || i == pgOpenFiles ||
                            i == pgLoadedNLM || i == pgDiskMan;
        EXPECT_EQ(Controls(form).PageItems[std::size_t(i)]->isEnabled(), exists) << i;
        EXPECT_EQ(Controls(form).PageButtons[std::size_t(i)]->isEnabled(), exists) << i;
    }
    EXPECT_EQ(form.Controller().CurrentPage(), pgServerInfo);
    EXPECT_FALSE(Controls(form).NoPagePanel->isVisible());
}

// Each round writes one stored state, builds a window from it and takes the window down again, so
// no round sees the settings of the one before.
TEST_F(MainForm, StoredSpeedsComeBackAndZeroRunsAtOneSecond)
{
    const struct
    {
        int Stored;
        bool Custom;
        // A pointer to member lets the table name an action before any window exists; it is
        // applied to the controls of each round's window.
        QAction *TMainFormControls::*Item;
        int Speed;
    } cases[] = {
        {0, false, &TMainFormControls::mm_UpdateCustom, 1000},
        {5000, false, &TMainFormControls::mm_UpdateLow, 5000},
        {-1, false, &TMainFormControls::mm_UpdatePaused, -1},
        {4000, true, &TMainFormControls::mm_UpdateCustom, 4000},
    };
    for (const auto &c : cases) {
        platform::FormState main(QStringLiteral("Main"));
        // Written before Show(), because the window takes its speed from the store while starting.
        main.writeInteger(QStringLiteral("mm_UpdateSpeed.Tag"), c.Stored);
        main.writeBool(QStringLiteral("mm_UpdateCustom.Checked"), c.Custom);
        TMainForm &form = Show();
        EXPECT_EQ(form.Controller().Speed(), c.Speed) << c.Stored;
        EXPECT_TRUE((Controls(form).*c.Item)->isChecked()) << c.Stored;
        if (c.Speed > 0) {
            EXPECT_EQ(form.Controller().Timers().Interval(TTimerList::ConnInfoTimer), c.Speed);
            EXPECT_EQ(form.Controller().Timers().Interval(TTimerList::OpenFilesTimer), c.Speed);
        }
        // The window is hidden and not closed, since closing writes the window's state to this
        // same section.
        form.hide();
        form.Controller().SetDestroying();
        // The fixture's member is meant; inside the loop the local reference has the same name.
        // Letting go of the window here makes room for the next Show().
        this->form.reset();
    }
}

// Covers three passes through the dialog: accepted, cancelled, and accepted again followed by a
// restart. Each pass types a different value than the one in force, so a missed or wrongly applied
// change shows up.
TEST_F(MainForm, ACustomSpeedIsAskedInWholeSecondsAndKept)
{
    TMainForm &form = Show();
    Select("FS1");
    form.SelectPage(pgActiveConns);
    QAction *custom = Controls(form).mm_UpdateCustom;
    ASSERT_TRUE(custom->isEnabled());

    // The dialog starts at the speed in force (Normal: 2.5 s), in whole seconds.
    int shown = -1;
    // The handler is set up before trigger(), because the action runs the dialog modally and does
    // not return until the dialog is closed.
    console::testing::WhenShown<nw::TCustomUpdateDlg>([&shown](nw::TCustomUpdateDlg &Dialog) {
        shown = Dialog.UpdCustom->value();
        Dialog.UpdCustom->setValue(7);
        Dialog.OKBtn->click();
    });
    custom->trigger();
    // 2500 ms in whole seconds is 2: the half is dropped, not rounded up.
    EXPECT_EQ(shown, 2);
    // The 7 typed in seconds becomes 7000 ms, and both page timers must take it over.
    EXPECT_EQ(form.Controller().Speed(), 7000);
    EXPECT_TRUE(form.Controller().CustomChecked());
    EXPECT_TRUE(custom->isChecked());
    EXPECT_EQ(form.Controller().Timers().Interval(TTimerList::ConnInfoTimer), 7000);
    EXPECT_EQ(form.Controller().Timers().Interval(TTimerList::OpenFilesTimer), 7000);
    EXPECT_TRUE(form.Controller().Timers().Enabled(TTimerList::ConnInfoTimer));

    // Cancelled: the speed and its item stay as they were.
    Controls(form).mm_UpdateFast->trigger();
    console::testing::WhenShown<nw::TCustomUpdateDlg>([&shown](nw::TCustomUpdateDlg &Dialog) {
        shown = Dialog.UpdCustom->value();
        Dialog.UpdCustom->setValue(12);
        Dialog.CancelBtn->click();
    });
    custom->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form.Controller().Speed(), 1000);
    EXPECT_TRUE(Controls(form).mm_UpdateFast->isChecked());
    EXPECT_FALSE(custom->isChecked());

    // Chosen again, it is what the next window starts with.
    console::testing::WhenShown<nw::TCustomUpdateDlg>([](nw::TCustomUpdateDlg &Dialog) {
        Dialog.UpdCustom->setValue(12);
        Dialog.OKBtn->click();
    });
    custom->trigger();
    // Closing writes the speed to the store; the window built after it can know 12000 from nowhere
    // else.
    EXPECT_TRUE(form.close());
    form.Controller().SetDestroying();
    this->form.reset();
    TMainForm &again = Show();
    EXPECT_EQ(again.Controller().Speed(), 12000);
    EXPECT_TRUE(Controls(again).mm_UpdateCustom->isChecked());
}

TEST_F(MainForm, ACommandLineServerThatCannotBeAttachedLeavesTheCurrentServerShown)
{
    TMainForm &form = Show(QStringLiteral("NOWHERE"));
    const QString current = form.GetCurrentServerName();
    // Without this an empty name would match an empty box in the next check, and the test would
    // pass with no server at all.
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), current);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, platform::MessageKind::Error);
    EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("NOWHERE"))) << boxes[0].Text.toStdString();
    // The failed attach must not leave the refresh of the current server stopped.
    EXPECT_TRUE(form.Controller().Timers().Active());
}

TEST_F(MainForm, ACommandLineServerIsOpened)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    // The name is given in lower case. The window and the box show it as the server spells it,
    // unlike a name typed into the box, which stays as typed.
    TMainForm &form = Show(QStringLiteral("legacy"));
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("LEGACY"));
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("LEGACY"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainForm, EnterInTheServerBoxAttachesSelectsAndRemembers)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    Select("FS1");
    // Setting the text alone connects nothing; the Return key below starts the attach.
    Controls(form).ConnectTo->setEditText(QStringLiteral("legacy"));
    QTest::keyClick(Controls(form).ConnectTo->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("LEGACY"));
    // The history keeps the text as the user typed it, newest first. value(0) gives an empty
    // string for an empty list, so a missing entry fails the check instead of crashing.
    EXPECT_EQ(form.ServerHistory().Entries().value(0), QStringLiteral("legacy"));
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("legacy"));
    // The cursor stands behind the sixth and last letter of "legacy" with nothing selected, so the
    // text is not marked for overwriting.
    EXPECT_EQ(Controls(form).ConnectTo->lineEdit()->cursorPosition(), 6);
    EXPECT_FALSE(Controls(form).ConnectTo->lineEdit()->hasSelectedText());
    EXPECT_TRUE(boxes.empty());
}

// The failure must show in the box and in one message and nowhere else: the current server stays
// and the name is not remembered.
TEST_F(MainForm, AServerThatCannotBeAttachedEmptiesTheBoxAndShowsTheError)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).ConnectTo->setEditText(QStringLiteral("NOWHERE"));
    QTest::keyClick(Controls(form).ConnectTo->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QString());
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("NOWHERE")));
    EXPECT_FALSE(form.ServerHistory().Entries().contains(QStringLiteral("NOWHERE")));
}

TEST_F(MainForm, APickFromTheListConnectsOnce)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    Select("FS1");
    // Opening the popup fills the list, so the row can be looked up only after this.
    Controls(form).ConnectTo->showPopup();
    const int row = Controls(form).ConnectTo->findText(QStringLiteral("LEGACY"));
    ASSERT_GE(row, 0);
    // The list offers the servers the workstation knows: attached, and heard of.
    EXPECT_GE(Controls(form).ConnectTo->findText(QStringLiteral("FS2")), 0);
    EXPECT_EQ(Controls(form).ConnectTo->count(), 3);
    // Reset after the popup is open, so connections made while starting, selecting FS1 or filling
    // the list are not counted.
    world.calls().resetCounts();
    QAbstractItemView *list = Controls(form).ConnectTo->view();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    // A second round gives a connect queued by the first one the chance to run and be counted.
    QApplication::processEvents();
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("LEGACY"));
    EXPECT_EQ(world.calls().count("openConnByName"), 1);
}

TEST_F(MainForm, ABrokenConnectionEmptiesTheServerBox)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    Select("LEGACY");
    ASSERT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("LEGACY"));
    // The connection is cut in the lab behind the window's back, as when a server goes away.
    for (const lab::server::WsConnection &c : world.lab().connections())
        if (c.server == QStringLiteral("LEGACY"))
            world.lab().detach(c.ref);
    // Called for its effect, not its result: asking for the connection makes the window find out
    // that it is gone. Emptying the box may be queued, hence the event round.
    form.GetCurrentConnRef();
    QApplication::processEvents();
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QString());
    // Which server takes over is left open; it just may not be the lost one.
    EXPECT_NE(form.GetCurrentServerName(), QStringLiteral("LEGACY"));
}

TEST_F(MainForm, TheServerButtonDropsTheTreeBrowserDownUnderTheServerBoxAndTakesItBack)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).sbt_Servers->click();
    nw::TMultiConnectDlg *dropDown = Controls(form).NDSDropDown;
    ASSERT_TRUE(dropDown->isVisible());
    EXPECT_TRUE(Controls(form).sbt_Servers->isChecked());
    EXPECT_TRUE(dropDown->Note().isEmpty());
    EXPECT_EQ(dropDown->ServersTree()->TreeName(), QByteArray("ORVEK"));
    const QWidget *box = Controls(form).ConnectTo;
    // Under the box at its left edge (the window system may add a frame of a pixel or two).
    const QPoint under = box->mapToGlobal(QPoint(0, box->height()));
    EXPECT_LE(std::abs(dropDown->geometry().left() - under.x()), 2);
    EXPECT_LE(std::abs(dropDown->geometry().top() - under.y()), 2);
    EXPECT_EQ(dropDown->width(), nw::DropDownWidth(box->width()));
    // At least ten rows tall, whatever the tree shows.
    const int row =
        qMax(dropDown->ServersTree()->sizeHintForRow(0), dropDown->fontMetrics().height() + 4);
    // The smaller of the two row heights is taken, which keeps the bound cautious. With a row of
    // 20 and icons of 16 pixels it is 10 * min(20, 18) = 180.
    EXPECT_GE(dropDown->height(), 10 * qMin(row, dropDown->ServersTree()->iconSize().height() + 2));

    Controls(form).sbt_Servers->click();
    EXPECT_FALSE(dropDown->isVisible());
    EXPECT_FALSE(Controls(form).sbt_Servers->isChecked());
}

TEST_F(MainForm, TheTreeBrowserListsTheContainersBeforeTheServers)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).sbt_Servers->click();
    nw::TNWObjectsTree *tree = Controls(form).NDSDropDown->ServersTree();
    // The organization, below the tree's own node of the same name.
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // The search starts below the first top-level item. From the root it would stop at the tree's
    // own node, which has the same name.
    QTreeWidgetItem *orvek = FindNode(tree, tree->topLevelItem(0), QStringLiteral("ORVEK"));
    ASSERT_NE(orvek, nullptr);
    // FindNode() returns a match without opening it, so its children have to be brought in here.
    tree->ExpandNode(orvek);
    QStringList children;
    for (int i = 0; i < orvek->childCount(); ++i)
        children.append(orvek->child(i)->text(0).toUpper());
    // Comparing whole lists checks order and completeness together. By plain alphabet FS1 would
    // stand before HQ; it comes last because it is a server.
    EXPECT_EQ(children, (QStringList{"HQ", "LAB", "SALES", "FS1"}));
    Controls(form).NDSDropDown->Leave();
}

TEST_F(MainForm, PickingAServerInTheTreeBrowserAttachesAndSelectsIt)
{
    TMainForm &form = Show();
    Select("FS1");
    // The workstation starts attached to FS2; the pick has to attach it anew.
    for (const lab::server::WsConnection &c : world.lab().connections())
        if (c.server == QStringLiteral("FS2"))
            world.lab().detach(c.ref);
    Controls(form).sbt_Servers->click();
    nw::TNWObjectsTree *tree = Controls(form).NDSDropDown->ServersTree();
    // FS2 shares its name with no other node, so the search can start at the root.
    QTreeWidgetItem *fs2 = FindNode(tree, tree->invisibleRootItem(), QStringLiteral("FS2"));
    ASSERT_NE(fs2, nullptr);
    // The Return key acts on the current item, so the item is set first.
    tree->setCurrentItem(fs2);
    QTest::keyClick(tree, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(Controls(form).NDSDropDown->isVisible());
    EXPECT_FALSE(Controls(form).sbt_Servers->isChecked());
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS2"));
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("FS2"));
}

// A container can be picked like a server but cannot be attached: the drop-down closes, the
// current server stays, and the box ends up empty.
TEST_F(MainForm, EnterOnAContainerAttachesNothingAndEmptiesTheServerBox)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).sbt_Servers->click();
    nw::TNWObjectsTree *tree = Controls(form).NDSDropDown->ServersTree();
    QTreeWidgetItem *sales = FindNode(tree, tree->invisibleRootItem(), QStringLiteral("SALES"));
    ASSERT_NE(sales, nullptr);
    tree->setCurrentItem(sales);
    QTest::keyClick(tree, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(Controls(form).NDSDropDown->isVisible());
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS1"));
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QString());
}

// F11 with the connection bar hidden: the attach dialog for the current tree, its server typed.
void AttachThroughTheDialog(TMainForm &Form, const QString &Server)
{
    // The timer is armed before the action is triggered, because the dialog's modal loop holds
    // trigger() until it ends; the timer fires inside that loop. Server is captured by value. A
    // failed ASSERT leaves just the lambda, not the calling test.
    QTimer::singleShot(0, &Form, [Server] {
        auto *dialog = qobject_cast<TAttachDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->TreeBox->currentText(), QStringLiteral("ORVEK"));
        dialog->ServerBox->setEditText(Server);
        dialog->OKBtn->click();
    });
    Controls(Form).mm_Authenticate->trigger();
    QApplication::processEvents();
}

TEST_F(MainForm, AuthenticateWithoutTheConnectionBarAttachesThroughTheAttachDialog)
{
    TMainForm &form = Show();
    Select("FS1");
    EXPECT_EQ(Controls(form).mm_Authenticate->shortcut(), QKeySequence(Qt::Key_F11));
    // With the bar hidden, F11 opens the dialog; with the bar visible it drops the tree menu down,
    // as the next test shows.
    Controls(form).mm_ConnBar->setChecked(false);
    // FS2 is attached from the start, so it is detached to make the second pass a real attach.
    for (const lab::server::WsConnection &c : world.lab().connections())
        if (c.server == QStringLiteral("FS2"))
            world.lab().detach(c.ref);

    AttachThroughTheDialog(form, QStringLiteral("NOSUCH"));
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Can't connect to server: NOSUCH")))
        << boxes[0].Text.toStdString();

    AttachThroughTheDialog(form, QStringLiteral("FS2"));
    // Still the one message from NOSUCH: attaching FS2 must add none.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form.GetCurrentServerName(), QStringLiteral("FS2"));
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("FS2"));
    // The typed names are kept, with the servers the bindery knows.
    const QStringList kept =
        platform::FormState(TAttachDlg::Section()).readList(QStringLiteral("ServerBox.Items"));
    // A name is kept even if attaching to it failed, so the user can correct it next time.
    EXPECT_TRUE(kept.contains(QStringLiteral("NOSUCH"))) << kept.join(',').toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("FS2"))) << kept.join(',').toStdString();
}

TEST_F(MainForm, AuthenticateWithTheConnectionBarDropsTheTreeMenuDown)
{
    TMainForm &form = Show();
    Select("FS1");
    QWidget *shown = nullptr;
    // Fires inside the popup's own loop. Closing the menu lets trigger() return; if no popup came
    // up, shown stays null and the comparison fails.
    QTimer::singleShot(0, &form, [&shown] {
        shown = QApplication::activePopupWidget();
        if (shown)
            shown->close();
    });
    Controls(form).mm_Authenticate->trigger();
    EXPECT_EQ(shown, Controls(form).NDSTreePopUp);
}

// The context dialog of the status bar's button, its box given Text and confirmed.
void ChangeContextTo(TMainForm &Form, const QString &Text)
{
    // Armed before the click for the same reason as in AttachThroughTheDialog(): the click does
    // not return until the modal dialog has ended.
    QTimer::singleShot(0, &Form, [Text] {
        auto *dialog = qobject_cast<TSetCxDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->ContextCombo->setEditText(Text);
        dialog->OKBtn->click();
    });
    Controls(Form).spbContext->click();
    QApplication::processEvents();
}

TEST_F(MainForm, AContextNotInTheTreeIsRefusedAndAFoundOneBecomesTheNameContext)
{
    TMainForm &form = Show();
    Select("FS1");
    ASSERT_TRUE(Controls(form).spbContext->isEnabled());
    EXPECT_TRUE(Controls(form).mm_CTX->isEnabled());
    // Kept to prove that a refused context leaves the old one in force.
    const QByteArray before = nw::NameContext();

    ChangeContextTo(form, QStringLiteral("OU=NOWHERE.O=ORVEK"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Invalid Directory Services Context"));
    EXPECT_EQ(nw::NameContext(), before);

    // The leading dot is accepted as typed but is not part of the name: the context is stored and
    // shown without it.
    ChangeContextTo(form, QStringLiteral(".OU=SALES.O=ORVEK"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(nw::NameContext(), QByteArray("OU=SALES.O=ORVEK"));
    EXPECT_EQ(Controls(form).lbContext->text(), QStringLiteral("OU=SALES.O=ORVEK"));
}

TEST_F(MainForm, StatusPanelsShowTheirValuesAndGrowToThem)
{
    TMainForm &form = Show();
    // Minus one means that there is no value: the panel is left empty instead of showing a number.
    form.SetStatusValues(12, 34, -1);
    EXPECT_EQ(Controls(form).StatusBar1->PanelText(0), QStringLiteral("Connections: 12"));
    EXPECT_EQ(Controls(form).StatusBar1->PanelText(1), QStringLiteral("Utilization: 34%"));
    EXPECT_EQ(Controls(form).StatusBar1->PanelText(2), QString());
    // A long number forces the first panel to widen, while the third goes from empty to filled.
    form.SetStatusValues(123456789, -1, 99);
    QLabel *panel = Controls(form).StatusBar1->Panel(0);
    // The panel must hold its whole text and 10 pixels more; the text is measured in the panel's
    // own font, so the check does not depend on it.
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()) + 10);
    EXPECT_EQ(Controls(form).StatusBar1->PanelText(2), QStringLiteral("Used memory: 99%"));
}

// Works in two halves: what closing writes to the store, then a second window that must be built
// from it.
TEST_F(MainForm, ClosingKeepsTheWindowsStateAndOnlyTheTypedServers)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).ConnectTo->setEditText(QStringLiteral("fs2"));
    QTest::keyClick(Controls(form).ConnectTo->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    // Opening the list fills it with the servers the workstation knows. None of these may end up
    // among the stored names, nor may FS1, which was selected but not typed.
    Controls(form).ConnectTo->showPopup();
    Controls(form).ConnectTo->hidePopup();
    Controls(form).mm_NavBarVisible->setChecked(false);
    Controls(form).mm_UpdateLow->trigger();

    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Controller().Closing());

    const platform::FormState main(QStringLiteral("Main"));
    EXPECT_EQ(main.readList(QStringLiteral("ConnectTo.Items")), QStringList{QStringLiteral("fs2")});
    EXPECT_EQ(main.readInteger(QStringLiteral("mm_UpdateSpeed.Tag")), 5000);
    // The default is true, so a value that was not written fails here just like a wrong one.
    EXPECT_FALSE(main.readBool(QStringLiteral("mm_NavBarVisible.Checked"), true));
    EXPECT_TRUE(
        main.readString(QStringLiteral("CoolBar.State")).contains(QStringLiteral("ServerPanel")));

    // The next window comes back as this one went.
    form.Controller().SetDestroying();
    this->form.reset();
    TMainForm &again = Show();
    EXPECT_FALSE(Controls(again).mm_NavBarVisible->isChecked());
    EXPECT_FALSE(Controls(again).NavigationBar->isVisible());
    EXPECT_TRUE(Controls(again).mm_UpdateLow->isChecked());
    EXPECT_EQ(again.ServerHistory().Entries(), QStringList{QStringLiteral("fs2")});
    EXPECT_GE(Controls(again).ConnectTo->findText(QStringLiteral("fs2")), 0);
}

TEST_F(MainForm, HelpOpensOverTheWindowThatAsksAtItsPage)
{
    TInstalledHelp help;
    TSettingsDlg settings;
    // The window is built by hand instead of through Show(), because it needs this options dialog;
    // showing it and running the events has to be done here as well.
    form = std::make_unique<TMainForm>(&settings);
    form->show();
    QApplication::processEvents();
    Select("FS1");

    Controls(*form).mm_HelpContents->trigger();
    platform::HelpWindow *window = platform::helpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), form.get());
    // The server opened at its own page: that page's help.
    EXPECT_EQ(window->pageTitle().toStdString(), "Server");

    // From the options dialog, which is modal: its page, and the window answers the mouse.
    std::string fromOptions;
    std::string afterClick;
    // The options dialog is modal and holds trigger() below, so its part of the test runs from a
    // timer inside its loop. The titles are kept in strings and compared once the dialog is gone.
    QTimer::singleShot(0, &settings, [&] {
        QTest::mouseClick(settings.findChild<QPushButton *>(QStringLiteral("HelpBtn")),
                          Qt::LeftButton);
        if (platform::HelpWindow *shown = platform::helpWindow()) {
            fromOptions = shown->pageTitle().toStdString();
            // Sent through the window system, so it arrives only if the help window is not blocked
            // by the modal dialog. The title changing from "Options" to "Nodewarden Help" proves
            // that it did.
            SystemClick(shown->contentsButton());
            afterClick = shown->pageTitle().toStdString();
        }
        // Ends the modal loop even if no help window appeared; otherwise trigger() below would not
        // return.
        settings.reject();
    });
    Controls(*form).mm_Options->trigger();
    EXPECT_EQ(fromOptions, "Options");
    EXPECT_EQ(afterClick, "Nodewarden Help");

    // FS2 has no agents and brings up the install view, so help must follow the view on screen
    // rather than the page chosen before.
    Select("FS2");
    ASSERT_TRUE(ShowsInstallView(*form));
    Controls(*form).mm_HelpContents->trigger();
    ASSERT_NE(platform::helpWindow(), nullptr);
    EXPECT_EQ(platform::helpWindow()->pageTitle().toStdString(), "Installing the support modules");
    EXPECT_EQ(platform::helpWindow()->parentWidget(), form.get());
}

TEST_F(MainForm, FileExitWithTheHelpOpenEndsTheProgram)
{
    TInstalledHelp help;
    TMainForm &form = Show();
    // Only the main window may keep the program running here.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != &form)
            window->hide();
    Controls(form).mm_HelpContents->trigger();
    ASSERT_NE(platform::helpWindow(), nullptr);
    ASSERT_TRUE(platform::helpWindow()->isVisible());

    // Queued so that Exit runs inside exec(); a quit asked for before the loop starts would not
    // end it.
    QTimer::singleShot(0, &form, [&] { Controls(form).mm_Exit->trigger(); });
    // Should the loop outlive the window, this ends it and the test fails.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QApplication::exit(1); });
    // The normal way out returns 0 and this one returns 1, so the comparison below tells them
    // apart. One minute is a limit for a hang, not an expected running time.
    stuck.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, AtItsNarrowestTheConnectionBarTakesARowOfItsOwn)
{
    TMainForm &form = Show();
    Select("FS1");
    // Without the status bar nothing else holds the window wide.
    Controls(form).mm_StatusBar->setChecked(false);
    QApplication::processEvents();
    // Read after the events have run, so the hint already reflects the hidden status bar.
    const int narrowest = form.minimumSizeHint().width();
    // The widths go back and forth, so the row must be given up again as well as taken, and taken
    // a second time.
    const std::pair<int, bool> steps[] = {
        {narrowest, true}, {1000, false}, {narrowest, true}, {700, false}};
    for (const auto &[width, ownRow] : steps) {
        form.resize(width, form.height());
        // The new row reaches the window's layout through the bar's and the top panel's
        // layout requests, one event round each.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        // Both corners are brought into the window's coordinates, so the box can be compared with
        // the window's own rectangle.
        const QRect box(Controls(form).ConnectTo->mapTo(&form, QPoint(0, 0)),
                        Controls(form).ConnectTo->size());
        EXPECT_TRUE(form.rect().contains(box)) << width;
        EXPECT_GE(Controls(form).ConnectTo->width(), Controls(form).ConnectTo->minimumWidth())
            << width;
        EXPECT_TRUE(Controls(form).sbt_Servers->isVisible()) << width;
        // Own row means that the panel starts at or below the lower edge of the menu; beside the
        // menu its top lies higher.
        const bool belowMenu = Controls(form).ServerPanel->y() >=
                               Controls(form).MenuBar1->y() + Controls(form).MenuBar1->height();
        EXPECT_EQ(belowMenu, ownRow) << width;
        // The bars make room for the row, above the pages.
        const QRect bars(Controls(form).MainBar->mapTo(&form, QPoint(0, 0)),
                         Controls(form).MainBar->size());
        // Taking a second row may not push the bars over the pages.
        EXPECT_LE(bars.bottom(), form.centralWidget()->geometry().top()) << width;
    }

    // The row the width forced is not part of the layout the window keeps.
    form.resize(narrowest, form.height());
    QApplication::processEvents();
    EXPECT_TRUE(form.close());
    const QString layout =
        platform::FormState(QStringLiteral("Main")).readString(QStringLiteral("CoolBar.State"));
    // Matches the panel's entry as its name, two fields of any content and then T, for example
    // ServerPanel|x|y|T. Excluding the comma keeps the match from running on into the next entry.
    EXPECT_TRUE(
        layout.contains(QRegularExpression(QStringLiteral("ServerPanel\\|[^|,]*\\|[^|,]*\\|T"))))
        << layout.toStdString();
}

} // namespace
