// Version texts as read from files, the comparison of versions and the overwrite decision of
// every mode, over files made in a temporary folder.
#include "setup/VersionReader.h"
#include "setup/VersionResource.h"
#include "setup/tests/PeImage.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace setup {
namespace {

using namespace setup::test;

TEST(SetupVersionInfo, CompareVersions)
{
    struct Case
    {
        QString a, b;
        int expected;
    };
    // The result is 0 for equal, 1 when the first is newer and 2 when the second is. Numbers
    // compare by value, so 1.10 beats 1.9 and 1.02 equals 1.2; other parts compare as text with
    // case, so B comes before a. A further part wins, as in 1.0 against 1.0.0, but an empty part
    // ends the comparison: 1..2 and 1..3 are equal.
    const Case cases[] = {
        {"1.10", "1.9", 1}, {"1.0", "1.0.0", 2}, {"1.0a", "1.0b", 2},       {"", "", 0},
        {"1", "", 1},       {"", "1", 2},        {"1..2", "1..3", 0},       {"2.0", "10.0", 2},
        {"1.B", "1.a", 2},  {"1.x", "1.2", 1},   {"3.1.2.4", "3.1.2.4", 0}, {"1.0.", "1.0", 0},
        {"1.02", "1.2", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected)
            << c.a.toStdString() << " against " << c.b.toStdString();
}

TEST(SetupVersionInfo, LanguageAndCharacterSetKeys)
{
    using R = TVersionResource;
    // A language id carries the primary language in its low ten bits and the variant above them:
    // 0x100C is 0x0C, French, with variant 4.
    const std::pair<R::TLanguage, int> languages[] = {{R::lnArabic, 0x0401},
                                                      {R::lnGerman, 0x0407},
                                                      {R::lnUSEnglish, 0x0409},
                                                      {R::lnBahasa, 0x0421},
                                                      {R::lnSimplifiedChinese, 0x0804},
                                                      {R::lnSerboCroatian, 0x081A},
                                                      {R::lnSwissFrench, 0x100C}};
    for (const auto &[language, id] : languages)
        EXPECT_EQ(R::LanguageId(language), id) << language;
    EXPECT_EQ(R::CodePage(R::csASCII), 0);
    // 1252 is 0x04E4, the second half of the table key 040904E4 used throughout these tests.
    EXPECT_EQ(R::CodePage(R::csMultilingual), 1252);
    EXPECT_EQ(R::CodePage(R::csArabic), 1256);
}

// Gives each test its own folder, removed with the fixture object, and helpers that return the
// full path of what they write.
class SetupVersionFiles : public ::testing::Test
{
protected:
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(FFolder.filePath(name));
        // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return file.fileName();
    }
    // The defaults make an English table with a matching translation, so a test spells out just
    // what differs from that.
    QString WritePe(const QString &name, const TFixedSpec &fixed,
                    const QList<std::pair<QString, QString>> &strings = {},
                    const QString &table = "040904E4",
                    const QByteArray &translation = QByteArray("\x09\x04\xe4\x04", 4))
    {
        return Write(name, PeImage(VersionResource(fixed, table, strings, translation)).Bytes);
    }
    // Qt sets file times through an open file, hence the opening. A failed ASSERT here leaves
    // Touch but not the test that called it.
    static void Touch(const QString &name, const QDateTime &time)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QTemporaryDir FFolder;
};

TEST_F(SetupVersionFiles, TextsOfAWindowsFile)
{
    const QString file = WritePe("a.dll", {0x00030001, 0x00020004, 0x00030000, 0, 0x40004, 2, 0},
                                 {{"CompanyName", "Orvek"},
                                  {"FileVersion", "9.9"},
                                  {"LegalTrademarks", "none"},
                                  {"Comment", "hi"}});
    TVersionResource resource;
    resource.SetFileName(file);
    const TVersionInfo &info = resource.VersionInfo();
    EXPECT_EQ(info.FileVersion, "3.1.2.4"); // from the fixed part, whatever the table says
    // The table has no ProductVersion, so the text is made from the fixed part: 0x00030000 and 0
    // give 3.0.0.0.
    EXPECT_EQ(info.ProductVersion, "3.0.0.0");
    EXPECT_EQ(info.CompanyName, "Orvek");
    EXPECT_EQ(info.LegalTradeMarks, "none");
    EXPECT_EQ(info.Comment, "hi");
    EXPECT_EQ(info.FileOS, "Windows NT with 32 bit Windows");
    EXPECT_EQ(info.FileType, "Dynamic-Link Library");
    EXPECT_EQ(info.FileSubType, "");
    // Just the primary language is kept: the low ten bits of 0x0409 are 9.
    EXPECT_EQ(info.Language, 0x009);

    // Another table is read only when asked for by language and character set.
    const QString german = WritePe("g.dll", {1, 0, 1, 0, 4, 1, 0}, {{"ProductVersion", "Eins"}},
                                   "040704E4", QByteArray(6, '\1'));
    resource.SetFileName(german);
    EXPECT_EQ(resource.VersionInfo().ProductVersion, "0.1.0.0");
    EXPECT_EQ(resource.VersionInfo().Language, 0); // a translation not of 4 bytes
    // No new SetFileName is needed: the changed language takes effect on the file already set. The
    // key becomes 040704E4, and for ProductVersion the table's text goes before the fixed part.
    resource.SetLanguage(TVersionResource::lnGerman);
    EXPECT_EQ(resource.VersionInfo().ProductVersion, "Eins");
    // The character set forms the second half of the key, so the German table is no longer matched
    // and the fixed part answers again.
    resource.SetCharacterSet(TVersionResource::csUnicode);
    EXPECT_EQ(resource.VersionInfo().ProductVersion, "0.1.0.0");
}

TEST_F(SetupVersionFiles, KindsOfFile)
{
    struct Case
    {
        std::uint32_t os, type, subtype;
        const char *osText, *typeText, *subtypeText;
    };
    // The meaning of a subtype depends on the type: drivers and fonts have their own names for it,
    // with Unknown for a number they do not list. For the other types the text stays empty,
    // whatever the subtype, as with 7 and 5.
    const Case cases[] = {
        {0x4, 3, 6, "32 bit Windows", "Device Driver", "Network"},
        {0x10001, 3, 11, "Windows 3.0 or later with MS-Dos", "Device Driver", "Unknown"},
        {0x30003, 4, 3, "32 bit OS/2 with Presentation Manager", "Font", "TrueType"},
        {0x40000, 4, 0, "Windows NT", "Font", "Unknown"},
        {0x99, 7, 5, "Unknown", "Static-Link Library", ""},
        {0x1, 6, 1, "Windows 3.0 or later", "Unknown", ""},
    };
    TVersionResource resource;
    for (const Case &c : cases) {
        // The same name is written anew for each case, so SetFileName has to read the file again
        // although the name has not changed.
        resource.SetFileName(WritePe("k.drv", {0, 0, 0, 0, c.os, c.type, c.subtype}));
        EXPECT_EQ(resource.VersionInfo().FileOS, c.osText);
        EXPECT_EQ(resource.VersionInfo().FileType, c.typeText);
        EXPECT_EQ(resource.VersionInfo().FileSubType, c.subtypeText);
    }
}

TEST_F(SetupVersionFiles, OwnBinariesAndFilesWithoutVersion)
{
    TVersionData data;
    data.Fixed = TFixedFileInfo{0x00020000, 0x00050007, 0x00020000, 0, 0x40004, 1, 0};
    data.Tables = {{"040904E4", {{"ProductName", "Nodewarden"}}}};
    // The length of 7 counts \x7f and the six characters after it; the record must come last to be
    // found.
    const QString own = Write("kord", QByteArray("\x7f"
                                                 "ELF...",
                                                 7) +
                                          *EncodeVersionRecord(data));
    TVersionResource resource;
    resource.SetFileName(own);
    EXPECT_EQ(resource.VersionInfo().FileVersion, "2.0.5.7");
    EXPECT_EQ(resource.VersionInfo().ProductName, "Nodewarden");

    // The resource still holds the texts of the binary above, so these files must clear them and
    // not just add nothing. A missing file is treated like one without a version.
    for (const QString &name :
         {Write("plain.txt", "no version here"), FFolder.filePath("missing"), Write("empty", {})}) {
        resource.SetFileName(name);
        const TVersionInfo &info = resource.VersionInfo();
        EXPECT_TRUE(info.FileVersion.isEmpty() && info.ProductName.isEmpty() &&
                    info.FileOS.isEmpty() && info.Language == 0)
            << name.toStdString();
    }
}

TEST_F(SetupVersionFiles, BuildToolGivesABinaryOneRecord)
{
    const QByteArray program = "\x7f"
                               "ELF and the rest of a program";
    const QString binary = Write("prog", program);
    // Returns the tool's exit code, or -1 when it did not come to a normal end.
    auto run = [&](const QString &version) {
        QProcess tool;
        tool.start(NW_VERSIONRECORD, {binary, version, "A program"});
        return tool.waitForFinished() && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode()
                                                                                   : -1;
    };
    ASSERT_EQ(run("3.0.0"), 0);
    ASSERT_EQ(run("3.0.1"), 0); // replaces the first record rather than adding a second
    // The version is refused, and the checks below still expect 3.0.1 in the file.
    EXPECT_NE(run("3.x"), 0);

    QFile file(binary);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith(program));
    // The program's bytes plus one record account for the whole file, so nothing of the first
    // record remains.
    EXPECT_EQ(bytes.size(), program.size() + VersionRecordSize(bytes));
    TVersionResource resource;
    resource.SetFileName(binary);
    // The three parts given are filled up to four with a zero.
    EXPECT_EQ(resource.VersionInfo().FileVersion, "3.0.1.0");
    EXPECT_EQ(resource.VersionInfo().ProductVersion, "3.0.1.0");
    EXPECT_EQ(resource.VersionInfo().ProductName, "Nodewarden");
    EXPECT_EQ(resource.VersionInfo().FileDescription, "A program");
    // The tool was not told this name; it is that of the binary it was run on.
    EXPECT_EQ(resource.VersionInfo().OriginalFileName, "prog");
}

TEST_F(SetupVersionFiles, OverwriteDecisions)
{
    // Even seconds, so that one second later lies in the same step of a DOS time stamp.
    const QDateTime t(QDate(2020, 6, 1), QTime(12, 0, 0));
    const QString v1 = WritePe("v1.dll", {0x00010000, 0, 0, 0, 4, 2, 0});
    const QString v2 = WritePe("v2.dll", {0x00020000, 0, 0, 0, 4, 2, 0});
    const QString v1b = WritePe("v1b.dll", {0x00010000, 0, 0, 0, 4, 2, 0});
    const QString plain = Write("plain.txt", "x");
    const QString plainLater = Write("later.txt", "y");
    const QString missing = FFolder.filePath("missing");
    // Times are set after all files are written, since writing would change them again. v1, v2 and
    // plain share one time, which leaves the version or the other file's time to decide.
    for (const QString &name : {v1, v2, plain})
        Touch(name, t);
    // DOS time stamps count in steps of two seconds, so 12:00:00 and 12:00:01 are the same moment
    // there, while ten seconds are five steps.
    Touch(v1b, t.addSecs(1));
    Touch(plainLater, t.addSecs(10));

    // Here the incoming file is known by its version text and date alone, as it is before it has
    // been unpacked; existing names the file on disk.
    struct ByInfo
    {
        const char *name;
        QString version, existing;
        TOverwriteType mode;
        QDateTime date;
        int expected;
    };
    // owVersion ignores the date: equal versions stay equal even 60 seconds later. owVersionDate
    // lets the version decide and turns to the date on a tie, and two missing versions count as a
    // tie. Under owDate a missing file gives no answer, whereas owNever takes it as free to write,
    // as it does a blank name.
    const ByInfo byInfo[] = {
        {"always", "", missing, owAlways, t, OverwriteReplace},
        {"never over a file", "", v1, owNever, t, OverwriteKeep},
        {"never over nothing", "", missing, owNever, t, OverwriteReplace},
        {"never over a blank name", "", "  ", owNever, t, OverwriteReplace},
        {"newer version", "2.0.0.0", v1, owVersion, t, OverwriteReplace},
        {"same version", "1.0.0.0", v1, owVersion, t.addSecs(60), OverwriteEqual},
        {"older version", "0.9", v1, owVersion, t, OverwriteKeep},
        {"a version over none", "1.0", plain, owVersion, t, OverwriteReplace},
        {"no version over none", "", plain, owVersion, t.addSecs(60), OverwriteEqual},
        {"same DOS step", "", plain, owDate, t.addSecs(1), OverwriteEqual},
        {"later date", "", plain, owDate, t.addSecs(10), OverwriteReplace},
        {"earlier date", "", plain, owDate, t.addSecs(-10), OverwriteKeep},
        {"date of nothing", "", missing, owDate, t, OverwriteCannotTell},
        {"versions decide first", "0.5", v1, owVersionDate, t.addSecs(60), OverwriteKeep},
        {"equal versions, later date", "1.0.0.0", v1, owVersionDate, t.addSecs(60),
         OverwriteReplace},
        {"no versions, earlier date", "", plain, owVersionDate, t.addSecs(-60), OverwriteKeep},
    };
    for (const ByInfo &c : byInfo)
        EXPECT_EQ(IsFileNewerByInfo(c.version, c.existing, c.mode, c.date), c.expected) << c.name;

    // The same decisions with two files on disk, where version and time of the incoming one are
    // read from the file itself.
    struct ByName
    {
        const char *name;
        QString incoming, existing;
        TOverwriteType mode;
        int expected;
    };
    // v1b has the version of v1 and a time one second later, so it comes out equal by version, by
    // date and by both together.
    const ByName byName[] = {
        {"newer version", v2, v1, owVersion, OverwriteReplace},
        {"older version", v1, v2, owVersion, OverwriteKeep},
        {"same version", v1b, v1, owVersion, OverwriteEqual},
        {"same DOS step", v1b, v1, owDate, OverwriteEqual},
        {"later file", plainLater, plain, owDate, OverwriteReplace},
        {"earlier file", plain, plainLater, owDate, OverwriteKeep},
        {"new file missing", missing, plain, owDate, OverwriteCannotTell},
        {"no versions, later file", plainLater, plain, owVersionDate, OverwriteReplace},
        {"equal versions, same step", v1b, v1, owVersionDate, OverwriteEqual},
    };
    for (const ByName &c : byName)
        EXPECT_EQ(IsFileNewerByName(c.incoming, c.existing, c.mode), c.expected) << c.name;
}

} // namespace
} // namespace setup
