#pragma once
// The modal progress dialog of long file operations: a bold two-line text (what is worked on),
// a bar or, in its place, a line of counters, and Abort. The operation runs as the dialog's
// callback once the dialog shows; it reads the abort flag between items, and the dialog closes
// when the callback returns. What the operation shows reaches the window at most every 300 ms,
// so that a fast run of small items does not spend its time painting. Main thread only.

#include "filemgr/uDelDir.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QDialog>
#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace filemgr {

class TProgressDlg : public QDialog, public IProgress
{
    Q_OBJECT

public:
    using TCallback = std::function<void(TProgressDlg &)>;
    static constexpr int RepaintInterval = 300; // ms

    explicit TProgressDlg(QWidget *Parent = nullptr);
    ~TProgressDlg() override;

    void SetCallback(TCallback Callback) { FCallback = std::move(Callback); }
    // What the callback raised; the caller raises it again once the dialog is gone.
    std::exception_ptr Failure() const { return FFailure; }

    bool Aborted() const override { return FAborted; }
    void SetProgressText(const QString &Text) override;
    void ShowInfo() override;
    void SetInfoText(const QString &Text) override;
    void SetPosition(int Percent) override;
    void ProcessMessages() override;
    void Close() override;

    QLabel &ProgressLabel() { return *lbl_Progress; }
    QLabel &InfoLabel() { return *lbl_Info; }
    QProgressBar &Bar() { return *ProgressBar; }
    QPushButton &AbortButton() { return *AbortBtn; }

protected:
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    void RunCallback();
    // Puts what the operation said into the controls.
    void Apply();

    QLabel *lbl_Progress;
    QLabel *lbl_Info;
    QProgressBar *ProgressBar;
    QPushButton *AbortBtn;
    TCallback FCallback;
    std::exception_ptr FFailure;
    QElapsedTimer FLastRepaint;
    QString FProgressText, FInfoText;
    int FPosition = 0;
    bool FAborted = false;
    bool FRunning = false;
};

// Shows a progress dialog with Caption that runs Callback, and frees it; what the callback
// raised is raised again here, once the dialog is gone.
void RunWithProgress(const QString &Caption, const TProgressDlg::TCallback &Callback,
                     QWidget *Parent = nullptr);

} // namespace filemgr
