#pragma once
// The dialog that asks where and how to copy or move files or a directory: the destination
// (completed with the server's directory names, a history, a browse button), the copy masks of
// a directory, the overwrite, attribute and trustee options and, with "Set attributes", the
// thirteen attribute boxes. It fills the copy engine's parameters, checking the destination
// first; its options and histories are kept in "Dialogs\CopyDlg". Main thread only.

#include "filemgr/CopyDlgLogic.h"
#include "filemgr/uCopyDir.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace nw {
class TNWPathComboBox;
class TOrvekComboBox;
} // namespace nw

namespace filemgr {

class TFileAttrBoxes;

class TFileCopyDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62810;
    static constexpr int HistoryLen = 10;
    static constexpr int MaxDestLength = 512;

    // ServerName: the current server's, put before volume paths typed without one.
    TFileCopyDlg(nwc::ConnRef ConnRef, const QString &ServerName, QWidget *Parent = nullptr);
    ~TFileCopyDlg() override;

    // Copies or moves the directory Params.Source; Params.Dest presets the destination.
    bool ExecuteForDir(TCopyParams &Params, bool Move);
    // Copies or moves Params.Names; Strict (the search results) wants a directory or a mask
    // even for one file, and reads "Preserve file paths" into Params.Flatten.
    bool ExecuteForFiles(TCopyParams &Params, bool Move, bool Strict);
    // The dialog as the two forms show it, before it runs.
    void PrepareForDir(const TCopyParams &Params, bool Move);
    void PrepareForFiles(const TCopyParams &Params, bool Move, bool Strict);

    // Whether a destination is an existing directory; through the client unless a test says.
    TDirExists DirExists;

    QLineEdit &EdSource() { return *FSource; }
    nw::TNWPathComboBox &EdDestPath() { return *FDestPath; }
    nw::TOrvekComboBox &EdCopyMask() { return *FCopyMask; }
    QToolButton &BrowseBtn() { return *FBrowse; }
    QCheckBox &IncludeSubdirsCB() { return *CB_IncludeSubdirs; }
    QCheckBox &ContentsCB() { return *CB_Contents; }
    QCheckBox &OverwriteExistingCB() { return *CB_OverwriteExisting; }
    QCheckBox &OverwriteROCB() { return *CB_OverwriteRO; }
    QCheckBox &CopyAttrCB() { return *CB_CopyAttr; }
    QCheckBox &SetAttrCB() { return *CB_SetAttr; }
    QCheckBox &CopyTrusteesCB() { return *CB_CopyTrustees; }
    QCheckBox &CopyPropertiesCB() { return *CB_CopyProperties; }
    QCheckBox &PreservePathsCB() { return *CB_PreservePaths; }
    TFileAttrBoxes &AttrBoxes() { return *FAttrBoxes; }
    QPushButton &OkBtn() { return *FOkBtn; }
    QPushButton &CancelBtn() { return *FCancelBtn; }

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void Prepare(const QString &Source, const QString &Dest, bool Move, bool ForDir);
    void OkClicked();
    void SetAttrToggled(bool On);
    // Fills what both forms share.
    void FillCommon(TCopyParams &Params, bool Move);
    void SaveState();

    nwc::ConnRef FConnRef;
    QString FServerName;
    QString FSourceDir;
    QLineEdit *FSource;
    nw::TNWPathComboBox *FDestPath;
    nw::TOrvekComboBox *FCopyMask;
    QToolButton *FBrowse;
    QWidget *FMaskRow;
    QLabel *FMaskLabel = nullptr;
    QCheckBox *CB_IncludeSubdirs, *CB_Contents, *CB_OverwriteExisting, *CB_OverwriteRO,
        *CB_CopyAttr, *CB_SetAttr, *CB_CopyTrustees, *CB_CopyProperties, *CB_PreservePaths;
    TFileAttrBoxes *FAttrBoxes;
    QPushButton *FOkBtn, *FCancelBtn;
};

} // namespace filemgr
