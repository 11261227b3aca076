/*
 * Drives the tool page of a server agent: its commands, its state controls and a paged log viewer.
 * Requests to the agent pass through AgentRequest, which looks the agent up by its NCP extension
 * on the page's connection. The log takes another path: OpenLog reads the whole file into FLog,
 * and ShowPage cuts one page of whole lines from it for the viewer, which searching and printing
 * then work on. TimedRefresh ties the two together by comparing the agent's log stamp with
 * FLogStamp and reopening the log when they differ.
 */
#include "plugins/antivirus/MulaPage.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uServ.h"
#include "nwclient/MulaFile.h"
#include "platform/MessageBox.h"
#include "plugins/antivirus/MulaParams.h"
#include "plugins/toolpage/FileViewForm.h"

#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace mula {

using toolpage::TPluginKind;
namespace file = nwc::mula;

namespace {

// The desktop theme's icon is used where it has one of that name, otherwise the standard icon of
// the widget's style.
QIcon Icon(const char *Name, QStyle::StandardPixmap Fallback, const QWidget *W)
{
    return QIcon::fromTheme(QString::fromLatin1(Name), W->style()->standardIcon(Fallback));
}

} // namespace

QStringList PrintLines(const QStringList &Lines, bool Selection, int StartLine, int StartColumn,
                       int EndLine, int EndColumn)
{
    QStringList out;
    const int first = Selection ? std::max(0, StartLine) : 0;
    const int last = Selection ? std::min<int>(EndLine, Lines.size() - 1) : Lines.size() - 1;
    for (int i = first; i <= last; ++i) {
        QString line = Lines[i];
        if (Selection && i == last)
            line.truncate(std::max(0, EndColumn));
        // Blanked, not removed, so the remaining text prints in the column it has in the log. The
        // count is held to the line's length, which keeps the line from growing.
        if (Selection && i == first)
            line.replace(0, std::min<qsizetype>(StartColumn, line.size()),
                         QString(std::min<qsizetype>(StartColumn, line.size()), u' '));
        // Characters past the limit are dropped, not wrapped to another line.
        out.append(line.left(PrintLineChars));
    }
    return out;
}

TMulaPage::TMulaPage(QWidget *Parent) : toolpage::TToolPage(TPluginKind::Mula, Parent)
{
    const auto command = [this](const QString &Text, const QString &Hint, const char *Name,
                                const QIcon &Icon) {
        auto *action = new QAction(Icon, Text, this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setToolTip(Hint);
        // Shortcuts work while the page or a widget inside it has the focus; for that the action
        // must also be added to the page itself, as the next line does.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    ALoad = command(tr("Load"), tr("Load MULA.NLM"), "tbLoad",
                    Icon("media-playback-start", QStyle::SP_MediaPlay, this));
    AUnload = command(tr("Unload"), tr("Unload MULA.NLM"), "tbUnload",
                      Icon("media-playback-stop", QStyle::SP_MediaStop, this));
    AParams = command(tr("Options"), tr("Options"), "tbParams",
                      Icon("document-properties", QStyle::SP_FileDialogDetailedView, this));
    AClearLog = command(tr("Clear log"), tr("Clear log"), "btn_ClearFile",
                        Icon("edit-clear", QStyle::SP_DialogResetButton, this));
    AFind = command(tr("Find text"), tr("Find text"), "btn_Find",
                    Icon("edit-find", QStyle::SP_FileDialogContentsView, this));
    AFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    AFindNext = command(tr("Find Next"), tr("Find Next"), "AFindNext", QIcon());
    AFindNext->setShortcut(Qt::Key_F3);
    AEarlierPage = command(tr("Earlier page"), tr("Show the earlier page of the log"),
                           "AEarlierPage", Icon("go-up", QStyle::SP_ArrowUp, this));
    AEarlierPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    ALaterPage = command(tr("Later page"), tr("Show the later page of the log"), "ALaterPage",
                         Icon("go-down", QStyle::SP_ArrowDown, this));
    ALaterPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    AAbout = command(tr("About"), tr("About"), "tbAbout",
                     Icon("help-about", QStyle::SP_MessageBoxInformation, this));
    // Each is enabled where its condition becomes known: Load and Unload in UpdateStateControls,
    // Clear and Find in OpenLog, Find Next in FindClick and the page steps in ShowPage.
    for (QAction *a : {ALoad, AUnload, AClearLog, AFind, AFindNext, AEarlierPage, ALaterPage})
        a->setEnabled(false);
    connect(ALoad, &QAction::triggered, this, [this] { RunCommand([this] { LoadClick(); }); });
    connect(AUnload, &QAction::triggered, this, [this] { RunCommand([this] { UnloadClick(); }); });
    connect(AParams, &QAction::triggered, this, [this] { RunCommand([this] { ParamsClick(); }); });
    connect(AClearLog, &QAction::triggered, this,
            [this] { RunCommand([this] { ClearLogClick(); }); });
    connect(AFind, &QAction::triggered, this, [this] { RunCommand([this] { FindClick(); }); });
    connect(AFindNext, &QAction::triggered, this, [this] { RunCommand([this] { FindNext(); }); });
    // Page numbers grow towards the start of the log, so the earlier page is FPage + 1. ShowPage
    // clamps the number and works from FLog in memory, without asking the server.
    connect(AEarlierPage, &QAction::triggered, this, [this] { ShowPage(FPage + 1); });
    connect(ALaterPage, &QAction::triggered, this, [this] { ShowPage(FPage - 1); });
    connect(AAbout, &QAction::triggered, this, [this] { RunCommand([this] { ShowAbout(); }); });

    auto *toolBar = new QToolBar(CtrlSheet);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setIconSize(QSize(16, 16));
    toolBar->addAction(ALoad);
    toolBar->addAction(AUnload);
    toolBar->addAction(AParams);
    toolBar->addSeparator();
    toolBar->addAction(AClearLog);
    toolBar->addAction(AFind);
    toolBar->addAction(AEarlierPage);
    toolBar->addAction(ALaterPage);
    toolBar->addSeparator();
    toolBar->addAction(AAbout);

    FStateLabel = new QLabel(tr("&State"), CtrlSheet);
    FStateLabel->setObjectName(QStringLiteral("lbl_State"));
    StateCombo = new QComboBox(CtrlSheet);
    StateCombo->setObjectName(QStringLiteral("StateCombo"));
    StateCombo->addItems({tr("Disabled"), tr("Reporting"), tr("Protecting")});
    // No entry is selected until a state has been read from the agent.
    StateCombo->setCurrentIndex(-1);
    FStateLabel->setBuddy(StateCombo);
    // Only the user's choice sends the state; the updates set the selection quietly.
    connect(StateCombo, &QComboBox::activated, this,
            [this](int Index) { RunCommand([=, this] { SetProtectionState(Index); }); });
    CB_Refresh = new QCheckBox(tr("&Autoupdate"), CtrlSheet);
    CB_Refresh->setObjectName(QStringLiteral("CB_Refresh"));
    CB_Refresh->setToolTip(tr("Enable automatic log updates"));
    CB_Refresh->setChecked(true);

    Viewer = new QPlainTextEdit(CtrlSheet);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setReadOnly(true);
    Viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    Viewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    Viewer->setFont(font);
    Viewer->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(u' ') * 8);
    Viewer->setContextMenuPolicy(Qt::ActionsContextMenu);
    Viewer->addAction(AFind);
    Viewer->addAction(AFindNext);
    Viewer->addAction(AEarlierPage);
    Viewer->addAction(ALaterPage);
    // Line and column count from 1 and refer to the page on show, not to the whole log. The panels
    // are created further down, so nothing may move the caret before that.
    connect(Viewer, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor c = Viewer->textCursor();
        Panels[0]->setText(QString::number(c.blockNumber() + 1));
        Panels[1]->setText(QString::number(c.positionInBlock() + 1));
    });

    auto *status = new QStatusBar(CtrlSheet);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    // From left to right: line, column, file size and a message, which takes the remaining width.
    const int widths[4] = {50, 50, 120, 50};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(status);
        Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        Panels[i]->setMinimumWidth(widths[i]);
        status->addWidget(Panels[i], i == 3 ? 1 : 0);
    }

    auto *stateRow = new QHBoxLayout;
    stateRow->setContentsMargins(4, 0, 4, 0);
    stateRow->addWidget(FStateLabel);
    stateRow->addWidget(StateCombo);
    stateRow->addSpacing(16);
    stateRow->addWidget(CB_Refresh);
    stateRow->addStretch();
    auto *layout = new QVBoxLayout(CtrlSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(toolBar);
    layout->addLayout(stateRow);
    layout->addWidget(Viewer, 1);
    layout->addWidget(status);
    setTabOrder(StateCombo, CB_Refresh);
    setTabOrder(CB_Refresh, Viewer);
}

TMulaPage::~TMulaPage() = default;

// Returns true only if the connection, its handle, the extension lookup and the request itself all
// succeed. The handle scope lasts until the return, so one handle serves both the lookup and the
// request.
bool TMulaPage::AgentRequest(const QByteArray &Request, std::uint16_t ReplySize, QByteArray &Reply)
{
    const nwc::ConnRef ref = GetConnRef();
    if (ref == 0)
        return false;
    const nw::ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    const std::int32_t id = nw::GetNCPExtensionID(handle.Handle(), file::AgentExtension);
    if (id < 0)
        return false;
    return nw::NWClient().ncpExtensions().request(handle.Handle(), std::uint32_t(id), Request,
                                                  ReplySize, Reply) == nwc::cc::Success;
}

int TMulaPage::GetProtectionState()
{
    QByteArray reply;
    if (!AgentRequest(QByteArray(1, char(file::RequestGetState)), 1, reply) || reply.size() < 1)
        return -1;
    // The unsigned cast keeps a byte of 0xFF at 255, distinct from the -1 that means no answer.
    return std::uint8_t(reply[0]);
}

// Sends two bytes, the request code and the state. The outcome is not reported here; the next
// UpdateStateControls reads back the state the agent holds.
void TMulaPage::SetProtectionState(int State)
{
    QByteArray reply;
    AgentRequest(QByteArray(1, char(file::RequestSetState)) + char(State), 0, reply);
}

std::uint32_t TMulaPage::GetLogStamp()
{
    QByteArray reply;
    if (!AgentRequest(QByteArray(1, char(file::RequestLogStamp)), 4, reply) || reply.size() < 4)
        return 0;
    // The stamp arrives with its low byte first: 01 02 00 00 is 0x0201, or 513. Unsigned bytes
    // keep values from 0x80 up from spreading their sign over the higher bits.
    const auto *b = reinterpret_cast<const unsigned char *>(reply.constData());
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

void TMulaPage::RequestParamsReload()
{
    QByteArray reply;
    AgentRequest(QByteArray(1, char(file::RequestReload)), 0, reply);
}

void TMulaPage::UpdateAgentActions()
{
    // UpdateStateControls sets them when the control sheet shows.
    if (CurrentSheet() != toolpage::TToolSheet::Control) {
        ALoad->setEnabled(false);
        AUnload->setEnabled(false);
    }
}

// Load and Unload are offered only if the server's version passes the gate, and then exactly one
// of them, depending on whether the agent is loaded. A missing connection or failed version query
// leaves both off.
void TMulaPage::UpdateStateControls()
{
    const nwc::ConnRef ref = GetConnRef();
    int major = 0, minor = 0;
    bool gate = false;
    if (ref != 0) {
        nwc::ClientConnInfo info;
        if (nw::NWClient().connections().getConnInfo(ref, nwc::InfoLevel2, info) == 0) {
            major = info.majorVersion;
            minor = info.minorVersion;
            gate = toolpage::PassesVersionGate(TPluginKind::Mula, major, minor);
        }
    }
    bool load = false, unload = false;
    if (gate) {
        unload = IsAgentLoaded();
        load = !unload;
    }
    ALoad->setEnabled(load);
    AUnload->setEnabled(unload);
    // Off only when the agent is known to be absent; it is then not asked for a state either.
    const bool stateOn = !load;
    FStateLabel->setEnabled(stateOn);
    StateCombo->setEnabled(stateOn);
    const int state = stateOn ? GetProtectionState() : -1;
    // -1 and any state beyond the three entries, such as 7, show as no selection.
    StateCombo->setCurrentIndex(state >= 0 && state <= 2 ? state : -1);
    Panels[3]->setText(load ? tr("The NLM is not currently loaded") : QString());
}

QString TMulaPage::LogFileName()
{
    return QStringLiteral("\\\\%1\\SYS\\ETC\\%2")
        .arg(nw::OemToAnsiStr(nw::GetServerName(GetConnRef())),
             QString::fromLatin1(file::LogFileName));
}

void TMulaPage::OpenLog(const QString &FileName)
{
    // The stamp is taken before the read. If the log grows in between, the next refresh sees a
    // different stamp and reads again; a stamp taken afterwards would hide those lines until the
    // next change.
    FLogStamp = GetLogStamp();
    // ClearLogClick passes FLogFile itself, so FileName can be that very member. CloseLog
    // therefore has to leave FLogFile alone, or the path would be empty by the time of the read.
    CloseLog();
    FLogFile = FileName;
    FSearch.clear();
    const QLocale locale;
    Panels[2]->setText(tr("File size %1").arg(toolpage::LogSizeText(0, locale)));
    QByteArray contents;
    const nwc::Completion rc = nw::NWClient().workstationFiles().readFile(FileName, contents);
    if (rc != nwc::cc::Success) {
        // A missing log leaves the viewer closed without a word.
        if (rc != nwc::cc::NoSuchDirectory && rc != 0x89FF && rc != nwc::cc::InvalidPath)
            platform::showMessage(
                platform::MessageKind::Error,
                tr("Can't open selected file:\r%1").arg(FileName + u'\r' + nw::GetNWErrorText(rc)),
                platform::MessageButtons::Ok);
        CloseLog();
        return;
    }
    Panels[2]->setText(tr("File size %1").arg(toolpage::LogSizeText(contents.size(), locale)));
    // Must be set before ShowPage, which takes both the page count and the text from FLog. Page 0
    // holds the end of the log.
    FLog = contents;
    ShowPage(0);
    AClearLog->setEnabled(true);
    AFind->setEnabled(true);
}

// Rounds up: 1048576 bytes are one page, one byte more makes two. An empty log still counts as one
// page, which keeps the clamp in ShowPage valid.
int TMulaPage::PageCount() const
{
    return std::max<int>(1, int((FLog.size() + ViewerPageBytes - 1) / ViewerPageBytes));
}

// Pages are measured back from the end of the log. With 2,500,000 bytes there are three: page 0
// starts near byte 1,451,424, page 1 near 402,848, and page 2 at 0 because its start would be
// negative. Each end is found by the same rule as the start of the next later page, so no line is
// shown twice or lost.
void TMulaPage::ShowPage(int Page)
{
    FPage = std::clamp(Page, 0, PageCount() - 1);
    // Whole lines: a page begins after the line break before its first byte and ends with the
    // line its last byte is in.
    const auto lineStart = [this](qint64 At) {
        if (At <= 0)
            return qint64(0);
        // The search starts one byte early so that a position just after a line break stays where
        // it is. Without a further break the result is the end of the log. A line longer than a
        // page can thus put both ends at the same place and leave a page empty.
        const qsizetype brk = FLog.indexOf('\n', At - 1);
        return brk < 0 ? qint64(FLog.size()) : qint64(brk) + 1;
    };
    const qint64 size = FLog.size();
    const qint64 from = lineStart(size - (FPage + 1) * ViewerPageBytes);
    const qint64 to = lineStart(size - FPage * ViewerPageBytes);
    QString text = QString::fromLatin1(FLog.mid(from, to - from)).remove(u'\r');
    if (text.endsWith(u'\n'))
        text.chop(1); // the caret goes to the last line the page holds
    Viewer->setPlainText(text);
    Viewer->moveCursor(QTextCursor::End);
    // Back to the first column, so a long last line does not leave the view scrolled to its right
    // end.
    Viewer->moveCursor(QTextCursor::StartOfBlock);
    AEarlierPage->setEnabled(FPage + 1 < PageCount());
    ALaterPage->setEnabled(FPage > 0);
}

// Empties the log and the viewer and disables what needs them, but keeps FLogFile and FLogStamp,
// which OpenLog has set by the time it calls this after a failed read.
void TMulaPage::CloseLog()
{
    FLog.clear();
    FPage = 0;
    AEarlierPage->setEnabled(false);
    ALaterPage->setEnabled(false);
    Viewer->clear();
    AFindNext->setEnabled(false);
    AClearLog->setEnabled(false);
    AFind->setEnabled(false);
}

void TMulaPage::TimedRefresh()
{
    if (CurrentSheet() != toolpage::TToolSheet::Control)
        return;
    UpdateStateControls();
    // The state is refreshed either way; the check box governs only the log. An agent that stops
    // answering gives stamp 0, which differs from a nonzero FLogStamp and reopens the log once;
    // FLogStamp is then 0 too and later ticks leave it alone.
    if (CB_Refresh->isChecked() && GetLogStamp() != FLogStamp)
        OpenLog(LogFileName());
}

// Reads the log whatever the check box says and whichever sheet is open; the state controls are
// brought up to date on the control sheet alone.
void TMulaPage::LoadPageData()
{
    FLogStamp = 0;
    if (CurrentSheet() == toolpage::TToolSheet::Control)
        UpdateStateControls();
    OpenLog(LogFileName());
}

void TMulaPage::LoadClick()
{
    const nwc::ConnRef ref = GetConnRef();
    if (ref == 0)
        return;
    nw::LoadNLM(ref, QByteArray("SYS:SYSTEM\\") + file::AgentFileName);
    // A "not registered" cached before the load would hide the agent for a while.
    nw::ClearNCPExtensionCache();
    RefreshUntimed();
}

void TMulaPage::UnloadClick()
{
    if (const nwc::ConnRef ref = GetConnRef())
        nw::UnloadNLM(ref, QByteArray(file::AgentFileName));
    // An extension id cached before the unload would have AgentRequest go on addressing an agent
    // that is gone.
    nw::ClearNCPExtensionCache();
    RefreshUntimed();
}

void TMulaPage::ParamsClick()
{
    const nwc::ConnRef ref = GetConnRef();
    TParamsDlg dlg(ref, this);
    // The dialog reaches the agent through this callback, so the request uses the page's own
    // connection.
    dlg.RequestReload = [this] { RequestParamsReload(); };
    dlg.ShowParams(QStringLiteral("\\\\%1\\SYS\\SYSTEM\\%2")
                       .arg(nw::OemToAnsiStr(nw::GetServerName(ref)),
                            QString::fromLatin1(file::ParamsFileName)));
}

void TMulaPage::ClearLogClick()
{
    // Anything but Yes leaves the log untouched, including a box closed without a choice.
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              tr("Do you want to clear log file ?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    // Clearing means writing an empty file over the log; a nonzero completion code is a failure.
    if (const nwc::Completion rc = nw::NWClient().workstationFiles().writeFile(FLogFile, {}, false))
        nw::CheckNWError(tr("Can't clear log file"), rc);
    OpenLog(FLogFile);
}

void TMulaPage::FindClick()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Find text"), tr("Text to find:"),
                                               QLineEdit::Normal, FSearch, &ok);
    // Cancelling or entering nothing keeps the previous search text, which the dialog offers again
    // next time.
    if (!ok || text.isEmpty())
        return;
    FSearch = text;
    AFindNext->setEnabled(true);
    FindNext();
}

// Searches forward from the caret to the end of the page on show, ignoring case and without
// starting over at the top. A match becomes the selection, so the next call goes on behind it.
void TMulaPage::FindNext()
{
    if (FSearch.isEmpty())
        return;
    if (!Viewer->find(FSearch))
        platform::showMessage(platform::MessageKind::Information,
                              tr("Search string '%1' not found").arg(FSearch),
                              platform::MessageButtons::Ok);
}

void TMulaPage::PrintLog(QPrinter &Printer, bool Selection)
{
    // The lines come from the viewer, that is from the page on show, so their numbers agree with
    // the cursor's block numbers.
    const QStringList lines = Viewer->toPlainText().split(u'\n');
    const QTextCursor c = Viewer->textCursor();
    QTextCursor start(Viewer->document()), end(Viewer->document());
    // selectionStart is the lower position whichever way the user dragged, so start does not come
    // after end.
    start.setPosition(c.selectionStart());
    end.setPosition(c.selectionEnd());
    const QStringList printed =
        PrintLines(lines, Selection && c.hasSelection(), start.blockNumber(),
                   start.positionInBlock(), end.blockNumber(), end.positionInBlock());
    QPainter painter;
    if (!painter.begin(&Printer))
        nw::CheckNWError(tr("Cannot print the log"), nwc::cc::IoError);
    QFont font = Viewer->font();
    // Bound to the printer's device so that the metrics below are in its resolution, not the
    // screen's.
    painter.setFont(QFont(font, painter.device()));
    const QFontMetrics metrics = painter.fontMetrics();
    const int pageHeight = painter.viewport().height();
    // y is a baseline, so the first line sits one ascent below the top. With ascent 100, spacing
    // 130 and height 1000, seven lines fit, at 100 to 880; the eighth would be at 1010 and starts
    // a new page. The check comes before drawing, so no blank page follows the last line.
    int y = metrics.ascent();
    for (const QString &line : printed) {
        if (y > pageHeight) {
            Printer.newPage();
            y = metrics.ascent();
        }
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
    painter.end();
}

void TMulaPage::PrintPage()
{
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    // The dialog offers a selection only if the viewer has one. Page ranges are turned off because
    // PrintLog does not read them.
    dlg.setOption(QAbstractPrintDialog::PrintSelection, Viewer->textCursor().hasSelection());
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    PrintLog(printer, printer.printRange() == QPrinter::Selection);
}

} // namespace mula
