// The servers' clocks: local wall time that runs with the lab's clock, read by any connection,
// set by console operators only and only to a time that exists, kept in the lab for every
// program and every restart.
#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/network/Network.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <nwclient/ServerManagement.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the function must sit in the namespace
// QDateTime lives in; the two Qt macros open and close it when Qt is built inside a namespace of
// its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QDateTime &t, std::ostream *os)
{
    *os << t.toString(Qt::ISODate).toStdString();
}
QT_END_NAMESPACE

using namespace nwc::cc;
using labtest::OrvekServers;
using testsupport::LabWorld;

namespace {

// The wall time a record shows, as plain fields.
QDateTime wallOf(const nwc::ServerDateTime &v)
{
    // The record counts years from 1900, so a year byte of 126 becomes 2026. UTC is only a neutral
    // label here: with it two wall times compare field by field, and no daylight saving gap can
    // shift or invalidate one.
    return QDateTime(QDate(1900 + v.year, v.month, v.day), QTime(v.hour, v.minute, v.second),
                     Qt::UTC);
}

// What this machine's wall clock shows at the lab clock's moment: a server's clock until set.
QDateTime localWall(const QDateTime &labNow)
{
    // The moment is converted to this machine's zone first, and only then are its fields
    // relabelled as UTC to match wallOf(). Comparing the two therefore works in whatever time zone
    // the tests run.
    const QDateTime local = labNow.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

nwc::ServerDateTime record(int year, int month, int day, int hour, int minute, int second)
{
    nwc::ServerDateTime v;
    // One byte holds the years 1900 to 2155, so 1979 (79) and 2108 (208) reach the server
    // unaltered and can be refused there. Nothing is checked here, because the tests need
    // impossible dates too; dayOfWeek is left alone.
    v.year = std::uint8_t(year - 1900);
    v.month = std::uint8_t(month);
    v.day = std::uint8_t(day);
    v.hour = std::uint8_t(hour);
    v.minute = std::uint8_t(minute);
    v.second = std::uint8_t(second);
    return v;
}

nwc::ServerDateTime readClock(nwc::ServerManagement &sm, nwc::ConnHandle h)
{
    nwc::ServerDateTime v;
    // EXPECT and not ASSERT: GoogleTest's fatal assertions need a function returning void, and
    // this one returns the record.
    EXPECT_EQ(sm.getServerDateTime(h, v), Success);
    return v;
}

// FS1 and OLD, BOB logged in to FS1, and a connection to OLD that never logged in.
struct ClockWorld : OrvekServers
{
    nwc::ServerManagement &sm() { return client().serverManagement(); }
    QDateTime read(nwc::ConnHandle h) { return wallOf(readClock(sm(), h)); }

    // These initialisers run after the OrvekServers base is built and in the order of declaration,
    // so both servers exist before the connections are made.
    nwc::ConnHandle bob = as(Bob);
    nwc::ConnHandle old = handle(attach("OLD"));
};

TEST(LabServerClock, RunsWithTheLabClockForAnyConnection)
{
    ClockWorld w;
    EXPECT_EQ(w.read(w.bob), localWall(LabWorld::startTime()));
    EXPECT_EQ(w.read(w.old), localWall(LabWorld::startTime()));

    // 3723 seconds are 1 h 2 min 3 s, so hours, minutes and seconds all have to move.
    w.clock().advance(std::chrono::seconds(3723));
    EXPECT_EQ(w.read(w.bob), localWall(LabWorld::startTime().addSecs(3723)));

    nwc::ServerDateTime v;
    EXPECT_EQ(w.sm().getServerDateTime(0x7777, v), InvalidConnection);
}

TEST(LabServerClock, ASetClockRunsOnForEveryProgramAndSurvivesARestart)
{
    ClockWorld w;
    const nwc::ConnHandle admin = w.as(OrvekServers::Admin);
    // Thirty seconds before midnight, so that the 45 seconds added below carry into the next day:
    // 23:59:30 becomes 00:00:15 on the 14th, and the weekday goes from 0 to 1.
    ASSERT_EQ(w.sm().setServerDateTime(admin, record(2026, 12, 13, 23, 59, 30)), Success);
    nwc::ServerDateTime shown = readClock(w.sm(), admin);
    EXPECT_EQ(wallOf(shown), wallOf(record(2026, 12, 13, 23, 59, 30)));
    EXPECT_EQ(shown.dayOfWeek, 0) << "a Sunday";
    EXPECT_EQ(w.read(w.old), localWall(w.clock().now())) << "each server has its own clock";

    w.clock().advance(std::chrono::seconds(45));
    shown = readClock(w.sm(), admin);
    EXPECT_EQ(wallOf(shown), wallOf(record(2026, 12, 14, 0, 0, 15)));
    EXPECT_EQ(shown.dayOfWeek, 1);

    // A second program on the folder, its own clock showing the same moment.
    auto otherLab =
        lab::network::open(w.folder(), std::make_shared<lab::server::ManualClock>(w.clock().now()));
    // This lab has a ManualClock of its own, started at the same moment, so the shifted time it
    // shows can only come from what the first lab stored in the folder.
    lab::client::LabClient other(*otherLab);
    nwc::ConnHandle h = 0;
    ASSERT_EQ(labtest::openByName(other.connections(), "FS1", h), Success);
    EXPECT_EQ(wallOf(readClock(other.serverManagement(), h)),
              wallOf(record(2026, 12, 14, 0, 0, 15)));

    // The connections are made anew after this. Ten more seconds take the stored clock from
    // 00:00:15 to 00:00:25, while OLD, which was not set, still shows the lab clock.
    w.restart();
    w.clock().advance(std::chrono::seconds(10));
    EXPECT_EQ(w.read(w.as(OrvekServers::Bob)), wallOf(record(2026, 12, 14, 0, 0, 25)));
    EXPECT_EQ(w.read(w.handle(w.attach("OLD"))), localWall(w.clock().now()));
}

TEST(LabServerClock, OnlyAConsoleOperatorSetsItAndOnlyToATimeThatExists)
{
    ClockWorld w;
    // A date that would be accepted, so the refusals below can only come from missing rights.
    const nwc::ServerDateTime valid = record(2024, 2, 29, 12, 0, 0);
    EXPECT_EQ(w.sm().setServerDateTime(w.bob, valid), NoConsoleRights);
    EXPECT_EQ(w.sm().setServerDateTime(w.old, valid), NoConsoleRights) << "not logged in";
    EXPECT_EQ(w.read(w.bob), localWall(w.clock().now()));
    EXPECT_EQ(w.read(w.old), localWall(w.clock().now()));

    const nwc::ConnHandle admin = w.as(OrvekServers::Admin); // FS1's connection, now ADMIN's

    struct Case
    {
        const char *what;
        nwc::ServerDateTime value;
    };
    const Case refused[] = {{"month 13", record(2024, 13, 1, 0, 0, 0)},
                            {"month 0", record(2024, 0, 1, 0, 0, 0)},
                            {"day 0", record(2024, 1, 0, 0, 0, 0)},
                            {"February 30", record(2024, 2, 30, 0, 0, 0)},
                            {"February 29 of no leap year", record(2001, 2, 29, 0, 0, 0)},
                            {"April 31", record(2024, 4, 31, 0, 0, 0)},
                            {"24:00", record(2024, 1, 1, 24, 0, 0)},
                            {"minute 60", record(2024, 1, 1, 0, 60, 0)},
                            {"second 60", record(2024, 1, 1, 0, 0, 60)},
                            {"before 1980", record(1979, 12, 31, 23, 59, 59)},
                            {"after 2107", record(2108, 1, 1, 0, 0, 0)}};
    for (const Case &c : refused) {
        EXPECT_EQ(w.sm().setServerDateTime(admin, c.value), InvalidParameter) << c.what;
        // No set has succeeded in this test yet, so each refusal must leave FS1 on the plain lab
        // clock, without a part of the refused value taken over.
        EXPECT_EQ(w.read(admin), localWall(w.clock().now())) << c.what;
    }

    const Case accepted[] = {{"a leap day, Thursday", valid},
                             {"the first day, Tuesday", record(1980, 1, 1, 0, 0, 0)},
                             {"the last second, Saturday", record(2107, 12, 31, 23, 59, 59)}};
    // The weekdays go by index with the accepted dates and count from Sunday as 0: Thursday 4,
    // Tuesday 2, Saturday 6.
    const int weekdays[] = {4, 2, 6};
    for (int i = 0; i < 3; ++i) {
        nwc::ServerDateTime asked = accepted[i].value;
        // Wednesday is none of the three expected weekdays, so a server that merely echoed this
        // field would fail the check below.
        asked.dayOfWeek = 3; // not read
        ASSERT_EQ(w.sm().setServerDateTime(admin, asked), Success) << accepted[i].what;
        const nwc::ServerDateTime shown = readClock(w.sm(), admin);
        EXPECT_EQ(wallOf(shown), wallOf(asked)) << accepted[i].what;
        EXPECT_EQ(shown.dayOfWeek, weekdays[i]) << accepted[i].what;
    }
}

// A lab of schema 8 knew no server clocks: brought up to date, its servers show the lab clock.
TEST(LabServerClock, ServersOfAnOlderLabShowTheLabClock)
{
    // Declared before the lab and the client, so it is destroyed after them and the folder
    // outlives its users.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        // Migration stops at schema 8 here. The block then closes the database, and opening the
        // lab on the same folder below does the rest of the upgrade.
        lab::db::migrate(db, 8);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'OLD', ?, 3, 12, 1, 10, 285212672)",
                 lab::db::nameKey("OLD"))
            .run();
    }
    auto clock = std::make_shared<lab::server::ManualClock>(LabWorld::startTime());
    auto lab = lab::network::open(dir.path(), clock);
    lab::client::LabClient client(*lab);
    nwc::ConnHandle h = 0;
    ASSERT_EQ(labtest::openByName(client.connections(), "OLD", h), Success);
    EXPECT_EQ(wallOf(readClock(client.serverManagement(), h)), localWall(clock->now()));
}

} // namespace
