#pragma once
// The shared base of the progress dialogs of long file work (delete and purge, copy and move,
// setting properties): a modal dialog that is a plain view of a job. Once it shows, the work
// runs on the job's worker; what the work reports is kept under one lock and put into the
// controls on the main thread at most every 300 ms (and once more at the end); its Abort or
// Cancel, Escape and the window's close only set the job's abort flag, and the dialog closes
// when the work has ended; freed (or its window freed) while the work runs, it stops the work and
// waits for it before any part of it goes. Threads: made, shown and destroyed on the main thread;
// the state setters of the dialogs built on it may be called from the worker.

#include "filemgr/FileJob.h"

#include <QtWidgets/QDialog>
#include <exception>
#include <functional>
#include <mutex>

namespace filemgr {

class TJobProgressDlg : public QDialog
{
    Q_OBJECT

public:
    using TWork = std::function<void()>;

    // AbortResult: the dialog's result when the work was stopped.
    TJobProgressDlg(QWidget *Parent, Qt::WindowFlags Flags, int AbortResult);
    ~TJobProgressDlg() override;

    // The work run once the dialog shows; set before exec.
    void SetWork(TWork Work) { FWork = std::move(Work); }
    // Shows the dialog modally and runs the work; returns once the work has ended, with
    // Accepted or the abort result.
    int exec() override;
    // What the work raised; the caller raises it again once the dialog is gone.
    std::exception_ptr Failure() const { return FJob->Failure(); }
    TFileJob &Job() { return *FJob; }
    bool JobAborted() const { return FJob->Aborted(); }

protected:
    // Main thread: puts what the work reported into the controls (the state lock is not held).
    virtual void Apply() = 0;
    // Any thread: the state changed; Apply follows on the main thread when it is due.
    void StateChanged() { FJob->Changed(); }
    // Guards what the work reports (the members the setters of a dialog write).
    std::mutex &StateLock() const { return FStateLock; }
    // Main thread: stops the work still running and waits for it to end. The destructor of
    // every dialog built on this base calls it first: the work reports into the dialog's own
    // members through its interface, which must stand until the work has ended.
    void EndWork();

    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    void StartWork();

    TFileJob *FJob;
    TWork FWork; // main thread
    int FAbortResult;
    mutable std::mutex FStateLock;
};

} // namespace filemgr
