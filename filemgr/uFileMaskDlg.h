#pragma once
// The mask dialog of the file lists' "Select" and "Unselect" commands: a list of masks
// separated by ',' or ';', with a history of the last ten kept in "Dialogs\FileMaskDlg". Main
// thread only.

#include <QtWidgets/QDialog>

class QToolButton;

namespace nw {
class TOrvekComboBox;
}

namespace filemgr {

class TFileMaskDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 63910;
    static constexpr int HistoryLen = 10;

    // Restores the mask and its history; they are stored again when the dialog goes.
    explicit TFileMaskDlg(QWidget *Parent = nullptr);
    ~TFileMaskDlg() override;

    QString Mask() const;
    nw::TOrvekComboBox &FileMask() { return *FMask; }
    QToolButton &AllFilesBtn() { return *FAll; }

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    nw::TOrvekComboBox *FMask;
    QToolButton *FAll;
};

} // namespace filemgr
