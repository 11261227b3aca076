// The directory objects tree and the objects list over a scripted directory (the lab's world
// for connections, the stand-in's answers for the listings): what a fill shows and selects,
// reading nodes when they open, names and paths, errors, ticks, the handle it keeps, cancelling
// a drop-down; the list's filtering, pacing, sorting with the selection, errors; and their
// pictures at 100% and 200%.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/tests/StandInClient.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/ObjectImages.h"
#include "nwclient/CompletionCodes.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <ostream>

// Texts in the failures, not their bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace nw;

namespace {

// One entry of the scripted directory. The class name is what a search filters by. The number of
// subordinates is only what the listing reports and need not match the entries written: Acme
// reports 3 but holds 5. An entry written with two values, such as Admin, is a leaf with no flags.
struct Obj
{
    QByteArray name;
    QByteArray cls;
    std::uint32_t flags = 0;
    std::uint32_t subordinates = 0;
};

// Flag that makes an entry a container; Page tests it when containers alone are asked for.
constexpr std::uint32_t Cx = nwc::DS_CONTAINER_ENTRY;

// A small directory written here; listings come in pages of PageSize, the names of a search as
// full names below its base. A context in FailAfterPage answers an error after that many pages.
class DirectoryTest : public ::testing::Test
{
protected:
    DirectoryTest() : savedTheme(QIcon::themeName()), savedPaths(QIcon::themeSearchPaths())
    {
        // The offscreen platform knows no icon folders of the system.
        QIcon::setThemeSearchPaths(savedPaths + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.tree("ACME", "Acme");
        world.user("ACME", "CN=ADMIN.O=ACME", "pw");
        world.server("FS1", 5, 0, "ACME", "O=ACME");
        world.server("OLD", 3, 12);
        world.binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        world.binderyObject("OLD", "ANN", nwc::ObjectTypeUser, "pw");
        world.binderyObject("OLD", "STAFF", nwc::ObjectTypeGroup, "");
        fs1 = world.login("FS1", "CN=ADMIN.O=ACME", "pw");
        // Keys are typeless names in upper case, because Page raises the name asked for before it
        // looks it up. A key in mixed case would never be found.
        dir["[ROOT]"] = {{"Acme", "Organization", Cx, 3}, {"Usa", "Country", Cx, 1}};
        dir["ACME"] = {{"Sales", "Organizational Unit", Cx, 3},
                       {"Admin", "User"},
                       {"Everyone", "Group"},
                       {"Mercury_sys", "Volume"},
                       {"Mercury", "NCP Server"}};
        dir["SALES.ACME"] = {
            {"Bob", "User"}, {"Laser", "Printer"}, {"North", "Organizational Unit", Cx, 0}};
        dir["USA"] = {{"Widgets", "Organization", Cx, 0}};
        // A plain listing knows no class filter and gives short names, such as "Bob".
        stand.list = [this](const nwc::OemString &name, bool containersOnly,
                            std::int32_t &iteration, QList<nwc::NdsListedObject> &result) {
            return Page(name, containersOnly, {}, false, iteration, result);
        };
        // A search gives full names. Its second argument is ignored, and the filter is reduced to
        // a set of class names.
        stand.search = [this](const nwc::OemString &base, std::uint32_t,
                              const QList<nwc::NdsFilterToken> &filter, std::int32_t &iteration,
                              QList<nwc::NdsListedObject> &result) {
            QList<QByteArray> classes;
            // Only the value tokens are kept, so the operators between them play no part: an
            // object matches when its class is one of the values. A filter without values matches
            // everything.
            for (const nwc::NdsFilterToken &token : filter)
                if (token.token == nwc::FTOK_AVAL)
                    classes << token.value;
            return Page(base, false, classes, true, iteration, result);
        };
    }
    ~DirectoryTest() override
    {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
    }

    // Answers one page of a listing. The iteration is the page number, and NoMoreIterations means
    // both "start" on the way in and "finished" on the way out. Five objects with a pageSize of 2
    // come as 2, 2 and 1, with the iteration going 1, 2, NoMoreIterations. A context that is not
    // in dir succeeds with an empty page.
    nwc::Completion Page(const QByteArray &base, bool containersOnly,
                         const QList<QByteArray> &classes, bool fullNames, std::int32_t &iteration,
                         QList<nwc::NdsListedObject> &result)
    {
        const QByteArray key = base.toUpper();
        // Noted before a failure can return, so failed calls and further pages of the same context
        // are recorded too.
        listed << key;
        result.clear();
        const int page = iteration == nwc::NoMoreIterations ? 0 : iteration;
        // With a value of 1 page 0 is answered and page 1 fails. The result has been cleared by
        // then and the iteration is left as it was.
        if (failAfterPage.contains(key) && page >= failAfterPage[key])
            return nwc::cc::NdsNoSuchEntry;
        // Runs inside the listing call, before the page is built, and not for a page that fails.
        if (pageHook)
            pageHook();
        // Filtering comes before paging, so pages are full of matching objects and their number
        // depends on the filter.
        QList<Obj> objects;
        for (const Obj &o : dir.value(key))
            if ((!containersOnly || (o.flags & Cx)) &&
                (classes.isEmpty() || classes.contains(o.cls)))
                objects << o;
        for (int i = page * pageSize; i < objects.size() && i < (page + 1) * pageSize; ++i) {
            const Obj &o = objects[i];
            // Below the root the base is appended as the caller wrote it, "Bob" under "Sales.Acme"
            // giving "Bob.Sales.Acme". Objects of the root stand alone, since they have no
            // container to name.
            result.append({fullNames && key != "[ROOT]" ? o.name + '.' + base : o.name,
                           {o.cls, o.flags, o.subordinates}});
        }
        // The strict comparison avoids an empty last page: 3000 objects in pages of 100 end with
        // the 30th page, as 30 * 100 is not below 3000.
        iteration = (page + 1) * pageSize < objects.size() ? page + 1 : nwc::NoMoreIterations;
        return 0;
    }

    // A null parent means the top level. Placeholders of nodes not opened yet are listed like
    // other children.
    QStringList Texts(QTreeWidgetItem *parent, TNWObjectsTree &tree)
    {
        QStringList texts;
        const int count = parent ? parent->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count; ++i)
            texts << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
        return texts;
    }
    // Follows the texts down from the top level, one level for each entry, and gives null at the
    // first one missing. Unlike a search by text it tells apart nodes of the same name in
    // different places.
    QTreeWidgetItem *Node(TNWObjectsTree &tree, const QStringList &path)
    {
        QTreeWidgetItem *node = nullptr;
        for (const QString &text : path) {
            QTreeWidgetItem *found = nullptr;
            const int count = node ? node->childCount() : tree.topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem *item = node ? node->child(i) : tree.topLevelItem(i);
                if (item->text(0) == text)
                    found = item;
            }
            if (!(node = found))
                return nullptr;
        }
        return node;
    }

    QString savedTheme;
    QStringList savedPaths;
    testsupport::LabWorld world;
    StandInClient stand{world.client(), 1 << 20};
    ClientInterfaceScope scope{stand};
    QMap<QByteArray, QList<Obj>> dir;
    // Keyed like dir, by names in upper case.
    QMap<QByteArray, int> failAfterPage;
    std::function<void()> pageHook;
    int pageSize = 100;
    QList<QByteArray> listed;
    nwc::ConnRef fs1 = 0;
    QStringList boxes;
    ScopedSet restoreNameContext{SetNameContext, QByteArray()};
    // Message boxes are answered with Ok and their texts kept, so a test can count them and
    // compare them with the error signals.
    ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            boxes << text;
            return platform::MessageAnswer::Ok;
        }};
};

using ObjectsTreeTest = DirectoryTest;

TEST_F(ObjectsTreeTest, AnNdsFillShowsTheKindsAskedForAndSelectsByTheNameContext)
{
    // One fill: the name context and two options going in, the top nodes and the name of the
    // selected node expected out.
    struct Case
    {
        const char *what;
        QByteArray nameContext;
        bool showRootCx;
        bool special;
        QStringList top;
        QByteArray selected;
    };
    // The lab tree's own default context is Acme.
    const QStringList root = {"[Root]", "[Public]", "Acme", "Usa"};
    const Case cases[] = {
        {"the name context", "Sales.Acme", true, false, root, ".Sales.Acme"},
        {"the tree's context", "", true, false, root, ".Acme"},
        {"no context found: the third node", "Nowhere", true, false, root, ".Acme"},
        // Acme's placeholder is no node to select.
        {"the third node, placeholders left out",
         "Nowhere",
         false,
         true,
         {"[Supervisor]", "Acme", "Usa"},
         ".Usa"},
        {"no context found: the second node", "Nowhere", false, false, {"Acme", "Usa"}, ".Usa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Has to precede SetConnRef, which fills the tree and chooses the selected node from this
        // context.
        SetNameContext(c.nameContext);
        TNWObjectsTree tree;
        tree.SetShowRootCx(c.showRootCx);
        tree.SetSpecialObjects(c.special);
        QByteArrayList filtered;
        // The filter is asked for each object and keeps it by returning true; here it keeps
        // everything and just notes the names.
        tree.OnFilter = [&](const QByteArray &name, const QByteArray &, int) {
            filtered << name;
            return true;
        };
        tree.SetConnRef(fs1);
        EXPECT_TRUE(tree.NdsMode());
        EXPECT_EQ(Texts(nullptr, tree), c.top);
        ASSERT_NE(tree.currentItem(), nullptr);
        EXPECT_EQ(tree.GetNodeName(tree.currentItem()), c.selected);
        EXPECT_TRUE(filtered.contains("Acme")) << "objects of the root are named alone";
    }
    // Volumes are not among the default kinds; a node with subordinates holds the placeholder
    // until it opens.
    SetNameContext("Sales.Acme");
    TNWObjectsTree tree;
    tree.SetShowRootCx(true);
    QByteArrayList filtered;
    tree.OnFilter = [&](const QByteArray &name, const QByteArray &, int) {
        filtered << name.toUpper();
        // Names below the root arrive in full, "Laser.Sales.Acme", so the printer is refused by
        // the beginning of its name.
        return name != "[Public]" && !name.startsWith("Laser");
    };
    tree.SetConnRef(fs1);
    EXPECT_EQ(Texts(nullptr, tree), QStringList({"[Root]", "Acme", "Usa"}));
    QTreeWidgetItem *acme = Node(tree, {"Acme"});
    ASSERT_NE(acme, nullptr);
    EXPECT_EQ(Texts(acme, tree), QStringList({"Sales", "Admin", "Everyone", "Mercury"}));
    // Usa reports one subordinate but is not opened, so it holds the placeholder and not Widgets.
    EXPECT_EQ(Texts(Node(tree, {"Usa"}), tree), QStringList({TNWObjectsTree::PlaceholderText}));
    // Sales was opened because it is the name context. Laser is missing, as the filter refuses it.
    EXPECT_EQ(Texts(Node(tree, {"Acme", "Sales"}), tree), QStringList({"Bob", "North"}));
    EXPECT_TRUE(filtered.contains("BOB.SALES.ACME")) << "named with the scanner's context";
    EXPECT_EQ(Node(tree, {"Acme", "Sales", "North"})->childCount(), 0) << "no subordinates";
    EXPECT_EQ(Node(tree, {"Acme", "Admin"})->data(0, TNWObjectsTree::KindRole).toInt(), 5);

    tree.setCurrentItem(Node(tree, {"Acme", "Sales", "Bob"}));
    // The context names where the current object lies, while GetSelectedNames below names the
    // object itself.
    EXPECT_EQ(tree.DSContext(), ".Sales.Acme") << "a user stands for its container";
    EXPECT_EQ(tree.GetSelectedNames(), (QList<std::pair<QByteArray, int>>{{".Bob.Sales.Acme", 5}}));
}

TEST_F(ObjectsTreeTest, OpeningANodeReadsItOnceAndFindsPathsBelowTheRoot)
{
    TNWObjectsTree tree;
    tree.SetShowTree(true);
    tree.SetShowOnlyCx(true);
    tree.SetShowRootCx(true);
    tree.SetConnRef(fs1);
    // With containers only, the tree's node and [Root] stand side by side at the top.
    EXPECT_EQ(Texts(nullptr, tree), QStringList({"ACME", "[Root]"}));
    EXPECT_EQ(tree.topLevelItem(0)->data(0, TNWObjectsTree::KindRole).toInt(), 16);
    QTreeWidgetItem *us = Node(tree, {"[Root]", "Usa"});
    ASSERT_NE(us, nullptr);
    // Forgets the listings of the fill, so that what follows counts the opening alone.
    listed.clear();
    us->setExpanded(true);
    us->setExpanded(false);
    us->setExpanded(true);
    // Opened twice, listed once: the second opening uses the children already there.
    EXPECT_EQ(listed, QList<QByteArray>({"USA"}));
    EXPECT_EQ(Texts(us, tree), QStringList({"Widgets"}));

    // Two spellings of one path: with the root at its end, and in upper case with a leading dot.
    for (const QByteArray &name : {QByteArray("Sales.Acme.[Root]"), QByteArray(".SALES.ACME")}) {
        // Clears the selection of the round before, which would otherwise let the second spelling
        // pass without being found.
        tree.setCurrentItem(nullptr);
        tree.SelectPath(name);
        ASSERT_NE(tree.currentItem(), nullptr) << name.constData();
        EXPECT_EQ(tree.GetNodeName(tree.currentItem()), ".Sales.Acme");
        EXPECT_EQ(tree.DSContext(), ".Sales.Acme");
    }
    QTreeWidgetItem *before = tree.currentItem();
    // Acme is found but Nowhere is not, and the selection must not stop halfway at Acme.
    tree.SelectPath("Nowhere.Acme.[Root]");
    EXPECT_EQ(tree.currentItem(), before) << "a part not found changes nothing";
    EXPECT_EQ(tree.GetNodeName(Node(tree, {"[Root]"})), "");
    // Tree, [Root], Acme, Sales (selected, closed), Usa (open) with Widgets.
    EXPECT_EQ(tree.GetVisibleCount(), 6);
}

TEST_F(ObjectsTreeTest, TicksFollowNamesAndAClearNotifiesOnce)
{
    TNWObjectsTree tree;
    tree.SetCheckBoxes(true);
    int changes = 0;
    QObject::connect(&tree, &TNWObjectsTree::SelectionChange, [&] { ++changes; });
    tree.SetConnRef(fs1);
    QTreeWidgetItem *selected = tree.currentItem();
    // Ticks a node inside a container without moving the current node, which is compared below.
    tree.CheckPath("Bob.Sales.Acme");
    tree.CheckPath("Nobody.Missing");
    EXPECT_EQ(tree.currentItem(), selected) << "the selection stays";
    EXPECT_EQ(tree.SelCount(), 1) << "a name not found ticks nothing";
    EXPECT_EQ(tree.GetSelectedNames(), (QList<std::pair<QByteArray, int>>{{".Bob.Sales.Acme", 5}}));
    // Turns Bob off and the others on, so the count has to agree with the names again after many
    // changes.
    tree.InvertTicks();
    EXPECT_EQ(tree.SelCount(), tree.GetSelectedNames().size());
    EXPECT_FALSE(
        tree.GetSelectedNames().contains(std::pair<QByteArray, int>(".Bob.Sales.Acme", 5)));

    // The ticks above have been counted too, so the count starts anew for the clear.
    changes = 0;
    tree.Clear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST_F(ObjectsTreeTest, AFailedScanShowsItsErrorAndKeepsWhatItFound)
{
    pageSize = 2;
    // ACME answers its first two objects, Sales and Admin, and fails on the next page.
    failAfterPage["ACME"] = 1;
    SetNameContext("Acme");
    TNWObjectsTree tree;
    QStringList errors;
    QObject::connect(&tree, &TNWObjectsTree::ScanError,
                     [&](const QString &text) { errors << text; });
    tree.SetConnRef(fs1);
    EXPECT_EQ(Texts(Node(tree, {"Acme"}), tree), QStringList({"Sales", "Admin"}));
    // One failure gives one box, and the signal carries the same text.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(errors, boxes);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("CX="))) << boxes[0].toStdString();
}

TEST_F(ObjectsTreeTest, ABinderyFillListsUsersAndGroupsByName)
{
    const nwc::ConnRef old = world.attach("OLD");
    TNWObjectsTree tree;
    tree.SetConnRef(old);
    EXPECT_FALSE(tree.NdsMode());
    QStringList texts = Texts(nullptr, tree);
    for (const char *name : {"ANN", "JOE", "STAFF", "SUPERVISOR"})
        EXPECT_TRUE(texts.contains(QLatin1String(name))) << name;
    QStringList sorted = texts;
    // The expected order is made from the texts found, so the test holds whatever other objects
    // the server lists.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(texts, sorted);
    // Finds the name in another case. A bindery object has no container, so its name comes back
    // without a leading dot.
    tree.SelectPath("staff");
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.GetNodeName(tree.currentItem()), "STAFF");

    tree.SetObjectKinds(ObjectKinds({5}));
    // The new kinds are applied by filling again from the same connection.
    tree.SetConnRef(old);
    EXPECT_FALSE(Texts(nullptr, tree).contains("STAFF"));
}

TEST_F(ObjectsTreeTest, TheHandleIsClosedOnEveryNewConnectionAndOnDestruction)
{
    // The fixture has used the client already, so its calls are taken out of the counts.
    world.calls().resetCounts();
    {
        TNWObjectsTree tree;
        tree.SetConnRef(fs1);
        EXPECT_EQ(world.calls().count("openConnByReference"), 1);
        EXPECT_EQ(world.calls().count("closeConnHandle"), 0);
        // The same reference again still closes the old handle. Together with the close on
        // destruction that makes 2, and a handle kept open would show as a lower count.
        tree.SetConnRef(fs1);
        EXPECT_EQ(world.calls().count("closeConnHandle"), 1);
    }
    EXPECT_EQ(world.calls().count("closeConnHandle"), 2);
}

TEST_F(ObjectsTreeTest, ClicksAndFocusElsewhereCancelButNotOnThePopUpButton)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *tree = new TNWObjectsTree(&window);
    auto *button = new QToolButton(&window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(tree);
    layout->addWidget(button);
    layout->addWidget(edit);
    tree->SetPopUpButt(button);
    QList<QObject *> cancels;
    // The sender tells the two causes apart: for a click it is the widget clicked, for a loss of
    // focus it is the tree.
    tree->OnCancel = [&](QObject *sender) { cancels << sender; };
    window.show();
    // Focus changes only reach the widgets of an active window.
    QApplication::setActiveWindow(&window);

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton);
    EXPECT_TRUE(cancels.isEmpty());
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(cancels.contains(edit));
    cancels.clear();
    tree->setFocus();
    button->setFocus();
    EXPECT_TRUE(cancels.isEmpty()) << "focus to the pop-up button";
    tree->setFocus();
    edit->setFocus();
    EXPECT_EQ(cancels, QList<QObject *>({tree}));
    // Hiding comes before the list is emptied, so a cancel caused by the hiding itself does not
    // count.
    window.hide();
    cancels.clear();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(cancels.isEmpty()) << "a hidden tree does not watch";
}

using DSViewTest = DirectoryTest;

// Waits for the end of the listing and then delivers the events still queued, so that rows and
// messages have arrived.
void WaitForScan(TNWDSView &view)
{
    EXPECT_TRUE(testsupport::waitUntil([&view] { return !view.IsScanning(); },
                                       QStringLiteral("the view's listing")));
    QApplication::processEvents();
}

// The texts in the order shown, selected rows with a star behind them: "Alpha*". One comparison
// thus covers both order and selection.
QStringList Rows(TNWDSView &view)
{
    QStringList rows;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        rows << view.model()->index(row, 0).data().toString() +
                    (view.selectionModel()->isRowSelected(row) ? "*" : "");
    return rows;
}

TEST_F(DSViewTest, WithoutContainersTheRootKeepsItsOwnEntries)
{
    TNWDSView view;
    int ends = 0;
    view.OnScanEnd = [&] { ++ends; };
    view.SetConnRef(fs1);
    view.SetDSContext("*");
    EXPECT_EQ(view.DSContext(), "[Root]");
    // Read without waiting: the root's entries are there when SetDSContext returns.
    EXPECT_EQ(Rows(view), QStringList({"[Root]", "[Public]", "[Supervisor]", "Acme", "Usa"}));
    view.SetIncludeContainers(false);
    EXPECT_EQ(Rows(view), QStringList({"[Root]", "[Public]", "[Supervisor]"}));
    // Changing the option listed the root again by itself, hence a second end.
    EXPECT_EQ(ends, 2);

    view.SetDSContext(".Acme");
    WaitForScan(view);
    // Sales is left out as a container. The volume is shown, though the tree leaves volumes out by
    // default.
    EXPECT_EQ(Rows(view), QStringList({"Admin", "Everyone", "Mercury_sys", "Mercury"}));
}

TEST_F(DSViewTest, ABigContainerIsPostedAtMostEveryQuarterSecondAndOnceAtTheEnd)
{
    QList<Obj> many;
    for (int i = 0; i < 3000; ++i)
        many << Obj{"U" + QByteArray::number(i), "User"};
    dir["BIG.ACME"] = many;
    pageSize = 100;
    // Each page takes 100 ms on the scan's clock.
    std::atomic<std::int64_t> now{0};
    ScopedSet clock{SetTickSource, TickSource([&now] { return now.load(); })};
    // Ties time to pages: 30 pages make 3000 ms, however fast the machine is. The clock is atomic
    // because pages can be fetched away from the test's thread.
    pageHook = [&] { now += 100; };

    TNWDSView view;
    QList<int> counts;
    view.OnUpdate = [&] { counts << view.model()->rowCount(); };
    int ends = 0;
    view.OnScanEnd = [&] { ++ends; };
    view.SetConnRef(fs1);
    view.SetDSContext("Big.Acme");
    WaitForScan(view);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(view.model()->rowCount(), 3000);
    // 30 pages of 100 ms: a post on every third page at most.
    EXPECT_GE(counts.size(), 1);
    // A pause of 250 ms is over after three pages, and 30 pages hold ten such spans.
    EXPECT_LE(counts.size(), 10);
    for (qsizetype i = 1; i < counts.size(); ++i)
        EXPECT_GE(counts[i] - counts[i - 1], 200) << i;
}

TEST_F(DSViewTest, SortingByTheHeaderKeepsTheSelectionOnItsRecords)
{
    // Neither sorted nor in one case, so that a sort that minds case or does nothing would be
    // noticed.
    dir["MIX.ACME"] = {
        {"delta", "User"}, {"ALPHA", "User"}, {"charlie", "User"}, {"Bravo", "User"}};
    TNWDSView view;
    view.SetConnRef(fs1);
    view.SetDSContext("Mix.Acme");
    WaitForScan(view);
    view.SelectByName("alpha");
    view.SelectByName("Charlie");
    EXPECT_EQ(Rows(view), QStringList({"Delta", "Alpha*", "Charlie*", "Bravo"}));
    // Emits the header's signal directly instead of clicking, which needs no shown window. The
    // first time sorts upwards, the second time downwards.
    view.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Rows(view), QStringList({"Alpha*", "Bravo", "Charlie*", "Delta"}));
    view.horizontalHeader()->sectionClicked(0);
    // The selection follows the records and not the row numbers: Alpha and Charlie stood in rows 1
    // and 2, then in 0 and 2, and now in 3 and 1.
    EXPECT_EQ(Rows(view), QStringList({"Delta", "Charlie*", "Bravo", "Alpha*"}));
    view.InvertSelection();
    EXPECT_EQ(Rows(view), QStringList({"Delta*", "Charlie", "Bravo*", "Alpha"}));
    view.ClearSelection();
    view.SelectAll();
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 4);
}

TEST_F(DSViewTest, AFailedScanKeepsItsRowsAndShowsTheError)
{
    pageSize = 2;
    failAfterPage["ACME"] = 1;
    TNWDSView view;
    QStringList errors;
    QObject::connect(&view, &TNWDSView::ScanError, [&](const QString &text) { errors << text; });
    view.SetConnRef(fs1);
    view.SetDSContext("Acme");
    WaitForScan(view);
    // The rows of the page before the failure stay in the list.
    EXPECT_EQ(Rows(view), QStringList({"Sales", "Admin"}));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(errors, boxes);
}

TEST_F(DSViewTest, ABinderyConnectionIsListedAtOnce)
{
    TNWDSView view;
    // A bindery has no contexts to choose from, so the connection alone starts the listing.
    view.SetConnRef(world.attach("OLD"));
    WaitForScan(view);
    const QStringList rows = Rows(view);
    for (const char *name : {"ANN", "JOE", "STAFF", "SUPERVISOR"})
        EXPECT_TRUE(rows.contains(QLatin1String(name))) << name;
}

// Every kind's picture is one of ours or an icon the theme has (a misspelt name would fall
// back to the style's blank page), and draws at twice the size.
TEST_F(DirectoryTest, EveryKindHasAPictureOfItsOwnChoosing)
{
    for (int kind : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16,
                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                     33, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49}) {
        const QString name = ObjectImageName(kind);
        // A leading colon marks a file in the program's Qt resources; other names are looked up in
        // the icon theme.
        if (name.startsWith(QLatin1Char(':')))
            EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
        else
            EXPECT_TRUE(QIcon::hasThemeIcon(name)) << kind << " " << name.toStdString();
        // 16 by 16 at a pixel ratio of 2 has to give at least 32 real pixels.
        const QPixmap pixmap = ObjectImage(kind).pixmap(QSize(16, 16), 2.0);
        EXPECT_GE(pixmap.width(), 32) << kind;
    }
}

// Takes the normal picture and then paints the same window once more at twice the size, without
// starting the program again. The ASSERT leaves only this helper, and the calling test goes on.
void SaveTwice(QWidget &window, const QString &name)
{
    const QString file = testsupport::saveScreenshot(window, name);
    ASSERT_FALSE(file.isEmpty());
    QPixmap twice(window.size() * 2);
    // With the ratio set, the doubled pixmap measures as much as the window in the painter's
    // units, so the window fills it with finer detail instead of covering a quarter of it.
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::transparent);
    window.render(&twice);
    EXPECT_TRUE(twice.save(QFileInfo(file).dir().filePath(name + QStringLiteral("-200.png"))));
}

// The tree and the list as the object browser shows them, and the list empty, for a person to
// look at.
TEST_F(DirectoryTest, Screenshot)
{
    SetNameContext("Sales.Acme");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Objects"));
    auto *layout = new QHBoxLayout(&window);
    auto *tree = new TNWObjectsTree(&window);
    auto *view = new TNWDSView(&window);
    layout->addWidget(tree);
    layout->addWidget(view);
    tree->SetShowTree(true);
    tree->SetShowRootCx(true);
    tree->SetShowAll(true);
    view->SetObjectsTree(tree);
    window.resize(520, 340);
    window.show();
    tree->SetConnRef(fs1);
    // Without containers-only the tree's node is the single top node, so Usa is found directly
    // below it and not below [Root].
    Node(*tree, {"ACME", "Usa"})->setExpanded(true);
    view->SetConnRef(fs1);
    view->SetDSContext("Acme");
    WaitForScan(*view);
    // Sorted before the selection is made, so the picture shows names in order with Admin marked.
    view->SortByName(true);
    view->SelectByName("Admin");
    tree->setFocus();
    QApplication::processEvents();
    SaveTwice(window, QStringLiteral("NWObjectsTree"));

    // An empty context empties the list without a scan, so there is nothing to wait for.
    view->SetDSContext("");
    QApplication::processEvents();
    SaveTwice(*view, QStringLiteral("NWDSView-empty"));
}

} // namespace

// Finds the first node with this text anywhere in the tree, as far as it has been read, or gives
// null. It serves the test below, which has no fixture method for it.
QTreeWidgetItem *Node(TNWObjectsTree &tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// The embedded network as the lab lists it, without a stand-in.
class LabTreeTest : public ::testing::Test
{
protected:
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    ClientInterfaceScope scope{world.client()};
    ScopedSet restoreNameContext{SetNameContext, QByteArray()};
    QStringList boxes;
    ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            boxes << text;
            return platform::MessageAnswer::Ok;
        }};
};

// Checks the widgets with the answers of the lab's own client, where contexts may be typeful and
// names come in the lab's spelling.
TEST_F(LabTreeTest, TheTreeAndTheListShowTheLabsDirectory)
{
    const nwc::ConnRef fs1 = world.attach("FS1");
    TNWObjectsTree tree;
    tree.SetShowTree(true);
    tree.SetShowRootCx(true);
    tree.SetConnRef(fs1);
    ASSERT_TRUE(tree.NdsMode());
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree.topLevelItem(0);
    EXPECT_EQ(top->data(0, TNWObjectsTree::KindRole).toInt(), 16);
    // The tree's default context is typeful ("O=ORVEK"): it selects the organization.
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.GetNodeName(tree.currentItem()), ".Orvek");
    EXPECT_TRUE(tree.currentItem()->isExpanded());
    QStringList children;
    for (int i = 0; i < tree.currentItem()->childCount(); ++i)
        children << tree.currentItem()->child(i)->text(0);
    for (const char *name : {"Hq", "Sales", "Lab", "Admin", "Staff", "Fs1"})
        EXPECT_TRUE(children.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(children.contains("Fs1_sys")) << "volumes are not among the default kinds";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(',').toStdString();

    // A typeful path is accepted as well, and the context comes back typeless.
    tree.SelectPath("OU=HQ.O=ORVEK");
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.DSContext(), ".Hq.Orvek");

    TNWDSView view;
    view.SetObjectsTree(&tree);
    view.SetConnRef(fs1);
    bool ended = false;
    view.OnScanEnd = [&] { ended = true; };
    view.SetDSContext(tree.GetNodeName(Node(tree, "Orvek")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, QStringLiteral("the listing's end")));
    const QStringList rows = Rows(view);
    for (const char *name : {"Hq", "Admin", "Fs1_sys", "Staffprofile"})
        EXPECT_TRUE(rows.contains(QLatin1String(name))) << name;
    // Reset before the option is changed, because that starts a new listing; resetting afterwards
    // could wipe out an end already reported and leave the wait hanging until it fails.
    ended = false;
    view.SetIncludeContainers(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, QStringLiteral("the listing's end")));
    EXPECT_FALSE(Rows(view).contains("Hq"));
    EXPECT_TRUE(Rows(view).contains("Admin"));
}
