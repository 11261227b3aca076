#pragma once
// "Clearing...": clears the NOT-LOGGED-IN connections of a server while it is shown, naming
// each connection as it goes; Abort stops before the next one. The work starts once the dialog
// is up (a queued start), keeps the event loop alive between connections, and closes the
// dialog when it ends. Main thread.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <exception>

class QLabel;
class QPushButton;

namespace console {

class TClrConnProgressDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TClrConnProgressDlg(nwc::ConnRef Ref, QWidget *Parent = nullptr);

    // Shows the dialog modally, clears, and answers whether the clearing ran to its end; what
    // the clearing raised is raised here.
    bool Run();

    bool Aborted() const { return FAborted; }

    QLabel *Label1;
    QPushButton *AbortBtn;

protected:
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    void Clear();
    bool Progress(const QString &Text);

    nwc::ConnRef FRef;
    bool FAborted = false;
    bool FRunning = false;
    bool FStarted = false;
    std::exception_ptr FError;
};

} // namespace console
