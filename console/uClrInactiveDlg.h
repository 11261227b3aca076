#pragma once
// "Clear inactive connections": how many minutes without a request make a connection inactive
// (1 to 65535), and whether connections with open files are cleared too. Main thread.

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace console {

class TClrInactiveDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100072;

    explicit TClrInactiveDlg(QWidget *Parent = nullptr);

    int Minutes() const;
    bool ClearOpen() const;

    QLabel *Label1;
    QSpinBox *TimeCnt;
    QLabel *Label2;
    QCheckBox *CB_ClrOpen;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
};

} // namespace console
