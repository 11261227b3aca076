/*
 * Lets the user enter or change a scheduled event and writes the result back into its record.
 * LoadEventForm turns the record into plain form values, SetForm puts them into the controls, Form
 * reads them back and StoreEventForm encodes them; these conversions and IsEventValid touch no
 * control themselves. While the user edits, the change handlers keep the until time and the
 * duration in step and let IsEventValid decide whether the Schedule button is enabled. The record
 * stays untouched until the dialog is accepted.
 */
#include "plugins/scheduler/uEventDlg.h"

#include "nw/uDir.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/MessageBox.h"
#include "plugins/scheduler/RiboSchedule.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace ribo {

namespace {

using nwc::ribo::EventRecord;

constexpr int MinutesPerDay = 24 * 60;
constexpr int CommandHistoryLength = 10;

// Seconds are dropped: 9:05:59 gives 545, the same as 9:05:00.
int MinuteOfDay(const QTime &Time)
{
    return Time.hour() * 60 + Time.minute();
}

// The minute must lie between 0 and 1439, or the resulting time is invalid. 545 gives 9:05.
QTime TimeOfMinute(int Minute)
{
    return QTime(Minute / 60, Minute % 60);
}

// The longest each month can be: a day that fits February of a leap year may be scheduled.
constexpr std::array<int, 12> LongestMonth = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

// An until time earlier than the start belongs to the next day: 23:00 to 1:30 is 1440 - 1380 + 90
// = 150 minutes. Equal times give 0, not a whole day, so the result stays between 0 and 1439.
int DurationMinutes(const QTime &Start, const QTime &Until)
{
    const int start = MinuteOfDay(Start);
    const int until = MinuteOfDay(Until);
    return until >= start ? until - start : MinutesPerDay - start + until;
}

// The inverse of DurationMinutes for durations below 24 hours. The remainder wraps past midnight:
// 23:00 plus 2 hours 30 is minute 1530, which becomes 90, or 1:30.
QTime UntilOfDuration(const QTime &Start, int Hours, int Minutes)
{
    return TimeOfMinute((MinuteOfDay(Start) + Hours * 60 + Minutes) % MinutesPerDay);
}

// Brings a record's values into the ranges the controls accept, without changing the record.
// InvalidDates may be null; otherwise a message is appended for each date or time that does not
// exist, and a usable value takes its place in the form.
TEventForm LoadEventForm(const EventRecord &Record, const QDateTime &Now, QStringList *InvalidDates)
{
    // The numbers are written raw, since a date that does not exist cannot go through a date
    // format: 29 February 2001 reads 2001-2-29.
    auto noteInvalid = [InvalidDates](std::uint32_t year, int month, int day) {
        if (InvalidDates)
            InvalidDates->append(
                QString::asprintf("Invalid date: %d-%d-%d", int(year), month, day));
    };
    TEventForm form;
    const nwc::ribo::DateTime8 start = Record.start();
    if (const std::optional<QDateTime> value = nwc::ribo::fromDateTime8(start)) {
        form.StartDate = value->date();
        form.StartTime = value->time();
    } else {
        // Date and time are decoded as one value, so a bad date also replaces the time; both then
        // come from Now, cut to the minute.
        noteInvalid(start.year, start.month, start.day);
        form.StartDate = Now.date();
        form.StartTime = TimeOfMinute(MinuteOfDay(Now.time()));
    }
    const nwc::ribo::Date6 end = Record.endDate();
    // The year alone decides: year 0 means no end date, whatever month and day hold.
    // StoreEventForm keeps to the same rule.
    form.HasEndDate = end.year != 0;
    if (form.HasEndDate) {
        if (const std::optional<QDate> value = nwc::ribo::fromDate6(end)) {
            form.EndDate = *value;
        } else {
            noteInvalid(end.year, end.month, end.day);
            form.EndDate = Now.date();
        }
    }
    form.Description = nw::OemToAnsiStr(Record.description());
    form.Command = nw::OemToAnsiStr(Record.command());
    // The kind also serves as the index into the type list and the sheets, so a number beyond the
    // last kind is shown as daily.
    form.Kind =
        Record.kind() <= nwc::ribo::KindOnce ? int(Record.kind()) : int(nwc::ribo::KindDaily);
    // The limits are those of the spin boxes: a stored 0 is shown as 1, and 5000 as 999.
    const int every = int(std::clamp<std::uint32_t>(Record.every(), 1, 999));
    // The values of the other kinds keep the form's initial settings, because the record holds one
    // interval for whichever kind it has.
    switch (form.Kind) {
    case nwc::ribo::KindDaily:
        form.EveryDays = every;
        break;
    case nwc::ribo::KindWeekly:
        form.EveryWeek = every;
        // Bit 0 is Sunday, the first item of the weekday list; a mask of 0x22 ticks Monday and
        // Friday.
        for (std::size_t i = 0; i < form.WeekDays.size(); ++i)
            form.WeekDays[i] = (Record.weekdayMask() & (1U << i)) != 0;
        break;
    case nwc::ribo::KindMonthly:
        // The cap keeps the day within the range of the day spin box.
        form.EveryMonthDay = std::min(MonthDayOfMask(Record.monthDayMask()), 31);
        // Bit 0 is January, the first item of the month list.
        for (std::size_t i = 0; i < form.Months.size(); ++i)
            form.Months[i] = (Record.monthMask() & (1U << i)) != 0;
        break;
    default:
        break;
    }
    // The until time begins equal to the start, so it is already usable when the event does not
    // repeat or its stored until time turns out to be invalid.
    form.UntilTime = form.StartTime;
    form.Repeat = Record.repeatMarker() != 0;
    if (form.Repeat) {
        const std::uint8_t flags = Record.repeatFlags();
        const std::uint32_t interval = Record.repeatInterval();
        // An interval of no whole hours is shown in minutes whatever its flag says, so that
        // saving the event again keeps it.
        form.RepeatHours = (flags & nwc::ribo::RepeatInMinutes) == 0 && interval % 60 == 0;
        // The record counts in minutes. An interval of 120 without the minutes flag shows as 2
        // hours, while 90 shows as 90 minutes; the clamp then fits the number to the spin box.
        form.RepeatEvery =
            int(std::clamp<std::uint32_t>(form.RepeatHours ? interval / 60 : interval, 1, 999));
        form.UntilByTime = (flags & nwc::ribo::RepeatUntilTime) != 0;
        const nwc::ribo::UntilTime until = Record.until();
        if (const std::optional<QTime> value = nwc::ribo::fromUntilTime(until)) {
            form.UntilTime = *value;
        } else if (InvalidDates) {
            // The until time stays at the start time in this case, which makes the duration below
            // 0.
            InvalidDates->append(
                QString::asprintf("Invalid time: %d:%.2d", until.hour, until.minute));
        }
        // The record holds no duration, so it is worked out even when the event ends by time; both
        // ways of entering the end then start out in agreement. From 8:00 to 17:30 is 570 minutes,
        // shown as 9 hours and 30 minutes.
        const int minutes = DurationMinutes(form.StartTime, form.UntilTime);
        form.DurationHours = minutes / 60;
        form.DurationMins = minutes % 60;
    }
    return form;
}

// Writes the form into an existing record, so whatever is not set here keeps its old value. The
// form should have passed IsEventValid first, as EditEvent ensures through accept.
void StoreEventForm(const TEventForm &Form, EventRecord &Record)
{
    // The run times belong to the schedule as it was before the edit, so they are emptied together
    // with the expired mark.
    Record.setNextRun({});
    Record.setLastRun({});
    // Just the expired bit is cleared; the other status bits survive the edit.
    Record.setStatus(Record.status() & ~nwc::ribo::StatusExpired);
    Record.setStart(nwc::ribo::toDateTime8(Form.StartDate, Form.StartTime));
    if (Form.HasEndDate) {
        Record.setEndDate(nwc::ribo::toDate6(Form.EndDate));
    } else {
        // Only the year says "no end date"; the month and day stay as they were.
        Record.setU32(nwc::ribo::EndDateOffset, 0);
    }
    Record.setDescription(nw::AnsiToOemStr(Form.Description));
    Record.setCommand(nw::AnsiToOemStr(Form.Command));
    if (Form.Repeat) {
        std::uint8_t flags = 0;
        // Any interval repeats: the marker is not the interval's low byte, which is 0 for 256.
        Record.setRepeatMarker(1);
        if (Form.RepeatHours) {
            // The interval is stored in minutes in either unit: 2 hours become 120. The missing
            // minutes flag is what lets LoadEventForm show hours again.
            Record.setRepeatInterval(std::uint32_t(Form.RepeatEvery) * 60);
        } else {
            flags |= nwc::ribo::RepeatInMinutes;
            Record.setRepeatInterval(std::uint32_t(Form.RepeatEvery));
        }
        // The record keeps an end time, not a duration, so 1 hour 30 from 9:05 is stored as 10:35.
        // The RepeatUntilTime flag remembers which of the two the user chose.
        QTime until = Form.UntilTime;
        if (Form.UntilByTime)
            flags |= nwc::ribo::RepeatUntilTime;
        else
            until = UntilOfDuration(Form.StartTime, Form.DurationHours, Form.DurationMins);
        Record.setUntil(nwc::ribo::toUntilTime(until));
        Record.setRepeatFlags(flags);
    } else {
        // The marker alone turns repetition off; interval, until time and flags stay in the record
        // unread by LoadEventForm.
        Record.setRepeatMarker(0);
    }
    Record.setKind(std::uint8_t(Form.Kind));
    // The masks start with all bits set, and a kind replaces just the masks it uses. A daily event
    // therefore carries no restriction to certain weekdays, months or days.
    std::uint8_t weekdays = 0xFF;
    std::uint16_t months = 0xFFFF;
    std::uint32_t monthDays = 0xFFFFFFFFU;
    switch (Form.Kind) {
    case nwc::ribo::KindDaily:
        Record.setEvery(std::uint32_t(Form.EveryDays));
        break;
    case nwc::ribo::KindWeekly:
        Record.setEvery(std::uint32_t(Form.EveryWeek));
        weekdays = 0;
        for (std::size_t i = 0; i < Form.WeekDays.size(); ++i)
            if (Form.WeekDays[i])
                weekdays |= std::uint8_t(1U << i);
        break;
    case nwc::ribo::KindMonthly:
        months = 0;
        for (std::size_t i = 0; i < Form.Months.size(); ++i)
            if (Form.Months[i])
                months |= std::uint16_t(1U << i);
        // One bit stands for the day: day 5 gives 1 << 4, or 0x10. The clamp keeps the shift
        // between 0 and 30 even if the form holds a day outside the month.
        monthDays = 1U << (std::clamp(Form.EveryMonthDay, 1, 31) - 1);
        break;
    default:
        // A one-time event has no interval, so a value left from an earlier kind is wiped.
        Record.setEvery(0);
        break;
    }
    // Written after the switch for whichever kind was chosen, so that no mask of a previous kind
    // stays behind.
    Record.setWeekdayMask(weekdays);
    Record.setMonthMask(months);
    Record.setMonthDayMask(monthDays);
}

// Says whether the form may be saved. The clock is passed in, so the same form can be valid now
// and invalid a minute later; this is why accept asks again. A daily event needs no more than the
// texts and a possible end date.
bool IsEventValid(const TEventForm &Form, const QDateTime &Now)
{
    if (Form.Description.isEmpty() || Form.Command.isEmpty())
        return false;
    // The end date is a whole day: an event may still end today.
    if (Form.HasEndDate && (Form.EndDate < Now.date() || Form.EndDate < Form.StartDate))
        return false;
    switch (Form.Kind) {
    case nwc::ribo::KindWeekly:
        // A weekly event without a ticked day would have no day to run on.
        return std::any_of(Form.WeekDays.cbegin(), Form.WeekDays.cend(), [](bool d) { return d; });
    case nwc::ribo::KindMonthly: {
        // The longest ticked month decides, so the day need not exist in each of them: 31 passes
        // for January and February, but not for February and April, where the longest is 30. With
        // no month ticked the limit stays 0 and the day, at least 1, is refused.
        int longest = 0;
        for (std::size_t i = 0; i < Form.Months.size(); ++i)
            if (Form.Months[i])
                longest = std::max(longest, LongestMonth[i]);
        return Form.EveryMonthDay <= longest;
    }
    case nwc::ribo::KindOnce: {
        // Times are whole minutes: the current minute still counts as not past.
        const QDateTime start(Form.StartDate, Form.StartTime);
        // At 9:05:40 this is 9:05:00, so a start at 9:05 is still accepted.
        const QDateTime thisMinute(Now.date(), TimeOfMinute(MinuteOfDay(Now.time())));
        return start >= thisMinute;
    }
    default:
        return true;
    }
}

namespace {

// Builds a list whose items are ticked rather than selected, since the selectable flag is left
// out, and which begins with everything ticked. Items must be added before the sizes are taken,
// because the cell is measured from them.
QListWidget *NewCheckList(const QStringList &Items, QWidget *Parent)
{
    auto *list = new QListWidget(Parent);
    for (const QString &text : Items) {
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Two columns, filled top to bottom, all items in view.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each column as wide as the widest item, so that no name is cut.
    const int rows = int((Items.size() + 1) / 2);
    const QSize cell(list->sizeHintForColumn(0) + list->fontMetrics().averageCharWidth() * 3,
                     list->sizeHintForRow(0));
    list->setGridSize(cell);
    // The scroll bars are off, so the height must hold the rows and the frame on both sides; an
    // item outside it could not be scrolled to.
    list->setFixedHeight(rows * cell.height() + 2 * list->frameWidth() + 2);
    list->setMinimumWidth(2 * cell.width() + 2 * list->frameWidth() + 2);
    return list;
}

QSpinBox *NewSpin(int Minimum, int Maximum, QWidget *Parent)
{
    auto *spin = new QSpinBox(Parent);
    spin->setRange(Minimum, Maximum);
    spin->setValue(Minimum);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

// The list must have at least Count items, as item() returns null past the end. A changed state
// emits itemChanged, so SetForm blocks the list's signals around this call.
void SetChecks(QListWidget *List, const bool *Checked, int Count)
{
    for (int i = 0; i < Count; ++i)
        List->item(i)->setCheckState(Checked[i] ? Qt::Checked : Qt::Unchecked);
}

// Reads in the same order as SetChecks writes, so index 0 is Sunday or January again.
void GetChecks(const QListWidget *List, bool *Checked, int Count)
{
    for (int i = 0; i < Count; ++i)
        Checked[i] = List->item(i)->checkState() == Qt::Checked;
}

} // namespace

// Creates the controls, lays them out and names them, and connects the signals last, because the
// handlers read controls from all over the dialog. The form is still empty afterwards; LoadRecord
// fills it.
TEventDlg::TEventDlg(QWidget *Parent) : QDialog(Parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    EdEventDesc = new QLineEdit(this);
    EdEventDesc->setToolTip(tr("Description of the event"));
    EdEventDesc->setMaxLength(int(nwc::ribo::MaxDescriptionLength));
    EdEventCommand = new nw::TOrvekComboBox(this);
    EdEventCommand->SetHistoryLen(CommandHistoryLength);
    EdEventCommand->lineEdit()->setMaxLength(int(nwc::ribo::MaxCommandLength));
    EdEventCommand->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Times are kept to the minute: the pickers show hours and minutes only.
    QString timeFormat = QLocale().timeFormat(QLocale::ShortFormat);
    // Cuts the seconds with the separator before them: "HH:mm:ss" becomes "HH:mm", and an AM/PM
    // mark behind them stays.
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]s+")));
    StartTime = new QTimeEdit(this);
    StartTime->setDisplayFormat(timeFormat);
    StartDate = new QDateEdit(this);
    StartDate->setCalendarPopup(true);
    CB_EndDate = new QCheckBox(tr("&End Date"), this);
    EndDate = new QDateEdit(this);
    EndDate->setCalendarPopup(true);
    // Shown once the end date box is ticked.
    EndDate->setVisible(false);
    TaskTypeCombo = new QComboBox(this);
    // The order must match the numbers of the kinds and of the sheets below: the index is stored
    // as the record's kind and also picks the sheet.
    TaskTypeCombo->addItems({tr("Daily"), tr("Weekly"), tr("Monthly"), tr("One time only")});

    auto *texts = new QGridLayout;
    auto *descLabel = new QLabel(tr("Event:"), this);
    descLabel->setBuddy(EdEventDesc);
    texts->addWidget(descLabel, 0, 0);
    texts->addWidget(EdEventDesc, 0, 1);
    auto *commandLabel = new QLabel(tr("Server Console Command:"), this);
    commandLabel->setBuddy(EdEventCommand);
    texts->addWidget(commandLabel, 1, 0);
    texts->addWidget(EdEventCommand, 1, 1);
    texts->setColumnStretch(1, 1);
    auto *top = new QGridLayout;
    auto *timeLabel = new QLabel(tr("Start &time:"), this);
    timeLabel->setBuddy(StartTime);
    top->addWidget(timeLabel, 0, 0);
    top->addWidget(StartTime, 0, 1);
    auto *dateLabel = new QLabel(tr("Start &date:"), this);
    dateLabel->setBuddy(StartDate);
    top->addWidget(dateLabel, 0, 2);
    top->addWidget(StartDate, 0, 3);
    auto *taskLabel = new QLabel(tr("Schedule task:"), this);
    taskLabel->setBuddy(TaskTypeCombo);
    top->addWidget(taskLabel, 1, 0);
    top->addWidget(TaskTypeCombo, 1, 1);
    top->addWidget(CB_EndDate, 1, 2);
    top->addWidget(EndDate, 1, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    // One sheet per kind of schedule.
    Pages = new QStackedWidget(this);
    // A sheet: its number's label, the spin and its unit on one row, then a captioned check
    // list when the kind has one.
    const auto sheet = [](QWidget *Sheet, const QString &Caption, QSpinBox *Spin,
                          const QString &Unit, const QString &ListCaption, QListWidget *List) {
        auto *column = new QVBoxLayout(Sheet);
        column->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(Caption, Sheet);
        // The buddy makes the caption's shortcut key move the focus to the spin box.
        label->setBuddy(Spin);
        row->addWidget(label);
        row->addWidget(Spin);
        if (!Unit.isEmpty())
            row->addWidget(new QLabel(Unit, Sheet));
        row->addStretch();
        column->addLayout(row);
        if (List) {
            auto *listLabel = new QLabel(ListCaption, Sheet);
            listLabel->setBuddy(List);
            column->addWidget(listLabel);
            column->addWidget(List);
        }
        column->addStretch();
    };
    auto *daily = new QWidget(Pages);
    EveryDays = NewSpin(1, 999, daily);
    sheet(daily, tr("&Every"), EveryDays, tr("days"), {}, nullptr);
    auto *weekly = new QWidget(Pages);
    EveryWeek = NewSpin(1, 999, weekly);
    // Sunday comes first because the item index is the bit number in the weekday mask.
    WeekDaysList = NewCheckList({tr("Sunday"), tr("Monday"), tr("Tuesday"), tr("Wednesday"),
                                 tr("Thursday"), tr("Friday"), tr("Saturday")},
                                weekly);
    sheet(weekly, tr("&Every"), EveryWeek, tr("weeks"), tr("Select the day(s) of the week below:"),
          WeekDaysList);
    auto *monthly = new QWidget(Pages);
    EveryMonthDay = NewSpin(1, 31, monthly);
    QStringList months;
    // January comes first, as bit 0 of the month mask. The names are taken from the English locale
    // whatever the user's own.
    for (int m = 1; m <= 12; ++m)
        months.append(QLocale(QLocale::English).standaloneMonthName(m));
    MonthList = NewCheckList(months, monthly);
    sheet(monthly, tr("&Day"), EveryMonthDay, {}, tr("Of the month(s):"), MonthList);
    // A one-time event has nothing to set here, but it still needs a sheet so that the sheet
    // numbers keep matching the kinds.
    auto *once = new QWidget(Pages);
    Pages->addWidget(daily);
    Pages->addWidget(weekly);
    Pages->addWidget(monthly);
    Pages->addWidget(once);
    auto *sheetBox = new QGroupBox(this);
    auto *sheetLayout = new QVBoxLayout(sheetBox);
    sheetLayout->addWidget(Pages);

    // The repetition within the day.
    CB_RepeatTask = new QCheckBox(tr("Repeat task "), this);
    auto *repeatBox = new QGroupBox(this);
    RT_Every = NewSpin(1, 999, repeatBox);
    RT_EveryCombo = new QComboBox(repeatBox);
    RT_EveryCombo->addItems({tr("Minutes"), tr("Hours")});
    RB_Time = new QRadioButton(tr("&Time:"), repeatBox);
    // The two radio buttons share a parent, so Qt unchecks one when the other is checked.
    RB_Time->setChecked(true);
    RT_UntilTime = new QTimeEdit(repeatBox);
    RT_UntilTime->setDisplayFormat(timeFormat);
    RB_Duration = new QRadioButton(tr("&Duration:"), repeatBox);
    // Together with the minutes this reaches 23:59, the longest span DurationMinutes can return.
    RT_Hours = NewSpin(0, 23, repeatBox);
    RT_Mins = NewSpin(0, 59, repeatBox);
    FRepeatEveryLabel = new QLabel(tr("E&very:"), repeatBox);
    FRepeatEveryLabel->setBuddy(RT_Every);
    FUntilLabel = new QLabel(tr("Until:"), repeatBox);
    FHoursLabel = new QLabel(tr("hour(s)"), repeatBox);
    FMinsLabel = new QLabel(tr("minute(s)"), repeatBox);
    {
        auto *grid = new QGridLayout(repeatBox);
        grid->addWidget(CB_RepeatTask, 0, 0, 1, 6);
        grid->addWidget(FRepeatEveryLabel, 1, 0);
        auto *every = new QHBoxLayout;
        every->addWidget(RT_Every);
        every->addWidget(RT_EveryCombo);
        every->addStretch();
        grid->addLayout(every, 1, 1, 1, 5);
        grid->addWidget(FUntilLabel, 2, 0);
        grid->addWidget(RB_Time, 2, 1);
        grid->addWidget(RT_UntilTime, 2, 2, 1, 2);
        grid->addWidget(RB_Duration, 3, 1);
        grid->addWidget(RT_Hours, 3, 2);
        grid->addWidget(FHoursLabel, 3, 3);
        grid->addWidget(RT_Mins, 3, 4);
        grid->addWidget(FMinsLabel, 3, 5);
        grid->setColumnStretch(6, 1);
    }

    OkBtn = new QPushButton(tr("Schedule"), this);
    OkBtn->setDefault(true);
    // Stays disabled until UpdateScheduleButton finds the input valid.
    OkBtn->setEnabled(false);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(OkBtn, QDialogButtonBox::AcceptRole);
    buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);

    auto *main = new QVBoxLayout(this);
    main->addLayout(texts);
    main->addLayout(top);
    main->addWidget(sheetBox);
    main->addWidget(repeatBox);
    main->addStretch();
    main->addWidget(buttons);

    // The controls by their names, for the help and for tests.
    const std::pair<QWidget *, const char *> names[] = {{EdEventDesc, "EdEventDesc"},
                                                        {EdEventCommand, "EdEventCommand"},
                                                        {StartTime, "StartTime"},
                                                        {StartDate, "StartDate"},
                                                        {CB_EndDate, "CB_EndDate"},
                                                        {EndDate, "EndDate"},
                                                        {TaskTypeCombo, "TaskTypeCombo"},
                                                        {Pages, "Pages"},
                                                        {EveryDays, "EveryDays"},
                                                        {EveryWeek, "EveryWeek"},
                                                        {WeekDaysList, "WeekDaysList"},
                                                        {EveryMonthDay, "EveryMonthDay"},
                                                        {MonthList, "MonthList"},
                                                        {CB_RepeatTask, "CB_RepeatTask"},
                                                        {RT_Every, "RT_Every"},
                                                        {RT_EveryCombo, "RT_EveryCombo"},
                                                        {RB_Time, "RB_Time"},
                                                        {RT_UntilTime, "RT_UntilTime"},
                                                        {RB_Duration, "RB_Duration"},
                                                        {RT_Hours, "RT_Hours"},
                                                        {RT_Mins, "RT_Mins"},
                                                        {OkBtn, "OkBtn"},
                                                        {CancelBtn, "CancelBtn"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    // Called directly, since nothing is connected yet: with repetition off, its controls start
    // disabled.
    UpdateRepeatControls();

    // accept is virtual, so this reaches TEventDlg::accept and its second check although the base
    // class is named.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(TaskTypeCombo, &QComboBox::currentIndexChanged, this, [this](int Index) {
        Pages->setCurrentIndex(Index);
        UpdateScheduleButton();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so SetForm and UpdateScheduleButton
    // can change the box without coming through here. Ticking it proposes today, which is too
    // early for an event that starts later; the button then stays disabled until the date is
    // moved.
    connect(CB_EndDate, &QCheckBox::clicked, this, [this](bool Checked) {
        EndDate->setVisible(Checked);
        if (Checked)
            EndDate->setDate(FNow().date());
        // Needed even after setDate, which emits nothing when the date is already today, and also
        // when the box is unticked.
        Changed();
    });
    connect(EdEventDesc, &QLineEdit::textChanged, this, &TEventDlg::Changed);
    connect(EdEventCommand, &QComboBox::currentTextChanged, this, &TEventDlg::Changed);
    connect(StartDate, &QDateEdit::dateChanged, this, &TEventDlg::Changed);
    connect(StartTime, &QTimeEdit::timeChanged, this, &TEventDlg::Changed);
    connect(EndDate, &QDateEdit::dateChanged, this, &TEventDlg::Changed);
    connect(WeekDaysList, &QListWidget::itemChanged, this, &TEventDlg::Changed);
    // This and the next three have no bearing on the repetition, so they skip Changed and go
    // straight to the button.
    connect(EveryMonthDay, &QSpinBox::valueChanged, this, &TEventDlg::UpdateScheduleButton);
    connect(MonthList, &QListWidget::itemChanged, this, &TEventDlg::UpdateScheduleButton);
    connect(EveryDays, &QSpinBox::valueChanged, this, &TEventDlg::UpdateScheduleButton);
    connect(EveryWeek, &QSpinBox::valueChanged, this, &TEventDlg::UpdateScheduleButton);
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(CB_RepeatTask), static_cast<QAbstractButton *>(RB_Time),
          static_cast<QAbstractButton *>(RB_Duration)})
        connect(button, &QAbstractButton::clicked, this, &TEventDlg::UpdateRepeatControls);
    // The duration and the until time follow each other; both handlers block the signals of what
    // they set, or they would call one another.
    connect(RT_Hours, &QSpinBox::valueChanged, this, &TEventDlg::DurationChanged);
    connect(RT_Mins, &QSpinBox::valueChanged, this, &TEventDlg::DurationChanged);
    connect(RT_UntilTime, &QTimeEdit::timeChanged, this, &TEventDlg::UntilChanged);

    resize(361, 429);
}

TEventDlg::~TEventDlg() = default;

// Runs the dialog modally. On cancel it returns false and leaves Record as it was; on acceptance
// Record holds the new schedule, with its run times emptied by StoreEventForm.
bool TEventDlg::EditEvent(EventRecord &Record, const QString &Caption)
{
    LoadRecord(Record, Caption);
    if (exec() != QDialog::Accepted)
        return false;
    StoreEventForm(Form(), Record);
    return true;
}

// The button was enabled by a check made at the last change, and the clock has moved since. When
// the second check fails, the base class is not called, so the dialog stays open with the input
// kept.
void TEventDlg::accept()
{
    if (IsEventValid(Form(), FNow())) {
        QDialog::accept();
        return;
    }
    // Only time can have made valid input invalid: a one-time start or an end date passed.
    UpdateScheduleButton();
    // The kind tells which date ran out, since a one-time event has no end date.
    const bool once = TaskTypeCombo->currentIndex() == nwc::ribo::KindOnce;
    platform::showMessage(platform::MessageKind::Warning,
                          once ? tr("The start time has passed while the event was entered: a "
                                    "one-time event must start now or later.")
                               : tr("The end date has passed while the event was entered: it "
                                    "must not lie before today."));
}

// The warning about invalid dates comes up before the dialog itself, because EditEvent calls this
// ahead of exec. The form shown afterwards already holds the replacement values.
void TEventDlg::LoadRecord(const EventRecord &Record, const QString &Caption)
{
    setWindowTitle(Caption);
    QStringList invalid;
    const TEventForm form = LoadEventForm(Record, FNow(), &invalid);
    if (!invalid.isEmpty())
        platform::showMessage(platform::MessageKind::Warning, invalid.join(u'\n'));
    SetForm(form);
}

// Reads the controls of hidden sheets and disabled fields as well; Kind, HasEndDate, Repeat and
// UntilByTime tell the reader of the form which values count.
TEventForm TEventDlg::Form() const
{
    TEventForm form;
    form.Description = EdEventDesc->text();
    form.Command = EdEventCommand->currentText();
    form.StartDate = StartDate->date();
    // A picker may hold seconds that it does not display, so they are cut here to keep comparisons
    // at whole minutes.
    form.StartTime = TimeOfMinute(MinuteOfDay(StartTime->time()));
    form.HasEndDate = CB_EndDate->isChecked();
    form.EndDate = EndDate->date();
    form.Kind = TaskTypeCombo->currentIndex();
    form.EveryDays = EveryDays->value();
    form.EveryWeek = EveryWeek->value();
    GetChecks(WeekDaysList, form.WeekDays.data(), int(form.WeekDays.size()));
    form.EveryMonthDay = EveryMonthDay->value();
    GetChecks(MonthList, form.Months.data(), int(form.Months.size()));
    form.Repeat = CB_RepeatTask->isChecked();
    form.RepeatEvery = RT_Every->value();
    form.RepeatHours = RT_EveryCombo->currentIndex() == 1;
    form.UntilByTime = RB_Time->isChecked();
    form.UntilTime = TimeOfMinute(MinuteOfDay(RT_UntilTime->time()));
    form.DurationHours = RT_Hours->value();
    form.DurationMins = RT_Mins->value();
    return form;
}

void TEventDlg::SetForm(const TEventForm &Form)
{
    {
        // The values are set as a whole: the handlers must not mend one from another half set.
        const QSignalBlocker blockers[] = {
            QSignalBlocker(EdEventDesc),   QSignalBlocker(EdEventCommand),
            QSignalBlocker(StartDate),     QSignalBlocker(StartTime),
            QSignalBlocker(EndDate),       QSignalBlocker(TaskTypeCombo),
            QSignalBlocker(EveryDays),     QSignalBlocker(EveryWeek),
            QSignalBlocker(WeekDaysList),  QSignalBlocker(EveryMonthDay),
            QSignalBlocker(MonthList),     QSignalBlocker(RT_Every),
            QSignalBlocker(RT_EveryCombo), QSignalBlocker(RT_UntilTime),
            QSignalBlocker(RT_Hours),      QSignalBlocker(RT_Mins)};
        // The end date box, the repeat box and the radio buttons need no blocker above, as the
        // dialog listens to their clicked signal, which setting them from code does not emit.
        EdEventDesc->setText(Form.Description);
        EdEventCommand->setEditText(Form.Command);
        StartDate->setDate(Form.StartDate);
        StartTime->setTime(Form.StartTime);
        CB_EndDate->setChecked(Form.HasEndDate);
        EndDate->setVisible(Form.HasEndDate);
        // A record without an end date leaves the form's date invalid; the hidden picker then
        // keeps its own date.
        if (Form.EndDate.isValid())
            EndDate->setDate(Form.EndDate);
        TaskTypeCombo->setCurrentIndex(Form.Kind);
        // Set by hand, because the handler that would switch the sheet is blocked.
        Pages->setCurrentIndex(Form.Kind);
        EveryDays->setValue(Form.EveryDays);
        EveryWeek->setValue(Form.EveryWeek);
        SetChecks(WeekDaysList, Form.WeekDays.data(), int(Form.WeekDays.size()));
        EveryMonthDay->setValue(Form.EveryMonthDay);
        SetChecks(MonthList, Form.Months.data(), int(Form.Months.size()));
        CB_RepeatTask->setChecked(Form.Repeat);
        RT_Every->setValue(Form.RepeatEvery);
        RT_EveryCombo->setCurrentIndex(Form.RepeatHours ? 1 : 0);
        RB_Time->setChecked(Form.UntilByTime);
        RB_Duration->setChecked(!Form.UntilByTime);
        RT_UntilTime->setTime(Form.UntilTime);
        RT_Hours->setValue(Form.DurationHours);
        RT_Mins->setValue(Form.DurationMins);
    }
    // Does what the blocked handlers could not, now that the values are complete and the blockers
    // are gone.
    UpdateRepeatControls();
    UpdateScheduleButton();
}

// Call this after a change that may affect validity. It reads the clock anew each time, so the
// result also depends on when it is called.
void TEventDlg::UpdateScheduleButton()
{
    const bool once = TaskTypeCombo->currentIndex() == nwc::ribo::KindOnce;
    CB_EndDate->setEnabled(!once);
    // A one-time event takes no end date, so a ticked box is cleared and its picker hidden. This
    // must come before the check below, which would otherwise still judge that date.
    if (once && CB_EndDate->isChecked()) {
        CB_EndDate->setChecked(false);
        EndDate->setVisible(false);
    }
    OkBtn->setEnabled(IsEventValid(Form(), FNow()));
}

// The chosen radio button says which value stays fixed. If the start moves from 9:00 to 10:00, a
// duration of 2 hours moves the until time from 11:00 to 12:00, whereas a fixed until time of
// 11:00 shortens the duration to 1 hour.
void TEventDlg::Changed()
{
    if (CB_RepeatTask->isChecked()) {
        if (RB_Duration->isChecked())
            DurationChanged();
        else
            UntilChanged();
    }
    UpdateScheduleButton();
}

// Enables the fields of the chosen way to end the repetition and disables those of the other,
// which still shows the matching value.
void TEventDlg::UpdateRepeatControls()
{
    const bool repeat = CB_RepeatTask->isChecked();
    const bool byTime = RB_Time->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{FRepeatEveryLabel, RT_Every, RT_EveryCombo,
                                                       FUntilLabel, RB_Time, RB_Duration})
        w->setEnabled(repeat);
    RT_UntilTime->setEnabled(repeat && byTime);
    for (QWidget *w : std::initializer_list<QWidget *>{RT_Hours, FHoursLabel, RT_Mins, FMinsLabel})
        w->setEnabled(repeat && !byTime);
    // The start may have moved while repetition was off, when Changed leaves the until time alone,
    // so it is worked out again here.
    if (repeat && !byTime)
        DurationChanged();
}

// Wraps past midnight like UntilOfDuration: 2 hours from 23:00 show as 1:00. Without the blocker,
// setting the time would run UntilChanged in turn.
void TEventDlg::DurationChanged()
{
    const QSignalBlocker blocker(RT_UntilTime);
    RT_UntilTime->setTime(UntilOfDuration(StartTime->time(), RT_Hours->value(), RT_Mins->value()));
}

void TEventDlg::UntilChanged()
{
    const int minutes = DurationMinutes(StartTime->time(), RT_UntilTime->time());
    // Both must be blocked before either is set. With a start of 9:05 and an old duration of 1:30,
    // picking 11:05 sets the hours to 2 first; an unblocked handler would then combine them with
    // the old 30 minutes and move the until time to 11:35.
    const QSignalBlocker hours(RT_Hours);
    const QSignalBlocker mins(RT_Mins);
    RT_Hours->setValue(minutes / 60);
    RT_Mins->setValue(minutes % 60);
}

} // namespace ribo
