#pragma once
// "Changing file attributes and properties": the progress dialog of the set-properties engine,
// the path worked on (its middle left out when it is long), the files changed and those that
// failed, and Cancel; the run goes on as its callback once the dialog shows. Main thread only.

#include "filemgr/uSetFileAttr.h"

#include <QtWidgets/QDialog>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;

namespace filemgr {

class TFileAttrProgressDlg : public QDialog, public IAttrProgress
{
    Q_OBJECT

public:
    using TCallback = std::function<void(TFileAttrProgressDlg &)>;

    explicit TFileAttrProgressDlg(QWidget *Parent = nullptr);

    // Shows the dialog modally, runs Callback once it shows, and closes it; what the callback
    // raised is raised again here. Accepted, or Rejected when cancelled.
    int Execute(const TCallback &Callback);

    bool Cancelled() const override { return FCancelled; }
    void ShowPath(const QString &Path) override;
    void ShowCounters(std::int32_t Changed, std::int32_t Errors) override;
    void ProcessMessages() override;
    TAgentAnswer AskAgentFailure(const QString &Text) override;
    bool AskIgnore(const QString &Text) override;

    QLabel &PathLabel() { return *lbPath; }
    QLabel &ChangedLabel() { return *lblChanged; }
    QLabel &ErrorsLabel() { return *lblErrors; }
    QPushButton &CancelButton() { return *FCancel; }

protected:
    void reject() override;

private:
    QLabel *lbPath, *lblChanged, *lblErrors;
    QPushButton *FCancel;
    QString FPath;
    bool FCancelled = false;
    bool FRunning = false;
};

// Runs Ctrl on Dir (or its Names) inside the dialog.
void RunSetFileAttr(TSetFileAttrCtrl &Ctrl, nwc::ConnRef ConnRef, const QByteArray &Dir,
                    QWidget *Parent = nullptr);

} // namespace filemgr
