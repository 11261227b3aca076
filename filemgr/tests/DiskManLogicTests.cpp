/*
 * Checks the disk manager page's decisions as plain functions, passing in values and comparing the
 * results, so no window or server is needed. Typed paths, command states, the info line and the
 * splitter arithmetic each have a test of their own. The cases sit on the edges of each rule,
 * where a changed comparison or rounding would show first. The tests share no fixture, but the
 * info line test changes the process-wide default locale and must put it back.
 */
#include "filemgr/DiskManLogic.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

TEST(DiskManLogic, TypedPathsResolveAgainstTheCurrentDirectory)
{
    // A single leading backslash restarts at the current volume, while a double one, or text with
    // its own volume, replaces the current directory entirely.
    const struct
    {
        const char *current, *text, *expected;
    } cases[] = {
        {"SYS:PUBLIC", "\\ETC", "SYS:ETC"},
        {"SYS:PUBLIC", "..", "SYS:"}, // the volume keeps its colon
        {"SYS:PUBLIC", "..\\DOC", "SYS:DOC"},
        {"SYS:PUBLIC", "A\\B", "SYS:PUBLIC\\A\\B"},
        {"SYS:PUBLIC\\A\\B", "..\\..", "SYS:PUBLIC"},
        {"SYS:PUBLIC\\A", "..\\..\\..", "SYS:"},    // no higher than the volume
        {"SYS:PUBLIC\\A", "..\\\\X", "SYS:PUBLIC"}, // an empty component ends the walk
        {"SYS:PUBLIC\\A", "B\\..\\C", "SYS:PUBLIC\\A\\C"},
        {"SYS:", "ETC", "SYS:ETC"},
        {"SYS:", "\\ETC", "SYS:ETC"},
        {"SYS:PUBLIC", "\\\\SRV\\X", "\\\\SRV\\X"},
        {"SYS:PUBLIC", "DATA:X", "DATA:X"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolvePath(c.current, c.text), QByteArray(c.expected))
            << c.current << " + " << c.text;
}

TEST(DiskManLogic, CommandsFollowTheSelection)
{
    TDiskManCommandInputs in;
    TDiskManCommands none;
    EXPECT_EQ(UpdateCommands(in), none);

    // A directory node with one file selected on a 4.11 server, deleted files listed.
    in = {.DeletedSelected = false,
          .DeletedAny = true,
          .IsNW402 = true,
          .NodeSelected = true,
          .NodeIsVolume = false,
          .FilesSelected = 1};
    TDiskManCommands one = UpdateCommands(in);
    // Members not named here keep their defaults, so the comparison also fails if a command
    // outside this list, such as Purge, is switched on.
    TDiskManCommands expected{.Erased = true,
                              .VolMount = true,
                              .VolDismount = true,
                              .DiskManMenu = true,
                              .DeleteDir = true,
                              .RenameDir = true,
                              .CreateDir = true,
                              .FileMenu = true,
                              .RenameFile = true,
                              .DeleteFile = true,
                              .CopyFile = true,
                              .MoveFile = true,
                              .AttrFile = true,
                              .ViewFile = true,
                              .QuickView = true,
                              .Edit = true,
                              .AddFileTrustee = true};
    EXPECT_EQ(one, expected);

    // Several files: the one-file commands go; a volume node cannot be renamed or deleted.
    in.FilesSelected = 3;
    in.NodeIsVolume = true;
    in.DeletedSelected = true;
    in.IsNW402 = false;
    // The inputs are reused, so DeletedAny and NodeSelected are still true from the case above.
    const TDiskManCommands many = UpdateCommands(in);
    EXPECT_TRUE(many.Purge && many.Salvage && many.Erased);
    EXPECT_FALSE(many.VolMount || many.VolDismount);
    EXPECT_FALSE(many.DeleteDir || many.RenameDir);
    EXPECT_TRUE(many.CreateDir && many.FileMenu && many.AttrFile && many.CopyFile);
    EXPECT_FALSE(many.ViewFile || many.QuickView || many.Edit || many.AddFileTrustee);

    // No node: the page's menu and its directory commands are off.
    in.NodeSelected = false;
    // Three files are still selected here, yet FileMenu must be off: a missing node outweighs the
    // file selection.
    const TDiskManCommands noNode = UpdateCommands(in);
    EXPECT_FALSE(noNode.DiskManMenu || noNode.CreateDir || noNode.DeleteDir || noNode.FileMenu);
}

TEST(DiskManLogic, TheInfoLineCountsFilesAndKilobytes)
{
    // The expected text groups kilobytes with commas, so the locale is pinned instead of taken
    // from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FilesInfoText(0, 0, 0, 0, false), " No files");
    // 1536 bytes are 1.5 KB and show as 2; one selected file adds no "Selected" part.
    EXPECT_EQ(FilesInfoText(3, 1536, 1, 1024, false), " Total files: 3  (2 KB)");
    // The 5000.0 makes the product a double; 5,242,880,000 would overflow a 32-bit int.
    EXPECT_EQ(FilesInfoText(100000, 5000.0 * 1024 * 1024, 2, 2048, false),
              " Total files: 100000  (5,120,000 KB)   Selected: 2  (2 KB)");
    // While a listing runs the selection's size is not known yet.
    EXPECT_EQ(FilesInfoText(4, 4096, 2, 2048, true),
              " Total files: 4  (4 KB)   Selected: 2  (0 KB)");
    QLocale::setDefault(QLocale::c());
}

TEST(DiskManLogic, PanelsAndSplittersKeepTheirLimits)
{
    EXPECT_EQ(TreePercent(200, 800), 25);
    EXPECT_EQ(TreePercent(201, 800), 25);
    EXPECT_EQ(TreePercent(205, 800), 26); // 25.625 rounds up
    // A page without width gives 0 instead of a division by zero.
    EXPECT_EQ(TreePercent(10, 0), 0);
    EXPECT_EQ(TreeWidth(25, 1000), 250);
    EXPECT_EQ(TreeWidth(33, 1001), 330); // 330.33
    EXPECT_EQ(PopUpTreeWidth(200), 250);
    EXPECT_EQ(PopUpTreeWidth(300), 300);
    // The upper part must keep more than 100 pixels.
    EXPECT_TRUE(InfoSplitterCanResize(400, 200, 499));  // 400 - 299 = 101
    // The lower part grows by 500 - 200 = 300, leaving 400 - 300 = 100, which is just refused.
    EXPECT_FALSE(InfoSplitterCanResize(400, 200, 500)); // 100 left
    EXPECT_FALSE(VSplitterCanResize(200, 100));
    EXPECT_TRUE(VSplitterCanResize(200, 101));
    // 60 is under the limit that refuses 100 above, but growing from 50 is still allowed.
    EXPECT_TRUE(VSplitterCanResize(50, 60)); // wider than before
    // Stored heights of 1 and 0 count as no usable height and give 257, while 180 is kept.
    EXPECT_EQ(InfoSplitterRestorePos(1), 257);
    EXPECT_EQ(InfoSplitterRestorePos(0), 257);
    EXPECT_EQ(InfoSplitterRestorePos(180), 180);
}

} // namespace
