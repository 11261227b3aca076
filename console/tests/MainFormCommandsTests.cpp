// The main window's commands on connections and the server's clock, on the default lab network:
// messages to every station and to a page's selection, the Clear button, the date and time.

#include "console/FConnsPage.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uDateTimeDlg.h"
#include "console/uSendMsgBox.h"
#include "console/uSendMsgDlg.h"
#include "nw/ExThreads.h"
#include "nw/NwClient.h"
#include "nw/uServ.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWConnList.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>
#include <functional>

namespace {

using console::testing::WhenShown;

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;

// Fixture for commands that act on the window's current server. Each test shows the window and
// selects FS1 first, since the helpers and the menu actions work on whatever connection is current
// then.
class MainFormCommands : public MainWorldTest
{
protected:
    // Runs inside a WhenShown handler, while the box is open. The text goes in before the click
    // because Send takes what the edit field holds at that moment.
    static void Type(TSendMsgBox &Box, const QString &Text)
    {
        Box.MsgText->setEditText(Text);
        Box.SendBtn->click();
    }

    // Looks the action up by object name among the form's descendants; the result is null when no
    // action has that name.
    QAction *Action(TMainForm &Form, const char *Name)
    {
        return Form.findChild<QAction *>(QString::fromLatin1(Name));
    }

    // Reads the clock from the server itself, not from the window, so a test sees what the server
    // really took. The handle lives only for this call. A nonzero result code fails the test but
    // does not stop it.
    static nwc::ServerDateTime ServerClock(TMainForm &Form)
    {
        nwc::ServerDateTime value;
        nw::ConnHandleScope handle(Form.GetCurrentConnRef());
        EXPECT_EQ(nw::GetServerDateTime(handle.Handle(), value), 0u);
        return value;
    }
};

TEST_F(MainFormCommands, BroadcastReachesEveryStationWithTheSendersName)
{
    TMainForm &form = Show();
    Select("FS1");
    // Gives ADMIN a station before the broadcast, so there is a known receiver whose messages can
    // be read back by number.
    const std::uint32_t station = world.station("FS1", "CN=ADMIN.O=ORVEK");
    QAction *broadcast = Action(form, "mm_Broadcast");
    ASSERT_TRUE(broadcast);
    EXPECT_TRUE(broadcast->isEnabled());

    QString comment;
    // The handler is set before the trigger because the box opens, is answered and closes while
    // the trigger runs.
    WhenShown<TSendMsgBox>([&](TSendMsgBox &box) {
        comment = box.CommentText->text();
        Type(box, QStringLiteral("Server going down at noon"));
    });
    broadcast->trigger();
    EXPECT_EQ(comment, QStringLiteral("All users connected to server: FS1"));
    const auto received = world.messages("FS1", station);
    ASSERT_EQ(received.size(), 1);
    // Only the tail is compared, so whatever precedes the colon is left open.
    EXPECT_TRUE(received.first().text.endsWith(": Server going down at noon"))
        << received.first().text.toStdString();

    // Cancel sends nothing.
    WhenShown<TSendMsgBox>([](TSendMsgBox &box) { box.CancelBtn->click(); });
    broadcast->trigger();
    // The count includes the first broadcast, so 1 means that the cancelled one added nothing.
    EXPECT_EQ(world.messages("FS1", station).size(), 1);
}

TEST_F(MainFormCommands, TheMessageButtonWithoutASelectionOpensTheRecipientsDialog)
{
    TMainForm &form = Show();
    Select("FS1");
    // The disk manager names no target: the button asks for recipients.
    form.SelectPage(pgDiskMan);
    // Without this flag the test would also pass if no dialog opened at all.
    bool asked = false;
    WhenShown<TSendMsgDlg>([&](TSendMsgDlg &dialog) {
        asked = true;
        dialog.reject();
    });
    Controls(form).ASendMsg->trigger();
    EXPECT_TRUE(asked);
    // Its menu offers everyone and a choice.
    ASSERT_TRUE(Controls(form).MessageMenu);
    EXPECT_EQ(Controls(form).MessageMenu->actions().size(), 2);
}

TEST_F(MainFormCommands, TheMessageButtonSendsToTheConnectionSelectedAndClearClearsIt)
{
    TMainForm &form = Show();
    Select("FS1");
    form.SelectPage(pgActiveConns);
    const std::uint32_t station = world.station("FS1", "CN=ADMIN.O=ORVEK");
    auto *page = form.findChild<TConnsForm *>();
    ASSERT_TRUE(page && page->isVisible());
    nw::TNWConnList &tree = page->ConnectedTree();
    QModelIndex node;
    // The colon ends the number: for station 5 the prefix "5:" matches "5: ..." but not "52: ...".
    const QString prefix = QString::number(station) + QLatin1Char(':');
    // Scans the top-level rows and keeps the match in node, which stays invalid until a row with
    // the prefix turns up.
    const auto findNode = [&] {
        for (int row = 0; row < tree.model()->rowCount(); ++row) {
            const QModelIndex index = tree.model()->index(row, 0);
            if (index.data().toString().trimmed().startsWith(prefix))
                node = index;
        }
        return node.isValid();
    };
    // The station came after the page's first reading: a reload, however long a loaded
    // machine takes to start it, brings it in.
    tree.Reload();
    // IsUpdating is tested first, so no index is taken while the list is still being read.
    // Hand-overs from other threads are served during the wait, which gives up after 30 seconds.
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return !tree.IsUpdating() && findNode(); },
                                        std::chrono::seconds(30)));
    tree.setCurrentIndex(node);
    // Lets events queued by the new selection run before the message button is used.
    QApplication::processEvents();

    QString comment;
    WhenShown<TSendMsgBox>([&](TSendMsgBox &box) {
        comment = box.CommentText->text();
        Type(box, QStringLiteral("Please log out"));
    });
    Controls(form).ASendMsg->trigger();
    EXPECT_TRUE(comment.startsWith(QStringLiteral("Connection:")) && comment.contains(prefix))
        << comment.toStdString();
    const auto received = world.messages("FS1", station);
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received.first().text.endsWith(": Please log out"));

    // The Clear button runs the page's clear command: asked first, then the station is gone.
    ASSERT_TRUE(Controls(form).AClrConn->isEnabled());
    // Queued before the trigger, since the question is asked while the command runs.
    answers.push_back(platform::MessageAnswer::Yes);
    Controls(form).AClrConn->trigger();
    bool gone = true;
    // One row with the station's number turns the result false for good; an empty list counts as
    // gone.
    for (const auto &row : world.stations("FS1"))
        gone = gone && row.number != station;
    EXPECT_TRUE(gone);
}

TEST_F(MainFormCommands, ADateChangedAloneKeepsTheServersTimeOfDay)
{
    TMainForm &form = Show();
    Select("FS1");
    const nwc::ServerDateTime before = ServerClock(form);
    WhenShown<TDateTimeDlg>([&](TDateTimeDlg &dialog) {
        auto *date = dialog.findChild<QDateEdit *>();
        ASSERT_TRUE(date);
        // Only the date field is touched; the time field keeps what the dialog put there.
        date->setDate(QDate(2003, 6, 15));
        dialog.accept();
    });
    Action(form, "mm_ServerDateAndTime")->trigger();
    const nwc::ServerDateTime after = ServerClock(form);
    // The year counts from 1900: 2003 - 1900 = 103.
    EXPECT_EQ(after.year, 103);
    EXPECT_EQ(after.month, 6);
    EXPECT_EQ(after.day, 15);
    // The time of day went on from where it was, not back to when the dialog opened.
    const int was = before.hour * 3600 + before.minute * 60 + before.second;
    // Seconds since midnight: 10:00:03 gives 36003, which is 3 past a reading of 10:00:00 and
    // within the 5 allowed for the test's own running time.
    const int now = after.hour * 3600 + after.minute * 60 + after.second;
    EXPECT_LE(std::abs(now - was) % (24 * 3600), 5);
}

TEST_F(MainFormCommands, ATimeSetBecomesTheServers)
{
    TMainForm &form = Show();
    Select("FS1");
    WhenShown<TDateTimeDlg>([&](TDateTimeDlg &dialog) {
        auto *time = dialog.findChild<QTimeEdit *>();
        ASSERT_TRUE(time);
        time->setTime(QTime(7, 30, 0));
        dialog.accept();
    });
    Action(form, "mm_ServerDateAndTime")->trigger();
    // The seconds are not compared, because the clock runs on between the setting and this
    // reading.
    const nwc::ServerDateTime set = ServerClock(form);
    EXPECT_EQ(set.hour, 7);
    EXPECT_EQ(set.minute, 30);
    // A refused change would have shown a message box.
    EXPECT_TRUE(boxes.empty());
}

} // namespace
