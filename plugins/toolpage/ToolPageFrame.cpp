/*
 * Holds what the tool pages share: the constants of each tool, the link to the host's services,
 * and a page that shows one of several sheets for the current server. RefreshUntimed is the
 * centre: it asks the host for the connection, picks the too-old, control or install sheet, then
 * has the page load its data and update its agent actions. Installing, loading and unloading the
 * agent all end in that refresh, so the sheet follows the server's real state. Failures travel as
 * exceptions up to Guard, which turns them into results for the host, or to RunCommand, which
 * shows them to the user.
 */
#include "plugins/toolpage/ToolPageFrame.h"

#include "console/NcfSetLines.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/WsFiles.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uServ.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace toolpage {
namespace {

QString Text(const char *text)
{
    return QCoreApplication::translate("ToolPage", text);
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const TPluginConstants &Constants(TPluginKind Kind)
{
    // The too-old text of every tool names the gate it has: a 4.02 server is 4.x and must not
    // be told it is too old for "4.x or later" when the gate is 4.10.
    static const TPluginConstants Table[] = {
        {.Name = QStringLiteral("Ribo"),
         .ClassId = QStringLiteral("{0BB3869A-32A8-11D2-8338-00A024D5AE34}"),
         .TypeLibId = QStringLiteral("{0BB3869C-32A8-11D2-8338-00A024D5AE34}"),
         .AgentModule = QStringLiteral("RIBO.NLM"),
         .AgentExtension = QByteArrayLiteral("ORVEK:RIBO"),
         .InstallFiles = {QStringLiteral("RIBO.NLM")},
         .GateMajor = 4,
         .GateMinor = 10,
         .CaptionText = QStringLiteral(" Events Scheduler"),
         .HelpContext = 102000,
         .TooOldText =
             QStringLiteral("This tool can be run only on NetWare 4.1x or later servers.")},
        {.Name = QStringLiteral("Mula"),
         .ClassId = QStringLiteral("{3F925ABF-3E0D-11D2-8349-00A024D5AE34}"),
         .TypeLibId = QStringLiteral("{3F925ABE-3E0D-11D2-8349-00A024D5AE34}"),
         .AgentModule = QStringLiteral("MULA.NLM"),
         .AgentExtension = QByteArrayLiteral("ORVEK:MULA"),
         .InstallFiles = {QStringLiteral("MULA.NLM"), QStringLiteral("MULA.DAT")},
         .GateMajor = 4,
         .GateMinor = 1,
         .CaptionText = QStringLiteral(" Antivirus protector"),
         .HelpContext = 101000,
         .TooOldText =
             QStringLiteral("This tool can be run only on NetWare 4.x or later servers.")},
        {.Name = QStringLiteral("Fesko"),
         .ClassId = QStringLiteral("{5027C520-4434-11D2-8352-00A024D5AE34}"),
         .TypeLibId = QStringLiteral("{5027C51E-4434-11D2-8352-00A024D5AE34}"),
         .AgentModule = QStringLiteral("FESKO.NLM"),
         .AgentExtension = {},
         .InstallFiles = {QStringLiteral("FESKO.NLM"), QStringLiteral("DOWN.ZSC")},
         .GateMajor = 4,
         .GateMinor = 10,
         .CaptionText = QStringLiteral(" Console Extender"),
         .HelpContext = 103000,
         .TooOldText =
             QStringLiteral("This tool can be run only on NetWare 4.1x or later servers.")},
    };
    // The indexes are tied to the order of the rows above: a row put in between would give a tool
    // another tool's class id and files. A value outside the enumeration ends at the last row.
    switch (Kind) {
    case TPluginKind::Ribo:
        return Table[0];
    case TPluginKind::Mula:
        return Table[1];
    case TPluginKind::Fesko:
        break;
    }
    return Table[2];
}

// The server's name comes in the OEM code page and has to be converted before it joins a path; a
// server FS1 gives \\FS1.
QString ServerUnc(nwc::ConnRef Ref)
{
    return QStringLiteral("\\\\") + nw::OemToAnsiStr(nw::GetServerName(Ref));
}

// Copies one file to a server, replacing what is there. Raises the first failure with the
// file it concerns.
void CopyAgentFile(const QString &From, const QString &To)
{
    nw::TWsFile source;
    nw::CheckNWError(Text("Cannot open file %1").arg(From),
                     source.Open(From, nwc::WsOpenMode::Read, nwc::WsShare::DenyWrite));
    // The source is opened first, so a missing source file is reported before anything on the
    // server is touched.
    nw::TWsFile target;
    nw::CheckNWError(Text("Cannot create file %1").arg(To),
                     target.Open(To, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyWrite));
    // Begins only once the target is open: a refused create raises above, and the handler then
    // does not delete the file that is already there.
    try {
        constexpr qint32 Block = 64 * 1024;
        qint64 offset = 0;
        QByteArray data;
        for (;;) {
            nw::CheckNWError(Text("Cannot read file %1").arg(From),
                             source.ReadAt(offset, Block, data));
            // An empty block is the end of the file, so an empty source gives an empty target.
            if (data.isEmpty())
                break;
            nw::CheckNWError(Text("Cannot write file %1").arg(To), target.WriteAt(offset, data));
            offset += data.size();
        }
        // The close is checked like a write, and inside the try, so that a copy whose close fails
        // is deleted too.
        nw::CheckNWError(Text("Cannot write file %1").arg(To), target.Close());
    } catch (...) {
        // A module file cut short would pass for an installed agent, and the install sheet
        // would never come back to try again.
        target.Close();
        nw::WsDeleteFile(To);
        // Raises the first failure again; the results of the close and the delete above are
        // ignored so that they cannot replace it.
        throw;
    }
}

QLabel *SheetImage(QWidget *Sheet, QStyle::StandardPixmap Which)
{
    auto *image = new QLabel(Sheet);
    image->setPixmap(Sheet->style()->standardIcon(Which).pixmap(32, 32));
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return image;
}

QLabel *BoldText(QWidget *Sheet, const QString &Text)
{
    // Our labels break lines at LF alone; the texts keep the CR LF they are written with.
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto *label = new QLabel(shown, Sheet);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    // Without this the label would guess the format and could take a text for markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

const TPluginConstants &PluginConstants(TPluginKind Kind)
{
    return Constants(Kind);
}

bool PassesVersionGate(TPluginKind Kind, int Major, int Minor)
{
    const TPluginConstants &c = Constants(Kind);
    return Major > c.GateMajor || (Major == c.GateMajor && Minor >= c.GateMinor);
}

QString ToolRegistryKey(TPluginKind Kind)
{
    return QStringLiteral("\\Software\\Orvek\\Nodewarden\\Tools\\") + Constants(Kind).Name;
}

// Answers an empty string when the key is missing or "Path" is not a string, otherwise the value
// with a backslash added: C:\Tools gives C:\Tools\. An empty value gives a lone backslash, which
// callers have to treat as no folder, as AgentSourceFolder and HelpFile do.
QString GetToolPath(TPluginKind Kind)
{
    const platform::RegKey key(platform::Hive::LocalMachine, ToolRegistryKey(Kind));
    if (!key.exists())
        return {};
    const QString name = QStringLiteral("Path");
    if (key.valueExists(name) && key.valueType(name) != platform::RegValueType::String)
        return {};
    return key.readString(name) + u'\\';
}

// Turns a caught exception into text by raising it again here, so that a catch (...) elsewhere
// needs no handlers of its own. A null pointer gives an empty text.
QString ExceptionText(std::exception_ptr Error)
{
    if (!Error)
        return {};
    try {
        std::rethrow_exception(Error);
    } catch (const nw::Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return Text("Unknown error");
    }
}

// Points this library's copy of the client, message, help and wait-cursor hooks at the host. A
// service the host leaves out is reset to an empty handler, so nothing from an earlier call stays
// in force.
void InstallHostServices(const TToolHostServices &Host)
{
    // The host started the client interface; this copy only needs to reach the same client.
    nw::SetNWClient(Host.Client);
    if (Host.ShowMessage) {
        // The callback is captured by value, because the handler outlives this call and Host may
        // not.
        platform::setMessageHandler([show = Host.ShowMessage](platform::MessageKind kind,
                                                              const QString &text,
                                                              platform::MessageButtons buttons) {
            // Kinds, buttons and answers cross the library boundary as plain integers. An answer
            // outside the range from Ok to YesToAll is replaced by the cautious one for these
            // buttons, so that no invalid enumerator reaches the code that asked.
            const int answer = show(int(kind), text, int(buttons));
            if (answer < int(platform::MessageAnswer::Ok) ||
                answer > int(platform::MessageAnswer::YesToAll))
                return platform::cautiousAnswer(buttons);
            return platform::MessageAnswer(answer);
        });
    } else {
        platform::setMessageHandler({});
    }
    platform::setMessageCaption(Host.MessageCaption);
    platform::setHelpHandler(Host.ShowHelp ? platform::HelpHandler(Host.ShowHelp)
                                           : platform::HelpHandler());
    nw::SetWaitCursorHooks(nw::BeginWaitCursor, nw::EndWaitCursor);
}

// ---- TToolPage ------------------------------------------------------------------------------

TToolPage::TToolPage(TPluginKind Kind, QWidget *Parent) : QWidget(Parent), FKind(Kind)
{
    const TPluginConstants &c = Constants(Kind);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FCaption = new QLabel(c.CaptionText, this);
    FCaption->setObjectName(QStringLiteral("CaptionBand"));
    FCaption->setAutoFillBackground(true);
    QPalette band = FCaption->palette();
    // The Window colour shows only because the label fills its own background; a plain label would
    // let the page show through.
    band.setColor(QPalette::Window, palette().color(QPalette::Dark));
    band.setColor(QPalette::WindowText, Qt::white);
    FCaption->setPalette(band);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    // 17 pixels, unless a large font needs more to show the caption whole.
    FCaption->setFixedHeight(std::max(17, FCaption->fontMetrics().height() + 2));
    FCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(FCaption);

    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);

    // Nothing is shown until a refresh has a server to decide by.
    FPages->addWidget(new QWidget(FPages));

    FInstallSheet = new QWidget(FPages);
    FInstallSheet->setObjectName(QStringLiteral("InstallSheet"));
    {
        auto *grid = new QGridLayout(FInstallSheet);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(8);
        grid->addWidget(SheetImage(FInstallSheet, QStyle::SP_MessageBoxInformation), 0, 0, 2, 1);
        grid->addWidget(BoldText(FInstallSheet, QString::fromLatin1(InstallSheetText)), 0, 1);
        CB_AddToAutoexec =
            new QCheckBox(Text("Add module to server startup (autoexec.ncf)"), FInstallSheet);
        CB_AddToAutoexec->setChecked(true);
        CB_Load = new QCheckBox(Text("Load %1").arg(c.AgentModule), FInstallSheet);
        CB_Load->setChecked(true);
        InstallBtn = new QPushButton(Text("Install"), FInstallSheet);
        grid->addItem(new QSpacerItem(0, 8), 1, 1);
        grid->addWidget(CB_AddToAutoexec, 2, 1);
        grid->addWidget(CB_Load, 3, 1);
        grid->addWidget(InstallBtn, 4, 1, Qt::AlignLeft);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(5, 1);
        // RunCommand is needed here: an exception must not pass out of a slot into Qt's event
        // loop.
        connect(InstallBtn, &QPushButton::clicked, this,
                [this] { RunCommand([this] { InstallAgent(); }); });
    }
    FPages->addWidget(FInstallSheet);

    // Nothing is put on this sheet here; RefreshUntimed shows it once the agent's file is on the
    // server.
    CtrlSheet = new QWidget(FPages);
    CtrlSheet->setObjectName(QStringLiteral("CtrlSheet"));
    FPages->addWidget(CtrlSheet);

    FToOldSheet = new QWidget(FPages);
    FToOldSheet->setObjectName(QStringLiteral("ToOldSheet"));
    {
        auto *grid = new QGridLayout(FToOldSheet);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(12);
        grid->addWidget(SheetImage(FToOldSheet, QStyle::SP_MessageBoxWarning), 0, 0);
        grid->addWidget(BoldText(FToOldSheet, c.TooOldText), 0, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(1, 1);
    }
    FPages->addWidget(FToOldSheet);
}

TToolPage::~TToolPage() = default;

bool TToolPage::event(QEvent *Event)
{
    // F1 inside the page is the page's help, before the host window's own help shortcut.
    if (Event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_F1) {
        // Accepting the override makes Qt deliver F1 as an ordinary key press instead of running a
        // shortcut, and keyPressEvent then opens the help.
        Event->accept();
        return true;
    }
    return QWidget::event(Event);
}

void TToolPage::keyPressEvent(QKeyEvent *Event)
{
    // Only a plain F1 is help; with Shift or Ctrl the key goes on to the base class.
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        ShowPageHelp();
        return;
    }
    QWidget::keyPressEvent(Event);
}

// Runs an operation for the host and turns whatever it raises into a failed result, so that no
// exception crosses into the host. The operation runs before Guard returns, which is why the
// callers' lambdas may capture by reference.
template <typename F> TToolResult TToolPage::Guard(F &&Operation)
{
    try {
        Operation();
        return TToolResult::Success();
    } catch (...) {
        return TToolResult::Failure(ExceptionText(std::current_exception()));
    }
}

void TToolPage::EventSinkChanged(IToolEvents *Sink)
{
    FSink = Sink;
}

// Only stores the connection; the sheets change at the next refresh. It must not refresh by
// itself, because the host calls it from within GetCurrRef, which a refresh has called.
TToolResult TToolPage::SetCurrRef(std::uint32_t ConnRef)
{
    return Guard([&] {
        if (ConnRef != FConnRef)
            FConnRef = ConnRef;
    });
}

TToolResult TToolPage::Refresh(bool Timed)
{
    return Guard([&] {
        if (Timed)
            TimedRefresh();
        else
            RefreshUntimed();
    });
}

TToolResult TToolPage::isPrintAvail(std::uint8_t &Value)
{
    // Cleared before the guarded call, so that a failure leaves printing reported as not
    // available.
    Value = 0;
    return Guard([&] { Value = PrintAvailable(); });
}

TToolResult TToolPage::PrintClick()
{
    return Guard([&] { PrintPage(); });
}

TToolResult TToolPage::Activate()
{
    return TToolResult::Success();
}

TToolResult TToolPage::Deactivate()
{
    return Guard([&] { DeactivatePage(); });
}

TToolResult TToolPage::ControlFunc(std::int32_t)
{
    return TToolResult::Success();
}

// The counterpart of ShowSheet: the widget on show is the only record of the state, so there is no
// separate field to keep in step. The blank page counts as None.
TToolSheet TToolPage::CurrentSheet() const
{
    QWidget *shown = FPages->currentWidget();
    if (shown == FInstallSheet)
        return TToolSheet::Install;
    if (shown == CtrlSheet)
        return TToolSheet::Control;
    if (shown == FToOldSheet)
        return TToolSheet::TooOld;
    return TToolSheet::None;
}

void TToolPage::ShowSheet(TToolSheet Sheet)
{
    switch (Sheet) {
    case TToolSheet::None:
        // The blank page has no field of its own and is found by its index, so the constructor
        // must add it before the other sheets.
        FPages->setCurrentIndex(0);
        break;
    case TToolSheet::Install:
        FPages->setCurrentWidget(FInstallSheet);
        break;
    case TToolSheet::Control:
        FPages->setCurrentWidget(CtrlSheet);
        break;
    case TToolSheet::TooOld:
        FPages->setCurrentWidget(FToOldSheet);
        break;
    }
}

nwc::ConnRef TToolPage::GetConnRef()
{
    // The host answers GetCurrRef by calling SetCurrRef before the event returns. The console
    // extender keeps the first server it was given; the others follow the host's choice.
    if (FSink && (FKind != TPluginKind::Fesko || FConnRef == 0))
        FSink->GetCurrRef();
    // Read only after the host was asked, since the call above may have changed it. Zero means
    // that no server is selected, and callers have to check for it.
    return FConnRef;
}

// A connection whose information cannot be read does not pass, so the refresh never goes on to
// look for the agent's file there.
bool TToolPage::PassesGate(nwc::ConnRef Ref)
{
    nwc::ClientConnInfo info;
    if (nw::NWClient().connections().getConnInfo(Ref, nwc::InfoLevel2, info) != 0)
        return false;
    return PassesVersionGate(FKind, info.majorVersion, info.minorVersion);
}

// The proof depends on the tool. Two agents register an NCP extension and count as loaded when the
// server knows it; the console extender has none, so the server is asked for the module by name. A
// connection that cannot be opened counts as not loaded for the first two.
bool TToolPage::IsAgentLoaded()
{
    const TPluginConstants &c = Constants(FKind);
    const nwc::ConnRef ref = GetConnRef();
    switch (FKind) {
    case TPluginKind::Ribo: {
        // Asked of the server every time: a module loaded a moment ago must show at once.
        nw::ConnHandleScope handle(ref);
        nwc::NcpExtensionInfo info;
        return handle.IsOpen() && nw::NWClient().ncpExtensions().getExtensionInfoByName(
                                      handle.Handle(), c.AgentExtension, info) == nwc::cc::Success;
    }
    case TPluginKind::Mula: {
        nw::ConnHandleScope handle(ref);
        // LoadAgent and UnloadAgent clear the extension cache so that this lookup does not answer
        // from before the change.
        return handle.IsOpen() && nw::GetNCPExtensionID(handle.Handle(), c.AgentExtension) != -1;
    }
    case TPluginKind::Fesko:
        break;
    }
    return nw::IsNLMLoaded(ref, nw::AnsiToOemStr(c.AgentModule));
}

// Finds the folder the agent's files are copied from. When the registry key exists it alone
// decides, even if its path is unusable; the library's own folder serves only when there is no
// key. The answer is never empty: that case raises.
QString TToolPage::AgentSourceFolder()
{
    const platform::RegKey key(platform::Hive::LocalMachine, ToolRegistryKey(FKind));
    QString folder;
    if (key.exists()) {
        // A key without a usable folder would have the files taken from the root or from
        // wherever the program runs: the tool is not installed as it should be.
        const QString path = GetToolPath(FKind);
        // Takes off the backslash GetToolPath added, so a lone backslash becomes empty and raises
        // below. An empty path must be cut by 0, since chopped may not remove more than there is.
        folder = path.chopped(path.isEmpty() ? 0 : 1);
    } else {
        folder = FLibraryFolder;
    }
    if (folder.isEmpty())
        throw nw::Exception(
            Text("%1 is not installed: no folder is known for its files "
                 "(HKEY_LOCAL_MACHINE%2, value \"Path\")")
                .arg(Constants(FKind).CaptionText.trimmed(), ToolRegistryKey(FKind)));
    return folder;
}

QString TToolPage::HelpFile() const
{
    const QString path = GetToolPath(FKind);
    const QString file = QStringLiteral("ZP5.HLP");
    // Covers both an empty path and the lone backslash of an empty value; the bare file name is
    // then left to the help system to find.
    if (path.size() <= 1)
        return file;
    return nw::WsJoinPath(path.chopped(1), file);
}

void TToolPage::ShowPageHelp()
{
    platform::showHelp(HelpFile(), Constants(FKind).HelpContext);
}

void TToolPage::RunCommand(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (...) {
        platform::showMessage(platform::MessageKind::Error, ExceptionText(std::current_exception()),
                              platform::MessageButtons::Ok);
    }
}

// Copies the files, then edits the startup file, then loads or refreshes. A step that fails raises
// and stops the rest, so AUTOEXEC.NCF gets no line for a module that was not copied.
void TToolPage::InstallAgent()
{
    const TPluginConstants &c = Constants(FKind);
    const nwc::ConnRef ref = GetConnRef();
    if (ref == 0)
        throw nw::Exception(Text("No server is selected"));
    const QString folder = AgentSourceFolder();
    const QString system = ServerUnc(ref) + QStringLiteral("\\SYS\\SYSTEM\\");
    {
        // The block ends the hourglass after the copying; RefreshUntimed sets one of its own.
        nw::THourglass hourglass;
        for (const QString &file : c.InstallFiles)
            CopyAgentFile(nw::WsJoinPath(folder, file), system + file);
    }
    if (CB_AddToAutoexec->isChecked())
        console::StoreFileLine(system + QStringLiteral("AUTOEXEC.NCF"), {},
                               QStringLiteral("Load ") + c.AgentModule);
    // Both branches end in a refresh, which now finds the module file and replaces the install
    // sheet by the control sheet.
    if (CB_Load->isChecked())
        LoadAgent();
    else
        RefreshUntimed();
}

void TToolPage::LoadAgent()
{
    // The server loads the module itself, so it is given a volume path such as SYS:SYSTEM\RIBO.NLM
    // and not the UNC path used for copying.
    const QString module = Constants(FKind).AgentModule;
    // What the server answered shows in the refresh that follows.
    nw::LoadNLM(GetConnRef(), nw::AnsiToOemStr(QStringLiteral("SYS:SYSTEM\\") + module));
    // An extension looked up before the load would stay unknown for the cache's lifetime.
    nw::ClearNCPExtensionCache();
    RefreshUntimed();
}

void TToolPage::UnloadAgent()
{
    // A loaded module is addressed by name alone, without the path used for loading. The cache is
    // cleared afterwards, or an extension found earlier could still seem to be there.
    nw::UnloadNLM(GetConnRef(), nw::AnsiToOemStr(Constants(FKind).AgentModule));
    nw::ClearNCPExtensionCache();
    RefreshUntimed();
}

// Gives the agent's name and version for the About text. The result is empty for a tool without an
// extension, which has nothing to ask, and "Not loaded" when the server does not know the
// extension.
QString TToolPage::AgentAboutLine()
{
    const TPluginConstants &c = Constants(FKind);
    if (c.AgentExtension.isEmpty())
        return {};
    nw::ConnHandleScope handle(GetConnRef());
    nwc::NcpExtensionInfo info;
    if (!handle.IsOpen() || nw::NWClient().ncpExtensions().getExtensionInfoByName(
                                handle.Handle(), c.AgentExtension, info) != nwc::cc::Success)
        return Text("%1 Not loaded").arg(c.AgentModule);
    QString line =
        Text("%1 ver %2.%3").arg(c.AgentModule).arg(info.majorVersion).arg(info.minorVersion);
    // Revisions 1 to 26 become letters: version 1.2 with revision 3 reads "1.2C", as 'A' + 3 - 1
    // is 'C'. Revision 0 or one above 26 adds nothing.
    if (info.revision > 0 && info.revision <= 26)
        line += QChar(u'A' + info.revision - 1);
    return line;
}

QString TToolPage::AboutText()
{
    const TPluginConstants &c = Constants(FKind);
    QString text = c.CaptionText.trimmed() + Text("\nA tool page of Nodewarden");
    const QString agent = AgentAboutLine();
    if (!agent.isEmpty())
        text += QStringLiteral("\n\n") + agent;
    return text;
}

void TToolPage::ShowAbout()
{
    {
        // Only tests that the server can be reached; without a connection no message appears. The
        // scope closes the handle before the message box opens, so none is held while the user
        // reads.
        nw::ConnHandleScope handle(GetConnRef());
        if (!handle.IsOpen())
            return;
    }
    platform::showMessage(platform::MessageKind::Information, AboutText(),
                          platform::MessageButtons::Ok);
}

// Picks the sheet and refills the page. Whether the agent's file exists decides between control
// and install, not whether the agent runs, so a stopped agent can still be started from the
// control sheet.
void TToolPage::RefreshUntimed()
{
    nw::THourglass hourglass;
    const nwc::ConnRef ref = GetConnRef();
    // With no server the sheet shown before stays as it is.
    if (ref == 0)
        return;
    std::exception_ptr failure;
    try {
        // The gate comes first: a server that is too old gets its notice even if the agent's file
        // is there.
        if (!PassesGate(ref))
            ShowSheet(TToolSheet::TooOld);
        else if (nw::WsFileExists(ServerUnc(ref) + QStringLiteral("\\SYS\\SYSTEM\\") +
                                  Constants(FKind).AgentModule))
            ShowSheet(TToolSheet::Control);
        else
            ShowSheet(TToolSheet::Install);
        // Runs after the sheet is chosen, whichever it is, so the page can ask CurrentSheet what
        // to load. It is skipped when choosing the sheet failed.
        LoadPageData();
    } catch (...) {
        failure = std::current_exception();
    }
    // The agent's state is shown anew whatever happened; the first failure is the one raised.
    try {
        UpdateAgentActions();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Raised only now, after the actions were updated, and caught by Guard or RunCommand,
    // depending on who asked for the refresh.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace toolpage
