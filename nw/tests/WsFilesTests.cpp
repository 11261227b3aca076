// The workstation's files as one API: path forms of this machine and of the servers, the
// server path parse and the handle it gives back, directories made with their parents, and one
// file handle over both kinds of path.
#include "nw/NwClient.h"
#include "nw/ServerPath.h"
#include "nw/WsFiles.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace nw;
using testsupport::LabWorld;

TEST(WsPaths, SplitJoinAndCompare)
{
    const struct
    {
        const char *path, *dir, *name;
    } splits[] = {
        {"\\\\FS1\\SYS\\A\\X.TXT", "\\\\FS1\\SYS\\A", "X.TXT"},
        {"/home/u/x.txt", "/home/u", "x.txt"},
        {"/x.txt", "/", "x.txt"},
        {"H:\\X.TXT", "H:", "X.TXT"},
        {"X.TXT", "", "X.TXT"},
    };
    for (const auto &c : splits) {
        EXPECT_EQ(WsExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(WsExtractFileName(c.path), c.name) << c.path;
    }
    const struct
    {
        const char *dir, *name, *joined;
    } joins[] = {
        {"\\\\FS1\\SYS\\A", "B\\X.TXT", "\\\\FS1\\SYS\\A\\B\\X.TXT"},
        {"\\\\FS1\\SYS\\A\\", "\\X.TXT", "\\\\FS1\\SYS\\A\\X.TXT"},
        {"/tmp/a", "B\\X.TXT", "/tmp/a/B/X.TXT"},
        {"/tmp/a", "/abs/x", "/tmp/a/abs/x"},
        {"/tmp/a", "", "/tmp/a"},
        {"", "X", "X"},
    };
    for (const auto &c : joins)
        EXPECT_EQ(WsJoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
    // Server names ignore case, this machine's do not.
    EXPECT_EQ(WsNormalizedPath("\\\\fs1\\sys\\a\\"), WsNormalizedPath("\\\\FS1/SYS/A"));
    EXPECT_NE(WsNormalizedPath("/tmp/a/X"), WsNormalizedPath("/tmp/a/x"));
    EXPECT_EQ(WsNormalizedPath("/tmp/a/./b/../X"), WsNormalizedPath("/tmp/a/X"));
}

class WsFilesTest : public ::testing::Test
{
protected:
    WsFilesTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .file("FS1", "SYS:A\\X.TXT", "hello");
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }
    LabWorld world;
    ClientInterfaceScope scope{world.client()};
    QTemporaryDir local;
};

// The parse gives server, volume and directory and a handle it closes itself; a caller's
// handle stays open; anything that is no server path parses to no server.
TEST_F(WsFilesTest, ServerPathsParseAndCloseTheirHandles)
{
    world.calls().resetCounts();
    {
        TServerPath path("FS1/SYS:A\\B");
        ASSERT_TRUE(path.IsNetWare());
        EXPECT_EQ(path.Server(), "FS1");
        EXPECT_EQ(path.Volume(), "SYS");
        EXPECT_EQ(path.Directory(), "A\\B");
        EXPECT_EQ(path.VolumePath(), "SYS:A\\B");
        EXPECT_NE(path.Handle(), 0u);
    }
    EXPECT_EQ(world.calls().count("closeConnHandle"), 1);
    for (const char *other : {"\\\\FS1\\SYS\\A", "/tmp/x", "NOSUCH/SYS:A", "SYS:A", ""})
        EXPECT_FALSE(TServerPath(other).IsNetWare()) << other;
    const nwc::ConnHandle handle = world.handle(world.login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    {
        TServerPath given("FS1", handle);
        EXPECT_EQ(given.VolumePath(), "SYS:");
    }
    EXPECT_EQ(NWClient().connections().closeConnHandle(handle), 0);
}

// Directories with their parents, counted, on a server and on this machine; files by handle.
TEST_F(WsFilesTest, DirectoriesAndFilesOnBothKinds)
{
    for (const QString &root : {QString("\\\\FS1\\SYS\\A"), local.path()}) {
        int created = 0;
        const QString deep = WsJoinPath(root, "N\\M\\K");
        ASSERT_EQ(WsForceDirectories(deep, created), 0) << qPrintable(root);
        EXPECT_EQ(created, 3) << qPrintable(root);
        EXPECT_TRUE(WsDirectoryExists(deep)) << qPrintable(root);
        created = 0;
        EXPECT_EQ(WsForceDirectories(deep, created), 0) << qPrintable(root);
        EXPECT_EQ(created, 0) << qPrintable(root);

        const QString file = WsJoinPath(deep, "F.BIN");
        {
            TWsFile out;
            ASSERT_EQ(out.Open(file, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyAll), 0);
            EXPECT_EQ(out.WriteAt(0, "abc"), 0);
            EXPECT_EQ(out.WriteAt(3, "def"), 0);
        } // closed by the scope
        TWsFile in;
        ASSERT_EQ(in.Open(file, nwc::WsOpenMode::Read, nwc::WsShare::DenyWrite), 0);
        qint64 size = 0;
        EXPECT_EQ(in.Size(size), 0);
        EXPECT_EQ(size, 6);
        QByteArray data;
        EXPECT_EQ(in.ReadAt(2, 3, data), 0);
        EXPECT_EQ(data, "cde");
        EXPECT_EQ(in.ReadAt(6, 3, data), 0);
        EXPECT_TRUE(data.isEmpty());
        EXPECT_EQ(in.Close(), 0);
        {
            // A file made only where no file has the name leaves the one there as it was.
            TWsFile again;
            EXPECT_EQ(again.Open(file, nwc::WsOpenMode::CreateNew, nwc::WsShare::DenyAll),
                      nwc::cc::FileExists)
                << qPrintable(root);
            EXPECT_FALSE(again.IsOpen());
            nwc::WsFileInfo kept;
            ASSERT_EQ(WsGetFileInfo(file, kept), 0);
            EXPECT_EQ(kept.size, 6) << qPrintable(root);
            const QString other = WsJoinPath(deep, "H.BIN");
            TWsFile fresh;
            ASSERT_EQ(fresh.Open(other, nwc::WsOpenMode::CreateNew, nwc::WsShare::DenyAll), 0)
                << qPrintable(root);
            EXPECT_EQ(fresh.WriteAt(0, "x"), 0) << qPrintable(root);
            EXPECT_EQ(fresh.Close(), 0);
            EXPECT_EQ(WsDeleteFile(other), 0) << qPrintable(root);
        }

        EXPECT_EQ(WsSetFileAttributes(file, nwc::FA_READ_ONLY), 0) << qPrintable(root);
        nwc::WsFileInfo info;
        ASSERT_EQ(WsGetFileInfo(file, info), 0);
        EXPECT_NE(info.attributes & nwc::FA_READ_ONLY, 0u) << qPrintable(root);
        EXPECT_EQ(WsSetFileAttributes(file, 0), 0) << qPrintable(root);
        const QString renamed = WsJoinPath(deep, "G.BIN");
        EXPECT_EQ(WsRenameFile(file, renamed), 0) << qPrintable(root);
        EXPECT_TRUE(WsFileExists(renamed)) << qPrintable(root);
        EXPECT_EQ(WsDeleteFile(renamed), 0) << qPrintable(root);
        EXPECT_FALSE(WsFileExists(renamed)) << qPrintable(root);
    }
    // The server copies only between files of its own.
    TWsFile a, b;
    ASSERT_EQ(a.Open("\\\\FS1\\SYS\\A\\X.TXT", nwc::WsOpenMode::Read, nwc::WsShare::DenyNone), 0);
    ASSERT_EQ(b.Open(local.filePath("L"), nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyAll), 0);
    std::uint32_t copied = 1;
    EXPECT_EQ(WsServerFileCopy(a, b, 0, 0, 5, copied), nwc::cc::InvalidParameter);
    EXPECT_EQ(copied, 0u);
}
