#pragma once
// The remote console's window: a strip to choose the server (typed or picked, or through the
// menu of NDS trees) and the screen, and below it the terminal that shows the chosen console
// screen live and sends what is typed to it. Choosing a server puts the remote console's agent
// on it when it lacks it. Alt+F3 and Alt+F1 reach the server box and the screen list from the
// keyboard and Alt+F4 closes; every other key typed into the terminal goes to the server, F1,
// Tab and Esc included. Main thread only.

#include "rconsole/rpRconsole.h"
#include "rconsole/uRconRules.h"

#include <QtWidgets/QWidget>
#include <exception>
#include <memory>

class QAction;
class QMenu;
class QToolButton;

namespace nw {
class TExecFile;
class TExecLauncher;
class TMultiConnectDlg;
class TNWConnRefBox;
class TOrvekComboBox;
} // namespace nw

namespace platform {
class FormState;
class FormStateKeeper;
} // namespace platform

namespace rconsole {

class TRCon;

// The window's controls by their names; tests look at them through TRConForm::Controls.
struct TRConFormControls
{
    nw::TOrvekComboBox *ConnectTo = nullptr;
    QToolButton *sbt_Servers = nullptr;
    QMenu *NDSTreePopUp = nullptr;
    nw::TMultiConnectDlg *NDSDropDown = nullptr;
    nw::TOrvekComboBox *ScrList = nullptr;
    QToolButton *spbLeft = nullptr;
    QToolButton *spbRight = nullptr;
    QToolButton *sbp_Options = nullptr;
    QMenu *OptPopUp = nullptr;
    QAction *pm_AutoActivate = nullptr;
    QAction *pm_Synchronize = nullptr;
    QAction *pm_Font = nullptr;
    QToolButton *sbp_Help = nullptr;
    nw::TNWConnRefBox *Connections = nullptr;
    TRCon *TermWin = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *pm_Activate = nullptr;
    QAction *pm_OpenAnother = nullptr;
    QAction *pm_About = nullptr;
};

class TRConForm : public QWidget, private TRConFormControls
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100076;
    static constexpr int TerminalHelpContext = 100052;
    static constexpr const char *HelpFile = "ZP5.HLP";
    // The data role of ScrList's items that marks the server's active screen.
    static constexpr int ActiveScreenRole = Qt::UserRole + 1;

    // ServerArgument: the server the program was started for (its first argument, as given).
    // Launcher starts another window and opens the about box's addresses (none: the desktop's);
    // Transport is the terminal's way to the agent (none: the agent's process).
    explicit TRConForm(const QString &ServerArgument = {},
                       std::shared_ptr<nw::TExecLauncher> Launcher = {},
                       std::unique_ptr<IRConTransport> Transport = {}, QWidget *Parent = nullptr);
    ~TRConForm() override;

    const TRConFormControls &Controls() const { return *this; }
    const TRConOptions &Options() const { return FOptions; }
    // The tree whose servers were last asked for through the tree menu; empty before.
    QString ShownServerTree() const { return FShownTree; }

    // Attaches to the server named in the server box and shows it; a server that cannot be
    // attached empties the box and is reported.
    void ResolveServer();
    // Shows the attached server Name (compared without regard to case).
    void SelectServer(const QString &Name);
    // Drops the browser of Tree's containers and servers down under the server box; a server
    // picked there is attached and shown. For no tree, a note that the server belongs to none.
    void ShowServerTree(const QString &Tree);
    // Steps to the screen before or after the shown one, going round at the ends.
    void PreviousScreen();
    void NextScreen();

    // How an error that ends an action reaches the user: in an error box with its text.
    static void AppException(std::exception_ptr Error);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildStrip();
    void BuildTerminal(std::unique_ptr<IRConTransport> Transport);
    void BuildMenus();
    void KeepFormKeys(QWidget *Control);
    void DoFormKey(TFormKey Key);

    void ConnectionsChange();
    void ConnectToDropDown();
    void ConnectToPicked();
    void DrawConnectToItem(QPainter &Painter, const QRect &Rect, int Index, bool Selected);
    void RebuildTreeMenu();
    void ServersButtonClick();

    void ScrListChange();
    void ScrListCloseUp();
    void ShowScreenState();
    void ShowNoAgent();
    void DrawScrListItem(QPainter &Painter, const QRect &Rect, int Index, bool Selected);
    void ScreenListChanged();
    void ActiveScreenChanged(int Index);
    void MarkActiveScreen();

    void AutoActivateClick();
    void SynchronizeClick();
    void FontClick();
    void ShowOptions();
    void OpenAnotherWindow();
    void AboutClick();
    void HelpClick();

    void RestoreState(platform::FormState &State);
    void SaveState(platform::FormState &State);

    QString FServerArgument;
    std::shared_ptr<nw::TExecLauncher> FLauncher;
    std::unique_ptr<nw::TExecFile> ExecFile1;
    platform::FormStateKeeper *FState = nullptr;
    TRConOptions FOptions;
    QString FShownTree;
    bool FInitialised = false;
    bool FShown = false;
    bool FInChange = false;
    bool FPickPending = false;  // the server list closed on a pick not yet handled
    bool FScreenPicked = false; // the screen list closed; its change comes after
    int FLastActiveScreen = -1;
};

} // namespace rconsole
