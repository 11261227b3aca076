// The object browser on the embedded network: picks kept across containers in the split view,
// names set from outside, the tree with its ticks and its special entries, exclusions, the
// bindery list of a bindery server, selecting all during a listing; and its pictures at 100%
// and 200%.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWObjectsTree.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <ostream>

namespace nw {
// Drives a TNDSObjectwin against the embedded lab network and checks it from outside, through its
// own calls and through child widgets found by object name. The fixture installs the lab's client,
// a message handler and an icon theme around the browser. Listings in the split view run on after
// SelectContext returns, so tests call Wait before they read Rows, except where a running listing
// is the case under test. Tree mode reads its nodes within the call, so ticks and names are
// checked straight away. PrintTo makes a failed comparison of picks readable.
void PrintTo(const TSelectedObject &o, std::ostream *out)
{
    *out << '{' << o.Name.toStdString() << ", '" << o.Container.toStdString() << "', " << o.Kind
         << '}';
}
} // namespace nw

// Texts in the failures, not their bytes (defined with the objects tree's tests).
void PrintTo(const QString &text, std::ostream *out);

using namespace nw;

namespace {

// The kind number that the expected picks of users carry; the tree stores the same number for a
// user in its KindRole.
constexpr int KindUser = 5;

// Members are destroyed in reverse order of declaration, so the browser goes first, while the
// message handler, the client scope and the world it may still call are alive. New members that
// the browser depends on belong above it.
class ObjectBrowserTest : public ::testing::Test
{
protected:
    // The initializers read the theme and its paths before the body changes them. The body runs
    // after all members are constructed, so the browser already exists when the theme is set.
    ObjectBrowserTest() : savedTheme(QIcon::themeName()), savedPaths(QIcon::themeSearchPaths())
    {
        // The offscreen platform knows no icon folders of the system.
        QIcon::setThemeSearchPaths(savedPaths + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
        browser.resize(620, 420);
    }
    // Icon theme and search paths belong to the whole process; without putting them back, later
    // tests in the same program would run with breeze.
    ~ObjectBrowserTest() override
    {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
    }

    // Returns after one round of events if no listing is running. A listing that doesn't end in
    // time is recorded as a failure, but the test goes on.
    void Wait()
    {
        EXPECT_TRUE(testsupport::waitUntil([this] { return !browser.ObjectsView()->IsScanning(); },
                                           QStringLiteral("the browser's listing")));
        // One more round delivers what was still queued when the scanning flag went down, so that
        // marks and status text are up to date for the caller.
        QApplication::processEvents();
    }
    // Gives the texts of the first column in the order shown. With SelectedOnly the order is still
    // that of the rows, not the order in which they were picked.
    QStringList Rows(bool SelectedOnly = false)
    {
        TNWDSView &view = *browser.ObjectsView();
        QStringList rows;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (!SelectedOnly || view.selectionModel()->isRowSelected(row))
                rows << view.model()->index(row, 0).data().toString();
        return rows;
    }
    QStringList TopNodes()
    {
        QStringList texts;
        for (int i = 0; i < browser.ObjectsTree()->topLevelItemCount(); ++i)
            texts << browser.ObjectsTree()->topLevelItem(i)->text(0);
        return texts;
    }
    // Searches the whole tree, closed branches included, and gives the first node with exactly
    // this text. Nodes not read yet can't be found and give null, so a container must have been
    // read before its members are asked for.
    QTreeWidgetItem *Node(const QString &Text)
    {
        for (QTreeWidgetItemIterator it(browser.ObjectsTree()); *it; ++it)
            if ((*it)->text(0) == Text)
                return *it;
        return nullptr;
    }
    // Upper case makes the comparison independent of how the browser capitalizes names, for
    // example "Aholm" in "Hq.Orvek" becomes "AHOLM.HQ.ORVEK". The order is that of
    // GetSelectedObjects.
    QStringList FullNames()
    {
        QStringList names;
        for (const TSelectedObject &o : browser.GetSelectedObjects())
            names << QString::fromLatin1(o.FullName().toUpper());
        return names;
    }

    QString savedTheme;
    QStringList savedPaths;
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    ClientInterfaceScope scope{world.client()};
    ScopedSet restoreNameContext{SetNameContext, QByteArray()};
    QStringList boxes;
    // Answers Ok at once, as a real message box would block the test. The texts go to boxes, which
    // is declared earlier and so outlives the handler that writes to it.
    ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            boxes << text;
            return platform::MessageAnswer::Ok;
        }};
    nwc::ConnRef fs1 = world.attach("FS1");
    TNDSObjectwin browser;
};

// Goes back and forth between containers and compares two things: the marked rows, which cover the
// container shown, and the picks, which cover the containers left as well.
TEST_F(ObjectBrowserTest, TheSplitViewKeepsThePicksOfEveryContainer)
{
    browser.SetMultiContainer(true);
    browser.SetClassFilter({"User"});
    browser.show();
    browser.SetConnRef(fs1);
    EXPECT_EQ(browser.DisplayMode(), TDSDisplayMode::dsdmDirectory);
    EXPECT_TRUE(browser.IsNDS());
    EXPECT_NE(browser.GetConnHandle(), 0u);

    browser.SelectContext("OU=HQ.O=ORVEK", "AHOLM");
    Wait();
    EXPECT_EQ(browser.findChild<QLabel *>("ContextLabel")->text(), "Hq.Orvek");
    EXPECT_TRUE(Rows().contains("Mvirta"));
    EXPECT_FALSE(Rows().contains("Management")) << "a group is no user";
    // Adds to the selection instead of replacing it, and ignores case: AHOLM, named in
    // SelectContext, stays marked beside "Pniemi".
    browser.ObjectsView()->SelectByName("PNIEMI");
    EXPECT_EQ(Rows(true), QStringList({"Aholm", "Pniemi"}));

    browser.SelectContext("OU=SALES.O=ORVEK", "TSAARI");
    Wait();
    EXPECT_EQ(Rows(true), QStringList({"Tsaari"}));
    // Two picks from HQ and one from SALES make 3, though a single row is marked here. The panel
    // checked next counts the rows listed, not the picks.
    EXPECT_EQ(browser.StatusText(), "3 objects selected");
    EXPECT_EQ(browser.findChild<QLabel *>("ViewStatusPanel")->text(),
              QStringLiteral("  Objects: %1").arg(Rows().size()));

    browser.SelectContext("OU=HQ.O=ORVEK", {});
    Wait();
    EXPECT_EQ(Rows(true), QStringList({"Aholm", "Pniemi"})) << "the picks come back";
    const QList<TSelectedObject> picked = browser.GetSelectedObjects();
    EXPECT_EQ(picked, (QList<TSelectedObject>{{"Aholm", ".Hq.Orvek", KindUser},
                                              {"Pniemi", ".Hq.Orvek", KindUser},
                                              {"Tsaari", ".Sales.Orvek", KindUser}}));
    // Sends the typeless name back to the server and compares ids, which proves that ".Hq.Orvek"
    // and "OU=HQ.O=ORVEK" lead to the same object.
    EXPECT_EQ(GetObjectIDByRef(fs1, picked[0].FullName()),
              std::int32_t(world.idOn("FS1", "CN=AHOLM.OU=HQ.O=ORVEK")));
    EXPECT_EQ(Rows(true), QStringList({"Aholm", "Pniemi"})) << "reading leaves the rows marked";

    // Leaving a container again before its listing has shown its picks keeps them.
    browser.SelectContext("OU=SALES.O=ORVEK", {});
    Wait();
    browser.SelectContext("OU=HQ.O=ORVEK", {});
    // Without a listing still running here the next step would prove nothing. At this moment the
    // marks of HQ are not back yet, and the browser must not take the missing marks for a choice
    // of the user.
    ASSERT_TRUE(browser.ObjectsView()->IsScanning());
    browser.SelectContext("OU=LAB.O=ORVEK", {});
    Wait();
    EXPECT_EQ(FullNames(),
              QStringList({"AHOLM.HQ.ORVEK", "PNIEMI.HQ.ORVEK", "TSAARI.SALES.ORVEK"}));

    browser.ClearSelection();
    EXPECT_TRUE(browser.GetSelectedObjects().isEmpty());
    EXPECT_EQ(browser.StatusText(), "0 objects selected");

    // A click on a part of the context goes up to it.
    auto *label = browser.findChild<QLabel *>("ContextLabel");
    // The click position below is measured on this text, so another text would put it on the wrong
    // part.
    ASSERT_EQ(label->text(), "Lab.Orvek");
    // Two pixels left of the end of the text lies within "Orvek", its last part.
    const QPoint onOrvek(label->fontMetrics().horizontalAdvance("Lab.Orvek") - 2,
                         label->height() / 2);
    QTest::mouseMove(label, onOrvek);
    QTest::mouseClick(label, Qt::LeftButton, {}, onOrvek);
    Wait();
    EXPECT_EQ(browser.ObjectsTree()->DSContext(), ".Orvek");
    EXPECT_EQ(label->text(), "Orvek");
}

TEST_F(ObjectBrowserTest, NamesSetFromOutsideAreMarkedWhereTheyAreShown)
{
    browser.SetMultiContainer(true);
    browser.SetSpecialObjects(true);
    // Exclusions ignore case and a leading dot: "[PUBLIC]" hides "[Public]" and ".[root]" hides
    // "[Root]".
    browser.SetExcludeObjects({"[PUBLIC]", ".[root]"});
    browser.show();
    browser.SetConnRef(fs1);
    // value(0) gives an empty string for a tree without nodes, so the check fails instead of
    // reading past the end.
    ASSERT_EQ(TopNodes().value(0), "ORVEK") << "special objects show the tree's node";
    browser.SelectContext({}, {});
    Wait();
    EXPECT_EQ(browser.findChild<QLabel *>("ContextLabel")->text(), "ORVEK");
    EXPECT_TRUE(Rows().contains("[Supervisor]"));
    EXPECT_FALSE(Rows().contains("[Public]"));
    EXPECT_FALSE(Rows().contains("[Root]"));
    EXPECT_FALSE(Rows().contains("Orvek")) << "containers are not offered";

    // A plain name belongs to the root; a dotted one to its container.
    browser.SetSelection({{"[Supervisor]", {}, KindUser}, {"Jkoski.Sales.Orvek", {}, KindUser}});
    // The root is shown, so one row is marked; the user in Sales already counts in the status text
    // and is marked once that container is listed.
    EXPECT_EQ(Rows(true), QStringList({"[Supervisor]"}));
    EXPECT_EQ(browser.StatusText(), "2 objects selected");
    browser.SelectContext("Sales.Orvek", {});
    Wait();
    EXPECT_EQ(Rows(true), QStringList({"Jkoski"}));
    EXPECT_EQ(FullNames(), QStringList({"[SUPERVISOR]", "JKOSKI.SALES.ORVEK"}));
}

TEST_F(ObjectBrowserTest, TheSingleTreeShowsSpecialEntriesOnlyWhenAskedAndNeverExcludedOnes)
{
    struct Case
    {
        const char *what;
        bool special;
        QStringList exclude;
        QStringList top;
    };
    // In tree mode special objects replace the tree's node by the entries of the root, while in
    // the split view of the test above they bring the tree's node in.
    const Case cases[] = {
        {"no special objects: the tree's node", false, {}, {"ORVEK"}},
        {"special objects", true, {}, {"[Public]", "[Root]", "[Supervisor]", "Fi", "Orvek"}},
        {"special objects but two excluded",
         true,
         {"[Public]", "[Root]"},
         {"[Supervisor]", "Fi", "Orvek"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case, so that no nodes or settings come over from the case
        // before. Options are set before SetConnRef, because that call fills the tree.
        TNDSObjectwin tree;
        tree.SetPrefDisplayMode(TDSDisplayMode::dsdmTree);
        tree.SetSpecialObjects(c.special);
        tree.SetExcludeObjects(c.exclude);
        tree.SetConnRef(fs1);
        EXPECT_EQ(tree.DisplayMode(), TDSDisplayMode::dsdmTree);
        QStringList top;
        for (int i = 0; i < tree.ObjectsTree()->topLevelItemCount(); ++i)
            top << tree.ObjectsTree()->topLevelItem(i)->text(0);
        EXPECT_EQ(top, c.top);
        // This window is never shown, so isVisible would be false for any child; isVisibleTo tells
        // whether the view would appear together with its window.
        EXPECT_FALSE(tree.ObjectsView()->isVisibleTo(&tree));
    }
}

TEST_F(ObjectBrowserTest, ATickedContainerPicksWhatItHolds)
{
    browser.SetPrefDisplayMode(TDSDisplayMode::dsdmTree);
    EXPECT_TRUE(browser.findChild<QToolButton *>("btViewTree")->isChecked());
    browser.SetConnRef(fs1);
    QTreeWidgetItem *lab = Node("Lab");
    ASSERT_NE(lab, nullptr);
    // The members are expected in the picks right after the tick, with no Wait between.
    lab->setCheckState(0, Qt::Checked);
    const QStringList names = FullNames();
    EXPECT_TRUE(names.contains("OLEHTO.LAB.ORVEK"));
    EXPECT_TRUE(names.contains("LABTEAM.LAB.ORVEK"));
    EXPECT_FALSE(names.contains("LAB.ORVEK")) << "containers are not picked";
    EXPECT_EQ(browser.StatusText(),
              QStringLiteral("%1 objects selected").arg(browser.ObjectsTree()->SelCount()));
    EXPECT_GT(browser.ObjectsTree()->SelCount(), 90);

    lab->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(FullNames().isEmpty()) << "the untick is passed on too";

    // Names set from outside are ticked where the tree finds them.
    browser.SetSelection({{"Tsaari.Sales.Orvek", {}, KindUser}, {"Nobody.Sales.Orvek", {}, 0}});
    EXPECT_EQ(FullNames(), QStringList({"TSAARI.SALES.ORVEK"}));
    EXPECT_EQ(browser.StatusText(), "1 objects selected");
    browser.SelectAllObjects();
    EXPECT_GT(browser.GetSelectedObjects().size(), 100);
    browser.ClearSelection();
    EXPECT_EQ(browser.ObjectsTree()->SelCount(), 0);

    // The picks go over to the split view and back.
    Node("Tsaari")->setCheckState(0, Qt::Checked);
    Node("Olehto")->setCheckState(0, Qt::Checked);
    // The current node decides which container the split view opens with: Olehto lies in Lab, so
    // Lab is listed and Tsaari stays a pick without a row.
    browser.ObjectsTree()->setCurrentItem(Node("Olehto"));
    browser.SetPrefDisplayMode(TDSDisplayMode::dsdmDirectory);
    EXPECT_EQ(browser.DisplayMode(), TDSDisplayMode::dsdmDirectory);
    EXPECT_TRUE(browser.findChild<QToolButton *>("btViewDir")->isChecked());
    EXPECT_EQ(browser.findChild<QLabel *>("ContextLabel")->text(), "Lab.Orvek")
        << "the container shown stays";
    EXPECT_EQ(Rows(true), QStringList({"Olehto"}));
    EXPECT_EQ(FullNames(), QStringList({"OLEHTO.LAB.ORVEK", "TSAARI.SALES.ORVEK"}));
    browser.SetPrefDisplayMode(TDSDisplayMode::dsdmTree);
    EXPECT_EQ(FullNames(), QStringList({"OLEHTO.LAB.ORVEK", "TSAARI.SALES.ORVEK"}));
    EXPECT_EQ(Node("Tsaari")->checkState(0), Qt::Checked);
}

TEST_F(ObjectBrowserTest, ABinderyServerGetsThePlainList)
{
    browser.SetMultiSelect(false);
    browser.show();
    browser.SetConnRef(world.attach("LEGACY"));
    EXPECT_EQ(browser.DisplayMode(), TDSDisplayMode::dsdmBindery);
    EXPECT_FALSE(browser.IsNDS());
    // Bindery mode follows from the server and can't be preferred. The preference keeps
    // dsdmDirectory while DisplayMode says dsdmBindery.
    browser.SetPrefDisplayMode(TDSDisplayMode::dsdmBindery);
    EXPECT_EQ(browser.PrefDisplayMode(), TDSDisplayMode::dsdmDirectory) << "ignored";
    EXPECT_TRUE(browser.ObjectsTree()->isHidden());
    EXPECT_TRUE(browser.findChild<QWidget *>("ViewToolBar")->isHidden());
    EXPECT_EQ(browser.findChild<QLabel *>("ContextLabel")->text(), "Bindery objects");
    browser.SelectContext({}, "SUPERVISOR");
    Wait();
    EXPECT_EQ(Rows(true), QStringList({"SUPERVISOR"}));
    const QList<TSelectedObject> picked = browser.GetSelectedObjects();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].FullName(), "SUPERVISOR");
    EXPECT_NE(browser.GetConnHandle(), 0u) << "ids of bindery objects are looked up here";
    EXPECT_EQ(GetObjectID(browser.GetConnHandle(), "SUPERVISOR"),
              std::int32_t(world.idOn("LEGACY", "SUPERVISOR")));

    // A name asked for after the listing ended is still selected.
    browser.ObjectsView()->clearSelection();
    browser.SelectContext({}, "KARI");
    EXPECT_EQ(Rows(true), QStringList({"KARI"}));
}

TEST_F(ObjectBrowserTest, SelectAllDuringAListingSelectsEveryRowAtItsEnd)
{
    browser.show();
    browser.SetConnRef(fs1);
    browser.SelectContext("OU=SALES.O=ORVEK", {});
    // The rows must still be on their way, or this would test an ordinary select all.
    ASSERT_TRUE(browser.ObjectsView()->IsScanning());
    browser.SelectAllObjects();
    Wait();
    EXPECT_GT(Rows().size(), 100);
    EXPECT_EQ(Rows(true), Rows());
    EXPECT_EQ(browser.StatusText(), QStringLiteral("%1 objects selected").arg(Rows().size()));
}

TEST_F(ObjectBrowserTest, ALongReadShowsItsProgressAndCancelKeepsWhatWasRead)
{
    // Every look at the clock is a tenth of a second later.
    std::atomic<std::int64_t> now{0}; // read by the scanner too
    // The first look gives 100, the next 200 and so on, so the read seems long after a few looks
    // without any real waiting.
    ScopedSet clock{SetTickSource, TickSource([&now] { return now += 100; })};
    browser.SetPrefDisplayMode(TDSDisplayMode::dsdmTree);
    browser.SetConnRef(fs1);
    browser.show();
    QTreeWidgetItem *sales = Node("Sales");
    ASSERT_NE(sales, nullptr);
    const int subordinates = sales->data(0, TNWObjectsTree::SubordinatesRole).toInt();
    ASSERT_GT(subordinates, 100);
    QString during;
    bool cancelShown = false;
    bool treeEnabled = true;
    // Queued now, it runs when ExpandNode handles events during its read. If ExpandNode handled
    // none, the text would stay empty and the checks below would fail.
    QTimer::singleShot(0, [&] {
        during = browser.StatusText();
        cancelShown = browser.findChild<QPushButton *>("_CancelBtn_")->isVisible();
        treeEnabled = browser.ObjectsTree()->isEnabled();
        browser.findChild<QPushButton *>("_CancelBtn_")->click();
    });
    browser.ObjectsTree()->ExpandNode(sales);
    EXPECT_TRUE(during.startsWith("Reading: ")) << during.toStdString();
    EXPECT_TRUE(during.endsWith(QStringLiteral(" from %1").arg(subordinates)));
    EXPECT_TRUE(cancelShown);
    EXPECT_FALSE(treeEnabled);
    EXPECT_GT(sales->childCount(), 0) << "what was read stays";
    // Fewer children than the directory reported shows that the cancel ended the read early.
    EXPECT_LT(sales->childCount(), subordinates);
    EXPECT_FALSE(browser.findChild<QPushButton *>("_CancelBtn_")->isVisible());
    EXPECT_TRUE(browser.ObjectsTree()->isEnabled());
    EXPECT_EQ(browser.StatusText(), "0 objects selected");
}

// The browser in its three modes, for a person to look at.
TEST_F(ObjectBrowserTest, Pictures)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    // Sending the leave event takes the hover look off the label, and the round of events lets the
    // repaint happen before the picture is taken.
    const auto take = [&](TNDSObjectwin &widget, const QString &name) {
        // The pointer of the offscreen screen rests on the context label.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget.findChild<QLabel *>("ContextLabel"), &leave);
        QApplication::processEvents();
        const QString shot = testsupport::saveScreenshot(widget, name + suffix);
        EXPECT_FALSE(shot.isEmpty()) << name.toStdString();
    };
    browser.setWindowTitle(QStringLiteral("Objects"));
    browser.SetMultiContainer(true);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.SetConnRef(fs1);
    browser.SelectContext("OU=HQ.O=ORVEK", "AHOLM");
    Wait();
    browser.ObjectsView()->SelectByName("MVIRTA");
    take(browser, QStringLiteral("NDSObjectwin-split"));

    browser.SetPrefDisplayMode(TDSDisplayMode::dsdmTree);
    Node("Aholm")->setCheckState(0, Qt::Checked);
    take(browser, QStringLiteral("NDSObjectwin-tree"));

    browser.SetConnRef(world.attach("LEGACY"));
    browser.SelectContext({}, "SUPERVISOR");
    Wait();
    take(browser, QStringLiteral("NDSObjectwin-bindery"));

    // The run at double scale skips this, otherwise it would start itself again without end.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
