#include "filemgr/JobProgressDlg.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

namespace filemgr {

TJobProgressDlg::TJobProgressDlg(QWidget *Parent, Qt::WindowFlags Flags, int AbortResult)
    : QDialog(Parent, Flags), FJob(new TFileJob(this)), FAbortResult(AbortResult)
{
    setModal(true);
    connect(FJob, &TFileJob::Show, this, [this] { Apply(); });
    connect(FJob, &TFileJob::Finished, this,
            [this] { QDialog::done(FJob->Aborted() ? FAbortResult : int(QDialog::Accepted)); });
}

TJobProgressDlg::~TJobProgressDlg()
{
    // The worker reports into this dialog: it ends before the dialog goes.
    EndWork();
}

void TJobProgressDlg::EndWork()
{
    FWork = nullptr;
    if (FJob->Running()) {
        FJob->Abort();
        FJob->Wait();
    }
}

int TJobProgressDlg::exec()
{
    const QPointer<TJobProgressDlg> self(this);
    const int aborted = FAbortResult;
    const int result = QDialog::exec();
    if (!self)
        // Freed with its window while it ran: the work was stopped and waited for then.
        return aborted;
    // Closed from outside while the work runs: the work is stopped and waited for.
    EndWork();
    return result;
}

void TJobProgressDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (FWork && !FJob->Running())
        // Started from the event loop, once the dialog has been laid out and shown.
        QMetaObject::invokeMethod(this, &TJobProgressDlg::StartWork, Qt::QueuedConnection);
}

void TJobProgressDlg::StartWork()
{
    if (!FWork || FJob->Running() || !isVisible())
        return;
    FJob->Start(std::exchange(FWork, nullptr));
}

void TJobProgressDlg::reject()
{
    // Abort, Escape or the window's close: the work stops at its next look at the flag, and the
    // dialog closes once it has. Before the work started, it never starts.
    FJob->Abort();
    if (!FJob->Running()) {
        FWork = nullptr;
        QDialog::done(FAbortResult);
    }
}

} // namespace filemgr
