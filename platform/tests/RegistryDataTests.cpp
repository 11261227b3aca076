#include "Support.h"
#include "platform/RegistryData.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using platform::RegistryData;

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

    std::mt19937 random(20240611);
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
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(PlatformRegistryData, KeyPathsDropEmptyPartsAndRefuseControlCharacters)
{
    const struct
    {
        QString path;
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
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegistryData::parseKeyPath(c.path), c.key) << c.path.toStdString();
}

} // namespace
