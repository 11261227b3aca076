// The lab folder: what survives a restart or a crash, and what two programs sharing it see.
#include "LabTestUtil.h"
#include "lab/Schema.h"
#include "lab/Sqlite.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <gtest/gtest.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

const QString Writer = QStringLiteral(LAB_WRITER_PATH);

TEST(LabFolder, IsTheEnvironmentsWhenSet)
{
    const QByteArray saved = qgetenv("NODEWARDEN_LAB");
    auto restore = qScopeGuard([&] { qputenv("NODEWARDEN_LAB", saved); });
    qputenv("NODEWARDEN_LAB", "/somewhere/lab");
    EXPECT_EQ(lab::Lab::defaultFolder(), QStringLiteral("/somewhere/lab"));
    qunsetenv("NODEWARDEN_LAB");
    EXPECT_TRUE(lab::Lab::defaultFolder().endsWith(QStringLiteral("/nodewarden/lab")));
}

TEST(LabFolder, HoldsTheDatabaseInWalMode)
{
    LabWorld w;
    EXPECT_TRUE(QFile::exists(w.folder() + QStringLiteral("/lab.db")));
    lab::sql::Database db(w.folder() + QStringLiteral("/lab.db"));
    auto mode = db.query("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
    auto version = db.query("SELECT value FROM meta WHERE key = 'schema_version'");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.integer(0), lab::latestSchemaVersion());
}

TEST(LabPersistence, EveryKindOfChangeSurvivesARestart)
{
    LabWorld w;
    w.tree("ORVEK", "OU=SALES.O=ORVEK");
    w.user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "pw");
    w.attribute("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "Surname", {"Builder"});
    w.server("FS1", 5, 0, "ORVEK", "OU=SALES.O=ORVEK");
    w.server("OLD", 3, 12);
    w.binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "joepw");
    const nwc::ConnRef fs1 = w.login("FS1", "CN=BOB.OU=SALES.O=ORVEK", "pw");
    const nwc::ConnRef old = w.attach("OLD");
    ASSERT_EQ(w.client().connections().makeConnectionPermanent(w.handle(old)), Success);
    const nwc::ObjectId bob = w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK");

    w.restart();

    const QList<lab::WsConnection> table = w.lab().connections();
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[0].ref, fs1);
    EXPECT_TRUE(table[0].primary);
    EXPECT_EQ(table[0].userId, bob);
    EXPECT_EQ(table[1].ref, old);
    EXPECT_TRUE(table[1].permanent);
    EXPECT_EQ(w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK"), bob);
    EXPECT_EQ(w.client().nds().isWorkstationAuthenticated(), 1);
    EXPECT_EQ(w.lab().defaultNameContext("ORVEK"), QStringLiteral("OU=SALES.O=ORVEK"));
    EXPECT_EQ(w.lab().login({"BOB", "pw", "FS1", ""}), Success);
    EXPECT_EQ(w.lab().login({"JOE", "joepw", "OLD", ""}), Success);
    auto surname = labtest::readAll(w.client().nds(), w.context(), "BOB", "Surname", 4096);
    EXPECT_EQ(surname.values, (QList<QByteArray>{"Builder"}));

    // References go on from where they were, never back.
    w.server("FS2", 4, 11, "ORVEK");
    EXPECT_GT(w.attach("FS2"), old);
}

TEST(LabPersistence, AnAcknowledgedChangeSurvivesACrash)
{
    LabWorld w;
    w.tree("T");
    w.container("T", "O=ORG");
    w.object("T", "CN=LOG.O=ORG", "Unknown");
    w.server("SRV", 5, 0, "T");
    QProcess writer;
    writer.start(Writer, {w.folder(), "crash", "GONE"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 3) << writer.readAllStandardError().toStdString();

    w.restart();
    EXPECT_NE(w.lab().idOn("SRV", "CN=GONE.O=ORG"), 0u);
    EXPECT_EQ(w.lab().serverConnections("SRV").size(), 1);
}

TEST(LabPersistence, ANewerSchemaIsRefusedNotDamaged)
{
    LabWorld w;
    const QString folder = w.folder();
    {
        lab::sql::Database db(folder + QStringLiteral("/lab.db"));
        db.query("UPDATE meta SET value = ? WHERE key = 'schema_version'",
                 lab::latestSchemaVersion() + 1)
            .run();
    }
    EXPECT_THROW(lab::Lab::open(folder), lab::sql::Error);
}

TEST(LabPersistence, ProgramsSharingALabSeeEachOthersChangesAtOnce)
{
    LabWorld w;
    w.tree("ORVEK", "O=ORVEK");
    w.server("FS1", 5, 0, "ORVEK");
    // A second program: its own lab object and client on the same folder.
    auto otherLab = lab::Lab::open(w.folder());
    lab::LabClient other(*otherLab);
    nwc::NdsContext ctx = 0;
    ASSERT_EQ(other.nds().createContextHandle(ctx), Success);

    w.user("ORVEK", "CN=NEWCOMER.O=ORVEK");
    nwc::OemString dn;
    nwc::NdsObjectInfo info;
    EXPECT_EQ(other.nds().readObjectInfo(ctx, "NEWCOMER", dn, info), Success);

    nwc::ConnHandle h = 0;
    ASSERT_EQ(other.connections().openConnByName(0, "FS1", nwc::NameFormatBindery,
                                                 nwc::OpenStateOpen, nwc::TransportAny, h),
              Success);
    EXPECT_EQ(w.lab().connections().size(), 1);
    w.lab().detach(w.lab().connections()[0].ref);
    nwc::ClientConnInfo connInfo;
    EXPECT_EQ(other.connections().getConnHandleInfo(h, 1, connInfo), InvalidConnection);
}

// Three programs make changes at once: two helper processes and this one.
TEST(LabPersistence, ConcurrentProgramsLoseNoChange)
{
    LabWorld w;
    w.tree("T");
    w.container("T", "O=ORG");
    w.object("T", "CN=LOG.O=ORG", "Unknown");
    w.server("SRV", 5, 0, "T");
    constexpr int Count = 30;

    QProcess a;
    QProcess b;
    a.start(Writer, {w.folder(), "changes", "A", QString::number(Count)});
    b.start(Writer, {w.folder(), "changes", "B", QString::number(Count)});
    ASSERT_TRUE(a.waitForStarted(30000));
    ASSERT_TRUE(b.waitForStarted(30000));
    for (int i = 0; i < Count; ++i) {
        const QString name = QStringLiteral("C%1").arg(i);
        w.user("T", QStringLiteral("CN=%1.O=ORG").arg(name));
        w.build([](lab::Builder &builder) { builder.station("SRV"); });
        w.attribute("T", "CN=LOG.O=ORG", "Description", {name});
    }
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    QSet<QByteArray> expected;
    for (const char *prefix : {"A", "B", "C"})
        for (int i = 0; i < Count; ++i) {
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
            EXPECT_NE(w.lab().idOn("SRV", QStringLiteral("CN=%1.O=ORG").arg(name)), 0u)
                << name.toStdString();
            expected.insert(name.toLatin1());
        }

    const QList<lab::ServerConnection> stations = w.lab().serverConnections("SRV");
    ASSERT_EQ(stations.size(), 3 * Count);
    for (int i = 0; i < stations.size(); ++i)
        EXPECT_EQ(stations[i].number, std::uint32_t(i + 1));

    auto log =
        labtest::readAll(w.client().nds(), w.context(), ".CN=LOG.O=ORG", "Description", 64 * 1024);
    ASSERT_EQ(log.rc, Success);
    EXPECT_EQ(log.values.size(), 3 * Count);
    EXPECT_EQ(QSet<QByteArray>(log.values.begin(), log.values.end()), expected);
}

TEST(LabPersistence, TwoProgramsStartingOnANewLabBuildTheDefaultNetworkOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess a;
    QProcess b;
    a.start(Writer, {dir.path(), "default"});
    b.start(Writer, {dir.path(), "default"});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    auto lab = lab::Lab::open(dir.path());
    EXPECT_EQ(lab->trees(), QStringList{"ORVEK"});
    EXPECT_EQ(lab->servers().size(), 3);
    EXPECT_EQ(lab->connections().size(), 3);
}

} // namespace
