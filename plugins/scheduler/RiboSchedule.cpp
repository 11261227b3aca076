/*
 * Turns an event record into the texts a user reads: its schedule as one sentence, its next and
 * last run, and its status. The schedule sentence is built left to right: the time part, then the
 * recurrence by kind, then the start and end dates. Dates go through two helpers that format them
 * with the caller's locale; one that does not convert leaves an empty text and adds a line to the
 * caller's optional list, so a bad record still gets a description. Nothing is kept between calls.
 */
#include "plugins/scheduler/RiboSchedule.h"

#include <QtCore/QCoreApplication>

namespace ribo {

namespace {

using nwc::ribo::EventRecord;

QString Text(const char *text)
{
    return QCoreApplication::translate("RiboSchedule", text);
}

void NoteInvalidDate(QStringList *InvalidDates, std::uint32_t Year, int Month, int Day)
{
    // A null list means the caller does not want the notes. Repeats are not filtered here, so the
    // same bad date can be added again on a later call.
    if (InvalidDates)
        InvalidDates->append(QString::asprintf("Invalid date: %d-%d-%d", int(Year), Month, Day));
}

QString DateText(const nwc::ribo::Date6 &Value, const QLocale &Locale, QStringList *InvalidDates)
{
    if (const std::optional<QDate> date = nwc::ribo::fromDate6(Value))
        return Locale.toString(*date, QLocale::ShortFormat);
    NoteInvalidDate(InvalidDates, Value.year, Value.month, Value.day);
    return {};
}

QString DateTimeText(const nwc::ribo::DateTime8 &Value, const QLocale &Locale,
                     QStringList *InvalidDates)
{
    if (const std::optional<QDateTime> dateTime = nwc::ribo::fromDateTime8(Value))
        return Locale.toString(*dateTime, QLocale::ShortFormat);
    NoteInvalidDate(InvalidDates, Value.year, Value.month, Value.day);
    return {};
}

// The names of the set bits of Mask, in bit order, joined by ",".
QString NamesOfBits(std::uint32_t Mask, const QStringList &Names)
{
    // Bit 0 is the first name: with the day names, 0x22 (bits 1 and 5) gives "Mon,Fri". Bits
    // beyond the last name are ignored.
    QStringList set;
    for (int i = 0; i < Names.size(); ++i)
        if (Mask & (1U << i))
            set.append(Names[i]);
    return set.join(u',');
}

QString TimePart(const EventRecord &Record)
{
    const nwc::ribo::DateTime8 start = Record.start();
    // A zero repeat marker means one run a day at the start time, so interval and until time are
    // not read.
    if (Record.repeatMarker() == 0)
        return QString::asprintf("At %2d:%.2d", start.hour, start.minute);
    const std::uint32_t interval = Record.repeatInterval();
    QString text = QStringLiteral("Every");
    // The interval is in minutes and is split into hours and a remainder: 90 gives 1 hours and 30
    // minutes, 120 only the hours, 45 only the minutes.
    if (interval >= 60) {
        text += QString::asprintf(" %2u hours", interval / 60);
        if (interval % 60 > 0)
            text += QStringLiteral(" and");
    }
    if (interval % 60 > 0)
        text += QString::asprintf(" %2u minutes", interval % 60);
    const nwc::ribo::UntilTime until = Record.until();
    text += QString::asprintf(" from %2d:%.2d to %2d:%.2d", start.hour, start.minute, until.hour,
                              until.minute);
    return text;
}

QString StartDateText(const EventRecord &Record, const QLocale &Locale, QStringList *InvalidDates)
{
    const nwc::ribo::DateTime8 start = Record.start();
    return DateText({start.year, start.month, start.day}, Locale, InvalidDates);
}

} // namespace

int MonthDayOfMask(std::uint32_t Mask)
{
    // Without this test an empty mask would keep the loop below running forever, as no set bit
    // ever reaches bit 0.
    if (Mask == 0)
        return 1;
    int day = 1;
    // The lowest set bit wins and bit 0 is day 1: 0x10 is shifted four times and gives 5.
    while ((Mask & 1U) == 0) {
        Mask >>= 1;
        ++day;
    }
    return day;
}

QString DescribeSchedule(const EventRecord &Record, const QLocale &Locale,
                         QStringList *InvalidDates)
{
    static const QStringList dayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const QStringList monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QString text = TimePart(Record);
    const std::uint32_t every = Record.every();
    switch (Record.kind()) {
    case nwc::ribo::KindDaily:
        text +=
            every == 1 ? QStringLiteral(" every day") : QString::asprintf(" every %u days", every);
        break;
    case nwc::ribo::KindWeekly: {
        const QString days = NamesOfBits(Record.weekdayMask(), dayNames);
        text += every == 1 ? QStringLiteral(" every %1").arg(days)
                           : QStringLiteral(" every %1 of every %2 weeks").arg(days).arg(every);
        break;
    }
    case nwc::ribo::KindMonthly:
        text += QString::asprintf(" on day %d of ", MonthDayOfMask(Record.monthDayMask()));
        // 0x0FFF has all twelve month bits set, so the list of names is replaced by one phrase.
        text += Record.monthMask() == 0x0FFF ? QStringLiteral("every month")
                                             : NamesOfBits(Record.monthMask(), monthNames);
        break;
    case nwc::ribo::KindOnce:
        // Returns early because a single run has no start or end of a period to add.
        return text + QStringLiteral(" on %1").arg(StartDateText(Record, Locale, InvalidDates));
    default:
        break;
    }
    text += QStringLiteral(" starting %1").arg(StartDateText(Record, Locale, InvalidDates));
    // Year 0 stands for no end date; it is tested before formatting so that an open-ended event is
    // not noted as having an invalid date.
    if (const nwc::ribo::Date6 end = Record.endDate(); end.year != 0)
        text += QStringLiteral(" and ending %1").arg(DateText(end, Locale, InvalidDates));
    return text;
}

QString NextRunText(const EventRecord &Record, const QLocale &Locale, QStringList *InvalidDates)
{
    // The status is asked before the date, so an invalid event shows no next run even if the
    // record holds one.
    if (Record.status() == nwc::ribo::StatusInvalid)
        return Text("Invalid");
    if (Record.nextRun().year == 0)
        return Text("Unknown");
    return DateTimeText(Record.nextRun(), Locale, InvalidDates);
}

QString LastRunText(const EventRecord &Record, const QLocale &Locale, QStringList *InvalidDates)
{
    if (Record.lastRun().year == 0)
        return Text("Never");
    return DateTimeText(Record.lastRun(), Locale, InvalidDates);
}

QString StatusText(const EventRecord &Record)
{
    // 18 has the expired bit set too: it is asked first.
    if (Record.status() == nwc::ribo::StatusInvalid)
        return Text("Invalid");
    if (Record.status() & nwc::ribo::StatusExpired)
        return Text("Expired");
    return {};
}

} // namespace ribo
