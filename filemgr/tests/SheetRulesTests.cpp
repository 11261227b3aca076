/*
 * Checks the rules behind the attribute boxes, space figures and captions of the property sheets,
 * with no window or server involved. A panel is filled by Show for the first entry and Merge for
 * further ones, boxes are ticked by setting their state, and Read turns an entry's old attribute
 * word into the new one. UpdateEnabled has to run again after a change before Enabled reflects it.
 * The other tests feed tables of inputs to plain functions; one of them changes the process-wide
 * default locale and has to put it back.
 */
#include "filemgr/SheetRules.h"
#include "nwclient/Entries.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

std::uint32_t Bits(std::initializer_list<std::uint32_t> List)
{
    std::uint32_t word = 0;
    for (const std::uint32_t bit : List)
        word |= bit;
    return word;
}

} // namespace

TEST(SheetRules, SeveralFilesGrayTheBoxesTheyDisagreeOnAndAGrayedBoxKeepsEachFilesBit)
{
    // Three files, one of them hidden; all three read-only.
    const std::uint32_t files[] = {nwc::FA_READ_ONLY, nwc::FA_READ_ONLY | nwc::FA_HIDDEN,
                                   nwc::FA_READ_ONLY};
    // Merge has to remember a disagreement: the first file lacks the hidden bit, the second has
    // it, and the third, lacking it again, must not turn the grayed box back to clear.
    TAttrPanel panel = TAttrPanel::FilePanel();
    panel.Show(files[0]);
    panel.Merge(files[1]);
    panel.Merge(files[2]);
    EXPECT_EQ(panel.State(nwc::FA_HIDDEN), TBoxState::Grayed);
    EXPECT_EQ(panel.State(nwc::FA_READ_ONLY), TBoxState::Ticked);
    EXPECT_EQ(panel.State(nwc::FA_ARCHIVE), TBoxState::Clear);

    // "Archive Needed" ticked: every file gets it, each keeps its own hidden bit.
    panel.Box(nwc::FA_ARCHIVE)->State = TBoxState::Ticked;
    // No input has the rename or delete inhibit bit, yet each expected word does: a ticked
    // read-only box brings both along, here without a call to ReadOnlyClicked.
    const struct
    {
        std::uint32_t before, after;
    } cases[] = {
        {files[0], Bits({nwc::FA_READ_ONLY, nwc::FA_ARCHIVE, nwc::FA_RENAME_INHIBIT,
                         nwc::FA_DELETE_INHIBIT})},
        {files[1], Bits({nwc::FA_READ_ONLY, nwc::FA_HIDDEN, nwc::FA_ARCHIVE, nwc::FA_RENAME_INHIBIT,
                         nwc::FA_DELETE_INHIBIT})},
        // Bits without a box pass through.
        {files[0] | nwc::FA_COMPRESSED,
         Bits({nwc::FA_READ_ONLY, nwc::FA_ARCHIVE, nwc::FA_RENAME_INHIBIT, nwc::FA_DELETE_INHIBIT,
               nwc::FA_COMPRESSED})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(panel.Read(c.before), c.after) << std::hex << c.before;
    // One panel is read once per file, so Read must leave a grayed box grayed. Settling it on the
    // first file would hand that file's hidden bit to the next.
    EXPECT_EQ(panel.State(nwc::FA_HIDDEN), TBoxState::Grayed);
}

TEST(SheetRules, ReadOnlyAndDontCompressForceTheirNeighboursOnBothSheets)
{
    for (TAttrPanel panel : {TAttrPanel::DirPanel(), TAttrPanel::FilePanel()}) {
        SCOPED_TRACE(panel.IsFilePanel() ? "file" : "directory");
        panel.Show(nwc::FA_IMMEDIATE_COMPRESS);
        // The volume has to offer compression here. Without it the compression boxes would be off
        // for want of the feature, and the lock checked further down would prove nothing.
        panel.UpdateEnabled(VolCompression, false);
        EXPECT_TRUE(panel.Enabled(nwc::FA_RENAME_INHIBIT));
        EXPECT_TRUE(panel.Enabled(nwc::FA_IMMEDIATE_COMPRESS));

        // A click on "Read-only" ticks and locks its two neighbours; all three are written.
        panel.Box(nwc::FA_READ_ONLY)->State = TBoxState::Ticked;
        // Setting State directly is not a click, so the click's effect on the neighbours has to be
        // asked for separately.
        panel.ReadOnlyClicked();
        // A click on "Don't Compress" clears and locks "Immediate Compression".
        panel.Box(nwc::FA_DONT_COMPRESS)->State = TBoxState::Ticked;
        // The old word carries the immediate compression bit and the result must not, so Read
        // clears it even before UpdateEnabled has run.
        const std::uint32_t word = panel.Read(nwc::FA_IMMEDIATE_COMPRESS);
        panel.UpdateEnabled(VolCompression, false);
        EXPECT_EQ(word, Bits({nwc::FA_READ_ONLY, nwc::FA_RENAME_INHIBIT, nwc::FA_DELETE_INHIBIT,
                              nwc::FA_DONT_COMPRESS}));
        EXPECT_EQ(panel.State(nwc::FA_IMMEDIATE_COMPRESS), TBoxState::Clear);
        for (const std::uint32_t bit :
             {nwc::FA_RENAME_INHIBIT, nwc::FA_DELETE_INHIBIT, nwc::FA_IMMEDIATE_COMPRESS})
            EXPECT_FALSE(panel.Enabled(bit)) << std::hex << bit;

        // Clearing "Read-only" clears its neighbours and gives them back.
        panel.Box(nwc::FA_READ_ONLY)->State = TBoxState::Clear;
        panel.ReadOnlyClicked();
        // The word passed in holds both inhibit bits, so a zero here means they were removed and
        // not just left unset.
        EXPECT_EQ(panel.Read(word) & (nwc::FA_RENAME_INHIBIT | nwc::FA_DELETE_INHIBIT), 0u);
        panel.UpdateEnabled(VolCompression, false);
        EXPECT_TRUE(panel.Enabled(nwc::FA_DELETE_INHIBIT));
    }
}

TEST(SheetRules, TheVolumesFeaturesEnableTheirBoxes)
{
    // One row without features, one for each feature alone and one with all three, so a box tied
    // to the wrong feature shows up. Compression is the feature that drives two boxes.
    const struct
    {
        std::uint32_t features;
        bool migrate, suballocate, compress, immediate;
    } cases[] = {
        {0, false, false, false, false},
        {VolSuballocation, false, true, false, false},
        {VolCompression, false, false, true, true},
        {VolMigration, true, false, false, false},
        {VolSuballocation | VolCompression | VolMigration, true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.features);
        TAttrPanel file = TAttrPanel::FilePanel();
        TAttrPanel dir = TAttrPanel::DirPanel();
        file.UpdateEnabled(c.features, false);
        dir.UpdateEnabled(c.features, false);
        EXPECT_EQ(file.Enabled(nwc::FA_DONT_MIGRATE), c.migrate);
        EXPECT_EQ(file.Enabled(nwc::FA_DONT_SUBALLOCATE), c.suballocate);
        EXPECT_EQ(file.Enabled(nwc::FA_DONT_COMPRESS), c.compress);
        EXPECT_EQ(file.Enabled(nwc::FA_IMMEDIATE_COMPRESS), c.immediate);
        EXPECT_EQ(dir.Enabled(nwc::FA_DONT_MIGRATE), c.migrate);
        EXPECT_EQ(dir.Enabled(nwc::FA_DONT_COMPRESS), c.compress);
        EXPECT_EQ(dir.Enabled(nwc::FA_IMMEDIATE_COMPRESS), c.immediate);
        // The directory panel has no suballocation box. Box answers null for it, so callers have
        // to check before using the result.
        EXPECT_EQ(dir.Box(nwc::FA_DONT_SUBALLOCATE), nullptr);
    }
    // Before any volume is read, the right column but "Don't Compress" is off.
    const TAttrPanel fresh = TAttrPanel::FilePanel();
    EXPECT_FALSE(fresh.Enabled(nwc::FA_EXECUTE_ONLY));
    EXPECT_FALSE(fresh.Enabled(nwc::FA_DONT_MIGRATE));
    EXPECT_TRUE(fresh.Enabled(nwc::FA_DONT_COMPRESS));
}

TEST(SheetRules, ExecuteOnlyOnlyForProgramsThatAreNotExecuteOnlyYet)
{
    // The extension after the last dot decides, whatever its case: "format.com" passes,
    // "A.EXE.TXT" does not, and "EXE" without a dot has no extension at all.
    const struct
    {
        const char *dosName;
        bool allowed;
    } names[] = {{"LOGIN.EXE", true}, {"format.com", true}, {"NOTES", false},
                 {"EXE", false},      {"A.EXE.TXT", false}, {"", false}};
    for (const auto &n : names)
        EXPECT_EQ(ExecuteOnlyAllowed(QString::fromLatin1(n.dosName)), n.allowed) << n.dosName;

    TAttrPanel panel = TAttrPanel::FilePanel();
    panel.Show(0);
    panel.UpdateEnabled(0, true);
    EXPECT_TRUE(panel.Enabled(nwc::FA_EXECUTE_ONLY));
    // The same permission is passed again, but the bit is now already set in the entry, and that
    // alone turns the box off.
    panel.Show(nwc::FA_EXECUTE_ONLY);
    panel.UpdateEnabled(0, true);
    EXPECT_FALSE(panel.Enabled(nwc::FA_EXECUTE_ONLY));
}

TEST(SheetRules, SpaceTextsAndTheBlocksAMaximumSpaceWrites)
{
    // Limits and usage count 4 KB blocks while the texts are in KB: 256 blocks give 1024, and with
    // 3 in use (256 - 3) * 4 = 1012 remain. A limit of 0 means none; 0xFFFFFFFF, which is -1 when
    // signed, means no space at all.
    const struct
    {
        std::uint32_t limit, inUse;
        const char *max, *available;
    } texts[] = {
        {0, 0, "No limits", "No limits"}, {0, 40, "No limits", "No limits"},
        {256, 0, "1024", "1024"},         {256, 3, "1024", "1012"},
        {256, 300, "1024", "0"}, // more in use than the limit leaves: nothing, never negative
        {0xFFFFFFFF, 5, "0", "0"},
    };
    for (const auto &t : texts) {
        const TSpaceTexts shown = SpaceTexts(t.limit, t.inUse);
        EXPECT_EQ(shown.Max, QLatin1String(t.max)) << t.limit << " " << t.inUse;
        EXPECT_EQ(shown.Available, QLatin1String(t.available)) << t.limit << " " << t.inUse;
    }

    // Positive sizes round up to whole 4 KB blocks, so 5 KB needs 2. Zero and negative values pass
    // through undivided: -7 stays -7.
    const struct
    {
        std::int64_t kb;
        std::int32_t blocks;
    } writes[] = {{1, 1}, {4, 1}, {5, 2}, {8, 2}, {1024, 256}, {0, 0}, {-1, -1}, {-7, -7}};
    for (const auto &w : writes)
        EXPECT_EQ(MaxSpaceToBlocks(w.kb), w.blocks) << w.kb;

    EXPECT_EQ(MaxSpaceDialogValue(NoLimitsText), 0);
    EXPECT_EQ(MaxSpaceDialogValue(QStringLiteral("1024")), 1024);
    EXPECT_EQ(MaxSpaceStep(4), 4);
    EXPECT_EQ(MaxSpaceStep(64), 64);
    EXPECT_EQ(MaxSpaceStep(0), 1);
}

TEST(SheetRules, StatusAndSelectionTexts)
{
    EXPECT_EQ(FileStatusText(0), QString());
    EXPECT_EQ(FileStatusText(nwc::FA_MIGRATED | nwc::FA_COMPRESSED | 0x20000000),
              "Compressed, Can't Compress, Migrated");
    EXPECT_EQ(FileStatusText(nwc::FA_MIGRATED), "Migrated");

    // A default-constructed QLocale takes the current default, which is restored below. The checks
    // in between are EXPECTs, so a failure does not skip the restoring.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 12388 bytes are 12 * 1024 + 100 and show as 12 KB. The comma in the next text comes from the
    // US locale set above.
    EXPECT_EQ(SelectionSummary(3, 12388), " Selected: 3  (12 KB)");
    EXPECT_EQ(SelectionSummary(2, 5.0 * 1024 * 1024), " Selected: 2  (5,120 KB)");
    QLocale::setDefault(saved);

    EXPECT_EQ(DateCaption(TDateKind::Creation), "Creation date:");
    EXPECT_EQ(DateCaption(TDateKind::Modification), "Modification date:");
    EXPECT_EQ(DateCaption(TDateKind::Archive), "Last archived:");
    EXPECT_EQ(DateCaption(TDateKind::LastAccess), "Last accessed:");
}
