#pragma once
// The progress dialog of a copy or move: a scan page (the directory being scanned) and a copy
// page (from, to, the file's and the whole run's bars), each with a busy wheel that turns only
// while its page shows, and Abort. The copy runs as the dialog's callback on a worker thread
// once the dialog shows (see JobProgressDlg.h); what it reports reaches the window at most every
// 300 ms, so that many small files do not spend the run painting; the dialog closes when the
// callback returns. Made and shown on the main thread; the ICopyProgress methods from any
// thread.

#include "filemgr/JobProgressDlg.h"
#include "filemgr/uCopyDir.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace filemgr {

// A small turning wheel of spokes: the busy sign of a page.
class TBusyWheel : public QWidget
{
    Q_OBJECT
public:
    explicit TBusyWheel(QWidget *Parent = nullptr);
    void Start();
    void Stop();
    bool Running() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QTimer *FTimer;
    int FStep = 0;
};

class TCopyProgressDlg : public TJobProgressDlg, public ICopyProgress
{
    Q_OBJECT

public:
    // Called on the job's worker.
    using TCallback = std::function<void(TCopyProgressDlg &)>;
    static constexpr int RepaintInterval = TFileJob::RepaintInterval; // ms

    explicit TCopyProgressDlg(QWidget *Parent = nullptr);
    ~TCopyProgressDlg() override;

    void SetCallback(TCallback Callback);

    bool Aborted() const override { return JobAborted(); }
    // The state set so far goes to the window when it is due; nothing is processed here.
    void ProcessMessages() override;
    // The page changes on the main thread before these return.
    void ShowScanPage() override;
    void ShowCopyPage() override;
    void SetScanDir(const QString &Dir) override;
    void SetFromTo(const QString &From, const QString &To) override;
    void SetFileProgress(qint64 Done, qint64 Size) override;
    void SetTotalProgress(int Percent) override;
    // Main thread: puts what the copy reported into the controls now.
    void Apply() override;

    bool ScanPageShown() const;
    QLabel &FromLabel() { return *CpyFrom; }
    QLabel &ToLabel() { return *CpyTo; }
    QLabel &ScanDirLabel() { return *FScanDirLabel; }
    QProgressBar &FileProgress() { return *FFileProgress; }
    QProgressBar &TotalProgress() { return *FTotalProgress; }
    QPushButton &AbortButton() { return *AbortBtn; }
    TBusyWheel &CopyWheel() { return *FCopyWheel; }
    TBusyWheel &ScanWheel() { return *FScanWheel; }

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;

private:
    void StartShownWheel();

    QStackedWidget *FPages;
    QWidget *CopySheet, *ScanSheet;
    QLabel *CpyFrom, *CpyTo, *FScanDirLabel;
    QProgressBar *FFileProgress, *FTotalProgress;
    TBusyWheel *FCopyWheel, *FScanWheel;
    QPushButton *AbortBtn;
    QString FFrom, FTo, FScanDir;            // StateLock
    int FFilePercent = 0, FTotalPercent = 0; // StateLock
};

// Shows a copy progress dialog with Caption that runs Callback on a worker, and frees it; what
// the callback raised is raised again here, once the dialog is gone. Main thread.
void RunWithCopyProgress(const QString &Caption, const TCopyProgressDlg::TCallback &Callback,
                         QWidget *Parent = nullptr);

} // namespace filemgr
