// The search form on FS1: the same search gives the same found files on the agent's road and on
// the client walk, a search stopped part-way says so and shows its status in the options'
// colour while it runs, found files deleted from the list leave it, parameters go through their
// file dialogs, and the form's pictures at 100% and 200%. Without a server: the masks, the sort
// and the columns kept through a fresh form, and a typed name's beginning in the results.

#include "filemgr/uSearchForm.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/FormState.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

using filemgr::TSearchFormState;
using filemgr::TSearchResultsForm;

// FS1 with the agent, DATA:DOCS with documents of this year and older ones, one holding a word.
class SearchFormTest : public ::testing::Test
{
protected:
    // The steps depend on each other: the server and its modules come first, then the volume and
    // files, then the login that fills ref. The form is already built by then as a member, which
    // works because its callbacks read ref and root when called, not when the form is made.
    SearchFormTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        lab::server::ModuleHeader calls;
        calls.name = QStringLiteral("CALNLM32.NLM");
        world.module("FS1", "CALNLM32.NLM", calls).loadAtConsole("FS1", "CALNLM32");
        world.moduleFile("FS1", "ZP5LIB.NLM").loadModule("FS1", "ZP5LIB.NLM");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        world.volume({.server = "FS1", .name = "DATA"});
        const QDateTime now = testsupport::LabWorld::startTime();
        // 1 June of the year before the world's clock falls in the previous year whatever the
        // start time is, so OLD.DOC is the one *.DOC file that a "this year" search must leave
        // out.
        const QDateTime old = QDateTime(QDate(now.date().year() - 1, 6, 1), QTime(10, 0));
        world.file("FS1", "DATA:DOCS\\PLAN.DOC", "the budget plan", {.modified = now})
            .file("FS1", "DATA:DOCS\\OLD.DOC", "last year's budget", {.modified = old})
            .file("FS1", "DATA:DOCS\\NOTES.TXT", "no word here", {.modified = now})
            .file("FS1", "DATA:DOCS\\SUB\\MEMO.DOC", "memo", {.modified = now})
            .file("FS1", "DATA:DOCS\\SUB\\BUDGET.XLS", "Budget sheet", {.modified = now});
        // Thirty directories, D00 to D29, hold one file each, so a search under DATA:MANY has many
        // steps during which it can be stopped. Together with the three *.DOC files under
        // DATA:DOCS they make 33 on the volume.
        for (int i = 0; i < 30; ++i)
            world.file("FS1", QStringLiteral("DATA:MANY\\D%1\\F.DOC").arg(i, 2, 10, QChar('0')),
                       "x", {.modified = now});
        ref = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // The cache is cleared both here and in the destructor, because it lies outside the
        // fixture and could otherwise carry what one test's world answered into the next test.
        nw::ClearNCPExtensionCache();
        form.resize(820, 480);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    ~SearchFormTest() override { nw::ClearNCPExtensionCache(); }

    // Starts with the state and waits for the end; the found paths, sorted.
    QByteArrayList Search(const TSearchFormState &state, bool agent)
    {
        // The road is set for this one search. The function waits for the end before it returns,
        // so the setting is still in force for as long as the search runs.
        nw::ScopedSet road(nw::SetRP_SearchFiles, agent);
        form.SetState(state);
        EXPECT_TRUE(form.Start());
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. After
        // a timeout the paths found so far are still returned, and the caller's comparison fails
        // as well.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !form.Files().IsSearching(); }, "end"));
        QByteArrayList paths;
        // Upper case and sorting make the result independent of the order and the letter case in
        // which a road delivers its files, so both roads can be held against one expected list.
        for (int i = 0; i < form.Files().GetItemCount(); ++i)
            paths.append(form.Files().GetEntryPath(i).toUpper());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // A state with nothing but the mask changed. Tests that need more criteria start from it and
    // set Advanced themselves.
    static TSearchFormState Docs()
    {
        TSearchFormState s;
        s.Mask = QStringLiteral("*.DOC");
        return s;
    }

    // The order of these members matters. The world must exist before its client is installed by
    // scope, and the form comes last so that it is destroyed first, while the connection, the
    // hooks and the world behind it are still there.
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    nw::ScopedSet privileges{nw::SetConsolePrivileges, true};
    // Whatever wait the code asks for becomes one real millisecond. Tests do not sit through long
    // pauses, yet the waiting thread still gives way to the others.
    nw::ScopedSet sleeper{nw::SetSleeper, [](std::chrono::milliseconds) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }};
    nwc::ConnRef ref = 0;
    // A test may assign another root before it starts a search, since the form's second callback
    // returns the value of the moment.
    QByteArray root = "DATA:DOCS";
    TSearchResultsForm form{[this] { return ref; }, [this] { return root; }};
};

TEST_F(SearchFormTest, BothRoadsFindTheSameFiles)
{
    TSearchFormState thisYear = Docs();
    thisYear.Advanced = true;
    thisYear.FileDateType = 0;     // modification
    thisYear.FileDateRelation = 2; // after
    // An empty QTime beside a valid date gives midnight, so the limit is 31 December of the
    // previous year at 00:00. PLAN.DOC and MEMO.DOC, changed at the world's start time, lie after
    // it, and OLD.DOC of 1 June lies before it.
    thisYear.DateFrom =
        QDateTime(QDate(testsupport::LabWorld::startTime().date().year() - 1, 12, 31), QTime());
    // The mask keeps its default here, so the word alone decides, and the result mixes DOC and XLS
    // files. BUDGET.XLS holds "Budget" with a capital, so its place in the expected list also
    // shows that case is ignored.
    TSearchFormState word;
    word.Advanced = true;
    word.Contents = QStringLiteral("budget");
    struct Case
    {
        const char *what;
        TSearchFormState state;
        QByteArrayList expected;
    };
    const Case cases[] = {
        {"*.DOC changed this year", thisYear, {"DATA:DOCS\\PLAN.DOC", "DATA:DOCS\\SUB\\MEMO.DOC"}},
        {"a word in the content",
         word,
         {"DATA:DOCS\\OLD.DOC", "DATA:DOCS\\PLAN.DOC", "DATA:DOCS\\SUB\\BUDGET.XLS"}},
    };
    for (const Case &c : cases) {
        // False is the client walk and true is the agent. Both run on the same form, so the second
        // search must also replace the first one's results and not add to them.
        for (const bool agent : {false, true}) {
            EXPECT_EQ(Search(c.state, agent), c.expected) << c.what << " agent " << agent;
            // Equal lists prove nothing if both searches went the same way, so the thread is asked
            // which road it really took.
            EXPECT_EQ(form.Files().Thread()->UsedAgent(), agent) << c.what;
            EXPECT_FALSE(form.AdvancedShown()) << "Start closes the advanced panel";
            // The status text begins with a space. For the first case, with two expected files, it
            // must start with " Total files: 2".
            EXPECT_TRUE(form.StatusText().startsWith(
                QStringLiteral(" Total files: %1").arg(c.expected.size())))
                << form.StatusText().toStdString();
        }
    }
}

TEST_F(SearchFormTest, AStopPartWaySaysIncomplete)
{
    root = "DATA:MANY";
    for (const bool agent : {false, true}) {
        nw::ScopedSet road(nw::SetRP_SearchFiles, agent);
        form.SetState(Docs());
        ASSERT_TRUE(form.Start());
        // Esc stops a running search.
        QTest::keyClick(&form, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !form.Files().IsSearching(); }, "end"));
        // How far the search gets before Esc reaches it depends on timing, so no exact count is
        // expected. Any number below the full thirty will do, even none.
        EXPECT_LT(form.Files().GetItemCount(), 30) << agent;
        // The enum values are cast to int so that a failure prints them as numbers.
        EXPECT_EQ(int(form.Files().LastEnd()), int(nw::TSearchEnd::Stopped))
            << int(form.Files().Thread()->LastEnd());
        EXPECT_TRUE(form.StatusText().endsWith(QStringLiteral("Incomplete")))
            << form.StatusText().toStdString();
    }
    // A whole search says nothing of the kind.
    EXPECT_EQ(Search(Docs(), false).size(), 30);
    // The form is the one whose searches were just stopped, so this also checks that the word does
    // not linger from an earlier run.
    EXPECT_FALSE(form.StatusText().contains(QStringLiteral("Incomplete")));
}

TEST_F(SearchFormTest, TheStatusTakesTheOptionsColourWhileASearchRuns)
{
    // The search's end is shown only when the main thread takes it in: until then it runs.
    nw::ScopedSet colour(nw::SetActiveStatusColor, nw::TColor(0x00336699));
    auto *status = form.findChild<QLabel *>(QStringLiteral("StatusPanel"));
    ASSERT_TRUE(status);
    form.SetState(Docs());
    ASSERT_TRUE(form.Start());
    // This guards the colour check below: if the search had already ended, the label would rightly
    // be back in its normal colour.
    ASSERT_TRUE(form.Files().IsSearching());
    // A TColor keeps red in its lowest byte, so 0x00336699 is red 0x99, green 0x66 and blue 0x33,
    // the reverse of the order in which the digits read.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x99, 0x66, 0x33));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form.Files().IsSearching(); }, "end"));
    // The normal colour is read from the form and not written as a constant, so the check holds
    // under any palette.
    EXPECT_EQ(status->palette().color(QPalette::WindowText),
              form.palette().color(QPalette::WindowText));
}

TEST_F(SearchFormTest, EnterInTheMaskStartsAndDeletedFilesLeaveTheList)
{
    auto *mask = form.findChild<QComboBox *>(QStringLiteral("EdMask"));
    ASSERT_TRUE(mask);
    mask->setFocus();
    mask->setEditText(QStringLiteral("*.DOC"));
    QTest::keyClick(mask->lineEdit(), Qt::Key_Return);
    // IsSearching is also false before a search begins, so it cannot show by itself that Enter
    // worked. The count of three, PLAN.DOC, OLD.DOC and SUB\MEMO.DOC, is reached only by a search
    // that ran.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !form.Files().IsSearching() && form.Files().GetItemCount() == 3; }, "end"));
    EXPECT_EQ(mask->itemText(0), QStringLiteral("*.DOC")) << "the mask went to the history";

    // One file: asked by name, deleted at once, gone from the list through the notifier.
    QStringList questions;
    // The hook answers yes in place of a message box, which would otherwise wait for a user.
    // SetQuestion hands back the previous hook, and the last line of the test installs it again
    // because the setting belongs to the class and not to this form.
    const auto restore = TSearchResultsForm::SetQuestion([&](QWidget *, const QString &Text) {
        questions.append(Text);
        return true;
    });
    // The row is looked up by directory and name, so the test does not depend on how the results
    // are sorted.
    const int row = form.Files().IndexOfFile("DATA:DOCS", "PLAN.DOC");
    ASSERT_GE(row, 0);
    form.Files().SetSelected(row, true);
    form.DeleteSelected();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Do you want to erase file: \rPLAN.DOC ?"));
    // There is no wait before this check: the row must be gone by the time DeleteSelected returns.
    EXPECT_EQ(form.Files().GetItemCount(), 2);
    EXPECT_EQ(form.Files().IndexOfFile("DATA:DOCS", "PLAN.DOC"), -1);
    nwc::EntryInfo info;
    // The server is asked too, because a row missing from the list does not prove that the file
    // was erased.
    EXPECT_FALSE(nw::GetEntryInfo(ref, "DATA:DOCS", "PLAN.DOC", info));
    TSearchResultsForm::SetQuestion(restore);
}

// A new form has every criterion that can be off turned off: opening the advanced panel and
// starting searches by the masks alone, not for files of size 0 or with no attribute set.
TEST_F(SearchFormTest, ANewFormsAdvancedCriteriaAreOff)
{
    // A second form is made because this test is about the state a form has before any SetState.
    // Its root is the whole volume, so both DOCS and MANY are searched.
    TSearchResultsForm fresh([this] { return ref; }, [] { return QByteArray("DATA:"); });
    const TSearchFormState s = fresh.State();
    EXPECT_EQ(s.FileDateType, -1);
    EXPECT_EQ(s.SizeRelation, -1);
    EXPECT_EQ(s.IdKind, -1);
    EXPECT_EQ(s.AttrRel, -1);
    fresh.ShowAdvanced(true);
    fresh.findChild<QComboBox *>(QStringLiteral("EdMask"))->setEditText(QStringLiteral("*.DOC"));
    ASSERT_TRUE(fresh.Start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fresh.Files().IsSearching(); }, "end"));
    // Three files under DOCS and thirty under MANY give 33. A criterion wrongly left on, such as
    // size 0, would lower the count, since every one of these files has content.
    EXPECT_EQ(fresh.Files().GetItemCount(), 33);
}

TEST_F(SearchFormTest, ParametersGoThroughTheFileDialog)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("docs.spa"));
    QStringList titles;
    // The fake dialog records its title and returns the temporary file's path without showing
    // anything, so the click on the button below can finish by itself.
    const auto restore = TSearchResultsForm::SetFileDialog(
        [&](QWidget *, const QString &Title, const QString &, const QString &, bool) {
            titles.append(Title);
            return file;
        });
    TSearchFormState s = Docs();
    s.Advanced = true;
    s.SizeRelation = 3;
    s.SizeFrom = 10;
    s.SizeTo = 2000;
    s.AttrRel = 0;
    // Mask and set are both 0x60001. They hold the same bits here, and each is compared separately
    // after the restore.
    s.AttrMask = 0x1 | 0x20000 | 0x40000;
    s.AttrSet = 0x1 | 0x20000 | 0x40000;
    form.SetState(s);
    auto *restoreBtn = form.findChild<QWidget *>(QStringLiteral("RestoreBtn"));
    ASSERT_TRUE(restoreBtn);
    // Save through the menu's action, restore through the button.
    form.SaveParams(file);
    // The form is put back to the defaults first, so the values read later can only have come from
    // the file.
    form.SetState(TSearchFormState{});
    QTest::mouseClick(restoreBtn, Qt::LeftButton, {}, QPoint(4, 4));
    // Exactly one title is expected: SaveParams was given its path and asked for none, so the only
    // dialog is the one for restoring.
    ASSERT_EQ(titles, QStringList{QStringLiteral("Retrieve stored search parameters")});
    const TSearchFormState back = form.State();
    EXPECT_EQ(back.Mask, QStringLiteral("*.DOC"));
    EXPECT_EQ(back.SizeRelation, 3);
    EXPECT_EQ(back.SizeTo, 2000);
    EXPECT_EQ(back.AttrMask, s.AttrMask);
    EXPECT_EQ(back.AttrSet, s.AttrSet);
    auto *ri = form.findChild<QWidget *>(QStringLiteral("af_RI"));
    ASSERT_TRUE(ri);
    EXPECT_FALSE(ri->isEnabled()) << "Read-only carries Rename Inhibit";
    TSearchResultsForm::SetFileDialog(restore);
}

TEST_F(SearchFormTest, Pictures)
{
    root = "DATA:";
    Search(Docs(), false);
    form.Files().SetSelected(0, true);
    form.Files().SetSelected(1, true);
    // The rows were selected from code, so the status is brought up to date explicitly before the
    // picture is taken.
    form.UpdateStatus();
    const QString suffix = testsupport::atDoubleScale() ? QStringLiteral("-200") : QString();
    testsupport::saveScreenshot(form, QStringLiteral("search-results") + suffix);
    TSearchFormState advanced = Docs();
    advanced.Advanced = true;
    advanced.Contents = QStringLiteral("budget");
    advanced.FileDateType = 0;
    advanced.FileDateRelation = 5;
    advanced.NDays = 3;
    advanced.PeriodType = 1;
    advanced.SizeRelation = 3;
    advanced.SizeTo = 100000;
    advanced.IdKind = 0;
    advanced.AttrRel = 0;
    // The state is only shown and no search is started, because Start would close the advanced
    // panel that this picture is about.
    form.SetState(advanced);
    testsupport::saveScreenshot(form, QStringLiteral("search-advanced") + suffix);
    form.ShowAdvanced(false);
    form.ClearResults();
    testsupport::saveScreenshot(form, QStringLiteral("search-empty") + suffix);
    // The double-scale run executes this same test again, so it must not launch another one. An
    // empty answer means that run had no failures.
    if (!testsupport::atDoubleScale()) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// Forms without a server: the masks, the results' sort and their columns kept in the form's
// sections, and typing in the results.
class SearchFormStateTest : public ::testing::Test
{
protected:
    // The form's stored section is deleted before each test, so neither an earlier test nor an
    // earlier run can supply the masks, sort or widths that a form starts with.
    SearchFormStateTest()
    {
        platform::deleteKey(platform::Hive::CurrentUser,
                            platform::programKeyPath() + '\\' + TSearchResultsForm::StateSection());
    }
    // The connection is 0 and the root is empty, so these forms are never asked to search. The
    // pointer lets a test destroy one form and make the next at a chosen moment.
    static std::unique_ptr<TSearchResultsForm> Make()
    {
        return std::make_unique<TSearchResultsForm>([] { return nwc::ConnRef(0); },
                                                    [] { return QByteArray(); });
    }
};

TEST_F(SearchFormStateTest, MasksSortAndColumnsComeBackInAFreshForm)
{
    {
        // The inner block destroys this form before the stored values are read and before the
        // second form is made.
        auto form = Make();
        auto *mask = form->findChild<nw::TOrvekComboBox *>(QStringLiteral("EdMask"));
        ASSERT_TRUE(mask);
        mask->AddToHistory(QStringLiteral("*.TXT"));
        mask->AddToHistory(QStringLiteral("*.DOC"));
        // This text is typed but not added to the history. It must come back as the current text
        // while the list still holds two masks, the newest first.
        mask->setEditText(QStringLiteral("*.XLS"));
        // Size, then size again: descending.
        form->Files().SortByColumn(filemgr::TNWFoundFileListView::ColSize);
        form->Files().SortByColumn(filemgr::TNWFoundFileListView::ColSize);
        form->ResultsView().horizontalHeader()->resizeSection(
            filemgr::TNWFoundFileListView::ColModified, 123);
    }
    const platform::FormState state(TSearchResultsForm::StateSection());
    EXPECT_EQ(state.readInteger(QStringLiteral("FFiles.Tag")), 3) << "size, descending";

    auto form = Make();
    auto *mask = form->findChild<nw::TOrvekComboBox *>(QStringLiteral("EdMask"));
    ASSERT_TRUE(mask);
    QStringList items;
    for (int i = 0; i < mask->count(); ++i)
        items.append(mask->itemText(i));
    EXPECT_EQ(items, (QStringList{QStringLiteral("*.DOC"), QStringLiteral("*.TXT")}));
    EXPECT_EQ(mask->currentText(), QStringLiteral("*.XLS"));
    EXPECT_EQ(form->Files().GetSortState(), 3);
    const QHeaderView *header = form->ResultsView().horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), int(filemgr::TNWFoundFileListView::ColSize));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(header->sectionSize(filemgr::TNWFoundFileListView::ColModified), 123);
}

TEST_F(SearchFormStateTest, ASortWordOfNoColumnLeavesTheSortByName)
{
    const int byName = Make()->Files().GetSortState();
    EXPECT_EQ(byName, 2 + 256);
    // The parts below 256 are 0, 0, 9 and 15, none of which names a column. Each such word must
    // give 258, the same as a form with nothing stored.
    for (const int tag : {0, 256, 9 + 256, 15}) {
        // The previous round's form was a temporary and is already destroyed, so nothing it stores
        // can overwrite the word written here.
        platform::FormState(TSearchResultsForm::StateSection())
            .writeInteger(QStringLiteral("FFiles.Tag"), tag);
        EXPECT_EQ(Make()->Files().GetSortState(), byName) << tag;
    }
}

TEST_F(SearchFormStateTest, ATypedLetterGoesToTheFirstNameWithIt)
{
    auto form = Make();
    filemgr::TNWFoundFileListView &files = form->Files();
    // A found file does not carry its directory's path but the index that AddDir returns, so the
    // directory has to be added before the files that refer to it.
    const int dir = files.Cache().AddDir("DATA:DOCS");
    for (const char *name : {"ALPHA.DOC", "BETA.DOC", "BRAVO.DOC", "CHARLIE.TXT"}) {
        nw::found::TFileObject obj;
        obj.Name = name;
        obj.DirIndex = dir;
        files.Cache().Append(obj);
    }
    // The cache was filled by hand and no search ran, so the rows have to be built from it
    // explicitly.
    files.FillItems(true);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ResultsView().setFocus();
    // Every row's path begins with "D": a letter of a name, never of the path, moves.
    QTest::keyClick(&form->ResultsView(), Qt::Key_C);
    // Rows count from 0 and the names are in order, so CHARLIE.TXT is row 3. The selection must
    // move with the focus and hold that row alone.
    EXPECT_EQ(files.GetFocusedIndex(), 3);
    EXPECT_EQ(files.SelectedIndexes(), QList<int>{3});
}

} // namespace
