// Changes that touch both a volume's folders and the database, stopped at every step of their
// journal: by a kill of the program making them (a child process), by a full disk failing a
// commit, and at moments nobody chose. After the next open every file on disk has its row and
// every row its file, every deleted file waits in the salvage store with its contents and its
// row, nobody's ownership or trustee is lost, and what was acknowledged stays done.
#include "JournalOps.h"
#include "LabTestUtil.h"
#include "lab/server/Journal.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = lab::server::fs;
const QString Writer = QStringLiteral(LAB_WRITER_PATH);

struct JournalWorld : testsupport::LabWorld
{
    JournalWorld()
    {
        server("OLD", 3, 12);
        binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        dir("OLD", "SYS:OTHER");
        for (const auto &[path, contents] :
             {std::pair{"SYS:DOCS\\SUB\\A.TXT", "alpha"}, std::pair{"SYS:DOCS\\B.TXT", "beta"},
              std::pair{"SYS:GONE.TXT", "gamma"}}) {
            file("OLD", path, contents, {.owner = "JOE"});
            trustee("OLD", path, "JOE", nwc::TR_READ | nwc::TR_WRITE);
        }
        lab().store().write([](lab::db::Database &db) {
            if (fs::deleteFile(db, journaltest::at(db, "GONE.TXT"), 1, QDateTime()) != 0)
                throw std::runtime_error("GONE.TXT was not deleted");
        });
    }

    QString volume() { return volumeFolder("OLD", "SYS"); }
    QString store() { return folder() + QStringLiteral("/salvage/OLD/SYS"); }
};

// The entries the changes touch, by path key: the folders and files under DOCS, PAPERS and
// OTHER and the files at the root, as the disk has them.
bool ours(const QString &key)
{
    for (const char *folder : {"DOCS", "PAPERS", "OTHER"})
        if (key.startsWith(QLatin1String(folder), Qt::CaseInsensitive))
            return true;
    return !key.contains(u'\\') && key.endsWith(u".TXT", Qt::CaseInsensitive);
}

// What is out of step in the world after a change was stopped; nothing when all is well.
// purged: the deleted GONE.TXT may be gone for good.
QStringList outOfStep(JournalWorld &w, bool purged)
{
    QStringList wrong;
    const QString volumeFolder = w.volume();
    const QString storeFolder = w.store();
    QHash<QString, QString> onDisk; // key -> path
    QDirIterator it(volumeFolder,
                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(volumeFolder).relativeFilePath(it.next()).replace(u'/', u'\\');
        if (ours(fs::detail::pathKey(path)))
            onDisk.insert(fs::detail::pathKey(path), path);
    }
    QHash<QString, int> contents;
    const nwc::ObjectId joe = w.idOn("OLD", "JOE");
    w.lab().store().read([&](lab::db::Database &db) {
        const fs::Volume volume = journaltest::at(db, {}).volume;
        QSet<QString> rows;
        auto s = db.query("SELECT path_key FROM entries WHERE volume_id = ? AND path_key <> ''",
                          volume.key);
        while (s.step())
            if (ours(s.text(0)))
                rows.insert(s.text(0));
        for (auto i = onDisk.cbegin(); i != onDisk.cend(); ++i) {
            if (!rows.remove(i.key())) {
                wrong << "no row for " + i.value();
                continue;
            }
            QFile f(volumeFolder + u'/' + QString(i.value()).replace(u'\\', u'/'));
            if (QFileInfo(f).isDir() || !f.open(QIODevice::ReadOnly))
                continue;
            ++contents[QString::fromLatin1(f.readAll())];
            const auto e = fs::entry(db, {volume, i.value()});
            // A file a change made has its owner and no trustee yet.
            bool trustee = i.key().endsWith(u"NEW.TXT", Qt::CaseInsensitive);
            for (const fs::Trustee &t : fs::trustees(db, {volume, i.value()}))
                trustee |= t.object == joe;
            if (!e || e->creator != joe || !trustee)
                wrong << "the owner or trustee of " + i.value() + " is lost";
        }
        for (const QString &row : std::as_const(rows))
            wrong << "a row without a file: " + row;
        QSet<QString> stored;
        for (const QString &name : QDir(storeFolder).entryList(QDir::Files | QDir::Hidden))
            stored.insert(name);
        auto d = db.query("SELECT id, creator FROM deleted_files WHERE volume_id = ?", volume.key);
        while (d.step()) {
            const QString name = QString::number(d.int64(0));
            if (!stored.remove(name)) {
                wrong << "a deleted file without contents: " + name;
                continue;
            }
            QFile f(storeFolder + u'/' + name);
            if (f.open(QIODevice::ReadOnly))
                ++contents[QString::fromLatin1(f.readAll())];
            bool trustee = false;
            for (const fs::Trustee &t : fs::deletedTrustees(db, d.int64(0)))
                trustee |= t.object == joe;
            if (nwc::ObjectId(d.int64(1)) != joe || !trustee)
                wrong << "the owner or trustee of deleted file " + name + " is lost";
        }
        for (const QString &name : std::as_const(stored))
            wrong << "salvage contents without a row: " + name;
    });
    for (const char *text : {"alpha", "beta", "gamma"}) {
        const int count = contents.value(QString::fromLatin1(text));
        if (count > 1 || (count == 0 && !(purged && qstrcmp(text, "gamma") == 0)))
            wrong << QStringLiteral("%1 is kept %2 times").arg(text).arg(count);
    }
    return wrong;
}

// What a change that was acknowledged leaves.
bool isDone(JournalWorld &w, const QString &op)
{
    const QDir v(w.volume());
    if (op == u"rename")
        return v.exists("PAPERS") && !v.exists("DOCS");
    if (op == u"move")
        return v.exists("OTHER/B.TXT") && !v.exists("DOCS/B.TXT");
    if (op == u"delete")
        return !v.exists("DOCS/B.TXT");
    if (op == u"salvage")
        return v.exists("GONE.TXT");
    if (op == u"purge")
        return QDir(w.store()).isEmpty();
    if (op == u"mkdir")
        return v.exists("OTHER/NEW");
    if (op == u"remove")
        return !v.exists("OTHER");
    if (op == u"write") {
        QFile f(v.filePath("DOCS/NEW.TXT"));
        return f.open(QIODevice::ReadOnly) && f.readAll() == "delta";
    }
    if (op == u"rewrite")
        return v.exists("DOCS/B.TXT");
    return false;
}

const QStringList Changes = {"rename", "move",   "delete", "salvage", "purge",
                             "mkdir",  "remove", "write",  "rewrite"};

TEST(LabJournal, AChangeKilledAtAnyStepLeavesFoldersAndDatabaseInStep)
{
    // Steps 1 to 3 of the journal, then 4: killed just after the commit acknowledged it.
    for (const QString &op : Changes) {
        for (int step = 1; step <= 4; ++step) {
            SCOPED_TRACE(op.toStdString() + " killed at step " + std::to_string(step));
            JournalWorld w;
            QProcess child;
            child.start(Writer, {w.folder(), "journal", op, QString::number(step)});
            ASSERT_TRUE(child.waitForFinished(60000));
            ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(child.exitCode(), step == 4 ? 6 : 5)
                << child.readAllStandardError().toStdString();
            w.restart();
            EXPECT_EQ(outOfStep(w, op == u"purge"), QStringList());
            if (step == 4) {
                EXPECT_TRUE(isDone(w, op));
            }
        }
    }
}

// A full disk fails the step's write (a journal commit or the final one) in the program that
// goes on; the next open settles what it left, and salvage numbers are not handed out again.
TEST(LabJournal, AChangeFailedByAFullDiskLeavesFoldersAndDatabaseInStep)
{
    for (const QString &op : Changes) {
        for (int step = 1; step <= 4; ++step) {
            SCOPED_TRACE(op.toStdString() + " failing at step " + std::to_string(step));
            JournalWorld w;
            lab::server::journal::setStepHook([step](lab::server::journal::Kind, int reached) {
                if (reached == step)
                    throw lab::db::Error(13, "database or disk is full");
            });
            // Step 4: every step passes, and the final commit fails.
            EXPECT_THROW(journaltest::change(w.lab().store(), op, false, step == 4),
                         lab::db::Error);
            lab::server::journal::setStepHook({});
            // The program goes on, and finds nothing apart before the next open.
            EXPECT_EQ(outOfStep(w, op == u"purge"), QStringList());
            w.restart();
            EXPECT_EQ(outOfStep(w, op == u"purge"), QStringList());
            // A later delete on the volume gets a number of its own.
            if (op != u"rename") {
                EXPECT_EQ(journaltest::change(w.lab().store(), "delete-a"), 0);
                EXPECT_EQ(outOfStep(w, op == u"purge"), QStringList());
            }
        }
    }
}

// A program making a change and its opposite over and over, killed whenever.
TEST(LabJournal, AChangeKilledAtARandomMomentLeavesFoldersAndDatabaseInStep)
{
    for (const QString &op :
         {QStringLiteral("rename"), QStringLiteral("move"), QStringLiteral("delete"),
          QStringLiteral("mkdir"), QStringLiteral("write")}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(op.toStdString() + " round " + std::to_string(round));
            JournalWorld w;
            QProcess child;
            child.start(Writer, {w.folder(), "journal", op, "loop"});
            QByteArray said;
            while (!said.contains("ready") && child.state() != QProcess::NotRunning &&
                   child.waitForReadyRead(60000))
                said += child.readAllStandardOutput();
            ASSERT_TRUE(said.contains("ready")) << child.readAllStandardError().toStdString();
            QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
            child.kill();
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
                << child.readAllStandardError().toStdString();
            w.restart();
            EXPECT_EQ(outOfStep(w, false), QStringList());
        }
    }
}

} // namespace

namespace {

// Where settling a dead program's journal row removes a file (the half-written copy of a
// write, a purged file's contents), a link put in its place is refused, not followed: what it
// leads to outside the lab stays as it was.
TEST(LabJournal, SettlingRefusesALinkInTheJournalsPlace)
{
    for (const QString &op :
         {QStringLiteral("write"), QStringLiteral("rewrite"), QStringLiteral("purge")}) {
        SCOPED_TRACE(op.toStdString());
        JournalWorld w;
        QTemporaryDir outside;
        ASSERT_TRUE(outside.isValid());
        const QString kept = outside.filePath("KEPT.TXT");
        {
            QFile f(kept);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("outside");
        }
        QProcess child;
        child.start(Writer, {w.folder(), "journal", op, "1"});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitCode(), 5) << child.readAllStandardError().toStdString();
        // The program died with its intent recorded and the disk not yet changed.
        QString place;
        w.lab().store().read([&](lab::db::Database &db) {
            auto s = db.query("SELECT from_disk FROM fs_journal");
            if (s.step())
                place = QDir(w.folder()).absoluteFilePath(s.text(0));
        });
        ASSERT_FALSE(place.isEmpty());
        QFile::remove(place);
        ASSERT_TRUE(QFile::link(kept, place));
        w.restart();
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "outside");
        EXPECT_TRUE(QFileInfo(place).isSymLink());
    }
}

// A file larger than the room left on the disk: the server answers that the volume is full,
// and neither the file nor the file written beside it nor its row is left. The small disk is
// a memory file system mounted in a namespace of the child's own; where the system lets no
// program do that, the test is skipped.
TEST(LabJournal, AWriteThatFillsTheDiskAnswersInsufficientSpaceAndLeavesNothing)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString script = QStringLiteral("mount -t tmpfs -o size=40m tmpfs \"$1\" || exit 97\n"
                                          "\"$2\" \"$1/lab\" default || exit 98\n"
                                          "\"$2\" \"$1/lab\" fill\n");
    QProcess program;
    program.start(QStringLiteral("unshare"), {"--user", "--map-root-user", "--mount", "sh", "-c",
                                              script, "sh", parent.path(), Writer});
    if (!program.waitForStarted(30000))
        GTEST_SKIP() << "no unshare here";
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    if (program.exitCode() == 97 || (program.exitCode() != 0 && !out.startsWith(u"rc ")))
        GTEST_SKIP() << "no file system of its own to mount here: " << err.toStdString();
    EXPECT_EQ(out.trimmed(), QStringLiteral("rc 8901 rows 0 left []")) << err.toStdString();
}

QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged << message;
}

// A folder that looks empty to every client but holds what no client sees (a link) is not
// removed, and the lab log names what holds it: the client hears only that it is not empty.
TEST(LabJournal, AFolderThatCannotGoHasWhatHoldsItNamed)
{
    JournalWorld w;
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), w.volume() + "/OTHER/HIDDEN.LNK"));
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const auto restore = qScopeGuard([&] { qInstallMessageHandler(previous); });
    const int rc = w.lab().store().write([](lab::db::Database &db) {
        return fs::removeDirectory(db, journaltest::at(db, "OTHER"), 1, QDateTime());
    });
    EXPECT_EQ(rc, nwc::cc::DirectoryNotEmpty);
    EXPECT_TRUE(QFileInfo(w.volume() + "/OTHER").isDir());
    EXPECT_EQ(logged.filter(QStringLiteral("HIDDEN.LNK")).size(), 1)
        << logged.join(u'\n').toStdString();
    EXPECT_EQ(outOfStep(w, false), QStringList());
}

// A folder whose name is no UTF-8 (dropped by hand) renamed, the program killed before and
// after the disk's rename: settling finds the folder by the disk's bytes again and moves its
// rows the way the disk went.
TEST(LabJournal, ANameThatIsNoUtf8IsFoundAgainWhenSettled)
{
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        JournalWorld w;
        const QByteArray volume = QFile::encodeName(w.volume());
        const QByteArray odd = volume + "/ODD\xE9", odder = volume + "/ODDER";
        ASSERT_EQ(::mkdir(odd.constData(), 0777), 0);
        QProcess child;
        child.start(Writer, {w.folder(), "journal", "rename-odd", QString::number(step)});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitCode(), 5) << child.readAllStandardError().toStdString();
        w.restart();
        struct stat st;
        const bool renamed = ::stat(odder.constData(), &st) == 0;
        EXPECT_NE(::stat(odd.constData(), &st) == 0, renamed);
        EXPECT_EQ(renamed, step == 2);
        const bool rowAtNewName = w.lab().store().read([](lab::db::Database &db) {
            return db.query("SELECT 1 FROM entries WHERE path_key = 'odder'").step();
        });
        EXPECT_EQ(rowAtNewName, renamed);
    }
}

} // namespace
