// The server's event scheduler and its agent RIBO.NLM (ORVEK:RIBO): the two requests of the
// scheduler page, events run on the server's clock as it is stepped, their commands run as typed
// at the console, an event saved for the minute now begun, the log, the event file
// written back, a damaged file that changes nothing, the log keeping the lines of kept runs
// only, once, through rollbacks and kills, the tables of an older lab, and FS1's schedule in
// the default network.
#include "LabTestUtil.h"
#include "lab/agents/RiboAgent.h"
#include "lab/db/Schema.h"
#include "lab/network/Network.h"
#include "lab/server/Scheduler.h"
#include "lab/server/ServerTime.h"
#include "nwclient/Bytes.h"
#include "nwclient/NcpExtensions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace nwc::cc;
using labtest::OrvekServers;
using testsupport::LabWorld;
namespace ribo = nwc::ribo;
namespace scheduler = lab::server::scheduler;

namespace {

// Monday 12 March 2001, 08:00 on FS1's clock.
const QDateTime T0(QDate(2001, 3, 12), QTime(8, 0), Qt::UTC);

QDateTime at(int month, int day, int hour, int minute, int year = 2001)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

ribo::EventRecord event(const char *description, const QDateTime &start,
                        const char *command = "LOAD MONITOR")
{
    ribo::EventRecord e = ribo::EventRecord::newRecord(start);
    e.setDescription(description);
    e.setCommand(command);
    return e;
}

QByteArray eventFile(const QList<ribo::EventRecord> &records, std::uint32_t stamp = 0x2A6C4000,
                     std::uint8_t reservedFill = 0)
{
    ribo::FileHeader h;
    h.stamp = stamp;
    h.count = std::uint32_t(records.size());
    h.reserved.fill(reservedFill);
    return ribo::encodeEventFile(h, records);
}

// FS1 with RIBO.NLM in SYS:SYSTEM, its clock at T0, ADMIN logged in.
struct SchedulerWorld : OrvekServers
{
    SchedulerWorld()
    {
        lab().store().write([&](lab::db::Database &db) {
            lab::server::servertime::setWallTime(db, fs1(db), clock().now(), T0);
        });
        start = clock().now();
        moduleFile("FS1", lab::agents::RiboFileName);
        conn = as(Admin);
    }

    lab::server::servers::Server fs1(lab::db::Database &db)
    {
        return lab::server::servers::require(db, QStringLiteral("FS1"));
    }

    void writeEvents(const QByteArray &bytes) { file("FS1", "SYS:SYSTEM\\RIBO.DAT", bytes); }
    QByteArray eventFileOnDisk()
    {
        QFile f(volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM/RIBO.DAT"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList logLines()
    {
        QFile f(volumeFolder("FS1", "SYS") + QStringLiteral("/ETC/RIBO.LOG"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The times of the runs the log tells of, in its order.
    QStringList runs()
    {
        QStringList times;
        for (const QString &line : logLines())
            if (line.contains(QStringLiteral("\" started: ")))
                times.append(line.left(16));
        return times;
    }

    void load() { loadAtConsole("FS1", "RIBO"); }
    // The clock moved on until FS1's shows wall (and the lab caught up).
    void moveClock(const QDateTime &wall) { clock().set(start.addMSecs(T0.msecsTo(wall))); }
    void goTo(const QDateTime &wall)
    {
        moveClock(wall);
        lab().catchUp();
    }
    std::optional<scheduler::Held> held()
    {
        return lab().store().read(
            [&](lab::db::Database &db) { return scheduler::held(db, fs1(db)); });
    }

    nwc::Completion send(const QByteArray &request, QByteArray &reply)
    {
        nwc::NcpExtensionInfo info;
        const nwc::Completion rc = client().ncpExtensions().getExtensionInfoByName(
            conn, QByteArray(lab::agents::RiboExtension), info);
        if (rc != Success)
            return rc;
        return client().ncpExtensions().request(conn, info.id, request, 4, reply);
    }

    QDateTime start;
    nwc::ConnHandle conn = 0;
};

std::uint32_t stampOf(const QByteArray &file)
{
    const std::optional<ribo::FileHeader> h = ribo::parseHeader(file);
    return h ? h->stamp : 0;
}

TEST(LabSchedulerAgent, ReloadsOnRequestOneAndAnswersTheHeldStampOnRequestTwo)
{
    SchedulerWorld w;
    w.writeEvents(eventFile({event("Report", at(3, 12, 9, 0))}, 0x2A6C4000));
    w.load();
    QByteArray reply;
    ASSERT_EQ(w.send("\x02", reply), Success);
    // Scheduling the event changed its record, so the agent wrote the file with a stamp of
    // its own, and holds that.
    const std::uint32_t agentStamp = stampOf(w.eventFileOnDisk());
    EXPECT_NE(agentStamp, 0x2A6C4000u);
    EXPECT_EQ(reply, nwc::ByteWriter().u32(agentStamp).data());

    // The workstation saves; the agent holds what it read until told to reload.
    ribo::EventRecord second = event("Second", at(3, 12, 10, 0));
    scheduler::scheduleEvent(second, T0);
    ribo::EventRecord first = event("Report", at(3, 12, 9, 0));
    scheduler::scheduleEvent(first, T0);
    w.writeEvents(eventFile({first, second}, 0x2A6C4123));
    ASSERT_EQ(w.send("\x02", reply), Success);
    EXPECT_EQ(nwc::ByteReader(reply).u32(), agentStamp);
    EXPECT_EQ(w.held()->events.size(), 1);

    ASSERT_EQ(w.send("\x01", reply), Success);
    EXPECT_EQ(reply, QByteArray(4, '\0'));
    ASSERT_EQ(w.send("\x02", reply), Success);
    EXPECT_EQ(nwc::ByteReader(reply).u32(), 0x2A6C4123u) << "nothing to change: the file stands";
    EXPECT_EQ(w.held()->events.size(), 2);

    for (const QByteArray &bad :
         {QByteArray(), QByteArray("\x01\x00", 2), QByteArray("\x03"), QByteArray("\x00", 1)})
        EXPECT_EQ(w.send(bad, reply), InvalidParameter) << bad.toHex().toStdString();

    // Unloaded, the extension is gone and with it what the agent held.
    w.lab().unloadAtConsole("FS1", "RIBO");
    EXPECT_EQ(w.send("\x02", reply), NoSuchExtension);
    EXPECT_FALSE(w.held());
    w.load();
    ASSERT_EQ(w.send("\x02", reply), Success);
    EXPECT_EQ(w.held()->events.size(), 2) << "a new load reads the file afresh";
}

struct CatchUpCase
{
    const char *name;
    std::function<ribo::EventRecord()> make;
    QList<QDateTime> visits;
    QStringList runs; // "MM-dd-yyyy hh:mm"
    std::optional<QDateTime> next;
    std::uint8_t status;
};

TEST(LabSchedulerAgent, RunsEachKindOfScheduleAtItsTimesAsTheClockMoves)
{
    const CatchUpCase cases[] = {
        {"daily every 2 days",
         [] {
             ribo::EventRecord e = event("Daily", at(3, 12, 9, 0));
             e.setEvery(2);
             return e;
         },
         {at(3, 12, 9, 0), at(3, 13, 9, 0), at(3, 14, 9, 5)},
         {"03-12-2001 09:00", "03-14-2001 09:00"},
         at(3, 16, 9, 0),
         0},
        {"weekly Mon,Fri every 2 weeks from a Monday already past",
         [] {
             ribo::EventRecord e = event("Weekly", at(3, 12, 7, 30));
             e.setKind(ribo::KindWeekly);
             e.setEvery(2);
             e.setWeekdayMask(0x22);
             return e;
         },
         {at(3, 16, 8, 0), at(3, 19, 8, 0), at(3, 23, 8, 0), at(3, 26, 8, 0)},
         {"03-16-2001 07:30", "03-26-2001 07:30"},
         at(3, 30, 7, 30),
         0},
        {"monthly day 31 of Jan, Mar and Apr",
         [] {
             ribo::EventRecord e = event("Monthly", at(3, 12, 10, 0));
             e.setKind(ribo::KindMonthly);
             e.setMonthDayMask(1u << 30);
             e.setMonthMask(0x000D);
             return e;
         },
         {at(3, 31, 10, 0), at(4, 30, 10, 0)},
         {"03-31-2001 10:00"},
         at(1, 31, 10, 0, 2002),
         0},
        {"once",
         [] {
             ribo::EventRecord e = event("Once", at(3, 12, 12, 0));
             e.setKind(ribo::KindOnce);
             e.setEvery(0);
             return e;
         },
         {at(3, 12, 11, 59), at(3, 12, 12, 0), at(3, 13, 12, 0)},
         {"03-12-2001 12:00"},
         std::nullopt,
         ribo::StatusExpired},
        {"every 90 minutes from 22:00 to 01:00, past midnight",
         [] {
             ribo::EventRecord e = event("Night", at(3, 12, 22, 0));
             e.setRepeatMarker(1);
             e.setRepeatInterval(90);
             e.setUntil({1, 0});
             return e;
         },
         {at(3, 12, 22, 0), at(3, 12, 23, 30), at(3, 13, 1, 0), at(3, 13, 2, 30)},
         {"03-12-2001 22:00", "03-12-2001 23:30", "03-13-2001 01:00"},
         at(3, 13, 22, 0),
         0},
        {"daily until its end date",
         [] {
             ribo::EventRecord e = event("Ending", at(3, 10, 9, 0));
             e.setEndDate(ribo::toDate6(QDate(2001, 3, 13)));
             return e;
         },
         {at(3, 12, 9, 0), at(3, 13, 9, 0)},
         {"03-12-2001 09:00", "03-13-2001 09:00"},
         std::nullopt,
         ribo::StatusExpired},
        {"weekly without days",
         [] {
             ribo::EventRecord e = event("No days", at(3, 12, 9, 0));
             e.setKind(ribo::KindWeekly);
             e.setWeekdayMask(0x80);
             return e;
         },
         {at(3, 20, 9, 0)},
         {},
         std::nullopt,
         ribo::StatusInvalid},
        {"monthly day 30 of February only",
         [] {
             ribo::EventRecord e = event("No day", at(3, 12, 9, 0));
             e.setKind(ribo::KindMonthly);
             e.setMonthDayMask(1u << 29);
             e.setMonthMask(0x0002);
             return e;
         },
         {at(3, 20, 9, 0)},
         {},
         std::nullopt,
         ribo::StatusInvalid},
        {"no command",
         [] { return event("Empty", at(3, 12, 9, 0), ""); },
         {at(3, 20, 9, 0)},
         {},
         std::nullopt,
         ribo::StatusInvalid},
        {"unknown kind",
         [] {
             ribo::EventRecord e = event("Kind 4", at(3, 12, 9, 0));
             e.setKind(4);
             return e;
         },
         {at(3, 20, 9, 0)},
         {},
         std::nullopt,
         ribo::StatusInvalid},
        {"no valid start",
         [] {
             ribo::EventRecord e = event("Feb 30", at(3, 12, 9, 0));
             e.setStart({2001, 2, 30, 9, 0});
             return e;
         },
         {at(3, 20, 9, 0)},
         {},
         std::nullopt,
         ribo::StatusInvalid},
    };
    for (const CatchUpCase &c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerWorld w;
        w.writeEvents(eventFile({c.make()}));
        w.load();
        for (const QDateTime &visit : c.visits)
            w.goTo(visit);
        EXPECT_EQ(w.runs(), c.runs);
        const std::optional<scheduler::Held> held = w.held();
        ASSERT_TRUE(held);
        ASSERT_EQ(held->events.size(), 1);
        EXPECT_EQ(held->events.at(0).nextRun, c.next);
        const std::optional<ribo::EventFile> file = ribo::parseEventFile(w.eventFileOnDisk());
        ASSERT_TRUE(file);
        const ribo::EventRecord &r = file->records.at(0);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.nextRun(), c.next ? ribo::toDateTime8(*c.next) : ribo::DateTime8{});
        if (!c.runs.isEmpty()) {
            EXPECT_EQ(r.lastRun(), ribo::toDateTime8(QDateTime::fromString(
                                       c.runs.last(), QStringLiteral("MM-dd-yyyy hh:mm"))));
        }
    }
}

TEST(LabSchedulerAgent, RunsTheCommandAtTheConsoleAndLogsIt)
{
    SchedulerWorld w;
    w.writeEvents(
        eventFile({event("Backup", at(3, 12, 9, 30), "SET MAXIMUM SERVICE PROCESSES = 44")}));
    w.load();
    w.goTo(at(3, 12, 9, 29));
    EXPECT_TRUE(w.runs().isEmpty());
    w.goTo(at(3, 12, 9, 31));
    EXPECT_EQ(w.setValue("FS1", "MAXIMUM SERVICE PROCESSES"), QStringLiteral("44"));
    const QStringList log = w.logLines();
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.at(0), QStringLiteral("03-12-2001 08:00  Scheduler started: 1 events read from "
                                        "SYS:SYSTEM\\RIBO.DAT"));
    EXPECT_EQ(log.at(1), QStringLiteral("03-12-2001 09:30  Event \"Backup\" started: SET MAXIMUM "
                                        "SERVICE PROCESSES = 44"));
}

// A scheduled command runs as the operator would type it: whatever the console does with a
// typed line, it does with the event's, its answers and complaints shown after it.
TEST(LabSchedulerAgent, RunsEachCommandAsTypedAtTheConsole)
{
    SchedulerWorld w;
    const std::uint32_t station = w.station("FS1");
    const struct
    {
        const char *command;
        QStringList shown;
    } cases[] = {
        {"NAME", {"This is server FS1"}},
        {"VOLUMES", {"Mounted Volumes     Name Spaces     Flags"}},
        {"MODULES RIBO", {"RIBO.NLM", "  Nodewarden Event Scheduler"}},
        {"BROADCAST \"Please log out now\"", {}},
        {"FROB", {"Unknown command \"FROB\""}},
        {"SET MAXIMUM SERVICE PROCESSES = 44", {"Maximum Service Processes set to 44"}},
    };
    QList<ribo::EventRecord> events;
    for (const auto &c : cases)
        events.append(event(c.command, at(3, 12, 9, int(events.size())), c.command));
    w.writeEvents(eventFile(events));
    w.load();
    w.goTo(at(3, 12, 8, 59));
    const qsizetype before = w.consoleLines("FS1").size();
    w.goTo(at(3, 12, 9, 10));
    const QStringList shown = w.consoleLines("FS1").mid(before);
    qsizetype from = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const qsizetype echo =
            shown.indexOf(QStringLiteral("FS1:") + QLatin1String(c.command), from);
        ASSERT_GE(echo, 0) << shown.join(u'\n').toStdString();
        EXPECT_EQ(shown.mid(echo + 1, c.shown.size()), c.shown);
        from = echo + 1;
    }
    EXPECT_EQ(w.runs().size(), int(std::size(cases)));
    const QList<lab::server::stations::Message> sent = w.messages("FS1", station);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).text, QByteArray("Please log out now"));
    EXPECT_TRUE(sent.at(0).fromConsole);
}

// The event dialog takes the minute now begun as not past: an event the workstation saves for
// it runs at the reload that follows, even when a catch-up earlier in that minute had nothing
// of it; an event that ran in that minute does not run again, though the workstation saved it
// without that run. The same in a zone far from UTC, where a record's time read as local time
// would be hours off the server's.
class LabSchedulerZones : public ::testing::TestWithParam<const char *>
{
};

INSTANTIATE_TEST_SUITE_P(Zones, LabSchedulerZones, ::testing::Values("UTC", "Asia/Tokyo"));

TEST_P(LabSchedulerZones, AnEventSavedForTheMinuteNowBegunRunsAtTheReload)
{
    const labtest::ScopedZone zone(GetParam());
    SchedulerWorld w;
    const ribo::EventRecord daily = event("Daily", at(3, 12, 9, 30), "NAME");
    w.writeEvents(eventFile({daily}));
    w.load();
    w.goTo(at(3, 12, 9, 30));
    ASSERT_EQ(w.runs(), QStringList{QStringLiteral("03-12-2001 09:30")});

    w.moveClock(at(3, 12, 9, 30).addSecs(40));
    ribo::EventRecord now = event("Now", at(3, 12, 9, 30), "VOLUMES");
    now.setKind(ribo::KindOnce);
    now.setEvery(0);
    w.writeEvents(eventFile({daily, now}, 0x2A6C5000));
    QByteArray reply;
    ASSERT_EQ(w.send("\x01", reply), Success);

    EXPECT_EQ(w.runs(), QStringList({QStringLiteral("03-12-2001 09:30"),
                                     QStringLiteral("03-12-2001 09:30")}));
    EXPECT_EQ(w.logLines().filter(QStringLiteral("Event \"Now\" started: VOLUMES")).size(), 1);
    EXPECT_EQ(w.logLines().filter(QStringLiteral("Event \"Daily\" started")).size(), 1);
    const std::optional<ribo::EventFile> file = ribo::parseEventFile(w.eventFileOnDisk());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 2);
    EXPECT_EQ(file->records.at(0).lastRun(), ribo::toDateTime8(at(3, 12, 9, 30)));
    EXPECT_EQ(file->records.at(0).nextRun(), ribo::toDateTime8(at(3, 13, 9, 30)));
    EXPECT_EQ(file->records.at(1).lastRun(), ribo::toDateTime8(at(3, 12, 9, 30)));
    EXPECT_EQ(file->records.at(1).status(), ribo::StatusExpired);

    // A minute already over stays over: an event saved for it waits for its next time.
    w.goTo(at(3, 12, 9, 45));
    ribo::EventRecord missed = event("Missed", at(3, 12, 9, 44), "NAME");
    w.writeEvents(eventFile({missed}, 0x2A6C6000));
    w.moveClock(at(3, 12, 9, 45).addSecs(10));
    ASSERT_EQ(w.send("\x01", reply), Success);
    EXPECT_EQ(w.runs().size(), 2);
    EXPECT_EQ(w.held()->events.at(0).nextRun, at(3, 13, 9, 44));
}

// A lab left alone for days runs a repeating event once, not hundreds of times, and says how
// many runs it skipped (counted only so far).
TEST(LabSchedulerAgent, RunsAnEventThatMissedManyTimesOnceAndCountsWhatItSkipped)
{
    const struct
    {
        std::uint32_t interval;
        const char *told;
    } cases[] = {{5, "VOLUMES (864 missed runs skipped)"},
                 {1, "VOLUMES (over 1000 missed runs skipped)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        SchedulerWorld w;
        ribo::EventRecord e = event("Often", at(3, 12, 0, 0), "VOLUMES");
        e.setRepeatMarker(1);
        e.setRepeatInterval(c.interval);
        e.setUntil({23, 59});
        w.writeEvents(eventFile({e}));
        w.load();
        w.goTo(at(3, 15, 8, 0));
        EXPECT_EQ(w.runs(), QStringList{QStringLiteral("03-15-2001 08:00")});
        EXPECT_TRUE(w.logLines().last().endsWith(QLatin1String(c.told)))
            << w.logLines().last().toStdString();
        EXPECT_EQ(w.held()->events.at(0).nextRun, at(3, 15, 8, 0).addSecs(60 * c.interval));
        EXPECT_EQ(w.consoleLines("FS1").count(QStringLiteral("FS1:VOLUMES")), 1);
    }
}

// Edges of the rules that the catch-up cases do not reach.
TEST(LabSchedulerAgent, FindsTheNextRunAtTheEdgesOfItsRules)
{
    const struct
    {
        const char *name;
        std::function<void(ribo::EventRecord &)> set;
        QDateTime from;
        std::optional<QDateTime> next;
    } cases[] = {
        {"monthly without a day checked runs on the 1st",
         [](ribo::EventRecord &e) {
             e.setKind(ribo::KindMonthly);
             e.setMonthDayMask(0);
             e.setMonthMask(0x0FFF);
         },
         at(3, 12, 9, 0), at(4, 1, 9, 0)},
        {"day 29 of February waits for a leap year",
         [](ribo::EventRecord &e) {
             e.setKind(ribo::KindMonthly);
             e.setMonthDayMask(1u << 28);
             e.setMonthMask(0x0002);
         },
         at(3, 12, 9, 0), at(2, 29, 9, 0, 2004)},
        {"a window that ends where it starts runs once",
         [](ribo::EventRecord &e) {
             e.setRepeatMarker(1);
             e.setRepeatInterval(30);
             e.setUntil({9, 0});
         },
         at(3, 12, 9, 1), at(3, 13, 9, 0)},
        {"an interval longer than the window runs at the start only",
         [](ribo::EventRecord &e) {
             e.setRepeatMarker(1);
             e.setRepeatInterval(120);
             e.setUntil({10, 0});
         },
         at(3, 12, 9, 1), at(3, 13, 9, 0)},
        {"a window past midnight on the day after the end date",
         [](ribo::EventRecord &e) {
             e.setRepeatMarker(1);
             e.setRepeatInterval(60);
             e.setUntil({1, 0});
             e.setStart({2001, 3, 12, 23, 0});
             e.setEndDate({2001, 3, 12});
         },
         at(3, 13, 0, 30), at(3, 13, 1, 0)},
        {"once, before its time",
         [](ribo::EventRecord &e) {
             e.setKind(ribo::KindOnce);
             e.setEvery(0);
         },
         at(3, 12, 8, 59), at(3, 12, 9, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ribo::EventRecord e = event("Edge", at(3, 12, 9, 0));
        c.set(e);
        EXPECT_TRUE(scheduler::invalidReason(e).isEmpty())
            << scheduler::invalidReason(e).toStdString();
        EXPECT_EQ(scheduler::nextOccurrence(e, c.from), c.next);
    }
}

// The records go back as they came but for what the agent keeps: the header's reserved bytes,
// other records, the tails of texts and the record's reserved bytes stay; the stamp is new and
// the agent holds it.
TEST(LabSchedulerAgent, WritesTheFileBackWithANewStampAndNothingElseChanged)
{
    SchedulerWorld w;
    ribo::EventRecord due = event("Due", at(3, 12, 9, 0));
    due.setDescription("Due with a long description");
    due.setDescription("Due"); // leaves a tail after its zero
    for (qsizetype i = 0; i < ribo::ReservedSize; ++i)
        due.setU8(ribo::ReservedOffset + i, std::uint8_t(0xA0 + i));
    ribo::EventRecord later = event("Later", at(3, 13, 9, 0));
    later.setU8(ribo::ReservedOffset, 0x5A);
    scheduler::scheduleEvent(due, T0);
    scheduler::scheduleEvent(later, T0);
    w.writeEvents(eventFile({due, later}, 0x2A6C4000, 0x77));
    w.load();
    w.goTo(T0);
    ASSERT_EQ(stampOf(w.eventFileOnDisk()), 0x2A6C4000u) << "nothing changed at the start";

    w.goTo(at(3, 12, 9, 0));
    const std::optional<ribo::EventFile> file = ribo::parseEventFile(w.eventFileOnDisk());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->header.stamp, ribo::dosStamp(at(3, 12, 9, 0)));
    std::array<std::uint8_t, ribo::HeaderReservedSize> reserved;
    reserved.fill(0x77);
    EXPECT_EQ(file->header.reserved, reserved);
    ASSERT_EQ(file->records.size(), 2);
    ribo::EventRecord expected = due;
    expected.setLastRun(ribo::toDateTime8(at(3, 12, 9, 0)));
    expected.setNextRun(ribo::toDateTime8(at(3, 13, 9, 0)));
    EXPECT_EQ(file->records.at(0), expected);
    EXPECT_EQ(file->records.at(1), later);
    QByteArray reply;
    ASSERT_EQ(w.send("\x02", reply), Success);
    EXPECT_EQ(nwc::ByteReader(reply).u32(), file->header.stamp);
}

// The page saves, then asks for a reload: what it saved is what runs from then on, and the
// agent never writes its older copy over it, nor runs an event twice.
TEST(LabSchedulerAgent, AWorkstationsSaveIsNeverOverwrittenByTheHeldCopy)
{
    SchedulerWorld w;
    w.writeEvents(eventFile({event("A", at(3, 12, 9, 0), "VOLUMES")}));
    w.load();
    w.goTo(T0);

    // Saved while A was due but not yet run: the reload runs A as saved, B stays.
    w.moveClock(at(3, 12, 9, 5));
    const QByteArray saved = eventFile(
        {event("A", at(3, 12, 9, 0), "CONFIG"), event("B", at(3, 12, 10, 0))}, 0x2A6C5000);
    w.writeEvents(saved);
    QByteArray reply;
    ASSERT_EQ(w.send("\x01", reply), Success);
    EXPECT_EQ(w.logLines().last(), QStringLiteral("03-12-2001 09:00  Event \"A\" started: CONFIG"));
    std::optional<ribo::EventFile> file = ribo::parseEventFile(w.eventFileOnDisk());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 2);
    EXPECT_EQ(file->records.at(1).description(), "B");

    // A second reload in the same minute runs nothing again.
    ASSERT_EQ(w.send("\x01", reply), Success);
    EXPECT_EQ(w.runs(), QStringList{QStringLiteral("03-12-2001 09:00")});

    // Saved, and B falls due before the reload: B runs from the held copy, the saved file stays.
    const QByteArray onlyC = eventFile({event("C", at(3, 12, 11, 0))}, 0x2A6C6000);
    w.writeEvents(onlyC);
    w.goTo(at(3, 12, 10, 0));
    EXPECT_EQ(w.runs().last(), QStringLiteral("03-12-2001 10:00"));
    EXPECT_EQ(w.eventFileOnDisk(), onlyC);
    ASSERT_EQ(w.send("\x01", reply), Success);
    ASSERT_EQ(w.held()->events.size(), 1);
    EXPECT_EQ(w.held()->events.at(0).record.description(), "C");
}

// A workstation re-creating the file leaves it short or empty for a moment: a reload then keeps
// what the agent held, and its events run as before.
TEST(LabSchedulerAgent, KeepsWhatItHeldWhenTheFileIsRefused)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *logged;
    } cases[] = {
        {"another magic", QByteArray("XXXX") + QByteArray(62, '\0'), "is no event file"},
        {"cut short", eventFile({event("A", T0), event("B", T0)}).left(ribo::HeaderSize + 100),
         "is cut short"},
        {"empty", QByteArray(), "is cut short"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerWorld w;
        w.writeEvents(eventFile({event("Held", at(3, 12, 9, 0), "VOLUMES")}));
        w.load();
        w.goTo(T0);
        w.writeEvents(c.bytes);
        QByteArray reply;
        ASSERT_EQ(w.send("\x01", reply), Success);
        ASSERT_EQ(w.held()->events.size(), 1);
        EXPECT_TRUE(w.logLines().last().contains(QLatin1String(c.logged)))
            << w.logLines().last().toStdString();
        w.goTo(at(3, 12, 9, 0));
        EXPECT_EQ(w.runs(), QStringList{QStringLiteral("03-12-2001 09:00")});
    }
}

TEST(LabSchedulerAgent, HoldsNoEventsWithoutAFile)
{
    SchedulerWorld w;
    w.load();
    QByteArray reply;
    ASSERT_EQ(w.send("\x02", reply), Success);
    EXPECT_EQ(reply, QByteArray(4, '\0'));
    ASSERT_TRUE(w.held());
    EXPECT_TRUE(w.held()->events.isEmpty());
    EXPECT_TRUE(w.logLines().last().contains(QStringLiteral("not found")));
}

// A lab of schema 14 knew no scheduler: brought up to date, the agent starts and goes with
// its unload.
TEST(LabSchedulerAgent, AnOlderLabGetsTheSchedulersTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        lab::db::migrate(db, 14);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'OLD', ?, 5, 0, 1, 10, 285212672)",
                 lab::db::nameKey("OLD"))
            .run();
    }
    auto clock = std::make_shared<lab::server::ManualClock>(LabWorld::startTime());
    auto lab = lab::network::open(dir.path(), clock);
    lab->placeModuleFile("OLD", lab::agents::RiboFileName, {}, clock->now());
    ASSERT_EQ(lab->loadModule("OLD", lab::agents::RiboFileName),
              lab::server::modules::ModuleError::None);
    lab->catchUp();
    const auto heldNow = [&] {
        return lab->store().read([&](lab::db::Database &db) {
            return scheduler::held(db, lab::server::servers::require(db, "OLD")).has_value();
        });
    };
    EXPECT_TRUE(heldNow());
    ASSERT_EQ(lab->unloadModule("OLD", lab::agents::RiboFileName),
              lab::server::modules::ModuleError::None);
    EXPECT_FALSE(heldNow());
    lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
    EXPECT_FALSE(db.query("SELECT 1 FROM scheduler_events").step());
}

// FS1 holding one event, "Report" at 08:10, caught up at 08:00; its clock at 08:15, the run due.
struct ReportDueWorld : SchedulerWorld
{
    ReportDueWorld()
    {
        writeEvents(eventFile({event("Report", at(3, 12, 8, 10), "VOLUMES")}));
        load();
        goTo(T0);
        moveClock(at(3, 12, 8, 15));
    }
    static QStringList once() { return {QStringLiteral("03-12-2001 08:10")}; }
};

// The log's step hook for one case, however the case ends.
struct LogStepHook
{
    explicit LogStepHook(std::function<void(int)> hook)
    {
        scheduler::setLogStepHook(std::move(hook));
    }
    ~LogStepHook() { scheduler::setLogStepHook({}); }
    LogStepHook(const LogStepHook &) = delete;
    LogStepHook &operator=(const LogStepHook &) = delete;
};

// A run is kept whole or not at all: one whose transaction is rolled back (the call it was made
// in failing after it) leaves no line in RIBO.LOG, and the run made again logs once. A full disk
// failing a step of the lines' own write leaves them for the next catch-up, which writes them
// once, also when the file took them before the failure.
TEST(LabSchedulerAgent, LogsARunOnceAndOnlyWhenItIsKept)
{
    for (int failAt = 0; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt == 0 ? std::string("the call failing after the run")
                                 : "a full disk at step " + std::to_string(failAt));
        ReportDueWorld w;
        if (failAt == 0) {
            EXPECT_THROW(w.lab().store().write([&](lab::db::Database &db) {
                scheduler::catchUp(db, w.fs1(db), w.clock().now());
                throw lab::db::Error(13, "database or disk is full");
            }),
                         lab::db::Error);
            EXPECT_EQ(w.runs(), QStringList());
        } else {
            LogStepHook fault([failAt](int step) {
                if (step == failAt)
                    throw lab::db::Error(13, "database or disk is full");
            });
            w.lab().catchUp();
            EXPECT_EQ(w.runs(), failAt == 3 ? ReportDueWorld::once() : QStringList());
        }
        w.lab().catchUp();
        EXPECT_EQ(w.runs(), ReportDueWorld::once());
    }
}

// The program making the run killed at each step of its lines' way to the file (0: before the
// run's commit): the next open writes what was kept, once, and a run that was not kept is made
// again and logged once.
TEST(LabSchedulerAgent, ARunKilledOnItsWayToTheLogIsLoggedOnce)
{
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ReportDueWorld w;
        QProcess child;
        child.start(QStringLiteral(LAB_WRITER_PATH),
                    {w.folder(), "scheduler-log", QString::number(step),
                     QString::number(w.clock().now().toMSecsSinceEpoch())});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 5) << child.readAllStandardError().toStdString();
        w.restart();
        EXPECT_EQ(w.runs(), step == 0 ? QStringList() : ReportDueWorld::once());
        w.lab().catchUp();
        EXPECT_EQ(w.runs(), ReportDueWorld::once());
    }
}

TEST(LabSchedulerAgent, DefaultNetworkRunsTheSchedulerOnFs1Only)
{
    LabWorld w(LabWorld::DefaultNetwork);
    w.lab().catchUp();
    w.lab().store().read([&](lab::db::Database &db) {
        for (const char *other : {"FS2", "LEGACY"})
            EXPECT_FALSE(scheduler::running(db, lab::server::servers::require(db, other))) << other;
        const lab::server::servers::Server fs1 = lab::server::servers::require(db, "FS1");
        ASSERT_TRUE(scheduler::running(db, fs1));
        const std::optional<scheduler::Held> held = scheduler::held(db, fs1);
        ASSERT_TRUE(held);
        ASSERT_EQ(held->events.size(), 5);
        const QDateTime wall = lab::server::servertime::wallTime(db, fs1, w.clock().now());
        int expired = 0;
        for (const scheduler::HeldEvent &e : held->events) {
            SCOPED_TRACE(e.record.description().toStdString());
            EXPECT_TRUE(scheduler::invalidReason(e.record).isEmpty());
            if (e.record.status() == ribo::StatusExpired) {
                ++expired;
                EXPECT_FALSE(e.nextRun);
                EXPECT_NE(e.record.lastRun().year, 0u);
            } else {
                ASSERT_TRUE(e.nextRun);
                EXPECT_GT(*e.nextRun, wall);
                EXPECT_EQ(e.record.status(), 0);
            }
        }
        EXPECT_EQ(expired, 1);
    });
    QFile log(w.volumeFolder("FS1", "SYS") + QStringLiteral("/ETC/RIBO.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_GE(log.readAll().count("\" started: "), 7);
    QFile autoexecFile(w.volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM/AUTOEXEC.NCF"));
    ASSERT_TRUE(autoexecFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(autoexecFile.readAll().contains("LOAD RIBO.NLM\r\n"));
}

} // namespace
