#pragma once
// "Changing file attributes and properties": the progress dialog of the set-properties engine,
// the path worked on (its middle left out when it is long), the files changed and those that
// failed, and Cancel; the run goes on as its callback on a worker thread once the dialog shows
// (see JobProgressDlg.h), its two questions asked on the main thread. Made and shown on the main
// thread; the IAttrProgress methods from any thread.

#include "filemgr/JobProgressDlg.h"
#include "filemgr/uSetFileAttr.h"

#include <functional>

class QLabel;
class QPushButton;

namespace filemgr {

class TFileAttrProgressDlg : public TJobProgressDlg, public IAttrProgress
{
    Q_OBJECT

public:
    // Called on the job's worker.
    using TCallback = std::function<void(TFileAttrProgressDlg &)>;

    explicit TFileAttrProgressDlg(QWidget *Parent = nullptr);
    ~TFileAttrProgressDlg() override;

    // Shows the dialog modally, runs Callback once it shows, and closes it; what the callback
    // raised is raised again here. Accepted, or Rejected when cancelled.
    int Execute(const TCallback &Callback);

    bool Cancelled() const override { return JobAborted(); }
    void ShowPath(const QString &Path) override;
    void ShowCounters(std::int32_t Changed, std::int32_t Errors) override;
    // The state set so far goes to the window when it is due; nothing is processed here.
    void ProcessMessages() override;
    // Asked on the main thread, the worker waiting for the answer.
    TAgentAnswer AskAgentFailure(const QString &Text) override;
    bool AskIgnore(const QString &Text) override;

    QLabel &PathLabel() { return *lbPath; }
    QLabel &ChangedLabel() { return *lblChanged; }
    QLabel &ErrorsLabel() { return *lblErrors; }
    QPushButton &CancelButton() { return *FCancel; }

protected:
    void Apply() override;

private:
    QLabel *lbPath, *lblChanged, *lblErrors;
    QPushButton *FCancel;
    QString FPath;                          // StateLock
    std::int32_t FChanged = 0, FErrors = 0; // StateLock
};

// Runs Ctrl on Dir (or its Names) inside the dialog, on a worker; raises again what the run
// raised. Main thread.
void RunSetFileAttr(TSetFileAttrCtrl &Ctrl, nwc::ConnRef ConnRef, const QByteArray &Dir,
                    QWidget *Parent = nullptr);

} // namespace filemgr
