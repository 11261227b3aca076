// The uninstall program against real installs: a small product (ProductFixture.cpp) installed
// from its own setup archive into a temporary root (home and XDG folders redirected), checked,
// and removed again down to the state before; the same install killed at each of its steps,
// undone, and installed again over what the killed one left; and the log entries the uninstaller
// refuses.
#include "platform/Registry.h"
#include "setup/ShellFolders.h"
#include "setup/UninstallLog.h"
#include "setup/uninstall/Uninstaller.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

// GoogleTest finds this overload through argument-dependent lookup, so it stands in the global
// namespace beside QString and not inside setup. With it, a failed comparison of texts or string
// lists prints quoted, readable text instead of single characters.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace setup {
namespace {

using platform::Hive;
using platform::RegKey;

// The name ends in a space and goes that way to UninstallKey and to the uninstall program, while
// the install test expects DisplayName and UninstallString to hold it without that space.
const QString Product = QStringLiteral("Test Product ");

// One row serves both ends of a test: SetUp writes bytes under name as a source file, and
// Installed compares the file at installedAt with the same bytes. The fixture program does the
// installing, so a changed row has to agree with it.
struct TSource
{
    const char *name;
    const char *installedAt; // below the destination
    QByteArray bytes;
};

const QList<TSource> &Sources()
{
    // nwtool comes to 13 * 3000 = 39000 bytes. Its literal is split after \x7f because the E of
    // ELF would otherwise be read as another hexadecimal digit.
    static const QList<TSource> sources{
        {"nwtool", "Test Product/nwtool",
         QByteArray("\x7f"
                    "ELF program ")
             .repeated(3000)},
        {"read me.txt", "Test Product/read me.txt", "Read me.\n"},
        {"sample.dat", "Test Product/data/samples/sample.dat", QByteArray(70000, 's')},
        {"empty.dat", "Test Product/data/samples/empty.dat", QByteArray()},
        {"uninstall", "Test Product/uninstall", "the uninstall program\n"},
    };
    return sources;
}

// The defaults stand for a run without a result: Start returns them when the program does not
// start or does not finish in time. As crashed stays false then, a hanging install cannot pass for
// a killed one.
struct TRun
{
    int code = -1;
    bool crashed = false;
    QString out;
};

// Installs run as child processes while snapshots and registry checks run in this one, so both
// must see the same redirected folders. SetUp arranges that before it records the state the tests
// compare against.
class UninstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        Root = FTemp.filePath(QStringLiteral("root"));
        // These folders exist before the first snapshot is taken, so an uninstall that removed
        // dest or a home folder along with the product would show up as a missing line.
        for (const char *folder : {"home/.config", "home/.local/share", "config", "dest"})
            ASSERT_TRUE(QDir().mkpath(Root + u'/' + QLatin1StringView(folder)));
        // Sources and archive lie beside the root, not below it, which keeps them out of Snapshot.
        Sources_ = FTemp.filePath(QStringLiteral("src"));
        Archive = FTemp.filePath(QStringLiteral("product.1"));
        Dest = Root + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(Sources_));
        for (const TSource &s : Sources()) {
            QFile f(Sources_ + u'/' + QLatin1StringView(s.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(s.bytes);
        }
        // Two environments are changed: qputenv serves the code running in this process, Env
        // serves the children. Env was copied when the fixture object was made and does not follow
        // later changes.
        for (const auto &[name, value] : {std::pair{"HOME", QStringLiteral("/home")},
                                          {"XDG_CONFIG_HOME", QStringLiteral("/home/.config")},
                                          {"XDG_DATA_HOME", QStringLiteral("/home/.local/share")},
                                          {"NODEWARDEN_CONFIG", QStringLiteral("/config")}}) {
            FSaved.append({name, qgetenv(name)});
            qputenv(name, (Root + value).toLocal8Bit());
            Env.insert(QString::fromLatin1(name), Root + value);
        }
        // A kill step inherited from the surrounding environment would end the runs that are meant
        // to complete.
        Env.remove(QStringLiteral("NW_TEST_KILL_AT"));
        ASSERT_EQ(Fixture({QStringLiteral("build"), Sources_, Archive}).code, 0);
        // The setup seeds the desktop's folders into the store at each start; they are no part
        // of the product.
        SeedShellFolders();
        // Taken last, once the folders are redirected and seeded; taken earlier, the seeded values
        // would count as remains of the product.
        Before = Snapshot();
    }

    // GoogleTest calls this even after a failed SetUp, and FSaved then holds just the variables
    // changed so far. The environment belongs to the whole process, so later tests would otherwise
    // inherit paths into a deleted folder.
    void TearDown() override
    {
        for (const auto &[name, value] : FSaved)
            qputenv(name, value);
    }

    // Runs a program to its end and collects its exit and output. A killAt of 0 means an
    // undisturbed run; a positive one is passed on in a copy of Env, so it cannot leak into the
    // next run.
    TRun Start(const QString &program, const QStringList &args, int killAt = 0,
               const QByteArray &input = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = Env;
        if (killAt > 0)
            env.insert(QStringLiteral("NW_TEST_KILL_AT"), QString::number(killAt));
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForStarted(30000))
            return {};
        p.write(input);
        // Closing the channel gives the child an end of file after the input, so a program that
        // asks for more than it was given does not wait for it.
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(10000);
            return {};
        }
        // Standard output comes first in the joined text; the kill test reads the step count from
        // its beginning.
        return {p.exitCode(), p.exitStatus() != QProcess::NormalExit,
                QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    TRun Fixture(const QStringList &args, int killAt = 0)
    {
        return Start(QStringLiteral(NW_PRODUCT_FIXTURE), args, killAt);
    }
    TRun Install(int killAt = 0)
    {
        return Fixture({QStringLiteral("install"), Sources_, Archive, Dest}, killAt);
    }
    TRun Uninstall()
    {
        return Start(QStringLiteral(NW_UNINSTALL), {QStringLiteral("--yes"), Product});
    }

    // Every file and folder below the root with its bytes, and every value of both hives.
    QStringList Snapshot() const
    {
        // An entry's line is its path below the root, for a file followed by a space and the hash
        // of its bytes. A folder has a line too, so one left behind empty is noticed.
        QStringList lines;
        // Without Hidden the walk would pass over .config and .local, and System brings in links
        // that lead nowhere.
        QDirIterator it(Root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The registry store is compared by its values; the setup program keeps the trace
            // of its install order in its own folder, no part of the product.
            if (path.startsWith(Root + QStringLiteral("/config")) ||
                path.startsWith(Root + QStringLiteral("/home/.local/share/nodewarden")))
                continue;
            QString line = path.mid(Root.size());
            if (it.fileInfo().isFile()) {
                QFile f(path);
                line += u' ' + (f.open(QIODevice::ReadOnly)
                                    ? QString::fromLatin1(QCryptographicHash::hash(
                                                              f.readAll(), QCryptographicHash::Sha1)
                                                              .toHex())
                                    : QStringLiteral("unreadable"));
            }
            lines << line;
        }
        for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
            Values(RegKey(hive, QString()), platform::hiveName(hive), lines);
        // A killed setup leaves its run record for the next run of the setup program to take
        // up: the setup's own, no part of the product.
        lines.removeIf([](const QString &line) {
            return line.startsWith(
                QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvinel\\Install\\"),
                Qt::CaseInsensitive);
        });
        // Directory iteration promises no order, so sorting is what makes two snapshots of the
        // same state equal lists.
        lines.sort();
        return lines;
    }
    // Walks a key and its subkeys, giving one line per value in the form key path=value
    // name=content. A key without values adds no line of its own.
    static void Values(const RegKey &key, const QString &name, QStringList &lines)
    {
        for (const QString &value : key.valueNames())
            lines << name + u'=' + value + u'=' +
                         key.readString(value, QString::number(key.readInteger(value)));
        for (const QString &sub : key.subKeyNames())
            Values(key.subKey(sub), name + u'\\' + sub, lines);
    }

    // Returns what is wrong rather than a yes or no: an empty list means a complete install, and a
    // failed comparison prints the names of the damaged files.
    QStringList Installed() const
    {
        QStringList problems;
        for (const TSource &s : Sources()) {
            QFile f(Dest + u'/' + QLatin1StringView(s.installedAt));
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != s.bytes)
                problems << QString::fromLatin1(s.installedAt);
        }
        const RegKey settings(Hive::CurrentUser,
                              QStringLiteral("Software\\Test Company\\Test Product"));
        if (settings.readString(QStringLiteral("Version")) != u"1.0" ||
            settings.readString(QStringLiteral("Mode")) != u"full")
            problems << QStringLiteral("registry values");
        return problems;
    }

    QTemporaryDir FTemp;
    QString Root, Sources_, Archive, Dest;
    // Copied before SetUp runs, so it still holds the outer environment, which SetUp then
    // overrides name by name.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    QStringList Before;

private:
    QList<std::pair<const char *, QByteArray>> FSaved;
};

// Lines found just in a get a minus, those just in b a plus. With Before as a, minus is something
// the uninstall took too much and plus something it left; a file with changed bytes appears as
// both, once with each hash.
QStringList Difference(const QStringList &a, const QStringList &b)
{
    QStringList d;
    for (const QString &line : a)
        if (!b.contains(line))
            d << u'-' + line;
    for (const QString &line : b)
        if (!a.contains(line))
            d << u'+' + line;
    return d;
}

TEST_F(UninstallTest, InstallsTheProductAndRemovesEveryTraceOfIt)
{
    const TRun install = Install();
    ASSERT_EQ(install.code, 0) << install.out.toStdString();
    EXPECT_EQ(Installed(), QStringList());
    const RegKey log(Hive::LocalMachine, UninstallKey(Product));
    EXPECT_EQ(log.readString(QStringLiteral("DisplayName")), QStringLiteral("Test Product"));
    // The program's path is quoted because it contains a space; the product name follows outside
    // the quotes.
    EXPECT_EQ(log.readString(QStringLiteral("UninstallString")),
              u'"' + Dest + QStringLiteral("/Test Product/uninstall\" Test Product"));

    const TRun uninstall = Uninstall();
    EXPECT_EQ(uninstall.code, 0) << uninstall.out.toStdString();
    EXPECT_EQ(Difference(Before, Snapshot()), QStringList());
}

TEST_F(UninstallTest, AskesBeforeItRemovesAnything)
{
    ASSERT_EQ(Install().code, 0);
    const QStringList installed = Snapshot();
    // Run without --yes, the program takes its answer from standard input. Declining must give
    // code 2 and leave files and log untouched, which the accepted run on the same install then
    // relies on.
    const TRun declined = Start(QStringLiteral(NW_UNINSTALL), {Product}, 0, "n\n");
    EXPECT_EQ(declined.code, 2);
    EXPECT_EQ(Difference(installed, Snapshot()), QStringList());
    const TRun accepted = Start(QStringLiteral(NW_UNINSTALL), {Product}, 0, "y\n");
    EXPECT_EQ(accepted.code, 0) << accepted.out.toStdString();
    EXPECT_EQ(Difference(Before, Snapshot()), QStringList());
}

// Killed at each step in turn, the install leaves what the uninstaller removes down to the state
// before; killed again at the same step, it is followed by a whole install over its remains.
TEST_F(UninstallTest, AnInstallKilledAtAnyStepIsUndoneOrFinishedByTheNext)
{
    const TRun whole = Install();
    ASSERT_EQ(whole.code, 0) << whole.out.toStdString();
    // The fixture reports its number of steps after the first space of its output. Text that is no
    // number turns into 0, which the next check catches before the loop could pass without testing
    // anything.
    const int steps = whole.out.section(u' ', 1).trimmed().toInt();
    ASSERT_GT(steps, 5) << whole.out.toStdString();
    ASSERT_EQ(Uninstall().code, 0);
    ASSERT_EQ(Difference(Before, Snapshot()), QStringList());

    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE(step);
        const TRun killed = Install(step);
        // A run that was not killed means the step was never reached, and the checks below would
        // then prove nothing about it.
        ASSERT_TRUE(killed.crashed) << killed.out.toStdString();
        const TRun undo = Uninstall();
        // Either code is accepted here; what decides is the comparison with the state before.
        EXPECT_TRUE(undo.code == 0 || undo.code == 2) << undo.out.toStdString();
        EXPECT_EQ(Difference(Before, Snapshot()), QStringList());

        // This time no uninstall comes between, so the next install meets the remains of the
        // killed one and has to end complete and removable.
        ASSERT_TRUE(Install(step).crashed);
        const TRun again = Install();
        ASSERT_EQ(again.code, 0) << again.out.toStdString();
        EXPECT_EQ(Installed(), QStringList());
        EXPECT_EQ(Uninstall().code, 0);
        EXPECT_EQ(Difference(Before, Snapshot()), QStringList());
    }
}

// Entries that do not name a plain path, or reach theirs through a link, are refused: what they
// point at stays, and so does the log.
TEST_F(UninstallTest, RefusesEntriesThatLeadOutOfWhereTheyPointBy)
{
    const QString outside = FTemp.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile(outside + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(Dest + QStringLiteral("/app")));
    // The link lies inside the destination but leads to the outside folder, so an entry running
    // through it looks harmless as text while reaching keep.
    ASSERT_TRUE(QFile::link(outside, Dest + QStringLiteral("/app/linked")));
    struct Case
    {
        const char *name;
        QString entry;
    } cases[] = {
        {"a way up", Dest + QStringLiteral("/app/../../outside/keep")},
        {"a linked folder", Dest + QStringLiteral("/app/linked/keep")},
        {"a relative path", QStringLiteral("outside/keep")},
        {"a doubled separator", Dest + QStringLiteral("//app")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A refused entry keeps its log, so the entry of the previous case would still be there
        // and Failed would hold two lines instead of one.
        platform::deleteKey(Hive::LocalMachine, UninstallKey(Product));
        RecordUninstallFile(UninstallKey(Product), c.entry);
        // Called in this process and not through the program, because the test needs the report
        // itself.
        const TUninstallReport report = RunUninstall(Product, ReadUninstallPlan(Product));
        EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep")));
        ASSERT_EQ(report.Failed.size(), 1);
        EXPECT_TRUE(report.Failed[0].startsWith(c.entry + QStringLiteral(": refused")))
            << report.Failed[0].toStdString();
        // The log may go only when its entries are dealt with; here one has failed, so the key
        // must remain.
        EXPECT_FALSE(report.LogRemoved);
        EXPECT_TRUE(platform::keyExists(Hive::LocalMachine, UninstallKey(Product)));
    }
}

} // namespace
} // namespace setup
