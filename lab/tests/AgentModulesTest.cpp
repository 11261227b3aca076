// Agent modules on the lab's servers: their files in SYS:SYSTEM, loading and unloading, and
// the NCP extensions that loading registers, as every program sharing the lab sees them.
#include "AgentTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/network/Network.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

using namespace nwc::cc;
using lab::server::modules::ModuleError;
using testsupport::LabWorld;

namespace {

const char *const Cs3 = lab::agents::Cs3Extension;
const QString Zp5cs = QString::fromLatin1(lab::agents::Cs3FileName);

// FS1 (5.0) and FS2 (4.11), both attached, with a handle to each.
struct TwoServers : LabWorld
{
    // The tests that use this world load the module on FS1 alone, so FS2 shows whether an
    // extension leaks to a server that did not load it.
    TwoServers()
    {
        server("FS1", 5, 0);
        server("FS2", 4, 11);
        fs1 = handle(attach("FS1"));
        fs2 = handle(attach("FS2"));
    }

    // The result goes through a fresh local, so info is overwritten on failure too and cannot keep
    // the id of an earlier lookup. Callers that need only the completion code leave info out.
    nwc::Completion lookup(nwc::ConnHandle h, const QByteArray &name,
                           nwc::NcpExtensionInfo *info = nullptr)
    {
        nwc::NcpExtensionInfo found;
        const nwc::Completion rc = client().ncpExtensions().getExtensionInfoByName(h, name, found);
        if (info)
            *info = found;
        return rc;
    }

    // A reference outlives the handles opened on it: tests pass it to a second client, or use it
    // after a restart, to open a new handle on the same connection. The answer is 0 when there is
    // no connection to the server.
    nwc::ConnRef refOf(const QString &server)
    {
        for (const lab::server::WsConnection &c : lab().connections())
            if (c.server == server)
                return c.ref;
        return 0;
    }

    nwc::ConnHandle fs1 = 0;
    nwc::ConnHandle fs2 = 0;
};

struct Lookup
{
    const char *name;
    const char *server;
    nwc::Completion expected;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter;
// without it, the struct would be shown as raw bytes.
void PrintTo(const Lookup &l, std::ostream *os)
{
    labtest::printPlain(os, {l.server, l.name});
}

class LabExtensionLookup : public testing::TestWithParam<Lookup>
{
};

// The module is loaded on FS1 for every case, including those that ask FS2, so a refusal there
// comes from the handle's server and not from a missing load.
TEST_P(LabExtensionLookup, TakesTheExactNameOnTheHandlesServerOnly)
{
    TwoServers w;
    w.moduleFile("FS1", Zp5cs).loadModule("FS1", Zp5cs);
    const Lookup &l = GetParam();
    nwc::NcpExtensionInfo info;
    // Wrapping the server name in a QByteArray compares its text; two char pointers would be
    // compared by address.
    EXPECT_EQ(w.lookup(QByteArray(l.server) == "FS1" ? w.fs1 : w.fs2, l.name, &info), l.expected);
    if (l.expected == Success) {
        EXPECT_GT(info.id, 0u);
        EXPECT_EQ(info.majorVersion, 3);
        EXPECT_EQ(info.minorVersion, 0);
        EXPECT_EQ(info.revision, 1);
    }
}

// Each refused name on FS1 differs from the registered one in a single way: its case, wholly or in
// part, a missing last character, a trailing space, or being empty. The last row has the exact
// name on the wrong server.
INSTANTIATE_TEST_SUITE_P(Names, LabExtensionLookup,
                         testing::Values(Lookup{"ORVEK:CS3", "FS1", Success},
                                         Lookup{"orvek:cs3", "FS1", NoSuchExtension},
                                         Lookup{"Orvek:CS3", "FS1", NoSuchExtension},
                                         Lookup{"ORVEK:CS", "FS1", NoSuchExtension},
                                         Lookup{"ORVEK:CS3 ", "FS1", NoSuchExtension},
                                         Lookup{"", "FS1", NoSuchExtension},
                                         Lookup{"ORVEK:CS3", "FS2", NoSuchExtension}));

// The extension is loaded and the name is exact, so only the handle can cause the refusal. It is
// tried in two forms: a number no open call returned here, and a handle that was valid until it
// was closed.
TEST(LabExtensions, AnUnknownHandleIsRefusedBeforeAnyLookup)
{
    TwoServers w;
    w.moduleFile("FS1", Zp5cs).loadModule("FS1", Zp5cs);
    EXPECT_EQ(w.lookup(0x7777, Cs3), InvalidConnection);
    ASSERT_EQ(w.client().connections().closeConnHandle(w.fs1), Success);
    EXPECT_EQ(w.lookup(w.fs1, Cs3), InvalidConnection);
}

TEST(LabExtensions, AppearOnLoadAndVanishOnUnloadWithANewIdEachLoad)
{
    TwoServers w;
    w.moduleFile("FS1", Zp5cs);
    // The file lying in SYS:SYSTEM registers nothing; the extension comes with the load.
    EXPECT_EQ(w.lookup(w.fs1, Cs3), NoSuchExtension);

    w.loadModule("FS1", Zp5cs);
    nwc::NcpExtensionInfo first;
    ASSERT_EQ(w.lookup(w.fs1, Cs3, &first), Success);

    w.unloadModule("FS1", Zp5cs);
    EXPECT_EQ(w.lookup(w.fs1, Cs3), NoSuchExtension);
    // Unloading must take away the module's own entry as well as its extension.
    EXPECT_TRUE(w.lab().loadedModules("FS1").isEmpty());

    // A cached id of the old load must not reach the new one.
    w.loadModule("FS1", Zp5cs);
    nwc::NcpExtensionInfo second;
    ASSERT_EQ(w.lookup(w.fs1, Cs3, &second), Success);
    EXPECT_NE(second.id, first.id);
}

TEST(LabExtensions, ProgramsSharingTheLabSeeTheSameLoadsAlsoAfterARestart)
{
    TwoServers w;
    w.moduleFile("FS1", Zp5cs).loadModule("FS1", Zp5cs);
    nwc::NcpExtensionInfo mine;
    ASSERT_EQ(w.lookup(w.fs1, Cs3, &mine), Success);

    // Opening the same folder again stands for a second program: it has its own lab and its own
    // client, and must learn of the load from what the folder holds.
    auto otherLab = lab::network::open(w.folder());
    lab::client::LabClient other(*otherLab);
    nwc::ConnHandle h = 0;
    // The handle belongs to the other client, but it is opened on the connection that the first
    // one attached.
    ASSERT_EQ(other.connections().openConnByReference(w.refOf("FS1"), nwc::OpenStateOpen, 0, h),
              Success);
    nwc::NcpExtensionInfo theirs;
    ASSERT_EQ(other.ncpExtensions().getExtensionInfoByName(h, Cs3, theirs), Success);
    EXPECT_EQ(theirs.id, mine.id);

    // The id must have been kept with the lab: if it were dealt out anew on opening, the
    // comparison below would fail. The handle is opened again from the connection's reference.
    w.restart();
    const nwc::ConnHandle again = w.handle(w.refOf("FS1"));
    nwc::NcpExtensionInfo afterRestart;
    ASSERT_EQ(w.lookup(again, Cs3, &afterRestart), Success);
    EXPECT_EQ(afterRestart.id, mine.id);

    // An unload by the other program is seen here at once.
    EXPECT_EQ(otherLab->unloadModule("FS1", Zp5cs), ModuleError::None);
    EXPECT_EQ(w.lookup(again, Cs3), NoSuchExtension);
}

// One refused call: prepare brings a world that already has FS1 into the state needed, act makes
// the call on the lab, and what names the case in the test's output.
struct Refusal
{
    const char *what;
    std::function<void(LabWorld &)> prepare;
    std::function<ModuleError(lab::server::Lab &)> act;
    ModuleError expected;
};

void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.what;
}

class LabModuleRefusals : public testing::TestWithParam<Refusal>
{
};

// The counts are taken after prepare and before act, so they include what the case itself set up.
// In the case Twice one module is loaded before the call and one must remain after it.
TEST_P(LabModuleRefusals, LeaveTheServersModulesAsTheyWere)
{
    LabWorld w;
    w.server("FS1", 5, 0);
    const Refusal &r = GetParam();
    r.prepare(w);
    const auto before = w.lab().loadedModules("FS1");
    const auto extensionsBefore = w.lab().extensions("FS1");
    const ModuleError got = r.act(w.lab());
    EXPECT_EQ(got, r.expected) << lab::server::modules::describe(got);
    EXPECT_EQ(w.lab().loadedModules("FS1").size(), before.size());
    EXPECT_EQ(w.lab().extensions("FS1").size(), extensionsBefore.size());
}

// FileOnAnotherServer shows that a server looks only in its own folder, and UnknownModule that a
// file alone is not enough to load. Twice asks the second time in small letters, so the loaded
// module must be recognised whatever the case of its name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabModuleRefusals,
    testing::Values(
        Refusal{
            "FileMissing", [](LabWorld &) {},
            [](lab::server::Lab &l) { return l.loadModule("FS1", QStringLiteral("ZP5CS.NLM")); },
            ModuleError::FileMissing},
        Refusal{
            "FileOnAnotherServer",
            [](LabWorld &w) { w.server("FS2", 5, 0).moduleFile("FS2", "ZP5CS.NLM"); },
            [](lab::server::Lab &l) { return l.loadModule("FS1", QStringLiteral("ZP5CS.NLM")); },
            ModuleError::FileMissing},
        Refusal{
            "UnknownModule", [](LabWorld &w) { w.moduleFile("FS1", "NOSUCH.NLM"); },
            [](lab::server::Lab &l) { return l.loadModule("FS1", QStringLiteral("NOSUCH.NLM")); },
            ModuleError::UnknownModule},
        Refusal{
            "Twice",
            [](LabWorld &w) { w.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM"); },
            [](lab::server::Lab &l) { return l.loadModule("FS1", QStringLiteral("zp5cs.nlm")); },
            ModuleError::AlreadyLoaded},
        Refusal{
            "UnloadNotLoaded", [](LabWorld &w) { w.moduleFile("FS1", "ZP5CS.NLM"); },
            [](lab::server::Lab &l) { return l.unloadModule("FS1", QStringLiteral("ZP5CS.NLM")); },
            ModuleError::NotLoaded},
        Refusal{
            "NoSuchServer", [](LabWorld &) {},
            [](lab::server::Lab &l) { return l.loadModule("FS9", QStringLiteral("ZP5CS.NLM")); },
            ModuleError::NoSuchServer},
        Refusal{
            "ExtensionNameTaken",
            [](LabWorld &w) {
                // With the file in place the load gets past FileMissing, so that the name clash is
                // what stops it.
                w.moduleFile("FS1", "ZP5CS.NLM");
                // Only the name clashes: this extension has version 1.0.0, the module's has 3.0.1.
                // The load must fail as a whole, leaving this one extension and no module.
                w.extension("FS1", "ORVEK:CS3", 1, 0, 0, {});
            },
            [](lab::server::Lab &l) { return l.loadModule("FS1", QStringLiteral("ZP5CS.NLM")); },
            ModuleError::ExtensionTaken}));

// The first load in the build would succeed alone; the second throws because the module is loaded
// already. Both lists must then be empty, which shows that a build is undone as a whole and not
// just from the failing step on.
TEST(LabModules, ABuildThatFailsLoadsNothing)
{
    LabWorld w;
    w.server("FS1", 5, 0).moduleFile("FS1", Zp5cs);
    EXPECT_THROW(w.build([&](lab::network::Builder &b) {
        b.loadModule("FS1", Zp5cs);
        b.loadModule("FS1", Zp5cs);
    }),
                 lab::server::LabError);
    EXPECT_TRUE(w.lab().loadedModules("FS1").isEmpty());
    EXPECT_TRUE(w.lab().extensions("FS1").isEmpty());
}

TEST(LabModules, AreListedInLoadOrderWithTimeAndExtensions)
{
    lab::server::ModuleClass extra;
    extra.fileName = QStringLiteral("EXTRA.NLM");
    extra.extensions = {{"TEST:ONE", 1, 0, 0}, {"TEST:TWO", 2, 0, 0}};
    // Declared before the world, and so destroyed after it: the extra module class stays
    // registered for as long as w may use it.
    lab::server::ScopedModuleClass scoped(extra);
    LabWorld w;
    // The files are placed in the opposite order to the loads below, so the list cannot pass by
    // following the order of placing.
    w.server("FS1", 5, 0).moduleFile("FS1", Zp5cs).moduleFile("FS1", "extra.nlm");
    w.loadModule("FS1", "EXTRA.NLM");
    // The three minutes separate the two load times: the second module must show the start time
    // plus 180 seconds.
    w.clock().advance(std::chrono::minutes(3));
    w.loadModule("FS1", Zp5cs);

    const QList<lab::server::modules::LoadedModule> modules = w.lab().loadedModules("FS1");
    ASSERT_EQ(modules.size(), 2);
    EXPECT_EQ(modules[0].fileName, QStringLiteral("EXTRA.NLM"));
    EXPECT_EQ(modules[0].loadTime, LabWorld::startTime());
    EXPECT_EQ(modules[0].extensions, (QList<QByteArray>{"TEST:ONE", "TEST:TWO"}));
    EXPECT_EQ(modules[1].fileName, Zp5cs);
    EXPECT_EQ(modules[1].loadTime, LabWorld::startTime().addSecs(180));
    EXPECT_EQ(modules[1].extensions, (QList<QByteArray>{Cs3}));
}

TEST(LabModuleFiles, ArePlacedInCapitalsWithTheirDateAndFoundInAnyCase)
{
    LabWorld w;
    w.server("FS1", 5, 0);
    // A time without seconds or fractions comes back unchanged from file systems that keep coarse
    // times, so the exact comparison below can hold.
    const QDateTime date(QDate(1999, 11, 4), QTime(14, 2), Qt::UTC);
    w.lab().placeModuleFile("FS1", QStringLiteral("zp5cs.nlm"), "module bytes", date);
    // The name was given in small letters; opening this path in capitals proves the spelling where
    // the file system tells cases apart.
    const QString path = w.folder() + QStringLiteral("/volumes/FS1/SYS/SYSTEM/ZP5CS.NLM");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("module bytes"));
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), date);

    // A file the user dropped in by hand, in a folder named in small letters, loads as well.
    w.server("FS2", 5, 0);
    const QString own = w.folder() + QStringLiteral("/volumes/fs2/sys/system");
    ASSERT_TRUE(QDir().mkpath(own));
    QFile dropped(own + QStringLiteral("/Zp5Cs.Nlm"));
    ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
    // The file is left empty, as the load goes by the name and not by the content.
    dropped.close();
    EXPECT_EQ(w.lab().loadModule("FS2", Zp5cs), ModuleError::None);
    // The module is listed under its name in capitals, not under the spelling of the file found.
    EXPECT_EQ(w.lab().loadedModules("FS2").first().fileName, Zp5cs);

    // Placing it again replaces the file of any case, rather than adding a second one.
    w.lab().placeModuleFile("FS2", Zp5cs, "new", date);
    // placeSystemFile writes to the path that findAnyCase returned, so the file keeps the user's
    // mixed spelling and stays the only one in the folder.
    EXPECT_EQ(QDir(own).entryList(QDir::Files), QStringList{QStringLiteral("Zp5Cs.Nlm")});
}

TEST(LabModuleFiles, RefuseNamesThatAreNoPlainFileNames)
{
    LabWorld w;
    w.server("FS1", 5, 0);
    // An empty name, the parent folder, a path leading upwards, a subfolder with either separator,
    // and a volume or drive prefix: each could lead outside SYS:SYSTEM or name no file in it.
    for (const char *name : {"", "..", "../ESCAPE.NLM", "SUB/X.NLM", "SUB\\X.NLM", "C:X.NLM"})
        EXPECT_THROW(w.moduleFile("FS1", name), lab::server::LabError) << name;
    EXPECT_THROW(w.moduleFile("FS9", "ZP5CS.NLM"), lab::server::LabError);
    // The unknown server has to be refused before its folders are made, or an FS9 folder would be
    // left behind.
    EXPECT_FALSE(QDir(w.folder() + QStringLiteral("/volumes")).exists(QStringLiteral("FS9")));
}

TEST(LabModuleFiles, AFileWhereTheSystemFolderShouldBeIsRefusedAndNothingWrittenElsewhere)
{
    LabWorld w;
    w.server("FS1", 5, 0);
    const QString sys = w.folder() + QStringLiteral("/volumes/FS1/SYS");
    ASSERT_TRUE(QDir().mkpath(sys));
    // Clears away a SYSTEM folder if setting up the server made one, so that the blocking file is
    // the only entry with that name.
    QDir(sys + QStringLiteral("/SYSTEM")).removeRecursively();
    // Small letters make the lookup in any case find the blocker. A test for the exact name SYSTEM
    // would miss it on a file system that tells cases apart, and make a folder beside it.
    QFile blocker(sys + QStringLiteral("/system"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString name = QStringLiteral("ZZSTRAY.NLM");
    const QDateTime date(QDate(1999, 11, 4), QTime(14, 2), Qt::UTC);
    EXPECT_THROW(w.lab().placeModuleFile("FS1", name, "bytes", date), lab::server::LabError);
    // These are the places a lost folder path would lead to: an empty path plus a slash and the
    // name is the root, a bare name is the current folder, and sys is the folder beside the
    // blocker.
    for (const QString &elsewhere : {QDir::currentPath(), QDir::rootPath(), sys})
        EXPECT_FALSE(QFileInfo::exists(elsewhere + u'/' + name)) << elsewhere.toStdString();
    // Loading looks for the folder without creating it, so the same blocker gives an ordinary
    // answer here and no exception.
    EXPECT_EQ(w.lab().loadModule("FS1", name), ModuleError::FileMissing);
    QFile::remove(QDir::rootPath() + name); // what an unmended lab would have left
}

TEST(LabDefaultNetworkAgents, Fs1RunsTheSuitesAgentsAndFs2NoAgent)
{
    LabWorld w(LabWorld::DefaultNetwork);
    // The order matters: the list is compared further down with the modules in load order, so it
    // also states that ZP5LIB.NLM is loaded first.
    const QStringList agentFiles{QStringLiteral("ZP5LIB.NLM"), Zp5cs, QStringLiteral("ZP5RC.NLM"),
                                 QStringLiteral("RIBO.NLM")};
    for (const QString &file : agentFiles)
        EXPECT_TRUE(
            QFileInfo::exists(w.folder() + QStringLiteral("/volumes/FS1/SYS/SYSTEM/") + file))
            << file.toStdString();
    // The servers run many modules; the agents are those that registered extensions.
    const auto agentsOn = [&](const char *server) {
        QStringList names;
        for (const lab::server::modules::LoadedModule &m : w.lab().loadedModules(server))
            if (!m.extensions.isEmpty())
                names.append(m.fileName);
        return names;
    };
    EXPECT_EQ(agentsOn("FS1"), agentFiles);
    EXPECT_TRUE(agentsOn("FS2").isEmpty());

    // Answers are gathered per server over all its connections. Comparing with exactly four
    // therefore also requires one connection to each server: a second one to FS1 would make its
    // list eight long.
    QMap<QString, QList<nwc::Completion>> lookups;
    for (const lab::server::WsConnection &c : w.lab().connections()) {
        const nwc::ConnHandle h = w.handle(c.ref);
        for (const char *name : {Cs3, "ORVEK:STD3", "ORVEK:RC3", "ORVEK:RIBO"}) {
            nwc::NcpExtensionInfo info;
            lookups[c.server].append(
                w.client().ncpExtensions().getExtensionInfoByName(h, name, info));
        }
    }
    EXPECT_EQ(lookups.value(QStringLiteral("FS1")),
              (QList<nwc::Completion>{Success, Success, Success, Success}));
    EXPECT_EQ(lookups.value(QStringLiteral("FS2")),
              (QList<nwc::Completion>{NoSuchExtension, NoSuchExtension, NoSuchExtension,
                                      NoSuchExtension}));
}

// A lab as the schema version before the agents left it, with a server in it: brought up to
// date, it keeps the server and takes modules.
TEST(LabModules, AnOlderLabGainsModulesAndKeepsItsContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner block closes this database before the lab opens the same file.
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        lab::db::migrate(db, 2); // the last version without modules
        // The row is written by hand, since the lab's own calls expect the current schema.
        // name_key has to come from nameKey, so that the server is found by name below.
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'FS1', ?, 5, 0, 1, 100, 285212672)",
                 lab::db::nameKey(QStringLiteral("FS1")))
            .run();
    }
    // Opening is what brings the old schema up to date; the single server shows that its row
    // survived.
    auto older = lab::network::open(dir.path());
    ASSERT_EQ(older->servers().size(), 1);
    older->placeModuleFile(QStringLiteral("FS1"), Zp5cs, lab::server::moduleImage(Zp5cs),
                           LabWorld::startTime());
    EXPECT_EQ(older->loadModule(QStringLiteral("FS1"), Zp5cs), ModuleError::None);
    // Exactly one, the extension of the module just loaded: the upgrade itself must not bring in
    // others.
    EXPECT_EQ(older->extensions(QStringLiteral("FS1")).size(), 1);
}

} // namespace
