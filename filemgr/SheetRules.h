#pragma once
// What the disk manager's "Directory" and "File" sheets decide without a window: the attribute
// boxes as states (ticked, clear, grayed for files that disagree) with the forcing and enabling
// rules, the space texts and the block arithmetic of the maximum space, the file status text and
// the selection summary. Any thread; the values are plain data.

#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>

namespace filemgr {

// The volume's feature bits the sheets follow.
constexpr std::uint32_t VolSuballocation = 0x1;
constexpr std::uint32_t VolCompression = 0x2;
constexpr std::uint32_t VolMigration = 0x4;

enum class TBoxState { Clear, Ticked, Grayed };

struct TSheetBox
{
    std::uint32_t Bit = 0;
    const char *Name = ""; // the box's object name
    const char *Caption = "";
    TBoxState State = TBoxState::Clear;
    bool Enabled = true;
};

// The boxes of one sheet, in the order the sheet shows them.
class TAttrPanel
{
public:
    // The directory sheet's ten boxes, top to bottom.
    static TAttrPanel DirPanel();
    // The file sheet's fourteen: the left column top to bottom, then the right one.
    static TAttrPanel FilePanel();

    QList<TSheetBox> &Boxes() { return FBoxes; }
    const QList<TSheetBox> &Boxes() const { return FBoxes; }
    // The box of Bit; null when the sheet has none.
    TSheetBox *Box(std::uint32_t Bit);
    const TSheetBox *Box(std::uint32_t Bit) const;
    TBoxState State(std::uint32_t Bit) const;
    bool Enabled(std::uint32_t Bit) const;
    bool IsFilePanel() const { return FFile; }

    // Each box takes its bit of Attributes.
    void Show(std::uint32_t Attributes);
    // A box that disagrees with its bit of Attributes becomes grayed; a grayed one stays.
    void Merge(std::uint32_t Attributes);
    // The word the boxes make of Attributes: after the forcing rules ("Read-only" ticks
    // "Rename Inhibit" and "Delete Inhibit", "Don't Compress" clears "Immediate Compression"),
    // a ticked box sets its bit, a clear one clears it, a grayed one keeps the bit of
    // Attributes; bits without a box stay.
    std::uint32_t Read(std::uint32_t Attributes);
    // "Read-only" was clicked: "Rename Inhibit" and "Delete Inhibit" take its state.
    void ReadOnlyClicked();

    // The enabled states, from the boxes and the volume: "Rename Inhibit" and "Delete Inhibit"
    // while "Read-only" is not ticked; "Don't Migrate", "Don't Suballocate" and "Don't
    // Compress" as the volume offers migration, suballocation and compression; "Immediate
    // Compression" while "Don't Compress" is enabled and not ticked; "Execute Only" while it
    // is not ticked and ExecuteOnlyAllowed.
    void UpdateEnabled(std::uint32_t Features, bool ExecuteOnlyAllowed);

private:
    explicit TAttrPanel(bool File) : FFile(File) {}
    void Force();

    QList<TSheetBox> FBoxes;
    bool FFile;
};

// "Execute Only" can be set on one file whose DOS name ends in ".EXE" or ".COM" (in any case).
bool ExecuteOnlyAllowed(const QString &DosName);

// The texts of "Maximum space:" and "Available space:" for a directory's own limit and the
// blocks in use below it (4 KB blocks): "No limits" without a limit, "0" for a limit of -1, else
// KB; the available space is what the limit leaves, never below 0.
struct TSpaceTexts
{
    QString Max;
    QString Available;
};
inline const QString NoLimitsText = QStringLiteral("No limits");
TSpaceTexts SpaceTexts(std::uint32_t Limit, std::uint32_t InUse);
// The value the maximum space dialog starts at: the "Maximum space:" text in KB, 0 for none.
std::int64_t MaxSpaceDialogValue(const QString &MaxSpaceText);
// What goes to the server for KB from the dialog: blocks of 4 KB counted upwards, a value of 0
// or less unchanged (no limit).
std::int32_t MaxSpaceToBlocks(std::int64_t KB);
// The dialog's step: the volume's block size in whole KB, at least 1.
int MaxSpaceStep(double BlockSizeKB);

// "Compressed", "Can't Compress" and "Migrated" for their bits, joined by ", ".
QString FileStatusText(std::uint32_t Attributes);
// " Selected: <count>  (<KB> KB)", the KB with the locale's thousands separators.
QString SelectionSummary(int Count, double Bytes);

// The dates a sheet changes, with the caption of the date dialog.
enum class TDateKind { Creation = 0, Modification = 1, Archive = 2, LastAccess = 3 };
QString DateCaption(TDateKind Kind);

} // namespace filemgr
