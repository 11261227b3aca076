/*
 * Drives a plain-text editor window, free or docked, that loads a file in a code page, edits,
 * searches and prints it, and writes it back. Text moves from LoadEditorFile into FEditor, and
 * from there through Text() and EncodeEditorText to SaveEditorFile. FFileName tells a new text,
 * named Untitled(), from one with a path, and a non-empty FNotFaithfulWhy marks a text that must
 * not overwrite its source. CloseFile discards without asking, so AskSave has to come before it.
 * Signals from the editor lead to UpdateStatus and UpdateActions, which work out the labels and
 * enabled actions afresh from the document.
 */
#include "filemgr/uEditor.h"

#include "filemgr/EditorFile.h"
#include "filemgr/EditorView.h"
#include "filemgr/uFindTextDlg.h"
#include "filemgr/uTextReplaceDlg.h"
#include "nw/WsFiles.h"
#include "nw/uNWError.h"
#include "platform/CodePage.h"

#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <optional>

namespace filemgr {

namespace {

// The fixed context keeps the form's strings in one translation group, also when used inside a
// lambda. A text without a translation comes back unchanged.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("TEditFileForm", Text);
}

QTextDocument::FindFlags Flags(bool Backward, bool MatchCase, bool WholeWords)
{
    QTextDocument::FindFlags flags;
    if (Backward)
        flags |= QTextDocument::FindBackward;
    if (MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (WholeWords)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

// The cursor with its selection given up, at its end going forward and its start going back.
void Collapse(QTextEdit &Editor, bool Backward)
{
    QTextCursor c = Editor.textCursor();
    // A match from 10 to 13 leaves the cursor at 13 going forward and at 10 going back, so the
    // next search starts beyond it and can't return the same match.
    const int at = Backward ? c.selectionStart() : c.selectionEnd();
    c.setPosition(at);
    Editor.setTextCursor(c);
}

} // namespace

TEditFileForm::TEditFileForm(QWidget *parent)
    : QMainWindow(parent), FEditor(new TEditorView), FPathLabel(new QLabel), FTopPanel(new QWidget),
      FCodePage(platform::oemCodePage())
{
    setObjectName(QStringLiteral("EditFileForm"));
    FEditor->setObjectName(QStringLiteral("Editor1"));
    FEditor->setAcceptRichText(false);
    FEditor->setTabChangesFocus(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    FEditor->setFont(font);
    FEditor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    QFont bold = FPathLabel->font();
    bold.setBold(true);
    FPathLabel->setFont(bold);
    FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *top = new QHBoxLayout(FTopPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(FPathLabel, 1);

    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(FTopPanel);
    column->addWidget(FEditor, 1);
    setCentralWidget(central);

    // UpdateStatus writes to these labels by index and then runs UpdateActions, which uses the
    // actions. Labels and actions must therefore exist before the signals below are connected.
    for (QLabel *&panel : FStatus) {
        panel = new QLabel;
        statusBar()->addWidget(panel);
    }
    BuildActions();
    RestoreState();
    ApplyTabs();
    ApplyWrap();
    connect(FEditor, &TEditorView::InsertModeChanged, this, &TEditFileForm::UpdateStatus);
    connect(FEditor, &QTextEdit::cursorPositionChanged, this, &TEditFileForm::UpdateStatus);
    connect(FEditor, &QTextEdit::textChanged, this, &TEditFileForm::UpdateStatus);
    connect(FEditor, &QTextEdit::selectionChanged, this, &TEditFileForm::UpdateActions);
    connect(FEditor->document(), &QTextDocument::modificationChanged, this,
            &TEditFileForm::UpdateStatus);
    resize(640, 480);
    EnableActions(false);
    UpdateLayout();
    UpdateStatus();
}

TEditFileForm::~TEditFileForm()
{
    SaveState();
}

QTextEdit &TEditFileForm::Editor()
{
    return *FEditor;
}

void TEditFileForm::BuildActions()
{
    auto make = [this](const QString &Text, const QKeySequence &Key = {}) {
        auto *a = new QAction(Text, this);
        if (!Key.isEmpty())
            a->setShortcut(Key);
        return a;
    };
    ANew = make(Tr("New"));
    AFileOpen = make(Tr("Open"));
    ASave = make(Tr("&Save"), Qt::Key_F2);
    ASaveAs = make(Tr("Save As"));
    APrint = make(Tr("&Print"));
    ADock = make(Tr("Dock"));
    AUnDock = make(Tr("UnDock"));
    AUnDock->setEnabled(false);
    AClose = make(Tr("&Close"));
    AUndo = make(Tr("&Undo"), QKeySequence::Undo);
    // Alt+Backspace undoes as well; Redo has keys of its own, so the menu's item and the keys
    // both redo.
    AUndo->setShortcuts({QKeySequence::Undo, QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    ARedo = make(Tr("&Redo"));
    ARedo->setShortcuts({QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z),
                         QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace)});
    ACut = make(Tr("Cu&t"), QKeySequence::Cut);
    ACopy = make(Tr("&Copy"), QKeySequence::Copy);
    APaste = make(Tr("&Paste"), QKeySequence::Paste);
    ADelete = make(Tr("&Delete"), Qt::Key_Delete);
    ASelectAll = make(Tr("&Select All"));
    AFind = make(Tr("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    AReplace = make(Tr("&Replace"));
    AFindNext = make(Tr("Find &Next"), Qt::Key_F3);
    AGoToLine = make(Tr("&Go to line..."), Qt::Key_F4);
    ABackup = make(Tr("Create &backup file"));
    ABackup->setCheckable(true);
    ABackup->setChecked(true);
    // The default context would claim these keys for the whole window. This one ties them to focus
    // in a widget that holds the action, so a focused editor handles the keys by itself.
    for (QAction *a : {ACut, ACopy, APaste, ADelete})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(ANew, &QAction::triggered, this, &TEditFileForm::NewFile);
    connect(AFileOpen, &QAction::triggered, this, [this] {
        if (!AskSave())
            return;
        const QString path = QFileDialog::getOpenFileName(
            this, Tr("Open"), {},
            Tr("Text Files (*.txt);;Batch Files (*.bat);;Ini Files (*.ini);;All Files (*)"));
        if (!path.isEmpty())
            OpenFile(path);
    });
    connect(ASave, &QAction::triggered, this, &TEditFileForm::Save);
    connect(ASaveAs, &QAction::triggered, this, [this] {
        // A new text has no name worth proposing, so the dialog starts with an empty one instead
        // of the placeholder.
        const QString shown = FFileName == Untitled() ? QString() : FFileName;
        const QString path = QFileDialog::getSaveFileName(
            this, Tr("Save %1 As").arg(nw::WsExtractFileName(shown)), shown,
            Tr("Text Files (*.txt);;Batch Files (*.bat);;Ini Files (*.ini);;All Files (*)"));
        if (!path.isEmpty())
            SaveAs(path);
    });
    connect(APrint, &QAction::triggered, this, &TEditFileForm::Print);
    connect(ADock, &QAction::triggered, this, &TEditFileForm::DockRequested);
    connect(AUnDock, &QAction::triggered, this, &TEditFileForm::UnDockRequested);
    connect(AClose, &QAction::triggered, this, [this] {
        // Docked, the form stays and the file is closed in place. Undocked, close() leads to
        // closeEvent, which asks about changes itself, so asking here too would put the question
        // twice.
        if (FDocked) {
            if (AskSave())
                CloseFile();
        } else {
            close();
        }
    });
    connect(AUndo, &QAction::triggered, FEditor, &QTextEdit::undo);
    connect(ARedo, &QAction::triggered, FEditor, &QTextEdit::redo);
    connect(ACut, &QAction::triggered, FEditor, &QTextEdit::cut);
    connect(ACopy, &QAction::triggered, FEditor, &QTextEdit::copy);
    connect(APaste, &QAction::triggered, FEditor, &QTextEdit::paste);
    connect(ADelete, &QAction::triggered, this, [this] {
        QTextCursor c = FEditor->textCursor();
        if (c.hasSelection())
            c.removeSelectedText();
        else
            c.deleteChar();
    });
    connect(ASelectAll, &QAction::triggered, FEditor, &QTextEdit::selectAll);
    connect(AFind, &QAction::triggered, this, &TEditFileForm::Find);
    connect(AReplace, &QAction::triggered, this, &TEditFileForm::Replace);
    connect(AFindNext, &QAction::triggered, this, &TEditFileForm::FindNext);
    connect(AGoToLine, &QAction::triggered, this, &TEditFileForm::AskGoToLine);
    connect(ABackup, &QAction::toggled, this, [this](bool On) { FBackup = On; });

    APrintSetup = make(Tr("P&rint setup..."));
    connect(APrintSetup, &QAction::triggered, this, [this] {
        QPageSetupDialog dialog(&FPrinter, this);
        dialog.exec();
    });

    QMenu *file = menuBar()->addMenu(Tr("&File"));
    file->addActions({ANew, AFileOpen, ASave, ASaveAs});
    file->addSeparator();
    file->addActions({APrint, APrintSetup});
    file->addSeparator();
    file->addActions({ADock, AUnDock, AClose});
    QMenu *edit = menuBar()->addMenu(Tr("&Edit"));
    edit->addActions({AUndo, ARedo});
    edit->addSeparator();
    edit->addActions({ACut, ACopy, APaste, ADelete, ASelectAll});
    QMenu *search = menuBar()->addMenu(Tr("&Search"));
    search->addActions({AFind, AReplace, AFindNext, AGoToLine});
    QMenu *options = menuBar()->addMenu(Tr("&Options"));
    // This must run before the name table below, which calls setObjectName on the option actions
    // as well and needs their pointers set.
    BuildOptions(*options);

    QToolBar *bar = addToolBar(Tr("Editor"));
    bar->setMovable(false);
    bar->addActions({AClose, AFileOpen, ASave, AUndo, AFind});
    FEditor->setContextMenuPolicy(Qt::ActionsContextMenu);
    FEditor->addActions({AFind, AFindNext, AReplace});

    const std::pair<QAction *, const char *> names[] = {{ANew, "ANew"},
                                                        {AFileOpen, "AFileOpen"},
                                                        {ASave, "ASave"},
                                                        {ASaveAs, "ASaveAs"},
                                                        {APrint, "APrint"},
                                                        {APrintSetup, "APrintSetup"},
                                                        {ADock, "ADock"},
                                                        {AUnDock, "AUnDock"},
                                                        {AClose, "AClose"},
                                                        {AUndo, "AUndo"},
                                                        {ARedo, "ARedo"},
                                                        {ACut, "ACut"},
                                                        {ACopy, "ACopy"},
                                                        {APaste, "APaste"},
                                                        {ADelete, "ADelete"},
                                                        {ASelectAll, "ASelectAll"},
                                                        {AFind, "AFind"},
                                                        {AReplace, "AReplace"},
                                                        {AFindNext, "AFindNext"},
                                                        {AGoToLine, "AGoToLine"},
                                                        {ABackup, "ABackup"},
                                                        {AAutoIndent, "AAutoIndent"},
                                                        {AFont, "AFont"},
                                                        {AFixedTabs, "AFixedTabs"},
                                                        {ARealTabs, "ARealTabs"},
                                                        {ASmartTabs, "ASmartTabs"},
                                                        {ATabSize, "ATabSize"},
                                                        {AWordWrap, "AWordWrap"},
                                                        {AWrapToWindow, "AWrapToWindow"},
                                                        {AWrapColumn, "AWrapColumn"}};
    for (const auto &[action, name] : names)
        action->setObjectName(QString::fromLatin1(name));
}

QString TEditFileForm::Text() const
{
    // Block by block: the document's plain text would turn no-break spaces into blanks.
    QStringList lines;
    // One entry per block keeps line indexes equal to block numbers, which PrintTo relies on. An
    // empty document still has one block and gives an empty string. The join uses a bare line
    // feed; the file's own line break is passed to EncodeEditorText separately.
    for (QTextBlock b = FEditor->document()->begin(); b.isValid(); b = b.next())
        lines.append(b.text());
    return lines.join(QLatin1Char('\n'));
}

bool TEditFileForm::ReadOnlyText() const
{
    return FEditor->isReadOnly();
}

void TEditFileForm::SetBackup(bool On)
{
    // Goes through the action, whose toggled signal updates FBackup, so the check mark and the
    // flag change together.
    ABackup->setChecked(On);
}

bool TEditFileForm::OpenFile(const QString &Path)
{
    if (!AskSave())
        return false;
    // The old file is closed before the new one is loaded, so a failed load leaves an empty editor
    // and not the previous text under a new name.
    CloseFile();
    FSearchText.clear();
    FFileName = Path;
    TEditorText text;
    const TEditorFailure failure = LoadEditorFile(Path, FCodePage, text);
    if (failure.Failed()) {
        const QString why =
            failure.Message.isEmpty() ? nw::GetNWErrorText(failure.Code) : failure.Message;
        FLastMessage =
            Tr("Unable to open file:") + QLatin1Char('\n') + Path + QLatin1Char('\n') + why;
        // Docked, the failure takes the place of the path in the top panel, through UpdateLayout
        // below, and no box is opened. A free window shows the box and goes back to having no
        // name.
        if (FDocked) {
            FFileName = Tr("Unable to open file:") + Path;
        } else {
            FFileName.clear();
            ShowError(FLastMessage);
        }
        EnableActions(false);
    } else {
        // The text has to be in the editor before the check below, which reads it back and
        // compares. A paragraph separator character (U+2029) in the file, for example, would come
        // back from Text() as a line feed, and the mismatch makes the text read-only. A reason
        // already given by the loader is kept.
        FEditor->setPlainText(text.Text);
        FLineBreak = text.LineBreak;
        FNotFaithfulWhy = text.NotFaithfulWhy;
        // What the editor would write back must be what the file holds.
        if (FNotFaithfulWhy.isEmpty() && Text() != text.Text)
            FNotFaithfulWhy = Tr("the editor would change some of its characters");
        FEditor->setReadOnly(!FNotFaithfulWhy.isEmpty());
        // Loading is not an edit; with the flag set, AskSave would ask about a file nobody has
        // changed.
        FEditor->document()->setModified(false);
        FEditor->moveCursor(QTextCursor::Start);
        if (!FNotFaithfulWhy.isEmpty())
            FLastMessage = Tr("Opened read-only: %1.").arg(FNotFaithfulWhy);
        EnableActions(true);
    }
    if (!isVisible() && !FDocked)
        show();
    UpdateLayout();
    return !failure.Failed();
}

// True means the caller may go on and drop the text: nothing was changed, the user declined to
// save, or the save worked. After No the document stays modified, since discarding it is left to
// the caller. Cancel and a failed save both give false.
bool TEditFileForm::AskSave()
{
    if (FEditor->document()->isModified()) {
        const int answer = Ask(Tr("File %1 has been modified.\nDo you want to save changes?")
                                   .arg(nw::WsExtractFileName(FFileName)),
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes && !Save())
            return false;
    }
    UpdateActions();
    return true;
}

QString TEditFileForm::SaveErrorText(const QString &Detail) const
{
    return Tr("Unable to save file:") + QLatin1Char('\n') + FFileName + QLatin1Char('\n') + Detail;
}

bool TEditFileForm::Save()
{
    if (FFileName == Untitled()) {
        // trigger() runs the dialog and the save before it returns, but gives no result. The
        // modified flag stands in for one: a cancelled dialog or a failed save leaves changed text
        // marked as modified, so the answer is false.
        ASaveAs->trigger();
        return !FEditor->document()->isModified();
    }
    return SaveAs(FFileName);
}

bool TEditFileForm::SaveAs(const QString &Path)
{
    // The refusals below leave through this helper, with FFileName, the text and its modified flag
    // as they were.
    auto fail = [this](const QString &Detail) {
        FLastMessage = SaveErrorText(Detail);
        ShowError(FLastMessage);
        return false;
    };
    // A file the editor could not read faithfully is never written back over itself.
    if (!FNotFaithfulWhy.isEmpty() && nw::WsNormalizedPath(Path) == nw::WsNormalizedPath(FFileName))
        return fail(Tr("The file was opened read-only: %1.").arg(FNotFaithfulWhy));
    // Encoding comes before any writing, so a character missing from the code page stops the save
    // while the file on disk is still untouched.
    QByteArray bytes;
    QString missing;
    if (!EncodeEditorText(Text(), FLineBreak, FCodePage, bytes, missing))
        return fail(Tr("Code page %1 has no character for: %2").arg(FCodePage).arg(missing));
    const TEditorFailure failure = SaveEditorFile(Path, bytes, FBackup);
    if (failure.Failed()) {
        QString detail = nw::GetNWErrorText(failure.Code);
        if (!failure.Message.isEmpty())
            detail += QLatin1Char('\n') + failure.Message;
        return fail(detail);
    }
    FFileName = Path;
    // The written file now comes from the editor's own text, so the reason for read-only no longer
    // applies. A text opened read-only gets here by being saved under another path.
    FNotFaithfulWhy.clear();
    FEditor->setReadOnly(false);
    FEditor->document()->setModified(false);
    FLastMessage.clear();
    UpdateLayout();
    return true;
}

void TEditFileForm::NewFile()
{
    if (!AskSave())
        return;
    CloseFile();
    // Set after CloseFile, which clears the name. Save recognises this name and asks for a real
    // path.
    FFileName = Untitled();
    FLineBreak = "\r\n";
    EnableActions(true);
    UpdateLayout();
}

void TEditFileForm::CloseFile()
{
    // clear() also empties the undo history, so Undo can't bring back the closed text. FSearchText
    // survives here; OpenFile clears it itself.
    FEditor->clear();
    FEditor->setReadOnly(false);
    FEditor->document()->setModified(false);
    FNotFaithfulWhy.clear();
    FFileName.clear();
    EnableActions(false);
    UpdateLayout();
}

void TEditFileForm::SetDocked(bool Docked)
{
    FDocked = Docked;
    ADock->setEnabled(!Docked);
    AUnDock->setEnabled(Docked);
    UpdateLayout();
}

void TEditFileForm::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window and its text when the user cancels or the save fails.
    // Closed goes out last, so its receivers find the file already closed.
    if (!AskSave()) {
        event->ignore();
        return;
    }
    CloseFile();
    event->accept();
    Q_EMIT Closed();
}

int TEditFileForm::Ask(const QString &Text, int Buttons)
{
    return QMessageBox::question(this, windowTitle(), Text, QMessageBox::StandardButtons(Buttons));
}

void TEditFileForm::ShowError(const QString &Text)
{
    QMessageBox::critical(this, windowTitle(), Text);
}

void TEditFileForm::ShowInfo(const QString &Text)
{
    QMessageBox::information(this, windowTitle(), Text);
}

void TEditFileForm::EnableActions(bool On)
{
    // UpdateActions leaves AClose alone, so its state is decided here. The two find actions are
    // worked out again from the document by UpdateActions, which the callers reach through
    // UpdateLayout right afterwards.
    AClose->setEnabled(On);
    AFind->setEnabled(On);
    AFindNext->setEnabled(On && !FSearchText.isEmpty());
}

// Runs on selection changes and, through UpdateStatus, on cursor moves and edits, so it must stay
// quick and must not change the text. Read-only text blocks Cut, Paste and Replace, while Copy and
// Find stay usable.
void TEditFileForm::UpdateActions()
{
    const bool text = !FEditor->document()->isEmpty();
    const bool writable = !FEditor->isReadOnly();
    const bool selection = FEditor->textCursor().hasSelection();
    ASelectAll->setEnabled(text);
    APrint->setEnabled(text);
    AFind->setEnabled(text);
    AReplace->setEnabled(text && writable);
    AGoToLine->setEnabled(text);
    AFindNext->setEnabled(text && !FSearchText.isEmpty());
    ASave->setEnabled(FEditor->document()->isModified());
    AUndo->setEnabled(FEditor->document()->isUndoAvailable());
    ARedo->setEnabled(FEditor->document()->isRedoAvailable());
    ACopy->setEnabled(selection);
    ACut->setEnabled(selection && writable);
    const QClipboard *clip = QGuiApplication::clipboard();
    APaste->setEnabled(writable && clip && !clip->text().isEmpty());
}

void TEditFileForm::UpdateLayout()
{
    FTopPanel->setVisible(FDocked);
    SetCaption(FFileName);
    UpdateActions();
}

void TEditFileForm::SetCaption(const QString &Name)
{
    if (FDocked) {
        setWindowTitle(Tr("Editor"));
        FPathLabel->setText(Name);
    } else {
        setWindowTitle(Name.isEmpty() ? Tr("Editor") : Tr("Editor") + QStringLiteral(": ") + Name);
    }
}

void TEditFileForm::UpdateStatus()
{
    const QTextCursor c = FEditor->textCursor();
    // Qt counts blocks and positions from 0 and the panels count from 1, so a cursor at the very
    // start shows 1 and 1.
    FStatus[0]->setText(QString::number(c.blockNumber() + 1));
    FStatus[1]->setText(QString::number(c.positionInBlock() + 1));
    FStatus[2]->setText(FEditor->document()->isModified() ? Tr("Modified")
                        : FEditor->isReadOnly()           ? Tr("Read-only")
                                                          : QString());
    FStatus[3]->setText(Tr("Total: %1").arg(FEditor->document()->blockCount()));
    // characterCount includes the closing paragraph separator that even an empty document has,
    // hence the - 1. Two lines holding "ab" and "c" give 5 - 1 = 4, with the line break counted as
    // one.
    FStatus[4]->setText(Tr("Bytes: %1").arg(FEditor->document()->characterCount() - 1));
    FStatus[5]->setText(FEditor->overwriteMode() ? Tr("Overwrite") : Tr("Insert"));
    UpdateActions();
}

void TEditFileForm::Find()
{
    TFindTextDlg dlg(this);
    const QString selected = FEditor->textCursor().selectedText();
    dlg.SetFindText(selected.isEmpty() ? FSearchText : selected);
    if (dlg.exec() != QDialog::Accepted || dlg.FindText().isEmpty())
        return;
    // These fields outlive the dialog, so FindNext can repeat the search with the same settings.
    FSearchText = dlg.FindText();
    FSearchBackward = !dlg.Forward();
    FSearchCase = dlg.CaseSensitive();
    FSearchGlobal = dlg.GlobalSearch();
    FindNext();
}

bool TEditFileForm::FindNext()
{
    if (FSearchText.isEmpty())
        return false;
    if (FSearchGlobal) {
        FEditor->moveCursor(FSearchBackward ? QTextCursor::End : QTextCursor::Start);
        // A global search starts from the edge once; the next ones go on from the match.
        FSearchGlobal = false;
    }
    // The search starts at the cursor and selects its match, so calling again moves on to the next
    // one. It doesn't wrap round at the end of the text.
    const bool found = FEditor->find(FSearchText, Flags(FSearchBackward, FSearchCase, false));
    if (!found) {
        FLastMessage = Tr("Search string '%1' not found").arg(FSearchText);
        ShowInfo(FLastMessage);
    }
    UpdateActions();
    return found;
}

// The replace operation the loop drives: a selection that matches is replaced (Replaced
// counts it), then the next occurrence is found and selected. -1 when none is found.
int TEditFileForm::ReplaceStep(const TReplaceRequest &Request, int &Replaced)
{
    QTextCursor c = FEditor->textCursor();
    const Qt::CaseSensitivity cs = Request.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The selection is compared with the search text instead of being taken for a match, so after
    // Collapse nothing is replaced and the step just searches on.
    if (c.hasSelection() && c.selectedText().compare(Request.Find, cs) == 0) {
        c.insertText(Request.Replace);
        // insertText leaves the cursor after the new text. Going back, it must stand before it, or
        // the search could match inside the replacement: with "cat" replaced by "concat" at
        // position 10, the cursor moves from 16 to 10.
        if (Request.Backward)
            c.setPosition(c.position() - int(Request.Replace.size()));
        FEditor->setTextCursor(c);
        ++Replaced;
    }
    const bool found =
        FEditor->find(Request.Find, Flags(Request.Backward, Request.MatchCase, Request.WholeWords));
    return found ? Replaced : -1;
}

// Each pass of the loop settles the selected occurrence and lets ReplaceStep select the next. For
// "a b a" with a replaced by x, All set and no prompt, the first step only finds, the second and
// third replace, and the third returns -1. The result is 2, and NotFound is set because the search
// ran out.
int TEditFileForm::RunReplace(const TReplaceRequest &Request, bool *NotFound)
{
    if (NotFound)
        *NotFound = false;
    // An empty search text or a read-only editor gives 0 without a message, and NotFound stays
    // false.
    if (Request.Find.isEmpty() || FEditor->isReadOnly())
        return 0;
    int count = 0;
    bool ended = false;
    // A selection made by the user is given up first, so the first ReplaceStep can only find, and
    // nothing is replaced before the prompt.
    Collapse(*FEditor, Request.Backward);
    int result = ReplaceStep(Request, count);
    while (result != -1 && FEditor->textCursor().hasSelection()) {
        const int answer = Request.Prompt
                               ? Ask(Tr("Replace this occurrence?"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                               : int(QMessageBox::Yes);
        if (answer == QMessageBox::Cancel) {
            Collapse(*FEditor, Request.Backward);
            ended = true;
            break;
        }
        // Answering No gives up the selection, so the next ReplaceStep has nothing to replace and
        // moves on.
        if (answer != QMessageBox::Yes)
            Collapse(*FEditor, Request.Backward);
        result = ReplaceStep(Request, count);
        // A single replace ends after one answer. ReplaceStep may already have selected the next
        // occurrence, so that is given up, and ended keeps the message away when there is no next
        // one.
        if (!Request.All) {
            Collapse(*FEditor, Request.Backward);
            ended = true;
            break;
        }
    }
    if (result == -1 && !ended) {
        FLastMessage = Tr("Search string '%1' not found").arg(Request.Find);
        if (NotFound)
            *NotFound = true;
        ShowInfo(FLastMessage);
    }
    UpdateActions();
    return count;
}

void TEditFileForm::Replace()
{
    TTextReplaceDlg dlg(this);
    dlg.SetFindText(FSearchText);
    const int result = dlg.exec();
    if (result != QDialog::Accepted && result != mrAll)
        return;
    // FindNext uses this text too, while the direction and case setting of the last Find stay as
    // they were.
    FSearchText = dlg.FindText();
    if (FSearchText.isEmpty())
        return;
    FEditor->setFocus();
    RunReplace({.Find = FSearchText,
                .Replace = dlg.ReplaceText(),
                .All = result == mrAll,
                .Backward = !dlg.Forward(),
                .MatchCase = dlg.CaseSensitive(),
                .WholeWords = dlg.WholeWords(),
                .Prompt = dlg.PromptOnReplace()});
}

void TEditFileForm::GoToLine(int Line)
{
    const QTextBlock block = FEditor->document()->findBlockByNumber(Line - 1);
    if (!block.isValid())
        return;
    QTextCursor c(block);
    FEditor->setTextCursor(c);
    FEditor->ensureCursorVisible();
}

void TEditFileForm::AskGoToLine()
{
    QString value = QStringLiteral("1");
    if (!InputText(Tr("Go to Line Number"),
                   Tr("Enter Line Number (1 to %1 )").arg(FEditor->document()->blockCount()),
                   value))
        return;
    if (const std::optional<int> line = EditorNumber(value, 1))
        GoToLine(*line);
}

bool TEditFileForm::InputText(const QString &Title, const QString &Prompt, QString &Value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, Title, Prompt, QLineEdit::Normal, Value, &ok);
    // Value carries the proposal in and the answer out; a cancelled dialog leaves it unchanged.
    if (ok)
        Value = text;
    return ok;
}

void TEditFileForm::Print()
{
    QPrintDialog dialog(&FPrinter, this);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange;
    const QTextCursor c = FEditor->textCursor();
    if (c.hasSelection())
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    // FPrinter is a member and keeps the range of the previous print, so the range is reset before
    // the dialog opens.
    FPrinter.setPrintRange(QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintTo(FPrinter, FPrinter.printRange() == QPrinter::Selection);
}

void TEditFileForm::PrintTo(QPrinter &Printer, bool Selection)
{
    const QTextCursor c = FEditor->textCursor();
    const QStringList lines = Text().split(QLatin1Char('\n'));
    QStringList printed;
    if (Selection && c.hasSelection()) {
        const QTextDocument *doc = FEditor->document();
        const QTextBlock first = doc->findBlock(c.selectionStart());
        const QTextBlock last = doc->findBlock(c.selectionEnd());
        // Selection positions count from the start of the document, so the block's own position is
        // taken off to get a column: 23 in a block that begins at 20 is column 3.
        printed = PrintedLines(lines, first.blockNumber(), c.selectionStart() - first.position(),
                               last.blockNumber(), c.selectionEnd() - last.position());
    } else {
        printed = PrintedLines(lines);
    }
    // Printing goes through a separate document, so the editor's text, cursor and undo history are
    // not touched.
    QTextDocument out;
    out.setDefaultFont(FEditor->font());
    out.setPlainText(printed.join(QLatin1Char('\n')));
    // The document prints the printer's page range, when one was chosen, and only it.
    out.print(&Printer);
}

} // namespace filemgr
