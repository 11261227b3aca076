/*
 * Checks how error codes become text and exceptions. CheckNWError raises on a non-zero code and
 * records it as the calling thread's last error; CheckNDSError raises without touching that
 * record. Zero passes through both silently. The record outlasts the call that set it, so tests
 * plant a known code before checking that it is kept.
 */
#include "nw/uNWError.h"

#include <gtest/gtest.h>
#include <thread>

using namespace nw;

// Codes are printed in upper-case hex with at least four digits: 0x1f becomes 001F, 0x12345 keeps
// its five, and negative codes show as unsigned 32-bit values. Zero gives an empty text.
TEST(NWErrorText, FormatsCodesOfTheTableAndOthers)
{
    struct Case
    {
        std::int32_t code;
        const char *text;
    } cases[] = {
        {0, ""},
        {0x899C, "Invalid path (899C)"},
        {0x8847, "Error code: (8847)"},
        {0x8905, "Access denied (8905)"},
        {0x89A8, "Access denied (89A8)"},
        {0x0203, "Unable to mount specified volume (0203)"},
        {0x8990, "File is \"read-only\" (8990)"},
        {0x89C6, "Attempt to use console without operator privileges (89C6)"},
        {0x12345, "Error code: (12345)"},
        {-1, "Error code: (FFFFFFFF)"},
        {-601, "Error code: (FFFFFDA7)"},
        {0x1f, "Error code: (001F)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetNWErrorText(c.code), QString::fromUtf8(c.text)) << std::hex << c.code;
}

TEST(CheckNWError, RaisesWithOneCarriageReturnAndRemembersTheCode)
{
    try {
        CheckNWError(QStringLiteral("Can't open SYS:PUBLIC"), 0x8998);
        FAIL() << "no exception";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), 0x8998);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Can't open SYS:PUBLIC\rVolume does not exist (8998)"));
        EXPECT_EQ(e.Message().count(QChar(13)), 1);
        EXPECT_STREQ(e.what(), "Can't open SYS:PUBLIC\rVolume does not exist (8998)");
    }
    EXPECT_EQ(LastNWError(), 0x8998);
}

TEST(CheckNWError, ZeroDoesNothingAndKeepsTheLastError)
{
    EXPECT_THROW(CheckNWError(QStringLiteral("Deleting SYS:X"), 0x898A), TNWException);
    ASSERT_EQ(LastNWError(), 0x898A);
    EXPECT_NO_THROW(CheckNWError(QStringLiteral("x"), 0));
    EXPECT_EQ(LastNWError(), 0x898A);
}

TEST(CheckNWError, AWorkersFailureDoesNotChangeTheLastErrorOfAnotherThread)
{
    EXPECT_THROW(CheckNWError(QStringLiteral("main"), 0x899C), TNWException);
    // Starts at -1 so that the 0 expected later proves the worker read a record of its own, not
    // this value or the main thread's 0x899C.
    std::int32_t seenByWorker = -1;
    std::thread worker([&] {
        seenByWorker = LastNWError();
        EXPECT_THROW(CheckNWError(QStringLiteral("worker"), 0x89FF), TNWException);
    });
    worker.join();
    EXPECT_EQ(seenByWorker, 0);
    EXPECT_EQ(LastNWError(), 0x899C);
}

TEST(CheckNDSError, NamesTheCallAndAllEightDigitsWithoutTouchingTheLastError)
{
    // Plants 0x8801, so the last check would notice if -601 had replaced it.
    EXPECT_THROW(CheckNWError(QStringLiteral("x"), 0x8801), TNWException);
    EXPECT_NO_THROW(CheckNDSError(QStringLiteral("NWDSRead"), 0));
    try {
        CheckNDSError(QStringLiteral("NWDSRead"), -601);
        FAIL() << "no exception";
    } catch (const TNDSException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("NDS: NWDSRead code FFFFFDA7"));
        EXPECT_EQ(e.ErrorCode(), -601);
    }
    EXPECT_EQ(LastNWError(), 0x8801);
}
