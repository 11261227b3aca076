#pragma once
// The editor dialog of one SET parameter (TSetDlg): a page per kind of value: text, number,
// on/off, and time with days, hours, minutes and seconds (one decimal) that carry into each
// other as they are typed. Prepare fills the page from a parameter, Apply writes the edited
// value into it; EditParam does both around the dialog. Main thread only.

#include "console/SetListRules.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace nw {
class TSetCmd;
}

namespace console {

class TSetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TSetDlg(QWidget *Parent = nullptr);

    // Shows the page of Cmd's type; True when the dialog ends with OK (Cmd then holds the
    // edited value and Changed says whether it differs), False when cancelled (Cmd as it was).
    // Raises nw::EConvertError when the value cannot be taken.
    bool EditParam(const QString &Description, nw::TSetCmd &Cmd, bool &Changed);
    // The two halves of EditParam. Prepare answers False for a type without a page.
    bool Prepare(const QString &Description, const nw::TSetCmd &Cmd);
    void Apply(nw::TSetCmd &Cmd, bool &Changed);

    TTimeParts TimeValue() const;
    void SetTimeValue(const TTimeParts &Parts);

    QStackedWidget *Pages = nullptr;
    QWidget *StringSheet = nullptr;
    QLabel *StrLabel = nullptr;
    QLineEdit *StrVal = nullptr;
    QWidget *NumberSheet = nullptr;
    QLabel *NrLabel = nullptr;
    QLineEdit *NrValue = nullptr;
    QWidget *CheckSheet = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QWidget *TimeSheet = nullptr;
    QLabel *TimeLabel = nullptr;
    QSpinBox *EDays = nullptr;
    QSpinBox *EHours = nullptr;
    QSpinBox *EMins = nullptr;
    QDoubleSpinBox *ESecs = nullptr;

private:
    void TimeEdited();

    bool FCarrying = false;
    int FType = -1;
};

} // namespace console
