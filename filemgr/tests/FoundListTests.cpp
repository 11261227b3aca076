// The found-file list: change notifications against a list of found files, removals that take
// their row at once, the selection kept through the notifier's brackets, typing a name's
// beginning, and a clear during a search that waits for the search before the entries go.

#include "filemgr/NWFoundFileListView.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uFileNotificator.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using filemgr::TNWFoundFileListView;
using nw::found::TFileObject;

// Three found files, two in DATA:DOCS and one in DATA:OLD, shown in the list.
struct FoundFixture
{
    FoundFixture()
    {
        const int docs = view.Cache().AddDir("DATA:DOCS");
        const int old = view.Cache().AddDir("DATA:OLD");
        Add("A.DOC", docs, 10);
        Add("B.DOC", docs, 20);
        Add("B.DOC", old, 30);
        view.FillItems(true);
    }
    void Add(const QByteArray &Name, int Dir, std::uint32_t Size)
    {
        TFileObject obj;
        obj.Name = Name;
        obj.Extension = "DOC";
        obj.DirIndex = Dir;
        obj.Size = Size;
        view.Cache().Append(obj);
    }
    // "DIR\NAME SIZE" of each row, in row order.
    QStringList Rows() const
    {
        QStringList rows;
        const QAbstractItemModel &m = *view.Model();
        for (int r = 0; r < m.rowCount(); ++r)
            rows.append(m.index(r, TNWFoundFileListView::ColPath).data().toString() + "\\" +
                        m.index(r, TNWFoundFileListView::ColName).data().toString() + " " +
                        m.index(r, TNWFoundFileListView::ColSize).data().toString());
        return rows;
    }
    TNWFoundFileListView view;
};

TEST(FoundFileListTest, ChangeNotificationsFollowTheirEntry)
{
    nwc::EntryInfo grown;
    grown.dataStreamSize = 99;
    const QByteArray newName("C.DOC");
    struct Case
    {
        const char *what;
        std::uint8_t action;
        QByteArray path;
        const void *info;
        QStringList expected;
    };
    const QStringList all{"DATA:DOCS\\A.DOC 10", "DATA:DOCS\\B.DOC 20", "DATA:OLD\\B.DOC 30"};
    const Case cases[] = {
        {"removed",
         nw::FN_Deleted,
         "DATA:DOCS\\B.DOC",
         nullptr,
         {"DATA:DOCS\\A.DOC 10", "DATA:OLD\\B.DOC 30"}},
        {"removed, other case",
         nw::FN_Deleted,
         "data:old\\b.doc",
         nullptr,
         {"DATA:DOCS\\A.DOC 10", "DATA:DOCS\\B.DOC 20"}},
        {"removed, trailing backslash",
         nw::FN_Deleted,
         "DATA:DOCS\\A.DOC\\",
         nullptr,
         {"DATA:DOCS\\B.DOC 20", "DATA:OLD\\B.DOC 30"}},
        {"changed",
         nw::FN_InfoChanged,
         "DATA:DOCS\\A.DOC",
         &grown,
         {"DATA:DOCS\\A.DOC 99", "DATA:DOCS\\B.DOC 20", "DATA:OLD\\B.DOC 30"}},
        {"renamed",
         nw::FN_Renamed,
         "DATA:OLD\\B.DOC",
         newName.constData(),
         {"DATA:DOCS\\A.DOC 10", "DATA:DOCS\\B.DOC 20", "DATA:OLD\\C.DOC 30"}},
        {"created", nw::FN_Created, "DATA:DOCS\\A.DOC", nullptr, all},
        {"directory removed", nw::FN_DirRemoved, "DATA:DOCS", nullptr, all},
        {"another directory", nw::FN_Deleted, "DATA:NEW\\A.DOC", nullptr, all},
        {"not found", nw::FN_Deleted, "DATA:DOCS\\Z.DOC", nullptr, all},
    };
    for (const Case &c : cases) {
        FoundFixture f;
        ASSERT_EQ(f.Rows(), all);
        // Through the process's notifier, as another page reports.
        nw::FileNotificator().FileChanged(c.action, c.path, c.info);
        EXPECT_EQ(f.Rows(), c.expected) << c.what;
        EXPECT_EQ(f.view.Cache().Count(), c.expected.size()) << c.what;
    }
    TNWFoundFileListView empty;
    empty.FileChanged(nw::FN_Deleted, "DATA:DOCS\\A.DOC", nullptr);
    EXPECT_EQ(empty.Model()->rowCount(), 0);
}

// A removal outside the notifier's brackets takes its row at once: the list never shows a row
// past its last entry.
TEST(FoundFileListTest, ARemovalOutsideABracketTakesItsRowAtOnce)
{
    FoundFixture f;
    f.view.FileChanged(nw::FN_Deleted, "DATA:DOCS\\A.DOC", nullptr);
    EXPECT_EQ(f.view.Model()->rowCount(), 2);
    EXPECT_EQ(f.view.Model()->rowCount(), f.view.Cache().Count());
    EXPECT_EQ(f.Rows(), (QStringList{"DATA:DOCS\\B.DOC 20", "DATA:OLD\\B.DOC 30"}));
    EXPECT_THROW(f.view.GetEntry(2), nw::ERangeError);
}

TEST(FoundFileListTest, NestedBracketsKeepTheSelectionAndTellOnce)
{
    FoundFixture f;
    f.view.SetSelected(2, true);
    int changes = 0;
    f.view.OnChange = [&](int) { ++changes; };
    f.view.BeginUpdate();
    f.view.BeginUpdate();
    f.view.FileChanged(nw::FN_Deleted, "DATA:DOCS\\A.DOC", nullptr);
    f.view.EndUpdate();
    EXPECT_EQ(changes, 0);
    f.view.EndUpdate();
    EXPECT_LE(changes, 1);
    ASSERT_EQ(f.view.SelectedIndexes(), QList<int>{1});
    EXPECT_EQ(f.view.SelectedFile()->Name, "B.DOC");
    EXPECT_EQ(f.view.GetEntryDir(1), "DATA:OLD");
    // A sort keeps the selected entry selected.
    f.view.SortByColumn(TNWFoundFileListView::ColSize);
    f.view.SortByColumn(TNWFoundFileListView::ColSize);
    EXPECT_EQ(f.Rows().first(), "DATA:OLD\\B.DOC 30");
    EXPECT_EQ(f.view.SelectedIndexes(), QList<int>{0});
}

// FS1 with a tree of many directories under DATA:TREE, walked by the client.
TEST(FoundFileListTest, TypingANamesBeginningFindsItsRow)
{
    TNWFoundFileListView view;
    const int dir = view.Cache().AddDir("DATA:DOCS");
    // Rows in the order of their names.
    for (const char *name : {"CHARLIE.TXT", "BRAVO.DOC", "ALPHA.DOC", "BETA.DOC"}) {
        TFileObject obj;
        obj.Name = name;
        obj.DirIndex = dir;
        view.Cache().Append(obj);
    }
    view.FillItems(true);
    ASSERT_EQ(view.GetItemCaption(0), "ALPHA.DOC");
    ASSERT_EQ(view.GetItemCaption(3), "CHARLIE.TXT");
    struct Key
    {
        const char *key;
        bool goesOn; // within the keyboard interval of the key before
    };
    struct Case
    {
        const char *what;
        int focused;
        std::vector<Key> keys;
        std::vector<int> rows; // the row focused after each key (-1: none found, it stays)
    };
    const Case cases[] = {
        {"a letter from no row", -1, {{"b", false}}, {1}},
        {"in lower or upper case", 2, {{"A", false}}, {0}},
        {"the same letter goes on to the next name", 1, {{"b", false}}, {2}},
        {"and round to the first rows", 2, {{"b", false}}, {1}},
        {"a longer text may match the focused row", -1, {{"b", false}, {"e", true}}, {1, 1}},
        {"or a later one", -1, {{"b", false}, {"r", true}}, {1, 2}},
        {"nothing with all of it: the last key alone", -1, {{"b", false}, {"c", true}}, {1, 3}},
        {"nothing at all", -1, {{"b", false}, {"x", true}}, {1, -1}},
        {"a pause starts anew", -1, {{"b", false}, {"r", false}}, {1, -1}},
        {"no name with it", 0, {{"z", false}}, {-1}},
    };
    for (const Case &c : cases) {
        QString typed;
        int focused = c.focused;
        std::vector<int> rows;
        for (const Key &k : c.keys) {
            const int row =
                nw::TypeAheadRow(view, typed, QString::fromLatin1(k.key), focused, k.goesOn);
            rows.push_back(row);
            if (row >= 0)
                focused = row;
        }
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

class FoundListSearchTest : public ::testing::Test
{
protected:
    FoundListSearchTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.volume({.server = "FS1", .name = "DATA"});
        for (int i = 0; i < 40; ++i)
            world.file("FS1", QStringLiteral("DATA:TREE\\D%1\\F.TXT").arg(i, 2, 10, QChar('0')),
                       "x");
        ref = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        view.SetConnRef(ref);
        nw::InitSearchCtrl(ctrl);
        ctrl.Path = "DATA:TREE";
        ctrl.SubDirs = true;
    }
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    nw::ScopedSet sleeper{nw::SetSleeper, [](std::chrono::milliseconds) {}};
    // Every call moves the clock on, so that the search hands over often.
    std::atomic<std::int64_t> now{0};
    nw::ScopedSet ticks{nw::SetTickSource, [this] { return now.fetch_add(100) + 100; }};
    nwc::ConnRef ref = 0;
    nw::TSearchCtrl ctrl;
    TNWFoundFileListView view;
};

// Clearing while the search appends stops the search and waits for it: nothing of the cleared
// search comes afterwards.
TEST_F(FoundListSearchTest, AClearDuringASearchWaitsForIt)
{
    int updates = 0;
    view.OnUpdateList = [&] { ++updates; };
    view.StartSearch(ctrl);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.GetItemCount() > 0; }, "first rows"));
    view.Clear();
    EXPECT_FALSE(view.IsSearching());
    EXPECT_EQ(view.Cache().Count(), 0);
    EXPECT_EQ(view.Cache().DirCount(), 0);
    QTest::qWait(50);
    EXPECT_EQ(view.Cache().Count(), 0);
    EXPECT_EQ(view.Model()->rowCount(), 0);
}

// A start while a search runs searches the latest record only; a stop forgets the restart.
TEST_F(FoundListSearchTest, AStartWhileBusyRestartsWithTheLatestRecord)
{
    int ends = 0;
    view.OnTerminateScanning = [&] { ++ends; };
    view.StartSearch(ctrl);
    nw::TSearchCtrl second = ctrl;
    second.Path = "DATA:TREE\\D07";
    view.StartSearch(second);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ends > 0 && !view.IsSearching(); }, "end"));
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(view.GetItemCount(), 1);
    EXPECT_EQ(view.GetEntryPath(0), "DATA:TREE\\D07\\F.TXT");
    EXPECT_EQ(view.LastEnd(), nw::TSearchEnd::Complete);

    view.StartSearch(ctrl);
    view.StartSearch(second);
    view.StopSearch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ends > 1 && !view.IsSearching(); }, "end"));
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(view.LastEnd(), nw::TSearchEnd::Stopped);
    // Loading is not taken while a search runs.
    view.StartSearch(ctrl);
    view.LoadResults(QStringLiteral("/nonexistent.sre"));
    EXPECT_TRUE(view.IsSearching());
    ASSERT_TRUE(testsupport::waitUntil([&] { return ends > 2 && !view.IsSearching(); }, "end"));
    EXPECT_EQ(view.GetItemCount(), 40);
    EXPECT_EQ(view.LastEnd(), nw::TSearchEnd::Complete);
}

} // namespace
