#pragma once
// The date dialog of the property sheets: one DOS date-time edited with a date and a time
// picker, or cleared. Opened from a menu it is a movable dialog in the middle of the screen
// that names the entry; dropped from a control (SetAnchor) it is a small tool window under
// that control, without the entry's name, that stays where it was put. Main thread only.

#include "filemgr/PropertyDialogRules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace nw {
class TExLabel;
}

namespace filemgr {

class TChangeDateDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 63800;
    // The result of "Clear...".
    static constexpr int ClearResult = 5;

    explicit TChangeDateDlg(QWidget *Parent = nullptr);

    // Shows the dialog modally for DateTime (0: none; the pickers then start at today and
    // now). True when the caller should apply DateTime: cleared to 0, or a value chosen that
    // differs from the one given.
    bool Execute(std::uint32_t &DateTime, const QString &Caption, const QString &Path);
    // A widget anchors the dialog under it; anything else (a menu command) or none leaves it
    // centred.
    void SetAnchor(QObject *Sender);
    QWidget *Anchor() const { return FAnchor; }
    // The caller hides the time picker for values that carry a day only.
    void SetTimeShown(bool Shown);
    bool TimeShown() const { return FTimeShown; }

    QDateEdit &DateEdit() { return *FDate; }
    QTimeEdit &TimeEdit() { return *FTime; }
    QPushButton &ClearBtn() { return *FClear; }
    nw::TExLabel &PathLabel() { return *FPath; }

protected:
    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    void ApplyPlacement();

    QPointer<QWidget> FAnchor;
    QLabel *FCaption;
    nw::TExLabel *FPath;
    QDateEdit *FDate;
    QTimeEdit *FTime;
    QPushButton *FClear;
    bool FTimeShown = true;
};

} // namespace filemgr
