// The open-files page on a lab server with stations at work: the list flat and grouped by
// directory with the count in its header, the server's own files, the lower panel following
// the selection (the file, its space used and its record locks; none read while the panel is
// hidden), the filter through its dialog, clearing and messaging what a node names, Find in the
// grouped view, the page's state across runs, and its pictures at 100% and 200%.
#include "console/FOpenFilesPage.h"
#include "console/OpenFilesRules.h"
#include "console/tests/OptionsWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uFindDlg.h"
#include "console/uOpenFileMaskDlg.h"
#include "console/uSendMsgBox.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uConnections.h"
#include "nw/uOpenFiles.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWConnRefBox.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using console::testing::WhenShown;

using namespace console;
namespace st = lab::server::stations;

const char *const Admin = "CN=ADMIN.O=ORVEK";
// These texts serve twice, for creating the files on the lab server and as the rows expected in
// the flat list, so volume, separator and case have to match what the page shows.
const QString Budget = QStringLiteral("DATA:SHARED\\BUDGET.DBF");
const QString Notes = QStringLiteral("DATA:SHARED\\NOTES.TXT");
const QString Login = QStringLiteral("SYS:PUBLIC\\LOGIN.EXE");
const QString ServerLog = QStringLiteral("SYS:SYSTEM\\SYS$LOG.ERR");

// One message box as the handler received it; the tests compare these instead of showing real
// boxes.
struct TShownBox
{
    platform::MessageKind Kind;
    QString Text;
    platform::MessageButtons Buttons;
};

// FS1 with ADMIN at the console; BOB has LOGIN.EXE and BUDGET.DBF (10,000 bytes) open and a
// record of BUDGET.DBF locked, EVE has BUDGET.DBF and NOTES.TXT open and another record of
// BUDGET.DBF locked; the server itself keeps its log open.
class OpenFilesPageTest : public ::testing::Test
{
protected:
    // The icon theme is global to the application, so the old name is kept before the change and
    // put back by the destructor.
    OpenFilesPageTest() : savedTheme(QIcon::themeName())
    {
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.volume({.server = "FS1", .name = "DATA"});
        world.file("FS1", Login, "x");
        world.file("FS1", Budget, QByteArray(10000, 'b'));
        world.file("FS1", Notes, "notes");
        world.file("FS1", ServerLog, "log");
        // The station's number is kept because the tests look for it in connection lines, lock
        // rows and message queues. The task, type and range given here come back as cells of the
        // lock list.
        bob = world.station(
            "FS1",
            {.user = QStringLiteral("CN=BOB.O=ORVEK"),
             .files = {{Login}, {Budget, {.accessControl = 0x03}}},
             .recordLocks = {{Budget, {.task = 2, .lockType = 0x01, .start = 100, .end = 199}}}});
        eve = world.station(
            "FS1",
            {.user = QStringLiteral("CN=EVE.O=ORVEK"),
             .files = {{Budget}, {Notes}},
             .recordLocks = {{Budget, {.task = 1, .lockType = 0x02, .start = 200, .end = 299}}}});
        // Opened under number 0, not by a station. It stays out of the listing until the server's
        // files are included.
        world.openFile("FS1", ServerLog, 0);
        fs1 = world.login("FS1", Admin, "pw");
        // Cleared here and again in the destructor, so that nothing cached against one test's
        // world is used in the next.
        nw::ClearNCPExtensionCache();

        // The callbacks capture the fixture, so the page that holds them must be closed while the
        // fixture still stands.
        TServerPageHost host;
        host.CurrentConnRef = [this] { return fs1; };
        host.HasConsoleRights = [] { return true; };
        host.Version402 = [] { return true; };
        host.UpdateCommands = [this] { ++commandUpdates; };
        host.ClearButtonEnabled = [] { return true; };
        host.SendMsgBox = [this] { return &msgBox; };
        // Errors the page reports are only counted here; tests that expect none check that the
        // count is still 0.
        host.ShowException = [this](std::exception_ptr) { ++exceptions; };
        MakePage(host);
    }
    // The page is closed first, while the world, the options and the message handler it may use
    // are all still in place.
    ~OpenFilesPageTest() override
    {
        Close();
        nw::ClearNCPExtensionCache();
        QIcon::setThemeName(savedTheme);
    }

    // The window owns the page through the parent given to it. Besides the constructor, the test
    // of the saved state calls this to open a second page after the first was closed.
    void MakePage(const TServerPageHost &host)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TOpenFilesForm(host, window.get());
        layout->addWidget(page);
        window->resize(640, 420);
    }
    // Stops the page before the window deletes it. A second call finds no window and does nothing,
    // so a test may close the page itself and leave the destructor to call this again.
    void Close()
    {
        if (!window)
            return;
        page->Stop();
        window.reset();
        page = nullptr;
    }
    // The page shown as the main window shows it, and its first listing ended.
    TOpenFilesForm &Shown()
    {
        window->show();
        page->Activate();
        Settle();
        return *page;
    }
    // Waits until the tree is no longer updating and its update thread, if it has one, is parked.
    // Events are processed in each round, so that work queued for this thread can run, and once
    // more at the end for what the last round left. The deadline turns a listing that hangs into a
    // failure; that assertion leaves only this function, not the calling test.
    void Settle()
    {
        nw::TNWConnList &tree = page->Tree();
        const QDeadlineTimer deadline(testsupport::WaitBound);
        while (tree.IsUpdating() ||
               (tree.Tree().UpdateThread() && !tree.Tree().UpdateThread()->Parked())) {
            ASSERT_FALSE(deadline.hasExpired()) << "the open-files tree never settled";
            tree.WaitForUpdate();
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    QAbstractItemModel &Model() { return *page->Tree().model(); }
    // Without a parent this gives the top-level rows; a closed directory gives its placeholder
    // line.
    QStringList Rows(const QModelIndex &parent = {})
    {
        QStringList rows;
        for (int row = 0; row < Model().rowCount(parent); ++row)
            rows << Model().index(row, 0, parent).data().toString();
        return rows;
    }
    // Gives an invalid index when there is no such row, which Select then reports. The tests look
    // a row up again after each relisting, because a plain QModelIndex must not be kept across
    // changes of the model.
    QModelIndex Row(const QString &text, const QModelIndex &parent = {})
    {
        for (int row = 0; row < Model().rowCount(parent); ++row)
            if (Model().index(row, 0, parent).data().toString() == text)
                return Model().index(row, 0, parent);
        return {};
    }
    // The first connection line under a node, its node opened for it.
    QModelIndex Connection(const QModelIndex &file, std::uint32_t number)
    {
        page->Tree().expand(file);
        Settle();
        // The number is right-aligned in three places, so connection 7 is looked for as "  7:".
        // The colon ends the number, and whatever text follows it does not matter.
        const QString start = QStringLiteral("%1:").arg(number, 3);
        for (int row = 0; row < Model().rowCount(file); ++row)
            if (Model().index(row, 0, file).data().toString().startsWith(start))
                return Model().index(row, 0, file);
        return {};
    }
    // An invalid index would silently clear the selection, so it is refused first. The events are
    // then run to let the lower panel catch up before the test reads it.
    void Select(const QModelIndex &index)
    {
        ASSERT_TRUE(index.isValid());
        page->Tree().setCurrentIndex(index);
        QApplication::processEvents();
    }
    QString Selected() { return page->Tree().currentIndex().data().toString(); }
    // Joins the cells of each lock with bars, so a whole row can be compared as one text.
    QStringList LockRows()
    {
        QStringList rows;
        QTreeWidget &view = page->LocksView();
        for (int row = 0; row < view.topLevelItemCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < view.columnCount(); ++column)
                cells << view.topLevelItem(row)->text(column);
            rows << cells.join(u'|');
        }
        return rows;
    }
    // Asks the lab server and not the page, so it tells whether a connection was really cleared
    // and not merely dropped from the list.
    bool HasStation(std::uint32_t number)
    {
        for (const st::Row &row : world.stations("FS1"))
            if (row.number == number)
                return true;
        return false;
    }
    // Goes through the button's action, as a click would, and waits because the tree is listed
    // anew.
    void Grouped()
    {
        page->sb_GroupByDir->trigger();
        Settle();
    }

    // Declared before everything the page uses, so it is destroyed last; the state a page writes
    // when closing can be read by the next page of the same test.
    console::testing::TIsolatedStore store;
    QString savedTheme;
    testsupport::LabWorld world;
    // Depends on the world's client, so it has to stand after the world, which then outlives it.
    nw::ClientInterfaceScope scope{world.client()};
    // Fixed starting values for options that live outside the page. Server files start switched
    // off, which is why the first listing has three files and not four.
    nw::ScopedSet scanOpen{nw::SetRP_ScanOpen, false};
    nw::ScopedSet serverFiles{nw::SetIncludeServerFiles, false};
    nw::ScopedSet longNames{nw::SetCB_ShowLongFileNames, true};
    nw::ScopedSet privileges{nw::SetConsolePrivileges, true};
    // Taken from the front, one for each box shown. When none is left the handler gives the
    // cautious answer, so an unexpected question is not agreed to.
    std::deque<platform::MessageAnswer> answers;
    std::vector<TShownBox> boxes;
    // The handler writes to boxes and answers, so both are declared before it and live as long as
    // it is installed.
    nw::ScopedSet restoreBoxes{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons buttons) {
            boxes.push_back({kind, text, buttons});
            if (answers.empty())
                return platform::cautiousAnswer(buttons);
            const platform::MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }};
    nwc::ConnRef fs1 = 0;
    std::uint32_t bob = 0;
    std::uint32_t eve = 0;
    int commandUpdates = 0;
    int exceptions = 0;
    // One box serves every message of a test: the host hands out its address instead of making a
    // new one.
    TSendMsgBox msgBox;
    std::unique_ptr<QWidget> window;
    // Owned by the window and set to null by Close.
    TOpenFilesForm *page = nullptr;
};

TEST_F(OpenFilesPageTest, ListsFlatAndByDirectoryWithTheServersFilesOnlyWhenAsked)
{
    TOpenFilesForm &p = Shown();
    // BUDGET.DBF is open at two stations but has one row, and the rows are ordered by full path,
    // DATA before SYS.
    EXPECT_EQ(Rows(), (QStringList{Budget, Notes, Login}));
    // Four opens of three files: the header counts the files.
    EXPECT_EQ(p.Header().text(), "     Opened files (3)");
    EXPECT_FALSE(p.BusyIndicator().isVisible());
    EXPECT_EQ(Selected(), Budget) << "the first node is selected after the listing";
    EXPECT_EQ(p.Tree().Tree().Shape(), nw::TConnListShape::OpenFiles);

    p.AIncludeServerFiles->trigger();
    Settle();
    // The action changes the library's option as well as this list, so the option is checked on
    // its own.
    EXPECT_TRUE(nw::IncludeServerFiles());
    EXPECT_EQ(Rows(), (QStringList{Budget, Notes, Login, ServerLog}));
    EXPECT_EQ(p.Header().text(), "     Opened files (4)");

    Grouped();
    // The button was triggered, yet the menu item has to show the same state and the opposite
    // button has to come up.
    EXPECT_TRUE(p.AGroupByDir->isChecked());
    EXPECT_FALSE(p.sb_ShowAll->isChecked());
    EXPECT_EQ(Rows(), (QStringList{"DATA:SHARED", "SYS:PUBLIC", "SYS:SYSTEM"}));
    // The header still counts the four files, though only three directories stand at the top
    // level.
    EXPECT_EQ(p.Header().text(), "     Opened files (4)");
    EXPECT_EQ(Rows(Row("DATA:SHARED")), QStringList{nw::ConnPlaceholderText});
    page->Tree().expand(Row("DATA:SHARED"));
    Settle();
    EXPECT_EQ(Rows(Row("DATA:SHARED")), (QStringList{"BUDGET.DBF", "NOTES.TXT"}));

    // The menu item turns the grouping back and puts its button down.
    p.AIncludeServerFiles->trigger();
    p.AGroupByDir->trigger();
    Settle();
    EXPECT_TRUE(p.sb_ShowAll->isChecked());
    EXPECT_EQ(Rows(), (QStringList{Budget, Notes, Login}));
    EXPECT_FALSE(nw::IncludeServerFiles());
    EXPECT_EQ(exceptions, 0);

    // The page's menu goes into the main window's bar after the main menu's group 4.
    ASSERT_EQ(nw::TFormExtras::Of(&p).Menu.size(), 1);
    EXPECT_EQ(nw::TFormExtras::Of(&p).Menu[0], &p.Menu());
    EXPECT_EQ(p.Menu().title(), "&Opened files");
    EXPECT_EQ(nw::MenuGroupIndex(p.Menu().menuAction()), 4);
}

TEST_F(OpenFilesPageTest, TheLowerPanelShowsTheSelectedFileItsSpaceAndItsLocks)
{
    TOpenFilesForm &p = Shown();
    // Sizes are shown with the locale's group separator, so the expected texts are built with it
    // and hold under any locale.
    const QString sep = QLocale().groupSeparator();
    // A connection under a file shows that file.
    Select(Connection(Row(Budget), bob));
    EXPECT_EQ(p.FileLabel().text(), Budget);
    // With blocks of 4,096 bytes, two hold only 8,192 of the 10,000 bytes, so three are used: 3 x
    // 4,096 = 12,288. The single byte of LOGIN.EXE further down takes one whole block, 4,096.
    EXPECT_EQ(p.SizeLabel().text(), "12" + sep + "288") << "10,000 bytes take three blocks";
    EXPECT_TRUE(p.SizeCaption().isVisible());
    EXPECT_EQ(p.SizeCaption().text(), "Space used:");
    ASSERT_TRUE(p.LocksView().isVisible());
    EXPECT_EQ(p.LocksView().columnCount(), 7);
    EXPECT_EQ(p.LocksView().headerItem()->text(3), "Shareable count");
    const QStringList locks = LockRows();
    ASSERT_EQ(locks.size(), 2);
    // The cells begin with lock type, connection, task and shareable count, then give the first
    // and last byte of the range. BOB's lock was made with type 0x01, task 2 and the range 100 to
    // 199. The rows are searched for, so their order is left open.
    EXPECT_TRUE(locks.contains(QStringLiteral("0x01|%1|2|0|100|199|1").arg(bob)))
        << locks.join(", ").toStdString();
    EXPECT_TRUE(locks.contains(QStringLiteral("0x02|%1|1|1|200|299|1").arg(eve)))
        << locks.join(", ").toStdString();

    Select(Row(Login));
    EXPECT_EQ(p.FileLabel().text(), Login);
    EXPECT_EQ(p.SizeLabel().text(), "4" + sep + "096");
    // BUDGET.DBF was shown just before with two locks, so this also proves that the old rows are
    // removed.
    EXPECT_TRUE(LockRows().isEmpty());

    // A directory has no file: no label, no locks, no size.
    Grouped();
    Select(Row("DATA:SHARED"));
    EXPECT_EQ(p.FileLabel().text(), "");
    EXPECT_TRUE(LockRows().isEmpty());
    EXPECT_FALSE(p.LocksView().isVisible());
    EXPECT_EQ(p.SizeLabel().text(), "");
    EXPECT_FALSE(p.SizeCaption().isVisible());
    page->Tree().expand(Row("DATA:SHARED"));
    Settle();
    Select(Row("BUDGET.DBF", Row("DATA:SHARED")));
    // The node shows only the file name here; the label must put the directory back in front of
    // it.
    EXPECT_EQ(p.FileLabel().text(), Budget);
    EXPECT_EQ(LockRows().size(), 2);

    // With the lower panel hidden the label follows, but no lock is read.
    p.mm_ShowPhysicalLocks->trigger();
    EXPECT_FALSE(p.LocksPanelShown());
    // The splitter's second part is the lower panel, and hiding it means giving it no height.
    EXPECT_EQ(p.BottomSplitter().sizes().value(1), 0);
    // Counted from here on, so the locks read while the panel was visible do not matter. Both a
    // new selection and a forced refresh must leave the count at zero.
    world.calls().resetCounts();
    Select(Row("NOTES.TXT", Row("DATA:SHARED")));
    p.Refresh(true);
    EXPECT_EQ(p.FileLabel().text(), Notes);
    EXPECT_EQ(world.calls().count("scanFileLocks"), 0);
    // Shown again, it reads the locks of the file it shows.
    p.mm_ShowPhysicalLocks->trigger();
    EXPECT_GT(p.BottomSplitter().sizes().value(1), 0);
    // The count was still zero before the panel came back, so these reads come from showing it,
    // with no new selection needed.
    EXPECT_GT(world.calls().count("scanFileLocks"), 0);
}

TEST_F(OpenFilesPageTest, TheFilterComesFromItsDialogAndOnlyAMaskThatFiltersChecksIt)
{
    TOpenFilesForm &p = Shown();
    // Set up before the action is triggered, because the dialog is modal: trigger returns only
    // after the dialog has been closed from in here.
    WhenShown<TOpenFilesMaskDlg>([](TOpenFilesMaskDlg &Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Filtering list of opened files");
        EXPECT_EQ(Dialog.Mask(), "*.*");
        EXPECT_EQ(Dialog.MaskBox->lineEdit()->maxLength(), 255);
        EXPECT_EQ(Dialog.MaskBox->HistoryLen(), 10);
        const int programs = Dialog.PredefCombo->findText("Programs");
        Dialog.PredefCombo->setCurrentIndex(programs);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so the test emits it to have the mask filled in.
        Q_EMIT Dialog.PredefCombo->activated(programs);
        EXPECT_EQ(Dialog.Mask(), "*.EXE,*.COM");
        Dialog.OKBtn->click();
    });
    p.AFilter->trigger();
    Settle();
    EXPECT_TRUE(p.AFilter->isChecked());
    EXPECT_EQ(p.MaskLabel().text(), "*.EXE,*.COM");
    EXPECT_EQ(p.Tree().FileFilter(), "*.EXE,*.COM");
    EXPECT_EQ(Rows(), QStringList{Login});
    // The accepted mask also goes into the dialog's saved history, from which the next dialog
    // fills its list.
    EXPECT_EQ(platform::FormState(TOpenFilesMaskDlg::Section()).readList("Mask.Items"),
              QStringList{"*.EXE,*.COM"});

    // Unchecking shows every file again.
    p.AFilter->trigger();
    Settle();
    EXPECT_FALSE(p.AFilter->isChecked());
    // No dialog is awaited this time: triggering the checked action only drops the mask back to
    // the one that shows everything.
    EXPECT_EQ(p.MaskLabel().text(), "*.*");
    EXPECT_EQ(Rows(), (QStringList{Budget, Notes, Login}));

    // A mask that leaves nothing out is taken, but the filter stays off.
    WhenShown<TOpenFilesMaskDlg>([](TOpenFilesMaskDlg &Dialog) {
        EXPECT_EQ(Dialog.MaskBox->count(), 1) << "the history came back";
        EXPECT_EQ(Dialog.PredefCombo->currentIndex(), -1) << "*.* is none of the common types";
        Dialog.MaskBox->setEditText("*");
        Dialog.OKBtn->click();
    });
    p.AFilter->trigger();
    Settle();
    // The action's check mark tells whether files are being left out, not whether a mask was
    // entered, so "*" is kept as the mask while the action stays unchecked.
    EXPECT_FALSE(p.AFilter->isChecked());
    EXPECT_EQ(p.MaskLabel().text(), "*");
    EXPECT_EQ(Rows().size(), 3);

    // Cancel changes nothing.
    WhenShown<TOpenFilesMaskDlg>([](TOpenFilesMaskDlg &Dialog) {
        Dialog.MaskBox->setEditText("*.TXT");
        Dialog.CancelBtn->click();
    });
    p.AFilter->trigger();
    EXPECT_FALSE(p.AFilter->isChecked());
    EXPECT_EQ(p.MaskLabel().text(), "*");
}

TEST_F(OpenFilesPageTest, ClearingAsksFirstAndClearsWhatTheNodeNames)
{
    TOpenFilesForm &p = Shown();
    // A connection of the flat list: its own line.
    const QModelIndex eveOnNotes = Connection(Row(Notes), eve);
    Select(eveOnNotes);
    // Copied before anything is cleared, since the question must quote exactly this line.
    const QString eveLine = eveOnNotes.data().toString();
    EXPECT_TRUE(p.CanClearSelection());
    EXPECT_TRUE(p.mnu_ClrConn->isEnabled());
    // Queued before the trigger, because the question is asked and answered inside it.
    answers = {platform::MessageAnswer::No};
    p.mnu_ClrConn->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, platform::MessageKind::Confirmation);
    EXPECT_EQ(boxes[0].Buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(boxes[0].Text, "Do you want to clear connection:\r" + eveLine);
    EXPECT_TRUE(HasStation(eve)) << "answered No";

    // A file of the grouped view: its directory and its name, every connection locking it.
    Grouped();
    page->Tree().expand(Row("DATA:SHARED"));
    Settle();
    Select(Row("BUDGET.DBF", Row("DATA:SHARED")));
    QString target;
    int kind = 0;
    // Fills both arguments: the full path, joined from the directory node and the file node, and
    // the kind that tells a file from a connection.
    p.GetSelectedTarget(target, kind);
    EXPECT_EQ(target, Budget);
    EXPECT_EQ(kind, nw::tkFile);
    answers = {platform::MessageAnswer::Yes};
    // Both stations have BUDGET.DBF open, so one Yes has to clear the two of them.
    p.ClearSelection();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Text, "Do you want to clear all connections locking the file:\r" + Budget);
    EXPECT_FALSE(HasStation(bob));
    EXPECT_FALSE(HasStation(eve));
    EXPECT_EQ(exceptions, 0);
    Settle();
    // The three files were open only at the two cleared stations, and the server's own log is not
    // included, so no directory is left either.
    EXPECT_EQ(Rows(), QStringList{}) << "the list follows at once";

    // A directory names nothing to clear.
    world.station("FS1", {.user = QStringLiteral("CN=BOB.O=ORVEK"), .files = {{Notes}}});
    // The list was empty, so the new station gives it a directory to select again.
    p.Refresh(false);
    Settle();
    Select(Row("DATA:SHARED"));
    EXPECT_FALSE(p.CanClearSelection());
    EXPECT_FALSE(p.mnu_ClrConn->isEnabled());
    EXPECT_FALSE(p.mnu_SendMsg->isEnabled());
    p.GetSelectedTarget(target, kind);
    EXPECT_EQ(target, "");
    // Called directly, past the disabled menu item, it must still do nothing; the number of boxes
    // staying at 2 shows that not even the question came up.
    p.ClearSelection();
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(OpenFilesPageTest, MessagesReachTheConnectionsTheNodeNames)
{
    TOpenFilesForm &p = Shown();
    Select(Connection(Row(Login), bob));
    // Filled while the box is open and read after trigger returns, since by then the box has gone.
    QString comment;
    WhenShown<TSendMsgBox>([&comment](TSendMsgBox &Box) {
        comment = Box.CommentText->text();
        Box.MsgText->setEditText("Please close LOGIN");
        Box.SendBtn->click();
    });
    p.mnu_SendMsg->trigger();
    EXPECT_TRUE(comment.startsWith(QStringLiteral("Connection:\n%1:").arg(bob, 3)))
        << comment.toStdString();
    ASSERT_EQ(world.messages("FS1", bob).size(), 1);
    // Only the end is compared, which leaves room for whatever the message is given in front of
    // the typed text.
    EXPECT_TRUE(world.messages("FS1", bob)[0].text.endsWith("Please close LOGIN"));
    EXPECT_TRUE(world.messages("FS1", eve).isEmpty());

    // Grouped, a file's message goes to every connection that has it open.
    Grouped();
    page->Tree().expand(Row("DATA:SHARED"));
    Settle();
    Select(Row("NOTES.TXT", Row("DATA:SHARED")));
    WhenShown<TSendMsgBox>([&comment](TSendMsgBox &Box) {
        comment = Box.CommentText->text();
        Box.MsgText->setEditText("Notes are read-only today");
        Box.SendBtn->click();
    });
    p.SendMessage();
    EXPECT_EQ(comment, "All connections locking file:\n" + Notes);
    ASSERT_EQ(world.messages("FS1", eve).size(), 1);
    // The one message is the earlier one about LOGIN.EXE; BOB's count would be 2 if the group
    // message had gone to every station.
    EXPECT_EQ(world.messages("FS1", bob).size(), 1) << "BOB does not have the notes open";

    // Cancel sends nothing.
    WhenShown<TSendMsgBox>([](TSendMsgBox &Box) { Box.CancelBtn->click(); });
    p.SendMessage();
    // EVE still has only the message about the notes.
    EXPECT_EQ(world.messages("FS1", eve).size(), 1);
}

TEST_F(OpenFilesPageTest, FindInTheGroupedViewOpensTheDirectoryAndSelectsTheFile)
{
    TOpenFilesForm &p = Shown();
    Grouped();
    // Makes sure that the directory is still closed, so that finding it open afterwards is the
    // work of Find.
    ASSERT_FALSE(page->Tree().isExpanded(Row("DATA:SHARED")));
    EXPECT_FALSE(p.mnu_FindNext->isEnabled());
    WhenShown<TFindDlg>([](TFindDlg &Dialog) {
        Dialog.TextToFind->setEditText("notes");
        Dialog.OKBtn->click();
    });
    p.mnu_Find->trigger();
    // The text was typed in small letters and is kept in capitals, yet it finds NOTES.TXT, so case
    // plays no part in the search.
    EXPECT_EQ(p.SearchText(), "NOTES");
    EXPECT_TRUE(page->Tree().isExpanded(Row("DATA:SHARED")));
    EXPECT_EQ(Selected(), "NOTES.TXT");
    EXPECT_EQ(p.FileLabel().text(), Notes);
    EXPECT_TRUE(p.mnu_FindNext->isEnabled());

    // Find Next goes on after the selection and does not go round.
    p.FindNext();
    // NOTES.TXT is the only match, so the selection has nowhere to go and must stay.
    EXPECT_EQ(Selected(), "NOTES.TXT");

    // In the flat list Find Next goes on from the selected node; after the last it begins
    // again at the first.
    p.sb_ShowAll->trigger();
    Settle();
    // This text is in two of the three rows, BUDGET.DBF and NOTES.TXT. Find takes the first and
    // Find Next the second; from LOGIN.EXE, the last row, Find Next has to come round to
    // BUDGET.DBF.
    WhenShown<TFindDlg>([](TFindDlg &Dialog) {
        Dialog.TextToFind->setEditText("data:");
        Dialog.OKBtn->click();
    });
    p.Find();
    EXPECT_EQ(Selected(), Budget);
    p.FindNext();
    EXPECT_EQ(Selected(), Notes);
    Select(Row(Login));
    p.FindNext();
    EXPECT_EQ(Selected(), Budget);
}

TEST_F(OpenFilesPageTest, TheGroupingTheServerFilesAndTheLowerPanelOutliveThePage)
{
    TOpenFilesForm &p = Shown();
    p.AIncludeServerFiles->trigger();
    Grouped();
    p.mm_ShowPhysicalLocks->trigger();
    // The values read below must be in the store once the page has closed.
    Close();

    const platform::FormState state(TOpenFilesForm::Section());
    EXPECT_TRUE(state.readBool("AIncludeServerFiles.Checked"));
    EXPECT_TRUE(state.readBool("AGroupByDir.Checked"));
    // True after the lower panel has been hidden. Its height is stored apart from that, as 140,
    // although the panel has no height at this moment.
    EXPECT_TRUE(state.readBool("BottomSplitter.Tag"));
    EXPECT_EQ(state.readInteger("BottomPanel.Tag"), 140);

    // A host with just the connection: the other callbacks are left empty, and the page must still
    // open and list.
    TServerPageHost host;
    host.CurrentConnRef = [this] { return fs1; };
    MakePage(host);
    // The first page left this option switched on, so it is turned off to make sure that the true
    // value found below comes from the saved state.
    nw::SetIncludeServerFiles(false);
    TOpenFilesForm &again = Shown();
    EXPECT_TRUE(again.AGroupByDir->isChecked());
    EXPECT_TRUE(again.sb_GroupByDir->isChecked());
    EXPECT_TRUE(again.AIncludeServerFiles->isChecked());
    EXPECT_TRUE(nw::IncludeServerFiles());
    EXPECT_FALSE(again.mm_ShowPhysicalLocks->isChecked());
    EXPECT_EQ(again.BottomSplitter().sizes().value(1), 0);
    EXPECT_EQ(Rows(), (QStringList{"DATA:SHARED", "SYS:PUBLIC", "SYS:SYSTEM"}));
}

TEST_F(OpenFilesPageTest, AtHundredAndTwoHundredPercent)
{
    TOpenFilesForm &p = Shown();
    Select(Connection(Row(Budget), bob));
    p.LocksView().setCurrentItem(p.LocksView().topLevelItem(0));
    QApplication::processEvents();
    // The test has two runs. The normal one starts the second at double scale near its end, and
    // there this is true, so the pictures get names of their own and no further run is started.
    const bool doubled = testsupport::atDoubleScale();
    const QString shot = testsupport::saveScreenshot(
        *window, doubled ? QStringLiteral("ofiles-page@200") : QStringLiteral("ofiles-page"));
    ASSERT_FALSE(shot.isEmpty());
    // The window's size is in logical pixels, so at double scale a 640 x 420 window has to give a
    // picture of 1280 x 840.
    EXPECT_EQ(QImage(shot).size(), window->size() * (doubled ? 2 : 1));

    Grouped();
    page->Tree().expand(Row("DATA:SHARED"));
    Settle();
    Select(Row("DATA:SHARED"));
    EXPECT_FALSE(testsupport::saveScreenshot(*window, doubled ? QStringLiteral("ofiles-grouped@200")
                                                              : QStringLiteral("ofiles-grouped"))
                     .isEmpty());

    WhenShown<TOpenFilesMaskDlg>([doubled](TOpenFilesMaskDlg &Dialog) {
        Dialog.PredefCombo->setCurrentIndex(3);
        Q_EMIT Dialog.PredefCombo->activated(3);
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(Dialog, doubled ? QStringLiteral("ofiles-mask@200")
                                                                 : QStringLiteral("ofiles-mask"))
                         .isEmpty());
        // Cancelling closes the modal dialog, so the trigger below returns and the filter stays as
        // it was.
        Dialog.CancelBtn->click();
    });
    p.AFilter->trigger();
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
