// The folders a request walks to, kept open while it runs: a second walk takes the folder kept,
// a listing over it reads the whole folder each time, and a folder moved or removed in the
// request is not found again where it was.
#include "lab/server/DiskAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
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

// Outside a scope nothing is kept: each walk opens a descriptor of its own.
TEST_F(LabDiskWalks, WithoutAScopeEachWalkIsItsOwn)
{
    const disk::Fd first = disk::openFolder(root.path(), path("A"));
    const disk::Fd second = disk::openFolder(root.path(), path("A"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

} // namespace
