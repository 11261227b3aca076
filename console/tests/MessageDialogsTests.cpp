// The message and date-time dialogs as the user meets them: the server's date in and out, the
// time told apart from the date, "Send" offered only for a text and a recipient, recipients read
// from a lab server without touching the console's name context, a message reaching each user
// once, and the search among the recipients.

#include "console/MessageRules.h"
#include "console/RecipientPicks.h"
#include "console/tests/OptionsWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uDateTimeDlg.h"
#include "console/uSendMsgBox.h"
#include "console/uSendMsgDlg.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/uNDS.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Wait.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QTreeWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using console::testing::WhenShown;

using namespace console;
using console::testing::TIsolatedStore;

// --- Date and time ---------------------------------------------------------------------------

struct TDateCase
{
    // Six fields in the order year, month, day, hour, minute, second. The year counts from 1900,
    // so 103 stands for 2003.
    TServerDateTime Server;
    QDateTime Shown;
};

// Each date makes the whole round: converted by ServerToDateTime, shown in the dialog's two
// editors, accepted untouched and written back to the same six fields.
TEST(DateTimeDlg, TheServersYearIsShownFrom1900AndComesBackInOneByte)
{
    // The years lie on both sides of 2000, where the server's figure passes 99. The last case,
    // 1900 + 200 = 2100 on 1 January, sits exactly on the date editor's maximum, so it must not be
    // clipped.
    const TDateCase cases[] = {
        {{98, 12, 31, 23, 59, 58}, QDateTime(QDate(1998, 12, 31), QTime(23, 59, 58))},
        {{100, 1, 1, 0, 0, 0}, QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))},
        {{103, 3, 14, 9, 30, 5}, QDateTime(QDate(2003, 3, 14), QTime(9, 30, 5))},
        {{200, 1, 1, 12, 0, 0}, QDateTime(QDate(2100, 1, 1), QTime(12, 0, 0))},
    };
    for (const TDateCase &c : cases) {
        SCOPED_TRACE(c.Shown.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ServerToDateTime(c.Server), c.Shown);
        // The callback has to be in place before Execute, whose result depends on the button the
        // callback clicks.
        WhenShown<TDateTimeDlg>([&c](TDateTimeDlg &Dialog) {
            EXPECT_EQ(Dialog.EdDate->date(), c.Shown.date());
            EXPECT_EQ(Dialog.EdTime->time(), c.Shown.time());
            EXPECT_EQ(Dialog.EdDate->minimumDate(), QDate(1980, 1, 1));
            EXPECT_EQ(Dialog.EdDate->maximumDate(), QDate(2100, 1, 1));
            EXPECT_EQ(Dialog.focusWidget(), Dialog.EdDate);
            Dialog.OKBtn->click();
        });
        TDateTimeDlg dialog;
        TServerDateTime v = c.Server;
        // Starts as true, so the false expected below can only come from Execute having written
        // it.
        bool timeChanged = true;
        // The fields are both input and output, so comparing v with c.Server afterwards checks the
        // way back from the editors too.
        EXPECT_TRUE(
            dialog.Execute(v.Year, v.Month, v.Day, v.Hour, v.Minute, v.Second, timeChanged));
        EXPECT_EQ(v, c.Server);
        EXPECT_FALSE(timeChanged);
    }
}

// The flag follows what the user did to the time field, not whether its value differs in the end.
// Two cases finish on the starting time and still expect true.
TEST(DateTimeDlg, TimeChangedOnlyWhenTheTimeWasTouchedAndCancelWritesNothing)
{
    const TServerDateTime start{103, 3, 14, 9, 30, 5};
    struct
    {
        const char *name;
        // Runs on the shown dialog, just before OK or Cancel is clicked.
        std::function<void(TDateTimeDlg &)> touch;
        bool accept;
        // What the caller's fields hold after Execute. A date set to 2004 comes back as 2004 -
        // 1900 = 104.
        TServerDateTime expected;
        bool timeChanged;
    } cases[] = {
        {"date only",
         [](TDateTimeDlg &D) { D.EdDate->setDate(QDate(2004, 7, 1)); },
         true,
         {104, 7, 1, 9, 30, 5},
         false},
        {"time stepped",
         [](TDateTimeDlg &D) { D.EdTime->setTime(QTime(10, 0, 0)); },
         true,
         {103, 3, 14, 10, 0, 0},
         true},
        {"same hour typed again",
         [](TDateTimeDlg &D) {
             // The section is chosen first so that the typed digits land in the hour. Typing 09
             // over 9 leaves 9:30:05, yet it counts as a touch.
             D.EdTime->setCurrentSection(QDateTimeEdit::HourSection);
             QTest::keyClicks(D.EdTime, "09");
             EXPECT_EQ(D.EdTime->time(), QTime(9, 30, 5));
         },
         true, start, true},
        {"stepped up and back",
         [](TDateTimeDlg &D) {
             // The minute goes from 30 to 31 and back to 30: no difference in value, but the time
             // was changed on the way.
             D.EdTime->setCurrentSection(QDateTimeEdit::MinuteSection);
             QTest::keyClick(D.EdTime, Qt::Key_Up);
             QTest::keyClick(D.EdTime, Qt::Key_Down);
         },
         true, start, true},
        {"walked through without a change",
         [](TDateTimeDlg &D) {
             // These keys move the cursor without editing, so they must not raise the flag as
             // typing does.
             QTest::keyClick(D.EdTime, Qt::Key_Right);
             QTest::keyClick(D.EdTime, Qt::Key_End);
         },
         true, start, false},
        {"cancelled", [](TDateTimeDlg &D) { D.EdTime->setTime(QTime(11, 0, 0)); }, false, start,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WhenShown<TDateTimeDlg>([&c](TDateTimeDlg &Dialog) {
            c.touch(Dialog);
            (c.accept ? Dialog.OKBtn : Dialog.CancelBtn)->click();
        });
        TDateTimeDlg dialog;
        TServerDateTime v = start;
        // Starts as false, so the cases that expect true prove that Execute set it.
        bool timeChanged = false;
        EXPECT_EQ(dialog.Execute(v.Year, v.Month, v.Day, v.Hour, v.Minute, v.Second, timeChanged),
                  c.accept);
        // In the cancelled case the editor stood at 11:00:00 when the dialog closed, while v must
        // still hold 9:30:05.
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(timeChanged, c.timeChanged);
    }
}

// --- Messages --------------------------------------------------------------------------------

TEST(MessageRules, SendIsOfferedForATextAndARecipientAndFindMatchesTheStart)
{
    // The second argument is the number of chosen recipients; neither a text nor a recipient is
    // enough alone.
    EXPECT_FALSE(CanSend(QString(), 0));
    EXPECT_FALSE(CanSend(QString(), 2));
    EXPECT_FALSE(CanSend(QStringLiteral("hi"), 0));
    EXPECT_TRUE(CanSend(QStringLiteral("hi"), 1));

    const QStringList captions{"ADMIN.ORVEK", "AHOLM.HQ.ORVEK", "management.HQ.ORVEK"};
    EXPECT_EQ(FindCaption(captions, "AH"), 1);
    // Both ADMIN and AHOLM begin with A; the earlier row wins.
    EXPECT_EQ(FindCaption(captions, "A"), 0);
    EXPECT_EQ(FindCaption(captions, "MANAGE"), 2);
    // HQ occurs inside two captions but starts neither, so the answer is -1, no row.
    EXPECT_EQ(FindCaption(captions, "HQ"), -1);
    EXPECT_EQ(ComposeMessage("ADMIN", "lunch?"), "ADMIN: lunch?");

    // A group is read from the root on an NDS server; users and bindery names stay as chosen.
    const QList<nw::TMessageItem> chosen{{"AHOLM.HQ.ORVEK", true}, {"STAFF.ORVEK", false}};
    const QList<nw::TMessageItem> nds = MessageItems(chosen, true);
    const QList<nw::TMessageItem> bindery = MessageItems(chosen, false);
    ASSERT_EQ(nds.size(), 2);
    EXPECT_EQ(nds[0].Caption, "AHOLM.HQ.ORVEK");
    EXPECT_EQ(nds[1].Caption, ".STAFF.ORVEK");
    // The leading dot changes the caption alone; the item must still be known as a group.
    EXPECT_FALSE(nds[1].IsUser);
    EXPECT_EQ(bindery[1].Caption, "STAFF.ORVEK");
}

// A lab world with ADMIN logged in to FS1, and message boxes recorded as text. Members are
// destroyed in reverse order, so the message handler is put back while boxes still exists, and the
// client scope ends before the world whose client it uses.
class SendMsg : public ::testing::Test
{
protected:
    // The body runs after all members are built, so the login finds the world and its client in
    // place.
    SendMsg() { ref = world.login("FS1", "CN=ADMIN.O=ORVEK", lab::network::DefaultAdminPassword); }

    // Finds the first row whose caption starts with Start in any case, or nullptr, which tests
    // also use to show that a name is absent. Fill replaces the rows, so look the item up again
    // after it instead of keeping the pointer.
    QTreeWidgetItem *Item(TSendMsgDlg &Dialog, const QString &Start)
    {
        for (int i = 0; i < Dialog.Connected->topLevelItemCount(); ++i)
            if (Dialog.Connected->topLevelItem(i)->text(0).startsWith(Start, Qt::CaseInsensitive))
                return Dialog.Connected->topLevelItem(i);
        return nullptr;
    }

    // Captions in row order, so comparing two of these lists checks the order of the rows as well
    // as their names.
    QStringList Captions(TSendMsgDlg &Dialog)
    {
        QStringList captions;
        for (int i = 0; i < Dialog.Connected->topLevelItemCount(); ++i)
            captions << Dialog.Connected->topLevelItem(i)->text(0);
        return captions;
    }

    TIsolatedStore store;
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    nw::ClientInterfaceScope scope{world.client()};
    QStringList boxes;
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            // Recording the text and answering Ok at once keeps a box from halting the test to
            // wait for a user.
            boxes << text;
            return platform::MessageAnswer::Ok;
        }};
    nwc::ConnRef ref = 0;
};

// Fills the list under three name contexts and by two roads, connection by connection and through
// the agent, and expects the same captions each time. The reader thread would catch a context that
// is changed during the fill and put back before its end, which a check afterwards would miss.
TEST_F(SendMsg, RecipientsAreReadWithoutTouchingTheConsolesContext)
{
    // Another thread reads the console's context all through the fill, as update threads do.
    const nw::ScopedSet context{nw::SetNameContext, QByteArray("OU=SALES.O=ORVEK")};
    // Both flags pass between the two threads, hence atomic. The list seen is not: the reader
    // alone writes it, and the test looks at it after join.
    std::atomic<bool> started = false, stop = false;
    QList<QByteArray> seen;
    std::thread reader([&] {
        started = true;
        while (!stop) {
            const QByteArray now = nw::NameContext();
            // The limit of ten keeps the list small if a wrong context lasts for many turns of
            // this loop.
            if (now != "OU=SALES.O=ORVEK" && seen.size() < 10)
                seen << now;
        }
    });
    // Without this wait the fill could be over before the reader first looked, and the test would
    // prove nothing. EXPECT rather than ASSERT, since returning here would destroy a thread still
    // joinable and end the whole program.
    EXPECT_TRUE(testsupport::waitUntilWithoutEvents([&] { return started.load(); },
                                                    QStringLiteral("the reader's start")));
    TSendMsgBox box;
    TSendMsgDlg dialog(box);
    dialog.Fill(ref);
    stop = true;
    reader.join();
    EXPECT_TRUE(seen.isEmpty()) << seen.value(0).toStdString();
    EXPECT_EQ(nw::NameContext(), "OU=SALES.O=ORVEK");

    // The same names whatever the console's context is.
    const QStringList inSales = Captions(dialog);
    {
        // An empty context for this fill; the SALES one returns at the end of the block.
        const nw::ScopedSet root{nw::SetNameContext, QByteArray()};
        dialog.Fill(ref);
    }
    EXPECT_EQ(Captions(dialog), inSales);
    EXPECT_TRUE(inSales.contains("AHOLM.HQ.ORVEK"));
    EXPECT_TRUE(inSales.contains("ADMIN.ORVEK"));
    // The agent's scan names them the same.
    {
        const nw::ScopedSet scanActive{nw::SetRP_ScanActive, true};
        const nw::ScopedSet inOrvek{nw::SetNameContext, QByteArray("ORVEK")};
        nw::ClearNCPExtensionCache();
        // Counting starts afresh, so the zero expected below speaks for this fill alone and not
        // for the two before it.
        world.calls().resetCounts();
        dialog.Fill(ref);
        nw::ClearNCPExtensionCache();
        // Equal captions would mean little if both fills took the same road; no call per
        // connection shows that this one did not.
        EXPECT_EQ(world.calls().count("getConnectionInformation"), 0) << "not the agent's road";
    }
    EXPECT_EQ(Captions(dialog), inSales);
    // The users logged in to FS1 and their groups, each once, users with image 0's kind.
    EXPECT_NE(Item(dialog, "AHOLM"), nullptr);
    EXPECT_NE(Item(dialog, "MVIRTA"), nullptr);
    EXPECT_NE(Item(dialog, "MANAGEMENT"), nullptr);
    // Several of the users logged in belong to MANAGEMENT, so a list that added a group for each
    // member would hold it more than once.
    EXPECT_EQ(
        inSales.filter(QRegularExpression("^MANAGEMENT", QRegularExpression::CaseInsensitiveOption))
            .size(),
        1);
    EXPECT_FALSE(Item(dialog, "AHOLM")->data(0, TSendMsgDlg::GroupRole).toBool());
    EXPECT_TRUE(Item(dialog, "MANAGEMENT")->data(0, TSendMsgDlg::GroupRole).toBool());
}

// AHOLM is chosen both by name and through MANAGEMENT. The messages the lab server received are
// compared with the members' connections, so a second copy to AHOLM would show.
TEST_F(SendMsg, AGroupAndItsMemberBothChosenReachEachUserOnce)
{
    // Names are full whatever the console's context is.
    const nw::ScopedSet context{nw::SetNameContext, QByteArray("OU=SALES.O=ORVEK")};
    TSendMsgBox box;
    box.SetHistory({"earlier"});
    WhenShown<TSendMsgDlg>([this](TSendMsgDlg &Dialog) {
        EXPECT_FALSE(Dialog.SendBtn->isEnabled());
        EXPECT_EQ(Dialog.MsgText->itemText(0), "earlier");
        // The focus may be on the combo box itself or on the line edit inside it; either lets the
        // user type at once.
        EXPECT_TRUE(Dialog.MsgText->isAncestorOf(Dialog.focusWidget()) ||
                    Dialog.focusWidget() == Dialog.MsgText);
        QTest::keyClicks(Dialog.MsgText->lineEdit(), "meeting at 3");
        EXPECT_FALSE(Dialog.SendBtn->isEnabled()) << "no recipient yet";
        ASSERT_NE(Item(Dialog, "MANAGEMENT"), nullptr);
        Item(Dialog, "MANAGEMENT")->setSelected(true);
        EXPECT_TRUE(Dialog.SendBtn->isEnabled());
        Dialog.MsgText->setEditText(QString());
        EXPECT_FALSE(Dialog.SendBtn->isEnabled()) << "no text";
        QTest::keyClicks(Dialog.MsgText->lineEdit(), "meeting at 3");
        Item(Dialog, "AHOLM")->setSelected(true);
        Dialog.SendBtn->click();
    });
    // Messages already on the server are counted first, so that mid(before) below gives just those
    // of this Execute.
    const int before = int(world.messages("FS1").size());
    TSendMsgDlg dialog(box);
    EXPECT_TRUE(dialog.Execute(ref));

    // Every connection of MANAGEMENT's members once, AHOLM's included.
    QList<std::uint32_t> expected;
    const QStringList members{"AHOLM.HQ.ORVEK", "MVIRTA.HQ.ORVEK", "KLINDQVIST.HQ.ORVEK",
                              "TSAARI.SALES.ORVEK"};
    // One user may hold several connections and each is expected to get the message; stations that
    // refuse messages are left out.
    for (const auto &row : world.stations("FS1"))
        if (members.contains(row.userFullName) && !row.refusesMessages)
            expected << row.number;
    QList<std::uint32_t> connections;
    for (const auto &m : world.messages("FS1").mid(before)) {
        EXPECT_EQ(m.text, "ADMIN.ORVEK: meeting at 3");
        connections << m.connection;
    }
    // The order of delivery is no part of the rule, so both lists are sorted. Duplicates stay, and
    // a connection reached twice makes the lists differ.
    std::sort(connections.begin(), connections.end());
    std::sort(expected.begin(), expected.end());
    // Five connections for four members mean that at least one of them is logged in more than
    // once, so the test covers that case too.
    EXPECT_GE(expected.size(), 5);
    EXPECT_EQ(connections, expected);
    // The recipients dialog offers the box's history but does not add the text it sent, neither
    // here nor in the stored list.
    EXPECT_EQ(box.History(), QStringList{"earlier"});
    EXPECT_EQ(platform::FormState(TSendMsgBox::Section()).readList("MsgText.Items"),
              QStringList{"earlier"});
}

// A list of users whose reading failed half-way is offered with what was read, and the user is
// told it is not the whole.
TEST_F(SendMsg, AnIncompleteListOfUsersIsSaidToBeSo)
{
    TSendMsgBox box;
    TSendMsgDlg dialog(box);
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "by the agent" : "connection by connection");
        const nw::ScopedSet scanActive{nw::SetRP_ScanActive, agent};
        nw::ClearNCPExtensionCache();
        // The second road's count must not include the box shown for the first.
        boxes.clear();
        // A fill without faults gives the full list to compare with, and must show no box.
        dialog.Fill(ref);
        EXPECT_TRUE(boxes.isEmpty());
        const QStringList whole = Captions(dialog);

        // Each road is broken at the call it depends on: the agent's at request, the other at
        // getConnectionInformation.
        if (agent)
            world.calls().failOn("request", nwc::cc::IoError, 3);
        else
            world.calls().failOn("getConnectionInformation", nwc::cc::IoError, 5);
        dialog.Fill(ref);
        world.calls().clearFaults();
        // One box for the whole list. ASSERT, because the lines below read boxes[0].
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Incomplete list of users\r")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("89A1")) << boxes[0].toStdString();
        EXPECT_LT(Captions(dialog).size(), whole.size());
    }
    // The last turn went by the agent; what it left in the cache must not reach the next test.
    nw::ClearNCPExtensionCache();
}

TEST_F(SendMsg, FindAddsTheFirstMatchToTheSelectionOrBeeps)
{
    TSendMsgBox box;
    TSendMsgDlg dialog(box);
    dialog.Fill(ref);
    // Selected beforehand to show that Find adds to the selection and does not replace it.
    Item(dialog, "MVIRTA")->setSelected(true);
    QTest::keyClicks(dialog.SearchField, "aho");
    // The field turns what is typed into capitals.
    EXPECT_EQ(dialog.SearchField->text(), "AHO");
    dialog.FindBtn->click();
    EXPECT_TRUE(dialog.SearchField->text().isEmpty());
    EXPECT_TRUE(Item(dialog, "AHOLM")->isSelected());
    EXPECT_TRUE(Item(dialog, "MVIRTA")->isSelected());

    QTest::keyClicks(dialog.SearchField, "ZZ");
    dialog.FindBtn->click();
    // After a miss the text stays to be corrected, whereas a match empties the field; the two rows
    // selected before remain so.
    EXPECT_EQ(dialog.SearchField->text(), "ZZ");
    EXPECT_EQ(dialog.Connected->selectedItems().size(), 2);
}

// The callers break the comment's lines with a CR; the label shows them as lines.
TEST_F(SendMsg, TheCommentShowsItsLinesAsLines)
{
    TSendMsgBox box;
    // A CR alone and a CR with LF must both become one line break; replacing each character by
    // itself would show an empty line for the second.
    for (const char *comment :
         {"Connection:\r  7: BOB - 10.1.2.3", "Connection:\r\n  7: BOB - 10.1.2.3"}) {
        QString text;
        int height = 0;
        int line = 0;
        WhenShown<TSendMsgBox>([&](TSendMsgBox &Box) {
            text = Box.CommentText->text();
            height = Box.CommentText->contentsRect().height();
            line = Box.CommentText->fontMetrics().lineSpacing();
            Box.CancelBtn->click();
        });
        QString message;
        box.Execute(QString::fromLatin1(comment), message);
        EXPECT_EQ(text, "Connection:\n  7: BOB - 10.1.2.3") << comment;
        // The text alone is not enough: the label must also have grown to the height of two lines.
        EXPECT_GE(height, 2 * line) << comment;
    }
}

TEST_F(SendMsg, TheBoxKeepsTenTextsAcrossRunsAndCancelAnswersNothing)
{
    {
        // The block ends the first box before another is made, so the history read below has to
        // come from the store.
        TSendMsgBox box;
        // Twelve texts for a history of ten: 0 and 1 drop out, leaving text 11 first and text 2
        // last.
        for (int i = 0; i < 12; ++i) {
            WhenShown<TSendMsgBox>([i](TSendMsgBox &Box) {
                // Each opening starts with an empty field, though the history already holds the
                // texts sent before.
                EXPECT_TRUE(Box.MsgText->currentText().isEmpty());
                EXPECT_EQ(Box.CommentText->text(), "To AHOLM.HQ.ORVEK");
                QTest::keyClicks(Box.MsgText->lineEdit(), QStringLiteral("text %1").arg(i));
                Box.SendBtn->click();
            });
            QString message;
            EXPECT_TRUE(box.Execute("To AHOLM.HQ.ORVEK", message));
            EXPECT_EQ(message, QStringLiteral("text %1").arg(i));
        }
        WhenShown<TSendMsgBox>([](TSendMsgBox &Box) {
            QTest::keyClicks(Box.MsgText->lineEdit(), "never");
            Box.CancelBtn->click();
        });
        // Filled beforehand to show that Cancel empties the answer instead of leaving the caller's
        // old text in it.
        QString message = "stale";
        EXPECT_FALSE(box.Execute("To everyone", message));
        EXPECT_TRUE(message.isEmpty());
    }
    TSendMsgBox again;
    const QStringList history = again.History();
    ASSERT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), "text 11");
    EXPECT_EQ(history.last(), "text 2");
    EXPECT_EQ(again.MsgText->lineEdit()->maxLength(), 300);
    // The recipients dialog offers the same texts.
    WhenShown<TSendMsgDlg>([](TSendMsgDlg &Dialog) {
        EXPECT_EQ(Dialog.MsgText->count(), 10);
        // The history is shared but the limits are not: 300 characters in the box, 64 in the
        // recipients dialog.
        EXPECT_EQ(Dialog.MsgText->lineEdit()->maxLength(), 64);
        Dialog.CancelBtn->click();
    });
    TSendMsgDlg dialog(again);
    EXPECT_FALSE(dialog.Execute(ref));
}

} // namespace

namespace console::testing {
namespace {

// MergeRecipientPicks sorts each pick into one of three outcomes: a row to select, a group to add,
// or a user to name as not logged in. Names match in any case, but a user and a group with the
// same name stay distinct.
TEST(RecipientPicks, OfferedPicksAreSelectedGroupsAddedAndAbsentUsersNamed)
{
    const QList<nw::TMessageItem> offered{
        {"AHOLM.HQ.ORVEK", true}, {"MANAGEMENT.HQ.ORVEK", false}, {"STAFF.ORVEK", false}};
    const struct
    {
        const char *What;
        QList<nw::TMessageItem> Picked;
        // Indices into offered, so 0 is AHOLM and 2 is STAFF.
        QList<int> Select;
        QStringList Added;
        // Users without a row. They are not added as groups are, since a user is offered here by
        // being logged in.
        QStringList NotLoggedIn;
    } cases[] = {
        {"nothing", {}, {}, {}, {}},
        {"a logged-in user, any case", {{"aholm.hq.orvek", true}}, {0}, {}, {}},
        {"an offered group", {{"STAFF.ORVEK", false}}, {2}, {}, {}},
        {"a group not offered joins",
         {{"LABTEAM.LAB.ORVEK", false}},
         {},
         {"LABTEAM.LAB.ORVEK"},
         {}},
        {"a user not logged in is named",
         {{"JKOSKI.SALES.ORVEK", true}},
         {},
         {},
         {"JKOSKI.SALES.ORVEK"}},
        {"a user is no group of the same name",
         {{"MANAGEMENT.HQ.ORVEK", true}},
         {},
         {},
         {"MANAGEMENT.HQ.ORVEK"}},
        {"each once",
         {{"AHOLM.HQ.ORVEK", true},
          {"AHOLM.HQ.ORVEK", true},
          {"LABTEAM.LAB.ORVEK", false},
          {"labteam.lab.orvek", false},
          {"JKOSKI.SALES.ORVEK", true},
          {"jkoski.sales.orvek", true}},
         {0},
         {"LABTEAM.LAB.ORVEK"},
         {"JKOSKI.SALES.ORVEK"}},
    };
    for (const auto &c : cases) {
        const TRecipientPicks picks = MergeRecipientPicks(offered, c.Picked);
        EXPECT_EQ(picks.Select, c.Select) << c.What;
        QStringList added;
        // Added items must be groups, whichever case they come from. In the last case six picks
        // shrink to three results, and the first spelling of each name is the one kept.
        for (const nw::TMessageItem &item : picks.Add) {
            added << item.Caption;
            EXPECT_FALSE(item.IsUser) << c.What;
        }
        EXPECT_EQ(added, c.Added) << c.What;
        EXPECT_EQ(picks.NotLoggedIn, c.NotLoggedIn) << c.What;
    }
}

// Recipients picked in the directory: a group none of FS1's users belongs to is added and its
// logged-in members get the message; a user logged in only elsewhere is named, not dropped
// silently.
TEST_F(SendMsg, PicksFromTheDirectoryJoinTheRecipientsAndReachTheirConnections)
{
    TSendMsgBox box;
    TSendMsgDlg dialog(box);
    dialog.Fill(ref);
    ASSERT_NE(Item(dialog, "AHOLM"), nullptr);
    ASSERT_EQ(Item(dialog, "JKOSKI"), nullptr) << "logged in to FS2 only";
    // Whether LABTEAM already has a row depends on who is logged in to FS1, so the row count below
    // allows for both: one more row if it was absent, none if it was there.
    const bool labTeamOffered = Item(dialog, "LABTEAM") != nullptr;
    const int rows = dialog.Connected->topLevelItemCount();
    dialog.TakePicks(
        {{"AHOLM.HQ.ORVEK", true}, {"LABTEAM.LAB.ORVEK", false}, {"JKOSKI.SALES.ORVEK", true}});
    EXPECT_EQ(dialog.Connected->topLevelItemCount(), rows + (labTeamOffered ? 0 : 1));
    ASSERT_NE(Item(dialog, "LABTEAM"), nullptr);
    EXPECT_TRUE(Item(dialog, "LABTEAM")->isSelected());
    EXPECT_TRUE(Item(dialog, "LABTEAM")->data(0, TSendMsgDlg::GroupRole).toBool());
    EXPECT_TRUE(Item(dialog, "AHOLM")->isSelected());
    EXPECT_EQ(Item(dialog, "JKOSKI"), nullptr);
    // One box for the absent user; the other two picks are taken without a word.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("JKOSKI.SALES.ORVEK")) << boxes.first().toStdString();
    // TakePicks has selected recipients, which still leaves Send waiting for a text.
    EXPECT_FALSE(dialog.SendBtn->isEnabled()) << "no text yet";
    dialog.MsgText->setEditText("fire drill");
    EXPECT_TRUE(dialog.SendBtn->isEnabled());

    const int before = int(world.messages("FS1").size());
    // Send is called directly, without Execute, so no dialog has to be shown and closed here.
    dialog.Send(ref);
    QList<std::uint32_t> reached;
    for (const auto &m : world.messages("FS1").mid(before)) {
        EXPECT_EQ(m.text, "ADMIN.ORVEK: fire drill");
        reached << m.connection;
    }
    QList<std::uint32_t> aholm;
    for (const auto &row : world.stations("FS1"))
        if (row.userFullName == "AHOLM.HQ.ORVEK" && !row.refusesMessages)
            aholm << row.number;
    // With no connection of AHOLM's the loop below would pass without checking anything.
    ASSERT_FALSE(aholm.isEmpty());
    // Checks that AHOLM's connections are among those reached, not that they are the whole,
    // because members of LABTEAM may get the message too.
    for (const std::uint32_t number : aholm)
        EXPECT_TRUE(reached.contains(number)) << number;
}

} // namespace
} // namespace console::testing
