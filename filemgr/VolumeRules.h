#pragma once
// What the disk manager's Volume sheet decides without a window: the volume's figures as the
// information view shows them (labels, pie slices, features, name spaces), and the rules of the
// per-user space restrictions (KB and block conversions of each way in, the texts of a row,
// the change dialog's arithmetic, the scan's entries, the list's sort). Any thread.
//
// The server keeps restrictions in blocks of 4 KB: a value is shown as its blocks times 4
// followed by "K"; whatever the user types in KB is turned into blocks.

#include "nw/uVol.h"
#include "nwclient/Volumes.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>

namespace filemgr {

// --- The information view ----------------------------------------------------------------------

// "###,###,##0": the nearest whole number with ',' between groups of three digits.
QString GroupedNumber(double Value);

struct TPieSlice
{
    QString Label;
    double Value = 0;
};

// The figures of the information view, each text as shown.
struct TVolFigures
{
    QString Header; // "Information about %s"
    // Capacity, each "###,###,##0 KB".
    QString Total, Free, Salvageable, Available, Uncompressed, Compressed, Reserved, Used;
    QString BlockSize, VolumeNumber;
    // Directory entries.
    QString EntriesTotal, EntriesAvailable, EntriesUsed;
    // Extended figures only (Extended false: disabled and empty).
    bool Extended = false;
    QString OwnerName;
    QString FilesUncompressed, FilesCompressed, FilesErased, FilesNonCompressible, FilesMigrated,
        FilesTotal;
    QString AverageRatio, VolumeRatio; // "%d %"
    // Pies: capacity in MB, entries and files as counts; only slices that hold something.
    QList<TPieSlice> CapacityPie, EntriesPie, FilesPie;
    // Features in the order of FeatureNames, name spaces 0 to 5 in the order of NameSpaceNames.
    QList<bool> Features, NameSpaces;
};

// "Auditing", "Compression", "Migration", "NSS", "Read-only", "Suballocation".
QStringList FeatureNames();
// The volume's status bit of each feature, in the order of FeatureNames.
QList<int> FeatureBits();
// "DOS", "MAC", "NFS", "FTAM", "LONG", "NAFS".
QStringList NameSpaceNames();

TVolFigures DeriveVolumeFigures(const QString &VolumeName, const nw::TVolInfo &Info);

// --- Restrictions ------------------------------------------------------------------------------

// Rows are listed, and in-use values shown, only below this many blocks.
constexpr std::uint32_t ListingBound = 0x08000000;
// The largest restriction a user may type, in KB, and the editors' step.
constexpr int MaxRestrictionKB = 134217728;
constexpr int RestrictionStepKB = 4;

// KB typed in place or in the add dialog: 4 and more give KB div 4 blocks, 1 to 3 one block,
// 0 none; a negative value changes nothing.
std::optional<std::uint32_t> TypedKBToBlocks(qint64 KB);
// KB computed by the change dialog: the nearest whole number of blocks, halves to even (1 KB
// gives 0 blocks, 6 KB and 10 KB 2).
std::uint32_t ComputedKBToBlocks(double KB);
// Blocks times 4 followed by "K".
QString BlocksText(std::uint64_t Blocks);
// The number in a text, its other characters dropped ("332K" gives 332); 0 when none.
qint64 TextNumber(const QString &Text);

// The hidden id of a row: "$" and 8 hexadecimal digits.
QString IdText(nwc::ObjectId Id);
std::optional<nwc::ObjectId> IdFromText(const QString &Text);

std::uint32_t SwapBytes(std::uint32_t Value);
// The ids of the scan's entries that are listed (restriction below ListingBound), their bytes
// swapped back, in the scan's order.
QList<nwc::ObjectId> ListedRestrictionIds(const QList<nwc::VolumeRestriction> &Entries);

// The three texts of a row.
struct TRestrRowTexts
{
    QString Limit = QStringLiteral("0");
    QString InUse = QStringLiteral("0");
    QString Available = QStringLiteral("0");
};
// Restriction and InUse as the server read them (blocks; nothing when the read failed), the
// volume's free and salvageable KB. Available is what the user may still write: what the
// restriction leaves, but no more than the volume has room for.
TRestrRowTexts RestrictionRowTexts(std::optional<std::uint32_t> Restriction, std::uint32_t InUse,
                                   double FreeKB, double PurgeableKB);

// The in-place editor's first value from a limit text: the text without its last character
// as a number ("No Limit" gives 0); nothing when it is no number.
std::optional<qint64> EditorValueOfLimit(const QString &LimitText);

// The add dialog's choice: "Set restrictions" gives every picked object the value, "Assign
// pool of" shares it among them (integer division; 0 when none is picked).
enum class TAddRestrOp { Set, Pool };
qint64 AddedKB(TAddRestrOp Op, qint64 ValueKB, int Picked);

// The change dialog.
enum class TChangeRestrOp { Increase, Decrease, Set, Pool };
enum class TRestrUnits { KB, MB, Percent };
// "%" goes only with "Increase by" and "Decrease by".
bool UnitsAllowed(TChangeRestrOp Op, TRestrUnits Units);
// The blocks a row with CurrentKB gets; Selected is the number of rows changed.
std::uint32_t ChangedBlocks(TChangeRestrOp Op, TRestrUnits Units, double Value, double CurrentKB,
                            int Selected);

// The list's sort: the "Object" column (0) compares captions case-sensitively, the value
// columns their numbers. Negative, 0 or positive.
int CompareRestrictionTexts(int Column, const QString &A, const QString &B);

} // namespace filemgr
