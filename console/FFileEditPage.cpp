/*
 * Edits one text file on a server in a plain-text widget, with find, replace, print and an Execute
 * button for .NCF scripts. A file on a server volume is edited in place, while a DOS file is
 * edited through a copy on a volume that SaveFile writes and then copies back. OpenServerFile sets
 * the paths, the rights and the text. FOpen, the editor's read-only state and its modified flag
 * then decide what UpdateButtons enables and whether AskSave asks. Find, FindNext and Replace
 * share FLast, so each one starts from the text last searched for.
 */
#include "console/FFileEditPage.h"

#include "filemgr/EditorFile.h"
#include "filemgr/uFindTextDlg.h"
#include "filemgr/uTextReplaceDlg.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/Entries.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// The context is given by name because these free functions have no class tr() of their own; the
// strings are looked up with those of the form.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("TFileEditForm", Text);
}

void Error(const QString &Text)
{
    platform::showMessage(platform::MessageKind::Error, Text);
}

// A message that came with the failure wins; the code is turned into text only when there is none.
QString FailureText(const filemgr::TEditorFailure &Failure)
{
    return Failure.Message.isEmpty() ? nw::GetNWErrorText(Failure.Code) : Failure.Message;
}

// "SYS:ETC\HOSTS" gives "HOSTS". Without a backslash lastIndexOf returns -1, so mid(0) gives back
// the whole path.
QString FileNameOf(const QString &Path)
{
    return Path.mid(Path.lastIndexOf(u'\\') + 1);
}

// Blanks at the ends of lines go on save, as the editor has always trimmed them.
QString TrimLineEnds(const QString &Text)
{
    // "a \t\nb " becomes "a\nb", and a line of blanks only becomes empty. The number of lines
    // stays the same, and only the text to be written is trimmed, not the text in the editor.
    QStringList lines = Text.split(u'\n');
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
            --end;
        line.truncate(end);
    }
    return lines.join(u'\n');
}

} // namespace

TFileEditForm::TFileEditForm(TFileEditHost Host, QWidget *Parent)
    : QWidget(Parent), FHost(std::move(Host))
{
    setObjectName(QStringLiteral("FileEditForm"));
    Editor = new QPlainTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    Editor->setFont(font);
    // A tab spans eight blanks. The width is measured in the same fixed-pitch font, so a change of
    // font must come before this line.
    Editor->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(u' '));
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    Editor->setEnabled(false);

    auto action = [this](const QString &Text, const QString &Hint, QStyle::StandardPixmap Icon) {
        auto *a = new QAction(style()->standardIcon(Icon), Text, this);
        a->setToolTip(Hint);
        // The shortcuts work only while the focus is in this form or its children, so they don't
        // collide with other pages. This also needs the action added to the form itself, as the
        // next line does.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    SaveBatchAct = action(Tr("Save"), Tr("Save changes"), QStyle::SP_DialogSaveButton);
    SaveBatchAct->setShortcut(QKeySequence::Save);
    UndoAct = action(Tr("Undo"), Tr("Undo changes"), QStyle::SP_ArrowBack);
    RedoAct = action(Tr("Redo"), Tr("Redo"), QStyle::SP_ArrowForward);
    ExecAct = action(Tr("Execute"), Tr("Execute script on server"), QStyle::SP_MediaPlay);
    pm_Find = action(Tr("Find"), Tr("Find"), QStyle::SP_FileDialogContentsView);
    pm_Find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    pm_FindNext = action(Tr("Find Next"), Tr("Find Next"), QStyle::SP_ArrowDown);
    pm_FindNext->setShortcut(Qt::Key_F3);
    pm_Replace = action(Tr("Replace"), Tr("Replace"), QStyle::SP_BrowserReload);
    connect(SaveBatchAct, &QAction::triggered, this, [this] { SaveFile(); });
    connect(UndoAct, &QAction::triggered, this, [this] {
        Editor->undo();
        UpdateButtons();
    });
    connect(RedoAct, &QAction::triggered, this, [this] {
        Editor->redo();
        UpdateButtons();
    });
    // The path is read when the action fires, so it is that of the file open at that moment. The
    // host's callback is optional, and without it nothing happens.
    connect(ExecAct, &QAction::triggered, this, [this] {
        if (FHost.LoadExecute)
            FHost.LoadExecute(QString::fromLatin1(nw::GetNetWarePath(FWorkPath)));
    });
    connect(pm_Find, &QAction::triggered, this, &TFileEditForm::Find);
    connect(pm_FindNext, &QAction::triggered, this, &TFileEditForm::FindNext);
    connect(pm_Replace, &QAction::triggered, this, &TFileEditForm::Replace);

    // One menu serves both the arrow of the Find button and the editor's right click, where it
    // takes the place of Qt's standard edit menu.
    auto *findMenu = new QMenu(this);
    findMenu->addActions({pm_Find, pm_FindNext, pm_Replace});
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this,
            [this, findMenu](const QPoint &At) { findMenu->exec(Editor->mapToGlobal(At)); });

    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    bar->addAction(SaveBatchAct);
    auto *findBtn = new QToolButton(bar);
    findBtn->setObjectName(QStringLiteral("FindBtn"));
    findBtn->setDefaultAction(pm_Find);
    findBtn->setMenu(findMenu);
    findBtn->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(findBtn);
    bar->addAction(ExecAct);
    bar->addSeparator();
    bar->addAction(UndoAct);
    bar->addAction(RedoAct);
    // OpenServerFile shows the button again when the file name ends in .NCF.
    ExecAct->setVisible(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    LinePanel = new QLabel(this);
    ColumnPanel = new QLabel(this);
    PathPanel = new QLabel(this);
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("00000"));
    LinePanel->setMinimumWidth(digits);
    ColumnPanel->setMinimumWidth(digits);
    StatusBar1->addWidget(new QLabel(this));
    StatusBar1->addWidget(LinePanel);
    StatusBar1->addWidget(ColumnPanel);
    StatusBar1->addWidget(PathPanel, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(Editor, 1);
    layout->addWidget(StatusBar1);

    // Connected only now because UpdateButtons and UpdateCaret use the actions and panels made
    // above. UpdateButtons reads the document's state itself and ignores the flags that the
    // document's signals carry.
    connect(Editor, &QPlainTextEdit::textChanged, this, &TFileEditForm::UpdateButtons);
    connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, &TFileEditForm::UpdateCaret);
    connect(Editor->document(), &QTextDocument::modificationChanged, this,
            &TFileEditForm::UpdateButtons);
    connect(Editor->document(), &QTextDocument::undoAvailable, this, &TFileEditForm::UpdateButtons);
    connect(Editor->document(), &QTextDocument::redoAvailable, this, &TFileEditForm::UpdateButtons);
    UpdateButtons();
}

TFileEditForm::~TFileEditForm()
{
    // The agent's copy is of no use once the editor goes; what was not saved is not asked for
    // here, since the page asks through CloseFile while it can still show a box.
    DropCopy();
}

bool TFileEditForm::IsReadOnly() const
{
    return Editor->isReadOnly();
}

// Returns true only when the text is loaded and shown. Each failure tells the user, drops a copy
// already made and leaves FOpen false, so the buttons stay disabled.
bool TFileEditForm::OpenServerFile(const QString &FileName, nwc::ConnRef ConnRef, bool IsDosFile)
{
    // The earlier file is closed before any field changes, because saving it and deleting its copy
    // still need its paths and its connection.
    if (FOpen)
        CloseFile();
    const QByteArray netWarePath = nw::GetNetWarePath(FileName);
    PathPanel->setText(netWarePath.isEmpty() ? FileName : nw::OemToAnsiStr(netWarePath));
    FIsDosFile = IsDosFile;
    FConnRef = ConnRef;
    // A search is not carried over from one file to the next, so Find Next stays disabled until a
    // new search text is given.
    FLast = TSearch();
    FDosPath.clear();
    FCopyPath.clear();
    FWorkPath = FileName;
    // For a DOS file FDosPath keeps the original, FCopyPath the copy's volume path and FWorkPath
    // the same copy as a UNC path. For other files FWorkPath is the file itself and the other two
    // stay empty.
    if (IsDosFile) {
        FDosPath = FileName;
        const std::optional<QByteArray> copy =
            nw::DosFileOnVolume(ConnRef, nw::AnsiToOemStr(FileName));
        if (!copy) {
            Error(Tr("Can't open selected file:\r%1").arg(FileName) + u'\r' +
                  Tr("The server's agent module cannot give a copy of it."));
            UpdateButtons();
            return false;
        }
        FCopyPath = nw::OemToAnsiStr(*copy);
        FWorkPath = nw::VolPathToUNC(ConnRef, *copy);
    }
    // The rights are asked through the host's current connection if it supplies one, otherwise
    // through the connection passed in.
    const nwc::ConnRef current = FHost.CurrentConnRef ? FHost.CurrentConnRef() : ConnRef;
    const std::int32_t rights = nw::GetEffectiveRightsOf(current, nw::GetNetWarePath(FWorkPath));
    // A negative value means the rights could not be read. Zero is a valid answer and goes on: if
    // the text loads, the file opens read-only.
    if (rights < 0) {
        Error(Tr("Can't open selected file:\r%1").arg(FileName) + u'\r' +
              Tr("Your rights in it cannot be read."));
        DropCopy();
        UpdateButtons();
        return false;
    }
    filemgr::TEditorText text;
    const filemgr::TEditorFailure failure =
        filemgr::LoadEditorFile(FWorkPath, platform::oemCodePage(), text);
    if (failure.Failed()) {
        Error(Tr("Can't open selected file:\r%1").arg(FailureText(failure)));
        DropCopy();
        UpdateButtons();
        return false;
    }
    Editor->setPlainText(text.Text);
    // The file's own line break is kept because the editor holds only \n; SaveFile hands it back
    // to the encoder.
    FLineBreak = text.LineBreak;
    // A file the editor could not give back byte for byte is shown, never written.
    Editor->setReadOnly((rights & nwc::TR_WRITE) == 0 || !text.Faithful);
    // The text as loaded counts as saved, so Save and AskSave react only to later edits.
    Editor->document()->setModified(false);
    Editor->moveCursor(QTextCursor::Start);
    Editor->setEnabled(true);
    // Must be set before UpdateButtons, which keeps every button disabled while it is false.
    FOpen = true;
    ExecAct->setVisible(FileName.endsWith(QStringLiteral(".NCF"), Qt::CaseInsensitive));
    UpdateButtons();
    UpdateCaret();
    return true;
}

// Returns true when there is nothing to save or the user answers No. After Yes the result is that
// of SaveFile, so false means that the changes were not saved.
bool TFileEditForm::AskSave()
{
    if (!FOpen || !Editor->document()->isModified())
        return true;
    // For a DOS file the question names the original, not the working copy, whose name the user
    // never chose.
    const QString name = FileNameOf(FIsDosFile ? FDosPath : FWorkPath);
    if (platform::showMessage(
            platform::MessageKind::Confirmation,
            Tr("File %1 has been modified.\rDo you want to save changes ?").arg(name),
            platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes)
        return SaveFile();
    return true;
}

// Deletes the working copy of a DOS file. Nothing is done when there is no copy or when its path
// begins with DosFatPrefix. FCopyPath is cleared afterwards, so the destructor can call this again
// after CloseFile without a second delete.
void TFileEditForm::DropCopy()
{
    if (!FIsDosFile || FCopyPath.isEmpty() || FCopyPath.startsWith(QLatin1String(nw::DosFatPrefix)))
        return;
    nw::NWClient().workstationFiles().deleteFile(FWorkPath);
    FCopyPath.clear();
}

// The question comes before DropCopy because saving a DOS file writes through the copy, and before
// clear() because it needs the text.
void TFileEditForm::CloseFile()
{
    AskSave();
    DropCopy();
    Editor->clear();
    Editor->setEnabled(false);
    FOpen = false;
    UpdateButtons();
}

// Returns true only when the whole way to the file has worked. Until then the document stays
// modified, so Save remains enabled and the next AskSave asks again.
bool TFileEditForm::SaveFile()
{
    if (!FOpen || Editor->isReadOnly())
        return false;
    QByteArray bytes;
    QString missing;
    // The text is encoded completely before anything is written, so a character that the code page
    // lacks stops the save with the file on the server unchanged.
    if (!filemgr::EncodeEditorText(TrimLineEnds(Editor->toPlainText()), FLineBreak,
                                   platform::oemCodePage(), bytes, missing)) {
        Error(Tr("Error saving the file\r%1")
                  .arg(Tr("Code page %1 has no character for: %2")
                           .arg(platform::oemCodePage())
                           .arg(missing)));
        return false;
    }
    // For a DOS file this writes only the working copy; the original changes with the copy back
    // below.
    const filemgr::TEditorFailure failure = filemgr::SaveEditorFile(FWorkPath, bytes, !FIsDosFile);
    if (failure.Failed()) {
        Error(Tr("Error saving the file\r%1").arg(FailureText(failure)));
        return false;
    }
    // CopyVolumeFileToDos tells its own failure.
    if (FIsDosFile &&
        !nw::CopyVolumeFileToDos(FConnRef, nw::AnsiToOemStr(FDosPath), nw::AnsiToOemStr(FCopyPath)))
        return false;
    Editor->document()->setModified(false);
    UpdateButtons();
    return true;
}

// Derives every button from the current state, so it may be called at any time and in any order.
// In a read-only file Find stays enabled while Save, Undo, Redo and Replace are off.
void TFileEditForm::UpdateButtons()
{
    const bool writable = FOpen && !Editor->isReadOnly();
    SaveBatchAct->setEnabled(writable && Editor->document()->isModified());
    UndoAct->setEnabled(writable && Editor->document()->isUndoAvailable());
    RedoAct->setEnabled(writable && Editor->document()->isRedoAvailable());
    pm_Find->setEnabled(FOpen);
    pm_Replace->setEnabled(writable);
    pm_FindNext->setEnabled(FOpen && !FLast.Text.isEmpty());
    ExecAct->setEnabled(FOpen && FHost.CanLoadExecute && FHost.CanLoadExecute());
}

void TFileEditForm::UpdateCaret()
{
    // Qt counts blocks and positions from 0 and the panels from 1, so the start of the text shows
    // 1 and 1. A tab counts as one column here, whatever its width on screen.
    const QTextCursor cursor = Editor->textCursor();
    LinePanel->setText(QString::number(cursor.blockNumber() + 1));
    ColumnPanel->setText(QString::number(cursor.positionInBlock() + 1));
}

// Global has no flag in Qt; Search carries it out by moving the caret first.
QTextDocument::FindFlags TFileEditForm::Flags(const TSearch &Search) const
{
    QTextDocument::FindFlags flags;
    if (Search.Backward)
        flags |= QTextDocument::FindBackward;
    if (Search.CaseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (Search.WholeWords)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

// A match becomes the editor's selection, and ReplaceRun relies on that. A global search starts at
// the end when going backward, otherwise at the start; when it finds nothing, the caret stays
// there.
bool TFileEditForm::Search(const TSearch &Search)
{
    if (Search.Global)
        Editor->moveCursor(Search.Backward ? QTextCursor::End : QTextCursor::Start);
    return Editor->find(Search.Text, Flags(Search));
}

void TFileEditForm::NotFound()
{
    platform::showMessage(platform::MessageKind::Information,
                          Tr("Search string '%1' not found").arg(FLast.Text));
}

void TFileEditForm::Find()
{
    filemgr::TFindTextDlg dialog(this);
    if (!FLast.Text.isEmpty())
        dialog.SetFindText(FLast.Text);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FLast.Text = dialog.FindText();
    FLast.Backward = !dialog.Forward();
    FLast.CaseSensitive = dialog.CaseSensitive();
    // Reset because FLast may still hold the whole-words choice of an earlier Replace, which this
    // dialog does not set.
    FLast.WholeWords = false;
    FLast.Global = dialog.GlobalSearch();
    if (!FLast.Text.isEmpty()) {
        Editor->setFocus();
        if (!Search(FLast))
            NotFound();
    }
    // The whole-text option serves the first search only.
    FLast.Global = false;
    UpdateButtons();
}

// Goes on from the caret with the text, direction and options of the last Find or Replace.
void TFileEditForm::FindNext()
{
    if (FLast.Text.isEmpty())
        return;
    FLast.Global = false;
    if (!Search(FLast))
        NotFound();
}

// Replaces the match found, or with All each one up to the end of the search, and returns the
// number replaced. Replacing "a" by "aa" in "a b a" forward selects 0-1, leaves the caret at 2,
// then selects 5-6 and ends with "aa b aa" and a count of 2.
int TFileEditForm::ReplaceRun(const TSearch &Search, const QString &With, bool All, bool Prompt,
                              bool *NotFoundAtEnd)
{
    int replaced = 0;
    bool found = this->Search(Search);
    TSearch next = Search;
    // Only the first search may jump to the end of the text where it begins. If later ones did
    // too, replacing "a" by "aa" would find its own result again without end.
    next.Global = false;
    bool stopped = false;
    while (found && Editor->textCursor().hasSelection()) {
        platform::MessageAnswer answer = platform::MessageAnswer::Yes;
        if (Prompt)
            answer = platform::showMessage(platform::MessageKind::Confirmation,
                                           Tr("Replace this occurrence?"),
                                           platform::MessageButtons::YesNoCancel);
        QTextCursor cursor = Editor->textCursor();
        if (answer == platform::MessageAnswer::Yes) {
            // Inserting replaces the selection and leaves the cursor behind the new text. A
            // backward run must step in front of it, or it would find the new text again: "aa" put
            // in at 10 leaves the cursor at 12, and 12 - 2 gives 10.
            cursor.insertText(With);
            if (Search.Backward)
                cursor.setPosition(cursor.position() - With.size());
            Editor->setTextCursor(cursor);
            ++replaced;
        } else {
            // Passed over, or the run ends: the caret goes past it in the search's direction.
            cursor.setPosition(Search.Backward ? cursor.selectionStart() : cursor.selectionEnd());
            Editor->setTextCursor(cursor);
            // Any answer but Yes and No ends the run; No only skips this match.
            if (answer != platform::MessageAnswer::No) {
                stopped = true;
                break;
            }
        }
        // Without All the run ends after one match, whether it was replaced or passed over.
        if (!All) {
            stopped = true;
            break;
        }
        found = this->Search(next);
    }
    // True when the search ran out of matches, even if some were replaced before; false when the
    // run was cancelled or was for one match only.
    if (NotFoundAtEnd)
        *NotFoundAtEnd = !stopped;
    return replaced;
}

void TFileEditForm::Replace()
{
    filemgr::TTextReplaceDlg dialog(this);
    if (!FLast.Text.isEmpty())
        dialog.SetFindText(FLast.Text);
    const int result = dialog.exec();
    // The dialog has two ways to confirm: Accepted handles one match, mrAll handles them all.
    if (result != QDialog::Accepted && result != filemgr::mrAll)
        return;
    FLast.Text = dialog.FindText();
    // An empty text has already overwritten the last one, so UpdateButtons now disables Find Next.
    if (FLast.Text.isEmpty()) {
        UpdateButtons();
        return;
    }
    FLast.Backward = !dialog.Forward();
    FLast.CaseSensitive = dialog.CaseSensitive();
    FLast.WholeWords = dialog.WholeWords();
    FLast.Global = dialog.GlobalSearch();
    bool notFound = false;
    ReplaceRun(FLast, dialog.ReplaceText(), result == filemgr::mrAll, dialog.PromptOnReplace(),
               &notFound);
    if (notFound)
        NotFound();
    FLast.Global = false;
    UpdateButtons();
}

void TFileEditForm::PrintFile()
{
    if (!FOpen)
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    const QTextCursor cursor = Editor->textCursor();
    // Must be set before the dialog runs, so that printing the selection is offered only when
    // there is one.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, cursor.hasSelection());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // One entry for each text block, so the block numbers below serve as indexes into this list.
    const QStringList lines = Editor->toPlainText().split(u'\n');
    QStringList printed;
    if (printer.printRange() == QPrinter::Selection && cursor.hasSelection()) {
        const QTextBlock first = Editor->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = Editor->document()->findBlock(cursor.selectionEnd());
        printed = filemgr::PrintedLines(
            lines, first.blockNumber(), cursor.selectionStart() - first.position(),
            last.blockNumber(), cursor.selectionEnd() - last.position());
    } else {
        printed = filemgr::PrintedLines(lines);
    }
    QPainter painter(&printer);
    // Tying the font to the printer gives line heights in the printer's pixels, the unit in which
    // the page height is measured below.
    painter.setFont(QFont(Editor->font(), &printer));
    const int step = painter.fontMetrics().lineSpacing();
    const int height = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    int y = step;
    for (const QString &line : printed) {
        // y is the baseline of the line to be drawn. With a step of 20 and a height of 100,
        // baselines 20 to 100 hold five lines; the sixth, at 120, starts a new page at 20.
        if (y > height) {
            printer.newPage();
            y = step;
        }
        painter.drawText(0, y, line);
        y += step;
    }
}

} // namespace console
