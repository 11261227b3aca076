/*
 * Checks the conversion between OEM bytes and Unicode, and upper-casing, for code pages 437 and
 * 850. Parameterised tests run all 256 byte values through each page, and tables of known bytes
 * then pin single characters, replacements and capitals. The last tests cover the page used when a
 * call names none: tests that change it do so under a ScopedSet, so the next test finds the
 * earlier page again, and the choice from the environment is checked in a helper program.
 */
#include "Support.h"
#include "platform/CodePage.h"
#include "platform/ScopedSet.h"

#include <QtCore/QSet>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::oemToUnicode;
using platform::oemUpper;
using platform::unicodeToOem;

// Taking uchar lets bytes above 0x7F be listed without a cast, and a zero byte is kept like the
// rest.
QByteArray bytes(std::initializer_list<uchar> list)
{
    QByteArray out;
    for (const uchar b : list)
        out += static_cast<char>(b);
    return out;
}

QByteArray allBytes()
{
    QByteArray out(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<char>(i);
    return out;
}

class PlatformCodePage : public ::testing::TestWithParam<int>
{
};

TEST_P(PlatformCodePage, EveryByteMapsToItsOwnCharacterAndBack)
{
    const QString text = oemToUnicode(allBytes(), GetParam());
    ASSERT_EQ(text.size(), 256);
    // 256 different characters from 256 bytes mean that no two bytes collide, without which the
    // way back could not restore them all.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256) << "two bytes share a character";
    EXPECT_EQ(unicodeToOem(text, GetParam()), allBytes());
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(text.at(b).unicode(), b) << "lower half is ASCII";
}

TEST_P(PlatformCodePage, UpperCasingIsStableAndKeepsNonLetters)
{
    const QByteArray upper = oemUpper(allBytes(), GetParam());
    ASSERT_EQ(upper.size(), 256);
    // A second pass must change nothing, so no capital may itself map to a further byte.
    EXPECT_EQ(oemUpper(upper, GetParam()), upper);
    // Lists the printable ASCII characters other than lower-case letters.
    const QByteArray fixed =
        "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    EXPECT_EQ(oemUpper(fixed, GetParam()), fixed);
    EXPECT_EQ(oemUpper("sys:public/login.exe", GetParam()), "SYS:PUBLIC/LOGIN.EXE");
}

INSTANTIATE_TEST_SUITE_P(Pages, PlatformCodePage, ::testing::Values(437, 850));

struct KnownByte
{
    int page;
    uchar byte;
    char16_t character;
};

TEST(PlatformCodePageTables, KnownBytesMatchTheirCharacters)
{
    // Some bytes appear under both pages: 0x9B is ¢ in 437 but ø in 850, so a lookup in the wrong
    // table fails.
    const KnownByte cases[] = {
        {437, 0x81, u'ü'}, {437, 0x9A, u'Ü'}, {437, 0xE1, u'ß'},      {437, 0x9B, u'¢'},
        {437, 0xB0, u'░'}, {437, 0xE4, u'Σ'}, {437, 0xFF, u'\u00A0'}, {850, 0x81, u'ü'},
        {850, 0xB5, u'Á'}, {850, 0x9B, u'ø'}, {850, 0xD5, u'ı'},      {850, 0xE1, u'ß'},
    };
    for (const KnownByte &c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " byte 0x" << std::hex << int(c.byte));
        EXPECT_EQ(oemToUnicode(bytes({c.byte}), c.page), QString(QChar(c.character)));
        EXPECT_EQ(unicodeToOem(QString(QChar(c.character)), c.page), bytes({c.byte}));
    }
}

TEST(PlatformCodePageTables, CharactersWithoutAByteBecomeOneQuestionMarkEach)
{
    struct Case
    {
        int page;
        QString text;
        QByteArray oem;
    };
    // The marks count characters, not UTF-16 units: the clef takes two units and gives one mark,
    // and a lone surrogate also gives one.
    const Case cases[] = {
        {437, QStringLiteral("5 €"), "5 ?"},
        {437, QStringLiteral("Ø-ø"), "?-?"},
        {850, QStringLiteral("Ø-ø"), bytes({0x9D, '-', 0x9B})},
        {437, QStringLiteral("Á"), "?"},
        {850, QStringLiteral("a𝄞b"), "a?b"}, // one character outside the BMP
        {437, QString(QChar(0xD800)) + QLatin1Char('x'), "?x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(unicodeToOem(c.text, c.page), c.oem);
    }
}

TEST(PlatformCodePageTables, NulIsConvertedLikeAnyOtherByte)
{
    // The explicit length is needed, as a QByteArray made from the bare literal would end at the
    // NUL.
    const QByteArray oem("A\0\x81", 3);
    const QString text = oemToUnicode(oem, 437);
    EXPECT_EQ(text, QString(QLatin1Char('A')) + QChar(0) + QChar(u'ü'));
    EXPECT_EQ(unicodeToOem(text, 437), oem);
    EXPECT_EQ(oemUpper(oem, 437), QByteArray("A\0\x9A", 3));
}

TEST(PlatformCodePageTables, UpperCasesLettersWhoseCapitalThePageHolds)
{
    struct Case
    {
        int page;
        uchar lower;
        uchar upper;
    };
    // A letter whose capital the page lacks has to stay as it is, so à is unchanged in 437 but
    // becomes À in 850. The dotless ı crosses into the ASCII half.
    const Case cases[] = {
        {437, 0x81, 0x9A}, // ü Ü
        {437, 0x82, 0x90}, // é É
        {437, 0x84, 0x8E}, // ä Ä
        {437, 0xA4, 0xA5}, // ñ Ñ
        {437, 0xE5, 0xE4}, // σ Σ
        {437, 0x85, 0x85}, // à: no À in 437
        {437, 0x98, 0x98}, // ÿ: no Ÿ
        {437, 0xE1, 0xE1}, // ß has no single capital
        {437, 0x9A, 0x9A}, // already upper
        {850, 0x85, 0xB7}, // à À
        {850, 0x9B, 0x9D}, // ø Ø
        {850, 0xEC, 0xED}, // ý Ý
        {850, 0xD5, 'I'},  // dotless ı
        {850, 0xE6, 0xE6}, // µ: no capital mu
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " byte 0x" << std::hex << int(c.lower));
        // The leading a must become A in every case, also where the second byte stays unchanged.
        EXPECT_EQ(oemUpper(bytes({'a', c.lower}), c.page), bytes({'A', c.upper}));
    }
}

TEST(PlatformCurrentCodePage, ChosenPageAppliesToCallsWithoutAPage)
{
    // Chosen because both bytes differ between the pages: øÁ in 850, ¢╡ in 437.
    const QByteArray oem = bytes({0x9B, 0xB5});
    const platform::ScopedSet page850(platform::setOemCodePage, 850);
    EXPECT_EQ(platform::oemCodePage(), 850);
    EXPECT_EQ(oemToUnicode(oem), QStringLiteral("øÁ"));
    EXPECT_EQ(unicodeToOem(QStringLiteral("øÁ")), oem);
    EXPECT_EQ(oemUpper(bytes({0x85})), bytes({0xB7}));

    // The setter answers the page it replaces, which ScopedSet depends on. Changing the page
    // inside the scope is fine: the guard puts back the one from before 850.
    EXPECT_EQ(platform::setOemCodePage(437), 850);
    EXPECT_EQ(oemToUnicode(oem), QStringLiteral("¢╡"));
    EXPECT_EQ(unicodeToOem(QStringLiteral("øÁ")), "??");
}

TEST(PlatformCurrentCodePage, UnknownPageFallsBackTo437)
{
    // Starting from 850 shows that an unknown page really switches to 437 and does not leave the
    // current page in place.
    const platform::ScopedSet page850(platform::setOemCodePage, 850);
    EXPECT_EQ(platform::setOemCodePage(1252), 850);
    EXPECT_EQ(platform::oemCodePage(), 437);
    EXPECT_FALSE(platform::isKnownOemCodePage(1252));
    EXPECT_EQ(oemToUnicode(bytes({0x81, 0x9B}), 1252), oemToUnicode(bytes({0x81, 0x9B}), 437));
}

TEST(PlatformCodePageEnvironment, StartingProgramTakesThePageFromTheEnvironment)
{
    struct Case
    {
        std::optional<QString> value;
        QString page;
    };
    // Surrounding blanks are accepted, but "cp850" is not searched for a number and gives 437, as
    // an unset variable or an unknown page does.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("437")},
        {QStringLiteral("850"), QStringLiteral("850")},
        {QStringLiteral(" 850 "), QStringLiteral("850")},
        {QStringLiteral("1252"), QStringLiteral("437")},
        {QStringLiteral("cp850"), QStringLiteral("437")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("(unset)")).toStdString());
        // Must be set before the helper starts and stay alive while it runs; it goes at the end of
        // each pass, ahead of the next case.
        const platform::test::ScopedEnv env("NODEWARDEN_OEM_CODEPAGE", c.value);
        const platform::test::HelperResult result =
            platform::test::runHelper({QStringLiteral("codepage")});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.page);
    }
}

} // namespace
