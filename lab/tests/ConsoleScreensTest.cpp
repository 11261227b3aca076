// The servers' console screens as the server has them, without an agent: which screens a
// server has as modules load and unload, what the System Console shows and how it scrolls,
// what its commands print, and the monitor's figures.
#include "lab/server/ConsoleScreens.h"

#include "LabTestUtil.h"
#include "lab/server/ServerTime.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace nwc::cc;
using testsupport::LabWorld;
namespace screens = lab::server::screens;

namespace {

// Reduces screens to their names and keeps the order, because the tests compare the position of a
// screen as well as its presence.
QStringList names(const QList<screens::Screen> &list)
{
    QStringList n;
    for (const screens::Screen &s : list)
        n.append(s.name);
    return n;
}

// Runs f(db, server) on a server of the world in one write transaction.
template <typename F> auto onServer(LabWorld &w, const char *server, F &&f)
{
    // The result of f is passed out through write. The server is looked up again in each
    // transaction, so f works on its current record.
    return w.lab().store().write([&](lab::db::Database &db) {
        return f(db, lab::server::servers::require(db, QLatin1String(server)));
    });
}

// Reads the screens anew on each call. A list kept from an earlier call is a snapshot and does not
// follow later loads and unloads.
QList<screens::Screen> screensOf(LabWorld &w, const char *server)
{
    return onServer(w, server, [](lab::db::Database &db, const lab::server::servers::Server &s) {
        return screens::screens(db, s);
    });
}

TEST(LabConsoleScreens, OpenAndCloseWithTheirModules)
{
    LabWorld w(LabWorld::DefaultNetwork);
    EXPECT_EQ(names(screensOf(w, "FS1")),
              (QStringList{"System Console", "Logger Screen", "Console Monitor"}));
    EXPECT_EQ(names(screensOf(w, "LEGACY")), (QStringList{"System Console", "Console Monitor"}));

    // The monitor is active; once it unloads the server shows its console.
    screens::ConsoleState state;
    // The state belongs to the test and not to the server. It records the chosen screen, and
    // activeIndex later looks for that screen in whatever list it is given.
    screens::activate(state, screensOf(w, "FS1").at(2));
    EXPECT_EQ(screens::activeIndex(screensOf(w, "FS1"), state), 2);
    ASSERT_EQ(w.lab().unloadAtConsole("FS1", "MONITOR"), Success);
    EXPECT_EQ(names(screensOf(w, "FS1")), (QStringList{"System Console", "Logger Screen"}));
    // The chosen screen is no longer in the list, so the index falls back to 0, the System
    // Console.
    EXPECT_EQ(screens::activeIndex(screensOf(w, "FS1"), state), 0);

    // Loaded again it is another load: the screen is a new one, at the end.
    ASSERT_EQ(w.lab().loadAtConsole("FS1", "MONITOR"), Success);
    const QList<screens::Screen> again = screensOf(w, "FS1");
    EXPECT_EQ(names(again).last(), QStringLiteral("Console Monitor"));
    // The new monitor screen has the same name and place as the old one, but the state does not
    // pick it up. A screen is therefore known by its load and not by its name.
    EXPECT_EQ(screens::activeIndex(again, state), 0);
}

TEST(LabConsoleScreens, ExitInAUtilitysMenuUnloadsIt)
{
    LabWorld w(LabWorld::DefaultNetwork);
    const QList<screens::Screen> before = screensOf(w, "FS1");
    const qsizetype monitor = before.size() - 1;
    ASSERT_EQ(before.at(monitor).name, QStringLiteral("Console Monitor"));
    screens::ConsoleState state;
    // The state is shared by all presses, so the menu bar's position carries over from one key to
    // the next. The list taken at the start is passed each time, which holds as long as the
    // monitor stays loaded.
    const auto press = [&](std::uint16_t key) {
        onServer(w, "FS1", [&](lab::db::Database &db, const lab::server::servers::Server &s) {
            screens::pressKey(db, s, before, int(monitor), key, state, w.clock().now());
        });
    };
    // Enter anywhere else leaves it running; past the last item the bar stays on Exit.
    press(screens::keys::Enter);
    // Twenty presses are meant to go past the end of the menu, so the test need not know how many
    // items there are.
    for (int i = 0; i < 20; ++i)
        press(screens::keys::Down);
    // Neither Enter on another item nor the moves may have changed which screens exist.
    EXPECT_EQ(screensOf(w, "FS1"), before);
    press(screens::keys::Enter);
    EXPECT_EQ(names(screensOf(w, "FS1")), (QStringList{"System Console", "Logger Screen"}));
    // The module itself has to be gone. A screen that was merely closed would leave MONITOR.NLM in
    // the table.
    for (const lab::server::modules::Module &m : w.lab().moduleTable("FS1"))
        EXPECT_NE(m.fileName, QStringLiteral("MONITOR.NLM"));
}

// FS1 (5.0, NDS) with SYS, MONITOR.NLM in SYS:SYSTEM, and OLD (4.11).
struct CommandWorld : LabWorld
{
    // Puts module files on FS1 without loading them. The monitor's description, version and date
    // come back in the output of LOAD and MODULES. The adapter is flagged to refuse unloading,
    // which the UNLOAD IDEATA case needs.
    CommandWorld()
    {
        tree("ORVEK", "O=ORVEK");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        server("OLD", 4, 11);
        lab::server::ModuleHeader monitor;
        monitor.description = QStringLiteral("NetWare Console Monitor");
        monitor.majorVersion = 5;
        monitor.minorVersion = 23;
        monitor.date = QDate(1999, 9, 3);
        module("FS1", "MONITOR.NLM", monitor);
        lab::server::ModuleHeader adapter;
        adapter.type = lab::server::ModuleTypeHostAdapter;
        adapter.flags = lab::server::ModuleRefusesUnload;
        module("FS1", "IDEATA.HAM", adapter);
    }

    // What the console shows after the typed line's own line.
    QStringList run(const char *server, const QString &line)
    {
        // The number of lines before the command is also the index at which its echo has to
        // appear.
        const qsizetype before = consoleLines(QLatin1String(server)).size();
        onServer(*this, server, [&](lab::db::Database &db, const lab::server::servers::Server &s) {
            screens::runCommand(db, s, line, state, clock().now());
        });
        const QStringList lines = consoleLines(QLatin1String(server));
        // value() gives an empty string past the end of the list, so a command that added nothing
        // is reported as having no echo instead of reading out of range. For name on FS1 the echo
        // is FS1:name.
        if (lines.value(before) != QLatin1String(server) + u':' + line)
            return {QStringLiteral("(no echo)")};
        return lines.mid(before + 1);
    }

    // Shared by all commands run in this world. CLS leaves its mark here, which a test has to copy
    // if it draws with a state of its own.
    screens::ConsoleState state;
};

// The cases run in order on one world and build on each other. SET stores 60 before the next case
// reads it back, and MONITOR has to be loaded before MODULES lists it and UNLOAD removes it.
TEST(LabConsoleScreens, CommandsPrintWhatTheServerAnswers)
{
    CommandWorld w;
    const std::uint32_t station = w.station("FS1");
    // The adapter has to be loaded first, so that UNLOAD IDEATA is refused because of what it
    // drives and not because it is missing.
    w.loadAtConsole("FS1", "IDEATA");
    const struct
    {
        const char *server;
        const char *line;
        QStringList shown;
    } cases[] = {
        {"FS1", "", {}},
        {"FS1", "name", {"This is server FS1"}},
        {"FS1",
         "VOLUMES",
         {"Mounted Volumes     Name Spaces     Flags", "SYS                 DOS, LONG       Cp Sa",
          "There is 1 volume mounted."}},
        {"FS1", "SEARCH", {"Search 1: SYS:SYSTEM"}},
        {"FS1", "SEARCH ADD SYS:NOPE", {"Invalid search path SYS:NOPE"}},
        {"FS1", "SET Maximum Service Processes = 60", {"Maximum Service Processes set to 60"}},
        {"FS1",
         "SET MAXIMUM  SERVICE PROCESSES",
         {"Maximum Service Processes: 60", "  Limits: 5 to 1000"}},
        {"FS1",
         "SET MINIMUM FILE CACHE BUFFERS",
         {"Minimum File Cache Buffers: 20", "  Limits: 20 to 2000"}},
        {"FS1", "LOAD NOSUCH", {"Loading NOSUCH: no module file of that name was found"}},
        {"FS1",
         "LOAD MONITOR",
         {"Loading module MONITOR.NLM", "  NetWare Console Monitor",
          "  Version 5.23  September 3, 1999"}},
        {"FS1",
         "MODULES MON",
         {"MONITOR.NLM", "  NetWare Console Monitor", "  Version 5.23  September 3, 1999"}},
        {"FS1", "UNLOAD MONITOR", {"Module MONITOR.NLM unloaded"}},
        {"FS1",
         "UNLOAD IDEATA",
         {"Module IDEATA.HAM cannot be unloaded: it drives disks that hold mounted volumes"}},
        {"FS1", "DISMOUNT SYS", {"Volume SYS cannot be dismounted"}},
        {"FS1", "MOUNT DATA", {"Volume DATA could not be found"}},
        {"FS1", "MOUNT SYS", {"Volume SYS is already mounted"}},
        {"FS1", "CLEAR STATION 99", {"Connection 99 is not in use"}},
        {"FS1", "CLEAR STATION x", {"Specify a connection number"}},
        {"FS1", "HELP CLS", {"CLS: clears the console screen"}},
        {"FS1", "FROB", {"Unknown command \"FROB\""}},
        {"OLD", "FROB NICATE", {"???  Unknown command  ???"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(w.run(c.server, QLatin1String(c.line)), c.shown);
    }
    // Asks the server for the value itself, since the printed confirmation alone would not prove
    // that it was stored.
    EXPECT_EQ(w.setValue("FS1", "MAXIMUM SERVICE PROCESSES"), QStringLiteral("60"));
    EXPECT_EQ(w.run("OLD", QStringLiteral("VERSION")).value(0),
              QStringLiteral("NetWare 4.11 Server"));

    // What the commands change is changed.
    EXPECT_EQ(w.run("FS1", QStringLiteral("CLEAR STATION %1").arg(station)), QStringList());
    EXPECT_TRUE(w.lab().serverConnections("FS1").isEmpty());
    // TIME shows the server's clock: this machine's wall time until it is set.
    EXPECT_EQ(
        w.run("FS1", QStringLiteral("TIME")),
        QStringList{QLocale::c().toString(LabWorld::startTime().toLocalTime(),
                                          QStringLiteral("dddd, MMMM d, yyyy   h:mm:ss ap"))});
    // Sets the server's clock two seconds before the new year, so that the next TIME has to carry
    // over into another day, month and year.
    onServer(w, "FS1", [](lab::db::Database &db, const lab::server::servers::Server &s) {
        lab::server::servertime::setWallTime(db, s, LabWorld::startTime(),
                                             QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
    });
    // 23:59:58 plus three seconds is 00:00:01 on January 1, 2000. The server's time runs on with
    // the test clock from the point where it was set.
    w.clock().advance(std::chrono::seconds(3));
    EXPECT_EQ(w.run("FS1", QStringLiteral("TIME")),
              QStringList{QStringLiteral("Saturday, January 1, 2000   12:00:01 am")});
}

// BROADCAST sends the console's message to every station, or to the connections named, and
// says what it needs when the line lacks it.
TEST(LabConsoleScreens, BroadcastSendsToEveryStationOrToThoseNamed)
{
    CommandWorld w;
    const std::uint32_t first = w.station("FS1");
    const std::uint32_t second = w.station("FS1");
    const struct
    {
        const char *line;
        QStringList shown;
        // The stations that should receive the message. A line that is refused reaches none of
        // them.
        QList<std::uint32_t> got;
    } cases[] = {
        {"BROADCAST \"Server going down\"", {}, {first, second}},
        {"BROADCAST Back soon", {}, {first, second}},
        {"BROADCAST \"To you\" TO %2", {}, {second}},
        {"BROADCAST \"To both\" to %1 and %2", {}, {first, second}},
        {"BROADCAST", {"Specify a message to send"}, {}},
        {"BROADCAST \"Nobody\" TO BOB", {"Specify the connection numbers to send to"}, {}},
    };
    for (const auto &c : cases) {
        // The placeholders are replaced by name because arg() fills the lowest one present. In the
        // line that has only %2, arg(first) would put the first station's number where the second
        // belongs.
        const QString line = QString::fromLatin1(c.line)
                                 .replace(QStringLiteral("%1"), QString::number(first))
                                 .replace(QStringLiteral("%2"), QString::number(second));
        SCOPED_TRACE(line.toStdString());
        // Messages pile up over the cases, so only the growth since this point counts for the
        // current line.
        const qsizetype before[] = {w.messages("FS1", first).size(),
                                    w.messages("FS1", second).size()};
        EXPECT_EQ(w.run("FS1", line), c.shown);
        // A station is listed at most once, so count() is 1 or 0, exactly the number of new
        // messages expected.
        EXPECT_EQ(w.messages("FS1", first).size() - before[0], c.got.count(first));
        EXPECT_EQ(w.messages("FS1", second).size() - before[1], c.got.count(second));
    }
    const QList<lab::server::stations::Message> got = w.messages("FS1", first);
    ASSERT_FALSE(got.isEmpty());
    // The message from the first case, without the quotation marks that enclosed it on the command
    // line.
    EXPECT_EQ(got.first().text, QByteArray("Server going down"));
    EXPECT_TRUE(got.first().fromConsole);
}

// Draws FS1's System Console, which is the first in the list of screens. It uses the state passed
// in and not the one in the world, so a test can set the typed input freely.
screens::Picture drawConsole(LabWorld &w, const screens::ConsoleState &state)
{
    return onServer(w, "FS1", [&](lab::db::Database &db, const lab::server::servers::Server &s) {
        const screens::Screen console = screens::screens(db, s).first();
        return screens::draw(db, s, console, state, w.clock().now());
    });
}

TEST(LabConsoleScreens, SystemConsoleScrollsWrapsAndClears)
{
    CommandWorld w;
    screens::ConsoleState state;
    // Each run adds two lines, the echo and the complaint, so 30 runs make 60 lines, far more than
    // the 25 rows can hold.
    for (int i = 1; i <= 30; ++i)
        w.run("FS1", QStringLiteral("LINE%1").arg(i)); // each with its complaint
    // The prompt FS1: takes 4 columns, so the line is 104 characters long: 80 on row 23 and the
    // remaining 24 on row 24.
    state.input = QString(100, u'x');
    const screens::Picture p = drawConsole(w, state);
    // The prompt's line wraps into the last two rows, the cursor after what is typed.
    EXPECT_EQ(screens::rowText(p.cells, 23), "FS1:" + QByteArray(76, 'x'));
    EXPECT_EQ(screens::rowText(p.cells, 24), QByteArray(24, 'x'));
    // The cursor holds the row in its high byte and the column in the low byte: row 24, column 24.
    EXPECT_EQ(p.cursor, 24 << 8 | 24);
    // Above it the newest lines, the oldest scrolled away.
    EXPECT_EQ(screens::rowText(p.cells, 22), "Unknown command \"LINE30\"");
    // Row 22 shows the complaint about LINE30. Row 0 is 22 lines higher, and at two lines per
    // command that is 11 commands earlier, which gives LINE19.
    EXPECT_EQ(screens::rowText(p.cells, 0), "Unknown command \"LINE19\"");
    // The high byte of a cell is its colour. It has to be the same everywhere, blank cells
    // included.
    for (const std::uint16_t cell : p.cells)
        ASSERT_EQ(cell >> 8, screens::ConsoleColour);

    // A line that fills the width puts the cursor at the start of the next row.
    state.input = QString(76, u'y');
    // 4 columns of prompt and 76 typed characters make exactly 80, so the cursor is at column 0 of
    // row 24.
    EXPECT_EQ(drawConsole(w, state).cursor, 24 << 8 | 0);

    w.run("FS1", QStringLiteral("CLS"));
    // CLS ran with the world's state, so its mark is copied to the state that is drawn here.
    // Without it the old lines would still show.
    state.clearedUpTo = w.state.clearedUpTo;
    state.input = QStringLiteral("NA");
    const screens::Picture cleared = drawConsole(w, state);
    EXPECT_EQ(screens::rowText(cleared.cells, 0), "FS1:NA");
    EXPECT_EQ(screens::rowText(cleared.cells, 1), QByteArray());
    // Row 0, column 6: four characters of prompt and the two typed ones.
    EXPECT_EQ(cleared.cursor, 6);
}

TEST(LabConsoleScreens, MonitorFiguresFollowTheServer)
{
    CommandWorld w;
    w.loadAtConsole("FS1", "MONITOR");
    w.setParameter("FS1", "MINIMUM PACKET RECEIVE BUFFERS", "100");
    w.setParameter("FS1", "MAXIMUM SERVICE PROCESSES", "50");
    w.file("FS1", "SYS:SYSTEM\\A.DAT", "a").file("FS1", "SYS:SYSTEM\\B.DAT", "b");
    const std::uint32_t counted = w.station("FS1");
    // This station reports 3 open files but has only A.DAT open by name. The other one reports 0
    // and has two open by name.
    w.connectionActivity("FS1", counted, w.clock().now(), 3); // more than it has by name
    w.openFile("FS1", "SYS:SYSTEM\\A.DAT", counted);
    const std::uint32_t named = w.station("FS1");
    w.connectionActivity("FS1", named, w.clock().now().addSecs(-3600), 0);
    w.openFile("FS1", "SYS:SYSTEM\\A.DAT", named).openFile("FS1", "SYS:SYSTEM\\B.DAT", named);
    // 90061 seconds are one day, one hour, one minute and one second, and upSeconds has to count
    // them all.
    w.clock().advance(std::chrono::seconds(90061));

    // The moment is a parameter, so later times can be looked at without advancing the world's
    // clock.
    const auto figures = [&](const QDateTime &at) {
        return onServer(w, "FS1",
                        [&](lab::db::Database &db, const lab::server::servers::Server &s) {
                            return screens::monitorFigures(db, s, at);
                        });
    };
    const QDateTime now = w.clock().now();
    const screens::MonitorFigures f = figures(now);
    EXPECT_EQ(f.upSeconds, 90061);
    EXPECT_EQ(f.connections, 2u);
    EXPECT_EQ(f.licensedConnections, 0u);
    // The larger of the two counts is taken for each station: 3 instead of 1 for the first and 2
    // instead of 0 for the second, 5 together. Adding everything up would give 6.
    EXPECT_EQ(f.openFiles, 5u);
    // Only MONITOR was loaded. The adapter's file is on the server too, but a file alone does not
    // count.
    EXPECT_EQ(f.loadedModules, 1u);
    EXPECT_EQ(f.packetReceiveBuffers, 104u);
    EXPECT_EQ(f.maximumServiceProcesses, 50u);
    EXPECT_LE(f.serviceProcesses, 50u);
    EXPECT_LT(f.totalCacheBuffers, f.originalCacheBuffers);

    // The same moment gives the same figures; the utilization moves within a minute.
    EXPECT_EQ(figures(now).utilization, f.utilization);
    // Collects the different values within a minute. More than one shows that the figure moves,
    // while the range checks keep it between 0 and 99.
    std::set<int> seen;
    for (int s = 0; s < 60; ++s) {
        const int u = figures(now.addSecs(s)).utilization;
        ASSERT_GE(u, 0);
        ASSERT_LE(u, 99);
        seen.insert(u);
    }
    EXPECT_GT(seen.size(), 1u);

    // Over an hour the load comes and goes: quiet stretches well below what the stations make
    // likely, and bursts near the limit.
    int least = 99, most = 0;
    // Steps of ten seconds give 360 samples, enough to meet both quiet stretches and bursts.
    for (int s = 0; s < 3600; s += 10) {
        const int u = figures(now.addSecs(s)).utilization;
        least = std::min(least, u);
        most = std::max(most, u);
    }
    // With two stations connected the bound is 4, so the lowest sample has to be 3 or less.
    EXPECT_LT(least, f.connections + 2);
    EXPECT_GE(most, 76);
}

} // namespace
