/*
 * Checks the lookup of NCP extension numbers by name, and above all the cache in front of it. The
 * tests compare the number returned with the one the lab server gave, then read how many
 * getExtensionInfoByName calls went out: an unchanged count means the answer came from the cache.
 * That cache outlives a single test, so the fixture empties it before and after each one. Time
 * passes when a test adds milliseconds to the fixture's counter.
 */
#include "LibraryWorld.h"
#include "nw/ncpe.h"

#include <gtest/gtest.h>

using namespace nw;

namespace {

// Two servers, each with an extension TEST:ECHO (version 1.2.3 on FS1), a workstation logged
// in to both, and a clock that moves only when the test says so.
class NcpeTest : public LibraryTest
{
protected:
    NcpeTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .server("FS2", 5, 0, "ORVEK");
        echoOnFs1 = world.extension("FS1", "TEST:ECHO", 1, 2, 3, answerNothing);
        echoOnFs2 = world.extension("FS2", "TEST:ECHO", 4, 5, 6, answerNothing);
        fs1 = world.handle(world.login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
        fs2 = world.handle(world.login("FS2", "CN=ADMIN.O=ORVEK", "pw"));
        ClearNCPExtensionCache();
        // Reset last, so that nothing the setup asked counts towards asked().
        world.calls().resetCounts();
    }
    ~NcpeTest() override { ClearNCPExtensionCache(); }

    int asked() { return world.calls().count("getExtensionInfoByName"); }

    static nwc::Completion answerNothing(const lab::server::RequestContext &, const QByteArray &,
                                         QByteArray &)
    {
        return 0;
    }

    std::int64_t now = 1000000;
    std::uint32_t echoOnFs1 = 0, echoOnFs2 = 0;
    nwc::ConnHandle fs1 = 0, fs2 = 0;

private:
    // Declared after the counter its lambda reads, so it is destroyed before that counter is.
    ScopedSet restoreTicks{SetTickSource, [this] { return now; }};
};

} // namespace

TEST_F(NcpeTest, AnAnswerIsTrustedForFifteenSeconds)
{
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), std::int32_t(echoOnFs1));
    now += 15000;
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), std::int32_t(echoOnFs1));
    EXPECT_EQ(asked(), 1);
    // The hit at age 15000 did not renew the answer: its age still runs from the first question,
    // so 15001 asks again.
    now += 1;
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), std::int32_t(echoOnFs1));
    EXPECT_EQ(asked(), 2);
}

TEST_F(NcpeTest, NamesAndReferencesAreKeptApart)
{
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), std::int32_t(echoOnFs1));
    EXPECT_EQ(GetNCPExtensionID(fs2, "TEST:ECHO"), std::int32_t(echoOnFs2));
    EXPECT_EQ(GetNCPExtensionID(fs1, "test:echo"), -1); // names are exact
    // Three server and name pairs, three questions; the absent lower-case name is remembered like
    // a number.
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), std::int32_t(echoOnFs1));
    EXPECT_EQ(GetNCPExtensionID(fs2, "TEST:ECHO"), std::int32_t(echoOnFs2));
    EXPECT_EQ(GetNCPExtensionID(fs1, "test:echo"), -1);
    EXPECT_EQ(asked(), 3);

    // A second handle of the same connection shares the answers.
    const nwc::ConnHandle another = world.handle(world.login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    EXPECT_EQ(GetNCPExtensionID(another, "TEST:ECHO"), std::int32_t(echoOnFs1));
    EXPECT_EQ(asked(), 3);
}

TEST_F(NcpeTest, AbsenceIsRememberedUntilItExpiresOrTheCacheIsEmptied)
{
    EXPECT_EQ(GetNCPExtensionID(fs1, "ORVEK:CS3"), -1);
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    EXPECT_EQ(GetNCPExtensionID(fs1, "ORVEK:CS3"), -1); // loaded meanwhile, still hidden
    EXPECT_EQ(asked(), 1);

    ClearNCPExtensionCache();
    EXPECT_GT(GetNCPExtensionID(fs1, "ORVEK:CS3"), 0);
    world.unloadModule("FS1", "ZP5CS.NLM");
    // The number found after the clearing is still cached although its module is gone; 15001 is
    // the first age that asks again.
    now += 15001;
    EXPECT_EQ(GetNCPExtensionID(fs1, "ORVEK:CS3"), -1);
    EXPECT_EQ(asked(), 3);
}

TEST_F(NcpeTest, VersionBytesGoWhereTheCallerAsks)
{
    std::uint8_t major = 0, minor = 0, revision = 0;
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO", &major, &minor, &revision),
              std::int32_t(echoOnFs1));
    EXPECT_EQ(std::tuple(major, minor, revision), std::tuple(1, 2, 3));
    std::uint8_t onlyMinor = 0;
    // A null major and an omitted revision are skipped; the extension on FS2 is 4.5.6, hence 5.
    EXPECT_EQ(GetNCPExtensionID(fs2, "TEST:ECHO", nullptr, &onlyMinor), std::int32_t(echoOnFs2));
    EXPECT_EQ(onlyMinor, 5);
}

TEST_F(NcpeTest, AFailedQuestionCountsAsAbsent)
{
    world.calls().failOn("getExtensionInfoByName", nwc::cc::IoError);
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), -1);
    EXPECT_EQ(GetNCPExtensionID(fs1, "TEST:ECHO"), -1);
    // The failure was cached as an absence, so the second call did not ask.
    EXPECT_EQ(asked(), 1);
}
