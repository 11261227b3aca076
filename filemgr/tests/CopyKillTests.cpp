// The copy engine killed at every step of a copy and of a move, within a volume and across
// servers, and over files that are there already, and the delete engine on both its roads, each
// also with a full disk failing each step, and at random moments: after the next open every file
// and folder on the volumes has its row and every row its file or folder, every deleted file waits
// in the salvage store with its contents, and each file the run started from is still whole
// somewhere (live or deleted) with its owner and trustee.
#include "lab/server/FileSystem.h"
#include "lab/server/Servers.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <gtest/gtest.h>

namespace {

namespace fs = lab::server::fs;
const QString Runner = QStringLiteral(COPY_RUNNER_PATH);
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";

// FS1 (SYS and DATA) and FS2 in one tree, ADMIN logged in to both. FS1 SYS:T holds A.TXT and
// ONE\C.TXT, BOB's, each with BOB as its trustee; over: DATA:C holds older files of their names.
struct KillWorld : testsupport::LabWorld
{
    explicit KillWorld(bool over)
    {
        tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .user("ORVEK", Bob)
            .server("FS1", 5, 0, "ORVEK")
            .server("FS2", 5, 0, "ORVEK")
            .volume({.server = "FS1", .name = "DATA"});
        // The file agent, for deletes by the server.
        moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        for (const auto &[path, contents] : Originals) {
            file("FS1", QStringLiteral("SYS:T\\") + path, contents, {.owner = Bob});
            trustee("FS1", QStringLiteral("SYS:T\\") + path, Bob, nwc::TR_READ | nwc::TR_WRITE);
        }
        if (over)
            for (const auto &[path, contents] : Originals)
                file("FS1", QStringLiteral("DATA:C\\") + path, "older", {.owner = Bob});
        login("FS1", Admin, "pw");
        login("FS2", Admin, "pw");
    }
    static constexpr std::pair<const char *, const char *> Originals[] = {
        {"A.TXT", "alpha"}, {"ONE\\C.TXT", "charlie"}};
};

// What is out of step after the run stopped; nothing when all is well.
QStringList outOfStep(KillWorld &w)
{
    QStringList wrong;
    const QHash<QString, nwc::ObjectId> bobOn = {{"FS1", w.idOn("FS1", Bob)},
                                                 {"FS2", w.idOn("FS2", Bob)}};
    QHash<QString, int> kept; // contents -> whole files of them with BOB's owner and trustee
    w.lab().store().read([&](lab::db::Database &db) {
        for (const auto &[server, volumeName] :
             {std::pair{"FS1", "SYS"}, std::pair{"FS1", "DATA"}, std::pair{"FS2", "SYS"}}) {
            const auto s = lab::server::servers::find(db, QString::fromLatin1(server));
            const auto volume = fs::volumeByName(db, *s, QString::fromLatin1(volumeName));
            const QString where = QStringLiteral("%1/%2:").arg(server, volumeName);
            const QString root = volume->folder;
            const nwc::ObjectId bob = bobOn.value(QString::fromLatin1(server));
            QHash<QString, QString> onDisk;
            QDirIterator it(
                root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = QDir(root).relativeFilePath(it.next()).replace(u'/', u'\\');
                // SYS:SYSTEM is the server's own, its files put there as on a server's disk.
                if (!fs::detail::pathKey(path).startsWith(u"system"))
                    onDisk.insert(fs::detail::pathKey(path), path);
            }
            QSet<QString> rows;
            auto q = db.query("SELECT path_key FROM entries WHERE volume_id = ? AND path_key <> ''",
                              volume->key);
            while (q.step())
                if (!q.text(0).startsWith(u"system"))
                    rows.insert(q.text(0));
            for (auto i = onDisk.cbegin(); i != onDisk.cend(); ++i) {
                if (!rows.remove(i.key())) {
                    wrong << "no row for " + where + i.value();
                    continue;
                }
                QFile f(root + u'/' + QString(i.value()).replace(u'\\', u'/'));
                if (QFileInfo(f).isDir() || !f.open(QIODevice::ReadOnly))
                    continue;
                const fs::Location at{*volume, i.value()};
                const auto e = fs::entry(db, at);
                bool trustee = false;
                for (const fs::Trustee &t : fs::trustees(db, at))
                    trustee |= t.object == bob;
                if (e && e->creator == bob && trustee)
                    ++kept[QString::fromLatin1(f.readAll())];
            }
            for (const QString &row : std::as_const(rows))
                wrong << "a row without a file: " + where + row;
            // A deleted file waits in the salvage store with its contents, owner and trustee.
            const QString store =
                w.folder() + QStringLiteral("/salvage/%1/%2").arg(server, volumeName);
            QSet<QString> stored;
            for (const QString &name : QDir(store).entryList(QDir::Files | QDir::Hidden))
                stored.insert(name);
            auto d =
                db.query("SELECT id, creator FROM deleted_files WHERE volume_id = ?", volume->key);
            while (d.step()) {
                const QString name = QString::number(d.int64(0));
                QFile f(store + u'/' + name);
                if (!stored.remove(name) || !f.open(QIODevice::ReadOnly)) {
                    wrong << "a deleted file without contents: " + where + name;
                    continue;
                }
                bool trustee = false;
                for (const fs::Trustee &t : fs::deletedTrustees(db, d.int64(0)))
                    trustee |= t.object == bob;
                if (nwc::ObjectId(d.int64(1)) == bob && trustee)
                    ++kept[QString::fromLatin1(f.readAll())];
            }
            for (const QString &name : std::as_const(stored))
                wrong << "salvage contents without a row: " + where + name;
        }
    });
    for (const auto &[path, contents] : KillWorld::Originals)
        if (kept.value(QString::fromLatin1(contents)) == 0)
            wrong << QStringLiteral("%1 is nowhere whole with its owner and trustee").arg(path);
    return wrong;
}

// Waits until the runner says its run begins.
bool ready(QProcess &child)
{
    QByteArray said;
    while (!said.contains("ready") && child.state() != QProcess::NotRunning &&
           child.waitForReadyRead(60000))
        said += child.readLine();
    return said.contains("ready");
}

struct CopyRun
{
    const char *what;
    const char *from, *to, *how;
    bool over;
};

// Each run to its end, killed at every step, failed by a full disk at every step, and killed
// at random moments; after each the world is checked.
void stopEverywhere(std::initializer_list<CopyRun> runs)
{
    for (const CopyRun &run : runs) {
        SCOPED_TRACE(run.what);
        // The whole run first: how many steps it takes, how long, and that it leaves all in
        // step.
        int steps = 0;
        qint64 took = 0;
        {
            KillWorld w(run.over);
            QProcess child;
            child.start(Runner, {w.folder(), run.from, run.to, run.how, "0"});
            ASSERT_TRUE(ready(child));
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(child.waitForFinished(120000));
            took = clock.elapsed();
            const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
            ASSERT_EQ(child.exitCode(), 0)
                << said.toStdString() << child.readAllStandardError().toStdString();
            ASSERT_TRUE(said.startsWith(u"steps ")) << said.toStdString();
            steps = said.section(u' ', 1, 1).toInt();
            EXPECT_TRUE(said.contains(u"copied 2") || said.contains(u"deleted 2"))
                << said.toStdString();
            w.restart();
            EXPECT_EQ(outOfStep(w).join(u'\n').toStdString(), "");
        }
        ASSERT_GT(steps, 3);
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
            KillWorld w(run.over);
            QProcess child;
            child.start(Runner, {w.folder(), run.from, run.to, run.how, QString::number(step)});
            ASSERT_TRUE(child.waitForFinished(120000));
            ASSERT_EQ(child.exitCode(), 5) << child.readAllStandardError().toStdString();
            w.restart();
            EXPECT_EQ(outOfStep(w).join(u'\n').toStdString(), "");
        }
        // A full disk failing each step in turn, the program going on.
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE("a full disk at step " + std::to_string(step) + " of " +
                         std::to_string(steps));
            KillWorld w(run.over);
            QProcess child;
            child.start(Runner, {w.folder(), run.from, run.to, run.how, QString::number(-step)});
            ASSERT_TRUE(child.waitForFinished(120000));
            ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
            w.restart();
            EXPECT_EQ(outOfStep(w).join(u'\n').toStdString(), "");
        }
        // And at moments nobody chose while it runs.
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("killed at random, round " + std::to_string(round));
            KillWorld w(run.over);
            QProcess child;
            child.start(Runner, {w.folder(), run.from, run.to, run.how, "0"});
            ASSERT_TRUE(ready(child));
            QThread::msleep(QRandomGenerator::global()->bounded(std::max<qint64>(took, 1) + 1));
            child.kill();
            ASSERT_TRUE(child.waitForFinished(30000));
            w.restart();
            EXPECT_EQ(outOfStep(w).join(u'\n').toStdString(), "");
        }
    }
}

TEST(CopyKill, ACopyStoppedAtAnyStepLeavesFoldersAndDatabaseInStep)
{
    stopEverywhere({{"a copy to another volume", "FS1/SYS:T", "FS1/DATA:C", "copy", false},
                    {"a copy over older files", "FS1/SYS:T", "FS1/DATA:C", "copy", true}});
}

TEST(MoveKill, AMoveStoppedAtAnyStepLeavesFoldersAndDatabaseInStep)
{
    stopEverywhere({{"a move within the volume", "FS1/SYS:T", "FS1/SYS:M", "move", false},
                    {"a move to another server", "FS1/SYS:T", "FS2/SYS:M", "move", false}});
}

TEST(DeleteKill, ADeleteStoppedAtAnyStepLeavesFoldersAndDatabaseInStep)
{
    stopEverywhere({{"a delete through the client", "FS1/SYS:T", "", "delete", false},
                    {"a delete by the agent", "FS1/SYS:T", "", "delete-agent", false}});
}

} // namespace
