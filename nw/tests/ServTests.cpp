/*
 * Checks the server functions of nw/uServ.h against a simulated network instead of a real one. The
 * plain tests feed tables of input and expected output to pure helpers. The ServTest fixture
 * builds server FS1 with five loaded modules and a logged-in operator, and its tests call the
 * library through the connection fs1, then look at the simulated world for the effect. The last
 * two tests put a scripted client in front of the world, to play servers whose lists repeat or do
 * not end.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "lab/server/Module.h"
#include "nw/uServ.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <gtest/gtest.h>

using namespace nw;

TEST(ServModules, PatchesAreKnownByFileOrDescription)
{
    struct Case
    {
        const char *file;
        const char *name;
        bool patch;
    };
    // Either the file name or the description is enough: loadfix.nlm matches in lower case with no
    // description, and NWPA.NLM matches by its description alone.
    const Case cases[] = {{"LOADFX.NLM", "Loader fixes", true},
                          {"loadfix.nlm", "", true},
                          {"SERVFX2.NLM", "", true},
                          {"DSFIX2.NLM", "", true},
                          {"MONITOR.NLM", "NetWare Console Monitor", false},
                          {"NWPA.NLM", "NetWare 5 Support Patch", true},
                          {"FX.LAN", "", false}, // a driver whose name merely ends so
                          {"CLIB.NLM", "NetWare C Library", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsPatchModule(c.file, c.name), c.patch) << c.file;
}

TEST(ServModules, VersionsShowTheRevisionAsALetter)
{
    struct Case
    {
        std::uint32_t major, minor, revision;
        const char *text;
    };
    // Minor numbers take two digits. Revision 0 leaves a blank so that the text keeps its width, 1
    // to 26 become A to Z, and a higher one is appended as digits: 3, 12, 30 gives 3.1230.
    const Case cases[] = {{4, 11, 0, "4.11 "},
                          {4, 11, 1, "4.11A"},
                          {5, 0, 2, "5.00B"},
                          {1, 5, 26, "1.05Z"},
                          {3, 12, 30, "3.1230"}};
    for (const Case &c : cases)
        EXPECT_EQ(ModuleVersionText(c.major, c.minor, c.revision), QString::fromLatin1(c.text));
}

TEST(ServLists, NewStringsAreAddedOnce)
{
    // Comparison ignores case, both against what the list already holds and within the added
    // strings. The spelling that came first stays, so fs2 is not replaced by FS2, and LEGACY wins
    // over legacy.
    QStringList dest{"FS1", "fs2"};
    AddNewStrings(dest, {"FS2", "LEGACY", "fs1", "legacy", "ARCHIVE"});
    EXPECT_EQ(dest, (QStringList{"FS1", "fs2", "LEGACY", "ARCHIVE"}));
}

namespace {

lab::server::ModuleHeader Header(const char *file, const char *description, std::uint32_t type,
                                 std::uint32_t major, std::uint32_t minor, std::uint32_t revision,
                                 const char *copyright = "")
{
    lab::server::ModuleHeader h;
    h.name = QString::fromLatin1(file);
    h.description = QString::fromLatin1(description);
    h.copyright = QString::fromLatin1(copyright);
    h.type = type;
    h.majorVersion = major;
    h.minorVersion = minor;
    h.revision = revision;
    // A day above 12 keeps day and month from being mistaken for each other in the two date
    // formats the tests expect, 21.06.1999 and 06/21/1999.
    h.date = QDate(1999, 6, 21);
    return h;
}

// FS1 in a tree, logged in as a console operator, with a few modules of every kind loaded.
class ServTest : public LibraryTest
{
protected:
    // The order of the Load calls matters: the tests index the listed modules by it, with
    // LOADFX.NLM second as the one patch. FS1 has to exist before modules are put on it.
    ServTest()
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        world.server("FS1", 5, 0, "ORVEK").trustee("FS1", "SYS:", "CN=ADMIN.O=ORVEK", nwc::TR_ALL);
        Load(Header("CLIB.NLM", "NetWare C Library", 0, 4, 11, 2,
                    "(C) Copyright 1999 Novell, Inc."));
        Load(Header("LOADFX.NLM", "Loader fixes", 0, 1, 5, 0));
        Load(Header("CE100B.LAN", "Kestrel LAN driver", 1, 3, 2, 1, "(C) Kestrel"));
        Load(Header("IDEATA.HAM", "IDE host adapter", 15, 2, 0, 0, "(C) Orvek"));
        Load(Header("LONG.NAM", "Long name space", 3, 5, 0, 0));
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }
    void Load(const lab::server::ModuleHeader &h)
    {
        // Two steps: module() makes the file known to the server, and loadAtConsole() loads it.
        // With the first alone a module stays unloaded, which the MONITOR test relies on.
        world.module("FS1", h.name, h).loadAtConsole("FS1", h.name);
    }

    // Stays 0 until the login. The functions under test take 0 as no connection.
    nwc::ConnRef fs1 = 0;
};

} // namespace

TEST_F(ServTest, ModuleItemsAsThePageShowsThem)
{
    QList<TModuleItem> items;
    // With false the patches are left out, so LOADFX.NLM is missing and CE100B.LAN moves up to
    // index 1.
    GetLoadedModuleItems(fs1, items, false);
    QStringList captions;
    for (const TModuleItem &item : items)
        captions.append(item.Caption);
    EXPECT_EQ(captions, (QStringList{"CLIB.NLM", "CE100B.LAN", "IDEATA.HAM", "LONG.NAM"}));
    EXPECT_EQ(items[0].SubItems, (QStringList{"4.11B", "21.06.1999", "NetWare C Library",
                                              "(C) Copyright 1999 Novell, Inc.", "NLM"}));
    EXPECT_EQ(items[0].StateIndex, 1) << "the operating system's maker";
    EXPECT_EQ(items[1].SubItems.at(0), "3.02A");
    EXPECT_EQ(items[1].SubItems.at(4), "LAN DRIVER");
    EXPECT_EQ(items[1].ImageIndex, 1);
    EXPECT_EQ(items[1].StateIndex, -1);
    EXPECT_EQ(items[2].SubItems.at(4), "HAM") << "a type past the table shows its extension";
    EXPECT_EQ(items[3].ImageIndex, 4);
    EXPECT_EQ(items[3].StateIndex, 1) << "no copyright at all";

    // The same list is passed again: a size of 5 and not 9 shows that the call replaces the
    // earlier four items.
    GetLoadedModuleItems(fs1, items, true);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[1].Caption, "LOADFX.NLM");
    EXPECT_EQ(items[1].SubItems.at(0), "1.05 ");
    // LOADFX.NLM has type 0 just as CLIB.NLM, so the kind PATCH and the image 2 come from the
    // patch test and not from the module type.
    EXPECT_EQ(items[1].SubItems.at(4), "PATCH");
    EXPECT_EQ(items[1].ImageIndex, 2);
}

TEST_F(ServTest, VersionLinesAlwaysUseAPoint)
{
    const QLocale previous;
    // German writes a decimal comma, which would add a field to these comma-separated lines if the
    // version were formatted through the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStringList lines;
    GetModuleVersionList(fs1, lines);
    // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // German default would stay for the tests after it.
    QLocale::setDefault(previous);
    ASSERT_EQ(lines.size(), 5);
    // Minor and revision follow the point with two digits each: 4, 11, 2 gives 4.1102, and 3, 2, 1
    // gives 3.0201. Patches are part of this list, so CE100B.LAN is at index 2.
    EXPECT_EQ(lines[0], "CLIB.NLM=4.1102,06/21/1999,NetWare C Library");
    EXPECT_EQ(lines[2], "CE100B.LAN=3.0201,06/21/1999,Kestrel LAN driver");
}

TEST_F(ServTest, AServerWithThreeHundredModulesIsReadInThreePages)
{
    // 295 fillers and the fixture's five modules make 300. With 128 numbers to a page that takes
    // pages of 128, 128 and 44.
    world.build([](lab::network::Builder &b) {
        for (int i = 0; i < 295; ++i) {
            const QString file = QStringLiteral("M%1.NLM").arg(i, 3, 10, QLatin1Char('0'));
            b.module("FS1", file, Header(qPrintable(file), "Filler", 0, 1, 0, 0), {});
            b.loadAtConsole("FS1", file);
        }
    });
    // Counting starts after the set-up, so that the count below covers the listing alone.
    world.calls().resetCounts();
    QList<QPair<QByteArray, std::uint32_t>> names;
    GetLoadedModuleNames(fs1, names);
    EXPECT_EQ(names.size(), 300);
    EXPECT_EQ(world.calls().count("getLoadedModuleList"), 3);
    EXPECT_EQ(names.last().first, "M294.NLM");
}

TEST_F(ServTest, LoadedModulesAreFoundByAnyFormOfTheirName)
{
    // Volume and directory are dropped, case is ignored and a missing extension stands for .NLM.
    // That is why CE100B without its .LAN is not found although the driver is loaded.
    EXPECT_TRUE(IsNLMLoaded(fs1, "sys:system\\clib"));
    EXPECT_TRUE(IsNLMLoaded(fs1, "ce100b.lan"));
    EXPECT_FALSE(IsNLMLoaded(fs1, "CE100B"));
    EXPECT_FALSE(IsNLMLoaded(fs1, "MONITOR"));
}

TEST_F(ServTest, LoadUnloadAndNcfAnswerTheServersCodes)
{
    // Known to the server but not loaded yet, so the first LoadNLM has something to do. The calls
    // below depend on each other: load, load again, unload, unload again.
    world.module("FS1", "MONITOR.NLM", Header("MONITOR.NLM", "Monitor", 0, 5, 0, 0));
    // Parameters after the module name are passed along and do not become part of the name that is
    // looked up.
    EXPECT_EQ(LoadNLM(fs1, "MONITOR -P"), 0);
    EXPECT_TRUE(IsNLMLoaded(fs1, "MONITOR"));
    EXPECT_EQ(LoadNLM(fs1, "MONITOR"), nwc::cc::ModuleAlreadyLoaded);
    EXPECT_EQ(LoadNLM(fs1, "NOSUCH"), nwc::cc::ModuleNotFound);
    EXPECT_EQ(UnloadNLM(fs1, "MONITOR"), 0);
    EXPECT_EQ(UnloadNLM(fs1, "MONITOR"), nwc::cc::ModuleNotLoaded);
    EXPECT_EQ(ExecuteNCF(fs1, "NOSUCH"), nwc::cc::ModuleNotFound);
    EXPECT_EQ(LoadNLM(0, "MONITOR"), -1);
    EXPECT_EQ(GetServerVersion(fs1), 5.0);
    EXPECT_EQ(GetServerVersion(0), 0.0);
}

TEST_F(ServTest, ConsoleCommandsRunThroughATemporaryFileThatIsGoneAfterwards)
{
    // The folder on the local disk that holds the volume's files, so the test sees the temporary
    // file without going through the library.
    const QString ncf = QDir(world.volumeFolder("FS1", "SYS")).filePath("SYSTEM/KORD_TMP.NCF");
    world.calls().resetCounts();
    EXPECT_EQ(ExecuteConsoleCommands(fs1, {"SET MAXIMUM SERVICE PROCESSES = 60", "CONFIG"}), 0);
    EXPECT_EQ(world.setValue("FS1", "MAXIMUM SERVICE PROCESSES"), "60");
    EXPECT_TRUE(world.consoleLines("FS1").contains("CONFIG"));
    EXPECT_FALSE(QFile::exists(ncf));
    EXPECT_EQ(world.calls().count("modifyDosInfo"), 1) << "marked to be purged at once";

    // A run the server refuses still takes its file away.
    world.calls().failOn("runNcfFile", nwc::cc::IoError);
    // The server's own code comes back to the caller, after the file has been removed.
    EXPECT_EQ(ExecuteConsoleCommands(fs1, {"CONFIG"}), nwc::cc::IoError);
    EXPECT_FALSE(QFile::exists(ncf));

    // Neither does a failing mark leave it behind.
    world.calls().failOn("modifyDosInfo", nwc::cc::NoModifyRights);
    EXPECT_EQ(ExecuteConsoleCommands(fs1, {"CONFIG"}), 0);
    EXPECT_FALSE(QFile::exists(ncf));

    // A file that cannot be written runs nothing.
    const int lines = int(world.consoleLines("FS1").size());
    world.calls().failOn("writeFile", nwc::cc::NoCreateRights);
    // A failed write gives -1 and not the server's code, and nothing may reach the console: the
    // count of console lines has to stay as it was.
    EXPECT_EQ(ExecuteConsoleCommands(fs1, {"CONFIG"}), -1);
    EXPECT_FALSE(QFile::exists(ncf));
    EXPECT_EQ(world.consoleLines("FS1").size(), lines);
    EXPECT_EQ(ExecuteConsoleCommands(0, {"CONFIG"}), nwc::cc::InvalidConnection);
}

// The clock through the caller's handle: read by any connection, set by the console operator
// only, the client's codes handed on as they are.
TEST_F(ServTest, TheServersClockIsReadAndSetWithTheClientsCodes)
{
    // Years count from 1900, so 126 is 2026.
    const auto wall = [](const nwc::ServerDateTime &v) {
        return QDateTime(QDate(1900 + v.year, v.month, v.day), QTime(v.hour, v.minute, v.second));
    };
    // Rebuilds the moment from its date and time alone, so that both sides of a comparison are
    // made the same way.
    const auto plain = [](const QDateTime &t) { return QDateTime(t.date(), t.time()); };
    const nwc::ConnHandle admin = world.handle(fs1);
    nwc::ServerDateTime read;
    ASSERT_EQ(GetServerDateTime(admin, read), 0u);
    EXPECT_EQ(wall(read), plain(world.clock().now().toLocalTime()));

    nwc::ServerDateTime set;
    set.year = 126;
    set.month = 12;
    set.day = 13;
    set.hour = 23;
    set.minute = 59;
    set.second = 30;
    ASSERT_EQ(SetServerDateTime(admin, set), 0u);
    // 23:59:30 plus 45 seconds passes midnight and gives 00:00:15 on 14 December. That is a
    // Monday, read back as 1 although no weekday was set.
    world.clock().advance(std::chrono::seconds(45));
    ASSERT_EQ(GetServerDateTime(admin, read), 0u);
    EXPECT_EQ(wall(read), QDateTime(QDate(2026, 12, 14), QTime(0, 0, 15)));
    EXPECT_EQ(read.dayOfWeek, 1);

    nwc::ServerDateTime invalid = set;
    invalid.month = 13;
    EXPECT_EQ(SetServerDateTime(admin, invalid), std::uint32_t(nwc::cc::InvalidParameter));
    world.server("FS2", 4, 11, "ORVEK");
    // Attached without a login, which is enough to read the clock but not to set it.
    const nwc::ConnHandle guest = world.handle(world.attach("FS2"));
    EXPECT_EQ(SetServerDateTime(guest, set), std::uint32_t(nwc::cc::NoConsoleRights));
    ASSERT_EQ(GetServerDateTime(guest, read), 0u);
    // FS2 still follows the world's clock: setting the time on FS1 changed FS1 alone.
    EXPECT_EQ(wall(read), plain(world.clock().now().toLocalTime()));
    EXPECT_EQ(GetServerDateTime(0, read), std::uint32_t(nwc::cc::InvalidConnection));
    // Neither the invalid month nor the refused guest has moved the time set on FS1.
    ASSERT_EQ(GetServerDateTime(admin, read), 0u);
    EXPECT_EQ(wall(read), QDateTime(QDate(2026, 12, 14), QTime(0, 0, 15)));
}

TEST_F(ServTest, ServersAndTreesTheBinderyKnows)
{
    world.server("FS2", 4, 11, "ORVEK").server("OLD", 3, 12);
    // Already in the list in lower case, so the scan must not add FS2 a second time.
    QStringList servers{"fs2"};
    GetServerList(fs1, servers);
    servers.sort(Qt::CaseInsensitive);
    EXPECT_EQ(servers, (QStringList{"FS1", "fs2", "OLD"}));

    QStringList trees;
    GetTreeList(fs1, trees);
    // Asked twice on purpose: the second call finds the tree in the list and adds nothing.
    GetTreeList(fs1, trees);
    EXPECT_EQ(trees, QStringList{"ORVEK"}) << "one tree, its padding and suffix cut, once";
}

// Module lists whose pages cannot end: the listing stops asking, long before the stand-in would
// stop answering, and lists each module the pages named once, as it does when a page fails.
TEST_F(ServTest, ModulePagesThatCannotEndEndTheList)
{
    using Numbers = QList<std::uint32_t>;
    // A full page of consecutive numbers, so that its length gives no hint that the list is over.
    const auto numbersFrom = [](std::uint32_t first) {
        Numbers numbers;
        for (std::uint32_t n = first; n < first + ModulePageSize; ++n)
            numbers << n;
        return numbers;
    };
    struct Case
    {
        const char *server;
        std::function<Numbers(std::uint32_t start)> page;
        int pages;
        int modules;
    };
    // A page without a new number ends the listing. In the second case pages 1 to 128 and 1000 to
    // 1127 are new and the third repeats the first: 3 pages, 256 modules. Where each page is new,
    // MaxLoadedModules sets the end.
    const Case cases[] = {
        {"the same page again", [&](std::uint32_t) { return numbersFrom(1); }, 2, 128},
        {"two pages in turn",
         [&](std::uint32_t start) { return numbersFrom(start / ModulePageSize % 2 ? 1000 : 1); }, 3,
         256},
        {"full pages without end", [&](std::uint32_t start) { return numbersFrom(start); },
         int(MaxLoadedModules / ModulePageSize), int(MaxLoadedModules)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        StandInClient server(world.client(), 1000);
        server.loadedModuleList = [&](std::uint32_t start, nwc::LoadedModulePage &page) {
            page.moduleNumbers = c.page(start);
            // The same total for each case. It agrees with none of the expected counts, so the
            // listing cannot be using it to stop.
            page.totalModules = 300;
            return nwc::cc::Success;
        };
        server.moduleInfo = [](std::uint32_t number, nwc::ModuleInfo &info) {
            // A name made from the number gives each module a line of its own, so a module listed
            // twice would show up in the set comparison below.
            info.fileName = "M" + QByteArray::number(number) + ".NLM";
            info.number = number;
            return nwc::cc::Success;
        };
        ClientInterfaceScope scope(server);
        QStringList lines;
        GetModuleVersionList(fs1, lines);
        EXPECT_EQ(server.answered(), c.pages);
        EXPECT_EQ(lines.size(), c.modules);
        EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    }
}

// Bindery scans that hand out an object again, or new ones without end: the list ends there
// with each name once, as it does when the scan fails.
TEST_F(ServTest, BinderyScansThatGoRoundEndTheList)
{
    struct Case
    {
        const char *server;
        std::function<nwc::ObjectId(int answer)> id;
        int answers;
        int servers;
    };
    // An object seen before ends the scan: ids 0x01000010, 0x01000011 and 0x01000010 again make 3
    // answers and 2 servers. Where each id is new, the scan stops one answer past
    // MaxBinderyObjects.
    const Case cases[] = {
        {"the same object again", [](int) { return 0x0100001Bu; }, 2, 1},
        {"two objects in turn", [](int answer) { return 0x01000010u + answer % 2; }, 3, 2},
        {"new objects without end", [](int answer) { return nwc::ObjectId(answer + 1); },
         MaxBinderyObjects + 1, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        StandInClient server(world.client(), 2 * MaxBinderyObjects);
        int answer = 0;
        server.scanObject = [&](nwc::ObjectId &lastId, nwc::OemString &name) {
            lastId = c.id(answer++);
            // Only 64 different names come out of the endless ids, so the list must drop repeated
            // names as well as stop.
            name = "FS" + QByteArray::number(lastId % 64);
            return nwc::cc::Success;
        };
        ClientInterfaceScope scope(server);
        QStringList servers;
        GetServerList(fs1, servers);
        EXPECT_EQ(server.answered(), c.answers);
        EXPECT_EQ(servers.size(), c.servers);
    }
}
