/*
 * Checks the registry calls from a program's point of view: keys, values, names, limits and the
 * place of the hive files. Many tests write through RegKey or the free functions, call restart(),
 * and then check what can still be read. Opening with RegKey::Create or writing makes missing
 * keys, while plain opening and reading leave the hive as it is. Reads answer with a default where
 * they find no value of the right kind; writes and deletions answer with true or false.
 */
#include "Support.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::Hive;
using platform::RegKey;
using platform::RegValueType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const QString kFindDlg = QStringLiteral("Software\\Orvek\\Nodewarden\\3.0\\Dialogs\\FindDlg");

// Texts that collide with the file's own syntax or with its encoding.
QStringList awkwardTexts()
{
    // The texts serve as values and as value names, so no two may be equal even when case is
    // ignored, or one entry would overwrite another. Several look like the file's own notation,
    // such as dword:0000002a, which has to come back as that text and not as 42. The lone
    // surrogates at the end have no valid UTF-8 form, so plain UTF-8 text cannot carry them.
    return {
        QString(),
        QStringLiteral("a=b;c"),
        QStringLiteral("[Section]"),
        QStringLiteral("; comment"),
        QStringLiteral("# comment"),
        QStringLiteral("\"quoted\" \"\""),
        QStringLiteral("\\\\SERVER\\SYS\\PUBLIC\\"),
        QStringLiteral("line 1\nline 2\r\nline 3\r"),
        QStringLiteral("\ttab\t"),
        QStringLiteral("  padded  "),
        QStringLiteral("dword:0000002a"),
        QStringLiteral("hex:01,02"),
        QStringLiteral("@"),
        QStringLiteral("\\u0041 is not A"),
        QStringLiteral("Grüße, Ωμέγα, 日本語, \u00A0nbsp\u00A0"),
        QStringLiteral("clef 𝄞"),
        QString(QChar(0)) + QStringLiteral("after nul") + QChar(0x7F),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogates") + QChar(0xDC00),
    };
}

QByteArray everyByte()
{
    // The 256 bytes 0x00 to 0xFF in order, including NUL, line ends and quotes.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

class PlatformRegistry : public platform::test::FreshConfigTest
{
};

TEST_F(PlatformRegistry, EveryKindOfValueSurvivesTheFile)
{
    const QStringList texts = awkwardTexts();
    // Both ends of the 32-bit range are here, and negative numbers, whose sign has to survive the
    // hex notation: -1 is ffffffff.
    const qint32 numbers[] = {
        0, 1, -1, 0x7FFF, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    // The length is given because the bytes begin with a NUL, which would otherwise end the array
    // at once.
    const QByteArray blobs[] = {QByteArray(), everyByte(), QByteArray("\0\n\r=\"", 5),
                                QByteArray(4096, '\xFF')};
    {
        RegKey key(Hive::CurrentUser, kFindDlg, RegKey::Create);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ASSERT_TRUE(key.writeString(QStringLiteral("text%1").arg(i), texts[i]));
            // The same texts as names, apart from the empty one, which is the unnamed value.
            ASSERT_TRUE(key.writeInteger(texts[i], qint32(i)));
        }
        for (const qint32 number : numbers)
            ASSERT_TRUE(key.writeInteger(QStringLiteral("number%1").arg(number), number));
        for (std::size_t i = 0; i < std::size(blobs); ++i)
            ASSERT_TRUE(key.writeBinary(QStringLiteral("blob%1").arg(i), blobs[i]));
        ASSERT_TRUE(key.writeBool(QStringLiteral("yes"), true));
        ASSERT_TRUE(key.writeBool(QStringLiteral("no"), false));
    }
    restart();

    const RegKey key(Hive::CurrentUser, kFindDlg);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(key.valueType(QStringLiteral("text%1").arg(i)), RegValueType::String);
        // A stored empty text must come back empty, not as the default, hence a default that is
        // not empty.
        EXPECT_EQ(key.readString(QStringLiteral("text%1").arg(i), QStringLiteral("missing")),
                  texts[i]);
        // Indexes start at 0, so -1 can only mean the name was not found or holds another kind.
        EXPECT_EQ(key.readInteger(texts[i], -1), qint32(i));
    }
    for (const qint32 number : numbers)
        EXPECT_EQ(key.readInteger(QStringLiteral("number%1").arg(number), 12345), number);
    for (std::size_t i = 0; i < std::size(blobs); ++i) {
        EXPECT_EQ(key.valueType(QStringLiteral("blob%1").arg(i)), RegValueType::Binary);
        EXPECT_EQ(key.readBinary(QStringLiteral("blob%1").arg(i), "missing"), blobs[i]);
    }
    EXPECT_TRUE(key.readBool(QStringLiteral("yes"), false));
    EXPECT_FALSE(key.readBool(QStringLiteral("no"), true));
    // 18 texts counted twice, 6 numbers, 4 blobs and 2 flags make 48; a smaller count would mean
    // that names had been merged or lost, a larger one that extra names had appeared.
    EXPECT_EQ(key.valueNames().size(),
              2 * texts.size() + qsizetype(std::size(numbers)) + qsizetype(std::size(blobs)) + 2);
}

TEST_F(PlatformRegistry, ReadOfAnotherKindOrOfAMissingValueAnswersTheDefault)
{
    RegKey key(Hive::CurrentUser, kFindDlg, RegKey::Create);
    // The three values hold some form of 1, so a read that converted between kinds could answer 1
    // instead of the defaults 7 and d.
    ASSERT_TRUE(key.writeString(QStringLiteral("Text"), QStringLiteral("1")));
    ASSERT_TRUE(key.writeInteger(QStringLiteral("Number"), 1));
    ASSERT_TRUE(key.writeBinary(QStringLiteral("Bytes"), "1"));

    EXPECT_EQ(key.readInteger(QStringLiteral("Text"), 7), 7);
    EXPECT_TRUE(key.readBool(QStringLiteral("Text"), true));
    EXPECT_FALSE(key.readBool(QStringLiteral("Bytes"), false));
    EXPECT_EQ(key.readString(QStringLiteral("Number"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(key.readBinary(QStringLiteral("Text"), "d"), "d");
    EXPECT_EQ(key.readString(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(key.valueType(QStringLiteral("Missing")), RegValueType::None);
    EXPECT_FALSE(key.valueExists(QStringLiteral("Missing")));
    EXPECT_TRUE(key.valueExists(QStringLiteral("bytes")));
}

TEST_F(PlatformRegistry, NamesAreCaseInsensitiveAndKeepTheirFirstCase)
{
    RegKey key(Hive::CurrentUser, kFindDlg, RegKey::Create);
    ASSERT_TRUE(key.writeInteger(QStringLiteral("WindowLeft"), 10));
    ASSERT_TRUE(key.writeString(QStringLiteral("Größe"), QStringLiteral("klein")));

    // Same key as kFindDlg, spelled in other cases and with a leading backslash, which is dropped.
    RegKey other(Hive::CurrentUser,
                 QStringLiteral("\\SOFTWARE\\orvek\\NODEWARDEN\\3.0\\dialogs\\finddlg"));
    ASSERT_TRUE(other.exists());
    EXPECT_EQ(other.readInteger(QStringLiteral("WINDOWLEFT")), 10);
    // Case is compared letter by letter: Ö matches ö, but ß is not expanded to two letters. The
    // failed read answers with the empty default.
    EXPECT_EQ(other.readString(QStringLiteral("GRÖSSE")), QString()) << "ß is not SS";
    EXPECT_EQ(other.readString(QStringLiteral("GRÖßE")), QStringLiteral("klein"));
    ASSERT_TRUE(other.writeInteger(QStringLiteral("windowleft"), 20));
    ASSERT_TRUE(RegKey(Hive::CurrentUser, QStringLiteral("software\\ORVEK\\Extra"), RegKey::Create)
                    .exists());
    restart();

    const RegKey reread(Hive::CurrentUser, kFindDlg);
    // ElementsAre also fixes the order: names are listed as they were first written.
    EXPECT_THAT(reread.valueNames(),
                ElementsAre(QStringLiteral("WindowLeft"), QStringLiteral("Größe")));
    EXPECT_EQ(reread.readInteger(QStringLiteral("WindowLeft")), 20);
    EXPECT_THAT(RegKey(Hive::CurrentUser, QStringLiteral("Software\\Orvek")).subKeyNames(),
                UnorderedElementsAre(QStringLiteral("Nodewarden"), QStringLiteral("Extra")));
    EXPECT_EQ(reread.path(), kFindDlg);
}

TEST_F(PlatformRegistry, KeysValuesAndHivesAreSeparateNamespaces)
{
    RegKey options(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Options"), RegKey::Create);
    ASSERT_TRUE(options.writeString(QStringLiteral("Colors"), QStringLiteral("value of Options")));
    RegKey colors = options.subKey(QStringLiteral("Colors"), RegKey::Create);
    ASSERT_TRUE(colors.writeString(QStringLiteral("Colors"), QStringLiteral("value of Colors")));
    RegKey sibling(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Other"), RegKey::Create);
    ASSERT_TRUE(sibling.writeString(QStringLiteral("Colors"), QStringLiteral("value of Other")));
    // Same path as the first key but in the other hive, hence in another file.
    RegKey machine(Hive::LocalMachine, QStringLiteral("Software\\Orvek\\Options"), RegKey::Create);
    ASSERT_TRUE(machine.writeString(QStringLiteral("Colors"), QStringLiteral("machine")));
    restart();

    const RegKey user(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Options"));
    EXPECT_EQ(user.readString(QStringLiteral("Colors")), QStringLiteral("value of Options"));
    EXPECT_EQ(user.subKey(QStringLiteral("Colors")).readString(QStringLiteral("Colors")),
              QStringLiteral("value of Colors"));
    EXPECT_EQ(RegKey(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Other"))
                  .readString(QStringLiteral("Colors")),
              QStringLiteral("value of Other"));
    EXPECT_EQ(RegKey(Hive::LocalMachine, QStringLiteral("Software\\Orvek\\Options"))
                  .readString(QStringLiteral("Colors")),
              QStringLiteral("machine"));
    // Values and keys are listed apart, so the one name Colors appears once in either list.
    EXPECT_THAT(user.valueNames(), ElementsAre(QStringLiteral("Colors")));
    EXPECT_THAT(user.subKeyNames(), ElementsAre(QStringLiteral("Colors")));
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/HKEY_CURRENT_USER.ini")));
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini")));
}

TEST_F(PlatformRegistry, DeleteKeyTakesEverythingBelowAndNothingElse)
{
    RegKey root(Hive::CurrentUser, QStringLiteral("Software\\Orvek"), RegKey::Create);
    ASSERT_TRUE(root.writeInteger(QStringLiteral("Kept"), 1));
    // One call makes the three levels Tasks, Nightly and Steps, which lets the next statement open
    // Nightly without Create.
    ASSERT_TRUE(root.subKey(QStringLiteral("Tasks\\Nightly\\Steps"), RegKey::Create)
                    .writeString(QStringLiteral("1"), QStringLiteral("copy")));
    ASSERT_TRUE(root.subKey(QStringLiteral("Tasks\\Nightly"))
                    .writeString(QStringLiteral("Server"), QStringLiteral("FS1")));
    ASSERT_TRUE(root.subKey(QStringLiteral("Tasks\\Weekly"), RegKey::Create).exists());
    // Starts with the same letters as Tasks without being below it, so a comparison of bare text
    // would confuse the two.
    ASSERT_TRUE(root.subKey(QStringLiteral("TasksBackup"), RegKey::Create).exists());

    EXPECT_TRUE(root.deleteKey(QStringLiteral("TASKS\\nightly")));
    EXPECT_FALSE(root.deleteKey(QStringLiteral("Tasks\\Nightly"))) << "already gone";
    restart();

    EXPECT_FALSE(
        platform::keyExists(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Tasks\\Nightly")));
    EXPECT_FALSE(platform::keyExists(Hive::CurrentUser,
                                     QStringLiteral("Software\\Orvek\\Tasks\\Nightly\\Steps")));
    EXPECT_TRUE(root.keyExists(QStringLiteral("Tasks\\Weekly")));
    EXPECT_THAT(root.subKeyNames(),
                UnorderedElementsAre(QStringLiteral("Tasks"), QStringLiteral("TasksBackup")));
    EXPECT_EQ(root.readInteger(QStringLiteral("Kept")), 1);

    // A key made again under a deleted name must start empty; neither Server nor Steps may come
    // back.
    RegKey again = root.subKey(QStringLiteral("Tasks\\Nightly"), RegKey::Create);
    EXPECT_TRUE(again.exists());
    EXPECT_THAT(again.valueNames(), IsEmpty());
    EXPECT_THAT(again.subKeyNames(), IsEmpty());

    EXPECT_TRUE(platform::deleteKey(Hive::CurrentUser, QStringLiteral("\\Software")));
    EXPECT_FALSE(root.exists());
    // The empty path stands for the root of the hive.
    EXPECT_THAT(RegKey(Hive::CurrentUser, QString()).subKeyNames(), IsEmpty());
}

TEST_F(PlatformRegistry, DeleteValueRemovesOnlyThatValue)
{
    RegKey key(Hive::CurrentUser, kFindDlg, RegKey::Create);
    ASSERT_TRUE(key.writeString(QStringLiteral("Mask"), QStringLiteral("*.*")));
    // The empty name addresses the unnamed value, written as @ in the file.
    ASSERT_TRUE(key.writeString(QString(), QStringLiteral("unnamed")));
    // A key called Mask beside the value of that name has to outlast deleteValue().
    ASSERT_TRUE(key.subKey(QStringLiteral("Mask"), RegKey::Create).exists());

    EXPECT_TRUE(key.deleteValue(QStringLiteral("MASK")));
    EXPECT_FALSE(key.deleteValue(QStringLiteral("Mask")));
    restart();

    EXPECT_FALSE(key.valueExists(QStringLiteral("Mask")));
    EXPECT_EQ(key.readString(QString()), QStringLiteral("unnamed"));
    EXPECT_TRUE(key.keyExists(QStringLiteral("Mask")));
}

TEST_F(PlatformRegistry, OpeningDoesNotCreateButCreatingAndWritingDo)
{
    const RegKey missing(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Missing"));
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.readString(QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_THAT(missing.valueNames(), IsEmpty());
    EXPECT_FALSE(QFileInfo::exists(platform::hiveFilePath(Hive::CurrentUser)))
        << "reading must not create the hive";

    ASSERT_TRUE(
        RegKey(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Empty\\Leaf\\"), RegKey::Create)
            .exists());
    RegKey written(Hive::LocalMachine, QStringLiteral("Software\\Orvek\\Written"));
    // The first write makes the key and its parents, though the key was opened without Create.
    ASSERT_TRUE(written.writeBool(QStringLiteral("Flag"), true));
    restart();

    EXPECT_TRUE(
        platform::keyExists(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Empty\\Leaf")));
    EXPECT_TRUE(written.exists());
    EXPECT_FALSE(missing.exists());
}

TEST_F(PlatformRegistry, PathsTheRegistryRejectsNeverReachTheFile)
{
    // A line break inside a header would split it in the file. The object is still constructed,
    // but it is invalid and its write answers false.
    RegKey bad(Hive::CurrentUser, QStringLiteral("Software\\Bad\nName"), RegKey::Create);
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(bad.exists());
    EXPECT_FALSE(bad.writeString(QStringLiteral("x"), QStringLiteral("y")));
    RegKey good(Hive::CurrentUser, QStringLiteral("Software\\Good"), RegKey::Create);
    EXPECT_FALSE(good.subKey(QString(QChar(0xDC00))).isValid());
    EXPECT_FALSE(good.deleteKey(QStringLiteral("tab\there")));
    // Good is the sole key: the refused calls have left nothing behind.
    EXPECT_THAT(RegKey(Hive::CurrentUser, QStringLiteral("Software")).subKeyNames(),
                ElementsAre(QStringLiteral("Good")));
}

// What a program can write it reads back; no program can make a key that reading would drop.
TEST_F(PlatformRegistry, KeysAtTheLimitsSurviveAndKeysBeyondAreRefused)
{
    const QString longest(255, QLatin1Char('p'));
    // 512 one-letter parts and 511 separators give 1,023 characters, far from the length limit, so
    // depth alone is at its bound.
    const QString deepest = QStringList(512, QStringLiteral("d")).join(QLatin1Char('\\'));
    RegKey deep(Hive::CurrentUser, deepest, RegKey::Create);
    ASSERT_TRUE(deep.exists());
    ASSERT_TRUE(deep.writeInteger(QStringLiteral("x"), 1));
    RegKey wide(Hive::CurrentUser, longest);
    ASSERT_TRUE(wide.writeInteger(QStringLiteral("x"), 2));

    // The limits apply to the whole path: "below" is a fine name, but it would be part 513.
    EXPECT_FALSE(deep.subKey(QStringLiteral("below"), RegKey::Create).isValid());
    EXPECT_FALSE(RegKey(Hive::CurrentUser, longest + QLatin1Char('p')).isValid());
    // The relative path is 128 * 255 + 127 = 32,767 characters, allowed by itself; with the
    // parent's 255 and a separator it reaches 33,023.
    EXPECT_FALSE(wide.subKey(QStringList(128, longest).join(QLatin1Char('\\'))).isValid())
        << "32,767 characters below a key of 255";
    EXPECT_FALSE(wide.deleteKey(longest + QLatin1Char('p')));
    restart();

    EXPECT_EQ(RegKey(Hive::CurrentUser, deepest).readInteger(QStringLiteral("x")), 1);
    EXPECT_EQ(RegKey(Hive::CurrentUser, longest).readInteger(QStringLiteral("x")), 2);
    EXPECT_THAT(RegKey(Hive::CurrentUser, QString()).subKeyNames(),
                UnorderedElementsAre(QStringLiteral("d"), longest));
}

TEST_F(PlatformRegistry, HandEditedFileYieldsEveryLineItCanRead)
{
    // Written straight to the hive's path before a RegKey touches it, as an editor would.
    QFile file(platform::hiveFilePath(Hive::CurrentUser));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Oddities that must be accepted: a byte order mark, CRLF line ends, spaces around names and
    // hex bytes, and DWORD in capitals. Lines to be skipped: a value before the first header, an
    // open quote, a dword of nine digits and an unknown escape. The header with a control
    // character loses its value as well, and the one after it starts a key again, joined to Hand
    // despite its case.
    file.write("\xEF\xBB\xBF; edited by hand\r\n"
               "Orphan=\"before any key\"\r\n"
               "[Software\\Orvek\\Hand]\r\n"
               "  Plain =  some text  \r\n"
               "\"Quoted\" = \"a \\\"b\\\"\"\r\n"
               "Number=DWORD:0000002A\r\n"
               "Bytes=hex:de, ad ,BE,ef\r\n"
               "Broken=\"unterminated\r\n"
               "BadNumber=dword:12345678a\r\n"
               "BadEscape=\"\\q\"\r\n"
               "@=\"unnamed\"\r\n"
               "\r\n"
               "[Software\\Bad\x01Key]\r\n"
               "Lost=\"under a bad key\"\r\n"
               "[software\\orvek\\HAND\\Child]\r\n"
               "plain=dword:1\r\n");
    file.close();

    const RegKey hand(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Hand"));
    // Runs twice: on the hand-made text and again after the hive has been rewritten.
    const auto check = [&] {
        EXPECT_EQ(hand.readString(QStringLiteral("Plain")), QStringLiteral("some text"));
        EXPECT_EQ(hand.readString(QStringLiteral("Quoted")), QStringLiteral("a \"b\""));
        EXPECT_EQ(hand.readInteger(QStringLiteral("Number")), 42);
        EXPECT_EQ(hand.readBinary(QStringLiteral("Bytes")), QByteArray("\xDE\xAD\xBE\xEF"));
        EXPECT_EQ(hand.readString(QString()), QStringLiteral("unnamed"));
        // Exact match, so Orphan, Broken, BadNumber and BadEscape must be absent.
        EXPECT_THAT(hand.valueNames(),
                    UnorderedElementsAre(QStringLiteral("Plain"), QStringLiteral("Quoted"),
                                         QStringLiteral("Number"), QStringLiteral("Bytes"),
                                         QString()));
        EXPECT_THAT(hand.subKeyNames(), ElementsAre(QStringLiteral("Child")));
        EXPECT_EQ(hand.subKey(QStringLiteral("Child")).readInteger(QStringLiteral("Plain")), 1);
        EXPECT_THAT(RegKey(Hive::CurrentUser, QStringLiteral("Software")).subKeyNames(),
                    ElementsAre(QStringLiteral("Orvek")));
    };
    check();

    // Rewriting keeps what was readable.
    ASSERT_TRUE(RegKey(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Other"))
                    .writeInteger(QStringLiteral("Added"), 5));
    // The write to Other rewrote the hive as a whole, so the lines for Hand are now in the store's
    // own form.
    restart();
    check();
}

TEST_F(PlatformRegistry, HivesLiveInTheConfiguredFolder)
{
    EXPECT_EQ(platform::configFolder(), folder());
    EXPECT_EQ(platform::hiveFilePath(Hive::LocalMachine),
              folder() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"));

    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    // Takes away the override, so that the folder comes from XDG_CONFIG_HOME.
    const platform::test::ScopedEnv unset("NODEWARDEN_CONFIG", std::nullopt);
    const platform::test::ScopedEnv home("XDG_CONFIG_HOME", xdg.path());
    EXPECT_EQ(platform::configFolder(), xdg.path() + QStringLiteral("/nodewarden"));
    // The nodewarden folder does not exist yet in the fresh temporary folder; the write has to
    // make it.
    ASSERT_TRUE(
        RegKey(Hive::CurrentUser, QStringLiteral("Software")).writeInteger(QStringLiteral("x"), 1));
    EXPECT_TRUE(
        QFileInfo::exists(xdg.path() + QStringLiteral("/nodewarden/HKEY_CURRENT_USER.ini")));
}

TEST(PlatformRegistryNames, HiveNamesReadBackInAnyCase)
{
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        EXPECT_EQ(platform::hiveFromName(platform::hiveName(hive)), hive);
        EXPECT_EQ(platform::hiveFromName(platform::hiveName(hive).toLower()), hive);
    }
    EXPECT_EQ(platform::hiveName(Hive::CurrentUser), QStringLiteral("HKEY_CURRENT_USER"));
    EXPECT_EQ(platform::hiveName(Hive::LocalMachine), QStringLiteral("HKEY_LOCAL_MACHINE"));
    // A well-known root name that has no hive here is refused, not mapped to one of the two.
    EXPECT_EQ(platform::hiveFromName(QStringLiteral("HKEY_CLASSES_ROOT")), std::nullopt);
}

} // namespace
