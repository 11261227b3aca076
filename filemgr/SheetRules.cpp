/*
 * Keeps the attribute boxes of a directory or file sheet as plain data, together with the sheet's
 * texts and space arithmetic. A panel is built by DirPanel or FilePanel, loaded from one attribute
 * word by Show and blended with further words by Merge. Read turns the boxes back into a word,
 * starting from the one it is given. In between, ReadOnlyClicked and UpdateEnabled keep the boxes
 * that depend on one another in step. The free functions hold no state.
 */
#include "filemgr/SheetRules.h"

#include "nwclient/Entries.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace filemgr {

namespace {

// The server sets it on a file whose compression saves too little.
constexpr std::uint32_t CantCompress = 0x20000000;

TSheetBox MakeBox(std::uint32_t Bit, const char *Name, const char *Caption)
{
    TSheetBox box;
    box.Bit = Bit;
    box.Name = Name;
    box.Caption = Caption;
    return box;
}

} // namespace

TAttrPanel TAttrPanel::DirPanel()
{
    TAttrPanel panel(false);
    panel.FBoxes = {MakeBox(nwc::FA_READ_ONLY, "a_RO", "Read-only"),
                    MakeBox(nwc::FA_DONT_COMPRESS, "a_DC", "Don't Compress"),
                    MakeBox(nwc::FA_DONT_MIGRATE, "a_DM", "Don't Migrate"),
                    MakeBox(nwc::FA_IMMEDIATE_COMPRESS, "a_IC", "Immediate Compression"),
                    MakeBox(nwc::FA_PURGE_IMMEDIATE, "a_PI", "Purge Immediate"),
                    MakeBox(nwc::FA_ARCHIVE, "a_A", "Archive"),
                    MakeBox(nwc::FA_HIDDEN, "a_H", "Hidden"),
                    MakeBox(nwc::FA_SYSTEM, "a_DS", "System"),
                    MakeBox(nwc::FA_RENAME_INHIBIT, "a_RI", "Rename Inhibit"),
                    MakeBox(nwc::FA_DELETE_INHIBIT, "a_DI", "Delete Inhibit")};
    return panel;
}

TAttrPanel TAttrPanel::FilePanel()
{
    TAttrPanel panel(true);
    panel.FBoxes = {MakeBox(nwc::FA_ARCHIVE, "af_A", "Archive Needed"),
                    MakeBox(nwc::FA_READ_ONLY, "af_RO", "Read-only"),
                    MakeBox(nwc::FA_IMMEDIATE_COMPRESS, "af_IC", "Immediate Compression"),
                    MakeBox(nwc::FA_PURGE_IMMEDIATE, "af_PI", "Purge Immediate"),
                    MakeBox(nwc::FA_SHAREABLE, "af_S", "Shareable"),
                    MakeBox(nwc::FA_TRANSACTIONAL, "af_T", "Transactional"),
                    MakeBox(nwc::FA_HIDDEN, "af_H", "Hidden"),
                    MakeBox(nwc::FA_SYSTEM, "af_SS", "System"),
                    MakeBox(nwc::FA_RENAME_INHIBIT, "af_RI", "Rename Inhibit"),
                    MakeBox(nwc::FA_DELETE_INHIBIT, "af_DI", "Delete Inhibit"),
                    MakeBox(nwc::FA_DONT_MIGRATE, "af_DM", "Don't Migrate"),
                    MakeBox(nwc::FA_DONT_SUBALLOCATE, "af_DS", "Don't Suballocate"),
                    MakeBox(nwc::FA_DONT_COMPRESS, "af_DC", "Don't Compress"),
                    MakeBox(nwc::FA_EXECUTE_ONLY, "af_EO", "Execute Only")};
    // Until a volume says what it offers, the right column but "Don't Compress" is off.
    for (const std::uint32_t bit :
         {nwc::FA_DONT_MIGRATE, nwc::FA_DONT_SUBALLOCATE, nwc::FA_EXECUTE_ONLY})
        panel.Box(bit)->Enabled = false;
    return panel;
}

TSheetBox *TAttrPanel::Box(std::uint32_t Bit)
{
    for (TSheetBox &box : FBoxes)
        if (box.Bit == Bit)
            return &box;
    return nullptr;
}

const TSheetBox *TAttrPanel::Box(std::uint32_t Bit) const
{
    // The other overload only searches, so casting const away changes nothing here.
    return const_cast<TAttrPanel *>(this)->Box(Bit);
}

// A bit without a box counts as clear, so callers can ask either panel about a bit that only the
// file sheet has.
TBoxState TAttrPanel::State(std::uint32_t Bit) const
{
    const TSheetBox *box = Box(Bit);
    return box ? box->State : TBoxState::Clear;
}

bool TAttrPanel::Enabled(std::uint32_t Bit) const
{
    const TSheetBox *box = Box(Bit);
    return box && box->Enabled;
}

void TAttrPanel::Show(std::uint32_t Attributes)
{
    // Overwrites the old states, grayed ones included, so a new selection starts with Show and not
    // with Merge.
    for (TSheetBox &box : FBoxes)
        box.State = (Attributes & box.Bit) ? TBoxState::Ticked : TBoxState::Clear;
}

// Show takes the first file, Merge each further one. With "Hidden" set, set and clear in three
// files, the box goes ticked, ticked, grayed. A fourth file cannot undo that, because grayed
// equals neither ticked nor clear.
void TAttrPanel::Merge(std::uint32_t Attributes)
{
    for (TSheetBox &box : FBoxes) {
        const TBoxState own = (Attributes & box.Bit) ? TBoxState::Ticked : TBoxState::Clear;
        if (box.State != own)
            box.State = TBoxState::Grayed;
    }
}

// Only a ticked box forces others; a grayed "Read-only" leaves both inhibit boxes as they are. The
// pointers are used untested because both panels have these boxes.
void TAttrPanel::Force()
{
    if (State(nwc::FA_READ_ONLY) == TBoxState::Ticked)
        for (const std::uint32_t bit : {nwc::FA_RENAME_INHIBIT, nwc::FA_DELETE_INHIBIT})
            Box(bit)->State = TBoxState::Ticked;
    if (State(nwc::FA_DONT_COMPRESS) == TBoxState::Ticked)
        Box(nwc::FA_IMMEDIATE_COMPRESS)->State = TBoxState::Clear;
}

// Meant to be given each file's own word: with "Hidden" grayed, a hidden file stays hidden and a
// visible one stays visible. It is not const, since the forcing changes the boxes themselves and
// not just the result.
std::uint32_t TAttrPanel::Read(std::uint32_t Attributes)
{
    Force();
    for (const TSheetBox &box : FBoxes) {
        if (box.State == TBoxState::Ticked)
            Attributes |= box.Bit;
        else if (box.State == TBoxState::Clear)
            Attributes &= ~box.Bit;
    }
    return Attributes;
}

// Unlike Force, this copies a clear or grayed state as well, so unticking "Read-only" also unticks
// the two inhibit boxes.
void TAttrPanel::ReadOnlyClicked()
{
    const TBoxState readOnly = State(nwc::FA_READ_ONLY);
    for (const std::uint32_t bit : {nwc::FA_RENAME_INHIBIT, nwc::FA_DELETE_INHIBIT})
        Box(bit)->State = readOnly;
}

// The result depends on the present box states as well as on the volume, so it has to be worked
// out again after a box changes.
void TAttrPanel::UpdateEnabled(std::uint32_t Features, bool ExecuteOnlyAllowed)
{
    const bool readOnly = State(nwc::FA_READ_ONLY) == TBoxState::Ticked;
    for (const std::uint32_t bit : {nwc::FA_RENAME_INHIBIT, nwc::FA_DELETE_INHIBIT})
        Box(bit)->Enabled = !readOnly;
    Box(nwc::FA_DONT_MIGRATE)->Enabled = (Features & VolMigration) != 0;
    // Only the file panel has this box and "Execute Only", hence the null tests; the boxes used
    // without a test are in both panels.
    if (TSheetBox *box = Box(nwc::FA_DONT_SUBALLOCATE))
        box->Enabled = (Features & VolSuballocation) != 0;
    TSheetBox &dontCompress = *Box(nwc::FA_DONT_COMPRESS);
    dontCompress.Enabled = (Features & VolCompression) != 0;
    // Uses the enabled state set just above, so the two assignments must keep this order.
    Box(nwc::FA_IMMEDIATE_COMPRESS)->Enabled =
        dontCompress.Enabled && dontCompress.State != TBoxState::Ticked;
    if (TSheetBox *box = Box(nwc::FA_EXECUTE_ONLY))
        box->Enabled = ExecuteOnlyAllowed && box->State != TBoxState::Ticked;
}

bool ExecuteOnlyAllowed(const QString &DosName)
{
    const QString name = DosName.toUpper();
    return name.endsWith(QLatin1String(".EXE")) || name.endsWith(QLatin1String(".COM"));
}

// A limit of 256 blocks with 100 in use gives "1024" and "624"; with 300 in use the second text is
// "0". The sums are done in 64 bits, because four times a large block count does not fit in 32.
TSpaceTexts SpaceTexts(std::uint32_t Limit, std::uint32_t InUse)
{
    // The limit arrives unsigned, so -1 comes in as 0xFFFFFFFF and is recognised only after this
    // cast.
    const auto limit = std::int32_t(Limit);
    if (limit == -1)
        return {QStringLiteral("0"), QStringLiteral("0")};
    if (limit == 0)
        return {NoLimitsText, NoLimitsText};
    const std::int64_t available = std::max<std::int64_t>(0, std::int64_t(limit) - InUse);
    return {QString::number(std::int64_t(limit) * 4), QString::number(available * 4)};
}

// A text that is not a number gives 0 as well, which is what toLongLong answers on failure.
std::int64_t MaxSpaceDialogValue(const QString &MaxSpaceText)
{
    return MaxSpaceText == NoLimitsText ? 0 : MaxSpaceText.toLongLong();
}

// Adding 3 before the division rounds up: 4 KB make 1 block, 5 KB make (5 + 3) / 4 = 2. The
// clamping keeps a large limit from turning negative when it is narrowed to 32 bits.
std::int32_t MaxSpaceToBlocks(std::int64_t KB)
{
    if (KB <= 0)
        return std::int32_t(std::max<std::int64_t>(KB, INT32_MIN));
    return std::int32_t(std::min<std::int64_t>((KB + 3) / 4, INT32_MAX));
}

// Rounds to the nearest whole number, so 0.5 gives 1, while 0.4 gives 0 and is raised to 1; a step
// of 0 would leave the value where it is.
int MaxSpaceStep(double BlockSizeKB)
{
    return std::max(1, int(std::lround(BlockSizeKB)));
}

// The text is empty when none of the three bits is set.
QString FileStatusText(std::uint32_t Attributes)
{
    QStringList texts;
    if (Attributes & nwc::FA_COMPRESSED)
        texts << QStringLiteral("Compressed");
    if (Attributes & CantCompress)
        texts << QStringLiteral("Can't Compress");
    if (Attributes & nwc::FA_MIGRATED)
        texts << QStringLiteral("Migrated");
    return texts.join(QStringLiteral(", "));
}

// The size is rounded to the nearest KB: 500 bytes show as 0, 2600 bytes as 3.
QString SelectionSummary(int Count, double Bytes)
{
    return QStringLiteral(" Selected: %1  (%2 KB)")
        .arg(Count)
        .arg(QLocale().toString(Bytes / 1024, 'f', 0));
}

QString DateCaption(TDateKind Kind)
{
    switch (Kind) {
    case TDateKind::Creation:
        return QStringLiteral("Creation date:");
    case TDateKind::Modification:
        return QStringLiteral("Modification date:");
    case TDateKind::Archive:
        return QStringLiteral("Last archived:");
    case TDateKind::LastAccess:
        // Leaves the switch for the return below it, which also gives a value outside the
        // enumeration a caption.
        break;
    }
    return QStringLiteral("Last accessed:");
}

} // namespace filemgr
