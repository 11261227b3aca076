// The icon store behind the file lists: one index per type, the folder's, the icons beside the
// program, and the library's table answering through it.
#include "nw/Hook.h"
#include "nw/widgets/FileIcons.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Asks the one icon store, reached through Instance(), for the index of a name or folder and
// compares the answers. A remote path needs no file behind it, since its ending alone settles the
// index, while an icon file on the local disk is told apart by its path. The tests share this
// store, so they compare indexes with each other instead of expecting fixed numbers. The last one
// routes the library's free functions through the store.
TEST(FileIconStore, OneIndexPerTypeAndAFolderOfItsOwn)
{
    TFileIconStore &store = TFileIconStore::Instance();
    const int text = store.FileIcon(QStringLiteral("\\\\FS1\\SYS\\PUBLIC\\README.TXT"));
    EXPECT_GT(text, TFileIconStore::UnknownFileIcon);
    EXPECT_EQ(store.FileIcon(QStringLiteral("notes.txt")), text);
    EXPECT_NE(store.FileIcon(QStringLiteral("PICTURE.PNG")), text);
    EXPECT_EQ(store.FileIcon(QStringLiteral("SERVER.ZQXJ")), TFileIconStore::UnknownFileIcon);

    QString typeName;
    const int folder = store.FolderIcon(typeName);
    EXPECT_FALSE(typeName.isEmpty());
    EXPECT_NE(folder, text);
    for (const int index : {TFileIconStore::UnknownFileIcon, text, folder})
        EXPECT_FALSE(store.Icon(index).isNull()) << index;
    // Valid indexes run from 0 to Count() - 1; just outside either end the picture is null.
    EXPECT_TRUE(store.Icon(-1).isNull());
    EXPECT_TRUE(store.Icon(store.Count()).isNull());

    const QStringList extensions = store.Extensions();
    EXPECT_TRUE(extensions.contains(".TXT"));
    EXPECT_TRUE(extensions.contains(".PNG"));
}

TEST(FileIconStore, AnIconFileBesideTheProgramIsItsOwnPicture)
{
    TFileIconStore &store = TFileIconStore::Instance();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"NLM.ICO", "EXE.ICO"}) {
        QFile file(dir.filePath(name));
        // Opening for writing creates an empty file, closed at the end of each round.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const int nlm = store.FileIcon(dir.filePath("NLM.ICO"));
    const int exe = store.FileIcon(dir.filePath("EXE.ICO"));
    const int remote = store.FileIcon(QStringLiteral("\\\\FS1\\SYS\\NLM.ICO"));
    EXPECT_NE(nlm, exe);
    EXPECT_NE(nlm, remote);
    EXPECT_EQ(store.FileIcon(dir.filePath("NLM.ICO")), nlm);
}

TEST(FileIconStore, TheLibraryLooksIconsUpThroughIt)
{
    TFileIconStore &store = TFileIconStore::Instance();
    ScopedSet installed(SetShellIconLookup, store.Lookup());
    QString typeName;
    // This call also fills typeName, which the next check needs.
    EXPECT_EQ(FolderIcon(), store.FolderIcon(typeName));
    EXPECT_EQ(FolderTypeName(), typeName);
    EXPECT_EQ(ExtensionIcons().value(".TXT"), -1);
    EXPECT_EQ(GetIconIndex(QStringLiteral("\\\\FS1\\SYS\\A.TXT"), QStringLiteral("txt"), false),
              store.FileIcon(QStringLiteral("A.TXT")));
}

} // namespace
