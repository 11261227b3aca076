// The Volume sheet's rules: KB and blocks on each way in, a row's texts, the change dialog's
// arithmetic, the scan's entries and the figures of the information view.
#include "filemgr/VolumeRules.h"

#include <gtest/gtest.h>

using namespace filemgr;

namespace {

// A typed value is divided by the 4 KB of a block and rounded down, so 1001 KB gives 250 blocks.
// From 1 to 3 KB the result is raised to one block, so that a small limit does not turn into 0. A
// negative value gives no result at all, which is not the same as a limit of 0.
TEST(VolumeRulesBlocks, TypedKBInPlaceAndInTheAddDialog)
{
    const struct
    {
        qint64 kb;
        std::optional<std::uint32_t> blocks;
    } cases[] = {{0, 0u}, {1, 1u}, {3, 1u}, {4, 1u}, {5, 1u}, {8, 2u}, {1001, 250u}, {-4, {}}};
    for (const auto &c : cases)
        EXPECT_EQ(TypedKBToBlocks(c.kb), c.blocks) << c.kb;
}

// Unlike a typed value, a computed one may round to nothing: 1 KB is 0.25 block and becomes 0.
// Halves go to the even neighbour, so 6 KB (1.5) gives 2, 10 KB (2.5) also gives 2, and 14 KB
// (3.5) gives 4. Below zero the result is 0.
TEST(VolumeRulesBlocks, ComputedKBInTheChangeDialogGoToTheNearestHalvesToEven)
{
    const struct
    {
        double kb;
        std::uint32_t blocks;
    } cases[] = {{1, 0}, {2, 0}, {6, 2}, {10, 2}, {14, 4}, {7, 2}, {0, 0}, {-8, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ComputedKBToBlocks(c.kb), c.blocks) << c.kb;
}

TEST(VolumeRulesBlocks, APoolOfThousandKBForThreeUsers)
{
    // Rounding down happens twice: 1000 / 3 is 333 KB, and 333 / 4 is 83 blocks, shown as 332K.
    // With no users the share is 0 instead of a division by zero, and Set gives everyone the full
    // value whatever their number.
    const qint64 kb = AddedKB(TAddRestrOp::Pool, 1000, 3);
    EXPECT_EQ(kb, 333);
    EXPECT_EQ(TypedKBToBlocks(kb), 83u);
    EXPECT_EQ(BlocksText(83), QStringLiteral("332K"));
    EXPECT_EQ(AddedKB(TAddRestrOp::Pool, 1000, 0), 0);
    EXPECT_EQ(AddedKB(TAddRestrOp::Set, 1000, 3), 1000);
}

TEST(VolumeRulesRow, TextsOfARow)
{
    // Volume: 400 KB free and 100 KB salvageable, room for 125 blocks.
    const struct
    {
        const char *name;
        // Optional, because a read that failed must be told from a limit of 0 blocks: the first
        // shows as "0", the second as "0K".
        std::optional<std::uint32_t> restriction;
        std::uint32_t inUse;
        const char *limit, *used, *available;
    } cases[] = {
        {"read failed", std::nullopt, 5, "0", "0", "0"},
        {"within room", 50, 10, "200K", "40K", "160K"},
        {"limit at use", 10, 10, "40K", "40K", "0"},
        {"over limit", 10, 20, "40K", "80K", "0"},
        {"limit beyond room", 1000, 10, "4000K", "40K", "500K"},
        // The user's own blocks are not part of the room: what is free stays available.
        {"use beyond room", 1000, 200, "4000K", "800K", "500K"},
        {"use at bound", 1000, ListingBound, "4000K", "0", "0"},
        {"no restriction", 0, 0, "0K", "0K", "0"},
    };
    for (const auto &c : cases) {
        // Available is the limit less the use, cut to the room of 500 KB and not below zero. With
        // 50 and 10 blocks that is 160K; with 1000 and 10 it would be 3960K and is cut to 500K. A
        // use at the listing bound is no real figure, so both use and available show "0".
        const TRestrRowTexts t = RestrictionRowTexts(c.restriction, c.inUse, 400, 100);
        EXPECT_EQ(t.Limit, QString::fromLatin1(c.limit)) << c.name;
        EXPECT_EQ(t.InUse, QString::fromLatin1(c.used)) << c.name;
        EXPECT_EQ(t.Available, QString::fromLatin1(c.available)) << c.name;
    }
}

TEST(VolumeRulesRow, EditorValueAndSortNumbers)
{
    // The editor takes a limit's text back as KB. "No Limit" opens it at 0, while a text that is
    // not a limit gives no value.
    EXPECT_EQ(EditorValueOfLimit("332K"), 332);
    EXPECT_EQ(EditorValueOfLimit("No Limit"), 0);
    EXPECT_EQ(EditorValueOfLimit("abc"), std::nullopt);
    EXPECT_EQ(TextNumber("1,024K"), 1024);
    EXPECT_EQ(TextNumber("K"), 0);
    // The first argument is the column. In the value columns 8K comes before 12K, which plain text
    // order would reverse, and a text without a number counts as 0. In the name column the case of
    // letters still decides between otherwise equal names.
    EXPECT_LT(CompareRestrictionTexts(1, "8K", "12K"), 0);
    EXPECT_GT(CompareRestrictionTexts(0, "bob", "Bob"), 0);
    EXPECT_EQ(CompareRestrictionTexts(2, "0", "x"), 0);
}

TEST(VolumeRulesScan, ListedIdsAreSwappedBackAndNoLimitRowsLeftOut)
{
    // The listing has the ids with their bytes reversed, so 0x04030201 stands for 0x01020304. A
    // value at the listing bound or above is left out, and one just below it stays.
    const QList<nwc::VolumeRestriction> entries{{0x04030201, 10},
                                                {0x0D0C0B0A, ListingBound},
                                                {0x08070605, ListingBound - 1},
                                                {0x44332211, nwc::NoRestriction4}};
    EXPECT_EQ(ListedRestrictionIds(entries), (QList<nwc::ObjectId>{0x01020304, 0x05060708}));
    EXPECT_EQ(IdText(0x0102ABCD), QStringLiteral("$0102ABCD"));
    EXPECT_EQ(IdFromText("$0102ABCD"), 0x0102ABCDu);
    // The dollar sign is required, so bare digits are not taken for an id.
    EXPECT_EQ(IdFromText("0102ABCD"), std::nullopt);
}

TEST(VolumeRulesChange, UnitsAndOperations)
{
    // A percentage needs a present limit to refer to, which Increase and Decrease have; Set and
    // Pool do not start from one.
    EXPECT_TRUE(UnitsAllowed(TChangeRestrOp::Increase, TRestrUnits::Percent));
    EXPECT_TRUE(UnitsAllowed(TChangeRestrOp::Decrease, TRestrUnits::Percent));
    EXPECT_FALSE(UnitsAllowed(TChangeRestrOp::Set, TRestrUnits::Percent));
    EXPECT_FALSE(UnitsAllowed(TChangeRestrOp::Pool, TRestrUnits::Percent));
    EXPECT_TRUE(UnitsAllowed(TChangeRestrOp::Set, TRestrUnits::MB));

    const struct
    {
        TChangeRestrOp op;
        TRestrUnits units;
        // The current limit is in KB whatever the chosen units. The number of selected users
        // matters for Pool, which divides by it.
        double value, current;
        int selected;
        std::uint32_t blocks;
    } cases[] = {
        {TChangeRestrOp::Set, TRestrUnits::KB, 1, 400, 1, 0},
        {TChangeRestrOp::Set, TRestrUnits::MB, 1, 400, 1, 256},
        {TChangeRestrOp::Increase, TRestrUnits::MB, 0.5, 400, 1, 228},
        {TChangeRestrOp::Increase, TRestrUnits::Percent, 50, 400, 1, 150},
        {TChangeRestrOp::Decrease, TRestrUnits::Percent, 25, 400, 1, 75},
        {TChangeRestrOp::Decrease, TRestrUnits::KB, 1000, 400, 1, 0}, // below 0 becomes 0
        {TChangeRestrOp::Pool, TRestrUnits::KB, 1000, 400, 4, 62},    // 250 KB: 62.5 to even
        {TChangeRestrOp::Pool, TRestrUnits::MB, 3, 0, 3, 256},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangedBlocks(c.op, c.units, c.value, c.current, c.selected), c.blocks)
            << int(c.op) << " " << int(c.units) << " " << c.value;
}

nw::TVolInfo ExtendedVolume()
{
    // Free, purgeable, compressed, reserved and used KB add up exactly to the total of 1048576, so
    // the five slices of the capacity pie fill it.
    nw::TVolInfo i;
    i.Extended = true;
    i.TotalKB = 1048576;
    i.FreeKB = 524288;
    i.PurgeableKB = 1024;
    i.CompressedKB = 2048;
    i.PrecompressedKB = 8192;
    i.ReservedKB = 4096;
    i.UsedKB = 517120;
    i.BlockSizeKB = 4;
    i.TotalDirEntries = 1000;
    i.FreeDirEntries = 990;
    i.DataFiles = 7;
    i.CompressedFiles = 2;
    i.ErasedFiles = 3;
    i.NonCompressibleFiles = 4;
    i.MigratedFiles = 1;
    i.StatusFlags = 0x80000003;
    i.NameSpaces = 0x11;
    i.VolumeNumber = 2;
    i.OwnerName = QStringLiteral("CN=FS1_DATA.O=ORVEK");
    return i;
}

TEST(VolumeRulesFigures, DerivedValuesOfAnExtendedVolume)
{
    const TVolFigures f = DeriveVolumeFigures("DATA", ExtendedVolume());
    EXPECT_EQ(f.Header, QStringLiteral("Information about DATA"));
    EXPECT_EQ(f.Total, QStringLiteral("1,048,576 KB"));
    // Purgeable space counts as available: 524288 + 1024. Used is the rest of the total, so it
    // includes the compressed and reserved space and is larger than UsedKB.
    EXPECT_EQ(f.Available, QStringLiteral("525,312 KB"));
    EXPECT_EQ(f.Used, QStringLiteral("523,264 KB"));
    EXPECT_EQ(f.EntriesUsed, QStringLiteral("10"));
    // Non-compressible files are counted among the others already.
    EXPECT_EQ(f.FilesTotal, QStringLiteral("13"));
    // The share saved by compression: (8192 - 2048) / 8192.
    EXPECT_EQ(f.AverageRatio, QStringLiteral("75 %"));
    EXPECT_EQ(f.VolumeRatio, QStringLiteral("0 %")); // 2048 / 525312: 0.4 %
    EXPECT_EQ(f.Features, (QList<bool>{false, true, false, true, false, true}));
    // Positions follow the bits of the mask: 0x11 has bits 0 and 4 set.
    EXPECT_EQ(f.NameSpaces, (QList<bool>{true, false, false, false, true, false}));
    EXPECT_EQ(f.CapacityPie.size(), 5);
    EXPECT_EQ(f.FilesPie.size(), 3);
}

TEST(VolumeRulesFigures, ZeroDenominatorsEmptySlicesAndBasicFigures)
{
    nw::TVolInfo i = ExtendedVolume();
    // The average ratio divides by this figure, so zero has to give "0 %" and not a division by
    // zero.
    i.PrecompressedKB = 0;
    i.CompressedKB = 0;
    i.CompressedFiles = 0;
    i.ErasedFiles = 0;
    i.PurgeableKB = 0;
    TVolFigures f = DeriveVolumeFigures("DATA", i);
    EXPECT_EQ(f.AverageRatio, QStringLiteral("0 %"));
    EXPECT_EQ(f.VolumeRatio, QStringLiteral("0 %"));
    QStringList labels;
    for (const TPieSlice &s : f.CapacityPie)
        labels << s.Label;
    // Slices of zero size are left out, so the pie gets no labels without an area.
    EXPECT_EQ(labels, (QStringList{"Free", "Used", "Reserved"}));
    EXPECT_EQ(f.FilesPie.size(), 1);

    // The file counts and status flags are still filled in here. Without the extended mark they
    // are not used: the texts stay empty rather than showing 0, and no feature is ticked.
    i.Extended = false;
    f = DeriveVolumeFigures("DATA", i);
    EXPECT_TRUE(f.FilesPie.isEmpty());
    EXPECT_TRUE(f.FilesTotal.isEmpty());
    EXPECT_EQ(f.Features, QList<bool>(6, false));
}

} // namespace
