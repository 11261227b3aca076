#pragma once
// The questions of a copy run: the "Confirm" dialog (a bold message, the path, "A&pply to
// all", Yes / No / Abort, or Retry in Yes's place) and the error boxes of a failed file
// (Abort, Retry, Ignore) and of a failure the run may go on after (OK, Abort), as the copy
// engine asks for them. Main thread only.

#include "filemgr/uCopyDir.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace filemgr {

class TConfirmCopyActionDlg : public QDialog, public ICopyPrompts
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62920;

    explicit TConfirmCopyActionDlg(QWidget *Parent = nullptr);

    // "A&pply to all" starts unticked at every question; Escape and a closed window are Abort.
    TCopyAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                    bool &ApplyToAll) override;
    // Through the program's message boxes.
    TCopyAnswer FileError(const QString &Text) override;
    bool OkAbort(const QString &Text) override;

    QLabel &MsgLabel() { return *FMsgLabel; }
    QLabel &PathLabel() { return *FPathLabel; }
    QCheckBox &SaveResultCB() { return *FSaveResultCB; }
    QPushButton &OkBtn() { return *FOkBtn; }
    QPushButton &RetryBtn() { return *FRetryBtn; }
    QPushButton &IgnoreBtn() { return *FIgnoreBtn; }
    QPushButton &AbortBtn() { return *FAbortBtn; }

protected:
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    QLabel *FMsgLabel, *FPathLabel;
    QCheckBox *FSaveResultCB;
    QPushButton *FOkBtn, *FRetryBtn, *FIgnoreBtn, *FAbortBtn;
    bool FRetryMode = false;
};

// Makes the copy engine put its questions in a TConfirmCopyActionDlg over Parent's window (the
// active window when Parent is null). The console's main calls it once.
void InstallCopyDialogs(QWidget *Parent = nullptr);

} // namespace filemgr
