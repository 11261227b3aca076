// The connections page on lab worlds: the tree of the server's connections and its header, the
// details of a connection with its lock sheets, a 3.x server, an unlicensed connection, the
// three ways of clearing, messages through the main window's button, station descriptions,
// finding, the views a server allows, the grid views, and its pictures at 100% and 200%.
#include "console/ConnStatList.h"
#include "console/FConnsPage.h"
#include "console/tests/OptionsWorld.h"
#include "console/tests/ServerWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uClrConnProgressDlg.h"
#include "console/uClrInactiveDlg.h"
#include "console/uFindDlg.h"
#include "nw/LibraryOptions.h"
#include "nw/StationList.h"
#include "nw/uConnections.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWConnRefBox.h"
#include "platform/FormState.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <deque>
#include <gtest/gtest.h>

namespace {

using console::testing::WhenShown;

using namespace console;
using console::testing::TIsolatedStore;
using console::testing::TLibraryOptionsKept;
using lab::network::StationSettings;

constexpr std::uint64_t GB = 1024ull * 1024 * 1024;
// The file, the open handle and the record lock all use this path, and it is also the text
// expected when the file's node is the target of a message.
const QString Book = QStringLiteral("SYS:PUBLIC\\BOOK.XLS");

// FS1 (5.0) with ADMIN's own connection and three stations: JEAN-PAUL over IP with 5 GB read,
// a workbook open with a record lock, a logical lock and a semaphore; one attached but not
// logged in; EVE logged in but unlicensed, without an address.
class ConnsPageTest : public console::testing::ServerWorldTest
{
protected:
    // The world has to be complete before the box is filled, because FS1 is looked up in it by
    // name. The page is not made here, so a test can still change rights, options or the saved
    // layout before its first ShowPage.
    ConnsPageTest()
    {
        // The icons the program finds on a desktop.
        QIcon::setThemeSearchPaths(QStringList(savedIconPaths)
                                   << QStringLiteral("/usr/share/icons"));
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.user("ORVEK", "CN=JEAN-PAUL.O=ORVEK", "pw").user("ORVEK", "CN=EVE.O=ORVEK", "pw");
        fs1 = Server("FS1", 5, 0);
        world.file("FS1", Book, "x");
        jean = world.station("FS1", {.user = QStringLiteral("CN=JEAN-PAUL.O=ORVEK"),
                                     .address = lab::server::stations::ipAddress(0x0A010203, 524),
                                     .bytesRead = 5 * GB,
                                     .bytesWritten = 1000,
                                     .requests = 1234,
                                     .files = {{Book}},
                                     .locks = {{1, 0x01, QByteArray("BOOK-LOCK")}},
                                     .semaphores = {{QByteArray("BOOK-SEM"), 1, 1}},
                                     .recordLocks = {{Book, {0, 1, 0x01, 100, 199}}}});
        nobody = world.station("FS1", StationSettings{});
        // The empty address is given explicitly because the description command must be off for a
        // station that has none.
        eve = world.station("FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"),
                                    .address = lab::server::stations::NetAddress{},
                                    .licensed = false});
        // The folder for station descriptions was already pointed to a temporary one by the member
        // initialisers, so the list is loaded from there and not from the user's own.
        nw::LoadStationList();
        box.FillConnections();
        // The page asks this box for the server it works on, so choosing FS1 here decides what the
        // tree, the details and the clearing act on.
        box.SelectIndex(box.findText(QStringLiteral("FS1")));
        window.resize(760, 560);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~ConnsPageTest() override
    {
        // The page goes first, while the station list and the fields its host callbacks capture
        // still exist. Deleting it here also takes it out of the window before that is destroyed.
        // A test that deletes the page itself must set the pointer to null, or it would be deleted
        // twice.
        delete page;
        nw::FreeStationList();
        QIcon::setThemeSearchPaths(savedIconPaths);
        QIcon::setThemeName(savedTheme);
    }

    // Each callback reads the fixture's fields when it is called, not when the host is built. A
    // test can therefore change rights, version402 or options on a living page, and the change
    // counts the next time the page asks.
    TServerPageHost Host()
    {
        TServerPageHost host;
        host.CurrentConnRef = [this] { return box.GetConnRef(); };
        host.Connections = &box;
        host.HasConsoleRights = [this] { return rights; };
        host.Version402 = [this] { return version402; };
        host.UpdateCommands = [this] { ++commandUpdates; };
        host.ClearButtonEnabled = [] { return true; };
        // Instead of sending anything, a click records what the page reports as its selected
        // target at that moment.
        host.MessageClick = [this] {
            QString text;
            int kind = 0;
            page->GetSelectedTarget(text, kind);
            targets.push_back({text, kind});
        };
        host.Options = [this] { return options; };
        host.ShowException = [this](std::exception_ptr) { ++exceptions; };
        return host;
    }

    // The page gets the fixture's clock, so chart intervals depend on what the tests add to now
    // and not on how fast they run. The scan counter is connected before the page is shown, so
    // that a grid opened at once is counted too.
    void MakePage()
    {
        page = new TConnsForm(Host(), &window);
        page->SetClock([this] { return now; });
        QObject::connect(&page->ConnStats(), &TConnStatList::ScanCompleted,
                         [this] { ++gridScans; });
        layout->addWidget(page);
    }
    // The page shown, its first listing done.
    void ShowPage()
    {
        // The page is made on the first call and again after a test has deleted it and set the
        // pointer to null. The second case is how tests check what is restored from the saved
        // layout.
        if (!page)
            MakePage();
        window.show();
        Settle();
    }
    // Waits until the tree is neither updating nor has an update thread at work. Waiting and
    // processing events alternate because the results of the thread have to be taken in by this
    // one. Needed after whatever starts a reading: without it the rows may still be the old ones.
    void Settle()
    {
        nw::TNWConnList &tree = page->ConnectedTree();
        const QDeadlineTimer deadline(testsupport::WaitBound);
        while (tree.IsUpdating() ||
               (tree.Tree().UpdateThread() && !tree.Tree().UpdateThread()->Parked())) {
            // A failed ASSERT leaves only this function; the calling test goes on and will most
            // likely fail on its rows too.
            ASSERT_FALSE(deadline.hasExpired()) << "the connection tree never settled";
            tree.WaitForUpdate();
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    // Runs Start and waits until the grid has taken the scan it started over.
    void ScanGrid(const std::function<void()> &Start)
    {
        // The count is taken before Start, so a scan that completed earlier cannot be mistaken for
        // the one being waited for. The loop also waits while a scan is running, as one scan may
        // be followed at once by another.
        const int before = gridScans;
        Start();
        TConnStatList &grid = page->ConnStats();
        // Thirty seconds is the limit after which a scan that never completes is reported instead
        // of hanging the test run.
        QDeadlineTimer giveUp(30000);
        while ((gridScans == before || grid.IsScanning()) && !giveUp.hasExpired()) {
            grid.WaitScan();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_GT(gridScans, before) << "the grid's scan did not end";
    }
    // Searches the cache the grid shows, so the result can be handed to SelectRow directly. It is
    // -1 for a connection that is not listed, which tests use to see that one has been cleared.
    int GridRow(std::uint32_t number)
    {
        const nw::TConnCache &shown = page->ConnStats().Shown();
        for (int i = 0; i < shown.Count(); ++i)
            if (shown.Items(i)->ConnNumber == number)
                return i;
        return -1;
    }
    // Only top-level rows are listed. These are connections or, grouped by user, users, the same
    // things that the header counts; files below a connection are left out.
    QStringList Rows()
    {
        QStringList rows;
        const QAbstractItemModel &model = *page->ConnectedTree().model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, 0).data().toString();
        return rows;
    }
    // The number is padded to three places and compared with its colon: 7 looks for "  7:", which
    // cannot match 17 or 70. A connection that is not in the tree gives an invalid index.
    QModelIndex Row(std::uint32_t number)
    {
        const QAbstractItemModel &model = *page->ConnectedTree().model();
        const QString start = QStringLiteral("%1:").arg(number, 3);
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, 0).data().toString().startsWith(start))
                return model.index(row, 0);
        return {};
    }
    // Making the row current is enough for the page to show its details, so tests read the labels
    // right afterwards. The ASSERT ends this helper only, not the calling test.
    void Select(std::uint32_t number)
    {
        const QModelIndex index = Row(number);
        ASSERT_TRUE(index.isValid()) << number;
        page->ConnectedTree().setCurrentIndex(index);
    }
    QString Label(const char *name) { return page->LabelText(QString::fromLatin1(name)); }
    // Asks the lab's server and not the page, so a test can tell a connection that was really
    // cleared from one that only left the tree.
    QList<std::uint32_t> Numbers()
    {
        QList<std::uint32_t> numbers;
        for (const auto &row : world.stations("FS1"))
            numbers << row.number;
        return numbers;
    }

    // Member initialisers run before the constructor's body, so these hold the values from before
    // it changes them, for the destructor to put back.
    QStringList savedIconPaths = QIcon::themeSearchPaths();
    QString savedTheme = QIcon::themeName();
    TIsolatedStore store;
    TLibraryOptionsKept libraryOptions;
    nw::ScopedSet notLogged{nw::SetShowNotLogged, true};
    nw::ScopedSet unlicensed{nw::SetShowUnlicConns, true};
    nw::ScopedSet addresses{nw::SetShowAddresses, true};
    QTemporaryDir stationFolder;
    // The folder is declared ahead of this because its path is needed here, and as members are
    // destroyed in reverse order it also outlasts the setting that points to it.
    nw::ScopedSet stationList{nw::SetStationListFolder, stationFolder.path()};
    // Answers for the coming message boxes, used up from the front, one for each box. A test that
    // expects a question has to set them before it triggers the command.
    std::deque<platform::MessageAnswer> answers;
    std::vector<console::testing::TShownMessage> boxes;
    // Declared after the two containers the handler uses, so it is gone before they are.
    nw::ScopedSet answeredBoxes{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons buttons) {
            boxes.push_back({kind, text, buttons});
            // Without a prepared answer the box gets the cautious one, so an unexpected question
            // does not block the run. It is recorded all the same and shows up in the size of
            // boxes.
            if (answers.empty())
                return platform::cautiousAnswer(buttons);
            const platform::MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }};

    nwc::ConnRef fs1 = 0;
    std::uint32_t jean = 0, nobody = 0, eve = 0;
    bool rights = true, version402 = true;
    int commandUpdates = 0, exceptions = 0, gridScans = 0;
    // The time in seconds the page sees. It stands still until a test moves it, and a refresh
    // without moving it adds no chart point.
    double now = 1000.0;
    TOptions options;
    std::vector<std::pair<QString, int>> targets;
    // Declared before the window, so it outlasts the window and a page inside it.
    nw::TNWConnRefBox box;
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // The window is the parent, but the page is deleted by hand, either by a test or by the
    // destructor, because deleting it is what saves its layout.
    TConnsForm *page = nullptr;
};

TEST_F(ConnsPageTest, TheTreeListsTheServersConnectionsAndCountsThem)
{
    ShowPage();
    const QStringList rows = Rows();
    // Options start out showing connections that are not logged in or not licensed, so each of the
    // server's stations has a row, ADMIN's own included.
    ASSERT_EQ(rows.size(), world.stations("FS1").size());
    EXPECT_EQ(page->Header().text(),
              QStringLiteral("     Active connections (%1)").arg(rows.size()));
    // The name is shown without its type labels: CN=JEAN-PAUL.O=ORVEK becomes JEAN-PAUL.ORVEK.
    EXPECT_TRUE(Row(jean).data().toString().contains(QStringLiteral("JEAN-PAUL.ORVEK - 10.1.2.3")))
        << Row(jean).data().toString().toStdString();
    EXPECT_TRUE(Row(nobody).data().toString().contains(QStringLiteral("NOT LOGGED IN")));
    EXPECT_FALSE(page->ActiveInd().isVisible());
    // The first node is selected and its details shown.
    EXPECT_EQ(page->ConnectedTree().currentIndex(), page->ConnectedTree().model()->index(0, 0));
    // The number label holds what stands before the first colon of the row, without the padding.
    EXPECT_EQ(Label("CnNumber"), rows.first().section(u':', 0, 0).trimmed());

    // Without unlicensed connections the header counts licensed ones; grouped by user, users.
    options.ShowUnlicConns = false;
    // The option is read when the page refreshes; changing the field alone would leave the rows
    // and the header as they are.
    page->Refresh(false);
    Settle();
    EXPECT_TRUE(page->Header().text().startsWith(QStringLiteral("     Licensed connections (")));
    page->ViewAction(cvUserTree).trigger();
    Settle();
    EXPECT_TRUE(page->ConnectedTree().GroupByName());
    EXPECT_TRUE(page->ViewAction(cvUserTree).isChecked());
    EXPECT_FALSE(page->ViewAction(cvConnTree).isChecked());
    // Grouped by user the top-level rows are users, so the same row count now has to appear behind
    // the other header text.
    EXPECT_EQ(page->Header().text(), QStringLiteral("     Active users (%1)").arg(Rows().size()));
    EXPECT_TRUE(Rows().join(u'|').contains(QStringLiteral("JEAN-PAUL")));
}

// A reading that cannot reach the server (the window's server box answers none while the
// window is disabled) leaves the rows as they were, and the header goes on counting them.
TEST_F(ConnsPageTest, AReadingThatReachesNoServerKeepsTheRowsAndTheirCount)
{
    ShowPage();
    const int rows = int(Rows().size());
    // Without this check the comparisons below would also pass on a tree that was empty from the
    // start.
    ASSERT_GT(rows, 0);
    const QString header = QStringLiteral("     Active connections (%1)").arg(rows);
    ASSERT_EQ(page->Header().text(), header);
    box.setEnabled(false);
    page->Refresh(false);
    // The box stays disabled until the reading has ended; enabled any sooner, it could still let
    // the reading reach the server.
    Settle();
    box.setEnabled(true);
    EXPECT_EQ(Rows().size(), rows);
    EXPECT_EQ(page->Header().text(), header);
}

TEST_F(ConnsPageTest, DetailsOfAConnectionWithItsFiguresChartsAndLocks)
{
    ShowPage();
    Select(jean);
    EXPECT_EQ(page->DetailNumber(), std::int32_t(jean));
    EXPECT_EQ(Label("CnNumber"), QString::number(jean));
    EXPECT_TRUE(Label("cnUser").contains(QStringLiteral("JEAN-PAUL")));
    EXPECT_EQ(Label("cnStatus"), QStringLiteral("Logged in:"));
    // The login time is set by the lab world, so only its length is checked: ten characters of
    // date, a blank and eight of time make 19.
    EXPECT_EQ(Label("cnLogged").size(), 19) << Label("cnLogged").toStdString();
    EXPECT_EQ(Label("cnType"), QStringLiteral("NCPIP"));
    EXPECT_EQ(Label("CnFileLockCount"), QStringLiteral("1"));
    EXPECT_EQ(Label("CnRecordLockCount"), QStringLiteral("1"));
    EXPECT_EQ(Label("CnTotalRead"), QStringLiteral("5,368,709,120"));
    EXPECT_EQ(Label("CnTotalWrite"), QStringLiteral("1,000"));
    EXPECT_EQ(Label("CnTotalRequests"), QStringLiteral("1,234"));
    EXPECT_TRUE(page->ConnPages().isVisible());
    EXPECT_TRUE(page->ConnPages().isTabVisible(TConnsForm::ConnInfoSheet));

    // The charts of the same connection move one step per timed refresh.
    EXPECT_EQ(page->Charts().Number(), std::int32_t(jean));
    // Selecting the connection took one reading, which is only the base. A rate needs a second one
    // at a later time.
    EXPECT_FALSE(page->Charts().RequestRate());
    // Two seconds have to pass on the page's clock before the timed refresh, or the chart would
    // refuse the reading and there would still be no rate.
    now += 2;
    page->Refresh(true);
    ASSERT_TRUE(page->Charts().RequestRate());
    // Nothing here raises the station's counters on purpose, so a rate of zero is as good as a
    // positive one.
    EXPECT_GE(*page->Charts().RequestRate(), 0.0);
    EXPECT_FALSE(Label("cnReqPerSec").isEmpty());

    // Each lock sheet is filled when it is shown.
    page->ConnPages().setCurrentIndex(TConnsForm::PhysicalLocksSheet);
    // The count is asserted first because topLevelItem(0) is null on an empty list and the next
    // lines use it.
    ASSERT_EQ(page->LocksView().topLevelItemCount(), 1);
    EXPECT_TRUE(page->LocksView().topLevelItem(0)->text(0).contains(QStringLiteral("BOOK.XLS")));
    // 100 is the start of the locked range 100 to 199; the blanks around the figure are not part
    // of the check.
    EXPECT_EQ(page->LocksView().topLevelItem(0)->text(3).trimmed(), QStringLiteral("100"));
    page->ConnPages().setCurrentIndex(TConnsForm::LogicalLocksSheet);
    ASSERT_EQ(page->LogicalLocksView().topLevelItemCount(), 1);
    EXPECT_EQ(page->LogicalLocksView().topLevelItem(0)->text(0), QStringLiteral("BOOK-LOCK"));
    page->ConnPages().setCurrentIndex(TConnsForm::SemaphoresSheet);
    ASSERT_EQ(page->SemaphoresView().topLevelItemCount(), 1);
    EXPECT_EQ(page->SemaphoresView().topLevelItem(0)->text(0), QStringLiteral("BOOK-SEM"));

    // Another connection empties the sheet it has nothing for and starts the charts over.
    Select(std::uint32_t(box.GetConnNumber()));
    // The semaphore sheet is still the current one while ADMIN's connection is selected, so it has
    // to be filled anew at once and not only when the user changes sheets.
    EXPECT_EQ(page->SemaphoresView().topLevelItemCount(), 0);
    EXPECT_EQ(page->Charts().Number(), box.GetConnNumber());
    EXPECT_FALSE(page->Charts().RequestRate());
}

TEST_F(ConnsPageTest, AnUnlicensedConnectionSaysSoAndHidesTheSheets)
{
    ShowPage();
    // JEAN-PAUL is selected first so that there are figures and chart readings which the failing
    // query for EVE has to remove.
    Select(jean);
    ASSERT_EQ(page->Charts().Number(), std::int32_t(jean));
    Select(eve);
    // The reason takes the place of the login time. The name is still shown, because it does not
    // depend on the query that failed.
    EXPECT_EQ(Label("cnLogged"), QStringLiteral("Not a licensed connection"));
    EXPECT_TRUE(Label("cnUser").contains(QStringLiteral("EVE")));
    // The fields are empty, not left with JEAN-PAUL's 5 GB.
    EXPECT_TRUE(Label("CnTotalRead").isEmpty());
    EXPECT_TRUE(Label("cnType").isEmpty());
    // All the sheets are hidden together, unlike on a 3.x server, where only the connection sheet
    // is.
    EXPECT_FALSE(page->ConnPages().isVisible());
    EXPECT_EQ(page->Charts().Number(), -1) << "nothing kept of a failed query";
    // Its node has no address: no description can be given to its station.
    EXPECT_FALSE(page->StationDescAction().isEnabled());
}

TEST_F(ConnsPageTest, AThreeXServerShowsUserLoginAndLocksButNoConnectionSheet)
{
    // The user, the station and the login have to exist before the box is filled again: the
    // constructor filled it when there was only FS1.
    world.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    const std::uint32_t joe = world.station("OLD", "JOE");
    world.login("OLD", "JOE", "pw");
    box.FillConnections();
    box.SelectIndex(box.findText(QStringLiteral("OLD")));
    ShowPage();
    // Details can be asked for by number, without a selection in the tree.
    page->ShowConnectionDetails(joe);
    EXPECT_EQ(Label("cnUser"), QStringLiteral("JOE"));
    EXPECT_EQ(Label("cnType"), QStringLiteral("NCP"));
    EXPECT_EQ(Label("cnLogged").size(), 19);
    // The server gives no usage figures here, so the status and the totals stay empty while the
    // user, type and login time are filled.
    EXPECT_TRUE(Label("cnStatus").isEmpty());
    EXPECT_TRUE(Label("CnTotalRead").isEmpty());
    EXPECT_TRUE(page->ConnPages().isVisible());
    EXPECT_FALSE(page->ConnPages().isTabVisible(TConnsForm::ConnInfoSheet));
    // With the connection sheet hidden the page must move on to a sheet that can be seen, and
    // physical locks is the one it takes.
    EXPECT_EQ(page->ConnPages().currentIndex(), int(TConnsForm::PhysicalLocksSheet));
}

TEST_F(ConnsPageTest, ClearingAConnectionAsksFirst)
{
    ShowPage();
    Select(jean);
    // Kept now because the question quotes the node exactly, padding included, and the row is gone
    // by the end of the test.
    const QString node = Row(jean).data().toString();
    EXPECT_TRUE(page->CanClearSelection());
    ASSERT_TRUE(page->ClrConnAction().isEnabled());

    // Answering No must leave the server untouched; this is checked on the server's own list.
    answers = {platform::MessageAnswer::No};
    page->ClrConnAction().trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Do you want to clear connection:\n") + node);
    EXPECT_EQ(boxes[0].Buttons, platform::MessageButtons::YesNo);
    EXPECT_TRUE(Numbers().contains(jean));

    answers = {platform::MessageAnswer::Yes};
    // The direct call asks the same question as the action did and needs its own answer, as the
    // first one is used up.
    page->ClearSelection();
    EXPECT_FALSE(Numbers().contains(jean));
    // The connection is already gone from the server, but its row leaves the tree only once the
    // listing started by the clearing is done.
    Settle();
    EXPECT_FALSE(Row(jean).isValid());
}

TEST_F(ConnsPageTest, ClearingTheNotLoggedInConnections)
{
    // Abort before the first connection clears none of them.
    {
        // The dialog is used here without the page, on the connection reference the server setup
        // returned.
        TClrConnProgressDlg dialog(fs1);
        // Run does not return until the dialog is done, so the click has to be arranged before it
        // is called.
        WhenShown<TClrConnProgressDlg>([](TClrConnProgressDlg &shown) { shown.AbortBtn->click(); });
        EXPECT_FALSE(dialog.Run());
        EXPECT_TRUE(dialog.Aborted());
        EXPECT_TRUE(Numbers().contains(nobody));
    }

    ShowPage();
    ASSERT_TRUE(page->ClrNotLoggedInAction().isEnabled());
    // The trigger returns only when the clearing is over, so the server can be checked at once and
    // no progress dialog may remain open.
    page->ClrNotLoggedInAction().trigger();
    EXPECT_FALSE(Numbers().contains(nobody));
    EXPECT_TRUE(Numbers().contains(jean));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Settle();
    EXPECT_FALSE(Row(nobody).isValid());

    // The command follows the rights, but they are asked for again only when the page is
    // activated, not at the moment they change.
    rights = false;
    page->Activate();
    EXPECT_FALSE(page->ClrNotLoggedInAction().isEnabled());
}

TEST_F(ConnsPageTest, ClearingInactiveConnectionsThroughTheAgent)
{
    // Three hours without a request put this station over the limit of 120 entered below. It is
    // the only one expected to be cleared, so the count in the message must be 1.
    const std::uint32_t idle = world.station(
        "FS1", {.user = QStringLiteral("CN=EVE.O=ORVEK"),
                .lastRequest = testsupport::LabWorld::startTime().addSecs(-3 * 3600)});
    ShowPage();
    // Without the agent the command is off, and asking anyway is reported as a failure.
    EXPECT_FALSE(page->ClrInactiveAction().isEnabled());
    WhenShown<TClrInactiveDlg>([](TClrInactiveDlg &dialog) { dialog.accept(); });
    // Calling the method goes past the disabled action, and the dialog still opens and has to be
    // accepted. A failed call must not look like a server with nothing to clear.
    page->ClearInactive();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, platform::MessageKind::Error);
    EXPECT_NE(boxes[0].Text, QStringLiteral("No connection to clear"));

    // The order matters: the agent runs first, then the cached answer that there was none is
    // dropped, and only then does the page look again in Activate. Without the middle step the
    // command could stay off.
    RunStdAgent("FS1");
    nw::ClearNCPExtensionCache();
    page->Activate();
    Settle();
    ASSERT_TRUE(page->ClrInactiveAction().isEnabled());
    WhenShown<TClrInactiveDlg>([](TClrInactiveDlg &dialog) {
        // The limit starts at 1, so zero cannot be entered, and ends at the largest value that
        // fits in 16 bits.
        EXPECT_EQ(dialog.TimeCnt->minimum(), 1);
        EXPECT_EQ(dialog.TimeCnt->maximum(), 65535);
        dialog.TimeCnt->setValue(120);
        dialog.accept();
    });
    page->ClrInactiveAction().trigger();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Kind, platform::MessageKind::Information);
    // The wording does not change for a single connection.
    EXPECT_EQ(boxes[1].Text, QStringLiteral("Server cleared 1 connections"));
    EXPECT_FALSE(Numbers().contains(idle));
    EXPECT_TRUE(Numbers().contains(jean));

    // The same limit again: the idle station is gone by now, so nothing is found and the count is
    // zero.
    WhenShown<TClrInactiveDlg>([](TClrInactiveDlg &dialog) {
        dialog.TimeCnt->setValue(120);
        dialog.accept();
    });
    page->ClearInactive();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].Text, QStringLiteral("No connection to clear"));
}

TEST_F(ConnsPageTest, TheMessageButtonGetsTheSelectedTarget)
{
    ShowPage();
    Select(jean);
    ASSERT_TRUE(page->SendMsgAction().isEnabled());
    // The action goes through the host's MessageClick, which asks the page for its target and
    // stores it in targets.
    page->SendMsgAction().trigger();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].first, Row(jean).data().toString());
    EXPECT_EQ(targets[0].second, nw::tkConnection);

    // A file of the connection names its path.
    page->ConnectedTree().expand(Row(jean));
    // The files below a connection are read when it is expanded, so the first child exists only
    // after this wait.
    Settle();
    const QModelIndex file = page->ConnectedTree().model()->index(0, 0, Row(jean));
    ASSERT_TRUE(file.isValid());
    page->ConnectedTree().setCurrentIndex(file);
    // A file has no connection of its own to clear, though a message can still be sent about it.
    EXPECT_FALSE(page->CanClearSelection());
    page->SendMsgAction().trigger();
    ASSERT_EQ(targets.size(), 2u);
    // The target is the bare path, without whatever else the node may show beside it.
    EXPECT_EQ(targets[1].first, Book);
    EXPECT_EQ(targets[1].second, nw::tkFile);
    EXPECT_EQ(page->DetailNumber(), std::int32_t(jean)) << "a file shows its connection";
}

TEST_F(ConnsPageTest, AStationDescriptionIsKeptUnderTheStationsAddress)
{
    ShowPage();
    Select(jean);
    ASSERT_TRUE(page->StationDescAction().isEnabled());
    // Arranged before the trigger, because the command waits inside its dialog. The label names
    // the key the description will be stored under.
    WhenShown<QInputDialog>([](QInputDialog &dialog) {
        EXPECT_EQ(dialog.labelText(), QStringLiteral("Enter description for 10.1.2.3"));
        dialog.setTextValue(QStringLiteral("Front desk"));
        dialog.accept();
    });
    page->StationDescAction().trigger();
    EXPECT_EQ(nw::GetStationDescription(QStringLiteral("10.1.2.3")), QStringLiteral("Front desk"));
    // The row is changed in place, without a new listing.
    EXPECT_TRUE(Row(jean).data().toString().endsWith(QStringLiteral("10.1.2.3  [Front desk]")));

    // With addresses hidden the key is read from the server; an empty description removes it.
    options.ShowAddresses = false;
    // The dialog starts with the stored text, which shows that the same key was found although the
    // page may no longer take it from the node.
    WhenShown<QInputDialog>([](QInputDialog &dialog) {
        EXPECT_EQ(dialog.textValue(), QStringLiteral("Front desk"));
        dialog.setTextValue(QString());
        dialog.accept();
    });
    page->SetStationDescription();
    EXPECT_TRUE(nw::GetStationDescription(QStringLiteral("10.1.2.3")).isEmpty());
    // With the description removed the brackets go as well, leaving no empty pair behind.
    EXPECT_FALSE(Row(jean).data().toString().contains(u'['));
}

TEST_F(ConnsPageTest, FindSelectsTheFirstMatchAndFindNextMovesOn)
{
    // A second station of the same user gives the search two matches. Which of the two got the
    // lower number is up to the lab world, hence min and max below.
    const std::uint32_t jean2 =
        world.station("FS1", {.user = QStringLiteral("CN=JEAN-PAUL.O=ORVEK")});
    ShowPage();
    // Nothing has been searched for yet, so there is nothing to repeat.
    EXPECT_FALSE(page->FindNextAction().isEnabled());
    WhenShown<TFindDlg>([](TFindDlg &dialog) {
        dialog.TextToFind->setEditText(QStringLiteral("jean"));
        dialog.OKBtn->click();
    });
    page->FindAction().trigger();
    // The text is kept in upper case, which lets jean find JEAN-PAUL.
    EXPECT_EQ(page->SearchText(), QStringLiteral("JEAN"));
    EXPECT_EQ(page->ConnectedTree().currentIndex(), Row(std::min(jean, jean2)));
    EXPECT_TRUE(page->FindNextAction().isEnabled());
    page->FindNext();
    // The search goes on after the selected row, so it reaches the higher number and does not stay
    // on the first match.
    EXPECT_EQ(page->ConnectedTree().currentIndex(), Row(std::max(jean, jean2)));

    WhenShown<TFindDlg>([](TFindDlg &dialog) {
        dialog.TextToFind->setEditText(QStringLiteral("nobody by that name"));
        dialog.OKBtn->click();
    });
    page->Find();
    EXPECT_EQ(page->ConnectedTree().currentIndex(), Row(std::max(jean, jean2)))
        << "no match leaves the selection";
}

TEST_F(ConnsPageTest, GridViewsOnlyWhereTheServerAllowsThem)
{
    // The saved view is written before the page exists, because the page reads it when it is made.
    // It is a grid view, which the server does not allow at first.
    platform::FormState(TConnsForm::StateSection())
        .writeInteger(QStringLiteral("hdr_ActiveConnections.Tag"), cvConnActivity);
    version402 = false;
    ShowPage();
    EXPECT_EQ(page->View(), int(cvConnTree));
    EXPECT_TRUE(page->ViewAction(cvConnTree).isChecked());
    EXPECT_FALSE(page->ViewAction(cvUsageStats).isEnabled());
    EXPECT_FALSE(page->ViewAction(cvConnActivity).isEnabled());

    // A grid view chosen while the server allowed it falls back when it no longer does.
    version402 = true;
    // Activate checks again what the server allows, and only then is the action enabled.
    page->Activate();
    ASSERT_TRUE(page->ViewAction(cvUsageStats).isEnabled());
    page->ViewAction(cvUsageStats).trigger();
    EXPECT_EQ(page->View(), int(cvUsageStats));
    rights = false;
    // The open grid is left by the page itself: the user does not have to choose another view.
    page->Activate();
    EXPECT_EQ(page->View(), int(cvConnTree));
    // Falling back starts a listing of the tree, which should be over before the page is deleted.
    Settle();
}

TEST_F(ConnsPageTest, TheGridViewsScanTheServerAndActOnTheSelectedRow)
{
    ShowPage();
    // The view is triggered inside ScanGrid, so the scan it starts is counted from before it
    // began.
    ScanGrid([this] { page->ViewAction(cvUsageStats).trigger(); });
    EXPECT_EQ(page->Header().text(), QStringLiteral("     Connection utilization"));
    // Utilization shows totals, and only the activity view further down shows figures per second.
    EXPECT_FALSE(page->ConnStats().PerSec());
    EXPECT_FALSE(page->ActiveInd().isVisible());
    const int row = GridRow(jean);
    ASSERT_GE(row, 0);
    page->ConnStats().SelectRow(row);
    // Selecting a row from code does not show its details; the click does, so it is sent by hand.
    Q_EMIT page->ConnStats().Clicked();
    EXPECT_EQ(page->DetailNumber(), std::int32_t(jean));
    EXPECT_EQ(Label("CnTotalRead"), QStringLiteral("5,368,709,120"));
    EXPECT_TRUE(page->CanClearSelection());
    // Copied now, because the selection moves and the connection is cleared before the name is
    // needed for the last time.
    const QString user = page->ConnStats().SelectedConn()->UserName;

    page->SendMsgAction().trigger();
    ASSERT_EQ(targets.size(), 1u);
    // Built from the grid's row and not from a tree node: the number has no padding, but the
    // address and the blank at the end are there as in the tree.
    EXPECT_EQ(targets[0].first, QStringLiteral("%1: %2 - 10.1.2.3 ").arg(jean).arg(user));
    EXPECT_EQ(targets[0].second, nw::tkConnection);

    WhenShown<TFindDlg>([](TFindDlg &dialog) {
        dialog.TextToFind->setEditText(QStringLiteral("admin"));
        dialog.OKBtn->click();
    });
    page->Find();
    ASSERT_NE(page->ConnStats().SelectedConn(), nullptr);
    EXPECT_TRUE(
        page->ConnStats().SelectedConn()->UserName.toUpper().contains(QStringLiteral("ADMIN")));

    // The search moved the selection to ADMIN, so the row has to be chosen again; otherwise
    // ADMIN's own connection would be cleared.
    page->ConnStats().SelectRow(GridRow(jean));
    answers = {platform::MessageAnswer::Yes};
    // Clearing from a grid starts a new scan, and the row is gone only once that has been taken
    // in.
    ScanGrid([this] { page->ClearSelection(); });
    ASSERT_EQ(boxes.size(), 1u);
    // The question names the number and the user only, without the address that the message target
    // has.
    EXPECT_EQ(boxes[0].Text,
              QStringLiteral("Do you want to clear connection:\n%1: %2").arg(jean).arg(user));
    EXPECT_FALSE(Numbers().contains(jean));
    EXPECT_LT(GridRow(jean), 0);

    ScanGrid([this] { page->ViewAction(cvConnActivity).trigger(); });
    EXPECT_EQ(page->Header().text(), QStringLiteral("     Connection activity"));
    EXPECT_TRUE(page->ConnStats().PerSec());

    // A grid view the server allows is opened again as it was left.
    delete page;
    // ShowPage makes a new page only when this is null. The scan counter belongs to the fixture
    // and goes on counting across both pages.
    page = nullptr;
    ScanGrid([this] { ShowPage(); });
    EXPECT_EQ(page->View(), int(cvConnActivity));
    EXPECT_GT(page->ConnStats().RowCount(), 0);
}

TEST_F(ConnsPageTest, TheLayoutIsKeptInSectionActive)
{
    ShowPage();
    // Hiding the details from code has to uncheck the action as well, so that the menu and the
    // page agree.
    page->ShowDetails(false);
    EXPECT_FALSE(page->ShowDetailsAction().isChecked());
    page->ViewAction(cvUserTree).trigger();
    Settle();
    // The layout is written when the page is destroyed, so the saved state is read only after
    // this.
    delete page;
    page = nullptr;
    const platform::FormState state(TConnsForm::StateSection());
    EXPECT_EQ(state.readInteger(QStringLiteral("hdr_ActiveConnections.Tag")), int(cvUserTree));
    // 1 is what is stored after the details were hidden; the new page below reads it and keeps
    // them hidden.
    EXPECT_EQ(state.readInteger(QStringLiteral("BottomSplitter.Tag")), 1);
    // The lock sheet keeps its own layout in a section below the page's.
    EXPECT_TRUE(platform::FormState(QStringLiteral("Active\\Physical Locks")).exists());

    ShowPage();
    EXPECT_EQ(page->View(), int(cvUserTree));
    EXPECT_FALSE(page->DetailsShown());
    EXPECT_FALSE(page->ShowDetailsAction().isChecked());
    page->ShowDetailsAction().trigger();
    EXPECT_TRUE(page->DetailsShown());
}

TEST_F(ConnsPageTest, Pictures)
{
    ShowPage();
    Select(jean);
    // Three seconds on the clock give the charts a real step, so the picture shows a rate.
    now += 3;
    page->Refresh(true);
    const QString scale =
        testsupport::atDoubleScale() ? QStringLiteral("-200") : QStringLiteral("-100");
    EXPECT_FALSE(
        testsupport::saveScreenshot(window, QStringLiteral("conns-page") + scale).isEmpty());
    page->ConnPages().setCurrentIndex(TConnsForm::PhysicalLocksSheet);
    EXPECT_FALSE(
        testsupport::saveScreenshot(window, QStringLiteral("conns-page-locks") + scale).isEmpty());
    ScanGrid([this] { page->ViewAction(cvUsageStats).trigger(); });
    // The row is selected and clicked once the scan is in, so that the grid's picture has a marked
    // row and filled details.
    page->ConnStats().SelectRow(GridRow(jean));
    Q_EMIT page->ConnStats().Clicked();
    // The lock sheet was left open by the picture before, so the connection sheet is brought back
    // for this one.
    page->ConnPages().setCurrentIndex(TConnsForm::ConnInfoSheet);
    EXPECT_FALSE(
        testsupport::saveScreenshot(window, QStringLiteral("conns-page-grid") + scale).isEmpty());
    // Only the run at normal scale starts the second one. Without this condition the run at double
    // scale would start itself again without end.
    if (!testsupport::atDoubleScale()) {
        EXPECT_EQ(testsupport::runCurrentTestAtDoubleScale(), QString());
    }
}

} // namespace
