// Journeys through the Help menu's tips and about box, and through the directory browser of the
// message dialog: a new user is greeted by the tips of the day, steps through them, turns them
// off for the next start and reads the about box; an administrator picks users in two
// containers of the tree from the message dialog and sends them a message, looks at the tree as
// one tree, and on the bindery server LEGACY gets the bindery's list. Pictures of each at 100%
// and 200%.

#include "console/AboutRules.h"
#include "console/Options.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "console/uAbout.h"
#include "console/uPickRecipientsDlg.h"
#include "console/uSendMsgDlg.h"
#include "console/uTotd.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWObjectsTree.h"
#include "platform/FormState.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFile>
#include <QtGui/QTextDocument>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

using namespace console;

// Each test queues its walk on a TJourney as named steps, and the windows are looked up by lambdas
// inside those steps, so a lookup finds the dialog that is up when its step is reached. The static
// helpers serve these lambdas: they start from the active modal dialog and answer null, false or
// an empty spot while the thing sought is not there yet. Picture puts a screenshot between two
// steps. A test ends with Run and then AtDoubleScaleToo, in that order, since the latter stops the
// window and repeats the whole test at the other scale.
class AboutJourney : public JourneyTest
{
protected:
    // Window is a function because the dialog does not exist yet when the step is queued. Name and
    // Window are captured by value, as both parameters are gone by the time the step runs.
    void Picture(TJourney &Journey, const QString &Name, std::function<QWidget *()> Window)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [Name, Window] {
            // The scale goes into the name so that the two passes keep separate pictures:
            // kord-about at 100%, kord-about@200 at 200%.
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            QWidget *window = Window();
            // ASSERT_NE leaves only this lambda, before the null window would be dereferenced.
            ASSERT_NE(window, nullptr) << Name.toStdString();
            EXPECT_FALSE(testsupport::saveScreenshot(*window, Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    // Runs the test that calls it a second time at 200%. It must be the last call of a test,
    // because the first pass stops the window here.
    void AtDoubleScaleToo()
    {
        // The second pass runs the same test body and arrives here too; this condition ends it
        // there instead of starting a third.
        if (!testsupport::atDoubleScale()) {
            Stop();
            // An empty text means the second pass succeeded; otherwise the text becomes the
            // failure message of this pass.
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }
    // The tip as the dialog's text field would give it. The resource is HTML, so it goes through a
    // QTextDocument and comes out without markup, ready to compare with lTip->toPlainText(). A
    // resource that cannot be opened gives an empty text.
    static QString TipText(int Index)
    {
        QFile file(TipResource(Index));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QTextDocument document;
        document.setHtml(QString::fromUtf8(file.readAll()));
        return document.toPlainText();
    }
    // Looked up again at each call and not kept, since dialogs open and close along a journey.
    // Conditions that wait for a dialog must test for null first.
    static TfTipOfTheDay *Tips() { return ActiveModal<TfTipOfTheDay>(); }
    static TPickRecipientsDlg *Picker() { return ActiveModal<TPickRecipientsDlg>(); }
    static nw::TNDSObjectwin *Browser() { return Picker() ? Picker()->Browser : nullptr; }

    // The browser's list holds rows and has ended its scan.
    static bool ListRead()
    {
        // A container without objects never counts as read, because an ended scan alone is not
        // enough: at least one row is required. Wait with this only where the list is expected to
        // hold something.
        nw::TNDSObjectwin *browser = Browser();
        return browser && !browser->ObjectsView()->IsScanning() &&
               browser->ObjectsView()->model()->rowCount() > 0;
    }
    // A spot on the row of the list whose caption starts with Name.
    static TSpot Row(const QString &Name)
    {
        nw::TNDSObjectwin *browser = Browser();
        // While the scan runs, rows may still be added, and a spot worked out now could belong to
        // another row by the time of the click.
        if (!browser || browser->ObjectsView()->IsScanning())
            return {};
        nw::TNWDSView *view = browser->ObjectsView();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            // The first match wins, so Name has to be a prefix that tells the row apart: AHOLM
            // would also accept a caption such as AHOLM2 standing above it.
            if (index.data().toString().startsWith(Name, Qt::CaseInsensitive)) {
                // Scrolling comes first, as the rectangle is measured against what the viewport
                // shows; a row outside it would give a point that cannot be clicked. The same
                // coordinates are the reason the spot names the viewport and not the view.
                view->scrollTo(index);
                return {view->viewport(), view->visualRect(index).center()};
            }
        }
        return {};
    }
    // A spot on the tree's node whose text starts with Name, its parents expanded.
    static TSpot Node(const QString &Name)
    {
        nw::TNDSObjectwin *browser = Browser();
        if (!browser)
            return {};
        QTreeWidget *tree = browser->ObjectsTree();
        // MatchRecursive is needed to reach containers below the top level. Case does not matter,
        // and of several matches the first is used.
        const auto found =
            tree->findItems(Name, Qt::MatchStartsWith | Qt::MatchRecursive | Qt::MatchFixedString);
        if (found.isEmpty())
            return {};
        // scrollToItem also opens collapsed parents. Without it the rectangle of a hidden node is
        // empty, and its centre is no place to click.
        tree->scrollToItem(found.first());
        return {tree->viewport(), tree->visualItemRect(found.first()).center()};
    }
};

// The walk passes tip 0, tip 1 and the new features page before the tips are turned off, and the
// stored values are then checked against exactly this path. Adding or removing a key press for the
// next hint changes the expected CurrTip.
TEST_F(AboutJourney, ANewUserIsGreetedByTheTipsTurnsThemOffAndReadsTheAboutBox)
{
    StartGreeted();
    TJourney journey;
    journey
        .WaitFor(QStringLiteral("the first hint"),
                 [] {
                     // Title and text are both compared: the title tells a hint from the new
                     // features page, the text tells which hint it is.
                     return Tips() && Tips()->lTitle->text() == QLatin1String("Do you know...") &&
                            Tips()->lTip->toPlainText() == TipText(0);
                 })
        .Then(QStringLiteral("the check box says the tips come at each start"),
              [] { EXPECT_TRUE(Tips()->cbShowTipsOnStartup->isChecked()); });
    // Picture belongs to the fixture and not to TJourney, so the chain breaks off here and goes on
    // below. Its place in the order decides what the picture shows, here the first hint.
    Picture(journey, QStringLiteral("kord-tips"), [] { return Tips(); });
    journey.Keys(QStringLiteral("Alt+N"))
        .WaitFor(QStringLiteral("the second hint"),
                 [] { return Tips() && Tips()->lTip->toPlainText() == TipText(1); })
        .Keys(QStringLiteral("Alt+W"))
        .WaitFor(QStringLiteral("the new features"), [] {
            return Tips() && Tips()->lTitle->text() == QLatin1String("New features...") &&
                   Tips()->lTip->toPlainText() == TipText(NewFeaturesTip);
        });
    Picture(journey, QStringLiteral("kord-tips-new-features"), [] { return Tips(); });
    // Alt+S only clears the check box. The dialog stays open, so Escape is needed to get back to
    // the window.
    journey.Keys(QStringLiteral("Alt+S"))
        .WaitFor(QStringLiteral("the tips turned off for the next start"),
                 [] { return Tips() && !Tips()->cbShowTipsOnStartup->isChecked(); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the window"), [this] { return Idle(); })
        .Then(QStringLiteral("the option is off at once, the ring where it was"),
              [] {
                  // The options are loaded afresh, so this sees what was stored and not what the
                  // dialog held.
                  EXPECT_FALSE(TOptions::Load().ShowTips);
                  // Alt+N moved the tips from 0 to 1, and the new features page left that number
                  // alone, so 1 is expected. A missing entry reads as -9, which cannot pass for a
                  // tip's number.
                  EXPECT_EQ(platform::FormState(TfTipOfTheDay::Section())
                                .readInteger(QStringLiteral("CurrTip"), -9),
                            1);
              })
        .Keys(QStringLiteral("Alt+H"), [this] { return Idle(); })
        .Keys(QStringLiteral("I"))
        .WaitFor(QStringLiteral("the about box with the build's version"), [] {
            auto *box = ActiveModal<TAboutBox>();
            return box && box->Version->text() == QStringLiteral("Version ") + ProgramVersionText();
        });
    Picture(journey, QStringLiteral("kord-about"), [] { return ActiveModal<TAboutBox>(); });
    journey.Keys(QStringLiteral("Escape")).WaitFor(QStringLiteral("the window again"), [this] {
        return Idle();
    });
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

TEST_F(AboutJourney, AnAdministratorPicksUsersInTwoContainersFromTheDirectoryAndSendsThemAMessage)
{
    // The bindery server is reached later under its own supervisor.
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    Start();
    // Counted before the journey, so that mid(before) later yields only the messages this journey
    // sent.
    const int before = int(world.messages("FS1").size());
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+M"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the message dialog"),
                 [] { return ActiveModal<TSendMsgDlg>() != nullptr; })
        .Type(QStringLiteral("Lunch is served"))
        .Click(QStringLiteral("Directory..."),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<TSendMsgDlg>();
                   return dialog ? dialog->DirectoryBtn : nullptr;
               })
        .Click(QStringLiteral("the container HQ"), [] { return Node(QStringLiteral("HQ")); })
        .WaitFor(QStringLiteral("HQ's users and groups"),
                 [] { return ListRead() && Row(QStringLiteral("AHOLM")).Widget; })
        .Click(QStringLiteral("AHOLM"), [] { return Row(QStringLiteral("AHOLM")); })
        .Click(QStringLiteral("the container SALES"), [] { return Node(QStringLiteral("SALES")); })
        .WaitFor(QStringLiteral("SALES's users and groups"),
                 [] { return ListRead() && Row(QStringLiteral("TSAARI")).Widget; })
        .Click(QStringLiteral("TSAARI"), [] { return Row(QStringLiteral("TSAARI")); })
        .WaitFor(QStringLiteral("two picks in two containers"), [] {
            // The first pick was made in HQ and the second in SALES, so a count of 2 shows that
            // changing the container did not drop the first.
            return Browser() && Browser()->StatusText() == QLatin1String("2 objects selected");
        });
    Picture(journey, QStringLiteral("kord-nds-browser-split"), [] { return Picker(); });
    journey
        .Click(QStringLiteral("OK"),
               []() -> QWidget * { return Picker() ? Picker()->OKBtn : nullptr; })
        .WaitFor(QStringLiteral("both picked among the recipients"),
                 [] {
                     auto *dialog = ActiveModal<TSendMsgDlg>();
                     if (!dialog)
                         return false;
                     QStringList selected;
                     for (const QTreeWidgetItem *item : dialog->Connected->selectedItems())
                         selected << item->text(0);
                     // Sorted because the order of the selected items is not what is tested. The
                     // comparison is exact, so an additional selected recipient fails it as well.
                     selected.sort();
                     return selected == QStringList{QStringLiteral("AHOLM.HQ.ORVEK"),
                                                    QStringLiteral("TSAARI.SALES.ORVEK")};
                 })
        .Click(QStringLiteral("Send"),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<TSendMsgDlg>();
                   // The button is offered for the click only once it is enabled.
                   return dialog && dialog->SendBtn->isEnabled() ? dialog->SendBtn : nullptr;
               })
        .WaitFor(QStringLiteral("the window"), [this] { return Idle(); })
        .Then(QStringLiteral("each picked user's connections got the message"), [this, before] {
            // The expected connections come from the lab's own station list. A user logged in
            // twice counts with both numbers, and stations that refuse messages are left out.
            QList<std::uint32_t> expected;
            for (const auto &row : world.stations("FS1"))
                if ((row.userFullName == QLatin1String("AHOLM.HQ.ORVEK") ||
                     row.userFullName == QLatin1String("TSAARI.SALES.ORVEK")) &&
                    !row.refusesMessages)
                    expected << row.number;
            QList<std::uint32_t> reached;
            for (const auto &m : world.messages("FS1").mid(before)) {
                // The sender's name as the workstation's login gives it, then the text.
                EXPECT_TRUE(m.text.startsWith("ADMIN") && m.text.endsWith(": Lunch is served"))
                    << m.text.toStdString();
                reached << m.connection;
            }
            // Both lists are sorted because the order of delivery is free. A connection reached
            // twice still fails, as its number then stands twice in reached.
            std::sort(expected.begin(), expected.end());
            std::sort(reached.begin(), reached.end());
            // Keeps the comparison below from passing on two empty lists.
            EXPECT_GE(expected.size(), 2);
            EXPECT_EQ(reached, expected);
        });
    // The same browser as one tree, then the bindery's list on LEGACY.
    journey.Keys(QStringLiteral("Ctrl+M"), [this] { return Idle(); })
        .Click(QStringLiteral("Directory..."),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<TSendMsgDlg>();
                   return dialog ? dialog->DirectoryBtn : nullptr;
               })
        .Click(QStringLiteral("the single tree's button"),
               []() -> QWidget * {
                   nw::TNDSObjectwin *browser = Browser();
                   auto *button =
                       browser ? browser->findChild<QToolButton *>(QStringLiteral("btViewTree"))
                               : nullptr;
                   // The button is found by its object name, and a hidden one is not accepted.
                   return button && button->isVisible() ? button : nullptr;
               })
        .WaitFor(QStringLiteral("the tree with ticks"), [] {
            // The mode alone is not enough for the picture: the node ORVEK must be in the tree
            // too.
            return Browser() && Browser()->DisplayMode() == nw::TDSDisplayMode::dsdmTree &&
                   Node(QStringLiteral("ORVEK")).Widget;
        });
    Picture(journey, QStringLiteral("kord-nds-browser-tree"), [] { return Picker(); });
    journey
        .Click(QStringLiteral("the view in split again"),
               []() -> QWidget * {
                   nw::TNDSObjectwin *browser = Browser();
                   return browser ? browser->findChild<QToolButton *>(QStringLiteral("btViewDir"))
                                  : nullptr;
               })
        .WaitFor(QStringLiteral("the split view"),
                 [] {
                     // The mode is checked again before Cancel, which shows that the browser can
                     // go back from the single tree.
                     return Browser() &&
                            Browser()->DisplayMode() == nw::TDSDisplayMode::dsdmDirectory;
                 })
        .Click(QStringLiteral("Cancel"),
               []() -> QWidget * { return Picker() ? Picker()->CancelBtn : nullptr; })
        .Click(QStringLiteral("the message dialog's Cancel"),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<TSendMsgDlg>();
                   return dialog ? dialog->CancelBtn : nullptr;
               })
        .WaitFor(QStringLiteral("the window"), [this] { return Idle(); });
    // Queues the steps that open LEGACY. The message dialog was cancelled before this, so the next
    // Ctrl+M opens a new one.
    OpenServer(journey, QStringLiteral("LEGACY"));
    journey.Keys(QStringLiteral("Ctrl+M"), [this] { return Idle(); })
        .Click(QStringLiteral("Directory..."),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<TSendMsgDlg>();
                   return dialog ? dialog->DirectoryBtn : nullptr;
               })
        .WaitFor(QStringLiteral("the bindery's users and groups"), [] {
            // KARI and ACCOUNTING are both sought, so the list must be complete enough to hold a
            // user as well as a group.
            return Browser() && Browser()->DisplayMode() == nw::TDSDisplayMode::dsdmBindery &&
                   ListRead() && Row(QStringLiteral("KARI")).Widget &&
                   Row(QStringLiteral("ACCOUNTING")).Widget;
        });
    Picture(journey, QStringLiteral("kord-nds-browser-bindery"), [] { return Picker(); });
    journey
        .Click(QStringLiteral("Cancel"),
               []() -> QWidget * { return Picker() ? Picker()->CancelBtn : nullptr; })
        .Click(QStringLiteral("the message dialog's Cancel"),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<TSendMsgDlg>();
                   return dialog ? dialog->CancelBtn : nullptr;
               })
        .WaitFor(QStringLiteral("the window at the end"), [this] { return Idle(); });
    // The queued steps run here, for both servers in one go.
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

} // namespace
} // namespace journeys
