// The lab folder: what survives a restart or a crash, and what two programs sharing it see.
#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/db/Store.h"
#include "lab/network/Network.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

const QString Writer = QStringLiteral(LAB_WRITER_PATH);

TEST(LabFolder, IsTheEnvironmentsWhenSet)
{
    const QByteArray saved = qgetenv("NODEWARDEN_LAB");
    auto restore = qScopeGuard([&] { qputenv("NODEWARDEN_LAB", saved); });
    qputenv("NODEWARDEN_LAB", "/somewhere/lab");
    EXPECT_EQ(lab::network::defaultFolder(), QStringLiteral("/somewhere/lab"));
    qunsetenv("NODEWARDEN_LAB");
    EXPECT_TRUE(lab::network::defaultFolder().endsWith(QStringLiteral("/nodewarden/lab")));
}

TEST(LabFolder, HoldsTheDatabaseInWalMode)
{
    LabWorld w;
    EXPECT_TRUE(QFile::exists(w.folder() + QStringLiteral("/lab.db")));
    lab::db::Database db(w.folder() + QStringLiteral("/lab.db"));
    auto mode = db.query("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
    auto version = db.query("SELECT value FROM meta WHERE key = 'schema_version'");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.integer(0), lab::db::latestSchemaVersion());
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

    const QList<lab::server::WsConnection> table = w.lab().connections();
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

// What lab_writer changes: users under O=ORG, values of LOG's Description, stations on SRV.
void prepareForWriter(LabWorld &w)
{
    w.tree("T").container("T", "O=ORG").object("T", "CN=LOG.O=ORG", "Unknown");
    w.server("SRV", 5, 0, "T");
}

TEST(LabPersistence, AnAcknowledgedChangeSurvivesACrash)
{
    LabWorld w;
    prepareForWriter(w);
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
        lab::db::Database db(folder + QStringLiteral("/lab.db"));
        db.query("UPDATE meta SET value = ? WHERE key = 'schema_version'",
                 lab::db::latestSchemaVersion() + 1)
            .run();
    }
    EXPECT_THROW(lab::network::open(folder), lab::db::Error);
}

// A lab as the first schema version left it: names told apart by SQLite's NOCASE (A-Z only),
// so that "MÜLLER" and "müller" could stand side by side, and connections from before any
// connection could be temporary.
TEST(LabPersistence, AnOlderLabIsBroughtUpToDateWithNothingLost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr nwc::ConnRef Fs1Ref = 0x4E570001;
    constexpr nwc::ConnRef AltRef = 0x4E570002;
    {
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        lab::db::migrate(db, 1);
        db.exec(R"sql(
INSERT INTO trees (id, name) VALUES (1, 'ORVEK');
INSERT INTO objects (id, tree_id, parent_id, rdn_type, name, base_class) VALUES
    (1, 1, NULL, '', '[Root]', 'Top'), (2, 1, 1, 'O', 'ORVEK', 'Organization'),
    (3, 1, 2, 'CN', 'MÜLLER', 'User'), (4, 1, 2, 'CN', 'müller', 'User');
INSERT INTO servers (id, name, major, minor, tree_id, serial, licensed, id_base) VALUES
    (1, 'FS1', 5, 0, 1, 1, 100, 285212672), (2, 'ALT', 3, 12, NULL, 2, 50, 301989888);
INSERT INTO bindery_objects (id, server_id, name, type) VALUES (1, 2, 'JÖRG', 256);
INSERT INTO server_connections (server_id, number, attach_time) VALUES (1, 1, 0), (2, 1, 0);
INSERT INTO ws_connections (ref, server_id, number, is_primary) VALUES
    (1314324481, 1, 1, 1), (1314324482, 2, 1, 0);
INSERT INTO meta (key, value) VALUES ('last_conn_ref', 1314324482);
)sql");
    }

    auto lab = lab::network::open(dir.path());
    lab::client::LabClient client(*lab);
    {
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        auto version = db.query("SELECT value FROM meta WHERE key = 'schema_version'");
        ASSERT_TRUE(version.step());
        EXPECT_EQ(version.integer(0), lab::db::latestSchemaVersion());
    }

    // The connections were made to stay, and stay when a program closes its handles.
    nwc::Connections &conns = client.connections();
    nwc::ConnHandle fs1 = 0;
    nwc::ConnHandle alt = 0;
    ASSERT_EQ(conns.openConnByReference(Fs1Ref, nwc::OpenStateOpen, 0, fs1), Success);
    ASSERT_EQ(conns.openConnByReference(AltRef, nwc::OpenStateOpen, 0, alt), Success);
    ASSERT_EQ(conns.closeConnHandle(alt), Success);
    ASSERT_EQ(conns.openConnByReference(AltRef, nwc::OpenStateOpen, 0, alt), Success);
    for (const lab::server::WsConnection &c : lab->connections())
        EXPECT_TRUE(c.permanent) << c.server.toStdString();

    // Names find themselves in any case.
    nwc::ObjectId id = 0;
    nwc::OemString name;
    std::uint16_t type = 0;
    ASSERT_EQ(client.bindery().getObjectId(alt, labtest::oem("jörg"), nwc::ObjectTypeUser, id),
              Success);
    ASSERT_EQ(client.bindery().getObjectName(alt, id, name, type), Success);
    EXPECT_EQ(name, labtest::oem("JÖRG"));

    // Of the two that only NOCASE told apart, the name finds the older; the newer keeps its id
    // and its name.
    nwc::NdsContext ctx = 0;
    ASSERT_EQ(client.nds().createContextHandle(ctx), Success);
    ASSERT_EQ(client.nds().mapNameToId(ctx, fs1, labtest::oem(".cn=Müller.o=orvek"), id), Success);
    EXPECT_EQ(id, 0x11000003u);
    ASSERT_EQ(client.nds().mapIdToName(ctx, fs1, 0x11000004u, name), Success);
    EXPECT_EQ(name, labtest::oem("CN=müller.O=ORVEK"));

    // No third one, neither through the lab nor past it.
    EXPECT_THROW(lab::network::build(
                     *lab, [](lab::network::Builder &b) { b.user("ORVEK", "CN=mÜller.O=ORVEK"); }),
                 lab::server::LabError);
    lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
    EXPECT_THROW(db.query("INSERT INTO objects (tree_id, parent_id, rdn_type, name, name_key, "
                          "base_class) VALUES (1, 2, 'CN', 'mÜller', ?, 'User')",
                          lab::db::nameKey(QStringLiteral("mÜller")))
                     .run(),
                 lab::db::Error);
}

TEST(LabPersistence, ProgramsSharingALabSeeEachOthersChangesAtOnce)
{
    LabWorld w;
    w.tree("ORVEK", "O=ORVEK");
    w.server("FS1", 5, 0, "ORVEK");
    // A second program: its own lab object and client on the same folder.
    auto otherLab = lab::network::open(w.folder());
    lab::client::LabClient other(*otherLab);
    nwc::NdsContext ctx = 0;
    ASSERT_EQ(other.nds().createContextHandle(ctx), Success);

    w.user("ORVEK", "CN=NEWCOMER.O=ORVEK");
    nwc::OemString dn;
    nwc::NdsObjectInfo info;
    EXPECT_EQ(other.nds().readObjectInfo(ctx, "NEWCOMER", dn, info), Success);

    nwc::ConnHandle h = 0;
    ASSERT_EQ(labtest::openByName(other.connections(), "FS1", h), Success);
    EXPECT_EQ(w.lab().connections().size(), 1);
    w.lab().detach(w.lab().connections()[0].ref);
    nwc::ClientConnInfo connInfo;
    EXPECT_EQ(other.connections().getConnHandleInfo(h, 1, connInfo), InvalidConnection);
}

// Three programs make changes at once: two helper processes and this one.
TEST(LabPersistence, ConcurrentProgramsLoseNoChange)
{
    LabWorld w;
    prepareForWriter(w);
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
        w.build([](lab::network::Builder &builder) { builder.station("SRV"); });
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

    const QList<lab::server::ServerConnection> stations = w.lab().serverConnections("SRV");
    ASSERT_EQ(stations.size(), 3 * Count);
    for (int i = 0; i < stations.size(); ++i)
        EXPECT_EQ(stations[i].number, std::uint32_t(i + 1));

    auto log =
        labtest::readAll(w.client().nds(), w.context(), ".CN=LOG.O=ORG", "Description", 64 * 1024);
    ASSERT_EQ(log.rc, Success);
    EXPECT_EQ(log.values.size(), 3 * Count);
    EXPECT_EQ(QSet<QByteArray>(log.values.begin(), log.values.end()), expected);
}

// Two programs changing the lab as fast as they can, each with the reads and the open-files
// scan a console makes beside its changes: every call waits its turn for the write lock, none
// fails with "database is locked". A writer that looks for a free lock now and then finds it
// held at nearly every look; the programs here wait two seconds, not ten, so that the test
// shows in seconds what a longer run shows with the usual timeout.
TEST(LabPersistence, ProgramsWritingFlatOutWaitTheirTurn)
{
    LabWorld w;
    prepareForWriter(w);
    constexpr int Rounds = 150;
    const QString timeout = QString::number(2000);

    std::array<QProcess, 2> programs;
    for (std::size_t i = 0; i < programs.size(); ++i)
        programs[i].start(Writer, {w.folder(), "busy", QStringLiteral("P%1-").arg(i),
                                   QString::number(Rounds), timeout});
    for (QProcess &p : programs) {
        ASSERT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitCode(), 0)
            << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
    }
    EXPECT_EQ(w.lab().serverConnections("SRV").size(), 2 * Rounds);
}

// A writer that lets its turn go and asks for it again at once does not take it back before
// one that waits: the waiter goes next. Two connections are two programs to the folder's
// locks; without the queue the holder, already running, takes the lock again long before the
// kernel has woken the waiter to retry it.
TEST(LabPersistence, AWriterAskingAgainAtOnceLetsTheWaitingOneGoFirst)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lab.db"));
    lab::db::Database holder(path);
    holder.exec("CREATE TABLE t (who TEXT)");
    const auto add = [](lab::db::Database &db, const char *who) {
        db.query("INSERT INTO t (who) VALUES (?)", who).run();
    };
    auto first = std::make_unique<lab::db::Transaction>(holder, lab::db::Transaction::Kind::Write);
    add(holder, "holder");
    std::thread waiter([&] {
        lab::db::Database db(path);
        lab::db::Transaction t(db, lab::db::Transaction::Kind::Write);
        add(db, "waiter");
        t.commit();
    });
    // The waiter shows at the door, in the first byte of the queue's file.
    QFile door(path + QStringLiteral("-turn"));
    const ::testing::AssertionResult queued = testsupport::waitUntilWithoutEvents(
        [&] {
            return door.open(QIODevice::ReadOnly) && [&] {
                const QByteArray mark = door.read(1);
                door.close();
                return mark == QByteArray(1, '\1');
            }();
        },
        QStringLiteral("the waiter at the door"), std::chrono::seconds(5));
    first->commit();
    first.reset();
    {
        lab::db::Transaction again(holder, lab::db::Transaction::Kind::Write);
        add(holder, "holder again");
        again.commit();
    }
    waiter.join();
    EXPECT_TRUE(queued);
    QStringList order;
    auto s = holder.query("SELECT who FROM t ORDER BY rowid");
    while (s.step())
        order << s.text(0);
    EXPECT_EQ(order, (QStringList{"holder", "waiter", "holder again"}));
}

// A program stopped while it waited at the door (held in a debugger, say) keeps its place
// there and its mark, but not the turn from the others once the turn is free.
TEST(LabPersistence, AWriterStoppedAtTheDoorKeepsNobodyFromAFreeTurn)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lab.db"));
    lab::db::Database db(path);
    db.exec("CREATE TABLE t (n INTEGER)");
    db.setBusyTimeout(std::chrono::seconds(2));
    const auto add = [&] {
        lab::db::Transaction t(db, lab::db::Transaction::Kind::Write);
        db.query("INSERT INTO t (n) VALUES (1)").run();
        t.commit();
    };
    add(); // the door is there from the first write on
    const int stopped =
        ::open(QFile::encodeName(path + QStringLiteral("-turn")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(stopped, 0);
    const auto closeStopped = qScopeGuard([&] { ::close(stopped); });
    ASSERT_EQ(::flock(stopped, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::pwrite(stopped, "\1", 1, 0), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(add());
}

// Another connection of this program to the lab (a tool's, a test's) comes and goes while the
// lab stays open: a program that opens the lab next finds the log's index in use and leaves it
// as it is, and this program reads on.
TEST(LabPersistence, AConnectionClosedBesideTheLabLeavesTheLogsIndexInUse)
{
    LabWorld w;
    prepareForWriter(w);
    ASSERT_TRUE(w.lab().serverConnections("SRV").isEmpty());
    {
        lab::db::Database other(w.folder() + QStringLiteral("/lab.db"));
    }
    QProcess writer;
    writer.start(Writer, {w.folder(), "busy", "P-", "3", "2000"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(w.lab().serverConnections("SRV").size(), 3);
}

// A value kept from some tables outlives this connection's own commits, and goes at the first
// change it cannot be sure of: a row of one of its tables, another program's commit, a rollback,
// rows changed without SQLite naming them.
TEST(LabPersistence, AValueKeptFromTablesHoldsUntilOneOfThemOrAnotherProgramChangesIt)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lab.db"));
    lab::db::Database db(path);
    lab::db::Database other(path);
    db.exec("CREATE TABLE a (n INTEGER); CREATE TABLE b (n INTEGER)");
    using Kind = lab::db::Transaction::Kind;
    // The value in a transaction of its own, after what runs first in it; 0 when it is new.
    const auto keptAfter = [&](const char *sql, int set, bool commit = true) {
        lab::db::Transaction t(db, Kind::Write);
        if (sql)
            db.query(sql).run();
        int *kept = db.keptFrom<int>("n", {"a"});
        if (!kept)
            return -1;
        const int was = *kept;
        *kept = set;
        if (commit)
            t.commit();
        return was;
    };
    EXPECT_EQ(db.keptFrom<int>("n", {"a"}), nullptr); // outside a transaction
    EXPECT_EQ(keptAfter(nullptr, 1), 0);
    EXPECT_EQ(keptAfter("INSERT INTO b VALUES (1)", 2), 1); // another table, committed
    EXPECT_EQ(keptAfter(nullptr, 3), 2);
    EXPECT_EQ(keptAfter("INSERT INTO a VALUES (1)", 4), 0); // its own table, before the commit
    EXPECT_EQ(keptAfter(nullptr, 5), 4);                    // kept after that change: holds
    {
        lab::db::Transaction t(other, Kind::Write);
        other.query("INSERT INTO b VALUES (2)").run();
        t.commit();
    }
    EXPECT_EQ(keptAfter(nullptr, 6), 0); // another program committed
    EXPECT_EQ(keptAfter("INSERT INTO b VALUES (3)", 7, false), 6);
    EXPECT_EQ(keptAfter(nullptr, 8), 0); // rolled back: whatever it read may be gone
    EXPECT_EQ(keptAfter("INSERT INTO a VALUES (2)", 9), 0);
    EXPECT_EQ(keptAfter("DELETE FROM a", 10), 0); // emptied whole, told of by no row
    EXPECT_EQ(keptAfter(nullptr, 11), 10);
}

// A value kept by row is told of each row of its table this program changed, in order, and is
// made anew for what cannot be told row by row.
TEST(LabPersistence, AValueKeptByRowIsToldOfTheRowsThisProgramChangesAndMadeAnewOtherwise)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lab.db"));
    lab::db::Database db(path);
    lab::db::Database other(path);
    db.exec("CREATE TABLE a (id INTEGER PRIMARY KEY, n INTEGER); CREATE TABLE b (n INTEGER)");
    using Kind = lab::db::Transaction::Kind;
    using lab::db::RowChange;
    struct Seen
    {
        bool old = false;
        std::vector<std::pair<RowChange, std::int64_t>> told;
    };
    // What the value was told after the statements ran in a transaction of their own; "new"
    // when it was made anew.
    const auto after = [&](std::initializer_list<const char *> sql, bool commit = true) {
        lab::db::Transaction t(db, Kind::Write);
        for (const char *s : sql)
            db.query(s).run();
        Seen *seen = db.keptByRow<Seen>("rows", "a", [](Seen &v, RowChange c, std::int64_t row) {
            v.told.emplace_back(c, row);
        });
        std::string said = seen->old ? "" : "new";
        for (const auto &[change, row] : seen->told)
            said += (said.empty() ? "" : " ") +
                    std::string(change == RowChange::Inserted  ? "+"
                                : change == RowChange::Updated ? "~"
                                                               : "-") +
                    std::to_string(row);
        *seen = Seen{true, {}};
        if (commit)
            t.commit();
        return said;
    };
    EXPECT_EQ(after({}), "new");
    EXPECT_EQ(after({"INSERT INTO a VALUES (1, 0)", "INSERT INTO a VALUES (2, 0)",
                     "UPDATE a SET n = 1 WHERE id = 1", "DELETE FROM a WHERE id = 2",
                     "INSERT INTO b VALUES (1)"}),
              "+1 +2 ~1 -2");
    EXPECT_EQ(after({"UPDATE a SET n = 2"}), "~1"); // told across the commit
    EXPECT_EQ(after({}), "");
    {
        lab::db::Transaction t(other, Kind::Write);
        other.query("INSERT INTO b VALUES (2)").run();
        t.commit();
    }
    EXPECT_EQ(after({}), "new"); // another program committed
    EXPECT_EQ(after({"INSERT INTO a VALUES (3, 0)"}, false), "+3");
    EXPECT_EQ(after({}), "new"); // rolled back
    EXPECT_EQ(after({"WITH RECURSIVE k(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM k "
                     "WHERE i < 2000) INSERT INTO a SELECT i, 0 FROM k"}),
              "new");                           // more rows than are remembered
    EXPECT_EQ(after({"DELETE FROM a"}), "new"); // emptied whole, told of by no row
    EXPECT_EQ(after({}), "");
}

// A read transaction begins at its first statement and then reads one moment to its end, however
// another program commits between its statements; one that reads nothing ends without a trace.
TEST(LabPersistence, AReadReadsOneMomentFromItsFirstStatementOn)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lab.db"));
    lab::db::Database reader(path);
    lab::db::Database writer(path);
    writer.exec("CREATE TABLE t (n INTEGER)");
    const auto add = [&] {
        lab::db::Transaction t(writer, lab::db::Transaction::Kind::Write);
        writer.query("INSERT INTO t (n) VALUES (1)").run();
        t.commit();
    };
    const auto count = [&] {
        auto s = reader.query("SELECT COUNT(*) FROM t");
        return s.step() ? s.int64(0) : -1;
    };
    {
        lab::db::Transaction idle(reader, lab::db::Transaction::Kind::Read);
        idle.commit();
    }
    EXPECT_TRUE(sqlite3_get_autocommit(reader.handle()));
    lab::db::Transaction t(reader, lab::db::Transaction::Kind::Read);
    add(); // before the first statement: read
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(sqlite3_get_autocommit(reader.handle()));
    add(); // after it: not read
    EXPECT_EQ(count(), 1);
    t.commit();
    EXPECT_EQ(count(), 2);
}

// What the lab logs while a test case runs.
QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged.append(message);
}

// A write that finds the disk full fails, and SQLite ends its transaction itself: the failure
// reaches the caller, nothing more is logged of it, and the next write goes through.
TEST(LabPersistence, AWriteOnAFullDiskFailsWithoutARollbackOfNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    lab::db::Store store(dir.path());
    const int pages = store.read([](lab::db::Database &db) {
        auto s = db.query("PRAGMA page_count");
        return s.step() ? s.integer(0) : 0;
    });
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const auto restore = qScopeGuard([&] { qInstallMessageHandler(previous); });
    // A database that may not grow stands for a disk that is full.
    store.write([&](lab::db::Database &db) {
        db.exec(("PRAGMA max_page_count = " + std::to_string(pages + 4)).c_str());
    });
    try {
        store.write([](lab::db::Database &db) {
            db.exec("CREATE TABLE filler (data BLOB)");
            for (int i = 0; i < 100; ++i)
                db.query("INSERT INTO filler (data) VALUES (?)", QByteArray(4000, 'x')).run();
        });
        ADD_FAILURE() << "the disk never filled";
    } catch (const lab::db::Error &e) {
        EXPECT_EQ(e.reason(), "database or disk is full");
    }
    EXPECT_EQ(logged, QStringList()) << logged.join(u'\n').toStdString();
    store.write([](lab::db::Database &db) {
        db.exec("PRAGMA max_page_count = 1073741823");
        db.exec("CREATE TABLE filler (data BLOB)");
    });
}

// Copies of a lab whose pages a failing disk damaged at a few places. Opening one names the
// file, that it is damaged and what SQLite found, and says how to start afresh; the programs'
// way of opening neither builds anything over it nor changes a byte of it.
TEST(LabPersistence, ADamagedDatabaseIsNamedWhenTheLabOpens)
{
    LabWorld w;
    w.tree("ORVEK", "O=ORVEK");
    for (int i = 0; i < 150; ++i)
        w.user("ORVEK", QStringLiteral("CN=USER%1.O=ORVEK").arg(i));
    w.server("FS1", 5, 0, "ORVEK");
    w.login("FS1", "CN=USER1.O=ORVEK");
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    const QString healthy = copies.path() + QStringLiteral("/healthy.db");
    std::map<std::string, labtest::Page> pages;
    {
        lab::db::Database db(w.folder() + QStringLiteral("/lab.db"));
        db.exec(("VACUUM INTO '" + healthy.toStdString() + "'").c_str());
        lab::db::Database copy(healthy);
        for (const char *name : {"ws_connections", "objects", "objects_sibling"})
            pages[name] = labtest::pageOf(copy, name);
        pages["header"] = {1, pages["objects"].size};
    }

    struct Damage
    {
        const char *where;
        qint64 offset;
        QByteArray bytes;
        const char *sqliteSays;
    };
    const Damage damages[] = {
        {"header", 0, QByteArray(16, '\xFF'), "file is not a database"},
        {"ws_connections", 0, QByteArray(1, '\0'), "malformed"},
        {"objects_sibling", 0, QByteArray(8, '\0'), "btreeInitPage"},
        // The cell pointers of a page with many rows.
        {"objects", 12, QByteArray(24, '\xFF'), ""},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.where);
        const QString folder = copies.path() + u'/' + QLatin1String(d.where);
        const QString file = folder + QStringLiteral("/lab.db");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(healthy, file));
        labtest::overwrite(file, pages.at(d.where), d.offset, d.bytes);
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray before = in.readAll();
        in.close();

        for (const bool asThePrograms : {false, true}) {
            try {
                if (asThePrograms)
                    lab::network::openDefault(folder);
                else
                    lab::network::open(folder);
                ADD_FAILURE() << "opened";
            } catch (const lab::db::Error &e) {
                const std::string message = e.what();
                EXPECT_NE(message.find("The lab database " + file.toStdString() + " is damaged"),
                          std::string::npos)
                    << message;
                EXPECT_FALSE(e.reason().empty());
                EXPECT_NE(message.find(e.reason()), std::string::npos) << message;
                EXPECT_NE(e.reason().find(d.sqliteSays), std::string::npos) << e.reason();
                EXPECT_NE(message.find("move or delete the lab folder " + folder.toStdString()),
                          std::string::npos)
                    << message;
            }
        }
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(in.readAll() == before);
        EXPECT_EQ(QDir(copies.path())
                      .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                      .filter(QStringLiteral(".new-")),
                  QStringList());
    }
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
    auto lab = lab::network::open(dir.path());
    EXPECT_EQ(lab->trees(), QStringList{"ORVEK"});
    EXPECT_EQ(lab->servers().size(), 3);
    EXPECT_EQ(lab->connections().size(), 3);
}

} // namespace
