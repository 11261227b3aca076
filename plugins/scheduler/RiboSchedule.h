#pragma once
// The texts of the scheduler's event list: the readable schedule of an event and its run-time
// and status columns. Pure functions; any thread may call them.

#include "nwclient/RiboFile.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ribo {

// The schedule as the "Scheduled" column shows it ("At  9:05 every day starting 01/03/1999");
// dates in the locale's short date format. A stored date that does not exist is named in
// InvalidDates ("Invalid date: %d-%d-%d") and shown as empty text.
QString DescribeSchedule(const nwc::ribo::EventRecord &Record, const QLocale &Locale,
                         QStringList *InvalidDates = nullptr);

// "Invalid" for status 18; else the next run in the locale's short date-time format; "Unknown"
// when its year is 0.
QString NextRunText(const nwc::ribo::EventRecord &Record, const QLocale &Locale,
                    QStringList *InvalidDates = nullptr);
// The last run; "Never" when its year is 0.
QString LastRunText(const nwc::ribo::EventRecord &Record, const QLocale &Locale,
                    QStringList *InvalidDates = nullptr);
// "Invalid" for status 18; "Expired" when bit 1 is set; else empty.
QString StatusText(const nwc::ribo::EventRecord &Record);

// The day a month-day mask names: its lowest set bit's position plus one; 1 for a mask of 0.
int MonthDayOfMask(std::uint32_t Mask);

} // namespace ribo
