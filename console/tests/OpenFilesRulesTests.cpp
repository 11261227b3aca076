// What the open-files page decides without a display: the masks that filter, the space used as
// shown, the target and the texts of a clear or a message for each kind of node, the file the
// lower panel shows, and where Find opens the grouped view.
#include "console/OpenFilesRules.h"
#include "nw/uConnections.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

// The empty mask, "*" and "*.*" let every file through and so do not filter. "*.**" looks like
// another match-all but counts as a filter, so only those exact spellings are exempt.
TEST(OpenFilesRules, PredefinedMasksAndWhetherAMaskFilters)
{
    // An assertion that stops the test, because the loop below indexes the list up to 3 and must
    // not run past a shorter one.
    ASSERT_EQ(PredefinedMasks().size(), 4);
    const std::pair<const char *, const char *> expected[] = {{"Databases", "*.DBF"},
                                                              {"Programs", "*.EXE,*.COM"},
                                                              {"DLL modules", "*.DLL,*.OCX,*.VBX"},
                                                              {"Documents", "*.DOC,*.TXT,*.WPD"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PredefinedMasks()[i].Caption, expected[i].first);
        EXPECT_EQ(PredefinedMasks()[i].Mask, expected[i].second);
    }
    for (const auto &[mask, filters] :
         {std::pair{"", false}, std::pair{"*", false}, std::pair{"*.*", false},
          std::pair{"*.EXE,*.COM", true}, std::pair{"*.**", true}, std::pair{"A*", true}}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(MaskFilters(QString::fromLatin1(mask)), filters);
    }
    // A mask is trimmed before it is tested for being empty, so two blanks end up as "*.*" just as
    // no text does, and " *.DBF " loses its blanks.
    EXPECT_EQ(EffectiveMask(""), "*.*");
    EXPECT_EQ(EffectiveMask("  "), "*.*");
    EXPECT_EQ(EffectiveMask(" *.DBF "), "*.DBF");
}

TEST(OpenFilesRules, SpaceUsedInBlocksOf4KBGroupedInThousands)
{
    // One block is 4096 bytes, so 245 blocks give 1,003,520. The last case is the largest 32-bit
    // count: its product needs 44 bits, so the multiplication has to be done in 64 bits.
    for (const auto &[blocks, text] :
         {std::pair{std::uint64_t(0), "0"}, std::pair{std::uint64_t(1), "4,096"},
          std::pair{std::uint64_t(3), "12,288"}, std::pair{std::uint64_t(245), "1,003,520"},
          std::pair{std::uint64_t(0xFFFFFFFF), "17,592,186,040,320"}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SpaceUsedText(blocks, u','), text);
    }
    // The separator is an argument, which keeps the expected text independent of the locale the
    // tests run under.
    EXPECT_EQ(SpaceUsedText(3, u'.'), "12.288");
}

TEST(OpenFilesRules, PathsSplitForTheEntryInformation)
{
    // The cut falls after the last backslash, or after the volume's colon when there is no
    // backslash. Dir keeps that separator, so Dir followed by Name gives the path again. An empty
    // path gives two empty parts.
    for (const auto &[path, dir, name] :
         {std::tuple{"SYS:PUBLIC\\LOGIN.EXE", "SYS:PUBLIC\\", "LOGIN.EXE"},
          std::tuple{"SYS:ROOT.TXT", "SYS:", "ROOT.TXT"},
          std::tuple{"DATA:A\\B\\Budget 2026.xlsx", "DATA:A\\B\\", "Budget 2026.xlsx"},
          std::tuple{"", "", ""}}) {
        SCOPED_TRACE(path);
        const TFilePathParts parts = SplitFilePath(QString::fromLatin1(path));
        EXPECT_EQ(parts.Dir, dir);
        EXPECT_EQ(parts.Name, name);
    }
}

TEST(OpenFilesRules, TargetsAndTheirTextsPerKindOfNode)
{
    // The blanks at both ends belong to the line. The target and both texts are compared with them
    // in place, so trimming anywhere on the way fails the connection case.
    const QString connection = QStringLiteral("  7: BOB.ORVEK (Read)  - ");
    struct Case
    {
        // A node kind from nw, or -1 for the placeholder node.
        int kind;
        QString text, path;
        // An empty target means that the node offers nothing to clear; its question and comment
        // are then not compared.
        QString target, question, comment;
    };
    const Case cases[] = {
        // A file of the flat list: its text is its path.
        {nw::tkFile, "SYS:PUBLIC\\LOGIN.EXE", "SYS:PUBLIC\\LOGIN.EXE", "SYS:PUBLIC\\LOGIN.EXE",
         "Do you want to clear all connections locking the file:\rSYS:PUBLIC\\LOGIN.EXE",
         "All connections locking file:\rSYS:PUBLIC\\LOGIN.EXE"},
        // A file grouped by directory names its directory and its name, never the bare name.
        {nw::tkFile, "LOGIN.EXE", "SYS:PUBLIC\\LOGIN.EXE", "SYS:PUBLIC\\LOGIN.EXE",
         "Do you want to clear all connections locking the file:\rSYS:PUBLIC\\LOGIN.EXE",
         "All connections locking file:\rSYS:PUBLIC\\LOGIN.EXE"},
        {nw::tkFile, "ROOT.TXT", "SYS:ROOT.TXT", "SYS:ROOT.TXT",
         "Do you want to clear all connections locking the file:\rSYS:ROOT.TXT",
         "All connections locking file:\rSYS:ROOT.TXT"},
        // A connection names its own line.
        {nw::tkConnection, connection, "SYS:PUBLIC\\LOGIN.EXE\\" + connection, connection,
         "Do you want to clear connection:\r" + connection, "Connection:\r" + connection},
        // A directory and the placeholder name nothing to clear or to message.
        {nw::tkDirectory, "SYS:PUBLIC", "SYS:PUBLIC", "", "", ""},
        {-1, "!", "SYS:PUBLIC\\!", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TOpenFileTarget target = OpenFileTarget(c.kind, c.text, c.path);
        EXPECT_EQ(target.Text, c.target);
        // The check by kind alone must agree with the target actually built, for every case, or a
        // command could be offered on a node that yields no target.
        EXPECT_EQ(IsOpenFileTargetKind(c.kind), !c.target.isEmpty());
        if (target.Text.isEmpty())
            continue;
        EXPECT_EQ(target.Kind, c.kind);
        EXPECT_EQ(ClearQuestion(target), c.question);
        EXPECT_EQ(MessageComment(target), c.comment);
    }
}

TEST(OpenFilesRules, TheLowerPanelShowsTheFileOfTheNode)
{
    // A file node is answered from its own path. A connection's path ends in the connection's
    // line, so its file comes from the third argument instead. A directory has no file to show and
    // gives an empty text.
    EXPECT_EQ(LowerPanelFile(nw::tkFile, "SYS:PUBLIC\\LOGIN.EXE", ""), "SYS:PUBLIC\\LOGIN.EXE");
    EXPECT_EQ(LowerPanelFile(nw::tkConnection, "SYS:PUBLIC\\LOGIN.EXE\\  7: BOB",
                             "SYS:PUBLIC\\LOGIN.EXE"),
              "SYS:PUBLIC\\LOGIN.EXE");
    EXPECT_EQ(LowerPanelFile(nw::tkDirectory, "SYS:PUBLIC", ""), "");
}

TEST(OpenFilesRules, FindOpensTheDirectoryOfTheFirstMatchingPath)
{
    // The order matters, since the first match wins. The search covers the whole path, so "SHARED"
    // is found in a directory name. The result drops the backslash before the file name but keeps
    // a volume's colon: "ROOT" gives "SYS:". No match gives an empty text.
    const QStringList paths{"DATA:SHARED\\BUDGET.DBF", "SYS:PUBLIC\\LOGIN.EXE",
                            "SYS:PUBLIC\\NLIST.EXE", "SYS:ROOT.TXT"};
    for (const auto &[search, dir] :
         {std::pair{"LOGIN", "SYS:PUBLIC"}, std::pair{".EXE", "SYS:PUBLIC"},
          std::pair{"ROOT", "SYS:"}, std::pair{"SHARED", "DATA:SHARED"},
          std::pair{"NOWHERE", ""}}) {
        SCOPED_TRACE(search);
        EXPECT_EQ(FindGroupedDirectory(paths, QString::fromLatin1(search)), dir);
    }
    // The search text comes upper-cased; the paths are compared upper-cased.
    EXPECT_EQ(FindGroupedDirectory({"DATA:Shared\\Budget 2026.xlsx"}, "BUDGET"), "DATA:Shared");
    // The five leading blanks are part of the header text.
    EXPECT_EQ(OpenedFilesHeader(12), "     Opened files (12)");
}

} // namespace
