/*
 * Turns a volume's raw numbers into display texts and pie slices, and converts space restrictions
 * between KB, blocks of 4 KB and text. The functions keep no state: each result depends on the
 * arguments and the constants in the header. Figures pass through GroupedNumber, while restriction
 * texts come from BlocksText and are read back by TextNumber or EditorValueOfLimit. Typed and
 * computed KB take separate ways to blocks because they round differently.
 */
#include "filemgr/VolumeRules.h"

#include <algorithm>
#include <cmath>

namespace filemgr {

namespace {

// The nearest whole number, halves to the even one.
double Nearest(double Value)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(Value);
}

QString KBText(double KB)
{
    return GroupedNumber(KB) + QStringLiteral(" KB");
}

QString PercentText(double Value)
{
    return QString::number(qint64(Nearest(Value))) + QStringLiteral(" %");
}

} // namespace

QString GroupedNumber(double Value)
{
    const qint64 n = qint64(Nearest(Value));
    QString digits = QString::number(n < 0 ? -n : n);
    // Works from the right so that earlier insertions do not shift later positions: 1234567 gets a
    // comma at 4, then at 1, giving 1,234,567. Stopping at 0 avoids a leading comma, and the sign
    // is kept out so that -123 does not become -,123.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? QStringLiteral("-") + digits : digits;
}

QStringList FeatureNames()
{
    return {QStringLiteral("Auditing"),  QStringLiteral("Compression"),
            QStringLiteral("Migration"), QStringLiteral("NSS"),
            QStringLiteral("Read-only"), QStringLiteral("Suballocation")};
}

QList<int> FeatureBits()
{
    // Must stay in step with FeatureNames, entry by entry, since the two lists are matched by
    // position only.
    return {3, 1, 2, 31, 4, 0};
}

QStringList NameSpaceNames()
{
    return {QStringLiteral("DOS"),  QStringLiteral("MAC"),  QStringLiteral("NFS"),
            QStringLiteral("FTAM"), QStringLiteral("LONG"), QStringLiteral("NAFS")};
}

TVolFigures DeriveVolumeFigures(const QString &VolumeName, const nw::TVolInfo &Info)
{
    TVolFigures f;
    f.Header = QStringLiteral("Information about %1").arg(VolumeName);
    f.Total = KBText(Info.TotalKB);
    f.Free = KBText(Info.FreeKB);
    f.Salvageable = KBText(Info.PurgeableKB);
    f.Available = KBText(Info.FreeKB + Info.PurgeableKB);
    f.Uncompressed = KBText(Info.UsedKB);
    f.Reserved = KBText(Info.ReservedKB);
    f.Used = KBText(Info.UsedKB + Info.CompressedKB + Info.ReservedKB);
    f.BlockSize = KBText(Info.BlockSizeKB);
    f.VolumeNumber = QString::number(Info.VolumeNumber);

    // Free is added even at zero, so the capacity pie always has a first slice; the others go
    // through the helper below, which drops values that are not positive.
    f.CapacityPie.append({QStringLiteral("Free"), Info.FreeKB / 1024});
    const auto slice = [](QList<TPieSlice> &Pie, const QString &Label, double Value) {
        if (Value > 0)
            Pie.append({Label, Value});
    };
    slice(f.CapacityPie, QStringLiteral("Used"), Info.UsedKB / 1024);
    slice(f.CapacityPie, QStringLiteral("Compressed"), Info.CompressedKB / 1024);
    slice(f.CapacityPie, QStringLiteral("Reserved"), Info.ReservedKB / 1024);
    slice(f.CapacityPie, QStringLiteral("Salvageable"), Info.PurgeableKB / 1024);

    const std::int32_t usedEntries = Info.TotalDirEntries - Info.FreeDirEntries;
    f.EntriesTotal = GroupedNumber(Info.TotalDirEntries);
    f.EntriesAvailable = GroupedNumber(Info.FreeDirEntries);
    f.EntriesUsed = GroupedNumber(usedEntries);
    slice(f.EntriesPie, QStringLiteral("Available"), Info.FreeDirEntries);
    slice(f.EntriesPie, QStringLiteral("Used"), usedEntries);

    f.Extended = Info.Extended;
    // Without extended figures the texts set in this block stay empty and the files pie has no
    // slices.
    if (Info.Extended) {
        f.Compressed = KBText(Info.CompressedKB);
        f.OwnerName = Info.OwnerName;
        f.FilesUncompressed = GroupedNumber(Info.DataFiles);
        f.FilesCompressed = GroupedNumber(Info.CompressedFiles);
        f.FilesErased = GroupedNumber(Info.ErasedFiles);
        f.FilesNonCompressible = GroupedNumber(Info.NonCompressibleFiles);
        f.FilesMigrated = GroupedNumber(Info.MigratedFiles);
        // Files that cannot be compressed are among the others already.
        f.FilesTotal = GroupedNumber(double(Info.DataFiles) + Info.ErasedFiles +
                                     Info.MigratedFiles + Info.CompressedFiles);
        f.FilesPie.append({QStringLiteral("Uncompressed"), double(Info.DataFiles)});
        slice(f.FilesPie, QStringLiteral("Compressed"), Info.CompressedFiles);
        slice(f.FilesPie, QStringLiteral("Erased"), Info.ErasedFiles);
        // Guards the division below. With 300 KB compressed from 1000 KB and 2000 KB used, the
        // average ratio is 100 - 30 = 70 %, and the volume ratio is 300 / 3000 = 10 %.
        if (Info.PrecompressedKB != 0) {
            f.AverageRatio =
                PercentText(100 - Nearest(Info.CompressedKB / Info.PrecompressedKB * 100));
            f.VolumeRatio =
                PercentText(Info.CompressedKB / (Info.UsedKB + Info.PrecompressedKB) * 100);
        } else {
            f.AverageRatio = f.VolumeRatio = QStringLiteral("0 %");
        }
    }
    // Every feature gets an entry, false when the figures are not extended, so the list keeps its
    // length and order. The shifted 1 is unsigned because NSS uses bit 31.
    for (const int bit : FeatureBits())
        f.Features.append(Info.Extended && (Info.StatusFlags & (std::uint32_t(1) << bit)) != 0);
    for (int ns = 0; ns < 6; ++ns)
        f.NameSpaces.append((Info.NameSpaces & (1u << ns)) != 0);
    return f;
}

std::optional<std::uint32_t> TypedKBToBlocks(qint64 KB)
{
    if (KB < 0)
        return std::nullopt;
    // Rounds down, unlike ComputedKBToBlocks: 11 KB typed gives 2 blocks, where 11 KB computed
    // gives 3.
    if (KB >= 4)
        return std::uint32_t(KB / 4);
    return KB == 0 ? 0u : 1u;
}

std::uint32_t ComputedKBToBlocks(double KB)
{
    // The clamp comes before the cast because converting a double outside the 32-bit range is
    // undefined; negative amounts become 0.
    return std::uint32_t(std::clamp(Nearest(KB / 4), 0.0, 4294967295.0));
}

QString BlocksText(std::uint64_t Blocks)
{
    // The product is taken in 64 bits, so even the largest 32-bit block count does not wrap.
    return QString::number(Blocks * 4) + u'K';
}

qint64 TextNumber(const QString &Text)
{
    QString digits;
    // Separators, units and a minus sign are all dropped, so "1,234 KB" gives 1234 and "No Limit"
    // gives 0. Digits too many for 64 bits also give 0.
    for (const QChar c : Text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? n : 0;
}

QString IdText(nwc::ObjectId Id)
{
    // Padding to 8 digits gives the fixed length of 9 that IdFromText insists on: 0x1A2B becomes
    // $00001A2B.
    return u'$' + QStringLiteral("%1").arg(Id, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<nwc::ObjectId> IdFromText(const QString &Text)
{
    if (Text.size() != 9 || !Text.startsWith(u'$'))
        return std::nullopt;
    bool ok = false;
    const nwc::ObjectId id = Text.mid(1).toUInt(&ok, 16);
    return ok ? std::optional<nwc::ObjectId>(id) : std::nullopt;
}

std::uint32_t SwapBytes(std::uint32_t Value)
{
    // 0x12345678 becomes 0x78563412; swapping twice restores the value, so the same function
    // serves both directions.
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

QList<nwc::ObjectId> ListedRestrictionIds(const QList<nwc::VolumeRestriction> &Entries)
{
    QList<nwc::ObjectId> ids;
    for (const nwc::VolumeRestriction &e : Entries)
        if (e.restriction < ListingBound)
            ids.append(SwapBytes(e.swappedObjectId));
    return ids;
}

TRestrRowTexts RestrictionRowTexts(std::optional<std::uint32_t> Restriction, std::uint32_t InUse,
                                   double FreeKB, double PurgeableKB)
{
    TRestrRowTexts t;
    if (!Restriction)
        return t;
    t.Limit = BlocksText(*Restriction);
    // The limit is already set at this point, while in use and available keep their "0".
    if (InUse >= ListingBound)
        return t;
    t.InUse = BlocksText(InUse);
    // The test also keeps the unsigned subtraction below from wrapping when the user is at or over
    // the limit. With a restriction of 100 blocks, 30 in use, 200 KB free and 40 KB salvageable,
    // 70 blocks are left but the room is 60, so the text is 240K.
    if (*Restriction > InUse) {
        // What the restriction leaves, but no more than the volume's room: the blocks the user
        // takes already are no part of that room.
        const double room = std::max(0.0, Nearest((FreeKB + PurgeableKB) / 4));
        const double available = std::min(double(*Restriction - InUse), room);
        t.Available = BlocksText(std::uint64_t(available));
    }
    return t;
}

std::optional<qint64> EditorValueOfLimit(const QString &LimitText)
{
    // Must be tested first: with its last letter cut off, this text would not parse as a number.
    if (LimitText == QLatin1String("No Limit"))
        return 0;
    bool ok = false;
    const qint64 n = LimitText.left(LimitText.size() - 1).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

qint64 AddedKB(TAddRestrOp Op, qint64 ValueKB, int Picked)
{
    if (Op == TAddRestrOp::Set)
        return ValueKB;
    // The remainder is not handed out: 1000 KB among 3 objects gives 333 KB each.
    return Picked > 0 ? ValueKB / Picked : 0;
}

bool UnitsAllowed(TChangeRestrOp Op, TRestrUnits Units)
{
    return Units != TRestrUnits::Percent || Op == TChangeRestrOp::Increase ||
           Op == TChangeRestrOp::Decrease;
}

std::uint32_t ChangedBlocks(TChangeRestrOp Op, TRestrUnits Units, double Value, double CurrentKB,
                            int Selected)
{
    // The amount is brought to KB first, then shared for a pool, then applied to the current
    // value. 1 MB pooled over 3 rows is 341.33 KB each, which rounds to 85 blocks.
    double amount = Units == TRestrUnits::MB ? Value * 1024 : Value;
    if (Op == TChangeRestrOp::Pool)
        amount = Selected > 0 ? amount / Selected : 0;
    // Replaces the amount worked out above with a share of the row's current KB: increasing 400 KB
    // by 10 % gives 440 KB, or 110 blocks. The pairing with the operation is not checked here;
    // UnitsAllowed answers that.
    if (Units == TRestrUnits::Percent)
        amount = Value * CurrentKB / 100;
    double kb = amount;
    if (Op == TChangeRestrOp::Increase)
        kb = CurrentKB + amount;
    else if (Op == TChangeRestrOp::Decrease)
        kb = CurrentKB - amount;
    // A decrease larger than the current value ends at 0 blocks.
    return ComputedKBToBlocks(std::max(0.0, kb));
}

int CompareRestrictionTexts(int Column, const QString &A, const QString &B)
{
    if (Column == 0)
        return QString::compare(A, B, Qt::CaseSensitive);
    // Comparing numbers puts 332K before 1000K, which a text comparison would reverse; texts
    // without digits sort as 0.
    const qint64 a = TextNumber(A), b = TextNumber(B);
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace filemgr
