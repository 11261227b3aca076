#pragma once
// "Purging directory": which deleted files of a directory to purge — a mask, the subdirectories
// too, and, among the advanced options, an age and an owner, which never apply out of sight.
// Its state is kept in "Dialogs\PurgeDlg" only when it ends with Purge. Main thread only.

#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace nw {
class TOrvekComboBox;
}

namespace filemgr {

class TConfirmPurgeDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62357;
    static constexpr int HistoryLen = 10;

    // Dir in the server's character set.
    explicit TConfirmPurgeDlg(const QByteArray &Dir, QWidget *Parent = nullptr);

    bool IncludeSubdirectories() const;
    // The mask in the server's character set.
    QByteArray Mask() const;
    // Days; 0 for any age.
    int OlderThan() const;
    // The owner's full name without a leading "."; empty for any owner.
    QByteArray Owner() const;
    bool AdvancedShown() const;
    void SetAdvancedShown(bool Shown);

    nw::TOrvekComboBox &PurgeMask() { return *FMask; }
    QCheckBox &SubdirectoriesCB() { return *FSubdirs; }
    QSpinBox &OlderThanBox() { return *FOlderThan; }
    QLineEdit &OwnedBy() { return *FOwnedBy; }
    QPushButton &AdvancedBtn() { return *FAdvancedBtn; }

    void done(int Result) override;

protected:
    // The dialog opens with the focus on its default button, as a confirmation should.
    void showEvent(QShowEvent *Event) override;

private:
    QPushButton *FDefault = nullptr;
    QWidget *FAdvanced;
    QPushButton *FAdvancedBtn;
    nw::TOrvekComboBox *FMask;
    QCheckBox *FSubdirs;
    QSpinBox *FOlderThan;
    QLineEdit *FOwnedBy;
};

} // namespace filemgr
