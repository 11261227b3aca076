#pragma once
// The progress dialog of a copy or move: a scan page (the directory being scanned) and a copy
// page (from, to, the file's and the whole run's bars), each with a busy wheel that turns only
// while its page shows, and Abort. The copy runs as the dialog's callback once the dialog
// shows; what it reports reaches the window at most every 300 ms, so that many small files do
// not spend the run painting; the dialog closes when the callback returns. Main thread only.

#include "filemgr/uCopyDir.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QDialog>
#include <exception>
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

class TCopyProgressDlg : public QDialog, public ICopyProgress
{
    Q_OBJECT

public:
    using TCallback = std::function<void(TCopyProgressDlg &)>;
    static constexpr int RepaintInterval = 300; // ms

    explicit TCopyProgressDlg(QWidget *Parent = nullptr);
    ~TCopyProgressDlg() override;

    void SetCallback(TCallback Callback) { FCallback = std::move(Callback); }
    // What the callback raised; the caller raises it again once the dialog is gone.
    std::exception_ptr Failure() const { return FFailure; }

    bool Aborted() const override { return FAborted; }
    void ProcessMessages() override;
    void ShowScanPage() override;
    void ShowCopyPage() override;
    void SetScanDir(const QString &Dir) override;
    void SetFromTo(const QString &From, const QString &To) override;
    void SetFileProgress(qint64 Done, qint64 Size) override;
    void SetTotalProgress(int Percent) override;
    // Puts what the copy reported into the controls now.
    void Apply();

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
    void reject() override;

private:
    void RunCallback();
    void StartShownWheel();

    QStackedWidget *FPages;
    QWidget *CopySheet, *ScanSheet;
    QLabel *CpyFrom, *CpyTo, *FScanDirLabel;
    QProgressBar *FFileProgress, *FTotalProgress;
    TBusyWheel *FCopyWheel, *FScanWheel;
    QPushButton *AbortBtn;
    TCallback FCallback;
    std::exception_ptr FFailure;
    QElapsedTimer FLastRepaint;
    QString FFrom, FTo, FScanDir;
    int FFilePercent = 0, FTotalPercent = 0;
    bool FAborted = false;
    bool FRunning = false;
};

// Shows a copy progress dialog with Caption that runs Callback, and frees it; what the callback
// raised is raised again here, once the dialog is gone.
void RunWithCopyProgress(const QString &Caption, const TCopyProgressDlg::TCallback &Callback,
                         QWidget *Parent = nullptr);

} // namespace filemgr
