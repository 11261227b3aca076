// The small property dialogs of the disk manager: the date dialog's answers and where it stands,
// the space limit's rounding, and the go-to dialog's history of directories left behind; their
// rules as tables, the dialogs driven as a user would, and their pictures at 100% and 200%.
#include "filemgr/PropertyDialogRules.h"
#include "filemgr/uChgDateDlg.h"
#include "filemgr/uGotoDirDlg.h"
#include "filemgr/uMaxDirSizeDlg.h"
#include "nw/uDir.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWPathComboBox.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTimeEdit>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

// Packs a moment with plain shifts, so the tests don't have to use DosDateTimeOf to check itself.
// The date word holds the year since 1980 above month and day, the time word hours, minutes and
// half seconds: 5 March 2024 is (44 << 9) | (3 << 5) | 5 = 22629, and 13:45:30 is (13 << 11) | (45
// << 5) | 15 = 28079. Year must be 1980 or later.
std::uint32_t Dos(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    return nw::PackDosDateTime(std::uint16_t(((Year - 1980) << 9) | (Month << 5) | Day),
                               std::uint16_t((Hour << 11) | (Minute << 5) | (Second / 2)));
}

// Runs Act on the dialog that comes up next, once it shows.
void OnNextDialog(const std::function<void(QWidget &)> &Act)
{
    // Call this before Execute or exec, which return only when the dialog closes. Act therefore
    // has to close the dialog itself. It is captured by copy because the caller's temporary is
    // gone by the time the dialog is up.
    testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                           [Act] { Act(*QApplication::activeModalWidget()); },
                           QStringLiteral("the next dialog"));
}

// The picture of a dialog, and the same test again at 200%.
void Picture(QWidget &Dialog, const QString &Name)
{
    // Pending layout and paint events are handled first, so that the picture shows the finished
    // dialog.
    QApplication::processEvents();
    const bool doubled = testsupport::atDoubleScale();
    const QString shot =
        testsupport::saveScreenshot(Dialog, doubled ? Name + QStringLiteral("@200") : Name);
    // An ASSERT in a helper leaves only the helper: the calling test goes on, but the size of an
    // unreadable image is not compared.
    ASSERT_FALSE(shot.isEmpty());
    // Widget sizes are in logical pixels, the saved image in device pixels: a dialog of 300 x 200
    // must give 600 x 400 at 200%.
    EXPECT_EQ(QImage(shot).size(), Dialog.size() * (doubled ? 2 : 1));
}

// Runs the whole current test once more, so tests call it as their last step. The scale check ends
// the recursion: the doubled run gets here too and does nothing. An empty answer means that the
// second run passed.
void AgainAtDoubleScale()
{
    if (!testsupport::atDoubleScale()) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// Gives each test an empty configuration folder, so that state kept by one test, such as the go-to
// history, cannot show up in another.
class PropertyDialogsTest : public ::testing::Test
{
protected:
    // The old value is read in the initializer list, before the body overwrites the variable.
    PropertyDialogsTest() : savedConfig(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so the variable no longer names the
    // temporary folder when that is removed.
    ~PropertyDialogsTest() override { qputenv("NODEWARDEN_CONFIG", savedConfig); }

    QTemporaryDir config;
    QByteArray savedConfig;
};

TEST(PropertyDialogRules, DosDateTimesGoBothWays)
{
    const std::uint32_t value = Dos(2024, 3, 5, 13, 45, 30);
    EXPECT_EQ(DosDateTimeOf(QDate(2024, 3, 5), QTime(13, 45, 30)), value);
    // DOS keeps seconds in steps of two.
    EXPECT_EQ(DosDateTimeOf(QDate(2024, 3, 5), QTime(13, 45, 31)), value);
    EXPECT_EQ(DosDateOf(value), QDate(2024, 3, 5));
    EXPECT_EQ(DosTimeOf(value), QTime(13, 45, 30));
    // The first day DOS can hold still packs to a date word of (1 << 5) | 1 = 33, not 0, which
    // leaves 0 free to mean that there is no date.
    EXPECT_EQ(DosDateTimeOf(QDate(1980, 1, 1), QTime(0, 0)), Dos(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(DosDateTimeOf(QDate(1979, 12, 31), QTime(12, 0)), 0u) << "before DOS time";
    // A value of 0 would be month 0 and day 0, so it must come back as an invalid date and not as
    // 1 January 1980.
    EXPECT_FALSE(DosDateOf(0).isValid());
}

// The answer is judged on packed values: 10:00:01 packs to the same value as 10:00:00, so OK
// reports no change. With the time hidden only the day counts: the same day keeps the original
// with its 10:00, although the picker says 11:00, while another day is taken at midnight.
TEST(PropertyDialogRules, TheDateDialogAnswersWhatIsToBeWritten)
{
    const std::uint32_t given = Dos(2020, 6, 1, 10, 0, 0);
    const QDateTime now(QDate(2026, 12, 13), QTime(8, 30, 20));
    const QDate day(2020, 6, 1);
    const QTime ten(10, 0, 0);
    const struct
    {
        const char *what;
        TChangeDateButton button;
        // 0 stands for no date given. The last row leaves the pickers at now, and OK still counts
        // as a change.
        std::uint32_t original;
        QDate date;
        QTime time;
        bool timeShown;
        TChangeDateAnswer expected;
    } cases[] = {
        {"Clear", TChangeDateButton::Clear, given, day, ten, true, {true, 0}},
        {"Cancel after a change",
         TChangeDateButton::Cancel,
         given,
         day.addDays(1),
         ten,
         true,
         {false, given}},
        {"OK unchanged", TChangeDateButton::Ok, given, day, ten, true, {false, given}},
        {"OK with a second DOS cannot keep",
         TChangeDateButton::Ok,
         given,
         day,
         QTime(10, 0, 1),
         true,
         {false, given}},
        {"OK with another day",
         TChangeDateButton::Ok,
         given,
         QDate(2021, 2, 3),
         ten,
         true,
         {true, Dos(2021, 2, 3, 10, 0, 0)}},
        {"OK with another time",
         TChangeDateButton::Ok,
         given,
         day,
         QTime(17, 5, 10),
         true,
         {true, Dos(2020, 6, 1, 17, 5, 10)}},
        {"time hidden: the day at midnight",
         TChangeDateButton::Ok,
         given,
         QDate(2021, 2, 3),
         ten,
         false,
         {true, Dos(2021, 2, 3, 0, 0, 0)}},
        {"time hidden, same day, time moved",
         TChangeDateButton::Ok,
         given,
         day,
         QTime(11, 0),
         false,
         {false, given}},
        {"none given: now is taken",
         TChangeDateButton::Ok,
         0,
         now.date(),
         now.time(),
         true,
         {true, Dos(2026, 12, 13, 8, 30, 20)}},
    };
    for (const auto &c : cases) {
        const TChangeDateAnswer answer =
            ChangeDateAnswer(c.button, c.original, c.date, c.time, c.timeShown, now);
        EXPECT_EQ(answer.Changed, c.expected.Changed) << c.what;
        // Checked for unchanged answers too: they must carry the original value, not what the
        // pickers held.
        EXPECT_EQ(answer.DateTime, c.expected.DateTime) << c.what;
    }
}

// A value is raised to the next multiple of the step: 10 in steps of 4 gives 12, 65 in steps of 64
// gives 128, and an exact multiple stays. 0 becomes -1, the answer for no limit, and a step of 0
// leaves the value as it is.
TEST(PropertyDialogRules, SpaceLimitsRoundUpToTheBlockSize)
{
    const struct
    {
        // 64 bits wide, since the last row, 5000000000, does not fit in 32.
        std::int64_t value;
        int step;
        std::int64_t expected;
    } cases[] = {{10, 4, 12}, {12, 4, 12}, {1, 4, 4},     {0, 4, -1},
                 {13, 1, 13}, {10, 0, 10}, {65, 64, 128}, {5000000000, 8, 5000000000}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundedDirSpaceLimit(c.value, c.step), c.expected)
            << c.value << " in steps of " << c.step;
}

// The right edges line up, so x is 500 + 100 - 200 = 400, and y is the control's lower edge, 100 +
// 20 = 120. At y 750 the dialog would end at 870, below 800, so it goes above, to 750 - 100 = 650;
// ending at exactly 800 still fits. Results off the left or top, such as 10 + 50 - 200 = -140, are
// held at the screen's edge.
TEST(PropertyDialogRules, AnAnchoredDialogHangsUnderItsControl)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    const struct
    {
        const char *what;
        QRect anchor;
        QPoint expected;
    } cases[] = {
        {"below, right edges aligned", QRect(500, 100, 100, 20), QPoint(400, 120)},
        {"above when below leaves the screen", QRect(500, 750, 100, 20), QPoint(400, 650)},
        {"just fits below", QRect(500, 680, 100, 20), QPoint(400, 700)},
        {"never left of the screen", QRect(10, 100, 50, 20), QPoint(0, 120)},
        {"never above the screen", QRect(500, 50, 100, 760), QPoint(400, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnchoredPosition(c.anchor, size, screen), c.expected) << c.what;
    // A screen that does not begin at 0.
    EXPECT_EQ(AnchoredPosition(QRect(1010, 100, 50, 20), size, QRect(1000, 0, 800, 600)),
              QPoint(1000, 120));
}

// One dialog is run four times and value is carried along, so the order matters: the clearing run
// leaves the 0 that the third run starts from, and the cancelled run must keep the third run's
// answer.
TEST_F(PropertyDialogsTest, TheDateDialogClearsKeepsAndChanges)
{
    TChangeDateDlg dialog;
    const std::uint32_t given = Dos(2020, 6, 1, 10, 0, 0);
    std::uint32_t value = given;

    OnNextDialog([&](QWidget &) {
        EXPECT_EQ(dialog.DateEdit().date(), QDate(2020, 6, 1));
        EXPECT_EQ(dialog.TimeEdit().time(), QTime(10, 0, 0));
        EXPECT_TRUE(dialog.PathLabel().isVisible()) << "no anchor: the path is shown";
        EXPECT_EQ(dialog.PathLabel().text(), "SYS:PUBLIC\\REPORT.TXT");
        EXPECT_EQ(dialog.DateEdit().minimumDate(), QDate(1980, 1, 1));
        EXPECT_EQ(dialog.DateEdit().maximumDate(), QDate(2100, 1, 1));
        // Accepted with the pickers untouched, so Execute answers false although OK was chosen.
        dialog.accept();
    });
    EXPECT_FALSE(dialog.Execute(value, "Modified", "SYS:PUBLIC\\REPORT.TXT"));
    EXPECT_EQ(value, given);

    // The Clear button has to close the dialog by itself; nothing else here would end Execute.
    OnNextDialog([&](QWidget &) { dialog.ClearBtn().click(); });
    EXPECT_TRUE(dialog.Execute(value, "Modified", "SYS:PUBLIC\\REPORT.TXT"));
    EXPECT_EQ(value, 0u);

    // From nothing the pickers start at today; a day picked with the time hidden is taken at
    // midnight.
    dialog.SetTimeShown(false);
    OnNextDialog([&](QWidget &) {
        EXPECT_EQ(dialog.DateEdit().date(), QDate::currentDate());
        EXPECT_FALSE(dialog.TimeEdit().isVisible());
        dialog.DateEdit().setDate(QDate(2019, 1, 31));
        dialog.accept();
    });
    EXPECT_TRUE(dialog.Execute(value, "Last access", "SYS:PUBLIC\\REPORT.TXT"));
    EXPECT_EQ(value, Dos(2019, 1, 31, 0, 0, 0));

    // Cancel keeps the value whatever the pickers hold.
    OnNextDialog([&](QWidget &) {
        dialog.DateEdit().setDate(QDate(2001, 1, 1));
        dialog.reject();
    });
    EXPECT_FALSE(dialog.Execute(value, "Last access", "SYS:PUBLIC\\REPORT.TXT"));
    EXPECT_EQ(value, Dos(2019, 1, 31, 0, 0, 0));
}

TEST_F(PropertyDialogsTest, TheDateDialogDropsFromItsControl)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Modified..."), &window);
    layout->addStretch();
    layout->addWidget(button, 0, Qt::AlignRight);
    window.resize(420, 200);
    window.show();
    // The button's place on the screen is compared below, so the window must be up before the
    // dialog is placed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TChangeDateDlg dialog(&window);
    QAction command(QStringLiteral("Change date"));
    dialog.SetAnchor(&command);
    EXPECT_EQ(dialog.Anchor(), nullptr) << "a menu command anchors nothing";
    dialog.SetAnchor(button);
    std::uint32_t value = Dos(2020, 6, 1, 10, 0, 0);
    OnNextDialog([&](QWidget &) {
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint)) << "cannot be dragged";
        EXPECT_FALSE(dialog.PathLabel().isVisible());
        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        // The expected place is worked out from the dialog's real frame size and the available
        // part of the button's own screen, so the check holds for any font or desktop.
        EXPECT_EQ(dialog.pos(), AnchoredPosition(anchor, dialog.frameGeometry().size(),
                                                 button->screen()->availableGeometry()));
        Picture(dialog, QStringLiteral("ChangeDateDlgAnchored"));
        dialog.TimeEdit().setTime(QTime(18, 0, 0));
        dialog.accept();
    });
    EXPECT_TRUE(dialog.Execute(value, "Modified", "SYS:PUBLIC\\REPORT.TXT"));
    EXPECT_EQ(value, Dos(2020, 6, 1, 18, 0, 0));

    // Centred with the path shown again once the anchor is gone.
    TChangeDateDlg centred;
    // This is a fresh dialog that never had an anchor. It is cancelled, so the result of Execute
    // is of no interest; the run is for the window flags, the path label and the picture.
    OnNextDialog([&](QWidget &) {
        EXPECT_FALSE(centred.windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(centred.PathLabel().isVisible());
        Picture(centred, QStringLiteral("ChangeDateDlg"));
        centred.reject();
    });
    centred.Execute(value, "Modified", "DATA:USERS\\BOB\\PROJECTS\\2026\\QUARTERLY REPORT.TXT");
    AgainAtDoubleScale();
}

TEST_F(PropertyDialogsTest, TheSpaceLimitIsTakenInWholeBlocks)
{
    const struct
    {
        int typed;
        bool noLimit;
        std::int64_t expected;
    } cases[] = {{10, false, 12}, {0, false, -1}, {16, false, 16}, {20, true, -1}};
    for (const auto &c : cases) {
        TMaxDirSizeDlg dialog;
        dialog.SetStep(4);
        dialog.SetValue(c.typed);
        // Both ways out, OK and the no-limit button, must end exec with Accepted; only Value tells
        // them apart. With 20 typed, the no-limit button still gives -1.
        OnNextDialog([&](QWidget &) {
            if (c.noLimit)
                dialog.NoLimitBtn().click();
            else
                dialog.accept();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.Value(), c.expected) << c.typed;
        // The spin box cannot show -1, so it stands at 0 when there is no limit. For 10 typed it
        // must show the rounded 12 as well.
        EXPECT_EQ(dialog.MaxDirSize().value(), std::max<std::int64_t>(c.expected, 0)) << c.typed;
    }
    TMaxDirSizeDlg dialog;
    dialog.SetStep(4);
    dialog.SetValue(8);
    dialog.MaxDirSize().stepBy(1);
    EXPECT_EQ(dialog.MaxDirSize().value(), 12) << "the spinner steps by the block size";
    dialog.SetValue(-5);
    EXPECT_EQ(dialog.MaxDirSize().value(), 0) << "never below 0";
    // Shown without exec, so the picture can be taken directly, with no queued step to close the
    // dialog.
    dialog.show();
    Picture(dialog, QStringLiteral("MaxDirSizeDlg"));
    AgainAtDoubleScale();
}

TEST_F(PropertyDialogsTest, GoingToADirectoryRemembersTheOneLeft)
{
    QString path;
    {
        // The block destroys this dialog before the next one is made, so the entry the second one
        // lists must have been kept outside the dialog.
        TGotoDirDlg dialog(0);
        OnNextDialog([&](QWidget &) {
            // Focus may be reported for the combo box or for the line edit inside it; either lets
            // the user type at once.
            EXPECT_TRUE(dialog.focusWidget() == &dialog.EdPath() ||
                        dialog.focusWidget() == dialog.EdPath().lineEdit());
            dialog.EdPath().setEditText(QStringLiteral("DATA:SHARED"));
            dialog.accept();
        });
        EXPECT_TRUE(dialog.Execute(QStringLiteral("SYS:PUBLIC"), path));
        EXPECT_EQ(path, "DATA:SHARED");
    }
    TGotoDirDlg dialog(0);
    EXPECT_EQ(dialog.EdPath().count(), 1);
    EXPECT_EQ(dialog.EdPath().itemText(0), "SYS:PUBLIC") << "the directory left, not the typed";
    EXPECT_EQ(dialog.EdPath().currentText(), "SYS:PUBLIC");
    OnNextDialog([&](QWidget &) {
        dialog.EdPath().setEditText(QStringLiteral("SYS:SYSTEM"));
        dialog.reject();
    });
    EXPECT_FALSE(dialog.Execute(QStringLiteral("DATA:SHARED"), path));
    // path still held DATA:SHARED from the first run, so a cancelled Execute must empty it rather
    // than leave it alone.
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(dialog.EdPath().count(), 1) << "Cancel adds nothing";
    OnNextDialog([&](QWidget &) {
        dialog.EdPath().setEditText(QStringLiteral("SYS:ETC"));
        dialog.accept();
    });
    EXPECT_TRUE(dialog.Execute(QStringLiteral("DATA:SHARED"), path));
    EXPECT_EQ(path, "SYS:ETC");
    // The directory left last comes first and the older one moves down. SYS:ETC, the one gone to,
    // is not entered.
    EXPECT_EQ(dialog.EdPath().itemText(0), "DATA:SHARED");
    EXPECT_EQ(dialog.EdPath().itemText(1), "SYS:PUBLIC");

    dialog.EdPath().setEditText(QStringLiteral("SYS:PUBLIC\\"));
    dialog.show();
    Picture(dialog, QStringLiteral("GotoDirDlg"));
    AgainAtDoubleScale();
}

} // namespace
