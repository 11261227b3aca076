// The editor's file road on a lab world: text read in the server's code page and refused when
// it would not come back unchanged, the save with and without a backup, and a save that fails at
// each step (create, write, close, the backup's delete, each rename) leaving the old text or the
// new one whole under the file's name; the printed lines of a selection.
#include "filemgr/EditorFile.h"
#include "nw/NwClient.h"
#include "nwclient/CompletionCodes.h"
#include "testsupport/LabWorld.h"

#include <gtest/gtest.h>

using namespace filemgr;

namespace {

const QString Dir = QStringLiteral("\\\\FS1\\SYS\\PUBLIC");
const QString File = Dir + QStringLiteral("\\CONFIG.TXT");
const QByteArray OldText = "old line 1\r\nold line 2\r\n";
const QByteArray NewText = "new text\r\n";

class EditorFileTest : public ::testing::Test
{
protected:
    EditorFileTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.file("FS1", "SYS:PUBLIC\\CONFIG.TXT", OldText)
            .file("FS1", "SYS:PUBLIC\\CONFIG.BAK", "older backup");
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
    }

    std::optional<QByteArray> Contents(const QString &Name)
    {
        QByteArray bytes;
        if (world.client().workstationFiles().readFile(Dir + '\\' + Name, bytes) != 0)
            return std::nullopt;
        return bytes;
    }
    QStringList Names()
    {
        QList<nwc::WsFileInfo> entries;
        world.client().workstationFiles().listDirectory(Dir, entries);
        QStringList names;
        for (const nwc::WsFileInfo &e : entries)
            names.append(e.name);
        names.sort();
        return names;
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
};

TEST(EditorTextTest, DecodesInTheCodePageAndSaysWhatWouldNotComeBack)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
        QByteArray lineBreak;
        bool faithful;
    };
    const Case cases[] = {
        {"dos lines", "a\r\nb\r\n", "a\nb\n", "\r\n", true},
        {"unix lines", "a\nb", "a\nb", "\n", true},
        {"no line end", "abc", "abc", "\r\n", true},
        {"oem letters", "K\x94ln \xff\r\n", QStringLiteral("K\u00f6ln \u00a0\n"), "\r\n", true},
        {"mixed line ends", "a\r\nb\nc", "a\nb\nc", "\r\n", false},
        {"stray carriage return", "a\rb\n", "a\rb\n", "\n", false},
        {"nul byte", QByteArray("a\0b", 3), QString::fromLatin1("a\0b", 3), "\r\n", false},
    };
    for (const Case &c : cases) {
        const TEditorText t = DecodeEditorText(c.bytes, 437);
        EXPECT_EQ(t.Text, c.text) << c.name;
        EXPECT_EQ(t.LineBreak, c.lineBreak) << c.name;
        EXPECT_EQ(t.Faithful, c.faithful) << c.name;
        EXPECT_EQ(t.NotFaithfulWhy.isEmpty(), c.faithful) << c.name;
        if (c.faithful) {
            QByteArray again;
            QString missing;
            EXPECT_TRUE(EncodeEditorText(t.Text, t.LineBreak, 437, again, missing)) << c.name;
            EXPECT_EQ(again, c.bytes) << c.name;
        }
    }
}

TEST(EditorTextTest, RefusesCharactersTheCodePageLacks)
{
    QByteArray bytes = "kept";
    QString missing;
    EXPECT_FALSE(EncodeEditorText(QStringLiteral("5 \u20ac and \u20ac, \u4e2d"), "\r\n", 437, bytes,
                                  missing));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(missing, QStringLiteral("\u20ac\u4e2d"));
}

TEST(EditorTextTest, BackupNames)
{
    EXPECT_EQ(BackupName("\\\\FS1\\SYS\\A.TXT"), "\\\\FS1\\SYS\\A.BAK");
    EXPECT_EQ(BackupName("\\\\FS1\\SYS\\README"), "\\\\FS1\\SYS\\README.BAK");
    EXPECT_EQ(BackupName("\\\\FS1\\SYS\\V.1\\NOTES"), "\\\\FS1\\SYS\\V.1\\NOTES.BAK");
    EXPECT_EQ(BackupName("\\\\FS1\\SYS\\a.b.txt"), "\\\\FS1\\SYS\\a.b.BAK");
}

TEST(EditorTextTest, PrintedLinesOfASelection)
{
    const QStringList lines{"line one", "line two", "abcdefghijkl", "0123456789ab"};
    // Column 5 of line 3 to just before column 9 of line 4.
    EXPECT_EQ(PrintedLines(lines, 2, 4, 3, 8), (QStringList{"    efghijkl", "01234567"}));
    // Characters 3 to 6 of one line.
    EXPECT_EQ(PrintedLines(lines, 2, 2, 2, 6), (QStringList{"  cdef"}));
    EXPECT_EQ(PrintedLines(lines), lines);
    const QString longLine(PrintLineBuffer + 10, QLatin1Char('x'));
    EXPECT_EQ(PrintedLines({longLine}).front().size(), PrintLineBuffer);
    EXPECT_EQ(PrintedLines({longLine}, 0, 3, 0, PrintLineBuffer + 5).front(),
              QString(3, ' ') + QString(PrintLineBuffer - 3, 'x'));
}

TEST_F(EditorFileTest, LoadsAndRefusesWhatItCannotHold)
{
    TEditorText text;
    EXPECT_FALSE(LoadEditorFile(File, 437, text).Failed());
    EXPECT_EQ(text.Text, "old line 1\nold line 2\n");
    EXPECT_TRUE(text.Faithful);

    world.file("FS1", "SYS:PUBLIC\\BIG.LOG", QByteArray(MaxEditorFileSize + 1, 'x'));
    world.file("FS1", "SYS:PUBLIC\\WIDE.TXT", QByteArray(MaxEditorLineLength + 1, 'x'));
    for (const char *name : {"BIG.LOG", "WIDE.TXT"}) {
        TEditorText refused;
        refused.Text = "untouched";
        const TEditorFailure f = LoadEditorFile(Dir + '\\' + name, 437, refused);
        EXPECT_EQ(f.Code, 0) << name;
        EXPECT_FALSE(f.Message.isEmpty()) << name;
        EXPECT_EQ(refused.Text, "untouched") << name;
    }
    EXPECT_EQ(LoadEditorFile(Dir + "\\MISSING.TXT", 437, text).Code, nwc::cc::InvalidPath);
}

TEST_F(EditorFileTest, SaveKeepsTheOldTextAsTheBackup)
{
    EXPECT_FALSE(SaveEditorFile(File, NewText, true).Failed());
    EXPECT_EQ(Contents("CONFIG.TXT"), NewText);
    EXPECT_EQ(Contents("CONFIG.BAK"), OldText);
    EXPECT_EQ(Names(), (QStringList{"CONFIG.BAK", "CONFIG.TXT"}));

    EXPECT_FALSE(SaveEditorFile(File, "third", false).Failed());
    EXPECT_EQ(Contents("CONFIG.TXT"), "third");
    EXPECT_EQ(Contents("CONFIG.BAK"), OldText);
    EXPECT_EQ(Names(), (QStringList{"CONFIG.BAK", "CONFIG.TXT"}));

    EXPECT_FALSE(SaveEditorFile(Dir + "\\NEW.TXT", "made", true).Failed());
    EXPECT_EQ(Contents("NEW.TXT"), "made");
    EXPECT_EQ(Contents("NEW.BAK"), std::nullopt);
}

// A file that is itself a backup: deleting "the older backup" would delete the file being
// saved and the rename after it would fail.
TEST_F(EditorFileTest, SavingABackupFileKeepsNoBackupOfItself)
{
    const TEditorFailure f = SaveEditorFile(Dir + "\\CONFIG.BAK", "edited backup", true);
    EXPECT_FALSE(f.Failed()) << f.Message.toStdString() << f.Code;
    EXPECT_EQ(Contents("CONFIG.BAK"), "edited backup");
    EXPECT_EQ(Names(), (QStringList{"CONFIG.BAK", "CONFIG.TXT"}));
}

TEST_F(EditorFileTest, ReadOnlyFileIsRefusedUntouched)
{
    world.file("FS1", "SYS:PUBLIC\\LOCKED.TXT", "locked", {.attributes = nwc::FA_READ_ONLY});
    EXPECT_EQ(SaveEditorFile(Dir + "\\LOCKED.TXT", NewText, true).Code, nwc::cc::ReadOnly);
    EXPECT_EQ(Contents("LOCKED.TXT"), "locked");
    EXPECT_EQ(Contents("LOCKED.BAK"), std::nullopt);
}

// A fault at each step: the file's name holds the old text or the new one, whole, the other
// whole too where it should be, and nothing of the editor's own names stays behind.
TEST_F(EditorFileTest, FailingStepLeavesATextWhole)
{
    struct Case
    {
        const char *call;
        int occurrence;
        bool backup;
        QByteArray expected; // under CONFIG.TXT
        std::optional<QByteArray> backupAfter;
    };
    const Case cases[] = {
        {"openFile", 1, true, OldText, "older backup"},
        {"writeAt", 1, true, OldText, "older backup"},
        {"closeFile", 1, true, OldText, "older backup"},
        {"deleteFile", 1, true, OldText, "older backup"},
        // The old file's step aside.
        {"renameFile", 1, true, OldText, std::nullopt},
        {"renameFile", 1, false, OldText, "older backup"},
        // The new text's step into the name: the old one comes back.
        {"renameFile", 2, true, OldText, std::nullopt},
        {"renameFile", 2, false, OldText, "older backup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence) +
                     (c.backup ? " backup" : ""));
        world.file("FS1", "SYS:PUBLIC\\CONFIG.TXT", OldText);
        world.file("FS1", "SYS:PUBLIC\\CONFIG.BAK", "older backup");
        world.calls().failOn(c.call, nwc::cc::IoError, c.occurrence);
        const TEditorFailure f = SaveEditorFile(File, NewText, c.backup);
        world.calls().clearFaults();
        EXPECT_EQ(f.Code, nwc::cc::IoError);
        EXPECT_EQ(Contents("CONFIG.TXT"), c.expected);
        EXPECT_EQ(Contents("CONFIG.BAK"), c.backupAfter);
        QStringList left = Names();
        left.removeAll("CONFIG.BAK");
        EXPECT_EQ(left, QStringList{"CONFIG.TXT"});
    }
}

// The new text cannot take the name and the old one cannot come back: both stay whole, and the
// message says where.
TEST_F(EditorFileTest, BothTextsWholeWhenNothingCanBePutBack)
{
    world.calls().failOn("renameFile", nwc::cc::IoError, 2, 2);
    const TEditorFailure f = SaveEditorFile(File, NewText, true);
    world.calls().clearFaults();
    EXPECT_EQ(f.Code, nwc::cc::IoError);
    EXPECT_TRUE(f.Message.contains("CONFIG.BAK")) << f.Message.toStdString();
    EXPECT_EQ(Contents("CONFIG.BAK"), OldText);
    QStringList names = Names();
    names.removeAll("CONFIG.BAK");
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(f.Message.contains(names.front()));
    EXPECT_EQ(Contents(names.front()), NewText);
}

TEST_F(EditorFileTest, FullVolumeLeavesTheOldText)
{
    world.calls().failOn("writeAt", nwc::cc::InsufficientSpace, 2);
    const QByteArray big(200 * 1024, 'b');
    EXPECT_EQ(SaveEditorFile(File, big, true).Code, nwc::cc::InsufficientSpace);
    world.calls().clearFaults();
    EXPECT_EQ(Contents("CONFIG.TXT"), OldText);
    EXPECT_EQ(Names(), (QStringList{"CONFIG.BAK", "CONFIG.TXT"}));
}

} // namespace
