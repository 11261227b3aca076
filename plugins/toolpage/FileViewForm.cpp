/*
 * Shows a log file in a modal dialog, where it can be searched or emptied. OpenFile reads the
 * bytes through ReadWhole and hands them to ShowFile, which sets the text, the size and the state
 * of Clear and Find together, so that they cannot disagree. ClearLogFile empties the file last
 * given to OpenFile and opens it again, so the view shows what is really on the disk. Find stores
 * the text and flags that FindNext uses, which lets F3 repeat a search without the dialog.
 */
#include "plugins/toolpage/FileViewForm.h"

#include "filemgr/uFindTextDlg.h"
#include "nw/NwClient.h"
#include "nw/WsFiles.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace toolpage {
namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("FileViewForm", text);
}

// A log that is not there (yet) or cannot be read from the disk is simply not shown; every
// other failure (rights, a file in use, a server gone) is worth telling.
bool IsIoError(nwc::Completion Code)
{
    // For these codes OpenFile empties the view and returns false without a message; a code added
    // here stops being reported.
    return Code == nwc::cc::InvalidPath || Code == nwc::cc::NoSuchDirectory ||
           Code == nwc::cc::IoError;
}

QString FailureText(const QString &FileName, nwc::Completion Code)
{
    return FileName + QStringLiteral(": ") + nw::GetNWErrorText(Code);
}

} // namespace

// Locale is a copy, so turning the group separators on leaves the caller's own untouched. The size
// is rounded: in an English locale 1264000 bytes are 1234.375 KB and give "1,234 KB", while 500
// bytes give "0 KB".
QString LogSizeText(qint64 Bytes, QLocale Locale)
{
    Locale.setNumberOptions(Locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return Tr("%1 KB").arg(Locale.toString(double(Bytes) / 1024.0, 'f', 0));
}

TFileViewForm::TFileViewForm(const QString &Caption, QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(Caption);
    setSizeGripEnabled(true);
    resize(640, 420);

    FViewer = new QPlainTextEdit(this);
    FViewer->setReadOnly(true);
    FViewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    FViewer->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The caret stays visible in a read-only view, so that its line and column mean something.
    FViewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    FSizeLabel = new QLabel(this);
    FPosLabel = new QLabel(this);
    FColLabel = new QLabel(this);
    for (QLabel *label : {FSizeLabel, FPosLabel, FColLabel}) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(
            label->fontMetrics().horizontalAdvance(QStringLiteral("Column: 00000")));
    }
    FClearBtn = new QPushButton(Tr("Clear log file"), this);
    FFindBtn = new QPushButton(Tr("Find"), this);
    FCloseBtn = new QPushButton(Tr("Close"), this);
    FCloseBtn->setDefault(true);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(FSizeLabel);
    bottom->addWidget(FPosLabel);
    bottom->addWidget(FColLabel);
    bottom->addStretch(1);
    bottom->addWidget(FClearBtn);
    bottom->addWidget(FFindBtn);
    bottom->addWidget(FCloseBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FViewer, 1);
    layout->addLayout(bottom);

    auto *findAction = new QAction(this);
    findAction->setShortcut(QKeySequence::Find);
    addAction(findAction);
    auto *findNextAction = new QAction(this);
    findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    addAction(findNextAction);

    connect(FClearBtn, &QPushButton::clicked, this, &TFileViewForm::ClearLogFile);
    connect(FFindBtn, &QPushButton::clicked, this, &TFileViewForm::Find);
    connect(FCloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // The shortcut works whatever the button's state, so it has to ask the button; otherwise
    // Ctrl+F would search when no file is open.
    connect(findAction, &QAction::triggered, this, [this] {
        if (FFindBtn->isEnabled())
            Find();
    });
    connect(findNextAction, &QAction::triggered, this, [this] {
        if (FFindBtn->isEnabled())
            FindNext();
    });
    connect(FViewer, &QPlainTextEdit::cursorPositionChanged, this, &TFileViewForm::ShowCaret);

    new platform::FormStateKeeper(this, QStringLiteral("Dialogs\\FileViewForm"));
    // Must come after the widgets are made, since it writes to them; a new dialog starts in the
    // same state as after a failed open.
    ShowFile({}, false);
}

TFileViewForm::~TFileViewForm() = default;

void TFileViewForm::ShowFile(const QByteArray &Contents, bool Opened)
{
    // The server writes its logs in its OEM code page.
    FViewer->setPlainText(nw::OemToAnsiStr(Contents));
    FViewer->moveCursor(QTextCursor::End);
    FViewer->ensureCursorVisible();
    FSizeLabel->setText(Opened ? LogSizeText(Contents.size(), QLocale()) : QString());
    FClearBtn->setEnabled(Opened);
    FFindBtn->setEnabled(Opened);
    // Called directly because the viewer's signal does not come when the caret stays where it was,
    // and the labels would then be left blank.
    ShowCaret();
}

void TFileViewForm::ShowCaret()
{
    // Qt counts blocks and positions from 0, the labels from 1. With wrapping off, a block is one
    // line on the screen.
    const QTextCursor caret = FViewer->textCursor();
    FPosLabel->setText(Tr("Line: %1").arg(caret.blockNumber() + 1));
    FColLabel->setText(Tr("Column: %1").arg(caret.positionInBlock() + 1));
}

bool TFileViewForm::OpenFile(const QString &FileName)
{
    FFileName = FileName;
    QByteArray contents;
    // Without a client only a local path can be read. A server path then fails with
    // RequesterFailure, which is not one of the silent codes, so the user is told.
    const nwc::Completion rc = nw::HasNWClient() || nw::IsLocalPath(FileName)
                                   ? ReadWhole(FileName, contents)
                                   : nwc::cc::RequesterFailure;
    if (rc != nwc::cc::Success) {
        ShowFile({}, false);
        if (!IsIoError(rc))
            platform::showMessage(
                platform::MessageKind::Error,
                Tr("Can't open selected file:\r%1").arg(FailureText(FileName, rc)),
                platform::MessageButtons::Ok);
        return false;
    }
    ShowFile(contents, true);
    return true;
}

// Reads until a block comes back empty instead of up to a size taken beforehand, so what the agent
// appends meanwhile is included. On failure Contents may hold the blocks read so far; OpenFile
// drops them.
nwc::Completion TFileViewForm::ReadWhole(const QString &FileName, QByteArray &Contents)
{
    Contents.clear();
    nw::TWsFile file;
    // The agent keeps writing its log: reading must not stop it.
    if (const nwc::Completion rc =
            file.Open(FileName, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone))
        return rc;
    constexpr qint32 Block = 64 * 1024;
    QByteArray data;
    for (;;) {
        // The bytes gathered are the next offset: 0, then 65536 after one full block. A short
        // block moves it only by what arrived.
        if (const nwc::Completion rc = file.ReadAt(Contents.size(), Block, data))
            return rc;
        if (data.isEmpty())
            break;
        Contents += data;
    }
    return file.Close();
}

QString TFileViewForm::Text() const
{
    return FViewer->toPlainText();
}

void TFileViewForm::ClearLogFile()
{
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              Tr("Do you want to clear log file ?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    nw::TWsFile file;
    // Opening with CreateAlways is what empties the file; nothing is written before the close.
    nwc::Completion rc =
        file.Open(FFileName, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyWrite);
    if (rc == nwc::cc::Success)
        rc = file.Close();
    if (rc != nwc::cc::Success) {
        platform::showMessage(platform::MessageKind::Error,
                              Tr("Can't clear log file\r%1").arg(FailureText(FFileName, rc)),
                              platform::MessageButtons::Ok);
        return;
    }
    OpenFile(FFileName);
}

// Searches from the caret unless a global search is chosen. OpenFile leaves the caret at the end,
// so a forward search finds nothing there until the caret is moved up or the search is made
// global.
void TFileViewForm::Find()
{
    filemgr::TFindTextDlg dialog(this);
    const QString selected = FViewer->textCursor().selectedText();
    if (!selected.isEmpty())
        dialog.SetFindText(selected);
    if (dialog.exec() != QDialog::Accepted || dialog.FindText().isEmpty())
        return;
    FSearch = dialog.FindText();
    FSearchFlags = {};
    if (dialog.CaseSensitive())
        FSearchFlags |= QTextDocument::FindCaseSensitively;
    if (!dialog.Forward())
        FSearchFlags |= QTextDocument::FindBackward;
    if (dialog.GlobalSearch())
        FViewer->moveCursor(dialog.Forward() ? QTextCursor::Start : QTextCursor::End);
    FindNext();
}

void TFileViewForm::FindNext()
{
    // Find comes back here only with a text that is not empty, so the two cannot call each other
    // endlessly.
    if (FSearch.isEmpty()) {
        Find();
        return;
    }
    // A match is selected and moves the caret, from where the next F3 goes on. The search does not
    // wrap round: a miss means nothing lies ahead in the chosen direction.
    if (!FViewer->find(FSearch, QTextDocument::FindFlags(FSearchFlags)))
        platform::showMessage(platform::MessageKind::Information,
                              Tr("Search string '%1' not found").arg(FSearch),
                              platform::MessageButtons::Ok);
}

} // namespace toolpage
