#pragma once
// The frame the tool-page plug-ins share: the control class TToolPage that implements the
// tool-page contract for the host, the way a page gets the current server, the plug-in's folder
// and help file, the page skeleton of three sheets (install, control, server too old) with the
// version gate, and the commands that install, load and unload the plug-in's agent module.
//
// A plug-in derives its page from TToolPage, fills CtrlSheet with its own controls and
// answers the virtual operations below. Every contract method catches what the page raises
// and answers it as a failed result; nothing leaves the plug-in as an exception.
//
// Main thread only.

#include "nwclient/Types.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <exception>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace toolpage {

enum class TPluginKind { Ribo, Mula, Fesko };

// What tells the three plug-in libraries apart.
struct TPluginConstants
{
    QString Name;              // "Ribo": the tool's registry subkey and library base name
    QString ClassId;           // "{0BB3869A-32A8-11D2-8338-00A024D5AE34}"
    QString TypeLibId;         // "{0BB3869C-32A8-11D2-8338-00A024D5AE34}"
    QString AgentModule;       // "RIBO.NLM"
    QByteArray AgentExtension; // "ORVEK:RIBO"; empty for Fesko, whose module registers none
    QStringList InstallFiles;  // copied from the plug-in's folder to SYS:SYSTEM, in order
    int GateMajor = 4;         // the server must be at least GateMajor.GateMinor
    int GateMinor = 10;
    QString CaptionText; // " Events Scheduler"
    int HelpContext = 0; // 102000
    QString TooOldText;  // the text of the too-old sheet
};
const TPluginConstants &PluginConstants(TPluginKind Kind);

// The version gate: major above GateMajor, or equal with minor at least GateMinor (minor
// numbers as the client reports them: 4.10 is (4, 10), 4.02 is (4, 2)).
bool PassesVersionGate(TPluginKind Kind, int Major, int Minor);

// The registry key of the tool, HKEY_LOCAL_MACHINE "\Software\Orvek\Nodewarden\Tools\<Name>".
QString ToolRegistryKey(TPluginKind Kind);
// "Path" of that key followed by "\"; "\" alone when the key has no "Path"; empty when the key
// cannot be opened or the value is no text.
QString GetToolPath(TPluginKind Kind);

// The bold text of the install sheet.
inline constexpr const char *InstallSheetText =
    "The NLM has not been installed on this server.\r\nPush button below to install it.";

// Which sheet the page shows.
enum class TToolSheet { None, Install, Control, TooOld };

class TToolPage : public QWidget, public IToolPage
{
    Q_OBJECT
public:
    ~TToolPage() override;

    // IToolPage. Each method runs the page's operation and answers what it raised as a failed
    // result with the error's text.
    QWidget *Widget() override { return this; }
    void EventSinkChanged(IToolEvents *Sink) override;
    TToolResult SetCurrRef(std::uint32_t ConnRef) override;
    TToolResult Refresh(bool Timed) override;
    TToolResult isPrintAvail(std::uint8_t &Value) override;
    TToolResult PrintClick() override;
    TToolResult Activate() override;
    TToolResult Deactivate() override;
    TToolResult ControlFunc(std::int32_t Code) override;

    TPluginKind Kind() const { return FKind; }
    TToolSheet CurrentSheet() const;

    // The current server's reference. Ribo and Mula fire GetCurrRef on every call while a sink
    // is connected (the host answers with SetCurrRef before the event returns); Fesko only
    // while its reference is 0. Without a sink, the value SetCurrRef last stored.
    nwc::ConnRef GetConnRef();
    // The presence test of the plug-in's agent, on a handle opened from GetConnRef; False when
    // none can be opened.
    bool IsAgentLoaded();
    // The folder the agent files are copied from: GetToolPath when it names a folder; the
    // folder the plug-in's library was loaded from when the tool has no registry key. Raises
    // when the key names no folder (its "Path" is missing or empty).
    QString AgentSourceFolder();
    // Copies the agent files to SYS:SYSTEM, adds the AUTOEXEC.NCF line when asked, then loads
    // the agent or refreshes. Raises what fails (the first failed copy stops the rest).
    void InstallAgent();
    // Load "SYS:SYSTEM\<AgentModule>" / unload "<AgentModule>", results ignored, then the
    // untimed refresh.
    void LoadAgent();
    void UnloadAgent();
    // The about box, with the agent's line for Ribo and Mula; not shown without a handle.
    void ShowAbout();
    // The agent line of the about box: "RIBO.NLM ver %d.%d" and a revision letter, or
    // "RIBO.NLM Not loaded"; empty for Fesko.
    QString AgentAboutLine();
    // The about box's text: the tool's caption and, for Ribo and Mula, the agent line.
    QString AboutText();
    // The tool's help file: "ZP5.HLP" in the folder GetToolPath names (alone without one).
    QString HelpFile() const;
    // The help of the page's context (F1 on the page).
    void ShowPageHelp();

    // The folder the library was loaded from, set by the plug-in's factory.
    void SetLibraryFolder(const QString &Folder) { FLibraryFolder = Folder; }

protected:
    TToolPage(TPluginKind Kind, QWidget *Parent);

    // The untimed refresh's skeleton: the sheet by the connection, the gate and the agent file,
    // then LoadPageData when a reference exists; at the end, also after a failure,
    // UpdateAgentActions. Raises what failed.
    void RefreshUntimed();
    void ShowSheet(TToolSheet Sheet);
    // Runs a command of the page's own controls: what it raises is shown as an error box, as
    // nothing above a control's handler would show it.
    static void RunCommand(const std::function<void()> &Command);

    // The plug-in's own parts.
    // Refresh(True): the page's timed work (never changes the sheet).
    virtual void TimedRefresh() = 0;
    // Loads the page's data after the sheet was chosen (the event list, say).
    virtual void LoadPageData() = 0;
    // Enables Load and Unload by the agent's state (see the shared rule).
    virtual void UpdateAgentActions() = 0;
    virtual std::uint8_t PrintAvailable() { return 0; }
    virtual void PrintPage() {}
    virtual void DeactivatePage() {}

    // The control sheet the plug-in fills; the frame owns it.
    QWidget *CtrlSheet = nullptr;
    // The install sheet's check boxes, both checked at first.
    QCheckBox *CB_AddToAutoexec = nullptr;
    QCheckBox *CB_Load = nullptr;
    QPushButton *InstallBtn = nullptr;

private:
    // Runs Operation and answers its failure as a result.
    template <typename F> TToolResult Guard(F &&Operation);
    // Whether the server of Ref passes the tool's gate; False when its version cannot be read.
    bool PassesGate(nwc::ConnRef Ref);

    TPluginKind FKind;
    nwc::ConnRef FConnRef = 0;
    IToolEvents *FSink = nullptr;
    QString FLibraryFolder;
    QLabel *FCaption = nullptr;
    QStackedWidget *FPages = nullptr;
    QWidget *FInstallSheet = nullptr;
    QWidget *FToOldSheet = nullptr;
};

// The text of an exception as a failed result carries it.
QString ExceptionText(std::exception_ptr Error);

// Installs the host's services in this library's copy of the library and the platform; the
// factory calls it from Initialize. Undone by the next call.
void InstallHostServices(const TToolHostServices &Host);

} // namespace toolpage
