#pragma once
// The event dialog: the modal editor of one event record (description, console command, start,
// end date, kind of recurrence, repetition within the day), with "Schedule" enabled only while
// the input is consistent. What it decides lives in TEventForm, a plain value the dialog's
// controls mirror, so that loading, storing and the consistency check are tested without a
// display. Main thread only.

#include "nwclient/RiboFile.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtWidgets/QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace nw {
class TOrvekComboBox;
}

namespace ribo {

// The dialog's input as its controls hold it.
struct TEventForm
{
    QString Description;
    QString Command;
    QDate StartDate;
    QTime StartTime;
    bool HasEndDate = false;
    QDate EndDate;
    int Kind = nwc::ribo::KindDaily; // index of "Schedule task:"
    int EveryDays = 1;               // 1..999
    int EveryWeek = 1;               // 1..999
    std::array<bool, 7> WeekDays{true, true, true, true, true, true, true}; // Sunday first
    int EveryMonthDay = 1;                                                  // 1..31
    std::array<bool, 12> Months{true, true, true, true, true, true,
                                true, true, true, true, true, true};
    bool Repeat = false;
    int RepeatEvery = 1;      // 1..999
    bool RepeatHours = false; // "Hours" chosen, else "Minutes"
    bool UntilByTime = true;  // "&Time:" chosen, else "&Duration:"
    QTime UntilTime;
    int DurationHours = 0; // 0..23
    int DurationMins = 0;  // 0..59
};

// The form of a record (the loading rules). Dates that do not exist load as Now's date or
// time and are named in InvalidDates ("Invalid date: %d-%d-%d").
TEventForm LoadEventForm(const nwc::ribo::EventRecord &Record, const QDateTime &Now,
                         QStringList *InvalidDates = nullptr);
// Writes the form into Record (the storing rules), leaving what the form does not govern as
// it was. A repeating event's marker is 1, whatever its interval.
void StoreEventForm(const TEventForm &Form, nwc::ribo::EventRecord &Record);
// Whether "Schedule" may be pressed at Now.
bool IsEventValid(const TEventForm &Form, const QDateTime &Now);
// The window's length from its start to the until time, past midnight when earlier, in minutes.
int DurationMinutes(const QTime &Start, const QTime &Until);
// The until time a duration gives.
QTime UntilOfDuration(const QTime &Start, int Hours, int Minutes);

class TEventDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TEventDlg(QWidget *Parent);
    ~TEventDlg() override;

    // Loads Record, shows the dialog modally under Caption and on OK stores the controls into
    // Record and answers True; on Cancel answers False with Record unchanged.
    bool EditEvent(nwc::ribo::EventRecord &Record, const QString &Caption);

    // For tests: load without showing, read the controls back, the "Schedule" button, and the
    // clock the checks read (the workstation's by default).
    void LoadRecord(const nwc::ribo::EventRecord &Record, const QString &Caption);
    TEventForm Form() const;
    void SetForm(const TEventForm &Form);
    QPushButton *ScheduleButton() const { return OkBtn; }
    void SetClock(std::function<QDateTime()> Now) { FNow = std::move(Now); }

    // "Schedule": the input is checked again at this moment, since a time that was still to
    // come when it was entered may have passed while the dialog stood open.
    void accept() override;

private:
    // "Schedule" follows the consistency check; the End Date box is for repeating kinds only.
    void UpdateScheduleButton();
    // A change of the texts, the start, the end date or the days: the repeat window follows
    // the start, then the check runs.
    void Changed();
    // The repeat frame's controls enabled by the repeat box and the choice of window end.
    void UpdateRepeatControls();
    // The until time from the start and the duration, and the duration from the until time.
    void DurationChanged();
    void UntilChanged();

    QLineEdit *EdEventDesc = nullptr;
    nw::TOrvekComboBox *EdEventCommand = nullptr;
    QTimeEdit *StartTime = nullptr;
    QDateEdit *StartDate = nullptr;
    QCheckBox *CB_EndDate = nullptr;
    QDateEdit *EndDate = nullptr;
    QComboBox *TaskTypeCombo = nullptr;
    QStackedWidget *Pages = nullptr;
    QSpinBox *EveryDays = nullptr;
    QSpinBox *EveryWeek = nullptr;
    QListWidget *WeekDaysList = nullptr;
    QSpinBox *EveryMonthDay = nullptr;
    QListWidget *MonthList = nullptr;
    QCheckBox *CB_RepeatTask = nullptr;
    QSpinBox *RT_Every = nullptr;
    QComboBox *RT_EveryCombo = nullptr;
    QRadioButton *RB_Time = nullptr;
    QTimeEdit *RT_UntilTime = nullptr;
    QRadioButton *RB_Duration = nullptr;
    QSpinBox *RT_Hours = nullptr;
    QSpinBox *RT_Mins = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QLabel *FRepeatEveryLabel = nullptr;
    QLabel *FUntilLabel = nullptr;
    QLabel *FHoursLabel = nullptr;
    QLabel *FMinsLabel = nullptr;
    std::function<QDateTime()> FNow = [] { return QDateTime::currentDateTime(); };
};

} // namespace ribo
