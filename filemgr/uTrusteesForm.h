#pragma once
// The trustee sheet of the disk manager: the trustees of the directory or file selected there,
// with those of its parent directories when asked, new trustees added with rights, trustees
// deleted, and the entry's inherited rights mask. It reads and writes on the page's current
// connection, and only while it is shown. Main thread only.

#include "nwclient/Entries.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace nw {
class TExLabel;
class TNWRightsButtons;
class TNWRightsList;
} // namespace nw

namespace filemgr {

class TTrusteesForm : public QWidget
{
    Q_OBJECT

public:
    using TConnRefSource = std::function<nwc::ConnRef()>;
    // Whether the entry is still there and can be read; the disk manager's check, which
    // repairs its tree when it is not.
    using TAccessCheck = std::function<bool(const QByteArray &Path, bool IsFile)>;
    // Asks for trustees to add to the entry whose path PathText shows: the picked objects'
    // full names and the rights for them; false when the user cancelled.
    using TTrusteePicker = std::function<bool(const QString &PathText, nwc::ConnRef ConnRef,
                                              QList<QByteArray> &Names, std::uint16_t &Rights)>;

    // What "Set all" writes: every right the mask strip shows, Supervisor among them.
    static constexpr std::uint16_t AllRights = nwc::TR_ALL;

    explicit TTrusteesForm(TConnRefSource CurrentConnRef, QWidget *Parent = nullptr);
    ~TTrusteesForm() override;

    void SetAccessCheck(TAccessCheck Check) { FAccessCheck = std::move(Check); }
    void SetTrusteePicker(TTrusteePicker Picker) { FPicker = std::move(Picker); }

    // The entry the sheet is about (OEM); read when Reload is set.
    void ShowDir(const QByteArray &Path, bool Reload);
    void ShowFile(const QByteArray &Path, bool Reload);
    // Reads the trustees and the mask again, when the sheet is usable and shown and the entry
    // is there.
    void Reload();
    // Reload once the event being handled is done, for what the sheet is about by then: a
    // click into the file list moves the focus and the selection in one press, and each would
    // read the server. Asked again before then, it still reads once; a Reload meanwhile makes
    // it needless.
    void ReloadSoon();
    // Nothing selected: no entry, an empty list, the controls off.
    void ClearPanel();
    void EnablePanel(bool Value);

    // Adds the trustees the picker gives, reporting each name the server does not know; the
    // list is read again however it went.
    void AddTrustees();
    // Deletes the selected rows' assignments; asks first when there are two or more.
    void DeleteTrustees();
    // Writes the inherited rights mask; on a refusal the server's mask comes back into view
    // and the error is shown.
    void WriteMask(std::uint16_t Mask);

    QByteArray Path() const { return FPath; }
    bool IsFile() const { return FIsFile; }
    bool PanelEnabled() const { return FEnabled; }
    bool ShowInherited() const;
    void SetShowInherited(bool On);

    nw::TNWRightsList &RightsList() { return *FList; }
    nw::TNWRightsButtons &InheritedMask() { return *FMask; }
    nw::TExLabel &PathLabel() { return *FPathLabel; }
    QLabel &DirFileInd() { return *FDirFileInd; }
    QToolButton &AddBtn() { return *FAddBtn; }
    QToolButton &DelBtn() { return *FDelBtn; }
    QToolButton &InheritedBtn() { return *FInheritedBtn; }
    QHeaderView &Header() { return *FHeader; }
    QAction &DeleteAction() { return *FDeleteAction; }

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;

private:
    void Show(const QByteArray &Path, bool IsFile, bool Reload);
    void UpdateButtons();
    nwc::ConnRef CurrentRef() const { return FCurrentConnRef ? FCurrentConnRef() : 0; }

    TConnRefSource FCurrentConnRef;
    TAccessCheck FAccessCheck;
    TTrusteePicker FPicker;
    QByteArray FPath; // OEM
    bool FIsFile = false;
    bool FEnabled = true;

    QWidget *FPathPanel;
    QLabel *FDirFileInd;
    nw::TExLabel *FPathLabel;
    QWidget *FButtonBar;
    QToolButton *FAddBtn;
    QToolButton *FDelBtn;
    QToolButton *FInheritedBtn;
    QHeaderView *FHeader;
    nw::TNWRightsList *FList;
    QWidget *FMaskPanel;
    QLabel *FLblMask;
    nw::TNWRightsButtons *FMask;
    QAction *FAddAction;
    QAction *FDeleteAction;
    QTimer *FReloadTimer;
};

} // namespace filemgr
