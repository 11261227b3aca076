#pragma once
// The restrictions view's dialogs: picking objects for new space restrictions (`TAddRestrDlg`,
// "Dialogs\AddRestrDlg") and changing the selected ones (`TChangeRestrDlg`). Main thread only.

#include "filemgr/VolumeRules.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtWidgets/QDialog>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace nw {
class TNDSObjectwin;
}

namespace platform {
class FormStateKeeper;
}

namespace filemgr {

class TAddRestrDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100074;

    // The program's options the browser follows: "As single tree" (unset: the browser's own
    // mode) and "Allow selections in multiple containers". Each answers the value it replaces.
    static std::optional<bool> SetSingleTreeChoice(std::optional<bool> SingleTree);
    static bool SetMultipleContainers(bool Allowed);

    explicit TAddRestrDlg(QWidget *Parent = nullptr);
    ~TAddRestrDlg() override;

    // The browser on ConnRef without the users Existing names; true on OK with the KB each
    // picked object gets and the picked objects' full names.
    bool Execute(nwc::ConnRef ConnRef, const QList<nwc::ObjectId> &Existing, qint64 &KB,
                 QList<QByteArray> &Names);
    // Execute on a dialog made for this time.
    static bool Run(QWidget *Parent, nwc::ConnRef ConnRef, const QList<nwc::ObjectId> &Existing,
                    qint64 &KB, QList<QByteArray> &Names);

    nw::TNDSObjectwin &Browser() { return *FBrowser; }
    QComboBox &OpBox() { return *FOpBox; }
    QSpinBox &ValueEdit() { return *FValue; }

private:
    nw::TNDSObjectwin *FBrowser;
    QComboBox *FOpBox;
    QSpinBox *FValue;
    platform::FormStateKeeper *FState;
};

class TChangeRestrDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100075;

    explicit TChangeRestrDlg(int Selected, QWidget *Parent = nullptr);

    TChangeRestrOp Op() const;
    TRestrUnits Units() const;
    double Value() const;
    void SetOp(TChangeRestrOp Op);
    void SetUnits(TRestrUnits Units);

    static bool Run(QWidget *Parent, int Selected, TChangeRestrOp &Op, TRestrUnits &Units,
                    double &Value);

    QComboBox &OpBox() { return *FOpBox; }
    QComboBox &UnitsBox() { return *FUnitsBox; }
    QDoubleSpinBox &ValueEdit() { return *FValue; }
    QLabel &InfoLabel() { return *FInfo; }

private:
    // The value's form follows the units: whole KB, MB with two decimals, whole percents.
    void UnitsChanged();

    QLabel *FInfo;
    QComboBox *FOpBox;
    QComboBox *FUnitsBox;
    QDoubleSpinBox *FValue;
};

} // namespace filemgr
