#pragma once
// The "Find" dialog of the connection and open-file pages: a text to find with a history of the
// last distinct texts, kept in the registry section "Dialogs\FindDlg" across runs. "Find" is
// offered only for a text. Callers ask through Ask, which owns the dialog for the one question
// and hands the text back after it is gone. Main thread.

#include <QtWidgets/QDialog>
#include <optional>

class QLabel;
class QPushButton;

namespace nw {
class TOrvekComboBox;
}

namespace platform {
class FormStateKeeper;
}

namespace console {

class TFindDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62310;
    static QString Section() { return QStringLiteral("Dialogs\\FindDlg"); }

    explicit TFindDlg(QWidget *parent = nullptr);
    ~TFindDlg() override;

    // Shows the dialog modally over parent with initial in the box (the stored text when empty);
    // the text to find after "Find", nothing after Cancel.
    static std::optional<QString> Ask(QWidget *parent, const QString &initial = {});

    QString Text() const;
    QStringList History() const;

    nw::TOrvekComboBox *TextToFind;
    QLabel *lbTextToFind;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void TextChanged();
    void FindClick();
    void SetHistory(const QStringList &Items);

    platform::FormStateKeeper *FState;
};

} // namespace console
