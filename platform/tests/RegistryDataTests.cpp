/*
 * Exercises the text form of a registry hive in memory, without touching a file. Text goes in
 * through fromText(), is looked up by key path and value name or edited, and goes out through
 * toText(). Unreadable lines are counted by skippedLines() and keys beyond the size limits by
 * droppedKeys(), two separate counts. Cut and random input is judged by stability: what toText()
 * writes must read back to the same text.
 */
#include "Support.h"
#include "platform/RegistryData.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using platform::RegistryData;

// The last closing bracket ends a header, so Find]Dlg is one key name, and the spaces around
// Spaced and after Empty belong to the names.
const QByteArray kSample = "; HKEY_CURRENT_USER\n"
                           "[Software\\Orvek\\Nodewarden\\3.0]\n"
                           "@=\"Grüße \\\"x\\\"\\n\\u0001\"\n"
                           "\"Name=with;odd[chars]\"=dword:fffffffe\n"
                           "Plain = unquoted text\n"
                           "[Software\\Orvek\\Nodewarden\\3.0\\Dialogs\\Find]Dlg]\n"
                           "\"Bytes\"=hex:00,7f,80,ff\n"
                           "[Software\\Orvek\\ Spaced \\Empty ]\n";

// Whatever a damaged file holds, what we write from it must read back as the same data.
void expectStableAfterOneRewrite(const QByteArray &text)
{
    // The argument of toText() ends up in the comment that opens the text, as in "; hive", so both
    // calls need the same one for the comparison to hold.
    const QByteArray written = RegistryData::fromText(text).toText(QStringLiteral("hive"));
    const RegistryData reread = RegistryData::fromText(written);
    EXPECT_EQ(reread.skippedLines(), 0) << written.toStdString();
    EXPECT_EQ(reread.toText(QStringLiteral("hive")), written);
}

TEST(PlatformRegistryData, SampleReadsAsWritten)
{
    const RegistryData data = RegistryData::fromText(kSample);
    EXPECT_EQ(data.skippedLines(), 0);
    const RegistryData::KeyPath key{QStringLiteral("Software"), QStringLiteral("Orvek"),
                                    QStringLiteral("Nodewarden"), QStringLiteral("3.0")};
    ASSERT_NE(data.value(key, QString()), nullptr);
    EXPECT_EQ(std::get<QString>(*data.value(key, QString())),
              QStringLiteral("Grüße \"x\"\n") + QChar(1));
    // fffffffe is read as a signed 32-bit number, so 2^32 - 2 becomes -2; the name is looked up in
    // another case.
    EXPECT_EQ(std::get<qint32>(*data.value(key, QStringLiteral("name=WITH;odd[chars]"))), -2);
    EXPECT_EQ(std::get<QString>(*data.value(key, QStringLiteral("plain"))),
              QStringLiteral("unquoted text"));
    EXPECT_EQ(std::get<QByteArray>(*data.value(
                  key + QStringList{QStringLiteral("Dialogs"), QStringLiteral("Find]Dlg")},
                  QStringLiteral("Bytes"))),
              QByteArray("\x00\x7f\x80\xff", 4));
    EXPECT_TRUE(data.keyExists({QStringLiteral("software"), QStringLiteral("orvek"),
                                QStringLiteral(" spaced "), QStringLiteral("empty ")}));
    expectStableAfterOneRewrite(kSample);
}

TEST(PlatformRegistryData, DamagedFilesRewriteToStableData)
{
    // Every cut, and bytes overwritten at random with characters that matter to the syntax.
    for (qsizetype cut = 0; cut <= kSample.size(); ++cut)
        expectStableAfterOneRewrite(kSample.left(cut));

    // A fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(20240611);
    // Split in two because a hex escape takes in every hex digit that follows: \xFF directly
    // before dword would swallow the d.
    const QByteArray syntax = "[]\\\"=@;#:,\n\r \x01\xC3\xA4\xFF"
                              "dwordhex0123456789abcdef";
    for (int round = 0; round < 2000; ++round) {
        QByteArray text = kSample;
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            text[qsizetype(random() % std::uint32_t(text.size()))] =
                syntax[qsizetype(random() % std::uint32_t(syntax.size()))];
        }
        SCOPED_TRACE(text.toStdString());
        expectStableAfterOneRewrite(text);
        // expectStableAfterOneRewrite() reports without stopping its caller, so the loop has to
        // end itself after the first bad round.
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(PlatformRegistryData, NestedKeysWriteBackExactly)
{
    // Siblings after a deeper branch, a parent written after its child, an empty leaf and an
    // empty parent that only its children's headers imply.
    const QByteArray text = "; hive\n"
                            "\n[A]\n\"v\"=dword:00000001\n"
                            "\n[A\\B\\C\\D]\n@=\"deep\"\n"
                            "\n[A\\B\\C\\D\\E]\n"
                            "\n[A\\B\\C2]\n\"w\"=hex:01,02\n"
                            "\n[A\\B2]\n"
                            "\n[Z\\Y]\n\"x\"=\"\"\n";
    const RegistryData data = RegistryData::fromText(text);
    EXPECT_EQ(data.skippedLines(), 0);
    // A\B has no header of its own, only keys below it, and must not gain one when written.
    EXPECT_EQ(data.toText(QStringLiteral("hive")), text);
}

// Long lists of keys or values are searched by name through an index, which must follow every
// change to the list.
TEST(PlatformRegistryData, ManyKeysAndValuesSideBySideAreFoundByAnyCase)
{
    constexpr int kCount = 40;
    QByteArray text = "[Many]\n";
    for (int i = 0; i < kCount; ++i)
        text += "\"Name" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16) + '\n';
    // Replaces Name7 despite the other case and the other type, so the count stays at 40.
    text += "NAME7=\"later lines win\"\n";
    for (int i = 0; i < kCount; ++i)
        text += "[Many\\Key" + QByteArray::number(i) + "]\n";
    RegistryData data = RegistryData::fromText(text);
    ASSERT_EQ(data.skippedLines(), 0);

    const QStringList many{QStringLiteral("Many")};
    const auto keyAt = [&](int i) { return many + QStringList{QStringLiteral("kEY%1").arg(i)}; };
    // Yields nothing both for an absent value and for one of another type, which is why Name3,
    // removed, and Name7, now a string, look alike below.
    const auto valueAt = [&](int i) -> std::optional<qint32> {
        const platform::RegData *value = data.value(many, QStringLiteral("nAmE%1").arg(i));
        return value && std::holds_alternative<qint32>(*value)
                   ? std::optional<qint32>(std::get<qint32>(*value))
                   : std::nullopt;
    };
    EXPECT_EQ(data.subKeyNames(many).size(), kCount);
    EXPECT_EQ(data.valueNames(many).size(), kCount);
    EXPECT_EQ(std::get<QString>(*data.value(many, QStringLiteral("name7"))),
              QStringLiteral("later lines win"));

    // A removal from the middle is the hard case for an index: if it remembers positions, those
    // behind the gap no longer fit.
    ASSERT_TRUE(data.removeKey(keyAt(5)));
    ASSERT_TRUE(data.removeValue(many, QStringLiteral("NAME3")));
    // Name20 already holds 20, read from dword:14, so nothing changes and the answer is false;
    // Name40 is new and answers true.
    EXPECT_FALSE(data.setValue(many, QStringLiteral("name20"), qint32(20)));
    EXPECT_TRUE(data.setValue(many, QStringLiteral("Name40"), qint32(40)));
    EXPECT_FALSE(data.createKey(keyAt(39)));
    EXPECT_TRUE(data.createKey(keyAt(40)));
    for (int i = 0; i <= kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.keyExists(keyAt(i)), i != 5);
        EXPECT_EQ(valueAt(i), i == 3 || i == 7 ? std::nullopt : std::optional<qint32>(i));
    }
    // Order is that of the text, with new keys at the end, spelled as createKey() was given them.
    EXPECT_EQ(data.subKeyNames(many).first(), QStringLiteral("Key0"));
    EXPECT_EQ(data.subKeyNames(many).last(), QStringLiteral("kEY40"));
}

// A file with a key nobody could have written: the key goes with its values, all else stays.
TEST(PlatformRegistryData, KeysBeyondTheLimitsAreDroppedAndTheRestKept)
{
    // The joined path has count * length + count - 1 characters: 128 parts of 255 make 32,640 +
    // 127 = 32,767.
    const auto parts = [](qsizetype count, qsizetype length) {
        return QStringList(count, QString(length, QLatin1Char('k'))).join(QLatin1Char('\\'));
    };
    const QString longest = parts(128, 255);
    ASSERT_EQ(longest.size(), 32767);
    // The paths lie on either side of three limits: 512 parts, 255 characters in a part and 32,767
    // in the path. Outer backslashes are not counted, so the last path passes with 32,769
    // characters typed.
    const struct
    {
        const char *what;
        QString path;
        bool kept;
    } cases[] = {
        {"60,000 parts", parts(60000, 6), false},
        {"513 parts", parts(513, 1), false},
        {"512 parts", parts(512, 1), true},
        {"a part of 100,000 characters",
         QStringLiteral("Software\\") + QString(100000, QLatin1Char('x')), false},
        {"a part of 256 characters", QString(256, QLatin1Char('x')), false},
        {"a part of 255 characters", QString(255, QLatin1Char('x')), true},
        {"32,768 characters", longest + QLatin1Char('k'), false},
        {"32,767 characters", QStringLiteral("\\") + longest + QStringLiteral("\\"), true},
    };
    const QByteArray before = "; hive\n\n[Software\\Orvek]\n\"Kept\"=dword:00000001\n";
    const QByteArray values = "\"Lost\"=\"with its key\"\n@=dword:00000002\n";
    const QByteArray after = "\n[Software\\Zeta]\n\"Also\"=\"kept\"\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RegistryData data =
            RegistryData::fromText(before + "\n[" + c.path.toUtf8() + "]\n" + values + after);
        // Neither the refused header nor the two values under it count as skipped lines; the loss
        // shows in droppedKeys() as one key.
        EXPECT_EQ(data.skippedLines(), 0);
        EXPECT_EQ(data.droppedKeys(), c.kept ? 0 : 1);
        QByteArray expected = before + after;
        if (c.kept) {
            const QString canonical =
                c.path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
            // Written in tree order: after the keys below Software, which came first.
            expected += "\n[" + canonical.toUtf8() + "]\n" + values;
        }
        // A plain truth check keeps a failure from printing both texts, which can run to hundreds
        // of thousands of characters.
        EXPECT_TRUE(data.toText(QStringLiteral("hive")) == expected);
    }
}

TEST(PlatformRegistryData, KeyPathsDropEmptyPartsAndRefuseWhatTheRegistryRefuses)
{
    const struct
    {
        QString path;
        // An empty list is the root of the hive and valid; nullopt means refused.
        std::optional<QStringList> key;
    } cases[] = {
        {QString(), QStringList()},
        {QStringLiteral("\\"), QStringList()},
        {QStringLiteral("\\Software\\\\Orvek\\"),
         QStringList{QStringLiteral("Software"), QStringLiteral("Orvek")}},
        {QStringLiteral(" a ]\\[b"), QStringList{QStringLiteral(" a ]"), QStringLiteral("[b")}},
        {QStringLiteral("𝄞"), QStringList{QStringLiteral("𝄞")}},
        {QStringLiteral("a\tb"), std::nullopt},
        {QStringLiteral("a\\b\x7f"), std::nullopt},
        {QString(QChar(0xD834)), std::nullopt},
        {QString(256, QLatin1Char('x')), std::nullopt},
        {QStringList(513, QStringLiteral("x")).join(QLatin1Char('\\')), std::nullopt},
    };
    // The clef is a complete surrogate pair and passes, while its first half alone, 0xD834, is
    // refused.
    for (const auto &c : cases)
        EXPECT_EQ(RegistryData::parseKeyPath(c.path), c.key) << c.path.toStdString();
}

} // namespace
