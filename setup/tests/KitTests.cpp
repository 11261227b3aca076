// The kit's routines and exceptions: the platform classes, list pieces, clean names, the
// temporary files that no other process can take over, the sandboxed folders and the texts
// of the exceptions with their translation.
#include "platform/ScopedSet.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace setup {
namespace {

// Runs the kit's free functions over small tables of input and expected result, printing the row's
// input when one disagrees. Routines that read a process-wide setting (TMPDIR, the sandbox root,
// the exception translator) run under a platform::ScopedSet built from that setting's setter, so
// the change lasts only for the enclosing scope and later tests do not inherit it. Failure paths
// compare the text of the caught exception as well as its class.
TEST(SetupKit, PlatformClassFollowsIdAndVersionText)
{
    struct Case
    {
        std::uint32_t id, major, minor;
        int expected;
    };
    // The NT rows fit a search for "3.5" inside the text "major.minor", not a comparison of
    // numbers: 3.51 and even 13.5 contain it and count as NT35, while 3.10 does not and is plain
    // NT.
    const Case cases[] = {
        {VerPlatformWin32s, 3, 11, PlatformWin32s},
        {VerPlatformWin32Windows, 4, 10, PlatformWin9x},
        {VerPlatformWin32NT, 3, 51, PlatformNT35},
        {VerPlatformWin32NT, 3, 5, PlatformNT35},
        {VerPlatformWin32NT, 4, 0, PlatformNT},
        {VerPlatformWin32NT, 5, 0, PlatformNT},
        {VerPlatformWin32NT, 3, 10, PlatformNT},
        {VerPlatformWin32NT, 13, 5, PlatformNT35},
        {3, 4, 0, PlatformOther},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatformClassOf(c.id, c.major, c.minor), c.expected)
            << c.id << ' ' << c.major << '.' << c.minor;
    EXPECT_EQ(PlatformClass(), PlatformNT);
}

TEST(SetupKit, ListsSplitIntoPieces)
{
    // A separator ends a piece instead of starting one, so "a;;" gives "a" and one empty piece,
    // ";" gives a single empty piece and the empty text gives none.
    const std::pair<QString, QStringList> splits[] = {
        {"x;y;", {"x", "y"}},     {"x;y", {"x", "y"}}, {"", {}},           {";", {""}},
        {"a;;b", {"a", "", "b"}}, {"a;;", {"a", ""}},  {"solo", {"solo"}},
    };
    for (const auto &[text, pieces] : splits)
        EXPECT_EQ(SplitList(text), pieces) << text.toStdString();

    struct Case
    {
        QString text;
        int n;
        QString expected;
    };
    // Pieces count from 1. Number 0 and numbers past the end give an empty text, so a caller
    // cannot tell a missing piece ("a;b", 3) from an empty one ("a;;b", 2).
    const Case pieces[] = {
        {"a;b;c", 2, "b"}, {"a;b", 3, ""},   {"a;b", 2, "b"}, {"a;b", 1, "a"},
        {"a;;b", 2, ""},   {"a;;b", 3, "b"}, {"", 1, ""},     {"a;b", 0, ""},
    };
    for (const Case &c : pieces)
        EXPECT_EQ(Piece(c.text, c.n, u';'), c.expected) << c.text.toStdString() << ' ' << c.n;
    EXPECT_EQ(Piece("C:\\x\\y", 2, u'\\'), "x");
}

TEST(SetupKit, TextHelpers)
{
    // A slash becomes a dash, while the colon and the other characters of the second row are
    // dropped without a substitute; tabs and letters outside ASCII stay.
    const std::pair<QString, QString> cleaned[] = {
        {"ftp/host:21", "ftp-host21"},
        {"a\"*:;<>?\\|b", "ab"},
        {QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\t/x"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\t-x")},
    };
    for (const auto &[text, expected] : cleaned)
        EXPECT_EQ(CleanName(text), expected) << text.toStdString();

    // An empty path must stay empty: with a backslash added it would name a root folder.
    const std::pair<QString, QString> added[] = {
        {"", ""}, {"C:\\x", "C:\\x\\"}, {"C:\\x\\", "C:\\x\\"}};
    for (const auto &[text, expected] : added)
        EXPECT_EQ(AddBackslash(text), expected) << text.toStdString();
    // Just one trailing backslash goes, so two become one.
    const std::pair<QString, QString> removed[] = {
        {"", ""}, {"x\\\\", "x\\"}, {"x", "x"}, {"\\", ""}};
    for (const auto &[text, expected] : removed)
        EXPECT_EQ(RemoveBackslash(text), expected) << text.toStdString();

    // The cut is at the first colon; the second one stays in the result.
    EXPECT_EQ(AfterColon("C:\\dir:x"), "\\dir:x");
    EXPECT_EQ(AfterColon("relative\\path"), "relative\\path");
    EXPECT_EQ(ShortPathName("/a long/path name"), "/a long/path name");
}

// Names the temporary folder ($TMPDIR; unset when null) and answers the one it replaces.
QByteArray SetTempFolder(QByteArray folder)
{
    // Null stands for "was not set", which the branch below turns back into an unset variable when
    // the old value is handed in again.
    const QByteArray old = qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : QByteArray();
    if (folder.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", folder);
    return old;
}

TEST(SetupKit, TemporaryFilesAreMadeForTheCallerOnly)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QString kept, named;
    {
        platform::ScopedSet folder(SetTempFolder, QFile::encodeName(temp.path()));
        kept = TempFileName(true);
        named = TempFileName(false);
    }

    for (const QString &name : {kept, named}) {
        const QFileInfo file(name);
        EXPECT_EQ(file.absolutePath(), QDir(temp.path()).absolutePath());
        EXPECT_TRUE(file.fileName().startsWith("bat")) << name.toStdString();
        // The name stays taken by a file no one else may open, so it cannot be planted on.
        struct stat status;
        // lstat does not follow links, so a symbolic link under this name would fail the
        // regular-file check instead of passing for its target.
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &status), 0) << name.toStdString();
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_NE(kept, named);
}

TEST(SetupKit, TemporaryFileFailureIsReported)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The folder "missing" is never created, so no file can be made in it.
    platform::ScopedSet folder(SetTempFolder, QFile::encodeName(temp.filePath("missing")));
    try {
        TempFileName(true);
        ADD_FAILURE() << "no exception";
    } catch (const EAPIRoutines &e) {
        EXPECT_EQ(e.Message(), "Cannot create a temporary file");
    }
}

TEST(SetupKit, FoldersLieInTheSandbox)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    {
        platform::ScopedSet root(SetSandboxRoot, temp.path());
        EXPECT_EQ(WindowsFolder(), temp.filePath("WINDOWS"));
        EXPECT_EQ(SystemFolder(), temp.filePath("WINDOWS/SYSTEM"));
        // The temporary root starts out empty, so this folder exists only because the routine made
        // it.
        EXPECT_TRUE(QFileInfo(SystemFolder()).isDir());
    }
    // A root that cannot hold folders: the system's own texts, misspelling and all.
    QFile blocker(temp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::ScopedSet root(SetSandboxRoot, blocker.fileName());
    const std::pair<QString (*)(), QString> failures[] = {
        {WindowsFolder, "Could not retrieve the windows directory from windows"},
        {SystemFolder, "Could not retrieve the system directory from windows"},
    };
    for (const auto &[routine, text] : failures) {
        try {
            routine();
            ADD_FAILURE() << text.toStdString();
        } catch (const EAPIRoutines &e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
}

TEST(SetupKit, ComponentExceptionsTranslateBeforeFormatting)
{
    auto german = [](const QString &english) {
        // The literal is split because a hex escape takes every hex digit after it: joined, "\xf6"
        // would swallow the two f's that follow.
        return english == "Cannot open %s" ? QStringLiteral("Kann %s nicht \xf6"
                                                            "ffnen")
                                           : english;
    };
    // The argument carries a placeholder of its own: it must not be filled again.
    const IEFileRelated plain("Cannot open %s", {"50%s.txt"});
    EXPECT_EQ(plain.Message(), "Cannot open 50%s.txt");
    {
        platform::ScopedSet translator(SetExceptionTranslator, TExceptionTranslator(german));
        // The translator knows only the unfilled text "Cannot open %s"; were the argument put in
        // first, the lookup would miss and English would come back.
        const IEFileRelated translated("Cannot open %s", {"a.txt"});
        EXPECT_EQ(translated.Message(), QStringLiteral("Kann a.txt nicht \xf6"
                                                       "ffnen"));
        // The abort and the routines' failures are not component exceptions.
        EXPECT_EQ(EAIUserAbort().Message(), "Installation aborted by the user");
    }
    // With two arguments for three placeholders, the last "%s" stays as it is; "%%" uses up no
    // argument.
    EXPECT_EQ(FormatKitText("%d%% of %s, %s", {"5", "x"}), "5% of x, %s");

    // What a handler catches by its base.
    EXPECT_THROW(throw IEfcDuplicateFile("x"), IEFileContainer);
    EXPECT_THROW(throw IEInstallNetLocNil("x"), ECustomTarvinelAbnormal);
    EXPECT_THROW(throw EtcAborted("x"), ETarvinelAbnormal);
    EXPECT_THROW(throw EAIUserAbort(), nw::Exception);
}

} // namespace
} // namespace setup
