// The lab folder as a program starting on it finds it: a new lab is created whole or not at
// all, whenever the creation is killed, and a folder that holds a user's files but no lab is
// never built over.
#include "lab/network/LabFolder.h"

#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/network/Network.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

using testsupport::LabWorld;

namespace {

const QString Writer = QStringLiteral(LAB_WRITER_PATH);

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file and folder below root, by its path from root.
QStringList filesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// What a lab holds, as far as a kill could leave it half made: the entries its database
// records, the files and folders of its volumes, keyed alike ("FS1/SYS:system\autoexec.ncf"),
// what else is on disk, and what the database holds besides.
struct Census
{
    QStringList recorded;
    QStringList inVolumes;
    QStringList foldersInVolumes;
    QStringList onDisk;
    QStringList servers;
    int objects = 0;
    int connections = 0;

    bool operator==(const Census &) const = default;
};

void PrintTo(const Census &c, std::ostream *os)
{
    *os << c.recorded.size() << " recorded, " << c.inVolumes.size() << " in volumes, "
        << c.onDisk.size() << " on disk, servers " << c.servers.join(u',').toStdString() << ", "
        << c.objects << " objects, " << c.connections << " connections";
}

Census censusOf(const QString &folder)
{
    Census c;
    {
        lab::db::Database db(folder + QStringLiteral("/lab.db"));
        auto entries = db.query("SELECT s.name, v.name, e.path_key FROM entries e "
                                "JOIN volumes v ON v.id = e.volume_id "
                                "JOIN servers s ON s.id = v.server_id WHERE e.path_key <> ''");
        while (entries.step())
            c.recorded.append(entries.text(0).toUpper() + u'/' + entries.text(1).toUpper() + u':' +
                              entries.text(2));
        auto servers = db.query("SELECT name FROM servers ORDER BY name");
        while (servers.step())
            c.servers.append(servers.text(0));
        auto objects = db.query("SELECT COUNT(*) FROM objects");
        objects.step();
        c.objects = objects.integer(0);
        auto connections = db.query("SELECT COUNT(*) FROM ws_connections");
        connections.step();
        c.connections = connections.integer(0);
    }
    c.recorded.sort();
    const QString volumes = folder + QStringLiteral("/volumes");
    for (const QString &server : entriesOf(volumes)) {
        for (const QString &volume : entriesOf(volumes + u'/' + server)) {
            const QString root = volumes + u'/' + server + u'/' + volume;
            for (const QString &path : filesBelow(root)) {
                const QString key = server.toUpper() + u'/' + volume.toUpper() + u':' +
                                    lab::db::nameKey(QString(path).replace(u'/', u'\\'));
                c.inVolumes.append(key);
                if (QFileInfo(root + u'/' + path).isDir())
                    c.foldersInVolumes.append(key);
            }
        }
    }
    c.inVolumes.sort();
    c.foldersInVolumes.sort();
    c.onDisk = filesBelow(folder);
    return c;
}

// Every folder of the volumes is recorded, and every entry recorded is on disk. Files may go
// unrecorded: one that nothing changed since it came is an entry all the same.
void expectRecordedAsOnDisk(const Census &c)
{
    for (const QString &folder : c.foldersInVolumes)
        EXPECT_TRUE(c.recorded.contains(folder)) << "not recorded: " << folder.toStdString();
    for (const QString &entry : c.recorded)
        EXPECT_TRUE(c.inVolumes.contains(entry)) << "not on disk: " << entry.toStdString();
    EXPECT_FALSE(c.foldersInVolumes.isEmpty());
}

// A network small enough to build once per step: a server whose volumes and DOS partition
// have folders and files, each made at a step of its own.
void smallNetwork(lab::network::Builder &b, const std::function<void(const char *)> &step)
{
    lab::server::ServerSettings server;
    server.name = QStringLiteral("FS1");
    server.major = 3;
    server.minor = 12;
    b.server(server);
    step("server");
    b.directory(QStringLiteral("FS1"), QStringLiteral("SYS:PUBLIC\\UTILS"));
    step("folders");
    b.file(QStringLiteral("FS1"), QStringLiteral("SYS:SYSTEM\\AUTOEXEC.NCF"), "LOAD MONITOR\r\n");
    step("file");
    b.volume(lab::server::fs::VolumeSettings{
        .server = QStringLiteral("FS1"), .name = QStringLiteral("DATA"), .longNameSpace = false});
    b.directory(QStringLiteral("FS1"), QStringLiteral("DATA:USERS\\KARI"));
    step("volume");
    b.dosFile(QStringLiteral("FS1"), QStringLiteral("C:\\NWSERVER\\STARTUP.NCF"),
              "LOAD ISADISK\r\n");
    step("dos partition");
    b.moduleFile(QStringLiteral("FS1"), QStringLiteral("ZP5LIB.NLM"));
    b.attach(QStringLiteral("FS1"));
    step("module and connection");
}

struct Killed
{
};

// The creation's hook for the scope of one test.
class StepHook
{
public:
    explicit StepHook(std::function<void(const char *)> hook)
    {
        lab::network::setStepHook(std::move(hook));
    }
    ~StepHook() { lab::network::setStepHook({}); }
    StepHook(const StepHook &) = delete;
    StepHook &operator=(const StepHook &) = delete;
};

// A kill at every step of a creation, the content's steps among them: right after it the lab
// folder holds no lab or all of it, and the next start gives the whole network, with every
// entry it records on disk and every file on disk recorded, and nothing left beside it.
TEST(LabCreation, AKillAtAnyStepLeavesNoLabOrAllOfIt)
{
    auto clock = std::make_shared<lab::server::ManualClock>(LabWorld::startTime());
    QStringList steps;
    Census whole;
    {
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        const auto note = [&](const char *step) { steps.append(QString::fromLatin1(step)); };
        const StepHook hook(note);
        lab::network::openOrCreate(
            parent.path() + QStringLiteral("/lab"),
            [&](lab::network::Builder &b) { smallNetwork(b, note); }, clock);
        whole = censusOf(parent.path() + QStringLiteral("/lab"));
    }
    ASSERT_TRUE(steps.contains(QStringLiteral("volume")) &&
                steps.contains(QStringLiteral("renamed")))
        << steps.join(u' ').toStdString();
    expectRecordedAsOnDisk(whole);
    EXPECT_TRUE(whole.onDisk.contains(QStringLiteral("servers/FS1/C/NWSERVER/STARTUP.NCF")));
    EXPECT_EQ(whole.connections, 1);

    for (int k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps.at(k).toStdString());
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        const QString folder = parent.path() + QStringLiteral("/lab");
        int reached = 0;
        const auto killAt = [&](const char *) {
            if (reached++ == k)
                throw Killed();
        };
        {
            const StepHook hook(killAt);
            EXPECT_THROW(
                lab::network::openOrCreate(
                    folder, [&](lab::network::Builder &b) { smallNetwork(b, killAt); }, clock),
                Killed);
        }
        if (!entriesOf(folder).isEmpty()) {
            EXPECT_EQ(censusOf(folder), whole);
        }

        lab::network::openOrCreate(
            folder, [&](lab::network::Builder &b) { smallNetwork(b, [](const char *) {}); }, clock);
        EXPECT_EQ(censusOf(folder), whole);
        EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("lab")});
    }
}

// The real thing, a few times: a program creating the default network killed at moments that
// leave files in the staging folder with nothing recorded, a whole network not yet in place,
// and one in place that no program has opened yet.
TEST(LabCreation, AProgramKilledWhileCreatingTheDefaultNetworkLeavesNoLabOrAllOfIt)
{
    struct Run
    {
        const char *step;
        QTemporaryDir parent;
        QProcess program;
        QString folder() const { return parent.path() + QStringLiteral("/lab"); }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const char *step : {"content", "closed", "renamed"}) {
        auto run = std::make_unique<Run>();
        run->step = step;
        ASSERT_TRUE(run->parent.isValid());
        run->program.start(Writer, {run->folder(), "default-until", step});
        runs.push_back(std::move(run));
    }
    for (auto &run : runs) {
        SCOPED_TRACE(run->step);
        const QByteArray at = QByteArray("at ") + run->step + '\n';
        QByteArray said;
        while (!said.contains(at) && run->program.state() != QProcess::NotRunning &&
               run->program.waitForReadyRead(120000))
            said += run->program.readAllStandardOutput();
        ASSERT_TRUE(said.contains(at)) << run->program.readAllStandardError().toStdString();
        run->program.kill();
        ASSERT_TRUE(run->program.waitForFinished(30000));
        EXPECT_EQ(run->program.exitStatus(), QProcess::CrashExit);
    }

    // Killed before the rename, nothing was in place; after it, the whole network was (the
    // default network's deleted files in the salvage store too), and that creation ran to its
    // end: what the next start on the others gives must match it.
    std::vector<std::unique_ptr<QProcess>> starts;
    for (auto &run : runs) {
        EXPECT_EQ(entriesOf(run->folder()).join(u','),
                  QString::fromLatin1(qstrcmp(run->step, "renamed")
                                          ? ""
                                          : "lab.db,lab.db-turn,salvage,servers,volumes"))
            << run->step;
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->start(Writer, {run->folder(), "default"});
    }
    for (auto &start : starts) {
        ASSERT_TRUE(start->waitForFinished(120000));
        ASSERT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
    }
    const Census whole = censusOf(runs.back()->folder());
    expectRecordedAsOnDisk(whole);
    EXPECT_EQ(whole.servers, (QStringList{"FS1", "FS2", "LEGACY"}));
    for (auto &run : runs) {
        SCOPED_TRACE(run->step);
        EXPECT_EQ(censusOf(run->folder()), whole);
        EXPECT_EQ(entriesOf(run->parent.path()), QStringList{QStringLiteral("lab")});
    }
}

// What a user may have in a lab folder without a lab database: the files are theirs, and the
// default network is not built over them.
TEST(LabCreation, AFolderWithFilesButNoLabIsLeftAsItIs)
{
    enum class Database { None, EmptyFile, WithoutNetwork };
    struct Case
    {
        const char *name;
        std::map<QString, QByteArray> files;
        Database database;
        const char *says;
    };
    const Case cases[] = {
        {"an edited AUTOEXEC.NCF without lab.db",
         {{"volumes/FS1/SYS/SYSTEM/AUTOEXEC.NCF", "LOAD MINE\r\n"}},
         Database::None,
         "holds files (volumes/) but no lab database (lab.db)"},
        {"an edited AUTOEXEC.BAT beside an empty lab.db",
         {{"servers/FS1/C/AUTOEXEC.BAT", "@ECHO MINE\r\n"}},
         Database::EmptyFile,
         "holds files (servers/) but a lab database (lab.db) with no network in it"},
        {"volumes beside a lab.db whose network was never built",
         {{"volumes/FS1/SYS/SYSTEM/AUTOEXEC.NCF", "LOAD MINE\r\n"},
          {"volumes/FS1/DATA/notes.txt", "mine"}},
         Database::WithoutNetwork,
         "holds files (volumes/) but a lab database (lab.db) with no network in it"},
        {"a log of changes without its database",
         {{"lab.db-wal", "changes"}},
         Database::None,
         "holds files (lab.db-wal) but no lab database (lab.db)"},
        {"many files of the user's own",
         {{"a.txt", "1"},
          {"b.txt", "2"},
          {"c.txt", "3"},
          {"d/e.txt", "4"},
          {".f", "5"},
          {"g.txt", "6"},
          {"h.txt", "7"},
          {"i.txt", "8"}},
         Database::None,
         "holds files (.f, a.txt, b.txt, c.txt, d/, g.txt and 2 more) but no lab database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        const QString folder = parent.path() + QStringLiteral("/lab");
        for (const auto &[path, contents] : c.files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(folder + u'/' + path).absolutePath()));
            QFile out(folder + u'/' + path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(contents);
        }
        if (c.database == Database::EmptyFile) {
            QFile out(folder + QStringLiteral("/lab.db"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        } else if (c.database == Database::WithoutNetwork) {
            lab::db::Database db(folder + QStringLiteral("/lab.db"));
            lab::db::migrate(db);
        }
        const auto contents = [&] {
            std::map<QString, QByteArray> all;
            for (const QString &path : filesBelow(folder)) {
                QFile in(folder + u'/' + path);
                all[path] = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<folder>");
            }
            return all;
        };
        const std::map<QString, QByteArray> before = contents();

        try {
            lab::network::openDefault(folder);
            ADD_FAILURE() << "opened";
        } catch (const lab::server::LabError &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("The lab folder ") + folder + u' ' +
                                           QLatin1String(c.says)))
                << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("Nothing in the folder was changed.")))
                << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("move or delete the folder ") + folder))
                << e.what();
        }
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("lab")});
    }
}

// What holds no network and nothing of a user's is made a lab of; a lab its user emptied
// stays as it is.
TEST(LabCreation, OnlyAFolderWithoutFilesOfItsOwnGetsANewNetwork)
{
    enum class Start {
        Missing,
        EmptyFolder,
        LinkToEmptyFolder,
        EmptyFile,
        SchemaOnly,
        EmptiedByItsUser
    };
    struct Case
    {
        const char *name;
        Start start;
        bool created;
    };
    const Case cases[] = {
        {"no folder", Start::Missing, true},
        {"an empty folder", Start::EmptyFolder, true},
        {"a link to an empty folder elsewhere", Start::LinkToEmptyFolder, true},
        {"nothing but an empty lab.db", Start::EmptyFile, true},
        {"nothing but a lab.db whose network was never built", Start::SchemaOnly, true},
        {"a lab its user emptied", Start::EmptiedByItsUser, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        const QString folder = parent.path() + QStringLiteral("/lab");
        const auto content = [](lab::network::Builder &b) { smallNetwork(b, [](const char *) {}); };
        switch (c.start) {
        case Start::Missing:
            break;
        case Start::EmptyFolder:
            ASSERT_TRUE(QDir().mkpath(folder));
            break;
        case Start::LinkToEmptyFolder:
            ASSERT_TRUE(QDir().mkpath(parent.path() + QStringLiteral("/elsewhere")));
            ASSERT_TRUE(QFile::link(parent.path() + QStringLiteral("/elsewhere"), folder));
            break;
        case Start::EmptyFile: {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile out(folder + QStringLiteral("/lab.db"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            break;
        }
        case Start::SchemaOnly: {
            ASSERT_TRUE(QDir().mkpath(folder));
            lab::db::Database db(folder + QStringLiteral("/lab.db"));
            lab::db::migrate(db);
            break;
        }
        case Start::EmptiedByItsUser: {
            auto lab = lab::network::openOrCreate(folder, content);
            lab::network::build(*lab, [](lab::network::Builder &b) {
                b.db().exec("DELETE FROM ws_connections; DELETE FROM server_connections; "
                            "DELETE FROM servers");
            });
            break;
        }
        }
        auto lab = lab::network::openOrCreate(folder, content);
        EXPECT_EQ(lab->servers().size(), c.created ? 1 : 0);
        if (c.start == Start::LinkToEmptyFolder) {
            EXPECT_TRUE(QFileInfo(folder).isSymLink());
            EXPECT_EQ(entriesOf(parent.path()), (QStringList{"elsewhere", "lab"}));
        } else {
            EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("lab")});
        }
    }
}

// The default network created on a disk too small for it: the creation fails, says that the
// disk is full and gives codes in hex, and takes its staging folder with it, so that nothing
// is left filling the disk. The small disk is a memory file system that the program mounts in
// a namespace of its own; where the system lets no program do that, the test is skipped.
TEST(LabCreation, ACreationOnAFullDiskSaysSoAndLeavesNothingBehind)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString disk = parent.path() + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    // The file system goes with the namespace when the program ends, so what is left on it is
    // listed from inside.
    const QString script = QStringLiteral("mount -t tmpfs -o size=768k tmpfs \"$1\" || exit 97\n"
                                          "\"$2\" \"$1/lab\" default\n"
                                          "echo \"exit $?\"\n"
                                          "ls -A \"$1\"\n");
    QProcess program;
    program.start(QStringLiteral("unshare"),
                  {"--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", disk, Writer});
    if (!program.waitForStarted(30000))
        GTEST_SKIP() << "no unshare here";
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    if (program.exitCode() != 0 || !out.startsWith(u"exit "))
        GTEST_SKIP() << "no file system of its own to mount here: " << err.toStdString();

    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("exit 1")) << err.toStdString();
    // Nothing but the empty lab folder: no staging folder beside it.
    EXPECT_EQ(lines.mid(1), QStringList{QStringLiteral("lab")}) << out.toStdString();
    EXPECT_TRUE(err.contains(QRegularExpression(QStringLiteral("disk.* is full"))))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QRegularExpression(QStringLiteral("failed with (?!0x)[0-9]"))))
        << err.toStdString();
}

} // namespace
