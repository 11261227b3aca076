/*
 * Checks the event dialog in two layers: the free functions that judge, store and load a
 * TEventForm, and TEventDlg itself, driven through child controls found by object name. The
 * function tests run mostly as tables of small changes to one valid form or one filled record,
 * with the fixed time Now, so results do not depend on the day they run. The dialog tests start
 * from an event of tomorrow, since the dialog goes by the real date unless a test sets its clock.
 * Input for the modal EditEvent is queued on a zero timer before the call.
 */
#include "nw/Hook.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/MessageBox.h"
#include "plugins/scheduler/uEventDlg.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTimeEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace rf = nwc::ribo;
using ribo::TEventForm;

// A missing control is reported as a failure but does not end the test: the null pointer still
// goes back to the caller, so assert on it before using it.
template <class T> T *Control(const QWidget &Dlg, const char *Name)
{
    T *control = Dlg.findChild<T *>(QLatin1String(Name));
    if (!control)
        ADD_FAILURE() << "no control " << Name;
    return control;
}

// The 20 seconds matter: a start at 10:30 lies before this moment but in the same minute, which is
// how the cases below tell a minute comparison from an exact one.
const QDateTime Now(QDate(2026, 12, 14), QTime(10, 30, 20));

// A daily event that may be scheduled at Now, changed by each case.
TEventForm Valid(const std::function<void(TEventForm &)> &Change = {})
{
    TEventForm f;
    f.Description = QStringLiteral("Nightly");
    f.Command = QStringLiteral("LOAD BACKUP");
    f.StartDate = Now.date();
    f.StartTime = QTime(22, 0);
    // Until equal to the start gives a window of 0 minutes; cases that repeat set their own end.
    f.UntilTime = f.StartTime;
    // The change runs last, so it can override any field set above; an empty function means the
    // plain daily event.
    if (Change)
        Change(f);
    return f;
}

// Makes the form monthly with exactly the given months set. Months count from 1, the array from 0,
// so February is element 1; an empty list leaves no month at all.
void OnlyMonths(TEventForm &f, std::initializer_list<int> Months)
{
    f.Kind = rf::KindMonthly;
    f.Months.fill(false);
    for (const int m : Months)
        f.Months[std::size_t(m - 1)] = true;
}

// Each row breaks or bends one rule of an otherwise valid form, so a wrong verdict points at that
// rule.
TEST(IsEventValid, TellsWhenScheduleMayBePressed)
{
    const struct
    {
        const char *name;
        std::function<void(TEventForm &)> change;
        bool valid;
    } cases[] = {
        {"daily", {}, true},
        {"no description", [](auto &f) { f.Description.clear(); }, false},
        {"no command", [](auto &f) { f.Command.clear(); }, false},
        {"day 30 of February only",
         [](auto &f) {
             // February has at most 29 days, so day 30 would never come in any year.
             OnlyMonths(f, {2});
             f.EveryMonthDay = 30;
         },
         false},
        {"day 30 of February and March",
         [](auto &f) {
             // One month long enough is sufficient: March has a day 30, even though February is
             // passed over.
             OnlyMonths(f, {2, 3});
             f.EveryMonthDay = 30;
         },
         true},
        {"day 29 of February",
         [](auto &f) {
             // Accepted although neither 2026 nor 2027 is a leap year: the day has to exist in
             // some year, not in the next one.
             OnlyMonths(f, {2});
             f.EveryMonthDay = 29;
         },
         true},
        {"day 31 of April, June, September, November",
         [](auto &f) {
             // All four months have 30 days, so none of them can ever reach day 31.
             OnlyMonths(f, {4, 6, 9, 11});
             f.EveryMonthDay = 31;
         },
         false},
        {"monthly without a month", [](auto &f) { OnlyMonths(f, {}); }, false},
        {"weekly without a day",
         [](auto &f) {
             f.Kind = rf::KindWeekly;
             f.WeekDays.fill(false);
         },
         false},
        {"weekly on Wednesday",
         [](auto &f) {
             f.Kind = rf::KindWeekly;
             f.WeekDays.fill(false);
             // Index 3 is Wednesday, so the week in this array begins with Sunday at index 0.
             f.WeekDays[3] = true;
         },
         true},
        {"once, a minute ago",
         [](auto &f) {
             f.Kind = rf::KindOnce;
             // One minute before the minute of Now, the nearest start that counts as passed.
             f.StartTime = QTime(10, 29);
         },
         false},
        {"once, this minute",
         [](auto &f) {
             f.Kind = rf::KindOnce;
             // 10:30:00 is 20 seconds before Now yet still allowed, so the seconds of the current
             // time must not take part in the comparison.
             f.StartTime = QTime(10, 30);
         },
         true},
        {"once, yesterday later in the day",
         [](auto &f) {
             f.Kind = rf::KindOnce;
             // The start time stays 22:00, later than the 10:30 of Now. A check of the time
             // without the date would let this through.
             f.StartDate = Now.date().addDays(-1);
         },
         false},
        {"ending today",
         [](auto &f) {
             f.HasEndDate = true;
             // The end date is inclusive: an event ending today can still run at 22:00 today.
             f.EndDate = Now.date();
         },
         true},
        {"ending yesterday",
         [](auto &f) {
             f.HasEndDate = true;
             // The start moves back as well, to 9 December, so that the end on the 13th does not
             // precede it and only the past end date can cause the refusal.
             f.StartDate = Now.date().addDays(-5);
             f.EndDate = Now.date().addDays(-1);
         },
         false},
        {"ending before the start",
         [](auto &f) {
             f.HasEndDate = true;
             // Start on 24 December, end on the 23rd: both lie ahead of Now, so only their order
             // is wrong.
             f.StartDate = Now.date().addDays(10);
             f.EndDate = Now.date().addDays(9);
         },
         false},
        {"an end date unchecked is not looked at",
         [](auto &f) { f.EndDate = Now.date().addDays(-100); }, true},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
    // tells which one it was.
    for (const auto &c : cases)
        EXPECT_EQ(ribo::IsEventValid(Valid(c.change), Now), c.valid) << c.name;
}

TEST(DurationAndUntil, TheWindowRunsPastMidnight)
{
    // An end earlier than the start belongs to the next day: 120 - 1320 = -1200 minutes, plus 1440
    // gives 240.
    EXPECT_EQ(ribo::DurationMinutes(QTime(22, 0), QTime(2, 0)), 4 * 60);
    EXPECT_EQ(ribo::DurationMinutes(QTime(8, 15), QTime(11, 45)), 3 * 60 + 30);
    // Equal times mean an empty window of 0 minutes, not a full day.
    EXPECT_EQ(ribo::DurationMinutes(QTime(8, 15), QTime(8, 15)), 0);
    EXPECT_EQ(ribo::UntilOfDuration(QTime(8, 15), 3, 30), QTime(11, 45));
    EXPECT_EQ(ribo::UntilOfDuration(QTime(22, 0), 4, 0), QTime(2, 0));
    // The longest duration wraps once: 1439 + 1439 = 2878 minutes, less 1440 leaves 1438, which is
    // 23:58.
    EXPECT_EQ(ribo::UntilOfDuration(QTime(23, 59), 23, 59), QTime(23, 58));
}

// A record with every field the form governs set apart from what a store writes.
rf::EventRecord Stored()
{
    rf::EventRecord r = rf::EventRecord::newRecord(Now);
    r.setDescription("Nightly");
    r.setCommand("LOAD BACKUP");
    r.setNextRun({2026, 12, 15, 22, 0});
    r.setLastRun({2026, 12, 13, 22, 0});
    // 18 is 16 + 2. The bit of value 2 is the expired one, which a store clears while leaving the
    // 16.
    r.setStatus(18);
    // Year 0 means no end date; the month and day are leftovers that let a test see whether a
    // store touches them.
    r.setEndDate({0, 7, 9});
    r.setRepeatInterval(77);
    r.setUntil({3, 4});
    r.setRepeatFlags(0x03);
    // A byte outside the form's reach, so that a store which rebuilds the record instead of
    // editing it is noticed.
    r.setU8(rf::ReservedOffset, 0x5A);
    return r;
}

TEST(StoreEventForm, WritesTheFormAndKeepsWhatItDoesNotGovern)
{
    const struct
    {
        const char *name;
        std::function<void(TEventForm &)> change;
        std::function<void(const rf::EventRecord &)> check;
    } cases[] = {
        {"run times cleared, expired bit of 18 cleared, start written",
         {},
         [](const rf::EventRecord &r) {
             // Both run times go back to all zeros, since the times worked out for the old
             // schedule no longer apply to the new one.
             EXPECT_EQ(r.nextRun(), rf::DateTime8{});
             EXPECT_EQ(r.lastRun(), rf::DateTime8{});
             EXPECT_EQ(r.status(), 16);
             EXPECT_EQ(r.start(), (rf::DateTime8{2026, 12, 14, 22, 0}));
             EXPECT_EQ(r.u8(rf::ReservedOffset), 0x5A);
             // This mark comes from newRecord and has to survive the store too.
             EXPECT_EQ(r.u32(rf::NewRecordMarkOffset), 0xFFFFFFFFU);
         }},
        {"no end date: only the year cleared; no repeat: interval, until, flags kept",
         {},
         [](const rf::EventRecord &r) {
             EXPECT_EQ(r.endDate(), (rf::Date6{0, 7, 9}));
             EXPECT_EQ(r.repeatMarker(), 0);
             // With the marker at 0 the other repeat fields have no effect, so they keep the 77,
             // 3:04 and flags of the record.
             EXPECT_EQ(r.repeatInterval(), 77u);
             EXPECT_EQ(r.until(), (rf::UntilTime{3, 4}));
             EXPECT_EQ(r.repeatFlags(), 0x03);
         }},
        {"an end date",
         [](auto &f) {
             f.HasEndDate = true;
             f.EndDate = QDate(2027, 1, 31);
         },
         [](const rf::EventRecord &r) {
             EXPECT_EQ(r.endDate(), (rf::Date6{2027, 1, 31}));
         }},
        {"every 2 hours until a time",
         [](auto &f) {
             f.Repeat = true;
             f.RepeatEvery = 2;
             f.RepeatHours = true;
             f.UntilTime = QTime(23, 30);
         },
         [](const rf::EventRecord &r) {
             EXPECT_EQ(r.repeatMarker(), 1);
             // The interval is stored in minutes whatever unit the form uses: 2 hours become 120.
             // Hours are told by the absence of RepeatInMinutes in the flags.
             EXPECT_EQ(r.repeatInterval(), 120u);
             EXPECT_EQ(r.repeatFlags(), rf::RepeatUntilTime);
             EXPECT_EQ(r.until(), (rf::UntilTime{23, 30}));
         }},
        {"every 256 minutes for a duration still repeats",
         [](auto &f) {
             f.Repeat = true;
             f.RepeatEvery = 256;
             f.UntilByTime = false;
             f.DurationHours = 4;
             f.DurationMins = 30;
         },
         [](const rf::EventRecord &r) {
             // 256 is 0x100, whose low byte is 0. A marker taken from the interval's low byte
             // would switch the repeat off, so it has to be a plain 1.
             EXPECT_EQ(r.repeatMarker(), 1);
             EXPECT_EQ(r.repeatInterval(), 256u);
             EXPECT_EQ(r.repeatFlags(), rf::RepeatInMinutes);
             // The record holds an end time even when the form holds a duration: 22:00 plus 4:30
             // passes midnight and gives 2:30.
             EXPECT_EQ(r.until(), (rf::UntilTime{2, 30}));
         }},
        {"daily", [](auto &f) { f.EveryDays = 3; },
         [](const rf::EventRecord &r) {
             EXPECT_EQ(r.kind(), rf::KindDaily);
             EXPECT_EQ(r.every(), 3u);
             // Masks that the chosen kind does not use are filled with ones, not left as they
             // were.
             EXPECT_EQ(r.weekdayMask(), 0xFF);
             EXPECT_EQ(r.monthMask(), 0xFFFF);
             EXPECT_EQ(r.monthDayMask(), 0xFFFFFFFFU);
         }},
        {"weekly",
         [](auto &f) {
             f.Kind = rf::KindWeekly;
             f.EveryWeek = 2;
             f.WeekDays = {false, true, false, false, false, true, false};
         },
         [](const rf::EventRecord &r) {
             EXPECT_EQ(r.every(), 2u);
             // Days 1 and 5 of the array set bits 1 and 5: 0x02 + 0x20 = 0x22.
             EXPECT_EQ(r.weekdayMask(), 0x22);
             EXPECT_EQ(r.monthMask(), 0xFFFF);
             EXPECT_EQ(r.monthDayMask(), 0xFFFFFFFFU);
         }},
        {"monthly: every N left",
         [](auto &f) {
             OnlyMonths(f, {1, 12});
             f.EveryMonthDay = 5;
         },
         [](const rf::EventRecord &r) {
             // Monthly events have no "every N", so the value that newRecord put there is kept.
             EXPECT_EQ(r.every(), 1u);
             EXPECT_EQ(r.weekdayMask(), 0xFF);
             // Month m sets bit m - 1: January gives 0x001 and December 0x800.
             EXPECT_EQ(r.monthMask(), 0x0801);
             // Day 5 is bit 4, the reverse of the "lowest bit plus one" rule by which a mask is
             // read.
             EXPECT_EQ(r.monthDayMask(), 1U << 4);
         }},
        {"once", [](auto &f) { f.Kind = rf::KindOnce; },
         [](const rf::EventRecord &r) {
             // Unlike a monthly event, a one-time event writes its interval, as 0.
             EXPECT_EQ(r.every(), 0u);
             EXPECT_EQ(r.weekdayMask(), 0xFF);
             EXPECT_EQ(r.monthMask(), 0xFFFF);
             EXPECT_EQ(r.monthDayMask(), 0xFFFFFFFFU);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row stores into a fresh record, so nothing one row wrote can help or spoil the
        // next.
        rf::EventRecord r = Stored();
        ribo::StoreEventForm(Valid(c.change), r);
        c.check(r);
    }
}

TEST(LoadEventForm, LoadThenStoreGivesTheRecordBack)
{
    const struct
    {
        const char *name;
        std::function<void(rf::EventRecord &)> change;
    } cases[] = {
        {"daily, no end date with month and day bytes left", {}},
        {"weekly",
         [](auto &r) {
             r.setKind(rf::KindWeekly);
             r.setEvery(3);
             // 0x41 is bits 0 and 6, the two ends of the week, where an index off by one would
             // show.
             r.setWeekdayMask(0x41);
         }},
        {"monthly with an every N the form does not show",
         [](auto &r) {
             r.setKind(rf::KindMonthly);
             // The form has no place for this 7 when the event is monthly, so it survives only
             // because the store leaves the field alone.
             r.setEvery(7);
             r.setMonthDayMask(1U << 30);
             // Bits 0, 1, 5 and 8 stand for January, February, June and September; bit 30 above is
             // day 31.
             r.setMonthMask(0x0123);
             r.setWeekdayMask(0xFF);
         }},
        {"repeating every 90 minutes until 23:00",
         [](auto &r) {
             r.setRepeatMarker(1);
             r.setRepeatInterval(90);
             r.setRepeatFlags(rf::RepeatInMinutes | rf::RepeatUntilTime);
             r.setUntil({23, 0});
         }},
        {"repeating every 3 hours for a duration",
         [](auto &r) {
             r.setRepeatMarker(1);
             r.setRepeatInterval(180);
             r.setRepeatFlags(0);
             // Loading turns this end time into a duration from the start, and storing adds it
             // back, so both directions have to agree to the minute, past midnight too.
             r.setUntil({1, 15});
         }},
        {"an end date",
         [](auto &r) {
             r.setEndDate({2027, 2, 28});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rf::EventRecord r = Stored();
        // A store clears the run times and the expired bit and fills the weekday mask of a daily
        // event. The record must already be in that state, or the byte comparison below would fail
        // for changes that are intended.
        r.setNextRun({});
        r.setLastRun({});
        r.setStatus(16);
        r.setWeekdayMask(0xFF);
        if (c.change)
            c.change(r);
        QStringList invalid;
        const TEventForm form = ribo::LoadEventForm(r, Now, &invalid);
        EXPECT_TRUE(invalid.isEmpty());
        // The form is stored over a copy of the record, not over an empty one, because fields the
        // form does not carry have to come from there.
        rf::EventRecord stored = r;
        ribo::StoreEventForm(form, stored);
        // Hex text makes a failure show which bytes differ.
        EXPECT_EQ(stored.toBytes().toHex().toStdString(), r.toBytes().toHex().toStdString());
    }
}

TEST(LoadEventForm, DatesThatDoNotExistAreNamedAndLoadAsNow)
{
    rf::EventRecord r = rf::EventRecord::newRecord(Now);
    // 2001 is no leap year, and April, in the end date below, has 30 days; both dates are well
    // formed but do not exist.
    r.setStart({2001, 2, 29, 9, 5});
    r.setEndDate({2002, 4, 31});
    QStringList invalid;
    const TEventForm form = ribo::LoadEventForm(r, Now, &invalid);
    // The start is named before the end date, and the numbers are not padded with zeros.
    EXPECT_EQ(invalid, QStringList({"Invalid date: 2001-2-29", "Invalid date: 2002-4-31"}));
    EXPECT_EQ(form.StartDate, Now.date());
    // The stored 9:05 is dropped together with its bad date: the whole start becomes Now, cut to
    // the minute.
    EXPECT_EQ(form.StartTime, QTime(10, 30));
    // A nonzero year still means that there is an end date, even if the date itself had to be
    // replaced.
    EXPECT_TRUE(form.HasEndDate);
    EXPECT_EQ(form.EndDate, Now.date());
}

// A new event, starting tomorrow so that every kind may be scheduled.
rf::EventRecord NewEvent()
{
    rf::EventRecord r =
        rf::EventRecord::newRecord(QDateTime(QDate::currentDate().addDays(1), QTime(9, 5)));
    r.setDescription("Nightly backup");
    r.setCommand("LOAD BACKUP /ALL");
    return r;
}

TEST(TEventDlg, ControlsFollowTheRules)
{
    ribo::TEventDlg dlg(nullptr);
    QPushButton *schedule = dlg.ScheduleButton();
    EXPECT_FALSE(schedule->isEnabled()) << "disabled at start";
    auto *endBox = Control<QCheckBox>(dlg, "CB_EndDate");

    dlg.LoadRecord(NewEvent(), QStringLiteral("Create new event"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Create new event"));
    EXPECT_TRUE(schedule->isEnabled());

    // The texts fit their fields.
    auto *desc = Control<QLineEdit>(dlg, "EdEventDesc");
    ASSERT_NE(desc, nullptr);
    // One less than the 80 bytes of the record's field, which leaves room for the closing zero.
    // The command's limit below follows the same rule.
    EXPECT_EQ(desc->maxLength(), 79);
    auto *command = Control<nw::TOrvekComboBox>(dlg, "EdEventCommand");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->lineEdit()->maxLength(), 254);
    EXPECT_EQ(command->HistoryLen(), 10);

    desc->clear();
    EXPECT_FALSE(schedule->isEnabled());
    desc->setText(QStringLiteral("Again"));
    EXPECT_TRUE(schedule->isEnabled());

    // "One time only" clears and disables the End Date box.
    ASSERT_NE(endBox, nullptr);
    ASSERT_EQ(endBox->text(), QStringLiteral("&End Date"));
    auto *endDate = Control<QDateEdit>(dlg, "EndDate");
    // isHidden is asked rather than isVisible, because the dialog is never shown here and
    // isVisible would be false for its children in any case.
    EXPECT_TRUE(endDate->isHidden());
    endBox->click();
    EXPECT_FALSE(endDate->isHidden());
    EXPECT_TRUE(dlg.Form().HasEndDate);
    EXPECT_EQ(dlg.Form().EndDate, QDate::currentDate());
    endBox->click();
    EXPECT_TRUE(endDate->isHidden());
    // Leaves the box checked, so that choosing "One time only" has something to clear.
    endBox->click();
    auto *kind = Control<QComboBox>(dlg, "TaskTypeCombo");
    ASSERT_EQ(kind->count(), 4);
    // The list's positions are the record's kind values, so the order of its entries must not
    // change.
    kind->setCurrentIndex(rf::KindOnce);
    EXPECT_FALSE(endBox->isEnabled());
    EXPECT_FALSE(endBox->isChecked());
    kind->setCurrentIndex(rf::KindDaily);
    EXPECT_TRUE(endBox->isEnabled());

    // Weekly without a day cannot be scheduled.
    TEventForm form = dlg.Form();
    form.Kind = rf::KindWeekly;
    form.WeekDays.fill(false);
    // Setting the form from code has to update the button just as typing does.
    dlg.SetForm(form);
    EXPECT_FALSE(schedule->isEnabled());
}

TEST(TEventDlg, EditEventStoresOnScheduleOnly)
{
    for (const bool schedule : {true, false}) {
        SCOPED_TRACE(schedule ? "Schedule" : "Cancel");
        ribo::TEventDlg dlg(nullptr);
        rf::EventRecord r = NewEvent();
        // A next run that a store would clear, so that both outcomes can be told apart by this
        // field as well.
        r.setNextRun({2026, 12, 15, 9, 5});
        const rf::EventRecord before = r;
        // EditEvent blocks in its own event loop, so the input is queued before the call and runs
        // once that loop is turning.
        QTimer::singleShot(0, [&dlg, schedule] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
            Control<QLineEdit>(dlg, "EdEventDesc")->setText(QStringLiteral("Renamed"));
            Control<QPushButton>(dlg, schedule ? "OkBtn" : "CancelBtn")->click();
        });
        EXPECT_EQ(dlg.EditEvent(r, QStringLiteral("Reschedule event")), schedule);
        if (schedule) {
            EXPECT_EQ(r.description(), QByteArray("Renamed"));
            EXPECT_EQ(r.nextRun(), rf::DateTime8{});
        } else {
            // The description was changed in the dialog before Cancel, so an equal record shows
            // that edits stay in the dialog until Schedule.
            EXPECT_EQ(r, before);
        }
    }
}

// "Schedule" was enabled when the input last changed; a one-time start that has passed since,
// while the dialog stood open, is refused with a message and the dialog stays, so that no
// event is saved that would never run.
TEST(TEventDlg, AStartThatPassedWhileTheDialogStoodOpenIsRefused)
{
    QStringList told;
    const nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [&told](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            // Collects the text and answers at once; a real message box would wait for a user.
            told << Text;
            return platform::MessageAnswer::Ok;
        }};
    QDateTime now = Now;
    ribo::TEventDlg dlg(nullptr);
    // The clock reads the local variable by reference, so assigning to it later moves the dialog's
    // time.
    dlg.SetClock([&now] { return now; });
    rf::EventRecord r = NewEvent();
    QTimer::singleShot(0, [&] {
        TEventForm form = dlg.Form();
        form.Kind = rf::KindOnce;
        form.StartDate = Now.date();
        form.StartTime = QTime(10, 30); // the minute now begun
        dlg.SetForm(form);
        ASSERT_TRUE(dlg.ScheduleButton()->isEnabled());
        // Now 10:31:20. No input has changed, so the button is still enabled from the earlier
        // check, and only the click itself can notice that 10:30 has passed.
        now = Now.addSecs(60);
        dlg.ScheduleButton()->click();
        EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        // The refusal also brings the button up to date with the new time.
        EXPECT_FALSE(dlg.ScheduleButton()->isEnabled());
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QStringLiteral("start time has passed")))
            << told[0].toStdString();
        // 10:31 is the minute that has just begun on the moved clock, hence allowed; this second
        // click ends the modal loop.
        form.StartTime = QTime(10, 31);
        dlg.SetForm(form);
        dlg.ScheduleButton()->click();
    });
    ASSERT_TRUE(dlg.EditEvent(r, QStringLiteral("Create new event")));
    EXPECT_EQ(r.start(), (rf::DateTime8{2026, 12, 14, 10, 31}));
    EXPECT_EQ(told.size(), 1);
}

TEST(TEventDlg, TheRepeatWindowFollowsTheStartAndTheDuration)
{
    ribo::TEventDlg dlg(nullptr);
    dlg.LoadRecord(NewEvent(), QStringLiteral("Reschedule event"));
    auto *byTime = Control<QRadioButton>(dlg, "RB_Time");
    auto *byDuration = Control<QRadioButton>(dlg, "RB_Duration");
    ASSERT_TRUE(byTime && byDuration);
    EXPECT_FALSE(byTime->isEnabled()) << "the repeat frame starts disabled";

    auto *repeat = Control<QCheckBox>(dlg, "CB_RepeatTask");
    ASSERT_EQ(repeat->text(), QStringLiteral("Repeat task "));
    repeat->click();
    EXPECT_TRUE(byTime->isEnabled());

    TEventForm form = dlg.Form();
    form.StartTime = QTime(22, 0);
    form.UntilTime = QTime(23, 0);
    form.Repeat = true;
    dlg.SetForm(form);
    auto *until = Control<QTimeEdit>(dlg, "RT_UntilTime");
    until->setTime(QTime(2, 0));
    // Changing the end time recomputes the duration: from 22:00 to 2:00 is 4 hours across
    // midnight.
    EXPECT_EQ(dlg.Form().DurationHours, 4);
    EXPECT_EQ(dlg.Form().DurationMins, 0);

    byDuration->click();
    // In duration mode the end time is a result, not an input, so its field is locked.
    EXPECT_FALSE(until->isEnabled());
    Control<QTimeEdit>(dlg, "StartTime")->setTime(QTime(8, 15));
    auto *hours = Control<QSpinBox>(dlg, "RT_Hours");
    auto *mins = Control<QSpinBox>(dlg, "RT_Mins");
    hours->setValue(3);
    mins->setValue(30);
    // The end follows both the new start and the duration: 8:15 plus 3:30 is 11:45.
    EXPECT_EQ(until->time(), QTime(11, 45));

    rf::EventRecord r = NewEvent();
    ribo::StoreEventForm(dlg.Form(), r);
    EXPECT_EQ(r.until(), (rf::UntilTime{11, 45}));
    // The end time is stored in both modes; the missing RepeatUntilTime flag is what says that the
    // user gave a duration.
    EXPECT_EQ(r.repeatFlags(), rf::RepeatInMinutes);
}

TEST(TEventDlg, Pictures)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("-200") : QString();
    {
        ribo::TEventDlg dlg(nullptr);
        dlg.LoadRecord(NewEvent(), QStringLiteral("Create new event"));
        dlg.show();
        // The window must be on screen before it is captured, or the picture could lack its
        // contents.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_FALSE(testsupport::saveScreenshot(dlg, "EventDlg-daily" + suffix).isEmpty());
    }
    {
        ribo::TEventDlg dlg(nullptr);
        rf::EventRecord r = NewEvent();
        r.setKind(rf::KindWeekly);
        r.setEvery(2);
        r.setWeekdayMask(0x22);
        // Keeps tomorrow's date and changes only the time, so the event can still be scheduled.
        // With the end at 17:30 the window lasts 9 hours 30 minutes.
        r.setStart({r.start().year, r.start().month, r.start().day, 8, 0});
        r.setRepeatMarker(1);
        r.setRepeatInterval(90);
        r.setRepeatFlags(rf::RepeatInMinutes);
        r.setUntil({17, 30});
        dlg.LoadRecord(r, QStringLiteral("Reschedule event"));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_FALSE(testsupport::saveScreenshot(dlg, "EventDlg-weekly-repeat" + suffix).isEmpty());
    }
    {
        // The tallest sheet.
        ribo::TEventDlg dlg(nullptr);
        rf::EventRecord r = NewEvent();
        r.setKind(rf::KindMonthly);
        r.setMonthDayMask(1U << 14);
        // January, March, May, July, October and December, with day 15 from the mask above.
        r.setMonthMask(0x0A55);
        dlg.LoadRecord(r, QStringLiteral("Reschedule event"));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_FALSE(testsupport::saveScreenshot(dlg, "EventDlg-monthly" + suffix).isEmpty());
    }
    // Only the run at normal scale starts the one at double scale; without this condition the
    // second run would start another in turn.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

// An interval of no whole hours is kept in minutes whatever its flag says, so that saving the
// event again does not round it to hours.
TEST(LoadEventForm, AnIntervalOfNoWholeHoursKeepsItsMinutes)
{
    rf::EventRecord r = Stored();
    r.setRepeatMarker(1);
    r.setRepeatInterval(90);
    // No flag means hours, but 90 minutes are one and a half. Loaded as 1 hour, they would be
    // saved as 60.
    r.setRepeatFlags(0);
    r.setUntil({17, 30});
    const TEventForm form = ribo::LoadEventForm(r, Now);
    EXPECT_FALSE(form.RepeatHours);
    EXPECT_EQ(form.RepeatEvery, 90);
    ribo::StoreEventForm(form, r);
    EXPECT_EQ(r.repeatInterval(), 90U);
}
