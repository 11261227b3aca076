#pragma once
// The console's main window: the connection bar and the hidden server chooser that decide the
// current server for every page, dialog and worker; the page host with its timers and busy
// picture; the agent-install view that replaces the pages on a server without the agent; the
// status bar; the application's error box and help. What it decides lives in TMainController;
// this class is its display. Main thread.

#include "console/MainController.h"
#include "console/Options.h"
#include "console/ServerHistory.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace nw {
class TBasePage;
class TExecLauncher;
class TExCoolBar;
class TExStatusBar;
class TFormViewer;
class TMenuBar;
class TMultiConnectDlg;
class TNWConnRefBox;
class TOrvekComboBox;
} // namespace nw

namespace platform {
class FormStateKeeper;
class FormState;
} // namespace platform

namespace console {

class IServerMonitor;
class TBusyAnimator;
class TInfoForm;
class TInstallNLMForm;
class TSendMsgBox;
class TServerPage;
struct TServerPageHost;
class TSettingsDlg;

namespace testing {
struct TMainFormAccess;
}

// The main window's controls, by the names the window gives them. A private base of the window,
// so that its code names them as its own while nothing outside reaches them; the tests look at
// them through testing::TMainFormAccess.
struct TMainFormControls
{
    nw::TExCoolBar *CoolBar = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    nw::TMenuBar *MenuBar1 = nullptr;
    QWidget *ServerPanel = nullptr;
    QToolButton *sbt_Servers = nullptr;
    QMenu *NDSTreePopUp = nullptr;
    nw::TOrvekComboBox *ConnectTo = nullptr;
    QToolBar *MainBar = nullptr;
    QToolBar *NavigationBar = nullptr;
    TBusyAnimator *Animator = nullptr;
    QWidget *ClientPanel = nullptr;
    nw::TFormViewer *ServerInfoPanel = nullptr;
    TInfoForm *InfoForm = nullptr;
    nw::TFormViewer *PagePanel = nullptr;
    QWidget *NoPagePanel = nullptr;
    nw::TFormViewer *ClientViewer = nullptr;
    nw::TNWConnRefBox *Connections = nullptr;
    nw::TExStatusBar *StatusBar1 = nullptr;
    QLabel *lbContext = nullptr;
    QToolButton *spbContext = nullptr;
    TInstallNLMForm *InstallForm = nullptr;
    nw::TMultiConnectDlg *NDSDropDown = nullptr;

    // Page commands: the View menu's items and the navigation buttons, by page index.
    std::array<QAction *, PageCount> PageItems{};
    std::array<QToolButton *, PageCount> PageButtons{};
    QMenu *mm_UpdateSpeed = nullptr;
    QAction *mm_UpdateLow = nullptr;
    QAction *mm_UpdateNormal = nullptr;
    QAction *mm_UpdateFast = nullptr;
    QAction *mm_UpdateCustom = nullptr;
    QAction *mm_UpdatePaused = nullptr;
    QAction *mm_ConnBar = nullptr;
    QAction *mm_MainBar = nullptr;
    QAction *mm_NavBarVisible = nullptr;
    QAction *mm_StatusBar = nullptr;
    QAction *mm_ServerUtilization = nullptr;
    QAction *mm_MainBarCaptions = nullptr;
    QAction *APrint = nullptr;
    QAction *ARefresh = nullptr;
    QAction *mm_Authenticate = nullptr;
    QAction *mm_CTX = nullptr;
    QAction *mm_Options = nullptr;
    QAction *mm_Exit = nullptr;
    QAction *mm_HelpContents = nullptr;
    // The connection commands: the Clear and Message buttons, the message menu, the Server menu.
    QAction *AClrConn = nullptr;
    QToolButton *BtnClrConn = nullptr;
    QAction *ASendMsg = nullptr;
    QToolButton *BtnSendMsg = nullptr;
    QMenu *MessageMenu = nullptr;
    QAction *pm_Toeveryone = nullptr;
    QAction *pm_ToSelUsers = nullptr;
    QAction *mm_Broadcast = nullptr;
    QAction *mm_SendMessageTo = nullptr;
    // The Help menu's tips of the day and about box (MainFormAboutCommands.cpp).
    QAction *mm_Tips = nullptr;
    QAction *mm_About = nullptr;
    QAction *mm_ServerDateAndTime = nullptr;
    // The module commands of the Server menu.
    QAction *mm_LoadNLMorNCF = nullptr;
    QAction *mm_UnloadNLM = nullptr;
    // The SET parameter commands of the Server menu (MainFormSetCommands.cpp).
    QMenu *mm_Parameters = nullptr;
    QAction *mm_ParametersLoad = nullptr;
    QAction *mm_ParametersSave = nullptr;
    QAction *mm_SetBinderyContext = nullptr;
    // The task commands of the Server menu (MainFormTaskCommands.cpp).
    QAction *mm_Distribute = nullptr;
    QMenu *mm_QuickTasks = nullptr;
    QAction *mm_EditQuickTasks = nullptr;
    // The server's state, the agent modules, login, print set-up and the help menu's context
    // help and web pages (MainFormServerCommands.cpp).
    QAction *mm_RemoteConsole = nullptr;
    QMenu *mm_ServerCommands = nullptr;
    QAction *mm_LoginStatus = nullptr;
    QAction *mnu_TTSStatus = nullptr;
    QAction *mm_ServerRestart = nullptr;
    QAction *mm_ServerDown = nullptr;
    QAction *mm_Login = nullptr;
    QMenu *mm_ServerSupportModules = nullptr;
    QAction *mm_StdNlm = nullptr;
    QAction *mm_CsNlm = nullptr;
    QAction *Reconnect1 = nullptr;
    QAction *PageSetup1 = nullptr;
    QAction *mm_Whatthis = nullptr;
    std::vector<QAction *> WebActions;
    QMenu *ToolBarMenu = nullptr;
};

class TMainForm : public QMainWindow, private TMainView, private TMainFormControls
{
    Q_OBJECT
public:
    // Settings is the program's options dialog (none: the Options command is not offered).
    explicit TMainForm(TSettingsDlg *Settings = nullptr, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The program's main window while it lives.
    static TMainForm *Instance();

    // The current server of the console; 0 while the window is being destroyed.
    nwc::ConnRef GetCurrentConnRef();
    QString GetCurrentServerName() const;
    void SelectPage(int Index);
    void UpdateCommandState() override;
    void ShowServerPages();
    void CheckAgentModules();
    // A negative value empties its panel.
    void SetStatusValues(int ConnectionCount, int Utilization, int UsedMemory);
    // Caller is the window itself when the server box already shows the name.
    void SelectServerByName(QObject *Caller, const QString &Name);
    // Empty: the context of the current connection.
    void ShowContext(const QString &Context);
    // Attaches to the server typed in the server box and selects it.
    void ConnectServer();
    // The drop-down browser of the containers and servers of Tree under the server box; for
    // no tree, a note that the current server belongs to none.
    void ShowNDSDropDown(const QString &Tree);
    // The File menu's "Authenticate to...": the tree menu of the server button while the
    // connection bar shows, else the attach dialog for the current tree.
    void AuthenticateClick();
    // "Change NDS Context": the name context dialog over the current server's tree.
    void ChangeContextClick();
    // The application's handler of exceptions: an error box, the timed refreshes held.
    void AppException(std::exception_ptr Error);

    // The first command-line argument: a server opened when the window is first shown.
    void SetStartServer(const QString &Name) { FStartServer = Name; }
    // Where the utilization panel gets its server monitor; a factory answering none leaves the
    // charts empty.
    void SetMonitorFactory(const std::function<std::unique_ptr<IServerMonitor>()> &Factory);
    // A page object for an index; the pages of later work register here. The window does not
    // own it.
    void SetPage(int Index, nw::TBasePage *Page);

    // The connection commands (MainFormCommands.cpp): the Clear button runs the page's clear
    // command; the Message button sends to the page's selected target, or opens the recipients
    // dialog when it names none; "To everyone" and Broadcast send to every station.
    void BtnClrConnClick();
    void BtnSendMsgClick();
    void BroadcastClick();
    void SendMessageToClick();
    // "Change date and time": the server's clock in the date and time dialog; when only the
    // date was edited, the time of day is read again just before the clock is set.
    void ServerDateAndTimeClick();
    // "Load/Execute...": console lines, a module or an NCF file for the current server. A sender
    // (the menu) opens the command sheet; none opens the module sheet with ModuleName in its
    // box. On the NLM page the page is read again and a loaded module selected.
    void LoadOrExecute(QObject *Sender, const QString &ModuleName = {});
    // "Unload NLM": the NLM page's own unload command on that page, else the unload dialog.
    void UnloadNLMClick();
    // The SET parameter commands (MainFormSetCommands.cpp): Save writes the current server's
    // parameters to a command file named in the save dialog, Load runs a file's lines on the
    // server as console commands, and "Change bindery context" sets the server's bindery
    // context from its containers, and keeps it in AUTOEXEC.NCF when asked.
    void ParametersSaveClick();
    void ParametersLoadClick();
    void SetBinderyContextClick();
    // The task commands (MainFormTaskCommands.cpp): "Distribute..." describes a task in the
    // distribution dialog and hands it to the task executor for the current server, kept as a
    // quick task when asked; "Quick Tasks" runs one of them; "Edit Quick Tasks..." opens their
    // list.
    void DistributeClick();
    void RunQuickTask(const QString &Name);
    void EditQuickTasksClick();
    // The about box and the tips of the day (MainFormAboutCommands.cpp): the Help menu's two
    // commands; the tips dialog copies its check box into the option ShowTips, saved at once.
    // The program shows the tips once the splash has gone when ShowTips is on (windows made
    // without the program never do).
    void BuildAboutCommands(QMenu *Help);
    void AboutClick();
    void TipsClick();
    void SetTipsAtStart(bool Value) { FTipsAtStart = Value; }
    void ShowTipsAtStart();
    // The server's own state (MainFormServerCommands.cpp). The remote console starts the
    // console's own Pelto on the current server; the login and TTS items turn the server's
    // logins and transaction tracking, telling the result; Down and Restart ask first and clear
    // every connection of the server, the workstation's among them, after which another server
    // becomes current.
    void RemoteConsoleClick();
    void LoginStatusClick();
    void TTSStatusClick();
    void ServerDownClick();
    void ServerRestartClick();
    // The File menu: the agent modules' items load or unload them (the remote-process agent
    // takes the one-shot agent with it), Login shows the client's login dialog, Reconnect
    // attaches to the current server anew, Print Setup the printer's page set-up.
    void StdNlmClick();
    void CsNlmClick();
    void LoginClick();
    void ReconnectClick();
    void PageSetupClick();
    // How programs are started (the remote console); tests record the starts.
    void SetLauncher(std::shared_ptr<nw::TExecLauncher> Launcher);
    // The send-message box, made once and reused for the whole run.
    TSendMsgBox &SendMsgBox();
    // What the connection pages ask of the window.
    TServerPageHost PageHost();

    TMainController &Controller() { return *FController; }
    const TServerHistory &ServerHistory() const { return FHistory; }

Q_SIGNALS:
    // The close sequence ran to its end and the window is gone from the screen.
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend struct testing::TMainFormAccess;

    // Building the window (main.cpp).
    void BuildMenus();
    void BuildCoolBar();
    void BuildClientArea();
    void BuildStatusBar();
    void FormStateRestore(platform::FormState &State);
    void FormStateSave(platform::FormState &State);
    void ApplyBars();
    void UpdateSpeedClick(TSpeedItem Item);
    // View > Update speed > Custom: asks for the period in whole seconds.
    void UpdateCustomClick();
    void ShowOptions();
    // Hands the options to the library and the window's own copies.
    void ApplyOptions(const TOptions &Options);
    void FormHelp();
    void PlaceContext();
    // The server named on the command line, attached and selected once the window stands.
    void OpenStartServer();

    // The connection commands (MainFormCommands.cpp).
    QMenu *BuildServerMenu();
    void BuildSetCommands(QMenu *Server);
    void BuildTaskCommands(QMenu *Server);
    // The attached servers and the others the current server knows, for the task dialogs.
    void TaskServers(QStringList &Attached, QStringList &Known);
    // The parameter files' save and open dialogs, made on first use.
    QFileDialog &SetFileDialog(bool Save);
    void BuildConnectionButtons();
    void UpdateConnectionCommands();
    // The server-state commands (MainFormServerCommands.cpp).
    void BuildFileCommands(QMenu *File);
    void BuildServerStateCommands(QMenu *Server);
    void BuildHelpCommands(QMenu *Help);
    void BuildBarMenu();
    void UpdateServerCommands();
    // The login and TTS items' captions from the server's state, and whether TTS can be turned.
    void UpdateServerCaptions();
    void UpdateAgentChecks();
    void ToggleAgent(QAction *Item, const QString &Module, const QByteArray &Extension);
    void ServerWentAway(const QString &Server);
    // The options' single-expand switch on the connection tree of the page of Index.
    void ApplySingleExpand(int Index);
    TServerPage *ServerPage(int Index) const;

    // The stored configurations and their comparison (MainFormCompareCommands.cpp): the
    // Server menu's Advanced submenu, made by the first that asks for it.
    QMenu *AdvancedMenu();
    void BuildCompareCommands();

    // The connection bar (MainFormConnect.cpp).
    void BuildServerPanel();
    void ConnectToActivated();
    void ConnectToDropDown();
    void DrawConnectToItem(QPainter &Painter, const QRect &Rect, int Index, bool Selected);
    void RebuildTreeMenu();
    void ServersButtonClick();
    void ConnectionsChange();
    void ConnectionsBroken();
    QStringList KnownServers();
    void SetConnectToItems(const QStringList &Known);
    // The connection bar takes a row of its own while the bands ahead of it leave the server
    // box too little room, and goes back beside them once there is room again.
    void WrapConnectionBar();

    // TMainView (MainFormView.cpp).
    nwc::ConnRef CurrentConnRef() override;
    bool PageExists(int Index) const override;
    int DockPage(int Index) override;
    void PageMarked(int Index) override;
    void PageActivate(int Index) override;
    void PageRefresh(int Index, bool Timed) override;
    void PageStop(int Index) override;
    bool PageCanClose(int Index) override;
    bool WindowShowing() const override;
    void SetWindowEnabled(bool On) override;
    void ShowInstallView(bool On) override;
    bool PagesVisible() const override;
    void ServerChanged(bool Rights, bool Version402) override;
    void ClearStatus() override;
    void UpdateUtilization(bool Version402) override;
    void SetContextEnabled(bool On) override;
    void ShowContext() override;
    void UpdatePrintState() override;
    void SpeedChosen(TSpeedItem Item) override;
    void SetBusyAnimation(bool Running) override;
    void SaveServerHistory() override;
    void HidePages() override;
    void HideBars() override;
    void HideWindow() override;
    void Close() override;

    std::unique_ptr<TMainController> FController;
    platform::FormStateKeeper *FState = nullptr;
    QPointer<TSettingsDlg> FSettings;
    std::array<QPointer<nw::TBasePage>, PageCount> FPages{};
    TServerHistory FHistory;
    QPointer<TSendMsgBox> FSendMsgBox;
    QPointer<QFileDialog> SaveDialog1;
    QPointer<QFileDialog> OpenDialog1;
    // The parameter files saved and loaded last.
    QString FParametersFile;
    QString FLoadedParametersFile;
    std::shared_ptr<nw::TExecLauncher> FLauncher;
    // The server and rights the login and TTS captions were read for.
    nwc::ConnRef FCaptionsRef = 0;
    bool FCaptionsRights = false;
    // The server whose going down the status line tells, and that text, until it is back.
    QString FWentAway;
    QString FWentAwayText;
    QLabel *FNoPageTitle = nullptr;
    QLabel *FNoPageText = nullptr;
    QWidget *FNavigationPanel = nullptr;
    QWidget *FMainBarPage = nullptr;
    QWidget *FMenuPage = nullptr;
    QString FStartServer;
    QString FHelpFile;
    bool FShown = false;
    bool FTipsAtStart = false; // the tips of the day (MainFormAboutCommands.cpp)
    bool FFocusGiven = false;  // the page on view had the keyboard at the window's first activation
    // The connection trees of the connection pages expand one node at a time.
    bool FSingleExpand = true;
    // A pick from the server box's list is waiting for its activation.
    bool FPickPending = false;
    bool FInServerChange = false;
    // The connection bar's row break is WrapConnectionBar's, not the user's layout.
    bool FConnBarWrapped = false;
};

// The main window of the program, as pages and dialogs reach it; nullptr before it exists and
// after it is gone.
TMainForm *MainForm();

} // namespace console
