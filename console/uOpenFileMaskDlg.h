#pragma once
// "Filtering list of opened files": the mask of the files the open-files page lists, typed or
// taken from a list of common file types, with a history of the last ten masks. The history,
// the last mask and the dialog's place are kept in the registry section
// "Dialogs\OpenFilesMaskDlg". Callers ask through Ask, which owns the dialog for the one
// question. Main thread.

#include <QtWidgets/QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace nw {
class TOrvekComboBox;
}

namespace platform {
class FormStateKeeper;
}

namespace console {

class TOpenFilesMaskDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 40100;
    static constexpr int PredefHelpContext = 40101;
    static constexpr int MaskMaxLength = 255;
    static constexpr int MaskHistoryLen = 10;
    static QString Section() { return QStringLiteral("Dialogs\\OpenFilesMaskDlg"); }

    explicit TOpenFilesMaskDlg(QWidget *parent = nullptr);
    ~TOpenFilesMaskDlg() override;

    // Shows the dialog modally over parent with Current in the mask box; the mask after OK (it
    // joins the history), nothing after Cancel.
    static std::optional<QString> Ask(QWidget *parent, const QString &Current);

    QString Mask() const;
    QStringList History() const;

    QComboBox *PredefCombo;
    nw::TOrvekComboBox *MaskBox;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void PredefChosen(int Index);
    void OKClick();
    void SetHistory(const QStringList &Items);

    platform::FormStateKeeper *FState;
};

} // namespace console
