// The network install location against HTTP and FTP servers that each test starts on the
// loopback address (setup/tests/net_servers.py), and the file list that downloads are checked
// against.
#include "platform/ScopedSet.h"
#include "setup/FileList.h"
#include "setup/NetLocation.h"
#include "setup/SetupArchiveFormat.h"
#include "setup/tests/LoopbackServer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace setup {
namespace {

// Checks the file list's binary format and the download path of TCustomNetInstallLocation from
// login to finished file. The download tests share a fixture that holds a served folder and an
// output folder: a test puts files under the first, starts a LoopbackServer over it, hands the
// server's address to a location as login information and calls Download. It then looks at the
// returned abort flag or the exception, at what the callbacks recorded, and at which files lie in
// the output folder. The abort flag is process-wide, so the fixture clears it for each test.
constexpr char Password[] = "Sesame-42";

// Multiplying by 7 alone would repeat every 256 bytes and make all 8192-byte blocks equal. The i /
// 251 term shifts them: byte 0 is 0 but byte 8192 is 32, so a block that is lost, doubled or out
// of order shows up in a comparison.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Gives each test its own temporary tree with root/pub/sub to serve from and out to download into.
// A failed assertion in SetUp keeps the test body from running.
class SetupNetDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("root/pub/sub")));
        ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("out")));
    }

    // Puts a file under the served root, dated when.
    void Serve(const QString &name, const QByteArray &bytes,
               const QDateTime &when = QDateTime::fromSecsSinceEpoch(1700000000))
    {
        // The name may hold folders, but they must exist already; SetUp makes only pub and
        // pub/sub.
        QFile file(Root() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // The bytes must reach the file before its date is set, since a later write from the
        // buffer would replace the date with the current time.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    QString Root() const { return FDir.filePath(QStringLiteral("root")); }
    QString Out(const QString &name) const { return FDir.filePath(QStringLiteral("out/") + name); }

    QByteArray ReadOut(const QString &name) const
    {
        QFile file(Out(name));
        // A file that cannot be opened reads as empty, so this tells success from failure only
        // when the expected content is not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static TLoginInformation Login(TInternetProtocol protocol, const QString &host,
                                   const QString &directory, bool anonymous,
                                   const QString &password = QString::fromLatin1(Password))
    {
        TLoginInformation login;
        login.Protocol = protocol;
        login.Hostname = host;
        login.Directory = directory;
        login.Anonymous = anonymous;
        // An anonymous login leaves name and password at their defaults, and the password argument
        // is ignored.
        if (!anonymous) {
            login.Username = QStringLiteral("setup");
            login.Password = password;
        }
        return login;
    }

    // Options of a server that wants the test's named login (and lets anonymous FTP in when
    // anonymous is set).
    static QStringList ServerOptions(TInternetProtocol protocol, bool anonymous)
    {
        QStringList options;
        // An FTP server is given the named login in both cases and anonymous access comes on top;
        // an HTTP server gets a login only when the test is not anonymous, otherwise no options at
        // all.
        if (protocol == ipFTP) {
            options << QStringLiteral("--ftp") << QStringLiteral("--user")
                    << QStringLiteral("setup") << QStringLiteral("--password")
                    << QString::fromLatin1(Password);
            if (anonymous)
                options << QStringLiteral("--anonymous");
        } else if (!anonymous) {
            options << QStringLiteral("--user") << QStringLiteral("setup")
                    << QStringLiteral("--password") << QString::fromLatin1(Password);
        }
        return options;
    }

    QTemporaryDir FDir;
    // Clears the abort flag before the test body and restores the earlier value afterwards, so a
    // cancelled download in one test cannot stop the next.
    platform::ScopedSet FKeepAbort{SetDownloadAborted, false};
};

TEST(SetupFileList, RecordsReadBackAsWritten)
{
    // The second record holds the longest texts that fit, 39 and 19 characters, which leave one
    // byte for the end mark in fields of 40 and 20. The date 45000.5 is exact in binary, so it can
    // be compared for equality.
    const std::vector<TFileListRecord> records = {
        {123456, 45000.5, QStringLiteral("SetupFile1"), QStringLiteral("4.10.0.1")},
        {0, 36526.0, QString(39, QLatin1Char('n')), QString(19, QLatin1Char('v'))},
    };
    const QByteArray bytes = EncodeFileList(records);
    ASSERT_EQ(bytes.size(), FileListHeaderSize + 2 * FileListRecordSize);
    const auto read = ParseFileList(bytes, QStringLiteral("list"));
    ASSERT_EQ(read.size(), records.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].Size, records[i].Size);
        EXPECT_EQ(read[i].Date, records[i].Date);
        EXPECT_EQ(read[i].Name, records[i].Name);
        EXPECT_EQ(read[i].Version, records[i].Version);
    }
    // The lookup ignores case: the record was written as "SetupFile1".
    EXPECT_EQ(FindFileListRecord(read, QStringLiteral("setupfile1"))->Size, 123456);
    EXPECT_FALSE(FindFileListRecord(read, QStringLiteral("other")));
    // A list without records is valid and differs from damaged bytes, which throw.
    EXPECT_TRUE(ParseFileList(EncodeFileList({}), QStringLiteral("list")).empty());
}

TEST(SetupFileList, DamagedListsAndOversizedTextsAreRefused)
{
    const QByteArray good =
        EncodeFileList({{10, 45000.0, QStringLiteral("A"), QStringLiteral("1")}});
    // Overwrites bytes of a copy without changing its length, so only the chosen field is damaged.
    // The offsets used below are 0 for the count, 4 for the size, 8 for the date, 16 for the name
    // and 56 for the version.
    auto with = [&](int offset, const QByteArray &patch) {
        QByteArray bytes = good;
        bytes.replace(offset, patch.size(), patch);
        return bytes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count and the length must agree both ways: one row claims two records with the bytes of
    // one, another claims one with the bytes of two. Text fields filled to the last byte are
    // refused because they have no end mark.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"no count", QByteArray("\x01\x00", 2)},
        {"negative count", with(0, QByteArray("\xff\xff\xff\xff", 4))},
        {"count beyond the bytes", with(0, QByteArray("\x02\x00\x00\x00", 4))},
        {"bytes beyond the count", good + QByteArray(FileListRecordSize, '\0')},
        {"negative size", with(4, QByteArray("\xff\xff\xff\xff", 4))},
        {"no date", with(8, QByteArray(reinterpret_cast<const char *>(&nan), 8))},
        {"name without its end", with(16, QByteArray(FileListNameSize, 'x'))},
        {"version without its end", with(56, QByteArray(FileListVersionSize, 'x'))},
    };
    for (const auto &c : cases)
        EXPECT_THROW(ParseFileList(c.bytes, QStringLiteral("list")), IEInstall) << c.what;

    // One character more than the longest name that fits; the next line does the same for the
    // version. Encoding throws instead of cutting the text short.
    EXPECT_THROW(EncodeFileList({{1, 0, QString(40, QLatin1Char('n')), QString()}}), IEInstall);
    EXPECT_THROW(EncodeFileList({{1, 0, QString(), QString(20, QLatin1Char('v'))}}), IEInstall);
    EXPECT_THROW(ReadFileList(QStringLiteral("/nonexistent/filelist.lst")), IEInstall);
}

TEST(SetupNetLocation, ServerPathsAndAddresses)
{
    // An FTP address is relative to the login folder, so a path from the server's root needs its
    // first slash written as %2F: "\pub\dist" gives "%2Fpub/dist" while "pub" stays relative. An
    // empty directory means the root. For HTTP a leading slash makes no difference, and blanks
    // count as empty.
    const struct
    {
        TInternetProtocol protocol;
        const char *directory;
        const char *url;
    } cases[] = {
        {ipHTTP, "", "http://h:81/a%20b.1"},
        {ipHTTP, "  ", "http://h:81/a%20b.1"},
        {ipHTTP, "pub\\dist", "http://h:81/pub/dist/a%20b.1"},
        {ipHTTP, "/pub/dist/", "http://h:81/pub/dist/a%20b.1"},
        {ipFTP, "", "ftp://h:81/%2Fa%20b.1"},
        {ipFTP, "\\pub\\dist", "ftp://h:81/%2Fpub/dist/a%20b.1"},
        {ipFTP, "pub", "ftp://h:81/pub/a%20b.1"},
    };
    for (const auto &c : cases) {
        TCustomNetInstallLocation location;
        TLoginInformation login;
        login.Protocol = c.protocol;
        login.Hostname = QStringLiteral("h:81");
        login.Directory = QString::fromLatin1(c.directory);
        location.SetLoginInformation(login);
        EXPECT_EQ(location.UrlOf(QStringLiteral("a b.1")), QString::fromLatin1(c.url))
            << c.directory;
    }
    // Only a text that is blank throughout becomes "/"; otherwise the outer spaces are kept, as
    // they may belong to the folder's name.
    EXPECT_EQ(ServerPath(QStringLiteral(" ")), QStringLiteral("/"));
    EXPECT_EQ(ServerPath(QStringLiteral(" a\\b ")), QStringLiteral(" a/b "));
}

TEST(SetupNetLocation, LoginCompleteness)
{
    // A host that is not blank is needed in every case. A named login also needs a user that is
    // not blank, but an empty password is accepted; an anonymous login ignores both.
    const struct
    {
        bool anonymous;
        const char *host, *user, *password;
        bool complete;
    } cases[] = {
        {true, "h", "", "", true},     {true, " ", "u", "p", false}, {false, "h", "u", "", true},
        {false, "h", " ", "p", false}, {false, "", "u", "p", false},
    };
    for (const auto &c : cases) {
        TLoginInformation login;
        login.Anonymous = c.anonymous;
        login.Hostname = QString::fromLatin1(c.host);
        login.Username = QString::fromLatin1(c.user);
        login.Password = QString::fromLatin1(c.password);
        EXPECT_EQ(TCustomNetInstallLocation::IsLoginComplete(login), c.complete)
            << c.anonymous << c.host << '/' << c.user;
    }
}

// A file of several blocks arrives whole by each protocol and login, its blocks reported to
// the event and then the progress hook with the server's size, and it takes the server's date.
TEST_F(SetupNetDownload, DownloadsWholeFileByEachProtocolAndLogin)
{
    // This makes 25576 bytes: three full blocks of 8192 and a shorter rest, so the end of the file
    // does not fall on a block boundary.
    const QByteArray content = Pattern(3 * 8192 + 1000);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
    Serve(QStringLiteral("pub/sub/files.1"), content, when);
    const struct
    {
        TInternetProtocol protocol;
        bool anonymous;
    } cases[] = {{ipHTTP, true}, {ipHTTP, false}, {ipFTP, true}, {ipFTP, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << " anonymous " << c.anonymous);
        LoopbackServer server(Root(), ServerOptions(c.protocol, c.anonymous));
        // Port 0 means that the server never announced itself; stopping here keeps that from
        // looking like a download error.
        ASSERT_NE(server.Port(), 0);
        TCustomNetInstallLocation location;
        location.SetLoginInformation(
            Login(c.protocol, server.Host(), QStringLiteral("pub\\sub"), c.anonymous));
        QStringList calls;
        // The size starts at -1, a value that no real report gives, so an event that never came
        // cannot pass for a reported size of 0.
        std::int64_t lastTotal = 0, reportedSize = -1;
        bool sizesAgree = true;
        location.OnDataReceived = [&](TCustomNetInstallLocation &, const QString &name,
                                      std::int64_t bytes, std::int64_t total, std::int64_t size,
                                      const QByteArray &block) {
            calls << QStringLiteral("event");
            // The results are gathered in one flag because this runs for every block. The total
            // must be the running sum, including the block just delivered.
            sizesAgree = sizesAgree && block.size() == bytes && bytes <= 8192 &&
                         total == lastTotal + bytes && name == QStringLiteral("files.1");
            lastTotal = total;
            reportedSize = size;
        };
        // Writes into the same list as the event, so the order of the two callbacks can be
        // checked, not just their number.
        location.ProgressHook = [&](TCustomNetInstallLocation &, const QString &, std::int64_t,
                                    std::int64_t, std::int64_t,
                                    const QByteArray &) { calls << QStringLiteral("hook"); };
        int afterCalls = 0;
        location.OnAfterDownload = [&](TCustomNetInstallLocation &, bool aborted) {
            ++afterCalls;
            EXPECT_FALSE(aborted);
        };
        // False means that the transfer ran to its end; a cancelled one answers true, and failures
        // are thrown.
        EXPECT_FALSE(location.Download(QStringLiteral("files.1"), Out(QStringLiteral("f.1"))));
        EXPECT_EQ(ReadOut(QStringLiteral("f.1")), content);
        EXPECT_TRUE(sizesAgree);
        EXPECT_EQ(reportedSize, content.size());
        // With at most 8192 bytes a block, 25576 bytes need at least four blocks, each with one
        // event and one hook call. More are allowed, since the network may deliver smaller blocks.
        EXPECT_GE(calls.size(), 8);
        for (qsizetype i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], i % 2 ? QStringLiteral("hook") : QStringLiteral("event"));
        EXPECT_EQ(afterCalls, 1);
        EXPECT_EQ(QFileInfo(Out(QStringLiteral("f.1"))).lastModified().toSecsSinceEpoch(),
                  when.toSecsSinceEpoch());
        EXPECT_FALSE(QFile::exists(Out(QStringLiteral("f.1.part"))));
        // The connection stays for the next file.
        EXPECT_TRUE(location.Connected());
        // The callbacks are still set and go on recording, so the checks of the first download
        // have to come before this one.
        EXPECT_FALSE(location.Download(QStringLiteral("files.1"), Out(QStringLiteral("g.1"))));
        EXPECT_EQ(ReadOut(QStringLiteral("g.1")), content);
        // Without the removal, the next protocol could pass on files left over from this one.
        QFile::remove(Out(QStringLiteral("f.1")));
        QFile::remove(Out(QStringLiteral("g.1")));
    }
}

// Refusals of every kind are reported as their class, leave nothing at the local name or
// beside it, and never show the password.
TEST_F(SetupNetDownload, RefusalsInstallNothingAndHideThePassword)
{
    Serve(QStringLiteral("pub/files.1"), Pattern(5000));
    Serve(QStringLiteral("pub/empty.1"), QByteArray());
    enum Expect { ExpectLogin, ExpectNotFound, ExpectSetDir };
    // Rows that name no directory use "pub". An empty file counts as not found. A missing folder
    // is reported differently by protocol: FTP changes into the directory as a step of its own and
    // fails there, while for HTTP it is merely part of an address that does not exist.
    const struct
    {
        TInternetProtocol protocol;
        bool anonymous;
        const char *password;
        const char *remote;
        Expect expect;
        const char *directory = "pub";
    } cases[] = {
        {ipHTTP, false, "wrong-Sesame", "files.1", ExpectLogin},
        {ipFTP, false, "wrong-Sesame", "files.1", ExpectLogin},
        {ipHTTP, false, Password, "missing.1", ExpectNotFound},
        {ipFTP, false, Password, "missing.1", ExpectNotFound},
        {ipHTTP, false, Password, "empty.1", ExpectNotFound},
        {ipFTP, false, Password, "empty.1", ExpectNotFound},
        {ipFTP, false, Password, "files.1", ExpectSetDir, "\\nowhere"},
        {ipHTTP, false, Password, "files.1", ExpectNotFound, "\\nowhere"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << ' ' << c.remote << ' ' << c.password);
        LoopbackServer server(Root(), ServerOptions(c.protocol, c.anonymous));
        ASSERT_NE(server.Port(), 0);
        TCustomNetInstallLocation location;
        location.SetLoginInformation(Login(c.protocol, server.Host(),
                                           QString::fromLatin1(c.directory), c.anonymous,
                                           QString::fromLatin1(c.password)));
        QString message;
        // Stays false when Download throws nothing, so a refusal that is silently accepted fails
        // the test too.
        bool rightClass = false;
        try {
            location.Download(QString::fromLatin1(c.remote), Out(QStringLiteral("f.1")));
        } catch (const ENIL &e) {
            message = e.Message();
            switch (c.expect) {
            case ExpectLogin:
                rightClass = dynamic_cast<const ENIL_Login *>(&e) != nullptr;
                break;
            case ExpectNotFound:
                rightClass = dynamic_cast<const ENIL_FileNotFound *>(&e) != nullptr;
                break;
            case ExpectSetDir:
                // The message shows the directory in the server's form: the row's "\nowhere" has
                // become "/nowhere".
                rightClass = dynamic_cast<const ENIL_FTPSetDir *>(&e) != nullptr &&
                             message.startsWith(
                                 QStringLiteral("Cannot set directory on server to /nowhere."));
                break;
            }
        }
        EXPECT_TRUE(rightClass) << message.toStdString();
        EXPECT_TRUE(message.contains(server.Host())) << message.toStdString();
        // Looks for the password this row sent, which in the login rows is the wrong one; that
        // must not be shown either.
        EXPECT_FALSE(message.contains(QString::fromLatin1(c.password))) << message.toStdString();
        EXPECT_FALSE(QFile::exists(Out(QStringLiteral("f.1"))));
        EXPECT_FALSE(QFile::exists(Out(QStringLiteral("f.1.part"))));
    }
}

// The status decides, not the first bytes: a file that starts with "404" is a file, and a
// missing file's page that does not start so is still missing.
TEST_F(SetupNetDownload, HttpStatusDecidesWhatIsMissing)
{
    const QByteArray notAPage = QByteArrayLiteral("404 lines of text that are the file");
    Serve(QStringLiteral("pub/404.txt"), notAPage);
    LoopbackServer server(Root(), {});
    ASSERT_NE(server.Port(), 0);
    TCustomNetInstallLocation location;
    location.SetLoginInformation(Login(ipHTTP, server.Host(), QStringLiteral("pub"), true));
    EXPECT_FALSE(location.Download(QStringLiteral("404.txt"), Out(QStringLiteral("a"))));
    EXPECT_EQ(ReadOut(QStringLiteral("a")), notAPage);
    EXPECT_THROW(location.Download(QStringLiteral("gone.txt"), Out(QStringLiteral("b"))),
                 ENIL_FileNotFound);
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("b"))));
    // The server's answer can still be read after the exception, and it holds the status.
    EXPECT_NE(location.LastResponse().indexOf(QStringLiteral("404")), -1);
}

// A transfer the server cuts half-way is started again from its first byte; one cut every
// time is reported, with nothing installed.
TEST_F(SetupNetDownload, CutTransferRestartsOrIsReported)
{
    const QByteArray content = Pattern(40000);
    Serve(QStringLiteral("pub/once.1"), content);
    Serve(QStringLiteral("pub/always.1"), content);
    // The number after the colon sets how often the file is cut: after one cut the second attempt
    // gets through, while 99 outlasts the attempts that Download makes.
    LoopbackServer server(Root(), {QStringLiteral("--cut"), QStringLiteral("pub/once.1:1"),
                                   QStringLiteral("--cut"), QStringLiteral("pub/always.1:99")});
    ASSERT_NE(server.Port(), 0);
    TCustomNetInstallLocation location;
    location.SetLoginInformation(Login(ipHTTP, server.Host(), QStringLiteral("pub"), true));
    EXPECT_FALSE(location.Download(QStringLiteral("once.1"), Out(QStringLiteral("once.1"))));
    // Equal content proves a restart from the first byte; had the second attempt been appended to
    // the first half, the file would be 20000 bytes too long.
    EXPECT_EQ(ReadOut(QStringLiteral("once.1")), content);

    std::int64_t lastTotal = 0;
    location.OnDataReceived = [&](TCustomNetInstallLocation &, const QString &, std::int64_t,
                                  std::int64_t total, std::int64_t,
                                  const QByteArray &) { lastTotal = total; };
    EXPECT_THROW(location.Download(QStringLiteral("always.1"), Out(QStringLiteral("always.1"))),
                 ENIL_ReadFile);
    // The total starts over with each attempt: it ends at 20000, half of the 40000 bytes, and not
    // at a sum over the attempts.
    EXPECT_EQ(lastTotal, content.size() / 2);
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("always.1"))));
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("always.1.part"))));
}

// The file list's size and date are checked before a file takes its name; a file sent
// without a length reports a size of 0 and is held to the list all the same.
TEST_F(SetupNetDownload, FileListRecordDecides)
{
    const QByteArray content = Pattern(9000);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1650000000);
    Serve(QStringLiteral("pub/a.1"), content, when);
    // One byte shorter but with the same date, so only the size can refuse it; the rows with
    // dayLater have the right size and only a wrong date.
    Serve(QStringLiteral("pub/short.1"), content.left(8999), when);
    const double listed = FileTimeToDateTime(when.toSecsSinceEpoch());
    // These dates count in days, so adding 1 moves the date by 24 hours.
    const double dayLater = listed + 1;
    const struct
    {
        TInternetProtocol protocol;
        const char *remote;
        TExpectedFile expected;
        bool accepted;
    } cases[] = {
        {ipHTTP, "a.1", {9000, listed}, true},      {ipFTP, "a.1", {9000, listed}, true},
        {ipHTTP, "short.1", {9000, listed}, false}, {ipFTP, "short.1", {9000, listed}, false},
        {ipHTTP, "a.1", {9000, dayLater}, false},   {ipFTP, "a.1", {9000, dayLater}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << ' ' << c.remote << ' ' << c.expected.Date);
        LoopbackServer server(Root(), ServerOptions(c.protocol, true));
        ASSERT_NE(server.Port(), 0);
        TCustomNetInstallLocation location;
        location.SetLoginInformation(Login(c.protocol, server.Host(), QStringLiteral("pub"), true));
        const QString local = Out(QStringLiteral("x.1"));
        if (c.accepted) {
            EXPECT_FALSE(location.Download(QString::fromLatin1(c.remote), local, c.expected));
            EXPECT_EQ(ReadOut(QStringLiteral("x.1")), content);
        } else {
            EXPECT_THROW(location.Download(QString::fromLatin1(c.remote), local, c.expected),
                         ENIL_WrongFile);
            EXPECT_FALSE(QFile::exists(local));
        }
        EXPECT_FALSE(QFile::exists(local + QStringLiteral(".part")));
        QFile::remove(local);
    }

    // Without a length from the server, the mismatch can only be found by counting what arrived:
    // 8999 bytes against the 9000 expected.
    LoopbackServer server(Root(), {QStringLiteral("--no-length"), QStringLiteral("pub/short.1")});
    ASSERT_NE(server.Port(), 0);
    TCustomNetInstallLocation location;
    location.SetLoginInformation(Login(ipHTTP, server.Host(), QStringLiteral("pub"), true));
    std::int64_t reportedSize = -1;
    location.OnDataReceived = [&](TCustomNetInstallLocation &, const QString &, std::int64_t,
                                  std::int64_t, std::int64_t size,
                                  const QByteArray &) { reportedSize = size; };
    EXPECT_THROW(location.Download(QStringLiteral("short.1"), Out(QStringLiteral("s.1")),
                                   TExpectedFile{9000, 0}),
                 ENIL_WrongFile);
    EXPECT_EQ(reportedSize, 0);
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("s.1"))));
}

// Cancel stops the transfer after the block in hand; the local name is never given to what
// arrived, which stays in the part file.
TEST_F(SetupNetDownload, AbortStopsAfterTheCurrentBlock)
{
    const QByteArray content = Pattern(6 * 8192);
    Serve(QStringLiteral("pub/big.1"), content);
    for (TInternetProtocol protocol : {ipHTTP, ipFTP}) {
        SCOPED_TRACE(testing::Message() << "protocol " << protocol);
        // The callback below sets the flag during the first pass; clearing it here lets the FTP
        // pass start afresh instead of stopping at once.
        platform::ScopedSet keepAbort(SetDownloadAborted, false);
        LoopbackServer server(Root(), ServerOptions(protocol, true));
        ASSERT_NE(server.Port(), 0);
        TCustomNetInstallLocation location;
        location.SetLoginInformation(Login(protocol, server.Host(), QStringLiteral("pub"), true));
        int blocks = 0;
        location.OnDataReceived = [&](TCustomNetInstallLocation &, const QString &, std::int64_t,
                                      std::int64_t, std::int64_t, const QByteArray &) {
            // Cancels from inside the callback for the second block. The file needs at least six
            // blocks, so a count that stays at 2 shows that no further block was delivered.
            if (++blocks == 2)
                SetDownloadAborted(true);
        };
        bool afterAborted = false;
        location.OnAfterDownload = [&](TCustomNetInstallLocation &, bool aborted) {
            afterAborted = aborted;
        };
        EXPECT_TRUE(location.Download(QStringLiteral("big.1"), Out(QStringLiteral("big.1"))));
        EXPECT_EQ(blocks, 2);
        EXPECT_TRUE(afterAborted);
        EXPECT_FALSE(QFile::exists(Out(QStringLiteral("big.1"))));
        QFile part(Out(QStringLiteral("big.1.part")));
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        const QByteArray kept = part.readAll();
        // The exact length is left open because blocks may be smaller than 8192 bytes; what is
        // kept must be shorter than the file and match its beginning.
        EXPECT_LT(kept.size(), content.size());
        EXPECT_EQ(kept, content.left(kept.size()));
    }
}

TEST_F(SetupNetDownload, UnreachableHostAndMissingHostAreReported)
{
    int port = 0;
    {
        // Starts a server only to learn a port and ends it with the scope. The destructor waits
        // for the process to finish, so nothing should be listening there when the download tries
        // to connect.
        LoopbackServer gone(Root(), {});
        port = gone.Port();
    }
    ASSERT_NE(port, 0);
    TCustomNetInstallLocation location;
    // The login is a named one so that there is a password which the message could give away.
    location.SetLoginInformation(
        Login(ipHTTP, QStringLiteral("127.0.0.1:%1").arg(port), QString(), false));
    try {
        location.Download(QStringLiteral("a.1"), Out(QStringLiteral("a.1")));
        ADD_FAILURE() << "no failure";
    } catch (const ENIL_OpenService &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot connect to host 127.0.0.1:")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Error message CURLE_COULDNT_CONNECT")))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QString::fromLatin1(Password)));
    }
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("a.1"))));

    // Its login information was never set, so there is no host; Connect reports that with the same
    // class as a host that cannot be reached.
    TCustomNetInstallLocation noHost;
    EXPECT_THROW(noHost.Connect(), ENIL_OpenService);
}

} // namespace
} // namespace setup
