#pragma once
// The dialog in which the user types a custom screen update period, 1 to 30 seconds. The main
// window sets UpdCustom before showing it and reads it after OK. Main thread only.

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace nw {

class TCustomUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TCustomUpdateDlg(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QSpinBox *UpdCustom = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

} // namespace nw
