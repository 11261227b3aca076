#pragma once
// "Set file properties": the attributes (thirteen boxes, grayed for "keep"), and with
// "Advanced" the creation, modification, archive and last access dates and the creator,
// modifier and archiver of a directory's files (by mask, with its subdirectories) or of the
// selected files. It fills the set-properties engine's request. A name typed into an owner box
// is looked up on the server; one it does not know is reported and the dialog stays open. The
// mask history and the "Advanced" toggle are kept in "Dialogs\SetFileAttrDlg". Main thread only.

#include "filemgr/CopyDlgLogic.h"
#include "filemgr/uSetFileAttr.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace nw {
class TOrvekComboBox;
}

namespace filemgr {

class TFileAttrBoxes;

class TSetFileAttrDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62356;
    static constexpr int HistoryLen = 10;

    // The object picker of the owner boxes: Name in and out, the picked object's ID; answers
    // whether one was picked.
    using TOwnerPicker =
        std::function<bool(nwc::ConnRef ConnRef, const QString &Caption, QByteArray &Name,
                           std::int32_t &ID, const QByteArray &CurrentName, QWidget *Parent)>;

    explicit TSetFileAttrDlg(nwc::ConnRef ConnRef, QWidget *Parent = nullptr);
    ~TSetFileAttrDlg() override;

    // Dir (the server's text) for a directory's files, empty for Ctrl.Names. Answers whether
    // anything is to change; Ctrl is filled then.
    bool Execute(const QByteArray &Dir, TSetFileAttrCtrl &Ctrl);
    // The dialog as Execute shows it, before it runs.
    void Prepare(const QByteArray &Dir, const TSetFileAttrCtrl &Ctrl);

    // The owner boxes' buttons; the object browser unless a test says.
    TOwnerPicker PickOwner;
    // The id of a typed name; the server's unless a test says.
    TObjectLookup LookupName;

    enum TOwnerBox { obCreator, obModifier, obArchiver, OwnerBoxCount };
    enum TPicker {
        pkCreatedDate,
        pkCreatedTime,
        pkModifiedDate,
        pkModifiedTime,
        pkArchivedDate,
        pkArchivedTime,
        pkAccessDate,
        PickerCount
    };

    QLineEdit &EdSource() { return *FSource; }
    nw::TOrvekComboBox &EdFileMask() { return *FFileMask; }
    QCheckBox &IncludeSubdirsCB() { return *FIncludeSubdirs; }
    TFileAttrBoxes &AttrBoxes() { return *FAttrBoxes; }
    QPushButton &AdvancedBtn() { return *FAdvancedBtn; }
    QWidget &AdvancedPanel() { return *FAdvanced; }
    QLineEdit &NameBox(TOwnerBox Which) { return *FNames[Which]; }
    QToolButton &NameButton(TOwnerBox Which) { return *FNameButtons[Which]; }
    std::int32_t NameTag(TOwnerBox Which) const { return FTags[Which]; }
    QCheckBox &PickerTick(TPicker Which) { return *FTicks[Which]; }
    QDateTimeEdit &Picker(TPicker Which) { return *FPickers[Which]; }
    QPushButton &OkBtn() { return *FOkBtn; }
    QPushButton &CancelBtn() { return *FCancelBtn; }

    void done(int Result) override;

private:
    void SetAdvancedShown(bool Shown);
    void PickName(TOwnerBox Which);
    // Looks up the typed names; false (after saying which) when one is unknown.
    bool ResolveNames();
    void OkClicked();

    nwc::ConnRef FConnRef;
    QLineEdit *FSource;
    QLabel *FMaskLabel;
    nw::TOrvekComboBox *FFileMask;
    QCheckBox *FIncludeSubdirs;
    TFileAttrBoxes *FAttrBoxes;
    QPushButton *FAdvancedBtn;
    QWidget *FAdvanced;
    std::array<QLineEdit *, OwnerBoxCount> FNames{};
    std::array<QToolButton *, OwnerBoxCount> FNameButtons{};
    std::array<std::int32_t, OwnerBoxCount> FTags{-1, -1, -1};
    std::array<std::uint32_t, OwnerBoxCount> FIds{NoIdChange, NoIdChange, NoIdChange};
    std::array<QCheckBox *, PickerCount> FTicks{};
    std::array<QDateTimeEdit *, PickerCount> FPickers{};
    QPushButton *FOkBtn, *FCancelBtn;
};

} // namespace filemgr
