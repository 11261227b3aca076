// The folders a request walks to, kept open while it runs: a second walk takes the folder kept,
// a listing over it reads the whole folder each time, and a folder moved or removed in the
// request is not found again where it was. And the calls that change an item by its name.
#include "lab/server/DiskAccess.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace disk = lab::server::disk;

namespace {

struct LabDiskWalks : ::testing::Test
{
    LabDiskWalks()
    {
        for (const char *folder : {"A", "A/B", "C"})
            EXPECT_TRUE(QDir(root.path()).mkpath(folder));
        for (const char *file : {"A/B/one", "A/B/two", "C/three"}) {
            QFile f(root.filePath(file));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QByteArray path(const char *below) const { return QFile::encodeName(root.filePath(below)); }
    static ino_t inodeOf(const disk::Fd &fd)
    {
        struct stat st;
        return fd && fstat(fd.get(), &st) == 0 ? st.st_ino : 0;
    }
    // The names a stream over the folder reads, to its end.
    static QStringList listed(disk::Fd fd)
    {
        QStringList names;
        DIR *dir = disk::folderStream(std::move(fd));
        if (!dir)
            return {QStringLiteral("(no stream)")};
        while (const dirent *d = readdir(dir))
            if (d->d_name[0] != '.')
                names << QString::fromUtf8(d->d_name);
        closedir(dir);
        names.sort();
        return names;
    }

    QTemporaryDir root;
};

TEST_F(LabDiskWalks, AFolderWalkedTwiceInAScopeIsListedWholeEachTime)
{
    const disk::WalkScope scope;
    const QStringList whole{"one", "two"};
    EXPECT_EQ(listed(disk::openFolder(root.path(), path("A/B"))), whole);
    // The same folder, kept: its stream starts at the first entry again.
    EXPECT_EQ(listed(disk::openFolder(root.path(), path("A/B"))), whole);
    const disk::Fd first = disk::openFolder(root.path(), path("A/B"));
    const disk::Fd second = disk::openFolder(root.path(), path("A/B"));
    EXPECT_EQ(first.get(), second.get()) << "the second walk takes the folder kept";
}

TEST_F(LabDiskWalks, AFolderMovedOrRemovedInTheScopeIsNotFoundWhereItWas)
{
    const disk::WalkScope scope;
    const disk::Fd before = disk::openFolder(root.path(), path("A/B"));
    const ino_t moved = inodeOf(before);
    ASSERT_NE(moved, 0u);
    ASSERT_TRUE(disk::rename(root.path(), path("A/B"), path("C/B")));
    ASSERT_TRUE(QDir(root.path()).mkpath("A/B"));
    const disk::Fd again = disk::openFolder(root.path(), path("A/B"));
    EXPECT_NE(inodeOf(again), moved);
    EXPECT_EQ(listed(disk::openFolder(root.path(), path("A/B"))), QStringList());
    // What was lent before the move still leads to the folder it was lent for.
    EXPECT_EQ(inodeOf(before), moved);
    EXPECT_EQ(listed(disk::openFolder(root.path(), path("C/B"))), QStringList({"one", "two"}));

    ASSERT_TRUE(disk::openFolder(root.path(), path("A/B")));
    ASSERT_TRUE(disk::removeFolder(root.path(), path("A/B")));
    EXPECT_FALSE(disk::openFolder(root.path(), path("A/B")));
}

// The lab folder's descriptor outlives a scope; a lab folder moved away between two scopes and
// another made at its path is the one the next scope walks, in a folder kept and in one not.
TEST_F(LabDiskWalks, ALabFolderReplacedBetweenScopesIsWalkedWhereItIsNow)
{
    {
        const disk::WalkScope scope;
        ASSERT_EQ(listed(disk::openFolder(root.path(), path("A/B"))), QStringList({"one", "two"}));
    }
    const QString away = root.path() + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(root.path(), away));
    ASSERT_TRUE(QDir(root.path()).mkpath("A/B"));
    ASSERT_TRUE(QFile(root.filePath("A/B/new")).open(QIODevice::WriteOnly));
    {
        const disk::WalkScope scope;
        EXPECT_EQ(listed(disk::openFolder(root.path(), path("A/B"))), QStringList({"new"}));
        EXPECT_EQ(disk::kind(root.path(), path("C")), disk::Kind::None);
    }
    EXPECT_TRUE(QDir(away).removeRecursively());
}

// A lab folder whose own path goes through a link (a home folder that is one, say) is walked all
// the same, scope after scope; a link below it is still refused.
TEST_F(LabDiskWalks, ALabFolderReachedThroughALinkIsWalkedAndLinksBelowItAreNot)
{
    const QTemporaryDir base;
    const QString via = base.filePath(QStringLiteral("via"));
    ASSERT_TRUE(QFile::link(root.path(), via));
    ASSERT_TRUE(QFile::link(root.filePath("C"), root.filePath("L")));
    const auto below = [&](const char *rest) { return QFile::encodeName(via + u'/' + rest); };
    for (int scopes = 0; scopes < 2; ++scopes) {
        const disk::WalkScope scope;
        EXPECT_EQ(listed(disk::openFolder(via, below("A/B"))), QStringList({"one", "two"}));
        EXPECT_EQ(listed(disk::openFolder(via, below("C"))), QStringList({"three"}));
        errno = 0;
        EXPECT_FALSE(disk::openFolder(via, below("L")));
        EXPECT_EQ(errno, ELOOP);
        EXPECT_FALSE(disk::openFolder(via, below("L/x")));
    }
}

// A walk below a folder kept goes on from it: a link below it is refused all the same, and a
// folder the lab moved is not walked through where it was.
TEST_F(LabDiskWalks, AWalkBelowAFolderKeptRefusesLinksAndFollowsNoFolderMoved)
{
    const disk::WalkScope scope;
    ASSERT_TRUE(disk::openFolder(root.path(), path("A")));
    ASSERT_TRUE(QFile::link(root.filePath("C"), root.filePath("A/L")));
    errno = 0;
    EXPECT_FALSE(disk::openFolder(root.path(), path("A/L")));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(listed(disk::openFolder(root.path(), path("A/B"))), QStringList({"one", "two"}));

    ASSERT_TRUE(disk::rename(root.path(), path("A"), path("D")));
    EXPECT_FALSE(disk::openFolder(root.path(), path("A/B")));
    EXPECT_EQ(listed(disk::openFolder(root.path(), path("D/B"))), QStringList({"one", "two"}));
}

// A file's modification time set by name: never through a link that holds the name, and never
// on a folder.
TEST_F(LabDiskWalks, AModificationTimeIsSetOnTheFileItselfOnly)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "in a scope" : "without one");
        std::optional<disk::WalkScope> scope;
        if (scoped)
            scope.emplace();
        ASSERT_TRUE(disk::setModified(root.path(), path("A/B/one"), moment));
        EXPECT_EQ(QFileInfo(root.filePath("A/B/one")).lastModified(), moment);

        const QDateTime before = QFileInfo(root.filePath("C/three")).lastModified();
        const QString link = root.filePath(scoped ? "A/B/link2" : "A/B/link1");
        ASSERT_TRUE(QFile::link(root.filePath("C/three"), link));
        errno = 0;
        EXPECT_FALSE(disk::setModified(root.path(), QFile::encodeName(link), moment));
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(QFileInfo(root.filePath("C/three")).lastModified(), before);

        errno = 0;
        EXPECT_FALSE(disk::setModified(root.path(), path("A/B"), moment));
        EXPECT_EQ(errno, EISDIR);
        EXPECT_FALSE(disk::setModified(root.path(), path("A/B/none"), moment));
        EXPECT_EQ(errno, ENOENT);
    }
}

// Outside a scope nothing is kept: each walk opens a descriptor of its own.
// What a scope walked through is known a folder without a call, until a change forgets it.
TEST_F(LabDiskWalks, AFolderWalkedThroughIsKnownUntilAChangeForgetsIt)
{
    EXPECT_TRUE(QDir(root.path()).mkpath("AB"));
    EXPECT_FALSE(disk::walkedThrough(root.path(), path("A"))) << "no scope";
    const disk::WalkScope scope;
    ASSERT_TRUE(disk::openFolder(root.path(), path("A/B")));
    for (const char *through : {"A", "A/B", ""})
        EXPECT_TRUE(disk::walkedThrough(root.path(), path(through))) << through;
    for (const char *other : {"A/B/one", "AB", "C", "A/B/C"})
        EXPECT_FALSE(disk::walkedThrough(root.path(), path(other))) << other;
    ASSERT_TRUE(disk::rename(root.path(), path("A/B"), path("C/B")));
    EXPECT_FALSE(disk::walkedThrough(root.path(), path("A")));
}

// A way is read as its components: doubled and trailing slashes name the same item, and a way
// that steps on "." or ".." or leaves the lab folder names none; with or without a scope.
TEST_F(LabDiskWalks, AWayIsItsComponentsAndNeverClimbs)
{
    EXPECT_TRUE(QDir(root.path()).mkpath("..."));
    const QByteArray top = QFile::encodeName(root.path());
    const struct
    {
        QByteArray path;
        disk::Kind kind;
    } cases[] = {
        {path("A/B/one"), disk::Kind::File},    {top + "//A///B/one", disk::Kind::File},
        {path("A/B/"), disk::Kind::Folder},     {path("..."), disk::Kind::Folder},
        {path("A/B/none"), disk::Kind::None},   {path("A/B/one/x"), disk::Kind::None},
        {path("A/./B/one"), disk::Kind::Other}, {path("A/B/../B/one"), disk::Kind::Other},
        {path("A/B/."), disk::Kind::Other},     {path(".."), disk::Kind::Other},
        {top + "x/A", disk::Kind::Other},       {"/elsewhere/A", disk::Kind::Other},
    };
    for (const bool scoped : {false, true}) {
        std::optional<disk::WalkScope> scope;
        if (scoped)
            scope.emplace();
        for (const auto &c : cases) {
            EXPECT_EQ(disk::kind(root.path(), c.path), c.kind)
                << c.path.constData() << (scoped ? " in a scope" : "");
            if (c.kind == disk::Kind::Folder) {
                EXPECT_TRUE(disk::openFolder(root.path(), c.path)) << c.path.constData();
            }
        }
    }
    // The lab folder itself, however written.
    EXPECT_TRUE(disk::openFolder(root.path(), top + "/"));
    EXPECT_FALSE(disk::openFolder(root.path(), top + "/./"));
}

TEST_F(LabDiskWalks, WithoutAScopeEachWalkIsItsOwn)
{
    const disk::Fd first = disk::openFolder(root.path(), path("A"));
    const disk::Fd second = disk::openFolder(root.path(), path("A"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

} // namespace
