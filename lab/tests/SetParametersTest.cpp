// The SET parameters of the lab's servers: scans through the server-management facet, the
// setters per type, the console's SET command and NCF files, the values of older labs, and
// the help texts the console carries for every parameter of the catalogue.
#include "lab/server/SetParameters.h"

#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/server/ServerConsole.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <gtest/gtest.h>
#include <set>

using namespace nwc::cc;
namespace setparams = lab::server::setparams;
using testsupport::LabWorld;

namespace {

// FS1 (5.0) and FS4 (4.11) in ORVEK with ADMIN, a console operator, and BOB, who is not; OLD
// (3.12, bindery).
struct SetWorld : LabWorld
{
    // ORVEK's two users share one tree, so the same ADMIN and BOB logins serve both FS1 and FS4.
    // OLD belongs to no tree and is described through ServerSettings, which carries the supervisor
    // password that operatorOf logs in with.
    SetWorld()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        user("ORVEK", "CN=BOB.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        server("FS4", 4, 11, "ORVEK", "O=ORVEK");
        lab::server::ServerSettings old;
        old.name = "OLD";
        old.major = 3;
        old.minor = 12;
        old.supervisorPassword = "pw";
        server(old);
    }

    // Picks the login by the kind of server: OLD knows no tree users, so SUPERVISOR is used there,
    // and ADMIN by full name elsewhere. Each call logs in anew, so a test that needs one
    // connection throughout has to keep the handle.
    nwc::ConnHandle operatorOf(const char *server)
    {
        if (QLatin1String(server) == u"OLD")
            return handle(login("OLD", "SUPERVISOR", "pw"));
        return handle(login(QLatin1String(server), "CN=ADMIN.O=ORVEK", "pw"));
    }

    nwc::ServerManagement &sm() { return client().serverManagement(); }

    // What the console adds for a typed line.
    QStringList typed(const char *server, const QString &line)
    {
        // The console log grows across a test, so its length is taken first and only the lines
        // after it are returned. Earlier output, such as that of a previous row in a table of
        // cases, does not leak into the result.
        const qsizetype before = consoleLines(QLatin1String(server)).size();
        // The line runs inside a store write, with the lab's own clock supplying the time. The
        // result is read only after the write has returned.
        lab().store().write([&](lab::db::Database &db) {
            lab::server::console::runTypedLine(
                db, lab::server::servers::require(db, QLatin1String(server)), line, clock().now());
        });
        return consoleLines(QLatin1String(server)).mid(before);
    }
};

// Walks the categories from sequence 0, feeding each answer's nextSequence into the next call
// until the scan stops succeeding. A list of n categories therefore costs n + 1 calls, a figure
// the call counts in the first test rely on.
QStringList scanCategories(nwc::ServerManagement &sm, nwc::ConnHandle h)
{
    QStringList names;
    nwc::SetCategoryInfo info;
    std::uint32_t sequence = 0;
    while (sm.scanSetCategories(h, sequence, info) == Success) {
        EXPECT_EQ(info.nextSequence, sequence + 1);
        names.append(QString::fromLatin1(info.name));
        sequence = info.nextSequence;
        // A scan that keeps advancing without ending is cut off after 101 records, so that a
        // broken one fails the test's size check and does not run on.
        if (sequence > 100)
            break;
    }
    // The last call fails and leaves the record as it was, so the total compared here is the one
    // reported with the last category found.
    EXPECT_EQ(info.numberOfCategories, std::uint32_t(names.size()));
    return names;
}

// The same walk as scanCategories, but it keeps whole records and also checks why the scan ended.
QList<nwc::SetParameterInfo> scanParameters(nwc::ServerManagement &sm, nwc::ConnHandle h)
{
    QList<nwc::SetParameterInfo> list;
    nwc::SetParameterInfo info;
    std::uint32_t sequence = 0;
    nwc::Completion rc = Success;
    while ((rc = sm.scanSetParameters(h, sequence, info)) == Success) {
        EXPECT_EQ(info.nextSequence, sequence + 1);
        list.append(info);
        sequence = info.nextSequence;
        if (sequence > 1000)
            break;
    }
    // Tells a true end of list from another failure. A scan cut off by the 1000 limit still holds
    // Success in rc and fails here too.
    EXPECT_EQ(rc, NoMoreOrHardware);
    EXPECT_EQ(info.numberOfParameters, std::uint32_t(list.size()));
    return list;
}

// Looks for the exact spelling, case and blanks included, unlike the servers' own lookup. The
// result points into the list, so the list must outlive it; a name not found gives null, which is
// why callers assert before they dereference.
const nwc::SetParameterInfo *named(const QList<nwc::SetParameterInfo> &list, const char *name)
{
    for (const nwc::SetParameterInfo &p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

// What one server version must report: its number of categories, the last of them, and parameters
// that must or must not be there. The names listed are samples, not the whole set.
struct ServerScan
{
    const char *server;
    int categories;
    const char *lastCategory;
    QList<const char *> present;
    QList<const char *> absent;
};

// One pass per server checks the scan's shape, then the order and value sizes of each parameter,
// then the version's own differences. The rights and call counts at the end cover the whole test.
TEST(LabSetScans, ListTheCategoriesAndParametersOfEachVersionInOrder)
{
    SetWorld w;
    const ServerScan cases[] = {
        {"FS1",
         17,
         "Licensing Services",
         {"Bindery Context", "SLP Reset", "Maximum Service Processes"},
         {"Auto Register Memory Above 16 Megabytes", "Cache Buffer Size"}},
        {"FS4",
         13,
         "Transaction Tracking",
         {"Bindery Context", "Auto Register Memory Above 16 Megabytes", "Cache Buffer Size"},
         {"SLP Reset", "TCP Defend SYN Attacks"}},
        {"OLD",
         9,
         "Transaction Tracking",
         {"Auto Register Memory Above 16 Megabytes", "Maximum Service Processes"},
         {"Bindery Context", "Time Zone", "Read Ahead Enabled"}},
    };
    // Starts above any expected count, so the first server passes. The comparison below is strict,
    // which means the cases must stay ordered from the newest version to the oldest.
    int previousCount = 1000;
    for (const ServerScan &c : cases) {
        SCOPED_TRACE(c.server);
        const nwc::ConnHandle h = w.operatorOf(c.server);
        const QStringList categories = scanCategories(w.sm(), h);
        // Asserted, not just expected, because first() and last() below need a list that is not
        // empty. On failure the names found are printed.
        ASSERT_EQ(categories.size(), c.categories) << categories.join(u',').toStdString();
        EXPECT_EQ(categories.first(), QStringLiteral("Communications"));
        EXPECT_EQ(categories.last(), QLatin1String(c.lastCategory));

        const QList<nwc::SetParameterInfo> list = scanParameters(w.sm(), h);
        EXPECT_LT(list.size(), previousCount) << "older versions have fewer parameters";
        previousCount = int(list.size());
        std::uint32_t category = 0;
        std::set<QByteArray> names;
        std::set<std::uint32_t> types;
        for (const nwc::SetParameterInfo &p : list) {
            SCOPED_TRACE(p.name.toStdString());
            // Category numbers may repeat or rise but not fall from one parameter to the next.
            // They are zero-based indexes into the categories scanned above, hence the strict
            // upper bound on the next line.
            EXPECT_GE(p.category, category) << "by category, in the categories' order";
            EXPECT_LT(p.category, std::uint32_t(categories.size()));
            category = p.category;
            // Names are compared by their key, so two parameters that differ only in case or
            // blanks count as duplicates: a typed SET line could not tell them apart.
            EXPECT_TRUE(
                names.insert(setparams::nameKey(QString::fromLatin1(p.name)).toLatin1()).second);
            types.insert(p.type);
            // The raw size follows from the type: one byte for switches and triggers, text with
            // its closing zero byte for strings, and four bytes for the numeric types. An empty
            // string is thus one byte, not none.
            switch (p.type) {
            case nwc::SetTypeOnOff:
            case nwc::SetTypeTrigger:
                EXPECT_EQ(p.rawValue.size(), 1);
                break;
            case nwc::SetTypeString:
                EXPECT_TRUE(p.rawValue.endsWith('\0'));
                break;
            default:
                EXPECT_EQ(p.rawValue.size(), 4);
            }
        }
        for (const char *name : c.present)
            EXPECT_TRUE(named(list, name)) << name;
        for (const char *name : c.absent)
            EXPECT_FALSE(named(list, name)) << name;
        // Every type, hidden ones reported with their flags.
        if (c.categories == 17) {
            // The seven are number, on/off, ticks, blocks, time, trigger and string. Only the
            // newest server is held to having them all.
            EXPECT_EQ(types.size(), 7u);
        }
        ASSERT_TRUE(named(list, "Developer Option"));
        // The flags are compared as a whole, so an extra flag on one of these parameters fails as
        // well. The three are checked on every version.
        EXPECT_EQ(named(list, "Developer Option")->flags, nwc::SetFlagHidden);
        ASSERT_TRUE(named(list, "Allow Deletion Of Active Directories"));
        EXPECT_EQ(named(list, "Allow Deletion Of Active Directories")->flags, nwc::SetFlagHidden2);
        ASSERT_TRUE(named(list, "Auto TTS Backout Flag"));
        EXPECT_EQ(named(list, "Auto TTS Backout Flag")->flags, nwc::SetFlagStartupOnly);

        // Past the last one there is nothing, and the caller's record is left alone.
        nwc::SetCategoryInfo past;
        // A marker value: if the failing scan wrote to the record, the name would no longer read
        // "kept". Sequences start at 0, so the number of categories is itself the first one past
        // the end.
        past.name = "kept";
        EXPECT_EQ(w.sm().scanSetCategories(h, std::uint32_t(categories.size()), past),
                  NoMoreOrHardware);
        EXPECT_EQ(past.name, "kept");
    }

    // Scans and setters are the console operator's.
    const nwc::ConnHandle bob = w.handle(w.login("FS1", "CN=BOB.O=ORVEK", "pw"));
    nwc::SetCategoryInfo info;
    EXPECT_EQ(w.sm().scanSetCategories(bob, 0, info), NoConsoleRights);
    // 100 is a value the parameter accepts from an operator, as the setter test shows, so the
    // refusal can only come from BOB's rights.
    EXPECT_EQ(w.sm().setSetValueInteger(bob, "Maximum Service Processes", 100), NoConsoleRights);
    // Each counted under its own name.
    EXPECT_EQ(w.calls().count("scanSetCategories"), 18 + 14 + 10 + 3 + 1);
    // A refused call is counted as well. For the scans above, the sum is 17, 13 and 9 categories
    // with one ending call each, then three calls past the end and BOB's one, 46 in all.
    EXPECT_EQ(w.calls().count("setSetValueInteger"), 1);
}

// Values go in as console text and come out as the bytes of a scan, which shows the conversion for
// each type. Parameters in the table that are not set here show what a server holds without a
// setting.
TEST(LabSetScans, ReportValuesAsTheServerKeepsThem)
{
    SetWorld w;
    // The texts are chosen to fill more than one byte where they can. 1 day, 1 hour, 1 minute and
    // 1 second are 90061 seconds, or 0x15FCD, stored low byte first as CD 5F 01 00.
    w.setParameter("FS1", "Volume Low Warning Threshold", "4096")
        .setParameter("FS1", "Minimum File Delete Wait Time", "1 Days 1 Hours 1 Min 1 Sec")
        .setParameter("FS1", "Delay Between Watchdog Packets", "10 Min 26.2 Sec")
        .setParameter("FS1", "Immediate Purge Of Deleted Files", "ON")
        .setParameter("FS1", "Time Zone", "EET-2EEST");
    const QList<nwc::SetParameterInfo> list = scanParameters(w.sm(), w.operatorOf("FS1"));
    // Blocks are 512 bytes, so 4096 bytes are reported as 8. The interval of 10 Min 26.2 Sec is
    // 11400 ticks, 0x2C88, and the unset 750 service processes are 0x02EE. Lengths are given to
    // QByteArray because the values hold zero bytes.
    const struct
    {
        const char *name;
        std::uint32_t type;
        QByteArray raw;
    } cases[] = {
        {"Volume Low Warning Threshold", nwc::SetTypeBlocks, QByteArray("\x08\0\0\0", 4)},
        {"Minimum File Delete Wait Time", nwc::SetTypeTime, QByteArray("\xCD\x5F\x01\0", 4)},
        {"Delay Between Watchdog Packets", nwc::SetTypeTicks, QByteArray("\x88\x2C\0\0", 4)},
        {"Maximum Service Processes", nwc::SetTypeNumber, QByteArray("\xEE\x02\0\0", 4)},
        {"Immediate Purge Of Deleted Files", nwc::SetTypeOnOff, QByteArray("\x01", 1)},
        {"TIMESYNC Restart Flag", nwc::SetTypeTrigger, QByteArray("\0", 1)},
        {"Time Zone", nwc::SetTypeString, QByteArray("EET-2EEST\0", 10)},
        {"Bindery Context", nwc::SetTypeString, QByteArray("\0", 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const nwc::SetParameterInfo *p = named(list, c.name);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->type, c.type);
        // Compared as hex so that a mismatch prints readable bytes, zero bytes included.
        EXPECT_EQ(p->rawValue.toHex(), c.raw.toHex());
    }
    // Read back as text, the value is in bytes again, not in blocks. The name without blanks or
    // capitals still finds the parameter.
    EXPECT_EQ(w.setValue("FS1", "volumelowwarningthreshold"), QStringLiteral("4096"));
}

// Chooses between the two facet calls, setSetValueInteger and setSetValueString.
enum class Setter { Integer, Text };

// One setter call with its outcome. Only one of number and text is passed on, depending on the
// setter; the other stays 0 or empty.
struct SetCall
{
    Setter setter;
    const char *name;
    std::uint32_t number;
    QByteArray text;
    nwc::Completion expected;
    const char *after; // the value as the console shows it afterwards
};

// The rows run in order against one server, so each expected text may depend on the rows before
// it. Moving or removing a row can change what a later refusal is expected to leave behind.
TEST(LabSetSetters, TakeValuesThatSuitTheTypeAndLeaveRefusedOnesUnchanged)
{
    SetWorld w;
    const nwc::ConnHandle h = w.operatorOf("FS1");
    // Refusals sit just outside the limits: 1001 and 4 around 5 to 1000, 17 ticks below the 18 of
    // one second, 604801 seconds against seven days, 81 characters against 80. On/off values go
    // through the text setter as one or four raw bytes, or none for OFF; the word "ON" is refused.
    // Text ends at its first zero byte, so the X after ORVEK is dropped.
    const SetCall calls[] = {
        {Setter::Integer, "Maximum Service Processes", 100, {}, Success, "100"},
        {Setter::Integer, "MAXIMUMSERVICEPROCESSES", 1001, {}, InvalidParameter, "100"},
        {Setter::Integer, "maximum service processes", 4, {}, InvalidParameter, "100"},
        {Setter::Text, "Maximum Service Processes", 0, "100", InvalidParameter, "100"},
        {Setter::Integer, "Delay Between Watchdog Packets", 18, {}, Success, "1 Sec"},
        {Setter::Integer, "Delay Between Watchdog Packets", 17, {}, InvalidParameter, "1 Sec"},
        {Setter::Integer, "Delay Between Watchdog Packets", 11400, {}, Success, "10 Min 26.2 Sec"},
        {Setter::Integer, "Volume Low Warning Threshold", 8, {}, Success, "4096"},
        {Setter::Integer, "Volume Low Warning Threshold", 1000001, {}, InvalidParameter, "4096"},
        {Setter::Integer,
         "Minimum File Delete Wait Time",
         7200,
         {},
         Success,
         "0 Days 2 Hours 0 Min 0 Sec"},
        {Setter::Integer,
         "Minimum File Delete Wait Time",
         604801,
         {},
         InvalidParameter,
         "0 Days 2 Hours 0 Min 0 Sec"},
        {Setter::Text, "Immediate Purge Of Deleted Files", 0, "\x01", Success, "ON"},
        {Setter::Text, "Immediate Purge Of Deleted Files", 0, "", Success, "OFF"},
        {Setter::Text, "Immediate Purge Of Deleted Files", 0, QByteArray("\x01\0\0\0", 4), Success,
         "ON"},
        {Setter::Text, "Immediate Purge Of Deleted Files", 0, QByteArray("\0\0\0\0", 4), Success,
         "OFF"},
        {Setter::Text, "Immediate Purge Of Deleted Files", 0, "ON", InvalidParameter, "OFF"},
        {Setter::Integer, "Immediate Purge Of Deleted Files", 1, {}, InvalidParameter, "OFF"},
        {Setter::Text, "Time Zone", 0, "EST5EDT", Success, "EST5EDT"},
        {Setter::Text, "Time Zone", 0, QByteArray(81, 'X'), InvalidParameter, "EST5EDT"},
        {Setter::Integer, "Time Zone", 5, {}, InvalidParameter, "EST5EDT"},
        {Setter::Text, "Default Time Server Type", 0, "single", Success, "SINGLE"},
        {Setter::Text, "Default Time Server Type", 0, "MASTER", InvalidParameter, "SINGLE"},
        {Setter::Text, "Bindery Context", 0, QByteArray("OU=HQ.O=ORVEK\0X", 15), Success,
         "OU=HQ.O=ORVEK"},
        {Setter::Text, "TIMESYNC Restart Flag", 0, "\x01", Success, "OFF"},
        {Setter::Integer, "Minimum Packet Receive Buffers", 100, {}, AccessDenied, "50"},
        {Setter::Integer, "No Such Parameter", 1, {}, NoSuchObject, ""},
        {Setter::Text, "Auto Register Memory Above 16 Megabytes", 0, "", NoSuchObject, ""},
    };
    for (const SetCall &c : calls) {
        // Several rows share a name, so the number and the bytes are added to tell them apart in a
        // failure.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.number) + " " +
                     c.text.toHex().toStdString());
        const nwc::Completion rc = c.setter == Setter::Integer
                                       ? w.sm().setSetValueInteger(h, c.name, c.number)
                                       : w.sm().setSetValueString(h, c.name, c.text);
        EXPECT_EQ(rc, c.expected);
        // Checked after refusals as well as successes. A parameter the server does not know reads
        // as an empty text.
        EXPECT_EQ(w.setValue("FS1", QLatin1String(c.name)), QLatin1String(c.after));
    }
    // The trigger said what it did; nothing else reached the console.
    EXPECT_EQ(w.consoleLines("FS1"), QStringList{QStringLiteral("Time synchronization restarted")});
    // The settings FS1 has kept, which do not come in the order of the calls. The trigger, the
    // refused startup parameter and Immediate Purge Of Deleted Files, last set to OFF, are not
    // among them.
    EXPECT_EQ(
        w.lab().setParameters("FS1"),
        (QList<std::pair<QString, QString>>{
            {QStringLiteral("Delay Between Watchdog Packets"), QStringLiteral("10 Min 26.2 Sec")},
            {QStringLiteral("Bindery Context"), QStringLiteral("OU=HQ.O=ORVEK")},
            {QStringLiteral("Minimum File Delete Wait Time"),
             QStringLiteral("0 Days 2 Hours 0 Min 0 Sec")},
            {QStringLiteral("Volume Low Warning Threshold"), QStringLiteral("4096")},
            {QStringLiteral("Maximum Service Processes"), QStringLiteral("100")},
            {QStringLiteral("Time Zone"), QStringLiteral("EST5EDT")},
            {QStringLiteral("Default Time Server Type"), QStringLiteral("SINGLE")}}));
}

// Each line is checked against exactly what it adds to the console, so an additional line fails
// too. The rows share one server: the query in the last row shows the 1 Sec that an earlier row
// set.
TEST(LabSetConsole, SetsTypedValuesAndSaysWhyItRefusesOthers)
{
    SetWorld w;
    // One character over the limit of 80. It is built at run time and so has its own check after
    // the table.
    const QString longZone(81, u'Z');
    // Plain numbers are read in the type's own unit: 18 is ticks and becomes 1 Sec, 90 is seconds
    // and becomes 1 Min 30 Sec. Block values are typed in bytes and must be multiples of 512, so
    // 8192 is taken and 1000 is not a value. 26.3 seconds comes to 11401 ticks, one over the
    // limit. A number too big for 32 bits is still reported as out of range.
    const struct
    {
        const char *line;
        QStringList shown;
    } cases[] = {
        {"SET Maximum Service Processes = 2000",
         {"Value 2000 is out of range for Maximum Service Processes (limits: 5 to 1000)"}},
        {"SET Maximum Service Processes = 99999999999",
         {"Value 99999999999 is out of range for Maximum Service Processes (limits: 5 to 1000)"}},
        {"SET Maximum Service Processes = lots",
         {"\"lots\" is not a value of Maximum Service Processes"}},
        {"set maximum   service processes=120", {"Maximum Service Processes set to 120"}},
        {"SET Delay Between Watchdog Packets = 10 min 26.2 sec",
         {"Delay Between Watchdog Packets set to 10 Min 26.2 Sec"}},
        {"SET Delay Between Watchdog Packets = 10 Min 26.3 Sec",
         {"Value 10 Min 26.3 Sec is out of range for Delay Between Watchdog Packets (limits: 1 "
          "Sec to 10 Min 26.2 Sec)"}},
        {"SET Delay Between Watchdog Packets = 18",
         {"Delay Between Watchdog Packets set to 1 Sec"}},
        {"SET Volume Low Warning Threshold = 8192", {"Volume Low Warning Threshold set to 8192"}},
        {"SET Volume Low Warning Threshold = 1000",
         {"\"1000\" is not a value of Volume Low Warning Threshold"}},
        {"SET Minimum File Delete Wait Time = 0 Days 2 Hours 0 Min 0 Sec",
         {"Minimum File Delete Wait Time set to 0 Days 2 Hours 0 Min 0 Sec"}},
        {"SET Minimum File Delete Wait Time = 90",
         {"Minimum File Delete Wait Time set to 0 Days 0 Hours 1 Min 30 Sec"}},
        {"SET Immediate Purge Of Deleted Files = on",
         {"Immediate Purge Of Deleted Files set to ON"}},
        {"SET Immediate Purge Of Deleted Files = maybe",
         {"\"maybe\" is not a value of Immediate Purge Of Deleted Files"}},
        {"SET Default Time Server Type = MASTER",
         {"\"MASTER\" is not a value of Default Time Server Type; it takes SINGLE, REFERENCE, "
          "PRIMARY, SECONDARY"}},
        {"SET Default Time Server Type = reference", {"Default Time Server Type set to REFERENCE"}},
        {"SET Minimum Packet Receive Buffers = 100",
         {"Minimum Packet Receive Buffers can only be set in STARTUP.NCF"}},
        {"SET Frobnication = 1", {"Unknown SET parameter \"Frobnication\""}},
        {"SET Frobnication", {"Unknown SET parameter \"Frobnication\""}},
        {"SET TIMESYNC Restart Flag = ON", {"Time synchronization restarted"}},
        {"SET Delay Between Watchdog Packets",
         {"Delay Between Watchdog Packets: 1 Sec", "  Limits: 1 Sec to 10 Min 26.2 Sec"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(w.typed("FS1", QLatin1String(c.line)), c.shown);
    }
    EXPECT_EQ(
        w.typed("FS1", QStringLiteral("SET Time Zone = ") + longZone),
        QStringList{QStringLiteral("Value for Time Zone is too long (at most 80 characters)")});
    // The final values show that refusals changed nothing: 120 outlasts the lines before it that
    // were turned down, and Time Zone is still empty after the text that was too long.
    EXPECT_EQ(w.setValue("FS1", "Maximum Service Processes"), QStringLiteral("120"));
    EXPECT_EQ(w.setValue("FS1", "Volume Low Warning Threshold"), QStringLiteral("8192"));
    EXPECT_EQ(w.setValue("FS1", "Minimum Packet Receive Buffers"), QStringLiteral("50"));
    EXPECT_EQ(w.setValue("FS1", "Time Zone"), QString());

    const QStringList categories = w.typed("OLD", QStringLiteral("SET"));
    // A heading and OLD's nine categories. The size is asserted because the lines are indexed
    // below; the console numbers them from 1, while the scans count from 0.
    ASSERT_EQ(categories.size(), 10);
    EXPECT_EQ(categories[0], QStringLiteral("Settable configuration parameter categories"));
    EXPECT_EQ(categories[1], QStringLiteral("  1. Communications"));
    EXPECT_EQ(categories[9], QStringLiteral("  9. Transaction Tracking"));
}

// Runs the same kinds of line from two files, since where a line comes from decides whether a
// startup-only parameter may be set.
TEST(LabSetNcf, SkipsCommentsAndShowsTheLinesTheServerRefuses)
{
    SetWorld w;
    // Comments are tried with # at the start, # after blanks, and a semicolon. Two lines must be
    // refused between ones that are taken, which shows that a refusal does not stop the file.
    w.file("FS1", "SYS:SYSTEM\\TUNE.NCF",
           "# tuning for the month's end\r\n"
           "#SET Maximum Service Processes = 10\r\n"
           "   # SET Frobnication = 1\r\n"
           "SET Maximum Service Processes = 77\r\n"
           "SET Minimum Packet Receive Buffers = 100\r\n"
           "SET Maximum Service Processes = 5000\r\n"
           "; SET Time Zone = X\r\n"
           "SET Time Zone = CET-1CEST\r\n");
    // The bare name is enough to find SYS:SYSTEM\TUNE.NCF. The call succeeds although two lines in
    // the file are refused; those show up only on the console.
    ASSERT_EQ(w.sm().runNcfFile(w.operatorOf("FS1"), "TUNE"), Success);
    // Each refused line is echoed and followed by its reason, giving four lines. Lines that are
    // taken and comments leave no trace.
    EXPECT_EQ(w.consoleLines("FS1"),
              (QStringList{
                  QStringLiteral("SET Minimum Packet Receive Buffers = 100"),
                  QStringLiteral("Minimum Packet Receive Buffers can only be set in STARTUP.NCF"),
                  QStringLiteral("SET Maximum Service Processes = 5000"),
                  QStringLiteral("Value 5000 is out of range for Maximum Service Processes "
                                 "(limits: 5 to 1000)")}));
    // 77 shows that neither the commented-out 10 nor the later 5000 took effect, and the time zone
    // that the last line was read.
    EXPECT_EQ(w.setValue("FS1", "Maximum Service Processes"), QStringLiteral("77"));
    EXPECT_EQ(w.setValue("FS1", "Time Zone"), QStringLiteral("CET-1CEST"));

    // The same line in STARTUP.NCF, which runs while the server starts, is taken.
    w.dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF",
              "# before the volumes mount\r\nSET Minimum Packet Receive Buffers = 100\r\n");
    w.build([](lab::network::Builder &b) { b.runStartupNcf("FS1"); });
    EXPECT_EQ(w.setValue("FS1", "Minimum Packet Receive Buffers"), QStringLiteral("100"));
    // Still the four lines from TUNE.NCF, so the startup run added nothing.
    EXPECT_EQ(w.consoleLines("FS1").size(), 4);
    // Run again once the server is up, it is refused.
    EXPECT_EQ(w.sm().runNcfFile(w.operatorOf("FS1"), "C:\\NWSERVER\\STARTUP.NCF"), Success);
    // Two more: the echoed line and the reason it was refused. The server's being up makes the
    // difference, not the file's name.
    EXPECT_EQ(w.consoleLines("FS1").size(), 6);
}

// A lab whose servers kept SET values as text by name, as builds before typed values did.
TEST(LabSetMigration, MovesOlderValuesByTheirTypesAndDropsWhatNoParameterHolds)
{
    SetWorld w;
    // Stored in the present form and then lost with the set_values table below. Reading 60
    // afterwards, not 300, proves that the value came from the older table.
    w.setParameter("FS1", "Maximum Service Processes", "300");
    {
        // A second connection to the lab's own file. The enclosing block closes it before the
        // restart, so the lab reopens a file that nothing else here holds.
        lab::db::Database db(w.folder() + QStringLiteral("/lab.db"));
        // Everything later versions added goes, so that the lab opens as one of version 9.
        db.exec(R"sql(
DROP INDEX entries_children;
DROP TABLE blocker_states;
ALTER TABLE servers DROP COLUMN tts_enabled;
ALTER TABLE servers DROP COLUMN login_enabled;
ALTER TABLE volumes DROP COLUMN mount_at;
ALTER TABLE volumes DROP COLUMN dos_partition;
DROP TABLE scheduler_log;
DROP TABLE salvage_numbers;
DROP TABLE fs_journal;
DROP TABLE scheduler_events;
DROP TABLE scheduler_states;
DROP TABLE deleted_trustees;
ALTER TABLE deleted_files DROP COLUMN inherited_rights_mask;
DROP TABLE space_restrictions;
DROP TABLE set_values;
DROP TABLE stack_bindings;
DROP TABLE stack_counters;
DROP TABLE protocol_stacks;
DROP TABLE lan_boards;
DROP TABLE counter_offsets;
DROP TABLE server_load;
CREATE TABLE set_parameters (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name_key TEXT NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (server_id, name_key)
);
UPDATE meta SET value = 9 WHERE key = 'schema_version';
)sql");
        // Each row tests one outcome: names in other cases, a name that is no parameter, a number
        // that is not kept, a trigger, a parameter that OLD's version lacks, and a switch written
        // in small letters.
        const struct
        {
            const char *server;
            const char *name;
            const char *value;
        } rows[] = {
            {"FS1", "Maximum Service Processes", "60"},
            {"FS1", "TIME ZONE", "EET-2EEST"},
            {"FS1", "WHO", "SYSTEM"},
            {"FS1", "MINIMUM PACKET RECEIVE BUFFERS", "99999"},
            {"FS1", "VOLUME LOW WARNING THRESHOLD", "4096"},
            {"FS1", "TIMESYNC RESTART FLAG", "ON"},
            {"OLD", "TIME ZONE", "EET-2EEST"},
            {"OLD", "Auto Register Memory Above 16 Megabytes", "off"},
        };
        for (const auto &r : rows)
            db.query("INSERT INTO set_parameters (server_id, name_key, name, value) "
                     "SELECT id, ?, ?, ? FROM servers WHERE name = ?",
                     lab::db::nameKey(QLatin1String(r.name)), QLatin1String(r.name),
                     QLatin1String(r.value), QLatin1String(r.server))
                .run();
    }
    // Reopening the lab is what converts the old table, so every check has to come after this.
    w.restart();
    EXPECT_EQ(w.setValue("FS1", "Maximum Service Processes"), QStringLiteral("60"));
    EXPECT_EQ(w.setValue("FS1", "Time Zone"), QStringLiteral("EET-2EEST"));
    // The stored 99999 is dropped and the parameter reads 50, as on a server where it was not set.
    EXPECT_EQ(w.setValue("FS1", "Minimum Packet Receive Buffers"), QStringLiteral("50"));
    EXPECT_EQ(w.setValue("FS1", "Volume Low Warning Threshold"), QStringLiteral("4096"));
    EXPECT_EQ(w.setValue("OLD", "Auto Register Memory Above 16 Megabytes"), QStringLiteral("OFF"));
    // The whole list is compared, so OLD's Time Zone row is shown to be gone and not merely
    // hidden. The old "off" now has the console's spelling.
    EXPECT_EQ(
        w.lab().setParameters("OLD"),
        (QList<std::pair<QString, QString>>{
            {QStringLiteral("Auto Register Memory Above 16 Megabytes"), QStringLiteral("OFF")}}));
    EXPECT_TRUE(w.consoleLines("FS1").isEmpty()) << "no trigger fired on the way";
    lab::db::Database db(w.folder() + QStringLiteral("/lab.db"));
    // The old table must be gone once its rows have been moved.
    EXPECT_FALSE(db.query("SELECT 1 FROM sqlite_master WHERE name = 'set_parameters'").step());
}

// The help file's entries: name lines, help lines (leading blank), group headings (".").
QMap<QString, QStringList> helpEntries(QStringList &headings, QString &last)
{
    // SET_HELP_FILE has to be a string literal supplied by the build, because QStringLiteral
    // accepts nothing else.
    QFile file(QStringLiteral(SET_HELP_FILE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << SET_HELP_FILE;
    QMap<QString, QStringList> entries;
    QString current;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith('.')) {
            headings.append(QString::fromLatin1(line.mid(1)));
            // Closes the current entry, so that help lines between a heading and the next name are
            // not added to the parameter before it.
            current.clear();
        } else if (line.startsWith(' ')) {
            if (!current.isEmpty())
                entries[current].append(QString::fromLatin1(line.trimmed()));
        } else {
            current = setparams::nameKey(QString::fromLatin1(line));
            // Keys ignore case and blanks, so a parameter described twice under different
            // spellings is caught here.
            EXPECT_FALSE(entries.contains(current)) << line.toStdString();
            // Indexing creates the entry even if no help line follows. Without it, a name with no
            // text, such as the closing END, would be missing from the count.
            entries[current];
            last = QString::fromLatin1(line);
        }
    }
    return entries;
}

// Checks the help file against the catalogue in both directions: the sizes must agree and each
// parameter must have an entry, so a stray entry fails as well as a missing one.
TEST(LabSetHelp, EveryParameterHasHelpWhoseLimitsAreTheServers)
{
    QStringList headings;
    QString last;
    const QMap<QString, QStringList> entries = helpEntries(headings, last);
    EXPECT_EQ(last, QStringLiteral("END")) << "the last entry is closed";
    QStringList categories;
    for (const setparams::Category &c : setparams::categories())
        categories.append(QLatin1String(c.name));
    // The headings must match in order as well as in name.
    EXPECT_EQ(headings, categories);
    // The one extra entry is END, which is stored like a parameter name.
    EXPECT_EQ(entries.size(), qsizetype(setparams::catalogue().size()) + 1);

    for (const setparams::Parameter &p : setparams::catalogue()) {
        SCOPED_TRACE(p.name);
        const auto entry = entries.constFind(setparams::nameKey(QLatin1String(p.name)));
        ASSERT_NE(entry, entries.constEnd());
        QStringList limits;
        bool startupOnly = false;
        for (const QString &line : *entry) {
            // Takes what follows the line's first colon, for example "1 Sec to 10 Min 26.2 Sec",
            // which is split into two bounds below.
            if (line.contains(QLatin1String("Limits:")))
                limits.append(line.mid(line.indexOf(u':') + 1).trimmed());
            startupOnly |= line.endsWith(QLatin1String(
                "(only settable in STARTUP.NCF; changes will take effect only after the server "
                "is restarted)"));
        }
        // Works both ways: the note must be there for startup-only parameters and must not be
        // there for others.
        EXPECT_EQ(startupOnly, (p.flags & nwc::SetFlagStartupOnly) != 0);
        // These types have no numeric range, so a limits line in their help would be wrong. The
        // loop goes on before minimum and maximum are looked at.
        if (p.type == nwc::SetTypeOnOff || p.type == nwc::SetTypeTrigger ||
            p.type == nwc::SetTypeString) {
            EXPECT_TRUE(limits.isEmpty());
            continue;
        }
        ASSERT_EQ(limits.size(), 1);
        const QStringList bounds = limits.first().split(QStringLiteral(" to "));
        ASSERT_EQ(bounds.size(), 2);
        // Tick limits are written as intervals and need the console's own reader. A bound it
        // cannot read gives an empty optional, which equals no number and so fails.
        if (p.type == nwc::SetTypeTicks) {
            EXPECT_EQ(setparams::ticksOf(bounds[0]), p.minimum);
            EXPECT_EQ(setparams::ticksOf(bounds[1]), p.maximum);
            continue;
        }
        // Blocks are shown in bytes, their limits too.
        const std::uint64_t unit = p.type == nwc::SetTypeBlocks ? 512 : 1;
        // The unit is a 64-bit number so that the multiplication is done in 64 bits. A limit of 8
        // blocks, for example, has to appear in the help as 4096.
        EXPECT_EQ(bounds[0].toULongLong(), p.minimum * unit);
        EXPECT_EQ(bounds[1].toULongLong(), p.maximum * unit);
    }
}

// Intervals as the console writes and reads them: tenths of a second at 18.2 ticks, whole
// units at 18.205; one digit after the point, units in their order.
TEST(LabSetHelp, IntervalTextsAreReadAsTheConsoleWritesThem)
{
    EXPECT_EQ(setparams::ticksText(0), QStringLiteral("0 Sec"));
    // Rounding each part by itself gives this number: 45614448 for the days, 983070 for the hours,
    // 54615 for the minutes, 55 for 3 seconds and 15 for 8 tenths. Rounding only the total would
    // give 46652202.
    EXPECT_EQ(setparams::ticksOf(QStringLiteral("29 Days 15 Hours 50 Min 3.8 Sec")), 46652203u);
    EXPECT_EQ(setparams::ticksText(46652203), QStringLiteral("29 Days 15 Hours 50 Min 3.8 Sec"));
    // A tenth is 1.82 ticks and rounds up to 2; the 20 seconds below are 364.1 and round down to
    // 364.
    EXPECT_EQ(setparams::ticksOf(QStringLiteral("0.1 Sec")), 2u);
    EXPECT_EQ(setparams::ticksOf(QStringLiteral("20 Sec")), 364u);
    // Texts the console would not write are refused outright, not reordered or rounded: here the
    // units are out of order, below there is a second digit after the point.
    EXPECT_EQ(setparams::ticksOf(QStringLiteral("1 Sec 5 Min")), std::nullopt);
    EXPECT_EQ(setparams::ticksOf(QStringLiteral("1.25 Sec")), std::nullopt);
}

} // namespace

namespace {

// The default network's servers take every SET line of their NCF files.
TEST(LabSetDefaultNetwork, TakesEverySetLineItsServersRun)
{
    LabWorld w(LabWorld::DefaultNetwork);
    // A refused NCF line is echoed on the console, so a line starting with SET means that a server
    // turned one down. The message names the server and the line.
    for (const char *server : {"FS1", "FS2", "LEGACY"})
        for (const QString &line : w.consoleLines(QLatin1String(server)))
            EXPECT_FALSE(line.startsWith(QLatin1String("SET "), Qt::CaseInsensitive))
                << server << ": " << line.toStdString();
    // The loop would also pass if no file had run, so some values are read back from each server.
    // LEGACY's threshold of 1048576 bytes is 2048 blocks.
    EXPECT_EQ(w.setValue("FS1", "Reserved Buffers Below 16 Meg"), QStringLiteral("300"));
    EXPECT_EQ(w.setValue("FS2", "Auto Register Memory Above 16 Megabytes"), QStringLiteral("ON"));
    EXPECT_EQ(w.setValue("FS1", "Default Time Server Type"), QStringLiteral("SINGLE"));
    EXPECT_EQ(w.setValue("LEGACY", "Volume Low Warning Threshold"), QStringLiteral("1048576"));
    EXPECT_EQ(w.setValue("FS2", "Minimum File Delete Wait Time"),
              QStringLiteral("0 Days 1 Hours 0 Min 0 Sec"));
}

} // namespace
