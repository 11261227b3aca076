#pragma once
// The "Enter Password" dialog that asks for the password of the server's remote-console module
// before the console loads it. Main thread.

#include <QtWidgets/QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace console {

class TPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget *parent = nullptr);

    // The password typed, nothing after Cancel.
    static std::optional<QString> Ask(QWidget *parent);

    QLabel *lbPassword;
    QLineEdit *Password;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
};

} // namespace console
