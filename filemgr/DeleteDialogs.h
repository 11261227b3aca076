#pragma once
// The dialogs of the delete engine: the question put for a file that refuses (TConfirmActionDlg,
// one per operation), the confirmation of a directory delete with its advanced options
// (TConfirmDelDlg, keeping its state in "Dialogs\DeleteDlg"), and the result of an operation
// (TDirDelStatusDlg). Main thread only.

#include "filemgr/uDelDir.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace nw {
class TOrvekComboBox;
}

namespace filemgr {

class TConfirmActionDlg : public QDialog, public IDeleteQuestions
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62920;

    explicit TConfirmActionDlg(QWidget *Parent = nullptr);

    // The box "Apply to all" stays as the last question left it: once ticked, the later
    // questions of the operation find it ticked.
    TActionAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                      bool &ApplyToAll) override;

    QLabel &MsgLabel() { return *FMsgLabel; }
    QLabel &PathLabel() { return *FPathLabel; }
    QCheckBox &SaveResultCB() { return *FSaveResultCB; }
    QPushButton &OkBtn() { return *FOkBtn; }
    QPushButton &RetryBtn() { return *FRetryBtn; }
    QPushButton &IgnoreBtn() { return *FIgnoreBtn; }
    QPushButton &AbortBtn() { return *FAbortBtn; }

protected:
    // Escape is Ignore; closing the window is no answer, and stops the operation.
    void keyPressEvent(QKeyEvent *Event) override;
    void reject() override;

private:
    QLabel *FMsgLabel, *FPathLabel;
    QCheckBox *FSaveResultCB;
    QPushButton *FOkBtn, *FRetryBtn, *FIgnoreBtn, *FAbortBtn;
};

// Makes the engine put its questions in a TConfirmActionDlg over Parent's window.
void InstallDeleteQuestions(QWidget *Parent);

class TConfirmDelDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62900;
    static constexpr int HistoryLen = 10;

    // Path in the server's character set.
    explicit TConfirmDelDlg(const QByteArray &Path, QWidget *Parent = nullptr);

    bool AdvancedShown() const;
    void SetAdvancedShown(bool Shown);
    // Fills Ctrl from the boxes, as the operation is to run.
    void FillCtrl(TDeleteCtrl &Ctrl) const;

    QCheckBox &FilesOnlyCB() { return *FFilesOnly; }
    QCheckBox &DeleteReadOnlyCB() { return *FDeleteReadOnly; }
    QCheckBox &SkipReadOnlyCB() { return *FSkipReadOnly; }
    QCheckBox &SkipOpenedCB() { return *FSkipOpened; }
    QCheckBox &PurgeCB() { return *FPurge; }
    nw::TOrvekComboBox &FileTypesCombo() { return *FFileTypes; }
    QPushButton &AdvancedBtn() { return *FAdvancedBtn; }

    void done(int Result) override;

protected:
    // The dialog opens with the focus on its default button, as a confirmation should.
    void showEvent(QShowEvent *Event) override;

private:
    QPushButton *FDefault = nullptr;
    QWidget *FAdvanced;
    QPushButton *FAdvancedBtn;
    QCheckBox *FFilesOnly, *FDeleteReadOnly, *FSkipReadOnly, *FSkipOpened, *FPurge;
    nw::TOrvekComboBox *FFileTypes;
};

// Asks whether to delete the directory Path and how; Ctrl is filled whatever the answer.
// True for OK.
bool AskDeleteOptions(const QByteArray &Path, TDeleteCtrl &Ctrl, QWidget *Parent = nullptr);

class TDirDelStatusDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TDirDelStatusDlg(const TDeleteCtrl &Ctrl, QWidget *Parent = nullptr);
};

void ShowDeleteStatus(const TDeleteCtrl &Ctrl, QWidget *Parent = nullptr);

} // namespace filemgr
