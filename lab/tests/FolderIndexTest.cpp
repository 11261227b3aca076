// The index of a large folder's names: a new file, a new folder, a rename and a lookup in any
// case answer as a listing of the folder would, and what a user drops into the folder or takes
// out of it by hand between two requests is seen by the second.
#include "lab/server/FolderIndex.h"

#include "LabTestUtil.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace nwc::cc;
using lab::server::fs::Location;
using lab::server::fs::Match;
using labtest::oem;
namespace fs = lab::server::fs;

namespace {

// FS1's SYS, with the index on (or off).
struct IndexWorld : labtest::OrvekServers
{
    explicit IndexWorld(bool indexing = true) : saved(fs::detail::SetFolderIndexing(indexing)) {}
    ~IndexWorld() { fs::detail::SetFolderIndexing(saved); }

    template <typename F> auto write(F f)
    {
        return lab().store().write([&](lab::db::Database &db) { return f(db); });
    }
    Location at(lab::db::Database &db, const QString &path)
    {
        Location l;
        const nwc::Completion rc =
            fs::resolve(db, lab::server::servers::require(db, QStringLiteral("FS1")), {},
                        oem("SYS:" + path), Match::Any, l);
        if (rc != Success)
            throw std::runtime_error("cannot resolve " + path.toStdString());
        return l;
    }
    QString disk(const QString &relative) { return volumeFolder("FS1", "SYS") + u'/' + relative; }
    void drop(const QString &relative)
    {
        QFile f(disk(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            throw std::runtime_error("cannot drop " + relative.toStdString());
    }

    const bool saved;
};

// One request of the table, run on a folder; what it answers, as text.
using Step = std::function<QString(IndexWorld &, lab::db::Database &, const QString &folder)>;

QString named(nwc::Completion rc, const Location &l = {})
{
    return QString::number(rc, 16) + u' ' + l.path.section(u'\\', -1);
}

// The DOS name of an entry made, after a space.
QString dosNameOf(lab::db::Database &db, nwc::Completion rc, const Location &made)
{
    const auto e = rc == Success ? fs::entry(db, made) : std::nullopt;
    return e ? u' ' + QString::fromLatin1(e->dosName) : QString();
}

Step write(const char *name)
{
    return [name](IndexWorld &w, lab::db::Database &db, const QString &folder) -> QString {
        Location made;
        const nwc::Completion rc =
            fs::writeFile(db, w.at(db, folder), oem(name), "data", 0, QDateTime(), &made);
        return named(rc, made) + dosNameOf(db, rc, made);
    };
}

Step mkdir(const char *name)
{
    return [name](IndexWorld &w, lab::db::Database &db, const QString &folder) -> QString {
        Location made;
        const nwc::Completion rc =
            fs::createDirectory(db, w.at(db, folder), oem(name), 0, QDateTime(), &made);
        return named(rc, made) + dosNameOf(db, rc, made);
    };
}

Step rename(const char *from, const char *to)
{
    return [from, to](IndexWorld &w, lab::db::Database &db, const QString &folder) -> QString {
        const Location parent = w.at(db, folder);
        const nwc::Completion rc = fs::renameEntry(
            db, w.at(db, folder + u'\\' + QString::fromUtf8(from)), parent, oem(to));
        return named(rc);
    };
}

Step find(const char *name)
{
    return [name](IndexWorld &, lab::db::Database &db, const QString &folder) -> QString {
        Location l;
        const nwc::Completion rc =
            fs::resolve(db, lab::server::servers::require(db, QStringLiteral("FS1")), {},
                        oem("SYS:" + folder + u'\\' + QString::fromUtf8(name)), Match::Any, l);
        return named(rc, l);
    };
}

Step setDos(const char *name, const char *dos)
{
    return [name, dos](IndexWorld &w, lab::db::Database &db, const QString &folder) -> QString {
        return named(fs::setDosName(db, w.at(db, folder + u'\\' + QString::fromUtf8(name)), dos));
    };
}

// Every request answers on the index's road as on the listing's, and leaves the same folder:
// names taken by long name in another case, by a DOS name a row keeps, by a folder; names
// whose DOS names must be made; a file named by its DOS name.
TEST(LabFolderIndex, AnswersAsAListingOfTheFolderWould)
{
    const std::vector<std::pair<const char *, Step>> steps = {
        {"a file in another case is the same file", write("REPORT.TXT")},
        {"a new file takes its capitals", write("new.txt")},
        {"a folder's name is taken", mkdir("sub")},
        {"a file's name is taken for a folder", mkdir("Readme")},
        {"a new folder", mkdir("Tools")},
        {"a rename onto a name in another case", rename("new.txt", "README")},
        {"a rename to a free name", rename("new.txt", "Notes.txt")},
        {"a change of case alone", rename("Notes.txt", "NOTES.txt")},
        {"a DOS name a row keeps", setDos("readme", "SPECIAL.TXT")},
        {"is taken for a new folder", mkdir("special.txt")},
        {"and for a rename", rename("Tools", "Special.txt")},
        {"and names that file for a write", write("SPECIAL.TXT")},
        {"a long name gets a made name", write("Quarterly report 2.txt")},
        {"a made name names its file", write("QUARTE~1.TXT")},
        {"a rename to a long name", rename("Tools", "Tools and more")},
        {"a DOS name a row keeps finds its file", find("SPECIAL.TXT")},
        {"a made name found", find("AB~2.TXT")},
        {"a name of a made name's form held as its own", find("AB~1.TXT")},
        {"a new name of a made name's form", write("ab~3.txt")},
        {"a name with a '~' of no made name's form", write("~cp12345.tmp")},
        {"found by its capitals", find("~CP12345.TMP")},
        {"found in any case", find("report.TXT")},
        {"a folder found in any case", find("SUB")},
        {"nothing of a name", find("nothing.txt")},
    };
    const auto run = [&](bool indexing, const QString &folder) {
        IndexWorld w(indexing);
        w.dir("FS1", "SYS:" + folder);
        w.drop(folder + "/Report.txt");
        w.drop(folder + "/readme");
        w.drop(folder + "/Quarterly report 1.txt");
        w.drop(folder + "/a b.txt");
        w.drop(folder + "/AB~1.TXT");
        QDir().mkdir(w.disk(folder + "/Sub"));
        QStringList answers;
        for (const auto &[what, step] : steps)
            answers << QString::fromLatin1(what) + u": " +
                           w.write([&](lab::db::Database &db) { return step(w, db, folder); });
        w.write([&](lab::db::Database &db) {
            for (const fs::Entry &e : fs::children(db, w.at(db, folder)))
                answers << e.path.section(u'\\', -1) + u' ' + QString::fromLatin1(e.dosName);
        });
        if (indexing && fs::detail::IndexedFolders() == 0)
            ADD_FAILURE() << "the index was never asked";
        return answers;
    };
    const QStringList listed = run(false, "LISTED");
    const QStringList indexed = run(true, "LISTED");
    EXPECT_EQ(indexed, listed);
    // Names the table pins, whatever the road.
    for (const char *answer :
         {"a new file takes its capitals: 0 new.txt NEW.TXT",
          "a DOS name a row keeps finds its file: 0 readme", "a made name found: 0 a b.txt",
          "a name of a made name's form held as its own: 0 AB~1.TXT",
          "found by its capitals: 0 ~cp12345.tmp"})
        EXPECT_TRUE(listed.contains(QString::fromUtf8(answer))) << answer << "\n"
                                                                << listed.join(u'\n').toStdString();
    EXPECT_TRUE(
        listed.contains("is taken for a new folder: " + QString::number(FileExists, 16) + u' '));
}

// What a user does in the folder by hand between two requests, the second sees.
TEST(LabFolderIndex, SeesWhatIsDroppedOrTakenAwayByHand)
{
    IndexWorld w;
    w.dir("FS1", "SYS:BIG");
    const auto ask = [&](const Step &step) -> QString {
        return w.write([&](lab::db::Database &db) { return step(w, db, "BIG"); });
    };
    const QString taken = QString::number(FileExists, 16) + u' ';
    EXPECT_EQ(ask(write("first.txt")), "0 first.txt FIRST.TXT");
    ASSERT_GT(fs::detail::IndexedFolders(), 0);

    w.drop("BIG/Dropped.TXT");
    EXPECT_EQ(ask(mkdir("dropped.txt")), taken);
    EXPECT_EQ(ask(find("DROPPED.txt")), "0 Dropped.TXT");
    ASSERT_TRUE(QFile::remove(w.disk("BIG/Dropped.TXT")));
    EXPECT_EQ(ask(find("DROPPED.txt")), QString::number(InvalidPath, 16) + u' ');
    EXPECT_EQ(ask(mkdir("dropped.txt")), "0 dropped.txt DROPPED.TXT");

    // Moved in and out by hand, a folder as a file.
    ASSERT_TRUE(QDir().mkdir(w.disk("Elsewhere")));
    ASSERT_TRUE(QDir().rename(w.disk("BIG/dropped.txt"), w.disk("Elsewhere/dropped.txt")));
    EXPECT_EQ(ask(write("DROPPED.TXT")), "0 DROPPED.TXT DROPPED.TXT");
    ASSERT_TRUE(QDir().rename(w.disk("Elsewhere"), w.disk("BIG/ELSEWHERE")));
    EXPECT_EQ(ask(write("elsewhere")), taken);

    // A link dropped in is no entry: the disk refuses to write through it, on either road.
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(w.disk("BIG/Link.txt")).constData()), 0);
    EXPECT_EQ(ask(find("link.txt")), QString::number(InvalidPath, 16) + u' ');
    EXPECT_EQ(ask(write("Link.txt")), QString::number(IoError, 16) + u' ');

    // The whole folder taken away and made again by hand holds other names.
    ASSERT_TRUE(QDir(w.disk("BIG")).removeRecursively());
    ASSERT_TRUE(QDir().mkdir(w.disk("BIG")));
    w.drop("BIG/Other.txt");
    EXPECT_EQ(ask(write("first.txt")), "0 first.txt FIRST.TXT");
    EXPECT_EQ(ask(mkdir("OTHER.TXT")), taken);
}

// More changes by hand than the kernel queues: the notices overflow, and the folder is read
// again rather than answered from what was missed.
TEST(LabFolderIndex, AnOverflowOfNoticesReadsTheFolderAgain)
{
    IndexWorld w;
    w.dir("FS1", "SYS:FLOOD");
    const auto ask = [&](const Step &step) -> QString {
        return w.write([&](lab::db::Database &db) { return step(w, db, "FLOOD"); });
    };
    EXPECT_EQ(ask(write("first.txt")), "0 first.txt FIRST.TXT");
    QFile limit("/proc/sys/fs/inotify/max_queued_events");
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int queued = limit.readAll().trimmed().toInt();
    ASSERT_GT(queued, 0);
    ASSERT_LT(queued, 200000) << "a queue this long would take the test too long to flood";
    for (int i = 0; i <= queued; ++i)
        w.drop(QStringLiteral("FLOOD/f%1").arg(i));
    w.drop("FLOOD/Last.txt");
    EXPECT_EQ(ask(find("LAST.TXT")), "0 Last.txt");
    EXPECT_EQ(ask(mkdir("last.txt")), QString::number(FileExists, 16) + u' ');
    EXPECT_EQ(ask(write("F0")), "0 f0 F0");
}

} // namespace
