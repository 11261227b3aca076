// The remote console window: the options and how they hold together, stepping through the
// screens, the menu of NDS trees; the window on a lab world, with the server's screens from a
// scripted agent: the server it starts on, the agent it installs, the keys it keeps and those it
// sends, the screen list, the stored options; the about box and where its addresses lead; the
// help pages.

#include "nw/NdsBrowse.h"
#include "nw/uServ.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/uMultiConnect.h"
#include "rconsole/tests/RconWorld.h"

#include <algorithm>

using namespace rconsole;
using namespace rconsole::testing;
using namespace std::chrono_literals;

namespace {

// Each case restores a pair of stored ticks, plays its clicks in order on one TRConOptions, then
// compares the answer of each click and the state left at the end. In these cases a click answers
// true only when it takes Auto activate from off to on, either directly or by ticking Synchronize.
TEST(RconOptions, SynchronizeHoldsAutoActivateOnAndAClickSaysWhenToActivate)
{
    enum TClick { Auto, Sync };
    const struct
    {
        const char *Name;
        bool RestoredSync, RestoredAuto;
        std::vector<TClick> Clicks;
        // As long as Clicks, because the two vectors are compared whole; a click on the locked
        // item still takes its entry, which is false.
        std::vector<bool> Activates; // per click
        // The state after the last click, or straight after Restore() where Clicks is empty.
        bool Sync, Auto, AutoEnabled;
    } Cases[] = {
        {"a new installation", true, true, {}, {}, true, true, false},
        // Ticked Synchronize keeps Auto activate ticked, whatever was stored.
        {"restored with Synchronize alone", true, false, {}, {}, true, true, false},
        {"restored with neither", false, false, {}, {}, false, false, true},
        {"Auto activate is locked while synchronizing",
         true,
         true,
         {Auto},
         {false},
         true,
         true,
         false},
        // Turning Synchronize off leaves auto activation as its item shows it: on.
        {"Synchronize off", true, true, {Sync}, {false}, false, true, true},
        {"then Auto activate off", true, true, {Sync, Auto}, {false, false}, false, false, true},
        {"Auto activate on again activates", false, false, {Auto}, {true}, false, true, true},
        {"Synchronize on ticks Auto activate and activates",
         false,
         false,
         {Sync},
         {true},
         true,
         true,
         false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TRConOptions Options;
        Options.Restore(C.RestoredSync, C.RestoredAuto);
        std::vector<bool> Activates;
        // For the clicks {Sync, Auto} restored from true and true, the first clears Synchronize
        // and unlocks Auto activate, which stays on; the second can then clear it. Both answer
        // false, and the case ends with neither ticked.
        for (const TClick Click : C.Clicks)
            Activates.push_back(Click == Auto ? Options.ToggleAutoActivate()
                                              : Options.ToggleSynchronize());
        EXPECT_EQ(Activates, C.Activates);
        EXPECT_EQ(Options.SynchronizeChecked(), C.Sync);
        EXPECT_EQ(Options.AutoActivateChecked(), C.Auto);
        EXPECT_EQ(Options.AutoActivate(), C.Auto);
        EXPECT_EQ(Options.AutoActivateEnabled(), C.AutoEnabled);
        // Following the server needs both options. As Synchronize never ends up ticked without
        // Auto activate here, the result equals C.Sync in these cases.
        EXPECT_EQ(Options.FollowsActiveScreen(), C.Sync && C.Auto);
    }
}

// The index goes round at both ends: from 0 of 4 back to 3, and from 3 of 4 on to 0. With nothing
// selected (-1), previous means the last screen and next the first. A plain (Current - 1 + Count)
// % Count would give 2 instead of 3 for -1 of 4, and would divide by zero for an empty list, where
// both functions have to answer -1.
TEST(RconScreens, PreviousAndNextGoRoundAtTheEnds)
{
    const struct
    {
        int Current, Count, Previous, Next;
    } Cases[] = {
        {0, 4, 3, 1}, {3, 4, 2, 0}, {1, 4, 0, 2}, {-1, 4, 3, 0}, {0, 1, 0, 0}, {-1, 0, -1, -1},
    };
    for (const auto &C : Cases) {
        EXPECT_EQ(PreviousScreen(C.Current, C.Count), C.Previous) << C.Current << "/" << C.Count;
        EXPECT_EQ(NextScreen(C.Current, C.Count), C.Next) << C.Current << "/" << C.Count;
    }
}

TEST(RconTreeMenu, TreesAreListedOnceSortedAndLongNamesCut)
{
    // The two lists are merged without regard to case, so Orvek and ORVEK give one entry, and the
    // empty name is left out. The sorting runs across both sources: ACME of the second list comes
    // before SALES_TREE of the first.
    EXPECT_EQ(TreeMenuTrees({"Orvek", "SALES_TREE"}, {"ORVEK", "ACME", ""}),
              (QStringList{"ACME", "ORVEK", "SALES_TREE"}));

    // Sixty characters is the longest name shown whole. The dots come on top of the first sixty,
    // so a name of 61 characters gets a caption of 63.
    const QString Sixty(60, u'T');
    EXPECT_EQ(TreeMenuCaption(Sixty), Sixty);
    EXPECT_EQ(TreeMenuCaption(Sixty + "X"), Sixty + "...");
    EXPECT_EQ(TreeMenuCaption(Sixty + QString(10, u'X')), Sixty + "...");
}

TEST_F(RconWindow, TheServerArgumentChoosesAnAttachedServerElseThePrimary)
{
    // The argument is trimmed and matched without regard to case, so " fs1 " finds FS1. An empty
    // name, an unknown one and one that is not attached end alike on FS2.
    const struct
    {
        const char *Argument;
        const char *Shown;
    } Cases[] = {{" fs1 ", "FS1"}, {"", "FS2"}, {"NOSUCH", "FS2"}, {"FS3", "FS2"}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Argument);
        Show(QString::fromLatin1(Case.Argument));
        EXPECT_EQ(Ctl().Connections->currentText(), Case.Shown);
        EXPECT_EQ(Ctl().ConnectTo->currentText(), Case.Shown);
        EXPECT_EQ(Ctl().TermWin->ConnRef(), qstrcmp(Case.Shown, "FS1") == 0 ? Fs1 : Fs2);
        EXPECT_TRUE(Ctl().TermWin->hasFocus());
        // A server named but not attached is not attached by the start.
        EXPECT_EQ(Attached(), (QStringList{"FS1", "FS2"}));
        // Falling back to the primary server is silent, even for a name that does not exist.
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    }
}

TEST_F(RconWindow, AChosenServerGetsTheConsoleModuleAndOnlyAnotherServerReconnects)
{
    Show("FS1");
    // Looked at without waiting, so the module has to be loaded by the time Show() returns, and
    // only on the server that was chosen.
    EXPECT_TRUE(ModuleLoaded(World, "FS1"));
    EXPECT_FALSE(ModuleLoaded(World, "FS2"));
    ASSERT_TRUE(Listed());
    EXPECT_TRUE(Ctl().ScrList->isEnabled());

    // The same server again: its module is looked at, its screens stay.
    Form->SelectServer(QStringLiteral("fs1"));
    EXPECT_EQ(Ctl().ScrList->count(), 3);
    EXPECT_EQ(Ctl().TermWin->ConnRef(), Fs1);

    Form->SelectServer(QStringLiteral("FS2"));
    EXPECT_EQ(Ctl().TermWin->ConnRef(), Fs2);
    EXPECT_TRUE(ModuleLoaded(World, "FS2"));
    // The connection is opened on the poll's own thread, some time after SelectServer() has
    // returned, so the test has to wait for the second entry.
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] {
            // The poll's thread works on the agent's state as well. The guard ends with each call
            // of the predicate, so that thread can go on between two looks.
            std::lock_guard Guard(Agent->Lock);
            return Agent->Opened.size() == 2;
        },
        10s));
    {
        std::lock_guard Guard(Agent->Lock);
        // The whole list is compared: had choosing FS1 a second time opened it again, another Fs1
        // would stand before Fs2.
        EXPECT_EQ(Agent->Opened, (QList<nwc::ConnRef>{Fs1, Fs2}));
    }

    // A server that cannot run the agent: nothing to pick or step through, and the screen
    // says why.
    World.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    const nwc::ConnRef Old = World.login("OLD", "JOE", "pw");
    {
        std::lock_guard Guard(Agent->Lock);
        // Without goes by connection, which exists only after the login, and it has to be filled
        // before the server is chosen, as the poll may try the new connection at once.
        Agent->Without = {Old};
    }
    Form->SelectServer(QStringLiteral("OLD"));
    // The window stays on the chosen server although there is nothing to show, rather than going
    // back to FS2. No hand-over is served from here on, so the empty list, the disabled buttons,
    // the caption and the message all have to be in place when SelectServer() returns.
    EXPECT_EQ(Ctl().TermWin->ConnRef(), Old);
    EXPECT_EQ(Ctl().ScrList->count(), 0);
    EXPECT_FALSE(Ctl().ScrList->isEnabled());
    EXPECT_FALSE(Ctl().spbLeft->isEnabled());
    EXPECT_FALSE(Ctl().spbRight->isEnabled());
    // Without a screen to name, the caption is the server's name alone, with no dash after it.
    EXPECT_EQ(Form->windowTitle(), "OLD");
    EXPECT_EQ(ScreenRow(*Ctl().TermWin, 12).trimmed(),
              "OLD runs no remote console agent: there is no screen to show.");
}

TEST_F(RconWindow, TabGoesThroughTheStripIntoTheTerminalAndStaysThere)
{
    Show("FS1");
    ASSERT_TRUE(Listed());
    Ctl().ConnectTo->setFocus();
    QStringList Visited;
    // The focus is noted before Tab is pressed, so eight steps name the eight stops and the ninth
    // shows what Tab did in the terminal: the second TermWin means the key was not taken as a move
    // of the focus.
    for (int Step = 0; Step < 9; ++Step) {
        QWidget *Focused = QApplication::focusWidget();
        ASSERT_NE(Focused, nullptr);
        // The server box's edit field stands for the box.
        Visited.append(Focused->parentWidget() == Ctl().ConnectTo ? "ConnectTo"
                                                                  : Focused->objectName());
        QTest::keyClick(Focused, Qt::Key_Tab);
    }
    EXPECT_EQ(Visited, (QStringList{"ConnectTo", "sbt_Servers", "ScrList", "spbLeft", "spbRight",
                                    "sbp_Options", "sbp_Help", "TermWin", "TermWin"}));
}

TEST_F(RconWindow, TheWindowKeepsAltF1F3AndF4AndTheServerGetsEveryOtherKey)
{
    Show("FS1");
    ASSERT_TRUE(Listed());
    QWidget *Terminal = Ctl().TermWin;
    const struct
    {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        // The key codes expected at the agent, empty for a key the window keeps. A key with a
        // character comes as that character's code, such as 0x0D for Enter; one without has its
        // code in the high byte over a zero low byte, such as 0x4B00 for Left.
        std::vector<std::uint16_t> Sent;
        nw::TOrvekComboBox *Dropped; // the list the key drops down; none: the key stays
    } Cases[] = {
        {"F1", Qt::Key_F1, Qt::NoModifier, {0x3B00}, nullptr},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, {0x09}, nullptr},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {0x0D}, nullptr},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {0x1B}, nullptr},
        {"Left", Qt::Key_Left, Qt::NoModifier, {0x4B00}, nullptr},
        {"Alt+F2", Qt::Key_F2, Qt::AltModifier, {0x6900}, nullptr},
        {"Alt+F1", Qt::Key_F1, Qt::AltModifier, {}, Ctl().ScrList},
        {"Alt+F3", Qt::Key_F3, Qt::AltModifier, {}, Ctl().ConnectTo},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Terminal->setFocus();
        ASSERT_TRUE(Terminal->hasFocus());
        {
            std::lock_guard Guard(Agent->Lock);
            // Forgets the marker of the case before; with that 'z' still at the end, the wait
            // below would be over before this case's keys had arrived.
            Agent->Keys.clear();
        }
        QTest::keyClick(Terminal, Qt::Key(Case.Key), Case.Modifiers);
        if (Case.Dropped) {
            EXPECT_TRUE(Case.Dropped->view()->isVisible());
            EXPECT_TRUE(Case.Dropped->view()->hasFocus());
            Case.Dropped->hidePopup();
            QApplication::processEvents();
            // The drop-down had taken the focus. The events of its closing are run first, then the
            // form is made the active window again, since a widget gets the keyboard focus only in
            // the active window.
            QApplication::setActiveWindow(Form.get());
            Terminal->setFocus();
        }
        // For the keys that are sent on, this shows that none of them, Tab included, moved the
        // focus. After a drop-down the focus has just been set back by hand.
        EXPECT_TRUE(Terminal->hasFocus());
        // A key typed after it marks where the case's keys end.
        QTest::keyClick(Terminal, 'z');
        // Keys reach the agent in the order typed, one to a request, so once the marker is there
        // an empty list means that the window kept the key, not that it is still on its way.
        ASSERT_TRUE(nw::ServeHandOversUntil(
            [&] { return !Received().empty() && Received().back() == 'z'; }, 10s));
        std::vector<std::uint16_t> Sent = Received();
        Sent.pop_back();
        EXPECT_EQ(Sent, Case.Sent);
    }
    EXPECT_TRUE(HelpShown.isEmpty()) << "F1 is the server's";

    // Comes after the table because it closes the window the cases work on. The key itself must
    // not be left waiting for the server.
    QTest::keyClick(Terminal, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Ctl().TermWin->Thread().PendingKeys(), 0u);
}

// Keys typed at a server whose console could not be reached go nowhere: the next server chosen
// never runs them.
TEST_F(RconWindow, KeysTypedAtOneServerNeverReachTheNext)
{
    World.server("LEGACY", 3, 12).binderyObject("LEGACY", "JOE", nwc::ObjectTypeUser, "pw");
    const nwc::ConnRef Legacy = World.login("LEGACY", "JOE", "pw");
    {
        std::lock_guard Guard(Agent->Lock);
        // Set before the window is shown, so that the poll's first attempt already finds no agent
        // on LEGACY.
        Agent->Without = {Legacy};
    }
    Show("LEGACY");
    ASSERT_EQ(Ctl().TermWin->ConnRef(), Legacy);
    TRCon &Terminal = *Ctl().TermWin;
    Terminal.setFocus();
    // With Enter these are four keys, fewer than the five the poll keeps waiting, so their absence
    // at FS1 cannot come from a full queue.
    for (const char Ch : {'C', 'L', 'S'})
        QTest::keyClick(&Terminal, Ch);
    QTest::keyClick(&Terminal, Qt::Key_Return);

    Form->SelectServer(QStringLiteral("FS1"));
    ASSERT_TRUE(Listed());
    // A request carries one key at the most, so finding no keys right after the choice would show
    // little. The wait for several requests gives a key left over from LEGACY the chance to ride
    // on one.
    const auto Answered = [&](int Count) {
        return nw::ServeHandOversUntil(
            [&] {
                std::lock_guard Guard(Agent->Lock);
                return Agent->Requests >= Count;
            },
            10s);
    };
    ASSERT_TRUE(Answered(3));
    EXPECT_TRUE(Received().empty()) << Received().size() << " keys of LEGACY reached FS1";

    // What is typed at FS1 reaches FS1.
    ASSERT_TRUE(TypeLine("DIR"));
    // Compared whole, the list also shows that no key of the first server turned up late, ahead of
    // the D.
    EXPECT_EQ(Received(), (std::vector<std::uint16_t>{'D', 'I', 'R', 0x0D}));
}

// A packet of the server's screen that cannot be shown is reported in a box.
TEST_F(RconWindow, AScreenThatCannotBeShownIsReported)
{
    {
        std::lock_guard Guard(Agent->Lock);
        // Queued before the window opens, so that the first screens asked for already meet the
        // damaged packet.
        Agent->Packets.push_back(lab::agents::ScreenEncoder::malformed(
            lab::agents::ScreenPacketFault::XorPastLastCell, 0xFFFF, 0));
    }
    Show("FS1");
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return !Boxes.isEmpty(); }, 10s));
    // An XOR that runs past the last cell has to be classed as CellRange, and the box carries the
    // control's own text for that failure.
    EXPECT_EQ(Boxes, QStringList{TRCon::ScreenFailureText(TScreenDecode::CellRange)});
}

TEST_F(RconWindow, TheScreenListShowsTheServersScreensAndStepsRound)
{
    {
        std::lock_guard Guard(Agent->Lock);
        // A screen other than the first, so that starting on the server's active screen can be
        // told from starting at index 0.
        Agent->Active = 1;
    }
    Show("FS1");
    ASSERT_TRUE(Listed());
    nw::TOrvekComboBox &List = *Ctl().ScrList;
    EXPECT_EQ(List.itemText(0), "System Console");
    EXPECT_EQ(List.itemText(2), "Logger");
    EXPECT_EQ(List.currentIndex(), 1);
    EXPECT_EQ(MarkedScreen(List), 1);
    EXPECT_EQ(Form->windowTitle(), "FS1 - Monitor");
    EXPECT_NE(QGuiApplication::applicationDisplayName(), "FS1 - Monitor")
        << "other windows' captions would carry the screen";
    EXPECT_TRUE(Ctl().spbLeft->isEnabled());

    // A click moves the list and the caption at once, but the request for the new screen goes out
    // later from the poll's thread, so the agent's side has to be waited for.
    const auto Polled = [&](int Screen) {
        return nw::ServeHandOversUntil(
            [&] {
                std::lock_guard Guard(Agent->Lock);
                return Agent->LastScreen == Screen;
            },
            10s);
    };
    // The steps build on each other from screen 1 of three: right to 2, right again round to 0,
    // left round to 2, left to 1. They end on 1, so that the server's move to screen 2 below is a
    // change.
    const struct
    {
        QToolButton *Button;
        int Shown;
        const char *Caption;
    } Steps[] = {
        {Ctl().spbRight, 2, "FS1 - Logger"},
        {Ctl().spbRight, 0, "FS1 - System Console"},
        {Ctl().spbLeft, 2, "FS1 - Logger"},
        {Ctl().spbLeft, 1, "FS1 - Monitor"},
    };
    for (const auto &Step : Steps) {
        Step.Button->click();
        EXPECT_EQ(List.currentIndex(), Step.Shown);
        EXPECT_EQ(Form->windowTitle(), Step.Caption);
        EXPECT_TRUE(Polled(Step.Shown)) << Step.Caption;
    }

    // Synchronized, the window follows the server to its new active screen.
    {
        std::lock_guard Guard(Agent->Lock);
        // The flag says that the low bits hold the active screen's index, here 2.
        Agent->Statuses.push_back(RC_ActiveKnown | 2);
    }
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return List.currentIndex() == 2; }, 10s));
    EXPECT_EQ(MarkedScreen(List), 2);
    EXPECT_TRUE(Polled(2));

    // Not synchronized, nor making the viewed screen active, only the mark moves.
    Ctl().pm_Synchronize->trigger();
    // The order counts: Auto activate is disabled while Synchronize is ticked, and a disabled
    // action ignores trigger(). Turning Synchronize off leaves it ticked, so this trigger turns it
    // off.
    Ctl().pm_AutoActivate->trigger();
    ASSERT_FALSE(Ctl().TermWin->AutoActivate());
    {
        std::lock_guard Guard(Agent->Lock);
        // Screen 0 needs the flag too: a status word of plain 0 reports nothing, and the mark
        // would stay on 2.
        Agent->Statuses.push_back(RC_ActiveKnown | 0);
    }
    // The wait is for the mark, so by the next line the status has been dealt with and an
    // unchanged selection means that the window did not follow.
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return MarkedScreen(List) == 0; }, 10s));
    EXPECT_EQ(List.currentIndex(), 2);
}

TEST_F(RconWindow, StoredOptionsComeBackAndAreKeptWhenTheWindowCloses)
{
    QFont Large = TWCrt::DefaultFont();
    Large.setPixelSize(20);
    {
        platform::FormState State(QStringLiteral("Remote Console"));
        State.writeBool(QStringLiteral("pm_Synchronize.Checked"), true);
        // The stored pair contradicts itself on purpose of the check: Synchronize wins, so Auto
        // activate has to come back ticked and locked.
        State.writeBool(QStringLiteral("pm_AutoActivate.Checked"), false);
        State.writeString(QStringLiteral("TermWin.Font"), Large.toString());
    }
    Show("FS1");
    EXPECT_TRUE(Ctl().pm_Synchronize->isChecked());
    EXPECT_TRUE(Ctl().pm_AutoActivate->isChecked());
    EXPECT_FALSE(Ctl().pm_AutoActivate->isEnabled());
    EXPECT_TRUE(Ctl().TermWin->AutoActivate());
    EXPECT_EQ(Ctl().TermWin->font().pixelSize(), 20);
    // The window grows with the screen's font.
    EXPECT_TRUE(Form->rect().contains(Ctl().TermWin->geometry()));
    EXPECT_EQ(Form->size(), Form->sizeHint());

    Ctl().pm_Synchronize->trigger();
    EXPECT_TRUE(Ctl().pm_AutoActivate->isEnabled());
    Ctl().pm_AutoActivate->trigger();
    EXPECT_FALSE(Ctl().TermWin->AutoActivate());
    Form->close();
    platform::FormState State(QStringLiteral("Remote Console"));
    // The default passed is true, so a value that was never written fails the check just as a
    // wrong one does.
    EXPECT_FALSE(State.readBool(QStringLiteral("pm_Synchronize.Checked"), true));
    EXPECT_FALSE(State.readBool(QStringLiteral("pm_AutoActivate.Checked"), true));
    EXPECT_EQ(State.readString(QStringLiteral("TermWin.Font")), Large.toString());
}

// Font... opens the dialog on the terminal's font: OK with nothing changed leaves the font as it
// was, a font picked there is taken (fixed pitch) and kept with the options.
TEST_F(RconWindow, TheFontDialogChangesTheTerminalOnlyWhenAFontIsPicked)
{
    Show("FS1");
    TRCon &Terminal = *Ctl().TermWin;
    const QFont Before = Terminal.font();
    const QSize SizeBefore = Terminal.size();

    EXPECT_TRUE(AnswerFontDialog([](QFontDialog &Dialog) { Dialog.accept(); }));
    EXPECT_EQ(Terminal.font(), Before) << Terminal.font().toString().toStdString();
    EXPECT_FALSE(Terminal.font().italic());
    EXPECT_EQ(Terminal.size(), SizeBefore);

    // The user picks another size of the face shown.
    EXPECT_TRUE(AnswerFontDialog([](QFontDialog &Dialog) {
        // Starts from the dialog's current font and changes the size alone, so the family and the
        // upright style checked below must have come through the dialog unchanged.
        QFont Picked = Dialog.currentFont();
        Picked.setPointSize(18);
        Dialog.setCurrentFont(Picked);
        Dialog.accept();
    }));
    EXPECT_EQ(Terminal.font().family(), Before.family());
    EXPECT_EQ(Terminal.font().pointSize(), 18);
    EXPECT_FALSE(Terminal.font().italic());
    EXPECT_TRUE(Terminal.font().fixedPitch());
    EXPECT_GT(Terminal.height(), SizeBefore.height());

    // Cancel leaves the picked font; the window keeps it.
    const QFont Kept = Terminal.font();
    // After a cancel the font has to stay at the 18 points picked before, not fall back to the one
    // the window opened with.
    EXPECT_TRUE(AnswerFontDialog([](QFontDialog &Dialog) { Dialog.reject(); }));
    EXPECT_EQ(Terminal.font(), Kept);
    Form->close();
    platform::FormState State(QStringLiteral("Remote Console"));
    EXPECT_EQ(State.readString(QStringLiteral("TermWin.Font")), Kept.toString());
}

TEST_F(RconWindow, TheTreeMenuListsTheKnownTreesAndTheAttachedOnes)
{
    World.tree("ACME", "O=ACME").server("AC1", 5, 0, "ACME", "O=ACME");
    Show("FS1");
    // The menu is filled when it is about to show. Emitting the signal by hand fills it without
    // opening a popup. ACME is listed although none of its servers is attached.
    Q_EMIT Ctl().NDSTreePopUp->aboutToShow();
    QStringList Captions;
    for (QAction *Item : Ctl().NDSTreePopUp->actions()) {
        Captions.append(Item->text());
        EXPECT_EQ(Item->toolTip(), Item->text());
    }
    EXPECT_EQ(Captions, (QStringList{"ACME", "ORVEK"}));
    Ctl().NDSTreePopUp->actions().front()->trigger();
    EXPECT_EQ(Form->ShownServerTree(), "ACME");
    EXPECT_TRUE(Ctl().NDSDropDown->isVisible());
    EXPECT_EQ(Ctl().NDSDropDown->ServersTree()->TreeName(), QByteArray("ACME"));
    Ctl().NDSDropDown->Leave();
    EXPECT_FALSE(Ctl().sbt_Servers->isChecked());
}

// The node named Text of the browser, its containers opened on the way.
QTreeWidgetItem *FindNode(nw::TNWObjectsTree *Tree, QTreeWidgetItem *Parent, const QString &Text)
{
    for (int i = 0; i < Parent->childCount(); ++i) {
        QTreeWidgetItem *Child = Parent->child(i);
        if (Child->text(0).compare(Text, Qt::CaseInsensitive) == 0)
            return Child;
        // A server is a leaf for this search. The test stands after the comparison of names, so a
        // server can be found but is not opened.
        if (Child->data(0, nw::TNWObjectsTree::KindRole).toInt() == nw::NcpServerKind)
            continue;
        // Has to come before the recursion, which sees only the children already present under the
        // node.
        Tree->ExpandNode(Child);
        if (QTreeWidgetItem *Found = FindNode(Tree, Child, Text))
            return Found;
    }
    return nullptr;
}

TEST_F(RconWindow, TheServerButtonDropsTheTreeBrowserDownAndAPickShowsTheServer)
{
    Show("FS1");
    Ctl().sbt_Servers->click();
    nw::TMultiConnectDlg *DropDown = Ctl().NDSDropDown;
    ASSERT_TRUE(DropDown->isVisible());
    EXPECT_TRUE(Ctl().sbt_Servers->isChecked());
    EXPECT_EQ(DropDown->ServersTree()->TreeName(), QByteArray("ORVEK"));
    EXPECT_EQ(DropDown->width(), nw::DropDownWidth(Ctl().ConnectTo->width()));
    // A second click takes it back.
    Ctl().sbt_Servers->click();
    EXPECT_FALSE(DropDown->isVisible());
    EXPECT_FALSE(Ctl().sbt_Servers->isChecked());

    Ctl().sbt_Servers->click();
    nw::TNWObjectsTree *Tree = DropDown->ServersTree();
    // The search looks at children only, so it starts from the invisible root, whose children are
    // the top-level nodes.
    QTreeWidgetItem *Fs2 = FindNode(Tree, Tree->invisibleRootItem(), QStringLiteral("FS2"));
    ASSERT_NE(Fs2, nullptr);
    Tree->setCurrentItem(Fs2);
    QTest::keyClick(Tree, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(DropDown->isVisible());
    EXPECT_EQ(Ctl().ConnectTo->currentText(), "FS2");
    EXPECT_EQ(Ctl().Connections->currentText(), "FS2");
}

TEST_F(RconWindow, ATypedServerIsAttachedAndShownAndOneThatCannotBeIsReported)
{
    Show("FS1");
    nw::TOrvekComboBox &Box = *Ctl().ConnectTo;
    Box.setFocus();
    Box.setEditText(QStringLiteral("fs3"));
    QTest::keyClick(Box.lineEdit(), Qt::Key_Return);
    // Typed as fs3, the server is shown under its own spelling in both boxes.
    EXPECT_EQ(Ctl().Connections->currentText(), "FS3");
    EXPECT_EQ(Box.currentText(), "FS3");
    EXPECT_EQ(Attached(), (QStringList{"FS1", "FS2", "FS3"}));
    EXPECT_NE(Ctl().TermWin->ConnRef(), Fs1);
    EXPECT_TRUE(ModuleLoaded(World, "FS3"));
    EXPECT_GE(Box.findText(QStringLiteral("FS3")), 0) << "kept in the history";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();

    Box.setFocus();
    Box.setEditText(QStringLiteral("NOSUCH"));
    QTest::keyClick(Box.lineEdit(), Qt::Key_Return);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can't connect to server: NOSUCH")) << Boxes[0].toStdString();
    // A failed attempt empties the edit field, while the window stays on FS3, the last server that
    // could be shown.
    EXPECT_TRUE(Box.currentText().isEmpty());
    EXPECT_EQ(Ctl().Connections->currentText(), "FS3");
}

TEST_F(RconWindow, AnotherWindowStartsOnTheSameServerWithTheOptionsOfThisOne)
{
    Show("FS1");
    Ctl().pm_Synchronize->trigger();
    Ctl().pm_OpenAnother->trigger();
    ASSERT_EQ(Launcher->Started.size(), 1u);
    EXPECT_EQ(Launcher->Started[0].Program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(Launcher->Started[0].Arguments, QStringList{"FS1"});
    // The options are already stored while this window is still open, so a window started now can
    // read them; waiting for the close would be too late. The default of true makes a missing
    // value fail.
    EXPECT_FALSE(platform::FormState(QStringLiteral("Remote Console"))
                     .readBool(QStringLiteral("pm_Synchronize.Checked"), true));

    Ctl().sbp_Help->click();
    EXPECT_EQ(HelpShown, QList<int>{TRConForm::HelpContext});
}

// The whole road, on FS1 as a server starts (its operating system and console logger loaded,
// MONITOR.NLM in SYS:SYSTEM): the window puts the console agent there itself and talks to it
// through the agent's process, as the program does.
TEST_F(RconWindow, OnALabServerACommandTypedAtTheSystemConsoleRunsThere)
{
    StartFs1();
    Show("FS1", Through::LabAgent);
    nw::TOrvekComboBox &List = *Ctl().ScrList;
    TRCon &Terminal = *Ctl().TermWin;
    ASSERT_TRUE(Listed(2));
    EXPECT_EQ(List.itemText(0), "System Console");
    EXPECT_EQ(List.itemText(1), "Logger Screen");
    EXPECT_EQ(Form->windowTitle(), "FS1 - System Console");
    ASSERT_TRUE(Shows("FS1:"));

    // A command typed at the prompt runs on the server; the new module's screen is listed.
    ASSERT_TRUE(TypeLine("load monitor"));
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] {
            // Asks the server itself for its modules, so the check does not rest on what the
            // terminal shows.
            QList<QPair<QByteArray, std::uint32_t>> Loaded;
            nw::GetLoadedModuleNames(Fs1, Loaded);
            return std::any_of(Loaded.cbegin(), Loaded.cend(),
                               [](const auto &M) { return M.first == "MONITOR.NLM"; });
        },
        10s));
    ASSERT_TRUE(Listed(3));
    // The new screen comes at the end of the list, so the indexes of the first two stay valid for
    // the steps below.
    EXPECT_EQ(List.itemText(2), "Console Monitor");
    ASSERT_TRUE(Shows("Loading module MONITOR.NLM"));

    // The logger has the line too.
    Ctl().spbRight->click();
    EXPECT_EQ(Form->windowTitle(), "FS1 - Logger Screen");
    ASSERT_TRUE(Shows("FS1:load monitor"));

    // The monitor, picked in the list, moves its figures with the server's clock.
    List.setFocus();
    QTest::keyClick(&List, Qt::Key_Down);
    EXPECT_EQ(Form->windowTitle(), "FS1 - Console Monitor");
    ASSERT_TRUE(Shows("Server up time:"));
    int UpTimeRow = 1;
    // Rows count from 1. The bound ends the search at the last row if the text is not there.
    while (UpTimeRow < Terminal.Rows() && !ScreenRow(Terminal, UpTimeRow).contains("up time"))
        ++UpTimeRow;
    const QString Before = ScreenRow(Terminal, UpTimeRow);
    // The lab's clock is moved by hand, so no two minutes have to pass. The row is read before
    // that, as otherwise the new figure could be taken for the old one.
    World.clock().advance(std::chrono::minutes(2));
    EXPECT_TRUE(
        nw::ServeHandOversUntil([&] { return ScreenRow(Terminal, UpTimeRow) != Before; }, 10s))
        << Before.toStdString();
}

TEST(RconAbout, EachAddressClosesTheBoxAndGoesToTheDesktop)
{
    // The version belongs to the whole process, so the old one is kept and put back at the end for
    // the tests that follow.
    const QString Version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    const struct
    {
        const char *Name;
        QLabel &(TAboutBox::*Link)() const;
        const char *Target;
    } Cases[] = {
        {"web", &TAboutBox::WebLabel, "https://www.orvek.example/"},
        {"mail", &TAboutBox::MailLabel, "mailto:support@orvek.example?subject=Orvek%20Nodewarden"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new recorder and a new box for each case: the click closes the box, and Opened must
        // hold this address alone.
        auto Launcher = std::make_shared<TRecordingLauncher>();
        TAboutBox About(Launcher);
        About.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&About));
        EXPECT_EQ(About.VersionLabel().text(), QStringLiteral("Version 3.0"));
        EXPECT_TRUE(About.CloseButton().isDefault());
        QLabel &Link = (About.*C.Link)();
        EXPECT_EQ(Link.cursor().shape(), Qt::PointingHandCursor);
        // The address is the label's text, at its left edge.
        QTest::mouseClick(&Link, Qt::LeftButton, {}, QPoint(4, Link.height() / 2));
        EXPECT_FALSE(About.isVisible());
        EXPECT_EQ(Launcher->Opened, QStringList{QString::fromLatin1(C.Target)});
    }
    QCoreApplication::setApplicationVersion(Version);
}

TEST(RconHelp, TheWindowsContextsHaveTheirPagesAndEveryLinkLeadsToOne)
{
    platform::HelpWindow Window;
    const std::pair<int, const char *> Cases[] = {
        {0, "Pelto Help"}, {100076, "The Pelto window"}, {100052, "The console screen"}};
    for (const auto &[Context, Title] : Cases) {
        Window.showTopic(Context);
        EXPECT_EQ(Window.pageTitle().toStdString(), Title) << Context;
    }
    // Takes a link up to its closing quote or a #, so "100052.html#keys" is checked as
    // 100052.html. A link that begins with # stays within its page and does not match.
    const QRegularExpression Link(QStringLiteral("href=\"([^\"#]+)"));
    for (const char *Page : {"index.html", "100076.html", "100052.html"}) {
        QFile File(QStringLiteral(":/help/") + QLatin1String(Page));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Page;
        const QString Source = QString::fromUtf8(File.readAll());
        for (auto It = Link.globalMatch(Source); It.hasNext();) {
            const QString Target = It.next().captured(1);
            // The target is looked up among the help resources, so a link leading anywhere else
            // fails as well.
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + Target))
                << Page << " -> " << Target.toStdString();
        }
    }
}

} // namespace
