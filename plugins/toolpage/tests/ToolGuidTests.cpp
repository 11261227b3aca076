// Class id texts as bytes and back: the forms a descriptor or a registry key may write, the byte
// order of the first three groups, and texts too short to name a class.
#include "plugins/toolpage/ToolGuid.h"

#include <gtest/gtest.h>

namespace {

using toolpage::GuidToText;
using toolpage::TagToGuid;
using toolpage::TGuid;

// The scheduler's class id in memory order.
const TGuid Scheduler = {0x9A, 0x86, 0xB3, 0x0B, 0xA8, 0x32, 0xD2, 0x11,
                         0x83, 0x38, 0x00, 0xA0, 0x24, 0xD5, 0xAE, 0x34};

TEST(TagToGuid, EveryWrittenFormGivesTheSameBytes)
{
    const char *forms[] = {
        "{0BB3869A-32A8-11D2-8338-00A024D5AE34}",
        "0BB3869A-32A8-11D2-8338-00A024D5AE34",
        "{0bb3869a-32a8-11d2-8338-00a024d5ae34}",
        "0BB3869A32A811D2833800A024D5AE34",
        " 0BB3869A 32A8 11D2 8338 00A024D5AE34 ",
        // Only the first 32 digits count.
        "{0BB3869A-32A8-11D2-8338-00A024D5AE34}FF",
        // Letters beyond F are no digits and are skipped like hyphens.
        "G0BB3869A-32A8-11D2-8338-00A024D5AE34Z",
    };
    for (const char *form : forms) {
        const auto guid = TagToGuid(QString::fromLatin1(form));
        ASSERT_TRUE(guid) << form;
        EXPECT_EQ(*guid, Scheduler) << form;
    }
}

TEST(TagToGuid, TheFirstThreeGroupsAreReversedAndTheRestKept)
{
    const auto guid = TagToGuid(QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));
    ASSERT_TRUE(guid);
    const TGuid expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(*guid, expected);
}

TEST(TagToGuid, TextsOfFewerThan32DigitsNameNoClass)
{
    for (const char *text : {"", "{}", "0BB3869A-32A8-11D2-8338-00A024D5AE3",
                             "not a class id at all", "{0BB3869A-32A8-11D2-8338-00A024D5AEXY}"})
        EXPECT_FALSE(TagToGuid(QString::fromLatin1(text))) << text;
}

TEST(GuidToText, WritesTheUsualUpperCaseFormThatReadsBack)
{
    EXPECT_EQ(GuidToText(Scheduler), QStringLiteral("{0BB3869A-32A8-11D2-8338-00A024D5AE34}"));
    const TGuid zero{};
    EXPECT_EQ(GuidToText(zero), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    for (const char *text :
         {"{3F925ABF-3E0D-11D2-8349-00A024D5AE34}", "{5027C520-4434-11D2-8352-00A024D5AE34}"}) {
        const auto guid = TagToGuid(QString::fromLatin1(text));
        ASSERT_TRUE(guid);
        EXPECT_EQ(GuidToText(*guid), QString::fromLatin1(text));
    }
}

} // namespace
