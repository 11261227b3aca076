// The folder browse dialog's rules: which folder a text selects, what a typed path means, and
// the folders made for a browse and taken back after it.

#include "setup/widgets/FolderBrowseRules.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace setup;

// The test hands in its own folder check, so the cases depend only on the text. Spaces round the
// text are dropped, levels are cut from the end until a known folder is met, and blank or relative
// text gives an empty result.
TEST(FolderBrowseRules, NearestExistingFolderCutsBackToAFolder)
{
    // These four paths stand for the disk. "/home/ann/new/deeper" loses "deeper" and then "new"
    // before it matches "/home/ann", while "/nothere" falls back to the root.
    const QSet<QString> folders{"/", "/home", "/home/ann", "/srv"};
    const TIsFolder isFolder = [&](const QString &path) { return folders.contains(path); };
    const struct
    {
        const char *text, *nearest;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"/home/ann", "/home/ann"},
        {" /home/ann ", "/home/ann"},
        {"/home/ann/new/deeper", "/home/ann"},
        {"/srv/x", "/srv"},
        {"/nothere", "/"},
        {"/nothere/either", "/"},
        {"/", "/"},
        // Nothing says where a relative text would be.
        {"home/ann", ""},
        {"ann", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NearestExistingFolder(c.text, isFolder), c.nearest) << c.text;
}

// The root is the one path that keeps its separator, because without it the text would be empty
// and mean no folder at all. Doubled separators and dot parts are folded too, so
// "/home/ann/../bob/." becomes "/home/bob".
TEST(FolderBrowseRules, FoldersAreWrittenWithoutTrailingSeparatorsButTheRoot)
{
    const struct
    {
        const char *path, *normal;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/home/ann/", "/home/ann"},
        {"/home//ann", "/home/ann"},
        {"/home/ann/../bob/.", "/home/bob"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseFolder(c.path), c.normal) << c.path;
}

// Only a tilde that stands alone or before a separator means the home folder. "~ann" comes back as
// typed, and surrounding spaces are dropped in every case that has them.
TEST(FolderBrowseRules, TypedPathsExpandTheHomeFolder)
{
    const QString home = QDir::homePath();
    const struct
    {
        const char *text;
        QString path;
    } cases[] = {
        {"~", home}, {" ~/Programs ", home + "/Programs"}, {"~ann", "~ann"}, {" /opt/x ", "/opt/x"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandTypedPath(c.text), c.path) << c.text;
}

class FolderBrowseDisk : public ::testing::Test
{
protected:
    QTemporaryDir temp;
    // This is initialised from temp, so it must stay declared after it: members are built in the
    // order of their declaration.
    QString root = temp.path();

    QString At(const QString &relative) const { return root + u'/' + relative; }
    // ASSERT_TRUE returns from the function it stands in, which is why this helper must return
    // void. A failure ends the helper but not the test that called it.
    void PutFile(const QString &relative) const
    {
        QFile file(At(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(FolderBrowseDisk, TypedPathsAreSortedByWhatTheyName)
{
    ASSERT_TRUE(QDir().mkpath(At("there")));
    PutFile("file");
    const struct
    {
        QString text;
        TTypedPath kind;
        // True in the rows for an existing folder and for one still to be made, since a
        // destination need not exist yet.
        bool destinationUsable;
    } cases[] = {
        {"", TTypedPath::Blank, false},
        {"   ", TTypedPath::Blank, false},
        {"Programs", TTypedPath::Relative, false},
        {"opt/app", TTypedPath::Relative, false},
        {At("there"), TTypedPath::Existing, true},
        {At("there/"), TTypedPath::Existing, true},
        {At("there/new/deeper"), TTypedPath::ToBeMade, true},
        {At("new"), TTypedPath::ToBeMade, true},
        {At("file"), TTypedPath::NotFolder, false},
        {At("file/below"), TTypedPath::NotFolder, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClassifyTypedPath(c.text), c.kind) << c.text.toStdString();
        EXPECT_EQ(DestinationProblem(c.text).isEmpty(), c.destinationUsable)
            << c.text.toStdString();
        // Every kind the dialog cannot confirm says why.
        if (c.kind != TTypedPath::Existing) {
            // ToBeMade gets a note as well, although DestinationProblem accepts the same text.
            EXPECT_FALSE(TypedPathNote(c.kind).isEmpty()) << c.text.toStdString();
        }
    }
}

TEST_F(FolderBrowseDisk, MakingFoldersListsTheLevelsItMade)
{
    ASSERT_TRUE(QDir().mkpath(At("there")));
    PutFile("file");
    const struct
    {
        QString folder;
        // Levels are listed from the outermost inwards, so "a/b/c" on an empty root gives a, a/b
        // and a/b/c. A level that was already there is left out.
        QStringList made;
        bool fails;
    } cases[] = {
        {At("a/b/c"), {At("a"), At("a/b"), At("a/b/c")}, false},
        {At("there/b/"), {At("there/b")}, false},
        {At("there"), {}, false},
        {"", {}, true},
        {"relative/x", {}, true},
        {At("file/x"), {}, true},
    };
    // The cases share one disk, and each takes its folders back before the next begins. A folder
    // left behind would be missing from a later list of made levels.
    for (const auto &c : cases) {
        QStringList made;
        const QString error = MakeFolders(c.folder, made);
        EXPECT_EQ(!error.isEmpty(), c.fails)
            << c.folder.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(made, c.made) << c.folder.toStdString();
        for (const QString &folder : made)
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        // Taking back what was made leaves the disk as it was, the older folders kept.
        EXPECT_TRUE(RemoveMadeFolders(made).isEmpty());
        for (const QString &folder : made)
            EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(QFileInfo(At("there")).isDir());
    QStringList none;
    EXPECT_EQ(MakeFolders("", none), "Unable to create directory");
}

TEST_F(FolderBrowseDisk, TakingFoldersBackKeepsWhatAUserPutInThem)
{
    QStringList made;
    ASSERT_TRUE(MakeFolders(At("a/b"), made).isEmpty());
    PutFile("a/b/kept.txt");
    // The result names the folders that could not be removed, deepest first. The file holds a/b in
    // place, and a/b in turn holds a, so both are reported.
    EXPECT_EQ(RemoveMadeFolders(made), (QStringList{At("a/b"), At("a")}));
    EXPECT_TRUE(QFile::exists(At("a/b/kept.txt")));
}

} // namespace
