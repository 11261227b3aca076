#pragma once
// "Rename or move": a new name, a rename mask or another directory for the selected files of
// one volume, with a history kept in "Dialogs\RenameDlg" and a browse button. It fills the copy
// engine's parameters for a move, checking the target first. Main thread only.

#include "filemgr/CopyDlgLogic.h"
#include "filemgr/uCopyDir.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

class QPushButton;
class QToolButton;

namespace nw {
class TNWPathComboBox;
}

namespace filemgr {

class TRenameDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HistoryLen = 10;

    explicit TRenameDlg(nwc::ConnRef ConnRef, QWidget *Parent = nullptr);
    ~TRenameDlg() override;

    // Params.Source is the files' directory, Params.Names the files.
    bool Execute(TCopyParams &Params);

    // Whether a destination is an existing directory; through the client unless a test says.
    TDirExists DirExists;

    nw::TNWPathComboBox &EdPath() { return *FPath; }
    QToolButton &BrowseBtn() { return *FBrowse; }
    QPushButton &OkBtn() { return *FOkBtn; }
    QPushButton &CancelBtn() { return *FCancelBtn; }

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    nwc::ConnRef FConnRef;
    nw::TNWPathComboBox *FPath;
    QToolButton *FBrowse;
    QPushButton *FOkBtn, *FCancelBtn;
};

} // namespace filemgr
