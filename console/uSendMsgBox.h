#pragma once
// The "Send message" box: the text of a message to one target the caller already knows (a
// user, a connection, the users of a file, every station), described in bold above the box.
// The texts sent before are offered again: ten of them, kept with the box's place in the
// registry section "Dialogs\SendMessageDlg". Sending is the caller's business. The console
// makes one box at start and reuses it; the recipients dialog shares its history. Main thread.

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace nw {
class TOrvekComboBox;
}

namespace platform {
class FormStateKeeper;
}

namespace console {

class TSendMsgBox : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 2300;
    static constexpr int SendHelpContext = 2100;
    static QString Section() { return QStringLiteral("Dialogs\\SendMessageDlg"); }

    explicit TSendMsgBox(QWidget *parent = nullptr);
    ~TSendMsgBox() override;

    // Shows Comment and an empty box modally; true and the typed text in Message after "Send"
    // (the text joins the history), false and Message empty after Cancel.
    bool Execute(const QString &Comment, QString &Message);

    QStringList History() const;
    void SetHistory(const QStringList &Items);
    // The history and place as the registry has them, and back.
    void LoadState();
    void SaveState();

    QLabel *CommentText;
    nw::TOrvekComboBox *MsgText;
    QPushButton *SendBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SendClick();

    platform::FormStateKeeper *FState;
};

} // namespace console
