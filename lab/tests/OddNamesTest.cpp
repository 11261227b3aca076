// Names a user drops into a volume folder by hand that no NetWare name can hold: bytes that
// are no UTF-8, characters the server's code page lacks, `\ : * ?` and control characters.
// Each is listed under the name the volume makes for it, and that name reaches the item on the
// disk: it opens, copies, renames and deletes, and its folder can be removed.
#include "LabTestUtil.h"
#include "lab/server/DiskNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nwclient/CompletionCodes.h>
#include <nwclient/Entries.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

// The disk's bytes of each name, and the name the volume shows for it.
const struct OddName
{
    const char *label;
    QByteArray disk;
    const char *shown;
} OddNames[] = {
    {"not UTF-8", QByteArray("bad\xff\xfe.txt"), "bad%FF%FE.txt"},
    {"backslash", QByteArray("a\\b.txt"), "a%5Cb.txt"},
    {"colon", QByteArray("c:d.txt"), "c%3Ad.txt"},
    {"star", QByteArray("star*.txt"), "star%2A.txt"},
    {"question mark", QByteArray("what?.txt"), "what%3F.txt"},
    {"newline", QByteArray("line\nbreak.txt"), "line%0Abreak.txt"},
    {"outside the code page", QByteArray("\xe4\xb8\xad.txt"), "%E4%B8%AD.txt"},
    {"looks made", QByteArray("50%25.txt"), "50%2525.txt"},
};

// FS1 with DATA, ADMIN logged in; files dropped past the lab into DATA:DROP.
struct DropWorld : LabWorld
{
    DropWorld()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", Admin, "pw");
        server("FS1", 5, 0, "ORVEK");
        volume({.server = "FS1", .name = "DATA"});
        dir("FS1", "DATA:DROP");
        dir("FS1", "DATA:COPIES");
        conn = handle(login("FS1", Admin, "pw"));
    }
    QByteArray folder(const char *relative)
    {
        return QFile::encodeName(volumeFolder("FS1", "DATA")) + '/' + relative;
    }
    // Drops a file by its bytes, as a user's tools would.
    void drop(const char *relative, const QByteArray &name, const QByteArray &contents)
    {
        const QByteArray path = folder(relative) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, contents.constData(), std::size_t(contents.size())) !=
                          ssize_t(contents.size()))
            throw std::runtime_error("cannot drop " + path.toStdString());
        ::close(fd);
    }
    // The names the disk holds in a folder, as bytes.
    QList<QByteArray> onDisk(const char *relative)
    {
        QList<QByteArray> names;
        DIR *dir = opendir(folder(relative).constData());
        while (const dirent *d = dir ? readdir(dir) : nullptr)
            if (QByteArray(d->d_name) != "." && QByteArray(d->d_name) != "..")
                names.append(d->d_name);
        if (dir)
            closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    QByteArray contentsOnDisk(const char *relative, const QByteArray &name)
    {
        // By the disk's bytes: QFile takes a name as text, which bytes that are not UTF-8 are not.
        const QByteArray path = folder(relative) + '/' + name;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QFile f;
        if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            return "<missing>";
        }
        return f.readAll();
    }
    nwc::WorkstationFiles &files() { return client().workstationFiles(); }
    nwc::Entries &ents() { return client().entries(); }
    static QString unc(const char *folder, const char *name)
    {
        return QStringLiteral("\\\\FS1\\DATA\\") + QLatin1String(folder) + u'\\' +
               QString::fromLatin1(name);
    }

    nwc::ConnHandle conn = 0;
};

TEST(LabOddNames, DiskNamesAndShownNamesMapBothWays)
{
    for (const OddName &n : OddNames) {
        EXPECT_EQ(lab::server::fs::detail::shownName(n.disk), QString::fromLatin1(n.shown))
            << n.label;
        EXPECT_EQ(lab::server::fs::detail::diskName(QString::fromLatin1(n.shown)), n.disk)
            << n.label;
    }
    // Names a client can hold show as they are; no made name names a '/' or nothing.
    for (const char *plain : {"Read Me.txt", "100% done", "a%4", "Résumé.txt"})
        EXPECT_EQ(lab::server::fs::detail::shownName(QString::fromUtf8(plain).toUtf8()),
                  QString::fromUtf8(plain))
            << plain;
    for (const char *impossible : {"a%2Fb", "%00", "%2E%2E", "%2E"})
        EXPECT_TRUE(lab::server::fs::detail::diskName(QString::fromLatin1(impossible)).isEmpty())
            << impossible;
    // A path's components map one by one below the folder of whichever volume is named.
    using lab::server::fs::detail::diskPath;
    for (const OddName &n : OddNames)
        for (const QString &volume : {u"/labs/one"_qs, u"/labs/twö"_qs})
            EXPECT_EQ(diskPath(volume, u"SUB\\"_qs + QString::fromLatin1(n.shown) + u"\\END"_qs),
                      QFile::encodeName(volume) + "/SUB/" + n.disk + "/END")
                << n.label;
    EXPECT_EQ(diskPath(u"/v"_qs, u"A\\B C\\d.txt"_qs), "/v/A/B C/d.txt");
    EXPECT_EQ(diskPath(u"/v"_qs, QString()), "/v");
}

TEST(LabOddNames, ListedOpenedCopiedRenamedAndDeletedUnderTheirMadeNames)
{
    for (const OddName &n : OddNames) {
        SCOPED_TRACE(n.label);
        DropWorld w;
        const QByteArray contents = "contents of " + n.disk;
        w.drop("DROP", n.disk, contents);

        QList<nwc::WsFileInfo> listed;
        ASSERT_EQ(w.files().listDirectory(u"\\\\FS1\\DATA\\DROP"_qs, listed), Success);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].name, QString::fromLatin1(n.shown));
        nwc::WsFileInfo info;
        ASSERT_EQ(w.files().getFileInfo(DropWorld::unc("DROP", n.shown), info), Success);
        EXPECT_EQ(info.size, contents.size());

        QByteArray read;
        ASSERT_EQ(w.files().readFile(DropWorld::unc("DROP", n.shown), read), Success);
        EXPECT_EQ(read, contents);

        ASSERT_EQ(w.files().copyFile(DropWorld::unc("DROP", n.shown),
                                     DropWorld::unc("COPIES", n.shown), true),
                  Success);
        EXPECT_EQ(w.onDisk("COPIES"), QList<QByteArray>{n.disk});
        EXPECT_EQ(w.contentsOnDisk("COPIES", n.disk), contents);

        ASSERT_EQ(w.files().renameFile(DropWorld::unc("COPIES", n.shown),
                                       DropWorld::unc("COPIES", "plain.txt")),
                  Success);
        EXPECT_EQ(w.onDisk("COPIES"), QList<QByteArray>{"plain.txt"});
        ASSERT_EQ(w.files().renameFile(DropWorld::unc("COPIES", "plain.txt"),
                                       DropWorld::unc("COPIES", n.shown)),
                  Success);
        EXPECT_EQ(w.onDisk("COPIES"), QList<QByteArray>{n.disk});

        EXPECT_EQ(w.ents().removeDirectory(w.conn, 0, "DATA:DROP"), DirectoryNotEmpty);
        ASSERT_EQ(w.files().deleteFile(DropWorld::unc("DROP", n.shown)), Success);
        EXPECT_TRUE(w.onDisk("DROP").isEmpty());
        EXPECT_EQ(w.ents().removeDirectory(w.conn, 0, "DATA:DROP"), Success);
        EXPECT_FALSE(QFileInfo::exists(w.volumeFolder("FS1", "DATA") + u"/DROP"_qs));
        ASSERT_EQ(w.files().deleteFile(DropWorld::unc("COPIES", n.shown)), Success);
        EXPECT_TRUE(w.onDisk("COPIES").isEmpty());
    }
}

TEST(LabOddNames, AFolderOfAnOddNameIsListedEnteredAndRemoved)
{
    DropWorld w;
    const QByteArray odd("odd\xff:dir");
    const QByteArray relative = "DROP/" + odd;
    ASSERT_EQ(::mkdir(w.folder(relative.constData()).constData(), 0755), 0);
    w.drop(relative.constData(), "inner.txt", "inner");
    QList<nwc::WsFileInfo> listed;
    ASSERT_EQ(w.files().listDirectory(u"\\\\FS1\\DATA\\DROP\\odd%FF%3Adir"_qs, listed), Success);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, u"inner.txt"_qs);
    ASSERT_EQ(w.files().deleteFile(u"\\\\FS1\\DATA\\DROP\\odd%FF%3Adir\\inner.txt"_qs), Success);
    ASSERT_EQ(w.ents().removeDirectory(w.conn, 0, "DATA:DROP\\odd%FF%3Adir"), Success);
    EXPECT_TRUE(w.onDisk("DROP").isEmpty());
}

// A client's name that reads as a made name names the item it stands for; one that would name
// a '/' or nothing is refused.
TEST(LabOddNames, NewNamesAreTakenAsTheVolumeShowsThem)
{
    DropWorld w;
    ASSERT_EQ(w.files().writeFile(DropWorld::unc("DROP", "new%3F.txt"), "n", true), Success);
    EXPECT_EQ(w.onDisk("DROP"), QList<QByteArray>{"new?.txt"});
    EXPECT_EQ(w.files().writeFile(DropWorld::unc("DROP", "NEW%3f.TXT"), "m", true), FileExists);
    EXPECT_NE(w.files().writeFile(DropWorld::unc("DROP", "a%2Fb"), "x", false), Success);
    EXPECT_EQ(w.onDisk("DROP"), QList<QByteArray>{"new?.txt"});
}

} // namespace
