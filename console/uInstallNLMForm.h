#pragma once
// The agent-install view: shown by the main window in place of its pages when the current
// server (4.10 or later, console-operator rights) lacks the one-shot agent. It offers the agent
// modules, installs the ticked ones, can add their LOAD lines to AUTOEXEC.NCF, and hands back
// to the pages. Main thread.

#include "console/InstallAgents.h"
#include "nwclient/Types.h"

#include <QtWidgets/QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace nw {
class TNetGradient;
}

namespace console {

class TInstallNLMForm : public QWidget
{
    Q_OBJECT
public:
    // The view's topic in the console's help file.
    static constexpr int HelpContext = 100069;

    // GetCurrentConnRef answers the main window's current server when Continue is pressed;
    // ShowServerPages asks the main window to show its pages again (it tests the agents anew).
    explicit TInstallNLMForm(std::function<nwc::ConnRef()> GetCurrentConnRef = {},
                             std::function<void()> ShowServerPages = {}, QWidget *parent = nullptr);
    ~TInstallNLMForm() override;

    void SetGetCurrentConnRef(std::function<nwc::ConnRef()> GetCurrentConnRef);
    void SetShowServerPages(std::function<void()> ShowServerPages);

    // What the check boxes ask for.
    TInstallChoices Choices() const;

    // Continue: installs with the wait cursor shown, then shows the server pages, also when
    // installing raised; the exception then goes on to the application's handler.
    void BtnInstallClick();
    void ShowHelp();

    QStackedWidget *PageControl1 = nullptr;
    QWidget *NLMInstallSheet = nullptr;
    nw::TNetGradient *Gradient = nullptr;
    QLabel *Picture = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *cb_STD = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *cb_CS = nullptr;
    QLabel *csLabel = nullptr;
    QCheckBox *cb_AddToAutoexec = nullptr;
    QPushButton *BtnInstall = nullptr;

private:
    // The remote-process agent works through the one-shot agent: while it is ticked, the
    // one-shot agent is ticked and locked; cleared, the other is free again and keeps its tick.
    void cb_CSClick();
    void BuildSheet();

    std::function<nwc::ConnRef()> FGetCurrentConnRef;
    std::function<void()> FShowServerPages;
};

} // namespace console
