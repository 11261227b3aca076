// The trustee sheet of the disk manager on a lab server: the trustees of the directory or file
// selected, with or without those of its parents, new trustees with one name the server does
// not know, deleting with a question only for several rows, and the inherited rights mask
// when the server refuses it; its picture at 100% and 200%.
#include "filemgr/tests/DiskManPageWorld.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uTrusteesForm.h"
#include "lab/server/FileSystem.h"
#include "nw/NWRightsModel.h"
#include "nw/UConn.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWRightsList.h"
#include "platform/MessageBox.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

using namespace nw;
using filemgr::TAddRightDlg;
using filemgr::TDiskManForm;
using filemgr::TTrusteesForm;

namespace {

// Runs Act on the dialog that comes up next, once it shows.
void OnNextDialog(const std::function<void(QWidget &)> &Act)
{
    // Call this before the click that opens the dialog: the click blocks in the dialog's own event
    // loop, and Act runs inside that loop. Act is captured by copy because the reference may be
    // gone by the time it is called.
    testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                           [Act] { Act(*QApplication::activeModalWidget()); },
                           QStringLiteral("the next dialog"));
}

// One message box the code under test asked for, recorded by the handler in the fixture instead of
// being displayed.
struct Box
{
    platform::MessageKind kind;
    QString text;
    platform::MessageButtons buttons;
};

// Sets up the server's trustees, opens the page on demand and records each message box and
// displayed exception, so a test can check that nothing unexpected was reported.
class TrusteePanelTest : public filemgr::testing::DiskManPageTest
{
protected:
    TrusteePanelTest()
    {
        // Each level of the path down to DOCS has a different trustee with different rights, so a
        // row in the sheet shows by itself which level it came from. REPORT.TXT has its own entry
        // for the tests on files.
        world.user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .group("ORVEK", "CN=STAFF.O=ORVEK")
            .trustee("FS1", "SYS:", "CN=STAFF.O=ORVEK", 0x0041)
            .trustee("FS1", "SYS:PUBLIC", "CN=BOB.O=ORVEK", 0x00FB)
            .trustee("FS1", "SYS:PUBLIC\\DOCS", "CN=EVE.O=ORVEK", 0x0001)
            .trustee("FS1", "SYS:PUBLIC\\REPORT.TXT", "CN=BOB.O=ORVEK", 0x0003)
            .inheritedRightsMask("FS1", "SYS:PUBLIC\\DOCS", 0x00C1);
    }
    // The page on the trustee sheet of a directory.
    TTrusteesForm &SheetOf(const char *Dir)
    {
        // The page has to be open and on the directory before the sheet is brought up. The events
        // are processed so that pending updates are done before the caller looks at the sheet.
        TDiskManForm &p = Opened();
        GoTo(Dir);
        p.SetActiveSheet(TDiskManForm::RightSheet);
        QApplication::processEvents();
        return p.Trustees();
    }
    QStringList Rows()
    {
        // Each row becomes "path name rights", with the rights in lower-case hex without a prefix,
        // such as "SYS:PUBLIC BOB.ORVEK fb" for 0x00FB. Sorting makes the expected lists
        // independent of the model's order. The page must already be open.
        QStringList rows;
        TNWRightsModel &model = page->Trustees().RightsList().Model();
        for (int row = 0; row < model.Count(); ++row)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(QString::fromLatin1(model.Item(row).Path),
                             QString::fromLatin1(model.Item(row).Name))
                        .arg(model.Item(row).Rights, 0, 16);
        rows.sort();
        return rows;
    }
    std::uint16_t ServerRights(const char *Path, const char *Object)
    {
        // Asks the lab server's own trustee list and not the sheet, so a test can tell a real
        // write from a row that merely appears.
        const nwc::ObjectId id = world.idOn("FS1", QString::fromLatin1(Object));
        for (const lab::server::fs::Trustee &t : world.trustees("FS1", QString::fromLatin1(Path)))
            if (t.object == id)
                return t.rights;
        // Stands for "not a trustee", which has to differ from a trustee holding no rights, whose
        // value would be 0.
        return 0xFFFF;
    }

    // Declared before the handler that appends to it. Members are destroyed in reverse order, so
    // the handler's holder goes before the list and the answer it uses.
    QList<Box> boxes;
    platform::MessageAnswer answer = platform::MessageAnswer::Cancel;
    ScopedSet messages{
        platform::setMessageHandler,
        [this](platform::MessageKind Kind, const QString &Text, platform::MessageButtons Buttons) {
            boxes.append({Kind, Text, Buttons});
            return answer;
        }};
    // The texts of exceptions passed to the display hook, one for each failure shown to the user.
    QStringList shown;
    ScopedSet display{SetExceptionDisplay,
                      [this](const std::exception &e) { shown << QString::fromUtf8(e.what()); }};
};

TEST_F(TrusteePanelTest, ShowsTheEntrysTrusteesAndOnDemandItsParents)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    EXPECT_TRUE(t.PanelEnabled());
    EXPECT_EQ(t.PathLabel().text(), "SYS:PUBLIC\\DOCS");
    EXPECT_EQ(Rows(), QStringList({"SYS:PUBLIC\\DOCS EVE.ORVEK 1"}));
    EXPECT_EQ(t.InheritedMask().Rights(), 0x00C1);
    EXPECT_FALSE(t.DelBtn().isEnabled()) << "no row chosen";

    // The button adds the rows of the parents and keeps those of the entry itself. It stays on for
    // the rest of this test, which is why later checks use contains and not a full list.
    t.InheritedBtn().click();
    EXPECT_EQ(Rows(), QStringList({"SYS: STAFF.ORVEK 41", "SYS:PUBLIC BOB.ORVEK fb",
                                   "SYS:PUBLIC\\DOCS EVE.ORVEK 1"}));

    // One file selected: the sheet is about the file; two files: about nothing.
    GoTo("SYS:PUBLIC");
    TNWFileListView &list = page->FileView().List();
    // The row is looked up by name because the list's order is not assumed; -1 remains when the
    // file is missing and ends the test at the assertion.
    int report = -1;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetFile(row)->Name == "REPORT.TXT")
            report = row;
    ASSERT_GE(report, 0);
    list.SetSelected(report, true);
    QApplication::processEvents();
    page->SetActiveSheet(TDiskManForm::RightSheet);
    QApplication::processEvents();
    EXPECT_TRUE(t.IsFile());
    EXPECT_EQ(t.PathLabel().text(), "SYS:PUBLIC\\REPORT.TXT");
    EXPECT_TRUE(Rows().contains("SYS:PUBLIC\\REPORT.TXT BOB.ORVEK 3"))
        << Rows().join('|').toStdString();
    // Selects a second file next to the report. Any other row will do, so row 1 is taken when the
    // report itself is in row 0.
    list.SetSelected(report == 0 ? 1 : 0, true);
    QApplication::processEvents();
    EXPECT_FALSE(t.PanelEnabled());
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_FALSE(t.AddBtn().isEnabled());
    // Back in the tree the sheet is about the directory again.
    QApplication::setActiveWindow(page.get());
    // Focus decides what the sheet is about, and Qt moves focus only within the active window,
    // hence the activation first. With the focus in the list the two selected files still count.
    page->FileView().setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(t.PanelEnabled()) << "still two files";
    // The files stay selected; moving the focus to the tree is enough to make the sheet about the
    // directory again.
    page->DiskView().setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(t.PanelEnabled());
    EXPECT_FALSE(t.IsFile());
    EXPECT_EQ(t.Path(), QByteArray("SYS:PUBLIC"));
    EXPECT_TRUE(Rows().contains("SYS:PUBLIC BOB.ORVEK fb"));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

// A click into the list while the tree has the focus brings the focus and a new selection in
// one press: the sheet reads the file clicked, as a click within the list does, and not first
// the file selected before.
TEST_F(TrusteePanelTest, AClickIntoTheListReadsTheClickedFileOnly)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC");
    TNWFileListWidget &files = page->FileView();
    const auto rowOf = [&](const char *Name) {
        for (int row = 0; row < files.List().GetItemCount(); ++row)
            if (files.List().GetFile(row)->Name == Name)
                return row;
        return -1;
    };
    // The calls a click on the file's row costs, and the sheet's rows after it.
    const auto click = [&](const char *Name) {
        // The count starts anew for each click, so the number returned covers that click alone.
        world.calls().resetCounts();
        const QRect rect = files.visualRect(files.model()->index(rowOf(Name), 0));
        // Item views take mouse events on their viewport, and visualRect gives its coordinates in
        // that same system.
        QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, rect.center());
        const QString path = QStringLiteral("SYS:PUBLIC\\") + QString::fromLatin1(Name);
        // The label changes as the sheet reads the entry.
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.PathLabel().text() == path; }));
        // Work still queued after the label changed has to run before the total is taken, or calls
        // could be missed.
        QApplication::processEvents();
        return world.calls().total();
    };
    QApplication::setActiveWindow(page.get());
    files.setFocus();
    // Another file is selected first so that the click on the report changes the selection. The
    // cost of that second click, with the focus already in the list, is the yardstick for the one
    // below.
    click("LOGIN.EXE");
    const int withinTheList = click("REPORT.TXT");
    EXPECT_EQ(Rows(), QStringList{"SYS:PUBLIC\\REPORT.TXT BOB.ORVEK 3"});

    click("LOGIN.EXE");
    page->DiskView().setFocus();
    QApplication::processEvents();
    // Without this state the click below would just repeat the first measurement, so the test
    // stops here if it is not reached.
    ASSERT_FALSE(t.IsFile()) << "back in the tree, the sheet is about the directory";
    // Equal totals are the proof: had the arriving focus made the sheet read LOGIN.EXE first, this
    // click would have cost more calls than the one within the list.
    EXPECT_EQ(click("REPORT.TXT"), withinTheList);
    EXPECT_TRUE(files.hasFocus());
    EXPECT_EQ(Rows(), QStringList{"SYS:PUBLIC\\REPORT.TXT BOB.ORVEK 3"});
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

// A file among many dropped into one folder is shown with the folder unreadable: the sheet's
// check that the file is there, its trustees and its mask are each a look at the file alone.
TEST_F(TrusteePanelTest, AFileAmongManyIsReadWithoutReadingItsFolder)
{
    // The files are put straight into the folder that backs the volume, before the page opens, so
    // the page finds them when it lists the directory.
    const QString folder = world.volumeFolder("FS1", "SYS") + QStringLiteral("/PUBLIC/MANY");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 300; ++i) {
        QFile file(folder + QStringLiteral("/Quarterly report %1.txt").arg(i, 4, 10, QChar(u'0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The directory has to be listed before the fault is set below, because the file list itself
    // needs to read the folder.
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\MANY");
    // The file has no trustees of its own here, so the inherited rows are what shows that its
    // trustees were read at all.
    t.SetShowInherited(true);
    TNWFileListView &list = page->FileView().List();
    ASSERT_EQ(list.GetItemCount(), 300);
    int row = -1;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetFile(i)->Name == "Quarterly report 0123.txt")
            row = i;
    ASSERT_GE(row, 0);
    {
        // Folder reads fail within this block. The wait for the label is inside it, so the sheet
        // reads the file while the fault is in force.
        const ScopedSet unreadable{lab::server::fs::detail::SetFolderReadFault, 0};
        list.SetSelected(row, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.PathLabel().text().endsWith("0123.txt"); }));
    }
    EXPECT_EQ(t.PathLabel().text(), "SYS:PUBLIC\\MANY\\Quarterly report 0123.txt");
    EXPECT_TRUE(Rows().contains("SYS:PUBLIC BOB.ORVEK fb")) << Rows().join('|').toStdString();
    // No mask was set for this file, and an entry without one shows all rights.
    EXPECT_EQ(t.InheritedMask().Rights(), nwc::TR_ALL);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

TEST_F(TrusteePanelTest, AddsEveryKnownNameAndReportsTheOthers)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    // The picker below refers to these variables, so changing them between clicks scripts the
    // answer of the next one.
    bool confirm = true;
    QList<QByteArray> picked;
    QString pathShown;
    // Takes the place of the dialog. It returns whether the user confirmed and fills in the names
    // and rights to assign, always 0x0041 here.
    t.SetTrusteePicker([&](const QString &PathText, nwc::ConnRef, QList<QByteArray> &Names,
                           std::uint16_t &Rights) {
        pathShown = PathText;
        Names = picked;
        Rights = 0x0041;
        return confirm;
    });
    // The unknown name stands between two known ones, so STAFF getting its rights shows that the
    // run went on after the failure.
    picked = {"BOB.ORVEK", "NOBODY.ORVEK", "STAFF.ORVEK"};
    t.AddBtn().click();
    EXPECT_EQ(pathShown, "SYS:PUBLIC\\DOCS");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Invalid identifier\rNOBODY.ORVEK");
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::Cancel);
    EXPECT_EQ(ServerRights("SYS:PUBLIC\\DOCS", "CN=BOB.O=ORVEK"), 0x0041);
    EXPECT_EQ(ServerRights("SYS:PUBLIC\\DOCS", "CN=STAFF.O=ORVEK"), 0x0041);
    EXPECT_EQ(Rows(), QStringList({"SYS:PUBLIC\\DOCS BOB.ORVEK 41", "SYS:PUBLIC\\DOCS EVE.ORVEK 1",
                                   "SYS:PUBLIC\\DOCS STAFF.ORVEK 41"}));

    // Cancel, or OK with nothing picked, writes nothing but still reads the list again.
    world.trustee("FS1", "SYS:PUBLIC\\DOCS", "CN=ADMIN.O=ORVEK", 0x0001);
    // ADMIN was added on the server behind the sheet's back. Its row can appear only if the list
    // is read again after a cancel.
    confirm = false;
    t.AddBtn().click();
    EXPECT_TRUE(Rows().contains("SYS:PUBLIC\\DOCS ADMIN.ORVEK 1"));
    // Takes ADMIN away directly in the server's data, once more without the sheet knowing, so that
    // the empty pick below has something to notice.
    const nwc::ObjectId admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
    world.build([&](lab::network::Builder &b) {
        lab::server::fs::removeTrustee(b.db(), b.locate("FS1", "SYS:PUBLIC\\DOCS"), admin);
    });
    confirm = true;
    picked = {};
    t.AddBtn().click();
    EXPECT_FALSE(Rows().contains("SYS:PUBLIC\\DOCS ADMIN.ORVEK 1"));
    EXPECT_EQ(boxes.size(), 1);

    // A refused assignment is shown, and the next name still gets its rights.
    world.calls().failOn("addTrustee", nwc::cc::NoModifyRights);
    // The injected failure hits the first assignment, BOB's. EVE's rights then go from 0x0001 to
    // 0x0041, which shows that the second call was made and succeeded.
    picked = {"BOB.ORVEK", "EVE.ORVEK"};
    t.AddBtn().click();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(ServerRights("SYS:PUBLIC\\DOCS", "CN=EVE.O=ORVEK"), 0x0041);
}

TEST_F(TrusteePanelTest, DeletingAsksOnlyForSeveralRows)
{
    // Added before the sheet opens. With EVE from the fixture the directory has three trustees.
    world.trustee("FS1", "SYS:PUBLIC\\DOCS", "CN=BOB.O=ORVEK", 0x0001)
        .trustee("FS1", "SYS:PUBLIC\\DOCS", "CN=STAFF.O=ORVEK", 0x0001);
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    TNWRightsList &list = t.RightsList();
    ASSERT_EQ(list.Model().Count(), 3);
    // Needs at least one row, since the first is made current. The rows are then added with
    // Select, which keeps those already chosen.
    const auto choose = [&](std::initializer_list<int> Rows) {
        // The current row first: making a row current selects it alone.
        list.setCurrentIndex(list.Model().index(*Rows.begin()));
        for (int row : Rows)
            list.selectionModel()->select(list.Model().index(row), QItemSelectionModel::Select);
    };

    choose({0, 1});
    EXPECT_TRUE(t.DelBtn().isEnabled());
    answer = platform::MessageAnswer::No;
    t.DelBtn().click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Do you want remove trustees for selected objects?");
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(world.trustees("FS1", "SYS:PUBLIC\\DOCS").size(), 3) << "No deletes nothing";

    // Yes removes the two chosen rows and leaves one, on the server as well as in the list.
    answer = platform::MessageAnswer::Yes;
    t.DelBtn().click();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(world.trustees("FS1", "SYS:PUBLIC\\DOCS").size(), 1);
    EXPECT_EQ(list.Model().Count(), 1);

    // After the reload the remaining trustee is row 0. The menu action is used this time and has
    // to follow the same rule as the button.
    choose({0});
    t.DeleteAction().trigger();
    EXPECT_EQ(boxes.size(), 2) << "one row: no question";
    EXPECT_TRUE(world.trustees("FS1", "SYS:PUBLIC\\DOCS").isEmpty());
    EXPECT_FALSE(t.DelBtn().isEnabled()) << "nothing left to delete";
}

TEST_F(TrusteePanelTest, ARefusedMaskLeavesTheServersMaskShown)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    ASSERT_EQ(t.InheritedMask().Rights(), 0x00C1);
    // Makes the server refuse the write. The mask must then fall back to the stored 0x00C1 and not
    // keep the value the user tried to set.
    world.calls().failOn("modifyDosInfo", nwc::cc::NoModifyRights);
    t.WriteMask(TTrusteesForm::AllRights);
    EXPECT_EQ(t.InheritedMask().Rights(), 0x00C1) << "what the server still holds";
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(GetInheritedRightsMask(fs1, "SYS:PUBLIC\\DOCS", false), 0x00C1);

    // "Clear all" on a file writes 0 for the file.
    t.ShowFile("SYS:PUBLIC\\REPORT.TXT", true);
    // The refusal was used up by the first write, so this one succeeds and the number of shown
    // errors stays at 1.
    t.WriteMask(0);
    EXPECT_EQ(t.InheritedMask().Rights(), 0);
    // Compares the bits in 0x00FB only, which leaves out 0x0004 and everything above the low byte.
    EXPECT_EQ(GetInheritedRightsMask(fs1, "SYS:PUBLIC\\REPORT.TXT", true) & 0x00FB, 0);
    EXPECT_EQ(shown.size(), 1);
}

// The mask's menu: "Set all" gives every right the strip shows, Supervisor among them, and the
// server holds the mask written; "Clear all" takes every right away.
TEST_F(TrusteePanelTest, TheMasksMenuSetsEveryRightItShowsAndClearsThemAll)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    // Finds an action by its visible text. A missing one is recorded as a failure, and the first
    // action is returned just because the reference needs a target; the test carries on with it.
    const auto menuItem = [&](const QString &Text) -> QAction & {
        for (QAction *action : t.InheritedMask().actions())
            if (action->text() == Text)
                return *action;
        ADD_FAILURE() << Text.toStdString();
        return *t.InheritedMask().actions().first();
    };
    // Counts the cells shown as granted. Cells are numbered from 1, and each granted one adds 1 to
    // the sum.
    const auto cellsGranted = [&] {
        int granted = 0;
        for (int cell = 1; cell <= RightsCellCount; ++cell)
            granted += RightsCellGranted(t.InheritedMask().Rights(), cell);
        return granted;
    };
    ASSERT_EQ(t.InheritedMask().Rights(), 0x00C1);

    menuItem(QStringLiteral("Set all")).trigger();
    EXPECT_EQ(cellsGranted(), RightsCellCount);
    EXPECT_EQ(GetInheritedRightsMask(fs1, "SYS:PUBLIC\\DOCS", false), nwc::TR_ALL);
    // Reading again rules out that the strip merely kept the value it was set to.
    t.Reload();
    EXPECT_EQ(t.InheritedMask().Rights(), nwc::TR_ALL) << "read back from the server";
    EXPECT_TRUE(shown.isEmpty());

    menuItem(QStringLiteral("Clear all")).trigger();
    EXPECT_EQ(cellsGranted(), 0);
    EXPECT_EQ(GetInheritedRightsMask(fs1, "SYS:PUBLIC\\DOCS", false), 0);
}

// The program's one dialog, from the sheet's Add button: what is picked there (a directory's
// group among them) gets the rights chosen there, and the next time the rights are offered
// again with nothing picked.
TEST_F(TrusteePanelTest, TheAddDialogAssignsWhatIsPickedInTheBrowser)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    // Declared before the holder that installs it, so the holder is destroyed first and the dialog
    // is still alive at that moment.
    TAddRightDlg dialog(page.get());
    ScopedSet install{filemgr::SetAddRightDlg, &dialog};
    const bool doubled = testsupport::atDoubleScale();
    // Has to be in place before the click on Add below. The lambda may refer to local variables
    // because it runs while that click is still in progress. Its parameter hides the fixture's
    // list of the same name.
    OnNextDialog([&](QWidget &shown) {
        EXPECT_EQ(&shown, &dialog);
        EXPECT_EQ(dialog.PathLabel().text(), "SYS:PUBLIC\\DOCS");
        EXPECT_EQ(dialog.Rights(), TAddRightDlg::DefaultRights);
        EXPECT_TRUE(dialog.ShowAllBox().isVisible()) << "an NDS tree";
        EXPECT_EQ(dialog.Browser().ClassFilter(), TAddRightDlg::TrusteeClasses());
        dialog.Browser().SetSelection({{"BOB", ".ORVEK", 0}, {"STAFF", ".ORVEK", 0}});
        // The key goes through the dialog's own shortcut handling and leaves 0x0043, the value
        // both names must later have on the server.
        QTest::keyClick(&dialog, Qt::Key_W, Qt::AltModifier);
        EXPECT_EQ(dialog.Rights(), 0x0043);
        QApplication::processEvents();
        const QString shot = testsupport::saveScreenshot(
            dialog, doubled ? QStringLiteral("AddRightDlg@200") : QStringLiteral("AddRightDlg"));
        EXPECT_FALSE(shot.isEmpty());
        // Ends the dialog; only then does the click on Add return and the assignment go ahead.
        dialog.findChild<QPushButton *>("OKBtn")->click();
    });
    t.AddBtn().click();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(ServerRights("SYS:PUBLIC\\DOCS", "CN=BOB.O=ORVEK"), 0x0043);
    EXPECT_EQ(ServerRights("SYS:PUBLIC\\DOCS", "CN=STAFF.O=ORVEK"), 0x0043);
    EXPECT_TRUE(Rows().contains("SYS:PUBLIC\\DOCS STAFF.ORVEK 43"));

    // The same dialog object is shown a second time: it keeps the rights from before but must have
    // dropped the selection, or old names would be assigned again.
    OnNextDialog([&](QWidget &) {
        EXPECT_EQ(dialog.Rights(), 0x0043) << "the rights chosen last";
        EXPECT_TRUE(dialog.Browser().GetSelectedObjects().isEmpty());
        dialog.ShowAllBox().setChecked(true);
        EXPECT_TRUE(dialog.Browser().ClassFilter().isEmpty());
        EXPECT_TRUE(dialog.Browser().ShowAllObjects());
        dialog.ShowAllBox().setChecked(false);
        EXPECT_EQ(dialog.Browser().ClassFilter(), TAddRightDlg::TrusteeClasses());
        dialog.findChild<QPushButton *>("CancelBtn")->click();
    });
    t.AddBtn().click();
    // Cancel wrote nothing: EVE from the fixture, BOB and STAFF make three.
    EXPECT_EQ(world.trustees("FS1", "SYS:PUBLIC\\DOCS").size(), 3);
    // The test runs itself again at double scale. The condition keeps that second run from
    // starting another one.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

TEST_F(TrusteePanelTest, AtHundredAndTwoHundredPercent)
{
    TTrusteesForm &t = SheetOf("SYS:PUBLIC\\DOCS");
    // Fixed sizes for the window and the splitter keep pictures comparable between runs.
    page->resize(900, 700);
    page->InfoSplitter().setSizes({380, 320});
    t.InheritedBtn().click();
    t.RightsList().setCurrentIndex(t.RightsList().Model().index(0));
    QApplication::processEvents();
    const bool doubled = testsupport::atDoubleScale();
    const QString shot = testsupport::saveScreenshot(
        *page, doubled ? QStringLiteral("TrusteePanel@200") : QStringLiteral("TrusteePanel"));
    ASSERT_FALSE(shot.isEmpty());
    // The image is measured in device pixels and the page in logical ones, so at 200% the picture
    // is twice as wide and high.
    EXPECT_EQ(QImage(shot).size(), page->size() * (doubled ? 2 : 1));
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
