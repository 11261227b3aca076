#include "LibraryWorld.h"
#include "nw/uServ.h"

#include <gtest/gtest.h>

using namespace nw;

TEST(ServModules, PatchesAreKnownByFileOrDescription)
{
    struct Case {
        const char *file;
        const char *name;
        bool patch;
    };
    const Case cases[] = {
        {"LOADFX.NLM", "Loader fixes", true},      {"loadfix.nlm", "", true},
        {"SERVFX2.NLM", "", true},                 {"DSFIX2.NLM", "", true},
        {"MONITOR.NLM", "NetWare Console Monitor", false},
        {"NWPA.NLM", "NetWare 5 Support Patch", true},
        {"FX.LAN", "", false},  // a driver whose name merely ends so
        {"CLIB.NLM", "NetWare C Library", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsPatchModule(c.file, c.name), c.patch) << c.file;
}

TEST(ServModules, VersionsShowTheRevisionAsALetter)
{
    struct Case {
        std::uint32_t major, minor, revision;
        const char *text;
    };
    const Case cases[] = {{4, 11, 0, "4.11 "}, {4, 11, 1, "4.11A"}, {5, 0, 2, "5.00B"},
                          {1, 5, 26, "1.05Z"}, {3, 12, 30, "3.1230"}};
    for (const Case &c : cases)
        EXPECT_EQ(ModuleVersionText(c.major, c.minor, c.revision), QString::fromLatin1(c.text));
}

TEST(ServLists, NewStringsAreAddedOnce)
{
    QStringList dest{"FS1", "fs2"};
    AddNewStrings(dest, {"FS2", "LEGACY", "fs1", "legacy", "ARCHIVE"});
    EXPECT_EQ(dest, (QStringList{"FS1", "fs2", "LEGACY", "ARCHIVE"}));
}
