/*
 * Checks the exact text the schedule list shows for an event. Both tables work alike: Event builds
 * a daily record, the case's function changes it, and the text functions' results are compared
 * with literals. The British locale is passed in, so the expected dates do not depend on the
 * machine the tests run on.
 */
#include "plugins/scheduler/RiboSchedule.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

namespace rf = nwc::ribo;

// Short dates as dd/MM/yyyy.
const QLocale British(QLocale::English, QLocale::UnitedKingdom);

// A daily event at 9:05 every day from 1 March 1999, changed by each case.
rf::EventRecord Event(const std::function<void(rf::EventRecord &)> &Change = {})
{
    rf::EventRecord r = rf::EventRecord::newRecord(QDateTime(QDate(1999, 3, 1), QTime(9, 5)));
    // An empty std::function tests as false, so a case given as {} keeps the plain daily event.
    if (Change)
        Change(r);
    return r;
}

// Switches repetition on within the day. The repeat flags stay as newRecord left them, and 90
// minutes still reads as 1 hours and 30 minutes in the cases below.
void Repeat(rf::EventRecord &r, std::uint32_t Minutes, std::uint8_t UntilHour,
            std::uint8_t UntilMinute)
{
    r.setRepeatMarker(1);
    r.setRepeatInterval(Minutes);
    r.setUntil({UntilHour, UntilMinute});
}

TEST(DescribeSchedule, ReadsAsTheListShowsIt)
{
    const struct
    {
        const char *text;
        std::function<void(rf::EventRecord &)> change;
    } cases[] = {
        {"At  9:05 every day starting 01/03/1999", {}},
        {"At  9:05 every 3 days starting 01/03/1999", [](auto &r) { r.setEvery(3); }},
        {"At 23:00 every day starting 01/03/1999",
         [](auto &r) { r.setStart({1999, 3, 1, 23, 0}); }},
        {"Every  1 hours and 30 minutes from  8:00 to 17:30 every Mon,Fri of every 2 weeks "
         "starting 01/03/1999",
         [](auto &r) {
             r.setStart({1999, 3, 1, 8, 0});
             Repeat(r, 90, 17, 30);
             r.setKind(rf::KindWeekly);
             r.setEvery(2);
             // Bit 0 is Sunday, so 0x22, with bits 1 and 5 set, is Monday and Friday.
             r.setWeekdayMask(0x22);
         }},
        {"Every 45 minutes from  9:05 to 10:00 every day starting 01/03/1999",
         [](auto &r) { Repeat(r, 45, 10, 0); }},
        {"Every  1 hours from  9:05 to 10:00 every day starting 01/03/1999",
         [](auto &r) { Repeat(r, 60, 10, 0); }},
        {"Every  2 hours and  5 minutes from  9:05 to  0:00 every day starting 01/03/1999",
         [](auto &r) { Repeat(r, 125, 0, 0); }},
        {"At  9:05 every Sun,Mon,Tue,Wed,Thu,Fri,Sat starting 01/03/1999",
         [](auto &r) { r.setKind(rf::KindWeekly); }},
        {"At  9:05 on day 5 of every month starting 01/03/1999",
         [](auto &r) {
             r.setKind(rf::KindMonthly);
             // Bit 0 is day 1, so bit 4 is day 5.
             r.setMonthDayMask(1U << 4);
             // Twelve set bits cover the whole year, which reads as "every month" rather than as a
             // list of names.
             r.setMonthMask(0x0FFF);
         }},
        {"At  9:05 on day 1 of Jan,Jun,Dec starting 01/03/1999",
         [](auto &r) {
             r.setKind(rf::KindMonthly);
             // With no day bit set, the text falls back to day 1.
             r.setMonthDayMask(0);
             // 0x0821 has bits 0, 5 and 11 set: January, June and December.
             r.setMonthMask(0x0821);
         }},
        {"At  9:05 on 01/03/1999",
         [](auto &r) {
             r.setKind(rf::KindOnce);
             // A one-time event carrying an end date must still read without one.
             r.setEndDate({2000, 1, 1});
         }},
        {"At  9:05 every day starting 01/03/1999 and ending 31/12/2001",
         [](auto &r) { r.setEndDate({2001, 12, 31}); }},
        {"At  9:05 every day starting 01/03/1999",
         [](auto &r) { r.setEndDate({0, 12, 31}); }},
    };
    for (const auto &c : cases) {
        // A fresh list per case, so that a date reported by one case cannot fail the next.
        QStringList invalid;
        EXPECT_EQ(ribo::DescribeSchedule(Event(c.change), British, &invalid),
                  QString::fromLatin1(c.text));
        EXPECT_TRUE(invalid.isEmpty()) << c.text;
    }
}

TEST(DescribeSchedule, DatesThatDoNotExistAreNamedForTheCaller)
{
    QStringList invalid;
    const rf::EventRecord r = Event([](auto &e) {
        // 2001 is no leap year, so 29 February does not exist; the end date below fails through
        // its month 13.
        e.setStart({2001, 2, 29, 9, 5});
        e.setEndDate({2002, 13, 1});
    });
    // A date that cannot be shown leaves its place empty, hence the two spaces after "starting"
    // and the space at the end.
    EXPECT_EQ(ribo::DescribeSchedule(r, British, &invalid),
              QStringLiteral("At  9:05 every day starting  and ending "));
    EXPECT_EQ(invalid, QStringList({"Invalid date: 2001-2-29", "Invalid date: 2002-13-1"}));
}

TEST(ScheduleColumns, RunTimesAndStatus)
{
    const struct
    {
        const char *name;
        std::function<void(rf::EventRecord &)> change;
        const char *next;
        const char *last;
        const char *status;
    } cases[] = {
        {"never run", {}, "Unknown", "Never", ""},
        {"run",
         [](auto &r) {
             r.setNextRun({2026, 12, 15, 9, 5});
             r.setLastRun({2026, 12, 14, 9, 5});
         },
         "15/12/2026 09:05", "14/12/2026 09:05", ""},
        {"invalid: 18 is asked before its expired bit",
         [](auto &r) {
             r.setStatus(18);
             // A real next run is set too, to show that the invalid status takes precedence over
             // it.
             r.setNextRun({2026, 12, 15, 9, 5});
         },
         "Invalid", "Never", "Invalid"},
        {"expired", [](auto &r) { r.setStatus(rf::StatusExpired); }, "Unknown", "Never",
         "Expired"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const rf::EventRecord r = Event(c.change);
        EXPECT_EQ(ribo::NextRunText(r, British), QString::fromLatin1(c.next));
        EXPECT_EQ(ribo::LastRunText(r, British), QString::fromLatin1(c.last));
        EXPECT_EQ(ribo::StatusText(r), QString::fromLatin1(c.status));
    }
}

} // namespace
