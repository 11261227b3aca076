#pragma once
// The modal progress dialog of long file operations: a bold two-line text (what is worked on),
// a bar or, in its place, a line of counters, and Abort. The operation runs as the dialog's
// callback on a worker thread once the dialog shows (see JobProgressDlg.h); it reads the abort
// flag between items, and the dialog closes when the callback returns. What the operation shows
// reaches the window at most every 300 ms, so that a fast run of small items does not spend its
// time painting. Made and shown on the main thread; the IProgress methods from any thread.

#include "filemgr/JobProgressDlg.h"
#include "filemgr/uDelDir.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace filemgr {

class TProgressDlg : public TJobProgressDlg, public IProgress
{
    Q_OBJECT

public:
    // Called on the job's worker.
    using TCallback = std::function<void(TProgressDlg &)>;
    static constexpr int RepaintInterval = TFileJob::RepaintInterval; // ms

    explicit TProgressDlg(QWidget *Parent = nullptr);
    ~TProgressDlg() override;

    void SetCallback(TCallback Callback);

    bool Aborted() const override { return JobAborted(); }
    void SetProgressText(const QString &Text) override;
    void ShowInfo() override;
    void SetInfoText(const QString &Text) override;
    void SetPosition(int Percent) override;
    // The state set so far goes to the window when it is due; nothing is processed here.
    void ProcessMessages() override;
    // On the main thread: the state goes to the window now, and the dialog closes unless the
    // work runs. On the worker: the dialog closes when the work has ended.
    void Close() override;

    QLabel &ProgressLabel() { return *lbl_Progress; }
    QLabel &InfoLabel() { return *lbl_Info; }
    QProgressBar &Bar() { return *ProgressBar; }
    QPushButton &AbortButton() { return *AbortBtn; }

protected:
    void Apply() override;

private:
    QLabel *lbl_Progress;
    QLabel *lbl_Info;
    QProgressBar *ProgressBar;
    QPushButton *AbortBtn;
    QString FProgressText, FInfoText; // StateLock
    int FPosition = 0;                // StateLock
    bool FInfoShown = false;          // StateLock
};

// Shows a progress dialog with Caption that runs Callback on a worker, and frees it; what the
// callback raised is raised again here, once the dialog is gone. Main thread.
void RunWithProgress(const QString &Caption, const TProgressDlg::TCallback &Callback,
                     QWidget *Parent = nullptr);

} // namespace filemgr
