/*
 * Keeps one log open in a paged text view, with actions, a status bar and a line counter around
 * it. OpenLog closes what was open, hands the new source to FView and builds FCountFile over that
 * same source, so the counter has to go before the view closes; CloseViewer keeps that order.
 * Caret moves reach OnCaretMoved, which shows the column at once and leaves the line number to
 * CountStep, repeated by a timer until it is known. Searches start in StartFind and end in
 * OnFindFinished, which gives the find actions back. Printing reads the text through pages of its
 * own.
 */
#include "console/FFileViewPage.h"

#include "console/ConsoleImages.h"
#include "console/LogViewRules.h"
#include "filemgr/PagedTextView.h"
#include "filemgr/ViewerLines.h"
#include "filemgr/ViewerSource.h"
#include "filemgr/uFindTextDlg.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// Uses the form's translation context by name, so that the free functions here and the members
// draw on the same set of texts.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("TFileViewForm", Text);
}

// Bytes the line count steps over before it lets the window paint.
constexpr qint64 CountSlice = 1024 * 1024;

// Request carries the last text in and the answers out. On Cancel it is left untouched, so the
// caller's remembered search survives.
bool AskFindByDialog(QWidget *Parent, TFileViewForm::TFindRequest &Request)
{
    filemgr::TFindTextDlg Dlg(Parent);
    if (!Request.Text.isEmpty())
        Dlg.SetFindText(Request.Text);
    if (Dlg.exec() != QDialog::Accepted)
        return false;
    Request.Text = Dlg.FindText();
    Request.Backward = !Dlg.Forward();
    Request.CaseSensitive = Dlg.CaseSensitive();
    Request.Global = Dlg.GlobalSearch();
    return true;
}

// The options are set as a whole: printing to a file is offered, a selection when there is one,
// and a page range is not, because Print has no code for one.
bool AskPrinterByDialog(QWidget *Parent, QPrinter &Printer, bool CanSelect, bool &Selection)
{
    QPrintDialog Dialog(&Printer, Parent);
    QAbstractPrintDialog::PrintDialogOptions Options = QAbstractPrintDialog::PrintToFile;
    if (CanSelect)
        Options |= QAbstractPrintDialog::PrintSelection;
    Dialog.setOptions(Options);
    Printer.setPrintRange(QPrinter::AllPages);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    // CanSelect is tested again so that Selection cannot come back true without selected text.
    Selection = CanSelect && Printer.printRange() == QPrinter::Selection;
    return true;
}

// The column (from 1) Offset is shown at on the line starting at Start, tabs of 8.
int ShownColumn(filemgr::TPagedFile &File, qint64 Start, qint64 Offset)
{
    QByteArray Bytes;
    File.Read(Start, Offset - Start, Bytes);
    int Column = 0;
    // A tab moves on to the next multiple of the tab size. For "a", tab, "b" with the offset at
    // "b", the "a" gives 1, the tab (1 / 8 + 1) * 8 = 8, and the answer is column 9.
    for (char C : Bytes)
        Column = C == '\t' ? (Column / filemgr::TViewerLines::TabSize + 1) *
                                 filemgr::TViewerLines::TabSize
                           : Column + 1;
    return Column + 1;
}

} // namespace

// The view, tool bar, status bar, labels and find button are made without a parent; adding them to
// the layout, the status bar or the tool bar below gives them one, and with it their owner.
TFileViewForm::TFileViewForm(QWidget *parent)
    : QWidget(parent), FView(new filemgr::TPagedTextView), FToolBar(new QToolBar),
      FFindButton(new QToolButton), FFindPopup(new QMenu(this)), FStatus(new QStatusBar),
      FLinePanel(new QLabel), FColPanel(new QLabel), FSizePanel(new QLabel), FPathPanel(new QLabel),
      FCountTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FileViewForm"));
    setProperty("HelpContext", HelpContext);

    AClear = new QAction(ThemeIcon("edit-clear-all", QStyle::SP_DialogResetButton),
                         Tr("Clear log file"), this);
    APrint = new QAction(ThemeIcon("document-print", QStyle::SP_FileIcon), Tr("Print file"), this);
    AFind =
        new QAction(ThemeIcon("edit-find", QStyle::SP_FileDialogContentsView), Tr("Find"), this);
    AFind->setToolTip(Tr("Find text"));
    AFindNext = new QAction(Tr("Find Next"), this);
    AFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    AFindNext->setShortcut(Qt::Key_F3);
    for (QAction *A : {AFind, AFindNext})
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with this context works while the focus is within a widget the action was added
    // to. Adding both to the form lets Ctrl+F and F3 work from the text view too.
    addActions({AFind, AFindNext});
    FFindPopup->addActions({AFind, AFindNext});

    FToolBar->setObjectName(QStringLiteral("ViewerToolbar"));
    FToolBar->addAction(AClear);
    FToolBar->addAction(APrint);
    FFindButton->setDefaultAction(AFind);
    FFindButton->setMenu(FFindPopup);
    // A click on the button itself runs Find; the arrow beside it opens the menu that also holds
    // Find Next.
    FFindButton->setPopupMode(QToolButton::MenuButtonPopup);
    FToolBar->addWidget(FFindButton);

    FView->setObjectName(QStringLiteral("Viewer"));
    FView->setFrameShape(QFrame::NoFrame);
    FView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FView->setContextMenuPolicy(Qt::CustomContextMenu);

    FLinePanel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    FColPanel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    FSizePanel->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("Size: 000,000 KB")));
    FStatus->setSizeGripEnabled(false);
    FStatus->addWidget(FLinePanel);
    FStatus->addWidget(FColPanel);
    FStatus->addWidget(FSizePanel);
    FStatus->addWidget(FPathPanel, 1);

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(FToolBar);
    Layout->addWidget(FView, 1);
    Layout->addWidget(FStatus);

    // With no interval the timer fires as soon as the event loop has handled its waiting events,
    // so painting and input get their turn between two slices of the count.
    FCountTimer->setInterval(0);
    connect(FCountTimer, &QTimer::timeout, this, &TFileViewForm::CountStep);
    connect(AClear, &QAction::triggered, this, &TFileViewForm::ClearLog);
    connect(APrint, &QAction::triggered, this, &TFileViewForm::Print);
    connect(AFind, &QAction::triggered, this, &TFileViewForm::AskFind);
    connect(AFindNext, &QAction::triggered, this, &TFileViewForm::FindNext);
    connect(FView, &filemgr::TPagedTextView::FindFinished, this, &TFileViewForm::OnFindFinished);
    connect(FView, &filemgr::TPagedTextView::CaretMoved, this, &TFileViewForm::OnCaretMoved);
    connect(FView, &QWidget::customContextMenuRequested, this, &TFileViewForm::ShowPopup);
    setFocusProxy(FView);
    CloseViewer();
    FSizePanel->setText(LogSizeText(0));
}

TFileViewForm::~TFileViewForm()
{
    // The view is a child widget and is deleted later, by the base destructor, so the counter lets
    // go of its source while that still exists.
    FCountTimer->stop();
    FCountFile.reset();
}

bool TFileViewForm::IsOpen() const
{
    return FView->IsOpen();
}

void TFileViewForm::OpenLog(const QString &Path)
{
    // This comes first because the count timer and FCountFile still work on the previous log's
    // source.
    CloseViewer();
    FFileName = Path;
    FPathPanel->setText(platform::oemToUnicode(nw::GetNetWarePath(Path)));
    FFindText.clear();
    AFindNext->setEnabled(false);
    FSizePanel->setText(LogSizeText(0));

    nwc::Completion Code = nwc::cc::Success;
    auto Source = filemgr::TWsFileSource::Open(Path, Code);
    if (!Source) {
        // A log that is not there or not readable leaves the viewer closed without a box; the
        // path panel still says why, so that an empty viewer is never taken for an empty log.
        if (!IsQuietLogOpenFailure(Code))
            platform::showMessage(platform::MessageKind::Error, Tr("Can't open selected file:") +
                                                                    QLatin1Char('\n') +
                                                                    nw::GetNWErrorText(Code));
        FPathPanel->setText(FPathPanel->text() + QStringLiteral(" - ") + nw::GetNWErrorText(Code));
        return;
    }
    // The size is taken now because the next line moves the source into the view.
    const qint64 Size = Source->Size();
    FView->Open(std::move(Source));
    FSizePanel->setText(LogSizeText(Size));
    FCountFile = std::make_unique<filemgr::TPagedFile>(*FView->Source());
    FCountAt = 0;
    FCountLine = 1;
    // A log is read at its end: the caret on the last line, column 1, that line on screen.
    const qint64 Last = filemgr::TViewerLines::TextLineStart(
        *FCountFile, Size > 0 && Size == FView->Size() ? Size - 1 : 0);
    FView->ScrollToOffset(Last);
    // Goes back by a page less one line: with 40 lines to a page that is 39, which fills the
    // screen with the text before the last line and keeps that line in sight.
    FView->ScrollLines(-(FView->PageLines() - 1));
    FView->SetCaret(Last);
    AClear->setEnabled(true);
    AFind->setEnabled(true);
    APrint->setEnabled(true);
}

void TFileViewForm::CloseLog()
{
    CloseViewer();
}

// Safe to call when nothing is open, as the constructor does. The size, path and file name stay,
// so ClearLog can still open the same log again.
void TFileViewForm::CloseViewer()
{
    FCountTimer->stop();
    FCountFile.reset();
    FView->Close();
    AFindNext->setEnabled(false);
    AClear->setEnabled(false);
    AFind->setEnabled(false);
    FLinePanel->clear();
    FColPanel->clear();
}

// A spontaneous hide comes from the window system, for instance when the window is minimised, and
// leaves the log open.
void TFileViewForm::hideEvent(QHideEvent *event)
{
    // A hidden form holds no log open; the page opens it again when its leaf is chosen.
    if (!event->spontaneous())
        CloseViewer();
    QWidget::hideEvent(event);
}

void TFileViewForm::ShowPopup(const QPoint &At)
{
    if (FView->IsOpen())
        FFindPopup->popup(FView->mapToGlobal(At));
}

void TFileViewForm::ClearLog()
{
    if (FFileName.isEmpty())
        return;
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              Tr("Do you want to clear log file ?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    // The view lets go of the log before it is emptied, so no page or offset of the old text stays
    // in use.
    CloseViewer();
    const nwc::Completion Code = ClearLogFile(FFileName);
    if (Code != nwc::cc::Success)
        platform::showMessage(platform::MessageKind::Error, Tr("Can't clear log file") +
                                                                QLatin1Char('\n') +
                                                                nw::GetNWErrorText(Code));
    // Runs after a failure as well, so the viewer shows the log as it now is, emptied or not.
    // OpenLog also forgets the last search text.
    OpenLog(FFileName);
}

void TFileViewForm::AskFind()
{
    if (!FView->IsOpen())
        return;
    TFindRequest Request;
    Request.Text = FFindText;
    const bool Ok = FAskFind ? FAskFind(Request) : AskFindByDialog(this, Request);
    // Cancel keeps the former text and flags. OK with an empty text forgets the former text and
    // starts no search.
    if (Ok) {
        FFindText = Request.Text;
        if (!FFindText.isEmpty()) {
            FView->setFocus();
            // A global, backward, case-sensitive search gives 1 + 2 + 4 + 8 = 15; FindNext later
            // takes the 8 away and goes on with 7.
            FSearchFlags = sfFind | (Request.Backward ? sfBackward : 0) |
                           (Request.CaseSensitive ? sfMatchCase : 0) |
                           (Request.Global ? sfGlobal : 0);
            StartFind();
        }
    }
    AFindNext->setEnabled(!FFindText.isEmpty());
}

void TFileViewForm::FindNext()
{
    // F3 may come again while a search is running; Finding() keeps a second one from being started
    // on top of it.
    if (FFindText.isEmpty() || !FView->IsOpen() || FView->Finding())
        return;
    // From here on every search goes on from the caret.
    FSearchFlags &= ~sfGlobal;
    StartFind();
}

// Both find actions stay off from here until OnFindFinished looks at the view again. The text is
// handed over in the OEM code page, not as Unicode.
void TFileViewForm::StartFind()
{
    AFind->setEnabled(false);
    AFindNext->setEnabled(false);
    FView->StartFind(platform::unicodeToOem(FFindText), FSearchFlags & sfBackward,
                     FSearchFlags & sfMatchCase, FSearchFlags & sfGlobal);
}

void TFileViewForm::OnFindFinished(bool Found, bool Stopped, bool Failed)
{
    // The log may have been closed during the search, so the actions follow the view's present
    // state. A failure is told before "not found" is considered, since an unread rest proves
    // nothing; a stopped search ends without a box.
    const bool Open = FView->IsOpen();
    AFind->setEnabled(Open);
    AFindNext->setEnabled(Open && !FFindText.isEmpty());
    if (Failed)
        platform::showMessage(platform::MessageKind::Error,
                              Tr("The log could not be read to the end of the search."));
    else if (!Found && !Stopped)
        platform::showMessage(platform::MessageKind::Information,
                              Tr("Search string '%1' not found").arg(FFindText));
    Q_EMIT FindDone(Found);
}

void TFileViewForm::OnCaretMoved(qint64 Offset)
{
    if (!FCountFile) {
        FLinePanel->clear();
        FColPanel->clear();
        return;
    }
    // Counting runs forward only. If it has reached offset 9000, a caret line at 12000 goes on
    // from there, while one at 3000 starts again at the top.
    FCountTarget = filemgr::TViewerLines::TextLineStart(*FCountFile, Offset);
    FColumn = ShownColumn(*FCountFile, FCountTarget, Offset);
    if (FCountTarget < FCountAt) {
        FCountAt = 0;
        FCountLine = 1;
    }
    FColPanel->setText(QString::number(FColumn));
    CountStep();
}

void TFileViewForm::CountStep()
{
    if (!FCountFile)
        return FCountTimer->stop();
    // A slice ends at the first line start 1 MiB or more further on, so a caret 3 MiB down needs
    // at most three calls. A line longer than a slice is still passed in one step.
    const qint64 Stop = FCountAt + CountSlice;
    while (FCountAt < FCountTarget && FCountAt < Stop) {
        const qint64 Next = filemgr::TViewerLines::NextTextLine(*FCountFile, FCountAt);
        if (Next <= FCountAt || FCountFile->Failed())
            break;
        FCountAt = Next;
        ++FCountLine;
    }
    const bool Done = FCountAt >= FCountTarget || FCountFile->Failed();
    if (Done) {
        FCountTimer->stop();
        // After a read error the number reached is not the caret's line, so the panel is left
        // empty.
        FLinePanel->setText(FCountFile->Failed() ? QString() : QString::number(FCountLine));
    } else {
        // The number of the former caret line must not stand there while the new one is being
        // counted.
        FLinePanel->clear();
        FCountTimer->start();
    }
}

bool TFileViewForm::CountingLines() const
{
    return FCountTimer->isActive();
}

QString TFileViewForm::LineText() const
{
    return FLinePanel->text();
}
QString TFileViewForm::ColumnText() const
{
    return FColPanel->text();
}
QString TFileViewForm::SizeText() const
{
    return FSizePanel->text();
}
QString TFileViewForm::PathText() const
{
    return FPathPanel->text();
}

bool TFileViewForm::HasSelection() const
{
    return FView->IsOpen() && FView->SelectionEnd() > FView->SelectionStart();
}

// Asking for the selection when nothing is selected gives the whole log.
QStringList TFileViewForm::PrintedLines(bool Selection) const
{
    if (!FView->IsOpen())
        return {};
    filemgr::TPagedFile File(*FView->Source());
    const bool Selected = Selection && HasSelection();
    // Lines are collected whole, so the start goes back to the beginning of its line; the column
    // where the selection begins is passed to LogPrintedLines apart.
    const qint64 From =
        Selected ? filemgr::TViewerLines::TextLineStart(File, FView->SelectionStart()) : 0;
    const qint64 To = Selected ? FView->SelectionEnd() : File.Size();
    QStringList Lines;
    // The second condition lets an empty range through once: for an empty log From and To are both
    // 0 and one line is still taken. A next line that does not lie further on ends the loop.
    for (qint64 At = From; At < To || (At == From && At == To);) {
        Lines.append(filemgr::TViewerLines::TextLine(File, At));
        const qint64 Next = filemgr::TViewerLines::NextTextLine(File, At);
        if (Next <= At)
            break;
        At = Next;
    }
    if (!Selected)
        return LogPrintedLines(Lines);
    const qint64 LastStart = filemgr::TViewerLines::TextLineStart(File, To);
    return LogPrintedLines(Lines, 0, ShownColumn(File, From, FView->SelectionStart()) - 1,
                           int(Lines.size()) - 1, ShownColumn(File, LastStart, To) - 1);
}

void TFileViewForm::Print()
{
    const bool CanSelect = HasSelection();
    QPrinter Printer;
    bool Selection = false;
    const bool Ok = FAskPrinter ? FAskPrinter(Printer, CanSelect, Selection)
                                : AskPrinterByDialog(this, Printer, CanSelect, Selection);
    if (!Ok)
        return;
    const QStringList Lines = PrintedLines(Selection);
    QPainter Painter;
    if (!Painter.begin(&Printer)) {
        platform::showMessage(platform::MessageKind::Error,
                              Tr("The printer could not be started."));
        return;
    }
    // Ties the view's font to the printer's resolution, so that the metrics below are in printer
    // dots like the page height.
    Painter.setFont(QFont(FView->font(), &Printer));
    const QFontMetrics Metrics = Painter.fontMetrics();
    const int PageHeight = Printer.pageLayout().paintRectPixels(Printer.resolution()).height();
    int Y = Metrics.ascent();
    for (const QString &Line : Lines) {
        // Y is the baseline, so the descent must still fit. With ascent 16, descent 4, height 20
        // and a page of 1000, the fiftieth line ends exactly at 1000 and the next one starts a new
        // page.
        if (Y + Metrics.descent() > PageHeight) {
            if (!Printer.newPage())
                break;
            Y = Metrics.ascent();
        }
        Painter.drawText(0, Y, Line);
        Y += Metrics.height();
    }
    if (!Painter.end())
        platform::showMessage(platform::MessageKind::Error, Tr("The log could not be printed."));
}

} // namespace console
